// The cells of record lists and the column browser: their geometry, the
// results row's location line, flag clicks, label cells, tool tips for cut
// titles, and a list of real records drawn as a user sees it.

#include "Zaro/browser/ListCells.h"
#include "Zaro/browser/OutlineItemModel.h"
#include "tests/browser/BrowserTestSupport.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

namespace {

using itemtest::ItemTest;
using namespace ListCellGeometry;

// Checks the cell delegates of the record views at three levels: the bare geometry functions,
// single cells driven by events or painted into an image, and whole views grabbed as pictures. The
// widget tests share one path: records are made under the fixture's root, an OutlineItemModel is
// pointed at a group through changeRoot, and a QTreeView shows it with the delegates under test.
// Dynamic properties on the view select how a cell draws. A view has to be shown and exposed
// before its row rectangles, clicks or pictures are used.
TEST(CellGeometry, SizesFollowTheFontSize)
{
    struct Case {
        qreal points;
        qreal icon;
        qreal columnHeight;
    };
    // The icon is 16 up to 23 points and 32 from 24 on. The column heights match the larger of 20
    // and the points plus 9: 11 points still give 20, 12 give 21 and 30 give 39.
    for (const Case& c : {Case{9, 16, 20}, Case{11, 16, 20}, Case{12, 16, 21}, Case{23, 16, 32},
                          Case{24, 32, 33}, Case{30, 32, 39}}) {
        SCOPED_TRACE(c.points);
        EXPECT_EQ(iconSizeForPointSize(c.points), QSizeF(c.icon, c.icon));
        EXPECT_EQ(cellHeightForPointSize(c.points), c.columnHeight);
        QRectF text, image;
        convertCellFrame(QRectF(10, 5, 200, 20), &text, &image, c.points);
        // The icon slice is the icon plus 6 wide and the text takes the rest. At 12 points the
        // image covers x 10 to 32 and the text runs from 32 with a width of 178.
        EXPECT_EQ(image, QRectF(10, 5, c.icon + 6, 20));
        EXPECT_EQ(text, QRectF(10 + c.icon + 6, 5, 200 - c.icon - 6, 20));
        // At 12 points a text of 50 by 14 gives 74 by 34.
        EXPECT_EQ(listCellSize(QSizeF(50, 14), c.points), QSizeF(50 + c.icon + 8, 14 + c.icon + 4));
        // The text's own height plays no part here: at 12 points the cell is 94 wide and 21 high,
        // whatever the 14 says.
        EXPECT_EQ(columnCellSize(QSizeF(50, 14), c.points),
                  QSizeF(50 + c.icon + 28, c.columnHeight));
    }
    // The column browser: the state column, then the icon slice; the title
    // sits on the font's line within the icon's height.
    QRectF text, image;
    convertColumnCellFrame(QRectF(0, 0, 200, 20), &text, &image, 12, true);
    EXPECT_EQ(image, QRectF(20, 0, 22, 20));
    // The text starts at 44, which is 20 for the state column, 22 for the icon slice and a gap of
    // 2. Its width of 153 ends it at 197, 3 short of the right edge.
    EXPECT_EQ(text, QRectF(44, 3, 200 - 20 - 22 - 5, 16));
    convertColumnCellFrame(QRectF(0, 0, 200, 20), &text, &image, 12, false);
    EXPECT_EQ(image, QRectF(0, 0, 22, 20));
    // A frame too narrow for the icon gives an empty text frame, not a
    // negative one.
    convertCellFrame(QRectF(0, 0, 10, 20), &text, nullptr, 12);
    // The icon slice needs 22 of the 10 available, so the width would be -12 and is held at 0. The
    // call also shows that a null image pointer is accepted.
    EXPECT_EQ(text.width(), 0.0);
}

// Puts the fixture's database among the open ones, so that records shown in the views belong to a
// registered database.
class Cells : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the next line could use a database that was never opened.
        if (HasFatalFailure()) return;
        KBase2::addKBase(db);
    }
    // Builds the style option a view would hand to its delegate, for tests that call the delegate
    // directly.
    static QStyleOptionViewItem optionFor(QAbstractItemView& view, const QModelIndex& index)
    {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        // Set after initFrom, which fills in the rectangle of the whole widget. The font and the
        // widget pointer are not covered by initFrom and follow by hand.
        option.rect = view.visualRect(index);
        option.font = view.font();
        option.widget = &view;
        return option;
    }
};

