#pragma once
// Lock files that record which user and process hold a file.
//
// The lock of the file at P is P.lock ("lock" appended as an extension to
// the full path), an XML property list {"userName": the login name,
// "processNumber": the process ID}. It is created exclusively, so of two
// processes asking at once exactly one gets the lock. A lock whose process
// has ended stays until it is overridden.

#include <QtCore/QString>

namespace varno {

// P.lock when the lock was written, null otherwise. Without override an
// existing lock is kept and the result is null; with it the lock is
// replaced (the old lock stays when that fails). Missing folders are
// created. A lock that cannot be written is logged and leaves no file.
QString lockFileAtPath(const QString& path, bool override);
// Removes the lock file at lockPath when it belongs to this user (exact
// login name) and this process; false, and the file stays, otherwise.
bool unlockFileAtPath(const QString& lockPath);

} // namespace varno
