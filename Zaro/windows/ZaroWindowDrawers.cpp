// The see-also drawer of a document window: records similar to the shown
// record or page ("See Also"), the groups it could be filed in ("Groups",
// with a quality meter and a move button), and the results of looking up a
// topic or phrase.
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/TableDataSource.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/search/KBase2Find.h"
#include "Zaro/windows/ZaroWindow.h"
#include "Zaro/windows/ZaroWindowServices.h"
#include "platform/DelayedPerform.h"
#include "platform/Localization.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/QuickLookController.h"
#include "platform/gui/StringTables.h"
#include "platform/gui/NSDrawerExtended.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

QString localized(const QString& key) { return platform::localizedStringInTable(nullptr, key); }

// Flattens a signal list into record and relevance pairs in list order. A missing list gives an
// empty result, and a neuron that is not a KRecord fails the cast and is skipped, so the result
// can be shorter than the list.
QList<std::pair<KRecord*, float>> recordsOfSignals(const std::optional<kernel::SignalList>& list)
{
    QList<std::pair<KRecord*, float>> out;
    if (!list) return out;
    for (const kernel::Synapse& each : *list)
        if (auto* record = dynamic_cast<KRecord*>(each.neuron())) out.append({record, each.signal()});
    return out;
}

QList<std::pair<KRecord*, float>> recordsOfResult(const KBase2::FindResult& result)
{
    QList<std::pair<KRecord*, float>> out;
    // The signal is read with the same index as the record, so skipping a null record cannot shift
    // the relevance values onto the wrong rows.
    for (qsizetype i = 0; i < result.count(); ++i)
        if (KRecord* record = result.recordAtIndex(i)) out.append({record, result.signalAtIndex(i)});
    return out;
}

// Words as the default separation splits them: letters, digits and joiners.
QStringList words(const QString& text)
{
    // Static, so the pattern is built once. Apostrophe, underscore and hyphen count as part of a
    // word here, which keeps "don't" and "well-known" whole.
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}_'\\-]+"));
    QStringList out = text.split(separators, Qt::SkipEmptyParts);
    // Joiners are kept only inside a word: "-stop-" becomes "stop". A token made of joiners alone,
    // such as "--", shrinks to nothing and is dropped by the removeAll below.
    for (QString& word : out) word.remove(QRegularExpression(QStringLiteral("^[-']+|[-']+$")));
    out.removeAll(QString());
    return out;
}

// Gives an empty string for a null sender or one that is not an ActionItem; topicForText then
// stops on the empty text.
QString textOfSender(QObject* sender)
{
    // A string sender comes through topicForText.
    auto* item = qobject_cast<platform::ActionItem*>(sender);
    return item ? item->representedObject().toString() : QString();
}

// The relevance and the name, as every see-also list shows them.
void addSeeColumns(SearchResultsView* table, const QString& heading)
{
    ColumnSet::Column signal;
    signal.identifier = QStringLiteral("signal");
    signal.width = 60;
    signal.cell = ColumnCellKind::Text;
    table->columnSet().addColumn(signal);
    ColumnSet::Column title;
    // setUpSeeTable finds the column by this identifier when it changes the heading, so the two
    // strings must stay equal.
    title.identifier = QStringLiteral("title");
    title.title = localized(heading);
    title.resizable = true;
    title.truncation = Qt::ElideMiddle;
    table->columnSet().addColumn(title);
}

} // namespace

