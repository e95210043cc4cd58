// The record's file and URL: the stored short form of its path and its
// expansion, the existing file, the URL objects, and the file/folder tests
// that every file operation starts from.

#include "Zaro/record/KRecord.h"

#include "Classes/files/Aliases.h"
#include "Classes/files/FileAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StandardDirectories.h"
#include "Classes/text/StringFinding.h"
#include "Classes/urls/URLComponents.h"
#include "Classes/urls/URLStrings.h"
#include "Zaro/record/KRecordBase.h"
#include "Zaro/record/KRecordServices.h"
#include "frameworks/foundation/OpenMeta.h"
#include "platform/Base.h"
#include "platform/Dates.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/RtfWriter.h"
#include "platform/Rtfd.h"
#include "platform/WebArchive.h"
#include "platform/Workspace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>
#include <QtGui/QTextDocument>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Files-folder paths are compared in their standard form, so that "a/../b"
// and "a//b" name what they name.
QString standardFolder(const QString& folder)
{
    // Null means "no files folder" to the callers. The root directory counts as none too, because
    // partBelow expects a folder that does not end in a slash.
    if (folder.isEmpty()) return QString();
    const QString standard = varno::standardizedPath(folder);
    return standard == QLatin1String("/") ? QString() : standard;
}

// The part of path below folder (both standard), or null when path is not
// strictly below it. Case counts: Linux file systems tell "Files" from
// "files", so a case-blind match would store a path to another folder.
QString partBelow(const QString& path, const QString& folder)
{
    // The path must have at least one character after the folder and its slash. With the folder
    // "/d/F", "/d/F/" gives null and "/d/F/x" gives "x". This length test also makes the at()
    // below valid.
    if (folder.isEmpty() || path.size() <= folder.size() + 1) return QString();
    // Requiring a slash right after the folder keeps "/d/Files2/x" from passing as a path below
    // "/d/Files".
    if (!path.startsWith(folder) || path.at(folder.size()) != QLatin1Char('/')) return QString();
    return path.mid(folder.size() + 1);
}

// Returns whether the stored string changed, so that setPath can skip its follow-up work. Null and
// empty are kept apart here, though QString's == treats them as equal: replacing null by "" counts
// as a change, and so does the reverse.
bool storeString(QString& stored, const QString& value)
{
    if (value.isNull()) {
        if (stored.isNull()) return false;
        stored = QString();
        return true;
    }
    // The isNull test is needed because a null string compares equal to "" and the new empty value
    // would otherwise be dropped.
    if (!stored.isNull() && stored == value) return false;
    stored = value;
    return true;
}

} // namespace

// ---------------------------------------------------------------- stored forms

QString KRecord::storedFormOfPath(const QString& path, const QString& filesPath)
{
    // Null stays null and empty stays empty, so the caller's distinction survives.
    if (path.isEmpty()) return path;
    // The path as it stands, so that "Files.noindex/../x" never becomes "./../x".
    const QString expanded = varno::standardizedPath(varno::stringByExpandingTildeInPath(path));
    // With the files folder "/d/Files.noindex", the path "/d/Files.noindex/pdf/a.pdf" is stored as
    // "./pdf/a.pdf". A path elsewhere keeps its full form, with the home folder shortened to a
    // tilde where it applies.
    const QString below = partBelow(expanded, standardFolder(filesPath));
    if (!below.isNull()) return QStringLiteral("./") + below;
    return varno::stringByAbbreviatingWithTildeInPath(expanded);
}

// The reverse of storedFormOfPath. The answer is emptyString when there is nothing to expand, and
// nothing here looks at whether the file exists.
QString KRecord::expandedFormOfPath(const QString& stored, const QString& filesPath)
{
    if (stored.isEmpty()) return emptyString;
    // Only "./" with something after it is relative to the files folder. A bare "./" falls through
    // to the tilde expansion.
    if (stored.size() > 2 && stored.startsWith(QLatin1String("./"))) {
        const QString folder = standardFolder(filesPath);
        // Without a files folder the rest would be a path relative to
        // wherever the program runs.
        if (folder.isEmpty()) return emptyString;
        // ".." steps are resolved here, so that the answer names the file
        // the string really reaches (see pathLeavesFilesFolder).
        return varno::standardizedPath(folder + QLatin1Char('/') + stored.mid(2));
    }
    return varno::stringByExpandingTildeInPath(stored);
}

