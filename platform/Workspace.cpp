#include "platform/Workspace.h"

#include "platform/Log.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>

namespace platform {

namespace {

Workspace* installed = nullptr;

bool openWithDesktop(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty()) return false;
    // QDesktopServices needs the GUI application's platform services.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QDesktopServices::openUrl(url);
    return QProcess::startDetached(QStringLiteral("xdg-open"),
                                   QStringList{url.toString(QUrl::FullyEncoded)});
}

} // namespace

Workspace::~Workspace() = default;

bool Workspace::openURL(const QUrl& url)
{
    const bool ok = openWithDesktop(url);
    if (!ok) log(QStringLiteral("Couldn't open %1").arg(url.toString()));
    return ok;
}

bool Workspace::openFile(const QString& path)
{
    if (path.isEmpty()) return false;
    return openURL(QUrl::fromLocalFile(path));
}

bool Workspace::selectFile(const QString& path, const QString& folder)
{
    if (path.isEmpty()) return false;
    static const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    // Asking the bus daemon is quick; the file manager itself is not waited for.
    if (daemon && (daemon->isServiceRegistered(service).value() ||
                   daemon->activatableServiceNames().value().contains(service))) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                           service, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
        if (bus.send(call)) return true;
    }
    // No file manager on the bus: its folder at least.
    const QString shown = folder.isEmpty() ? QFileInfo(path).absolutePath() : folder;
    return openURL(QUrl::fromLocalFile(shown));
}

Workspace& Workspace::shared()
{
    static Workspace standard; // kept for the process
    return installed ? *installed : standard;
}

void Workspace::setShared(Workspace* workspace)
{
    installed = workspace;
}

} // namespace platform
