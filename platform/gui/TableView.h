#pragma once
// The bases of the record lists: TableView (flat rows), StripeTableView
// (striped) and, in OutlineView.h, StripeOutlineView (a tree). All are
// QTreeViews over a model that adapts a data source, with columns named by
// identifiers, as the platform's tables have them.
//
// Rows count the rows shown (expanded children included). Items made by a
// data source stay the data source's; the views never keep them across a
// reload. Values go through the data source on every paint, nothing is
// copied, so a list of 100,000 rows opens at once.
//
// What every list shares: stripes, a hidden header, column autosave (widths
// and order under "<name>/HeaderState"), the sort indicator, type-ahead
// selection (keys typed within 1.0 s of the first), the double action, the
// clicked notification ("TableViewClickedNotification" with the view as
// object, "row" and "column" in the user info), drags and drops through the
// data source with the program's pasteboard types.

#include "platform/Pasteboard.h"

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTreeView>

#include <memory>

namespace platform {
class Clock;
}

class TableView;
class ItemViewAdaptor;

inline const QString TableViewClickedNotification = QStringLiteral("TableViewClickedNotification");
inline const QString OutlineViewClickedNotification =
    QStringLiteral("OutlineViewClickedNotification");

// One column: its identifier names it for data sources, settings and sort
// modes; the title is what the header shows.
class TableColumn {
public:
    enum ResizingMask { NoResizing = 0, AutoresizingMask = 1, UserResizingMask = 2 };

    explicit TableColumn(const QString& identifier, const QString& title = QString());

