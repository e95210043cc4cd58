// The database's analysis: see-also and its thresholds and exclusions,
// classification from given signals, automatic classification, automatic
// grouping, topics, the concordance, similar and context words; and the
// quality of see-also and classification on a labelled corpus.

#include "Zaro/database/KBase2Classify.h"
#include "Zaro/database/ProgressHandler.h"
#include "tests/database/CreateTestSupport.h"

#include <cmath>
#include <random>

using createtest::CreateTest;
using kernel::SignalList;

namespace {

// Returns a four-byte tag followed by 32 * 32 * 3 = 3072 equal bytes. Two characteristics differ
// only by their level, so the tests set how alike two pictures are through the distance of their
// levels: 40 and 42 are a match, 10 and 250 are not.
QByteArray characteristic(uchar level)
{
    QByteArray data = QByteArrayLiteral("ZIC1");
    data.append(QByteArray(32 * 32 * 3, char(level)));
    return data;
}

class Classify : public CreateTest {
protected:
    // The analysis kernel is set on the class, not on one database, and a test may install one
    // that lives on its own stack. It is reset here, also after a failed ASSERT, before the base
    // class tears down, so that neither that step nor the next test reaches a kernel that is gone.
    void TearDown() override
    {
        KBase2::setAnalysisKernel(nullptr);
        CreateTest::TearDown();
    }
    // Without a parent the group hangs directly below the root, which makes groups created this
    // way unrelated to each other. The classification rules depend on that relation.
    KRecord* group(const QString& name, KRecord* parent = nullptr)
    {
        return kbase->createGroupNamed(name, QString(), QString(), parent ? parent : root);
    }
    // A picture without words, its characteristic all of one grey level.
    KRecord* picture(uchar level, KRecord* parent = nullptr)
    {
        KRecord* record = dbtest::DatabaseTest::makeRecord(*kbase, PictureType);
        // ASSERT macros return void and cannot be used in a function with a result, so a failure
        // is recorded here and null is returned. Callers check the pointer themselves.
        EXPECT_TRUE(record);
        if (!record) return nullptr;
        // The net that creates the neuron and the field that receives it must have the same index,
        // 7.
        record->setField(kbase->netAtIndex(7)->createNeuronWithData(characteristic(level)), 7);
        EXPECT_TRUE(addChild(parent ? parent : root, record));
        return record;
    }
    // Finds an entry by the identity of its node, not by its text. The result points into the list
    // and is valid only while that list lives; a temporary list will do within one expression.
    // Null means either no list or no such entry, so a test for absence proves something only once
    // the list itself is known to exist.
    static const kernel::Synapse* entryFor(const std::optional<SignalList>& list, const void* node)
    {
        if (!list) return nullptr;
        for (const kernel::Synapse& e : *list)
            if (e.neuron() == node) return &e;
        return nullptr;
    }
    // Keeps the order of the entries and does not sort them. Callers that stand in for a ranked
    // list have to write the entries from the strongest down.
    static SignalList signalsOf(QList<std::pair<KRecord*, float>> entries)
    {
        SignalList list;
        for (const auto& [record, signal] : entries)
            list.addNeuron(record, signal);
        return list;
    }
};

// ------------------------------------------------------------ see-also

TEST_F(Classify, SeeAlsoOfARecordWritesItsThreshold)
{
    // The text record and the picture each get one similar partner, while the third record has
    // neither text nor a characteristic and can match nothing.
    KRecord* text = textRecord("glacier moraine crevasse ice sheet");
    textRecord("glacier moraine ice field");
    KRecord* pic = picture(40);
    picture(42);
    KRecord* neither = dbtest::DatabaseTest::makeRecord(*kbase, PictureType);
    ASSERT_TRUE(text && pic && neither);

    // No threshold is negative, so -1 shows whether the call has written the limit. It is set
    // again before each call for the same reason.
    float limit = -1.0f;
    std::optional<SignalList> list = kbase->seeAlsoForRecord(text, 10, 0, &limit, true);
    EXPECT_FLOAT_EQ(limit, 0.25f);
    ASSERT_TRUE(list);
    ASSERT_GE(list->size(), 1);
    for (const kernel::Synapse& e : *list)
        EXPECT_GE(e.signal(), 0.25f);

    limit = -1.0f;
    list = kbase->seeAlsoForRecord(pic, 10, 0, &limit, true);
    EXPECT_FLOAT_EQ(limit, 0.55f);
    ASSERT_TRUE(list);
    // The one entry is the picture of level 42; the picture asked about is not listed.
    EXPECT_EQ(list->size(), 1);

    // With nothing to compare, the limit is still written, as 1.0, although no list comes back. A
    // null record is answered in the same way.
    limit = -1.0f;
    EXPECT_FALSE(kbase->seeAlsoForRecord(neither, 10, 0, &limit, true));
    EXPECT_FLOAT_EQ(limit, 1.0f);
    limit = -1.0f;
    EXPECT_FALSE(kbase->seeAlsoForRecord(nullptr, 10, 0, &limit, true));
    EXPECT_FLOAT_EQ(limit, 1.0f);
    // The short form uses a limit of its own.
    EXPECT_TRUE(kbase->seeAlsoForRecord(text));
    EXPECT_FALSE(kbase->seeAlsoForRecord(neither));
}

TEST_F(Classify, SeeAlsoExcludesFlaggedRecordsOnlyWithALimit)
{
    KRecord* self = textRecord("volcano lava magma eruption");
    // It shares three of the four words with the other record, so it would be found if it were not
    // flagged.
    KRecord* hidden = textRecord("volcano lava magma crater");
    ASSERT_TRUE(self && hidden);
    ASSERT_TRUE(hidden->setExcludeFromSeeAlso(true));
    // The same question is asked with and without a limit pointer; the flagged record is missing
    // from the first answer and present in the second.
    float limit = 0.0f;
    EXPECT_EQ(entryFor(kbase->seeAlsoForRecord(self, 10, 0, &limit, true), hidden), nullptr);
    EXPECT_TRUE(entryFor(kbase->seeAlsoForRecord(self, 0, 0, nullptr, false), hidden));
    // The string form: 0.33 whatever the limit held; without a pointer the
    // whole list, sorted, with the flagged record.
    limit = 0.9f;
    std::optional<SignalList> list = kbase->seeAlsoForString("volcano lava magma", 10, 0, &limit, true);
    EXPECT_FLOAT_EQ(limit, 0.33f);
    ASSERT_TRUE(list);
    EXPECT_EQ(entryFor(list, hidden), nullptr);
    EXPECT_TRUE(entryFor(list, self));
    list = kbase->seeAlsoForString("volcano lava magma eruption", 10, 0, nullptr, true);
    // Both records are expected: the first has all four words of the text, the flagged one only
    // three, which is why it ranks second.
    ASSERT_TRUE(list && list->size() == 2);
    EXPECT_TRUE(entryFor(list, hidden));
    EXPECT_EQ(list->at(0).neuron(), self);
    EXPECT_GE(list->at(0).signal(), list->at(1).signal());
    EXPECT_FALSE(kbase->seeAlsoForString(QString()));
    // Unknown words count against the text: half of them known halves it.
    const std::optional<SignalList> known = kbase->seeAlsoForString("eruption", 0, 0, nullptr, false);
    // Only the order of the two signals is checked, not the exact factor.
    const std::optional<SignalList> half =
        kbase->seeAlsoForString("eruption zzunknown", 0, 0, nullptr, false);
    ASSERT_TRUE(entryFor(known, self) && entryFor(half, self));
    EXPECT_LT(entryFor(half, self)->signal(), entryFor(known, self)->signal());
}

TEST_F(Classify, PictureSeeAlsoSkipsRecordsWithWords)
{
    KRecord* pic = picture(10);
    KRecord* pdf = picture(10);
    // The characteristic equals that of the picture asked about, so the word count alone keeps
    // this record out of the list.
    pdf->setNumberOfWords(12); // a picture kind with text
    KRecord* hidden = picture(11);
    // Level 11 is next to 10, so this record too is left out for its flag and not for lack of
    // likeness.
    hidden->setExcludeFromSeeAlso(true);
    float limit = 0.0f;
    KRecord* twin = picture(10);
    const std::optional<SignalList> list = kbase->seeAlsoForImage(pic, &limit);
    EXPECT_FLOAT_EQ(limit, 0.55f);
    EXPECT_TRUE(entryFor(list, twin));
    EXPECT_FALSE(entryFor(list, pdf));
    EXPECT_FALSE(entryFor(list, hidden));
    EXPECT_FALSE(kbase->seeAlsoForImageCharacteristic(nullptr, nullptr, &limit, true));
    // A candidate array that is given but empty leaves nothing to compare, so no list comes back
    // although an equal picture exists in the database.
    const kernel::NodeArray none;
    EXPECT_FALSE(kbase->seeAlsoForImageCharacteristic(pic->imageCharacteristicField(), &none,
                                                      &limit, true));
}

TEST_F(Classify, ARecordIsNoSeeAlsoOfItsOwn)
{
    KRecord* text = textRecord("fjord glacier moraine meltwater");
    KRecord* alike = textRecord("fjord glacier moraine valley");
    KRecord* pic = picture(70);
    // An equal picture shares the characteristic: it is a see-also all the same.
    KRecord* twin = picture(70);
    ASSERT_TRUE(text && alike && pic && twin);
    struct Case {
        const char* name;
        KRecord* record;
        KRecord* similar;
    };
    // Text and pictures go through the same checks: the short form, the form with a limit, and the
    // form without one. All three lists are built before the inner loop starts.
    for (const Case& c : {Case{"text", text, alike}, Case{"picture", pic, twin}}) {
        SCOPED_TRACE(c.name);
        float limit = 0.0f;
        for (const std::optional<SignalList>& list :
             {kbase->seeAlsoForRecord(c.record),
              kbase->seeAlsoForRecord(c.record, 10, 0, &limit, true),
              kbase->seeAlsoForRecord(c.record, 0, 0, nullptr, false)}) {
            // The list must exist first, because entryFor also answers null for a missing list and
            // the next check would then pass without meaning.
            ASSERT_TRUE(list);
            EXPECT_FALSE(entryFor(list, c.record));
            EXPECT_TRUE(entryFor(list, c.similar));
        }
        // The list the classification shows beside its groups.
        std::optional<SignalList> seeAlso;
        kbase->classifyRecord(c.record, nullptr, 10, 20, &limit, &seeAlso);
        ASSERT_TRUE(seeAlso);
        EXPECT_FALSE(entryFor(seeAlso, c.record));
        EXPECT_TRUE(entryFor(seeAlso, c.similar));
    }
}

// ------------------------------------------------------------ classification

TEST_F(Classify, ClassificationRulesFromGivenSignals)
{
    // Sub lies inside Rocks and the other groups stand side by side. Record a is in both Sub and
    // Other, so its one signal can count for Sub, Rocks and Other.
    KRecord* rocks = group("Rocks");
    KRecord* hiddenGroup = group("Hidden");
    KRecord* own = group("Own");
    KRecord* sub = group("Sub", rocks);
    KRecord* other = group("Other");
    ASSERT_TRUE(hiddenGroup->setExcludeFromClassification(true));
    KRecord* r = textRecord("granite", own);
    KRecord* a = textRecord("basalt", sub);
    KRecord* b = textRecord("quartz", rocks);
    KRecord* excluded = textRecord("gneiss", other);
    KRecord* inHidden = textRecord("slate", hiddenGroup);
    ASSERT_TRUE(excluded->setExcludeFromClassification(true));
    // a is a replicant in "Other" too.
    ASSERT_TRUE(addChild(other, a));

    // The record to classify has the strongest signal, 1.0, as it would when it finds itself. It
    // must still not vote for its own group, and the two 0.9 signals must not count either, one
    // for the record's flag and one for its group's.
    const SignalList seen = signalsOf(
        {{r, 1.0f}, {a, 0.8f}, {b, 0.4f}, {excluded, 0.9f}, {inHidden, 0.9f}});
    float limit = -1.0f;
    std::optional<SignalList> seeAlso;
    const std::optional<SignalList> ranked =
        kbase->_classifySeeResults(seen, r, nullptr, 0, 0, &limit, &seeAlso);
    EXPECT_FLOAT_EQ(limit, 0.15f);
    ASSERT_TRUE(ranked);
    EXPECT_FALSE(entryFor(ranked, own));         // only the record itself is there
    EXPECT_FALSE(entryFor(ranked, hiddenGroup)); // excluded group
    // "Other": a votes (0.8) over its count of one text record (a; the
    // excluded record counts 0): avg 0.8, max 0.8.
    ASSERT_TRUE(entryFor(ranked, other));
    // With one voter, average and maximum are both 0.8, so weighting them changes nothing and the
    // result is the root of 0.8, about 0.894.
    EXPECT_NEAR(entryFor(ranked, other)->signal(), std::sqrt(0.8), 1e-5);
    // "Sub": a alone, the same.
    ASSERT_TRUE(entryFor(ranked, sub));
    // "Rocks": a (through Sub) and b: n = 2, avg 0.6, max 0.8.
    const double q = (0.6 * std::sqrt(2.0) + 0.8) / (std::sqrt(2.0) + 1.0);
    ASSERT_TRUE(entryFor(ranked, rocks));
    EXPECT_NEAR(entryFor(ranked, rocks)->signal(), std::sqrt(q), 1e-5);
    // The root is never a candidate.
    EXPECT_FALSE(entryFor(ranked, root));
    for (qsizetype i = 1; i < ranked->size(); ++i)
        EXPECT_GE(ranked->at(i - 1).signal(), ranked->at(i).signal());
    // The list for display: non-linear, from 0.25.
    ASSERT_TRUE(seeAlso);
    EXPECT_TRUE(entryFor(seeAlso, a));
    EXPECT_NEAR(entryFor(seeAlso, a)->signal(), std::sqrt(0.8f), 1e-6);

    // The see-also list still holds the entries of the call before; an empty input must clear it
    // as well as give no ranking. The last call shows that both output pointers may be null.
    EXPECT_FALSE(kbase->_classifySeeResults(SignalList(), r, nullptr, 0, 0, &limit, &seeAlso));
    EXPECT_FALSE(seeAlso);
    EXPECT_FALSE(kbase->_classifySeeResults(std::nullopt, r, nullptr, 0, 0, nullptr, nullptr));
}

TEST_F(Classify, PictureClassificationDampsDistantAncestors)
{
    // Four nested groups with the similar picture in the innermost, so one signal of 0.8 climbs
    // through each of them. The signals are given by hand; the grey levels play no part.
    KRecord* g1 = group("G1");
    KRecord* g2 = group("G2", g1);
    KRecord* g3 = group("G3", g2);
    KRecord* g4 = group("G4", g3);
    KRecord* pic = picture(1);
    KRecord* similar = picture(2, g4);
    float limit = 0.0f;
    const std::optional<SignalList> ranked = kbase->_classifySeeResults(
        signalsOf({{pic, 1.0f}, {similar, 0.8f}}), pic, nullptr, 0, 0, &limit, nullptr);
    EXPECT_FLOAT_EQ(limit, 0.35f);
    // Levels: G4 1, G3 2, G2 3, G1 4 (d = 2: one damping), the root 5.
    auto expected = [](double m) { return std::sqrt((0.8 * 0.8 + m * m) / 2.0); };
    EXPECT_NEAR(entryFor(ranked, g4)->signal(), expected(0.8), 1e-5);
    EXPECT_NEAR(entryFor(ranked, g2)->signal(), expected(0.8), 1e-5);
    EXPECT_NEAR(entryFor(ranked, g1)->signal(), expected(0.8 * 0.95), 1e-5);
}

// ------------------------------------------------------------ automatic classification

struct AutoCase {
    const char* name;
    QList<float> ranks; // signals of groups G0, G1, ... (none related)
    float limit;
    int answer; // the first n groups, -1: no answer
};
// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// AutoCase. Failures then print the name of the case in place of raw bytes.
void PrintTo(const AutoCase& c, std::ostream* os)
{
    *os << c.name;
}

class AutoClassify : public Classify, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(AutoClassify, DecidesFromTheRankedList)
{
    const AutoCase& c = GetParam();
    QList<KRecord*> groups;
    SignalList ranked;
    for (int i = 0; i < c.ranks.size(); ++i) {
        // The groups are siblings below the root, so the rule for related groups does not come
        // into play here.
        groups << group(QStringLiteral("G%1").arg(i));
        ranked.addNeuron(groups.last(), c.ranks[i]);
    }
    float limit = c.limit;
    // The record can be null because the ranked list is handed in and nothing has to be classified
    // first.
    const std::optional<QList<KRecord*>> answer =
        kbase->autoClassifyRecord(nullptr, &ranked, &limit);
    // No answer is an empty optional, which is different from an answer with an empty list.
    if (c.answer < 0) {
        EXPECT_FALSE(answer);
    } else {
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, groups.mid(0, c.answer));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoClassify,
    ::testing::Values(AutoCase{"CloseSecondIsAdded", {0.5f, 0.48f}, 0.15f, 2},
                      AutoCase{"ClearGapAfterTwo", {0.5f, 0.48f, 0.40f}, 0.15f, 2},
                      AutoCase{"UnclearGapAfterTwo", {0.5f, 0.48f, 0.45f}, 0.15f, -1},
                      AutoCase{"ClearGapAfterOne", {0.5f, 0.30f}, 0.15f, 1},
                      AutoCase{"UnclearGapAfterOne", {0.5f, 0.47f}, 0.15f, -1},
                      AutoCase{"SingleEntry", {0.2f}, 0.15f, 1},
                      AutoCase{"FirstBelowTheLimit", {0.1f, 0.05f}, 0.15f, -1},
                      AutoCase{"StrongFirstAdmitsWithinTenPercent", {1.0f, 0.91f, 0.5f}, 0.15f, 2},
                      AutoCase{"EmptyList", {}, 0.15f, -1}),
    zarotest::ParamName());

TEST_F(Classify, AutoClassifyStopsAtARelatedGroup)
{
    KRecord* parent = group("Parent");
    KRecord* child = group("Child", parent);
    KRecord* far = group("Far");
    float limit = 0.15f;
    // At 0.49 against 0.5 the child would be close enough to join if it were unrelated. Being
    // inside the first group, it ends the search and the parent alone is the answer.
    SignalList ranked = signalsOf({{parent, 0.5f}, {child, 0.49f}, {far, 0.1f}});
    EXPECT_EQ(kbase->autoClassifyRecord(nullptr, &ranked, &limit), QList<KRecord*>{parent});
    // A related group further down goes to the gap test.
    ranked = signalsOf({{far, 0.5f}, {parent, 0.49f}, {child, 0.2f}});
    EXPECT_EQ(kbase->autoClassifyRecord(nullptr, &ranked, &limit),
              (QList<KRecord*>{far, parent}));
    // No limit pointer: no decision.
    EXPECT_FALSE(kbase->autoClassifyRecord(nullptr, &ranked, nullptr));
}

TEST_F(Classify, AutoClassifyOfARecordClassifiesItFirst)
{
    KRecord* rivers = group("Rivers");
    KRecord* deserts = group("Deserts");
    textRecord("river delta estuary floodplain meander", rivers);
    textRecord("river estuary meander tributary", rivers);
    textRecord("dune sand oasis mirage", deserts);
    // All four words occur in the first river record and none in the desert record, so Rivers
    // should win clearly.
    KRecord* fresh = textRecord("meander estuary river delta");
    EXPECT_EQ(kbase->autoClassifyRecord(fresh), QList<KRecord*>{rivers});
    EXPECT_EQ(KBase2::autoClassifyRecordInItsKBase(fresh), QList<KRecord*>{rivers});
    // Unlike the member function, this form answers a null record with an empty list.
    EXPECT_TRUE(KBase2::autoClassifyRecordInItsKBase(nullptr).isEmpty());
}

// ------------------------------------------------------------ automatic grouping

class RecordingProgress : public ProgressHandler {
public:
    QStringList calls;
    // Steps count from 0, so the default of -1 is never reached and the handler never asks for a
    // stop.
    int stopAtStep = -1; // the step that answers a stop
    int steps = 0;
    // The handler claims to be running already. The expected call lists hold neither "begin" nor
    // "end", so the grouping must leave starting and finishing to its caller.
    bool isProgressStarted() const override { return true; }
    void beginProgress(const QString&, int, bool, bool, bool) override { calls << "begin"; }
    void resetProgress(const QString& title, int n, bool cancel) override
    {
        // The flag is written as 1 or 0, which gives entries such as "Comparing Text 6 1".
        calls << QStringLiteral("%1 %2 %3").arg(title).arg(n).arg(cancel);
    }
    void endProgress() override { calls << "end"; }
    // Overriding this one overload hides the others of the same name in the base class; the
    // using-declaration after it makes them visible again.
    void setInfo(const QString&) override {}
    using ProgressHandler::setInfo;
    // The step is counted even when it answers the stop, so a stop at step 1 leaves the count at
    // 2.
    bool stepProgress(const QString&, bool) override { return steps++ != stopAtStep; }
};

// Fixed stimulations: each record's sigma and kappa for a stimulation of
// the text field of a given record.
class FixedKernel : public AnalysisKernel {
public:
    // The key is the text field that is stimulated; each row names a reached record with its sigma
    // and kappa.
    QHash<kernel::Node*, QList<std::tuple<KRecord*, float, quint32>>> reached;
    std::optional<SignalList> stimulateAndFireSymbolsOfContainer(kernel::Node* container,
                                                                 kernel::Net*,
                                                                 kernel::Net*) override
    {
        SignalList rows;
        // Both values are stored twice, as scratch values on the record and in the returned row. A
        // container without an entry yields an empty list, not a missing one.
        for (const auto& [record, sigma, kappa] : reached.value(container)) {
            record->setScratchSignal(sigma);
            record->setScratchCount(kappa);
            rows.addNeuron(record, sigma, kappa);
        }
        return rows;
    }
};

TEST_F(Classify, GroupingNeverMixesTopics)
{
    // Records 0 to 2 share one vocabulary, 3 to 5 another, and the picture comes last. The checks
    // below tell the topics apart by these positions.
    QList<KRecord*> records;
    for (const char* text :
         {"orbit planet comet telescope moon star", "planet orbit moon telescope star galaxy",
          "comet orbit telescope star planet moon", "bread flour yeast oven dough crust",
          "flour oven dough bread yeast butter", "yeast dough bread flour oven salt"})
        records << textRecord(QString::fromLatin1(text));
    records << picture(3); // not compared by text
    QList<QList<KRecord*>> groups;
    RecordingProgress progress;
    EXPECT_TRUE(kbase->autoGroupRecords(records, &groups, true, &progress));
    // The threshold rises with the spread of the similarities: only the
    // closest records of a topic merge, and never across topics.
    ASSERT_FALSE(groups.isEmpty());
    for (const QList<KRecord*>& g : groups) {
        EXPECT_GE(g.size(), 2);
        // The first member decides the topic and the others must agree. The picture at position 6
        // would pass as a member of the second topic, so it is ruled out by a check of its own.
        const bool stars = records.indexOf(g.first()) < 3;
        for (KRecord* member : g)
            EXPECT_EQ(records.indexOf(member) < 3, stars);
        EXPECT_FALSE(g.contains(records.last()));
    }
    // The total is 6 and not 7, as the picture is dropped before counting. The second phase has no
    // known length, given as -1, and cannot be cancelled.
    EXPECT_EQ(progress.calls, QStringList({"Comparing Text 6 1", "Grouping Text -1 0"}));
    EXPECT_EQ(progress.steps, 6);
    EXPECT_EQ(KBase2::nameForAutoGroupedRecords(groups.first()), groups.first().first()->title());
    EXPECT_TRUE(KBase2::nameForAutoGroupedRecords({}).isNull());
}

TEST_F(Classify, GroupingSmallSelectionsAndStops)
{
    KRecord* one = textRecord("lonely words here");
    KRecord* two = textRecord("other words there");
    QList<QList<KRecord*>> groups;
    RecordingProgress progress;
    // One qualifying record (the picture is not compared by text).
    EXPECT_TRUE(kbase->autoGroupRecords({one, picture(5)}, &groups, true, &progress));
    // Too few records to compare is a success with no groups, not a stop, and the progress handler
    // is not even reset.
    EXPECT_TRUE(kbase->autoGroupRecords({}, &groups, false, &progress));
    EXPECT_TRUE(groups.isEmpty());
    EXPECT_TRUE(progress.calls.isEmpty());
    // A stop while comparing: NO and no groups.
    progress.stopAtStep = 1;
    // A record listed twice is counted twice, hence the total of 3. The second step asks for the
    // stop, and the grouping phase is never announced.
    EXPECT_FALSE(kbase->autoGroupRecords({one, two, one}, &groups, true, &progress));
    EXPECT_TRUE(groups.isEmpty());
    EXPECT_EQ(progress.calls, QStringList({"Comparing Text 3 1"}));
}

TEST_F(Classify, GroupingPicturesIgnoresRecordsWithWords)
{
    KRecord* a = picture(10);
    KRecord* b = picture(12);
    KRecord* c = picture(250);
    // Level 11 lies between the two pictures that do merge, so only its word count keeps this
    // record out.
    KRecord* withWords = picture(11);
    withWords->setNumberOfWords(40);
    QList<QList<KRecord*>> groups;
    RecordingProgress progress;
    EXPECT_TRUE(kbase->autoGroupRecords({a, c, withWords, b}, &groups, false, &progress));
    ASSERT_EQ(groups.size(), 1);
    // The picture of level 250 stays alone, and a single record forms no group. The members keep
    // their order in the input although others stood between them.
    EXPECT_EQ(groups.first(), (QList<KRecord*>{a, b}));
    EXPECT_EQ(progress.calls.first(), "Comparing Images 3 1");
}

TEST_F(Classify, GroupingARecordThatReachesNothingOfItselfStaysFinite)
{
    KRecord* a = textRecord("alpha beta gamma");
    KRecord* b = textRecord("alpha beta delta");
    KRecord* c = textRecord("epsilon zeta eta");
    FixedKernel fixed;
    // a's stimulation reaches a, b and c (as strongly as a itself); b's
    // reaches b and a; c's reaches nothing, so c's own value is 0. Its
    // round adds nothing (rather than dividing by 0), and c still groups
    // with a through a's round: M = {aa 2, bb 2, cc 0, ab 1.63, ac 1},
    // threshold 1.0, met by a and c alone.
    fixed.reached[a->textField()] = {{a, 3.0f, 3}, {b, 2.0f, 2}, {c, 3.0f, 3}};
    // The pair of a and b is counted in two rounds with the same 2 of 3, and 1.63 is twice the
    // root of 2/3. The pair of a and c is counted in a's round only.
    fixed.reached[b->textField()] = {{b, 3.0f, 3}, {a, 2.0f, 2}};
    fixed.reached[c->textField()] = {};
    KBase2::setAnalysisKernel(&fixed);
    QList<QList<KRecord*>> groups;
    // A null progress handler is accepted; the grouping then runs without reports.
    EXPECT_TRUE(kbase->autoGroupRecords({a, b, c}, &groups, true, nullptr));
    EXPECT_EQ(groups, (QList<QList<KRecord*>>{{a, c}}));
    // Scratch values of compared records are cleared afterwards.
    EXPECT_EQ(a->scratchSignal(), 0.0f);
    EXPECT_EQ(b->scratchCount(), 0u);
}

// ------------------------------------------------------------ topics and concordance

TEST_F(Classify, TopicsKeepTheirLengthRangeAndLetters)
{
    // Each word tests one rule: "ab" and "cd" are shorter than 3, the long word has 28 letters
    // against a maximum of 20, and "x9y9" and "r2d2" contain digits.
    KRecord* record = textRecord("ab ab ab cd bigword mid x9y9 r2d2 thisisaverylongwordindeedyes "
                                 "mountain mountain");
    std::optional<SignalList> topics = kbase->topicsForContent(record->textField(), 3, 20, false);
    ASSERT_TRUE(topics);
    QStringList words;
    for (const kernel::Synapse& e : *topics)
        words << e.neuron()->string();
    // Topics come in order of rank, so they are sorted here to compare only which words are
    // present.
    words.sort();
    EXPECT_EQ(words, QStringList({"bigword", "mid", "mountain"}));
    topics = kbase->topicsForContent(record->textField(), 3, 20, true);
    words.clear();
    for (const kernel::Synapse& e : *topics)
        words << e.neuron()->string();
    EXPECT_TRUE(words.contains("x9y9"));
    EXPECT_FALSE(words.contains("ab"));
    // This list is not sorted by the test. "mountain" is the only word of allowed length that
    // occurs twice, so it leads, while "ab" with three occurrences is still ruled out by its
    // length.
    EXPECT_EQ(words.first(), "mountain");
    EXPECT_FALSE(kbase->topicsForContent(nullptr, 3, 20, true));
}

class Concordance : public ConcordanceDataSource {
public:
    struct Word {
        QString word;
        quint32 local, global, group;
        float weight;
    };
    QList<Word> words;
    void removeAll() override { words.clear(); }
    void addWord(const QChar* characters, quint32 length, quint32 local, quint32 global,
                 quint32 group, float weight) override
    {
        // The word arrives as a pointer with a length. Constructing the string from both copies
        // exactly that many characters, so the entry does not depend on the caller's buffer.
        words.append({QString(characters, length), local, global, group, weight});
    }
    quint32 count() const override { return quint32(words.size()); }
};

TEST_F(Classify, ConcordanceListsEachWordOnce)
{
    KRecord* record = textRecord("echo one echo two echo three echo four echo 42 ab");
    textRecord("echo elsewhere");
    Concordance source;
    // An entry left from earlier use must be gone afterwards, as the source is emptied before it
    // is filled.
    source.words.append({"stale", 0, 0, 0, 0.0f});
    EXPECT_TRUE(kbase->calculateConcordanceForContent(record->textField(), &source, 3, 10, false));
    QStringList words;
    for (const auto& w : source.words)
        words << w.word;
    EXPECT_EQ(words, QStringList({"echo", "one", "two", "three", "four"}));
    // "echo" occurs five times in this record, six times in the whole database with the second
    // record, and in two records.
    EXPECT_EQ(source.words.first().local, 5u);
    EXPECT_EQ(source.words.first().global, 6u);
    EXPECT_EQ(source.words.first().group, 2u);
    EXPECT_GT(source.words.first().weight, 0.0f);
    // Equal bounds: nothing, an emptied source.
    EXPECT_FALSE(kbase->calculateConcordanceForContent(record->textField(), &source, 4, 4, true));
    EXPECT_TRUE(source.words.isEmpty());
    EXPECT_FALSE(kbase->calculateConcordanceForContent(nullptr, &source, 1, 10, true));
    // An upper bound of 0x7fffffff is refused as well, although the record has words to list.
    EXPECT_FALSE(kbase->calculateConcordanceForContent(record->textField(), &source, 1, 0x7fffffff,
                                                       true));
}

// ------------------------------------------------------------ words

TEST_F(Classify, SimilarAndContextWords)
{
    textRecord("harbour tide boat");
    textRecord("harbour tide anchor");
    textRecord("lonely");
    EXPECT_TRUE(kbase->similarWords(QString()).isEmpty());
    EXPECT_TRUE(kbase->similarWords("lonely").isEmpty()); // one occurrence
    EXPECT_TRUE(kbase->similarWords("nowhere").isEmpty());
    const SignalList context = kbase->similarWords("harbour");
    ASSERT_FALSE(context.isEmpty());
    // "tide" stands beside "harbour" in both records, "boat" and "anchor" in one each, so it must
    // come first.
    EXPECT_EQ(context.at(0).neuron()->string(), "tide");
    // The early returns for empty and unknown words must release the lock just as the full search
    // does.
    EXPECT_EQ(kbase->lockDepth(), 0);

    // The word asked for is in no record; the spelling closest to it is found instead.
    std::optional<SignalList> fuzzy = kbase->fuzzyWords("harbor", 0.6f);
    ASSERT_TRUE(fuzzy);
    ASSERT_FALSE(fuzzy->isEmpty());
    EXPECT_EQ(fuzzy->at(0).neuron()->string(), "harbour");
    EXPECT_FALSE(kbase->fuzzyWords("!", 0.6f)); // no atom
    // The class form searches the registered databases, so this one has to be added before the
    // call. It then finds as many words as the member function did.
    KBase2::addKBase(kbase);
    const std::optional<SignalList> all = KBase2::fuzzyWordsOfAllKBases("harbor", 0.6f);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), fuzzy->size());
    EXPECT_TRUE(KBase2::summarizeText("Any text at all.").isNull());
}

