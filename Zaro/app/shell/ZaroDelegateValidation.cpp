// Which of the delegate's commands are enabled, and the items whose title
// follows the selection or a panel.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Zaro/gui/KBase2GUI.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/app/menus/ManagerItemMenus.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroWindow.h"

#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

using platform::ActionItem;

namespace {

// Decides whether a command can run now and, on the way, sets the title, tick, icon or shortcut of
// some items. Menu items enter through validateMenuItem and toolbar items through
// validateToolbarItem; both settle a few commands themselves and leave the rest to validateAction
// with the main window. There the checks run from top to bottom and the first match answers, so
// their order matters: commands that can do without a database stand above the test for a valid
// one. Two member flags mark a validation in progress, so that a window asking the delegate back
// cannot loop.
QString mainMenu(const char* text)
{
    return QCoreApplication::translate("MainMenu", text);
}

// Compares the whole selector with its colon and case, so "moveTo:" does not match "moveToTrash:".
bool isOneOf(const QString& action, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (action == QLatin1String(name))
            return true;
    }
    return false;
}

// Null gives false, so callers may pass an item they have not checked.
bool isMenuItem(const ActionItem* item)
{
    return item && item->origin() != platform::ActionOrigin::Toolbar;
}

// Sets a flag for the time of a validation and says when it was set
// already (a validation that ended up validating itself).
class ReentryGuard {
public:
    // The first guard sets the flag. One made while the flag is set logs the action and marks
    // itself nested, and its caller then has to answer false.
    ReentryGuard(bool& flag, const QString& action) : m_flag(flag)
    {
        if (m_flag) {
            platform::log(QStringLiteral("%1: %2").arg(action, QStringLiteral("Recursion detected")));
            m_nested = true;
            return;
        }
        m_flag = true;
    }
    ~ReentryGuard()
    {
        // Only the guard that set the flag clears it. If a nested one did, the outer validation
        // would go on unprotected and could be entered again.
        if (!m_nested)
            m_flag = false;
    }
    bool nested() const { return m_nested; }

private:
    // Refers to the delegate's own flag, which is what lets a second guard further down the call
    // stack see it.
    bool& m_flag;
    bool m_nested = false;
};

} // namespace

