// The document window as a user sees it, with records in its tabs; with
// ZARO_SCREENSHOT_DIR set the pictures are kept there.
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/windows/EmptyTabView.h"
#include "Zaro/windows/WindowsPreferences.h"
#include "platform/gui/SpellChecker.h"

#include "tests/support/TestImages.h"

#include <QtCore/QSet>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// Draws real windows on records from the fixture's database and turns them into images, some kept
// for people to look at, others examined pixel by pixel. Both tests go through grabWindow, which
// lets pending events run before it takes the picture. The first test fills one window with
// several tabs and selects them in turn, so its images depend on the order of the steps. The
// second counts reddish pixels below single words.
QImage grabWindow(QWidget& window)
{
    // Handling one event can post another, such as a layout followed by a repaint, so a single
    // pass could catch a half-arranged window.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return window.grab().toImage();
}

TEST_F(WindowsTest, DocumentWindowWithRecordsInTabs)
{
    // RTF sizes count half points, so fs32 is 16 pt. The colour table opens with an empty default
    // entry, which makes cf1 the blue 40, 90, 160.
    const QByteArray rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red40\\green90\\blue160;}\\f0\\fs32 "
        "{\\b Heron colony} \\par\\fs24 Counted on the north shore at dawn: {\\cf1 14 nests}, "
        "three with young. The reed bed is flooded after the storm.\\par}";
    KRecord* note = create(RTFType, "Heron colony", QString(), rtf);
    KRecord* picture = create(PictureType, "Sunset over the lake", QString(), QByteArray(),
                              writePicture("sunset.png"));
    KRecord* pdf = create(PDFType, "Survey report", QString(), QByteArray(), writePdf("survey.pdf", 4));
    ASSERT_TRUE(note && picture && pdf);

    BrowserWindow window;
    window.base = kbase;
    window.resize(900, 620);
    window.show();
    // The note takes the tab the window already has; the others add theirs. The first picture
    // follows without a selectTab call, so it relies on the note still being in front.
    window.setUpCurrentZaroTabForRecord(note, {});
    ZaroTab* pictureTab = window.setUpNewZaroTabForRecord(picture);
    ZaroTab* pdfTab = window.setUpNewZaroTabForRecord(pdf);
    ASSERT_TRUE(pictureTab && pdfTab);
    window.setTitleInfo();
    zarotest::keepScreenshot("document-window-text", grabWindow(window));
    window.selectTab(pictureTab);
    zarotest::keepScreenshot("document-window-picture", grabWindow(window));
    window.selectTab(pdfTab);
    zarotest::keepScreenshot("document-window-pdf", grabWindow(window));
    EXPECT_TRUE(window.title().startsWith("Survey report"));

    // A stored page, rendered from its archive.
    platform::WebResource main(
        "<html><body style='font-family:sans-serif;margin:24px'><h1 style='color:#28a'>Heron colony"
        "</h1><p>Counted on the north shore at dawn: <b>14 nests</b>, three with young.</p>"
        "<p><a href='http://example.org/survey'>Survey notes</a></p></body></html>",
        "http://example.org/colony.html", "text/html", "UTF-8");
    KRecord* page = create(WebArchiveType, "Colony page", QString(), platform::WebArchive(main).data());
    ASSERT_NE(page, nullptr);
    ZaroTab* webTab = window.setUpNewZaroTabForRecord(page);
    window.selectTab(webTab);
    ASSERT_NE(webTab->webView(), nullptr);
    // A spy sees only signals sent after it is built. The wait ends at the first one or after 15
    // seconds.
    QSignalSpy loaded(webTab->webView(), &QWebEngineView::loadFinished);
    loaded.wait(15000);
    // Loaded does not yet mean painted, so the page gets another half second.
    QTest::qWait(500);
    const QImage web = grabWindow(window);
    const QByteArray shots = qgetenv("ZARO_SCREENSHOT_DIR");
    if (!shots.isEmpty()) web.save(QString::fromLocal8Bit(shots) + "/document-window-web.png");

    // Kept for last, since it takes away the views that the pictures above needed.
    window.removeViews();
    window.currentZaroTab()->setMultipleView(5);
    const QImage placeholder = grabWindow(window);
    ASSERT_FALSE(placeholder.isNull());
    const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) placeholder.save(QString::fromLocal8Bit(dir) + "/document-window-placeholder.png");
}

TEST_F(WindowsTest, MisspeltWordsAreUnderlinedInATextTab)
{
    if (!SpellChecker::shared()->canCheck()) GTEST_SKIP() << "no dictionary installed";
    ZaroPreferences::standardPreferences().setCheckSpelling(true);
    KRecord* note = create(PlainTextType, "Field note",
                           "The herons returned to the lake at dawn. One nest was found near the "
                           "hosue by the reeds.\nThe water level is falling.");
    ASSERT_NE(note, nullptr);
    BrowserWindow window;
    window.base = kbase;
    window.resize(760, 420);
    window.show();
    window.setUpCurrentZaroTabForRecord(note, {});
    TextView* text = window.currentZaroTab()->textView();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->isContinuousSpellCheckingEnabled());
    const QImage shot = grabWindow(window);
    zarotest::keepScreenshot("document-window-spelling", shot);

    // The underline runs below the wrong word only.
    const auto redBelow = [&](const QString& word) {
        const qint64 at = text->toPlainText().indexOf(word);
        const QRect rect = text->rectForRange(makeRange(at, word.size()));
        const QImage view = text->grab().toImage();
        int red = 0;
        // Starts at the middle of the word's rectangle and goes 3 pixels past it, where an
        // underline falls. The height check keeps pixelColor inside the image.
        for (int y = rect.center().y(); y <= rect.bottom() + 3 && y < view.height(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = view.pixelColor(x, y);
                // Red half blended into white, 255, 128, 128, still leads by 127; black, white and
                // grey lead by 0.
                if (c.red() - c.green() > 30 && c.red() - c.blue() > 30) ++red; // antialiased red
            }
        return red;
    };
    // A loose lower bound, as the number of red pixels varies with font and style; correct words
    // must have none.
    EXPECT_GT(redBelow("hosue"), 3);
    EXPECT_EQ(redBelow("herons"), 0);
    EXPECT_EQ(redBelow("falling"), 0);
}

} // namespace
