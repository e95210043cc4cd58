// The image viewer: zoom codes and steps, following the view's size,
// rotation and sizes, the window size for a picture, keyboard scrolling,
// edit blocking, TIFF writing, printing and the zoom and rotate menu.
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/windows/MovieView.h"
#include "Zaro/windows/PictureView.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/TextView.h"
#include "tests/support/TestImages.h"

#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QScreen>
#include <QtPdf/QPdfDocument>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

#include <cmath>

using namespace wintest;

namespace {

// A document window that records the zoom codes sent to it.
class ZoomingWindow : public ZaroWindow {
    Q_OBJECT
public:
    using ZaroWindow::ZaroWindow;
    // Q_INVOKABLE lets this be called by name through the meta-object, which is what a menu item
    // with the selector "setZoom:" needs. It only records and zooms nothing, so a test can tell
    // what was sent from what the view did itself.
    Q_INVOKABLE void setZoom(QObject* sender)
    {
        // A sender that is not an ActionItem casts to null and leaves no entry in the list.
        if (auto* item = qobject_cast<platform::ActionItem*>(sender)) codes << item->tag();
    }
    // Tags in order of arrival, repeats included, so comparing the whole list also shows that
    // nothing was sent twice.
    QList<int> codes;
};

// Shared helpers: one writes a picture with known pixels to a file, the other loads such a file
// into a shown view of known size. The expected factors in the tests follow from those two sizes.
class PictureViewTest : public WindowsTest {
protected:
    // A picture of width × height with a gradient, so rotations show.
    QString writeImage(const QString& name, int width, int height)
    {
        // Red runs from 0 to 255 left to right and green from 0 to 255 top to bottom, so each
        // corner has its own colour. Blue stays at 90, so no pixel is ever white; the printing
        // test relies on that to find the drawn area.
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(
                    x, y, qRgb(x * 255 / qMax(1, width - 1), y * 255 / qMax(1, height - 1), 90));
        const QString file = path(name);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns one. The same goes for viewWith.
        EXPECT_TRUE(image.save(file));
        return file;
    }
    std::unique_ptr<PictureView> viewWith(const QString& file, QSize viewSize = QSize(400, 300))
    {
        auto view = std::make_unique<PictureView>();
        // Without a frame the whole widget size is available to the picture, so an 800 pixel wide
        // picture in a 400 pixel wide view fits at exactly 0.5.
        view->setFrameShape(QFrame::NoFrame);
        view->resize(viewSize);
        view->show(); // resizing reaches only a shown view at once
        EXPECT_TRUE(view->setImageWithURL(QUrl::fromLocalFile(file)));
        return view;
    }
};

TEST_F(PictureViewTest, ZoomStepsAreTheFourthRootOfTwo)
{
    auto view = viewWith(writeImage("steps.png", 200, 100));
    view->zoomTo(PictureView::AllPixels);
    ASSERT_DOUBLE_EQ(view->zoomFactor(), 1.0);

    // Each step multiplies or divides the factor by 2^(1/4) = 1.189207115, so four steps in give
    // 2.0 and four out give 0.5. NoZoom and the unknown code 17 must leave the factor at 1.0.
    struct Case {
        QList<int> codes;
        double factor;
    } cases[] = {
        {{PictureView::ZoomIn}, 1.189207115},
        {{PictureView::ZoomIn, PictureView::ZoomOut}, 1.0},
        {{PictureView::ZoomOut, PictureView::ZoomIn}, 1.0},
        {{PictureView::ZoomIn, PictureView::ZoomIn, PictureView::ZoomIn, PictureView::ZoomIn}, 2.0},
        {{PictureView::ZoomOut, PictureView::ZoomOut, PictureView::ZoomOut, PictureView::ZoomOut},
         0.5},
        {{PictureView::NoZoom}, 1.0},
        {{17}, 1.0},
    };
    for (const Case& c : cases) {
        // Steps build on the current factor, so each case has to start again from 1.0.
        view->zoomTo(PictureView::AllPixels);
        for (int code : c.codes)
            view->zoomTo(code);
        // The tolerance covers the table's constant, which is rounded to nine decimals, and the
        // rounding of repeated steps.
        EXPECT_NEAR(view->zoomFactor(), c.factor, 1e-8)
            << c.codes.first() << " x" << c.codes.size();
        // The last code is kept even when it changes nothing: after 17 the view reports 17.
        EXPECT_EQ(view->zoomCode(), c.codes.last());
        EXPECT_FALSE(view->autoresizes());
    }
    // Endless steps stop at the limits.
    for (int i = 0; i < 60; ++i)
        view->zoomTo(PictureView::ZoomIn);
    // Sixty free steps would reach 2^15 = 32768. The exact comparison demands that the factor
    // lands on the limit itself and not on the last step before it.
    EXPECT_DOUBLE_EQ(view->zoomFactor(), PictureView::kMaxZoomFactor);
    for (int i = 0; i < 120; ++i)
        view->zoomTo(PictureView::ZoomOut);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), PictureView::kMinZoomFactor);
}

