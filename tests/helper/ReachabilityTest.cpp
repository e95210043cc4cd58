#include "ZaroHelper/imexport/Reachability.h"
#include "tests/support/TestSupport.h"

namespace {

// A resolver that knows a few names, and one interface 192.168.7.20/24 (plus
// an IPv6 one) so that nothing depends on this machine's network.
Reachability fakeReachability(QStringList* asked = nullptr)
{
    Reachability r;
    r.setResolver([asked](const QString& host) -> QList<QHostAddress> {
        if (asked) asked->append(host);
        if (host == QLatin1String("localhost"))
            return {QHostAddress::LocalHost, QHostAddress::LocalHostIPv6};
        if (host == QLatin1String("me.lan")) return {QHostAddress(QStringLiteral("192.168.7.20"))};
        if (host == QLatin1String("printer.lan"))
            return {QHostAddress(QStringLiteral("192.168.7.99"))};
        if (host == QLatin1String("far.example"))
            return {QHostAddress(QStringLiteral("93.184.216.34"))};
        if (host == QLatin1String("split.example"))
            return {QHostAddress::LocalHost, QHostAddress(QStringLiteral("93.184.216.34"))};
        return {};
    });
    r.setInterfaceLister([] {
        return QList<Reachability::Interface>{
            {QHostAddress(QStringLiteral("192.168.7.20")), 24},
            {QHostAddress(QStringLiteral("fd00:1::5")), 64},
            {QHostAddress(QStringLiteral("10.9.9.9")), 0}, // a prefix of 0 is ignored
        };
    });
    return r;
}

} // namespace

TEST(Reachability, FlagsFollowTheAddressesOfTheName)
{
    const quint32 local =
        Reachability::kReachable | Reachability::kIsLocalAddress | Reachability::kIsDirect;
    const quint32 direct = Reachability::kReachable | Reachability::kIsDirect;
    const quint32 remote = Reachability::kReachable;
    struct Case {
        const char* host;
        bool resolved;
        quint32 flags;
    } cases[] = {
        {"localhost", true, local},    {"127.0.0.1", true, local},
        {"127.8.9.10", true, local},   {"::1", true, local},
        {"[::1]", true, local},        {"::ffff:127.0.0.1", true, local},
        {"me.lan", true, local},       {"192.168.7.20", true, local},
        {"printer.lan", true, direct}, {"fd00:1::77", true, direct},
        {"far.example", true, remote}, {"::ffff:93.184.216.34", true, remote},
        {"10.1.2.3", true, remote},    {"split.example", true, remote},
        {"nowhere.invalid", false, 0}, {"", false, 0},
    };
    const Reachability r = fakeReachability();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        quint32 flags = 0xFFFF;
        EXPECT_EQ(r.checkReachabilityByName(QLatin1String(c.host), &flags), c.resolved);
        EXPECT_EQ(flags, c.flags);
    }
    // The platform's flag values.
    EXPECT_EQ(Reachability::kIsLocalAddress, 1u << 16);
    EXPECT_EQ(Reachability::kIsDirect, 1u << 17);
}

TEST(Reachability, AddressesAreNotLookedUp)
{
    QStringList asked;
    const Reachability r = fakeReachability(&asked);
    quint32 flags = 0;
    r.checkReachabilityByName(QStringLiteral("127.0.0.1"), &flags);
    r.checkReachabilityByName(QStringLiteral("[fd00:1::9]"), &flags);
    EXPECT_TRUE(asked.isEmpty());
    r.checkReachabilityByName(QStringLiteral("far.example"), &flags);
    EXPECT_EQ(asked, QStringList{QStringLiteral("far.example")});
}

TEST(Reachability, WithoutRemoteRequestsOnlyThisMachineServes)
{
    const Reachability r = fakeReachability();
    const QUrl fileBase = QUrl::fromLocalFile(QStringLiteral("/home/u/page.html"));
    const QUrl webBase(QStringLiteral("https://site.example/page.html"));
    struct Case {
        const char* url;
        QUrl base;
        bool allowed;
    } cases[] = {
        {"file:///home/u/picture.png", fileBase, true},
        {"file:///etc/passwd", webBase, false},
        {"file:///home/u/picture.png", QUrl(), false},
        {"data:image/png;base64,AAAA", webBase, true},
        {"about:blank", webBase, true},
        {"http://localhost:8080/a.png", webBase, true},
        {"http://127.0.0.1/a.png", webBase, true},
        {"http://[::1]/a.png", webBase, true},
        {"http://me.lan/a.png", webBase, true},
        {"http://printer.lan/a.png", webBase, false},
        {"http://192.168.7.99/a.png", webBase, false},
        {"https://far.example/a.png", fileBase, false},
        {"https://split.example/a.png", fileBase, false},
        {"https://nowhere.invalid/a.png", fileBase, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isResourceAllowedWithoutRemoteRequests(QUrl(QLatin1String(c.url)), c.base, r),
                  c.allowed);
    }
}

TEST(Reachability, TheSystemResolverKnowsLoopback)
{
    // Loopback needs no network and no interface list.
    const Reachability r;
    quint32 flags = 0;
    EXPECT_TRUE(r.checkReachabilityByName(QStringLiteral("127.0.0.1"), &flags));
    EXPECT_TRUE(flags & Reachability::kIsLocalAddress);
}
