// The column browser drawn on records of a real database: clicks select
// rows and fill the next column, a click on a selected row selects it alone
// only after a pause or renames it, the state strip acts on flags without
// selecting, drops go onto groups or between rows, a picture is previewed;
// a screenshot to look at.

#include "tests/browser/BrowserTestSupport.h"

#include "Zaro/browser/CoverFlowItems.h"
#include "Zaro/browser/RecordBadges.h"
#include "Zaro/browser/RecordContextMenu.h"
#include "Zaro/browser/views/ColumnBrowserView.h"
#include "Zaro/database/KBase2.h"
#include "platform/Pasteboard.h"
#include "platform/gui/Keys.h"
#include "platform/gui/ViewExtensions.h"
#include "tests/support/TestImages.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QThread>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

using namespace itemtest;

namespace {

// Drives a column browser with synthetic mouse, key, drag and context menu events and reads the
// outcome from the browser's columns, the records and a grabbed image. SetUp gives each test the
// same small tree: the root holds trip and a document titled Tickets, trip holds photos, and
// photos holds harbour, whose picture is written to disk. Clicking down that path opens columns 1,
// 2 and 3 in turn, so a point in a column can be worked out only after the click that opened it.
// Helpers turn a column and a record into such a point.
class ColumnBrowserWidget : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // A fatal assertion in the base SetUp ends only that function, so the failure is checked
        // here before db and root are used.
        if (HasFatalFailure()) return;
        KBase2::addKBase(db);
        trip = group("Trip");
        photos = group("Photos", trip);
        QDir().mkpath(db->filesPath());
        QImage image(400, 260, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QPainter p(&image);
        p.setBrush(Qt::yellow);
        p.drawEllipse(QPoint(300, 70), 40, 40);
        p.end();
        const QString path = db->filesPath() + "/Harbour.png";
        ASSERT_TRUE(image.save(path));
        harbour = doc("Harbour", photos, PictureType);
        harbour->setPath(KRecord::storedFormOfPath(path, db->filesPath()));
        harbour->setSize({400, 260});
        doc("Tickets");
        rootItem = std::make_unique<ManagerItem>(root, nullptr);
        view.resize(900, 420);
        view.setRoot(rootItem.get());
        view.show();
        QApplication::processEvents();
    }
    // Searches the column's matrix for the row of this very record. Gives -1 both when the column
    // is not open and when the record has no row in it.
    int rowOf(int column, KRecord* record)
    {
        ColumnBrowser::Column* col = view.browser().column(column);
        for (int row = 0; col && row < col->matrix.total(); ++row)
            if (col->matrix.itemAtIndex(row)->record() == record) return row;
        return -1;
    }
    // A point in the record's row, x from the column's left edge (dy from
    // the row's top; its middle by default).
    QPoint rowPoint(int column, KRecord* record, int x = 60, double dy = -1)
    {
        const int row = rowOf(column, record);
        if (row < 0) {
            ADD_FAILURE() << "no row of " << record->title().toStdString();
            return {};
        }
        const QRectF r = view.rowRect(column, row);
        // Any negative dy stands for the middle: a row 20 high with its top at 40 gives y 50,
        // while dy 1 gives 41.
        return QPoint(int(r.left()) + x, int(r.top() + (dy < 0 ? r.height() / 2 : dy)));
    }
    // Points at the text itself, 8 in from its left edge, since a click on the title may start a
    // rename and one on the icon does not.
    QPoint titlePoint(int column, KRecord* record)
    {
        const QRectF title = view.titleRect(column, rowOf(column, record));
        return QPoint(int(title.left()) + 8, int(title.center().y()));
    }
    // SetUp keeps no pointer to this document, so it is found by its title among the rows of
    // column 0.
    KRecord* tickets()
    {
        for (int row = 0; row < view.browser().column(0)->matrix.total(); ++row)
            if (KRecord* r = view.browser().column(0)->matrix.itemAtIndex(row)->record();
                r->title() == "Tickets")
                return r;
        return nullptr;
    }
    QList<KRecord*> selectedIn(int column)
    {
        return view.browser().column(column)->matrix.selectedRecordsOfType(
            ColumnBrowser::kColumnCellClass, true);
    }
    static bool waitFor(const std::function<bool()>& ready, int ms) { return zarotest::spinUntil(ready, ms); }

