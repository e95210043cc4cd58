/*
 * Runs the dialog that edits a smart group, and fills the menu of groups to search in, which the
 * search window uses as well. setSmartGroup spreads a group over the controls and smartGroup reads
 * them back into a new one, so the controls hold the working state between the two. The database
 * and the group to search in are kept as a UUID and an address and are looked up again when
 * needed. OK, Cancel and closing the dialog all reach sheetDidEnd through QDialog::finished, and
 * it calls the completion at most once per run.
 */
#include "Zaro/searchui/SearchEditorPanel.h"

#include "Zaro/browser/ManagerItem.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

QString localized(const char* text) { return QCoreApplication::translate("Search", text); }

// Bounds the recursion of addGroups. Depths 0 to 32 are filled and deeper groups are left out of
// the menu.
constexpr int kMaxMenuDepth = 32;

// One menu level of a group's node children.
void addGroups(QMenu* menu, ManagerItem* item, const KRecord* selected,
               const std::function<void(QAction*)>& triggered, int depth)
{
    if (depth > kMaxMenuDepth) return;
    const int count = item->numberOfChildren();
    for (int i = 0; i < count; ++i) {
        ManagerItem* child = item->childAtIndex(i);
        KRecord* record = child ? child->record() : nullptr;
        if (!record || !record->isNode()) continue;
        QMenu* into = menu;
        bool hasGroups = false;
        const int below = child->numberOfChildren();
        // Looks one level ahead and stops at the first node, because a group gets a submenu only
        // when it holds groups itself. One that holds only documents becomes a plain item.
        for (int j = 0; j < below && !hasGroups; ++j) {
            ManagerItem* grandChild = child->childAtIndex(j);
            hasGroups = grandChild && grandChild->record() && grandChild->record()->isNode();
        }
        // The entry that opens a submenu cannot be chosen, so the group is added again as the
        // first item inside it. A group A that holds a group B gives a submenu A with the items A,
        // a separator and B.
        if (hasGroups) into = menu->addMenu(record->title());
        QAction* action = into->addAction(record->title());
        // The address travels as a quintptr. addressOfItem reads back the same type, so the two
        // have to change together.
        action->setData(QVariant::fromValue(quintptr(record)));
        action->setCheckable(true);
        action->setChecked(record == selected);
        // The action is sender and context at once, so the connection and the copied callback go
        // when clear() deletes the action. triggered is captured by value because the reference
        // passed in need not outlive this call.
        QObject::connect(action, &QAction::triggered, action,
                         [action, triggered] { triggered(action); });
        if (hasGroups) {
            into->addSeparator();
            addGroups(into, child, selected, triggered, depth + 1);
        }
    }
}

} // namespace

void SearchMenu::setDefaultTitle(QToolButton* button)
{
    if (button) button->setText(localized("Database"));
}

void SearchMenu::willPopUpForGroup(QMenu* menu, const KRecord* group, KBase2* kbase,
                                   const std::function<void(QAction*)>& triggered)
{
    if (!menu) return;
    menu->clear();
    QAction* whole = menu->addAction(localized("Database"));
    // Zero comes back from addressOfItem as a null pointer, so a caller can store the result
    // directly as "no group".
    whole->setData(QVariant::fromValue(quintptr(0)));
    whole->setCheckable(true);
    whole->setChecked(!group);
    QObject::connect(whole, &QAction::triggered, whole, [whole, triggered] { triggered(whole); });

    QList<KBase2*> databases;
    // The panel passes its own database here and gets just that one. The search window passes null
    // and gets each open one.
    if (kbase)
        databases << kbase;
    else if (const QList<KBase2*>* open = KBase2::KBases())
        databases = *open;
    for (KBase2* database : databases) {
        // The item tree lives for one pass of the loop. That is enough, because the actions keep
        // record addresses and no pointers to the items.
        std::unique_ptr<ManagerItem> root = ManagerItem::menuItemForKBase(database);
        if (!root) continue;
        menu->addSeparator();
        if (databases.size() > 1) menu->addSection(database->name());
        addGroups(menu, root.get(), group, triggered, 0);
    }
}

const KRecord* SearchMenu::addressOfItem(const QAction* item)
{
    // The result is an address to compare or to look up, not a record to use directly: the record
    // may have gone since the menu was built.
    return item ? reinterpret_cast<const KRecord*>(item->data().value<quintptr>()) : nullptr;
}

// ------------------------------------------------------------------ the panel

