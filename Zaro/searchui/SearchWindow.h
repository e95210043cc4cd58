#pragma once
// SearchWindow: the window of full-text searches. The results pane lists a
// term search over the current database (or one group of it) with the field
// mask, label, state, locking and unread filters and the comparison
// switches; the other pane shows the selected result. A drawer lists
// similar words or context words of the search string, and choosing words
// there rewrites it. A button saves the search as a smart group.
//
// Focus cycling is Ctrl+Tab and Ctrl+Shift+Tab (Alt+Tab belongs to the
// window manager on Linux; it is still taken while a field of the window
// has the focus and the key reaches it).

#include "Zaro/database/KBase2.h"
#include "Zaro/search/KBase2Find.h"

#include <QtCore/QAbstractTableModel>
#include <QtWidgets/QMainWindow>

class KRecord;
class MetaDataView;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTableView;
class QTableWidget;
class QToolButton;

// The results data source: the records of the last search, kept by
// database and record ID, with the window's column set.
class SearchResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SearchResultsModel(QObject* parent = nullptr);
    void setResults(const QList<KRecord*>& records);
    void setColumnKeys(const QStringList& keys); // "name" always comes first
    QStringList columnKeys() const { return m_keys; }
    KRecord* recordAtRow(int row) const;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // setSearchInfo: the count line.
    QString searchInfo() const;

private:
    struct Entry {
        quint32 kbaseID;
        quint32 recordID;
    };
    QList<Entry> m_entries;
    QStringList m_keys;
};

class SearchWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SearchWindow(QWidget* parent = nullptr);
    ~SearchWindow() override;

    static constexpr int kStackedHeight = 226;
    static QStringList defaultColumns(bool stacked);

    // --- Searching ------------------------------------------------------------
    // search: — feedback (beeps, the count line) with a sender.
    void search(bool feedback = true);
    QString searchString() const;
    void setSearchString(const QString& string);
    // loadSearchString: the program's find string.
    void loadSearchString();
    void setSearchTitle();
    QString lastTerm() const { return _lastTerm; }
    KBase2* kbase() const;
    KRecord* searchWhere() const;
    bool isReadOnly() const;
    quint32 searchComparison() const { return _searchComparison; }
    quint32 searchWhat() const { return _searchWhat; }
    // settingsDidChange: of the field mask, a switch, or a search-in item.
    void settingsDidChange(QObject* sender);
    void searchWhereDidChange(QAction* item);
    void willPopUpBtn();
    // saveSearch: a smart group of the search in the database's root group
    // (named after the term when no name is given); null when refused.
    KRecord* saveSearch(const QString& name = QString());
    bool canSaveSearch() const;

    // --- Results and navigation -------------------------------------------------
    void first();
    void back();
    void forward();
    void last();
    bool canNavigate() const; // more than one result
    void selectDocumentAtRow(int row);
    int selectedRow() const;
    QList<KRecord*> selectedRecords() const;
    // clickAction: selectionDidChange 0.25 s after the last click.
    void clickAction();
    void selectionDidChange();
    KRecord* shownRecord() const;

    // --- Similar and context words ----------------------------------------------
    void similarWords();
    void contextWords();
    void showResults(const std::optional<KBase2::SignalList>& list, const QString& word,
                     bool quality, float limit, quint32 minimum, quint32 maximum);
    bool showingSimilarWords() const;
    bool showingContextWords() const;
    // setWords: the selected words joined by "|" or "&" into the search field.
    void setWords();
    void setAndSearchWord();
    float quality() const { return m_quality; }

    // --- Layout -------------------------------------------------------------------
    void setVertical(bool vertical);
    bool isVertical() const { return m_vertical; }
    void toggleWideScreen();
    void saveViewAttributes();
    QString keyForView(const QString& name) const;
    void setAutosaveName(const QString& name) { m_autosaveName = name; }
    // The focus cycle (Option-Tab's stand-in): forward or backward.
    void cycleFocus(bool forward);

    // The outlets.
    QTableView* resultsView() const { return m_resultsView; }
    SearchResultsModel* resultsDataSource() const { return m_results; }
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
    QAction* firstAction() const { return m_actions[0]; }
    QAction* backAction() const { return m_actions[1]; }
    QAction* forwardAction() const { return m_actions[2]; }
    QAction* lastAction() const { return m_actions[3]; }
    // validateMenuItem: for the navigation items.
    void validateItems();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openAndCloseDrawer();
    void applySplitSize();
    void selectRow(int row);

    QTableView* m_resultsView = nullptr;
    SearchResultsModel* m_results = nullptr;
    QDockWidget* m_drawer = nullptr;
    QTableWidget* m_wordsTable = nullptr;
    QSplitter* m_split = nullptr;
    QToolButton* m_searchIn = nullptr;
    QMenu* m_searchInMenu = nullptr;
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
    MetaDataView* m_contentView = nullptr;
    QWidget* m_contentPane = nullptr;
    QAction* m_actions[4] = {};

    QString _similarString;
    QString _lastTerm;
    QStringList m_searchStrings;
    bool _blockWords = false;
    bool m_drawerContext = false; // the drawer shows context words
    const KRecord* _searchWhereTag = nullptr; // a record address, only compared
    quint32 _searchWhat = KFindSearchable;
    quint32 _searchComparison = 1;
    float m_quality = 0.0f;
    bool m_vertical = false;
    int m_splitSize = 0; // a pane size still to apply once laid out
    QString m_autosaveName = QStringLiteral("SearchWindow");
    quint32 m_shownKBaseID = 0;
    quint32 m_shownRecordID = 0;
};
