/*
 * Drives the search window: a search field with filters, a table of results, a pane of tabs for
 * the selected record and a drawer of related words. search turns the controls into one request,
 * has the base class fill the table, and keeps the returned strings for the records opened
 * afterwards. A new selection passes through a short delay to selectionDidChange, which updates
 * the tabs, the tag field, the preview and the buttons. Menu and toolbar commands are told apart
 * by selector and tag. Pending tag edits are written back before navigation, tab changes and
 * closing, while the tag field still belongs to the old record.
 */
#include "Zaro/searchui/SearchWindow.h"
#include "Zaro/gui/HelpPages.h"

#include "Classes/files/BundleExtensions.h"
#include "Zaro/browser/RecentSearches.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/gui/SelectionObserver.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordServices.h"
#include "Zaro/searchui/SearchEditorPanel.h"
#include "platform/DelayedPerform.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/gui/Keys.h"
#include "platform/gui/StringTables.h"
#include "platform/gui/TextFinder.h"

#include <QtCore/QCoreApplication>
#include <cmath>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QResizeEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidgetAction>

namespace {

QString localized(const char* text)
{
    return platform::localizedStringInTable("Search", QString::fromLatin1(text));
}

// The key of the delayed selection handling. doubleClickAction can cancel what clickAction
// scheduled only because both use this key.
const QString kClickAction = QStringLiteral("selectionDidChange:");
// The divider position is stored once per orientation: as the width of the results pane side by
// side, and as its height when stacked.
const QString kSplitWidth = QStringLiteral("SplitWidth");
const QString kSplitHeight = QStringLiteral("SplitHeight");
constexpr unsigned kSortSignal = 6;
// The sort tag that a menu may carry but that cannot be chosen: setSorting ignores it and
// validateMenuItem disables it.
constexpr int kUnsortedTag = 7;

// Not owned here, and null until setShared is called, so each use checks it first.
SearchWindowDelegate* g_delegate = nullptr;

// Each entry carries its value as item data. The code reads that value and not the text or the
// index, so titles can be translated and separators inserted freely.
QComboBox* popUp(QWidget* parent, const QList<QPair<QString, int>>& items, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const auto& item : items)
        box->addItem(item.first, item.second);
    return box;
}

// The values go into the request unchanged: -1 for either state, 1 for set and 0 for clear. The
// order of the arguments matters, as in the unread filter, where "Unread" is 1 and "Read" is 0.
QList<QPair<QString, int>> triState(const char* any, const char* set, const char* clear)
{
    return {{localized(any), -1}, {localized(set), 1}, {localized(clear), 0}};
}

// Gives -1 for a null sender or one that is not an ActionItem. The callers take a negative tag as
// nothing to do.
int tagOf(QObject* sender)
{
    auto* item = qobject_cast<platform::ActionItem*>(sender);
    return item ? item->tag() : -1;
}

ColumnSet::Column fixedColumn(const char* identifier, const char* title, double width,
                              bool resizable)
{
    ColumnSet::Column column;
    column.identifier = QString::fromLatin1(identifier);
    column.title = localized(title);
    column.width = width;
    // A resizable column can shrink to 60. For a fixed one the minimum equals the width, so it
    // cannot shrink at all.
    column.minWidth = resizable ? 60 : width;
    column.resizable = resizable;
    return column;
}

} // namespace

const QString SearchWindow::kHelpAnchor = QStringLiteral("windows-search.html");

SearchWindowDelegate* SearchWindowDelegate::shared() { return g_delegate; }

void SearchWindowDelegate::setShared(SearchWindowDelegate* delegate) { g_delegate = delegate; }

// ------------------------------------------------------------- the window

