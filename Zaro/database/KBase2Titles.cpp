// Titles, paths, URLs and comments: the attributes that are also facts about
// a record's file or index, changed together with it. A new title renames
// the file, a URL rewrites a bookmark's location file, a comment becomes the
// comment of an indexed file; paths are rewritten when the files folder
// moved. Plus the class forms of the title, path and URL setters.

#include "Zaro/database/KBase2.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/urls/URLStrings.h"
#include "Zaro/record/KRecord.h"
#include "platform/Dates.h"
#include "platform/Log.h"

// ---------------------------------------------------------------- titles

bool KBase2::renameFileForTitle(KRecord* record, const QString& title, bool wiki)
{
    if (!record || !_brain) return false;
    // Only records that take part in wiki links have their title there.
    const bool wikiUpdate = wiki && !_onlyMashedWords &&
                            (record->isContent() || !_dontLinkToGroups) && !record->isInTrash();
    const QString cleaned = cleanedLocationTitle(title);
    QSet<QString>* strings = wikiUpdate ? KBaseServices::shared()->wikiStrings(*this) : nullptr;
    if (!record->setTitle(cleaned, strings)) return false;
    if (strings) _wikiStringsModification = platform::referenceSecondsNow();

    // The file follows the title; only a file that is the database's to
    // rename.
    const QString old = record->isContent() ? changeableFileOfRecord(record) : QString();
    const QString name = old.isEmpty() ? QString() : record->proposedFilenameForRenaming();
    if (!old.isEmpty() && varno::lastPathComponent(old) != name) {
        // The saving destination keeps an indexed file in its folder and an
        // inside one in the files folder, under a name no file has yet; it
        // points the record at the new path at once.
        SavingDestination saving;
        const QString destination = destinationForSavingRecord(record, name, &saving);
        bool moved = false;
        if (saving.pathChanged) {
            // Noted first, so that after a kill before the flush the open
            // finds the record's file under its new name.
            moved = noteRename(old, destination) && varno::movePath(old, destination);
            if (!moved) {
                platform::log(QStringLiteral("Couldn't rename %1 to %2").arg(old, destination));
                if (record->setPath(saving.oldStoredPath))
                    record->setIndexedString(saving.oldStoredPath, 3);
            }
            didChangeFiles(record);
        }
        // The locked mark goes with the file.
        if (saving.oldWasImmutable) varno::setFileImmutable(true, moved ? destination : old);
    }
    record->setIndexedString(cleaned, 1);
    return true;
}

bool KBase2::setTitle(const QString& title, KRecord* record, bool immediately)
{
    if (!mayChangeRecord(record)) return false;
    lockBrain();
    if (!renameFileForTitle(record, title, true)) {
        unlockBrain();
        return false;
    }
    if (immediately)
        unlockBrainAndCommitImmediately(true, KOperationTitle, {record});
    else
        unlockBrainAndCommit(true, KOperationTitle, {record});
    return true;
}

void KBase2::setTitle(const QString& title, const SmartGroupPtr& smartGroup, KRecord* record)
{
    if (!mayChangeRecord(record)) return;
    lockBrain();
    const bool conditions = record->setSmartGroup(smartGroup);
    const bool renamed = renameFileForTitle(record, title, true);
    unlockBrainAndCommit(renamed || conditions, KOperationSmartGroup, {record});
}

// ---------------------------------------------------------------- paths

bool KBase2::setPath(const QString& path, KRecord* record)
{
    if (!mayChangeRecord(record)) return false;
    lockBrain();
    const QString composed = varno::normalizedString(path);
    const QString stored = composed.isEmpty() ? QString() : record->storedFormOfPath(composed);
    const bool changed = record->setPath(stored);
    if (changed) {
        record->setIndexedString(stored, 3);
        record->getFileSizeAtPath(record->path());
    }
    unlockBrainAndCommit(changed, KOperationPath, {record});
    return true;
}

