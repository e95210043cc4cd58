// The web delegate's decisions: the contextual menu of web content, where
// clicked links and pages' requests go, which windows a script may resize,
// and the tab's answers about archives, item links and the user agent.
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/windows/WebDelegate.h"
#include "Zaro/windows/ZaroWebView.h"
#include "platform/PropertyList.h"
#include "platform/WebArchive.h"

#include <QtCore/QDir>
#include <QtPdf/QPdfPageNavigator>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// The titles of the items, "-" for a separator.
QStringList titles(const QList<WebMenuItem>& items)
{
    // Flattening the items to strings lets one list comparison check wording, order and grouping
    // together. A separator never contributes its title, so two separators in a row would show up
    // as two dashes and fail the comparison.
    QStringList out;
    for (const WebMenuItem& item : items) out << (item.isSeparator() ? QStringLiteral("-") : item.title);
    return out;
}

// Returns a pointer into the caller's list, so the list must stay alive and unchanged while the
// result is used. Passing a temporary list would leave the pointer dangling, which is why the
// tests keep the items in a local first. The first match wins, and a title that is absent gives
// null.
const WebMenuItem* find(const QList<WebMenuItem>& items, const QString& title)
{
    for (const WebMenuItem& item : items)
        if (item.title == title) return &item;
    return nullptr;
}

// The common starting point of the menu tests: an ordinary web page in a window that takes
// captures and titles. Everything not set here keeps its default, so a case only has to state what
// differs from this page. The frame has the page's own address.
WebMenuContext pageContext()
{
    WebMenuContext c;
    c.pageURL = QUrl("http://example.org/birds/index.html");
    c.frameURL = c.pageURL;
    c.captureAllowed = true;
    c.inZaroWindow = true;
    c.windowSetsTitle = true;
    return c;
}

