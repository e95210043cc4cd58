#include "platform/FaultPlan.h"

#include <atomic>
#include <cerrno>

namespace platform {

namespace {
std::atomic<FaultPlan*> g_active{nullptr};
}

void FaultPlan::failCall(int n, FileFault fault)
{
    std::lock_guard lock(m_mutex);
    m_rules.push_back({std::nullopt, n, fault});
}

void FaultPlan::failCall(FileOperation operation, int n, FileFault fault)
{
    std::lock_guard lock(m_mutex);
    m_rules.push_back({operation, n, fault});
}

FileFault FaultPlan::check(FileOperation operation)
{
    std::lock_guard lock(m_mutex);
    const int index = int(operation);
    const int ofKind = ++m_counts[index];
    const int total = ++m_total;
    if (m_crashed)
        return FileFault::Crash;
    for (const Rule& rule : m_rules) {
        const bool hit = rule.operation ? (*rule.operation == operation && rule.n == ofKind)
                                        : rule.n == total;
        if (!hit || rule.fault == FileFault::None)
            continue;
        m_fired = true;
        if (rule.fault == FileFault::Crash)
            m_crashed = true;
        return rule.fault;
    }
    return FileFault::None;
}

bool FaultPlan::hasCrashed() const
{
    std::lock_guard lock(m_mutex);
    return m_crashed;
}

int FaultPlan::callCount() const
{
    std::lock_guard lock(m_mutex);
    return m_total;
}

int FaultPlan::callCount(FileOperation operation) const
{
    std::lock_guard lock(m_mutex);
    return m_counts[int(operation)];
}

bool FaultPlan::hasFired() const
{
    std::lock_guard lock(m_mutex);
    return m_fired;
}

void FaultPlan::reset()
{
    std::lock_guard lock(m_mutex);
    m_rules.clear();
    m_counts.fill(0);
    m_total = 0;
    m_crashed = false;
    m_fired = false;
}

int FaultPlan::errorNumber(FileFault fault)
{
    switch (fault) {
    case FileFault::None:
        return 0;
    case FileFault::NoSpace:
    case FileFault::ShortWrite:
        return ENOSPC;
    case FileFault::IOError:
    case FileFault::Crash:
        return EIO;
    }
    return EIO;
}

FaultPlan* FaultPlan::active()
{
    return g_active.load(std::memory_order_acquire);
}

FaultPlan* FaultPlan::setActive(FaultPlan* plan)
{
    return g_active.exchange(plan, std::memory_order_acq_rel);
}

FileFault checkFault(FileOperation operation)
{
    FaultPlan* plan = FaultPlan::active();
    return plan ? plan->check(operation) : FileFault::None;
}

} // namespace platform
