// The program's operations on the shared progress panel.
#include "tests/database/DatabaseTestSupport.h"

#include "Zaro/database/ProgressHandler.h"

#include <QtWidgets/QProgressDialog>

using dbtest::DatabaseTest;

namespace {

// A panel that records what it is asked.
class HeadlessProgress : public ProgressHandler {
public:
    // Stands in for a visible panel: beginProgress sets it and endProgress clears it, and
    // showProgress is expected to begin when it is false and reset when it is true.
    bool started = false;
    QStringList calls;

    bool isProgressStarted() const override { return started; }
    void beginProgress(const QString& title, int steps, bool cancel, bool show,
                       bool events) override
    {
        started = true;
        // The flags go through arg() as numbers, so true is written as 1 and false as 0.
        calls << QStringLiteral("begin %1 %2 %3 %4 %5")
                     .arg(title)
                     .arg(steps)
                     .arg(cancel)
                     .arg(show)
                     .arg(events);
    }
    void resetProgress(const QString& title, int steps, bool cancel) override
    {
        calls << QStringLiteral("reset %1 %2 %3").arg(title).arg(steps).arg(cancel);
    }
    void endProgress() override
    {
        started = false;
        calls << QStringLiteral("end");
    }
    // Overriding this overload hides the other setInfo overloads of the base class; the using line
    // below brings back the one with two arguments that the test calls.
    void setInfo(const QString& info) override { calls << QStringLiteral("info ") + info; }
    using ProgressHandler::setInfo;
};

class DatabaseProgress : public DatabaseTest {};

TEST_F(DatabaseProgress, ShowBeginsOnceThenRestarts)
{
    HeadlessProgress progress;
    EXPECT_TRUE(progress.showProgress(QStringLiteral("Import"), 10, true, false));
    EXPECT_TRUE(progress.showProgress(QStringLiteral("Index"), 3, false, true));
    progress.setInfo(QStringLiteral("file.txt"), nullptr);
    // A null database leaves no entry in the expected list.
    progress.setInfoForKBase(nullptr);
    progress.hideProgress();
    EXPECT_TRUE(progress.showProgress(QStringLiteral("Again"), 1, false, true));
    // The first show (10, true, false) gives "begin Import 10 1 0 1"; the last 1 is the events
    // flag, which the call itself does not pass. After "end" the third show begins again.
    EXPECT_EQ(progress.calls, (QStringList{"begin Import 10 1 0 1", "reset Index 3 0",
                                           "info file.txt", "end", "begin Again 1 0 1 1"}));
}

TEST_F(DatabaseProgress, ClosingFlushesTheLog)
{
    struct Counting : dbtest::FakeServices {
        using FakeServices::FakeServices;
        int logFlushes = 0;
        void flushLog() override { ++logFlushes; }
    } counting(clock);
    KBaseServices::setShared(&counting);
    HeadlessProgress progress;
    progress.didCloseProgress();
    EXPECT_EQ(counting.logFlushes, 1);
    // counting is a local, so the fixture's services must be shared again before it goes out of
    // scope.
    KBaseServices::setShared(&services);
}

TEST_F(DatabaseProgress, DialogFollowsTheProgress)
{
    ProgressDialogHandler progress;
    EXPECT_FALSE(progress.isProgressStarted());
    // Before a start there is no progress to step, and the text set next is dropped without an
    // error.
    EXPECT_FALSE(progress.stepProgress());
    progress.setInfo(QStringLiteral("ignored"));
    progress.showProgress(QStringLiteral("Import"), 2, true, false);
    ASSERT_TRUE(progress.isProgressStarted());
    QProgressDialog* dialog = progress.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Import"));
    EXPECT_EQ(dialog->maximum(), 2);
    // With a maximum of 2, the three steps take the bar to 1, 2 and 2, and the full bar still
    // reports success.
    EXPECT_TRUE(progress.stepProgress());
    EXPECT_TRUE(progress.stepProgress());
    EXPECT_TRUE(progress.stepProgress()); // the bar stays full
    EXPECT_EQ(dialog->value(), 2);
    progress.setInfo(QStringLiteral("file.txt"), nullptr);
    EXPECT_EQ(dialog->labelText(), QStringLiteral("file.txt"));
    progress.showProgress(QStringLiteral("Index"), 0, false, false);
    EXPECT_EQ(progress.dialog(), dialog); // restarted, not replaced
    EXPECT_EQ(dialog->maximum(), 0);
    // Cancelling does not end the progress: the steps answer false from here on, but hideProgress
    // still has to remove the dialog.
    dialog->cancel();
    EXPECT_TRUE(progress.wasCancelled());
    EXPECT_FALSE(progress.stepProgress());
    progress.hideProgress();
    EXPECT_FALSE(progress.isProgressStarted());
    EXPECT_EQ(progress.dialog(), nullptr);
}

} // namespace
