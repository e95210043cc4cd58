#pragma once
// ContentsBrowser: the main database window. It shows one container of a
// database (a group, a smart group or the trash) in one of seven view modes:
// 0 list, 1 icons, 2 columns, 3 split (4 is read as 3), 5 three panes, 6
// tags. Modes 2, 3, 5 and 6 show a content pane with the tabs of the
// ZaroWindow beside or below the record list; the selected document is
// shown there after a short delay that swallows rapid selection changes.
//
// The container is held by database and record ID and looked up on each
// use, so a window never keeps the address of a record that went away.
//
// The interface comes from "ContentsBrowser.ui"; its object names are the
// names the window's code uses (listView, splitListView, tabView, ...).

#include "Zaro/gui/KBaseWindow.h"
#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/OutlineItemModel.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/CollapsableSplitView.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class BrowserSearchField;
class ColumnBrowserView;
class ColumnMatrix;
class SearchResultsPane;
class ContentsBrowser;
class QActionGroup;
class QLabel;
class QSlider;
class QStackedWidget;
class QToolBar;
class SearchResultsView;
class ThumbnailMatrix;
namespace Ui {
class ContentsBrowser;
}

// What the window asks of the application: the commands it hands on, the
// selection observer, dropping the window's controller. The program installs
// its own, which calls the application delegate; the default sends the
// commands to the delegate through the action router (exporting and
// synchronising then act on the sender's window) and tells the shared
// selection observer.
class ContentsBrowserShell {
public:
    virtual ~ContentsBrowserShell() = default;
    static ContentsBrowserShell& shared();
    // Not owned; null restores the default.
    static void setShared(ContentsBrowserShell* shell);

    // The commands the window hands on, each with the sender of the action
    // and the window: "replicateContent:", "duplicateContent:",
    // "newGroup:", "newContent:", "doubleClickOpen:" and, for the window's
    // selection, "exportFiles:window:" and "synchronizeFiles:window:".
    enum class Command {
        ReplicateContent,
        DuplicateContent,
        NewGroup,
        NewContent,
        DoubleClickOpen,
        ExportFiles,
        SynchronizeFiles
    };
    static QString selectorOfCommand(Command command);
    virtual void perform(Command command, QObject* sender, ContentsBrowser* window);
    virtual void removeWindowController(ContentsBrowser* window);
    virtual void selectionDidChangeInWindow(QWidget* window);
    virtual void lockSelectionObserver();
    virtual void unlockSelectionObserver();
};

