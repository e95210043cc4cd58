// Keeping records in step with their files: the event stream of the files
// folder refreshes copied-in records whose files other programs edited, and
// the synchronise action refreshes a selection, removes records of indexed
// files that are gone and imports the new files of indexed folders.
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/database/ProgressHandler.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/MetaDataDictionary.h"
#include "Zaro/record/RecordFileKinds.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/images/ImageRepresentations.h"
#include "Classes/images/ImageThumbnails.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StandardDirectories.h"
#include "frameworks/kernel/Kernel.h"
#include "frameworks/kernel/Net.h"
#include "Classes/text/Paths.h"
#include "Zaro/record/KNet.h"
#include "platform/Dates.h"
#include "platform/ExceptionBoundary.h"
#include "platform/ExtendedAttributeNames.h"
#include "platform/FileEventStream.h"
#include "platform/FileSystem.h"
#include "platform/Localization.h"
#include "platform/Log.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtGui/QTextDocument>

#include <algorithm>

#include <sys/xattr.h>

namespace {

// Counted in seconds, the unit of now() and _lastFilesEvent.
constexpr double kOwnChangeWindow = 1.0;
// With any of these flags the event's folder alone does not tell where the changes are, so the
// search widens to the whole subtree below it.
constexpr quint32 kRescanFlags = platform::FileEventStream::kMustScanSubDirs | platform::FileEventStream::kUserDropped |
                                 platform::FileEventStream::kKernelDropped | platform::FileEventStream::kRootChanged;

QString localized(const char* text) { return platform::localizedString("Localizable", QString::fromLatin1(text)); }

double now() { return platform::referenceSecondsFromDate(QDateTime::currentDateTimeUtc()); }

QDateTime modificationDateOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified() : QDateTime();
}

// The event's folder as a stored path: "./sub/" inside the files folder,
// else the abbreviated path, always ending in "/".
QString relativeFolderOf(const QString& eventPath, const QString& filesPath)
{
    if (eventPath.isEmpty()) return QString();
    const QString path = varno::normalizedString(eventPath);
    QString folder;
    // With the files folder /data/Files, the event path /data/Files/sub leaves "/sub" and becomes
    // "./sub/". The files folder itself leaves nothing and becomes "./".
    if (path.startsWith(filesPath, Qt::CaseInsensitive)) {
        const QString rest = path.mid(filesPath.size());
        folder = QStringLiteral(".") + (rest.startsWith(u'/') || rest.isEmpty() ? rest : u'/' + rest);
    } else {
        folder = varno::stringByAbbreviatingWithTildeInPath(path);
    }
    // The closing slash keeps a prefix test for "./sub/" from also matching records in "./sub2/".
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// What collectChangedRecordHandler needs for one event. relativeFolder has the form of the stored
// paths and is compared with them, while filesPath leads to the real file whose date is read.
struct FileEventContext {
    QString relativeFolder;
    QString filesPath;
    bool wholeSubtree = false;
};

// Accepts a record when its file lies in the event's folder and its date calls for a refresh. The
// cheap tests on type and path come first, so the disk is asked only about records that pass them.
bool collectChangedRecordHandler(KRecord* record, void* raw)
{
    const auto* context = static_cast<const FileEventContext*>(raw);
    switch (record->contentType()) {
    case GroupType:
    case SmartGroupType:
    case BookmarkType:
    case FeedType:
        return false;
    default:
        break;
    }
    // Indexed records are left to the synchronise action; the stream serves the copied-in ones.
    if (record->indexed()) return false;
    const QString stored = record->normalizedPath();
    if (!stored.startsWith(context->relativeFolder)) return false;
    // A further slash means a deeper folder. For "./sub/" the file "./sub/a.txt" passes, while
    // "./sub/deep/a.txt" passes only when the whole subtree is to be searched.
    if (!context->wholeSubtree && stored.indexOf(u'/', context->relativeFolder.size()) >= 0) return false;
    const QString file = QDir(context->filesPath).filePath(stored.startsWith(QLatin1String("./")) ? stored.mid(2) : stored);
    return record->shouldSynchronize(modificationDateOf(file));
}

// The user tags a file carries (the freedesktop attribute, names joined by ",").
QStringList userTagsOf(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    char buffer[4096];
    const ssize_t length = getxattr(name.constData(), platform::xattr::kTags, buffer, sizeof buffer);
    // getxattr gives -1 for a missing attribute and for one longer than the buffer. Both yield an
    // empty list, which the caller takes as nothing to apply, so the record keeps its tags.
    if (length <= 0) return {};
    QStringList tags;
    for (const QString& tag : QString::fromUtf8(buffer, int(length)).split(u',', Qt::SkipEmptyParts))
        if (!tag.trimmed().isEmpty()) tags << tag.trimmed();
    return tags;
}

// Names an indexed folder never imports: the program's own files.
bool skippedFolderEntry(const QFileInfo& entry)
{
    const QString name = entry.fileName();
    if (name.isEmpty() || name.startsWith(u'.')) return true;
    if (name.compare(QLatin1String("Kelvaro_storage"), Qt::CaseInsensitive) == 0) return true;
    // A real directory is not judged by its suffix, but a link to a directory is and goes on to
    // the test below.
    if (entry.isDir() && !entry.isSymLink()) return false;
    return zaro::isFileOfKind(zaro::FileKind::DatabaseFile, entry.suffix());
}

// Whether an indexed file that is not there is really gone: only when the
// folder that held it is still there. A file of an unmounted volume or of a
// share that went away has lost its whole folder, and its record keeps its
// comments, tags and replicants until the place comes back.
bool placeIsReachable(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    return !folder.isEmpty() && folder != QStringLiteral("/") && QFileInfo(folder).isDir();
}

} // namespace

