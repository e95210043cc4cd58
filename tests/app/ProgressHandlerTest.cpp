// The progress panel: pairing of begin and end, joining, blocking, cancel,
// the delayed appearance and redraw interval, its window, and real database
// work (emptying the trash) that stops where the user cancels.

#include "Zaro/gui/ProgressWindow.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "tests/database/DatabaseTestSupport.h"
#include "tests/support/FakeClock.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

namespace {

// A view that remembers what it was asked to show.
class RecordingView : public ProgressView {
public:
    // Each call leaves one line, so a test can check which calls came and in what order. Both show
    // and update overwrite last, and hideProgress leaves it alone.
    QStringList calls;
    ProgressState last;
    bool visible = false;
    void showProgress(const ProgressState& state) override
    {
        visible = true;
        last = state;
        calls << "show " + state.title;
    }
    void updateProgress(const ProgressState& state, bool immediately) override
    {
        last = state;
        // The flag is written as 1 or 0: an immediate update at value 0 reads "update 0 1".
        calls << QStringLiteral("update %1 %2").arg(state.value).arg(immediately);
    }
    void hideProgress() override
    {
        visible = false;
        calls << "hide";
    }
    bool isProgressVisible() const override { return visible; }
};

// The handler owns the view; the raw pointer stays for reading the recorded calls. The order of
// the members matters: view is set before the handler takes it over, and the clock, whose address
// the handler gets, is destroyed after it.
class ProgressHandlerTest : public ::testing::Test {
protected:
    zarotest::FakeClock clock;
    RecordingView* view = new RecordingView;
    ZaroProgressHandler handler{std::unique_ptr<ProgressView>(view), &clock};
};

TEST_F(ProgressHandlerTest, StartedExactlyBetweenBeginAndEnd)
{
    EXPECT_FALSE(handler.isProgressStarted());
    EXPECT_FALSE(handler.isInterfaceBlocked());
    handler.beginProgress("Exporting", 3, true, true, true);
    EXPECT_TRUE(handler.isProgressStarted());
    EXPECT_TRUE(handler.isInterfaceBlocked());
    EXPECT_TRUE(handler.isProgressVisible());
    handler.endProgress();
    EXPECT_FALSE(handler.isProgressStarted());
    EXPECT_FALSE(handler.isInterfaceBlocked());
    EXPECT_FALSE(handler.isProgressVisible());
    // An end too many changes nothing.
    handler.endProgress();
    EXPECT_FALSE(handler.isProgressStarted());
}

// A begin inside a running progress joins it: its title and its 2 steps give way to the outer
// "Importing" with 10. Only the end that matches the first begin closes the panel.
TEST_F(ProgressHandlerTest, NestedWorkJoinsTheRunningProgress)
{
    QSignalSpy ended(&handler, &ZaroProgressHandler::progressEnded);
    handler.beginProgress("Importing", 10, true, true, true);
    handler.stepProgress("a.txt", false);
    handler.beginProgress("Indexing", 2, false, true, false); // joins
    EXPECT_EQ(handler.state().title, QStringLiteral("Importing"));
    EXPECT_EQ(handler.state().steps, 10);
    handler.stepProgress("b.txt", false);
    handler.endProgress(); // the nested end keeps the panel up
    EXPECT_TRUE(handler.isProgressStarted());
    EXPECT_TRUE(handler.isProgressVisible());
    // The signal is held back until the outermost end, so listeners hear of the whole job once.
    EXPECT_EQ(ended.count(), 0);
    // Both levels step the same value: a.txt from the outer work and b.txt from the nested one
    // make 2.
    EXPECT_EQ(handler.progressValue(), 2);
    handler.endProgress();
    EXPECT_FALSE(handler.isProgressStarted());
    EXPECT_EQ(ended.count(), 1);
}

// The third argument of beginProgress decides whether cancel() has an effect. A step answers true
// while the work may go on and false once it should stop; leaving the loop is up to the worker.
TEST_F(ProgressHandlerTest, CancelStopsTheStepsOfCancellableWorkOnly)
{
    handler.beginProgress("Preparing", 5, false, true, false);
    handler.cancel(); // no Cancel button: nothing to press
    EXPECT_FALSE(handler.shouldStopProgress());
    EXPECT_TRUE(handler.stepProgress("one", false));
    handler.endProgress();

    handler.beginProgress("Exporting", 5, true, false, true);
    EXPECT_TRUE(handler.stepProgress("one", false));
    EXPECT_FALSE(handler.shouldStopProgress());
    handler.cancel();
    EXPECT_TRUE(handler.shouldStopProgress());
    // Both kinds of step report the cancel, and the flag stays up over repeated calls until the
    // progress ends.
    EXPECT_FALSE(handler.stepProgress("two", false));
    EXPECT_FALSE(handler.stepProgressEveryInterval("three", 0.5));
    // The end clears the cancel at once. Left standing, it would stop the next job at its first
    // step.
    handler.endProgress();
    // The next progress starts afresh.
    EXPECT_FALSE(handler.shouldStopProgress());
    handler.beginProgress("Exporting", 5, true, false, true);
    EXPECT_TRUE(handler.stepProgress("one", false));
    handler.endProgress();
}

TEST_F(ProgressHandlerTest, ResetStartsANewPhase)
{
    handler.beginProgress("Exporting", 3, true, true, true);
    handler.stepProgress("a", false);
    handler.cancel();
    // Replaces title, steps and the cancel flag, takes the value from 1 back to 0 and withdraws
    // the cancel made just before. It does not count as another begin, so the single end below
    // still closes the progress.
    handler.resetProgress("Indexing", 7, false);
    EXPECT_EQ(handler.state().title, QStringLiteral("Indexing"));
    EXPECT_EQ(handler.state().steps, 7);
    EXPECT_EQ(handler.progressValue(), 0);
    EXPECT_FALSE(handler.shouldStopProgress());
    EXPECT_FALSE(handler.state().cancel);
    handler.endProgress();
    // With nothing running a reset is ignored. It must not start a progress, as no end would
    // follow to close it.
    handler.resetProgress("Nothing runs", 3, true);
    EXPECT_FALSE(handler.isProgressStarted());
}

// With a known total the value is capped: 5 steps of 2 leave 2. With -1 there is no total to cap
// at, so the same 5 calls give 5.
TEST_F(ProgressHandlerTest, TheBarStopsAtItsStepsAndOpenEndedWorkCounts)
{
    handler.beginProgress("Exporting", 2, false, true, false);
    for (int i = 0; i < 5; ++i) handler.stepProgress(QString(), false);
    EXPECT_EQ(handler.progressValue(), 2);
    handler.endProgress();
    handler.beginProgress("Synchronizing", -1, false, true, false);
    for (int i = 0; i < 5; ++i) handler.stepProgress(QString(), false);
    EXPECT_EQ(handler.progressValue(), 5);
    handler.endProgress();
}

// The fourth argument is false, so begin leaves the panel hidden and quick work can finish without
// a flash. Once the delay has passed on the clock, the next step brings the panel up.
TEST_F(ProgressHandlerTest, WorkBegunWithoutShowAppearsAfterASecond)
{
    handler.beginProgress("Importing", 100, true, false, true);
    handler.stepProgress("quick", false);
    EXPECT_FALSE(handler.isProgressVisible());
    clock.advance(ZaroProgressHandler::kShowDelay);
    handler.stepProgress("slow", false);
    EXPECT_TRUE(handler.isProgressVisible());
    // The step that made the panel appear also supplies its text, so the view does not end up with
    // the older "quick".
    EXPECT_EQ(view->last.info, QStringLiteral("slow"));
    handler.endProgress();
    EXPECT_FALSE(handler.isProgressVisible());
}

TEST_F(ProgressHandlerTest, IntervalStepsRedrawAtMostOncePerInterval)
{
    handler.beginProgress("Indexing", 100, false, true, false);
    // Drops the show recorded by begin, so that only redraws are counted.
    view->calls.clear();
    // The steps fall at 0, 0.1 and so on up to 0.9 s. Those at 0.1 to 0.4 come too soon after the
    // first drawing, and after 0.5 the next one would be due at 1.0, past the end of the loop.
    for (int i = 0; i < 10; ++i) {
        handler.stepProgressEveryInterval(QStringLiteral("item %1").arg(i), 0.5);
        clock.advance(0.1);
    }
    // Drawn at 0 and 0.5 s (and not in between); every step counted.
    EXPECT_EQ(view->calls.size(), 2) << view->calls.join(", ").toStdString();
    EXPECT_EQ(handler.progressValue(), 10);
    // A step that is not drawn still sets the text: the last one, at 0.9 s, is already the current
    // info.
    EXPECT_EQ(handler.info(), QStringLiteral("item 9"));
    handler.endProgress();
}

TEST_F(ProgressHandlerTest, InfoAndTheKernelIndicator)
{
    handler.setInfo("ignored without a progress");
    EXPECT_TRUE(handler.info().isEmpty());
    handler.beginProgress("Verification", -1, false, true, false);
    handler.setInfo("Initializing & Verifying...");
    EXPECT_EQ(handler.info(), QStringLiteral("Initializing & Verifying..."));
    // A step through the indicator replaces the line of text but leaves the count alone: the
    // update below still reports value 0.
    handler.indicator()->stepProgress("Zaro-3.zrMeta");
    EXPECT_EQ(handler.info(), QStringLiteral("Zaro-3.zrMeta"));
    view->calls.clear();
    handler.showInfo();
    EXPECT_EQ(view->calls, QStringList({"update 0 1"}));
    // A step without text keeps the line.
    handler.stepProgress(QString(), true);
    EXPECT_EQ(handler.info(), QStringLiteral("Zaro-3.zrMeta"));
    handler.endProgress();
}

// A null view is allowed. Counting, cancelling and ending work as usual, and isProgressVisible
// stays false although begin asked to show.
TEST_F(ProgressHandlerTest, AHeadlessHandlerWorksWithoutAView)
{
    ZaroProgressHandler headless(nullptr, &clock);
    headless.beginProgress("Exporting", 2, true, true, true);
    EXPECT_FALSE(headless.isProgressVisible());
    EXPECT_TRUE(headless.stepProgress("a", true));
    headless.cancel();
    EXPECT_FALSE(headless.stepProgress("b", true));
    headless.endProgress();
    EXPECT_FALSE(headless.isProgressStarted());
}

class RemoveFileTest : public zarotest::ScratchDirTest {
protected:
    zarotest::FakeClock clock;
    RecordingView* view = new RecordingView;
    ZaroProgressHandler handler{std::unique_ptr<ProgressView>(view), &clock};
};

// Takes a file or a folder with everything in it. Each call also closes the progress it may have
// opened, on success and on failure alike.
TEST_F(RemoveFileTest, RemovesFilesAndFoldersWithTheTitle)
{
    const QString file = writeFixture("temp.txt", "x");
    const QString folder = path("Temp");
    zarotest::writeFile(folder + "/deep/inner.txt", "y");
    const QString title = QStringLiteral("Removing temporary files...");
    EXPECT_TRUE(ZaroProgressHandler::removeFileAtPath(file, title, &handler));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(ZaroProgressHandler::removeFileAtPath(folder, title, &handler));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(handler.isProgressStarted());

    // A missing path and an empty one both return false. The missing one is logged with its name,
    // so the capture has to be in place before the calls.
    zarotest::LogCapture log;
    EXPECT_FALSE(ZaroProgressHandler::removeFileAtPath(path("missing"), title, &handler));
    EXPECT_FALSE(ZaroProgressHandler::removeFileAtPath(QString(), title, &handler));
    EXPECT_TRUE(log.contains("missing"));
    EXPECT_FALSE(handler.isProgressStarted());

    // Inside a running progress it joins, and the progress stays.
    handler.beginProgress("Exporting", 3, true, true, true);
    const QString other = writeFixture("other.txt", "z");
    EXPECT_TRUE(ZaroProgressHandler::removeFileAtPath(other, title, &handler));
    EXPECT_TRUE(handler.isProgressStarted());
    EXPECT_EQ(handler.state().title, QStringLiteral("Exporting"));
    handler.endProgress();
}

// --- The window -------------------------------------------------------------------------------

void saveScreenshot(const QImage& image, const QString& name)
{
    // Nothing is written unless the variable is set. The folder must exist already, because
    // QImage::save does not create it.
    const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + ".png");
}

