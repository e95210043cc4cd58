/*
 * Builds the help window and confines its web view to the book's qrc pages. Two filters share
 * isBookUrl: BookPage decides on navigations and passes clicked web and mail links to the desktop,
 * while BookOnly blocks the requests a page makes for anything else. Both hang on the window's own
 * profile, which is therefore set up before the view and its page. Callers go through shared() and
 * showPage(), which loads a page and raises the window.
 */
#include "Zaro/gui/HelpWindow.h"

#include "platform/Log.h"
#include "platform/Workspace.h"
#include "platform/gui/StringTables.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QToolBar>

namespace {

// The web engine shares its GL contexts; this must precede the application
// object.
struct ShareContexts {
    // Runs during static initialization, before main() can create the application object.
    ShareContexts() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }
} const shareContexts;

const QString kScheme = QStringLiteral("qrc");
const QString kBookFolder = QStringLiteral("/help/");

bool isBookUrl(const QUrl& url)
{
    return url.scheme() == kScheme && url.path().startsWith(kBookFolder);
}

// Everything a page asks for beyond the book is refused.
class BookOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (isBookUrl(info.requestUrl())) return;
        platform::log(QStringLiteral("Help: refused to load %1").arg(info.requestUrl().toString()));
        info.block(true);
    }
};

// Links out of the book open in the desktop's browser instead.
class BookPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (isBookUrl(url)) return true;
        // Links clicked in the main frame may leave the book. Redirects, scripted navigation and
        // subframes fall through to the refusal without opening a browser.
        if (type == NavigationTypeLinkClicked && isMainFrame &&
            (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https") ||
             url.scheme() == QLatin1String("mailto")))
            platform::Workspace::shared().openURL(url);
        return false;
    }
};

QString helpText(const char* text) { return QCoreApplication::translate("Help", text); }

} // namespace

HelpWindow* HelpWindow::shared()
{
    // A QPointer turns null if the window is destroyed, and the next call then makes a new one.
    static QPointer<HelpWindow> window;
    if (!window) window = new HelpWindow();
    return window;
}

QUrl HelpWindow::urlOfPage(const QString& page)
{
    // Built from parts, so setPath encodes a "#" or "?" in the page name as part of the path
    // instead of starting a fragment or query. "index.html" gives qrc:/help/index.html.
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(kBookFolder + page);
    return url;
}

HelpWindow::HelpWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("ZaroHelpWindow"));
    setWindowTitle(helpText("Zaro Help"));
    // Closing just hides the window, so shared() finds it again with its page and history.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_profile = new QWebEngineProfile(this); // off the record: nothing kept on disk
    m_profile->setUrlRequestInterceptor(new BookOnly(m_profile));
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    QWebEngineSettings* settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);

    m_view = new QWebEngineView(this);
    // The page has to be made with m_profile; on the default profile neither the interceptor nor
    // the settings above would apply.
    m_view->setPage(new BookPage(m_profile, m_view));
    setCentralWidget(m_view);
    connect(m_view, &QWebEngineView::titleChanged, this, [this](const QString& title) {
        setWindowTitle(title.isEmpty() ? helpText("Zaro Help") : title);
    });

    QToolBar* bar = addToolBar(helpText("Navigation"));
    bar->setObjectName(QStringLiteral("HelpNavigation"));
    bar->setMovable(false);
    // The actions belong to the current page, so they are fetched after setPage(). The engine
    // enables them as the history allows.
    QAction* back = m_view->pageAction(QWebEnginePage::Back);
    back->setIcon(QIcon::fromTheme(QStringLiteral("go-previous")));
    back->setShortcut(QKeySequence::Back);
    bar->addAction(back);
    QAction* forward = m_view->pageAction(QWebEnginePage::Forward);
    forward->setIcon(QIcon::fromTheme(QStringLiteral("go-next")));
    forward->setShortcut(QKeySequence::Forward);
    bar->addAction(forward);
    QAction* contents = bar->addAction(QIcon::fromTheme(QStringLiteral("go-home")), helpText("Contents"));
    connect(contents, &QAction::triggered, this, [this] { showPage(QStringLiteral("index.html")); });
    // Has no button; adding it to the window is what makes its shortcuts work.
    auto* close = new QAction(this);
    close->setShortcuts({QKeySequence::Close, QKeySequence(Qt::Key_Escape)});
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);

    // A third of the screen's width, most of its height.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // A 1920 x 1080 area gives 640 x 810. The 1280 x 800 fallback gives 426 x 600, and the width
    // is raised to 560.
    resize(qBound(560, area.width() / 3, 900), qBound(480, area.height() * 3 / 4, 1000));
}

void HelpWindow::showPage(const QString& page)
{
    m_view->setUrl(urlOfPage(page));
    show();
    raise();
    activateWindow();
}

QUrl HelpWindow::currentUrl() const { return m_view->url(); }
