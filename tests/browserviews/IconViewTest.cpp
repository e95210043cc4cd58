// The icon view on records of a real database: pictures drawn when ready,
// clicks, renaming, drops sent as events, and screenshots of both modes.

#include "tests/browser/BrowserTestSupport.h"

#include "Zaro/browser/CoverFlowItems.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/OutlineDataSource.h"
#include "Zaro/browser/RecordBadges.h"
#include "Zaro/browser/RecordContextMenu.h"
#include "Zaro/browser/views/ThumbnailMatrix.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Keys.h"
#include "platform/gui/ProgressQueries.h"
#include "platform/gui/ViewExtensions.h"
#include "tests/support/TestImages.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QMimeData>
#include <QtGui/QPainter>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>

using namespace itemtest;

namespace {

// Fixture for an icon view inside a scroll area, over one group with seven children: five
// pictures, the group "Album" and the document "Packing list". SetUp builds the records, wraps the
// group in an item and hands that to the view; the tests then find a record's cell through indexOf
// and send mouse, key or drag events to points worked out from its frame. The records are looked
// up by pointer, so the tests don't depend on the order in which the view sorts them.
class IconView : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // ASSERT macros leave only the function they stand in, so a fatal failure in the base
        // SetUp would otherwise run on into code that needs db.
        if (HasFatalFailure()) return;
        KBase2::addKBase(db);
        box = group("Holiday");
        ASSERT_TRUE(box);
        const Qt::GlobalColor colours[] = {Qt::darkCyan, Qt::darkYellow, Qt::darkMagenta,
                                           Qt::darkGreen, Qt::darkRed};
        int n = 0;
        for (Qt::GlobalColor colour : colours) {
            ++n;
            // The widths come out as 290, 260, 230, 200 and 170 at a fixed height of 200, so the
            // view is tested with wide, square and upright pictures.
            pictures << picture(QStringLiteral("Beach %1").arg(n), colour, 320 - n * 30, 200);
        }
        album = group("Album", box);
        note = doc("Packing list", box);
        ASSERT_TRUE(note->setComment("Sunscreen"));
        item = std::make_unique<ManagerItem>(box, nullptr);

