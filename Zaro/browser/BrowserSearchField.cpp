/*
 * Turns typing, Return and menu choices into one search request, handed to the installed find
 * callback. Typing goes through a delayed call that each edit schedules anew, while Return and
 * options search at once; all of them end in search(), which first cancels what is pending. The
 * scope, comparison bits and flags held here feed the placeholder, the menu's check marks, the
 * request and the settings stored with a database. Code that changes them must refresh the label
 * before searching, because that step also normalizes the scope.
 */
#include "Zaro/browser/BrowserSearchField.h"

#include "Zaro/browser/RecentSearches.h"

#include "Zaro/database/KBase2.h"
#include "platform/DelayedPerform.h"
#include "platform/Localization.h"
// TextFinder keeps a QPointer<QTextEdit>, which needs the class.
#include <QtWidgets/QTextEdit>

#include "platform/gui/ActionRouter.h"
#include "platform/gui/TextFinder.h"

#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace {

// Together with the field's pointer this names the pending search, so scheduling, cancelling and
// asking must all use the same key.
const QString kSearchAction = QStringLiteral("search");

QString searchText(const char* text)
{
    return platform::localizedString("Search", QString::fromLatin1(text));
}

} // namespace

// A scheduler passed in stays the caller's and must outlive the field, whose destructor still uses
// it. With the defaults the first placeholder is built from All, Database and Prefix.
BrowserSearchField::BrowserSearchField(QWidget* parent, platform::DelayedPerform* delays)
    : QLineEdit(parent), m_delays(delays ? delays : &platform::DelayedPerform::shared()),
      m_menu(new QMenu(this))
{
    setClearButtonEnabled(true);
    QAction* options =
        addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    options->setMenu(m_menu);
    connect(options, &QAction::triggered, this,
            [this] { m_menu->popup(mapToGlobal(rect().bottomLeft())); });
    connect(m_menu, &QMenu::aboutToShow, this, &BrowserSearchField::rebuildMenu);
    connect(this, &QLineEdit::textEdited, this, &BrowserSearchField::textEdited);
    connect(this, &QLineEdit::returnPressed, this, [this] { search(Sender::Field); });
    updateSearchFieldLabel();
}

// The scheduled call captures this field, and the scheduler can outlive it, so a pending search
// must not survive.
BrowserSearchField::~BrowserSearchField()
{
    m_delays->cancel(this, kSearchAction);
}

void BrowserSearchField::setSearchSettings(unsigned what, unsigned comparison, bool global,
                                           bool prefix)
{
    _searchWhat = what;
    _searchComparison = comparison;
    _searchGlobal = global;
    _searchPrefix = prefix;
    updateSearchFieldLabel();
}

double BrowserSearchField::typingDelay(qsizetype characters)
{
    if (characters <= 0) return 0.04;
    return std::max(1.0 / double(characters + 1), 0.04);
}

bool BrowserSearchField::isSearchPending() const
{
    return m_delays->isPending(const_cast<BrowserSearchField*>(this), kSearchAction);
}

void BrowserSearchField::textEdited()
{
    // Every key moves the pending search; the field stays responsive.
    if (text().isEmpty() && didClearSearchField) didClearSearchField();
    // The term is read when the call fires, not now. Emptied text is scheduled too, so search()
    // then runs with an empty term.
    m_delays->schedule(this, kSearchAction, typingDelay(text().size()),
                       [this] { search(Sender::Typing); });
}

// Takes the positive menu value; zero and negatives are ignored. Everything but the prefix option
// searches as Window, which adds a star only if the last nonblank search had one.
void BrowserSearchField::setSearch(int value)
{
    if (value <= 0) return;
    Sender sender = Sender::Window;
    switch (value) {
    case kInSelection:
        _searchGlobal = !_searchGlobal;
        break;
    case kToggleIgnoreUmlauts:
        // Flips one bit and keeps the others: the initial 1 becomes 3, and choosing the option
        // again restores 1.
        _searchComparison ^= kIgnoreUmlauts;
        break;
    case kToggleFuzzy:
        _searchComparison ^= kFuzzy;
        break;
    case kPrefixWhileTyping:
        _searchPrefix = !_searchPrefix;
        // Searching as Typing lets a newly enabled prefix take effect at once, even when the
        // previous search had no star.
        sender = Sender::Typing;
        break;
    default:
        _searchWhat = unsigned(value);
        break;
    }
    m_delays->cancel(this, kSearchAction);
    updateSearchFieldLabel();
    search(sender);
}

void BrowserSearchField::updateSearchFieldLabel()
{
    QStringList words;
    switch (_searchWhat) {
    case kSearchAll:
        words << searchText("All");
        break;
    case kSearchName:
        words << searchText("Name");
        break;
    case kSearchURL:
        words << searchText("URL");
        break;
    case kSearchComment:
        words << searchText("Comment");
        break;
    case kSearchMetaData:
        words << searchText("Meta Data");
        break;
    default:
        // Any other scope searches the content.
        words << searchText("Content");
        // Writes the fallback back, so a scope such as 2 becomes 32 and the request, the menu's
        // check mark and the stored settings agree with the placeholder.
        _searchWhat = kSearchContent;
        break;
    }
    if (_searchComparison & kIgnoreUmlauts) words << searchText("Ignore Umlauts");
    if (_searchComparison & kFuzzy) words << searchText("Fuzzy");
    words << (_searchGlobal ? searchText("Database") : searchText("In Selection"));
    if (_searchPrefix) words << searchText("Prefix");
    setPlaceholderText(words.join(u'/'));
}

