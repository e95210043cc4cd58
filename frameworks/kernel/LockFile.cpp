#include "frameworks/kernel/LockFile.h"

#include "frameworks/kernel/Kernel.h"
#include "platform/Log.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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
    if (n <= 0) return holder;
    const QByteArray text(buffer, int(n));
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("host="))
            holder.host = QString::fromUtf8(line.mid(5)).trimmed();
        else if (line.startsWith("pid="))
            holder.pid = line.mid(4).trimmed().toLongLong();
    }
    if (holder.isEmpty() && !text.trimmed().isEmpty())
        holder.host = QStringLiteral("?"); // something we did not write
    return holder;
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
    release();
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *detail = QString::fromLocal8Bit(std::strerror(errno));
        return CannotCreateError;
    }
    const QString here = hostName();
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        const Holder holder = readHolder(fd);
        ::close(fd);
        if (e != EWOULDBLOCK) {
            *detail = QString::fromLocal8Bit(std::strerror(e));
            return CannotCreateError;
        }
        *detail = describe(holder);
        if (override) return NoError; // the holder keeps its lock
        return holder.host.isEmpty() || holder.host == here ? InUseError : InUseByOtherHostError;
    }
    const Holder holder = readHolder(fd);
    if (!holder.isEmpty() && !override) {
        *detail = describe(holder);
        flock(fd, LOCK_UN);
        ::close(fd);
        return holder.host == here ? NotClosedProperlyError : InUseByOtherHostError;
    }
    const QByteArray text =
        QStringLiteral("host=%1\npid=%2\n").arg(here).arg(qint64(getpid())).toUtf8();
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, text.constData(), size_t(text.size()), 0) != text.size()) {
        *detail = QString::fromLocal8Bit(std::strerror(errno));
        flock(fd, LOCK_UN);
        ::close(fd);
        return CannotCreateError;
    }
    fsync(fd);
    m_fd = fd;
    return NoError;
}

void LockFile::release()
{
    if (m_fd < 0) return;
    if (ftruncate(m_fd, 0) == 0)
        fsync(m_fd);
    else
        platform::log(QStringLiteral("Kernel: cannot empty the lock file: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
    flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace kernel
