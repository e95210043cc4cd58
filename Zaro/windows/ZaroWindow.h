#pragma once
// ZaroWindow: the base of every document window (the database browser, the
// single-record window, the search window). A tab window of ZaroTabs with a
// navigation bar above the tabs, an optional tags bar, a status line and a
// refresh timer (0.25 s) that lets the navigation bar follow the current
// tab. It decides which records a command acts on, cycles the keyboard
// focus, titles itself after the selected tab, keeps its frame and view
// keys, and decides where a clicked link opens.

#include "platform/Base.h"
#include "platform/gui/TabWindow.h"
#include "Zaro/windows/ZaroTab.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolBar>

#include <optional>

class KBase2;
class KRecord;
class QLabel;
class QMenu;
class QVBoxLayout;

// The bar above the tabs (address, history, info segments): every window
// makes its NavigationBar; another may take its place (setNavigationBar),
// and a window without one works too.
class ZaroNavigationBar {
public:
    virtual ~ZaroNavigationBar() = default;
    virtual QWidget* widget() = 0;
    virtual void updateWithTab(ZaroTab* tab) = 0;
    virtual void setupForTab(ZaroTab* tab) { (void)tab; }
    virtual void updateInfoForTab(ZaroTab* tab) { (void)tab; }
    virtual void setIcon(const QIcon& icon) { (void)icon; }
    virtual void updateIcon(const QIcon& icon) { (void)icon; }
    virtual void updateSidebarForTab(ZaroTab* tab) { (void)tab; }
    virtual void setLocked(bool locked, bool editable)
    {
        (void)locked;
        (void)editable;
    }
    virtual void updateLink(const QString& link, const QString& info, bool temp, const QIcon& icon,
                            double progress)
    {
        (void)link;
        (void)info;
        (void)temp;
        (void)icon;
        (void)progress;
    }
    virtual void setCachedImageNamed(const QString& name, int tag)
    {
        (void)name;
        (void)tag;
    }
    virtual void alignBars() {}
};

class NSDrawerExtended;
class QProgressBar;
class QPushButton;
class QSplitter;
class SearchResultsView;
class QToolBar;
class QPdfView;
namespace platform {
class ActionItem;
}

class ZaroWindow : public TabWindow {
    Q_OBJECT
public:
    static constexpr int kRefreshMilliseconds = 250;
    static constexpr int kTagsBarHeight = 24;
    static constexpr int kTagsSegment = 14;

    explicit ZaroWindow(QWidget* parent = nullptr);
    ~ZaroWindow() override;

    // --- Parts of the window ------------------------------------------------------------
    TabView* zaroTabView() const { return tabView(); }
    ZaroNavigationBar* navigationBar() const { return _navigationBar; }
    // The window owns the bar.
    void setNavigationBar(ZaroNavigationBar* bar);
    bool isNavigationBarVisible() const { return _navigationBar != nullptr; }
    QTimer* updateTimer() { return &_updateTimer; }
    void updateHandler();
    QString statusText() const;
    void setStatusText(const QString& text);
    bool isWindowClosed() const { return _closed; }

    // --- Keys --------------------------------------------------------------------------------
    QString windowKey() const { return frameAutosaveName(); }
    QString viewKey() const { return frameAutosaveName(); }
    QString keyForView(const QString& name) const;
    QString flowViewKey() const { return keyForView(QStringLiteral("UseFlowView")); }
    bool usesFlowView() const;
    void setUseFlowView(bool use);
    // A frame-autosave name no other open window of this class uses.
    virtual QString keyForWindowWithKBase(KBase2* kbase) const;
    QString windowClassName() const;
    void saveViewAttributesOfWindow();
    // Frames from the record's stored frame, else from the key, else the
    // default size (relative: fractions of the screen).
    void setWindowFrameForKey(const QString& key, KRecord* record, const QSizeF& defaultSize,
                              bool relative);

