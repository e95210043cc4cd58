/*
 * Turns the open panels and windows into nested QVariant maps and back, both for the whole program
 * in the user defaults and per database in that database's own settings. Both routes share
 * helpers: savePanelsStateTo and zaroWindowState produce the data, restorePanelsState and
 * restoreZaroWindowState read it. The program-wide map files each database's state under the UUID
 * of its root group, so a state finds its database whatever the order of opening. Restoring
 * reports whether a window opened, and the start-up methods use that answer to decide whether a
 * root browser is still needed.
 */
#include "Zaro/app/shell/KBase2Workspace.h"

#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroWindow.h"

#include "platform/Log.h"

namespace {

const QString kWorkspace = QStringLiteral("Workspace");
const QString kStates = QStringLiteral("states");
const QString kWindows = QStringLiteral("windows");
const QString kID = QStringLiteral("ID");
const QString kKey = QStringLiteral("Key");
const QString kWindowState = QStringLiteral("ZaroWindowState");
const QString kHistory = QStringLiteral("History");
const QString kProperties = QStringLiteral("Properties");

// A missing key gives an invalid QVariant and counts as NO, so partial maps can be read without
// further checks.
bool flag(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return value.isValid() && value.toBool();
}

// An empty hook answers NO, so a panel without one is saved as closed.
bool ask(const std::function<bool()>& f)
{
    return f && f();
}

bool ask(const std::function<bool(KBase2&)>& f, KBase2& kbase)
{
    return f && f(kbase);
}

void call(const std::function<void()>& f)
{
    if (f)
        f();
}

// Empty when the database has no root group; workspace() then leaves the database out, as its
// state would have no key.
QString databaseUUID(KBase2& kbase)
{
    KRecord* root = kbase.rootGroup();
    return root ? root->UUID() : QString();
}

// Looks at every registered window that has a KBaseWindow, not just at ZaroWindows, so a record
// shown in another kind of window counts as well.
bool anyWindowShows(KRecord* record)
{
    for (QWidget* window : WindowRegistry::shared().windows()) {
        if (KBaseWindow* w = WindowRegistry::kbaseWindow(window); w && w->record() == record)
            return true;
    }
    return false;
}

bool isHidden(ZaroDelegate& delegate)
{
    return delegate.hooks().isApplicationHidden && delegate.hooks().isApplicationHidden();
}

} // namespace

void KBase2Workspace::saveWorkspace(ZaroDelegate& delegate)
{
    platform::UserDefaults& defaults = delegate.preferences().userDefaults();
    defaults.setObject(workspace(delegate), kWorkspace);
    defaults.synchronize();
}

QVariantMap KBase2Workspace::workspace(ZaroDelegate& delegate)
{
    const ShellPanels& panels = delegate.hooks().panels;
    QVariantMap result;
    result.insert(QStringLiteral("Inspector"), ask(panels.isInfoPanelVisible));
    result.insert(QStringLiteral("DocumentProperties"), ask(panels.isDocumentPropertiesPanelVisible));
    result.insert(QStringLiteral("Hierarchy"), ask(panels.isHierarchyPanelVisible));
    QVariantMap states;
    if (const QList<KBase2*>* kbases = KBase2::KBases()) {
        for (KBase2* kbase : *kbases) {
            const QString uuid = databaseUUID(*kbase);
            if (uuid.isEmpty())
                continue;
            QVariantMap state;
            savePanelsStateTo(delegate, *kbase, state);
            state.insert(kWindows, zaroWindowState(*kbase));
            states.insert(uuid, state);
        }
    }
    result.insert(kStates, states);
    return result;
}

bool KBase2Workspace::restoreWorkspace(ZaroDelegate& delegate, const QVariant& stored, bool startup)
{
    if (startup && isHidden(delegate))
        return false;
    const QList<KBase2*>* open = KBase2::KBases();
    if (!open || open->isEmpty())
        return false;
    // A malformed value restores nothing: every flag NO, no states.
    const QVariantMap workspace = stored.toMap();
    const QVariantMap states = workspace.value(kStates).toMap();
    // A copy, so the loop below does not walk the list behind the pointer while hooks and new
    // windows run code that might change it.
    const QList<KBase2*> kbases = *open;

    const ShellPanels& panels = delegate.hooks().panels;
    if (flag(workspace, QStringLiteral("Inspector")))
        call(panels.orderFrontInfoPanel);
    if (flag(workspace, QStringLiteral("DocumentProperties")))
        call(panels.orderFrontDocumentPropertiesPanel);
    if (flag(workspace, QStringLiteral("Hierarchy")))
        call(panels.orderFrontHierarchyPanel);

    // Only windows count here. If just the Inspector was saved as open, it is ordered front but
    // the result stays NO, so performStartupMode still goes on to the browser.
    bool restored = false;
    for (KBase2* kbase : kbases) {
        const QVariantMap state = states.value(databaseUUID(*kbase)).toMap();
        restorePanelsState(delegate, *kbase, state);
        // The call has to run for each database; a short-circuiting || would skip the rest once
        // one of them had opened a window.
        restored |= restoreZaroWindowState(delegate, *kbase, state.value(kWindows));
    }
    return restored;
}

bool KBase2Workspace::restoreWorkspace(ZaroDelegate& delegate)
{
    return restoreWorkspace(delegate, delegate.preferences().userDefaults().objectForKey(kWorkspace),
                            false);
}

