/*
 * Declares the adapter that offers the capture engine through the VarnoDownloader interface.
 * Blocking operations return bytes, background ones return nothing and are followed through the
 * three queue methods. The engine does the rendering and owns the queue, so several adapters over
 * one engine would see the same jobs.
 */
#pragma once
// The helper's root object: the twenty VarnoDownloader operations over the
// capture engine and the synchronous download layer. URL strings become URLs
// strictly (a string that is no URL, such as one with a space, answers nil at
// once); pictures leave as TIFF data.

#include "downloader/VarnoDownloader.h"

namespace webcapture {

// A forward declaration is enough, since the class holds just a reference; users of this header
// are spared the engine's own includes.
class CaptureEngine;

// The overrides would hide base class overloads of the same name, so the using-declarations at the
// end bring those back for callers that hold this type.
class CaptureDownloader : public VarnoDownloader {
public:
    // The engine is borrowed, not owned, and must outlive this object.
    explicit CaptureDownloader(CaptureEngine& engine) : m_engine(engine) {}

    // The strings are inputs by value here: the title and MIME type found on the page are dropped.
    // fullSnapshot may be null when no picture is wanted.
    QByteArray downloadWebArchiveFrom(const QString& url, const QString& referrer,
                                      const QString& userAgent, const QString& pageTitle,
                                      const QString& MIMEType, QByteArray* fullSnapshot,
                                      const QSizeF& forThumbsize) override;
    QByteArray downloadPDFFrom(const QString& url, const QString& referrer,
                               const QString& userAgent, const QString& pageTitle,
                               const QString& MIMEType, QByteArray* fullSnapshot,
                               const QSizeF& forThumbsize, bool paginated, int width) override;
    // The page's title and MIME type come back through these.
    QByteArray downloadWebArchiveFrom(const QString& url, const QString& referrer,
                                      const QString& userAgent, QString* pageTitle,
                                      QString* MIMEType, QByteArray* fullSnapshot,
                                      const QSizeF& forThumbsize) override;
    QByteArray downloadPDFFrom(const QString& url, const QString& referrer,
                               const QString& userAgent, QString* pageTitle, QString* MIMEType,
                               QByteArray* fullSnapshot, const QSizeF& forThumbsize,
                               bool paginated, int width) override;
    // Looks for waiting and running jobs alike, since a job stays queued until its snapshot is
    // finished or removed.
    bool queueContainsBackgroundSnapshot(const QString& url) override;
    void removeBackgroundSnapshotFromQueue(const QString& url) override;
    void clearBackgroundSnapshotQueue() override;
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
    // The one operation that does not use m_engine; it calls the synchronous download layer
    // directly.
    QByteArray downloadURL(const QString& url, const QString& referrer, const QString& userAgent,
                           QString* MIMEType, QString* encodingName, bool shouldUseCache,
                           bool shouldHandleCookies) override;
    using VarnoDownloader::downloadFullSnapshotFrom;
    using VarnoDownloader::downloadFullSnapshotInBackgroundFrom;
    using VarnoDownloader::downloadSnapshotFrom;
    using VarnoDownloader::downloadSnapshotInBackgroundFrom;

private:
    // A reference rather than a pointer, so it cannot be null or changed after construction.
    CaptureEngine& m_engine;
};

} // namespace webcapture
