// Term search at the size of a real database: 100,000 records of 2 KB of
// Zipf-distributed words (bench/support/ZipfTexts.h), indexed by the kernel
// (as the record model indexes a text field), by SQLite's FTS5 and by Xapian
// in the same run. Before anything is timed, every query must give the same
// records in all three engines. Then each query runs on the three engines in
// turn, so that every figure is a ratio measured at the same moment; the
// median and the 95th percentile of each kind of query are reported, and a
// table of the ratios at the end. bench/search/README.md has the details.

#include "bench/support/SearchCorpus.h"
#include "bench/support/ZipfTexts.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/DatabaseNets.h"
#include "frameworks/kernel/Search.h"
#include "frameworks/kernel/Tokenizer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xapian.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using kernel::Brain;
using kernel::Net;
using kernel::Node;
using kernel::NodeArray;
using kernel::QueryTerms;
using benchtexts::Clock;

// This many queries are made of each kind. A benchmark with three iterations thus collects 3 x 300
// = 900 samples per engine.
constexpr int kQueries = 300;
// The limit of the ranked queries. A limit of 0 means every hit in all the run functions.
constexpr int kTop = 20;

using benchtexts::milliseconds;

// The values index the names, the samples and the figures. The kernel must stay at 0, because
// verify takes that slot as its reference, and the ratios use 0, 1 and 2 directly.
enum Engine { KernelEngine = 0, XapianEngine = 1, FTS5Engine = 2, kEngines = 3 };
const char* const kEngineNames[kEngines] = {"kernel", "xapian", "fts5"};

// The values index the query lists and the figures. kKinds itself serves as one further slot in
// g_figures, for the phrase search without a limit.
enum QueryKind { AndQuery = 0, RareQuery = 1, PhraseQuery = 2, kKinds = 3 };

// One query is kept as bare words, and each engine's own function turns it into that engine's
// syntax, so the three are asked the same thing.
struct Query {
    QueryKind kind;
    QStringList words; // folded
};

// This holds the three engines over the same texts and the queries put to them. A text's position
// in the order of making, from 0, is the common identity that results are translated to.
struct Corpus {
    QTemporaryDir* scratch = nullptr;
    std::unique_ptr<Brain> brain;
    // This points into the brain, so it is stale as soon as the brain is replaced. openKernel sets
    // both together.
    Net* text = nullptr;
    // The kernel's row IDs need not match the order of the texts, so they are translated here. An
    // ID without a text of the corpus has -1.
    std::vector<int> indexOfRow; // row ID -> document index
    // The two search keys are kept between queries and handed to the kernel by address. They start
    // again at these values whenever the package is opened.
    quint32 key1 = 1;
    quint32 key2 = 0x10000;
    Xapian::Database xapian;
    sqlite3* fts = nullptr;
    // Both statements belong to the connection above and have to be finalized before it is closed.
    sqlite3_stmt* ftsTop = nullptr;
    sqlite3_stmt* ftsAll = nullptr;
    std::vector<Query> queries[kKinds];
    int records = 0;
};
// The benchmark functions get nothing but their state, so the corpus reaches them through this
// pointer. It is set in main for the time the corpus is in use, and they give up when it is null.
Corpus* g = nullptr;

// ---------------------------------------------------------------- the engines

QString kernelTerm(const Query& q)
{
    // Quotes turn the words into a phrase: the words a and b become "a b" here, and a b without
    // quotes for the other kinds.
    if (q.kind == PhraseQuery) return u'"' + q.words.join(u' ') + u'"';
    return q.words.join(u' ');
}

// The hits come back as nodes of the kernel and leave as text positions, in the order in which the
// kernel returned them.
std::vector<int> runKernel(const Query& q, int limit)
{
    kernel::FindQueryTermOptions options;
    options.brainKey = &g->key1;
    options.netKey = &g->key2;
    options.maximumHits = limit;
    // The keys stored in the brain and the counter are reset together, shortly before the counter
    // would reach the top of the signed 32-bit range. Resetting one without the other would leave
    // them out of step.
    if (g->key1 > 0x7FFFFFF0u) {
        g->brain->resetSearchKeys();
        g->key1 = 1;
    }
    // The same is done for the net's key, which starts at 0x10000 and is reset a little earlier.
    if (g->key2 > 0x7FFEFFF0u) {
        g->text->resetSearchKeys();
        g->key2 = 0x10000;
    }
    const NodeArray hits = Brain::neuralNets({g->text}, QueryTerms(kernelTerm(q)), options);
    std::vector<int> out;
    out.reserve(size_t(hits.count()));
    // The ID is used as an index without a test, so the table must already cover every row that a
    // search can return. Whoever adds rows has to enlarge it first.
    for (Node* node : hits)
        out.push_back(g->indexOfRow[node->ID()]);
    return out;
}

