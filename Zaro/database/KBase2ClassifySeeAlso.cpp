// Similar and context words, see-also and classification.

#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBase2Classify.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "platform/Log.h"

#include <cmath>

// Finds words, records and pictures similar to a given word, record or string, and turns record
// matches into a ranking of groups. Text is sent through the kernel to give raw row signals, which
// are normalised by word counts; pictures are compared through scratch signals left on their
// characteristic nodes. Classification asks for the same see-also list without a limit, then
// spreads its signals over the ancestor groups and ranks those. In the see-also calls the limit
// pointer does double duty: it carries the threshold, and a null one leaves the list uncut.
ConcordanceDataSource::~ConcordanceDataSource() = default;
AnalysisKernel::~AnalysisKernel() = default;

std::optional<kernel::SignalList>
AnalysisKernel::stimulateAndFireSymbolsOfContainer(kernel::Node* container, kernel::Net* textNet,
                                                   kernel::Net* databaseNet)
{
    return kernel::Zaro::stimulateAndFireSymbolsOfContainer(container, textNet, databaseNet,
                                                            nullptr, nullptr, 0.0f);
}

void AnalysisKernel::stimulateImageCharacteristics(kernel::Node* characteristic,
                                                   const QList<kernel::Node*>& others,
                                                   bool normalize)
{
    kernel::Zaro::stimulateImageCharacteristics(characteristic, others, normalize);
}

namespace {

// Nothing here deletes the installed kernel, so it must stay alive while it is set. While this is
// null, analysisKernel() uses its own static instance.
AnalysisKernel* g_analysisKernel = nullptr;

constexpr float kSeeAlsoTextLimit = 0.25f;
constexpr float kSeeAlsoImageLimit = 0.55f;
// Reported with an empty optional when seeAlsoForRecord has neither words nor an image
// characteristic to compare.
constexpr float kSeeAlsoNothingLimit = 1.0f;
constexpr float kSeeAlsoStringLimit = 0.33f;
constexpr float kClassifyTextLimit = 0.15f;
constexpr float kClassifyImageLimit = 0.35f;
constexpr quint16 kContextWordFlags = 0x4000;   // excludeFromSearch
constexpr quint32 kContextParentFlags = 0x8000; // excludeFromSeeAlso
// Ancestor walks stop this deep: a damaged graph may hold a cycle.
constexpr int kMaximumDepth = 64;

// Null for a null node as well as for a node that is no record, so callers test the result before
// using it.
KRecord* recordOf(kernel::Node* node)
{
    return dynamic_cast<KRecord*>(node);
}

void writeLimit(float* limit, float value)
{
    if (limit) *limit = value;
}

// Callback for the normalisation of the see-also rows; a node that is no record counts as having
// no words.
quint32 numberOfWordsOf(kernel::Node* node, void*)
{
    KRecord* record = recordOf(node);
    return record ? record->numberOfWords() : 0;
}

quint32 propertiesOf(kernel::Node* node, void*)
{
    KRecord* record = recordOf(node);
    return record ? record->propertiesWord() : 0;
}

// Raises weak analogies more than strong ones: 0.25 becomes 0.5, while 0.81 becomes 0.9. The test
// keeps a negative value from turning into NaN.
float squareRootAnalogy(float analogy)
{
    return analogy > 0.0f ? std::sqrt(analogy) : 0.0f;
}

// Drops the entries of records flagged excludeFromSeeAlso, last to first.
void removeExcluded(kernel::SignalList& list)
{
    // Going backwards keeps the indexes still to be visited valid after removeAt. The signed index
    // lets an empty list start at -1 and end at once.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        KRecord* record = recordOf(list.at(i).neuron());
        if (record && record->excludeFromSeeAlso()) list.removeAt(i);
    }
}

// A record is no see-also of its own: its entry goes.
void removeReference(kernel::SignalList& list, const kernel::Node* reference)
{
    // A classified string has no record, so there is nothing to leave out.
    if (!reference) return;
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (list.at(i).neuron() == reference) list.removeAt(i);
}

