// The database object: fields, set-up and invalidation, the registry of
// open databases, look-ups, trash queries and plain accessors.
#include "Zaro/database/KBase2.h"
#include "platform/FileEventStream.h"

#include "Classes/text/Paths.h"
#include "Classes/text/TypedDictionary.h"
#include "Zaro/database/PasswordHash.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Brain.h"
#include "platform/Base.h"
#include "platform/Dates.h"
#include "platform/DelayedPerform.h"
#include "platform/UserDefaults.h"

#include <QtCore/QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

// Created on the first insertion, never freed.
QList<KBase2*>* registry = nullptr;
// Process-wide; IDs are never reused within a run.
quint32 nextKBaseID = 1;
// The nets' back-pointer to their database.
QHash<const kernel::Net*, KBase2*>& netOwners()
{
    // Built at the first call and shared by every database. It holds bare pointers, so
    // setUpWithBrain() enters the nets and invalidate() takes them out before the brain goes; an
    // entry left behind would lead a look-up to a database that no longer holds the net.
    static QHash<const kernel::Net*, KBase2*> owners;
    return owners;
}

// These four keys are part of the stored settings. Changing one would hide the values that
// existing databases have saved under it.
const QString kNameKey = QStringLiteral("DatabaseName");
const QString kCommentsKey = QStringLiteral("DatabaseComments");
const QString kUserKey = QStringLiteral("DatabaseUser");
const QString kPasswordKey = QStringLiteral("DatabasePassword");

// The account name by the real user ID, else the USER environment variable. Empty when neither
// gives one.
QString loginName()
{
    // The entry lies in storage the C library reuses for later calls, so the name is copied into a
    // QString at once.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

// A node of a net that links nodes, as the kernel makes them.
class DatabaseNodeFactory : public KRecordNodeFactory {
public:
    // An init without a net counts as net 0, so its container becomes a record.
    kernel::Node* createContainer(const kernel::NodeInit& init) override
    {
        const int net = init.net ? init.net->index() : 0;
        switch (KBase2::containerClassForNet(net, nullptr)) {
        case KBase2::NodeClass::Record:
            return KRecordNodeFactory::createContainer(init);
        case KBase2::NodeClass::Node:
            return new kernel::Node(init);
        // Leaves the switch for the TreeNode made below, which also serves as the return for a
        // value outside the three cases.
        case KBase2::NodeClass::TreeNode:
            break;
        }
        return new kernel::TreeNode(init);
    }
    // atomicClassForNet() answers only Node or TreeNode, so one test is enough. An atom is never a
    // record, not even in net 0.
    kernel::Node* createAtomic(const kernel::NodeInit& init) override
    {
        const int net = init.net ? init.net->index() : 0;
        if (KBase2::atomicClassForNet(net, nullptr) == KBase2::NodeClass::Node)
            return new kernel::Node(init);
        return new kernel::TreeNode(init);
    }
};

} // namespace

KBase2::KBase2()
{
    _prefs = &platform::UserDefaults::standardUserDefaults();
    // This also sets the brain lock's depth to 0, which invalidate() by itself would not do.
    clearFields();
    invalidate();
}

KBase2::~KBase2()
{
    // Runs while the members still exist, because the services are handed this object to drop what
    // they keep for it.
    invalidate();
    // The registry keeps no pointer to a database that is gone.
    if (registry) registry->removeAll(this);
    _prefs = nullptr;
}

// Resets the fields only. It drops the brain without taking its nets out of netOwners(), so it
// suits an object that has not been set up; a database in use has to go through invalidate().
void KBase2::clearFields()
{
    _brain.reset();
    _databaseNet = _titleNet = _urlNet = _pathNet = _textNet = nullptr;
    _commentsNet = _keysNet = _imageCharacteristicNet = _imageThumbnailNet = _mdNet = nullptr;
    _rootGroup = _trashGroup = _tagsGroup = _incomingGroup = nullptr;
    resolvedPath_.clear();
    filesPath_.clear();
    backupFolder_.clear();
    _lockedBrain = _lockedPlugins = _lockedStream = 0;
    _shouldFlush = _rebuilding = _converting = _synchronizing = _authenticated = false;
    _readOnly = true;
    _settings.clear();
    _hasSettings = false;
    _kbaseID = 0;
    _openDate = _wikiStringsModification = _lastFilesEvent = 0.0;
    _onlyMashedWords = _dontLinkToGroups = false;
    _searchKey1 = _searchKey2 = _searchWhat = 0;
}

