// The toolbar's search field over the window's database: where the results
// stand in each mode, what comes back when the search is cleared, a result
// shown like any record, and the word when nothing was found.
#include "tests/browserwindow/BrowserWindowTestSupport.h"

#include "Zaro/browser/BrowserSearchField.h"
#include "Zaro/record/SmartGroup.h"
#include "frameworks/kernel/DatabaseNets.h"
#include "platform/gui/Sheets.h"
#include "tests/support/TestImages.h"

#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolBar>
#include <gtest/gtest.h>

using namespace browsertest;

namespace {

class RecordingSheets : public platform::SheetPresenter {
public:
    RecordingSheets() { platform::setSheetPresenter(this); }
    ~RecordingSheets() override { platform::setSheetPresenter(nullptr); }
    void presentAlert(QWidget*, const platform::AlertRequest& request,
                      platform::AlertCompletion completion) override
    {
        alerts << request;
        completion(platform::AlertDefaultReturn);
    }
    void presentSavePanel(QWidget*, const platform::SavePanelRequest&,
                          platform::SavePanelCompletion completion) override
    {
        completion(platform::PanelCancelButton, QString());
    }
    // Named with the given name; cancelled without one.
    void presentNameEditor(QWidget*, const platform::NameEditorRequest& request,
                           platform::NameEditorCompletion completion) override
    {
        names << request;
        completion(name.isEmpty() ? 0 : 1, name);
    }
    QList<platform::AlertRequest> alerts;
    QList<platform::NameEditorRequest> names;
    QString name;
};

class BrowserSearchTest : public BrowserWindowTest {
protected:
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        if (HasFatalFailure()) return;
        // The nets as the opener sets them, the records' words indexed.
        kernel::configureDatabaseNets(*kbase->brain());
        const std::pair<KRecord*, const char*> texts[] = {
            {grey, "Tall grey bird at the lake."},  {night, "Seen at dusk near the reeds."},
            {crane, "Cranes migrate in autumn."},   {page, "Lake Reeds"},
            {reed, "Reed beds shelter many birds."}, {inbox, "Call the ranger."}};
        for (const auto& [record, text] : texts) {
            record->setIndexedString(record->title(), KTitleNetID);
            record->setIndexedString(QString::fromLatin1(text), KTextNetID);
        }
        platform::UserDefaults::standardUserDefaults().removeObjectForKey("SearchHistory");
    }
    BrowserSearchField* field() const
    {
        return qobject_cast<BrowserSearchField*>(window->toolbarViewForKey(QStringLiteral("search")));
    }
    // Types the term as a user does and waits out the typing delay.
    void type(const QString& term)
    {
        QTest::keyClicks(field(), term);
        advance(1.0);
    }
    void clearField()
    {
        field()->selectAll();
        QTest::keyClick(field(), Qt::Key_Backspace);
        advance(1.0);
    }
    QStringList resultTitles() const
    {
        QStringList titles;
        DataSource& source = window->searchResults()->tableModel().dataSource();
        for (qsizetype row = 0; row < source.numberOfRows(); ++row)
            titles << source.recordAtIndex(row)->title();
        titles.sort();
        return titles;
    }
    // The field's options menu as it pops up, and its item that saves the
    // search, validated by the window.
    QAction* saveSearchItem() const
    {
        QMenu* menu = field()->optionsMenu();
        Q_EMIT menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (auto* item = qobject_cast<platform::ActionItem*>(action))
                if (item->selector() == QLatin1String("saveSearch:")) return item;
        return nullptr;
    }
    RecordingSheets sheets;
};

// Where the results stand, and which pane they stand in for.
struct Placement {
    unsigned mode;
    const char* name;
};
void PrintTo(const Placement& c, std::ostream* os) { *os << c.name; }

class BrowserSearchPlacement : public BrowserSearchTest,
                               public ::testing::WithParamInterface<Placement> {};

