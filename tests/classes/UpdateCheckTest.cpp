// The update check with the program's own services: the list fetched from a
// small HTTP server on 127.0.0.1, panels answered by a recorder, pages
// "opened" through URL handlers, so nothing reaches a browser or a screen.

#include "Classes/urls/UpdateCheckServices.h"

#include "Classes/files/BundleExtensions.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QObject>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Answers "GET <path>" with what was set for the path, else 404.
class LoopbackServer {
public:
    // The defaults describe a plain 200 answer with an empty body and a length, so a test sets
    // only what differs from that.
    struct Answer {
        QByteArray status = "200 OK";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool sendLength = true; // else the body ends with the connection
        bool silent = false;    // read the request and never answer
    };

    LoopbackServer()
    {
        // Port 0 lets the system choose a free port, so several servers can run side by side. The
        // port has to be read back with port() afterwards.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0))
            << m_server.errorString().toStdString();
        // The server lives in the test's own thread, so it answers only while the fetch under test
        // runs an event loop. One signal can stand for several waiting connections, hence the loop
        // until there are none left.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { read(socket); });
        });
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    quint16 port() const { return m_server.serverPort(); }
    void serve(const QByteArray& path, const Answer& answer) { m_answers.insert(path, answer); }
    const QList<QByteArray>& requests() const { return m_requests; }

private:
    // Runs once for each piece of data that arrives. Only the path of the request line decides the
    // answer; the method and the request headers are ignored.
    void read(QTcpSocket* socket)
    {
        // This reference points into the hash and is good only until the entry is removed below,
        // so the path is copied out first.
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        const qsizetype end = pending.indexOf("\r\n\r\n");
        // TCP may split a request anywhere. Without the blank line that ends the headers, the part
        // read so far stays in the hash and the next readyRead adds to it.
        if (end < 0) return;
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        // "GET /Updates.plist HTTP/1.1" splits into three parts and the second is the path.
        // value() gives an empty path for a malformed line, where an index would run past the end.
        const QByteArray path = requestLine.value(1);
        // Noted before the answer is chosen, so silent and 404 answers count as requests too.
        m_requests.append(path);
        m_pending.remove(socket);
        const auto found = m_answers.constFind(path);
        Answer answer;
        if (found != m_answers.constEnd()) {
            answer = *found;
        } else {
            answer.status = "404 Not Found";
            answer.body = "none";
        }
        // The connection stays open without a byte sent, so the client sees neither data nor an
        // end and has to rely on its own timeout.
        if (answer.silent) return;
        // Each connection carries one answer, so a client that follows a redirect has to connect
        // again.
        QByteArray response = "HTTP/1.1 " + answer.status + "\r\nConnection: close\r\n";
        // Without this header the client cannot know the size beforehand and has to enforce its
        // limit while it reads.
        if (answer.sendLength)
            response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        for (const auto& [name, value] : answer.headers)
            response += name + ": " + value + "\r\n";
        response += "\r\n" + answer.body;
        socket->write(response);
        // Closes only after the bytes still waiting have been written, so the answer is not cut
        // short. For an answer without a length, this close marks the end of the body.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    // Holds only requests whose headers are not complete yet. The socket is the key because
    // several connections can be open at once.
    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<QByteArray> m_requests;
};

// Takes the place of the user at the panels while it lives.
class AlertRecorder {
public:
    // With chooseDefault true each panel is answered with its default button, with false as if the
    // other one had been pressed.
    explicit AlertRecorder(bool chooseDefault = true) : m_chooseDefault(chooseDefault)
    {
        // The answerer keeps a pointer to this object, so it must not stay installed after the
        // recorder is gone. The one it replaces is kept for the destructor.
        m_previous = varno::setAlertAnswerer([this](const varno::AlertPanel& panel) {
            panels.append(panel);
            return m_chooseDefault;
        });
    }
    // Puts back what was installed before. Nested recorders therefore have to end in reverse
    // order, as they do when they are local variables.
    ~AlertRecorder() { varno::setAlertAnswerer(m_previous); }
    QList<varno::AlertPanel> panels;

private:
    bool m_chooseDefault;
    varno::AlertAnswerer m_previous;
};

