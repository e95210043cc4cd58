// One sync of the files folder per flush: new files are written without a
// sync of their own, and before the brain's files are written the file
// systems that hold the folders they went to are synced at once. The brain
// thus never names a file that a crash could still take away, and a
// thousand new files cost one sync instead of a thousand.

#include "Zaro/database/KBase2.h"

#include "Classes/text/Paths.h"
#include "platform/Coding.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <QtCore/QList>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

void KBase2::noteUnsyncedEntry(const QString& path)
{
    const QString folder = varno::parentPath(path);
    if (!folder.isEmpty()) _unsyncedFolders.insert(folder);
}

bool KBase2::syncFilesFolder()
{
    if (_unsyncedFolders.isEmpty()) return true;
    // One sync per file system: the folders are nearly always on one.
    QList<dev_t> synced;
    for (const QString& folder : std::as_const(_unsyncedFolders)) {
        struct stat st;
        const bool found = ::stat(platform::fileSystemName(folder).constData(), &st) == 0;
        // A folder removed since holds nothing to sync.
        if (!found && errno == ENOENT) continue;
        if (found && synced.contains(st.st_dev)) continue;
        if (!found || !platform::FileSystem::syncFileSystemOf(folder)) {
            platform::log(QStringLiteral("Couldn't sync the files in %1: %2")
                              .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        synced << st.st_dev;
    }
    _unsyncedFolders.clear();
    return true;
}
