/*
 * Keeps a vector of columns: the first is filled from the root, each further one from the item
 * selected in the column before it. fillColumn() is the one place that adds a column, and it first
 * cuts the vector at that index, so a new selection discards what lay to its right. path() reads
 * the selected records from left to right, and the rebuilds replay such a path through
 * selectRow(), stopping at the first record that is no longer listed. The matrices call back into
 * the browser, so a call from a matrix can destroy columns.
 */
#include "Zaro/browser/ColumnBrowser.h"

#include "Zaro/browser/ManagerItem.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>

const QString ColumnBrowser::kHierarchyKey = QStringLiteral("ColumnViewHierarchy");

void ColumnMatrix::attach(ColumnBrowser* browser, int column, ManagerItem* parent)
{
    m_browser = browser;
    m_column = column;
    m_parent = parent;
}

// An attached matrix leaves the selection to the browser, which also opens the next column; a
// detached one falls back to the plain grid behaviour.
void ColumnMatrix::selectCellAtIndex(int index)
{
    if (m_browser)
        m_browser->selectRow(index, m_column);
    else
        DragAndDropMatrix::selectCellAtIndex(index);
}

void ColumnMatrix::changedSelection()
{
    // The browser may replace the columns to the right, never this one.
    if (m_browser) m_browser->selectionChangedInColumn(m_column);
    // Comes after the browser's turn, so whoever reacts finds the columns to the right already
    // adjusted.
    selectionDidChange();
}

KRecord* ColumnMatrix::matrixRecord() const { return m_parent ? m_parent->record() : nullptr; }

KBase2* ColumnMatrix::kbase() const { return m_parent ? m_parent->kbase() : nullptr; }

void ColumnMatrix::setSorting(unsigned mode, bool reverse, bool ignoreUmlauts)
{
    if (!m_parent) return;
    m_parent->setSorting(mode, reverse, ignoreUmlauts);
    ManagerItem::storeSortingOfItem(mode, reverse, m_parent);
    // This must stay the last statement: reloadColumn() replaces the column that owns this matrix,
    // so no member may be touched afterwards.
    if (m_browser) m_browser->reloadColumn(m_column);
}

ColumnBrowser::ColumnBrowser(ManagerItem* root) : m_root(root) { loadColumnZero(); }

void ColumnBrowser::setRoot(ManagerItem* root)
{
    m_root = root;
    loadColumnZero();
}

// Null for an index out of range, so callers can ask for the column to the right without knowing
// whether it exists.
ColumnBrowser::Column* ColumnBrowser::column(int index)
{
    return index >= 0 && index < numberOfColumns() ? m_columns[size_t(index)].get() : nullptr;
}

const ColumnBrowser::Column* ColumnBrowser::column(int index) const
{
    return index >= 0 && index < numberOfColumns() ? m_columns[size_t(index)].get() : nullptr;
}

int ColumnBrowser::lastListColumn() const
{
    int last = numberOfColumns() - 1;
    while (last > 0 && column(last)->isPreview)
        --last;
    return last;
}

int ColumnBrowser::selectedColumn() const
{
    // isPreview is tested again because lastListColumn() stops at column 0 without looking at it,
    // and a leaf as root makes that column a preview.
    for (int c = lastListColumn(); c >= 0; --c)
        if (!column(c)->isPreview && !column(c)->matrix.selectedIndexes().isEmpty()) return c;
    return -1;
}

void ColumnBrowser::fillColumn(int index, ManagerItem* parent)
{
    // The index must not exceed the number of columns: resize() then only cuts, while a larger
    // index would add null entries.
    m_columns.resize(size_t(index));
    // Each column has its own allocation, so a Column pointer to the left of the cut stays valid
    // when the vector grows. selectRow() relies on this when it uses its column after filling the
    // next one.
    auto col = std::make_unique<Column>();
    col->parent = parent;
    col->matrix.attach(this, index, parent);
    const int n = parent ? parent->numberOfChildren() : 0;
    // A record that is no node gets a preview even when its child count is 0; an empty node with
    // count 0 gets an empty list instead.
    const bool document = parent && parent->record() && !parent->record()->isNode();
    if (parent && (n < 0 || (document && n == 0))) {
        // A leaf: its record is previewed, nothing is listed.
        col->isPreview = true;
        col->previewRecord = parent->record();
    } else {
        QList<ManagerItem*> items;
        for (int i = 0; i < n; ++i)
            items << parent->childAtIndex(i);
        col->matrix.setItems(items, 1);
    }
    m_columns.push_back(std::move(col));
}

// Even a null root leaves one empty list column, so column 0 exists after this call.
void ColumnBrowser::loadColumnZero()
{
    for (auto& col : m_columns)
        col->matrix.invalidateCells();
    m_columns.clear();
    fillColumn(0, m_root);
}

