/*
 * Presents the rows of a data source and a list of TableColumn objects through a QTreeView, with
 * row numbers in place of model indexes. An ItemViewAdaptor is the model, and valueFor turns the
 * data source's answers into item roles. Column setters reach the header through applyColumn, and
 * header changes by the user come back through sectionResized and sectionMoved; m_restoringColumns
 * keeps the two directions from feeding each other. m_columns is in logical order, while
 * columnAtPoint, frameOfCell and editColumn deal in visual positions. Row geometry rests on one
 * uniform row height.
 */
#include "platform/gui/TableView.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/ItemViewAdaptors.h"
#include "platform/gui/Keys.h"
#include "platform/gui/ProgressQueries.h"
#include "platform/gui/QuickLookController.h"
#include "platform/gui/WindowSettings.h"

#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QDrag>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Case and accents do not matter to type-ahead.
QString folded(const QString& text)
{
    // Decomposition splits an accented letter into its base and a combining mark, and the marks
    // are then dropped: É becomes E plus an accent and ends as e.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) out += c;
    return out.toCaseFolded();
}

// valueFor uses this to send an image to the decoration and keep it out of the text.
bool isImageValue(const QVariant& v)
{
    const int type = v.metaType().id();
    return type == QMetaType::QIcon || type == QMetaType::QPixmap || type == QMetaType::QImage;
}

} // namespace

// --- TableColumn --------------------------------------------------------------------

TableColumn::TableColumn(const QString& identifier, const QString& title)
    : m_identifier(identifier), m_title(title)
{
}

void TableColumn::setTitle(const QString& title)
{
    m_title = title;
    changed();
}

void TableColumn::setWidth(double width)
{
    // NaN and infinities are refused before they reach clamp and the header.
    if (!std::isfinite(width)) return;
    // The upper bound is raised to the minimum when the two cross, because std::clamp needs an
    // ordered range: minimum 50 and maximum 30 give width 50.
    m_width = std::clamp(width, m_minWidth, std::max(m_minWidth, m_maxWidth));
    changed();
}

void TableColumn::setMinWidth(double width)
{
    if (!std::isfinite(width) || width < 0) return;
    m_minWidth = width;
    // A width of 0 counts as not set, since applyColumn then leaves the section at the header's
    // size, so it is not raised here.
    if (m_width > 0 && m_width < width) m_width = width;
    changed();
}

void TableColumn::setMaxWidth(double width)
{
    if (!std::isfinite(width) || width < 0) return;
    m_maxWidth = width;
    if (m_width > width) m_width = width;
    changed();
}

void TableColumn::setResizingMask(int mask)
{
    m_resizingMask = mask;
    changed();
}

// With minimum, maximum and width equal, later clamping gives the same width again. The fields are
// set directly so that the view is updated once and not by each setter.
void TableColumn::setFixWidth(double width)
{
    m_resizingMask = NoResizing;
    m_minWidth = width;
    m_maxWidth = width;
    m_width = width;
    changed();
}

void TableColumn::setFixWidthForShortDateAndTimeUsingMargin(double margin)
{
    const QFont font = m_view ? m_view->font() : platform::systemFont();
    // The cell's own padding comes on top of the text and its margin.
    const QStyle* style = m_view ? m_view->style() : QApplication::style();
    // The focus margin plus one pixel on both sides: a margin of 2 gives 2 * (2 + 1) = 6 pixels.
    // The result is stored as a plain width, so a later change of font needs a new call.
    const int padding = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1);
    setFixWidth(platform::widthForShortDateAndTimeUsingMargin(margin, font) + padding);
}

void TableColumn::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    changed();
}

void TableColumn::setDataCell(QAbstractItemDelegate* cell)
{
    // Null hands the column back to the view's default cell, because applyColumn passes it on to
    // setItemDelegateForColumn.
    m_dataCell = cell;
    changed();
}

void TableColumn::sizeToFit()
{
    if (!m_view) return;
    const int logical = int(m_view->m_columns.indexOf(this));
    if (logical < 0) return;
    m_view->resizeColumnToContents(logical);
}

// Pushes a setting to the header. A column outside a view just keeps its values; insertTableColumn
// applies them when it joins one.
void TableColumn::changed()
{
    if (!m_view) return;
    const int logical = int(m_view->m_columns.indexOf(this));
    if (logical >= 0) m_view->applyColumn(logical);
}

// --- TableCell ------------------------------------------------------------------------

TableCell::TableCell(TableView* view) : QStyledItemDelegate(view), m_view(view) {}

void TableCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // Qt calls this for painting and for size hints, so the hook in willDisplayCell takes part in
    // both. The base fills the option first; the other way round it would overwrite what the hook
    // set.
    QStyledItemDelegate::initStyleOption(option, index);
    m_view->willDisplayCell(*option, index);
}

// --- TableView -------------------------------------------------------------------------

TableView::TableView(QWidget* parent) : QTreeView(parent)
{
    // These two switches also tell a table from a tree: indexForRow, rowForIndex and
    // selectionChanged treat the view as a flat table while both are off.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // rowAtPoint and rectOfRow compute positions as row times height, which holds as long as the
    // rows are equally high.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Clicks and keys start no editor. editColumn still can, because an explicit edit(index) is
    // not subject to the triggers.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideRight);
    setSortingEnabled(false);
    // Qt's own indicator is off because paintEvent draws one from m_dropTarget.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(true);
    // Drops stay off until registerForDraggedTypes names a type.
    setAcceptDrops(false);
    m_defaultCell = new TableCell(this);
    setItemDelegate(m_defaultCell);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(true);
    header()->setHighlightSections(false);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(true);
    header()->setMinimumSectionSize(10);
    connect(header(), &QHeaderView::sectionClicked, this, &TableView::headerClicked);
    connect(header(), &QHeaderView::sectionResized, this, &TableView::sectionResized);
    connect(header(), &QHeaderView::sectionMoved, this, &TableView::sectionMoved);
    // A model without data source, so the header and columns exist.
    setAdaptor(new TableAdaptor(this, nullptr));
}

