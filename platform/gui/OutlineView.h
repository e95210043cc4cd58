#pragma once
// The striped outline: a tree of the data source's items (opaque pointers;
// null is the root), expanded on demand, with the expanded items saved by
// their persistent objects.
//
// Besides the table's clicked notification (here
// "OutlineViewClickedNotification"), it posts the platform's names
// "NSOutlineViewItemDidExpandNotification" and
// "NSOutlineViewItemDidCollapseNotification" (user info "NSObject": the
// item as a quintptr) and "NSOutlineViewSelectionDidChangeNotification",
// each with the view as object.

#include "platform/gui/TableView.h"

inline const QString OutlineViewItemDidExpandNotification =
    QStringLiteral("NSOutlineViewItemDidExpandNotification");
inline const QString OutlineViewItemDidCollapseNotification =
    QStringLiteral("NSOutlineViewItemDidCollapseNotification");
inline const QString OutlineViewSelectionDidChangeNotification =
    QStringLiteral("NSOutlineViewSelectionDidChangeNotification");
inline const QString TableViewSelectionDidChangeNotification =
    QStringLiteral("NSTableViewSelectionDidChangeNotification");

class StripeOutlineView;
class OutlineAdaptor;

class OutlineViewDataSource {
public:
    virtual ~OutlineViewDataSource() = default;
    // item null: the root.
    virtual int outlineViewNumberOfChildrenOfItem(StripeOutlineView* view, void* item) = 0;
    virtual void* outlineViewChildOfItem(StripeOutlineView* view, int index, void* item) = 0;
    virtual bool outlineViewIsItemExpandable(StripeOutlineView* view, void* item) = 0;
    virtual QVariant outlineViewObjectValue(StripeOutlineView* view, TableColumn* column,
                                            void* item) = 0;
    virtual bool outlineViewSetObjectValue(StripeOutlineView* view, const QVariant& value,
                                           TableColumn* column, void* item)
    {
        (void)view, (void)value, (void)column, (void)item;
        return false;
    }
    virtual QVariant outlineViewData(StripeOutlineView* view, TableColumn* column, void* item,
                                     int role)
    {
        (void)view, (void)column, (void)item, (void)role;
        return QVariant();
    }
    // What stands for an item across reloads and restarts (a record's UUID
    // string), and the item for it now; none by default.
    virtual QVariant outlineViewPersistentObjectForItem(StripeOutlineView* view, void* item)
    {
        (void)view, (void)item;
        return QVariant();
    }
    virtual void* outlineViewItemForPersistentObject(StripeOutlineView* view,
                                                     const QVariant& object)
    {
        (void)view, (void)object;
        return nullptr;
    }
    virtual bool outlineViewWriteItems(StripeOutlineView* view, const QList<void*>& items,
                                       platform::Pasteboard& pasteboard)
    {
        (void)view, (void)items, (void)pasteboard;
        return false;
    }
    virtual quint32 outlineViewDraggingSourceOperationMask(StripeOutlineView* view, bool local)
    {
        (void)view, (void)local;
        return 1 | 2 | 16;
    }
    // target.item is the parent, target.childIndex the place among its
    // children (-1: on the item itself); the data source may move it.
    virtual quint32 outlineViewValidateDrop(StripeOutlineView* view,
                                            platform::Pasteboard& pasteboard,
                                            TableDropTarget& target, quint32 sourceMask)
    {
        (void)view, (void)pasteboard, (void)target, (void)sourceMask;
        return 0;
    }
    virtual bool outlineViewAcceptDrop(StripeOutlineView* view, platform::Pasteboard& pasteboard,
                                       const TableDropTarget& target, quint32 operation)
    {
        (void)view, (void)pasteboard, (void)target, (void)operation;
        return false;
    }
};

