// The cover flow on records of a real database: covers in perspective with
// the selected one in front, keys, clicks and the wheel move the selection
// and announce it, a double click opens, and the flow answers the
// selection queries of record views; a screenshot to look at.

#include "tests/browser/BrowserTestSupport.h"

#include "Zaro/browser/DragAndDropMatrix.h"
#include "Zaro/browser/views/CoverFlowView.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestImages.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using namespace itemtest;

namespace {

// Checks a cover flow by its geometry, its pixels and the selection it reports. Each test begins
// with the seven children of one album: five pictures, a bookmark and an empty group, and an index
// in the view is an index among the children of item. Turning the animation off lets a test read
// selection and outlines right after an event. Pictures may be ready only later, so the test that
// looks at pixels waits for picturesReady before it grabs the view.
class CoverFlow : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        if (HasFatalFailure()) return;
        KBase2::addKBase(db);
        album = group("Album");
        const Qt::GlobalColor colours[] = {Qt::darkCyan, Qt::darkYellow, Qt::darkMagenta,
                                           Qt::darkGreen, Qt::darkRed};
        int n = 0;
        for (Qt::GlobalColor colour : colours) {
            ++n;
            pictures << picture(QStringLiteral("Cover %1").arg(n), colour, 300, 200 + n * 20);
        }
        link = doc("Harbour map", album, BookmarkType);
        ASSERT_TRUE(link->setStringURL("https://example.org/map"));
        folder = group("Sleeves", album);
        item = std::make_unique<ManagerItem>(album, nullptr);
        view.setAnimationDuration(0);
        view.resize(820, 420);
        view.setRoot(item.get());
        view.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The view lives until the fixture is destroyed, so it lets go of the item before the base
        // class cleans up.
        view.setRoot(nullptr);
        ItemTest::TearDown();
    }
    KRecord* picture(const QString& title, Qt::GlobalColor colour, int w, int h)
    {
        QDir().mkpath(db->filesPath());
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        QPainter p(&image);
        p.setBrush(Qt::white);
        // The circle stays in the upper left: at 300 by 260 it is centred at (100, 86) with radius
        // 43, so the lower right quarter keeps the plain colour that a test samples.
        p.drawEllipse(QPoint(w / 3, h / 3), h / 6, h / 6);
        p.end();
        const QString path = db->filesPath() + "/" + title + ".png";
        // The function returns a record, so the non-fatal check is needed; the fatal one works
        // only in functions returning void.
        EXPECT_TRUE(image.save(path));
        KRecord* record = doc(title, album, PictureType);
        record->setPath(KRecord::storedFormOfPath(path, db->filesPath()));
        record->setSize({float(w), float(h)});
        return record;
    }
    // Asks the item for its children in turn, up to the number the view reports. The result holds
    // only until the children are sorted anew, and -1 means not found.
    int indexOf(KRecord* record)
    {
        for (int i = 0, n = int(view.numberOfBrowserItems()); i < n; ++i)
            if (item->childAtIndex(i)->record() == record) return i;
        return -1;
    }
    static bool waitFor(const std::function<bool()>& ready, int ms) { return zarotest::spinUntil(ready, ms); }
    bool picturesReady(int from, int to)
    {
        for (int i = from; i <= to; ++i)
            if (!view.hasPictureForIndex(i)) return false;
        return true;
    }

    KRecord* album = nullptr;
    KRecord* link = nullptr;
    KRecord* folder = nullptr;
    QList<KRecord*> pictures;
    std::unique_ptr<ManagerItem> item;
    CoverFlowView view;
};

