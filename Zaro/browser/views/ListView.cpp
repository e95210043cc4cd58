/*
 * Shows a tree of ManagerItem objects as a list with columns on top of QTreeView, and translates
 * between a record, its item and its row number counted over the rows now shown. The model and its
 * data source hold the tree; the column set holds widths and fonts, which are pushed into the
 * header, while the user's resizes are read back from it. Row numbers come from a cache built on
 * demand, so it is dropped on expansion and reload before rows are asked for again. A reload goes
 * in a fixed order: model, row cache, layout, selection, scroll position. Key and mouse presses
 * first cancel a rename still waiting to start, and changes of selection and expansion go out as
 * notifications.
 */
#include "Zaro/browser/views/ListView.h"

#include "Zaro/browser/BrowserPreferences.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/RecordContextMenu.h"
#include "Zaro/browser/StripedViews.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/record/KRecord.h"
#include "platform/Clock.h"
#include "platform/DelayedPerform.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Keys.h"
#include "platform/gui/QuickLookController.h"
#include "platform/gui/ViewExtensions.h"

#include <QtCore/QScopedValueRollback>
#include <QtCore/QSet>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <cmath>

namespace {

// The platform's outline notification names (platform/gui/OutlineView.h,
// whose column class this file cannot include beside the column sets').
const QString kSelectionDidChange = QStringLiteral("NSOutlineViewSelectionDidChangeNotification");
const QString kItemDidExpand = QStringLiteral("NSOutlineViewItemDidExpandNotification");
const QString kItemDidCollapse = QStringLiteral("NSOutlineViewItemDidCollapseNotification");
// Posted at the end of a mouse press that did not hit a flag, with the clicked row and column, or
// -1 for both when the press met no cell.
const QString kClicked = QStringLiteral("OutlineViewClickedNotification");

const QString kTagsViewSortingKey = QStringLiteral("TagsViewSorting");
const QString kTagsViewReverseSortingKey = QStringLiteral("TagsViewReverseSorting");

// The look of the text paintEvent draws into an empty groups list.
struct EmptyText {
    QFont font;
    QColor color;
};

// One look for all lists, made at the first call as bold 24 point gray. It is handed out by
// reference so that setEmptyTextAttributes can change it in place.
EmptyText& emptyText()
{
    static EmptyText shared = [] {
        EmptyText text;
        text.font.setBold(true);
        text.font.setPointSizeF(24.0);
        text.color = QColor(Qt::gray);
        return text;
    }();
    return shared;
}

// The sort mode of a column: the sort-mode table, then the metadata keys.
int sortingForColumnIdentifier(const QString& identifier)
{
    // Without this an empty identifier could match a sort mode that has no column of its own.
    if (identifier.isEmpty()) return -1;
    // Modes are tried upwards from 0, so if two share a column the lower one is taken.
    for (int mode = 0; mode <= 16; ++mode)
        if (columnIdentifierForSorting(mode) == identifier) return mode;
    // Only results from 64 up count as metadata sortings: 64 is passed on as 64, while 63 becomes
    // -1, the answer for a column that cannot sort.
    const unsigned sorting = KRecord::sortingForKey(identifier);
    return sorting >= 64 ? int(sorting) : -1;
}

// Climbs from the item's parent, not from the item itself; otherwise each selected item would
// count as covered by its own selection.
bool isBelowAnother(ManagerItem* item, const QSet<ManagerItem*>& selected)
{
    for (ManagerItem* above = item->parent(); above; above = above->parent())
        if (selected.contains(above)) return true;
    return false;
}

} // namespace

// ------------------------------------------------------------------ delegate

ListViewDelegate& ListViewDelegate::sharedDelegate()
{
    static ListViewDelegate shared;
    return shared;
}

bool ListViewDelegate::shouldEditTableColumn(const QString& identifier) const
{
    // Any identifier beginning with "title" may be edited; the other three must match exactly.
    return identifier.startsWith(u"title") || identifier == u"path" || identifier == u"url" ||
           identifier == u"comment";
}

// Called for a header click. It returns false in every case, because a click on a header sorts the
// list instead of selecting the column; the sorting itself is passed to the window, and a window
// that is no SortingWindow leaves the list as it is.
bool ListViewDelegate::shouldSelectTableColumn(ListView& view, const QString& identifier)
{
    const int mode = sortingForColumnIdentifier(identifier);
    if (mode < 0) return false;
    auto* window = dynamic_cast<SortingWindow*>(view.window());
    if (!window) return false;
    OutlineDataSource& source = view.outlineDataSource();
    // A click on the column already sorted by turns the direction round; a click on another column
    // keeps the direction. Sorted by mode 3 forwards, a click on mode 3 gives reverse, while a
    // click on mode 5 stays forwards.
    const bool reverse =
        unsigned(mode) == source.sorting() ? !source.isSortingReverse() : source.isSortingReverse();
    window->setSorting(unsigned(mode), reverse, source.sortingIgnoresUmlauts(), &view);
    return false;
}

QString ListViewDelegate::toolTip(ManagerItem* item, const QString& identifier,
                                  const QObject* view) const
{
    return item ? item->toolTipForIdentifier(view, identifier, nullptr) : QString();
}

// ---------------------------------------------------------------- the list

