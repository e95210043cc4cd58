// Tabs with pages from a loopback server and stored pages: what the server
// is told, which of an archive's requests leave it, load errors, titles and
// progress in the navigation bar, marked words, spelling, and saving.
#include "tests/windows/LoopbackServer.h"
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/windows/WebDelegate.h"
#include "Zaro/windows/ZaroWebView.h"
#include "Classes/files/PasteboardExtensions.h"
#include "Classes/urls/URL.h"
#include "platform/Pasteboard.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Sheets.h"
#include "tests/support/TestImages.h"
#include "tests/support/WebScripts.h"

#include <QtCore/QBuffer>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QMenu>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEngineContextMenuRequest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// Keeps what the tab tells the navigation bar, in the order it was told, instead of drawing it.
// The tests read the last entry for the final state and clear the list to look at one step alone.
class RecordingBar : public ZaroNavigationBar {
public:
    // The link, the temporary flag and the progress are kept; the title and the icon passed along
    // are dropped. A temporary entry is an address shown for a moment, such as a link under the
    // pointer.
    struct Link {
        QString link;
        bool temp;
        double progress;
    };
    QWidget* widget() override { return nullptr; }
    void updateWithTab(ZaroTab*) override {}
    void updateLink(const QString& link, const QString&, bool temp, const QIcon&, double progress) override
    {
        links << Link{link, temp, progress};
    }
    QList<Link> links;
};

// Answers every sheet at once from inside the call, so no test waits for someone to press a
// button. Alerts get the default button; save panels and name editors end without a result.
class RecordingPresenter : public platform::SheetPresenter {
public:
    void presentAlert(QWidget*, const platform::AlertRequest& request, platform::AlertCompletion completion) override
    {
        // The request is stored before the completion runs, so whatever the completion triggers
        // already finds the alert in the list.
        alerts << request;
        completion(platform::AlertDefaultReturn);
    }
    void presentSavePanel(QWidget*, const platform::SavePanelRequest&, platform::SavePanelCompletion completion) override
    {
        completion(platform::PanelCancelButton, QString());
    }
    void presentNameEditor(QWidget*, const platform::NameEditorRequest&, platform::NameEditorCompletion completion) override
    {
        completion(0, QString());
    }
    QList<platform::AlertRequest> alerts;
};

// Waits for the next load to end. The spy starts here, so an end signalled earlier is missed: call
// this straight after starting the load, before anything runs the event loop. False means either a
// failed load or no end within the time.
bool waitForLoad(QWebEngineView* web, int ms = 15000)
{
    QSignalSpy spy(web, &QWebEngineView::loadFinished);
    if (!spy.wait(ms)) return false;
    return spy.last().first().toBool();
}

// Polls a condition while the event loop runs. Only the pauses of 20 ms count towards the limit,
// so 10000 means 500 checks, and a condition that itself takes long stretches the real time well
// beyond ms.
template <class Condition>
bool waitFor(Condition condition, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (condition()) return true;
        QTest::qWait(20);
    }
    // One last check after the final pause, so that a change arriving during that pause still
    // counts.
    return condition();
}

// Scripts run in the application world: they see the same document as the page but have their own
// global variables. The page's scripts and the tests' scripts cannot disturb each other's names.
QVariant evaluate(QWebEngineView* web, const QString& script, int ms = 15000)
{
    return zarotest::evaluateScript(web->page(), script, QWebEngineScript::ApplicationWorld, ms);
}

QByteArray gif()
{
    // The bytes are those of a small PNG, which is why the answers and resources using them are
    // declared as image/png.
    return zarotest::pngBytes(4, 4, Qt::blue);
}

// Gives each test its own server and its own recorder of alerts, so requests and alerts never
// carry over from one test to another.
class WebPageTest : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        // A failed assertion in SetUp makes the test framework skip the test's body, so without a
        // server the pages are not even tried. TearDown still runs and copes with a presenter that
        // was never installed.
        ASSERT_TRUE(server.isListening());
        platform::setSheetPresenter(&presenter);
    }
    void TearDown() override
    {
        // The platform holds a plain pointer to a member of this fixture. It is withdrawn before
        // the base class cleans up and before the fixture is destroyed, so no later sheet can
        // reach a dead presenter.
        platform::setSheetPresenter(nullptr);
        WindowsTest::TearDown();
    }
    LoopbackServer server;
    RecordingPresenter presenter;
};

