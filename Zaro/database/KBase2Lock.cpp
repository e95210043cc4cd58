// The brain lock, the committing unlocks and the flush of the brain's files.
#include "Zaro/database/KBase2.h"

#include "frameworks/kernel/Brain.h"
#include "platform/Dates.h"
#include "platform/DelayedPerform.h"

namespace {
const QString kFlushAction = QStringLiteral("flush:");
}

void KBase2::lockBrain()
{
    if (_brain) increaseLocking();
}

void KBase2::unlockBrain()
{
    if (_brain) decreaseLocking();
}

void KBase2::increaseLocking()
{
    ++_lockedBrain;
}

void KBase2::decreaseLocking()
{
    if (_lockedBrain <= 0) return;
    if (_lockedBrain == 1) {
        // Deliver what was held back while the lock was taken, before the
        // depth reaches 0.
        KBaseServices* services = KBaseServices::shared();
        services->flushStream(*this);
        services->flushLog();
    }
    --_lockedBrain;
    // A delayed flush that fired while the lock was held did nothing; the
    // changes must not wait in memory for some later commit.
    if (_lockedBrain == 0 && _shouldFlush && _brain && !isFlushPending())
        scheduleFlush(kFlushDelay);
}

bool KBase2::unlockBrainAndCommit(bool changed, quint32 operation, const QList<KRecord*>& records)
{
    if (!changed) {
        unlockBrain();
        return changed;
    }
    unlockBrainAndFlushAfterDelay();
    if (operation != KOperationAll)
        KBaseServices::shared()->reloadAfterOperation(*this, operation, records, kReloadDelay);
    return changed;
}

bool KBase2::unlockBrainAndCommitImmediately(bool changed, quint32 operation,
                                             const QList<KRecord*>& records,
                                             const QList<KRecord*>& selection, bool flushNow)
{
    if (!changed) {
        unlockBrain();
        return changed;
    }
    if (flushNow)
        unlockBrainAndFlush();
    else
        unlockBrainAndFlushAfterDelay();
    if (operation != KOperationAll)
        KBaseServices::shared()->reloadImmediatelyAfterOperation(*this, operation, records,
                                                                 selection);
    return changed;
}

void KBase2::unlockBrainAndCommitRecords(const QList<KRecord*>& records, quint32 operation)
{
    if (records.isEmpty()) {
        unlockBrain();
        return;
    }
    unlockBrainAndFlushAfterDelay();
    if (operation != KOperationAll)
        KBaseServices::shared()->reloadAfterOperation(*this, operation, records, kReloadDelay);
}

bool KBase2::unlockBrainAndCommitRecord(KRecord* record, quint32 operation, bool select)
{
    if (!record) {
        unlockBrain();
        return false;
    }
    unlockBrainAndFlush();
    if (operation != KOperationAll) {
        const QList<KRecord*> records{record};
        KBaseServices::shared()->reloadImmediatelyAfterOperation(
            *this, operation, records, select ? records : QList<KRecord*>());
    }
    return true;
}

void KBase2::scheduleFlush(double delay)
{
    platform::DelayedPerform::shared().schedule(this, kFlushAction, delay, [this] { flush(); });
}

bool KBase2::isFlushPending() const
{
    return platform::DelayedPerform::shared().isPending(const_cast<KBase2*>(this), kFlushAction);
}

void KBase2::unlockBrainAndFlushAfterDelay(double delay)
{
    if (!_brain) return;
    decreaseLocking();
    needsFlush();
    scheduleFlush(delay);
}

void KBase2::unlockBrainAndFlush()
{
    if (!_brain) return;
    decreaseLocking();
    needsFlush();
    flush();
}

void KBase2::unlockBrainAndFlushIfNecessary()
{
    if (!_brain) return;
    decreaseLocking();
    flush();
}

void KBase2::needsFlush()
{
    _shouldFlush = true;
    invalidateSearchKeys();
}

void KBase2::cancelFlush()
{
    platform::DelayedPerform::shared().cancel(this, kFlushAction);
    _shouldFlush = false;
}

void KBase2::flush()
{
    // Skipped while a change is under way; the lock's last release or the
    // next commit schedules it again.
    if (_lockedBrain != 0) return;
    platform::DelayedPerform::shared().cancel(this, kFlushAction);
    if (!_shouldFlush) return;
    KBaseServices* services = KBaseServices::shared();
    if (forceFlush() && services->shouldBackupNow(*this)) services->backupNow(*this);
}

bool KBase2::forceFlush()
{
    if (_readOnly || !_brain) {
        _shouldFlush = false;
        return false;
    }
    if (!_rebuilding) KBaseServices::shared()->updateMetaDataFiles(*this);
    invalidateSearchKeys();
    // The new files first: the brain's files must never name one that is
    // not on the disk.
    if (!syncFilesFolder()) return false;
    if (!_brain->flushContents()) return false;
    _shouldFlush = false;
    // The records are written: the files they let go of may leave now.
    finishFilesJournal();
    return true;
}

void KBase2::didChangeFiles()
{
    _lastFilesEvent = platform::referenceSecondsNow();
}

void KBase2::didChangeFiles(KRecord* record)
{
    if (record && KBaseServices::shared()->isInternal(*record)) didChangeFiles();
}

void KBase2::invalidateSearchKeys()
{
    // Past their limits, so that the next search resets the brain and the
    // nets it searches (resetSearchKeys, Zaro/search/KBase2Find.cpp).
    _searchKey1 = 0x7FFFFFFF;
    _searchKey2 = 0x7FFF0000;
    _searchWhat = 0;
}
