// The session-bus object on a private bus the test starts, the launcher
// entry's count seen on that bus, the badge and the Services entries.

#include "tests/bridge/BridgeTestSupport.h"

#include "Zaro/scripting/bridge/BusInterface.h"
#include "Zaro/scripting/bridge/ServicesProvider.h"
#include "Zaro/scripting/bridge/URLCommands.h"
#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "platform/DelayedPerform.h"
#include "tests/support/FakeClock.h"

#include <QtCore/QProcess>

#include <atomic>
#include <thread>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusPendingReply>

using namespace bridgetest;
using namespace createtest;

namespace {

// A bus daemon of the test's own: nothing reaches the user's session bus.
class PrivateBus {
public:
    // Every early return leaves address empty, and Bus::SetUp turns an empty address into a
    // skipped test instead of a failure.
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return;
        // --nofork keeps the daemon as this direct child, so the destructor's terminate and kill
        // reach it. --print-address=1 writes the bus address to standard output, which is where
        // the constructor reads it.
        m_process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=1")});
        if (!m_process.waitForStarted(5000)) return;
        // Started does not mean listening yet, so wait for a whole line holding the address: at
        // most 100 waits of 100 ms, about 10 seconds. With no line by then, readLine yields
        // nothing usable as a complete address.
        for (int i = 0; i < 100 && !m_process.canReadLine(); ++i) m_process.waitForReadyRead(100);
        address = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // The names match those given to connectToBus in Bus::SetUp. Both are dropped before the
        // daemon stops, so no named connection is left for the next test to pick up.
        QDBusConnection::disconnectFromBus(QStringLiteral("bridge-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("bridge-client"));
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            // A daemon that ignores terminate for 3 seconds is killed; the second wait collects
            // the killed process before QProcess is destroyed. If terminate was enough, the second
            // wait returns at once.
            if (!m_process.waitForFinished(3000)) m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    QString address;

private:
    QProcess m_process;
};

// Receives D-Bus signals through a string-based SLOT connection, which needs Q_OBJECT and
// therefore the BusTest.moc include at the end. The two lists grow together: the same index in
// both belongs to the same signal.
class SignalCatcher : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> updates;
    QStringList uris;
public Q_SLOTS:
    void update(const QString& uri, const QVariantMap& properties)
    {
        uris << uri;
        updates << properties;
    }
};

// Puts both ends of a conversation in one process and on one thread: object answers on server, the
// tests ask through client, and the messages pass through the private daemon. Whatever waits for
// an answer must therefore keep the event loop turning.
class Bus : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        // GTEST_SKIP returns from SetUp, so the connections below stay unconnected and nothing is
        // registered. GoogleTest still runs TearDown afterwards, which means unregister is also
        // reached without a registerOn before it.
        if (bus.address.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (package dbus): the session-bus tests need "
                            "a private bus of their own";
        // Different connection names give two separate connections to the same bus; reusing one
        // name would return the existing connection and the test would be talking to itself.
        server = QDBusConnection::connectToBus(bus.address, QStringLiteral("bridge-server"));
        client = QDBusConnection::connectToBus(bus.address, QStringLiteral("bridge-client"));
        ASSERT_TRUE(server.isConnected()) << server.lastError().message().toStdString();
        ASSERT_TRUE(client.isConnected());
        ASSERT_TRUE(object.registerOn(server));
        // A UUID is set only when the group has none, so one that already exists is kept.
        if (kbase->incomingGroup()->UUID().isEmpty()) kbase->incomingGroup()->setUUID();
    }
    void TearDown() override
    {
        // The object leaves the bus while the base fixture is still whole, so no late call can run
        // against a fixture being taken apart. A test may have unregistered it already, as the
        // forwarding test does.
        object.unregister();
        BridgeTest::TearDown();
    }
    // Calls as another program would, keeping the main loop running so the
    // object (on this thread) can answer.
    QDBusMessage call(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QLatin1String(BusInterface::kService), QLatin1String(BusInterface::kPath),
            QLatin1String(BusInterface::kInterface), method);
        message.setArguments(arguments);
        // A blocking call here would stop this thread, and with it the object that has to answer,
        // until the timeout ran out. The asynchronous call returns at once and the wait below runs
        // the event loop that delivers both request and reply.
        QDBusPendingCall pending = client.asyncCall(message, 10000);
        EXPECT_TRUE(QTest::qWaitFor([&pending] { return pending.isFinished(); }, 10000));
        // A failed call comes back as an error message and not as an exception, so callers look at
        // the type or rely on pair to do it.
        return pending.reply();
    }
    static QList<uint> pair(const QDBusMessage& reply)
    {
        // One element is neither the empty list of a refusal nor the two ids of a success, so a
        // failed call cannot pass for either in a comparison with them.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {{999}};
        // An array of uint arrives as a still-packed QDBusArgument; qdbus_cast unpacks it, where a
        // plain conversion to a list of QVariant would not fit.
        return qdbus_cast<QList<uint>>(reply.arguments().first());
    }
    // The Services entries take the clipboard as a map from MIME type to data; this builds one
    // with text alone.
    static QVariantMap pasteboard(const QString& text)
    {
        return {{QStringLiteral("text/plain"), text}};
    }

