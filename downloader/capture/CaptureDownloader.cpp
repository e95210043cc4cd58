/*
 * Thin adapter between the string-and-bytes interface of VarnoDownloader and the capture engine.
 * Each address goes through urlOf before anything else, and pictures the engine returns as QImage
 * leave as TIFF bytes through tiff. Title and MIME type are written by the engine straight through
 * the caller's pointers. The calls that return data block until it is there, while the background
 * calls just hand their job to the engine's queue. downloadURL goes round the engine and fetches
 * the bytes without rendering a page. The object keeps no state of its own besides the engine
 * reference.
 */
#include "downloader/capture/CaptureDownloader.h"

#include "Classes/urls/URL.h"
#include "downloader/SynchronousDownload.h"
#include "downloader/capture/CaptureEngine.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageWriter>

namespace webcapture {
namespace {

// Single place where an address string becomes a URL, so lookups in the queue and the downloads
// that filled it read the same string the same way.
varno::URLValue urlOf(const QString& string)
{
    return varno::URLValue::URLWithString(string);
}

// Encodes in memory: the writer fills data through the buffer. A null picture, which is how the
// engine reports a failed capture, and a failed write both give an empty array, so callers need
// one test for failure.
QByteArray tiff(const QImage& image)
{
    if (image.isNull()) return QByteArray();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    return writer.write(image) ? data : QByteArray();
}

} // namespace

// Variant for callers that do not want the page's title and MIME type back. The engine blanks both
// values before it loads, so what is passed in has no influence on the archive.
QByteArray CaptureDownloader::downloadWebArchiveFrom(const QString& url, const QString& referrer,
                                                     const QString& userAgent,
                                                     const QString& pageTitle,
                                                     const QString& MIMEType,
                                                     QByteArray* fullSnapshot,
                                                     const QSizeF& forThumbsize)
{
    // Local copies give the pointer overload something to write to; passing their addresses is
    // also what selects that overload instead of calling this one again.
    QString title = pageTitle;
    QString mime = MIMEType;
    return downloadWebArchiveFrom(url, referrer, userAgent, &title, &mime, fullSnapshot,
                                  forThumbsize);
}

QByteArray CaptureDownloader::downloadWebArchiveFrom(const QString& url, const QString& referrer,
                                                     const QString& userAgent, QString* pageTitle,
                                                     QString* MIMEType, QByteArray* fullSnapshot,
                                                     const QSizeF& forThumbsize)
{
    // The engine takes the picture only when it gets a pointer, so a caller without fullSnapshot
    // is spared the resize, the paint delay and the encoding.
    QImage snapshot;
    const QByteArray data = m_engine.downloadWebArchiveFrom(
        urlOf(url), referrer, userAgent, pageTitle, MIMEType, fullSnapshot ? &snapshot : nullptr,
        forThumbsize);
    // Written whenever the caller asked for it, also after a failed load. The null picture then
    // becomes an empty array, and no older content is left in the caller's variable.
    if (fullSnapshot) *fullSnapshot = tiff(snapshot);
    return data;
}

// Works like the web archive variant with plain strings: copies absorb the title and MIME type,
// and the pointer overload does the work.
QByteArray CaptureDownloader::downloadPDFFrom(const QString& url, const QString& referrer,
                                              const QString& userAgent, const QString& pageTitle,
                                              const QString& MIMEType, QByteArray* fullSnapshot,
                                              const QSizeF& forThumbsize, bool paginated,
                                              int width)
{
    QString title = pageTitle;
    QString mime = MIMEType;
    return downloadPDFFrom(url, referrer, userAgent, &title, &mime, fullSnapshot, forThumbsize,
                           paginated, width);
}

// With paginated false the engine gives one page as tall as the document, otherwise pages laid out
// for printing. The snapshot is handled as for web archives.
QByteArray CaptureDownloader::downloadPDFFrom(const QString& url, const QString& referrer,
                                              const QString& userAgent, QString* pageTitle,
                                              QString* MIMEType, QByteArray* fullSnapshot,
                                              const QSizeF& forThumbsize, bool paginated,
                                              int width)
{
    QImage snapshot;
    const QByteArray data = m_engine.downloadPDFFrom(urlOf(url), referrer, userAgent, pageTitle,
                                                     MIMEType, fullSnapshot ? &snapshot : nullptr,
                                                     forThumbsize, paginated, width);
    if (fullSnapshot) *fullSnapshot = tiff(snapshot);
    return data;
}

bool CaptureDownloader::queueContainsBackgroundSnapshot(const QString& url)
{
    return m_engine.queueContainsBackgroundSnapshot(urlOf(url));
}

void CaptureDownloader::removeBackgroundSnapshotFromQueue(const QString& url)
{
    m_engine.removeBackgroundSnapshotFromQueue(urlOf(url));
}

void CaptureDownloader::clearBackgroundSnapshotQueue()
{
    m_engine.clearBackgroundSnapshotQueue();
}

// Returns at once. The outcome is a file at toPath and a notification from the engine, so there is
// no picture to encode here.
void CaptureDownloader::downloadFullSnapshotInBackgroundFrom(const QString& url,
                                                             const QString& referrer,
                                                             const QString& userAgent,
                                                             const QSizeF& thumbsize, int width,
                                                             const QString& toPath)
{
    m_engine.downloadFullSnapshotInBackgroundFrom(urlOf(url), referrer, userAgent, thumbsize,
                                                  width, toPath);
}

void CaptureDownloader::downloadSnapshotInBackgroundFrom(const QString& url,
                                                         const QString& referrer,
                                                         const QString& userAgent,
                                                         const QSizeF& thumbsize, int width,
                                                         const QString& toPath)
{
    m_engine.downloadSnapshotInBackgroundFrom(urlOf(url), referrer, userAgent, thumbsize, width,
                                              toPath);
}

// Blocks for up to about timeout seconds of loading, plus the time to paint. An empty result
// stands for a refused address, a failed load or a failed encoding alike.
QByteArray CaptureDownloader::downloadFullSnapshotFrom(const QString& url, const QString& referrer,
                                                       const QString& userAgent,
                                                       const QSizeF& thumbsize, int width,
                                                       double timeout)
{
    return tiff(
        m_engine.downloadFullSnapshotFrom(urlOf(url), referrer, userAgent, thumbsize, width, timeout));
}

QByteArray CaptureDownloader::downloadSnapshotFrom(const QString& url, const QString& referrer,
                                                   const QString& userAgent,
                                                   const QSizeF& thumbsize, int width,
                                                   double timeout)
{
    return tiff(
        m_engine.downloadSnapshotFrom(urlOf(url), referrer, userAgent, thumbsize, width, timeout));
}

// Fetches the resource as it is on the server, with no view and no scripts run. MIMEType and
// encodingName are handed on as pointers for the download layer to use, so they must stay valid
// during the call.
QByteArray CaptureDownloader::downloadURL(const QString& url, const QString& referrer,
                                          const QString& userAgent, QString* MIMEType,
                                          QString* encodingName, bool shouldUseCache,
                                          bool shouldHandleCookies)
{
    varno::DownloadSynchronousOptions options;
    options.referrer = referrer;
    options.userAgent = userAgent;
    options.encoding = -1;
    options.MIMEType = MIMEType;
    options.encodingName = encodingName;
    options.shouldUseCache = shouldUseCache;
    options.shouldHandleCookies = shouldHandleCookies;
    return varno::downloadSynchronousUsingReferrer(urlOf(url), options);
}

} // namespace webcapture
