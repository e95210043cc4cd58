// The panes of the browser window: how the split views are arranged per
// mode, the three-pane list, the wide-screen toggle, the layout keys and
// the constraints on the dividers.
#include "Zaro/browserwindow/ContentsBrowser.h"

#include "platform/gui/ViewExtensions.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/views/ColumnBrowserView.h"
#include "Zaro/browser/views/ListView.h"
#include "platform/NotificationCenter.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/UserDefaults.h"
#include "platform/gui/WindowSettings.h"

#include <QtWidgets/QHeaderView>

#include <cmath>

namespace {
// Arranges the window's split views for the selected mode and keeps their sizes in the user
// defaults. adjustSplitView() sets up the outer split, while showThreePaneView() wraps the content
// pane in a nested split with a list beside it, or takes that split down again.
// saveViewAttributes() writes pane sizes under keys that depend on the mode and the current
// orientation, so it has to run before either of them changes. The remaining methods answer the
// split views' questions about collapsing, resizing and how far a divider may travel.
platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
} // namespace

// The constant is given for 72 dots per inch and scaled to the screen, so at 144 dpi the result is
// twice the constant. Without a usable dpi the constant is returned unscaled.
double ContentsBrowser::defaultPaneSize() const
{
    const int dpi = logicalDpiX();
    return dpi > 0 ? std::round(kDefaultPaneSize * dpi / 72.0) : kDefaultPaneSize;
}

// A missing key gives the default size, but a stored 0 is returned as 0 unless zeroIsDefault is
// set. The three-pane callers set it, so a list saved with no extent comes back at the default
// size.
double ContentsBrowser::storedSize(const QString& name, bool zeroIsDefault) const
{
    const QString key = keyForView(name);
    if (!defaults().objectForKey(key).isValid()) return defaultPaneSize();
    const double size = double(defaults().integerForKey(key, qint64(defaultPaneSize())));
    if (zeroIsDefault && size <= 0) return defaultPaneSize();
    return size;
}

// Handles modes 2, 3 and 5. Setting a split "vertical" means panes side by side with widths as
// sizes; otherwise they are stacked and the sizes are heights.
void ContentsBrowser::adjustSplitView(unsigned mode)
{
    CollapsableSplitView* split = splitView();
    auto stored = [this](const QString& name) {
        // Unlike storedSize(), an absent key yields 0 here; the default size travels separately as
        // the last argument of setVertical().
        return double(defaults().integerForKey(keyForView(name), 0));
    };
    split->setDividerStyle(CollapsableSplitView::ThinDivider);
    switch (mode) {
    case 2:
        split->setVertical(false, stored(QStringLiteral("SplitColumnTopSize")), kNarrowBorder,
                           defaultPaneSize());
        break;
    case 3:
        // Side by side is the default until toggleWideScreen() has stored a choice. Each
        // orientation has its own size key, so a width is not reused as a height.
        if (defaults().boolForKey(keyForWideScreen(QStringLiteral("WideScreenSplitPref")), true)) {
            splitListView()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            split->setVertical(true, stored(QStringLiteral("SplitLeftSize")), kWideBorder,
                               defaultPaneSize());
        } else {
            splitListView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            split->setVertical(false, stored(QStringLiteral("SplitTopSize")), kNarrowBorder,
                               defaultPaneSize());
        }
        splitListView()->setIndentation(16);
        splitListView()->sizeToFit();
        break;
    case 5:
        splitListView()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        split->setVertical(true, stored(QStringLiteral("ThreePaneLeftSize")), kWideBorder,
                           defaultPaneSize());
        splitListView()->setIndentation(16);
        break;
    // Other modes, 6 among them, leave before adjustSubviews() and keep the orientation and sizes
    // the split already has.
    default:
        return;
    }
    split->adjustSubviews();
}

std::pair<unsigned, bool> ContentsBrowser::sortable3PaneSettings(unsigned mode) const
{
    // The left list sorts as its settings say: the tag list in mode 6, the
    // database (else the defaults) otherwise.
    if (mode == 6) return {ListView::tagsViewSorting(), ListView::tagsViewReverseSorting()};
    if (KBase2* base = kbase()) return {unsigned(base->sorting()), base->reverseSorting()};
    ZaroPreferences& preferences = ZaroPreferences::standardPreferences();
    // A negative preference is raised to 0 before the cast; -1 would otherwise turn into a huge
    // unsigned value.
    return {unsigned(std::max(0, preferences.sorting())), preferences.reverseSorting()};
}

// Picks the target in the same order as sortable3PaneSettings(), so a sorting written here is read
// back from the same place: tag list, then database, then preferences.
void ContentsBrowser::setSortable3PaneSettings(unsigned mode, unsigned sorting, bool reverse)
{
    if (mode == 6)
        ListView::setTagsViewSorting(sorting, reverse);
    else if (KBase2* base = kbase())
        base->setSorting(int(sorting), reverse);
    else
        ZaroPreferences::standardPreferences().setSorting(int(sorting), reverse);
}

