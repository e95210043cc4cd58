#pragma once
// ListView: the outline (or flat list) of tree items behind the browser's
// list, split and three-pane views, the groups and history panels and the
// group chooser. Rows come from its OutlineItemModel, made on first access;
// the column set decides the columns, the list cells draw the rows.
//
// What every list shares: renaming with Return or Enter or 0.25 s after a
// click on the title of the only selected row (any key or click before
// cancels it), flag clicks that do not select, Delete moving the selection
// to the trash, the shared contextual menu, sorting by header clicks
// through the window, reloads that keep the selection and scroll position,
// the expanded path, type-ahead over the titles, and "No\nGroups" in an
// empty groups list.
//
// Posts "NSOutlineViewSelectionDidChangeNotification",
// "OutlineViewClickedNotification" and the item did-expand and
// did-collapse notifications (user info "NSObject": the item as quintptr),
// each with the list as object. Main thread only.

#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/ColumnSets.h"
#include "Zaro/browser/ItemOutlineView.h"
#include "Zaro/browser/ListCells.h"
#include "Zaro/browser/OutlineItemModel.h"
#include "Zaro/browser/ResultsTables.h"

#include <QtCore/QHash>
#include <QtCore/QPersistentModelIndex>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QTreeView>

class KBase2;
class ListView;
class QMenu;
namespace platform {
class Clock;
class DelayedPerform;
} // namespace platform

namespace listview {
// A cell whose rows are the list's row height (none: the cell's own).
template <class Cell> class FixedRowCell : public Cell {
public:
    explicit FixedRowCell(const int* height) : m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = Cell::sizeHint(option, index);
        if (*m_height > 0) size.setHeight(*m_height);
        return size;
    }

private:
    const int* m_height;
};
} // namespace listview

// The one delegate of every ListView: which columns edit, header clicks,
// tool tips.
class ListViewDelegate {
public:
    static ListViewDelegate& sharedDelegate();

    // Titles, "path", "url" and "comment".
    bool shouldEditTableColumn(const QString& identifier) const;
    // Sorts through the list's window; never selects the column (NO).
    bool shouldSelectTableColumn(ListView& view, const QString& identifier);
    QString toolTip(ManagerItem* item, const QString& identifier, const QObject* view) const;
    bool shouldShowCellExpansion() const { return false; }

private:
    ListViewDelegate() = default;
};

class ListView : public QTreeView, public BrowserView, public ItemOutlineView {
    Q_OBJECT
public:
    // delays and clock: the system's by default (tests pass their own).
    explicit ListView(QWidget* parent = nullptr, platform::DelayedPerform* delays = nullptr,
                      platform::Clock* clock = nullptr);
    ~ListView() override;

    // --- Flags ----------------------------------------------------------------------
    bool isRenamble() const { return _renamable; }
    void setRenamable(bool on) { _renamable = on; }
    bool multipleResizableColumns() const { return m_columns.multipleResizableColumns; }
    bool canDisplayNumChilds() const { return _canDisplayNumChilds; }
    void setCanDisplayNumChilds(bool on) { _canDisplayNumChilds = on; }
    bool flatList() const { return _flatList; }
    void setFlatList(bool on);
    bool resultsList() const { return _resultsList; }
    void setResultsList(bool on);
    bool groupsList() const { return _groupsList; }
    void setGroupsList(bool on) { _groupsList = on; }
    bool relativeDates() const { return _relativeDates; }
    void setRelativeDates(bool on);
    bool isResizing() const { return _resizing; }

    // --- Data ------------------------------------------------------------------------
    OutlineItemModel& itemModel() { return *m_model; }
    OutlineDataSource& outlineDataSource() { return m_model->dataSource(); }
    KBase2* kbase() const;
    // YES without database.
    bool isReadOnly() const;
    // A closing database: its rows go, the selection is emptied.
    bool invalidateKBase(const KBase2* kbase);

    // --- Columns and fonts ------------------------------------------------------------
    ColumnSet& columnSet() { return m_columns; }
    static QStringList defaultColumns() { return ColumnSet::defaultColumns(); }
    static QStringList simpleDefaultColumns() { return ColumnSet::simpleDefaultColumns(); }
    static QStringList defaultTagColumns() { return ColumnSet::defaultTagColumns(); }
    // The saved set under the key, else the default; copied into the view.
    void setColumnsForKey(const QString& key, const QStringList& defaultSet, bool editable);
    // A user's toggle from the columns menu.
    bool toggleColumnWithTag(int tag, bool editable);
    // Copies the column set (columns, widths, header, row height) into the view.
    void applyColumns();
    void setupFont();
    void setWidthOfTitleColumn();
    void setMinWidthOfTitleColumn();
    void updateColumnIndicator();