SearchWindow::SearchWindow(QWidget* parent) : ZaroWindow(parent)
{
    setObjectName(QStringLiteral("SearchWindow"));

    // The toolbar.
    m_toolbar = addToolBar(localized("Search"));
    m_toolbar->setObjectName(QStringLiteral("TBSearchWindow"));
    m_toolbar->setMovable(false);
    struct Tool {
        const char* title;
        const char* selector;
        const char* icon;
    } const navigation[] = {{"First", "first:", "go-first"},
                            {"Back", "back:", "go-previous"},
                            {"Forward", "forward:", "go-next"},
                            {"Last", "last:", "go-last"}};
    for (int i = 0; i < 4; ++i) {
        // The selector is what validateToolbarItem later goes by to enable the button, so it has
        // to match the strings compared there.
        m_actions[i] = new platform::ActionItem(localized(navigation[i].title),
                                                QString::fromLatin1(navigation[i].selector), m_toolbar,
                                                0, platform::ActionOrigin::Toolbar);
        m_actions[i]->setIcon(QIcon::fromTheme(QString::fromLatin1(navigation[i].icon)));
        m_actions[i]->setTarget(this);
        m_toolbar->addAction(m_actions[i]);
    }
    connect(m_actions[0], &QAction::triggered, this, [this] { first(m_actions[0]); });
    connect(m_actions[1], &QAction::triggered, this, [this] { back(m_actions[1]); });
    connect(m_actions[2], &QAction::triggered, this, [this] { forward(m_actions[2]); });
    connect(m_actions[3], &QAction::triggered, this, [this] { last(m_actions[3]); });
    m_toolbar->addSeparator();
    m_toolbar->addAction(localized("Similar Words"), this, [this] { similarWords(this); });
    m_toolbar->addAction(localized("Context Words"), this, [this] { contextWords(this); });
    m_toolbar->addAction(localized("Wide Screen"), this, [this] { toggleWideScreen(this); });
    m_toolbar->addAction(QIcon::fromTheme(QStringLiteral("tab-new")), localized("New Tab"), this,
                         [this] { newTab(this); });
    m_toolbar->addAction(QIcon::fromTheme(QStringLiteral("help-contents")), localized("Help"), this,
                         [this] { showHelp(this); });

    // The results pane.
    auto* resultsPane = new QWidget(this);
    resultsPane->setObjectName(QStringLiteral("resultsPane"));
    auto* pane = new QVBoxLayout(resultsPane);
    pane->setContentsMargins(6, 6, 6, 0);
    pane->setSpacing(4);
    auto* line = new QHBoxLayout;
    m_searchField = new QLineEdit(resultsPane);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(localized("Search"));
    m_searchField->setClearButtonEnabled(true);
    // The field's menu: the recent searches.
    m_fieldMenu = new QMenu(m_searchField);
    auto* recent = new QToolButton(m_searchField);
    recent->setObjectName(QStringLiteral("searchFieldMenu"));
    recent->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    recent->setToolTip(localized("Recent Searches"));
    recent->setMenu(m_fieldMenu);
    recent->setPopupMode(QToolButton::InstantPopup);
    recent->setAutoRaise(true);
    recent->setCursor(Qt::ArrowCursor);
    // An icon theme may lack this icon. The arrow keeps the button visible then, just as the save
    // button falls back to a text.
    if (recent->icon().isNull()) recent->setArrowType(Qt::DownArrow);
    recent->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"
                                         "QToolButton::menu-indicator { image: none; }"));
    // A line edit takes actions at its edges, not widgets, so the button is wrapped in a widget
    // action.
    auto* recentAction = new QWidgetAction(m_searchField);
    recentAction->setDefaultWidget(recent);
    m_searchField->addAction(recentAction, QLineEdit::LeadingPosition);
    m_indicator = new QProgressBar(resultsPane);
    m_indicator->setObjectName(QStringLiteral("indicator"));
    // An empty range makes the bar a busy indicator without a percentage, since the length of a
    // search is not known.
    m_indicator->setRange(0, 0);
    m_indicator->setTextVisible(false);
    m_indicator->setFixedWidth(40);
    m_indicator->hide();
    m_searchBtn = new QPushButton(QIcon::fromTheme(QStringLiteral("system-search")), localized("Search"),
                                  resultsPane);
    m_searchBtn->setObjectName(QStringLiteral("searchBtn"));
    m_saveSearchBtn = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), QString(), resultsPane);
    m_saveSearchBtn->setObjectName(QStringLiteral("saveSearchBtn"));
    m_saveSearchBtn->setToolTip(localized("Save the search as a smart group"));
    if (m_saveSearchBtn->icon().isNull()) m_saveSearchBtn->setText(localized("Save"));
    // Stays disabled until search or invalidateKBase has asked canSaveSearch.
    m_saveSearchBtn->setEnabled(false);
    line->addWidget(m_searchField, 1);
    line->addWidget(m_indicator);
    line->addWidget(m_searchBtn);
    line->addWidget(m_saveSearchBtn);
    pane->addLayout(line);

    auto* filters = new QHBoxLayout;
    m_searchWhatBox = popUp(resultsPane,
                            {{localized("All Fields"), int(KFindSearchable)},
                             {localized("Name"), int(KFindTitle)},
                             {localized("Text"), int(KFindText)},
                             {localized("Name & Text"), int(KFindTitle | KFindText)},
                             {localized("Comment"), int(KFindComment)},
                             {localized("URL"), int(KFindURL)},
                             {localized("Metadata"), int(KFindMetaData)}},
                            "settingSearchWhat");
    // 0x7FFFFFFF means that the label does not matter, while 0 asks for records without one. The
    // loop below adds the labels 1 to 7 under their current names.
    QList<QPair<QString, int>> labels = {{localized("Any Label"), 0x7FFFFFFF},
                                         {localized("No Label"), 0}};
    for (int label = 1; label <= 7; ++label)
        labels.append({KRecordServices::shared()->labelDescription(unsigned(label)), label});
    m_label = popUp(resultsPane, labels, "settingLabel");
    // The separator takes an index of its own, so "No Label" moves from index 1 to 2. The request
    // reads the item data and is not affected.
    m_label->insertSeparator(1);
    m_state = popUp(resultsPane, triState("Any State", "Checked", "Unchecked"), "settingState");
    m_locked = popUp(resultsPane, triState("Locked or Not", "Locked", "Unlocked"), "settingLocked");
    m_unread = popUp(resultsPane, triState("Read or Unread", "Unread", "Read"), "settingUnread");
    m_searchIn = new QToolButton(resultsPane);
    m_searchIn->setObjectName(QStringLiteral("settingSearchIn"));
    m_searchIn->setPopupMode(QToolButton::InstantPopup);
    m_searchIn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_searchInMenu = new QMenu(m_searchIn);
    m_searchIn->setMenu(m_searchInMenu);
    SearchMenu::setDefaultTitle(m_searchIn);
    m_ignoreUmlauts = new QCheckBox(localized("Ignore Umlauts"), resultsPane);
    m_ignoreUmlauts->setObjectName(QStringLiteral("settingIgnoreUmlauts"));
    m_fuzzy = new QCheckBox(localized("Fuzzy"), resultsPane);
    m_fuzzy->setObjectName(QStringLiteral("settingFuzzy"));
    filters->addWidget(m_searchIn);
    for (QWidget* w : std::initializer_list<QWidget*>{m_searchWhatBox, m_label, m_state, m_locked,
                                                      m_unread, m_ignoreUmlauts, m_fuzzy})
        filters->addWidget(w);
    filters->addStretch(1);
    pane->addLayout(filters);

    // The results table: title and relevance, then the column set of the layout.
    m_resultsView = new SearchResultsView(resultsPane);
    m_resultsView->setObjectName(QStringLiteral("resultsView"));
    ColumnSet& columns = m_resultsView->columnSet();
    columns.addColumn(fixedColumn("titleLocation", "Name", 220, true));
    columns.addColumn(fixedColumn("signal", "Score", 60, false));
    m_resultsView->setSearchDataSource();
    m_resultsView->setFocusPolicy(Qt::StrongFocus);
    m_resultsView->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_resultsView->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            &SearchWindow::showColumnsMenu);
    {
        // The results follow the stored sort direction's umlaut handling.
        DataSource& source = m_resultsView->tableModel().dataSource();
        // Keeps the sorting and direction that the data source already has and replaces just the
        // umlaut flag with the preference.
        m_resultsView->tableModel().setSorting(source.sorting(), source.isSortingReverse(),
                                               ZaroPreferences::standardPreferences().sortingIgnoresUmlauts());
    }
    pane->addWidget(m_resultsView, 1);
    m_numResults = new QLabel(resultsPane);
    m_numResults->setObjectName(QStringLiteral("numResults"));
    m_numResults->setForegroundRole(QPalette::PlaceholderText);
    pane->addWidget(m_numResults);

    // The content pane: the base's tab area.
    m_contentPane = takeCentralWidget();
    m_split = new QSplitter(this);
    m_split->setObjectName(QStringLiteral("splitView"));
    m_split->setHandleWidth(2); // the thin divider
    m_split->addWidget(resultsPane);
    m_split->addWidget(m_contentPane);
    // Since the user can drag a pane shut, contentVisible has to look at the sizes as well as the
    // visibility.
    m_split->setChildrenCollapsible(true);
    // The results pane keeps its size when the window grows, and the extra room goes to the
    // content.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    setCentralWidget(m_split);

    // The drawer.
    m_drawer = new QDockWidget(localized("Similar Words"), this);
    m_drawer->setObjectName(QStringLiteral("similarWordsDrawer"));
    m_drawer->setFeatures(QDockWidget::DockWidgetClosable);
    m_wordsTable = new QTableWidget(0, 2, m_drawer);
    m_wordsTable->setObjectName(QStringLiteral("similarWordsTable"));
    m_wordsTable->setHorizontalHeaderLabels({localized("Signal"), localized("Word")});
    m_wordsTable->verticalHeader()->hide();
    m_wordsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_wordsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_wordsTable->setTextElideMode(Qt::ElideMiddle);
    // Clicking a word does not take the keyboard focus, so the focus stays where it was while
    // words are picked.
    m_wordsTable->setFocusPolicy(Qt::NoFocus);
    m_wordsTable->horizontalHeader()->setStretchLastSection(true);
    auto* drawerPane = new QWidget(m_drawer);
    auto* drawerLayout = new QVBoxLayout(drawerPane);
    drawerLayout->setContentsMargins(0, 0, 0, 0);
    drawerLayout->setSpacing(2);
    drawerLayout->addWidget(m_wordsTable, 1);
    m_qualityView = new QProgressBar(drawerPane);
    m_qualityView->setObjectName(QStringLiteral("qualityView"));
    m_qualityView->setRange(0, 100);
    m_qualityView->setFormat(localized("Quality %p%"));
    m_qualityView->setToolTip(localized("How clearly the words belong together"));
    m_qualityView->hide();
    drawerLayout->addWidget(m_qualityView);
    m_drawer->setWidget(drawerPane);
    addDockWidget(Qt::RightDockWidgetArea, m_drawer);
    m_drawer->hide();

    // Comparison and field mask from the class-wide settings.
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // Bit 0 is forced on, so a stored value of 4 becomes 5. The two check boxes below show the
    // bits 0x2 and 0x4.
    _searchComparison = quint32(KBase2::searchComparison(defaults)) | 1u;
    _searchWhat = quint32(KBase2::searchWhat(defaults));
    m_ignoreUmlauts->setChecked(_searchComparison & 0x2);
    m_fuzzy->setChecked(_searchComparison & 0x4);
    int what = m_searchWhatBox->findData(int(_searchWhat));
    // The stored default (every field) is what "All Fields" searches.
    if (what < 0 && (_searchWhat & KFindSearchable) == KFindSearchable)
        what = m_searchWhatBox->findData(int(KFindSearchable));
    if (what >= 0) {
        m_searchWhatBox->setCurrentIndex(what);
    } else {
        // A stored mask the pop-up does not list is kept as its own item.
        m_searchWhatBox->addItem(localized("Custom"), int(_searchWhat));
        m_searchWhatBox->setCurrentIndex(m_searchWhatBox->count() - 1);
    }

    // The controls are connected only after they hold the stored settings. Connected earlier,
    // restoring them would run settingsDidChange and write the settings straight back.
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { search(m_searchField); });
    connect(m_searchBtn, &QPushButton::clicked, this, [this] { search(m_searchBtn); });
    connect(m_saveSearchBtn, &QPushButton::clicked, this, [this] { saveSearch(m_saveSearchBtn); });
    connect(m_searchWhatBox, &QComboBox::currentIndexChanged, this,
            [this] { settingsDidChange(m_searchWhatBox); });
    connect(m_ignoreUmlauts, &QCheckBox::toggled, this,
            [this] { settingsDidChange(m_ignoreUmlauts); });
    connect(m_fuzzy, &QCheckBox::toggled, this, [this] { settingsDidChange(m_fuzzy); });
    connect(m_searchInMenu, &QMenu::aboutToShow, this, &SearchWindow::willPopUpBtn);
    connect(m_fieldMenu, &QMenu::aboutToShow, this, &SearchWindow::willPopUpMenu);
    // This is tied to the present selection model. Setting another model on the view would replace
    // the selection model, and the connection would have to be made again.
    connect(m_resultsView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SearchWindow::clickAction);
    connect(m_resultsView, &QTableView::doubleClicked, this, &SearchWindow::doubleClickAction);
    connect(m_wordsTable, &QTableWidget::itemSelectionChanged, this, &SearchWindow::setWords);
    connect(m_wordsTable, &QTableWidget::cellDoubleClicked, this, &SearchWindow::setAndSearchWord);

    // The tags bar of the base shows our tag editor over its bar.
    if (QWidget* bar = tagsBar()) {
        // The base's plain field is hidden and not deleted, because the base class hands it out
        // through tagsField().
        if (QLineEdit* plain = tagsField()) plain->hide();
        auto* background = new TaggingBar(bar);
        background->setObjectName(QStringLiteral("taggingBar"));
        auto* barLayout = new QHBoxLayout(background);
        barLayout->setContentsMargins(6, 1, 6, 2);
        m_tagField = new TaggingField(background);
        m_tagField->setObjectName(QStringLiteral("tagField"));
        barLayout->addWidget(m_tagField);
        if (QLayout* own = bar->layout()) {
            own->setContentsMargins(0, 0, 0, 0);
            own->addWidget(background);
        }
    }
    m_toolbar->addAction(QIcon::fromTheme(QStringLiteral("tag")), localized("Tags"), this,
                         [this] { toggleTags(this); });

    // The results preview in the shared panel.
    QuickLookController::sharedController()->registerView(m_resultsView, this);

    // Runs once the widgets above exist, so that their texts are covered.
    platform::localizeWidget(this, "Search");
    // The override also calls setVertical, which needs the splitter, the results table and its
    // columns, so it cannot move further up.
    setFrameAutosaveName(QStringLiteral("SearchWindow"), QSizeF(900, 640));
    showTagsBarIfNecessary();
    setSearchTitle();
    validateItems();
}

