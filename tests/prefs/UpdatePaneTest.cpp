// The update pane and the interval updater it sets: the interval both ways,
// "Never" before the first check, the date following each check at once,
// and checks against a server on 127.0.0.1 (plain http is taken only there;
// any other address must be https).

#include "tests/prefs/PrefsFixture.h"

#include "Classes/files/BundleExtensions.h"
#include "Classes/urls/UpdateCheckServices.h"
#include "Zaro/app/preferences/SoftwareUpdater.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtWidgets/QLabel>

using namespace prefstest;
using prefwindow::SoftwareUpdater;

namespace {

// Tests the update pane together with SoftwareUpdater, which share their state through two keys in
// the scratch store: the interval and the date of the last check. The pane writes the interval
// when it is left; a check records its date and posts a notification, on which the pane reads the
// date again. The checks run against a small HTTP server in the same process, for an application
// bundle written to the scratch folder as version 2.0. A settable clock takes the place of the
// real time, so due dates can be tested without waiting.
const QString kUpdate = id(".update.prefPane");

// Answers every request with one update list.
class ListServer {
public:
    // Turns the list into bytes once, so each request gets the same body. The server lives in the
    // test's own thread and answers just while an event loop runs there, which has to happen
    // during the check.
    explicit ListServer(const QVariantMap& list) : m_body(platform::PropertyList::write(list))
    {
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // EXPECT is used because GoogleTest's fatal assertions cannot stand in a constructor.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in several pieces, so they are gathered per socket
                    // until the empty line that ends the header. Counting and answering wait for
                    // that.
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n")) return;
                    ++requests;
                    socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    // Closes after the bytes still waiting have been sent, so the answer is not
                    // cut off.
                    socket->disconnectFromHost();
                });
        });
    }
    QString address() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_body;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