        area.setWidget(&view);
        area.setWidgetResizable(true);
        area.resize(640, 480);
        // The root is set while the area is still hidden. The events processed after show() then
        // bring the view to its real width before a test reads the grid or a cell frame.
        view.setRoot(item.get());
        area.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Takes the root item away from the view before the base class cleans up, so that a late
        // repaint or a picture still being made can't reach records through it.
        view.setRoot(nullptr);
        ItemTest::TearDown();
    }
    // A picture record over a PNG file in the files folder.
    KRecord* picture(const QString& title, Qt::GlobalColor colour, int w, int h)
    {
        QDir().mkpath(db->filesPath());
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        QPainter p(&image);
        // A white circle centred a third of the way in and down, with a sixth of the height as
        // radius: for 290 by 200 that is (96, 66) and radius 33. The rest of the picture keeps its
        // plain colour, which the tests look for pixel by pixel.
        p.setBrush(Qt::white);
        p.drawEllipse(QPoint(w / 3, h / 3), h / 6, h / 6);
        // The painter has to let go of the image before it is saved.
        p.end();
        const QString path = db->filesPath() + "/" + title + ".png";
        EXPECT_TRUE(image.save(path));
        KRecord* record = doc(title, box, PictureType);
        record->setPath(KRecord::storedFormOfPath(path, db->filesPath()));
        // The record carries the same pixel size as the file written above, given here by hand and
        // not read back from the PNG.
        record->setSize({float(w), float(h)});
        return record;
    }
    // Answers the cell that shows the record, or -1 when there is none. isRecordCell is asked
    // first, so itemAtIndex is called for record cells alone.
    int indexOf(KRecord* record) const
    {
        for (int i = 0; i < view.total(); ++i)
            if (view.isRecordCell(i) && view.itemAtIndex(i)->record() == record) return i;
        return -1;
    }
    // A point on the picture part of the cell: ten pixels above its centre, well clear of the
    // title at the bottom, where a second click would mean renaming. The record must have a cell,
    // since the index goes into cellFrame as it is, -1 included.
    QPoint iconPoint(KRecord* record) const
    {
        return view.cellFrame(indexOf(record)).center().toPoint() - QPoint(0, 10);
    }
    // Pictures are made for the cells on screen only.
    bool visiblePicturesReady()
    {
        // The part of the view that the scroll area lets through, in the view's own coordinates,
        // so it can be compared with cell frames directly.
        const QRect visible = view.visibleRegion().boundingRect();
        for (int i = 0, n = int(view.numberOfBrowserItems()); i < n; ++i)
            if (view.cellFrame(i).intersects(visible) && !view.hasPictureForIndex(i)) return false;
        return true;
    }
    // Runs until the condition holds or the time in milliseconds is up, and answers whether it
    // held. Pictures, the rename pause and drag scrolling all finish later, so the tests wait for
    // the state instead of sleeping for a fixed time.
    static bool waitFor(const std::function<bool()>& ready, int ms) { return zarotest::spinUntil(ready, ms); }
    // Grabs the scroll area, so a kept picture shows what fits on screen; view.grab() in the tests
    // takes the whole grid instead.
    void keep(const QString& name) { zarotest::keepScreenshot(name, area.grab().toImage()); }
    // The bottom strip of a cell, where the title and its badges are.
    QImage titleStrip(KRecord* record)
    {
        const QRect cell = view.cellFrame(indexOf(record)).toAlignedRect();
        return view.grab(QRect(cell.left(), cell.bottom() - 28, cell.width(), 28)).toImage();
    }

    KRecord* box = nullptr;
    KRecord* album = nullptr;
    KRecord* note = nullptr;
    QList<KRecord*> pictures;
    // The members from here on are destroyed from the bottom up, and the tests rely on it. The
    // view goes first and leaves the scroll area, which would otherwise delete a widget it doesn't
    // own on the heap; the item goes last, after the view that pointed to it.
    std::unique_ptr<ManagerItem> item;
    QScrollArea area;
    ThumbnailMatrix view;
};

TEST_F(IconView, PicturesAreDrawnWhenReadyAndTheGridFollowsTheWidth)
{
    // Five pictures, the album and the note.
    ASSERT_EQ(view.numberOfBrowserItems(), 7u);
    ASSERT_TRUE(waitFor([this] { return visiblePicturesReady(); }, 5000));
    // Cells of 144 points in a viewport of about 620: four columns.
    const int width = area.viewport()->width();
    EXPECT_EQ(view.grid().columns, width / 144);
    // Rounds up to whole rows: with four columns (7 + 3) / 4 gives 2, the second row holding three
    // cells.
    EXPECT_EQ(view.grid().rows, (7 + view.grid().columns - 1) / view.grid().columns);
    // The shot covers the view itself, so cell frames serve as pixel positions in it without any
    // shift for scrolling.
    const QImage shot = view.grab().toImage();
    // The first picture's own colour shows inside its cell.
    const QRect icon = view.cellFrame(indexOf(pictures[0])).toAlignedRect();
    bool found = false;
    // Looks at every second pixel in both directions and stops at the first match. An exact
    // comparison works because the picture is one flat colour outside its circle, and scaling
    // leaves a flat area unchanged.
    for (int y = icon.top(); y < icon.bottom() && !found; y += 2)
        for (int x = icon.left(); x < icon.right() && !found; x += 2)
            found = shot.pixel(x, y) == QColor(Qt::darkCyan).rgb();
    EXPECT_TRUE(found);
    view.selectCellAtIndex(indexOf(pictures[1]));
    keep("IconView");

    area.resize(300, 480);
    QApplication::processEvents();
    // The viewport width is read again, not reused: the resize changes it, and a scroll bar that
    // appears takes its share too.
    EXPECT_EQ(view.grid().columns, area.viewport()->width() / 144);
    EXPECT_EQ(view.selectedRecord(), pictures[1]); // kept across the new layout

    area.resize(640, 480);
    // The second argument switches to the detailed mode, which puts one record on each row
    // whatever the width; hence the single column at 640.
    view.setThumbSize({64, 64}, true);
    EXPECT_EQ(view.grid().columns, 1);
    ASSERT_TRUE(waitFor([this] { return visiblePicturesReady(); }, 5000));
    keep("IconViewDetailed");
    const int last = int(view.numberOfBrowserItems()) - 1;
    // Whether the last row is off screen depends on the row height, so the check is made only when
    // it really is. If all rows fit, there is nothing to prove here.
    if (!view.cellFrame(last).intersects(view.visibleRegion().boundingRect())) {
        EXPECT_FALSE(view.hasPictureForIndex(last)); // off screen: not made
    }
}

