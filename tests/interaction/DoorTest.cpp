// The one-instance door is this user's alone: its socket lies in a folder
// nobody else may enter, a launch hands nothing to a server of another
// user, and a later copy leaves the door of a running one alone.

#include "tests/interaction/InteractionSupport.h"

#include "Zaro/app/shell/SingleInstance.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>

#include <atomic>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace interactiontest;

// Plays the other user, as user and group id. Only root may give files to it or become it, so the
// cases that use it run as root only.
constexpr uid_t kNobody = 65534;

// Sets an environment variable (or unsets it) for the life of the object.
class Environment {
public:
    // The old value is read before the new one is set. The optional tells a variable that was
    // unset from one set to an empty string, so the destructor can restore either.
    Environment(const char* name, const std::optional<QString>& value) : m_name(name)
    {
        m_old = qEnvironmentVariableIsSet(name) ? std::optional(qEnvironmentVariable(name))
                                                : std::nullopt;
        set(value);
    }
    ~Environment() { set(m_old); }

private:
    void set(const std::optional<QString>& value)
    {
        if (value)
            qputenv(m_name, value->toLocal8Bit());
        else
            qunsetenv(m_name);
    }
    const char* m_name;
    std::optional<QString> m_old;
};

class DoorTest : public zarotest::ScratchDirTest {
protected:
    QString folder(const QString& name, mode_t mode)
    {
        const QString made = path(name);
        // The umask may narrow what mkpath makes, so chmod sets the exact mode after it.
        QDir().mkpath(made);
        ::chmod(QFile::encodeName(made).constData(), mode);
        return made;
    }
    QString fallback() const
    {
        // The folder the door has to pick by itself under TMPDIR: tmp/zaro-1000 for effective user
        // 1000. It must match the program's own naming.
        return path(QStringLiteral("tmp/zaro-%1").arg(qulonglong(::geteuid())));
    }
};