SearchWindow::~SearchWindow()
{
    // The scheduled calls capture this window and must not run after it is gone.
    platform::DelayedPerform::shared().cancelAll(this);
    // Asks for the current controller, which may be null, so that closing down does not rely on a
    // preview panel being there.
    if (QuickLookController* controller = QuickLookController::currentController())
        controller->unregisterView(m_resultsView);
}

// ------------------------------------------------------------- searching

QString SearchWindow::searchString() const { return m_searchField->text(); }

void SearchWindow::setSearchString(const QString& string)
{
    m_searchField->setText(string.isNull() ? QStringLiteral("") : string);
}

void SearchWindow::loadSearchString()
{
    // The counterpart is in search, which writes the term to the same shared find string.
    setSearchString(TextFinder::sharedTextFinder()->findString());
}

void SearchWindow::setSearchTitle()
{
    const QString search = localized("Search");
    // Shows the term of the last search and not what is being typed. After a search for rain the
    // title reads "Search - rain", and after an empty search just "Search".
    setTitle(_lastTerm.isEmpty() ? search : localized("%1 - %2").arg(search, _lastTerm));
}

KBase2* SearchWindow::kbase() const { return KBase2::currentKBase(); }

KRecord* SearchWindow::searchWhere() const
{
    // Looks through the open databases and not just the current one, because the menu of this
    // window lists the groups of them all. Null means no restriction to a group.
    if (!_searchWhereTag) return nullptr;
    KRecord* record = KBase2::recordWithAddressInKBases(_searchWhereTag);
    return record && record->isNode() ? record : nullptr;
}

bool SearchWindow::isReadOnly() const
{
    // The current database decides, and the data source of the results is asked only when there is
    // none.
    if (KBase2* database = kbase()) return database->readOnly();
    return m_resultsView->tableModel().dataSource().isReadOnly();
}

ZaroWindow::TermSearch SearchWindow::request() const
{
    // Collects the filters as they stand now. Comparison and field mask come from the members that
    // settingsDidChange keeps in step with the controls, and the other filters are read from their
    // boxes.
    TermSearch request;
    request.term = searchString();
    request.comparison = _searchComparison;
    request.within = _searchWhat;
    // Without a group the selection stays empty. A group that can no longer be found has the same
    // effect.
    if (KRecord* where = searchWhere()) request.selection = {where};
    request.label = quint32(m_label->currentData().toInt());
    request.checked = m_state->currentData().toInt();
    request.locked = m_locked->currentData().toInt();
    request.unread = m_unread->currentData().toInt();
    return request;
}

void SearchWindow::search(QObject* sender)
{
    const QString string = searchString();
    // Clearing the word selection below would otherwise run setWords, which writes to the search
    // field.
    _blockWords = true;
    TextFinder::sharedTextFinder()->setFindString(string);
    if (m_drawer->isVisible()) m_wordsTable->clearSelection();
    m_indicator->show();
    // The old strings and the old term go before the search starts, so nothing shown meanwhile
    // carries those of the previous search.
    setSearchStrings({});
    _lastTerm.clear();

    // A null sender marks a search started by the program, and feedback is then switched off. The
    // field, the button and the word table pass themselves.
    const bool feedback = sender != nullptr;
    setSearchStrings(findTerm(request(), m_resultsView, this, feedback, feedback).value_or(QStringList()));
    // The condition keeps _lastTerm empty after an empty search, and setSearchTitle relies on
    // that.
    if (!string.isEmpty()) _lastTerm = string;

    m_indicator->hide();
    m_numResults->setText(m_resultsView->tableModel().dataSource().searchInfo());
    m_searchField->setFocus();
    setSearchTitle();
    _blockWords = false;
    m_saveSearchBtn->setEnabled(canSaveSearch());
    validateItems();
}