    // Declared first and so destroyed last: the object and both connections are gone before the
    // daemon is stopped.
    PrivateBus bus;
    // QDBusConnection has no default constructor; an empty name gives an unconnected placeholder
    // that SetUp replaces.
    QDBusConnection server{QString()};
    QDBusConnection client{QString()};
    VarnoApplication handlers;
    ServicesProvider services;
    URLCommands urls;
    // Built from the three members above it, which must stay declared before it so that they exist
    // first and outlive it.
    BusInterface object{handlers, services, urls};
};

TEST_F(Bus, RecordsAreLookedUpByUUID)
{
    KRecord* doc = note(QStringLiteral("Found"));
    struct Case {
        QString uuid;
        QList<uint> answer;
    };
    // The answer holds the database id first and the record id second. Unknown and empty UUIDs
    // both answer an empty list in an ordinary reply, not a D-Bus error.
    const Case cases[] = {
        {doc->UUID(), {kbase->kbaseID(), ZRRecord::recordWithKRecord(doc)->krecordID()}},
        {QStringLiteral("00000000-0000-0000-0000-000000000000"), {}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uuid.toStdString());
        EXPECT_EQ(pair(call(QStringLiteral("GetRecordWithUUID"), {c.uuid})), c.answer);
    }
    // A wrong type is refused by the bus itself.
    const QDBusMessage wrong = call(QStringLiteral("GetRecordWithUUID"), {42});
    // The number travels as an int where a string is expected, so the result is an error reply,
    // unlike the empty list for a UUID nobody has.
    EXPECT_EQ(wrong.type(), QDBusMessage::ErrorMessage);
}