bool KBase2::updatePathOfRecord(KRecord* record, const QString& oldPrefix,
                                const QString& newPrefix)
{
    if (!record || !record->hasPath() || oldPrefix.isEmpty() || newPrefix.isEmpty()) return false;
    // A whole component and the exact case: "/a/Files" must not catch
    // "/a/Files2" nor, on a file system that tells case apart, "/a/files".
    const QString expanded = record->path();
    QString prefix = oldPrefix;
    while (prefix.size() > 1 && prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
    QString remainder;
    if (expanded == prefix)
        remainder = QString();
    else if (expanded.startsWith(prefix + QLatin1Char('/')))
        remainder = expanded.mid(prefix.size() + 1);
    else
        return false;
    const QString moved = varno::stringByAppendingPathComponent(newPrefix, remainder);
    const QString stored = record->storedFormOfPath(varno::normalizedString(moved));
    if (!record->setPath(stored)) return false;
    record->setIndexedString(stored, 3);
    return true;
}

bool KBase2::updatePathHandler(KRecord* record, void* context)
{
    const auto* rewrite = static_cast<const PathRewrite*>(context);
    if (rewrite && rewrite->kbase)
        rewrite->kbase->updatePathOfRecord(record, rewrite->oldPrefix, rewrite->newPrefix);
    return false;
}

bool KBaseServices::updatePathOfRecord(KRecord& record, const QString& oldFolder,
                                       const QString& newFolder)
{
    KBase2* kbase = KBase2::kbaseOfNode(&record);
    return kbase && kbase->updatePathOfRecord(&record, oldFolder, newFolder);
}

// ---------------------------------------------------------------- URLs

bool KBase2::setStringURL(const QString& url, KRecord* record, bool update)
{
    lockBrain();
    const QString formatted = url.isEmpty() ? QString() : varno::stringByFormattingURL(url);
    if (!mayChangeRecord(record) || !record->setStringURL(formatted)) {
        unlockBrain();
        return false;
    }
    record->setIndexedString(formatted, 2);
    // An inside record whose path lies elsewhere names a file that is not
    // the database's to write or remove.
    const bool foreign = record->internal() && record->hasPath() &&
                         !record->normalizedPath().startsWith(QLatin1String("./"));
    if (update && record->isBookmark() && !foreign && canSaveRecord(record)) {
        if (!formatted.isEmpty()) {
            // Written before the old file goes; a failed write keeps it.
            SavingDestination saving;
            const QString destination = destinationForSavingRecord(record, QString(), &saving);
            const bool written =
                !destination.isEmpty() && !copyURLToFile(formatted, destination).isEmpty();
            didSaveRecord(record, saving, written);
            if (written) record->getFileSizeAtPath(destination);
        } else if (record->internal()) {
            // Another record's file is not this one's to remove.
            const QString file =
                record->hasOtherPathReferences() ? QString() : changeableFileOfRecord(record);
            if (!file.isEmpty()) releaseFileAfterFlush(file, FileRelease::Remove);
            if (record->setPath(QString())) record->setIndexedString(QString(), 3);
            record->setFileSize(0);
            didChangeFiles(record);
        } else {
            // An indexed bookmark's file is the user's own: it stays.
            platform::log(QStringLiteral("The file of bookmark %1 is the user's and stays: %2")
                              .arg(record->krecordID())
                              .arg(record->path()));
        }
    }
    unlockBrainAndCommit(true, KOperationURL, {record});
    return true;
}

// ---------------------------------------------------------------- comments

bool KBase2::setComment(const QString& comment, const QList<KRecord*>& records)
{
    if (_readOnly || records.isEmpty()) return false;
    lockBrain();
    const QString composed = varno::normalizedString(comment);
    bool changed = false;
    for (KRecord* record : records) {
        if (!record || kbaseOfNode(record) != this || !record->setComment(composed)) continue;
        changed = true;
        record->setIndexedString(composed, 5);
        if (record->external()) record->setCommentAtPath();
    }
    unlockBrainAndCommit(changed, KOperationComment, records);
    return true;
}

// ---------------------------------------------------------------- class forms

bool KBase2::setPathInKBaseOfRecord(const QString& path, KRecord* record)
{
    KBase2* kbase = record ? kbaseOfNode(record) : nullptr;
    return kbase && kbase->setPath(path, record);
}

bool KBase2::setStringURLInKBaseOfRecord(const QString& url, KRecord* record)
{
    KBase2* kbase = record ? kbaseOfNode(record) : nullptr;
    return kbase && kbase->setStringURL(url, record, true);
}

bool KBase2::setTitleInKBaseOfRecord(const QString& title, KRecord* record, bool immediately)
{
    KBase2* kbase = record ? kbaseOfNode(record) : nullptr;
    return kbase && kbase->setTitle(title, record, immediately);
}
