// The search window offscreen over a real database: its title, searching
// with filters, navigation that wraps, the words drawer and the search
// string it writes, the comparison stored class-wide, the stacked and
// side-by-side layouts with their column sets, the focus cycle, results
// opening in a read-only tab, and saving a search as a smart group that
// finds what the search found.

#include "tests/searchui/SearchWindowTestSupport.h"

namespace {

using searchwin::SearchWindowTest;

TEST_F(SearchWindowTest, TitleAndSearching)
{
    SearchWindow w;
    EXPECT_EQ(w.title(), QStringLiteral("Search"));
    // The stored default, every field, shows as "All Fields".
    EXPECT_EQ(w.settingSearchWhat()->currentText(), QStringLiteral("All Fields"));
    // The program's find string comes in; a null string empties the field.
    TextFinder::sharedTextFinder()->setFindString(QStringLiteral("heron"));
    // The find string is fetched only by this call; a change in the finder does not have to reach
    // an open window by itself.
    w.loadSearchString();
    EXPECT_EQ(w.searchString(), QStringLiteral("heron"));
    w.setSearchString(QString());
    EXPECT_TRUE(w.searchString().isEmpty());
    w.setSearchString(QStringLiteral("ships"));
    // A search with the button as its sender counts as the user's own and enters the history. The
    // calls without a sender below are quiet.
    w.search(w.searchBtn());
    EXPECT_EQ(w.title(), QStringLiteral("Search - ships"));
    // The results come by relevance, an order this test does not want to fix, so the titles are
    // sorted before they are compared.
    EXPECT_EQ(sorted(resultTitles(w)),
              (QStringList{QStringLiteral("Harbour"), QStringLiteral("Ships"),
                           QStringLiteral("Shipyard")}));
    // Only the start of the text is compared, as what stands in the brackets is not fixed here.
    EXPECT_TRUE(w.numResults()->text().startsWith(QStringLiteral("3 items found (")))
        << w.numResults()->text().toStdString();
    EXPECT_EQ(TextFinder::sharedTextFinder()->findString(), QStringLiteral("ships"));
    // The newest term is at the front. value(0) gives an empty string for an empty history, so the
    // check fails cleanly instead of crashing.
    EXPECT_EQ(ZaroPreferences::standardPreferences().searchHistory().value(0), QStringLiteral("ships"));
    EXPECT_FALSE(w.searchStrings().isEmpty()) << "the strings the tabs highlight";

    // The label filter.
    w.settingLabel()->setCurrentIndex(w.settingLabel()->findData(2));
    // The filter was set by its label number, which findData() turns into a menu index. Label 2
    // drops "Ships" and keeps the other two.
    w.search();
    EXPECT_EQ(sorted(resultTitles(w)),
              (QStringList{QStringLiteral("Harbour"), QStringLiteral("Shipyard")}));

    // Without a term the filters alone still search; a quiet search adds
    // nothing to the history.
    w.setSearchString(QString());
    // The label is still 2 and the term is gone, so the same two records must come from the filter
    // alone.
    w.search();
    EXPECT_EQ(sorted(resultTitles(w)),
              (QStringList{QStringLiteral("Harbour"), QStringLiteral("Shipyard")}));
    w.setSearchString(QStringLiteral("rain"));
    w.search();
    // "rain" was searched for without a sender, so the older "ships" is still the newest entry.
    EXPECT_EQ(ZaroPreferences::standardPreferences().searchHistory().value(0), QStringLiteral("ships"));

    // An empty search keeps no term; the title goes back.
    w.settingLabel()->setCurrentIndex(w.settingLabel()->findData(0x7FFFFFFF));
    w.setSearchString(QString());
    // Now neither a term nor the label 2 filter is left. The result must be empty and not every
    // record of the database.
    w.search();
    EXPECT_TRUE(w.lastTerm().isEmpty());
    EXPECT_EQ(w.title(), QStringLiteral("Search"));
    EXPECT_EQ(w.numberOfResults(), 0);
    EXPECT_EQ(w.numResults()->text(), QStringLiteral("No items found"));
}

TEST_F(SearchWindowTest, NothingFoundWithFeedbackShowsTheSheet)
{
    SearchWindow w;
    w.setSearchString(QStringLiteral("zeppelin"));
    w.search(); // no sender: quiet
    EXPECT_TRUE(sheets.alerts.isEmpty());
    w.search(w.searchBtn());
    // The test collects the sheets instead of showing them. Exactly one must have come, since the
    // quiet search before had the same empty result.
    ASSERT_EQ(sheets.alerts.size(), 1);
    EXPECT_EQ(sheets.alerts.first(), QStringLiteral("Search"));
    EXPECT_EQ(sheets.alertMessages.first(), QStringLiteral("No items found!"));
    // Found something: no sheet.
    w.setSearchString(QStringLiteral("rain"));
    w.search(w.searchBtn());
    // Still the one from before, so the successful search added none.
    EXPECT_EQ(sheets.alerts.size(), 1);
}

TEST_F(SearchWindowTest, NavigationWraps)
{
    SearchWindow w;
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    ASSERT_EQ(w.numberOfResults(), 3);
    EXPECT_TRUE(w.forwardAction()->isEnabled());

    // With three results the rows are 0 to 2. Forward from 2 gives 0 and back from 0 gives 2; with
    // nothing selected, forward starts at the first row and back at the last.
    struct Step {
        const char* what;
        // The four commands share one signature, so a single table can call them through a member
        // pointer.
        void (SearchWindow::*action)(QObject*);
        int from; // -1: nothing selected
        int to;
    } steps[] = {
        {"back with nothing selected", &SearchWindow::back, -1, 2},
        {"forward with nothing selected", &SearchWindow::forward, -1, 0},
        {"forward on the last", &SearchWindow::forward, 2, 0},
        {"back on the first", &SearchWindow::back, 0, 2},
        {"forward", &SearchWindow::forward, 0, 1},
        {"back", &SearchWindow::back, 2, 1},
        {"first", &SearchWindow::first, 2, 0},
        {"last", &SearchWindow::last, 0, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Each step starts from a cleared selection, so it does not depend on where the step
        // before it ended.
        w.resultsView()->clearSelection();
        if (s.from >= 0) w.selectDocumentAtRow(s.from);
        (w.*s.action)(nullptr);
        EXPECT_EQ(w.selectedRow(), s.to);
    }

    // One result: nothing to navigate, in the toolbar and in menus.
    w.setSearchString(QStringLiteral("rain"));
    w.search();
    ASSERT_EQ(w.numberOfResults(), 1);
    // The toolbar action is asked directly. For the menu a fresh item with the same selector is
    // validated, so both ways of reaching a command must agree.
    for (platform::ActionItem* a : {w.firstAction(), w.backAction(), w.forwardAction(), w.lastAction()}) {
        EXPECT_FALSE(a->isEnabled());
        platform::ActionItem menuItem(QStringLiteral("x"), a->selector());
        EXPECT_FALSE(w.validateMenuItem(&menuItem)) << a->selector().toStdString();
    }
    w.resultsView()->clearSelection();
    // With three results this call selected row 0 from nothing. With one result it does nothing at
    // all, and the row stays -1.
    w.forward();
    EXPECT_EQ(w.selectedRow(), -1);
}

TEST_F(SearchWindowTest, WordsOfTheDrawer)
{
    SearchWindow w;
    w.show();
    const QStringList words = {QStringLiteral("alpha"), QStringLiteral("beta"),
                               QStringLiteral("gamma")};
    // The mode decides the sign between the words: "|" for similar words, "&" for context words.
    struct Case {
        const char* what;
        bool context;
        QString joined;
    } cases[] = {{"similar words", false, QStringLiteral("alpha|beta|gamma")},
                 {"context words", true, QStringLiteral("alpha&beta&gamma")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fill the drawer in that mode with three rows.
        w.setSearchString(QStringLiteral("x"));
        // The command run last sets the mode of the drawer. It needs the "x" set above, because
        // with an empty string it would only beep.
        if (c.context)
            w.contextWords();
        else
            w.similarWords();
        QTableWidget* table = w.similarWordsTable();
        // Whatever the command found for "x" is replaced by three known rows, so the expected
        // string does not depend on the words in the database.
        table->setRowCount(3);
        for (int i = 0; i < 3; ++i) {
            table->setItem(i, 0, new QTableWidgetItem(QStringLiteral("0.9")));
            // The word belongs in column 1 and the number in column 0; the search string is built
            // from the words alone.
            table->setItem(i, 1, new QTableWidgetItem(words[i]));
        }
        w.similarWordsDrawer()->show();
        // Selecting rows is what writes the search string. All three are selected, so all three
        // words appear, in row order.
        table->selectAll();
        EXPECT_EQ(w.searchString(), c.joined);
    }
    // An empty string beeps and shows nothing.
    const quint64 beeps = platform::beepCount();
    w.setSearchString(QString());
    w.similarWords();
    w.contextWords();
    // Each of the two commands beeps once, hence two more than before.
    EXPECT_EQ(platform::beepCount(), beeps + 2);
}

TEST_F(SearchWindowTest, ShowingAListAndClosingOnTheSecondAsk)
{
    SearchWindow w;
    w.show();
    KBase2::SignalList list;
    for (KRecord* record : {harbour}) list.addNeuron(record, 0.9f, 1);
    // The list is passed in ready made, so no search for words is needed: one record gives one
    // row. False stands for similar words, the mode the next command must match.
    w.showResults(list, QStringLiteral("ships"), false, 0.6f, 1, 0);
    EXPECT_TRUE(w.similarWordsDrawer()->isVisible());
    EXPECT_EQ(w.similarWordsTable()->rowCount(), 1);
    EXPECT_TRUE(w.showingSimilarWords());
    // The same string again in the same mode: closed.
    w.setSearchString(QStringLiteral("ships"));
    // The drawer is open for "ships" with similar words. Asking for just that again closes it, so
    // the command works as a switch; string and mode both have to match.
    w.similarWords();
    EXPECT_FALSE(w.similarWordsDrawer()->isVisible());
    // Nothing to show: the drawer stays closed, quality 0.
    w.showResults(std::nullopt, QStringLiteral("none"), true, 0.5f, 10, 25);
    // Context words were asked for, which otherwise gives a quality, but without a list there is
    // nothing to measure and nothing to open.
    EXPECT_FALSE(w.similarWordsDrawer()->isVisible());
    EXPECT_EQ(w.quality(), 0.0f);
}

TEST_F(SearchWindowTest, SwitchesStoreTheComparison)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // The value is 1, plus 2 for ignoring umlauts, plus 4 for fuzzy: both give 1 + 2 + 4 = 7,
    // fuzzy alone 1 + 4 = 5. The last row stays stored and is what the new window at the end must
    // show.
    struct Case {
        bool umlauts, fuzzy;
        int comparison;
    } cases[] = {{true, true, 7}, {false, false, 1}, {true, false, 3}, {false, true, 5}};
    SearchWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comparison);
        // Changing a switch is enough to store the comparison; no search has to follow.
        w.settingIgnoreUmlauts()->setChecked(c.umlauts);
        w.settingFuzzy()->setChecked(c.fuzzy);
        EXPECT_EQ(int(w.searchComparison()), c.comparison);
        EXPECT_EQ(KBase2::searchComparison(defaults), c.comparison);
    }
    // The choice of field is stored in the same way, as soon as the menu changes.
    w.settingSearchWhat()->setCurrentIndex(w.settingSearchWhat()->findData(int(KFindTitle)));
    EXPECT_EQ(KBase2::searchWhat(defaults), int(KFindTitle));
    // A new window starts from what was stored.
    SearchWindow again;
    EXPECT_EQ(again.searchWhat(), quint32(KFindTitle));
    // Both switches come from the last row of the table, 5: fuzzy on, umlauts not ignored.
    EXPECT_TRUE(again.settingFuzzy()->isChecked());
    EXPECT_FALSE(again.settingIgnoreUmlauts()->isChecked());
}

