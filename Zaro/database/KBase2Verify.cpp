// Verification and repair of a database: the kernel's checks of its data and
// checksums, the records the root does not reach, and the files folder
// compared with the records' stored paths (missing and orphaned files).

#include "Zaro/database/KBase2.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/files/FolderWalk.h"
#include "Zaro/database/BrainProgress.h"
#include "Zaro/database/ProgressHandler.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Node.h"
#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace {

const QString kMissing = QStringLiteral("Missing");
const QString kOrphaned = QStringLiteral("Orphaned");
constexpr qsizetype kCandidatesCapacity = 16384;
// The progress shows a file name at most this often while importing.
constexpr qint64 kProgressInterval = 250;

QString localized(const char* english)
{
    return QCoreApplication::translate("Localizable", english);
}

// The files folder's entries that may be a record's file: depth 0 to 2, a
// folder at depth 2 (a package) counting as a file. Paths in form C.
class InternalFilesHandler : public varno::SubpathHandler {
public:
    explicit InternalFilesHandler(QSet<QString>* paths) : m_paths(paths) {}
    bool iterateDirectory(const QString& path, const QString& name, int depth) override
    {
        if (depth == 2) return iterateContent(path, name, depth);
        return false;
    }
    bool iterateContent(const QString& path, const QString&, int depth) override
    {
        if (depth <= 2) m_paths->insert(path.normalized(QString::NormalizationForm_C));
        return false;
    }

private:
    QSet<QString>* m_paths;
};

// Every live record of the database but the root, in the kernel's order.
template <class Visit> void forEachRecord(kernel::Net* net, const KRecord* root, Visit visit)
{
    if (!net) return;
    for (kernel::Node* node = net->firstNeuronOfType(kernel::RowType); node && node->net() == net;
         node = node->nextNeuron()) {
        if (!node->isRecord() || node == root) continue;
        if (auto* record = dynamic_cast<KRecord*>(node)) visit(record);
    }
}

// The entry a path in form C names on disk, where the disk keeps the name in
// another form; null when there is none.
QString entryOnDisk(const QString& path)
{
    if (path.isEmpty()) return QString();
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) return path;
    const QString name = info.fileName().normalized(QString::NormalizationForm_C);
    const QDir folder = info.dir();
    for (const QString& entry :
         folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (entry.normalized(QString::NormalizationForm_C) == name) return folder.filePath(entry);
    return QString();
}

// The record's file is there, also under its name in another Unicode form.
bool fileIsThere(const KRecord& record)
{
    return !record.existingPath().isNull() || !entryOnDisk(record.path()).isNull();
}

// A free path for name in folder: the name itself, else "<base>-1.<ext>", ...
QString freePathInFolder(const QString& folder, const QString& name)
{
    const QString first = folder + u'/' + name;
    if (!QFileInfo::exists(first) && !QFileInfo(first).isSymLink()) return first;
    const QFileInfo info(name);
    const QString base = info.completeBaseName().isEmpty() ? name : info.completeBaseName();
    const QString suffix = info.completeBaseName().isEmpty() || info.suffix().isEmpty()
                               ? QString()
                               : u'.' + info.suffix();
    for (int n = 1; n < 100000; ++n) {
        const QString candidate = QStringLiteral("%1/%2-%3%4").arg(folder, base).arg(n).arg(suffix);
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
    return QString();
}

} // namespace

QList<KRecord*> KBase2::unreachableRecords(bool log)
{
    QList<KRecord*> unreachable;
    if (!_databaseNet || !_rootGroup) return unreachable;
    QSet<const kernel::Node*> reached;
    if (kernel::Table* table = _rootGroup->childTable()) {
        const kernel::NodeArray rows = table->fastRecursiveRowsUsingTableFlags();
        for (qsizetype i = 0; i < qsizetype(rows.count()); ++i)
            reached.insert(rows.objectAtIndex(i));
    }
    forEachRecord(_databaseNet, _rootGroup, [&](KRecord* record) {
        if (reached.contains(record)) return;
        unreachable << record;
        if (log)
            platform::log(QStringLiteral("%1: the record %2 (\"%3\") lies in no group the root "
                                         "reaches.")
                              .arg(path())
                              .arg(record->ID())
                              .arg(record->title()));
    });
    return unreachable;
}