// Stands in for the browser and the file opener: QDesktopServices hands
// these schemes to it instead of the desktop.
class OpenedPages : public QObject {
    Q_OBJECT
public:
    OpenedPages()
    {
        // The handler is given by name and found through the meta-object, so open() has to remain
        // a slot of a Q_OBJECT class, and renaming it means changing this string.
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~OpenedPages() override
    {
        // Handlers are registered for the whole process, so each one is taken out again before
        // this object goes away.
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }

private:
    // "file" and "zaro" are here although the tests expect them to be refused: if one were opened
    // by mistake, it would be recorded and not reach the desktop.
    static constexpr const char* kSchemes[] = {"http", "https", "file", "zaro"};
};

QByteArray updateList(const QVariantMap& entries,
                      platform::PropertyList::Format format = platform::PropertyList::Format::Xml)
{
    return platform::PropertyList::write(entries, format);
}

LoopbackServer::Answer ok(const QByteArray& body)
{
    LoopbackServer::Answer answer;
    answer.body = body;
    return answer;
}

// The body is no property list, so such an answer cannot pass for a usable list.
LoopbackServer::Answer status(const QByteArray& status)
{
    LoopbackServer::Answer answer;
    answer.status = status;
    answer.body = "error page";
    return answer;
}

LoopbackServer::Answer silent()
{
    LoopbackServer::Answer answer;
    answer.silent = true;
    return answer;
}

// The body ends where the connection does.
LoopbackServer::Answer unsized(const QByteArray& body)
{
    LoopbackServer::Answer answer;
    answer.body = body;
    answer.sendLength = false;
    return answer;
}

// The location is sent as given, so it may be a full address or just a path, which the client
// resolves against the address it asked.
LoopbackServer::Answer redirect(const QByteArray& location)
{
    LoopbackServer::Answer answer;
    answer.status = "302 Found";
    answer.headers = {{"Location", location}};
    return answer;
}

const QString kNewVersion = QStringLiteral("A New Version is Available");
const QString kUpToDate = QStringLiteral("Your software is up-to-date");
const QString kCouldNotCheck = QStringLiteral("Could Not Check for a New Version");

class UpdateCheckTest : public zarotest::ScratchDirTest {
protected:
    // Writes a minimal bundle into the scratch folder. "Zaro" is the key its version has in the
    // update lists, and "2.0b4" is the version that is running. The EXPECTs here do not stop the
    // test, so callers check the result for null.
    varno::Bundle* application()
    {
        const QString folder = path("Zaro.app");
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(platform::PropertyList::writeFile(
            QVariantMap{{"CFBundleName", "Zaro"}, {"CFBundleVersion", "2.0b4"}},
            folder + QStringLiteral("/Info.plist")));
        return varno::Bundle::bundleWithPath(folder);
    }
};

TEST_F(UpdateCheckTest, AgainstALoopbackServer)
{
    varno::Bundle* app = application();
    ASSERT_NE(app, nullptr);
    // 8192 bytes, twice the limit of 4096 that the cases run with.
    const QByteArray big(8 * 1024, 'x');
    // Would serve a list, but lies on another port: no redirect may lead there.
    LoopbackServer elsewhere;
    elsewhere.serve("/Updates.plist", ok(updateList({{"Zaro", "2.1"}})));

    struct Case {
        const char* what;
        LoopbackServer::Answer answer; // for "/Updates.plist"
        bool expected;
        QString panel;           // empty: none
        const char* opened;      // null: nothing opened
        const char* logFragment; // null: nothing to look for
        int timeout = 10000;
        bool serverDown = false;
    };
    // In the first case "2.0B4" equals "2.0b4" apart from case, so the result is false even though
    // a download is offered. With "2.1" and no Download entry the result is true and no panel
    // appears. The last two fields are given only where needed: a timeout of 300 milliseconds is
    // logged as 0.3 seconds.
    const Case cases[] = {
        {"same version in another case",
         ok(updateList({{"Zaro", "2.0B4"}, {"Download", "https://example.org/d"}})), false,
         kUpToDate, nullptr, nullptr},
        {"other version without Download",
         ok(updateList({{"Zaro", "2.1"}})),
         true,
         {},
         nullptr,
         nullptr},
        {"binary list",
         ok(updateList({{"Zaro", "2.1"}}, platform::PropertyList::Format::Binary)),
         true,
         {},
         nullptr,
         nullptr},
        {"other version with a download page",
         ok(updateList({{"Zaro", "2.1"}, {"Download", "https://example.org/download.html"}})), true,
         kNewVersion, "https://example.org/download.html", nullptr},
        {"download of a local file",
         ok(updateList({{"Zaro", "2.1"}, {"Download", "file:///etc/passwd"}})), true, kNewVersion,
         nullptr, "Not opening"},
        {"no entry for the program", ok(updateList({{"Other", "9"}})), false, kUpToDate, nullptr,
         nullptr},
        {"not found", status("404 Not Found"), false, kCouldNotCheck, nullptr, "404"},
        {"server error", status("500 Internal Server Error"), false, kCouldNotCheck, nullptr,
         "500"},
        {"server down", {}, false, kCouldNotCheck, nullptr, "Could not check", 10000, true},
        {"never answers", silent(), false, kCouldNotCheck, nullptr, "no answer within 0.3 seconds",
         300},
        {"redirect to plain http elsewhere", redirect("http://192.0.2.7/Updates.plist"), false,
         kCouldNotCheck, nullptr, "may not come from"},
        {"redirect to https elsewhere", redirect("https://192.0.2.7/Updates.plist"), false,
         kCouldNotCheck, nullptr, "may not come from"},
        {"redirect to a local file", redirect("file:///etc/passwd"), false, kCouldNotCheck, nullptr,
         "may not come from"},
        {"redirect to another port of this machine",
         redirect(elsewhere.address().toUtf8() + "/Updates.plist"), false, kCouldNotCheck, nullptr,
         "may not come from"},
        {"redirect on the same server",
         redirect("/moved/Updates.plist"),
         true,
         {},
         nullptr,
         nullptr},
        {"redirect loop", redirect("/Updates.plist"), false, kCouldNotCheck, nullptr,
         "redirected too often"},
        {"announced answer too large", ok(big), false, kCouldNotCheck, nullptr,
         "larger than 4096 bytes"},
        {"answer too large without length", unsized(big), false, kCouldNotCheck, nullptr,
         "larger than 4096 bytes"},
        {"answer that is no list", ok("<html>Welcome</html>"), false, kCouldNotCheck, nullptr,
         "no property-list dictionary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each case, so its request list starts empty and holds only what this
        // case asked for.
        LoopbackServer server;
        server.serve("/Updates.plist", c.answer);
        // Reached only through the redirect on the same server; the other cases have no way to
        // this path.
        server.serve("/moved/Updates.plist", ok(updateList({{"Zaro", "2.1"}})));
        QString address = server.address();
        if (c.serverDown) {
            // A port that was free a moment ago and has no listener now.
            QTcpServer closed;
            // Listening first yields a port number that is really free. After the close a
            // connection is refused at once, so this case does not have to wait for the timeout.
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
            address = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
            closed.close();
        }
        varno::NetworkUpdateCheckServices services(c.timeout, 4096);
        // Chooses the default button, so a case that offers a download also goes on to open its
        // page.
        AlertRecorder alerts;
        OpenedPages opened;
        zarotest::LogCapture log;

        // The address has no path; the check adds "/Updates.plist" itself, as the first request
        // shows below.
        EXPECT_EQ(varno::checkForNewVersion(*app, address, services), c.expected);

        if (c.panel.isEmpty()) {
            EXPECT_TRUE(alerts.panels.isEmpty());
        } else {
            // Has to be an ASSERT, since the next line would index an empty list if no panel had
            // come.
            ASSERT_EQ(alerts.panels.size(), 1);
            EXPECT_EQ(alerts.panels[0].title, c.panel);
        }
        if (c.opened)
            EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(QString::fromUtf8(c.opened))});
        else
            EXPECT_TRUE(opened.urls.isEmpty());
        if (c.logFragment) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logFragment)))
                << log.lines().join(u'\n').toStdString();
        }
        // With the server down, the check went to the closed port and this server was not asked.
        // Otherwise only the first request is compared, because redirects add more.
        if (!c.serverDown) {
            ASSERT_FALSE(server.requests().isEmpty());
            EXPECT_EQ(server.requests().first(), QByteArray("/Updates.plist"));
        }
    }
    // Looked at after all the cases: had the redirect to the other port been followed, its request
    // would be recorded here.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(UpdateCheckTest, PanelTextsReachTheAnswerer)
{
    varno::Bundle* app = application();
    ASSERT_NE(app, nullptr);
    LoopbackServer server;
    varno::NetworkUpdateCheckServices services(10000);

    server.serve("/Updates.plist", ok(updateList({{"Zaro", "2.0B4"}})));
    {
        // The block ends this recorder before the next one is installed, so each part sees only
        // its own panels.
        AlertRecorder alerts;
        EXPECT_FALSE(varno::checkForNewVersion(*app, server.address(), services));
        ASSERT_EQ(alerts.panels.size(), 1);
        // The message shows the version as the bundle writes it, "2.0b4", not the "2.0B4" from the
        // list.
        EXPECT_EQ(alerts.panels[0].message,
                  QStringLiteral("You are running Zaro 2.0b4. No newer version was found."));
        EXPECT_EQ(alerts.panels[0].defaultButton, QStringLiteral("OK"));
        EXPECT_TRUE(alerts.panels[0].alternateButton.isEmpty());
    }

    // Cancel leaves the page closed, and the answer is still "new".
    server.serve("/Updates.plist",
                 ok(updateList({{"Zaro", "2.1"}, {"Download", "https://example.org/d"}})));
    {
        AlertRecorder alerts(false);
        OpenedPages opened;
        // The result tells whether there is a new version, not what the user chose.
        EXPECT_TRUE(varno::checkForNewVersion(*app, server.address(), services));
        ASSERT_EQ(alerts.panels.size(), 1);
        EXPECT_EQ(alerts.panels[0].title, kNewVersion);
        EXPECT_EQ(alerts.panels[0].message,
                  QStringLiteral("A new version of Zaro is available (2.1). Would you like to "
                                 "download the new version now?"));
        EXPECT_EQ(alerts.panels[0].defaultButton, QStringLiteral("Download"));
        EXPECT_EQ(alerts.panels[0].alternateButton, QStringLiteral("Cancel"));
        EXPECT_TRUE(opened.urls.isEmpty());
    }

    // A failure names the address and the reason.
    {
        AlertRecorder alerts;
        // Nothing is served here, so the request gets the server's 404.
        LoopbackServer empty;
        EXPECT_FALSE(varno::checkForNewVersion(*app, empty.address(), services));
        ASSERT_EQ(alerts.panels.size(), 1);
        EXPECT_EQ(alerts.panels[0].title, kCouldNotCheck);
        EXPECT_TRUE(alerts.panels[0].message.contains(empty.address() + "/Updates.plist"));
        EXPECT_TRUE(alerts.panels[0].message.contains(QStringLiteral("404")));
        EXPECT_EQ(alerts.panels[0].defaultButton, QStringLiteral("OK"));
    }
}

