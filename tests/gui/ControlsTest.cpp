// Segmented controls, the column browser's base and the view helpers.

#include "platform/UserDefaults.h"
#include "platform/gui/DragAndDropBrowser.h"
#include "platform/gui/SegmentedControl.h"
#include "platform/gui/TableView.h"
#include "platform/gui/ViewExtensions.h"
#include "platform/gui/WindowSettings.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace {

// Exercises segmented controls, a browser made of columns, context menus, pictures and PDF data of
// a view, focus and editing, and the placing of content on printed pages. The widget tests build
// real widgets, click or select in them and read the state back, while the page tests check
// arithmetic. Actions and one of the menu hooks are called by name through Qt's meta-object
// system, so their receivers need Q_OBJECT and the moc output included at the end. The column
// width test goes through the shared user defaults and clears its key first.
class Receiver : public QObject {
    Q_OBJECT
public:
    QList<int> segments;
    Q_INVOKABLE void markup(QObject* sender)
    {
        // The segment is read while the action runs, because a Momentary control has no selection
        // left to ask for afterwards. The cast is unchecked, so the sender must be a
        // SegmentedControl.
        segments << static_cast<SegmentedControl*>(sender)->clickedSegment();
    }
};

// Makes three segments with the tags 10, 11 and 12, so that a tag can't be mistaken for an index.
// The segment count comes first because images and tags are set by index. The caller owns the
// control.
SegmentedControl* makeControl(int mode)
{
    auto* control = new SegmentedControl;
    control->setSegmentCount(3);
    control->setTrackingMode(mode);
    const char* names[] = {"Button Annotation Highlight", "Button Annotation Strikethrough",
                           "Button Annotation Underline"};
    for (int i = 0; i < 3; ++i) {
        control->setCachedImageNamed(QString::fromLatin1(names[i]), i);
        control->setTag(10 + i, i);
    }
    return control;
}

TEST(SegmentedControl, TagsFindSegmentsAndMissingTagsDoNothing)
{
    std::unique_ptr<SegmentedControl> control(makeControl(SegmentedControl::SelectOne));
    EXPECT_EQ(control->segmentForTag(11), 1);
    // An unknown tag, an index past the end and an empty selection are all answered with -1.
    EXPECT_EQ(control->segmentForTag(99), -1);
    EXPECT_EQ(control->tagForSegment(2), 12);
    EXPECT_EQ(control->tagForSegment(7), -1);
    EXPECT_EQ(control->selectedTag(), -1);
    control->setSelectedSegment(2);
    EXPECT_EQ(control->selectedTag(), 12);
    // The flag comes first and the tag second. Tag 10 belongs to segment 0, so that one is
    // switched off and segment 1 stays on.
    control->setEnabledForTag(false, 10);
    EXPECT_FALSE(control->isEnabledForSegment(0));
    control->setEnabledForTag(false, 99); // nothing
    EXPECT_TRUE(control->isEnabledForSegment(1));
    EXPECT_FALSE(control->imageForSegment(0).isNull());
    // The result tells whether the text changed, so setting the same tool tip again gives false.
    EXPECT_TRUE(control->setToolTip(QStringLiteral("Highlight"), 0));
    EXPECT_FALSE(control->setToolTip(QStringLiteral("Highlight"), 0));
    EXPECT_EQ(control->toolTipForSegment(0), QStringLiteral("Highlight"));
}

TEST(SegmentedControl, AClickSendsTheActionWithTheControlAsSender)
{
    Receiver receiver;
    std::unique_ptr<SegmentedControl> control(makeControl(SegmentedControl::Momentary));
    control->setAction(QStringLiteral("markup:"), &receiver);
    control->show();
    // Clicking the real buttons runs the whole way from button to receiver, and the order 2, 0
    // shows that each click reports its own segment.
    control->buttonForSegment(2)->click();
    control->buttonForSegment(0)->click();
    EXPECT_EQ(receiver.segments, (QList<int>{2, 0}));
    // Momentary: nothing stays selected.
    EXPECT_EQ(control->selectedSegment(), -1);
}

TEST(SegmentedControl, SelectOneKeepsOneAndSelectAnyKeepsSeveral)
{
    std::unique_ptr<SegmentedControl> one(makeControl(SegmentedControl::SelectOne));
    one->buttonForSegment(0)->click();
    // In SelectOne the second click has to take the selection away from segment 0; in SelectAny
    // below, the two clicks add up.
    one->buttonForSegment(1)->click();
    EXPECT_FALSE(one->isSelectedForSegment(0));
    EXPECT_EQ(one->selectedSegment(), 1);
    std::unique_ptr<SegmentedControl> any(makeControl(SegmentedControl::SelectAny));
    any->buttonForSegment(0)->click();
    any->buttonForSegment(2)->click();
    EXPECT_TRUE(any->isSelectedForSegment(0));
    EXPECT_TRUE(any->isSelectedForSegment(2));
}

