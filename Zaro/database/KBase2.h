#pragma once
// KBase2: one database. It owns the storage kernel's brain with its ten
// nets, knows the special groups, the paths of its package, its settings
// ("Settings.plist"), the brain lock and the pending flush. A process-wide
// registry keeps the open databases; element 0 is the current one.
//
// Every change of records runs under the brain lock (a nesting counter, not
// a mutex) and ends in a committing unlock with an operation code: the
// brain's files are flushed 1.0 s later (or at once) and the views reload.
// Main thread only; nothing here blocks.
//
// The login of a database ("DatabaseUser"/"DatabasePassword") is a gate of
// the user interface only: the nets, "Settings.plist" and the files folder
// stay readable without it.

#include "Classes/images/ImageRepresentations.h"
#include "Classes/text/CharacterTables.h"
#include "Classes/urls/URL.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/record/CachedItemImages.h"
#include "Zaro/record/KNet.h"
#include "Zaro/record/KRecordBase.h"
#include "frameworks/kernel/Analysis.h"
#include "platform/WebArchive.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>
#include <variant>

namespace kernel {
class Brain;
class Net;
class Node;
} // namespace kernel
namespace platform {
class FileEventStream;
class UserDefaults;
}
class AnalysisKernel;
class ConcordanceDataSource;
class KRecord;
class KRecordNodeFactory;
class SmartGroup;
class ManagerItem;
class ProgressHandler;
class QTextDocument;
struct KRecordRect;

namespace varno {
class URLValue;
}

// Operation codes of the committing unlocks; the reload queue decides from
// them what the views refresh.
enum KOperation : quint32 {
    KOperationReloadAll = 0,
    KOperationSmartGroup = 1,
    KOperationCreate = 2,
    KOperationMove = 3,
    KOperationTrash = 4,
    KOperationClassify = 5,
    KOperationReplicate = 6,
    KOperationDuplicate = 7,
    KOperationTitle = 8,
    KOperationGroup = 9,
    KOperationDelete = 10,
    KOperationEmptyTrash = 11,
    KOperationModified = 12,
    KOperationPath = 13,
    KOperationURL = 14,
    KOperationComment = 15,
    KOperationDates = 16,
    KOperationProperties = 17,
    KOperationLocking = 18,
    KOperationUnread = 19,
    KOperationState = 20,
    KOperationLabel = 21,
    KOperationThumbnail = 22,
    KOperationScript = 23,
    KOperationMetaData = 24,
    KOperationTags = 25,
    KOperationExcludeFromTagging = 26,
    KOperationExcludeFromSearch = 27,
    // Flushes as usual but never asks for a reload.
    KOperationAll = 1000,
};

class KBase2 : public QObject, public KRecordBase {
public:
    // The record ID of every database's root group, the largest ID
    // recordWithID() accepts.
    static constexpr quint32 kRootID = 0x7FFFFFFD;
    // Seconds before a delayed flush and a delayed reload.
    static constexpr double kFlushDelay = 1.0;
    static constexpr double kReloadDelay = 0.1;
    // At most this many last destinations are kept.
    static constexpr int kMaximumLastDestinations = 10;

    // init: clears every field, then invalidate(); the object is invalid and
    // read-only until it is set up.
    KBase2();
    // invalidate(), and leaves the registry.
    ~KBase2() override;
    KBase2(const KBase2&) = delete;
    KBase2& operator=(const KBase2&) = delete;

    // +KBase
    static std::unique_ptr<KBase2> KBase() { return std::make_unique<KBase2>(); }

    // Setting up (what the opener does once the package is read): takes the
    // brain and its nets, the resolved package path, the files folder and
    // the open mode, loads "Settings.plist" and takes the next database ID.
    // NO (nothing changed) for a null brain.
    bool setUpWithBrain(std::unique_ptr<kernel::Brain> brain, const QString& resolvedPath,
                        const QString& filesPath, bool readOnly);
    // The special groups, once the opener found or made them.
    void setSpecialGroups(KRecord* rootGroup, KRecord* trashGroup, KRecord* tagsGroup,
                          KRecord* incomingGroup);
    void setBackupFolder(const QString& folder) { backupFolder_ = folder; }
    void setAuthenticated(bool authenticated) { _authenticated = authenticated; }
    void setRebuilding(bool on) { _rebuilding = on; }
    bool rebuilding() const { return _rebuilding; }
    void setConverting(bool on) { _converting = on; }
    bool converting() const { return _converting; }
    void setSynchronizing(bool on) { _synchronizing = on; }
    bool synchronizing() const { return _synchronizing; }

    void invalidate();
    void invalidatePaths();

    // Kernel callbacks: the node class of a net's atoms and containers, with
    // the instance size of that class.
    enum class NodeClass { Node, TreeNode, Record };
    static NodeClass atomicClassForNet(int net, quint32* size);
    static NodeClass containerClassForNet(int net, quint32* size);
    // The factory that makes those classes; what the opener hands the brain.
    static KRecordNodeFactory* nodeFactory();

    // --- Registry -------------------------------------------------------------
    // The registry does not own its members; a database leaves it when it
    // is destroyed.
    static void addKBase(KBase2* kbase);
    static void addTemporaryKBase(KBase2* kbase);
    static void removeKBase(KBase2* kbase);
    static void removeTemporaryKBase(KBase2* kbase) { removeKBase(kbase); }
    static bool setCurrentKBase(KBase2* kbase);
    static KBase2* currentKBase();
    // nullptr before the first insertion.
    static const QList<KBase2*>* KBases();
    static const QList<KBase2*>* userKBases() { return KBases(); }
    static int numberOfKBases();
    static int numberOfUserKBases() { return numberOfKBases(); }
    static KBase2* KBaseForPath(const QString& path);
    static KBase2* KBaseForBrain(const kernel::Brain* brain);
    static KBase2* commonKBaseForSelection(const QList<KRecord*>& records);
    static KBase2* otherKBase(KBase2* kbase);
    // The database whose brain holds the node (the nets' back-pointer);
    // nullptr for a node of no open database.
    static KBase2* kbaseOfNode(const kernel::Node* node);

    // --- Look-ups -------------------------------------------------------------
    KRecord* recordWithID(quint32 id) const;
    KRecord* contentWithID(quint32 id) const;
    KRecord* groupWithID(quint32 id) const;
    KRecord* containerWithID(quint32 id) const;
    KRecord* nodeWithID(quint32 id) const;
    // IDs without a record are skipped.
    QList<KRecord*> recordsWithIDs(const QList<quint32>& ids) const;
    static QList<quint32> IDsOfRecords(const QList<KRecord*>& records);
    bool containsRecord(const KRecord* record) const;
    bool containsRecords(const QList<KRecord*>& records) const;
    QList<KRecord*> rootRecords() const;

    // --- Trash queries (the static forms run over every registered database)
    bool isTrashNotEmpty() const;
    bool canTrashBeEmptied() const;
    bool trashContainsExternals() const;
    qint32 numberOfItemsInTrash() const;
    static bool isAnyTrashNotEmpty();
    static bool canAnyTrashBeEmptied();
    static bool anyTrashContainsExternals();
    static qint32 numberOfItemsInAllTrashes();

    // --- Accessors ------------------------------------------------------------
    // The application's standard user defaults, for the class forms below.
    platform::UserDefaults& prefs() const { return *_prefs; }
    bool isValid() const { return _brain != nullptr; }
    kernel::Brain* brain() const { return _brain.get(); }
    kernel::Net* databaseNet() const { return _databaseNet; }
    // Nets 0 to 9 in the order of the fields (nullptr while invalid).
    kernel::Net* netAtIndex(int index) const;
    KRecord* rootGroup() const override { return _rootGroup; }
    KRecord* trashGroup() const override { return _trashGroup; }
    KRecord* tagsGroup() const override { return _tagsGroup; }
    // The incoming group, or the root group when there is none.
    KRecord* incomingGroup() const override { return _incomingGroup ? _incomingGroup : _rootGroup; }
    QString resolvedPath() const { return resolvedPath_; }
    QString filesPath() const override { return filesPath_; }
    QString backupFolder() const { return backupFolder_; }
    bool readOnly() const override { return _readOnly; }
    bool authenticated() const { return _authenticated; }
    quint32 kbaseID() const override { return _kbaseID; }
    // Seconds since the reference date; 0 while invalid.
    double dateOpened() const { return _openDate; }
    QString path() const;
    QString abbreviatedPath() const;
    QString fileName() const;
    QString downloadsPath() const;
    bool isEqualToPath(const QString& path) const;
    QString name() const;
    QString comments() const;
    // The stored, hashed form; serves only checkPassword().
    QString password() const;
    QString user() const;
    QString displayName() const override;
    void setName(const QString& name);
    void setComments(const QString& comments);
    // A null user or password removes its key; a password is stored hashed.
    // Both write the settings file.
    void setUser(const QString& user, const QString& password);
    void setName(const QString& name, const QString& comments, const QString& user,
                 const QString& password);
    // Whether password matches the stored one (YES when none is stored). A
    // value stored in the clear by an older version matches once and is
    // replaced by its hash in the file at once.
    bool checkPassword(const QString& password);
    QString alertTitle(const QString& title) const { return title; }
    void disableTermination() {}
    void enableTermination() {}
    QString description() const;

    // --- Settings ("Settings.plist") -------------------------------------------
    // The dictionary; other subsystems keep their own keys in it.
    QVariantMap& settings() { return _settings; }
    const QVariantMap& settings() const { return _settings; }
    bool hasSettings() const { return _hasSettings; }
    // Reads "Settings.plist" of the package into the dictionary; a missing,
    // unreadable or malformed file gives an empty one (logged unless missing).
    void readSettings();
    // Writes the dictionary atomically; nothing for a read-only database,
    // without a path or without a dictionary. NO when it wrote nothing.
    bool synchronizeSettings();
    QString key() const;

    int sorting() const;
    bool reverseSorting() const;
    void setSorting(int sorting, bool reverse);
    bool searchPrefix() const;
    void setSearchPrefix(bool on);
    bool searchGlobal() const;
    void setSearchGlobal(bool on);
    int searchComparison() const;
    void setSearchComparison(int comparison);
    int searchWhat() const;
    void setSearchWhat(int what);
    bool detailedIconView() const;
    void setDetailedIconView(bool on);
    QSize thumbSizeForInfo(bool info) const;
    void setThumbSize(unsigned size, bool info);
    bool alphaNumeric() const;
    void setAlphaNumeric(bool on);
    int maxWordLength() const;
    // At least minWordLength() + 1.
    void setMaxWordLength(unsigned length);
    int minWordLength() const;
    // 0 is stored as 1.
    void setMinWordLength(unsigned length);
    bool addToLastDestinations(KRecord* record) override;
    QList<quint32> lastDestinations() const;
    void clearLastDestinations();
    static void clearAllLastDestinations();

    // The class forms: the same keys and defaults in user defaults (the
    // application's standard ones), never in a database.
    static int sorting(const platform::UserDefaults& defaults);
    static bool reverseSorting(const platform::UserDefaults& defaults);
    static void setSorting(platform::UserDefaults& defaults, int sorting, bool reverse);
    static int searchComparison(const platform::UserDefaults& defaults);
    static void setSearchComparison(platform::UserDefaults& defaults, int comparison);
    static int searchWhat(const platform::UserDefaults& defaults);
    static void setSearchWhat(platform::UserDefaults& defaults, int what);

