#pragma once
// Running the calling thread's event loop for a while, and counting the
// machine's processors.

#include <QtCore/QEventLoop>

namespace varno {

// Runs the calling thread's event loop until now plus seconds.
void runForTimeInterval(double seconds);
// Runs the loop with flags once, waiting at most seconds for something to
// do; true when events were processed.
bool runModeForTimeInterval(QEventLoop::ProcessEventsFlags flags, double seconds);

// The processors the system has, and those it has on line; 1 when it cannot tell.
int numberOfCPUs();
int numberOfAvailableCPUs();

} // namespace varno
