/*
 * Builds the browser window and switches its record views between list, icons, columns, split,
 * three panes and tags. The views take turns on one item model, _dataSource, and the window
 * remembers its container as two IDs that it looks up again when needed. setRecord is the main
 * path: it detaches the old view, changes the root, picks the mode through selectBrowserView, sets
 * the sorting, loads the view and stores the mode. Views must let go of their items before the
 * tree changes or goes away, which orders the steps in setRecord, selectBrowserView,
 * invalidateKBase and the closing methods.
 */
#include "Zaro/browserwindow/ContentsBrowser.h"

#include "Zaro/browser/BrowserSearchField.h"
#include "Zaro/browser/BrowserSearchFieldPane.h"
#include "Zaro/browser/RecordContextMenu.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/StripedViews.h"
#include "Zaro/browser/views/ColumnBrowserView.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/browser/views/ThumbnailMatrix.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/gui/SelectionObserver.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/EmptyTabView.h"
#include "platform/DelayedPerform.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/gui/SegmentedControl.h"
#include "platform/gui/StringTables.h"
#include "platform/gui/ViewExtensions.h"
#include "platform/gui/WindowSettings.h"

#include "ui_ContentsBrowser.h"

#include <QtGui/QActionGroup>
#include <QtGui/QCloseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

// --- The shell -------------------------------------------------------------------------------------

namespace {
// Not owned; while it is null, shared() answers with a plain fallback shell, so callers need no
// null test.
ContentsBrowserShell* s_shell = nullptr;
}

ContentsBrowserShell& ContentsBrowserShell::shared()
{
    static ContentsBrowserShell fallback;
    return s_shell ? *s_shell : fallback;
}

void ContentsBrowserShell::setShared(ContentsBrowserShell* shell) { s_shell = shell; }

QString ContentsBrowserShell::selectorOfCommand(Command command)
{
    switch (command) {
    case Command::ReplicateContent:
        return QStringLiteral("replicateContent:");
    case Command::DuplicateContent:
        return QStringLiteral("duplicateContent:");
    case Command::NewGroup:
        return QStringLiteral("newGroup:");
    case Command::NewContent:
        return QStringLiteral("newContent:");
    case Command::DoubleClickOpen:
        return QStringLiteral("doubleClickOpen:");
    case Command::ExportFiles:
        return QStringLiteral("exportFiles:window:");
    case Command::SynchronizeFiles:
        return QStringLiteral("synchronizeFiles:window:");
    }
    return QString();
}

void ContentsBrowserShell::perform(Command command, QObject* sender, ContentsBrowser* window)
{
    platform::ActionRouter& router = platform::ActionRouter::shared();
    QObject* delegate = router.applicationDelegate();
    // With no application delegate the command is dropped without a log line; the log below is for
    // a delegate that does not answer the selector.
    if (!delegate) return;
    // Without the program's shell the delegate finds the window by the
    // sender.
    QString selector = selectorOfCommand(command);
    // Only the part up to the first colon is kept for the two file commands: "exportFiles:window:"
    // becomes "exportFiles" and then "exportFiles:", which takes the sender alone.
    if (command == Command::ExportFiles || command == Command::SynchronizeFiles)
        selector = selector.section(u':', 0, 0) + u':';
    if (!router.sendAction(selector, delegate, sender, window))
        platform::log(QStringLiteral("%1: the application answers no %2")
                          .arg(window ? window->objectName() : QString(), selector));
}

void ContentsBrowserShell::removeWindowController(ContentsBrowser* window)
{
    platform::ActionRouter::shared().setWindowController(window, nullptr);
}

void ContentsBrowserShell::selectionDidChangeInWindow(QWidget* window)
{
    SelectionObserver::sharedObserver().update(window);
}

void ContentsBrowserShell::lockSelectionObserver() { SelectionObserver::sharedObserver().lock(); }
void ContentsBrowserShell::unlockSelectionObserver() { SelectionObserver::sharedObserver().unlock(); }

// --- Record views that are no list ----------------------------------------------------------------

namespace {

// The icon view answers for its selection itself; its reloads go through
// the window's model, which owns the tree the view shows.
class IconViewAdaptor : public BrowserView {
public:
    // Keeps a plain pointer and a reference and owns neither, so the adaptor must not be used
    // after the view or the window's model is gone.
    IconViewAdaptor(ThumbnailMatrix* view, OutlineItemModel& model) : m_view(view), m_model(model) {}
    KRecord* selectedRecord() override { return m_view->selectedRecord(); }
    QList<ManagerItem*> selectedItemsIncludingNodes(bool includingNodes, bool minimumCover) override
    {
        return m_view->selectedItemsIncludingNodes(includingNodes, minimumCover);
    }
    QList<KRecord*> selectedRecordsIncludingNodes(bool includingNodes, bool minimumCover) override
    {
        return m_view->selectedRecordsIncludingNodes(includingNodes, minimumCover);
    }
    unsigned numberOfSelectedRecordsIncludingNodes(bool includingNodes) override
    {
        return m_view->numberOfSelectedRecordsIncludingNodes(includingNodes);
    }
    unsigned numberOfBrowserItems() override { return m_view->numberOfBrowserItems(); }
    unsigned reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                      const QList<KRecord*>& selection) override
    {
        // The model reloads first because the view needs its answer bits to decide what to redraw.
        // Both answers are joined at the end, so the caller also learns what the model reported.
        const unsigned bits = m_model.reloadAfterOperation(operation, records);
        // A reload can leave the model with another root item; the view gets the data source again
        // only when its own root no longer matches.
        if (m_view->root() != m_model.dataSource().rootItem()) m_view->setDataSource(&m_model.dataSource());
        return m_view->applyReload(operation, bits, selection) | bits;
    }
    void reloadAll(bool invalidate, quint32, const QList<KRecord*>& selection,
                   const QList<KRecord*>& oldSelection) override
    {
        // The order matters: the model rebuilds its tree, the view then takes the new root, and
        // only after that can the selection be looked up in it.
        m_model.reloadAll(invalidate);
        m_view->setDataSource(&m_model.dataSource());
        m_view->reloadAll(selection, oldSelection);
    }
    PboardRecords* dataSource() override { return &m_model.dataSource(); }
    void editSelection(QObject* sender) override { m_view->editSelection(sender); }

private:
    ThumbnailMatrix* m_view;
    OutlineItemModel& m_model;
};

