/*
 * Builds the chooser, waits for its answer in a nested event loop and turns the list's selection
 * into a record. One use runs through selectDestinationGroupAndName: it gets a panel from
 * groupSelectorNamed, fills the fields, shows it, waits for the modal code, reads the fields back
 * and then closes the panel. The buttons, a double click on the list and closing the window all
 * lead to endModal, where the first code wins. setKBase must run before the panel is shown, since
 * it loads the list and registers for selection changes, which keep the buttons and the tag field
 * up to date.
 */
#include "Zaro/app/panels/SelectGroup.h"

#include "Classes/files/BundleExtensions.h"
#include "Classes/text/Collections.h"
#include "Zaro/gui/KBase2GUI.h"
#include "Zaro/app/panels/PanelSupport.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/searchui/TaggingField.h"
#include "Zaro/windows/ZaroTab.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Sheets.h"
#include "platform/gui/WindowSettings.h"
#include "Zaro/record/KRecord.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QScreen>

#include <QtCore/QEventLoop>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {
// Replaces the nested event loop for every panel of the process; while it is empty,
// runApplicationModal is used.
SelectGroup::ModalRunner g_runner;

int runApplicationModal(SelectGroup& panel)
{
    // The one synchronous chooser of the program: its callers (services,
    // command URLs) need the answer before they go on.
    QEventLoop loop;
    // The loop is the context object, so the connection ends with this call and cannot reach a
    // dead loop.
    QObject::connect(&panel, &SelectGroup::modalEnded, &loop, [&loop](int) { loop.quit(); });
    // The code is -1 until endModal has run. A panel that has already ended must not enter the
    // loop: quit() would have come too early and nothing would wake it again.
    if (panel.modalCode() < 0) loop.exec();
    return panel.modalCode();
}
} // namespace

SelectGroup::SelectGroup(unsigned styleMask, QWidget* parent) : HierarchyPanel(styleMask, parent)
{
    setObjectName(kNibName);
    // The user may close the panel while selectDestinationGroupAndName still has to read its code,
    // and that method deletes it itself, so closing must not.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    // QWIDGETSIZE_MAX is Qt's value for no limit: it lifts any maximum set earlier, so the user
    // can enlarge the panel.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(280, 300);
    resize(320, 420);

    // The list stays where the base put it; the rows and buttons go below.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // The cast above is unchecked and holds only while the base class installs a QVBoxLayout on
    // the panel.
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    auto* fields = new QGridLayout;
    m_nameDescr = new QLabel(panels::localized(QStringLiteral("Name:")), this);
    m_nameDescr->setObjectName(QStringLiteral("nameDescr"));
    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_tagsDescr = new QLabel(panels::localized(QStringLiteral("Tags:")), this);
    m_tagsDescr->setObjectName(QStringLiteral("tagsDescr"));
    m_tagsField = new TaggingField(this);
    m_tagsField->setObjectName(QStringLiteral("tagsField"));
    fields->addWidget(m_nameDescr, 0, 0);
    fields->addWidget(m_nameField, 0, 1);
    fields->addWidget(m_tagsDescr, 1, 0);
    fields->addWidget(m_tagsField, 1, 1);
    layout->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    m_newGroupBtn = new QPushButton(panels::localized("Panels", QStringLiteral("New Group")), this);
    m_newGroupBtn->setObjectName(QStringLiteral("newGroupBtn"));
    m_cancelBtn = new QPushButton(panels::localized(QStringLiteral("Cancel")), this);
    m_cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_selectBtn = new QPushButton(panels::localized(QStringLiteral("OK")), this);
    m_selectBtn->setObjectName(QStringLiteral("selectBtn"));
    m_selectBtn->setDefault(true);
    buttons->addWidget(m_newGroupBtn);
    buttons->addStretch();
    buttons->addWidget(m_cancelBtn);
    buttons->addWidget(m_selectBtn);
    layout->addLayout(buttons);
    // The lambdas drop the bool of clicked and pass the button as sender; newGroupAction takes its
    // sheet text from that sender.
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { cancelAction(m_cancelBtn); });
    connect(m_selectBtn, &QPushButton::clicked, this, [this] { selectAction(m_selectBtn); });
    connect(m_newGroupBtn, &QPushButton::clicked, this, [this] { newGroupAction(m_newGroupBtn); });

    // awakeFromNib: no drags from the list, no renaming, a double click is OK.
    m_groupView->setDragEnabled(false);
    m_groupView->setRenamable(false);
    if (styleMask & kHUDWindowMask) {
        QFont small = font();
        small.setBold(true);
        small.setPointSizeF(small.pointSizeF() * 0.9);
        for (QPushButton* button : {m_cancelBtn, m_selectBtn, m_newGroupBtn})
            button->setFont(small);
        // A HUD panel starts fully transparent and makeKeyAndOrderFront fades it in; show() alone
        // would leave it invisible.
        setWindowOpacity(0.0);
    } else {
        m_groupView->setAlternatingRowColors(true);
    }
}

