#include "Zaro/searchui/SearchWindow.h"

#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordServices.h"
#include "Zaro/record/SmartGroup.h"
#include "Zaro/searchui/MetaDataView.h"
#include "Zaro/searchui/SearchEditorPanel.h"
#include "platform/DelayedPerform.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Keys.h"
#include <QtWidgets/QTextEdit>

#include "platform/gui/TextFinder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtGui/QCloseEvent>
#include <QtGui/QResizeEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QLayout>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

QString localized(const char* text) { return QCoreApplication::translate("Search", text); }

const QString kClickAction = QStringLiteral("selectionDidChange:");

QComboBox* popUp(QWidget* parent, const QList<QPair<QString, int>>& items, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const auto& item : items)
        box->addItem(item.first, item.second);
    return box;
}

QList<QPair<QString, int>> triState(const char* any, const char* set, const char* clear)
{
    return {{localized(any), -1}, {localized(set), 1}, {localized(clear), 0}};
}

} // namespace

// ----------------------------------------------------------- the results

SearchResultsModel::SearchResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

void SearchResultsModel::setResults(const QList<KRecord*>& records)
{
    beginResetModel();
    m_entries.clear();
    for (KRecord* record : records) {
        auto* kbase = record ? dynamic_cast<KBase2*>(record->recordBase()) : nullptr;
        if (kbase) m_entries.append({kbase->kbaseID(), record->ID()});
    }
    endResetModel();
}

void SearchResultsModel::setColumnKeys(const QStringList& keys)
{
    beginResetModel();
    m_keys = keys;
    m_keys.removeAll(QStringLiteral("name"));
    m_keys.prepend(QStringLiteral("name"));
    endResetModel();
}

KRecord* SearchResultsModel::recordAtRow(int row) const
{
    if (row < 0 || row >= m_entries.size()) return nullptr;
    return KBase2::recordWithKBaseID(m_entries[row].kbaseID, m_entries[row].recordID);
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int SearchResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    KRecord* record = recordAtRow(index.row());
    if (!record || index.column() >= m_keys.size()) return {};
    const QString& key = m_keys[index.column()];
    if (role == Qt::DisplayRole) {
        if (key == u"name") return record->title();
        if (key == u"kind") return record->kind();
        if (key == u"modification")
            return QLocale().toString(record->modificationDate().toLocalTime(), QLocale::ShortFormat);
        if (key == u"size")
            return record->fileSize() ? QLocale().formattedDataSize(qint64(record->fileSize()))
                                      : QString();
        if (key == u"flags") return record->locked() ? QStringLiteral("🔒") : QString();
    }
    if (role == Qt::DecorationRole && key == u"flags" && record->label() != 0) {
        const QColor colour = KRecordServices::shared()->labelColor(record->label());
        if (colour.isValid()) return colour;
    }
    return {};
}

QVariant SearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= m_keys.size())
        return {};
    static const QHash<QString, const char*> titles = {{"name", "Name"},
                                                       {"kind", "Kind"},
                                                       {"modification", "Modified"},
                                                       {"size", "Size"},
                                                       {"flags", ""}};
    const char* title = titles.value(m_keys[section], nullptr);
    return title ? localized(title) : m_keys[section];
}

QString SearchResultsModel::searchInfo() const
{
    const int n = int(m_entries.size());
    return n == 1 ? localized("1 result") : localized("%1 results").arg(n);
}

// ------------------------------------------------------------- the window

QStringList SearchWindow::defaultColumns(bool stacked)
{
    return stacked ? QStringList{QStringLiteral("flags"), QStringLiteral("modification"),
                                 QStringLiteral("kind"), QStringLiteral("size")}
                   : QStringList{QStringLiteral("flags"), QStringLiteral("kind")};
}