    // --- The record's path -------------------------------------------------------------------
    // Fills the menu with the record and its groups up to the top (record
    // first); each item names its record by UUID and database. NO when the
    // window shows no record.
    bool documentPathMenu(QMenu* menu);
    // Reveals the record an item of that menu names; a record that is gone
    // meanwhile is ignored.
    Q_INVOKABLE void revealParentGroup(QObject* sender);
    // The record an item names (UUID and database path); null when gone.
    static KRecord* recordForPathItem(const QVariant& represented);
    // Whether the window reveals records itself (a browser showing groups).
    virtual bool supportsGo() const { return false; }
    virtual void goToGroup(KRecord* group) { (void)group; }

    // --- What a command acts on ----------------------------------------------------------------
    virtual KBase2* kbase() const { return nullptr; }
    virtual KRecord* windowRecord() const { return nullptr; }
    virtual bool isSelectionView(QWidget* view) const
    {
        (void)view;
        return false;
    }
    virtual bool hasSelectedRecordsForView(QWidget* view, bool includingNodes) const
    {
        (void)view;
        (void)includingNodes;
        return false;
    }
    virtual int numberOfSelectedRecordsForView(QWidget* view, bool includingNodes) const
    {
        (void)view;
        (void)includingNodes;
        return 0;
    }
    virtual QList<KRecord*> selectedRecordsForView(QWidget* view) const
    {
        (void)view;
        return {};
    }
    KRecord* focusedRecordForSender(QObject* sender) const;
    bool isSelectionFocused(QObject* sender) const;
    bool hasSelectedFocusedRecordsForSender(QObject* sender) const;
    int numberOfSelectedFocusedRecordsForSender(QObject* sender) const;
    QList<KRecord*> selectedFocusedRecordsForSender(QObject* sender) const;
    // A record pointer as it is, or a dictionary naming a record by its UUID
    // under the empty key (looked up in every open database).
    static KRecord* recordForSender(const QVariant& sender);

    // --- Focus -----------------------------------------------------------------------------------
    static bool responderIsView(const QWidget* responder, const QWidget* view);
    static QWidget* responderCycleThroughViews(const QWidget* responder,
                                               const QList<QWidget*>& views, bool forward);
    void makeSelectionResponder(QWidget* view);

    // --- Title -------------------------------------------------------------------------------------
    QString title() const { return _title; }
    void setTitle(const QString& title);
    void setTitleForTab(ZaroTab* tab, KRecord* record, const QString& info);
    // The info of the current record, with the PDF or picture scale.
    static QString titleInfo(const QString& infoString, bool pdf, double pdfScale, bool picture,
                             double pictureZoom);
    // "640 x 480 (50%), 00:01:05"; empty without both sizes.
    static QString movieTitleInfo(const QSize& natural, const QSize& current, qint64 seconds);
    // The search window titles itself.
    virtual void setTitleInfo();
    void resetTitleBar();

    // --- Tags bar ------------------------------------------------------------------------------------
    bool isTagsBarVisible() const;
    void toggleTagsBar();
    void showTagsBarIfNecessary();
    QWidget* tagsBar() const { return _tagsBar; }
    QLineEdit* tagsField() const { return _tagsField; }
    // The single-record window grows and shrinks with the tags bar.
    virtual bool isSingleRecordWindow() const { return false; }
    virtual bool isSearchWindow() const { return false; }
    virtual bool canOpenContentInSameWindow() const { return true; }

