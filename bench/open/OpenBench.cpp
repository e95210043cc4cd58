// How long the program takes to be ready on a database of 100,000 plain-text
// records of about 2 KB, and how much memory it then holds, beside the empty
// database in the same run: each open runs in a process of its own (this
// program started again), so that its resident memory is its own.
//
// Ready: the database opened as the program opens it, and the items a
// browser window shows first made (the root's groups, and the records of
// the first group sorted by title).

#include "Zaro/browser/ManagerItem.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "bench/support/ZipfTexts.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kRecords = 100000;
constexpr int kGroups = 100;

QString g_program;
QString g_empty;
QString g_full;
qint64 g_textBytes = 0; // the UTF-8 of the texts the full database indexes

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// A title line of a few words, then about 2 KB of prose.
QString recordText(benchtexts::ZipfTexts& source, std::mt19937& random)
{
    const QString title = source.next(24 + int(random() % 24)).trimmed();
    return title + u'\n' + source.next();
}

// The database: kGroups groups below the root, the records spread over them,
// each made by the creator as an import makes a plain-text record.
bool makeDatabase(const QString& path, int records)
{
    KBase2 kbase;
    if (kbase.openDatabaseAtPath(path, nullptr, false, true, false) != KBase2::Opened ||
        !kbase.rootGroup())
        return false;
    if (records == 0) {
        kbase.flush();
        kbase.closeAndInvalidateDatabase(false);
        return true;
    }
    std::vector<KRecord*> groups;
    for (int g = 0; g < kGroups; ++g) {
        KRecord* group =
            kbase.createNewGroupNamed(QStringLiteral("Group %1").arg(g), kbase.rootGroup());
        if (!group) return false;
        groups.push_back(group);
    }
    benchtexts::ZipfTexts source;
    std::mt19937 random(20260102);
    KBase2::CreateOptions options;
    options.type = PlainTextType;
    const int batch = 10000;
    for (int made = 0; made < records;) {
        kbase.lockBrain();
        QList<KRecord*> created;
        for (int i = 0; i < batch && made < records; ++i, ++made) {
            options.group = groups[size_t(made % kGroups)];
            options.text = recordText(source, random);
            g_textBytes += options.text.toUtf8().size();
            KRecord* record = kbase.createContentOfType(options);
            if (!record) {
                kbase.unlockBrain();
                return false;
            }
            created << record;
        }
        kbase.unlockBrainAndCommit(true, KOperationCreate, created);
        kbase.flush();
        if (kbase.shouldFlush()) return false;
    }
    kbase.closeAndInvalidateDatabase(false);
    return true;
}

// In the child: opens path, makes the first items and prints the seconds it
// took and the resident bytes before and after.
int measureOpen(const QString& path)
{
    const qint64 before = residentBytes();
    const auto start = Clock::now();
    KBase2 kbase;
    if (kbase.openDatabaseAtPath(path, nullptr, false, false, false) != KBase2::Opened ||
        !kbase.rootGroup())
        return 2;
    ManagerItem root(kbase.rootGroup(), nullptr);
    const int groups = root.numberOfChildren();
    for (int i = 0; i < groups; ++i)
        if (ManagerItem* item = root.childAtIndex(i); item && item->record()->isGroup()) {
            if (item->numberOfChildren() > 0) item->childAtIndex(0);
            break;
        }
    const auto ready = Clock::now();
    const qint64 after = residentBytes();
    std::printf("%.6f %lld %lld %d\n", seconds(start, ready), before, after,
                int(kbase.numberOfKRecords()));
    std::fflush(stdout);
    kbase.closeAndInvalidateDatabase(false);
    return 0;
}

struct Measure {
    double seconds = 0;
    qint64 resident = 0; // growth over the open
    qint64 total = 0;    // resident at ready
    int records = 0;
};

bool measure(const QString& path, Measure* out)
{
    QProcess child;
    child.start(g_program, {QStringLiteral("--measure-open"), path});
    if (!child.waitForFinished(600000) || child.exitCode() != 0) return false;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4) return false;
    out->seconds = fields[0].toDouble();
    out->resident = fields[2].toLongLong() - fields[1].toLongLong();
    out->total = fields[2].toLongLong();
    out->records = fields[3].toInt();
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each iteration opens the empty database and the full one, each in a
// process of its own, one after the other.
void BM_OpenUntilReady(benchmark::State& state)
{
    std::vector<double> fullTimes, emptyTimes, perRecord, fullResident, emptyResident;
    for (auto _ : state) {
        Measure empty, full;
        if (!measure(g_empty, &empty) || !measure(g_full, &full) || full.records < kRecords) {
            state.SkipWithError("an open failed");
            return;
        }
        state.SetIterationTime(full.seconds);
        fullTimes.push_back(full.seconds);
        emptyTimes.push_back(empty.seconds);
        fullResident.push_back(double(full.total));
        emptyResident.push_back(double(empty.total));
        perRecord.push_back(double(full.total - empty.total) / double(kRecords));
    }
    state.counters["ready_s"] = median(fullTimes);
    state.counters["empty_ready_s"] = median(emptyTimes);
    state.counters["resident_MB"] = median(fullResident) / 1e6;
    state.counters["empty_resident_MB"] = median(emptyResident) / 1e6;
    state.counters["bytes_per_record"] = median(perRecord);
    // The text net (the file of net 4) beside the texts it indexes.
    const qint64 textNet = QFileInfo(g_full + QStringLiteral("/Zaro-5.zrMeta")).size();
    state.counters["text_net_MB"] = double(textNet) / 1e6;
    state.counters["texts_MB"] = double(g_textBytes) / 1e6;
    state.counters["text_net_to_texts"] =
        double(textNet) / double(std::max<qint64>(1, g_textBytes));
}

BENCHMARK(BM_OpenUntilReady)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--measure-open")
        return measureOpen(QString::fromLocal8Bit(argv[2]));
    // A database to look at by hand.
    if (argc == 3 && QByteArray(argv[1]) == "--make")
        return makeDatabase(QString::fromLocal8Bit(argv[2]), kRecords) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench_open-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_open: cannot create a scratch folder in %s\n",
                     qPrintable(QDir::tempPath()));
        return 1;
    }
    g_program = QCoreApplication::applicationFilePath();
    g_empty = scratch.filePath(QStringLiteral("Empty.zrBase2"));
    g_full = scratch.filePath(QStringLiteral("Full.zrBase2"));
    const auto start = Clock::now();
    if (!makeDatabase(g_empty, 0) || !makeDatabase(g_full, kRecords)) {
        std::fprintf(stderr, "bench_open: cannot make the databases\n");
        return 1;
    }
    std::fprintf(stderr, "bench_open: the databases took %.1f s to make\n",
                 seconds(start, Clock::now()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