TEST(WebContextMenu, ItemsForWhatWasClicked)
{
    // The folder has to exist on disk, otherwise the folder case would only repeat the missing
    // file case. mkpath also succeeds when the folder is there already, so a second run works the
    // same.
    const QString folder = QDir::tempPath() + "/a-folder";
    QDir().mkpath(folder);
    const struct {
        const char* name;
        // Each case edits a context through this function. It is a std::function and not a plain
        // function pointer, because the folder case captures the path.
        std::function<void(WebMenuContext&)> setUp;
        QStringList expected;
    } cases[] = {
        {"the page", [](WebMenuContext&) {},
         {"Reload", "-", "Open Page In Tab", "Open Page In Browser", "-", "Capture", "Capture PDF", "Capture Web Archive",
          "Capture Page Address", "Copy Page Address"}},
        {"the page while it loads, with history",
         [](WebMenuContext& c) {
             // Loading swaps the first item, Reload, for StopLoading and leaves the rest of the
             // page block alone. History adds Back and Forward after a separator at the very end.
             c.isLoading = true;
             c.canGoBack = true;
             c.canGoForward = true;
         },
         {"StopLoading", "-", "Open Page In Tab", "Open Page In Browser", "-", "Capture", "Capture PDF",
          "Capture Web Archive", "Capture Page Address", "Copy Page Address", "-", "Back", "Forward"}},
        {"the page, capture database read-only", [](WebMenuContext& c) { c.captureAllowed = false; },
         {"Reload", "-", "Open Page In Tab", "Open Page In Browser", "-", "Copy Page Address"}},
        {"the page of a stored archive",
         [](WebMenuContext& c) {
             // Both flags together yield "Update Captured Archive" as the last item of the page
             // block. The next case shows that a read-only window removes the update item.
             c.canUpdateStoredPage = true;
             c.storedPageIsArchive = true;
         },
         {"Reload", "-", "Open Page In Tab", "Open Page In Browser", "-", "Capture", "Capture PDF", "Capture Web Archive",
          "Capture Page Address", "Copy Page Address", "Update Captured Archive"}},
        {"the stored page of an HTML record in a read-only window",
         [](WebMenuContext& c) {
             // Being read-only takes away the update item only. The Capture items stay, because
             // they follow captureAllowed and not the state of the window the page is shown in.
             c.canUpdateStoredPage = true;
             c.readOnly = true;
         },
         {"Reload", "-", "Open Page In Tab", "Open Page In Browser", "-", "Capture", "Capture PDF", "Capture Web Archive",
          "Capture Page Address", "Copy Page Address"}},
        {"a link", [](WebMenuContext& c) { c.linkURL = QUrl("https://example.org/heron.html"); },
         {"Reload", "-", "Open Link In Tab", "Open Link In Browser", "-", "Capture Link", "Copy Link"}},
        {"a link to a missing file is none", [](WebMenuContext& c) { c.linkURL = QUrl::fromLocalFile("/no/such/file.html"); },
         {"Reload", "-", "Open Page In Tab", "Open Page In Browser", "-", "Capture", "Capture PDF",
          "Capture Web Archive", "Capture Page Address", "Copy Page Address", "Copy Link"}},
        {"a link to a folder is none", [folder](WebMenuContext& c) { c.linkURL = QUrl::fromLocalFile(folder); },
         {"Reload", "-", "Open Page In Tab", "Open Page In Browser", "-", "Capture", "Capture PDF",
          "Capture Web Archive", "Capture Page Address", "Copy Page Address", "Copy Link"}},
        {"a picture",
         [](WebMenuContext& c) {
             // A picture that is no link adds its own blocks behind the complete page block: first
             // the item that opens it, then the items that capture and copy it.
             c.hasImage = true;
             c.imageURL = QUrl("http://example.org/birds/egret.png");
         },
         {"Reload", "-", "Open Page In Tab", "Open Page In Browser", "-", "Capture", "Capture PDF", "Capture Web Archive",
          "Capture Page Address", "Copy Page Address", "-", "Open Image In Tab", "-", "Capture Image", "Copy Image",
          "Copy Image Address"}},
        {"a picture inside a link",
         [](WebMenuContext& c) {
             // With both a link and a picture under the pointer, the link block takes the place of
             // the page block, and the picture blocks follow unchanged. The page's own Capture
             // items are therefore missing here.
             c.linkURL = QUrl("https://example.org/heron.html");
             c.hasImage = true;
             c.imageURL = QUrl("http://example.org/birds/egret.png");
         },
         {"Reload", "-", "Open Link In Tab", "Open Link In Browser", "-", "Capture Link", "Copy Link", "-",
          "Open Image In Tab", "-", "Capture Image", "Copy Image", "Copy Image Address"}},
        {"a selected word",
         [](WebMenuContext& c) {
             // A single word earns the two items that carry it in their titles, the tag and the
             // "See" item. A phrase gets "Search Phrase" and "See Selected Text" in their place,
             // as the phrase case below shows.
             c.isSelected = true;
             c.selectedText = "heron";
         },
         {"Reload", "-", "Open Page In Tab", "Open Page In Browser", "-", "Capture", "Capture PDF", "Capture Web Archive",
          "Capture Page Address", "Copy Page Address", "-", "Capture Note", "Set Title", "Copy", "Add tag \"heron\"",
          "See \"heron\""}},
        {"a selected word in a read-only window",
         [](WebMenuContext& c) {
             // Compared with the case before, the read-only window loses "Set Title" and the tag
             // item. "Capture Note", "Copy" and the "See" item remain.
             c.isSelected = true;
             c.selectedText = "heron";
             c.readOnly = true;
         },
         {"Reload", "-", "Open Page In Tab", "Open Page In Browser", "-", "Capture", "Capture PDF", "Capture Web Archive",
          "Capture Page Address", "Copy Page Address", "-", "Capture Note", "Copy", "See \"heron\""}},
        {"a selected phrase, nothing to capture into",
         [](WebMenuContext& c) {
             // The selection has blanks at both ends and one inside. The inner one makes it a
             // phrase, so no tag item appears. Without a database to capture into, "Capture Note"
             // is gone as well, while "Set Title" stays.
             c.isSelected = true;
             c.selectedText = "  grey heron ";
             c.captureAllowed = false;
         },
         {"Reload", "-", "Open Page In Tab", "Open Page In Browser", "-", "Copy Page Address", "-", "Set Title", "Copy",
          "Search Phrase", "See Selected Text"}},
        {"a selected address is a link",
         [](WebMenuContext& c) {
             // No linkURL is set: the selected text alone is recognised as an address and brings
             // the link block. "Copy Link" is absent, unlike in the case of a real link, and the
             // selection items treat the address as a phrase.
             c.isSelected = true;
             c.selectedText = "https://example.org/egret.html";
         },
         {"Reload", "-", "Open Link In Tab", "Open Link In Browser", "-", "Capture Link", "-", "Capture Note", "Set Title",
          "Copy", "Search Phrase", "See Selected Text"}},
        {"a selection in an editable page with a highlight item",
         [](WebMenuContext& c) {
             // Outside a Zaro window the word gets neither a tag nor a "See" item, though "heron"
             // would qualify. "Set Title" remains, since the base context still says that the
             // window sets titles, and "Highlight" comes last behind its own separator.
             c.isSelected = true;
             c.selectedText = "heron";
             c.editable = true;
             c.hasHighlightItem = true;
             c.captureAllowed = false;
             c.inZaroWindow = false;
         },
         {"Reload", "-", "Open Page In Tab", "Open Page In Browser", "-", "Copy Page Address", "-", "Set Title", "Copy",
          "-", "Highlight"}},
        {"a PDF page", [](WebMenuContext& c) { c.isPDF = true; },
         {"Open Page In Tab", "Open Page In Browser", "-", "Capture", "Capture Web Archive", "Capture Page Address",
          "Copy Page Address", "Open Frame In Tab", "-", "Capture PDF"}},
    };
    for (const auto& c : cases) {
        // A fresh context for every case keeps the flags of one case from leaking into the next.
        WebMenuContext context = pageContext();
        c.setUp(context);
        EXPECT_EQ(titles(WebDelegate::contextMenuItems(context)), c.expected) << c.name;
    }
}

