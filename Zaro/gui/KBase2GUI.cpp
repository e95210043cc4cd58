/*
 * Keeps the open windows and panels in step with changes to the databases. For each database a
 * State holds a GUI lock count and an optional queue of operations; reloadAfterOperation fills the
 * queue and schedules a delayed drain, which runs one window pass per entry. The immediate calls
 * cancel that drain, empty the queue themselves and then run their own pass, so windows see
 * operations in order. Requests made while the GUI is locked are dropped. The rest invalidates
 * windows and panels as a whole and saves window tabs.
 */
#include "Zaro/gui/KBase2GUI.h"

#include "Classes/images/NamedImageCache.h"
#include "Zaro/gui/SelectionObserver.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/DelayedPerform.h"
#include "platform/ExceptionBoundary.h"

#include <QtWidgets/QWidget>

namespace {

// Together with the database pointer this names the pending drain. Scheduling, cancelling and
// isDrainScheduled must use the same pair, or a drain could not be found again.
const QString kDrainAction = QStringLiteral("reloadAfterOperation:");

// The registry's databases, in its order (none before the first opens).
QList<KBase2*> openKBases()
{
    const QList<KBase2*>* kbases = KBase2::KBases();
    return kbases ? *kbases : QList<KBase2*>();
}

KBase2* kbaseOfRecord(KRecord* record)
{
    // Null for a missing record or one whose base is not a KBase2; the overloads for all open
    // databases skip such records.
    return record ? dynamic_cast<KBase2*>(record->recordBase()) : nullptr;
}

} // namespace

// m_panels starts at the member m_noPanels, so the panel calls below need no null check.
KBase2GUI::KBase2GUI(WindowRegistry& registry, SelectionObserver& observer,
                     platform::DelayedPerform& performer)
    : m_registry(registry), m_observer(observer), m_performer(performer), m_panels(&m_noPanels)
{
}

KBase2GUI::~KBase2GUI()
{
    // The scheduled callbacks capture this, so they must not outlive the object.
    for (auto it = m_states.keyBegin(); it != m_states.keyEnd(); ++it)
        m_performer.cancel(*it, kDrainAction);
}

KBase2GUI& KBase2GUI::shared()
{
    static KBase2GUI* shared = new KBase2GUI(WindowRegistry::shared(),
                                             SelectionObserver::sharedObserver(),
                                             platform::DelayedPerform::shared()); // for the process
    return *shared;
}

KBase2GUI::State& KBase2GUI::state(KBase2& kbase)
{
    // The entry and its destroyed connection are made together, on first use. By the time
    // destroyed fires the KBase2 part is gone, so the pointer serves as a key and is not
    // dereferenced.
    auto it = m_states.find(&kbase);
    if (it == m_states.end()) {
        it = m_states.insert(&kbase, State{});
        connect(&kbase, &QObject::destroyed, this,
                [this](QObject* gone) { m_states.remove(static_cast<KBase2*>(gone)); });
    }
    return *it;
}

const KBase2GUI::State* KBase2GUI::findState(KBase2& kbase) const
{
    // Looks up without inserting, so a mere query leaves no state or connection behind.
    auto it = m_states.constFind(&kbase);
    return it == m_states.constEnd() ? nullptr : &*it;
}

void KBase2GUI::forgetKBase(KBase2* kbase)
{
    if (!kbase) return;
    m_performer.cancel(kbase, kDrainAction);
    m_states.remove(kbase);
    // Without this, a later state() for the same database would add a second destroyed connection.
    disconnect(kbase, &QObject::destroyed, this, nullptr);
}

// --- GUI lock --------------------------------------------------------------------------------

void KBase2GUI::lockGUI(KBase2& kbase)
{
    // Locks are counted: two calls need two unlockGUI calls before the count is back at zero.
    // Unlocking reloads nothing by itself.
    ++state(kbase).lockedGUI;
}

void KBase2GUI::unlockGUI(KBase2& kbase)
{
    --state(kbase).lockedGUI;
}

qint32 KBase2GUI::lockedGUI(KBase2& kbase) const
{
    const State* s = findState(kbase);
    return s ? s->lockedGUI : 0;
}

// --- The queue ---------------------------------------------------------------------------------

