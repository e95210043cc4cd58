/*
 * Writes records into a folder, groups as subfolders and other records as files, with a storage
 * list of their entries in each folder when asked. The public entries prepare the options and
 * _exportRecords does the work, calling itself one level deeper for the children of a group. One
 * Outcome is shared by all levels, so a cancel deep in the tree also stops the loops above it.
 * exportRecords and exportRecord hold the brain lock around the worker and drive the shared
 * progress unless it is already in use; namesOfRecords does neither. The names returned are those
 * of the top level only.
 */
#include "Zaro/exchange/export/KBase2Export.h"

#include "Classes/files/NumberedBackups.h"
#include "Classes/text/Paths.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/database/ProgressHandler.h"
#include "Zaro/exchange/export/StorageList.h"
#include "Zaro/record/KRecord.h"
#include "platform/ExceptionBoundary.h"
#include "platform/FileSystem.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Bytes of UTF-8, not characters: the usual file-system limit for one path component.
constexpr int kMaximumNameBytes = 255;

QString localized(const char* text)
{
    return platform::localizedString("Localizable", QString::fromUtf8(text));
}

// Cuts text at the end so that its UTF-8 form takes at most bytes, never
// inside a surrogate pair.
QString cutToBytes(QString text, int bytes)
{
    while (!text.isEmpty() && text.toUtf8().size() > bytes) {
        text.chop(1);
        // Chopping the low half of a pair leaves its high half at the end, which has to go too.
        // "a" plus an emoji takes 5 bytes; for a limit of 4 both halves go and "a" remains.
        if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
    }
    return text;
}

// stem + suffix + "." + extension within the byte limit; the stem gives way.
QString fitName(const QString& stem, const QString& suffix, const QString& extension)
{
    const QString tail = extension.isEmpty() ? suffix : suffix + QLatin1Char('.') + extension;
    // With suffix "-1" and extension "txt" the tail "-1.txt" takes 6 bytes, which leaves 249 for
    // the stem. When the tail alone fills the limit, the joined name is simply cut at its end.
    const int room = kMaximumNameBytes - int(tail.toUtf8().size());
    if (room <= 0) return cutToBytes(stem + tail, kMaximumNameBytes);
    return cutToBytes(stem, room) + tail;
}

// Uses lstat, so a symbolic link counts as taken even when its target is missing. An lstat failure
// of whatever kind reads as free.
bool pathIsTaken(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The folder with every missing parent, through the file-system layer.
bool createFolderWithParents(const QString& folder)
{
    const QFileInfo info(folder);
    // isDir follows links, so a link to a folder will do; anything else at that path makes the
    // next test refuse.
    if (info.isDir()) return true;
    if (pathIsTaken(folder)) return false;
    const QString parent = info.absolutePath();
    // The root folder is its own parent, and this comparison ends the recursion there.
    if (parent != info.absoluteFilePath() && !createFolderWithParents(parent)) return false;
    // EEXIST counts as success because the folder may have appeared since the test above. This
    // relies on createFolder leaving errno as the system call set it.
    return platform::FileSystem::createFolder(folder) || errno == EEXIST;
}

// Strings of a storage entry cannot hold NUL in a property list: such a
// character (a title from outside) becomes U+FFFD, so that one record does
// not cost its folder the whole list.
QVariant withoutNul(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString: {
        QString text = value.toString();
        return text.replace(QChar(u'\0'), QChar(0xFFFD));
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            map.insert(withoutNul(it.key()).toString(), withoutNul(*it));
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& item : value.toList())
            list << withoutNul(item);
        return list;
    }
    // Types other than strings, maps and lists come back unchanged.
    default:
        return value;
    }
}

// The record's storage entry under name; NO when none could be made.
bool storeEntry(KRecord* record, QVariantMap& storage, const QString& name, qint32 encoding)
{
    QVariantMap entry = record->_createStorage(encoding);
    // Each entry is tested on its own, so one that cannot be written is left out rather than
    // spoiling the list. The cleaned copy is made only after a first refusal; ordinary entries are
    // stored untouched.
    if (!platform::PropertyList::canWrite(entry)) {
        entry = withoutNul(entry).toMap();
        QString reason;
        if (!platform::PropertyList::canWrite(entry, &reason)) {
            platform::log(QStringLiteral("Export: record %1 has no storage entry: %2")
                              .arg(record->ID())
                              .arg(reason));
            return false;
        }
    }
    storage.insert(name, entry);
    return true;
}

// Has to agree with the worker's rule for skipping the tags group. There the group itself still
// takes one step before it is skipped, but its children take none, hence 0.
int numberOfChildrenToStep(KRecord* record, const KBase2Export::WorkerOptions& options, bool alone)
{
    if (record == options.tagsGroup && !options.rebuilding && !alone) return 0;
    return qMax(0, record->numberOfDeepChildren());
}

} // namespace

// ------------------------------------------------------------------ names