TEST(WebContextMenu, SelectionLengthDecidesTitleAndTagItems)
{
    // The limit is probed on both sides. At 256 letters the selection still counts as a word and
    // may become a title. At 257 it loses "Set Title" and is offered as a phrase, even though it
    // contains no blank.
    const struct {
        qsizetype length;
        bool setTitle;
        bool word;
    } cases[] = {{1, true, true}, {256, true, true}, {257, false, false}};
    for (const auto& c : cases) {
        WebMenuContext context = pageContext();
        context.isSelected = true;
        context.selectedText = QString(c.length, QLatin1Char('a'));
        const QList<WebMenuItem> items = WebDelegate::contextMenuItems(context);
        EXPECT_EQ(find(items, "Set Title") != nullptr, c.setTitle) << c.length;
        EXPECT_EQ(find(items, "Search Phrase") == nullptr, c.word) << c.length;
        EXPECT_EQ(find(items, "See Selected Text") == nullptr, c.word) << c.length;
        if (!c.word) {
            // The title of this item is generic, so the selection travels in its object. The
            // comparison with all 257 letters shows that the text is passed on uncut.
            EXPECT_EQ(find(items, "See Selected Text")->object.toString(), context.selectedText);
        }
    }
}

TEST(WebContextMenu, ItemsCarryWhatTheirActionsNeed)
{
    // Plain objects are enough here, because the menu only carries the pointers along. They are
    // declared before the context and the items, so they outlive every pointer to them.
    QObject window;
    QObject view;
    WebMenuContext c = pageContext();
    c.window = &window;
    c.view = &view;
    // Link and selection are set together so that one list holds all the items looked up below.
    c.linkURL = QUrl("https://example.org/heron.html");
    c.isSelected = true;
    c.selectedText = "heron";
    const QList<WebMenuItem> items = WebDelegate::contextMenuItems(c);
    const WebMenuItem* tab = find(items, "Open Link In Tab");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->selector, "openLinkInTab:");
    // These three keys are the request that the "openLinkInTab:" action receives. The referrer is
    // the address of the page clicked in, not that of the link.
    const QVariantMap request = tab->object.toMap();
    EXPECT_EQ(request.value("URL").toUrl(), c.linkURL);
    EXPECT_EQ(request.value("window").value<QObject*>(), &window);
    EXPECT_EQ(request.value("Referrer").toString(), c.pageURL.toString());
    EXPECT_EQ(find(items, "Open Link In Browser")->object.toUrl(), c.linkURL);
    // Reload carries the view and not an address, so the action knows which page to load again.
    EXPECT_EQ(find(items, "Reload")->object.value<QObject*>(), &view);
    const WebMenuItem* tag = find(items, "Add tag \"heron\"");
    ASSERT_NE(tag, nullptr);
    // The tag and topic actions belong to the window, and the object holds just the word, without
    // the quotation marks of the title. "Copy Link" is left to the engine instead.
    EXPECT_EQ(tag->target, WebMenuItem::Window);
    EXPECT_EQ(tag->selector, "addTag:");
    EXPECT_EQ(tag->object.toString(), "heron");
    EXPECT_EQ(find(items, "See \"heron\"")->selector, "topic:");
    EXPECT_EQ(find(items, "Copy Link")->target, WebMenuItem::Engine);
}