TableView::~TableView()
{
    // The model goes before the columns it asks about.
    setModel(nullptr);
    // The view owns its adaptor and the columns still in it; columns taken out earlier belong to
    // whoever removed them.
    delete m_adaptor;
    m_adaptor = nullptr;
    qDeleteAll(m_columns);
}

// Takes ownership of the adaptor, which must not be the current one, as that is deleted here. The
// view switches to the new model before the old one goes, and the header then needs the column
// settings again. applyAutoresizing comes last because applyColumn sets resize modes and would
// undo a stretched column.
void TableView::setAdaptor(ItemViewAdaptor* adaptor)
{
    ItemViewAdaptor* old = m_adaptor;
    m_adaptor = adaptor;
    setModel(adaptor);
    delete old;
    for (int i = 0; i < m_columns.size(); ++i)
        applyColumn(i);
    applyAutoresizing();
}

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    // Stored first, so that values requested while the new model is being attached come from the
    // new source.
    m_tableDataSource = dataSource;
    setAdaptor(new TableAdaptor(this, dataSource));
}

// Selection, current row and scroll position are kept as plain numbers, since model indexes need
// not survive the reload. The selection therefore stays at its positions and does not follow
// contents that moved.
void TableView::reloadData()
{
    if (!m_adaptor) return;
    const QList<int> rows = selectedRowIndexes();
    const int current = currentIndex().isValid() ? rowForIndex(currentIndex()) : -1;
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    m_adaptor->reload();
    for (int i = 0; i < m_columns.size(); ++i)
        applyColumn(i);
    const int n = numberOfRows();
    QList<int> kept;
    // Rows past the new end are dropped: with rows 2 and 5 selected and 4 rows left, 2 stays
    // selected.
    for (int row : rows)
        if (row < n) kept << row;
    if (!kept.isEmpty()) {
        // Keeps selectionDidChange from being emitted while the old selection is put back.
        const QSignalBlocker block(this);
        selectRowIndexes(kept, false);
        // selectRowIndexes made the last kept row current, so the former one is set again without
        // touching the selection.
        if (current >= 0 && current < n)
            selectionModel()->setCurrentIndex(indexForRow(current), QItemSelectionModel::NoUpdate);
    }
    horizontalScrollBar()->setValue(scroll.x());
    verticalScrollBar()->setValue(scroll.y());
}

void TableView::reloadRows(const QList<int>& rows)
{
    for (int row : rows)
        m_adaptor->rowChanged(indexForRow(row));
}

// --- Columns ------------------------------------------------------------------------------

void TableView::addTableColumn(TableColumn* column)
{
    insertTableColumn(column, int(m_columns.size()));
}

void TableView::insertTableColumn(TableColumn* column, int index)
{
    if (!column || m_columns.contains(column)) return;
    // A column belongs to one view at a time, so the other view drops its section and pointers
    // before this one takes over.
    if (column->m_view && column->m_view != this) column->m_view->removeTableColumn(column);
    // Logical position: at the end; the visual position is index.
    const int logical = int(m_columns.size());
    // The adaptor is told before and after m_columns changes, so that the model and the list agree
    // on the number of columns.
    m_adaptor->insertingColumns(logical, logical);
    m_columns.append(column);
    column->m_view = this;
    m_adaptor->insertedColumns();
    // The new section appears at the far end and is then moved: in a view with 3 columns, index 1
    // gives logical 3, moved from visual 3 to 1. An index out of range goes to the nearer end.
    const int visual = std::clamp(index, 0, logical);
    if (header()->visualIndex(logical) != visual) header()->moveSection(header()->visualIndex(logical), visual);
    for (int i = 0; i < m_columns.size(); ++i)
        applyColumn(i);
    applyAutoresizing();
    emit columnsDidChange();
}

// The caller owns the column that comes back; null means it was not in this view. Logical numbers
// behind it go down by one, so the remaining columns are applied anew.
TableColumn* TableView::removeTableColumn(TableColumn* column)
{
    const int logical = int(m_columns.indexOf(column));
    if (logical < 0) return nullptr;
    // The caller may delete the column, so no pointer to it may stay behind.
    if (m_sortColumn == column) m_sortColumn = nullptr;
    if (m_outlineColumn == column) m_outlineColumn = nullptr;
    m_adaptor->removingColumns(logical, logical);
    m_columns.removeAt(logical);
    column->m_view = nullptr;
    m_adaptor->removedColumns();
    for (int i = 0; i < m_columns.size(); ++i)
        applyColumn(i);
    applyAutoresizing();
    emit columnsDidChange();
    return column;
}

void TableView::moveColumn(int from, int to)
{
    const int n = int(m_columns.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    // Both numbers are visual positions. sectionMoved then does the saving and emits
    // columnsDidChange.
    header()->moveSection(from, to);
}

QList<TableColumn*> TableView::tableColumns() const
{
    QList<TableColumn*> ordered;
    // Walks the visual positions and maps them back to m_columns, so the result has the order on
    // screen, which saveTableColumns relies on.
    for (int visual = 0; visual < m_columns.size(); ++visual)
        if (TableColumn* c = m_columns.value(header()->logicalIndex(visual))) ordered << c;
    return ordered;
}

TableColumn* TableView::tableColumnWithIdentifier(const QString& identifier) const
{
    for (TableColumn* c : m_columns)
        if (c->identifier() == identifier) return c;
    return nullptr;
}

int TableView::columnWithIdentifier(const QString& identifier) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i]->identifier() == identifier) return header()->visualIndex(i);
    return -1;
}

