// The log panel over the shared log: shown by the first flush with entries,
// refreshed by its timer only while visible and only after changes, the
// export (lines, an empty log, a failure that alerts and leaves no file),
// clearing, and revealing the entries' files.

#include "tests/panels/PanelsTestSupport.h"

#include "Zaro/app/panels/LogPanel.h"
#include "Zaro/app/panels/PanelSupport.h"
#include "Zaro/gui/LogDatasourceZaro.h"
#include "platform/gui/LogDatasource.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QScreen>
#include <QtWidgets/QMenu>

namespace {

// The log is one shared object that outlives each test, so it is emptied both before and after.
// The presenter connects LogDatasourceZaro::flush to the panel, as the datasource does not open
// one by itself here.
class LogPanelTest : public paneltest::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        emptyLog();
        LogDatasourceZaro::setLogPresenter([] { LogPanel::flush(); });
    }
    void TearDown() override
    {
        // The presenter is removed before the log is emptied, mirroring SetUp, so no presenter is
        // installed while emptyLog runs.
        LogDatasourceZaro::setLogPresenter({});
        emptyLog();
        PanelTest::TearDown();
    }
    static void emptyLog()
    {
        LogDatasource* log = LogDatasource::sharedDatasource();
        // The order matters: flush comes first so that whatever it brings in is cleared too, and
        // the changed mark is reset last so that neither step leaves it set for the next test.
        log->flush();
        log->clear();
        log->resetChanged();
    }
    static LogDatasource& log() { return *LogDatasource::sharedDatasource(); }
};

TEST_F(LogPanelTest, FlushShowsThePanelOnlyWithEntries)
{
    LogDatasourceZaro::flush();
    EXPECT_EQ(LogPanel::sharedInstance(), nullptr) << "nothing queued, nothing shown";

    LogDatasourceZaro::addItem(QStringLiteral("Holiday.pdf"), QStringLiteral("Could not import"));
    // Adding an item only queues it. The flush calls the presenter, and that creates the panel.
    LogDatasourceZaro::flush();
    LogPanel* panel = LogPanel::sharedInstance();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isRefreshing());
    EXPECT_EQ(panel->logView()->numberOfRows(), 1);

    // Closed: the entries stay and come back with the next panel.
    panel->close();
    // Runs the deferred delete of the closed panel at once, since no event loop is running; until
    // then sharedInstance could still return it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(LogPanel::sharedInstance(), nullptr);
    LogDatasourceZaro::addPath(path("gone.txt"), QStringLiteral("Missing file"));
    LogPanel::flushIfNecessary();
    EXPECT_EQ(LogPanel::sharedInstance(), nullptr) << "flushIfNecessary shows nothing";
    // One entry is left from the closed panel and one is new, which makes two.
    EXPECT_EQ(log().count(), 2) << "but moves the entries in";
    // Unlike flushIfNecessary, this brings up a panel, and the new one lists the entries gathered
    // before it existed.
    LogPanel::flushAndOrderFront();
    ASSERT_NE(LogPanel::sharedInstance(), nullptr);
    EXPECT_EQ(LogPanel::sharedInstance()->logView()->numberOfRows(), 2);
}

