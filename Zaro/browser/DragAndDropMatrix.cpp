/*
 * Keeps a row-major grid of cells and an ordered set of selected indexes, and turns keys, queries,
 * menu commands and drop positions into answers for the widget that draws it. Loading a grid
 * replaces the cells and empties the selection, since old indexes mean nothing in a new grid. Key
 * presses go through the forward and backward moves or the prefix search, which end in the
 * selection notification. Subclasses supply the shown record, the database and the sortable item
 * through virtual hooks; without them sorting does nothing and drops on the whole view have no
 * target.
 */
#include "Zaro/browser/DragAndDropMatrix.h"

#include "Zaro/browser/BrowserPreferences.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>

DragAndDropMatrix::DragAndDropMatrix(int cellClass) : m_cellClass(cellClass) {}

// The matrix does not own its items: the cells just drop their pointers and nothing is deleted.
DragAndDropMatrix::~DragAndDropMatrix() { invalidateCells(); }

// --- Cells ----------------------------------------------------------------------

void DragAndDropMatrix::setCells(int rows, int columns, std::vector<Cell> cells)
{
    // Negative counts become 0, so that total() is not negative when it is cast to size_t below.
    m_rows = std::max(rows, 0);
    m_columns = std::max(columns, 0);
    // total() already reads the new row and column counts, so they must be set first. The resize
    // pads a short vector with empty cells and cuts a long one, which keeps the number of cells
    // equal to total().
    cells.resize(size_t(total()));
    m_cells = std::move(cells);
    // No notification goes out here; a caller that wants observers to know has to announce the
    // change.
    m_selection.clear();
}

void DragAndDropMatrix::setItems(const QList<ManagerItem*>& items, int columns)
{
    columns = std::max(columns, 1);
    // Rounds up to whole rows: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, hence 9 cells of
    // which the last two stay empty.
    const int rows = items.isEmpty() ? 0 : int((items.size() + columns - 1) / columns);
    std::vector<Cell> cells(size_t(rows * columns));
    for (qsizetype i = 0; i < items.size(); ++i)
        cells[size_t(i)] = Cell{items[i], m_cellClass};
    setCells(rows, columns, std::move(cells));
}

void DragAndDropMatrix::invalidateCells()
{
    // The grid keeps its size and its selection; with the items gone no index passes isRecordCell
    // any more.
    for (Cell& cell : m_cells)
        cell.item = nullptr;
}

const DragAndDropMatrix::Cell* DragAndDropMatrix::cellAtIndex(int index) const
{
    if (index < 0 || index >= int(m_cells.size())) return nullptr;
    return &m_cells[size_t(index)];
}

ManagerItem* DragAndDropMatrix::itemAtIndex(int index) const
{
    const Cell* cell = cellAtIndex(index);
    return cell ? GenericManagerItem::handOut(cell->item) : nullptr;
}

bool DragAndDropMatrix::isRecordCell(int index) const
{
    const Cell* cell = cellAtIndex(index);
    return cell && cell->cellClass == m_cellClass && cell->item && cell->item->record();
}

// --- Selection ------------------------------------------------------------------

void DragAndDropMatrix::selectCellAtIndex(int index)
{
    // An index outside the grid leaves nothing selected, and the notification is sent all the
    // same.
    m_selection.clear();
    if (index >= 0 && index < total()) m_selection.insert(index);
    selectionDidChange();
}

void DragAndDropMatrix::deselectAll()
{
    m_selection.clear();
    changedSelection();
}

void DragAndDropMatrix::selectAll()
{
    // In an empty grid the last index is -1 and the loop adds nothing. Empty places at the end are
    // added too; the selection queries skip them.
    addToSelection(0, total() - 1);
    changedSelection();
}

void DragAndDropMatrix::addToSelection(int first, int last)
{
    // Both ends are clamped to the grid: first -2 and last 1 select cells 0 and 1.
    for (int i = std::max(first, 0); i <= last && i < total(); ++i)
        m_selection.insert(i);
}

void DragAndDropMatrix::changedSelection() { selectionDidChange(); }

void DragAndDropMatrix::selectionDidChange()
{
    platform::NotificationCenter::defaultCenter().postNotificationName(
        kSelectionDidChangeNotification, notificationObject());
}

static bool shiftAlone(quint32 modifiers)
{
    // Shift together with control, option or command does not count, so such a key moves the
    // selection instead of extending it.
    return (modifiers & DragAndDropMatrix::kShiftTestMask) == DragAndDropMatrix::kShiftKeyMask;
}

