// The files folder: where new files of imported records go, copying and
// moving files, data, strings and internet locations into it, removing
// them, the destination of a record's saved content, and picture data.
//
// Names and extensions come from titles, URLs, web pages and scripts, so
// none of them may lead a file out of its folder: names never hold "/" or
// NUL and are never "", "." or "..", extensions are 1 to 15 letters or
// digits, and every destination is checked, links resolved, to lie in the
// folder it was made for.

#include "Zaro/database/KBase2.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/files/InternetLocationFiles.h"
#include "Classes/files/NumberedBackups.h"
#include "Classes/images/ImageFileTypes.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringEncodings.h"
#include "Classes/urls/URLComponents.h"
#include "Zaro/record/KRecord.h"
#include "platform/FileSystem.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Coding.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QVariantMap>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Spreads new files over the sixteen second-level folders; shared by every
// database of the process and never stored.
quint32 destinationCounter = 0;

QString untitled()
{
    return platform::localizedString("Localizable", QStringLiteral("Untitled"));
}

// A name as it may stand in a folder: composed (NFC), "/" and NUL as "-",
// and "Untitled" for a name that names no file of its own.
QString safeName(const QString& name)
{
    QString safe = varno::normalizedString(name.isNull() ? QString() : name);
    safe.replace(QLatin1Char('/'), QLatin1Char('-'));
    safe.replace(QChar(u'\0'), QLatin1Char('-'));
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = untitled();
    return safe;
}

// The extension, when it is one (1 to 15 letters or digits); else empty.
QString safeExtension(const QString& extension)
{
    return varno::isValidPathExtension(extension) ? extension : QString();
}

// Drops whole characters from the end until the UTF-8 form fits.
void cutToBytes(QString& text, qsizetype limit)
{
    while (!text.isEmpty() && varno::fileSystemRepresentationLength(text) > limit) {
        qsizetype end = text.size() - 1;
        if (end > 0 && text.at(end).isLowSurrogate() && text.at(end - 1).isHighSurrogate()) --end;
        text.truncate(end);
    }
}

// What a look at a candidate name found.
enum class NameCheck { Taken, Done };

// Walks the names for fileName in folder until check answers Done:
// fileName itself, then "stem-1.ext", "stem-2.ext", ..., each cut so that it
// still fits the file system's name limit. The candidate check was Done
// with, or null when every name was taken. With taken, the numbers given
// before for the name are skipped, so that many files of one name do not
// test every name before theirs again.
template <typename Check>
QString walkNamesInFolder(const QString& folder, const QString& fileName,
                          QHash<QString, int>* taken, const Check& check)
{
    const QString first = varno::stringByAppendingPathComponent(folder, fileName);
    if (check(first) == NameCheck::Done) return first;
    const QString extension = varno::pathExtension(fileName);
    const QString stem =
        extension.isEmpty() ? fileName : varno::stringByDeletingPathExtension(fileName);
    const QString dotExtension = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    for (int number = taken ? taken->value(first) + 1 : 1; number < 1000000; ++number) {
        const QString suffix = QLatin1Char('-') + QString::number(number) + dotExtension;
        QString cut = stem;
        cutToBytes(cut, varno::kMaxFileNameBytes - varno::fileSystemRepresentationLength(suffix));
        const QString candidate = varno::stringByAppendingPathComponent(folder, cut + suffix);
        if (check(candidate) == NameCheck::Done) {
            if (taken) taken->insert(first, number);
            return candidate;
        }
    }
    return QString();
}

// The first free name in folder for fileName (see walkNamesInFolder); a
// name is free when nothing, not even a dangling link, has it.
QString freePathInFolder(const QString& folder, const QString& fileName,
                         QHash<QString, int>* taken = nullptr)
{
    return walkNamesInFolder(folder, fileName, taken, [](const QString& candidate) {
        return varno::nonExistingFilenameAtPath(candidate) == candidate ? NameCheck::Done
                                                                        : NameCheck::Taken;
    });
}