bool KBase2::setUpWithBrain(std::unique_ptr<kernel::Brain> brain, const QString& resolvedPath,
                            const QString& filesPath, bool readOnly)
{
    // Tested before invalidate(), so a null brain leaves a database that is already set up
    // untouched.
    if (!brain) return false;
    // Detaches an earlier brain first, so one object can be set up again and again.
    invalidate();
    _brain = std::move(brain);
    // The position in this array is the kernel's net index: 0 is the record net, 9 is _mdNet.
    // netAtIndex() repeats the same order, so the two lists must change together.
    kernel::Net** fields[] = {
        &_databaseNet,       &_titleNet,    &_urlNet,  &_pathNet,
        &_textNet,           &_commentsNet, &_keysNet, &_imageCharacteristicNet,
        &_imageThumbnailNet, &_mdNet};
    for (int i = 0; i < 10; ++i) {
        *fields[i] = _brain->neuralNetAtIndex(i);
        // A net the brain does not have leaves its field null, and the look-ups then have to cope
        // with that.
        if (!*fields[i]) continue;
        netOwners().insert(*fields[i], this);
        if (auto* net = dynamic_cast<KNet*>(*fields[i])) net->setKBase(this);
    }
    KRecordBase::setBaseOfBrain(_brain.get(), this);
    resolvedPath_ = resolvedPath;
    filesPath_ = filesPath;
    // Cuts trailing slashes but keeps a lone one: "/a/b//" becomes "/a/b", while "/" stays "/".
    while (filesPath_.size() > 1 && filesPath_.endsWith(u'/'))
        filesPath_.chop(1);
    // Either side can make the database read-only. A caller asking for a writable one does not
    // override a brain that opened read-only.
    _readOnly = readOnly || _brain->readOnly();
    // Must come after _readOnly is settled, since invalidate() above has dropped the lists and
    // only a writable database gets new ones.
    if (!_readOnly) createUndoBuffer();
    _openDate = platform::referenceSecondsNow();
    readSettings();
    // IDs start at 1, so 0 marks an object that is not set up. Setting the same object up twice
    // gives it two different IDs, and an ID kept from the first time no longer matches.
    _kbaseID = nextKBaseID++;
    return true;
}

// Stores plain pointers without taking ownership. Call it after setUpWithBrain(), whose
// invalidate() clears all four.
void KBase2::setSpecialGroups(KRecord* rootGroup, KRecord* trashGroup, KRecord* tagsGroup,
                              KRecord* incomingGroup)
{
    _rootGroup = rootGroup;
    _trashGroup = trashGroup;
    _tagsGroup = tagsGroup;
    _incomingGroup = incomingGroup;
}

// Takes the database back to the unopened state and may run repeatedly: the constructor, each
// set-up and the destructor call it. Without a brain the part that detaches the nets is skipped.
void KBase2::invalidate()
{
    KBaseServices* services = KBaseServices::shared();
    // No flush or reload of this database may fire later.
    platform::DelayedPerform::shared().cancelAll(this);
    invalidateUndoBuffer();
    services->invalidateUndoBuffer(*this);
    invalidatePaths();
    services->releaseCachedItemImages(*this);
    // The next set-up starts a cache of its own.
    _cachedItemImages.reset();
    // The nets can only be reached through the brain, so they are detached from this database
    // before the brain is released.
    if (_brain) {
        for (int i = 0; i < 10; ++i)
            if (kernel::Net* net = _brain->neuralNetAtIndex(i)) {
                netOwners().remove(net);
                if (auto* knet = dynamic_cast<KNet*>(net)) knet->setKBase(nullptr);
            }
        KRecordBase::setBaseOfBrain(_brain.get(), nullptr);
        _brain.reset();
    }
    services->releaseWikiStrings(*this);
    releaseWikiStrings();
    services->releaseReloadQueue(*this);
    _lockedPlugins = _lockedStream = 0;
    _openDate = 0.0;
    _settings.clear();
    _hasSettings = false;
    _synchronizing = _converting = _shouldFlush = _rebuilding = _authenticated = false;
    // Unsettled entries stay in the journal file for the next open.
    _filesJournal.clear();
    _filesJournalWritten = _filesJournalNameSynced = false;
    _readOnly = true;
    _kbaseID = 0;
    // These and the net fields are bare pointers into what the brain held. They must not outlive
    // it, or recordWithID() and the trash queries would follow them.
    _rootGroup = _trashGroup = _tagsGroup = _incomingGroup = nullptr;
    _databaseNet = _titleNet = _urlNet = _pathNet = _textNet = nullptr;
    _commentsNet = _keysNet = _imageCharacteristicNet = _imageThumbnailNet = _mdNet = nullptr;
    invalidateSearchKeys();
    // The brain lock's depth is left alone: balanced unlocks bring it back.
}