SearchWindow::SearchWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("SearchWindow"));
    auto* toolbar = addToolBar(localized("Search"));
    toolbar->setObjectName(QStringLiteral("TBSearchWindow"));
    const char* navigation[] = {"First", "Back", "Forward", "Last"};
    for (int i = 0; i < 4; ++i) {
        m_actions[i] = toolbar->addAction(localized(navigation[i]));
        addAction(m_actions[i]);
    }
    connect(m_actions[0], &QAction::triggered, this, &SearchWindow::first);
    connect(m_actions[1], &QAction::triggered, this, &SearchWindow::back);
    connect(m_actions[2], &QAction::triggered, this, &SearchWindow::forward);
    connect(m_actions[3], &QAction::triggered, this, &SearchWindow::last);
    toolbar->addSeparator();
    toolbar->addAction(localized("Similar Words"), this, &SearchWindow::similarWords);
    toolbar->addAction(localized("Context Words"), this, &SearchWindow::contextWords);
    toolbar->addAction(localized("Wide Screen"), this, &SearchWindow::toggleWideScreen);

    // The results pane.
    auto* resultsPane = new QWidget(this);
    auto* pane = new QVBoxLayout(resultsPane);
    pane->setContentsMargins(6, 6, 6, 0);
    auto* line = new QHBoxLayout;
    m_searchField = new QLineEdit(resultsPane);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(localized("Search"));
    m_searchField->setClearButtonEnabled(true);
    m_searchBtn = new QPushButton(localized("Search"), resultsPane);
    m_searchBtn->setObjectName(QStringLiteral("searchBtn"));
    m_saveSearchBtn = new QPushButton(localized("Save"), resultsPane);
    m_saveSearchBtn->setObjectName(QStringLiteral("saveSearchBtn"));
    m_saveSearchBtn->setToolTip(localized("Save the search as a smart group"));
    m_saveSearchBtn->setEnabled(false);
    line->addWidget(m_searchField, 1);
    line->addWidget(m_searchBtn);
    line->addWidget(m_saveSearchBtn);
    pane->addLayout(line);

    auto* filters = new QHBoxLayout;
    m_searchWhatBox = popUp(resultsPane,
                            {{localized("All fields"), int(KFindSearchable)},
                             {localized("Name"), int(KFindTitle)},
                             {localized("Text"), int(KFindText)},
                             {localized("Name & Text"), int(KFindTitle | KFindText)},
                             {localized("Comment"), int(KFindComment)},
                             {localized("URL"), int(KFindURL)},
                             {localized("Metadata"), int(KFindMetaData)}},
                            "settingSearchWhat");
    QList<QPair<QString, int>> labels = {{localized("Any Label"), 0x7FFFFFFF}};
    for (int label = 0; label <= 7; ++label) {
        const QString name = KRecordServices::shared()->labelDescription(unsigned(label));
        labels.append({label == 0 ? localized("No Label") : name, label});
    }
    m_label = popUp(resultsPane, labels, "settingLabel");
    m_state = popUp(resultsPane, triState("Any State", "Checked", "Unchecked"), "settingState");
    m_locked = popUp(resultsPane, triState("Locked or Not", "Locked", "Unlocked"), "settingLocked");
    m_unread = popUp(resultsPane, triState("Read or Unread", "Unread", "Read"), "settingUnread");
    m_searchIn = new QToolButton(resultsPane);
    m_searchIn->setObjectName(QStringLiteral("settingSearchIn"));
    m_searchIn->setPopupMode(QToolButton::InstantPopup);
    m_searchInMenu = new QMenu(m_searchIn);
    m_searchIn->setMenu(m_searchInMenu);
    SearchMenu::setDefaultTitle(m_searchIn);
    m_ignoreUmlauts = new QCheckBox(localized("Ignore umlauts"), resultsPane);
    m_ignoreUmlauts->setObjectName(QStringLiteral("settingIgnoreUmlauts"));
    m_fuzzy = new QCheckBox(localized("Fuzzy"), resultsPane);
    m_fuzzy->setObjectName(QStringLiteral("settingFuzzy"));
    filters->addWidget(m_searchIn);
    for (QWidget* w : std::initializer_list<QWidget*>{m_searchWhatBox, m_label, m_state, m_locked,
                                                      m_unread, m_ignoreUmlauts, m_fuzzy})
        filters->addWidget(w);
    filters->addStretch(1);
    pane->addLayout(filters);

    m_results = new SearchResultsModel(this);
    m_resultsView = new QTableView(resultsPane);
    m_resultsView->setObjectName(QStringLiteral("resultsView"));
    m_resultsView->setModel(m_results);
    m_resultsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_resultsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_resultsView->verticalHeader()->hide();
    m_resultsView->verticalHeader()->setDefaultSectionSize(20);
    m_resultsView->setShowGrid(false);
    m_resultsView->setAlternatingRowColors(true);
    m_resultsView->horizontalHeader()->setStretchLastSection(false);
    m_resultsView->installEventFilter(this);
    pane->addWidget(m_resultsView, 1);
    m_numResults = new QLabel(resultsPane);
    m_numResults->setObjectName(QStringLiteral("numResults"));
    m_numResults->setForegroundRole(QPalette::PlaceholderText);
    pane->addWidget(m_numResults);

    // The content pane: the selected result.
    m_contentPane = new QScrollArea(this);
    m_contentView = new MetaDataView;
    static_cast<QScrollArea*>(m_contentPane)->setWidget(m_contentView);
    static_cast<QScrollArea*>(m_contentPane)->setWidgetResizable(true);

    m_split = new QSplitter(this);
    m_split->setObjectName(QStringLiteral("splitView"));
    m_split->setHandleWidth(2); // thin divider
    m_split->addWidget(resultsPane);
    m_split->addWidget(m_contentPane);
    m_split->setChildrenCollapsible(true);
    setCentralWidget(m_split);

    // The drawer.
    m_drawer = new QDockWidget(localized("Words"), this);
    m_drawer->setObjectName(QStringLiteral("similarWordsDrawer"));
    m_wordsTable = new QTableWidget(0, 2, m_drawer);
    m_wordsTable->setObjectName(QStringLiteral("similarWordsTable"));
    m_wordsTable->setHorizontalHeaderLabels({localized("Signal"), localized("Word")});
    m_wordsTable->verticalHeader()->hide();
    m_wordsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_wordsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_wordsTable->setTextElideMode(Qt::ElideMiddle);
    m_wordsTable->setFocusPolicy(Qt::NoFocus);
    m_wordsTable->horizontalHeader()->setStretchLastSection(true);
    m_drawer->setWidget(m_wordsTable);
    addDockWidget(Qt::RightDockWidgetArea, m_drawer);
    m_drawer->hide();

    // Settings: comparison and field mask from the class-wide settings.
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    _searchComparison = quint32(KBase2::searchComparison(defaults)) | 1u;
    _searchWhat = quint32(KBase2::searchWhat(defaults));
    m_ignoreUmlauts->setChecked(_searchComparison & 0x2);
    m_fuzzy->setChecked(_searchComparison & 0x4);
    const int what = m_searchWhatBox->findData(int(_searchWhat));
    if (what >= 0) {
        m_searchWhatBox->setCurrentIndex(what);
    } else {
        // A stored mask the pop-up does not list is kept as its own item.
        m_searchWhatBox->addItem(localized("Custom"), int(_searchWhat));
        m_searchWhatBox->setCurrentIndex(m_searchWhatBox->count() - 1);
    }

    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { search(true); });
    connect(m_searchBtn, &QPushButton::clicked, this, [this] { search(true); });
    connect(m_saveSearchBtn, &QPushButton::clicked, this, [this] { saveSearch(); });
    connect(m_searchWhatBox, &QComboBox::currentIndexChanged, this,
            [this] { settingsDidChange(m_searchWhatBox); });
    connect(m_ignoreUmlauts, &QCheckBox::toggled, this,
            [this] { settingsDidChange(m_ignoreUmlauts); });
    connect(m_fuzzy, &QCheckBox::toggled, this, [this] { settingsDidChange(m_fuzzy); });
    connect(m_searchInMenu, &QMenu::aboutToShow, this, &SearchWindow::willPopUpBtn);
    connect(m_resultsView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SearchWindow::clickAction);
    connect(m_resultsView, &QTableView::doubleClicked, this, [this] {
        platform::DelayedPerform::shared().cancel(this, kClickAction);
        selectionDidChange();
    });
    connect(m_wordsTable, &QTableWidget::itemSelectionChanged, this, &SearchWindow::setWords);
    connect(m_wordsTable, &QTableWidget::cellDoubleClicked, this, &SearchWindow::setAndSearchWord);

    // Option-Tab's stand-in.
    auto* next = new QAction(this);
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab));
    next->setShortcutContext(Qt::WindowShortcut);
    connect(next, &QAction::triggered, this, [this] { cycleFocus(true); });
    addAction(next);
    auto* previous = new QAction(this);
    previous->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab));
    connect(previous, &QAction::triggered, this, [this] { cycleFocus(false); });
    addAction(previous);
    m_searchField->installEventFilter(this);

    setVertical(platform::UserDefaults::standardUserDefaults().boolForKey(
        QStringLiteral("WideScreenSearch"), false));
    setSearchTitle();
    validateItems();
    resize(900, 640);
}

