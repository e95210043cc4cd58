#pragma once
// VarnoDownloader sent to a running helper through its task. A failed call
// (no helper, a time-out, a broken connection, an exception the helper
// reports) answers nil (NO, nothing) and leaves the helper as the task left
// it: the callers, worker threads, end quietly (the task has logged a broken
// channel). lastReply() tells which failure it was.
//
// Any thread; one proxy object per caller (its lastReply is its own).

#include "ZaroHelper/channel/HelperTask.h"
#include "downloader/VarnoDownloader.h"

#include <memory>

class VarnoDownloaderProxy : public VarnoDownloader {
public:
    // Calls go through task with the reply time-out in seconds (0: none); the
    // task must outlive the proxy.
    VarnoDownloaderProxy(helper::HelperTask* task, double timeout);
    explicit VarnoDownloaderProxy(const helper::HelperProxy& proxy);
    // Keeps the task alive for as long as the proxy lives.
    VarnoDownloaderProxy(std::shared_ptr<helper::HelperTask> task, double timeout);

    // The defaults are the interface's.
    QByteArray downloadWebArchiveFrom(const QString& url, const QString& referrer,
                                      const QString& userAgent,
                                      const QString& pageTitle = QString(),
                                      const QString& MIMEType = QString(),
                                      QByteArray* fullSnapshot = nullptr,
                                      const QSizeF& forThumbsize = QSizeF()) override;
    QByteArray downloadPDFFrom(const QString& url, const QString& referrer,
                               const QString& userAgent, const QString& pageTitle = QString(),
                               const QString& MIMEType = QString(),
                               QByteArray* fullSnapshot = nullptr,
                               const QSizeF& forThumbsize = QSizeF(), bool paginated = false,
                               int width = kDefaultWidth) override;
    QByteArray downloadWebArchiveFrom(const QString& url, const QString& referrer,
                                      const QString& userAgent, QString* pageTitle,
                                      QString* MIMEType, QByteArray* fullSnapshot,
                                      const QSizeF& forThumbsize) override;
    QByteArray downloadPDFFrom(const QString& url, const QString& referrer,
                               const QString& userAgent, QString* pageTitle, QString* MIMEType,
                               QByteArray* fullSnapshot, const QSizeF& forThumbsize,
                               bool paginated, int width) override;
    bool queueContainsBackgroundSnapshot(const QString& url) override;
    void removeBackgroundSnapshotFromQueue(const QString& url) override;
    void clearBackgroundSnapshotQueue() override;
    using VarnoDownloader::downloadFullSnapshotInBackgroundFrom;
    using VarnoDownloader::downloadSnapshotInBackgroundFrom;
    using VarnoDownloader::downloadFullSnapshotFrom;
    using VarnoDownloader::downloadSnapshotFrom;
    void downloadFullSnapshotInBackgroundFrom(const QString& url, const QString& referrer,
                                              const QString& userAgent, const QSizeF& thumbsize,
                                              int width, const QString& toPath) override;
    void downloadSnapshotInBackgroundFrom(const QString& url, const QString& referrer,
                                          const QString& userAgent, const QSizeF& thumbsize,
                                          int width, const QString& toPath) override;
    QByteArray downloadFullSnapshotFrom(const QString& url, const QString& referrer,
                                        const QString& userAgent, const QSizeF& thumbsize,
                                        int width, double timeout) override;
    QByteArray downloadSnapshotFrom(const QString& url, const QString& referrer,
                                    const QString& userAgent, const QSizeF& thumbsize, int width,
                                    double timeout) override;
    QByteArray downloadURL(const QString& url, const QString& referrer, const QString& userAgent,
                           QString* MIMEType = nullptr, QString* encodingName = nullptr,
                           bool shouldUseCache = false, bool shouldHandleCookies = false) override;

    const helper::HelperReply& lastReply() const { return m_lastReply; }
    helper::HelperTask* task() const { return m_task; }

private:
    QVariant send(const char* operation, const QVariantList& arguments);

    std::shared_ptr<helper::HelperTask> m_keep;
    helper::HelperTask* m_task;
    double m_timeout;
    helper::HelperReply m_lastReply;
};
