#include "platform/FaultPlan.h"

#include <gtest/gtest.h>

#include <cerrno>

using platform::FaultPlan;
using platform::FileFault;
using platform::FileOperation;

TEST(FaultPlan, CountsEveryCallAndFailsTheNthOfAnyKind)
{
    FaultPlan plan;
    plan.failCall(3, FileFault::NoSpace);
    EXPECT_EQ(plan.check(FileOperation::Open), FileFault::None);
    EXPECT_EQ(plan.check(FileOperation::Write), FileFault::None);
    EXPECT_FALSE(plan.hasFired());
    EXPECT_EQ(plan.check(FileOperation::Rename), FileFault::NoSpace);
    EXPECT_TRUE(plan.hasFired());
    EXPECT_EQ(plan.check(FileOperation::Write), FileFault::None);
    EXPECT_EQ(plan.callCount(), 4);
    EXPECT_EQ(plan.callCount(FileOperation::Write), 2);
}

TEST(FaultPlan, FailsTheNthCallOfOneKind)
{
    FaultPlan plan;
    plan.failCall(FileOperation::Sync, 2, FileFault::IOError);
    EXPECT_EQ(plan.check(FileOperation::Sync), FileFault::None);
    EXPECT_EQ(plan.check(FileOperation::Write), FileFault::None);
    EXPECT_EQ(plan.check(FileOperation::Write), FileFault::None);
    EXPECT_EQ(plan.check(FileOperation::Sync), FileFault::IOError);
    EXPECT_EQ(plan.check(FileOperation::Sync), FileFault::None);
}

TEST(FaultPlan, ACrashStopsEveryLaterCallUntilReset)
{
    FaultPlan plan;
    plan.failCall(FileOperation::Write, 1, FileFault::Crash);
    EXPECT_EQ(plan.check(FileOperation::Open), FileFault::None);
    EXPECT_EQ(plan.check(FileOperation::Write), FileFault::Crash);
    EXPECT_TRUE(plan.hasCrashed());
    EXPECT_EQ(plan.check(FileOperation::Remove), FileFault::Crash);
    EXPECT_EQ(plan.check(FileOperation::Sync), FileFault::Crash);
    plan.reset();
    EXPECT_FALSE(plan.hasCrashed());
    EXPECT_EQ(plan.check(FileOperation::Write), FileFault::None);
    EXPECT_EQ(plan.callCount(), 1);
}

TEST(FaultPlan, FaultsStandForTheirErrorNumbers)
{
    EXPECT_EQ(FaultPlan::errorNumber(FileFault::None), 0);
    EXPECT_EQ(FaultPlan::errorNumber(FileFault::NoSpace), ENOSPC);
    EXPECT_EQ(FaultPlan::errorNumber(FileFault::ShortWrite), ENOSPC);
    EXPECT_EQ(FaultPlan::errorNumber(FileFault::IOError), EIO);
    EXPECT_EQ(FaultPlan::errorNumber(FileFault::Crash), EIO);
}

TEST(FaultPlan, OnlyAnActivePlanIsAsked)
{
    EXPECT_EQ(FaultPlan::active(), nullptr);
    EXPECT_EQ(platform::checkFault(FileOperation::Write), FileFault::None);
    {
        platform::ScopedFaultPlan scoped;
        scoped->failCall(1, FileFault::IOError);
        EXPECT_EQ(FaultPlan::active(), &scoped.plan());
        EXPECT_EQ(platform::checkFault(FileOperation::Write), FileFault::IOError);
    }
    EXPECT_EQ(FaultPlan::active(), nullptr);
}