SearchWindow::~SearchWindow() { platform::DelayedPerform::shared().cancelAll(this); }

QString SearchWindow::searchString() const { return m_searchField->text(); }

void SearchWindow::setSearchString(const QString& string)
{
    m_searchField->setText(string.isNull() ? QStringLiteral("") : string);
}

void SearchWindow::loadSearchString()
{
    setSearchString(TextFinder::sharedTextFinder()->findString());
}

void SearchWindow::setSearchTitle()
{
    const QString search = localized("Search");
    setWindowTitle(_lastTerm.isEmpty() ? search
                                       : localized("%1 - %2").arg(search, _lastTerm));
}

KBase2* SearchWindow::kbase() const { return KBase2::currentKBase(); }

KRecord* SearchWindow::searchWhere() const
{
    if (!_searchWhereTag) return nullptr;
    KRecord* record = KBase2::recordWithAddressInKBases(_searchWhereTag);
    return record && record->isNode() ? record : nullptr;
}

bool SearchWindow::isReadOnly() const
{
    KBase2* database = kbase();
    return database ? database->readOnly() : true;
}

void SearchWindow::search(bool feedback)
{
    KRecord* where = searchWhere();
    const QString string = searchString();
    _blockWords = true;
    TextFinder::sharedTextFinder()->setFindString(string);
    if (m_drawer->isVisible()) m_wordsTable->clearSelection();
    m_searchStrings.clear();
    _lastTerm.clear();

    KBase2::FindTermOptions options;
    options.comparison = _searchComparison;
    options.within = _searchWhat;
    if (where) options.selection = {where};
    options.label = quint32(m_label->currentData().toInt());
    options.checked = m_state->currentData().toInt();
    options.locked = m_locked->currentData().toInt();
    options.unread = m_unread->currentData().toInt();
    options.strings = &m_searchStrings;
    KBase2* database = where ? dynamic_cast<KBase2*>(where->recordBase()) : kbase();
    KFindResult found;
    if (database && !string.isEmpty()) found = database->findTerm(string, options);
    if (feedback && !string.isEmpty() && found.isEmpty()) platform::beep();
    m_results->setResults(found.krecords());
    if (!string.isEmpty()) _lastTerm = string;

    m_numResults->setText(m_results->searchInfo());
    m_searchField->setFocus();
    setSearchTitle();
    _blockWords = false;
    m_saveSearchBtn->setEnabled(canSaveSearch());
    validateItems();
}