TableColumn* TableView::outlineTableColumn() const
{
    // Until a column is chosen, or after the chosen one was removed, the leftmost column on screen
    // stands in.
    if (m_outlineColumn) return m_outlineColumn;
    return m_columns.value(header()->logicalIndex(0));
}

void TableView::setOutlineTableColumn(TableColumn* column)
{
    if (column && !m_columns.contains(column)) return;
    m_outlineColumn = column;
    // The tree's lines and triangles are drawn in the first visual column.
    if (column) {
        const int visual = header()->visualIndex(int(m_columns.indexOf(column)));
        if (visual > 0) header()->moveSection(visual, 0);
    }
}

void TableView::applyColumn(int logical)
{
    TableColumn* column = m_columns.value(logical);
    if (!column || !m_adaptor) return;
    // resizeSection reports back through sectionResized, which must not take this for a drag by
    // the user. The old value is put back at the end, and not false, so that a call during another
    // restore does not end that state early.
    const bool was = m_restoringColumns;
    m_restoringColumns = true;
    const bool userResizable = column->resizingMask() & TableColumn::UserResizingMask;
    if (header()->count() > logical) {
        // Fixed stops the user's dragging; resizeSection still works on such a section.
        header()->setSectionResizeMode(logical, userResizable ? QHeaderView::Interactive
                                                              : QHeaderView::Fixed);
        if (column->width() > 0) header()->resizeSection(logical, int(std::lround(column->width())));
    }
    setItemDelegateForColumn(logical, column->dataCell());
    m_adaptor->headerChanged(logical);
    m_restoringColumns = was;
}

void TableView::setHeaderHidden(bool hidden)
{
    QTreeView::setHeaderHidden(hidden);
}

bool TableView::isHeaderHidden() const
{
    return QTreeView::isHeaderHidden();
}

