// The movie view's context menu, its validation, selection and thumbnail
// command, and the previews of files.
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/windows/FilePreviews.h"
#include "Zaro/windows/MovieView.h"
#include "platform/Pasteboard.h"
#include "tests/helpermedia/MediaFixtures.h"
#include "tests/support/TestImages.h"

#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QVideoSink>
#include <QtMultimediaWidgets/QVideoWidget>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// Flattens a menu to one string per entry, with "-" for a separator, so that order, grouping and
// contents are compared in a single check.
QStringList selectors(const QList<MovieView::MenuEntry>& entries)
{
    QStringList list;
    for (const MovieView::MenuEntry& entry : entries)
        list << (entry.isSeparator() ? "-" : entry.selector);
    return list;
}

TEST(MovieMenu, ItemsFollowTheWindowReadOnlyAndFullScreen)
{
    const QStringList head{
        "play:", "stop:", "-", "undo:", "redo:", "-", "cut:", "copy:", "paste:", "-"};
    const QStringList thumbnail{"setAsThumbnail:", "-"};
    const QStringList zoom{"setZoom:", "myZoomIn:", "myZoomOut:", "-"};
    const QStringList tail{"selectAll:", "deselectAll:"};
    // Each expected list is glued together from the fragments above. The thumbnail group needs a
    // window that is not read-only, the zoom group a window that is not in full screen, and
    // outside a window both drop out. The head and tail groups stay in each case.
    struct Case {
        bool inWindow, readOnly, fullScreen;
        QStringList expected;
    } cases[] = {
        {true, false, false, head + thumbnail + zoom + tail},
        {true, true, false, head + zoom + tail},
        {true, false, true, head + thumbnail + tail},
        {true, true, true, head + tail},
        {false, false, false, head + tail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selectors(MovieView::menuEntries(c.inWindow, c.readOnly, c.fullScreen)),
                  c.expected)
            << c.inWindow << c.readOnly << c.fullScreen;

    // The zoom items go to the window, Actual Size with its code.
    for (const MovieView::MenuEntry& entry : MovieView::menuEntries(true, false, false)) {
        // The zoom fragment contains a "-" of its own, so the separator test is needed to keep
        // separators from being expected to target the window.
        EXPECT_EQ(entry.windowIsTarget, zoom.contains(entry.selector) && !entry.isSeparator())
            << entry.selector.toStdString();
        if (entry.selector == "setZoom:") {
            EXPECT_EQ(entry.tag, 1);
        }
    }
    EXPECT_EQ(MovieView::menuEntries(true, false, false).first().title, "Play");
}

TEST(MovieMenu, ValidationByPlayingSelectionAndEditing)
{
    using S = MovieView::ValidationState;
    // Commands that need two conditions are tried with each condition alone and then with both:
    // cut: wants a selection in an editable view, paste: an editable view and a movie on the
    // pasteboard. The undo:, redo: and setZoom: rows switch on everything except playing and still
    // expect the view to refuse.
    struct Case {
        const char* selector;
        S state;
        bool enabled;
    } cases[] = {
        {"play:", S{false, false, false, false}, true},
        {"play:", S{true, false, false, false}, false},
        {"setAsThumbnail:", S{false, false, false, false}, true},
        {"setAsThumbnail:", S{true, false, false, false}, false},
        {"stop:", S{true, false, false, false}, true},
        {"stop:", S{false, false, false, false}, false},
        {"selectAll:", S{true, false, false, false}, true},
        {"copy:", S{false, false, true, false}, false},
        {"copy:", S{false, true, false, false}, true},
        {"deselectAll:", S{false, false, false, false}, false},
        {"deselectAll:", S{false, true, false, false}, true},
        {"cut:", S{false, true, false, false}, false},
        {"cut:", S{false, true, true, false}, true},
        {"cut:", S{false, false, true, false}, false},
        {"paste:", S{false, false, true, false}, false},
        {"paste:", S{false, false, false, true}, false},
        {"paste:", S{false, false, true, true}, true},
        {"undo:", S{false, true, true, true}, false},
        {"redo:", S{false, true, true, true}, false},
        {"setZoom:", S{false, true, true, true}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MovieView::validateAction(QString::fromLatin1(c.selector), c.state), c.enabled)
            << c.selector << c.state.playing << c.state.hasSelection << c.state.editable
            << c.state.pasteboardHasMovie;
}

class MovieViewTest : public WindowsTest {
protected:
    // A failed write is reported with EXPECT because the ASSERT macros return without a value and
    // so cannot be used in a function that returns a string. The path is returned even then, and
    // the caller's own checks fail later.
    QString writeClip(const QString& name, int frames = 10)
    {
        const QString file = path(name);
        EXPECT_TRUE(mediatest::writeClip(file, frames));
        return file;
    }
    // Waits until the player has loaded the movie (or failed).
    static bool loaded(MovieView* view)
    {
        QMediaPlayer* player = view->player();
        // InvalidMedia also ends the wait, so a backend that cannot open the clip costs no
        // ten-second timeout. The status test after the wait then turns that outcome into false.
        // BufferedMedia counts as loaded because a player may already have moved past LoadedMedia
        // when it is polled.
        return QTest::qWaitFor(
                   [player] {
                       return player->mediaStatus() == QMediaPlayer::LoadedMedia ||
                              player->mediaStatus() == QMediaPlayer::InvalidMedia ||
                              player->mediaStatus() == QMediaPlayer::BufferedMedia;
                   },
                   10000) &&
               player->mediaStatus() != QMediaPlayer::InvalidMedia;
    }
};

TEST_F(MovieViewTest, TheMenuInADocumentWindow)
{
    BrowserWindow window;
    window.resize(640, 480);
    KRecord* movie = create(QuickTimeType, "Clip", QString(), QByteArray(), writeClip("clip.avi"));
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(window.setUpCurrentZaroTabForRecord(movie, {}), nullptr);
    ZaroTab* tab = window.currentZaroTab();
    MovieView* view = tab->movieView();
    ASSERT_NE(view, nullptr);

    // The test owns the menu it is given, and the unique_ptr deletes it at the end or when reset()
    // replaces it below.
    std::unique_ptr<QMenu> menu(view->menuForEvent(QPoint(5, 5)));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles << (action->isSeparator() ? "-" : action->text());
        // Actions of another class have no selector or target to compare and are passed over;
        // their titles have already been collected for the order check.
        auto* item = qobject_cast<platform::ActionItem*>(action);
        if (!item) continue;
        const bool toWindow =
            QStringList{"setZoom:", "myZoomIn:", "myZoomOut:"}.contains(item->selector());
        // The window and the view are different types, so one branch is cast to QObject* to give
        // the conditional expression a common type.
        EXPECT_EQ(item->target(), toWindow ? static_cast<QObject*>(&window) : view)
            << item->selector().toStdString();
    }
    EXPECT_EQ(titles, (QStringList{"Play", "Stop", "-", "Undo", "Redo", "-", "Cut", "Copy", "Paste",
                                   "-", "Set As Thumbnail", "-", "Actual Size", "Zoom In",
                                   "Zoom Out", "-", "Select All", "Deselect All"}));

    // Validation through the router: stopped, nothing selected, not editable.
    platform::ActionRouter::shared().validateMenu(menu.get());
    // Enabled states mean something only after validateMenu() has run over the menu. Collecting
    // the titles first keeps the checks below independent of positions in the menu.
    QStringList enabled;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled()) enabled << action->text();
    EXPECT_TRUE(enabled.contains("Play"));
    EXPECT_TRUE(enabled.contains("Set As Thumbnail"));
    EXPECT_TRUE(enabled.contains("Select All"));
    // Paste is expected off whatever the pasteboard holds, since the view is not editable. Copy
    // and Deselect All are off for want of a selection, and Stop because nothing plays.
    for (const char* off : {"Stop", "Undo", "Redo", "Cut", "Copy", "Paste", "Deselect All"})
        EXPECT_FALSE(enabled.contains(off)) << off;

    // Full screen: no zoom items.
    ASSERT_TRUE(window.enterFullScreenView());
    // The entries are chosen when the menu is built, so the full-screen check needs a new menu;
    // the one made before the switch would still hold the zoom items.
    menu.reset(view->menuForEvent(QPoint(5, 5)));
    for (QAction* action : menu->actions())
        EXPECT_NE(action->text(), "Zoom In");
    window.leaveFullScreenView();

    // Without a movie there is no menu.
    view->releaseMovie();
    // releaseMovie() leaves the view in place but without a movie, and the result is a null
    // pointer, not an empty menu. Callers have to test for it before showing anything.
    EXPECT_EQ(view->menuForEvent(QPoint(5, 5)), nullptr);
}