// A plain test without the fixture, so no database is open. It also relies on earlier tests in the
// same process having unregistered theirs.
TEST(ClassifyWithoutDatabases, ClassFormsAnswerNothing)
{
    EXPECT_FALSE(KBase2::fuzzyWordsOfAllKBases("color", 0.6f));
    EXPECT_FALSE(KBase2::similarWordsOfAllKBases("color"));
}

// ------------------------------------------------------------ quality

// Documents of six topics: each mixes words every topic uses (drawn with a
// Zipf-like weight) with words of its own topic and a few of a neighbouring
// topic, so that plain word overlap is not enough.
class ClassifyQuality : public Classify {
protected:
    static constexpr int kTopics = 6;
    static constexpr int kPerTopic = 12;
    // The fixed seed repeats the same sequence for each run, but the standard leaves the
    // distributions' algorithms to the library, so documents can differ between platforms. The
    // test therefore asks for bounds, not exact counts. One more draw anywhere changes all
    // documents after it.
    std::mt19937 random{20261227};

    QString word(const char* stem, int i) { return QStringLiteral("%1%2").arg(stem).arg(i); }
    QString document(int topic)
    {
        QStringList words;
        std::uniform_int_distribution<int> length(60, 140);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            // Each word first draws its kind: 55 percent common, 35 percent of the own topic and
            // 10 percent of the neighbour. A document of 100 words has about 35 that point to its
            // topic and 10 that point to the wrong one.
            const double u = unit(random);
            if (u < 0.55) {
                // Common words, rank r with weight 1/r.
                words << word("common", int(std::pow(400.0, unit(random))));
            } else if (u < 0.9) {
                // Ranks run from 1 to 59 and small ones are the most frequent: a draw of 0.5 gives
                // 60 to the power of 0.5 = 7.7, so rank 7. The temporary byte array lives until
                // the end of the statement, which keeps the pointer valid during the call.
                words << word(QStringLiteral("t%1w").arg(topic).toLatin1().constData(),
                              int(std::pow(60.0, unit(random))));
            } else {
                // The topics form a ring, so the last one, 5, borrows from topic 0.
                const int neighbour = (topic + 1) % kTopics;
                words << word(QStringLiteral("t%1w").arg(neighbour).toLatin1().constData(),
                              int(std::pow(60.0, unit(random))));
            }
        }
        return words.join(' ');
    }
};