TEST(WebContextMenu, TheLinkBlockWithAndWithoutTheWebAgent)
{
    // The count includes the closing separator: Tab, Browser and the separator make 3, and an
    // available agent adds one for 4. When the agent is also the default, it takes the browser's
    // place, so the count is 3 again.
    const struct {
        bool available;
        bool isDefault;
        QStringList expected;
        int count;
    } cases[] = {
        {false, false, {"Tab", "Browser", "-"}, 3},
        {true, false, {"Tab", "Browser", "Agent", "-"}, 4},
        {true, true, {"Tab", "Agent", "-"}, 3},
    };
    for (const auto& c : cases) {
        WebMenuItem copy;
        copy.title = "Copy Link";
        QList<WebMenuItem> items{copy};
        // The block goes in front of what the list already holds and the return value is its
        // length. Cutting the list at n therefore isolates the block, and the item present before
        // must still be the last one.
        const int n = WebDelegate::insertLinkBlock(QUrl("http://example.org/"), "", nullptr, "Browser", "Agent", "Tab",
                                                   c.available, c.isDefault, items);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(titles(items.mid(0, n)), c.expected);
        EXPECT_EQ(items.last().title, "Copy Link");
        if (c.isDefault) {
            // As the default browser the agent shows its own image and title but keeps the
            // ordinary browser action. The item is at index 1, right after the tab item.
            EXPECT_TRUE(items[1].agentImage);
            EXPECT_EQ(items[1].selector, "openLinkInBrowser:");
        }
    }
    QList<WebMenuItem> none;
    // An empty address inserts nothing, not even a separator, and says so with 0. Callers can add
    // the result to a position without a special case.
    EXPECT_EQ(WebDelegate::insertLinkBlock(QUrl(), "", nullptr, "B", "A", "T", false, false, none), 0);
    EXPECT_TRUE(none.isEmpty());
}

TEST(WebScriptResizing, WhoMayBeResized)
{
    // The columns follow the parameter order of mayResizeWindow. Being a single-record window is
    // required in every case. Tabs, record and pop-up count only while blocking is on, which is
    // why the second row is allowed despite its tabs and its record.
    const struct {
        bool single, block, tabs, record, popUp, allowed;
    } cases[] = {
        {false, false, false, false, true, false}, // only single-record windows
        {true, false, true, true, false, true},    // resizing not blocked
        {true, true, false, false, true, true},    // blocked: a bare pop-up still may
        {true, true, false, true, true, false},    // not one showing a record
        {true, true, true, false, true, false},    // nor one with tabs
        {true, true, false, false, false, false},  // nor a window the user opened
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebDelegate::mayResizeWindow(c.single, c.block, c.tabs, c.record, c.popUp), c.allowed)
            << c.single << c.block << c.tabs << c.record << c.popUp;
}

TEST(WebNavigation, WhatAPageMayOpenByItself)
{
    using N = ZaroWebView::Navigation;
    // A navigation has three outcomes: the view loads it (accepted), the window receives it
    // (handed on), or it is dropped, with both columns false. No address is both accepted and
    // handed on, as the link would then open twice.
    const struct {
        const char* url;
        N type;
        bool mainFrame;
        bool accepted;
        bool handedOn;
    } cases[] = {
        {"http://example.org/next.html", N::LinkClicked, true, false, true}, // clicks go to the window
        {"mailto:someone@example.org", N::LinkClicked, true, false, true},
        {"mailto:someone@example.org", N::LinkClicked, false, false, true}, // clicked in a frame
        {"mailto:someone@example.org", N::Other, true, false, false},       // a script's: never
        {"x-zaro://createRecord?title=x", N::Other, false, false, false},
        {"ssh://example.org", N::Other, true, false, false},
        {"https://example.org/frame.html", N::Other, false, true, false},
        {"javascript:void(0)", N::Other, true, true, false},
        {"about:blank", N::Other, false, true, false}, // frames only
        {"about:blank", N::Other, true, false, false},
        {"file:///etc/passwd", N::Other, false, false, false},
        {"file:///home/user/page.html", N::Typed, true, true, false}, // the program's own load
        {"", N::Other, true, false, false},
    };
    for (const auto& c : cases) {
        // A new view for each case, so that the spy sees only the signals of that one decision.
        ZaroWebView web;
        QSignalSpy clicked(&web, &ZaroWebView::linkClicked);
        EXPECT_EQ(web.acceptNavigation(QUrl(c.url), c.type, c.mainFrame), c.accepted) << c.url;
        // The spy is read without running the event loop, so the link has to be handed on before
        // acceptNavigation returns.
        EXPECT_EQ(!clicked.isEmpty(), c.handedOn) << c.url;
    }
}