QString KRecord::storedFormOfPath(const QString& path) const
{
    // Without a record base the files folder is null, so no path can be shortened to the "./" form
    // and the tilde form is used.
    KRecordBase* base = recordBase();
    return storedFormOfPath(path, base ? base->filesPath() : QString());
}

// ---------------------------------------------------------------- paths

bool KRecord::setPath(const QString& storedPath)
{
    // The argument must already be in stored form, since nothing is shortened here. An unchanged
    // path returns false and leaves the kind text and the flush state alone.
    if (!storeString(_path, storedPath)) return false;
    // The kind text can follow the extension.
    _kind = QString();
    needsFlush();
    return true;
}

QString KRecord::path() const
{
    // Expanded anew on each call from the base's present files folder, so a "./" path follows that
    // folder when it changes.
    KRecordBase* base = recordBase();
    return expandedFormOfPath(_path, base ? base->filesPath() : QString());
}

// Returns the expanded path if a file stands there, else the path with its links resolved if that
// one exists, else null. Callers such as pathExists rely on the null.
QString KRecord::existingPath() const
{
    const QString expanded = path();
    if (expanded.isEmpty()) return QString();
    if (varno::fileExistsAtPath(expanded)) return expanded;
    const QString resolved = varno::stringByResolvingLinksInPath(expanded);
    if (!resolved.isEmpty() && varno::fileExistsAtPath(resolved)) return resolved;
    return QString();
}

// Tells whether a "./" path really ends up outside the files folder, first by its text and then by
// the links on disk. Paths stored in another form make no claim to lie inside, so the answer for
// them is false.
bool KRecord::pathLeavesFilesFolder() const
{
    if (_path.size() <= 2 || !_path.startsWith(QLatin1String("./"))) return false;
    KRecordBase* base = recordBase();
    const QString folder = standardFolder(base ? base->filesPath() : QString());
    // A "./" path with no folder to lie below counts as leaving.
    if (folder.isEmpty()) return true;
    const QString expanded = path();
    // path() has already resolved the ".." steps. "./../x" in "/d/Files.noindex" has become
    // "/d/x", which is not below the folder.
    if (partBelow(expanded, folder).isNull()) return true;
    // A link inside the folder (a linked folder, or the file itself) may
    // lead out of it: with its links resolved the file, or the folder that
    // would hold it, must still lie below the files folder.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // Qt returns an empty canonical path for a file that does not exist. The parent folder is then
    // resolved instead and the file name put back on, so a linked parent is still noticed before
    // the file is made.
    QString canonical = QFileInfo(expanded).canonicalFilePath();
    if (canonical.isEmpty()) {
        const QString parent = QFileInfo(varno::parentPath(expanded)).canonicalFilePath();
        // With no parent folder on disk either there are no links to follow, and the comparison of
        // the texts above stands.
        if (parent.isEmpty()) return false;
        canonical = parent + QLatin1Char('/') + varno::lastPathComponent(expanded);
    }
    if (canonicalFolder.isEmpty()) return false;
    // Both sides must be canonical here. If the files folder itself is reached through a link,
    // comparing its plain form with a resolved file would report every file as outside.
    return partBelow(canonical, canonicalFolder).isNull();
}

// The same as existingPath, except that a file outside the files folder is withheld when the
// record names it with a "./" path. Use it before altering, moving or deleting a record's file.
QString KRecord::existingPathForChange() const
{
    const QString existing = existingPath();
    if (existing.isEmpty()) return existing;
    if (pathLeavesFilesFolder()) {
        platform::log(
            QStringLiteral("Record path %1 leads out of the files folder; its file is left "
                           "alone.")
                .arg(_path));
        // To the caller this looks the same as a missing file; the log entry above is what tells
        // the two apart.
        return QString();
    }
    return existing;
}