bool SearchWindow::canSaveSearch() const
{
    // The database that would take the smart group depends on the group searched in, so the answer
    // can change with it. Without a database, or with a read-only one, saving is off.
    KBase2* database = kbaseForSavedSearch(searchWhere());
    return database && !database->readOnly();
}

void SearchWindow::settingsDidChange(QObject* sender)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // Tells the controls apart by the sender. No branch starts a search, so a changed filter
    // counts from the next one on.
    if (sender == m_searchWhatBox) {
        _searchWhat = quint32(m_searchWhatBox->currentData().toInt());
        KBase2::setSearchWhat(defaults, int(_searchWhat));
    } else if (sender == m_ignoreUmlauts || sender == m_fuzzy) {
        // Rebuilt from both boxes whichever one changed. Umlauts checked and fuzzy unchecked gives
        // 1 | 2 = 3.
        _searchComparison = 1u | (m_ignoreUmlauts->isChecked() ? 2u : 0u) |
                            (m_fuzzy->isChecked() ? 4u : 0u);
        KBase2::setSearchComparison(defaults, int(_searchComparison));
    } else if (sender == m_searchIn) {
        // The button itself carries no choice. Its menu items do, and they arrive in the next
        // branch.
        return;
    } else if (auto* item = qobject_cast<QAction*>(sender)) {
        // Kept for this window only and not written to the defaults, unlike the field mask and the
        // comparison.
        _searchWhereTag = SearchMenu::addressOfItem(item);
        m_searchIn->setText(item->text());
    }
}

void SearchWindow::willPopUpBtn()
{
    // The null database asks for the groups of each open one. The menu is rebuilt just before it
    // opens, so it shows the groups as they are at that moment.
    SearchMenu::willPopUpForGroup(m_searchInMenu, searchWhere(), nullptr,
                                  [this](QAction* item) { settingsDidChange(item); });
}

void SearchWindow::willPopUpMenu()
{
    // Choosing an entry fills the field without searching, so the user can still edit it.
    addRecentSearches(m_fieldMenu, true, [this](const QString& entry) { setSearchString(entry); });
}

void SearchWindow::selectEntry(QObject* sender)
{
    if (auto* item = qobject_cast<QAction*>(sender)) setSearchString(item->text());
}

void SearchWindow::saveSearch(QObject* sender)
{
    (void)sender;
    saveSearchThen({});
}

void SearchWindow::saveSearchThen(std::function<void(KRecord*)> done)
{
    // Saves what the controls say now, which may differ from the search whose results are shown.
    ZaroWindow::saveSearch(request(), searchWhere(), std::move(done));
}

void SearchWindow::toolbarSearch(QObject* sender)
{
    (void)sender;
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    // Selects the old term, so that typing replaces it.
    m_searchField->selectAll();
}

// ------------------------------------------------------------- results and navigation

int SearchWindow::numberOfResults() const { return m_resultsView->tableModel().rowCount(); }

KRecord* SearchWindow::resultAtRow(int row) const
{
    return m_resultsView->tableModel().recordForIndex(m_resultsView->tableModel().index(row, 0));
}