void TableView::highlightColumn(TableColumn* column, bool ascending)
{
    // Null and a column of another view both give -1 and clear the mark. This shows the arrow and
    // does not sort.
    const int logical = column ? int(m_columns.indexOf(column)) : -1;
    if (logical < 0) {
        m_sortColumn = nullptr;
        header()->setSortIndicatorShown(false);
        header()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    m_sortColumn = column;
    m_sortAscending = ascending;
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(logical, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

TableColumn* TableView::highlightedTableColumn() const
{
    return m_sortColumn;
}

void TableView::setColumnAutoresizing(int style)
{
    m_autoresizingStyle = std::clamp(style, 0, 5);
    applyAutoresizing();
}

void TableView::applyAutoresizing()
{
    // Styles 1 to 4 stretch the last column, 5 stretches the first one on screen, and 0 stretches
    // none.
    header()->setStretchLastSection(m_autoresizingStyle >= 1 && m_autoresizingStyle <= 4);
    if (m_autoresizingStyle == 5 && !m_columns.isEmpty())
        header()->setSectionResizeMode(header()->logicalIndex(0), QHeaderView::Stretch);
}

void TableView::sizeLastColumnToFit()
{
    if (m_columns.isEmpty()) return;
    const int last = header()->logicalIndex(int(m_columns.size()) - 1);
    int used = 0;
    for (int i = 0; i < m_columns.size(); ++i)
        if (i != last) used += header()->sectionSize(i);
    // The last column takes what the others leave, down to the header's minimum of 10: in a
    // viewport 500 wide it gets 80 when 420 are used, and 10 when 495 are used.
    const int width = std::max(header()->minimumSectionSize(), viewport()->width() - used);
    header()->resizeSection(last, width);
}

void TableView::sizeToFit()
{
    int total = 0;
    for (int i = 0; i < m_columns.size(); ++i)
        total += header()->sectionSize(i);
    if (total <= 0) return;
    // The factor comes from the total of the columns, but those without AutoresizingMask keep
    // their size. A viewport of 600 over a total of 400 gives 1.5, so a column of 100 becomes 150.
    const double factor = double(viewport()->width()) / total;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i]->resizingMask() & TableColumn::AutoresizingMask)
            header()->resizeSection(i, int(std::floor(header()->sectionSize(i) * factor)));
}

void TableView::setAutosaveName(const QString& name)
{
    m_autosaveName = name;
    // Name and switch can be set in either order; restoring works once both are there. The columns
    // must have been added by then, because identifiers without a column are skipped.
    if (m_autosaveColumns) restoreTableColumns();
}

void TableView::setAutosaveTableColumns(bool autosave)
{
    m_autosaveColumns = autosave;
    if (autosave) restoreTableColumns();
}

void TableView::saveTableColumns() const
{
    if (m_autosaveName.isEmpty()) return;
    QVariantList state;
    // The place in the list is the saved position, so none is stored beside it.
    for (TableColumn* c : tableColumns()) {
        const int logical = int(m_columns.indexOf(c));
        state << QVariantMap{{QStringLiteral("identifier"), c->identifier()},
                             {QStringLiteral("width"), header()->sectionSize(logical)}};
    }
    platform::UserDefaults::standardUserDefaults().setObject(state,
                                                             platform::headerStateKey(m_autosaveName));
}

bool TableView::restoreTableColumns()
{
    if (m_autosaveName.isEmpty()) return false;
    const QVariant value = platform::UserDefaults::standardUserDefaults().objectForKey(
        platform::headerStateKey(m_autosaveName));
    if (!value.isValid()) return false;
    // A value of another type is logged and left alone, and the columns stay as they are.
    if (value.metaType().id() != QMetaType::QVariantList) {
        platform::log(QStringLiteral("TableView: the column state of %1 is damaged").arg(m_autosaveName));
        return false;
    }
    // Keeps sectionResized and sectionMoved from saving a half-restored layout over the stored
    // one.
    m_restoringColumns = true;
    int visual = 0;
    const QVariantList state = value.toList();
    for (const QVariant& entry : state) {
        const QVariantMap map = entry.toMap();
        const QString identifier = map.value(QStringLiteral("identifier")).toString();
        TableColumn* column = tableColumnWithIdentifier(identifier);
        // Skipped without advancing visual, so no gap is left: saved A, X, B with X gone puts A at
        // 0 and B at 1. Columns that the saved list does not name end up behind the restored ones.
        if (!column) continue;
        const int logical = int(m_columns.indexOf(column));
        bool ok = false;
        const double width = map.value(QStringLiteral("width")).toDouble(&ok);
        // Saved widths apply to columns the user may resize, so a width fixed in code wins over an
        // old saved one.
        if (ok && width > 0 && (column->resizingMask() & TableColumn::UserResizingMask)) {
            column->m_width = std::clamp(width, column->minWidth(), column->maxWidth());
            header()->resizeSection(logical, int(std::lround(column->m_width)));
        }
        const int from = header()->visualIndex(logical);
        if (from != visual) header()->moveSection(from, visual);
        ++visual;
    }
    m_restoringColumns = false;
    return true;
}

void TableView::headerClicked(int section)
{
    TableColumn* column = m_columns.value(section);
    if (column) columnHeaderClicked(column);
}

void TableView::columnHeaderClicked(TableColumn* column)
{
    // A header click neither selects nor sorts here; what follows from it is up to the delegate.
    if (m_tableDelegate) m_tableDelegate->tableViewShouldSelectTableColumn(this, column);
}

void TableView::sectionResized(int section, int oldSize, int newSize)
{
    Q_UNUSED(oldSize);
    TableColumn* column = m_columns.value(section);
    if (!column || m_restoringColumns) return;
    const int clamped = int(std::lround(std::clamp(double(newSize), column->minWidth(),
                                                   std::max(column->minWidth(), column->maxWidth()))));
    // Brings a drag back inside the limits: with a maximum of 200, a new size of 250 is set back
    // to 200. The flag makes the nested sectionResized call return at once. A header that
    // stretches its last section is not corrected.
    if (clamped != newSize && !header()->stretchLastSection()) {
        m_restoringColumns = true;
        header()->resizeSection(section, clamped);
        m_restoringColumns = false;
    }
    // Kept in the column, so that the next applyColumn does not undo the user's width.
    column->m_width = header()->sectionSize(section);
    if (m_tableDelegate) m_tableDelegate->tableViewColumnDidResize(this, column);
    if (m_autosaveColumns) saveTableColumns();
}

void TableView::sectionMoved(int logical, int oldVisual, int newVisual)
{
    Q_UNUSED(logical);
    Q_UNUSED(oldVisual);
    Q_UNUSED(newVisual);
    if (m_restoringColumns) return;
    if (m_autosaveColumns) saveTableColumns();
    emit columnsDidChange();
}

// --- Rows and selection -----------------------------------------------------------------

int TableView::numberOfRows() const
{
    return m_adaptor ? m_adaptor->rowCount() : 0;
}

QModelIndex TableView::indexForRow(int row, int column) const
{
    if (!m_adaptor || row < 0) return QModelIndex();
    if (rootIsDecorated() || itemsExpandable()) {
        // A tree: the row's place on the uniform grid.
        const int h = rowHeight();
        if (h <= 0 || m_columns.isEmpty()) return QModelIndex();
        // A pending layout has to run first, or the lookup would go by rows that are out of date.
        const_cast<TableView*>(this)->executeDelayedItemsLayout();
        const int x = header()->sectionViewportPosition(header()->logicalIndex(0)) + 1;
        // Aims at the middle of the row in viewport coordinates: height 20, row 3 and a scroll
        // offset of 50 give 60 - 50 + 10 = 20. The check after it refuses an item that does not
        // sit at the wanted row.
        const QModelIndex at = indexAt(QPoint(x, row * h - verticalOffset() + h / 2));
        if (!at.isValid() || rowForIndex(at) != row) return QModelIndex();
        return at.siblingAtColumn(column);
    }
    return m_adaptor->index(row, column);
}

int TableView::rowForIndex(const QModelIndex& index) const
{
    if (!index.isValid()) return -1;
    if (!(rootIsDecorated() || itemsExpandable())) return index.row();
    // In a tree index.row() counts within the parent, so the row comes from the item's place: top
    // 10 plus offset 50, divided by height 20, is row 3. An item under a collapsed parent has an
    // empty rectangle and gives -1.
    const QRect r = visualRect(index.siblingAtColumn(0));
    const int h = rowHeight();
    if (r.isEmpty() || h <= 0) return -1;
    return (r.top() + verticalOffset()) / h;
}

int TableView::rowAtPoint(const QPoint& viewportPoint) const
{
    const int h = rowHeight();
    if (h <= 0) return -1;
    const int row = (viewportPoint.y() + verticalOffset()) / h;
    // Integer division rounds toward zero, so -5 / 20 is 0 and would pass for the first row; the
    // sign is therefore tested by itself.
    if (viewportPoint.y() + verticalOffset() < 0 || row >= numberOfRows()) return -1;
    return row;
}

int TableView::columnAtPoint(const QPoint& viewportPoint) const
{
    const int logical = header()->logicalIndexAt(viewportPoint.x());
    return logical < 0 ? -1 : header()->visualIndex(logical);
}

// In viewport coordinates, so the result changes with scrolling. The upper end is not checked: a
// row past the last one gives the place it would have.
QRect TableView::rectOfRow(int row) const
{
    const int h = rowHeight();
    if (row < 0 || h <= 0) return QRect();
    return QRect(0, row * h - verticalOffset(), std::max(viewport()->width(), header()->length()), h);
}

QRect TableView::frameOfCell(int column, int row) const
{
    const QRect rowRect = rectOfRow(row);
    const int logical = header()->logicalIndex(column);
    if (rowRect.isEmpty() || logical < 0) return QRect();
    return QRect(header()->sectionViewportPosition(logical), rowRect.top(),
                 header()->sectionSize(logical), rowRect.height());
}

QList<int> TableView::selectedRowIndexes() const
{
    QList<int> rows;
    if (!selectionModel()) return rows;
    const QModelIndexList selected = selectionModel()->selectedRows(0);
    for (const QModelIndex& index : selected) {
        const int row = rowForIndex(index);
        if (row >= 0) rows << row;
    }
    // The selection model does not promise row order, and callers read first() and last() as the
    // topmost and bottommost row.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TableView::selectedRow() const
{
    if (!selectionModel()) return -1;
    const QModelIndex current = currentIndex();
    // The current row can be unselected, for example after a Ctrl+click on it. The selected row
    // with the highest number then answers.
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), current.parent()))
        return rowForIndex(current);
    const QList<int> rows = selectedRowIndexes();
    return rows.isEmpty() ? -1 : rows.last();
}