TEST_F(Bus, CreatingChecksItsArgumentsAsTheScriptCommands)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    const QList<uint> made =
        pair(call(QStringLiteral("CreateBookmark"), {QStringLiteral("B"), QStringLiteral("http://e/b"), folder->UUID()}));
    // Has to stop the test on failure: an empty answer would make the indexing below run past the
    // end of the list.
    ASSERT_EQ(made.size(), 2);
    KRecord* bookmark = KBase2::recordWithKBaseID(made[0], made[1]);
    ASSERT_TRUE(bookmark);
    EXPECT_TRUE(folder->containsChild(bookmark));
    EXPECT_EQ(bookmark->stringURL(), QStringLiteral("http://e/b"));

    // Only locations a bookmark may open; nothing is made for the others.
    const qsizetype before = folder->tableChildren().size();
    // Each refusal must show twice: as an empty answer, and as an unchanged child count of the
    // folder after the loop. The count was taken after the accepted bookmark, so that one is
    // included.
    for (const QString& url :
         {QStringLiteral("javascript:alert(1)"), QStringLiteral("file:///etc/passwd"),
          QStringLiteral("data:text/html,x")}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_TRUE(
            pair(call(QStringLiteral("CreateBookmark"), {QStringLiteral("B"), url, folder->UUID()}))
                .isEmpty());
    }
    EXPECT_EQ(folder->tableChildren().size(), before);

    zarotest::LogCapture log;
    EXPECT_TRUE(pair(call(QStringLiteral("CreateBookmark"), {QStringLiteral("B"), QStringLiteral("http://e/"),
                                                          QStringLiteral("no-such-group")}))
                    .isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Invalid destination 'no-such-group'.")));

    // A document is no group.
    KRecord* doc = note(QStringLiteral("Doc"));
    // The UUID belongs to an existing record, so the refusal rests on the kind of the record and
    // not on a failed lookup.
    EXPECT_TRUE(pair(call(QStringLiteral("CreateGroup"), {QStringLiteral("G"), doc->UUID()})).isEmpty());
    // An empty destination is accepted, whereas the unknown 'no-such-group' above is refused. The
    // check here is that a group was made, not where it was put.
    const QList<uint> inIncoming = pair(call(QStringLiteral("CreateGroup"), {QStringLiteral("G"), QString()}));
    ASSERT_EQ(inIncoming.size(), 2);
    EXPECT_TRUE(KBase2::recordWithKBaseID(inIncoming[0], inIncoming[1])->isGroup());
}

