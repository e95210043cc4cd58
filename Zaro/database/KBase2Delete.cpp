// Deleting records: the recursive deletion from one table, which destroys a
// record whose last link that table holds, deleting a selection from a
// group, and emptying the trash.

#include "Zaro/database/KBase2.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/files/FolderWalk.h"
#include "Zaro/database/ProgressHandler.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Node.h"
#include "platform/Localization.h"
#include "platform/Log.h"

#include <optional>

namespace {

// The groups a database cannot do without.
bool isSpecialGroup(const KBase2& kbase, KRecord* record)
{
    return record == kbase.rootGroup() || record == kbase.trashGroup() ||
           record == kbase.tagsGroup() || record == kbase.incomingGroup() || record->isRoot() ||
           record->isTrash() || record->isTags() || record->isIncoming();
}

// The panel as the deletion sees it: every call goes on to the panel, and
// a stop is remembered, so that emptying the trash can end after the child
// during which the user stopped it.
class StopWatch final : public ProgressHandler {
public:
    explicit StopWatch(ProgressHandler& panel) : m_panel(panel) {}
    bool stopped() const { return m_stopped; }
    bool isProgressStarted() const override { return m_panel.isProgressStarted(); }
    void beginProgress(const QString& title, int steps, bool cancel, bool show,
                       bool events) override
    {
        m_panel.beginProgress(title, steps, cancel, show, events);
    }
    void resetProgress(const QString& title, int steps, bool cancel) override
    {
        m_panel.resetProgress(title, steps, cancel);
    }
    void endProgress() override { m_panel.endProgress(); }
    void setInfo(const QString& info) override { m_panel.setInfo(info); }
    bool stepProgress(const QString& info, bool displayImmediately) override
    {
        if (!m_panel.stepProgress(info, displayImmediately)) m_stopped = true;
        return !m_stopped;
    }

private:
    ProgressHandler& m_panel;
    bool m_stopped = false;
};

} // namespace

QString KBase2::changeableFileOfRecord(const KRecord* record)
{
    if (!record || !record->hasPath()) return QString();
    if (record->external()) return record->existingPath();
    if (!record->normalizedPath().startsWith(QLatin1String("./"))) {
        platform::log(QStringLiteral("Record %1 is kept inside but its path %2 is not: its file "
                                     "is left alone.")
                          .arg(record->krecordID())
                          .arg(record->normalizedPath()));
        return QString();
    }
    // Null, and logged, for a path that leads out of the files folder.
    return record->existingPathForChange();
}

bool KBase2::_deleteRecord(KRecord* record, kernel::Table* table, bool ignoreLocking,
                           QList<KRecord*>* deletedRecords, unsigned mode,
                           ProgressHandler* progress, bool didMove)
{
    if (!record) return false;
    if (progress && !progress->stepProgress(record->title(), false)) return false;
    if (!ignoreLocking && record->locked()) return false;
    // Checked before the children: deleting a special group must not empty
    // it either.
    if (isSpecialGroup(*this, record)) return false;
    // A record is only ever deleted from a table that holds it; counting its
    // links alone would destroy it from a table it is not in.
    if (table && table->positionOfRow(record) == kNotFound) {
        platform::log(QStringLiteral("Record %1 is not in the table it is deleted from.")
                          .arg(record->krecordID()));
        return false;
    }

    if (!record->isDestroyableFromTable(table)) {
        // Other parents keep it: only this link goes.
        if (!record->removeFromTable(table)) return false;
        if (deletedRecords) deletedRecords->append(record);
        return true;
    }

    // Children first. A deleted child leaves its position; one that stays
    // (locked, or with a locked descendant) moves the position on.
    if (kernel::Table* children = record->childTable()) {
        quint32 position = 0;
        while (position < children->numberOfRows()) {
            const quint32 before = children->numberOfRows();
            auto* child = dynamic_cast<KRecord*>(children->rowAtPos(position));
            const bool gone = child && _deleteRecord(child, children, ignoreLocking,
                                                     deletedRecords, mode, progress, didMove);
            if (!gone || children->numberOfRows() >= before) ++position;
        }
        if (children->numberOfRows() > 0) return false;
        children->destroyTable();
    }

    // The file: an inside one always, an indexed one only when the mode
    // says so, never while another record refers to it. It leaves only once
    // the deletion is written, so that no kill leaves the record without it;
    // a file that lives on as a moved record's copy is removed, not trashed.
    if ((record->internal() || mode != kFilesInsideOnly) && record->hasPath() &&
        !record->hasOtherPathReferences()) {
        const QString file = changeableFileOfRecord(record);
        bool isFolder = false;
        if (!file.isEmpty() && varno::fileExistsAtPath(file, &isFolder)) {
            if (!isFolder || record->internalContent() || varno::isPackageAtPath(file))
                releaseFileAfterFlush(file, didMove ? FileRelease::Remove : FileRelease::Trash);
            else if (mode == kFilesAndEmptyFolders)
                removeEmptyFolderAfterFlush(file);
            didChangeFiles(record);
        }
    }

    if (deletedRecords) deletedRecords->append(record);
    KBaseServices::shared()->deleteMetaDataFileOfRecord(*this, record);
    // The groups above count it no longer.
    record->invalidateParentsCachedValues();
    record->deleted();
    releaseWikiStrings();
    return true;
}

