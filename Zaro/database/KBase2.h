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

#include "Zaro/database/KBaseServices.h"
#include "Zaro/record/KNet.h"
#include "Zaro/record/KRecordBase.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

namespace kernel {
class Brain;
class Net;
class Node;
} // namespace kernel
namespace platform {
class UserDefaults;
}
class KRecord;
class KRecordNodeFactory;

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

class KBase2 : public QObject, public KNetDatabase, public KRecordBase {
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
    KRecord* rootGroup() const { return _rootGroup; }
    KRecord* trashGroup() const override { return _trashGroup; }
    KRecord* tagsGroup() const override { return _tagsGroup; }
    KRecord* incomingGroup() const { return _incomingGroup; }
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
    QString displayName() const;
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
    bool addToLastDestinations(KRecord* record);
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
    double lastFilesEvent() const { return _lastFilesEvent; }

    // The cache of the last term search, forgotten at every flush.
    void invalidateSearchKeys();

private:
    friend struct KBase2TestAccess;

    // Empties the registry (for tests that need the state before any add).
    static void forgetRegistry();
    void clearFields();
    void scheduleFlush(double delay);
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
    qint32 _lockedGUI = 0;
    qint32 _lockedPlugins = 0;
    qint32 _lockedStream = 0;
    bool _shouldFlush = false;
    bool _readOnly = true;
    bool _rebuilding = false;
    bool _converting = false;
    bool _synchronizing = false;
    bool _authenticated = false;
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
};
