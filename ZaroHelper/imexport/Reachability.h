#pragma once
// Whether a host can be reached without leaving this machine or its local
// network, decided on names and addresses only: nothing is sent to the host.
// The flags keep the platform's reachability values. Resolving a name and
// listing the local interfaces are injectable, so tests need no network.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>

#include <functional>

class Reachability {
public:
    static constexpr quint32 kReachable = 1u << 1;
    static constexpr quint32 kIsLocalAddress = 1u << 16; // this machine
    static constexpr quint32 kIsDirect = 1u << 17;       // a local interface's subnet

    struct Interface {
        QHostAddress address;
        int prefixLength = -1;
    };
    // The addresses of a name; empty when it cannot be resolved.
    using Resolver = std::function<QList<QHostAddress>(const QString& host)>;
    using InterfaceLister = std::function<QList<Interface>()>;

    // The system's resolver (getaddrinfo) and interfaces.
    Reachability();
    void setResolver(Resolver resolver) { m_resolver = std::move(resolver); }
    void setInterfaceLister(InterfaceLister lister) { m_interfaces = std::move(lister); }

    // False when the host cannot be resolved. With several addresses, a flag
    // holds only when it holds for every one of them (the connection may go
    // to any). Addresses written in the name are not looked up.
    bool checkReachabilityByName(const QString& host, quint32* flags) const;

    static QList<QHostAddress> systemResolve(const QString& host);
    static QList<Interface> systemInterfaces();

private:
    quint32 flagsForAddress(const QHostAddress& address, const QList<Interface>& interfaces) const;

    Resolver m_resolver;
    InterfaceLister m_interfaces;
};

// Whether HTML rendered without remote requests may load url: a file URL only
// when the page's base URL is a file URL too; a URL without a host (data:)
// always; a host only when it is this machine (kIsLocalAddress). So nothing
// is fetched from another machine, the local network included.
bool isResourceAllowedWithoutRemoteRequests(const QUrl& url, const QUrl& baseURL,
                                            const Reachability& reachability);