bool SearchWindow::canSaveSearch() const
{
    KRecord* where = searchWhere();
    KBase2* database = where ? dynamic_cast<KBase2*>(where->recordBase()) : kbase();
    return database && !database->readOnly();
}

void SearchWindow::settingsDidChange(QObject* sender)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    if (sender == m_searchWhatBox) {
        _searchWhat = quint32(m_searchWhatBox->currentData().toInt());
        KBase2::setSearchWhat(defaults, int(_searchWhat));
    } else if (sender == m_ignoreUmlauts || sender == m_fuzzy) {
        _searchComparison = 1u | (m_ignoreUmlauts->isChecked() ? 2u : 0u)
                            | (m_fuzzy->isChecked() ? 4u : 0u);
        KBase2::setSearchComparison(defaults, int(_searchComparison));
    }
}

void SearchWindow::searchWhereDidChange(QAction* item)
{
    if (!item) return;
    _searchWhereTag = SearchMenu::addressOfItem(item);
    m_searchIn->setText(item->text());
}

void SearchWindow::willPopUpBtn()
{
    SearchMenu::willPopUpForGroup(m_searchInMenu, searchWhere(), nullptr,
                                  [this](QAction* item) { searchWhereDidChange(item); });
}

KRecord* SearchWindow::saveSearch(const QString& name)
{
    if (!canSaveSearch()) return nullptr;
    KRecord* where = searchWhere();
    KBase2* database = where ? dynamic_cast<KBase2*>(where->recordBase()) : kbase();
    auto group = std::make_shared<SmartGroup>();
    group->setTerm(searchString(), _searchWhat, quint32(m_label->currentData().toInt()),
                   qint8(m_state->currentData().toInt()), qint8(m_locked->currentData().toInt()),
                   qint8(m_unread->currentData().toInt()));
    group->setComparison(quint8(_searchComparison));
    group->setKBase(database, where);
    const QString title = name.isEmpty() ? searchString() : name;
    database->lockBrain();
    KRecord* record = database->createSmartGroupNamed(title.isEmpty() ? localized("Search") : title,
                                                      database->rootGroup());
    if (record) record->setSmartGroup(group);
    database->unlockBrainAndCommit(record != nullptr, KOperationCreate,
                                   record ? QList<KRecord*>{record} : QList<KRecord*>{});
    return record;
}