// The words go in as they are, with no stemming and no prefix, so they must equal byte for byte
// the folded terms that build() stored.
Xapian::Query xapianQuery(const Query& q)
{
    std::vector<std::string> terms;
    for (const QString& word : q.words)
        terms.push_back(word.toStdString());
    if (q.kind == RareQuery) return Xapian::Query(terms.front());
    // The window is as wide as the number of words, so the words must stand next to each other and
    // in this order.
    if (q.kind == PhraseQuery)
        return Xapian::Query(Xapian::Query::OP_PHRASE, terms.begin(), terms.end(),
                             Xapian::termcount(terms.size()));
    return Xapian::Query(Xapian::Query::OP_AND, terms.begin(), terms.end());
}

std::vector<int> runXapian(const Query& q, int limit)
{
    Xapian::Enquire enquire(g->xapian);
    enquire.set_query(xapianQuery(q));
    // Xapian wants a maximum in any case. For a limit of 0 the number of documents serves, which
    // no result can exceed.
    const Xapian::MSet set =
        enquire.get_mset(0, limit > 0 ? Xapian::doccount(limit) : g->xapian.get_doccount());
    std::vector<int> out;
    out.reserve(set.size());
    // Xapian numbers added documents from 1, so document 1 is text 0.
    for (auto it = set.begin(); it != set.end(); ++it)
        out.push_back(int(*it) - 1);
    return out;
}

// FTS5's MATCH string is a query language of its own: every word goes in
// double quotes (the words here hold none).
std::string ftsMatch(const Query& q)
{
    std::string out;
    if (q.kind == PhraseQuery) {
        // FTS5 takes several words within one pair of quotes as a phrase, so the words are joined
        // before quoting.
        out = '"' + q.words.join(u' ').toStdString() + '"';
        return out;
    }
    // The quotes go around each word separately, joined by AND, which gives "a" AND "b". Quoting
    // also keeps a word that happens to be one of FTS5's operators from being read as one.
    for (const QString& word : q.words) {
        if (!out.empty()) out += " AND ";
        out += '"' + word.toStdString() + '"';
    }
    return out;
}

std::vector<int> runFTS5(const Query& q, int limit)
{
    // The limited statement sorts by rank, the other has no order at all, so a search for every
    // hit does not pay for sorting. Just the first has a second parameter.
    sqlite3_stmt* statement = limit > 0 ? g->ftsTop : g->ftsAll;
    const std::string match = ftsMatch(q);
    // SQLite makes its own copy of the text. The binding outlives this function, as a reset does
    // not clear it, while the local string does not.
    sqlite3_bind_text(statement, 1, match.c_str(), int(match.size()), SQLITE_TRANSIENT);
    if (limit > 0) sqlite3_bind_int(statement, 2, limit);
    std::vector<int> out;
    while (sqlite3_step(statement) == SQLITE_ROW)
        out.push_back(int(sqlite3_column_int64(statement, 0)) - 1);
    // The reset ends the read and makes the prepared statement ready for the next query, so
    // preparing is not part of a query's time.
    sqlite3_reset(statement);
    return out;
}

// Whatever the engine, the result is a list of text positions from 0, which is what makes the
// lists comparable. Their order is the engine's own.
std::vector<int> run(Engine engine, const Query& q, int limit)
{
    switch (engine) {
    case KernelEngine:
        return runKernel(q, limit);
    case XapianEngine:
        return runXapian(q, limit);
    case FTS5Engine:
        return runFTS5(q, limit);
    default:
        return {};
    }
}

// ---------------------------------------------------------------- the corpus

void configure(Brain& brain)
{
    // The settings the program gives a database's nets when it opens.
    kernel::configureDatabaseNets(brain);
}