TEST(WebNavigation, StoredPagesAskTheirArchiveForResources)
{
    // The two archives hold the same status address with different types. In the first it is a
    // picture and is answered live, in the second it is an HTML page and comes from the archive
    // like everything else stored.
    platform::WebArchive archive(platform::WebResource("<p>page</p>", "http://example.org/a/index.html", "text/html"));
    archive.addSubresource(platform::WebResource("gif", "http://example.org/include/status.php", "image/gif"));
    archive.addSubresource(platform::WebResource("png", "http://example.org/a/egret.png", "image/png"));
    platform::WebArchive counted(platform::WebResource("<p>x</p>", "http://example.org/b/index.html", "text/html"));
    counted.addSubresource(platform::WebResource("<p>s</p>", "http://example.org/include/status.php", "text/html"));
    using R = ZaroWebView::ArchiveRequest;
    // The fragment plays no part in the lookup: "egret.png#top" finds the resource stored as
    // "egret.png". The main resource is found by its address too. Whatever the archive does not
    // hold, including an empty address, is blocked and not fetched from the network.
    const struct {
        const platform::WebArchive* archive;
        const char* url;
        R expected;
    } cases[] = {
        {&archive, "http://example.org/a/egret.png", R::FromArchive},
        {&archive, "http://example.org/a/egret.png#top", R::FromArchive},
        {&archive, "http://example.org/a/index.html", R::FromArchive},
        {&archive, "http://example.org/include/status.php", R::Live},
        {&counted, "http://example.org/include/status.php", R::FromArchive},
        {&archive, "http://tracker.example.com/pixel.gif", R::Blocked},
        {&archive, "", R::Blocked},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZaroWebView::decideArchiveRequest(*c.archive, QUrl(c.url)), c.expected) << c.url;
}

TEST(WebUserAgent, FromTheVersionFileOrTheFallback)
{
    // Four files cover the ways a version can be looked up: the key is present, the file is valid
    // but lacks the key, the file breaks off in the middle of a tag, and there is no file at all.
    // The last three must all end at the fallback version.
    const QString dir = QDir::tempPath() + "/webkit-version";
    QDir().mkpath(dir);
    const QString withKey = dir + "/with.plist";
    platform::PropertyList::writeFile(QVariantMap{{"CFBundleVersion", "7534.48.3"}}, withKey);
    const QString withoutKey = dir + "/without.plist";
    platform::PropertyList::writeFile(QVariantMap{{"CFBundleShortVersionString", "5.1"}}, withoutKey);
    const QString damaged = dir + "/damaged.plist";
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?><plist><dict><key>CFBundle");
    // Closing writes out the buffered bytes. Without it the reader below might find an empty file
    // instead of a truncated one.
    file.close();
    const struct {
        QString path;
        const char* version;
    } cases[] = {
        {withKey, "7534.48.3"}, {withoutKey, "6531.9"}, {damaged, "6531.9"}, {dir + "/missing.plist", "6531.9"}};
    for (const auto& c : cases) EXPECT_EQ(ZaroTab::webEngineVersionFromFile(c.path), c.version) << c.path.toStdString();
    EXPECT_EQ(ZaroTab::userAgentForVersion("6531.9"),
              "Mozilla/5.0 (Macintosh; U; PPC Mac OS X; en) AppleWebKit/6531.9 (KHTML, like Gecko, Safari/6531.9)");
    // The agent string in use must be the one of the fallback version. If the program took any
    // other version here, this line would fail.
    EXPECT_EQ(ZaroTab::userAgent(), ZaroTab::userAgentForVersion("6531.9"));
}

// --- With a database ------------------------------------------------------------------------------