TEST_F(PictureViewTest, FittingCodesFollowTheViewAndNeverEnlarge)
{
    auto wide = viewWith(writeImage("wide.png", 800, 200), QSize(400, 300));
    // Only the width counts here: 400 / 800 = 0.5, whatever the picture's height.
    wide->zoomTo(PictureView::ZoomToWidth);
    EXPECT_DOUBLE_EQ(wide->zoomFactor(), 0.5);
    // Following the width is not reported as automatic resizing, although the next resize does
    // change the factor. In these tests only ZoomToFit makes autoresizes() true.
    EXPECT_FALSE(wide->autoresizes());
    wide->resize(200, 300);
    EXPECT_DOUBLE_EQ(wide->zoomFactor(), 0.25); // follows the width
    // 1600 / 800 would be 2.0, but a fitting code stops at the picture's own pixels.
    wide->resize(1600, 300);
    EXPECT_DOUBLE_EQ(wide->zoomFactor(), 1.0); // capped

    auto narrow = viewWith(writeImage("narrow.png", 100, 100), QSize(400, 300));
    narrow->zoomTo(PictureView::ZoomToWidth);
    // The cap also holds for a picture that is small from the start: 400 / 100 = 4 becomes 1.0.
    EXPECT_DOUBLE_EQ(narrow->zoomFactor(), 1.0);

    auto fit = viewWith(writeImage("fit.png", 800, 600), QSize(400, 400));
    // The smaller ratio wins: 400 / 800 = 0.5 against 400 / 600 = 0.67. After the resize to a
    // height of 150 it is 150 / 600 = 0.25 against 0.5.
    fit->zoomTo(PictureView::ZoomToFit);
    EXPECT_TRUE(fit->autoresizes());
    EXPECT_DOUBLE_EQ(fit->zoomFactor(), 0.5);
    fit->resize(400, 150);
    EXPECT_DOUBLE_EQ(fit->zoomFactor(), 0.25); // the height decides now
    // A fixed code stops the following.
    fit->zoomTo(PictureView::ZoomIn);
    EXPECT_FALSE(fit->autoresizes());
    // Read back and not written as a number, because what matters is that the resize leaves it
    // alone, even though 800 x 800 would have room for the whole picture at 1.0.
    const double fixed = fit->zoomFactor();
    fit->resize(800, 800);
    EXPECT_DOUBLE_EQ(fit->zoomFactor(), fixed);
}