TEST_F(MovieViewTest, ReadOnlyWindowsOfferNoThumbnail)
{
    // A search window supplies the read-only case of the menu table: the thumbnail item is gone
    // while the zoom items remain.
    SearchWindow window;
    KRecord* movie = create(QuickTimeType, "Clip", QString(), QByteArray(), writeClip("ro.avi"));
    ASSERT_NE(window.setUpCurrentZaroTabForRecord(movie, {}), nullptr);
    MovieView* view = window.currentZaroTab()->movieView();
    ASSERT_NE(view, nullptr);
    std::unique_ptr<QMenu> menu(view->menuForEvent(QPoint(5, 5)));
    ASSERT_NE(menu, nullptr);
    // Finding Zoom In shows that the view did recognise its window. A view outside any window
    // would lack the thumbnail item too, and the loop alone could not tell the two cases apart.
    bool zoom = false;
    for (QAction* action : menu->actions()) {
        EXPECT_NE(action->text(), "Set As Thumbnail");
        zoom |= action->text() == "Zoom In";
    }
    EXPECT_TRUE(zoom);
}

TEST_F(MovieViewTest, SelectionCopyAndThumbnailFromTheShownFrame)
{
    BrowserWindow window;
    window.resize(640, 480);
    KRecord* movie =
        create(QuickTimeType, "Clip", QString(), QByteArray(), writeClip("frames.avi", 25));
    ASSERT_NE(window.setUpCurrentZaroTabForRecord(movie, {}), nullptr);
    window.show();
    MovieView* view = window.currentZaroTab()->movieView();
    ASSERT_NE(view, nullptr);
    // Whether the clip can be decoded depends on the machine's multimedia backend, so a failure to
    // load skips the test instead of failing it.
    if (!loaded(view)) GTEST_SKIP() << "the media backend cannot open the clip here";

    EXPECT_FALSE(view->hasSelection());
    view->selectAll(nullptr);
    EXPECT_TRUE(view->hasSelection());
    EXPECT_TRUE(MovieView::validateAction("copy:", view->validationState()));
    // Copying puts the movie's location on the general pasteboard as a URL string. The expected
    // value is built from the record's own path, not from the player's source.
    view->copy(nullptr);
    platform::Pasteboard* pasteboard = platform::Pasteboard::generalPasteboard();
    EXPECT_EQ(pasteboard->stringForType(NSURLPboardType),
              QUrl::fromLocalFile(movie->existingPath()).toString());
    view->deselectAll(nullptr);
    EXPECT_FALSE(view->hasSelection());
    EXPECT_FALSE(MovieView::validateAction("copy:", view->validationState()));

    // Playing: Play and the thumbnail item are off, Stop on.
    QSignalSpy frames(view->findChild<QVideoWidget*>()->videoSink(),
                      &QVideoSink::videoFrameChanged);
    view->play();
    // The result is kept instead of asserted, so that the play and stop checks still run on a
    // machine that delivers no frames. Only the thumbnail part further down depends on it.
    const bool gotFrame =
        QTest::qWaitFor([&] { return !view->currentFrameImage().isNull(); }, 10000);
    // The clip is short and may have run out by the time the wait returns, so having reached the
    // end is accepted as well. The validation checks that follow apply only while it is still
    // playing.
    EXPECT_TRUE(view->isPlaying() || view->player()->mediaStatus() == QMediaPlayer::EndOfMedia);
    if (view->isPlaying()) {
        EXPECT_FALSE(MovieView::validateAction("play:", view->validationState()));
        EXPECT_TRUE(MovieView::validateAction("stop:", view->validationState()));
    }
    view->stop(nullptr);
    EXPECT_FALSE(view->isPlaying());
    if (!gotFrame) GTEST_SKIP() << "no video frames from the media backend here";

    // The record must start without a thumbnail; otherwise the check after setAsThumbnail() could
    // be satisfied by an older one.
    EXPECT_EQ(movie->thumbnail(), nullptr);
    EXPECT_TRUE(view->setAsThumbnail());
    ASSERT_NE(movie->thumbnail(), nullptr);
    EXPECT_GT(movie->thumbnail()->size().width(), 0);

    // Outside a document window nothing is set.
    MovieView loose;
    // The view gets the same playable file but has no parent window and hence no record to receive
    // a thumbnail, so the call has to report false.
    loose.setMovie(QUrl::fromLocalFile(movie->existingPath()), false);
    EXPECT_FALSE(loose.setAsThumbnail());
}

