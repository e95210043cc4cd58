// The kernel's analysis: stimulating a record's words and a free text,
// normalised signals, the operations on signal lists, picture resemblance,
// spelled-alike and context words, topics and the weight of a word.

#include "frameworks/kernel/Analysis.h"
#include "frameworks/kernel/Net.h"
#include "tests/kernel/TextBrainFixture.h"
#include "tests/support/TestSupport.h"

#include <cmath>

using namespace kerneltest;
using kernel::Net;
using kernel::Node;
using kernel::SignalList;
using kernel::Synapse;
using kernel::Zaro;

namespace {

class KernelAnalysis : public TextBrainTest {
protected:
    // Runs the scratch directory's set-up by name and then opens this suite's own brain file, so
    // every test starts from an empty text brain. The directory comes first because the file is
    // created in it.
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        openTextBrain(QStringLiteral("Analysis.zrBase2"));
    }
    Node* atomize(const QString& text) { return TextBrainTest::atomize(4, text); }
    TestRecord* add(const QString& name, const QString& text) { return addText(name, text); }
    // The text atom of a record: the first node it links in net 4, or null when it links none. The
    // stimulation starts from this atom, not from the record.
    static Node* textOf(TestRecord* row)
    {
        for (const Synapse& link : row->linkedNodes())
            if (link.neuron()->netID() == 4) return link.neuron();
        return nullptr;
    }
    // The word count of a record's text, handed to the normalisation as a callback. The cast holds
    // only for nodes that are TestRecords, so the function must be given rows and nothing else. A
    // row without a text counts 0 words.
    static quint32 wordsOf(Node* row, void*)
    {
        for (const Synapse& link : static_cast<TestRecord*>(row)->linkedNodes())
            if (link.neuron()->netID() == 4) return link.neuron()->numberOfSymbols();
        return 0;
    }
    // Doubles as a membership test, since null means the node is not in the list. The result
    // points into the list, so the list has to outlive it and stay unchanged while it is used.
    static const Synapse* entryFor(const SignalList& list, const Node* node)
    {
        for (const Synapse& entry : list)
            if (entry.neuron() == node) return &entry;
        return nullptr;
    }
};

TEST_F(KernelAnalysis, RecordTextReachesRecordsSharingItsWords)
{
    TestRecord* self = add("self", "river delta sediment flows into the delta");
    TestRecord* twin = add("twin", "river delta sediment flows into the delta");
    TestRecord* half = add("half", "sediment of a river basin and mountains");
    TestRecord* disjoint = add("disjoint", "orbit satellite telescope");
    disjoint->setScratchSignal(7.0f); // reached by nothing: left alone

    // No symbol handler and a limit of 0, so no word is reweighted and no reached record is
    // dropped for a low sigma.
    const std::optional<SignalList> rows = Zaro::stimulateAndFireSymbolsOfContainer(
        textOf(self), net(4), net(0), nullptr, nullptr, 0.0f);
    ASSERT_TRUE(rows);
    // The scratch signal of a record that was not reached keeps whatever it held before, so only
    // membership in the returned list tells whether a scratch value belongs to this run.
    EXPECT_EQ(entryFor(*rows, disjoint), nullptr);
    ASSERT_TRUE(entryFor(*rows, half));
    // Shared distinct words: river, sediment ("the", "into" ... are not in half).
    EXPECT_EQ(half->scratchCount(), 2u);
    // The text has seven words, but "delta" stands in it twice: the scratch count takes distinct
    // words, not occurrences.
    EXPECT_EQ(self->scratchCount(), 6u); // river delta sediment flows into the
    EXPECT_EQ(twin->scratchSignal(), self->scratchSignal());
    EXPECT_GT(self->scratchSignal(), half->scratchSignal());
    EXPECT_FLOAT_EQ(disjoint->scratchSignal(), 7.0f);
    // Sigma: idf x the smaller count, over the shared words.
    const quint32 records = net(0)->numberOfNeuronsOfType(kernel::RowType);
    const float river = Zaro::idf(net(4)->lookupWord("river"), records);
    const float sediment = Zaro::idf(net(4)->lookupWord("sediment"), records);
    // Both shared words stand once in either text, so the smaller count is 1 for each and the sum
    // is simply the two idf values.
    EXPECT_NEAR(half->scratchSignal(), river + sediment, 1e-5);

    // Signals are taken relative to the reference record, which therefore gets exactly 1, as does
    // a record with the same text. The callback supplies the word counts of the rows.
    const SignalList list = Zaro::normalizedSignalNeuronsWithStimulatedRows(
        *rows, self, &KernelAnalysis::wordsOf, nullptr, false);
    ASSERT_TRUE(entryFor(list, self) && entryFor(list, twin) && entryFor(list, half));
    EXPECT_FLOAT_EQ(entryFor(list, self)->signal(), 1.0f);
    EXPECT_FLOAT_EQ(entryFor(list, twin)->signal(), 1.0f);
    const float partial = entryFor(list, half)->signal();
    EXPECT_GT(partial, 0.0f);
    EXPECT_LT(partial, 1.0f);
    // The last argument shapes the signals by a square root: 0.25 would become 0.5, while 1 stays
    // 1. Weak matches are lifted and the order of the list is kept.
    const SignalList shaped = Zaro::normalizedSignalNeuronsWithStimulatedRows(
        *rows, self, &KernelAnalysis::wordsOf, nullptr, true);
    EXPECT_FLOAT_EQ(entryFor(shaped, half)->signal(), std::sqrt(partial));
    EXPECT_FLOAT_EQ(entryFor(shaped, self)->signal(), 1.0f);
}