TEST_F(IconView, ClicksSelectAndAPlainClickKeepsASelectionOfSeveral)
{
    QTest::mouseClick(&view, Qt::LeftButton, {}, iconPoint(pictures[0]));
    EXPECT_EQ(view.selectedRecord(), pictures[0]);
    // Shift extends from the first click, so the picture between the two joins in and the count is
    // 3, not 2.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, iconPoint(pictures[2]));
    EXPECT_EQ(view.numberOfSelectedRecordsOfType(ThumbnailMatrix::kThumbnailCellClass, true), 3u);
    // The click lands on one of the three selected cells. Collapsing the selection here would make
    // it impossible to drag several records by one of them.
    QTest::mouseClick(&view, Qt::LeftButton, {}, iconPoint(pictures[1]));
    EXPECT_EQ(view.numberOfSelectedRecordsOfType(ThumbnailMatrix::kThumbnailCellClass, true), 3u);
    // Control takes the clicked cell out of the selection: 3 becomes 2.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, iconPoint(pictures[1]));
    EXPECT_EQ(view.numberOfSelectedRecordsOfType(ThumbnailMatrix::kThumbnailCellClass, true), 2u);
    // Below the last row: nothing.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(600, view.height() - 3));
    // Four columns leave the last place of the second row empty, so a point at x 600 near the
    // bottom edge meets no cell and the click clears the selection.
    EXPECT_TRUE(view.selectedIndexes().isEmpty());
}

TEST_F(IconView, ASecondClickOnTheTitleRenamesAfterAPause)
{
    const QRectF cell = view.cellFrame(indexOf(note));
    // Ten pixels above the cell's lower edge, inside the strip that titleStrip grabs for the
    // title.
    const QPoint title(int(cell.center().x()), int(cell.bottom() - 10));
    // The first click selects the note. Only a click on a title that is already selected can begin
    // a rename, so this one must leave no editor behind.
    QTest::mouseClick(&view, Qt::LeftButton, {}, title);
    EXPECT_FALSE(view.isRenaming());
    // mouseClick sends a press and a release and no double click, so this counts as a second
    // single click however soon it follows.
    QTest::mouseClick(&view, Qt::LeftButton, {}, title);
    EXPECT_FALSE(view.isRenaming()); // not at once
    ASSERT_TRUE(waitFor([this] { return view.isRenaming(); }, 2000));
    QLineEdit* editor = view.renameEditor();
    editor->setText("Packing list 2");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(view.isRenaming());
    EXPECT_EQ(note->title(), "Packing list 2");

    // A click elsewhere within the pause cancels it.
    QTest::mouseClick(&view, Qt::LeftButton, {}, title);
    // The note is still selected after its rename, so the single click just before has started the
    // pause again. This click moves the selection to the first picture and must stop the rename
    // that is waiting.
    QTest::mouseClick(&view, Qt::LeftButton, {}, iconPoint(pictures[0]));
    // This wait has to be longer than the view's pause. With a shorter one the check below would
    // pass even if the rename were still to come.
    QTest::qWait(400);
    EXPECT_FALSE(view.isRenaming());
    // Return renames at once.
    QTest::keyClick(&view, Qt::Key_Return);
    // The first picture was selected by the click that cancelled the pause, so it is the one being
    // renamed; Escape then has to leave its title "Beach 1".
    EXPECT_TRUE(view.isRenaming());
    QTest::keyClick(view.renameEditor(), Qt::Key_Escape);
    EXPECT_FALSE(view.isRenaming());
    EXPECT_EQ(pictures[0]->title(), "Beach 1");
}

