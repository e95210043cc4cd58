#pragma once
// Shared pieces of the helper tests: importer bundles made from the fake
// importer module, and the path of the built helper program.

#include "ZaroHelper/imexport/MetaDataImporter.h"
#include "platform/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace helpertest {

inline QString helperProgram()
{
    return QStringLiteral(ZARO_TEST_HELPER_PROGRAM);
}

inline constexpr char kFakeFactoryID[] = "5F0A8D7E-2B1C-4E3A-9F60-7C1D2E3F4A5B";

// The manifest of a bundle whose module is the fake importer, claiming types.
inline QVariantMap fakeImporterInfo(const QStringList& types,
                                    const QString& factory = QStringLiteral("FakeImporterFactory"))
{
    QVariantList typeList;
    for (const QString& t : types)
        typeList.append(t);
    return QVariantMap{
        {QStringLiteral("CFBundleExecutable"), QStringLiteral("FakeImporter.so")},
        {QStringLiteral("CFPlugInTypes"),
         QVariantMap{
             {QLatin1String(kMDImporterTypeID), QVariantList{QLatin1String(kFakeFactoryID)}}}},
        {QStringLiteral("CFPlugInFactories"),
         QVariantMap{{QLatin1String(kFakeFactoryID), factory}}},
        {QStringLiteral("CFBundleDocumentTypes"),
         QVariantList{
             QVariantMap{{QStringLiteral("CFBundleTypeRole"), QStringLiteral("MDImporter")},
                         {QStringLiteral("LSItemContentTypes"), typeList}}}},
    };
}

// Makes folder/name.mdimporter with the manifest and a copy of module (the
// fake importer unless given); returns the bundle's path.
inline QString makeImporterBundle(const QString& folder, const QString& name,
                                  const QVariantMap& info,
                                  const QString& module = QStringLiteral(ZARO_TEST_FAKE_IMPORTER))
{
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".mdimporter");
    QDir().mkpath(bundle);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(bundle).constData(), 0755);
    const QString executable = info.value(QStringLiteral("CFBundleExecutable")).toString();
    if (!executable.isEmpty() && !module.isEmpty()) {
        const QString target = bundle + QLatin1Char('/') + executable;
        QFile::remove(target);
        QFile::copy(module, target);
        ::chmod(QFile::encodeName(target).constData(), 0755);
    }
    platform::PropertyList::writeFile(info, bundle + QStringLiteral("/Info.plist"),
                                      platform::PropertyList::Format::Xml);
    ::chmod(QFile::encodeName(bundle + QStringLiteral("/Info.plist")).constData(), 0644);
    return bundle;
}

// A small HTTP server on 127.0.0.1 on a thread of its own. It answers every
// request with the body it was given, a redirect, or never (it keeps the
// connection open without a word until it stops). It counts the requests.
class LoopbackHttpServer {
public:
    enum class Mode { Answer, Redirect, Silent };

    LoopbackHttpServer(Mode mode, QByteArray body = QByteArray(),
                       QByteArray contentType = "image/png")
        : m_mode(mode), m_body(std::move(body)), m_contentType(std::move(contentType))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~LoopbackHttpServer()
    {
        m_stop = true;
        m_thread.join();
        for (int fd : m_open)
            ::close(fd);
        ::close(m_listener);
    }
    int port() const { return m_port; }
    int hits() const { return m_hits; }
    QString url(const QString& pathName) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(pathName);
    }
    void setRedirectTarget(const QByteArray& target) { m_body = target; }

private:
    void run()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n") && !m_stop) {
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 20) <= 0) continue;
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, qsizetype(n));
            }
            ++m_hits;
            if (m_mode == Mode::Silent) {
                m_open.push_back(fd);
                continue;
            }
            QByteArray response;
            if (m_mode == Mode::Answer)
                response = "HTTP/1.1 200 OK\r\nContent-Type: " + m_contentType +
                           "\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                           "\r\nConnection: close\r\n\r\n" + m_body;
            else
                response = "HTTP/1.1 302 Found\r\nLocation: " + m_body +
                           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            qsizetype written = 0;
            while (written < response.size()) {
                const ssize_t n =
                    ::write(fd, response.constData() + written, size_t(response.size() - written));
                if (n <= 0) break;
                written += n;
            }
            ::close(fd);
        }
    }

    Mode m_mode;
    QByteArray m_body;
    QByteArray m_contentType;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<int> m_hits{0};
    std::atomic<bool> m_stop{false};
    std::vector<int> m_open;
    std::thread m_thread;
};

// A small PNG picture.
QByteArray pngPicture(int width = 4, int height = 3);

} // namespace helpertest
