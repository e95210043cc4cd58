// The browser's search field over a real database: the term search fills
// the results table, the options are kept by the database, recent searches
// fill the menu, and the results pane takes its place in each view mode.

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/BrowserSearchField.h"
#include "Zaro/browser/BrowserSearchFieldPane.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/database/KBase2.h"
#include "platform/DelayedPerform.h"
#include "platform/gui/CollapsableSplitView.h"
// TextFinder keeps a QPointer<QTextEdit>, which needs the class.
#include <QtWidgets/QTextEdit>

#include "platform/gui/TextFinder.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestImages.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Puts the field and the results table in one window over a real database, joined by the same find
// function the browser uses. The fake clock drives both the typing delay and the later selection
// of a single hit. Tests set scope, type or press Return, then read resultTitles, searched and
// cleared.
class BrowserSearchTest : public itemtest::ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // A failed ASSERT in the base only leaves the base's SetUp, so without this check the code
        // below would go on with no usable database.
        if (HasFatalFailure()) return;
        KBase2::addKBase(db);
        // The history lives in the user defaults and would otherwise carry over from an earlier
        // run into the history and menu tests.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey("SearchHistory");
        projects = group("Projects");
        // The word "budget" stands in the title of two documents and only in the text of the
        // travel plans, and just this one lies in Projects. Searches by name, by content and in
        // the selection therefore give different results.
        budget =
            document("Budget 2027", "numbers for the budget of next year", PlainTextType, projects);
        review = document("Budget review", "what the budget did");
        travel = document("Travel plans", "trains and budget hotels");
        notes = document("Meeting notes", "agenda");

        // The window owns the results as their parent. Tests that move them into another window
        // have to bring them back, or this pointer dangles.
        results = new SearchResultsView(&window, &delays);
        ColumnSet& columns = results->columnSet();
        ColumnSet::Column title;
        title.identifier = "titleLocation";
        title.width = 240;
        title.resizable = true;
        columns.addColumn(title);
        ColumnSet::Column signal;
        signal.identifier = "signal";
        signal.width = 60;
        columns.addColumn(signal);
        columns.setColumns(ColumnSet::searchColumns(true), false, false, QString());
        results->setSearchDataSource();

        QWidget* top = new QWidget(&window);
        auto* layout = new QVBoxLayout(top);
        field = new BrowserSearchField(top, &delays);
        layout->addWidget(field);
        window.setCentralWidget(top);
        // The database and the scope are passed as functions and read at each search, so a test
        // can change scope after SetUp and the next search follows it.
        field->setFindTerm(BrowserSearchField::databaseFindTerm(
            results, [this] { return db; }, [this] { return scope; }, &delays));
        field->didSearch = [this](const QStringList& strings) { searched << strings; };
        field->didClearSearchField = [this] { ++cleared; };
        field->searchKBase = [this] { return db; };
        window.resize(700, 400);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }
    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults().removeObjectForKey("SearchHistory");
        ItemTest::TearDown();
    }
    QStringList resultTitles()
    {
        QStringList out;
        DataSource& source = results->tableModel().dataSource();
        for (qsizetype i = 0; i < source.numberOfRows(); ++i)
            out << source.recordAtIndex(i)->title();
        // Sorted by title, so that the tests don't depend on the order in which hits are ranked.
        out.sort();
        return out;
    }

    zarotest::FakeClock clock;
    // Declared before the window, so the field and the results, which hold a pointer to it, are
    // destroyed first.
    platform::DelayedPerform delays{&clock};
    QMainWindow window;
    SearchResultsView* results = nullptr;
    BrowserSearchField* field = nullptr;
    QList<KRecord*> scope;
    QList<QStringList> searched;
    int cleared = 0;
    KRecord *projects = nullptr, *budget = nullptr, *review = nullptr, *travel = nullptr,
            *notes = nullptr;
};

