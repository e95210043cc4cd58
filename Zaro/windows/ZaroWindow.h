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

class KBase2;
class KRecord;
class QLabel;
class QMenu;
class QVBoxLayout;

// The bar above the tabs (address, history, info segments); the real one
// arrives with the navigation bar, windows work without one.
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

// Saving a tab's edits; the editing layer provides it.
class ZaroTabSaver {
public:
    virtual ~ZaroTabSaver() = default;
    virtual bool save(ZaroTab* tab) = 0;
};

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
    void setTabSaver(ZaroTabSaver* saver) { _saver = saver; }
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
    quint32 reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                      KBase2* kbase = nullptr);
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

    // --- Web views of the tabs (ZaroWindowWeb.cpp) ----------------------------------------------------
    // The navigation bar shows a loadable address of the current tab's view.
    virtual void webViewSetWebURL(ZaroWebView* view, const QUrl& url);
    // Nothing: the bar reads the progress on its refresh.
    virtual void webViewDidCommitLoadForTab(ZaroTab* tab) { (void)tab; }
    virtual void webViewDidFinishLoadForTab(ZaroTab* tab) { (void)tab; }
    // The see-also drawer from the page shown, where the window has one (an
    // invokable updateSeeDrawer()).
    void updateSeeDrawerFromPage();

    // --- Searching (ZaroWindowSearch.cpp) ----------------------------------------------------------
    struct FindTermRequest {
        quint32 comparison = 1;
        quint32 within = 0;
        // The records and groups to search in (empty: the window's database).
        QList<KRecord*> selection;
        quint32 label = 0x7FFFFFFF;
        qint32 checked = -1;
        qint32 locked = -1;
        qint32 unread = -1;
    };
    // Searches the selection's database, else the window's, else the
    // current one; the term goes into the search history and the ranked
    // records, the duration and the strings into the view. With feedback an
    // empty answer shows "No items found!"; with beep a search without a
    // database beeps. Answers the strings to highlight.
    QStringList findTerm(const QString& term, const FindTermRequest& request,
                         class SearchResultsView* view, bool feedback, bool beep);
    // Beeps without a writable database; otherwise asks for the name
    // ("Save Search:") and, when the sheet ends with one, creates the smart
    // group of the conditions in the database's root group; done receives
    // it (null when cancelled or refused).
    void saveSearchWithTerm(const QString& term, const FindTermRequest& request,
                            std::function<void(KRecord*)> done = {});
    // The database a search of the request runs in.
    KBase2* kbaseForSearch(const FindTermRequest& request) const;
    // The strings of the last search, which the tabs highlight.
    const QStringList& searchStrings() const { return _searchStrings; }
    void setSearchStrings(const QStringList& strings) { _searchStrings = strings; }

signals:
    // A record to reveal in another window (the application opens one).
    void revealRequested(KRecord* record);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void beep();

private:
    QVBoxLayout* _layout = nullptr;
    ZaroNavigationBar* _navigationBar = nullptr;
    ZaroTabSaver* _saver = nullptr;
    QPointer<QWidget> _tagsBar;
    QPointer<QLineEdit> _tagsField;
    QLabel* _statusField = nullptr;
    QTimer _updateTimer;
    QString _title;
    quint32 _blockRevert = 0;
    bool _init = false;
    bool _closed = false;
    int _beeps = 0;

    // Searching.
    QStringList _searchStrings;
};
