// Items over a group of 100,000 records in a new database: counting them
// without items, the first childAtIndex (every child item made and sorted by
// title) and a re-sort of the loaded children by modification date.

#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/OutlineItemModel.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "bench/support/ItemsCorpus.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Node.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>

namespace {

// Measures how items and the outline model cope with one large group that all benchmarks share
// through g_group. main fills the group once before they run, so a benchmark must leave its
// records as it found them; the rename is the one that changes a record, and it puts the title
// back. Items and models are made anew in each benchmark, or in each pass where the first load is
// what is measured. Each pass checks its result and stops with an error when it is wrong.
constexpr int kRecords = 100000;

KBase2* g_kbase = nullptr;
KRecord* g_group = nullptr;

using benchcorpus::Clock;
using benchcorpus::seconds;

// kRecords records added in a shuffled order, each with its own
// modification date.
bool fillGroup(KBase2& kbase)
{
    benchcorpus::ItemsOptions options;
    // BM_ResortByDate depends on these dates: without them its sort would have nothing to order
    // by.
    options.dates = true;
    g_group = benchcorpus::fillItemsGroup(kbase, kRecords, options);
    return g_group != nullptr;
}

// The item is new in each pass, so no earlier count can be reused, and making and destroying it is
// part of the time. A count() of 0 afterwards shows that counting made no child items.
void BM_CountChildren(benchmark::State& state)
{
    for (auto _ : state) {
        ManagerItem item(g_group, nullptr);
        const int n = item.numberOfChildren();
        if (n != kRecords || item.count() != 0) {
            state.SkipWithError("wrong count, or items were made");
            break;
        }
        benchmark::DoNotOptimize(n);
    }
}

// An item keeps its children once loaded, so each pass needs a fresh one. Asking for index 0 alone
// loads and sorts the whole group, which the check on count() confirms.
void BM_FirstChildAtIndex(benchmark::State& state)
{
    for (auto _ : state) {
        auto item = std::make_unique<ManagerItem>(g_group, nullptr);
        item->setSorting(0, false, true);
        const auto start = Clock::now();
        ManagerItem* first = item->childAtIndex(0);
        const auto end = Clock::now();
        if (!first || first->title() != QStringLiteral("Record 0") || item->count() != kRecords) {
            state.SkipWithError("the first child is not the first title");
            break;
        }
        state.SetIterationTime(seconds(start, end));
        // Destroying the item takes its 100,000 children along, so it is kept out of the timing.
        state.PauseTiming();
        item.reset();
        state.ResumeTiming();
    }
    // The library multiplies this by the iterations and divides by the measured time: 5 iterations
    // taking 2 s together would report 250,000 items per second.
    state.counters["items_per_second"] =
        benchmark::Counter(double(kRecords), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ResortByDate(benchmark::State& state)
{
    ManagerItem item(g_group, nullptr);
    // Loads the children before the loop, so that the passes time the sorting and not the making
    // of items.
    if (!item.childAtIndex(0)) {
        state.SkipWithError("no children");
        return;
    }
    bool reverse = false;
    for (auto _ : state) {
        // Turning the order round in each pass, newest first to begin with, gives every sort real
        // work; repeating the same order could cost far less.
        reverse = !reverse;
        const auto start = Clock::now();
        item.setSorting(4, reverse, true);
        // Belongs inside the measured time: the sort may be put off until a child is asked for.
        ManagerItem* first = item.childAtIndex(0);
        const auto end = Clock::now();
        ManagerItem* last = item.childAtIndex(kRecords - 1);
        // Only the two ends are compared. In reverse the first record must not be older than the
        // last, otherwise not newer; equal dates pass.
        if (!first || !last ||
            (reverse ? first->record()->modification() < last->record()->modification()
                     : first->record()->modification() > last->record()->modification())) {
            state.SkipWithError("not sorted by date");
            break;
        }
        state.SetIterationTime(seconds(start, end));
    }
    state.counters["items_per_second"] =
        benchmark::Counter(double(kRecords), benchmark::Counter::kIsIterationInvariantRate);
}

// One record of the loaded 100,000 renamed through the Qt model: the reload
// pass, the rows moved in place with the persistent indexes, and the re-sort
// on the next access. The model must never reset.
void BM_RenameOneInModel(benchmark::State& state)
{
    OutlineItemModel model;
    model.changeRoot([](OutlineDataSource& source) { source.setRecord(g_group); });
    model.setSorting(0, false, true);
    int resets = 0;
    // Connected after the root and the sorting are set, so resets during the setup do not count;
    // from here on a single one fails the benchmark.
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&resets] { ++resets; });
    const QModelIndex first = model.index(0, 0);
    KRecord* renamed = OutlineItemModel::itemForIndex(model.index(kRecords / 2, 0))->record();
    const QString original = renamed->title();
    // A selection and a current row, as a view keeps them.
    QPersistentModelIndex selected(model.index(kRecords / 2, 0));
    QPersistentModelIndex current(model.index(10, 0));
    QPersistentModelIndex anchor(first);
    bool toFront = false;
    for (auto _ : state) {
        // Odd passes give the title that sorts before every "Record" title and moves the row from
        // the middle to the top; even passes restore the old title and send it back.
        toFront = !toFront;
        // The record is changed before the clock starts, so the time covers what the model does
        // about the change and not the change itself.
        renamed->setTitle(toFront ? QStringLiteral("Aaa renamed") : original);
        const auto start = Clock::now();
        const unsigned bits = model.reloadAfterOperation(KOperationTitle, {renamed});
        const QModelIndex top = model.index(0, 0);
        const auto end = Clock::now();
        // The reload must ask for rows and nothing more. The persistent index must still lead to
        // the renamed record, at row 0 after the move to the front and at another row after the
        // move back.
        if (bits != KReloadRows || resets != 0 || !top.isValid() ||
            OutlineItemModel::itemForIndex(selected)->record() != renamed ||
            (toFront ? selected.row() != 0 : selected.row() == 0)) {
            state.SkipWithError("the rename reset the model or lost the row");
            break;
        }
        state.SetIterationTime(seconds(start, end));
    }
    // Needed when the loop stopped early with the new title in place, since the group outlives
    // this benchmark.
    renamed->setTitle(original);
}

// The count leaves its iterations and timing to the library; the other three run a fixed number of
// passes and report their own times.
BENCHMARK(BM_CountChildren)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstChildAtIndex)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResortByDate)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameOneInModel)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench_items-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_items: cannot create a scratch folder in %s\n",
                     qPrintable(QDir::tempPath()));
        return 1;
    }
    KBase2 kbase;
    const QString path = scratch.filePath(QStringLiteral("Items.zrBase2"));
    // The conditions run from left to right, so the group is filled only in a database that has
    // opened and has a root group.
    if (kbase.openDatabaseAtPath(path, nullptr, false, false, false) != KBase2::Opened ||
        !kbase.rootGroup() || !fillGroup(kbase)) {
        std::fprintf(stderr, "bench_items: cannot set the database up\n");
        return 1;
    }
    g_kbase = &kbase;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kbase.closeAndInvalidateDatabase(false);
    g_kbase = nullptr;
    return 0;
}
