#pragma once
// The desktop's side of opening things: a URL or file in the program the
// desktop chooses for it, and a file shown selected in a file-manager
// window. The program's operations ask Workspace::shared(); tests install
// their own (nothing of this can be seen without a desktop session).
//
// The standard one opens through QDesktopServices (xdg-open) when a GUI
// application runs, else through "xdg-open" started with an argument list,
// never a shell; it selects files through the freedesktop file-manager
// interface on the session bus (org.freedesktop.FileManager1.ShowItems) and
// falls back to opening the folder.

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace platform {

class Workspace {
public:
    virtual ~Workspace();

    // Whether the desktop took the request (not whether a program showed it).
    virtual bool openURL(const QUrl& url);
    virtual bool openFile(const QString& path);
    // Shows path selected in a window of folder (its own folder when empty).
    virtual bool selectFile(const QString& path, const QString& folder);

    // The installed workspace (the standard one when none is set).
    static Workspace& shared();
    // Installs workspace (null: the standard one again). Not owned.
    static void setShared(Workspace* workspace);
};

} // namespace platform
