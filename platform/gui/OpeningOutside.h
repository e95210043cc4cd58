#pragma once
// Opening files and addresses outside the program from the windows: the
// workspace (platform/Workspace.h) opens them with the desktop's default
// applications, after the check that nothing would run. File URLs to
// executables, launchers (".desktop" files), shared objects, AppImages and
// scripts marked executable are refused with a log line, as are missing
// files and empty addresses.

#include <QtCore/QUrl>
#include <QtGui/QIcon>

namespace platform {

// A file URL to something the desktop would run when opened.
bool isLaunchableURL(const QUrl& url);

// Opens the URL through the shared workspace unless refused as above; NO
// (with a log line) when refused or when the workspace fails.
bool openURLOutside(const QUrl& url);

// The desktop's icon of a file or folder.
QIcon iconForFile(const QString& path);

} // namespace platform