bool KRecord::pathExists() const
{
    // isNull is enough because existingPath answers null, not just empty, when it finds nothing.
    return !existingPath().isNull();
}

QString KRecord::lastPathComponent() const
{
    if (_path.isEmpty()) return emptyString;
    // The stored form is enough for the name, so neither the record base nor the disk is
    // consulted.
    return varno::lastPathComponent(_path);
}

bool KRecord::lastPathComponentIsEqualToString(const QString& string) const
{
    if (string.isNull() || _path.isEmpty()) return false;
    // The suffix test is a cheap way to reject most names before the component is cut out. It
    // cannot decide alone: "xa.pdf" also ends with "a.pdf".
    return _path.endsWith(string) && varno::lastPathComponent(_path) == string;
}

QString KRecord::pathExtension() const
{
    return varno::validPathExtension(_path.isNull() ? emptyString : _path);
}

QString KRecord::fileType() const
{
    // The quoted code is a key in the icon table of workspaceIcon, which maps it to the theme's
    // folder icon. The quotes keep it apart from a real extension.
    if (isNode()) return QStringLiteral("'fldr'");
    return pathExtension();
}

// Appends the expanded path, whether or not the file exists. On false the list is untouched,
// either because the record has no path or because a "./" path has no files folder to expand
// against.
bool KRecord::addPathTo(QStringList* paths) const
{
    if (!paths || _path.isEmpty()) return false;
    const QString expanded = path();
    if (expanded.isEmpty()) return false;
    paths->append(expanded);
    return true;
}

bool KRecord::addPathTo(QSet<QString>* paths) const
{
    if (!paths || _path.isEmpty()) return false;
    const QString expanded = path();
    if (expanded.isEmpty()) return false;
    // True means the record has a usable path, not that the set grew: a path already present gives
    // true as well.
    paths->insert(expanded);
    return true;
}

// ---------------------------------------------------------------- inside or outside

bool KRecord::external() const
{
    return indexed() && hasPath();
}

bool KRecord::externalGroup() const
{
    return indexed() && isGroup() && hasPath();
}

bool KRecord::externalContent() const
{
    return indexed() && isContent() && hasPath();
}

bool KRecord::internal() const
{
    // Not the opposite of external(): an indexed record without a path is neither external nor
    // internal.
    return !indexed();
}

bool KRecord::internalContent() const
{
    return !indexed() && isContent();
}

// ---------------------------------------------------------------- URLs

QString KRecord::stringURL() const
{
    return _url.isNull() ? emptyString : _url;
}

bool KRecord::setStringURL(const QString& url)
{
    // An unchanged URL returns false and asks for no flush. Two nulls are settled here, and all
    // other comparisons are left to URLIsEqualToString.
    if ((url.isNull() && _url.isNull()) || URLIsEqualToString(url)) return false;
    _url = url;
    needsSpotlightFlush();
    return true;
}

bool KRecord::setURL(const varno::URLValue& url)
{
    // A null URL clears the stored string instead of being formatted.
    if (url.isNull()) return setStringURL(QString());
    return setStringURL(varno::stringByFormattingURL(varno::absoluteStringOrPath(url)));
}

// Builds the URL from the stored string on each call. Empty or blank text gives a null URL, and a
// leading slash is read as a file path.
varno::URLValue KRecord::URL() const
{
    if (_url.isEmpty() || varno::isWhiteString(_url)) return varno::URLValue();
    if (_url.startsWith(QLatin1Char('/'))) return varno::URLValue::fileURLWithPath(_url);
    varno::URLValue url = varno::URLWithStringOrPath(_url);
    // Escaping is tried only after the text has failed to parse as it stands, so that a URL which
    // already holds percent escapes is not escaped a second time.
    if (url.isNull()) {
        const QString escaped = varno::stringByAddingPercentEscapesToURL(_url);
        if (!escaped.isEmpty()) url = varno::URLWithStringOrPath(escaped);
    }
    return url;
}

