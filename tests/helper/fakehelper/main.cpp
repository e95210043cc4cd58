// A helper for the proxy's tests that speaks the channel like ZaroHelper but
// fails every request with an exception, as an operation that raises would.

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
    helper::HelperServer server(token, [](const QString& operation, const QVariantList&) {
        return helper::HelperResponse::exception(QStringLiteral("NSGenericException"),
                                                 QStringLiteral("%1 raised").arg(operation));
    });
    if (!server.listen(args[socket + 1])) return 3;
    std::printf("%s\n", helper::kReadyLine);
    std::fflush(stdout);
    return app.exec();
}