TEST_F(PictureViewTest, AllPixelsAndActualSize)
{
    auto view = viewWith(writeImage("pixels.png", 800, 600), QSize(400, 300));
    view->zoomTo(PictureView::ZoomToFit);
    ASSERT_TRUE(view->autoresizes());
    // The fit gave 400 / 800 = 0.5, so this call has to change the factor and also end the
    // automatic resizing.
    view->zoomTo(PictureView::AllPixels);
    EXPECT_FALSE(view->autoresizes());
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
    // Again at 1.0 without automatic resizing: nothing changes.
    const QTransform before = view->transform();
    // Comparing the whole transform also catches a scale applied a second time while the reported
    // factor still says 1.0.
    view->zoomTo(PictureView::AllPixels);
    EXPECT_EQ(view->transform(), before);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);

    // A picture recorded at 144 dots an inch shows at half its pixels.
    QImage hiDpi(200, 100, QImage::Format_RGB32);
    hiDpi.fill(Qt::darkGreen);
    // 144 / 0.0254 is about 5669 dots a metre. The value is a whole number, so the density is
    // 143.99 and the factor 72 / 143.99 = 0.50003, hence the tolerance below.
    hiDpi.setDotsPerMeterX(5669);
    hiDpi.setDotsPerMeterY(5669);
    ASSERT_TRUE(hiDpi.save(path("retina.png")));
    auto dense = viewWith(path("retina.png"));
    dense->zoomTo(PictureView::ActualSize);
    EXPECT_NEAR(dense->zoomFactor(), 0.5, 0.001);
    // AllPixels ignores the recorded density: one picture pixel for each unit of the view.
    dense->zoomTo(PictureView::AllPixels);
    EXPECT_DOUBLE_EQ(dense->zoomFactor(), 1.0);
}