// The record's own URL comes first, then a file URL for its path. The path need not exist on disk;
// existingFileURL is the one that checks.
varno::URLValue KRecord::baseURL() const
{
    const varno::URLValue url = URL();
    if (!url.isNull()) return url;
    if (!hasPath()) return varno::URLValue();
    const QString expanded = path();
    return expanded.isEmpty() ? varno::URLValue() : varno::URLValue::fileURLWithPath(expanded);
}

varno::URLValue KRecord::WebKitURL() const
{
    const varno::URLValue url = URL();
    return url.isNull() ? url : varno::WebKitURL(url);
}

varno::URLValue KRecord::existingFileURL() const
{
    const QString existing = existingPath();
    return existing.isEmpty() ? varno::URLValue() : varno::URLValue::fileURLWithPath(existing);
}

// ---------------------------------------------------------------- file contents

QByteArray KRecord::fileData() const
{
    const QString existing = existingPath();
    if (existing.isEmpty()) return QByteArray();
    QFile file(existing);
    // Read once, straight through: nothing of it is kept.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return QByteArray();
    const QByteArray data = file.readAll();
    // An empty file gives null, just as a missing or unreadable one does. webArchive tests for
    // null only and relies on this.
    return data.isEmpty() ? QByteArray() : data;
}

platform::WebArchive KRecord::webArchive() const
{
    if (!isWebArchive()) return platform::WebArchive();
    const QByteArray data = fileData();
    return data.isNull() ? platform::WebArchive() : platform::WebArchive::fromData(data);
}

QByteArray KRecord::RTFData() const
{
    QVariantMap attributes;
    // The attributes are filled in while the text is copied and must reach the writer together
    // with it. No text gives null data.
    const std::unique_ptr<QTextDocument> text =
        KRecordServices::shared()->copyOfRichText(*this, &attributes);
    return text ? platform::RtfWriter::write(*text, attributes) : QByteArray();
}

QByteArray KRecord::RTFDData() const
{
    QVariantMap attributes;
    const std::unique_ptr<QTextDocument> text =
        KRecordServices::shared()->copyOfRichText(*this, &attributes);
    return text ? platform::Rtfd::flatData(*text, attributes) : QByteArray();
}

std::unique_ptr<QTextDocument> KRecord::richText() const
{
    // The caller owns the returned document. No attributes are wanted here, hence the null
    // pointer.
    return KRecordServices::shared()->copyOfRichText(*this, nullptr);
}

std::unique_ptr<QTextDocument> KRecord::textStorage() const
{
    return richText();
}

QString KRecord::tabSeparatedValues() const
{
    return KRecordServices::shared()->valuesSeparatedBy(*this, QStringLiteral("\t"), false);
}

// ---------------------------------------------------------------- launching

bool KRecord::launchURL() const
{
    const varno::URLValue url = URL();
    if (url.isNull()) return false;
    return platform::Workspace::shared().openURL(url.toQUrl());
}

bool KRecord::launchPath() const
{
    const QString existing = existingPath();
    if (existing.isEmpty()) return false;
    return platform::Workspace::shared().openFile(existing);
}

bool KRecord::showInFinder() const
{
    const QString existing = existingPath();
    if (existing.isEmpty()) return false;
    return platform::Workspace::shared().selectFile(existing, varno::parentPath(existing));
}

// 0 opens the URL and 1 opens the file; any other number, negative ones included, shows the file
// in its folder.
bool KRecord::performLaunchOperation(int operation) const
{
    switch (operation) {
    case 0:
        return launchURL();
    case 1:
        return launchPath();
    default:
        return showInFinder();
    }
}

bool KRecord::supportsLaunchOperation(int operation) const
{
    // Only asks whether the record has a URL or a path. A supported operation can still return
    // false from performLaunchOperation, for example when the file is gone.
    return operation == 0 ? hasURL() : hasPath();
}

