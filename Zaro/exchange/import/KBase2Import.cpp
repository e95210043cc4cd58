/*
 * Imports files and folders into a KBase2 in two passes over the same tree: a count that gives the
 * progress panel its total, then a walk that makes groups and records. openFiles checks the
 * destination, takes the brain lock, runs both passes and then reloads, unlocks and flushes. A
 * Walk carries the shared state through the recursion: the stack of open groups, the records made
 * so far, the cached hidden lists and the stop flag. walkLevel sorts each item into folder,
 * skipped item or file, and hands a file on as SingleFileOptions. The shorter entry points fill in
 * those same options, and the rebuilding flag changes how links, kinds and the event stream are
 * treated throughout.
 */
#include "Zaro/exchange/import/KBase2Import.h"

#include "Classes/files/Aliases.h"
#include "Classes/files/FileAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/files/FolderWalk.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/record/KRecord.h"
#include "platform/Clock.h"
#include "platform/Coding.h"
#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStorageInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

QString localized(const char* english)
{
    return QCoreApplication::translate("Localizable", english);
}

// The last component with trailing slashes dropped: "/a/b//" gives "b". The root "/" keeps its
// single slash and gives an empty name, which isSkipped then rejects.
QString nameOf(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// A path whose only slash is the leading one, or that has none, yields "/", so the result is not
// empty: "/a" gives "/" and "/a/b" gives "/a".
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// What the file system says of an item, links not followed.
struct ItemFlags {
    bool exists = false;
    bool link = false;
    bool folder = false; // a real folder, not a link to one
    bool linkToFolder = false;
    bool dangling = false; // a link that leads nowhere
    bool package = false;
    bool volume = false;
    // A named pipe, a socket or a device (for a link: its target's kind):
    // never opened, since an open or a read could wait for ever.
    const char* special = nullptr;
};

ItemFlags flagsOf(const QString& path)
{
    ItemFlags flags;
    struct stat st {};
    const QByteArray encoded = platform::fileSystemName(path);
    // When lstat fails all flags stay false, so the item counts neither as a folder nor as a link
    // and goes on to the kind decision like a plain file.
    if (::lstat(encoded.constData(), &st) != 0) return flags;
    flags.exists = true;
    flags.link = S_ISLNK(st.st_mode);
    if (flags.link) {
        struct stat target {};
        // stat follows the link where lstat did not, so its failure means that the target cannot
        // be reached. The folder flag stays false for a link, which keeps walksInto from entering
        // it.
        if (::stat(encoded.constData(), &target) != 0) {
            flags.dangling = true;
            return flags;
        }
        flags.linkToFolder = S_ISDIR(target.st_mode);
        flags.special = specialFileKind(target.st_mode);
        return flags;
    }
    flags.special = specialFileKind(st.st_mode);
    flags.folder = S_ISDIR(st.st_mode);
    if (flags.folder) {
        flags.package = varno::isPackageAtPath(path);
        // A mount point lies on another device than its parent.
        struct stat parent {};
        const QByteArray up = platform::fileSystemName(folderOf(path));
        // For "/mnt/disk" this compares the devices of "/mnt" and "/mnt/disk"; differing numbers
        // mark a volume. If the parent cannot be read the flag stays false.
        flags.volume = path != QLatin1String("/") && ::stat(up.constData(), &parent) == 0 &&
                       parent.st_dev != st.st_dev;
    }
    return flags;
}

// The path with every link resolved, through the file system's own bytes.
QString canonicalPathOf(const QString& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(platform::fileSystemName(path).constData(), resolved)) return QString();
    return platform::pathFromFileSystemName(resolved);
}

// Why a folder cannot be listed, or null when it can.
QString folderReadError(const QString& folder)
{
    DIR* dir = ::opendir(platform::fileSystemName(folder).constData());
    if (!dir) return QString::fromLocal8Bit(std::strerror(errno));
    ::closedir(dir);
    return QString();
}

// The log entry of an item left out.
void logSkipped(const QString& path, const QString& why)
{
    KBaseServices::shared()->addPathToLog(path, why);
}

// A package is imported as one file although it is a folder on disk. A mounted volume that looks
// like a package is still walked, because it holds separate items.
bool walksInto(const ItemFlags& flags)
{
    return flags.folder && (!flags.package || flags.volume);
}

