#pragma once
// The browser window's toolbar search: the field, its options menu (scope,
// in selection, prefix while typing, ignore umlauts, fuzzy), the
// placeholder naming the options, and searching as the user types after a
// pause that shortens with every character. The search itself is the
// window's (findTerm); typing never waits for it.

#include <QtCore/QStringList>
#include <QtWidgets/QLineEdit>

#include <functional>
#include <optional>

class KBase2;
class KRecord;
class QMenu;
class SearchResultsView;
namespace platform {
class DelayedPerform;
}

class BrowserSearchField : public QLineEdit {
    Q_OBJECT
public:
    // The scope values and comparison bits of the options.
    static constexpr unsigned kSearchAll = 0xFFFF, kSearchName = 1, kSearchURL = 4,
                              kSearchComment = 8, kSearchMetaData = 16, kSearchContent = 32;
    static constexpr unsigned kIgnoreUmlauts = 2, kFuzzy = 4;
    // The menu's values (negated tags).
    static constexpr int kInSelection = 65536, kPrefixWhileTyping = 131072,
                         kToggleIgnoreUmlauts = 262144, kToggleFuzzy = 524288;

    struct Search {
        QString term;
        unsigned comparison = 0;
        unsigned what = 0;
        bool global = true;
        bool fromField = false; // Return: feedback, focus back to the field
    };
    // Answers the strings to highlight, or nothing when nothing was searched.
    using FindTerm = std::function<std::optional<QStringList>(const Search&)>;

    explicit BrowserSearchField(QWidget* parent = nullptr,
                                platform::DelayedPerform* delays = nullptr);
    ~BrowserSearchField() override;

    void setFindTerm(FindTerm find) { m_find = std::move(find); }
    // Called when a search from the field found nothing or the field was cleared.
    std::function<void()> didClearSearchField;
    // Called with the strings after a search that ran.
    std::function<void(const QStringList&)> didSearch;

    // The database whose search settings the field stores after each
    // search that ran (none: not stored).
    std::function<KBase2*()> searchKBase;
    // The four settings of a database (when a window opens its first container).
    void loadSearchSettings(const KBase2* kbase);
    void storeSearchSettings(KBase2* kbase) const;

    // The term search over a database, its results in the table: the
    // database of the scope's first record, else the window's; the scope
    // records for a search in the selection (the shown group when nothing
    // is selected). Answers the strings to highlight, or nothing when
    // nothing was searched or, from the field, nothing was found.
    static FindTerm databaseFindTerm(SearchResultsView* results, std::function<KBase2*()> kbase,
                                     std::function<QList<KRecord*>()> scopeRecords,
                                     platform::DelayedPerform* delays = nullptr);

    // Saving the search as a smart group (the window's saveSearchWithTerm):
    // the field's text and options, the container when the search is
    // limited to the selection, any label and no state conditions.
    struct SavedSearch {
        QString term;
        unsigned comparison = 0;
        unsigned within = 0;
        KRecord* group = nullptr;
        quint32 label = 0x7FFFFFFF;
        int checked = -1, locked = -1, unread = -1;
    };
    std::function<void(const SavedSearch&)> saveSearchWithTerm;
    void saveSearch(KRecord* container);

    // A recent search chosen from the menu: it goes into the field and is
    // searched as typed.
    void selectEntry(const QString& entry);

    unsigned searchWhat() const { return _searchWhat; }
    unsigned searchComparison() const { return _searchComparison; }
    bool searchGlobal() const { return _searchGlobal; }
    bool searchPrefix() const { return _searchPrefix; }
    bool didSearchPrefix() const { return _didSearchPrefix; }
    // Settings stored with a database.
    void setSearchSettings(unsigned what, unsigned comparison, bool global, bool prefix);

    static double typingDelay(qsizetype characters);
    // An option of the menu by its value; other values set the scope.
    void setSearch(int value);
    void updateSearchFieldLabel();
    // The options menu, rebuilt before it shows.
    QMenu* optionsMenu() const { return m_menu; }
    // Runs the search now: from the field (Return), typing or an option.
    enum class Sender { Typing, Field, Window };
    void search(Sender sender);
    bool isSearchPending() const;

private:
    void rebuildMenu();
    void textEdited();

    platform::DelayedPerform* m_delays;
    QMenu* m_menu;
    FindTerm m_find;
    unsigned _searchWhat = kSearchAll;
    unsigned _searchComparison = 1;
    bool _searchGlobal = true;
    bool _searchPrefix = true;
    bool _didSearchPrefix = false;
};