TEST_F(Cells, ResultsRowsShowTheLocationWithTheDatabaseOnlyForAGlobalSearch)
{
    KRecord* folder = group(QStringLiteral("Papers"));
    KRecord* d = doc(QStringLiteral("paper"), folder);
    QWidget results;
    // A missing property counts as results mode; an explicit false is needed to turn it off. A
    // null widget is not in results mode.
    EXPECT_TRUE(ListCell::isResultsMode(&results)) << "a results table has no such property";
    results.setProperty("resultsList", false);
    EXPECT_FALSE(ListCell::isResultsMode(&results));
    results.setProperty("resultsList", true);
    EXPECT_TRUE(ListCell::isResultsMode(&results));
    EXPECT_FALSE(ListCell::isResultsMode(nullptr));

    EXPECT_EQ(ListCell::locationForRecord(d, &results), d->displayLocation());
    // Before this property is set the location leaves out the database; with it the cell switches
    // to the global form.
    results.setProperty("globalSearch", true);
    EXPECT_EQ(ListCell::locationForRecord(d, &results), d->globalDisplayLocation());
    EXPECT_TRUE(ListCell::locationForRecord(nullptr, &results).isEmpty());
}

TEST_F(Cells, AFlagClickChecksOrMarksReadAndLabelsWithoutColourHaveNoBadge)
{
    KRecord* unread = doc(QStringLiteral("new"));
    unread->setUnread(true);
    KRecord* plain = doc(QStringLiteral("plain"));
    OutlineItemModel model;
    // The order of the identifiers fixes the columns: state is column 0 and label column 1,
    // matching the delegates installed below.
    model.setColumnIdentifiers({QStringLiteral("state"), QStringLiteral("label")});
    model.changeRoot([this](OutlineDataSource& source) { source.setRecord(root); });
    QTreeView view;
    view.setModel(&model);
    // The view does not take ownership of its delegates, so they live on the stack for as long as
    // it may paint or handle clicks.
    FlagsCell flags;
    LabelCell labels;
    view.setItemDelegateForColumn(0, &flags);
    view.setItemDelegateForColumn(1, &labels);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QModelIndex index;
    // The root may hold other rows besides the two made here, so the row is looked up by its
    // record and not assumed.
    for (int row = 0; row < model.rowCount(); ++row)
        if (OutlineItemModel::itemForIndex(model.index(row, 0))->record() == unread)
            index = model.index(row, 0);
    ASSERT_TRUE(index.isValid());
    const QPoint at = view.visualRect(index).center();
    // Item views receive mouse events on the viewport, and the click position is in its
    // coordinates. The first click clears the unread mark and leaves the state at 0; the second,
    // at the same spot, sets it to 1.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(unread->isUnread()) << "an unchecked unread record is marked read";
    EXPECT_EQ(unread->state(), 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(unread->state(), 1) << "then the click checks it";

    // A label cell of a record without label: centred text, no badge.
    QImage image(120, 20, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it is filled before painting; otherwise the colour
    // count below would include random pixels.
    image.fill(Qt::white);
    QModelIndex plainIndex;
    for (int row = 0; row < model.rowCount(); ++row)
        if (OutlineItemModel::itemForIndex(model.index(row, 1))->record() == plain)
            plainIndex = model.index(row, 1);
    QStyleOptionViewItem option = optionFor(view, plainIndex);
    // The image is a canvas of its own, so the cell is placed at its origin and not where the row
    // stands in the view.
    option.rect = QRect(0, 0, 120, 20);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        labels.paint(&painter, option, plainIndex);
    }
    plain->setLabel(2);
    // Read after the label is set, since the colour belongs to the label. The same colour is then
    // counted in both pictures.
    const QColor fill = plain->backgroundLabelColor();
    QImage labelled(120, 20, QImage::Format_ARGB32_Premultiplied);
    labelled.fill(Qt::white);
    {
        QPainter painter(&labelled);
        labels.paint(&painter, option, plainIndex);
    }
    // Counts pixels within 40 of the colour in each channel, which allows for blended edges. The
    // test relies on the label colour being further from white than that, or the blank background
    // would count as well.
    const auto count = [](const QImage& img, const QColor& c) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor p = img.pixelColor(x, y);
                if (std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 &&
                    std::abs(p.blue() - c.blue()) < 40)
                    ++n;
            }
        return n;
    };
    EXPECT_EQ(count(image, fill), 0);
    // The image has 2400 pixels, so more than 100 of them means a filled badge and not a few stray
    // matches.
    EXPECT_GT(count(labelled, fill), 100);
}