// ------------------------------------------------------------------- the stream

void KBase2::enableStream()
{
    // A stream that is already running is kept, so repeated calls do not start a second one.
    if (_readOnly || _streamRef || filesPath_.isEmpty()) return;
    // The folder has to exist before the stream is set on it.
    if (!QFileInfo(filesPath_).isDir()) QDir().mkpath(filesPath_);
    auto stream = std::make_unique<platform::FileEventStream>(
        filesPath_, [this](const QList<platform::FileEventStream::Event>& events) {
            QList<std::pair<QString, quint32>> batch;
            batch.reserve(events.size());
            for (const auto& event : events) batch.append({event.path, event.flags});
            fileEventsDidArrive(batch);
        });
    // Stored only once it has started. A stream that fails to start is destroyed here, and a later
    // call can try again.
    if (stream->start()) _streamRef = std::move(stream);
}

void KBase2::disableStream() { _streamRef.reset(); }

void KBase2::flushStream()
{
    // No flush while the stream is locked, as fileEventsDidArrive would throw away the events it
    // delivers.
    if (_streamRef && !lockedStream()) _streamRef->flush();
}

void KBase2::beginRebuilding()
{
    // Set before the stream is stopped, so a batch that still arrives in between is ignored.
    _rebuilding = true;
    disableStream();
}

void KBase2::endRebuilding()
{
    // Without a matching beginRebuilding this does nothing; in particular it does not start a
    // stream.
    if (!_rebuilding) return;
    // The flag falls after the restart, so events delivered while the stream starts are still
    // ignored.
    enableStream();
    _rebuilding = false;
}