    // --- Brain lock, commit and flush -------------------------------------------
    void lockBrain();
    void unlockBrain();
    bool locked() const { return _lockedBrain > 0; }
    qint32 lockDepth() const { return _lockedBrain; }
    void increaseLocking();
    void decreaseLocking();

    bool unlockBrainAndCommit(bool changed, quint32 operation, const QList<KRecord*>& records);
    bool unlockBrainAndCommitImmediately(bool changed, quint32 operation,
                                         const QList<KRecord*>& records,
                                         const QList<KRecord*>& selection = {},
                                         bool flushNow = false);
    void unlockBrainAndCommitRecords(const QList<KRecord*>& records, quint32 operation);
    bool unlockBrainAndCommitRecord(KRecord* record, quint32 operation, bool select = true);

    void unlockBrainAndFlushAfterDelay(double delay = kFlushDelay);
    void unlockBrainAndFlush();
    void unlockBrainAndFlushIfNecessary();
    void needsFlush();
    bool shouldFlush() const { return _shouldFlush; }
    bool isFlushPending() const;
    void cancelFlush();
    void flush();
    bool forceFlush();
    void didChangeFiles();
    void didChangeFiles(KRecord* record) override;

    // What the records' tree operations ask of their database; the answers
    // of subsystems outside the database come from KBaseServices.
    QList<KRecord*> autoClassifyRecord(KRecord* record) override;
    std::optional<kernel::NodeArray> smartGroupChildren(KRecord* smartGroup) override;
    bool smartGroupShouldReloadAfterOperation(KRecord* smartGroup, quint32 operation) override;
    bool addTagsFrom(KRecord* record, KRecord* other, bool replicants) override;
    std::optional<QList<KRecord*>> prepareTags(const QVariant& tags, KRecord* record,
                                               bool replicate, bool move) override;
    double lastFilesEvent() const { return _lastFilesEvent; }

    // The cache of the last term search, forgotten at every flush.
    void invalidateSearchKeys();

    // --- Opening a package (KBase2Open.cpp) -------------------------------------
    // The answers of openDatabaseAtPath(). Failed: no brain could be made
    // (the object stays invalid); the others are the shell's actions.
    enum OpenResult : int {
        OpenFailed = -1,
        Opened = 0,
        OpenedUnknownVersion = 1,
        OpenedIgnoringErrors = 2,
        OpenedForRebuild = 3,
        OpenedForBackup = 4,
    };
    // The actions after which the shell calls didAuthenticate().
    static constexpr int kActionOpen = 0;
    static constexpr int kActionRebuilt = 4;
    static constexpr int kActionRestored = 5;
    // Creates the brain over the package (created when missing), answers its
    // errors through KBaseInteraction and sets the database up. A new
    // database gets its special groups. The database is valid after every
    // answer but OpenFailed and OpenedUnknownVersion.
    int openDatabaseAtPath(const QString& path, ProgressHandler* progress,
                           bool chooseActionAfterFailure, bool createDefaultItems,
                           bool enableSpotlight);
    // Why the last openDatabaseAtPath() left the database closed.
    enum class OpenProblem {
        None,
        CannotCreate,      // the package or its files cannot be made or read
        InUseHere,         // open in a program that runs on this computer
        InUseElsewhere,    // held or last left open by another computer; not taken over
        NotClosedProperly, // left by a program that has ended; not taken over
        UnknownVersion,
        NotSetUp, // the files opened, the database could not be set up
    };
    OpenProblem openProblem() const { return _openProblem; }
    // With InUseHere: the user asked to bring that program's window forward.
    bool showHolderRequested() const { return _showHolderRequested; }
    // The problem in the user's words (empty for None).
    static QString describeOpenProblem(OpenProblem problem);
    // Paths, settings, net options, ID and special groups from the brain
    // already set up. YES when the root group had to be created; a root
    // that cannot be made invalidates the database (and answers NO).
    bool initKBase(bool enableSpotlight);
    // The smart groups a new database gets, in order ("Duplicates", "Today",
    // "Yesterday", "Unread", "All PDF Documents", "All Images"), and their
    // creation in the root group.
    static QList<KBaseSmartGroupConditions> defaultSmartGroups();
    void createDefaultSmartGroups();
    // The errors the brain met while loading (0 without a brain).
    quint32 initialErrors() const;
    // Asks for the login through KBaseInteraction; YES when the typed user
    // and password match the stored ones (at once without a stored login).
    bool authenticate();
    // Registers the database (current), marks it open by this host in its
    // settings and has the metadata files brought up to date.
    void didAuthenticate(int action);
    bool canRepair() const;
    bool canRebuild() const { return canRepair() && !isInbox(); }
    void setShared(bool shared);
    bool isShared() const;
    // The hardware address of the first running Ethernet interface, or
    // empty.
    static QByteArray primaryMACAddress();
    // What "openedByHost" holds for an address: a keyed hash (HMAC-SHA256
    // with a random key kept in this user's settings, never in a package),
    // so the address cannot be read back from settings that travel with
    // backups and archives; empty for no address.
    static QByteArray hostKeyForAddress(const QByteArray& address);
    // Package items.
    static QString netFileName() { return QStringLiteral("Zaro"); }
    static QString netFileExtension() { return QStringLiteral("zrMeta"); }
    static constexpr int kNumberOfNets = 10;
    static QString backupFolderName() { return QStringLiteral("Backup"); }
    // There is no separate global inbox database in this program: no
    // database is it, and its operations change nothing.
    static KBase2* inbox() { return nullptr; }
    bool isInbox() const override { return false; }
    static bool isInboxAtPath(const QString&) { return false; }
    static KBase2* loadInbox(ProgressHandler*, int /*reason*/) { return nullptr; }
    static KBase2* loadInboxAtPath(const QString&, ProgressHandler*, int /*reason*/)
    {
        return nullptr;
    }
    static void unloadInbox() {}
    static void invalidateInbox() {}
    static bool synchronizeInbox() { return false; }
    static bool synchronizeInboxWithPath(const QString&) { return false; }
    bool propertiesSupported() const { return true; }
    bool sharingSupported() const { return propertiesSupported(); }
    bool spotlightSupported() const { return propertiesSupported(); }
    bool favoritesSupported() const { return true; }

    // --- File-system synchronisation (Zaro/search/KBase2Synchronize.cpp) -----------
    // The event stream of the files folder: on from set-up, off while
    // importing, repairing and rebuilding; events that arrive while the
    // brain or the stream is locked are dropped.
    void enableStream();
    void disableStream();
    bool streamEnabled() const { return _streamRef != nullptr; }
    // Delivers the pending events now (not while the stream is locked).
    void flushStream();
    void lockStream() { ++_lockedStream; }
    void unlockStream()
    {
        if (_lockedStream > 0) --_lockedStream;
    }
    bool lockedStream() const { return _lockedStream > 0; }
    bool isRebuilding() const { return _rebuilding; }
    void beginRebuilding();
    void endRebuilding();
    // One batch of the stream (folder paths and their flags).
    void fileEventsDidArrive(const QList<std::pair<QString, quint32>>& events);
    // Refreshes one record from its file; YES when it changed (then it is
    // appended to records and, with log, logged "Updated").
    bool _synchronizeModifiedRecord(KRecord* record, QList<KRecord*>* records, bool log);
    bool synchronizeModifiedInternalRecords(const QList<KRecord*>& records);
    // The record takes the file and is refreshed from it.
    bool synchronizeFile(const QString& path, KRecord* record);
    // The synchronise action: newer files refresh their records, indexed
    // folders import their new files, and a record whose indexed file is
    // gone while its folder is there either takes the file found anew in
    // this pass (renamed or moved: the same kind, size and content) or goes
    // into the trash, as does an empty indexed group whose folder is gone.
    // When more of a group's records would go in one pass than
    // mayTrashWithoutAsking allows, the user is asked first, and nothing
    // goes unless they agree.
    bool synchronizeRecords(const QList<KRecord*>& records, bool cancel);
    bool synchronizeText(const QString& text, const std::optional<QVariantMap>& metaData, KRecord* record);
    bool synchronizeImage(const varno::ImagePtr& image, const QString& path, KRecord* record);
    bool synchronizeTextOfUnknownFile(const QString& path, KRecord* record, QString* metaDataPlugin);
    bool synchronizeCommentOfRecord(KRecord* record, const QString& path);
    // Moves the record of a vanished file into the trash (logged "Removed");
    // NO without a trash or when it cannot move.
    bool trashMissingRecord(KRecord* record, QList<KRecord*>* trashedRecords);
    bool reloadAfterTrashingMissingRecords(QList<KRecord*>* trashedRecords);
    // The record of a vanished file takes the file that came back as found,
    // the new record made for that file going again: a record keeps its
    // label, comment, tags and replicants through a rename or move on disk.
    bool adoptFileOfRecord(KRecord* record, KRecord* found, QList<KRecord*>* removedRecords);
    // Whether found (made in this pass) holds the vanished file of record:
    // the same kind and size, and the same words, the same picture, or, for
    // a file with neither, the same name.
    static bool isSameFileAgain(KRecord* record, KRecord* found);

    // --- Removing many records in one pass (KBase2Trash.cpp) ------------------
    // Records a synchronisation removes from a group of total records go
    // without asking while they are at most half of it and at most this
    // many.
    static constexpr qsizetype kRecordsRemovedUnasked = 25;
    static bool mayRemoveWithoutAsking(qsizetype going, qsizetype total);
    // The question before removing them (a critical alert through
    // KBaseInteraction, "Keep Them" the default): YES only when the user
    // chose to move them into the trash; nobody to ask keeps them.
    static bool askToRemoveRecords(const QString& title, const QString& message);

    // --- Desktop-search metadata files (Zaro/search/KBase2Spotlight.cpp) ----------
    // One keyed-data file per record kept inside the database, in the shared
    // folder of every database; each file names its database (DBID).
    bool spotlightEnabled() const;
    // Stores the switch; writes and removes no file itself.
    void setSpotlightEnabled(bool enabled);
    // The root group's UUID (null without one).
    QString UUID() const;
    // The shared metadata folder; null without a storage object.
    QString metaDataPath() const;
    // Creates the folder and its 32 subfolders; with deleteExisting this
    // database's files in it go first (other databases' files stay).
    bool createMetaDataDirectory(const QString& path, bool deleteExisting);
    bool writeMetaDataFileForRecord(KRecord* record, const QString& folder, bool createIfNecessary,
                                    const QString& databasePath, const QString& uuid);
    bool writeMetaDataFileForRecord(KRecord* record);
    bool deleteMetaDataFileOfRecord(KRecord* record, const QString& folder);
    bool deleteMetaDataFileOfRecord(KRecord* record);
    // Removes this database's files.
    bool removeAllMetaDataFiles();
    // Writes the files of records changed since the last flush.
    bool updateMetaDataFiles();
    // Writes the files that are missing (checkEveryFile: also when the
    // folder exists).
    bool writeMissingMetaDataFiles(bool checkEveryFile);
    // Rewrites every file of the database, or removes them when switched off.
    bool writeAllMetaDataFiles(bool showProgress);