// The number of open plug-in locks per database, keyed by address. A database without a lock has
// no entry, so each lockPlugins needs its unlockPlugins before the database is destroyed;
// otherwise a later one at the same address would inherit the count.
QHash<const KBase2*, int>& pluginLocks()
{
    static QHash<const KBase2*, int> locks;
    return locks;
}

} // namespace

// The state of one import call.
struct KBase2Import::Walk {
    KBase2Import::OpenFilesOptions options;
    ImportServices* services = nullptr;
    ImportProgress* handler = nullptr; // null: this call shows no progress
    KRecord* destination = nullptr;
    // walkLevel pushes a group before it descends and pops it afterwards, so the last one is the
    // parent of the items at hand. When the list is empty the destination is the parent.
    QList<KRecord*> groups;  // one per folder level being walked
    ImportRecordMap records; // storage key -> record made in this import
    QList<KRecord*> results; // made directly in the destination
    // Grows during the counting pass, folders included, and becomes the panel's total before the
    // walk starts.
    int count = 0;
    bool rebuilding = false;
    // Lives here rather than in a return value so that a stop found deep in the tree also ends the
    // loops of all outer levels.
    bool stopped = false;
    QString bundlePath;
    // The names each folder's ".hidden" lists, read once per folder.
    QHash<QString, QSet<QString>> hidden;
    // Folders being walked (canonical), against loops while links are followed.
    QSet<QString> walking;
};

// Both passes ask this, so the items left out of the import are left out of the total too. It
// fills the walk's hidden cache as a side effect.
bool KBase2Import::isSkipped(Walk& walk, const QString& path, const QString& name) const
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) return true;
    if (name.compare(QLatin1String("Kelvaro_storage"), Qt::CaseInsensitive) == 0) return true;
    if (!walk.bundlePath.isEmpty() && path.compare(walk.bundlePath, Qt::CaseInsensitive) == 0)
        return true;
    const QString folder = folderOf(path);
    auto it = walk.hidden.find(folder);
    // A missing, unreadable or oversized list (above 1 MiB) is cached as an empty set, so the disk
    // is not asked again for each sibling.
    if (it == walk.hidden.end()) {
        QSet<QString> names;
        QFile list(folder + QStringLiteral("/.hidden"));
        if (list.size() <= 1024 * 1024 && list.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = list.readAll().split('\n');
            // Names are trimmed, so a line ending in a carriage return still matches; blank lines
            // are dropped.
            for (const QByteArray& line : lines)
                if (!line.trimmed().isEmpty()) names.insert(QString::fromUtf8(line.trimmed()));
        }
        it = walk.hidden.insert(folder, names);
    }
    return it->contains(name);
}

// Adds to walk.count as it goes and returns the items found below the folder. A folder counts as
// one besides its contents: with a file x and a subfolder b holding y and z, y and z make 2, b
// makes 3 and x makes 4; openFiles adds the top folder itself for 5.
int KBase2Import::countFilesInDirectory(Walk& walk, const QString& folder)
{
    int found = 0;
    // A false answer from the panel ends the count of this folder only; openFiles asks
    // shouldStopProgress before it starts the walk.
    if (walk.handler &&
        !walk.handler->stepProgress(localized("%1 files found").arg(walk.count), false))
        return 0;
    const QStringList names = varno::directoryContentsAtPath(folder);
    for (const QString& name : names) {
        QString path = folder + QLatin1Char('/') + name;
        if (walk.rebuilding) path = varno::resolveLink(path);
        if (isSkipped(walk, path, name)) continue;
        ItemFlags flags = flagsOf(path);
        if (walk.rebuilding && flags.link) flags = flagsOf(varno::resolveLink(path));
        if (walksInto(flags)) {
            const QString canonical = canonicalPathOf(path);
            // The set holds just the folders between the top item and here, since each is removed
            // on the way back. A folder that leads back to one of them counts as one item but is
            // not entered, while the same folder reached from two siblings is counted both times.
            if (!walk.walking.contains(canonical)) {
                walk.walking.insert(canonical);
                found += countFilesInDirectory(walk, path);
                walk.walking.remove(canonical);
            }
        }
        ++found;
        walk.count += 1;
    }
    return found;
}

