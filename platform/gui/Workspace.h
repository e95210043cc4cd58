#pragma once
// Opening files and addresses outside the program, with the desktop's
// default applications. Nothing that would run is ever opened: file URLs to
// executables, launchers (".desktop" files), shared objects, AppImages and
// scripts marked executable are refused with a log line.

#include <QtCore/QUrl>
#include <QtGui/QIcon>

#include <functional>

namespace platform {

// A file URL to something the desktop would run when opened.
bool isLaunchableURL(const QUrl& url);

// Opens the URL with the desktop's default application; NO (with a log line)
// for an empty or launchable URL, a missing file, or when the desktop fails.
bool openURL(const QUrl& url);

// What opens URLs (tests); empty: the desktop's services.
void setURLOpener(std::function<bool(const QUrl&)> opener);

// The desktop's icon of a file or folder.
QIcon iconForFile(const QString& path);

} // namespace platform