bool TableView::isRowSelected(int row) const
{
    const QModelIndex index = indexForRow(row);
    return index.isValid() && selectionModel()->isRowSelected(index.row(), index.parent());
}

void TableView::selectRowIndexes(const QList<int>& rows, bool extend)
{
    if (!selectionModel()) return;
    QItemSelection selection;
    const int last = std::max(0, numberOfColumns() - 1);
    QModelIndex lastIndex;
    for (int row : rows) {
        const QModelIndex index = indexForRow(row);
        if (!index.isValid()) continue;
        selection.select(index, index.siblingAtColumn(last));
        lastIndex = index;
    }
    // One call for the whole set, so that selectionChanged does not run row by row. Without
    // extend, an empty list clears the selection.
    selectionModel()->select(selection, (extend ? QItemSelectionModel::Select
                                                : QItemSelectionModel::ClearAndSelect) |
                                            QItemSelectionModel::Rows);
    // The last valid row in the order given becomes current; NoUpdate leaves the selection as just
    // made.
    if (lastIndex.isValid())
        selectionModel()->setCurrentIndex(lastIndex, QItemSelectionModel::NoUpdate);
}

void TableView::selectRowIndex(int row)
{
    // A row out of range leaves the present selection alone, where selectRowIndexes would clear
    // it.
    if (row < 0 || row >= numberOfRows()) return;
    selectRowIndexes({row}, false);
    scrollRowToVisible(row);
}

void TableView::deselectAll()
{
    if (selectionModel()) selectionModel()->clearSelection();
}

void TableView::scrollRowToVisible(int row)
{
    const QModelIndex index = indexForRow(row);
    if (index.isValid()) scrollTo(index, QAbstractItemView::EnsureVisible);
}

void TableView::setAllowsMultipleSelection(bool allows)
{
    setSelectionMode(allows ? QAbstractItemView::ExtendedSelection
                            : QAbstractItemView::SingleSelection);
}

bool TableView::allowsMultipleSelection() const
{
    return selectionMode() == QAbstractItemView::ExtendedSelection ||
           selectionMode() == QAbstractItemView::MultiSelection;
}

void TableView::editColumn(int column, int row, bool select)
{
    const int logical = header()->logicalIndex(column);
    const QModelIndex index = indexForRow(row, logical);
    if (!index.isValid()) return;
    if (select) selectRowIndexes({row}, false);
    scrollTo(index);
    // Goes on to the edit override with trigger and event, so canEdit still has its say.
    QTreeView::edit(index);
}

bool TableView::isEditing() const
{
    return state() == QAbstractItemView::EditingState;
}

void TableView::abortEditing()
{
    if (!isEditing()) return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        // RevertModelCache closes the editor without committing, so the typed text is dropped.
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        return;
    }
    // The editor of the current index is not an index widget; find it.
    const QList<QWidget*> editors = viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* editor : editors)
        if (editor->isVisible()) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

bool TableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    TableColumn* column = m_columns.value(index.column());
    // Refused before Qt makes an editor; a column number without a TableColumn counts as not
    // editable.
    if (!column || !canEdit(column, index)) return false;
    return QTreeView::edit(index, trigger, event);
}

void TableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Read before the base closes the editor, because hints such as EditNextItem move the current
    // index.
    const QModelIndex index = currentIndex();
    QTreeView::closeEditor(editor, hint);
    emit editingDidEnd(rowForIndex(index), index.isValid() ? header()->visualIndex(index.column()) : -1);
}

// --- Look -------------------------------------------------------------------------------

