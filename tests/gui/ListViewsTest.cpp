// The bases of the record lists: values through the data source, columns by
// identifier with saved layouts, selection, clicks, type-ahead, expansion,
// drags and drops.

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Keys.h"
#include "platform/gui/ItemViewAdaptors.h"
#include "platform/gui/OutlineView.h"
#include "platform/gui/ProgressQueries.h"
#include "platform/gui/WindowSettings.h"
#include "tests/support/FakeClock.h"

#include <QtCore/QMimeData>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include <deque>

namespace {

// One row of test data for both data sources. The table source reads a flat vector of these, while
// the tree source nests them through children and uses the address of a Record as the outline
// item.
struct Record {
    QString uuid;
    QString title;
    QString kind;
    qint64 size;
    // Outline items are addresses of these elements. A push_back on a deque leaves references to
    // the existing elements valid, so a group can grow while a view still holds pointers to its
    // earlier children.
    std::deque<Record> children;
    // Set separately from children, so a group with no children still counts as a group.
    bool group = false;
};

// A flat list of records.
class RecordsSource : public TableViewDataSource {
public:
    std::vector<Record> records;
    int valueCalls = 0;
    // Target rows of accepted drops, in the order they came. The tests read this list to see
    // whether a drop reached the source at all.
    QList<int> dropRows;
    // What tableViewValidateDrop returns for a drag that carries the record type. A test sets it
    // to 0 to make the source refuse.
    quint32 answer = platform::DragOperationCopy;

    int numberOfRowsInTableView(TableView*) override { return int(records.size()); }
    // The value is picked by column identifier and not by position, so it stays right when columns
    // are moved or removed. An unknown identifier gives an invalid QVariant, and a row past the
    // end makes at() throw.
    QVariant tableViewObjectValue(TableView*, TableColumn* column, int row) override
    {
        ++valueCalls;
        const Record& r = records.at(size_t(row));
        if (column->identifier() == QLatin1String("title")) return r.title;
        if (column->identifier() == QLatin1String("kind")) return r.kind;
        if (column->identifier() == QLatin1String("size")) return r.size;
        return QVariant();
    }
    bool tableViewSetObjectValue(TableView*, const QVariant& value, TableColumn* column,
                                 int row) override
    {
        // Only the title can be written. For another column the record stays as it is and false is
        // returned.
        if (column->identifier() != QLatin1String("title")) return false;
        records.at(size_t(row)).title = value.toString();
        return true;
    }
    bool tableViewWriteRows(TableView*, const QList<int>& rows,
                            platform::Pasteboard& pasteboard) override
    {
        // The UUIDs are collected in the order of rows, so rows 0 and 2 of the sample records give
        // "1", "3".
        QVariantList uuids;
        for (int row : rows)
            uuids << records.at(size_t(row)).uuid;
        pasteboard.declareTypes({QStringLiteral("Zaro2RecordPboardType")});
        return pasteboard.setPropertyList(uuids, QStringLiteral("Zaro2RecordPboardType"));
    }
    quint32 tableViewValidateDrop(TableView*, platform::Pasteboard& pasteboard,
                                  TableDropTarget& target, quint32) override
    {
        // A drag without the record type is turned down before target is changed.
        if (pasteboard.availableTypeFromArray({QStringLiteral("Zaro2RecordPboardType")}).isNull())
            return 0;
        // Drops go between rows only.
        target.on = false;
        return answer;
    }
    bool tableViewAcceptDrop(TableView*, platform::Pasteboard&, const TableDropTarget& target,
                             quint32) override
    {
        // Only the row is noted; no record is inserted or moved, so the row count stays the same
        // after a drop.
        dropRows << target.row;
        return true;
    }
};

// Tests rely on the order and spelling here. Rows 1 and 2 both start with "br" in different case,
// which type-ahead needs to tell "b" from "bro", and row 3 has the accent that the "cafe" search
// must ignore.
std::vector<Record> sampleRecords()
{
    return {
        {"1", "Annual report 2023", "PDF document", 482113, {}},
        {"2", "Bravo project notes", "Rich text", 18211, {}},
        {"3", "brown bear photo", "JPEG picture", 2210411, {}},
        {"4", "Café receipts", "Sheet", 3012, {}},
        {"5", "Delta meeting minutes", "Plain text", 1204, {}},
    };
}

// Adds title, kind and size as columns 0, 1 and 2, the positions many checks below count on. It
// takes the base TableView, so the outline fixture uses it too. The widths add up to 420, less
// than the 480 both fixtures give their view.
void addColumns(TableView& view)
{
    auto* title = new TableColumn(QStringLiteral("title"), QStringLiteral("Name"));
    title->setWidth(220);
    // The one column marked editable. The model's flags and the editing test depend on it.
    title->setEditable(true);
    view.addTableColumn(title);
    auto* kind = new TableColumn(QStringLiteral("kind"), QStringLiteral("Kind"));
    kind->setWidth(120);
    view.addTableColumn(kind);
    auto* size = new TableColumn(QStringLiteral("size"), QStringLiteral("Size"));
    size->setWidth(80);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    view.addTableColumn(size);
}

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The records are in place before the view gets its source, so the tests find five rows
        // without calling reloadData first.
        source.records = sampleRecords();
        addColumns(view);
        view.setDataSource(&source);
        view.resize(480, 300);
    }
    void showView()
    {
        view.show();
        // ASSERT macros return from the function they stand in, so this helper has to return void.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QPoint rowPoint(int row, int column = 0)
    {
        // frameOfCell takes the column first and the row second, the reverse of this helper. The
        // result is used as a viewport position, so mouse events built from it go to
        // view.viewport().
        return view.frameOfCell(column, row).center();
    }

    // Declared before the view, which holds a pointer to it. Members are destroyed in reverse
    // order, so the view goes first and the source outlives it.
    RecordsSource source;
    StripeTableView view;
};