std::optional<QList<KRecord*>> KBase2Import::openFiles(const QStringList& files,
                                                       const OpenFilesOptions& options)
{
    KBase2& kbase = m_kbase;
    // All refusals come before the lock is taken and the panel opened, so they can return without
    // undoing anything.
    if (kbase.readOnly()) return std::nullopt;
    KRecord* destination = options.group ? options.group : kbase.rootGroup();
    if (!destination) return std::nullopt;
    if (!destination->isContainer() ||
        destination->recordBase() != static_cast<KRecordBase*>(&kbase))
        return std::nullopt;

    Walk walk;
    walk.options = options;
    walk.services = ImportServices::shared();
    walk.destination = destination;
    walk.rebuilding = kbase.rebuilding();
    walk.bundlePath = walk.services->bundlePath();
    if (options.progress) {
        ImportProgress* progress = walk.services->progress();
        // A panel already in use belongs to another operation. The handler then stays null and the
        // import runs without progress, so that it neither resets nor ends that panel.
        if (progress && !progress->isProgressStarted()) {
            walk.handler = progress;
            walk.handler->beginProgress(localized("Preparing"), -1, options.cancel, options.show,
                                        options.cancel);
        }
    }

    // No return may be put between this lock and the unlock near the end: a cancelled or empty
    // import runs through to it as well.
    kbase.lockBrain();
    // The top level in reverse, so the last given is made first.
    QStringList top;
    // Runs parallel to top, index for index, and keeps the paths as given. walkLevel compares the
    // two to tell whether a link led to an item, so both lists must be appended to together.
    QStringList topUnresolved;
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        const QString& given = files.at(i);
        if (given.isEmpty()) continue;
        const QString path = varno::resolveLink(given);
        const QString name = nameOf(path);
        if (isSkipped(walk, path, name)) continue;
        if (walksInto(flagsOf(path))) {
            walk.walking.insert(canonicalPathOf(path));
            countFilesInDirectory(walk, path);
            // The walk uses the same set for its own loop check, so nothing from the count may
            // remain in it.
            walk.walking.clear();
        }
        walk.count += 1;
        top.append(path);
        topUnresolved.append(given);
    }

    // A cancel during the count skips the walk only. Results stay empty, so the answer is null,
    // and the unlock and the end of the panel still follow.
    bool cancelledEarly = false;
    if (walk.handler) {
        if (walk.handler->shouldStopProgress())
            cancelledEarly = true;
        else
            walk.handler->resetProgress(localized(options.indexOnly ? "Indexing" : "Importing"),
                                        walk.count, options.cancel);
    }
    if (!cancelledEarly) {
        // While rebuilding, the stream is left to beginRebuilding and endRebuilding; enabling it
        // here would switch it back on in the middle of the rebuild.
        if (!walk.rebuilding) disableStream();
        walkLevel(walk, top, topUnresolved, options.storage, 0);
        if (!walk.rebuilding) enableStream();
    }

    std::optional<QList<KRecord*>> answer;
    // A cancelled walk comes through here too, with the records it finished before the stop. An
    // empty result is reported as null, not as an empty list.
    if (!walk.results.isEmpty()) {
        if (!walk.rebuilding) destination->touch();
        KBaseServices* shell = KBaseServices::shared();
        if (options.delay)
            shell->reloadAfterOperation(kbase, KOperationCreate,
                                        options.select ? walk.results : QList<KRecord*>(), 0.1);
        else
            shell->reloadImmediatelyAfterOperation(
                kbase, KOperationCreate, walk.results,
                options.select ? walk.results : QList<KRecord*>());
        answer = walk.results;
    }
    // The number logged is that of all records in the database, not just those this call made.
    if (walk.rebuilding)
        KBaseServices::shared()->addItemToLog(
            localized("Importing"), localized("%1 items").arg(kbase.numberOfKRecords()));
    if (options.delay)
        kbase.unlockBrainAndFlushAfterDelay();
    else
        kbase.unlockBrainAndFlush();
    if (walk.handler) walk.handler->endProgress();
    return answer;
}

