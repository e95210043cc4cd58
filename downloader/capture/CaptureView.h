#pragma once
// The capture engine's web view: never shown to the user, on the capture
// profile. It sends the Referer and user agent it was given with the page's
// request, refuses every login request except one answered with the
// caller's credentials for the page's own host, opens no windows, never
// lets a remote page reach a local file, and keeps what the page turned out
// to be (its MIME type; a document the engine does not show, such as a PDF,
// is noted with its URL instead of being loaded).
//
// The web accessors of the platform's frame and data source are here as
// thin functions over the page: the committed URL, else the requested one.

#include <QtCore/QByteArray>
#include <QtCore/QUrl>
#include <QtWebEngineWidgets/QWebEngineView>

class QWebEngineProfile;
class QWebEngineDownloadRequest;

namespace webcapture {

class CaptureInterceptor;

class CaptureView : public QWebEngineView {
    Q_OBJECT
public:
    CaptureView(QWebEngineProfile* profile, int width, int height, bool plugins);
    ~CaptureView() override;

    // Starts loading; user and password (when given) answer a login request
    // of the URL's host once.
    void loadRequest(const QUrl& url, const QByteArray& referrer, const QByteArray& userAgent,
                     const QString& user = QString(), const QString& password = QString());
    // Loading since loadRequest, until the page finished or failed.
    bool isLoading() const { return m_loading; }
    bool didFail() const { return m_failed; }
    // The load failed and the engine shows its own error page ("This site
    // can't be reached") in place of the page: there is nothing of the
    // page's to capture. errorString() says why.
    bool showsErrorPage() const { return m_failed && m_errorPage && !m_downloadDocument; }
    QString errorString() const { return m_errorString; }
    void stopLoading();
    // Stops and forgets who listens (the job's delegates).
    void stopLoadingAndRemoveDelegates();

    // --- Accessors ------------------------------------------------------------------
    QUrl initialURL() const { return m_requested; }
    QString initialStringURL() const { return m_requested.toString(QUrl::FullyEncoded); }
    QByteArray referrer() const { return m_referrer; }
    // The committed URL, else the requested one.
    QUrl URL() const;
    QString stringURL() const { return URL().toString(QUrl::FullyEncoded); }
    bool canReload() const { return m_requested.isValid(); }
    // Opens the page's URL with the desktop; NO without one.
    bool launchURL() const;
    // The page's markup now (null when it does not answer within seconds);
    // runs the event loop meanwhile.
    QString documentSource(double seconds = 5.0);
    bool canProvideDocumentSource() const { return !m_downloadDocument && !m_failed; }
    // The document's MIME type ("text/html"); empty until the page is read.
    QString MIMEType() const { return m_mimeType; }
    void setMIMEType(const QString& type) { m_mimeType = type; }
    // The document's own title (empty without one; never the address).
    QString pageTitle() const { return m_pageTitle; }
    void setPageTitle(const QString& title) { m_pageTitle = title; }
    QString textEncodingName() const { return m_encodingName; }
    void setTextEncodingName(const QString& name) { m_encodingName = name; }
    bool canProvidePDFRepresentation() const;
    // A document the engine handed over as a download (a PDF, a file).
    bool isDownloadDocument() const { return m_downloadDocument; }
    QUrl downloadURL() const { return m_downloadURL; }
    // Its bytes, once fetched.
    QByteArray documentData() const { return m_documentData; }
    void setDocumentData(const QByteArray& data) { m_documentData = data; }
    bool credentialsUsed() const { return m_credentialsUsed; }

    // The engine's download for the page (a saved page or a document).
    void noteDownload(QWebEngineDownloadRequest* download);
    QWebEngineDownloadRequest* savePageDownload() const { return m_saveDownload; }
    void clearSavePageDownload() { m_saveDownload = nullptr; }

signals:
    // The load ended (ok false: it failed).
    void loadEnded(bool ok);

private:
    void finish(bool ok);

    CaptureInterceptor* m_interceptor = nullptr;
    QUrl m_requested;
    QByteArray m_referrer;
    QString m_user;
    QString m_password;
    bool m_credentialsUsed = false;
    bool m_loading = false;
    bool m_failed = false;
    bool m_errorPage = false;
    QString m_errorString;
    QString m_mimeType;
    QString m_encodingName;
    QString m_pageTitle;
    bool m_downloadDocument = false;
    QUrl m_downloadURL;
    QByteArray m_documentData;
    QWebEngineDownloadRequest* m_saveDownload = nullptr;
};

} // namespace webcapture
