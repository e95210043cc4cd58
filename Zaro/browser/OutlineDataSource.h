#pragma once
// The data source of every outline and list of records: it owns the root
// item (a group, all databases, the trash groups of all databases, a flat
// list of a database, a smart group's results, one record or a multiple
// selection), answers cell values, tool tips and type-ahead, takes in-place
// edits, and is the source and target of drags. OutlineItemModel serves it
// to Qt's item views. Main thread only.

#include "Zaro/browser/GenericDataSource.h"
#include "Zaro/browser/ManagerItem.h"

#include <QtCore/QRectF>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

class ItemOutlineView;
class KBase2;
class SmartGroupResults;
namespace platform {
class Pasteboard;
}

class OutlineDataSource : public GenericOutlineDataSource {
public:
    OutlineDataSource() = default;
    ~OutlineDataSource() override;

    ManagerItem* rootItem() const { return static_cast<ManagerItem*>(root()); }

    // --- Roots (each drops the previous root first) ------------------------------
    // An item for the record, outline mode 0.
    void setRecord(KRecord* record);
    // A root over the database's root group (none without database) in the
    // outline mode; without database it lists the roots of all open
    // databases (their trash groups in mode 2).
    void setOutlineMode(int outlineMode, KBase2* kbase);
    void setSmartGroup(std::shared_ptr<SmartGroupResults> smartGroup);
    // One record: an item for it; any other number: a multiple selection.
    void setSelection(const QList<KRecord*>& selection, bool anyChild);
    // Takes a root made elsewhere.
    void setRootItem(std::unique_ptr<ManagerItem> root);

    // --- Queries -------------------------------------------------------------------
    KRecord* record() const;
    KBase2* kbase() const;
    std::shared_ptr<SmartGroupResults> smartGroup() const;
    // The multiple selection, else the root's record (empty without one);
    // nullopt without root.
    std::optional<QList<KRecord*>> selection() const;
    std::optional<kernel::NodeArray> selectionChildren() const;
    int outlineMode() const;
    // Sets the root's outline mode without rebuilding.
    void setOutlineMode(int outlineMode);

    // --- Sorting (the root's; without root unsorted) -------------------------------
    unsigned sorting() const;
    bool isSortingReverse() const;
    bool sortingIgnoresUmlauts() const;
    void setSortingIgnoresUmlauts(bool on);
    void setSorting(unsigned mode, bool reverse, bool ignoreUmlauts);
    bool supportsUnsorted() const;

    // --- Options ---------------------------------------------------------------------
    bool relativeDates() const { return _relDates; }
    void setRelativeDates(bool on) { _relDates = on; }
    bool acceptsDrop() const { return _acceptsDrop; }
    void setAcceptsDrop(bool on) { _acceptsDrop = on; }
    bool isPerformingDrop() const { return _performingDrop; }
    // NO for a list of tags and without root.
    bool supportsDeleting() const;

    // --- Tree changes ------------------------------------------------------------------
    // Releases the drag and drops the root's children; a root of all
    // databases lists their roots again.
    void invalidate();
    unsigned reloadDataAfterOperation(quint32 operation, const QList<KRecord*>& records);
    bool removeRecord(KRecord* record);
    unsigned reloadRecord(KRecord* record, quint32 operation);
    // Only for a root without record; NO otherwise and for no database.
    bool containsRecordsOfKBase(const KBase2* kbase) const;
    bool removeRecordsOfKBase(const KBase2* kbase);
    bool containsRecord(KRecord* record) const;
    ManagerItem* expandItemOfRecord(KRecord* record, ItemOutlineView& view);
    ManagerItem* selectItemOfRecord(KRecord* record, ItemOutlineView& view, bool extendingSelection);
    ManagerItem* visibleItemOfRecord(KRecord* record, ItemOutlineView& view);

    // --- Cells ---------------------------------------------------------------------------
    // outlineView:objectValueForTableColumn:byItem:
    QVariant objectValue(const QString& identifier, ManagerItem* item, const QObject* view) const;
    // outlineView:setObjectValue:forTableColumn:byItem: — strings only, for
    // "title", "url", "path" and "comment"; YES when the database took it.
    bool setObjectValue(const QVariant& value, const QString& identifier, ManagerItem* item);
    QString toolTip(ManagerItem* item, const QString& identifier, QRectF* rect,
                    const QObject* view) const;
    // outlineView:indexOfRowWithPrefix: — the first row whose title begins
    // with the prefix (ignoring case); 2147483647 when none.
    static qint64 indexOfRowWithPrefix(const ItemOutlineView& view, const QString& prefix);

    // --- Dragging out ----------------------------------------------------------------------
    // Keeps the items' records for the drag and declares their types, whose
    // data is written when asked. Always YES.
    bool writeItems(const QList<ManagerItem*>& items, platform::Pasteboard& pasteboard);
    void provideDataForType(platform::Pasteboard& pasteboard, const QString& type);
    // Writes the items' records as files into the folder; their names.
    QStringList namesOfPromisedFilesDroppedAtDestination(const QString& folder,
                                                         const QList<ManagerItem*>& items);

    // --- Dropping in ---------------------------------------------------------------------------
    // Where a drop goes: an item (null: the root level) and a child index
    // (-1: onto the item). Validation may retarget it.
    struct DropTarget {
        ManagerItem* item = nullptr;
        int childIndex = -1;
    };
    // The drag operation (0: refused), retargeting the proposal.
    unsigned validateDrop(platform::Pasteboard& pasteboard, DropTarget& proposal);
    // The position a drop at the target inserts at (2147483647: append).
    qint32 insertionPosition(const DropTarget& target);
    bool acceptDrop(platform::Pasteboard& pasteboard, const DropTarget& target);

private:
    bool _performingDrop = false;
    bool _acceptsDrop = true;
    bool _relDates = false;
};
