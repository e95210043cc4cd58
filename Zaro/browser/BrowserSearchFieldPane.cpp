/*
 * Swaps the results table into a splitter and back out. show() picks one host from the placement:
 * either addSearchView() trades places with a pane, or the table is inserted into
 * browserSplitView. m_replaced and m_in record which it was, and hide() reads them to undo it.
 * m_visible pairs the two calls: a second show() only updates the strings, and hide() without a
 * successful show() does nothing.
 */
#include "Zaro/browser/BrowserSearchFieldPane.h"

#include "Zaro/browser/ResultsTables.h"
#include "platform/gui/CollapsableSplitView.h"

#include "platform/NotificationCenter.h"

#include <QtWidgets/QSplitter>

namespace {
const QString kClicked = QStringLiteral("TableViewClickedNotification");
}

SearchResultsPane::SearchResultsPane(SearchResultsView* results) : m_results(results) {}

bool SearchResultsPane::addSearchView(QWidget* results, QWidget* pane, QSplitter* splitView)
{
    if (!results || !pane || !splitView) return false;
    const int at = splitView->indexOf(pane);
    // The pane must be a direct child of the splitter; nothing has been touched yet, so false
    // means no change.
    if (at < 0) return false;
    // Read before the swap and set again at the end, because hiding and showing children makes the
    // splitter share out its space anew.
    const QList<int> sizes = splitView->sizes();
    results->setGeometry(pane->geometry());
    splitView->replaceWidget(at, results);
    // The pane waits hidden in the window until it comes back.
    pane->hide();
    // replaceWidget() leaves the old widget without a parent, so the window becomes its owner
    // while it waits.
    pane->setParent(splitView->window());
    results->show();
    splitView->setSizes(sizes);
    return true;
}

bool SearchResultsPane::removeSearchView(QWidget* results, QWidget* pane, QSplitter* splitView)
{
    // Expects the state addSearchView() leaves behind: the results in the splitter and the pane
    // out of it.
    if (!results || !pane || !splitView || splitView->indexOf(pane) >= 0) return false;
    const int at = splitView->indexOf(results);
    if (at < 0) return false;
    const QList<int> sizes = splitView->sizes();
    pane->setGeometry(results->geometry());
    splitView->replaceWidget(at, pane);
    results->hide();
    results->setParent(splitView->window());
    pane->show();
    splitView->setSizes(sizes);
    return true;
}

void SearchResultsPane::show(const Placement& placement, const Panes& panes,
                             const QStringList& strings)
{
    // Stored before the early return, so a repeated search while visible still updates
    // searchStrings().
    m_strings = strings;
    if (m_visible || !m_results) return;
    m_results->setLocalSearch(placement.localSearch);
    const int mode = placement.mode;
    m_replaced = nullptr;
    m_in = nullptr;
    if ((mode == 5 || mode == 6) && panes.threePaneScrollView && panes.threePaneSplitView) {
        if (addSearchView(m_results, panes.threePaneScrollView, panes.threePaneSplitView)) {
            m_replaced = panes.threePaneScrollView;
            m_in = panes.threePaneSplitView;
        }
    } else if (mode == 2 && panes.columnViewContainer) {
        // splitView is not tested here; when it is null, addSearchView() returns false and m_in
        // stays null.
        if (addSearchView(m_results, panes.columnViewContainer, panes.splitView)) {
            m_replaced = panes.columnViewContainer;
            m_in = panes.splitView;
        }
    } else if (mode == 3 && !placement.sideBySide && panes.splitListScrollView) {
        if (addSearchView(m_results, panes.splitListScrollView, panes.splitView)) {
            m_replaced = panes.splitListScrollView;
            m_in = panes.splitView;
        }
    } else if (CollapsableSplitView* split = panes.browserSplitView) {
        // Reached when none of the swap conditions hold, for example in mode 5 without its split
        // view. m_replaced stays null, which is how hide() tells this case from a swap.
        if (split->indexOf(m_results) < 0) split->insertWidget(0, m_results);
        m_results->show();
        split->setDividerStyle(2);
        split->setDividerThickness(0);
        split->setVertical(false, kPaneHeight);
        split->adjustSubviews();
        m_in = split;
    }
    // No host took the table, so m_visible stays false and a later show() tries again.
    if (!m_in) return;
    // Without a content pane the table has room for the extended set.
    m_results->columnSet().visibleWidth = m_results->viewport()->width();
    m_results->columnSet().setSearchColumnsForKeys(
        placement.extendedColumnsKey, placement.splitColumnsKey, !placement.hasContentPane);
    m_results->applyColumns();
    if (placement.hasContentPane && placement.clickObserver) {
        m_observer = placement.clickObserver;
        QObject* observer = placement.clickObserver;
        platform::NotificationCenter::defaultCenter().addObserver(
            observer, kClicked, m_results, [observer](const platform::Notification& note) {
                // The method is called by name, so the observer must declare it invokable with
                // this signature; the direct call runs before the notification handler returns.
                QMetaObject::invokeMethod(observer, "selectionDidChange", Qt::DirectConnection,
                                          Q_ARG(QObject*, note.object));
            });
    }
    m_visible = true;
}

void SearchResultsPane::hide(const Panes& panes)
{
    if (!m_visible || !m_results) return;
    if (m_observer)
        platform::NotificationCenter::defaultCenter().removeObserver(m_observer, kClicked,
                                                                     m_results);
    m_observer = nullptr;
    m_results->tableModel().changeList([](DataSource& source) { source.removeAllRecords(); });
    if (m_replaced && m_in) {
        removeSearchView(m_results, m_replaced, m_in);
    } else if (CollapsableSplitView* split = panes.browserSplitView;
               split && split->indexOf(m_results) >= 0) {
        m_results->hide();
        // Moving the table to the window takes it out of the split view but keeps it owned for the
        // next show().
        m_results->setParent(split->window());
        split->adjustSubviews();
    }
    m_replaced = nullptr;
    m_in = nullptr;
    m_visible = false;
}
