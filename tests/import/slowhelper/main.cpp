// A helper for the client's tests that speaks the channel like ZaroHelper and
// answers the picture and PDF requests, slowly where told to:
//   ZARO_SLOW_HELPER_MODE=spotlight  a request asking for desktop-search text
//                                    hangs; one without it is answered
//   ZARO_SLOW_HELPER_MODE=hang       every picture or PDF request hangs
// Every request is noted, one line each ("operation canUseSpotlight"), in
// the file ZARO_SLOW_HELPER_LOG.

#include "ZaroHelper/channel/HelperChannel.h"
#include "ZaroHelper/channel/HelperServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QThread>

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
    const QByteArray mode = qgetenv("ZARO_SLOW_HELPER_MODE");
    const QString log = QString::fromLocal8Bit(qgetenv("ZARO_SLOW_HELPER_LOG"));
    helper::HelperServer server(token, [mode, log](const QString& operation,
                                                   const QVariantList& arguments) {
        const bool spotlight = arguments.size() > 2 && arguments.at(2).toBool();
        if (!log.isEmpty()) {
            QFile file(log);
            if (file.open(QIODevice::Append))
                file.write(operation.toUtf8() + (spotlight ? " 1\n" : " 0\n"));
        }
        const bool hangs = mode == "hang" || (mode == "spotlight" && spotlight);
        if (hangs) QThread::sleep(5);
        return helper::HelperResponse::value(
            QVariantMap{{QStringLiteral("String"), QStringLiteral("text of the page")},
                        {QStringLiteral("PageCount"), 1},
                        {QStringLiteral("Size"), QStringLiteral("{10, 10}")},
                        {QStringLiteral("PixelSize"), QStringLiteral("{10, 10}")}});
    });
    if (!server.listen(args[socket + 1])) return 3;
    std::printf("%s\n", helper::kReadyLine);
    std::fflush(stdout);
    return app.exec();
}