// Whether path is a folder itself, not a link to one.
bool isRealFolder(const QString& path)
{
    struct stat st;
    return ::lstat(platform::fileSystemName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether path names an entry directly in folder, or below it when deep,
// once every link of the folders on the way is resolved.
bool liesInFolder(const QString& path, const QString& folder, bool deep)
{
    const QString name = varno::lastPathComponent(path);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')))
        return false;
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalParent = QFileInfo(varno::parentPath(path)).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalParent.isEmpty()) return false;
    if (canonicalParent == canonicalFolder) return true;
    return deep && canonicalParent.startsWith(canonicalFolder + QLatin1Char('/'));
}

QString URLText(const QVariant& url)
{
    if (url.metaType() == QMetaType::fromType<varno::URLValue>())
        return url.value<varno::URLValue>().absoluteString();
    if (url.userType() == QMetaType::QUrl)
        return varno::URLValue::fromQUrl(url.toUrl()).absoluteString();
    if (url.userType() == QMetaType::QString) return url.toString();
    return QString();
}

} // namespace

// ---------------------------------------------------------------- destinations

QString KBase2::folderForFileInLibrary(const QString& extension)
{
    if (filesPath_.isEmpty()) return QString();
    const QString ext = safeExtension(extension);
    const QString first = ext.isEmpty() ? QStringLiteral("*") : ext.toLower();
    const QString second = QString::number(destinationCounter & 15, 16);
    ++destinationCounter;

    const QString folder =
        varno::stringByAppendingPathComponent(filesPath_, first + QLatin1Char('/') + second);
    // A folder made and checked before is taken as it is while it and its
    // parent are still folders of their own, not links.
    if (!_readyFilesFolders.contains(folder) || !isRealFolder(folder) ||
        !isRealFolder(varno::parentPath(folder))) {
        _readyFilesFolders.remove(folder);
        const QVariantMap attributes =
            varno::permissionsAtPathByDeletingLastPathComponent(filesPath_, true);
        if (!varno::createPath(folder, attributes)) {
            // Only the superuser may give folders away: the mode alone then.
            QVariantMap mode;
            if (attributes.contains(varno::kFilePosixPermissions))
                mode.insert(varno::kFilePosixPermissions,
                            attributes.value(varno::kFilePosixPermissions));
            if (!varno::createPath(folder, mode)) return QString();
        }
        noteUnsyncedEntry(folder);
        if (!liesInFolder(varno::stringByAppendingPathComponent(folder, QStringLiteral("x")),
                          filesPath_, true)) {
            platform::log(QStringLiteral("%1: Invalid destination '%2'.")
                              .arg(QStringLiteral("destinationForFileInLibrary"), folder));
            return QString();
        }
        _readyFilesFolders.insert(folder);
    }
    return folder;
}

namespace {

// The name a new file of the files folder takes before any number.
QString libraryFileName(const QString& name, const QString& extension)
{
    QString fileName = safeName(name);
    varno::createFileSystemRepresentationAndAppendExtension(fileName, safeExtension(extension));
    return fileName;
}

void logInvalidDestination(const QString& destination)
{
    platform::log(QStringLiteral("%1: Invalid destination '%2'.")
                      .arg(QStringLiteral("destinationForFileInLibrary"), destination));
}

} // namespace

QString KBase2::destinationForFileInLibrary(const QString& name, const QString& extension)
{
    const QString folder = folderForFileInLibrary(extension);
    if (folder.isEmpty()) return QString();
    const QString destination =
        freePathInFolder(folder, libraryFileName(name, extension), &_takenNameNumbers);
    if (destination.isEmpty() || varno::parentPath(destination) != folder) {
        logInvalidDestination(destination);
        return QString();
    }
    noteUnsyncedEntry(destination);
    return destination;
}