int SearchWindow::selectedRow() const
{
    // With several rows selected this is the first one the selection model lists, which need not
    // be the topmost. Without a selection it is -1, which back and forward handle as a case of its
    // own.
    const QModelIndexList rows = m_resultsView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QList<KRecord*> SearchWindow::selectedResults() const
{
    QModelIndexList rows = m_resultsView->selectionModel()->selectedRows();
    // The selection model lists rows in no promised order, so they are sorted to hand out the
    // records as the table shows them.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<KRecord*> out;
    for (const QModelIndex& index : rows)
        if (KRecord* record = m_resultsView->tableModel().recordForIndex(index)) out << record;
    return out;
}

// With one result there is nowhere to go, so all four navigation commands are off.
bool SearchWindow::canNavigate() const { return numberOfResults() > 1; }

void SearchWindow::selectRow(int row)
{
    // Rows outside the results are ignored, and the old selection stays as it is.
    if (row < 0 || row >= numberOfResults()) return;
    const QModelIndex index = m_resultsView->tableModel().index(row, 0);
    m_resultsView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    // Moves the current index along, so the arrow keys go on from this row. NoUpdate leaves the
    // selection made above alone.
    m_resultsView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_resultsView->scrollTo(index);
}

void SearchWindow::selectDocumentAtRow(int row)
{
    // Pending tag edits belong to the record shown so far.
    updateTagsOfField(m_tagField);
    selectRow(row);
}

void SearchWindow::first(QObject* sender)
{
    (void)sender;
    if (canNavigate()) selectDocumentAtRow(0);
}

void SearchWindow::last(QObject* sender)
{
    (void)sender;
    if (canNavigate()) selectDocumentAtRow(numberOfResults() - 1);
}

void SearchWindow::back(QObject* sender)
{
    (void)sender;
    if (!canNavigate()) return;
    const int row = selectedRow();
    // Wraps around at the top. With 5 results, row 3 leads to 2, while row 0 or no selection (-1)
    // leads to 4.
    selectDocumentAtRow(row <= 0 ? numberOfResults() - 1 : row - 1);
}

void SearchWindow::forward(QObject* sender)
{
    (void)sender;
    if (!canNavigate()) return;
    const int row = selectedRow();
    // Wraps around at the end. With 5 results, row 1 leads to 2, while row 4 or no selection leads
    // to 0.
    selectDocumentAtRow(row < 0 || row + 1 >= numberOfResults() ? 0 : row + 1);
}

void SearchWindow::validateItems()
{
    // Navigation depends on the number of results, so this has to be called again whenever the
    // results change.
    for (platform::ActionItem* action : m_actions)
        action->setEnabled(validateToolbarItem(action));
}

void SearchWindow::clickAction()
{
    // The delay leaves time for a double click to cancel this call. Without it, a double click
    // would also load the record into the content pane.
    platform::DelayedPerform::shared().schedule(this, kClickAction, kClickDelay,
                                                [this] { selectionDidChange(); });
}

void SearchWindow::doubleClickAction()
{
    // The first click of the double click has scheduled the selection handling, which is dropped
    // here. Without a delegate it runs at once instead.
    platform::DelayedPerform::shared().cancel(this, kClickAction);
    if (SearchWindowDelegate* delegate = SearchWindowDelegate::shared())
        delegate->doubleClickOpen(m_resultsView);
    else
        selectionDidChange();
}

bool SearchWindow::contentVisible() const
{
    // In full screen the content counts as visible whatever the splitter says.
    if (isFullScreenWindow()) return true;
    // Collapsed by the divider; a split view not laid out yet has no sizes.
    const QList<int> sizes = m_split->sizes();
    // Sizes of {0, 0} mean not laid out yet and do not count as collapsed. Sizes of {300, 0} mean
    // the content was dragged shut.
    const bool laidOut = sizes.value(0) + sizes.value(1) > 0;
    return m_contentPane->isVisibleTo(this) && (!laidOut || sizes.value(1) > 0);
}

void SearchWindow::selectionDidChange()
{
    // With the content pane closed, no record is loaded. The tag field, the preview and the
    // buttons are still brought up to date below.
    if (contentVisible()) {
        const QList<KRecord*> selected = selectedResults();
        if (selected.size() == 1) {
            // Exactly one selected record is opened. With none or several, the tab views are reset
            // with the number and the records instead.
            openContentInSameWindow(QVariant::fromValue(selected.first()));
        } else {
            setSearchTitle();
            resetCurrentZaroTabViews(int(selected.size()), selectedRecordsForView(nullptr));
        }
    }
    bindTagField();
    if (QuickLookController* controller = QuickLookController::currentController())
        controller->selectionDidChange(m_resultsView);
    validateItems();
}

bool SearchWindow::openContentInSameWindow(const QVariant& sender)
{
    KRecord* record = recordForSender(sender);
    ZaroTab* current = currentZaroTab();
    // False means that nothing was opened, either because the sender gives no record or because
    // the current tab already shows it.
    if (!record || (current && current->record() == record)) return false;
    // A tab that already shows the record is preferred, then an empty tab. Failing both, the
    // current tab is set up anew with the record.
    if (ZaroTab* shown = zaroTabForRecord(record)) {
        selectTab(shown);
        return true;
    }
    if (ZaroTab* empty = firstEmptyTab()) selectTab(empty);
    ZaroTab::ShowOptions options;
    options.visibleRange = makeRange(0, 0);
    // The strings, comparison and field mask of the search travel with the record, so the view can
    // relate to what was searched for.
    options.strings = searchStrings();
    options.comparison = int(_searchComparison);
    options.where = _searchWhat;
    options.isStatic = true;
    setUpCurrentZaroTabForRecord(record, options);
    setSearchTitle();
    bindTagField();
    // The info and properties panels follow what the window shows.
    SelectionObserver::sharedObserver().update(this);
    return true;
}

QWidget* SearchWindow::setUpZaroTab(ZaroTab* tab, KRecord* record, const ZaroTab::ShowOptions& options)
{
    // The options come in as const, so a copy is changed. Tabs set up by other routes become
    // static in this way too, not just those opened from the results.
    ZaroTab::ShowOptions staticOptions = options;
    staticOptions.isStatic = true;
    QWidget* view = ZaroWindow::setUpZaroTab(tab, record, staticOptions);
    setSearchTitle();
    return view;
}

// ------------------------------------------------------------- sorting, columns, commands

void SearchWindow::setSorting(unsigned sorting, bool reverse, bool ignoreUmlauts)
{
    m_resultsView->tableModel().setSorting(sorting, reverse, ignoreUmlauts);
    m_resultsView->viewport()->update();
    // The header is updated separately, because the sorting can also change from a menu and not
    // just by a click on a column.
    m_resultsView->updateColumnIndicator();
    // The shown record follows the selection, wherever it moved to.
    clickAction();
}

void SearchWindow::setSorting(QObject* sender)
{
    const int tag = tagOf(sender);
    // Ignores senders without a tag and the unsorted entry. Direction and umlaut handling stay as
    // they were.
    if (tag < 0 || tag == kUnsortedTag) return;
    const DataSource& source = m_resultsView->tableModel().dataSource();
    setSorting(unsigned(tag), source.isSortingReverse(), source.sortingIgnoresUmlauts());
}

void SearchWindow::setAscending(QObject* sender)
{
    (void)sender;
    const DataSource& source = m_resultsView->tableModel().dataSource();
    setSorting(source.sorting(), false, source.sortingIgnoresUmlauts());
}

void SearchWindow::setDescending(QObject* sender)
{
    (void)sender;
    const DataSource& source = m_resultsView->tableModel().dataSource();
    setSorting(source.sorting(), true, source.sortingIgnoresUmlauts());
}

void SearchWindow::setIgnoresUmlauts(QObject* sender)
{
    (void)sender;
    const DataSource& source = m_resultsView->tableModel().dataSource();
    // Flips the present setting and stores it as the preference, which the constructor of the next
    // search window reads. The other sort commands do not touch the preference here.
    const bool ignores = !source.sortingIgnoresUmlauts();
    ZaroPreferences::standardPreferences().setSortingIgnoresUmlauts(ignores);
    setSorting(source.sorting(), source.isSortingReverse(), ignores);
}

void SearchWindow::toggleColumn(QObject* sender)
{
    const int tag = tagOf(sender);
    if (tag < 0) return;
    // The view is laid out again only when the column set reports that the toggle took effect.
    if (m_resultsView->columnSet().toggleColumnWithTag(tag, false, SortModeTable::Results))
        m_resultsView->applyColumns();
}

void SearchWindow::showColumnsMenu(const QPoint& at)
{
    QMenu menu(this);
    const ColumnSet& columns = m_resultsView->columnSet();
    for (int tag = 0; tag < 14; ++tag) {
        const QString identifier = ColumnSet::identifierForTag(tag);
        // Tags without a column are skipped, and the flags column is not offered. The tag goes
        // into the item, so toggleColumn can find the column again.
        if (identifier.isEmpty() || identifier == u"flags") continue;
        // The title comes from the table header where it has one. Otherwise the identifier is
        // looked up in the Columns string table.
        const QString title = m_resultsView->tableModel().headerData(
            columns.indexOfColumn(identifier), Qt::Horizontal).toString();
        auto* item = new platform::ActionItem(
            title.isEmpty() ? platform::localizedStringInTable("Columns", identifier) : title,
            QStringLiteral("toggleColumn:"), &menu, tag, platform::ActionOrigin::ContextMenu);
        item->setCheckable(true);
        item->setChecked(columns.visibleColumnWithTag(tag));
        connect(item, &QAction::triggered, this, [this, item] { toggleColumn(item); });
        menu.addAction(item);
    }
    // exec() blocks until the menu closes, so the menu can live on the stack. Its items are its
    // children and go with it.
    menu.exec(m_resultsView->horizontalHeader()->mapToGlobal(at));
}

void SearchWindow::newTab(QObject* sender)
{
    (void)sender;
    if (ZaroTab* tab = createTab()) selectTab(tab);
}

QString SearchWindow::helpPage() { return helpPagePath(kHelpAnchor); }

void SearchWindow::showHelp(QObject* sender)
{
    (void)sender;
    showHelpAnchor(kHelpAnchor);
}

void SearchWindow::synchronize(QObject* sender)
{
    if (SearchWindowDelegate* delegate = SearchWindowDelegate::shared())
        delegate->synchronizeFiles(sender, this);
}

void SearchWindow::exportRecords(QObject* sender)
{
    if (SearchWindowDelegate* delegate = SearchWindowDelegate::shared())
        delegate->exportFiles(sender, this);
}

bool SearchWindow::abortEditingIfCurrentEditor()
{
    // False means that no edit was ended. checkKeyEvent then passes the Escape key on.
    if (!m_resultsView->isEditing()) return false;
    QWidget* focus = QApplication::focusWidget();
    // The focus has to be inside the table. An open editor does not make Escape count while the
    // user is in another view.
    if (!focus || !m_resultsView->viewport()->isAncestorOf(focus)) return false;
    // The editor goes without writing its text back.
    QWidget* editor = m_resultsView->indexWidget(m_resultsView->currentIndex());
    if (!editor) editor = focus;
    // closeEditor is a protected slot of the view, so it is called by name through the
    // meta-object.
    QMetaObject::invokeMethod(m_resultsView, "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint,
                                    QAbstractItemDelegate::RevertModelCache));
    m_resultsView->setFocus(Qt::OtherFocusReason);
    return true;
}

