#pragma once
// Database changes become reloads of the windows that show them. Each
// change names an operation code and its records; changes in quick
// succession collect in the database's reload queue (one entry per code, in
// the order the codes first came, records in the order they came, repeats
// kept) and are drained by one deferred pass over the windows. The GUI lock
// of a database switches all of it off while bulk work runs; that work
// reloads once itself at its end (entries drained meanwhile are dropped).
//
// Main thread only. The state lives here, keyed by database, and goes with
// the database (closing it releases the queue and the lock).

#include "Zaro/gui/KBaseWindow.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include "Classes/images/ImageRepresentations.h"

#include <QtCore/QSizeF>

#include <optional>

class KBase2;
class KRecord;
class SelectionObserver;
class WindowRegistry;
namespace platform {
class DelayedPerform;
}

// The panels a reload reaches beyond the windows; the shell's panels
// implement it. The defaults do nothing.
class ReloadPanels {
public:
    virtual ~ReloadPanels() = default;
    // The database's groups and history panels reload everything.
    virtual void reloadPanelsOfKBase(KBase2&) {}
    // The database properties panel: everything, and the statistics only.
    virtual void updatePropertiesForKBase(KBase2&) {}
    virtual void statisticsForKBase(KBase2&) {}
    // A database has been opened: the group panels list it.
    virtual void addKBase(KBase2&) {}
    // The document-properties panel stores pending edits.
    virtual void storePendingProperties() {}
};

struct ReloadEntry {
    quint32 operation = 0;
    // nullopt: the change named no records.
    std::optional<QList<KRecord*>> records;
};

class KBase2GUI : public QObject {
    Q_OBJECT
public:
    static constexpr double kReloadDelay = 0.25;

    KBase2GUI(WindowRegistry& registry, SelectionObserver& observer,
              platform::DelayedPerform& performer);
    ~KBase2GUI() override;

    static KBase2GUI& shared();

    void setPanels(ReloadPanels* panels) { m_panels = panels; }

    // --- GUI lock -----------------------------------------------------------------------
    void lockGUI(KBase2& kbase);
    // No lower bound; reloads nothing.
    void unlockGUI(KBase2& kbase);
    bool isGUILocked(KBase2& kbase) const { return lockedGUI(kbase) > 0; }
    qint32 lockedGUI(KBase2& kbase) const;

    // --- The queue ------------------------------------------------------------------------
    // Queues the change and drains delay seconds after the last change of
    // the burst (at once, before returning, for delay <= 0). Nothing while
    // GUI-locked.
    void reloadAfterOperation(KBase2& kbase, quint32 operation, const QList<KRecord*>& records,
                              double delay = kReloadDelay);
    // The drain.
    void reloadAfterOperation(KBase2& kbase);
    void flushReloadQueue(KBase2& kbase);
    // Cancels a scheduled drain and drops the queue without reloading.
    void releaseReloadQueue(KBase2& kbase);
    // nullopt while nothing is queued.
    std::optional<QList<ReloadEntry>> reloadQueue(KBase2& kbase) const;
    bool isDrainScheduled(KBase2& kbase) const;

    // --- Immediate reloads ----------------------------------------------------------------
    void reloadImmediatelyAfterOperation(KBase2& kbase, quint32 operation,
                                         const QList<KRecord*>& records,
                                         const QList<KRecord*>& selection = {});
    void reloadImmediatelyAfterModificationOfRecord(KBase2& kbase, KRecord* record);
    struct WindowPass {
        bool onlyIfNotModified = false;
        bool displayAndFlushNow = false;
    };
    void reloadWindowsAfterOperation(KBase2& kbase, quint32 operation,
                                     const QList<KRecord*>& records,
                                     const QList<KRecord*>& selection, WindowPass pass);

    // --- Every database -------------------------------------------------------------------
    // Records split by database, in registry order; GUI-locked ones get none.
    void reloadAfterOperation(quint32 operation, const QList<KRecord*>& records, double delay);
    void reloadImmediatelyAfterOperation(quint32 operation, const QList<KRecord*>& records);
    void flushReloadQueue();

    // --- Invalidation and panels ------------------------------------------------------------
    void invalidateWindows(KBase2& kbase);
    void invalidatePanels(KBase2& kbase);
    void updatePanels(KBase2& kbase);

    // --- Saving windows ---------------------------------------------------------------------
    // Every tab window (document and browser) of the database saves its tabs.
    void saveWindows(KBase2& kbase);
    // Browser windows only.
    void saveBrowsers(KBase2& kbase);
    // NO for a read-only database; else whether a tab window of it has
    // unsaved tabs.
    bool shouldSaveWindows(KBase2& kbase) const;

    // --- Icon -------------------------------------------------------------------------------
    static QString iconName() { return QStringLiteral("ZarpenBase2"); }
    // A copy of the named picture at that size; null without the picture.
    static varno::ImagePtr iconWithSize(const QSizeF& size);

    // The database went away: its queue, its lock and any scheduled drain.
    void forgetKBase(KBase2* kbase);

private:
    struct State {
        qint32 lockedGUI = 0;
        std::optional<QList<ReloadEntry>> reloadQueue;
    };
    State& state(KBase2& kbase);
    const State* findState(KBase2& kbase) const;
    void saveWindowsOfKinds(KBase2& kbase, bool browsersOnly);
    static bool refreshesStatistics(quint32 operation);

    WindowRegistry& m_registry;
    SelectionObserver& m_observer;
    platform::DelayedPerform& m_performer;
    ReloadPanels m_noPanels;
    ReloadPanels* m_panels = nullptr;
    QHash<KBase2*, State> m_states;
};
