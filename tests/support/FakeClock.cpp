#include "tests/support/FakeClock.h"

#include <cmath>
#include <limits>

namespace zarotest {

void FakeClock::requestWake(platform::ClockClient* client, double due)
{
    if (!std::isfinite(due)) {
        m_wakes.remove(client);
        return;
    }
    m_wakes.insert(client, Wake{due, m_nextSequence++});
}

void FakeClock::cancelWake(platform::ClockClient* client)
{
    m_wakes.remove(client);
}

double FakeClock::nextWakeTime() const
{
    double earliest = std::numeric_limits<double>::infinity();
    for (const Wake& w : m_wakes)
        earliest = std::min(earliest, w.due);
    return earliest;
}

void FakeClock::advance(double seconds)
{
    const double target = m_now + (seconds > 0 ? seconds : 0.0);
    for (;;) {
        // The earliest wake at or before the target; ties in request order.
        platform::ClockClient* next = nullptr;
        Wake best{0, 0};
        for (auto it = m_wakes.cbegin(); it != m_wakes.cend(); ++it) {
            const Wake& w = it.value();
            if (w.due > target) continue;
            if (!next || w.due < best.due || (w.due == best.due && w.sequence < best.sequence)) {
                next = it.key();
                best = w;
            }
        }
        if (!next) break;
        m_wakes.remove(next);
        m_now = std::max(m_now, best.due);
        next->clockWake();
    }
    m_now = target;
}

} // namespace zarotest