TEST_F(WebPageTest, PagesAnnounceTheUserAgentAndTheReferrer)
{
    server.answer("/heron.html", {"text/html", "<html><head><title>Grey heron</title></head><body>Heron</body></html>"});
    BrowserWindow window;
    auto* bar = new RecordingBar;
    window.setNavigationBar(bar);
    window.resize(600, 400);
    window.show();
    ZaroTab* tab = window.currentZaroTab();
    // The second argument is the referrer. The server never has to answer for that address, since
    // it is only sent along as a header.
    ZaroWebView* web = tab->setURL(server.url("/heron.html"), server.url("/index.html").toString());
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(waitForLoad(web));
    // The request is read only after the load has ended, when the server must have seen it. Header
    // names are looked up in lower case.
    const LoopbackServer::Request* request = server.last("/heron.html");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->headers.value("user-agent"),
              "Mozilla/5.0 (Macintosh; U; PPC Mac OS X; en) AppleWebKit/6531.9 (KHTML, like Gecko, Safari/6531.9)");
    EXPECT_EQ(request->headers.value("referer"), server.url("/index.html").toString().toUtf8());
    // The page's title names the tab; the bar ends on the page's address, done.
    EXPECT_TRUE(waitFor([&] { return tab->title() == "Grey heron"; })) << tab->title().toStdString();
    // last() on an empty list is not allowed, hence the fatal check first.
    ASSERT_FALSE(bar->links.isEmpty());
    EXPECT_EQ(bar->links.last().link, server.url("/heron.html").toString());
    EXPECT_DOUBLE_EQ(bar->links.last().progress, 1.0);
    EXPECT_DOUBLE_EQ(tab->progressValue(), 1.0);
    // The icon may be missing only where the desktop theme has none to offer either. On a machine
    // without such a theme this line passes with a null icon.
    EXPECT_FALSE(tab->icon().isNull() && !QIcon::fromTheme("applications-internet").isNull());

    // No address: nothing happens to the page shown.
    EXPECT_EQ(tab->setURL(QUrl()), nullptr);
    EXPECT_EQ(tab->webView(), web);
    // The pointer over a link shows it for the moment, then the page again.
    const qsizetype before = bar->links.size();
    WebDelegate::sharedDelegate()->mouseDidMoveOverElement(web, QUrl("https://example.org/egret.html"));
    WebDelegate::sharedDelegate()->mouseDidMoveOverElement(web, QUrl());
    ASSERT_EQ(bar->links.size(), before + 2);
    EXPECT_EQ(bar->links[before].link, "https://example.org/egret.html");
    EXPECT_TRUE(bar->links[before].temp);
    EXPECT_EQ(bar->links[before + 1].link, server.url("/heron.html").toString());
    EXPECT_FALSE(bar->links[before + 1].temp);
}

TEST_F(WebPageTest, StoredPagesFetchOnlyTheirLiveStatusPictures)
{
    server.answer("/include/status.php", {"image/png", gif()});
    server.answer("/site/egret.png", {"image/png", gif()});
    // The stored addresses point at the running server, not at a made-up host. A request that
    // slipped past the archive would therefore really arrive and be counted, which gives the zero
    // hits below their meaning.
    const QString base = server.url("/site/index.html").toString();
    const QString status = server.url("/include/status.php").toString();
    const struct {
        const char* name;
        const char* statusType;
        // The type stored for the status address decides: kept as a picture it is fetched live
        // once per load, kept as an HTML page it is answered from the archive and the server hears
        // nothing.
        int liveFetches;
    } cases[] = {{"archived as a picture", "image/png", 1}, {"archived as a page", "text/html", 0}};
    for (const auto& c : cases) {
        // The server is shared by both cases, so the count starts again at zero for each.
        server.requests.clear();
        platform::WebArchive archive(platform::WebResource(
            "<html><body><img src='egret.png'><img src='/include/status.php'><img src='/site/missing.png'>"
            "<p>Colony</p></body></html>",
            base, "text/html", "UTF-8"));
        // Of the three pictures in the page, egret.png and the status are stored, while
        // missing.png is in neither the archive nor the server's answers.
        archive.addSubresource(platform::WebResource(gif(), server.url("/site/egret.png").toString(), "image/png"));
        archive.addSubresource(platform::WebResource(gif(), status, c.statusType));
        KRecord* record = create(WebArchiveType, "Colony", QString(), archive.data());
        ASSERT_NE(record, nullptr);
        BrowserWindow window;
        window.resize(600, 400);
        window.show();
        ZaroTab* tab = window.currentZaroTab();
        ASSERT_NE(tab->setRecord(record, {}), nullptr);
        ASSERT_TRUE(waitForLoad(tab->webView())) << c.name;
        // A request that must not come cannot be waited for. The pause gives a late one the time
        // to arrive before the hits are counted.
        QTest::qWait(300);
        EXPECT_EQ(server.hits("/include/status.php"), c.liveFetches) << c.name;
        EXPECT_EQ(server.hits("/site/egret.png"), 0) << c.name;
        EXPECT_EQ(server.hits("/site/missing.png"), 0) << c.name; // offline
        EXPECT_TRUE(tab->cachedWebResources().contains(server.url("/site/egret.png").toString())) << c.name;
        // The set lists what the archive supplied. The status address is in it exactly when it was
        // not fetched live.
        EXPECT_EQ(tab->cachedWebResources().contains(status), c.liveFetches == 0) << c.name;
        // Shown again: the live picture is fetched again, the rest is not.
        tab->webView()->reload();
        ASSERT_TRUE(waitForLoad(tab->webView())) << c.name;
        QTest::qWait(300);
        // The hits of both loads add up, since the requests are not cleared in between: 2 for the
        // live picture, still 0 for the one archived as a page.
        EXPECT_EQ(server.hits("/include/status.php"), 2 * c.liveFetches) << c.name;
        EXPECT_EQ(server.hits("/site/egret.png"), 0) << c.name;
    }
}

