#pragma once
// The one delegate of every web view of the program: where clicked links and
// pages' requests for new windows go, the status line while the pointer is
// over a link, which windows a page's script may resize, pop-ups, the
// contextual menu of web content and what its items do.
//
// Safety: a page never makes the program open anything outside by itself.
// Addresses of other schemes than the web's go to the desktop only when the
// user clicked them, never the program's own command and item schemes, and
// never a local program (see openURLOutside).

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <functional>

class KBase2;
class KRecord;
class QAction;
class QMenu;
class QWidget;
class ZaroTab;
class ZaroWebView;
class ZaroWindow;

// Records made from web content. The default one makes them in the
// database's incoming group; a web archive of a page of the web needs the
// downloader, which brings its own.
class WebCaptureServices {
public:
    virtual ~WebCaptureServices();
    // Each answers NO for a read-only database or one that refuses.
    virtual bool captureWebArchive(KBase2* kbase, const QString& title, ZaroWebView* view,
                                   const QString& url);
    virtual bool captureHTML(KBase2* kbase, const QString& title, const QString& source,
                             const QString& url);
    virtual bool captureImage(KBase2* kbase, const QString& title, const QByteArray& data,
                              const QString& url, const QString& mimeType);
    virtual bool capturePDF(KBase2* kbase, const QString& title, const QByteArray& data,
                            const QString& url);
    // A rich-text record of the HTML fragment.
    virtual bool captureNote(KBase2* kbase, const QString& title, const QString& html,
                             const QString& url);
    virtual bool captureLink(KBase2* kbase, const QString& title, const QString& url);
};

// The element of a page the contextual menu was opened for, and what the
// window around it allows.
struct WebMenuContext {
    QUrl linkURL;
    QString linkTitle;
    QUrl imageURL;
    bool hasImage = false;
    // A selection under the pointer, and its text.
    bool isSelected = false;
    QString selectedText;
    // The engine tells no frames apart: the page stands for them.
    bool isSubFrame = false;
    bool frameHasSource = false;
    bool pageHasSource = true;
    bool isPDF = false;
    QUrl frameURL;
    QString frameReferrer;
    QUrl pageURL;
    bool isLoading = false;
    bool editable = false;
    bool canGoBack = false;
    bool canGoForward = false;
    // The capture database exists and may be written.
    bool captureAllowed = false;
    bool readOnly = false;
    bool inZaroWindow = false;
    bool windowSetsTitle = false;
    // The tab's record may be updated from the page (markup kind, editable,
    // shown from a non-file address), and whether it is a web archive.
    bool canUpdateStoredPage = false;
    bool storedPageIsArchive = false;
    // The window item requests name (and the view's own address).
    QObject* window = nullptr;
    QObject* view = nullptr;
    // Outside applications for pages and pictures; none here.
    bool agentAvailable = false;
    bool agentIsDefault = false;
    bool imageApplicationAvailable = false;
    bool hasHighlightItem = false;
};

struct WebMenuItem {
    enum Target { Delegate, Window, Chain, Engine, Submenu };
    QString title;    // English; shown translated
    QString selector; // "openLinkInTab:"; empty for a separator
    QVariant object;
    Target target = Delegate;
    bool separator = false;
    bool agentImage = false;
    bool isSeparator() const { return separator; }
    static WebMenuItem separatorItem()
    {
        WebMenuItem item;
        item.separator = true;
        return item;
    }
};

class WebDelegate : public QObject {
    Q_OBJECT
public:
    static WebDelegate* sharedDelegate();

