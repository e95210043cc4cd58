// Tabs showing stored pages and web links in the web view: stored pages come
// from memory and stay offline and script-free, clicked links go to the
// window.
#include "tests/windows/WindowsTestSupport.h"
#include "tests/support/TestImages.h"

#include "Zaro/windows/ZaroWebView.h"
#include "tests/support/WebScripts.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineScript>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// The spy only sees signals emitted after this call, so call it right after starting a load and
// before anything else runs the event loop. A loadFinished that has already fired would be missed
// and the wait would run out. False means either that the page reported failure or that nothing
// arrived within 15 seconds.
bool waitForLoad(ZaroWebView* web)
{
    QSignalSpy spy(web, &QWebEngineView::loadFinished);
    if (!spy.wait(15000)) return false;
    return spy.first().first().toBool();
}

// toPlainText answers through a callback, so the helper waits for it and hands the text back as an
// ordinary return value.
QString pageText(ZaroWebView* web)
{
    return zarotest::waitForAnswer<QString>([&](auto callback) { web->page()->toPlainText(callback); },
                                            10000);
}

// Runs in ApplicationWorld, which shares the DOM with the page but not its script variables, so
// tests can inspect pages whose own scripts do not run. Callers take an invalid QVariant to mean
// that no answer came.
QVariant evaluate(ZaroWebView* web, const QString& script)
{
    return zarotest::evaluateScript(web->page(), script, QWebEngineScript::ApplicationWorld, 4000);
}

// The 60 pixel width is what the archive test looks for as naturalWidth, and the save test
// compares these bytes exactly, so repeated calls must give the same encoding.
QByteArray redPng()
{
    return zarotest::pngBytes(60, 60, QColor(220, 20, 20));
}

TEST(WebViewAddresses, ArchiveURLsStandForTheOriginal)
{
    // The samples cover a plain path, a port with a query, a bare site root and a file address,
    // since each part has to survive the round trip.
    const char* urls[] = {"http://example.org/birds/heron.html", "https://example.org:8443/a/b.png?x=1",
                          "http://example.org/", "file:///home/user/page.html"};
    for (const char* text : urls) {
        const QUrl original(QString::fromLatin1(text));
        const QUrl stored = ZaroWebView::archiveURL(7, original);
        EXPECT_EQ(stored.scheme(), "zaro-archive");
        EXPECT_EQ(ZaroWebView::archiveIdOfURL(stored), 7);
        EXPECT_EQ(ZaroWebView::originalURL(stored), original) << text;
    }
    // A relative link inside a stored page resolves as it did on the web.
    const QUrl stored = ZaroWebView::archiveURL(3, QUrl("http://example.org/birds/heron.html"));
    // The archive address has to keep the original path as its own path: "img/egret.png" then
    // replaces "heron.html" and stays under /birds/. The root link below replaces the whole path,
    // so the original scheme and host must be held outside it.
    EXPECT_EQ(ZaroWebView::originalURL(stored.resolved(QUrl("img/egret.png"))),
              QUrl("http://example.org/birds/img/egret.png"));
    // So does one from the root of its site.
    EXPECT_EQ(ZaroWebView::originalURL(stored.resolved(QUrl("/css/site.css"))), QUrl("http://example.org/css/site.css"));
    // An address of any other scheme passes through unchanged, unlike the unknown origin below,
    // which gives an empty QUrl.
    EXPECT_EQ(ZaroWebView::originalURL(QUrl("https://example.org/x")), QUrl("https://example.org/x"));
    // Addresses of ours that name no known origin stand for nothing.
    EXPECT_EQ(ZaroWebView::archiveIdOfURL(QUrl("zaro-archive://a3/http/example.org/")), 0);
    EXPECT_EQ(ZaroWebView::originalURL(QUrl("zaro-archive://a3o99999/x")), QUrl());
}

TEST(WebViewNavigation, ClickedLinksAreHandedOnAndNeverNavigate)
{
    ZaroWebView web;
    QSignalSpy clicked(&web, &ZaroWebView::linkClicked);
    using N = ZaroWebView::Navigation;
    const QUrl stored = ZaroWebView::archiveURL(2, QUrl("http://example.org/next.html"));
    // The click is refused as a navigation and reported by signal instead, and the signal carries
    // the original web address rather than the archive one.
    EXPECT_FALSE(web.acceptNavigation(stored, N::LinkClicked, true));
    // An assertion, because the next line reads the first entry and the list must not be empty.
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.first().first().toUrl(), QUrl("http://example.org/next.html"));
    // Local files are refused for either value of the last argument, while a web address is
    // accepted with false.
    EXPECT_FALSE(web.acceptNavigation(QUrl::fromLocalFile("/usr/bin/xterm"), N::Other, false));
    EXPECT_FALSE(web.acceptNavigation(QUrl::fromLocalFile("/tmp/run.sh"), N::Other, true));
    EXPECT_TRUE(web.acceptNavigation(QUrl("https://example.org/frame"), N::Other, false));
    // Still one signal: refusing a local file does not report it as a clicked link.
    EXPECT_EQ(clicked.size(), 1);
}