// Builds the drawer once and leaves it closed; a second call does nothing. The other methods
// mostly test only _seeDrawer and then use the tables, meter and button unchecked, so all of these
// members have to be set together here.
void ZaroWindow::createSeeDrawer()
{
    if (_seeDrawer) return;
    auto* drawer = new NSDrawerExtended(this, Qt::RightDockWidgetArea);
    drawer->setObjectName(QStringLiteral("seeDrawer"));
    drawer->setWindowTitle(localized(QStringLiteral("See Also")));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* split = new QSplitter(Qt::Vertical, content);
    split->setObjectName(QStringLiteral("seeSplitView"));
    split->setChildrenCollapsible(true);

    auto* classifyPane = new QWidget(split);
    auto* classifyLayout = new QVBoxLayout(classifyPane);
    classifyLayout->setContentsMargins(0, 0, 0, 0);
    auto* classify = new SearchResultsView(classifyPane);
    classify->setObjectName(QStringLiteral("classifyTable"));
    addSeeColumns(classify, QStringLiteral("Groups"));
    classify->setupSeeTable();
    // Records dropped onto a proposed group are filed into it.
    classify->setAcceptDrops(true);
    classify->setDropIndicatorShown(true);
    // The mode is chosen from the table's current drag setting because setDragDropMode overwrites
    // it: DropOnly would switch dragging off for a table that had it on.
    classify->setDragDropMode(classify->dragEnabled() ? QAbstractItemView::DragDrop : QAbstractItemView::DropOnly);
    classifyLayout->addWidget(classify, 1);
    auto* row = new QHBoxLayout;
    auto* quality = new QProgressBar(classifyPane);
    quality->setObjectName(QStringLiteral("qualityView"));
    // seeForRecord scales a quality fraction by 100 to fit this range.
    quality->setRange(0, 100);
    quality->setTextVisible(false);
    quality->setMaximumHeight(12);
    auto* moveButton = new QPushButton(localized(QStringLiteral("Move")), classifyPane);
    moveButton->setObjectName(QStringLiteral("moveButton"));
    moveButton->setEnabled(false);
    row->addWidget(quality, 1);
    row->addWidget(moveButton);
    classifyLayout->addLayout(row);

    auto* seeAlso = new SearchResultsView(split);
    seeAlso->setObjectName(QStringLiteral("seeAlsoTable"));
    addSeeColumns(seeAlso, QStringLiteral("See Also"));
    seeAlso->setupSeeTable();
    // Adding a widget that is already in the splitter moves it to the end, so these two calls fix
    // the order: groups at index 0, see-also at index 1. collapseClassifyPane and seeForRecord
    // address the panes by these positions.
    split->addWidget(classifyPane);
    split->addWidget(seeAlso);
    layout->addWidget(split);
    content->setMinimumWidth(240);
    drawer->setContentView(content);

    _seeDrawer = drawer;
    _seeSplitView = split;
    _classifyTable = classify;
    _seeAlsoTable = seeAlso;
    _qualityView = quality;
    _moveButton = moveButton;

    // Space in the see-also table previews the selected records' files.
    struct SeeAlsoPreviews : QuickLookSource {
        // Turns null when the table is destroyed, so a late request gets an empty list instead of
        // reaching a dead widget.
        QPointer<SearchResultsView> table;
        QList<QUrl> quickLookURLs(QWidget*) override
        {
            QList<QUrl> urls;
            if (!table) return urls;
            for (KRecord* record : table->selectedRecords(false)) {
                // Records without an existing file yield an empty path and are left out, so there
                // can be fewer previews than selected rows.
                const QString path = record->existingFileURL().path();
                if (!path.isEmpty()) urls << QUrl::fromLocalFile(path);
            }
            return urls;
        }
    };
    auto* previews = new SeeAlsoPreviews;
    previews->table = seeAlso;
    QuickLookController::sharedController()->registerView(seeAlso, previews);
    // The preview source has no parent, so its life is tied to the table here. It is unregistered
    // before it is deleted, so that the controller is not left with a pointer to freed memory;
    // with no current controller only the deletion remains.
    connect(seeAlso, &QObject::destroyed, [seeAlso, previews] {
        if (QuickLookController* controller = QuickLookController::currentController())
            controller->unregisterView(seeAlso);
        delete previews;
    });

    connect(seeAlso, &QAbstractItemView::doubleClicked, this, [this] { openContentInNewWindowAction(_seeAlsoTable); });
    // Fires on any change of selection, including the clearing done by setUpSeeTable. The handler
    // sorts this out later by accepting exactly one selected row.
    connect(seeAlso->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { openContentInSameWindowAction(); });
    connect(classify, &QAbstractItemView::doubleClicked, this, [this] { classifyAction(_classifyTable); });
    connect(moveButton, &QPushButton::clicked, this, [this] { move(static_cast<QObject*>(_moveButton)); });
    // Closing the drawer also empties it. The connection is made after the members are set because
    // invalidateSeeDrawer uses them without checks.
    connect(drawer, &NSDrawerExtended::drawerWillClose, this, [this] { invalidateSeeDrawer(); });
    drawer->addCloseButton();
    drawer->close();
}