class ColumnViewAdaptor : public BrowserView {
public:
    ColumnViewAdaptor(ColumnBrowserView* view, OutlineItemModel& model) : m_view(view), m_model(model) {}
    KRecord* selectedRecord() override { return m_view->browser().selectedRecord(); }
    // The minimum-cover argument has no effect here, since the column browser is asked with
    // includingNodes alone.
    QList<KRecord*> selectedRecordsIncludingNodes(bool includingNodes, bool) override
    {
        return m_view->browser().selectedRecordsIncludingNodes(includingNodes);
    }
    QList<ManagerItem*> selectedItemsIncludingNodes(bool includingNodes, bool) override
    {
        // The list holds one item at most. It stays empty when nothing is selected, when the item
        // has no record, or when the record is a node and nodes are not wanted.
        QList<ManagerItem*> items;
        if (ManagerItem* item = m_view->browser().selectedItem();
            item && item->record() && (includingNodes || !item->record()->isNode()))
            items << item;
        return items;
    }
    unsigned numberOfBrowserItems() override
    {
        // A negative count is raised to 0 before the cast; -1 would otherwise turn into 4294967295
        // where unsigned has 32 bits.
        return unsigned(std::max(0, m_view->browser().numberOfBrowserItems()));
    }
    unsigned reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                      const QList<KRecord*>& selection) override
    {
        const unsigned bits = m_model.reloadAfterOperation(operation, records);
        // The browser gets the model's bits as an argument, so the model has to reload before it;
        // the two answers are joined as in the icon adaptor.
        const int answer = m_view->browser().reloadViewAfterOperation(int(operation), int(bits), selection);
        m_view->update();
        return unsigned(answer) | bits;
    }
    void reloadAll(bool invalidate, quint32, const QList<KRecord*>& selection,
                   const QList<KRecord*>& oldSelection) override
    {
        m_model.reloadAll(invalidate);
        // The reload may have replaced the root item, so it is handed over again before the
        // browser looks for the selection.
        m_view->setRoot(m_model.dataSource().rootItem());
        m_view->browser().reloadAll(selection, oldSelection);
        m_view->update();
    }
    PboardRecords* dataSource() override { return &m_model.dataSource(); }
    void editSelection(QObject*) override {}

private:
    ColumnBrowserView* m_view;
    OutlineItemModel& m_model;
};

ZaroPreferences& preferences() { return ZaroPreferences::standardPreferences(); }

} // namespace

// --- Construction --------------------------------------------------------------------------------------

QSize ContentsBrowser::defaultWindowSize(const QRect& available)
{
    if (available.isEmpty()) return kDefaultWindowSize;
    // Takes 70 percent of the width and 80 percent of the height, but no less than the default
    // size and no more than the area. An area of 2000 by 1000 gives 1400 by 800, provided the
    // default is not larger.
    const int width = std::min(std::max(kDefaultWindowSize.width(), int(available.width() * 0.7)),
                               available.width());
    const int height = std::min(
        std::max(kDefaultWindowSize.height(), int(available.height() * 0.8)), available.height());
    // The minimum is applied last and so wins over the limit above: on an area smaller than the
    // minimum size, the answer is larger than the area.
    return {std::max(width, kMinimumSizeWithToolbar.width()),
            std::max(height, kMinimumSizeWithToolbar.height())};
}

ContentsBrowser::ContentsBrowser(QWidget* parent) : ZaroWindow(parent), _ui(new Ui::ContentsBrowser)
{
    setObjectName(QStringLiteral("ContentsBrowser"));
    auto* form = new QWidget(centralWidget());
    _ui->setupUi(form);
    // The form takes the place of the content pane's tab view, which moves
    // into the split box beside the record list.
    auto* layout = qobject_cast<QVBoxLayout*>(centralWidget()->layout());
    TabView* tabs = zaroTabView();
    // The position is read before the tab view moves to the content box. An answer of -1, for a
    // view that is not in the layout, becomes 0 when the form is inserted.
    const int at = layout ? layout->indexOf(tabs) : -1;
    _ui->contentBoxLayout->addWidget(tabs);
    if (layout) layout->insertWidget(std::max(0, at), form, 1);
    // The status line sits in the bottom bar beside its picture.
    if (auto* status = findChild<QLabel*>(QStringLiteral("statusField"))) {
        // isHidden tells whether the label itself was hidden; isVisible would be false for any
        // child here, because the window is not on screen yet. The state is kept over the move and
        // set again after it.
        const bool shown = !status->isHidden();
        _ui->bottomBar->insertWidget(1, status, 1);
        status->setVisible(shown);
    }
    // Comes last because it works on the widgets that setupUi has made, and on the tab view in its
    // new place.
    awakeFromNib();
}

ContentsBrowser::~ContentsBrowser()
{
    // Delayed calls go first, so that none can reach a window that is being taken apart.
    platform::DelayedPerform::shared().cancelAll(this);
    _containerKBaseID = _containerID = 0;
    // Child widgets are deleted by the base class destructors, after this class's own members are
    // gone. The views therefore have to drop the item model and its items here, while both still
    // exist.
    if (_ui->listView) _ui->listView->setItemModel(nullptr);
    if (_ui->splitListView) _ui->splitListView->setItemModel(nullptr);
    if (_threePaneListView) _threePaneListView->setItemModel(nullptr);
    if (_ui->iconView) _ui->iconView->setDataSource(nullptr);
    if (_ui->columnView) _ui->columnView->setRoot(nullptr);
}

ListView* ContentsBrowser::listView() const { return _ui->listView; }
ListView* ContentsBrowser::splitListView() const { return _ui->splitListView; }
ThumbnailMatrix* ContentsBrowser::iconView() const { return _ui->iconView; }
ColumnBrowserView* ContentsBrowser::columnView() const { return _ui->columnView; }
SearchResultsView* ContentsBrowser::searchResults() const { return _ui->searchResults; }
CollapsableSplitView* ContentsBrowser::splitView() const { return _ui->splitView; }
CollapsableSplitView* ContentsBrowser::browserSplitView() const { return _ui->browserSplitView; }
QStackedWidget* ContentsBrowser::tabView() const { return _ui->tabView; }
QSlider* ContentsBrowser::thumbSizeSlider() const { return _ui->thumbSizeSlider; }
QLabel* ContentsBrowser::thumbSizeText() const { return _ui->thumbSizeText; }
QLabel* ContentsBrowser::statusImage() const { return _ui->statusImage; }
QWidget* ContentsBrowser::contentPane() const { return _ui->contentBox; }