// A browser column: a list of names.
class ListColumn : public DragAndDropBrowserColumn {
public:
    explicit ListColumn(const QStringList& names) : m_list(new QListWidget)
    {
        m_list->addItems(names);
        // Several rows must be selectable at once, or the second selected document would replace
        // the first and the count of 2 could not be reached.
        m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    QWidget* columnWidget() override { return m_list; }
    int numberOfSelectedCells() const override { return int(m_list->selectedItems().size()); }
    QListWidget* list() const { return m_list; }

private:
    QListWidget* m_list;
};

class Browser : public DragAndDropBrowser {
public:
    // Counts the calls of the hook, so that a test can tell whether the menu was prepared before
    // it was handed out.
    int prepared = 0;
    void willPopUpContextMenu(QMenu*) override { ++prepared; }
};

TEST(DragAndDropBrowser, TheSelectedMatrixIsTheRightmostColumnWithASelection)
{
    Browser browser;
    browser.resize(700, 300);
    auto* groups = new ListColumn({QStringLiteral("Projects"), QStringLiteral("Reading")});
    auto* documents = new ListColumn({QStringLiteral("Roadmap"), QStringLiteral("Budget"), QStringLiteral("Notes")});
    browser.addColumn(groups);
    browser.addColumn(documents);
    // Without any selection there is no column to fall back on, so the answer is null and the
    // count 0.
    EXPECT_EQ(browser.selectedMatrix(), nullptr);
    EXPECT_EQ(browser.numberOfSelectedCells(), 0);
    groups->list()->item(0)->setSelected(true);
    EXPECT_EQ(browser.selectedMatrix(), groups);
    documents->list()->item(0)->setSelected(true);
    documents->list()->item(2)->setSelected(true);
    // The left column still has its row selected. The rightmost column with a selection wins, and
    // the count is its own 2, not the 3 of both columns.
    EXPECT_EQ(browser.selectedMatrix(), documents);
    EXPECT_EQ(browser.selectedColumn(), 1);
    EXPECT_EQ(browser.numberOfSelectedCells(), 2);
    // Index 0 is the last column that stays. The selection it kept all along counts again once the
    // right column is gone.
    browser.removeColumnsAfter(0);
    EXPECT_EQ(browser.numberOfColumns(), 1);
    EXPECT_EQ(browser.selectedMatrix(), groups);
}

TEST(DragAndDropBrowser, ColumnWidthsAreSavedUnderTheAutosaveName)
{
    const QString name = QStringLiteral("ContentsBrowser-Zaro 2-0-Columns");
    // The widths are kept under a key made from the name, so that key is cleared here. The last
    // check of the test makes sure that nothing is stored under the bare name.
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(platform::headerStateKey(name));
    {
        // The inner scope destroys this browser before the next one is made, so the width can only
        // travel through the defaults.
        Browser browser;
        browser.resize(900, 300);
        browser.setColumnsAutosaveName(name);
        browser.addColumn(new ListColumn({QStringLiteral("a")}));
        browser.addColumn(new ListColumn({QStringLiteral("b")}));
        browser.addColumn(new ListColumn({QStringLiteral("c")}));
        browser.setColumnWidth(0, 240);
        browser.saveColumnWidths();
    }
    Browser again;
    again.resize(900, 300);
    again.setColumnsAutosaveName(name);
    again.addColumn(new ListColumn({QStringLiteral("a")}));
    // Three widths were saved but there are only two columns now; the first must still get its
    // 240.
    again.addColumn(new ListColumn({QStringLiteral("b")}));
    EXPECT_EQ(again.columnWidth(0), 240);
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults().objectForKey(name).isValid());
}

TEST(DragAndDropBrowser, TheContextualMenuIsPreparedFirst)
{
    Browser browser;
    EXPECT_EQ(browser.contextualMenu(), nullptr);
    QMenu menu;
    browser.setMenu(&menu);
    EXPECT_EQ(browser.contextualMenu(), &menu);
    // The call without a menu must not have run the hook, so the count is 1 after two calls.
    EXPECT_EQ(browser.prepared, 1);
}

class MenuView : public QWidget {
    Q_OBJECT
public:
    QList<QMenu*> prepared;
    // This hook is no override: it is an invokable method of a plain QWidget, and it notes which
    // menu it was given.
    Q_INVOKABLE void willPopUpContextMenu(QMenu* menu) { prepared << menu; }
};