ListView::ListView(QWidget* parent, platform::DelayedPerform* delays, platform::Clock* clock)
    : QTreeView(parent), m_delays(delays ? delays : &platform::DelayedPerform::shared()),
      m_clock(clock ? clock : platform::Clock::system())
{
    // Comes first because applyColumns at the end of the constructor, and the connections made
    // before it, work through m_model.
    attachModel();
    // Lets Qt measure one row for all. reloadAll counts on it too when it multiplies the number of
    // rows by the height of the first.
    setUniformRowHeights(true);
    StripedViews::setStripesEnabled(this, true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No key or click opens an editor through Qt; editing starts in
    // editSelectedColumnWithIdentifier, which asks for it directly.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setIndentation(16);
    // A double click opens the record, so it must not unfold the row as well.
    setExpandsOnDoubleClick(false);
    setAllColumnsShowFocus(true);
    setWordWrap(false);
    // Sorting belongs to the window; turning Qt's off also makes the
    // header unclickable, so that comes first.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setHighlightSections(false);
    header()->setStretchLastSection(false);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QHeaderView::sectionClicked, this, &ListView::headerClicked);
    // Qt sends this signal for resizes made by code too. m_applyingWidths marks those, so that
    // only the user's drags are stored in the column set and only they set m_titleSizedByUser.
    connect(header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        const QStringList& identifiers = m_model->columnIdentifiers();
        if (m_applyingWidths || section < 0 || section >= identifiers.size()) return;
        if (identifiers.at(section) == QLatin1String("title")) m_titleSizedByUser = true;
        m_columns.setWidthOfColumn(identifiers.at(section), size);
    });
    // The header's menu is the columns menu its owner sets (setViewMenu).
    connect(header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QMenu* menu = platform::contextualMenu(header()))
            platform::ActionRouter::shared().popUpContextMenu(menu, this,
                                                              header()->mapToGlobal(at));
    });
    // Opening a row moves the numbers of all rows below it. The cache is dropped before the
    // notification goes out, so an observer that asks for a row number gets the new one.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        invalidateRows();
        postItemNotification(kItemDidExpand, index);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        invalidateRows();
        postItemNotification(kItemDidCollapse, index);
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) RecordViewClicks::doubleClickOpen(this);
    });

    // The title column alone until the owner chooses a set.
    ColumnSet::Column title;
    title.identifier = QStringLiteral("title");
    title.title = platform::localizedString(QString(), QStringLiteral("Name"));
    title.resizable = true;
    title.minWidth = 60;
    title.editable = true;
    m_columns.addColumn(title);
    // The column set asks for the sorting when it needs it, so the data source stays the one place
    // where mode and direction are kept.
    m_columns.currentSorting = [this] {
        return std::pair<int, bool>(int(outlineDataSource().sorting()),
                                    outlineDataSource().isSortingReverse());
    };
    // Closes an open editor without committing its text. indexWidget finds the editor only at the
    // current index, which is why editSelectedColumnWithIdentifier makes the edited cell current
    // before it opens the editor.
    m_columns.endEditing = [this] {
        if (QWidget* editor = isEditing() ? indexWidget(currentIndex()) : nullptr)
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    };
    m_columns.listFont = font();
    updateViewProperties();
    applyColumns();
}

ListView::~ListView()
{
    // Delayed calls and observers hold this view and must not fire after it is gone. The model is
    // detached last, while the ListView part still exists, so that the QTreeView base is torn down
    // without one.
    m_delays->cancelAll(this);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    setModel(nullptr);
}

// --------------------------------------------------------------- flags

void ListView::setFlatList(bool on)
{
    // The flag does more than hide the branches: buildRows then stays at the top level, and
    // reloadAll keeps the vertical scroller on unless the list shows results.
    _flatList = on;
    setRootIsDecorated(!on);
    if (on) setIndentation(0);
}

void ListView::setResultsList(bool on)
{
    _resultsList = on;
    updateViewProperties();
}

void ListView::setRelativeDates(bool on)
{
    // The setting is held in three places, the view, its column set and the data source, which
    // have to change together. setColumnsForKey hands the view's copy to the column set again.
    _relativeDates = on;
    m_columns.relativeDates = on;
    outlineDataSource().setRelativeDates(on);
}

void ListView::updateViewProperties()
{
    // What the cells and items read of their view.
    setProperty("resultsList", _resultsList);
    // This value also depends on a user preference that can change without a call to this view, so
    // paintEvent sets the properties again before each drawing.
    setProperty("displayNumberOfChilds", displayNumberOfChilds());
}

// ---------------------------------------------------------------- data

KBase2* ListView::kbase() const
{
    return m_model->dataSource().kbase();
}

bool ListView::isReadOnly() const
{
    // A list without a database counts as read-only.
    KBase2* base = kbase();
    return !base || base->readOnly();
}

bool ListView::invalidateKBase(const KBase2* base)
{
    // Does nothing and returns false when the model had no records of that database. Otherwise the
    // selection is emptied before the model reloads, so no selected index from the old rows is
    // carried over.
    if (!m_model->removeRecordsOfKBase(base)) return false;
    clearSelection();
    m_model->reloadAll(false);
    return true;
}

// ------------------------------------------------------------- columns

int ListView::columnOfIdentifier(const QString& identifier) const
{
    // Gives -1 for a column that is not shown; callers test for it before they use the result as a
    // section.
    return int(m_model->columnIdentifiers().indexOf(identifier));
}

void ListView::setColumnsForKey(const QString& key, const QStringList& defaultSet, bool editable)
{
    // A set comes with the user's list font ("ListFontName", "ListPointSize").
    const QFont listFont = ZaroPreferences::standardPreferences().listFont();
    if (font() != listFont) setFont(listFont);
    m_columns.listFont = listFont;
    // Widths of new columns are measured in the columns' font.
    m_columns.setupFont();
    // The column set lays out its widths against this value, so it has to be current before
    // setColumnsForKey runs.
    m_columns.visibleWidth = viewport()->width();
    m_columns.relativeDates = _relativeDates;
    m_columnsKey = key;
    // A title widened in the previous set must not keep its width in the new one; with the flag
    // cleared, widenTitleToTheEdge may narrow it again.
    m_titleSizedByUser = false;
    m_columns.setColumnsForKey(key, defaultSet, editable);
    applyColumns();
}

bool ListView::toggleColumnWithTag(int tag, bool editable)
{
    // The visible width is refreshed before the change, as for a whole new set. When the column
    // set refuses the tag, the header stays as it is and the caller gets false.
    m_columns.visibleWidth = viewport()->width();
    if (!m_columns.toggleColumnWithTag(tag, editable, SortModeTable::Standard)) return false;
    applyColumns();
    return true;
}