    // --- Special groups (KBase2Locations.cpp) -------------------------------------
    // The first record of the record net whose child table has that name.
    KRecord* sharedGroupWithTableNamed(const QString& tableName) const;
    // YES when the root had to be created (in memory only for a read-only
    // database). A root that cannot be created leaves rootGroup() null and
    // answers NO (logged); the open then fails.
    bool createRoot();
    bool createTrash();
    bool createTags();
    bool createIncomingGroup();
    // The group with that table below the root, created when missing
    // (*created YES then); null without a root or when it cannot be made.
    KRecord* createTable(const QString& tableName, bool* created);
    // The group whose child table has that name, created with title in
    // parent (null: the root) when missing; marked static with exclude.
    // Null for a read-only database, a parent that is no container of this
    // database, or a missing group without a title.
    KRecord* createSharedGroupNamed(const QString& title, const QString& tableName, bool exclude,
                                    KRecord* parent);
    // The downloads group (table "Archive"), titled "Downloads" when made.
    KRecord* createDownloads(const QString& title);
    KRecord* createDownloads();
    // The first container among the group's (null: the root's) children
    // with that title (cleaned as a location's component); null without a
    // brain or for a group that is no container of this database.
    KRecord* lookupContainerWithName(const QString& title, KRecord* group) const;
    // The group at the end of the location below group (null: the root),
    // each missing group created (marked static with isSharedGroup) and
    // one commit with code 2 when any was; the starting group for "/" or
    // no components; where a creation fails, the group reached. Null for a
    // read-only database or a starting group that is no container here.
    KRecord* createLocation(const QString& location, bool quoted, KRecord* group,
                            bool isSharedGroup);
    // The record at the location below group (null: the root), trying
    // every group of an equal title depth first; null for "/" alone or
    // when there is none.
    KRecord* getRowAtLocation(const QString& location, bool quoted, KRecord* group);
    // A location component as titles are compared: without feed
    // characters, trimmed, in composed form.
    static QString cleanedLocationTitle(const QString& component);
    // Sets the exclude-from-tagging and -classification flags of a group.
    void excludeStaticRecord(KRecord* record);
    int numberOfChildrenInIncomingGroup() const;
    // The titles of a location such as "Projects/2009", in composed form; a
    // leading "/" is the component "/" (the starting group). quoted: "\\/"
    // is a slash inside a title. Unquoted, the path's standardised
    // components.
    static QStringList splitLocation(const QString& location, bool quoted);
    // The incoming group of the current database (null without one).
    static KBase2* incomingKBase() { return currentKBase(); }
    static KRecord* currentIncomingGroup();
    // The group new records of services, captures and command URLs go to:
    // with ask and "DefaultDestination" 0 (and no progress or triggered
    // script running) the one the user picks (null and *cancelled YES when
    // the panel was cancelled); else the current database's incoming group,
    // null when that database is read-only or invalid.
    static KRecord* destinationForServices(bool ask = true, bool* cancelled = nullptr,
                                           QString* name = nullptr, QStringList* tags = nullptr);

    // --- Closing and backups (KBase2Close.cpp) -------------------------------------
    static constexpr int kCloseAtQuit = 2;
    static constexpr int kCloseBeforeRestore = 5;
    void willCloseDatabase(int code);
    void closeAndInvalidateDatabase(bool updateMenus);
    static void closeDatabases();
    bool shouldBackupNow() const;
    static bool shouldBackupNow(const QVariantMap& settings, int backupMode, double now);
    // Copies the net files into "Backup", keeping the older generations as
    // "Backup.0" ... ; the old ones are shifted only once the new copy is
    // complete.
    bool backupNow();
    // Copies the net files and "Settings.plist" (and the files folder with
    // includingFiles) into an absolute folder outside the package.
    bool backupToPath(const QString& folder, bool includingFiles);
    // A zip archive (absolute path outside the package) holding the package
    // folder with the net files, "Settings.plist" and "Files.noindex"; a
    // read-only database's package whole.
    bool compressToPath(const QString& archive);
    // Flushes, then compacts the files with a backup first; renumbers the
    // record IDs when the kernel advises it, converting the IDs kept
    // outside it (saved outline items in the user defaults,
    // "LastDestinations"). Sets "LastBackup". The compaction's answer; NO
    // when the flush fails (a read-only database among them).
    bool optimizeDatabase(ProgressHandler* progress);
    // Orphaned space above which closing compacts the files.
    static constexpr double kCompactAtCloseAbove = 0.5;
    static constexpr double kCompactAfterBackupAbove = 1.0;
    // After the files folder moved: every record's path under the old
    // folder is made to point under the current one; then a flush.
    void updatePathsFrom(const QString& oldFilesPath);
    // After its path is standardised and its links resolved.
    bool isPathInsidePackage(const QString& path) const;

    // --- Files folder (KBase2Files.cpp) -----------------------------------------
    // New files go to "<extension in lower case, or *>/<hex digit>/<name>"
    // below filesPath, the digit taking the sixteen folders in turn for the
    // whole process; a taken name is numbered "<name>-1.<extension>", ... .
    // Names never hold "/" or NUL and are never "", "." or ".." (those give
    // "Untitled"); an extension that is not 1 to 15 letters or digits counts
    // as none; a destination whose folder, links resolved, is not below the
    // files folder is refused. Every change stamps didChangeFiles.

    // A free path (its folders made with the package's owner and mode);
    // null without a files folder or when the folders cannot be made.
    QString destinationForFileInLibrary(const QString& name, const QString& extension);
    // The source (a file or folder) copied into the files folder; the
    // extension defaults to the name's. With tryToMove the source goes too,
    // but only after the flush that writes the record holding the copy
    // (*didMove YES). The new path, or null (logged with the reason,
    // which error gets too when given).
    QString copyFileToLibrary(const QString& source, const QString& name, const QString& extension,
                              bool tryToMove, bool* didMove, QString* error = nullptr);
    QString copyFileToLibrary(const QString& source, const QString& name, const QString& extension);
    // Named by the source's last component.
    QString copyFileToLibrary(const QString& source, const QString& extension);
    QString copyFileToLibrary(const QString& source);
    // Data as a new file (empty data as an empty file), with the creation
    // date (and the modification date, else now) when one is given. Null
    // for null data, silently; null and a log line when it can't be written.
    QString copyData(const QByteArray& data, const QDateTime& creation,
                     const QDateTime& modification, const QString& name, const QString& extension);
    QString copyData(const QByteArray& data, const QString& name, const QString& extension);
    // A string in the encoding; null for an empty string, silently. With
    // size, the number of bytes the new file holds.
    QString copyString(const QString& string, varno::StringEncoding encoding, const QString& name,
                       const QString& extension, qint64* size = nullptr);
    // An internet-location file (an XML property list whose only key "URL"
    // holds the URL's text) for a URL value, QUrl or string, named by its
    // kind ("webloc", "ftploc", ...). Null for no URL, silently.
    QString copyURL(const QVariant& url, const QString& name);
    QString copyURLToFile(const QVariant& url, const QString& path);
    // Removes the file or folder (logged when it stays). For a record's own
    // file only.
    void removeFileFromLibrary(const QString& path);
    // Removes the folder and its parents while empty, never the files
    // folder itself; YES when path lies below the files folder.
    bool removeEmptyFilesDirectory(const QString& path);

    // Saving a record's content: the path to write to and the record's new
    // stored path. The old file stays until the new content is written:
    // the caller writes (replacing safely), then tells didSaveRecord how it
    // went, which removes the old file after a successful write to a new
    // path and puts the record back on its old file after a failed one.
    // Without saving the old file is never removed.
    struct SavingDestination {
        QString path;          // where the content goes
        QString oldPath;       // the file it replaces (null: none)
        QString oldStoredPath; // the record's stored path before
        bool pathChanged = false;
        bool oldWasImmutable = false;
    };
    // The file name defaults to the record's proposed name for saving. The
    // old path when the name is unchanged or no new place can be made; an
    // outside record stays in its folder; an inside one in its folder when
    // the extension stays, else in the extension's folder.
    QString destinationForSavingRecord(KRecord* record, const QString& filename = QString(),
                                       SavingDestination* saving = nullptr);
    bool didSaveRecord(KRecord* record, const SavingDestination& saving, bool written);
    // Whether new records may copy files in now: not while rebuilding,
    // unless converting or synchronising too.
    bool canCopyFiles() const;

    struct DataForImageOptions {
        varno::ImagePtr image;
        QByteArray data;     // null: made from the picture
        varno::URLValue URL; // where it came from
        QString MIMEType;
        QString name;
    };
    // The data to store for a picture, with a file name (without extension)
    // and the extension: from the URL, the MIME type, the data's first
    // bytes, else the picture's best representation; the name from the
    // name, the URL, the picture's own name, else "PDF" or "Picture".
    QByteArray dataForImage(const DataForImageOptions& options, QString* filename,
                            QString* extension);

    // --- Syncing the files folder (KBase2FilesSync.cpp) -------------------------
    // New files in the files folder are written without a sync of their own;
    // the folders they went to are noted, and every flush of the brain (and
    // every backup or compaction that writes it) first syncs them all at
    // once, so that the brain never names a file that is not on the disk.
    // A failed sync fails that flush, and the folders wait for the next one.
    bool syncFilesFolder();
    bool hasUnsyncedFiles() const { return !_unsyncedFolders.isEmpty(); }

    // --- The files journal (KBase2FilesJournal.cpp) ------------------------------
    // What the session did to files while the records that name them are
    // not on disk yet, noted in "Files.journal" beside the files folder
    // before the files change: new files placed in the files folder, files
    // given up (they stay until the brain has written the records that let
    // go of them, then go), renames, and a user's originals that go once
    // the record of their copy is written. Every successful flush of the
    // brain lets the released files go and empties the journal; the next
    // open of a writable database settles what a killed session left (see
    // recoverFilesJournal). Without a package every file goes at once.
    enum class FileRelease { Trash, Remove };
    static QString filesJournalName() { return QStringLiteral("Files.journal"); }
    QString filesJournalPath() const;
    // A new file in the files folder that no written record names yet.
    void notePlacedFile(const QString& path);
    // The file goes (into the user's Trash, or removed) after the next
    // successful flush.
    void releaseFileAfterFlush(const QString& path, FileRelease how);
    // A rename about to be made, noted durably; NO (logged) when it cannot
    // be, and the caller then keeps the old name.
    bool noteRename(const QString& from, const QString& to);
    // A user's original that goes after the flush that writes the record
    // holding its copy.
    void releaseOriginalAfterFlush(const QString& original, const QString& copy, FileRelease how);
    // An emptied folder of the user's that goes, when still empty, after
    // the next flush.
    void removeEmptyFolderAfterFlush(const QString& folder);
    // The entries of this session not yet settled by a flush.
    qsizetype pendingFileChanges() const { return _filesJournal.size(); }
    // After a kill: a record that names a renamed file's old path while only
    // the new one exists takes the new one; an unwritten copy, or a released
    // file no record names, goes (only inside the files folder); a user's
    // original goes into the Trash only when the written record's copy holds
    // the same bytes, else it stays. Then the journal is removed, once the
    // repaired paths are written. NO when nothing was to be done.
    bool recoverFilesJournal();

private:
    struct FilesJournalEntry {
        enum Kind { Placed, Trash, Remove, Rename, OriginalTrash, OriginalRemove, EmptyFolder };
        Kind kind;
        QString path;  // absolute
        QString other; // absolute: the new name, or the copy of an original
    };
    // Appends the entry to the journal file (synced with sync); NO when it
    // could not be written.
    bool writeFilesJournalEntry(const FilesJournalEntry& entry, bool sync);
    void noteFilesJournalEntry(const FilesJournalEntry& entry, bool sync = false);
    // After a successful flush: the released files go, the journal is
    // emptied.
    void finishFilesJournal();
    void performRelease(const FilesJournalEntry& entry);
    QList<FilesJournalEntry> _filesJournal;
    bool _filesJournalWritten = false;
    // The journal's name in the package folder is on the disk.
    bool _filesJournalNameSynced = false;

private:
    // Notes the folder of a new entry as needing the next sync.
    void noteUnsyncedEntry(const QString& path);
    // The folder for a new file of the extension (see
    // destinationForFileInLibrary), made and checked; null when it can't be.
    QString folderForFileInLibrary(const QString& extension);
    // A new file with data at a free destination; null (logged by the
    // caller) when none can be made or written.
    QString writeNewFileInLibrary(const QByteArray& data, const QString& name,
                                  const QString& extension);
    // Folders written to since the last sync.
    QSet<QString> _unsyncedFolders;
    // Files-folder subfolders made and checked (links resolved, below the
    // files folder) in this session: a new file's folder is not made and
    // resolved again for each file.
    QSet<QString> _readyFilesFolders;
    // Per taken file name of a folder, the number after which the next
    // free "-n" name is sought; forgotten when a file leaves the folder.
    QHash<QString, int> _takenNameNumbers;

public:
    // --- Icon and thumbnail cache (KBase2CachedItemImages.cpp) -----------------
    // Made on first use (with create) while the database is valid, on the
    // clock the delayed calls use; a new one after each set-up. Null while
    // invalid.
    CachedItemImages* cachedItemImages(bool create = true) override;
    // Empties the cache (after optimising, when record IDs may change).
    void releaseAllCachedImages();