TEST(ViewExtensions, TheContextualMenuAsksTheViewFirst)
{
    MenuView view;
    EXPECT_EQ(platform::contextualMenu(&view), nullptr);
    QMenu menu;
    platform::setViewMenu(&view, &menu);
    EXPECT_EQ(platform::contextualMenu(&view), &menu);
    EXPECT_EQ(view.prepared, QList<QMenu*>{&menu});
    // The hook is optional: a widget that lacks it still gets its menu back.
    QWidget plain;
    platform::setViewMenu(&plain, &menu);
    EXPECT_EQ(platform::contextualMenu(&plain), &menu);
}

TEST(ViewExtensions, SnapshotsFitTheThumbnailAndKeepTheirProportions)
{
    QLabel view(QStringLiteral("Snapshot"));
    view.resize(400, 200);
    view.show();
    // The view of 400 by 200 is limited by its width: 100 / 400 is a quarter, which makes the
    // height 50.
    const QImage full = platform::fullSnapshotForThumbSize(&view, QSize(100, 100));
    EXPECT_EQ(full.size(), QSize(100, 50));
    const QImage part = platform::snapshotFromRect(&view, QRect(0, 0, 50, 40), QSize(100, 100));
    EXPECT_EQ(part.size(), QSize(50, 40)); // already small enough
    // The rectangle lies wholly outside the view, so there is nothing to draw and the image is
    // null.
    EXPECT_TRUE(platform::snapshotFromRect(&view, QRect(500, 500, 10, 10), QSize(10, 10)).isNull());
}

TEST(ViewExtensions, APDFOfTheViewIsOnePageOfItsSize)
{
    QLabel view(QStringLiteral("Printed"));
    view.resize(300, 120);
    const QByteArray pdf = platform::dataWithPDF(&view);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    // The page box must have the size of the view. The fraction is optional in the pattern, so 300
    // and 300.0 both match.
    const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 300(\\.0+)? 120(\\.0+)?\\]"));
    EXPECT_TRUE(box.match(QString::fromLatin1(pdf)).hasMatch());
    // The line end belongs to the searched text; without it the /Pages node, which holds the page
    // list, would be counted too.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r"), 1);
    QLabel empty;
    // A view without area makes no page, and the result is empty data instead of an empty
    // document.
    empty.resize(0, 0);
    EXPECT_TRUE(platform::dataWithPDF(&empty).isEmpty());
}

