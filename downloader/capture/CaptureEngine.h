#pragma once
// The web-page capture engine: loads a page in a web view that is never
// shown (one profile for capture: no HTTP cache, no plug-ins for PDF and
// snapshots, no local files for remote pages, every login request refused
// unless the caller gave credentials for that host) and turns it into a web
// archive, a PDF (one screen page or printed pages) or a snapshot (the
// whole page, or its top square, fitted into a box).
//
// Synchronous loads wait by running the thread's event loop in 0.02 s slices
// until the page is done or the time-out is used up (counted in slices); what
// was loaded by then is used. Background snapshot jobs are queued, at most 8
// load at once in queue order, each with a time-out of its own (after it the
// job snapshots what was loaded, or fails), and write their TIFF file
// atomically, below the snapshot folder only; each end posts
// snapshotNotification with the page's URL string.
//
// Main thread only (web views). Failures give nil (null) results and a log
// line; an exception thrown while building a result is logged in the
// program's exception format and gives nil.

#include "Classes/urls/URL.h"
#include "downloader/ScriptDownloadCommands.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

#include <functional>
#include <memory>

class QWebEngineProfile;

namespace webcapture {

class CaptureView;

inline constexpr char kDefaultUserAgent[] =
    "Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en) AppleWebKit (KHTML, like Gecko)";

// What the web settings ask of every page the engine sets up.
struct CapturePageSettings {
    bool javaScriptEnabled = true;
    bool loadsImagesAutomatically = true;
    bool printsBackgrounds = true;
    bool javaScriptCanOpenWindows = false;
    QString standardFontFamily;
    int defaultFontSize = 0; // 0: the engine's
    QString fixedFontFamily;
    int defaultFixedFontSize = 0;
    QString defaultTextEncoding;
    QUrl userStyleSheet; // a file or web address; empty for none
};

// A script command: its name, the direct parameter and the evaluated
// arguments by key.
using ScriptCommand = varno::ScriptDownloadCommands::Command;

class CaptureEngine : public QObject {
    Q_OBJECT
public:
    static constexpr double kPollingSlice = 0.02;
    static constexpr double kPageTimeout = 60.0;
    static constexpr int kMaxDownloading = 8;
    static constexpr int kMaxPictureSide = 8192;
    static constexpr int kDefaultWidth = 1024;
    static constexpr int kMinimumWidth = 256;
    static constexpr int kViewHeight = 768;

    // The process's engine (made on first use, on the main thread).
    static CaptureEngine& shared();
    explicit CaptureEngine(QObject* parent = nullptr);
    ~CaptureEngine() override;

    // --- Synchronous capture ------------------------------------------------------------
    QByteArray downloadWebArchiveFrom(const varno::URLValue& url, const QString& referrer,
                                      const QString& userAgent, QString* pageTitle = nullptr,
                                      QString* MIMEType = nullptr, QImage* fullSnapshot = nullptr,
                                      const QSizeF& forThumbsize = QSizeF(),
                                      bool scripting = false);
    QByteArray downloadPDFFrom(const varno::URLValue& url, const QString& referrer,
                               const QString& userAgent, QString* pageTitle = nullptr,
                               QString* MIMEType = nullptr, QImage* fullSnapshot = nullptr,
                               const QSizeF& forThumbsize = QSizeF(), bool paginated = false,
                               int width = kDefaultWidth, bool scripting = false);
    // Synchronous: the snapshot image. Asynchronous: queues a job writing
    // TIFF to toPath (nothing without a path) and answers null.
    QImage downloadSnapshotFrom(const varno::URLValue& url, const QString& referrer,
                                const QString& userAgent, const QSizeF& thumbsize, int width,
                                bool full, double timeout, bool asynchronous,
                                const QString& toPath);
    QImage downloadFullSnapshotFrom(const varno::URLValue& url, const QString& referrer,
                                    const QString& userAgent, const QSizeF& thumbsize,
                                    int width = kDefaultWidth, double timeout = kPageTimeout);
    QImage downloadSnapshotFrom(const varno::URLValue& url, const QString& referrer,
                                const QString& userAgent, const QSizeF& thumbsize,
                                int width = kDefaultWidth, double timeout = kPageTimeout);
    void downloadFullSnapshotInBackgroundFrom(const varno::URLValue& url, const QString& referrer,
                                              const QString& userAgent, const QSizeF& thumbsize,
                                              int width, const QString& toPath);
    void downloadSnapshotInBackgroundFrom(const varno::URLValue& url, const QString& referrer,
                                          const QString& userAgent, const QSizeF& thumbsize,
                                          int width, const QString& toPath);

