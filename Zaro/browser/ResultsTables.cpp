/*
 * Shows lists of records as striped, sortable tables and adds in-place renaming and column
 * switching for search results. The model's data source holds the rows and the sort state, the
 * column set holds the columns and their widths, and applyColumns carries the latter into the
 * model, the delegates and the header. Header clicks sort through the model and then refresh the
 * indicator. Mouse and key events are filtered first for flag clicks, delayed renames and Quick
 * Look before Qt's own handling. Two flags guard against feedback: one while widths are applied,
 * one while an event must not start a rename.
 */
#include "Zaro/browser/ResultsTables.h"

#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/ListCells.h"
#include "Zaro/browser/RecordContextMenu.h"
#include "Zaro/browser/StripedViews.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/DelayedPerform.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Keys.h"
#include "platform/gui/QuickLookController.h"
#include "platform/gui/ViewExtensions.h"

#include <QtCore/QScopedValueRollback>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace {
constexpr int kLocationTag = 13; // the "location" column
}

void PlainCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Without the focus state the style draws no focus frame around the current cell.
    option->state &= ~QStyle::State_HasFocus;
}

// Cells without marks are left to Qt's painting; marked ones have their background drawn by the
// style and their text by a QTextLayout, since the style cannot mark parts of a text.
void PlainCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                      const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TableItemModel*>(index.model());
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QList<QPair<int, int>> ranges;
    // The cast gives null for any other kind of model, and the column is checked against the
    // identifiers before it is used as an index; in both cases the text is simply drawn unmarked.
    if (m_highlighter && model && index.column() < model->columnIdentifiers().size() &&
        !opt.text.isEmpty())
        ranges = m_highlighter(model->columnIdentifiers().at(index.column()), opt.text);
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(2, 0, -2, 0);
    QString text = opt.text;
    const QFontMetrics metrics(opt.font);
    if (!ranges.isEmpty() && metrics.horizontalAdvance(text) > textRect.width()) {
        // Cut at the tail: the marks that stay whole before the ellipsis.
        text = metrics.elidedText(text, Qt::ElideRight, textRect.width());
        // U+2026 is the ellipsis that elidedText appends, so it does not count as kept text. If 10
        // characters remain including it, kept is 9: a mark at 6 of length 3 stays (9 <= 9), one
        // at 7 of length 3 is dropped.
        const qsizetype kept = text.endsWith(QChar(0x2026)) ? text.size() - 1 : text.size();
        QList<QPair<int, int>> visible;
        for (const auto& range : std::as_const(ranges))
            if (range.first + range.second <= kept) visible << range;
        ranges = visible;
    }
    // Tested after the cut, so a text whose marks all fell behind the ellipsis also takes the
    // plain path.
    if (ranges.isEmpty()) {
        QStyledItemDelegate::paint(painter, opt, index);
        return;
    }
    // With the text cleared the style paints just the ground and selection; otherwise the text
    // would appear twice.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    // The matches on a marker ground under the text.
    QTextLayout layout(text, opt.font);
    QTextLine line = layOutMarkedLine(layout, ranges, textRect.width());
    const double x = (opt.displayAlignment & Qt::AlignRight)
                         ? textRect.right() - line.naturalTextWidth()
                     : (opt.displayAlignment & Qt::AlignHCenter)
                         ? textRect.center().x() - line.naturalTextWidth() / 2
                         : textRect.left();
    const double y = textRect.top() + (textRect.height() - line.height()) / 2;
    painter->save();
    painter->setPen(opt.state & QStyle::State_Selected
                        ? opt.palette.color(QPalette::HighlightedText)
                        : opt.palette.color(QPalette::Text));
    layout.draw(painter, QPointF(x, y));
    painter->restore();
}

// Draws the cell's number as an outlined bar. Values outside 0 to 1 are clamped, and data that is
// no number converts to 0 and leaves the bar empty.
void SignalDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const double value = std::clamp(index.data().toDouble(), 0.0, 1.0);
    // Leaves a strip 6 high in the middle: at a row height of 24, 24 / 2 - 3 = 9 comes off above
    // and below. A cell 60 wide gives a frame 52 wide and a bar of at most 50, so the value 0.5
    // fills 25.
    const QRect frame =
        option.rect.adjusted(4, option.rect.height() / 2 - 3, -4, -(option.rect.height() / 2 - 3));
    if (frame.width() <= 0 || frame.height() <= 0) return;
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->setBrush(Qt::NoBrush);
    // One less in width and height, because drawRect with a one-pixel pen covers an extra pixel to
    // the right and below.
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    QRect bar = frame.adjusted(1, 1, -1, -1);
    bar.setWidth(int(bar.width() * value));
    painter->fillRect(bar, option.state & QStyle::State_Selected
                               ? option.palette.color(QPalette::HighlightedText)
                               : option.palette.color(QPalette::Highlight));
    painter->restore();
}