// Leaves the three paths null, after which fileName() and downloadsPath() answer null too. The
// event stream goes with them, since it watches the files folder.
void KBase2::invalidatePaths()
{
    resolvedPath_ = QString();
    filesPath_ = QString();
    backupFolder_ = QString();
    KBaseServices::shared()->disableStream(*this);
    _streamRef.reset();
}

// Nets 7 and 8, the picture characteristics and thumbnails, hold plain nodes; any other number
// gives a TreeNode. size may be null when only the class is wanted.
KBase2::NodeClass KBase2::atomicClassForNet(int net, quint32* size)
{
    const bool plain = net == 7 || net == 8;
    if (size) *size = plain ? sizeof(kernel::Node) : sizeof(kernel::TreeNode);
    return plain ? NodeClass::Node : NodeClass::TreeNode;
}

// Differs from the atoms in net 0 alone: there a container is a KRecord while an atom is a
// TreeNode. Net 4 gives TreeNode for both, net 8 gives Node for both.
KBase2::NodeClass KBase2::containerClassForNet(int net, quint32* size)
{
    if (net == 0) {
        if (size) *size = sizeof(KRecord);
        return NodeClass::Record;
    }
    return atomicClassForNet(net, size);
}

KRecordNodeFactory* KBase2::nodeFactory()
{
    // One factory without state serves all databases. It stays owned here, so a caller must not
    // delete it.
    static DatabaseNodeFactory factory;
    return &factory;
}

std::optional<kernel::NodeArray> KBase2::smartGroupChildren(KRecord* smartGroup)
{
    return KBaseServices::shared()->smartGroupChildren(*this, smartGroup);
}

bool KBase2::smartGroupShouldReloadAfterOperation(KRecord* smartGroup, quint32 operation)
{
    return KBaseServices::shared()->smartGroupShouldReloadAfterOperation(*this, smartGroup,
                                                                         operation);
}

bool KBase2::addTagsFrom(KRecord* record, KRecord* other, bool replicants)
{
    return KBaseServices::shared()->addTagsFrom(*this, record, other, replicants);
}

std::optional<QList<KRecord*>> KBase2::prepareTags(const QVariant& tags, KRecord* record,
                                                   bool replicate, bool move)
{
    return KBaseServices::shared()->prepareTags(*this, tags, record, replicate, move);
}

// --- Registry ---------------------------------------------------------------

void KBase2::addKBase(KBase2* kbase)
{
    // The list is made even when kbase is null, so KBases() is not null after any call.
    if (!registry) registry = new QList<KBase2*>;
    // A database already listed keeps its place; setCurrentKBase() is what brings it forward.
    if (!kbase || registry->contains(kbase)) return;
    registry->prepend(kbase);
}

// Appended, so it becomes the current database only when the list was empty. There is no test for
// duplicates here, and removeKBase() takes out every entry of the database.
void KBase2::addTemporaryKBase(KBase2* kbase)
{
    if (!registry) registry = new QList<KBase2*>;
    if (kbase) registry->append(kbase);
}

// The emptied list itself stays. When the first entry goes, the next one becomes current without a
// menu update from here.
void KBase2::removeKBase(KBase2* kbase)
{
    if (kbase && registry) registry->removeAll(kbase);
}

