/*
 * Decides when a look for a new version is due and runs it, keeping the date of the last one in
 * the user defaults. The hourly timer and start() both go through checkIfDue(), which runs a quiet
 * checkNow() when isDue() agrees. The date moves on only when the list was fetched, so a failed
 * fetch leaves the check due for the next tick.
 */
#include "Zaro/app/preferences/SoftwareUpdater.h"

#include "Classes/files/BundleExtensions.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace prefwindow {

namespace {

// Passes the fetch on and notes whether a list came back; a quiet check
// shows only the panel that offers a new version (the one with two buttons).
class CheckServices : public varno::UpdateCheckServices {
public:
    CheckServices(varno::UpdateCheckServices& inner, bool quiet) : m_inner(inner), m_quiet(quiet) {}
    std::optional<QByteArray> fetchUpdateList(const QUrl& url, QString* error) override
    {
        std::optional<QByteArray> body = m_inner.fetchUpdateList(url, error);
        fetched = body.has_value();
        return body;
    }
    bool runAlertPanel(const QString& title, const QString& message, const QString& defaultButton,
                       const QString& alternateButton) override
    {
        // A panel without a second button offers no choice, so a quiet check logs its text and
        // answers true without asking anyone.
        if (m_quiet && alternateButton.isEmpty()) {
            platform::log(QStringLiteral("Update check: %1 %2").arg(title, message));
            return true;
        }
        return m_inner.runAlertPanel(title, message, defaultButton, alternateButton);
    }
    bool openURL(const QUrl& url) override { return m_inner.openURL(url); }

    bool fetched = false;

private:
    varno::UpdateCheckServices& m_inner;
    bool m_quiet;
};

} // namespace

SoftwareUpdater::SoftwareUpdater(platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    // The timer polls the stored date instead of waiting out the interval: 30 days are
    // 2,592,000,000 ms, more than an int interval holds, and time between runs of the program
    // counts too.
    m_timer.setInterval(60 * 60 * 1000);
    connect(&m_timer, &QTimer::timeout, this, &SoftwareUpdater::checkIfDue);
}

qint64 SoftwareUpdater::intervalSeconds(int tag)
{
    constexpr qint64 day = 24 * 60 * 60;
    switch (tag) {
    case 1:
        return day;
    case 2:
        return 7 * day;
    case 3:
        return 30 * day;
    // Tag 0 and unknown tags alike give 0, which isDue() reads as never.
    default:
        return 0;
    }
}

int SoftwareUpdater::interval() const
{
    return int(
        m_defaults.integerForKey(kSoftwareUpdateIntervalKey, kDefaultSoftwareUpdateInterval));
}

QDateTime SoftwareUpdater::lastCheck() const
{
    return m_defaults.objectForKey(kSoftwareUpdateLastCheckKey).toDateTime();
}

bool SoftwareUpdater::isDue() const
{
    const qint64 every = intervalSeconds(interval());
    if (every <= 0) return false;
    const QDateTime last = lastCheck();
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTimeUtc();
    // With tag 2 the limit is 604,800 seconds: a check 604,799 seconds old is not due, one second
    // later it is. A stored date in the future, as after the clock was set back, counts as due;
    // otherwise it would block checks until the clock caught up.
    return !last.isValid() || last.secsTo(now) >= every || last > now;
}

bool SoftwareUpdater::checkNow(bool quiet)
{
    const varno::Bundle* application = m_application ? m_application : varno::Bundle::mainBundle();
    varno::UpdateCheckServices* services = m_services ? m_services : varno::updateCheckServices();
    bool newer = false;
    if (!application || !services) {
        platform::log(QStringLiteral("Cannot look for a new version: no application bundle or no "
                                     "network services."));
    } else {
        CheckServices check(*services, quiet);
        newer = varno::checkForNewVersion(
            *application, m_server.isEmpty() ? varno::updateServerURL() : m_server, check);
        if (check.fetched)
            m_defaults.setObject(m_now ? m_now() : QDateTime::currentDateTimeUtc(),
                                 kSoftwareUpdateLastCheckKey);
    }
    // Posted even when no check could run, and after the date is stored, so an observer that reads
    // lastCheck() sees the new value.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        kDidCheckForNewVersionNotification);
    return newer;
}

void SoftwareUpdater::checkIfDue()
{
    if (isDue()) checkNow(true);
}

void SoftwareUpdater::start()
{
    checkIfDue();
    m_timer.start();
}

} // namespace prefwindow