QString KBase2Export::safeFilename(const QString& proposed)
{
    QString name = proposed;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QChar(u'\0'), QLatin1Char('-'));
    // Has to come before the rule for leading dots, which would otherwise turn ".." into "_."
    // instead of "Untitled".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Untitled");
    // Hidden names and the storage list's own are skipped by the import.
    if (name.startsWith(QLatin1Char('.'))) name[0] = QLatin1Char('_');
    // Compared without regard to case, since some file systems would treat both spellings as the
    // same file.
    if (name.compare(StorageList::kFileName, Qt::CaseInsensitive) == 0) name += QLatin1Char('_');
    if (name.toUtf8().size() > kMaximumNameBytes) {
        const QString extension = varno::pathExtension(name);
        const QString stem = extension.isEmpty() ? name : varno::stringByDeletingPathExtension(name);
        // An extension under 32 bytes is kept and the stem shortened: with "txt", 251 bytes remain
        // for the stem. A longer one is treated as ordinary text after a dot, and the name is cut
        // at its end.
        name = extension.toUtf8().size() < 32 ? fitName(stem, QString(), extension)
                                               : cutToBytes(name, kMaximumNameBytes);
    }
    return name;
}

QString KBase2Export::numberedFilename(const QString& name, int number)
{
    // The number goes before the extension: "Report.txt" with 1 gives "Report-1.txt".
    const QString extension = varno::pathExtension(name);
    const QString stem = extension.isEmpty() ? name : varno::stringByDeletingPathExtension(name);
    return fitName(stem, QStringLiteral("-%1").arg(number), extension);
}

QString KBase2Export::rebuildFilename(KRecord* record, int position, const QString& proposed)
{
    // Position 12 gives "000012" for a group and "000012.txt" for a proposed "Report.txt". The
    // zeros make name order match record order up to 999999, and the position keeps names within
    // one list apart, so the worker does no further check for duplicates.
    const QString number = QStringLiteral("%1").arg(position, 6, 10, QLatin1Char('0'));
    if (record->isNode()) return number;
    const QString extension =
        record->isDummyContent() ? QStringLiteral("zrDummy") : varno::pathExtension(proposed);
    return extension.isEmpty() ? number : number + QLatin1Char('.') + extension;
}

// ----------------------------------------------------------------- worker

QStringList KBase2Export::_exportRecords(const QList<KRecord*>& records, const QString& folder,
                                         const WorkerOptions& options, Outcome* outcome)
{
    Outcome local;
    Outcome& result = outcome ? *outcome : local;
    QStringList names;
    names.reserve(records.size());
    QHash<QString, int> counted;
    counted.reserve(records.size());

    QVariantMap storage;
    // Starts from the list already in the folder, so that entries from an earlier export survive
    // when the list is written again at the end.
    if (options.createStorage)
        storage = StorageList::storageInDirectory(folder).value_or(QVariantMap());

    if (folder.isEmpty() || !createFolderWithParents(folder)) {
        platform::log(QStringLiteral("Export: the folder %1 cannot be made.").arg(folder));
        result.error = QStringLiteral("The folder %1 cannot be made.").arg(folder);
        KBaseServices::shared()->addPathToLog(folder, QStringLiteral("Failed"));
        return names;
    }
    const QDir destination(folder);
    // A tags group chosen as the only record is exported after all. The level matters: one that is
    // the only child of an exported group is still skipped.
    const bool alone = options.level == 0 && records.size() == 1;

    for (int position = 0; position < records.size(); ++position) {
        if (result.cancelled) break;
        // A rebuild that lost a storage list cannot restore what it holds.
        if (options.rebuilding && result.storageFailed) break;
        KRecord* record = records.at(position);
        if (!record) continue;
        // A return inside this lambda leaves only the current record, not the loop, which is why a
        // cancel is passed on through result.cancelled.
        platform::catchAndLog(QStringLiteral("_exportRecords:level:dropped:toPath:createStorage:"
                                             "progress:rebuilding:"),
                              QStringLiteral("KBase2"), [&] {
            const QString proposed = safeFilename(record->proposedFilenameForExporting());
            // Stepped before anything is written, so the record at which the user cancels is not
            // exported.
            if (options.progress && !options.progress->stepProgress(proposed, false)) {
                result.cancelled = true;
                return;
            }

            QString name;
            if (options.rebuilding) {
                name = rebuildFilename(record, position, proposed);
            } else if (options.level == 0) {
                // Records written earlier in this loop are already on disk, so this check also
                // separates two records with the same name.
                name = QFileInfo(varno::nonExistingFilenameAtPath(destination.filePath(proposed)))
                           .fileName();
            } else {
                // Counted in lower case, so "Note" and "note" do not clash where case is ignored.
                // Three records proposed as "A.txt" become "A.txt", "A-1.txt" and "A-2.txt".
                const int occurrence = ++counted[proposed.toLower()];
                name = occurrence >= 2 ? numberedFilename(proposed, occurrence - 1) : proposed;
                // What stands in the folder already is never replaced.
                if (pathIsTaken(destination.filePath(name)))
                    name = QFileInfo(varno::nonExistingFilenameAtPath(destination.filePath(name)))
                               .fileName();
            }
            const QString path = destination.filePath(name);

            if (record->isNode()) {
                if (record == options.tagsGroup && !options.rebuilding && !alone) return;
                names << name;
                QList<KRecord*> children;
                for (kernel::Node* node : record->tableChildren())
                    if (auto* child = dynamic_cast<KRecord*>(node)) children << child;
                WorkerOptions below = options;
                below.level = options.level + 1;
                // The call also creates the group's folder, even for a group without children, so
                // it has to run before setFileDataAtExportedPath touches that path.
                _exportRecords(children, path, below, &result);
                record->setFileDataAtExportedPath(path, !options.rebuilding, options.dropped);
                if (options.createStorage) storeEntry(record, storage, name, 0);
                return;
            }

            quint32 encoding = 0;
            KRecord::ExportOptions write;
            write.rebuilding = options.rebuilding;
            write.metaData = !options.rebuilding;
            write.dropped = options.dropped;
            write.usedEncoding = &encoding;
            // exportToPath fills encoding through the pointer in write, so it is read only after
            // success. A record that fails gets neither a name nor a storage entry.
            if (record->exportToPath(path, write)) {
                names << name;
                if (options.createStorage) storeEntry(record, storage, name, qint32(encoding));
            } else {
                platform::log(
                    QStringLiteral("Export: record %1 could not be written to %2.")
                        .arg(record->ID())
                        .arg(path));
                KBaseServices::shared()->addRecordToLog(record, QStringLiteral("Failed"));
            }
        });
    }

    // Also reached after a cancel, so the records written up to then keep their entries.
    if (options.createStorage && !storage.isEmpty()) {
        QString error;
        if (!StorageList::writeStorageInDirectory(storage, folder, &error)) {
            result.storageFailed = true;
            // An earlier error is kept; a failed list only fills an empty one.
            if (result.error.isEmpty()) result.error = error;
            KBaseServices::shared()->addPathToLog(destination.filePath(StorageList::kFileName),
                                                  QStringLiteral("Failed"));
        }
    }
    return names;
}