// Prepares a table for a new list: renames the title column, drops the old selection and allows
// several rows to be selected and dragged. Callers that preselect rows must do so after this call,
// or the selection is lost.
void ZaroWindow::setUpSeeTable(SearchResultsView* table, const QString& title)
{
    if (!table) return;
    QList<ColumnSet::Column> columns = table->columnSet().columns();
    for (ColumnSet::Column& column : columns)
        if (column.identifier == u"title") column.title = title;
    table->tableModel().setColumns(columns);
    table->clearSelection();
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setDragEnabled(true);
    table->tableModel().changeList([](DataSource& source) { source.setCanDrag(true); });
}

// Gives the groups pane no height, leaving the see-also list the whole splitter. The qMax keeps
// the second size above zero even before the splitter has a height. seeForRecord recognises the 0
// and brings the pane back.
void ZaroWindow::collapseClassifyPane()
{
    if (!_seeSplitView) return;
    const int total = _seeSplitView->height();
    _seeSplitView->setSizes({0, qMax(1, total)});
}

void ZaroWindow::openSeeDrawer()
{
    if (!_seeDrawer || _seeDrawer->isOpen()) return;
    // Named after the window's own class, which is known only once the
    // window is built.
    if (_seeDrawer->autosaveName().isEmpty()) _seeDrawer->setAutosaveName(windowClassName());
    _seeDrawer->open();
}

void ZaroWindow::closeDrawers()
{
    if (_seeDrawer && _seeDrawer->isOpen()) _seeDrawer->close();
}

