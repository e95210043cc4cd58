#pragma once
// Delayed calls keyed by (target, action): scheduling a call for a pair
// cancels the one still pending for it, so a burst of requests runs the
// action once, after the last request's delay.
//
// Main thread only. A delay <= 0 (or NaN) runs the call at once, before
// schedule() returns. Calls of a destroyed target are dropped. With the
// system clock, pending calls run from the Qt event loop; with a fake clock,
// when the test advances it.

#include "platform/Clock.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <vector>

namespace platform {

class DelayedPerform : public QObject, public ClockClient {
public:
    // nullptr uses Clock::system(). The clock must outlive this object.
    explicit DelayedPerform(Clock* clock = nullptr);
    ~DelayedPerform() override;

    // The process's instance, on the system clock until setClock().
    static DelayedPerform& shared();

    // Runs call after delaySeconds for (target, action), replacing the pair's
    // pending call. target may be nullptr (a key that never dies). An empty
    // call only cancels.
    void schedule(QObject* target, const QString& action, double delaySeconds,
                  std::function<void()> call);
    // Cancels the pending call of the pair; false when none was pending.
    bool cancel(QObject* target, const QString& action);
    // Cancels every pending call of target; returns how many.
    int cancelAll(QObject* target);

    bool isPending(QObject* target, const QString& action) const;
    int pendingCount() const { return int(m_entries.size()); }
    // Seconds until the pair's call is due, or a negative value when none is pending.
    double remainingTime(QObject* target, const QString& action) const;

    Clock* clock() const { return m_clock; }
    // Moves pending calls to another clock, keeping their remaining delays.
    void setClock(Clock* clock);

    void clockWake() override;

private:
    struct Entry {
        QObject* target;
        QString action;
        double due;
        quint64 sequence;
        std::function<void()> call;
    };

    std::vector<Entry>::iterator find(QObject* target, const QString& action);
    std::vector<Entry>::const_iterator find(QObject* target, const QString& action) const;
    void erase(std::vector<Entry>::iterator it);
    void watch(QObject* target);
    void releaseIfUnused(QObject* target);
    void targetDestroyed(QObject* target);
    void rearm();

    Clock* m_clock;
    std::vector<Entry> m_entries;
    QHash<QObject*, QMetaObject::Connection> m_watched;
    quint64 m_nextSequence = 0;
};

} // namespace platform
