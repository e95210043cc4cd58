// Searching from a document window: a term search into a results table, and
// a search saved as a smart group under a name the user gives.
#include "Zaro/app/settings/ZaroPreferences.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/SmartGroup.h"
#include "Zaro/search/KBase2Find.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/Log.h"
#include "platform/gui/Sheets.h"
#include "platform/gui/StringTables.h"


namespace {

QString searchString(const char* text)
{
    return platform::localizedStringInTable("Search", QString::fromLatin1(text));
}

} // namespace

// The first selected record that belongs to a database decides, then the window's own database,
// then the current one. A selection that spans two databases is therefore searched in only one of
// them. The result can be null, which both callers check before they use it.
KBase2* ZaroWindow::kbaseForSearch(const FindTermRequest& request) const
{
    for (KRecord* record : request.selection)
        if (KBase2* database = ZaroTab::kbaseOfRecord(record)) return database;
    if (KBase2* database = kbase()) return database;
    return KBase2::currentKBase();
}

QStringList ZaroWindow::findTerm(const QString& term, const FindTermRequest& request,
                                 SearchResultsView* view, bool feedback, bool beepFlag)
{
    KBase2* database = kbaseForSearch(request);
    QStringList strings;
    double duration = 0.0;
    QList<std::pair<KRecord*, float>> hits;
    // The term enters the history before the search runs, so it is remembered even when no
    // database is found or nothing matches.
    if (!term.isEmpty()) ZaroPreferences::standardPreferences().addStringToSearchHistory(term);
    if (database && !term.isEmpty()) {
        KBase2::FindTermOptions options;
        // The lowest bit is forced on and the others are kept: 4 becomes 5, and 5 stays 5.
        // saveSearchWithTerm does the same, so a saved search compares like a direct one.
        options.comparison = request.comparison | 1u;
        options.within = request.within;
        options.selection = request.selection;
        options.label = request.label;
        options.checked = request.checked;
        options.locked = request.locked;
        options.unread = request.unread;
        // Both pointers lead to locals of this method; the strings end up in the view and are also
        // the return value.
        options.strings = &strings;
        options.duration = &duration;
        const KFindResult found = database->findTerm(term, options);
        hits.reserve(found.count());
        // Null records are skipped, so there can be fewer hits than found.count(). Each record
        // keeps the signal of its own index.
        for (qsizetype i = 0; i < found.count(); ++i)
            if (KRecord* record = found.recordAtIndex(i)) hits.append({record, found.signalAtIndex(i)});
    } else if (!database && !term.isEmpty()) {
        platform::log(QStringLiteral("findTerm: no database to search for '%1'.").arg(term));
        if (beepFlag) beep();
    }
    // The view is refreshed even for an empty term or a missing database. It then gets no hits, no
    // strings and a duration of 0, so earlier results do not linger.
    if (view) {
        view->tableModel().changeList([&](DataSource& source) {
            source.setDuration(duration);
            source.setStrings(strings, request.comparison, request.within);
            source.setStimulatedRecords(hits, false);
        });
        view->updateColumnIndicator();
    }
    // The alert is for a search that really ran and found nothing. An empty term passes silently,
    // and a missing database has had its log line and optional beep above.
    if (feedback && database && !term.isEmpty() && hits.isEmpty()) {
        platform::AlertRequest alert;
        alert.title = searchString("No items found!");
        alert.style = platform::AlertRequest::Informational;
        platform::beginAlertSheet(this, alert, {});
    }
    return strings;
}

// Returns while the name sheet may still be open; the outcome arrives through done, with the new
// record on success and null on refusal, cancel or failure.
void ZaroWindow::saveSearchWithTerm(const QString& term, const FindTermRequest& request,
                                    std::function<void(KRecord*)> done)
{
    KBase2* database = kbaseForSearch(request);
    if (!database || database->readOnly()) {
        beep();
        if (done) done(nullptr);
        return;
    }
    // Only the first selected record can narrow the search, and only if it is a node; otherwise
    // the smart group gets null as its place.
    KRecord* where = request.selection.isEmpty() ? nullptr : request.selection.first();
    auto group = std::make_shared<SmartGroup>();
    group->setTerm(term, request.within, request.label, qint8(request.checked),
                   qint8(request.locked), qint8(request.unread));
    group->setComparison(quint8(request.comparison | 1u));
    group->setKBase(database, where && where->isNode() ? where : nullptr);

    platform::NameEditorRequest ask;
    ask.description = searchString("Save Search:");
    ask.string = term.isEmpty() ? searchString("Search") : term;
    // The database may close while the sheet is open: find it again by ID.
    const quint32 kbaseID = database->kbaseID();
    platform::beginNameEditorSheet(this, ask, [kbaseID, group, done](int code, const QString& name) {
        KBase2* base = KBase2::kbaseWithID(kbaseID);
        KRecord* record = nullptr;
        // The checks made before the sheet opened are repeated, since the database can close or
        // turn read-only meanwhile. A name of blanks only creates nothing.
        if (code == platform::PanelOKButton && base && !base->readOnly() && !name.trimmed().isEmpty()) {
            base->lockBrain();
            record = base->createSmartGroupNamed(name, base->rootGroup());
            if (record) record->setSmartGroup(group);
            // The lock is released even when no group was created; the commit flag is then false
            // and the list empty.
            base->unlockBrainAndCommit(record != nullptr, KOperationCreate,
                                       record ? QList<KRecord*>{record} : QList<KRecord*>{});
        } else if (code == platform::PanelOKButton) {
            platform::log(QStringLiteral("saveSearchWithTerm: the database is gone or read-only."));
        }
        if (done) done(record);
    });
}