// ---------------------------------------------------------------- navigation

int SearchWindow::selectedRow() const
{
    const QModelIndexList rows = m_resultsView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QList<KRecord*> SearchWindow::selectedRecords() const
{
    QList<KRecord*> out;
    for (const QModelIndex& index : m_resultsView->selectionModel()->selectedRows())
        if (KRecord* record = m_results->recordAtRow(index.row())) out << record;
    return out;
}

bool SearchWindow::canNavigate() const { return m_results->rowCount() > 1; }

void SearchWindow::selectRow(int row)
{
    if (row < 0 || row >= m_results->rowCount()) return;
    m_resultsView->selectionModel()->select(
        m_results->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_resultsView->setCurrentIndex(m_results->index(row, 0));
    m_resultsView->scrollTo(m_results->index(row, 0));
}

void SearchWindow::selectDocumentAtRow(int row) { selectRow(row); }

void SearchWindow::first()
{
    if (canNavigate()) selectDocumentAtRow(0);
}

void SearchWindow::last()
{
    if (canNavigate()) selectDocumentAtRow(m_results->rowCount() - 1);
}

void SearchWindow::back()
{
    if (!canNavigate()) return;
    const int row = selectedRow();
    selectDocumentAtRow(row <= 0 ? m_results->rowCount() - 1 : row - 1);
}

void SearchWindow::forward()
{
    if (!canNavigate()) return;
    const int row = selectedRow();
    selectDocumentAtRow(row < 0 || row + 1 >= m_results->rowCount() ? 0 : row + 1);
}

void SearchWindow::validateItems()
{
    const bool navigable = canNavigate();
    for (QAction* action : m_actions)
        action->setEnabled(navigable);
}

void SearchWindow::clickAction()
{
    platform::DelayedPerform::shared().schedule(this, kClickAction, 0.25,
                                                [this] { selectionDidChange(); });
}

void SearchWindow::selectionDidChange()
{
    const QList<KRecord*> selected = selectedRecords();
    KRecord* shown = selected.size() == 1 ? selected.first() : nullptr;
    auto* database = shown ? dynamic_cast<KBase2*>(shown->recordBase()) : nullptr;
    m_shownKBaseID = database ? database->kbaseID() : 0;
    m_shownRecordID = shown ? shown->ID() : 0;
    m_contentView->setRecord(shown);
    m_contentView->sizeToFit();
    setSearchTitle();
}

KRecord* SearchWindow::shownRecord() const
{
    return m_shownKBaseID ? KBase2::recordWithKBaseID(m_shownKBaseID, m_shownRecordID) : nullptr;
}

// ------------------------------------------------------------------ the drawer

bool SearchWindow::showingSimilarWords() const { return m_drawer->isVisible() && !m_drawerContext; }

bool SearchWindow::showingContextWords() const { return m_drawer->isVisible() && m_drawerContext; }

void SearchWindow::similarWords()
{
    const QString string = searchString();
    if (string.isEmpty()) {
        platform::beep();
        return;
    }
    if (_similarString == string && showingSimilarWords()) {
        m_drawer->hide();
        return;
    }
    m_drawerContext = false;
    showResults(KBase2::fuzzyWordsOfAllKBases(string, 0.6f), string, false, 0.6f, 1, 0);
}

void SearchWindow::contextWords()
{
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
    const QStringList words = string.split(QRegularExpression(QStringLiteral("\\W+")),
                                           Qt::SkipEmptyParts);
    std::optional<KBase2::SignalList> list;
    if (!words.isEmpty()) list = KBase2::similarWordsOfAllKBases(words.first());
    showResults(list, string, true, 0.5f, 10, 25);
}

void SearchWindow::showResults(const std::optional<KBase2::SignalList>& given, const QString& word,
                               bool quality, float limit, quint32 minimum, quint32 maximum)
{
    const bool block = _blockWords;
    _blockWords = true;
    m_wordsTable->clearContents();
    m_wordsTable->setRowCount(0);
    m_quality = 0.0f;
    if (given && !given->isEmpty()) {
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
            m_wordsTable->setItem(i, 1, new QTableWidgetItem(entry.neuron() ? entry.neuron()->string()
                                                                          : QString()));
        }
    }
    m_wordsTable->resizeColumnToContents(0);
    _blockWords = block;
    openAndCloseDrawer();
    _similarString = word;
}

void SearchWindow::openAndCloseDrawer()
{
    m_drawer->setVisible(m_wordsTable->rowCount() > 0);
    m_drawer->setWindowTitle(m_drawerContext ? localized("Context Words")
                                             : localized("Similar Words"));
}

void SearchWindow::setWords()
{
    if (_blockWords) return;
    QList<int> rows;
    for (const QModelIndex& index : m_wordsTable->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty()) return;
    std::sort(rows.begin(), rows.end());
    QStringList words;
    for (int row : rows)
        if (QTableWidgetItem* item = m_wordsTable->item(row, 1)) words << item->text();
    // Any of the similar words; all of the context words.
    m_searchField->setText(words.join(m_drawerContext ? QStringLiteral("&") : QStringLiteral("|")));
}

void SearchWindow::setAndSearchWord()
{
    setWords();
    search(true);
}

// ---------------------------------------------------------------------- layout

QString SearchWindow::keyForView(const QString& name) const
{
    return QStringLiteral("%1-%2").arg(m_autosaveName, name);
}

void SearchWindow::setVertical(bool vertical)
{
    m_vertical = vertical;
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    int size = int(defaults.integerForKey(
        keyForView(vertical ? QStringLiteral("SplitWidth") : QStringLiteral("SplitHeight")), 0));
    if (!vertical && size <= 0) size = kStackedHeight;
    m_split->setOrientation(vertical ? Qt::Horizontal : Qt::Vertical);
    m_splitSize = size;
    applySplitSize();
    const QString columnsKey = vertical ? QStringLiteral("SearchWindowColumnsVertical")
                                        : QStringLiteral("SearchWindowColumnsHorizontal");
    QStringList columns;
    for (const QVariant& v : defaults.arrayForKey(columnsKey))
        if (!v.toString().isEmpty()) columns << v.toString();
    if (columns.isEmpty()) columns = defaultColumns(!vertical);
    m_results->setColumnKeys(columns);
    m_resultsView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < m_results->columnCount(); ++c)
        m_resultsView->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
}