TEST_F(KernelAnalysis, MissingContainerOrNetAnswersNothing)
{
    TestRecord* row = add("a", "alpha beta");
    // A missing input gives an empty optional, which a caller can tell apart from a list with no
    // entries.
    EXPECT_FALSE(Zaro::stimulateAndFireSymbolsOfContainer(nullptr, net(4), net(0), nullptr,
                                                          nullptr, 0.0f));
    EXPECT_FALSE(Zaro::stimulateAndFireSymbolsOfContainer(textOf(row), nullptr, net(0), nullptr,
                                                          nullptr, 0.0f));
    // An empty text is treated like a missing container. The three result pointers may be null
    // when the caller does not want the numbers.
    EXPECT_FALSE(Zaro::stimulateAndFireText(QString(), 1, net(4), net(0), 0.0f, nullptr, nullptr,
                                            nullptr));
}

TEST_F(KernelAnalysis, SymbolHandlerAndLimitShapeTheStimulation)
{
    TestRecord* self = add("self", "granite basalt quartz feldspar");
    TestRecord* one = add("one", "granite cliffs");
    TestRecord* three = add("three", "granite basalt quartz");
    // A handler that leaves out "granite": the record holding only it is
    // not reached.
    auto noGranite = [](Node* word, float weight, void*) {
        return word->string() == QLatin1String("granite") ? 0.0f : weight;
    };
    std::optional<SignalList> rows = Zaro::stimulateAndFireSymbolsOfContainer(
        textOf(self), net(4), net(0), noGranite, nullptr, 0.0f);
    ASSERT_TRUE(rows);
    EXPECT_EQ(entryFor(*rows, one), nullptr);
    // Of the three shared words only basalt and quartz are left: a weight of 0 takes a word out of
    // the count as well as out of the sigma.
    EXPECT_EQ(entryFor(*rows, three)->count(), 2u);
    // limit 0.5: records below half the text's own sigma are dropped.
    rows = Zaro::stimulateAndFireSymbolsOfContainer(textOf(self), net(4), net(0), nullptr,
                                                    nullptr, 0.5f);
    ASSERT_TRUE(rows);
    // "one" shares a single word of the four, and the commonest one, so it stays below half of the
    // text's own sigma. "three" shares three of them and stays above.
    EXPECT_EQ(entryFor(*rows, one), nullptr);
    EXPECT_TRUE(entryFor(*rows, three));
    EXPECT_TRUE(entryFor(*rows, self));
}