// Runs the handler with the real window. The handler owns the window, and the window knows the
// handler so that its Cancel button and Escape can reach it.
class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<ProgressWindow>();
        // The raw pointer is taken before the move, which leaves owned empty. setHandler comes
        // last because it needs the finished handler.
        window = owned.get();
        handler = std::make_unique<ZaroProgressHandler>(std::move(owned), &clock);
        window->setHandler(handler.get());
    }
    zarotest::FakeClock clock;
    ProgressWindow* window = nullptr;
    std::unique_ptr<ZaroProgressHandler> handler;
};

// Steps with true as second argument redraw at once, so the labels and the bar can be read
// straight after them without moving the clock.
TEST_F(ProgressWindowTest, ShowsTitleTextBarAndCancel)
{
    handler->beginProgress("Emptying Trash", 4, true, true, true);
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isModal());
    EXPECT_EQ(window->titleLabel()->text(), QStringLiteral("Emptying Trash"));
    EXPECT_TRUE(window->cancelButton()->isVisible());
    handler->stepProgress("Holiday photos", true);
    EXPECT_EQ(window->infoLabel()->text(), QStringLiteral("Holiday photos"));
    EXPECT_EQ(window->bar()->maximum(), 4);
    EXPECT_EQ(window->bar()->value(), 1);

    // The click raises the stop flag and disables the button, so it cannot be pressed twice.
    // Hiding the window is left to endProgress.
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(handler->shouldStopProgress());
    EXPECT_FALSE(window->cancelButton()->isEnabled());
    EXPECT_FALSE(handler->stepProgress("Letters", true));
    handler->endProgress();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ProgressWindowTest, OpenEndedWorkWithoutCancelShowsABusyBar)
{
    handler->beginProgress("Verification", -1, false, true, false);
    // A step count of -1 becomes a maximum of 0. With a minimum of 0 as well, QProgressBar shows
    // its moving busy state instead of a percentage.
    EXPECT_EQ(window->bar()->maximum(), 0);
    EXPECT_FALSE(window->cancelButton()->isVisible());
    // Escape does not close a panel that cannot stop.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(handler->shouldStopProgress());
    handler->endProgress();
}