void KBase2Workspace::performStartupMode(ZaroDelegate& delegate)
{
    const int mode = delegate.preferences().startupMode();
    if (mode == 1) {
        // When no window comes back, mode 1 carries on below just as mode 0 does.
        if (restoreWorkspace(delegate,
                             delegate.preferences().userDefaults().objectForKey(kWorkspace), true))
            return;
    } else if (mode != 0) {
        return;
    }
    if (isHidden(delegate) || KBase2::numberOfKBases() == 0)
        return;
    KBase2* current = KBase2::currentKBase();
    if (!current || !current->rootGroup())
        return;
    delegate.addWindowControllerWithWindowNibName(ZaroDelegate::kBrowserNib, current->rootGroup(),
                                                  {}, {}, 0);
}

void KBase2Workspace::deinitialize(ZaroDelegate& delegate)
{
    // Plug-ins are told first, while the databases have not yet been closed by the call below.
    if (delegate.hooks().plugins.deinitialize)
        delegate.hooks().plugins.deinitialize();
    KBase2::closeDatabases();
    if (delegate.hooks().terminateHelpers)
        delegate.hooks().terminateHelpers();
}

// --- One database --------------------------------------------------------------------------

void KBase2Workspace::saveWorkspace(ZaroDelegate& delegate, KBase2& kbase)
{
    // A reference, so the state is written straight into the database's settings. The panel flags
    // go in at the top level, and the windows under ZaroWindowState instead of the "windows" key
    // of the program-wide map.
    QVariantMap& settings = kbase.settings();
    savePanelsStateTo(delegate, kbase, settings);
    settings.insert(kWindowState, zaroWindowState(kbase));
}

bool KBase2Workspace::restoreWorkspace(ZaroDelegate& delegate, KBase2& kbase)
{
    if (!kbase.isValid())
        return false;
    restorePanelsState(delegate, kbase, kbase.settings());
    return restoreZaroWindowState(delegate, kbase, kbase.settings().value(kWindowState));
}

void KBase2Workspace::savePanelsStateTo(ZaroDelegate& delegate, KBase2& kbase, QVariantMap& state)
{
    const ShellPanels& panels = delegate.hooks().panels;
    state.insert(kHistory, ask(panels.isHistoryPanelVisible, kbase));
    state.insert(kProperties, ask(panels.isPropertiesPanelVisible, kbase));
}

// Only brings panels forward: a flag that is NO or missing does not close a panel that is open.
void KBase2Workspace::restorePanelsState(ZaroDelegate& delegate, KBase2& kbase,
                                         const QVariant& stored)
{
    const QVariantMap state = stored.toMap();
    const ShellPanels& panels = delegate.hooks().panels;
    if (flag(state, kHistory) && panels.orderFrontHistoryPanel)
        panels.orderFrontHistoryPanel(kbase);
    if (flag(state, kProperties) && panels.orderFrontPropertiesPanel)
        panels.orderFrontPropertiesPanel(kbase);
}

QVariantList KBase2Workspace::zaroWindowState(KBase2& kbase)
{
    QVariantList entries;
    const QList<QWidget*> windows = WindowRegistry::shared().windows();
    // With windows A, B, C the entries become C, B, A; restoring reads them backwards and opens A,
    // B, C.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        auto* window = qobject_cast<ZaroWindow*>(*it);
        KBaseWindow* shown = WindowRegistry::kbaseWindow(*it);
        if (!window || !shown || !shown->isZaroWindow() || !shown->hasWindowController())
            continue;
        KRecord* record = shown->record();
        if (!record || shown->kbase() != &kbase)
            continue;
        // Runs for each window that gets an entry, so taking the state is more than a pure read.
        shown->saveViewAttributes();
        QVariantMap entry;
        entry.insert(kID, record->isRoot() ? kRootID : record->ID());
        if (!window->windowKey().isEmpty())
            entry.insert(kKey, window->windowKey());
        entries.append(entry);
    }
    return entries;
}

bool KBase2Workspace::restoreZaroWindowState(ZaroDelegate& delegate, KBase2& kbase,
                                             const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull())
        return false;
    const QVariantList entries = stored.toList();
    bool opened = false;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const QVariantMap entry = it->toMap();
        bool ok = false;
        // A missing or non-numeric ID leaves ok false and drops just this entry; the others are
        // still tried.
        const quint32 id = entry.value(kID).toUInt(&ok);
        KRecord* record = ok ? kbase.recordWithID(id) : nullptr;
        // Asked anew for each entry, so a window registered by an earlier entry counts too.
        if (!record || anyWindowShows(record))
            continue;
        WindowRequest request;
        request.nibName = record->isContent() ? ZaroDelegate::kDocumentNib : ZaroDelegate::kBrowserNib;
        request.record = record;
        request.windowKey = entry.value(kKey).toString();
        if (delegate.addWindowController(request, true))
            opened = true;
    }
    return opened;
}

// Does nothing for a database that already has Zaro windows. Mode 1 ends here only if a window was
// restored; otherwise, and in each other mode, the root group gets a browser.
void KBase2Workspace::performStartupMode(ZaroDelegate& delegate, KBase2& kbase)
{
    if (!kbase.isValid() || WindowRegistry::shared().numberOfZaroWindowsForKBase(&kbase) > 0)
        return;
    if (delegate.preferences().startupMode() == 1 && restoreWorkspace(delegate, kbase))
        return;
    if (kbase.rootGroup())
        delegate.addWindowControllerWithWindowNibName(ZaroDelegate::kBrowserNib, kbase.rootGroup(),
                                                      {}, {}, 0);
}