TEST_F(WindowsTest, HtmlRecordsShowAsPagesWithoutScripts)
{
    BrowserWindow window;
    window.resize(700, 500);
    window.show();
    ZaroTab* tab = window.currentZaroTab();
    // The script would overwrite the paragraph, so finding the original sentence later shows that
    // it did not run.
    const QByteArray html =
        "<html><head><title>Heron page</title></head><body><h1>Grey heron</h1>"
        "<p id='p'>Stands in the shallows.</p>"
        "<script>document.getElementById('p').textContent = 'script ran';</script></body></html>";
    KRecord* page = create(HTMLType, "Heron page", QString(), html);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(tab->setRecord(page, {}), nullptr);
    ASSERT_NE(tab->webView(), nullptr);
    EXPECT_FALSE(tab->isEditable());
    EXPECT_TRUE(tab->isHTML());
    ASSERT_TRUE(waitForLoad(tab->webView()));
    const QString text = pageText(tab->webView());
    EXPECT_TRUE(text.contains("Stands in the shallows.")) << text.toStdString();
    EXPECT_FALSE(text.contains("script ran"));
    // The word is not in the page, so a true result does not mean that a match was found.
    EXPECT_TRUE(tab->highlightStrings({"no-such-word"}, false));
    EXPECT_TRUE(tab->zoomWebViewIn());
    EXPECT_GT(tab->webView()->zoomFactor(), 1.0);
    EXPECT_TRUE(tab->zoomWebViewToActualSize());
    // The second reset returns false because the zoom is already at actual size; the result tells
    // whether anything changed.
    EXPECT_FALSE(tab->zoomWebViewToActualSize());

    // Source and page switch places.
    ASSERT_TRUE(tab->toggleViewForRecord(page, true));
    // Toggling swaps one view for the other and webView() becomes null, so fetch the view from the
    // tab again after each toggle instead of keeping a pointer.
    ASSERT_NE(tab->textView(), nullptr);
    EXPECT_EQ(tab->webView(), nullptr);
    EXPECT_TRUE(tab->textView()->toPlainText().contains("<h1>Grey heron</h1>"));
    EXPECT_TRUE(tab->isEditable());
    EXPECT_EQ(tab->record(), page);
    ASSERT_TRUE(tab->toggleViewForRecord(page, true));
    EXPECT_NE(tab->webView(), nullptr);
    EXPECT_FALSE(tab->isEditable()); // a page from source is not editable
    KRecord* text2 = create(PlainTextType, "Plain", "words");
    // Plain text has no page form to switch to, so the toggle is refused.
    EXPECT_FALSE(tab->toggleViewForRecord(text2, true));
}