TEST_F(KernelAnalysis, FreeTextSetsReferenceUsedAndMaximum)
{
    TestRecord* glacier = add("glacier", "glacier moraine ice");
    add("desert", "dune sand wind");
    // The start values are ones the call cannot rightly produce here, so a result that is never
    // written shows up as a failure.
    quint32 reference = 99, used = 99;
    float maximum = -1.0f;
    const std::optional<SignalList> rows =
        Zaro::stimulateAndFireText("Glacier ice, ice and unheardofword x", 2, net(4), net(0), 0.0f,
                                   &reference, &used, &maximum);
    ASSERT_TRUE(rows);
    // Six words less "x" leave five. Words the net does not know still count towards the
    // reference, so unknown words can weigh on the normalisation.
    EXPECT_EQ(reference, 5u); // "x" is below the minimum length
    EXPECT_EQ(used, 3u);      // glacier, ice, ice: "and" is not in the net
    const quint32 records = net(0)->numberOfNeuronsOfType(kernel::RowType);
    const float expected = Zaro::idf(net(4)->lookupWord("glacier"), records) +
                           2 * Zaro::idf(net(4)->lookupWord("ice"), records);
    // The maximum is the sigma of a record holding every used word as often as the text does,
    // hence "ice" counted twice.
    EXPECT_NEAR(maximum, expected, 1e-5);
    ASSERT_EQ(rows->size(), 1);
    EXPECT_EQ(rows->at(0).neuron(), glacier);
    // A free text has no record to compare with, so this overload takes the reference count and
    // the maximum that the stimulation wrote.
    const SignalList list = Zaro::normalizedSignalNeuronsWithStimulatedRows(
        *rows, reference, maximum, &KernelAnalysis::wordsOf, nullptr, false);
    ASSERT_EQ(list.size(), 1);
    // glacier holds one "ice" of the two: below 1, above a half.
    EXPECT_GT(list.at(0).signal(), 0.5f);
    // Glacier and ice each stand in one record and so have the same idf. By sigma alone the record
    // reaches two of three parts, about 0.67.
    EXPECT_LT(list.at(0).signal(), 1.0f);
}

// ------------------------------------------------------------ signal lists

struct LimitCase {
    const char* name;
    // Lowest signal that is kept; an entry exactly at it stays.
    float signal;
    // Entries to keep even if they lie below the threshold; 0 asks for none.
    quint32 minimum;
    // Upper bound on the entries kept; 0 means no bound.
    quint32 maximum;
    QList<float> kept;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SignalListLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SignalListLimit, KeepsTheChosenEntriesBestFirst)
{
    const LimitCase& c = GetParam();
    SignalList list;
    // Unsorted on purpose, with a tie at 0.5 and one zero, so that order, equal signals and the
    // zero rule are all exercised.
    const QList<float> given{0.2f, 0.9f, 0.0f, 0.5f, 0.7f, 0.5f, 0.1f};
    for (float s : given)
        list.addNeuron(nullptr, s);
    // Sorts and cuts the list in place. With threshold 0.8 and minimum 3, only 0.9 passes by
    // itself; 0.7 and one of the two 0.5 entries are then added to reach three.
    list.limitSignalNeuronsToSignal(c.signal, c.minimum, c.maximum);
    QList<float> kept;
    for (const Synapse& e : list)
        kept << e.signal();
    // Exact comparison is right here: the signals are only selected and moved, never computed.
    EXPECT_EQ(kept, c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalListLimit,
    ::testing::Values(
        LimitCase{"ThresholdOnly", 0.5f, 0, 0, {0.9f, 0.7f, 0.5f, 0.5f}},
        LimitCase{"ThresholdIsInclusive", 0.7f, 0, 0, {0.9f, 0.7f}},
        LimitCase{"MaximumCuts", 0.1f, 0, 2, {0.9f, 0.7f}},
        LimitCase{"MinimumFillsBelowThreshold", 0.8f, 3, 0, {0.9f, 0.7f, 0.5f}},
        LimitCase{"MinimumNeverTakesZero", 0.95f, 10, 0, {0.9f, 0.7f, 0.5f, 0.5f, 0.2f, 0.1f}},
        LimitCase{"MaximumWinsOverMinimum", 0.0f, 10, 3, {0.9f, 0.7f, 0.5f}},
        LimitCase{"MinimumBelowReachingChangesNothing", 0.5f, 2, 20, {0.9f, 0.7f, 0.5f, 0.5f}},
        LimitCase{"NothingReaches", 1.5f, 0, 0, {}}),
    zarotest::ParamName());

struct QualityCase {
    const char* name;
    QList<float> given;
    // Expected rating when the list is judged as proposals, where a close second lowers the
    // result.
    float proposals;
    // Expected rating when the list is judged as shown, where the best entries are averaged.
    float shown;
};
void PrintTo(const QualityCase& c, std::ostream* os)
{
    *os << c.name;
}

class SignalListQuality : public ::testing::TestWithParam<QualityCase> {};

TEST_P(SignalListQuality, RatesTheListInTheUnitRange)
{
    const QualityCase& c = GetParam();
    SignalList list;
    for (float s : c.given)
        list.addNeuron(nullptr, s);
    // The cases fit the best signal less half of the second: 0.8 and 0.2 give 0.8 - 0.1 = 0.7,
    // while a tie at 0.6 gives 0.3.
    EXPECT_NEAR(list.evaluateQualityOfSignals(true), c.proposals, 1e-6);
    // The cases fit the mean of the best three, or of all when there are fewer: 0.9, 0.5 and 0.3
    // give 1.7 / 3, and the 0.1 is ignored.
    EXPECT_NEAR(list.evaluateQualityOfSignals(false), c.shown, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalListQuality,
    ::testing::Values(
        QualityCase{"Empty", {}, 0.0f, 0.0f},
        QualityCase{"OneSure", {1.0f}, 1.0f, 1.0f},
        QualityCase{"ClearWinnerBeatsATie", {0.8f, 0.2f}, 0.7f, 0.5f},
        QualityCase{"TieHalvesTheWinner", {0.6f, 0.6f}, 0.3f, 0.6f},
        QualityCase{"OrderDoesNotMatter", {0.1f, 0.3f, 0.9f, 0.5f}, 0.65f, 1.7f / 3.0f},
        QualityCase{"SignalsAboveOneAndNegativeAreClamped", {4.0f, -2.0f}, 1.0f, 0.5f},
        QualityCase{"NotANumberCountsAsNothing", {std::nanf(""), 0.4f}, 0.4f, 0.2f}),
    zarotest::ParamName());

TEST(SignalLists, SortReshapeDivideAndJoin)
{
    SignalList list;
    int a = 0, b = 0, c = 0;
    // The addresses of three ints stand in for nodes. They serve as identities only and must never
    // be dereferenced, so this test can use just those list operations that leave the nodes alone.
    auto* na = reinterpret_cast<Node*>(&a);
    auto* nb = reinterpret_cast<Node*>(&b);
    auto* nc = reinterpret_cast<Node*>(&c);
    list.addNeuron(na, 0.25f, 3);
    list.addNeuron(nb, 0.64f);
    list.addNeuron(nc, 0.25f);
    list.sortSignalNeuronsDescending();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0).neuron(), nb);
    EXPECT_EQ(list.at(1).neuron(), na); // equal signals keep their order
    EXPECT_EQ(list.at(1).count(), 3u);
    // Replaces each signal by its square root: 0.64 becomes 0.8 and 0.25 becomes 0.5.
    list.makeNonLinearSignalNeurons();
    EXPECT_FLOAT_EQ(list.at(0).signal(), 0.8f);
    EXPECT_FLOAT_EQ(list.at(1).signal(), 0.5f);
    list.divSignalNeurons(2.0f);
    EXPECT_FLOAT_EQ(list.at(0).signal(), 0.4f);
    list.divSignalNeurons(0.0f); // no change, no infinity
    EXPECT_FLOAT_EQ(list.at(0).signal(), 0.4f);
    SignalList other;
    other.addNeuron(na, 0.9f);
    list.joinWithSignalNeurons(other);
    ASSERT_EQ(list.size(), 4);
    // The node is now in the list twice: joining does not merge entries of the same node.
    EXPECT_EQ(list.at(3).neuron(), na); // appended, not re-sorted
}