TEST_F(SearchWindowTest, LayoutsAndColumnSets)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    SearchWindow w;
    w.resize(900, 700);
    w.show();
    // The names run opposite ways. setVertical(false) stacks the panes, which for Qt is a vertical
    // splitter, and setVertical(true) puts them side by side in a horizontal one.
    w.setVertical(false);
    // Lets the pending layout work run, since the splitter sizes are read right after.
    QApplication::processEvents();
    EXPECT_EQ(w.splitView()->orientation(), Qt::Vertical);
    EXPECT_EQ(w.splitView()->sizes().value(0), SearchWindow::kStackedHeight);
    EXPECT_EQ(w.resultsView()->tableModel().columnIdentifiers(),
              (QStringList{"flags", "titleLocation", "signal", "modification", "kind", "size"}));
    w.setVertical(true);
    EXPECT_EQ(w.splitView()->orientation(), Qt::Horizontal);
    EXPECT_EQ(w.resultsView()->tableModel().columnIdentifiers(),
              (QStringList{"flags", "titleLocation", "signal", "kind"}));

    // Stored sets and sizes win.
    defaults.setObject(QVariantList{QStringLiteral("size")},
                       QStringLiteral("SearchWindowColumnsVertical"));
    // The window is made 1600 wide after this because a first pane of 900 would not fit into the
    // earlier width of 900.
    defaults.setInteger(900, QStringLiteral("SearchWindow-SplitWidth"));
    w.resize(1600, 700);

    // The window is side by side already. Setting the same layout again must still read the stored
    // columns and size.
    w.setVertical(true);
    QApplication::processEvents();
    // Only "size" was stored, yet the title and the signal are there as well: the window adds
    // these two to the stored set.
    EXPECT_EQ(w.resultsView()->tableModel().columnIdentifiers(),
              (QStringList{"titleLocation", "signal", "size"}));
    EXPECT_EQ(w.splitView()->sizes().value(0), 900);

    // The layout saved and toggled; the selected result stays selected.
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    w.selectDocumentAtRow(1);
    // The record is kept rather than the row, because the selection is compared by record after
    // the layout has changed.
    KRecord* selected = w.resultAtRow(1);
    w.toggleWideScreen();
    EXPECT_EQ(w.selectedResults(), QList<KRecord*>{selected});
    EXPECT_FALSE(w.isVertical());
    EXPECT_TRUE(ZaroPreferences::standardPreferences().wideScreenSearch());
    // The width of the side-by-side layout has a key of its own and must survive the switch to the
    // stacked one.
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("SearchWindow-SplitWidth")), 900);
    platform::ActionItem wide(QStringLiteral("Wide"), QStringLiteral("toggleWideScreen:"));
    EXPECT_TRUE(w.validateMenuItem(&wide));
    EXPECT_EQ(wide.state(), 0) << "stacked now";

    // Another frame name: its own split size, the stored layout.
    defaults.setInteger(300, QStringLiteral("SearchWindow-1-SplitHeight"));
    // Set before the second window is made, so that it starts stacked and the stored height, not a
    // width, applies to it.
    ZaroPreferences::standardPreferences().setWideScreenSearch(false);
    SearchWindow other;
    // The frame name is the front part of the size keys: "SearchWindow-1" leads to
    // "SearchWindow-1-SplitHeight" and its 300, apart from the sizes of the first window.
    other.setFrameAutosaveName(QStringLiteral("SearchWindow-1"), QSizeF(900, 700));
    other.resize(900, 700);
    other.show();
    QApplication::processEvents();
    EXPECT_FALSE(other.isVertical());
    EXPECT_EQ(other.splitView()->sizes().value(0), 300);
}

