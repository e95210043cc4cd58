/*
 * Gathers the file paths of the selected records and passes them to a separate mail composer
 * process. performCommandOnRecords filters the selection, and the static sendMail finds the
 * program, builds its arguments and starts it. Success means only that the process was started,
 * not that a message was sent.
 */
#include "plugins/MailShare/ZRShareByMail.h"

#include "Zaro/scripting/plugins/KBase2Plugins.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "platform/Log.h"
#include "plugins/BundleResources.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <exception>

// Gives way when the named class is loaded, so the two senders are not offered together.
bool ZRShareByMail::isAvailable()
{
    return !KBase2Plugins::isClassLoaded(kSendControllerClassName);
}

QString ZRShareByMail::commandDescription()
{
    return QCoreApplication::translate("MailShare", "Share by Mail");
}

QString ZRShareByMail::toolTip()
{
    return QCoreApplication::translate(
        "MailShare", "Creates a new message window in Mail with the selection as attachments");
}

QString ZRShareByMail::identifier()
{
    return QStringLiteral("ZRShareByMailButtonToolbarIdentifier");
}

QImage ZRShareByMail::image()
{
    return bundleresources::imageNamed(QStringLiteral("SendEmailToolbarImage"), &staticMetaObject);
}

bool ZRShareByMail::performCommandOnRecords(const ZRRecordList& records, ZRDatabase* database)
{
    (void)database;
    // An exception while reading a record ends the whole command with false; no message with part
    // of the files is opened.
    try {
        QStringList paths;
        for (const ZRRecordPtr& record : records) {
            if (!record) continue;
            const QString path = record->path();
            // Records without a file are skipped: three records, one without a path, give two
            // attachments.
            if (!path.isEmpty()) paths << path;
        }
        if (paths.isEmpty()) return false;
        return sendMail(paths);
    } catch (const std::exception&) {
        return false;
    }
}

bool ZRShareByMail::sendMail(const QStringList& paths)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        platform::log(
            QStringLiteral("Share by Mail: xdg-email was not found; no message was made."));
        return false;
    }
    QStringList arguments;
    // Two paths a and b become "--attach a --attach b".
    for (const QString& path : paths)
        arguments << QStringLiteral("--attach") << path;
    if (!QProcess::startDetached(program, arguments)) {
        platform::log(QStringLiteral("Share by Mail: %1 could not be started.").arg(program));
        return false;
    }
    return true;
}