void BrowserSearchField::rebuildMenu()
{
    m_menu->clear();
    const auto header = [this](const char* title) {
        m_menu->addAction(searchText(title))->setEnabled(false);
    };
    const auto item = [this](const char* title, int value, bool checked) {
        QAction* action = m_menu->addAction(QStringLiteral("   ") + searchText(title));
        // The tag is negative, but the handler passes the positive value, since setSearch() would
        // ignore the tag itself.
        action->setData(-value);
        action->setCheckable(true);
        action->setChecked(checked);
        connect(action, &QAction::triggered, this, [this, value] { setSearch(value); });
    };
    header("Search for");
    item("All", kSearchAll, _searchWhat == kSearchAll);
    item("Content", kSearchContent, _searchWhat == kSearchContent);
    item("Name", kSearchName, _searchWhat == kSearchName);
    item("URL", kSearchURL, _searchWhat == kSearchURL);
    item("Comment", kSearchComment, _searchWhat == kSearchComment);
    item("Meta Data", kSearchMetaData, _searchWhat == kSearchMetaData);
    m_menu->addSeparator();
    header("Search options");
    item("In Selection", kInSelection, !_searchGlobal);
    item("Prefix while typing", kPrefixWhileTyping, _searchPrefix);
    item("Ignore Umlauts", kToggleIgnoreUmlauts, _searchComparison & kIgnoreUmlauts);
    item("Fuzzy", kToggleFuzzy, _searchComparison & kFuzzy);
    // Saving the search as a smart group: the window's command, validated
    // as the window decides.
    m_menu->addSeparator();
    // Owned by the menu, so the next clear() deletes it with the other entries; the target is
    // looked up afresh at each rebuild.
    auto* save = new platform::ActionItem(searchText("Save Search..."),
                                          QStringLiteral("saveSearch:"), m_menu);
    save->setTarget(window());
    platform::ActionRouter::shared().validateItem(save);
    m_menu->addAction(save);
    // The recent searches, newest first.
    addRecentSearches(m_menu, false, [this](const QString& entry) { selectEntry(entry); });
}

// Hands over the text as typed, without the star search() may add. A database-wide search drops
// the container.
void BrowserSearchField::saveSearch(KRecord* container)
{
    if (!saveSearchWithTerm) return;
    SavedSearch saved;
    saved.term = text();
    saved.comparison = _searchComparison;
    saved.within = _searchWhat;
    saved.group = _searchGlobal ? nullptr : container;
    saveSearchWithTerm(saved);
}

void BrowserSearchField::selectEntry(const QString& entry)
{
    // setText() does not emit the textEdited signal, so the handler is called by hand to schedule
    // the search.
    setText(entry);
    textEdited();
}

void BrowserSearchField::loadSearchSettings(const KBase2* kbase)
{
    if (!kbase) return;
    setSearchSettings(unsigned(kbase->searchWhat()), unsigned(kbase->searchComparison()),
                      kbase->searchGlobal(), kbase->searchPrefix());
}

void BrowserSearchField::storeSearchSettings(KBase2* kbase) const
{
    if (!kbase) return;
    kbase->setSearchComparison(int(_searchComparison));
    kbase->setSearchWhat(int(_searchWhat));
    kbase->setSearchGlobal(_searchGlobal);
    kbase->setSearchPrefix(_searchPrefix);
}

void BrowserSearchField::search(Sender sender)
{
    m_delays->cancel(this, kSearchAction);
    Search request;
    request.term = text();
    request.fromField = sender == Sender::Field;
    request.comparison = _searchComparison;
    request.what = _searchWhat;
    request.global = _searchGlobal;
    if (!request.term.trimmed().isEmpty()) {
        // Find Next in the documents looks for what was searched last.
        TextFinder::sharedTextFinder()->setFindString(request.term);
        const QChar last = request.term.back();
        const bool optionAfterPrefix = sender == Sender::Window && _didSearchPrefix;
        // Typing "inv" sends "inv*", and a following Fuzzy toggle sends "inv*" again. After Return
        // the flag is false, so the same toggle sends plain "inv". A term ending in a space or
        // punctuation gets no star; a blank one leaves the flag untouched.
        if (!request.fromField && _searchPrefix && last.isLetterOrNumber() &&
            (sender == Sender::Typing || optionAfterPrefix)) {
            request.term += u'*';
            _didSearchPrefix = true;
        } else {
            _didSearchPrefix = false;
        }
    }
    std::optional<QStringList> strings;
    if (m_find) strings = m_find(request);
    // An empty list still counts as a search that ran; only a missing value means none did.
    if (strings) {
        if (searchKBase) storeSearchSettings(searchKBase());
        if (didSearch) didSearch(*strings);
        if (request.fromField) setFocus(Qt::OtherFocusReason);
        return;
    }
    // A typed or option search without a result ends silently; only Return reports it and takes
    // the focus back.
    if (request.fromField) {
        if (didClearSearchField) didClearSearchField();
        setFocus(Qt::OtherFocusReason);
    }
}
