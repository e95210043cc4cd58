#pragma once
// VarnoDownloader: what the downloader helper does for the program in a
// process of its own (web archives, PDF files, snapshots of pages, plain
// downloads, and a queue of background snapshot jobs whose TIFF files it
// writes itself). Two implementations: the helper's own (it does the work)
// and VarnoDownloaderProxy (the same calls sent to a running helper).
//
// Results cross by copy; nil is a null QByteArray. Pictures cross as TIFF
// data. On the wire each operation is its selector with its arguments in
// order; see VarnoDownloaderWire.h.

#include <QtCore/QByteArray>
#include <QtCore/QSizeF>
#include <QtCore/QString>

// The name the helper registers (its socket is named after it).
inline constexpr char kVarnoDownloaderRegisteredName[] = "VarnoDownloader";

// Posted by the helper for background snapshot jobs, with the page's URL
// string as object.
inline constexpr char kSnapshotDownloadDidFinishNotification[] =
    "SnapshotDownloadDidFinishNotification";
inline constexpr char kSnapshotDownloadDidFailNotification[] =
    "SnapshotDownloadDidFailNotification";

class VarnoDownloader {
public:
    virtual ~VarnoDownloader() = default;

    static constexpr int kDefaultWidth = 1024;
    static constexpr double kDefaultSnapshotTimeout = 60.0;

    // A web archive of the page; with fullSnapshot, the page's snapshot as
    // TIFF data through it.
    virtual QByteArray downloadWebArchiveFrom(const QString& url, const QString& referrer,
                                              const QString& userAgent,
                                              const QString& pageTitle = QString(),
                                              const QString& MIMEType = QString(),
                                              QByteArray* fullSnapshot = nullptr,
                                              const QSizeF& forThumbsize = QSizeF()) = 0;
    // The page as PDF: one screen-style page of width points, or paginated.
    virtual QByteArray downloadPDFFrom(const QString& url, const QString& referrer,
                                       const QString& userAgent,
                                       const QString& pageTitle = QString(),
                                       const QString& MIMEType = QString(),
                                       QByteArray* fullSnapshot = nullptr,
                                       const QSizeF& forThumbsize = QSizeF(),
                                       bool paginated = false, int width = kDefaultWidth) = 0;

    // The same with the page's title and MIME type by reference: what they
    // hold goes in, what the page turned out to be comes back (an
    // implementation that cannot tell leaves them as they were). The helper
    // answers them through these; the forms above drop them.
    virtual QByteArray downloadWebArchiveFrom(const QString& url, const QString& referrer,
                                              const QString& userAgent, QString* pageTitle,
                                              QString* MIMEType, QByteArray* fullSnapshot,
                                              const QSizeF& forThumbsize)
    {
        return downloadWebArchiveFrom(url, referrer, userAgent,
                                      pageTitle ? *pageTitle : QString(),
                                      MIMEType ? *MIMEType : QString(), fullSnapshot,
                                      forThumbsize);
    }
    virtual QByteArray downloadPDFFrom(const QString& url, const QString& referrer,
                                       const QString& userAgent, QString* pageTitle,
                                       QString* MIMEType, QByteArray* fullSnapshot,
                                       const QSizeF& forThumbsize, bool paginated, int width)
    {
        return downloadPDFFrom(url, referrer, userAgent, pageTitle ? *pageTitle : QString(),
                               MIMEType ? *MIMEType : QString(), fullSnapshot, forThumbsize,
                               paginated, width);
    }

    // The background snapshot queue, keyed by URL string.
    virtual bool queueContainsBackgroundSnapshot(const QString& url) = 0;
    virtual void removeBackgroundSnapshotFromQueue(const QString& url) = 0;
    virtual void clearBackgroundSnapshotQueue() = 0;
    // Queue a job that writes the whole page's (or the page top's) snapshot
    // as TIFF to toPath.
    virtual void downloadFullSnapshotInBackgroundFrom(const QString& url, const QString& referrer,
                                                      const QString& userAgent,
                                                      const QSizeF& thumbsize, int width,
                                                      const QString& toPath) = 0;
    virtual void downloadSnapshotInBackgroundFrom(const QString& url, const QString& referrer,
                                                  const QString& userAgent,
                                                  const QSizeF& thumbsize, int width,
                                                  const QString& toPath) = 0;
    void downloadFullSnapshotInBackgroundFrom(const QString& url, const QSizeF& thumbsize,
                                              const QString& toPath)
    {
        downloadFullSnapshotInBackgroundFrom(url, QString(), QString(), thumbsize, kDefaultWidth,
                                             toPath);
    }
    void downloadSnapshotInBackgroundFrom(const QString& url, const QSizeF& thumbsize,
                                          const QString& toPath)
    {
        downloadSnapshotInBackgroundFrom(url, QString(), QString(), thumbsize, kDefaultWidth,
                                         toPath);
    }

    // A snapshot made now, as TIFF data (nil when none).
    virtual QByteArray downloadFullSnapshotFrom(const QString& url, const QString& referrer,
                                                const QString& userAgent, const QSizeF& thumbsize,
                                                int width, double timeout) = 0;
    virtual QByteArray downloadSnapshotFrom(const QString& url, const QString& referrer,
                                            const QString& userAgent, const QSizeF& thumbsize,
                                            int width, double timeout) = 0;
    QByteArray downloadFullSnapshotFrom(const QString& url, const QSizeF& thumbsize)
    {
        return downloadFullSnapshotFrom(url, QString(), QString(), thumbsize, kDefaultWidth,
                                        kDefaultSnapshotTimeout);
    }
    QByteArray downloadSnapshotFrom(const QString& url, const QSizeF& thumbsize)
    {
        return downloadSnapshotFrom(url, QString(), QString(), thumbsize, kDefaultWidth,
                                    kDefaultSnapshotTimeout);
    }

    // A plain download (the synchronous download layer), with the response's
    // MIME type and encoding name through the outs.
    virtual QByteArray downloadURL(const QString& url, const QString& referrer,
                                   const QString& userAgent, QString* MIMEType = nullptr,
                                   QString* encodingName = nullptr, bool shouldUseCache = false,
                                   bool shouldHandleCookies = false) = 0;
};
