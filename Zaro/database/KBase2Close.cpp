// Closing a database, its backups and archives, and its compaction.

#include "Zaro/database/KBase2.h"

#include "Classes/files/Archives.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Zaro/database/BrainProgress.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Node.h"
#include "platform/Dates.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <sys/stat.h>

namespace {

const QString kLastBackup = QStringLiteral("LastBackup");
const QString kIsOpen = QStringLiteral("isOpen");
const QString kLastDestinations = QStringLiteral("LastDestinations");
const QString kOutlineItemsPrefix = QStringLiteral("NSOutlineView Items ");

double intervalOfBackupMode(int mode)
{
    switch (mode) {
    case 1:
        return 86400.0;
    case 2:
        return 604800.0;
    case 3:
        return 2678400.0;
    case 4:
        return 3600.0;
    default:
        return -1.0;
    }
}

// The folder's identity (device and inode); NO when it cannot be read.
bool identityOf(const QString& path, dev_t* device, ino_t* inode)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    *device = st.st_dev;
    *inode = st.st_ino;
    return true;
}

// The absolute path as the system will take it when writing: each existing
// component with its links resolved (so ".." after a link leads where the
// system goes), the part that does not exist yet standardised.
QString resolvedTargetPath(const QString& path)
{
    QString current = QStringLiteral("/");
    bool existing = true;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QStringLiteral(".")) continue;
        if (part == QStringLiteral("..")) {
            current = QFileInfo(current).path();
            continue;
        }
        const QString next = current == QStringLiteral("/") ? u'/' + part : current + u'/' + part;
        if (existing) {
            const QFileInfo info(next);
            const QString real = info.exists() ? info.canonicalFilePath() : QString();
            if (!real.isEmpty()) {
                current = real;
                continue;
            }
            existing = false;
        }
        current = next;
    }
    return current;
}