// Whether _threePaneSplitView exists decides the work: it is built when wanted and absent, removed
// when unwanted and present, and refreshed when present and update is set. Asking to show an
// existing pane without update changes nothing.
void ContentsBrowser::showThreePaneView(bool show, unsigned mode, bool vertical, bool update)
{
    const bool ignoreUmlauts = ZaroPreferences::standardPreferences().sortingIgnoresUmlauts();
    KBase2* base = kbase();
    auto leftSorting = [&] { return sortable3PaneSettings(mode); };
    if (show && !_threePaneSplitView) {
        QWidget* content = contentPane();
        _threePaneListView = new ListView;
        _threePaneListView->setObjectName(QStringLiteral("threePaneListView"));
        _threePaneListView->setupDisplayingNumberOfChilds(false);
        _threePaneListView->setIndentation(0);
        _threePaneListView->setRootIsDecorated(false);
        _threePaneListView->setItemsExpandable(false);
        platform::setViewMenu(_threePaneListView, actionMenu());
        platform::setViewMenu(_threePaneListView->header(), columnsMenu());
        _threePaneSplitView = new CollapsableSplitView;
        _threePaneSplitView->setObjectName(QStringLiteral("threePaneSplitView"));
        _threePaneSplitView->setDividerStyle(CollapsableSplitView::ThinDivider);
        _threePaneSplitView->setDelegate(this);
        _threePaneSplitView->setVertical(vertical);
        // The slot has to be looked up while the content pane is still in the outer split, because
        // it moves into the new split just below. If it isn't found, slot 1 is used.
        const int at = splitView()->indexOf(content);
        splitView()->replaceWidget(at < 0 ? 1 : at, _threePaneSplitView);
        _threePaneSplitView->addWidget(_threePaneListView);
        _threePaneSplitView->addWidget(content);
        // Qt hides a widget when it gets a new parent, so the moved pane must be shown explicitly.
        content->show();
        _threePaneSplitView->show();
        splitView()->adjustSubviews();
        // The saved size is applied only after the new split has its place in the outer one and
        // that one has been laid out.
        const double size = storedSize(vertical ? QStringLiteral("ThreePaneWideSize")
                                                : QStringLiteral("ThreePaneTopSize"),
                                       true);
        _threePaneSplitView->setVertical(vertical, size, 0, defaultPaneSize());
        _threePaneSplitView->setSizeName(QString());
        _threePaneSplitView->adjustSubviews();
        _threePaneListView->setHeaderShown(true);
        // Mode 6 has its own column set whatever the orientation. Otherwise the side-by-side list
        // uses the simple columns and the stacked one the default columns, each under its own key.
        if (mode == 6)
            _threePaneListView->setColumnsForKey(keyForView(QStringLiteral("TagViewColumns")),
                                                 ColumnSet::defaultTagColumns(), !isReadOnly());
        else if (vertical)
            _threePaneListView->setColumnsForKey(keyForView(QStringLiteral("ThreePaneWideColumns")),
                                                 ColumnSet::simpleDefaultColumns(), !isReadOnly());
        else
            _threePaneListView->setColumnsForKey(keyForView(QStringLiteral("ThreePaneColumns")),
                                                 ColumnSet::defaultColumns(), !isReadOnly());
        // The list only borrows the model, which _threePaneDataSource owns. Taking the pane down
        // therefore detaches the model before the source is reset.
        _threePaneListView->setItemModel(_threePaneDataSource.get());
        connectList(_threePaneListView);
        const auto [sorting, reverse] = leftSorting();
        // With the extra list in place, _dataSource feeds the groups on the left, so it takes
        // their sorting instead of the container's.
        _dataSource.setSorting(sorting, reverse, ignoreUmlauts);
    } else if (!show && _threePaneSplitView) {
        // Without the extra list, _dataSource goes back to the container's own sorting, or to the
        // preferences when there is no container.
        KRecord* container = record();
        _dataSource.setSorting(container ? container->sorting()
                                         : unsigned(ZaroPreferences::standardPreferences().sorting()),
                               container ? container->reverseSorting()
                                         : ZaroPreferences::standardPreferences().reverseSorting(),
                               ignoreUmlauts);
        // Signals and notifications are cut before the model is taken away, so that emptying the
        // list isn't handled as a change of selection by the user.
        _threePaneListView->disconnect(this);
        platform::NotificationCenter::defaultCenter().removeObserver(this, QString(), _threePaneListView);
        _threePaneListView->setItemModel(nullptr);
        QWidget* content = contentPane();
        const int at = splitView()->indexOf(_threePaneSplitView);
        // The content pane must be back in the outer split before the nested one is deleted, since
        // deleting a Qt widget deletes its children too.
        splitView()->replaceWidget(at < 0 ? 1 : at, content);
        content->show();
        splitView()->adjustSubviews();
        delete _threePaneSplitView.data();
        // The list went with its parent split. Other methods test both pointers to see whether the
        // pane exists, so both must be null from here on.
        _threePaneSplitView = nullptr;
        _threePaneListView = nullptr;
        _threePaneDataSource.reset();
    } else if (show && update) {
        const auto [sorting, reverse] = leftSorting();
        _dataSource.setSorting(sorting, reverse, ignoreUmlauts);
        updateThreePaneView(mode, vertical);
    }
}

