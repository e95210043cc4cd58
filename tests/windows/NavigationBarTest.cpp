// The navigation bar: which segments a tab gets, their widths and
// enabling, the address it shows, reload and stop, clicks, and geometry.
#include "tests/windows/SingleRecordTestSupport.h"

#include "Zaro/windows/NavigationBar.h"
#include "frameworks/kernel/Net.h"

#include <QtPdf/QPdfPageNavigator>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// Keeps the segments' order, so comparing the result checks the sequence in the bar as well as
// which segments are there.
QList<int> tagsOf(const QList<NavigationBar::Segment>& segments)
{
    QList<int> tags;
    for (const NavigationBar::Segment& s : segments) tags << s.tag;
    return tags;
}

TEST(NavigationBarSegments, TheSegmentSetFollowsTheTab)
{
    NavigationBar::TabState none;
    NavigationBar::TabState text;
    text.tabGiven = true;
    text.empty = false;
    text.hasContent = true;
    text.contentIsText = true;
    text.hasTextView = true;
    // Copying carries over tabGiven, empty and hasContent, so only the differences are set. The
    // two text flags have to be cleared again, or the state would describe a text and a PDF at
    // once. The drawer state builds on this one in the same way.
    NavigationBar::TabState pdf = text;
    pdf.contentIsText = false;
    pdf.hasTextView = false;
    pdf.hasPDFView = true;
    pdf.hasSidebar = true;
    pdf.pageCount = 12;
    pdf.containsWords = true;
    NavigationBar::TabState drawer = pdf;
    drawer.hasSeeDrawer = true;
    drawer.classifiable = true;
    NavigationBar::TabState html;
    html.tabGiven = true;
    html.hasContent = true;
    html.contentIsHTML = true;
    html.hasWebView = true;
    html.hasSeeDrawer = true;
    NavigationBar::TabState preview;
    preview.tabGiven = true;
    preview.hasContent = true;
    preview.quickLookText = true;
    // Tags 0 to 3 and 14 are present in each row, even without a tab. The PDF rows add the page
    // tags 7 to 9 and the sidebar tag 10. Tag 12 comes with hasSeeDrawer, and 13 appears only
    // where classifiable is set as well. The web page and the preview have 6 where the plain text
    // has 4.
    struct Case {
        const char* name;
        NavigationBar::TabState state;
        QList<int> tags;
    } cases[] = {
        {"no tab", none, {0, 1, 2, 3, 14}},
        {"text", text, {0, 1, 2, 3, 4, 5, 14}},
        {"pdf", pdf, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 14}},
        {"pdf with the drawer", drawer, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14}},
        {"html page", html, {0, 1, 2, 3, 5, 6, 12, 14}},
        {"text shown as a preview", preview, {0, 1, 2, 3, 5, 6, 14}},
    };
    for (const Case& c : cases) {
        // Receives the width taken by everything except the address; the address segment gets what
        // remains of the bar.
        double fixed = 0;
        const QList<NavigationBar::Segment> segments = NavigationBar::segmentsForState(c.state, &fixed);
        EXPECT_EQ(tagsOf(segments), c.tags) << c.name;
        // Everything but the address, each with its one-point gap, and 2.
        double sum = 2;
        for (const NavigationBar::Segment& s : segments) {
            // Each fixed segment counts its width plus one, so a 24-point segment adds 25. The
            // address is left out because its width depends on the bar.
            if (s.tag != NavigationBar::AddressTag) sum += s.width + 1;
            // This is the state before a live bar has adjusted anything: only 6, 10 and 14 begin
            // enabled, and the rest wait for the window to enable them.
            EXPECT_EQ(s.enabled, s.tag == 6 || s.tag == 10 || s.tag == 14) << c.name << " tag " << s.tag;
            EXPECT_NE(s.tag, 11);
        }
        EXPECT_EQ(fixed, sum) << c.name;
    }
}