// Equal ratios are equally likely, not equal distances, which suits word ranks. Between 20 and
// 5,000 the middle value is the square root of 20 x 5,000, about 316, where a plain uniform draw
// would give 2,510. The lower bound must be above zero.
double logUniform(std::mt19937& random, double low, double high)
{
    std::uniform_real_distribution<double> u(std::log(low), std::log(high));
    return std::exp(u(random));
}

// Opens (or creates) the kernel's package, its nets set up as a database's.
bool openKernel(Corpus& c)
{
    int error = 0;
    Brain::OpenOptions open;
    open.fileName = QStringLiteral("Zaro");
    open.fileExtension = QStringLiteral("zrMeta");
    open.count = 10;
    open.inFolder = QStringLiteral("Backup");
    // The old brain is released before the new one is opened. Assigning alone would open the
    // package a second time while the first brain still held it.
    c.brain.reset();
    c.brain =
        Brain::initWithContentsOfDirectory(c.scratch->filePath("Search.zrBase2"), open, &error);
    if (!c.brain) {
        std::fprintf(stderr, "bench_search: cannot open the package (%d)\n", error);
        return false;
    }
    configure(*c.brain);
    // The net pointer is fetched anew because the old one belonged to the brain just released. The
    // keys below start over for the same reason.
    c.text = c.brain->neuralNetAtIndex(4);
    c.key1 = 1;
    c.key2 = 0x10000;
    return true;
}