TEST_F(TableViewTest, TheModelIsSoundAndAsksTheDataSource)
{
    // The tester stays connected to the model's signals, so it also checks the reload further down
    // and must live until the end of the test. In Fatal mode a broken model rule aborts the whole
    // program instead of failing one test.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(view.numberOfRows(), 5);
    EXPECT_EQ(view.model()->data(view.model()->index(1, 0)).toString(),
              QStringLiteral("Bravo project notes"));
    EXPECT_EQ(view.model()->data(view.model()->index(3, 2)).toLongLong(), 3012);
    EXPECT_EQ(view.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Kind"));
    EXPECT_TRUE(view.model()->flags(view.model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(view.model()->flags(view.model()->index(0, 1)) & Qt::ItemIsEditable);
    // Changing the vector tells the view nothing; the sixth row counts once reloadData has run.
    source.records.push_back({"6", "Echo", "Bookmark", 0, {}});
    view.reloadData();
    EXPECT_EQ(view.numberOfRows(), 6);
}

TEST_F(TableViewTest, ColumnsAreFoundByIdentifierInDisplayOrder)
{
    EXPECT_EQ(view.columnWithIdentifier(QStringLiteral("kind")), 1);
    EXPECT_EQ(view.tableColumnWithIdentifier(QStringLiteral("size"))->title(), QStringLiteral("Size"));
    EXPECT_EQ(view.tableColumnWithIdentifier(QStringLiteral("none")), nullptr);
    // The display order goes from title, kind, size to size, title, kind. The positions returned
    // by columnWithIdentifier are display positions, so size is now 0.
    view.moveColumn(2, 0);
    EXPECT_EQ(view.columnWithIdentifier(QStringLiteral("size")), 0);
    EXPECT_EQ(view.tableColumns().first()->identifier(), QStringLiteral("size"));
    // Removal gives the column back to the caller, which deletes it below once the checks that
    // follow are done.
    TableColumn* kind = view.removeTableColumn(view.tableColumnWithIdentifier(QStringLiteral("kind")));
    ASSERT_TRUE(kind);
    EXPECT_EQ(view.numberOfColumns(), 2);
    EXPECT_EQ(view.model()->columnCount(), 2);
    EXPECT_EQ(view.columnWithIdentifier(QStringLiteral("kind")), -1);
    delete kind;
    // The values follow their columns.
    const int title = view.columnWithIdentifier(QStringLiteral("title"));
    // The title is now at display position 1, but the model still counts columns in logical order.
    // logicalIndex translates between the two; using the display position as a model column would
    // read the wrong values.
    EXPECT_EQ(view.model()->data(view.indexForRow(0, view.header()->logicalIndex(title))).toString(),
              QStringLiteral("Annual report 2023"));
}

TEST_F(TableViewTest, ReloadKeepsTheSelectedRowsThatStillExist)
{
    view.selectRowIndexes({1, 4}, false);
    EXPECT_EQ(view.selectedRowIndexes(), (QList<int>{1, 4}));
    // Removes row 4, one of the two selected rows. Row 1 still exists, so it alone is selected
    // after the reload.
    source.records.pop_back();
    view.reloadData();
    EXPECT_EQ(view.selectedRowIndexes(), QList<int>{1});
    view.selectRowIndex(2);
    EXPECT_EQ(view.selectedRowIndexes(), QList<int>{2});
    EXPECT_EQ(view.selectedRow(), 2);
    view.selectRowIndex(17); // beyond the end: nothing changes
    EXPECT_EQ(view.selectedRowIndexes(), QList<int>{2});
    // With nothing selected, selectedRow answers -1 and not 0, which is a real row.
    view.deselectAll();
    EXPECT_EQ(view.selectedRow(), -1);
}

TEST_F(TableViewTest, AClickPostsTheClickedNotificationWithTheView)
{
    showView();
    QList<platform::Notification> seen;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, TableViewClickedNotification, &view,
        [&](const platform::Notification& n) { seen << n; });
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowPoint(2));
    // An ASSERT, because the next lines read seen[0] and must not run on an empty list.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].object, &view);
    EXPECT_EQ(seen[0].userInfo.value(QStringLiteral("row")).toInt(), 2);
    EXPECT_EQ(view.selectedRowIndexes(), QList<int>{2});
    // Below the last row: a click too, on no row.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, view.viewport()->height() - 4));
    // The view is 300 high and five rows do not fill it, so a point 4 pixels above the bottom edge
    // lies under the last row. More sample records could put a row there.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].userInfo.value(QStringLiteral("row")).toInt(), -1);
    EXPECT_EQ(view.clickedRow(), -1);
}

TEST_F(TableViewTest, TypeAheadCollectsKeysWithinOneSecond)
{
    // The view takes its time from this clock, so the pauses between keys are set by advance and
    // do not depend on how fast the test runs.
    zarotest::FakeClock clock(10);
    view.setTypeSelectClock(&clock);
    showView();
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_B);
    EXPECT_EQ(view.selectedRow(), 1); // "Bravo"
    // "b", "r" and "o" come 0.5 and 0.4 apart, 0.9 in all, so they form one search. "br" still
    // fits both Bravo and brown; the "o" is what moves the selection from row 1 to row 2.
    clock.advance(0.5);
    QTest::keyClick(&view, Qt::Key_R);
    clock.advance(0.4);
    QTest::keyClick(&view, Qt::Key_O);
    EXPECT_EQ(view.selectedRow(), 2); // "bro": "brown bear", case ignored
    EXPECT_EQ(view.typeSelectBuffer(), QStringLiteral("bro"));
    // This pause is longer than a second, so the "c" starts a new buffer. Added to the old one it
    // would make "broc", which fits no title.
    clock.advance(1.2);
    QTest::keyClick(&view, Qt::Key_C);
    EXPECT_EQ(view.selectedRow(), 3); // a new search: "c" finds "Café"
    clock.advance(0.1);
    QTest::keyClicks(&view, QStringLiteral("afe"));
    EXPECT_EQ(view.selectedRow(), 3); // accents ignored: "cafe" is "Café"
    clock.advance(2);
    QTest::keyClick(&view, Qt::Key_Z);
    EXPECT_EQ(view.selectedRow(), 3); // no match: the selection stays
}