TEST_F(WebPageTest, LoadErrorsShowInTheSelectedTabAndWaitInOthers)
{
    BrowserWindow window;
    auto* bar = new RecordingBar;
    window.setNavigationBar(bar);
    window.resize(600, 400);
    window.show();
    ZaroTab* selected = window.currentZaroTab();
    ZaroTab* background = window.createTab();
    // The first tab is selected explicitly, so that the new one is certain to be in the background
    // while its load fails.
    window.selectTab(selected);
    // Nothing listens on port 9 of the loopback.
    const QUrl failing("http://127.0.0.1:9/gone.html");
    ZaroWebView* back = background->setURL(failing);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(waitForLoad(back));
    // loadFinished and the recording of the error need not come in one step, so the error is
    // waited for separately.
    EXPECT_TRUE(waitFor([&] { return !background->error().isEmpty(); }));
    EXPECT_TRUE(presenter.alerts.isEmpty());
    // Refusing to present must also leave the error where it is. The next line checks that it is
    // still waiting, as it would otherwise be lost before the user sees the tab.
    EXPECT_FALSE(background->presentError()); // still in the background
    EXPECT_FALSE(background->error().isEmpty());

    // Emptied so that the entries below come from the failing load of the selected tab.
    bar->links.clear();
    ZaroWebView* front = selected->setURL(failing);
    EXPECT_FALSE(waitForLoad(front));
    ASSERT_TRUE(waitFor([&] { return !presenter.alerts.isEmpty(); }));
    EXPECT_TRUE(presenter.alerts.first().message.contains("127.0.0.1:9/gone.html"))
        << presenter.alerts.first().message.toStdString();
    // Presenting consumes the error. If it stayed, the same alert would come up again on the next
    // call.
    EXPECT_TRUE(selected->error().isEmpty()); // presented, so gone
    ASSERT_FALSE(bar->links.isEmpty());
    EXPECT_EQ(bar->links.last().link, failing.toString());
    // A failed load also ends with full progress and the address that failed, so the bar does not
    // stay on a half-finished load.
    EXPECT_DOUBLE_EQ(bar->links.last().progress, 1.0);

    // Selected later, the waiting error is presented then.
    window.selectTab(background);
    EXPECT_TRUE(background->presentError());
    // One alert from the selected tab and one from the tab selected later. The call after this
    // returns false, as there is nothing left to present.
    EXPECT_EQ(presenter.alerts.size(), 2);
    EXPECT_FALSE(background->presentError());
}

// A page's scripts open nothing outside the program (no other scheme, no
// mail, no window of their own) and the page stays, whether they run once
// it has loaded or while a slow picture keeps it loading (the engine may
// then end that load as aborted, which is no error to show).
TEST_F(WebPageTest, ScriptsOfPagesOpenNothingOutside)
{
    // The attempts are spread over time: the window at once, the two addresses after 10 and 50 ms.
    // The title is set last, after 150 ms, and so tells the test that every attempt has been made.
    const QByteArray scripts =
        "setTimeout(function(){ location.href = 'x-zaro://createRecord?title=x'; }, 10);"
        "setTimeout(function(){ location.href = 'mailto:someone@example.org'; }, 50);"
        "window.open('/popup.html');"
        "setTimeout(function(){ document.title = 'Tried'; }, 150);";
    // The frame tries the mail address a second way, as the source of a frame and without any
    // script.
    const QByteArray body = "<p>Moving</p><iframe src='mailto:someone@example.org'></iframe>";
    server.answer("/loaded.html",
                  {"text/html", "<html><body>" + body +
                                    "<script>window.addEventListener('load', function() {" +
                                    scripts + "});</script></body></html>"});
    server.answer("/slow.png", {"image/png", gif()});
    server.answer("/loading.html",
                  {"text/html", "<html><body>" + body + "<img src='/slow.png'><script>" + scripts +
                                    "</script></body></html>"});
    server.answer("/popup.html", {"text/html", "<html><body>Pop-up</body></html>"});
    int popUps = 0;
    // The opener only counts. Being called even once would show that a script got through without
    // a gesture.
    WebDelegate::sharedDelegate()->setPopUpOpener([&](const QUrl&) -> ZaroWebView* {
        ++popUps;
        return nullptr;
    });
    const struct {
        const char* page;
        bool loadsFirst;
    } cases[] = {{"/loaded.html", true}, {"/loading.html", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // Held back before the page is requested, so the picture keeps the second page loading for
        // as long as the test wants. The first page does not use it.
        server.hold("/slow.png");
        BrowserWindow window;
        window.resize(600, 400);
        window.show();
        ZaroWebView* web = window.currentZaroTab()->setURL(server.url(QString::fromLatin1(c.page)));
        ASSERT_NE(web, nullptr);
        // The spy is in place before the event loop runs again, so not even a fast load can end
        // unnoticed.
        QSignalSpy finished(web, &QWebEngineView::loadFinished);
        if (c.loadsFirst) {
            ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }, 15000));
            EXPECT_TRUE(finished.first().first().toBool())
                << "the page loads before its scripts run";
        }
        // The scripts tried each address and are done.
        EXPECT_TRUE(waitFor([&] { return web->title() == QLatin1String("Tried"); }, 15000))
            << web->title().toStdString();
        // Released only after the scripts are done. Any earlier, and the second page could finish
        // loading first and become the same case as the first one.
        server.release("/slow.png");
        EXPECT_TRUE(waitFor([&] { return !finished.isEmpty(); }, 15000));
        EXPECT_TRUE(workspace.opened.isEmpty());
        // The page still shows its own address, so none of the attempts replaced it.
        EXPECT_EQ(web->shownURL(), server.url(QString::fromLatin1(c.page)));
        EXPECT_TRUE(presenter.alerts.isEmpty());
        // A pop-up nobody asked for: none.
        EXPECT_EQ(popUps, 0);
        EXPECT_EQ(server.hits("/popup.html"), 0);
        EXPECT_EQ(window.zaroTabs().size(), 1);
    }
    // The opener refers to a counter that is local to this test, while the delegate lives on.
    WebDelegate::sharedDelegate()->setPopUpOpener(nullptr);
}

