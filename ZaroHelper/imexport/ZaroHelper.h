#pragma once
// The helper's root object: VarnoImExport done in this process. The helper
// program serves one of these; the program and tests may use it directly.
//
// Rich text from HTML loads the resources the HTML refers to within the
// HTML time-out (15 s). Without allowRemoteRequest the resource-load filter
// (webView) decides each of them, redirects included: file URLs only for a
// page whose base URL is a file URL, URLs without a host, and hosts of this
// machine; nothing from another machine, the local network included.
//
// Files are handed to readers and decoders only when they are regular files
// (after links; an RTFD or PDF package folder for the operations that read
// packages) of a size the operation can use; anything else (a device, FIFO
// or socket, a file too large) answers nil with a log line, as a file that
// cannot be read does.

#include "ZaroHelper/imexport/MetaDataImporter.h"
#include "ZaroHelper/imexport/Reachability.h"
#include "ZaroHelper/imexport/VarnoImExport.h"
#include "ZaroHelper/media/PDFExtensions.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QUrl>

#include <functional>

class ZaroHelper : public VarnoImExport {
public:
    // The largest files the rich-text and picture operations read (a
    // picture's file may be a PDF).
    static constexpr qint64 kMaxRichTextFileSize = qint64(256) << 20;
    static constexpr qint64 kMaxPictureFileSize = qint64(512) << 20;

    using ResourceFetcher = std::function<QByteArray(const QUrl& url, QDeadlineTimer deadline)>;

    ZaroHelper();
    explicit ZaroHelper(const MetaDataImporter::Folders& importerFolders);
    ~ZaroHelper() override;

    std::optional<QVariantMap> metaDataForFile(const QString& path) override;
    QByteArray RTFDWithHTML(const QByteArray& html, const QString& baseURL,
                            bool allowRemoteRequest) override;
    bool writeRTFDData(const QByteArray& rtfd, const QString& toFile) override;
    std::optional<QVariantMap> searchableTextOfWebArchive(const QString& path) override;
    std::optional<QVariantMap> attributedStringWithContentsOfFile(const QString& path) override;
    std::optional<QVariantMap> posterImageForMovieWithFile(const QString& path) override;
    std::optional<QVariantMap> attributed(bool attributed,
                                          const QByteArray& stringWithPDF) override;
    std::optional<QVariantMap> imageWithContentsOfFile(const QString& path, bool stringFromPDF,
                                                       bool canUseSpotlight) override;
    QByteArray PDFImageRepOfFile(const QString& path) override;

    // The PDF dictionary of the data; file, when given, lets the text come
    // from the importer host; size adds the first page's size entries.
    std::optional<QVariantMap> _attributed(bool attributed, const QByteArray& stringWithPDF,
                                           const QString& file, bool size);
    // The clock the PDF text budget runs on (tests).
    void setPdfClock(varno::PdfClock clock) { m_pdfClock = std::move(clock); }

    // The resource-load filter: the URL to load (willSendRequest itself), or
    // an empty URL to cancel; fromDataSource is the page's base URL.
    QUrl webView(const QUrl& willSendRequest, const QUrl& fromDataSource) const;

    // The options the HTML is read with: "UseWebKit" YES, "Timeout" (float
    // seconds), "WebResourceLoadDelegate" (this object, only without
    // allowRemoteRequest) and "BaseURL" (the WebKit base URL of baseURL,
    // when it has one).
    QVariantMap importerOptions(const QString& baseURL, bool allowRemoteRequest) const;

    // The base URL HTML is read with: a file URL of an existing file, an
    // http or https URL, a feed URL as http; null otherwise.
    static QString baseURLForWebKit(const QString& url);

    MetaDataImporter& mdimporter() { return _mdimporter; }
    Reachability& reachability() { return m_reachability; }
    // Loads http and https resources (fetchRemoteResource by default).
    void setResourceFetcher(ResourceFetcher fetcher) { m_fetcher = std::move(fetcher); }
    void setHTMLTimeout(double seconds) { m_htmlTimeout = seconds; }
    double htmlTimeout() const { return m_htmlTimeout; }

private:
    MetaDataImporter _mdimporter;
    Reachability m_reachability;
    ResourceFetcher m_fetcher;
    double m_htmlTimeout = 15.0;
    varno::PdfClock m_pdfClock;
};
