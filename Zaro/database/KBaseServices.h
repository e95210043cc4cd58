#pragma once
// What a database asks of the program around it: the shell's menus and
// reload queue, the file-event stream and metadata files, backups, undo,
// wiki strings, the log window and the browser windows. The program installs
// one implementation at start-up; until then (and in tests that install
// none) the defaults below answer, doing nothing.

#include "Classes/images/ImageRepresentations.h"
#include "Zaro/record/KRecordPrivate.h"
#include "frameworks/kernel/Kernel.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QtGui/QTextCharFormat>

#include <optional>

class KBase2;
namespace platform {
class WebArchive;
}
class KRecord;
class ManagerItem;
class ProgressHandler;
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

    // The synchronise action's import of new files of an indexed folder, as
    // indexed records in group: the records made. The default imports none.
    virtual QList<KRecord*> importIndexedFiles(KBase2&, const QStringList& /*paths*/, KRecord* /*group*/,
                                               bool /*cancel*/, ProgressHandler* /*progress*/)
    {
        return {};
    }
    // The metadata of a file of unknown kind from the metadata plug-ins or
    // the system's importers (plugin: the plug-in's name); nullopt for none.
    virtual std::optional<QVariantMap> metaDataForFile(KBase2&, const QString& /*path*/, QString* /*plugin*/)
    {
        return std::nullopt;
    }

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
    // The same for one database, whose proxy the plug-ins receive. The
    // default: the form above.
    virtual void reinitializePluginsForKBase(KBase2&, int reason) { reinitializePlugins(reason); }

    // --- Backups, undo, wiki strings -------------------------------------------
    // The defaults follow the database's own schedule (KBase2::shouldBackupNow
    // and KBase2::backupNow).
    virtual bool shouldBackupNow(KBase2& kbase);
    virtual bool backupNow(KBase2& kbase);
    // The database's undo lists are its own (KBase2::invalidateUndoBuffer,
    // KBase2::resetUndoBuffer); these tell the program when they are dropped
    // or emptied, for undo it keeps about the database elsewhere.
    virtual void invalidateUndoBuffer(KBase2&) {}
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
    // oldFolder; YES when it changed. The default: its database's
    // KBase2::updatePathOfRecord.
    virtual bool updatePathOfRecord(KRecord& record, const QString& oldFolder,
                                    const QString& newFolder);

    // --- Classification, smart groups and tags ----------------------------------
    // What a smart group's conditions collect; nullopt when they cannot be
    // evaluated. Default: the record's SmartGroup evaluated
    // (KRecord::smartGroupChildren).
    virtual std::optional<kernel::NodeArray> smartGroupChildren(KBase2&, KRecord* smartGroup);
    // Whether an operation may have changed a smart group's results. Default:
    // its SmartGroup's answer; a reload, the safe answer, without one.
    virtual bool smartGroupShouldReloadAfterOperation(KBase2&, KRecord* smartGroup,
                                                      quint32 operation);
    // Creates a smart group with the conditions in parent; null when it
    // cannot. Default: the database's smart-group creation, which has its
    // conditions made by smartGroupWithConditions (none without a
    // smart-group model).
    virtual KRecord* createSmartGroup(KBase2& kbase, const KBaseSmartGroupConditions& conditions,
                                      KRecord* parent);
    // Copies other's tags to record (replicants: all of other's groups).
    virtual bool addTagsFrom(KBase2&, KRecord*, KRecord*, bool) { return false; }
    // The tag groups a tags operand names for a record (see
    // KRecordBase::prepareTags). Default: the database's tagging (through
    // SmartGroupDatabases); nullopt without the search library.
    virtual std::optional<QList<KRecord*>> prepareTags(KBase2& kbase, const QVariant& tags,
                                                       KRecord* record, bool replicate, bool move);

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

    // --- Import and the log panel (repair), the text of new records ----------------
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
    // One line of the log panel for an item's text (a record's location),
    // with its info word ("Missing"). The default writes it to the
    // program's log.
    virtual void addItemToLog(const QString& item, const QString& info);

    // --- Creating and saving records ----------------------------------------------
    // What record creation and saving ask of the program's other parts. The
    // shell's services (ShellServices) answer the reloads, the log panel, the
    // helper's PDF, movie and web-archive readers and the downloader in the
    // program; the defaults answer nothing, except where said.

    // Reloads at once the views that show the record.
    virtual void reloadImmediatelyAfterModificationOfRecord(KBase2&, KRecord*) {}
    // The conditions of a new smart group, by one of three kinds: label and
    // states, replicant and duplicate states, or a modification age; each
    // with a content type (not negated). Tri-states: -1 any, 1 set, other
    // values clear; 0x7FFFFFFF is any label.
    struct NewSmartGroup {
        enum Kind { Attributes, Replicants, Modification };
        Kind kind = Attributes;
        quint32 label = 0x7FFFFFFF;
        int checked = -1;
        int locked = -1;
        int unread = -1;
        int replicant = -1;
        int duplicate = -1;
        int modification = 0; // 1 today, 2 yesterday, ...
        unsigned contentType = 63;
    };
    // The smart group model's conditions for them, bound to the database
    // (and no group). Default: SmartGroup's constructors.
    virtual SmartGroupPtr smartGroupWithConditions(KBase2& kbase, const NewSmartGroup& conditions);
    // Adds a line to the application's log panel. Default: the program's log.
    virtual void addPathToLog(const QString& path, const QString& info);
    // The names wiki links resolve in the database; null while it has none.
    // The default: the database's own set.
    virtual QSet<QString>* wikiStrings(KBase2& kbase);
    // Whether a feed item whose text the database holds already is skipped.
    // Default: the user default "SkipDuplicateFeedItems", off.
    virtual bool skipsDuplicateFeedItems() const;

    // The text of a PDF (plain unless asRTF) with its document attributes,
    // whether it is encrypted and its number of pages.
    struct PDFText {
        QString text;
        QVariantMap documentAttributes;
        bool encrypted = false;
        quint32 pageCount = 0;
    };
    virtual PDFText openCopyOfPDF(const QString& /*path*/, const varno::ImagePtr& /*pdf*/,
                                  bool /*asRTF*/)
    {
        return {};
    }
    // A movie's poster picture, and its attributes ("Duration" in seconds,
    // "Size" as "{width, height}").
    virtual varno::ImagePtr posterImageForMovieWithFile(const QString&, QVariantMap* attributes)
    {
        if (attributes) attributes->clear();
        return nullptr;
    }
    // Brings the record's picture fields in step with the picture and file.
    // Default: the database's setImage with the thumbnail setting of the
    // record's kind, then the file's metadata.
    virtual bool synchronizeImage(KBase2& kbase, const varno::ImagePtr& image, const QString& path,
                                  KRecord* record);
    // The searchable text of a web archive and its markup source (null for
    // an archive that holds no markup).
    virtual QString searchableTextAndSource(const platform::WebArchive&, QString* source) const
    {
        if (source) *source = QString();
        return QString();
    }
    // A thumbnail of the file at most maxSize pixels (as an icon with
    // asIcon); null when there is none.
    virtual varno::ImagePtr previewForFile(const QString&, int /*maxSize*/, bool /*asIcon*/)
    {
        return nullptr;
    }
    // The downloader: a page as web-archive data (with its title and a
    // picture of the whole page fitting thumbSize when asked), and a page
    // rendered as PDF. Empty data on failure.
    struct WebArchiveDownload {
        QByteArray data;
        QString title;
        QString MIMEType;
        varno::ImagePtr snapshot;
    };
    virtual WebArchiveDownload downloadWebArchiveFrom(const QUrl& /*url*/,
                                                      const QString& /*referrer*/,
                                                      const QString& /*userAgent*/,
                                                      bool /*pageTitle*/, bool /*snapshot*/,
                                                      const QSizeF& /*thumbSize*/)
    {
        return {};
    }
    virtual QByteArray downloadPDFFrom(const QUrl& /*url*/, const QString& /*referrer*/,
                                       const QString& /*userAgent*/, QString* pageTitle,
                                       bool /*paginated*/, float /*width*/)
    {
        if (pageTitle) *pageTitle = QString();
        return {};
    }
    // --- Undo, attribute operations, thumbnails and conversions -----------------
    // Browser items (the item model): the records they stand for, an item's
    // record (null for none), and a smart-group item's own sorting (NO when
    // the item is no smart-group item).
    virtual QList<KRecord*> recordsOfItems(const QList<ManagerItem*>&) const { return {}; }
    virtual KRecord* recordOfItem(ManagerItem*) const { return nullptr; }
    virtual bool setSortingOfSmartGroupItem(ManagerItem*, int, bool) { return false; }
    // One line of the log panel for a record, with an info key of the
    // table "Log".
    virtual void addRecordToLog(KRecord*, const QString&) {}
    // The shared progress panel of batch operations; null without one.
    virtual ProgressHandler* sharedProgressHandler() { return nullptr; }

    // --- Deleting and the trash -------------------------------------------------
    // The trash operations the undo actions call. The defaults: the
    // database's own (KBase2::moveRecordsToTrash, ...).
    virtual bool moveRecordsToTrash(KBase2& kbase, const QList<KRecord*>& records);
    virtual bool moveItemsToTrash(KBase2& kbase, const QList<ManagerItem*>& items);
    virtual bool moveRecordsToTrashInAllKBases(const QList<KRecord*>& records);
    virtual bool emptyTrashAndDeleteOnDisk(KBase2& kbase, int mode);
    // Moves a file or folder into the user's Trash; NO when it stays. The
    // default: the freedesktop.org Trash (QFile::moveToTrash).
    virtual bool recycleFile(const QString& path);
    // Removes the desktop-search metadata file of a record being deleted.
    virtual void deleteMetaDataFileOfRecord(KBase2&, KRecord*) {}
    // The shell's selection observer forgets what it holds of records
    // (some were deleted).
    virtual void invalidateSelectionObserver() {}

    // --- Moves, copies and grouping ----------------------------------------------
    // Where a browser item is listed: its record, the group shown as its
    // parent, the table it is listed in and its row there.
    struct ItemPlace {
        KRecord* record = nullptr;
        KRecord* parentRecord = nullptr;
        kernel::Table* parentTable = nullptr;
        quint32 position = 2147483647u;
    };
    virtual std::optional<ItemPlace> placeOfItem(ManagerItem*) const { return std::nullopt; }

    // The installed services (never null: the defaults when none is set).
    static KBaseServices* shared();
    // Installs services (null: the defaults again). Not owned.
    static void setShared(KBaseServices* services);
};
