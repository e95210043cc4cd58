#include "Classes/files/Aliases.h"

#include "Classes/text/Paths.h"
#include "platform/Coding.h"

#include <QtCore/QFile>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace varno {
namespace {

bool lstatPath(const QString& path, struct stat* st)
{
    return ::lstat(platform::fileSystemName(path).constData(), st) == 0;
}

// realpath(3): every link, ".", ".." and doubled slash resolved; null when a
// component is missing or a link leads nowhere.
QString realPath(const QString& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(platform::fileSystemName(path).constData(), resolved)) return QString();
    return platform::pathFromFileSystemName(resolved);
}

// The platform's symbolic-link resolution: a leading "~" expanded, then the
// real path when there is one, else the (expanded) path as it is.
QString resolvingSymlinks(const QString& path)
{
    if (path.isEmpty()) return path;
    const QString expanded = stringByExpandingTildeInPath(path);
    const QString resolved = realPath(expanded);
    return resolved.isNull() ? expanded : resolved;
}

// The target of the alias (symbolic link) at path with the chain followed,
// or null when path is no link or leads nowhere.
QString aliasTarget(const QString& path)
{
    struct stat st;
    if (!lstatPath(path, &st) || !S_ISLNK(st.st_mode)) return QString();
    return realPath(path);
}

} // namespace

QString resolveAlias(const QString& path, bool noUI, bool* isDirectory)
{
    Q_UNUSED(noUI); // links never mount volumes or ask the user
    if (isDirectory) *isDirectory = false;
    struct stat st;
    if (path.isEmpty() || !lstatPath(path, &st)) return path;
    if (S_ISDIR(st.st_mode)) {
        if (isDirectory) *isDirectory = true;
        return path;
    }
    if (!S_ISLNK(st.st_mode)) return path;
    const QString target = realPath(path);
    if (target.isNull()) return path;
    struct stat targetStat;
    if (isDirectory && lstatPath(target, &targetStat)) *isDirectory = S_ISDIR(targetStat.st_mode);
    return target;
}

bool isAliasFileAtPath(const QString& path, bool* isDirectory)
{
    if (isDirectory) *isDirectory = false;
    struct stat st;
    if (path.isEmpty() || !lstatPath(path, &st)) return false;
    if (S_ISDIR(st.st_mode)) {
        if (isDirectory) *isDirectory = true;
        return false;
    }
    if (!S_ISLNK(st.st_mode)) return false;
    struct stat targetStat;
    if (isDirectory && ::stat(platform::fileSystemName(path).constData(), &targetStat) == 0)
        *isDirectory = S_ISDIR(targetStat.st_mode);
    return true;
}

QString resolveLink(const QString& path)
{
    if (path.isEmpty()) return path;
    const QString target = aliasTarget(path);
    return target.isNull() ? resolvingSymlinks(path) : target;
}

QString stringByResolvingLinkOfPath(const QString& self)
{
    return resolveLink(self);
}

QString stringByResolvingLinksInPath(const QString& self)
{
    if (self.isEmpty()) return self;
    // Whatever exists is resolved in one go; the walk below resolves the
    // links met on the way to a part that does not exist.
    const QString resolved = resolvingSymlinks(self);
    QString partial;
    for (const QString& component : standardizedPathComponents(resolved)) {
        partial = stringByAppendingPathComponent(partial, component);
        if (partial == QLatin1String("/")) continue;
        const QString target = aliasTarget(partial);
        if (!target.isNull()) partial = target;
    }
    return partial;
}

bool createLinkWithPath(const QString& existingPath, const QString& path)
{
    if (existingPath.isEmpty() || path.isEmpty()) return false;
    const QByteArray from = platform::fileSystemName(existingPath);
    const QByteArray to = platform::fileSystemName(path);
    if (::link(from.constData(), to.constData()) == 0) return true;
    return ::symlink(from.constData(), to.constData()) == 0;
}

} // namespace varno