// Handles the items of one folder and calls itself for each folder among them. The files and
// unresolved lists match by index; below the top level they are the same list.
void KBase2Import::walkLevel(Walk& walk, const QStringList& files, const QStringList& unresolved,
                             const std::optional<QVariantMap>& storage, int level)
{
    const OpenFilesOptions& options = walk.options;
    // A file given directly passes whatever its kind, unless shouldCheckFiles is set. With a mask
    // that leaves out images, an image given by itself is therefore let through, while the same
    // image inside a given folder is tested against the mask.
    const quint32 mask = walk.rebuilding || (level == 0 && !options.shouldCheckFiles)
                             ? kImportEveryKind
                             : options.what;
    // The storage list of the folder the top-level items lie in, kept while
    // consecutive items share it.
    QString storageFolder;
    // storageFolder starts empty and folderOf does not return an empty path, so the first item
    // needing a list loads one. A folder without a list is remembered as well, as null.
    std::optional<QVariantMap> folderStorage;

    for (qsizetype i = 0; i < files.size(); ++i) {
        // Asked between items, so the item in progress is finished before the walk stops.
        if (walk.handler && walk.handler->shouldStopProgress()) {
            walk.stopped = true;
        }
        if (walk.stopped) return;
        QString path = files.at(i);
        if (walk.rebuilding) path = varno::resolveLink(path);
        const QString name = nameOf(path);
        if (isSkipped(walk, path, name)) continue;
        const ItemFlags flags = flagsOf(path);
        const QString unresolvedPath = i < unresolved.size() ? unresolved.at(i) : path;
        // Deletable only when no link led to it: a link is trashed, its
        // target is copied and stays.
        const bool deletable = path == unresolvedPath && !flags.link;

        // The item's stored attributes, if there are any. Below the top level they come from the
        // list read for the enclosing folder; at the top a list passed by the caller takes
        // precedence over the one lying beside the item.
        std::optional<QVariantMap> entry;
        if (level > 0) {
            if (storage) entry = walk.services->storageForLastPathComponent(*storage, name);
        } else if (options.storage) {
            entry = walk.services->storageForLastPathComponent(*options.storage, name);
        } else {
            const QString folder = folderOf(path);
            if (folder != storageFolder) {
                storageFolder = folder;
                folderStorage = walk.services->storageInDirectory(folder);
            }
            if (folderStorage)
                entry = walk.services->storageForLastPathComponent(*folderStorage, name);
        }
        const QString stepTitle = entry ? walk.services->storedTitle(*entry) : QString();
        const QString shown = stepTitle.isEmpty() ? name : stepTitle;
        KRecord* parent = walk.groups.isEmpty() ? walk.destination : walk.groups.last();

        // Only a rebuild looks through a link here and may walk the folder behind it. Otherwise a
        // link keeps its own flags and falls through to the link cases below.
        ItemFlags walked = flags;
        if (walk.rebuilding && flags.link) walked = flagsOf(varno::resolveLink(path));
        if (walksInto(walked)) {
            if (walk.handler) walk.handler->stepProgressEveryInterval(shown, 0.25);
            const QString canonical = canonicalPathOf(path);
            // Example for a rebuild: "/a/b" is a link to "/a". While "/a" is walked its canonical
            // path is in the set, so "b" resolves to a folder already open and is left out, which
            // ends the recursion.
            if (walk.walking.contains(canonical)) {
                platform::log(QStringLiteral("Import: %1 leads back into a folder being "
                                             "imported; not walked again.")
                                  .arg(path));
                continue;
            }
            // When createGroup sets this, the contents are not walked and the source folder is not
            // scheduled for removal.
            bool replicated = false;
            KRecord* group = walk.services->createGroup(m_kbase, path, entry, parent,
                                                        &walk.records, &replicated,
                                                        options.indexOnly, options.isTemplate);
            // Without a group nothing is pushed, so the folder's contents go into the current
            // parent. At the top level that is the destination, and the records then appear in the
            // results themselves.
            if (group) {
                if (parent == walk.destination) walk.results.append(group);
                walk.groups.append(group);
            }
            if (!replicated) {
                const QStringList contents = varno::directoryContentsAtPath(path, true, false);
                // An empty listing can mean an empty folder or an unreadable one. Opening the
                // folder tells them apart, so that only a real failure is logged.
                if (contents.isEmpty()) {
                    const QString error = folderReadError(path);
                    if (!error.isNull())
                        logSkipped(path, localized("Cannot read the folder: %1").arg(error));
                }
                const std::optional<QVariantMap> inner = walk.services->storageInDirectory(path);
                walk.walking.insert(canonical);
                walkLevel(walk, contents, contents, inner, level + 1);
                walk.walking.remove(canonical);
                // After a stop the folder may still hold files that were not imported, so it is
                // left in place.
                if (options.deleteFiles && !walk.rebuilding && !walk.stopped) {
                    varno::setFileImmutable(false, unresolvedPath);
                    // Its files leave only once their records are written.
                    m_kbase.removeEmptyFolderAfterFlush(unresolvedPath);
                }
            }
            // Pops under the same condition as the push above. Without that, a folder that got no
            // group would remove its parent's group from the stack.
            if (group) walk.groups.removeLast();
            continue;
        }
        if (flags.linkToFolder && !walk.rebuilding) {
            // Never followed out of the folder being imported.
            KBaseServices::shared()->addPathToLog(path, localized("Link"));
            // The count included this item, so the panel is stepped although nothing is imported;
            // the skips below do the same.
            if (walk.handler) walk.handler->stepProgress(name, false);
            continue;
        }
        // What cannot be read as a file is skipped, and the log says why.
        const char* skipped = flags.dangling  ? "Link to nothing"
                              : flags.special ? flags.special
                                              : nullptr;
        if (skipped) {
            logSkipped(path, localized("Skipped: %1").arg(localized(skipped)));
            if (walk.handler) walk.handler->stepProgress(name, false);
            continue;
        }
        // A link to a file is imported as the file it leads to; the link
        // itself would dangle in the files folder or empty the record when
        // its target goes.
        QString linkPath;
        // From here on path is the target, so the kind is decided on the real file, while linkPath
        // keeps the link's own path. deletable was worked out before this and is false for a link,
        // so the target is copied rather than moved.
        if (flags.link && !walk.rebuilding) {
            linkPath = path;
            path = varno::resolveLink(path);
        }

        const quint32 kind = shouldOpenFile(path, mask, options.indexOnly);
        // When sources are to be deleted into the inbox, a ".tmp" file is passed over and stays
        // where it is. In other imports the ending has no such effect.
        const bool inboxTemporary = options.deleteFiles && !walk.rebuilding &&
                                    path.endsWith(QLatin1String(".tmp")) && m_kbase.isInbox();
        if (kind == 0 || inboxTemporary) {
            if (walk.handler) walk.handler->stepProgress(name, false);
            continue;
        }
        if (walk.handler)
            walk.handler->stepProgress(shown, kind == KImportKindPDF ||
                                                  kind == KImportKindQuickTime);
        KRecord* record = nullptr;
        // An entry whose record was already made in this import is not read a second time: the
        // same record is added to this parent as well.
        if (entry) record = walk.services->lookupRecordWithStorage(*entry, walk.records);
        if (record) {
            parent->addChild(record, false);
        } else {
            SingleFileOptions single;
            single.path = path;
            single.storage = entry;
            single.group = parent;
            single.records = &walk.records;
            single.kind = kind;
            // The caller's own mask, even where the mask above was widened to let a top-level file
            // through.
            single.what = options.what;
            single.encoding = options.encoding;
            single.indexOnly = options.indexOnly;
            single.canCopyFiles = true;
            single.deleteFiles = options.deleteFiles && deletable;
            single.isTemplate = options.isTemplate;
            single.placeholders = options.placeholders;
            single.linkPath = linkPath;
            record = openFile(single);
        }
        // A file that gave no record keeps its source, because the release below is not reached;
        // the walk goes on with the next item.
        if (!record) continue;
        if (parent == walk.destination) walk.results.append(record);
        if (!walk.rebuilding) {
            // Passes the destination of the whole import, not the group the record was just put
            // into.
            record->createdInGroup(walk.destination);
            if (walk.results.isEmpty() || walk.results.first() != record)
                walk.services->writeMetaDataFileForRecord(m_kbase, record);
        }
        // Only what now lives in the files folder leaves its source: an
        // indexed record still needs its file.
        // The source goes only once the record holding its copy is written.
        if (options.deleteFiles && !walk.rebuilding && !record->indexed()) {
            struct stat st {};
            // A file that was moved in has already left its old path, so there is nothing to
            // release. lstat does not follow links, so a link still lying there is found and
            // released itself, not its target.
            if (::lstat(QFile::encodeName(unresolvedPath).constData(), &st) == 0)
                m_kbase.releaseOriginalAfterFlush(unresolvedPath, record->path(),
                                                  KBase2::FileRelease::Trash);
        }
    }
}