void KBase2GUI::reloadAfterOperation(KBase2& kbase, quint32 operation,
                                     const QList<KRecord*>& records, double delay)
{
    // A request under lock is not kept for later; the caller has to ask again after unlocking if
    // the windows should follow.
    if (isGUILocked(kbase)) return;
    State& s = state(kbase);
    if (!s.reloadQueue) s.reloadQueue.emplace();
    // One entry per operation, in order of first request. Modified [a], Create [b], Modified [c]
    // leaves Modified [a, c], Create [b]. Records are appended without a check for duplicates, and
    // a request without records leaves the entry's list alone.
    auto entry = std::find_if(s.reloadQueue->begin(), s.reloadQueue->end(),
                              [operation](const ReloadEntry& e) { return e.operation == operation; });
    if (entry != s.reloadQueue->end()) {
        if (!records.isEmpty()) {
            if (entry->records)
                *entry->records << records;
            else
                entry->records = records;
        }
    } else {
        ReloadEntry added{operation, std::nullopt};
        if (!records.isEmpty()) added.records = records;
        s.reloadQueue->append(added);
    }
    KBase2* target = &kbase;
    m_performer.schedule(target, kDrainAction, delay, [this, target] {
        reloadAfterOperation(*target);
    });
}

void KBase2GUI::reloadAfterOperation(KBase2& kbase)
{
    auto it = m_states.find(&kbase);
    if (it == m_states.end() || !it->reloadQueue) return;
    // The pass may queue more and may even change the table; look the state
    // up afresh on every turn.
    while (true) {
        it = m_states.find(&kbase);
        if (it == m_states.end() || !it->reloadQueue || it->reloadQueue->isEmpty()) break;
        // Counted before the entry is taken, so new records are selected when Create is the last
        // entry left. [Modified, Create] selects them; [Create, Modified] does not, as two entries
        // are still queued at the Create.
        const qsizetype n = it->reloadQueue->size();
        // Taken off before its pass runs, so requests queued during the pass join the list and are
        // handled by this same loop.
        const ReloadEntry entry = it->reloadQueue->takeFirst();
        const QList<KRecord*> records = entry.records.value_or(QList<KRecord*>());
        const QList<KRecord*> selection =
            n == 1 && entry.operation == KOperationCreate ? records : QList<KRecord*>();
        reloadWindowsAfterOperation(kbase, entry.operation, records, selection,
                                    WindowPass{true, false});
    }
    // Back to no queue at all, while the state stays for its lock count.
    it = m_states.find(&kbase);
    if (it != m_states.end()) it->reloadQueue.reset();
}

void KBase2GUI::flushReloadQueue(KBase2& kbase)
{
    // Tested before the cancel, so a locked database keeps both its queue and its scheduled drain.
    if (isGUILocked(kbase)) return;
    m_performer.cancel(&kbase, kDrainAction);
    reloadAfterOperation(kbase);
}

void KBase2GUI::releaseReloadQueue(KBase2& kbase)
{
    // Discards the queued operations without reloading; the lock count is untouched.
    m_performer.cancel(&kbase, kDrainAction);
    auto it = m_states.find(&kbase);
    if (it != m_states.end()) it->reloadQueue.reset();
}

std::optional<QList<ReloadEntry>> KBase2GUI::reloadQueue(KBase2& kbase) const
{
    const State* s = findState(kbase);
    // No value means nothing is queued. During the last pass of a drain the list is present but
    // empty.
    return s ? s->reloadQueue : std::nullopt;
}

bool KBase2GUI::isDrainScheduled(KBase2& kbase) const
{
    return m_performer.isPending(&kbase, kDrainAction);
}

// --- Immediate reloads ---------------------------------------------------------------------------

void KBase2GUI::reloadImmediatelyAfterOperation(KBase2& kbase, quint32 operation,
                                                const QList<KRecord*>& records,
                                                const QList<KRecord*>& selection)
{
    if (isGUILocked(kbase)) return;
    // Older queued operations go first, so the windows get this one last. Both pass flags are the
    // reverse of those in the queued pass.
    m_performer.cancel(&kbase, kDrainAction);
    reloadAfterOperation(kbase);
    reloadWindowsAfterOperation(kbase, operation, records, selection, WindowPass{false, true});
}

void KBase2GUI::reloadImmediatelyAfterModificationOfRecord(KBase2& kbase, KRecord* record)
{
    if (!record) return;
    // Parents are touched before the reload, so views that read them during the pass see the
    // change.
    record->touchAllParents();
    reloadImmediatelyAfterOperation(kbase, KOperationModified, {record}, {});
}

bool KBase2GUI::refreshesStatistics(quint32 operation)
{
    // Operations not listed here reload the windows but leave the statistics panel as it was.
    switch (operation) {
    case KOperationCreate:
    case KOperationMove:
    case KOperationTrash:
    case KOperationClassify:
    case KOperationReplicate:
    case KOperationDuplicate:
    case KOperationGroup:
    case KOperationDelete:
    case KOperationEmptyTrash:
    case KOperationModified:
    case KOperationTags:
        return true;
    default:
        return false;
    }
}