QString KBase2::writeNewFileInLibrary(const QByteArray& data, const QString& name,
                                      const QString& extension)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString folder = folderForFileInLibrary(extension);
        if (folder.isEmpty()) return QString();
        // Each name is claimed by the exclusive create itself: a taken one
        // (a file, a folder, a link) answers EEXIST and the next is tried,
        // so nothing is looked up first or ever written over.
        bool invalid = false, written = false;
        int error = 0;
        const QString destination = walkNamesInFolder(
            folder, libraryFileName(name, extension), &_takenNameNumbers,
            [&](const QString& candidate) {
                if (varno::parentPath(candidate) != folder) {
                    invalid = true;
                    logInvalidDestination(candidate);
                    return NameCheck::Done;
                }
                if (platform::FileSystem::writeNewFileUnlessTaken(candidate, data)) {
                    written = true;
                    return NameCheck::Done;
                }
                if (errno == EEXIST) return NameCheck::Taken;
                error = errno;
                return NameCheck::Done;
            });
        if (invalid) return QString();
        if (destination.isEmpty()) {
            logInvalidDestination(destination);
            return QString();
        }
        noteUnsyncedEntry(destination);
        if (written) {
            notePlacedFile(destination);
            return destination;
        }
        if (error != ENOENT) return QString();
        // The folder went: once more, the folder made anew.
        _readyFilesFolders.remove(folder);
    }
    return QString();
}

// ---------------------------------------------------------------- copying in

namespace {

// The reason of the last failure a copy or a move met.
struct FailureNote : varno::FileManagerHandler {
    QString reason;
    bool shouldProceedAfterError(const QString&, const QString& error) override
    {
        reason = error;
        return false;
    }
};

} // namespace

QString KBase2::copyFileToLibrary(const QString& source, const QString& name,
                                  const QString& extension, bool tryToMove, bool* didMove,
                                  QString* error)
{
    if (didMove) *didMove = false;
    if (error) error->clear();
    const QString verb = tryToMove ? QStringLiteral("move") : QStringLiteral("copy");
    const QString ext = extension.isEmpty() ? varno::pathExtension(name) : extension;
    const QString destination =
        source.isEmpty() ? QString() : destinationForFileInLibrary(name, ext);
    if (destination.isEmpty()) {
        platform::log(QStringLiteral("Couldn't %1 file %2").arg(verb, source));
        return QString();
    }

    // Noted first: a kill during the copy leaves no file that nothing names.
    notePlacedFile(destination);
    // A move is a copy whose source goes only once the record holding the
    // copy is written: until then the user's original stays where it was.
    FailureNote failure;
    if (!varno::copyPath(source, destination, &failure)) {
        platform::log(QStringLiteral("Couldn't %1 file %2 to %3: %4")
                          .arg(verb, source, destination, failure.reason));
        if (error) *error = failure.reason;
        return QString();
    }
    if (varno::isFileImmutableAtPath(destination)) varno::setFileImmutable(false, destination);
    // A source its folder does not let go of stays: the move is a copy.
    const QByteArray folder = platform::fileSystemName(varno::parentPath(source));
    if (tryToMove && ::access(folder.constData(), W_OK | X_OK) == 0) {
        releaseOriginalAfterFlush(source, destination, FileRelease::Remove);
        if (didMove) *didMove = true;
    }
    didChangeFiles();
    return destination;
}

QString KBase2::copyFileToLibrary(const QString& source, const QString& name,
                                  const QString& extension)
{
    if (source.isNull()) return QString();
    return copyFileToLibrary(source, name, extension, false, nullptr);
}

QString KBase2::copyFileToLibrary(const QString& source, const QString& extension)
{
    if (source.isNull()) return QString();
    return copyFileToLibrary(source, varno::lastPathComponent(source), extension, false, nullptr);
}

QString KBase2::copyFileToLibrary(const QString& source)
{
    if (source.isNull()) return QString();
    return copyFileToLibrary(source, varno::lastPathComponent(source), QString(), false, nullptr);
}

QString KBase2::copyData(const QByteArray& data, const QDateTime& creation,
                         const QDateTime& modification, const QString& name,
                         const QString& extension)
{
    if (data.isNull()) return QString();
    // A new file of its own, synced with the others before the next flush.
    const QString destination = name.isEmpty()
                                    ? QString()
                                    : writeNewFileInLibrary(data.isEmpty() ? QByteArray("") : data,
                                                            name, extension);
    if (destination.isEmpty()) {
        platform::log(QStringLiteral("Couldn't copy data named %1.%2").arg(name, extension));
        return QString();
    }
    if (creation.isValid()) {
        const QDateTime modified =
            modification.isValid() ? modification : QDateTime::currentDateTimeUtc();
        varno::setFileModificationDate(modified, destination);
        varno::setFileCreationDate(creation, destination);
    }
    didChangeFiles();
    return destination;
}