void ListView::applyColumns()
{
    // Carries the column set over to model and header. The costly part, which has to restore
    // expansion and selection, runs only when the identifiers or their order changed; new widths
    // or a new font skip it.
    const QList<ColumnSet::Column>& columns = m_columns.columns();
    QStringList identifiers;
    for (const ColumnSet::Column& column : columns)
        identifiers << column.identifier;
    if (identifiers != m_model->columnIdentifiers()) {
        // Columns change the model's shape; the rows, selection and
        // expansion come back by their records.
        const QList<KRecord*> selection = selectedRecordsIncludingNodes(true, false);
        // Records are gathered before the model changes, because indexes and cached rows belong to
        // the old shape. buildRows lists a parent ahead of its children, so parents are also
        // opened again first.
        QList<KRecord*> expandedRecords;
        buildRows();
        for (const QModelIndex& index : std::as_const(m_rows))
            if (isExpanded(index))
                if (ManagerItem* item = OutlineItemModel::itemForIndex(index))
                    if (item->record()) expandedRecords << item->record();
        m_model->setColumnIdentifiers(identifiers);
        for (KRecord* record : std::as_const(expandedRecords))
            outlineDataSource().expandItemOfRecord(record, *this);
        if (!selection.isEmpty()) setSelection(selection, {}, nullptr);
    }
    // One entry for each column, empty where the header shows an image, so that titles and
    // sections keep the same positions.
    QStringList titles;
    for (const ColumnSet::Column& column : columns)
        titles << (column.headerImage.isEmpty() ? column.title : QString());
    m_model->setHeaderTitles(titles);
    QList<Qt::Alignment> alignments;
    for (const ColumnSet::Column& column : columns)
        alignments << column.alignment;
    m_model->setColumnAlignments(alignments);

    // Stays on until the method returns, so that none of the resizes below, stretching included,
    // is stored as the user's choice.
    const QScopedValueRollback<bool> applying(m_applyingWidths, true);
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnSet::Column& column = columns[i];
        // The title test comes first, so a title column gets the title cell whatever its cell kind
        // says. The cells are members shared by all columns of their kind; the view does not take
        // ownership of them.
        QAbstractItemDelegate* cell = &m_plainCell;
        if (column.identifier.startsWith(u"title"))
            cell = &m_titleCell;
        else if (column.cell == ColumnCellKind::Flags)
            cell = &m_flagsCell;
        else if (column.cell == ColumnCellKind::Label)
            cell = &m_labelCell;
        setItemDelegateForColumn(i, cell);
        // The title can be dragged even when the column set calls it not resizable; other such
        // columns are fixed and change only through resizeSection.
        header()->setSectionResizeMode(i, column.resizable || column.identifier == u"title"
                                              ? QHeaderView::Interactive
                                              : QHeaderView::Fixed);
        // A width of 0 or less means none was set, and the section keeps its size. Others are
        // rounded: 99.6 becomes 100.
        if (column.width > 0) header()->resizeSection(i, int(std::lround(column.width)));
    }
    // The header's own minimum depends on the style and would stop the user from dragging a column
    // as narrow as wanted.
    header()->setMinimumSectionSize(1);
    // Branches and indentation belong to the title, wherever it stands.
    const int titleColumn = columnOfIdentifier(QStringLiteral("title"));
    if (titleColumn >= 0) setTreePosition(titleColumn);
    header()->setVisible(m_columns.headerVisible);
    // One column fills the width.
    header()->setStretchLastSection(columns.size() <= 1);
    // Has to follow the loop, since it adds up the widths the other sections were just given.
    widenTitleToTheEdge();
    // Rows take the new height at the next layout.
    if (m_columns.rowHeight > 0) doItemsLayout();
    updateColumnIndicator();
}

// With several columns the user sizes, the title still takes what is left of
// the width, so that rows reach the right edge without a scroller; a title
// the user made wider keeps its width.
void ListView::widenTitleToTheEdge()
{
    if (!m_columns.multipleResizableColumns) return;
    const int title = columnOfIdentifier(QStringLiteral("title"));
    if (title < 0 || title >= header()->count()) return;
    // Hidden sections take no room on screen and are left out of the sum.
    int others = 0;
    for (int i = 0; i < header()->count(); ++i)
        if (i != title && !header()->isSectionHidden(i)) others += header()->sectionSize(i);
    const ColumnSet::Column* column = m_columns.column(QStringLiteral("title"));
    const int least = column ? int(std::ceil(column->minWidth)) : 0;
    // In a view 800 wide with other columns of 500 together, the title gets 300. If the others
    // take 780, the 20 left are below a minimum of 60, so the title gets 60 and the row runs past
    // the edge.
    const int wanted = std::max(viewport()->width() - others, least);
    const int now = header()->sectionSize(title);
    // The user's width stops narrowing only. With 400 now and 300 wanted, a title sized by the
    // user stays at 400; with 500 wanted it is widened all the same.
    if (wanted == now || (wanted < now && m_titleSizedByUser)) return;
    const QScopedValueRollback<bool> applying(m_applyingWidths, true);
    header()->resizeSection(title, wanted);
}

void ListView::setupFont()
{
    // The user's list font, for rows and cells alike.
    const QFont listFont = ZaroPreferences::standardPreferences().listFont();
    setFont(listFont);
    m_columns.listFont = listFont;
    // Goes before applyColumns, which reads the column set's widths and row height and passes them
    // to the header and the layout.
    m_columns.setupFont();
    applyColumns();
    viewport()->update();
}

void ListView::setWidthOfTitleColumn()
{
    m_columns.visibleWidth = viewport()->width();
    m_columns.setWidthOfTitleColumn();
    applyColumns();
}

void ListView::setMinWidthOfTitleColumn()
{
    // Unlike setWidthOfTitleColumn this leaves the header alone; the new minimum shows its effect
    // when widths are next applied.
    m_columns.visibleWidth = viewport()->width();
    m_columns.setMinWidthOfTitleColumn();
}

