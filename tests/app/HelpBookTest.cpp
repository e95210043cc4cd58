// The help book: every anchor the windows and panels name has its page, the
// pages' links stay inside the book, and the help window shows a page while
// refusing everything outside it.

#include "Zaro/gui/HelpPages.h"
#include "Zaro/gui/HelpWindow.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>

namespace {

QString readPage(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool loadAndWait(HelpWindow* window, const std::function<void()>& load)
{
    QSignalSpy finished(window->view(), &QWebEngineView::loadFinished);
    load();
    if (!zarotest::spinUntil([&] { return !finished.isEmpty(); }, 20000)) return false;
    return finished.takeFirst().at(0).toBool();
}

} // namespace

// The anchors the program's windows and panels open, as they spell them.
TEST(HelpBook, EveryAnchorHasItsPage)
{
    for (const char* anchor : {"windows-search.html", "windows-info.html", "windows-properties.html",
                               "windows-log.html", "tools_verify", "tools_verify.html",
                               "widgets-bookmarklets.html", "index.html"}) {
        SCOPED_TRACE(anchor);
        const QString path = helpPagePath(QString::fromLatin1(anchor));
        ASSERT_FALSE(path.isEmpty());
        const QString page = readPage(path);
        EXPECT_TRUE(page.contains(QStringLiteral("<h1>"))) << "a page has its heading";
    }
}

TEST(HelpBook, NamesOutsideTheBookHaveNoPage)
{
    for (const char* anchor : {"", "no-such-page.html", "../CMakeLists.txt", "/etc/passwd", ".hidden"}) {
        SCOPED_TRACE(anchor);
        EXPECT_TRUE(helpPagePath(QString::fromLatin1(anchor)).isEmpty());
    }
    zarotest::LogCapture log;
    EXPECT_FALSE(showHelpAnchor(QStringLiteral("no-such-page.html")));
    EXPECT_TRUE(log.contains(QStringLiteral("showHelp: Path 'no-such-page.html' does not exist.")));
}

// Every link of every page leads to a page or style sheet of the book.
TEST(HelpBook, LinksStayInsideTheBook)
{
    const QStringList pages = QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")});
    ASSERT_GE(pages.size(), 7);
    const QRegularExpression href(QStringLiteral("(?:href|src)=\"([^\"#]+)"));
    for (const QString& page : pages) {
        const QString text = readPage(QStringLiteral(":/help/") + page);
        for (auto it = href.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            SCOPED_TRACE((page + QStringLiteral(" -> ") + target).toStdString());
            EXPECT_FALSE(target.contains(u':')) << "no link leaves the book";
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/") + target));
        }
    }
}

TEST(HelpBook, TheHelpWindowShowsThePageOfAnAnchor)
{
    HelpWindow* window = HelpWindow::shared();
    ASSERT_TRUE(loadAndWait(window, [] { EXPECT_TRUE(showHelpAnchor(QStringLiteral("tools_verify"))); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->currentUrl(), HelpWindow::urlOfPage(QStringLiteral("tools_verify.html")));
    ASSERT_TRUE(zarotest::spinUntil([&] { return window->windowTitle() == QStringLiteral("Verify, repair and backups"); }));
    QTest::qWait(300); // a frame after the load
    zarotest::keepScreenshot(QStringLiteral("help-window"), window->grab().toImage());

    ASSERT_TRUE(loadAndWait(window, [] { EXPECT_TRUE(showHelpContents()); }));
    EXPECT_EQ(window->currentUrl(), HelpWindow::urlOfPage(QStringLiteral("index.html")));
    window->close();
}

// Nothing outside the book is loaded, neither by a page nor by a link.
TEST(HelpBook, TheHelpWindowLoadsNothingOutsideTheBook)
{
    HelpWindow* window = HelpWindow::shared();
    ASSERT_TRUE(loadAndWait(window, [&] { window->showPage(QStringLiteral("index.html")); }));
    for (const char* outside : {"http://127.0.0.1:9/", "file:///etc/passwd", "qrc:/artwork/flag.svg"}) {
        SCOPED_TRACE(outside);
        zarotest::LogCapture log;
        window->view()->setUrl(QUrl(QString::fromLatin1(outside)));
        QTest::qWait(500);
        EXPECT_EQ(window->currentUrl(), HelpWindow::urlOfPage(QStringLiteral("index.html")));
    }
    window->close();
}
