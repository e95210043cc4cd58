// Split views that keep their first pane's size, under a key or given.

#include "platform/Base.h"
#include "platform/UserDefaults.h"
#include "platform/gui/CollapsableSplitView.h"
#include "platform/gui/OutlineView.h"

#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace {

// Drives a two-pane split view of 800 by 500 through sizing, saving, dragging, collapsing and
// snapping to rows. The fixture builds a new view for each test, and tests that measure panes set
// the direction and show the window before they read sizes. Delegates are local to their test
// while the view lives on until the fixture is destroyed, so they are detached at the end of the
// test.
class SplitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        split = std::make_unique<CollapsableSplitView>();
        split->addWidget(new QLabel(QStringLiteral("records")));
        split->addWidget(new QLabel(QStringLiteral("content")));
        split->resize(800, 500);
    }
    void show()
    {
        split->show();
        // An ASSERT leaves only the function it stands in, so a window that never appears is
        // recorded as a failure but the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(split.get()));
    }
    std::unique_ptr<CollapsableSplitView> split;
};

// stored is the remembered size of the first pane, border the space the last pane keeps, and first
// the size expected on screen. A stored size of zero or less counts as none and gives the default
// of 180.
struct PaneCase {
    const char* name;
    bool vertical;
    double stored;
    double border;
    int first;
};

// gtest finds this function through the namespace of its argument, so it has to stay beside
// PaneCase. A failing case then prints its name.
void PrintTo(const PaneCase& c, std::ostream* os)
{
    *os << c.name;
}

class FirstPane : public SplitTest, public ::testing::WithParamInterface<PaneCase> {};

TEST_P(FirstPane, TakesTheStoredSizeOrTheDefault)
{
    const PaneCase& c = GetParam();
    split->setVertical(c.vertical, c.stored, c.border, 180);
    show();
    EXPECT_EQ(split->isVertical(), c.vertical);
    EXPECT_EQ(split->sizes().value(0), c.first);
    // Qt names the direction in which the panes follow each other, so a vertical divider goes with
    // Qt::Horizontal.
    EXPECT_EQ(split->orientation(), c.vertical ? Qt::Horizontal : Qt::Vertical);
}

// The stored 700 is cut to 800 - 360 - 8 = 432. The stacked 226 stays, as 500 - 120 - 8 leaves
// room for 372.
INSTANTIATE_TEST_SUITE_P(
    CollapsableSplitView, FirstPane,
    ::testing::Values(PaneCase{"never_stored_side_by_side", true, 0, 360, 180},
                      PaneCase{"never_stored_stacked", false, 0, 120, 180},
                      PaneCase{"negative_stored", true, -5, 360, 180},
                      PaneCase{"stored", true, 250, 360, 250},
                      // The last pane keeps its border: 800 - 360 - divider.
                      PaneCase{"stored_too_wide", true, 700, 360, 800 - 360 - 8},
                      PaneCase{"stacked_stored", false, 226, 120, 226}),
    zarotest::ParamName());

TEST_F(SplitTest, AStoredSizeComesBackWhenTheViewIsMadeAgain)
{
    const QString key = QStringLiteral("ContentsBrowser-Zaro 2-0-SplitLeftSize");
    // A size left by an earlier run would take the place of the default of 180.
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    split->setVertical(true, key);
    show();
    EXPECT_EQ(split->sizes().value(0), 180);
    split->moveDivider(262, 0);
    split->saveSize();
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().integerForKey(key), 262);

    // This view shares nothing with the first but the key, so its 262 can only come from the
    // defaults.
    CollapsableSplitView again;
    again.addWidget(new QLabel);
    again.addWidget(new QLabel);
    again.resize(800, 500);
    again.setVertical(true, key);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.sizes().value(0), 262);
}

TEST_F(SplitTest, ResizingKeepsTheFirstPaneOrWithMaxMarginTheLast)
{
    split->setVertical(true, 200);
    show();
    split->resize(1000, 500);
    // Layout work that was posted by the resize has to run before the sizes are read.
    QApplication::processEvents();
    EXPECT_EQ(split->sizes().value(0), 200);

    // Passing true keeps the last pane and lets the first take the whole change: when the width
    // goes from 1000 to 900, the first pane shrinks from 200 to 100.
    struct KeepLast : CollapsableSplitViewDelegate {
        void splitViewResizeSubviewsWithOldSize(CollapsableSplitView* v, const QSize& old) override
        {
            v->resizeTwoSubviewsWithOldSize(old, true);
        }
    } keepLast;
    split->setDelegate(&keepLast);
    const int last = split->sizes().value(1);
    split->resize(900, 500);
    QApplication::processEvents();
    EXPECT_EQ(split->sizes().value(1), last);
    EXPECT_EQ(split->sizes().value(0), 900 - last - split->handleWidth());
    split->setDelegate(nullptr);
}