    // --- Reloading --------------------------------------------------------------------------------------
    // Every tab reloads first (closing itself when its record is gone), then
    // the window follows the current tab.
    quint32 reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                      KBase2* kbase = nullptr,
                                      const QList<KRecord*>& selection = {});
    virtual void invalidateKBase(KBase2* kbase);
    void invalidateData();

    // --- Tabs ---------------------------------------------------------------------------------------------
    ZaroTab* createTab();
    ZaroTab* currentZaroTab() const;
    ZaroTab* zaroTabForView(const QWidget* view) const;
    ZaroTab* zaroTabForURL(const QUrl& url) const;
    ZaroTab* zaroTabForRecord(const KRecord* record) const;
    ZaroTab* firstEmptyTab() const;
    QList<ZaroTab*> zaroTabs() const;
    bool isEmpty() const;
    void didSelectTab(Tab* tab) override;

    virtual QWidget* setUpZaroTab(ZaroTab* tab, KRecord* record, const ZaroTab::ShowOptions& options);
    QWidget* setUpCurrentZaroTabForRecord(KRecord* record, const ZaroTab::ShowOptions& options);
    ZaroTab* setUpNewZaroTabForRecord(KRecord* record, const ZaroTab::ShowOptions& options);
    ZaroTab* setUpNewZaroTabForRecord(KRecord* record);
    virtual void resetCurrentZaroTabViews(int count, const QList<KRecord*>& records);
    ZaroTab* setUpNewZaroTabForURL(const QUrl& url);
    QWidget* setUpCurrentZaroTabForURL(const QUrl& url);

    void setupForTab(ZaroTab* tab, bool link);
    void setRepresentedURLForRecord(KRecord* record);

    bool saveTab(ZaroTab* tab);
    bool saveCurrentZaroTab() { return saveTab(currentZaroTab()); }
    void saveTabs();
    bool hasModifiedTabs() const;
    bool isModified() const;
    void setModified(bool modified);
    bool closeTab(ZaroTab* tab);
    void closeTabs();
    // The tab bar, and the close items' keys of the window's menu bar: the
    // close key closes the current one of several tabs.
    void updateTabViewBar() override;
    void removeViews();

    // Where a clicked link opens: the same tab, a new tab, outside.
    enum class LinkTarget { Nothing, Outside, SelectedExisting, NewBackgroundTab, NewSelectedTab,
                            CurrentTab };
    static LinkTarget linkTargetForURL(const QUrl& url, Qt::KeyboardModifiers flags, bool open,
                                       bool useTabs, bool shownInTab, bool canOpenInSameWindow,
                                       bool useTabsSetting);
    // What happened; a refused or failed outside opening beeps.
    LinkTarget openClickedURL(const QUrl& url, Qt::KeyboardModifiers flags, bool open, bool useTabs);
    int beepCount() const { return _beeps; }

    // --- From the tabs -----------------------------------------------------------------------------------
    void didSetTabRecord(ZaroTab* tab);
    void didChangeTabTitle(ZaroTab* tab);
    void didChangeTabIcon(ZaroTab* tab);
    void didToggleSidebar(ZaroTab* tab);
    void didUpdateTab(ZaroTab* tab);

    // The tags of the tab's record in the tags field.
    void updateTags();

    // --- For the single-record window ---------------------------------------------------
    // Non-zero while reverting is held back (a save is running).
    quint32 blockRevert() const { return _blockRevert; }

    // ==== Commands and validation (ZaroWindowCommands.cpp,
    //      ZaroWindowValidation.cpp, ZaroWindowTermSearch.cpp) ====================
    // The current tab's views; null without a tab or when it shows no such view.
    TextView* textView() const;
    ZaroWebView* webView() const;
    QPdfView* pdfView() const;
    PictureView* imageView() const;
    MovieView* movieView() const;
    QWidget* currentContentView() const;
    ZaroIconView* currentIconView() const;
    // The icon view the icon commands act on (the browser has its own).
    virtual ZaroIconView* visibleTabIconView() const { return currentIconView(); }
    bool isEditable() const;
    bool hasText() const;
    bool hasEditableText() const;
    bool isHTML() const;
    KRecord* contentRecord() const;
    KRecord* tabRecord() const;
    bool hasWebKitData() const;
    QWidget* highlightResponder() const;
    virtual QWidget* printResponder() const;
    virtual QWidget* findResponder() const;
    virtual bool isReadOnly() const;
    // Opens what the sender names (a record, or a dictionary naming one by
    // UUID) in the current tab; YES when the tab shows it.
    virtual bool openContentInSameWindow(const QVariant& sender);
    // A window that keeps unsaved edits asks first, then performs the
    // action; NO when it does not (the base never keeps them).
    virtual bool beginSaveSheetThen(const QString& selector, QObject* sender)
    {
        (void)selector;
        (void)sender;
        return false;
    }

    // Zoom codes: 1 actual size, 2 all pixels, 3 in, 4 out, 5 to fit, 6 to width.
    bool setImageZoom(int code);
    int imageZoom() const;
    bool canZoomTo(int code) const;
    bool canZoomIn() const;
    bool canZoomOut() const;
    Q_INVOKABLE void setZoom(QObject* sender);
    Q_INVOKABLE void myZoomIn(QObject* sender);
    Q_INVOKABLE void myZoomOut(QObject* sender);

    // PDF display mode: bit 0 continuous, bit 1 two-up.
    static int pdfDisplayMode(const QPdfView* view);
    static void setPDFDisplayMode(QPdfView* view, int mode);
    static bool pdfDisplaysAsBook(const QPdfView* view);
    static int pdfToolMode(const QPdfView* view);
    Q_INVOKABLE void togglePageBreaks(QObject* sender);
    Q_INVOKABLE void bookMode(QObject* sender);
    Q_INVOKABLE void toggleContinuousPage(QObject* sender);
    Q_INVOKABLE void setFacingPages(QObject* sender);
    Q_INVOKABLE void setSinglePages(QObject* sender);
    Q_INVOKABLE void toolMode(QObject* sender);
    Q_INVOKABLE void annotationMode(QObject* sender);
    void setToolModeOfPDFView(int tool);
    // The toolbar whose "tool" and "annotate" segments follow the tool.
    void setCommandToolbar(QToolBar* toolbar) { _commandToolbar = toolbar; }

    // Text.
    Q_INVOKABLE void addFontTrait(QObject* sender);
    Q_INVOKABLE void modifyFont(QObject* sender);
    // The font and colour dialogs for the selection of the rich text shown.
    Q_INVOKABLE void orderFrontFontPanel(QObject* sender);
    Q_INVOKABLE void orderFrontColorPanel(QObject* sender);
    Q_INVOKABLE void toggleHighlightOfSelection(QObject* sender);
    Q_INVOKABLE void markup(QObject* sender);
    Q_INVOKABLE void nextHighlight(QObject* sender);
    Q_INVOKABLE void previousHighlight(QObject* sender);
    Q_INVOKABLE void makeRichText(QObject* sender);
    Q_INVOKABLE void makePlainText(QObject* sender);
    Q_INVOKABLE void toggleRich(QObject* sender);
    Q_INVOKABLE void toggleContentRuler(QObject* sender);
    Q_INVOKABLE void toggleInvisibles(QObject* sender);
    Q_INVOKABLE void summarize(QObject* sender);
    Q_INVOKABLE void setContentTitle(QObject* sender);
    bool showsInvisibles() const;

    // HTML.
    Q_INVOKABLE void toggleView(QObject* sender);
    Q_INVOKABLE void previewPage(QObject* sender);
    Q_INVOKABLE void editPage(QObject* sender);
    Q_INVOKABLE void capture(QObject* sender);

    // Pictures.
    Q_INVOKABLE void rotateLeft(QObject* sender);
    Q_INVOKABLE void rotateRight(QObject* sender);

    // Back and forward.
    bool canGoBack() const;
    bool canGoForward() const;
    Q_INVOKABLE void goBackAction(QObject* sender);
    Q_INVOKABLE void goForwardAction(QObject* sender);
    Q_INVOKABLE void backForward(QObject* sender);

    // The shown page's address.
    bool hasWebURL(QObject* sender) const;
    Q_INVOKABLE bool launchWebURL(QObject* sender);
    Q_INVOKABLE bool copyWebURL(QObject* sender);

    // Icon and flow views.
    Q_INVOKABLE void toggleIconView(QObject* sender);
    Q_INVOKABLE void setThumbSize(QObject* sender);
    // The slider value rounded to the nearest multiple of 4, halves upwards.
    static int thumbSizeForSliderValue(double value);
    Q_INVOKABLE void toggleFlowView(QObject* sender);
    Q_INVOKABLE void toggleSidebar(QObject* sender);

    // Saving, templates, printing.
    Q_INVOKABLE void save(QObject* sender);
    // Closing: the window (whatever its tabs), or the current one of
    // several tabs.
    Q_INVOKABLE void performClose(QObject* sender);
    Q_INVOKABLE void performCloseWindow(QObject* sender);
    Q_INVOKABLE void performCloseTab(QObject* sender);
    Q_INVOKABLE void autosave(QObject* sender);
    Q_INVOKABLE void exportTemplate(QObject* sender);
    // What the export sheet does with the chosen path (return code 1: Save).
    void didEndExportTemplate(int returnCode, const QString& path, KRecord* record);
    static QString templatesFolder();
    Q_INVOKABLE void myPrint(QObject* sender);
    Q_INVOKABLE void splitDocument(QObject* sender);

    // Term search into a results view; the search strings, or nothing.
    struct TermSearch {
        QString term;
        quint32 comparison = 0x1;
        quint32 within = 0x3D;
        QList<KRecord*> selection;
        quint32 label = 0x7FFFFFFF;
        qint32 checked = -1;
        qint32 locked = -1;
        qint32 unread = -1;
    };
    std::optional<QStringList> findTerm(const TermSearch& search, SearchResultsView* view,
                                        QWidget* alertWindow, bool feedback, bool beep);
    // Beeps without a writable database; otherwise asks for the name and
    // creates the smart group in the database's current group. done gets
    // it (null when cancelled, refused, or the database went meanwhile).
    void saveSearch(const TermSearch& search, KRecord* group, std::function<void(KRecord*)> done = {});
    // The database a search saved from the window goes into.
    KBase2* kbaseForSavedSearch(KRecord* group) const;
    Q_INVOKABLE void clearEntries(QObject* sender);

    // Validation, in the order the menus ask.
    bool validateMenuItem(platform::ActionItem* item) override;
    bool validateToolbarItem(platform::ActionItem* item) override;
    bool validateItem(platform::ActionItem* item);

    // ==== Drawers (ZaroWindowDrawers.cpp) =====================================
    static constexpr quint32 kNoSeeDrawerID = 0x7FFFFFFF;
    // Builds the see-also drawer: its split view, the two tables, the
    // quality meter and the move button.
    void createSeeDrawer();
    NSDrawerExtended* seeDrawer() const { return _seeDrawer; }
    QSplitter* seeSplitView() const { return _seeSplitView; }
    SearchResultsView* seeAlsoTable() const { return _seeAlsoTable; }
    SearchResultsView* classifyTable() const { return _classifyTable; }
    QProgressBar* qualityView() const { return _qualityView; }
    QPushButton* moveButton() const { return _moveButton; }
    quint32 seeDrawerID() const { return _seeDrawerID; }
    QStringList lastTopics() const { return _lastTopics; }
    bool hasSeeDrawer() const { return _seeDrawer != nullptr; }
    bool hasConcordanceDrawer() const { return false; }
    bool canUseSeeDrawer() const { return hasSeeDrawer() && !isFullScreenView(); }
    bool canUseConcordanceDrawer() const { return hasConcordanceDrawer() && !isFullScreenView(); }
    virtual void updateConcordanceDrawer() {}
    virtual void invalidateConcordanceDrawer() {}
    void seeForRecord(KRecord* record, const QString& text);
    Q_INVOKABLE void updateSeeDrawer();
    void invalidateSeeDrawer();
    void openSeeDrawer();
    void closeDrawers();
    Q_INVOKABLE void see(QObject* sender);
    Q_INVOKABLE void topic(QObject* sender);
    void topicForText(const QString& text, QObject* sender);
    Q_INVOKABLE void phrase(QObject* sender);
    static QString phraseSearchTerm(const QString& phrase);
    KBase2* lookupInKBase(QObject* sender) const;
    Q_INVOKABLE void addTag(QObject* sender);
    Q_INVOKABLE void classifyAction(QObject* sender);
    Q_INVOKABLE void move(QObject* sender);
    using QWidget::move;
    Q_INVOKABLE void openContentInNewWindowAction(QObject* sender);
    void openContentInSameWindowAction();
    void openContentInSameWindowHandler();

    // ==== Full screen (ZaroWindowFullScreen.cpp) ==============================
    bool isFullScreenView() const { return _isFullScreen; }
    bool canEnterFullScreenView() const;
    Q_INVOKABLE void fullScreen(QObject* sender);
    bool leaveFullScreenViewIfNecessary();
    bool enterFullScreenView();
    void leaveFullScreenView();
    void makeCurrentTabViewFirstResponder();
    // In full screen Escape and F11 leave it; then the tab window's keys.
    bool checkKeyEvent(QKeyEvent* event) override;
    // The screen the window covers in full screen (tests may set one).
    QRect fullScreenFrame() const;
    void setFullScreenFrameForTesting(const QRect& frame) { _testScreenFrame = frame; }
    QRect oldWindowFrame() const { return _oldWindowFrame; }

    // --- Web views of the tabs (ZaroWindowWeb.cpp) ----------------------------------------------------
    // The navigation bar shows a loadable address of the current tab's view.
    virtual void webViewSetWebURL(ZaroWebView* view, const QUrl& url);
    // Nothing: the bar reads the progress on its refresh.
    virtual void webViewDidCommitLoadForTab(ZaroTab* tab) { (void)tab; }
    virtual void webViewDidFinishLoadForTab(ZaroTab* tab) { (void)tab; }
    // The see-also drawer from the page shown, where the window has one (an
    // invokable updateSeeDrawer()).
    void updateSeeDrawerFromPage();

    // --- Searching --------------------------------------------------------------------------------
    // The strings of the last search, which the tabs highlight.
    const QStringList& searchStrings() const { return _searchStrings; }
    void setSearchStrings(const QStringList& strings) { _searchStrings = strings; }