SearchEditorPanel::SearchEditorPanel(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchEditor"));
    setWindowTitle(localized("Smart Group"));

    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_searchIn = new QToolButton(this);
    m_searchIn->setObjectName(QStringLiteral("searchIn"));
    m_searchIn->setPopupMode(QToolButton::InstantPopup);
    m_searchIn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_searchInMenu = new QMenu(m_searchIn);
    m_searchIn->setMenu(m_searchInMenu);
    m_searchEditor = new SearchEditor(this);
    m_searchEditor->setObjectName(QStringLiteral("searchEditor"));
    m_ignoreUmlauts = new QCheckBox(localized("Ignore umlauts"), this);
    m_ignoreUmlauts->setObjectName(QStringLiteral("ignoreUmlauts"));
    m_fuzzy = new QCheckBox(localized("Fuzzy"), this);
    m_fuzzy->setObjectName(QStringLiteral("fuzzy"));
    m_cancelBtn = new QPushButton(localized("Cancel"), this);
    m_cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_okBtn = new QPushButton(localized("OK"), this);
    m_okBtn->setObjectName(QStringLiteral("okBtn"));
    m_okBtn->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    top->addRow(localized("Name:"), m_nameField);
    top->addRow(localized("Search in:"), m_searchIn);
    layout->addLayout(top);
    layout->addWidget(m_searchEditor, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_ignoreUmlauts);
    bottom->addWidget(m_fuzzy);
    bottom->addStretch(1);
    bottom->addWidget(m_cancelBtn);
    bottom->addWidget(m_okBtn);
    layout->addLayout(bottom);

    // awakeFromNib
    m_nameField->setText(KBase2::nameForNewContentOfType(SmartGroupType));
    SearchMenu::setDefaultTitle(m_searchIn);
    connect(m_searchInMenu, &QMenu::aboutToShow, this, &SearchEditorPanel::willPopUpBtn);
    // Added before changed is connected below, so this first row does not run
    // predicateEditorChanged on a panel that is still being set up.
    m_searchEditor->addRow();
    connect(m_searchEditor, &SearchEditor::changed, this,
            &SearchEditorPanel::predicateEditorChanged);
    connect(m_nameField, &QLineEdit::textChanged, this, &SearchEditorPanel::controlTextDidChange);
    connect(m_nameField, &QLineEdit::editingFinished, this,
            &SearchEditorPanel::controlTextDidChange);
    connect(m_okBtn, &QPushButton::clicked, this, &SearchEditorPanel::confirmAction);
    connect(m_cancelBtn, &QPushButton::clicked, this, &SearchEditorPanel::cancelAction);
    // finished comes from done(), which both buttons call, and also when QDialog rejects on Escape
    // or on closing the window. Connecting the buttons alone would miss those.
    connect(this, &QDialog::finished, this, [this](int code) { sheetDidEnd(code); });
    // Called by hand because the name was filled in before textChanged was connected.
    controlTextDidChange();
    // The baseline for resizeForRows, which measures the next change in height against this count.
    _previousRowCount = m_searchEditor->numberOfRows();
    resize(sizeHint().expandedTo(QSize(640, 0)));
}

SearchEditorPanel::~SearchEditorPanel() = default;

SearchEditorPanel* SearchEditorPanel::searchEditorPanel(QWidget* parent)
{
    return new SearchEditorPanel(parent);
}

void SearchEditorPanel::setSmartGroup(const SmartGroupRef& group)
{
    if (!group) return;
    // Bits of the comparison: 0x2 is ignore umlauts and 0x4 is fuzzy. A value of 5 therefore
    // checks fuzzy alone.
    m_ignoreUmlauts->setChecked(group->comparison() & 0x2);
    m_fuzzy->setChecked(group->comparison() & 0x4);
    {
        // Without the blocker, filling the rows could run predicateEditorChanged and its animated
        // resize. The height is adjusted once at the end instead, without animation.
        const QSignalBlocker block(m_searchEditor);
        m_searchEditor->setSmartGroup(group);
        // predicateEditorChanged normally keeps at least one row, but its signal is blocked here,
        // so the rule is kept by hand.
        if (m_searchEditor->numberOfRows() == 0) m_searchEditor->addRow();
    }
    KRecord* where = group->group();
    _searchWhereTag = where;
    if (where)
        m_searchIn->setText(where->title());
    else
        SearchMenu::setDefaultTitle(m_searchIn);
    resizeForRows(false);
}

SmartGroupRef SearchEditorPanel::smartGroup() const
{
    SmartGroupRef group = m_searchEditor->smartGroup();
    if (!group) return nullptr;
    // Bit 0 is set in any case. With both boxes checked the result is 1 | 2 | 4 = 7.
    quint8 comparison = 1;
    if (m_ignoreUmlauts->isChecked()) comparison |= 0x2;
    if (m_fuzzy->isChecked()) comparison |= 0x4;
    group->setComparison(comparison);
    group->setKBase(kbase(), searchWhere());
    return group;
}

