// ZaroHelper: serves VarnoImExport to the program that started it.
//
//   ZaroHelper --socket PATH --parent PID
//
// The token that clients must show comes on standard input (one line, hex).
// PATH must lie in a private folder of this user. The helper registers there
// (exits with status 3 when another helper already serves there), writes
// "ready" on its standard output, and serves until it is told to end
// (SIGTERM, SIGINT) or its parent process is gone, whatever it is doing
// then: a request stuck in a read or in an importer's code never keeps it.
//
// Exit status: 0 when told to end, 2 for wrong arguments, 3 when it cannot
// register, 4 when its parent is gone.
//
// The helper's address space is bounded (ZARO_HELPER_MEMORY_LIMIT, in MiB;
// 4096 by default, 0 for none; never in AddressSanitizer builds, whose
// shadow memory needs far more): a decompression bomb or a runaway importer
// costs a failed allocation in the helper, not the machine's memory.

#include "Classes/images/ImageRepresentations.h"
#include "ZaroHelper/channel/HelperChannel.h"
#include "ZaroHelper/channel/HelperProcess.h"
#include "ZaroHelper/channel/HelperServer.h"
#include "ZaroHelper/imexport/VarnoImExport.h"
#include "ZaroHelper/imexport/VarnoImExportWire.h"
#include "ZaroHelper/imexport/ZaroHelper.h"
#include "platform/Log.h"

#include <QtGui/QGuiApplication>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>

namespace {

constexpr qint64 kDefaultMemoryLimitMiB = 4096;

void limitMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    return;
#else
    qint64 mebibytes = kDefaultMemoryLimitMiB;
    const QByteArray setting = qgetenv("ZARO_HELPER_MEMORY_LIMIT");
    if (!setting.isEmpty()) {
        bool ok = false;
        const qint64 value = setting.trimmed().toLongLong(&ok);
        if (ok && value >= 0 && value <= (qint64(1) << 30))
            mebibytes = value;
        else
            platform::log(
                QStringLiteral("%1: ZARO_HELPER_MEMORY_LIMIT %2 is no number of MiB; "
                               "the limit stays at %3 MiB.")
                    .arg(QLatin1String(kZaroHelperRegisteredName), QString::fromLocal8Bit(setting))
                    .arg(mebibytes));
    }
    if (mebibytes == 0) return;
    const rlim_t bytes = rlim_t(mebibytes) << 20;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_max != RLIM_INFINITY &&
        limit.rlim_max < bytes)
        return; // already tighter
    limit.rlim_cur = bytes;
    limit.rlim_max = bytes;
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        platform::log(QStringLiteral("%1: its memory cannot be limited: %2")
                          .arg(QLatin1String(kZaroHelperRegisteredName),
                               QString::fromLocal8Bit(std::strerror(errno))));
#endif
}

} // namespace

int main(int argc, char** argv)
{
    helper::HelperProcess::closeInheritedDescriptors();
    limitMemory();
    // Pictures, fonts and text documents without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZaroHelper"));

    helper::HelperProcess process{QLatin1String(kZaroHelperRegisteredName)};
    if (const int status = process.start(app)) return status;
    // A helper killed in a conversion leaves its converter's folder behind.
    varno::removeStaleConversionFolders();

    ZaroHelper root;
    helper::HelperServer server(
        process.token(), [&root](const QString& operation, const QVariantList& arguments) {
            return imexport::dispatchVarnoImExport(root, operation, arguments);
        });
    if (const int status = process.listen(server)) return status;
    const int status = process.exec(app);
    server.close();
    return status;
}