    // --- Set-up ------------------------------------------------------------------------
    // The title cell, drags, drops of records, the double action; whether
    // groups may show their number of children.
    void setupDisplayingNumberOfChilds(bool can);
    // Counts shown: allowed for this list and on in the settings.
    bool displayNumberOfChilds() const;
    // For heads-up panels: no ground, no frame, no stripes.
    void setupHUDWindowMask();
    // Lists in a window that draws empty text in the empty tab's look hand
    // its attributes here (the window layer links this library).
    static void setEmptyTextAttributes(const QFont& font, const QColor& color);

    // --- Selection -----------------------------------------------------------------------
    KRecord* selectedRecord() override;
    QList<KRecord*> selectedRecordsIncludingNodes(bool includingNodes, bool minimumCover) override;
    QList<ManagerItem*> selectedItemsIncludingNodes(bool includingNodes,
                                                    bool minimumCover) override;
    bool hasSelectedRecordsIncludingNodes(bool includingNodes) override;
    unsigned numberOfSelectedRecordsIncludingNodes(bool includingNodes) override;
    unsigned numberOfSelectedRecords() override
    {
        return numberOfSelectedRecordsIncludingNodes(true);
    }
    unsigned numberOfBrowserItems() override;
    // Selects the records' rows (the old selection when none of the new
    // shows); the list used. *row: the single selected row, else -1.
    QList<KRecord*> setSelection(const QList<KRecord*>& selection,
                                 const QList<KRecord*>& oldSelection, int* row);
    // The same, scrolling the single selected row into view.
    QList<KRecord*> setSelection(const QList<KRecord*>& selection,
                                 const QList<KRecord*>& oldSelection);
    // Opens the parent and selects the record alone.
    void expandParent(KRecord* parent, KRecord* record);

    // --- Expanded path ---------------------------------------------------------------------
    // The records from below the root down to the selected item.
    QList<KRecord*> expandedHierarchy();
    void expandParentHierarchy(const QList<KRecord*>& records);
    void expandParentHierarchyForRecord(KRecord* record);

