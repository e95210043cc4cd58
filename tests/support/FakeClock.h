#pragma once
// A clock that only moves when the test says so: advance() runs every call
// that falls due on the way, in due order, with now() at each call's due time.

#include "platform/Clock.h"

#include <QtCore/QHash>

namespace zarotest {

class FakeClock : public platform::Clock {
public:
    explicit FakeClock(double start = 0.0) : m_now(start) {}

    double now() const override { return m_now; }
    void requestWake(platform::ClockClient* client, double due) override;
    void cancelWake(platform::ClockClient* client) override;

    // Moves now() forward by seconds (a negative amount counts as 0).
    void advance(double seconds);
    // The earliest wake asked for, or infinity.
    double nextWakeTime() const;

private:
    struct Wake {
        double due;
        quint64 sequence;
    };
    double m_now;
    quint64 m_nextSequence = 0;
    QHash<platform::ClockClient*, Wake> m_wakes;
};

} // namespace zarotest