TEST_F(Bus, PropertiesAreReadByTheirScriptNames)
{
    KRecord* doc = note(QStringLiteral("Props"));
    doc->setComment(QStringLiteral("remark"));
    // Both ids are kept as uint so that they go out with the D-Bus type the method takes; the
    // literal 999999u further down has its suffix for the same reason.
    const uint db = kbase->kbaseID();
    const uint id = ZRRecord::recordWithKRecord(doc)->krecordID();
    // The value comes wrapped in a D-Bus variant and is unwrapped here. Refused names must also
    // arrive as a normal reply, with an empty value and a line in the log. value(0) yields an
    // invalid QVariant when there is no argument, so a bad reply fails the comparison instead of
    // crashing.
    auto property = [&](const QString& name) {
        const QDBusMessage reply = call(QStringLiteral("GetRecordProperty"), {db, id, name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    EXPECT_EQ(property(QStringLiteral("name")).toString(), QStringLiteral("Props"));
    EXPECT_EQ(property(QStringLiteral("comment")).toString(), QStringLiteral("remark"));
    // The type crosses the bus as a numeric script code, so the content type is converted before
    // comparing. The creation date below crosses as ISO text.
    EXPECT_EQ(property(QStringLiteral("type")).toUInt(), scriptTypeCodeForContentType(PlainTextType));
    EXPECT_TRUE(QDateTime::fromString(property(QStringLiteral("creation")).toString(), Qt::ISODate).isValid());
    zarotest::LogCapture log;
    EXPECT_EQ(property(QStringLiteral("password")).toString(), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("GetRecordProperty: Invalid argument 'password'.")));
    log.clear();
    // objectName is a property that Qt gives every QObject; asking for it must be refused just
    // like any other name that is not offered.
    EXPECT_EQ(property(QStringLiteral("objectName")).toString(), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("GetRecordProperty: Invalid argument 'objectName'.")));
    // An unknown record answers the empty value.
    EXPECT_EQ(property(QStringLiteral("name")).isValid(), true);
    const QDBusMessage gone = call(QStringLiteral("GetRecordProperty"), {db, 999999u, QStringLiteral("name")});
    EXPECT_EQ(gone.arguments().value(0).value<QDBusVariant>().variant().toString(), QString());
}

TEST_F(Bus, ACommandURLRaisesTheLauncherCountOnTheBus)
{
    // Time stands still unless the test advances it, so no delayed badge reset can fire while the
    // event loop runs.
    zarotest::FakeClock clock;
    platform::DelayedPerform performer(&clock);
    Badge badge(&performer);
    bridge.badge = &badge;
    LauncherEntry entry(server);
    // Joins the two halves: the handled URL raises the badge, badgeChanged passes the count to the
    // entry, and the entry sends the Update signal that the catcher receives through the client
    // connection.
    QObject::connect(&badge, &Badge::badgeChanged, &entry, [&entry](const QString&, int count) {
        entry.update(count);
    });
    SignalCatcher catcher;
    // Subscribed before the URL is sent, or the first update could be missed. The empty service
    // name accepts the signal from any sender on this private bus.
    ASSERT_TRUE(client.connect(QString(), QLatin1String(LauncherEntry::kPath),
                               QLatin1String(LauncherEntry::kInterface), QStringLiteral("Update"),
                               &catcher, SLOT(update(QString, QVariantMap))));

    const QDBusMessage reply = call(QStringLiteral("HandleURL"),
                                    {QStringLiteral("x-zaro://createbookmark?location=http%3A%2F%2Fe%2Fa%23b&title=T")});
    ASSERT_EQ(reply.arguments().value(0).toBool(), true);
    // The reply and the signal are separate messages, so having the reply does not mean the update
    // has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&catcher] { return !catcher.updates.isEmpty(); }, 5000));
    EXPECT_EQ(catcher.uris.first(), LauncherEntry::kApplicationURI);
    EXPECT_EQ(catcher.updates.first().value(QStringLiteral("count")).toLongLong(), 1);
    EXPECT_TRUE(catcher.updates.first().value(QStringLiteral("count-visible")).toBool());
    EXPECT_EQ(badge.label(), QStringLiteral("1"));
    const QList<KRecord*> made = childrenOf(kbase->incomingGroup());
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(made.last()->title(), QStringLiteral("T"));
    EXPECT_EQ(made.last()->stringURL(), QStringLiteral("http://e/a#b"));

    // A URL the bus hands over that is refused answers NO and counts nothing.
    EXPECT_FALSE(call(QStringLiteral("HandleURL"), {QStringLiteral("x-zaro://createPDF?location=javascript:x")})
                     .arguments()
                     .value(0)
                     .toBool());
    badge.resetBadgeLabel();
    // The reset is expected to bring the second update, with count 0 and the number hidden. Had
    // the refused URL counted, an extra update would already be in the list.
    ASSERT_TRUE(QTest::qWaitFor([&catcher] { return catcher.updates.size() >= 2; }, 5000));
    EXPECT_EQ(catcher.updates.last().value(QStringLiteral("count")).toLongLong(), 0);
    EXPECT_FALSE(catcher.updates.last().value(QStringLiteral("count-visible")).toBool());
}

TEST_F(Bus, ServicesAndALaterLaunchComeOverTheBus)
{
    QStringList handed;
    object.openArguments = [&handed](const QStringList& arguments) { handed = arguments; };
    // The list is one argument, an array of strings, not two string arguments. call waits for the
    // reply, so handed is filled by the time it is compared.
    call(QStringLiteral("Open"), {QStringList{QStringLiteral("/tmp/a.txt"), QStringLiteral("x-zaro-item://u")}});
    EXPECT_EQ(handed, (QStringList{QStringLiteral("/tmp/a.txt"), QStringLiteral("x-zaro-item://u")}));

    // The lookup passes the text on as a search; the second argument of these entries is left
    // empty throughout this test.
    call(QStringLiteral("Lookup"), {pasteboard(QStringLiteral("find me")), QString()});
    EXPECT_EQ(bridge.searches, QStringList{QStringLiteral("find me")});

    bridge.proposedTitle = QStringLiteral("Proposed");
    // Each entry answers whether it filed something (the client's exit status).
    EXPECT_TRUE(
        call(QStringLiteral("TakePlainNote"), {pasteboard(QStringLiteral("note text")), QString()})
            .arguments()
            .value(0)
            .toBool());
    ASSERT_EQ(bridge.captures.size(), 1);
    EXPECT_EQ(bridge.captures.first().text, QStringLiteral("note text"));
    EXPECT_EQ(bridge.captures.first().title, QStringLiteral("Proposed"));
    EXPECT_TRUE(bridge.captures.first().plain);
    EXPECT_EQ(bridge.arrivals, 1);

    // A web-archive note needs web-archive data or a page's markup; text
    // alone is refused, and the log says why.
    zarotest::LogCapture log;
    EXPECT_FALSE(
        call(QStringLiteral("TakeWebArchive"), {pasteboard(QStringLiteral("just text")), QString()})
            .arguments()
            .value(0)
            .toBool());
    EXPECT_TRUE(log.contains(QStringLiteral("Take Web Archive: ")));
    EXPECT_EQ(bridge.beeps, 1);
    // Still the one capture from the plain note: the refused archive beeped and was logged but
    // filed nothing.
    EXPECT_EQ(bridge.captures.size(), 1);
    QVariantMap archive{{QLatin1String(ServicesProvider::kWebArchiveType),
                         webArchiveData(QStringLiteral("<p>w</p>"), QStringLiteral("http://e/"))}};
    call(QStringLiteral("TakeWebArchive"), {archive, QString()});
    ASSERT_EQ(bridge.captures.size(), 2);
    EXPECT_TRUE(bridge.captures.last().webArchive);
    // Markup without any web-archive data is enough, and the capture is still marked as a web
    // archive.
    const QVariantMap page{{QStringLiteral("text/html"), QStringLiteral("<p>a page</p>")}};
    EXPECT_TRUE(
        call(QStringLiteral("TakeWebArchive"), {page, QString()}).arguments().value(0).toBool());
    ASSERT_EQ(bridge.captures.size(), 3);
    EXPECT_TRUE(bridge.captures.last().webArchive);
}

TEST_F(Bus, ALaterLaunchForwardsItsArgumentsOverTheBus)
{
    QStringList handed;
    object.openArguments = [&handed](const QStringList& arguments) { handed = arguments; };
    const QStringList arguments{QStringLiteral("/tmp/b.txt"), QStringLiteral("x-zaro://createBookmark?location=http://e/")};
    // The launch blocks on its call; the running program answers on this thread.
    auto forward = [this, &arguments](int timeout) {
        // Three states: -1 while the call is running, then 0 or 1 for its result. Atomic because
        // the launch thread writes it while this thread polls it.
        std::atomic<int> answer{-1};
        std::thread launch([this, &arguments, &answer, timeout] {
            answer = BusInterface::forwardToRunning(client, arguments, timeout) ? 1 : 0;
        });
        EXPECT_TRUE(QTest::qWaitFor([&answer] { return answer.load() >= 0; }, 10000));
        // Needed even when the wait has timed out: destroying a std::thread that was not joined
        // ends the whole program.
        launch.join();
        return answer.load() == 1;
    };
    EXPECT_TRUE(forward(5000));
    EXPECT_EQ(handed, arguments);

    // Nobody holds the name: the launch goes on by itself.
    handed.clear();
    object.unregister();
    EXPECT_FALSE(forward(2000));
    EXPECT_TRUE(handed.isEmpty());
    // Called without a second thread, since the object is unregistered and no answer has to come
    // from this one.
    EXPECT_FALSE(BusInterface::forwardToRunning(QDBusConnection(QString()), arguments));
}

TEST_F(Bus, TheCommandLineClientReachesTheProgram)
{
    QByteArray output;
    // Returns the exit code and leaves the standard output in output. Inside the lambda, client is
    // the child process and hides the fixture's connection of that name.
    auto run = [this, &output](const QStringList& arguments, bool display = true) {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without this the child would inherit the address of the user's own session bus and talk
        // to whatever runs there.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        if (display) {
            // Gives the child a Qt platform that needs no screen, so the ordinary cases also run
            // on a machine without a desktop.
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            // A terminal without a desktop, as over ssh.
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                environment.remove(QString::fromLatin1(name));
        }
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(ZARO_SERVICE_CLIENT), arguments);
        EXPECT_TRUE(client.waitForStarted(5000));
        // The object answers on this thread: keep the loop running meanwhile.
        EXPECT_TRUE(QTest::qWaitFor([&client] { return client.state() == QProcess::NotRunning; }, 20000));
        output = client.readAllStandardOutput();
        return client.exitCode();
    };
    struct Case {
        QStringList arguments;
        int exitCode;
    };
    // The codes tell three outcomes apart: 0 when the entry did its work, 1 when it was refused or
    // had nothing to work on, and 2 when the command line itself was wrong or empty.
    const Case cases[] = {
        {{QStringLiteral("url"), QStringLiteral("x-zaro://createBookmark?location=http://e/cli&title=CLI")}, 0},
        {{QStringLiteral("url"), QStringLiteral("x-zaro://createPDF?location=javascript:x")}, 1},
        {{QStringLiteral("lookup")}, 1}, // the client's clipboard is empty
        {{QStringLiteral("no-such-entry")}, 2},
        {{}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(run(c.arguments), c.exitCode);
    }
    // Without a display: the usage and URLs still work.
    EXPECT_EQ(run({QStringLiteral("--help")}, false), 0);
    EXPECT_TRUE(output.startsWith("usage: zaro-service")) << output.constData();
    EXPECT_EQ(run({QStringLiteral("url"), QStringLiteral("x-zaro://createBookmark?location=http://e/ssh&title=SSH")},
                  false),
              0);
    const QList<KRecord*> made = childrenOf(kbase->incomingGroup());
    ASSERT_GE(made.size(), 2);
    EXPECT_EQ(made.last()->title(), QStringLiteral("SSH"));
    // The group keeps the order of creation, so CLI directly before SSH also shows that the
    // refused createPDF and the failed commands between them made nothing.
    EXPECT_EQ(made.at(made.size() - 2)->title(), QStringLiteral("CLI"));
    EXPECT_TRUE(bridge.searches.isEmpty());
}

