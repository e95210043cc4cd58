#pragma once
// The helper's end of the channel: a local socket server that lets in only
// processes of its own user that know its token, and only one of them: once
// a connection is let in, every other one is refused, then and later. It
// serves that connection's requests one at a time on its thread, in the
// order they arrive, each reply carrying its request's id.
//
// The handler gets each request's operation and arguments. Its reply is a
// result or an exception (name, reason); a std::exception it throws becomes
// an exception reply too, so one failing request never ends the serving.

#include "ZaroHelper/channel/HelperChannel.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace helper {

struct HelperResponse {
    QVariant result;
    bool isException = false;
    QString exceptionName;
    QString exceptionReason;

    static HelperResponse value(const QVariant& result) { return {result, false, {}, {}}; }
    static HelperResponse exception(const QString& name, const QString& reason)
    {
        return {QVariant(), true, name, reason};
    }
};

class HelperServer : public QObject {
    Q_OBJECT
public:
    using Handler =
        std::function<HelperResponse(const QString& operation, const QVariantList& arguments)>;

    // A connection that has not shown its token by then is closed.
    static constexpr int kHelloTimeoutMsecs = 10000;

    explicit HelperServer(const QByteArray& token, Handler handler, QObject* parent = nullptr);
    ~HelperServer() override;

    // Registers under socketPath: false (and a log line) when another server
    // answers there, the path is too long or listening fails. A socket file
    // that no one answers on is stale and is replaced. The socket file is
    // made accessible to this user only.
    bool listen(const QString& socketPath);
    void close();
    bool isListening() const;
    QString socketPath() const { return m_path; }

    // Pushes a notification to the client that was let in, between replies;
    // false when there is none or the object cannot cross.
    bool postNotification(const QString& name, const QVariant& object);

    // The user whose processes are let in (this process's by default).
    void setAllowedUid(uid_t uid) { m_allowedUid = uid; }

    // True when someone answers on socketPath.
    static bool isServing(const QString& socketPath);

signals:
    // A connection was closed without being let in.
    void clientRefused(const QString& reason);
    void requestServed(const QString& operation);

private:
    struct Client {
        FrameReader reader;
        bool welcomed = false;
    };
    struct Pending {
        QPointer<QLocalSocket> socket;
        QByteArray payload;
    };

    void acceptConnections();
    void readClient(QLocalSocket* socket);
    void refuse(QLocalSocket* socket, const QString& reason);
    void scheduleNext();
    void serveNext();
    QByteArray respond(const QByteArray& payload, QString* operation);

    QByteArray m_token;
    Handler m_handler;
    QLocalServer* m_server = nullptr;
    QString m_path;
    uid_t m_allowedUid;
    QHash<QLocalSocket*, Client> m_clients;
    QList<Pending> m_queue;
    bool m_busy = false;
    bool m_scheduled = false;
    bool m_letIn = false; // a connection was let in: the only one ever served
};

} // namespace helper