    QString identifier() const { return m_identifier; }
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString headerToolTip() const { return m_headerToolTip; }
    void setHeaderToolTip(const QString& tip) { m_headerToolTip = tip; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Points; 0 means "the header's default".
    double width() const { return m_width; }
    void setWidth(double width);
    double minWidth() const { return m_minWidth; }
    void setMinWidth(double width);
    double maxWidth() const { return m_maxWidth; }
    void setMaxWidth(double width);
    int resizingMask() const { return m_resizingMask; }
    void setResizingMask(int mask);
    // A fixed width: no resizing, minimum = maximum = width.
    void setFixWidth(double width);
    // Fits a short date and time in the list's font with margin on both sides.
    void setFixWidthForShortDateAndTimeUsingMargin(double margin);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    // The cell that draws the column (owned by the caller or the view);
    // null: the view's default.
    QAbstractItemDelegate* dataCell() const { return m_dataCell; }
    void setDataCell(QAbstractItemDelegate* cell);

    TableView* tableView() const { return m_view; }
    // Sizes the column to its widest shown value.
    void sizeToFit();

private:
    friend class TableView;
    void changed();

    QString m_identifier;
    QString m_title;
    QString m_headerToolTip;
    int m_tag = 0;
    double m_width = 0;
    double m_minWidth = 10;
    double m_maxWidth = 100000;
    int m_resizingMask = AutoresizingMask | UserResizingMask;
    bool m_editable = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QPointer<QAbstractItemDelegate> m_dataCell;
    TableView* m_view = nullptr;
};

// Where a drop goes: on a row (childIndex -1) or between rows.
struct TableDropTarget {
    int row = -1;        // flat tables: the row; -1 for the end
    int childIndex = -1; // outlines: the place among the item's children; -1 on the item
    void* item = nullptr; // outlines: the parent item (null for the root)
    bool on = false;      // on the row rather than above it
    int indicatorRow = -1; // where the view draws the drop: on or above this row
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRowsInTableView(TableView* view) = 0;
    // The row's value in the column (text, number, date, icon, ...).
    virtual QVariant tableViewObjectValue(TableView* view, TableColumn* column, int row) = 0;
    virtual bool tableViewSetObjectValue(TableView* view, const QVariant& value,
                                         TableColumn* column, int row)
    {
        (void)view, (void)value, (void)column, (void)row;
        return false;
    }
    // Other roles (Qt::DecorationRole, Qt::FontRole, ...); none by default.
    virtual QVariant tableViewData(TableView* view, TableColumn* column, int row, int role)
    {
        (void)view, (void)column, (void)row, (void)role;
        return QVariant();
    }
    // Drags: write the rows onto the pasteboard (declare and fill or
    // promise); NO refuses the drag.
    virtual bool tableViewWriteRows(TableView* view, const QList<int>& rows,
                                    platform::Pasteboard& pasteboard)
    {
        (void)view, (void)rows, (void)pasteboard;
        return false;
    }
    // What a drag from this view allows (drag-operation bits).
    virtual quint32 tableViewDraggingSourceOperationMask(TableView* view, bool local)
    {
        (void)view, (void)local;
        return 1 | 2 | 16; // copy, link, move
    }
    // Drops: the operation for the pasteboard at the target (may move the
    // target), 0 to refuse; then the drop itself.
    virtual quint32 tableViewValidateDrop(TableView* view, platform::Pasteboard& pasteboard,
                                          TableDropTarget& target, quint32 sourceMask)
    {
        (void)view, (void)pasteboard, (void)target, (void)sourceMask;
        return 0;
    }
    virtual bool tableViewAcceptDrop(TableView* view, platform::Pasteboard& pasteboard,
                                     const TableDropTarget& target, quint32 operation)
    {
        (void)view, (void)pasteboard, (void)target, (void)operation;
        return false;
    }
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // Just before a cell is drawn: its font, colours, icon.
    virtual void tableViewWillDisplayCell(TableView* view, QStyleOptionViewItem& option,
                                          TableColumn* column, int row)
    {
        (void)view, (void)option, (void)column, (void)row;
    }
    // A click on the column's header; YES would select the column (lists
    // sort instead and answer NO).
    virtual bool tableViewShouldSelectTableColumn(TableView* view, TableColumn* column)
    {
        (void)view, (void)column;
        return false;
    }
    virtual bool tableViewShouldEditTableColumn(TableView* view, TableColumn* column, int row)
    {
        (void)view, (void)row;
        return column && column->isEditable();
    }
    virtual QString tableViewToolTip(TableView* view, TableColumn* column, int row)
    {
        (void)view, (void)column, (void)row;
        return QString();
    }
    virtual void tableViewColumnDidResize(TableView* view, TableColumn* column)
    {
        (void)view, (void)column;
    }
};

// The cell every column uses unless it has its own: asks the view's
// delegate before it draws.
class TableCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TableCell(TableView* view);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    TableView* m_view;
};

