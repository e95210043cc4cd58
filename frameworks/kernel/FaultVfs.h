#pragma once
// A SQLite VFS that asks the active platform::FaultPlan before every call
// that changes the disk (open for writing, write, sync, truncate, lock,
// delete) and fails it as the plan says, so that tests can break the
// kernel's store the way a full or failing disk would. It wraps SQLite's
// default VFS and is used only while a plan is active. Internal to the kernel.

namespace kernel {

// The VFS to open the store's files with: the fault-injecting one while a
// fault plan is active, else nullptr (SQLite's default, at no cost).
const char* storeVfsName();

} // namespace kernel
