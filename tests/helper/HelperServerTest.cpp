/*
 * Runs a HelperServer on a second thread and talks to it over a local socket from the test's
 * thread. A client connects, shows the token in a hello, gets a welcome, then sends framed
 * requests that the server passes to a handler, whose result or exception comes back as a reply.
 * The tests cover the order of serving, errors in handlers, refused tokens, frames and users, the
 * single admitted connection, and the socket file's life. Handlers run on the server's thread, so
 * whatever they share with a test needs a lock or an atomic.
 */
#include "ZaroHelper/channel/HelperServer.h"
#include "ZaroHelper/channel/HelperChannel.h"
#include "ZaroHelper/channel/HelperValue.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QPointF>
#include <QtCore/QThread>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalSocket>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using helper::HelperResponse;
using helper::HelperServer;
using zarotest::LogCapture;

namespace {

// A server serving on a thread of its own, as the helper serves on its main thread.
class ServerThread {
public:
    ServerThread(const QByteArray& token, HelperServer::Handler handler, const QString& path)
    {
        // The thread must run before the blocking call below: with no event loop to take the call,
        // the constructor would wait forever.
        m_thread.start();
        m_context.moveToThread(&m_thread);
        // The server is created inside the call so that it belongs to m_thread and its socket
        // events arrive there. Blocking keeps the captured references valid and sets m_listening
        // before the constructor returns.
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                m_server = new HelperServer(token, std::move(handler));
                m_listening = m_server->listen(path);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        // The server is deleted on the thread it lives on, and only then is the loop ended. The
        // call queues behind a handler that is still running, so destruction waits for it. A
        // QThread must have finished before it is destroyed, hence the wait().
        QMetaObject::invokeMethod(
            &m_context, [&] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool isListening() const { return m_listening; }

private:
    QThread m_thread;
    // Serves only as the target that calls are queued to; its thread decides where they run.
    QObject m_context;
    HelperServer* m_server = nullptr;
    bool m_listening = false;
};

// A blocking client that needs no event loop. It builds hellos, requests and raw bytes separately,
// so a test can leave out a step or send a damaged one.
class RawClient {
public:
    bool connectTo(const QString& path)
    {
        m_socket.connectToServer(path);
        return m_socket.waitForConnected(5000);
    }
    bool sendFrame(const QByteArray& payload)
    {
        return helper::writeAll(&m_socket, helper::frame(payload), 5000);
    }
    bool sendRaw(const QByteArray& bytes) { return helper::writeAll(&m_socket, bytes, 5000); }
    // True only if the answer is a map whose "welcome" is true. A closed connection, a timeout and
    // an undecodable answer all give false, so tests check isClosed() as well to tell a refusal.
    bool hello(const QByteArray& token)
    {
        if (!sendFrame(helper::encodeValue(QVariantMap{{QStringLiteral("token"), token}})))
            return false;
        const std::optional<QVariant> welcome = read();
        return welcome && welcome->toMap().value(QStringLiteral("welcome")).toBool();
    }
    // Tests that match replies to requests pass an id of their own, which the reply carries back.
    bool send(const QString& operation, const QVariantList& arguments = {}, qint64 id = -1)
    {
        return sendFrame(helper::requestMessage(operation, arguments, id));
    }
    // The next message; nothing when the connection ends first.
    std::optional<QVariant> read(int msecs = 10000)
    {
        QDeadlineTimer deadline(msecs);
        for (;;) {
            // Reading comes before the state check below, so a message that arrived just before
            // the connection closed is still delivered. m_reader keeps its bytes between calls: if
            // two replies arrive together, the second is returned by the next read().
            m_reader.append(m_socket.readAll());
            QByteArray payload;
            if (m_reader.next(&payload)) {
                bool ok = false;
                const QVariant v = helper::decodeValue(payload, &ok);
                if (!ok) return std::nullopt;
                return v;
            }
            if (m_socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired())
                return std::nullopt;
            // At least 1 ms, even if the deadline passes after the check above; Qt takes a
            // negative time as no limit.
            m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }
    // No message gives an empty map, so lookups on it yield empty values and the test's
    // expectations fail normally.
    QVariantMap reply() { return read().value_or(QVariant()).toMap(); }
    void close() { m_socket.disconnectFromServer(); }
    // The waits of 50 ms let the socket notice the disconnect, since no event loop runs here.
    // Returns as soon as it closes, or after msecs with the state it then has.
    bool isClosed(int msecs = 5000)
    {
        QDeadlineTimer deadline(msecs);
        while (m_socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
            m_socket.waitForReadyRead(50);
        return m_socket.state() != QLocalSocket::ConnectedState;
    }

private:
    QLocalSocket m_socket;
    // Holds bytes of incomplete or not yet requested messages.
    helper::FrameReader m_reader;
};

class HelperServerTest : public zarotest::ScratchDirTest {
protected:
    // Socket paths must be short: a folder of its own below /tmp.
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        // mkdtemp replaces the six X in place, so the name is read back from this same array
        // afterwards.
        QByteArray folder("/tmp/zh-XXXXXX");
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_folder = QFile::decodeName(folder);
        m_path = m_folder + QStringLiteral("/server");
    }
    void TearDown() override
    {
        // This folder lies outside the scratch folder and has to be removed separately.
        QDir(m_folder).removeRecursively();
        ScratchDirTest::TearDown();
    }
    QString m_folder;
    QString m_path;
    // GoogleTest builds a new fixture object for each test, so each test gets a token of its own.
    const QByteArray m_token = helper::randomToken();
};

// Returns what it was given, so a reply shows which operation was served and whether its arguments
// arrived intact.
HelperResponse echo(const QString& op, const QVariantList& args)
{
    return HelperResponse::value(
        QVariantMap{{QStringLiteral("op"), op}, {QStringLiteral("args"), args}});
}

} // namespace

TEST_F(HelperServerTest, RequestsAreServedOneAtATime)
{
    // These are declared before the server and so outlive it: its handler uses them by reference
    // from the other thread.
    QMutex mutex;
    QStringList events;
    std::atomic<bool> firstStarted{false}, release{false};
    auto note = [&](const QString& e) {
        QMutexLocker lock(&mutex);
        events.append(e);
    };
    ServerThread server(
        m_token,
        [&](const QString& op, const QVariantList&) {
            note(op + QStringLiteral(" start"));
            if (op == QLatin1String("first")) {
                firstStarted = true;
                // Keeps the server inside the first request until the test lets go.
                while (!release)
                    QThread::msleep(5);
            }
            note(op + QStringLiteral(" end"));
            return HelperResponse::value(op);
        },
        m_path);
    ASSERT_TRUE(server.isListening());
    // One connection, the second request sent while the first is served.
    RawClient a;
    ASSERT_TRUE(a.connectTo(m_path) && a.hello(m_token));
    ASSERT_TRUE(a.send(QStringLiteral("first"), {}, 1));
    // Waits until the handler has been entered, so the second request is certain to be sent while
    // the first is being served.
    while (!firstStarted)
        QThread::msleep(5);
    ASSERT_TRUE(a.send(QStringLiteral("second"), {}, 2));
    QThread::msleep(200); // room for a server that would serve at once
    release = true;
    const QVariantMap first = a.reply();
    const QVariantMap second = a.reply();
    EXPECT_EQ(first.value(QStringLiteral("result")).toString(), "first");
    EXPECT_EQ(first.value(QStringLiteral("id")), 1);
    EXPECT_EQ(second.value(QStringLiteral("result")).toString(), "second");
    EXPECT_EQ(second.value(QStringLiteral("id")), 2);
    QMutexLocker lock(&mutex);
    // Overlapping requests would put "second start" before "first end".
    EXPECT_EQ(events, (QStringList{"first start", "first end", "second start", "second end"}));
}

TEST_F(HelperServerTest, AnExceptionBecomesAReplyAndServingGoesOn)
{
    // Three ways to fail: a thrown C++ exception, an exception returned as a response, and a
    // point, a result the channel cannot encode.
    ServerThread server(
        m_token,
        [](const QString& op, const QVariantList& args) {
            if (op == QLatin1String("boom")) throw std::runtime_error("it broke");
            if (op == QLatin1String("refuse"))
                return HelperResponse::exception(QStringLiteral("NSInvalidArgumentException"),
                                                 QStringLiteral("no"));
            if (op == QLatin1String("point")) return HelperResponse::value(QPointF(1, 1));
            return echo(op, args);
        },
        m_path);
    RawClient client;
    ASSERT_TRUE(client.connectTo(m_path) && client.hello(m_token));
    struct Case {
        const char* op;
        const char* name;
        const char* reasonFragment;
    } cases[] = {
        {"boom", "std::runtime_error", "it broke"},
        {"refuse", "NSInvalidArgumentException", "no"},
        {"point", "NSInvalidArgumentException", "cannot be sent"},
    };
    for (const Case& c : cases) {
        // Names the operation in failure messages, since all cases share the same checks.
        SCOPED_TRACE(c.op);
        ASSERT_TRUE(client.send(QLatin1String(c.op)));
        const QVariantMap exception = client.reply().value(QStringLiteral("exception")).toMap();
        EXPECT_EQ(exception.value(QStringLiteral("name")).toString(), QLatin1String(c.name));
        EXPECT_TRUE(exception.value(QStringLiteral("reason"))
                        .toString()
                        .contains(QLatin1String(c.reasonFragment)));
        // The next request is served as usual.
        ASSERT_TRUE(client.send(QStringLiteral("echo"), {1, QStringLiteral("x")}));
        const QVariantMap result = client.reply().value(QStringLiteral("result")).toMap();
        EXPECT_EQ(result.value(QStringLiteral("args")).toList(), (QVariantList{1, "x"}));
    }
    // A request of the wrong shape is answered, not dropped.
    ASSERT_TRUE(client.sendFrame(helper::encodeValue(QStringLiteral("not a request"))));
    // The frame and its encoding are valid here and only the content is no request, so the
    // connection gets an answer instead of being closed.
    EXPECT_TRUE(client.reply()
                    .value(QStringLiteral("exception"))
                    .toMap()
                    .value("reason")
                    .toString()
                    .startsWith(QStringLiteral("damaged request")));
}

TEST_F(HelperServerTest, AWrongTokenOrDamagedFrameIsRefused)
{
    ServerThread server(m_token, echo, m_path);
    LogCapture log;
    {
        RawClient client;
        ASSERT_TRUE(client.connectTo(m_path));
        // A second random token has the right form but another value.
        EXPECT_FALSE(client.hello(helper::randomToken()));
        EXPECT_TRUE(client.isClosed());
    }
    {
        RawClient client;
        ASSERT_TRUE(client.connectTo(m_path));
        // Without the token the request is never served.
        ASSERT_TRUE(client.send(QStringLiteral("echo")));
        // The first message must be the hello, so the server ends the connection and no reply
        // comes.
        EXPECT_FALSE(client.read().has_value());
        EXPECT_TRUE(client.isClosed());
    }
    // The refused ones cost nothing: the client that shows the token is served.
    RawClient good;
    ASSERT_TRUE(good.connectTo(m_path) && good.hello(m_token));
    ASSERT_TRUE(good.send(QStringLiteral("echo")));
    EXPECT_EQ(good.reply().value(QStringLiteral("result")).toMap().value("op"), "echo");
    // Damage after the token closes the connection too.
    ASSERT_TRUE(good.sendFrame(QByteArray())); // a zero length is damage
    EXPECT_TRUE(good.isClosed());
    EXPECT_TRUE(log.contains(QStringLiteral("refused a connection: wrong token")));
    EXPECT_TRUE(log.contains(QStringLiteral("refused a connection: damaged frame")));
}

TEST_F(HelperServerTest, BeforeTheTokenALargeFrameIsRefusedUnread)
{
    ServerThread server(m_token, echo, m_path);
    LogCapture log;
    RawClient client;
    ASSERT_TRUE(client.connectTo(m_path));
    // Only the length of a 100 MB frame: the server need not wait for the rest.
    QByteArray length(4, Qt::Uninitialized);
    // 100 << 20 is 104857600, written high byte first as 06 40 00 00. Eight bytes of payload
    // follow, far short of the announced length.
    qToBigEndian(quint32(100 << 20), length.data());
    ASSERT_TRUE(client.sendRaw(length + "{\"token\""));
    EXPECT_TRUE(client.isClosed());
    EXPECT_TRUE(
        log.contains(QStringLiteral("damaged frame (a frame of 104857600 bytes, more than 1024)")));

    // A request longer than a hello is served once the token is shown.
    RawClient good;
    ASSERT_TRUE(good.connectTo(m_path) && good.hello(m_token));
    // 4000 characters exceed the limit of 1024 that applies before the hello, so an answer shows
    // that this limit no longer holds.
    const QString longText(4000, QLatin1Char('w'));
    ASSERT_TRUE(good.send(QStringLiteral("echo"), {longText}));
    EXPECT_EQ(good.reply().value(QStringLiteral("result")).toMap().value("args"),
              QVariantList{longText});
}

TEST_F(HelperServerTest, OneConnectionIsLetInAndNoOtherEver)
{
    ServerThread server(m_token, echo, m_path);
    LogCapture log;
    // Two wait for their turn; the first to show the token is the one served.
    RawClient first, waiting;
    ASSERT_TRUE(first.connectTo(m_path));
    ASSERT_TRUE(waiting.connectTo(m_path));
    ASSERT_TRUE(first.hello(m_token));
    // The token is right, but first has already been admitted, so being connected earlier does not
    // help.
    EXPECT_FALSE(waiting.hello(m_token));
    EXPECT_TRUE(waiting.isClosed());
    {
        RawClient later;
        ASSERT_TRUE(later.connectTo(m_path));
        EXPECT_FALSE(later.hello(m_token));
        EXPECT_TRUE(later.isClosed());
    }
    // The refusals must not disturb the admitted connection; id 7 shows that the reply belongs to
    // this request.
    ASSERT_TRUE(first.send(QStringLiteral("echo"), {}, 7));
    const QVariantMap reply = first.reply();
    EXPECT_EQ(reply.value(QStringLiteral("result")).toMap().value("op"), "echo");
    EXPECT_EQ(reply.value(QStringLiteral("id")), 7);
    EXPECT_TRUE(log.contains(QStringLiteral("the helper serves one connection only")));

    // Not even once that one has gone.
    first.close();
    // Admission is used up for the server's lifetime, not just while a client is connected.
    RawClient after;
    ASSERT_TRUE(after.connectTo(m_path));
    EXPECT_FALSE(after.hello(m_token));
    EXPECT_TRUE(after.isClosed());
}

TEST_F(HelperServerTest, AnotherUsersProcessIsRefused)
{
    // Only root can change to another user id in the child.
    if (::geteuid() != 0) GTEST_SKIP() << "running a client as another user needs root";
    // A folder everyone may enter, so that only the server's own check stands.
    QByteArray folder("/tmp/zaro-peer-XXXXXX");
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    ::chmod(folder.constData(), 0777);
    const QString socketPath = QFile::decodeName(folder) + QStringLiteral("/server");
    ServerThread server(m_token, echo, socketPath);
    // The socket file must exist before its mode is widened. It is created as 0600, which would
    // stop the child's connect before the server could check who is calling.
    ASSERT_TRUE(server.isListening());
    ::chmod(QFile::encodeName(socketPath).constData(), 0777);
    LogCapture log;

    // Everything the child needs is made before it is forked.
    const QByteArray hello =
        helper::frame(helper::encodeValue(QVariantMap{{QStringLiteral("token"), m_token}}));
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and one byte less than its size is copied, so the path stays
    // terminated.
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(),
                 sizeof address.sun_path - 1);
    // The child has only the forking thread and a copy of memory whose locks may be held. It
    // therefore makes plain system calls and leaves by _exit, which skips destructors and the test
    // framework's own exit work.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because after giving up root the process may no longer do
        // so.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        // The server may close first: a failed write is a refusal too, not a SIGPIPE.
        if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) != hello.size())
            ::_exit(0);
        char buffer[64];
        // Zero means the server closed the connection and a negative value a reset; both count as
        // refusal.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::_exit(n > 0 ? 1 : 0); // any answer means it was let in
    }
    int status = 0;
    // The server goes on serving on its own thread while this one waits for the child.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: let in, 3: no setuid, 4: no connection";
    EXPECT_TRUE(log.contains(QStringLiteral("runs as user 65534")));
    QDir(QFile::decodeName(folder)).removeRecursively();
}