void TableView::setHighlightStyleSourceList()
{
    setFrameShape(QFrame::NoFrame);
    setAlternatingRowColors(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    setPalette(p);
    setIndentation(12);
}

void TableView::setRowHeight(int height)
{
    const int h = std::max(1, height);
    // rowHeight and willDisplayCell read this property back. Heights below 1 become 1, which keeps
    // the divisions by the row height valid.
    setProperty("_zaroRowHeight", h);
    // The cells answer it as their size hint; lay out again.
    scheduleDelayedItemsLayout();
}

int TableView::rowHeight() const
{
    const QVariant fixed = property("_zaroRowHeight");
    if (fixed.isValid()) return fixed.toInt();
    // Uniform heights let the first row speak for the rest. An empty table has nothing to measure
    // and takes the font height plus 6, so 14 gives 20.
    if (m_adaptor && m_adaptor->rowCount() > 0 && !m_columns.isEmpty())
        return QTreeView::rowHeight(m_adaptor->index(0, 0));
    return fontMetrics().height() + 6;
}

// --- Actions, clicks, keys -------------------------------------------------------------------

void TableView::setDoubleAction(const QString& selector, QObject* target)
{
    m_doubleAction = selector;
    m_doubleTarget = target;
}

bool TableView::handleQuickLookKeyDown(QKeyEvent* event)
{
    return QuickLookController::sharedController()->handleKeyDown(this, event);
}

QString TableView::typeSelectStringForRow(int row) const
{
    TableColumn* column = outlineTableColumn();
    if (!column) return QString();
    const int logical = int(m_columns.indexOf(column));
    return valueFor(column, indexForRow(row, logical), Qt::DisplayRole).toString();
}

bool TableView::typeSelect(const QString& text)
{
    platform::Clock* clock = m_typeClock ? m_typeClock : platform::Clock::system();
    const double now = clock->now();
    // The second counts from the first key in the buffer, not from the latest: b at 0.0 and e at
    // 0.6 search for "be", but r at 1.1 starts over with "r". A negative start means that nothing
    // was typed yet.
    if (m_typeStart < 0 || now - m_typeStart > 1.0) {
        m_typeBuffer.clear();
        m_typeStart = now;
    }
    m_typeBuffer += text;
    const QString wanted = folded(m_typeBuffer);
    const int n = numberOfRows();
    // Searches from the top and stops at the first row that begins with the text, so "eco" finds
    // "École". Without a match the selection stays, and the buffer keeps the new key.
    for (int row = 0; row < n; ++row) {
        if (folded(typeSelectStringForRow(row)).startsWith(wanted)) {
            selectRowIndex(row);
            return true;
        }
    }
    return false;
}

void TableView::keyboardSearch(const QString& search)
{
    typeSelect(search);
}

void TableView::keyPressEvent(QKeyEvent* event)
{
    if (handleQuickLookKeyDown(event)) return;
    const quint32 flags = platform::standardModifierFlags(event);
    const QString text = event->text();
    // Printable keys without the Command or Control flag go to type-ahead. A space joins text
    // already in the buffer, but with an empty buffer it is left to the base class.
    const bool typing = !text.isEmpty() && text.at(0).isPrint() &&
                        !(flags & (platform::CommandKeyMask | platform::ControlKeyMask)) &&
                        !(text == QLatin1String(" ") && m_typeBuffer.isEmpty());
    if (typing && state() != QAbstractItemView::EditingState) {
        typeSelect(text);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TableView::mousePressEvent(QMouseEvent* event)
{
    m_pressPoint = event->position().toPoint();
    m_dragDecided = false;
    const int row = rowAtPoint(m_pressPoint);
    // Set before the base handles the press, so that slots run from there already see the clicked
    // cell. A press below the last row gives -1 for both.
    m_clickedRow = row;
    m_clickedColumn = row >= 0 ? columnAtPoint(m_pressPoint) : -1;
    // Slots run by the base may delete the view; the pointer is then null and the method stops.
    QPointer<TableView> self(this);
    QTreeView::mousePressEvent(event);
    if (!self) return;
    emit rowClicked(m_clickedRow, m_clickedColumn);
    platform::NotificationCenter::defaultCenter().postNotificationName(
        clickedNotificationName(), this,
        {{QStringLiteral("row"), m_clickedRow}, {QStringLiteral("column"), m_clickedColumn}});
}

void TableView::mouseMoveEvent(QMouseEvent* event)
{
    // Decided once per press, when the pointer has gone the drag distance: with a distance of 10,
    // a move of 3 across and 12 down counts as vertical and turns dragging off.
    if (!m_verticalMotionCanBeginDrag && (event->buttons() & Qt::LeftButton) && !m_dragDecided) {
        const QPoint delta = event->position().toPoint() - m_pressPoint;
        if (delta.manhattanLength() >= QApplication::startDragDistance()) {
            m_dragDecided = true;
            // Up or down extends the selection; sideways still drags.
            if (std::abs(delta.y()) > std::abs(delta.x())) setDragEnabled(false);
        }
    }
    QTreeView::mouseMoveEvent(event);
}

void TableView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    // Undoes the switch made in mouseMoveEvent; otherwise one vertical motion would end dragging
    // for good.
    if (!m_verticalMotionCanBeginDrag) setDragEnabled(true);
    m_dragDecided = false;
}

void TableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int row = rowAtPoint(point);
    m_clickedRow = row;
    m_clickedColumn = row >= 0 ? columnAtPoint(point) : -1;
    QPointer<TableView> self(this);
    QTreeView::mouseDoubleClickEvent(event);
    // A double click below the rows, or with another button, still reaches the base class but
    // sends no action.
    if (!self || row < 0 || m_doubleAction.isEmpty() || event->button() != Qt::LeftButton) return;
    platform::ActionRouter::shared().sendAction(m_doubleAction, m_doubleTarget, this, this);
}

void TableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    emit selectionDidChange();
    // Tells observers that do not use Qt signals; the name depends on whether the view works as a
    // tree or a table.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        rootIsDecorated() || itemsExpandable()
            ? QStringLiteral("NSOutlineViewSelectionDidChangeNotification")
            : QStringLiteral("NSTableViewSelectionDidChangeNotification"),
        this);
}