QString KBase2::copyData(const QByteArray& data, const QString& name, const QString& extension)
{
    return copyData(data, QDateTime(), QDateTime(), name, extension);
}

QString KBase2::copyString(const QString& string, varno::StringEncoding encoding,
                           const QString& name, const QString& extension, qint64* size)
{
    if (string.isEmpty()) return QString();
    const QByteArray data = varno::dataUsingEncoding(string, encoding);
    const QString destination =
        name.isEmpty() || data.isNull() ? QString() : writeNewFileInLibrary(data, name, extension);
    if (destination.isEmpty()) {
        platform::log(QStringLiteral("Couldn't copy string named %1.%2").arg(name, extension));
        return QString();
    }
    if (size) *size = data.size();
    didChangeFiles();
    return destination;
}

namespace {

// The location file is its property list alone: the resource copies of
// other systems mean nothing here.
QByteArray internetLocation(const QString& urlText)
{
    return platform::PropertyList::write(QVariantMap{{QStringLiteral("URL"), urlText}});
}

} // namespace

QString KBase2::copyURL(const QVariant& url, const QString& name)
{
    const QString text = URLText(url);
    if (text.isEmpty()) return QString();
    const QByteArray plist = name.isEmpty() ? QByteArray() : internetLocation(text);
    const QString destination =
        plist.isEmpty()
            ? QString()
            : writeNewFileInLibrary(plist, name, varno::pathExtensionForInternetLocation(url));
    if (destination.isEmpty()) {
        platform::log(QStringLiteral("Couldn't copy URL %1").arg(text));
        return QString();
    }
    didChangeFiles();
    return destination;
}

QString KBase2::copyURLToFile(const QVariant& url, const QString& path)
{
    const QString text = URLText(url);
    if (text.isEmpty()) return QString();
    const QByteArray plist = internetLocation(text);
    if (path.isEmpty() || plist.isEmpty() || !platform::FileSystem::replaceFile(path, plist)) {
        platform::log(QStringLiteral("Couldn't copy URL %1").arg(text));
        return QString();
    }
    didChangeFiles();
    return path;
}

// ---------------------------------------------------------------- removing

void KBase2::removeFileFromLibrary(const QString& path)
{
    // Its name may be given again.
    _takenNameNumbers.clear();
    varno::removePath(path);
    didChangeFiles();
}

bool KBase2::removeEmptyFilesDirectory(const QString& path)
{
    if (!varno::removeEmptyDirectoriesInside(filesPath_, path)) return false;
    _readyFilesFolders.clear();
    didChangeFiles();
    return true;
}

// ---------------------------------------------------------------- saving

QString KBase2::destinationForSavingRecord(KRecord* record, const QString& filename,
                                           SavingDestination* saving)
{
    if (saving) *saving = SavingDestination();
    if (!record) return QString();
    // A stored path that leads out of the files folder is not this
    // database's file to replace: the content gets a new place.
    const QString old = record->existingPathForChange();
    const bool wasImmutable = !old.isEmpty() && varno::isFileImmutableAtPath(old);
    // The old file stays until the new content is written: only its mark
    // goes, so that the content written over it is not locked.
    if (wasImmutable) varno::setFileImmutable(false, old);
    if (saving) {
        saving->oldPath = old;
        saving->oldStoredPath = record->normalizedPath();
        saving->oldWasImmutable = wasImmutable;
        saving->path = old;
    }

    const QString name =
        safeName(filename.isEmpty() ? record->proposedFilenameForSaving() : filename);
    if (!old.isEmpty() && varno::lastPathComponent(old) == name) return old;

    QString destination;
    const QString extension = varno::pathExtension(name);
    if (record->external()) {
        const QString folder = varno::parentPath(old.isEmpty() ? record->path() : old);
        QString fileName = name;
        varno::createFileSystemRepresentation(fileName);
        destination = freePathInFolder(folder, fileName);
        if (!destination.isEmpty() && !liesInFolder(destination, folder, false))
            destination = QString();
    } else if (!old.isEmpty() &&
               extension.compare(varno::pathExtension(old), Qt::CaseInsensitive) == 0) {
        const QString folder = varno::parentPath(old);
        QString fileName = name;
        varno::createFileSystemRepresentation(fileName);
        destination = freePathInFolder(folder, fileName);
        if (!destination.isEmpty() && !liesInFolder(destination, filesPath_, true))
            destination = QString();
    } else {
        destination = destinationForFileInLibrary(name, extension);
    }
    if (destination.isEmpty()) return old;

    // The new file is named by the record in memory only until the next
    // flush.
    notePlacedFile(destination);
    const QString stored = record->storedFormOfPath(destination);
    if (record->setPath(stored)) record->setIndexedString(stored, 3);
    didChangeFiles(record);
    if (saving) {
        saving->path = destination;
        saving->pathChanged = true;
    }
    return destination;
}

