#pragma once
// SearchWindow: the document window of full-text searches. The results pane
// lists a term search over the current database (or one group of it) with
// the field mask, label, state, locking and unread filters and the
// comparison switches; the content pane is the window's tab area, where the
// selected result opens (read-only). A drawer lists similar words or context
// words of the search string, and choosing words there rewrites it. A
// button saves the search as a smart group.
//
// Focus cycling is Alt+Tab / Alt+Shift+Tab when the window manager lets the
// keys through, and F6 / Shift+F6 (the desktop's key for moving between
// panes) always; Ctrl+Tab stays the tab switch of every document window.

#include "Zaro/gui/KBaseWindow.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/search/KBase2Find.h"
#include "Zaro/searchui/TaggingField.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/gui/QuickLookController.h"

class KRecord;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableWidget;
class QToolBar;
class QToolButton;
class SearchResultsView;

// What the search window asks of the application delegate.
class SearchWindowDelegate {
public:
    virtual ~SearchWindowDelegate() = default;
    // synchronizeFiles:window: and exportFiles:window: — the selected
    // records of the window.
    virtual void synchronizeFiles(QObject* sender, QWidget* window) = 0;
    virtual void exportFiles(QObject* sender, QWidget* window) = 0;
    // doubleClickOpen: — opens the double-clicked record.
    virtual void doubleClickOpen(QObject* sender) = 0;
    // The installed delegate (not owned), or null.
    static SearchWindowDelegate* shared();
    static void setShared(SearchWindowDelegate* delegate);
};