// --- Values ---------------------------------------------------------------------------------

QVariant TableView::valueFor(TableColumn* column, const QModelIndex& index, int role) const
{
    if (!m_tableDataSource) return QVariant();
    const int row = index.row();
    auto* self = const_cast<TableView*>(this);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // An image given as the object value appears as the decoration, so the text role stays
        // empty for it.
        const QVariant v = m_tableDataSource->tableViewObjectValue(self, column, row);
        return isImageValue(v) ? QVariant() : v;
    }
    case Qt::DecorationRole: {
        // A decoration supplied for the role wins; the object value is the fallback, and counts
        // only if it is an image.
        const QVariant v = m_tableDataSource->tableViewData(self, column, row, role);
        if (v.isValid()) return v;
        const QVariant value = m_tableDataSource->tableViewObjectValue(self, column, row);
        return isImageValue(value) ? value : QVariant();
    }
    case Qt::ToolTipRole:
        if (m_tableDelegate) {
            const QString tip = m_tableDelegate->tableViewToolTip(self, column, row);
            // An empty tip from the delegate falls through to the data source.
            if (!tip.isEmpty()) return tip;
        }
        return m_tableDataSource->tableViewData(self, column, row, role);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column->alignment());
    default:
        return m_tableDataSource->tableViewData(self, column, row, role);
    }
}

bool TableView::setValueFor(TableColumn* column, const QModelIndex& index, const QVariant& value)
{
    return m_tableDataSource &&
           m_tableDataSource->tableViewSetObjectValue(this, value, column, index.row());
}

bool TableView::canEdit(TableColumn* column, const QModelIndex& index) const
{
    auto* self = const_cast<TableView*>(this);
    // With a delegate its answer alone counts; the column's own editable flag decides when there
    // is none.
    return m_tableDelegate ? m_tableDelegate->tableViewShouldEditTableColumn(self, column, index.row())
                           : column->isEditable();
}

void TableView::willDisplayCell(QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int h = property("_zaroRowHeight").toInt();
    // The property reads as 0 when no height was set, which skips this. The rectangle is cut down
    // to the height but not enlarged.
    if (h > 0) option.rect.setHeight(std::min(option.rect.height(), h));
    if (m_tableDelegate)
        if (TableColumn* column = m_columns.value(index.column()))
            m_tableDelegate->tableViewWillDisplayCell(const_cast<TableView*>(this), option, column,
                                                      index.row());
}

// --- Drag and drop ------------------------------------------------------------------------------

void TableView::registerForDraggedTypes(const QStringList& types)
{
    // Types add up over several calls, and duplicates are left out.
    for (const QString& type : types)
        if (!m_draggedTypes.contains(type)) m_draggedTypes << type;
    setAcceptDrops(!m_draggedTypes.isEmpty());
    // Drag events go to the widget under the pointer, which is the viewport, so it has to accept
    // drops as well.
    viewport()->setAcceptDrops(!m_draggedTypes.isEmpty());
}

bool TableView::writeSelectionToPasteboard(platform::Pasteboard& pasteboard)
{
    return m_tableDataSource &&
           m_tableDataSource->tableViewWriteRows(this, selectedRowIndexes(), pasteboard);
}

quint32 TableView::sourceOperationMask(bool local)
{
    return m_tableDataSource ? m_tableDataSource->tableViewDraggingSourceOperationMask(this, local)
                             : 0;
}

quint32 TableView::validateDrop(platform::Pasteboard& pasteboard, TableDropTarget& target,
                                quint32 sourceMask)
{
    // The target goes in by reference: the data source may point the drop elsewhere, and the
    // callers use the changed target for the mark and for the drop.
    return m_tableDataSource
               ? m_tableDataSource->tableViewValidateDrop(this, pasteboard, target, sourceMask)
               : 0;
}

bool TableView::acceptDrop(platform::Pasteboard& pasteboard, const TableDropTarget& target,
                           quint32 operation)
{
    return m_tableDataSource &&
           m_tableDataSource->tableViewAcceptDrop(this, pasteboard, target, operation);
}

TableDropTarget TableView::dropTargetAt(const QPoint& point) const
{
    TableDropTarget target;
    const int row = rowAtPoint(point);
    // A point outside the rows means a drop behind the last one; in an empty table that is row 0.
    if (row < 0) {
        target.row = numberOfRows();
        target.indicatorRow = target.row;
        return target;
    }
    const QRect r = rectOfRow(row);
    // The upper quarter drops before the row, the lower one after it, and the middle onto it. For
    // row 2 at top 40 with height 20, y below 45 gives a drop before 2, y from 54 on a drop before
    // 3, and anything between a drop on 2.
    const int quarter = std::max(1, r.height() / 4);
    if (point.y() < r.top() + quarter) {
        target.row = row;
    } else if (point.y() >= r.bottom() - quarter) {
        target.row = row + 1;
    } else {
        target.row = row;
        target.on = true;
    }
    target.indicatorRow = target.row;
    return target;
}