void SearchEditorPanel::setName(const QString& name)
{
    m_nameField->setText(name.isNull() ? QStringLiteral("") : name);
}

QString SearchEditorPanel::name() const { return m_nameField->text(); }

void SearchEditorPanel::setKBase(KBase2* kbase)
{
    // A null database, or one without a root group, leaves the UUID empty. kbase() is then null,
    // and the search-in menu and the address lookup cover the open databases.
    _kbaseUUID = kbase && kbase->rootGroup() ? kbase->rootGroup()->UUID() : QString();
    // This overwrites the button title, so set the database first and the smart group after it.
    // The title of its group then stays on the button.
    SearchMenu::setDefaultTitle(m_searchIn);
}

KBase2* SearchEditorPanel::kbase() const
{
    return _kbaseUUID.isEmpty() ? nullptr : KBase2::kbaseWithUUID(_kbaseUUID, false);
}

KRecord* SearchEditorPanel::searchWhere() const
{
    // The tag is never dereferenced. It is matched against the records of the database, or of the
    // open ones, and a match that is not a node counts as no group.
    if (!_searchWhereTag) return nullptr;
    KBase2* database = kbase();
    KRecord* record = database ? database->recordWithAddress(_searchWhereTag)
                               : KBase2::recordWithAddressInKBases(_searchWhereTag);
    return record && record->isNode() ? record : nullptr;
}

void SearchEditorPanel::searchWhereDidChange(QAction* item)
{
    if (!item) return;
    _searchWhereTag = SearchMenu::addressOfItem(item);
    m_searchIn->setText(item->text());
}

void SearchEditorPanel::willPopUpBtn()
{
    SearchMenu::willPopUpForGroup(m_searchInMenu, searchWhere(), kbase(),
                                  [this](QAction* item) { searchWhereDidChange(item); });
}

void SearchEditorPanel::predicateEditorChanged()
{
    // Removing the last row brings a new one at once. Should addRow emit changed again, the nested
    // call finds a row and does not add another.
    if (m_searchEditor->numberOfRows() == 0) m_searchEditor->addRow();
    resizeForRows(true);
}

void SearchEditorPanel::controlTextDidChange()
{
    m_okBtn->setEnabled(!m_nameField->text().isEmpty());
}

void SearchEditorPanel::resizeForRows(bool animate)
{
    const int rows = m_searchEditor->numberOfRows();
    if (rows == _previousRowCount) return;
    // The panel grows or shrinks by whole rows. Going from 1 to 3 rows at a row height of 30 adds
    // 60, and going back takes 60 away.
    const int change = (rows - _previousRowCount) * m_searchEditor->rowHeight();
    _previousRowCount = rows;
    QRect frame = geometry();
    const int height = qMax(minimumSizeHint().height(), frame.height() + change);
    frame.setHeight(height); // the top edge stays
    // The maximum height follows the rows, so the user can widen the panel but not stretch it past
    // them. It is set before the geometry, because the old maximum would otherwise cut off any
    // growth.
    setMaximumSize(9999, qMax(height, minimumSizeHint().height()));
    if (animate && isVisible()) {
        auto* animation = new QPropertyAnimation(this, "geometry", this);
        animation->setDuration(150);
        animation->setEndValue(frame);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        setGeometry(frame);
    }
}

bool SearchEditorPanel::runModalForWindow(QWidget* window, Completion completion)
{
    _completion = std::move(completion);
    // Reset on each run, so that one panel can be shown again after it has ended.
    _ended = false;
    if (!window) {
        setWindowModality(Qt::ApplicationModal);
        exec();
        // exec() returns after the dialog has finished, so the completion has already run here.
        return true;
    }
    for (QDialog* other : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (other != this && other->isVisible() && other->isModal()) {
            // A refused panel drops the completion without calling it. The caller learns of it
            // from the false result alone.
            _completion = nullptr;
            return false;
        }
    // The window flags are passed along because setParent without them would turn the dialog into
    // a plain child widget. Changing the parent hides a widget, so this comes before open().
    if (parentWidget() != window) setParent(window, windowFlags() | Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    // open() returns at once, and the completion follows later through finished.
    open();
    return true;
}

void SearchEditorPanel::confirmAction() { done(1); }

void SearchEditorPanel::cancelAction() { done(0); }

void SearchEditorPanel::sheetDidEnd(int returnCode)
{
    if (_ended) return;
    _ended = true;
    // Moved to a local first, so the member is already empty while the completion runs, and what
    // it captured is released on return.
    Completion completion = std::move(_completion);
    _completion = nullptr;
    // The completion can still read name() and smartGroup() from the controls. It must not delete
    // the panel directly, since hide() follows; deleteLater() is fine.
    if (completion) completion(*this, returnCode);
    hide();
}