// ------------------------------------------------------------ pictures

QByteArray characteristic(uchar r, uchar g, uchar b, int noise = 0)
{
    // Four bytes of tag and then 32 x 32 pixels of three bytes each, 3076 bytes in all.
    QByteArray data = QByteArrayLiteral("ZIC1");
    for (int i = 0; i < 32 * 32; ++i) {
        // A repeatable spread from -noise to +noise. With noise 12 the first three pixels get -12,
        // 0 and 12. Being free of randomness, equal arguments give equal bytes, which the
        // same-atom check relies on.
        const int n = noise ? (i * 37 % (2 * noise + 1)) - noise : 0;
        // Without the clamp, -12 on a black pixel would wrap to 244, nearly white.
        data.append(char(std::clamp(int(r) + n, 0, 255)));
        data.append(char(std::clamp(int(g) + n, 0, 255)));
        data.append(char(std::clamp(int(b) + n, 0, 255)));
    }
    return data;
}

TEST_F(KernelAnalysis, PicturesScoreByTheirCharacteristics)
{
    Node* black = net(7)->createNeuronWithData(characteristic(0, 0, 0));
    Node* white = net(7)->createNeuronWithData(characteristic(255, 255, 255));
    Node* grey = net(7)->createNeuronWithData(characteristic(128, 128, 128));
    // Negative noise is clamped away on black, so fewer than half of the pixels differ, and by at
    // most 12 of 255.
    Node* nearBlack = net(7)->createNeuronWithData(characteristic(0, 0, 0, 12));
    // The right tag with too few pixel bytes: it must score 0 rather than be read past its end.
    Node* broken = net(7)->createNeuronWithData(QByteArrayLiteral("ZIC1short"));
    ASSERT_TRUE(black && white && grey && nearBlack && broken);
    // A copy of the same pixels is the same atom; a second list entry of it
    // scores as the picture itself.
    EXPECT_EQ(net(7)->createNeuronWithData(characteristic(0, 0, 0)), black);

    const QList<Node*> all{black, white, grey, nearBlack, broken, black};
    Zaro::stimulateImageCharacteristics(black, all, false);
    EXPECT_FLOAT_EQ(black->scratchSignal(), 1.0f);
    EXPECT_NEAR(white->scratchSignal(), 0.0f, 1e-6);
    // The resemblance falls with the cube of the difference: 128 of 255 leaves 0.498, and its cube
    // is about 0.124.
    EXPECT_NEAR(grey->scratchSignal(), std::pow(1.0 - 128.0 / 255.0, 3), 1e-5);
    EXPECT_GT(nearBlack->scratchSignal(), 0.9f);
    EXPECT_LT(nearBlack->scratchSignal(), 1.0f);
    EXPECT_FLOAT_EQ(broken->scratchSignal(), 0.0f);

    // The last argument scales the scores so that the best picture of the list gets 1. White and
    // near-black lie almost equally far from grey, so the check takes whichever is larger.
    Zaro::stimulateImageCharacteristics(grey, {white, nearBlack}, true);
    EXPECT_FLOAT_EQ(std::max(white->scratchSignal(), nearBlack->scratchSignal()), 1.0f);
}

