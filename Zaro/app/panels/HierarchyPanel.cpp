/*
 * Runs a tool window around one ListView showing a database's groups, and keeps its frame and
 * expanded rows from one use to the next. The constructor sets up the list and joins the window
 * registry without a database; setKBase() must follow to supply the contents, the title and the
 * name the state is saved under. Selection, reload and database queries then go to the list, as
 * the panel holds no copy of its own. Closing saves the state and deletes the object.
 */
#include "Zaro/app/panels/HierarchyPanel.h"

#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/app/panels/PanelSupport.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/database/KBase2.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/gui/WindowSettings.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

HierarchyPanel::HierarchyPanel(unsigned styleMask, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_styleMask(styleMask)
{
    setObjectName(QStringLiteral("HierarchyHUD"));
    // Closing the panel also destroys it, so a pointer to it must not be kept past close().
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_groupView = new ListView(this);
    m_groupView->setObjectName(QStringLiteral("groupView"));
    layout->addWidget(m_groupView);

    // The list: drags start vertically, drops of records, the double click
    // opens through the delegate, a title column sized to fit, no grid.
    m_groupView->setGroupsList(true);
    m_groupView->setupDisplayingNumberOfChilds(true);
    m_groupView->setHeaderShown(false);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setMaximumSize(kMaximumWidth, kMaximumHeight);
    resize(220, 480);
    if (m_styleMask & kHUDWindowMask) {
        // The list's cells draw for a light ground, so the panel keeps it.
        m_groupView->setupHUDWindowMask();
        setWindowOpacity(0.96);
    } else {
        m_groupView->setAlternatingRowColors(false);
    }
    // The observer below reports only later changes, so the present setting is read once here.
    hidesGroupsPanelDidChange();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kHidesGroupsPanelDidChangeNotification, nullptr,
        [this](const platform::Notification&) { hidesGroupsPanelDidChange(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &HierarchyPanel::applicationStateDidChange);
    // The viewport is a widget of its own, and a filter on the list does not see events sent to
    // it, so both are watched.
    m_groupView->installEventFilter(this);
    m_groupView->viewport()->installEventFilter(this);
    WindowRegistry::shared().addWindow(this);
}

HierarchyPanel::~HierarchyPanel()
{
    // The observer's closure holds a bare this and must go before the panel does. The connection
    // to qApp has the panel as its context object and ends by itself.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    WindowRegistry::shared().removeWindow(this);
}

HierarchyPanel* HierarchyPanel::sharedHierarchyPanel()
{
    return qobject_cast<HierarchyPanel*>(
        WindowRegistry::shared().panelForKBase(&staticMetaObject, KBase2::currentKBase()));
}

HierarchyPanel* HierarchyPanel::orderFrontHierarchyPanel(bool fromDock)
{
    HierarchyPanel* panel = sharedHierarchyPanel();
    // A panel that exists but is hidden, for instance by deactivation, is not closed; it is shown
    // again below.
    if (panel && panel->isVisible()) {
        panel->close();
        return nullptr;
    }
    if (!panel) {
        panel = new HierarchyPanel;
        // Kept out of the constructor because setKBase() relies on virtual calls, which during
        // construction would not reach a subclass's versions.
        panel->setKBase(KBase2::currentKBase());
    }
    // The constructor loads this flag from the preferences, so the override has to follow it. A
    // later change of the preference replaces it again.
    if (fromDock) panel->setHidesOnDeactivate(false);
    panel->show();
    panel->raise();
    panel->activateWindow();
    return panel;
}

void HierarchyPanel::setRootForKBase(KBase2* kbase)
{
    m_groupView->itemModel().changeRoot(
        [kbase](OutlineDataSource& source) { source.setOutlineMode(1, kbase); });
}

void HierarchyPanel::setKBase(KBase2* kbase)
{
    // metaObject() is virtual, so a subclass saves under its own class name, and the key keeps
    // databases apart.
    m_autosaveName =
        QString::fromLatin1(metaObject()->className()) + (kbase ? kbase->key() : QString());
    // Must come first: isReadOnly() and the title below get the database from the list through
    // kbase().
    setRootForKBase(kbase);
    if (!panels::restoreFrame(this, m_autosaveName)) {
        // A full-height strip at the left edge of the screen.
        if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // With an available area of 1440 by 875 at (0, 25) the panel goes to (3, 28) and is
            // 875 - 6 = 869 high; the width stays as it is.
            setGeometry(area.left() + kScreenInset, area.top() + kScreenInset, width(),
                        std::min(kMaximumHeight, area.height() - 2 * kScreenInset));
        }
    }
    m_groupView->setColumnsForKey(QString(), {}, !isReadOnly());
    // Starts with an empty selection, whereas the public reloadAll() passes the current one back
    // in.
    m_groupView->reloadAll(true, KOperationAll, {}, {});
    m_groupView->setAutosavedExpandedItems(
        platform::stringArrayForKey(platform::expandedItemsKey(m_autosaveName)));
    setTitleInfo();
}

void HierarchyPanel::setTitleInfo()
{
    WindowRegistry::setTitle(this, panels::localized(QStringLiteral("Groups")), kbase());
}

void HierarchyPanel::reloadAll()
{
    m_groupView->reloadAll(true, KOperationAll, {}, m_groupView->selectedRecordsIncludingNodes(true, false));
}

KBase2* HierarchyPanel::kbase() const { return m_groupView->kbase(); }

bool HierarchyPanel::isReadOnly() const
{
    KBase2* shown = kbase();
    return !shown || shown->readOnly();
}

void HierarchyPanel::hidesGroupsPanelDidChange()
{
    m_hidesOnDeactivate = ZaroPreferences::standardPreferences().hidesGroupsPanel();
}

void HierarchyPanel::applicationStateDidChange(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        // The flag limits this to a panel that deactivation hid; one hidden for another reason
        // stays hidden.
        if (m_hiddenByDeactivation) show();
        m_hiddenByDeactivation = false;
    } else if (m_hidesOnDeactivate && isVisible()) {
        // Every state but active leads here. If a second one follows, the panel is already
        // invisible and the flag stays set, so inactive, hidden, active still ends with the panel
        // shown.
        m_hiddenByDeactivation = true;
        hide();
    }
}