// The group owners of the tables holding node.
QList<KRecord*> parentsOf(kernel::Node* node)
{
    QList<KRecord*> parents;
    if (!node) return parents;
    swapIn(node);
    for (kernel::Node* owner : node->tableParents())
        if (KRecord* parent = recordOf(owner)) parents << parent;
    return parents;
}

// Every ancestor through every path, with its level (1 for the direct
// parents).
template <class Visit> void walkAncestors(kernel::Node* node, Visit&& visit, int level = 1)
{
    // An ancestor reached by two paths is visited twice. With a record in groups A and B, both
    // inside C, C is visited once through A and once through B, so callers that add up signals add
    // them per path.
    if (level > kMaximumDepth) return;
    for (KRecord* parent : parentsOf(node)) {
        visit(parent, level);
        walkAncestors(parent, visit, level + 1);
    }
}

// The text records below node, each link weighted by its count.
quint32 textRecordsBelow(kernel::Node* node, int depth = 0)
{
    // Counts per path and not per distinct record, which matches the way walkAncestors hands out
    // signals. A node below the maximum depth adds nothing, so a cycle ends.
    if (!node || depth > kMaximumDepth) return 0;
    swapIn(node);
    if (KRecord* record = recordOf(node); record && record->isRecord()) {
        // The flag is tested before anything else, so an excluded group hides everything below it
        // on this path.
        if (record->excludeFromClassification()) return 0;
        // A record with words counts as one, and the walk does not go on below it.
        if (record->containsWords()) return 1;
        if (!record->isNode()) return 0;
    } else if (node->isTable()) {
        quint32 count = 0;
        for (kernel::Node* row : static_cast<kernel::Table*>(node)->rows())
            count += textRecordsBelow(row, depth + 1);
        return count;
    } else if (node->hasString()) {
        return 0;
    }
    auto* tree = dynamic_cast<kernel::TreeNode*>(node);
    if (!tree) return 0;
    quint32 count = 0;
    // A link with a count of 2 to a table holding 3 text records adds 6.
    for (const kernel::Synapse& link : tree->linkedNodes())
        count += link.count() * textRecordsBelow(link.neuron(), depth + 1);
    return count;
}

// The database's records of a kind, the root aside, in the kernel's order:
// the candidate lists of the analysis (the search library answers the same
// lists as images() and containers(), beyond this library's reach).
template <class Accept> kernel::NodeArray recordsWhere(const KBase2& kbase, Accept accept)
{
    kernel::NodeArray out;
    kernel::Brain* brain = kbase.brain();
    if (!brain) return out;
    const KRecord* root = kbase.rootGroup();
    for (kernel::Node* node = brain->firstNeuronOfType(kernel::RowType); node;
         node = node->nextNeuron()) {
        // The loop follows nextNeuron() with no type check of its own, so the record flag decides
        // what is looked at. The root is turned away here by pointer and again below by its ID.
        if (!(node->flags() & kernel::kRecordFlag) || node == root) continue;
        KRecord* record = recordOf(node);
        if (!record || record->ID() == KBase2::kRootID) continue;
        if (accept(record)) out.addObject(record);
    }
    return out;
}

// The pictures to compare with; except (the reference) is none of them.
kernel::NodeArray picturesOf(const KBase2& kbase, const KRecord* except = nullptr)
{
    // Records without a characteristic are left out here, as there would be nothing to compare.
    return recordsWhere(kbase, [except](KRecord* r) {
        return r != except && r->isImage() && r->imageCharacteristicField();
    });
}

} // namespace

void KBase2::setAnalysisKernel(AnalysisKernel* kernel)
{
    // Passing null goes back to the built-in instance.
    g_analysisKernel = kernel;
}

AnalysisKernel& KBase2::analysisKernel()
{
    static AnalysisKernel own;
    return g_analysisKernel ? *g_analysisKernel : own;
}

QString KBase2::summarizeText(const QString&)
{
    return QString();
}

// ------------------------------------------------------------ words

