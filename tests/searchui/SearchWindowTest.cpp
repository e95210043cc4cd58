// The search window offscreen over a real database: its title, searching
// with filters, navigation that wraps, the words drawer and the search
// string it writes, the comparison stored class-wide, the stacked and
// side-by-side layouts with their column sets, the focus cycle, and saving
// a search as a smart group that finds what the search found.

#include "Zaro/searchui/SearchWindow.h"
#include "Zaro/record/SmartGroup.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Keys.h"
#include "tests/search/SearchTestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTableWidget>
#include <gtest/gtest.h>

namespace {

class SearchWindowTest : public searchtest::SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        KBaseServices::setShared(&plain);
        KBase2::addKBase(db);
        KBase2::setCurrentKBase(db);
        db->rootGroup()->setUUID();
        // The class-wide settings one test stores must not reach the next.
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        KBase2::setSearchComparison(defaults, 1);
        KBase2::setSearchWhat(defaults, int(KFindSearchable));
        for (const char* key : {"SearchWindowColumnsVertical", "SearchWindowColumnsHorizontal",
                                "SearchWindow-SplitWidth", "SearchWindow-SplitHeight",
                                "WideScreenSearch"})
            defaults.setObject(QVariant(), QString::fromLatin1(key));
        harbour = document(QStringLiteral("Harbour"), QStringLiteral("ships and boats in the bay"));
        harbour->setLabel(2);
        document(QStringLiteral("Ships"), QStringLiteral("a log of ships"));
        document(QStringLiteral("Shipyard"), QStringLiteral("ships are built here"), RTFType)
            ->setLabel(2);
        document(QStringLiteral("Weather"), QStringLiteral("rain"));
    }
    QStringList resultTitles(const SearchWindow& w) const
    {
        QStringList out;
        for (int row = 0; row < w.resultsDataSource()->rowCount(); ++row)
            out << w.resultsDataSource()->recordAtRow(row)->title();
        return out;
    }
    dbtest::FakeServices plain{clock};
    KRecord* harbour = nullptr;
};

TEST_F(SearchWindowTest, TitleAndSearching)
{
    SearchWindow w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Search"));
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Search - ships"));
    EXPECT_EQ(sorted(resultTitles(w)),
              (QStringList{QStringLiteral("Harbour"), QStringLiteral("Ships"),
                           QStringLiteral("Shipyard")}));
    EXPECT_EQ(w.numResults()->text(), QStringLiteral("3 results"));

    // The label filter.
    w.settingLabel()->setCurrentIndex(w.settingLabel()->findData(2));
    w.search();
    EXPECT_EQ(sorted(resultTitles(w)),
              (QStringList{QStringLiteral("Harbour"), QStringLiteral("Shipyard")}));

    // An empty search keeps no term; the title goes back.
    w.setSearchString(QString());
    w.search();
    EXPECT_TRUE(w.lastTerm().isEmpty());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Search"));
    EXPECT_EQ(w.resultsDataSource()->rowCount(), 0);
}

TEST_F(SearchWindowTest, NavigationWraps)
{
    SearchWindow w;
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    ASSERT_EQ(w.resultsDataSource()->rowCount(), 3);
    EXPECT_TRUE(w.forwardAction()->isEnabled());

    struct Step {
        const char* what;
        void (SearchWindow::*action)();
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
        w.resultsView()->clearSelection();
        if (s.from >= 0) w.selectDocumentAtRow(s.from);
        (w.*s.action)();
        EXPECT_EQ(w.selectedRow(), s.to);
    }

    // One result: nothing to navigate.
    w.setSearchString(QStringLiteral("rain"));
    w.search();
    ASSERT_EQ(w.resultsDataSource()->rowCount(), 1);
    for (QAction* a : {w.firstAction(), w.backAction(), w.forwardAction(), w.lastAction()})
        EXPECT_FALSE(a->isEnabled());
    w.resultsView()->clearSelection();
    w.forward();
    EXPECT_EQ(w.selectedRow(), -1);
}

TEST_F(SearchWindowTest, WordsOfTheDrawer)
{
    SearchWindow w;
    w.show();
    const QStringList words = {QStringLiteral("alpha"), QStringLiteral("beta"),
                               QStringLiteral("gamma")};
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
        if (c.context)
            w.contextWords();
        else
            w.similarWords();
        QTableWidget* table = w.similarWordsTable();
        table->setRowCount(3);
        for (int i = 0; i < 3; ++i) {
            table->setItem(i, 0, new QTableWidgetItem(QStringLiteral("0.9")));
            table->setItem(i, 1, new QTableWidgetItem(words[i]));
        }
        w.similarWordsDrawer()->show();
        table->selectAll();
        EXPECT_EQ(w.searchString(), c.joined);
    }
    // An empty string beeps and shows nothing.
    const quint64 beeps = platform::beepCount();
    w.setSearchString(QString());
    w.similarWords();
    w.contextWords();
    EXPECT_EQ(platform::beepCount(), beeps + 2);
}

