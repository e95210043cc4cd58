// Importing a folder of real documents: the Python documentation's HTML,
// its text sources and its pictures, walked, decided, read and made into
// records of a new database (copied into its files folder, or indexed in
// place), then flushed; beside it the desktop indexer recollindex indexing
// the same folder from nothing, in the same run.

#include "Zaro/database/KBase2.h"
#include "Zaro/exchange/import/KBase2Import.h"
#include "Zaro/exchange/import/ZaroHelperClient.h"
#include "Zaro/record/KRecord.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

// Compares importing a folder into a new database with indexing it by recollindex, in files per
// second. main settles the corpus and the scratch folder, countCorpus takes the totals once, and
// setCounters divides those same totals by the summed time of each benchmark. BM_RecollIndex has
// to run before the imports, because it leaves its rate in g_recollFilesPerSecond for their ratio.
// Every iteration works under a new path, which is removed again once the clock has stopped.
QTemporaryDir* g_scratch = nullptr;
QString g_corpus;
int g_files = 0;
qint64 g_bytes = 0;
// Stays 0 until BM_RecollIndex has finished. When that one is filtered out or fails, the imports
// still run and just leave out their ratio.
double g_recollFilesPerSecond = 0.0;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// One counter serves all names, so no path comes twice in a run: after recoll-1 to recoll-3 the
// next database is Import.zrBase2-4. Needs g_scratch to be set.
QString newPath(const QString& name)
{
    static int n = 0;
    return g_scratch->filePath(QStringLiteral("%1-%2").arg(name).arg(++n));
}

// Adds to the totals without resetting them, so it must run just once, before the benchmarks.
// Names beginning with a dot are left out of both totals.
void countCorpus()
{
    QDirIterator it(g_corpus, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().startsWith(QLatin1Char('.'))) continue;
        ++g_files;
        g_bytes += it.fileInfo().size();
    }
}

// total is the sum of seconds over all iterations, so the files are multiplied by the iterations
// too: 500 files in 3 iterations taking 10 s together give 150 files per second, and against a
// baseline of 100 a ratio of 1.5. A baseline of 0 leaves the ratio out.
void setCounters(benchmark::State& state, double total, double baseline)
{
    if (total <= 0) return;
    const double rate = double(g_files) * double(state.iterations()) / total;
    state.counters["files"] = g_files;
    state.counters["files_per_second"] = rate;
    state.counters["MB_per_second"] =
        double(g_bytes) * double(state.iterations()) / total / (1024.0 * 1024.0);
    if (baseline > 0) state.counters["ratio_to_recoll"] = rate / baseline;
}

// recollindex from an empty index: its configuration names only the corpus.
void BM_RecollIndex(benchmark::State& state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("recollindex"));
    if (program.isEmpty()) {
        state.SkipWithError("recollindex is not installed (bench/import/setup.sh)");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const QString config = newPath(QStringLiteral("recoll"));
        QDir().mkpath(config);
        QFile conf(config + QStringLiteral("/recoll.conf"));
        if (!conf.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the configuration");
            return;
        }
        conf.write("topdirs = " + QFile::encodeName(g_corpus) + "\nloglevel = 1\n");
        // Closing writes out what QFile has buffered; recollindex must find the whole
        // configuration when it starts.
        conf.close();
        QProcess index;
        index.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        index.setStandardOutputFile(QProcess::nullDevice());
        const auto start = Clock::now();
        index.start(program, {QStringLiteral("-c"), config, QStringLiteral("-z")});
        // Waits without a time limit. The answer is also false when the program could not be
        // started, which the check below reports as a failure.
        const bool finished = index.waitForFinished(-1);
        const auto end = Clock::now();
        // Removed before the result is checked, so a failed round leaves no index behind either.
        QDir(config).removeRecursively();
        if (!finished || index.exitCode() != 0) {
            state.SkipWithError("recollindex failed");
            return;
        }
        state.SetIterationTime(seconds(start, end));
        total += seconds(start, end);
    }
    if (total > 0) g_recollFilesPerSecond = double(g_files) * double(state.iterations()) / total;
    setCounters(state, total, 0);
}

// The import as the program runs it for a dropped folder, without the panel.
void importCorpus(benchmark::State& state, bool indexOnly)
{
    double total = 0;
    for (auto _ : state) {
        const QString path = newPath(QStringLiteral("Import.zrBase2"));
        KBase2 kbase;
        if (kbase.openDatabaseAtPath(path, nullptr, false, false, false) != KBase2::Opened ||
            !kbase.rootGroup()) {
            state.SkipWithError("cannot create the database");
            return;
        }
        // Writes what creating the database left to be saved ahead of the clock, so that it is not
        // charged to the import.
        kbase.flush();
        KBase2Import::OpenFilesOptions options;
        options.indexOnly = indexOnly;
        options.select = false;
        const auto start = Clock::now();
        const auto records = KBase2Import(kbase).openFiles({g_corpus}, options);
        // Flushed inside the measured time, so the import is counted up to its data being written
        // and not just queued. A flush still wanted afterwards counts as a failure below.
        kbase.flush();
        const bool ok = records.has_value() && !kbase.shouldFlush();
        const auto end = Clock::now();
        const quint32 made = kbase.numberOfKRecords();
        // Close first, then delete: the folder goes only after the database has let go of it, and
        // both happen before the check so that a failed round cleans up too.
        kbase.closeAndInvalidateDatabase(false);
        QDir(path).removeRecursively();
        if (!ok) {
            state.SkipWithError("the import failed");
            return;
        }
        // Assigned and not added up, so the counter shows the records of the last round.
        state.counters["records"] = made;
        state.SetIterationTime(seconds(start, end));
        total += seconds(start, end);
    }
    setCounters(state, total, g_recollFilesPerSecond);
}

void BM_ImportCopying(benchmark::State& state)
{
    importCorpus(state, false);
}

void BM_ImportIndexing(benchmark::State& state)
{
    importCorpus(state, true);
}

// Benchmarks run in the order of registration, so recollindex comes first. The manual times are
// wall-clock times, so work done in the separate recollindex process is counted as well.
BENCHMARK(BM_RecollIndex)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCopying)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportIndexing)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed. An empty value is treated like a missing
    // one.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The default path applies only when the variable is not set at all.
    g_corpus = qEnvironmentVariable("ZARO_IMPORT_CORPUS",
                                    QStringLiteral("/usr/share/doc/python3.11/html"));
    if (!QFileInfo(g_corpus).isDir()) {
        std::fprintf(stderr, "bench_import: no corpus at %s (run bench/import/setup.sh, or set "
                             "ZARO_IMPORT_CORPUS)\n",
                     qPrintable(g_corpus));
        return 1;
    }
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench_import-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_import: cannot create a scratch folder in %s\n",
                     qPrintable(QDir::tempPath()));
        return 1;
    }
    // newPath uses this pointer unchecked, so it is set before the first benchmark runs.
    g_scratch = &scratch;
    countCorpus();
    std::fprintf(stderr, "bench_import: %d files, %.1f MB in %s\n", g_files,
                 double(g_bytes) / (1024.0 * 1024.0), qPrintable(g_corpus));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ZaroHelperClient::killZaroHelper();
    g_scratch = nullptr;
    return 0;
}