// ------------------------------------------------------------- the drawer

bool SearchWindow::showingSimilarWords() const { return m_drawer->isVisible() && !m_drawerContext; }

bool SearchWindow::showingContextWords() const { return m_drawer->isVisible() && m_drawerContext; }

void SearchWindow::similarWords(QObject* sender)
{
    (void)sender;
    const QString string = searchString();
    if (string.isEmpty()) {
        platform::beep();
        return;
    }
    // Asking twice for the same word closes the drawer. Another word, or a drawer that shows
    // context words, leads to a new list.
    if (_similarString == string && showingSimilarWords()) {
        m_drawer->hide();
        return;
    }
    // Set before showResults, because openAndCloseDrawer takes the title from it, and setWords
    // later takes the joining sign from it.
    m_drawerContext = false;
    showResults(KBase2::fuzzyWordsOfAllKBases(string, 0.6f), string, false, 0.6f, 1, 0);
}

void SearchWindow::contextWords(QObject* sender)
{
    (void)sender;
    const QString string = searchString();
    if (string.isEmpty()) {
        platform::beep();
        return;
    }
    if (_similarString == string && showingContextWords()) {
        m_drawer->hide();
        return;
    }
    m_drawerContext = true;
    // Splits at anything that is not a letter, digit or underscore. The Unicode option keeps words
    // with umlauts whole, and "Haus & Garten" gives "Haus" and "Garten".
    const QStringList words =
        string.split(QRegularExpression(QStringLiteral("[^\\w]+"),
                                        QRegularExpression::UseUnicodePropertiesOption),
                     Qt::SkipEmptyParts);
    std::optional<KBase2::SignalList> list;
    // Only the first word is looked up. A string without any word, such as "&&", leaves the list
    // unset, which empties the table and closes the drawer.
    if (!words.isEmpty()) list = KBase2::similarWordsOfAllKBases(words.first());
    showResults(list, string, true, 0.5f, 10, 25);
}

void SearchWindow::showResults(const std::optional<KBase2::SignalList>& given, const QString& word,
                               bool quality, float limit, quint32 minimum, quint32 maximum)
{
    // The earlier value is kept and put back at the end, so a caller that had already blocked the
    // words stays blocked. Rebuilding the table changes its selection, which must not reach the
    // search field.
    const bool block = _blockWords;
    _blockWords = true;
    m_wordsTable->clearContents();
    m_wordsTable->setRowCount(0);
    m_quality = 0.0f;
    if (given && !given->isEmpty()) {
        // Works on a copy, since the list is cut down and sorted below.
        KBase2::SignalList list = *given;
        list.limitSignalNeuronsToSignal(limit, minimum, maximum);
        list.sortSignalNeuronsDescending();
        m_quality = quality ? list.evaluateQualityOfSignals(false) : 0.0f;
        m_wordsTable->setRowCount(int(list.size()));
        for (int i = 0; i < list.size(); ++i) {
            const kernel::Synapse& entry = list.at(i);
            auto* signal = new QTableWidgetItem(QString::number(double(entry.signal()), 'f', 2));
            signal->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_wordsTable->setItem(i, 0, signal);
            m_wordsTable->setItem(
                i, 1, new QTableWidgetItem(entry.neuron() ? entry.neuron()->string() : QString()));
        }
    }
    m_wordsTable->resizeColumnToContents(0);
    m_qualityView->setVisible(quality);
    // The clamp keeps the value within the range of the bar: 0.734 shows as 73 and 1.2 as 100.
    m_qualityView->setValue(int(std::lround(std::clamp(m_quality, 0.0f, 1.0f) * 100.0f)));
    _blockWords = block;
    openAndCloseDrawer();
    // Remembered so that a second request for the same string can close the drawer.
    _similarString = word;
}

void SearchWindow::openAndCloseDrawer()
{
    // The drawer is open exactly when there are words to show, so a lookup without results also
    // closes one left open from before.
    m_drawer->setVisible(m_wordsTable->rowCount() > 0);
    m_drawer->setWindowTitle(m_drawerContext ? localized("Context Words") : localized("Similar Words"));
}

void SearchWindow::setWords()
{
    if (_blockWords) return;
    QList<int> rows;
    for (const QModelIndex& index : m_wordsTable->selectionModel()->selectedRows())
        rows << index.row();
    // An empty selection leaves the search field as it is and does not clear it.
    if (rows.isEmpty()) return;
    // Sorted so that the term follows the order of the table and not the order of clicking.
    std::sort(rows.begin(), rows.end());
    QStringList words;
    for (int row : rows)
        if (QTableWidgetItem* item = m_wordsTable->item(row, 1)) words << item->text();
    // Any of the similar words; all of the context words.
    m_searchField->setText(words.join(m_drawerContext ? QStringLiteral("&") : QStringLiteral("|")));
}

void SearchWindow::setAndSearchWord()
{
    // Fills the field from the selected rows first, because search reads its term from there. The
    // table as sender makes this a search with feedback.
    setWords();
    search(m_wordsTable);
}

// ------------------------------------------------------------- layout