// ------------------------------------------------------------ words

TEST_F(KernelAnalysis, SpelledAlikeWords)
{
    add("a", "color colour collar cooler Colorado dolor");
    auto spelled = [&](const QString& word, float above) {
        QStringList words;
        for (const Synapse& e : Zaro::lookupStringsWithAnalogyToString(net(4), word, 9, above,
                                                                       kernel::kWordUserFlag)) {
            EXPECT_GE(e.signal(), above);
            words << e.neuron()->string();
        }
        return words;
    };
    // Best first, equal analogies by their string: 1, 5/6, 4/5, 2/3, 2/3, 5/8.
    EXPECT_EQ(spelled("color", 0.6f),
              QStringList({"color", "colour", "dolor", "collar", "cooler", "colorado"}));
    // The word is matched without regard to case. At 0.7 the analogies 5/6 and 4/5 pass, and 2/3
    // does not.
    EXPECT_EQ(spelled("COLOR", 0.7f), QStringList({"color", "colour", "dolor"}));
    // One edit in six letters already gives 5/6, about 0.83, so 0.9 leaves only the word itself.
    EXPECT_EQ(spelled("colour", 0.9f), QStringList({"colour"}));
    EXPECT_FLOAT_EQ(Zaro::stringAnalogy(u"colour", u"color"), 1.0f - 1.0f / 6.0f);
    EXPECT_TRUE(spelled("", 0.0f).isEmpty());
}

TEST_F(KernelAnalysis, ContextWordsSkipExcludedRecords)
{
    add("1", "tide harbour boat");
    add("2", "tide harbour anchor");
    TestRecord* hidden = add("3", "tide secretword");
    // The mark that the calls below exclude by; the flags callback reads it from the record during
    // the call.
    hidden->number = 0x8000;
    add("4", "mountain goat");
    auto flags = [](Node* row, void*) { return static_cast<TestRecord*>(row)->number; };
    // The guard keeps the square root away from negative values and maps them to 0.
    auto root = [](float a) { return a > 0.0f ? std::sqrt(a) : 0.0f; };
    Node* tide = net(4)->lookupWord("tide");
    const SignalList list = Zaro::neuronsWithUserFlags(net(4), kernel::kWordUserFlag, 0x8000,
                                                       false, tide, 0.1f, root, nullptr, flags,
                                                       nullptr);
    QStringList words;
    for (const Synapse& e : list)
        words << e.neuron()->string();
    ASSERT_FALSE(words.isEmpty());
    EXPECT_EQ(words.at(0), "harbour"); // in both records read
    EXPECT_TRUE(words.contains("boat"));
    EXPECT_FALSE(words.contains("secretword"));
    EXPECT_FALSE(words.contains("tide"));
    // Record 4 does not hold "tide", so none of its words is a context word.
    EXPECT_FALSE(words.contains("goat"));
    // harbour: 2 shared records of 2 read, in 2 fields: a = 1, sqrt 1.
    EXPECT_FLOAT_EQ(list.at(0).signal(), 1.0f);
    // Without the row test the hidden record counts too.
    const SignalList all = Zaro::neuronsWithUserFlags(net(4), kernel::kWordUserFlag, 0x8000,
                                                      false, tide, 0.1f, root, nullptr, nullptr,
                                                      nullptr);
    bool found = false;
    for (const Synapse& e : all)
        found |= e.neuron()->string() == "secretword";
    EXPECT_TRUE(found);
}