// YES only when the order changed. An unknown database (index -1) and the one already current
// (index 0) both answer NO and leave the menus alone. With A, B, C listed, choosing C gives C, A,
// B.
bool KBase2::setCurrentKBase(KBase2* kbase)
{
    if (!kbase || !registry) return false;
    const qsizetype index = registry->indexOf(kbase);
    if (index <= 0) return false;
    registry->move(index, 0);
    KBaseServices::shared()->updateMenus();
    return true;
}

void KBase2::forgetRegistry()
{
    delete registry;
    registry = nullptr;
}

KBase2* KBase2::currentKBase()
{
    return registry && !registry->isEmpty() ? registry->first() : nullptr;
}

// This is the live list and not a copy, so adding or removing a database changes it under a caller
// who is iterating.
const QList<KBase2*>* KBase2::KBases()
{
    return registry;
}

int KBase2::numberOfKBases()
{
    return registry ? int(registry->size()) : 0;
}

// Searches in registry order, so the current database is asked first.
KBase2* KBase2::KBaseForPath(const QString& path)
{
    if (path.isNull() || !registry) return nullptr;
    for (KBase2* kbase : *registry)
        if (kbase->isEqualToPath(path)) return kbase;
    return nullptr;
}

KBase2* KBase2::KBaseForBrain(const kernel::Brain* brain)
{
    // The null test matters: a registered database that is not set up has a null brain and would
    // otherwise match a null argument.
    if (!brain || !registry) return nullptr;
    for (KBase2* kbase : *registry)
        if (kbase->brain() == brain) return kbase;
    return nullptr;
}

// Null covers several cases: no records, records of different databases, and records of no open
// database. A null entry counts as belonging to none, so mixed with owned records it gives null as
// well.
KBase2* KBase2::commonKBaseForSelection(const QList<KRecord*>& records)
{
    if (records.isEmpty()) return nullptr;
    KBase2* first = kbaseOfNode(records.first());
    for (const KRecord* record : records)
        if (kbaseOfNode(record) != first) return nullptr;
    return first;
}

// Answers only when no browser window shows a database other than kbase, and then gives the first
// registered one without a window. With A and B open and windows on A alone, the answer for A is
// B; one window on B makes it null.
KBase2* KBase2::otherKBase(KBase2* kbase)
{
    if (!registry || !kbase) return nullptr;
    KBaseServices* services = KBaseServices::shared();
    for (KBase2* shown : services->databasesOfBrowserWindows())
        if (shown != kbase) return nullptr;
    for (KBase2* candidate : *registry)
        if (candidate != kbase && !services->hasBrowserWindowForKBase(*candidate)) return candidate;
    return nullptr;
}

KBase2* KBase2::kbaseOfNode(const kernel::Node* node)
{
    return node && node->net() ? netOwners().value(node->net(), nullptr) : nullptr;
}

// --- Look-ups ---------------------------------------------------------------

KRecord* KBase2::recordWithID(quint32 id) const
{
    // The root is answered from its field and not looked up in the net, so it is null until the
    // special groups are set.
    if (id == kRootID) return _rootGroup;
    if (!_databaseNet || id > kRootID) return nullptr;
    // A row that is not a KRecord answers null.
    return dynamic_cast<KRecord*>(_databaseNet->rowWithID(id));
}

// This and the three look-ups below filter recordWithID(): a record of the wrong kind gives null,
// just as an unknown ID does.
KRecord* KBase2::contentWithID(quint32 id) const
{
    KRecord* record = recordWithID(id);
    return record && record->isContent() ? record : nullptr;
}

KRecord* KBase2::groupWithID(quint32 id) const
{
    KRecord* record = recordWithID(id);
    return record && record->isGroup() ? record : nullptr;
}

KRecord* KBase2::containerWithID(quint32 id) const
{
    KRecord* record = recordWithID(id);
    return record && record->isContainer() ? record : nullptr;
}

KRecord* KBase2::nodeWithID(quint32 id) const
{
    KRecord* record = recordWithID(id);
    return record && record->isNode() ? record : nullptr;
}