TEST_F(PictureViewTest, WithoutAPictureOnlyTheCodeIsKept)
{
    PictureView view;
    view.resize(300, 200);
    view.show();
    // An unusual factor, so that any code which resets or steps it without a picture shows up: 1.0
    // or 1.78 in place of 1.5.
    view.setZoomFactor(1.5);
    for (int code : {1, 2, 3, 4, 5, 6}) {
        view.zoomTo(code);
        EXPECT_EQ(view.zoomCode(), code);
        EXPECT_DOUBLE_EQ(view.zoomFactor(), 1.5);
        // Codes 1 to 4 would allow scroll bars as needed if there were a picture; an empty view
        // keeps both off for every code.
        EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    EXPECT_EQ(view.pixelSize(), QSize(0, 0));
    EXPECT_EQ(view.displaySize(), QSize(0, 0));
    EXPECT_TRUE(view.image().isNull());
    // A file that holds no picture leaves the view empty.
    EXPECT_FALSE(view.setImageWithURL(QUrl::fromLocalFile(writeFixture("not.png", "no picture"))));
    // A failed load is reported by the return value and must leave no half-loaded picture behind.
    // An empty URL is refused the same way.
    EXPECT_FALSE(view.hasImage());
    EXPECT_FALSE(view.setImageWithURL(QUrl()));
}

TEST_F(PictureViewTest, ScrollBarsFollowTheCode)
{
    auto view = viewWith(writeImage("bars.png", 300, 200));
    // The order matters: code 2 comes after 5 and 6, so it proves that bars switched off by a
    // fitting code come back.
    struct Case {
        int code;
        Qt::ScrollBarPolicy horizontal, vertical;
    } cases[] = {
        {1, Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded},
        {3, Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded},
        {5, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff},
        {6, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded},
        {2, Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded},
    };
    for (const Case& c : cases) {
        view->zoomTo(c.code);
        EXPECT_EQ(view->horizontalScrollBarPolicy(), c.horizontal) << c.code;
        EXPECT_EQ(view->verticalScrollBarPolicy(), c.vertical) << c.code;
    }
    // In full screen the window keeps the scroll bars as they are.
    view->zoomTo(PictureView::ZoomToFit, false);
    // Code 5 would normally switch this bar off. With false as second argument the policy left by
    // the last case, code 2, has to survive.
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(PictureViewTest, QuarterTurnsExchangeThePixelSize)
{
    auto view = viewWith(writeImage("turn.png", 120, 80));
    view->zoomTo(PictureView::AllPixels);
    view->zoomTo(PictureView::ZoomIn);
    // A copy from before the first turn, used as reference for the corners and for the way back.
    const QImage original = view->image();
    EXPECT_EQ(view->pixelSize(), QSize(120, 80));

    view->rotateRight();
    EXPECT_EQ(view->pixelSize(), QSize(80, 120));
    EXPECT_EQ(view->imageSize(), QSize(80, 120));
    // The size is checked on the pixels as well as on the reported values: the turn changes the
    // image itself and not only the way it is drawn.
    EXPECT_EQ(view->image().size(), QSize(80, 120));
    // The top-left corner went to the top right.
    EXPECT_EQ(view->image().pixel(79, 0), original.pixel(0, 0));
    // A fixed zoom stays across the turn.
    EXPECT_NEAR(view->zoomFactor(), 1.189207115, 1e-9);
    // 80 * 1.1892 = 95.1 gives 95 and 120 * 1.1892 = 142.7 gives 143, so the sizes are rounded and
    // not cut off.
    EXPECT_EQ(view->displaySize(), QSize(95, 143)); // 80 and 120 times the factor, rounded

    // One turn right and two left leave a single turn left: the size stays 80 x 120, but the first
    // pixel now sits at the bottom left.
    view->rotateLeft();
    view->rotateLeft();
    EXPECT_EQ(view->pixelSize(), QSize(80, 120));
    EXPECT_EQ(view->image().pixel(0, 119), original.pixel(0, 0));
    view->rotateRight();
    EXPECT_EQ(view->pixelSize(), QSize(120, 80));
    // Quarter turns only move pixels, so turning back must give the identical image, without loss
    // from resampling.
    EXPECT_EQ(view->image(), original);

    // A fitting code fits the turned picture.
    auto fit = viewWith(writeImage("tall.png", 400, 100), QSize(200, 200));
    fit->zoomTo(PictureView::ZoomToWidth);
    EXPECT_DOUBLE_EQ(fit->zoomFactor(), 0.5);
    // The turned picture is 100 wide in a view 200 wide. The ratio of 2 is capped at 1.0, so the
    // factor has to be worked out again after the turn.
    fit->rotateRight();
    EXPECT_DOUBLE_EQ(fit->zoomFactor(), 1.0); // 100 wide now
}

TEST(PictureWindowSize, TheWindowShowsThePictureWithinTheScreen)
{
    // The size calculation takes plain values, so it can be checked without a window or a real
    // screen. The space around the scroll view is 700 - 600 by 500 - 400, and the border counts on
    // both sides, which gives the 2 in the sums below.
    PictureView::WindowSizeInput base;
    base.proposed = QSize(700, 500);
    base.hasImage = true;
    base.scrollViewSize = QSize(600, 400); // the window has 100 × 100 around it
    base.scrollerExtent = 15;
    base.borderWidth = 1;
    base.screenVisibleFrame = QRect(0, 0, 1600, 1000);
    base.pixelSize = QSize(800, 600);
    base.displaySize = QSize(400, 300);

    // In the proportional cases the excess over the screen is carried to the other side. Wide fit:
    // 4102 - 1600 = 2502 too wide, times 0.25 is 625.5, rounded up to 626, so the height is 1102 -
    // 626 = 476. Tall fit: 2102 - 1000 = 1102 too tall, divided by 4 and rounded up is 276, so the
    // width is 602 - 276 = 326.
    struct Case {
        const char* name;
        int code;
        bool init;
        QSize pixels, display;
        QSize expected;
    } cases[] = {
        // code 1: the displayed size with both scroll bars and the border
        {"actual", 1, false, {800, 600}, {400, 300}, {400 + 15 + 2 + 100, 300 + 15 + 2 + 100}},
        // opening: the pixel size
        {"opening", 1, true, {800, 600}, {400, 300}, {800 + 15 + 2 + 100, 600 + 15 + 2 + 100}},
        // code 5: pixels, no scroll bars
        {"fit", 5, false, {800, 600}, {400, 300}, {800 + 2 + 100, 600 + 2 + 100}},
        // code 6: pixels, a horizontal bar's room only
        {"width", 6, false, {800, 600}, {400, 300}, {800 + 2 + 100, 600 + 15 + 2 + 100}},
        // too wide for code 1: clamped, the height stays
        {"wide actual", 1, false, {4000, 1000}, {4000, 500}, {1600, 500 + 15 + 2 + 100}},
        // too wide in code 5: the height shrinks in proportion (r = 0.25)
        {"wide fit",
         5,
         false,
         {4000, 1000},
         {400, 100},
         {1600, 1000 + 102 - int(std::ceil((4000 + 102 - 1600) * 0.25))}},
        // too tall in code 5: the width shrinks in proportion (r = 4)
        {"tall fit",
         5,
         false,
         {500, 2000},
         {50, 200},
         {500 + 102 - int(std::ceil((2000 + 102 - 1000) / 4.0)), 1000}},
        // too tall in code 1: clamped, the width stays
        {"tall actual", 1, false, {500, 2000}, {500, 2000}, {500 + 117, 1000}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so no value carries over from the one before.
        PictureView::WindowSizeInput in = base;
        in.zoomCode = c.code;
        in.init = c.init;
        in.pixelSize = c.pixels;
        in.displaySize = c.display;
        EXPECT_EQ(PictureView::maxWindowSize(in), c.expected) << c.name;
    }

    // Without a picture the record's pixel size counts.
    PictureView::WindowSizeInput none = base;
    // The base still holds 800 x 600 as pixel size; the expected 402 x 302 shows that it is
    // ignored without a picture.
    none.hasImage = false;
    none.zoomCode = 5;
    none.recordPixelSize = QSize(300, 200);
    EXPECT_EQ(PictureView::maxWindowSize(none), QSize(300 + 102, 200 + 102));
}

TEST_F(PictureViewTest, TheWindowSizeOfAViewAsksItsTab)
{
    BrowserWindow window;
    window.resize(600, 450);
    KRecord* picture =
        create(PictureType, "Big", QString(), QByteArray(), writeImage("big.png", 5000, 2500));
    ASSERT_NE(window.setUpCurrentZaroTabForRecord(picture, {}), nullptr);
    ZaroTab* tab = window.currentZaroTab();
    PictureView* view = tab->imageView();
    ASSERT_NE(view, nullptr);
    // The available area leaves out task bars and docks. It differs between machines, so only
    // limits are checked and no exact size.
    const QRect screen = window.screen()->availableGeometry();
    const QSize size = view->maxWindowSize(window.size(), tab, true);
    EXPECT_LE(size.width(), screen.width());
    EXPECT_LE(size.height(), screen.height());
    // An empty size would pass both upper limits, so it is ruled out here.
    EXPECT_GT(size.width(), 0);
}

TEST_F(PictureViewTest, KeysScrollAndTheMouseBlocksEdits)
{
    auto view = viewWith(writeImage("long.png", 600, 3000), QSize(300, 300));
    // At full pixels the picture is larger than the view in both directions, so both scroll bars
    // have a range to move in.
    view->zoomTo(PictureView::AllPixels);
    view->show();
    QScrollBar* vertical = view->verticalScrollBar();
    QScrollBar* horizontal = view->horizontalScrollBar();
    // A scroll bar clamps its value to the range. With a smaller maximum, setting 1000 would fail
    // silently and every difference below would be wrong.
    ASSERT_GT(vertical->maximum(), 1000);
    vertical->setValue(1000);

    // The steps are read from the scroll bars after the zoom, since the page step depends on the
    // size of the view. Key A stands for keys that must not scroll.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int verticalChange, horizontalChange;
    } cases[] = {
        {Qt::Key_Space, Qt::NoModifier, vertical->pageStep(), 0},
        {Qt::Key_Space, Qt::ShiftModifier, -vertical->pageStep(), 0},
        {Qt::Key_Down, Qt::NoModifier, vertical->singleStep(), 0},
        {Qt::Key_Up, Qt::NoModifier, -vertical->singleStep(), 0},
        {Qt::Key_Right, Qt::NoModifier, 0, horizontal->singleStep()},
        {Qt::Key_A, Qt::NoModifier, 0, 0},
    };
    for (const Case& c : cases) {
        // Both bars start away from their ends, so a step in either direction is not cut short.
        horizontal->setValue(100);
        vertical->setValue(1000);
        QTest::keyClick(view.get(), c.key, c.modifiers);
        EXPECT_EQ(vertical->value() - 1000, c.verticalChange) << c.key;
        EXPECT_EQ(horizontal->value() - 100, c.horizontalChange) << c.key;
    }
    horizontal->setValue(100);
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(horizontal->value(), 100 - horizontal->singleStep());

    EXPECT_FALSE(view->imageIsLocked());
    // A scroll area gets its mouse events through the viewport, so the click goes there. The lock
    // lasts only from press to release.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(view->imageIsLocked());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(view->imageIsLocked());
}

TEST_F(PictureViewTest, WritesTheShownPictureAsLzwTiff)
{
    // Qt writes TIFF through an image format plugin. Stopping here names the cause when it is not
    // installed.
    ASSERT_TRUE(QImageWriter::supportedImageFormats().contains("tiff"));
    auto view = viewWith(writeImage("save.png", 90, 60));
    // Turned before saving, so the file proves that the shown picture is written and not the one
    // loaded: 90 x 60 becomes 60 x 90.
    view->rotateLeft();
    const QString file = path("saved.tiff");
    ASSERT_TRUE(view->writeToFile(file, true));
    QImageReader reader(file);
    EXPECT_EQ(reader.format(), "tiff");
    const QImage back = reader.read();
    EXPECT_EQ(back.size(), QSize(60, 90));
    // Both sides are converted to one format, so only the colours are compared and not the way
    // each image stores them.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32),
              view->image().convertToFormat(QImage::Format_RGB32));
    // LZW: the file is far smaller than the raw pixels of a smooth picture.
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Read as raw bytes, because the sequence looked for below contains zero bytes. Its length of
    // 10 is given for the same reason: a plain C string would end at the first zero.
    const QByteArray bytes = written.readAll();
    EXPECT_LT(bytes.size(), 90 * 60 * 3);
    // TIFF tag 259 (compression) holds 5 (LZW).
    EXPECT_TRUE(bytes.contains(QByteArray("\x03\x01\x03\x00\x01\x00\x00\x00\x05\x00", 10)));

    // A folder that does not exist: NO, and what was there stays.
    EXPECT_FALSE(view->writeToFile(path("missing/folder/x.tiff")));
    const QString kept = writeFixture("kept.tiff", "old contents");
    // A view without a picture has nothing to write and must find that out before it opens the
    // target, or the old contents would already be lost.
    PictureView empty;
    EXPECT_FALSE(empty.writeToFile(kept));
    QFile old(kept);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old contents");
}

TEST_F(PictureViewTest, PrintingDrawsTheWholePictureNeverEnlarged)
{
    auto view = viewWith(writeImage("print.png", 400, 200));
    // The scale is the smallest of 1, width / 400 and height / 200. For 100 x 25 that is 25 / 200
    // = 0.125, which gives 50 x 25.
    struct Case {
        QRectF rect;
        QRect expected;
    } cases[] = {
        {QRectF(0, 0, 1000, 1000), QRect(0, 0, 400, 200)}, // never enlarged
        {QRectF(0, 0, 200, 400), QRect(0, 0, 200, 100)},   // scaled down, aspect kept
        {QRectF(10, 20, 100, 25), QRect(10, 20, 50, 25)},  // at the rectangle's origin
    };
    for (const Case& c : cases) {
        QImage page(1000, 1000, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            // The inner block ends the painter before the page's pixels are read.
            QPainter painter(&page);
            view->drawWholeImage(painter, c.rect);
        }
        // The drawn area: every pixel that is not white.
        QRect drawn;
        // The union of single pixels starts from an empty rectangle and ends as the smallest one
        // around everything drawn.
        for (int y = 0; y < page.height(); y += 1)
            for (int x = 0; x < page.width(); x += 1)
                if (page.pixel(x, y) != qRgb(255, 255, 255)) drawn |= QRect(x, y, 1, 1);
        // Scaling may blend the last row or column, so the size may be off by one pixel; the
        // position must be exact.
        EXPECT_NEAR(drawn.width(), c.expected.width(), 1) << c.rect.width();
        EXPECT_NEAR(drawn.height(), c.expected.height(), 1) << c.rect.width();
        EXPECT_EQ(drawn.topLeft(), c.expected.topLeft()) << c.rect.width();
    }
}

TEST_F(PictureViewTest, PrintsThePictureCentredOnThePage)
{
    auto view = viewWith(writeImage("page.png", 300, 200));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString file = path("printed.pdf");
    printer.setOutputFileName(file);
    // The PDF is opened right after this, so print() must have finished the file when it returns.
    ASSERT_TRUE(view->print(printer));
    // A landscape picture prints on a landscape page.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    QPdfDocument printed;
    ASSERT_EQ(printed.load(file), QPdfDocument::Error::None);
    ASSERT_EQ(printed.pageCount(), 1);
    const QSizeF page = printed.pagePointSize(0);
    // Rendered at one pixel for each point, with the page's size rounded to whole pixels.
    const QImage drawn = printed.render(0, page.toSize());
    // The picture's middle is the middle of the page; the corners are paper.
    const QColor middle = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    // The centre of 300 x 200, about red 127 and green 128 in the gradient. The tolerance of 12
    // allows for scaling and for the middle falling between two pixels.
    const QColor expected = view->image().pixelColor(150, 100);
    EXPECT_NEAR(middle.red(), expected.red(), 12);
    EXPECT_NEAR(middle.green(), expected.green(), 12);
    // Nothing is painted in the corner, and the rendered page leaves unpainted paper transparent.
    EXPECT_EQ(drawn.pixelColor(2, 2).alpha(), 0);
    PictureView empty;
    EXPECT_FALSE(empty.print(printer));
}

TEST_F(PictureViewTest, TheContextMenuZoomsThroughTheWindowAndRotatesWhenEditable)
{
    ZoomingWindow window;
    window.resize(640, 480);
    KRecord* picture =
        create(PictureType, "Heron", QString(), QByteArray(), writeImage("heron.png", 300, 200));
    ASSERT_NE(window.setUpCurrentZaroTabForRecord(picture, {}), nullptr);
    PictureView* view = window.currentZaroTab()->imageView();
    ASSERT_NE(view, nullptr);

    // Turns each entry into one line of title, selector and tag, so a whole menu compares as a
    // list and a failure prints readable text.
    auto entries = [](QMenu* menu) {
        QStringList list;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                list << "-";
                continue;
            }
            auto* item = qobject_cast<platform::ActionItem*>(action);
            list << QStringLiteral("%1 %2 %3").arg(item->text(), item->selector()).arg(item->tag());
        }
        return list;
    };
    // The tags are the same codes 1 to 6 that zoomTo() takes.
    const QStringList zoomItems{"Actual Size setZoom: 1", "All Pixels setZoom: 2",   "-",
                                "Zoom In setZoom: 3",     "Zoom Out setZoom: 4",     "-",
                                "Zoom To Fit setZoom: 5", "Zoom To Width setZoom: 6"};

    view->setEditable(false);
    // The caller owns the returned menu, so it goes straight into a unique_ptr.
    std::unique_ptr<QMenu> menu(view->menuForEvent(QPoint(10, 10)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu.get()), zoomItems);
    for (QAction* action : menu->actions()) {
        if (auto* item = qobject_cast<platform::ActionItem*>(action)) {
            // Zooming goes to the window and not to the view, while the rotate items below have
            // the view as their target.
            EXPECT_EQ(item->target(), &window);
        }
    }

    view->setEditable(true);
    menu.reset(view->menuForEvent(QPoint(10, 10)));
    ASSERT_NE(menu, nullptr);
    const QStringList rotateItems{"-", "Rotate Left rotateLeft: 0", "Rotate Right rotateRight: 0"};
    EXPECT_EQ(entries(menu.get()), zoomItems + rotateItems);
    // Positions count separators too: eight zoom entries, a separator at 8, Rotate Left at 9 and
    // Rotate Right at 10. Zoom In is at 3. Both pointers belong to the second menu, which must
    // stay alive until they have been sent.
    auto* rotate = qobject_cast<platform::ActionItem*>(menu->actions().at(10));
    EXPECT_EQ(rotate->target(), view);

    // The items do what they name.
    auto* zoomIn = qobject_cast<platform::ActionItem*>(menu->actions().at(3));
    EXPECT_TRUE(platform::ActionRouter::shared().sendAction(zoomIn));
    // Exactly one code arrived, so the rotate item sent next does not pass through the window.
    EXPECT_EQ(window.codes, QList<int>{3});
    EXPECT_TRUE(platform::ActionRouter::shared().sendAction(rotate));
    EXPECT_EQ(view->pixelSize(), QSize(200, 300));

    // No menu outside a document window, or without a picture.
    PictureView loose;
    // This view does have a picture, so the missing document window is the only reason for getting
    // no menu.
    ASSERT_TRUE(loose.setImageWithURL(QUrl::fromLocalFile(path("heron.png"))));
    EXPECT_EQ(loose.menuForEvent(QPoint(1, 1)), nullptr);
    // The reverse case: the view is still in its window but has lost its picture.
    view->releaseImage();
    EXPECT_EQ(view->menuForEvent(QPoint(1, 1)), nullptr);
}