TEST(NavigationBarSegments, ImagesWidthsAndTheCrossedPageToolTips)
{
    NavigationBar::TabState pdf;
    pdf.tabGiven = true;
    pdf.hasContent = true;
    pdf.hasPDFView = true;
    pdf.hasSidebar = true;
    pdf.sidebarVisible = true;
    pdf.pageCount = 250;
    pdf.tagsBarVisible = true;
    // The out parameter for the fixed width is optional; null is passed when only the segments
    // matter.
    const QList<NavigationBar::Segment> segments = NavigationBar::segmentsForState(pdf, nullptr);
    QHash<int, NavigationBar::Segment> byTag;
    for (const NavigationBar::Segment& s : segments) byTag[s.tag] = s;
    // Tag 7 stands before the page number and carries the "pagedown" text, while tag 9 after it
    // carries "pageup". The pairing is deliberate here, so swapping the keys breaks the test.
    EXPECT_EQ(byTag[7].toolTipKey, "pagedown");
    EXPECT_EQ(byTag[9].toolTipKey, "pageup");
    EXPECT_EQ(byTag[0].toolTipKey, "back");
    EXPECT_EQ(byTag[14].toolTipKey, "tags");
    EXPECT_TRUE(byTag[3].toolTipKey.isEmpty());
    // The two switches name their images in opposite ways. A visible sidebar shows the "Off"
    // image, whereas a visible tags bar shows the "On" image.
    EXPECT_EQ(byTag[10].image, "Info Sidebar Off");
    EXPECT_EQ(byTag[14].image, "Info Tags On");
    EXPECT_EQ(byTag[2].image, "Info Reload");
    EXPECT_EQ(byTag[0].width, 24);
    // The page number is as wide as "250/250" needs, at least 24.
    EXPECT_EQ(byTag[8].width, NavigationBar::pageNumberWidth(250));
    // The minimum of 24 applies to short labels: a single page shows just "-", while "250/250"
    // needs more room.
    EXPECT_GT(NavigationBar::pageNumberWidth(250), 24);
    EXPECT_EQ(NavigationBar::pageNumberWidth(1), 24);
    // A text in a text view gets the wide counts segment.
    EXPECT_GT(NavigationBar::wideInfoWidth(), NavigationBar::narrowInfoWidth());
}

TEST(NavigationBarSegments, AddressTextPageNumbersAndWidths)
{
    // Blank pages and applewebdata: links are internal addresses and shown as nothing, with letter
    // case ignored for about:blank. When the info flag is set, the text is passed through as it
    // is, so the same "about:blank" becomes visible.
    struct Address {
        QString link;
        bool info;
        QString shown;
    } addresses[] = {
        {"", false, ""},
        {"about:blank", false, ""},
        {"About:Blank", false, ""},
        {"applewebdata://1234/x", false, ""},
        {"about:blank", true, "about:blank"},
        {"https://birds.example/heron", false, "https://birds.example/heron"},
        {"/home/me/notes.txt", false, "/home/me/notes.txt"},
    };
    for (const Address& a : addresses)
        EXPECT_EQ(NavigationBar::shownAddress(a.link, a.info), a.shown) << a.link.toStdString();
    // An absolute path counts as a file on disk, a web URL as the Internet, and an empty address
    // gets no icon name at all.
    EXPECT_EQ(NavigationBar::iconNameForAddress("/x"), "Disk");
    EXPECT_EQ(NavigationBar::iconNameForAddress("https://a.example"), "Internet");
    EXPECT_TRUE(NavigationBar::iconNameForAddress("").isEmpty());

    // The first argument is a zero-based page index, so index 2 of 5 reads "3/5". With one page or
    // none there is nothing to number and a dash is shown.
    EXPECT_EQ(NavigationBar::pageNumberText(0, 1), "-");
    EXPECT_EQ(NavigationBar::pageNumberText(0, 0), "-");
    EXPECT_EQ(NavigationBar::pageNumberText(2, 5), "3/5");
    // The address takes the bar's width less the fixed part: 500 - 120 = 380. For 100 - 120 the
    // result would be -20 and is raised to 0.
    EXPECT_EQ(NavigationBar::addressWidth(500, 120), 380);
    EXPECT_EQ(NavigationBar::addressWidth(100, 120), 0);
    // With the second flag false the image is the read-only one; with it true, the first flag
    // chooses between locked and unlocked.
    EXPECT_EQ(NavigationBar::lockImage(true, true), "Info Locked");
    EXPECT_EQ(NavigationBar::lockImage(false, true), "Info Unlocked");
    EXPECT_EQ(NavigationBar::lockImage(false, false), "Info ReadOnly");
}