// A preview service that counts what it is asked.
class CountingService : public PreviewService {
public:
    // The null result lets the test see that previewForFile() passes the service's answer on
    // without substituting an image of its own. The size and icon arguments are ignored; only the
    // path is logged.
    QImage thumbnailForFile(const QString& path, int, bool) override
    {
        asked << path;
        return QImage();
    }
    QStringList asked;
};

TEST_F(MovieViewTest, PreviewsAskTheServiceOnlyForFilesThatExist)
{
    CountingService counting;
    PreviewService::setShared(&counting);
    const QString png = writeFixture("a.png", zarotest::pngBytes(40, 30));
    // An empty path, a missing file and a size of zero are each turned away before the service is
    // asked, which the empty log confirms afterwards.
    EXPECT_TRUE(previewForFile(QString(), 128, false).isNull());
    EXPECT_TRUE(previewForFile(path("none.png"), 128).isNull());
    EXPECT_TRUE(previewForFile(png, 0).isNull());
    EXPECT_TRUE(counting.asked.isEmpty());
    EXPECT_TRUE(previewForFile(png, 128).isNull());
    EXPECT_EQ(counting.asked, QStringList{png});
    // The shared service points at a local object, so it must be reset before the function ends or
    // later tests would call into a dead object. With null set, previews work again, as the next
    // check shows.
    PreviewService::setShared(nullptr);
    EXPECT_FALSE(previewForFile(png, 128).isNull());
}

