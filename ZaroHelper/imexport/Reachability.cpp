#include "ZaroHelper/imexport/Reachability.h"

#include <QtNetwork/QHostInfo>
#include <QtNetwork/QNetworkInterface>

namespace {

// An IPv4 address written as IPv6 (::ffff:a.b.c.d) is the IPv4 address.
QHostAddress plain(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4 && address.protocol() == QAbstractSocket::IPv6Protocol) return QHostAddress(v4);
    QHostAddress copy = address;
    copy.setScopeId(QString());
    return copy;
}

} // namespace

Reachability::Reachability() : m_resolver(systemResolve), m_interfaces(systemInterfaces) {}

QList<QHostAddress> Reachability::systemResolve(const QString& host)
{
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError) return {};
    return info.addresses();
}

QList<Reachability::Interface> Reachability::systemInterfaces()
{
    QList<Interface> result;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!(interface.flags() & QNetworkInterface::IsUp)) continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            result.append({entry.ip(), entry.prefixLength()});
    }
    return result;
}

quint32 Reachability::flagsForAddress(const QHostAddress& address,
                                      const QList<Interface>& interfaces) const
{
    const QHostAddress a = plain(address);
    if (a.isNull()) return 0;
    quint32 flags = kReachable;
    // Loopback and "any" (which connects to this machine) are this machine.
    if (a.isLoopback() || a == QHostAddress(QHostAddress::AnyIPv4) ||
        a == QHostAddress(QHostAddress::AnyIPv6))
        return flags | kIsLocalAddress | kIsDirect;
    for (const Interface& interface : interfaces) {
        const QHostAddress mine = plain(interface.address);
        if (mine.isNull() || mine.protocol() != a.protocol()) continue;
        if (mine == a) flags |= kIsLocalAddress | kIsDirect;
        // A prefix of 0 would make the whole Internet "direct".
        if (interface.prefixLength > 0 && a.isInSubnet(mine, interface.prefixLength))
            flags |= kIsDirect;
    }
    return flags;
}

bool Reachability::checkReachabilityByName(const QString& host, quint32* flags) const
{
    *flags = 0;
    if (host.isEmpty()) return false;
    QString name = host;
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    QList<QHostAddress> addresses;
    const QHostAddress literal(name);
    if (!literal.isNull())
        addresses = {literal};
    else if (m_resolver)
        addresses = m_resolver(name);
    if (addresses.isEmpty()) return false;
    const QList<Interface> interfaces = m_interfaces ? m_interfaces() : QList<Interface>();
    quint32 all = ~quint32(0);
    for (const QHostAddress& address : addresses)
        all &= flagsForAddress(address, interfaces);
    *flags = all;
    return (all & kReachable) != 0;
}

bool isResourceAllowedWithoutRemoteRequests(const QUrl& url, const QUrl& baseURL,
                                            const Reachability& reachability)
{
    if (url.isLocalFile() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return baseURL.isLocalFile();
    if (url.host().isEmpty()) return true;
    quint32 flags = 0;
    if (!reachability.checkReachabilityByName(url.host(), &flags)) return false;
    return (flags & Reachability::kIsLocalAddress) != 0;
}
