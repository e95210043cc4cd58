// The list view and the results table over 100,000 records, offscreen: a
// group's list up to its first drawn screen, 100,000 search hits up to the
// first drawn screen of the results, and a re-sort by a header click that
// keeps the selected row with its record.

#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Node.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>

#include <benchmark/benchmark.h>

#include "bench/support/ItemsCorpus.h"

#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>

namespace {

// The same number sizes the group, divides the relevance and is the row count that the
// first-screen benchmarks expect, so a change here keeps them in step. The re-sort benchmark picks
// its row from it too, at kRecords / 2 = 50,000.
constexpr int kRecords = 100000;

KRecord* g_group = nullptr;
// These are plain pointers to the database's records, paired with a relevance. The list is filled
// while the group is made, read by both results benchmarks, and emptied in main before the
// database closes.
QList<std::pair<KRecord*, float>> g_hits;

using benchcorpus::Clock;
using benchcorpus::seconds;

// kRecords records in a shuffled order, each with a relevance for the hits.
bool fill(KBase2& kbase)
{
    benchcorpus::ItemsOptions options;
    // The size is read before the append, so the first record gets 1.0, the one at position 50,000
    // gets 0.5 and the last 0.00001. Relevance therefore falls steadily in the order in which the
    // records arrive.
    options.added = [](KRecord* record) {
        g_hits.append({record, 1.0f - float(g_hits.size()) / float(kRecords)});
    };
    g_group = benchcorpus::fillItemsGroup(kbase, kRecords, options);
    return g_group != nullptr;
}

// The view is built anew in each iteration, so its construction, the change of root, the sorting,
// the columns and the first painting are all in the time. Its destruction is not, because the end
// time is taken before.
void BM_ListFirstScreen(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        ListView list;
        list.resize(800, 600);
        list.itemModel().changeRoot([](OutlineDataSource& source) { source.setRecord(g_group); });
        list.itemModel().setSorting(0, false, true);
        list.setColumnsForKey(QString(), ListView::defaultColumns(), true);
        list.show();
        // grab() paints the viewport into a pixmap at once, without waiting for the event loop.
        // Without it, show() alone would leave the drawing out of the measurement.
        const QPixmap screen = list.viewport()->grab();
        const auto end = Clock::now();
        // The check comes after the end time, so it costs nothing in the figures. The benchmark
        // library needs the loop to be left by hand after SkipWithError, hence the break.
        if (screen.isNull() || list.numberOfRows() != kRecords) {
            state.SkipWithError("the list did not show every row");
            break;
        }
        state.SetIterationTime(seconds(start, end));
    }
}

void BM_ResultsFirstScreen(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        SearchResultsView results;
        results.resize(800, 400);
        ColumnSet::Column title;
        title.identifier = QStringLiteral("titleLocation");
        title.width = 240;
        title.resizable = true;
        results.columnSet().addColumn(title);
        results.columnSet().setColumns(ColumnSet::searchColumns(true), false, false, QString());
        results.setSearchDataSource();
        // The hits are handed over inside changeList and within the timed part, so the cost of
        // taking in 100,000 pairs belongs to the figure.
        results.tableModel().changeList(
            [](DataSource& source) { source.setStimulatedRecords(g_hits, false); });
        results.show();
        const QPixmap screen = results.viewport()->grab();
        const auto end = Clock::now();
        if (screen.isNull() || results.tableModel().rowCount() != kRecords) {
            state.SkipWithError("the results did not list every hit");
            break;
        }
        state.SetIterationTime(seconds(start, end));
    }
}

// The view is set up once outside the loop, so the time covers just the re-sort and the redraw.
// Each click starts from the order that the click before it left behind.
void BM_ResultsHeaderResort(benchmark::State& state)
{
    SearchResultsView results;
    results.resize(800, 400);
    ColumnSet::Column title;
    title.identifier = QStringLiteral("titleLocation");
    title.width = 240;
    title.resizable = true;
    results.columnSet().addColumn(title);
    results.columnSet().setColumns(ColumnSet::searchColumns(false), false, false, QString());
    results.setSearchDataSource();
    results.tableModel().changeList(
        [](DataSource& source) { source.setStimulatedRecords(g_hits, false); });
    results.show();
    const QModelIndex chosen = results.tableModel().index(kRecords / 2, 0);
    // The record pointer is kept as the identity to compare with, because the row number is
    // expected to change with each sort.
    KRecord* record = results.tableModel().recordForIndex(chosen);
    // The Rows flag widens the selection to the whole row. selectedRows() below returns just those
    // rows in which every column is selected, so selecting the single cell would not be enough.
    results.selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    // The section is looked up by identifier, so the benchmark does not depend on where the column
    // set places the title column.
    const int section = results.tableModel().columnOfIdentifier(QStringLiteral("titleLocation"));
    for (auto _ : state) {
        const auto start = Clock::now();
        // Emitting the header's signal stands in for the mouse click, so no event has to be made
        // or delivered.
        emit results.horizontalHeader()->sectionClicked(section);
        const QPixmap screen = results.viewport()->grab();
        const auto end = Clock::now();
        const QModelIndexList rows = results.selectionModel()->selectedRows();
        if (screen.isNull() || rows.size() != 1 ||
            results.tableModel().recordForIndex(rows.first()) != record) {
            state.SkipWithError("the selection did not stay with its record");
            break;
        }
        state.SetIterationTime(seconds(start, end));
    }
}

// With manual time the library reports what SetIterationTime was given, which keeps set-up and
// checks out of the result. The number of iterations is fixed, as one iteration already handles
// 100,000 rows.
BENCHMARK(BM_ListFirstScreen)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultsFirstScreen)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultsHeaderResort)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so the variable
    // must be set before that. A value that is already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object comes before the benchmark library because it removes the options Qt
    // knows from argv. Otherwise ReportUnrecognizedArguments would reject them.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench_lists-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_lists: cannot create a scratch folder in %s\n",
                     qPrintable(QDir::tempPath()));
        return 1;
    }
    int status = 0;
    {
        // The inner block makes the database object go away before the scratch folder, which is
        // deleted when main returns.
        KBase2 kbase;
        const QString path = scratch.filePath(QStringLiteral("Lists.zrBase2"));
        // The order of the tests matters: fill() runs only once the database is open and has a
        // root group.
        if (kbase.openDatabaseAtPath(path, nullptr, false, false, false) != KBase2::Opened ||
            !kbase.rootGroup() || !fill(kbase)) {
            std::fprintf(stderr, "bench_lists: cannot set the database up\n");
            status = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
        }
        benchmark::Shutdown();
        // The hits point into the database's records, so they are dropped while the database is
        // still open.
        g_hits.clear();
        kbase.closeAndInvalidateDatabase(false);
    }
    return status;
}
