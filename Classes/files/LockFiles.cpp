/*
 * Creates and removes lock files, each a property list naming the user and process that hold the
 * lock. lockFileAtPath adds the "lock" extension to the given path and returns the resulting path,
 * which the caller keeps and later hands to unlockFileAtPath. Unlocking reads the file again and
 * removes it only when both values match the running process, so a lock must be released by the
 * process that took it; threads of one process are not told apart.
 */
#include "Classes/files/LockFiles.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/Paths.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QtCore/QFile>
#include <QtCore/QVariantMap>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varno {
namespace {

const QString kUserNameKey = QStringLiteral("userName");
const QString kProcessNumberKey = QStringLiteral("processNumber");
// A lock file holds two short values.
constexpr qint64 kMaxLockFileSize = 65536;

// The login name of the user running the process.
QString loginName()
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r also returns 0 when the user has no entry, leaving found null, so both are
    // tested. If this fails, the environment and finally the numeric user ID stand in, so the name
    // is not empty.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    for (const char* variable : {"USER", "LOGNAME"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty()) return QString::fromLocal8Bit(value);
    }
    return QString::number(::getuid());
}

qint64 processNumber()
{
    return qint64(::getpid());
}

// The integer value of a number, or of the digits a string starts with;
// false for anything else.
bool integerValue(const QVariant& value, qint64* number)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        *number = value.toLongLong();
        return true;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        // end moves past an optional sign and the digits after it: "42abc" gives 42 and "-7" gives
        // -7. Text without digits, or a number too large for qint64, gives 0 and still answers
        // true; 0 matches no process number.
        qsizetype end = 0;
        if (end < text.size() && (text.at(end) == u'-' || text.at(end) == u'+')) ++end;
        while (end < text.size() && text.at(end).unicode() >= u'0' &&
               text.at(end).unicode() <= u'9')
            ++end;
        bool ok = false;
        *number = text.left(end).toLongLong(&ok);
        if (!ok) *number = 0;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

QString lockFileAtPath(const QString& path, bool override)
{
    if (path.isEmpty()) return QString();
    const QString lockPath = stringByAppendingPathExtension(path, QStringLiteral("lock"));
    const QVariantMap lock{{kUserNameKey, loginName()}, {kProcessNumberKey, processNumber()}};
    if (override) {
        // The replace logs its own failure.
        return createPathAndWriteObject(lock, lockPath, true) ? lockPath : QString();
    }

    // The contents are prepared before the file is created, so a failure here leaves no lock
    // behind.
    const QByteArray data = platform::PropertyList::write(lock);
    if (data.isEmpty()) return QString();
    if (!createPathToFile(lockPath)) {
        platform::log(QStringLiteral("Couldn't lock %1: its folder cannot be created").arg(path));
        return QString();
    }
    // O_EXCL: of two processes creating the lock at once, one fails here.
    const int fd = platform::FileSystem::createLock(lockPath);
    if (fd < 0) {
        // A lock held by someone else is no failure worth a line.
        if (errno != EEXIST)
            platform::log(QStringLiteral("Couldn't lock %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return QString();
    }
    bool written = platform::FileSystem::write(fd, data) && platform::FileSystem::sync(fd);
    // The error is saved at once because close may change errno. A failing close replaces it only
    // when the write had succeeded, so the log names the first failure.
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written) return lockPath;
    platform::log(QStringLiteral("Couldn't lock %1: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    // A partly written lock left in place would make every later exclusive attempt fail with
    // EEXIST.
    platform::FileSystem::remove(lockPath);
    return QString();
}

bool unlockFileAtPath(const QString& lockPath)
{
    if (lockPath.isEmpty()) return false;
    const QByteArray fsPath = QFile::encodeName(lockPath);
    // O_NONBLOCK keeps the open from hanging if the path names a FIFO, which the S_ISREG test then
    // turns away.
    const int fd = ::open(fsPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat opened;
    QByteArray data;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        opened.st_size <= kMaxLockFileSize) {
        data.resize(qsizetype(opened.st_size));
        const ssize_t n = ::read(fd, data.data(), size_t(data.size()));
        // A short read trims the buffer to the bytes that arrived, and a failed one empties it.
        data.resize(n < 0 ? 0 : qsizetype(n));
    }
    ::close(fd);

    const QVariant plist = platform::PropertyList::read(data);
    if (plist.typeId() != QMetaType::QVariantMap) return false;
    const QVariantMap lock = plist.toMap();
    const QVariant user = lock.value(kUserNameKey);
    if (user.typeId() != QMetaType::QString || user.toString() != loginName()) return false;
    qint64 number = 0;
    if (!integerValue(lock.value(kProcessNumberKey), &number) || number != processNumber())
        return false;
    // Still the file that was read, not a lock another process put in its place.
    struct stat current;
    // Device and inode together identify a file, so a lock that was replaced under the same name
    // since the read differs here and is left alone.
    if (::stat(fsPath.constData(), &current) != 0 || current.st_dev != opened.st_dev ||
        current.st_ino != opened.st_ino)
        return false;
    return unlinkFileAtPath(lockPath);
}

} // namespace varno
