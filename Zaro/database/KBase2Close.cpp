// Closing a database and its backup generations.

#include "Zaro/database/KBase2.h"

#include "Classes/files/Archives.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/Paths.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Node.h"
#include "platform/Dates.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace {

const QString kLastBackup = QStringLiteral("LastBackup");
const QString kIsOpen = QStringLiteral("isOpen");
// The new copy is made here first, so that a copy that fails leaves every
// generation as it was.
const QString kPendingBackup = QStringLiteral("Backup.new");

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

bool removeFolder(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return true;
    if (info.isSymLink() || !info.isDir()) return QFile::remove(path);
    return QDir(path).removeRecursively();
}

// Shifts "Backup" to "Backup.0" and each older generation one up, keeping
// count generations.
bool rotateGenerations(const QString& package, const QString& name, int count)
{
    const QString current = package + u'/' + name;
    if (!QFileInfo::exists(current)) return true;
    if (count <= 0) return removeFolder(current);
    auto generation = [&](int i) { return current + QStringLiteral(".%1").arg(i); };
    if (QFileInfo::exists(generation(0))) {
        for (int i = count - 1; i <= 10 || QFileInfo::exists(generation(i)); ++i)
            if (!removeFolder(generation(i))) return false;
        for (int i = count - 1; i >= 1; --i)
            if (QFileInfo::exists(generation(i - 1)) &&
                !QDir().rename(generation(i - 1), generation(i)))
                return false;
    }
    return QDir().rename(current, generation(0));
}

// The path with the links of its longest existing part resolved and the
// rest standardised, so that ".." and links cannot hide where it lies.
QString realPathOf(const QString& path)
{
    QStringList rest;
    QString head = varno::standardizedPath(path);
    while (!head.isEmpty() && head != QStringLiteral("/")) {
        const QFileInfo info(head);
        if (info.exists()) break;
        rest.prepend(info.fileName());
        head = info.path();
    }
    QString real = QFileInfo(head).canonicalFilePath();
    if (real.isEmpty()) real = head;
    for (const QString& component : rest)
        real += (real.endsWith(u'/') ? QString() : QStringLiteral("/")) + component;
    return real;
}

bool lies(const QString& path, const QString& folder)
{
    return path.compare(folder, Qt::CaseInsensitive) == 0 ||
           path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/', Qt::CaseInsensitive);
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
    if (flushed && code != kCloseBeforeRestore) _readOnly = _brain->readOnly() || _readOnly;
    if (code == kCloseBeforeRestore) services->removeAllMetaDataFiles(*this);
    services->reinitializePlugins(2);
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
    const QString package = resolvedPath_.isEmpty() ? _brain->path() : resolvedPath_;
    const QString pending = package + u'/' + kPendingBackup;
    if (!removeFolder(pending) || !_brain->backupCopy(true, kPendingBackup) ||
        !_brain->hasBackupInFolder(kPendingBackup)) {
        platform::log(QStringLiteral("The backup of %1 could not be made.").arg(path()));
        removeFolder(pending);
        return false;
    }
    const int count = qBound(0, KBaseServices::shared()->numberOfArchivedBackups(), 10);
    if (!rotateGenerations(package, backupFolderName(), count) ||
        !QDir().rename(pending, package + u'/' + backupFolderName())) {
        platform::log(
            QStringLiteral("The backup generations of %1 could not be moved.").arg(path()));
        return false;
    }
    _settings.insert(kLastBackup,
                     platform::dateFromReferenceSeconds(platform::referenceSecondsNow()));
    synchronizeSettings();
    return true;
}

bool KBase2::isPathInsidePackage(const QString& path) const
{
    const QString package = resolvedPath_.isEmpty() ? _brain->path() : resolvedPath_;
    return lies(realPathOf(path), realPathOf(package)) ||
           lies(varno::standardizedPath(path), varno::standardizedPath(package));
}

bool KBase2::backupToPath(const QString& folder, bool includingFiles)
{
    if (!_brain || folder.isEmpty() || !QDir::isAbsolutePath(folder)) return false;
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

bool KBase2::compressToPath(const QString& archive)
{
    if (!_brain || archive.isEmpty() || !QDir::isAbsolutePath(archive)) return false;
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