TEST_F(WebPageTest, LargePagesAndMarkedWords)
{
    // Beyond what the engine takes as a string of HTML.
    QByteArray html = "<html><body><p>Start of the colony survey</p>";
    const QByteArray filler = "<p>Grey herons and little egrets share the reed beds of the lagoon.</p>\n";
    while (html.size() < 2'600'000) html += filler;
    html += "<p id='end'>End of the survey</p></body></html>";
    KRecord* record = create(HTMLType, "Survey", QString(), html);
    ASSERT_NE(record, nullptr);
    BrowserWindow window;
    window.resize(600, 400);
    window.show();
    ZaroTab* tab = window.currentZaroTab();
    // Set before the record, because the marking happens after the page has loaded. The capitals
    // in "LAGOON" check that case is ignored, since the text has it in small letters.
    tab->setLastTopics({"egret", "LAGOON"});
    ASSERT_NE(tab->setRecord(record, {}), nullptr);
    ASSERT_TRUE(waitForLoad(tab->webView(), 90000));
    // The words are marked in one pass over the whole page after its load
    // (three seconds here on an idle machine); every script waits behind
    // that pass, so on a loaded machine the first answer takes far longer.
    const int lines = (html.size() - 100) / filler.size();
    EXPECT_TRUE(waitFor([&] {
        return evaluate(tab->webView(), "document.querySelectorAll('mark').length", 90000).toInt() >=
               2 * lines - 2;
    })) << evaluate(tab->webView(), "document.querySelectorAll('mark').length").toInt();
    // The last paragraph proves that the page arrived whole and was not cut off at some size.
    EXPECT_EQ(evaluate(tab->webView(), "document.getElementById('end').textContent").toString(), "End of the survey");
    // The text has "egrets" but the mark holds "egret": only the matching part of a word is
    // wrapped.
    EXPECT_EQ(evaluate(tab->webView(), "document.querySelector('mark').textContent").toString(), "egret");

    tab->setLastTopics({});
    EXPECT_TRUE(tab->lastTopics().isEmpty());
}

TEST_F(WebPageTest, EditedPagesAreSavedWithoutTheirMarks)
{
    platform::WebArchive archive(platform::WebResource(
        "<!DOCTYPE html><html><body><p id='p'>Herons nest in the reeds.</p></body></html>",
        "http://example.org/colony.html", "text/html", "UTF-8"));
    KRecord* archived = create(WebArchiveType, "Colony", QString(), archive.data());
    KRecord* html = create(HTMLType, "Notes", QString(), "<html><body><p id='p'>Egrets feed at dawn.</p></body></html>");
    KRecord* text = create(PlainTextType, "Plain", "words");
    ASSERT_TRUE(archived && html && text);
    // Two records are shown as web pages and can be saved. The plain text record gets no web view,
    // so its case turns to an empty view instead.
    const struct {
        KRecord* record;
        bool canSave;
        const char* kept;
    } cases[] = {{archived, true, "Herons nest"}, {html, true, "Egrets feed"}, {text, false, nullptr}};
    for (const auto& c : cases) {
        BrowserWindow window;
        window.resize(600, 400);
        window.show();
        window.setUpCurrentZaroTabForRecord(c.record, {});
        ZaroTab* tab = window.currentZaroTab();
        ZaroWebView* web = tab->webView();
        if (!c.canSave) {
            EXPECT_EQ(web, nullptr);
            ZaroWebView bare;
            EXPECT_FALSE(bare.canSaveData());
            // Starts as true so that the check below fails if the callback is never called. The
            // view must answer before saveData returns, as nothing is waited for.
            bool answer = true;
            bare.saveData([&](bool saved) { answer = saved; });
            EXPECT_FALSE(answer);
            continue;
        }
        ASSERT_NE(web, nullptr);
        ASSERT_TRUE(waitForLoad(web));
        EXPECT_TRUE(web->canSaveData());
        // Each page contains just one of the two words, "nest" in the archive and "feed" in the
        // HTML record, so exactly one mark is expected in either case.
        web->markAllMatchesForStrings({"nest", "feed"});
        // Saving must not start before the mark is in the document. Otherwise its absence from the
        // saved source would prove nothing.
        ASSERT_TRUE(waitFor([&] { return evaluate(web, "document.querySelectorAll('mark').length").toInt() == 1; }));
        // Two flags, since the answer comes later: one says that it has come, the other what it
        // was. With a single flag a refusal would look like a timeout.
        bool answered = false, saved = false;
        web->saveData([&](bool ok) {
            answered = true;
            saved = ok;
        });
        ASSERT_TRUE(waitFor([&] { return answered; }));
        EXPECT_TRUE(saved);
        // An archive keeps its page in the main resource, an HTML record in its source, so the
        // saved text is read from where the record's type puts it.
        const QString source = c.record->contentType() == WebArchiveType
                                   ? QString::fromUtf8(c.record->webArchive().mainResource().data())
                                   : c.record->source();
        EXPECT_TRUE(source.contains(c.kept)) << source.toStdString();
        EXPECT_FALSE(source.contains("<mark")) << source.toStdString();
        EXPECT_FALSE(source.contains("zaro-archive")) << source.toStdString();
    }
    // An HTML record shown (not edited) keeps its source as it was.
    EXPECT_EQ(html->source(), "<html><body><p id='p'>Egrets feed at dawn.</p></body></html>");
}