void DragAndDropMatrix::forwardSelection(int count, quint32 modifiers)
{
    const int all = total();
    // With nothing selected there is no place to start from, so the first cell is taken whatever
    // the count and modifiers are.
    if (m_selection.empty()) {
        if (all > 0) selectCellAtIndex(0);
        return;
    }
    // The set is ordered, so its last element is the highest selected index; a move or extension
    // starts there.
    const int last = *m_selection.rbegin();
    if (!shiftAlone(modifiers)) {
        m_selection.clear();
        // The step stops at the last place of the grid, then backs up over empty ones. With 7
        // items in 3 columns, down from 4 aims at 7, which is empty, and lands on 6.
        int target = std::min(last + count, all - 1);
        // The empty places at the end of a grid are never selected.
        while (target > 0 && !isRecordCell(target))
            --target;
        selectCellAtIndex(target);
        return;
    }
    if (count > 0) {
        // Extending takes in the cells passed over, not just the one arrived at: from 1 with a
        // count of 3 it adds 2, 3 and 4. It stops at the first cell without a record.
        for (int i = last + 1; i < all && i <= last + count; ++i) {
            if (!isRecordCell(i)) break;
            m_selection.insert(i);
        }
    }
    changedSelection();
}

void DragAndDropMatrix::backwardSelection(int count, quint32 modifiers)
{
    const int all = total();
    if (m_selection.empty()) {
        if (all > 0) selectCellAtIndex(all - 1);
        return;
    }
    // Mirror of the forward move: it starts from the lowest selected index.
    const int first = *m_selection.begin();
    if (!shiftAlone(modifiers)) {
        m_selection.clear();
        // Stops at the first cell: from 1 with a count of 3, the target -2 becomes 0.
        selectCellAtIndex(std::max(first - count, 0));
        return;
    }
    if (count > 0 && first > 0) {
        for (int i = first - 1; i >= 0 && i >= first - count; --i)
            m_selection.insert(i);
    }
    changedSelection();
}

// --- Selection queries -------------------------------------------------------------

QList<KRecord*> DragAndDropMatrix::selectedRecordsOfType(int cellClass, bool includingNodes,
                                                         bool) const
{
    QList<KRecord*> out;
    for (ManagerItem* item : selectedItemsOfType(cellClass, includingNodes))
        if (item->record()) out << item->record();
    return out;
}

QList<ManagerItem*> DragAndDropMatrix::selectedItemsOfType(int cellClass, bool includingNodes,
                                                           bool) const
{
    QList<ManagerItem*> out;
    for (int index : m_selection) {
        const Cell* cell = cellAtIndex(index);
        // Compares with the class asked for, which need not be the matrix's own.
        if (!cell || cell->cellClass != cellClass || !cell->item) continue;
        KRecord* record = cell->item->record();
        // A record is required either way; the flag decides only whether records that are nodes
        // are let through.
        if (!includingNodes && (!record || record->isNode())) continue;
        if (includingNodes && !record) continue;
        out << cell->item;
    }
    return out;
}

bool DragAndDropMatrix::hasSelectedRecordsOfType(int cellClass, bool includingNodes) const
{
    return !selectedRecordsOfType(cellClass, includingNodes).isEmpty();
}

unsigned DragAndDropMatrix::numberOfSelectedRecordsOfType(int cellClass,
                                                          bool includingNodes) const
{
    return unsigned(selectedRecordsOfType(cellClass, includingNodes).size());
}

QList<ManagerItem*> DragAndDropMatrix::selectedRecordItems() const
{
    QList<ManagerItem*> out;
    for (int index : m_selection)
        if (isRecordCell(index)) out << itemAtIndex(index);
    return out;
}

// --- Keys ---------------------------------------------------------------------------

quint32 DragAndDropMatrix::indexOfCellWithPrefix(const QString& prefix) const
{
    // Each title starts with an empty prefix, so without this test the first record cell would
    // match.
    if (prefix.isEmpty()) return kNotFound;
    for (int i = 0; i < total(); ++i) {
        if (!isRecordCell(i)) continue;
        const QString title = itemAtIndex(i)->record()->title();
        if (title.size() >= prefix.size() && title.startsWith(prefix, Qt::CaseInsensitive))
            return quint32(i);
    }
    return kNotFound;
}

static bool isAlphaNumeric(const QString& characters)
{
    // A key without characters would pass the loop below unchecked; answering false sends it on to
    // the platform.
    if (characters.isEmpty()) return false;
    for (QChar c : characters)
        if (!c.isLetterOrNumber()) return false;
    return true;
}

