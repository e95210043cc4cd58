// zaro-service: sends the clipboard to one of Zaro's Services entries, or a
// URL to its command URLs, over the user's session bus.
//
//   zaro-service take-plain-note [--selection]
//   zaro-service url 'x-zaro://createBookmark?location=...'
//   zaro-service --help

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <cstdio>

namespace {

constexpr char kService[] = "org.zaro.Zaro";
constexpr char kPath[] = "/org/zaro/Zaro";
constexpr char kInterface[] = "org.zaro.Zaro.Application";

// name is what the user types and method is what gets called over D-Bus. usage and main both walk
// the table, so a new row is enough to add an entry.
struct Entry {
    const char* name;
    const char* method;
};
constexpr Entry kEntries[] = {
    {"take-rich-note", "TakeRichNote"},     {"take-plain-note", "TakePlainNote"},
    {"take-web-archive", "TakeWebArchive"}, {"append-rich-note", "AppendRichNote"},
    {"append-plain-note", "AppendPlainNote"}, {"summarize", "Summarize"},
    {"lookup", "Lookup"},
};

// Hands back the status it was given, so main can print and exit in one statement: 2 for a wrong
// call, 0 when help was asked for.
int usage(std::FILE* out = stderr, int status = 2)
{
    std::fprintf(out, "usage: zaro-service <entry> [--selection] | zaro-service url <URL>\nentries:");
    for (const Entry& entry : kEntries) std::fprintf(out, " %s", entry.name);
    std::fprintf(out, "\n");
    return status;
}

// The result is the exit status of the program: 1 for a missing bus, an error reply or an answer
// of false, otherwise 0.
int send(const QString& method, const QVariantList& arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "zaro-service: no session bus\n");
        return 1;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                          QLatin1String(kInterface), method);
    message.setArguments(arguments);
    // The time-out is in milliseconds, so Zaro has two minutes to answer; after that the call
    // yields an error reply, which the next test reports.
    const QDBusMessage reply = bus.call(message, QDBus::Block, 120000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "zaro-service: %s\n", qPrintable(reply.errorMessage()));
        return 1;
    }
    // Only a first value of type bool is read as a verdict. A reply that is empty or starts with
    // another type counts as success.
    if (!reply.arguments().isEmpty() && reply.arguments().first().typeId() == QMetaType::Bool) {
        if (reply.arguments().first().toBool()) return 0;
        std::fprintf(stderr, "zaro-service: Zaro took nothing of it (its log says why)\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // This exit and the help below come before an application object is built, so neither needs a
    // display.
    if (arguments.isEmpty()) return usage();
    if (arguments.first() == QLatin1String("--help") || arguments.first() == QLatin1String("-h"))
        return usage(stdout, 0);
    // Only the clipboard entries need the display: a URL is handed over
    // from a terminal without one too.
    if (arguments.first() == QLatin1String("url")) {
        QCoreApplication app(argc, argv);
        if (arguments.size() != 2) return usage();
        return send(QStringLiteral("HandleURL"), {arguments.at(1)});
    }
    for (const Entry& entry : kEntries) {
        if (arguments.first() != QLatin1String(entry.name)) continue;
        // Built only once a name has matched, and alive until the return below, because the
        // clipboard cannot be used without it.
        QGuiApplication app(argc, argv);
        const bool selection = arguments.contains(QStringLiteral("--selection"));
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Where the platform has no separate selection, --selection falls back to the ordinary
        // clipboard without a message.
        const QMimeData* data =
            clipboard->mimeData(selection && clipboard->supportsSelection() ? QClipboard::Selection
                                                                           : QClipboard::Clipboard);
        QVariantMap pasteboard;
        if (data) {
            // Each offered format goes along as raw bytes under its MIME name, so copied web text
            // may send both text/plain and text/html.
            for (const QString& format : data->formats())
                pasteboard.insert(format, data->data(format));
        }
        if (pasteboard.isEmpty()) {
            std::fprintf(stderr, "zaro-service: the clipboard is empty\n");
            return 1;
        }
        return send(QString::fromLatin1(entry.method), {pasteboard, QString()});
    }
    return usage();
}