// The misspelled word under the pointer of an editable page, as the
// engine's context menu request names it; empty when none.
QString misspelledWordAt(ZaroWebView* web, const QPoint& point)
{
    // The engine draws the page in a child widget and takes its input there. Events sent to the
    // view itself would not reach the page, so they go to the focus proxy as soon as there is one.
    QWidget* target = web->focusProxy() ? web->focusProxy() : web;
    // The left click puts the focus and the insertion point into the word before the menu is asked
    // for.
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
    QTest::qWait(100);
    QTest::mousePress(target, Qt::RightButton, {}, point);
    QTest::mouseRelease(target, Qt::RightButton, {}, point);
    QWebEngineContextMenuRequest* request = nullptr;
    waitFor([&] { return (request = web->lastContextMenuRequest()) != nullptr; }, 3000);
    // Closes every open popup, one after another. A menu left open would catch the next click, and
    // this function is called repeatedly until the word is recognised.
    for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
        popup->close();
    return request ? request->misspelledWord() : QString();
}

TEST_F(WebPageTest, EditablePagesCheckSpellingWhenTheSettingSaysSo)
{
    // Without a converted dictionary no word could be reported as wrong, so the test stops here
    // with the reason instead of failing later on a missing word.
    ASSERT_FALSE(ZaroWebView::dictionaryLanguages(ZaroWebView::dictionariesDirectory()).isEmpty())
        << "the build converts the hunspell dictionary";
    // No margins and large letters put the first word at the top left corner, so that the fixed
    // point (40, 25) used below falls inside it.
    platform::WebArchive archive(platform::WebResource(
        "<html><body style='margin:0;font-size:40px'><p id='p' style='margin:0'>Herrons nest</p></body></html>",
        "http://example.org/colony.html", "text/html", "UTF-8"));
    KRecord* record = create(WebArchiveType, "Colony", QString(), archive.data());
    ASSERT_NE(record, nullptr);
    const struct {
        bool setting;
        bool checked;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        // The setting is changed before the window and its view are made, so the view starts with
        // it.
        ZaroPreferences::standardPreferences().setCheckSpelling(c.setting);
        BrowserWindow window;
        window.resize(600, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.setUpCurrentZaroTabForRecord(record, {});
        ZaroWebView* web = window.currentZaroTab()->webView();
        ASSERT_NE(web, nullptr);
        ASSERT_TRUE(waitForLoad(web));
        EXPECT_EQ(web->isContinuousSpellCheckingEnabled(), c.checked);
        // The state is checked at the view and at the engine's profile, because it is the profile
        // that makes the engine check.
        EXPECT_EQ(web->page()->profile()->isSpellCheckEnabled(), c.checked);
        if (c.checked) {
            EXPECT_EQ(web->page()->profile()->spellCheckLanguages(), QStringList{"en-US"});
            // The word is checked once the page has been edited there.
            evaluate(web, "var p = document.getElementById('p'); document.getSelection().collapse(p.firstChild, 7);"
                          "document.execCommand('insertText', false, ' '); true");
            QTest::qWait(500);
            // The checker answers in its own time, so the right click is repeated until the word
            // is named. Offset 7 in the script above is the end of "Herrons", so the inserted
            // blank leaves the word itself unchanged.
            EXPECT_TRUE(waitFor([&] { return misspelledWordAt(web, QPoint(40, 25)) == "Herrons"; }, 8000));
            QTest::qWait(300);
            zarotest::keepScreenshot("web-spelling", window.grab().toImage());
        }
    }
    // The preference is shared by the whole program and goes back to off at the end.
    ZaroPreferences::standardPreferences().setCheckSpelling(false);
}

} // namespace

namespace {

// Finds the point to click by asking the page, so the tests do not depend on font sizes. The
// coordinates are relative to the visible part of the page, which fits the view's own at normal
// zoom.
QPoint elementCentre(ZaroWebView* web, const char* id)
{
    const QVariantList box = evaluate(web, QStringLiteral("(function(){ var r = document.getElementById('%1')"
                                                          ".getBoundingClientRect(); return [r.left + r.width / 2,"
                                                          " r.top + r.height / 2]; })()")
                                               .arg(QString::fromLatin1(id)))
                                 .toList();
    // Without such an element the script fails and the list comes back empty. The result is then a
    // null point, which the caller has to check before clicking.
    return box.size() == 2 ? QPoint(int(box[0].toDouble()), int(box[1].toDouble())) : QPoint();
}

// The contextual menu the view shows for a right click at point, or null.
QMenu* contextMenuAt(ZaroWebView* web, const QPoint& point)
{
    // There is no left click first, because on a link that would follow it. The menu is returned
    // open, and the caller closes it before clicking anywhere else.
    QWidget* target = web->focusProxy() ? web->focusProxy() : web;
    QTest::mousePress(target, Qt::RightButton, {}, point);
    QTest::mouseRelease(target, Qt::RightButton, {}, point);
    QMenu* menu = nullptr;
    // The cast turns any other kind of popup into null, so the wait goes on until a real menu is
    // open or the time is up.
    waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5000);
    return menu;
}

