// The grid of the icon view and the browser columns: moving the selection by
// keys, type-ahead, selection queries, drop targets, the sort menu and
// page breaks.

#include "tests/browser/BrowserTestSupport.h"

#include "Zaro/browser/DragAndDropMatrix.h"
#include "platform/NotificationCenter.h"

using namespace itemtest;

namespace {

// Drives the grid logic through direct calls, with no real view behind it. TestMatrix supplies the
// record shown and the item whose sorting the menu edits, and it notes what setSorting receives
// instead of applying it. The GridMatrix fixture makes a group, loads its children into an item
// and lays them out as cells, after which a test sends a key, a drop query or a menu command and
// reads the answer or the selection. Cells are numbered row by row from 0, so moving up or down
// changes the index by the number of columns. Action validation and page breaks are static
// functions and need no fixture.
class TestMatrix : public DragAndDropMatrix {
public:
    KRecord* shown = nullptr;
    ManagerItem* sortable = nullptr;
    // No test sends mode 99, so a check of this field can only pass once setSorting has been
    // called.
    unsigned sortedMode = 99;
    bool sortedReverse = false;
    bool sortedIgnore = false;
    KRecord* matrixRecord() const override { return shown; }
    ManagerItem* sortableItem() const override { return sortable; }
    void setSorting(unsigned mode, bool reverse, bool ignore) override
    {
        sortedMode = mode;
        sortedReverse = reverse;
        sortedIgnore = ignore;
    }
};

// The item owns the child items and the matrix holds plain pointers to them. Members are destroyed
// in reverse order, so the matrix, declared last, goes before the items it points to.
class GridMatrix : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be
        // checked here before the group is made.
        if (HasFatalFailure()) return;
        box = group("Box");
        ASSERT_TRUE(box);
        item = std::make_unique<ManagerItem>(box, nullptr);
        matrix.shown = box;
    }
    void TearDown() override
    {
        // The umlaut command writes this key to the user defaults, which outlive the test.
        // Removing it here keeps the setting from reaching later tests, even when a check failed.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(
            BrowserPreferences::kSortingIgnoresUmlautsKey);
        ItemTest::TearDown();
    }
    // Documents with these titles in the box, shown in a grid of `columns`.
    void fill(const QStringList& titles, int columns)
    {
        for (const QString& title : titles)
            ASSERT_TRUE(doc(title, box));
        // Loading comes after the documents are created, so that the item picks them all up.
        // Anything a test put in the box before calling fill is shown as well.
        item->loadChildren();
        QList<ManagerItem*> items;
        for (int i = 0; i < item->numberOfChildren(); ++i)
            items << item->childAtIndex(i);
        matrix.setItems(items, columns);
    }
    QStringList selectedTitles() const
    {
        QStringList out;
        for (KRecord* r : matrix.selectedRecordsOfType(0, true))
            out << r->title();
        return out;
    }

    KRecord* box = nullptr;
    std::unique_ptr<ManagerItem> item;
    TestMatrix matrix;
};

constexpr quint32 kShift = DragAndDropMatrix::kShiftKeyMask;
constexpr quint32 kCommand = 0x00100000;