TEST_F(WindowsTest, WebArchivesAreServedFromTheArchive)
{
    BrowserWindow window;
    window.resize(700, 500);
    window.show();
    ZaroTab* tab = window.currentZaroTab();
    // The picture is written to disk first, so its failure to show cannot be put down to a missing
    // file.
    const QString local = QUrl::fromLocalFile(writePicture("local.png")).toString();
    platform::WebResource main(
        "<html><body style='margin:0;background:#fff'><img src='img/red.png' width='300' height='300'>"
        "<img src='" + local.toUtf8() + "'><p>Archived colony page</p></body></html>",
        "http://example.org/colony/index.html", "text/html", "UTF-8");
    platform::WebArchive archive(main);
    // The subresource is stored under its absolute address. "img/red.png" in a page at
    // /colony/index.html resolves to /colony/img/red.png, and the two must match for the picture
    // to be found.
    archive.addSubresource(
        platform::WebResource(redPng(), "http://example.org/colony/img/red.png", "image/png"));
    KRecord* record = create(WebArchiveType, "Colony", QString(), archive.data());
    ASSERT_NE(record, nullptr);
    ASSERT_NE(tab->setRecord(record, {}), nullptr);
    ASSERT_NE(tab->webView(), nullptr);
    ASSERT_TRUE(waitForLoad(tab->webView()));
    // The view reports the original address, which is also what the window uses to find the tab.
    EXPECT_EQ(tab->webView()->shownURL(), QUrl("http://example.org/colony/index.html"));
    EXPECT_EQ(window.zaroTabForURL(QUrl("http://example.org/colony/index.html")), tab);
    EXPECT_TRUE(pageText(tab->webView()).contains("Archived colony page"));

    // The picture came from the archive (its natural width is the PNG's).
    int width = -1;
    // The picture may still be decoding after the page has loaded, so this asks up to 40 times
    // with 100 ms pauses. No answer gives -1 and an incomplete picture gives 0; both lead to
    // another try.
    for (int attempt = 0; attempt < 40 && width <= 0; ++attempt) {
        const QVariant answer =
            evaluate(tab->webView(), "document.images[0].complete ? document.images[0].naturalWidth : 0");
        width = answer.isValid() ? answer.toInt() : -1;
        if (width <= 0) QTest::qWait(100);
    }
    // The markup lays the picture out at 300 pixels, but naturalWidth ignores that and gives the
    // PNG's own 60.
    EXPECT_EQ(width, 60);
    // A stored page cannot reach local files.
    const QVariant localWidth = evaluate(tab->webView(), "document.images[1].naturalWidth");
    // Checked first because an invalid QVariant also converts to 0, which would look like a
    // blocked picture.
    ASSERT_TRUE(localWidth.isValid());
    EXPECT_EQ(localWidth.toInt(), 0);
    // The same address clicked again selects the tab that shows it.
    ZaroTab* other = window.createTab();
    // Another tab is made current so that the click has to switch back to the first one.
    window.selectTab(other);
    EXPECT_EQ(window.openClickedURL(QUrl("http://example.org/colony/index.html"), {}, false, false),
              ZaroWindow::LinkTarget::SelectedExisting);
    EXPECT_EQ(window.currentZaroTab(), tab);
}

// Types text at the start of the paragraph "p"; the editing command does
// nothing where the page cannot be edited.
void typeAtStart(ZaroWebView* web, const char* text)
{
    // The text is placed inside a single-quoted script string as it is, so it must hold no quotes,
    // backslashes or line breaks. The selection is collapsed to offset 0 of the paragraph's first
    // text node, which therefore has to exist. The closing "true" gives the evaluation a simple
    // value to return.
    evaluate(web, QStringLiteral("var p = document.getElementById('p');"
                                 "document.getSelection().collapse(p.firstChild, 0);"
                                 "document.execCommand('insertText', false, '%1'); true")
                      .arg(QString::fromUtf8(text)));
}

// The paragraph "p" begins with a text node, as typeAtStart needs, and the picture's relative src
// lets the save test see whether markup is kept as written.
platform::WebArchive colonyArchive()
{
    platform::WebResource main("<!DOCTYPE html><html><head><title>Colony</title></head><body>"
                               "<p id='p'>Herons nest here.</p><img src='img/red.png'></body></html>",
                               "http://example.org/colony/index.html", "text/html", "UTF-8");
    platform::WebArchive archive(main);
    archive.addSubresource(
        platform::WebResource(redPng(), "http://example.org/colony/img/red.png", "image/png"));
    return archive;
}