void ContentsBrowser::awakeFromNib()
{
    // Starting values for the search. The first setRecord replaces the comparison, the scope, the
    // prefix setting and _searchWhat with those of the database; a window opened without one keeps
    // these.
    _searchComparison = 1;
    _revealComparison = 1;
    _searchWhat = 0xFFFF;
    _searchGlobal = true;
    _searchPrefix = true;
    _didSearchPrefix = false;
    _searchVisible = false;

    buildMenus();
    // Drags and drops of records; groups may show their counts.
    listView()->setupDisplayingNumberOfChilds(true);
    splitListView()->setupDisplayingNumberOfChilds(true);
    listView()->setBackgroundRole(QPalette::Base);

    splitView()->setDelegate(this);
    browserSplitView()->setDelegate(this);
    splitView()->setChildrenCollapsible(false);
    // Until search results are shown, the browsing area holds only the split.
    setupSearchResultsColumns();
    searchResults()->setSearchDataSource();
    searchResults()->hide();
    connect(searchResults(), &QAbstractItemView::doubleClicked, this, [this] {
        ContentsBrowserShell::shared().perform(ContentsBrowserShell::Command::DoubleClickOpen,
                                               searchResults(), this);
    });
    // The connection belongs to the selection model in place now. QAbstractItemView::setModel
    // installs a new one, so a model set later would leave this handler without signals.
    connect(searchResults()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionDidChange(searchResults(), false); });

    // The column browser lives in a plain container that takes the split
    // list's place in the column mode.
    _columnViewContainer = new QWidget;
    _columnViewContainer->setObjectName(QStringLiteral("columnViewContainer"));
    auto* containerLayout = new QVBoxLayout(_columnViewContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    auto* columnScroll = new QScrollArea(_columnViewContainer);
    columnScroll->setWidgetResizable(true);
    columnScroll->setFrameShape(QFrame::NoFrame);
    // setWidget makes the column view a child of the scroll area, so from here on the container
    // can be moved in and out of the split as one piece.
    columnScroll->setWidget(columnView());
    containerLayout->addWidget(columnScroll);
    _columnViewContainer->hide();
    // While it is outside the split the container is owned by the window and hidden, the same
    // state in which placeFirstPane leaves a pane it takes out.
    _columnViewContainer->setParent(this);
    _columnViewContainer->hide();

    // These stand in for the two views that the window's BrowserView calls cannot address
    // directly, and they work on the same model as the lists.
    _iconAdaptor = std::make_unique<IconViewAdaptor>(iconView(), _dataSource);
    _columnAdaptor = std::make_unique<ColumnViewAdaptor>(columnView(), _dataSource);
    iconView()->setNotificationObject(iconView());
    connect(iconView(), &ThumbnailMatrix::selectionChanged, this,
            [this] { selectionDidChange(iconView(), false); });
    connect(columnView(), &ColumnBrowserView::selectionChanged, this,
            [this] { selectionDidChange(columnView(), false); });

    // Empty lists speak in the empty tab's look.
    ListView::setEmptyTextAttributes(EmptyTabView::attributes().font, EmptyTabView::attributes().color);
    wrapForSearch();
    // Has to run before buildToolbar, which puts the finished field into the toolbar.
    buildSearchField();
    buildToolbar();
    connectList(listView());
    connectList(splitListView());

    thumbSizeSlider()->hide();
    thumbSizeText()->hide();
    // The slider's new value is read from the slider itself, so setThumbSize can also serve other
    // senders. updateThumbSizeSlider blocks this signal when it sets the value from the view.
    connect(thumbSizeSlider(), &QSlider::valueChanged, this, [this] { setThumbSize(thumbSizeSlider()); });

    // The content pane's own views tell of their selection by name.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kContentSelectionDidChangeNotification, nullptr,
        [this](const platform::Notification& note) { selectionDidChange(note.object, false); });
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kFontsDidChangeNotification, nullptr,
        [this](const platform::Notification&) { fontsDidChange(); });

    // Waits until the toolbar is built, because minSize chooses between two sizes by whether there
    // is a toolbar that is not hidden.
    setMinimumSize(minSize());
}

void ContentsBrowser::connectList(ListView* list)
{
    // The list posts its changes; a click counts only on a row.
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // The list is registered as the notification's object and captured as well, so the shared
    // handler knows which list changed.
    center.addObserver(this, QStringLiteral("NSOutlineViewSelectionDidChangeNotification"), list,
                       [this, list](const platform::Notification&) { selectionDidChange(list, false); });
    // The true passed on below marks a click, while a plain selection change passes false; the
    // handler can tell the two apart even when the selection stays the same.
    center.addObserver(this, QStringLiteral("OutlineViewClickedNotification"), list,
                       [this, list](const platform::Notification& note) {
                           // A notification without a row reads as -1 and is ignored like a click
                           // beside the rows; row 0 counts.
                           if (note.userInfo.value(QStringLiteral("row"), -1).toInt() >= 0)
                               selectionDidChange(list, true);
                       });
    center.addObserver(this, QStringLiteral("NSOutlineViewItemDidCollapseNotification"), list,
                       [this, list](const platform::Notification&) { didCollapse(list); });
    center.addObserver(this, QStringLiteral("NSOutlineViewItemDidExpandNotification"), list,
                       [this, list](const platform::Notification&) { didExpand(list); });
}

namespace {
// A static inside the function is built at its first use, so the factory can be set at any point
// of the start-up. It is shared by all browser windows.
ContentsBrowser::ToolbarFactory& toolbarFactory()
{
    static ContentsBrowser::ToolbarFactory factory;
    return factory;
}
} // namespace

// Takes effect for windows built afterwards, since buildToolbar reads the factory once per window;
// an empty function brings back the built-in toolbar.
void ContentsBrowser::setToolbarFactory(ToolbarFactory factory)
{
    toolbarFactory() = std::move(factory);
}

