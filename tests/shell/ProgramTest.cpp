// The one-instance channel, the desktop entry, and the real program.

#include "Zaro/app/shell/DesktopEntry.h"
#include "Zaro/app/shell/SingleInstance.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtTest/QSignalSpy>

#include <atomic>
#include <thread>

namespace {

class SingleInstanceTest : public zarotest::ScratchDirTest {};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsArgumentsToTheRunningOne)
{
    SingleInstance running(QStringLiteral("zaro-test.socket"));
    SingleInstance later(QStringLiteral("zaro-test.socket"));
    // Nobody runs yet.
    EXPECT_FALSE(later.forwardToRunning({"x"}, 200));
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);

    // The later launch blocks while it waits for the answer; the running
    // one answers from its event loop, so the two run on two threads here.
    std::atomic<bool> forwarded{false};
    std::thread launch([&] {
        forwarded = later.forwardToRunning({"/home/u/a.pdf", "x-zaro-item://1"}, 3000);
    });
    ASSERT_TRUE(received.wait(3000));
    launch.join();
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(received[0][0].toStringList(), QStringList({"/home/u/a.pdf", "x-zaro-item://1"}));
}

TEST_F(SingleInstanceTest, DamagedOrOversizedMessagesAreRefused)
{
    bool ok = true;
    EXPECT_TRUE(SingleInstance::decode("garbage", &ok).isEmpty());
    EXPECT_FALSE(ok);
    QByteArray good = SingleInstance::encode({"a", "b"});
    EXPECT_EQ(SingleInstance::decode(good, &ok), QStringList({"a", "b"}));
    EXPECT_TRUE(ok);
    // Trailing bytes mean the message is not what was sent.
    EXPECT_TRUE(SingleInstance::decode(good + "x", &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(SingleInstance::decode(good.left(good.size() - 2), &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST(SingleInstanceArguments, PathsBecomeAbsoluteURLsAndOptionsStay)
{
    struct Case {
        const char* given;
        const char* resolved;
    } cases[] = {
        {"a.txt", "/work/dir/a.txt"},
        {"../b/c.pdf", "/work/b/c.pdf"},
        {"/abs/d.rtf", "/abs/d.rtf"},
        {"x-zaro-item://ABC", "x-zaro-item://ABC"},
        {"x-zaro://search?q=1", "x-zaro://search?q=1"},
        {"--hidden", "--hidden"},
        {"file name with: colon.txt", "/work/dir/file name with: colon.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(SingleInstance::resolvedArguments({QString::fromUtf8(c.given)}, "/work/dir"),
                  QStringList({QString::fromUtf8(c.resolved)}));
    }
    EXPECT_TRUE(SingleInstance::resolvedArguments({QString()}, "/work").isEmpty());
}

TEST(DesktopEntryText, TheProgramPathIsQuotedForTheExecKey)
{
    struct Case {
        const char* program;
        const char* exec;
    } cases[] = {
        {"/opt/zaro/Zaro", "Exec=\"/opt/zaro/Zaro\" %U"},
        {"/home/a b/Zaro", "Exec=\"/home/a b/Zaro\" %U"},
        {"/x/$HOME/`id`/Zaro", "Exec=\"/x/\\\\$HOME/\\\\`id\\\\`/Zaro\" %U"},
        {"/x/100%/Zaro", "Exec=\"/x/100%%/Zaro\" %U"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const QStringList lines = desktopEntryText(QString::fromUtf8(c.program)).split('\n');
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.exec))) << desktopEntryText(c.program).toStdString();
    }
    const QString entry = desktopEntryText("/opt/Zaro");
    EXPECT_TRUE(entry.contains("x-scheme-handler/x-zaro;x-scheme-handler/x-zaro-item;"));
    EXPECT_TRUE(mimeTypesText().contains("*.zr2"));
    EXPECT_TRUE(mimeTypesText().contains("*.zrTemplate"));
}

} // namespace