TEST(NavigationBarCellTest, AddressToolTipURLAndChanges)
{
    NavigationBarCell cell;
    // A negative value means that there is no progress to draw, which keeps it distinct from 0.0,
    // a load that has just begun.
    EXPECT_EQ(cell.floatValue(), -1.0f);
    EXPECT_EQ(cell.stringURL(), "");
    // The setters report whether anything changed, so repeating a call with equal arguments
    // returns false. The address and its flags count together: a different flag with the same text
    // is a change.
    EXPECT_TRUE(cell.setStringURL("file:///x", false, true));
    EXPECT_EQ(cell.addressToolTip(), "/x");
    EXPECT_FALSE(cell.setStringURL("file:///x", false, true));
    EXPECT_TRUE(cell.setStringURL("file:///x", true, true)); // the flag alone
    // The host part "localhost" is dropped from a file URL, leaving the plain path.
    EXPECT_TRUE(cell.setStringURL("file://localhost/srv/a b.txt", false, false));
    EXPECT_EQ(cell.addressToolTip(), "/srv/a b.txt");
    // Percent escapes are decoded only for file URLs, where the result is a readable path. A web
    // address keeps its %20, as decoding could alter what it refers to.
    EXPECT_EQ(NavigationBarCell::displayAddress("file:///home/me/Field%20list.txt"), "/home/me/Field list.txt");
    EXPECT_EQ(NavigationBarCell::displayAddress("https://a.example/x%20y"), "https://a.example/x%20y");
    EXPECT_TRUE(cell.setInfo("3 words"));
    EXPECT_FALSE(cell.setInfo("3 words"));
    EXPECT_TRUE(cell.setFloatValue(0.5f));
    EXPECT_FALSE(cell.setFloatValue(0.5f));

    // Empty or blank text has to give an empty QUrl, and a bare absolute path has to become a file
    // URL, not a relative one without a scheme.
    struct Case {
        QString text;
        QUrl url;
    } cases[] = {
        {"", QUrl()},
        {"   ", QUrl()},
        {"/home/me/a.txt", QUrl::fromLocalFile("/home/me/a.txt")},
        {"https://birds.example/heron", QUrl("https://birds.example/heron")},
    };
    for (const Case& c : cases) {
        cell.setStringURL(c.text, false, false);
        EXPECT_EQ(cell.URL(), c.url) << c.text.toStdString();
    }
    QPixmap big(64, 64);
    big.fill(Qt::red);
    // A larger icon is brought down to the 16-point square that the cell keeps.
    EXPECT_TRUE(cell.setIcon(QIcon(big)));
    EXPECT_EQ(cell.icon().size(), QSize(16, 16));
}

TEST(NavigationBarGeometry, PreferredFrameAndSiblings)
{
    // The bar sticks out one point on either side, so 600 becomes 602 starting at -1. The flag
    // moves it down by one point and leaves the size alone.
    EXPECT_EQ(NavigationBar::preferredFrame(QSize(600, 400), false), QRect(-1, -2, 602, 23));
    EXPECT_EQ(NavigationBar::preferredFrame(QSize(600, 400), true), QRect(-1, -1, 602, 23));
    const QRect bar = NavigationBar::preferredFrame(QSize(600, 400), false);
    const QList<NavigationBar::SiblingFrame> siblings{
        {QRect(0, 50, 600, 24), false}, // the tags bar
        {QRect(0, 0, 600, 100), true},  // the tab view
    };
    // QRect::bottom() is the last row inside the rectangle, here -2 + 23 - 1 = 20. The tags bar
    // therefore starts at 20 and, being 24 high, ends at 43. The tab view starts on that shared
    // row 43 and, as the sibling marked true, is stretched to 399, the last row of a height of
    // 400.
    const QList<QRect> frames = NavigationBar::alignedFrames(bar, siblings, 400);
    ASSERT_EQ(frames.size(), 2);
    // Directly below the bar, overlapping its bottom edge by one point.
    EXPECT_EQ(frames[0], QRect(0, bar.bottom(), 600, 24));
    EXPECT_EQ(frames[1].top(), bar.bottom() + 23);
    EXPECT_EQ(frames[1].bottom(), 399);
}

class NavigationBarTest : public WindowsTest {
protected:
    // Gives null if the window's bar is of another class, so a test should check the result before
    // using it.
    NavigationBar* barOf(ZaroWindow& window) { return dynamic_cast<NavigationBar*>(window.navigationBar()); }
};