// path lies in folder or is folder, compared component by component.
bool liesBelow(const QString& path, const QString& folder)
{
    const QStringList a = path.split(u'/', Qt::SkipEmptyParts);
    const QStringList b = folder.split(u'/', Qt::SkipEmptyParts);
    if (a.size() < b.size()) return false;
    for (qsizetype i = 0; i < b.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

} // namespace

void KBase2::willCloseDatabase(int code)
{
    if (!_brain) return;
    KBaseServices* services = KBaseServices::shared();
    const bool flushed = forceFlush();
    // Marked closed only once the files hold every change: a failing flush
    // leaves the mark, so the next open checks the database.
    if (flushed || _readOnly) {
        if (_settings.remove(kIsOpen) > 0) synchronizeSettings();
    }
    if (flushed && code != kCloseBeforeRestore) {
        _brain->compressContentsOnlyIfNecessary({}, kCompactAtCloseAbove);
        _readOnly = _brain->readOnly();
    }
    if (code == kCloseBeforeRestore) services->removeAllMetaDataFiles(*this);
    services->reinitializePluginsForKBase(*this, 2);
}

void KBase2::closeAndInvalidateDatabase(bool updateMenus)
{
    if (_brain) _brain->closeFiles();
    invalidate();
    removeKBase(this);
    if (updateMenus) KBaseServices::shared()->updateMenus();
}

void KBase2::closeDatabases()
{
    const QList<KBase2*>* list = KBases();
    if (!list) return;
    const QList<KBase2*> kbases = *list;
    for (qsizetype i = kbases.size() - 1; i >= 0; --i) {
        kbases[i]->willCloseDatabase(kCloseAtQuit);
        kbases[i]->closeAndInvalidateDatabase(false);
    }
}

bool KBase2::shouldBackupNow() const
{
    if (_readOnly || !_brain) return false;
    return shouldBackupNow(_settings, KBaseServices::shared()->backupMode(),
                           platform::referenceSecondsNow());
}

bool KBase2::shouldBackupNow(const QVariantMap& settings, int backupMode, double now)
{
    const QVariant last = settings.value(kLastBackup);
    if (!last.isValid()) return false;
    const double interval = intervalOfBackupMode(backupMode);
    if (interval < 0.0) return false;
    const QDateTime date = last.toDateTime();
    if (!date.isValid()) return false;
    return now - platform::referenceSecondsFromDate(date) >= interval;
}

bool KBase2::backupNow()
{
    if (_readOnly || !_brain) return false;
    // The kernel makes the new copy beside the old ones and shifts the
    // generations only once it is complete; "LastBackup" follows only then,
    // so a failed backup is tried again at the next flush.
    const int count = qBound(0, KBaseServices::shared()->numberOfArchivedBackups(), 10);
    // The copy's flush, like every flush, needs the new files on the disk.
    if (!syncFilesFolder() || !_brain->backupCopy(true, backupFolderName(), count)) {
        platform::log(QStringLiteral("The backup of %1 could not be made.").arg(path()));
        return false;
    }
    _settings.insert(kLastBackup,
                     platform::dateFromReferenceSeconds(platform::referenceSecondsNow()));
    synchronizeSettings();
    _brain->compressContentsOnlyIfNecessary({}, kCompactAfterBackupAbove);
    _readOnly = _brain->readOnly();
    return true;
}

bool KBase2::isPathInsidePackage(const QString& path) const
{
    const QString package =
        resolvedPath_.isEmpty() ? (_brain ? _brain->path() : QString()) : resolvedPath_;
    if (package.isEmpty()) return false;
    // Resolved as the writes will take it; then from its deepest existing
    // folder up: is any of them the package itself? Links, ".." and a file
    // system that ignores case cannot hide the package that way.
    const QString target = resolvedTargetPath(QFileInfo(path).absoluteFilePath());
    const QString realPackage = QFileInfo(package).canonicalFilePath();
    if (liesBelow(target, realPackage.isEmpty() ? QDir::cleanPath(package) : realPackage))
        return true;
    QString existing = target;
    while (!QFileInfo::exists(existing) && existing != QStringLiteral("/"))
        existing = QFileInfo(existing).path();
    dev_t device = 0, folderDevice = 0;
    ino_t inode = 0, folderInode = 0;
    if (!identityOf(package, &device, &inode)) return false;
    for (QString folder = existing;; folder = QFileInfo(folder).path()) {
        if (identityOf(folder, &folderDevice, &folderInode) && folderDevice == device &&
            folderInode == inode)
            return true;
        if (folder == QStringLiteral("/") || folder.isEmpty()) break;
    }
    return false;
}

bool KBase2::backupToPath(const QString& given, bool includingFiles)
{
    if (!_brain || given.isEmpty() || !QDir::isAbsolutePath(given)) return false;
    // Every write goes to the very place that was checked.
    const QString folder = resolvedTargetPath(given);
    if (isPathInsidePackage(folder)) {
        platform::log(
            QStringLiteral("A backup of %1 cannot go into the database itself.").arg(path()));
        return false;
    }
    if (!_readOnly && !forceFlush()) return false;
    if (!_brain->backupCopy(true, folder)) return false;
    if (!platform::PropertyList::writeFile(_settings, folder + QStringLiteral("/Settings.plist")))
        platform::log(QStringLiteral("The settings could not be copied to %1.").arg(folder));
    if (includingFiles && QFileInfo(filesPath_).isDir())
        return varno::copyPath(filesPath_, folder + QStringLiteral("/Files.noindex"));
    return true;
}

bool KBase2::compressToPath(const QString& given)
{
    if (!_brain || given.isEmpty() || !QDir::isAbsolutePath(given)) return false;
    const QString archive = resolvedTargetPath(given);
    if (!_readOnly && !forceFlush()) return false;
    if (isPathInsidePackage(archive)) {
        platform::log(
            QStringLiteral("An archive of %1 cannot go into the database itself.").arg(path()));
        return false;
    }
    if (!varno::createPath(QFileInfo(archive).path())) return false;
    const QString package = resolvedPath_.isEmpty() ? _brain->path() : resolvedPath_;
    if (_readOnly) return varno::compressFileAtPath(package, archive, true);
    synchronizeSettings();
    // Only the database's own items are archived, named below the package
    // folder; nothing is moved out of the package for it.
    const QString name = QFileInfo(package).fileName();
    QStringList items;
    for (int n = 1; n <= kNumberOfNets; ++n)
        items << name + u'/' + kernel::Brain::netFileName(netFileName(), n, netFileExtension());
    items << name + QStringLiteral("/Settings.plist");
    if (QFileInfo::exists(filesPath_)) items << name + QStringLiteral("/Files.noindex");
    return varno::compressFiles(items, QFileInfo(package).path(), archive);
}

void KBase2::updatePathsFrom(const QString& oldFilesPath)
{
    if (_readOnly || !_brain || oldFilesPath.isEmpty() || oldFilesPath == filesPath_) return;
    KBaseServices* services = KBaseServices::shared();
    lockBrain();
    for (kernel::Node* node = _databaseNet->firstNeuronOfType(kernel::RowType);
         node && node->net() == _databaseNet; node = node->nextNeuron())
        if (auto* record = dynamic_cast<KRecord*>(node))
            services->updatePathOfRecord(*record, oldFilesPath, filesPath_);
    unlockBrainAndFlush();
}

bool KBase2::optimizeDatabase(ProgressHandler* progress)
{
    if (!_brain || !forceFlush()) return false;
    KBaseServices* services = KBaseServices::shared();
    const bool renumber = _brain->shouldOptimizeIDs();
    invalidateSearchKeys();

    // Record IDs kept outside the kernel become records for the time of the
    // renumbering, and IDs again after it.
    struct SavedOutline {
        QString key;
        QList<KRecord*> records;
    };
    std::vector<SavedOutline> outlines;
    QList<KRecord*> destinations;
    platform::UserDefaults& defaults = prefs();
    if (renumber) {
        const QString suffix = key();
        const QStringList keys = defaults.allKeys();
        for (const QString& name : keys) {
            if (!name.startsWith(kOutlineItemsPrefix) || suffix.isEmpty() ||
                !(name.endsWith(suffix) || name.contains(suffix + u'-')))
                continue;
            std::optional<QList<KRecord*>> records =
                services->neuronsForPersistentObjects(*this, defaults.objectForKey(name));
            if (records)
                outlines.push_back({name, *records});
            else
                defaults.removeObjectForKey(name);
        }
        for (quint32 id : lastDestinations())
            if (KRecord* container = containerWithID(id)) destinations << container;
        resetUndoBuffer();
        services->resetUndoBuffer(*this);
    }

    BrainProgress adapter(progress);
    kernel::Brain::CompressOptions options;
    options.update = true;
    options.backup = true;
    options.numberOfBackups = qBound(0, services->numberOfArchivedBackups(), 10);
    options.inFolder = backupFolderName();
    options.optimizeIDs = renumber;
    options.progress = adapter.forKernel();
    const bool result = _brain->compressContentsAndUpdate(options);
    _readOnly = _brain->readOnly();
    cancelFlush();

    if (renumber) {
        for (const SavedOutline& outline : outlines) {
            const QVariant items = services->persistentObjectsForNeurons(*this, outline.records);
            if (items.isValid())
                defaults.setObject(items, outline.key);
            else
                defaults.removeObjectForKey(outline.key);
        }
        defaults.synchronize();
        QVariantList ids;
        for (KRecord* container : std::as_const(destinations))
            ids << qint64(container->krecordID());
        if (ids.isEmpty())
            _settings.remove(kLastDestinations);
        else
            _settings.insert(kLastDestinations, ids);
    }
    // Like a backup, a failed optimisation does not put the next one off.
    if (result)
        _settings.insert(kLastBackup,
                         platform::dateFromReferenceSeconds(platform::referenceSecondsNow()));
    synchronizeSettings();
    if (renumber) {
        services->releaseCachedItemImages(*this);
        services->invalidateWindows(*this);
        services->reinitializePluginsForKBase(*this, 3);
    }
    return result;
}
