// A helper for the proxy's tests that speaks the channel like ZaroHelper but
// fails every request with an exception, as an operation that raises would.
// With ZARO_FAKE_HELPER_REPLY set it misbehaves instead, as a damaged helper
// might: "oversized" answers every request with 100,000 characters of text,
// "bomb" with an array of 60,000 zeros (a few bytes that make many values),
// "twice" answers every request with [operation, arguments] twice over, and
// "serve" serves: "echo:" answers [operation, arguments], "sleep:" answers the
// same after its first argument's milliseconds, "hang:" never answers,
// "notify:" pushes the notification (first argument, second argument) before
// it answers true, and anything else raises.

#include "ZaroHelper/channel/HelperChannel.h"
#include "ZaroHelper/channel/HelperServer.h"
#include "ZaroHelper/channel/HelperValue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cstdio>

namespace {

// Serves the one connection itself, sending every reply twice.
int serveTwice(const QString& path, const QByteArray& token)
{
    QLocalServer server;
    if (!server.listen(path)) return 3;
    std::printf("%s\n", helper::kReadyLine);
    std::fflush(stdout);
    if (!server.waitForNewConnection(-1)) return 1;
    QLocalSocket* socket = server.nextPendingConnection();
    helper::FrameReader reader;
    bool welcomed = false;
    for (;;) {
        QByteArray payload;
        while (!reader.next(&payload)) {
            if (reader.isDamaged() || !socket->waitForReadyRead(-1)) return 0;
            reader.append(socket->readAll());
        }
        bool ok = false;
        const QVariantMap message = helper::decodeValue(payload, &ok).toMap();
        if (!welcomed) {
            if (!helper::tokensEqual(message.value(QStringLiteral("token")).toByteArray(), token))
                return 1;
            welcomed = true;
            helper::writeAll(socket,
                             helper::frame(helper::encodeValue(
                                 QVariantMap{{QLatin1String(helper::kWelcomeKey), true}})),
                             -1);
            continue;
        }
        const QByteArray reply = helper::frame(helper::resultMessage(
            QVariantList{message.value(QLatin1String(helper::kOperationKey)),
                         message.value(QLatin1String(helper::kArgumentsKey))},
            nullptr, message.value(QLatin1String(helper::kRequestIdKey)).toLongLong()));
        helper::writeAll(socket, reply + reply, -1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype socket = args.indexOf(QStringLiteral("--socket"));
    if (socket < 0 || socket + 1 >= args.size()) return 2;
    char line[512];
    if (!std::fgets(line, sizeof line, stdin)) return 2;
    const QByteArray token = QByteArray::fromHex(QByteArray(line).trimmed());
    const QByteArray mode = qgetenv("ZARO_FAKE_HELPER_REPLY");
    if (mode == "twice") return serveTwice(args[socket + 1], token);
    helper::HelperServer* serving = nullptr;
    helper::HelperServer server(token, [mode, &serving](const QString& operation,
                                                        const QVariantList& arguments) {
        if (mode == "serve") {
            const QVariant echo = QVariantList{operation, arguments};
            if (operation == QLatin1String("echo:")) return helper::HelperResponse::value(echo);
            if (operation == QLatin1String("sleep:")) {
                QThread::msleep(arguments.value(0).toULongLong());
                return helper::HelperResponse::value(echo);
            }
            if (operation == QLatin1String("hang:")) {
                for (;;)
                    QThread::sleep(60);
            }
            if (operation == QLatin1String("notify:")) {
                serving->postNotification(arguments.value(0).toString(), arguments.value(1));
                return helper::HelperResponse::value(true);
            }
        }
        if (mode == "oversized")
            return helper::HelperResponse::value(QString(100000, QLatin1Char('x')));
        if (mode == "bomb") return helper::HelperResponse::value(QVariantList(60000, 0));
        return helper::HelperResponse::exception(QStringLiteral("NSGenericException"),
                                                 QStringLiteral("%1 raised").arg(operation));
    });
    serving = &server;
    if (!server.listen(args[socket + 1])) return 3;
    std::printf("%s\n", helper::kReadyLine);
    std::fflush(stdout);
    return app.exec();
}
