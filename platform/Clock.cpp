#include "platform/Clock.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <cmath>
#include <limits>

namespace platform {
namespace {

qint64 monotonicNanoseconds()
{
    static QElapsedTimer timer;
    static const bool started = (timer.start(), true);
    Q_UNUSED(started);
    return timer.nsecsElapsed();
}

} // namespace

Clock* Clock::system()
{
    static Clock* clock = new SystemClock; // outlives every client, even at exit
    return clock;
}

SystemClock::SystemClock() : m_start(monotonicNanoseconds()) {}

SystemClock::~SystemClock()
{
    qDeleteAll(m_timers);
}

double SystemClock::now() const
{
    return double(monotonicNanoseconds() - m_start) / 1e9;
}

void SystemClock::requestWake(ClockClient* client, double due)
{
    if (!std::isfinite(due)) {
        cancelWake(client);
        return;
    }
    QTimer*& timer = m_timers[client];
    if (!timer) {
        timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, [client] { client->clockWake(); });
    }
    // Rounded up so the timer never fires before the call is due.
    const double ms = std::ceil((due - now()) * 1000.0);
    const double clamped = std::clamp(ms, 0.0, double(std::numeric_limits<int>::max()));
    timer->start(int(clamped));
}

void SystemClock::cancelWake(ClockClient* client)
{
    // Kept for the next request: this may run inside the timer's own timeout.
    if (QTimer* timer = m_timers.value(client)) timer->stop();
}

void SystemClock::release(ClockClient* client)
{
    if (QTimer* timer = m_timers.take(client)) {
        timer->stop();
        timer->disconnect();
        timer->deleteLater();
    }
}

} // namespace platform