void ListView::updateColumnIndicator()
{
    // The column set picks the column to highlight for the sorting. If that column is not among
    // those shown, the section is -1 and the arrow is hidden.
    m_columns.updateColumnIndicator(int(outlineDataSource().sorting()),
                                    outlineDataSource().isSortingReverse());
    const int section = columnOfIdentifier(m_columns.highlightedColumn());
    header()->setSortIndicatorShown(section >= 0);
    if (section >= 0)
        header()->setSortIndicator(section, outlineDataSource().isSortingReverse()
                                                ? Qt::DescendingOrder
                                                : Qt::AscendingOrder);
}

void ListView::headerClicked(int section)
{
    const QStringList& identifiers = m_model->columnIdentifiers();
    if (section < 0 || section >= identifiers.size()) return;
    // The result is not needed, as the delegate has already passed the sorting on. Qt's header
    // moves its arrow on a click by itself, so the arrow is then set from the data source, which
    // also puts it back when the column cannot sort.
    ListViewDelegate::sharedDelegate().shouldSelectTableColumn(*this, identifiers.at(section));
    updateColumnIndicator();
}

// --------------------------------------------------------------- set-up

void ListView::setupDisplayingNumberOfChilds(bool can)
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    _canDisplayNumChilds = can;
    // The property goes out before the title is measured, so that cells which read it are measured
    // with the new setting.
    updateViewProperties();
    const int title = columnOfIdentifier(QStringLiteral("title"));
    if (title >= 0) resizeColumnToContents(title);
}

bool ListView::displayNumberOfChilds() const
{
    // Both must agree: this list has to be set up for counts, and the user must want them.
    return _canDisplayNumChilds && BrowserPreferences::displayNumberOfChilds();
}

void ListView::setupHUDWindowMask()
{
    StripedViews::setStripesEnabled(this, false);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    // The viewport is a widget with a background fill of its own, so turning off the view's fill
    // alone would still leave the rows on an opaque ground.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTreeView { background: transparent; border: none; }"));
}

void ListView::setEmptyTextAttributes(const QFont& font, const QColor& color)
{
    // Changes the shared look, so it holds for every list. Nothing is redrawn here; the new look
    // appears at the next painting.
    emptyText().font = font;
    emptyText().color = color;
}

// ------------------------------------------------------------- rows

void ListView::buildRows() const
{
    // The cache stays good until invalidateRows; each method that turns rows into items or back
    // calls this first.
    if (m_rowsValid) return;
    m_rows.clear();
    m_rowOfItem.clear();
    // Walks the shown rows: a flat list has only the top level.
    QList<QModelIndex> stack;
    // Rows are pushed last to first, so that taking from the end yields them in screen order. With
    // A open over a1 and a2, followed by B, the stack starts as B, A; A becomes row 0 and pushes
    // a2, a1, which gives a1 row 1, a2 row 2 and B row 3.
    const int top = m_model->rowCount();
    for (int row = top - 1; row >= 0; --row)
        stack << m_model->index(row, 0);
    while (!stack.isEmpty()) {
        const QModelIndex index = stack.takeLast();
        // The number is the list's size before the index is appended, so the map and m_rows point
        // at each other. Indexes are those of column 0.
        m_rowOfItem.insert(OutlineItemModel::itemForIndex(index), int(m_rows.size()));
        m_rows << index;
        if (!_flatList && isExpanded(index)) {
            const int children = m_model->rowCount(index);
            for (int row = children - 1; row >= 0; --row)
                stack << m_model->index(row, 0, index);
        }
    }
    m_rowsValid = true;
}

qsizetype ListView::numberOfRows() const
{
    buildRows();
    return m_rows.size();
}

QModelIndex ListView::indexOfRow(qsizetype row) const
{
    buildRows();
    // A row outside the list gives an invalid index, not an error, so callers check isValid.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QModelIndex();
}

ManagerItem* ListView::itemForRow(int row) const
{
    return OutlineItemModel::itemForIndex(indexOfRow(row));
}

GenericManagerItem* ListView::itemAtRow(qsizetype row) const
{
    return itemForRow(int(row));
}

int ListView::rowForItem(ManagerItem* item) const
{
    buildRows();
    // An item that is not on show, such as one under a closed parent, gives -1.
    return m_rowOfItem.value(item, -1);
}

bool ListView::isItemExpanded(const GenericManagerItem* item) const
{
    // The const is cast away only because the model's lookup takes a plain pointer; the item is
    // not changed. An item without a valid index counts as closed.
    auto* managerItem = dynamic_cast<ManagerItem*>(const_cast<GenericManagerItem*>(item));
    const QModelIndex index = m_model->indexForItem(managerItem);
    return index.isValid() && isExpanded(index);
}

void ListView::expandItem(GenericManagerItem* item)
{
    const QModelIndex index = m_model->indexForItem(dynamic_cast<ManagerItem*>(item));
    if (index.isValid()) expand(index);
    invalidateRows();
}

