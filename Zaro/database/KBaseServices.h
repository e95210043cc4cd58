#pragma once
// What a database asks of the program around it: the shell's menus and
// reload queue, the file-event stream and metadata files, backups, undo,
// wiki strings, the log window and the browser windows. The program installs
// one implementation at start-up; until then (and in tests that install
// none) the defaults below answer, doing nothing.

#include "frameworks/kernel/Kernel.h"

#include <QtCore/QList>

#include <optional>

class KBase2;
class KRecord;

class KBaseServices {
public:
    virtual ~KBaseServices();

    // --- Application shell ---------------------------------------------------
    // Rebuilds the database menus after the current database changed.
    virtual void updateMenus() {}
    // Queues a reload of the views for an operation on records after delay
    // seconds.
    virtual void reloadAfterOperation(KBase2& kbase, quint32 operation,
                                      const QList<KRecord*>& records, double delay);
    // Reloads the views at once, selecting selection (may be empty).
    virtual void reloadImmediatelyAfterOperation(KBase2& kbase, quint32 operation,
                                                 const QList<KRecord*>& records,
                                                 const QList<KRecord*>& selection);
    // Drops the database's queued reloads.
    virtual void releaseReloadQueue(KBase2&) {}
    // The databases shown by open browser windows, and whether a database
    // has a browser window of its own.
    virtual QList<KBase2*> databasesOfBrowserWindows() const { return {}; }
    virtual bool hasBrowserWindowForKBase(const KBase2&) const { return false; }

    // --- Event stream and metadata files --------------------------------------
    // Delivers the file-system events queued while the brain lock was held.
    virtual void flushStream(KBase2&) {}
    // Switches the database's event stream off.
    virtual void disableStream(KBase2&) {}
    // Rewrites the desktop-search metadata files of records changed since
    // the last flush.
    virtual void updateMetaDataFiles(KBase2&) {}

    // --- Backups, undo, wiki strings -------------------------------------------
    virtual bool shouldBackupNow(KBase2&) { return false; }
    virtual bool backupNow(KBase2&) { return false; }
    virtual void invalidateUndoBuffer(KBase2&) {}
    virtual void releaseWikiStrings(KBase2&) {}
    // Drops the database's icon and thumbnail cache.
    virtual void releaseCachedItemImages(KBase2&) {}

    // --- Records -------------------------------------------------------------
    // Whether the records' children hold, at any depth, a record whose file
    // lies outside its database.
    virtual bool selectionHasDeepExternals(const QList<KRecord*>&) const { return false; }
    // Whether the record's file lies inside its database.
    virtual bool isInternal(const KRecord&) const { return false; }

    // --- Classification, smart groups and tags ----------------------------------
    // The groups the classifier proposes for a new record.
    virtual QList<KRecord*> autoClassifyRecord(KBase2&, KRecord*) { return {}; }
    // What a smart group's conditions collect; nullopt when they cannot be
    // evaluated.
    virtual std::optional<kernel::NodeArray> smartGroupChildren(KBase2&, KRecord*)
    {
        return std::nullopt;
    }
    // Whether an operation may have changed a smart group's results; without
    // the smart groups' own answer a reload is the safe one.
    virtual bool smartGroupShouldReloadAfterOperation(KBase2&, KRecord*, quint32) { return true; }
    // Copies other's tags to record (replicants: all of other's groups).
    virtual bool addTagsFrom(KBase2&, KRecord*, KRecord*, bool) { return false; }

    // --- Log window -----------------------------------------------------------
    virtual void flushLog() {}

    // The installed services (never null: the defaults when none is set).
    static KBaseServices* shared();
    // Installs services (null: the defaults again). Not owned.
    static void setShared(KBaseServices* services);
};
