#pragma once
// The time source of delayed calls. The system clock is monotonic and wakes
// its clients from the Qt event loop; tests use a fake clock they advance by
// hand (tests/support/FakeClock.h).

#include <QtCore/QHash>

class QTimer;

namespace platform {

// Keeps calls due at times of a clock; the clock wakes it when the time
// it asked for has come.
class ClockClient {
public:
    virtual ~ClockClient() = default;
    // Runs whatever is due at the clock's now(), then asks for the next wake.
    virtual void clockWake() = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale (only differences mean something).
    virtual double now() const = 0;
    // Wakes the client once now() reaches due, replacing the client's
    // earlier request. An infinite due never wakes.
    virtual void requestWake(ClockClient* client, double due) = 0;
    // Forgets the client's request, if any.
    virtual void cancelWake(ClockClient* client) = 0;
    // The client is going away: nothing of it may be kept or called again.
    virtual void release(ClockClient* client) { cancelWake(client); }

    // The process's real clock (QElapsedTimer), waking through single-shot
    // QTimers on the thread that asked. Never destroyed.
    static Clock* system();
};

// The real clock. Main thread only, like everything that uses it.
class SystemClock : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    double now() const override;
    void requestWake(ClockClient* client, double due) override;
    void cancelWake(ClockClient* client) override;
    void release(ClockClient* client) override;

private:
    qint64 m_start; // nanoseconds of the monotonic reference when created
    QHash<ClockClient*, QTimer*> m_timers;
};

} // namespace platform