    KRecord *trip = nullptr, *photos = nullptr, *harbour = nullptr;
    // The view gets only a plain pointer to this item. As view is declared after it, the view is
    // destroyed first and the item outlives it.
    std::unique_ptr<ManagerItem> rootItem;
    ColumnBrowserView view;
};

TEST_F(ColumnBrowserWidget, ClicksOpenLevelsAndAPictureIsPreviewed)
{
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, trip));
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(1, photos));
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(2, harbour));
    ASSERT_EQ(view.browser().numberOfColumns(), 4);
    EXPECT_TRUE(view.browser().column(3)->isPreview);
    EXPECT_EQ(view.browser().persistentHierarchy(),
              (QStringList{trip->UUID(), photos->UUID(), harbour->UUID()}));
    view.resize(view.sizeHint().width(), 420);
    const QImage shot = view.grab().toImage();
    // The picture's own colour in the preview column.
    const QRectF preview = view.columnRect(3);
    // The middle of the picture's width stays clear of the yellow circle, which spans x 260 to 340
    // of 400.
    const QPoint inPicture(int(preview.left() + preview.width() / 2), 40);
    EXPECT_EQ(shot.pixel(inPicture), QColor(Qt::darkCyan).rgb());
    zarotest::keepScreenshot("ColumnBrowser", shot);

    // Left goes back a level and drops the preview.
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.browser().selectedRecord(), photos);
    // Three remain because photos, now the selected row, still shows its own children in column 2.
    EXPECT_EQ(view.browser().numberOfColumns(), 3);
}

TEST_F(ColumnBrowserWidget, TheStateStripActsOnTheFlagWithoutSelecting)
{
    KRecord* record = tickets();
    ASSERT_TRUE(record);
    // The flag's own rule: an unchecked unread record is marked read, any
    // other has its checked state toggled.
    struct Case {
        bool checked;
        bool unread;
        bool checkedAfter;
        bool unreadAfter;
    };
    // The last row shows that a checked record loses its check but stays unread. Both flags are
    // set again for each case, as the click before has changed them.
    const Case cases[] = {
        {false, true, false, false},
        {false, false, true, false},
        {true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "checked " << c.checked << " unread " << c.unread);
        record->setDeepChecked(c.checked, nullptr);
        record->setUnread(c.unread);
        QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, record, 10));
        EXPECT_EQ(record->state() == 1, c.checkedAfter);
        EXPECT_EQ(record->isUnread(), c.unreadAfter);
        EXPECT_EQ(view.browser().selectedRecord(), nullptr);
    }
    // With the strip hidden the same point belongs to the row itself, so this click does select.
    view.browser().setShowStateColumn(false);
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, record, 10));
    EXPECT_EQ(view.browser().selectedRecord(), record);
}

TEST_F(ColumnBrowserWidget, AClickOnASelectedRowSelectsItAloneAfterAPause)
{
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, trip));
    // Control adds the row to the selection, and the column that trip had opened goes away.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, rowPoint(0, tickets()));
    ASSERT_EQ(selectedIn(0).size(), 2);
    EXPECT_EQ(view.browser().numberOfColumns(), 1); // several rows open no column

    // On the icon of one of them (not its title): still both at once...
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, trip, 26));
    EXPECT_EQ(selectedIn(0).size(), 2);
    EXPECT_TRUE(view.hasPendingSelection());
    // ...that row alone a moment later, with its next column.
    ASSERT_TRUE(waitFor([this] { return selectedIn(0).size() == 1; }, 2000));
    EXPECT_EQ(selectedIn(0), QList<KRecord*>{trip});
    EXPECT_EQ(view.browser().numberOfColumns(), 2);
    EXPECT_FALSE(view.isRenaming());

    // A new click in the meantime replaces the pending selection.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, rowPoint(0, tickets()));
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, tickets(), 26));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, rowPoint(0, trip));
    QTest::qWait(400);
    EXPECT_EQ(selectedIn(0), QList<KRecord*>{tickets()});
}