// Turns a batch of folder events into one refresh of the records concerned. Batches that arrive
// while the database or the stream is locked, or during a rebuild, are dropped and not queued.
void KBase2::fileEventsDidArrive(const QList<std::pair<QString, quint32>>& events)
{
    if (events.isEmpty() || locked() || _rebuilding || lockedStream()) return;
    // The database's own file change: the first batch after it is its echo.
    if (now() <= _lastFilesEvent + kOwnChangeWindow) {
        _lastFilesEvent = 0.0;
        return;
    }
    QList<KRecord*> changed;
    // Several events can lead to the same record. The set keeps it from being refreshed twice, and
    // the list keeps the order in which records were found.
    QSet<KRecord*> seen;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const auto& [path, flags] = events[i];
        FileEventContext context;
        context.filesPath = filesPath_;
        context.relativeFolder = relativeFolderOf(path, filesPath_);
        platform::log(QStringLiteral("FSEvent %1 (%2/%3): %4")
                          .arg(varno::stringByAbbreviatingWithTildeInPath(path))
                          .arg(i + 1)
                          .arg(events.size())
                          .arg(flags, 4, 16, QLatin1Char('0')));
        context.wholeSubtree = (flags & kRescanFlags) != 0;
        if (context.relativeFolder.isEmpty()) continue;
        // "./" is the files folder itself. An event on it without a rescan flag starts no search.
        if (context.relativeFolder.size() <= 2 && !context.wholeSubtree) continue;
        if (const std::optional<kernel::NodeArray> found = krecordsUsingHandler(collectChangedRecordHandler, &context))
            for (kernel::Node* node : *found) {
                auto* record = static_cast<KRecord*>(node);
                if (!seen.contains(record)) {
                    seen.insert(record);
                    changed.append(record);
                }
            }
    }
    _lastFilesEvent = 0.0;
    if (changed.isEmpty()) return;
    platform::log(QStringLiteral("Synchronizing %1 item(s)").arg(changed.size()));
    // The refresh runs with the stream locked, so events that come in meanwhile are turned away at
    // the top instead of starting a second refresh inside the first.
    lockStream();
    synchronizeModifiedInternalRecords(changed);
    unlockStream();
}

// ------------------------------------------------------------- refreshing records

bool KBase2::synchronizeModifiedInternalRecords(const QList<KRecord*>& records)
{
    if (_readOnly || records.isEmpty()) return false;
    lockBrain();
    QList<KRecord*> changed;
    for (KRecord* record : records)
        if (record->internal()) _synchronizeModifiedRecord(record, &changed, false);
    if (!changed.isEmpty()) {
        KBaseServices::shared()->reloadImmediatelyAfterOperation(*this, KOperationModified, changed, {});
        // Only a real change schedules a flush; otherwise the lock is released and nothing more.
        unlockBrainAndFlushAfterDelay();
    } else {
        unlockBrain();
    }
    return true;
}

// Reads a record's file again and updates text or image, preview, comment, size and tags. The
// steps do not depend on each other's result: each one runs and adds to changed. The caller holds
// the brain lock and does the reload; records collects what it has to announce.
bool KBase2::_synchronizeModifiedRecord(KRecord* record, QList<KRecord*>* records, bool log)
{
    if (!record) return false;
    bool changed = false;
    platform::catchAndLog(QStringLiteral("_synchronizeModifiedRecord:records:log:"), QStringLiteral("KBase2"), [&] {
        const QString path = record->existingPath();
        // Leaves only the lambda, so a record without a file on disk comes back as unchanged.
        if (path.isEmpty()) return;
        KBaseServices* services = KBaseServices::shared();
        if (record->isImage()) {
            const varno::ImagePtr image = varno::initByReferencingFile(path, true);
            if (image && varno::isReallyValid(*image))
                changed |= synchronizeImage(image, path, record);
            else
                services->addPathToLog(path, localized("Failed"));
        } else {
            if (record->synchronizableText()) {
                unsigned columns = 0, rows = 0;
                std::optional<QString> text;
                std::optional<QVariantMap> metaData;
                // Tables are asked for first, so a sheet is indexed as tab-separated values even
                // if it would also count as rich text.
                if (record->getColumns(&columns, &rows)) {
                    text = record->tabSeparatedValues();
                } else if (record->isRich()) {
                    QVariantMap attributes;
                    if (std::unique_ptr<QTextDocument> rich = record->copyOfRichTextOfKind(&attributes)) {
                        // Rich text is the one case here that fills metaData. For the others it
                        // stays unset, and synchronizeText then leaves the record's metadata
                        // alone.
                        text = rich->toPlainText();
                        metaData = zaro::RTFAttributesConvertedToMetaData(attributes);
                    }
                } else {
                    text = record->rawText();
                }
                // An empty string is a valid result, as when a file was emptied, and replaces the
                // old text. A null string means that reading failed, so the old text stays and the
                // failure is logged.
                if (text && !text->isNull())
                    changed |= synchronizeText(*text, metaData, record);
                else
                    services->addPathToLog(path, localized("Failed"));
            } else if (record->isUnknown()) {
                changed |= synchronizeTextOfUnknownFile(path, record, nullptr);
            }
            if (updatePreviewForRecord(record, path)) changed = true;
        }
        if (synchronizeCommentOfRecord(record, path)) changed = true;
        if (record->getFileSizeAtPath(path)) changed = true;
        if (record->externalContent()) {
            const QStringList tags = userTagsOf(path);
            // Tags are taken over only when the file has some; a file without tags does not clear
            // those of the record.
            if (!tags.isEmpty() && record->setTags(tags)) changed = true;
        }
        if (changed) {
            record->touch();
            if (log) services->addPathToLog(path, localized("Updated"));
            if (records) records->append(record);
        }
    });
    return changed;
}