void SearchWindow::setVertical(bool vertical)
{
    // Vertical refers to the divider: true puts the results beside the content, false puts them
    // above it.
    m_vertical = vertical;
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    int size = int(defaults.integerForKey(keyForView(vertical ? kSplitWidth : kSplitHeight), 0));
    // Stacked panes fall back to a default height when none is stored. Side by side, a size of 0
    // means that nothing is applied and the splitter divides the room itself.
    if (!vertical && size <= 0) size = kStackedHeight;
    m_split->setOrientation(vertical ? Qt::Horizontal : Qt::Vertical);
    // The size is only noted here. applySplitSize uses it once the splitter is large enough, which
    // may be on a later show or resize.
    m_splitSize = size;
    applySplitSize();
    // The columns change under the rows: keep what was selected.
    const QList<KRecord*> selected = selectedResults();
    m_resultsView->columnSet().autosaveColumns = false;
    m_resultsView->columnSet().setSearchColumnsForKeys(QStringLiteral("SearchWindowColumnsHorizontal"),
                                                       QStringLiteral("SearchWindowColumnsVertical"),
                                                       !vertical);
    m_resultsView->applyColumns();
    QItemSelection again;
    for (KRecord* record : selected) {
        // The rows are found again by record and not by number. Records that are no longer in the
        // list drop out of the selection.
        const qsizetype row = m_resultsView->tableModel().dataSource().indexOfRecord(record);
        if (row >= 0) again.select(m_resultsView->tableModel().index(int(row), 0),
                                   m_resultsView->tableModel().index(int(row), 0));
    }
    if (!again.isEmpty())
        m_resultsView->selectionModel()->select(again, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
}

void SearchWindow::applySplitSize()
{
    // Zero means that no size is waiting.
    if (m_splitSize <= 0) return;
    const int total = m_vertical ? m_split->width() : m_split->height();
    const int handle = m_split->handleWidth();
    if (total <= m_splitSize + handle) return; // again once laid out
    // With a total of 800, a stored size of 300 and a handle of 2, the panes get 300 and 498.
    m_split->setSizes({m_splitSize, total - handle - m_splitSize});
    // Cleared once applied. Otherwise each later resize would undo the position the user has
    // dragged the divider to.
    m_splitSize = 0;
}

void SearchWindow::resizeEvent(QResizeEvent* event)
{
    ZaroWindow::resizeEvent(event);
    applySplitSize();
}

void SearchWindow::showEvent(QShowEvent* event)
{
    ZaroWindow::showEvent(event);
    if (m_splitSize > 0) {
        // Lays the window out at once, so the splitter has its real size when the waiting one is
        // applied.
        layout()->activate();
        applySplitSize();
    }
}

bool SearchWindow::setFrameAutosaveName(const QString& name, const QSizeF& defaultSize)
{
    const bool restored = ZaroWindow::setFrameAutosaveName(name, defaultSize);
    m_split->setHandleWidth(2);
    // Comes after the frame is restored, since the divider position is measured against the size
    // of the window.
    setVertical(ZaroPreferences::standardPreferences().wideScreenSearch());
    return restored;
}

void SearchWindow::toggleWideScreen(QObject* sender)
{
    (void)sender;
    // Saves first, while m_vertical still names the orientation that the current sizes belong to.
    // After the switch they would go under the other key.
    saveViewAttributes();
    setVertical(!m_vertical);
}

void SearchWindow::saveViewAttributes()
{
    ZaroPreferences::standardPreferences().setWideScreenSearch(m_vertical);
    const QList<int> sizes = m_split->sizes();
    // A size still waiting means that the splitter does not show the stored position yet, so its
    // sizes must not overwrite it. A results pane dragged shut is not stored either.
    if (m_splitSize <= 0 && !sizes.isEmpty() && sizes.first() > 0)
        platform::UserDefaults::standardUserDefaults().setInteger(
            sizes.first(), keyForView(m_vertical ? kSplitWidth : kSplitHeight));
    saveViewAttributesOfWindow();
}

void SearchWindow::cycleFocus(bool forward)
{
    QList<QWidget*> views = {m_searchField, m_resultsView};
    // Views that cannot take input are left out of the cycle: a hidden or locked tag field, and
    // further down a content pane that is closed.
    if (isTagsBarVisible() && m_tagField && m_tagField->isEditable()) views << m_tagField->editor();
    ZaroTab* tab = currentZaroTab();
    if (QWidget* responder = tab ? tab->responderView() : nullptr; responder && contentVisible())
        views << responder;
    QWidget* chosen = responderCycleThroughViews(focusWidget(), views, forward);
    // When the cycle gives no view, going forward starts at the first one and going back at the
    // last.
    if (!chosen) chosen = forward ? views.first() : views.last();
    makeSelectionResponder(chosen);
    // Reaching the table without a selection picks the first row, so the arrow keys have a place
    // to start. This also sets off the delayed opening of that record.
    if (chosen == m_resultsView && selectedRow() < 0 && numberOfResults() > 0) selectRow(0);
}

bool SearchWindow::checkKeyEvent(QKeyEvent* event)
{
    const quint32 flags = platform::standardModifierFlags(event);
    const char16_t key = platform::pressedKey(event);
    using namespace platform;
    const bool forwardCycle = (key == TabCharacter && flags == AlternateKeyMask) ||
                              (event->key() == Qt::Key_F6 && flags == 0);
    // Shift with Tab can arrive as a back tab or as a plain tab with the shift flag, so both are
    // accepted. F6 works the same way without the Alt key.
    const bool backwardCycle =
        ((key == BackTabCharacter || key == TabCharacter) && flags == (AlternateKeyMask | ShiftKeyMask)) ||
        (event->key() == Qt::Key_F6 && flags == ShiftKeyMask);
    if (forwardCycle || backwardCycle) {
        cycleFocus(forwardCycle);
        return true;
    }
    // Escape is used up only when it ended an edit. Otherwise it goes on to the base class.
    if (key == EscapeCharacter && flags == 0 && abortEditingIfCurrentEditor()) return true;
    // The preview gets its keys only while the table has the focus and no cell is being edited.
    // Otherwise typing into a cell would control the preview.
    if (!m_resultsView->isEditing() && ZaroWindow::responderIsView(focusWidget(), m_resultsView) &&
        QuickLookController::sharedController()->handleKeyDown(m_resultsView, event))
        return true;
    return ZaroWindow::checkKeyEvent(event);
}

// ------------------------------------------------------------- validation

bool SearchWindow::validateMenuItem(platform::ActionItem* item)
{
    const QString& selector = item->selector();
    // Undo and toolbar commands are left to the base class before the sheet check, so a sheet does
    // not switch them off here.
    if (platform::isUndoAction(selector) || platform::isToolbarAction(selector))
        return ZaroWindow::validateMenuItem(item);
    if (hasSheet()) return false;
    const int tag = item->tag();
    if (selector == u"searchLabel:") {
        // The names of the labels are fetched each time, so the menu follows a renamed label.
        if (tag >= 1 && tag <= 7) item->setText(KRecordServices::shared()->labelDescription(unsigned(tag)));
        return true;
    }
    if (selector == u"back:" || selector == u"forward:" || selector == u"first:" || selector == u"last:")
        return canNavigate();
    if (selector == u"toggleWideScreen:") {
        item->setCheckable(true);
        item->setState(m_vertical ? 1 : 0);
        return true;
    }
    if (selector == u"toggleColumn:") {
        item->setCheckable(true);
        item->setState(m_resultsView->columnSet().visibleColumnWithTag(tag) ? 1 : 0);
        // The item is disabled for a tag that has no column.
        return !ColumnSet::identifierForTag(tag).isEmpty();
    }
    if (selector == u"settingsDidChange:") {
        item->setCheckable(true);
        // Compares addresses alone, so no record is touched. Without a group both sides are null,
        // and "Database" gets the check mark.
        item->setState(SearchMenu::addressOfItem(item) == _searchWhereTag ? 1 : 0);
        return true;
    }
    const DataSource& source = m_resultsView->tableModel().dataSource();
    if (selector == u"setSorting:") {
        item->setCheckable(true);
        item->setState(unsigned(tag) == source.sorting() ? 1 : 0);
        return tag != kUnsortedTag;
    }
    if (selector == u"setAscending:" || selector == u"setDescending:") {
        item->setCheckable(true);
        // One comparison serves both items. With reverse sorting, "setDescending:" gives true ==
        // true and is checked, while "setAscending:" gives true == false and is not.
        item->setState(source.isSortingReverse() == (selector == u"setDescending:") ? 1 : 0);
        return true;
    }
    if (selector == u"setIgnoresUmlauts:") {
        item->setCheckable(true);
        item->setState(source.sortingIgnoresUmlauts() ? 1 : 0);
        return true;
    }
    if (selector == u"toolbarSearch:") return true;
    if (selector == u"export:" || selector == u"synchronize:") return validateUserInterfaceItem(item);
    return ZaroWindow::validateMenuItem(item);
}

bool SearchWindow::validateToolbarItem(platform::ActionItem* item)
{
    const QString& selector = item->selector();
    if (selector == u"back:" || selector == u"forward:" || selector == u"first:" || selector == u"last:")
        return canNavigate();
    return ZaroWindow::validateToolbarItem(item);
}

bool SearchWindow::validateUserInterfaceItem(platform::ActionItem* item)
{
    const QString& selector = item->selector();
    // Exporting needs a selection, and groups count as well as documents.
    if (selector == u"export:") return hasSelectedRecordsForView(nullptr, true);
    // Synchronizing also needs a database that can be written to, which exporting does not.
    if (selector == u"synchronize:")
        return !isReadOnly() && hasSelectedRecordsForView(nullptr, true);
    return ZaroWindow::validateUserInterfaceItem(item);
}

// ------------------------------------------------------------- selection views

SearchResultsView* SearchWindow::recordTableFor(QWidget* view) const
{
    // Walks up from the view, because the focus is often on a child of the table such as its
    // viewport. A table that belongs to another window does not count.
    for (QWidget* w = view; w && w != this; w = w->parentWidget())
        if (auto* table = qobject_cast<SearchResultsView*>(w)) return table->window() == this ? table : nullptr;
    return nullptr;
}

bool SearchWindow::isSelectionView(QWidget* view) const
{
    if (!view) return false;
    // The results, and the see-also and classification tables of the window.
    if (qobject_cast<SearchResultsView*>(view) && view->window() == this) return true;
    // The view of the tab counts as a selection view only while the tab shows a group. For a
    // document there are no records to select in it.
    ZaroTab* tab = currentZaroTab();
    return tab && tab->responderView() && view == tab->responderView() && tab->record() &&
           tab->record()->isNode();
}

QWidget* SearchWindow::currentView() const
{
    ZaroTab* tab = currentZaroTab();
    QWidget* focus = focusWidget();
    QWidget* tabView = tab ? tab->responderView() : nullptr;
    // Null unless the focus lies within the tab's own view and that view shows a group.
    return tabView && ZaroWindow::responderIsView(focus, tabView) && isSelectionView(tabView) ? tabView
                                                                                            : nullptr;
}

QWidget* SearchWindow::selectionViewFor(QWidget* view) const
{
    // A null view stands for the one that has the focus. Commands without a view of their own rely
    // on this.
    if (!view) view = focusWidget();
    if (SearchResultsView* table = recordTableFor(view)) return table;
    // When the focus is in a group shown by the tab, no table of results is meant, so the result
    // is null and selectedRecordsForView gives an empty list. In other cases the results table is
    // the fallback.
    if (currentView()) return nullptr;
    return m_resultsView;
}

bool SearchWindow::hasSelectedRecordsForView(QWidget* view, bool includingNodes) const
{
    return numberOfSelectedRecordsForView(view, includingNodes) > 0;
}

int SearchWindow::numberOfSelectedRecordsForView(QWidget* view, bool includingNodes) const
{
    int count = 0;
    // Goes through selectedRecordsForView, so the count and the enabled state of a command agree
    // with the records it would get.
    for (KRecord* record : selectedRecordsForView(view))
        if (includingNodes || !record->isNode()) ++count;
    return count;
}

QList<KRecord*> SearchWindow::selectedRecordsForView(QWidget* view) const
{
    auto* table = qobject_cast<SearchResultsView*>(selectionViewFor(view));
    if (!table) return {};
    if (table == m_resultsView) return selectedResults();
    QModelIndexList rows = table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<KRecord*> out;
    for (const QModelIndex& index : rows)
        if (KRecord* record = table->tableModel().recordForIndex(index)) out << record;
    return out;
}

QWidget* SearchWindow::printResponder() const
{
    ZaroTab* tab = currentZaroTab();
    if (QWidget* responder = tab ? tab->printResponder() : nullptr) return responder;
    return m_resultsView;
}

QWidget* SearchWindow::findResponder() const
{
    ZaroTab* tab = currentZaroTab();
    // A closed content pane gives null, so that a find does not run in text the user cannot see.
    return tab && contentVisible() ? tab->findResponder() : nullptr;
}

// ------------------------------------------------------------- tags and preview

void SearchWindow::toggleTags(QObject* sender)
{
    (void)sender;
    // Written back while the bar is still visible, because updateTagsOfField does nothing once it
    // is hidden.
    updateTagsOfField(m_tagField);
    toggleTagsBar();
    bindTagField();
}

void SearchWindow::updateTagsOfField(TaggingField* field)
{
    if (field && isTagsBarVisible()) field->updateTagsOfRecord();
}

void SearchWindow::bindTagField()
{
    if (!m_tagField) return;
    ZaroTab* tab = currentZaroTab();
    KRecord* record = tab ? tab->record() : nullptr;
    // An obsolete container is treated like no record, so its tags cannot be edited.
    if (record && record->isObsoleteContainer()) record = nullptr;
    m_tagField->setKRecord(record);
}

void SearchWindow::didSelectTab(Tab* tab)
{
    // The order matters: the field still belongs to the record of the old tab and has to write its
    // edits before the base class switches. Then it is bound to the new record.
    updateTagsOfField(m_tagField);
    ZaroWindow::didSelectTab(tab);
    bindTagField();
}

QList<QUrl> SearchWindow::quickLookURLs(QWidget* view)
{
    QList<QUrl> urls;
    for (KRecord* record : selectedRecordsForView(view)) {
        const QString path = record->existingPath();
        // Records without a file on disk are left out, so the list can be shorter than the
        // selection.
        if (!path.isEmpty()) urls << QUrl::fromLocalFile(path);
    }
    return urls;
}

// ------------------------------------------------------------- reloading and closing

unsigned SearchWindow::reloadSearchViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                                       const QList<KRecord*>& selection)
{
    (void)selection;
    const unsigned bits = ZaroWindow::reloadViewsAfterOperation(operation, records);
    const unsigned results = m_resultsView->reloadViewAfterOperation(operation, records);
    // The information line is renewed only when the table reports a change.
    if (results) m_numResults->setText(m_resultsView->tableModel().dataSource().searchInfo());
    // These operations can change the tags of the shown record or remove it, so the tag field is
    // bound again.
    if (operation == KOperationTags || operation == KOperationDelete || operation == KOperationTrash)
        bindTagField();
    validateItems();
    return bits | results;
}