DragAndDropMatrix::KeyAction DragAndDropMatrix::keyDown(quint32 key, const QString& characters,
                                                        quint32 modifiers, double now,
                                                        bool inBrowser)
{
    // Here Shift counts whatever else is held, unlike in shiftAlone.
    const bool shift = (modifiers & kShiftKeyMask) != 0;
    KeyAction action = KeyAction::None;
    switch (key) {
    case 13:
    case 3:
        if (m_selection.size() == 1) action = KeyAction::EditSelection;
        break;
    case 127:
    case kDeleteFunctionKey:
        if (!shift) action = KeyAction::MoveToTrash;
        break;
    case kUpArrowKey:
        // The cells are row-major, so a step of one whole row lands in the same column of the row
        // above.
        backwardSelection(m_columns, modifiers);
        break;
    case kDownArrowKey:
        forwardSelection(m_columns, modifiers);
        break;
    case kLeftArrowKey:
        if (inBrowser)
            action = KeyAction::Platform;
        else
            backwardSelection(1, modifiers);
        break;
    case kRightArrowKey:
        if (inBrowser)
            action = KeyAction::Platform;
        else
            forwardSelection(1, modifiers);
        break;
    case kHomeKey:
    case kBeginKey:
        if (m_rows > 0 && m_columns > 0) {
            m_selection.clear();
            selectCellAtIndex(0);
        }
        break;
    case kEndKey:
        // Walks back over the empty places, so End reaches the last cell that has a record; with
        // none the selection stays as it is.
        for (int i = total() - 1; i >= 0; --i) {
            if (!isRecordCell(i)) continue;
            m_selection.clear();
            selectCellAtIndex(i);
            break;
        }
        break;
    case kPageUpKey:
        action = KeyAction::ScrollPageUp;
        break;
    case kPageDownKey:
        action = KeyAction::ScrollPageDown;
        break;
    default:
        if (isAlphaNumeric(characters) && (modifiers & kTypeAheadBlockingMask) == 0) {
            // The date is that of the first key and is not renewed by later ones. "a" at 10.0 and
            // "b" at 10.6 search for "ab"; "c" at 11.2 comes 1.2 seconds after the "a" and starts
            // a new prefix.
            if (m_lastKeyDate < 0 || now - m_lastKeyDate > kTypeAheadWindow) {
                m_lastKeyDate = now;
                m_currentKeys = characters;
            } else {
                // The window runs from the first key of the prefix.
                m_currentKeys += characters;
            }
            m_selection.clear();
            const quint32 index = indexOfCellWithPrefix(m_currentKeys);
            if (index != kNotFound) selectCellAtIndex(int(index));
        } else {
            action = KeyAction::Platform;
        }
        break;
    }
    // Every change above was announced by selectCellAtIndex or changedSelection.
    return action;
}

// --- Sort menu --------------------------------------------------------------------------

void DragAndDropMatrix::performSortCommand(SortCommand command, int tag)
{
    ManagerItem* item = sortableItem();
    if (!item) return;
    // Each command changes one of the three sort settings and passes the item's current values for
    // the other two, because setSorting takes them all together.
    switch (command) {
    case SortCommand::SetSorting:
        setSorting(unsigned(tag), item->isSortingReverse(), item->sortingIgnoresUmlauts());
        break;
    case SortCommand::SetAscending:
        setSorting(item->sorting(), false, item->sortingIgnoresUmlauts());
        break;
    case SortCommand::SetDescending:
        setSorting(item->sorting(), true, item->sortingIgnoresUmlauts());
        break;
    case SortCommand::SetIgnoresUmlauts: {
        // This command is a toggle: the new value is the opposite of the item's. It is stored in
        // the item and in the user defaults before the sorting is applied with it.
        const bool ignore = !item->sortingIgnoresUmlauts();
        item->setSortingIgnoresUmlauts(ignore);
        platform::UserDefaults::standardUserDefaults().setBool(
            ignore, BrowserPreferences::kSortingIgnoresUmlautsKey);
        setSorting(item->sorting(), item->isSortingReverse(), ignore);
        break;
    }
    }
}

DragAndDropMatrix::MenuState DragAndDropMatrix::validateSortCommand(SortCommand command,
                                                                   int tag) const
{
    ManagerItem* item = sortableItem();
    if (!item) return {};
    switch (command) {
    case SortCommand::SetSorting:
        // Mode 7 is offered only where the item supports being unsorted; the other modes are
        // always enabled. The check mark shows the current mode.
        return {tag != 7 || item->supportsUnsorted(), unsigned(tag) == item->sorting()};
    case SortCommand::SetAscending:
        return {true, !item->isSortingReverse()};
    case SortCommand::SetDescending:
        return {true, item->isSortingReverse()};
    case SortCommand::SetIgnoresUmlauts:
        return {true, item->sortingIgnoresUmlauts()};
    }
    return {};
}

bool DragAndDropMatrix::validateAction(const QString& selector, bool hasSheet, bool hasSelection)
{
    // Comes before the other tests, so a sheet blocks even the actions that need no selection.
    if (hasSheet) return false;
    static const QStringList refused = {QStringLiteral("cut:"), QStringLiteral("paste:"),
                                        QStringLiteral("clear:"), QStringLiteral("delete:")};
    if (refused.contains(selector)) return false;
    if (selector == QLatin1String("copy:") || selector == QLatin1String("deselectAll:"))
        return hasSelection;
    return true;
}