TEST_F(ColumnBrowserWidget, TheTitleOfTheOnlySelectedRowRenamesAfterAPause)
{
    // The signal spy keeps arguments as QVariant, which needs the pointer type registered.
    qRegisterMetaType<KRecord*>();
    QSignalSpy opened(&view, &ColumnBrowserView::doubleClicked);
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, trip));
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(1, photos));
    // photos is already the only selected row of its column, so this click on its title starts the
    // pause before a rename.
    QTest::mouseClick(&view, Qt::LeftButton, {}, titlePoint(1, photos));
    EXPECT_FALSE(view.isRenaming()); // not at once
    ASSERT_TRUE(waitFor([this] { return view.isRenaming(); }, 2000));
    view.renameEditor()->setText("Pictures");
    QTest::keyClick(view.renameEditor(), Qt::Key_Return);
    EXPECT_FALSE(view.isRenaming());
    EXPECT_EQ(photos->title(), "Pictures");

    // A double click within the pause opens instead.
    QTest::mouseClick(&view, Qt::LeftButton, {}, titlePoint(1, photos));
    QTest::mouseDClick(&view, Qt::LeftButton, {}, titlePoint(1, photos));
    QTest::qWait(400);
    EXPECT_FALSE(view.isRenaming());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().value<KRecord*>(), photos);
    // Return renames at once; Escape keeps the title.
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(view.isRenaming());
    QTest::keyClick(view.renameEditor(), Qt::Key_Escape);
    EXPECT_EQ(photos->title(), "Pictures");
}

TEST_F(ColumnBrowserWidget, CopyPutsTheSelectedRowsOnTheClipboard)
{
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, trip));
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(1, photos));
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(2, harbour));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    platform::Pasteboard* clipboard = platform::Pasteboard::generalPasteboard();
    // Columns 0 to 2 each have a selected row, but only that of the last one is copied.
    EXPECT_EQ(CoverFlowItems::recordsFromPasteboard(clipboard), QList<KRecord*>{harbour});
    EXPECT_TRUE(clipboard->dataForType(NSURLPboardType).startsWith("file://"));

    // Clearing the first column is enough to leave nothing to copy, though the rows clicked
    // further right are not cleared one by one.
    view.browser().column(0)->matrix.deselectAll();
    // Both counters are read first, because the copy above has already changed the clipboard and
    // earlier beeps may have been counted. A refused copy beeps once and leaves the clipboard
    // alone.
    const quint64 beeps = platform::beepCount();
    const qint64 changes = clipboard->changeCount();
    EXPECT_FALSE(view.copy());
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    EXPECT_EQ(clipboard->changeCount(), changes);
}

// Takes the place of the shared menu preparer and only notes the records it is given, which shows
// the selection at the moment the menu is prepared.
class RecordingMenu : public RecordContextMenu {
public:
    void prepareContextualMenuWithSelection(QMenu*, const QList<KRecord*>& records, QMenu*,
                                            KBase2*) override
    {
        selection = records;
    }
    QList<KRecord*> selection;
};