void ListView::selectRow(qsizetype row, bool extendingSelection)
{
    const QModelIndex index = indexOfRow(row);
    if (!index.isValid()) return;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Rows;
    flags |= extendingSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
    selectionModel()->select(index, flags);
    // Moves the keyboard focus row without touching the selection just made, so an extended
    // selection is kept.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// ------------------------------------------------------------ selection

QList<ManagerItem*> ListView::selectedItemsIncludingNodes(bool includingNodes, bool minimumCover)
{
    QList<ManagerItem*> items;
    if (!selectionModel()) return items;
    // The comparison below reads m_rowOfItem directly and needs it filled.
    buildRows();
    // In row order.
    QModelIndexList rows = selectionModel()->selectedRows();
    // Qt returns selected rows in no promised order. Items missing from the row map get -1 and so
    // come first.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return m_rowOfItem.value(OutlineItemModel::itemForIndex(a), -1) <
               m_rowOfItem.value(OutlineItemModel::itemForIndex(b), -1);
    });
    for (const QModelIndex& index : rows)
        if (ManagerItem* item = OutlineItemModel::itemForIndex(index)) items << item;

    bool reduce = false;
    if (minimumCover) {
        // Decides whether items below another selected item are dropped. Kinds 2 and 3 keep them
        // and kind 4 drops them; any other kind, and a missing root, which counts as 0, drops them
        // unless the outline mode is 3.
        ManagerItem* root = outlineDataSource().rootItem();
        const int kind = root ? root->whichChildren() : 0;
        if (kind == 2 || kind == 3)
            reduce = false;
        else if (kind == 4)
            reduce = true;
        else
            reduce = outlineDataSource().outlineMode() != 3;
    }
    if (reduce) {
        // With a folder F, its child c and a separate item d selected, c is left out and F and d
        // remain. The set is made from the full selection, so the result does not depend on the
        // order of the items.
        const QSet<ManagerItem*> selected(items.cbegin(), items.cend());
        QList<ManagerItem*> cover;
        for (ManagerItem* item : std::as_const(items))
            if (!isBelowAnother(item, selected)) cover << item;
        items = cover;
    }
    // Goes backwards so that a removal does not shift positions still to be visited. It runs after
    // the reduction, so a child left out because of its selected node does not return when the
    // node is removed.
    if (!includingNodes)
        for (qsizetype i = items.size() - 1; i >= 0; --i)
            if (items.at(i)->record() && items.at(i)->record()->isNode()) items.removeAt(i);
    return items;
}

QList<KRecord*> ListView::selectedRecordsIncludingNodes(bool includingNodes, bool minimumCover)
{
    return ManagerItem::recordsOfItems(selectedItemsIncludingNodes(includingNodes, minimumCover));
}

KRecord* ListView::selectedRecord()
{
    if (!selectionModel()) return nullptr;
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Stands for exactly one selected row: none and several both give null.
    if (rows.size() != 1) return nullptr;
    ManagerItem* item = OutlineItemModel::itemForIndex(rows.first());
    return item ? item->record() : nullptr;
}

bool ListView::hasSelectedRecordsIncludingNodes(bool includingNodes)
{
    if (!selectionModel()) return false;
    const QModelIndexList rows = selectionModel()->selectedRows();
    // With nodes included, any selected row counts, even one whose item has no record; without
    // them, a row needs a record that is no node.
    if (includingNodes) return !rows.isEmpty();
    for (const QModelIndex& index : rows) {
        ManagerItem* item = OutlineItemModel::itemForIndex(index);
        if (item && item->record() && !item->record()->isNode()) return true;
    }
    return false;
}

unsigned ListView::numberOfSelectedRecordsIncludingNodes(bool includingNodes)
{
    if (!selectionModel()) return 0;
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Counts by the rule of hasSelectedRecordsIncludingNodes, so the result is 0 exactly when that
    // one returns false.
    if (includingNodes) return unsigned(rows.size());
    unsigned count = 0;
    for (const QModelIndex& index : rows) {
        ManagerItem* item = OutlineItemModel::itemForIndex(index);
        if (item && item->record() && !item->record()->isNode()) ++count;
    }
    return count;
}

unsigned ListView::numberOfBrowserItems()
{
    return unsigned(numberOfRows());
}

QList<KRecord*> ListView::setSelection(const QList<KRecord*>& selection,
                                       const QList<KRecord*>& oldSelection, int* selectedRow)
{
    // Stays -1 unless exactly one row ends up selected; callers scroll only to a single row.
    if (selectedRow) *selectedRow = -1;
    // The old selection steps in when the new one is empty, and again further down when none of
    // the new records has a row.
    const QList<KRecord*>* used = !selection.isEmpty() ? &selection : &oldSelection;
    if (used->isEmpty()) {
        clearSelection();
        return oldSelection;
    }
    ManagerItem* root = outlineDataSource().rootItem();
    QList<int> rows;
    const auto collect = [&](const QList<KRecord*>& records) {
        rows.clear();
        if (!root) return;
        // Runs from the last record to the first, so the last record found ends up first in rows
        // and becomes the current one. Records in rows 2, 5 and 7 give 7, 5, 2, with row 7
        // current. A row met twice is kept once.
        for (qsizetype i = records.size() - 1; i >= 0; --i) {
            ManagerItem* item = root->visibleItemOfRecord(records.at(i), *this);
            const int row = item ? rowForItem(item) : -1;
            if (row >= 0 && !rows.contains(row)) rows << row;
        }
    };
    collect(*used);
    if (rows.isEmpty() && used == &selection && !oldSelection.isEmpty() &&
        oldSelection != selection) {
        used = &oldSelection;
        collect(*used);
    }
    // All rows go into one selection and one call, so observers hear of the change once and not
    // for each row. If no row was found, the call empties the selection.
    QItemSelection chosen;
    for (int row : std::as_const(rows)) {
        const QModelIndex index = indexOfRow(row);
        chosen.select(index, index);
    }
    selectionModel()->select(chosen,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!rows.isEmpty())
        selectionModel()->setCurrentIndex(indexOfRow(rows.first()), QItemSelectionModel::NoUpdate);
    if (rows.size() == 1 && selectedRow) *selectedRow = rows.first();
    // Tells which list was used, and gives the old one when no row was found at all. reloadAll
    // compares this with the old selection to decide about scrolling.
    return rows.isEmpty() ? oldSelection : *used;
}

QList<KRecord*> ListView::setSelection(const QList<KRecord*>& selection,
                                       const QList<KRecord*>& oldSelection)
{
    int row = -1;
    const QList<KRecord*> used = setSelection(selection, oldSelection, &row);
    if (row >= 0) scrollTo(indexOfRow(row));
    return used;
}

void ListView::expandParent(KRecord* parent, KRecord* record)
{
    // If the record is already the only one selected, nothing is opened or selected again.
    if (record && selectedRecord() == record) return;
    if (parent) outlineDataSource().expandItemOfRecord(parent, *this);
    outlineDataSource().selectItemOfRecord(record, *this, false);
}

// ---------------------------------------------------------- expanded path