void ContentsBrowser::buildToolbar()
{
    if (toolbarFactory()) {
        // The configurable toolbar; its search field item shows the
        // window's field (toolbarViewForKey).
        _toolbar = toolbarFactory()(QStringLiteral("TBContentsBrowser"), this);
        // A factory may answer null; the code then goes on to the built-in toolbar below. A window
        // with a factory toolbar returns early and has no _viewGroup.
        if (_toolbar) {
            _toolbar->setObjectName(QStringLiteral("TBContentsBrowser"));
            _toolbar->setMovable(false);
            addToolBar(_toolbar);
            connect(_toolbar, &QToolBar::visibilityChanged, this,
                    [this] { setMinimumSize(minSize()); });
            return;
        }
    }
    _toolbar = new QToolBar(this);
    _toolbar->setObjectName(QStringLiteral("TBContentsBrowser"));
    _toolbar->setMovable(false);
    addToolBar(_toolbar);
    connect(_toolbar, &QToolBar::visibilityChanged, this, [this] { setMinimumSize(minSize()); });
    // The view control: one checkable segment per mode, tagged by mode.
    _viewGroup = new QActionGroup(this);
    _viewGroup->setObjectName(QStringLiteral("view"));
    _viewGroup->setExclusive(true);
    // The tag is the mode number that selectBrowserView takes. There is no segment for 4, because
    // normalizedView turns that mode into 3.
    struct Segment {
        int tag;
        const char* title;
        const char* icon;
    } segments[] = {{0, "List", "view-list-details"},         {1, "Icons", "view-list-icons"},
                    {2, "Columns", "view-file-columns"},      {3, "Split", "view-split-left-right"},
                    {5, "Three Panes", "view-split-top-bottom"}, {6, "Tags", "tag"}};
    for (const Segment& segment : segments) {
        auto* item = new platform::ActionItem(platform::localizedStringInTable(nullptr, QString::fromLatin1(segment.title)),
                                              QStringLiteral("setBrowserView:"), _viewGroup, segment.tag,
                                              platform::ActionOrigin::Toolbar);
        item->setCheckable(true);
        item->setIcon(QIcon::fromTheme(QString::fromLatin1(segment.icon)));
        item->setTarget(this);
        _viewGroup->addAction(item);
        _toolbar->addAction(item);
    }
    // The empty widget takes up the spare width and so pushes the search field to the far end of
    // the toolbar.
    QWidget* spacer = new QWidget(_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _toolbar->addWidget(spacer);
    _toolbar->addWidget(_searchField);
}

void ContentsBrowser::updateToolbarControls()
{
    // Serves both kinds of toolbar: the built-in one has the action group, while the loop further
    // down looks for segmented controls, which a factory toolbar may contain.
    if (_viewGroup)
        for (QAction* action : _viewGroup->actions())
            if (auto* item = qobject_cast<platform::ActionItem*>(action))
                item->setChecked(item->tag() == int(_selectedView));
    if (!_toolbar) return;
    KRecord* container = record();
    const bool fullScreen = isFullScreenView();
    for (SegmentedControl* control : _toolbar->findChildren<SegmentedControl*>()) {
        if (control->action() == QLatin1String("setBrowserView:")) {
            control->setSelectedSegment(control->segmentForTag(int(_selectedView)));
            // The tags segment depends on the container and is switched off without one, in line
            // with normalizedView, which would turn mode 6 into 5 there.
            control->setEnabledForTag(container && container->supportsTagView(), 6);
            // The qualified call enables or disables the control as a whole, on top of the setting
            // of the single segment above. The view cannot be switched here in full screen.
            control->QWidget::setEnabled(!fullScreen);
        } else if (control->action() == QLatin1String("browserHomeUp:")) {
            // Segment 0 needs a database and segment 1 a container that has a parent; both also
            // need canGo().
            control->setEnabledForTag(canGo() && kbase(), 0);
            control->setEnabledForTag(canGo() && container && container->parentContainer(), 1);
        }
    }
}

namespace {

// The title is the key into the main menu's string table, so callers pass the untranslated text.
// The menu is the item's parent and deletes it.
platform::ActionItem* addItem(QMenu* menu, const char* title, const char* selector, int tag = 0)
{
    auto* item = new platform::ActionItem(
        platform::localizedStringInTable(platform::kMainMenuTable, QString::fromLatin1(title)),
        QString::fromLatin1(selector), menu, tag, platform::ActionOrigin::ContextMenu);
    // The item sends its action itself when triggered.
    menu->addAction(item);
    return item;
}

} // namespace

void ContentsBrowser::buildMenus()
{
    // The record views' contextual menu. Each view opens a copy of it that
    // the shell completes for the view's selection (label, mark, the move,
    // duplicate and replicate destinations, templates, "Open With").
    _contextualMenu = new QMenu(this);
    _contextualMenu->setObjectName(QStringLiteral("contextualMenu"));
    addItem(_contextualMenu, "Open", "openContent:");
    _openExternallyItem = addItem(_contextualMenu, "Open With", "openExternally:");
    _contextualMenu->addSeparator();
    QMenu* newMenu =
        new QMenu(platform::localizedStringInTable(platform::kMainMenuTable, QStringLiteral("New")),
                  _contextualMenu);
    newMenu->setObjectName(QStringLiteral("newMenu"));
    addItem(newMenu, "Group", "newGroup:");
    newMenu->addSeparator();
    // One action serves all these items; the tag tells its receiver which kind of content to make.
    addItem(newMenu, "Plain Text", "newContent:", 3);
    addItem(newMenu, "Rich Text", "newContent:", 4);
    addItem(newMenu, "Bookmark", "newContent:", 14);
    addItem(newMenu, "Smart Group...", "newContent:", 2);
    newMenu->addSeparator();
    addItem(newMenu, "With Clipboard", "newContent:", 100);
    _contextualMenu->addMenu(newMenu);
    _contextualMenu->addSeparator();
    addItem(_contextualMenu, "Duplicate", "duplicateContent:");
    addItem(_contextualMenu, "Replicate", "replicateContent:");
    addItem(_contextualMenu, "Group", "group:");
    addItem(_contextualMenu, "Ungroup", "ungroup:");
    addItem(_contextualMenu, "Merge", "mergeContents:");
    _convertMenu = new QMenu(
        platform::localizedStringInTable(platform::kMainMenuTable, QStringLiteral("Convert")),
        _contextualMenu);
    _convertMenu->setObjectName(QStringLiteral("convertMenu"));
    // The kinds of the database's conversion: plain text, rich text, HTML.
    addItem(_convertMenu, "to Plain Text", "convertToText:", 0);
    addItem(_convertMenu, "to Rich Text", "convertToText:", 1);
    addItem(_convertMenu, "to HTML", "convertToText:", 2);
    _contextualMenu->addMenu(_convertMenu);
    _contextualMenu->addSeparator();

    _sortingMenu = _contextualMenu->addMenu(platform::localizedStringInTable(platform::kMainMenuTable,
                                                                             QStringLiteral("Sort By")));
    _sortingMenu->setObjectName(QStringLiteral("sortingMenu"));
    // Modes 6 and 7 have no column to take a title from and get fixed ones. Other modes are named
    // after their column, and a mode whose column has no title is left out of the menu.
    for (int mode = 0; mode <= 16; ++mode) {
        QString title;
        if (mode == 6)
            title = QStringLiteral("Relevance");
        else if (mode == 7)
            title = QStringLiteral("Unsorted");
        else
            title = ColumnSet::titleForIdentifier(columnIdentifierForSorting(mode));
        if (title.isEmpty()) continue;
        auto* item = addItem(_sortingMenu, title.toUtf8().constData(), "setSorting:", mode);
        item->setCheckable(true);
    }
    // The metadata that records show, by their sort modes.
    if (const QStringList& keys = KRecord::userInterfaceKeys(); !keys.isEmpty()) {
        _sortingMenu->addSeparator();
        for (const QString& key : keys) {
            // The pattern is translated first and the key's title put in afterwards, so a language
            // can place the title where it needs it: a key titled "Author" gives "by Author" in
            // the untranslated form.
            const QString title =
                platform::localizedString(platform::kMetadataTable, QStringLiteral("by %@"))
                    .replace(QStringLiteral("%@"), ColumnSet::titleForIdentifier(key));
            // Made directly rather than by addItem, because the title is already translated and
            // must not be looked up again as a key.
            auto* item = new platform::ActionItem(title, QStringLiteral("setSorting:"),
                                                  _sortingMenu, int(KRecord::sortingForKey(key)),
                                                  platform::ActionOrigin::ContextMenu);
            item->setCheckable(true);
            _sortingMenu->addAction(item);
        }
    }
    _sortingMenu->addSeparator();
    addItem(_sortingMenu, "Ascending", "setAscending:")->setCheckable(true);
    addItem(_sortingMenu, "Descending", "setDescending:")->setCheckable(true);
    addItem(_sortingMenu, "Ignore Diacritics", "setIgnoresUmlauts:")->setCheckable(true);

    _columnsMenu = _contextualMenu->addMenu(
        platform::localizedStringInTable(platform::kMainMenuTable, QStringLiteral("Columns")));
    _columnsMenu->setObjectName(QStringLiteral("columnsMenu"));
    // Column items carry the column's tag plus one; the metadata keys that
    // records show follow the catalogue.
    QList<int> tags;
    for (int tag = 0; tag <= 13; ++tag)
        tags << tag;
    // One is taken off here because the items add one to every tag: a key with sort mode 20 gets
    // column tag 19, and its menu item carries 20 again.
    for (const QString& key : KRecord::userInterfaceKeys())
        tags << int(KRecord::sortingForKey(key)) - 1;
    for (int tag : tags) {
        // Tags 0 to 13 make fourteen actions, so the first metadata tag finds a count of 14 and
        // adds the separator. The separator is an action too, which raises the count, so the test
        // fails for later tags.
        if (tag > 13 && _columnsMenu->actions().size() == 14) _columnsMenu->addSeparator();
        auto* item =
            new platform::ActionItem(ColumnSet::titleForTag(tag), QStringLiteral("toggleColumn:"),
                                     _columnsMenu, tag + 1, platform::ActionOrigin::ContextMenu);
        item->setCheckable(true);
        _columnsMenu->addAction(item);
    }
    _contextualMenu->addSeparator();
    addItem(_contextualMenu, "Export...", "export:");
    addItem(_contextualMenu, "Synchronize", "synchronize:");
    _contextualMenu->addSeparator();
    addItem(_contextualMenu, "Move To Trash", "moveToTrash:");
    // The menu-command plug-ins' items, at the end.
    RecordContextMenu::shared().completeContextualMenu(_contextualMenu, _convertMenu);

    // Every record view opens it; the lists' headers open the columns.
    for (QWidget* view : std::initializer_list<QWidget*>{listView(), splitListView(), iconView(),
                                                         columnView(), searchResults()})
        platform::setViewMenu(view, _contextualMenu);
    for (ListView* list : {listView(), splitListView()})
        platform::setViewMenu(list->header(), _columnsMenu);
}

// --- Container -------------------------------------------------------------------------------------------

KRecord* ContentsBrowser::record() const
{
    // The container is looked up at each call instead of being kept as a pointer. Null comes back
    // for a window without a container and for an obsolete one, so callers have to test the
    // answer.
    if (!_containerID) return nullptr;
    KRecord* container = KBase2::recordWithKBaseID(_containerKBaseID, _containerID);
    return container && !container->isObsoleteContainer() ? container : nullptr;
}

KBase2* ContentsBrowser::kbase() const
{
    return _containerKBaseID ? KBase2::kbaseWithID(_containerKBaseID) : nullptr;
}

bool ContentsBrowser::isReadOnly() const
{
    // A window without a database counts as writable.
    KBase2* base = kbase();
    return base && base->readOnly();
}

unsigned ContentsBrowser::settingsBrowserView() const
{
    // The container's own mode comes first; without a container the preference is used, with a
    // negative value read as 0.
    if (KRecord* container = record()) return container->browserView();
    return unsigned(std::max(0, preferences().browserView()));
}

void ContentsBrowser::setSettingsBrowserView(unsigned mode)
{
    if (KRecord* container = record()) {
        // Nothing is written when the mode is already stored, so showing a record again does not
        // touch it. The preference below is treated the same way.
        if (container->browserView() != mode) container->setBrowserView(mode);
    } else if (unsigned(preferences().browserView()) != mode) {
        preferences().setBrowserView(int(mode));
    }
}

void ContentsBrowser::setRecord(KRecord* record, const QList<KRecord*>& selection)
{
    // The options other than the selection keep their defaults, so this form follows the rules for
    // a plain change of container, not those for a first opening or an update.
    OpenOptions options;
    options.selection = selection;
    setRecord(record, options);
}

// Shows a container, or a smart group on its behalf, and is the one path by which the window gets
// new contents. The steps build on each other: release the old view, store the IDs, change the
// root, choose the mode, sort, load and select. A null container is allowed and leaves the IDs at
// 0, so the settings then come from the preferences.
void ContentsBrowser::setRecord(KRecord* container, const OpenOptions& options)
{
    // Items the views let go stay alive until every view has its new ones.
    GenericManagerItem::DeferredDeletion deferred;
    ++_setupCount;
    KBase2* base = container ? KBase2::kbaseOfNode(container) : nullptr;
    _savedExpansion.reset();

    showSearchResults(false, {}, false);
    updateSplitViewContent();
    // Editing has to end while the item being edited is still there; the lines below take the old
    // items away.
    abortEditing(false);

    // Only the icon and column views need this here, as selectBrowserView detaches both lists from
    // the model itself.
    if (_browserView == iconView())
        iconView()->setDataSource(nullptr);
    else if (_browserView == columnView())
        columnView()->setRoot(nullptr);
    invalidateThreePaneDataSource();

    // The IDs have to be set before the steps below, since record() reads them and the mode, the
    // column keys and the sorting all depend on it.
    _containerKBaseID = base ? base->kbaseID() : 0;
    _containerID = container ? container->krecordID() : 0;
    // With a smart group the views show that group's items, while record() and the settings read
    // through it still belong to the container.
    _dataSource.changeRoot([&](OutlineDataSource& source) {
        if (options.smartGroup)
            source.setRecord(options.smartGroup);
        else
            source.setRecord(container);
    });

    // Runs for the first record of the window only. _initializing stays true until the end of this
    // method, so the moves and resizes caused by restoring the frame are not written back by
    // windowFrameChanged.
    if (_initializing) {
        // Without a screen an empty rectangle is passed, for which defaultWindowSize answers the
        // fixed default size.
        const QScreen* opensOn = screen();
        setWindowFrameForKey(
            options.windowKey, container,
            QSizeF(defaultWindowSize(opensOn ? opensOn->availableGeometry() : QRect())), false);
        if (base) {
            _searchGlobal = base->searchGlobal();
            _searchPrefix = base->searchPrefix();
            _searchComparison = base->searchComparison();
            _searchWhat = unsigned(base->searchWhat());
        }
        _didSearchPrefix = false;
    }
    showTagsBarIfNecessary();

    const bool ignoreUmlauts = preferences().sortingIgnoresUmlauts();
    // The icon view takes the settings of what it will show.
    iconView()->initSettings(ThumbnailLayout::settingsOwnerForItem(_dataSource.dataSource().rootItem()).read());
    // The current mode is the starting point and stays while _blockView is set. Otherwise a first
    // opening, the trash, an update or a smart group uses the stored mode, and a plain change of
    // container does so only if the user does not want to keep the view.
    unsigned mode = _selectedView;
    if (_blockView == 0) {
        if (options.init || options.trash || options.update || options.smartGroup)
            mode = settingsBrowserView();
        else if (!preferences().retainView())
            mode = settingsBrowserView();
    }
    // Comes before the sorting, because it settles _selectedView, by which the sorting of the left
    // pane is looked up below.
    selectBrowserView(mode, options.update);

    KRecord* settings = record();
    const unsigned sorting = settings ? settings->sorting() : unsigned(std::max(0, preferences().sorting()));
    const bool reverse = settings ? settings->reverseSorting() : preferences().reverseSorting();
    // With three panes the container's sorting belongs to the pane with its own data source, and
    // the tree on the left has separate settings. Otherwise the container's sorting goes to the
    // one tree there is.
    if (_threePaneListView) {
        const auto [leftSorting, leftReverse] = sortable3PaneSettings(_selectedView);
        _dataSource.setSorting(leftSorting, leftReverse, ignoreUmlauts);
        if (_threePaneDataSource) _threePaneDataSource->setSorting(sorting, reverse, ignoreUmlauts);
    } else {
        _dataSource.setSorting(sorting, reverse, ignoreUmlauts);
    }

    // Paired with the decrement after selectTabView; a return placed between the two would leave
    // the window blocked for good.
    ++_blockSetup;
    if (_browserView == iconView()) iconView()->setDataSource(&_dataSource.dataSource());
    if (BrowserView* view = browserViewOf(_browserView)) {
        if (_browserView == columnView()) {
            columnView()->setRoot(_dataSource.dataSource().rootItem());
            // The open columns are saved as a list of UUIDs. The path is loaded before the
            // selection is set, so the selection asked for in the options is applied to the
            // columns already open.
            std::vector<ColumnBrowser::PathEntry> path;
            for (const QString& uuid :
                 platform::stringArrayForKey(keyForView(QStringLiteral("ColumnViewHierarchy"))))
                path.emplace_back(uuid);
            columnView()->browser().loadHierarchy(path);
            columnView()->browser().setSelection(options.selection, {});
            columnView()->update();
        } else {
            // Invalidates the model as well, so the lists and the icon view start from freshly
            // read items.
            view->reloadAll(true, KOperationAll, options.selection, {});
        }
    }
    selectionDidChangeInView(_browserView.data(), false);
    if (_browserView) _browserView->setFocus();
    selectTabView();
    --_blockSetup;
    selectionDidChangeInView(nullptr, false);
    if (!isSplitView()) resetSplitViewContent();
    setTitleForTab(nullptr, container, QString());
    // From here on moves and resizes by the user are stored with the container.
    _initializing = false;
}

unsigned ContentsBrowser::normalizedView(unsigned mode) const
{
    // Mode 4 becomes 3, and anything above 6 becomes 5, so 9 gives 5. Mode 6 stays only for a
    // container that supports tags. The answer is therefore one of 0, 1, 2, 3, 5 and 6, on which
    // the switch in selectBrowserView relies.
    if (mode == 4) mode = 3;
    if (mode > 6) mode = 5;
    if (mode == 6) {
        KRecord* container = record();
        if (!container || !container->supportsTagView()) mode = 5;
    }
    return mode;
}

bool ContentsBrowser::initDataSourceForView(unsigned mode)
{
    // Becomes true when the outline mode, the kind of children or the sorting depth had to change.
    // A source without a root item can only report a new outline mode.
    bool changed = false;
    OutlineDataSource& source = _dataSource.dataSource();
    const int outlineMode = mode == 6 ? 3 : 0;
    const int which = mode == 5 ? 1 : mode == 6 ? 4 : 0;
    // Only the column mode turns deep sorting off; the other modes sort the tree below the root as
    // well.
    const bool deep = mode != 2;
    if (source.outlineMode() != outlineMode) {
        source.setOutlineMode(outlineMode);
        changed = true;
    }
    if (ManagerItem* root = source.rootItem()) {
        if (root->whichChildren() != which) {
            // The children present were read for the former kind, so they are removed and the root
            // is filled anew on demand. This goes through changeRoot because the model has to know
            // that its items are going.
            _dataSource.changeRoot([&](OutlineDataSource& s) {
                s.rootItem()->setWhichChildren(which);
                s.rootItem()->removeAll();
            });
            changed = true;
        }
        if (root->deepSorting() != deep) {
            root->setDeepSorting(deep);
            changed = true;
        }
    }
    return changed;
}

void ContentsBrowser::styleSplitList(unsigned mode)
{
    ListView* list = splitListView();
    // Modes 5 and 6 use the same list as a plain side pane without stripes and header, so both
    // settings are made each time and not only when they are needed.
    StripedViews::setStripesEnabled(list, mode == 3);
    list->setHeaderShown(mode == 3);
}

void ContentsBrowser::applyListColumns(ListView* list, const QString& name, const QStringList& defaults)
{
    // The columns of a read-only database are set up as not editable.
    list->setColumnsForKey(keyForView(name), defaults, !isReadOnly());
}

// Switches the window to a mode without loading records: it prepares the tree, arranges the panes,
// sets the columns and attaches the list. The answer tells whether the tree had to change, not
// whether the mode did, so a switch between modes 0 and 3 can answer false. The page of the tab
// view is turned later, by selectTabView.
bool ContentsBrowser::selectBrowserView(unsigned requested, bool update)
{
    const unsigned mode = normalizedView(requested);
    const bool threePane = mode == 5 || mode == 6;

    // Saving stops first, so that the changes made during the switch are not stored as the user's
    // columns for the mode being left.
    listView()->setAutosaveColumns(false);
    splitListView()->setAutosaveColumns(false);
    // Both lists let go before initDataSourceForView may remove items from the tree; only the list
    // that the new mode shows gets the model back, at the end.
    listView()->setItemModel(nullptr);
    splitListView()->setItemModel(nullptr);
    if (_threePaneListView) _threePaneListView->setAutosaveColumns(false);

    const bool changed = initDataSourceForView(mode);
    // The first pane of the split: the column browser in mode 2, the list
    // otherwise (last in mode 6, where the tags sit on the right). The
    // column browser gets the tree it shows before it is shown: the items
    // it held when it was last shown may be gone.
    if (mode == 2) {
        columnView()->setRoot(_dataSource.dataSource().rootItem());
        placeFirstPane(_columnViewContainer, true);
    } else {
        if (_browserView != columnView()) columnView()->setRoot(nullptr);
        placeFirstPane(splitListView(), mode != 6);
    }

    if (mode != _selectedView) _selectedView = mode;

    if (mode == 2 || mode == 3 || mode == 5) adjustSplitView(mode);

    if (mode == 3 || mode == 5 || mode == 6) styleSplitList(mode);

    switch (mode) {
    case 0:
        applyListColumns(listView(), QStringLiteral("List"), ColumnSet::defaultColumns());
        _browserView = listView();
        break;
    case 1:
        _browserView = iconView();
        break;
    case 2:
        // The key has to be set for each switch, because it depends on the window's present view
        // and container settings rather than on the column browser.
        columnView()->browser().setColumnsAutosaveName(keyForView(QStringLiteral("Columns")));
        _browserView = columnView();
        break;
    case 3: {
        // Side by side is the default. The list is narrow then and gets the title column alone,
        // while a list above the content has the full width and starts with the default columns.
        // Each layout has its own key, so changes to one do not affect the other.
        const bool vertical = platform::UserDefaults::standardUserDefaults().boolForKey(
            keyForWideScreen(QStringLiteral("WideScreenSplitPref")), true);
        splitView()->setVertical(vertical);
        splitView()->adjustSubviews();
        if (vertical)
            applyListColumns(splitListView(), QStringLiteral("VerticalSplit"), {});
        else
            applyListColumns(splitListView(), QStringLiteral("HorizontalSplit"), ColumnSet::defaultColumns());
        _browserView = splitListView();
        break;
    }
    // Only modes 5 and 6 arrive here, since normalizedView lets no other value through. Both use
    // the split list side by side, but under separate column keys.
    default:
        splitView()->setVertical(true);
        splitView()->adjustSubviews();
        applyListColumns(splitListView(), mode == 5 ? QStringLiteral("SplitThreePane") : QStringLiteral("SplitTags"), {});
        _browserView = splitListView();
        break;
    }

    // Only mode 5 has a choice of layout, and a missing preference counts as false; the mode is
    // tested first, so the others do not read the setting.
    const bool vertical3 = mode == 5 && platform::UserDefaults::standardUserDefaults().boolForKey(
                                            keyForWideScreen(QStringLiteral("WideScreen3PanePref")), false);
    showThreePaneView(threePane, mode, vertical3, update);
    updateThreePaneColumns(mode);

    if (mode == 6) {
        splitView()->setDividerStyle(CollapsableSplitView::ThinDivider);
        splitView()->setBorder(kNarrowBorder);
        // The stored size is that of the right pane, while the split wants the left one. With a
        // width of 1000, a right pane of 250 and a divider of 1, the left pane gets 749; a window
        // narrower than the right pane gives 0 instead of a negative size.
        const double right = storedSize(QStringLiteral("ThreePaneRightSize"), false);
        // Before the first layout the split may have no width, and the default window width stands
        // in for it.
        const double width = splitView()->width() > 0 ? splitView()->width() : kDefaultWindowSize.width();
        splitView()->setVertical(true, std::max(0.0, width - right - splitView()->dividerThickness()));
        splitView()->adjustSubviews();
        // The same list serves modes 3, 5 and 6, so the indentation taken away here has to be put
        // back below for the other two.
        splitListView()->setIndentation(0);
    } else if (mode == 3 || mode == 5) {
        splitListView()->setIndentation(16);
    }

    // The model comes last, when the tree, the columns and the panes are ready. Both possible
    // values are ListViews, which makes the static cast valid; the icon and column views get their
    // items in setRecord.
    if (_browserView == listView() || _browserView == splitListView()) {
        auto* list = static_cast<ListView*>(_browserView.data());
        list->setItemModel(&_dataSource);
    }
    updateToolbarControls();
    return changed;
}

void ContentsBrowser::placeFirstPane(QWidget* pane, bool first)
{
    CollapsableSplitView* split = splitView();
    // The split list and the column container share one place, so the pane that is not asked for
    // is the one to take out.
    QWidget* other = pane == _columnViewContainer ? static_cast<QWidget*>(splitListView())
                                                  : _columnViewContainer.data();
    if (other && split->indexOf(other) >= 0) {
        other->hide();
        // The new parent takes the pane out of the splitter but keeps it owned by the window,
        // ready for the next switch.
        other->setParent(this);
        other->hide();
    }
    const int wanted = first ? 0 : 1;
    // QSplitter moves a widget it already holds, so one call covers both adding the pane and
    // changing its side. Index 1 is used by the tags mode, where the list sits on the right.
    if (split->indexOf(pane) != wanted || split->count() < 2) split->insertWidget(wanted, pane);
    pane->show();
}

void ContentsBrowser::selectTabView()
{
    const int index = tabViewItemIndexForView(_selectedView);
    if (tabView()->currentIndex() != index) tabView()->setCurrentIndex(index);
    if (_selectedView == 0) {
        // The title takes the width the other columns leave, once the page
        // has its size.
        if (QWidget* page = tabView()->currentWidget(); page && page->layout()) page->layout()->activate();
        listView()->sizeToFit();
    }
    updateColumnIndicator();
    updateThumbSizeSlider();
    // Stores the mode in effect, not the one asked for: a container saved with mode 4 is shown in
    // mode 3 and has 3 written back.
    setSettingsBrowserView(_selectedView);
}

void ContentsBrowser::updateColumnIndicator()
{
    // Only the list in use is updated; the static cast holds because the test lets just the two
    // ListViews pass.
    if (_browserView == listView() || _browserView == splitListView())
        static_cast<ListView*>(_browserView.data())->updateColumnIndicator();
    if (_threePaneListView) _threePaneListView->updateColumnIndicator();
}

// --- Icon size and window --------------------------------------------------------------------------

ThumbnailMatrix* ContentsBrowser::visibleIconView() const
{
    // Null in every mode but 1, which the slider methods use as the sign that there is no icon
    // size to show or set.
    return _selectedView == 1 ? iconView() : nullptr;
}

int ContentsBrowser::thumbSliderValue(const QSizeF& size)
{
    // The mean of width and height, rounded to the nearest whole number: 128 by 128 gives 128, and
    // 100 by 101 gives 100.5, which becomes 101.
    return int(std::trunc((size.width() + size.height()) * 0.5 + 0.5));
}

void ContentsBrowser::updateThumbSizeSlider()
{
    ThumbnailMatrix* view = visibleIconView();
    thumbSizeSlider()->setVisible(view != nullptr);
    thumbSizeText()->setVisible(view != nullptr);
    if (!view) return;
    const int value = thumbSliderValue(view->thumbSize());
    // Without the blocker setValue would call setThumbSize through valueChanged and change the
    // view just by showing its size: icons of 100 by 101 would become 101 by 101.
    const QSignalBlocker block(thumbSizeSlider());
    thumbSizeSlider()->setValue(value);
    thumbSizeSlider()->setToolTip(platform::localizedStringInTable(nullptr, QStringLiteral("%d pixels"))
                                      .replace(QStringLiteral("%d"), QString::number(value)));
}

void ContentsBrowser::setThumbSize(QObject* sender)
{
    // Editing ends before the icons change their size, since an open title editor is placed for
    // the old layout.
    abortEditing(true);
    if (ThumbnailMatrix* view = visibleIconView()) {
        // Any sender but a slider applies the view's present size again, made square by
        // thumbSliderValue.
        const int side = qobject_cast<QSlider*>(sender) ? static_cast<QSlider*>(sender)->value()
                                                        : thumbSliderValue(view->thumbSize());
        view->setThumbSize(QSizeF(side, side));
    }
    // Brings the tooltip in line with the size the view has now; outside the icon mode it only
    // keeps the slider hidden.
    updateThumbSizeSlider();
}

QSize ContentsBrowser::minSize() const
{
    // isHidden also gives the right answer before the window is shown, when awakeFromNib asks for
    // the first time. A missing toolbar counts as a hidden one.
    return _toolbar && !_toolbar->isHidden() ? kMinimumSizeWithToolbar : kMinimumSizeWithoutToolbar;
}


void ContentsBrowser::fontsDidChange()
{
    // The third list exists only while three panes have been set up, hence the null test. The
    // width is fitted after the font, because the new font changes the space the columns need.
    for (ListView* list : {listView(), splitListView(), _threePaneListView.data()})
        if (list) {
            list->setupFont();
            list->sizeToFit();
        }
    // The column browser takes the user's column font; it is drawn when shown.
    columnView()->setFont(preferences().columnFont());
}

void ContentsBrowser::invalidateKBase(KBase2* base)
{
    ZaroWindow::invalidateKBase(base);
    // The base class is told about any database; the rest is only for the one this window shows,
    // and a null base ends here.
    if (!base || base->kbaseID() != _containerKBaseID) return;
    GenericManagerItem::DeferredDeletion deferred;
    // Nothing of the database may stay behind in the views.
    invalidateThreePaneDataSource();
    // Both views are emptied whatever the current mode is, before their items go. The lists may
    // keep the model, as it loses its root through changeRoot below.
    iconView()->setDataSource(nullptr);
    columnView()->setRoot(nullptr);
    _dataSource.removeRecordsOfKBase(base);
    _dataSource.changeRoot([](OutlineDataSource& source) { source.setRecord(nullptr); });
    // Cleared last; afterwards record() and kbase() answer null and the window stands without a
    // container.
    _containerKBaseID = _containerID = 0;
}

void ContentsBrowser::windowFrameChanged()
{
    // A frame is not stored while it is being restored, in full screen, where it is not the user's
    // window size, or while the window closes.
    if (_initializing || isFullScreenView() || _closing) return;
    if (KRecord* container = record()) {
        // geometry() leaves out the title bar and the borders, so the stored rectangle is that of
        // the contents.
        const QRect frame = geometry();
        KBase2::setFrameInKBaseOfRecord(KRecordRect{float(frame.x()), float(frame.y()),
                                                    float(frame.width()), float(frame.height())},
                                        container);
    }
}

void ContentsBrowser::moveEvent(QMoveEvent* event)
{
    ZaroWindow::moveEvent(event);
    windowFrameChanged();
}

void ContentsBrowser::resizeEvent(QResizeEvent* event)
{
    ZaroWindow::resizeEvent(event);
    windowFrameChanged();
}

bool ContentsBrowser::closeAndPerformSelector()
{
    // Closing can come here twice, once from closeAndPerform and again from closeEvent; the second
    // pass must not save the views that the first has already emptied.
    if (_closing) return true;
    _closing = true;
    _blockRevert = 0;
    // The tabs and the view settings are saved while the IDs and the views are intact, since the
    // settings are filed under the container.
    saveTabs();
    closeSheet();
    saveViewAttributes();
    // Selection handling that is still waiting is dropped, so it cannot run later on a window
    // without items.
    cancelSelectionDidChange();
    platform::DelayedPerform::shared().cancelAll(this);
    // All views are detached before the second data source is destroyed and the root of the main
    // one is cleared.
    if (_threePaneListView) _threePaneListView->setItemModel(nullptr);
    listView()->setItemModel(nullptr);
    splitListView()->setItemModel(nullptr);
    iconView()->setDataSource(nullptr);
    columnView()->setRoot(nullptr);
    _threePaneDataSource.reset();
    _dataSource.changeRoot([](OutlineDataSource& source) { source.setRecord(nullptr); });
    _containerKBaseID = _containerID = 0;
    ContentsBrowserShell::shared().removeWindowController(this);
    return true;
}

bool ContentsBrowser::closeAndPerform(std::function<void(bool closed)> followUp)
{
    // The clean-up runs before close(), so closeEvent finds _closing set and skips saving. The
    // follow-up is optional and runs before this method returns.
    closeAndPerformSelector();
    close();
    if (followUp) followUp(true);
    return true;
}

bool ContentsBrowser::leaveFullScreenViewIfNecessary()
{
    // The answer is true only when the window was in full screen and has been told to leave it, so
    // a caller knows that the change is under way.
    if (!isFullScreenWindow()) return false;
    setFullScreen(false);
    return true;
}

void ContentsBrowser::closeEvent(QCloseEvent* event)
{
    if (!_closing) {
        // The layout is saved while the views still stand.
        saveViewAttributes();
    }
    ZaroWindow::closeEvent(event);
    // The base class may refuse the event. The window then stays open with its views and model in
    // place, so the clean-up waits for an accepted one.
    if (event->isAccepted()) closeAndPerformSelector();
}