namespace {

// The short forms' options: the settings' kinds and encoding, shown unless
// the user may cancel.
KBase2Import::OpenFilesOptions shortFormOptions(KRecord* group, bool cancel, bool progress)
{
    ImportServices* services = ImportServices::shared();
    // Options not set here keep their defaults: the new records are selected, nothing is deleted,
    // and the reload and flush are not delayed.
    KBase2Import::OpenFilesOptions options;
    options.group = group;
    options.what = services->whatFiles();
    options.encoding = services->encoding();
    options.cancel = cancel;
    options.progress = progress;
    options.show = !cancel;
    return options;
}

} // namespace

std::optional<QList<KRecord*>> KBase2Import::openFiles(const QStringList& files, KRecord* group,
                                                       bool indexOnly, bool cancel, bool progress)
{
    OpenFilesOptions options = shortFormOptions(group, cancel, progress);
    options.indexOnly = indexOnly;
    return openFiles(files, options);
}

std::optional<QList<KRecord*>> KBase2Import::openFilesDeleteFiles(const QStringList& files,
                                                                  KRecord* group, bool deleteFiles,
                                                                  bool cancel, bool progress)
{
    // indexOnly keeps its default of false, so files are copied in; an indexed record would still
    // need the source that this form may remove.
    OpenFilesOptions options = shortFormOptions(group, cancel, progress);
    options.deleteFiles = deleteFiles;
    return openFiles(files, options);
}

