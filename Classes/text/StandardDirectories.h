#pragma once
// The user's standard folders and the temporary-path test.
//
// The folders follow the XDG base-directory rules; nothing is looked up on
// disk, tested for existence or created by asking for a path:
//   homeDirectory                $HOME (QDir::homePath)
//   libraryDirectory             $HOME/.local (see below)
//   applicationSupportDirectory  $XDG_DATA_HOME, else $HOME/.local/share
//   cachesDirectory              $XDG_CACHE_HOME, else $HOME/.cache
//   preferencesDirectory         $XDG_CONFIG_HOME, else $HOME/.config
//   desktopDirectory             the XDG user folder DESKTOP, else $HOME/Desktop
//   temporaryDirectory           $TMPDIR resolved (QDir::tempPath), else "/tmp"
// An XDG variable that is unset, empty or not an absolute path is ignored,
// as the rules say. The paths are worked out on every call, so a changed
// environment (tests redirect it) is honoured.
//
// The per-user "Library" has no XDG counterpart. Its nearest equivalent is
// ~/.local, the user's own tree under which the default data
// (~/.local/share) and state (~/.local/state) folders live; it is not taken
// from $XDG_DATA_HOME, whose parent may be any folder at all. Library
// subfolders the program names ("Logs/...") therefore land in ~/.local.
//
// The functions have C linkage because other programs and modules import
// them by name; every caller is C++, so QString crosses safely.

#include <QtCore/QString>

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

extern "C" {

QString homeDirectory(void);
QString libraryDirectory(void);
QString applicationSupportDirectory(void);
QString cachesDirectory(void);
QString preferencesDirectory(void);
QString desktopDirectory(void);
QString temporaryDirectory(void);

// The folder with component appended by the path-component rule
// (stringByAppendingPathComponent in Paths.h); component may hold several
// components separated by "/". A null or empty component gives the folder.
QString pathInHomeDirectory(const QString& component);
QString pathInLibraryDirectory(const QString& component);
QString pathInApplicationSupportDirectory(const QString& component);
QString pathInCachesDirectory(const QString& component);
QString pathInPreferencesDirectory(const QString& component);

// True when path (tested in this order, literally and case-sensitively)
// is "/tmp" or lies in it (not "/tmpfile"), begins with "/var/tmp/", lies
// inside the process's temporary folder (QDir::tempPath, $TMPDIR), or is a
// mail attachment: it contains "/Library/Mail/" and ".mimeattach" and,
// abbreviated with "~", begins with "~/Library/Mail/". False for a null or
// empty path.
bool isTemporaryPath(const QString& path);

} // extern "C"

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
