#pragma once
// Looks for a new version as often as the update pane says: the interval tag
// under "SoftwareUpdateInterval" (0 never, 1 daily, 2 weekly, 3 monthly;
// default 2). After each check it stores its date under
// "SoftwareUpdateLastCheck" (when the update list could be read) and posts
// "DidCheckForNewVersionNotification" on the default notification centre.
//
// The check is the program's own (varno::checkForNewVersion: https only,
// plain http only to this machine's loopback address). It downloads and runs
// nothing: a new version is offered as a page in the user's browser. A
// check started by the timer speaks only to offer a new version; it keeps
// "up to date" and "could not check" to the log.

#include "Classes/urls/UpdateCheckServices.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <functional>

namespace platform {
class UserDefaults;
}
namespace varno {
class Bundle;
}

namespace prefwindow {

inline const QString kSoftwareUpdateIntervalKey = QStringLiteral("SoftwareUpdateInterval");
inline const QString kSoftwareUpdateLastCheckKey = QStringLiteral("SoftwareUpdateLastCheck");
inline const QString kDidCheckForNewVersionNotification =
    QStringLiteral("DidCheckForNewVersionNotification");
inline constexpr int kDefaultSoftwareUpdateInterval = 2;

class SoftwareUpdater : public QObject {
    Q_OBJECT
public:
    // Over the store (not owned; it must outlive the updater).
    explicit SoftwareUpdater(platform::UserDefaults& defaults, QObject* parent = nullptr);

    // Seconds between checks for an interval tag; 0: never.
    static qint64 intervalSeconds(int tag);
    int interval() const;
    // Missing (invalid) before the first check.
    QDateTime lastCheck() const;
    bool isDue() const;

    // Checks now; true when the list names a newer version.
    bool checkNow(bool quiet);
    // Checks when due, quietly.
    void checkIfDue();
    // Checks when due now and then every hour while the program runs.
    void start();

    // The application's bundle, server, services and clock the check uses:
    // by default the main bundle, the settings' server, the installed
    // services and the system clock.
    void setApplication(const varno::Bundle* application) { m_application = application; }
    void setServerAddress(const QString& address) { m_server = address; }
    void setServices(varno::UpdateCheckServices* services) { m_services = services; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

private:
    platform::UserDefaults& m_defaults;
    const varno::Bundle* m_application = nullptr;
    QString m_server;
    varno::UpdateCheckServices* m_services = nullptr;
    std::function<QDateTime()> m_now;
    QTimer m_timer;
};

} // namespace prefwindow