TEST_F(CoverFlow, TheSelectedCoverStandsInFrontAndTheOthersTurnAway)
{
    ASSERT_EQ(view.numberOfBrowserItems(), 7u);
    view.setSelectedIndex(indexOf(pictures[2]));
    // The first painting may still lack pictures; the second comes after all seven are ready.
    view.repaint();
    ASSERT_TRUE(waitFor([this] { return picturesReady(0, 6); }, 5000));
    view.repaint();
    const int front = view.selectedIndex();

    // The front cover faces the user, a rectangle centred in the view.
    const QPolygonF outline = view.coverOutline(front);
    // The corners run clockwise from the top left and the fifth point repeats the first, so 0 to 1
    // is the top edge and 1 to 2 the right one.
    ASSERT_EQ(outline.size(), 5); // closed
    const QRectF bounds = outline.boundingRect();
    EXPECT_NEAR(bounds.center().x(), view.width() / 2.0, 1.0);
    EXPECT_NEAR(outline[1].y(), outline[0].y(), 0.01);
    EXPECT_NEAR(outline[2].x(), outline[1].x(), 0.01);

    // Its neighbours stand aside, turned: their two upright edges differ in
    // height, the one away from the middle being farther (shorter).
    struct Case {
        const char* name;
        int index;
        bool left;
    };
    const Case cases[] = {{"left neighbour", front - 1, true}, {"right neighbour", front + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPolygonF side = view.coverOutline(c.index);
        ASSERT_EQ(side.size(), 5);
        // Bottom corner minus top corner gives the height of an edge. On the left neighbour the
        // left edge is the far one and so the shorter.
        const double leftEdge = side[3].y() - side[0].y();
        const double rightEdge = side[2].y() - side[1].y();
        if (c.left) {
            // Only the opposite side of the front cover is compared, which allows the two covers
            // to overlap.
            EXPECT_LT(side.boundingRect().right(), bounds.right());
            EXPECT_LT(leftEdge, rightEdge);
        } else {
            EXPECT_GT(side.boundingRect().left(), bounds.left());
            EXPECT_GT(leftEdge, rightEdge);
        }
    }

    // The front picture's own colour shows in its middle, its title below.
    const QImage shot = view.grab().toImage();
    // A quarter of the size right and down from the centre matches (225, 195) in the 300 by 260
    // picture, clear of the white circle.
    const QPoint inside = QPointF(bounds.center().x() + bounds.width() / 4,
                                  bounds.center().y() + bounds.height() / 4)
                              .toPoint();
    EXPECT_EQ(shot.pixel(inside), QColor(Qt::darkMagenta).rgb());
    zarotest::keepScreenshot("CoverFlow", shot);
}

TEST_F(CoverFlow, KeysClicksAndTheWheelMoveTheSelectionAndAnnounceIt)
{
    qRegisterMetaType<KRecord*>();
    int announced = 0;
    QObject observer;
    // Listens only to this view as sender. The observer is removed at the end because the centre
    // is shared and the callback refers to a local counter.
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, DragAndDropMatrix::kSelectionDidChangeNotification, &view,
        [&announced](const platform::Notification&) { ++announced; });
    QSignalSpy opened(&view, &CoverFlowView::doubleClicked);
    ASSERT_EQ(view.selectedIndex(), 0);
    const int last = int(view.numberOfBrowserItems()) - 1;
    struct Case {
        const char* name;
        std::function<void()> act;
        int selected;
        int announcements;
    };
    // The cases build on each other in this order: from 0 the index goes to 1, 6, 6, 0, 0, 1 and
    // 3. A key that cannot move any further announces nothing.
    const Case cases[] = {
        {"right", [this] { QTest::keyClick(&view, Qt::Key_Right); }, 1, 1},
        {"end", [this] { QTest::keyClick(&view, Qt::Key_End); }, last, 1},
        {"right at the end stays", [this] { QTest::keyClick(&view, Qt::Key_Right); }, last, 0},
        {"home", [this] { QTest::keyClick(&view, Qt::Key_Home); }, 0, 1},
        {"left at the start stays", [this] { QTest::keyClick(&view, Qt::Key_Left); }, 0, 0},
        {"a click on the right neighbour",
         [this] {
             // Worked out when the case runs, since the outlines depend on which cover is
             // selected.
             QTest::mouseClick(&view, Qt::LeftButton, {},
                               view.coverOutline(1).boundingRect().center().toPoint());
         },
         1, 1},
        {"two notches of the wheel",
         [this] {
             const QPointF at(view.width() / 2.0, view.height() / 2.0);
             // One notch is 120, so -240 means two steps forward, from 1 to 3, and they are
             // announced together as one change.
             QWheelEvent wheel(at, view.mapToGlobal(at), {}, QPoint(0, -240), Qt::NoButton, {},
                               Qt::NoScrollPhase, false);
             QApplication::sendEvent(&view, &wheel);
         },
         3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        announced = 0;
        c.act();
        EXPECT_EQ(view.selectedIndex(), c.selected);
        EXPECT_EQ(announced, c.announcements);
    }
    // None of the keys, single clicks or wheel turns above may open a record.
    EXPECT_TRUE(opened.isEmpty());
    // A double click on the front cover opens its record; so does Return.
    QTest::mouseDClick(&view, Qt::LeftButton, {},
                       view.coverOutline(view.selectedIndex()).boundingRect().center().toPoint());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().value<KRecord*>(), item->childAtIndex(3)->record());
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 2);
    // Nowhere near a cover: nothing changes.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(4, view.height() - 4));
    EXPECT_EQ(view.selectedIndex(), 3);
    platform::NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST_F(CoverFlow, TheFlowAnswersAsARecordViewAndKeepsItsRecordAcrossReloads)
{
    view.setSelectedIndex(indexOf(folder));
    EXPECT_EQ(view.selectedRecord(), folder);
    EXPECT_EQ(view.numberOfSelectedRecords(), 1u);
    // A group counts only when groups are asked for.
    EXPECT_EQ(view.selectedRecordsIncludingNodes(true, false), QList<KRecord*>{folder});
    EXPECT_TRUE(view.selectedRecordsIncludingNodes(false, false).isEmpty());
    EXPECT_FALSE(view.hasSelectedRecordsIncludingNodes(false));
    EXPECT_EQ(view.numberOfSelectedRecordsIncludingNodes(false), 0u);
    EXPECT_EQ(view.numberOfBrowserItems(), 7u);

    view.setSelectedIndex(indexOf(pictures[0]));
    const int before = indexOf(pictures[0]);
    pictures[0]->setTitle("Zebra cover");
    // The new title moves the cover away from its old index, so the selection has to follow the
    // record and not the number.
    EXPECT_EQ(view.reloadViewAfterOperation(KOperationTitle, {pictures[0]}, {}),
              unsigned(KReloadRows));
    EXPECT_NE(indexOf(pictures[0]), before); // sorted anew
    EXPECT_EQ(view.selectedRecord(), pictures[0]);
    EXPECT_EQ(view.selectedIndex(), indexOf(pictures[0]));
    // A given selection wins.
    view.reloadAll(false, KOperationAll, {link}, {pictures[0]});
    EXPECT_EQ(view.selectedRecord(), link);

    // Nothing shown: no selection, no answers.
    view.setRoot(nullptr);
    EXPECT_EQ(view.selectedIndex(), -1);
    EXPECT_EQ(view.selectedRecord(), nullptr);
    EXPECT_EQ(view.numberOfBrowserItems(), 0u);
    EXPECT_EQ(view.coverAt(QPointF(view.width() / 2.0, view.height() / 3.0)), -1);
}

} // namespace