class UpdateTest : public PaneTest {
protected:
    // The base comes first, because it provides the scratch folder and the store. The property
    // list must be on disk before the bundle is made from the folder. Its name "Zaro" is the key
    // the served lists use, and its "2.0" is the version they are measured against.
    void SetUp() override
    {
        PaneTest::SetUp();
        const QString folder = path(QStringLiteral("Zaro.app"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(platform::PropertyList::writeFile(
            QVariantMap{{"CFBundleName", "Zaro"}, {"CFBundleVersion", "2.0"}},
            folder + QStringLiteral("/Info.plist")));
        application = varno::Bundle::bundleWithPath(folder);
        ASSERT_NE(application, nullptr);
        // Keeps alert panels from waiting for a user: their titles are recorded and the answer is
        // false. The handler captures this, so TearDown must put the previous one back before the
        // fixture goes away.
        previous = varno::setAlertAnswerer([this](const varno::AlertPanel& panel) {
            panels << panel.title;
            return false;
        });
    }
    void TearDown() override
    {
        varno::setAlertAnswerer(previous);
        PaneTest::TearDown();
    }
    // Builds an updater on the store of the moment. reopen() destroys that store, so tests make a
    // new updater after a restart. The services object belongs to the fixture and outlives the
    // updater handed out here.
    std::unique_ptr<SoftwareUpdater> updater(const QString& server)
    {
        auto u = std::make_unique<SoftwareUpdater>(*store);
        u->setApplication(application);
        u->setServerAddress(server);
        u->setServices(&services);
        return u;
    }
    // Looks the label up anew on each call, so it also works after reopen(). The pane's view must
    // exist, as the result is used without a check.
    QString lastCheckText() { return outlet<QLabel>(kUpdate, QStringLiteral("lastCheck"))->text(); }

    varno::Bundle* application = nullptr;
    varno::NetworkUpdateCheckServices services{10000};
    varno::AlertAnswerer previous;
    QStringList panels;
};

TEST_F(UpdateTest, NeverCheckedShowsNeverAndTheDefaultInterval)
{
    show(kUpdate);
    EXPECT_EQ(lastCheckText(), QStringLiteral("Never"));
    auto* interval = outlet<prefwindow::RadioMatrix>(kUpdate, QStringLiteral("interval"));
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->selectedTag(), 2);
    leave();
    // The default that was merely shown is stored on leaving. Reading with a fallback of -1 tells
    // a stored 2 from a missing key.
    EXPECT_EQ(store->integerForKey(prefwindow::kSoftwareUpdateIntervalKey, -1), 2);
}

TEST_F(UpdateTest, IntervalRoundTrips)
{
    // 2 is also the default, so it comes last: by then 3 is stored, and finding 2 proves that it
    // was written.
    for (int tag : {0, 1, 3, 2}) {
        SCOPED_TRACE(tag);
        show(kUpdate);
        outlet<prefwindow::RadioMatrix>(kUpdate, QStringLiteral("interval"))
            ->selectCellWithTag(tag);
        leave();
        reopen();
        EXPECT_EQ(SoftwareUpdater(*store).interval(), tag);
        show(kUpdate);
        EXPECT_EQ(
            outlet<prefwindow::RadioMatrix>(kUpdate, QStringLiteral("interval"))->selectedTag(),
            tag);
        leave();
    }
}

TEST_F(UpdateTest, PostedCheckUpdatesTheShownDateAtOnce)
{
    show(kUpdate);
    ASSERT_EQ(lastCheckText(), QStringLiteral("Never"));
    const QDateTime when(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC);
    // Goes straight to the store, past the updater, to show that the label follows the
    // notification and not the key.
    store->setObject(when, prefwindow::kSoftwareUpdateLastCheckKey);
    EXPECT_EQ(lastCheckText(), QStringLiteral("Never")) << "nothing told the pane yet";
    platform::NotificationCenter::defaultCenter().postNotificationName(
        prefwindow::kDidCheckForNewVersionNotification);
    EXPECT_EQ(lastCheckText(), QLocale().toString(when.toLocalTime(), QLocale::LongFormat));
    // Guards the comparison above, which two empty strings would also pass.
    EXPECT_TRUE(lastCheckText().contains(QStringLiteral("2026")));
}

// The pane outlives its window (it is its module's root object).
TEST_F(UpdateTest, CheckAfterTheWindowIsGoneTouchesNoView)
{
    show(kUpdate);
    // Destroys the shown label while the pane lives on. The notification posted next must not
    // reach for that label.
    window.reset();
    store->setObject(QDateTime::currentDateTimeUtc(), prefwindow::kSoftwareUpdateLastCheckKey);
    platform::NotificationCenter::defaultCenter().postNotificationName(
        prefwindow::kDidCheckForNewVersionNotification);
    // The date was really stored, so without this the new window would show it instead of "Never".
    store->removeObjectForKey(prefwindow::kSoftwareUpdateLastCheckKey);
    reopen();
    show(kUpdate);
    EXPECT_EQ(lastCheckText(), QStringLiteral("Never"));
}

TEST_F(UpdateTest, CheckAgainstLoopbackServerRecordsTheDate)
{
    ListServer server(QVariantMap{{"Zaro", "2.0"}});
    show(kUpdate);
    const QDateTime now(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    auto u = updater(server.address());
    u->setClock([&] { return now; });
    // The list offers 2.0, the bundle's own version, so there is no news and the result is false.
    // The date is recorded all the same.
    EXPECT_FALSE(u->checkNow(true)) << "up to date";
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(u->lastCheck(), now);
    EXPECT_TRUE(panels.isEmpty()) << "a quiet check keeps 'up to date' to itself";
    EXPECT_EQ(lastCheckText(), QLocale().toString(now.toLocalTime(), QLocale::LongFormat));

    reopen();
    EXPECT_EQ(SoftwareUpdater(*store).lastCheck(), now) << "after a restart";
}

TEST_F(UpdateTest, QuietCheckStillOffersANewVersion)
{
    ListServer server(QVariantMap{{"Zaro", "2.1"}, {"Download", "https://example.org/get"}});
    auto u = updater(server.address());
    // The result says that a newer version was found, 2.1 against 2.0; it stays true although the
    // panel is answered with false.
    EXPECT_TRUE(u->checkNow(true));
    EXPECT_EQ(panels, QStringList{QStringLiteral("A New Version is Available")});
}

TEST_F(UpdateTest, AddressesOtherThanHttpsOrLoopbackAreRefused)
{
    ListServer server(QVariantMap{{"Zaro", "2.1"}});
    // One address fails by its host and two by their scheme: ftp is refused even on the loopback
    // address, where the other tests get through with http.
    for (const char* address : {"http://example.org", "ftp://127.0.0.1", "file:///etc"}) {
        SCOPED_TRACE(address);
        show(kUpdate);
        zarotest::LogCapture log;
        int posts = 0;
        QObject observer;
        platform::NotificationCenter::defaultCenter().addObserver(
            &observer, prefwindow::kDidCheckForNewVersionNotification, nullptr,
            [&](const platform::Notification&) { ++posts; });
        auto u = updater(QString::fromLatin1(address));
        EXPECT_FALSE(u->checkNow(true));
        EXPECT_EQ(posts, 1) << "the pane hears of every check";
        // A refused check leaves no date behind, so the next round starts from "Never" again.
        EXPECT_FALSE(u->lastCheck().isValid()) << "no list was read";
        EXPECT_EQ(lastCheckText(), QStringLiteral("Never"));
        EXPECT_FALSE(log.lines().isEmpty());
        leave();
    }
    EXPECT_EQ(server.requests, 0);
}

TEST_F(UpdateTest, DueByIntervalAndLastCheck)
{
    const QDateTime now(QDate(2026, 6, 10), QTime(8, 0), Qt::UTC);
    struct {
        const char* name;
        int interval;      // -1: none stored
        // Seconds between the last check and now. Other negative values put the check in the
        // future: -3600 is an hour ahead.
        qint64 ageSeconds; // -1: never checked
        bool due;
    } const cases[] = {
        {"never checked, default weekly", -1, -1, true},
        {"weekly, six days ago", 2, 6 * 86400, false},
        {"weekly, seven days ago", 2, 7 * 86400, true},
        {"daily, two hours ago", 1, 7200, false},
        {"daily, a day ago", 1, 86400, true},
        {"monthly, twenty days ago", 3, 20 * 86400, false},
        {"never checks", 0, -1, false},
        {"unknown interval", 9, -1, false},
        {"last check in the future", 2, -3600, true},
    };
    // The limit itself counts as due: 7 * 86400 seconds is due for weekly, 6 * 86400 is not.
    // Intervals 0 and 9 are not due even without a recorded check, while a date in the future is
    // due, so a clock once set wrong cannot hold checks back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so both keys are cleared first; otherwise a case without a
        // value would inherit the one before.
        store->removeObjectForKey(prefwindow::kSoftwareUpdateIntervalKey);
        store->removeObjectForKey(prefwindow::kSoftwareUpdateLastCheckKey);
        if (c.interval >= 0) store->setInteger(c.interval, prefwindow::kSoftwareUpdateIntervalKey);
        if (c.ageSeconds != -1)
            store->setObject(now.addSecs(-c.ageSeconds), prefwindow::kSoftwareUpdateLastCheckKey);
        SoftwareUpdater u(*store);
        u.setClock([&] { return now; });
        EXPECT_EQ(u.isDue(), c.due);
    }
}

TEST_F(UpdateTest, CheckIfDueChecksOnlyWhenDue)
{
    ListServer server(QVariantMap{{"Zaro", "2.0"}});
    QDateTime now(QDate(2026, 7, 1), QTime(10, 0), Qt::UTC);
    auto u = updater(server.address());
    // The clock reads now by reference, so moving the variable moves the updater's time.
    u->setClock([&] { return now; });
    u->checkIfDue();
    EXPECT_EQ(server.requests, 1);
    now = now.addSecs(3600);
    u->checkIfDue();
    EXPECT_EQ(server.requests, 1) << "a week has not passed";
    // Now 8 days and an hour after the first check, past the default week. That the second call
    // sent nothing shows the first one had recorded its date.
    now = now.addDays(8);
    u->checkIfDue();
    EXPECT_EQ(server.requests, 2);
}

} // namespace