// --- The badge -------------------------------------------------------------------------------

TEST(BadgeTest, CountsLocksAndTheDelayedReset)
{
    zarotest::FakeClock clock;
    platform::DelayedPerform performer(&clock);
    Badge badge(&performer);
    QStringList labels;
    // Records one label per signal, so the list shows how often the badge announced a change as
    // well as what it announced.
    QObject::connect(&badge, &Badge::badgeChanged, [&labels](const QString& label, int) { labels << label; });

    badge.increaseBadgeLabel();
    badge.increaseBadgeLabel();
    EXPECT_EQ(badge.label(), QStringLiteral("2"));
    badge.lockBadgeLabel();
    badge.resetBadgeLabel();
    EXPECT_EQ(badge.count(), 2); // held
    badge.unlockBadgeLabel();
    badge.unlockBadgeLabel(); // never below 0
    EXPECT_EQ(badge.lockCount(), 0);
    badge.resetBadgeLabel();
    EXPECT_EQ(badge.count(), 0);
    EXPECT_EQ(badge.label(), QString());
    // Two increases and one effective reset give three signals. Locking, unlocking and the reset
    // tried under the lock announce nothing.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QString()}));
    badge.resetBadgeLabel(); // at 0: nothing changes
    EXPECT_EQ(labels.size(), 3);

    badge.increaseBadgeLabel();
    badge.resetBadgeLabelDelayed();
    // The delay is 0.2 s: at 0.19 the count is still 1, at 0.21 it is 0. Staying off exactly 0.2
    // keeps rounding out of the result.
    clock.advance(0.19);
    EXPECT_EQ(badge.count(), 1);
    clock.advance(0.02);
    EXPECT_EQ(badge.count(), 0);

    badge.increaseBadgeLabel();
    badge.resetBadgeLabelDelayed();
    clock.advance(0.1);
    badge.resetBadgeLabelDelayed(); // a burst resets once, 0.2 s after the last
    // The second request came at 0.1, so the reset is now due at 0.3. At 0.25 the first request's
    // time of 0.2 has passed, and the count of 1 shows that it was replaced.
    clock.advance(0.15);
    EXPECT_EQ(badge.count(), 1);
    badge.cancelResetBadgeLabelDelayed();
    EXPECT_FALSE(badge.isResetPending());
    // Well past the 0.3 at which the cancelled reset was due; the count has to survive.
    clock.advance(1.0);
    EXPECT_EQ(badge.count(), 1);
}