TEST_F(KernelAnalysis, TopicsHonourTheHandlerAndTheirBound)
{
    QStringList words;
    // 400 distinct words of five characters, each used once: more than the bound of 250, so the
    // cut is really tested.
    for (int i = 0; i < 400; ++i)
        words << QStringLiteral("w%1x").arg(i, 3, 10, QLatin1Char('0'));
    words << "zz" << "zz" << "zz";
    TestRecord* row = add("many", words.join(' '));
    // Weight 0 removes a word from the topics, here "zz", which would otherwise win by its three
    // occurrences.
    auto noShort = [](Node*, quint32 length, float weight, void*) {
        return length < 3 ? 0.0f : weight;
    };
    const SignalList topics = Zaro::getTopicsOfContainer(textOf(row), noShort, nullptr, 1.0f, 250);
    EXPECT_EQ(topics.size(), 250);
    for (const Synapse& e : topics)
        EXPECT_NE(e.neuron()->string(), "zz");
    // Topics are scaled so that the best one has signal 1.
    EXPECT_FLOAT_EQ(topics.at(0).signal(), 1.0f);
    // Without the handler "zz" (three times) is the best topic.
    const SignalList plain = Zaro::getTopicsOfContainer(textOf(row), nullptr, nullptr, 1.0f, 250);
    EXPECT_EQ(plain.at(0).neuron()->string(), "zz");
    EXPECT_TRUE(Zaro::getTopicsOfContainer(nullptr, nullptr, nullptr, 1.0f, 250).isEmpty());
}

TEST_F(KernelAnalysis, TopicsJoinAlikeWordsBelowTheCombineBound)
{
    TestRecord* row = add("a", "colour color colour grain");
    const SignalList separate = Zaro::getTopicsOfContainer(textOf(row), nullptr, nullptr, 1.0f, 10);
    EXPECT_EQ(separate.size(), 3);
    // The analogy of "colour" and "color" is 5/6, about 0.83. That reaches 0.8, so the two become
    // one topic, led by the more frequent spelling; a bound of 1 keeps them apart.
    const SignalList joined = Zaro::getTopicsOfContainer(textOf(row), nullptr, nullptr, 0.8f, 10);
    ASSERT_EQ(joined.size(), 2);
    EXPECT_EQ(joined.at(0).neuron()->string(), "colour");
}

TEST_F(KernelAnalysis, SymbolWeightCountsAsADirectCount)
{
    add("1", "lichen moss lichen");
    add("2", "lichen fern");
    add("3", "lichen moss lichen"); // the same field as record 1
    add("4", "lichen");             // the field is the word itself
    Node* lichen = net(4)->lookupWord("lichen");
    quint32 global = 0, parents = 0, length = 0;
    const float weight = Zaro::localSymbolWeight(lichen, 2, 0.0, &global, &parents, &length, 17);
    // Directly: 2 + 1 + 2 + 1 occurrences in the four records' fields.
    EXPECT_EQ(global, 6u);
    EXPECT_EQ(parents, 3u); // the shared field, "lichen fern", record 4
    // The letters of "lichen". That the occurrences also come to 6 is a coincidence.
    EXPECT_EQ(length, 6u);
    // The last argument is left on the node as its scratch index.
    EXPECT_EQ(lichen->scratchIndex(), 17u);
    EXPECT_GT(weight, 0.0f);
    // With everything else equal, a larger third argument lowers the weight. The result pointers
    // may be null.
    const float later = Zaro::localSymbolWeight(lichen, 2, 1.0, nullptr, nullptr, nullptr, 17);
    EXPECT_LT(later, weight);
    EXPECT_FLOAT_EQ(Zaro::localSymbolWeight(nullptr, 2, 0.0, &global, &parents, &length, 1), 0.0f);
    // A null word also clears the results, so the 6 from the first call does not linger.
    EXPECT_EQ(global, 0u);
}

} // namespace
