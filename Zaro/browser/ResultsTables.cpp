#include "Zaro/browser/ResultsTables.h"

#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>

#include <algorithm>

void PlainCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~QStyle::State_HasFocus;
}

void SignalDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const double value = std::clamp(index.data().toDouble(), 0.0, 1.0);
    const QRect frame = option.rect.adjusted(4, option.rect.height() / 2 - 3, -4,
                                             -(option.rect.height() / 2 - 3));
    if (frame.width() <= 0 || frame.height() <= 0) return;
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    QRect bar = frame.adjusted(1, 1, -1, -1);
    bar.setWidth(int(bar.width() * value));
    painter->fillRect(bar, option.state & QStyle::State_Selected
                               ? option.palette.color(QPalette::HighlightedText)
                               : option.palette.color(QPalette::Highlight));
    painter->restore();
}

SearchResultsView::SearchResultsView(QWidget* parent) : QTableView(parent)
{
    setModel(&m_model);
    m_model.setView(this);
    // Rows of 24 points hold one line: the name without its location.
    setProperty("resultsList", false);
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(24);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    setSortingEnabled(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            &SearchResultsView::headerClicked);
    m_columns.currentSorting = [this] {
        return std::pair<int, bool>(int(m_model.dataSource().sorting()),
                                    m_model.dataSource().isSortingReverse());
    };
}

SearchResultsView::~SearchResultsView()
{
    setModel(nullptr);
}

void SearchResultsView::setSearchDataSource()
{
    setDragEnabled(true);
    verticalHeader()->setDefaultSectionSize(24);
    m_model.changeList([](DataSource& source) {
        source.setSortable(true);
        source.setCanDrag(true);
    });
    applyColumns();
}

void SearchResultsView::setupSeeTable()
{
    verticalHeader()->setDefaultSectionSize(24);
    applyColumns();
    const int signal = m_model.columnOfIdentifier(QStringLiteral("signal"));
    if (signal >= 0) {
        horizontalHeader()->setSectionResizeMode(signal, QHeaderView::Fixed);
        horizontalHeader()->resizeSection(signal, 60);
    }
    horizontalHeader()->setStretchLastSection(true);
}

void SearchResultsView::applyColumns()
{
    m_model.setColumns(m_columns.columns());
    for (int i = 0; i < m_columns.columns().size(); ++i) {
        const TableColumn& column = m_columns.columns()[i];
        QAbstractItemDelegate* cell = &m_plainCell;
        if (column.identifier == u"signal") cell = &m_signalDelegate;
        else if (column.identifier.startsWith(u"title")) cell = &m_titleCell;
        else if (column.cell == ColumnCellKind::Flags) cell = &m_flagsCell;
        else if (column.cell == ColumnCellKind::Label) cell = &m_labelCell;
        setItemDelegateForColumn(i, cell);
        if (column.width > 0) horizontalHeader()->resizeSection(i, int(column.width));
        horizontalHeader()->setSectionResizeMode(
            i, column.resizable || column.identifier.startsWith(u"title") ? QHeaderView::Interactive
                                                                          : QHeaderView::Fixed);
    }
    const int title = m_model.columnOfIdentifier(QStringLiteral("titleLocation"));
    if (title >= 0) horizontalHeader()->setSectionResizeMode(title, QHeaderView::Stretch);
    updateColumnIndicator();
}

void SearchResultsView::updateColumnIndicator()
{
    const DataSource& source = m_model.dataSource();
    m_columns.updateColumnIndicator(int(source.sorting()), source.isSortingReverse());
    const int section = m_model.columnOfIdentifier(m_columns.highlightedColumn());
    horizontalHeader()->setSortIndicatorShown(section >= 0);
    if (section >= 0)
        horizontalHeader()->setSortIndicator(section, source.isSortingReverse() ? Qt::DescendingOrder
                                                                                : Qt::AscendingOrder);
}

void SearchResultsView::headerClicked(int section)
{
    if (m_model.clickColumn(section) && currentIndex().isValid()) scrollTo(currentIndex());
    updateColumnIndicator();
}

bool SearchResultsView::editSelection()
{
    if (!m_renamable || m_blockEdit) return false;
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.size() != 1) return false;
    KRecord* record = m_model.recordForIndex(rows.first());
    if (!record || KRecord::selectionIsReadOnly({record})) return false;
    const int column = m_model.columnOfIdentifier(QStringLiteral("titleLocation"));
    if (column < 0) return false;
    const QModelIndex index = m_model.index(rows.first().row(), column);
    setCurrentIndex(index);
    edit(index);
    return true;
}

unsigned SearchResultsView::reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records)
{
    const unsigned bits = m_model.reloadAfterOperation(operation, records);
    if ((bits & (KReloadRows | KReloadTree)) &&
        (operation == KOperationDelete || operation == KOperationEmptyTrash))
        clearSelection();
    else if (bits & KReloadRedraw)
        viewport()->update();
    return bits;
}

bool SearchResultsView::invalidateKBase(KRecordBase* base)
{
    if (!m_model.removeRecordsOfKBase(base)) return false;
    clearSelection();
    return true;
}

void SearchResultsView::keyPressEvent(QKeyEvent* event)
{
    if (state() != QAbstractItemView::EditingState &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        editSelection();
        return;
    }
    m_blockEdit = true;
    QTableView::keyPressEvent(event);
    m_blockEdit = false;
}
