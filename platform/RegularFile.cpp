#include "platform/RegularFile.h"

#include "platform/Coding.h"
#include "platform/Log.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool fail(const QString& path, const QString& reason, QString* error)
{
    if (error)
        *error = reason;
    log(QStringLiteral("Could not read %1: %2").arg(path, reason));
    return false;
}

} // namespace

bool openRegularFile(QFile& file, const QString& path, QString* error)
{
    if (path.isEmpty())
        return fail(path, QStringLiteral("no path"), error);
    const QByteArray native = fileSystemName(path);
    // Looked at first: even a moment's reader on a FIFO would let its writer
    // go on, and then fail it when the reader goes.
    struct stat before {};
    if (::stat(native.constData(), &before) == 0 && !S_ISREG(before.st_mode))
        return fail(path, QStringLiteral("not a regular file"), error);
    // O_NONBLOCK so that a FIFO put there since does not wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(path, QString::fromLocal8Bit(std::strerror(errno)), error);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(path, QStringLiteral("not a regular file"), error);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(path, file.errorString(), error);
    }
    return true;
}

QByteArray readAtMost(QFile& file, qint64 maxBytes, bool* truncated)
{
    QByteArray data;
    if (truncated)
        *truncated = false;
    char buffer[64 * 1024];
    while (data.size() < maxBytes) {
        const qint64 want = std::min<qint64>(qint64(sizeof buffer), maxBytes - data.size());
        const qint64 got = file.read(buffer, want);
        if (got <= 0)
            return data;
        data.append(buffer, got);
    }
    // Full: a byte beyond tells whether anything was left out.
    char probe;
    if (truncated && file.peek(&probe, 1) == 1)
        *truncated = true;
    return data;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, QString* error)
{
    QFile file;
    if (!openRegularFile(file, path, error))
        return std::nullopt;
    if (file.size() > maxBytes) {
        fail(path, QStringLiteral("larger than %1 bytes").arg(maxBytes), error);
        return std::nullopt;
    }
    bool truncated = false;
    QByteArray data = readAtMost(file, maxBytes, &truncated);
    if (truncated) {
        fail(path, QStringLiteral("larger than %1 bytes").arg(maxBytes), error);
        return std::nullopt;
    }
    if (file.error() != QFileDevice::NoError) {
        fail(path, file.errorString(), error);
        return std::nullopt;
    }
    return data;
}

} // namespace platform
