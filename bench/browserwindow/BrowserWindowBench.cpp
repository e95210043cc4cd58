// The browser window over a group of 100,000 records in a new database:
// opening the group in the split mode, a move of the selection (what one
// arrow key costs before the delayed handling), and the handling that shows
// the selected document in the content pane.

#include "Zaro/browser/views/ListView.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Node.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "bench/support/ItemsCorpus.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Times three steps of working with a browser window over one large group. main opens a scratch
// database, lets fillGroup put the records behind g_group and only then runs the benchmarks, each
// of which opens windows of its own through openWindow. The benchmarks read the clock themselves
// and pass the result to SetIterationTime, so the checks after each step stay out of the reported
// time. A failed check ends its benchmark with an error, so a time is never reported for work that
// went wrong.
constexpr int kRecords = 100000;
KRecord* g_group = nullptr;

using benchcorpus::Clock;
using benchcorpus::seconds;

// False when the corpus gave no group. main then stops before any benchmark runs, which matters
// because openWindow uses g_group without a null check.
bool fillGroup(KBase2& kbase)
{
    benchcorpus::ItemsOptions options;
    options.shuffled = false;
    g_group = benchcorpus::fillItemsGroup(kbase, kRecords, options);
    return g_group != nullptr;
}

std::unique_ptr<ContentsBrowser> openWindow()
{
    g_group->setBrowserView(3);
    auto window = std::make_unique<ContentsBrowser>();
    window->resize(900, 640);
    window->show();
    ContentsBrowser::OpenOptions options;
    options.init = true;
    options.windowKey = QStringLiteral("BenchBrowser-0");
    window->setRecord(g_group, options);
    // Works off the events that showing and filling the window have posted, so that their cost
    // falls inside the time of BM_OpenGroupInSplit.
    QCoreApplication::processEvents();
    return window;
}

void BM_OpenGroupInSplit(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        std::unique_ptr<ContentsBrowser> window = openWindow();
        const auto end = Clock::now();
        if (window->splitListView()->numberOfRows() != kRecords) {
            state.SkipWithError("the list does not hold the group's records");
            break;
        }
        state.SetIterationTime(seconds(start, end));
        // The window is destroyed with the timers paused, and after the clock was read, so tearing
        // it down counts in neither the manual nor the CPU time.
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

void BM_MoveSelection(benchmark::State& state)
{
    std::unique_ptr<ContentsBrowser> window = openWindow();
    ListView* list = window->splitListView();
    int row = kRecords / 2;
    for (auto _ : state) {
        // Alternates between rows 50,001 and 50,000, beginning with 50,001, so that each pass has
        // to move the selection.
        row = row == kRecords / 2 ? kRecords / 2 + 1 : kRecords / 2;
        const auto start = Clock::now();
        list->selectRow(row);
        const auto end = Clock::now();
        if (list->selectedRow() != row) {
            state.SkipWithError("the row was not selected");
            break;
        }
        state.SetIterationTime(seconds(start, end));
    }
    // Calls off the handling that the last move may have left pending, before the window is
    // destroyed at the end of this function.
    window->cancelSelectionDidChange();
}

void BM_ShowSelectedDocument(benchmark::State& state)
{
    std::unique_ptr<ContentsBrowser> window = openWindow();
    ListView* list = window->splitListView();
    int row = 1000;
    for (auto _ : state) {
        // Jumps between rows 99,000 and 1,000, so each pass has a different document to show.
        row = row == 1000 ? kRecords - 1000 : 1000;
        list->selectRow(row);
        KRecord* wanted = list->selectedRecord();
        const auto start = Clock::now();
        // Called directly rather than waited for, so the time holds the handling itself and not
        // the delay before it.
        window->selectionDidChangeInView(list);
        const auto end = Clock::now();
        ZaroTab* tab = window->currentZaroTab();
        if (!wanted || !tab || tab->record() != wanted) {
            state.SkipWithError("the content pane does not show the selected record");
            break;
        }
        state.SetIterationTime(seconds(start, end));
    }
}

BENCHMARK(BM_OpenGroupInSplit)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveSelection)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowSelectedDocument)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is constructed. A
    // value that is already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench_browserwindow-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_browserwindow: cannot create a scratch folder in %s\n",
                     qPrintable(QDir::tempPath()));
        return 1;
    }
    KBase2 kbase;
    const QString path = scratch.filePath(QStringLiteral("Items.zrBase2"));
    if (kbase.openDatabaseAtPath(path, nullptr, false, false, false) != KBase2::Opened ||
        !kbase.rootGroup() || !fillGroup(kbase)) {
        std::fprintf(stderr, "bench_browserwindow: cannot set the database up\n");
        return 1;
    }
    KBase2::addKBase(&kbase);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closed while the scratch folder still exists: scratch is declared before kbase and so is
    // destroyed after it.
    kbase.closeAndInvalidateDatabase(false);
    return 0;
}