    // --- Reload -------------------------------------------------------------------------------
    unsigned reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                      const QList<KRecord*>& selection) override;
    void reloadAll(bool invalidate, quint32 operation, const QList<KRecord*>& selection,
                   const QList<KRecord*>& oldSelection) override;
    // With the rectangle that was visible (a null one scrolls to the top).
    void reloadAll(bool invalidate, quint32 operation, const QList<KRecord*>& selection,
                   const QList<KRecord*>& oldSelection, const QRect& visibleRect);
    // The visible part of the rows, in content coordinates.
    QRect visibleRect() const;
    PboardRecords* dataSource() override { return &m_model->dataSource(); }

    // --- Renaming ---------------------------------------------------------------------------
    void editSelection(QObject* sender = nullptr) override;
    // Edits one column of the single selected row with its text selected.
    bool editSelectedColumnWithIdentifier(const QString& identifier);
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    bool isRenamePending() const;
    void cancelDelayedRename();

    // --- Observers -----------------------------------------------------------------------------
    // observer's invokable selectionDidChange(QObject*) and, unless flat,
    // didExpand(QObject*) and didCollapse(QObject*) get the list.
    void registerSelectionDidChangeObserver(QObject* observer, bool flat);
    void unregisterSelectionDidChangeObserver(QObject* observer, bool flat);

    // --- Context menu ------------------------------------------------------------------------
    // The owner sets the shared contextual menu (platform::setViewMenu on
    // the list) and the columns menu (on its header); this prepares the
    // first for the selection just before it opens.
    Q_INVOKABLE void willPopUpContextMenu(QMenu* menu);

    // --- Sorting of the tags view (the standard user defaults)
    // -------------------------------------
    static unsigned tagsViewSorting();
    static bool tagsViewReverseSorting();
    static void setTagsViewSorting(unsigned sorting, bool reverse);

    // --- ItemOutlineView -----------------------------------------------------------------------
    qsizetype numberOfRows() const override;
    GenericManagerItem* itemAtRow(qsizetype row) const override;
    bool isItemExpanded(const GenericManagerItem* item) const override;
    void expandItem(GenericManagerItem* item) override;
    void selectRow(qsizetype row, bool extendingSelection) override;
    int rowForItem(ManagerItem* item) const;

    // The column of an identifier in the model (-1 for none).
    int columnOfIdentifier(const QString& identifier) const;

    // --- Lists of a window that share one model -------------------------------
    // The window's model from now on (not owned; null: the list's own).
    // One list shows a shared model at a time: it gets the list's columns.
    void setItemModel(OutlineItemModel* model);
    bool showsOwnModel() const { return m_model == &m_ownModel; }
    // Selects the records' rows, opening the groups above them; without
    // any found the selection stays as it was (NO).
    bool selectRecords(const QList<KRecord*>& records);
    int numberOfSelectedRows() const;
    // The current row when selected, else the last selected.
    ManagerItem* selectedItem() const;
    // The first selected top-level row, else -1.
    int selectedRow() const;
    void selectRow(int row) { selectRow(qsizetype(row), false); }
    // deselectAll: of the Edit menu.
    Q_INVOKABLE void deselectAll() { clearSelection(); }
    bool isRenaming() const { return isEditing(); }
    // Ends renaming, keeping the new title or dropping it.
    void endEditing(bool commit);
    // The UUIDs of the expanded records, outermost first, and back.
    QStringList autosavedExpandedItems() const;
    void setAutosavedExpandedItems(const QStringList& uuids);
    void expandRecord(KRecord* record);
    void collapseAllIncludingChildren() { collapseAll(); }
    bool showsColumnWithTag(int tag) const { return m_columns.visibleColumnWithTag(tag); }
    void showColumnWithTag(bool show, int tag, bool editable);
    QString columnsKey() const { return m_columnsKey; }
    // Changes of the columns are saved under their key, or no longer.
    void setAutosaveColumns(bool on) { m_columns.autosaveColumns = on; }
    bool autosaveColumns() const { return m_columns.autosaveColumns; }
    void setHeaderShown(bool shown) { setHeaderHidden(!shown); }
    void sizeToFit() { setWidthOfTitleColumn(); }

    void keyboardSearch(const QString& search) override;
    QString typeSelectBuffer() const { return m_typeBuffer; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    void widenTitleToTheEdge();
    void headerClicked(int section);
    ManagerItem* itemForRow(int row) const;
    QModelIndex indexOfRow(qsizetype row) const;
    void invalidateRows() { m_rowsValid = false; }
    void buildRows() const;
    void expandRecordsFrom(ManagerItem* start, const QList<KRecord*>& records);
    void postItemNotification(const QString& name, const QModelIndex& index);
    void updateViewProperties();
    void attachModel();
    QModelIndex indexOfRecord(KRecord* record, bool expandParents);

    OutlineItemModel m_ownModel;
    OutlineItemModel* m_model = &m_ownModel;
    QList<QMetaObject::Connection> m_modelConnections;
    QString m_columnsKey;
    ColumnSet m_columns{ColumnSet::Kind::List};
    platform::DelayedPerform* m_delays;
    platform::Clock* m_clock;
    listview::FixedRowCell<ListCell> m_titleCell{&m_columns.rowHeight};
    listview::FixedRowCell<FlagsCell> m_flagsCell{&m_columns.rowHeight};
    listview::FixedRowCell<LabelCell> m_labelCell{&m_columns.rowHeight};
    listview::FixedRowCell<PlainCell> m_plainCell{&m_columns.rowHeight};

    // Visible rows in order, rebuilt after any change of rows or expansion
    // (so plain indexes suffice).
    mutable QList<QModelIndex> m_rows;
    mutable QHash<const ManagerItem*, int> m_rowOfItem;
    mutable bool m_rowsValid = false;
    QString m_typeBuffer;
    double m_typeStart = -1;
    bool m_flagPressed = false;
    bool m_applyingWidths = false; // our own resizes are not the user's
    bool m_titleSizedByUser = false;

    bool _blockEdit = false;
    bool _resizing = false;
    bool _renamable = true;
    bool _canDisplayNumChilds = false;
    bool _flatList = false;
    bool _resultsList = false;
    bool _groupsList = false;
    bool _relativeDates = false;
};