TEST_F(BrowserSearchTest, TypingSearchesTheDatabaseIntoTheResults)
{
    QTest::keyClicks(field, "budg");
    EXPECT_TRUE(resultTitles().isEmpty());
    // Four characters wait 1/5 second, so 0.21 is just enough.
    clock.advance(0.21);
    EXPECT_EQ(resultTitles(), (QStringList{"Budget 2027", "Budget review", "Travel plans"}));
    ASSERT_EQ(searched.size(), 1);
    EXPECT_FALSE(searched[0].isEmpty());
    EXPECT_TRUE(results->tableModel().dataSource().shouldHighlightWildcards(0x01));
    // Only the first 15 characters, up to and including the bracket, are compared; what follows in
    // the brackets is left open.
    EXPECT_EQ(results->tableModel().dataSource().searchInfo().left(15), "3 items found (");
    // Find Next in documents looks for what was typed.
    EXPECT_EQ(TextFinder::sharedTextFinder()->findString(), "budg");
    // Typing is not a search from the field: nothing in the history.
    EXPECT_TRUE(ZaroPreferences::standardPreferences().searchHistory().isEmpty());

    // Return searches the term as typed and remembers it.
    field->setText("agenda");
    // Return searches for the whole word at once, so the clock need not move before the results
    // are read.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(resultTitles(), QStringList{"Meeting notes"});
    EXPECT_EQ(ZaroPreferences::standardPreferences().searchHistory(), QStringList{"agenda"});
    EXPECT_TRUE(field->hasFocus());
    // One hit is selected a moment later.
    clock.advance(0.02);
    EXPECT_EQ(results->selectionModel()->selectedRows().size(), 1);
}

TEST_F(BrowserSearchTest, ScopeOptionsReachTheSearch)
{
    const struct {
        const char* name;
        unsigned what;
        bool global;
        QStringList titles;
    } cases[] = {
        {"all fields",
         BrowserSearchField::kSearchAll,
         true,
         {"Budget 2027", "Budget review", "Travel plans"}},
        {"names", BrowserSearchField::kSearchName, true, {"Budget 2027", "Budget review"}},
        {"content",
         BrowserSearchField::kSearchContent,
         true,
         {"Budget 2027", "Budget review", "Travel plans"}},
        {"in the selection", BrowserSearchField::kSearchAll, false, {"Budget 2027"}},
    };
    // Set for all the cases, so the three global ones also show that the selected group is ignored
    // unless the search is limited to it. Only the last case drops the review and the travel
    // plans, which lie outside Projects.
    scope = {projects};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are the scope, the comparison bits, whether the whole database is
        // searched, and prefix while typing.
        field->setSearchSettings(c.what, 1, c.global, false);
        field->setText("budget");
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(resultTitles(), c.titles);
    }
}

TEST_F(BrowserSearchTest, NothingFoundOrNothingToSearch)
{
    // Typing a word nobody has: the list empties, the pane stays.
    QTest::keyClicks(field, "zebra");
    clock.advance(1);
    EXPECT_TRUE(resultTitles().isEmpty());
    // A typed search without hits must not report a clearing, since the user may still be in the
    // middle of a word. Return on the same text does report it.
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(results->tableModel().dataSource().searchInfo(), "No items found");
    // From the field: the results are cleared.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(cleared, 1);
    // Emptying the field clears too, and searches nothing.
    field->setText("budget");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_FALSE(resultTitles().isEmpty());
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    // An empty field waits 0.04 seconds, so this also lets through a search that the Backspace may
    // have scheduled.
    clock.advance(0.05);
    EXPECT_TRUE(resultTitles().isEmpty());
    // The count stood at 1 after the failed search. A lower bound is enough here, because the
    // number of reports for one emptying is not what is tested.
    EXPECT_GE(cleared, 2);
}

TEST_F(BrowserSearchTest, SettingsAreKeptByTheDatabase)
{
    // Gives the budget a comment with a word that no title or text contains, so the hit below can
    // only come from the comment scope.
    setComment(budget, "a careful budget");
    scope = {projects};
    field->setSearch(BrowserSearchField::kToggleFuzzy);
    field->setSearch(BrowserSearchField::kSearchComment);
    field->setSearch(BrowserSearchField::kInSelection);
    // A search that finds nothing stores nothing.
    field->setText("trains");
    QTest::keyClick(field, Qt::Key_Return);
    // The field is already set to comments in the selection, yet the database still has its
    // default scope: options are written only after a search with hits. "trains" is in the text of
    // the travel plans, which neither the comment scope nor the group covers.
    EXPECT_EQ(db->searchWhat(), int(BrowserSearchField::kSearchAll));
    field->setText("careful");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(resultTitles(), QStringList{"Budget 2027"});
    EXPECT_EQ(db->searchWhat(), int(BrowserSearchField::kSearchComment));
    // The base bit 1 plus 4 for fuzzy, which was switched on above.
    EXPECT_EQ(db->searchComparison(), 1 | 4);
    EXPECT_FALSE(db->searchGlobal());
    EXPECT_TRUE(db->searchPrefix());

    // A second field that shares nothing with the first but the database, so its options can only
    // come from what was stored there.
    BrowserSearchField other(nullptr, &delays);
    other.loadSearchSettings(db);
    EXPECT_EQ(other.searchWhat(), BrowserSearchField::kSearchComment);
    EXPECT_EQ(other.searchComparison(), 5u);
    EXPECT_FALSE(other.searchGlobal());
    EXPECT_EQ(other.placeholderText(), "Comment/Fuzzy/In Selection/Prefix");
    other.loadSearchSettings(nullptr); // nothing changes
    // Loading from no database keeps the options in place instead of resetting them to defaults.
    EXPECT_EQ(other.searchWhat(), BrowserSearchField::kSearchComment);
}