signals:
    // A record to reveal in another window (the application opens one).
    void revealRequested(KRecord* record);

protected:
    void showEvent(QShowEvent* event) override;
    // A bar made while in full screen, shown when it ends.
    void showWhenFullScreenEnds(QWidget* widget)
    {
        if (_isFullScreen && widget) _hiddenForFullScreen << widget;
    }
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void beep();

private:
    QVBoxLayout* _layout = nullptr;
    ZaroNavigationBar* _navigationBar = nullptr;
    QPointer<QWidget> _tagsBar;
    QPointer<QLineEdit> _tagsField;
    QLabel* _statusField = nullptr;
    QTimer _updateTimer;
    QString _title;
    quint32 _blockRevert = 0;
    bool _init = false;
    bool _closed = false;
    int _beeps = 0;

    // Commands.
    void pdfOptionsChanged();
    void rotate(int degrees);
    QPointer<QToolBar> _commandToolbar;

    // Drawers.
    void setUpSeeTable(SearchResultsView* table, const QString& title);
    void collapseClassifyPane();
    // Children of the window, alive as long as it is.
    NSDrawerExtended* _seeDrawer = nullptr;
    QSplitter* _seeSplitView = nullptr;
    SearchResultsView* _seeAlsoTable = nullptr;
    SearchResultsView* _classifyTable = nullptr;
    QProgressBar* _qualityView = nullptr;
    QPushButton* _moveButton = nullptr;
    quint32 _seeDrawerID = kNoSeeDrawerID;
    QStringList _lastTopics;

    // Full screen.
    bool _isFullScreen = false;
    QPointer<QToolBar> _oldToolbar;
    QPointer<QWidget> _oldSuperView;
    QPointer<QWidget> _oldContentView;
    QRect _oldWindowFrame;
    QRect _oldViewFrame;
    int _oldViewIndex = -1;
    QList<QPointer<QWidget>> _hiddenForFullScreen;
    QRect _testScreenFrame;
    // Searching.
    QStringList _searchStrings;
};