// A target beyond the grid or on an empty place is brought back to a record cell, except that the
// left key without a selection takes the last place as it is.
TEST_F(GridMatrix, KeysMoveTheSelectionOverRecordCellsOnly)
{
    // Seven items in three columns: the last row holds one item (index 6)
    // and two empty places.
    fill({"a1", "a2", "a3", "a4", "a5", "a6", "a7"}, 3);
    // Seven items in three columns need three rows, which makes nine places with indexes 0 to 8.
    // Places 7 and 8 are empty.
    ASSERT_EQ(matrix.numberOfRows(), 3);
    struct Case {
        const char* name;
        QList<int> start;
        quint32 key;
        quint32 modifiers;
        QList<int> expected;
    };
    // Down from 4 aims at 7, which is empty, and lands on 6. Up from 1 aims at -2 and stops at 0.
    // Shift keeps the old selection and adds all cells on the way, so shift-down from 1 gives 1 to
    // 4. It extends only when pressed alone: with command added, the right key moves from 1 to 2.
    // End looks for the last record cell and finds 6, while left without a selection gives 8.
    const Case cases[] = {
        {"down from the second cell lands on the last item", {4}, DragAndDropMatrix::kDownArrowKey, 0, {6}},
        {"down from the first row", {1}, DragAndDropMatrix::kDownArrowKey, 0, {4}},
        {"up from the last row", {6}, DragAndDropMatrix::kUpArrowKey, 0, {3}},
        {"up from the first row stops at 0", {1}, DragAndDropMatrix::kUpArrowKey, 0, {0}},
        {"right moves by one", {2}, DragAndDropMatrix::kRightArrowKey, 0, {3}},
        {"right past the end stays on the last item", {6}, DragAndDropMatrix::kRightArrowKey, 0, {6}},
        {"shift right past the end stops at the last record cell", {5}, DragAndDropMatrix::kRightArrowKey, kShift, {5, 6}},
        {"shift right from the last item adds nothing", {6}, DragAndDropMatrix::kRightArrowKey, kShift, {6}},
        {"shift down adds the cells up to the next row", {1}, DragAndDropMatrix::kDownArrowKey, kShift, {1, 2, 3, 4}},
        {"shift with command counts as without shift", {1}, DragAndDropMatrix::kRightArrowKey, kShift | kCommand, {2}},
        {"shift left from cell 0 changes nothing", {0}, DragAndDropMatrix::kLeftArrowKey, kShift, {0}},
        {"shift left extends backwards", {3, 4}, DragAndDropMatrix::kLeftArrowKey, kShift, {2, 3, 4}},
        {"shift up stops after cell 0", {1}, DragAndDropMatrix::kUpArrowKey, kShift, {0, 1}},
        {"left without selection selects the last place", {}, DragAndDropMatrix::kLeftArrowKey, 0, {8}},
        {"right without selection selects cell 0", {}, DragAndDropMatrix::kRightArrowKey, 0, {0}},
        {"home", {5}, DragAndDropMatrix::kHomeKey, 0, {0}},
        {"begin", {5}, DragAndDropMatrix::kBeginKey, 0, {0}},
        {"end skips the empty places", {0}, DragAndDropMatrix::kEndKey, 0, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The matrix is shared by all cases, so the selection of the previous case has to go
        // first.
        matrix.deselectAll();
        for (int i : c.start)
            matrix.addToSelection(i, i);
        // None means that the matrix has dealt with the key itself and the view has nothing left
        // to do.
        EXPECT_EQ(matrix.keyDown(c.key, QString(), c.modifiers, 0.0), DragAndDropMatrix::KeyAction::None);
        EXPECT_EQ(matrix.selectedIndexes(), c.expected);
    }
}

TEST_F(GridMatrix, HomeAndEndWithoutRecordCellsDoNothing)
{
    matrix.setItems({}, 3);
    EXPECT_EQ(matrix.keyDown(DragAndDropMatrix::kHomeKey, {}, 0, 0), DragAndDropMatrix::KeyAction::None);
    EXPECT_TRUE(matrix.selectedIndexes().isEmpty());
    // Places without items are no record cells.
    matrix.setCells(2, 2, std::vector<DragAndDropMatrix::Cell>(4));
    // The grid now has four places but no item in any of them, so End may not simply take the last
    // index, 3.
    matrix.keyDown(DragAndDropMatrix::kEndKey, {}, 0, 0);
    EXPECT_TRUE(matrix.selectedIndexes().isEmpty());
}

// For these keys keyDown only names the action and leaves the carrying out to its caller, so the
// selection must come back unchanged.
TEST_F(GridMatrix, KeysTheViewHandles)
{
    fill({"one", "two"}, 2);
    struct Case {
        quint32 key;
        quint32 modifiers;
        QList<int> selection;
        bool inBrowser;
        DragAndDropMatrix::KeyAction action;
    };
    using A = DragAndDropMatrix::KeyAction;
    // Codes 13 and 3 start editing only when exactly one cell is selected; with two the answer is
    // None. Deleting is refused once shift is held. Left and right are passed on to the platform
    // inside a browser, whereas in the icon view the same keys move the selection.
    const Case cases[] = {
        {13, 0, {0}, false, A::EditSelection},
        {3, 0, {1}, false, A::EditSelection},
        {13, 0, {0, 1}, false, A::None},
        {127, 0, {0}, false, A::MoveToTrash},
        {DragAndDropMatrix::kDeleteFunctionKey, 0, {0}, false, A::MoveToTrash},
        {127, kShift, {0}, false, A::None},
        {DragAndDropMatrix::kPageUpKey, 0, {0}, false, A::ScrollPageUp},
        {DragAndDropMatrix::kPageDownKey, 0, {0}, false, A::ScrollPageDown},
        {DragAndDropMatrix::kLeftArrowKey, 0, {1}, true, A::Platform},
        {DragAndDropMatrix::kRightArrowKey, 0, {0}, true, A::Platform},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key);
        matrix.deselectAll();
        for (int i : c.selection)
            matrix.addToSelection(i, i);
        EXPECT_EQ(matrix.keyDown(c.key, {}, c.modifiers, 0, c.inBrowser), c.action);
        EXPECT_EQ(matrix.selectedIndexes(), c.selection); // these keys never move it
    }
}

