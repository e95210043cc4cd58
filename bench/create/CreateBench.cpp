// The road of imported plain texts through the database: 10,000 records of
// 2 KB created in one group by the creator (title, file in the files
// folder, text atomized, row, group), the committing unlock and its flush;
// beside it SQLite's FTS5 indexing the very same texts with the same
// durability, in the same run.

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "bench/support/Fts5Baseline.h"
#include "platform/DelayedPerform.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kTexts = 10000;
constexpr int kTextLength = 2048;

QTemporaryDir* g_scratch = nullptr;

QString newPath(const QString& name)
{
    static int n = 0;
    return g_scratch->filePath(QStringLiteral("%1-%2").arg(name).arg(++n));
}

// Texts of about kTextLength units from a vocabulary of 20,000 words drawn
// with Zipf's law, a capital after each full stop, a comma now and then, one
// word in fifty with a diacritic; the same texts every run (those of the
// kernel's atomizing benchmark).
const std::vector<QString>& texts()
{
    static const std::vector<QString> all = [] {
        std::mt19937 random(20260101);
        std::vector<QString> vocabulary;
        std::uniform_int_distribution<int> length(2, 10);
        std::uniform_int_distribution<int> letter(0, 25);
        for (int i = 0; i < 20000; ++i) {
            QString word;
            for (int n = length(random); n > 0; --n)
                word += QChar(u'a' + letter(random));
            if (i % 50 == 7) word += QChar(0x00E9);
            vocabulary.push_back(word);
        }
        std::vector<double> weights(vocabulary.size());
        for (size_t i = 0; i < weights.size(); ++i)
            weights[i] = 1.0 / double(i + 1);
        std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
        std::uniform_int_distribution<int> punctuation(0, 11);
        std::vector<QString> out;
        out.reserve(kTexts);
        for (int t = 0; t < kTexts; ++t) {
            QString text;
            text.reserve(kTextLength + 16);
            bool capital = true;
            while (text.size() < kTextLength) {
                QString word = vocabulary[pick(random)];
                if (capital) word[0] = word[0].toUpper();
                text += word;
                const int p = punctuation(random);
                capital = p == 0;
                text += p == 0   ? QStringLiteral(". ")
                        : p == 1 ? QStringLiteral(", ")
                                 : QStringLiteral(" ");
            }
            out.push_back(text);
        }
        return out;
    }();
    return all;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

void BM_FTS5IndexTexts(benchmark::State& state)
{
    benchtexts::runFts5Baseline(
        state, texts(), [] { return newPath(QStringLiteral("fts")) + QStringLiteral(".db"); });
}

// What the file system alone takes of the road: each text's UTF-8 as a new
// file (created exclusively, not followed through links, as the files folder
// creates them) spread over sixteen folders, then one sync of the file
// system. Neither titles nor atoms: a floor under the creator's time.
// Answers the seconds, below 0 when writing failed. The files are removed,
// unless kept is given: then it gets their folder, for the caller to remove.
double plainFilesSeconds(const std::vector<QByteArray>& bytes, QString* kept = nullptr)
{
    const QString folder = newPath(QStringLiteral("files"));
    for (int f = 0; f < 16; ++f)
        if (!QDir().mkpath(QStringLiteral("%1/%2").arg(folder).arg(f, 0, 16))) return -1;
    const auto start = Clock::now();
    bool ok = true;
    for (size_t i = 0; ok && i < bytes.size(); ++i) {
        const QByteArray name =
            QFile::encodeName(QStringLiteral("%1/%2/%3.txt").arg(folder).arg(i & 15, 0, 16).arg(i));
        const int fd =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        ok = fd >= 0 &&
             ::write(fd, bytes[i].constData(), size_t(bytes[i].size())) == bytes[i].size();
        if (fd >= 0) ok = ::close(fd) == 0 && ok;
    }
    const int dir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dir >= 0 && ::syncfs(dir) == 0;
    if (dir >= 0) ::close(dir);
    const auto end = Clock::now();
    if (kept)
        *kept = folder;
    else
        QDir(folder).removeRecursively();
    return ok ? seconds(start, end) : -1;
}

const std::vector<QByteArray>& utf8Texts()
{
    static const std::vector<QByteArray> all = [] {
        std::vector<QByteArray> out;
        out.reserve(texts().size());
        for (const QString& text : texts())
            out.push_back(text.toUtf8());
        return out;
    }();
    return all;
}

// The database's road: the creator for each text (its file written in the
// files folder, its fields atomized, its row added to the group), one
// committing unlock, and the flush it schedules run at once (which syncs
// the files folder, then writes the brain).
void BM_CreatePlainTextRecords(benchmark::State& state)
{
    const std::vector<QString>& all = texts();
    double total = 0, creating = 0;
    benchtexts::Fts5Beside fts5(
        state, all, [] { return newPath(QStringLiteral("fts-beside")) + QStringLiteral(".db"); });
    // The files alone beside each round, ahead of the road in one round and
    // after it in the next. Both sets of files are removed only at the end of
    // the round: the file system steps over the inodes of files removed just
    // before (it reads their tables to find how recently), so whichever
    // followed the other's removal would pay for it.
    double files = 0;
    size_t round = 0;
    QString filesFolder;
    auto filesAlone = [&] {
        const double took = plainFilesSeconds(utf8Texts(), &filesFolder);
        if (took < 0) state.SkipWithError("writing the files alone failed");
        files += std::max(took, 0.0);
        return took >= 0;
    };
    for (auto _ : state) {
        if (!fts5.before()) break;
        const bool filesFirst = round++ % 2 == 0;
        if (filesFirst && !filesAlone()) break;
        const QString path = newPath(QStringLiteral("Create.zrBase2"));
        KBase2 kbase;
        if (kbase.openDatabaseAtPath(path, nullptr, false, false, false) != KBase2::Opened ||
            !kbase.rootGroup()) {
            state.SkipWithError("cannot create the database");
            break;
        }
        KRecord* group = kbase.createNewGroupNamed(QStringLiteral("Import"), kbase.rootGroup());
        if (!group) {
            state.SkipWithError("cannot create the group");
            break;
        }
        kbase.flush();
        KBase2::CreateOptions options;
        options.type = PlainTextType;
        options.group = group;
        const auto start = Clock::now();
        kbase.lockBrain();
        bool ok = true;
        QList<KRecord*> created;
        created.reserve(kTexts);
        for (size_t i = 0; ok && i < all.size(); ++i) {
            options.text = all[i];
            KRecord* record = kbase.createContentOfType(options);
            ok = record != nullptr;
            created << record;
        }
        const auto made = Clock::now();
        kbase.unlockBrainAndCommit(ok, KOperationCreate, created);
        // The delayed flush, without waiting for its second.
        kbase.flush();
        ok = ok && !kbase.shouldFlush();
        const auto end = Clock::now();
        kbase.closeAndInvalidateDatabase(false);
        const bool filesOk = filesFirst || filesAlone();
        QDir(path).removeRecursively();
        QDir(filesFolder).removeRecursively();
        if (!filesOk) break;
        if (!ok) {
            state.SkipWithError("creating or flushing failed");
            break;
        }
        state.SetIterationTime(seconds(start, end));
        total += seconds(start, end);
        creating += seconds(start, made);
        if (!fts5.after()) break;
    }
    if (total > 0) {
        const double rate = double(kTexts) * double(state.iterations()) / total;
        state.counters["records_per_second"] = rate;
        state.counters["create_records_per_second"] =
            double(kTexts) * double(state.iterations()) / creating;
        fts5.report(rate);
        // The goal: at least the rate of the same texts written as new files
        // (synced once) and indexed by FTS5, one after the other.
        const double peer = fts5.seconds() + files;
        if (peer > 0) {
            const double peerRate = double(kTexts) * double(state.iterations()) / peer;
            state.counters["files_and_fts5_records_per_second"] = peerRate;
            state.counters["ratio_to_files_and_fts5"] = rate / peerRate;
        }
    }
}

void BM_PlainFilesAlone(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const double took = plainFilesSeconds(utf8Texts());
        if (took < 0) {
            state.SkipWithError("writing the files failed");
            return;
        }
        state.SetIterationTime(took);
        total += took;
    }
    if (total > 0)
        state.counters["records_per_second"] = double(kTexts) * double(state.iterations()) / total;
}

BENCHMARK(BM_FTS5IndexTexts)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreatePlainTextRecords)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFilesAlone)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench_create-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_create: cannot create a scratch folder in %s\n",
                     qPrintable(QDir::tempPath()));
        return 1;
    }
    g_scratch = &scratch;
    texts();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_scratch = nullptr;
    return 0;
}