kernel::SignalList KBase2::similarWords(const QString& word)
{
    SignalList list;
    // These cases give an empty list, whereas fuzzyWords returns an empty optional when it has
    // nothing to look up.
    if (word.isEmpty() || !brain()) return list;
    lockBrain();
    invalidateSearchKeys();
    kernel::Net* text = netAtIndex(4);
    kernel::Node* node = text ? text->lookupWord(word) : nullptr;
    // A word that is unknown, or whose count is 1 or less, leaves the list empty.
    if (node && node->count() > 1)
        list = kernel::Zaro::neuronsWithUserFlags(text, kContextWordFlags, kContextParentFlags,
                                                  false, node, 0.1f, squareRootAnalogy, nullptr,
                                                  propertiesOf, nullptr);
    unlockBrain();
    return list;
}

std::optional<kernel::SignalList> KBase2::fuzzyWords(const QString& word, float limit)
{
    std::unique_ptr<KNet> split = KNet::neuralNetAtomizingWords2Strings(true, false);
    const QList<kernel::Node*> atoms = split->atomicsOfString(word, std::nullopt, false, 2, 20);
    std::optional<SignalList> list;
    lockBrain();
    // Just the first atom of the split input is looked up; further words in the string play no
    // part. Without an atom or the text net the result stays an empty optional.
    if (!atoms.isEmpty() && netAtIndex(4))
        list = kernel::Zaro::lookupStringsWithAnalogyToString(netAtIndex(4), atoms.first()->string(),
                                                              9, limit, kContextWordFlags);
    unlockBrain();
    invalidateSearchKeys();
    return list;
}

namespace {

// Asks the valid databases in turn and merges their answers. The result is an empty optional if
// none of them gave a list, which differs from an empty list. Nothing is sorted or cut again after
// the join.
template <class Ask> std::optional<kernel::SignalList> joinOverKBases(Ask&& ask)
{
    std::optional<kernel::SignalList> result;
    const QList<KBase2*>* kbases = KBase2::KBases();
    if (!kbases) return result;
    for (KBase2* kbase : *kbases) {
        if (!kbase || !kbase->isValid()) continue;
        std::optional<kernel::SignalList> list = ask(*kbase);
        if (!list) continue;
        if (!result)
            result = std::move(list);
        else
            result->joinWithSignalNeurons(*list);
    }
    return result;
}

} // namespace

std::optional<kernel::SignalList> KBase2::similarWordsOfAllKBases(const QString& word)
{
    // similarWords returns a plain list, so it is wrapped to fit the join; a valid database
    // therefore always contributes, if only an empty list.
    return joinOverKBases(
        [&](KBase2& kbase) { return std::optional<SignalList>(kbase.similarWords(word)); });
}

std::optional<kernel::SignalList> KBase2::fuzzyWordsOfAllKBases(const QString& word, float limit)
{
    return joinOverKBases([&](KBase2& kbase) { return kbase.fuzzyWords(word, limit); });
}

// ------------------------------------------------------------ see-also

std::optional<kernel::SignalList> KBase2::seeAlsoForRecord(KRecord* record)
{
    // The local variable is needed although its value is dropped: a null limit would switch off
    // both the cut and the removal of records flagged excludeFromSeeAlso.
    float limit = 0.0f;
    return seeAlsoForRecord(record, 10, 0, &limit, true);
}

std::optional<kernel::SignalList> KBase2::seeAlsoForRecord(KRecord* record, quint32 count1,
                                                           quint32 count2, float* limit,
                                                           bool nonLinear)
{
    if (!record) {
        writeLimit(limit, kSeeAlsoNothingLimit);
        return std::nullopt;
    }
    const bool exclude = limit != nullptr;
    // Words take precedence: a picture that also contains words is compared as text.
    if (record->containsWords()) {
        // Must come before the call, because seeAlsoForText reads *limit as its threshold and does
        // not set one itself.
        writeLimit(limit, kSeeAlsoTextLimit);
        return seeAlsoForText(record, count1, count2, limit, nonLinear, exclude);
    }
    kernel::Node* characteristic = record->imageCharacteristicField();
    if (!characteristic) {
        writeLimit(limit, kSeeAlsoNothingLimit);
        return std::nullopt;
    }
    writeLimit(limit, kSeeAlsoImageLimit);
    const kernel::NodeArray pictures = picturesOf(*this, record);
    return seeAlsoForImageCharacteristic(characteristic, &pictures, count1, count2, limit, exclude);
}

