/*
 * Keeps a row of columns in a horizontal splitter inside a scroll area. The wanted widths in
 * m_widths run parallel to m_columns, and layoutColumns turns them into displayed sizes without
 * changing them. Adding, removing, resizing and renaming all end in that layout, while a user's
 * drag goes the other way: the displayed sizes become the wanted ones and are saved in the user
 * defaults.
 */
#include "platform/gui/DragAndDropBrowser.h"

#include "platform/UserDefaults.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/WindowSettings.h"

#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>

#include <algorithm>
#include <numeric>

DragAndDropBrowser::DragAndDropBrowser(QWidget* parent) : QScrollArea(parent)
{
    // layoutColumns sizes the splitter itself; a resizable widget would be fitted by the scroll
    // area instead.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    setWidget(m_splitter);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        // Only moves made by the user may become wanted widths, so those arising during
        // layoutColumns are ignored.
        if (m_laying) return;
        m_widths = m_splitter->sizes();
        layoutColumns();
        saveColumnWidths();
    });
}

DragAndDropBrowser::~DragAndDropBrowser()
{
    // Only the column objects are deleted here; their widgets are children of the splitter and go
    // with it when the base class is destroyed.
    qDeleteAll(m_columns);
}

void DragAndDropBrowser::addColumn(DragAndDropBrowserColumn* column)
{
    if (!column || m_columns.contains(column)) return;
    m_columns << column;
    QWidget* widget = column->columnWidget();
    widget->setMinimumWidth(kMinColumnWidth);
    m_splitter->addWidget(widget);
    const int index = int(m_columns.size()) - 1;
    // Must follow each append to m_columns, since both lists share indexes. The layout then has to
    // come before scrolling, or the scroll range would not include the new column.
    m_widths << savedWidth(index);
    layoutColumns();
    scrollColumnToVisible(index);
    emit columnsChanged();
}

void DragAndDropBrowser::removeColumnsAfter(int index)
{
    bool changed = false;
    // An index of 1 with four columns removes the last two; any negative index removes all.
    while (m_columns.size() > std::max(0, index + 1)) {
        DragAndDropBrowserColumn* column = m_columns.takeLast();
        m_widths.removeLast();
        // The widget goes first, because the column is needed to reach it.
        delete column->columnWidget();
        delete column;
        changed = true;
    }
    if (!changed) return;
    layoutColumns();
    emit columnsChanged();
}

DragAndDropBrowserColumn* DragAndDropBrowser::columnAt(int index) const
{
    return m_columns.value(index);
}

int DragAndDropBrowser::indexOfColumn(const DragAndDropBrowserColumn* column) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i] == column) return i;
    return -1;
}

// Searches from the right, so a selection left in an earlier column does not hide a deeper one.
// The -1 for no selection makes selectedMatrix return null.
int DragAndDropBrowser::selectedColumn() const
{
    for (int i = int(m_columns.size()) - 1; i >= 0; --i)
        if (m_columns[i]->numberOfSelectedCells() > 0) return i;
    return -1;
}

DragAndDropBrowserColumn* DragAndDropBrowser::selectedMatrix() const
{
    return m_columns.value(selectedColumn());
}

int DragAndDropBrowser::numberOfSelectedCells() const
{
    DragAndDropBrowserColumn* matrix = selectedMatrix();
    return matrix ? matrix->numberOfSelectedCells() : 0;
}

void DragAndDropBrowser::setMaxVisibleColumns(int count)
{
    m_maxVisible = std::max(1, count);
    layoutColumns();
}

int DragAndDropBrowser::columnWidth(int index) const
{
    return m_widths.value(index);
}

void DragAndDropBrowser::setColumnWidth(int index, int width)
{
    if (index < 0 || index >= m_columns.size()) return;
    m_widths[index] = std::max(kMinColumnWidth, width);
    layoutColumns();
}

void DragAndDropBrowser::layoutColumns()
{
    // The content is as wide as its columns and at least the view; no
    // column is narrower than the view holds at the visible maximum. The
    // last column takes what the others leave of the view.
    const int view = viewport()->width();
    // With a view of 900 and at most 3 visible columns the minimum is 300. Two columns wanting 180
    // each become 300, and with the handle of 1 the total is 601, so the last one grows by 299 to
    // 599.
    const int minimum = std::max(kMinColumnWidth, m_maxVisible > 0 ? view / m_maxVisible : 0);
    QList<int> sizes = m_widths;
    for (int& size : sizes)
        size = std::max(size, minimum);
    const int handles = m_splitter->handleWidth() * std::max<int>(0, int(sizes.size()) - 1);
    int total = std::accumulate(sizes.begin(), sizes.end(), 0) + handles;
    if (total < view && !sizes.isEmpty()) {
        sizes.last() += view - total;
        total = view;
    }
    m_laying = true;
    // The splitter is resized before the sizes are set, because setSizes shares out only the width
    // it already has.
    m_splitter->resize(std::max(total, view), std::max(1, viewport()->height()));
    m_splitter->setSizes(sizes);
    m_laying = false;
}

void DragAndDropBrowser::scrollColumnToVisible(int index)
{
    QWidget* widget = m_columns.value(index) ? m_columns[index]->columnWidget() : nullptr;
    if (!widget) return;
    ensureWidgetVisible(widget, 0, 0);
    // Goes to the very end, so that no part of the last column is left out of view on the right.
    if (index == lastColumn()) horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
}

QMenu* DragAndDropBrowser::contextualMenu()
{
    if (!m_menu) return nullptr;
    willPopUpContextMenu(m_menu);
    return m_menu;
}

void DragAndDropBrowser::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = contextualMenu()) {
        platform::ActionRouter::shared().popUpContextMenu(menu, this, event->globalPos());
        event->accept();
        return;
    }
    QScrollArea::contextMenuEvent(event);
}

void DragAndDropBrowser::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutColumns();
}

// Replaces the current widths with those stored under the new name; with an empty name each column
// returns to 180.
void DragAndDropBrowser::setColumnsAutosaveName(const QString& name)
{
    m_autosaveName = name;
    for (int i = 0; i < m_widths.size(); ++i)
        m_widths[i] = savedWidth(i);
    layoutColumns();
}

int DragAndDropBrowser::savedWidth(int index) const
{
    if (m_autosaveName.isEmpty()) return kDefaultColumnWidth;
    const QVariantList widths = platform::UserDefaults::standardUserDefaults()
                                    .arrayForKey(platform::headerStateKey(m_autosaveName));
    bool ok = false;
    const int width = widths.value(index).toInt(&ok);
    // A missing entry, one that is not a number or a width under 60 falls back to 180.
    return ok && width >= kMinColumnWidth ? width : kDefaultColumnWidth;
}

void DragAndDropBrowser::saveColumnWidths() const
{
    if (m_autosaveName.isEmpty()) return;
    // Starts from the stored array so that widths of columns not open now survive: with five
    // stored and two open, only the first two entries change.
    QVariantList widths = platform::UserDefaults::standardUserDefaults().arrayForKey(
        platform::headerStateKey(m_autosaveName));
    const QList<int> sizes = m_widths;
    for (int i = 0; i < sizes.size(); ++i) {
        while (widths.size() <= i)
            widths << kDefaultColumnWidth;
        widths[i] = sizes[i];
    }
    platform::UserDefaults::standardUserDefaults().setObject(
        widths, platform::headerStateKey(m_autosaveName));
}