// ------------------------------------------------------------ record tables

RecordTableView::RecordTableView(QWidget* parent) : QTableView(parent)
{
    setModel(&m_model);
    m_model.setView(this);
    // Rows of 24 points hold one line: the name without its location.
    setProperty("resultsList", false);
    StripedViews::setStripesEnabled(this, true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(24);
    // Qt's sorting off first: it also makes the header unclickable.
    setSortingEnabled(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            &RecordTableView::headerClicked);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
                const QStringList& identifiers = m_model.columnIdentifiers();
                // Stores only widths the user dragged. Changes made while columns are applied, and
                // those of stretched or fixed sections, come from the layout and would overwrite
                // the chosen width.
                if (m_applyingWidths || section < 0 || section >= identifiers.size() ||
                    horizontalHeader()->sectionResizeMode(section) != QHeaderView::Interactive)
                    return;
                m_columns.setWidthOfColumn(identifiers.at(section), size);
            });
    // The column set keeps no sorting of its own here; it asks the data source each time, so the
    // two cannot drift apart.
    m_columns.currentSorting = [this] {
        return std::pair<int, bool>(int(m_model.dataSource().sorting()),
                                    m_model.dataSource().isSortingReverse());
    };
    // Terms of the last search are marked in the titles.
    m_titleCell.setWildcardHighlighter([this](const QString& title) {
        const DataSource& source = m_model.dataSource();
        return source.shouldHighlightWildcards(0x01) ? source.highlightWildcards(title)
                                                     : QList<QPair<int, int>>();
    });
    m_plainCell.setHighlighter([this](const QString& identifier, const QString& text) {
        // Each searchable column is tied to the scope bit under which the data source is asked; a
        // column not listed here keeps scope 0 and is never marked.
        unsigned scope = 0;
        if (identifier == u"comment")
            scope = 0x08;
        else if (identifier == u"path")
            scope = 0x02;
        else if (identifier == u"url")
            scope = 0x04;
        else if (identifier.startsWith(u"kMD"))
            scope = 0x10;
        const DataSource& source = m_model.dataSource();
        return scope && source.shouldHighlightWildcards(scope) ? source.highlightWildcards(text)
                                                               : QList<QPair<int, int>>();
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Without an action set through setupSeeTableWithAction a double click sends nothing.
        if (index.isValid() && !m_doubleAction.isEmpty())
            platform::ActionRouter::shared().sendAction(m_doubleAction, nullptr, this, window());
    });
}

RecordTableView::~RecordTableView()
{
    // The model is a member and goes before the QTableView base does, so the view lets go of it
    // while both are still whole.
    setModel(nullptr);
}

// Rebuilds the table from the column set. The model gets its columns first, because the header has
// sections to size only once the model reports them; the indicator comes last, as it looks up a
// section by identifier.
void RecordTableView::applyColumns()
{
    const QScopedValueRollback<bool> applying(m_applyingWidths, true);
    m_model.setColumns(m_columns.columns());
    for (int i = 0; i < m_columns.columns().size(); ++i) {
        const ColumnSet::Column& column = m_columns.columns()[i];
        QAbstractItemDelegate* cell = &m_plainCell;
        // The identifier counts before the cell kind: a "titleLocation" column gets the title cell
        // whatever its kind. The delegates are members shared by columns, and the view does not
        // take ownership of them.
        if (column.identifier == u"signal")
            cell = &m_signalDelegate;
        else if (column.identifier.startsWith(u"title"))
            cell = &m_titleCell;
        else if (column.cell == ColumnCellKind::Flags)
            cell = &m_flagsCell;
        else if (column.cell == ColumnCellKind::Label)
            cell = &m_labelCell;
        setItemDelegateForColumn(i, cell);
        // A width of 0 or less means none is stored, and the section keeps its present size.
        if (column.width > 0) horizontalHeader()->resizeSection(i, int(column.width));
        horizontalHeader()->setSectionResizeMode(
            i, column.resizable || column.identifier.startsWith(u"title") ? QHeaderView::Interactive
                                                                          : QHeaderView::Fixed);
    }
    const int title = m_model.columnOfIdentifier(QStringLiteral("titleLocation"));
    // Replaces the interactive mode the loop has just given this column, so it must follow the
    // loop.
    if (title >= 0) horizontalHeader()->setSectionResizeMode(title, QHeaderView::Stretch);
    updateColumnIndicator();
}