    // --- The background queue -----------------------------------------------------------
    bool queueContainsBackgroundSnapshot(const varno::URLValue& url) const;
    void removeBackgroundSnapshotFromQueue(const varno::URLValue& url);
    void clearBackgroundSnapshotQueue();
    int numberOfQueuedSnapshots() const { return int(m_queue.size()); }
    int numberOfDownloadingSnapshots() const { return m_downloading; }
    // kNotFound (2147483647) for none or a null argument.
    int indexOfURLInQueue(const varno::URLValue& url) const;
    int indexOfWebViewInQueue(const CaptureView* view) const;
    void removeWebViewFromQueue(CaptureView* view);
    void removeWebViewAtIndexFromQueue(int index);
    // The job's page is done (all frames) or failed; the engine's own steps.
    void webViewDidFinishLoad(CaptureView* view);
    void webViewDidFailLoad(CaptureView* view);
    void webViewDidDownloadSnapshot(CaptureView* view, const QByteArray& data,
                                    const QString& path);

    // --- Script commands ----------------------------------------------------------------
    // The download layer's (varno::ScriptDownloadCommands), the pages rendered
    // by this engine with the default user agent.
    // "download URL": the data, or null.
    QByteArray downloadCommand(const ScriptCommand& command);
    // "download markup from": the text, or the empty string.
    QString downloadHtmlCommand(const ScriptCommand& command);
    // "download PDF from", "download web archive from": the data, or null.
    QByteArray downloadPDFCommand(const ScriptCommand& command);
    QByteArray downloadWebArchiveCommand(const ScriptCommand& command);
    // A script parameter as a URL: a URL as it is; a string cleaned, when it
    // looks like an internet location; else null.
    static varno::URLValue URLWithParam(const QVariant& parameter);
    // The last script download's URL string (never with user or password);
    // the empty string when none.
    QString lastDownloadedURL() const;
    void setLastDownloadedURL(const QString& url);
    // Told before and after each script download (scriptWillDownload,
    // scriptDidDownload of the application's delegate).
    void setScriptDownloadObservers(std::function<void()> willDownload,
                                    std::function<void()> didDownload);

    // --- Settings -----------------------------------------------------------------------
    // The time-out of web archives and PDF (60 s).
    double pageTimeout() const { return m_pageTimeout; }
    void setPageTimeout(double seconds);
    // Each background job's own time-out (60 s).
    double jobTimeout() const { return m_jobTimeout; }
    void setJobTimeout(double seconds);
    // The folder background jobs may write into (the user's cache folder by
    // default); a path outside it is refused with a log line.
    QString snapshotFolder() const { return m_snapshotFolder; }
    void setSnapshotFolder(const QString& folder);
    bool isAllowedSnapshotPath(const QString& path) const;
    void setPageSettingsProvider(std::function<CapturePageSettings()> provider);
    CapturePageSettings pageSettings() const;
    QWebEngineProfile* profile();

    // The request's form for the web view: default user agent, cache policy 1.
    static QString userAgentOrDefault(const QString& userAgent);
    static QString snapshotNotificationName(bool finished);

    // How long a snapshot waits for the resized page to paint.
    static constexpr int kPaintDelayMsecs = 350;

signals:
    // "SnapshotDownloadDidFinishNotification" / "…DidFailNotification" with
    // the page's URL string.
    void snapshotNotification(const QString& name, const QString& url);

private:
    struct Job;
    struct LoadOptions;
    // Loads and waits; whatever was loaded when the wait ends is used.
    void loadAndWait(CaptureView* view, const LoadOptions& options);
    std::unique_ptr<CaptureView> makeView(int width, bool plugins);
    // A download's outputs cleared (and a script's last address); NO for an
    // address no page can have.
    bool clearForDownload(const varno::URLValue& url, bool scripting, QString* pageTitle, QString* MIMEType,
                          QImage* fullSnapshot);
    // Loads the view, telling a script's observers and keeping the address
    // it ended at, and gives the page's title and type.
    void loadForDownload(CaptureView* view, const LoadOptions& options, bool scripting, QString* pageTitle,
                         QString* MIMEType);
    QImage snapshotOf(CaptureView* view, bool full, const QSizeF& box);
    void startJob(Job& job);
    void jobTimedOut(CaptureView* view);
    QByteArray webArchiveOf(CaptureView* view);
    QByteArray screenPDFOf(CaptureView* view);
    QByteArray printedPDFOf(CaptureView* view);

    QWebEngineProfile* m_profile = nullptr;
    // Every view made, so that none outlives the profile.
    QList<QPointer<CaptureView>> m_views;
    QList<std::shared_ptr<Job>> m_queue;
    int m_downloading = 0;
    varno::ScriptDownloadCommands m_scriptCommands;
    double m_pageTimeout = kPageTimeout;
    double m_jobTimeout = kPageTimeout;
    QString m_snapshotFolder;
    std::function<CapturePageSettings()> m_settingsProvider;
    std::function<void()> m_scriptWillDownload;
    std::function<void()> m_scriptDidDownload;
};

} // namespace webcapture
