#include "platform/FileEventStream.h"

#include "platform/Log.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr quint32 kWatchMask = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

quint32 flagsOf(quint32 mask)
{
    quint32 flags = 0;
    if (mask & IN_CREATE) flags |= FileEventStream::kItemCreated;
    if (mask & IN_DELETE) flags |= FileEventStream::kItemRemoved;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= FileEventStream::kItemRenamed;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE)) flags |= FileEventStream::kItemModified;
    if (mask & IN_ATTRIB) flags |= FileEventStream::kItemInodeMetaMod;
    return flags;
}

} // namespace

FileEventStream::FileEventStream(const QString& root, Callback callback, int latencyMilliseconds,
                                 QObject* parent)
    : QObject(parent), m_root(QDir::cleanPath(root)), m_callback(std::move(callback))
{
    m_latency.setSingleShot(true);
    m_latency.setInterval(latencyMilliseconds);
    connect(&m_latency, &QTimer::timeout, this, &FileEventStream::deliver);
}

FileEventStream::~FileEventStream() { stop(); }

bool FileEventStream::start()
{
    if (m_fd >= 0) return true;
    if (!QFileInfo(m_root).isDir()) {
        log(QStringLiteral("No file events for %1: it is not a folder.").arg(m_root));
        return false;
    }
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        log(QStringLiteral("No file events for %1: %2").arg(m_root, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    watchTree(m_root);
    return true;
}

void FileEventStream::stop()
{
    m_latency.stop();
    m_notifier.reset();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_folders.clear();
    m_pending.clear();
}

void FileEventStream::watchTree(const QString& folder)
{
    auto watch = [this](const QString& path) {
        const int wd = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), kWatchMask);
        if (wd < 0) {
            // Out of watches (or the folder went): what lies below is seen
            // only by comparing the whole tree.
            log(QStringLiteral("The folder %1 cannot be watched: %2")
                    .arg(path, QString::fromLocal8Bit(strerror(errno))));
            note(m_root, kMustScanSubDirs | kUserDropped);
            return false;
        }
        m_folders.insert(wd, path);
        return true;
    };
    if (!watch(folder)) return;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) watch(it.next());
}

void FileEventStream::note(const QString& folder, quint32 flags)
{
    for (Event& event : m_pending) {
        if (event.path == folder) {
            event.flags |= flags;
            return;
        }
    }
    m_pending.append({folder, flags});
    if (!m_latency.isActive() && !m_delivering) m_latency.start();
}

void FileEventStream::readEvents()
{
    if (m_fd < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                note(m_root, kMustScanSubDirs | kKernelDropped);
                continue;
            }
            const QString folder = m_folders.value(event->wd);
            if (folder.isEmpty()) continue;
            if (event->mask & IN_IGNORED) {
                m_folders.remove(event->wd);
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                if (folder == m_root) note(m_root, kRootChanged | kMustScanSubDirs);
                continue;
            }
            note(folder, flagsOf(event->mask));
            // A folder that appears is watched with everything already in it.
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0) {
                const QString child = folder + u'/' + QFile::decodeName(event->name);
                watchTree(child);
                note(child, kItemCreated);
            }
        }
    }
}

void FileEventStream::flush()
{
    readEvents();
    deliver();
}

void FileEventStream::deliver()
{
    m_latency.stop();
    if (m_pending.isEmpty() || m_delivering) return;
    const QList<Event> batch = std::move(m_pending);
    m_pending.clear();
    m_delivering = true;
    if (m_callback) m_callback(batch);
    m_delivering = false;
    if (!m_pending.isEmpty()) m_latency.start();
}

} // namespace platform