TEST_F(SearchWindowTest, ShowingAListAndClosingOnTheSecondAsk)
{
    SearchWindow w;
    w.show();
    // The word nodes of the title net make a real list.
    KBase2::SignalList list;
    for (KRecord* record : {harbour}) list.addNeuron(record, 0.9f, 1);
    w.showResults(list, QStringLiteral("ships"), false, 0.6f, 1, 0);
    EXPECT_TRUE(w.similarWordsDrawer()->isVisible());
    EXPECT_EQ(w.similarWordsTable()->rowCount(), 1);
    EXPECT_TRUE(w.showingSimilarWords());
    // The same string again in the same mode: closed.
    w.setSearchString(QStringLiteral("ships"));
    w.similarWords();
    EXPECT_FALSE(w.similarWordsDrawer()->isVisible());
    // Nothing to show: the drawer stays closed, quality 0.
    w.showResults(std::nullopt, QStringLiteral("none"), true, 0.5f, 10, 25);
    EXPECT_FALSE(w.similarWordsDrawer()->isVisible());
    EXPECT_EQ(w.quality(), 0.0f);
}

TEST_F(SearchWindowTest, SwitchesStoreTheComparison)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    struct Case {
        bool umlauts, fuzzy;
        int comparison;
    } cases[] = {{true, true, 7}, {false, false, 1}, {true, false, 3}, {false, true, 5}};
    SearchWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comparison);
        w.settingIgnoreUmlauts()->setChecked(c.umlauts);
        w.settingFuzzy()->setChecked(c.fuzzy);
        EXPECT_EQ(int(w.searchComparison()), c.comparison);
        EXPECT_EQ(KBase2::searchComparison(defaults), c.comparison);
    }
    w.settingSearchWhat()->setCurrentIndex(w.settingSearchWhat()->findData(int(KFindTitle)));
    EXPECT_EQ(KBase2::searchWhat(defaults), int(KFindTitle));
    // A new window starts from what was stored.
    SearchWindow again;
    EXPECT_EQ(again.searchWhat(), quint32(KFindTitle));
    EXPECT_TRUE(again.settingFuzzy()->isChecked());
    EXPECT_FALSE(again.settingIgnoreUmlauts()->isChecked());
}

TEST_F(SearchWindowTest, LayoutsAndColumnSets)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    SearchWindow w;
    w.resize(900, 700);
    w.show();
    w.setVertical(false);
    QApplication::processEvents();
    EXPECT_EQ(w.splitView()->orientation(), Qt::Vertical);
    EXPECT_EQ(w.splitView()->sizes().value(0), SearchWindow::kStackedHeight);
    EXPECT_EQ(w.resultsDataSource()->columnKeys(),
              (QStringList{QStringLiteral("name"), QStringLiteral("flags"),
                           QStringLiteral("modification"), QStringLiteral("kind"),
                           QStringLiteral("size")}));
    w.setVertical(true);
    EXPECT_EQ(w.splitView()->orientation(), Qt::Horizontal);
    EXPECT_EQ(w.resultsDataSource()->columnKeys(),
              (QStringList{QStringLiteral("name"), QStringLiteral("flags"), QStringLiteral("kind")}));

    // Stored sets and sizes win.
    defaults.setObject(QVariantList{QStringLiteral("size")},
                       QStringLiteral("SearchWindowColumnsVertical"));
    defaults.setInteger(900, QStringLiteral("SearchWindow-SplitWidth"));
    w.resize(1600, 700);

    w.setVertical(true);
    QApplication::processEvents();
    EXPECT_EQ(w.resultsDataSource()->columnKeys(),
              (QStringList{QStringLiteral("name"), QStringLiteral("size")}));
    EXPECT_EQ(w.splitView()->sizes().value(0), 900);

    // The layout saved and toggled.
    w.toggleWideScreen();
    EXPECT_FALSE(w.isVertical());
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("WideScreenSearch")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("SearchWindow-SplitWidth")), 900);
}

TEST_F(SearchWindowTest, FocusCycleSelectsTheFirstResult)
{
    SearchWindow w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    w.resultsView()->clearSelection();
    w.searchField()->setFocus();
    QTest::keyClick(w.searchField(), Qt::Key_Tab, Qt::AltModifier);
    EXPECT_EQ(w.focusWidget(), w.resultsView());
    EXPECT_EQ(w.selectedRow(), 0);
    // Onwards and back with the Ctrl form.
    w.cycleFocus(false);
    EXPECT_EQ(w.focusWidget(), w.searchField());
    w.selectDocumentAtRow(2);
    w.cycleFocus(true);
    EXPECT_EQ(w.selectedRow(), 2) << "a selection is kept";
}

TEST_F(SearchWindowTest, SavingASearch)
{
    SearchWindow w;
    EXPECT_FALSE(w.saveSearchBtn()->isEnabled()) << "before a search";
    w.setSearchString(QStringLiteral("ships"));
    w.settingLabel()->setCurrentIndex(w.settingLabel()->findData(2));
    w.search();
    EXPECT_TRUE(w.saveSearchBtn()->isEnabled());
    const QStringList found = sorted(resultTitles(w));
    ASSERT_FALSE(found.isEmpty());

    KRecord* saved = w.saveSearch(QStringLiteral("Ship notes"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title(), QStringLiteral("Ship notes"));
    SmartGroupRef group = std::dynamic_pointer_cast<SmartGroup>(saved->smartGroup());
    ASSERT_TRUE(group);
    EXPECT_EQ(sorted(titles(db->findSmartGroup(group.get(), saved, nullptr))), found);

}

TEST_F(SearchWindowTest, Screenshot)
{
    SearchWindow w;
    w.resize(900, 600);
    w.show();
    w.setSearchString(QStringLiteral("ships"));
    w.search();
    w.selectDocumentAtRow(0);
    w.selectionDidChange();
    QApplication::processEvents();
    const QImage image = w.grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(QString::fromLocal8Bit(dir) + "/SearchWindow.png");
}

} // namespace
