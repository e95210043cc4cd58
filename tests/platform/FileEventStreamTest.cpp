// The file events below a folder: changes arrive per folder after the
// latency or at once on flush, new folders are watched as they appear, and
// a root that goes away asks the receiver to compare everything.

#include "platform/FileEventStream.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

using platform::FileEventStream;
using zarotest::ScratchDirTest;

namespace {

class FileEventStreamTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        root = path("Files.noindex");
        ASSERT_TRUE(QDir().mkpath(root + "/sub/deeper"));
    }
    std::unique_ptr<FileEventStream> stream(int latency = 50)
    {
        auto made = std::make_unique<FileEventStream>(
            root, [this](const QList<FileEventStream::Event>& events) { batches.append(events); }, latency);
        EXPECT_TRUE(made->start());
        return made;
    }
    // Flags of the folder's event in any batch so far (0: none).
    quint32 flagsOf(const QString& folder) const
    {
        quint32 flags = 0;
        for (const auto& batch : batches)
            for (const auto& event : batch)
                if (event.path == folder) flags |= event.flags;
        return flags;
    }
    bool waitForBatches(int count, int milliseconds = 3000)
    {
        QElapsedTimer timer;
        timer.start();
        while (batches.size() < count && timer.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return batches.size() >= count;
    }
    QString root;
    QList<QList<FileEventStream::Event>> batches;
};

TEST_F(FileEventStreamTest, ChangesArriveAsOneBatchPerFolderAfterTheLatency)
{
    auto events = stream();
    zarotest::writeFile(root + "/sub/a.txt", "first");
    zarotest::writeFile(root + "/sub/b.txt", "second");
    ASSERT_TRUE(QFile::remove(root + "/sub/a.txt"));
    zarotest::writeFile(root + "/top.txt", "top");
    ASSERT_TRUE(waitForBatches(1));
    // One event per folder, the flags of everything that happened there.
    ASSERT_EQ(batches[0].size(), 2);
    EXPECT_EQ(batches[0][0].path, root + "/sub");
    const quint32 sub = flagsOf(root + "/sub");
    EXPECT_TRUE(sub & FileEventStream::kItemCreated);
    EXPECT_TRUE(sub & FileEventStream::kItemModified);
    EXPECT_TRUE(sub & FileEventStream::kItemRemoved);
    EXPECT_TRUE(flagsOf(root) & FileEventStream::kItemCreated);
    EXPECT_EQ(flagsOf(root + "/sub/deeper"), 0u);
}

TEST_F(FileEventStreamTest, FlushDeliversWhatIsPendingAtOnce)
{
    auto events = stream(60000);
    zarotest::writeFile(root + "/sub/deeper/c.txt", "deep");
    EXPECT_TRUE(batches.isEmpty());
    events->flush();
    ASSERT_EQ(batches.size(), 1);
    EXPECT_TRUE(flagsOf(root + "/sub/deeper") & FileEventStream::kItemModified);
    // Nothing new: nothing delivered.
    events->flush();
    EXPECT_EQ(batches.size(), 1);
    // Stopped: nothing more.
    events->stop();
    zarotest::writeFile(root + "/sub/d.txt", "late");
    events->flush();
    EXPECT_EQ(batches.size(), 1);
}

TEST_F(FileEventStreamTest, NewFoldersAreWatchedWithWhatTheyHold)
{
    auto events = stream(60000);
    // A folder moved in with files and a folder of its own.
    const QString outside = path("Outside");
    zarotest::writeFile(outside + "/inner/x.txt", "x");
    ASSERT_TRUE(QDir().rename(outside, root + "/moved"));
    events->flush();
    EXPECT_TRUE(flagsOf(root) & FileEventStream::kItemRenamed);
    EXPECT_TRUE(flagsOf(root + "/moved"));
    zarotest::writeFile(root + "/moved/inner/y.txt", "y");
    events->flush();
    EXPECT_TRUE(flagsOf(root + "/moved/inner") & FileEventStream::kItemCreated);
}

TEST_F(FileEventStreamTest, ARootThatGoesAsksForAFullComparison)
{
    auto events = stream(60000);
    ASSERT_TRUE(QDir(root).removeRecursively());
    events->flush();
    const quint32 flags = flagsOf(root);
    EXPECT_TRUE(flags & FileEventStream::kRootChanged);
    EXPECT_TRUE(flags & FileEventStream::kMustScanSubDirs);
}

TEST_F(FileEventStreamTest, AMissingRootStartsNothing)
{
    FileEventStream none(path("missing"), [](const QList<FileEventStream::Event>&) {});
    EXPECT_FALSE(none.start());
    EXPECT_FALSE(none.isRunning());
    none.flush();
}

} // namespace
