#pragma once
// Where a browser window shows its search results: the results table takes
// the place of one of the window's panes until the search is cleared, then
// the former occupant gets its place back. The window calls show() and
// hide() with its split views; this object remembers what it replaced.
//
// By view mode: in modes 5 and 6 (with the three-pane list) the results
// replace the three-pane list inside threePaneSplitView; in mode 2 the
// column browser's container in splitView; in mode 3 stacked the split
// list's scroll view in splitView; otherwise (modes 0 and 1, mode 3 side by
// side) they become the upper pane of browserSplitView, 226 points high.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

class CollapsableSplitView;
class QObject;
class QSplitter;
class QWidget;
class SearchResultsView;

class SearchResultsPane {
public:
    static constexpr int kPaneHeight = 226;

    // The window's panes (any may be null where the mode has none).
    struct Panes {
        CollapsableSplitView* browserSplitView = nullptr;
        QSplitter* splitView = nullptr;
        QSplitter* threePaneSplitView = nullptr;
        QWidget* threePaneScrollView = nullptr;
        QWidget* columnViewContainer = nullptr;
        QWidget* splitListScrollView = nullptr;
    };
    struct Placement {
        int mode = 0;
        bool sideBySide = true;      // mode 3: the list beside the content
        bool hasContentPane = false; // the extended column set without one
        bool localSearch = false;    // the window has a database
        // The results' column keys (the window's "SearchPaneColumnsNoSplit"
        // and "SearchPaneColumnsSplit").
        QString extendedColumnsKey = QStringLiteral("SearchPaneColumnsNoSplit");
        QString splitColumnsKey = QStringLiteral("SearchPaneColumnsSplit");
        // With a content pane, clicks in the results reach this object's
        // invokable selectionDidChange(QObject*) (the window).
        QObject* clickObserver = nullptr;
    };

    // results is the table itself (its own scroll area).
    explicit SearchResultsPane(SearchResultsView* results);

    bool isVisible() const { return m_visible; }
    const QStringList& searchStrings() const { return m_strings; }
    // The pane the results stand in for (null: an own pane of browserSplitView).
    QWidget* replacedPane() const { return m_replaced; }

    // Shows the results (nothing more when already shown) and keeps the strings.
    void show(const Placement& placement, const Panes& panes, const QStringList& strings);
    // Empties the results and puts the former occupant back.
    void hide(const Panes& panes);

    // The results take the pane's place (and frame) in the split view, when
    // the pane is in it; and back.
    static bool addSearchView(QWidget* results, QWidget* pane, QSplitter* splitView);
    static bool removeSearchView(QWidget* results, QWidget* pane, QSplitter* splitView);

private:
    QPointer<SearchResultsView> m_results;
    QPointer<QWidget> m_replaced;
    QPointer<QSplitter> m_in;
    QPointer<QObject> m_observer;
    QStringList m_strings;
    bool m_visible = false;
};
