#pragma once
// ColumnBrowser: the column view without its widget. Column 0 lists the
// children of the root item, each further column the children of the item
// selected to its left; a selected document is followed by a preview column.
// Keeps the selected path across rebuilds (as records, or as UUID strings to
// be saved), restores selections after a reload, sizes columns to fit their
// titles and keeps the state column's setting under the columns' autosave
// name. Columns are DragAndDropMatrix grids of one column.

#include "Zaro/browser/DragAndDropMatrix.h"

#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>
#include <variant>
#include <vector>

class ColumnBrowser;
class KRecord;
class ManagerItem;

// One list column: its rows are the children of the item selected to its
// left (or of the root). Selecting a row goes through the browser, which
// fills the columns to its right; sorting re-sorts that item and refills
// the column.
class ColumnMatrix : public DragAndDropMatrix {
public:
    static constexpr int kColumnCellClass = 2;
    ColumnMatrix() : DragAndDropMatrix(kColumnCellClass) {}
    void attach(ColumnBrowser* browser, int column, ManagerItem* parent);
    int columnIndex() const { return m_column; }
    ManagerItem* parentItem() const { return m_parent; }

    void selectCellAtIndex(int index) override;
    // The next column follows a single selection; several rows show none.
    void changedSelection() override;
    KRecord* matrixRecord() const override;
    KBase2* kbase() const override;
    ManagerItem* sortableItem() const override { return m_parent; }
    void setSorting(unsigned mode, bool reverse, bool ignoreUmlauts) override;

private:
    ColumnBrowser* m_browser = nullptr;
    int m_column = 0;
    ManagerItem* m_parent = nullptr;
};

class ColumnBrowser {
public:
    static constexpr int kMaxVisibleColumns = 8;
    static constexpr double kMinColumnWidth = 160.0;
    static constexpr double kStateColumnWidth = 20.0;
    static constexpr int kColumnCellClass = ColumnMatrix::kColumnCellClass;
    static const QString kHierarchyKey; // "ColumnViewHierarchy"

    struct Column {
        ManagerItem* parent = nullptr;
        bool isPreview = false;
        KRecord* previewRecord = nullptr; // the document the preview shows
        ColumnMatrix matrix;
    };

    explicit ColumnBrowser(ManagerItem* root = nullptr);
    void setRoot(ManagerItem* root);
    ManagerItem* root() const { return m_root; }

    int numberOfColumns() const { return int(m_columns.size()); }
    Column* column(int index);
    const Column* column(int index) const;
    // The last column that is a list (never the preview).
    int lastListColumn() const;
    // The column that holds the selection: the rightmost list column with a
    // selected cell; -1 for none.
    int selectedColumn() const;

    // Empties every column and fills column 0 from the root.
    void loadColumnZero();
    // Selects one row of a column and fills the columns to its right.
    void selectRow(int row, int column);
    // After the selection of a column changed by other means: one selected
    // row shows its next column, any other selection none.
    void selectionChangedInColumn(int column);
    // Fills the column again from its item (after a new sort order),
    // keeping its selected records.
    void reloadColumn(int column);

    // --- Record view answers ----------------------------------------------------
    KRecord* selectedRecord() const;
    ManagerItem* selectedItem() const;
    QList<KRecord*> selectedRecordsIncludingNodes(bool includingNodes) const;
    unsigned numberOfSelectedRecords() const;
    int numberOfBrowserItems() const;

    // --- The path ---------------------------------------------------------------------
    QList<KRecord*> loadedHierarchy() const;
    QStringList persistentHierarchy() const;
    using PathEntry = std::variant<KRecord*, QString>;
    // Rebuilds and follows the path as far as it matches.
    void loadHierarchy(const std::vector<PathEntry>& path);
    void expandParentHierarchyForRecord(KRecord* record);
    void setSelection(const QList<KRecord*>& selection, const QList<KRecord*>& oldSelection);

    // --- Reloads ------------------------------------------------------------------------
    // The reload pass with the root's answer: rebuild for bit 4 or operation
    // 0, refill the columns for bit 2, redraw for bit 1 (needsDisplay).
    int reloadViewAfterOperation(int operation, int reloadBits, const QList<KRecord*>& selection);
    void reloadAll(const QList<KRecord*>& selection, const QList<KRecord*>& oldSelection);
    bool takeNeedsDisplay();

    // --- State column and widths ---------------------------------------------------------
    bool showStateColumn() const { return m_showStateColumn; }
    void setShowStateColumn(bool on);
    QString columnsAutosaveName() const { return m_autosaveName; }
    void setColumnsAutosaveName(const QString& name);
    void toggleColumn() { setShowStateColumn(!m_showStateColumn); }
    DragAndDropMatrix::MenuState validateToggleColumn(int tag) const;
    // The width for a column from its cells' preferred widths (one column),
    // or for all columns (column -1) from the frame width.
    static double sizeToFitWidth(const QList<double>& preferredWidths, bool showStateColumn,
                                 double currentWidth, double minWidth = kMinColumnWidth);
    static double sizeToFitAllColumns(double frameWidth, int visibleColumns,
                                      double minWidth = kMinColumnWidth);

private:
    void fillColumn(int index, ManagerItem* parent);
    int rowOfRecord(int column, KRecord* record) const;
    QList<KRecord*> path(int upTo) const;

    ManagerItem* m_root = nullptr;
    std::vector<std::unique_ptr<Column>> m_columns;
    bool m_showStateColumn = true;
    QString m_autosaveName;
    bool m_needsDisplay = false;
};

// The facts the preview column lists for a record, in order.
struct PreviewRow {
    QString label;
    QString value;
    bool gapBefore = false;
};
QList<PreviewRow> previewRowsForRecord(KRecord* record);
// The preview's height: picture, the fixed gaps, the rows.
double previewHeight(double pictureHeight, const QList<double>& rowHeights, double commentHeight);
// A list column's frame height in a scroll view.
double columnFrameHeight(int rows, double cellHeight, double spacing, double scrollViewHeight);
