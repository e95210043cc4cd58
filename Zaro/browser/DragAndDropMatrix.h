#pragma once
// DragAndDropMatrix: the grid behind the icon view and the columns of the
// column browser, without its widget. Cells are laid out row-major (index =
// row × columns + column) and hold a ManagerItem; the empty places at the
// end of a grid hold none. The matrix keeps the selection, moves it by keys,
// selects by typed prefix, answers the selection queries of record views,
// finds the target of a drop under the pointer, validates the sort menu and
// breaks printed pages between rows. The widget that draws it feeds it
// events and asks it what to do.
//
// A cell counts as a record cell when its class is the matrix's cell class
// and it has an item with a record; everything here skips the others.

#include "Zaro/browser/BrowserInterfaces.h"

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <functional>
#include <set>
#include <vector>

class KBase2;
class KRecord;
class ManagerItem;
class QObject;

class DragAndDropMatrix {
public:
    // "onto the target itself" as a drop index; also "no cell" for prefixes.
    static constexpr quint32 kNotFound = 0x7FFFFFFF;
    static constexpr double kTypeAheadWindow = 1.0; // seconds from the first key
    static inline const QString& kSelectionDidChangeNotification =
        kContentSelectionDidChangeNotification;

    struct Cell {
        ManagerItem* item = nullptr;
        int cellClass = 0;
    };

    // What a key asks of the widget after the matrix has handled it.
    enum class KeyAction {
        None,          // handled (or nothing to do)
        EditSelection, // Return/Enter with exactly one selected cell
        MoveToTrash,   // Backspace or forward delete without Shift
        ScrollPageUp,
        ScrollPageDown,
        Platform,      // not ours: the widget's own handling
    };

    // Key characters and modifier bits in the numbering the key table of
    // the window layer translates to.
    enum : quint32 {
        kHomeKey = 0xF729,
        kBeginKey = 0xF72A,
        kEndKey = 0xF72B,
        kPageUpKey = 0xF72C,
        kPageDownKey = 0xF72D,
        kUpArrowKey = 0xF700,
        kDownArrowKey = 0xF701,
        kLeftArrowKey = 0xF702,
        kRightArrowKey = 0xF703,
        kDeleteFunctionKey = 0xF728,
        kShiftKeyMask = 0x00020000,
        kTypeAheadBlockingMask = 0x00FC0000, // control, option, command, pad, help, function
        kShiftTestMask = 0x001E0000,         // shift, control, option, command
    };

    explicit DragAndDropMatrix(int cellClass = 0);
    virtual ~DragAndDropMatrix();

    // --- Cells ----------------------------------------------------------------
    int cellClass() const { return m_cellClass; }
    int numberOfRows() const { return m_rows; }
    int numberOfColumns() const { return m_columns; }
    int total() const { return m_rows * m_columns; }
    // Replaces the grid; the selection is cleared (items never outlive a reload).
    void setCells(int rows, int columns, std::vector<Cell> cells);
    // Row-major fill of the given number of columns with one cell per item.
    void setItems(const QList<ManagerItem*>& items, int columns);
    // Every cell forgets its item, so that none keeps one after a reload.
    void invalidateCells();
    const Cell* cellAtIndex(int index) const;
    ManagerItem* itemAtIndex(int index) const;
    bool isRecordCell(int index) const;

    // --- Selection ---------------------------------------------------------------
    QList<int> selectedIndexes() const { return {m_selection.begin(), m_selection.end()}; }
    bool isSelected(int index) const { return m_selection.count(index) != 0; }
    // Selects exactly that cell (or that row inside a browser) and sends
    // selectionDidChange.
    virtual void selectCellAtIndex(int index);
    Q_INVOKABLE void deselectAll();
    // Empties the selection without a notification (the caller announces it).
    void deselectAllSilently() { m_selection.clear(); }
    void selectAll();
    // Adds the cells first..last to the selection, without notification.
    void addToSelection(int first, int last);
    void forwardSelection(int count, quint32 modifiers);
    void backwardSelection(int count, quint32 modifiers);
    // Sends selectionDidChange (the column reloads its next column first).
    virtual void changedSelection();
    // Posts the selection notification with notificationObject().
    virtual void selectionDidChange();
    // The enclosing browser when there is one, else the matrix's widget.
    virtual QObject* notificationObject() const { return m_notificationObject; }
    void setNotificationObject(QObject* object) { m_notificationObject = object; }