    // --- Creating records (KBase2Create.cpp, KBase2CreateContent.cpp) -----------
    // Every record comes into being through createContentOfType(): it checks
    // the table and group rules, titles the record, places its file in the
    // files folder (or keeps an indexed file where it is), makes the atoms
    // of its fields, lets the record net make the row, fills the record and
    // files it under its group. Creation neither locks nor commits: callers
    // take the brain lock and end with a committing unlock (as a rule with
    // KOperationCreate). Every entry point answers the new record or null; a
    // file the failing request placed is removed again, a file given by
    // path never. A request whose content could not be stored (a failed copy
    // or write of its data, text or picture) creates nothing.
    struct CreateOptions {
        unsigned type = 0; // a content type (KRecordContentType)
        // The kernel table of a group's children: "Root", "Trash", "Tags",
        // "ComeIn" or any other name; empty gives "Group". Groups only.
        QString table;
        // The plain text to index (and, for plain-text kinds, the file).
        QString text;
        // The file's content (RTF, a picture, a web archive, ...).
        QByteArray data;
        // The title wish; derived when white.
        QString name;
        // An existing file (absolute); a temporary one is copied in.
        QString path;
        QString URL;
        QString comment;
        QDateTime creation;
        QDateTime modification;
        varno::ImagePtr thumbnail;
        // The thumbnail is stored as PNG when it has alpha.
        bool thumbnailMayHaveAlpha = false;
        // The picture whose characteristic is stored.
        varno::ImagePtr image;
        QString MIMEType;
        KRecord* group = nullptr;
        // The group's modification date is touched when the record is added.
        bool touch = true;
        // Keep the file where it is rather than copying it.
        bool indexed = false;
    };
    KRecord* createContentOfType(const CreateOptions& options);

    // Type 0; the short form without comment or dates.
    KRecord* createUnknownContentNamed(const CreateOptions& options);
    KRecord* createUnknownContentNamed(const QString& name, const QString& path, const QString& URL,
                                       KRecord* group);
    // Type 1 with the options' table.
    KRecord* createGroupNamed(const CreateOptions& options);
    KRecord* createGroupNamed(const QString& name, const QString& path, const QString& URL,
                              KRecord* group);
    // Type 2, without text, data or path, never indexed.
    KRecord* createSmartGroupNamed(const CreateOptions& options);
    KRecord* createSmartGroupNamed(const QString& name, KRecord* group);
    // A smart group in group with the smart group model's conditions (null
    // when none can be made); one of modification age sorts by
    // modification, newest first.
    KRecord* createSmartGroupNamed(const QString& name,
                                   const KBaseServices::NewSmartGroup& conditions, KRecord* group);
    // Null unless the type is a link type (14, 15); without text or data.
    KRecord* createLinkOfType(const CreateOptions& options);
    KRecord* createLinkOfType(unsigned type, const QString& name, const QString& path,
                              const QString& URL, KRecord* group);
    // A feed URL asks for type 15, any other 14; both become bookmarks.
    KRecord* createLinkNamed(const CreateOptions& options);
    KRecord* createLinkNamed(const QString& name, const QString& path, const QString& URL,
                             const QString& comment, KRecord* group);
    KRecord* createLinkNamed(const QString& name, const QString& path, const QString& URL,
                             KRecord* group);
    // Null unless a text or markup type (3 to 10).
    KRecord* createTextOfType(const CreateOptions& options);
    // Null unless a markup type (7 to 10); the options' text is the source.
    // Without a name the title is the page's HTML title, else the URL's last
    // path component, else the URL without its scheme.
    KRecord* createMarkupOfType(const CreateOptions& options);

    // A web page's data source: its markup, raw data and text encoding name.
    struct WebDataSource {
        QString source;
        QByteArray data;
        QString textEncodingName;
    };
    // HTML (7) from the source text, with the raw data only when the source
    // names its encoding; null without a data source.
    KRecord* createHTMLWithDataSource(const WebDataSource* dataSource, const QString& name,
                                      const QString& path, const QString& URL, KRecord* group);

    // Rich text: RTFD (5) for a document with attachments, else RTF (4); a
    // null document with the options' text gives plain text (3). Null
    // without any text.
    KRecord* createRichText(const QTextDocument* richText, const QVariantMap& documentAttributes,
                            const CreateOptions& options);
    // A picture (11) or PDF (12) from the options' image, data and MIME type;
    // null for an invalid picture or another type.
    KRecord* createImageOfType(const CreateOptions& options);
    // A picture or PDF whose thumbnail is given (options.thumbnail; it is
    // also the image of the characteristic): stored only with
    // canCreateThumb, with alpha when the properties say so; then the
    // picture properties, or the sizes.
    KRecord* createImageOfType(const CreateOptions& options, bool canCreateThumb,
                               const QVariantMap& properties);
    KRecord* createImageOfType(const CreateOptions& options, bool canCreateThumb,
                               const QSizeF& size, const QSizeF& pixelSize);
    // A PDF document as the viewers hold it: its bytes and attributes
    // ("Title", "Author", ...). The PDF library cannot write, so whoever
    // changes a document keeps its bytes.
    struct PDFDocument {
        QByteArray data;
        QVariantMap attributes;
    };
    KRecord* createPDFNamed(const QString& name, const PDFDocument* document, KRecord* group);
    // A movie (13); without a thumbnail its poster frame serves, when
    // canCreateThumb and the movie thumbnails setting allow.
    KRecord* createMovieNamed(const CreateOptions& options, bool canCreateThumb);
    // A web archive (8) from archive data; null for data that is none.
    KRecord* createWebArchiveWithData(const CreateOptions& options);
    // A picture or PDF when the archive's main resource is one, else a web
    // archive of the options' data, titled by the page when unnamed.
    KRecord* createWebDocumentWithWebArchive(const platform::WebArchive& archive,
                                             const CreateOptions& options);
    KRecord* createWebDocumentWithData(const CreateOptions& options);
    // A loaded page of the web view: its archive and a picture of it.
    class WebFrame {
    public:
        virtual ~WebFrame();
        virtual platform::WebArchive webArchive() const = 0;
        // The whole page drawn to fit the size; null when it cannot be.
        virtual varno::ImagePtr fullSnapshotForThumbSize(const QSizeF& size) const = 0;
    };
    KRecord* createWebDocumentWithFrame(const WebFrame* frame, const CreateOptions& options);
    // Downloads through KBaseServices, then as createWebDocumentWithData
    // (options give name, comment and group).
    KRecord* createWebDocumentFromURL(const QString& URL, const QString& referrer,
                                      const QString& userAgent, const CreateOptions& options);
    KRecord* createWebDocumentFromURL(const QString& URL, const QString& name, KRecord* group);
    KRecord* createPDFDocumentFromURL(const QString& URL, const QString& referrer,
                                      const QString& userAgent, bool paginated, float width,
                                      const CreateOptions& options);
    KRecord* createPDFDocumentFromURL(const QString& URL, const QString& name, bool paginated,
                                      float width, KRecord* group);

    // What the "new" commands make: named by the numbered new-content name
    // when no name is given.
    KRecord* createNewContentOfType(unsigned type, const QString& name, KRecord* group);
    KRecord* createNewContentOfType(unsigned type, KRecord* group)
    {
        return createNewContentOfType(type, QString(), group);
    }
    KRecord* createNewGroupNamed(const QString& name, KRecord* group)
    {
        return createNewContentOfType(1, name, group); // a group
    }
    KRecord* createNewGroupInGroup(KRecord* group)
    {
        return createNewContentOfType(1, QString(), group); // a group
    }
    // A sheet with the columns and no rows.
    KRecord* createNewSheetWithColumns(const QStringList& columns, KRecord* group);
    // "New Group" ... "New Table" (localised); null for 0 and above 16.
    static QString nameForNewContentOfType(unsigned type);
    // "<new-content name> <n>" with the next number of the type's own
    // counter (the process's, from 1); null when the type has no name.
    static QString numberedNameForNewContentOfType(unsigned type);
    // "Group <n>" ... "Table <n>" with the next number of the derived-name
    // counter of the type (4 and 5 count apart); empty for type 0.
    static QString defaultNameForContentType(unsigned type);
    // The title a text gives: its first line, without leading white space
    // and line feeds, cut at a "[" or "]" that is not its first character,
    // runs of white space made one blank, at most 256 characters.
    static QString firstLineOfText(const QString& text);

    // --- Sheets (KBase2Sheet.cpp) ---------------------------------------------------
    // A sheet's rows are tab-separated UTF-8 text: every cell in double quotes
    // (a null cell and an empty string both as two quotes, any other value as
    // its text), tabs in a cell as blanks, quotes doubled; every line as many
    // cells as there are columns, ended by "\n". Cells are rows of QVariant.
    using SheetRows = QList<QVariantList>;
    // With values (not null) their rows; else the columns as the header line
    // followed by the rows of cells. Null without columns.
    static QString tabSeparatedColumns(const QStringList& columns, const SheetRows& cells,
                                       const SheetRows* values);
    // The path once the text is written there whole, else null.
    static QString copyTabSeparatedValuesToFile(const QString& text, const QString& path);
    // A new "tsv" file in the files folder; null for no text or no name.
    QString copyTabSeparatedValues(const QString& text, const QString& name);
    QString copyColumns(const QStringList& columns, const SheetRows& cells,
                        const SheetRows* values, const QString& name);
    struct SheetOptions {
        QStringList columns;
        SheetRows cells;
        SheetRows values;
        bool hasValues = false; // the file holds the values' rows
        QString name;
        QString path;
        QString URL;
        QString comment;
        QDateTime creation;
        QDateTime modification;
        KRecord* group = nullptr;
        bool touch = true;
        bool indexed = false;
    };
    KRecord* createSheetWithColumns(const SheetOptions& options);
    KRecord* createSheetWithColumns(const QStringList& columns, const SheetRows& cells,
                                    const QString& name, const QString& path, const QString& URL,
                                    KRecord* group);
    // Rows of values: with definition (or when the first row looks like a
    // header) the first row names the columns and stays the file's first
    // line; else numberOfColumns made-up names (none for 0). Null without
    // values. The options' columns, cells and values are not used.
    KRecord* createSheetWithValues(const SheetRows& values, bool definition,
                                   unsigned numberOfColumns, const SheetOptions& options);
    KRecord* createSheetWithValues(const SheetRows& values, bool definition,
                                   unsigned numberOfColumns, const QString& name,
                                   const QString& path, const QString& URL, KRecord* group);
    // A first row is a header when a cell is a marker ("name", "title",
    // "url", ... in any case), every cell is non-blank capitals, or cell i
    // (from 1) ends in the number i.
    static bool isHeaderRow(const QVariantList& row);
    // A ... Z below 27 columns; else AA, AB, ... ZZ, then AAA and on.
    static QStringList columnNamesForCount(unsigned count);
    // The edited rows (columns null: the record's own) written whole before
    // anything changes, then indexed, marked as having a header line and
    // reloaded at once. NO, with the old file and columns kept, when the
    // write fails, without cells, or for a record that is no sheet or
    // cannot be saved.
    bool saveColumns(const QStringList* columns, const SheetRows* cells, KRecord* record);

