#pragma once
// FileEventStream: the changes below one folder, as batches of folder events.
//
// Every folder of the tree is watched through inotify (new folders join as
// they appear). Changes are gathered per folder for a short latency and
// then delivered on the thread that owns the stream, one batch at a time:
// each event names the folder whose entries changed and the flags of what
// happened. When the kernel drops events (its queue overflowed) or a folder
// cannot be watched, the batch carries an event for the root with
// kMustScanSubDirs, and the receiver compares the whole tree; when the root
// itself is moved or removed the event carries kRootChanged.
//
// flush() reads what is pending and delivers it at once, synchronously.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

class FileEventStream : public QObject {
    Q_OBJECT
public:
    enum Flag : quint32 {
        kMustScanSubDirs = 0x1,
        kUserDropped = 0x2,
        kKernelDropped = 0x4,
        kRootChanged = 0x20,
        kItemCreated = 0x100,
        kItemRemoved = 0x200,
        kItemInodeMetaMod = 0x400,
        kItemRenamed = 0x800,
        kItemModified = 0x1000,
    };
    struct Event {
        QString path; // the folder, without a trailing slash
        quint32 flags = 0;
    };
    using Callback = std::function<void(const QList<Event>& events)>;

    // Nothing is watched before start().
    FileEventStream(const QString& root, Callback callback, int latencyMilliseconds = 300,
                    QObject* parent = nullptr);
    ~FileEventStream() override;

    // NO when the root is not a folder or inotify is not available (logged).
    bool start();
    void stop();
    bool isRunning() const { return m_fd >= 0; }
    // Delivers the pending events now (nothing when there are none).
    void flush();

    QString root() const { return m_root; }
    int numberOfWatchedFolders() const { return int(m_folders.size()); }

private:
    void readEvents();
    void deliver();
    void watchTree(const QString& folder);
    void note(const QString& folder, quint32 flags);

    QString m_root;
    Callback m_callback;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<int, QString> m_folders; // watch descriptor -> folder
    QList<Event> m_pending;        // in the order the folders first changed
    QTimer m_latency;
    bool m_delivering = false;
};

} // namespace platform
