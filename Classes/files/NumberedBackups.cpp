#include "Classes/files/NumberedBackups.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/Paths.h"
#include "platform/Log.h"

#include <QtCore/QFile>

#include <sys/stat.h>

namespace varno {
namespace {

// Anything at path, a dangling link included: such a name is not free.
bool existsAt(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString backupPath(const QString& path, qint64 number)
{
    return path + QLatin1Char('.') + QString::number(number);
}

bool failed(const QString& path)
{
    platform::log(
        QStringLiteral("Couldn't make %1 its newest backup; every copy is kept").arg(path));
    return false;
}

} // namespace

QStringList archivedPaths(const QString& path)
{
    if (path.isEmpty() || !fileExistsAtPath(path)) return QStringList();
    QStringList paths{path};
    for (qint64 number = 0;; ++number) {
        const QString backup = backupPath(path, number);
        if (!existsAt(backup)) break;
        paths.append(backup);
    }
    return paths;
}

bool archivePath(const QString& path, int numberOfArchives)
{
    if (numberOfArchives <= 0 || path.isEmpty() || !fileExistsAtPath(path)) return true;
    const QString newest = backupPath(path, 0);
    // movePath never replaces: this succeeds only while P.0 is free.
    if (movePath(path, newest)) return true;
    // A move that failed for another reason would fail again below; keep the
    // old backups then.
    if (!existsAt(newest)) return failed(path);

    for (qint64 number = numberOfArchives - 1;; ++number) {
        const QString oldest = backupPath(path, number);
        if (!existsAt(oldest) || !removePath(oldest)) break;
    }
    // A move that fails leaves its source in place and every later move
    // fails on a taken name, so no copy is ever lost.
    for (qint64 number = numberOfArchives - 1; number >= 1; --number)
        movePath(backupPath(path, number - 1), backupPath(path, number));
    return movePath(path, newest) || failed(path);
}

QString nonExistingFilenameAtPath(const QString& path)
{
    if (path.isEmpty() || !existsAt(path)) return path;
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString extension = pathExtension(trimmed);
    const QString base = extension.isEmpty() ? trimmed : stringByDeletingPathExtension(trimmed);
    for (qint64 number = 1;; ++number) {
        QString candidate = base + QLatin1Char('-') + QString::number(number);
        if (!extension.isEmpty()) candidate += QLatin1Char('.') + extension;
        if (!existsAt(candidate)) return candidate;
    }
}

} // namespace varno
