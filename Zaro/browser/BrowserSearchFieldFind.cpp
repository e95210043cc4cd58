// The search field's term search over a database: the results go into the
// results table, the typed term into the search history.

#include "Zaro/browser/BrowserSearchField.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/search/KBase2Find.h"
#include "platform/DelayedPerform.h"
#include "platform/Log.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHeaderView>

namespace {

// Builds the callable that runs one search: it asks a database for hits, fills the results table
// and returns the strings the search reported, or nothing when there was no text, no database or
// no hit. The table is held through a QPointer and tested before use, so the callable may outlive
// it and still search. The database and the scope records come from functions called at search
// time, so a run sees the state of that moment.
const QString kSelectAllAction = QStringLiteral("selectAll");
constexpr quint32 kAnyLabel = 0x7FFFFFFF;

} // namespace

BrowserSearchField::FindTerm
BrowserSearchField::databaseFindTerm(SearchResultsView* results, std::function<KBase2*()> kbase,
                                     std::function<QList<KRecord*>()> scopeRecords,
                                     platform::DelayedPerform* delays)
{
    QPointer<SearchResultsView> table(results);
    platform::DelayedPerform* later = delays ? delays : &platform::DelayedPerform::shared();
    return [table, kbase = std::move(kbase), scopeRecords = std::move(scopeRecords),
            later](const Search& search) -> std::optional<QStringList> {
        const QString term = search.term;
        if (term.trimmed().isEmpty()) {
            // Nothing to search: the old results go.
            if (table && table->tableModel().dataSource().count() > 0)
                table->tableModel().changeList(
                    [](DataSource& source) { source.removeAllRecords(); });
            return std::nullopt;
        }
        // Only a search with fromField set reaches the history, and the term goes in untrimmed.
        if (search.fromField) ZaroPreferences::standardPreferences().addStringToSearchHistory(term);
        if (table) table->clearSelection();

        KBase2::FindTermOptions options;
        options.comparison = search.comparison;
        // The field's scope values are the search's field bits.
        options.within = search.what & KFindSearchable;
        // A global search leaves the selection empty, so the database then comes from kbase()
        // below.
        if (!search.global && scopeRecords) options.selection = scopeRecords();
        options.label = kAnyLabel;
        QStringList strings;
        double duration = 0.0;
        options.strings = &strings;
        options.duration = &duration;
        // The first record in scope decides the database; the others are not compared with it.
        KBase2* base = !options.selection.isEmpty() ? KBase2::kbaseOfNode(options.selection.first())
                                                    : (kbase ? kbase() : nullptr);
        if (!base) {
            platform::log(QStringLiteral("Search of \"%1\": no database").arg(term));
            return std::nullopt;
        }
        const KBase2::FindResult found = base->findTerm(term, options);
        QList<std::pair<KRecord*, float>> hits;
        // Null records are skipped, so hits can be shorter than found.count().
        for (qsizetype i = 0; i < found.count(); ++i)
            if (KRecord* record = found.recordAtIndex(i))
                hits.append({record, found.signalAtIndex(i)});
        if (table) {
            table->tableModel().changeList([&](DataSource& source) {
                source.setStimulatedRecords(hits, false);
                source.setDuration(duration);
                source.setStrings(strings, search.comparison, search.what);
            });
            const int rows = table->tableModel().rowCount();
            if (rows > 0) table->scrollToTop();
            // A single hit is selected a moment later; the callback tests the table again because
            // it may be gone by then.
            if (rows == 1)
                later->schedule(table, kSelectAllAction, 0.01, [table] {
                    if (table) table->selectAll();
                });
        }
        // The table has been updated by now, so a search without hits has emptied it as well.
        if (hits.isEmpty()) return std::nullopt;
        return strings;
    };
}