QList<KRecord*> ListView::expandedHierarchy()
{
    QList<KRecord*> path;
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) return path;
    ManagerItem* root = outlineDataSource().rootItem();
    // Starts at the current row if it is selected, else at the last of the selected rows, and
    // climbs to just below the root. Each record is put in front: for c in B in A the path grows
    // from c over B, c to A, B, c, the order expandParentHierarchy takes.
    for (ManagerItem* item = OutlineItemModel::itemForIndex(
             currentIndex().isValid() &&
                     selectionModel()->isRowSelected(currentIndex().row(), currentIndex().parent())
                 ? currentIndex()
                 : rows.last());
         item && item != root; item = item->parent()) {
        // An item without a record ends the climb; the part gathered below it is still returned.
        if (!item->record()) break;
        path.prepend(item->record());
    }
    return path;
}

void ListView::expandRecordsFrom(ManagerItem* start, const QList<KRecord*>& records)
{
    // Goes down one level for each record and looks for it only among the children of the item
    // before. The first record not found ends the walk, and what was opened up to there stays
    // open.
    ManagerItem* item = start;
    for (KRecord* record : records) {
        if (!item) return;
        ManagerItem* next = nullptr;
        // The record's item among the children of the previous one.
        for (int i = 0, n = item->numberOfChildren(); i < n; ++i) {
            ManagerItem* child = item->childAtIndex(i);
            if (child && child->record() == record) {
                next = child;
                break;
            }
        }
        if (!next) return;
        // Leaves are passed without opening. The last record is opened too if it is a node.
        if (next->isNode() && next != outlineDataSource().rootItem()) {
            const QModelIndex index = m_model->indexForItem(next);
            if (index.isValid() && !isExpanded(index)) expand(index);
        }
        item = next;
    }
    invalidateRows();
}

void ListView::expandParentHierarchy(const QList<KRecord*>& records)
{
    expandRecordsFrom(outlineDataSource().rootItem(), records);
}

void ListView::expandParentHierarchyForRecord(KRecord* record)
{
    ManagerItem* root = outlineDataSource().rootItem();
    if (!record || !root) return;
    QList<KRecord*> chain = record->parentHierarchy();
    // The chain must start just below the list's root. For top, P, Q and a root showing P, the
    // position is 1 and only Q is left. A root record missing from the chain means the record lies
    // outside this list, and nothing is opened.
    if (KRecord* top = root->record()) {
        const qsizetype at = chain.indexOf(top);
        if (at < 0) return;
        chain = chain.mid(at + 1);
    }
    expandRecordsFrom(root, chain);
}

// ------------------------------------------------------------------ reload

unsigned ListView::reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                            const QList<KRecord*>& selection)
{
    // Taken before the model works on the operation, because afterwards the selected rows may be
    // gone.
    const QList<KRecord*> oldSelection = selectedRecordsIncludingNodes(true, false);
    const unsigned bits = m_model->reloadAfterOperation(operation, records);
    invalidateRows();
    // Changed rows or tree need the full reload, which also restores the selection; a redraw alone
    // keeps layout and scroll position. The bits go back to the caller unchanged.
    if (bits & (KReloadRows | KReloadTree))
        reloadAll(false, operation, selection, oldSelection);
    else if (bits & KReloadRedraw)
        viewport()->update();
    return bits;
}

QRect ListView::visibleRect() const
{
    // Offsets are in pixels because the view scrolls per pixel; reloadAll uses the top edge to
    // return to the same place.
    return QRect(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                 viewport()->height());
}

void ListView::reloadAll(bool invalidate, quint32 operation, const QList<KRecord*>& selection,
                         const QList<KRecord*>& oldSelection)
{
    // The rectangle is read before the reload begins, so the list stays where the user had
    // scrolled to.
    reloadAll(invalidate, operation, selection, oldSelection, visibleRect());
}

void ListView::reloadAll(bool invalidate, quint32 operation, const QList<KRecord*>& selection,
                         const QList<KRecord*>& oldSelection, const QRect& rect)
{
    // Drawn once, when rows, selection and scroll position are final.
    const bool frozen = isVisible() && updatesEnabled();
    // Updates are turned on again only if they were turned off here, so a caller that froze the
    // view itself keeps it frozen.
    if (frozen) setUpdatesEnabled(false);
    // The order matters: the cache must not outlive the old rows, and the layout has to set the
    // scroller's new range before a value is given to it, since a value beyond the range would be
    // cut.
    m_model->reloadAll(invalidate);
    invalidateRows();
    doItemsLayout();

    int row = -1;
    const QList<KRecord*> applied = setSelection(selection, oldSelection, &row);
    // Flat lists keep their scroller even when all rows fit.
    if (_flatList && !_resultsList) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A null rectangle asks for the top of the list.
    if (rect.isNull()) {
        verticalScrollBar()->setValue(0);
    } else {
        // The old position is held within the new height. 100 rows of 20 in a view 500 high leave
        // 1500 to scroll: a top edge of 1800 becomes 1500, one of 700 stays. When all rows fit,
        // the scroller is not moved.
        const int rowHeight = numberOfRows() > 0 ? QTreeView::rowHeight(indexOfRow(0)) : 0;
        const int excess = int(numberOfRows()) * rowHeight - viewport()->height();
        if (excess > 0) verticalScrollBar()->setValue(std::min(rect.y(), excess));
        // If the old selection simply came back, the list does not jump to it, as the user may
        // have scrolled away. A title operation on a single record is the exception, since its row
        // may have moved.
        if (applied == oldSelection && !(operation == KOperationTitle && oldSelection.size() == 1))
            row = -1;
    }
    if (row >= 0) scrollTo(indexOfRow(row));
    if (frozen) setUpdatesEnabled(true);
}

// --------------------------------------------------------------- renaming

bool ListView::isRenamePending() const
{
    return m_delays->isPending(const_cast<ListView*>(this), RecordViewClicks::kRenameAction);
}

void ListView::cancelDelayedRename()
{
    m_delays->cancel(this, RecordViewClicks::kRenameAction);
}

