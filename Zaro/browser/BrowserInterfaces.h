#pragma once
// What windows and record views answer about their records, and the bits
// through which items, data sources and views tell what a change needs:
// after each database change the reload queue asks every window that shows
// the database, the window its record views, each view the root item of its
// data source.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

class KBase2;
class KRecord;
class ManagerItem;
class PboardRecords;
class QObject;

enum KReloadBits : unsigned {
    KReloadRedraw = 1, // titles, counts, icons or flags changed: redraw the rows
    KReloadRows = 2,   // children were removed or must be re-sorted: reload the rows
    KReloadTree = 4,   // an item dropped its loaded children: rebuild the view
};

// The groups of operation codes the pass tells apart.
namespace KReloadOperations {
inline bool isStructuralMove(quint32 op)
{
    return op == 3 || op == 4 || op == 5 || op == 6 || op == 25;
}
inline bool isAddition(quint32 op)
{
    return op == 2 || op == 7 || op == 9;
}
inline bool isDeletion(quint32 op)
{
    return op == 10 || op == 11;
}
} // namespace KReloadOperations

// Windows answer the reload pass through KBaseWindow (Zaro/gui/KBaseWindow.h).

// Posted by name (with the view as object) when the selection of the shown
// content changes: the grid views, the cover flow and the browser window's
// content pane post it; the browser window and the selection observer
// listen.
inline const QString kContentSelectionDidChangeNotification =
    QStringLiteral("ContentSelectionDidChangeNotification");

// A record view (list, outline, column browser, icon view).
class BrowserView {
public:
    virtual ~BrowserView() = default;
    // The record of the last selected row or cell, or null.
    virtual KRecord* selectedRecord() = 0;
    // Without nodes, groups and other nodes are left out; with minimum
    // cover, records whose ancestor is selected too.
    virtual QList<KRecord*> selectedRecordsIncludingNodes(bool includingNodes,
                                                           bool minimumCover) = 0;
    virtual QList<ManagerItem*> selectedItemsIncludingNodes(bool includingNodes,
                                                            bool minimumCover) = 0;
    virtual bool hasSelectedRecordsIncludingNodes(bool includingNodes)
    {
        return numberOfSelectedRecordsIncludingNodes(includingNodes) > 0;
    }
    virtual unsigned numberOfSelectedRecordsIncludingNodes(bool includingNodes)
    {
        return unsigned(selectedRecordsIncludingNodes(includingNodes, false).size());
    }
    virtual unsigned numberOfSelectedRecords() { return numberOfSelectedRecordsIncludingNodes(true); }
    // The rows, cells or items shown.
    virtual unsigned numberOfBrowserItems() = 0;
    virtual unsigned reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                              const QList<KRecord*>& selection) = 0;
    // Rebuilds the view; with invalidate the data source first drops its
    // tree.
    virtual void reloadAll(bool invalidate, quint32 operation, const QList<KRecord*>& selection,
                           const QList<KRecord*>& oldSelection) = 0;
    // The outline or table data source (both derive from PboardRecords).
    virtual PboardRecords* dataSource() = 0;
    // Starts renaming the selected row or cell in place.
    virtual void editSelection(QObject* sender) = 0;
};

// --- Sorting from a list's header ---------------------------------------------
// A window that sorts its record views itself (the browser window, the
// history panel): a header click of one of its lists asks it.
class SortingWindow {
public:
    virtual ~SortingWindow() = default;
    virtual void setSorting(unsigned mode, bool reverse, bool ignoreUmlauts, QObject* view) = 0;
};