class SearchWindow : public ZaroWindow,
                     public KBaseWindow,
                     public TaggingFieldWindow,
                     public QuickLookSource {
    Q_OBJECT
public:
    static constexpr int kStackedHeight = 226;
    static constexpr double kClickDelay = 0.25;
    static const QString kHelpAnchor;

    explicit SearchWindow(QWidget* parent = nullptr);
    ~SearchWindow() override;

    // --- Searching ------------------------------------------------------------------------------
    // search: — a null sender searches without feedback.
    Q_INVOKABLE void search(QObject* sender = nullptr);
    QString searchString() const;
    void setSearchString(const QString& string);
    // loadSearchString: the program's find string.
    void loadSearchString();
    void setSearchTitle();
    QString lastTerm() const { return _lastTerm; }
    KRecord* searchWhere() const;
    quint32 searchComparison() const { return _searchComparison; }
    quint32 searchWhat() const { return _searchWhat; }
    // settingsDidChange: the field mask, a switch, or an item of the search-in menu.
    Q_INVOKABLE void settingsDidChange(QObject* sender);
    void willPopUpBtn();
    QMenu* searchInMenu() const { return m_searchInMenu; }
    // searchLabel: the label menu's items do nothing by themselves.
    Q_INVOKABLE void searchLabel(QObject* sender) { (void)sender; }
    // saveSearch: asks for the name and creates the smart group; done gets it.
    Q_INVOKABLE void saveSearch(QObject* sender = nullptr);
    void saveSearchThen(std::function<void(KRecord*)> done);
    bool canSaveSearch() const;
    Q_INVOKABLE void toolbarSearch(QObject* sender = nullptr);
    // The search field's menu of recent searches (willPopUpMenu:).
    QMenu* searchFieldMenu() const { return m_fieldMenu; }
    void willPopUpMenu();
    Q_INVOKABLE void selectEntry(QObject* sender);

    // --- Results and navigation ---------------------------------------------------------------
    Q_INVOKABLE void first(QObject* sender = nullptr);
    Q_INVOKABLE void back(QObject* sender = nullptr);
    Q_INVOKABLE void forward(QObject* sender = nullptr);
    Q_INVOKABLE void last(QObject* sender = nullptr);
    bool canNavigate() const; // more than one result
    void selectDocumentAtRow(int row);
    int selectedRow() const;
    int numberOfResults() const;
    KRecord* resultAtRow(int row) const;
    QList<KRecord*> selectedResults() const;
    // clickAction: selectionDidChange 0.25 s after the last click.
    void clickAction();
    void doubleClickAction();
    void selectionDidChange();
    // openContentInSameWindow: YES when the record now shows in a tab.
    bool openContentInSameWindow(const QVariant& sender);
    // The sorting of the results (sort codes of the record lists).
    Q_INVOKABLE void setSorting(QObject* sender);
    Q_INVOKABLE void setAscending(QObject* sender = nullptr);
    Q_INVOKABLE void setDescending(QObject* sender = nullptr);
    Q_INVOKABLE void setIgnoresUmlauts(QObject* sender = nullptr);
    void setSorting(unsigned sorting, bool reverse, bool ignoreUmlauts);
    // toggleColumn: the item's tag names the column.
    Q_INVOKABLE void toggleColumn(QObject* sender);
    Q_INVOKABLE void newTab(QObject* sender = nullptr);
    // showHelp: opens the page of the help anchor; beeps without one.
    Q_INVOKABLE void showHelp(QObject* sender = nullptr);
    // The help book's page "windows-search.html".
    static QString helpPage();
    Q_INVOKABLE void synchronize(QObject* sender = nullptr);
    Q_INVOKABLE void exportRecords(QObject* sender = nullptr); // export:
    // Escape in the results table's editor: editing is dropped, the table
    // keeps the focus. NO when the table was not editing.
    bool abortEditingIfCurrentEditor();

    // --- Similar and context words -----------------------------------------------------------
    Q_INVOKABLE void similarWords(QObject* sender = nullptr);
    Q_INVOKABLE void contextWords(QObject* sender = nullptr);
    void showResults(const std::optional<KBase2::SignalList>& list, const QString& word,
                     bool quality, float limit, quint32 minimum, quint32 maximum);
    bool showingSimilarWords() const;
    bool showingContextWords() const;
    // setWords: the selected words joined by "|" or "&" into the search field.
    void setWords();
    void setAndSearchWord();
    float quality() const { return m_quality; }
    // The quality of the context words (shown only with them).
    QProgressBar* qualityView() const { return m_qualityView; }

    // --- Tags and preview -------------------------------------------------------------------
    // The tags of the current tab's record, in the tags bar.
    TaggingField* tagField() const { return m_tagField; }
    Q_INVOKABLE void toggleTags(QObject* sender = nullptr);
    // updateTagsOfField: pending tag edits are written while the bar shows.
    void updateTagsOfField(TaggingField* field) override;
    void didSelectTab(Tab* tab) override;
    // The files of the selected results, for the preview panel.
    QList<QUrl> quickLookURLs(QWidget* view) override;

    // --- Layout ---------------------------------------------------------------------------------
    void setVertical(bool vertical);
    bool isVertical() const { return m_vertical; }
    Q_INVOKABLE void toggleWideScreen(QObject* sender = nullptr);
    void saveViewAttributes() override;
    // The frame under the name, then the layout of the setting with the
    // split sizes kept under that name.
    bool setFrameAutosaveName(const QString& name, const QSizeF& defaultSize);
    // The focus cycle (Option-Tab's stand-in): forward or backward.
    void cycleFocus(bool forward);
    bool contentVisible() const;

    // --- The document window's side ------------------------------------------------------------
    KBase2* kbase() const override;
    bool isSearchWindow() const override { return true; }
    bool canOpenContentInSameWindow() const override { return contentVisible(); }
    bool isReadOnly() const;
    void setTitleInfo() override {}
    QWidget* setUpZaroTab(ZaroTab* tab, KRecord* record, const ZaroTab::ShowOptions& options) override;
    bool checkKeyEvent(QKeyEvent* event) override;
    bool validateMenuItem(platform::ActionItem* item) override;
    bool validateToolbarItem(platform::ActionItem* item) override;
    bool validateUserInterfaceItem(platform::ActionItem* item) override;
    bool isSelectionView(QWidget* view) const override;
    QWidget* selectionViewFor(QWidget* view) const;
    QWidget* currentView() const;
    bool hasSelectedRecordsForView(QWidget* view, bool includingNodes) const override;
    int numberOfSelectedRecordsForView(QWidget* view, bool includingNodes) const override;
    QList<KRecord*> selectedRecordsForView(QWidget* view) const override;
    QWidget* printResponder() const;
    QWidget* findResponder() const;
    // reloadViewsAfterOperation:records:selection: — the tabs, then the
    // results; the reload bits of both.
    unsigned reloadSearchViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                             const QList<KRecord*>& selection);
    bool reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                   const QList<KRecord*>& selection) override
    {
        return reloadSearchViewsAfterOperation(operation, records, selection) != 0;
    }
    void invalidateKBase(KBase2* kbase) override;

    // --- The shell's side (KBaseWindow) ----------------------------------------------------
    Kind windowKind() const override { return Kind::Document; }
    bool isModified() const override { return ZaroWindow::isModified(); }
    bool hasModifiedTabs() const override { return ZaroWindow::hasModifiedTabs(); }
    bool isEmpty() const override { return ZaroWindow::isEmpty(); }
    void saveTabs() override { ZaroWindow::saveTabs(); }
    void invalidateData() override { ZaroWindow::invalidateData(); }
    QList<KRecord*> selectedRecordsForView() const override { return selectedRecordsForView(nullptr); }

    // The outlets.
    SearchResultsView* resultsView() const { return m_resultsView; }
    QDockWidget* similarWordsDrawer() const { return m_drawer; }
    QTableWidget* similarWordsTable() const { return m_wordsTable; }
    QSplitter* splitView() const { return m_split; }
    QToolButton* settingSearchIn() const { return m_searchIn; }
    QComboBox* settingLabel() const { return m_label; }
    QComboBox* settingState() const { return m_state; }
    QComboBox* settingLocked() const { return m_locked; }
    QComboBox* settingUnread() const { return m_unread; }
    QCheckBox* settingIgnoreUmlauts() const { return m_ignoreUmlauts; }
    QCheckBox* settingFuzzy() const { return m_fuzzy; }
    QComboBox* settingSearchWhat() const { return m_searchWhatBox; }
    QPushButton* searchBtn() const { return m_searchBtn; }
    QPushButton* saveSearchBtn() const { return m_saveSearchBtn; }
    QLineEdit* searchField() const { return m_searchField; }
    QLabel* numResults() const { return m_numResults; }
    QProgressBar* indicator() const { return m_indicator; }
    QToolBar* toolbar() const { return m_toolbar; }
    platform::ActionItem* firstAction() const { return m_actions[0]; }
    platform::ActionItem* backAction() const { return m_actions[1]; }
    platform::ActionItem* forwardAction() const { return m_actions[2]; }
    platform::ActionItem* lastAction() const { return m_actions[3]; }
    // Validates the toolbar's items.
    void validateItems();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ZaroWindow::TermSearch request() const;
    void openAndCloseDrawer();
    void applySplitSize();
    void selectRow(int row);
    void showColumnsMenu(const QPoint& at);
    void bindTagField();
    // The results table, or one of the window's other record tables
    // (see-also, classification) that view is or lies in; null for none.
    SearchResultsView* recordTableFor(QWidget* view) const;

    QToolBar* m_toolbar = nullptr;
    SearchResultsView* m_resultsView = nullptr;
    QDockWidget* m_drawer = nullptr;
    QTableWidget* m_wordsTable = nullptr;
    QSplitter* m_split = nullptr;
    QWidget* m_contentPane = nullptr;
    QToolButton* m_searchIn = nullptr;
    QMenu* m_searchInMenu = nullptr;
    QMenu* m_fieldMenu = nullptr;
    QComboBox* m_label = nullptr;
    QComboBox* m_state = nullptr;
    QComboBox* m_locked = nullptr;
    QComboBox* m_unread = nullptr;
    QCheckBox* m_ignoreUmlauts = nullptr;
    QCheckBox* m_fuzzy = nullptr;
    QComboBox* m_searchWhatBox = nullptr;
    QPushButton* m_searchBtn = nullptr;
    QPushButton* m_saveSearchBtn = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_numResults = nullptr;
    QProgressBar* m_indicator = nullptr;
    QProgressBar* m_qualityView = nullptr;
    TaggingField* m_tagField = nullptr;
    platform::ActionItem* m_actions[4] = {};

    QString _similarString;
    QString _lastTerm;
    bool _blockWords = false;
    bool m_drawerContext = false; // the drawer shows context words
    const KRecord* _searchWhereTag = nullptr; // a record address, only compared
    quint32 _searchWhat = KFindSearchable;
    quint32 _searchComparison = 1;
    float m_quality = 0.0f;
    bool m_vertical = false;
    int m_splitSize = 0; // a pane size still to apply once laid out
};
