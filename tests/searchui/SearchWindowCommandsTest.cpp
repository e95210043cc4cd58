// The search window's commands: sorting the results and its menu states,
// showing and hiding columns, the recent searches of the search field,
// Escape while a result is renamed, help, synchronising and exporting
// through the application, double clicks, and a database that closes.

#include "tests/searchui/SearchWindowTestSupport.h"

#include "Zaro/gui/HelpWindow.h"
#include "Zaro/searchui/SearchEditorPanel.h"
#include "platform/Workspace.h"
#include "platform/gui/WindowSettings.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

namespace {

// Records each request in the order it arrives and carries nothing out, so a test can read back
// what was asked, who asked and for which window.
class FakeDelegate : public SearchWindowDelegate {
public:
    void synchronizeFiles(QObject* sender, QWidget* window) override { calls << Call{"sync", sender, window}; }
    void exportFiles(QObject* sender, QWidget* window) override { calls << Call{"export", sender, window}; }
    // An open request names no window, so the entry keeps null there; only the sender can be
    // checked.
    void doubleClickOpen(QObject* sender) override { calls << Call{"open", sender, nullptr}; }
    struct Call {
        QString what;
        QObject* sender;
        QWidget* window;
    };
    QList<Call> calls;
};

// Collects the addresses instead of opening them and reports success, so code under test goes on
// as if a browser had opened.
class FakeWorkspace : public platform::Workspace {
public:
    bool openURL(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

class SearchWindowCommandsTest : public searchwin::SearchWindowTest {
protected:
    // A fatal failure in the base SetUp only returns from that function. The check keeps the fakes
    // from being installed over a half-built fixture; TearDown still runs afterwards.
    void SetUp() override
    {
        SearchWindowTest::SetUp();
        if (HasFatalFailure()) return;
        SearchWindowDelegate::setShared(&delegate);
        platform::Workspace::setShared(&workspace);
    }
    // The shared pointers refer to members of this fixture, so they are cleared before the fixture
    // is destroyed. Otherwise the next test would reach a dead delegate or workspace.
    void TearDown() override
    {
        SearchWindowDelegate::setShared(nullptr);
        platform::Workspace::setShared(nullptr);
        SearchWindowTest::TearDown();
    }
    // The selector and the tag tell the command; the text plays no part. The parent owns the item,
    // so the tests never delete one themselves.
    static platform::ActionItem* item(QObject* parent, const char* selector, int tag = 0)
    {
        return new platform::ActionItem(QStringLiteral("item"), QString::fromLatin1(selector), parent, tag);
    }
    // Separators become "-", so one list comparison checks the entries, their order and where the
    // groups divide.
    static QStringList menuTexts(QMenu* menu)
    {
        QStringList out;
        for (QAction* action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }
    FakeDelegate delegate;
    FakeWorkspace workspace;
};

TEST_F(SearchWindowCommandsTest, SortingTheResults)
{
    // A fourth text with "ships" in it. Its title begins with an umlaut, which is what makes the
    // two umlaut orders below differ.
    content(QStringLiteral("Ölhafen"), QStringLiteral("Oil ships dock here."));
    SearchWindow w;
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    ASSERT_EQ(w.numberOfResults(), 4);
    w.selectDocumentAtRow(rowOf(w, QStringLiteral("Ships")));
    QObject parent;
    // This is the order with Ö read as O: H, O, S. "Ships" comes before "Shipyard" because their
    // fifth letters are s and y.
    const QStringList ascending = {"Harbour", "Ölhafen", "Ships", "Shipyard"};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());

    // By title, the direction kept (relevance runs highest first).
    w.setSorting(item(&parent, "setSorting:", 0));
    EXPECT_EQ(resultTitles(w), descending);
    w.setAscending();
    EXPECT_EQ(resultTitles(w), ascending);
    // The record stays selected, not the row: "Ships" is at row 1 in the descending order and at
    // row 2 in the ascending one.
    EXPECT_EQ(w.selectedResults().value(0)->title(), QStringLiteral("Ships")) << "the selection follows";
    QHeaderView* header = w.resultsView()->horizontalHeader();
    // The column is looked up by its identifier, since its position depends on the column set in
    // use.
    EXPECT_EQ(header->sortIndicatorSection(),
              w.resultsView()->tableModel().columnOfIdentifier(QStringLiteral("titleLocation")));
    w.setDescending();
    EXPECT_EQ(resultTitles(w), descending);
    w.setAscending();

    // Umlauts as their base letters, or after every plain letter.
    w.setIgnoresUmlauts();
    // The command takes no value and flips the stored preference: the first call turns it off, the
    // second on again. With it off "Ölhafen" moves from second place to last. The test relies on
    // the preference being on at the start.
    EXPECT_FALSE(ZaroPreferences::standardPreferences().sortingIgnoresUmlauts());
    EXPECT_EQ(resultTitles(w).last(), QStringLiteral("Ölhafen"));
    w.setIgnoresUmlauts();
    EXPECT_TRUE(ZaroPreferences::standardPreferences().sortingIgnoresUmlauts());
    EXPECT_EQ(resultTitles(w), ascending);

    // The unsorted code sorts nothing and is never offered.
    w.setSorting(item(&parent, "setSorting:", 7));
    EXPECT_EQ(resultTitles(w), ascending);

    // The expected states follow from the steps above: sorted by title (tag 0), ascending, umlauts
    // ignored. Changing the last sorting step above means changing this table too.
    struct Case {
        const char* selector;
        int tag;
        bool enabled;
        int state;
    } cases[] = {
        {"setSorting:", 0, true, 1},   {"setSorting:", 4, true, 0},
        {"setSorting:", 7, false, 0},  {"setAscending:", 0, true, 1},
        {"setDescending:", 0, true, 0}, {"setIgnoresUmlauts:", 0, true, 1},
        {"toolbarSearch:", 0, true, 0},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message. The tag is part of it because "setSorting:" occurs
        // with several tags.
        SCOPED_TRACE(std::string(c.selector) + " " + std::to_string(c.tag));
        platform::ActionItem* menuItem = item(&parent, c.selector, c.tag);
        // Validation does two things: it returns whether the item is enabled and writes the tick
        // into the item. The state can therefore be read only after this call.
        EXPECT_EQ(w.validateMenuItem(menuItem), c.enabled);
        EXPECT_EQ(menuItem->state(), c.state);
    }
}

TEST_F(SearchWindowCommandsTest, ShowingAndHidingColumns)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    QObject parent;
    // The tags by which a column item names its column. The checks below tie 4 to "size" and 8 to
    // "comment".
    const int size = 4, comment = 8;
    {
        // The inner scope destroys this window before the defaults are read and a second window is
        // made, so the second one can learn the columns only from what was stored.
        SearchWindow w; // stacked
        ASSERT_TRUE(w.resultsView()->tableModel().columnIdentifiers().contains(QStringLiteral("size")));
        platform::ActionItem* sizeItem = item(&parent, "toggleColumn:", size);
        EXPECT_TRUE(w.validateMenuItem(sizeItem));
        EXPECT_EQ(sizeItem->state(), 1);
        // One command works both ways, by what is shown at the moment: "size" is visible and goes,
        // "comment" is hidden and comes.
        w.toggleColumn(sizeItem);
        w.toggleColumn(item(&parent, "toggleColumn:", comment));
        // Kept for the comparison after the trip to the other layout and back, which must bring
        // the same columns in the same order.
        const QStringList shown = w.resultsView()->tableModel().columnIdentifiers();
        EXPECT_FALSE(shown.contains(QStringLiteral("size")));
        EXPECT_TRUE(shown.contains(QStringLiteral("comment")));
        EXPECT_TRUE(w.validateMenuItem(sizeItem));
        EXPECT_EQ(sizeItem->state(), 0);
        EXPECT_FALSE(w.validateMenuItem(item(&parent, "toggleColumn:", 50))) << "no such column";
        // The side-by-side set is another one.
        w.setVertical(true);
        EXPECT_FALSE(w.resultsView()->tableModel().columnIdentifiers().contains(QStringLiteral("comment")));
        w.setVertical(false);
        EXPECT_EQ(w.resultsView()->tableModel().columnIdentifiers(), shown);
    }
    // "Horizontal" in the key belongs to the stacked layout, the one with setVertical(false). The
    // toggles above were made there, so they must be found under this key.
    const QStringList stored = platform::stringArrayForKey(QStringLiteral("SearchWindowColumnsHorizontal"),
                                                           QStringList(), &defaults);
    EXPECT_TRUE(stored.contains(QStringLiteral("comment")));
    EXPECT_FALSE(stored.contains(QStringLiteral("size")));
    SearchWindow again;
    EXPECT_TRUE(again.resultsView()->tableModel().columnIdentifiers().contains(QStringLiteral("comment")));
}

TEST_F(SearchWindowCommandsTest, RecentSearches)
{
    SearchWindow w;
    // "Rain" differs from "rain" only in case. It takes the place of the older entry and moves to
    // the front, so three searches leave two entries: "Rain", "ships".
    for (const char* term : {"rain", "ships", "Rain"}) {
        w.setSearchString(QString::fromLatin1(term));
        // The button is passed as the sender because a search without a sender is quiet and adds
        // nothing to the history.
        w.search(w.searchBtn());
    }
    // Brings the menu up to date with the history, as opening it would; it must come before the
    // entries are read.
    w.willPopUpMenu();
    EXPECT_EQ(menuTexts(w.searchFieldMenu()),
              (QStringList{"Rain", "ships", "-", "Clear Entries"}));
    // Index 1 is the second newest entry, "ships". Triggering it puts the term into the search
    // field.
    w.searchFieldMenu()->actions().value(1)->trigger();
    EXPECT_EQ(w.searchString(), QStringLiteral("ships"));
    // A recent-search item sent through the responder chain does the same.
    platform::ActionItem entry(QStringLiteral("Rain"), QStringLiteral("selectEntry:"));
    // The term is taken from the text of the item, which need not belong to the menu of the search
    // field.
    w.selectEntry(&entry);
    EXPECT_EQ(w.searchString(), QStringLiteral("Rain"));

    // The last action is "Clear Entries". It empties the stored history itself, not just this
    // menu.
    w.searchFieldMenu()->actions().last()->trigger();
    EXPECT_TRUE(ZaroPreferences::standardPreferences().searchHistory().isEmpty());
    w.willPopUpMenu();
    // An assertion that stops the test, because the next line takes the first action and needs one
    // to exist.
    ASSERT_EQ(menuTexts(w.searchFieldMenu()), QStringList{"No Entries"});
    EXPECT_FALSE(w.searchFieldMenu()->actions().first()->isEnabled());
}

TEST_F(SearchWindowCommandsTest, EscapeDropsARename)
{
    SearchWindow w;
    w.show();
    w.activateWindow();
    // Without an active window QApplication::focusWidget() would give no editor to type into, so
    // the test waits here first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    const int row = rowOf(w, QStringLiteral("Harbour"));
    w.selectDocumentAtRow(row);
    // False means there was no editor to close. The call must leave the selection alone, since the
    // rename below starts from it.
    EXPECT_FALSE(w.abortEditingIfCurrentEditor()) << "nothing is edited";
    ASSERT_TRUE(w.resultsView()->editSelection());
    ASSERT_TRUE(w.resultsView()->isEditing());
    QWidget* editor = QApplication::focusWidget();
    // Makes sure the focus really is in an editor inside the table. Otherwise the keys would be
    // typed into some other widget, or into none.
    ASSERT_TRUE(editor && w.resultsView()->viewport()->isAncestorOf(editor));
    // The text is typed but not confirmed, so at this point it exists only in the editor and
    // Escape can still drop it.
    QTest::keyClicks(editor, QStringLiteral(" renamed"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(w.resultsView()->isEditing());
    EXPECT_EQ(harbour->title(), QStringLiteral("Harbour"));
    // The focus must fall back to the table, so that the arrow keys go on working after a dropped
    // rename.
    EXPECT_EQ(w.focusWidget(), w.resultsView());

    // Escape elsewhere is left alone: the search field keeps its text.
    w.searchField()->setFocus();
    QTest::keyClick(w.searchField(), Qt::Key_Escape);
    EXPECT_EQ(w.searchString(), QStringLiteral("ships"));
}

TEST_F(SearchWindowCommandsTest, HelpOpensItsPage)
{
    SearchWindow w;
    // The counter may already stand above zero, so only the difference over the call is compared.
    const quint64 beeps = platform::beepCount();
    w.showHelp();
    EXPECT_EQ(platform::beepCount(), beeps);
    EXPECT_TRUE(workspace.opened.isEmpty()) << "the program's own help window shows it";
    HelpWindow* help = HelpWindow::shared();
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->currentUrl(), HelpWindow::urlOfPage(SearchWindow::kHelpAnchor));
    // The help window is shared by the whole program and would otherwise stay open for the tests
    // that follow.
    help->close();
}

TEST_F(SearchWindowCommandsTest, SynchronizeAndExportGoToTheApplication)
{
    SearchWindow w;
    QObject parent;
    platform::ActionItem* exportItem = item(&parent, "export:");
    platform::ActionItem* syncItem = item(&parent, "synchronize:");
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    // The export item and the sync item go through different validation calls, and both must
    // refuse while no result is selected.
    EXPECT_FALSE(w.validateUserInterfaceItem(exportItem)) << "nothing selected";
    EXPECT_FALSE(w.validateMenuItem(syncItem));
    w.selectDocumentAtRow(0);
    EXPECT_TRUE(w.validateUserInterfaceItem(exportItem));
    EXPECT_TRUE(w.validateMenuItem(syncItem));

    w.exportRecords(exportItem);
    w.synchronize(syncItem);
    // Guards the indexing below. The entries come in call order, so the export is at 0 and the
    // synchronisation at 1.
    ASSERT_EQ(delegate.calls.size(), 2);
    EXPECT_EQ(delegate.calls[0].what, QStringLiteral("export"));
    EXPECT_EQ(delegate.calls[0].sender, exportItem);
    EXPECT_EQ(delegate.calls[0].window, &w);
    EXPECT_EQ(delegate.calls[1].what, QStringLiteral("sync"));

    // A read-only database cannot be synchronised, only exported.
    KBase2* archive = openDatabase(QStringLiteral("Work.zrBase2"), true);
    // The second argument opened the file read-only. This is checked first, since the refusal
    // below would prove little for a writable database.
    ASSERT_TRUE(archive && archive->readOnly());
    KBase2::addKBase(archive);
    KBase2::setCurrentKBase(archive);
    // The selection was not touched since the item was last accepted; what changed is the current
    // database, so validation has to look at that as well.
    EXPECT_FALSE(w.validateUserInterfaceItem(syncItem));
    EXPECT_TRUE(w.validateUserInterfaceItem(exportItem));
    // Puts the fixture's own database back as the current one before the teardown.
    KBase2::removeKBase(archive);
    KBase2::setCurrentKBase(db);
}

TEST_F(SearchWindowCommandsTest, DoubleClickOpensThroughTheApplication)
{
    SearchWindow w;
    // The size leaves room for the content pane. With that pane collapsed a click opens nothing,
    // and the last check would pass for the wrong reason.
    w.resize(900, 700);
    w.show();
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    w.selectDocumentAtRow(rowOf(w, QStringLiteral("Harbour")));
    // Selecting the row has started the delayed opening in the tab. The double click hands the
    // result to the application and must also stop that delay.
    w.doubleClickAction();
    ASSERT_EQ(delegate.calls.size(), 1);
    EXPECT_EQ(delegate.calls[0].what, QStringLiteral("open"));
    EXPECT_EQ(delegate.calls[0].sender, w.resultsView());
    // The delay is a quarter second, so after 0.3 a click still pending would have shown its
    // record.
    clock.advance(0.3);
    EXPECT_EQ(w.currentZaroTab()->record(), nullptr) << "the pending click was cancelled";
}

TEST_F(SearchWindowCommandsTest, ReloadsAndAClosingDatabase)
{
    SearchWindow w;
    w.resize(900, 700);
    w.show();
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    ASSERT_EQ(w.numberOfResults(), 3);
    // A renamed result redraws.
    harbour->setTitle(QStringLiteral("Old harbour"));
    // The window learns of the new title through this call, which names the operation and the
    // records concerned. True says that it had something to update.
    EXPECT_TRUE(w.reloadViewsAfterOperation(KOperationTitle, {harbour}, {}));
    EXPECT_TRUE(resultTitles(w).contains(QStringLiteral("Old harbour")));

    // Searching in a group that then goes; the database closes.
    KBase2::CreateOptions group;
    group.type = GroupType;
    group.name = QStringLiteral("Ports");
    group.group = db->rootGroup();
    // The lock is held just for the creation of the group and released before the window is asked
    // anything.
    db->lockBrain();
    KRecord* ports = db->createContentOfType(group);
    db->unlockBrain();
    ASSERT_TRUE(ports);
    // Prepares the search-in menu. It is called after the group was made, so that the new group is
    // listed.
    w.willPopUpBtn();
    QAction* portsItem = nullptr;
    for (QAction* action : w.searchInMenu()->actions())
        if (action->text() == u"Ports") portsItem = action;
    ASSERT_TRUE(portsItem);
    w.settingsDidChange(portsItem);
    // The chosen menu action is passed as the sender, and the window takes the place to search
    // from it.
    EXPECT_EQ(w.searchWhere(), ports);
    EXPECT_EQ(w.settingSearchIn()->text(), QStringLiteral("Ports"));
    w.search();
    EXPECT_EQ(w.numberOfResults(), 0) << "nothing in the group";
    // The first entry stands for no restriction, so the group is given up and searchWhere()
    // returns null.
    w.settingsDidChange(w.searchInMenu()->actions().first());
    EXPECT_EQ(w.searchWhere(), nullptr);
    w.search();
    ASSERT_EQ(w.numberOfResults(), 3);
    w.selectDocumentAtRow(rowOf(w, QStringLiteral("Old harbour")));
    // Called directly, this shows the selected result at once, without the quarter second a click
    // waits.
    w.selectionDidChange();
    ASSERT_TRUE(w.currentZaroTab()->record());
    // Only the window is told; the fixture's database stays open. Results and tab both hold
    // records of that database, so the window has to let go of both.
    w.invalidateKBase(db);
    EXPECT_EQ(w.numberOfResults(), 0);
    EXPECT_EQ(w.numResults()->text(), QStringLiteral("No items found"));
    EXPECT_EQ(w.currentZaroTab()->record(), nullptr);
}

} // namespace
