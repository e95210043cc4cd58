// The one-instance channel, the desktop entry, and the real program.

#include "Zaro/app/shell/DesktopEntry.h"
#include "Zaro/app/shell/SingleInstance.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"

#include "tests/support/TestImages.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtTest/QSignalSpy>

#include <atomic>
#include <thread>

namespace {

// Checks how a later launch hands its arguments to the running program, what the desktop entry and
// its icon contain, and how the built program behaves as a child process. The first parts call the
// code directly. The end-to-end part points the home and XDG folders into a scratch directory,
// starts the program, waits until it is ready, sends it a file through a second launch and ends
// it. After a second start and quit, the test opens the database in its own process to look for
// the imported record.
class SingleInstanceTest : public zarotest::ScratchDirTest {};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsArgumentsToTheRunningOne)
{
    // Both objects use one socket name; calling listen is what makes one of them the running
    // instance.
    SingleInstance running(QStringLiteral("zaro-test.socket"));
    SingleInstance later(QStringLiteral("zaro-test.socket"));
    // Nobody runs yet.
    EXPECT_FALSE(later.forwardToRunning({"x"}, 200));
    ASSERT_TRUE(running.listen());
    // The spy is attached before the thread starts, so the signal cannot be missed. Its wait also
    // runs the event loop that the running side needs in order to answer.
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);

    // The later launch blocks while it waits for the answer; the running
    // one answers from its event loop, so the two run on two threads here.
    std::atomic<bool> forwarded{false};
    std::thread launch([&] {
        forwarded = later.forwardToRunning({"/home/u/a.pdf", "x-zaro-item://1"}, 3000);
    });
    ASSERT_TRUE(received.wait(3000));
    // The arguments can be reported before the later side has its answer, so the thread is joined
    // before its result is read.
    launch.join();
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(received[0][0].toStringList(), QStringList({"/home/u/a.pdf", "x-zaro-item://1"}));
}

TEST_F(SingleInstanceTest, DamagedOrOversizedMessagesAreRefused)
{
    // Starts as true, so a decode that refused the message without writing the flag would fail the
    // check.
    bool ok = true;
    EXPECT_TRUE(SingleInstance::decode("garbage", &ok).isEmpty());
    EXPECT_FALSE(ok);
    QByteArray good = SingleInstance::encode({"a", "b"});
    EXPECT_EQ(SingleInstance::decode(good, &ok), QStringList({"a", "b"}));
    EXPECT_TRUE(ok);
    // Trailing bytes mean the message is not what was sent.
    EXPECT_TRUE(SingleInstance::decode(good + "x", &ok).isEmpty());
    EXPECT_FALSE(ok);
    // The opposite damage: a message that lost its last two bytes must be refused too, not read as
    // far as it goes.
    EXPECT_TRUE(SingleInstance::decode(good.left(good.size() - 2), &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST(SingleInstanceArguments, PathsBecomeAbsoluteURLsAndOptionsStay)
{
    // Relative paths are joined to the working directory and tidied: "../b/c.pdf" from /work/dir
    // becomes /work/b/c.pdf. Arguments with a scheme and options pass through as they are. A colon
    // alone does not make a URL, so the name with a colon and spaces is still treated as a path.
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
    // An empty argument is dropped; joined to the directory it would name the directory itself.
    EXPECT_TRUE(SingleInstance::resolvedArguments({QString()}, "/work").isEmpty());
}

TEST(DesktopEntryText, TheProgramPathIsQuotedForTheExecKey)
{
    // Two layers of escaping meet in the Exec line. Four backslashes before $HOME in this source
    // are two in the file; reading the value as a string leaves one, which keeps the dollar sign
    // literal inside the quotes. A percent sign would start a field code such as %U, so 100% is
    // written as 100%%.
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
        // Split into lines, so that the Exec entry has to match a whole line and not just a part
        // of one.
        const QStringList lines = desktopEntryText(QString::fromUtf8(c.program)).split('\n');
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.exec))) << desktopEntryText(c.program).toStdString();
    }
    const QString entry = desktopEntryText("/opt/Zaro");
    EXPECT_TRUE(entry.contains("x-scheme-handler/x-zaro;x-scheme-handler/x-zaro-item;"));
    // The Services entries as launcher actions, each through the client beside the program.
    const QStringList lines = desktopEntryText("/home/a b/bin/Zaro").split('\n');
    EXPECT_TRUE(lines.contains("Actions=take-rich-note;take-plain-note;take-web-archive;append-rich-note;"
                               "append-plain-note;summarize;lookup;"));
    const qsizetype section = lines.indexOf("[Desktop Action take-plain-note]");
    ASSERT_GE(section, 0);
    // The name and the command must follow the section header directly, in this order. value gives
    // an empty string past the end, so a section cut short fails the comparison without reading
    // out of range.
    EXPECT_EQ(lines.value(section + 1), "Name=Take Plain Note");
    EXPECT_EQ(lines.value(section + 2), "Exec=\"/home/a b/bin/zaro-service\" take-plain-note");
    EXPECT_TRUE(mimeTypesText().contains("*.zr2"));
    EXPECT_TRUE(mimeTypesText().contains("*.zrTemplate"));
}

