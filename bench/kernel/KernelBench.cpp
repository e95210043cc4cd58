// The storage kernel at the size of a large database: 100,000 records in
// tables of 100, each linking three short strings of its own (title, URL,
// path) in the nets the program keeps them in. Times building them, the first
// flush, closing and reopening, and measures what stays in memory per record.

#include "frameworks/kernel/Brain.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <unistd.h>

namespace {

using kernel::Brain;
using kernel::Net;
using kernel::Node;
using kernel::Table;

constexpr int kRecords = 100000;
constexpr int kRowsPerTable = 100;
constexpr int kGroups = kRecords / kRowsPerTable;
// The records, their groups and the root group.
constexpr quint32 kRows = kRecords + kGroups + 1;

// A record with an own block of the size the program's records start with:
// a number and a date.
class BenchRecord : public kernel::TreeNode {
public:
    explicit BenchRecord(const kernel::NodeInit& init) : kernel::TreeNode(init) {}

    quint32 number = 0;
    double date = 0.0;

    quint32 serializationSize() override { return isRecord() ? 12 : 0; }
    quint32 serializeTo(uchar* buffer) override
    {
        if (!isRecord()) return 0;
        quint64 bits;
        std::memcpy(&bits, &date, sizeof bits);
        qToBigEndian(number, buffer);
        qToBigEndian(bits, buffer + 4);
        return 12;
    }
    quint32 deserializeBytes(const uchar* bytes, quint32 count, Net*, quint64) override
    {
        if (count < 12) return 0;
        number = qFromBigEndian<quint32>(bytes);
        const quint64 bits = qFromBigEndian<quint64>(bytes + 4);
        std::memcpy(&date, &bits, sizeof date);
        return 12;
    }
};

class BenchFactory : public kernel::NodeFactory {
public:
    Node* createContainer(const kernel::NodeInit& init) override
    {
        if (init.net && init.net->index() == 0) return new BenchRecord(init);
        return kernel::NodeFactory::createContainer(init);
    }
};

BenchFactory* factory()
{
    static BenchFactory f;
    return &f;
}

QTemporaryDir* g_scratch = nullptr;

QString newPackagePath()
{
    static int n = 0;
    return g_scratch->filePath(QStringLiteral("Bench-%1.zrBase2").arg(++n));
}

// The settings the program gives a database's nets right after opening it.
void configure(Brain& brain)
{
    brain.setDelayedDeleteAfterFlush(true);
    brain.setRecycleDeletedBlocks(true);
    for (int i = 0; i < brain.numberOfNets(); ++i) {
        Net* net = brain.neuralNetAtIndex(i);
        if (i == 7) {
            net->optimizeForImages(0, 65536, 0.0f);
        } else if (i == 8) {
            net->optimizeForBLOBsDefaultThreshhold(0.0f);
        } else {
            net->setAtomizeWords2Strings(true);
            net->setAtomizeCaseInsensitive(i != 0);
            net->initHashForStrings();
        }
        if ((i >= 1 && i <= 6) || i == 9) net->setIndexed(i != 6, kernel::kStringMark);
    }
}

std::unique_ptr<Brain> openPackage(const QString& path)
{
    int error = 0;
    Brain::OpenOptions options;
    options.fileName = QStringLiteral("Zaro");
    options.fileExtension = QStringLiteral("zrMeta");
    options.count = 10;
    options.inFolder = QStringLiteral("Backup");
    options.mapping = true;
    options.factory = factory();
    auto brain = Brain::initWithContentsOfDirectory(path, options, &error);
    if (brain) configure(*brain);
    return brain;
}

// A root group holding kGroups groups of kRowsPerTable records each. Every
// record links a title, a URL and a path of its own.
bool build(Brain& brain)
{
    Net* records = brain.neuralNetAtIndex(0);
    Net* titles = brain.neuralNetAtIndex(1);
    Net* urls = brain.neuralNetAtIndex(2);
    Net* paths = brain.neuralNetAtIndex(3);
    auto makeGroup = [&](const QString& name, Table** table) -> Node* {
        *table = records->createFreeTableWithName(name);
        if (!*table) return nullptr;
        Node* table0 = *table;
        return records->createRow(&table0, 1, 0, false);
    };
    Table* rootTable = nullptr;
    if (!makeGroup(QStringLiteral("Root"), &rootTable)) return false;
    quint32 n = 0;
    for (int g = 0; g < kGroups; ++g) {
        Table* table = nullptr;
        Node* group = makeGroup(QStringLiteral("Group %1").arg(g), &table);
        if (!group || !rootTable->addRow(group)) return false;
        for (int r = 0; r < kRowsPerTable; ++r) {
            ++n;
            Node* fields[3] = {
                titles->createNeuronWithString(QStringLiteral("Record %1").arg(n)),
                urls->createNeuronWithString(
                    QStringLiteral("https://example.org/items/%1.html").arg(n)),
                paths->createNeuronWithString(
                    QStringLiteral("/home/user/Documents/Folder %1/Record %2.txt").arg(g).arg(n)),
            };
            auto* row = static_cast<BenchRecord*>(records->createRow(fields, 3, 0, false));
            if (!row || !table->addRow(row)) return false;
            row->number = n;
            row->date = 700000000.0 + n;
        }
    }
    return true;
}

void removePackage(const QString& path)
{
    QDir(path).removeRecursively();
}

qint64 packageBytes(const QString& path)
{
    qint64 bytes = 0;
    QDirIterator it(path, QDir::Files);
    while (it.hasNext())
        bytes += QFileInfo(it.next()).size();
    return bytes;
}

struct Memory {
    qint64 resident = 0; // VmRSS
    qint64 heap = 0;     // bytes malloc has handed out
};

// trim first gives freed heap pages back, so that a baseline does not count
// memory the next allocations will reuse.
Memory memoryNow(bool trim)
{
    if (trim) malloc_trim(0);
    Memory m;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        long size = 0, resident = 0;
        if (std::fscanf(f, "%ld %ld", &size, &resident) == 2)
            m.resident = qint64(resident) * sysconf(_SC_PAGESIZE);
        std::fclose(f);
    }
    const struct mallinfo2 info = mallinfo2();
    m.heap = qint64(info.uordblks + info.hblkhd);
    return m;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// Sums per iteration, reported as averages.
struct PerRecord {
    double resident = 0;
    double heap = 0;
    void add(const Memory& before, const Memory& after)
    {
        resident += double(after.resident - before.resident) / kRecords;
        heap += double(after.heap - before.heap) / kRecords;
    }
    void report(benchmark::State& state) const
    {
        state.counters["rss_per_record"] =
            benchmark::Counter(resident, benchmark::Counter::kAvgIterations);
        state.counters["heap_per_record"] =
            benchmark::Counter(heap, benchmark::Counter::kAvgIterations);
    }
};

// A new package with every record built, or nullptr.
std::unique_ptr<Brain> builtPackage(const QString& path)
{
    auto brain = openPackage(path);
    if (brain && !build(*brain)) brain.reset();
    return brain;
}

// Building the records in memory (the new package is opened untimed).
void BM_Create(benchmark::State& state)
{
    PerRecord memory;
    for (auto _ : state) {
        const QString path = newPackagePath();
        auto brain = openPackage(path);
        if (!brain) {
            state.SkipWithError("cannot create the package");
            break;
        }
        const Memory before = memoryNow(true);
        const auto start = Clock::now();
        const bool ok = build(*brain);
        const auto end = Clock::now();
        state.SetIterationTime(seconds(start, end));
        memory.add(before, memoryNow(false));
        brain.reset(); // unflushed: the kernel logs that the changes are dropped
        removePackage(path);
        if (!ok) {
            state.SkipWithError("building the records failed");
            break;
        }
    }
    memory.report(state);
}

// The first flush of the built package: every node is written.
void BM_Flush(benchmark::State& state)
{
    double fileBytes = 0;
    for (auto _ : state) {
        const QString path = newPackagePath();
        auto brain = builtPackage(path);
        if (!brain) {
            state.SkipWithError("cannot build the package");
            break;
        }
        const auto start = Clock::now();
        const bool ok = brain->flushContents();
        const auto end = Clock::now();
        state.SetIterationTime(seconds(start, end));
        fileBytes += double(packageBytes(path)) / kRecords;
        brain.reset();
        removePackage(path);
        if (!ok) {
            state.SkipWithError("the flush failed");
            break;
        }
    }
    state.counters["file_bytes_per_record"] =
        benchmark::Counter(fileBytes, benchmark::Counter::kAvgIterations);
}

// Closing the flushed package: closeFiles(), then releasing the brain and its
// nodes, as the program does when a database closes.
void BM_Close(benchmark::State& state)
{
    double filesMs = 0;
    for (auto _ : state) {
        const QString path = newPackagePath();
        auto brain = builtPackage(path);
        if (!brain || !brain->flushContents()) {
            state.SkipWithError("cannot build and flush the package");
            break;
        }
        const auto start = Clock::now();
        brain->closeFiles();
        const auto closed = Clock::now();
        brain.reset();
        const auto end = Clock::now();
        state.SetIterationTime(seconds(start, end));
        filesMs += seconds(start, closed) * 1000;
        removePackage(path);
    }
    state.counters["closeFiles_ms"] =
        benchmark::Counter(filesMs, benchmark::Counter::kAvgIterations);
}

// Reopening the closed package (built and flushed once, untimed), with the
// program's net settings; the files are in the system's file cache.
void BM_Reopen(benchmark::State& state)
{
    static const QString path = [] {
        const QString p = newPackagePath();
        auto brain = builtPackage(p);
        if (!brain || !brain->flushContents()) return QString();
        return p;
    }();
    if (path.isEmpty()) {
        state.SkipWithError("cannot build and flush the package");
        return;
    }
    PerRecord memory;
    for (auto _ : state) {
        const Memory before = memoryNow(true);
        const auto start = Clock::now();
        auto brain = openPackage(path);
        const auto end = Clock::now();
        state.SetIterationTime(seconds(start, end));
        memory.add(before, memoryNow(false));
        quint32 parents = 0, childs = 0, connections = 0;
        if (brain) brain->failedInitOfParents(&parents, &childs, &connections);
        if (!brain || brain->numberOfAtomicsOfType(kernel::RowType) != kRows ||
            brain->failedNeurons2Init() + brain->failedAtomics2Init() + brain->failedInit() +
                    childs + connections !=
                0) {
            state.SkipWithError("the package did not reopen whole");
            break;
        }
        brain.reset();
    }
    memory.report(state);
}

BENCHMARK(BM_Create)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flush)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Close)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reopen)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Packages go to a scratch folder under TMPDIR, removed at the end.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench_kernel-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_kernel: cannot create a scratch folder in %s\n",
                     qPrintable(QDir::tempPath()));
        return 1;
    }
    g_scratch = &scratch;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_scratch = nullptr;
    return 0;
}
