// The groups panel and the history panel over a real database: the toggle,
// hiding while the program is inactive, the default strip at the screen's
// left edge, the group tree, Escape while renaming, the reload pass; the
// history's flat list, its columns, sorting and menu validation.

#include "tests/panels/PanelsTestSupport.h"

#include "Zaro/app/panels/HierarchyPanel.h"
#include "Zaro/app/panels/HistoryPanel.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/ColumnSets.h"
#include "Zaro/browser/views/ListView.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>

namespace {

// Works on a small tree: the top level holds the group "Projects" and the document "Meeting
// notes"; "Projects" holds the group "Archive" and the document "Plan"; "Archive" holds the
// document "Budget". The groups panel should show only the groups of this tree and the history
// only its three documents, whatever their depth.
class HierarchyPanelTest : public paneltest::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // A failed ASSERT in the base SetUp ends only that function, so without this check the
        // records below would be made in a database that may not be there.
        if (HasFatalFailure()) return;
        projects = group(QStringLiteral("Projects"));
        archive = group(QStringLiteral("Archive"), projects);
        notes = doc(QStringLiteral("Meeting notes"));
        plan = doc(QStringLiteral("Plan"), projects);
        budget = doc(QStringLiteral("Budget"), archive);
    }
    void TearDown() override
    {
        // The preferences are one object for the whole process. A test that switches hiding on, or
        // stops halfway, must not pass that on to the next.
        ZaroPreferences::standardPreferences().setHidesGroupsPanel(false);
        PanelTest::TearDown();
    }
    // Lists the titles of the rows the view has at this moment, so the children of a collapsed
    // group are missing. Rows without an item are skipped, which means an index in the result need
    // not be a row number.
    static QStringList rowTitles(ListView* list)
    {
        QStringList out;
        for (qsizetype row = 0; row < list->numberOfRows(); ++row)
            if (GenericManagerItem* item = list->itemAtRow(row))
                out << static_cast<ManagerItem*>(item)->title();
        return out;
    }
    KRecord* projects = nullptr;
    KRecord* archive = nullptr;
    KRecord* notes = nullptr;
    KRecord* plan = nullptr;
    KRecord* budget = nullptr;
};

TEST_F(HierarchyPanelTest, OrderFrontToggles)
{
    // A QPointer, because the panel is deleted after closing and the test wants to see that
    // happen; a plain pointer would be left dangling.
    QPointer<HierarchyPanel> panel = HierarchyPanel::orderFrontHierarchyPanel(false);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->kbase(), db);
    EXPECT_EQ(HierarchyPanel::sharedHierarchyPanel(), panel.data());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Groups"));
    EXPECT_EQ(panel->frameAutosaveName(), QStringLiteral("HierarchyPanel") + db->key());

    // The call toggles: with the panel open it closes it and answers null, so null here is not an
    // error.
    EXPECT_EQ(HierarchyPanel::orderFrontHierarchyPanel(false), nullptr) << "the second call closes";
    // Deferred deletion waits for an event loop, and none is running here. Sending the events by
    // hand lets the deletion happen now, and only then does the QPointer turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel) << "a closed panel is gone";
    EXPECT_EQ(HierarchyPanel::sharedHierarchyPanel(), nullptr);
    EXPECT_NE(HierarchyPanel::orderFrontHierarchyPanel(false), nullptr) << "and comes back";
}

