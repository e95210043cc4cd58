#pragma once
// Hands the kernel's steps (one per net file it opens or compacts) to the
// database's progress panel.

#include "Zaro/database/ProgressHandler.h"
#include "frameworks/kernel/Kernel.h"

class BrainProgress : public kernel::Progress {
public:
    explicit BrainProgress(ProgressHandler* handler) : m_handler(handler) {}
    void stepProgress(const QString& info) override
    {
        if (m_handler && !info.isEmpty()) m_handler->setInfo(info);
    }
    // The kernel's progress for handler; null without one.
    kernel::Progress* forKernel() { return m_handler ? this : nullptr; }

private:
    ProgressHandler* m_handler;
};