TEST_F(ColumnBrowserWidget, ARightClickKeepsASelectionOfSeveralAndFontsSizeTheRows)
{
    KRecord* more = doc("Maps");
    // The new document came after SetUp filled the view, so a new item for the root is shown. The
    // view must switch to it before rootItem is replaced, since that assignment destroys the item
    // the view pointed to.
    auto fresh = std::make_unique<ManagerItem>(root, nullptr);
    view.setRoot(fresh.get());
    rootItem = std::move(fresh);
    RecordingMenu preparer;
    RecordContextMenu::setShared(&preparer);
    QMenu menu;
    menu.addAction("Open");
    platform::setViewMenu(&view, &menu);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Sends the event straight to the view and hides both menus afterwards, so that none is left
    // open for the next step.
    const auto rightClick = [this, &menu](const QPoint& point) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, view.mapToGlobal(point));
        QApplication::sendEvent(&view, &event);
        // What opens is a copy of the view's menu.
        if (QMenu* open = RecordContextMenu::lastPopUp()) open->hide();
        menu.hide();
    };
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, trip));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, rowPoint(0, tickets()));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, rowPoint(0, more));
    ASSERT_EQ(selectedIn(0).size(), 3);
    rightClick(rowPoint(0, more));
    EXPECT_EQ(selectedIn(0).size(), 3);
    EXPECT_EQ(preparer.selection.size(), 3);
    view.browser().column(0)->matrix.deselectAll();
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, trip));
    // This row lies outside the selection, so it replaces trip as the only selected row before the
    // menu is prepared.
    rightClick(rowPoint(0, more));
    EXPECT_EQ(selectedIn(0), QList<KRecord*>{more});
    EXPECT_EQ(preparer.selection, QList<KRecord*>{more});
    // preparer and menu end with this test body, while the shared setting and the view live on, so
    // both are detached.
    RecordContextMenu::setShared(nullptr);
    platform::setViewMenu(&view, nullptr);

    struct Case {
        double points;
        double rowHeight;
    };
    for (const Case& c : {Case{10, 20}, Case{14, 23}, Case{18, 27}}) {
        QFont font = view.font();
        font.setPointSizeF(c.points);
        view.setFont(font);
        EXPECT_EQ(view.rowHeight(), c.rowHeight) << c.points;
        // Rows follow each other from the top of the view without a gap: at 14 points the third
        // row begins at 2 * 23 = 46. The document added above provides that third row.
        EXPECT_EQ(view.rowRect(0, 2).top(), 2 * c.rowHeight);
    }
}

