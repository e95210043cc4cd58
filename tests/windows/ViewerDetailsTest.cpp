// What a user sees of the viewers at once: the page counter that goes with
// its PDF, a page titled by its record, a movie's first frame before it plays.
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/windows/MovieView.h"
#include "Zaro/windows/NavigationBar.h"
#include "Zaro/windows/ZaroTab.h"
#include "platform/AttributedString.h"
#include "tests/helpermedia/MediaFixtures.h"
#include "tests/support/TestImages.h"

#include <QtMultimedia/QMediaPlayer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtPdf/QPdfPageNavigator>
#include <QtWebEngineWidgets/QWebEngineView>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// Each case runs in a window of its own, and the counter is checked before the PDF is left, so its
// absence afterwards means it was taken away and not that it never came.
TEST_F(WindowsTest, ThePageCounterGoesWithItsPDF)
{
    KRecord* pdf = create(PDFType, "Survey", QString(), QByteArray(), writePdf("counter.pdf", 3));
    KRecord* note = create(PlainTextType, "Heron", "Grey heron.");
    using Leave = std::function<void(BrowserWindow&)>;
    struct Case {
        const char* name;
        Leave leave;
    } cases[] = {
        {"another record", [&](BrowserWindow& w) { w.setUpCurrentZaroTabForRecord(note, {}); }},
        {"the window emptied", [](BrowserWindow& w) { w.removeViews(); }},
        {"a selection of several", [&](BrowserWindow& w) { w.resetCurrentZaroTabViews(2, {note, pdf}); }},
        {"the placeholder", [](BrowserWindow& w) { w.currentZaroTab()->setEmptyView(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserWindow window;
        window.resize(700, 500);
        auto* bar = dynamic_cast<NavigationBar*>(window.navigationBar());
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(window.setUpCurrentZaroTabForRecord(pdf, {}), nullptr);
        // The bar is read right after a direct call of updateHandler, here and after leaving, so
        // the test needs no event loop and the window is never shown.
        window.updateHandler();
        // segmentForTag gives the position of a tag's segment, or -1 when the bar has none; 0 is a
        // valid position.
        ASSERT_GE(bar->segmentForTag(NavigationBar::PageNumberTag), 0);
        EXPECT_EQ(bar->labelForTag(NavigationBar::PageNumberTag), "1/3");
        c.leave(window);
        window.updateHandler();
        EXPECT_EQ(bar->segmentForTag(NavigationBar::PageNumberTag), -1);
        EXPECT_EQ(bar->segmentForTag(NavigationBar::PageDownTag), -1);
    }
}

// Both records bear the same title, "Colony notes", so the page's markup alone decides what is
// expected: its own title wins, and the record's stands in when there is none.
TEST_F(WindowsTest, APageWithoutATitleIsTitledByItsRecord)
{
    const QByteArray untitled = "<html><body><p>Herons nest here.</p></body></html>";
    const QByteArray titled = "<html><head><title>Heron colony</title></head><body><p>Nests.</p></body></html>";
    struct Case {
        const char* name;
        QByteArray html;
        QString title;
    } cases[] = {
        {"untitled", untitled, "Colony notes"},
        {"titled", titled, "Heron colony"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* page = create(HTMLType, "Colony notes", QString(), c.html);
        BrowserWindow window;
        window.resize(700, 500);
        window.show();
        ASSERT_NE(window.setUpCurrentZaroTabForRecord(page, {}), nullptr);
        ZaroWebView* web = window.webView();
        ASSERT_NE(web, nullptr);
        // The view exists only once the record is shown, so the spy joins a load already begun.
        // wait() counts only a signal that arrives while it waits; nothing that runs the event
        // loop may come between showing the record and this wait.
        QSignalSpy loaded(web, &QWebEngineView::loadFinished);
        ASSERT_TRUE(loaded.wait(15000));
        // The engine tells the title just after the load.
        QTest::qWait(200);
        EXPECT_EQ(window.currentZaroTab()->title(), c.title);
        EXPECT_EQ(window.title(), c.title);
        EXPECT_FALSE(window.windowTitle().contains("zaro-archive"));
    }
}

TEST_F(WindowsTest, AMovieShowsItsFirstFrameBeforeItPlays)
{
    const QString file = path("poster.avi");
    // An unwritten clip has to fail here; further down it would look like media the backend cannot
    // open, and the test would be skipped.
    ASSERT_TRUE(mediatest::writeClip(file, 10));
    KRecord* movie = create(QuickTimeType, "Clip", QString(), QByteArray(), file);
    BrowserWindow window;
    window.resize(640, 480);
    window.show();
    ASSERT_NE(window.setUpCurrentZaroTabForRecord(movie, {}), nullptr);
    MovieView* view = window.movieView();
    ASSERT_NE(view, nullptr);
    QMediaPlayer* player = view->player();
    // InvalidMedia ends this wait too, so a backend without the right decoder reaches the skip
    // below at once instead of running into the ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([player] { return player->mediaStatus() != QMediaPlayer::LoadingMedia &&
                                                  player->mediaStatus() != QMediaPlayer::NoMedia; },
                                10000));
    if (player->mediaStatus() == QMediaPlayer::InvalidMedia)
        GTEST_SKIP() << "the media backend cannot open the clip here";
    // Not played, yet its picture is there: the first second's colour.
    ASSERT_TRUE(QTest::qWaitFor([view] { return !view->currentFrameImage().isNull(); }, 10000));
    EXPECT_FALSE(view->isPlaying());
    // One pixel at the centre is compared, away from the borders. Decoding and colour conversion
    // may shift a channel, so each may be off by 40: an expected 150 accepts 110 to 190.
    const QImage frame = view->currentFrameImage();
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    const QColor expected = mediatest::colourOfSecond(0);
    EXPECT_NEAR(centre.red(), expected.red(), 40);
    EXPECT_NEAR(centre.green(), expected.green(), 40);
    EXPECT_NEAR(centre.blue(), expected.blue(), 40);
    QTest::qWait(100);
    zarotest::keepScreenshot(QStringLiteral("movie-poster-frame"), window.grab().toImage());

    // Stopped after playing, it keeps the frame it was at.
    view->play();
    QTest::qWait(300);
    view->stop(nullptr);
    EXPECT_FALSE(view->isPlaying());
    // Frames and signals of the stopped player may still be queued; the wait delivers them, so a
    // late one that cleared the picture would be noticed.
    QTest::qWait(100);
    EXPECT_FALSE(view->currentFrameImage().isNull());
}

TEST_F(WindowsTest, APDFSearchDrawsItsMatchesAndStepsThroughThemOneByOne)
{
    // "heron" twice on the first page, once on the second, never on the third.
    const QString file = path("herons.pdf");
    {
        // The writer and painter live in this block because the PDF is completed when they are
        // destroyed, the painter first. The file must not be opened before the block ends.
        QPdfWriter writer(file);
        writer.setPageSize(QPageSize(QPageSize::A5));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(16);
        painter.setFont(font);
        // The rectangles are in the writer's dots, 1200 to the inch by default: the two sentences
        // start at 300 and 2400, so 1.75 inches apart, which gives the matches a clear order from
        // the top.
        painter.drawText(QRect(200, 300, 4000, 600), QStringLiteral("A grey heron at dawn."));
        painter.drawText(QRect(200, 2400, 4000, 600), QStringLiteral("The heron flew north."));
        writer.newPage();
        // The capital H makes this a match only if the search ignores case, which is why the
        // matched text is lowered before it is compared.
        painter.drawText(QRect(200, 1200, 4000, 600), QStringLiteral("Heron nests: fourteen."));
        writer.newPage();
        painter.drawText(QRect(200, 1200, 4000, 600), QStringLiteral("Egrets only."));
    }
    KRecord* pdf = create(PDFType, "Herons", QString(), QByteArray(), file);
    BrowserWindow window;
    window.resize(700, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NE(window.setUpCurrentZaroTabForRecord(pdf, {}), nullptr);
    ZaroTab* tab = window.currentZaroTab();
    PDFViewer* viewer = tab->pdfViewer();
    ASSERT_NE(viewer, nullptr);
    // With the page fitted to the width, no match lies off to the side, where the pixel read below
    // would miss it.
    viewer->setZoomMode(QPdfView::ZoomMode::FitToWidth);

    ASSERT_TRUE(tab->highlightStrings({"heron"}, false));
    const QList<PDFViewer::Selection> matches = viewer->highlightedSelections();
    // The matches come in reading order, by page and then downwards, with pages counted from 0.
    // The stepping below relies on that order.
    ASSERT_EQ(matches.size(), 3);
    EXPECT_EQ(matches[0].page, 0);
    EXPECT_EQ(matches[1].page, 0);
    EXPECT_EQ(matches[2].page, 1);
    EXPECT_LT(matches[0].bounds.top(), matches[1].bounds.top()) << "from the top of the page";
    for (const PDFViewer::Selection& match : matches) {
        EXPECT_FALSE(match.bounds.isEmpty());
        EXPECT_EQ(match.text.toLower(), "heron");
    }
    // The first is the current one, shown and selected.
    EXPECT_EQ(viewer->currentHighlight(), 0);
    EXPECT_EQ(viewer->selection().bounds, matches[0].bounds);
    EXPECT_TRUE(tab->canGoToHighlight());

    // Drawn over the page in the marker colour.
    QApplication::processEvents();
    // QPdfView renders its pages in the background, so a picture taken at once could still lack
    // the page.
    QTest::qWait(300);
    const QImage shown = viewer->viewport()->grab().toImage();
    // The second match is highlighted without being the selection. Its centre goes from page
    // points to viewport points, then to image pixels: at a device pixel ratio of 2, (120, 90) is
    // read at (240, 180).
    const QPointF centre = viewer->viewPointForPagePoint(matches[1].page, matches[1].bounds.center());
    const QColor marked = shown.pixelColor(centre.toPoint() * shown.devicePixelRatio());
    // White paper would pass the red and green limits but fail the blue one, and dark lettering
    // would fail red and green.
    EXPECT_GT(marked.red(), 200);
    EXPECT_GT(marked.green(), 180);
    EXPECT_LT(marked.blue(), 160) << "yellow, not the white page";
    zarotest::keepScreenshot(QStringLiteral("pdf-search-highlights"), window.grab().toImage());

    // One by one, around the ends, the page following.
    struct Step {
        // The steps build on each other, starting at match 0: forward to 1 and 2, forward again
        // wraps to 0, back wraps to 2, then back to 1. The page is 1 only at match 2.
        bool next;
        int current, page;
    } steps[] = {{true, 1, 0}, {true, 2, 1}, {true, 0, 0}, {false, 2, 1}, {false, 1, 0}};
    for (const Step& step : steps) {
        if (step.next)
            window.nextHighlight(nullptr);
        else
            window.previousHighlight(nullptr);
        EXPECT_EQ(viewer->currentHighlight(), step.current);
        EXPECT_EQ(viewer->pageNavigator()->currentPage(), step.page);
    }

    // A search that finds nothing leaves the highlights.
    EXPECT_TRUE(tab->highlightStrings({"kingfisher"}, false));
    // highlightStrings returned true although nothing matched, so its result says nothing about
    // hits; the count does. The three old matches can still be stepped through.
    EXPECT_EQ(viewer->highlightedSelections().size(), 3);
    EXPECT_TRUE(tab->canGoToHighlight());
    // A new search replaces them.
    ASSERT_TRUE(tab->highlightStrings({"egrets"}, false));
    // The only match is on the third page, so the view has to move there from the first, where the
    // last step left it.
    ASSERT_EQ(viewer->highlightedSelections().size(), 1);
    EXPECT_EQ(viewer->pageNavigator()->currentPage(), 2);
}

TEST_F(WindowsTest, PDFAttachmentsShowTheirPageAsTheSettingSays)
{
    QFile pdfFile(writePdf("attached.pdf", 1));
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const QByteArray pdf = pdfFile.readAll();
    ZaroPreferences& preferences = ZaroPreferences::standardPreferences();
    // The preferences object is shared, so the starting value is set here and not taken from
    // whatever ran before.
    preferences.setDisplayPDFDocuments(false);
    KRecord* rich = create(RTFType, "Report", QString(), "{\\rtf1\\ansi Survey: \\par}");
    BrowserWindow window;
    window.resize(700, 900);
    ASSERT_NE(window.setUpCurrentZaroTabForRecord(rich, {}), nullptr);
    TextView* text = window.textView();
    ASSERT_NE(text, nullptr);
    QTextCursor cursor(text->document());
    cursor.movePosition(QTextCursor::End);
    const QString name = platform::insertTextAttachment(cursor, "survey.pdf", pdf);
    ASSERT_FALSE(name.isEmpty());
    // Inserting the attachment edits the text. Saving first clears the modified state, so that a
    // later change of it could come only from the setting.
    window.saveCurrentZaroTab();
    ASSERT_FALSE(window.isModified());
    // The image is looked up anew on each call, under the name the insertion returned, so a
    // picture replaced under that same name is seen.
    const auto shownSize = [&] {
        return text->document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>().size();
    };
    const QSize icon = shownSize();
    EXPECT_LT(icon.width(), 100) << "an icon while the setting is off";

    // The editing pane's setting: every text view follows at once.
    preferences.setDisplayPDFDocuments(true);
    EXPECT_GT(shownSize().width(), 300) << "the page itself";
    EXPECT_FALSE(window.isModified()) << "nothing of the text changed";
    // The setting changes only the picture drawn for the attachment; the stored bytes must still
    // equal those read from the PDF.
    EXPECT_EQ(platform::attachmentData(*text->document(), name), pdf) << "the file stays as it was";
    QApplication::processEvents();
    zarotest::keepScreenshot(QStringLiteral("rich-text-pdf-attachment"), window.grab().toImage());

    // A record shown afterwards draws its PDF the same way.
    window.saveCurrentZaroTab();
    ASSERT_NE(window.setUpCurrentZaroTabForRecord(rich, {.isStatic = true}), nullptr);
    // Showing the record again may bring another text view and another attachment name, so both
    // are fetched afresh; shownSize still looks under the old name and is not used from here on.
    text = window.textView();
    const QString again = platform::textAttachments(*text->document()).value(0).fileName;
    EXPECT_GT(text->document()->resource(QTextDocument::ImageResource, QUrl(again)).value<QImage>().width(), 300);

    // The static view has to follow the setting as well, and this leaves the shared preference
    // off, as the test set it at its start.
    preferences.setDisplayPDFDocuments(false);
    EXPECT_LT(text->document()->resource(QTextDocument::ImageResource, QUrl(again)).value<QImage>().width(), 100);
}

} // namespace