TEST(UpdateCheckServices, FetchReturnsTheBodyOrTheReason)
{
    LoopbackServer server;
    const QByteArray list = updateList({{"Zaro", "2.1"}});
    server.serve("/Updates.plist", ok(list));
    // Exactly as long as the limit given below. Together with the 8192-byte cases of the other
    // test, this shows that the limit itself still passes.
    server.serve("/exact", ok(QByteArray(4096, 'y')));
    server.serve("/empty", ok(QByteArray()));
    varno::NetworkUpdateCheckServices services(10000, 4096);

    QString error;
    std::optional<QByteArray> body =
        services.fetchUpdateList(QUrl(server.address() + "/Updates.plist"), &error);
    ASSERT_TRUE(body.has_value()) << error.toStdString();
    EXPECT_EQ(*body, list);

    body = services.fetchUpdateList(QUrl(server.address() + "/exact"), &error);
    ASSERT_TRUE(body.has_value()) << "exactly the limit is allowed: " << error.toStdString();
    EXPECT_EQ(body->size(), 4096);

    body = services.fetchUpdateList(QUrl(server.address() + "/empty"), &error);
    // An empty body is still a success. Only a missing value means failure, so callers must not
    // take emptiness for an error.
    ASSERT_TRUE(body.has_value()) << error.toStdString();
    EXPECT_TRUE(body->isEmpty());

    // Addresses the check would never build are refused here too, unasked.
    const qsizetype asked = server.requests().size();
    // In turn: plain http to another machine, a local file, another scheme although the host and
    // port are this server's, and an empty address.
    for (const QString& address :
         {QStringLiteral("http://example.org/Updates.plist"), QStringLiteral("file:///etc/passwd"),
          QStringLiteral("ftp://127.0.0.1:%1/Updates.plist").arg(server.port()), QString()}) {
        // Cleared each time, so that a reason left from the address before cannot satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(services.fetchUpdateList(QUrl(address), &error).has_value())
            << address.toStdString();
        EXPECT_FALSE(error.isEmpty()) << address.toStdString();
    }
    EXPECT_EQ(server.requests().size(), asked);
}