void SearchWindow::invalidateKBase(KBase2* database)
{
    ZaroWindow::invalidateKBase(database);
    if (!database) return;
    if (m_resultsView->invalidateKBase(database))
        m_numResults->setText(m_resultsView->tableModel().dataSource().searchInfo());
    // A group that went with its database is forgotten, and the button goes back to its default
    // title. A group in a database that stays is kept.
    if (_searchWhereTag && !searchWhere()) {
        _searchWhereTag = nullptr;
        SearchMenu::setDefaultTitle(m_searchIn);
    }
    // The words were gathered from the open databases together, so the list no longer holds once
    // one of them goes.
    m_drawer->hide();
    m_wordsTable->setRowCount(0);
    validateItems();
    m_saveSearchBtn->setEnabled(canSaveSearch());
}

void SearchWindow::closeEvent(QCloseEvent* event)
{
    // Tag edits and the layout are saved before the base class handles the event, while the tabs
    // and the splitter are still as the user left them.
    updateTagsOfField(m_tagField);
    saveViewAttributes();
    platform::DelayedPerform::shared().cancelAll(this);
    ZaroWindow::closeEvent(event);
    // A refused close leaves the window open, so its results have to stay. They are emptied only
    // once the close is accepted.
    if (!event->isAccepted()) return;
    m_wordsTable->setRowCount(0);
    m_resultsView->tableModel().changeList([](DataSource& source) { source.removeAllRecords(); });
    m_searchInMenu->clear();
}