TEST_F(Cells, AColumnTitleCutByItsColumnGetsTheWholeTitleAsToolTip)
{
    doc(QStringLiteral("A title far too long for the narrow column it stands in"));
    doc(QStringLiteral("Short"));
    OutlineItemModel model;
    model.changeRoot([this](OutlineDataSource& source) { source.setRecord(root); });
    QTreeView view;
    view.setModel(&model);
    ColumnCell cell;
    view.setItemDelegate(&cell);
    view.resize(180, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        ManagerItem* item = OutlineItemModel::itemForIndex(index);
        const bool cut = item->title().size() > 20; // "Trash" and "Short" fit
        // Clears the tip of the previous row, so that the text read below can come from this row
        // alone.
        QToolTip::hideText();
        QApplication::processEvents();
        const QStyleOptionViewItem option = optionFor(view, index);
        QHelpEvent help(QEvent::ToolTip, option.rect.center(),
                        view.viewport()->mapToGlobal(option.rect.center()));
        // The delegate reports the event as handled in both cases. Whether a tip was shown is told
        // by the accepted flag, which is set just for the cut title.
        EXPECT_TRUE(cell.helpEvent(&help, &view, option, index));
        EXPECT_EQ(help.isAccepted(), cut) << item->title().toStdString();
        if (cut) {
            EXPECT_EQ(QToolTip::text(), item->title());
        }
    }
    EXPECT_EQ(ColumnCell::preferredWidth(nullptr, view.font()), 0.0);
    ManagerItem* first = OutlineItemModel::itemForIndex(model.index(0, 0));
    // The preferred width has to leave room beyond the text itself; with the bare text width the
    // title would be cut. No item gives a width of 0.
    EXPECT_GT(ColumnCell::preferredWidth(first, view.font()),
              QFontMetricsF(view.font()).horizontalAdvance(first->displayTitle()));
}