bool KBase2::didSaveRecord(KRecord* record, const SavingDestination& saving, bool written)
{
    if (!record) return false;
    bool ok = true;
    if (written) {
        // The new content is there: the file it replaces goes once the
        // record's new path is written.
        if (saving.pathChanged && !saving.oldPath.isEmpty() && saving.oldPath != saving.path) {
            releaseFileAfterFlush(saving.oldPath, FileRelease::Remove);
            didChangeFiles(record);
        }
        return ok;
    }
    // The write failed: the record names its old file again, as it was.
    if (saving.pathChanged) {
        if (!saving.path.isEmpty() && saving.path != saving.oldPath &&
            QFileInfo::exists(saving.path))
            ok = varno::removePath(saving.path);
        if (record->setPath(saving.oldStoredPath))
            record->setIndexedString(saving.oldStoredPath, 3);
        didChangeFiles(record);
    }
    if (saving.oldWasImmutable && !saving.oldPath.isEmpty())
        ok = varno::setFileImmutable(true, saving.oldPath) && ok;
    return ok;
}

bool KBase2::canCopyFiles() const
{
    return !_rebuilding || _converting || _synchronizing;
}

// ---------------------------------------------------------------- pictures

QByteArray KBase2::dataForImage(const DataForImageOptions& options, QString* filename,
                                QString* extension)
{
    if (!options.image) {
        if (filename) *filename = QString();
        if (extension) *extension = QString();
        return options.data;
    }
    const varno::Image& image = *options.image;
    QByteArray data = options.data;
    QString ext;
    if (data.isNull()) {
        const std::shared_ptr<varno::PdfImageRep> pdf =
            varno::isPDFImage(image) ? varno::PDFImageRep(image) : nullptr;
        if (pdf) {
            data = pdf->PDFRepresentation();
            ext = QStringLiteral("pdf");
        } else {
            data = varno::bestRepresentationAndFileExtension(image, &ext);
        }
    } else {
        const QString fromURL =
            options.URL.isNull() ? QString() : varno::pathExtension(options.URL.path());
        const QString fromType =
            options.MIMEType.isEmpty() ? QString() : varno::pathExtensionForType(options.MIMEType);
        if (!fromURL.isEmpty() && varno::isImageExtension(fromURL, QString()))
            ext = fromURL;
        else if (!fromType.isEmpty() && varno::isImageExtension(fromType, QString()))
            ext = fromType;
        else if (const QString fromData = varno::pathExtensionForData(data); !fromData.isEmpty())
            ext = fromData;
        else
            ext = varno::pathExtensionForBestRepresentation(image);
    }

    // Each candidate is made a file name first, so that none of them can
    // name a folder.
    auto candidate = [](const QString& text) {
        const QString name =
            varno::stringByDeletingPathExtension(varno::stringByCreatingFilename(text));
        return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
    };
    QString name = options.name.isEmpty() ? QString() : candidate(options.name);
    if (name.isEmpty() && !options.URL.isNull())
        name = candidate(varno::lastPathComponent(options.URL.path()));
    if (name.isEmpty() && !image.name().isEmpty())
        name = varno::stringByCreatingFilename(varno::lastPathComponent(image.name()));
    if (name.isEmpty())
        name = varno::isPDFImage(image) ? QStringLiteral("PDF") : QStringLiteral("Picture");

    if (filename) *filename = name;
    if (extension) *extension = ext;
    return data;
}