QStringList KBase2::findOrphanedAndLogMissingFiles(quint32* missing)
{
    if (missing) *missing = 0;
    QSet<QString> candidates;
    candidates.reserve(kCandidatesCapacity);
    if (!filesPath_.isEmpty()) {
        InternalFilesHandler handler(&candidates);
        varno::iterateSubpathsAtPath(filesPath_, false, false, handler);
    }
    // Files given up and waiting for the next flush are leaving, not lost.
    for (const FilesJournalEntry& entry : std::as_const(_filesJournal))
        if (entry.kind == FilesJournalEntry::Trash || entry.kind == FilesJournalEntry::Remove)
            candidates.remove(entry.path.normalized(QString::NormalizationForm_C));
    KBaseServices* services = KBaseServices::shared();
    quint32 count = 0;
    forEachRecord(_databaseNet, _rootGroup, [&](KRecord* record) {
        if (!record->internalContent()) return;
        if (!missing) {
            record->removePathFrom(&candidates);
            return;
        }
        // A file the walk does not list (deeper than a record's file lies)
        // that is there is not missing.
        if (record->checkForMissingPathAndRemoveFrom(&candidates) && !fileIsThere(*record)) {
            services->addItemToLog(record->location(), kMissing);
            ++count;
        }
    });
    if (missing) *missing = count;
    QStringList orphans(candidates.cbegin(), candidates.cend());
    std::sort(orphans.begin(), orphans.end());
    return orphans;
}

quint32 KBase2::logMissingFiles()
{
    KBaseServices* services = KBaseServices::shared();
    quint32 count = 0;
    forEachRecord(_databaseNet, _rootGroup, [&](KRecord* record) {
        if (!record->internalContent() || !record->hasPath() || fileIsThere(*record)) return;
        services->addItemToLog(record->location(), kMissing);
        ++count;
    });
    return count;
}

bool KBase2::verifyDatabaseErrors(quint32* errors, quint32* CRCs, quint32* missingFiles,
                                  QStringList* orphanedFiles, ProgressHandler* progress)
{
    quint32 found = 0, checksums = 0, missing = 0;
    const auto answer = [&] {
        if (errors) *errors = found;
        if (CRCs) *CRCs = checksums;
        if (missingFiles) *missingFiles = missing;
    };
    if (!_brain) {
        answer();
        if (orphanedFiles) orphanedFiles->clear();
        return true;
    }
    invalidateSearchKeys();
    const bool began = progress && !progress->isProgressStarted();
    if (began) progress->beginProgress(localized("Verification"), -1, false, true, false);
    lockBrain();
    // Words of texts atomized before words were split at full stops and at
    // signs ("github.com") are split now; the flush after the unlock writes it.
    if (!_readOnly && _brain->splitJoinedWords()) needsFlush();
    if (progress) progress->setInfo(localized("Checking data..."));
    found = _brain->verifyBrainAndDendriformPools(true, false) + _brain->failedSwapIns() +
            quint32(unreachableRecords(true).size());
    if (progress) progress->setInfo(localized("Checking checksums..."));
    checksums = _brain->verifyCRCs();
    if (progress) progress->setInfo(localized("Checking files..."));
    if (orphanedFiles)
        *orphanedFiles = findOrphanedAndLogMissingFiles(&missing);
    else
        missing = logMissingFiles();
    unlockBrain();
    if (began) progress->endProgress();
    answer();
    return !found && !checksums && !missing && (!orphanedFiles || orphanedFiles->isEmpty());
}

quint32 KBase2::verifyDatabaseBeforeOptimizing()
{
    if (!_brain) return 0;
    invalidateSearchKeys();
    return _brain->verifyDendriformPools(true);
}