TEST_F(DoorTest, TheDoorIsInAFolderOnlyThisUserMayEnter)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<std::optional<QString>()> runtime; // XDG_RUNTIME_DIR
        std::function<void()> prepareFallback;
        // When both this and refused are false, the door is expected in the fallback folder.
        bool privateRuntime; // the runtime folder is the one used
        bool refused;        // no folder at all
        bool needsRoot;
    };
    const Case cases[] = {
        {"a private runtime folder", [&] { return folder("run-private", 0700); }, [] {}, true,
         false, false},
        {"no runtime folder", [] { return std::nullopt; }, [] {}, false, false, false},
        {"a runtime folder others may enter", [&] { return folder("run-open", 0755); }, [] {},
         false, false, false},
        {"a relative runtime folder", [] { return QStringLiteral("run"); }, [] {}, false, false,
         false},
        {"a runtime folder of another user",
         [&] {
             const QString made = folder("run-other", 0700);
             [[maybe_unused]] const int ok =
                 ::chown(QFile::encodeName(made).constData(), kNobody, kNobody);
             return made;
         },
         [] {}, false, false, true},
        {"a fallback made open by someone", [] { return std::nullopt; },
         [&] {
             // A bad runtime folder still leaves the fallback, but a bad fallback leaves nothing,
             // so the door must refuse it and not go on with it.
             QDir().mkpath(fallback());
             ::chmod(QFile::encodeName(fallback()).constData(), 0777);
         },
         false, true, false},
        {"a fallback that is a link", [] { return std::nullopt; },
         [&] { QFile::link(folder("elsewhere", 0700), fallback()); }, false, true, false},
        {"a fallback of another user", [] { return std::nullopt; },
         [&] {
             QDir().mkpath(fallback());
             ::chmod(QFile::encodeName(fallback()).constData(), 0700);
             [[maybe_unused]] const int ok =
                 ::chown(QFile::encodeName(fallback()).constData(), kNobody, kNobody);
         },
         false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;
        // Clears the fallback that an earlier case made or spoiled, so each case starts from an
        // empty tmp.
        QDir(path("tmp")).removeRecursively();
        QFile::remove(fallback());
        QDir().mkpath(path("tmp"));
        Environment tmp("TMPDIR", path("tmp"));
        const std::optional<QString> runtime = c.runtime();
        Environment xdg("XDG_RUNTIME_DIR", runtime);
        c.prepareFallback();
        // Capture starts before the door is built, so the message is caught whether the
        // constructor or a later call logs it.
        zarotest::LogCapture log;
        SingleInstance door(QStringLiteral("door.socket"));
        if (c.refused) {
            EXPECT_TRUE(door.socketPath().isEmpty());
            EXPECT_TRUE(log.contains(QStringLiteral("No private folder")));
            EXPECT_FALSE(door.forwardToRunning({QStringLiteral("x")}, 200));
            EXPECT_FALSE(door.listen());
            continue;
        }
        const QString expected = c.privateRuntime ? *runtime : fallback();
        EXPECT_EQ(door.socketPath(), expected + QStringLiteral("/door.socket"));
        struct stat st;
        // lstat does not follow a link, so one in the folder's place would fail the directory
        // check. In the fallback cases the test has made no such folder, so the door must have
        // made it itself, with mode 0700.
        ASSERT_EQ(::lstat(QFile::encodeName(expected).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// A server that runs as another user in the door's place, as a squatter
// would: it answers "ok" to whatever comes and tells how much it was sent.
TEST_F(DoorTest, ALaunchHandsNothingToAServerOfAnotherUser)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs another user to run the server";
    SingleInstance door(QStringLiteral("door.socket"));
    // Encoded before the fork, as the child must not allocate; being const, it is also indexed
    // without a detach.
    const QByteArray socketPath = QFile::encodeName(door.socketPath());
    ASSERT_FALSE(socketPath.isEmpty());
    // Carries single letters from child to parent: L once it listens or the letter of a failed
    // step, then R if anything was received or N if nothing was.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here.
        const auto fail = [&](char step) {
            [[maybe_unused]] const ssize_t told = ::write(report[1], &step, 1);
            _exit(1);
        };
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (server < 0 || size_t(socketPath.size()) >= sizeof address.sun_path) fail('s');
        for (int i = 0; i < socketPath.size(); ++i)
            address.sun_path[i] = socketPath[i];
        // Bound while still root, because the door's folder lets only its owner in.
        if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail('b');
        // Group first: after setuid the process no longer has the right to change it. Both come
        // before listen, since on Linux a client sees the credentials the server had when it
        // called listen.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) fail('u');
        if (::listen(server, 4) != 0) fail('l');
        if (::write(report[1], "L", 1) != 1) _exit(1);
        const int connection = ::accept(server, nullptr, nullptr);
        if (connection < 0) _exit(1);
        // Answers before reading, so a client that looked only at the reply would believe in a
        // running copy. MSG_NOSIGNAL spares the child a SIGPIPE if the client has already hung up.
        [[maybe_unused]] const ssize_t answered = ::send(connection, "ok", 2, MSG_NOSIGNAL);
        char buffer[4096];
        long received = 0;
        pollfd wait{connection, POLLIN, 0};
        while (::poll(&wait, 1, 1500) > 0) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            received += n;
        }
        const char verdict = received > 0 ? 'R' : 'N';
        [[maybe_unused]] const ssize_t told = ::write(report[1], &verdict, 1);
        _exit(0);
    }
    ::close(report[1]);
    // With the parent's writing end closed, a child that dies early makes read return 0 rather
    // than block.
    char state = 0;
    ASSERT_EQ(::read(report[0], &state, 1), 1);
    ASSERT_EQ(state, 'L');

    zarotest::LogCapture log;
    EXPECT_FALSE(door.forwardToRunning({QStringLiteral("/home/u/secret.pdf")}, 3000));
    EXPECT_TRUE(log.contains(QStringLiteral("is not this user's")));
    ASSERT_EQ(::read(report[0], &state, 1), 1);
    EXPECT_EQ(state, 'N') << "the server received what was handed over";
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST_F(DoorTest, ALaterCopyLeavesTheDoorOfARunningOneAlone)
{
    SingleInstance running(QStringLiteral("door.socket"));
    ASSERT_TRUE(running.listen());
    // The program knows its own door, and no other.
    EXPECT_TRUE(SingleInstance(QStringLiteral("door.socket")).isOwnDoor());
    EXPECT_FALSE(SingleInstance(QStringLiteral("other.socket")).isOwnDoor());

    zarotest::LogCapture log;
    SingleInstance later(QStringLiteral("door.socket"));
    EXPECT_FALSE(later.listen());
    EXPECT_TRUE(log.contains(QStringLiteral("Another copy of the program listens")));

    // The running one still takes what a launch hands over.
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);
    SingleInstance launch(QStringLiteral("door.socket"));
    std::atomic<bool> forwarded{false};
    // The running copy is served by this thread's event loop, which received.wait() turns, so the
    // launch side runs in a thread of its own.
    std::thread thread(
        [&] { forwarded = launch.forwardToRunning({QStringLiteral("/a.pdf")}, 3000); });
    const bool got = received.wait(3000);
    // Joined before the assertion: a failed ASSERT returns at once, and destroying a joinable
    // std::thread ends the program.
    thread.join();
    ASSERT_TRUE(got);
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(received[0][0].toStringList(), QStringList{QStringLiteral("/a.pdf")});
}

} // namespace