TEST_F(ColumnBrowserWidget, DropsGoOntoGroupsOrBetweenTheRowsOfAnUnsortedGroup)
{
    KRecord* dropped = nullptr;
    KRecord* droppedOn = nullptr;
    quint32 droppedAt = 0;
    // The handler notes what the view hands over and accepts each drop. It refers to locals of
    // this test, so no drop may be sent once the test has returned.
    view.setDropHandler([&](const QList<KRecord*>& records, KRecord* target, quint32 index,
                            Qt::DropAction) {
        dropped = records.value(0);
        droppedOn = target;
        droppedAt = index;
        return true;
    });
    platform::Pasteboard pasteboard;
    pasteboard.declareTypes({CoverFlowItems::kRecordPboardType});
    pasteboard.setPropertyList(QVariantList{harbour->UUID()}, CoverFlowItems::kRecordPboardType);
    std::unique_ptr<QMimeData> mime(pasteboard.createMimeData());
    // Plays one whole drag. The answer is taken between move and drop, because the drop ends the
    // drag. droppedOn is reset so that a drop never handed over cannot pass with the target of the
    // previous case.
    const auto dropAt = [&](const QPoint& point) {
        droppedOn = nullptr;
        QDragEnterEvent enter(point, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&view, &enter);
        QDragMoveEvent move(point, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        const DragAndDropMatrix::DropAnswer answer = view.currentDrop();
        QDropEvent drop(point, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&view, &drop);
        EXPECT_FALSE(view.isDropping());
        return answer;
    };
    ManagerItem* ticketsItem = view.browser().column(0)->matrix.itemAtIndex(rowOf(0, tickets()));
    struct Case {
        const char* name;
        bool unsorted;
        QPoint point;
        KRecord* target;
        quint32 index;
    };
    // Points and positions are worked out once, before the loop changes the sorting, so the table
    // counts on the rows keeping their places. If Tickets has position 1, its top edge gives index
    // 1 and its bottom edge 2; kNotFound means onto the target, at no particular place.
    const Case cases[] = {
        {"onto a group", false, rowPoint(0, trip), trip, DragAndDropMatrix::kNotFound},
        {"onto a document: the shown group", false, rowPoint(0, tickets()), root,
         DragAndDropMatrix::kNotFound},
        {"the top edge of a row in a sorted group: onto the group", false,
         rowPoint(0, tickets(), 60, 1), root, DragAndDropMatrix::kNotFound},
        {"the top edge in an unsorted group: before it", true, rowPoint(0, tickets(), 60, 1),
         root, quint32(ticketsItem->position())},
        {"the bottom edge: after it", true,
         rowPoint(0, tickets(), 60, view.rowHeight() - 2), root,
         quint32(ticketsItem->position() + 1)},
        {"below the rows: the shown group", true, QPoint(60, view.height() - 4), root,
         DragAndDropMatrix::kNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sorting 7 is the one that allows places between rows; with 0 the same top edge leads to
        // the group as a whole.
        rootItem->setSorting(c.unsorted ? 7 : 0, false, false);
        ASSERT_EQ(rootItem->sorting() == 7, c.unsorted);
        const DragAndDropMatrix::DropAnswer answer = dropAt(c.point);
        EXPECT_EQ(answer.target, c.target);
        EXPECT_EQ(answer.index, c.index);
        EXPECT_EQ(droppedOn, c.target);
        EXPECT_EQ(droppedAt, c.index);
        EXPECT_EQ(dropped, harbour);
    }
}

TEST_F(ColumnBrowserWidget, AColumnScrollsWhileADropIsNearItsEdges)
{
    // Two digits give the titles Shot 00 to Shot 39. With Harbour that makes 41 rows, at 20 each
    // 820 high, about twice the view's 420, so there is something to scroll.
    for (int i = 0; i < 40; ++i)
        doc(QStringLiteral("Shot %1").arg(i, 2, 10, QChar(u'0')), photos);
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, trip));
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(1, photos));
    view.setDropHandler([](const QList<KRecord*>&, KRecord*, quint32, Qt::DropAction) { return true; });
    platform::Pasteboard pasteboard;
    pasteboard.declareTypes({CoverFlowItems::kRecordPboardType});
    pasteboard.setPropertyList(QVariantList{trip->UUID()}, CoverFlowItems::kRecordPboardType);
    std::unique_ptr<QMimeData> mime(pasteboard.createMimeData());
    const int x = int(view.columnRect(2).left()) + 60;
    // Enters and moves without dropping, so the drag stays over column 2 until the next call or
    // the leave event at the end.
    const auto hover = [&](int y) {
        QDragEnterEvent enter(QPoint(x, y), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&view, &enter);
        QDragMoveEvent move(QPoint(x, y), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
    };
    hover(view.height() / 2);
    QTest::qWait(200);
    EXPECT_EQ(view.columnOffset(2), 0.0);
    // One move near the bottom edge is enough: the column goes on scrolling with no further
    // events.
    hover(view.height() - 2);
    ASSERT_TRUE(waitFor([this] { return view.columnOffset(2) >= 3 * view.rowHeight(); }, 3000));
    // Scrolled rows stay aligned to whole rows.
    EXPECT_EQ(std::fmod(view.columnOffset(2), view.rowHeight()), 0.0);
    hover(2);
    ASSERT_TRUE(waitFor([this] { return view.columnOffset(2) == 0.0; }, 3000));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(view.columnOffset(1), 0.0); // the other columns did not move
}

} // namespace