quint32 KBase2::repairDatabaseAndAddOrphanedFiles(const QStringList& orphanedFiles,
                                                  ProgressHandler* progress)
{
    if (!_brain) return 0;
    KBaseServices* services = KBaseServices::shared();
    // The moves and imports below must not come back as file events.
    services->disableStream(*this);
    resetUndoBuffer();
    services->resetUndoBuffer(*this);
    const bool began = progress && !progress->isProgressStarted();
    if (began) progress->beginProgress(localized("Verification"), 0, false, true, false);
    lockBrain();

    if (progress) progress->setInfo(localized("Repairing..."));
    BrainProgress steps(progress);
    // A database read-only only because its files were damaged can be
    // written once they are mended.
    const bool readOnlyByBrain = _readOnly && _brain->readOnly();
    // The repair writes the brain's files: the new files reach the disk
    // first, so that those never name one a crash could take away. While
    // they cannot, nothing is repaired (the check below reports it).
    if (syncFilesFolder()) _brain->repairBrainAndDendriformPools(true, steps.forKernel());
    if (readOnlyByBrain && !_brain->readOnly()) _readOnly = false;
    if (!_readOnly && _rootGroup)
        for (KRecord* record : unreachableRecords(false))
            if (_rootGroup->addChild(record, false)) {
                platform::log(QStringLiteral("%1: the record %2 (\"%3\") is put into the root "
                                             "group.")
                                  .arg(path())
                                  .arg(record->ID())
                                  .arg(record->title()));
                needsFlush();
            }

    if (progress) progress->setInfo(localized("Checking again..."));
    quint32 problems = _brain->verifyBrainAndDendriformPools(true, false) +
                       _brain->failedSwapIns() + quint32(unreachableRecords(true).size());

    const qsizetype n = orphanedFiles.size();
    if (!_readOnly && n > 0) {
        const QString orphans = resolvedPath_ + QStringLiteral("/Orphans");
        KRecord* group = nullptr;
        if (!resolvedPath_.isEmpty() && varno::createPath(orphans) &&
            QFileInfo(orphans).isWritable())
            group = createSharedGroupNamed(localized("Orphaned Files"), QStringLiteral("Orphans"),
                                           true, nullptr);
        if (!group) {
            platform::log(QStringLiteral("%1: the orphaned files cannot be brought back (no "
                                         "folder \"Orphans\" or group \"Orphaned Files\").")
                              .arg(path()));
            problems += quint32(n);
        } else {
            if (progress) progress->resetProgress(localized("Importing"), int(n), false);
            const QString filesFolder = QFileInfo(filesPath_).canonicalFilePath();
            QElapsedTimer shown;
            QList<KRecord*> made;
            for (const QString& given : orphanedFiles) {
                if (progress && (!shown.isValid() || shown.elapsed() >= kProgressInterval)) {
                    progress->setInfo(QFileInfo(given).fileName());
                    shown.start();
                }
                // Only a file of this database's files folder is ever moved:
                // the list may come from a script.
                const QString onDisk = entryOnDisk(given);
                const QFileInfo entry(onDisk);
                const QString real = onDisk.isNull() ? QString()
                                     : entry.isSymLink()
                                         ? QFileInfo(entry.absolutePath()).canonicalFilePath() +
                                               u'/' + entry.fileName()
                                         : entry.canonicalFilePath();
                if (filesFolder.isEmpty() || real.isEmpty() ||
                    !real.startsWith(filesFolder + u'/') ||
                    (entry.isSymLink() &&
                     !entry.canonicalFilePath().startsWith(filesFolder + u'/'))) {
                    platform::log(QStringLiteral("%1: \"%2\" is not a file of its files folder; it "
                                                 "is left where it is.")
                                      .arg(path(), given));
                    continue;
                }
                varno::setFileImmutable(false, real);
                const QString moved = freePathInFolder(orphans, QFileInfo(real).fileName());
                if (moved.isNull() || !varno::movePath(real, moved)) {
                    services->addPathToLog(given, kOrphaned);
                    ++problems;
                    continue;
                }
                if (KRecord* record = services->openFile(*this, moved, group, true)) {
                    made << record;
                    varno::removeFileAtPath(moved);
                } else {
                    services->addPathToLog(moved, kOrphaned);
                    ++problems;
                }
            }
            group->touch();
            if (!made.isEmpty())
                services->reloadImmediatelyAfterOperation(*this, KOperationCreate, made, {});
        }
    }

    unlockBrainAndFlush();
    didChangeFiles();
    if (began) progress->endProgress();
    services->enableStream(*this);
    return problems;
}