QStringList menuTitles(QMenu* menu)
{
    QStringList titles;
    for (QAction* action : menu->actions()) titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

TEST_F(WebPageTest, RealClicksOpenTabsAndMenus)
{
    server.answer("/colony.html",
                  {"text/html",
                   "<html><head><title>Heron colony</title></head>"
                   "<body style='font-family:sans-serif;margin:20px'><h1 style='color:#2a7'>Heron colony</h1>"
                   "<p>Counted at dawn: <b>14 nests</b>. <a id='more' href='/survey.html' "
                   "style='font-size:28px'>Survey notes</a></p>"
                   "<p id='word' style='font-size:28px'>egret</p></body></html>"});
    server.answer("/survey.html", {"text/html", "<html><head><title>Survey</title></head><body>Survey</body></html>"});
    // Needed for the Ctrl-click below: with tabs off it would send the link to the desktop.
    platform::UserDefaults::standardUserDefaults().setBool(true, "UseTabs");
    BrowserWindow window;
    window.base = kbase;
    window.resize(800, 500);
    window.show();
    // Mouse events and menus need a window that is really on the screen, so nothing is clicked
    // before it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ZaroTab* tab = window.currentZaroTab();
    ZaroWebView* web = tab->setURL(server.url("/colony.html"));
    ASSERT_TRUE(waitForLoad(web));
    QTest::qWait(300);
    const QPoint link = elementCentre(web, "more");
    // A null point would click the top left corner and fail much later, with a misleading message.
    ASSERT_FALSE(link.isNull());
    QWidget* target = web->focusProxy() ? web->focusProxy() : web;

    // Ctrl-click: a tab in the background, loading the link.
    QTest::mouseClick(target, Qt::LeftButton, Qt::ControlModifier, link);
    ASSERT_TRUE(waitFor([&] { return window.zaroTabs().size() == 2; }));
    EXPECT_EQ(window.currentZaroTab(), tab);
    ASSERT_NE(window.zaroTabs().last()->webView(), nullptr);
    // The address requested is enough; the test does not wait for the survey page to load.
    EXPECT_EQ(window.zaroTabs().last()->webView()->requestedURL(), server.url("/survey.html"));
    EXPECT_TRUE(workspace.opened.isEmpty());

    // The contextual menu of the link, then of the page.
    QMenu* menu = contextMenuAt(web, link);
    ASSERT_NE(menu, nullptr);
    // The blanks in the list are turned into dashes, so it matches what menuTitles makes of
    // separators. The result is the same menu that contextMenuItems gives for a link, now reached
    // through a real click.
    EXPECT_EQ(menuTitles(menu), QStringList({"Reload", "", "Open Link In Tab", "Open Link In Browser", "",
                                             "Capture Link", "Copy Link"})
                                    .replaceInStrings(QRegularExpression("^$"), "-"));
    zarotest::keepScreenshot("web-link-menu", menu->grab().toImage());
    // Choosing "Open Link In Tab" opens one more (no modifier: no looking
    // for a tab that shows it already), in the background.
    for (QAction* action : menu->actions())
        if (action->text() == "Open Link In Tab") action->trigger();
    menu->close();
    EXPECT_EQ(window.zaroTabs().size(), 3);

    // This point is far to the right of and below the text, so the click lands on the empty page
    // and gets the page's items.
    menu = contextMenuAt(web, QPoint(700, 400));
    ASSERT_NE(menu, nullptr);
    const QStringList page = menuTitles(menu);
    EXPECT_EQ(page.value(0), "Reload");
    EXPECT_TRUE(page.contains("Open Page In Tab"));
    EXPECT_TRUE(page.contains("Capture"));
    EXPECT_TRUE(page.contains("Copy Page Address"));
    EXPECT_FALSE(page.contains("Update Captured Page")); // no record shown
    // "Capture" makes an HTML record of the page in the window's database.
    QSignalSpy finished(WebDelegate::sharedDelegate(), &WebDelegate::captureFinished);
    for (QAction* action : menu->actions())
        if (action->text() == "Capture") action->trigger();
    menu->close();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.first().first().toBool());
    const QList<KRecord*> captured = kbase->incomingGroup()->childrenWhoseTitleIsEqualToString("Heron colony");
    // The record is found by the page's title, which the capture used as its name.
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured.first()->contentType(), HTMLType);
    EXPECT_TRUE(captured.first()->source().contains("14 nests"));

    window.selectTab(tab);
    QTest::qWait(300);
    zarotest::keepScreenshot("web-live-page", window.grab().toImage());
}

TEST_F(WebPageTest, StoredPagesWithPicturesAndMarks)
{
    QImage picture(240, 160, QImage::Format_RGB32);
    {
        // The block ends the painter before the picture is saved, as an image should not be read
        // while a painter is still working on it.
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 240, 160);
        gradient.setColorAt(0, QColor(40, 110, 180));
        gradient.setColorAt(1, QColor(230, 200, 90));
        painter.fillRect(picture.rect(), gradient);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    platform::WebArchive archive(platform::WebResource(
        "<html><head><link rel='stylesheet' href='/css/site.css'></head><body>"
        "<h1>Lagoon survey</h1><img src='/img/lagoon.png'>"
        "<p>Grey herons and little egrets share the reed beds; an egret fished at the edge.</p></body></html>",
        "http://example.org/survey/index.html", "text/html", "UTF-8"));
    archive.addSubresource(platform::WebResource(png, "http://example.org/img/lagoon.png", "image/png"));
    archive.addSubresource(platform::WebResource(
        "body{font-family:sans-serif;margin:24px;background:#f4f1ea} h1{color:#2a6f97}", "http://example.org/css/site.css",
        "text/css"));
    KRecord* record = create(WebArchiveType, "Lagoon survey", QString(), archive.data());
    ASSERT_NE(record, nullptr);
    BrowserWindow window;
    window.resize(800, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ZaroTab* tab = window.currentZaroTab();
    // Set before the record, so that the word is marked once the page has loaded.
    tab->setLastTopics({"egret"});
    ASSERT_NE(tab->setRecord(record, {}), nullptr);
    ASSERT_TRUE(waitForLoad(tab->webView()));
    // Root-relative addresses come from the archive too.
    EXPECT_TRUE(waitFor([&] { return evaluate(tab->webView(), "document.images[0].naturalWidth").toInt() == 240; }));
    // The colour comes only from the archived style sheet. #f4f1ea is f4 = 244, f1 = 241 and ea =
    // 234, so these numbers mean that the sheet was found and applied.
    EXPECT_EQ(evaluate(tab->webView(), "getComputedStyle(document.body).backgroundColor").toString(),
              "rgb(244, 241, 234)");
    // The text has the word twice, once within "egrets" and once alone, which makes two marks.
    EXPECT_TRUE(waitFor([&] { return evaluate(tab->webView(), "document.querySelectorAll('mark').length").toInt() == 2; }));
    QTest::qWait(300);
    zarotest::keepScreenshot("web-stored-page", window.grab().toImage());
}

} // namespace