bool KBase2::synchronizeText(const QString& text, const std::optional<QVariantMap>& metaData, KRecord* record)
{
    if (_readOnly || !record) return false;
    bool changed = record->setIndexedString(text, KTextNetID);
    if (metaData) changed |= record->setMetaData(*metaData);
    return changed;
}

bool KBase2::synchronizeImage(const varno::ImagePtr& image, const QString& path, KRecord* record)
{
    if (!image || !record) return false;
    QVariantMap metaData;
    // When no image is set the collected metadata is dropped too, so image and metadata of the
    // record stay together.
    if (!setImage(image, record->thumbnailsEnabled(), path, &metaData, record)) return false;
    record->setMetaData(metaData);
    return true;
}

bool KBase2::synchronizeTextOfUnknownFile(const QString& path, KRecord* record, QString* metaDataPlugin)
{
    if (metaDataPlugin) metaDataPlugin->clear();
    if (!record || path.isEmpty()) return false;
    const std::optional<QVariantMap> metaData =
        KBaseServices::shared()->metaDataForFile(*this, path, metaDataPlugin);
    // Without metadata the text indexed earlier is kept.
    if (!metaData) return false;
    return synchronizeText(metaData->value(QStringLiteral("kMDItemTextContent")).toString(), *metaData, record);
}

bool KBase2::synchronizeCommentOfRecord(KRecord* record, const QString& path)
{
    if (!record || !record->supportsFinderData()) return false;
    QString comment = varno::normalizedString(varno::finderComment(path));
    // A file comment that merely repeats the record's URL counts as no comment.
    if (comment == record->stringURL()) comment.clear();
    // An unchanged comment ends here, so the index is rewritten only together with the comment
    // itself.
    if (!record->setComment(comment)) return false;
    record->setIndexedString(comment, KCommentsNetID);
    return true;
}

// Gives a record the file at path as its content. An internal record gets a copy inside the
// database, an indexed one is pointed at the file where it is. True means that the file was taken
// over, even if the content turned out the same.
bool KBase2::synchronizeFile(const QString& path, KRecord* record)
{
    if (_readOnly || !record || path.isEmpty()) return false;
    lockBrain();
    if (record->internal()) {
        SavingDestination saving;
        const QString destination =
            destinationForSavingRecord(record, QFileInfo(path).fileName(), &saving);
        bool placed = !destination.isEmpty();
        // When the file already sits at its destination there is nothing to copy, and it must not
        // be renamed over itself.
        if (placed && QFileInfo(destination).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) {
            // Copied beside and renamed over the old file: a failure halfway
            // leaves the record's file as it was.
            const QString partial = destination + QStringLiteral(".synchronizing");
            // QFile::copy refuses to overwrite, so a remnant of an interrupted run would block
            // each later attempt.
            QFile::remove(partial);
            placed = QFile::copy(path, partial) && platform::FileSystem::rename(partial, destination);
            if (!placed) QFile::remove(partial);
        }
        // The file the new one replaces goes once the new path is written.
        didSaveRecord(record, saving, placed);
        if (!placed) {
            platform::log(QStringLiteral("synchronizeFile: %1 cannot be copied for %2.").arg(path, record->title()));
            unlockBrain();
            return false;
        }
        varno::setFileImmutable(false, destination);
        record->setPath(record->storedFormOfPath(destination));
    } else {
        const QString stored = record->storedFormOfPath(varno::normalizedString(path));
        if (record->setPath(stored)) record->setIndexedString(stored, KPathNetID);
    }
    // Comes after the path is set, because the refresh reads the file through the record's own
    // path.
    if (_synchronizeModifiedRecord(record, nullptr, false))
        KBaseServices::shared()->reloadImmediatelyAfterOperation(*this, KOperationModified, {record}, {});
    unlockBrainAndFlushAfterDelay();
    return true;
}

