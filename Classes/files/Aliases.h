#pragma once
// Aliases and links.
//
// Linux has no alias files: a symbolic link plays the alias's part. An alias
// is therefore a symbolic link (whatever it points to), and resolving it
// follows the whole chain of links to the real file or folder. Links never
// ask anything of the user, so the no-user-interface choice changes nothing.
//
// These were methods of the platform's file manager and of strings; the file
// manager carries no state here, so they are free functions taking POSIX
// paths. Nothing here logs.

#include <QtCore/QString>

namespace varno {

// The fully resolved target of the alias at path; the path itself for a
// folder (*isDirectory true), for a file that is no alias, for a missing path
// and for a link that leads nowhere. *isDirectory (when given) tells whether
// the target is a folder.
QString resolveAlias(const QString& path, bool noUI, bool* isDirectory = nullptr);
// Whether path is an alias (a symbolic link, dangling ones included).
// *isDirectory is true for a folder (which is no alias) and for an alias
// whose target is a folder.
bool isAliasFileAtPath(const QString& path, bool* isDirectory = nullptr);

// path with every symbolic link on it resolved (an absolute path); the path
// itself when it is missing or leads nowhere. A leading "~" is expanded.
QString resolveLink(const QString& path);
QString stringByResolvingLinkOfPath(const QString& self);
// Resolves the links of every component, also when the end of the path does
// not exist: "/A/x/f", where "/A/x" links to "/B", gives "/B/f".
QString stringByResolvingLinksInPath(const QString& self);

// A hard link to existingPath at path or, when that fails (another file
// system, a folder), a symbolic link at path whose content is existingPath.
// False for an empty argument or when both fail; an existing path is never
// replaced.
bool createLinkWithPath(const QString& existingPath, const QString& path);

} // namespace varno
