/*
 * Opens URLs through the desktop after refusing empty, missing and launchable targets, and looks
 * up file icons. openURL makes its checks in turn, logs the reason for a refusal, and only then
 * hands the URL to the opener kept in a shared static, or to Qt's desktop services when that is
 * empty.
 */
#include "platform/gui/Workspace.h"

#include "platform/Log.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QFileIconProvider>

namespace platform {
namespace {

std::function<bool(const QUrl&)>& opener()
{
    static std::function<bool(const QUrl&)> f;
    return f;
}

} // namespace

bool isLaunchableURL(const QUrl& url)
{
    if (!url.isLocalFile()) return false;
    const QFileInfo info(url.toLocalFile());
    // Folders must leave here: their execute permission only means they can be entered, and would
    // match the next test.
    if (!info.exists() || info.isDir()) return false;
    if (info.isExecutable()) return true;
    // The type catches files without the execute permission; inherits() also matches types derived
    // from those named.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    return type.inherits(QStringLiteral("application/x-desktop")) ||
           type.inherits(QStringLiteral("application/x-executable")) ||
           type.inherits(QStringLiteral("application/x-sharedlib")) ||
           type.inherits(QStringLiteral("application/vnd.appimage")) ||
           type.inherits(QStringLiteral("application/x-ms-dos-executable"));
}

bool openURL(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid()) {
        log(QStringLiteral("openURL: no address to open"));
        return false;
    }
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        log(QStringLiteral("openURL: %1 does not exist").arg(url.toLocalFile()));
        return false;
    }
    if (isLaunchableURL(url)) {
        log(QStringLiteral("openURL: %1 would run a program; not opened").arg(url.toDisplayString()));
        return false;
    }
    // A replaced opener comes after the checks, so it sees only URLs that passed them.
    const bool opened = opener() ? opener()(url) : QDesktopServices::openUrl(url);
    if (!opened) log(QStringLiteral("openURL: the desktop could not open %1").arg(url.toDisplayString()));
    return opened;
}

void setURLOpener(std::function<bool(const QUrl&)> f)
{
    opener() = std::move(f);
}

QIcon iconForFile(const QString& path)
{
    return QFileIconProvider().icon(QFileInfo(path));
}

} // namespace platform
