#pragma once
// A blocking download of one URL that keeps the calling thread's event loop
// running while it waits: SynchronousDownload drives a QNetworkReply on a
// network access manager of its own, in the calling thread, and runs that
// thread's event loop in 0.02 s slices until the reply finishes or fails, a
// delegate cancels it, it has been silent longer than the inactivity time-out,
// or it ran past its own time-out.
//
// Sound limits on what comes from outside: a redirect is followed only to an
// http or https URL, never from https down to http, and never to a file or
// any other scheme; a body longer than the download's largest length is cut
// off there with an error (the bytes so far are answered, never more held);
// a truncated body answers its bytes and an error. Credentials for a site
// asking for them come from the URL itself or from the in-memory credential
// store (URLCredentials.h), never from a file; nothing is stored.
//
// Any thread; each download belongs to the thread that runs it.

#include "downloader/URLRequest.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <atomic>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace varno {

class SynchronousDownload;

// The optional delegate; each answer of NO (YES for shouldCancelConnection)
// cancels the download with the error it fills in.
class SynchronousDownloadDelegate {
public:
    virtual ~SynchronousDownloadDelegate() = default;
    virtual bool acceptResponse(SynchronousDownload* connection, const URLResponse& response,
                                URLError* error)
    {
        (void)connection, (void)response, (void)error;
        return true;
    }
    // A redirect to request; NO refuses it.
    virtual bool acceptRedirectResponse(SynchronousDownload* connection,
                                        const URLResponse& response, const URLRequest& request,
                                        URLError* error)
    {
        (void)connection, (void)response, (void)request, (void)error;
        return true;
    }
    // After each block, with all the data so far.
    virtual bool shouldContinueDownloadingRequest(SynchronousDownload* connection,
                                                  const URLRequest& request,
                                                  const QByteArray& receivedData, URLError* error)
    {
        (void)connection, (void)request, (void)receivedData, (void)error;
        return true;
    }
    // Asked every slice while the download waits.
    virtual bool shouldCancelConnection(SynchronousDownload* connection, URLError* error)
    {
        (void)connection, (void)error;
        return false;
    }
};

class SynchronousDownload : public QObject {
public:
    // Starts the connection at once (none for a null request).
    SynchronousDownload(const URLRequest& request, SynchronousDownloadDelegate* delegate);
    ~SynchronousDownload() override;

    // Waits until done.
    void run();

    bool running() const { return m_running; }
    bool done() const { return m_done; }
    URLRequest request() const { return m_request; }
    bool hasConnection() const;
    const QByteArray& resourceData() const { return m_resourceData; }
    const URLResponse& response() const { return m_response; }
    const URLError& error() const { return m_error; }
    void cancel();
    void cancelWithError(const URLError& error);

    // The longest body kept (bytes, 0 or less: no bound); by default
    // kDefaultMaxLength. Past it the download ends with
    // kURLErrorDataLengthExceedsMaximum.
    void setMaxLength(qint64 bytes) { m_maxLength = bytes; }
    // A time-out of the whole download in seconds (0 or less: none), besides
    // the process-wide inactivity time-out.
    void setTimeout(double seconds) { m_timeout = seconds; }

    static inline constexpr qint64 kDefaultMaxLength = qint64(512) << 20;
    static int numberOfDownloads();
    static int numberOfRunningDownloads();

private:
    void didReceiveResponse();
    void start(const URLRequest& request);
    // A redirect to target: the next request, or a refusal.
    void willSendRequest(const QString& target);
    void didReceiveData();
    void didFinish();
    void releaseConnection();
    void touch();

    SynchronousDownloadDelegate* m_delegate;
    URLRequest m_request;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;
    URLResponse m_response;
    QByteArray m_resourceData;
    URLError m_error;
    bool m_running = false;
    bool m_done = false;
    bool m_gotResponse = false;
    bool m_isRedirect = false; // the current reply is a redirect
    bool m_triedCredentials = false;
    int m_redirects = 0;
    QString m_user, m_password, m_credentialsHost; // the address's own credentials
    double m_lastNetworkActivity = 0;
    double m_started = 0;
    qint64 m_maxLength = kDefaultMaxLength;
    double m_timeout = 0;
};

// The process-wide inactivity time-out (60.0 s at first); values of 0 or
// less are ignored.
double inactivityTimeout();
void setInactivityTimeout(double seconds);

// One download of request; the response, the final request and the error
// come back through the pointers (each may be null). The data received, null
// when none.
QByteArray downloadSynchronousResponse(const URLRequest& request, URLResponse* response,
                                       URLRequest* finalRequest, URLError* error,
                                       SynchronousDownloadDelegate* delegate,
                                       qint64 maxLength = SynchronousDownload::kDefaultMaxLength,
                                       double timeout = 0);

struct DownloadSynchronousOptions {
    QVariant referrer; // a string or a URLValue; anything else is none
    QString userAgent;
    QVariant httpPost; // see setHTTPPost
    int encoding = -1;
    // Outs, each filled only when given.
    QString* MIMEType = nullptr;
    QString* encodingName = nullptr;
    QString* lastModified = nullptr; // HTTP responses only
    int* statusCode = nullptr;       // HTTP responses only, else 0
    URLValue* forward = nullptr;     // the URL redirected to, null without a redirect
    URLError* error = nullptr;
    qint64* expectedContentLength = nullptr; // -1 without a response
    SynchronousDownloadDelegate* delegate = nullptr;
    bool shouldUseCache = false;
    bool shouldHandleCookies = false;
    qint64 maxLength = SynchronousDownload::kDefaultMaxLength;
    double timeout = 0; // the whole download, besides the inactivity time-out
};

// The full download of url: an unloadable URL (isLoadableURL) logs
// "Invalid download: <url>", clears every out and answers null. A valid post
// makes it a POST with that body. The data received, null when none.
QByteArray downloadSynchronousUsingReferrer(const URLValue& url,
                                            const DownloadSynchronousOptions& options = {});
QByteArray downloadSynchronousUsingUserAgent(const URLValue& url, const QString& userAgent);

} // namespace varno