void ColumnBrowser::selectRow(int row, int c)
{
    Column* col = column(c);
    if (!col || col->isPreview || !col->matrix.isRecordCell(row)) return;
    col->matrix.deselectAllSilently();
    col->matrix.addToSelection(row, row);
    ManagerItem* child = col->matrix.itemAtIndex(row);
    // A document has no children: numberOfChildren answers negative.
    fillColumn(c + 1, child);
    // Announced once the next column matches the new row. changedSelection() is not used here
    // because it would fill that column a second time.
    col->matrix.selectionDidChange();
}

void ColumnBrowser::selectionChangedInColumn(int c)
{
    Column* col = column(c);
    if (!col || col->isPreview) return;
    // With two rows selected in column 0 of three columns, the vector shrinks to one entry. Column
    // c itself must survive, since its matrix may be the caller.
    const QList<int> rows = col->matrix.selectedIndexes();
    if (rows.size() == 1 && col->matrix.isRecordCell(rows.first()))
        fillColumn(c + 1, col->matrix.itemAtIndex(rows.first()));
    else
        m_columns.resize(size_t(c + 1));
    m_needsDisplay = true;
}

void ColumnBrowser::reloadColumn(int c)
{
    Column* col = column(c);
    if (!col || col->isPreview) return;
    // Both lists are taken before fillColumn() destroys this column and those to its right. With c
    // = 1 and the path A, B, C, kept holds B and right holds C.
    const QList<KRecord*> kept = col->matrix.selectedRecordsOfType(kColumnCellClass, true);
    const QList<KRecord*> right = path(lastListColumn()).mid(c + 1);
    fillColumn(c, col->parent);
    // The old pointer is dead after fillColumn(), so the new column is looked up.
    col = column(c);
    QList<int> rows;
    for (KRecord* record : kept)
        if (const int row = rowOfRecord(c, record); row >= 0) rows << row;
    if (rows.size() == 1) {
        selectRow(rows.first(), c);
        // The path to the right stays open as far as it still matches.
        for (int level = c + 1, i = 0; i < right.size(); ++level, ++i) {
            const int row = rowOfRecord(level, right[i]);
            if (row < 0) break;
            selectRow(row, level);
        }
    } else {
        // Several rows are only highlighted again; fillColumn() has already dropped the columns to
        // the right.
        for (int row : rows)
            col->matrix.addToSelection(row, row);
    }
    m_needsDisplay = true;
}

KRecord* ColumnBrowser::selectedRecord() const
{
    ManagerItem* item = selectedItem();
    return item ? item->record() : nullptr;
}

ManagerItem* ColumnBrowser::selectedItem() const
{
    const int c = selectedColumn();
    if (c < 0) return nullptr;
    const QList<int> rows = column(c)->matrix.selectedIndexes();
    // Several selected rows give null here; selectedRecordsIncludingNodes() answers for them.
    return rows.size() == 1 && column(c)->matrix.isRecordCell(rows.first())
               ? column(c)->matrix.itemAtIndex(rows.first())
               : nullptr;
}

QList<KRecord*> ColumnBrowser::selectedRecordsIncludingNodes(bool includingNodes) const
{
    const int c = selectedColumn();
    return c < 0 ? QList<KRecord*>()
                 : column(c)->matrix.selectedRecordsOfType(kColumnCellClass, includingNodes);
}

unsigned ColumnBrowser::numberOfSelectedRecords() const
{
    return unsigned(selectedRecordsIncludingNodes(true).size());
}

int ColumnBrowser::numberOfBrowserItems() const
{
    const int c = selectedColumn();
    // With the selection in column 0, or none, the root's children are counted, and the negative
    // count of a leaf becomes 0.
    if (c > 0) return column(c)->matrix.numberOfRows();
    return m_root ? std::max(m_root->numberOfChildren(), 0) : 0;
}

QList<KRecord*> ColumnBrowser::path(int upTo) const
{
    QList<KRecord*> out;
    // Ends at the first column without exactly one selected record row. An upTo of -1 gives an
    // empty path, which reloadAll() needs when the last list column is 0.
    for (int c = 0; c <= upTo; ++c) {
        const Column* col = column(c);
        if (!col || col->isPreview) break;
        const QList<int> rows = col->matrix.selectedIndexes();
        if (rows.size() != 1 || !col->matrix.isRecordCell(rows.first())) break;
        out << col->matrix.itemAtIndex(rows.first())->record();
    }
    return out;
}

QList<KRecord*> ColumnBrowser::loadedHierarchy() const { return path(lastListColumn()); }

QStringList ColumnBrowser::persistentHierarchy() const
{
    QStringList out;
    for (KRecord* record : loadedHierarchy())
        out << record->UUID();
    return out;
}