class TableView : public QTreeView {
    Q_OBJECT
public:
    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    // --- Data -----------------------------------------------------------------------
    TableViewDataSource* dataSource() const { return m_tableDataSource; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* tableDelegate() const { return m_tableDelegate; }
    void setDelegate(TableViewDelegate* delegate) { m_tableDelegate = delegate; }
    // Asks the data source again for everything.
    virtual void reloadData();
    // Redraws the rows (values asked again, rows kept).
    void reloadRows(const QList<int>& rows);

    // --- Columns ----------------------------------------------------------------------
    // In display order.
    QList<TableColumn*> tableColumns() const;
    // The view owns its columns.
    void addTableColumn(TableColumn* column);
    void insertTableColumn(TableColumn* column, int index);
    // The column leaves the view and goes to the caller.
    TableColumn* removeTableColumn(TableColumn* column);
    void moveColumn(int from, int to);
    TableColumn* tableColumnWithIdentifier(const QString& identifier) const;
    int columnWithIdentifier(const QString& identifier) const;
    TableColumn* outlineTableColumn() const;
    void setOutlineTableColumn(TableColumn* column);
    int numberOfColumns() const { return int(m_columns.size()); }

    // Header and sort indicator.
    void setHeaderHidden(bool hidden);
    bool isHeaderHidden() const;
    // Shows the sort indicator on the column (ascending or not); null
    // removes it.
    void highlightColumn(TableColumn* column, bool ascending);
    TableColumn* highlightedTableColumn() const;
    bool isHighlightedColumnAscending() const { return m_sortAscending; }
    void removeIndicatorImage() { highlightColumn(nullptr, true); }

    // 0 none, 1 uniform, 2 sequential, 3 reverse sequential, 4 last column,
    // 5 first column: which columns take a change of the view's width.
    void setColumnAutoresizing(int style);
    int columnAutoresizingStyle() const { return m_autoresizingStyle; }
    void sizeLastColumnToFit();
    void sizeToFit();

    // Widths and order saved under "<name>/HeaderState", restored for the
    // columns of the same identifiers when set.
    QString autosaveName() const { return m_autosaveName; }
    virtual void setAutosaveName(const QString& name);
    bool autosaveTableColumns() const { return m_autosaveColumns; }
    void setAutosaveTableColumns(bool autosave);
    void saveTableColumns() const;
    bool restoreTableColumns();

    // --- Rows and selection -----------------------------------------------------------
    virtual int numberOfRows() const;
    QModelIndex indexForRow(int row, int column = 0) const;
    int rowForIndex(const QModelIndex& index) const;
    int rowAtPoint(const QPoint& viewportPoint) const;
    int columnAtPoint(const QPoint& viewportPoint) const;
    QRect rectOfRow(int row) const;
    QRect frameOfCell(int column, int row) const;
    // The visible rows, top to bottom.
    QList<int> selectedRowIndexes() const;
    // The most recently selected row; -1 for none.
    int selectedRow() const;
    int numberOfSelectedRows() const { return int(selectedRowIndexes().size()); }
    bool isRowSelected(int row) const;
    void selectRowIndexes(const QList<int>& rows, bool extend);
    // Selects the row alone (nothing for -1 or a row beyond the end) and
    // shows it.
    void selectRowIndex(int row);
    Q_INVOKABLE void deselectAll();
    void scrollRowToVisible(int row);
    // The row and column of the last click; -1 outside.
    int clickedRow() const { return m_clickedRow; }
    int clickedColumn() const { return m_clickedColumn; }

    void setAllowsMultipleSelection(bool allows);
    bool allowsMultipleSelection() const;
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsColumnSelection(bool allows) { m_allowsColumnSelection = allows; }

    // Edits the cell (the column's editor) with its text selected.
    void editColumn(int column, int row, bool select = true);
    bool isEditing() const;
    void abortEditing();

    // --- Look ------------------------------------------------------------------------
    void setStripesEnabled(bool enabled) { setAlternatingRowColors(enabled); }
    bool stripesEnabled() const { return alternatingRowColors(); }
    // The look of a side bar: the window's background, no frame, no stripes.
    void setHighlightStyleSourceList();
    void setRowHeight(int height);
    int rowHeight() const;

    // --- Actions, clicks, keys -------------------------------------------------------------
    // Sent through the action router with the view as sender on a double
    // click of a row (target null: the responder chain).
    void setDoubleAction(const QString& selector, QObject* target = nullptr);
    QString doubleAction() const { return m_doubleAction; }
    // With NO, a vertical drag extends the selection instead of dragging.
    void setVerticalMotionCanBeginDrag(bool can) { m_verticalMotionCanBeginDrag = can; }
    bool verticalMotionCanBeginDrag() const { return m_verticalMotionCanBeginDrag; }
    // Offers the key to the preview panel (space); YES when it took it.
    virtual bool handleQuickLookKeyDown(QKeyEvent* event);
    // The text type-ahead matches for a row (the outline column's value).
    virtual QString typeSelectStringForRow(int row) const;
    // Type-ahead runs on this clock (the system's by default; tests).
    void setTypeSelectClock(platform::Clock* clock) { m_typeClock = clock; }
    QString typeSelectBuffer() const { return m_typeBuffer; }

    // --- Drag and drop -----------------------------------------------------------------------
    // The pasteboard types drops are offered for.
    void registerForDraggedTypes(const QStringList& types);
    QStringList registeredDraggedTypes() const { return m_draggedTypes; }
    // The target of the drag now over the view (valid while one is).
    const TableDropTarget& currentDropTarget() const { return m_dropTarget; }

    // For the adaptors and cells.
    TableColumn* columnAt(int index) const { return m_columns.value(index); }
    ItemViewAdaptor* adaptor() const { return m_adaptor; }
    virtual QVariant valueFor(TableColumn* column, const QModelIndex& index, int role) const;
    virtual bool setValueFor(TableColumn* column, const QModelIndex& index, const QVariant& value);
    virtual bool canEdit(TableColumn* column, const QModelIndex& index) const;
    virtual void willDisplayCell(QStyleOptionViewItem& option, const QModelIndex& index) const;

signals:
    // A row (or, at -1, the empty space) was clicked; after the selection
    // changed.
    void rowClicked(int row, int column);
    void selectionDidChange();
    void columnsDidChange();
    // Editing a cell ended (committed or not).
    void editingDidEnd(int row, int column);

protected:
    // What the clicked notification is called.
    virtual QString clickedNotificationName() const { return TableViewClickedNotification; }
    void setAdaptor(ItemViewAdaptor* adaptor);
    // Drag and drop for the subclass's items.
    virtual bool writeSelectionToPasteboard(platform::Pasteboard& pasteboard);
    virtual quint32 sourceOperationMask(bool local);
    virtual quint32 validateDrop(platform::Pasteboard& pasteboard, TableDropTarget& target,
                                 quint32 sourceMask);
    virtual bool acceptDrop(platform::Pasteboard& pasteboard, const TableDropTarget& target,
                            quint32 operation);
    virtual TableDropTarget dropTargetAt(const QPoint& viewportPoint) const;
    // A click on a column's header (the delegate decides; lists sort).
    virtual void columnHeaderClicked(TableColumn* column);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    friend class TableColumn;
    void applyColumn(int index);
    void applyAutoresizing();
    void headerClicked(int section);
    void sectionResized(int section, int oldSize, int newSize);
    void sectionMoved(int logical, int oldVisual, int newVisual);
    bool typeSelect(const QString& text);
    platform::Pasteboard* dragPasteboard(const QMimeData* mime);

    TableViewDataSource* m_tableDataSource = nullptr;
    TableViewDelegate* m_tableDelegate = nullptr;
    ItemViewAdaptor* m_adaptor = nullptr;
    TableCell* m_defaultCell = nullptr;
    QList<TableColumn*> m_columns;
    TableColumn* m_outlineColumn = nullptr;
    TableColumn* m_sortColumn = nullptr;
    bool m_sortAscending = true;
    int m_autoresizingStyle = 4;
    QString m_autosaveName;
    bool m_autosaveColumns = false;
    bool m_restoringColumns = false;
    bool m_allowsEmptySelection = true;
    bool m_allowsColumnSelection = false;
    QString m_doubleAction;
    QPointer<QObject> m_doubleTarget;
    bool m_verticalMotionCanBeginDrag = true;
    QPoint m_pressPoint;
    bool m_dragDecided = false;
    int m_clickedRow = -1;
    int m_clickedColumn = -1;
    platform::Clock* m_typeClock = nullptr;
    QString m_typeBuffer;
    double m_typeStart = -1;
    QStringList m_draggedTypes;
    TableDropTarget m_dropTarget;
    bool m_dropValid = false;
    std::unique_ptr<platform::Pasteboard> m_dropPasteboard;
    const QMimeData* m_dropMime = nullptr;
};

// The striped flat table.
class StripeTableView : public TableView {
    Q_OBJECT
public:
    explicit StripeTableView(QWidget* parent = nullptr);
};