void KBase2GUI::reloadWindowsAfterOperation(KBase2& kbase, quint32 operation,
                                            const QList<KRecord*>& records,
                                            const QList<KRecord*>& selection, WindowPass pass)
{
    if (isGUILocked(kbase)) return;
    // A snapshot of weak pointers: a reload can close windows, which changes the registry and may
    // delete widgets still ahead in the loop. Those read as null and are skipped.
    const QList<QPointer<QWidget>> windows = [&] {
        QList<QPointer<QWidget>> list;
        for (QWidget* w : m_registry.windows()) list << QPointer<QWidget>(w);
        return list;
    }();
    const QPointer<QWidget> mainWindow = m_registry.mainWindow();
    const QString className = QStringLiteral("KBase2");

    // Both locks span the whole loop and are released once after it. Each window has its own
    // catchAndLog call, so the boundary lies around one window rather than around the loop.
    kbase.lockBrain();
    m_observer.lock();
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        QWidget* widget = windows.at(i);
        KBaseWindow* window = widget ? WindowRegistry::kbaseWindow(widget) : nullptr;
        if (!window) continue;
        platform::catchAndLog(
            QStringLiteral("reloadWindowsAfterOperation:onRecords:selection:onlyIfNotModified:"
                           "displayAndFlushNow:"),
            className, [&] {
                KBase2* shown = window->kbase();
                // A window on another database just gets the cross-database notice, with no
                // selection and no closing. A window without a database counts as affected and
                // continues below.
                if (shown && shown != &kbase) {
                    if (window->isZaroWindow() && window->hasWindowController())
                        window->reloadViewsAfterOperationForKBase(operation, records, {}, &kbase);
                    return;
                }
                if (window->isZaroWindow() && !window->hasWindowController()) return;
                bool closeWhenEmpty = false;
                if (window->isZaroWindow() &&
                    (operation == KOperationDelete || operation == KOperationEmptyTrash)) {
                    KRecord* shownRecord = window->record();
                    // A window whose own container was deleted has nothing left to show. A browser
                    // closes at once; a document window is reloaded first and closes below if that
                    // leaves it empty.
                    if (shownRecord && records.contains(shownRecord) &&
                        shownRecord->isObsoleteContainer()) {
                        if (window->windowKind() == KBaseWindow::Kind::Browser) {
                            widget->close();
                            return;
                        }
                        closeWhenEmpty = true;
                    }
                }
                // The selection goes to the main window, or to all affected windows if there is no
                // main window.
                const bool toThisWindow = !mainWindow || widget == mainWindow;
                // In a pass with onlyIfNotModified, a browser with unsaved edits is still reloaded
                // but gets no new selection, which could move it off the edited record.
                const bool keepsEdits = window->windowKind() == KBaseWindow::Kind::Browser &&
                                        pass.onlyIfNotModified && window->isModified();
                const QList<KRecord*> chosen =
                    toThisWindow && !keepsEdits ? selection : QList<KRecord*>();
                const bool changed = window->reloadViewsAfterOperation(operation, records, chosen);
                // repaint() draws at once, where update() would wait for the event loop.
                if (changed && pass.displayAndFlushNow && widget->isVisible() &&
                    !window->isFlushWindowDisabled())
                    widget->repaint();
                if (closeWhenEmpty && window->windowKind() == KBaseWindow::Kind::Document &&
                    window->isEmpty())
                    widget->close();
            });
    }
    m_observer.unlock();
    if (pass.displayAndFlushNow)
        kbase.unlockBrainAndFlushIfNecessary();
    else
        kbase.unlockBrain();
    // Comes after both unlocks, so the panel is not refreshed under the locks of the pass.
    if (refreshesStatistics(operation)) m_panels->statisticsForKBase(kbase);
}

// --- Every database ------------------------------------------------------------------------------

void KBase2GUI::reloadAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                     double delay)
{
    if (records.isEmpty()) return;
    // A copy of the registry's list, so a database opened or closed during the loop does not
    // disturb the iteration.
    const QList<KBase2*> kbases = openKBases();
    for (KBase2* kbase : kbases) {
        if (!kbase || isGUILocked(*kbase)) continue;
        // Records are split by owner: with A and B open, [a1, b1, a2] queues [a1, a2] for A and
        // [b1] for B. A database that owns none of them is left alone.
        QList<KRecord*> own;
        for (KRecord* record : records)
            if (kbaseOfRecord(record) == kbase) own << record;
        if (!own.isEmpty()) reloadAfterOperation(*kbase, operation, own, delay);
    }
}