std::optional<kernel::SignalList> KBase2::seeAlsoForImage(KRecord* record, float* limit)
{
    return seeAlsoForImage(record, 10, 0, limit, true);
}

// The unnamed last parameter has no effect on pictures. The limit is written even when the record
// is null, and a missing characteristic ends in an empty optional further down.
std::optional<kernel::SignalList> KBase2::seeAlsoForImage(KRecord* record, quint32 count1,
                                                          quint32 count2, float* limit, bool)
{
    writeLimit(limit, kSeeAlsoImageLimit);
    if (!record) return std::nullopt;
    const kernel::NodeArray pictures = picturesOf(*this, record);
    return seeAlsoForImageCharacteristic(record->imageCharacteristicField(), &pictures, count1,
                                         count2, limit, limit != nullptr);
}

std::optional<kernel::SignalList> KBase2::seeAlsoForText(KRecord* record, float* limit,
                                                         bool exclude)
{
    return seeAlsoForText(record, 10, 0, limit, true, exclude);
}

// A non-null limit must already hold the threshold on entry. No record, no words or no text field
// gives an empty optional; a text that merely finds nothing gives an empty list.
std::optional<kernel::SignalList> KBase2::seeAlsoForText(KRecord* record, quint32 count1,
                                                         quint32 count2, float* limit,
                                                         bool nonLinear, bool exclude)
{
    invalidateSearchKeys();
    if (!record || record->numberOfWords() == 0) return std::nullopt;
    kernel::Node* text = record->textField();
    if (!text) return std::nullopt;
    std::optional<SignalList> rows =
        analysisKernel().stimulateAndFireSymbolsOfContainer(text, netAtIndex(4), databaseNet());
    if (exclude && rows) removeExcluded(*rows);
    SignalList list = kernel::Zaro::normalizedSignalNeuronsWithStimulatedRows(
        rows ? *rows : SignalList(), record, numberOfWordsOf, nullptr, nonLinear);
    // Normalised against the record first, then left out.
    removeReference(list, record);
    if (limit) list.limitSignalNeuronsToSignal(*limit, count1, count2);
    return list;
}

std::optional<kernel::SignalList> KBase2::seeAlsoForString(const QString& string)
{
    float limit = 0.0f;
    return seeAlsoForString(string, 10, 0, &limit, true);
}

std::optional<kernel::SignalList> KBase2::seeAlsoForString(const QString& string, quint32 count1,
                                                           quint32 count2, float* limit,
                                                           bool nonLinear)
{
    if (string.isNull()) return std::nullopt;
    quint32 reference = 0, used = 0;
    float maxSignal = 0.0f;
    // Composing the string first makes an accented letter the same whether it was given as one
    // character or as a letter with a combining accent.
    std::optional<SignalList> rows = kernel::Zaro::stimulateAndFireText(
        string.normalized(QString::NormalizationForm_C), 1, netAtIndex(4), databaseNet(), 0.0f,
        &reference, &used, &maxSignal);
    if (limit && rows) removeExcluded(*rows);
    SignalList list = kernel::Zaro::normalizedSignalNeuronsWithStimulatedRows(
        rows ? *rows : SignalList(), reference, maxSignal, numberOfWordsOf, nullptr, nonLinear);
    // Scales the signals by used / reference. With a reference of 10 and 8 used, the divisor is
    // 1.25 and a signal of 0.5 drops to 0.4.
    if (used != 0) list.divSignalNeurons(float(reference) / float(used));
    // Unlike in seeAlsoForText, the caller's value is overwritten and not used as the threshold.
    // Without a limit the whole list is returned, sorted.
    if (limit) {
        *limit = kSeeAlsoStringLimit;
        list.limitSignalNeuronsToSignal(kSeeAlsoStringLimit, count1, count2);
    } else {
        list.sortSignalNeuronsDescending();
    }
    invalidateSearchKeys();
    return list;
}