    // --- Merging records (KBase2Merge.cpp) ------------------------------------------
    // One new record in group (null: the root) from at least two records:
    // when all are pictures or PDF documents, one PDF (a picture becomes a
    // page of its size, a PDF's pages are copied as they are, in order);
    // else one rich text of the mergeable ones (no bookmarks or feeds)
    // joined by blank lines. Named "%d documents" with the number actually
    // merged; a record that cannot be read is logged and left out; the
    // sources stay as they are. Committed with code 2, not selected. Null
    // when read-only, for fewer than two records, a group that is no plain
    // group here, or when nothing could be merged.
    KRecord* mergeContents(const QList<KRecord*>& records, KRecord* group);

    // --- Saving content into records (KBase2Save.cpp) ----------------------------
    // A save writes the new content before it gives up the old: a failed
    // write answers NO and leaves the record (type, fields, metadata, URL,
    // thumbnail, path) and its old file as they were.
    bool canSaveRecord(KRecord* record) const;
    // Not locked, and canSaveRecord.
    bool canEditRecord(KRecord* record) const;
    // The text of a save: a plain string (null: nothing), rich text or a web
    // archive.
    using RecordText =
        std::variant<std::monostate, QString, const QTextDocument*, platform::WebArchive>;
    struct TextContent {
        RecordText text;
        QVariantMap documentAttributes;
        QByteArray data;
    };
    // Locks, writes and flushes at once; YES when the content was written.
    bool saveText(const TextContent& content, const QString& stringURL,
                  const varno::ImagePtr& thumbnail, KRecord* record, unsigned type);
    // Neither locks nor commits; YES when the file was written.
    bool setText(const TextContent& content, KRecord* record, unsigned type);
    bool saveWebArchive(const platform::WebArchive& archive, const QString& stringURL,
                        const varno::ImagePtr& thumbnail, KRecord* record);
    // The archive's main resource replaced by the source (UTF-8), its
    // subresources and frames kept.
    bool saveSourceOfWebArchive(const QString& source, KRecord* record);
    bool saveImage(const varno::ImagePtr& image, const QByteArray& data, const QString& path,
                   KRecord* record, double delay);
    bool savePDFDocument(const PDFDocument* document, KRecord* record, double delay);
    // The picture's sizes, characteristic, thumbnail (with makeThumbnail)
    // and, for a file, a PDF's text and pages; metaData (may be null) gets
    // the file's metadata. Neither locks nor commits.
    bool setImage(const varno::ImagePtr& image, bool makeThumbnail, const QString& path,
                  QVariantMap* metaData, KRecord* record);
    bool setImageThumbnail(const varno::ImagePtr& image, const QVariantMap& properties,
                           KRecord* record);
    // Null (or an invalid picture) clears the thumbnail.
    bool setThumbnailForImage(const varno::ImagePtr& image, bool isIcon, KRecord* record);
    // Encoded bytes as they are; null or empty clears the thumbnail.
    bool setThumbnailData(const QByteArray& data, bool isIcon, KRecord* record);
    // Only for a record that has a thumbnail already.
    bool updatePreviewForRecord(KRecord* record, const QString& path);
    bool createPreviewForRecord(KRecord* record, const QString& path);

    // Pictures in the nets. A thumbnail fits 256 x 256: the picture's pixels
    // as they are when they fit, else drawn smoothly; PNG when the picture
    // and the thumbnail have alpha (and alpha is allowed), else JPEG at
    // quality 0.7. Null when the picture gives no pixels.
    static QByteArray thumbnailDataForImage(const varno::ImagePtr& image, bool allowAlpha,
                                            varno::ImagePtr* bitmap = nullptr);
    // The atom of that thumbnail in net 8 (one per distinct thumbnail).
    kernel::Node* thumbnailNodeForImage(const varno::ImagePtr& image, bool allowAlpha,
                                        varno::ImagePtr* bitmap = nullptr);
    // A picture's characteristic: its pixels drawn at 32 x 32 as RGB bytes
    // behind "ZIC1" (3076 bytes); null for a picture without pixels.
    static QByteArray imageCharacteristicData(const varno::ImagePtr& image);
    // Its atom in net 7 (equal pictures share it).
    kernel::Node* imageCharacteristicNodeForImage(const varno::ImagePtr& image);

private:
    // The creator; with placedByCaller the options' path is a file the entry
    // point placed in the files folder for this request.
    KRecord* createContent(const CreateOptions& options, bool placedByCaller);

public:
    // --- Find: term search, enumeration, exact look-ups (Zaro/search) ----------
    struct FindTermOptions; // Zaro/search/KBase2Find.h, with FindResult
    class FindResult;
    using KRecordHandler = bool (*)(KRecord* record, void* context);
    using KRecordFindHandler = bool (*)(KRecord* record, void* second, void* context);
    FindResult findTerm(const QString& term, const FindTermOptions& options);
    FindResult findTerm(const QString& term, bool signalNeurons);
    FindResult findTerm(const QString& term, QStringList* strings);
    FindResult findTerm(const QString& term);
    static FindResult findTermOnlyShared(const QString& term, const FindTermOptions& options);
    void resetSearchKeys(quint32 mask);
    quint32 searchKey1() const { return _searchKey1; }
    quint32 searchKey2() const { return _searchKey2; }
    quint32 searchKeysMask() const { return _searchWhat; }
    std::optional<kernel::NodeArray> krecords() const;
    quint32 numberOfKRecords() const;
    std::optional<kernel::NodeArray> images() const;
    std::optional<kernel::NodeArray> contents() const;
    std::optional<kernel::NodeArray> groups() const;
    std::optional<kernel::NodeArray> containers() const;
    std::optional<kernel::NodeArray> nodes() const;
    std::optional<kernel::NodeArray> krecordsUsingHandler(KRecordHandler handler, void* context) const;
    std::optional<kernel::NodeArray> krecordsUsingFindHandler(KRecordFindHandler handler,
                                                              void* context) const;
    quint32 numberOfKRecordsUsingHandler(KRecordHandler handler, void* context) const;
    KRecord* krecordUsingHandler(KRecordHandler handler, void* context) const;
    quint32 numberOfWords() const;
    kernel::Node* firstWord() const;
    std::optional<kernel::NodeArray> lookupRecordsWithStringURL(const QString& url);
    std::optional<kernel::NodeArray> lookupRecordsWithURL(const varno::URLValue& url);
    KRecord* existsRecordWithStringURL(const QString& url, bool includingLinks, KRecord* group);
    KRecord* existsRecordWithURL(const varno::URLValue& url, bool includingLinks, KRecord* group);
    std::optional<kernel::NodeArray> lookupRecordsWithTitle(const QString& title, KRecord* group);
    KRecord* existsRecordWithTitle(const QString& title, KRecord* group);
    std::optional<kernel::NodeArray> lookupRecordsWithComment(const QString& comment,
                                                              KRecord* group);
    KRecord* existsRecordWithComment(const QString& comment, KRecord* group);
    std::optional<kernel::NodeArray> lookupRecordsWithPath(const QString& path, KRecord* group);
    KRecord* existsRecordWithPath(const QString& path, KRecord* group);
    std::optional<kernel::NodeArray> lookupRecordsWithFile(const QString& name, KRecord* group);
    KRecord* existsRecordWithFile(const QString& name, KRecord* group);
    // Whether record lies at any depth below group, through any of its parents.
    static bool isInsideGroup(KRecord* record, KRecord* group);
    // --- Undo and redo; record attribute operations ---------------------------
    // (KBase2Undo.cpp, KBase2Attributes.cpp, KBase2Thumbnails.cpp)
    //
    // Naming of the class forms: a class operation that runs over every
    // registered database ends in "InAllKBases", one that acts in the
    // record's own database ends in "InKBaseOfRecord".
private:
    using UndoBuffer = QList<QByteArray>;
    std::optional<UndoBuffer> _undoBuffer;
    std::optional<UndoBuffer> _redoBuffer;
    UndoBuffer* undoList() { return _undoBuffer ? &*_undoBuffer : nullptr; }
    UndoBuffer* redoList() { return _redoBuffer ? &*_redoBuffer : nullptr; }
    // Both lists, empty (a writable database being set up).
    void createUndoBuffer();
    // Writable, and the record is this database's own.
    bool mayChangeRecord(const KRecord* record) const;
    // One bracket and one commit around setter(record) for each record of
    // this database / for one record (KBase2Attributes.cpp).
    template <class Setter>
    bool changeOwnRecords(const QList<KRecord*>& records, quint32 operation, Setter setter);
    template <class Setter> bool changeRecord(KRecord* record, quint32 operation, Setter setter);

public:
    // Snapshots are keyed data (keyeddata/KeyedData.h), newest first: the
    // kind under key 1, the title (an untranslated word such as "Label")
    // under key 2, then unsigned entries keyed by record ID: the properties
    // word, or one entry per parent group. The lists live in memory only;
    // a read-only database has none, so nothing is pushed or undone there.
    static constexpr quint32 kPropertiesSnapshot = 0x50525054; // 'PRPT'
    static constexpr quint32 kParentsSnapshot = 0x50524E54;    // 'PRNT'
    static constexpr quint32 kSnapshotKindKey = 1;
    static constexpr quint32 kSnapshotTitleKey = 2;
    // The undo list keeps at most this many snapshots and bytes; the newest
    // snapshot always stays. The redo list has no limit.
    static constexpr qsizetype kMaximumUndoSnapshots = 128;
    static constexpr qsizetype kMaximumUndoBytes = 4194304;

    // Null while the list is absent.
    const UndoBuffer* undoBuffer() const { return _undoBuffer ? &*_undoBuffer : nullptr; }
    const UndoBuffer* redoBuffer() const { return _redoBuffer ? &*_redoBuffer : nullptr; }

    // A snapshot of the records of this database before a change (every
    // push empties the redo list and trims the undo list). NO when nothing
    // was pushed.
    bool pushPropertiesOfRecords(const QList<KRecord*>& records, const QString& title);
    bool pushPropertiesOfRecord(KRecord* record, const QString& title);
    // The records with all their descendants.
    bool pushPropertiesOfDeepRecords(const QList<KRecord*>& records, const QString& title);
    // The records of browser items.
    bool pushPropertiesOfItems(const QList<ManagerItem*>& items, const QString& title);
    bool pushParentsOfRecords(const QList<KRecord*>& records, const QString& title);
    bool pushParentsOfRecord(KRecord* record, const QString& title);
    bool pushParentsOfItems(const QList<ManagerItem*>& items, const QString& title);
    // Further entries in the newest snapshot, which must be a parents one.
    bool appendParent(KRecord* parent, KRecord* record);
    bool appendParentsOfRecords(const QList<KRecord*>& records);
    bool appendParentsOfRecord(KRecord* record);
    // Takes the newest undo snapshot back (a push that changed nothing).
    bool pop();
    bool canUndo() const;
    bool canRedo() const;
    bool undo();
    bool redo();
    // "Undo <title>" / "Redo <title>" from the table "Undo"; null without a
    // snapshot or a title.
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;
    // Empties both lists (after emptying the trash, repair, optimisation).
    void resetUndoBuffer();
    // Drops both lists (they become absent).
    void invalidateUndoBuffer();
    void optimizeUndoBuffer();

