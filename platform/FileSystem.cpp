#include "platform/FileSystem.h"

#include "platform/Coding.h"
#include "platform/FaultPlan.h"
#include "platform/Log.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr size_t kCopyBufferSize = 64 * 1024;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// True when the active plan fails this call; errno then says how.
bool faulted(FileOperation operation)
{
    const FileFault fault = checkFault(operation);
    if (fault == FileFault::None) return false;
    errno = FaultPlan::errorNumber(fault);
    return true;
}

bool writeAllRaw(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(qMin<qint64>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QString parentFolder(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral(".");
    if (slash == 0) return QStringLiteral("/");
    return p.left(slash);
}

// A new file in folder that only this process opened; -1 with errno.
int createTemporaryIn(const QString& folder, QString* temporaryPath)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate =
            folder + QStringLiteral("/.zaro-write-%1")
                         .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const int fd = FileSystem::open(candidate, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *temporaryPath = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool report(const QString& path, const QString& reason, QString* error)
{
    platform::log(QStringLiteral("Couldn't write %1: %2").arg(path, reason));
    if (error) *error = reason;
    return false;
}

// Copies what fd holds from its start to out's current position.
bool copyContents(int in, int out)
{
    if (::lseek(in, 0, SEEK_SET) < 0) return false;
    std::vector<char> buffer(kCopyBufferSize);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!FileSystem::write(out, buffer.data(), n)) return false;
    }
}

// Writes data over the file at path where it is, for a file that cannot be
// replaced by another one (other hard links, a folder that takes no new
// file). The old contents go aside first and come back if the write fails.
bool replaceInPlace(const QString& path, const QByteArray& data, QString* error)
{
    const int in =
        ::open(platform::fileSystemName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return report(path, errorText(errno), error);
    QString aside;
    const int copy = createTemporaryIn(QDir::tempPath(), &aside);
    if (copy < 0) {
        const int e = errno;
        ::close(in);
        return report(
            path,
            QStringLiteral("no copy of the old contents could be set aside: %1").arg(errorText(e)),
            error);
    }
    bool ok = copyContents(in, copy) && FileSystem::sync(copy);
    ::close(in);
    if (!ok) {
        const int e = errno;
        ::close(copy);
        FileSystem::remove(aside);
        return report(
            path,
            QStringLiteral("no copy of the old contents could be set aside: %1").arg(errorText(e)),
            error);
    }

    const int fd = FileSystem::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        ::close(copy);
        FileSystem::remove(aside);
        return report(path, errorText(e), error);
    }
    ok = FileSystem::write(fd, data) && FileSystem::truncate(fd, data.size()) &&
         FileSystem::sync(fd);
    int e = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok) {
        ::close(copy);
        FileSystem::remove(aside);
        return true;
    }
    // Put the old contents back from the copy.
    const int back = FileSystem::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    const bool restored = back >= 0 && copyContents(copy, back) &&
                          FileSystem::truncate(back, ::lseek(copy, 0, SEEK_END)) &&
                          FileSystem::sync(back);
    if (back >= 0) ::close(back);
    ::close(copy);
    if (restored) {
        FileSystem::remove(aside);
        return report(path, errorText(e), error);
    }
    return report(path,
                  QStringLiteral("%1; the old contents are kept in %2").arg(errorText(e), aside),
                  error);
}

// A device or pipe is written as it is: it cannot be renamed over.
bool writeSpecial(const QString& path, const QByteArray& data, QString* error)
{
    const int fd = FileSystem::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return report(path, errorText(errno), error);
    bool ok = FileSystem::write(fd, data);
    int e = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    return ok || report(path, errorText(e), error);
}

} // namespace

// ---------------------------------------------------------------------------
// Low-level calls