TEST_F(LogPanelTest, TimerReloadsOnlyWhenVisibleAndChanged)
{
    // This shows the panel even though the log is empty, which a plain flush does not do.
    LogPanel::flushAndOrderFront();
    LogPanel* panel = LogPanel::sharedInstance();
    ASSERT_NE(panel, nullptr);
    // The cases build on each other and must stay in this order: the entry added while the panel
    // is hidden stays pending and causes the reload in the last case.
    const struct {
        const char* name;
        bool visible;
        bool addEntry;
        bool reloads;
    } cases[] = {
        {"visible, unchanged", true, false, false},
        {"visible, new entry", true, true, true},
        {"hidden, new entry", false, true, false},
        {"visible again, entry still pending", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel->setVisible(c.visible);
        if (c.addEntry) log().addEntry(QStringLiteral("Item"), QStringLiteral("Failed"));
        const int before = panel->reloads();
        // The handler is called directly instead of waiting for the timer. Its return value and
        // the reload counter have to agree.
        EXPECT_EQ(panel->updateHandler(), c.reloads);
        EXPECT_EQ(panel->reloads() - before, c.reloads ? 1 : 0);
    }
    // One entry was added while visible and one while hidden; both are listed by now.
    EXPECT_EQ(panel->logView()->numberOfRows(), 2);

    // The timer itself: a change shows within the refresh interval.
    log().addEntry(QStringLiteral("Later"), QStringLiteral("Failed"));
    // The macro keeps the event loop running until the third row appears or two seconds pass,
    // which lets the real timer fire.
    QTRY_COMPARE_WITH_TIMEOUT(panel->logView()->numberOfRows(), 3, 2000);
    const int settled = panel->reloads();
    // Waiting three intervals gives the timer several turns with nothing changed, so an
    // unconditional reload would raise the counter.
    QTest::qWait(3 * LogPanel::kRefreshMilliseconds);
    EXPECT_EQ(panel->reloads(), settled) << "no change, no reload";
    keep(QStringLiteral("log-panel"), panel);
}

TEST_F(LogPanelTest, ExportWritesOneLinePerEntry)
{
    LogPanel::flushAndOrderFront();
    LogPanel* panel = LogPanel::sharedInstance();
    ASSERT_NE(panel, nullptr);

    // An empty log: an empty file.
    const QString empty = path("empty.log");
    // savePath is the answer the save sheet gives when exportLog asks for a destination.
    sheets.savePath = empty;
    panel->exportLog();
    ASSERT_EQ(sheets.savePanels.size(), 1u);
    EXPECT_EQ(sheets.savePanels[0].requiredFileType, QStringLiteral("log"));
    EXPECT_EQ(sheets.savePanels[0].title, QStringLiteral("Save"));
    EXPECT_EQ(sheets.savePanels[0].prompt, QStringLiteral("Save"));
    ASSERT_TRUE(QFileInfo::exists(empty));
    // An empty log still produces a file, with zero bytes, and is not treated as a failure.
    EXPECT_EQ(QFileInfo(empty).size(), 0);

    LogEntry entry;
    entry.date = QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30));
    entry.address = QStringLiteral("Café notes");
    entry.error = QStringLiteral("Could not import");
    log().addEntry(entry);
    panel->updateHandler();
    const QString full = path("full.log");
    sheets.savePath = full;
    panel->exportLog();
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected date comes from the same formatter the log offers, so the test does not depend
    // on the date format. A line is the date, a colon and space, the address, a tab, the error and
    // a newline.
    const QString expected = LogDatasource::formattedDate(entry.date) +
                             QStringLiteral(": Café notes\tCould not import\n");
    const QByteArray bytes = file.readAll();
    // The "é" is one byte in Latin-1 and two in UTF-8. Either encoding passes, provided that the
    // whole file matches it.
    EXPECT_TRUE(bytes == expected.toLatin1() || bytes == expected.toUtf8())
        << bytes.toStdString();
    EXPECT_TRUE(sheets.alerts.empty());

    // Cancelled: nothing written.
    sheets.savePath.clear();
    // An empty savePath counts as a cancelled sheet. Cancelling is not a failure, so no alert may
    // appear.
    panel->exportLog();
    EXPECT_TRUE(sheets.alerts.empty());
}

TEST_F(LogPanelTest, FailedExportAlertsAndLeavesNoFile)
{
    LogPanel::flushAndOrderFront();
    LogPanel* panel = LogPanel::sharedInstance();
    log().addEntry(QStringLiteral("Item"), QStringLiteral("Failed"));
    panel->updateHandler();
    // The parent folder does not exist, so the file cannot be created there.
    const QString target = path("no such folder/out.log");
    // The capture has to exist before the export, or the message logged during the call would be
    // missed.
    zarotest::LogCapture captured;
    // Calling exportLogToPath directly leaves out the save sheet and gives access to the result.
    EXPECT_FALSE(panel->exportLogToPath(target));
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_EQ(sheets.alerts.size(), 1u);
    EXPECT_EQ(sheets.alerts[0].title, QStringLiteral("The log could not be exported."));
    EXPECT_TRUE(sheets.alerts[0].message.contains(target));
    EXPECT_TRUE(captured.contains(QStringLiteral("Could not export the log")));
}

TEST_F(LogPanelTest, ClearEmptiesTheList)
{
    log().addEntry(QStringLiteral("One"), QStringLiteral("Failed"));
    log().addEntry(QStringLiteral("Two"), QStringLiteral("Failed"));
    LogPanel::flushAndOrderFront();
    LogPanel* panel = LogPanel::sharedInstance();
    ASSERT_EQ(panel->logView()->numberOfRows(), 2);
    panel->clearLog();
    EXPECT_EQ(panel->logView()->numberOfRows(), 0);
    // clearLog empties the shared log as well as the rows in the view.
    EXPECT_EQ(log().count(), 0);
    // Clearing changes the log, but clearLog has already updated the list, so the handler finds
    // nothing left to reload.
    EXPECT_FALSE(panel->updateHandler()) << "the clear was already shown";
}