    // The pushes over every registered database, in registry order; the OR
    // of their answers. Every database receives a snapshot, an empty one
    // when none of the records is its own.
    static bool pushPropertiesOfRecordsInAllKBases(const QList<KRecord*>& records,
                                                   const QString& title);
    static bool pushPropertiesOfDeepRecordsInAllKBases(const QList<KRecord*>& records,
                                                       const QString& title);
    static bool pushParentsOfRecordsInAllKBases(const QList<KRecord*>& records,
                                                const QString& title);
    // The snapshot builders (+kbase:pushPropertiesOfRecords:...): with a
    // database, records of other databases add nothing; the snapshot is
    // inserted first in undo even then, and redo (when given) is emptied.
    // The number of records given; 0 when nothing was pushed.
    static quint32 kbasePushPropertiesOfRecords(KBase2* kbase, const QList<KRecord*>& records,
                                                const QString& title, UndoBuffer* undo,
                                                UndoBuffer* redo);
    static quint32 kbasePushParentsOfRecords(KBase2* kbase, const QList<KRecord*>& records,
                                             const QString& title, UndoBuffer* undo,
                                             UndoBuffer* redo);
    // (+kbase:undoBuffer:redoBuffer:) Applies the newest snapshot of from
    // in one brain-lock bracket and records its inverse in to; NO when
    // there is nothing to apply or its kind is unknown (lists unchanged).
    static bool kbase(KBase2* kbase, UndoBuffer* from, UndoBuffer* to);

    // Attribute setters on several records: NO for a read-only database or
    // no records; otherwise one brain-lock bracket and one commit. Every
    // one changes only this database's records: a record of another
    // database is left to that database, which would otherwise never be
    // marked dirty or flushed.
    bool setLabel(unsigned label, const QList<KRecord*>& records);
    bool setLocking(bool locked, const QList<KRecord*>& records);
    bool setDeepChecked(bool checked, const QList<KRecord*>& records);
    // Marking read reloads at once, marking unread after the usual delay.
    bool setDeepUnread(bool unread, const QList<KRecord*>& records);
    bool setExcludeFromTagging(bool exclude, const QList<KRecord*>& records);
    bool setExcludeFromSearch(bool exclude, const QList<KRecord*>& records);
    // Flush, but no reload.
    bool setExcludeFromSeeAlso(bool exclude, const QList<KRecord*>& records);
    bool setExcludeFromClassification(bool exclude, const QList<KRecord*>& records);
    bool setScript(const QString& script, const QList<KRecord*>& records);

    // Attribute setters on one record: NO for a read-only database, a null
    // record or one of another database.
    bool setLabel(unsigned label, KRecord* record);
    bool toggleLockingOfRecord(KRecord* record);
    // Checks the record and all below it, or unchecks them when it is fully
    // checked; pushes one "State" snapshot first.
    bool toggleStateOfRecord(KRecord* record);
    // YES also when nothing changed (then nothing is committed).
    bool setUnread(bool unread, KRecord* record);
    bool setDate(const QDateTime& date, KRecord* record);
    bool setCreation(const QDateTime& date, KRecord* record);
    bool setModification(const QDateTime& date, KRecord* record);
    // NO when nothing changed.
    bool setMetaData(const QVariantMap& metaData, KRecord* record);
    // In form C; a change is indexed (comments net) and written to the
    // file's comment. NO when unchanged.
    bool setComment(const QString& comment, KRecord* record);
    bool setThumbnail(const varno::ImagePtr& image, KRecord* record);
    // Moves the record's names in the wiki strings; flushes later, no reload.
    bool setAliases(const QString& aliases, KRecord* record);

    // The class forms: every registered database changes its own records.
    static bool setLabelInAllKBases(unsigned label, const QList<KRecord*>& records);
    static bool setLockingInAllKBases(bool locked, const QList<KRecord*>& records);
    static bool setDeepCheckedInAllKBases(bool checked, const QList<KRecord*>& records);
    static bool setDeepUnreadInAllKBases(bool unread, const QList<KRecord*>& records);
    // The class forms through the record's database: NO for a null record
    // or one without a database.
    static bool setLabelInKBaseOfRecord(unsigned label, KRecord* record);
    static bool setUnreadInKBaseOfRecord(bool unread, KRecord* record);
    static bool setDateInKBaseOfRecord(const QDateTime& date, KRecord* record);
    static bool setCreationInKBaseOfRecord(const QDateTime& date, KRecord* record);
    static bool setModificationInKBaseOfRecord(const QDateTime& date, KRecord* record);
    static bool setMetaDataInKBaseOfRecord(const QVariantMap& metaData, KRecord* record);
    static bool setCommentInKBaseOfRecord(const QString& comment, KRecord* record);
    static bool setAliasesInKBaseOfRecord(const QString& aliases, KRecord* record);
    static bool setThumbnailInKBaseOfRecord(const varno::ImagePtr& image, KRecord* record);
    static bool setPathInKBaseOfRecord(const QString& path, KRecord* record);
    static bool setStringURLInKBaseOfRecord(const QString& url, KRecord* record);
    static bool setTitleInKBaseOfRecord(const QString& title, KRecord* record,
                                        bool immediately = false);
    // Without lock or commit; NO for a null record or one without a
    // database.
    static bool setFrameInKBaseOfRecord(const KRecordRect& frame, KRecord* record);
    // The record's sorting, or the application's without a record. YES.
    static bool setSortingInKBaseOfRecord(int sorting, bool reverse, KRecord* record);
    // A smart group item's own sorting, else its record's, else the
    // application's. YES.
    static bool setSortingInKBaseOfItem(int sorting, bool reverse, ManagerItem* item);

    // Thumbnails of the records and all below them: 0 create, 1 update,
    // 2 remove, with the shared progress panel when none is running.
    bool applyThumbnailOperation(int operation, const QList<KRecord*>& records);
    static bool applyThumbnailOperationInAllKBases(int operation, const QList<KRecord*>& records);
    // The shared progress handler begun for the operation, or null while a
    // progress runs (or without a panel).
    static ProgressHandler* _beginThumbnailOperation(int operation, int count);
    static void _endThumbnailOperation(ProgressHandler* progress);
    bool _applyThumbnailOperation(int operation, const QList<KRecord*>& records,
                                  ProgressHandler* progress);

    // Copies converted to plain text (0), rich text (1) or HTML (2), filed
    // into the group, or beside the source in its groups; empty for a
    // read-only database. The items form takes each item's record.
    QList<KRecord*> copyAndConvertRecords(const QList<KRecord*>& records, int kind,
                                          KRecord* group);
    QList<KRecord*> copyAndConvertItems(const QList<ManagerItem*>& items, int kind);
    QList<KRecord*> _copyAndConvertItems(const QList<KRecord*>& records, int kind,
                                         KRecord* group);
    static QList<KRecord*> copyAndConvertRecordsInAllKBases(const QList<KRecord*>& records,
                                                            int kind);
    KRecord* _copyAndConvertRecord(KRecord* record, int kind, KRecord* group);

    // --- Wiki links and item links (KBase2WikiLinks.cpp) ------------------------
    // A record is linkable when it is not in the trash and, while the setting
    // "DontLinkToGroups" is on, it is content (no group, smart group or
    // feed). The wiki strings are the aliases of the linkable records and,
    // unless "OnlyMashedWords" is on, their titles; built on first use and
    // dropped by releaseWikiStrings. Both settings are read afresh by each
    // operation below. Main thread; only the creation of a record locks.
    struct DestinationOfLinkOptions {
        bool external = false; // accepted, no effect
        bool lookup = false;   // accepted, no effect
        QString named;
        bool createIfNecessary = false;
        KRecord* inGroup = nullptr;
        bool* didCreate = nullptr; // cleared first; set when a record was made
    };
    // The record a link resolves to in this database: an item link
    // ("x-zaro-item://<UUID>") to the record of that UUID (also with the
    // UUID's percent escapes replaced), a wiki-string URL without a UUID to
    // destinationOfLinkNamed(named). With createIfNecessary, a missing
    // record of a name is created in inGroup of a writable database as rich
    // text from the template "WikiTemplate" (default "Write about %@ here!"):
    // its date placeholders filled with now in the user's locale, each "%@"
    // replaced by the name as it is (a "%" in the name stays a "%"); record
    // creation makes none without a group. Null otherwise.
    KRecord* destinationOfLink(const QString& link, const DestinationOfLinkOptions& options);
    // The first linkable record titled name: by the title look-up, or for a
    // name with two runs of digits or more (a date) by walking the records;
    // else the first linkable one with an alias equal to name. Null for a
    // missing or empty name.
    KRecord* destinationOfLinkNamed(const QString& name);
    // The wiki strings without the record's own aliases and title (a string
    // it shares with another record is left out too; the set keeps it), in
    // no particular order. nullopt for no record.
    std::optional<QStringList> wikiLinksExcludingRecord(KRecord* record);
    // The set, for the operations that keep it in step (null until built).
    QSet<QString>* wikiStrings() const { return _wikiStrings.get(); }
    void releaseWikiStrings();
    // The record of this database with exactly this UUID (CRC first, then
    // the string); null for none or an empty UUID.
    KRecord* recordWithUUID(const QString& uuid) const;
    // The pointer itself when it is the root group or a live record of this
    // database, else null. A pointer is only compared, never read: it may be
    // stale. Kept records are better named by recordWithKBaseID.
    KRecord* recordWithAddress(const KRecord* record) const;
    // The class forms, over the open databases in registry order (the first
    // hit wins); lookup has no effect.
    static KBase2* kbaseWithID(quint32 kbaseID);
    // The open database whose root group has exactly this UUID.
    static KBase2* kbaseWithUUID(const QString& uuid, bool lookup = true);
    static KRecord* recordWithUUIDInKBases(const QString& uuid, bool lookup = true);
    static KRecord* recordWithAddressInKBases(const KRecord* record);
    // The record's own database's answer; nullopt for no record or one of no
    // open database.
    static std::optional<QStringList> wikiLinksExcludingRecordInKBases(KRecord* record);
    static void releaseWikiStringsInKBases();
    // A kept record named soundly: the live record of that ID in the open
    // database of that run-time ID (the root for 0x7FFFFFFD); null once the
    // database closed or the record was deleted.
    static KRecord* recordWithKBaseID(quint32 kbaseID, quint32 recordID);
    // The alias separators "," and ";" as an 8192-byte character bitmap.
    static const CharacterSetRep* aliasesSeparatorsRep();

