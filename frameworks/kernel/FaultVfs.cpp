/*
 * Passes SQLite's file calls on to the default VFS, asking the fault plan first where a call can
 * change or lock a file. storeVfsName() registers the wrapper once; SQLite then opens files
 * through faultOpen, which sets up the real file behind the wrapper's own and installs kMethods,
 * so that later calls on the file arrive here too. g_real and g_vfs are filled by registerVfs()
 * and shared by all open files, so the callbacks rely on registration having come first.
 */
#include "frameworks/kernel/FaultVfs.h"

#include "platform/FaultPlan.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace kernel {

namespace {

using platform::FileFault;
using platform::FileOperation;

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

// The wrapper's file: the real VFS's file follows it in the same block.
struct FaultFile {
    // Must stay the first member: SQLite hands out a pointer to it, and real() casts that pointer
    // back to the whole struct.
    sqlite3_file base;
    // Points just past this struct into the block SQLite allocated, so it is never freed on its
    // own.
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file)
{
    return reinterpret_cast<FaultFile*>(file)->real;
}

// The SQLite answer for a fault: a full disk, or an I/O error of the kind.
int failure(FileFault fault, int ioError)
{
    // A short write counts as a full disk too; other faults give the caller's ioError.
    return fault == FileFault::NoSpace || fault == FileFault::ShortWrite ? SQLITE_FULL : ioError;
}

int faultClose(sqlite3_file* file)
{
    sqlite3_file* r = real(file);
    // Without methods the real file was never opened, so there is nothing to close.
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}

int faultRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file* r = real(file);
    return r->pMethods->xRead(r, buffer, amount, offset);
}

int faultWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file* r = real(file);
    const FileFault fault = platform::checkFault(FileOperation::Write);
    if (fault == FileFault::None) return r->pMethods->xWrite(r, buffer, amount, offset);
    // Half the data really reaches the file before the error: of 4096 bytes the first 2048 are
    // written. One byte would halve to nothing, so it is not tried. The result is ignored because
    // the call fails anyway.
    if (fault == FileFault::ShortWrite && amount > 1)
        r->pMethods->xWrite(r, buffer, amount / 2, offset);
    return failure(fault, SQLITE_IOERR_WRITE);
}

int faultTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    sqlite3_file* r = real(file);
    const FileFault fault = platform::checkFault(FileOperation::Truncate);
    // The real file keeps its size when the fault strikes.
    if (fault != FileFault::None) return failure(fault, SQLITE_IOERR_TRUNCATE);
    return r->pMethods->xTruncate(r, size);
}

int faultSync(sqlite3_file* file, int flags)
{
    sqlite3_file* r = real(file);
    const FileFault fault = platform::checkFault(FileOperation::Sync);
    if (fault != FileFault::None) return failure(fault, SQLITE_IOERR_FSYNC);
    return r->pMethods->xSync(r, flags);
}

int faultFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    sqlite3_file* r = real(file);
    return r->pMethods->xFileSize(r, size);
}

int faultLock(sqlite3_file* file, int level)
{
    sqlite3_file* r = real(file);
    const FileFault fault = platform::checkFault(FileOperation::Lock);
    // Every kind of fault becomes an I/O error and not SQLITE_BUSY, so SQLite does not take it for
    // another connection holding the lock.
    if (fault != FileFault::None) return SQLITE_IOERR_LOCK;
    return r->pMethods->xLock(r, level);
}

int faultUnlock(sqlite3_file* file, int level)
{
    sqlite3_file* r = real(file);
    return r->pMethods->xUnlock(r, level);
}

int faultCheckReservedLock(sqlite3_file* file, int* out)
{
    sqlite3_file* r = real(file);
    return r->pMethods->xCheckReservedLock(r, out);
}

int faultFileControl(sqlite3_file* file, int op, void* arg)
{
    sqlite3_file* r = real(file);
    return r->pMethods->xFileControl(r, op, arg);
}

int faultSectorSize(sqlite3_file* file)
{
    sqlite3_file* r = real(file);
    return r->pMethods->xSectorSize(r);
}

int faultDeviceCharacteristics(sqlite3_file* file)
{
    sqlite3_file* r = real(file);
    return r->pMethods->xDeviceCharacteristics(r);
}