TEST_F(NavigationBarTest, EveryWindowHasTheBarAndItFollowsTheTab)
{
    BrowserWindow window;
    window.resize(700, 500);
    NavigationBar* bar = barOf(window);
    ASSERT_NE(bar, nullptr);
    // A window with no tab yet shows the same five segments as the "no tab" state above.
    EXPECT_EQ(tagsOf(bar->segments()), (QList<int>{0, 1, 2, 3, 14}));

    KRecord* note = create(PlainTextType, "Heron notes", "Grey herons at the lake.\nTwo nests.");
    window.setUpCurrentZaroTabForRecord(note, {});
    // The bar is brought up to date explicitly after the record changes, so the checks below do
    // not depend on when the window would refresh it.
    window.didUpdateTab(window.currentZaroTab());
    EXPECT_GE(bar->segmentForTag(NavigationBar::InfoTag), 0);
    // The first line has 5 words and 24 characters, the second 2 words and 10; the line break
    // between them makes 35.
    EXPECT_EQ(bar->cell().info(), "2 lines, 7 words, 35 characters");
    EXPECT_EQ(bar->imageForTag(NavigationBar::LockTag), "Info Unlocked");
    EXPECT_TRUE(bar->isEnabledForTag(NavigationBar::LockTag));
    // Selecting part of the text counts the selection.
    TextView* text = window.currentZaroTab()->textView();
    // Selects "Grey". The bar must follow the selection by itself, since didUpdateTab() is not
    // called again. The unit names stay plural even for a count of one.
    text->setSelectedRange(makeRange(0, 4));
    EXPECT_EQ(bar->cell().info(), "1 lines, 1 words, 4 characters");

    // A one-page PDF: "-", the page buttons disabled.
    KRecord* pdf = create(PDFType, "Leaflet", QString(), QByteArray(), writePdf("leaflet.pdf", 1));
    window.setUpCurrentZaroTabForRecord(pdf, {});
    window.didUpdateTab(window.currentZaroTab());
    EXPECT_EQ(bar->labelForTag(NavigationBar::PageNumberTag), "-");
    EXPECT_FALSE(bar->isEnabledForTag(NavigationBar::PageUpTag));
    EXPECT_FALSE(bar->isEnabledForTag(NavigationBar::PageDownTag));
    EXPECT_TRUE(bar->isEnabledForTag(NavigationBar::SidebarTag));
    // The address segment never gets a negative width.
    bar->resize(40, NavigationBar::kHeight);
    EXPECT_EQ(bar->rectForSegment(bar->segmentForTag(NavigationBar::AddressTag)).width(), 0);
}

TEST_F(NavigationBarTest, PagesStepAndStopAtTheEnds)
{
    BrowserWindow window;
    window.resize(700, 500);
    window.show();
    NavigationBar* bar = barOf(window);
    KRecord* pdf = create(PDFType, "Survey", QString(), QByteArray(), writePdf("survey.pdf", 3));
    window.setUpCurrentZaroTabForRecord(pdf, {});
    window.didUpdateTab(window.currentZaroTab());
    ZaroTab* tab = window.currentZaroTab();
    EXPECT_EQ(bar->labelForTag(NavigationBar::PageNumberTag), "1/3");
    EXPECT_TRUE(bar->isEnabledForTag(NavigationBar::PageDownTag));
    // Three steps down from the first of three pages: the index goes 0, 1, 2, and the last step
    // must leave it at 2. The navigator counts from zero while the label counts from one, hence
    // "3/3".
    const int steps[] = {NavigationBar::PageDownTag, NavigationBar::PageDownTag, NavigationBar::PageDownTag};
    for (int tag : steps) bar->sendAction(tag);
    EXPECT_EQ(tab->pdfView()->pageNavigator()->currentPage(), 2);
    EXPECT_EQ(bar->labelForTag(NavigationBar::PageNumberTag), "3/3");
    bar->sendAction(NavigationBar::PageUpTag);
    EXPECT_EQ(tab->pdfView()->pageNavigator()->currentPage(), 1);
    // The sidebar switch.
    const bool visible = tab->sidebarVisible();
    bar->sendAction(NavigationBar::SidebarTag);
    EXPECT_NE(tab->sidebarVisible(), visible);
    EXPECT_EQ(bar->imageForTag(NavigationBar::SidebarTag),
              tab->sidebarVisible() ? "Info Sidebar Off" : "Info Sidebar On");
}

TEST_F(NavigationBarTest, ReloadBecomesStopWhileLoading)
{
    BrowserWindow window;
    NavigationBar* bar = barOf(window);
    window.setUpCurrentZaroTabForURL(QUrl("about:blank"));
    ZaroWebView* web = window.currentZaroTab()->webView();
    ASSERT_NE(web, nullptr);
    window.setupForTab(window.currentZaroTab(), false);
    // The bar is fed a loading state directly, so no network is involved. The address shown comes
    // from this call, not from the view, which is on about:blank.
    bar->updateWebView(web, "https://birds.example/", false, false, true, 0.0);
    EXPECT_EQ(bar->imageForTag(NavigationBar::ReloadTag), "Info Stop");
    EXPECT_TRUE(bar->isEnabledForTag(NavigationBar::ReloadTag));
    EXPECT_EQ(bar->stringURL(), "https://birds.example/");
    EXPECT_TRUE(bar->cell().underlined());
    EXPECT_TRUE(bar->isEnabledForTag(NavigationBar::AddressTag));
    // While a page loads this segment acts as Stop. Using it must end the loading state: the
    // reload image returns and the progress jumps to 1.0.
    bar->sendAction(NavigationBar::ReloadTag);
    EXPECT_EQ(bar->imageForTag(NavigationBar::ReloadTag), "Info Reload");
    EXPECT_EQ(bar->cell().floatValue(), 1.0f);

    // An "about:" page: empty, disabled address and no icon.
    bar->updateWebView(web, "about:blank", false, false, true, 1.0);
    EXPECT_EQ(bar->stringURL(), "");
    EXPECT_FALSE(bar->isEnabledForTag(NavigationBar::AddressTag));
    EXPECT_TRUE(bar->cell().icon().isNull());
    // Without a web view: Reload disabled, no progress.
    bar->updateWebView(nullptr, "https://birds.example/", false, false, true, 0.3);
    EXPECT_FALSE(bar->isEnabledForTag(NavigationBar::ReloadTag));
    EXPECT_EQ(bar->cell().floatValue(), -1.0f);
    EXPECT_FALSE(bar->cell().icon().isNull());
}

