#pragma once
// The record list of the browser window: an outline of the items of an
// OutlineItemModel (the window's data source, shared by the lists that
// take turns showing it), with a column set, selection by record, saved
// expansion by record UUID, and the record-view answers of the reload pass.
//
// It posts its selection changes and single clicks as signals with itself
// as the view; the window schedules its handling from them.

#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/ColumnSets.h"
#include "Zaro/browser/OutlineItemModel.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QTreeView>

class BrowserRecordList : public QTreeView, public BrowserView {
    Q_OBJECT
public:
    static constexpr int kMinimumTitleWidth = 180;

    explicit BrowserRecordList(QWidget* parent = nullptr);
    ~BrowserRecordList() override;

    // The model whose items the list shows (not owned; null detaches it).
    void setItemModel(OutlineItemModel* model);
    OutlineItemModel* itemModel() const { return m_model; }

    // --- Columns --------------------------------------------------------------------
    ColumnSet& columnSet() { return m_columns; }
    // The set saved under the key, else the default (empty: the title
    // column alone); copied into the model when it is attached.
    void setColumnsForKey(const QString& key, const QStringList& defaultSet, bool editable);
    QString columnsKey() const { return m_columnsKey; }
    // Columns are saved under their key from now on, or no longer.
    void setAutosaveColumns(bool on) { m_autosaveColumns = on; }
    bool autosaveColumns() const { return m_autosaveColumns; }
    bool showsColumnWithTag(int tag) const { return m_columns.visibleColumnWithTag(tag); }
    void showColumnWithTag(bool show, int tag, bool editable);
    bool toggleColumnWithTag(int tag, bool editable);
    void applyColumns();
    void sizeToFit();
    void setHeaderShown(bool shown) { setHeaderHidden(!shown); }
    void updateColumnIndicator();

    // --- Selection --------------------------------------------------------------------
    int numberOfSelectedRows() const;
    ManagerItem* selectedItem() const;
    QList<ManagerItem*> selectedItems() const;
    // Selects the rows of the records it finds (expanding their parents
    // where needed) and scrolls to the first; YES when one was found.
    bool selectRecords(const QList<KRecord*>& records);
    void selectRow(int row);
    int selectedRow() const;
    int numberOfRows() const;
    void deselectAll();

    // --- Expansion ----------------------------------------------------------------------
    // The UUIDs of the expanded records, outermost first.
    QStringList autosavedExpandedItems() const;
    void setAutosavedExpandedItems(const QStringList& uuids);
    // The selected item's record and its groups up to the top (top first).
    QList<KRecord*> expandedHierarchy() const;
    void expandParentHierarchy(const QList<KRecord*>& hierarchy);
    // Opens the groups above the record (not the record itself).
    void expandParentHierarchyForRecord(KRecord* record);
    void expandRecord(KRecord* record);
    void collapseAllIncludingChildren();
    bool isRenaming() const { return state() == QAbstractItemView::EditingState; }
    // Ends renaming, keeping the new title or dropping it.
    void endEditing(bool commit);

    // --- BrowserView ----------------------------------------------------------------------
    KRecord* selectedRecord() override;
    QList<KRecord*> selectedRecordsIncludingNodes(bool includingNodes, bool minimumCover) override;
    QList<ManagerItem*> selectedItemsIncludingNodes(bool includingNodes, bool minimumCover) override;
    unsigned numberOfBrowserItems() override;
    unsigned reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                      const QList<KRecord*>& selection) override;
    void reloadAll(bool invalidate, quint32 operation, const QList<KRecord*>& selection,
                   const QList<KRecord*>& oldSelection) override;
    PboardRecords* dataSource() override;
    void editSelection(QObject* sender) override;

signals:
    void recordSelectionChanged(BrowserRecordList* view);
    // A click on a row (the window acts only when one row is selected).
    void rowClicked(BrowserRecordList* view);
    void recordExpanded(BrowserRecordList* view);
    void recordCollapsed(BrowserRecordList* view);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QModelIndex indexOfRecord(KRecord* record, bool expandParents);
    int countVisible(const QModelIndex& parent) const;

    QPointer<OutlineItemModel> m_model;
    ColumnSet m_columns{ColumnSet::Kind::List};
    QString m_columnsKey;
    bool m_autosaveColumns = false;
    QSet<QPersistentModelIndex> m_expanded;
    QMetaObject::Connection m_selectionConnection;
};
