#pragma once
// The calls through which the program changes what users keep: files
// replaced safely or appended to, files and folders created, renamed and
// removed, data synced, lock files taken, extended attributes set, and files
// (archives) written beside their place and moved into it when whole.
//
// Every call asks the active FaultPlan first (see FaultPlan.h), so tests can
// make the nth call, or the nth of a kind, fail with ENOSPC or EIO, store
// half of a write, or "crash" (change nothing from there on). Without an
// active plan the calls are the plain POSIX ones.
//
// The low-level calls answer like POSIX: false (or -1) with errno set, and
// log nothing. The file-level ones (replaceFile, appendFile, PendingFile)
// log their failure once, fill error when given, and keep the old contents
// whenever they answer false. Setting an extended attribute counts as a
// Write, removing one as a Remove.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <sys/types.h>

namespace platform {

class FileSystem {
public:
    // --- Low-level calls -----------------------------------------------------
    // open(2) for writing or creating; -1 with errno on failure.
    static int open(const QString& path, int flags, mode_t mode = 0666);
    // Writes all size bytes (retrying short writes of the system).
    static bool write(int fd, const char* data, qint64 size);
    static bool write(int fd, const QByteArray& data)
    {
        return write(fd, data.constData(), data.size());
    }
    static bool sync(int fd);
    // Syncs the folder holding path, so that a rename or creation in it lasts.
    static bool syncFolderOf(const QString& path);
    // syncfs(2): everything written on the file system that holds path (a
    // file or folder) reaches the disk; one call for many files written
    // without a sync of their own.
    static bool syncFileSystemOf(const QString& path);
    static bool truncate(int fd, qint64 size);
    // rename(2): replaces what is at to.
    static bool rename(const QString& from, const QString& to);
    // A rename that never replaces; 0 or the errno (EEXIST when to is taken).
    static int renameNoReplace(const QString& from, const QString& to);
    // unlink(2) and rmdir(2).
    static bool remove(const QString& path);
    static bool removeFolder(const QString& path);
    static bool createFolder(const QString& path, mode_t mode = 0777);
    // Creates path exclusively (O_EXCL) as a lock; -1 with EEXIST when it
    // is taken. Counts as a Lock.
    static int createLock(const QString& path, mode_t mode = 0644);
    // Extended attributes, on a path (of a link itself without followLinks)
    // or an open file.
    static bool setAttribute(const QString& path, const char* name, const QByteArray& value,
                             bool followLinks = true);
    static bool setAttribute(int fd, const char* name, const QByteArray& value);
    static bool removeAttribute(const QString& path, const char* name, bool followLinks = true);
    // Copies every "user." attribute of the open file fromFd to toFd; 0, or
    // the errno of the first failure (ENOTSUP on the target only when there
    // was something to copy).
    static int copyUserAttributes(int fromFd, int toFd);

    // --- Files ---------------------------------------------------------------
    // Replaces the contents of the file at path (a link is written through)
    // with data; a missing file is created. The new contents are written to
    // a file beside it, synced and renamed over it, keeping its permissions,
    // owner and "user." extended attributes. Where that would cut other
    // hard links or the folder takes no new file, the file is written in
    // place instead, after a copy of the old contents is set aside (in the
    // temporary folder) to put back if the write fails.
    static bool replaceFile(const QString& path, const QByteArray& data, QString* error = nullptr);
    // Adds data at the end of the file at path, creating it; a failed append
    // is cut off again.
    static bool appendFile(const QString& path, const QByteArray& data, QString* error = nullptr);
    // Creates the file at path, which must not exist yet (EEXIST otherwise),
    // with data, and does not sync it: for callers that sync many new files
    // at once (syncFileSystemOf) before anything on disk names them. A
    // failed write removes the file again.
    static bool writeNewFile(const QString& path, const QByteArray& data, QString* error = nullptr);
    // writeNewFile for callers that take the next free name when one is
    // taken: a path that exists (a file, a folder, a link, dangling or not)
    // answers false with errno EEXIST and logs nothing; any other failure
    // is logged as writeNewFile logs it. The exclusive create finds the name
    // free and claims it in one step, so nothing is ever written over.
    static bool writeNewFileUnlessTaken(const QString& path, const QByteArray& data,
                                        QString* error = nullptr);

    // A file written beside its place and moved into it when whole, so that
    // a failure leaves what was there as it was and nothing half-written.
    class PendingFile {
    public:
        explicit PendingFile(const QString& path);
        // Discards the file unless it was committed.
        ~PendingFile();
        PendingFile(const PendingFile&) = delete;
        PendingFile& operator=(const PendingFile&) = delete;

        // Creates the temporary file beside path (mode 0666 less the umask).
        bool open(QString* error = nullptr);
        int handle() const { return m_fd; }
        const QString& temporaryPath() const { return m_temporary; }
        // Syncs the file and renames it over path.
        bool commit(QString* error = nullptr);
        // Closes and removes the temporary file.
        void discard();

    private:
        QString m_path;
        QString m_temporary;
        int m_fd = -1;
    };
};

} // namespace platform