    // --- Selection queries ---------------------------------------------------------
    QList<KRecord*> selectedRecordsOfType(int cellClass, bool includingNodes,
                                          bool minimumCover = false) const;
    QList<ManagerItem*> selectedItemsOfType(int cellClass, bool includingNodes,
                                            bool minimumCover = false) const;
    bool hasSelectedRecordsOfType(int cellClass, bool includingNodes) const;
    unsigned numberOfSelectedRecordsOfType(int cellClass, bool includingNodes) const;
    // The items of the selected record cells, for copying and dragging.
    QList<ManagerItem*> selectedRecordItems() const;

    // --- Keys ------------------------------------------------------------------------
    // The index of the first record cell whose title begins with the prefix
    // without regard to case; kNotFound for an empty prefix or no match.
    quint32 indexOfCellWithPrefix(const QString& prefix) const;
    // Handles a key typed at `now` (seconds on any steady clock); inBrowser
    // leaves left and right to the browser.
    KeyAction keyDown(quint32 key, const QString& characters, quint32 modifiers, double now,
                      bool inBrowser = false);
    QString currentKeys() const { return m_currentKeys; }

    // --- Hooks of the views ----------------------------------------------------------
    virtual KRecord* matrixRecord() const { return nullptr; }
    virtual KBase2* kbase() const { return nullptr; }
    virtual ManagerItem* sortableItem() const { return nullptr; }
    virtual void setSorting(unsigned /*mode*/, bool /*reverse*/, bool /*ignoreUmlauts*/) {}

    // --- Sort menu --------------------------------------------------------------------
    enum class SortCommand { SetSorting, SetAscending, SetDescending, SetIgnoresUmlauts };
    void performSortCommand(SortCommand command, int tag = 0);
    struct MenuState {
        bool enabled = false;
        bool checked = false;
    };
    MenuState validateSortCommand(SortCommand command, int tag = 0) const;
    // Every other action: NO while a sheet shows; NO for cut, paste, clear
    // and delete; copy and deselectAll only with a selection; YES otherwise.
    static bool validateAction(const QString& selector, bool hasSheet, bool hasSelection);

    // --- Renaming ------------------------------------------------------------------------
    // Whether in-place renaming may start: one selected record cell, no drag
    // since the last mouse-down, a writable database.
    bool canEditSelection(bool didDrag) const;
    // Sets the title of the selected cell's record; NO without one.
    bool endEditing(const QString& string);

    // --- Drops -------------------------------------------------------------------------------
    struct DropQuery {
        QPointF point;       // in the matrix
        int cellIndex = -1;  // the cell under the point, -1 for none
        QRectF cellFrame;    // its frame, in the matrix
        QSizeF spacing;      // between cells
        QRectF clipFrame;    // the visible area
        bool inBrowser = false;
        bool containsRecords = false;
        int dataSourceSorting = 0;
        QList<KRecord*> draggedRecords;
    };
    struct DropAnswer {
        KRecord* target = nullptr;
        quint32 index = kNotFound;
        QRectF frame; // the highlight
        bool wholeView = false;
        bool operator==(const DropAnswer& o) const
        {
            return target == o.target && index == o.index && frame == o.frame &&
                   wholeView == o.wholeView;
        }
    };
    DropAnswer dropTargetForQuery(const DropQuery& query) const;

    // --- Printing ----------------------------------------------------------------------------
    // The bottom of a page holding whole rows only.
    static double adjustPageHeight(double top, double bottom, double cellHeight,
                                   double spacingHeight, double frameWidth, double pageWidth);

private:
    int m_cellClass = 0;
    int m_rows = 0;
    int m_columns = 0;
    std::vector<Cell> m_cells;
    std::set<int> m_selection;
    QObject* m_notificationObject = nullptr;
    QString m_currentKeys;
    double m_lastKeyDate = -1; // none yet
};
