#pragma once
// The package's lock against a second opener: flock(2) on the package folder
// and on a file beside the net files while a brain has the package open; the
// file names the host and the process that holds it. Removing or replacing
// the file cannot free the lock, the folder it names stays locked. A closing
// brain empties the file; a name left in it without a holder means the last
// opener did not close. Internal to the
// kernel; docs/kernel.md gives the rules.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace kernel {

class LockFile {
public:
    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Takes the lock at path. Answers a BrainError: 0, or 2 (the file cannot
    // be made), 3 (held on this host), 4 (held by or left open on another
    // host) or 5 (left open by a process that is gone). With override the
    // errors 3 to 5 are not answered: a free lock is taken, a held one is
    // left to its holder. detail receives the holder's host and process.
    int acquire(const QString& path, bool override, QString* detail);
    // Empties the file and gives the lock up.
    void release();
    bool isHeld() const { return m_fd >= 0; }
    // The last acquire failed because the disk is full (the file could not
    // take the holder's name).
    bool diskIsFull() const { return m_diskFull; }
    // YES while the folder at the package's path is still the one locked
    // (not moved away, nor replaced by another); why says what is wrong.
    bool isStillHeld(QString* why) const;

    // This host's name as the lock file records it.
    static QString hostName();

private:
    int m_fd = -1;
    int m_dirFd = -1;
    QByteArray m_folder;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    bool m_diskFull = false;
};

} // namespace kernel