void TableView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    auto pasteboard = std::make_unique<platform::Pasteboard>(platform::Pasteboard::dragPasteboardName);
    // The data source decides what travels; if it writes nothing, no drag starts.
    if (!writeSelectionToPasteboard(*pasteboard) || pasteboard->types().isEmpty()) return;
    const quint32 mask = sourceOperationMask(false);
    const Qt::DropActions actions = platform::dropActionsForDragOperationMask(mask);
    if (!actions) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(pasteboard->createMimeData());
    const QList<int> rows = selectedRowIndexes();
    if (!rows.isEmpty()) {
        // The visible part of the first selected row serves as the drag image. When that row is
        // scrolled out of sight, the drag goes without one.
        const QRect r = rectOfRow(rows.first()).intersected(viewport()->rect());
        if (!r.isEmpty()) {
            QPixmap image = viewport()->grab(r);
            drag->setPixmap(image);
            drag->setHotSpot(mapFromGlobal(QCursor::pos()) - r.topLeft());
        }
    }
    // Move is proposed when the mask permits it, else copy.
    drag->exec(actions, actions & Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction);
}

platform::Pasteboard* TableView::dragPasteboard(const QMimeData* mime)
{
    // Move events come in a stream with the same mime data, so the pasteboard is built once and
    // reused. Leaving and dropping reset it, because a later drag could have its data at the same
    // address.
    if (!m_dropPasteboard || m_dropMime != mime) {
        m_dropPasteboard = platform::Pasteboard::pasteboardWithMimeData(mime);
        m_dropMime = mime;
    }
    return m_dropPasteboard.get();
}

void TableView::dragEnterEvent(QDragEnterEvent* event)
{
    m_dropValid = false;
    // A progress that blocks the interface refuses every drop.
    if (platform::isInterfaceBlocked()) {
        event->ignore();
        return;
    }
    bool offered = false;
    const QStringList formats = event->mimeData()->formats();
    // Just the types are compared here; whether the position will do is settled in dragMoveEvent.
    for (const QString& format : formats)
        if (m_draggedTypes.contains(platform::Pasteboard::typeForMimeType(format))) offered = true;
    if (!offered) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TableView::dragMoveEvent(QDragMoveEvent* event)
{
    if (platform::isInterfaceBlocked()) {
        m_dropValid = false;
        event->ignore();
        viewport()->update();
        return;
    }
    TableDropTarget target = dropTargetAt(event->position().toPoint());
    platform::Pasteboard* pasteboard = dragPasteboard(event->mimeData());
    const quint32 sourceMask = platform::dragOperationMaskForDropActions(event->possibleActions());
    const quint32 operation = validateDrop(*pasteboard, target, sourceMask);
    // Masked, so that an operation the drag's source does not offer cannot be chosen.
    const Qt::DropAction action = platform::dropActionForDragOperation(operation & sourceMask);
    if (operation && action != Qt::IgnoreAction) {
        // Stored after validation, so that paintEvent marks the target as the data source left it.
        m_dropTarget = target;
        m_dropValid = true;
        event->setDropAction(action);
        event->accept();
    } else {
        m_dropValid = false;
        event->ignore();
    }
    // Runs for refused positions too, so that an old mark disappears.
    viewport()->update();
}

void TableView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropValid = false;
    m_dropPasteboard.reset();
    m_dropMime = nullptr;
    viewport()->update();
    event->accept();
}

void TableView::dropEvent(QDropEvent* event)
{
    if (platform::isInterfaceBlocked()) {
        event->ignore();
        m_dropValid = false;
        return;
    }
    // Worked out and validated anew, not taken from m_dropTarget, because the pointer or the data
    // may have changed since the last move event.
    TableDropTarget target = dropTargetAt(event->position().toPoint());
    platform::Pasteboard* pasteboard = dragPasteboard(event->mimeData());
    const quint32 sourceMask = platform::dragOperationMaskForDropActions(event->possibleActions());
    const quint32 operation = validateDrop(*pasteboard, target, sourceMask) & sourceMask;
    const Qt::DropAction action = platform::dropActionForDragOperation(operation);
    const bool done = operation && action != Qt::IgnoreAction &&
                      acceptDrop(*pasteboard, target, platform::dragOperationForDropAction(action));
    if (done) {
        event->setDropAction(action);
        event->accept();
    } else {
        event->ignore();
    }
    m_dropValid = false;
    m_dropPasteboard.reset();
    m_dropMime = nullptr;
    viewport()->update();
}

void TableView::paintEvent(QPaintEvent* event)
{
    // The rows are painted first, so that the drop mark lies on top of them.
    QTreeView::paintEvent(event);
    if (!m_dropValid) return;
    QPainter painter(viewport());
    const QColor color = palette().color(QPalette::Highlight);
    const TableDropTarget& t = m_dropTarget;
    const int row = t.indicatorRow;
    if (t.on) {
        painter.setPen(QPen(color, 2));
        painter.drawRoundedRect(rectOfRow(row).adjusted(1, 1, -2, -2), 4, 4);
    } else {
        // For a drop behind the last row the line goes just under it: 5 rows of 20, not scrolled,
        // give 99 + 1 = 100. In an empty table rectOfRow(-1) is a null rectangle with bottom -1,
        // so the line is drawn at 0.
        const int y = row < numberOfRows() ? rectOfRow(row).top()
                                           : rectOfRow(numberOfRows() - 1).bottom() + 1;
        painter.setPen(QPen(color, 2));
        painter.drawLine(4, y, viewport()->width() - 4, y);
    }
}

// --- StripeTableView ------------------------------------------------------------------------

StripeTableView::StripeTableView(QWidget* parent) : TableView(parent)
{
    setStripesEnabled(true);
}
