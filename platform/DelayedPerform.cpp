#include "platform/DelayedPerform.h"

#include "platform/Log.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <typeinfo>

namespace platform {

DelayedPerform::DelayedPerform(Clock* clock) : m_clock(clock ? clock : Clock::system()) {}

DelayedPerform::~DelayedPerform()
{
    m_clock->release(this);
    for (const auto& c : std::as_const(m_watched))
        disconnect(c);
}

DelayedPerform& DelayedPerform::shared()
{
    // Never destroyed: calls may still be pending when the application quits.
    static DelayedPerform* instance = new DelayedPerform;
    return *instance;
}

std::vector<DelayedPerform::Entry>::iterator DelayedPerform::find(QObject* target,
                                                                  const QString& action)
{
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const Entry& e) { return e.target == target && e.action == action; });
}

std::vector<DelayedPerform::Entry>::const_iterator DelayedPerform::find(QObject* target,
                                                                        const QString& action) const
{
    return std::find_if(m_entries.cbegin(), m_entries.cend(),
                        [&](const Entry& e) { return e.target == target && e.action == action; });
}

void DelayedPerform::erase(std::vector<Entry>::iterator it)
{
    m_entries.erase(it);
}

void DelayedPerform::watch(QObject* target)
{
    if (!target || m_watched.contains(target)) return;
    // Direct, so the calls are gone before the address can be reused.
    m_watched.insert(target,
                     connect(
                         target, &QObject::destroyed, this,
                         [this, target] { targetDestroyed(target); }, Qt::DirectConnection));
}

void DelayedPerform::releaseIfUnused(QObject* target)
{
    if (!target) return;
    const bool used = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                  [&](const Entry& e) { return e.target == target; });
    if (!used) disconnect(m_watched.take(target));
}

void DelayedPerform::targetDestroyed(QObject* target)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.target == target; }),
                    m_entries.end());
    m_watched.remove(target);
    rearm();
}

void DelayedPerform::schedule(QObject* target, const QString& action, double delaySeconds,
                              std::function<void()> call)
{
    auto it = find(target, action);
    if (it != m_entries.end()) erase(it);
    if (!call || !(delaySeconds > 0)) {
        releaseIfUnused(target);
        rearm();
        if (call) call();
        return;
    }
    watch(target);
    m_entries.push_back(
        Entry{target, action, m_clock->now() + delaySeconds, m_nextSequence++, std::move(call)});
    rearm();
}

bool DelayedPerform::cancel(QObject* target, const QString& action)
{
    auto it = find(target, action);
    if (it == m_entries.end()) return false;
    erase(it);
    releaseIfUnused(target);
    rearm();
    return true;
}

int DelayedPerform::cancelAll(QObject* target)
{
    const auto before = m_entries.size();
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.target == target; }),
                    m_entries.end());
    const int removed = int(before - m_entries.size());
    if (removed) {
        releaseIfUnused(target);
        rearm();
    }
    return removed;
}

bool DelayedPerform::isPending(QObject* target, const QString& action) const
{
    return find(target, action) != m_entries.cend();
}

double DelayedPerform::remainingTime(QObject* target, const QString& action) const
{
    auto it = find(target, action);
    if (it == m_entries.cend()) return -1.0;
    return std::max(0.0, it->due - m_clock->now());
}

void DelayedPerform::setClock(Clock* clock)
{
    if (!clock) clock = Clock::system();
    if (clock == m_clock) return;
    const double oldNow = m_clock->now();
    const double newNow = clock->now();
    m_clock->release(this);
    for (Entry& e : m_entries)
        e.due = newNow + (e.due - oldNow);
    m_clock = clock;
    rearm();
}

void DelayedPerform::clockWake()
{
    // Calls scheduled from a running call are due later than now, so the
    // loop ends; they get the next wake.
    const double now = m_clock->now();
    for (;;) {
        auto best = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->due > now) continue;
            if (best == m_entries.end() || it->due < best->due ||
                (it->due == best->due && it->sequence < best->sequence))
                best = it;
        }
        if (best == m_entries.end()) break;
        std::function<void()> call = std::move(best->call);
        QObject* target = best->target;
        const QString action = best->action;
        m_entries.erase(best);
        releaseIfUnused(target);
        // Nothing may escape into the event loop.
        try {
            call();
        } catch (const std::exception& e) {
            logException(QStringLiteral("delayed %1").arg(action), QStringLiteral("DelayedPerform"),
                         QString::fromUtf8(typeid(e).name()), QString::fromUtf8(e.what()));
        }
    }
    rearm();
}

void DelayedPerform::rearm()
{
    if (m_entries.empty()) {
        m_clock->cancelWake(this);
        return;
    }
    double earliest = std::numeric_limits<double>::infinity();
    for (const Entry& e : m_entries)
        earliest = std::min(earliest, e.due);
    m_clock->requestWake(this, earliest);
}

} // namespace platform