void SearchWindow::applySplitSize()
{
    if (m_splitSize <= 0) return;
    const int total = m_vertical ? m_split->width() : m_split->height();
    const int handle = m_split->handleWidth();
    if (total <= m_splitSize + handle) return; // again once laid out
    m_split->setSizes({m_splitSize, total - handle - m_splitSize});
    m_splitSize = 0;
}

void SearchWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    applySplitSize();
}

void SearchWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_splitSize > 0) {
        layout()->activate();
        applySplitSize();
    }
}

void SearchWindow::toggleWideScreen()
{
    saveViewAttributes();
    setVertical(!m_vertical);
}

void SearchWindow::saveViewAttributes()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setBool(m_vertical, QStringLiteral("WideScreenSearch"));
    const QList<int> sizes = m_split->sizes();
    if (!sizes.isEmpty() && sizes.first() > 0)
        defaults.setInteger(sizes.first(), keyForView(m_vertical ? QStringLiteral("SplitWidth")
                                                                 : QStringLiteral("SplitHeight")));
}

void SearchWindow::cycleFocus(bool forward)
{
    QList<QWidget*> views = {m_searchField, m_resultsView};
    if (m_contentPane->isVisible()) views << m_contentPane;
    int at = int(views.indexOf(focusWidget()));
    if (at < 0) at = forward ? int(views.size()) - 1 : 0;
    const int next = forward ? (at + 1) % int(views.size())
                             : (at - 1 + int(views.size())) % int(views.size());
    QWidget* chosen = views[next];
    chosen->setFocus(Qt::TabFocusReason);
    if (chosen == m_resultsView && selectedRow() < 0 && m_results->rowCount() > 0) selectRow(0);
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress
        && (watched == m_searchField || watched == m_resultsView)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier
                                              | Qt::AltModifier | Qt::MetaModifier);
        if ((key->key() == Qt::Key_Tab && (mods == Qt::AltModifier || mods == Qt::ControlModifier))
            || (key->key() == Qt::Key_Backtab
                && (mods == (Qt::AltModifier | Qt::ShiftModifier)
                    || mods == (Qt::ControlModifier | Qt::ShiftModifier)))) {
            cycleFocus(key->key() == Qt::Key_Tab);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void SearchWindow::closeEvent(QCloseEvent* event)
{
    saveViewAttributes();
    platform::DelayedPerform::shared().cancelAll(this);
    m_results->setResults({});
    QMainWindow::closeEvent(event);
}