// --- Services without the bus ------------------------------------------------------------------

class Services : public BridgeTest {
protected:
    ServicesProvider services;
};

TEST_F(Services, AppendingGoesToTheLastNoteOrMakesANewOne)
{
    KRecord* last = note(QStringLiteral("Last"));
    QMimeData data;
    data.setText(QStringLiteral("more"));
    // appended counts the attempts, so it is 1 even when the append fails. A failed append beeps
    // and does not fall back to a new note; without a last note a capture is made instead. In
    // these rows arrivals rises only for the new note.
    struct Case {
        const char* name;
        KRecord* lastNote;
        bool appendAnswer;
        int appended, captures, beeps, arrivals;
    };
    const Case cases[] = {
        {"appended", last, true, 1, 0, 0, 0},
        {"append failed", last, false, 1, 0, 1, 0},
        {"no last note", nullptr, true, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bridge is shared by the cases, so its lists and counters are emptied to let each row
        // state plain totals.
        bridge.appended.clear();
        bridge.captures.clear();
        bridge.beeps = bridge.arrivals = 0;
        bridge.lastNote = c.lastNote;
        bridge.appendAnswer = c.appendAnswer;
        services.appendPlainNoteService(&data, QString());
        EXPECT_EQ(bridge.appended.size(), c.appended);
        EXPECT_EQ(bridge.captures.size(), c.captures);
        EXPECT_EQ(bridge.beeps, c.beeps);
        EXPECT_EQ(bridge.arrivals, c.arrivals);
    }
    // Rich and plain entries pass their kind on.
    bridge.captures.clear();
    services.takeRichNoteService(&data, QString());
    ASSERT_EQ(bridge.captures.size(), 1);
    // The data holds the same plain text as before, so the kind comes from the entry called and
    // not from what is on the clipboard.
    EXPECT_FALSE(bridge.captures.first().plain);
    // A failed capture does not count.
    bridge.captureAnswer = false;
    const int arrivals = bridge.arrivals;
    services.takePlainNoteService(&data, QString());
    EXPECT_EQ(bridge.arrivals, arrivals);
}

TEST_F(Services, TheDefaultCaptureFilesEachKind)
{
    // Makes the bridge file real records in the database, which the checks below read back, where
    // the previous test looked at recorded captures.
    bridge.realCapture = true;
    const QString url = QStringLiteral("http://e/archived");
    struct Case {
        const char* name;
        // A std::function and not a plain function pointer, because the web-archive case captures
        // url.
        std::function<void(QMimeData&)> fill;
        bool (ServicesProvider::*entry)(const QMimeData*, const QString&);
        unsigned type;
        QString content;
    };
    const Case cases[] = {
        {"plain", [](QMimeData& d) { d.setText(QStringLiteral("plain words")); },
         &ServicesProvider::takePlainNoteService, PlainTextType, QStringLiteral("plain words")},
        {"rich", [](QMimeData& d) { d.setHtml(QStringLiteral("<p>rich <b>words</b></p>")); },
         &ServicesProvider::takeRichNoteService, RTFType, QStringLiteral("rich words")},
        {"plain from HTML", [](QMimeData& d) { d.setHtml(QStringLiteral("<p>only <i>markup</i></p>")); },
         &ServicesProvider::takePlainNoteService, PlainTextType, QStringLiteral("only markup")},
        {"web archive",
         [url](QMimeData& d) {
             d.setData(QLatin1String(ServicesProvider::kWebArchiveType),
                       webArchiveData(QStringLiteral("<p>archived page</p>"), url));
         },
         // The archive's text comes from the text-extraction helper, not here.
         &ServicesProvider::takeWebArchiveService, WebArchiveType, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        c.fill(data);
        bridge.proposedTitle = QString::fromUtf8(c.name);
        // Records pile up in the group from case to case, so the counts before and after are taken
        // afresh each time and the newest child is the one to examine.
        const qsizetype before = childrenOf(kbase->incomingGroup()).size();
        const int arrivals = bridge.arrivals;
        (services.*c.entry)(&data, QString());
        const QList<KRecord*> after = childrenOf(kbase->incomingGroup());
        ASSERT_EQ(after.size(), before + 1);
        KRecord* record = after.last();
        EXPECT_EQ(record->contentType(), c.type);
        EXPECT_EQ(record->title(), QString::fromUtf8(c.name));
        // An empty content marks the web-archive case, where stored data is all that can be asked
        // for. The others must contain their words with the markup gone: "<p>only
        // <i>markup</i></p>" has to give "only markup".
        if (!c.content.isEmpty()) {
            EXPECT_TRUE(ZRRecord::recordWithKRecord(record)->plaintext().contains(c.content))
                << ZRRecord::recordWithKRecord(record)->plaintext().toStdString();
        } else {
            EXPECT_FALSE(ZRRecord::recordWithKRecord(record)->data().isEmpty());
        }
        EXPECT_EQ(bridge.arrivals, arrivals + 1);
        // A lock depth of 0 means every lock taken on the database while filing was released; the
        // check is repeated below for the path that files nothing.
        EXPECT_EQ(kbase->lockDepth(), 0);
    }
    // Nothing to file: nothing is made and nothing counts.
    QMimeData empty;
    const int arrivals = bridge.arrivals;
    services.takePlainNoteService(&empty, QString());
    EXPECT_EQ(bridge.arrivals, arrivals);
    EXPECT_EQ(kbase->lockDepth(), 0);
}

TEST_F(Services, SummariesBecomeRichTextNotes)
{
    // The Bus fixture does this in SetUp; the Services fixture has no SetUp of its own, so the
    // test does it.
    if (kbase->incomingGroup()->UUID().isEmpty()) kbase->incomingGroup()->setUUID();
    QMimeData data;
    data.setText(QStringLiteral("The summary of a short text is the text itself when nothing shorter is found."));
    const qsizetype before = childrenOf(kbase->incomingGroup()).size();
    services.summarizeService(&data, QString());
    const QList<KRecord*> after = childrenOf(kbase->incomingGroup());
    // realCapture is not switched on here, yet a real record is expected in the group.
    ASSERT_EQ(after.size(), before + 1);
    KRecord* record = after.last();
    EXPECT_TRUE(record->contentType() == RTFType || record->contentType() == RTFDType);
    EXPECT_FALSE(ZRRecord::recordWithKRecord(record)->plaintext().isEmpty());
    EXPECT_EQ(bridge.arrivals, 1);
    EXPECT_EQ(kbase->lockDepth(), 0);

    // Nothing to summarise: nothing is made.
    QMimeData empty;
    services.summarizeService(&empty, QString());
    // Still the single note from the first call, so the empty clipboard added nothing.
    EXPECT_EQ(childrenOf(kbase->incomingGroup()).size(), before + 1);
}

} // namespace

#include "BusTest.moc"