TEST(UpdateCheckServices, OnlyWebPagesAreOpened)
{
    varno::NetworkUpdateCheckServices services;
    OpenedPages opened;
    zarotest::LogCapture log;
    EXPECT_TRUE(services.openURL(QUrl(QStringLiteral("https://example.org/download"))));
    EXPECT_TRUE(services.openURL(QUrl(QStringLiteral("http://example.org/"))));
    // The first two have the wrong scheme, the third has the right scheme but no host, and the
    // last is empty.
    for (const char* address : {"file:///etc/passwd", "zaro://run/script", "http:/nohost", ""}) {
        EXPECT_FALSE(services.openURL(QUrl(QString::fromUtf8(address)))) << address;
    }
    // The recorder keeps the order of the calls, so this also shows that none of the refused
    // addresses got through.
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/download")),
                                        QUrl(QStringLiteral("http://example.org/"))}));
    // One line for each of the four refusals and none for the two pages that were opened.
    EXPECT_EQ(log.count(), 4);
    EXPECT_TRUE(log.contains(QStringLiteral("Not opening file:///etc/passwd")));
}

TEST(UpdateCheckServices, PanelsWithoutAScreenAreNotShown)
{
    // Tests run on the offscreen platform: a real panel would wait for ever.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    // With no answerer installed, the panel has to deal with the missing screen itself.
    varno::setAlertAnswerer({});
    zarotest::LogCapture log;
    // Without a screen the answer is false, the same as pressing the alternate button, so nothing
    // is downloaded unasked.
    EXPECT_FALSE(varno::runAlertPanel({QStringLiteral("Title"), QStringLiteral("Message"),
                                       QStringLiteral("Download"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(log.contains(QStringLiteral("No screen to show the alert \"Title\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("taken as \"Cancel\"")));

    // An answerer answers in its place, and is replaced as a whole.
    int asked = 0;
    // Captures a local variable by reference, so it must be removed before the test returns; the
    // last call of setAlertAnswerer does that.
    varno::setAlertAnswerer([&](const varno::AlertPanel& panel) {
        ++asked;
        // True for the first panel, whose button is "OK", and false for the second with
        // "Download", so both answers are seen to come through.
        return panel.defaultButton == u"OK";
    });
    EXPECT_TRUE(varno::runAlertPanel(
        {QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("OK"), QString()}));
    EXPECT_FALSE(varno::runAlertPanel({QStringLiteral("T"), QStringLiteral("M"),
                                       QStringLiteral("Download"), QStringLiteral("Cancel")}));
    EXPECT_EQ(asked, 2);
    // Setting an answerer returns the one it replaces, which is what AlertRecorder relies on to
    // restore the previous one.
    const varno::AlertAnswerer previous = varno::setAlertAnswerer({});
    EXPECT_TRUE(static_cast<bool>(previous));
}

TEST_F(UpdateCheckTest, TheProgramsCheckUsesTheNetworkServices)
{
    LoopbackServer server;
    // The program's own check looks up its version under the application name, so the list is
    // built with whatever name the test program has.
    const QString name = QCoreApplication::applicationName();
    server.serve("/zaro/Updates.plist",
                 ok(updateList({{name, "2.1"}, {"Download", "https://example.org/get"}})));
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // The stored address ends with a slash, and the request expected below is
    // "/zaro/Updates.plist", so joining the two must not double it.
    ASSERT_TRUE(defaults.setObject(server.address() + QStringLiteral("/zaro/"),
                                   varno::kUpdateServerURLDefaultsKey));
    const QString before = QCoreApplication::applicationVersion();
    // Fixes the running version, so that "2.1" is a different one whatever version the test
    // program carries.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
    // Sets the network services explicitly, so the result does not depend on what was installed
    // before.
    varno::setUpdateCheckServices(&varno::defaultUpdateCheckServices());
    EXPECT_EQ(varno::defaultUpdateCheckServices().timeoutMilliseconds(), 15000);
    EXPECT_EQ(varno::defaultUpdateCheckServices().maximumSize(), 1024 * 1024);

    AlertRecorder alerts;
    OpenedPages opened;
    // The result is kept and tested later, so that the version and the stored address are put back
    // before a failing ASSERT could leave the test.
    const bool found = ::Bundle::checkForNewVersion();
    QCoreApplication::setApplicationVersion(before);
    defaults.removeObjectForKey(varno::kUpdateServerURLDefaultsKey);

    EXPECT_TRUE(found);
    // Compares the whole list, so a second request would fail as well as a wrong path.
    EXPECT_EQ(server.requests(), QList<QByteArray>{"/zaro/Updates.plist"});
    ASSERT_EQ(alerts.panels.size(), 1);
    EXPECT_EQ(alerts.panels[0].title, kNewVersion);
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/get"))});
}

} // namespace

#include "UpdateCheckTest.moc"