TEST(WebViewEditing, ArchiveAddressesInEditedMarkupBecomeTheOriginalOnes)
{
    // Our addresses as the page's markup holds them.
    const auto at = [](int archive, const char* original) {
        // Building the addresses with archiveURL keeps the cases independent of how an origin is
        // encoded.
        return ZaroWebView::archiveURL(archive, QUrl(QString::fromLatin1(original))).toString();
    };
    // A null expected value means that the markup must come back unchanged. Only addresses of the
    // given archive are rewritten: with archive 4, an address made for archive 5 stays. The last
    // case has two origins in bare text, so the rewriting cannot rely on quotes or on a single
    // origin.
    const struct {
        QString html;
        int archive;
        const char* expected;
    } cases[] = {
        {"<img src=\"" + at(4, "http://example.org/img/a.png") + "\">", 4, "<img src=\"http://example.org/img/a.png\">"},
        {"<a href='" + at(4, "https://example.org:8443/x?q=1") + "'>", 4, "<a href='https://example.org:8443/x?q=1'>"},
        {"<img src=\"" + at(5, "http://example.org/b.png") + "\">", 4, // another page's: kept
         nullptr},
        {"<p>relative <img src='img/a.png'></p>", 4, "<p>relative <img src='img/a.png'></p>"},
        {at(4, "http://h/") + " and " + at(4, "ftp://g/"), 4, "http://h/ and ftp://g/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZaroWebView::withOriginalURLs(c.html, c.archive), c.expected ? QString(c.expected) : c.html)
            << c.html.toStdString();
}

TEST_F(WindowsTest, StoredPagesAreEditedInPlaceOnlyWhereAllowed)
{
    KRecord* archived = create(WebArchiveType, "Colony", QString(), colonyArchive().data());
    KRecord* html = create(HTMLType, "Page", QString(), "<html><body><p id='p'>Plain page</p></body></html>");
    ASSERT_TRUE(archived && html);
    ZaroTab::ShowOptions fixed;
    fixed.isStatic = true;
    const struct {
        const char* name;
        KRecord* record;
        bool searchWindow;
        bool isStatic;
        bool editable;
    } cases[] = {
        {"web archive", archived, false, false, true},
        {"web archive, static", archived, false, true, false},
        {"web archive in a search window", archived, true, false, false},
        {"HTML record", html, false, false, false},
    };
    // Each case gets new windows, so no view or edit state carries over from the one before.
    for (const auto& c : cases) {
        BrowserWindow browser;
        SearchWindow search;
        // The cast gives both branches a common type; the reference then binds to one of the two
        // existing windows.
        ZaroWindow& window = c.searchWindow ? static_cast<ZaroWindow&>(search) : browser;
        window.resize(600, 400);
        window.show();
        window.setUpCurrentZaroTabForRecord(c.record, c.isStatic ? fixed : ZaroTab::ShowOptions{});
        ZaroTab* tab = window.currentZaroTab();
        ASSERT_NE(tab->webView(), nullptr) << c.name;
        ASSERT_TRUE(waitForLoad(tab->webView())) << c.name;
        EXPECT_EQ(tab->isEditable(), c.editable) << c.name;
        EXPECT_EQ(tab->webView()->isEditable(), c.editable) << c.name;
        // Asks the page itself, since the flags on the tab and the view could agree while the
        // document differs.
        EXPECT_EQ(evaluate(tab->webView(), "document.designMode").toString(),
                  c.editable ? "on" : "off")
            << c.name;
        if (!c.editable) {
            EXPECT_FALSE(tab->saveEditedWebPage()) << c.name;
            typeAtStart(tab->webView(), "Grey ");
            // Gives a change notice time to arrive; without the pause the check for no
            // modification could pass too early.
            QTest::qWait(100);
            EXPECT_FALSE(tab->isModified()) << c.name;
            EXPECT_FALSE(evaluate(tab->webView(), "document.body.textContent").toString().contains("Grey"))
                << c.name;
        }
    }

    // A page of the web never becomes editable.
    ZaroWebView web;
    // The address is an ordinary web one, not a stored page, so the request to make it editable
    // has no effect, whether or not the load succeeds.
    web.loadURL(QUrl("http://127.0.0.1:9/page.html"));
    web.setEditable(true);
    EXPECT_FALSE(web.isEditable());
}

TEST_F(WindowsTest, AnEditedArchivePageIsSavedWithItsPictures)
{
    KRecord* record = create(WebArchiveType, "Colony", QString(), colonyArchive().data());
    ASSERT_NE(record, nullptr);
    BrowserWindow window;
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setUpCurrentZaroTabForRecord(record, {});
    ZaroTab* tab = window.currentZaroTab();
    ZaroWebView* web = tab->webView();
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(waitForLoad(web));
    ASSERT_EQ(evaluate(web, "document.designMode").toString(), "on");
    EXPECT_FALSE(tab->isModified());

    // The user types at the start of the paragraph (through the editing
    // commands typing uses).
    QSignalSpy edited(web, &ZaroWebView::contentsEdited);
    typeAtStart(web, "Grey ");
    // The signal reaches the view some time after the command has run, so this waits up to 100
    // times 20 ms, about two seconds.
    for (int i = 0; i < 100 && edited.isEmpty(); ++i) QTest::qWait(20);
    EXPECT_FALSE(edited.isEmpty());
    EXPECT_TRUE(tab->isModified());
    EXPECT_EQ(evaluate(web, "document.getElementById('p').textContent").toString(), "Grey Herons nest here.");

    // Saving writes the edited page back into the record and clears the modified state; the checks
    // below read it from the record, not from the view.
    ASSERT_TRUE(tab->saveEditedWebPage());
    EXPECT_FALSE(tab->isModified());
    const platform::WebArchive saved = record->webArchive();
    ASSERT_FALSE(saved.isNull());
    const QString source = QString::fromUtf8(saved.mainResource().data());
    EXPECT_TRUE(source.contains("Grey Herons nest here.")) << source.toStdString();
    // The relative src is saved as it was written, not expanded to an absolute address.
    EXPECT_TRUE(source.contains("src=\"img/red.png\"")) << source.toStdString();
    EXPECT_FALSE(source.contains("zaro-archive"));
    // Editing mode is a state of the live document and must not end up in the stored source.
    EXPECT_FALSE(source.contains("designMode"));
    EXPECT_EQ(saved.mainResource().url(), "http://example.org/colony/index.html");
    ASSERT_EQ(saved.subresources().size(), 1);
    // The picture was not edited, so its bytes have to come through the save unchanged.
    EXPECT_EQ(saved.subresources().first().data(), redPng());
}

TEST_F(WindowsTest, AnUnknownPackageWithOnlyAnHtmlPreviewShowsItReadOnly)
{
    BrowserWindow window;
    ZaroTab* tab = window.currentZaroTab();
    const QString package = path("Sketch.pkgdoc");
    QDir().mkpath(package + "/QuickLook");
    QFile file(package + "/QuickLook/Preview.html");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Byte E9 is é in Latin 1 but is not valid UTF-8 here, and the page declares no charset. The
    // last check therefore also covers how the preview's text is decoded.
    file.write("<html><body><p>Sketch preview \xe9t\xe9</p></body></html>"); // Latin 1
    // Closing flushes the text to disk before the record is shown and the preview is read.
    file.close();
    KRecord* unknown = create(UnknownType, "Sketch", QString(), QByteArray(), package);
    ASSERT_NE(unknown, nullptr);
    ASSERT_NE(tab->setRecord(unknown, {}), nullptr);
    ASSERT_NE(tab->webView(), nullptr);
    EXPECT_TRUE(tab->isReadOnly());
    EXPECT_FALSE(tab->isEditable());
    ASSERT_TRUE(waitForLoad(tab->webView()));
    EXPECT_TRUE(pageText(tab->webView()).contains(QString::fromUtf8("Sketch preview été")));
}

} // namespace

namespace {

TEST_F(WindowsTest, CtrlClickedLinksOpenInBackgroundTabsShiftSelectsThem)
{
    // The value comes first and the key second. It is set before the window is made, so the window
    // starts with tabs turned on.
    platform::UserDefaults::standardUserDefaults().setBool(true, "UseTabs");
    BrowserWindow window;
    ZaroTab* first = window.currentZaroTab();
    // Nothing listens on port 9 of the loopback: the pages fail at once.
    const QUrl a("http://127.0.0.1:9/a.html");
    const QUrl b("http://127.0.0.1:9/b.html");
    // Control alone adds a tab but leaves the first one current.
    EXPECT_EQ(window.openClickedURL(a, Qt::ControlModifier, false, false),
              ZaroWindow::LinkTarget::NewBackgroundTab);
    ASSERT_EQ(window.zaroTabs().size(), 2);
    EXPECT_EQ(window.currentZaroTab(), first);
    ASSERT_NE(window.zaroTabs().last()->webView(), nullptr);
    // The tab is found by its address without waiting for a load, so a page that fails can still
    // be found.
    EXPECT_EQ(window.zaroTabForURL(a), window.zaroTabs().last());

    // Adding Shift also selects the new tab, which is appended at the end.
    EXPECT_EQ(window.openClickedURL(b, Qt::ControlModifier | Qt::ShiftModifier, false, false),
              ZaroWindow::LinkTarget::NewSelectedTab);
    ASSERT_EQ(window.zaroTabs().size(), 3);
    EXPECT_EQ(window.currentZaroTab(), window.zaroTabs().last());
    EXPECT_TRUE(workspace.opened.isEmpty());

    // A plain click replaces the current tab's page.
    const QUrl c("http://127.0.0.1:9/c.html");
    EXPECT_EQ(window.openClickedURL(c, {}, false, false), ZaroWindow::LinkTarget::CurrentTab);
    // The count stays at three because the page is shown in the tab that Shift had selected.
    EXPECT_EQ(window.zaroTabs().size(), 3);
    EXPECT_EQ(window.currentZaroTab()->webView()->shownURL(), c);
}

} // namespace
