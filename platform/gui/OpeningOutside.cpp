/*
 * Stands between the windows and the desktop's default applications: openURLOutside turns away
 * empty, missing and launchable targets in that order, logging each, and only then hands the URL
 * to the shared workspace. Addresses that are not local files pass the launch check, which looks
 * at file URLs alone.
 */
#include "platform/gui/OpeningOutside.h"

#include "platform/Log.h"
#include "platform/Workspace.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtWidgets/QFileIconProvider>

namespace platform {

bool isLaunchableURL(const QUrl& url)
{
    if (!url.isLocalFile()) return false;
    const QFileInfo info(url.toLocalFile());
    // Folders have to leave before the next test, because their executable bit means they may be
    // entered, not run.
    if (!info.exists() || info.isDir()) return false;
    if (info.isExecutable()) return true;
    // Catches launchers and programs that lack the executable bit; inherits also matches types
    // derived from the listed ones.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    return type.inherits(QStringLiteral("application/x-desktop")) ||
           type.inherits(QStringLiteral("application/x-executable")) ||
           type.inherits(QStringLiteral("application/x-sharedlib")) ||
           type.inherits(QStringLiteral("application/vnd.appimage")) ||
           type.inherits(QStringLiteral("application/x-ms-dos-executable"));
}

bool openURLOutside(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid()) {
        log(QStringLiteral("openURLOutside: no address to open"));
        return false;
    }
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        log(QStringLiteral("openURLOutside: %1 does not exist").arg(url.toLocalFile()));
        return false;
    }
    if (isLaunchableURL(url)) {
        log(QStringLiteral("openURLOutside: %1 would run a program; not opened")
                .arg(url.toDisplayString()));
        return false;
    }
    return Workspace::shared().openURL(url);
}

QIcon iconForFile(const QString& path)
{
    return QFileIconProvider().icon(QFileInfo(path));
}

} // namespace platform