TEST_F(WindowsTest, ArchivedSubresourcesAreHandedOnOnlyOnce)
{
    BrowserWindow window;
    ZaroTab* tab = window.currentZaroTab();
    // Asked before an archive is set, the tab hands nothing on and does not need one to answer.
    EXPECT_FALSE(tab->cacheResourceForRequest(QUrl("http://example.org/a/egret.png"))); // no archive
    platform::WebArchive archive(platform::WebResource("<p>page</p>", "http://example.org/a/index.html", "text/html"));
    archive.addSubresource(platform::WebResource("gif", "http://example.org/include/status.php", "image/gif"));
    archive.addSubresource(platform::WebResource("png", "http://example.org/a/egret.png", "image/png"));
    archive.addSubresource(platform::WebResource("css", "http://example.org/x/include/status.php", "text/css"));
    tab->setWebArchive(archive);
    // The rows run in order on one tab and build on each other. The last row repeats the address
    // before it and is refused only because that one was already handed on.
    const struct {
        const char* url;
        bool handed;
    } cases[] = {
        {"", false},
        {"http://example.org/a/index.html", false}, // the main resource never
        {"http://example.org/a/missing.png", false},
        {"http://example.org/include/status.php", false}, // a live picture
        {"http://example.org/x/include/status.php", true},
        {"http://example.org/a/egret.png", true},
        {"http://example.org/a/egret.png", false}, // once only
    };
    for (const auto& c : cases) EXPECT_EQ(tab->cacheResourceForRequest(QUrl(c.url)), c.handed) << c.url;
    // Only addresses really handed on are remembered. The five refusals, including the live
    // picture and the main resource, leave nothing in the set.
    EXPECT_EQ(tab->cachedWebResources(),
              QSet<QString>({"http://example.org/x/include/status.php", "http://example.org/a/egret.png"}));
    // The same archive again keeps the set; another one starts afresh.
    tab->setWebArchive(archive);
    EXPECT_EQ(tab->cachedWebResources().size(), 2);
    // The copy differs from the archive set before by one added picture, which is enough for the
    // tab to treat it as another archive.
    platform::WebArchive other = archive;
    other.addSubresource(platform::WebResource("jpg", "http://example.org/a/heron.jpg", "image/jpeg"));
    tab->setWebArchive(other);
    EXPECT_TRUE(tab->cachedWebResources().isEmpty());
    // The picture handed on earlier is available again, which shows that the reset reaches the
    // decision and not just the reported set.
    EXPECT_TRUE(tab->cacheResourceForRequest(QUrl("http://example.org/a/egret.png")));
}

TEST_F(WindowsTest, ItemLinkParametersHighlightOrTurnPages)
{
    // The PDF has five pages and links count them from 0, so 4 would be the last valid number and
    // page=5 is already refused.
    KRecord* pdf = create(PDFType, "Survey", QString(), QByteArray(), writePdf("survey.pdf", 5));
    ASSERT_NE(pdf, nullptr);
    const struct {
        QVariant link;
        bool answer;
        int page; // the page shown after, -1 not checked
    } cases[] = {
        {QVariant(QStringLiteral("x-zaro-item://ABC?page=2")), true, 2},
        {QVariant(QStringLiteral("x-zaro-item://ABC?page=0")), true, 0},
        {QVariant(QStringLiteral("x-zaro-item://ABC?page=5")), false, 0},
        {QVariant(QStringLiteral("x-zaro-item://ABC?page=none")), false, 0},
        {QVariant(QUrl("x-zaro-item://ABC?search=heron%20sighting&page=1")), true, 3}, // search wins
        {QVariant(QStringLiteral("x-zaro-item://ABC")), false, -1},
        {QVariant(42), false, -1},
        {QVariant(), false, -1},
    };
    for (const auto& c : cases) {
        // Every link gets a new window, so a refused page number can be recognised by the view
        // still standing on page 0. In a shared window it would stand wherever the previous link
        // had left it.
        BrowserWindow window;
        window.resize(700, 500);
        ZaroTab* tab = window.currentZaroTab();
        ASSERT_NE(tab->setRecord(pdf, {}), nullptr);
        ASSERT_NE(tab->pdfView(), nullptr);
        EXPECT_EQ(tab->handleVarnoWikiParams(c.link), c.answer) << c.link.toString().toStdString();
        if (c.page >= 0) {
            // For the link with both parameters this must be 3, the page the search leads to,
            // although the link also says page=1.
            EXPECT_EQ(tab->pdfView()->pageNavigator()->currentPage(), c.page) << c.link.toString().toStdString();
        }
    }
}