// True means that the import was started, not that it made a record: the list from the inner call
// is dropped.
bool KBase2Import::openFiles(const QStringList& files, bool indexOnly, bool cancel, bool progress)
{
    if (files.isEmpty()) return false;
    KRecord* group = KBase2::destinationForServices();
    if (!group) return false;
    // The group may belong to a record base of another type, which cannot be imported into.
    // Building the importer on the group's own database satisfies the destination check in the
    // full form.
    auto* kbase = dynamic_cast<KBase2*>(group->recordBase());
    if (!kbase) return false;
    KBase2Import(*kbase).openFiles(files, group, indexOnly, cancel, progress);
    return true;
}

// Each call stands alone: records stays null, so no map of records already made is shared between
// calls. The kind is decided here with all kinds allowed.
KRecord* KBase2Import::openFile(const QString& path, KRecord* group, bool canCopyFiles,
                                bool isTemplate, const QVariantMap& placeholders)
{
    SingleFileOptions single;
    single.path = path;
    single.group = group;
    single.kind = shouldOpenFile(path, kImportEveryKind, false);
    single.what = kImportEveryKind;
    single.encoding = ImportServices::shared()->encoding();
    single.canCopyFiles = canCopyFiles;
    single.isTemplate = isTemplate;
    single.placeholders = placeholders;
    return openFile(single);
}

KRecord* KBase2Import::openFileWithStorage(const QString& path, const QVariantMap& storage,
                                           bool indexOnly)
{
    // A database already rebuilding is refused because the flags are cleared unconditionally at
    // the end, which would cut short the rebuild in progress.
    if (m_kbase.readOnly() || m_kbase.rebuilding()) return nullptr;
    // Must be set before shouldOpenFile is asked, since the kind decision reads the flag and then
    // offers no plug-ins.
    m_kbase.setRebuilding(true);
    m_kbase.setSynchronizing(true);
    SingleFileOptions single;
    single.path = path;
    single.storage = storage;
    single.group = m_kbase.rootGroup();
    single.kind = shouldOpenFile(path, kImportEveryKind, indexOnly);
    single.encoding = ImportServices::shared()->encoding();
    single.indexOnly = indexOnly;
    KRecord* record = openFile(single);
    m_kbase.setRebuilding(false);
    m_kbase.setSynchronizing(false);
    return record;
}