// Opens FTS5's file and its statements anew.
bool openFTS5(Corpus& c)
{
    // The statements go first, since sqlite3_close refuses a connection that still has some.
    // Finalizing a null pointer does nothing, so this also works when none were prepared yet.
    sqlite3_finalize(c.ftsTop);
    sqlite3_finalize(c.ftsAll);
    // The pointers are cleared at once, so if the open fails, the clean-up in main does not
    // finalize or close the same objects again.
    c.ftsTop = c.ftsAll = nullptr;
    if (c.fts) sqlite3_close(c.fts);
    c.fts = nullptr;
    if (sqlite3_open(QFile::encodeName(c.scratch->filePath("fts.db")).constData(), &c.fts) !=
        SQLITE_OK)
        return false;
    // These settings hold for one connection and are not remembered in this form by the file, so
    // they are given again after each open.
    sqlite3_exec(c.fts, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr,
                 nullptr);
    // FTS5's rank is lower for better matches, so the ascending order puts the best first. Success
    // needs both statements.
    return sqlite3_prepare_v2(c.fts,
                              "SELECT rowid FROM docs WHERE docs MATCH ?1 ORDER BY rank LIMIT ?2",
                              -1, &c.ftsTop, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(c.fts, "SELECT rowid FROM docs WHERE docs MATCH ?1", -1, &c.ftsAll,
                              nullptr) == SQLITE_OK;
}

// Each text goes into the three engines in the same pass and under the same position i, so no
// engine sees a different text. The phrase queries are drawn during that pass, the word queries
// afterwards from the finished vocabulary.
bool build(Corpus& c)
{
    c.records = benchtexts::searchRecordCount();
    const auto start = Clock::now();

    // The kernel: a record per text, the text atomized into the text net.
    if (!openKernel(c)) return false;
    // Rows of net 0 stand for the records, and each one refers to the atom of its text in the text
    // net.
    Net* records = c.brain->neuralNetAtIndex(0);
    Net::AtomizeOptions atomizing;
    // BM_AndAfterChange sets the same two modes for the texts it adds, so keep them alike.
    atomizing.wordMode = 0x94;
    atomizing.stringMode = 0x94;

    // FTS5 with the same words: no diacritics removed (the kernel keeps them
    // unless asked), case folded.
    const QString ftsPath = c.scratch->filePath("fts.db");
    if (sqlite3_open(QFile::encodeName(ftsPath).constData(), &c.fts) != SQLITE_OK) return false;
    sqlite3_exec(c.fts, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr,
                 nullptr);
    if (sqlite3_exec(c.fts,
                     "CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = 'unicode61 "
                     "remove_diacritics 0')",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bench_search: this SQLite has no FTS5\n");
        return false;
    }
    // One transaction spans all the inserts and is committed after the loop. Without it each
    // insert would be a transaction of its own.
    sqlite3_exec(c.fts, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(c.fts, "INSERT INTO docs(rowid, body) VALUES(?, ?)", -1, &insert, nullptr);

    // Xapian with the kernel's own words and their positions.
    const std::string xapianPath = c.scratch->filePath("xapian").toStdString();
    Xapian::WritableDatabase xapian(xapianPath, Xapian::DB_CREATE_OR_OVERWRITE);

    // The phrases: two neighbouring words of texts picked at random.
    std::mt19937 random(4711);
    // The generator's seed is fixed, so the same texts, phrases and words are picked again in the
    // next run with the same standard library.
    std::uniform_int_distribution<int> pickText(0, c.records - 1);
    // A text can be picked more than once, which a multimap allows. Each pick yields one phrase,
    // so the total stays at kQueries.
    std::multimap<int, int> phraseTexts;
    for (int i = 0; i < kQueries; ++i)
        phraseTexts.emplace(pickText(random), i);

    benchtexts::ZipfTexts source;
    double spent[kEngines] = {};
    for (int i = 0; i < c.records; ++i) {
        const QString text = source.next();
        // The two time points take turns as start and end: t0 to t1 is the kernel, t1 to the new
        // t0 is FTS5, and from there to the end of the document is Xapian. Making the text is
        // outside all three.
        auto t0 = Clock::now();
        Node* atom = c.text->atomizeString(text, atomizing);
        // The row is made from the single atom. If atomizing gave nothing, no row is tried, and
        // both failures end in the same message.
        Node* row = atom ? records->createRow(&atom, 1, 0, false) : nullptr;
        if (!row) {
            std::fprintf(stderr, "bench_search: atomizing text %d failed\n", i);
            return false;
        }
        // The table grows to twice the needed size, so it is seldom copied: row ID 100 gives 201
        // entries. New entries start at -1 and existing ones are kept.
        if (row->ID() >= c.indexOfRow.size()) c.indexOfRow.resize(size_t(row->ID()) * 2 + 1, -1);
        c.indexOfRow[row->ID()] = i;
        auto t1 = Clock::now();
        spent[KernelEngine] += milliseconds(t0, t1);

        // SQLite's row IDs are set to i + 1, the same numbers Xapian gives its documents, so both
        // results need just 1 taken off.
        sqlite3_bind_int64(insert, 1, i + 1);
        // The length is in bytes, two per unit. SQLite makes no copy here, which holds because the
        // text lives beyond the step, and a new one is bound before the next step.
        sqlite3_bind_text16(insert, 2, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) return false;
        sqlite3_reset(insert);
        t0 = Clock::now();
        spent[FTS5Engine] += milliseconds(t1, t0);

        // Cutting the text into words and folding them counts as Xapian's indexing time, since the
        // other two do that work within their own calls.
        const QStringList words = kernel::Tokenizer::words(text);
        Xapian::Document document;
        Xapian::termpos position = 0;
        // The positions run 1, 2, 3 and so on without gaps. The phrase search depends on them, as
        // it compares the distance between words.
        for (const QString& word : words)
            document.add_posting(kernel::Tokenizer::fold(word).toStdString(), ++position);
        xapian.add_document(document);
        spent[XapianEngine] += milliseconds(t0, Clock::now());

        // This visits every pick that fell on the text just indexed, and does nothing for most
        // texts.
        for (auto [at, end] = phraseTexts.equal_range(i); at != end; ++at) {
            // The last word cannot start a pair, so a text of 10 words allows the starts 0 to 8.
            // The texts must have at least two words for this range to be valid.
            std::uniform_int_distribution<qsizetype> pickWord(0, words.size() - 2);
            const qsizetype w = pickWord(random);
            c.queries[PhraseQuery].push_back(
                {PhraseQuery,
                 {kernel::Tokenizer::fold(words[w]), kernel::Tokenizer::fold(words[w + 1])}});
        }
        if ((i + 1) % 20000 == 0 || i + 1 == c.records)
            std::fprintf(stderr,
                         "bench_search: %d texts indexed (%.0f s: kernel %.0f s, xapian %.0f s, "
                         "fts5 %.0f s)\n",
                         i + 1, milliseconds(start, Clock::now()) / 1000.0,
                         spent[KernelEngine] / 1000.0, spent[XapianEngine] / 1000.0,
                         spent[FTS5Engine] / 1000.0);
    }
    sqlite3_finalize(insert);
    // The inserts have to be committed before openFTS5 closes this connection and reads the file
    // through a new one.
    if (sqlite3_exec(c.fts, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    xapian.commit();
    // The writer is closed before the database is opened for reading, and the reader sees the
    // state of the commit above.
    xapian.close();
    c.xapian = Xapian::Database(xapianPath);
    if (!openFTS5(c)) return false;

    // Two words of middle frequency (ranks 20 to 5,000, log-uniform); rare
    // words (ranks 5,000 to 20,000: in a few hundred texts each).
    const std::vector<QString>& vocabulary = source.vocabulary();
    for (int i = 0; i < kQueries; ++i) {
        const size_t a = size_t(logUniform(random, 20, 5000));
        size_t b = size_t(logUniform(random, 20, 5000));
        // The two words must differ, or the query would be a search for one word. On a tie the
        // next rank is taken.
        if (b == a) b = a + 1;
        c.queries[AndQuery].push_back({AndQuery, {vocabulary[a], vocabulary[b]}});
        // The upper bound is the last index, and the draw stays below it, so the index is inside
        // the vocabulary. That needs a vocabulary well above 5,000 words.
        c.queries[RareQuery].push_back(
            {RareQuery, {vocabulary[size_t(logUniform(random, 5000, vocabulary.size() - 1))]}});
    }
    std::fprintf(stderr, "bench_search: %d texts in the three engines (%.0f s)\n", c.records,
                 milliseconds(start, Clock::now()) / 1000.0);
    return true;
}

// Every query must find the same records everywhere; the best few must be
// as many and among them.
bool verify(Corpus& c)
{
    // The names are in the order of QueryKind, as the loop below uses the kind as the index.
    const char* const kinds[kKinds] = {"AND", "rare", "phrase"};
    for (int kind = 0; kind < kKinds; ++kind) {
        size_t total = 0;
        for (const Query& q : c.queries[kind]) {
            std::vector<int> sets[kEngines];
            for (int e = 0; e < kEngines; ++e) {
                sets[e] = run(Engine(e), q, 0);
                // Each engine returns its hits in an order of its own, so the lists are sorted to
                // be compared as sets. The membership test below relies on the sorting as well.
                std::sort(sets[e].begin(), sets[e].end());
            }
            for (int e = 1; e < kEngines; ++e)
                if (sets[e] != sets[0]) {
                    // The first difference ends the run with both counts. Timings would mean
                    // little if the engines did different work.
                    std::fprintf(stderr,
                                 "bench_search: %s query \"%s\": the kernel finds %zu records, "
                                 "%s %zu\n",
                                 kinds[kind], qPrintable(q.words.join(' ')), sets[0].size(),
                                 kEngineNames[e], sets[e].size());
                    return false;
                }
            for (int e = 0; e < kEngines; ++e) {
                const std::vector<int> top = run(Engine(e), q, kTop);
                // With 7 records in total each engine must return 7, with 500 it must return 20.
                // Which of them are best may differ, since the engines rank in their own ways, so
                // just membership is tested and not the order.
                if (top.size() != std::min<size_t>(kTop, sets[0].size()) ||
                    !std::all_of(top.begin(), top.end(), [&](int i) {
                        return std::binary_search(sets[0].begin(), sets[0].end(), i);
                    })) {
                    std::fprintf(stderr, "bench_search: %s query \"%s\": %s's best %d are wrong\n",
                                 kinds[kind], qPrintable(q.words.join(' ')), kEngineNames[e], kTop);
                    return false;
                }
            }
            total += sets[0].size();
        }
        std::fprintf(stderr, "bench_search: %s queries agree (%.1f records a query)\n", kinds[kind],
                     double(total) / double(c.queries[kind].size()));
    }
    return true;
}

// ---------------------------------------------------------------- timing

struct Figures {
    // Both arrays are indexed by Engine, in milliseconds. A benchmark that was not run leaves
    // measured false, and its row is left out of the table.
    double median[kEngines] = {};
    double p95[kEngines] = {};
    bool measured = false;
};
// One slot per kind of query, and the last, at index kKinds, for the phrase search that returns
// every hit.
Figures g_figures[kKinds + 1];
Figures g_afterChange; // the kernel and FTS5 only
Figures g_firstQuery;
Figures g_firstQueryIdle;

// The value is interpolated between the two nearest samples. For 1, 2, 3, 4 and p = 0.5 the place
// is 1.5, which gives 2.5; for p = 0.95 it is 2.85, which gives 3.85. The list is taken by value
// because it gets sorted.
double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = p * double(v.size() - 1);
    const size_t low = size_t(at);
    // The upper neighbour is held at the last sample, which matters for a single sample or p = 1.
    const size_t high = std::min(low + 1, v.size() - 1);
    return v[low] + (v[high] - v[low]) * (at - double(low));
}

// Adding the number of hits to a volatile variable makes each result count as used, so the
// compiler cannot drop the search.
volatile size_t g_sink = 0;

// The figures of runs that time the kernel (samples[0]) and FTS5 (samples[1]) only.
void recordKernelAndFTS5(benchmark::State& state, const std::vector<double> (&samples)[2],
                         Figures& figures)
{
    // The samples are numbered 0 and 1, but FTS5 has the value 2 in Engine, so this list
    // translates. Xapian's entries stay at zero, and printTable shows a dash for them.
    const Engine engines[2] = {KernelEngine, FTS5Engine};
    for (int i = 0; i < 2; ++i) {
        const Engine e = engines[i];
        figures.median[e] = percentile(samples[i], 0.5);
        figures.p95[e] = percentile(samples[i], 0.95);
        state.counters[std::string(kEngineNames[e]) + "_median_ms"] = figures.median[e];
        state.counters[std::string(kEngineNames[e]) + "_p95_ms"] = figures.p95[e];
    }
    figures.measured = true;
}

// Each query on the three engines in turn (the order rotating), each timed
// alone. limit 0: every record.
void timeQueries(benchmark::State& state, QueryKind kind, int limit, Figures& figures)
{
    if (!g) {
        state.SkipWithError("no corpus");
        return;
    }
    std::vector<double> samples[kEngines];
    const std::vector<Query>& queries = g->queries[kind];
    for (auto _ : state) {
        double kernelTime = 0;
        for (size_t j = 0; j < queries.size(); ++j)
            for (int k = 0; k < kEngines; ++k) {
                // The first engine moves on by one with each query: kernel, xapian, fts5, then
                // xapian, fts5, kernel, and so on. No engine always benefits or suffers from
                // running after the same other one.
                const Engine engine = Engine((j + size_t(k)) % kEngines);
                const auto start = Clock::now();
                const std::vector<int> hits = run(engine, queries[j], limit);
                const auto end = Clock::now();
                g_sink = g_sink + hits.size();
                samples[engine].push_back(milliseconds(start, end));
                // The library's own time for an iteration is the kernel's total over the queries,
                // in seconds. The other engines appear in the counters alone.
                if (engine == KernelEngine) kernelTime += milliseconds(start, end) / 1000.0;
            }
        state.SetIterationTime(kernelTime);
    }
    for (int e = 0; e < kEngines; ++e) {
        figures.median[e] = percentile(samples[e], 0.5);
        figures.p95[e] = percentile(samples[e], 0.95);
        state.counters[std::string(kEngineNames[e]) + "_median_ms"] = figures.median[e];
        state.counters[std::string(kEngineNames[e]) + "_p95_ms"] = figures.p95[e];
    }
    figures.measured = true;
    // A ratio below 1 means that the kernel was faster: 2 ms against 4 ms gives 0.5. Index 1 is
    // Xapian and index 2 is FTS5.
    state.counters["median_to_xapian"] = figures.median[0] / figures.median[1];
    state.counters["p95_to_xapian"] = figures.p95[0] / figures.p95[1];
    state.counters["median_to_fts5"] = figures.median[0] / figures.median[2];
    state.counters["p95_to_fts5"] = figures.p95[0] / figures.p95[2];
}

void BM_TwoTermAnd(benchmark::State& state)
{
    timeQueries(state, AndQuery, kTop, g_figures[AndQuery]);
}
void BM_RareTerm(benchmark::State& state)
{
    timeQueries(state, RareQuery, kTop, g_figures[RareQuery]);
}
void BM_Phrase(benchmark::State& state)
{
    timeQueries(state, PhraseQuery, kTop, g_figures[PhraseQuery]);
}
// Every record holding the phrase, not only the best.
void BM_PhraseAllHits(benchmark::State& state)
{
    // The limit of 0 asks for every hit, and the figures go to the additional slot behind the
    // three kinds.
    timeQueries(state, PhraseQuery, 0, g_figures[kKinds]);
}

// Each two-term AND right after a change: the kernel after a record was
// added to its text net, FTS5 after a row was inserted into its table
// (neither change timed).
void BM_AndAfterChange(benchmark::State& state)
{
    if (!g) {
        state.SkipWithError("no corpus");
        return;
    }
    Net::AtomizeOptions atomizing;
    atomizing.wordMode = 0x94;
    atomizing.stringMode = 0x94;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(g->fts, "INSERT INTO docs(body) VALUES(?)", -1, &insert, nullptr);
    std::vector<double> samples[2];
    // The counter runs on over the whole benchmark, so each change adds a text that differs from
    // the ones before.
    int n = 0;
    for (auto _ : state) {
        double total = 0;
        for (const Query& q : g->queries[AndQuery]) {
            const QString changed = QStringLiteral("changed text %1").arg(++n);
            Net* records = g->brain->neuralNetAtIndex(0);
            Node* atom = g->text->atomizeString(changed, atomizing);
            Node* row = records->createRow(&atom, 1, 0, false);
            // The table must cover the new row before the search, as runKernel uses the IDs of its
            // hits as an index. New entries are -1, since these rows are not texts of the corpus.
            if (row->ID() >= g->indexOfRow.size())
                g->indexOfRow.resize(size_t(row->ID()) * 2 + 1, -1);
            auto start = Clock::now();
            g_sink = g_sink + runKernel(q, kTop).size();
            auto end = Clock::now();
            samples[0].push_back(milliseconds(start, end));
            total += milliseconds(start, end) / 1000.0;

            sqlite3_bind_text16(insert, 1, changed.utf16(), int(changed.size() * 2),
                                SQLITE_TRANSIENT);
            // No transaction is open here, so the insert is committed by itself and the change is
            // complete before the clock starts.
            sqlite3_step(insert);
            sqlite3_reset(insert);
            start = Clock::now();
            g_sink = g_sink + runFTS5(q, kTop).size();
            end = Clock::now();
            samples[1].push_back(milliseconds(start, end));
        }
        state.SetIterationTime(total);
    }
    // The statement has to be gone before openFTS5 closes the connection in a later benchmark.
    sqlite3_finalize(insert);
    recordKernelAndFTS5(state, samples, g_afterChange);
}

// The first query after an open: the kernel's package and FTS5's file
// opened anew (not timed; both files are in the system's cache), then one
// query on each, timed. Each round takes the next query of its kind, the
// kinds in turn; the package is flushed before the first round. With idle,
// the kernel first has the time the program gives it after an open.
void firstQueryAfterOpen(benchmark::State& state, bool idle, Figures& figures)
{
    if (!g) {
        state.SkipWithError("no corpus");
        return;
    }
    // Each round drops the brain and reads the package again, so what was added in memory must be
    // written first. It is enough to do this once, as the rounds only search.
    if (!g->brain->flushContents()) {
        state.SkipWithError("the flush failed");
        return;
    }
    std::vector<double> samples[2];
    size_t round = 0;
    for (auto _ : state) {
        const QueryKind kind = QueryKind(round % kKinds);
        // Round 7 has kind 7 % 3 = 1 and query 7 / 3 = 2. Thirty rounds thus use the first ten
        // queries of each kind.
        const Query& q = g->queries[kind][(round / kKinds) % g->queries[kind].size()];
        ++round;
        // Opening replaces the brain, the text net and the statements in the shared corpus. The
        // table of row IDs is kept, so it counts on the IDs being the same after the package is
        // read again.
        if (!openKernel(*g) || !openFTS5(*g)) {
            state.SkipWithError("an open failed");
            return;
        }
        // The idle time a database has after an open, until the lists of its
        // common words are made (at most a few seconds).
        if (idle) g->brain->prepareSearches(Clock::now() + std::chrono::seconds(5));
        auto start = Clock::now();
        g_sink = g_sink + runKernel(q, kTop).size();
        auto end = Clock::now();
        samples[0].push_back(milliseconds(start, end));
        state.SetIterationTime(milliseconds(start, end) / 1000.0);
        start = Clock::now();
        g_sink = g_sink + runFTS5(q, kTop).size();
        end = Clock::now();
        samples[1].push_back(milliseconds(start, end));
    }
    recordKernelAndFTS5(state, samples, figures);
}

// Right after the open.
void BM_FirstQueryAfterOpen(benchmark::State& state)
{
    firstQueryAfterOpen(state, false, g_firstQuery);
}

// After the idle time that follows an open in the program.
void BM_FirstQueryAfterOpenAndIdle(benchmark::State& state)
{
    firstQueryAfterOpen(state, true, g_firstQueryIdle);
}

// Benchmarks run in the order they are registered. BM_AndAfterChange adds texts to the kernel and
// FTS5 but not to Xapian, so it has to stay behind the benchmarks that compare all three.
BENCHMARK(BM_TwoTermAnd)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RareTerm)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phrase)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhraseAllHits)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AndAfterChange)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// One iteration is one open and one query per engine, so the 30 iterations give 30 samples each.
BENCHMARK(BM_FirstQueryAfterOpen)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstQueryAfterOpenAndIdle)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void printTable()
{
    // The names follow the slots of g_figures, the last being the phrase search without a limit.
    // This is why the loop below runs up to and including kKinds.
    const char* const names[kKinds + 1] = {"two-term AND, best 20", "rare term, best 20",
                                           "two-word phrase, best 20", "two-word phrase, all"};
    std::printf("\n%-26s %10s %10s %10s %10s %10s %10s | %8s %8s %8s %8s\n", "query (ms)",
                "kern med", "kern p95", "xap med", "xap p95", "fts5 med", "fts5 p95", "med/xap",
                "p95/xap", "med/fts5", "p95/fts5");
    for (int k = 0; k <= kKinds; ++k) {
        const Figures& f = g_figures[k];
        if (!f.measured) continue;
        std::printf("%-26s %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f | %8.2f %8.2f %8.2f %8.2f\n",
                    names[k], f.median[0], f.p95[0], f.median[1], f.p95[1], f.median[2], f.p95[2],
                    f.median[0] / f.median[1], f.p95[0] / f.p95[1], f.median[0] / f.median[2],
                    f.p95[0] / f.p95[2]);
    }
    const char* const others[3] = {"AND after a change", "first query after open",
                                   "first query, idle after open"};
    // The order must match the names above. These benchmarks leave Xapian out, so its columns and
    // ratios are printed as dashes.
    const Figures* figures[3] = {&g_afterChange, &g_firstQuery, &g_firstQueryIdle};
    for (int k = 0; k < 3; ++k) {
        const Figures& f = *figures[k];
        if (!f.measured) continue;
        std::printf("%-26s %10.3f %10.3f %10s %10s %10.3f %10.3f | %8s %8s %8.2f %8.2f\n",
                    others[k], f.median[0], f.p95[0], "-", "-", f.median[2], f.p95[2], "-", "-",
                    f.median[0] / f.median[2], f.p95[0] / f.p95[2]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The folder is declared before the corpus, so it outlives it: the brain and the Xapian
    // database are destroyed first, and then the files are deleted.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench_search-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_search: cannot create a scratch folder in %s\n",
                     qPrintable(QDir::tempPath()));
        return 1;
    }
    Corpus corpus;
    corpus.scratch = &scratch;
    int status = 0;
    g = &corpus;
    // Xapian reports errors by throwing, while the kernel and SQLite parts return false. Both ways
    // end in status 1 and pass through the same clean-up.
    try {
        // Nothing is timed unless the corpus was built and the engines agree on it.
        if (!build(corpus) || !verify(corpus)) {
            status = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
            printTable();
        }
    } catch (const Xapian::Error& e) {
        std::fprintf(stderr, "bench_search: Xapian: %s\n", e.get_description().c_str());
        status = 1;
    }
    g = nullptr;
    benchmark::Shutdown();
    // The statements are finalized before the connection is closed. After a build that stopped
    // early they are still null, which SQLite accepts in these calls.
    sqlite3_finalize(corpus.ftsTop);
    sqlite3_finalize(corpus.ftsAll);
    sqlite3_close(corpus.fts);
    return status;
}
