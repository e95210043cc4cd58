// The document window as a user sees it, with records in its tabs; with
// ZARO_SCREENSHOT_DIR set the pictures are kept there.
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/windows/EmptyTabView.h"

#include <QtCore/QSet>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

int colours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) seen.insert(image.pixel(x, y));
    return int(seen.size());
}

void keep(const QString& name, const QImage& image)
{
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_GT(colours(image), 12) << name.toStdString() << " looks blank";
    const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + ".png");
}

QImage grabWindow(QWidget& window)
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return window.grab().toImage();
}

TEST_F(WindowsTest, DocumentWindowWithRecordsInTabs)
{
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
    window.setUpCurrentZaroTabForRecord(note, {});
    ZaroTab* pictureTab = window.setUpNewZaroTabForRecord(picture);
    ZaroTab* pdfTab = window.setUpNewZaroTabForRecord(pdf);
    ASSERT_TRUE(pictureTab && pdfTab);
    window.setTitleInfo();
    keep("document-window-text", grabWindow(window));
    window.selectTab(pictureTab);
    keep("document-window-picture", grabWindow(window));
    window.selectTab(pdfTab);
    keep("document-window-pdf", grabWindow(window));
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
    QSignalSpy loaded(webTab->webView(), &QWebEngineView::loadFinished);
    loaded.wait(15000);
    QTest::qWait(500);
    const QImage web = grabWindow(window);
    const QByteArray shots = qgetenv("ZARO_SCREENSHOT_DIR");
    if (!shots.isEmpty()) web.save(QString::fromLocal8Bit(shots) + "/document-window-web.png");

    window.removeViews();
    window.currentZaroTab()->setMultipleView(5);
    const QImage placeholder = grabWindow(window);
    ASSERT_FALSE(placeholder.isNull());
    const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) placeholder.save(QString::fromLocal8Bit(dir) + "/document-window-placeholder.png");
}

} // namespace