int ColumnBrowser::rowOfRecord(int c, KRecord* record) const
{
    const Column* col = column(c);
    if (!col || col->isPreview || !record) return -1;
    // Searches from the bottom, so a record listed twice is found in its lower row. The answer -1,
    // also given for a null record or a preview column, is what ends the replay loops.
    for (int row = col->matrix.total() - 1; row >= 0; --row)
        if (col->matrix.isRecordCell(row) && col->matrix.itemAtIndex(row)->record() == record)
            return row;
    return -1;
}

void ColumnBrowser::loadHierarchy(const std::vector<PathEntry>& entries)
{
    KBase2* kbase = m_root ? m_root->kbase() : nullptr;
    loadColumnZero();
    int level = 0;
    for (const PathEntry& entry : entries) {
        // Stays null for a UUID when there is no database; rowOfRecord() then answers -1 and the
        // walk ends with the columns opened so far.
        KRecord* record = nullptr;
        if (const auto* r = std::get_if<KRecord*>(&entry))
            record = *r;
        else if (kbase)
            record = kbase->recordWithUUID(std::get<QString>(entry));
        const int row = rowOfRecord(level, record);
        if (row < 0) break;
        selectRow(row, level);
        ++level;
    }
}

void ColumnBrowser::expandParentHierarchyForRecord(KRecord* record)
{
    if (!record) return;
    QList<KRecord*> chain = record->parentHierarchy();
    if (chain.isEmpty() || chain.last() != record) chain << record;
    KRecord* top = m_root ? m_root->record() : nullptr;
    if (top) {
        const qsizetype at = chain.indexOf(top);
        // Column 0 lists the root's children, so the root and its ancestors are cut off. With root
        // G and the chain X, G, H, R, at is 1 and H, R remain. A chain without the root is used
        // whole.
        if (at >= 0) chain = chain.mid(at + 1);
    }
    std::vector<PathEntry> entries;
    for (KRecord* r : chain)
        entries.emplace_back(r);
    loadHierarchy(entries);
}

void ColumnBrowser::setSelection(const QList<KRecord*>& selection,
                                 const QList<KRecord*>& oldSelection)
{
    QList<KRecord*> wanted = !selection.isEmpty() ? selection : oldSelection;
    if (wanted.isEmpty()) return;
    const int s = std::max(selectedColumn(), 0);
    // Looks in the column right of the selected one first, then in the selected one: with the
    // selection in column 1 it tries 2, then 1. Without a selection it tries 1, then 0.
    for (int c = s + 1; c >= s; --c) {
        Column* col = column(c);
        if (!col) {
            if (c == s) return;
            continue;
        }
        if (col->isPreview) continue;
        QList<int> matched;
        QList<KRecord*> left = wanted;
        for (int row = col->matrix.total() - 1; row >= 0; --row) {
            if (!col->matrix.isRecordCell(row)) continue;
            const qsizetype at = left.indexOf(col->matrix.itemAtIndex(row)->record());
            if (at < 0) continue;
            matched << row;
            // A wanted entry is used up by its match, so a record listed in two rows is selected
            // only once unless it was wanted twice.
            left.removeAt(at);
        }
        if (matched.isEmpty()) continue;
        // The count of matches decides, not the count wanted: of three wanted records with one
        // listed here, that one is selected and its next column opens.
        if (matched.size() == 1) {
            selectRow(matched.first(), c);
        } else {
            // Several rows stay highlighted; no further column is loaded.
            m_columns.resize(size_t(c + 1));
            col->matrix.deselectAllSilently();
            for (int row : matched)
                col->matrix.addToSelection(row, row);
            col->matrix.selectionDidChange();
        }
        return;
    }
}

int ColumnBrowser::reloadViewAfterOperation(int operation, int reloadBits,
                                            const QList<KRecord*>& selection)
{
    // Read before any rebuild, which would lose it; setSelection() falls back to it when no new
    // selection is given.
    const QList<KRecord*> old = selectedRecordsIncludingNodes(true);
    // The strongest request wins: reloadBits of 6 takes only this branch, because reloadAll()
    // refills the columns anyway.
    if ((reloadBits & 4) || operation == 0) {
        reloadAll(selection, old);
    } else if (reloadBits & 2) {
        const QList<KRecord*> kept = loadedHierarchy();
        std::vector<PathEntry> entries(kept.begin(), kept.end());
        loadHierarchy(entries);
        setSelection(selection, old);
    } else if (reloadBits & 1) {
        m_needsDisplay = true;
    }
    return reloadBits;
}