TEST_F(SearchWindowTest, FocusCycleSelectsTheFirstResult)
{
    SearchWindow w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    // With nothing selected, the row 0 checked below can only come from the focus step itself.
    w.resultsView()->clearSelection();
    w.searchField()->setFocus();
    QTest::keyClick(w.searchField(), Qt::Key_Tab, Qt::AltModifier);
    EXPECT_EQ(w.focusWidget(), w.resultsView());
    EXPECT_EQ(w.selectedRow(), 0);
    // Back with Shift+F6.
    QTest::keyClick(w.resultsView(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(w.focusWidget(), w.searchField());
    // Row 2 is chosen because it differs from row 0, which the step would pick if it ignored an
    // existing selection.
    w.selectDocumentAtRow(2);
    QTest::keyClick(w.searchField(), Qt::Key_F6);
    EXPECT_EQ(w.focusWidget(), w.resultsView());
    EXPECT_EQ(w.selectedRow(), 2) << "a selection is kept";

    // With a result shown, its view comes next, then the field again.
    w.selectionDidChange();
    // The view the tab offers for the keyboard; it exists because the result was shown at once by
    // the call above.
    QWidget* shown = w.currentZaroTab()->responderView();
    ASSERT_TRUE(shown);
    QTest::keyClick(w.resultsView(), Qt::Key_F6);
    EXPECT_TRUE(ZaroWindow::responderIsView(w.focusWidget(), shown));
    // The key is sent to whichever widget has the focus now, which need not be the shown view
    // itself.
    QTest::keyClick(w.focusWidget(), Qt::Key_F6);
    EXPECT_EQ(w.focusWidget(), w.searchField());
}

TEST_F(SearchWindowTest, SavingASearch)
{
    SearchWindow w;
    w.setSearchString(QStringLiteral("ships"));
    w.settingLabel()->setCurrentIndex(w.settingLabel()->findData(2));
    w.search();
    EXPECT_TRUE(w.saveSearchBtn()->isEnabled());
    // Kept to be compared with what the saved smart group finds by itself.
    const QStringList found = sorted(resultTitles(w));
    ASSERT_FALSE(found.isEmpty());

    // Cancelled: nothing is made.
    sheets.nameAnswer = {0, QString()};
    // A marker that is not null and is never followed. The callback must run and replace it with
    // null; had it started as null, a callback that was never called would go unnoticed.
    KRecord* saved = reinterpret_cast<KRecord*>(1);
    w.saveSearchThen([&](KRecord* record) { saved = record; });
    EXPECT_EQ(saved, nullptr);
    ASSERT_EQ(sheets.names.size(), 1);
    EXPECT_EQ(sheets.names.first().description, QStringLiteral("Save Search:"));
    // The search term is offered as the name.
    EXPECT_EQ(sheets.names.first().string, QStringLiteral("ships"));

    // The first value is the answer of the sheet: 1 accepts the name, while the 0 above cancelled.
    sheets.nameAnswer = {1, QStringLiteral("Ship notes")};
    w.saveSearchThen([&](KRecord* record) { saved = record; });
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title(), QStringLiteral("Ship notes"));
    EXPECT_TRUE(saved->isSmartGroup());
    SmartGroupRef group = std::dynamic_pointer_cast<SmartGroup>(saved->smartGroup());
    ASSERT_TRUE(group);
    // Runs the saved group against the database without the window. It finds the same titles only
    // if the term and the label filter were both saved.
    EXPECT_EQ(sorted(titles(db->findSmartGroup(group.get(), saved, nullptr))), found);

    // The database closes while the name is asked: nothing is made, nothing breaks.
    sheets.deferNames = true;
    // With deferred names the answer is held back in pendingName, which leaves time to remove the
    // database between the question and the answer.
    saved = reinterpret_cast<KRecord*>(1);
    w.saveSearchThen([&](KRecord* record) { saved = record; });
    ASSERT_TRUE(sheets.pendingName);
    KBase2::removeKBase(db);
    // The name is accepted, but its database is gone by now. The callback must still run, with
    // null.
    sheets.pendingName(platform::PanelOKButton, QStringLiteral("Too late"));
    EXPECT_EQ(saved, nullptr);
    // The fixture's database is put back for the teardown.
    KBase2::addKBase(db);
}

TEST_F(SearchWindowTest, SavingNeedsAWritableDatabase)
{
    // Two reasons why a search cannot be saved: the current database takes no changes, or there is
    // none at all.
    struct Case {
        const char* what;
        bool readOnly;
        bool none;
    } cases[] = {{"read-only database", true, false}, {"no database", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KBase2* other = nullptr;
        if (c.readOnly) {
            other = openDatabase(QStringLiteral("Work.zrBase2"), true);
            ASSERT_TRUE(other && other->readOnly());
            KBase2::addKBase(other);
            KBase2::setCurrentKBase(other);
        } else {
            KBase2::removeKBase(db);
            // Removing the only open database must leave no current one, or this case would test
            // the wrong thing.
            ASSERT_EQ(KBase2::currentKBase(), nullptr);
        }
        SearchWindow w;
        w.setSearchString(QStringLiteral("ships"));
        w.search();
        EXPECT_FALSE(w.saveSearchBtn()->isEnabled());
        EXPECT_FALSE(w.canSaveSearch());
        // These beeps are counted by the window itself, not by the platform counter the other
        // tests read.
        const quint64 beeps = w.beepCount();
        // Empties the list, so that a name asked for in one round cannot be mistaken for one of
        // the next.
        sheets.names.clear();
        KRecord* saved = reinterpret_cast<KRecord*>(1);
        // A refusal takes the same way as a cancelled name: the callback still runs and gets null,
        // so a caller can rely on an answer.
        w.saveSearchThen([&](KRecord* record) { saved = record; });
        EXPECT_EQ(saved, nullptr);
        EXPECT_TRUE(sheets.names.isEmpty()) << "no name is asked";
        EXPECT_EQ(w.beepCount(), beeps + 1);
        // Back to the writable one.
        if (other) KBase2::removeKBase(other);
        KBase2::addKBase(db);
        KBase2::setCurrentKBase(db);
    }
}

TEST_F(SearchWindowTest, AResultOpensInAStaticTab)
{
    SearchWindow w;
    w.resize(900, 700);
    w.show();
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    const int row = rowOf(w, QStringLiteral("Harbour"));
    ASSERT_GE(row, 0);
    w.selectDocumentAtRow(row);
    // Shown a quarter second after the click, not before.
    clock.advance(0.2);
    EXPECT_EQ(w.currentZaroTab()->record(), nullptr);
    // 0.2 and 0.06 make 0.26, just past the quarter second. The pair of steps fixes the delay from
    // both sides.
    clock.advance(0.06);
    ASSERT_EQ(w.currentZaroTab()->record(), harbour);
    EXPECT_FALSE(w.currentZaroTab()->isEditable()) << "search results are read-only";
    EXPECT_EQ(w.title(), QStringLiteral("Search - ships")) << "the tab does not title the window";
    // False means that nothing had to change. Further down the same call returns true, where it
    // has to switch to another tab.
    EXPECT_FALSE(w.openContentInSameWindow(QVariant::fromValue(harbour))) << "already shown";

    // Two selected: the tab shows how many.
    w.resultsView()->selectAll();
    // All three results are now selected. The tab lets go of "Harbour" and shows its empty view
    // instead of picking one of them.
    clock.advance(0.3);
    EXPECT_EQ(w.currentZaroTab()->record(), nullptr);
    ASSERT_TRUE(w.currentZaroTab()->emptyView());
    EXPECT_EQ(w.selectedRecordsForView(nullptr).size(), 3);

    // A new tab; the result goes into the first empty tab.
    ZaroTab* first = w.currentZaroTab();
    // The first tab has just been emptied by the multiple selection and the new one is empty too,
    // so both could take the next result.
    w.newTab();
    ASSERT_EQ(w.zaroTabs().size(), 2);
    ZaroTab* second = w.currentZaroTab();
    EXPECT_NE(second, first);
    w.selectDocumentAtRow(row);
    clock.advance(0.3);
    // The result goes to the first empty tab in order, even though the newer tab was the current
    // one.
    EXPECT_EQ(w.currentZaroTab(), first);
    ASSERT_EQ(first->record(), harbour);
    // A record another tab shows: that tab is chosen.
    w.selectTab(second);
    EXPECT_TRUE(w.openContentInSameWindow(QVariant::fromValue(harbour)));
    EXPECT_EQ(w.currentZaroTab(), first);
    // Choosing the other tab must not also load the record here.
    EXPECT_EQ(second->record(), nullptr);

    // With the content pane collapsed nothing opens.
    w.splitView()->setSizes({700, 0});
    // The second pane was given the size 0, which counts as not visible.
    EXPECT_FALSE(w.contentVisible());
    w.selectDocumentAtRow(rowOf(w, QStringLiteral("Ships")));
    clock.advance(0.3);
    // The tab still has the earlier record, so the click on "Ships" was ignored and not just
    // delayed.
    EXPECT_EQ(w.currentZaroTab()->record(), harbour);
}

TEST_F(SearchWindowTest, Screenshot)
{
    SearchWindow w;
    w.resize(1000, 720);
    w.show();
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    w.selectDocumentAtRow(rowOf(w, QStringLiteral("Harbour")));
    // Shows the selected result without waiting for the click delay, so that it is in the picture.
    w.selectionDidChange();
    // The layout has to settle before the window is drawn into an image.
    QApplication::processEvents();
    zarotest::keepScreenshot(QStringLiteral("SearchWindow"), w.grab().toImage());
    w.setVertical(true);
    QApplication::processEvents();
    zarotest::keepScreenshot(QStringLiteral("SearchWindowWide"), w.grab().toImage());

    // The drawer with the database's own words like the search string.
    w.setVertical(false);
    w.setSearchString(QStringLiteral("ship"));
    w.similarWords();
    QApplication::processEvents();
    EXPECT_TRUE(w.showingSimilarWords());
    // Unlike in the drawer test above, no rows are filled in by hand, so at least one word must
    // come from the database.
    EXPECT_GT(w.similarWordsTable()->rowCount(), 0);
    zarotest::keepScreenshot(QStringLiteral("SearchWindowSimilarWords"), w.grab().toImage());
}

} // namespace