bool KBase2::deleteRecords(const QList<KRecord*>& records, KRecord* group, bool ignoreLocking,
                           bool reloadImmediately)
{
    if (_readOnly || !_brain || records.isEmpty()) return false;
    kernel::Table* table = nullptr;
    if (group) {
        table = group->isNode() ? group->childTable() : nullptr;
        if (!table) return false;
    }
    lockBrain();
    QList<KRecord*> deleted;
    for (KRecord* record : records)
        if (record && containsRecord(record))
            _deleteRecord(record, table, ignoreLocking, &deleted, kFilesInsideOnly, nullptr,
                          false);
    unlockBrainAndFlushAfterDelay();
    if (!deleted.isEmpty()) {
        KBaseServices* services = KBaseServices::shared();
        services->invalidateSelectionObserver();
        // The list may name destroyed records: the views only compare them.
        if (reloadImmediately)
            services->reloadImmediatelyAfterOperation(*this, KOperationDelete, deleted, {});
        else
            services->reloadAfterOperation(*this, KOperationDelete, deleted, kReloadDelay);
    }
    return true;
}

bool KBase2::emptyTrashAndDeleteOnDisk(unsigned mode)
{
    if (_readOnly || !_brain || !_trashGroup) return false;
    kernel::Table* table = _trashGroup->childTable();
    if (!table || table->numberOfRows() == 0) return false;

    int steps = 0;
    for (kernel::Node* row : table->rows()) {
        auto* child = dynamic_cast<KRecord*>(row);
        if (child && !child->locked()) steps += 1 + qMax(0, child->numberOfDeepChildren());
    }
    if (steps == 0) return false;

    KBaseServices* services = KBaseServices::shared();
    ProgressHandler* shared = services->sharedProgressHandler();
    ProgressHandler* panel = shared && !shared->isProgressStarted() ? shared : nullptr;
    if (panel)
        panel->beginProgress(
            platform::localizedString("Localizable", QStringLiteral("Emptying Trash")), steps,
            true, false, true);
    std::optional<StopWatch> watch;
    if (panel) watch.emplace(*panel);
    ProgressHandler* progress = watch ? &*watch : nullptr;

    services->invalidateSelectionObserver();
    // What is gone from the trash cannot be undone.
    resetUndoBuffer();
    services->resetUndoBuffer(*this);

    lockBrain();
    QList<KRecord*> deleted;
    quint32 position = 0;
    while (position < table->numberOfRows() && !(watch && watch->stopped())) {
        auto* child = dynamic_cast<KRecord*>(table->rowAtPos(position));
        const quint32 before = table->numberOfRows();
        const bool gone = child && !child->locked() &&
                          _deleteRecord(child, table, false, &deleted, mode, progress, false);
        if (!gone || table->numberOfRows() >= before) ++position;
    }
    _trashGroup->invalidateCachedValues();
    if (!deleted.isEmpty())
        services->reloadImmediatelyAfterOperation(*this, KOperationEmptyTrash, deleted, {});
    // Written at once: the files leave the files folder only then.
    if (deleted.isEmpty())
        unlockBrain();
    else
        unlockBrainAndFlush();
    if (panel) panel->endProgress();
    return true;
}