TEST_F(LogPanelTest, ShowInFinderRevealsPathsAndBeepsOnceForVanishedOnes)
{
    // Only this file is written to disk; the two "gone" paths are names without a file behind
    // them.
    const QString kept = writeFixture(QStringLiteral("kept.txt"), "text");
    const QString gone1 = path("gone1.txt");
    const QString gone2 = path("gone2.txt");
    LogEntry e;
    const struct {
        QString address;
        QString path;
    } entries[] = {{QStringLiteral("a kept"), kept},
                   {QStringLiteral("b gone"), gone1},
                   {QStringLiteral("c gone"), gone2},
                   {QStringLiteral("d no path"), QString()}};
    int minute = 0;
    for (const auto& entry : entries) {
        // The minutes run from 9:00 to 9:03, so each entry has its own date. Rows 0 to 3 then
        // stand for the entries in the order of the table.
        e.date = QDateTime(QDate(2026, 1, 1), QTime(9, minute++));
        e.address = entry.address;
        e.error = QStringLiteral("Failed");
        e.path = entry.path;
        log().addEntry(e);
    }
    LogPanel::flushAndOrderFront();
    LogView* view = LogPanel::sharedInstance()->logView();
    ASSERT_EQ(view->numberOfRows(), 4);

    platform::ActionItem item(QStringLiteral("Show In Finder"),
                              QStringLiteral("showLogPathInFinder:"));
    const struct {
        const char* name;
        QList<int> rows;
        // The item is enabled as soon as the selection has a path, whether or not its file still
        // exists. Rows 1 and 2 therefore enable it and yet reveal nothing.
        bool enabled;
        QStringList revealed;
        // The beep is given per command and not per file: two vanished files make one beep. An
        // empty selection stays silent.
        int beeps;
    } cases[] = {
        {"kept file", {0}, true, {kept}, 0},
        {"two vanished files", {1, 2}, true, {}, 1},
        {"kept and vanished", {0, 1}, true, {kept}, 1},
        {"an entry without path", {3}, false, {}, 1},
        {"nothing selected", {}, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->deselectAll();
        view->selectRowIndexes(c.rows, false);
        EXPECT_EQ(view->validateMenuItem(&item), c.enabled);
        workspace.selected.clear();
        const quint64 beeps = platform::beepCount();
        // The action is called even where the menu item is disabled, so the entry without a path
        // has to be handled here as well, with a beep.
        view->showLogPathInFinder();
        EXPECT_EQ(workspace.selected, c.revealed);
        EXPECT_EQ(int(platform::beepCount() - beeps), c.beeps);
    }

    // A right click on a row that was not selected selects it alone.
    view->selectRowIndexes({0}, false);
    // Row 0 is selected and the menu is asked for row 2, so the selection has to move from {0} to
    // {2} and not grow to {0, 2}.
    QMenu* menu = view->menuForRow(2);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Show In Finder"));
    EXPECT_EQ(view->selectedRowIndexes(), QList<int>{2});
    // Row 2 is selected by now, so a second request must leave the selection alone.
    view->menuForRow(2);
    EXPECT_EQ(view->selectedRowIndexes(), QList<int>{2});
}

// Wherever it was placed, the panel shows whole on the screen it stands on.
TEST_F(LogPanelTest, ThePanelShowsWholeOnItsScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    struct Case {
        const char* name;
        QPoint at;
    };
    // The first position leaves only about 100 by 60 pixels on the screen before the correction;
    // the second starts 200 pixels left of the area and 90 above it.
    const Case cases[] = {
        {"beyond the bottom right", area.bottomRight() - QPoint(100, 60)},
        {"above the top left", area.topLeft() - QPoint(200, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* panel = new LogPanel;
        panel->move(c.at);
        panel->show();
        // Pending events are handled first, so that the frame is measured after the show has taken
        // effect.
        QApplication::processEvents();
        // The frame geometry includes the title bar and borders, so these have to fit as well.
        EXPECT_TRUE(area.contains(panel->frameGeometry()))
            << panel->frameGeometry().x() << "," << panel->frameGeometry().y() << " "
            << panel->frameGeometry().width() << "x" << panel->frameGeometry().height();
        panel->close();
        // Each case creates its own panel, so the closed one is deleted before the next is made.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A window larger than the screen is made to fit it.
TEST(PanelFrames, AWindowLargerThanTheScreenIsShrunkOntoIt)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    QWidget window;
    // The window exceeds the area in both directions, so moving it alone could never make it fit.
    window.resize(area.width() + 300, area.height() + 200);
    window.move(area.topLeft() + QPoint(40, 40));
    window.show();
    QApplication::processEvents();
    // A plain QWidget does not correct its own frame, so the helper is called by hand once the
    // window is shown.
    panels::keepOnScreen(&window);
    EXPECT_TRUE(area.contains(window.frameGeometry()));
    EXPECT_LE(window.width(), area.width());
}

} // namespace