namespace {

// Builds the kind of item a menu action receives as its sender, with the object it is to work on.
// The parent owns it, so the items of a test go away together with their owner.
platform::ActionItem* menuItem(QObject* parent, const QVariant& object)
{
    auto* item = new platform::ActionItem(parent);
    item->setRepresentedObject(object);
    return item;
}

TEST_F(WebPageTest, MenuActionsOnPagesAndStoredRecords)
{
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(QColor(200, 60, 40));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    platform::WebArchive archive(platform::WebResource(
        "<html><head><title>Colony notes</title></head><body><p id='p'>Herons <b>nest</b> here.</p>"
        "<img src='img/red.png'></body></html>",
        "http://example.org/colony/index.html", "text/html", "UTF-8"));
    archive.addSubresource(platform::WebResource(png, "http://example.org/colony/img/red.png", "image/png"));
    KRecord* record = create(WebArchiveType, "Colony", QString(), archive.data());
    ASSERT_NE(record, nullptr);
    BrowserWindow window;
    window.base = kbase;
    window.resize(700, 400);
    window.show();
    window.setUpCurrentZaroTabForRecord(record, {});
    ZaroTab* tab = window.currentZaroTab();
    ZaroWebView* web = tab->webView();
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(waitForLoad(web));
    WebDelegate* delegate = WebDelegate::sharedDelegate();
    // One spy serves the whole test. The sizes 1, 2, 3 and 4 checked below are running totals, so
    // a new capture put in between shifts all that follow.
    QSignalSpy finished(delegate, &WebDelegate::captureFinished);
    QObject owner;
    const QVariant view = QVariant::fromValue<QObject*>(web);

    // The page's address on the clipboard.
    delegate->copyAddress(menuItem(&owner, QUrl("http://example.org/colony/index.html")));
    EXPECT_EQ(varno::stringFromPasteboard(platform::Pasteboard::generalPasteboard()),
              "http://example.org/colony/index.html");

    // The picture comes from the archive as it was stored.
    delegate->captureImage(menuItem(&owner, QVariantMap{{"View", view},
                                                         {"ImageURL", QUrl("http://example.org/colony/img/red.png")}}));
    // No waiting: the picture is taken out of the archive at hand, so the capture is over when the
    // call returns. Its record is named "red.png", after the last part of the address.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.last().first().toBool());
    QList<KRecord*> made = kbase->incomingGroup()->childrenWhoseTitleIsEqualToString("red.png");
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first()->contentType(), PictureType);

    // A note of the selection, as rich text.
    evaluate(web, "var r = document.createRange(); r.selectNodeContents(document.getElementById('p'));"
                  "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); true");
    // The note takes what is selected in the page, so the selection has to be made first. Its text
    // comes from the engine, hence the wait.
    delegate->captureNote(menuItem(&owner, view));
    ASSERT_TRUE(waitFor([&] { return finished.size() == 2; }));
    EXPECT_TRUE(finished.last().first().toBool());
    // The note is named after the page's title, "Colony notes", and not after the record shown,
    // which is called "Colony".
    made = kbase->incomingGroup()->childrenWhoseTitleIsEqualToString("Colony notes");
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first()->contentType(), RTFType);

    // The page as PDF.
    delegate->capturePDF(menuItem(&owner, view));
    ASSERT_TRUE(waitFor([&] { return finished.size() == 3; }, 15000));
    EXPECT_TRUE(finished.last().first().toBool());
    EXPECT_EQ(kbase->incomingGroup()->numberOfChildrenOfType(PDFType), 1u);

    // The stored page, edited, goes back into its record.
    evaluate(web, "document.getElementById('p').textContent = 'Grey herons nest here.'; true");
    // Writes the page as it stands in the view back into the record. It runs after the script has
    // changed the paragraph, since the record can only receive what the document holds at that
    // moment.
    delegate->updateStoredPage(menuItem(&owner, view));
    ASSERT_TRUE(waitFor([&] { return finished.size() == 4; }));
    EXPECT_TRUE(finished.last().first().toBool());
    EXPECT_TRUE(QString::fromUtf8(record->webArchive().mainResource().data()).contains("Grey herons nest here."));
    // Only the main resource is replaced. The picture stored with the page has to survive the
    // update.
    EXPECT_EQ(record->webArchive().subresources().size(), 1);

    // "Open Link In Tab" with its request; a request without a window beeps.
    const int beeps = delegate->beepCount();
    delegate->openLinkInTab(menuItem(&owner, QVariantMap{{"URL", QUrl("http://127.0.0.1:9/a.html")},
                                                          {"window", QVariant::fromValue<QObject*>(&window)},
                                                          {"Referrer", "http://example.org/colony/index.html"}}));
    EXPECT_EQ(window.zaroTabs().size(), 2);
    // Opened from the menu, the new tab stays in the background and the stored page stays
    // selected.
    EXPECT_EQ(window.currentZaroTab(), tab);
    delegate->openLinkInTab(menuItem(&owner, QVariantMap{{"URL", QUrl("http://127.0.0.1:9/a.html")}}));
    EXPECT_EQ(delegate->beepCount(), beeps + 1);
    // The browser gets web addresses, never local programs.
    delegate->openLinkInBrowser(menuItem(&owner, QUrl("https://example.org/")));
    delegate->openLinkInBrowser(menuItem(&owner, QUrl::fromLocalFile("/usr/bin/env")));
    // Just the web address was passed on. The local file added the second beep, on top of the one
    // for the request without a window.
    EXPECT_EQ(workspace.opened, QList<QUrl>{QUrl("https://example.org/")});
    EXPECT_EQ(delegate->beepCount(), beeps + 2);

    // Reloading: the page again; a view that shows nothing loads the default.
    QSignalSpy loads(web, &QWebEngineView::loadFinished);
    delegate->reload(menuItem(&owner, view));
    EXPECT_TRUE(loads.wait(10000));
    ZaroWebView blank;
    // With neither a page nor a default address there is nothing to load, and the answer is false.
    // The next line gives a default and gets true.
    EXPECT_FALSE(delegate->reloadWebView(&blank));
    EXPECT_TRUE(delegate->reloadWebView(&blank, QUrl("http://127.0.0.1:9/default.html")));
    EXPECT_EQ(blank.requestedURL(), QUrl("http://127.0.0.1:9/default.html"));
}