TEST(ViewExtensions, FocusAndButtonsAndEditing)
{
    QWidget window;
    auto* a = new QLineEdit(&window);
    auto* b = new QLineEdit(&window);
    b->move(0, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    // A widget has the keyboard focus only in the active window, so hasFocus would stay false
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    a->setFocus();
    EXPECT_TRUE(platform::makeFirstResponderIfNeeded(b));
    EXPECT_TRUE(b->hasFocus());
    // The result tells whether the focus had to move; b already has it, so the second call gives
    // false.
    EXPECT_FALSE(platform::makeFirstResponderIfNeeded(b));

    QCheckBox box;
    platform::setBoolValue(&box, true);
    EXPECT_TRUE(box.isChecked());
    platform::setBoolValue(&box, false);
    EXPECT_FALSE(box.isChecked());
}

// Writes edits straight into its list, so a cell edit that is committed by mistake would show up
// in names.
class NamesSource : public TableViewDataSource {
public:
    QStringList names{QStringLiteral("Roadmap"), QStringLiteral("Budget")};
    int numberOfRowsInTableView(TableView*) override { return int(names.size()); }
    // value() gives an empty string for a row past the end, while the setter below indexes
    // directly and needs a valid row.
    QVariant tableViewObjectValue(TableView*, TableColumn*, int row) override { return names.value(row); }
    bool tableViewSetObjectValue(TableView*, const QVariant& v, TableColumn*, int row) override
    {
        names[row] = v.toString();
        return true;
    }
};

TEST(ViewExtensions, AbortingAnEditLeavesTheValueAndFocusesTheTable)
{
    NamesSource source;
    StripeTableView table;
    auto* column = new TableColumn(QStringLiteral("title"), QStringLiteral("Name"));
    column->setEditable(true);
    table.addTableColumn(column);
    table.setDataSource(&source);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    table.editColumn(0, 0);
    auto* editor = table.viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    QLineEdit stranger;
    // A field that is not the table's current editor must be refused, and the running edit must
    // survive, because the next abort still needs it.
    EXPECT_FALSE(platform::abortEditingIfCurrentEditor(&table, &stranger));
    editor->setText(QStringLiteral("Never saved"));
    EXPECT_TRUE(platform::abortEditingIfCurrentEditor(&table, editor));
    // Work posted while the editor closes runs before the checks, so a late commit would be
    // noticed too.
    QApplication::processEvents();
    EXPECT_FALSE(table.isEditing());
    EXPECT_EQ(source.names[0], QStringLiteral("Roadmap"));
}

TEST(PrintInfo, PaginationAndCentringPlaceTheContent)
{
    // Across the page the content is fitted and centred; down the page it is neither.
    platform::PrintInfo info = platform::printInfoPaginatedHorizontal(platform::FitPagination, true,
                                                                      platform::AutoPagination, false);
    // Margins of 50 on a page of 600 by 800 leave 500 by 700 for the content.
    info.pageLayout = QPageLayout(QPageSize(QSizeF(600, 800), QPageSize::Point), QPageLayout::Portrait,
                                  QMarginsF(50, 50, 50, 50), QPageLayout::Point);
    // Wider than the page: fit shrinks it to the 500 points between the margins.
    QRectF placed = platform::placementOnPage(info, QSizeF(1000, 400));
    // The factor is 500 / 1000 = 0.5 and holds for both directions, so the height goes from 400 to
    // 200.
    EXPECT_DOUBLE_EQ(placed.width(), 500);
    EXPECT_DOUBLE_EQ(placed.height(), 200);
    EXPECT_DOUBLE_EQ(placed.left(), 50);
    EXPECT_DOUBLE_EQ(placed.top(), 50);
    // Narrower: kept, centred across, at the top.
    placed = platform::placementOnPage(info, QSizeF(300, 100));
    EXPECT_DOUBLE_EQ(placed.width(), 300);
    // Fitting only shrinks, so the width stays 300. The free 500 - 300 = 200 is split evenly,
    // which adds 100 to the left margin.
    EXPECT_DOUBLE_EQ(placed.left(), 50 + 100);
    EXPECT_DOUBLE_EQ(placed.top(), 50);
    info.verticallyCentered = true;
    placed = platform::placementOnPage(info, QSizeF(300, 100));
    // Down the page 700 - 100 = 600 is free, and half of it goes above the content.
    EXPECT_DOUBLE_EQ(placed.top(), 50 + 300);
    // A default QSizeF is invalid, so there is nothing to place.
    EXPECT_TRUE(platform::placementOnPage(info, QSizeF()).isNull());
    // The shared settings are not changed by the copies.
    EXPECT_EQ(platform::sharedPrintInfo().horizontalPagination, platform::AutoPagination);
}

// top and proposed are the edges of one page, measured from the start of the content, and row is
// the row height. limit is the highest place to which the bottom may move up, and bottom the
// expected result.
struct PageCase {
    const char* name;
    double top, proposed, row, limit, bottom;
};

void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << c.name;
}

class PageBottoms : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageBottoms, EndAtWholeRows)
{
    const PageCase& c = GetParam();
    EXPECT_DOUBLE_EQ(platform::pageBottomAtWholeRows(c.top, c.proposed, c.row, c.limit), c.bottom);
}

// A page of 710 holds 29 whole rows of 24, so its bottom moves up to 696. On the second page rows
// are counted from 720, which gives 720 + 696 = 1416. Rows of 300 would end at 600, above the
// limit of 650, so 710 stays. The proposal also stays when the row height is 0, which can't be
// divided by, and when not even one row fits, because the page would have no height.
INSTANTIATE_TEST_SUITE_P(
    PrintInfo, PageBottoms,
    ::testing::Values(PageCase{"cut_row_moves_up", 0, 710, 24, 600, 696},
                      PageCase{"exact_fit_stays", 0, 720, 24, 600, 720},
                      PageCase{"second_page", 720, 1430, 24, 1300, 1416},
                      PageCase{"limit_wins", 0, 710, 300, 650, 710},
                      PageCase{"no_row_height", 0, 710, 0, 600, 710},
                      PageCase{"row_taller_than_page", 0, 500, 600, 0, 500}),
    zarotest::ParamName());

TEST(PrintInfo, MarginsComeFromTheImageableBounds)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Four different margins make sure that two swapped sides would be noticed.
    printer.setPageMargins(QMarginsF(10, 20, 30, 40), QPageLayout::Point);
    platform::PrintInfo info;
    platform::setMarginsToImageablePageBounds(info, printer);
    const QMarginsF m = info.pageLayout.margins(QPageLayout::Point);
    EXPECT_NEAR(m.left(), 10, 0.5);
    EXPECT_NEAR(m.top(), 20, 0.5);
    EXPECT_NEAR(m.right(), 30, 0.5);
    EXPECT_NEAR(m.bottom(), 40, 0.5);
}

} // namespace

#include "ControlsTest.moc"