    // --- Deleting and the trash (KBase2Delete.cpp, KBase2Trash.cpp) --------------
    // Deleting takes a record out of one table; when that table held its
    // last link the record is destroyed: its children first (a locked one
    // stays, and so do the groups above it), its child table, its file
    // (into the user's Trash once the deletion is written), its metadata
    // file and its kernel row. The root, trash, tags and incoming groups
    // are never deleted.
    //
    // Files modes: what a deletion gives up besides the files inside the
    // files folder, which always go.
    static constexpr unsigned kFilesInsideOnly = 0;
    static constexpr unsigned kFilesOfIndexed = 1;          // the files of indexed records too
    static constexpr unsigned kFilesAndEmptyFolders = 2;    // and indexed groups' empty folders
    // The insertion index that places records at the end of a group.
    static constexpr quint32 kEndOfGroup = 2147483647;
    // Deletes the records from the group's table (null: no table, which
    // destroys each record). NO when read-only, for no records, or for a
    // group that is no node with a child table; YES when carried out. Files
    // mode 0; one delayed flush; the views reload with code 10 (at once
    // with reloadImmediately) when anything was deleted.
    bool deleteRecords(const QList<KRecord*>& records, KRecord* group, bool ignoreLocking,
                       bool reloadImmediately);
    // Deletes every unlocked child of the trash under the shared progress
    // panel ("Emptying Trash", when none runs yet) and empties the undo
    // lists. NO when read-only, without a trash, with an empty trash or
    // one of only locked records. What was deleted is written at once.
    bool emptyTrashAndDeleteOnDisk(unsigned mode);
    // The recursive deletion from table. deletedRecords (may be null) gets
    // every record deleted or unlinked; progress (may be null) is stepped
    // with each title, and a stop answers NO. didMove: the records were
    // moved into another database, whose copies hold their files, so the
    // files are removed rather than put into the user's Trash.
    bool _deleteRecord(KRecord* record, kernel::Table* table, bool ignoreLocking,
                       QList<KRecord*>* deletedRecords, unsigned mode, ProgressHandler* progress,
                       bool didMove);
    // Moves what may leave its groups into the trash; one immediate commit
    // with code 4. YES when at least one moved.
    bool moveRecordsToTrash(const QList<KRecord*>& records);
    // Every open database moves its own records; YES when any did.
    static bool moveRecordsToTrashInAllKBases(const QList<KRecord*>& records);
    // The items' records into the trash, at its end.
    bool moveItemsToTrash(const QList<ManagerItem*>& items);
    // Moves a file or folder into the user's Trash (the freedesktop.org
    // one); NO (logged) when it stays.
    static bool recycleFile(const QString& path);
    // The record's existing file that the database may rename, replace or
    // give up: an inside record's only when its stored path lies in the
    // files folder (an inside record pointing elsewhere names a file that
    // is not the database's), an indexed record's wherever it is. Null for
    // none.
    static QString changeableFileOfRecord(const KRecord* record);

    // --- Titles, paths, URLs and comments (KBase2Titles.cpp) ---------------------
    // Gives the record the title cleaned as cleanedLocationTitle cleans it
    // (with wiki: also in the wiki strings, where the record takes part in
    // wiki links) and renames its file after it: an indexed file in its own folder, an inside one in its
    // folder while the extension stays, else in the extension's folder,
    // never over another file. A failed move keeps the old file and path.
    // Runs inside the caller's lock. YES when the title changed.
    bool renameFileForTitle(KRecord* record, const QString& title, bool wiki);
    // Commits with code 8, the reload at once when asked. YES when changed.
    bool setTitle(const QString& title, KRecord* record, bool immediately);
    // The smart group's conditions and the title; one commit with code 1.
    void setTitle(const QString& title, const SmartGroupPtr& smartGroup, KRecord* record);
    // The stored form of the path (an empty one clears it), indexed, and
    // the file size read at the path; code 13. YES unless refused.
    bool setPath(const QString& path, KRecord* record);
    // The formatted URL, indexed. With update, a bookmark that may be saved
    // gets its location file rewritten; an empty URL removes an inside file
    // (an indexed one is the user's and stays). Code 14; YES when changed.
    bool setStringURL(const QString& url, KRecord* record, bool update);
    // The comment in form C on every record of this database, indexed and
    // written as the file comment of indexed ones where it changed; one
    // commit of all with code 15. YES unless refused.
    bool setComment(const QString& comment, const QList<KRecord*>& records);
    // After the files folder moved: a stored path below oldPrefix (a whole
    // component; case counts) points below newPrefix. YES when it changed.
    bool updatePathOfRecord(KRecord* record, const QString& oldPrefix, const QString& newPrefix);
    // The per-record callback of an enumeration over a PathRewrite; always
    // NO, so the enumeration goes on.
    struct PathRewrite {
        KBase2* kbase = nullptr;
        QString oldPrefix;
        QString newPrefix;
    };
    static bool updatePathHandler(KRecord* record, void* context);

    // --- Verification and repair (KBase2Verify.cpp) ------------------------------
    // Files below the files folder at depth 0 to 2 are candidates for
    // orphans, a folder at depth 2 (an extension folder, a hex-digit folder,
    // the file) counting as a file; deeper entries, packages' contents and
    // invisible files are never orphans. Paths are compared in Unicode form C.
    // The log panel gets "Missing" for each record whose file is gone (its
    // location) and "Orphaned" for each file that could not be brought back.

    // YES when nothing is wrong. *errors: the kernel's check of its data and
    // pools, its failed page-ins and the records the root does not reach;
    // *CRCs: the kernel's checksum errors; *missingFiles: records whose file
    // inside the database is gone; *orphanedFiles (only when given): the
    // files no record refers to. Any pointer may be null. Without a brain
    // every count is 0 and the answer YES.
    bool verifyDatabaseErrors(quint32* errors, quint32* CRCs, quint32* missingFiles,
                              QStringList* orphanedFiles, ProgressHandler* progress);
    // The kernel repairs its data and files; records the root does not reach
    // are put into the root group; then, in a writable database, each
    // orphaned file that lies below the files folder (others are refused and
    // logged) is moved into the package's folder "Orphans" and imported into
    // the shared group "Orphaned Files" (table "Orphans"). The problems left:
    // the kernel's errors found by a second check plus the orphans that
    // could not be brought back (those stay in "Orphans"). 0 without a brain.
    quint32 repairDatabaseAndAddOrphanedFiles(const QStringList& orphanedFiles,
                                              ProgressHandler* progress);
    // The kernel's check of its graph in memory (0: sound), the one made
    // before optimising; 0 without a brain.
    quint32 verifyDatabaseBeforeOptimizing();
    // The orphaned files (full paths, form C); with missing also counts and
    // logs the missing files.
    QStringList findOrphanedAndLogMissingFiles(quint32* missing);
    QStringList findOrphanedFiles() { return findOrphanedAndLogMissingFiles(nullptr); }
    // Logs and counts the records inside the database with a stored path but
    // no file.
    quint32 logMissingFiles();
    // The live records the root group reaches through no chain of groups
    // (the root and tombstones aside); logged with log.
    QList<KRecord*> unreachableRecords(bool log);

    // --- Moving, copying, replicating and grouping (KBase2Move.cpp) -------------
    // A group argument of null means the root group; a given group must be a
    // plain group of this database, else the operation refuses. Nothing is
    // ever placed into itself or below itself (the cycle rule, through every
    // parent link). Index kNotFound (2147483647) is the end; several records
    // placed at an index go in order, the index advancing by one each unless
    // it is the end.
    //
    // Copies across databases: the copy dictionary maps a source record to
    // its copy, so that a record met twice (a replicant) is copied once and
    // then replicated in the destination.
    using CopyDictionary = QHash<const KRecord*, KRecord*>;
    struct ReplicateOptions {
        bool replicate = false;
        KRecord* content = nullptr;
        KRecord* toGroup = nullptr;
        quint32 atIndex = quint32(kNotFound);
        bool touch = true;
        // A move across databases: the source record is destroyed there
        // afterwards, and every record below it that goes with it (all its
        // parents go too) keeps its UUID. A record below that stays in the
        // source (it has a parent or tag elsewhere) is copied with a new
        // UUID, its file too.
        bool UUID = false;
        CopyDictionary* dictionary = nullptr;
        // Set NO when a record below could not be copied.
        bool* complete = nullptr;
        // With UUID: the records the source's deletion destroys (made for
        // the top record when null).
        const QSet<const KRecord*>* destroyed = nullptr;
    };
    // The replicant, the copy (with copies of all its children), or null.
    // Neither locks nor commits.
    KRecord* replicate(const ReplicateOptions& options);
    // The record and those below it that destroying it from everywhere
    // destroys too: each whose parents are all among them.
    static QSet<const KRecord*> recordsDestroyedWith(KRecord* record);
    // The cross-database copy of a record of any database into group (null:
    // the root) of this one: its file copied into the files folder (the
    // source keeps its own until it deletes the record), the UUID kept with
    // UUID; an indexed record or a group keeps its path. A failed step
    // creates nothing. Neither locks nor commits.
    KRecord* copyRecord(KRecord* record, bool UUID, KRecord* group);

    // One record copied (or replicated) under the brain lock; a duplicate
    // into the group it lies in is titled by formatter ("%@ copy" when
    // empty). Flushes later; the caller commits.
    KRecord* copyRecord(KRecord* record, const QString& formatter, bool replicate, KRecord* group,
                        quint32 index);
    QList<KRecord*> copyRecords(const QList<KRecord*>& records, bool replicate, KRecord* group,
                                quint32 index);
    // Each item's record into the item's own parent, at the end.
    QList<KRecord*> copyItems(const QList<ManagerItem*>& items, bool replicate);
    KRecord* duplicateRecord(KRecord* record, const QString& formatter, KRecord* group,
                             quint32 index)
    {
        return copyRecord(record, formatter, false, group, index);
    }
    QList<KRecord*> duplicateRecords(const QList<KRecord*>& records, KRecord* group, quint32 index)
    {
        return copyRecords(records, false, group, index);
    }
    QList<KRecord*> duplicateItems(const QList<ManagerItem*>& items)
    {
        return copyItems(items, false);
    }
    KRecord* replicateRecord(KRecord* record, const QString& formatter, KRecord* group,
                             quint32 index)
    {
        return copyRecord(record, formatter, true, group, index);
    }
    QList<KRecord*> replicateRecords(const QList<KRecord*>& records, KRecord* group, quint32 index)
    {
        return copyRecords(records, true, group, index);
    }
    QList<KRecord*> replicateItems(const QList<ManagerItem*>& items)
    {
        return copyItems(items, true);
    }

    // The record into exactly those groups. Flushes later; the caller
    // commits.
    bool moveRecord(KRecord* record, const QList<KRecord*>& groups, bool classifying);
    // YES when any moved.
    bool moveRecords(const QList<KRecord*>& records, KRecord* group, quint32 index);
    // Records of any databases into group: within its database they move,
    // from another one they are copied (UUID kept, file moved) and deleted
    // there, locking ignored. The moved records followed by the copies;
    // nullopt when refused. The destination is written to disk before any
    // source record is deleted, so that a crash in between never loses one.
    static std::optional<QList<KRecord*>> moveRecords(const QList<KRecord*>& records,
                                                      KRecord* group, quint32 index,
                                                      quint32 operation, double delay);
    // One record (listed in table from, may be null) into group: the moved
    // record, or its copy in another database; null when refused.
    static KRecord* moveRecord(KRecord* record, kernel::Table* from, KRecord* group,
                               quint32 operation);
    // Browser items into group at index, each leaving the table it is listed
    // in. Flushes later; the caller commits.
    bool moveItems(const QList<ManagerItem*>& items, KRecord* group, quint32 index);

