/*
 * Lists, creates, writes, copies, moves, renames, removes and updates files and folder trees named
 * by path. The public functions check their arguments and hand over to recursive workers in the
 * unnamed namespace: copyEntry, removeEntry, deepWalk and containsFiles. Failures come back as
 * false or an empty list; below copyPath, movePath and removeFileAtPath the error number travels
 * in errno or as a return value to proceedAfterError, which lets a handler decide whether to carry
 * on. Copying and removing look at a link itself, while existence tests and tree walks follow it.
 * The deep walks share a stack of the folders they are inside, which ends link loops.
 */
#include "Classes/files/FileManagerExtensions.h"

#include "Classes/files/ExtendedAttributes.h"
#include "Classes/files/FileAttributes.h"
#include "Classes/text/CharacterTables.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringEncodings.h"
#include "platform/Coding.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varno {
namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Describes a link itself, so a dangling link still counts as present. The copying and removing
// code depends on this to treat links as entries of their own.
bool lstatPath(const QString& path, struct stat* st)
{
    return !path.isEmpty() && ::lstat(platform::fileSystemName(path).constData(), st) == 0;
}

// Follows links, so a dangling link fails here although lstatPath finds it.
bool statPath(const QString& path, struct stat* st)
{
    return !path.isEmpty() && ::stat(platform::fileSystemName(path).constData(), st) == 0;
}

bool isDirectoryFollowing(const QString& path)
{
    struct stat st;
    return statPath(path, &st) && S_ISDIR(st.st_mode);
}

// Purely textual, without touching the disk. Trailing slashes go first: "/a/b//" becomes "/a/b"
// and gives "/a". "/a" and "/" both give "/", and a bare name such as "a" gives a null string,
// which callers treat as having no parent.
QString deletingLastPathComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QString();
    if (slash == 0) return QStringLiteral("/");
    return p.left(slash);
}

// "~" expanded, ".", ".." and empty components removed, no trailing slash.
QString standardizedFullPath(const QString& path)
{
    return standardizedPath(stringByExpandingTildeInPath(path));
}