TEST_F(IconView, DropsGoOntoGroupsAndTheShownGroup)
{
    QList<KRecord*> droppedRecords;
    KRecord* droppedOn = nullptr;
    quint32 droppedAt = 0;
    // The handler takes the drop in place of the shared services. Its true answer says that the
    // drop was carried out; the captured variables let the loop compare what arrived.
    view.setDropHandler([&](const QList<KRecord*>& records, KRecord* target, quint32 index, Qt::DropAction) {
        droppedRecords = records;
        droppedOn = target;
        droppedAt = index;
        return true;
    });
    platform::Pasteboard pasteboard;
    pasteboard.declareTypes({CoverFlowItems::kRecordPboardType});
    // The pasteboard carries the UUIDs of the dragged records, not the records. The view has to
    // look them up again, which is why the handler is later expected to receive pictures[3]
    // itself.
    pasteboard.setPropertyList(QVariantList{pictures[3]->UUID()}, CoverFlowItems::kRecordPboardType);
    std::unique_ptr<QMimeData> mime(pasteboard.createMimeData());

    struct Case {
        const char* name;
        QPoint point;
        KRecord* target;
        // True when the drop concerns the group the view shows and not one of its cells, so the
        // highlight belongs around the whole view.
        bool wholeView;
    };
    const Case cases[] = {
        {"onto a group", iconPoint(album), album, false},
        {"onto a document: the shown group", iconPoint(note), box, true},
        {"an empty area: the shown group", QPoint(600, view.height() - 3), box, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two of the cases end on the same group. Without this reset the result of the second
        // could pass for that of the third.
        droppedOn = nullptr;
        // Enter, move and drop go out in the order Qt itself uses for a drag. The target is worked
        // out on the way, so currentDrop is checked between the move and the drop. The events keep
        // a bare pointer to the MIME data, which must outlive them.
        QDragEnterEvent enter(c.point, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&view, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(c.point, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        EXPECT_TRUE(view.isDropping());
        EXPECT_EQ(view.currentDrop().target, c.target);
        EXPECT_EQ(view.currentDrop().wholeView, c.wholeView);
        QDropEvent drop(c.point, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&view, &drop);
        EXPECT_EQ(droppedOn, c.target);
        // No position among the children is given: the records go into the target, not between two
        // cells.
        EXPECT_EQ(droppedAt, DragAndDropMatrix::kNotFound);
        EXPECT_EQ(droppedRecords, QList<KRecord*>{pictures[3]});
        EXPECT_FALSE(view.isDropping()); // no highlight left behind
    }

    // Something that holds no records is refused.
    QMimeData text;
    text.setText("plain words");
    QDragEnterEvent enter(iconPoint(album), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// Without a handler of its own the view hands drops to the drag-and-drop
// services: they say which types are accepted and carry the drop out.
class RecordingServices : public DragAndDropServices {
public:
    // The view compares the dragged data with this list, so it must name the record type for the
    // drag to be accepted at all.
    QStringList registeredDraggedTypes() override { return {CoverFlowItems::kRecordPboardType}; }
    // Only notes what it was given, so the test can check the target and index without a record
    // being moved.
    bool performDrop(platform::Pasteboard&, KRecord* onto, qint32 at) override
    {
        target = onto;
        index = at;
        return true;
    }
    KRecord* target = nullptr;
    qint32 index = 0;
};

TEST_F(IconView, WithoutAHandlerTheServicesPerformTheDrop)
{
    RecordingServices services;
    // The shared services are a bare pointer to a local object, so they have to be taken out again
    // before this test ends.
    DragAndDropServices::setShared(&services);
    platform::Pasteboard pasteboard;
    pasteboard.declareTypes({CoverFlowItems::kRecordPboardType});
    pasteboard.setPropertyList(QVariantList{note->UUID()}, CoverFlowItems::kRecordPboardType);
    std::unique_ptr<QMimeData> mime(pasteboard.createMimeData());
    const QPoint point = iconPoint(album);
    QDragEnterEvent enter(point, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&view, &enter);
    QDragMoveEvent move(point, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&view, &move);
    QDropEvent drop(point, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&view, &drop);
    // Puts the default services back. The last part of the test needs them, as the same data at
    // the same point must now be turned down.
    DragAndDropServices::setShared(nullptr);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(services.target, album);
    // The services take a signed index while the drop handler takes an unsigned one, so the same
    // "no position" value is cast before comparing.
    EXPECT_EQ(services.index, qint32(DragAndDropMatrix::kNotFound));

    // The default services accept nothing.
    QDragEnterEvent refused(point, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&view, &refused);
    EXPECT_FALSE(refused.isAccepted());
}


TEST_F(IconView, TitlesShowTheirLabelBadgeFlagsAndAttributes)
{
    const QImage plain = titleStrip(note);
    // True when some pixel lies within 16 of the colour in red, green and blue. The badge is a
    // gradient, so its middle colour can't be expected to turn up exactly.
    const auto near = [](const QImage& image, const QColor& colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) < 16 && std::abs(c.green() - colour.green()) < 16 &&
                    std::abs(c.blue() - colour.blue()) < 16)
                    return true;
            }
        return false;
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool labelShown;
    };
    const Case cases[] = {
        {"a label", [this] { note->setLabel(2); }, true},
        {"the checked flag", [this] { note->setDeepChecked(true, nullptr); }, false},
        {"the lock", [this] { note->setLocked(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every attribute is cleared before the next one is set, so a difference from the plain
        // strip comes from the one change of this case.
        note->setLabel(0);
        note->setDeepChecked(false, nullptr);
        note->setLocked(false);
        note->setUnread(false);
        c.change();
        view.update();
        const QImage changed = titleStrip(note);
        EXPECT_NE(changed, plain);
        // The badge runs from the label colour a quarter darker to a quarter
        // lighter: its middle is three quarters colour, one eighth white.
        const QColor label = note->backgroundLabelColor();
        // The darker end is 0.75 v and the lighter end is 0.75 v plus a quarter of 255, so halfway
        // between them lies 0.75 v + 255 / 8. A channel of 200 gives ends of 150 and 213.75 and a
        // middle of 181, cut to a whole number.
        const auto middle = [](int v) { return int(v * 0.75 + 255 * 0.125); };
        const QColor fill = label.isValid() ? QColor(middle(label.red()), middle(label.green()),
                                                     middle(label.blue()))
                                            : QColor();
        if (c.labelShown) {
            ASSERT_TRUE(fill.isValid());
            EXPECT_TRUE(near(changed, fill));
            // With icons tinted instead, the title has no badge.
            platform::UserDefaults::standardUserDefaults().setBool(
                true, RecordBadges::kColorizeIconsWithLabelKey);
            view.update();
            EXPECT_FALSE(near(titleStrip(note), fill));
            // The setting lives in the user defaults, outside the view, so it must be removed or
            // the next cases and tests would draw tinted icons too.
            platform::UserDefaults::standardUserDefaults().removeObjectForKey(
                RecordBadges::kColorizeIconsWithLabelKey);
        }
    }
    note->setLabel(2);
    note->setDeepChecked(true, nullptr);
    pictures[1]->setLabel(5);
    view.update();
    ASSERT_TRUE(waitFor([this] { return visiblePicturesReady(); }, 5000));
    keep("IconViewBadges");

    // With icons tinted by the label, the labelled picture carries its
    // colour and the plain one keeps its own.
    const auto centreOf = [this](KRecord* record) {
        const QRect cell = view.cellFrame(indexOf(record)).toAlignedRect();
        // Two thirds across and halfway down: right of the white circle, which sits at a third of
        // the picture, and above the title. The pixel shows the picture's flat colour.
        return view.grab(cell).toImage().pixelColor(cell.width() * 2 / 3, cell.height() / 2);
    };
    const QColor before = centreOf(pictures[1]);
    // The picture already has a label at this point. By default the label colours the title badge
    // and leaves the picture itself alone.
    EXPECT_EQ(before, QColor(Qt::darkYellow));
    platform::UserDefaults::standardUserDefaults().setBool(true, RecordBadges::kColorizeIconsWithLabelKey);
    view.update();
    EXPECT_NE(centreOf(pictures[1]), before);
    EXPECT_EQ(centreOf(pictures[2]), QColor(Qt::darkMagenta));
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(
        RecordBadges::kColorizeIconsWithLabelKey);
}

// Records the menu's preparation as the shell would do it.
class RecordingMenu : public RecordContextMenu {
public:
    // Keeps the records and the database it was given and counts the call; the menu itself stays
    // unchanged, so the tests can tell which of the two preparations ran.
    void prepareContextualMenuWithSelection(QMenu*, const QList<KRecord*>& records, QMenu*,
                                            KBase2* base) override
    {
        selection = records;
        kbase = base;
        ++withSelection;
    }
    void prepareContextualMenu(QMenu*) override { ++without; }
    QList<KRecord*> selection;
    KBase2* kbase = nullptr;
    int withSelection = 0;
    int without = 0;
};

TEST_F(IconView, TheContextMenuIsPreparedForTheClickedOrSelectedRecords)
{
    RecordingMenu preparer;
    RecordContextMenu::setShared(&preparer);
    QMenu menu;
    menu.addAction("Open");
    platform::setViewMenu(&view, &menu);
    area.activateWindow();
    // The view offers its menu in the active window only, as the last part of this test shows, so
    // the right clicks mean nothing before the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));

    const auto rightClick = [this, &menu](const QPoint& point) {
        // The event is sent directly, without a mouse press, so any change of the selection comes
        // from the context menu handling itself.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, view.mapToGlobal(point));
        QApplication::sendEvent(&view, &event);
        // What opens is a copy of the view's menu.
        if (QMenu* open = RecordContextMenu::lastPopUp()) open->hide();
        menu.hide();
    };
    // An unselected icon is selected alone.
    rightClick(iconPoint(pictures[2]));
    EXPECT_EQ(view.selectedRecord(), pictures[2]);
    EXPECT_EQ(preparer.selection, QList<KRecord*>{pictures[2]});
    EXPECT_EQ(preparer.kbase, db);
    // One of several selected ones keeps them all.
    view.addToSelection(indexOf(pictures[0]), indexOf(pictures[0]));
    rightClick(iconPoint(pictures[0]));
    EXPECT_EQ(preparer.selection.size(), 2);
    // An empty place: the menu without a selection.
    view.deselectAll();
    rightClick(QPoint(600, view.height() - 3));
    EXPECT_EQ(preparer.without, 1);
    // Still the two calls from before: a click on an empty place takes the other route and doesn't
    // count as one with an empty selection.
    EXPECT_EQ(preparer.withSelection, 2);

    // A window in the background offers none.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    rightClick(iconPoint(pictures[1]));
    // Two calls with a selection and one without came before, so a sum of 3 shows that this click
    // caused neither. The icon under it isn't selected either.
    EXPECT_EQ(preparer.withSelection + preparer.without, 3);
    EXPECT_FALSE(view.selectedRecord());
    // Both the preparer and the menu are local objects that others point to, so they are unhooked
    // before they go out of scope.
    RecordContextMenu::setShared(nullptr);
    platform::setViewMenu(&view, nullptr);
}

TEST_F(IconView, CopyPutsRecordsAndTheirFilesOnTheClipboard)
{
    view.addToSelection(indexOf(pictures[0]), indexOf(pictures[0]));
    view.addToSelection(indexOf(note), indexOf(note));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    platform::Pasteboard* clipboard = platform::Pasteboard::generalPasteboard();
    const QVariantList uuids = clipboard->propertyListForType(CoverFlowItems::kRecordPboardType).toList();
    EXPECT_EQ(uuids.size(), 2);
    // Membership is checked, not order, so the test doesn't depend on how the view sorts its
    // cells.
    EXPECT_TRUE(uuids.contains(pictures[0]->UUID()));
    EXPECT_TRUE(uuids.contains(note->UUID()));
    // Only the picture has a file: the link list names it alone.
    const QByteArray links = clipboard->dataForType(NSURLPboardType);
    // Every link in the list ends with CR LF, the last one as well. The note contributes no empty
    // line.
    EXPECT_EQ(links, QUrl::fromLocalFile(pictures[0]->existingPath()).toEncoded() + "\r\n");

    // Nothing selected: a beep, the clipboard as it was.
    view.deselectAll();
    const quint64 beeps = platform::beepCount();
    const qint64 changes = clipboard->changeCount();
    EXPECT_FALSE(view.copy());
    // One beep more than before, compared with a count taken earlier, because the counter runs on
    // across tests.
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    EXPECT_EQ(clipboard->changeCount(), changes);
}

TEST_F(IconView, PrintedPagesBreakBetweenRows)
{
    const double rowHeight = view.grid().cellSize.height();
    // With four columns the seven cells take two rows, so the content is two row heights tall.
    const double content = view.grid().rows * rowHeight;
    struct Case {
        double pageHeight;
        double pageWidth;
    };
    // Pages of one row and a bit, of two and a half rows, and narrower than
    // the view (which then fits more rows on a page).
    const Case cases[] = {{rowHeight * 1.2, 1000}, {rowHeight * 2.5, 1000}, {rowHeight * 1.2, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageHeight);
        const QList<double> bottoms = view.pageBottoms(c.pageHeight, c.pageWidth);
        ASSERT_FALSE(bottoms.isEmpty());
        // The values are page ends measured down the whole view, so the last one has to equal the
        // full height or rows would be missing from the print.
        EXPECT_DOUBLE_EQ(bottoms.last(), content);
        for (double bottom : bottoms) {
            // A page end divided by the row height must be a whole number. A page of 2.5 rows
            // therefore ends after 2, and the half row left over moves to the next page.
            const double rows = bottom / rowHeight;
            EXPECT_DOUBLE_EQ(rows, std::round(rows)) << bottom;
        }
    }
    // A page of one row and a bit holds one row each.
    EXPECT_EQ(view.pageBottoms(rowHeight * 1.2, 1000).size(), view.grid().rows);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString file = QDir::tempPath() + "/icons.pdf";
    printer.setOutputFileName(file);
    view.print(printer);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Five bytes are enough for the signature at the start of a PDF; the drawing itself isn't
    // compared.
    EXPECT_TRUE(out.read(5).startsWith("%PDF"));
}

class RunningProgress : public platform::ProgressQueries {
public:
    // Both answers are true: a progress is running and it blocks the interface, the state in which
    // the view has to refuse drags.
    bool isProgressStarted() const override { return true; }
    bool isInterfaceBlocked() const override { return true; }
};

TEST_F(IconView, DragsScrollNearTheEdgeAndNoneIsTakenDuringAProgress)
{
    view.setDropHandler([](const QList<KRecord*>&, KRecord*, quint32, Qt::DropAction) { return true; });
    platform::Pasteboard pasteboard;
    pasteboard.declareTypes({CoverFlowItems::kRecordPboardType});
    pasteboard.setPropertyList(QVariantList{note->UUID()}, CoverFlowItems::kRecordPboardType);
    std::unique_ptr<QMimeData> mime(pasteboard.createMimeData());

    area.resize(640, 220);
    QApplication::processEvents();
    QScrollBar* bar = area.verticalScrollBar();
    // At a height of 220 the rows must not all fit. Without a scroll range the checks below could
    // neither fail nor prove anything.
    ASSERT_GT(bar->maximum(), 0);
    const auto hover = [&](int viewportY) {
        // The place is given in the viewport but the view expects its own coordinates, and the two
        // differ by the scroll value: with the bar at 50, a viewport y of 4 is y 54 in the view.
        const QPoint point = view.mapFrom(area.viewport(), QPoint(100, viewportY));
        QDragEnterEvent enter(point, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&view, &enter);
        QDragMoveEvent move(point, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        return enter.isAccepted();
    };
    // In the middle nothing scrolls.
    ASSERT_TRUE(hover(area.viewport()->height() / 2));
    QTest::qWait(200);
    EXPECT_EQ(bar->value(), 0);
    // At the bottom edge it scrolls down, at the top back up.
    hover(area.viewport()->height() - 4);
    // No further move is sent while waiting, so the scrolling has to go on by itself for as long
    // as the drag rests near the edge.
    EXPECT_TRUE(waitFor([bar] { return bar->value() > 0; }, 2000));
    hover(4);
    EXPECT_TRUE(waitFor([bar] { return bar->value() == 0; }, 3000));
    QDragLeaveEvent leave;
    // Ends the drag. The last hover rested at the top edge, and without a leave the view would
    // still count as being dropped on.
    QApplication::sendEvent(&view, &leave);

    RunningProgress progress;
    platform::setProgressQueries(&progress);
    EXPECT_FALSE(hover(100));
    EXPECT_FALSE(view.isDropping());
    // Takes the local object out again and shows that the refusal came from the progress alone:
    // the same hover is now accepted.
    platform::setProgressQueries(nullptr);
    EXPECT_TRUE(hover(100));
    QApplication::sendEvent(&view, &leave);
}

TEST_F(IconView, TheReloadPassAsksTheShownItemAndFollowsItsBits)
{
    OutlineDataSource source;
    source.setRecord(box);
    // The cells now come from the source's items for the same group, not from the fixture's item,
    // so the count stays at seven.
    view.setDataSource(&source);
    EXPECT_EQ(view.dataSource(), &source);
    ASSERT_EQ(view.numberOfBrowserItems(), 7u);
    view.selectCellAtIndex(indexOf(pictures[4]));

    // A renamed child is sorted anew: the cells are rebuilt, the selection
    // stays.
    ASSERT_LT(indexOf(pictures[0]), 6);
    pictures[0]->setTitle("Zebra crossing");
    // The answer says how much had to be redone. A changed title can change the order, so the rows
    // are rebuilt, and the selection has to be found again by record because the indexes have
    // shifted.
    EXPECT_EQ(view.reloadViewAfterOperation(KOperationTitle, {pictures[0]}, {}),
              unsigned(KReloadRows));
    EXPECT_EQ(indexOf(pictures[0]), 6);
    EXPECT_EQ(view.selectedRecord(), pictures[4]);

    // A comment only redraws; the tool tip reads the new one.
    ASSERT_TRUE(note->setComment("Towels"));
    const unsigned bits = view.reloadViewAfterOperation(KOperationComment, {note}, {});
    EXPECT_EQ(bits & 6u, 0u);
    QHelpEvent help(QEvent::ToolTip, iconPoint(note), view.mapToGlobal(iconPoint(note)));
    // The tip is asked for by an event, as if the mouse rested on the icon, so its text is read at
    // that moment and must already hold the new comment.
    QApplication::sendEvent(&view, &help);
    EXPECT_TRUE(QToolTip::text().contains("Towels")) << QToolTip::text().toStdString();
    QToolTip::hideText();

    // A given selection wins over the kept one after a rebuild.
    view.reloadAll(true, KOperationAll, {note}, {pictures[4]});
    EXPECT_EQ(view.selectedRecord(), note);
    // The source is a local object, so the view has to let go of it before the test ends; without
    // a source it has no cells.
    view.setDataSource(nullptr);
    EXPECT_EQ(view.numberOfBrowserItems(), 0u);
}

} // namespace