// Escape acts like the Cancel button: it asks the work to stop but leaves the window up while the
// work is still running.
TEST_F(ProgressWindowTest, EscapeCancelsWorkThatCanStop)
{
    handler->beginProgress("Importing", 10, true, true, true);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(handler->shouldStopProgress());
    EXPECT_TRUE(window->isVisible()); // until the work ends
    handler->endProgress();
}

// Cutting in the middle keeps the start of the path and the file name. U+2026 is the ellipsis
// standing for the part left out, and the tool tip keeps the full path.
TEST_F(ProgressWindowTest, LongTextIsShortenedInTheMiddle)
{
    handler->beginProgress("Exporting", 2, true, true, true);
    const QString longPath =
        QStringLiteral("/home/user/Documents/Projects/2026/Quarterly reports and minutes of every "
                       "meeting of the board/Final version (signed).pdf");
    handler->stepProgress(longPath, true);
    QApplication::processEvents();
    const QString shown = window->infoLabel()->text();
    EXPECT_NE(shown, longPath);
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.endsWith("(signed).pdf"));
    EXPECT_EQ(window->infoLabel()->toolTip(), longPath);
    handler->endProgress();
}

TEST_F(ProgressWindowTest, Screenshot)
{
    handler->beginProgress("Importing", 120, true, true, true);
    for (int i = 0; i < 45; ++i)
        handler->stepProgress(QStringLiteral("~/Documents/Letters/Letter to the bank %1.rtf").arg(i),
                              true);
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    saveScreenshot(image, "progress-window");
    // The grabbed image is measured in device pixels: at a ratio of 2 it is twice kWidth wide.
    EXPECT_EQ(image.width(), ProgressWindow::kWidth * image.devicePixelRatio());
    // Everything fits: the title, the line and the bar with its button.
    EXPECT_GE(window->height(), window->sizeHint().height());
    EXPECT_TRUE(window->infoLabel()->text().endsWith("44.rtf"));
    handler->endProgress();
}