TEST_F(SplitTest, TheDelegateConstrainsTheDivider)
{
    // Keeps the divider between 160 and 800 - 360 = 440. A move to 50 therefore ends at 160, one
    // to 700 at 440, and one to 300 is left alone.
    struct Limits : CollapsableSplitViewDelegate {
        double splitViewConstrainMinCoordinate(CollapsableSplitView*, double p, int) override
        {
            return std::max(p, 160.0);
        }
        double splitViewConstrainMaxCoordinate(CollapsableSplitView* v, double, int) override
        {
            return v->width() - 360.0;
        }
    } limits;
    split->setDelegate(&limits);
    split->setVertical(true, 200);
    show();
    split->moveDivider(50, 0);
    EXPECT_EQ(split->sizes().value(0), 160);
    split->moveDivider(700, 0);
    EXPECT_EQ(split->sizes().value(0), 440);
    split->moveDivider(300, 0);
    EXPECT_EQ(split->sizes().value(0), 300);
    split->setDelegate(nullptr);
}

TEST_F(SplitTest, ADoubleClickCollapsesWhatTheDelegateNamesAndBringsItBack)
{
    struct CollapseFirst : CollapsableSplitViewDelegate {
        // The index of the pane to collapse, or kNotFound for none.
        int answer = 0;
        int splitViewShouldCollapse(CollapsableSplitView*) override { return answer; }
    } delegate;
    split->setDelegate(&delegate);
    split->setVertical(false, 180);
    show();
    EXPECT_TRUE(split->toggleCollapse());
    EXPECT_EQ(split->sizes().value(0), 0);
    EXPECT_TRUE(split->isSubviewCollapsed(0));
    // The second toggle has to bring back 180, so the view must remember the size from before the
    // collapse.
    EXPECT_TRUE(split->toggleCollapse());
    EXPECT_EQ(split->sizes().value(0), 180);
    delegate.answer = int(kNotFound);
    EXPECT_FALSE(split->toggleCollapse());
    EXPECT_EQ(split->sizes().value(0), 180);
    split->setDelegate(nullptr);
}

TEST_F(SplitTest, DividerStylesKeepTheirNumbers)
{
    split->setDividerStyle(CollapsableSplitView::ThinDivider);
    EXPECT_EQ(split->dividerStyle(), 2);
    EXPECT_EQ(split->dividerThickness(), 1);
    split->setDividerStyle(7); // no such style: unchanged
    EXPECT_EQ(split->dividerStyle(), 2);
    split->setDividerThickness(0);
    EXPECT_EQ(split->dividerThickness(), 0);
}

TEST_F(SplitTest, TheRowConstraintsLeaveWholeRowsOfTheTable)
{
    StripeTableView table;
    table.addTableColumn(new TableColumn(QStringLiteral("title"), QStringLiteral("Name")));
    table.setRowHeight(24);
    // Header and frame depend on the widget style, so they are measured and only the row height of
    // 24 is fixed.
    const int header = table.header()->sizeHint().height();
    const int frame = 2 * table.frameWidth();
    // At least one whole row stays in sight below the header, so 10 is raised, while 500 is
    // already enough.
    EXPECT_EQ(CollapsableSplitView::constrainMinCoordinate(10, 1, &table), header + frame + 24);
    EXPECT_EQ(CollapsableSplitView::constrainMinCoordinate(500, 1, &table), 500);
    split->setVertical(false);
    // The position goes to the nearest row edge: 5 past the third row falls back to 72, but 13 is
    // more than half a row and goes on to 96.
    EXPECT_EQ(split->constrainSplitPosition(header + frame + 24 * 3 + 5, &table),
              header + frame + 72);
    EXPECT_EQ(split->constrainSplitPosition(header + frame + 24 * 3 + 13, &table),
              header + frame + 96);
    split->setVertical(true);
    // With the panes side by side the divider cuts no rows, so the position passes through
    // unchanged.
    EXPECT_EQ(split->constrainSplitPosition(333, &table), 333);
}

} // namespace
