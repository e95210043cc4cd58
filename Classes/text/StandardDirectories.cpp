#include "Classes/text/StandardDirectories.h"

#include "Classes/text/Paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder.
QString xdgFolder(const char* variable, const char* defaultBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return varno::stringByAppendingPathComponent(QDir::homePath(), QLatin1String(defaultBelowHome));
}

// The XDG user folder named key ("DESKTOP") from user-dirs.dirs, where a
// line reads XDG_DESKTOP_DIR="$HOME/Desktop" or holds an absolute path;
// null when the file or a valid line is missing.
QString xdgUserFolder(const QString& key)
{
    const QString configHome = xdgFolder("XDG_CONFIG_HOME", ".config");
    QFile file(varno::stringByAppendingPathComponent(configHome, QStringLiteral("user-dirs.dirs")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    const QString prefix = QStringLiteral("XDG_%1_DIR=").arg(key);
    QString result;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(prefix)) continue;
        QString value = line.mid(prefix.size());
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (value == QLatin1String("$HOME") || value.startsWith(QLatin1String("$HOME/")))
            result = QDir::homePath() + value.mid(5);
        else if (value.startsWith(QLatin1Char('/')))
            result = value;
        // The last valid line wins, as in the tools that write the file.
    }
    return result.isEmpty() ? QString() : QDir::cleanPath(result);
}

} // namespace

extern "C" {

QString homeDirectory(void)
{
    return QDir::homePath();
}

QString libraryDirectory(void)
{
    return varno::stringByAppendingPathComponent(QDir::homePath(), QStringLiteral(".local"));
}

QString applicationSupportDirectory(void)
{
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

QString cachesDirectory(void)
{
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

QString preferencesDirectory(void)
{
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

QString desktopDirectory(void)
{
    const QString folder = xdgUserFolder(QStringLiteral("DESKTOP"));
    if (!folder.isEmpty()) return folder;
    return varno::stringByAppendingPathComponent(QDir::homePath(), QStringLiteral("Desktop"));
}

QString temporaryDirectory(void)
{
    // $TMPDIR as Qt reads it (resolved, empty when the folder is missing);
    // "/tmp" without one.
    const QString folder = QDir::tempPath();
    return folder.isEmpty() ? QStringLiteral("/tmp") : QDir::cleanPath(folder);
}

QString pathInHomeDirectory(const QString& component)
{
    return varno::stringByAppendingPathComponent(homeDirectory(), component);
}

QString pathInLibraryDirectory(const QString& component)
{
    return varno::stringByAppendingPathComponent(libraryDirectory(), component);
}

QString pathInApplicationSupportDirectory(const QString& component)
{
    return varno::stringByAppendingPathComponent(applicationSupportDirectory(), component);
}

QString pathInCachesDirectory(const QString& component)
{
    return varno::stringByAppendingPathComponent(cachesDirectory(), component);
}

QString pathInPreferencesDirectory(const QString& component)
{
    return varno::stringByAppendingPathComponent(preferencesDirectory(), component);
}

bool isTemporaryPath(const QString& path)
{
    if (path.isEmpty()) return false;
    // The folder itself or what lies in it; "/tmpdata" is another folder.
    if (path == QLatin1String("/tmp") || path.startsWith(QLatin1String("/tmp/"))) return true;
    if (path.startsWith(QLatin1String("/var/tmp/"))) return true;
    QString temporary = QDir::tempPath();
    if (!temporary.isEmpty()) {
        // Inside the folder: with the separator, as the platform gives it.
        if (!temporary.endsWith(QLatin1Char('/'))) temporary += QLatin1Char('/');
        if (path.startsWith(temporary)) return true;
    }
    return path.contains(QLatin1String("/Library/Mail/")) &&
           path.contains(QLatin1String(".mimeattach")) &&
           varno::stringByAbbreviatingWithTildeInPath(path).startsWith(
               QLatin1String("~/Library/Mail/"));
}

} // extern "C"
