#pragma once
// A plan of disk failures for tests. The file-system layer and the storage
// kernel's SQLite layer ask the active plan before every call that changes
// the disk; the plan counts the calls and says which one fails and how.
// Nothing is asked, and nothing costs, while no plan is active.

#include <QtCore/QtGlobal>

#include <array>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

// The calls that change what is on disk.
enum class FileOperation {
    Open,          // creating, or opening for writing
    Write,
    Sync,          // fsync of a file or a folder
    Rename,
    Remove,
    CreateFolder,
    Truncate,
    Lock,
};
inline constexpr int kFileOperationCount = 8;

enum class FileFault {
    None,
    NoSpace,     // the call fails with ENOSPC
    IOError,     // the call fails with EIO
    ShortWrite,  // a write stores its first half, then fails with ENOSPC
                 // (other calls fail with ENOSPC)
    Crash,       // the process "dies" here: this call and every later one
                 // change nothing and fail with EIO
};

class FaultPlan {
public:
    // Fails the nth call (counting from 1) of any operation.
    void failCall(int n, FileFault fault);
    // Fails the nth call (counting from 1) of one operation.
    void failCall(FileOperation operation, int n, FileFault fault);

    // Asked before a call of operation: counts it and answers what happens.
    // After a Crash every call answers Crash.
    FileFault check(FileOperation operation);

    bool hasCrashed() const;
    // Calls counted so far, of every operation or of one.
    int callCount() const;
    int callCount(FileOperation operation) const;
    // Whether a planned fault (not a crash's aftermath) has been answered.
    bool hasFired() const;
    // Forgets the counts, the plan and the crash.
    void reset();

    // The errno a fault stands for (0 for None).
    static int errorNumber(FileFault fault);

    // The plan every layer asks; nullptr when none is active (the default).
    static FaultPlan* active();
    // Makes plan the active one (nullptr for none); answers the one replaced.
    static FaultPlan* setActive(FaultPlan* plan);

private:
    struct Rule {
        std::optional<FileOperation> operation;
        int n = 0;
        FileFault fault = FileFault::None;
    };
    mutable std::mutex m_mutex;
    std::vector<Rule> m_rules;
    std::array<int, kFileOperationCount> m_counts{};
    int m_total = 0;
    bool m_crashed = false;
    bool m_fired = false;
};

// Asks the active plan, if any; FileFault::None when there is none.
FileFault checkFault(FileOperation operation);

// Makes a plan active for a scope (a test), and inactive again after it.
class ScopedFaultPlan {
public:
    ScopedFaultPlan() { m_previous = FaultPlan::setActive(&m_plan); }
    ~ScopedFaultPlan() { FaultPlan::setActive(m_previous); }
    ScopedFaultPlan(const ScopedFaultPlan&) = delete;
    ScopedFaultPlan& operator=(const ScopedFaultPlan&) = delete;
    FaultPlan* operator->() { return &m_plan; }
    FaultPlan& plan() { return m_plan; }

private:
    FaultPlan m_plan;
    FaultPlan* m_previous = nullptr;
};

} // namespace platform
