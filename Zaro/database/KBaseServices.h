#pragma once
// What a database asks of the program around it: the shell's menus and
// reload queue, the file-event stream and metadata files, backups, undo,
// wiki strings, the log window and the browser windows. The program installs
// one implementation at start-up; until then (and in tests that install
// none) the defaults below answer, doing nothing.

#include "frameworks/kernel/Kernel.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QTextCharFormat>

#include <optional>

class KBase2;
class KRecord;
class QTextDocument;

// The conditions of a smart group the database creates itself (the default
// ones of a new database). -1 and 0x7FFFFFFF mean "any".
struct KBaseSmartGroupConditions {
    QString name;
    bool duplicatesOnly = false;
    // 0 any, 1 today, 2 yesterday.
    int modificationAge = 0;
    quint32 label = 0x7FFFFFFF;
    int checked = -1;
    int locked = -1;
    int unread = -1;
    // 63 any content type, 127 any document, 11 pictures, 12 PDF documents.
    unsigned contentType = 63;
};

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

    // Switches the database's event stream on.
    virtual void enableStream(KBase2&) {}
    // Switches the desktop-search metadata files of the database on.
    virtual void setSpotlightEnabled(KBase2&, bool) {}
    // Writes the metadata files of records that have none (check: also
    // compares every existing one with its record).
    virtual void writeMissingMetaDataFiles(KBase2&, bool /*check*/) {}
    // Rewrites the metadata files of every record.
    virtual void writeAllMetaDataFiles(KBase2&, bool) {}
    virtual void removeAllMetaDataFiles(KBase2&) {}

    // --- Application settings and plug-ins --------------------------------------
    // The number of backup generations to keep (0 to 10).
    virtual int numberOfArchivedBackups() const { return 3; }
    // The backup interval code: 0 never, 1 daily, 2 weekly, 3 monthly, 4 hourly.
    virtual int backupMode() const { return 2; }
    // Where services and captures put new records: 0 ask the user, 2 the
    // incoming group.
    virtual int destinationMode() const { return 2; }
    // A progress panel is running, or a triggered script.
    virtual bool isProgressStarted() const { return false; }
    virtual bool executingTriggeredScript() const { return false; }
    // Rebuilds the shell's panels after the registry changed.
    virtual void updatePanels() {}
    // Makes the database's windows drop what they hold of its records.
    virtual void invalidateWindows(KBase2&) {}
    // Re-initialises the extension plug-ins for a reason code.
    virtual void reinitializePlugins(int /*reason*/) {}

    // --- Backups, undo, wiki strings -------------------------------------------
    // The defaults follow the database's own schedule (KBase2::shouldBackupNow
    // and KBase2::backupNow).
    virtual bool shouldBackupNow(KBase2& kbase);
    virtual bool backupNow(KBase2& kbase);
    virtual void invalidateUndoBuffer(KBase2&) {}
    // Empties the undo and redo buffers (their snapshots name record IDs).
    virtual void resetUndoBuffer(KBase2&) {}
    // Drops the database's wiki strings. The default: its own set.
    virtual void releaseWikiStrings(KBase2& kbase);
    // Drops the database's icon and thumbnail cache. Default: empties it
    // (KBase2::releaseAllCachedImages).
    virtual void releaseCachedItemImages(KBase2& kbase);

    // --- Records -------------------------------------------------------------
    // Whether the records' children hold, at any depth, a record whose file
    // lies outside its database.
    virtual bool selectionHasDeepExternals(const QList<KRecord*>&) const { return false; }
    // Whether the record's file lies inside its database.
    virtual bool isInternal(const KRecord&) const { return false; }

    // Lets record point under newFolder where its stored path lies under
    // oldFolder; YES when it changed.
    virtual bool updatePathOfRecord(KRecord&, const QString& /*oldFolder*/,
                                    const QString& /*newFolder*/)
    {
        return false;
    }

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
    // Creates a smart group with the conditions in parent; null when it
    // cannot (the default: no smart-group model is installed).
    virtual KRecord* createSmartGroup(KBase2&, const KBaseSmartGroupConditions&, KRecord*)
    {
        return nullptr;
    }
    // Copies other's tags to record (replicants: all of other's groups).
    virtual bool addTagsFrom(KBase2&, KRecord*, KRecord*, bool) { return false; }
    // The tag groups a tags operand names for a record (see
    // KRecordBase::prepareTags); without the tagging, nullopt.
    virtual std::optional<QList<KRecord*>> prepareTags(KBase2&, const QVariant&, KRecord*, bool,
                                                       bool)
    {
        return std::nullopt;
    }

    // --- Saved outline items --------------------------------------------------
    // The records that the outline data source's saved items (the value of
    // an "NSOutlineView Items ..." default) name; nullopt when the value
    // cannot be read. The defaults: a list of record IDs, as numbers or
    // decimal strings (0x7FFFFFFD for the root); IDs without a record are
    // left out.
    virtual std::optional<QList<KRecord*>> neuronsForPersistentObjects(KBase2& kbase,
                                                                       const QVariant& value);
    // The saved items for records (empty: nothing to keep).
    virtual QVariant persistentObjectsForNeurons(KBase2& kbase, const QList<KRecord*>& records);

    // --- Log window -----------------------------------------------------------
    virtual void flushLog() {}

    // --- Record creation, import and the log panel (wiki links, repair) -------
    // Record creation: a rich-text record titled name holding text, in group
    // (null: where record creation puts new records). Null when none was
    // made; the default makes none.
    virtual KRecord* createRichText(KBase2&, const QTextDocument& /*text*/, const QString& /*name*/,
                                    KRecord* /*group*/)
    {
        return nullptr;
    }
    // The import of one file into group, copied into the files folder when
    // canCopyFiles: the new record, null when the file is not accepted. The
    // default accepts none.
    virtual KRecord* openFile(KBase2&, const QString& /*path*/, KRecord* /*group*/,
                              bool /*canCopyFiles*/)
    {
        return nullptr;
    }
    // The settings' attributes of new text (rich: of rich text). The default:
    // none, so the text takes its document's font and colours.
    virtual QTextCharFormat defaultTextAttributes(bool /*rich*/) const { return {}; }
    // One line of the log panel: an item's text (a record's location) or a
    // path, with its info word ("Missing", "Orphaned"). The default writes it
    // to the program's log.
    virtual void addItemToLog(const QString& item, const QString& info);
    virtual void addPathToLog(const QString& path, const QString& info);

    // The installed services (never null: the defaults when none is set).
    static KBaseServices* shared();
    // Installs services (null: the defaults again). Not owned.
    static void setShared(KBaseServices* services);
};