// Fills both lists, preselects target groups and opens the drawer. If text is given, it is what
// gets classified, even when a record is passed too; the record still decides the database, the
// move button and the remembered ID. With neither, or without a database, nothing changes.
void ZaroWindow::seeForRecord(KRecord* record, const QString& text)
{
    if (!_seeDrawer || (!record && text.isEmpty())) return;
    KBase2* database = record ? ZaroTab::kbaseOfRecord(record) : nullptr;
    if (!database) database = kbase();
    if (!database) return;
    // Words from an earlier topic or phrase lookup must not be highlighted in records opened from
    // the new list.
    _lastTopics.clear();

    std::optional<kernel::SignalList> seeAlso;
    std::optional<kernel::SignalList> proposals;
    float limit = 0.0f;
    QList<KRecord*> chosen;
    // Held until the proposals have been rated and used for automatic classification. An early
    // return added before unlockBrain would leave the brain locked.
    database->lockBrain();
    if (!text.isEmpty())
        proposals = database->classifyString(text, nullptr, 10, 20, &limit, &seeAlso);
    else
        proposals = database->classifyRecord(record, nullptr, 10, 20, &limit, &seeAlso);
    const QList<std::pair<KRecord*, float>> similar = recordsOfSignals(seeAlso);
    const QList<std::pair<KRecord*, float>> groups = recordsOfSignals(proposals);
    _seeAlsoTable->tableModel().changeList([&](DataSource& source) {
        source.setMaxVisible(40);
        source.setSignalRecords(similar);
    });
    setUpSeeTable(_seeAlsoTable, localized(QStringLiteral("See Also")));
    _classifyTable->tableModel().changeList([&](DataSource& source) {
        source.setMaxVisible(20);
        source.setSignalRecords(groups);
    });
    // An empty group list counts as quality 0 without being rated. A quality of 0.734 becomes 73
    // on the meter.
    const float quality = proposals && !groups.isEmpty() ? proposals->evaluateQualityOfSignals(true) : 0.0f;
    _qualityView->setValue(int(std::lround(quality * 100.0f)));
    _qualityView->setVisible(true);
    setUpSeeTable(_classifyTable, localized(QStringLiteral("Groups")));
    // A page without a record has nothing to move, and a read-only database cannot take the move.
    // classifyAction relies on this state as well.
    _moveButton->setEnabled(record && !database->readOnly());
    if (!groups.isEmpty()) {
        // Automatic classification works on the record itself, so it is skipped when text was
        // classified. In that case, or when it returns nothing, the first proposed group is
        // chosen.
        if (record && text.isEmpty()) {
            const std::optional<QList<KRecord*>> automatic =
                database->autoClassifyRecord(record, &*proposals, &limit);
            if (automatic && !automatic->isEmpty()) chosen = *automatic;
        }
        if (chosen.isEmpty()) chosen << groups.first().first;
    }
    database->unlockBrain();

    // Runs after setUpSeeTable has cleared the selection. Select without Clear adds up the rows,
    // so several chosen groups stay selected together; they are the ones move() files into unless
    // the user changes them. A group not in the table has a negative row and is skipped.
    for (KRecord* group : chosen) {
        const qsizetype row = _classifyTable->tableModel().dataSource().indexOfRecord(group);
        if (row >= 0)
            _classifyTable->selectionModel()->select(_classifyTable->model()->index(int(row), 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    const QList<int> sizes = _seeSplitView->sizes();
    // The panes are halved only when the drawer is closed or the groups pane is collapsed, so a
    // divider the user has placed in an open drawer stays put. With a height of 405 and a handle
    // of 5, position is 200 and the sizes are 200 and 205.
    if (!_seeDrawer->isOpen() || sizes.value(0) == 0) {
        const int position = int(std::floor((_seeSplitView->height() - _seeSplitView->handleWidth()) * 0.5));
        _seeSplitView->setSizes({qMax(1, position), qMax(1, _seeSplitView->height() - position)});
    }
    openSeeDrawer();
    // Remembers whose proposals are shown: updateSeeDrawer skips the same record, see() closes the
    // drawer for it, and move() looks it up again by this ID.
    _seeDrawerID = record ? record->krecordID() : kNoSeeDrawerID;
}

// Brings an open drawer in line with the window's content. A classifiable record is handled at
// once and only if its ID differs from the shown one; otherwise a web page is classified by its
// text, anew on each call.
void ZaroWindow::updateSeeDrawer()
{
    if (!_seeDrawer || !_seeDrawer->isOpen()) return;
    KRecord* record = contentRecord();
    if (record && record->classifiable()) {
        if (record->krecordID() != _seeDrawerID) seeForRecord(record, QString());
        return;
    }
    if (ZaroWebView* web = webView()) {
        // The page's text arrives later; the tab may show another by then.
        QPointer<ZaroWebView> page(web);
        QPointer<ZaroWindow> self(this);
        web->page()->toPlainText([self, page, record](const QString& text) {
            if (!self || !page || self->webView() != page) return;
            if (!text.isEmpty() || record) self->seeForRecord(record, text);
        });
        return;
    }
    // Lookup results carry kNoSeeDrawerID, so a topic or phrase list stays visible here; only
    // proposals belonging to a record are cleared.
    if (_seeDrawerID != kNoSeeDrawerID) invalidateSeeDrawer();
}

// Empties the drawer without closing it. With the ID reset, move() finds no record and see() no
// longer takes the drawer as showing the current one.
void ZaroWindow::invalidateSeeDrawer()
{
    if (!_seeDrawer) return;
    _moveButton->setEnabled(false);
    _qualityView->setValue(0);
    _qualityView->setVisible(false);
    _seeAlsoTable->tableModel().changeList([](DataSource& source) { source.removeAllRecords(); });
    _classifyTable->tableModel().changeList([](DataSource& source) { source.removeAllRecords(); });
    _seeDrawerID = kNoSeeDrawerID;
    _lastTopics.clear();
}

// Works as a toggle for a record: calling it again while the drawer shows that record closes it. A
// page without a record has no ID to compare, so its text is classified again.
void ZaroWindow::see(QObject* sender)
{
    (void)sender;
    if (!_seeDrawer) return;
    KRecord* record = contentRecord();
    const bool classifiable = record && record->classifiable();
    ZaroWebView* web = webView();
    if (!classifiable && !web) {
        closeDrawers();
        return;
    }
    if (_seeDrawer->isOpen() && record && record->krecordID() == _seeDrawerID) {
        closeDrawers();
        return;
    }
    autosave(nullptr);
    if (web) {
        QPointer<ZaroWebView> page(web);
        QPointer<ZaroWindow> self(this);
        // A record that cannot be classified is not passed on, so the page is judged by its text
        // alone and the move button stays disabled. A classifiable one goes through even if the
        // page has no text.
        KRecord* shown = classifiable ? record : nullptr;
        web->page()->toPlainText([self, page, shown](const QString& text) {
            if (!self || !page || self->webView() != page) return;
            if (shown || !text.isEmpty()) self->seeForRecord(shown, text);
        });
        return;
    }
    seeForRecord(record, QString());
}

// Tries the window's own database, then the current tab's, and the application's current one only
// if the tab shows a web page. Callers stop on null.
KBase2* ZaroWindow::lookupInKBase(QObject* sender) const
{
    (void)sender;
    if (KBase2* database = kbase()) return database;
    ZaroTab* tab = currentZaroTab();
    if (tab && tab->kbase()) return tab->kbase();
    if (tab && tab->webView()) return KBase2::currentKBase();
    return nullptr;
}

void ZaroWindow::topic(QObject* sender) { topicForText(textOfSender(sender), sender); }

void ZaroWindow::topicForText(const QString& text, QObject* sender)
{
    if (!_seeDrawer || text.trimmed().isEmpty()) return;
    KBase2* database = lookupInKBase(sender);
    if (!database) return;
    const QStringList list = words(text);
    QList<std::pair<KRecord*, float>> found;
    QString title;
    QStringList topics;
    // Several words are matched by similarity, a single one is searched as a term. "climate
    // policy" lists "See Also" without topics; "climate" lists "Topics" and keeps the word for
    // highlighting. "well-known" counts as one word, and text of punctuation alone also takes the
    // term search.
    if (list.size() > 1) {
        found = recordsOfSignals(database->seeAlsoForString(text));
        title = localized(QStringLiteral("See Also"));
    } else {
        found = recordsOfResult(database->findTerm(text));
        title = localized(QStringLiteral("Topics"));
        topics = list;
    }
    _seeAlsoTable->tableModel().changeList([&](DataSource& source) {
        source.setMaxVisible(40);
        source.setSignalRecords(found);
    });
    setUpSeeTable(_seeAlsoTable, title);
    collapseClassifyPane();
    openSeeDrawer();
    _lastTopics = topics;
    // The list belongs to no record, so move() has nothing to file.
    _seeDrawerID = kNoSeeDrawerID;
}

// Joins the words with hyphens inside double quotes: the big bang becomes "the-big-bang". Quotes
// and other punctuation in the phrase are separators and vanish, so they cannot end the quoted
// term early.
QString ZaroWindow::phraseSearchTerm(const QString& phrase)
{
    return QStringLiteral("\"%1\"").arg(words(phrase).join(u'-'));
}

void ZaroWindow::phrase(QObject* sender)
{
    auto* item = qobject_cast<platform::ActionItem*>(sender);
    const QString text = item ? item->representedObject().toString() : QString();
    if (!_seeDrawer || text.trimmed().isEmpty()) return;
    KBase2* database = lookupInKBase(sender);
    if (!database) return;
    QStringList strings;
    const QList<std::pair<KRecord*, float>> found =
        recordsOfResult(database->findTerm(phraseSearchTerm(text), &strings));
    _seeAlsoTable->tableModel().changeList([&](DataSource& source) {
        // The largest signed 32-bit value, in effect no limit, where the other see-also lists stop
        // at 40.
        source.setMaxVisible(2147483647u);
        source.setSignalRecords(found);
    });
    setUpSeeTable(_seeAlsoTable, localized(QStringLiteral("Result")));
    collapseClassifyPane();
    openSeeDrawer();
    if (!strings.isEmpty()) _lastTopics = strings;
    _seeDrawerID = kNoSeeDrawerID;
}

void ZaroWindow::addTag(QObject* sender)
{
    auto* item = qobject_cast<platform::ActionItem*>(sender);
    const QString tag = item ? item->representedObject().toString() : QString();
    KRecord* record = contentRecord();
    KBase2* database = ZaroTab::kbaseOfRecord(record);
    if (tag.isEmpty() || !database) return;
    database->addTags(tag, record);
}

// Goes through the button so that a double click on a group obeys the same conditions as the
// button; the click reaches move().
void ZaroWindow::classifyAction(QObject* sender)
{
    (void)sender;
    if (_moveButton && _moveButton->isEnabled())
        _moveButton->click();
    else
        beep();
}

// Files the record the proposals were made for into every selected group. The database comes from
// the groups table, not the window, so record and groups are taken from the same one.
void ZaroWindow::move(QObject* sender)
{
    (void)sender;
    if (!_classifyTable) return;
    auto* database = dynamic_cast<KBase2*>(_classifyTable->tableModel().dataSource().kbase());
    if (!database || database->readOnly()) return;
    QList<KRecord*> groups;
    for (const QModelIndex& index : _classifyTable->selectionModel()->selectedRows())
        if (KRecord* group = _classifyTable->tableModel().recordForIndex(index)) groups << group;
    if (groups.isEmpty()) return;
    KRecord* record = _seeDrawerID == kNoSeeDrawerID ? nullptr : database->contentWithID(_seeDrawerID);
    if (!record) return;
    // The drawer is out of date when the window shows another record now.
    if (record != contentRecord()) {
        beep();
        return;
    }
    // Comes before moveRecord, which changes the parents this call deals with. The windows are
    // reloaded only if the move succeeds.
    database->pushParentsOfRecord(record, localized(QStringLiteral("Classify")));
    if (database->moveRecord(record, groups, true))
        ZaroWindowServices::shared()->reloadImmediatelyAfterOperation(database, KOperationClassify,
                                                                      {record}, {});
}

void ZaroWindow::openContentInNewWindowAction(QObject* sender)
{
    (void)sender;
    // The first click of a double click has already scheduled opening in this window; cancelling
    // it keeps the current content in place. The name must match the one used in
    // openContentInSameWindowAction.
    platform::DelayedPerform::shared().cancel(this, QStringLiteral("openContentInSameWindowHandler:"));
    if (!_seeAlsoTable) return;
    QList<KRecord*> records;
    for (const QModelIndex& index : _seeAlsoTable->selectionModel()->selectedRows())
        if (KRecord* record = _seeAlsoTable->tableModel().recordForIndex(index)) records << record;
    if (!records.isEmpty()) ZaroWindowServices::shared()->doubleClickOpen(records);
}

void ZaroWindow::openContentInSameWindowAction()
{
    // The quarter second leaves time for a second click to cancel the request.
    platform::DelayedPerform::shared().schedule(this, QStringLiteral("openContentInSameWindowHandler:"),
                                                0.25, [this] { openContentInSameWindowHandler(); });
}

// Runs after the delay, so it checks the selection as it is now rather than as it was at the
// click. No row or several rows open nothing.
void ZaroWindow::openContentInSameWindowHandler()
{
    if (!canOpenContentInSameWindow() || !_seeAlsoTable) return;
    const QModelIndexList rows = _seeAlsoTable->selectionModel()->selectedRows();
    if (rows.size() != 1) return;
    KRecord* record = _seeAlsoTable->tableModel().recordForIndex(rows.first());
    if (!record) return;
    // Copied before opening, because seeForRecord and invalidateSeeDrawer clear _lastTopics and a
    // change of content can lead to either.
    const QStringList topics = _lastTopics;
    if (!openContentInSameWindow(QVariant::fromValue(record))) return;
    if (topics.isEmpty()) return;
    ZaroTab* tab = currentZaroTab();
    if (!tab) return;
    // A page highlights once loaded.
    if (tab->webView())
        tab->setLastTopics(topics);
    else
        tab->highlightStrings(topics, false);
}
