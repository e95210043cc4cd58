#pragma once
// The one adaptor between an OutlineDataSource and Qt's item views: rows
// are the items of the data source's tree, made on first access; counts
// for expansion come from the records without making items.
//
// An index's internal pointer is its item. Items never outlive a change of
// the tree, so every change goes through this model: the reload pass runs
// with the freeing of dropped items deferred, and the model then moves
// every persistent index (selection, expansion, current row) to the item of
// the same record (layoutChanged), or to nothing when the record is gone.
// Only a new root resets the model.

#include "Zaro/browser/OutlineDataSource.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QStringList>

#include <functional>

class OutlineItemModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The list column identifiers, one per column ("title" when none).
    explicit OutlineItemModel(QObject* parent = nullptr);
    ~OutlineItemModel() override;

    OutlineDataSource& dataSource() { return m_dataSource; }
    const OutlineDataSource& dataSource() const { return m_dataSource; }
    void setColumnIdentifiers(const QStringList& identifiers);
    const QStringList& columnIdentifiers() const { return m_columns; }
    // What the header shows per column (the identifiers while none).
    void setHeaderTitles(const QStringList& titles);
    // How each column's values and header align (left while none).
    void setColumnAlignments(const QList<Qt::Alignment>& alignments);
    // The view whose properties column values and titles read (may be null).
    void setView(const QObject* view) { m_view = view; }

    // The item of an index of this model; null for the root (and, while
    // freed items are tracked, for an index whose item was freed).
    static ManagerItem* itemForIndex(const QModelIndex& index)
    {
        return GenericManagerItem::handOut(
            index.isValid() ? static_cast<ManagerItem*>(index.internalPointer()) : nullptr);
    }
    QModelIndex indexForItem(ManagerItem* item, int column = 0) const;

    // A new root (setRecord, setOutlineMode, ...), as one reset.
    void changeRoot(const std::function<void(OutlineDataSource&)>& change);
    // The reload pass for a change: the bits of BrowserInterfaces.h. Rows
    // and Tree move the rows in place (no reset), Redraw repaints them.
    unsigned reloadAfterOperation(quint32 operation, const QList<KRecord*>& records);
    // Rebuilds the rows; with invalidate the data source drops its tree
    // first. Selection and expansion stay with their records.
    void reloadAll(bool invalidate);
    void setSorting(unsigned mode, bool reverse, bool ignoreUmlauts);
    // A closing database leaves a root without record (all databases, a
    // smart group, a multiple selection); YES when rows went.
    bool removeRecordsOfKBase(const KBase2* kbase);

    // The nodes from the top level down to the index's item, and back.
    QList<kernel::Node*> nodePathOfIndex(const QModelIndex& index) const;
    QModelIndex indexForNodePath(const QList<kernel::Node*>& path, int column = 0) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

private:
    ManagerItem* itemOrRoot(const QModelIndex& index) const;
    // Runs a change of the tree between the layout signals and moves the
    // persistent indexes after it; changeRows's change answers whether rows
    // changed at all (else the indexes stay where they are).
    void changeLayout(const std::function<void()>& change);
    bool changeRows(const std::function<bool()>& change);

    mutable OutlineDataSource m_dataSource;
    QStringList m_columns{QStringLiteral("title")};
    QStringList m_headerTitles;
    QList<Qt::Alignment> m_alignments;
    const QObject* m_view = nullptr;
};