// The order counts: undo and redo come before the test for a blocked interface, and what no branch
// here settles falls through to validateAction.
bool ZaroDelegate::validateMenuItem(ActionItem* item)
{
    if (!item)
        return false;
    const QString action = item->selector();
    const int tag = item->tag();
    KBase2* kbase = getKBaseOfSender(item);
    const bool blocked = ZaroProgressHandler::sharedInstance().isInterfaceBlocked();

    if (action == QLatin1String("undo:") || action == QLatin1String("redo:")) {
        const bool undo = action == QLatin1String("undo:");
        // A focused text's own undo acts even while a progress runs; the
        // database's list does not.
        UndoManager* manager = undo ? undoActions().undoManager() : undoActions().redoManager();
        // While a progress blocks the interface, only a manager returned here, that of a focused
        // text, keeps the item going.
        if (blocked && !manager) return false;
        const UndoActions::MenuItemState state =
            undo ? undoActions().validateUndoMenuItem(undoSender(item))
                 : undoActions().validateRedoMenuItem(undoSender(item));
        // An empty title from the undo code falls back to the plain translated word, so the item
        // does not keep the title of an earlier action.
        item->setText(state.title.isEmpty() ? mainMenu(undo ? "Undo" : "Redo") : state.title);
        return state.enabled;
    }
    // From here on every command is disabled while a progress blocks the interface.
    if (blocked)
        return false;
    if (action == QLatin1String("performFindPanelAction:")) return validateFindPanelAction(tag);
    if (action == QLatin1String("runToolbarCustomizationPalette:"))
        return customizableToolbar(item) != nullptr;
    // Answered without a look at database or selection, which the later checks would bring in.
    if (isOneOf(action, {"bookmarklets:", "clearCache:", "moveTo:", "replicateTo:", "duplicateTo:"}))
        return true;
    if (action == QLatin1String("emptyTrash:"))
        return kbase && kbase->canTrashBeEmptied();
    if (action == QLatin1String("nextTab:") || action == QLatin1String("previousTab:")) {
        // The window's own validateMenuItem may come back here for the same item; the guard turns
        // that second pass into a plain false.
        ReentryGuard guard(m_validatingMenuItem, action);
        if (guard.nested())
            return false;
        auto* main = qobject_cast<ZaroWindow*>(platform::ActionRouter::shared().mainWindow());
        if (main && platform::ActionRouter::respondsToAction(main, action))
            return main->validateMenuItem(item);
        return false;
    }
    // Both items look at the key window, not the main one, and share out Ctrl+W between them. With
    // tabs it closes the tab and Ctrl+Shift+W the window; without tabs it closes the window and
    // the tab item loses its shortcut. Setting both by the same test keeps them from claiming one
    // key.
    if (action == QLatin1String("performCloseWindow:") || action == QLatin1String("performCloseTab:")) {
        QWidget* window = platform::ActionRouter::shared().keyWindow();
        auto* zaro = qobject_cast<ZaroWindow*>(window);
        const bool tabs = zaro && zaro->hasTabs();
        const bool sheet = window && platform::windowHasSheet(window);
        if (action == QLatin1String("performCloseWindow:")) {
            item->setShortcut(tabs ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W) : QKeySequence(Qt::CTRL | Qt::Key_W));
            // Every top-level window here has a close button.
            return window && !sheet;
        }
        if (tabs) {
            item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
            return !sheet;
        }
        item->setShortcut(QKeySequence());
        return false;
    }
    if (action == QLatin1String("setHighlightColor:") || action == QLatin1String("setHighlightColorCM:")) {
        // The swatch is drawn once, as later validations find the icon set. A negative tag stands
        // for no colour and gets none.
        if (tag >= 0 && item->icon().isNull()) {
            QPixmap swatch(16, 16);
            swatch.fill(ZaroPreferences::highlightColorForTag(tag));
            item->setIcon(QIcon(swatch));
        }
        if (action == QLatin1String("setHighlightColor:")) {
            item->setCheckable(true);
            // Only this selector shows the preferred colour with a tick; the other one gets the
            // swatch alone.
            item->setChecked(tag >= 0 && tag == m_preferences.highlightColor());
        }
        auto* key = qobject_cast<ZaroWindow*>(platform::ActionRouter::shared().keyWindow());
        return key && key->highlightResponder();
    }
    if (action == QLatin1String("setLabel:")) {
        const QList<KRecord*> selected = selectedFocusedRecordsForSender(item);
        item->setCheckable(true);
        // The state is set even when the item ends up disabled, so an old tick does not stay after
        // the selection is gone.
        item->setState(KRecord::selectionStateForLabel(selected, unsigned(tag)));
        return !selected.isEmpty() && !KRecord::selectionIsReadOnly(selected);
    }
    if (isOneOf(action, {"changeLocking:", "changeUnread:", "changeState:"})) {
        const QList<KRecord*> selected = selectedFocusedRecordsForSender(item);
        if (selected.isEmpty() || KRecord::selectionIsReadOnly(selected))
            return false;
        // One command with its two tests of the selection and the titles for the toggling form of
        // its item.
        struct Row {
            const char* action;
            bool (*on)(const QList<KRecord*>&);
            bool (*off)(const QList<KRecord*>&);
            const char* toggleOn;
            const char* toggleOff;
        };
        static const Row rows[] = {
            {"changeLocking:", KRecord::selectionIsLocked, KRecord::selectionIsUnlocked, "Lock", "Unlock"},
            {"changeUnread:", KRecord::selectionIsUnread, KRecord::selectionIsRead, "As Unread", "As Read"},
            {"changeState:", KRecord::selectionIsChecked, KRecord::selectionIsUnchecked, "Check", "Uncheck"},
        };
        for (const Row& row : rows) {
            if (action != QLatin1String(row.action))
                continue;
            // A negative tag makes one toggling item, whose title names what it would do: "Lock"
            // when selectionIsUnlocked holds, otherwise "Unlock". Other tags make a pair of items
            // with fixed titles and a tick: for "changeUnread:", tag 1 is ticked when
            // selectionIsUnread holds and tag 0 when selectionIsRead does.
            if (tag < 0) {
                item->setText(mainMenu(row.off(selected) ? row.toggleOn : row.toggleOff));
            } else {
                item->setCheckable(true);
                item->setChecked(tag > 0 ? row.on(selected) : row.off(selected));
            }
        }
        return true;
    }
    if (action == QLatin1String("orderFrontHierarchyPanel:")) {
        // A hook that was not set counts as a hidden panel, so the title then offers to show it.
        // The enabling itself is left to validateAction.
        const bool visible = m_hooks.panels.isHierarchyPanelVisible && m_hooks.panels.isHierarchyPanelVisible();
        item->setText(QCoreApplication::translate("", visible ? "Hide Groups" : "Show Groups"));
    } else if (action == QLatin1String("newGroup:") || action == QLatin1String("newContent:")) {
        addNewIconIfNecessary(item);
    }
    return validateAction(action, tag, item, platform::ActionRouter::shared().mainWindow());
}

