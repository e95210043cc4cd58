// The term search over the nets: what each query finds, ranking and
// normalising, comparisons, the handler, the selection, several nets, the
// best few, the word lists after changes, and the search keys.

#include "frameworks/kernel/Search.h"
#include "frameworks/kernel/SearchIndex.h"
#include "tests/kernel/TextBrainFixture.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QSet>

#include <algorithm>
#include <chrono>
#include <random>

using namespace kerneltest;
using kernel::Brain;
using kernel::FindQueryTermOptions;
using kernel::Net;
using kernel::Node;
using kernel::NodeArray;
using kernel::QueryTerms;

namespace {

class KernelSearch : public TextBrainTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        openTextBrain(QStringLiteral("Search.zrBase2"));
    }
    // A record named name whose text (net 4) is text.
    TestRecord* add(const QString& name, const QString& text, int netIndex = 4)
    {
        TestRecord* row = addText(name, text, netIndex);
        records.insert(name, row);
        return row;
    }
    void setField(TestRecord* row, int netIndex, const QString& text)
    {
        for (const kernel::Synapse& link : row->linkedNodes())
            if (link.neuron()->net() == net(netIndex))
                link.neuron()->removeChildOfContainer(row, true);
        if (!text.isEmpty()) {
            EXPECT_TRUE(atomize(netIndex, text)->connectChildToContainer(row, 1));
        }
    }

    NodeArray find(const QString& term, FindQueryTermOptions options = {}, QList<int> nets = {4})
    {
        if (!options.brainKey) options.brainKey = &key1;
        if (!options.netKey) options.netKey = &key2;
        QList<Net*> list;
        for (int i : nets)
            list << net(i);
        return Brain::neuralNets(list, QueryTerms(term), options);
    }
    static QStringList names(const NodeArray& hits)
    {
        QStringList out;
        for (Node* node : hits)
            out << record(node)->title;
        return out;
    }
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    QHash<QString, TestRecord*> records;
    quint32 key1 = 1;
    quint32 key2 = 0x10000;
};

// Six records; "alpha" is in four of them, most often in r1 and in the
// shortest text r4.
class KernelSearchCorpus : public KernelSearch {
protected:
    void SetUp() override
    {
        KernelSearch::SetUp();
        add("r1", "alpha beta alpha gamma alpha");
        add("r2", "beta gamma delta alpha");
        add("r3", "gamma delta epsilon");
        add("r4", "Alpha");
        add("r5", "beta alpha gamma delta epsilon zeta eta theta");
        add("r6", "Caf\u00E9 au lait, beta gamma");
    }
};

TEST_F(KernelSearchCorpus, FindsExactlyTheRecordsWithTheWordBestFirst)
{
    NodeArray hits = find("alpha");
    EXPECT_EQ(sorted(names(hits)), (QStringList{"r1", "r2", "r4", "r5"}));
    for (qsizetype i = 1; i < hits.count(); ++i)
        EXPECT_GE(hits[i - 1]->signal(), hits[i]->signal()) << i;
    // The word three times beats it once; a one-word text beats a long one.
    const QStringList order = names(hits);
    EXPECT_LT(order.indexOf("r1"), order.indexOf("r2"));
    EXPECT_LT(order.indexOf("r4"), order.indexOf("r5"));
    EXPECT_LT(order.indexOf("r2"), order.indexOf("r5"));

    hits.sortStimulatedNeuronsDescending();
    hits.normalizeSortedStimulatedNeurons();
    EXPECT_FLOAT_EQ(hits[0]->signal(), 1.0f);
    for (Node* hit : hits) {
        EXPECT_GT(hit->signal(), 0.0f);
        EXPECT_LE(hit->signal(), 1.0f);
    }
}

struct QueryCase {
    const char* term;
    QStringList records;
};

void PrintTo(const QueryCase& c, std::ostream* os)
{
    *os << c.term;
}

class KernelSearchQueries : public KernelSearchCorpus,
                            public ::testing::WithParamInterface<QueryCase> {};

TEST_P(KernelSearchQueries, FindsTheRecords)
{
    const QueryCase& c = GetParam();
    EXPECT_EQ(sorted(names(find(QString::fromUtf8(c.term)))), sorted(c.records));
}

