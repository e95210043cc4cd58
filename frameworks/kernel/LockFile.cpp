/*
 * Marks a package as held by one process. acquire() locks the package's folder and the lock file
 * in it, then writes host and process number into the file; release() empties the file before it
 * unlocks. Text in a file that nobody has locked therefore tells of a holder that went without
 * release(), and acquire() refuses it unless override is given. isStillHeld() compares the folder
 * now at the path with the one acquire() recorded.
 */
#include "frameworks/kernel/LockFile.h"

#include "frameworks/kernel/Kernel.h"
#include "platform/FaultPlan.h"
#include "platform/Log.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kernel {

namespace {

struct Holder {
    QString host;
    qint64 pid = 0;
    bool isEmpty() const { return host.isEmpty() && pid == 0; }
};

Holder readHolder(int fd)
{
    Holder holder;
    char buffer[512];
    const ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
    // An empty or unreadable file counts as having no holder.
    if (n <= 0) return holder;
    const QByteArray text(buffer, int(n));
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("host="))
            holder.host = QString::fromUtf8(line.mid(5)).trimmed();
        else if (line.startsWith("pid="))
            holder.pid = line.mid(4).trimmed().toLongLong();
    }
    // The "?" makes the holder non-empty and matches no real host name, so acquire() answers
    // InUseByOtherHostError for foreign text.
    if (holder.isEmpty() && !text.trimmed().isEmpty())
        holder.host = QStringLiteral("?"); // something we did not write
    return holder;
}

// Replaces the file's content by text; NO with errno set when it fails.
bool writeHolderLine(int fd, const QByteArray& text)
{
    using platform::checkFault;
    using platform::FileFault;
    using platform::FileOperation;
    // Emptied first, since a shorter text would leave the tail of the old one behind. Planned
    // faults are turned into errno, so the caller handles them like real ones.
    FileFault fault = checkFault(FileOperation::Truncate);
    if (fault == FileFault::None && ftruncate(fd, 0) != 0) return false;
    if (fault == FileFault::None) fault = checkFault(FileOperation::Write);
    if (fault != FileFault::None) {
        errno = platform::FaultPlan::errorNumber(fault);
        return false;
    }
    return pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size();
}

QString describe(const Holder& holder)
{
    return QStringLiteral("host '%1', process %2").arg(holder.host).arg(holder.pid);
}

} // namespace

LockFile::~LockFile()
{
    release();
}

QString LockFile::hostName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

int LockFile::acquire(const QString& path, bool override, QString* detail)
{
    // A lock still held from an earlier call would conflict with the new one even within this
    // process, because flock belongs to the open file and not to the process.
    release();
    m_diskFull = false;
    // The folder is what is locked: a file in it can be removed or replaced
    // under the holder, the folder it has open cannot.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // O_CLOEXEC keeps a started program from inheriting the descriptor and with it the lock.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        *detail = QString::fromLocal8Bit(std::strerror(errno));
        return CannotCreateError;
    }
    // The file too, against an opener that locks only the file.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *detail = QString::fromLocal8Bit(std::strerror(errno));
        ::close(dirFd);
        return CannotCreateError;
    }
    auto closeBoth = [&] {
        // Unlocking explicitly frees the lock even if a forked child still shares the descriptor.
        flock(fd, LOCK_UN);
        flock(dirFd, LOCK_UN);
        ::close(fd);
        ::close(dirFd);
    };
    const QString here = hostName();
    int e = 0;
    // LOCK_NB fails with EWOULDBLOCK instead of waiting. errno is saved at once, as the calls
    // below may change it.
    if (flock(dirFd, LOCK_EX | LOCK_NB) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) e = errno;
    if (e) {
        const Holder holder = readHolder(fd);
        closeBoth();
        if (e != EWOULDBLOCK) {
            *detail = QString::fromLocal8Bit(std::strerror(e));
            return CannotCreateError;
        }
        *detail = describe(holder);
        // No member is set, so isStillHeld() answers NO and release() leaves the holder's text
        // alone.
        if (override) return NoError; // the holder keeps its lock
        // The host is empty while a holder has its lock but has not written its text yet; that
        // counts as this host.
        return holder.host.isEmpty() || holder.host == here ? InUseError : InUseByOtherHostError;
    }
    const Holder holder = readHolder(fd);
    // The lock was free but text remains: with this host's name it means NotClosedProperlyError,
    // whatever the process number.
    if (!holder.isEmpty() && !override) {
        *detail = describe(holder);
        closeBoth();
        return holder.host == here ? NotClosedProperlyError : InUseByOtherHostError;
    }
    const QByteArray text =
        QStringLiteral("host=%1\npid=%2\n").arg(here).arg(qint64(getpid())).toUtf8();
    if (!writeHolderLine(fd, text)) {
        const int e = errno;
        // Tells a full disk or used-up quota from the other causes of CannotCreateError.
        m_diskFull = e == ENOSPC || e == EDQUOT;
        *detail = QString::fromLocal8Bit(std::strerror(e));
        closeBoth();
        return CannotCreateError;
    }
    fsync(fd);
    struct stat st;
    // Asks the open descriptor, not the path, so the identity is that of the folder actually
    // locked.
    if (fstat(dirFd, &st) != 0) {
        *detail = QString::fromLocal8Bit(std::strerror(errno));
        closeBoth();
        return CannotCreateError;
    }
    // Set only after every step succeeded, so a failed acquire() leaves the object not held.
    m_fd = fd;
    m_dirFd = dirFd;
    m_folder = folder;
    m_device = quint64(st.st_dev);
    m_inode = quint64(st.st_ino);
    return NoError;
}

bool LockFile::isStillHeld(QString* why) const
{
    if (m_fd < 0) {
        *why = QStringLiteral("it is not held");
        return false;
    }
    struct stat st;
    // Goes by path on purpose: the open descriptor would still reach the old folder after a move.
    if (::stat(m_folder.constData(), &st) != 0) {
        *why = QStringLiteral("the package is gone from its place (%1)")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Inode numbers are unique only within one device, so both are compared.
    if (quint64(st.st_dev) != m_device || quint64(st.st_ino) != m_inode) {
        *why = QStringLiteral("another folder stands in the package's place");
        return false;
    }
    return true;
}

void LockFile::release()
{
    if (m_fd < 0) return;
    // Must come before the unlock; afterwards a new holder's text could be erased.
    if (ftruncate(m_fd, 0) == 0)
        fsync(m_fd);
    else
        platform::log(QStringLiteral("Kernel: cannot empty the lock file: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
    flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    flock(m_dirFd, LOCK_UN);
    ::close(m_dirFd);
    m_dirFd = -1;
}

} // namespace kernel