TEST_F(ClassifyQuality, SeeAlsoAndClassificationFindTheTopic)
{
    QList<KRecord*> topicGroups;
    QList<QList<KRecord*>> members(kTopics);
    for (int t = 0; t < kTopics; ++t) {
        topicGroups << group(QStringLiteral("Topic %1").arg(t));
        for (int i = 0; i < kPerTopic; ++i)
            members[t] << textRecord(document(t), topicGroups[t]);
    }
    // Precision at 5 of see-also (the record itself aside), over every record.
    int relevant = 0, asked = 0;
    for (int t = 0; t < kTopics; ++t)
        for (KRecord* record : members[t]) {
            const std::optional<SignalList> list = kbase->seeAlsoForRecord(record, 0, 0, nullptr, true);
            ASSERT_TRUE(list);
            // No limit was passed and the result is const, so a copy is sorted before the
            // strongest five are taken.
            SignalList sorted = *list;
            sorted.sortSignalNeuronsDescending();
            int taken = 0;
            for (const kernel::Synapse& e : sorted) {
                if (e.neuron() == record) continue;
                // The counter is compared before it rises, so five entries are judged and the
                // sixth ends the loop.
                if (taken++ == 5) break;
                relevant += members[t].contains(static_cast<KRecord*>(e.neuron())) ? 1 : 0;
                ++asked;
            }
        }
    // Each of the 72 records must supply five neighbours, 360 in all. Without this check, short
    // lists could raise the precision by leaving out weak results.
    ASSERT_EQ(asked, kTopics * kPerTopic * 5);
    const double precision = double(relevant) / double(asked);
    // 288 of the 360 neighbours must share the topic. Picking at random would give about 11 in 71,
    // or 15 percent.
    EXPECT_GE(precision, 0.8) << precision;

    // Held-out documents (not in any topic group) are classified.
    int right = 0;
    for (int i = 0; i < 10; ++i) {
        const int t = i % kTopics;
        // The document is placed in the root, so no topic group contains it. It stays in the
        // database for the later rounds, but it adds no member to a topic.
        KRecord* heldOut = textRecord(document(t), root);
        const std::optional<SignalList> ranked = kbase->classifyRecord(heldOut);
        KRecord* best = nullptr;
        if (ranked)
            for (const kernel::Synapse& e : *ranked)
                if (e.neuron() != root) {
                    best = static_cast<KRecord*>(e.neuron());
                    break;
                }
        // Without a ranking the best group stays null, which matches no topic, so a missing answer
        // counts as a wrong one.
        right += best == topicGroups[t] ? 1 : 0;
    }
    EXPECT_GE(right, 8);
}

} // namespace