// Applies orientation, size and columns to an existing pane; also used by toggleWideScreen() after
// the preference has been flipped.
void ContentsBrowser::updateThreePaneView(unsigned mode, bool vertical)
{
    if (!_threePaneSplitView) return;
    // Switched off before the columns are swapped, so that the change made here isn't stored as
    // the user's own arrangement.
    _threePaneListView->setAutosaveColumns(false);
    const double size = storedSize(vertical ? QStringLiteral("ThreePaneWideSize")
                                            : QStringLiteral("ThreePaneTopSize"),
                                   true);
    _threePaneSplitView->setVertical(vertical, size, 0, defaultPaneSize());
    _threePaneSplitView->adjustSubviews();
    if (mode == 6)
        _threePaneListView->setColumnsForKey(keyForView(QStringLiteral("TagViewColumns")),
                                             ColumnSet::defaultTagColumns(), !isReadOnly());
    else if (vertical)
        _threePaneListView->setColumnsForKey(keyForView(QStringLiteral("ThreePaneWideColumns")),
                                             ColumnSet::simpleDefaultColumns(), !isReadOnly());
    else
        _threePaneListView->setColumnsForKey(keyForView(QStringLiteral("ThreePaneColumns")),
                                             ColumnSet::defaultColumns(), !isReadOnly());
    _threePaneListView->updateColumnIndicator();
    updateThreePaneColumns(mode);
}

// In modes other than 5 the groups list has column 12 hidden, whatever the list beside it shows.
void ContentsBrowser::updateThreePaneColumns(unsigned mode)
{
    if (!_threePaneListView) return;
    // The groups list shows the flags when the records beside it do.
    splitListView()->showColumnWithTag(mode == 5 && _threePaneListView->showsColumnWithTag(12), 12, false);
}

// The new orientation is the opposite of what is on screen, not of the stored preference. Mode 3
// turns the outer split, mode 5 only the nested one, and other modes are left alone.
void ContentsBrowser::toggleWideScreen()
{
    if (_selectedView == 3) {
        const bool vertical = !splitView()->isVertical();
        // Must come before the turn, because the key is chosen by the current orientation: a list
        // 300 wide is stored as SplitLeftSize, and after the turn its height would go to
        // SplitTopSize.
        saveViewAttributes();
        showSearchResults(false, {}, false);
        splitListView()->setAutosaveColumns(false);
        // adjustSplitView() reads this preference to choose the orientation, so it has to be
        // written first.
        defaults().setBool(vertical, keyForWideScreen(QStringLiteral("WideScreenSplitPref")));
        adjustSplitView(3);
        if (vertical)
            applyListColumns(splitListView(), QStringLiteral("VerticalSplit"), {});
        else
            applyListColumns(splitListView(), QStringLiteral("HorizontalSplit"), ColumnSet::defaultColumns());
        splitListView()->updateColumnIndicator();
    } else if (_selectedView == 5 && _threePaneSplitView) {
        const bool vertical = !_threePaneSplitView->isVertical();
        saveViewAttributes();
        defaults().setBool(vertical, keyForWideScreen(QStringLiteral("WideScreen3PanePref")));
        updateThreePaneView(5, vertical);
    }
}