// Version 1: no shared memory (the store never uses WAL) and no mapping.
const sqlite3_io_methods kMethods = {
    1,
    faultClose,
    faultRead,
    faultWrite,
    faultTruncate,
    faultSync,
    faultFileSize,
    faultLock,
    faultUnlock,
    faultCheckReservedLock,
    faultFileControl,
    faultSectorSize,
    faultDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int faultOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* f = reinterpret_cast<FaultFile*>(file);
    // SQLite calls xClose after a failed open if the methods are set, so they must be null before
    // the early return below.
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    // Opens that only read are not put to the plan.
    if (flags & (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
        const FileFault fault = platform::checkFault(FileOperation::Open);
        if (fault != FileFault::None) return SQLITE_CANTOPEN;
    }
    const int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    // Depends on the real file's methods and not on rc: a real open may fail and still need its
    // close, which then comes through faultClose.
    if (f->real->pMethods) f->base.pMethods = &kMethods;
    return rc;
}

int faultDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    const FileFault fault = platform::checkFault(FileOperation::Remove);
    if (fault != FileFault::None) return failure(fault, SQLITE_IOERR_DELETE);
    if (syncDir) {
        // The folder's sync after the file is gone: where a commit of
        // several files is made durable after its commit point.
        const FileFault syncFault = platform::checkFault(FileOperation::Sync);
        if (syncFault != FileFault::None) {
            // The file is removed without the folder sync, and the caller still gets an error: it
            // must cope with a file that is gone but whose removal may not survive a crash. If the
            // delete itself fails, its own error is returned.
            const int rc = g_real->xDelete(g_real, name, 0);
            return rc == SQLITE_OK ? SQLITE_IOERR_DIR_FSYNC : rc;
        }
    }
    return g_real->xDelete(g_real, name, syncDir);
}

int faultAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_real->xAccess(g_real, name, flags, out);
}

int faultFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}

void* faultDlOpen(sqlite3_vfs*, const char*)
{
    return nullptr; // no extensions
}

void faultDlError(sqlite3_vfs*, int size, char* out)
{
    if (size > 0) sqlite3_snprintf(size, out, "%s", "no extensions");
}

void (*faultDlSym(sqlite3_vfs*, void*, const char*))(void)
{
    return nullptr;
}

void faultDlClose(sqlite3_vfs*, void*) {}

int faultRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_real->xRandomness(g_real, size, out);
}

int faultSleep(sqlite3_vfs*, int microseconds)
{
    return g_real->xSleep(g_real, microseconds);
}

int faultCurrentTime(sqlite3_vfs*, double* out)
{
    return g_real->xCurrentTime(g_real, out);
}

int faultGetLastError(sqlite3_vfs*, int size, char* out)
{
    // The method is optional in a VFS, so it may be null.
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, size, out) : 0;
}

int faultCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_real->xCurrentTimeInt64(g_real, out);
}

const char* const kName = "zaro-faults";

bool registerVfs()
{
    g_real = sqlite3_vfs_find(nullptr);
    // xCurrentTimeInt64, which the wrapper forwards, exists only from version 2 of the VFS
    // structure.
    if (!g_real || g_real->iVersion < 2) return false;
    std::memset(&g_vfs, 0, sizeof g_vfs);
    g_vfs.iVersion = 2;
    // SQLite allocates this many bytes per open file, so it must cover both parts: with a 16-byte
    // FaultFile and a real file of 120 bytes it is 136.
    g_vfs.szOsFile = int(sizeof(FaultFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = kName;
    g_vfs.xOpen = faultOpen;
    g_vfs.xDelete = faultDelete;
    g_vfs.xAccess = faultAccess;
    g_vfs.xFullPathname = faultFullPathname;
    g_vfs.xDlOpen = faultDlOpen;
    g_vfs.xDlError = faultDlError;
    g_vfs.xDlSym = faultDlSym;
    g_vfs.xDlClose = faultDlClose;
    g_vfs.xRandomness = faultRandomness;
    g_vfs.xSleep = faultSleep;
    g_vfs.xCurrentTime = faultCurrentTime;
    g_vfs.xGetLastError = faultGetLastError;
    g_vfs.xCurrentTimeInt64 = faultCurrentTimeInt64;
    // The 0 keeps SQLite's default VFS as it is; only connections that ask for this one by name go
    // through it.
    return sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
}

} // namespace

const char* storeVfsName()
{
    // Checked on each call, so without a plan nothing is registered, and once a plan ends new
    // opens get the default again.
    if (!platform::FaultPlan::active()) return nullptr;
    static std::once_flag once;
    static bool registered = false;
    // Runs once per process even with several threads; a failed registration is not retried, and
    // later calls return nullptr.
    std::call_once(once, [] { registered = registerVfs(); });
    return registered ? kName : nullptr;
}

} // namespace kernel