// The launcher and the windows show the program's own picture.
TEST(DesktopEntryIcon, TheEntryNamesTheIconItInstalls)
{
    EXPECT_TRUE(desktopEntryText("/opt/Zaro").split('\n').contains("Icon=zaro"));
    const QImage drawn = programIcon().pixmap(64, 64).toImage();
    ASSERT_FALSE(drawn.isNull());
    // A blank or single-coloured picture would also give a valid image, so several colours are
    // asked for.
    EXPECT_GT(zarotest::sampledColours(drawn), 3) << "the icon is drawn";

    QString error;
    ASSERT_TRUE(installDesktopEntry("/opt/Zaro", &error)) << error.toStdString();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QFile entry(data + "/applications/zaro.desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(entry.readAll()).split('\n').contains("Icon=zaro"));
    const QString icon = data + "/icons/hicolor/scalable/apps/zaro.svg";
    ASSERT_TRUE(QFileInfo::exists(icon));
    // Drawing the installed file shows that it can be read as a picture, not merely that it
    // exists.
    EXPECT_FALSE(QIcon(icon).pixmap(48, 48).isNull());
}

} // namespace

namespace {

// The real program, started and ended as a user would, twice.
class ProgramEndToEnd : public zarotest::ScratchDirTest {
protected:
    // The home, data, config, cache and runtime folders all lie in the scratch directory, so each
    // child process of a test sees the same files and not the user's. The offscreen platform lets
    // it run without a display.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", path("home"));
        env.insert("XDG_DATA_HOME", path("home/.local/share"));
        env.insert("XDG_CONFIG_HOME", path("home/.config"));
        env.insert("XDG_CACHE_HOME", path("home/.cache"));
        env.insert("XDG_RUNTIME_DIR", path("run"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        QDir().mkpath(path("run"));
        // An XDG runtime directory must be open to its owner alone, which is mode 0700.
        QFile::setPermissions(path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
    }
    // Starts the program and waits until it listens for later launches.
    bool start(QProcess& program)
    {
        // Ready once the program listens again.
        QFile::remove(path("run/zaro.socket"));
        program.setProcessEnvironment(environment());
        // Errors and normal output go into one stream, so a single readAll gives the whole story
        // when a check fails.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(ZARO_PROGRAM, {});
        if (!program.waitForStarted(10000)) return false;
        // Up to 300 rounds of 100 ms, about 30 seconds. Both the socket and the settings file must
        // be there before the program counts as ready.
        for (int i = 0; i < 300; ++i) {
            if (QFile::exists(path("run/zaro.socket")) &&
                QFile::exists(path("home/.local/share/Zaro 2/Settings.plist")))
                return true;
            // Serves as the pause between two looks and also ends the wait early when the program
            // has already quit.
            if (program.waitForFinished(100)) return false;
        }
        return false;
    }
    // The files of that name anywhere below folder.
    static QStringList filesNamed(const QString& folder, const QString& name)
    {
        QStringList found;
        QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
    // Returns the exit code, or -1 if the launch does not finish within 20 seconds or cannot be
    // started. That keeps a hanging launch apart from a clean 0.
    int runLater(const QStringList& arguments)
    {
        QProcess later;
        later.setProcessEnvironment(environment());
        later.start(ZARO_PROGRAM, arguments);
        if (!later.waitForFinished(20000)) return -1;
        return later.exitCode();
    }
};

// One story in a fixed order, where each step needs the files the one before it left on disk.
TEST_F(ProgramEndToEnd, ItMakesItsDatabaseTakesLaterLaunchesQuitsAndStartsAgain)
{
    QProcess first;
    ASSERT_TRUE(start(first)) << first.readAll().toStdString();
    const QString database = path("home/.local/share/Zaro 2");
    EXPECT_TRUE(QFile::exists(database + "/Zaro-1.zrMeta"));
    EXPECT_TRUE(QFile::exists(database + "/Templates.noindex/Meeting Notes.txt"));

    // A later launch hands its file over and ends at once; the running one
    // imports it, a copy going into the database's files folder.
    const QString file = writeFixture("note.txt", "hello");
    // Exit code 0 alone is not enough: the first program must also still be running, so that it
    // can do the import.
    EXPECT_EQ(runLater({file}), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    bool copied = false;
    // The later launch may end before the import is done, so the copy is looked for up to 200
    // times, 50 ms apart, about 10 seconds.
    for (int i = 0; i < 200 && !copied; ++i) {
        copied = !filesNamed(database + "/Files.noindex", "note.txt").isEmpty();
        if (!copied) first.waitForFinished(50);
    }
    EXPECT_TRUE(copied) << first.readAll().toStdString();

    // On Unix this sends SIGTERM. A program that simply died from the signal would be reported as
    // a crash, so the normal exit with code 0 shows that it handled the request and quit in order.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
    const QString output = QString::fromUtf8(first.readAll());
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(first.exitCode(), 0) << output.toStdString();
    // Read only after the program has ended, when its defaults must have been written.
    QFile defaults(path("home/.config/Zaro/Defaults.conf"));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    EXPECT_TRUE(defaults.readAll().contains("Workspace"));

    // The second start opens the same database again.
    QProcess second;
    ASSERT_TRUE(start(second)) << second.readAll().toStdString();
    second.terminate();
    ASSERT_TRUE(second.waitForFinished(20000));
    const QString again = QString::fromUtf8(second.readAll());
    EXPECT_EQ(second.exitCode(), 0) << again.toStdString();
    EXPECT_FALSE(again.contains("could not be opened")) << again.toStdString();

    // The imported record is in the database, with its text.
    KBase2 reopened;
    // Both programs have ended by now, so this process opens the database by itself. Any result
    // other than OpenFailed is accepted.
    ASSERT_NE(reopened.openDatabaseAtPath(database, nullptr, false, false, false),
              KBase2::OpenFailed);
    QList<KRecord*> found;
    QList<KRecord*> todo{reopened.rootGroup()};
    // Walks the groups with a work list instead of recursion: each group taken off the end adds
    // its own containers. The order does not matter, as only the matches are collected.
    while (!todo.isEmpty()) {
        KRecord* group = todo.takeLast();
        if (!group || !group->childTable()) continue;
        for (kernel::Node* row : group->childTable()->rows())
            if (auto* record = dynamic_cast<KRecord*>(row)) {
                if (record->title() == QLatin1String("note.txt")) found << record;
                if (record->isContainer()) todo << record;
            }
    }
    // Exactly one match shows that the second start neither lost the record nor imported it again.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first()->plainText(), QStringLiteral("hello"));
    reopened.closeAndInvalidateDatabase(false);
}

TEST_F(ProgramEndToEnd, HelpSaysWhatItTakes)
{
    QProcess help;
    help.setProcessEnvironment(environment());
    help.start(ZARO_PROGRAM, {"--help"});
    ASSERT_TRUE(help.waitForFinished(20000));
    // The channels are not merged here, so the help has to come on standard output to be seen.
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    EXPECT_TRUE(text.contains("--install-desktop-entry")) << text.toStdString();
    EXPECT_TRUE(text.contains("--hidden"));
}

} // namespace