void ListView::editSelection(QObject*)
{
    // _blockEdit is on while Qt handles a press or a key, so a request that arrives in the middle
    // of that is dropped.
    if (!_renamable || _blockEdit) return;
    KRecord* record = selectedRecord();
    if (!record || KRecord::selectionIsReadOnly({record})) return;
    editSelectedColumnWithIdentifier(QStringLiteral("title"));
}

bool ListView::editSelectedColumnWithIdentifier(const QString& identifier)
{
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    const int column = columnOfIdentifier(identifier);
    if (rows.size() != 1 || column < 0) return false;
    // A rename still waiting from a click would otherwise start a second time.
    cancelDelayedRename();
    // selectedRows gives indexes of the first column, so the one for the wanted column is made
    // from the same row and parent.
    const QModelIndex index = m_model->index(rows.first().row(), column, rows.first().parent());
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    edit(index);
    return isEditing();
}

void ListView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTreeView::closeEditor(editor, hint);
    // Gives the keyboard back to the list once the editor is gone, so that the arrow keys go on
    // working.
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
}

// ------------------------------------------------------------------- keys

void ListView::keyPressEvent(QKeyEvent* event)
{
    cancelDelayedRename();
    // Quick Look sees each key first; one it handles goes no further.
    if (QuickLookController::sharedController()->handleKeyDown(this, event)) return;
    const int key = event->key();
    // The editor's own Return comes here after it committed.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isEditing()) {
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (_renamable) {
            editSelection(this);
            event->accept();
        } else {
            event->ignore(); // the next responder's
        }
        return;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        event->accept();
        // With Shift the key is taken but does nothing, so it does not reach the parent widget
        // either.
        if (event->modifiers() & Qt::ShiftModifier) return;
        if (outlineDataSource().supportsDeleting()) RecordViewClicks::moveToTrash(this);
        return;
    }
    _blockEdit = true;
    QTreeView::keyPressEvent(event);
    _blockEdit = false;
}

void ListView::keyboardSearch(const QString& search)
{
    // The keys typed within 1.0 s of the first one.
    const double now = m_clock->now();
    // The time runs from the first key, not the latest. With "a" at 0.0 and "b" at 0.6 the search
    // is for "ab"; "c" at 1.2 starts afresh as "c", though only 0.6 after "b". A negative start
    // means that nothing was typed yet.
    if (m_typeStart < 0 || now - m_typeStart > 1.0) {
        m_typeBuffer.clear();
        m_typeStart = now;
    }
    m_typeBuffer += search;
    const qint64 row = OutlineDataSource::indexOfRowWithPrefix(*this, m_typeBuffer);
    // Without a match the selection stays, and the typed text is kept for the next key.
    if (row < 0 || row >= numberOfRows()) return;
    selectRow(row, false);
    scrollTo(indexOfRow(row));
}

// ------------------------------------------------------------------ mouse

void ListView::mousePressEvent(QMouseEvent* event)
{
    cancelDelayedRename();
    m_flagPressed = false;
    const QPoint at = event->position().toPoint();
    const QModelIndex flags =
        RecordViewClicks::flagsClicked(*this, columnOfIdentifier(QStringLiteral("flags")), *event);
    // A press on a flag ends here: it neither changes the selection nor posts the click.
    // m_flagPressed makes the release that follows be swallowed too.
    if (flags.isValid()) {
        m_flagPressed = true;
        RecordViewClicks::clickFlags(*this, flags, event->position());
        event->accept();
        return;
    }
    // Clicks that extend the selection or ask for a menu must neither start a rename nor clear the
    // selection here.
    const bool plain =
        event->button() == Qt::LeftButton &&
        !platform::selectionOrMenuModifiersPressed(platform::standardModifierFlags(event));
    if (plain) {
        const QModelIndex index = indexAt(at);
        if (index.isValid() && index.column() == columnOfIdentifier(QStringLiteral("title"))) {
            // Runs before Qt handles the press, so it sees the selection as it was before this
            // click.
            if (_renamable)
                RecordViewClicks::titleClicked(*this, index, event->position(), m_titleCell,
                                               *m_delays, [this] { editSelection(this); });
        } else if (!index.isValid()) {
            // Below the last row: nothing stays selected.
            const qsizetype rows = numberOfRows();
            // Only the space under the last row clears. With its bottom at 399, a press at 450
            // clears, while one at 200 to the right of the columns does not.
            const QRect last = rows > 0 ? visualRect(indexOfRow(rows - 1)) : QRect();
            if (rows == 0 || at.y() > last.bottom()) clearSelection();
        }
    }
    _blockEdit = true;
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    QTreeView::mousePressEvent(event);
    outlineDataSource().releasePboard();
    _blockEdit = false;
    // Looked up again, because observers called during Qt's handling may have changed the rows.
    // The notification is posted even if the selection stayed the same, so a second click on a
    // selected row is noticed as well.
    const QModelIndex clicked = indexAt(at);
    platform::NotificationCenter::defaultCenter().postNotificationName(
        kClicked, this,
        {{QStringLiteral("row"),
          clicked.isValid() ? rowForItem(OutlineItemModel::itemForIndex(clicked)) : -1},
         {QStringLiteral("column"), clicked.isValid() ? clicked.column() : -1}});
}

void ListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_flagPressed) {
        // The press acted on the flag; the release must not again.
        m_flagPressed = false;
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    cancelDelayedRename();
    if (RecordViewClicks::flagsClicked(*this, columnOfIdentifier(QStringLiteral("flags")), *event)
            .isValid()) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
    // Cancelled a second time because Qt may pass a double click on to mousePressEvent, which can
    // set up a new rename.
    cancelDelayedRename();
}

// ---------------------------------------------------------------- menus

void ListView::willPopUpContextMenu(QMenu* menu)
{
    if (!menu) return;
    // A selection fills the menu for its records, nodes included; without one the menu is prepared
    // in its general form.
    if (selectionModel() && selectionModel()->hasSelection())
        RecordContextMenu::shared().prepareContextualMenuWithSelection(
            menu, selectedRecordsIncludingNodes(true, false), nullptr, kbase());
    else
        RecordContextMenu::shared().prepareContextualMenu(menu);
}

