// The files journal: a file that no written record names yet, and a file
// whose record has let go of it in memory only, must never be left behind
// by a kill. Each such change is noted in "Files.journal" before the file
// changes; the files given up stay until the brain has written the records,
// and the next open of a database whose session was killed settles the rest
// by asking which files the written records name.
//
// One line per entry: the kind, a tab, the path in the stored form of
// record paths ("./" below the files folder, "~" for the home folder), for
// two-path kinds a tab and the second path; each path percent-encoded in
// UTF-8, so that no name can break a line.

#include "Zaro/database/KBase2.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Node.h"
#include "platform/Coding.h"
#include "platform/Log.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QUrl>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Entry = QList<QByteArray>;

const char* const kKindNames[] = {"placed",   "trash",           "remove",      "rename",
                                  "original", "original-remove", "empty-folder"};
constexpr int kNumberOfKinds = int(sizeof kKindNames / sizeof *kKindNames);

QByteArray encodedPath(const QString& path, const QString& filesPath)
{
    return QUrl::toPercentEncoding(KRecord::storedFormOfPath(path, filesPath));
}

QString decodedPath(const QByteArray& field, const QString& filesPath)
{
    const QString stored = QString::fromUtf8(QByteArray::fromPercentEncoding(field));
    if (stored.isEmpty()) return QString();
    return KRecord::expandedFormOfPath(stored, filesPath);
}

bool exists(const QString& path)
{
    // A dangling link is something too.
    return !path.isEmpty() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink());
}

// Whether path lies below the files folder once its folders' links are
// resolved: only such files are the database's to give up at an open.
bool isInsideFilesFolder(const QString& path, const QString& filesPath)
{
    if (filesPath.isEmpty() || !KRecord::storedFormOfPath(path, filesPath).startsWith(u"./"))
        return false;
    const QString folder = QFileInfo(filesPath).canonicalFilePath();
    const QString parent = QFileInfo(varno::parentPath(path)).canonicalFilePath();
    return !folder.isEmpty() && !parent.isEmpty() &&
           (parent == folder || parent.startsWith(folder + QLatin1Char('/')));
}

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return QByteArray();
    return hash.result();
}

bool sameFileContents(const QString& a, const QString& b)
{
    const QFileInfo one(a), two(b);
    if (!one.isFile() || !two.isFile() || one.size() != two.size()) return false;
    const QByteArray digest = digestOf(a);
    return !digest.isEmpty() && digest == digestOf(b);
}

} // namespace

QString KBase2::filesJournalPath() const
{
    if (resolvedPath_.isEmpty() || filesPath_.isEmpty()) return QString();
    return varno::stringByAppendingPathComponent(resolvedPath_, filesJournalName());
}