std::optional<kernel::SignalList> KBase2::seeAlsoForImageCharacteristic(
    kernel::Node* characteristic, const kernel::NodeArray* images, float* limit, bool exclude)
{
    return seeAlsoForImageCharacteristic(characteristic, images, 10, 0, limit, exclude);
}

std::optional<kernel::SignalList>
KBase2::seeAlsoForImageCharacteristic(kernel::Node* characteristic, const kernel::NodeArray* images,
                                      quint32 count1, quint32 count2, float* limit, bool exclude)
{
    if (!characteristic || !images || images->isEmpty()) return std::nullopt;
    QList<kernel::Node*> characteristics;
    characteristics.reserve(images->count());
    for (kernel::Node* node : *images) {
        KRecord* record = recordOf(node);
        // The null placeholder keeps this list in step with images, since the loop below pairs the
        // two by position.
        characteristics << (record ? record->imageCharacteristicField() : nullptr);
    }
    // The results come back in the scratch signal of each characteristic and must be read before
    // another comparison overwrites them.
    analysisKernel().stimulateImageCharacteristics(characteristic, characteristics, false);
    SignalList list;
    qsizetype i = 0;
    for (kernel::Node* node : *images) {
        // The index moves on before any skip, so a skipped picture does not shift the pairing.
        kernel::Node* own = characteristics.at(i++);
        KRecord* record = recordOf(node);
        if (!record || !own || record->containsWords()) continue;
        if (exclude && record->excludeFromSeeAlso()) continue;
        list.addNeuron(record, own->scratchSignal());
    }
    if (limit) list.limitSignalNeuronsToSignal(*limit, count1, count2);
    invalidateSearchKeys();
    return list;
}

// ------------------------------------------------------------ classification

std::optional<kernel::SignalList> KBase2::classifyRecord(KRecord* record)
{
    float limit = 0.0f;
    return classifyRecord(record, nullptr, 10, 0, &limit, nullptr);
}

std::optional<kernel::SignalList> KBase2::classifyRecord(KRecord* record,
                                                         const QList<KRecord*>* groups,
                                                         quint32 count1, quint32 count2,
                                                         float* limit,
                                                         std::optional<SignalList>* seeAlso)
{
    // Asks for the full, linear list: zero counts and a null limit leave it uncut and keep records
    // flagged excludeFromSeeAlso, because classification goes by its own flag.
    const std::optional<SignalList> seen = seeAlsoForRecord(record, 0, 0, nullptr, false);
    return _classifySeeResults(seen, record, groups, count1, count2, limit, seeAlso);
}

std::optional<kernel::SignalList> KBase2::classifyString(const QString& string)
{
    float limit = 0.0f;
    return classifyString(string, nullptr, 10, 0, &limit, nullptr);
}

std::optional<kernel::SignalList> KBase2::classifyString(const QString& string,
                                                         const QList<KRecord*>* groups,
                                                         quint32 count1, quint32 count2,
                                                         float* limit,
                                                         std::optional<SignalList>* seeAlso)
{
    const std::optional<SignalList> seen = seeAlsoForString(string, 0, 0, nullptr, false);
    // The null record marks a string, which is then handled as text with no record to leave out.
    return _classifySeeResults(seen, nullptr, groups, count1, count2, limit, seeAlso);
}