// --- Real work ---------------------------------------------------------------------------------

class ProgressOfDatabaseWork : public dbtest::DatabaseTest {
protected:
    // The services hand the database this panel.
    class Services : public dbtest::FakeServices {
    public:
        using FakeServices::FakeServices;
        // Not owned, and null until SetUp fills it in.
        ProgressHandler* panel = nullptr;
        ProgressHandler* sharedProgressHandler() override { return panel; }
    };
    // The base installs its own services first; these replace them once panel points to a live
    // handler.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        auto owned = std::make_unique<ProgressWindow>();
        window = owned.get();
        handler = std::make_unique<ZaroProgressHandler>(std::move(owned), &clock);
        window->setHandler(handler.get());
        withPanel.panel = handler.get();
        KBaseServices::setShared(&withPanel);
    }
    // Undoes SetUp in reverse. The database must stop seeing the panel before the handler is
    // destroyed, and the window goes with the handler that owns it.
    void TearDown() override
    {
        KBaseServices::setShared(&services);
        handler.reset();
        DatabaseTest::TearDown();
    }
    Services withPanel{clock};
    ProgressWindow* window = nullptr;
    std::unique_ptr<ZaroProgressHandler> handler;
};

TEST_F(ProgressOfDatabaseWork, EmptyingTheTrashStopsWhereTheUserCancelled)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    QList<KRecord*> trashed;
    // The records are deleted in the order they are added, so March is shown at value 1 and April
    // at value 2.
    for (const char* title : {"Invoice March", "Invoice April", "Letter to the bank", "Notes"}) {
        KRecord* record = makeRecord(*kbase);
        record->setTitle(QString::fromUtf8(title));
        ASSERT_TRUE(addChild(kbase->trashGroup(), record));
        trashed << record;
    }
    QStringList titles;
    QObject::connect(handler.get(), &ZaroProgressHandler::progressBegan, [&] {
        titles << handler->state().title;
        EXPECT_TRUE(handler->state().cancel);
    });
    // Each step lets events run: a zero timer stands in for the user, who
    // watches time pass and presses Cancel once the second record is being
    // deleted.
    QString shownWhenCancelled;
    bool cancelled = false;
    QTimer user;
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        // The handler reads only the fake clock, so each tick has to move it. The click waits for
        // value 2 and a visible window, and happens once.
        clock.advance(0.6);
        if (cancelled || handler->progressValue() != 2 || !window->isVisible()) return;
        shownWhenCancelled = window->infoLabel()->text();
        QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
        cancelled = true;
    });
    user.start();
    // Stopping early is no failure: the call returns true although records remain.
    ASSERT_TRUE(kbase->emptyTrashAndDeleteOnDisk(0));
    user.stop();
    EXPECT_EQ(titles, QStringList({"Emptying Trash"}));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(handler->isProgressStarted());
    EXPECT_FALSE(window->isVisible());
    // The record shown when the user cancelled is kept, with every later one.
    EXPECT_EQ(shownWhenCancelled, QStringLiteral("Invoice April"));
    // The step for April answers false before April is deleted, so of 4 records only March is
    // gone.
    EXPECT_EQ(kbase->trashGroup()->childTable()->numberOfRows(), 3u);
    EXPECT_TRUE(trashed[0]->isObsoleteContainer());
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(trashed[i]->isObsoleteContainer()) << i;
    EXPECT_EQ(trashed[3]->title(), QStringLiteral("Notes"));
}

} // namespace

namespace {

// One object serves every caller of sharedInstance and also answers the questions of the platform
// layer, which therefore needs no reference to the handler itself.
TEST(SharedProgressHandler, AnswersTheWindowLayersQuestions)
{
    ZaroProgressHandler& shared = ZaroProgressHandler::sharedInstance();
    EXPECT_EQ(&ZaroProgressHandler::sharedInstance(), &shared);
    EXPECT_EQ(platform::progressQueries(), &shared);
    EXPECT_FALSE(platform::isInterfaceBlocked());
    shared.beginProgress("Exporting", 1, true, true, true);
    EXPECT_TRUE(platform::isProgressStarted());
    EXPECT_TRUE(platform::isInterfaceBlocked());
    EXPECT_TRUE(shared.isProgressVisible());
    // The shared object outlives this test, so a progress left running would keep the interface
    // blocked for tests that follow.
    shared.endProgress();
    EXPECT_FALSE(platform::isInterfaceBlocked());
    EXPECT_FALSE(shared.isProgressVisible());
}

} // namespace