bool KBase2::writeFilesJournalEntry(const FilesJournalEntry& entry, bool sync)
{
    const QString journal = filesJournalPath();
    if (journal.isEmpty()) return false;
    QByteArray line = kKindNames[entry.kind];
    line += '\t' + encodedPath(entry.path, filesPath_);
    if (!entry.other.isEmpty()) line += '\t' + encodedPath(entry.other, filesPath_);
    line += '\n';
    // The program's own bookkeeping, not a file of the user's: written
    // directly, so that it never counts among the writes of what users keep.
    const QByteArray name = platform::fileSystemName(journal);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        platform::log(QStringLiteral("Couldn't note a file change in %1: %2")
                          .arg(journal, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    bool written = true;
    for (qsizetype done = 0; written && done < line.size();) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            written = false;
    }
    if (written && sync) written = ::fdatasync(fd) == 0;
    ::close(fd);
    // The journal's own name in its folder must last as long as its lines.
    if (written && sync && !_filesJournalNameSynced) {
        const int folder = ::open(platform::fileSystemName(resolvedPath_).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        written = folder >= 0 && ::fsync(folder) == 0;
        if (folder >= 0) ::close(folder);
    }
    if (!written) {
        platform::log(QStringLiteral("Couldn't note a file change in %1: %2")
                          .arg(journal, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    _filesJournalWritten = true;
    if (sync) _filesJournalNameSynced = true;
    // Synced with the new files before the brain names them.
    noteUnsyncedEntry(journal);
    return true;
}

void KBase2::noteFilesJournalEntry(const FilesJournalEntry& entry, bool sync)
{
    writeFilesJournalEntry(entry, sync);
    _filesJournal.append(entry);
}

void KBase2::notePlacedFile(const QString& path)
{
    if (path.isEmpty() || filesJournalPath().isEmpty()) return;
    noteFilesJournalEntry({FilesJournalEntry::Placed, path, QString()});
}

void KBase2::releaseFileAfterFlush(const QString& path, FileRelease how)
{
    if (path.isEmpty()) return;
    const FilesJournalEntry entry{how == FileRelease::Trash ? FilesJournalEntry::Trash
                                                            : FilesJournalEntry::Remove,
                                  path, QString()};
    // Nothing to wait for without a package or a brain to write.
    if (filesJournalPath().isEmpty() || !_brain || _readOnly) {
        performRelease(entry);
        return;
    }
    noteFilesJournalEntry(entry);
}

bool KBase2::noteRename(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty()) return false;
    if (filesJournalPath().isEmpty()) return true;
    const FilesJournalEntry entry{FilesJournalEntry::Rename, from, to};
    // Synced: the rename must never last longer than the note of it.
    if (!writeFilesJournalEntry(entry, true)) return false;
    _filesJournal.append(entry);
    return true;
}

void KBase2::releaseOriginalAfterFlush(const QString& original, const QString& copy,
                                       FileRelease how)
{
    if (original.isEmpty()) return;
    const FilesJournalEntry entry{how == FileRelease::Trash ? FilesJournalEntry::OriginalTrash
                                                            : FilesJournalEntry::OriginalRemove,
                                  original, copy};
    if (filesJournalPath().isEmpty() || !_brain || _readOnly) {
        performRelease(entry);
        return;
    }
    noteFilesJournalEntry(entry);
}

void KBase2::removeEmptyFolderAfterFlush(const QString& folder)
{
    if (folder.isEmpty()) return;
    const FilesJournalEntry entry{FilesJournalEntry::EmptyFolder, folder, QString()};
    if (filesJournalPath().isEmpty() || !_brain || _readOnly) {
        performRelease(entry);
        return;
    }
    // Not needed after a kill: an emptied folder that stays loses nothing.
    _filesJournal.append(entry);
}

void KBase2::performRelease(const FilesJournalEntry& entry)
{
    switch (entry.kind) {
    case FilesJournalEntry::Placed:
    case FilesJournalEntry::Rename:
        return;
    case FilesJournalEntry::OriginalTrash:
    case FilesJournalEntry::OriginalRemove:
        // An original whose copy went again (its import failed) stays.
        if (!exists(entry.other)) return;
        [[fallthrough]];
    case FilesJournalEntry::Trash:
    case FilesJournalEntry::Remove:
        if (!exists(entry.path)) break;
        if (entry.kind == FilesJournalEntry::Trash ||
            entry.kind == FilesJournalEntry::OriginalTrash) {
            recycleFile(entry.path);
            break;
        }
        if (varno::isFileImmutableAtPath(entry.path)) varno::setFileImmutable(false, entry.path);
        varno::removePath(entry.path);
        break;
    case FilesJournalEntry::EmptyFolder:
        if (QFileInfo(entry.path).isDir()) {
            varno::setFileImmutable(false, entry.path);
            varno::removeEmptyDirectoryAtPath(entry.path);
        }
        return;
    }
    // Its name may be given again.
    _takenNameNumbers.clear();
    didChangeFiles();
}

void KBase2::finishFilesJournal()
{
    if (_filesJournal.isEmpty() && !_filesJournalWritten) return;
    // Taken first: a release may come back here through a flush of its own.
    const QList<FilesJournalEntry> entries = std::exchange(_filesJournal, {});
    for (const FilesJournalEntry& entry : entries)
        performRelease(entry);
    if (_filesJournalWritten) {
        const QString journal = filesJournalPath();
        if (!journal.isEmpty() && ::unlink(platform::fileSystemName(journal).constData()) != 0 &&
            errno != ENOENT)
            platform::log(QStringLiteral("Couldn't remove %1: %2")
                              .arg(journal, QString::fromLocal8Bit(std::strerror(errno))));
        _filesJournalWritten = _filesJournalNameSynced = false;
    }
}

bool KBase2::recoverFilesJournal()
{
    const QString journal = filesJournalPath();
    if (_readOnly || !_brain || journal.isEmpty() || !QFileInfo::exists(journal)) return false;
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::log(QStringLiteral("The file changes noted in %1 cannot be read.").arg(journal));
        return false;
    }
    QList<FilesJournalEntry> entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty()) continue;
        const QList<QByteArray> fields = line.split('\t');
        int kind = 0;
        while (kind < kNumberOfKinds && fields.first() != kKindNames[kind])
            ++kind;
        const QString path = fields.size() > 1 ? decodedPath(fields.at(1), filesPath_) : QString();
        const QString other = fields.size() > 2 ? decodedPath(fields.at(2), filesPath_) : QString();
        if (kind == kNumberOfKinds || path.isEmpty()) {
            platform::log(QStringLiteral("Skipped a damaged line of %1.").arg(journal));
            continue;
        }
        entries.append({FilesJournalEntry::Kind(kind), path, other});
    }
    file.close();
    platform::log(QStringLiteral("The last session of %1 ended while %2 file change(s) were "
                                 "unwritten; they are settled now.")
                      .arg(path())
                      .arg(entries.size()));

    // Which written record names which file.
    QHash<QString, KRecord*> named;
    for (kernel::Node* node = _brain->firstNeuronOfType(kernel::RowType); node;
         node = node->nextNeuron()) {
        if (!(node->flags() & kernel::kRecordFlag)) continue;
        auto* record = dynamic_cast<KRecord*>(node);
        if (record && record->hasPath())
            named.insert(varno::normalizedString(record->path()), record);
    }
    auto recordNaming = [&](const QString& path) {
        return named.value(varno::normalizedString(path));
    };

    // Renames first, in order (a file renamed twice follows both): a record
    // that still names an old path while only the last new one is there
    // takes that one (the files stay as they are).
    QHash<KRecord*, QString> renamed;
    for (const FilesJournalEntry& entry : std::as_const(entries)) {
        if (entry.kind != FilesJournalEntry::Rename || entry.other.isEmpty()) continue;
        KRecord* record = recordNaming(entry.path);
        if (!record || exists(entry.path)) continue;
        named.remove(varno::normalizedString(entry.path));
        named.insert(varno::normalizedString(entry.other), record);
        renamed.insert(record, entry.other);
    }
    bool changed = false;
    for (auto it = renamed.cbegin(); it != renamed.cend(); ++it) {
        if (!exists(it.value())) continue;
        const QString stored = KRecord::storedFormOfPath(it.value(), filesPath_);
        if (it.key()->setPath(stored)) it.key()->setIndexedString(stored, 3);
        platform::log(QStringLiteral("Record %1 names its renamed file %2 now.")
                          .arg(it.key()->krecordID())
                          .arg(it.value()));
        changed = true;
    }
    for (const FilesJournalEntry& entry : std::as_const(entries)) {
        switch (entry.kind) {
        case FilesJournalEntry::Placed:
        case FilesJournalEntry::Trash:
        case FilesJournalEntry::Remove: {
            if (recordNaming(entry.path) || !exists(entry.path)) break;
            if (!isInsideFilesFolder(entry.path, filesPath_)) {
                platform::log(
                    QStringLiteral("%1 lies outside the files folder and stays.").arg(entry.path));
                break;
            }
            if (entry.kind == FilesJournalEntry::Trash)
                recycleFile(entry.path);
            else
                varno::removePath(entry.path);
            platform::log(
                QStringLiteral("%1, which no record names, was given up.").arg(entry.path));
            break;
        }
        case FilesJournalEntry::OriginalTrash:
        case FilesJournalEntry::OriginalRemove:
            if (!exists(entry.path) || !recordNaming(entry.other)) break;
            // The user's own file: only into the Trash, and only while it is
            // the copy's twin.
            if (sameFileContents(entry.path, entry.other))
                recycleFile(entry.path);
            else
                platform::log(QStringLiteral("%1 differs from its copy %2 and stays.")
                                  .arg(entry.path, entry.other));
            break;
        case FilesJournalEntry::Rename:
        case FilesJournalEntry::EmptyFolder:
            break;
        }
    }
    _takenNameNumbers.clear();
    if (changed) {
        // The journal goes only once the repaired paths are on disk.
        needsFlush();
        if (!forceFlush()) return true;
    }
    _filesJournalWritten = true;
    finishFilesJournal();
    return true;
}