// Keeps order and duplicates, but the result can be shorter than ids, so positions need not match.
// IDs 5, 5, 9 with no record 9 give two entries.
QList<KRecord*> KBase2::recordsWithIDs(const QList<quint32>& ids) const
{
    QList<KRecord*> records;
    records.reserve(ids.size());
    for (quint32 id : ids)
        if (KRecord* record = recordWithID(id)) records.append(record);
    return records;
}

QList<quint32> KBase2::IDsOfRecords(const QList<KRecord*>& records)
{
    QList<quint32> ids;
    ids.reserve(records.size());
    for (const KRecord* record : records)
        if (record) ids.append(record->krecordID());
    return ids;
}

bool KBase2::containsRecord(const KRecord* record) const
{
    return record && isValid() && kbaseOfNode(record) == this;
}

// An empty list answers NO, and one null or foreign record is enough for NO.
bool KBase2::containsRecords(const QList<KRecord*>& records) const
{
    if (records.isEmpty()) return false;
    for (const KRecord* record : records)
        if (!containsRecord(record)) return false;
    return true;
}

// The root's direct children in table order. Empty when there is no root or it has no child table.
QList<KRecord*> KBase2::rootRecords() const
{
    QList<KRecord*> records;
    kernel::Table* table = _rootGroup ? _rootGroup->childTable() : nullptr;
    if (!table) return records;
    for (kernel::Node* row : table->rows())
        if (auto* record = dynamic_cast<KRecord*>(row)) records.append(record);
    return records;
}

// --- Trash ------------------------------------------------------------------

bool KBase2::isTrashNotEmpty() const
{
    kernel::Table* table = _trashGroup ? _trashGroup->childTable() : nullptr;
    return table && table->numberOfRows() > 0;
}

bool KBase2::canTrashBeEmptied() const
{
    return !_readOnly && isTrashNotEmpty();
}

bool KBase2::trashContainsExternals() const
{
    // This test also guarantees that the trash group and its child table exist, which the loop
    // below relies on.
    if (!isTrashNotEmpty()) return false;
    QList<KRecord*> children;
    for (kernel::Node* row : _trashGroup->childTable()->rows())
        if (auto* record = dynamic_cast<KRecord*>(row)) children.append(record);
    return KBaseServices::shared()->selectionHasDeepExternals(children);
}

// Counts the records at every depth, whereas isTrashNotEmpty() looks only at the direct rows.
qint32 KBase2::numberOfItemsInTrash() const
{
    return _trashGroup ? _trashGroup->numberOfDeepChildren() : 0;
}

bool KBase2::isAnyTrashNotEmpty()
{
    if (registry)
        for (KBase2* kbase : *registry)
            if (kbase->isTrashNotEmpty()) return true;
    return false;
}

bool KBase2::canAnyTrashBeEmptied()
{
    if (registry)
        for (KBase2* kbase : *registry)
            if (kbase->canTrashBeEmptied()) return true;
    return false;
}

bool KBase2::anyTrashContainsExternals()
{
    if (registry)
        for (KBase2* kbase : *registry)
            if (kbase->trashContainsExternals()) return true;
    return false;
}

qint32 KBase2::numberOfItemsInAllTrashes()
{
    // Summed in 64 bits and capped on return. Two trashes of 1,500,000,000 items make
    // 3,000,000,000 and answer 2,147,483,647, where a plain narrowing would turn negative.
    qint64 sum = 0;
    if (registry)
        for (KBase2* kbase : *registry)
            sum += kbase->numberOfItemsInTrash();
    return qint32(qMin<qint64>(sum, 0x7FFFFFFF));
}

// --- Accessors ----------------------------------------------------------------

kernel::Net* KBase2::netAtIndex(int index) const
{
    const kernel::Net* const nets[] = {
        _databaseNet,       _titleNet,    _urlNet,  _pathNet,
        _textNet,           _commentsNet, _keysNet, _imageCharacteristicNet,
        _imageThumbnailNet, _mdNet};
    // An index outside 0 to 9 gives null. The cast only undoes the const that the array's element
    // type added.
    return index >= 0 && index < 10 ? const_cast<kernel::Net*>(nets[index]) : nullptr;
}

QString KBase2::path() const
{
    return _brain ? _brain->path() : QString();
}