// Sets and clears the flags as openFileWithStorage does, and refuses a running rebuild for the
// same reason. The folder's path comes from the entry's "path" value; an entry without one passes
// an empty path. Only the group is made, its contents are not walked.
KRecord* KBase2Import::createGroupWithStorage(const QVariantMap& storage, bool indexOnly)
{
    if (m_kbase.readOnly() || m_kbase.rebuilding()) return nullptr;
    m_kbase.setRebuilding(true);
    m_kbase.setSynchronizing(true);
    bool replicated = false;
    KRecord* group = ImportServices::shared()->createGroup(
        m_kbase, storage.value(QStringLiteral("path")).toString(), storage, m_kbase.rootGroup(),
        nullptr, &replicated, indexOnly, false);
    m_kbase.setRebuilding(false);
    m_kbase.setSynchronizing(false);
    return group;
}

KRecord* KBase2Import::openDownload(const QString& path, const std::optional<QVariantMap>& storage,
                                    KRecord* group, quint32 what, const QString& contentType)
{
    // The kind comes from the caller and shouldOpenFile is not asked; 0 stands for no kind and is
    // refused.
    if (m_kbase.readOnly() || what == 0) return nullptr;
    SingleFileOptions single;
    single.path = path;
    single.storage = storage;
    single.group = group;
    single.kind = what;
    single.encoding = ImportServices::shared()->encoding();
    single.deleteFiles = true;
    single.download = true;
    single.contentType = contentType;
    return openFile(single);
}

// Returns 0 for a file that is not wanted. Plug-ins are fetched only for a copying import outside
// a rebuild and with no plug-in lock held; otherwise the context keeps its default for them.
quint32 KBase2Import::shouldOpenFile(const QString& path, quint32 what, bool indexOnly) const
{
    ImportKindContext context;
    context.rebuilding = m_kbase.rebuilding();
    context.pluginsLocked = lockedPlugins(m_kbase) > 0;
    if (!indexOnly && !context.rebuilding && !context.pluginsLocked)
        context.plugins = ImportServices::shared()->importFilePlugins();
    return importKindForFile(path, what, indexOnly, context);
}

QString KBase2Import::importTitleForFile(const QString& path, bool isFolder)
{
    // The leading "::" selects the free function. Without it the name would find this two-argument
    // member and the call would not compile.
    return ::importTitleForFile(path, isFolder, ImportServices::shared()->filenameMode());
}

// Until endRebuilding, openFiles leaves the stream alone, takes files of all kinds and resolves
// links inside folders, while the two storage forms return null.
void KBase2Import::beginRebuilding()
{
    m_kbase.setRebuilding(true);
    disableStream();
}

// Undoes beginRebuilding in reverse order: the stream comes back on before the flag is cleared.
void KBase2Import::endRebuilding()
{
    enableStream();
    m_kbase.setRebuilding(false);
}

bool KBase2Import::isRebuilding() const
{
    return m_kbase.rebuilding();
}

void KBase2Import::disableStream()
{
    KBaseServices::shared()->disableStream(m_kbase);
}

void KBase2Import::enableStream()
{
    // The stream of a read-only database is not switched on. openFiles has turned such a database
    // away before it touches the stream.
    if (m_kbase.readOnly()) return;
    KBaseServices::shared()->enableStream(m_kbase);
}

void KBase2Import::lockPlugins(KBase2& kbase)
{
    // The index operator creates a missing count as 0, so the first lock makes it 1. Locks nest:
    // after two locks and one unlock the count is 1 and plug-ins stay shut out.
    ++pluginLocks()[&kbase];
}

void KBase2Import::unlockPlugins(KBase2& kbase)
{
    auto it = pluginLocks().find(&kbase);
    // An unlock without a matching lock does nothing, so the count cannot fall below zero and
    // swallow a later lock.
    if (it == pluginLocks().end()) return;
    if (--*it <= 0) pluginLocks().erase(it);
}

int KBase2Import::lockedPlugins(const KBase2& kbase)
{
    // value() does not create an entry, so asking about an unlocked database leaves the table as
    // it was.
    return pluginLocks().value(&kbase, 0);
}