TEST_F(BrowserSearchTest, SavingTheSearchPassesTheFieldsOptions)
{
    QList<BrowserSearchField::SavedSearch> saved;
    field->saveSearchWithTerm = [&](const BrowserSearchField::SavedSearch& s) { saved << s; };
    field->setSearchSettings(BrowserSearchField::kSearchName, 1 | 2, true, true);
    field->setText("budget");
    // The group is passed although the search is global. The field's own option decides: the first
    // saved search gets no group, and the second, limited to the selection, gets Projects.
    field->saveSearch(projects);
    field->setSearchSettings(BrowserSearchField::kSearchName, 1, false, true);
    field->saveSearch(projects);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].term, "budget");
    EXPECT_EQ(saved[0].comparison, 3u);
    EXPECT_EQ(saved[0].within, BrowserSearchField::kSearchName);
    EXPECT_EQ(saved[0].group, nullptr); // the whole database
    EXPECT_EQ(saved[1].group, projects);
    // None of the calls above sets a label or the checked, locked and unread states, so these
    // lines pin the values the field fills in by itself.
    EXPECT_EQ(saved[1].label, 0x7FFFFFFFu);
    EXPECT_EQ(saved[1].checked, -1);
    EXPECT_EQ(saved[1].locked, -1);
    EXPECT_EQ(saved[1].unread, -1);
}

TEST_F(BrowserSearchTest, RecentSearchesFillTheMenu)
{
    const auto titles = [this] {
        QStringList out;
        // The recent searches are filled in when the menu is about to open, so each call has to
        // announce that before it reads the entries.
        emit field->optionsMenu()->aboutToShow();
        for (QAction* action : field->optionsMenu()->actions())
            if (!action->isSeparator()) out << action->text().trimmed();
        return out;
    };
    QStringList menu = titles();
    EXPECT_EQ(menu.last(), "No Entries");
    // With an empty history the last entry only informs and can't be chosen.
    EXPECT_FALSE(field->optionsMenu()->actions().last()->isEnabled());

    ZaroPreferences::standardPreferences().addStringToSearchHistory("agenda");
    ZaroPreferences::standardPreferences().addStringToSearchHistory("trains");
    menu = titles();
    // Fatal, because the start position for mid would be negative with fewer than three entries.
    ASSERT_GE(menu.size(), 3);
    // The newest search comes first, so "trains", added last, stands above "agenda".
    EXPECT_EQ(menu.mid(menu.size() - 3), (QStringList{"trains", "agenda", "Clear Entries"}));

    // Choosing one searches it.
    for (QAction* action : field->optionsMenu()->actions())
        if (action->text().trimmed() == "agenda") action->trigger();
    EXPECT_EQ(field->text(), "agenda");
    // Long enough for any typing delay, so the test holds whether the chosen entry is searched at
    // once or after a wait.
    clock.advance(1);
    EXPECT_EQ(resultTitles(), QStringList{"Meeting notes"});

    // The entry is matched without trimming, unlike the recent searches above. Triggering it
    // empties the stored history and not just the menu.
    for (QAction* action : field->optionsMenu()->actions())
        if (action->text() == "Clear Entries") action->trigger();
    EXPECT_TRUE(ZaroPreferences::standardPreferences().searchHistory().isEmpty());
}

// A window's panes as the browser arranges them.
struct Window {
    // Owns all the widgets below through its central widget, so the plain pointers need no
    // deleting and are valid only as long as this window.
    QMainWindow main;
    CollapsableSplitView* browserSplitView;
    QSplitter* splitView;
    QSplitter* threePaneSplitView;
    QLabel *icons, *columns, *splitList, *content, *threePaneList;