void ListView::contextMenuEvent(QContextMenuEvent* event)
{
    RecordViewClicks::popUpContextMenu(*this, event,
                                       [this](QMenu* menu) { willPopUpContextMenu(menu); });
}

// ------------------------------------------------------------ observers

void ListView::postItemNotification(const QString& name, const QModelIndex& index)
{
    // The item travels as a plain number holding its address. A receiver has to cast it back, and
    // may use it only as long as the item lives.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        name, this,
        {{QStringLiteral("NSObject"),
          QVariant::fromValue(quintptr(OutlineItemModel::itemForIndex(index)))}});
}

void ListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // The base goes first, so Qt has finished its own part before observers run. Changes made by
    // code, such as setSelection, pass through here as well.
    QTreeView::selectionChanged(selected, deselected);
    platform::NotificationCenter::defaultCenter().postNotificationName(kSelectionDidChange, this);
}

void ListView::registerSelectionDidChangeObserver(QObject* observer, bool flat)
{
    if (!observer) return;
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // Calls the observer's method by name, at once and in the posting thread. The observer must
    // declare it as a slot or invokable taking one QObject pointer; a wrong name shows only at run
    // time.
    const auto call = [observer](const char* method) {
        return [observer, method](const platform::Notification& note) {
            QMetaObject::invokeMethod(observer, method, Qt::DirectConnection,
                                      Q_ARG(QObject*, note.object));
        };
    };
    center.addObserver(observer, kSelectionDidChange, this, call("selectionDidChange"));
    // Clicks reach the same method as selection changes, so one click that changes the selection
    // calls it twice. Observers must bear repeated calls.
    center.addObserver(observer, kClicked, this, call("selectionDidChange"));
    // Observers of a flat list get no word of opening and closing.
    if (flat) return;
    center.addObserver(observer, kItemDidExpand, this, call("didExpand"));
    center.addObserver(observer, kItemDidCollapse, this, call("didCollapse"));
}

void ListView::unregisterSelectionDidChangeObserver(QObject* observer, bool flat)
{
    if (!observer) return;
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(observer, kSelectionDidChange, this);
    center.removeObserver(observer, kClicked, this);
    // Has to be called with the same flag as the registration; with flat set, the two expansion
    // observers would stay registered.
    if (flat) return;
    center.removeObserver(observer, kItemDidExpand, this);
    center.removeObserver(observer, kItemDidCollapse, this);
}

// ------------------------------------------------------------- tags view

unsigned ListView::tagsViewSorting()
{
    // Mode 0 is used until a sorting has been stored.
    return unsigned(
        platform::UserDefaults::standardUserDefaults().integerForKey(kTagsViewSortingKey, 0));
}

bool ListView::tagsViewReverseSorting()
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(kTagsViewReverseSortingKey);
}

void ListView::setTagsViewSorting(unsigned sorting, bool reverse)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setInteger(qint64(sorting), kTagsViewSortingKey);
    defaults.setBool(reverse, kTagsViewReverseSortingKey);
}

// ------------------------------------------------------------- drawing

void ListView::paintEvent(QPaintEvent* event)
{
    updateViewProperties();
    QTreeView::paintEvent(event);
    // Only a groups list without any top row goes on to draw the text.
    if (!_groupsList || m_model->rowCount() > 0) return;
    const int title = columnOfIdentifier(QStringLiteral("title"));
    if (title < 0) return;
    const QString text = platform::localizedString(QString(), QStringLiteral("No\nGroups"));
    const EmptyText& look = emptyText();
    const QFontMetricsF metrics(look.font);
    // The huge box keeps the text from wrapping, so this is its natural size, broken only at its
    // own line break.
    const QRectF box = metrics.boundingRect(QRectF(0, 0, 100000, 100000), Qt::AlignCenter, text);
    // The section's position in the viewport follows horizontal scrolling, so the text moves with
    // the title column.
    const QRect column(header()->sectionViewportPosition(title), 0, header()->sectionSize(title),
                       viewport()->height());
    // Text wider than the column is left out rather than cut off, and a repaint that does not
    // touch the column needs none.
    if (box.width() > column.width() || !column.intersects(event->rect())) return;
    // Centres the text on whole pixels, rounding the origin down and the size up. A box 120.5 wide
    // in a column of 300 at 0 starts at 89 and is 121 wide.
    const QRect frame(int(std::floor(column.x() + (column.width() - box.width()) / 2)),
                      int(std::floor(column.y() + (column.height() - box.height()) / 2)),
                      int(std::ceil(box.width())), int(std::ceil(box.height())));
    // Opened on the viewport, where a scroll area paints its contents, and after the base has
    // drawn, so the text lies on top.
    QPainter painter(viewport());
    painter.setFont(look.font);
    painter.setPen(look.color);
    painter.drawText(frame, Qt::AlignCenter, text);
}

void ListView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    m_columns.visibleWidth = viewport()->width();
    // With several columns the user sizes, only the title follows the new width and the others
    // keep theirs.
    if (m_columns.multipleResizableColumns) {
        widenTitleToTheEdge();
        return;
    }
    if (m_columns.columns().size() <= 1) {
        m_columns.sizeLastColumnToFit();
    } else {
        // The minimum is set before the fitting, so that it is in force when the widths are shared
        // out.
        m_columns.setMinWidthOfTitleColumn();
        m_columns.sizeToFit();
    }
    const QList<ColumnSet::Column>& columns = m_columns.columns();
    const QScopedValueRollback<bool> applying(m_applyingWidths, true);
    // The header can hold fewer sections than the column set has columns, so both counts limit the
    // loop.
    for (int i = 0; i < columns.size() && i < header()->count(); ++i)
        if (columns[i].width > 0) header()->resizeSection(i, int(std::lround(columns[i].width)));
}