class ContentsBrowser : public ZaroWindow,
                        public KBaseWindow,
                        public CollapsableSplitViewDelegate,
                        public SortingWindow,
                        public platform::ActionResponder {
    Q_OBJECT
public:
    static constexpr quint32 kNoRecordID = 0x7FFFFFFD;
    static constexpr double kSlowSelectionDelay = 0.25;
    static constexpr double kFastSelectionDelay = 0.01;
    static constexpr double kDefaultPaneSize = 180.0;
    static constexpr double kWideBorder = 360.0;
    static constexpr double kNarrowBorder = 120.0;
    static constexpr double kThreePaneMinimum = 160.0;
    static inline const QSize kDefaultWindowSize{900, 640};
    static inline const QSize kMinimumSizeWithToolbar{400, 340};
    static inline const QSize kMinimumSizeWithoutToolbar{400, 285};

    // A first window's size on a screen of that available area: 900 by 640
    // points, larger on a large screen, never beyond the screen, never below
    // the minimum.
    static QSize defaultWindowSize(const QRect& available);

    explicit ContentsBrowser(QWidget* parent = nullptr);
    ~ContentsBrowser() override;

    // --- Container and mode -------------------------------------------------------------
    struct OpenOptions {
        KRecord* smartGroup = nullptr;
        bool trash = false;
        QString windowKey;
        bool init = false;
        bool update = false;
        QList<KRecord*> selection;
    };
    void setRecord(KRecord* record, const OpenOptions& options);
    void setRecord(KRecord* record, const QList<KRecord*>& selection);
    void setRecord(KRecord* record) { setRecord(record, QList<KRecord*>{}); }
    // The container, looked up again; null when it is gone.
    KRecord* record() const override;
    KBase2* kbase() const override;
    unsigned browserView() const { return _selectedView; }
    bool isTagView() const { return _selectedView == 6; }
    bool isSplitView() const { return isSplitMode(_selectedView); }
    static bool isSplitMode(unsigned mode) { return mode == 2 || mode == 3 || mode == 5 || mode == 6; }
    bool isReadOnly() const;
    Kind windowKind() const override { return Kind::Browser; }
    bool isModified() const override { return ZaroWindow::isModified(); }
    bool hasModifiedTabs() const override { return ZaroWindow::hasModifiedTabs(); }
    bool isEmpty() const override { return ZaroWindow::isEmpty(); }
    void saveTabs() override { ZaroWindow::saveTabs(); }
    void invalidateData() override { ZaroWindow::invalidateData(); }
    bool isFlushWindowDisabled() const override { return !updatesEnabled(); }
    // The mode the window would use for a request (4 → 3, > 6 → 5, 6 → 5
    // without a container that supports the tag view).
    unsigned normalizedView(unsigned mode) const;
    bool selectBrowserView(unsigned mode, bool update);
    bool initDataSourceForView(unsigned mode);
    static int tabViewItemIndexForView(unsigned mode) { return mode == 0 ? 0 : mode == 1 ? 1 : 2; }
    void selectTabView();
    // The view settings: the container's, else the user defaults'.
    unsigned settingsBrowserView() const;
    void setSettingsBrowserView(unsigned mode);

    // --- Icon size and window -------------------------------------------------------------
    ThumbnailMatrix* visibleIconView() const;
    void updateThumbSizeSlider();
    void setThumbSize(QObject* sender);
    static int thumbSliderValue(const QSizeF& size);
    QSize minSize() const;
    void updateColumnIndicator();
    void fontsDidChange();
    QMenu* actionMenu() const { return _contextualMenu; }
    QMenu* sortingMenu() const { return _sortingMenu; }
    QMenu* convertMenu() const { return _convertMenu; }
    QMenu* columnsMenu() const { return _columnsMenu; }
    bool canExecuteTriggeredScript() const { return _selectedView != 6; }
    bool windowSidebarVisible() const { return false; }
    QWidget* toolbarViewForKey(const QString& key) const;
    QToolBar* toolbar() const { return _toolbar; }
    // Makes the window's toolbar ("TBContentsBrowser") as the program
    // configures it; without one the window has a plain bar of its view
    // control and search field.
    using ToolbarFactory = std::function<QToolBar*(const QString& identifier, QWidget* window)>;
    static void setToolbarFactory(ToolbarFactory factory);
    // The toolbar's view control and home/up control follow the mode, the
    // container and full screen.
    void updateToolbarControls();
    void invalidateKBase(KBase2* kbase) override;
    bool closeAndPerformSelector();
    // The program's quit: the browser never asks, it closes at once.
    bool closeAndPerform(std::function<void(bool closed)> followUp) override;
    bool leaveFullScreenViewIfNecessary() override;

    // --- Panes and saved layout -----------------------------------------------------------
    void adjustSplitView(unsigned mode);
    void showThreePaneView(bool show, unsigned mode, bool vertical, bool update);
    // The sort order of the left list of modes 5 and 6 (the tag list's own
    // in mode 6, the database's otherwise), and storing it.
    std::pair<unsigned, bool> sortable3PaneSettings(unsigned mode) const;
    void setSortable3PaneSettings(unsigned mode, unsigned sorting, bool reverse);
    void updateThreePaneView(unsigned mode, bool vertical);
    void updateThreePaneColumns(unsigned mode);
    void saveViewAttributes() override;
    QString keyForWideScreen(const QString& name) const { return keyForView(name); }
    // A size stored under the name (whole points), or the default 180.
    double storedSize(const QString& name, bool zeroIsDefault) const;
    // The panes' default of 180 points on this screen: points are 1/72 inch,
    // which the lists' type is measured in too, so titles get the room
    // they are given on a 72-point screen.
    double defaultPaneSize() const;

    bool splitViewCanCollapseSubview(CollapsableSplitView* view, int index) override;
    int splitViewShouldCollapse(CollapsableSplitView* view) override;
    void splitViewResizeSubviewsWithOldSize(CollapsableSplitView* view, const QSize& old) override;
    double splitViewConstrainMinCoordinate(CollapsableSplitView* view, double proposed, int index) override;
    double splitViewConstrainMaxCoordinate(CollapsableSplitView* view, double proposed, int index) override;
    double splitViewConstrainSplitPosition(CollapsableSplitView* view, double proposed, int index) override;
    QAbstractItemView* tableViewForSplitView(CollapsableSplitView* view) override;

    // --- Selection flow and content pane ---------------------------------------------------
    // A selection change or click (clicked: only with exactly one row selected).
    void selectionDidChange(QObject* view, bool clicked);
    void selectionDidChangeInView(QObject* view);
    void cancelSelectionDidChange();
    bool selectionDidChangeInView(QObject* view, bool byUser);
    void didCollapse(QObject* view);
    void didExpand(QObject* view);
    ManagerItem* selectedItemForSplitView(QObject* view) const;
    int selectionCountForSplitView(QObject* view) const;
    bool differentSplitViewSelection(QObject* view) const;
    bool differentThreePaneSelection(const QList<KRecord*>& records) const;
    bool splitViewShouldSelect(KRecord* record, ManagerItem* item, QObject* view, QObject* sender,
                               bool byUser);
    struct DisplayOptions {
        bool any = false;
        bool search = false;
        bool forceUpdate = false;
        bool reuseTabs = false;
    };
    bool splitViewShouldDisplayContent(KRecord* record, const DisplayOptions& options);
    bool threePaneShouldDisplayAndRemoveSearch(bool removeSearch);
    bool threePaneShouldDisplayGroups(const QList<KRecord*>& groups, bool removeSearch);
    KRecord* threePaneGroup() const;
    void invalidateThreePaneDataSource();
    void resetCurrentZaroTabViews(int count, const QList<KRecord*>& records) override;
    void toggleFlowView();
    void updateSplitViewContent();
    void resetSplitViewContent();
    void setStatusForRecord(KRecord* record, QObject* view);
    // The status line's text for a document, and for a group or nothing.
    static QString documentStatus(KRecord* record, bool local);
    static QString countStatus(unsigned items, unsigned selected);
    void abortEditing(bool commit);
    bool isBlockingSetup() const { return _blockSetup > 0; }

    // --- Reload, reveal and selection queries -----------------------------------------------
    bool reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                   const QList<KRecord*>& selection) override;
    unsigned reloadViewsAfterOperationReveal(quint32 operation, const QList<KRecord*>& records,
                                             const QList<KRecord*>& selection, bool reveal);
    // Whether an operation ends in-place editing with commit.
    static bool commitsEditingForOperation(quint32 operation);
    void revealSelection(const QList<KRecord*>& records);
    void revealRecord(KRecord* record, KRecord* parent, bool focus, const QStringList& strings,
                      int comparison);
    bool canReveal() const override;
    bool revealRecord(KRecord* record, KRecord* parent, bool focus) override;
    bool hasSelectedRecordsForView(QWidget* view, bool includingNodes) const override;
    int numberOfSelectedRecordsForView(QWidget* view, bool includingNodes) const override;
    QList<KRecord*> selectedRecordsForView(QWidget* view, bool includingNodes, bool minimumCover) const;
    QList<KRecord*> selectedRecordsForView(QWidget* view) const override;
    QList<KRecord*> selectedRecordsForView() const override { return selectedRecordsForView(nullptr); }
    bool hasSelectedItemsForView(QWidget* view, bool includingNodes) const;
    int numberOfSelectedItemsForView(QWidget* view, bool includingNodes) const;
    QList<ManagerItem*> selectedItemsForView(QWidget* view, bool includingNodes, bool minimumCover) const;
    QWidget* currentView() const;
    QWidget* currentSelectionView(QWidget* view) const;
    bool getResultsView(QWidget*& view) const;
    bool isContentsView(const QObject* view) const;
    bool isSelectionView(QWidget* view) const override;
    bool isTagListFocused() const;
    bool editSelectedRecord(KRecord* record);
    void expandParentAndSelectRecord(KRecord* parent, KRecord* record);
    bool openContentInSameWindow(const QVariant& sender);
    bool canOpenContentInSameWindow() const override { return isSplitView(); }

    // --- Actions, keys and validation ----------------------------------------------------------
    bool respondsToAction(const QString& selector) const override;
    void performAction(const QString& selector, QObject* sender) override;
    void setBrowserViewAction(QObject* sender);
    void toggleWideScreen();
    void toggleIconView(QObject* sender);
    // Shows the toolbar and puts the focus into its search field.
    void toolbarSearch();
    // saveSearch: the field's search as a smart group (the limit to the
    // selection keeps the shown container); canSaveSearch: a term to save
    // and a database that takes it.
    void saveSearch();
    bool canSaveSearch() const;
    using ZaroWindow::saveSearch;
    void selectDocument(int index, bool relative);
    void browserHome();
    void browserUp();
    void browserDown();
    bool goToInstance(bool forward);
    void group();
    void toggleColumn(int tag);
    void revert(bool withSender);
    void setSorting(unsigned mode, bool reverse, bool ignoreUmlauts, QObject* view) override;
    QObject* sortableView() const;
    // The sorting a sortable view answers: mode, reverse, umlauts, unsorted.
    struct SortState {
        unsigned mode = 0;
        bool reverse = false;
        bool ignoreUmlauts = false;
        bool supportsUnsorted = false;
        bool valid = false;
    };
    SortState sortableItem() const;
    // In the column mode: the column whose group sorts (the one holding the
    // selection, else the first).
    ColumnMatrix* sortableColumn() const;
    KRecord* getCurrentGroup(bool parent, bool newGroup, bool grouping, bool expand, bool root);
    bool canGo() const { return record() && supportsGo(); }
    bool supportsGo() const override { return !isFullScreenView(); }
    bool canGoToInstance() const;
    bool isFullScreenView() const;
    QWidget* printResponder() const;
    QWidget* findResponder() const;
    bool checkKeyEvent(QKeyEvent* event) override;
    bool validateMenuItem(platform::ActionItem* item) override;
    bool validateToolbarItem(platform::ActionItem* item) override;
    bool validateItem(platform::ActionItem* item);

    // --- Parts (for the shell and tests) ----------------------------------------------------------
    ListView* listView() const;
    ListView* splitListView() const;
    ListView* threePaneListView() const { return _threePaneListView; }
    ThumbnailMatrix* iconView() const;
    ColumnBrowserView* columnView() const;
    QWidget* columnViewContainer() const { return _columnViewContainer; }
    SearchResultsView* searchResults() const;
    CollapsableSplitView* splitView() const;
    CollapsableSplitView* browserSplitView() const;
    CollapsableSplitView* threePaneSplitView() const { return _threePaneSplitView; }
    QStackedWidget* tabView() const;
    QSlider* thumbSizeSlider() const;
    QLabel* thumbSizeText() const;
    QLabel* statusImage() const;
    QWidget* contentPane() const;
    OutlineItemModel& dataSource() { return _dataSource; }
    OutlineItemModel* threePaneDataSource() const { return _threePaneDataSource.get(); }
    QWidget* recordView() const { return _browserView; }
    bool isSearchVisible() const { return _searchVisible; }
    // Shows or hides the search results above the browsing area.
    void showSearchResults(bool show, const QStringList& strings, bool updateSelection);
    int setupCount() const { return _setupCount; }

    // --- The toolbar's search field and its results pane ------------------------------
    BrowserSearchField* searchField() const { return _searchField; }
    // The split views modes 0 and 1 show their view in, for the results above it.
    CollapsableSplitView* listSearchSplitView() const { return _listSearchSplit; }
    CollapsableSplitView* iconSearchSplitView() const { return _iconSearchSplit; }
    // A click in the results table (while a content pane shows).
    Q_INVOKABLE void selectionDidChange(QObject* view) { selectionDidChange(view, true); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void awakeFromNib();
    void buildToolbar();
    void buildMenus();
    void connectList(ListView* list);
    void buildSearchField();
    void setupSearchResultsColumns();
    void wrapForSearch();
    BrowserView* browserViewOf(const QObject* view) const;
    bool isThreePaneInWindow() const;
    bool isInWindow(const QWidget* view) const;
    bool isRecordView(const QObject* view) const;
    QWidget* contentSelectionView() const;
    void windowFrameChanged();
    QList<KRecord*> recordViewSelection() const;
    void placeFirstPane(QWidget* pane, bool first);
    void styleSplitList(unsigned mode);
    void applyListColumns(ListView* list, const QString& name, const QStringList& defaults);
    QList<QWidget*> focusCycleViews() const;
    quint32 tabRecordID() const;
    KBase2* tabKBase() const;

    std::unique_ptr<Ui::ContentsBrowser> _ui;
    OutlineItemModel _dataSource;
    std::unique_ptr<OutlineItemModel> _threePaneDataSource;
    QPointer<CollapsableSplitView> _threePaneSplitView;
    QPointer<ListView> _threePaneListView;
    QPointer<QWidget> _columnViewContainer;
    QPointer<QWidget> _browserView;
    QPointer<QObject> _selectionDidChangeTarget;
    QToolBar* _toolbar = nullptr;
    QActionGroup* _viewGroup = nullptr;
    QMenu* _contextualMenu = nullptr;
    QMenu* _sortingMenu = nullptr;
    QMenu* _convertMenu = nullptr;
    QMenu* _columnsMenu = nullptr;
    platform::ActionItem* _openExternallyItem = nullptr;
    std::unique_ptr<BrowserView> _iconAdaptor;
    std::unique_ptr<BrowserView> _columnAdaptor;

    quint32 _containerKBaseID = 0;
    quint32 _containerID = 0;
    unsigned _selectedView = 0;
    unsigned _blockSetup = 0;
    unsigned _blockView = 0;
    unsigned _blockRevert = 0;
    QStringList _revealStrings;
    int _revealComparison = 1;
    QList<KRecord*> _reloadSelection;
    std::optional<QList<KRecord*>> _savedSelection;
    std::optional<QList<KRecord*>> _savedThreePaneSelection;
    std::optional<QStringList> _savedExpansion;
    bool _searchGlobal = true;
    bool _searchPrefix = true;
    bool _didSearchPrefix = false;
    bool _searchVisible = false;
    unsigned _searchWhat = 0xFFFF;
    int _searchComparison = 1;
    QStringList _searchStrings;
    bool _initializing = true;
    bool _closing = false;
    int _setupCount = 0;

    // The search field and where its results stand.
    BrowserSearchField* _searchField = nullptr;
    std::unique_ptr<SearchResultsPane> _searchPane;
    QPointer<CollapsableSplitView> _listSearchSplit;
    QPointer<CollapsableSplitView> _iconSearchSplit;
    QPointer<CollapsableSplitView> _searchShownIn;
};