TEST_F(MovieViewTest, PreviewsOfEachKindFitTheirSize)
{
    const QString big = path("big.png");
    QImage picture(900, 300, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    ASSERT_TRUE(picture.save(big));
    const QString pdf = writePdf("pages.pdf", 2);
    const QString text =
        writeFixture("notes.txt", "Heron colony, north shore.\nNests counted: 14.\n");
    const QString clip = path("clip.avi");
    ASSERT_TRUE(mediatest::writeClip(clip, 10));
    const QString sound = writeFixture("call.wav", mediatest::wavData(1));
    // The data begins with the PNG signature but no readable image follows, so the file looks like
    // a picture by name and by its first bytes and still cannot be decoded.
    const QString broken = writeFixture("broken.png", "\x89PNG\r\n\x1a\n garbage");
    const QString folder = path("folder");
    QDir().mkpath(folder);

    // The longer side is fitted to maxSize and the proportions are kept: 900 by 300 at 300 gives
    // 300 by 100, while at 2000 the picture keeps its own size. The clip comes out at 64 by 48.
    // Kinds whose exact shape is not fixed here are held only to the bound.
    struct Case {
        QString file;
        int maxSize;
        QSize exact;   // empty: only bounded
        QColor centre; // invalid: not checked
    } cases[] = {
        {big, 300, QSize(300, 100), QColor(30, 120, 200)},
        {big, 2000, QSize(900, 300), QColor(30, 120, 200)}, // never enlarged
        {pdf, 200, QSize(), QColor()},
        {text, 100, QSize(), QColor()},
        {clip, 64, QSize(64, 48), QColor()},
        {sound, 48, QSize(), QColor()},
        {broken, 48, QSize(), QColor()},
        {folder, 32, QSize(), QColor()},
    };
    for (const Case& c : cases) {
        const QImage image = previewForFile(c.file, c.maxSize);
        ASSERT_FALSE(image.isNull()) << c.file.toStdString();
        EXPECT_LE(image.width(), c.maxSize) << c.file.toStdString();
        EXPECT_LE(image.height(), c.maxSize) << c.file.toStdString();
        // A default QSize is -1 by -1 and counts as empty, just as a default QColor is invalid.
        // That is how a row opts out of the size or colour check.
        if (!c.exact.isEmpty()) {
            EXPECT_EQ(image.size(), c.exact) << c.file.toStdString();
        }
        if (c.centre.isValid()) {
            EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), c.centre)
                << c.file.toStdString();
        }
        const QImage icon = previewForFile(c.file, c.maxSize, true);
        EXPECT_LE(icon.width(), c.maxSize) << c.file.toStdString();
        EXPECT_LE(icon.height(), c.maxSize) << c.file.toStdString();
    }
    // A sheet of the previews, as icons and as they are, to look at.
    QImage sheet(8 * 140, 2 * 140, QImage::Format_ARGB32_Premultiplied);
    // The sheet has one column of 140 points per case: a 128-point preview with a margin of 6 on
    // each side. Plain previews fill the upper row and icons the lower, starting at 140 + 6 = 146.
    // A ninth case would need a wider sheet.
    sheet.fill(QColor(230, 232, 236));
    {
        // The inner block destroys the painter, and so finishes the drawing, before the sheet is
        // handed on.
        QPainter painter(&sheet);
        int x = 0;
        for (const Case& c : cases) {
            painter.drawImage(x * 140 + 6, 6, previewForFile(c.file, 128, false));
            painter.drawImage(x * 140 + 6, 146, previewForFile(c.file, 128, true));
            ++x;
        }
    }
    zarotest::keepScreenshot(QStringLiteral("file-previews"), sheet);

    // The PDF's first page is paper with the page's drawing on it.
    const QImage page = ThumbnailPreviewService::pdfThumbnail(pdf, 200);
    // A point this close to the corner lies in the page margin, so it shows the paper colour, not
    // the drawing.
    EXPECT_EQ(page.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_GT(zarotest::sampledColours(page), 2);
    // The text's page shows letters.
    EXPECT_GT(zarotest::sampledColours(ThumbnailPreviewService::textThumbnail(text, 300)), 2);
    // A clip gives one of its frames: red in the first second, green in the second.
    const QImage frame = ThumbnailPreviewService::movieThumbnail(clip, 64);
    // The middle of a 64 by 48 frame.
    const QColor centre = frame.pixelColor(32, 24);
    // Decoding and scaling video can shift colours slightly, so each channel may differ by up to
    // 39: 200 against 239 passes, 200 against 240 does not.
    auto near = [](const QColor& a, const QColor& b) {
        return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 &&
               qAbs(a.blue() - b.blue()) < 40;
    };
    EXPECT_TRUE(near(centre, mediatest::colourOfSecond(0)) ||
                near(centre, mediatest::colourOfSecond(1)))
        << centre.name().toStdString();
    // A broken picture is no picture: the icon stands in.
    EXPECT_TRUE(ThumbnailPreviewService::pictureThumbnail(broken, 48).isNull());
    // The sound file did get a preview in the table above, so that image came from the fallback,
    // not from a movie frame.
    EXPECT_TRUE(ThumbnailPreviewService::movieThumbnail(sound, 48).isNull());
    // As an icon the picture sits on a framed page.
    const QImage icon = previewForFile(big, 300, true);
    EXPECT_LT(icon.width(), 300 + 1);
    // The picture must still cover the middle of the icon unchanged, while the top right corner
    // stays fully transparent.
    EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2), QColor(30, 120, 200));
    EXPECT_EQ(icon.pixelColor(icon.width() - 1, 0).alpha(), 0); // the shadow leaves a corner free
}

} // namespace
