/*
 * Works out where a page's snapshot belongs and queues the job that makes it with the downloader
 * helper. pathForSnapshot() derives the file from the address inside snapshotFolder(), and
 * addSnapshot() goes on only with a path it accepted. The address string is the job's key in the
 * helper's queue, so adding, looking up and removing must all form it in the same way.
 */
#include "downloader/SnapshotDownloader.h"

#include "Classes/files/BundleExtensions.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StandardDirectories.h"
#include "Classes/urls/URLMirrorPaths.h"
#include "downloader/Downloader.h"
#include "platform/Log.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>

QString SnapshotDownloader::snapshotFolder()
{
    static QMutex mutex;
    static QString folder;
    // The lock covers the first computation as well as later reads of the static string.
    QMutexLocker lock(&mutex);
    if (folder.isEmpty()) {
        // The program's name is one component, whatever it holds.
        QString name = varno::stringByCreatingFilename(
            varno::localizedBundleName(*varno::Bundle::mainBundle()));
        if (name.isEmpty()) name = QStringLiteral("Zaro");
        folder = QDir::cleanPath(pathInCachesDirectory(
            name + QLatin1Char('/') + QLatin1String(kSnapshotsFolderName)));
    }
    return folder;
}

QString SnapshotDownloader::pathForSnapshot(const varno::URLValue& url)
{
    if (url.isNull()) return QString();
    const QString folder = snapshotFolder();
    const QString mirror = varno::pathRelativeToDirectory(url, folder, true);
    if (mirror.isNull()) return QString();
    // Cleaning resolves ".." before the test below; on the raw text a path could begin with the
    // folder and still lead out of it.
    const QString path = QDir::cleanPath(varno::stringByReplacingPathExtensionWith(
        mirror, QLatin1String(kSnapshotExtension)));
    // The slash keeps a sibling such as "Snapshots2" from passing as the folder. A file named just
    // ".tiff" means that no name was left for the page.
    if (!path.startsWith(folder + QLatin1Char('/')) ||
        QFileInfo(path).fileName() == QLatin1Char('.') + QLatin1String(kSnapshotExtension)) {
        platform::log(QStringLiteral("No snapshot path for %1: it would lie outside %2.")
                          .arg(url.absoluteString(), folder));
        return QString();
    }
    return path;
}

bool SnapshotDownloader::addSnapshot(const varno::URLValue& url)
{
    const QString path = pathForSnapshot(url);
    if (path.isEmpty() || QFileInfo::exists(path)) return false;
    const QString key = url.absoluteString();
    const auto proxy = Downloader::downloader();
    if (!proxy) return false;
    // A job already waiting counts as success and is not queued twice.
    if (proxy->queueContainsBackgroundSnapshot(key)) return true;
    proxy->downloadSnapshotInBackgroundFrom(key, QString(), QString(),
                                            QSizeF(kSnapshotSize, kSnapshotSize), kSnapshotSize,
                                            path);
    return proxy->lastReply().isOk();
}

void SnapshotDownloader::removeSnapshot(const varno::URLValue& url)
{
    if (url.isNull()) return;
    if (const auto proxy = Downloader::downloader())
        proxy->removeBackgroundSnapshotFromQueue(url.absoluteString());
}