// Measures the live widgets and stores their extents under the keys that the setup methods read.
// The window's own attributes are saved in each mode, even one without a case here.
void ContentsBrowser::saveViewAttributes()
{
    auto store = [this](const QString& name, double extent) {
        defaults().setInteger(qint64(std::trunc(extent)), keyForView(name));
    };
    auto extentOf = [](const QWidget* pane, bool vertical) {
        return double(vertical ? pane->width() : pane->height());
    };
    switch (_selectedView) {
    case 2: {
        // When the search results have taken the place of the column view, they fill the top pane
        // and their height is measured instead.
        QWidget* pane = isInWindow(_columnViewContainer) ? _columnViewContainer.data()
                                                          : static_cast<QWidget*>(searchResults());
        store(QStringLiteral("SplitColumnTopSize"), extentOf(pane, false));
        platform::setStringArray(columnView()->browser().persistentHierarchy(),
                                 keyForView(QStringLiteral("ColumnViewHierarchy")));
        break;
    }
    case 3:
        if (splitView()->isVertical()) {
            store(QStringLiteral("SplitLeftSize"), extentOf(splitListView(), true));
        } else {
            QWidget* pane = isInWindow(splitListView()) ? static_cast<QWidget*>(splitListView())
                                                        : static_cast<QWidget*>(searchResults());
            store(QStringLiteral("SplitTopSize"), extentOf(pane, false));
        }
        break;
    case 5:
    case 6:
        // A list that is hidden or out of the window has no meaningful extent, so the sizes stored
        // earlier are kept.
        if (_threePaneListView && isInWindow(_threePaneListView)) {
            store(_selectedView == 6 ? QStringLiteral("ThreePaneRightSize") : QStringLiteral("ThreePaneLeftSize"),
                  extentOf(splitListView(), true));
            if (_threePaneSplitView->isVertical())
                store(QStringLiteral("ThreePaneWideSize"), extentOf(_threePaneListView, true));
            else
                store(QStringLiteral("ThreePaneTopSize"), extentOf(_threePaneListView, false));
        }
        break;
    default:
        break;
    }
    saveViewAttributesOfWindow();
}

// A detached widget is its own window and fails the test. isHidden() covers only an explicit hide,
// so a view in a window that isn't shown yet still counts.
bool ContentsBrowser::isInWindow(const QWidget* view) const
{
    return view && view->window() == this && !view->isHidden();
}

// --- Split-view delegate ----------------------------------------------------------------------------

QAbstractItemView* ContentsBrowser::tableViewForSplitView(CollapsableSplitView* view)
{
    if (view == browserSplitView()) return searchResults();
    // The null check matters: without a nested split both pointers would be null and compare
    // equal.
    if (view && view == _threePaneSplitView)
        return _searchVisible ? static_cast<QAbstractItemView*>(searchResults()) : _threePaneListView.data();
    return nullptr;
}

bool ContentsBrowser::splitViewCanCollapseSubview(CollapsableSplitView* view, int index)
{
    (void)index;
    return view == browserSplitView() || (view && view == _threePaneSplitView);
}

int ContentsBrowser::splitViewShouldCollapse(CollapsableSplitView* view)
{
    // While the nested split exists, the outer one answers kNotFound, which names no subview.
    if (view == splitView() && _threePaneSplitView) return int(kNotFound);
    if (view == browserSplitView()) {
        // Collapsing this split amounts to closing the search results, so the search state is
        // updated along with the divider.
        showSearchResults(false, {}, true);
        return 0;
    }
    return 0;
}

void ContentsBrowser::splitViewResizeSubviewsWithOldSize(CollapsableSplitView* view, const QSize& old)
{
    view->resizeTwoSubviewsWithOldSize(old, view == splitView() && _selectedView == 6);
}

double ContentsBrowser::splitViewConstrainMinCoordinate(CollapsableSplitView* view, double proposed, int index)
{
    // In mode 6 the outer split keeps kWideBorder on the left and, in the maximum below,
    // kNarrowBorder on the right. This test comes first because the general limits would give
    // other borders.
    if (view == splitView() && _selectedView == 6) return std::max(proposed, kWideBorder);
    if (view && view == _threePaneSplitView && view->isVertical()) return std::max(proposed, kThreePaneMinimum);
    if (index == 0)
        if (QAbstractItemView* table = tableViewForSplitView(view))
            return CollapsableSplitView::constrainMinCoordinate(proposed, 1, table);
    return proposed;
}

double ContentsBrowser::splitViewConstrainMaxCoordinate(CollapsableSplitView* view, double proposed, int index)
{
    (void)index;
    if (view == splitView() && _selectedView == 6) return std::min(proposed, double(view->width()) - kNarrowBorder);
    if (view == splitView() || view == browserSplitView() || (view && view == _threePaneSplitView)) {
        // The border is what remains for the pane behind the divider: with a width of 1000 and a
        // border of 200, the divider would stop at 800.
        if (view->isVertical()) return std::min(proposed, double(view->width()) - kWideBorder);
        return std::min(proposed, double(view->height()) - kNarrowBorder);
    }
    return proposed;
}

double ContentsBrowser::splitViewConstrainSplitPosition(CollapsableSplitView* view, double proposed, int index)
{
    // Only the first divider is fitted to a table, and which table depends on whether the search
    // results are showing. Without one the proposed position stands.
    if (index == 0)
        if (QAbstractItemView* table = tableViewForSplitView(view)) return view->constrainSplitPosition(proposed, table);
    return proposed;
}

// --- Search results pane --------------------------------------------------------------------------------