    Window()
    {
        browserSplitView = new CollapsableSplitView;
        splitView = new QSplitter(Qt::Vertical);
        threePaneSplitView = new QSplitter(Qt::Horizontal);
        icons = new QLabel("icons");
        columns = new QLabel("columns");
        splitList = new QLabel("split list");
        content = new QLabel("content");
        threePaneList = new QLabel("three-pane list");
        // Each splitter starts with its widgets at fixed positions: the icons alone, the columns
        // before the split list, the three-pane list before the content. The tests check that
        // hiding the results restores just these positions.
        browserSplitView->addWidget(icons);
        splitView->addWidget(columns);
        splitView->addWidget(splitList);
        threePaneSplitView->addWidget(threePaneList);
        threePaneSplitView->addWidget(content);
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(browserSplitView, 2);
        layout->addWidget(splitView, 1);
        layout->addWidget(threePaneSplitView, 1);
        main.setCentralWidget(box);
        main.resize(800, 900);
    }
    SearchResultsPane::Panes panes()
    {
        // Filled by position, so the order must match the members of Panes: the three splitters
        // first, then the three-pane list, the columns and the split list.
        return {browserSplitView, splitView, threePaneSplitView, threePaneList, columns, splitList};
    }
};

TEST_F(BrowserSearchTest, ResultsPaneTakesItsPlaceInEachMode)
{
    // The results either open above the icons or take the place of a list. Mode 3 does one or the
    // other depending on sideBySide, while modes 5 and 6 both replace the three-pane list.
    const struct {
        const char* name;
        int mode;
        bool sideBySide;
        const char* replaced; // null: above the icons
    } cases[] = {
        {"list", 0, true, nullptr},
        {"icons", 1, true, nullptr},
        {"columns", 2, true, "columns"},
        {"split side by side", 3, true, nullptr},
        {"split stacked", 3, false, "split list"},
        {"three panes", 5, true, "three-pane list"},
        {"tags", 6, true, "three-pane list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each mode, so that the splitter positions left by one case can't help
        // or spoil the next.
        Window w;
        w.main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.main));
        SearchResultsPane pane(results);
        SearchResultsPane::Placement placement;
        placement.mode = c.mode;
        placement.sideBySide = c.sideBySide;
        placement.localSearch = true;
        // One record is put in beforehand, so the row count of 0 after hiding shows that hide
        // empties the table.
        results->tableModel().changeList([&](DataSource& source) {
            source.setSignalRecords({{budget, 0.9f}});
        });
        pane.show(placement, w.panes(), {"budget"});
        // Lets the layout settle, since the splitter sizes and visibility are read next.
        QApplication::processEvents();
        ASSERT_TRUE(pane.isVisible());
        EXPECT_TRUE(results->isLocalSearch());
        if (!c.replaced) {
            // Fatal, because the checks of the size and of the icons' new position at 1 only make
            // sense with the results at the top.
            ASSERT_EQ(w.browserSplitView->indexOf(results), 0);
            EXPECT_EQ(w.browserSplitView->orientation(), Qt::Vertical);
            EXPECT_EQ(w.browserSplitView->sizes().first(), SearchResultsPane::kPaneHeight);
            EXPECT_EQ(w.browserSplitView->widget(1), w.icons);
            EXPECT_EQ(pane.replacedPane(), nullptr);
        } else {
            ASSERT_TRUE(pane.replacedPane());
            // The cast holds because every pane handed over as replaceable is a label in this
            // Window.
            EXPECT_EQ(static_cast<QLabel*>(pane.replacedPane())->text(), c.replaced);
            // The replaced list is hidden and must come back to its old index when the results
            // leave.
            EXPECT_FALSE(pane.replacedPane()->isVisible());
            EXPECT_TRUE(results->isVisible());
        }
        if (c.mode == 1) zarotest::keepScreenshot("search-pane-icons", w.main.grab().toImage());
        // Shown twice: nothing more happens.
        pane.show(placement, w.panes(), {"other"});
        // A second show while the pane is visible still takes over the new search strings, though
        // the layout stays as it is.
        EXPECT_EQ(pane.searchStrings(), QStringList{"other"});

        pane.hide(w.panes());
        QApplication::processEvents();
        EXPECT_FALSE(pane.isVisible());
        EXPECT_EQ(results->tableModel().rowCount(), 0);
        // An index of -1 means that the splitter no longer contains the results. All three are
        // checked, since the mode decides which of them held the results.
        EXPECT_EQ(w.browserSplitView->indexOf(results), -1);
        EXPECT_EQ(w.splitView->indexOf(results), -1);
        EXPECT_EQ(w.threePaneSplitView->indexOf(results), -1);
        EXPECT_EQ(w.splitView->indexOf(w.columns), 0);
        EXPECT_EQ(w.splitView->indexOf(w.splitList), 1);
        EXPECT_EQ(w.threePaneSplitView->indexOf(w.threePaneList), 0);
        EXPECT_EQ(w.browserSplitView->indexOf(w.icons), 0);
        // The results leave the window before it goes.
        results->setParent(&window);
    }
}