TEST_F(HierarchyPanelTest, HidesWhileInactiveUnlessOpenedFromTheDock)
{
    // The panel hides only if the setting is on and it was not opened from the Dock; the third
    // case shows the Dock overruling the setting.
    const struct {
        const char* name;
        bool setting;
        bool fromDock;
        bool hidden;
    } cases[] = {
        {"setting off", false, false, false},
        {"setting on", true, false, true},
        {"setting on, from the Dock", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZaroPreferences::standardPreferences().setHidesGroupsPanel(c.setting);
        HierarchyPanel* panel = HierarchyPanel::orderFrontHierarchyPanel(c.fromDock);
        ASSERT_NE(panel, nullptr);
        // The handler is called directly, so the result does not depend on the window system
        // really taking the focus away.
        panel->applicationStateDidChange(Qt::ApplicationInactive);
        EXPECT_EQ(panel->isHidden(), c.hidden);
        panel->applicationStateDidChange(Qt::ApplicationActive);
        EXPECT_TRUE(panel->isVisible()) << "back when the program is active again";
        // The panel must be closed and gone before the next round. Otherwise the toggling call
        // would close it and answer null, and the ASSERT above would end the test.
        panel->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The setting changed while the panel is open applies at once.
    ZaroPreferences::standardPreferences().setHidesGroupsPanel(false);
    HierarchyPanel* panel = HierarchyPanel::orderFrontHierarchyPanel(false);
    EXPECT_FALSE(panel->hidesOnDeactivate());
    ZaroPreferences::standardPreferences().setHidesGroupsPanel(true);
    EXPECT_TRUE(panel->hidesOnDeactivate());
}

TEST_F(HierarchyPanelTest, DefaultFrameIsAStripAtTheLeftEdgeAndTheSavedOneWins)
{
    HierarchyPanel* panel = HierarchyPanel::orderFrontHierarchyPanel(false);
    ASSERT_NE(panel, nullptr);
    const QRect area = panel->screen()->availableGeometry();
    EXPECT_EQ(panel->geometry().left(), area.left() + HierarchyPanel::kScreenInset);
    EXPECT_EQ(panel->geometry().top(), area.top() + HierarchyPanel::kScreenInset);
    // The inset is taken off at the top and at the bottom, hence twice: a screen area 1000 high
    // with an inset of 10 would give 980.
    EXPECT_EQ(panel->geometry().height(), area.height() - 2 * HierarchyPanel::kScreenInset);
    EXPECT_LE(panel->width(), HierarchyPanel::kMaximumWidth);

    panel->setGeometry(area.left() + 50, area.top() + 60, 180, 300);
    // Read back instead of reusing the numbers passed in, so that a position or size adjusted on
    // the way still counts as the saved one.
    const QRect moved = panel->geometry();
    panel->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    panel = HierarchyPanel::orderFrontHierarchyPanel(false);
    // The second panel is a new object, so this frame can only have come from what was stored for
    // the first.
    EXPECT_EQ(panel->geometry(), moved);
}

TEST_F(HierarchyPanelTest, ListsTheGroupTreeAndFollowsReloads)
{
    HierarchyPanel* panel = HierarchyPanel::orderFrontHierarchyPanel(false);
    ListView* list = panel->groupView();
    EXPECT_FALSE(rowTitles(list).contains(QStringLiteral("Meeting notes"))) << "no documents";
    EXPECT_TRUE(rowTitles(list).contains(QStringLiteral("Projects")));
    // "Archive" lies inside "Projects" and has no row until its parent is expanded. "Plan" lies
    // there too but stays out, being a document.
    list->expandRecord(projects);
    EXPECT_TRUE(rowTitles(list).contains(QStringLiteral("Archive")));
    EXPECT_FALSE(rowTitles(list).contains(QStringLiteral("Plan")));

    ASSERT_TRUE(list->selectRecords({archive}));
    EXPECT_EQ(panel->selectedRecordsForView(), QList<KRecord*>{archive});
    EXPECT_EQ(panel->numberOfSelectedRecordsForView(true), 1u);
    EXPECT_TRUE(panel->hasSelectedRecordsForView(true));
    EXPECT_FALSE(panel->isReadOnly());

    // A new group shows after the reload pass reaches the panel.
    db->lockBrain();
    KRecord* fresh = db->createNewGroupNamed(QStringLiteral("Travel"), db->rootGroup());
    // Unlocked before the ASSERT, because a failing ASSERT returns from the test at once and would
    // leave the lock held.
    db->unlockBrain();
    ASSERT_NE(fresh, nullptr);
    // The test passes the created record on to the panel itself, in place of the program's own
    // reload pass.
    panel->reloadViewsAfterOperation(KOperationCreate, {fresh}, {});
    EXPECT_TRUE(rowTitles(list).contains(QStringLiteral("Travel")));

    // The expanded groups come back with the next panel.
    panel->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    panel = HierarchyPanel::orderFrontHierarchyPanel(false);
    // Nothing is expanded by hand this time: "Archive" can be seen only if "Projects" was stored
    // as expanded and restored by the new panel.
    EXPECT_TRUE(rowTitles(panel->groupView()).contains(QStringLiteral("Archive")));
    keep(QStringLiteral("groups-panel"), panel);
}

TEST_F(HierarchyPanelTest, EscapeAbortsRenaming)
{
    HierarchyPanel* panel = HierarchyPanel::orderFrontHierarchyPanel(false);
    ListView* list = panel->groupView();
    ASSERT_TRUE(list->selectRecords({projects}));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent shiftEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // The result says whether the panel has used up the event. Outside of renaming, Escape must
    // stay available to others, so the answer is false.
    EXPECT_FALSE(panel->checkKeyEvent(&escape)) << "not renaming";

    ASSERT_TRUE(list->editSelectedColumnWithIdentifier(QStringLiteral("title")));
    ASSERT_TRUE(list->isEditing());
    // Only a plain Escape ends the editing. With Shift held, or for a letter, the event is passed
    // on and the field stays open.
    EXPECT_FALSE(panel->checkKeyEvent(&shiftEscape));
    EXPECT_FALSE(panel->checkKeyEvent(&letter));
    EXPECT_TRUE(list->isEditing());
    EXPECT_TRUE(panel->checkKeyEvent(&escape));
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(projects->title(), QStringLiteral("Projects"));
}

// ------------------------------------------------------------------ history

class HistoryPanelTest : public HierarchyPanelTest {};

TEST_F(HistoryPanelTest, OnePanelPerDatabase)
{
    EXPECT_EQ(HistoryPanel::orderFrontHistoryPanelForKBase(nullptr), nullptr);
    HistoryPanel* panel = HistoryPanel::orderFrontHistoryPanelForKBase(db);
    ASSERT_NE(panel, nullptr);
    // Unlike the groups panel this call does not toggle: a second one for the same database
    // returns the panel already open.
    EXPECT_EQ(HistoryPanel::orderFrontHistoryPanelForKBase(db), panel);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("History"));
    EXPECT_EQ(panel->frameAutosaveName(), QStringLiteral("HistoryPanel") + db->key() + "-2");
    EXPECT_EQ(HierarchyPanel::sharedHierarchyPanel(), nullptr)
        << "the history is not the groups panel";

    KBase2* other = openDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_NE(other, nullptr);
    KBase2::addKBase(other);
    HistoryPanel* second = HistoryPanel::orderFrontHistoryPanelForKBase(other);
    EXPECT_NE(second, panel);
    EXPECT_EQ(second->kbase(), other);
    // The panel is closed while its database is still registered, then the database leaves the
    // registry.
    second->close();
    KBase2::removeKBase(other);
}

TEST_F(HistoryPanelTest, FlatListOfDocumentsWithItsColumns)
{
    HistoryPanel* panel = HistoryPanel::orderFrontHistoryPanelForKBase(db);
    ListView* list = panel->groupView();
    QStringList titles = rowTitles(list);
    titles.sort();
    // The three documents come from three different levels and no group appears. The titles are
    // sorted first, so this check does not depend on the panel's own order.
    EXPECT_EQ(titles, (QStringList{"Budget", "Meeting notes", "Plan"}));
    QStringList shown = list->columnSet().identifiers();
    for (const QString& column : HistoryPanel::defaultColumns())
        EXPECT_TRUE(shown.contains(column)) << column.toStdString();
    EXPECT_GE(list->columnSet().rowHeight, HistoryPanel::kRowHeight);
    // Two lines of text must fit whatever the font: with a line height of 17, for instance, a row
    // needs at least 34.
    EXPECT_GE(list->columnSet().rowHeight, 2 * list->fontMetrics().height())
        << "title and location both fit";
    EXPECT_EQ(panel->size(), QSize(HistoryPanel::kDefaultWidth, HistoryPanel::kDefaultHeight));
    keep(QStringLiteral("history-panel"), panel);
}

TEST_F(HistoryPanelTest, ToggleColumnKeepsTheFixedOnesAndBeepsOnFailure)
{
    HistoryPanel* panel = HistoryPanel::orderFrontHistoryPanelForKBase(db);
    ListView* list = panel->groupView();
    const int kindTag = 2;
    const int wordsTag = 5;
    // Makes sure the tag still stands for the word count column before the cases rely on it.
    ASSERT_EQ(ColumnSet::identifierForTag(wordsTag), QStringLiteral("wordcount"));
    // A fixed column refuses in silence, while a tag without a column refuses with a beep. The
    // field for toggling serves twice, as the expected return value and as whether the list of
    // columns changes.
    const struct {
        const char* name;
        int tag;
        bool toggles;
        int beeps;
    } cases[] = {
        {"fixed tag 2", kindTag, false, 0},
        {"fixed tag 14", 14, false, 0},
        {"words column", wordsTag, true, 0},
        {"no such column", 40, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = list->columnSet().identifiers();
        // The counter keeps running over the whole process, so only the difference to this value
        // belongs to the call.
        const quint64 beeps = platform::beepCount();
        EXPECT_EQ(panel->toggleColumnWithTag(c.tag), c.toggles);
        EXPECT_EQ(list->columnSet().identifiers() != before, c.toggles);
        EXPECT_EQ(int(platform::beepCount() - beeps), c.beeps);
    }
    EXPECT_TRUE(list->showsColumnWithTag(wordsTag));
}

TEST_F(HistoryPanelTest, MenuValidation)
{
    HistoryPanel* panel = HistoryPanel::orderFrontHistoryPanelForKBase(db);
    ListView* list = panel->groupView();
    // Sets a known order, title ascending, on which the expected check marks of the sorting items
    // depend.
    panel->setSortingWithTag(0);
    panel->setAscending(nullptr);
    // Enabled and checked are independent: the column with tag 2 is shown, so it has a check mark,
    // yet it cannot be switched off and its item is disabled.
    const struct {
        const char* name;
        const char* selector;
        int tag;
        bool selection;
        bool enabled;
        int state;
    } cases[] = {
        {"column tag 2", "toggleColumn:", 2, false, false, 1},
        {"column tag 14", "toggleColumn:", 14, false, false, 0},
        {"shown column", "toggleColumn:", 1, false, true, 1},
        {"hidden column", "toggleColumn:", 5, false, true, 0},
        {"sort by title (current)", "setSorting:", 0, false, true, 1},
        {"sort by size", "setSorting:", 2, false, true, 0},
        {"sort tag 7", "setSorting:", 7, false, false, 0},
        {"ascending", "setAscending:", 0, false, true, 1},
        {"descending", "setDescending:", 0, false, true, 0},
        {"export without selection", "export:", 0, false, false, 0},
        {"export with selection", "export:", 0, true, true, 0},
        {"synchronize with selection", "synchronize:", 0, true, true, 0},
        {"synchronize without selection", "synchronize:", 0, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case selected, so the cases for export and synchronize do not
        // depend on their order in the table.
        list->deselectAll();
        if (c.selection) {
            ASSERT_TRUE(list->selectRecords({plan}));
        }
        platform::ActionItem item(QStringLiteral("Item"), QString::fromLatin1(c.selector));
        item.setTag(c.tag);
        EXPECT_EQ(panel->validateMenuItem(&item), c.enabled);
        // Validation sets a check mark for the column and sorting commands; for these two the
        // state in the table is not compared.
        if (QByteArray(c.selector) != "export:" && QByteArray(c.selector) != "synchronize:") {
            EXPECT_EQ(item.state(), c.state);
        }
    }
}

TEST_F(HistoryPanelTest, SortingKeepsTheSelection)
{
    HistoryPanel* panel = HistoryPanel::orderFrontHistoryPanelForKBase(db);
    ListView* list = panel->groupView();
    ASSERT_TRUE(list->selectRecords({notes}));
    panel->setSortingWithTag(0);
    panel->setAscending(nullptr);
    EXPECT_EQ(rowTitles(list), (QStringList{"Budget", "Meeting notes", "Plan"}));
    panel->setDescending(nullptr);
    EXPECT_EQ(rowTitles(list), (QStringList{"Plan", "Meeting notes", "Budget"}));
    // The selection is compared by record, so it has to survive the list being rebuilt in the
    // opposite order.
    EXPECT_EQ(panel->selectedRecordsForView(), QList<KRecord*>{notes});
    platform::ActionItem descending(QStringLiteral("Descending"), QStringLiteral("setDescending:"));
    // Called for its side effect: validating an item also sets its check mark, which is read on
    // the next line.
    panel->validateMenuItem(&descending);
    EXPECT_EQ(descending.state(), 1);

    // The file commands go to the delegate with the panel.
    QList<QWidget*> windows;
    // Both callbacks write to the same list, so it should end up with one entry for synchronize
    // and one for export, each naming the panel as the window concerned.
    HistoryPanel::setFileCommands([&](QObject*, QWidget* w) { windows << w; },
                                  [&](QObject*, QWidget* w) { windows << w; });
    panel->synchronize(nullptr);
    // Export goes through the action router by its selector, as a menu item would send it, whereas
    // synchronize was called directly.
    EXPECT_TRUE(platform::ActionRouter::shared().sendAction(QStringLiteral("export:"), panel,
                                                            nullptr));
    EXPECT_EQ(windows, (QList<QWidget*>{panel, panel}));
    // The commands are static and refer to the local list, so they must be cleared before the test
    // returns.
    HistoryPanel::setFileCommands({}, {});
}

} // namespace