// Receives the action by name. Q_OBJECT and Q_INVOKABLE put doubleClickOpen into the meta-object,
// which is how a method can be found from a string, and the moc include at the end of the file
// supplies the generated code.
class DoubleActionTarget : public QObject {
    Q_OBJECT
public:
    QList<QObject*> senders;
    Q_INVOKABLE void doubleClickOpen(QObject* sender) { senders << sender; }
};

TEST_F(TableViewTest, ADoubleClickOnARowSendsTheDoubleAction)
{
    DoubleActionTarget target;
    // The action is named with a trailing colon, while the C++ method has none; the colon stands
    // for the one sender argument.
    view.setDoubleAction(QStringLiteral("doubleClickOpen:"), &target);
    showView();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, rowPoint(1));
    ASSERT_EQ(target.senders.size(), 1);
    EXPECT_EQ(target.senders[0], &view);
    // Empty space below the rows sends no action, so the count is still 1 from the double click
    // before.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, view.viewport()->height() - 4));
    EXPECT_EQ(target.senders.size(), 1);
}

TEST_F(TableViewTest, EditingWritesThroughTheDataSource)
{
    showView();
    // Created before editing starts, since a spy counts only the signals sent after it was
    // connected.
    QSignalSpy ended(&view, &TableView::editingDidEnd);
    // Column 0, row 1: the title of "Bravo project notes". The column has to be an editable one.
    view.editColumn(0, 1);
    ASSERT_TRUE(view.isEditing());
    // The editor is a child widget of the viewport and is found by its type, so the test needs a
    // QLineEdit as the cell editor.
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    // Selects the old text so that the typing replaces it. Otherwise the new letters could be
    // added to the old title.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("Renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the cell commits from the event loop
    EXPECT_EQ(source.records[1].title, QStringLiteral("Renamed"));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(view.isEditing());
}