// ---------------------------------------------------------------- entries

QStringList KBase2Export::exportRecords(const QList<KRecord*>& records, const QString& folder,
                                        bool cancel, QString* error)
{
    if (error) error->clear();
    KBaseServices* services = KBaseServices::shared();
    ProgressHandler* progress = services->sharedProgressHandler();
    // A progress already running belongs to another operation; with null here it is neither
    // stepped nor ended by this export.
    if (progress && progress->isProgressStarted()) progress = nullptr;

    WorkerOptions options;
    options.rebuilding = m_kbase.rebuilding();
    options.tagsGroup = m_kbase.tagsGroup();

    if (options.rebuilding)
        services->addItemToLog(localized("Exporting"),
                               localized("%1 items").arg(m_kbase.numberOfKRecords()));

    if (progress) {
        const bool alone = records.size() == 1;
        // One step for each listed record plus its deep children: two records, one a group with 5
        // deep children, make 7.
        int steps = int(records.size());
        for (KRecord* record : records)
            if (record) steps += numberOfChildrenToStep(record, options, alone);
        progress->beginProgress(localized("Exporting"), steps, cancel, !cancel, cancel);
        options.progress = progress;
    }
    Outcome outcome;
    m_kbase.lockBrain();
    const QStringList names = _exportRecords(records, folder, options, &outcome);
    m_kbase.unlockBrain();
    if (progress) progress->endProgress();
    if (error) *error = outcome.error;
    return names;
}

QString KBase2Export::exportRecord(KRecord* record, const QString& folder)
{
    if (!record || m_kbase.rebuilding()) return QString();
    ProgressHandler* progress = KBaseServices::shared()->sharedProgressHandler();
    if (progress && progress->isProgressStarted()) progress = nullptr;

    WorkerOptions options;
    options.tagsGroup = m_kbase.tagsGroup();
    if (progress) {
        // One step more than the deep children, for the record itself. The tags group needs no
        // exception, because a single record is always exported in full.
        progress->beginProgress(localized("Exporting"), qMax(0, record->numberOfDeepChildren()) + 1,
                                false, true, false);
        options.progress = progress;
    }
    m_kbase.lockBrain();
    // No Outcome is handed in, so the caller learns of a failure only from the null name.
    const QStringList names = _exportRecords({record}, folder, options);
    m_kbase.unlockBrain();
    if (progress) progress->endProgress();
    return names.isEmpty() ? QString() : names.first();
}

// Null means there was nothing to do; an empty list means that no record could be written. The
// files are really written, marked as dropped and without a storage list. The tags group comes
// from the first record's database and applies to the whole list.
std::optional<QStringList> KBase2Export::namesOfRecords(const QList<KRecord*>& records,
                                                        const QString& folder)
{
    if (records.isEmpty() || folder.isEmpty()) return std::nullopt;
    WorkerOptions options;
    options.dropped = true;
    options.createStorage = false;
    if (KRecord* first = records.first())
        if (auto* kbase = dynamic_cast<KBase2*>(first->recordBase()))
            options.tagsGroup = kbase->tagsGroup();
    return _exportRecords(records, folder, options);
}
