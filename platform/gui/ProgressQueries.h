#pragma once
// What the window layer asks of the progress panel: whether a progress runs
// and whether it blocks the interface. The panel itself belongs to the
// program; it hands its answers in here, so that validation and drops can
// ask without knowing it. Without a source nothing runs and nothing is
// blocked.

namespace platform {

class ProgressQueries {
public:
    virtual ~ProgressQueries() = default;
    // Between the begin of a progress and its end.
    virtual bool isProgressStarted() const = 0;
    // While a running progress blocks the interface: menu, toolbar and drop
    // validation then answer NO.
    virtual bool isInterfaceBlocked() const = 0;
};

// Process-wide, not owned; null removes it.
void setProgressQueries(ProgressQueries* queries);
ProgressQueries* progressQueries();

bool isProgressStarted();
bool isInterfaceBlocked();

} // namespace platform