// A symbolic link's target with every link on the way resolved; the path
// itself when there is nothing to resolve it to (missing, dangling).
QString resolveLink(const QString& path)
{
    if (path.isEmpty()) return path;
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

// * matches any run of units, ? any one unit; units compare through
// upperCharsTable.
bool matchesWildcard(const QString& name, const QString& pattern)
{
    const unichar* upper = upperCharsTable();
    auto same = [upper](QChar a, QChar b) {
        // Without a table the units must be identical.
        return upper ? upper[a.unicode()] == upper[b.unicode()] : a == b;
    };
    // Only the latest star is remembered, with the place in name where its run ends. On a mismatch
    // that run grows by one unit and matching restarts after the star. For "abcbd" against "a*bd",
    // the star first takes nothing, "b" matches, "c" fails against "d", and the run grows to "bc"
    // before "bd" fits.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern.at(p) == QLatin1Char('?') || same(pattern.at(p), name.at(n)))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so the rest of the pattern can match only if it is all stars.
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

// Null when the library's default string encoding cannot hold the text.
QByteArray defaultEncodingData(const QString& string)
{
    return dataUsingEncoding(string, defaultEncoding());
}

// Reports a failure to the handler; true when it wants to carry on.
bool proceedAfterError(FileManagerHandler* handler, const QString& path, int error)
{
    // Without a handler every error stops the operation. When the handler carries on, the caller
    // returns true for that entry, so a true result from a copy or removal with a handler can
    // include entries that were skipped.
    return handler && handler->shouldProceedAfterError(path, errorText(error));
}

// Failure to set the times is ignored. Passing AT_SYMLINK_NOFOLLOW in flags dates the link and not
// its target.
void copyTimes(int dirFd, const char* name, const struct stat& st, int flags)
{
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(dirFd, name, times, flags);
}

// Returns false with errno set to the first error, which copyEntry passes to the handler. The
// order of the steps matters: contents, extended attributes, owner, permissions, times.
bool copyRegularFile(const QString& source, const QString& destination, const struct stat& st)
{
    const QByteArray src = platform::fileSystemName(source),
                     dst = platform::fileSystemName(destination);
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL makes the call fail if anything is already there, so the clean-up below removes only
    // a file created here. Mode 0600 keeps other users out until the real permissions are set at
    // the end.
    const int out =
        platform::FileSystem::open(destination, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        // close() may change errno, and the caller needs the error of the failed open.
        errno = error;
        return false;
    }
    bool ok = true;
    int error = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the read before any data came; nothing is lost by reading
            // again.
            if (errno == EINTR) continue;
            ok = false;
            error = errno;
            break;
        }
        if (n == 0) break;
        if (!platform::FileSystem::write(out, buffer.data(), n)) {
            ok = false;
            error = errno;
            break;
        }
    }
    // Done while the file still has mode 0600: Linux checks the permission bits when user
    // attributes are set, so a copy already made read-only would refuse them to an ordinary owner.
    if (ok && (error = copyUserExtendedAttributes(in, out)) != 0) ok = false;
    if (ok) {
        // The owner comes before the permissions because changing it can clear the set-user-ID and
        // set-group-ID bits, which fchmod then puts back.
        if (::fchown(out, st.st_uid, st.st_gid) != 0) {
            // Only the owner's group may be kept by others than root.
        }
        if (::fchmod(out, st.st_mode & 07777) != 0) {
            ok = false;
            error = errno;
        }
    }
    if (ok) {
        // Set after the last write, which would otherwise move the modification time to now.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    // Some file systems report a failed write only on close, so an error here also makes the copy
    // fail.
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    ::close(in);
    if (!ok) {
        platform::FileSystem::remove(destination);
        errno = error;
    }
    return ok;
}

// Copies one entry of any supported kind and calls itself for the contents of folders. The
// destination must not exist, not even as a dangling link; nothing is merged or replaced at this
// level.
bool copyEntry(const QString& source, const QString& destination, FileManagerHandler* handler)
{
    if (handler) handler->willProcessPath(source);
    struct stat st;
    if (!lstatPath(source, &st)) return proceedAfterError(handler, source, errno);
    struct stat existing;
    if (lstatPath(destination, &existing)) return proceedAfterError(handler, destination, EEXIST);
    const QByteArray dst = platform::fileSystemName(destination);

    if (S_ISLNK(st.st_mode)) {
        // Some file systems report size 0 for a link, so PATH_MAX stands in. The extra byte is for
        // the terminator, which readlink does not write.
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(platform::fileSystemName(source).constData(), target.data(),
                                     target.size() - 1);
        if (n < 0) return proceedAfterError(handler, source, errno);
        target[size_t(n)] = 0;
        if (::symlink(target.data(), dst.constData()) != 0)
            return proceedAfterError(handler, destination, errno);
        copyTimes(AT_FDCWD, dst.constData(), st, AT_SYMLINK_NOFOLLOW);
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        // The folder starts as 0700 and gets its own mode only after it is filled; a source mode
        // of 0555 set now would stop an ordinary user from adding the children.
        if (!platform::FileSystem::createFolder(destination, 0700))
            return proceedAfterError(handler, destination, errno);
        bool ok = true;
        for (const QString& name : directoryContentsAtPath(source)) {
            if (!copyEntry(stringByAppendingPathComponent(source, name),
                           stringByAppendingPathComponent(destination, name), handler)) {
                // The first child that fails without leave to carry on ends the loop. The folder's
                // attributes, owner, mode and dates are still applied, but further errors are not
                // reported, since the result is already false.
                ok = false;
                break;
            }
        }
        const int in = ::open(platform::fileSystemName(source).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int out = ::open(dst.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // If either folder cannot be opened the attributes are passed over without an error. This
        // comes before chmod, while the copy is still writable by its owner.
        const int rc = (in >= 0 && out >= 0) ? copyUserExtendedAttributes(in, out) : 0;
        if (rc != 0 && ok) ok = proceedAfterError(handler, destination, rc);
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        if (::lchown(dst.constData(), st.st_uid, st.st_gid) != 0) {
            // Kept where allowed.
        }
        if (::chmod(dst.constData(), st.st_mode & 07777) != 0 && ok)
            ok = proceedAfterError(handler, destination, errno);
        // Comes last because adding children changes the folder's modification time.
        copyTimes(AT_FDCWD, dst.constData(), st, 0);
        return ok;
    }
    if (S_ISREG(st.st_mode)) {
        if (!copyRegularFile(source, destination, st))
            return proceedAfterError(handler, source, errno);
        return true;
    }
    // A new pipe is made instead of opening the old one, which could block waiting for a writer.
    if (S_ISFIFO(st.st_mode)) {
        if (::mkfifo(dst.constData(), st.st_mode & 07777) != 0)
            return proceedAfterError(handler, destination, errno);
        return true;
    }
    // Sockets and device files end up here.
    return proceedAfterError(handler, source, ENOTSUP);
}

// Removes depth first, as a folder must be empty before it can go. A symbolic link is removed
// itself and its target is left alone.
bool removeEntry(const QString& path, FileManagerHandler* handler)
{
    if (handler) handler->willProcessPath(path);
    struct stat st;
    if (!lstatPath(path, &st)) return proceedAfterError(handler, path, errno);
    const QByteArray name = platform::fileSystemName(path);
    if (S_ISDIR(st.st_mode)) {
        bool ok = true;
        for (const QString& entry : directoryContentsAtPath(path))
            if (!removeEntry(stringByAppendingPathComponent(path, entry), handler)) {
                ok = false;
                break;
            }
        if (!ok) return false;
        // If the handler carried on past a child that is still there, this call fails in turn and
        // the handler is asked again, now for the folder.
        if (!platform::FileSystem::removeFolder(path))
            return proceedAfterError(handler, path, errno);
        return true;
    }
    if (!platform::FileSystem::remove(path)) return proceedAfterError(handler, path, errno);
    return true;
}

// rename() that never replaces what is at destination.
int renameNoReplace(const QString& source, const QString& destination)
{
    // Gives 0 or an error number as its result; callers read that and not errno.
    return platform::FileSystem::renameNoReplace(source, destination);
}

// A name in folder that nothing uses yet, for a copy that is renamed into
// place when complete.
QString temporarySibling(const QString& folder)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = stringByAppendingPathComponent(
            folder, QStringLiteral(".zaro-update-%1")
                        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        struct stat st;
        if (!lstatPath(candidate, &st)) return candidate;
    }
    return QString();
}

// Copies source to a temporary name beside destination and renames it into
// place, so that destination is never left half-copied or lost.
bool copyIntoPlace(const QString& source, const QString& destination, bool replace,
                   FileManagerHandler* handler)
{
    // In the same folder as the destination, so the final step is a rename within one file system
    // and needs no copying.
    const QString temporary = temporarySibling(deletingLastPathComponent(destination));
    if (temporary.isEmpty()) return false;
    struct stat st;
    // The handler sees the temporary name, not the final one, in errors that concern the copy's
    // destination.
    if (!copyPath(source, temporary, handler)) {
        if (lstatPath(temporary, &st)) removeFileAtPath(temporary);
        return false;
    }
    if (!replace) {
        // If something has appeared at destination since the caller looked, it stays and the new
        // copy is dropped.
        if (renameNoReplace(temporary, destination) == 0) return true;
        removeFileAtPath(temporary);
        return false;
    }
    if (platform::FileSystem::rename(temporary, destination)) return true;
    // A folder cannot be renamed over a file: the file goes first.
    if ((errno == ENOTDIR || errno == EISDIR) && removeFileAtPath(destination) &&
        platform::FileSystem::rename(temporary, destination))
        return true;
    removeFileAtPath(temporary);
    return false;
}

// Folders the walk is inside, so that a link back into one ends.
struct FolderId {
    // Inode numbers are unique only within one file system, so the device is part of the identity.
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

// Appends the entries below folder, parents before their contents; folder itself is not listed.
// Links are followed whether or not resolveLinks is set, which only decides if the resolved path
// or the path through the link is listed.
void deepWalk(QStringList& array, const QString& folder, bool resolveLinks, bool files,
              bool folders, std::vector<FolderId>& inside)
{
    for (const QString& name : directoryContentsAtPath(folder)) {
        QString p = stringByAppendingPathComponent(folder, name);
        if (resolveLinks) p = resolveLink(p);
        struct stat st;
        // Skips dangling links and entries that vanished since the folder was read.
        if (!statPath(p, &st)) continue;
        const bool isDir = S_ISDIR(st.st_mode);
        if (isDir ? folders : files) array.append(p);
        if (!isDir) continue;
        const FolderId id{st.st_dev, st.st_ino};
        // The entry has already been listed; it is just not entered. With "/a/loop" linking to
        // "/a", the link appears once and the walk goes on. Only folders on the current branch are
        // checked, so one reached by two separate links is walked twice.
        if (std::find(inside.begin(), inside.end(), id) != inside.end()) continue;
        inside.push_back(id);
        deepWalk(array, p, resolveLinks, files, folders, inside);
        inside.pop_back();
    }
}

// The starting folder goes on the stack too, so that a link back to it is not walked again.
std::vector<FolderId> startingInside(const QString& folder)
{
    std::vector<FolderId> inside;
    struct stat st;
    if (statPath(folder, &st)) inside.push_back(FolderId{st.st_dev, st.st_ino});
    return inside;
}

// Searches depth first and stops at the first entry that is not a folder, so pipes and sockets
// count as files. A tree of empty folders gives false.
bool containsFiles(const QString& folder, bool resolveLinks, bool onlyVisible,
                   std::vector<FolderId>& inside)
{
    for (const QString& name : directoryContentsAtPath(folder)) {
        // Tested on the name in the folder, before any link is resolved. A hidden folder is passed
        // over with everything in it.
        if (onlyVisible && (name.isEmpty() || name.startsWith(QLatin1Char('.')))) continue;
        QString p = stringByAppendingPathComponent(folder, name);
        if (resolveLinks) p = resolveLink(p);
        struct stat st;
        if (!statPath(p, &st)) continue;
        if (!S_ISDIR(st.st_mode)) return true;
        const FolderId id{st.st_dev, st.st_ino};
        if (std::find(inside.begin(), inside.end(), id) != inside.end()) continue;
        inside.push_back(id);
        const bool found = containsFiles(p, resolveLinks, onlyVisible, inside);
        inside.pop_back();
        if (found) return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// The file manager's own operations

bool fileExistsAtPath(const QString& path, bool* isDirectory)
{
    struct stat st;
    const bool exists = statPath(path, &st);
    // Written even when nothing exists, so callers may read the flag without checking the result.
    // The test of exists comes first because st is filled only then.
    if (isDirectory) *isDirectory = exists && S_ISDIR(st.st_mode);
    return exists;
}

// Gives names in the order the system returns them, hidden ones included. A missing or unreadable
// folder gives the same empty list as an empty one.
QStringList directoryContentsAtPath(const QString& folder)
{
    QStringList entries;
    if (folder.isEmpty()) return entries;
    DIR* dir = ::opendir(platform::fileSystemName(folder).constData());
    if (!dir) return entries;
    while (struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // The recursive callers would climb to the parent or enter the same folder again if these
        // were returned.
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        entries.append(platform::pathFromFileSystemName(name));
    }
    ::closedir(dir);
    return entries;
}

bool copyPath(const QString& source, const QString& destination, FileManagerHandler* handler)
{
    if (source.isEmpty() || destination.isEmpty()) return false;
    return copyEntry(source, destination, handler);
}

bool movePath(const QString& source, const QString& destination, FileManagerHandler* handler)
{
    if (source.isEmpty() || destination.isEmpty()) return false;
    if (handler) handler->willProcessPath(source);
    struct stat st;
    if (!lstatPath(source, &st)) return proceedAfterError(handler, source, errno);
    const int rc = renameNoReplace(source, destination);
    if (rc == 0) return true;
    // Any error but EXDEV is final. On the copying route the handler is told of source again, by
    // copyEntry and then by removeEntry.
    if (rc != EXDEV) return proceedAfterError(handler, destination, rc);
    // Another file system: copy, and remove the source only once the copy is whole.
    if (!copyPath(source, destination, handler)) {
        if (lstatPath(destination, &st)) removeFileAtPath(destination);
        return false;
    }
    return removeFileAtPath(source, handler);
}

bool removeFileAtPath(const QString& path, FileManagerHandler* handler)
{
    if (path.isEmpty()) return false;
    return removeEntry(path, handler);
}

// ---------------------------------------------------------------------------
// Creating

bool createPath(const QString& folder, const QVariantMap& attributes)
{
    if (folder.isEmpty()) return false;
    bool isDir = false;
    // An existing folder is success and keeps its attributes; an existing file is failure.
    if (fileExistsAtPath(folder, &isDir)) return isDir;
    QStringList missing;
    QString current = folder;
    // Climbs to the nearest ancestor that exists, putting each missing folder in front. With only
    // "/a" present, "/a/b/c" gives "/a/b", "/a/b/c", the order in which they must be created.
    while (!fileExistsAtPath(current, &isDir)) {
        missing.prepend(current);
        const QString parent = deletingLastPathComponent(current);
        if (parent.isEmpty() || parent == current)
            return false; // a relative path none of whose ancestors exists
        current = parent;
    }
    // isDir now describes the ancestor where the climb stopped; nothing can be created below a
    // file.
    if (!isDir) return false;
    for (const QString& p : std::as_const(missing)) {
        // Another process may have made the folder in the meantime, which is as good as making it
        // here. A dangling link also gives EEXIST but fails the folder test.
        if (!platform::FileSystem::createFolder(p, 0777) &&
            !(errno == EEXIST && isDirectoryFollowing(p)))
            return false;
        if (!attributes.isEmpty() && !changeFileAttributes(attributes, p)) return false;
    }
    return true;
}

bool createPathToFile(const QString& file, const QVariantMap& attributes)
{
    // A bare file name has no parent and so gives false.
    return createPath(deletingLastPathComponent(file), attributes);
}

bool createPathAndFile(const QString& file)
{
    if (fileExistsAtPath(file)) return true;
    if (!createPathToFile(file)) return false;
    return createFile(file);
}

bool createFile(const QString& file)
{
    if (file.isEmpty()) return false;
    if (fileExistsAtPath(file)) return true;
    const int fd = platform::FileSystem::open(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    return ::close(fd) == 0;
}

bool createPathAndWriteObject(const QVariant& object, const QString& file, bool atomically)
{
    // Every write goes through a temporary file, atomically or not.
    Q_UNUSED(atomically);
    if (!object.isValid() || object.isNull() || file.isEmpty()) return false;
    // The result is ignored because the write itself fails if the folder is missing, and a bare
    // file name, for which this gives false, can still be written.
    createPathToFile(file);
    switch (object.typeId()) {
    case QMetaType::QByteArray:
        return platform::FileSystem::replaceFile(file, object.toByteArray());
    case QMetaType::QString: {
        const QByteArray data = defaultEncodingData(object.toString());
        // Text the default encoding cannot hold is refused before the existing file is touched.
        return !data.isNull() && platform::FileSystem::replaceFile(file, data);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QByteArray data = platform::PropertyList::write(object);
        return !data.isEmpty() && platform::FileSystem::replaceFile(file, data);
    }
    default:
        return false;
    }
}

bool createWritableTemporaryPath(const QString& folder)
{
    if (folder.isEmpty()) return false;
    removePath(folder);
    // access() tests the real user and group IDs, not the effective ones.
    return createPath(folder) && ::access(platform::fileSystemName(folder).constData(), W_OK) == 0;
}

bool createPath(const QString& newFolder, const QString& previousFolder)
{
    if (newFolder.isEmpty() || fileExistsAtPath(newFolder)) return false;
    // A previous folder is moved to the new place with its contents. Otherwise a single empty
    // folder is made, whose parent must already exist.
    if (isDirectoryFollowing(previousFolder)) return movePath(previousFolder, newFolder);
    return platform::FileSystem::createFolder(newFolder, 0777);
}

// ---------------------------------------------------------------------------
// Writing

bool writeData(const QByteArray& data, const QString& file, bool append)
{
    // Null is refused, but an empty array that is not null passes and replaces the file with an
    // empty one.
    if (data.isNull() || file.isEmpty()) return false;
    return append ? platform::FileSystem::appendFile(file, data)
                  : platform::FileSystem::replaceFile(file, data);
}

bool writeString(const QString& string, const QString& file, bool append)
{
    // Unlike writeData, this refuses empty text, so it cannot be used to empty a file.
    if (string.isEmpty()) return false;
    const QByteArray data = defaultEncodingData(string);
    if (data.isNull()) return false;
    return writeData(data, file, append);
}

// ---------------------------------------------------------------------------
// Removing and renaming

bool removePath(const QString& path)
{
    if (path.isEmpty()) return false;
    struct stat st;
    // lstat, so that a dangling link counts as something to remove.
    if (::lstat(platform::fileSystemName(path).constData(), &st) != 0 &&
        (errno == ENOENT || errno == ENOTDIR))
        return true;
    if (removeFileAtPath(path) || unlinkFileAtPath(path)) return true;
    platform::log(QStringLiteral("Couldn't remove path %1").arg(path));
    return false;
}

bool unlinkFileAtPath(const QString& path)
{
    return !path.isEmpty() && platform::FileSystem::remove(path);
}

bool _rmdir(const QString& folder)
{
    return !folder.isEmpty() && platform::FileSystem::removeFolder(folder);
}

bool removeEmptyDirectoryAtPath(const QString& folder)
{
    if (!isDirectoryFollowing(folder)) return false;
    // A leftover .DS_Store would keep the folder from counting as empty. It is deleted even if
    // other entries then make the removal fail.
    unlinkFileAtPath(stringByAppendingPathComponent(folder, QStringLiteral(".DS_Store")));
    return _rmdir(folder);
}

bool removeEmptyDirectoriesInside(const QString& root, const QString& start)
{
    if (root.isEmpty() || start.isNull()) return false;
    // Standardised first, so that ".." cannot lead the start out of the root.
    QString rootPrefix = standardizedFullPath(root);
    // The closing slash keeps "/ab" from passing as inside "/a", and also rules out the root
    // itself as the start.
    if (!rootPrefix.endsWith(QLatin1Char('/'))) rootPrefix.append(QLatin1Char('/'));
    QString current = standardizedFullPath(start);
    if (!current.startsWith(rootPrefix) || !isDirectoryFollowing(current)) return false;
    // Climbs from start, removing folders until one refuses. With root "/a" and start "/a/b/c",
    // "/a/b/c" and "/a/b" go; the next parent, "/a", is shorter than the prefix "/a/" and ends the
    // loop, so the root stays. The result is true even when nothing was removed.
    for (;;) {
        unlinkFileAtPath(stringByAppendingPathComponent(current, QStringLiteral(".DS_Store")));
        if (!_rmdir(current)) break;
        current = deletingLastPathComponent(current);
        if (current.size() <= rootPrefix.size()) break;
    }
    return true;
}

bool renamePath(const QString& path, const QString& newName)
{
    // A name, not a path: it must not lead out of the folder.
    if (path.isEmpty() || newName.isEmpty() || newName.contains(QLatin1Char('/')) ||
        newName == QStringLiteral(".") || newName == QStringLiteral(".."))
        return false;
    return movePath(path, stringByAppendingPathComponent(deletingLastPathComponent(path), newName));
}

// ---------------------------------------------------------------------------
// Listing

QStringList directoryContentsAtPathMatchingWildcard(const QString& folder, const QString& pattern,
                                                    bool fullPath)
{
    QStringList result;
    if (pattern.isNull()) return result;
    for (const QString& name : directoryContentsAtPath(folder))
        if (matchesWildcard(name, pattern))
            result.append(fullPath ? stringByAppendingPathComponent(folder, name) : name);
    return result;
}

QStringList directoryContentsAtPathMatchingExtension(const QString& folder,
                                                     const QString& extension, bool fullPath)
{
    QStringList result;
    if (extension.isNull()) return result;
    for (const QString& name : directoryContentsAtPath(folder))
        if (isEqualToStringNoCase(pathExtension(name), extension))
            result.append(fullPath ? stringByAppendingPathComponent(folder, name) : name);
    return result;
}

QStringList directoryContentsAtPath(const QString& folder, bool fullPath, bool resolveLinks)
{
    return _directoryContentsAtPath(folder, fullPath, resolveLinks, true, true);
}

QStringList directoryFilesAtPath(const QString& folder, bool fullPath, bool resolveLinks)
{
    return _directoryContentsAtPath(folder, fullPath, resolveLinks, true, false);
}

QStringList directoryFoldersAtPath(const QString& folder, bool fullPath, bool resolveLinks)
{
    return _directoryContentsAtPath(folder, fullPath, resolveLinks, false, true);
}

QStringList _directoryContentsAtPath(const QString& folder, bool fullPath, bool resolveLinks,
                                     bool files, bool folders)
{
    const QString base = resolveLinks ? resolveLink(folder) : folder;
    const QStringList entries = directoryContentsAtPath(base);
    QStringList result;
    result.reserve(entries.size());
    // Nothing needs filtering, so the entries are not examined, and dangling links are listed here
    // although the loop below leaves them out.
    if (files && folders && !resolveLinks) {
        for (const QString& name : entries)
            result.append(fullPath ? stringByAppendingPathComponent(base, name) : name);
        return result;
    }
    for (const QString& name : entries) {
        QString p = stringByAppendingPathComponent(base, name);
        if (resolveLinks) p = resolveLink(p);
        struct stat st;
        if (!statPath(p, &st)) continue;
        // A link counts as what it leads to. Resolved entries are given as full paths even without
        // fullPath, since their targets may lie in another folder.
        if (S_ISDIR(st.st_mode) ? folders : files)
            result.append(resolveLinks || fullPath ? p : name);
    }
    return result;
}

QStringList deepDirectoryContentsAtPath(const QString& folder, bool resolveLinks)
{
    QStringList array;
    _deepDirectoryContents(array, resolveLinks ? resolveLink(folder) : folder, resolveLinks, true,
                           true);
    return array;
}

QStringList deepDirectoryFilesAtPath(const QString& folder, bool resolveLinks)
{
    QStringList array;
    _deepDirectoryContents(array, resolveLinks ? resolveLink(folder) : folder, resolveLinks, true,
                           false);
    return array;
}

QStringList deepDirectoryFoldersAtPath(const QString& folder, bool resolveLinks)
{
    QStringList array;
    _deepDirectoryContents(array, resolveLinks ? resolveLink(folder) : folder, resolveLinks, false,
                           true);
    return array;
}

void _deepDirectoryContents(QStringList& array, const QString& folder, bool resolveLinks,
                            bool files, bool folders)
{
    std::vector<FolderId> inside = startingInside(folder);
    deepWalk(array, folder, resolveLinks, files, folders, inside);
}

bool directoryContainsFilesAtPath(const QString& folder, bool resolveLinks, bool onlyVisible)
{
    std::vector<FolderId> inside = startingInside(folder);
    return containsFiles(folder, resolveLinks, onlyVisible, inside);
}

// ---------------------------------------------------------------------------
// Updating a tree

bool updatePath(const QString& source, const QString& destination, bool overwrite,
                bool hideFileExtensions, FileManagerHandler* handler)
{
    // Merges source into destination, which must already exist for anything to be copied; entries
    // found only in destination are left alone. In each step below the call stands before "&&
    // result", so one failure does not keep later entries from being tried.
    bool result = true;
    for (const QString& name : directoryContentsAtPath(source)) {
        const QString s = stringByAppendingPathComponent(source, name);
        const QString d = stringByAppendingPathComponent(destination, name);
        bool destinationIsFolder = false;
        const bool destinationExists = fileExistsAtPath(d, &destinationIsFolder);
        if (!destinationExists) {
            result = copyIntoPlace(s, d, false, handler) && result;
        } else if (destinationIsFolder) {
            result = updatePath(s, d, overwrite, hideFileExtensions, handler) && result;
        } else if (overwrite || fileModificationDate(s) > fileModificationDate(d)) {
            // Copied beside it first: d is replaced only by a complete copy.
            result = copyIntoPlace(s, d, true, handler) && result;
        }
        // A folder that was already there is left out, as the recursive call has dealt with its
        // entries. A newly copied folder gets the flag itself, but not its contents. The flag is
        // also set on files that were up to date, and a failure does not affect the result.
        if (hideFileExtensions && !(destinationExists && destinationIsFolder))
            changeFileAttributes({{kFileExtensionHidden, true}}, d);
    }
    return result;
}

} // namespace varno