int FileSystem::open(const QString& path, int flags, mode_t mode)
{
    if (faulted(FileOperation::Open)) return -1;
    int fd;
    do {
        fd = ::open(platform::fileSystemName(path).constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool FileSystem::write(int fd, const char* data, qint64 size)
{
    const FileFault fault = checkFault(FileOperation::Write);
    if (fault == FileFault::ShortWrite) {
        writeAllRaw(fd, data, size / 2);
        errno = ENOSPC;
        return false;
    }
    if (fault != FileFault::None) {
        errno = FaultPlan::errorNumber(fault);
        return false;
    }
    return writeAllRaw(fd, data, size);
}

bool FileSystem::sync(int fd)
{
    if (faulted(FileOperation::Sync)) return false;
    return ::fsync(fd) == 0;
}

bool FileSystem::syncFolderOf(const QString& path)
{
    if (faulted(FileOperation::Sync)) return false;
    const int fd = ::open(platform::fileSystemName(parentFolder(path)).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    errno = e;
    return ok;
}

bool FileSystem::syncFileSystemOf(const QString& path)
{
    if (faulted(FileOperation::Sync)) return false;
    const int fd =
        ::open(platform::fileSystemName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool ok = ::syncfs(fd) == 0;
    const int e = errno;
    ::close(fd);
    errno = e;
    return ok;
}

bool FileSystem::truncate(int fd, qint64 size)
{
    if (faulted(FileOperation::Truncate)) return false;
    return ::ftruncate(fd, off_t(size)) == 0;
}

bool FileSystem::rename(const QString& from, const QString& to)
{
    if (faulted(FileOperation::Rename)) return false;
    return ::rename(platform::fileSystemName(from).constData(),
                    platform::fileSystemName(to).constData()) == 0;
}

int FileSystem::renameNoReplace(const QString& from, const QString& to)
{
    if (faulted(FileOperation::Rename)) return errno;
    const QByteArray src = platform::fileSystemName(from), dst = platform::fileSystemName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: test, then rename.
    struct stat st;
    if (::lstat(dst.constData(), &st) == 0) return EEXIST;
    return ::rename(src.constData(), dst.constData()) == 0 ? 0 : errno;
}

bool FileSystem::remove(const QString& path)
{
    if (faulted(FileOperation::Remove)) return false;
    return ::unlink(platform::fileSystemName(path).constData()) == 0;
}

bool FileSystem::removeFolder(const QString& path)
{
    if (faulted(FileOperation::Remove)) return false;
    return ::rmdir(platform::fileSystemName(path).constData()) == 0;
}

bool FileSystem::createFolder(const QString& path, mode_t mode)
{
    if (faulted(FileOperation::CreateFolder)) return false;
    return ::mkdir(platform::fileSystemName(path).constData(), mode) == 0;
}

int FileSystem::createLock(const QString& path, mode_t mode)
{
    if (faulted(FileOperation::Lock)) return -1;
    return ::open(platform::fileSystemName(path).constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}

bool FileSystem::setAttribute(const QString& path, const char* name, const QByteArray& value,
                              bool followLinks)
{
    if (faulted(FileOperation::Write)) return false;
    const QByteArray p = platform::fileSystemName(path);
    return (followLinks
                ? ::setxattr(p.constData(), name, value.constData(), size_t(value.size()), 0)
                : ::lsetxattr(p.constData(), name, value.constData(), size_t(value.size()), 0)) ==
           0;
}

bool FileSystem::setAttribute(int fd, const char* name, const QByteArray& value)
{
    if (faulted(FileOperation::Write)) return false;
    return ::fsetxattr(fd, name, value.constData(), size_t(value.size()), 0) == 0;
}

bool FileSystem::removeAttribute(const QString& path, const char* name, bool followLinks)
{
    if (faulted(FileOperation::Remove)) return false;
    const QByteArray p = platform::fileSystemName(path);
    return (followLinks ? ::removexattr(p.constData(), name)
                        : ::lremovexattr(p.constData(), name)) == 0;
}

// ---------------------------------------------------------------------------
// Files

bool FileSystem::replaceFile(const QString& path, const QByteArray& data, QString* error)
{
    if (path.isEmpty()) return report(path, errorText(ENOENT), error);
    QString target = path;
    struct stat st;
    const bool exists = ::stat(platform::fileSystemName(path).constData(), &st) == 0;
    if (exists) {
        // Written through links: the link stays, its target gets the data.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty()) target = canonical;
        if (S_ISDIR(st.st_mode)) return report(path, errorText(EISDIR), error);
        if (!S_ISREG(st.st_mode)) return writeSpecial(target, data, error);
        // A new file would leave the other names with the old contents.
        if (st.st_nlink > 1) return replaceInPlace(target, data, error);
    }

    QString temporary;
    const int fd = createTemporaryIn(parentFolder(target), &temporary);
    if (fd < 0) {
        // A folder the user may not add to, holding a file the user may write.
        if (exists && (errno == EACCES || errno == EPERM))
            return replaceInPlace(target, data, error);
        return report(path, errorText(errno), error);
    }
    bool ok = true;
    int e = 0;
    if (exists) {
        const int old =
            ::open(platform::fileSystemName(target).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (old >= 0) {
            e = copyUserAttributes(old, fd);
            ::close(old);
            if (e == ENOTSUP) e = 0;
            ok = e == 0;
        }
        if (ok && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only root may give a file away; the new file keeps the writer's.
        }
        if (ok && ::fchmod(fd, st.st_mode & 07777) != 0) {
            ok = false;
            e = errno;
        }
    }
    if (ok && !(write(fd, data) && sync(fd))) {
        ok = false;
        e = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && !rename(temporary, target)) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        remove(temporary);
        return report(path, errorText(e), error);
    }
    if (!syncFolderOf(target))
        platform::log(
            QStringLiteral("Couldn't sync the folder of %1: %2").arg(path, errorText(errno)));
    return true;
}

bool FileSystem::appendFile(const QString& path, const QByteArray& data, QString* error)
{
    if (path.isEmpty()) return report(path, errorText(ENOENT), error);
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return report(path, errorText(errno), error);
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool ok = write(fd, data) && (!regular || sync(fd));
    int e = errno;
    if (!ok && regular && !truncate(fd, st.st_size)) {
        platform::log(QStringLiteral("Couldn't cut %1 back to %2 bytes: %3")
                          .arg(path, QString::number(st.st_size), errorText(errno)));
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    return ok || report(path, errorText(e), error);
}

namespace {

bool createAndWrite(const QString& path, const QByteArray& data, QString* error, bool quietWhenTaken)
{
    // The caller may try another name after EEXIST: the errno outlives the
    // log line.
    auto fail = [&](int e) {
        if (!(quietWhenTaken && e == EEXIST)) report(path, errorText(e), error);
        errno = e;
        return false;
    };
    if (path.isEmpty()) return fail(ENOENT);
    // O_EXCL fails on anything of the name, a link included (never followed).
    const int fd =
        FileSystem::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return fail(errno);
    bool ok = FileSystem::write(fd, data);
    int e = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        FileSystem::remove(path);
        return fail(e);
    }
    return true;
}

} // namespace

bool FileSystem::writeNewFile(const QString& path, const QByteArray& data, QString* error)
{
    return createAndWrite(path, data, error, false);
}

bool FileSystem::writeNewFileUnlessTaken(const QString& path, const QByteArray& data,
                                         QString* error)
{
    return createAndWrite(path, data, error, true);
}

int FileSystem::copyUserAttributes(int fromFd, int toFd)
{
    QByteArray list;
    for (int attempt = 0;; ++attempt) {
        const ssize_t size = ::flistxattr(fromFd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? 0 : errno; // nothing can be there to copy
        list.resize(size);
        if (size == 0) return 0;
        const ssize_t got = ::flistxattr(fromFd, list.data(), size_t(size));
        if (got >= 0) {
            list.resize(got);
            break;
        }
        if (errno != ERANGE || attempt > 0) return errno;
    }
    for (const QByteArray& name : list.split('\0')) {
        if (name.size() <= 5 || !name.startsWith("user.")) continue;
        QByteArray value;
        ssize_t size = ::fgetxattr(fromFd, name.constData(), nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA) continue; // removed meanwhile
            return errno;
        }
        value.resize(size);
        size = ::fgetxattr(fromFd, name.constData(), value.data(), size_t(value.size()));
        if (size < 0) return errno;
        value.resize(size);
        if (!setAttribute(toFd, name.constData(), value)) return errno;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Pending files

FileSystem::PendingFile::PendingFile(const QString& path) : m_path(path) {}

FileSystem::PendingFile::~PendingFile()
{
    discard();
}

bool FileSystem::PendingFile::open(QString* error)
{
    discard();
    m_fd = createTemporaryIn(parentFolder(m_path), &m_temporary);
    if (m_fd < 0) {
        m_temporary.clear();
        return report(m_path, errorText(errno), error);
    }
    return true;
}

bool FileSystem::PendingFile::commit(QString* error)
{
    if (m_fd < 0) return report(m_path, errorText(EBADF), error);
    bool ok = sync(m_fd);
    int e = errno;
    if (::close(m_fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    m_fd = -1;
    if (ok && !rename(m_temporary, m_path)) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        discard();
        return report(m_path, errorText(e), error);
    }
    m_temporary.clear();
    if (!syncFolderOf(m_path))
        platform::log(
            QStringLiteral("Couldn't sync the folder of %1: %2").arg(m_path, errorText(errno)));
    return true;
}

void FileSystem::PendingFile::discard()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty()) remove(m_temporary);
    m_temporary.clear();
}

} // namespace platform
