// See-also at the size of a real database: the search benchmark's corpus
// (100,000 records of 2 KB of Zipf-distributed words, bench/support/
// ZipfTexts.h), indexed by the kernel as the record model indexes a text
// field and by Xapian with the same words. For 300 records drawn with a fixed
// seed, each engine answers the ten records most like it, in turn: the kernel
// stimulates the record's words, normalises the signals (non-linear, as the
// see-also entry points ask) and limits them to 0.25 with counts 10 and 0;
// Xapian expands the record as its relevance set (the 40 best terms of its
// expand set) and answers the best 10 of their OR query. The median and the
// 95th percentile are printed with their ratio. README.md has the details.

#include "bench/support/SearchCorpus.h"
#include "bench/support/ZipfTexts.h"
#include "frameworks/kernel/Analysis.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/DatabaseNets.h"
#include "frameworks/kernel/Tokenizer.h"

#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xapian.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using kernel::Brain;
using kernel::Net;
using kernel::Node;
using benchtexts::Clock;

constexpr int kRecords = 300;
constexpr int kExpandTerms = 40;
constexpr int kTop = 10;

using benchtexts::milliseconds;

struct Corpus {
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<Brain> brain;
    Net* records = nullptr;
    Net* text = nullptr;
    std::vector<Node*> rows;   // by text index
    std::vector<Node*> fields; // the text atoms
    std::vector<quint32> lengthOf; // by row ID
    Xapian::Database xapian;
    std::vector<int> picked;
};
Corpus* g = nullptr;

quint32 wordsOf(Node* row, void*)
{
    return row->ID() < g->lengthOf.size() ? g->lengthOf[row->ID()] : 0;
}

bool build(Corpus& c)
{
    const int n = benchtexts::searchRecordCount();
    c.scratch = std::make_unique<QTemporaryDir>();
    Brain::OpenOptions open;
    open.fileName = QStringLiteral("Zaro");
    open.fileExtension = QStringLiteral("zrMeta");
    open.count = 10;
    open.inFolder = QStringLiteral("Backup");
    int error = 0;
    c.brain = Brain::initWithContentsOfDirectory(c.scratch->filePath("Analysis.zrBase2"), open,
                                                 &error);
    if (!c.brain) return false;
    kernel::configureDatabaseNets(*c.brain);
    c.records = c.brain->neuralNetAtIndex(0);
    c.text = c.brain->neuralNetAtIndex(4);
    Net::AtomizeOptions atomizing;
    atomizing.wordMode = 0x94;
    atomizing.stringMode = 0x94;
    const std::string xapianPath = c.scratch->filePath("xapian").toStdString();
    Xapian::WritableDatabase xapian(xapianPath, Xapian::DB_CREATE_OR_OVERWRITE);
    benchtexts::ZipfTexts source;
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        const QString text = source.next();
        Node* atom = c.text->atomizeString(text, atomizing);
        Node* row = atom ? c.records->createRow(&atom, 1, 0, false) : nullptr;
        if (!row) return false;
        const QStringList words = kernel::Tokenizer::words(text);
        c.rows.push_back(row);
        c.fields.push_back(atom);
        if (row->ID() >= c.lengthOf.size()) c.lengthOf.resize(size_t(row->ID()) * 2 + 1, 0);
        c.lengthOf[row->ID()] = quint32(words.size());
        Xapian::Document document;
        for (const QString& word : words)
            document.add_term(kernel::Tokenizer::fold(word).toStdString());
        xapian.add_document(document);
        if ((i + 1) % 20000 == 0)
            std::fprintf(stderr, "bench_analysis: %d texts indexed (%.0f s)\n", i + 1,
                         milliseconds(start, Clock::now()) / 1000.0);
    }
    xapian.commit();
    xapian.close();
    c.xapian = Xapian::Database(xapianPath);
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> pick(0, n - 1);
    for (int i = 0; i < kRecords; ++i)
        c.picked.push_back(pick(random));
    return true;
}

size_t runKernel(int i)
{
    Node* row = g->rows[size_t(i)];
    std::optional<kernel::SignalList> rows = kernel::Zaro::stimulateAndFireSymbolsOfContainer(
        g->fields[size_t(i)], g->text, g->records, nullptr, nullptr, 0.0f);
    kernel::SignalList list = kernel::Zaro::normalizedSignalNeuronsWithStimulatedRows(
        rows ? *rows : kernel::SignalList(), row, wordsOf, nullptr, true);
    list.limitSignalNeuronsToSignal(0.25f, 10, 0);
    return size_t(list.size());
}

size_t runXapian(int i)
{
    Xapian::Enquire enquire(g->xapian);
    Xapian::RSet rset;
    rset.add_document(Xapian::docid(i + 1));
    const Xapian::ESet eset = enquire.get_eset(kExpandTerms, rset);
    std::vector<std::string> terms;
    for (auto it = eset.begin(); it != eset.end(); ++it)
        terms.push_back(*it);
    enquire.set_query(Xapian::Query(Xapian::Query::OP_OR, terms.begin(), terms.end()));
    const Xapian::MSet set = enquire.get_mset(0, kTop, &rset);
    return size_t(set.size());
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0.0;
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

std::vector<double> g_times[2];

void BM_SeeAlso(benchmark::State& state)
{
    for (auto _ : state) {
        double total = 0.0;
        for (size_t k = 0; k < g->picked.size(); ++k) {
            const int i = g->picked[k];
            for (int turn = 0; turn < 2; ++turn) {
                const int engine = (turn + int(k)) % 2;
                const auto t0 = Clock::now();
                const size_t found = engine == 0 ? runKernel(i) : runXapian(i);
                const auto t1 = Clock::now();
                benchmark::DoNotOptimize(found);
                g_times[engine].push_back(milliseconds(t0, t1));
                if (engine == 0) total += milliseconds(t0, t1);
            }
        }
        state.SetIterationTime(total / 1000.0);
    }
}
BENCHMARK(BM_SeeAlso)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Corpus corpus;
    g = &corpus;
    try {
        if (!build(corpus)) {
            std::fprintf(stderr, "bench_analysis: cannot build the corpus\n");
            return 1;
        }
    } catch (const Xapian::Error& e) {
        std::fprintf(stderr, "bench_analysis: Xapian: %s\n", e.get_description().c_str());
        return 1;
    }
    // Warm-up: every engine answers every record once (the kernel's word
    // lists are made here, Xapian's pages come into the file cache).
    for (int i : corpus.picked) {
        runKernel(i);
        runXapian(i);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double km = percentile(g_times[0], 0.5), kp = percentile(g_times[0], 0.95);
    const double xm = percentile(g_times[1], 0.5), xp = percentile(g_times[1], 0.95);
    std::printf("\n| see-also of one record | kernel median | kernel p95 | Xapian median | Xapian p95 "
                "| median ratio | p95 ratio |\n|---|---|---|---|---|---|---|\n");
    std::printf("| %d records | %.3f ms | %.3f ms | %.3f ms | %.3f ms | %.2f | %.2f |\n",
                int(corpus.rows.size()), km, kp, xm, xp, km / xm, kp / xp);
    return 0;
}