TEST_F(TableViewTest, ColumnLayoutsAreSavedAndRestoredByIdentifier)
{
    const QString name = QStringLiteral("SearchWindowColumnsHorizontal");
    // Removes a layout already stored under this key, so that what the second view restores can
    // only come from this test.
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(platform::headerStateKey(name));
    // No column takes the spare width, so every width is the one set.
    view.setColumnAutoresizing(0);
    view.setAutosaveName(name);
    view.setAutosaveTableColumns(true);
    showView();
    // Section numbers are logical: 1 is kind, before and after the move below. Its width goes from
    // 120 to 150.
    view.header()->resizeSection(1, 150);
    view.moveColumn(2, 0);

    // A second view that nobody resizes or rearranges. Without the stored layout it would have
    // size at position 2 and kind 120 wide, so the checks below can pass only through what the
    // first view saved.
    StripeTableView again;
    again.setColumnAutoresizing(0);
    addColumns(again);
    again.setDataSource(&source);
    again.setAutosaveName(name);
    again.setAutosaveTableColumns(true);
    EXPECT_EQ(again.columnWithIdentifier(QStringLiteral("size")), 0);
    EXPECT_EQ(again.columnWithIdentifier(QStringLiteral("title")), 1);
    EXPECT_EQ(again.header()->sectionSize(1), 150);
    // The program's own value under the name stays its own.
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults().objectForKey(name).isValid());
}

TEST_F(TableViewTest, ADamagedColumnLayoutIsLoggedAndIgnored)
{
    const QString name = QStringLiteral("BrokenColumns");
    // A plain string where a layout is expected. It must be stored before autosaving is switched
    // on, since that is when the layout is read.
    platform::UserDefaults::standardUserDefaults().setObject(QStringLiteral("nonsense"),
                                                             platform::headerStateKey(name));
    zarotest::LogCapture log;
    view.setAutosaveName(name);
    view.setAutosaveTableColumns(true);
    EXPECT_TRUE(log.contains(QStringLiteral("damaged")));
    // The columns keep the order of addColumns when the stored layout cannot be used.
    EXPECT_EQ(view.columnWithIdentifier(QStringLiteral("title")), 0);
}

TEST_F(TableViewTest, TheSortIndicatorShowsOnTheHighlightedColumn)
{
    TableColumn* kind = view.tableColumnWithIdentifier(QStringLiteral("kind"));
    // The second argument is the direction: false gives the descending order checked below.
    view.highlightColumn(kind, false);
    EXPECT_EQ(view.highlightedTableColumn(), kind);
    EXPECT_TRUE(view.header()->isSortIndicatorShown());
    EXPECT_EQ(view.header()->sortIndicatorSection(), 1);
    EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Removes the highlight together with the arrow, so afterwards no column counts as
    // highlighted.
    view.removeIndicatorImage();
    EXPECT_EQ(view.highlightedTableColumn(), nullptr);
    EXPECT_FALSE(view.header()->isSortIndicatorShown());
}

TEST_F(TableViewTest, FixedWidthColumnsCannotBeResized)
{
    TableColumn* size = view.tableColumnWithIdentifier(QStringLiteral("size"));
    // Replaces the width of 80 and sets minimum and maximum to the same 60, besides switching the
    // header section to Fixed.
    size->setFixWidth(60);
    EXPECT_EQ(view.header()->sectionResizeMode(2), QHeaderView::Fixed);
    EXPECT_EQ(size->width(), 60);
    EXPECT_EQ(size->minWidth(), 60);
    EXPECT_EQ(size->maxWidth(), 60);
    // This column lives on the stack and the view belongs to the fixture, so the view lives
    // longer. The column has to be taken out again before the test ends, or the view would keep a
    // pointer to a destroyed object.
    TableColumn date(QStringLiteral("modification"));
    view.addTableColumn(&date);
    date.setFixWidthForShortDateAndTimeUsingMargin(2);
    EXPECT_GT(date.width(), 40);
    view.removeTableColumn(&date);
}

