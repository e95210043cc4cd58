// A helper for the proxy's tests that speaks the channel like ZaroHelper but
// fails every request with an exception, as an operation that raises would.
// With ZARO_FAKE_HELPER_REPLY set it misbehaves instead, as a damaged helper
// might: "oversized" answers every request with 100,000 characters of text,
// "bomb" with an array of 60,000 zeros (a few bytes that make many values).

#include "ZaroHelper/channel/HelperChannel.h"
#include "ZaroHelper/channel/HelperServer.h"

#include <QtCore/QCoreApplication>

#include <cstdio>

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
    helper::HelperServer server(token, [mode](const QString& operation, const QVariantList&) {
        if (mode == "oversized")
            return helper::HelperResponse::value(QString(100000, QLatin1Char('x')));
        if (mode == "bomb") return helper::HelperResponse::value(QVariantList(60000, 0));
        return helper::HelperResponse::exception(QStringLiteral("NSGenericException"),
                                                 QStringLiteral("%1 raised").arg(operation));
    });
    if (!server.listen(args[socket + 1])) return 3;
    std::printf("%s\n", helper::kReadyLine);
    std::fflush(stdout);
    return app.exec();
}