// ------------------------------------------------------------- the synchronise action

bool KBase2::trashMissingRecord(KRecord* record, QList<KRecord*>* trashedRecords)
{
    if (!record || !_trashGroup || !record->isMovableTo(this)) return false;
    const QString title = record->title();
    if (!record->moveToGroup(_trashGroup, kEndOfGroup)) return false;
    if (trashedRecords) trashedRecords->append(record);
    releaseWikiStrings();
    KBaseServices::shared()->addItemToLog(title, localized("Removed"));
    return true;
}

bool KBase2::reloadAfterTrashingMissingRecords(QList<KRecord*>* trashedRecords)
{
    if (!trashedRecords || trashedRecords->isEmpty()) return false;
    KBaseServices::shared()->reloadImmediatelyAfterOperation(*this, KOperationTrash,
                                                             *trashedRecords, {});
    // Emptied after the announcement, so a second call with the same list does nothing.
    trashedRecords->clear();
    return true;
}

// Decides whether a new record shows the file that a missing record lost. Type and size must agree
// first, then the content is compared: text if either record has some, else the image data, else
// the file name. A file that changed its size on the way is not recognised.
bool KBase2::isSameFileAgain(KRecord* record, KRecord* found)
{
    if (!record || !found || record == found || record->contentType() != found->contentType() ||
        record->fileSize() != found->fileSize())
        return false;
    kernel::Node* words = record->textField();
    kernel::Node* foundWords = found->textField();
    if (words || foundWords) {
        // Text on one side only is a mismatch. Once text is present it decides alone, and empty
        // text does not count as equal, since it would match unrelated files.
        if (!words || !foundWords) return false;
        const QString text = words->copyOfStringOfChildsWithUserFlags(0x4000, QStringLiteral(" "));
        return !text.isEmpty() &&
               text == foundWords->copyOfStringOfChildsWithUserFlags(0x4000, QStringLiteral(" "));
    }
    kernel::Node* picture = record->imageCharacteristicField();
    kernel::Node* foundPicture = found->imageCharacteristicField();
    if (picture || foundPicture)
        return picture && foundPicture &&
               (picture == foundPicture || picture->data() == foundPicture->data());
    // Nothing of the content to compare: only a move under the same name.
    return record->lastPathComponent() == found->lastPathComponent();
}

// Lets the old record take over the file of the newly imported one and deletes the new record. The
// caller must not use found after a true result; removedRecords collects what has to be announced
// as deleted.
bool KBase2::adoptFileOfRecord(KRecord* record, KRecord* found, QList<KRecord*>* removedRecords)
{
    if (!record || !found || found == record) return false;
    // Both paths are read up front: the old folder before the record gets its new path, the new
    // path before its record is deleted.
    const QString oldFolder = QFileInfo(record->path()).absolutePath();
    const QString stored = found->normalizedPath();
    if (stored.isEmpty()) return false;
    // Out of the indexed group of the old folder into the one of the new.
    KRecord* target = found->parentContainer();
    if (target && target->isContainer())
        for (KRecord* parent : record->parentContainers()) {
            // After a rename within one folder the parent is the target itself, so the record
            // stays where it is. Groups that are not indexed are passed over, so the user's own
            // filing is kept.
            if (parent == target || !parent->indexed() || parent->path() != oldFolder) continue;
            // A record already listed in the target group is not moved there, which would give it
            // a second row.
            if (target->childTable() && target->childTable()->positionOfRow(record) == kNotFound)
                record->moveToGroup(target, kEndOfGroup, parent->childTable(), false);
            break;
        }
    // The new record goes first: the file is the old record's again.
    if (!_deleteRecord(found, nullptr, true, removedRecords, kFilesInsideOnly, nullptr, false))
        return false;
    if (record->setPath(stored)) record->setIndexedString(stored, KPathNetID);
    record->getFileSizeAtPath(record->path());
    KBaseServices::shared()->addPathToLog(record->path(), localized("Moved"));
    return true;
}