// closeEvent unregisters as well; this covers a panel deleted without having been closed, which
// the list must not notify any more.
SelectGroup::~SelectGroup()
{
    m_groupView->unregisterSelectionDidChangeObserver(this, false);
}

// An empty function brings back the default runner.
void SelectGroup::setModalRunner(ModalRunner runner) { g_runner = std::move(runner); }

SelectGroup* SelectGroup::groupSelectorNamed(const QString& nibName, KBase2* kbase,
                                             bool disableName, bool disableTags)
{
    if (!kbase || !kbase->isValid()) return nullptr;
    (void)nibName; // one layout serves every chooser
    // The panel has no parent, so whoever asked for it must delete it.
    auto* panel = new SelectGroup;
    // Rows are hidden before the caller fills them, because setName does nothing on a hidden
    // field.
    panel->disableName(disableName, disableTags);
    panel->setKBase(kbase);
    return panel;
}

// Runs one panel from start to end and blocks until it is answered. After a cancel, name and tags
// are cleared; if no panel could be made, they keep what the caller put in.
KRecord* SelectGroup::selectDestinationGroupAndName(QString* name, QStringList* tags)
{
    // Null and empty differ here: a null QString hides the name row, while an empty but non-null
    // one shows it with an empty field.
    const bool showName = name && !name->isNull();
    const bool showTags = tags != nullptr;
    SelectGroup* panel =
        groupSelectorNamed(kNibName, KBase2::currentKBase(), !showName, !showTags);
    if (!panel) return nullptr;
    // From here on a read-only database gives no destination; the call also refreshes the OK
    // button for that rule.
    panel->setSelectDestination(true);
    if (showName) panel->setName(*name);
    if (tags && !tags->isEmpty()) panel->setTags(*tags);
    varno::Bundle* bundle = varno::Bundle::mainBundle();
    panel->setWindowTitle(bundle ? varno::localizedBundleName(*bundle)
                                 : QCoreApplication::applicationName());
    panel->makeKeyAndOrderFront();
    const int code = g_runner ? g_runner(*panel) : runApplicationModal(*panel);
    KRecord* result = nullptr;
    // Any other code a runner returns counts as a cancel.
    if (code == kModalOK) {
        result = panel->selectedGroup();
        if (name) *name = panel->name();
        if (tags) *tags = panel->tags();
    } else {
        if (name) *name = QString();
        if (tags) *tags = QStringList();
    }
    // closeEvent calls endModal with the cancel code, which has no effect on a panel that has
    // already ended.
    panel->close();
    // With no parent and no deletion on close, this is what frees the panel.
    panel->deleteLater();
    return result;
}

