#pragma once
// Numbered backups of a file and numbered free names.
//
// The backups of the file at P are P.0, P.1, ... (".%d" appended to the full
// path), P.0 the newest. A free name for the taken path dir/base.ext is the
// first free one of dir/base-1.ext, dir/base-2.ext, ... ("%@-%d.%@"); a name
// without an extension is numbered at its end ("%@-%d"). Only the last
// extension counts, so "x.tar.gz" gives "x.tar-1.gz".
//
// Nothing is ever replaced: backups move only onto free names, so a step
// that fails keeps every copy there was. Nothing here logs except removals
// that fail ("Couldn't remove path ...") and a backup that could not be made.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace varno {

// [P, P.0, P.1, ...] up to the first missing number; empty for a null or
// missing path.
QStringList archivedPaths(const QString& path);
// Makes the file at path its newest backup P.0, keeping at most
// numberOfArchives backups: the oldest beyond that are removed and the
// others move up one number. True when nothing is there (or the count is 0)
// or the file became P.0.
bool archivePath(const QString& path, int numberOfArchives);
// path when nothing is there (not even a dangling link), otherwise the first
// free numbered name. A free name can be taken by another process before the
// caller uses it: create it without replacing (movePath, copyPath, O_EXCL).
QString nonExistingFilenameAtPath(const QString& path);

} // namespace varno