TEST_F(TableViewTest, ARecordDragCarriesThePropertyListOfUUIDs)
{
    view.selectRowIndexes({0, 2}, false);
    platform::Pasteboard pasteboard;
    // Calls the source directly, without a mouse drag. The pasteboard is then turned into mime
    // data and read back, which checks that the list of UUIDs survives the whole way.
    ASSERT_TRUE(source.tableViewWriteRows(&view, view.selectedRowIndexes(), pasteboard));
    std::unique_ptr<QMimeData> mime(pasteboard.createMimeData());
    auto back = platform::Pasteboard::pasteboardWithMimeData(mime.get());
    EXPECT_EQ(back->propertyListForType(QStringLiteral("Zaro2RecordPboardType")).toList(),
              (QVariantList{QStringLiteral("1"), QStringLiteral("3")}));
}

TEST_F(TableViewTest, DropsAreValidatedAndAcceptedThroughTheDataSource)
{
    view.registerForDraggedTypes({QStringLiteral("Zaro2RecordPboardType")});
    showView();
    platform::Pasteboard pasteboard;
    pasteboard.declareTypes({QStringLiteral("Zaro2RecordPboardType")});
    pasteboard.setPropertyList(QVariantList{QStringLiteral("9")},
                               QStringLiteral("Zaro2RecordPboardType"));
    // Drag and drop events keep only a pointer to the mime data, so it must stay alive until the
    // last event of this test has been handled.
    std::unique_ptr<QMimeData> mime(pasteboard.createMimeData());
    const QRect row1 = view.rectOfRow(1);
    // One pixel inside the top edge of row 1, so the drop belongs to the gap above that row and
    // the target row is 1.
    const QPoint between(20, row1.top() + 1);

    // The events go out in the order of a real drag: enter, move, drop.
    QDragEnterEvent enter(between, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(between, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    // The drag offers copy and move. The source answers with copy, and that answer becomes the
    // action of the event.
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    EXPECT_EQ(view.currentDropTarget().row, 1);
    EXPECT_FALSE(view.currentDropTarget().on);
    QDropEvent drop(between, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(source.dropRows, QList<int>{1});

    // Other contents are refused at the door.
    QMimeData text;
    text.setText(QStringLiteral("plain"));
    // The viewport accepts drags, but this one carries text and not the registered type, so it is
    // refused on entering.
    QDragEnterEvent other(between, Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &other);
    EXPECT_FALSE(other.isAccepted());

    // While a progress blocks the interface, nothing is dropped.
    struct Blocked : platform::ProgressQueries {
        bool isProgressStarted() const override { return true; }
        bool isInterfaceBlocked() const override { return true; }
    } blocked;
    // The pointer is to a local object, so it has to be reset before the test ends. The checks up
    // to the reset are EXPECTs, which carry on after a failure, so the reset is reached.
    platform::setProgressQueries(&blocked);
    QDragEnterEvent blockedEnter(between, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &blockedEnter);
    EXPECT_FALSE(blockedEnter.isAccepted());
    QDropEvent blockedDrop(between, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &blockedDrop);
    EXPECT_FALSE(blockedDrop.isAccepted());
    // Still the one row from the accepted drop: the blocked one did not get as far as
    // tableViewAcceptDrop.
    EXPECT_EQ(source.dropRows.size(), 1);
    platform::setProgressQueries(nullptr);

    // A refusal of the data source is no drop.
    source.answer = 0;
    QDragMoveEvent refused(between, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// --- Outlines ----------------------------------------------------------------------------

// A tree of groups; items are Record pointers. Persistent objects are UUIDs.
class TreeSource : public OutlineViewDataSource {
public:
    // The invisible top of the tree. It is not an item itself; a null item stands for it.
    Record root;
    int childCalls = 0;
    int valueCalls = 0;

    // Maps the null item to root, so the callbacks below treat the top level like any other group.
    Record* recordOf(void* item) { return item ? static_cast<Record*>(item) : &root; }
    int outlineViewNumberOfChildrenOfItem(StripeOutlineView*, void* item) override
    {
        return int(recordOf(item)->children.size());
    }
    void* outlineViewChildOfItem(StripeOutlineView*, int index, void* item) override
    {
        ++childCalls;
        // Hands out the address of the stored element, so an item is good only as long as that
        // element exists. Replacing a deque of children makes new items, even with equal contents.
        return &recordOf(item)->children.at(size_t(index));
    }
    bool outlineViewIsItemExpandable(StripeOutlineView*, void* item) override
    {
        // Decided by the flag and not by the number of children, so an empty group can be expanded
        // too.
        return recordOf(item)->group;
    }
    QVariant outlineViewObjectValue(StripeOutlineView*, TableColumn* column, void* item) override
    {
        ++valueCalls;
        const Record* r = recordOf(item);
        if (column->identifier() == QLatin1String("title")) return r->title;
        if (column->identifier() == QLatin1String("kind")) return r->kind;
        // Any column besides title and kind gets the size, unlike the table source, which checks
        // for it and otherwise returns an invalid value.
        return r->size;
    }
    QVariant outlineViewPersistentObjectForItem(StripeOutlineView*, void* item) override
    {
        return recordOf(item)->uuid;
    }
    void* outlineViewItemForPersistentObject(StripeOutlineView*, const QVariant& object) override
    {
        return find(&root, object.toString());
    }
    // Searches depth first and returns null when nothing matches. For "d111" it tries g1, then g11
    // inside it, then d111. The record passed in is not compared itself, so root can never be the
    // result.
    Record* find(Record* in, const QString& uuid)
    {
        for (Record& child : in->children) {
            if (child.uuid == uuid) return &child;
            if (Record* found = find(&child, uuid)) return found;
        }
        return nullptr;
    }
    quint32 outlineViewValidateDrop(StripeOutlineView*, platform::Pasteboard&,
                                    TableDropTarget& target, quint32) override
    {
        // Stored before the decision, so a test can read the target of a refused drop as well.
        lastTarget = target;
        // Only groups take drops on them.
        if (target.childIndex == -1 && !recordOf(target.item)->group) return 0;
        // A childIndex of -1 means on the item itself; other values are places among its children
        // and are accepted under any item. A null item becomes root here, which SetUp marks as a
        // group.
        return platform::DragOperationMove;
    }
    TableDropTarget lastTarget;
};

// Builds a group record. The flag is set afterwards because the initializer stops at children and
// leaves it false.
Record group(const char* uuid, const char* title, std::deque<Record> children)
{
    Record r{uuid, title, "Group", 0, std::move(children)};
    r.group = true;
    return r;
}

class OutlineViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source.root.group = true;
        // Three top-level items: Projects with Bravo and Roadmap, Reading, and Inbox note. This
        // gives 3 rows when closed, 5 with Projects open, and 6 with Bravo open too, the numbers
        // the tests below expect.
        source.root.children = {
            group("g1", "Projects",
                  {group("g11", "Bravo", {{"d111", "Bravo project notes", "Rich text", 18211, {}}}),
                   {"d12", "Roadmap", "Plain text", 904, {}}}),
            group("g2", "Reading", {{"d21", "Annual report 2023", "PDF document", 482113, {}}}),
            {"d3", "Inbox note", "Plain text", 120, {}},
        };
        addColumns(view);
        view.setDataSource(&source);
        view.resize(480, 320);
    }
    // These look the record up anew at each call, so they follow the tree when its children are
    // replaced. An address kept from an earlier call would not.
    Record& projects() { return source.root.children[0]; }
    Record& bravo() { return projects().children[0]; }
    Record& reading() { return source.root.children[1]; }

    TreeSource source;
    StripeOutlineView view;
};

TEST_F(OutlineViewTest, TheModelIsSoundThroughExpansionAndReloads)
{
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.expandItem(&projects(), true);
    view.reloadItem(&projects(), true);
    view.reloadData();
    view.collapseItem(&projects());
    // With Projects closed, the three top-level rows remain, whatever was open inside it.
    EXPECT_EQ(view.numberOfRows(), 3);
}

TEST_F(OutlineViewTest, RowsItemsAndLevelsFollowTheExpansion)
{
    EXPECT_EQ(view.numberOfRows(), 3);
    EXPECT_EQ(view.itemAtRow(2), &source.root.children[2]);
    // Opens one level only. The rows are now Projects, Bravo, Roadmap, Reading, Inbox note, and
    // Bravo itself stays closed.
    view.expandItem(&projects());
    EXPECT_EQ(view.numberOfRows(), 5);
    EXPECT_EQ(view.itemAtRow(1), &bravo());
    EXPECT_EQ(view.rowForItem(&reading()), 3);
    EXPECT_EQ(view.levelForItem(&bravo()), 1);
    EXPECT_EQ(view.levelForRow(0), 0);
    EXPECT_EQ(view.parentForItem(&bravo()), &projects());
    // A top-level item has the null item as its parent, not the address of the source's root.
    EXPECT_EQ(view.parentForItem(&projects()), nullptr);
    EXPECT_TRUE(view.isItemExpanded(&projects()));
    EXPECT_FALSE(view.isItemExpanded(&bravo()));
    EXPECT_EQ(view.rowForItem(&bravo().children[0]), -1); // hidden below a collapsed group
    EXPECT_EQ(view.itemAtRow(99), nullptr);
    EXPECT_EQ(view.itemAtRow(-1), nullptr);
}

TEST_F(OutlineViewTest, SelectedItemsAreInRowOrder)
{
    view.expandItem(&projects());
    // Given in reverse on purpose of the check: Reading is row 3 and Bravo row 1, yet the answer
    // lists Bravo first.
    view.selectItems({&reading(), &bravo()}, false);
    EXPECT_EQ(view.allSelectedItems(), (QList<void*>{&bravo(), &reading()}));
    view.selectRowIndex(4);
    EXPECT_EQ(view.selectedItem(), &source.root.children[2]);
    view.deselectAll();
    EXPECT_EQ(view.selectedItem(), nullptr);
    EXPECT_TRUE(view.allSelectedItems().isEmpty());
}

TEST_F(OutlineViewTest, ExpansionIsAnnouncedByNotificationAndSignal)
{
    QStringList names;
    QList<void*> items;
    QObject observer;
    for (const QString& name : {OutlineViewItemDidExpandNotification, OutlineViewItemDidCollapseNotification})
        platform::NotificationCenter::defaultCenter().addObserver(
            &observer, name, &view, [&](const platform::Notification& n) {
                names << n.name;
                // The item travels in the user info as an integer of pointer size, so it is read
                // as quintptr and turned back into a pointer. It is compared by address and not
                // followed.
                items << reinterpret_cast<void*>(n.userInfo.value(QStringLiteral("NSObject")).value<quintptr>());
            });
    QSignalSpy expanded(&view, &StripeOutlineView::itemDidExpand);
    view.expandItem(&reading());
    view.collapseItem(&reading());
    EXPECT_EQ(names, (QStringList{OutlineViewItemDidExpandNotification,
                                  OutlineViewItemDidCollapseNotification}));
    EXPECT_EQ(items, (QList<void*>{&reading(), &reading()}));
    // The signal belongs to expansion alone; the collapse does not add to the count.
    EXPECT_EQ(expanded.count(), 1);
}

TEST_F(OutlineViewTest, ExpandedItemsAreSavedByPersistentObjectAndRestoredInANewView)
{
    const QString name = QStringLiteral("HierarchyPanel-Zaro 2");
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(platform::expandedItemsKey(name));
    view.setAutosaveName(name);
    view.setAutosaveExpandedItems(true);
    view.expandItem(&projects());
    view.expandItem(&bravo());
    // The group comes before the group inside it. The list holds the UUIDs from the source and not
    // addresses, which would mean nothing in a later run.
    EXPECT_EQ(view.autosavedExpandedItems(),
              (QVariantList{QStringLiteral("g1"), QStringLiteral("g11")}));

    StripeOutlineView again;
    addColumns(again);
    again.setAutosaveName(name);
    again.setAutosaveExpandedItems(true);
    // The source comes last here, after autosaving is on. Saved UUIDs can be turned into items
    // only by asking a source, so the restoring has to work when the source arrives late.
    again.setDataSource(&source);
    EXPECT_TRUE(again.isItemExpanded(&projects()));
    EXPECT_TRUE(again.isItemExpanded(&bravo()));
    EXPECT_FALSE(again.isItemExpanded(&reading()));
    EXPECT_EQ(again.numberOfRows(), 6);
}

TEST_F(OutlineViewTest, ReloadAndExpandFindsRebuiltItemsByTheirPersistentObjects)
{
    view.expandItem(&projects());
    view.expandItem(&bravo());
    // The tree is made anew: other objects, the same UUIDs.
    std::deque<Record> rebuilt = source.root.children;
    // Swapping exchanges the contents without moving elements, so root now holds the copies and
    // rebuilt the old records. Those stay alive until the test ends, so pointers the view still
    // has from before are valid while it reloads.
    source.root.children.swap(rebuilt);
    view.reloadAndExpandData();
    EXPECT_TRUE(view.isItemExpanded(&source.root.children[0]));
    EXPECT_TRUE(view.isItemExpanded(&source.root.children[0].children[0]));
    EXPECT_EQ(view.numberOfRows(), 6);
}

TEST_F(OutlineViewTest, ReloadingAGroupsChildrenKeepsItOpen)
{
    view.expandItem(&projects());
    // The new record becomes child 2, after Bravo and Roadmap, whose addresses do not change. The
    // view learns of it through reloadItem, and the count goes from 5 to 6.
    projects().children.push_back({"d13", "Budget", "Sheet", 77, {}});
    view.reloadItem(&projects(), true);
    EXPECT_TRUE(view.isItemExpanded(&projects()));
    EXPECT_EQ(view.numberOfRows(), 6);
    EXPECT_EQ(view.itemAtRow(3), &projects().children[2]);
}

TEST_F(OutlineViewTest, AClickPostsTheOutlineClickedNotification)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    int clicks = 0;
    QObject* object = nullptr;
    QObject observer;
    // No sender is named here, so the test takes the object from the notification and compares it
    // with the view itself.
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, OutlineViewClickedNotification, nullptr, [&](const platform::Notification& n) {
            ++clicks;
            object = n.object;
        });
    // Column 1 is kind, away from the expansion arrow in the first column, so the click selects
    // Reading and opens nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.frameOfCell(1, 1).center());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(object, &view);
    EXPECT_EQ(view.selectedItem(), &reading());
}

TEST_F(OutlineViewTest, ALargeGroupAsksOnlyForWhatIsShown)
{
    Record big = group("big", "Everything", {});
    for (int i = 0; i < 100000; ++i)
        big.children.push_back({QString::number(i), QStringLiteral("Record %1").arg(i), "Plain text", i, {}});
    // This copies big, so the items are the records inside root and not those of the local
    // variable. The old tree is gone at this point, and reloadData has to follow before the view
    // uses its old items again.
    source.root.children = {big};
    view.reloadData();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Reset after the view is shown, so that only the calls caused by expanding and drawing are
    // counted.
    source.childCalls = 0;
    source.valueCalls = 0;
    view.expandItem(&source.root.children[0]);
    QApplication::processEvents();
    // Draws at once, so the value calls made for painting are counted before the checks.
    view.viewport()->repaint();
    // Qt's tree lays out every row of an expanded group (each child is
    // asked for once); values are asked only for the rows shown.
    EXPECT_LE(source.childCalls, 100000 + 50);
    // With rows 20 pixels high, for example, a view of 320 shows about 16 rows, or 48 cells in
    // three columns. Asking for every cell would take over 300000 calls, so the limit leaves room
    // for repeated painting and still catches that.
    EXPECT_LT(source.valueCalls, 2000);
    EXPECT_EQ(view.itemAtRow(1), &source.root.children[0].children[0]);
}

TEST_F(OutlineViewTest, DropTargetsAreItemsOrPlacesAmongChildren)
{
    view.registerForDraggedTypes({QStringLiteral("Zaro2RecordPboardType")});
    view.expandItem(&projects());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    platform::Pasteboard pasteboard;
    pasteboard.declareTypes({QStringLiteral("Zaro2RecordPboardType")});
    pasteboard.setPropertyList(QVariantList{QStringLiteral("x")}, QStringLiteral("Zaro2RecordPboardType"));
    std::unique_ptr<QMimeData> mime(pasteboard.createMimeData());

    // Sends one move and tells whether it was accepted. Where the view placed the drop is read
    // from source.lastTarget afterwards.
    auto moveTo = [&](const QPoint& p) {
        QDragMoveEvent move(p, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &move);
        return move.isAccepted();
    };
    // A drag has to enter the viewport before it moves there; the moves below all belong to this
    // one drag.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &enter);

    // On the middle of "Bravo", a group: a drop on the group.
    EXPECT_TRUE(moveTo(view.rectOfRow(1).center()));
    EXPECT_EQ(source.lastTarget.item, &bravo());
    EXPECT_EQ(source.lastTarget.childIndex, -1);
    // On the middle of "Roadmap", a document: refused.
    EXPECT_FALSE(moveTo(view.rectOfRow(2).center()));
    // At the top edge of "Roadmap": between Bravo and Roadmap in Projects.
    EXPECT_TRUE(moveTo(QPoint(20, view.rectOfRow(2).top() + 1)));
    EXPECT_EQ(source.lastTarget.item, &projects());
    // Bravo is child 0 and Roadmap child 1, so the gap between them has index 1, the place a
    // dropped record would take.
    EXPECT_EQ(source.lastTarget.childIndex, 1);
    // Below everything: the end of the top level.
    EXPECT_TRUE(moveTo(QPoint(20, view.viewport()->height() - 3)));
    EXPECT_EQ(source.lastTarget.item, nullptr);
    // Equal to the number of top-level items, one past the last index 2, so it means after Inbox
    // note.
    EXPECT_EQ(source.lastTarget.childIndex, 3);
}

} // namespace

#include "ListViewsTest.moc"