class OutlineViewDelegate {
public:
    virtual ~OutlineViewDelegate() = default;
    virtual void outlineViewWillDisplayCell(StripeOutlineView* view, QStyleOptionViewItem& option,
                                            TableColumn* column, void* item)
    {
        (void)view, (void)option, (void)column, (void)item;
    }
    virtual bool outlineViewShouldSelectTableColumn(StripeOutlineView* view, TableColumn* column)
    {
        (void)view, (void)column;
        return false;
    }
    virtual bool outlineViewShouldEditTableColumn(StripeOutlineView* view, TableColumn* column,
                                                  void* item)
    {
        (void)view, (void)item;
        return column && column->isEditable();
    }
    virtual QString outlineViewToolTip(StripeOutlineView* view, TableColumn* column, void* item)
    {
        (void)view, (void)column, (void)item;
        return QString();
    }
    virtual bool outlineViewShouldExpandItem(StripeOutlineView* view, void* item)
    {
        (void)view, (void)item;
        return true;
    }
    virtual void outlineViewColumnDidResize(StripeOutlineView* view, TableColumn* column)
    {
        (void)view, (void)column;
    }
};

class StripeOutlineView : public TableView {
    Q_OBJECT
public:
    explicit StripeOutlineView(QWidget* parent = nullptr);
    ~StripeOutlineView() override;

    OutlineViewDataSource* outlineDataSource() const { return m_outlineDataSource; }
    void setDataSource(OutlineViewDataSource* dataSource);
    using TableView::setDataSource;
    OutlineViewDelegate* outlineDelegate() const { return m_outlineDelegate; }
    void setDelegate(OutlineViewDelegate* delegate) { m_outlineDelegate = delegate; }
    using TableView::setDelegate;

    void reloadData() override;
    // Reloads and expands again the items that were expanded (found again
    // by their persistent objects where the data source gives them).
    void reloadAndExpandData();
    void reloadItem(void* item, bool reloadChildren = false);

    // Rows and items (visible rows only).
    void* itemAtRow(int row) const;
    int rowForItem(void* item) const;
    int levelForItem(void* item) const;
    int levelForRow(int row) const;
    void* parentForItem(void* item) const;
    bool isItemExpanded(void* item) const;
    bool isExpandable(void* item) const;
    void expandItem(void* item, bool expandChildren = false);
    void collapseItem(void* item, bool collapseChildren = false);
    // The items of the selected rows in row order; the most recently
    // selected row's item (null for none).
    QList<void*> allSelectedItems() const;
    void* selectedItem() const;
    void selectItems(const QList<void*>& items, bool extend);

    // The expanded items' persistent objects under "<name>/ExpandedItems",
    // saved on every expansion change and restored on reloads.
    void setAutosaveExpandedItems(bool autosave);
    bool autosaveExpandedItems() const { return m_autosaveExpanded; }
    QVariantList autosavedExpandedItems() const;
    void saveExpandedItems() const;
    // Expands the saved items the data source still knows; how many.
    int restoreExpandedItems();

    QVariant valueFor(TableColumn* column, const QModelIndex& index, int role) const override;
    bool setValueFor(TableColumn* column, const QModelIndex& index, const QVariant& value) override;
    bool canEdit(TableColumn* column, const QModelIndex& index) const override;
    void willDisplayCell(QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QString typeSelectStringForRow(int row) const override;
    int numberOfRows() const override;

signals:
    void itemDidExpand(void* item);
    void itemDidCollapse(void* item);

protected:
    QString clickedNotificationName() const override { return OutlineViewClickedNotification; }
    bool writeSelectionToPasteboard(platform::Pasteboard& pasteboard) override;
    quint32 sourceOperationMask(bool local) override;
    quint32 validateDrop(platform::Pasteboard& pasteboard, TableDropTarget& target,
                         quint32 sourceMask) override;
    bool acceptDrop(platform::Pasteboard& pasteboard, const TableDropTarget& target,
                    quint32 operation) override;
    TableDropTarget dropTargetAt(const QPoint& viewportPoint) const override;
    void columnHeaderClicked(TableColumn* column) override;

private:
    OutlineAdaptor* outlineAdaptor() const;
    QList<void*> expandedItems() const;
    void collectExpanded(const QModelIndex& parent, QList<void*>& out) const;

    OutlineViewDataSource* m_outlineDataSource = nullptr;
    OutlineViewDelegate* m_outlineDelegate = nullptr;
    bool m_autosaveExpanded = false;
    bool m_restoring = false;
};