TEST_F(WebPageTest, ScriptsResizeOnlyTheWindowsTheyMay)
{
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    KRecord* record = create(HTMLType, "Page", QString(), "<html><body>page</body></html>");
    // The columns are single, popUp, record, block and resized. The last two rows differ only in
    // the record: with blocking on, a pop-up may be resized while it shows a bare page, but not
    // once it shows a record.
    const struct {
        bool single;
        bool popUp;
        KRecord* record;
        bool block;
        bool resized;
    } cases[] = {
        {false, false, nullptr, false, false}, {true, false, record, false, true}, {true, true, nullptr, true, true},
        {true, true, record, true, false},
    };
    for (const auto& c : cases) {
        defaults.setBool(c.block, "blockResizingOfWindows");
        BrowserWindow browser;
        SingleWindow single;
        // Both windows are made in each round and one is picked through their common base, so the
        // rest of the loop is the same for either kind.
        ZaroWindow& window = c.single ? static_cast<ZaroWindow&>(single) : browser;
        // The delegate learns from this property that the window was opened as a pop-up.
        window.setProperty("popUp", c.popUp);
        window.resize(500, 300);
        window.show();
        ZaroWebView* web = c.record ? qobject_cast<ZaroWebView*>(window.setUpCurrentZaroTabForRecord(c.record, {}))
                                    : window.currentZaroTab()->setURL(QUrl("http://127.0.0.1:9/popup.html"));
        ASSERT_NE(web, nullptr);
        // The wanted frame keeps the window's position and changes only its size, so the outcome
        // depends on nothing but the size.
        const QRect wanted(window.x(), window.y(), 320, 240);
        EXPECT_EQ(WebDelegate::sharedDelegate()->setFrame(web, wanted), c.resized);
        // The window itself is compared as well as the answer. A refusal must leave it at 500 by
        // 300, not merely return false.
        EXPECT_EQ(window.geometry().size() == QSize(320, 240), c.resized);
    }
    defaults.setBool(false, "blockResizingOfWindows");
}

TEST_F(WebPageTest, AboutPagesShowTheRecordsAddress)
{
    KRecord* bookmark = create(BookmarkType, "Colony", QString());
    ASSERT_NE(bookmark, nullptr);
    bookmark->setURL(varno::URLValue::URLWithString(server.url("/colony.html").toString()));
    BrowserWindow window;
    auto* bar = new RecordingBar;
    window.setNavigationBar(bar);
    window.show();
    ZaroTab* tab = window.currentZaroTab();
    ASSERT_NE(tab->setRecord(bookmark, {}), nullptr);
    ZaroWebView* web = tab->webView();
    ASSERT_NE(web, nullptr);
    // The result is ignored on purpose: it does not matter whether this page loads, only that its
    // load is over before the next one starts.
    waitForLoad(web);
    web->setUrl(QUrl("about:blank"));
    waitForLoad(web);
    // Cleared so that the entries from the two loads cannot pass for the one caused by the call
    // below.
    bar->links.clear();
    tab->webViewProgress(web, ZaroTab::WebProgress::Estimate, 0.5);
    ASSERT_FALSE(bar->links.isEmpty());
    // While the view shows about:blank, the bar gets the address of the bookmark and not that of
    // the blank page. The progress of 0.5 is passed through unchanged.
    EXPECT_EQ(bar->links.last().link, bookmark->stringURL());
    EXPECT_DOUBLE_EQ(bar->links.last().progress, 0.5);
    // Another tab's view is none of this tab's business.
    ZaroWebView other;
    bar->links.clear();
    // The tab compares the sending view with its own and drops the call. Without that check, a
    // late message from another view could overwrite the address and the title of this tab.
    tab->webViewProgress(&other, ZaroTab::WebProgress::Estimate, 0.5);
    tab->webViewDidReceiveTitle(&other, "Elsewhere");
    EXPECT_TRUE(bar->links.isEmpty());
    EXPECT_NE(tab->title(), "Elsewhere");
}

} // namespace