void KBase2GUI::reloadImmediatelyAfterOperation(quint32 operation, const QList<KRecord*>& records)
{
    if (records.isEmpty()) return;
    const QList<KBase2*> kbases = openKBases();
    for (KBase2* kbase : kbases) {
        if (!kbase || isGUILocked(*kbase)) continue;
        QList<KRecord*> own;
        for (KRecord* record : records)
            if (kbaseOfRecord(record) == kbase) own << record;
        // The empty selection means that no window is told to select the records.
        if (!own.isEmpty()) reloadImmediatelyAfterOperation(*kbase, operation, own, {});
    }
}

void KBase2GUI::flushReloadQueue()
{
    const QList<KBase2*> kbases = openKBases();
    for (KBase2* kbase : kbases)
        if (kbase) flushReloadQueue(*kbase);
}

// --- Invalidation and panels -------------------------------------------------------------------

void KBase2GUI::invalidateWindows(KBase2& kbase)
{
    // The full reload below covers whatever was queued. The GUI lock is not consulted here, so
    // invalidation also reaches the windows while ordinary reloads are held back.
    releaseReloadQueue(kbase);
    m_observer.lock();
    const QString className = QStringLiteral("KBase2");
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : m_registry.windows()) windows << QPointer<QWidget>(w);
    for (const QPointer<QWidget>& widget : windows) {
        KBaseWindow* window = widget ? WindowRegistry::kbaseWindow(widget) : nullptr;
        if (!window) continue;
        KBase2* shown = window->kbase();
        // Windows without a database are treated like those of this one: their data is invalidated
        // before the views reload, so the views do not draw from old data.
        if (!shown || shown == &kbase) {
            platform::catchAndLog(QStringLiteral("invalidateWindows"), className, [&] {
                window->invalidateData();
                window->reloadViewsAfterOperation(KOperationSmartGroup, {}, {});
            });
        } else if (window->isZaroWindow()) {
            platform::catchAndLog(QStringLiteral("invalidateWindows"), className, [&] {
                window->reloadViewsAfterOperationForKBase(KOperationSmartGroup, {}, {}, &kbase);
            });
        }
        // The reload may have destroyed the widget, so the weak pointer has to be tested before
        // window is used again.
        if (widget && window->windowKind() == KBaseWindow::Kind::Browser)
            window->updateWindowSidebar();
    }
    // Invalidated while still locked, then released; the panels follow after the windows.
    m_observer.invalidate();
    m_observer.unlock();
    invalidatePanels(kbase);
}

void KBase2GUI::invalidatePanels(KBase2& kbase)
{
    m_panels->reloadPanelsOfKBase(kbase);
    m_panels->updatePropertiesForKBase(kbase);
}

void KBase2GUI::updatePanels(KBase2& kbase)
{
    m_panels->addKBase(kbase);
}

// --- Saving windows ----------------------------------------------------------------------------

void KBase2GUI::saveWindowsOfKinds(KBase2& kbase, bool browsersOnly)
{
    // Pending panel edits are stored first, ahead of the tabs.
    m_panels->storePendingProperties();
    for (QWidget* widget : m_registry.windows()) {
        KBaseWindow* window = WindowRegistry::kbaseWindow(widget);
        if (!window || !window->isZaroWindow() || window->kbase() != &kbase) continue;
        if (browsersOnly && window->windowKind() != KBaseWindow::Kind::Browser) continue;
        window->saveTabs();
    }
}

void KBase2GUI::saveWindows(KBase2& kbase)
{
    saveWindowsOfKinds(kbase, false);
}

void KBase2GUI::saveBrowsers(KBase2& kbase)
{
    saveWindowsOfKinds(kbase, true);
}

bool KBase2GUI::shouldSaveWindows(KBase2& kbase) const
{
    // A read-only database answers no whatever its tabs hold. Otherwise one window with modified
    // tabs is enough.
    if (kbase.readOnly()) return false;
    for (QWidget* widget : m_registry.windows()) {
        KBaseWindow* window = WindowRegistry::kbaseWindow(widget);
        if (window && window->isZaroWindow() && window->kbase() == &kbase &&
            window->hasModifiedTabs())
            return true;
    }
    return false;
}

varno::ImagePtr KBase2GUI::iconWithSize(const QSizeF& size)
{
    // The requested size is passed on with the name, so the image cache is asked for that size.
    return varno::cachedImageNamed(iconName(), size);
}
