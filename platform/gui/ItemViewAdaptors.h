#pragma once
// The models between a list view and its data source: the data source is
// asked for counts, items and values when the view needs them, never ahead;
// the adaptors keep only what the view has asked for (counts, and for trees
// the items met so far), until the next reload.

#include <QtCore/QAbstractItemModel>
#include <QtCore/QHash>

#include <memory>
#include <vector>

class TableView;
class StripeOutlineView;
class OutlineViewDataSource;
class TableViewDataSource;

class ItemViewAdaptor : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ItemViewAdaptor(TableView* view);

    TableView* view() const { return m_view; }
    // Rows never have children.
    virtual bool isFlat() const { return false; }
    // Forgets everything and asks again.
    virtual void reload();

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    // Column changes of the view.
    void insertingColumns(int first, int last) { beginInsertColumns(QModelIndex(), first, last); }
    void insertedColumns() { endInsertColumns(); }
    void removingColumns(int first, int last) { beginRemoveColumns(QModelIndex(), first, last); }
    void removedColumns() { endRemoveColumns(); }
    void movingColumn(int from, int to);
    void movedColumn() { endMoveColumns(); }
    void headerChanged(int column) { emit headerDataChanged(Qt::Horizontal, column, column); }
    // The values of the index's row changed.
    void rowChanged(const QModelIndex& index);

protected:
    TableView* m_view;
};

class TableAdaptor : public ItemViewAdaptor {
    Q_OBJECT
public:
    TableAdaptor(TableView* view, TableViewDataSource* dataSource);

    void reload() override;
    bool isFlat() const override { return true; }
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

private:
    TableViewDataSource* m_dataSource;
    mutable int m_rows = -1;
};

class OutlineAdaptor : public ItemViewAdaptor {
    Q_OBJECT
public:
    OutlineAdaptor(StripeOutlineView* view, OutlineViewDataSource* dataSource);
    ~OutlineAdaptor() override;

    void reload() override;
    // Asks again for the item's children (reloadChildren) or its values.
    void reloadItem(void* item, bool reloadChildren);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

    // The item of an index (null for the root), and the index of an item the
    // view has met (invalid otherwise).
    void* itemForIndex(const QModelIndex& index) const;
    QModelIndex indexForItem(void* item, int column = 0) const;
    // Children met so far or asked now: the index path from the root.
    QModelIndex indexForItemLoading(void* item) const;

private:
    struct Node {
        void* item = nullptr;
        Node* parent = nullptr;
        int row = 0;
        int count = -1; // not asked yet
        bool resolved = false; // item asked of the data source
        std::vector<std::unique_ptr<Node>> children;
    };

    Node* nodeFor(const QModelIndex& index) const;
    void ensureCount(Node* node) const;
    Node* child(Node* node, int row) const;
    // Asks the data source for the node's item when that was not done yet.
    Node* resolve(Node* node) const;
    void forget(Node* node);

    StripeOutlineView* m_outline;
    OutlineViewDataSource* m_dataSource;
    mutable std::unique_ptr<Node> m_root;
    mutable QMultiHash<void*, Node*> m_nodes;
};