TEST_F(BrowserSearchTest, ResultsPaneColumnsFollowTheContentPane)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // Column layouts are remembered under one key with a content pane and another without. Both
    // are removed, so the defaults are compared and not a stored choice.
    defaults.removeObjectForKey("SearchPaneColumnsNoSplit");
    defaults.removeObjectForKey("SearchPaneColumnsSplit");
    const struct {
        // Beside a content pane the results keep only the flags and the kind; without one, the
        // modification date and the size are shown as well.
        bool content;
        QStringList catalogue;
    } cases[] = {{false, {"flags", "modification", "kind", "size"}}, {true, {"flags", "kind"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        Window w;
        SearchResultsPane pane(results);
        SearchResultsPane::Placement placement;
        placement.mode = 0;
        placement.hasContentPane = c.content;
        pane.show(placement, w.panes(), {});
        QStringList shown = results->tableModel().columnIdentifiers();
        // The title and signal columns were added by the fixture itself, so they are taken out
        // before comparing with the catalogue.
        shown.removeAll("titleLocation");
        shown.removeAll("signal");
        EXPECT_EQ(shown, c.catalogue);
        pane.hide(w.panes());
        results->setParent(&window);
    }
}

// Counts the clicks that the pane passes on. The pane can't know this class, so it has to reach
// the method by name through Qt's meta-object, and the name and argument must stay as they are.
// Q_OBJECT in a source file is also why the moc output is included at the end.
class Clicks : public QObject {
    Q_OBJECT
public:
    int count = 0;
    Q_INVOKABLE void selectionDidChange(QObject*) { ++count; }
};

TEST_F(BrowserSearchTest, ClicksInTheResultsReachTheWindowBesideAContentPane)
{
    for (bool content : {true, false}) {
        SCOPED_TRACE(content);
        Window w;
        w.main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.main));
        // Declared before the pane, so the observer is still there when the pane is destroyed.
        Clicks clicks;
        SearchResultsPane pane(results);
        SearchResultsPane::Placement placement;
        placement.hasContentPane = content;
        placement.clickObserver = &clicks;
        results->tableModel().changeList([&](DataSource& source) {
            source.setSignalRecords({{budget, 0.9f}, {review, 0.5f}});
        });
        pane.show(placement, w.panes(), {"budget"});
        QApplication::processEvents();
        const QRect row = results->visualRect(results->tableModel().index(0, 1));
        // Sent to the viewport, which receives the mouse events of an item view and whose
        // coordinates visualRect uses.
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, row.center());
        // The observer is told only when there is a content pane to update; without one the same
        // click goes unreported.
        EXPECT_EQ(clicks.count, content ? 1 : 0);
        pane.hide(w.panes());
        // Hiding emptied the table, so it needs a row again for the second click to land on.
        results->tableModel().changeList([&](DataSource& source) {
            source.setSignalRecords({{budget, 0.9f}});
        });
        results->setParent(&window);
        // Shows the results in the fixture's window so that they can be clicked outside the pane.
        // The main window discards its former central widget, and the search field with it, so
        // field must not be used after this.
        window.setCentralWidget(results);
        QApplication::processEvents();
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {},
                          results->visualRect(results->tableModel().index(0, 1)).center());
        EXPECT_EQ(clicks.count, content ? 1 : 0); // no longer observed
        // Releases the results without deleting them, unlike replacing the central widget. Made a
        // child of the window again, they are ready for the next pass.
        window.takeCentralWidget();
        results->setParent(&window);
    }
}

} // namespace

#include "BrowserSearchTest.moc"