// The second is counted from the first key collected, not from the latest one. A key that comes
// later than that starts a new prefix.
TEST_F(GridMatrix, TypeAheadCollectsKeysWithinOneSecondOfTheFirst)
{
    // Shown in title order: Aardvark, Abbey, Bear, Cat, cattle.
    fill({"Bear", "cattle", "Abbey", "Cat", "Aardvark"}, 2);
    // One key event, with the state expected after it. The characters may hold more than one
    // letter, as in the case that sends a whole word at once.
    struct Key {
        QString characters;
        double time;
        quint32 modifiers;
        QString prefix;   // the keys collected afterwards
        QString selected; // empty: nothing selected
    };
    struct Case {
        const char* name;
        std::vector<Key> keys;
    };
    // With a, b and c at 0, 0.6 and 1.2 s, c follows b closely but comes 1.2 s after a, so the
    // prefix is "c" and not "abc". At exactly 1.0 s the key still counts. "CATT" passes over
    // "Cat", which is shorter than the prefix, and finds "cattle". A prefix that no title begins
    // with clears the selection.
    const Case cases[] = {
        {"a then b within a second", {{"a", 0.0, 0, "a", "Aardvark"}, {"b", 0.5, 0, "ab", "Abbey"}}},
        {"b 1.2 s after a starts anew", {{"a", 0.0, 0, "a", "Aardvark"}, {"b", 1.2, 0, "b", "Bear"}}},
        {"a, b, c 0.6 s apart", {{"a", 0.0, 0, "a", "Aardvark"}, {"b", 0.6, 0, "ab", "Abbey"}, {"c", 1.2, 0, "c", "Cat"}}},
        {"exactly one second still collects", {{"c", 0.0, 0, "c", "Cat"}, {"a", 1.0, 0, "ca", "Cat"}}},
        {"shift is allowed, case is not compared", {{"C", 0.0, kShift, "C", "Cat"}, {"A", 0.2, kShift, "CA", "Cat"}, {"T", 0.4, kShift, "CAT", "Cat"}, {"T", 0.6, kShift, "CATT", "cattle"}}},
        {"a prefix longer than every title", {{"cattlemen", 0.0, 0, "cattlemen", ""}}},
        {"no title begins so", {{"z", 0.0, 0, "z", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The collected keys and the time of the first one live in the matrix. Each case begins at
        // the same time, so a shared matrix would carry keys from one case into the next.
        TestMatrix fresh;
        QList<ManagerItem*> items;
        for (int i = 0; i < item->numberOfChildren(); ++i)
            items << item->childAtIndex(i);
        fresh.setItems(items, 2);
        // Starts with "cattle" selected, so the cases without a match show that the old selection
        // is cleared and not merely that nothing was selected.
        fresh.addToSelection(4, 4);
        for (const Key& key : c.keys) {
            // The time is passed in as an argument, so the one-second limit is tested without
            // waiting.
            fresh.keyDown(key.characters.at(0).unicode(), key.characters, key.modifiers,
                          100.0 + key.time);
            EXPECT_EQ(fresh.currentKeys(), key.prefix);
            QStringList titles;
            for (KRecord* r : fresh.selectedRecordsOfType(0, true))
                titles << r->title();
            EXPECT_EQ(titles, key.selected.isEmpty() ? QStringList() : QStringList{key.selected});
        }
    }
}

TEST_F(GridMatrix, KeysWithCommandOrPunctuationAreNoTypeAhead)
{
    fill({"alpha"}, 1);
    // Both keys go back to the platform uncollected: one because of the command modifier, the
    // other because the character is punctuation.
    EXPECT_EQ(matrix.keyDown('a', "a", kCommand, 0), DragAndDropMatrix::KeyAction::Platform);
    EXPECT_EQ(matrix.keyDown('-', "-", 0, 0), DragAndDropMatrix::KeyAction::Platform);
    EXPECT_TRUE(matrix.currentKeys().isEmpty());
    EXPECT_TRUE(matrix.selectedIndexes().isEmpty());
    // An empty prefix finds nothing, although every title formally begins with it.
    EXPECT_EQ(matrix.indexOfCellWithPrefix(QString()), DragAndDropMatrix::kNotFound);
}

TEST_F(GridMatrix, SelectionQueriesFilterByCellClassAndGroups)
{
    KRecord* sub = group("Sub", box);
    ASSERT_TRUE(sub);
    // The subgroup was created before this call, so it takes one of the three cells beside the two
    // documents.
    fill({"d1", "d2"}, 3);
    // Cells: Sub, d1, d2 (sorted by title: d1, d2, Sub); find the group.
    int groupCell = -1;
    // The cell is looked up by its record, so the checks below do not depend on how the group is
    // sorted among the documents.
    for (int i = 0; i < 3; ++i)
        if (matrix.itemAtIndex(i)->record() == sub) groupCell = i;
    ASSERT_GE(groupCell, 0);
    matrix.selectAll();
    // The second argument tells whether groups count: three cells with the subgroup, two without
    // it.
    EXPECT_EQ(matrix.numberOfSelectedRecordsOfType(0, true), 3u);
    EXPECT_EQ(matrix.numberOfSelectedRecordsOfType(0, false), 2u);
    EXPECT_FALSE(matrix.selectedRecordsOfType(0, false).contains(sub));
    EXPECT_EQ(matrix.selectedItemsOfType(0, false).size(), 2);
    // The first argument filters by cell class. No cell here matches class 1, so the answer is
    // false even with groups allowed.
    EXPECT_FALSE(matrix.hasSelectedRecordsOfType(1, true));
    matrix.deselectAll();
    matrix.addToSelection(groupCell, groupCell);
    EXPECT_TRUE(matrix.hasSelectedRecordsOfType(0, true));
    // The only selected cell is the group, so leaving groups out means there is nothing selected.
    EXPECT_FALSE(matrix.hasSelectedRecordsOfType(0, false));

    // After a reload no cell keeps its item.
    matrix.invalidateCells();
    EXPECT_EQ(matrix.numberOfSelectedRecordsOfType(0, true), 0u);
    EXPECT_FALSE(matrix.isRecordCell(0));
}

TEST_F(GridMatrix, SelectionChangesArePostedWithTheBrowserOrTheView)
{
    fill({"x", "y"}, 2);
    QObject view, observer;
    int posts = 0;
    QObject* lastObject = nullptr;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, DragAndDropMatrix::kSelectionDidChangeNotification, nullptr,
        [&](const platform::Notification& n) {
            ++posts;
            lastObject = n.object;
        });
    // This object is what observers receive as the sender. The observer registered with a null
    // object and still gets the posts.
    matrix.setNotificationObject(&view);
    matrix.selectCellAtIndex(1);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(lastObject, &view);
    // In title order "y" is cell 1, which is already selected. Choosing it again by type-ahead
    // still posts, so observers must cope with a notification that brings no new selection.
    matrix.keyDown('y', "y", 0, 0);
    EXPECT_EQ(posts, 2);
    // Scrolling by a page leaves the selection alone and therefore posts nothing.
    matrix.keyDown(DragAndDropMatrix::kPageUpKey, {}, 0, 0);
    EXPECT_EQ(posts, 2);
}

// A drop near the edge of a cell inserts beside its record, and one in the middle goes onto it.
// Inserting needs an unsorted group and records on the pasteboard; otherwise an edge counts as the
// middle.
TEST_F(GridMatrix, DropTargetsBetweenAndOntoRecords)
{
    KRecord* folder = group("Folder", box);
    ASSERT_TRUE(folder);
    fill({"note"}, 2);
    int folderCell = matrix.itemAtIndex(0)->record() == folder ? 0 : 1;
    int noteCell = 1 - folderCell;
    // Insertion works with the record's position in the group, which need not equal its cell
    // index.
    const qint32 notePosition = matrix.itemAtIndex(noteCell)->position();
    const QRectF cell(100, 50, 80, 100), clip(0, 0, 400, 300);
    const QSizeF spacing(4, 6);
    using Q = DragAndDropMatrix::DropQuery;
    // The cell covers x 100 to 180 and y 50 to 150 in all queries, also in those whose index names
    // no cell. Sorting 7 stands for unsorted and 0 for sorting by title.
    auto query = [&](QPointF point, int index, bool inBrowser, int sorting, bool records = true,
                     QList<KRecord*> dragged = {}) {
        Q q;
        q.point = point;
        q.cellIndex = index;
        q.cellFrame = cell;
        q.spacing = spacing;
        q.clipFrame = clip;
        q.inBrowser = inBrowser;
        q.containsRecords = records;
        q.dataSourceSorting = sorting;
        q.draggedRecords = dragged;
        return q;
    };
    const quint32 nf = DragAndDropMatrix::kNotFound;
    const quint32 pos = quint32(notePosition);
    struct Case {
        const char* name;
        Q query;
        DragAndDropMatrix::DropAnswer expected;
    };
    // The insertion mark is centred in the gap between cells. The gap left of the cell runs from
    // 96 to 100, so a mark 6 wide starts at 95; the gap above runs from 44 to 50, so one 8 high
    // starts at 43. The icon view tests x and gives a vertical mark, the browser tests y and gives
    // a horizontal one. The far edge adds 1 to the position. Onto a group the answer is the group
    // with its cell frame, onto a document it is the shown group with the whole view.
    const Case cases[] = {
        {"icon view, left edge of an unsorted group", query({102, 90}, noteCell, false, 7),
         {box, pos, QRectF(95, 54, 6, 92), false}},
        {"icon view, right edge", query({177, 90}, noteCell, false, 7),
         {box, pos + 1, QRectF(179, 54, 6, 92), false}},
        {"icon view, middle of a document", query({140, 90}, noteCell, false, 7),
         {box, nf, clip, true}},
        {"browser, top edge", query({140, 52}, noteCell, true, 7),
         {box, pos, QRectF(104, 43, 76, 8), false}},
        {"browser, bottom edge", query({140, 147}, noteCell, true, 7),
         {box, pos + 1, QRectF(104, 149, 76, 8), false}},
        {"sorted by title, the edge counts as the middle", query({102, 90}, folderCell, false, 0),
         {folder, nf, cell, false}},
        {"sorted, a document gives the whole view", query({102, 90}, noteCell, false, 0),
         {box, nf, clip, true}},
        {"no records on the pasteboard: no insertion", query({102, 90}, folderCell, false, 7, false),
         {folder, nf, cell, false}},
        {"empty area", query({300, 250}, -1, false, 7), {box, nf, clip, true}},
        {"empty place at the end of the grid", query({300, 250}, 3, false, 7), {box, nf, clip, true}},
        {"onto a dragged group", query({140, 90}, folderCell, false, 0, true, {folder}),
         {box, nf, clip, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DragAndDropMatrix::DropAnswer got = matrix.dropTargetForQuery(c.query);
        EXPECT_EQ(got.target, c.expected.target);
        EXPECT_EQ(got.index, c.expected.index);
        EXPECT_EQ(got.frame, c.expected.frame);
        EXPECT_EQ(got.wholeView, c.expected.wholeView);
    }
    // Onto a group below a dragged group.
    KRecord* inner = group("Inner", folder);
    ManagerItem innerItem(inner, nullptr);
    TestMatrix other;
    other.shown = box;
    other.setItems({&innerItem}, 1);
    // Dropping the folder into its own subgroup would put it inside itself, so the shown group is
    // offered instead. With nothing dragged, the same point gives the subgroup.
    EXPECT_EQ(other.dropTargetForQuery(query({140, 90}, 0, false, 0, true, {folder})).target, box);
    EXPECT_EQ(other.dropTargetForQuery(query({140, 90}, 0, false, 0, true, {})).target, inner);
    // A view of a record that is no container offers no whole-view target.
    other.shown = nullptr;
    EXPECT_EQ(other.dropTargetForQuery(query({300, 250}, -1, false, 7)).target, nullptr);
}

TEST_F(GridMatrix, SortMenuChecksTheItemsModeAndRefusesUnsortedWhereItCannot)
{
    // Mode 3, descending, umlauts not ignored: the state that the check marks below must reflect.
    item->setSorting(3, true, false);
    matrix.sortable = item.get();
    using C = DragAndDropMatrix::SortCommand;
    struct Case {
        C command;
        int tag;
        bool enabled, checked;
    };
    // Whether the item can be unsorted is asked of the item, so the expectation for mode 7 follows
    // its answer.
    const bool unsorted = item->supportsUnsorted();
    const Case cases[] = {
        {C::SetSorting, 3, true, true},   {C::SetSorting, 0, true, false},
        {C::SetSorting, 7, unsorted, false}, {C::SetAscending, 0, true, false},
        {C::SetDescending, 0, true, true}, {C::SetIgnoresUmlauts, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.command) << " tag " << c.tag);
        DragAndDropMatrix::MenuState state = matrix.validateSortCommand(c.command, c.tag);
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(state.checked, c.checked);
    }
    // The direction is kept when only the mode changes, so mode 5 arrives with the reverse flag
    // still set.
    matrix.performSortCommand(C::SetSorting, 5);
    EXPECT_EQ(matrix.sortedMode, 5u);
    EXPECT_TRUE(matrix.sortedReverse);
    // Commands start from the item's own sorting. TestMatrix only noted mode 5 and never applied
    // it, so the item still has mode 3, and that is what arrives here.
    matrix.performSortCommand(C::SetAscending);
    EXPECT_EQ(matrix.sortedMode, 3u);
    EXPECT_FALSE(matrix.sortedReverse);
    // This command does more than call setSorting: it also changes the item and stores the choice
    // in the user defaults, as the checks below show.
    matrix.performSortCommand(C::SetIgnoresUmlauts);
    EXPECT_TRUE(matrix.sortedIgnore);
    EXPECT_TRUE(item->sortingIgnoresUmlauts());
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults().boolForKey(
        BrowserPreferences::kSortingIgnoresUmlautsKey, false));
}

TEST(GridMatrixValidation, ActionsOtherThanSorting)
{
    struct Case {
        const char* selector;
        bool sheet, selection, expected;
    };
    // Copy and deselectAll need a selection. Cut, paste, clear and delete are refused even with
    // one. SelectAll works without a selection but not while a sheet is open.
    const Case cases[] = {
        {"copy:", false, true, true},     {"copy:", false, false, false},
        {"deselectAll:", false, false, false}, {"deselectAll:", false, true, true},
        {"cut:", false, true, false},     {"paste:", false, true, false},
        {"clear:", false, true, false},   {"delete:", false, true, false},
        {"selectAll:", false, false, true}, {"selectAll:", true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DragAndDropMatrix::validateAction(c.selector, c.sheet, c.selection), c.expected)
            << c.selector << " sheet " << c.sheet << " selection " << c.selection;
}

// The bottom of a page moves up to the last row boundary that fits, so that no row is cut in two.
TEST(GridMatrixPrinting, PageBreaksFallBetweenRows)
{
    struct Case {
        double top, bottom, cellHeight, spacing, frameWidth, pageWidth, expected;
    };
    // A row takes cell height plus spacing, here 110, and 700 holds six of them, which gives 660.
    // On a page wider than the frame the row shrinks by frame width over page width: 110 * 500 /
    // 800 = 68.75, and ten rows end at 687.5. A narrower page does not enlarge it. When not even
    // one row fits, the result is the top of the page.
    const Case cases[] = {
        {0, 700, 100, 10, 500, 500, 660},   // six rows of 110
        {0, 660, 100, 10, 500, 500, 660},   // exactly six
        {660, 1400, 100, 10, 500, 400, 1320}, // page not wider: pitch unchanged
        {0, 700, 100, 10, 500, 1000, 660}, // pitch 55 on a page twice as wide: 12 rows
        {0, 700, 100, 10, 500, 800, 687.5},  // pitch 68.75: 10 rows
        {0, 50, 100, 10, 500, 500, 0},      // a row taller than the page: nothing fits
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DragAndDropMatrix::adjustPageHeight(c.top, c.bottom, c.cellHeight,
                                                             c.spacing, c.frameWidth, c.pageWidth),
                         c.expected)
            << c.top << "-" << c.bottom;
}

TEST_F(GridMatrix, RenamingNeedsOneRecordCellAndNoDrag)
{
    fill({"old"}, 1);
    EXPECT_FALSE(matrix.canEditSelection(false));
    // Without a selected cell there is no record to rename, so the new title is refused.
    EXPECT_FALSE(matrix.endEditing("new"));
    matrix.selectCellAtIndex(0);
    EXPECT_TRUE(matrix.canEditSelection(false));
    // The same selection can't be edited while a drag is under way.
    EXPECT_FALSE(matrix.canEditSelection(true));
    EXPECT_TRUE(matrix.endEditing("new"));
    // The title is read from the record, which shows that the edit reached it and not only the
    // cell.
    EXPECT_EQ(matrix.itemAtIndex(0)->record()->title(), "new");
}

} // namespace
