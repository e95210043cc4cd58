// The browser window's search: the field in its toolbar runs the term
// search of the window's database into the results table, which takes the
// place the mode gives it until the search is cleared.
#include "Zaro/browserwindow/ContentsBrowser.h"

#include "Zaro/browser/BrowserSearchField.h"
#include "Zaro/browser/BrowserSearchFieldPane.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/views/ColumnBrowserView.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Sheets.h"
#include "platform/gui/StringTables.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolBar>

namespace {

// The view of a page in a split view of its own, so the results can stand
// above it in the modes without a split.
CollapsableSplitView* wrapInSplitView(QWidget* view, const QString& name)
{
    QWidget* page = view ? view->parentWidget() : nullptr;
    auto* layout = page ? qobject_cast<QBoxLayout*>(page->layout()) : nullptr;
    if (!layout) return nullptr;
    const int at = layout->indexOf(view);
    if (at < 0) return nullptr;
    auto* split = new CollapsableSplitView(page);
    split->setObjectName(name);
    split->setOrientation(Qt::Vertical);
    split->setChildrenCollapsible(false);
    layout->insertWidget(at, split);
    split->addWidget(view);
    return split;
}

} // namespace

void ContentsBrowser::setupSearchResultsColumns()
{
    // The table's own columns: the name (with the location) and the score.
    auto fixed = [](const char* identifier, const char* title, double width, bool resizable) {
        ColumnSet::Column column;
        column.identifier = QString::fromLatin1(identifier);
        column.title = platform::localizedStringInTable(nullptr, QString::fromLatin1(title));
        column.width = width;
        column.minWidth = resizable ? 60 : width;
        column.resizable = resizable;
        return column;
    };
    ColumnSet& columns = searchResults()->columnSet();
    columns.addColumn(fixed("titleLocation", "Name", 220, true));
    columns.addColumn(fixed("signal", "Score", 60, false));
}

void ContentsBrowser::wrapForSearch()
{
    _listSearchSplit = wrapInSplitView(listView(), QStringLiteral("listSearchSplitView"));
    _iconSearchSplit = wrapInSplitView(findChild<QScrollArea*>(QStringLiteral("iconScrollView")),
                                       QStringLiteral("iconSearchSplitView"));
}

void ContentsBrowser::buildSearchField()
{
    // The toolbar shows it (its "searchField" item); until then the window
    // keeps it.
    _searchField = new BrowserSearchField(this);
    _searchField->setObjectName(QStringLiteral("search"));
    _searchField->setMaximumWidth(240);

    // The scope of a search in the selection: the selected records, else
    // the shown container.
    auto scope = [this] {
        QList<KRecord*> records = selectedRecordsForView(nullptr);
        if (records.isEmpty())
            if (KRecord* container = record()) records << container;
        return records;
    };
    BrowserSearchField::FindTerm find =
        BrowserSearchField::databaseFindTerm(searchResults(), [this] { return kbase(); }, scope);
    _searchField->setFindTerm([this, find](const BrowserSearchField::Search& search) {
        std::optional<QStringList> strings = find(search);
        // A search asked for with Return that found nothing says so.
        if (!strings && search.fromField && !search.term.trimmed().isEmpty() && kbase()) {
            platform::AlertRequest alert;
            alert.title = platform::localizedStringInTable(nullptr, QStringLiteral("Search"));
            alert.message = platform::localizedStringInTable(nullptr, QStringLiteral("No items found!"));
            alert.defaultButton = platform::localizedStringInTable(nullptr, QStringLiteral("OK"));
            alert.style = platform::AlertRequest::Informational;
            platform::beginAlertSheet(this, alert, [](int) {});
        }
        return strings;
    });
    _searchField->didSearch = [this](const QStringList& strings) {
        showSearchResults(true, strings, false);
        // The status line tells of the search at once, not with the next
        // selection.
        setStatusForRecord(nullptr, searchResults());
    };
    _searchField->didClearSearchField = [this] { showSearchResults(false, {}, true); };
    _searchField->searchKBase = [this] { return kbase(); };
    _searchField->saveSearchWithTerm = [this](const BrowserSearchField::SavedSearch& saved) {
        TermSearch search;
        search.term = saved.term;
        search.comparison = saved.comparison;
        search.within = saved.within;
        search.label = saved.label;
        search.checked = saved.checked;
        search.locked = saved.locked;
        search.unread = saved.unread;
        saveSearch(search, saved.group);
    };
    _searchPane = std::make_unique<SearchResultsPane>(searchResults());
}

bool ContentsBrowser::canSaveSearch() const
{
    KBase2* database =
        kbaseForSavedSearch(_searchField && !_searchField->searchGlobal() ? record() : nullptr);
    return _searchField && !_searchField->text().trimmed().isEmpty() && database &&
           !database->readOnly();
}

void ContentsBrowser::saveSearch()
{
    if (_searchField) _searchField->saveSearch(record());
}

QWidget* ContentsBrowser::toolbarViewForKey(const QString& key) const
{
    if (key == QLatin1String("search")) return _searchField;
    return nullptr;
}

void ContentsBrowser::showSearchResults(bool show, const QStringList& strings, bool updateSelection)
{
    if (show == _searchVisible && (!show || strings == _searchStrings)) return;
    if (!_searchPane) return;
    if (show && !_searchVisible) {
        // The split the results go above: the page's own in modes 0 and 1.
        CollapsableSplitView* split = _selectedView == 0   ? _listSearchSplit.data()
                                      : _selectedView == 1 ? _iconSearchSplit.data()
                                                           : browserSplitView();
        SearchResultsPane::Panes panes;
        panes.browserSplitView = split;
        panes.splitView = splitView();
        panes.threePaneSplitView = _threePaneSplitView;
        panes.threePaneScrollView = _threePaneListView;
        panes.columnViewContainer = _columnViewContainer;
        panes.splitListScrollView = splitListView();
        SearchResultsPane::Placement placement;
        placement.mode = int(_selectedView);
        placement.sideBySide = splitView()->isVertical();
        placement.hasContentPane = isSplitView();
        placement.localSearch = kbase() != nullptr;
        placement.clickObserver = this;
        _searchPane->show(placement, panes, strings);
        _searchVisible = _searchPane->isVisible();
        _searchShownIn = split;
    } else if (show) {
        // New results in the pane already shown.
        _searchPane->show({}, {}, strings);
    } else {
        SearchResultsPane::Panes panes;
        panes.browserSplitView = _searchShownIn ? _searchShownIn.data() : browserSplitView();
        _searchPane->hide(panes);
        _searchVisible = false;
        _searchShownIn = nullptr;
        // Clearing from elsewhere empties the field too.
        if (_searchField && !_searchField->text().isEmpty()) _searchField->clear();
    }
    _searchStrings = _searchVisible ? strings : QStringList();
    if (updateSelection) selectionDidChangeInView(nullptr, true);
}
