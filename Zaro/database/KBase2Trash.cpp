// Moving records and browser items into the trash group, moving files into
// the user's Trash, and the defaults of the trash services, which are the
// database's own operations.

#include "Zaro/database/KBase2.h"

#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/record/KRecord.h"
#include "platform/Localization.h"
#include "platform/Log.h"

#include <QtCore/QFile>

// ---------------------------------------------------------------- the trash group

namespace {

// Every record of the list that may leave its groups in kbase goes to the
// end of the trash; YES when any moved.
bool moveIntoTrash(KBase2& kbase, const QList<KRecord*>& records)
{
    KRecord* trash = kbase.trashGroup();
    bool moved = false;
    for (KRecord* record : records)
        if (record && record->isMovableTo(&kbase) &&
            record->moveToGroup(trash, KBase2::kEndOfGroup))
            moved = true;
    return moved;
}

} // namespace

bool KBase2::moveRecordsToTrash(const QList<KRecord*>& records)
{
    if (_readOnly || !_brain || records.isEmpty() || !_trashGroup) return false;
    lockBrain();
    const bool moved = moveIntoTrash(*this, records);
    if (moved) releaseWikiStrings();
    unlockBrainAndCommitImmediately(moved, KOperationTrash, records);
    return moved;
}

bool KBase2::moveRecordsToTrashInAllKBases(const QList<KRecord*>& records)
{
    const QList<KBase2*>* kbases = KBases();
    if (!kbases || records.isEmpty()) return false;
    bool any = false;
    // A copy: a commit may change the registry's order.
    const QList<KBase2*> all = *kbases;
    for (KBase2* kbase : all)
        any |= kbase->moveRecordsToTrash(records);
    return any;
}

bool KBase2::moveItemsToTrash(const QList<ManagerItem*>& items)
{
    if (_readOnly || !_brain || items.isEmpty() || !_trashGroup) return false;
    // Moving into the trash takes a record out of every group, so an item's
    // own parent makes no difference: the items move as their records.
    const QList<KRecord*> records = KBaseServices::shared()->recordsOfItems(items);
    if (records.isEmpty()) return false;
    lockBrain();
    const bool moved = moveIntoTrash(*this, records);
    if (moved) releaseWikiStrings();
    unlockBrainAndCommit(moved, KOperationTrash, records);
    return moved;
}

// ---------------------------------------------------------------- many at once

bool KBase2::mayRemoveWithoutAsking(qsizetype going, qsizetype total)
{
    return going <= kRecordsRemovedUnasked && going * 2 <= total;
}

bool KBase2::askToRemoveRecords(const QString& title, const QString& message)
{
    const QStringList buttons{
        platform::localizedString("Localizable", QStringLiteral("Keep Them")),
        platform::localizedString("Localizable", QStringLiteral("Move to Trash"))};
    return KBaseInteraction::shared()->runCriticalAlert(title, message, buttons) == 1;
}

// ---------------------------------------------------------------- the user's Trash

bool KBase2::recycleFile(const QString& path)
{
    if (path.isEmpty()) return false;
    if (KBaseServices::shared()->recycleFile(path)) return true;
    // The record goes all the same; its file stays where it was.
    platform::log(QStringLiteral("Couldn't move %1 to the Trash").arg(path));
    return false;
}

bool KBaseServices::recycleFile(const QString& path)
{
    QFile file(path);
    return file.moveToTrash();
}

// ---------------------------------------------------------------- service defaults

bool KBaseServices::moveRecordsToTrash(KBase2& kbase, const QList<KRecord*>& records)
{
    return kbase.moveRecordsToTrash(records);
}

bool KBaseServices::moveItemsToTrash(KBase2& kbase, const QList<ManagerItem*>& items)
{
    return kbase.moveItemsToTrash(items);
}

bool KBaseServices::moveRecordsToTrashInAllKBases(const QList<KRecord*>& records)
{
    return KBase2::moveRecordsToTrashInAllKBases(records);
}

bool KBaseServices::emptyTrashAndDeleteOnDisk(KBase2& kbase, int mode)
{
    return mode >= 0 && kbase.emptyTrashAndDeleteOnDisk(unsigned(mode));
}