// ---------------------------------------------------------------- export

bool KRecord::exportToPath(const QString& path, const ExportOptions& options)
{
    // Cleared first, so that a failed export and an empty dummy file both report 0.
    if (options.usedEncoding) *options.usedEncoding = 0;
    if (path.isEmpty()) return false;
    if (options.rebuilding && isDummyContent()) {
        // A new, empty file: whatever already stands there is left alone.
        const int fd =
            platform::FileSystem::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL makes the open fail when something already stands at the path, and the export
        // then reports failure.
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }
    const QString existing = existingPath();
    if (existing.isEmpty()) return false;
    // A rebuild links to the existing file and an ordinary export copies it. This is why the dates
    // and tags further down are written only to the copy.
    const bool made = options.rebuilding ? varno::createLinkWithPath(existing, path)
                                         : varno::copyPath(existing, path);
    if (!made) return false;
    if (options.usedEncoding) *options.usedEncoding = _encoding;
    // The file is out; dates, tags and comment are extras. A rebuild's link
    // is the database's own file, which keeps its own.
    if (!options.rebuilding) setFileDataAtExportedPath(path, options.metaData, options.dropped);
    return true;
}

bool KRecord::setFileDataAtExportedPath(const QString& path, bool metaData, bool dropped)
{
    // Dates are written even when no metadata is wanted. A failure here is remembered in ok but
    // does not stop the tags or the comment from being tried.
    bool ok = setFileDatesAtPath(path);
    if (!metaData) return ok;
    if (isContent()) {
        const QStringList tags = tagList().value_or(QStringList());
        if (!tags.isEmpty()) {
            QString error;
            if (!OpenMeta::setUserTags(tags, path, &error)) ok = false;
        }
    }
    // The call stands left of && on purpose: with ok first, an earlier failure would skip writing
    // the comment.
    if (hasComment()) return setCommentAtPath(path, dropped) && ok;
    return ok;
}

bool KRecord::setFileDatesAtPath(const QString& path) const
{
    if (path.isEmpty()) return false;
    const QDateTime creation = platform::dateFromReferenceSeconds(_creation);
    const QDateTime modification = platform::dateFromReferenceSeconds(_modification);
    // The modification time first: a file system without extended
    // attributes still takes it, though not the creation date.
    const bool modified = varno::setFileModificationDate(modification, path);
    const bool created = varno::setFileCreationDate(creation, path);
    // Both results are taken before they are combined, so the creation date is tried even if the
    // modification date could not be set.
    return modified && created;
}

bool KRecord::setCommentAtPath(const QString& path, bool delayed) const
{
    if (path.isEmpty() || !systemSupportsFinderData()) return false;
    return varno::setFinderComment(comment(), path, delayed);
}

// Writes the comment to the record's own file, not to an exported one. That is done for external
// records only, through supportsFinderData.
bool KRecord::setCommentAtPath() const
{
    if (!supportsFinderData()) return false;
    const QString existing = existingPath();
    return !existing.isEmpty() && setCommentAtPath(existing, true);
}

bool KRecord::supportsFinderData() const
{
    return external() && systemSupportsFinderData();
}

bool KRecord::systemSupportsFinderData()
{
    // Asked once: where the program keeps its own files, does the file
    // system take "user." attributes?
    static const bool supported = [] {
        QString folder = cachesDirectory();
        // The temporary folder stands in when the caches folder is unknown or cannot be made.
        if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QDir::tempPath();
        QTemporaryFile probe(folder + QStringLiteral("/zaro-xattr-XXXXXX"));
        if (!probe.open()) return false;
        // Writes a one-byte attribute through the open handle; the probe file is removed when it
        // goes out of scope. The result is static, so it stays the same until the program ends.
        return ::fsetxattr(probe.handle(), "user.zaro.probe", "1", 1, 0) == 0;
    }();
    return supported;
}