bool HierarchyPanel::checkKeyEvent(QKeyEvent* event)
{
    if (!event || event->type() != QEvent::KeyPress) return false;
    const Qt::KeyboardModifiers menuKeys =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // The keypad flag is not in the mask, so it does not block the key; Shift+Escape is left
    // alone.
    if (event->modifiers() & menuKeys) return false;
    if (event->key() != Qt::Key_Escape || !m_groupView->isEditing()) return false;
    m_groupView->endEditing(false);
    return true;
}

bool HierarchyPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true stops the event here, so the list does not act on the same Escape.
    if (event->type() == QEvent::KeyPress && checkKeyEvent(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool HierarchyPanel::reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                               const QList<KRecord*>& selection)
{
    return m_groupView->reloadViewAfterOperation(operation, records, selection) != 0;
}

QList<KRecord*> HierarchyPanel::selectedRecordsForView() const
{
    return m_groupView->selectedRecordsIncludingNodes(true, false);
}

QList<ManagerItem*> HierarchyPanel::selectedItemsForView(bool includingNodes,
                                                         bool minimumCover) const
{
    return m_groupView->selectedItemsIncludingNodes(includingNodes, minimumCover);
}

bool HierarchyPanel::hasSelectedRecordsForView(bool includingNodes) const
{
    return m_groupView->hasSelectedRecordsIncludingNodes(includingNodes);
}

unsigned HierarchyPanel::numberOfSelectedRecordsForView(bool includingNodes) const
{
    return m_groupView->numberOfSelectedRecordsIncludingNodes(includingNodes);
}

void HierarchyPanel::myPrint(QObject*)
{
    // open() returns at once, so the printer must outlive this method; the finished handler
    // deletes it after either answer.
    auto* printer = new QPrinter;
    auto* dialog = new QPrintDialog(printer, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, printer](int result) {
        if (result == QDialog::Accepted) m_groupView->render(printer);
        delete printer;
    });
    dialog->open();
}

void HierarchyPanel::saveListState() const
{
    // The name is empty until setKBase() has run; a panel closed before that saves nothing.
    if (m_autosaveName.isEmpty()) return;
    panels::saveFrame(this, m_autosaveName);
    platform::setStringArray(m_groupView->autosavedExpandedItems(),
                             platform::expandedItemsKey(m_autosaveName));
}

void HierarchyPanel::closeEvent(QCloseEvent* event)
{
    // This is the one place where the class saves its state, so a panel destroyed without being
    // closed leaves the earlier saved state in place.
    saveListState();
    QWidget::closeEvent(event);
}