TEST(ZoomingViews, TextPictureAndMovieViewsZoom)
{
    TextView text;
    PictureView picture;
    MovieView movie;
    QWidget plain;
    // A plain widget and a null pointer both answer no, so callers may pass whatever view they
    // have, even none.
    struct Case {
        const QWidget* view;
        bool zooms;
    } cases[] = {
        {&text, true}, {&picture, true}, {&movie, true}, {&plain, false}, {nullptr, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(canZoomIn(c.view), c.zooms);
        EXPECT_EQ(canZoomOut(c.view), c.zooms);
    }
}

TEST_F(PictureViewTest, ScreenshotOfAPictureInItsWindow)
{
    BrowserWindow window;
    window.resize(640, 420);
    KRecord* picture =
        create(PictureType, "Sunset", QString(), QByteArray(), writePicture("sunset.png"));
    ASSERT_NE(window.setUpCurrentZaroTabForRecord(picture, {}), nullptr);
    window.show();
    PictureView* view = window.currentZaroTab()->imageView();
    ASSERT_NE(view, nullptr);
    // Full pixels first, so the step always ends at 1.189 whatever zoom the tab opened with.
    view->zoomTo(PictureView::AllPixels);
    view->zoomTo(PictureView::ZoomIn);
    view->rotateRight();
    // Lets pending layout and paint events run, so the grabbed window shows the turned picture.
    // The image is only kept for looking at; no pixels are compared.
    QApplication::processEvents();
    zarotest::keepScreenshot(QStringLiteral("picture-viewer-rotated"), window.grab().toImage());
}

} // namespace

#include "PictureViewerTest.moc"
