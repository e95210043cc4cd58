#include "platform/NotificationCenter.h"

#include "platform/Log.h"

#include <algorithm>
#include <exception>

namespace platform {

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter()
{
    for (const auto& c : std::as_const(m_watched))
        disconnect(c);
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers may remove themselves while the program ends.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::watch(QObject* observer)
{
    if (!observer || m_watched.contains(observer)) return;
    m_watched.insert(observer, connect(
                                   observer, &QObject::destroyed, this,
                                   [this, observer] { observerDestroyed(observer); },
                                   Qt::DirectConnection));
}

quint64 NotificationCenter::addObserver(QObject* observer, const QString& name, QObject* object,
                                        Handler handler)
{
    if (!handler) {
        log(QStringLiteral("NotificationCenter: no handler for '%1'").arg(name));
        return 0;
    }
    const quint64 token = m_nextToken++;
    m_entries.push_back(
        Entry{token, observer, name, object, QPointer<QObject>(object), object != nullptr,
              std::move(handler)});
    watch(observer);
    return token;
}

void NotificationCenter::removeObserver(QObject* observer, const QString& name, QObject* object)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) {
                                       return e.observer == observer &&
                                              (name.isEmpty() || e.name == name) &&
                                              (!object || e.object == object);
                                   }),
                    m_entries.end());
    if (observer && std::none_of(m_entries.cbegin(), m_entries.cend(),
                                 [&](const Entry& e) { return e.observer == observer; })) {
        disconnect(m_watched.take(observer));
    }
}

void NotificationCenter::removeObserver(quint64 token)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const Entry& e) { return e.token == token; });
    if (it == m_entries.end()) return;
    QObject* observer = it->observer;
    m_entries.erase(it);
    if (observer && std::none_of(m_entries.cbegin(), m_entries.cend(),
                                 [&](const Entry& e) { return e.observer == observer; })) {
        disconnect(m_watched.take(observer));
    }
}

void NotificationCenter::observerDestroyed(QObject* observer)
{
    m_watched.remove(observer);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.observer == observer; }),
                    m_entries.end());
}

void NotificationCenter::postNotification(const Notification& notification)
{
    if (notification.name.isEmpty()) {
        log(QStringLiteral("NotificationCenter: a notification without a name was not posted"));
        return;
    }
    // Handlers may add or remove registrations; walk a snapshot of tokens and
    // skip the ones removed meanwhile.
    std::vector<quint64> tokens;
    for (const Entry& e : m_entries) {
        if (!e.name.isEmpty() && e.name != notification.name) continue;
        if (e.objectGiven && (e.objectGuard.isNull() || e.object != notification.object)) continue;
        tokens.push_back(e.token);
    }
    for (quint64 token : tokens) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const Entry& e) { return e.token == token; });
        if (it == m_entries.end()) continue;
        Handler handler = it->handler; // the entry may go while it runs
        try {
            handler(notification);
        } catch (const std::exception& e) {
            logException(QStringLiteral("postNotification:"), QStringLiteral("NotificationCenter"),
                         QStringLiteral("std::exception"), QString::fromUtf8(e.what()));
        }
    }
}

void NotificationCenter::postNotificationName(const QString& name, QObject* object,
                                              const QVariantMap& userInfo)
{
    postNotification(Notification{name, object, userInfo});
}

int NotificationCenter::observerCount(const QString& name) const
{
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(), [&](const Entry& e) {
        return name.isEmpty() || e.name == name;
    }));
}

} // namespace platform