TEST_F(WindowsTest, LinksTheUserClickedAndWhereTheyGo)
{
    // The UseTabs setting decides what a Ctrl-click does: with it on the link becomes a tab, with
    // it off the link goes to the desktop. Each block below sets it before creating its window.
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    WebDelegate* delegate = WebDelegate::sharedDelegate();
    const QUrl page("http://127.0.0.1:9/page.html");
    const QUrl a("http://127.0.0.1:9/a.html");
    {
        defaults.setBool(true, "UseTabs");
        BrowserWindow window;
        ZaroTab* first = window.currentZaroTab();
        ZaroWebView* web = first->setURL(page);
        ASSERT_NE(web, nullptr);
        delegate->linkClicked(web, a, Qt::ControlModifier);
        ASSERT_EQ(window.zaroTabs().size(), 2);
        EXPECT_EQ(window.currentZaroTab(), first); // in the background
        ZaroTab* second = window.zaroTabs().last();
        // Only the requested address is compared, which is known as soon as the tab is made. The
        // page itself never has to load.
        EXPECT_EQ(second->webView()->requestedURL(), a);
        // A second Ctrl-click on the same link selects the tab showing it.
        window.selectTab(first);
        // This enters through the route for new windows and not through linkClicked, yet it must
        // find the tab already made for this link. The number of tabs staying at 2 is the proof.
        delegate->decidePolicyForNewWindowAction(web, a, Qt::ControlModifier, false, true);
        EXPECT_EQ(window.zaroTabs().size(), 2);
        // Ctrl-Shift opens a selected tab.
        const QUrl b("http://127.0.0.1:9/b.html");
        delegate->linkClicked(web, b, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(window.zaroTabs().size(), 3);
        EXPECT_EQ(window.currentZaroTab(), window.zaroTabs().last());
        EXPECT_TRUE(workspace.opened.isEmpty());

        // Other schemes go to the desktop when clicked, never the program's
        // own, and never when a page asks by itself.
        window.selectTab(first);
        // The delegate is shared and its counter keeps running, so only the difference is
        // meaningful. Of the three links below, mailto is passed on silently and the program's own
        // two schemes beep.
        const int beeps = delegate->beepCount();
        delegate->linkClicked(web, QUrl("mailto:someone@example.org"), {});
        delegate->linkClicked(web, QUrl("x-zaro://createRecord?title=x"), {});
        delegate->linkClicked(web, QUrl("x-zaro-item://ABC"), {});
        EXPECT_EQ(workspace.opened, QList<QUrl>{QUrl("mailto:someone@example.org")});
        EXPECT_EQ(delegate->beepCount(), beeps + 2);
        EXPECT_EQ(window.zaroTabs().size(), 3);
    }
    {
        // The list still holds the mailto address from the block above and would spoil the
        // comparison below.
        workspace.opened.clear();
        defaults.setBool(false, "UseTabs");
        BrowserWindow window;
        ZaroWebView* web = window.currentZaroTab()->setURL(page);
        delegate->linkClicked(web, a, Qt::ControlModifier);
        EXPECT_EQ(window.zaroTabs().size(), 1);
        EXPECT_EQ(workspace.opened, QList<QUrl>{a});
        defaults.setBool(true, "UseTabs");
    }
    // A window that cannot open content in itself gets no tab.
    EXPECT_FALSE(delegate->newTabInWindow(nullptr, a, QString(), Qt::ControlModifier));
}

TEST_F(WindowsTest, ChangedPagesMarkTheirWindowModified)
{
    // Stored pages in editable tabs: what a change can be saved into.
    const auto storedPage = [&](const QString& name) {
        // The name goes into both the text and the address, so the two records differ in content
        // and in origin.
        platform::WebResource main("<html><body><p>" + name.toUtf8() + "</p></body></html>",
                                   "http://example.org/" + name + ".html", "text/html", "UTF-8");
        return create(WebArchiveType, name, QString(), platform::WebArchive(main).data());
    };
    BrowserWindow window;
    ZaroTab* first = window.currentZaroTab();
    first->setRecord(storedPage("a"), {});
    ZaroWebView* shown = first->webView();
    ZaroTab* second = window.createTab();
    second->setRecord(storedPage("b"), {});
    ZaroWebView* hidden = second->webView();
    // Both tabs must be editable. Otherwise the checks that a tab is not modified would pass
    // merely because nothing could be saved from it.
    ASSERT_TRUE(shown && hidden && first->isEditable() && second->isEditable());
    window.selectTab(first);
    // This view belongs to no tab. Together with the hidden view and null it covers the three
    // senders that must change nothing.
    ZaroWebView alone;
    WebDelegate::sharedDelegate()->webViewDidChange(hidden);
    WebDelegate::sharedDelegate()->webViewDidChange(&alone);
    WebDelegate::sharedDelegate()->webViewDidChange(nullptr);
    // The ignored senders are checked first, while the window is still unmarked. After the shown
    // page has marked it, a wrong mark from one of them could not be told apart.
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_FALSE(first->isModified());
    EXPECT_FALSE(second->isModified());
    WebDelegate::sharedDelegate()->webViewDidChange(shown);
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_TRUE(first->isModified());
    EXPECT_FALSE(second->isModified());
    // A page of the web has no record to save a change into: nothing marks it.
    BrowserWindow browsing;
    // The tab shows an address and no record, so the same call that marked the first window has no
    // effect here.
    ZaroWebView* live = browsing.currentZaroTab()->setURL(QUrl("http://127.0.0.1:9/a.html"));
    WebDelegate::sharedDelegate()->webViewDidChange(live);
    EXPECT_FALSE(browsing.isWindowModified());
}

TEST_F(WindowsTest, PopUpsOnlyForTheUsersGestures)
{
    BrowserWindow window;
    ZaroWebView* web = window.currentZaroTab()->setURL(QUrl("http://127.0.0.1:9/page.html"));
    ASSERT_NE(web, nullptr);
    WebDelegate* delegate = WebDelegate::sharedDelegate();
    QList<QUrl> opened;
    ZaroWebView popUp;
    // The shared delegate keeps this function, and the function refers to locals of the test. It
    // has to be taken out again before they go out of scope.
    delegate->setPopUpOpener([&](const QUrl& url) {
        opened << url;
        return &popUp;
    });
    const QUrl url("http://127.0.0.1:9/popup.html");
    // The two calls differ only in the last argument, the user's gesture. Without it the opener is
    // not even asked; with it the opener is called exactly once.
    delegate->decidePolicyForNewWindowAction(web, url, {}, true, false);
    EXPECT_TRUE(opened.isEmpty());
    delegate->decidePolicyForNewWindowAction(web, url, {}, true, true);
    EXPECT_EQ(opened, QList<QUrl>{url});
    // The engine gets back the very view the opener returned. Once the opener is removed, the
    // answer is null and no window appears.
    EXPECT_EQ(delegate->createWebViewWithRequest(url), &popUp);
    delegate->setPopUpOpener(nullptr);
    EXPECT_EQ(delegate->createWebViewWithRequest(url), nullptr);
    EXPECT_EQ(window.zaroTabs().size(), 1);
}

TEST_F(WindowsTest, CapturesGoToTheViewsDatabase)
{
    BrowserWindow window;
    // A view finds its database through the window it sits in, so this assignment is what makes
    // the captures below land in kbase.
    window.base = kbase;
    ZaroTab* tab = window.currentZaroTab();
    ZaroWebView* web = tab->setURL(QUrl("http://127.0.0.1:9/heron.html"));
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(ZaroWebView::captureToKBase(nullptr), nullptr);
    EXPECT_EQ(ZaroWebView::captureToKBase(web), kbase);
    platform::ActionItem item;
    // The address and title to capture travel in this map, and the view under "View" leads to the
    // database. captureToKBase accepts a view as well as such a menu item.
    item.setRepresentedObject(QVariantMap{{"View", QVariant::fromValue<QObject*>(web)},
                                          {"LinkURL", QUrl("https://example.org/egret.html")},
                                          {"LinkTitle", "Great egret"}});
    EXPECT_EQ(ZaroWebView::captureToKBase(&item), kbase);

    WebDelegate* delegate = WebDelegate::sharedDelegate();
    // The signal's first argument tells whether the capture succeeded. Capturing a link needs no
    // answer from the page, so the signal has arrived by the time captureLink returns and nothing
    // waits for it.
    QSignalSpy finished(delegate, &WebDelegate::captureFinished);
    const quint32 before = kbase->incomingGroup()->numberOfChildren();
    delegate->captureLink(&item);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(kbase->incomingGroup()->numberOfChildren(), before + 1);
    const QList<KRecord*> made = kbase->incomingGroup()->childrenWhoseTitleIsEqualToString("Great egret");
    // The number is asserted before the record is used, since first() on an empty list is not
    // allowed.
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first()->contentType(), BookmarkType);
    EXPECT_EQ(made.first()->stringURL(), "https://example.org/egret.html");

    // A link without a title is named by its address.
    item.setRepresentedObject(QVariantMap{{"View", QVariant::fromValue<QObject*>(web)},
                                          {"LinkURL", QUrl("https://example.org/ibis.html")}});
    delegate->captureLink(&item);
    EXPECT_EQ(kbase->incomingGroup()->childrenWhoseTitleIsEqualToString("https://example.org/ibis.html").size(), 1);
    // A web archive of a page of the web needs the downloader: a beep.
    const int beeps = delegate->beepCount();
    // The represented object is now the view itself, the form used by items that concern the whole
    // page and not one link.
    item.setRepresentedObject(QVariant::fromValue<QObject*>(web));
    delegate->captureWebArchive(&item);
    EXPECT_EQ(delegate->beepCount(), beeps + 1);
    // A capture that fails still reports its end, with false. Code that waits for captureFinished
    // is therefore not left hanging.
    EXPECT_FALSE(finished.last().first().toBool());
}

} // namespace