void RecordTableView::setupSeeTableWithAction(const QString& action)
{
    // applyColumns sets the same guard again, but its rollback restores the value it found, true,
    // so the resizing below is still not taken for the user's.
    const QScopedValueRollback<bool> applying(m_applyingWidths, true);
    verticalHeader()->setDefaultSectionSize(24);
    m_doubleAction = action;
    applyColumns();
    const int signal = m_model.columnOfIdentifier(QStringLiteral("signal"));
    if (signal >= 0) {
        horizontalHeader()->setSectionResizeMode(signal, QHeaderView::Fixed);
        horizontalHeader()->resizeSection(signal, 60);
    }
    // The last column fills the width; a fixed relevance column at the end
    // leaves that to the title.
    const int last = m_model.columnCount() - 1;
    // With the columns title, url, signal both values are 2: the title stretches and signal stays
    // 60 wide. With signal, title, url the last is 2 and signal 0, so url fills the rest.
    if (last >= 0 && last == signal) {
        const int title = m_model.columnOfIdentifier(QStringLiteral("title"));
        if (title >= 0) horizontalHeader()->setSectionResizeMode(title, QHeaderView::Stretch);
    } else {
        horizontalHeader()->setStretchLastSection(true);
    }
}

void RecordTableView::updateColumnIndicator()
{
    const DataSource& source = m_model.dataSource();
    // The column set is brought up to date before its highlighted column is read for the header.
    m_columns.updateColumnIndicator(int(source.sorting()), source.isSortingReverse());
    const int section = m_model.columnOfIdentifier(m_columns.highlightedColumn());
    // When the highlighted column is not among those shown, the arrow is hidden rather than left
    // on an old section.
    horizontalHeader()->setSortIndicatorShown(section >= 0);
    if (section >= 0)
        horizontalHeader()->setSortIndicator(
            section, source.isSortingReverse() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void RecordTableView::headerClicked(int section)
{
    const bool sorted = m_model.clickColumn(section);
    // Sorting moves the current row, so the table scrolls after it.
    if (sorted && currentIndex().isValid()) scrollTo(currentIndex());
    updateColumnIndicator();
    // The rows moved under the selection: whoever follows it looks again.
    if (sorted)
        platform::NotificationCenter::defaultCenter().postNotificationName(
            QStringLiteral("NSTableViewSelectionDidChangeNotification"), this);
}

// Lets the model react and then adjusts the view; the bits are passed on so that the caller learns
// what changed.
unsigned RecordTableView::reloadViewAfterOperation(quint32 operation,
                                                   const QList<KRecord*>& records)
{
    const unsigned bits = m_model.reloadAfterOperation(operation, records);
    // A selection is a set of rows, so after a removal it would point at whatever records moved
    // up. Other row changes keep it, and a plain redraw is asked for only when nothing was
    // cleared.
    if ((bits & (KReloadRows | KReloadTree)) &&
        (operation == KOperationDelete || operation == KOperationEmptyTrash))
        clearSelection();
    else if (bits & KReloadRedraw)
        viewport()->update();
    return bits;
}

bool RecordTableView::invalidateKBase(KRecordBase* base)
{
    // When no listed record belonged to the database, the selection is left as it is.
    if (!m_model.removeRecordsOfKBase(base)) return false;
    clearSelection();
    return true;
}

QList<qsizetype> RecordTableView::selectedRowList() const
{
    QList<qsizetype> rows;
    if (!selectionModel()) return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows promises no order, so rows picked as 5, 2, 9 are returned as 2, 5, 9, in list
    // order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<KRecord*> RecordTableView::selectedRecords(bool includingNodes) const
{
    return m_model.dataSource().selectedRecords(selectedRowList(), includingNodes);
}

bool RecordTableView::hasSelectedRecords(bool includingNodes) const
{
    return m_model.dataSource().hasSelectedRecords(selectedRowList(), includingNodes);
}

unsigned RecordTableView::numberOfSelectedRecords(bool includingNodes) const
{
    return m_model.dataSource().numberOfSelectedRecords(selectedRowList(), includingNodes);
}

// Collects the rows into one selection and applies it in a single step, so followers hear of one
// change. An empty result clears the selection.
void RecordTableView::selectRecords(const QList<KRecord*>& records)
{
    QItemSelection selection;
    for (qsizetype row : m_model.dataSource().rowsOfRecords(records)) {
        const QModelIndex index = m_model.index(int(row), 0);
        // Column 0 is enough, since the Rows flag below widens each index to its whole row.
        selection.select(index, index);
    }
    selectionModel()->select(selection,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Beeps both when nothing is selected and when the data source cannot write the rows.
void RecordTableView::copy(QObject*)
{
    const QList<qsizetype> rows = selectedRowList();
    if (rows.isEmpty()) {
        platform::beep();
        return;
    }
    if (!m_model.dataSource().writeRows(rows, *platform::Pasteboard::generalPasteboard()))
        platform::beep();
}

void RecordTableView::willPopUpContextMenu(QMenu* menu)
{
    if (!menu) return;
    // What the window answers for a results table is the table's own
    // selection; the database is that of the listed records.
    const QList<KRecord*> selection = selectedRecords();
    // If the source's database is not a KBase2, the cast hands the preparer null along with the
    // records.
    if (!selection.isEmpty())
        RecordContextMenu::shared().prepareContextualMenuWithSelection(
            menu, selection, nullptr, dynamic_cast<KBase2*>(m_model.dataSource().kbase()));
    else
        RecordContextMenu::shared().prepareContextualMenu(menu);
}

void RecordTableView::contextMenuEvent(QContextMenuEvent* event)
{
    RecordViewClicks::popUpContextMenu(*this, event,
                                       [this](QMenu* menu) { willPopUpContextMenu(menu); });
}

void RecordTableView::mousePressEvent(QMouseEvent* event)
{
    // Reset at each press, so a release that never arrived cannot swallow a later one.
    m_flagPressed = false;
    const QModelIndex flags = RecordViewClicks::flagsClicked(
        *this, m_model.columnOfIdentifier(QStringLiteral("flags")), *event);
    if (flags.isValid()) {
        // The flag changes; the selection does not.
        m_flagPressed = true;
        RecordViewClicks::clickFlags(*this, flags, event->position());
        event->accept();
        return;
    }
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    QTableView::mousePressEvent(event);
    m_model.dataSource().autoreleasePboard();
    const QModelIndex clicked = indexAt(event->position().toPoint());
    // Posted after the base has handled the press, so observers find the new selection. A click
    // below the rows reports -1 for both row and column.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("TableViewClickedNotification"), this,
        {{QStringLiteral("row"), clicked.isValid() ? clicked.row() : -1},
         {QStringLiteral("column"), clicked.isValid() ? clicked.column() : -1}});
}

void RecordTableView::mouseReleaseEvent(QMouseEvent* event)
{
    // QTableView never saw the press on the flag, so it must not see the matching release either.
    if (m_flagPressed) {
        m_flagPressed = false;
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void RecordTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Swallowed here so that doubleClicked is not emitted and a quick second click on a flag does
    // not send the double-click action.
    if (RecordViewClicks::flagsClicked(*this, m_model.columnOfIdentifier(QStringLiteral("flags")),
                                       *event)
            .isValid()) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// ----------------------------------------------------------- search results

SearchResultsView::SearchResultsView(QWidget* parent, platform::DelayedPerform* delays)
    : RecordTableView(parent), m_delays(delays ? delays : &platform::DelayedPerform::shared())
{
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The header's menu is the columns menu its owner sets (setViewMenu).
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                if (QMenu* menu = platform::contextualMenu(horizontalHeader()))
                    platform::ActionRouter::shared().popUpContextMenu(
                        menu, this, horizontalHeader()->mapToGlobal(at));
            });
}

SearchResultsView::~SearchResultsView()
{
    // Delayed calls refer to this view, so they are withdrawn before it goes.
    m_delays->cancelAll(this);
}

void SearchResultsView::setLocalSearch(bool on)
{
    m_localSearch = on;
    // The location line names the database only for a search of all.
    setProperty("globalSearch", !on);
}

void SearchResultsView::setSearchDataSource()
{
    // The drag and drop setup belongs to this call, not to the constructor; columns are applied at
    // the end, once the source is marked sortable.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    verticalHeader()->setDefaultSectionSize(24);
    m_model.changeList([](DataSource& source) {
        source.setSortable(true);
        source.setCanDrag(true);
    });
    applyColumns();
}

bool SearchResultsView::isRenamePending() const
{
    return m_delays->isPending(const_cast<SearchResultsView*>(this),
                               RecordViewClicks::kRenameAction);
}

void SearchResultsView::cancelDelayedRename()
{
    m_delays->cancel(this, RecordViewClicks::kRenameAction);
}

// Starts renaming in the title cell. It refuses unless renaming is on, no event is being passed to
// the base, exactly one row is selected, its record is writable and the "titleLocation" column is
// shown.
bool SearchResultsView::editSelection()
{
    if (!m_renamable || m_blockEdit) return false;
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.size() != 1) return false;
    KRecord* record = m_model.recordForIndex(rows.first());
    if (!record || KRecord::selectionIsReadOnly({record})) return false;
    const int column = m_model.columnOfIdentifier(QStringLiteral("titleLocation"));
    if (column < 0) return false;
    // A rename still waiting would otherwise fire after this one has opened the editor.
    cancelDelayedRename();
    const QModelIndex index = m_model.index(rows.first().row(), column);
    setCurrentIndex(index);
    // An explicit edit call opens the editor even though the table has NoEditTriggers, which rules
    // out only editing that Qt starts by itself.
    edit(index);
    return true;
}

void SearchResultsView::mousePressEvent(QMouseEvent* event)
{
    cancelDelayedRename();
    const int title = m_model.columnOfIdentifier(QStringLiteral("titleLocation"));
    const QModelIndex index = indexAt(event->position().toPoint());
    // Runs before the base handles the press, so titleClicked still finds the selection as it was
    // before the click. Other buttons, selection or menu modifiers and other columns do not lead
    // to a rename.
    if (m_renamable && event->button() == Qt::LeftButton &&
        !platform::selectionOrMenuModifiersPressed(platform::standardModifierFlags(event)) &&
        index.isValid() && index.column() == title)
        RecordViewClicks::titleClicked(*this, index, event->position(), m_titleCell, *m_delays,
                                       [this] { editSelection(); });
    // The base handles the press (flags, selection, drags) without renaming.
    m_blockEdit = true;
    RecordTableView::mousePressEvent(event);
    m_blockEdit = false;
}

void SearchResultsView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    RecordTableView::closeEditor(editor, hint);
    // Brings the keyboard back to the table after an edit, so that arrow keys and Return work on
    // the rows again.
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
}

void SearchResultsView::keyPressEvent(QKeyEvent* event)
{
    // Any key withdraws a rename that a click has left waiting; otherwise the editor could open in
    // the middle of keyboard navigation.
    cancelDelayedRename();
    if (QuickLookController::sharedController()->handleKeyDown(this, event)) return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The editor's own Return comes here after it committed.
        if (!isEditing()) editSelection();
        // Return is taken even when no rename could start, so it does not travel on to the base or
        // the parent.
        event->accept();
        return;
    }
    // While the table handles the key editSelection refuses, so a change of selection cannot open
    // an editor.
    m_blockEdit = true;
    QTableView::keyPressEvent(event);
    m_blockEdit = false;
}

SearchResultsView::ColumnItemState SearchResultsView::validateColumnItem(int itemTag) const
{
    ColumnItemState state;
    // Menu item tags are one above column tags: item 14 stands for column 13, the location, which
    // is shown as disabled.
    state.checked = m_columns.visibleColumnWithTag(itemTag - 1);
    state.enabled = itemTag - 1 != kLocationTag;
    return state;
}

// Shows or hides a column and lays the table out again; false, with a beep, for the location
// column or when the column set refuses.
bool SearchResultsView::toggleColumn(int itemTag)
{
    const int tag = itemTag - 1;
    if (tag == kLocationTag) {
        platform::beep();
        return false;
    }
    // The width is handed over first, as it may have changed since the last toggle and the columns
    // are fitted below.
    m_columns.visibleWidth = viewport()->width();
    if (!m_columns.toggleColumnWithTag(tag, false, SortModeTable::Results)) {
        platform::beep();
        return false;
    }
    m_columns.sizeToFit();
    applyColumns();
    return true;
}

void SearchResultsView::toggleColumn(QObject* sender)
{
    // A sender that is not an ActionItem carries no tag and is ignored.
    if (auto* item = qobject_cast<platform::ActionItem*>(sender)) toggleColumn(item->tag());
}

// ------------------------------------------------------------ plain results

void ResultsView::keyPressEvent(QKeyEvent* event)
{
    // Quick Look sees the key first; the table gets only what it leaves.
    if (QuickLookController::sharedController()->handleKeyDown(this, event)) return;
    RecordTableView::keyPressEvent(event);
}