QString KBase2::abbreviatedPath() const
{
    const QString p = path();
    return p.isNull() ? p : varno::stringByAbbreviatingWithTildeInPath(p);
}

// Only the last extension is cut: a package "/a/b.c.d" gives "b.c".
QString KBase2::fileName() const
{
    return resolvedPath_.isEmpty() ? QString() : QFileInfo(resolvedPath_).completeBaseName();
}

QString KBase2::downloadsPath() const
{
    return resolvedPath_.isEmpty() ? QString() : resolvedPath_ + QStringLiteral("/Downloads");
}

bool KBase2::isEqualToPath(const QString& path) const
{
    if (!isValid() || path.isNull()) return false;
    // A plain text comparison with the resolved path and the brain's own path. Another spelling of
    // the same place, such as an extra trailing slash, does not match.
    return path == resolvedPath_ || path == this->path();
}

QString KBase2::name() const
{
    return varno::stringForKey(_settings, kNameKey, emptyString);
}

QString KBase2::comments() const
{
    return varno::stringForKey(_settings, kCommentsKey, emptyString);
}

QString KBase2::password() const
{
    return varno::stringForKey(_settings, kPasswordKey, emptyString);
}

// An empty stored user counts as none, so a database without a login reports the account name of
// whoever runs the program.
QString KBase2::user() const
{
    const QString stored = varno::stringForKey(_settings, kUserKey);
    return stored.isEmpty() ? loginName() : stored;
}

QString KBase2::displayName() const
{
    const QString stored = name();
    return stored.isEmpty() ? fileName() : stored;
}

// Changes the dictionary only; the file is written at the next synchronizeSettings(). A null name
// is stored as an empty value, whereas the form with four arguments removes the key.
void KBase2::setName(const QString& name)
{
    _settings.insert(kNameKey, name.isNull() ? emptyString : name);
    _hasSettings = true;
}

void KBase2::setComments(const QString& comments)
{
    _settings.insert(kCommentsKey, comments.isNull() ? emptyString : comments);
    _hasSettings = true;
}

void KBase2::setUser(const QString& user, const QString& password)
{
    if (user.isNull())
        _settings.remove(kUserKey);
    else
        _settings.insert(kUserKey, user);
    if (password.isNull())
        _settings.remove(kPasswordKey);
    else
        _settings.insert(kPasswordKey, zaro::hashPassword(password));
    // Set before the write, because synchronizeSettings() writes nothing without a dictionary.
    _hasSettings = true;
    synchronizeSettings();
}

void KBase2::setName(const QString& name, const QString& comments, const QString& user,
                     const QString& password)
{
    // A null value removes its key, while an empty one is stored.
    auto store = [this](const QString& key, const QString& value) {
        if (value.isNull())
            _settings.remove(key);
        else
            _settings.insert(key, value);
    };
    store(kUserKey, user);
    // A null password is passed on unhashed, so that store() sees the null and removes the key.
    store(kPasswordKey, password.isNull() ? password : zaro::hashPassword(password));
    store(kNameKey, name);
    store(kCommentsKey, comments);
    _hasSettings = true;
    // One write after all four keys, so the file does not pass through a state holding only some
    // of them.
    synchronizeSettings();
}

bool KBase2::checkPassword(const QString& password)
{
    const QString stored = this->password();
    if (stored.isEmpty()) return true;
    // A null password is checked as an empty one.
    if (!zaro::verifyPassword(password.isNull() ? QStringLiteral("") : password, stored))
        return false;
    // A clear value from an older version leaves the disk now, not at some
    // later write.
    if (!zaro::isHashedPassword(stored)) synchronizeSettings();
    return true;
}

// A value already hashed is left alone, so repeated calls never hash a hash. Only the dictionary
// changes; writing it is up to the caller.
void KBase2::hashClearPassword()
{
    const QString stored = password();
    if (!stored.isEmpty() && !zaro::isHashedPassword(stored))
        _settings.insert(kPasswordKey, zaro::hashPassword(stored));
}

// Without a brain the path is null and the text is "KBase2 <>".
QString KBase2::description() const
{
    return QStringLiteral("KBase2 <%1>").arg(abbreviatedPath());
}