TEST_P(BrowserSearchPlacement, ResultsTakeTheModesPaneAndGiveItBack)
{
    const Placement c = GetParam();
    KRecord* container = c.mode == 5 ? root : birds;
    CountingBrowser& w = open(container, c.mode);
    if (c.mode == 5) {
        select(w.splitListView(), {birds});
        advance(0.3);
        ASSERT_NE(w.threePaneListView(), nullptr);
    }
    ASSERT_NE(field(), nullptr);
    EXPECT_TRUE(w.toolbar()->isAncestorOf(field()));
    EXPECT_EQ(w.toolbarViewForKey(QStringLiteral("nothing")), nullptr);

    // What each mode shows in the place the results take.
    QWidget* former = nullptr;
    QSplitter* split = nullptr;
    switch (c.mode) {
    case 0:
        split = w.listSearchSplitView();
        break;
    case 2:
        former = w.columnViewContainer();
        split = w.splitView();
        break;
    case 3:
        split = w.browserSplitView();
        break;
    case 5:
        former = w.threePaneListView();
        split = w.threePaneSplitView();
        break;
    }
    ASSERT_NE(split, nullptr);
    if (former) {
        ASSERT_GE(split->indexOf(former), 0);
    }

    type(QStringLiteral("heron"));
    ASSERT_TRUE(w.isSearchVisible());
    EXPECT_TRUE(w.searchResults()->isVisible());
    EXPECT_GE(split->indexOf(w.searchResults()), 0);
    if (former) {
        EXPECT_LT(split->indexOf(former), 0);
        EXPECT_FALSE(former->isVisible());
    } else {
        // Above the view, which stays.
        EXPECT_EQ(split->indexOf(w.searchResults()), 0);
        EXPECT_EQ(split->count(), 2);
    }
    // Prefix search while typing: both herons, nothing else.
    EXPECT_EQ(resultTitles(), QStringList({"Grey heron", "Night heron"}));
    zarotest::keepScreenshot(QStringLiteral("browser-search-%1").arg(c.name), w.grab().toImage());

    clearField();
    EXPECT_FALSE(w.isSearchVisible());
    EXPECT_FALSE(w.searchResults()->isVisible());
    EXPECT_LT(split->indexOf(w.searchResults()), 0);
    if (former) {
        EXPECT_GE(split->indexOf(former), 0);
        EXPECT_TRUE(former->isVisible());
    }
    EXPECT_EQ(w.searchResults()->model()->rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, BrowserSearchPlacement,
                         ::testing::Values(Placement{0, "List"}, Placement{2, "Columns"},
                                           Placement{3, "Split"}, Placement{5, "ThreePanes"}),
                         zarotest::ParamName());

TEST_F(BrowserSearchTest, ASelectedResultShowsInTheContentPane)
{
    CountingBrowser& w = open(birds, 3);
    type(QStringLiteral("crane"));
    ASSERT_TRUE(w.isSearchVisible());
    ASSERT_EQ(resultTitles(), QStringList({"Crane notes"}));
    // A single hit is selected by itself and shown.
    advance(0.3);
    EXPECT_EQ(w.searchResults()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(shown(), crane);

    clearField();
    type(QStringLiteral("reed"));
    ASSERT_EQ(resultTitles(), QStringList({"Lake page", "Night heron", "Reed beds"}));
    DataSource& source = w.searchResults()->tableModel().dataSource();
    int row = -1;
    for (int i = 0; i < int(source.numberOfRows()); ++i)
        if (source.recordAtIndex(i) == reed) row = i;
    ASSERT_GE(row, 0);
    w.searchResults()->selectRow(row);
    advance(0.3);
    EXPECT_EQ(shown(), reed);
}

TEST_F(BrowserSearchTest, TheStatusLineTellsOfTheSearchAtOnce)
{
    CountingBrowser& w = open(birds, 3);
    select(w.splitListView(), {crane});
    advance(0.3);
    ASSERT_TRUE(w.statusText().contains(QStringLiteral("Crane notes")));
    // Two hits: none is selected for the user, so no selection change
    // brings the line up to date.
    type(QStringLiteral("heron"));
    ASSERT_EQ(resultTitles(), QStringList({"Grey heron", "Night heron"}));
    ASSERT_TRUE(w.searchResults()->selectionModel()->selectedRows().isEmpty());
    const QString info = w.searchResults()->tableModel().dataSource().searchInfo();
    EXPECT_TRUE(info.startsWith(QStringLiteral("2 items found ("))) << qPrintable(info);
    EXPECT_EQ(w.statusText(), info);
}

TEST_F(BrowserSearchTest, NothingFoundSaysSoOnlyWhenAskedWithReturn)
{
    CountingBrowser& w = open(birds, 3);
    // Typing that finds nothing stays quiet.
    type(QStringLiteral("zebra"));
    EXPECT_TRUE(sheets.alerts.isEmpty());
    EXPECT_EQ(w.searchResults()->model()->rowCount(), 0);

    QTest::keyClick(field(), Qt::Key_Return);
    advance(1.0);
    ASSERT_EQ(sheets.alerts.size(), 1);
    EXPECT_EQ(sheets.alerts[0].message, QStringLiteral("No items found!"));
    EXPECT_EQ(sheets.alerts[0].title, QStringLiteral("Search"));
    EXPECT_FALSE(w.isSearchVisible());
    // The former pane is back and still shows the group.
    EXPECT_GE(w.splitView()->indexOf(w.splitListView()), 0);
    EXPECT_TRUE(w.splitListView()->isVisible());

    // Return on a term that matches shows the results, without a word.
    field()->clear();
    QTest::keyClicks(field(), QStringLiteral("heron"));
    QTest::keyClick(field(), Qt::Key_Return);
    advance(1.0);
    EXPECT_EQ(sheets.alerts.size(), 1);
    EXPECT_TRUE(w.isSearchVisible());
    EXPECT_EQ(resultTitles(), QStringList({"Grey heron", "Night heron"}));
}

TEST_F(BrowserSearchTest, SwitchingModesPutsTheFormerPaneBack)
{
    CountingBrowser& w = open(birds, 2);
    type(QStringLiteral("heron"));
    ASSERT_TRUE(w.isSearchVisible());
    platform::ActionItem item(QStringLiteral("mode"), QStringLiteral("setBrowserView:"), nullptr, 3);
    w.performAction(QStringLiteral("setBrowserView:"), &item);
    advance(0.3);
    EXPECT_FALSE(w.isSearchVisible());
    EXPECT_FALSE(w.searchResults()->isVisible());
    EXPECT_GE(w.splitView()->indexOf(w.splitListView()), 0);
    EXPECT_TRUE(field()->text().isEmpty());
    // The field searches again in the new mode.
    type(QStringLiteral("heron"));
    EXPECT_TRUE(w.isSearchVisible());
    EXPECT_GE(w.browserSplitView()->indexOf(w.searchResults()), 0);
}

// Saving the field's search as a smart group from the field's menu: only
// with a term and a database that takes it; the group keeps the term, the
// scope and, limited to the selection, the shown container.
TEST_F(BrowserSearchTest, TheFieldsMenuSavesTheSearchAsASmartGroup)
{
    open(birds, 3);
    QAction* save = saveSearchItem();
    ASSERT_NE(save, nullptr) << "the field's menu offers to save the search";
    EXPECT_FALSE(save->isEnabled()) << "nothing typed, nothing to save";

    type(QStringLiteral("heron"));
    save = saveSearchItem();
    ASSERT_TRUE(save->isEnabled());
    zarotest::keepScreenshot(QStringLiteral("browser-search-field-menu"),
                             field()->optionsMenu()->grab().toImage());
    // Cancelled: nothing is made.
    save->trigger();
    settle();
    ASSERT_EQ(sheets.names.size(), 1);
    EXPECT_EQ(sheets.names[0].description, QStringLiteral("Save Search:"));
    EXPECT_EQ(sheets.names[0].string, QStringLiteral("heron"));
    EXPECT_TRUE(kbase->incomingGroup()
                    ->childrenWhoseTitleIsEqualToString(QStringLiteral("heron"))
                    .isEmpty());

    const struct {
        bool inSelection;
        const char* name;
        KRecord* group;
    } cases[] = {{false, "Herons anywhere", nullptr}, {true, "Herons among birds", birds}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inSelection) field()->setSearch(BrowserSearchField::kInSelection);
        sheets.name = QString::fromLatin1(c.name);
        saveSearchItem()->trigger();
        settle();
        const QList<KRecord*> made =
            kbase->incomingGroup()->childrenWhoseTitleIsEqualToString(sheets.name);
        ASSERT_EQ(made.size(), 1) << "the smart group is in the database";
        ASSERT_TRUE(made[0]->isSmartGroup());
        const auto condition = std::dynamic_pointer_cast<SmartGroup>(made[0]->smartGroup());
        ASSERT_TRUE(condition);
        EXPECT_EQ(condition->all(), QStringLiteral("heron"));
        EXPECT_EQ(condition->groupUUID(), c.group ? c.group->UUID() : QString());
    }

    // A database that takes nothing: the item is off.
    KBase2* archive = openDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(archive && archive->readOnly());
    KBase2::addKBase(archive);
    open(archive->rootGroup(), 3);
    type(QStringLiteral("heron"));
    EXPECT_FALSE(saveSearchItem()->isEnabled());
}

} // namespace