// --- Renaming ------------------------------------------------------------------------------

bool DragAndDropMatrix::canEditSelection(bool didDrag) const
{
    // The count is tested before begin() is dereferenced, which an empty set would not allow.
    if (didDrag || m_selection.size() != 1 || !isRecordCell(*m_selection.begin())) return false;
    KBase2* base = kbase();
    // The view's own database takes precedence; only a view without one asks the selected item.
    // With neither, renaming is refused.
    if (!base) base = itemAtIndex(*m_selection.begin())->kbase();
    return base && !base->readOnly();
}

bool DragAndDropMatrix::endEditing(const QString& string)
{
    // With several cells selected, the one with the lowest index gets the title.
    if (m_selection.empty() || !isRecordCell(*m_selection.begin())) return false;
    return KBase2::setTitleInKBaseOfRecord(string, itemAtIndex(*m_selection.begin())->record());
}

// --- Drops -----------------------------------------------------------------------------------

DragAndDropMatrix::DropAnswer
DragAndDropMatrix::dropTargetForQuery(const DropQuery& query) const
{
    KRecord* shown = matrixRecord();
    const bool shownIsContainer = shown && shown->isContainer();
    // Dropping between cells makes sense only for records, into a container whose order is mode 7,
    // the one that goes by position.
    const bool insertion = query.containsRecords && query.dataSourceSorting == 7 &&
                           shownIsContainer;
    // The fallback for everything below: the drop goes to the shown container as a whole, or has a
    // null target when the shown record is no container.
    const DropAnswer whole{shownIsContainer ? shown : nullptr, kNotFound, query.clipFrame, true};

    if (query.cellIndex < 0 || !isRecordCell(query.cellIndex)) return whole;
    ManagerItem* item = itemAtIndex(query.cellIndex);
    KRecord* record = item->record();
    // Without insertion, only a container under the pointer can be a target of its own.
    if (!insertion && !record->isContainer()) return whole;
    // A record can go neither into itself nor into something below it, so such a drop falls back
    // to the whole view.
    if (query.containsRecords && !query.draggedRecords.isEmpty() &&
        (query.draggedRecords.contains(record) || record->isDescendantOf(query.draggedRecords)))
        return whole;

    const QRectF& cell = query.cellFrame;
    if (insertion) {
        const quint32 position = quint32(item->position());
        const double sw = query.spacing.width(), sh = query.spacing.height();
        // Outside a browser the cells sit side by side, so their left and right edges mean before
        // and after. For a cell from 100 to 180, x up to 102 gives its position and x from 177
        // gives the position after it.
        if (!query.inBrowser) {
            if (query.point.x() <= cell.left() + 2.0)
                return {shown, position,
                        QRectF(cell.left() - (sw + 1.0), cell.top() + 4.0, sw + 2.0,
                               cell.height() - 8.0),
                        false};
            if (query.point.x() >= cell.right() - 3.0)
                return {shown, position + 1,
                        QRectF(cell.right() - 1.0, cell.top() + 4.0, sw + 2.0,
                               cell.height() - 8.0),
                        false};
        } else {
            // In a browser column the cells are stacked, so the same 2 and 3 unit margins apply to
            // the top and bottom edges.
            if (query.point.y() <= cell.top() + 2.0)
                return {shown, position,
                        QRectF(cell.left() + 4.0, cell.top() - (sh + 1.0), cell.width() - 4.0,
                               sh + 2.0),
                        false};
            if (query.point.y() >= cell.bottom() - 3.0)
                return {shown, position + 1,
                        QRectF(cell.left() + 4.0, cell.bottom() - 1.0, cell.width() - 4.0,
                               sh + 2.0),
                        false};
        }
    }
    // Away from the edges a container takes the drop itself; between-cell drops over any other
    // record end up with the whole view.
    if (record->isContainer()) return {record, kNotFound, cell, false};
    return whole;
}

// --- Printing ------------------------------------------------------------------------------------

double DragAndDropMatrix::adjustPageHeight(double top, double bottom, double cellHeight,
                                           double spacingHeight, double frameWidth,
                                           double pageWidth)
{
    double pitch = cellHeight + spacingHeight;
    // A page wider than the frame shrinks the row pitch in proportion: a frame of 500 on a page of
    // 1000 turns a pitch of 100 into 50.
    if (pageWidth > frameWidth && pageWidth > 0) pitch *= frameWidth / pageWidth;
    // Rows without height cannot be counted, and dividing by 0 would follow; the page keeps its
    // bottom.
    if (pitch <= 0) return bottom;
    // Rounds down to whole rows: from 0 to 770, a pitch of 100 ends the page at 700 and a pitch of
    // 50 at 750.
    return top + std::floor((bottom - top) / pitch) * pitch;
}
