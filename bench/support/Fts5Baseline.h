#pragma once
// The peer the indexing benchmarks measure against: SQLite's FTS5 indexing
// the same texts into a new file in one transaction, with the kernel's
// durability (journal_mode=DELETE, synchronous=FULL).

#include <QtCore/QFile>
#include <QtCore/QString>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <vector>

namespace benchtexts {

// Seconds the indexing took (the open and the table's creation untimed);
// below 0 with *error set when it could not run. The file is removed.
inline double fts5IndexSeconds(const std::vector<QString>& texts, const QString& file,
                               const char** error)
{
    using Clock = std::chrono::steady_clock;
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        *error = "cannot open the FTS5 database";
        return -1;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr,
                 nullptr);
    if (sqlite3_exec(db, "CREATE VIRTUAL TABLE docs USING fts5(body)", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        QFile::remove(file);
        *error = "this SQLite has no FTS5";
        return -1;
    }
    const auto start = Clock::now();
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO docs(body) VALUES(?)", -1, &insert, nullptr) ==
                   SQLITE_OK;
    for (size_t i = 0; ok && i < texts.size(); ++i) {
        sqlite3_bind_text16(insert, 1, texts[i].utf16(), int(texts[i].size() * 2), SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const auto end = Clock::now();
    sqlite3_close(db);
    QFile::remove(file);
    if (!ok) {
        *error = "FTS5 indexing failed";
        return -1;
    }
    return std::chrono::duration<double>(end - start).count();
}

// The FTS5 baseline as a benchmark's body: each iteration indexes texts into
// a new file (newFile() names it) and reports its own time. Answers the
// records per second over every iteration, also as the counter
// "records_per_second"; 0 when nothing ran.
template <typename NewFile>
double runFts5Baseline(benchmark::State& state, const std::vector<QString>& texts,
                       NewFile newFile)
{
    double total = 0;
    for (auto _ : state) {
        const char* error = nullptr;
        const double took = fts5IndexSeconds(texts, newFile(), &error);
        if (took < 0) {
            state.SkipWithError(error);
            break;
        }
        state.SetIterationTime(took);
        total += took;
    }
    if (total <= 0) return 0;
    const double rate = double(texts.size()) * double(state.iterations()) / total;
    state.counters["records_per_second"] = rate;
    return rate;
}

// FTS5 beside a benchmark's own road, round by round: indexing the same
// texts ahead of the road in one round and after it in the next. The
// machine's pace changes from one second to the next; so both see the same,
// and the ratio is of times taken side by side.
class Fts5Beside {
public:
    Fts5Beside(benchmark::State& state, const std::vector<QString>& texts,
               std::function<QString()> newFile)
        : m_state(state), m_texts(texts), m_newFile(std::move(newFile))
    {
    }
    // Call at the start and at the end of each round; NO when FTS5 failed
    // (the benchmark is skipped with its error).
    bool before() { return !(m_round % 2 == 0) || index(); }
    bool after() { return !(m_round++ % 2 == 1) || index(); }
    // The seconds of FTS5's rounds so far, as many as the road's.
    double seconds() const { return m_seconds; }
    // FTS5's rate and the road's over it, as counters.
    void report(double roadRecordsPerSecond) const
    {
        if (m_seconds <= 0 || m_rounds == 0) return;
        const double rate = double(m_texts.size()) * double(m_rounds) / m_seconds;
        m_state.counters["fts5_records_per_second"] = rate;
        m_state.counters["ratio_to_fts5"] = roadRecordsPerSecond / rate;
    }

private:
    bool index()
    {
        const char* error = nullptr;
        const double took = fts5IndexSeconds(m_texts, m_newFile(), &error);
        if (took < 0) {
            m_state.SkipWithError(error);
            return false;
        }
        m_seconds += took;
        ++m_rounds;
        return true;
    }

    benchmark::State& m_state;
    const std::vector<QString>& m_texts;
    std::function<QString()> m_newFile;
    qint64 m_round = 0;
    qint64 m_rounds = 0;
    double m_seconds = 0;
};

} // namespace benchtexts
