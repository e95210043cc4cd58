// Term search into a results table, and saving a search as a smart group,
// for the browser window's search field and the search window.
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/TableDataSource.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/SmartGroup.h"
#include "Zaro/search/KBase2Find.h"
#include "Zaro/windows/ZaroWindow.h"
#include "Zaro/windows/ZaroWindowServices.h"
#include "platform/DelayedPerform.h"
#include "platform/Log.h"
#include "platform/gui/Sheets.h"
#include "platform/gui/StringTables.h"

namespace {

// Passes no table name, so keys are looked up with a null table rather than in a named one.
QString localized(const QString& key) { return platform::localizedStringInTable(nullptr, key); }

// Pairs each record with the signal at the same index. Indexes whose record is null are skipped
// together with their signal, so three results with a null in the middle give two hits and the
// pairs still match.
QList<std::pair<KRecord*, float>> hitsOf(const KBase2::FindResult& result)
{
    QList<std::pair<KRecord*, float>> hits;
    for (qsizetype i = 0; i < result.count(); ++i)
        if (KRecord* record = result.recordAtIndex(i)) hits.append({record, result.signalAtIndex(i)});
    return hits;
}

} // namespace

// Returns the strings of the search when the table ends up with rows, and nullopt when there is no
// view, nothing to search for or no row. The steps run in order: settle what to search, run the
// search, swap the table's contents, then react to the number of rows.
std::optional<QStringList> ZaroWindow::findTerm(const TermSearch& search, SearchResultsView* view,
                                                QWidget* alertWindow, bool feedback, bool beep)
{
    if (!view) return std::nullopt;
    TableItemModel& model = view->tableModel();
    // A search without a term still runs if a filter is set. For example, label 3 with the three
    // flags at -1 counts as filtered, while label 8 with all of them at -1 does not and ends in
    // the branch below.
    const bool filtered = search.label <= 7 || search.checked != -1 || search.locked != -1 ||
                          search.unread != -1;
    if (search.term.isEmpty() && !filtered) {
        // An already empty table is left alone, so no list change is made for nothing.
        if (model.dataSource().numberOfRows() > 0)
            model.changeList([](DataSource& source) { source.removeAllRecords(); });
        // The parameter beep hides the method of the same name, hence the explicit this.
        if (beep) this->beep();
        return std::nullopt;
    }
    if (feedback && !search.term.isEmpty())
        ZaroWindowServices::shared()->addStringToSearchHistory(search.term);
    // Cleared before the rows are replaced, so that no selection made in the old results is
    // carried over to the new ones.
    view->clearSelection();

    // A selection decides first, through the database of its first record. Without one, a search
    // window covers all shared databases and a browser window its own database.
    KBase2* database = nullptr;
    bool everywhere = false;
    if (!search.selection.isEmpty())
        database = ZaroTab::kbaseOfRecord(search.selection.first());
    else if (isSearchWindow())
        everywhere = true;
    else
        database = kbase();
    // Catches a selected record or a window without a database. The call to findTerm below relies
    // on this, as it dereferences database whenever everywhere is false.
    if (!database) everywhere = true;

    QStringList strings;
    double duration = 0.0;
    KBase2::FindTermOptions options;
    options.comparison = search.comparison;
    options.within = search.within;
    options.selection = search.selection;
    options.label = search.label;
    options.checked = search.checked;
    options.locked = search.locked;
    options.unread = search.unread;
    options.age = 0.0;
    // These two options point at locals of this method, which are read again when the table is
    // filled, so both must outlive the search.
    options.strings = &strings;
    options.duration = &duration;
    const KBase2::FindResult result =
        everywhere ? KBase2::findTermOnlyShared(search.term, options) : database->findTerm(search.term, options);
    const QList<std::pair<KRecord*, float>> hits = hitsOf(result);

    // The lambda captures locals by reference and the row count is read right after it, so this
    // code depends on changeList running it before returning.
    model.changeList([&](DataSource& source) {
        source.setStimulatedRecords(hits, everywhere);
        source.setDuration(duration);
        source.setStrings(strings, search.comparison, search.within);
    });
    // The outcome is judged by the rows the table really has, not by the number of hits handed to
    // it.
    const qsizetype rows = model.dataSource().numberOfRows();
    if (rows > 0) view->scrollToTop();
    // The selection below happens after a delay and the view may be destroyed by then. The guarded
    // pointer turns null in that case, and the row count is checked again because the list may
    // have changed meanwhile.
    QPointer<SearchResultsView> table(view);
    if (rows == 1)
        platform::DelayedPerform::shared().schedule(view, QStringLiteral("selectAll:"), 0.01, [table] {
            // Selecting all of one row, whatever selection mode the table has.
            if (table && table->model()->rowCount() > 0)
                table->selectionModel()->select(table->model()->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        });
    if (rows > 0) return strings;
    if (feedback) {
        platform::AlertRequest request;
        request.title = localized(QStringLiteral("Search"));
        request.message = localized(QStringLiteral("No items found!"));
        request.defaultButton = localized(QStringLiteral("OK"));
        request.style = platform::AlertRequest::Informational;
        platform::beginAlertSheet(alertWindow, request, [](int) {});
    }
    return std::nullopt;
}

KBase2* ZaroWindow::kbaseForSavedSearch(KRecord* group) const
{
    KBase2* database = group ? ZaroTab::kbaseOfRecord(group) : nullptr;
    return database ? database : kbase();
}

void ZaroWindow::saveSearch(const TermSearch& search, KRecord* group, std::function<void(KRecord*)> done)
{
    KBase2* database = kbaseForSavedSearch(group);
    if (!database || database->readOnly()) {
        beep();
        if (done) done(nullptr);
        return;
    }
    auto condition = std::make_shared<SmartGroup>();
    // The casts to qint8 keep -1, the value findTerm treats as a flag that does not filter.
    condition->setTerm(search.term, search.within, search.label, qint8(search.checked), qint8(search.locked),
                       qint8(search.unread));
    condition->setComparison(quint8(search.comparison));
    condition->setKBase(database, group);

    platform::NameEditorRequest request;
    request.description = localized(QStringLiteral("Save Search:"));
    request.string = search.term;
    // The database may close while the sheet is open: an open one must
    // still be among the open ones then.
    QPointer<KBase2> opened(database);
    const quint32 kbaseID = database->kbaseID();
    // Remembered because the check after the sheet makes sense just for a database that was
    // registered under its ID to begin with.
    const bool wasOpen = KBase2::kbaseWithID(kbaseID) == database;
    platform::beginNameEditorSheet(this, request, [opened, kbaseID, wasOpen, condition, done](int code,
                                                                                            const QString& name) {
        KBase2* target = opened.data();
        // The object may still exist although its ID now leads to nothing or to another database.
        // It counts as gone then, and nothing is created.
        if (wasOpen && KBase2::kbaseWithID(kbaseID) != target) target = nullptr;
        KRecord* created = nullptr;
        if (code == 1 && (!target || target->readOnly()))
            platform::log(QStringLiteral("saveSearch: the database is gone or read-only."));
        // Read-only is tested again, since it may have changed while the sheet was open. A name of
        // blanks alone is refused, but an accepted name is stored as typed, with its outer spaces.
        if (code == 1 && target && !target->readOnly() && !name.trimmed().isEmpty()) {
            // Held over creation, condition and reload. The unlock stands outside the inner test
            // so that a failed creation releases it too.
            target->lockBrain();
            created = target->createSmartGroupNamed(
                name, ZaroWindowServices::shared()->groupForEditing(target));
            if (created) {
                condition->setName(name);
                created->setSmartGroup(condition);
                ZaroWindowServices::shared()->reloadImmediatelyAfterOperation(target, KOperationCreate, {created},
                                                                              {created});
            }
            target->unlockBrainAndFlushAfterDelay();
        }
        // Also reached after a cancel or a failure, with null, so the caller hears about each way
        // the sheet can end.
        if (done) done(created);
    });
}

void ZaroWindow::clearEntries(QObject*) { ZaroWindowServices::shared()->clearSearchHistory(); }