const QueryCase kQueryCases[] = {
    {"ALPHA", {"r1", "r2", "r4", "r5"}},
    {"alpha beta", {"r1", "r2", "r5"}},
    {"alpha & delta", {"r2", "r5"}},
    {"alpha | epsilon", {"r1", "r2", "r3", "r4", "r5"}},
    {"alpha -beta", {"r4"}},
    {"gamma NOT (alpha | caf\xc3\xa9)", {"r3"}},
    {"(alpha | epsilon) -delta", {"r1", "r4"}},
    {"zeta | nothing", {"r5"}},
    {"nothing", {}},
    {"alpha nothing", {}},
    // Phrases: next to each other, in this order.
    {"\"alpha beta\"", {"r1"}},
    {"\"beta alpha\"", {"r1", "r5"}},
    {"\"alpha gamma\"", {"r1", "r5"}},
    {"\"gamma alpha\"", {"r1"}},
    {"\"zeta alpha\"", {}},
    {"\"delta alpha\"", {"r2"}},
    {"\"gamma delta epsilon\"", {"r3", "r5"}},
    {"\"delta gamma\"", {}},
    {"\"au lait\" beta", {"r6"}},
    {"\"caf\xc3\xa9 au\"", {"r6"}},
    {"alpha -\"alpha beta\"", {"r2", "r4", "r5"}},
    {"\"alpha beta\" | \"delta epsilon\"", {"r1", "r3", "r5"}},
    // Wildcards.
    {"alp*", {"r1", "r2", "r4", "r5"}},
    {"a?pha", {"r1", "r2", "r4", "r5"}},
    {"*ta", {"r1", "r2", "r3", "r5", "r6"}},
    {"e*", {"r3", "r5"}},
    {"et?", {"r5"}},
    {"z*a", {"r5"}},
    {"x*", {}},
    {"\"beta a*\"", {"r1", "r5"}},
    // Without the comparison bits, diacritics and spelling count.
    {"cafe", {}},
    {"alpah", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelSearchQueries, ::testing::ValuesIn(kQueryCases),
                         zarotest::NumberedParamName());

TEST_F(KernelSearchCorpus, InvalidQueryFindsNothing)
{
    EXPECT_TRUE(find("\"alpha").isEmpty());
    EXPECT_TRUE(find("-alpha").isEmpty());
}

TEST_F(KernelSearchCorpus, ComparisonBits)
{
    const struct {
        const char* term;
        quint32 comparison;
        QStringList records;
    } cases[] = {
        {"cafe", 0x1 | kernel::kComparisonIgnoreDiacritics, {"r6"}},
        {"CAFE", 0x1 | kernel::kComparisonIgnoreDiacritics, {"r6"}},
        {"caf\xc3\xa9", 0x1 | kernel::kComparisonIgnoreDiacritics, {"r6"}},
        {"caf*", 0x1 | kernel::kComparisonIgnoreDiacritics, {"r6"}},
        {"cafe*", 0x1 | kernel::kComparisonIgnoreDiacritics, {"r6"}},
        {"cafe*", 0x1, {}},
        {"alpah", 0x1 | kernel::kComparisonFuzzy, {"r1", "r2", "r4", "r5"}},
        {"alpa", 0x1 | kernel::kComparisonFuzzy, {"r1", "r2", "r4", "r5"}},
        {"alphaa", 0x1 | kernel::kComparisonFuzzy, {"r1", "r2", "r4", "r5"}},
        {"alxxa", 0x1 | kernel::kComparisonFuzzy, {}},   // two edits: too many for five letters
        {"eta", 0x1 | kernel::kComparisonFuzzy, {"r5"}}, // three letters must be exact
        {"\"beta alpah\"", 0x1 | kernel::kComparisonFuzzy, {"r1", "r5"}},
        {"cafr", 0x1 | kernel::kComparisonFuzzy | kernel::kComparisonIgnoreDiacritics, {"r6"}},
    };
    for (const auto& c : cases) {
        FindQueryTermOptions options;
        options.comparison = c.comparison;
        EXPECT_EQ(sorted(names(find(QString::fromUtf8(c.term), options))), sorted(c.records))
            << c.term << " " << c.comparison;
    }
}

TEST_F(KernelSearchCorpus, HandlerIsAskedOncePerCandidateAndDropsWhatItRefuses)
{
    struct Context {
        QStringList asked;
        QStringList refused;
    } context;
    context.refused = {"r1"};
    FindQueryTermOptions options;
    options.handler = [](Node* record, void* second, void* c) {
        auto* ctx = static_cast<Context*>(c);
        EXPECT_EQ(second, nullptr);
        ctx->asked << kerneltest::record(record)->title;
        return !ctx->refused.contains(kerneltest::record(record)->title);
    };
    options.context = &context;
    // The record holds "alpha" in two nets: still one candidate.
    setField(records["r2"], 1, QStringLiteral("alpha title"));
    const NodeArray hits = find("alpha", options, {1, 4});
    EXPECT_EQ(sorted(context.asked), (QStringList{"r1", "r2", "r4", "r5"}));
    EXPECT_EQ(sorted(names(hits)), (QStringList{"r2", "r4", "r5"}));
}

TEST_F(KernelSearch, SelectionKeepsItsRecordsAndEverythingBelowItsGroups)
{
    // top{ a, inner{ b, c }, c }, loose; d is nowhere; e is in other.
    TestRecord* top = makeGroup(*brain, "top");
    TestRecord* inner = makeGroup(*brain, "inner");
    TestRecord* other = makeGroup(*brain, "other");
    TestRecord* a = add("a", "word");
    TestRecord* b = add("b", "word");
    TestRecord* c = add("c", "word");
    add("d", "word");
    TestRecord* e = add("e", "word");
    TestRecord* loose = add("loose", "word");
    ASSERT_TRUE(childTable(top)->addRow(a));
    ASSERT_TRUE(childTable(top)->addRow(inner));
    ASSERT_TRUE(childTable(inner)->addRow(b));
    ASSERT_TRUE(childTable(inner)->addRow(c));
    ASSERT_TRUE(childTable(top)->addRow(c));
    ASSERT_TRUE(childTable(other)->addRow(e));
    // inner's own title holds the word too.
    setField(inner, 4, QStringLiteral("word"));

    const struct {
        QList<Node*> selection;
        QStringList found;
    } cases[] = {
        {{top}, {"a", "b", "c", "inner"}},
        {{inner}, {"b", "c", "inner"}},
        {{loose}, {"loose"}},
        {{a, other}, {"a", "e"}},
        {{inner, top, c}, {"a", "b", "c", "inner"}},
        {{}, {}},
    };
    for (const auto& cs : cases) {
        NodeArray selection;
        for (Node* node : cs.selection)
            selection.addObject(node);
        FindQueryTermOptions options;
        options.selection = &selection;
        int calls = 0;
        options.handler = [](Node*, void*, void* c) {
            ++*static_cast<int*>(c);
            return true;
        };
        options.context = &calls;
        const NodeArray hits = find("word", options);
        EXPECT_EQ(sorted(names(hits)), cs.found) << cs.found.join(',').toStdString();
        // Records outside the selection never reach the handler.
        EXPECT_EQ(calls, cs.found.size());
    }

    // A caller's container test: a selected group that is not a container
    // stands only for itself.
    NodeArray selection;
    selection.addObject(top);
    FindQueryTermOptions options;
    options.selection = &selection;
    options.isContainer = [](Node* node, void*) { return record(node)->title != "top"; };
    EXPECT_TRUE(find("word", options).isEmpty());
    setField(top, 4, QStringLiteral("word"));
    EXPECT_EQ(names(find("word", options)), (QStringList{"top"}));
}

TEST_F(KernelSearch, SeveralNetsMatchTheRecordAsAWhole)
{
    setField(add("both", "beta text"), 1, QStringLiteral("Alpha Title"));
    add("text only", "alpha beta");
    setField(add("title only", ""), 1, QStringLiteral("alpha"));
    const struct {
        const char* term;
        QList<int> nets;
        QStringList found;
    } cases[] = {
        {"alpha beta", {1, 4}, {"both", "text only"}},
        {"alpha", {1}, {"both", "title only"}},
        {"alpha", {1, 4}, {"both", "text only", "title only"}},
        {"alpha", {4}, {"text only"}},
        // A phrase stands in one field.
        {"\"title beta\"", {1, 4}, {}},
        {"\"alpha title\"", {1, 4}, {"both"}},
        {"alpha", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(names(find(QString::fromUtf8(c.term), {}, c.nets))), sorted(c.found))
            << c.term;
}

TEST_F(KernelSearch, PhrasesInRunsOfOneWord)
{
    add("xxy", "x x y");
    add("xyx", "x y x");
    add("yxx", "y x x z");
    const struct {
        const char* term;
        QStringList found;
    } cases[] = {
        {"\"x y\"", {"xxy", "xyx"}}, {"\"x x\"", {"xxy", "yxx"}},
        {"\"x x y\"", {"xxy"}},      {"\"x x x\"", {}},
        {"\"y x\"", {"xyx", "yxx"}}, {"\"y x x\"", {"yxx"}},
        {"\"y x x z\"", {"yxx"}},    {"\"x z\"", {"yxx"}},
        {"\"x y x\"", {"xyx"}},      {"\"y y\"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(names(find(QString::fromUtf8(c.term)))), sorted(c.found)) << c.term;
}

// Phrases over many records against the word sequences themselves, the
// way every path checks them: all hits, the best few, inside OR and AND, a
// second time (when the words' positions are kept) and after changes (when
// the kept positions are older than the lists).
TEST_F(KernelSearch, PhrasesAgreeWithTheWordSequences)
{
    const QStringList vocabulary{"a", "b", "c", "d", "e", "f", "g", "h"};
    std::mt19937 random(97);
    std::uniform_int_distribution<int> pick(0, int(vocabulary.size()) - 1);
    std::uniform_int_distribution<int> length(1, 24);
    QHash<QString, QStringList> words; // record name -> its words
    auto addRandom = [&](const QString& name) {
        QStringList text;
        for (int n = length(random); n > 0; --n) {
            // Skewed, so that some words are common and some phrases rare.
            const int w = std::min(pick(random), pick(random));
            text << vocabulary[w];
        }
        words.insert(name, text);
        return add(name, text.join(' '));
    };
    std::vector<TestRecord*> rows;
    for (int i = 0; i < 400; ++i)
        rows.push_back(addRandom(QStringLiteral("n%1").arg(i)));
    auto holds = [&](const QStringList& text, const QStringList& phrase) {
        for (qsizetype i = 0; i + phrase.size() <= text.size(); ++i)
            if (text.mid(i, phrase.size()) == phrase) return true;
        return false;
    };
    auto expected = [&](const QStringList& phrase, const QString& also = QString()) {
        QStringList out;
        for (auto it = words.cbegin(); it != words.cend(); ++it)
            if (holds(it.value(), phrase) || (!also.isEmpty() && it.value().contains(also)))
                out << it.key();
        return sorted(out);
    };
    const QList<QStringList> phrases{
        {"a", "b"}, {"a", "a"}, {"b", "a"},      {"a", "a", "a"},      {"c", "d"},
        {"a", "h"}, {"h", "g"}, {"a", "b", "c"}, {"b", "b", "a", "a"}, {"e", "a", "b", "c", "d"}};
    auto checkAll = [&](const char* when) {
        for (const QStringList& phrase : phrases) {
            const QString term = u'"' + phrase.join(' ') + u'"';
            const QStringList all = names(find(term));
            EXPECT_EQ(sorted(all), expected(phrase)) << when << " " << qPrintable(term);
            FindQueryTermOptions options;
            options.maximumHits = 5;
            EXPECT_EQ(names(find(term, options)), all.mid(0, 5)) << when << " " << qPrintable(term);
            EXPECT_EQ(sorted(names(find(term + " | h"))), expected(phrase, "h"))
                << when << " " << qPrintable(term);
            QStringList both = expected(phrase);
            both.removeIf([&](const QString& n) { return !words[n].contains("c"); });
            EXPECT_EQ(sorted(names(find(term + " c"))), both) << when << " " << qPrintable(term);
        }
    };
    checkAll("first");
    checkAll("again");
    // New records and changed texts: the kept positions are older now.
    for (int i = 0; i < 40; ++i) {
        TestRecord* row = rows[size_t(i) * 7];
        QStringList text;
        for (int n = length(random); n > 0; --n)
            text << vocabulary[std::min(pick(random), pick(random))];
        words.insert(row->title, text);
        setField(row, 4, text.join(' '));
        addRandom(QStringLiteral("m%1").arg(i));
    }
    checkAll("changed");
    checkAll("changed again");
}

// The word lists are kept across changes and changed in place: after each
// of many changes (records added, their texts changed, shared, one word long,
// records destroyed, the flush dropping what nothing holds), every word, AND
// and phrase finds exactly the records whose texts hold it.
TEST_F(KernelSearch, KeptWordListsFollowEveryChange)
{
    const QStringList vocabulary{"alpha", "beta", "gamma", "delta", "eps", "zeta"};
    std::mt19937 random(4242);
    auto text = [&] {
        QStringList out;
        for (int n = 1 + int(random() % 6); n > 0; --n)
            out << vocabulary[std::min(random() % vocabulary.size(), random() % vocabulary.size())];
        return out;
    };
    QHash<QString, QStringList> words; // the live records' words
    std::vector<TestRecord*> rows;
    int made = 0;
    auto newRecord = [&] {
        const QString name = QStringLiteral("r%1").arg(made++);
        const QStringList w = text();
        words.insert(name, w);
        rows.push_back(add(name, w.join(' ')));
    };
    auto expected = [&](const QStringList& all, bool phrase) {
        QStringList out;
        for (auto it = words.cbegin(); it != words.cend(); ++it) {
            bool found = true;
            if (phrase) {
                found = false;
                for (qsizetype i = 0; i + all.size() <= it.value().size(); ++i)
                    found = found || it.value().mid(i, all.size()) == all;
            } else {
                for (const QString& w : all)
                    found = found && it.value().contains(w);
            }
            if (found) out << it.key();
        }
        return sorted(out);
    };
    auto check = [&](int step) {
        for (const QString& w : vocabulary)
            ASSERT_EQ(sorted(names(find(w))), expected({w}, false)) << step << " " << qPrintable(w);
        ASSERT_EQ(sorted(names(find("alpha beta"))), expected({"alpha", "beta"}, false)) << step;
        ASSERT_EQ(sorted(names(find("\"alpha beta\""))), expected({"alpha", "beta"}, true))
            << step;
    };
    for (int i = 0; i < 30; ++i)
        newRecord();
    check(-1);
    for (int step = 0; step < 300; ++step) {
        switch (random() % 6) {
        case 0:
            newRecord();
            break;
        case 1:
        case 2: { // a new text
            TestRecord* row = rows[random() % rows.size()];
            if (row->isObsoleteContainer()) break;
            const QStringList w = text();
            words.insert(row->title, w);
            setField(row, 4, w.join(' '));
            break;
        }
        case 3: { // the text of another record
            TestRecord* row = rows[random() % rows.size()];
            TestRecord* other = rows[random() % rows.size()];
            if (row->isObsoleteContainer() || other->isObsoleteContainer() || row == other) break;
            words.insert(row->title, words.value(other->title));
            setField(row, 4, words.value(other->title).join(' '));
            break;
        }
        case 4: { // gone
            TestRecord* row = rows[random() % rows.size()];
            if (row->isObsoleteContainer() || words.size() < 5) break;
            words.remove(row->title);
            ASSERT_TRUE(row->destroyRow());
            break;
        }
        default:
            ASSERT_TRUE(brain->flushContents());
        }
        check(step);
    }
    EXPECT_EQ(brain->verifyDendriformPools(true), 0u);
}

// After an open the lists of the most common words are made ahead, a slice
// at a time, while no search asks; then kept and changed in place.
TEST_F(KernelSearch, TheListsOfCommonWordsAreMadeAheadAfterAnOpen)
{
    for (int i = 0; i < 4200; ++i)
        add(QStringLiteral("r%1").arg(i), QStringLiteral("common rare%1").arg(i));
    ASSERT_TRUE(brain->flushContents());
    brain.reset();
    records.clear();
    openTextBrain(QStringLiteral("Search.zrBase2"));
    kernel::NetSearchIndex& index = net(4)->searchIndex();
    EXPECT_EQ(index.keptEntries(), 0u);
    using Clock = std::chrono::steady_clock;
    EXPECT_FALSE(brain->prepareSearches(Clock::now() - std::chrono::seconds(1)));
    EXPECT_EQ(index.keptEntries(), 0u);
    EXPECT_TRUE(brain->prepareSearches(Clock::now() + std::chrono::seconds(60)));
    EXPECT_EQ(index.keptEntries(), 4200u);
    EXPECT_TRUE(brain->prepareSearches(Clock::now() + std::chrono::seconds(60)));
    EXPECT_EQ(find("common").count(), 4200);
    EXPECT_EQ(index.keptEntries(), 4200u);
    add("new", "common new");
    EXPECT_EQ(find("common").count(), 4201);
    EXPECT_EQ(names(find("common new")), (QStringList{"new"}));
    EXPECT_EQ(index.keptEntries(), 4201u + 1u);
}

TEST_F(KernelSearch, SharedTextFindsEveryRecordHoldingIt)
{
    add("first", "the same text here");
    add("second", "the same text here");
    add("third", "the text same here");
    EXPECT_EQ(sorted(names(find("\"same text\""))), (QStringList{"first", "second"}));
    EXPECT_EQ(sorted(names(find("same"))), (QStringList{"first", "second", "third"}));
}

TEST_F(KernelSearch, MaximumHitsAreTheBestInOrder)
{
    for (int i = 0; i < 40; ++i) {
        QStringList words;
        for (int k = 0; k <= i % 7; ++k)
            words << "common";
        words << QStringLiteral("filler%1").arg(i) << (i % 3 ? "rare" : "other");
        add(QStringLiteral("n%1").arg(i), words.join(' '));
    }
    const QStringList all = names(find("common"));
    ASSERT_EQ(all.size(), 40);
    FindQueryTermOptions options;
    options.maximumHits = 5;
    EXPECT_EQ(names(find("common", options)), all.mid(0, 5));
    // Refused candidates do not count: the next best come instead.
    options.handler = [](Node* record, void*, void*) {
        return !kerneltest::record(record)->title.endsWith('0');
    };
    QStringList kept = all;
    kept.removeIf([](const QString& n) { return n.endsWith('0'); });
    EXPECT_EQ(names(find("common", options)), kept.mid(0, 5));
    // A phrase checked lazily still gives the best that hold it.
    options.handler = nullptr;
    const QStringList phrase = names(find("\"common filler1*\""));
    EXPECT_EQ(names(find("\"common filler1*\"", options)), phrase.mid(0, 5));
    options.maximumHits = 100;
    EXPECT_EQ(names(find("common", options)), all);
}

TEST_F(KernelSearch, WordListsFollowChanges)
{
    TestRecord* a = add("a", "old words");
    add("b", "other words");
    EXPECT_EQ(sorted(names(find("words"))), (QStringList{"a", "b"}));
    EXPECT_EQ(sorted(names(find("ol*"))), (QStringList{"a"}));

    // A new field, a new record, a record that goes: each is seen at once.
    setField(a, 4, QStringLiteral("new words"));
    EXPECT_TRUE(find("old").isEmpty());
    EXPECT_EQ(names(find("new")), (QStringList{"a"}));
    EXPECT_EQ(names(find("ne*")), (QStringList{"a"}));
    TestRecord* c = makeRecord(*brain, "c");
    Node* shared = net(4)->lookupString(QStringLiteral("other words"), std::nullopt, false, 1);
    ASSERT_TRUE(shared);
    ASSERT_TRUE(shared->connectChildToContainer(c, 1)); // a text another record has already
    EXPECT_EQ(sorted(names(find("other"))), (QStringList{"b", "c"}));
    ASSERT_TRUE(a->destroyRow());
    EXPECT_EQ(sorted(names(find("words"))), (QStringList{"b", "c"}));
    // The flush drops the atoms nothing links any more; their words go.
    ASSERT_TRUE(brain->flushContents());
    EXPECT_TRUE(find("ne*").isEmpty());
    EXPECT_TRUE(find("new").isEmpty());
    EXPECT_EQ(sorted(names(find("wor*"))), (QStringList{"b", "c"}));
}

// Words joined by full stops and at signs are found by each part and, as a
// phrase, by the joined form; a full stop between digits, an apostrophe and
// an underscore still join.
TEST_F(KernelSearch, JoinedWordsAreFoundByTheirPartsAndWhole)
{
    add("r1", "code on github.com and x.github.io");
    add("r2", "see www.gnu.org for http.Response");
    add("r3", "write to user@example.org");
    add("r4", "version 3.14 don't snake_case package.json");
    add("r5", "github is a word");
    const struct {
        const char* term;
        QStringList records;
    } cases[] = {
        {"github", {"r1", "r5"}},
        {"github.com", {"r1"}},
        {"\"github com\"", {"r1"}},
        {"GitHub.IO", {"r1"}},
        {"gnu", {"r2"}},
        {"\"www.gnu.org\"", {"r2"}},
        {"http", {"r2"}},
        {"http.response", {"r2"}},
        {"example", {"r3"}},
        {"user@example.org", {"r3"}},
        {"package", {"r4"}},
        {"3.14", {"r4"}},
        {"3", {}},
        {"don't", {"r4"}},
        {"don", {}},
        {"snake_case", {"r4"}},
        {"snake", {}},
        {"gith*", {"r1", "r5"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(names(find(QString::fromUtf8(c.term)))), sorted(c.records)) << c.term;
}

// Texts atomized before words were split at full stops and at signs hold
// the joined word: a search for the joined form finds them, and once their
// words are split (at the next verification or repair), the parts do too.
TEST_F(KernelSearch, TextsOfJoinedWordsAreFoundUntilAndAfterTheirWordsAreSplit)
{
    kernel::Net::AtomizeOptions earlier; // as the tokenizer split them: at spaces only
    earlier.separators = QStringLiteral(" ");
    earlier.wordMode = earlier.stringMode = 0x94;
    auto addEarlier = [&](const char* name, const QString& text) {
        TestRecord* row = makeRecord(*brain, name);
        EXPECT_TRUE(net(4)->atomizeString(text, earlier)->connectChildToContainer(row, 1));
        records.insert(name, row);
    };
    addEarlier("o1", QStringLiteral("code on GitHub.com now github.com"));
    addEarlier("o2", QStringLiteral("www.gnu.org"));
    addEarlier("o3", QStringLiteral("mail user@example.org"));
    addEarlier("o4", QStringLiteral("my report.txt"));
    add("n1", "github.com rocks");
    add("n2", "plain words");
    ASSERT_TRUE(net(4)->lookupWord(QStringLiteral("github.com")));

    const struct {
        const char* term;
        QStringList before, after; // the records found before the split and after
    } cases[] = {
        {"github.com", {"o1", "n1"}, {"o1", "n1"}},
        {"\"www.gnu.org\"", {"o2"}, {"o2"}},
        {"user@example.org", {"o3"}, {"o3"}},
        {"github", {"n1"}, {"o1", "n1"}},
        {"gnu", {}, {"o2"}},
        {"example mail", {}, {"o3"}},
        {"\"now github\"", {}, {"o1"}},
        {"\"my report.txt\"", {"o4"}, {"o4"}},
        {"report", {}, {"o4"}},
        {"words", {"n2"}, {"n2"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(names(find(QString::fromUtf8(c.term)))), sorted(c.before)) << c.term;

    // A file name's words as a phrase taken literally find it too.
    auto findText = [&](const QString& text) {
        FindQueryTermOptions options;
        options.brainKey = &key1;
        options.netKey = &key2;
        return names(Brain::neuralNets({net(4)}, QueryTerms::phraseOfText(text), options));
    };
    EXPECT_EQ(findText(QStringLiteral("my report.txt")), (QStringList{"o4"}));
    EXPECT_EQ(findText(QStringLiteral("my \"report.txt")), (QStringList{"o4"}));

    EXPECT_EQ(brain->splitJoinedWords(), 4u);
    EXPECT_EQ(brain->verifyDendriformPools(true), 0u);
    for (const auto& c : cases)
        EXPECT_EQ(sorted(names(find(QString::fromUtf8(c.term)))), sorted(c.after)) << c.term;
    // The field that was one joined word is the compound of its parts now,
    // the very atom its text atomizes to.
    Node* field = record(records.value("o2"))->linkedNodes().front().neuron();
    EXPECT_TRUE(field->isMeta());
    EXPECT_EQ(atomize(4, QStringLiteral("WWW.gnu.org")), field);
    EXPECT_EQ(field->copyOfStringOfChildsWithUserFlags(kernel::kWordUserFlag, " "),
              QStringLiteral("www gnu org"));
    Node* text = record(records.value("o1"))->linkedNodes().front().neuron();
    EXPECT_EQ(text->copyOfStringOfChildsWithUserFlags(kernel::kWordUserFlag, " "),
              QStringLiteral("code on github com now github com"));

    // Written by the next flush; nothing is left to split after a reopen.
    ASSERT_TRUE(brain->flushContents());
    EXPECT_FALSE(net(4)->lookupWord(QStringLiteral("github.com")));
    brain.reset();
    openTextBrain(QStringLiteral("Search.zrBase2"));
    EXPECT_EQ(brain->verifyBrainAndDendriformPools(true, true), 0u);
    EXPECT_EQ(brain->splitJoinedWords(), 0u);
    EXPECT_EQ(findText(QStringLiteral("my report.txt")), (QStringList{"o4"}));
    for (const auto& c : cases)
        EXPECT_EQ(sorted(names(find(QString::fromUtf8(c.term)))), sorted(c.after)) << c.term;
}

// A word after 70,000 repeats of another is found, and the repeated word's
// records are as they were, in memory and after a reopen.
TEST_F(KernelSearch, AWordAfterTheMostALinkCountsIsFound)
{
    add("long", QStringLiteral("alpha ").repeated(70000) + QStringLiteral("beta omega"));
    add("short", "alpha gamma");
    const struct {
        const char* term;
        QStringList records;
    } cases[] = {
        {"omega", {"long"}},          {"\"beta omega\"", {"long"}}, {"\"alpha beta\"", {"long"}},
        {"alpha", {"long", "short"}}, {"alpha omega", {"long"}},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases)
            EXPECT_EQ(sorted(names(find(QString::fromUtf8(c.term)))), sorted(c.records))
                << c.term << " round " << round;
        ASSERT_TRUE(brain->flushContents());
        brain.reset();
        records.clear();
        openTextBrain(QStringLiteral("Search.zrBase2"));
        EXPECT_EQ(brain->verifyBrainAndDendriformPools(true, true), 0u);
    }
}

TEST_F(KernelSearch, ReopenedPackageIsSearchedTheSame)
{
    add("a", "first alpha beta");
    add("b", "second beta alpha");
    const QStringList before = names(find("\"alpha beta\" | second"));
    ASSERT_EQ(sorted(before), (QStringList{"a", "b"}));
    ASSERT_TRUE(brain->flushContents());
    brain.reset();
    brain = openBrain(path("Search.zrBase2"));
    ASSERT_TRUE(brain);
    for (int i = 1; i < 10; ++i) {
        net(i)->setAtomizeWords2Strings(true);
        net(i)->setAtomizeCaseInsensitive(true);
    }
    EXPECT_EQ(names(find("\"alpha beta\" | second")), before);
    EXPECT_EQ(sorted(names(find("alp*"))), (QStringList{"a", "b"}));
}

TEST_F(KernelSearch, CaseIsIgnoredInANetThatKeepsIt)
{
    // Net 0 keeps the case of its atoms.
    Net* records = net(0);
    records->setAtomizeWords2Strings(true);
    TestRecord* upper = makeRecord(*brain, "upper");
    TestRecord* lower = makeRecord(*brain, "lower");
    Net::AtomizeOptions options;
    options.wordMode = 0x94;
    options.stringMode = 0x94;
    ASSERT_TRUE(records->atomizeString("Alpha One", options)->connectChildToContainer(upper, 1));
    ASSERT_TRUE(records->atomizeString("alpha two", options)->connectChildToContainer(lower, 1));
    EXPECT_EQ(sorted(names(find("ALPHA", {}, {0}))), (QStringList{"lower", "upper"}));
    EXPECT_EQ(names(find("\"alpha one\"", {}, {0})), (QStringList{"upper"}));
}

TEST_F(KernelSearch, ShortWordsAndWordFlags)
{
    add("a", "ab abc abcd");
    FindQueryTermOptions options;
    options.minCharacters = 3;
    EXPECT_TRUE(find("ab", options).isEmpty());
    EXPECT_EQ(names(find("abc", options)), (QStringList{"a"}));
    // Atoms without the word flags are no words.
    options = {};
    options.wordFlags = 0x0100;
    EXPECT_TRUE(find("abc", options).isEmpty());
    options.wordFlags = 0;
    EXPECT_EQ(names(find("abc", options)), (QStringList{"a"}));
}

TEST_F(KernelSearchCorpus, KeysAdvanceOncePerSearch)
{
    key1 = 41;
    key2 = 0x20000;
    find("alpha");
    EXPECT_EQ(key1, 42u);
    EXPECT_EQ(key2, 0x20001u);
    find("\"broken");
    EXPECT_EQ(key1, 43u);
    EXPECT_EQ(key2, 0x20002u);
}

TEST_F(KernelSearch, ResetSearchKeysLeavesNoStaleMarks)
{
    TestRecord* group = makeGroup(*brain, "group");
    TestRecord* inside = add("inside", "word");
    TestRecord* outside = add("outside", "word");
    ASSERT_TRUE(childTable(group)->addRow(inside));
    auto findIn = [&](Node* scope) {
        NodeArray selection;
        selection.addObject(scope);
        FindQueryTermOptions options;
        options.selection = &selection;
        return sorted(names(find("word", options)));
    };
    // Near the end of the keys the selection's records are marked with the
    // last key values.
    key1 = 0x7FFFFFFD;
    EXPECT_EQ(findIn(inside), (QStringList{"inside"}));
    EXPECT_EQ(findIn(outside), (QStringList{"outside"}));
    // Keys that start again without a reset meet the old marks: a record
    // marked before looks taken already and drops out of the selection.
    key1 = 0x7FFFFFFD;
    EXPECT_EQ(findIn(group), QStringList{});
    // After resetSearchKeys nothing of the old searches is left.
    brain->resetSearchKeys();
    key1 = 0x7FFFFFFD;
    EXPECT_EQ(findIn(group), (QStringList{"inside"}));

    // The nets' marks: a phrase's verdict on a text is kept on the text's
    // atom under the net key. The same key again without a reset takes the
    // verdicts of the other phrase.
    add("ab", "a b");
    add("ba", "b a");
    key2 = 0x500;
    EXPECT_EQ(names(find("\"a b\"")), (QStringList{"ab"}));
    key2 = 0x500;
    EXPECT_EQ(names(find("\"b a\"")), (QStringList{"ab"}));
    for (int i = 0; i < brain->numberOfNets(); ++i)
        net(i)->resetSearchKeys();
    key2 = 0x500;
    EXPECT_EQ(names(find("\"b a\"")), (QStringList{"ba"}));
}

TEST_F(KernelSearch, SearchesWithoutKeysUseTheKernelsOwn)
{
    add("a", "alpha beta");
    TestRecord* group = makeGroup(*brain, "group");
    NodeArray selection;
    selection.addObject(group);
    FindQueryTermOptions options;
    options.brainKey = nullptr;
    options.netKey = nullptr;
    QList<Net*> nets{net(4)};
    EXPECT_EQ(names(Brain::neuralNets(nets, QueryTerms("\"alpha beta\""), options)),
              (QStringList{"a"}));
    options.selection = &selection;
    EXPECT_TRUE(Brain::neuralNets(nets, QueryTerms("alpha"), options).isEmpty());
    // The caller's keys are untouched.
    EXPECT_EQ(key1, 1u);
    EXPECT_EQ(key2, 0x10000u);
    // The path net's own form.
    EXPECT_EQ(names(net(4)->findQueryTerm(QueryTerms("beta"), {})), (QStringList{"a"}));
}

TEST_F(KernelSearch, StimulateNoLeavesSignalsAlone)
{
    TestRecord* a = add("a", "alpha");
    a->setSignal(-3.0f);
    FindQueryTermOptions options;
    options.stimulate = false;
    EXPECT_EQ(names(find("alpha", options)), (QStringList{"a"}));
    EXPECT_EQ(a->signal(), -3.0f);
    find("alpha");
    EXPECT_GT(a->signal(), 0.0f);
}

} // namespace
