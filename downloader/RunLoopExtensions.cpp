/*
 * Waits in a nested event loop bounded by a timer, and asks the system for its processor counts.
 */
#include "downloader/RunLoopExtensions.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <cmath>
#include <unistd.h>

namespace varno {
namespace {

// Rounded up, so that a short wait does not become none: 0.0004 s gives 1 ms. Zero, negative and
// NaN give 0, and the cap of one day, 86400000 ms, keeps the result within an int.
int msecsOf(double seconds)
{
    return seconds > 0 ? int(std::ceil(qMin(seconds, 86400.0) * 1000.0)) : 0;
}

int atLeastOne(long count)
{
    // sysconf() answers -1 on failure, which becomes 1 here.
    return count < 1 ? 1 : int(count);
}

} // namespace

void runForTimeInterval(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(msecsOf(seconds), &loop, &QEventLoop::quit);
    loop.exec();
}

bool runModeForTimeInterval(QEventLoop::ProcessEventsFlags flags, double seconds)
{
    QEventLoop loop;
    // Woken by the timer at the latest; it counts as no event of its own.
    bool fired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&fired] { fired = true; });
    timer.start(msecsOf(seconds));
    // WaitForMoreEvents blocks until something arrives, so the timer has to be running before this
    // call.
    const bool processed = loop.processEvents(flags | QEventLoop::WaitForMoreEvents);
    return processed && !fired;
}

int numberOfCPUs()
{
    return atLeastOne(::sysconf(_SC_NPROCESSORS_CONF));
}

int numberOfAvailableCPUs()
{
    return atLeastOne(::sysconf(_SC_NPROCESSORS_ONLN));
}

} // namespace varno