// Works in a fixed order: refresh changed files, import new ones, match them to missing records,
// then trash the rest. Trashing before the matching would cost a renamed file its record. The
// result says whether a reload took place.
bool KBase2::synchronizeRecords(const QList<KRecord*>& records, bool cancel)
{
    if (_readOnly) return false;
    KBaseServices* services = KBaseServices::shared();
    ProgressHandler* shared = services->sharedProgressHandler();
    ProgressHandler* progress = shared && !shared->isProgressStarted() ? shared : nullptr;
    bool reloaded = false;

    // Sort the selection out: refresh, missing, and what remains.
    QList<KRecord*> all;
    for (kernel::Node* node : KRecord::makeDeepSelection(records)) all.append(static_cast<KRecord*>(node));
    QList<KRecord*> modified, missing, remaining;
    lockBrain();
    // Walking backwards and prepending leaves each list in the order of the selection.
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        KRecord* record = all[i];
        if (record->isGroup() || record->isSmartGroup() || record->isFeed()) {
            remaining.prepend(record);
            continue;
        }
        if (!record->synchronizable() || record->normalizedPath().isEmpty()) continue;
        const QString file = record->path();
        const QDateTime date = modificationDateOf(file);
        if (record->shouldSynchronize(date)) {
            // A file that is gone has an invalid date. Such a record counts as missing only if it
            // is indexed; an internal one is not sent to the trash from here.
            modified.prepend(record);
        } else if (!date.isValid() && record->indexed()) {
            // A file on a volume that is away is not missing: its record
            // keeps its comments, tags and replicants.
            if (placeIsReachable(file))
                missing.prepend(record);
            else
                platform::log(QStringLiteral("Synchronize: %1 cannot be reached, %2 is kept.").arg(file, record->title()));
        }
    }
    unlockBrain();

    if (!modified.isEmpty()) {
        if (progress) progress->beginProgress(localized("Synchronizing"), int(modified.size()), cancel, true, true);
        QList<KRecord*> changed;
        bool cancelled = false;
        lockBrain();
        for (KRecord* record : modified) {
            if (progress && !progress->stepProgress(record->title(), false)) {
                cancelled = true;
                break;
            }
            _synchronizeModifiedRecord(record, &changed, true);
        }
        if (!changed.isEmpty()) {
            services->reloadImmediatelyAfterOperation(*this, KOperationModified, changed, {});
            reloaded = true;
        }
        unlockBrainAndFlushAfterDelay();
        if (progress) progress->endProgress();
        // Cancelling ends the whole action: nothing is imported or trashed, but records refreshed
        // up to then have been announced and will be flushed.
        if (cancelled) return reloaded;
    }

    // New files of indexed folders come in first, so that a vanished file
    // found again under another name or in another folder keeps its record.
    QList<KRecord*> added;
    QList<KRecord*> goneFolders;
    lockBrain();
    for (KRecord* group : remaining) {
        if (!group->isGroup() || !group->indexed() || group->normalizedPath().isEmpty()) continue;
        const QString folder = group->path();
        if (QFileInfo(folder).isDir()) {
            QStringList paths;
            const QFileInfoList entries =
                QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            for (qsizetype i = entries.size() - 1; i >= 0; --i) {
                const QFileInfo& entry = entries[i];
                if (skippedFolderEntry(entry)) continue;
                if (existsRecordWithPath(entry.absoluteFilePath(), nullptr)) continue;
                // The entry is looked up a second time by its resolved path, so a link to a file
                // that already has a record is not imported again. A broken link resolves to an
                // empty string and keeps its own path.
                const QString resolved = QFileInfo(entry.absoluteFilePath()).canonicalFilePath();
                if (!resolved.isEmpty() && existsRecordWithPath(resolved, nullptr)) continue;
                paths.prepend(resolved.isEmpty() ? entry.absoluteFilePath() : resolved);
            }
            if (!paths.isEmpty()) {
                const QList<KRecord*> made =
                    services->importIndexedFiles(*this, paths, group, cancel, progress);
                for (KRecord* record : made)
                    services->addPathToLog(record->path(), localized("Added"));
                if (!made.isEmpty()) reloaded = true;
                added << made;
            }
            if (synchronizeCommentOfRecord(group, folder)) services->addPathToLog(folder, localized("Updated"));
        } else if (placeIsReachable(folder)) {
            goneFolders << group;
        }
    }

    // Renamed and moved files keep their records.
    QList<KRecord*> adopted, removed;
    // Runs backwards because removeAt shifts only the entries behind i, which have been dealt
    // with.
    for (qsizetype i = missing.size() - 1; i >= 0; --i) {
        KRecord* record = missing[i];
        const auto found = std::find_if(added.begin(), added.end(), [record](KRecord* candidate) {
            return isSameFileAgain(record, candidate);
        });
        if (found == added.end() || !adoptFileOfRecord(record, *found, &removed)) continue;
        // Each new record can be adopted once, so of two missing records with equal content only
        // one gets it.
        added.erase(found);
        adopted << record;
        missing.removeAt(i);
    }
    // The deletion of the short-lived new records is announced before the old ones appear under
    // their new paths.
    if (!removed.isEmpty())
        services->reloadImmediatelyAfterOperation(*this, KOperationDelete, removed, {});
    if (!adopted.isEmpty()) {
        services->reloadImmediatelyAfterOperation(*this, KOperationPath, adopted, {});
        reloaded = true;
    }

    // The rest goes into the trash, many of one group only when the user
    // agrees.
    QHash<KRecord*, qsizetype> going;
    for (KRecord* record : missing)
        ++going[record->parentContainer()];
    KRecord* crowded = nullptr;
    qsizetype total = 0;
    // Stops at the first group that needs consent. There is one question, and its answer holds for
    // all missing records, not just for those of the group it names.
    for (auto it = going.cbegin(); it != going.cend() && !crowded; ++it) {
        const qsizetype rows =
            it.key() && it.key()->childTable() ? it.key()->childTable()->numberOfRows() : 0;
        if (mayRemoveWithoutAsking(it.value(), rows)) continue;
        crowded = it.key() ? it.key() : _rootGroup;
        total = rows;
    }
    bool agreed = true;
    if (crowded)
        agreed = askToRemoveRecords(
            localized("Synchronize"),
            localized(
                "The files of %1 records are gone, %2 of the %3 records of \"%4\" among them. "
                "Move these records to the trash?")
                .arg(missing.size())
                .arg(going.value(crowded))
                .arg(total)
                .arg(crowded->title()));
    QList<KRecord*> trashed;
    if (agreed) {
        for (KRecord* record : missing)
            trashMissingRecord(record, &trashed);
        // Groups follow after their records, because a group goes only when it is empty by then.
        // One that still holds something stays, and a refusal keeps the vanished folders as well.
        for (KRecord* group : goneFolders)
            if (!group->childTable() || group->childTable()->rows().isEmpty())
                trashMissingRecord(group, &trashed);
    } else {
        platform::log(
            QStringLiteral("Synchronize: the records of %1 vanished files are kept, as the user "
                           "asked (or nobody could be asked).")
                .arg(missing.size()));
    }
    reloaded |= reloadAfterTrashingMissingRecords(&trashed);
    unlockBrainAndFlushAfterDelay();
    return reloaded;
}
