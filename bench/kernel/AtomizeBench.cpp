// Atomizing at the size of a real import: 10,000 texts of 2 KB, each made a
// record whose text atom is linked, then one durable flush; beside it SQLite's
// FTS5 indexing the very same texts with the same durability, in the same
// run. Also what a record costs in memory once its title, URL and path are
// atomized (compounds and their words) rather than kept as plain strings.

#include "bench/support/Fts5Baseline.h"
#include "bench/support/ZipfTexts.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/DatabaseNets.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

using kernel::Brain;
using kernel::Net;
using kernel::Node;
using kernel::Table;

constexpr int kTexts = 10000;
constexpr int kTextLength = 2048;

QTemporaryDir* g_scratch = nullptr;

QString newPath(const QString& name)
{
    static int n = 0;
    return g_scratch->filePath(QStringLiteral("%1-%2").arg(name).arg(++n));
}

// The texts of the benchmarks (bench/support/ZipfTexts.h), the same every run.
const std::vector<QString>& texts()
{
    static const std::vector<QString> all = benchtexts::zipfTexts(kTexts, kTextLength);
    return all;
}

qint64 heapNow(bool trim)
{
    if (trim) malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// The settings the program gives a database's nets right after opening it.
void configure(Brain& brain)
{
    kernel::configureDatabaseNets(brain);
}

std::unique_ptr<Brain> openPackage(const QString& path)
{
    int error = 0;
    Brain::OpenOptions options;
    options.fileName = QStringLiteral("Zaro");
    options.fileExtension = QStringLiteral("zrMeta");
    options.count = 10;
    options.inFolder = QStringLiteral("Backup");
    auto brain = Brain::initWithContentsOfDirectory(path, options, &error);
    if (brain) configure(*brain);
    return brain;
}

// The arguments the record model indexes a field with.
Net::AtomizeOptions fieldOptions()
{
    Net::AtomizeOptions options;
    options.wordMode = 0x94;
    options.stringMode = 0x94;
    return options;
}

// FTS5 over a file with the kernel's durability (rollback journal, full
// syncs), all texts in one transaction.
void BM_FTS5IndexTexts(benchmark::State& state)
{
    benchtexts::runFts5Baseline(state, texts(), [] {
        return newPath(QStringLiteral("fts")) + QStringLiteral(".db");
    });
}

// The kernel's road: a record per text, the text atomized into the text net
// and linked, then the durable flush.
void BM_AtomizeTexts(benchmark::State& state)
{
    const std::vector<QString>& all = texts();
    double total = 0, atomizing = 0, heap = 0;
    benchtexts::Fts5Beside fts5(state, all, [] {
        return newPath(QStringLiteral("fts-beside")) + QStringLiteral(".db");
    });
    for (auto _ : state) {
        if (!fts5.before()) break;
        const QString path = newPath(QStringLiteral("Atoms.zrBase2"));
        auto brain = openPackage(path);
        if (!brain) {
            state.SkipWithError("cannot create the package");
            break;
        }
        Net* records = brain->neuralNetAtIndex(0);
        Net* text = brain->neuralNetAtIndex(4);
        const Net::AtomizeOptions options = fieldOptions();
        const qint64 before = heapNow(true);
        const auto start = Clock::now();
        bool ok = true;
        for (size_t i = 0; ok && i < all.size(); ++i) {
            Node* atom = text->atomizeString(all[i], options);
            ok = atom && records->createRow(&atom, 1, 0, false);
        }
        const auto atomized = Clock::now();
        heap += double(heapNow(false) - before) / kTexts;
        ok = ok && brain->flushContents();
        const auto end = Clock::now();
        brain.reset();
        QDir(path).removeRecursively();
        if (!ok) {
            state.SkipWithError("atomizing or flushing failed");
            break;
        }
        state.SetIterationTime(seconds(start, end));
        total += seconds(start, end);
        atomizing += seconds(start, atomized);
        if (!fts5.after()) break;
    }
    if (total > 0) {
        const double rate = double(kTexts) * double(state.iterations()) / total;
        state.counters["records_per_second"] = rate;
        state.counters["atomize_records_per_second"] =
            double(kTexts) * double(state.iterations()) / atomizing;
        state.counters["heap_per_record"] =
            benchmark::Counter(heap, benchmark::Counter::kAvgIterations);
        fts5.report(rate);
    }
}

// 100,000 records in tables of 100 whose title, URL and path are atomized
// as the record model indexes them; the heap per record after a reopen, to
// set beside the kernel benchmark's plain strings.
void BM_ReopenAtomizedFields(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString path = newPath(QStringLiteral("Fields.zrBase2"));
    {
        auto brain = openPackage(path);
        if (!brain) {
            state.SkipWithError("cannot create the package");
            return;
        }
        Net* records = brain->neuralNetAtIndex(0);
        const Net::AtomizeOptions options = fieldOptions();
        Table* table = nullptr;
        bool ok = true;
        for (int n = 1; ok && n <= count; ++n) {
            if ((n - 1) % 100 == 0) {
                table = records->createFreeTableWithName(QStringLiteral("Group"));
                Node* t = table;
                ok = table && records->createRow(&t, 1, 0, false);
            }
            Node* fields[3] = {
                brain->neuralNetAtIndex(1)->atomizeString(QStringLiteral("Record %1").arg(n),
                                                          options),
                brain->neuralNetAtIndex(2)->atomizeString(
                    QStringLiteral("https://example.org/items/%1.html").arg(n), options),
                brain->neuralNetAtIndex(3)->atomizeString(
                    QStringLiteral("/home/user/Documents/Folder %1/Record %2.txt")
                        .arg((n - 1) / 100)
                        .arg(n),
                    options),
            };
            Node* row = ok ? records->createRow(fields, 3, 0, false) : nullptr;
            ok = row && table->addRow(row);
        }
        if (!ok || !brain->flushContents()) {
            state.SkipWithError("building the package failed");
            return;
        }
    }
    double heap = 0;
    quint64 atoms = 0;
    for (auto _ : state) {
        const qint64 before = heapNow(true);
        const auto start = Clock::now();
        auto brain = openPackage(path);
        const auto end = Clock::now();
        state.SetIterationTime(seconds(start, end));
        heap += double(heapNow(false) - before) / count;
        if (!brain || brain->initialErrors() != 0) {
            state.SkipWithError("the package did not reopen whole");
            break;
        }
        atoms = brain->numberOfAtomicsOfType(kernel::AtomType);
    }
    QDir(path).removeRecursively();
    state.counters["heap_per_record"] =
        benchmark::Counter(heap, benchmark::Counter::kAvgIterations);
    state.counters["atoms_per_record"] = double(atoms) / count;
}

BENCHMARK(BM_FTS5IndexTexts)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtomizeTexts)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReopenAtomizedFields)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench_kernel_atoms-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_kernel_atoms: cannot create a scratch folder in %s\n",
                     qPrintable(QDir::tempPath()));
        return 1;
    }
    g_scratch = &scratch;
    texts(); // made before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_scratch = nullptr;
    return 0;
}
