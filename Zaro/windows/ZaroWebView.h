#pragma once
// The web view of a tab, on the program's one web profile. Stored pages (web
// archives and HTML records) are served from memory through the
// "zaro-archive" scheme: zaro-archive://a<id>o<n>/<path> stands for
// <origin n>/<path> inside archive <id> (origins are numbered once per
// process), so the page's relative and root-relative links resolve as they
// did where it was saved. While a stored page shows,
// requests to the network are answered from the archive or not at all, its
// scripts do not run, and it cannot read local files.
//
// A stored page can be edited in place (the document in design mode) when
// the tab allows it; pages of the web never are. The edited markup is read
// back with its addresses as they were where the page was saved.
//
// Clicked links never navigate by themselves: they go to the tab's window,
// which decides where they open (and never runs a local program).

#include "platform/WebArchive.h"

#include <QtCore/QUrl>
#include <functional>
#include <QtWebEngineWidgets/QWebEngineView>

class QWebEngineHttpRequest;
class QWebEngineProfile;

class ZaroWebView : public QWebEngineView {
    Q_OBJECT
public:
    static inline const QByteArray kArchiveScheme = QByteArrayLiteral("zaro-archive");

    explicit ZaroWebView(QWidget* parent = nullptr);
    ~ZaroWebView() override;

    // The program's web profile (made on first use).
    static QWebEngineProfile* sharedProfile();

    // A stored page: the archive's main resource with its subresources.
    void loadArchive(const platform::WebArchive& archive);
    // Markup as a stored page at the base URL (a file or web address).
    void loadHTMLString(const QString& html, const QUrl& baseURL);
    // A page of the web, scripts on.
    void loadURL(const QUrl& url);
    void loadRequest(const QWebEngineHttpRequest& request);
    // The address last asked for (the page may still be loading it).
    QUrl requestedURL() const { return m_webURL; }
    Q_INVOKABLE void goBack(QObject* sender);
    Q_INVOKABLE void goForward(QObject* sender);

    // The address the page stands for (the original one for stored pages).
    QUrl shownURL() const;
    bool isStoredPage() const { return m_archiveId > 0; }
    platform::WebArchive archive() const { return m_archive; }

    // The address a zaro-archive URL stands for; other URLs as they are.
    static QUrl originalURL(const QUrl& url);
    static QUrl archiveURL(int archiveId, const QUrl& original);
    // The archive a zaro-archive URL names; 0 for none.
    static int archiveIdOfURL(const QUrl& url);

    // Zoom steps; NO at the limits.
    bool zoomIn();
    bool zoomOut();
    bool zoomToActualSize();

    // Marks every match of the strings (case-insensitive).
    void markAllMatchesForStrings(const QStringList& strings);
    void stopLoadingAndRemoveDelegates();

    // Editing in place: asked for any page, in effect only for stored ones
    // (a page of the web is never edited).
    bool isEditable() const { return m_editable && isStoredPage(); }
    void setEditable(bool editable);
    // The page's markup now (doctype and root element), with addresses of
    // the archive written as the original ones; null when there is no page
    // or it does not answer in time.
    QString currentHTML(int timeoutMs = 5000);
    void currentHTML(const std::function<void(const QString&)>& done);
    // Our archive addresses in markup turned back into the original ones.
    static QString withOriginalURLs(const QString& html, int archiveId);
    // The page reported an edit (only while editable).
    void noteEdited();

    // The page's decision on a navigation: clicked links of the main frame
    // are handed on (linkClicked) and do not navigate; nothing leads a frame
    // to a local file by itself.
    enum class Navigation { LinkClicked, Typed, Other };
    bool acceptNavigation(const QUrl& url, Navigation type, bool isMainFrame);

    // --- Spelling (WebSpelling.cpp) ----------------------------------------------------------
    // The web engine reads its own dictionaries (<language>.bdic) from one
    // folder: $QTWEBENGINE_DICTIONARIES_PATH when set, else the first that
    // holds any of "qtwebengine_dictionaries" beside the program, the
    // build's folder and Qt's data folder; empty for none.
    static QString dictionariesDirectory();
    // The languages of the .bdic files in the folder ("en-US"), sorted.
    static QStringList dictionaryLanguages(const QString& directory);
    // The spelling setting for every web view (the engine has one switch);
    // answers whether checking is on: never without a dictionary.
    static bool applySpellingSetting(bool on);
    // Continuous spell checking of this view's editable page; on only where
    // a dictionary exists.
    void setContinuousSpellCheckingEnabled(bool enabled);
    bool isContinuousSpellCheckingEnabled() const { return m_spellChecking; }

    // --- Requests of stored pages ------------------------------------------------------------
    // What becomes of a request a stored page sends to the web: served from
    // its archive, fetched live (a "/include/status.php" the archive holds as
    // an image: it counts visits and must see each) or refused (the page
    // stays offline).
    enum class ArchiveRequest { FromArchive, Live, Blocked };
    static ArchiveRequest decideArchiveRequest(const platform::WebArchive& archive, const QUrl& url);
    static bool isLiveArchiveResource(const QString& url, const QString& mimeType);

    // --- The delegate's answers (WebDelegate.cpp) ----------------------------------------------
    // A web address opened with Ctrl or Alt, or by a page's request for a
    // new window: modifiers as the click had them.
    void requestNewWindow(const QUrl& url, Qt::KeyboardModifiers modifiers, bool popUp,
                          bool userInitiated);

    // --- Editing and saving (WebViewEditing.cpp) -------------------------------------------------
    // The window's tab record is of a markup kind.
    bool canSaveData() const;
    // Saves the page shown into the tab's record: a web archive with its
    // current markup (and a fresh thumbnail when the record keeps one), an
    // HTML record as its markup when it was edited (else it holds what is
    // shown already). done gets what the database answered.
    void saveData(const std::function<void(bool)>& done);
    // The tab holding the view in its window, and that tab's database.
    class ZaroTab* zaroTab() const;
    class KBase2* kbase() const;
    // The database a capture from web content goes to (see WebDelegate).
    static KBase2* captureToKBase(QObject* sender);

signals:
    // A link the user clicked, with the original address.
    void linkClicked(const QUrl& url);
    // The user changed the page's content while it was editable.
    void contentsEdited();
    // A stored page asked for a resource of its archive (original address).
    void archivedResourceRequested(const QUrl& url);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void registerArchive(const platform::WebArchive& archive);
    void applyEditable();

    platform::WebArchive m_archive;
    int m_archiveId = 0;
    QUrl m_webURL;
    bool m_editable = false;
    bool m_spellChecking = false;
};