void ColumnBrowser::reloadAll(const QList<KRecord*>& selection, const QList<KRecord*>& oldSelection)
{
    const int last = lastListColumn();
    // With a given selection that decides the last column, its own row is not kept.
    const QList<KRecord*> kept = path(selection.isEmpty() ? last : last - 1);
    loadColumnZero();
    for (int level = 0; level < kept.size(); ++level) {
        const int row = rowOfRecord(level, kept[level]);
        if (row < 0) break;
        selectRow(row, level);
    }
    // Suppose the last list column is 2 and the path is A, B, C. With a given selection only A, B
    // were replayed, so column 2 is filled but has no selected row; the search then starts from
    // column 1 and tries column 2 first.
    setSelection(selection, oldSelection);
    m_needsDisplay = true;
}

bool ColumnBrowser::takeNeedsDisplay()
{
    const bool was = m_needsDisplay;
    m_needsDisplay = false;
    return was;
}

void ColumnBrowser::setShowStateColumn(bool on)
{
    m_showStateColumn = on;
    // The autosave name itself is the defaults key, so without a name the setting lasts only as
    // long as this object.
    if (!m_autosaveName.isEmpty())
        platform::UserDefaults::standardUserDefaults().setBool(on, m_autosaveName);
    m_needsDisplay = true;
}

void ColumnBrowser::setColumnsAutosaveName(const QString& name)
{
    m_autosaveName = name;
    if (!name.isEmpty())
        m_showStateColumn = platform::UserDefaults::standardUserDefaults().boolForKey(name, true);
}

DragAndDropMatrix::MenuState ColumnBrowser::validateToggleColumn(int tag) const
{
    if (tag != 13) return {false, false};
    return {true, m_showStateColumn};
}

double ColumnBrowser::sizeToFitWidth(const QList<double>& preferredWidths, bool showStateColumn,
                                     double currentWidth, double minWidth)
{
    double maxWidth = 3.0 * minWidth;
    double width = 0.0;
    for (double preferred : preferredWidths) {
        width = std::max(width, preferred);
        if (preferred > maxWidth) break;
    }
    if (showStateColumn) width += kStateColumnWidth;
    // A column already wider than three times the minimum keeps its width as the cap. With
    // minWidth 160, a preferred 600 gives 480 at a current width of 300, but 520 at a current
    // width of 520.
    if (currentWidth > maxWidth) maxWidth = currentWidth;
    if (width <= minWidth) return minWidth;
    return std::min(width, maxWidth);
}

double ColumnBrowser::sizeToFitAllColumns(double frameWidth, int visibleColumns, double minWidth)
{
    // A frame of 1000 gives 333 for three columns, 160 instead of 125 for eight, and 480 for one.
    // Zero columns give the minimum and avoid the division.
    const double width = visibleColumns > 0 ? std::floor(frameWidth / visibleColumns) : 0.0;
    if (width <= minWidth) return minWidth;
    return std::min(width, 3.0 * minWidth);
}

static QString label(const char* text)
{
    return platform::localizedString("", QString::fromLatin1(text));
}

QList<PreviewRow> previewRowsForRecord(KRecord* record)
{
    QList<PreviewRow> out;
    if (!record) return out;
    out << PreviewRow{label("Name:"), record->title()} << PreviewRow{label("Kind:"), record->kind()}
        << PreviewRow{label("Label:"), record->labelDescription()}
        << PreviewRow{label("Size:"), record->fileSizeString(), true};
    // The info and word rows are left out when there is nothing to show, so the position of the
    // later rows is not fixed.
    const QString info = record->infoString();
    if (!info.isEmpty())
        out << PreviewRow{label(record->isQuickTimeSound() ? "Duration:" : "Dimension:"), info};
    if (record->containsWords())
        out << PreviewRow{label("Words:"), QString::number(record->numberOfWords())};
    out << PreviewRow{label("Added:"), record->localizedAdditionDateDescription(), true}
        << PreviewRow{label("Created:"), record->localizedCreationDateDescription()}
        << PreviewRow{label("Modified:"), record->localizedModificationDateDescription()};
    return out;
}

double previewHeight(double pictureHeight, const QList<double>& rowHeights, double commentHeight)
{
    double height = pictureHeight + 40.0;
    for (double row : rowHeights)
        height += row;
    // The extra 8 counts only with a comment: picture 100, two rows of 14 and a comment of 30 give
    // 140 + 28 + 38 = 206.
    if (commentHeight > 0) height += commentHeight + 8.0;
    return height;
}

double columnFrameHeight(int rows, double cellHeight, double spacing, double scrollViewHeight)
{
    double height = rows * cellHeight;
    // Spacing lies only between rows: three rows of 17 with spacing 2 give 51 + 4 = 55. A scroll
    // view 300 high still makes the frame 300, so a short or empty list fills it.
    if (rows >= 2) height += (rows - 1) * spacing;
    return std::max(height, scrollViewHeight);
}