    // --- Navigation ------------------------------------------------------------------------------
    // Where a click with modifiers goes: YES when it was decided (Ctrl or
    // Alt held): a tab when "UseTabs" is on, else the desktop's browser.
    bool checkPolicyForNavigationAction(ZaroWebView* view, const QUrl& url,
                                        Qt::KeyboardModifiers modifiers);
    // A link the user clicked in the view (after the view refused to follow
    // it itself).
    void linkClicked(ZaroWebView* view, const QUrl& url, Qt::KeyboardModifiers modifiers);
    // A request for a new window: modifier clicks as above; a page's pop-up
    // through the pop-up opener; a plain link with nowhere else to go
    // replaces the clicking page.
    void decidePolicyForNewWindowAction(ZaroWebView* view, const QUrl& url,
                                        Qt::KeyboardModifiers modifiers, bool popUp,
                                        bool userInitiated);
    // NO for no window, a window that cannot open content in itself.
    // Modifiers: a tab already showing the address is selected; otherwise a
    // new tab loads it, selected only with Shift.
    bool newTabInWindow(QWidget* window, const QUrl& url, const QString& referrer,
                        Qt::KeyboardModifiers modifiers);
    // The program's own schemes, never handed to the desktop from a page.
    static bool isOwnScheme(const QUrl& url);

    // The window that shows a page's pop-up (the application opens a
    // single-record window); answers its web view or null.
    using PopUpOpener = std::function<ZaroWebView*(const QUrl& url)>;
    void setPopUpOpener(PopUpOpener opener) { m_popUpOpener = std::move(opener); }
    ZaroWebView* createWebViewWithRequest(const QUrl& url);

    // The user changed the page: the window is modified when the view is its
    // current one.
    void webViewDidChange(ZaroWebView* view);

    // --- Status line and script resizing ---------------------------------------------------------
    void mouseDidMoveOverElement(ZaroWebView* view, const QUrl& link);
    // Only single-record windows; while "blockResizingOfWindows" is on, only
    // a pop-up without tabs or record.
    static bool mayResizeWindow(bool singleRecordWindow, bool blockResizing, bool hasTabs,
                                bool hasRecord, bool isPopUp);
    bool setFrame(ZaroWebView* view, const QRect& frame);

    // --- Contextual menu -----------------------------------------------------------------------------
    // The items for a clicked element (the engine's own copy items among them).
    static QList<WebMenuItem> contextMenuItems(const WebMenuContext& context);
    // The link block at the top of items: open in tab, in the browser
    // (and the agent's when it is there), a separator; answers how many.
    static int insertLinkBlock(const QUrl& url, const QString& referrer, QObject* window,
                               const QString& browserTitle, const QString& agentTitle,
                               const QString& tabTitle, bool agentAvailable, bool agentIsDefault,
                               QList<WebMenuItem>& items);
    // The context of the view's last contextual-menu request.
    WebMenuContext contextForView(ZaroWebView* view) const;
    // A menu of those items, acting on the view.
    QMenu* menuForView(ZaroWebView* view, QWidget* parent);
    void setHighlightItemProvider(std::function<QAction*()> provider) { m_highlight = std::move(provider); }

    // --- Reloading ---------------------------------------------------------------------------------------
    // Without an address, the default (a URL, or a record's address) is
    // loaded; a file URL is loaded afresh; else the page reloads.
    bool reloadWebView(ZaroWebView* view, const QVariant& defaultURL = {});

    // --- Captures ------------------------------------------------------------------------------------------
    void setCaptureServices(WebCaptureServices* services) { m_capture = services; }
    WebCaptureServices* captureServices();
    static QString downloadFolder();

    int beepCount() const { return m_beeps; }

public slots:
    // Menu actions; sender is the menu item (its represented object).
    void openLinkInTab(QObject* sender);
    void openLinkInBrowser(QObject* sender);
    void copyAddress(QObject* sender);
    void stopLoading(QObject* sender);
    void reload(QObject* sender);
    void updateStoredPage(QObject* sender);
    void captureWebArchive(QObject* sender);
    void captureFrame(QObject* sender);
    void capturePDF(QObject* sender);
    void captureImage(QObject* sender);
    void captureNote(QObject* sender);
    void captureLink(QObject* sender);

signals:
    // After a capture from a menu item: whether a record was made.
    void captureFinished(bool made);

private:
    void beep();
    static ZaroWebView* viewOfObject(const QVariant& object);

    PopUpOpener m_popUpOpener;
    std::function<QAction*()> m_highlight;
    WebCaptureServices* m_capture = nullptr;
    int m_beeps = 0;
};