TEST_F(Cells, AListOfRealRecordsAsAUserSeesIt)
{
    KRecord* projects = group(QStringLiteral("Projects"));
    doc(QStringLiteral("Budget 2027"), projects);
    doc(QStringLiteral("Minutes of the March meeting"), projects);
    KRecord* plan = doc(QStringLiteral("Garden plan"));
    plan->setLabel(1);
    plan->setLocked(true);
    KRecord* letter = doc(QStringLiteral("Letter to the council about the new bridge"));
    letter->setComment(QStringLiteral("sent on Monday"));
    letter->setLabel(4);
    letter->setUnread(true);
    KRecord* recipe = doc(QStringLiteral("Recipes"));
    recipe->setDeepChecked(true, nullptr);
    recipe->setLabel(6);
    KRecord* shared = doc(QStringLiteral("Shared notes"));
    // The record already sits at the root, so it now has two parents and appears in two places of
    // the expanded tree.
    ASSERT_TRUE(addChild(projects, shared));
    doc(QStringLiteral("Reading list"));

    OutlineItemModel model;
    model.setColumnIdentifiers(
        {QStringLiteral("title"), QStringLiteral("state"), QStringLiteral("label")});
    model.changeRoot([this](OutlineDataSource& source) { source.setRecord(root); });
    QTreeView view;
    // Without this explicit false the cells would take the view for a results list and draw the
    // location line.
    view.setProperty("resultsList", false);
    view.setProperty("displayNumberOfChilds", true);
    model.setView(&view);
    view.setModel(&model);
    ListCell names;
    FlagsCell flags;
    LabelCell labels;
    view.setItemDelegateForColumn(0, &names);
    view.setItemDelegateForColumn(1, &flags);
    view.setItemDelegateForColumn(2, &labels);
    // Sections exist once the header has a model with columns, so the widths are set after
    // setModel.
    view.header()->resizeSection(0, 330);
    view.header()->resizeSection(1, 40);
    view.header()->resizeSection(2, 90);
    view.resize(520, 300);
    view.expandAll();
    // Selects the second row across all columns, so the picture also covers how selected cells are
    // drawn.
    view.selectionModel()->select(model.index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    const QImage shot = view.grab().toImage();
    // A row as high as its icon and line, not both stacked.
    EXPECT_LE(view.visualRect(model.index(0, 0)).height(),
              int(std::max<qreal>(QFontMetricsF(view.font()).height(), 16) + 6));
    ASSERT_FALSE(shot.isNull());
    // Samples a quarter of the pixels, every second one in both directions, and counts distinct
    // colours. An empty list would show few, while text, icons and labels bring many shades.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 40) << "the list looks blank";
    // When this variable names an existing directory the pictures are saved there for viewing. The
    // checks run the same without it.
    const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/record-list.png"));

    // The same records as search results (two lines) and in the column
    // browser's cells with the state column.
    QTreeView results;
    // The resultsList property stays unset, which already means results mode; this one adds the
    // database to the location line.
    results.setProperty("globalSearch", true);
    OutlineItemModel resultsModel;
    resultsModel.changeRoot([projects](OutlineDataSource& source) { source.setRecord(projects); });
    results.setModel(&resultsModel);
    results.setItemDelegateForColumn(0, &names);
    results.setRootIsDecorated(false);
    results.resize(360, 160);
    QTreeView columns;
    columns.setProperty("showStateColumn", true);
    ColumnCell columnCell;
    // Shares the model with the first view, so the column cells show the same records without
    // building them again.
    columns.setModel(&model);
    columns.setItemDelegateForColumn(0, &columnCell);
    columns.setRootIsDecorated(false);
    columns.header()->resizeSection(0, 220);
    columns.resize(260, 240);
    QTreeView tags;
    tags.setProperty("resultsList", false);
    ListCell tagCell;
    // The same cell class as in the first view, switched to tagging for the third picture.
    tagCell.setTagging(true);
    tags.setModel(&model);
    tags.setItemDelegateForColumn(0, &tagCell);
    tags.setRootIsDecorated(false);
    tags.header()->resizeSection(0, 220);
    tags.resize(260, 200);
    // The first pair spells out its type so that the others can be plain braces. The names label
    // the failures and serve as file names.
    for (auto [widget, name] : {std::pair<QWidget*, const char*>{&results, "results-list"},
                                {&columns, "column-cells"},
                                {&tags, "tag-list"}}) {
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
        QApplication::processEvents();
        const QImage picture = widget->grab().toImage();
        QSet<QRgb> seen;
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2)
                seen.insert(picture.pixel(x, y));
        // These widgets are smaller than the first list and show fewer kinds of content, so the
        // bar for a picture that is not blank is 20 colours instead of 40.
        EXPECT_GT(seen.size(), 20) << name << " looks blank";
        if (!dir.isEmpty())
            picture.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) +
                         QStringLiteral(".png"));
    }
}

} // namespace