bool ZaroDelegate::validateToolbarItem(ActionItem* item)
{
    if (!item || ZaroProgressHandler::sharedInstance().isInterfaceBlocked())
        return false;
    // Settled here because validateAction has no branch for this selector and would answer from
    // the database alone, without asking for a selection.
    if (item->selector() == QLatin1String("changeState:")) {
        const QList<KRecord*> selected = selectedFocusedRecordsForSender(item);
        item->setText(QCoreApplication::translate("Toolbar", KRecord::selectionIsUnchecked(selected) ? "Check" : "Uncheck"));
        return !selected.isEmpty() && !KRecord::selectionIsReadOnly(selected);
    }
    return validateAction(item->selector(), item->tag(), item, platform::ActionRouter::shared().mainWindow());
}

// Both item and window may be null. A window with a sheet is treated as none, so zaro and browser
// become null too and the checks that need a window fail by themselves.
bool ZaroDelegate::validateAction(const QString& action, int tag, ActionItem* item, QWidget* window)
{
    // A window with an open sheet takes no commands.
    if (window && platform::windowHasSheet(window))
        window = nullptr;
    auto* zaro = qobject_cast<ZaroWindow*>(window);
    auto* browser = dynamic_cast<ContentsBrowser*>(window);
    // Called only in the branches that need the records, so other commands do not pay for
    // collecting them.
    auto selected = [&] { return selectedFocusedRecordsForSender(item, window); };
    // An item of one database names it.
    KBase2* kbase = nullptr;
    // Toolbar items are left out: for them the database follows from the window.
    if (item && isMenuItem(item))
        kbase = dynamic_cast<KBase2*>(item->representedObject().value<QObject*>());
    // With no window, also when a sheet took it away, this gives the current database, so kbase
    // can be set while window is null.
    if (!kbase)
        kbase = getKBaseOfWindow(window);

    if (isOneOf(action, {"toggleWindowSidebar:", "fullScreen:", "setZoom:", "myZoomIn:", "myZoomOut:"})) {
        ReentryGuard guard(m_validatingAction, action);
        if (guard.nested())
            return false;
        // The window has the last word, but only after it is known to respond to the action.
        return item && zaro && platform::ActionRouter::respondsToAction(zaro, action) && zaro->validateItem(item);
    }
    if (isOneOf(action, {"newDatabase:", "openDatabase:", "downloadManager:", "openScriptsFolder:", "updateScriptsMenu:"}))
        return false;
    if (action == QLatin1String("orderFrontInfoPanel:")) {
        if (isMenuItem(item)) {
            const bool shown = m_hooks.panels.isInfoPanelVisible && m_hooks.panels.isInfoPanelVisible();
            item->setText(mainMenu(shown ? "Hide Info..." : "Show Info..."));
        }
        return true;
    }
    if (action == QLatin1String("orderFrontDocumentPropertiesPanel:")) {
        if (item) {
            const bool shown = m_hooks.panels.isDocumentPropertiesPanelVisible &&
                               m_hooks.panels.isDocumentPropertiesPanelVisible();
            item->setText(mainMenu(shown ? "Hide Properties..." : "Show Properties..."));
        }
        return true;
    }
    // Quitting belongs to the program, not to a database.
    if (action == QLatin1String("terminate:"))
        return true;
    // These stay enabled with no window, no database or an open sheet.
    if (isOneOf(action, {"installAddOns:", "orderFrontPreferencesPanel:", "orderFrontSearchPanel:",
                         "orderFrontHierarchyPanel:", "launchTarnwick:", "orderFrontLogPanel:", "executeScript:"}))
        return true;
    if (action == QLatin1String("importSite:"))
        return false;
    if (action == QLatin1String("copyItemLink:"))
        return window && numberOfSelectedFocusedRecordsForSender(item, window) == 1;
    if (action == QLatin1String("revealContent:") || action == QLatin1String("openContent:"))
        return window && hasSelectedFocusedRecordsForSender(item, window);
    if (action == QLatin1String("showInFinder:"))
        return window && KRecord::selectionSupportsLaunchOperation(selected(), 2);
    if (action == QLatin1String("launchContent:")) {
        if (!window)
            return false;
        // The same split as in launchContent: tag 0 tries the web address first and then operation
        // 0, any other tag means operation 1.
        if (tag == 0)
            return (zaro && zaro->hasWebURL(item)) || KRecord::selectionSupportsLaunchOperation(selected(), 0);
        return KRecord::selectionSupportsLaunchOperation(selected(), 1);
    }
    if (action == QLatin1String("copyURL:")) {
        if (zaro && zaro->hasWebURL(item))
            return true;
        const QList<KRecord*> records = selected();
        // The size is tested first, as first() must not be called on an empty list.
        return records.size() == 1 && records.first()->hasURL();
    }
    if (action == QLatin1String("openExternally:")) {
        // Nothing selected, nothing to hand over (the toolbar item still
        // gets its title).
        const QList<KRecord*> records = selected();
        // The handler comes first in the condition on purpose: with the empty test in front, it
        // would be skipped for an empty selection.
        return MenuHandler::validateOpenExternallyItem(item, records) && !records.isEmpty();
    }
    if (action == QLatin1String("duplicateContent:") || action == QLatin1String("replicateContent:")) {
        return browser && browser->numberOfSelectedItemsForView(nullptr, true) > 0 && !browser->isReadOnly() &&
               !ManagerItem::selectionIsVirtual(browser->selectedItemsForView(nullptr, true, true));
    }
    if (action == QLatin1String("mergeContents:")) {
        // Taken from the window and not from kbase, which an item may have set to another database
        // than the one the selection lives in.
        KBase2* own = getKBaseOfWindow(window);
        return zaro && zaro->numberOfSelectedRecordsForView(nullptr, false) > 1 && own && !own->readOnly() &&
               KRecord::selectionIsMergable(zaro->selectedRecordsForView(nullptr));
    }
    if (action == QLatin1String("group:")) {
        KBase2* own = getKBaseOfWindow(window);
        return zaro && zaro->hasSelectedRecordsForView(nullptr, true) && own && !own->readOnly() &&
               KRecord::selectionIsMovable(zaro->selectedRecordsForView(nullptr));
    }
    if (action == QLatin1String("moveToTrash:")) {
        // Tag 0 works on the items of a browser. Any other tag accepts every window of records and
        // so has to test the records themselves for being movable and writable.
        if (tag == 0)
            return browser && browser->hasSelectedItemsForView(nullptr, true) && !browser->isReadOnly() &&
                   !ManagerItem::selectionIsVirtual(browser->selectedItemsForView(nullptr, true, true));
        KBaseWindow* kbaseWindow = dynamic_cast<KBaseWindow*>(window);
        const QList<KRecord*> records = kbaseWindow ? kbaseWindow->selectedRecordsForView() : QList<KRecord*>();
        return kbaseWindow && !records.isEmpty() && KRecord::selectionIsMovable(records) &&
               !KRecord::selectionIsReadOnly(records);
    }
    if (action == QLatin1String("automaticGroup:"))
        return false;
    if (action == QLatin1String("autoClassify:"))
        return browser && browser->numberOfSelectedItemsForView(nullptr, false) > 0 && !browser->isReadOnly();
    if (action == QLatin1String("ungroup:")) {
        return browser && !browser->isReadOnly() &&
               KRecord::selectionIsUngroupable(ManagerItem::recordsOfItems(browser->selectedItemsForView(nullptr, true, false)));
    }
    if (isOneOf(action, {"createThumbs:", "updateThumbs:", "removeThumbs:"})) {
        // The three selectors map to the operations 0, 1 and 2 in the order of the list above.
        const int operation = action == QLatin1String("createThumbs:") ? 0 : action == QLatin1String("updateThumbs:") ? 1 : 2;
        return window && KRecord::selectionSupportsThumbnailOperation(selected(), operation);
    }
    if (action == QLatin1String("convertToText:"))
        return window && KRecord::selectionIsConvertableTo(selected(), tag);
    if (isOneOf(action, {"newBrowser:", "orderFrontHistory:", "concordance:"}))
        return kbase != nullptr;
    if (action == QLatin1String("properties:"))
        return kbase && kbase->propertiesSupported();
    if (action == QLatin1String("closeDatabase:"))
        return false;
    // Without a hook the item stays enabled; with one the hook decides.
    if (action == QLatin1String("executeCommandPlugin:"))
        return !m_hooks.validateCommandPlugin || m_hooks.validateCommandPlugin(item);
    // Below this line kbase is neither null nor invalid and is used without a test, so a check
    // that uses it must not move above. Without such a database only an item with tag 1234 stays
    // enabled.
    if (!kbase || !kbase->isValid())
        return tag == 1234;
    if (action == QLatin1String("newGroup:"))
        return window && !kbase->readOnly();
    if (isOneOf(action, {"compress:", "importFiles:", "indexFiles:", "importTemplate:"}))
        return !kbase->readOnly();
    if (action == QLatin1String("verify:"))
        return kbase->canRepair();
    if (action == QLatin1String("rebuild:"))
        return kbase->canRebuild();
    if (action == QLatin1String("restoreBackup:"))
        return m_hooks.hasBackup ? m_hooks.hasBackup(*kbase) : false;
    if (action == QLatin1String("newContent:")) {
        if (kbase->readOnly())
            return false;
        // Tag 100 depends on the clipboard, which must offer at least one format. Other tags need
        // a window and a type that KRecord supports.
        if (tag == 100) {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return data && !data->formats().isEmpty();
        }
        return window && KRecord::isSupported(unsigned(tag));
    }
    if (action == QLatin1String("saveAll:"))
        return KBase2GUI::shared().shouldSaveWindows(*kbase);
    if (action == QLatin1String("deselectAll:"))
        return false;
    // Any selector not named above is enabled once there is a valid database. A command that needs
    // more than that needs its own branch.
    return true;
}