std::optional<kernel::SignalList>
KBase2::_classifySeeResults(const std::optional<SignalList>& seeResults, KRecord* record,
                            const QList<KRecord*>* groups, quint32 count1, quint32 count2,
                            float* limit, std::optional<SignalList>* seeAlso)
{
    // Without similar records there is no evidence to rank by; the caller's see-also is cleared,
    // but the limit keeps its old value.
    if (!seeResults || seeResults->isEmpty()) {
        if (seeAlso) *seeAlso = std::nullopt;
        return std::nullopt;
    }
    const bool text = !record || record->containsWords();
    writeLimit(limit, text ? kClassifyTextLimit : kClassifyImageLimit);

    QList<KRecord*> candidates;
    // A null list means all containers of the database, whereas an empty one ranks nothing.
    if (groups) {
        candidates = *groups;
    } else {
        for (kernel::Node* node : recordsWhere(*this, [](KRecord* r) { return r->isContainer(); }))
            candidates << static_cast<KRecord*>(node);
    }
    for (KRecord* group : candidates) {
        if (!group) continue;
        // Values from an earlier run would otherwise be added to. The walk below also writes to
        // groups outside the candidates, but the ranking reads candidates alone.
        group->setScratchSignal(0.0f);
        group->setScratchCount(0);
        group->setScratchMaximum(0.0f);
        // For text the count is all text records below the group, similar or not, so unrelated
        // content pulls the average down. For pictures it starts at zero and counts the matches.
        if (text && !group->excludeFromClassification())
            group->setScratchCount(textRecordsBelow(group));
    }
    // The classified record does not count for its own groups.
    if (text && record)
        walkAncestors(record, [](KRecord* ancestor, int) {
            // The count is unsigned, so taking one from zero would wrap to a huge number.
            if (ancestor->isGroup() && ancestor->scratchCount() != 0)
                ancestor->setScratchCount(ancestor->scratchCount() - 1);
        });

    for (const kernel::Synapse& entry : *seeResults) {
        KRecord* similar = recordOf(entry.neuron());
        // Leaves out the same flagged records that textRecordsBelow does not count, so signal sum
        // and count agree.
        if (!similar || similar == record || similar->excludeFromClassification()) continue;
        if (text && !similar->containsWords()) continue;
        const float s = entry.signal();
        walkAncestors(similar, [&](KRecord* ancestor, int level) {
            if (!ancestor->isGroup()) return;
            if (text) {
                ancestor->setScratchSignal(ancestor->scratchSignal() + s);
                if (s > ancestor->scratchMaximum()) ancestor->setScratchMaximum(s);
                return;
            }
            ancestor->setScratchCount(ancestor->scratchCount() + 1);
            ancestor->setScratchSignal(ancestor->scratchSignal() + s);
            float damped = s;
            // Only the maximum fades with distance; the sum keeps the full signal. Integer
            // division leaves levels 1 to 3 undamped, levels 4 and 5 get one factor of 0.95, and
            // level 6 gets two, so 0.8 becomes 0.722 there.
            for (int step = 2; step <= level / 2; ++step)
                damped *= 0.95f;
            if (damped > ancestor->scratchMaximum()) ancestor->setScratchMaximum(damped);
        });
    }

    SignalList ranked;
    for (KRecord* group : candidates) {
        if (!group || group->excludeFromClassification()) continue;
        const quint32 n = group->scratchCount();
        // Also keeps the division below from dividing by zero.
        if (n == 0) continue;
        const float avg = group->scratchSignal() / float(n);
        const float m = group->scratchMaximum();
        // Written as negated comparisons so that NaN is turned away too.
        if (!(avg > 0.0f) || !(m > 0.0f)) continue;
        float signal;
        if (text) {
            // Weighs the average by the root of the count against the best match, so a large group
            // depends more on its average and a small one on its best record. With n = 4, avg =
            // 0.2 and m = 0.5, this is sqrt((0.4 + 0.5) / 3), about 0.55.
            const float root = std::sqrt(float(n));
            signal = std::sqrt((avg * root + m) / (root + 1.0f));
        } else {
            // The root mean square of average and maximum leans towards the larger one: 0.3 and
            // 0.5 give about 0.41.
            signal = std::sqrt((avg * avg + m * m) / 2.0f);
        }
        ranked.addNeuron(group, signal);
    }

    if (seeAlso) {
        // Works on a copy because the input is const and was computed linearly; the non-linear
        // step skipped for classification is applied now, for display.
        SignalList shown = *seeResults;
        shown.makeNonLinearSignalNeurons();
        removeReference(shown, record);
        // Uses the see-also thresholds, not the lower classification limit written to *limit.
        shown.limitSignalNeuronsToSignal(text ? kSeeAlsoTextLimit : kSeeAlsoImageLimit, 10, 0);
        removeExcluded(shown);
        *seeAlso = std::move(shown);
    }
    // A null limit cuts at 0.0; otherwise this is the threshold written at the top of the method.
    ranked.limitSignalNeuronsToSignal(limit ? *limit : 0.0f, count1, count2);
    return ranked;
}