TEST_F(NavigationBarTest, LockingAndTheTagsBarFromTheBar)
{
    ContentWindow window;
    KRecord* note = create(PlainTextType, "Lockable", "Text to keep.");
    window.setRecord(note, QString(), Range{0, 0}, {}, 0);
    NavigationBar* bar = window.contentNavigationBar();
    ASSERT_NE(bar, nullptr);
    // The steps below toggle the lock, so they prove something only if the record starts unlocked.
    ASSERT_FALSE(note->locked());
    bar->sendAction(NavigationBar::LockTag);
    EXPECT_TRUE(note->locked());
    EXPECT_EQ(bar->imageForTag(NavigationBar::LockTag), "Info Locked");
    bar->sendAction(NavigationBar::LockTag);
    EXPECT_FALSE(note->locked());

    const bool tags = window.isTagsBarVisible();
    bar->sendAction(NavigationBar::TagsBarTag);
    EXPECT_NE(window.isTagsBarVisible(), tags);
    // A tag that is not there does nothing.
    EXPECT_FALSE(bar->sendAction(NavigationBar::PageUpTag));
}

TEST_F(NavigationBarTest, TheKeywordMenuListsTheTopicsOfTheRecord)
{
    // The nets as opening sets them up: words atomized and indexed.
    for (int i = 0; i < 10; ++i) {
        kernel::Net* net = kbase->netAtIndex(i);
        // Missing nets and slots 7 and 8 are left alone. Net 0 stays case sensitive and is not
        // passed to setIndexed(), while net 6 is passed with false and the others with true.
        if (!net || i == 7 || i == 8) continue;
        net->setAtomizeWords2Strings(true);
        net->setAtomizeCaseInsensitive(i != 0);
        net->initHashForStrings();
        if (i != 0) net->setIndexed(i != 6, 0x8000);
    }
    BrowserWindow window;
    NavigationBar* bar = barOf(window);
    KRecord* empty = create(PlainTextType, "Empty", "");
    window.setUpCurrentZaroTabForRecord(empty, {});
    // A record without words gives a null pointer, not an empty menu.
    EXPECT_EQ(bar->keywordMenu(window.currentZaroTab()), nullptr);
    // "marsh" and "herons" occur three times each in the text and "reeds" twice, which gives the
    // topic search clear candidates.
    KRecord* note = create(PlainTextType, "Marsh walk",
                           "Herons in the marsh. The marsh herons fished while herons called over the "
                           "marsh reeds; bitterns boomed in the reeds.");
    window.setUpCurrentZaroTabForRecord(note, {});
    std::unique_ptr<QMenu> menu(bar->keywordMenu(window.currentZaroTab()));
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles << action->text();
        EXPECT_TRUE(action->text().at(0).isUpper()) << action->text().toStdString();
        // An action without an icon has no sizes; value(0) then yields an invalid size and the
        // check fails cleanly instead of reading past the list.
        EXPECT_EQ(action->icon().availableSizes().value(0), QSize(24, 12));
        auto* item = qobject_cast<platform::ActionItem*>(action);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->selector(), "topic:");
        // The topic travels with the item as its represented object, so whoever handles topic: can
        // read it from there.
        EXPECT_EQ(item->representedObject().toString(), action->text());
    }
    // Either word will do, because the exact ranking of the topics is not fixed here.
    EXPECT_TRUE(titles.contains("Marsh") || titles.contains("Herons")) << titles.join(",").toStdString();
    // Without a record there is nothing to offer.
    EXPECT_EQ(bar->keywordMenu(nullptr), nullptr);
}

} // namespace