TEST_F(HelperServerTest, RegistrationFailsWhileAnotherServesAndReplacesAStaleSocket)
{
    ServerThread first(m_token, echo, m_path);
    ASSERT_TRUE(first.isListening());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_path).constData(), &st), 0);
    // The mask removes the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        LogCapture log;
        HelperServer second(m_token, echo);
        // The first server still answers on this path, so its socket must not be replaced.
        EXPECT_FALSE(second.listen(m_path));
        EXPECT_TRUE(log.contains(QStringLiteral("already registered")));
    }

    // A socket file that no one answers on, as a killed helper leaves it.
    const QString stale = m_folder + QStringLiteral("/stale");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(stale).constData(),
                 sizeof address.sun_path - 1);
    // bind creates the socket file, and closing the descriptor does not remove it. As listen was
    // never called, a connection attempt finds no one.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    HelperServer replacing(m_token, echo);
    EXPECT_TRUE(replacing.listen(stale));
    // Closing also removes the socket file, so the next start finds nothing stale.
    replacing.close();
    EXPECT_FALSE(QFile::exists(stale));

    HelperServer tooLong(m_token, echo);
    // The name alone has 120 characters, more than the 108 bytes a socket address holds on Linux,
    // so listen must report failure.
    EXPECT_FALSE(tooLong.listen(m_folder + QLatin1Char('/') + QString(120, QLatin1Char('s'))));
}