// Points the list at the database and restores what was saved for it: frame, expanded items and
// last chosen group. The steps build on each other, as items can be expanded or selected only once
// the list has been loaded.
void SelectGroup::setKBase(KBase2* kbase)
{
    // The database's key is part of the name, so each database keeps its own frame and expanded
    // items.
    m_autosaveName =
        QString::fromLatin1(metaObject()->className()) + (kbase ? kbase->key() : QString());
    m_groupView->itemModel().changeRoot([kbase](OutlineDataSource& source) {
        source.setOutlineMode(1, kbase);
        source.setAcceptsDrop(false);
    });
    m_groupView->setAcceptDrops(false);
    // Centring comes before restoreFrame, so it decides the position only where no saved frame is
    // restored.
    if (QScreen* screen = this->screen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    panels::restoreFrame(this, m_autosaveName);
    m_groupView->setColumnsForKey(QString(), {}, false);
    m_groupView->reloadAll(true, KOperationAll, {}, {});
    m_groupView->setAutosavedExpandedItems(
        platform::stringArrayForKey(platform::expandedItemsKey(m_autosaveName)));
    // One remembered UUID serves all databases, so the record it finds may belong to another one;
    // it is selected only if it lies in the database shown.
    const QString uuid = platform::UserDefaults::standardUserDefaults().stringForKey(
        kLastSelectedRecordKey);
    if (!uuid.isEmpty())
        if (KRecord* last = KBase2::recordWithUUIDInKBases(uuid))
            if (ZaroTab::kbaseOfRecord(last) == kbase) m_groupView->selectRecords({last});
    // Registered after the restoring above, whose selection change would otherwise be reported
    // halfway through; the direct call below then sets the buttons once.
    m_groupView->registerSelectionDidChangeObserver(this, false);
    selectionDidChange();
}

void SelectGroup::disableName(bool hideName, bool hideTags)
{
    // The layout gives the list the room of the hidden rows.
    m_nameDescr->setVisible(!hideName);
    m_nameField->setVisible(!hideName);
    m_tagsDescr->setVisible(!hideTags);
    m_tagsField->setVisible(!hideTags);
}

// With no row or several rows selected the root's record stands in, so two selected rows give the
// root and not the first of them.
KRecord* SelectGroup::selectedGroup() const
{
    KRecord* record = nullptr;
    if (m_groupView->numberOfSelectedRows() == 1)
        record = m_groupView->selectedRecord();
    else if (ManagerItem* root = m_groupView->outlineDataSource().rootItem())
        record = root->record();
    if (!record) return nullptr;
    KBase2* kbase = ZaroTab::kbaseOfRecord(record);
    if (!kbase || !kbase->isValid()) return nullptr;
    // Read-only databases are refused only when the panel picks a destination; otherwise their
    // records may be chosen.
    if (_selectDestination && kbase->readOnly()) return nullptr;
    return record;
}

QString SelectGroup::name() const
{
    // isHidden() is true only for a field that was hidden itself. isVisible() would also be false
    // for a shown row while the panel is not yet on screen, which is when setName is called.
    return m_nameField->isHidden() ? QString() : m_nameField->text();
}

void SelectGroup::setName(const QString& name)
{
    if (m_nameField->isHidden()) return;
    m_nameField->setText(name.isNull() ? QString() : name);
}

// Unlike name(), this does not look at whether the row is hidden.
QStringList SelectGroup::tags() const { return m_tagsField->tags(); }

void SelectGroup::setTags(const QStringList& tags) { m_tagsField->setTags(QVariant(tags)); }

// Takes the cancel title first and the OK title second, and localizes both. An invalid or null
// value leaves the titles alone without logging.
void SelectGroup::setButtons(const QVariant& buttons)
{
    if (!buttons.isValid() || buttons.isNull()) return;
    if (buttons.typeId() != QMetaType::QStringList && buttons.typeId() != QMetaType::QVariantList) {
        NSLogInvalidObj(buttons, "setButtons:");
        return;
    }
    const QVariantList list = buttons.toList();
    // Only the first two entries are checked and used. A list of "No" and "Yes" gives a No and a
    // Yes button; "No" and the number 5 is logged as '(No, 5)' and changes nothing.
    const bool strings = list.size() >= 2 && list.at(0).typeId() == QMetaType::QString &&
                         list.at(1).typeId() == QMetaType::QString;
    if (!strings) {
        QStringList shown;
        for (const QVariant& v : list)
            shown << v.toString();
        platform::log(QStringLiteral("display group selector: Invalid buttons '%1'.")
                          .arg(QStringLiteral("(") + shown.join(QStringLiteral(", ")) +
                               QStringLiteral(")")));
        return;
    }
    m_cancelBtn->setText(panels::localized(list.at(0).toString()));
    m_selectBtn->setText(panels::localized(list.at(1).toString()));
}

// The flag changes what selectedGroup() accepts, so the buttons must be worked out again at once.
void SelectGroup::setSelectDestination(bool on)
{
    _selectDestination = on;
    selectionDidChange();
}

// Brings the buttons and the tag field in line with the selection; code that changes the selection
// rules or the list calls it directly too.
void SelectGroup::selectionDidChange(QObject*)
{
    // New Group needs a real single row and does not fall back to the root as selectedGroup()
    // does. With nothing selected, OK can therefore be enabled while New Group is not.
    KRecord* selected = m_groupView->numberOfSelectedRows() == 1 ? m_groupView->selectedRecord()
                                                                 : nullptr;
    KBase2* kbase = selected ? ZaroTab::kbaseOfRecord(selected) : nullptr;
    m_newGroupBtn->setEnabled(selected && selected->isNode() && kbase && !kbase->readOnly());
    m_selectBtn->setEnabled(selectedGroup() != nullptr);
    KRecord* target = selectedGroup();
    // The tag field follows the target's database, or the panel's own without a target. The this->
    // is needed because the local variable hides the method.
    m_tagsField->setKBase(target ? ZaroTab::kbaseOfRecord(target) : this->kbase());
}

void SelectGroup::selectAction(QObject*)
{
    KRecord* group = selectedGroup();
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // Without a group, or with one that has no UUID, the old entry is removed, so the next panel
    // does not preselect an outdated choice.
    if (group && !group->UUID().isEmpty())
        defaults.setObject(group->UUID(), kLastSelectedRecordKey);
    else
        defaults.removeObjectForKey(kLastSelectedRecordKey);
    endModal(kModalOK);
}

void SelectGroup::cancelAction(QObject*) { endModal(kModalCancel); }

// Ends the run without closing the window; selectDestinationGroupAndName closes it once the runner
// has returned.
void SelectGroup::performClose(QObject*) { endModal(kModalCancel); }

// Only opens the sheet; the group is made later in newGroupDidEnd, when the name editor answers.
void SelectGroup::newGroupAction(QObject* sender)
{
    platform::NameEditorRequest request;
    auto* button = qobject_cast<QPushButton*>(sender);
    request.description = button ? button->text() : panels::localized(QStringLiteral("New Group"));
    // The answer may come after the panel has been deleted; the QPointer is null by then and the
    // answer is dropped.
    QPointer<SelectGroup> self(this);
    platform::beginNameEditorSheet(this, request, [self](int code, const QString& name) {
        if (self) self->newGroupDidEnd(code, name);
    });
}

void SelectGroup::newGroupDidEnd(int returnCode, const QString& name)
{
    if (returnCode != 1) return;
    // The selection is read again, since it may have changed while the name editor was open and
    // the button's earlier check may no longer hold.
    KRecord* parent = m_groupView->numberOfSelectedRows() == 1 ? m_groupView->selectedRecord()
                                                               : nullptr;
    KBase2* kbase = parent ? ZaroTab::kbaseOfRecord(parent) : nullptr;
    if (!kbase || kbase->readOnly()) return;
    // Every path from here must reach unlockBrainAndFlush below, also when no group could be made,
    // so there must be no early return in between.
    kbase->lockBrain();
    KRecord* group = kbase->createNewGroupNamed(name, parent);
    if (group) {
        // The shared GUI hears of the new group first, then this list reloads; expandParent comes
        // last because it needs the new group's row.
        KBase2GUI::shared().reloadImmediatelyAfterOperation(*kbase, KOperationCreate, {group});
        m_groupView->reloadAll(false, KOperationCreate, {}, {});
        m_groupView->expandParent(parent, group);
        selectionDidChange();
    }
    kbase->unlockBrainAndFlush();
}

void SelectGroup::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
    // No start value is set, so the fade begins at the current opacity; a panel that is already
    // opaque skips it.
    if (windowOpacity() < 1.0) {
        auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(kFadeMilliseconds);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Only the first call counts. After OK has set 1, the cancel code 0 sent by closing the panel is
// ignored and modalCode() stays 1.
void SelectGroup::endModal(int code)
{
    if (m_modalEnded) return;
    m_modalEnded = true;
    // Stored before the signal, because the receivers make the runner return and it then reads
    // modalCode().
    m_modalCode = code;
    emit modalEnded(code);
}

bool SelectGroup::eventFilter(QObject* watched, QEvent* event)
{
    // A double click on a row is OK, not an open.
    if (event->type() == QEvent::MouseButtonDblClick && watched == m_groupView->viewport()) {
        // Mouse events of the list arrive at its viewport, so that is the object compared above;
        // no button is involved, hence the null sender.
        selectAction(nullptr);
        return true;
    }
    return HierarchyPanel::eventFilter(watched, event);
}

// Counts as a cancel unless the panel has already ended. The last call goes straight to QWidget,
// past HierarchyPanel, so the list's state is saved here explicitly.
void SelectGroup::closeEvent(QCloseEvent* event)
{
    m_groupView->unregisterSelectionDidChangeObserver(this, false);
    endModal(kModalCancel);
    saveListState();
    QWidget::closeEvent(event);
}