    // A new group named groupedName() holding the items; undo puts them back
    // and the group into the trash.
    KRecord* groupItems(const QList<ManagerItem*>& items, KRecord* group);
    // A new group named title (groupedName() when empty) holding the records.
    KRecord* groupRecords(const QList<KRecord*>& records, KRecord* group, const QString& title);
    // "Grouped 1", "Grouped 2", ... (a counter of the process).
    static QString groupedName();
    bool ungroupItems(const QList<ManagerItem*>& items);
    bool autoClassifyItems(const QList<ManagerItem*>& items);
    bool autoGroupItems(const QList<ManagerItem*>& items, KRecord* group);

private:
    // The group an operation works on: the root for null, null for one that
    // is no plain group of this database.
    KRecord* plainGroupOrRoot(KRecord* group) const;
    // The copies of the record's children below its copy.
    void copyChildren(KRecord* record, KRecord* copy, const ReplicateOptions& options);
    // Under the lock: one copy, titled as a duplicate when its source lies
    // in the group (or always with retitleAlways).
    KRecord* copyOneRecord(KRecord* record, const QString& formatter, bool replicate,
                           KRecord* group, quint32 index, CopyDictionary* dictionary,
                           bool retitleAlways);
    void retitleDuplicate(KRecord* copy, const QString& formatter);

public:

    // --- Smart groups and tags (Zaro/search/KBase2SmartGroups.cpp, KBase2Tags.cpp) --
    // The records a smart group's conditions collect in this database
    // (findSmartGroup:forRecord:inGroup:): record is the smart-group record
    // holding them (its ancestors are never results), scope the group that
    // bounds the search (null: the whole database; a smart group: its own
    // results). nullopt for no, an invalid or an unsound smart group; the
    // records in the trash are left out while the trash holds records.
    // Callers that want a smart-group record's results ask the record
    // (KRecord::smartGroupChildren) or its SmartGroup (childrenForRecord).
    std::optional<kernel::NodeArray> findSmartGroup(SmartGroup* smartGroup, KRecord* record,
                                                    KRecord* scope);
    // The same over every open database in registry order, appended.
    static std::optional<kernel::NodeArray> findSmartGroup(SmartGroup* smartGroup);
    // Tags: each operand is what prepareTags takes. NO (and no lock taken)
    // for a read-only database, no record, no tags, or a record that cannot
    // be tagged. updateTags leaves an undo entry "Tags", the others none; all
    // commit with KOperationTags.
    bool updateTags(const QVariant& tags, KRecord* record);
    bool setTags(const QVariant& tags, KRecord* record);
    bool addTags(const QVariant& tags, KRecord* record);
    // The tag of that name (cleaned: no feeds, trimmed, form C) whose title
    // equals it; the tags of that name; the first tag / every tag one of
    // whose aliases is the name. nullopt / null for none.
    KRecord* lookupTagNamed(const QString& name);
    std::optional<kernel::NodeArray> lookupTagsNamed(const QString& name);
    KRecord* lookupTagByAlias(const QString& name);
    std::optional<kernel::NodeArray> lookupTagsByAlias(const QString& name);
    // The record of that ID when it is a tag.
    KRecord* tagWithID(quint32 recordID) const;
    // Every tag, and every tag's title, in the kernel's order; nullopt
    // without a record net.
    std::optional<kernel::NodeArray> tags() const;
    std::optional<QStringList> tagStrings() const;
    // The records below the tags of each name (subtags included): all of
    // them (any NO: their intersection, empty as soon as one name finds no
    // tag) or any of them (their union, names without a tag skipped).
    // nullopt for no names, or when the first name (all) or every name (any)
    // finds no tag.
    std::optional<kernel::NodeArray> lookupRecordsWithTags(const QStringList& names, bool any);
    // A tag name as tags are named: feeds removed, trimmed, form C.
    static QString cleanTagName(const QString& name);

    // --- Analysis: similar and context words, see-also, classification,
    //     automatic classification and grouping, topics, concordance
    //     (KBase2ClassifySeeAlso.cpp, KBase2ClassifyAuto.cpp; the helper
    //     classes in KBase2Classify.h). Signal lists are best first; the
    //     pointers to a limit may be null, and where an operation writes
    //     through one it writes the threshold it applied.
    using SignalList = kernel::SignalList;
    // Words used in the context of word in the text net (records flagged
    // excludeFromSeeAlso aside); empty for a nil, empty, unknown or
    // single-occurrence word. Takes the brain lock.
    SignalList similarWords(const QString& word);
    // Every open database's lists joined in registry order; nullopt when
    // none is open.
    static std::optional<SignalList> similarWordsOfAllKBases(const QString& word);
    // Text-net words spelled like word (analogy at least limit); nullopt
    // when word gives no atom.
    std::optional<SignalList> fuzzyWords(const QString& word, float limit);
    static std::optional<SignalList> fuzzyWordsOfAllKBases(const QString& word, float limit);
    // No summary is made: always a null string.
    static QString summarizeText(const QString& text);

    // See-also: records resembling a record, a text or a picture. The short
    // forms use the counts 10 and 0 and make the list non-linear.
    std::optional<SignalList> seeAlsoForRecord(KRecord* record);
    std::optional<SignalList> seeAlsoForRecord(KRecord* record, quint32 count1, quint32 count2,
                                               float* limit, bool nonLinear);
    std::optional<SignalList> seeAlsoForString(const QString& string);
    std::optional<SignalList> seeAlsoForString(const QString& string, quint32 count1,
                                               quint32 count2, float* limit, bool nonLinear);
    std::optional<SignalList> seeAlsoForText(KRecord* record, float* limit, bool exclude);
    std::optional<SignalList> seeAlsoForText(KRecord* record, quint32 count1, quint32 count2,
                                             float* limit, bool nonLinear, bool exclude);
    std::optional<SignalList> seeAlsoForImage(KRecord* record, float* limit);
    std::optional<SignalList> seeAlsoForImage(KRecord* record, quint32 count1, quint32 count2,
                                              float* limit, bool nonLinear);
    std::optional<SignalList> seeAlsoForImageCharacteristic(kernel::Node* characteristic,
                                                            const kernel::NodeArray* images,
                                                            float* limit, bool exclude);
    std::optional<SignalList> seeAlsoForImageCharacteristic(kernel::Node* characteristic,
                                                            const kernel::NodeArray* images,
                                                            quint32 count1, quint32 count2,
                                                            float* limit, bool exclude);

    // Classification: groups ranked for a record or a text. groups null:
    // every group; seeAlso (may be null) receives the see-also list the
    // ranking came from, made for display.
    std::optional<SignalList> classifyRecord(KRecord* record);
    std::optional<SignalList> classifyRecord(KRecord* record, const QList<KRecord*>* groups,
                                             quint32 count1, quint32 count2, float* limit,
                                             std::optional<SignalList>* seeAlso);
    std::optional<SignalList> classifyString(const QString& string);
    std::optional<SignalList> classifyString(const QString& string, const QList<KRecord*>* groups,
                                             quint32 count1, quint32 count2, float* limit,
                                             std::optional<SignalList>* seeAlso);
    // Ranks groups from a see-also list (record null for a text).
    std::optional<SignalList> _classifySeeResults(const std::optional<SignalList>& seeResults,
                                                  KRecord* record, const QList<KRecord*>* groups,
                                                  quint32 count1, quint32 count2, float* limit,
                                                  std::optional<SignalList>* seeAlso);

    // Automatic classification: the groups to file record in, or nullopt
    // when the decision is not clear. classifies null: classify now (with
    // the candidate groups, null for all); limit is required.
    std::optional<QList<KRecord*>> autoClassifyRecord(KRecord* record, const QList<KRecord*>* groups,
                                                      const SignalList* classifies, float* limit);
    std::optional<QList<KRecord*>> autoClassifyRecord(KRecord* record, const SignalList* classifies,
                                                      float* limit)
    {
        return autoClassifyRecord(record, nullptr, classifies, limit);
    }
    std::optional<QList<KRecord*>> autoClassifyRecord(KRecord* record,
                                                      const QList<KRecord*>* groups);
    // The record's own database decides (empty without one).
    static QList<KRecord*> autoClassifyRecordInItsKBase(KRecord* record);

    // Automatic grouping: appends to groups one list of records per group
    // of similar records (never a group of one). text YES groups by text,
    // NO the pictures without words. NO when the user stopped it through
    // progress, else YES.
    bool autoGroupRecords(const QList<KRecord*>& records, QList<QList<KRecord*>>* groups, bool text,
                          ProgressHandler* progress);
    // The most records one grouping compares (its matrix is n x n).
    static constexpr qsizetype kMaximumAutoGroupedRecords = 23170;
    // The title of the first record; null for none.
    static QString nameForAutoGroupedRecords(const QList<KRecord*>& records);

    // Topics of a text field: words of minimum..maximum characters (letters
    // only unless alphaNumeric); nullopt for a null content.
    std::optional<SignalList> topicsForContent(kernel::Node* content, quint32 minimum,
                                               quint32 maximum, bool alphaNumeric);
    // Fills dataSource with the words of content, each once. YES when it
    // holds at least one word afterwards. Takes the brain lock.
    bool calculateConcordanceForContent(kernel::Node* content, ConcordanceDataSource* dataSource,
                                        quint32 minimum, quint32 maximum, bool alphaNumeric);
    void resetConcordanceKeys();

    // The stimulations the analysis uses; null restores the kernel's own
    // (tests hand in a double).
    static void setAnalysisKernel(AnalysisKernel* kernel);
    static AnalysisKernel& analysisKernel();

private:
    std::unique_ptr<QSet<QString>> _wikiStrings;

private:
    friend struct KBase2TestAccess;

    // Empties the registry (for tests that need the state before any add).
    static void forgetRegistry();
    void clearFields();
    void scheduleFlush(double delay);
    // Makes the word lists the first searches would make, a slice at a
    // time on the idle time after an open.
    void prepareSearchesWhenIdle();
    void hashClearPassword();

    platform::UserDefaults* _prefs = nullptr;
    std::unique_ptr<kernel::Brain> _brain;
    kernel::Net* _databaseNet = nullptr;
    kernel::Net* _titleNet = nullptr;
    kernel::Net* _urlNet = nullptr;
    kernel::Net* _pathNet = nullptr;
    kernel::Net* _textNet = nullptr;
    kernel::Net* _commentsNet = nullptr;
    kernel::Net* _keysNet = nullptr;
    kernel::Net* _imageCharacteristicNet = nullptr;
    kernel::Net* _imageThumbnailNet = nullptr;
    kernel::Net* _mdNet = nullptr;
    KRecord* _rootGroup = nullptr;
    KRecord* _trashGroup = nullptr;
    KRecord* _tagsGroup = nullptr;
    KRecord* _incomingGroup = nullptr;
    QString resolvedPath_;
    QString filesPath_;
    QString backupFolder_;
    qint32 _lockedBrain = 0;
    qint32 _lockedPlugins = 0;
    qint32 _lockedStream = 0;
    std::unique_ptr<platform::FileEventStream> _streamRef;
    bool _shouldFlush = false;
    bool _readOnly = true;
    bool _rebuilding = false;
    bool _converting = false;
    bool _synchronizing = false;
    bool _authenticated = false;
    OpenProblem _openProblem = OpenProblem::None;
    bool _showHolderRequested = false;
    QVariantMap _settings;
    bool _hasSettings = false;
    quint32 _kbaseID = 0;
    double _openDate = 0.0;
    double _wikiStringsModification = 0.0;
    double _lastFilesEvent = 0.0;
    bool _onlyMashedWords = false;
    bool _dontLinkToGroups = false;
    quint32 _searchKey1 = 0;
    quint32 _searchKey2 = 0;
    quint32 _searchWhat = 0;
    std::unique_ptr<CachedItemImages> _cachedItemImages;
};
