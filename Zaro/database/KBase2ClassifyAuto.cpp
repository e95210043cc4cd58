// Automatic classification and grouping, topics and the concordance.

#include "Classes/text/CharacterTables.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBase2Classify.h"
#include "Zaro/database/ProgressHandler.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Net.h"
#include "platform/Localization.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// Bounds the recursive walks over parents and linked nodes, so that a cycle or very deep nesting
// ends. Past it the walks answer false or 0, or add nothing more.
constexpr int kMaximumDepth = 64;
constexpr float kTextGroupingBase = 0.30f;
constexpr float kImageGroupingBase = 0.45f;
constexpr quint32 kMaximumTopics = 250;
constexpr quint32 kMaximumConcordanceWord = 0x7ffffffe / 2;

// Null for a null node and for a node that is not a record; callers test the result.
KRecord* recordOf(kernel::Node* node)
{
    return dynamic_cast<KRecord*>(node);
}

QString localized(const char* english)
{
    return platform::localizedString("Localizable", QString::fromLatin1(english));
}

// YES when ancestor lies above node through any path of parents.
bool liesUnder(kernel::Node* node, const KRecord* ancestor, int depth = 0)
{
    if (!node || depth > kMaximumDepth) return false;
    // The node is swapped in before its parents are read.
    swapIn(node);
    for (kernel::Node* owner : node->tableParents()) {
        if (owner == ancestor) return true;
        if (liesUnder(owner, ancestor, depth + 1)) return true;
    }
    return false;
}

// Either one may be the ancestor. Two groups that merely share a parent are not related.
bool related(KRecord* a, KRecord* b)
{
    return liesUnder(a, b) || liesUnder(b, a);
}

double rootOfPositive(double value)
{
    // Zero and negative values give 0, which keeps a NaN out of the similarity matrix.
    return value > 0.0 ? std::sqrt(value) : 0.0;
}

bool stoppedThrough(ProgressHandler* progress)
{
    // Only a dialog handler can tell of a cancellation. A null handler or one of another kind
    // counts as not cancelled.
    auto* dialog = dynamic_cast<ProgressDialogHandler*>(progress);
    return dialog && dialog->wasCancelled();
}

bool allLetters(const QChar* characters, qsizetype length)
{
    // The loop alone would accept an empty string, so it is refused here.
    if (length == 0) return false;
    const CharacterSetRep* letters = alphaCharacterSetRep();
    for (qsizetype i = 0; i < length; ++i)
        if (!isInCharacterSetRep(letters, characters[i].unicode())) return false;
    return true;
}

struct TopicRange {
    quint32 minimum;
    quint32 maximum;
    bool alphaNumeric;
};

float topicHandler(kernel::Node* word, quint32 length, float weight, void* context)
{
    const auto* range = static_cast<const TopicRange*>(context);
    // Both bounds are inclusive: with 3 and 10, words of 3 and of 10 characters keep their weight
    // and one of 11 gets 0.
    if (length < range->minimum || length > range->maximum) return 0.0f;
    if (!range->alphaNumeric) {
        const QString string = word->string();
        if (!allLetters(string.constData(), string.size())) return 0.0f;
    }
    return weight;
}

} // namespace

// ------------------------------------------------------------ classification

QList<KRecord*> KBase2::autoClassifyRecord(KRecord* record)
{
    // This form needs the limit only as a place for classifyRecord to write to, and it turns a
    // missing answer into an empty list.
    float limit = 0.0f;
    return autoClassifyRecord(record, nullptr, nullptr, &limit).value_or(QList<KRecord*>());
}

std::optional<QList<KRecord*>> KBase2::autoClassifyRecord(KRecord* record,
                                                          const QList<KRecord*>* groups)
{
    float limit = 0.0f;
    return autoClassifyRecord(record, groups, nullptr, &limit);
}

QList<KRecord*> KBase2::autoClassifyRecordInItsKBase(KRecord* record)
{
    KBase2* kbase = record ? kbaseOfNode(record) : nullptr;
    return kbase ? kbase->autoClassifyRecord(record) : QList<KRecord*>();
}

std::optional<QList<KRecord*>> KBase2::autoClassifyRecord(KRecord* record,
                                                          const QList<KRecord*>* groups,
                                                          const SignalList* classifies,
                                                          float* limit)
{
    // The limit is needed in both cases: classifyRecord receives it when the signals are computed
    // here, while for signals handed in the caller must already have set it.
    if (!limit) {
        platform::log(QStringLiteral("autoClassifyRecord: no limit given"));
        return std::nullopt;
    }
    // Declared outside the branch because classifies will point into it until the method returns.
    std::optional<SignalList> own;
    if (!classifies) {
        own = classifyRecord(record, groups, 0, 0, limit, nullptr);
        if (!own) return std::nullopt;
        classifies = &*own;
    }
    if (classifies->isEmpty()) return std::nullopt;
    const float s0 = classifies->at(0).signal();
    // The strongest signal has to reach the limit; otherwise there is no answer at all, as opposed
    // to an empty list.
    if (s0 < *limit) return std::nullopt;
    KRecord* first = recordOf(classifies->at(0).neuron());
    if (!first) return std::nullopt;
    // Both bounds depend on the best signal. For s0 = 0.5 closeness is 1 - 0.05 = 0.95 and
    // gapBound is 0.1 + 0.8 = 0.9.
    const float closeness = float(1.0 - double(s0) / 10.0);
    const float gapBound = float(double(s0) / 5.0 + 0.8);

    QList<KRecord*> answer{first};
    QList<KRecord*> seen{first};
    // Accepts the groups gathered so far only if the signal drops clearly after the last of them.
    // With s0 = 0.5, a next signal of 0.44 gives 0.88, under 0.9, and the answer stands; 0.47
    // gives 0.94, too weak to join and too near to ignore, so there is no answer. The test on
    // previous guards the division.
    auto gapTest = [&](qsizetype i) -> std::optional<QList<KRecord*>> {
        const float previous = classifies->at(i - 1).signal();
        if (previous > 0.0f && classifies->at(i).signal() / previous <= gapBound) return answer;
        return std::nullopt;
    };
    for (qsizetype i = 1; i < classifies->size(); ++i) {
        KRecord* group = recordOf(classifies->at(i).neuron());
        const bool isRelated =
            group && std::any_of(seen.begin(), seen.end(),
                                 [&](KRecord* other) { return related(group, other); });
        // A relative of a group already chosen ends the search. In second place it leaves the
        // first group as the answer at once; further down the gap test decides.
        if (isRelated) {
            if (i == 1) return answer;
            return gapTest(i);
        }
        // Measured against the best signal, not the preceding one, so a slow decline cannot draw
        // in ever weaker groups.
        if (group && classifies->at(i).signal() / s0 >= closeness) {
            answer << group;
            seen << group;
            continue;
        }
        return gapTest(i);
    }
    return answer;
}

// ------------------------------------------------------------ grouping

bool KBase2::autoGroupRecords(const QList<KRecord*>& records, QList<QList<KRecord*>>* groups,
                              bool text, ProgressHandler* progress)
{
    // Text grouping takes records with words, image grouping only images without words. The result
    // is false only when the user stopped the work; too few records, too many or no memory return
    // true and leave groups untouched.
    QList<KRecord*> selection;
    for (KRecord* record : records) {
        if (!record) continue;
        if (text ? record->containsWords() : record->isImage() && !record->containsWords())
            selection << record;
    }
    const qsizetype n = selection.size();
    if (n < 2) {
        invalidateSearchKeys();
        return true;
    }
    if (n > kMaximumAutoGroupedRecords) {
        platform::log(QStringLiteral("autoGroupRecords: %1 records are too many to compare").arg(n));
        return true;
    }
    std::vector<float> matrix;
    std::vector<float> sorted;
    try {
        // Both vectors hold n * n floats, so 1000 records need 4 MB for each. Reserving sorted
        // here as well means that the later assign needs no new memory outside this try block.
        matrix.assign(size_t(n) * size_t(n), 0.0f);
        sorted.reserve(size_t(n) * size_t(n));
    } catch (const std::bad_alloc&) {
        platform::log(QStringLiteral("autoGroupRecords: no memory to compare %1 records").arg(n));
        return true;
    }
    // Row i, column j of the flat matrix. It returns a reference, so it serves for writing too.
    auto M = [&](qsizetype i, qsizetype j) -> float& { return matrix[size_t(i) * size_t(n) + size_t(j)]; };

    if (progress)
        progress->resetProgress(localized(text ? "Comparing Text" : "Comparing Images"), int(n),
                                true);
    bool stopped = false;
    if (text) {
        std::vector<quint32> words(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i) {
            words[size_t(i)] = selection[i]->numberOfWords();
            // Values left by earlier analyses must not count as reached.
            selection[i]->setScratchSignal(0.0f);
            selection[i]->setScratchCount(0);
        }
        for (qsizetype i = 0; i < n; ++i) {
            if (progress && !progress->stepProgress(QString(), false)) {
                stopped = true;
                break;
            }
            KRecord* record = selection[i];
            const double wi = words[size_t(i)];
            kernel::Node* field = record->textField();
            // A record without words or a text field stimulates nothing; skipping it also avoids a
            // division by zero further down.
            if (wi == 0 || !field) continue;
            // The stimulation leaves a signal and a count in the scratch fields of the records it
            // reaches, which the loop over j reads and clears.
            analysisKernel().stimulateAndFireSymbolsOfContainer(field, netAtIndex(4),
                                                                databaseNet());
            // What the record reaches of itself is the yardstick for the others. With 100 words
            // and a count of 100 the root is 0.1, which is then multiplied by the signal. It is
            // read before the loop below clears it.
            const double own =
                rootOfPositive(double(record->scratchCount()) / (wi * wi)) * record->scratchSignal();
            for (qsizetype j = 0; j < n; ++j) {
                KRecord* other = selection[j];
                const double wj = words[size_t(j)];
                double similarity = 0.0;
                // A record that reaches nothing of itself resembles nothing.
                if (wj != 0 && own > 0.0) {
                    const double value =
                        rootOfPositive(double(other->scratchCount()) / (std::max(wi, wj) * wi)) *
                        other->scratchSignal() / own;
                    similarity = std::cbrt(value);
                }
                // Each direction adds to both cells, so M(i, j) sums the view from i and the view
                // from j. On the diagonal the similarity is 1 and is added twice, giving 2. Views
                // of 0.4 and 0.6 make a cell of 1.0, which normalizes to 2 * 1.0 / 4 = 0.5.
                M(i, j) += float(similarity);
                M(j, i) += float(similarity);
                // Cleared for each record, even one without similarity, so that the next
                // stimulation starts from zero.
                other->setScratchSignal(0.0f);
                other->setScratchCount(0);
            }
        }
    } else {
        QList<kernel::Node*> characteristics;
        for (KRecord* record : selection)
            characteristics << record->imageCharacteristicField();
        // Shrinks from the front in step with i: pairs with earlier images are already in the
        // matrix by symmetry.
        QList<kernel::Node*> remaining = characteristics;
        for (qsizetype i = 0; i < n; ++i) {
            if (progress && !progress->stepProgress(QString(), false)) {
                stopped = true;
                break;
            }
            if (characteristics[i]) {
                analysisKernel().stimulateImageCharacteristics(characteristics[i], remaining,
                                                               false);
                // Starts at i, so the image's signal from itself lands on the diagonal, where the
                // normalization needs it.
                for (qsizetype j = i; j < n; ++j) {
                    const float s = characteristics[j] ? characteristics[j]->scratchSignal() : 0.0f;
                    M(i, j) = s;
                    M(j, i) = s;
                }
            }
            // Runs even for an image without characteristics; otherwise remaining would fall out
            // of step with i.
            remaining.removeFirst();
        }
    }
    if (stopped || stoppedThrough(progress)) {
        invalidateSearchKeys();
        return false;
    }

    if (progress)
        progress->resetProgress(localized(text ? "Grouping Text" : "Grouping Images"), -1, false);
    const float base = text ? kTextGroupingBase : kImageGroupingBase;
    // Relates a cell to the mean of the two diagonal cells: 1.5 between diagonals of 2 and 4 gives
    // 3 / 6 = 0.5. Two records with empty diagonals give 0.
    auto normalized = [&](qsizetype i, qsizetype j) {
        const double d = double(M(i, i)) + double(M(j, j));
        return d > 0.0 ? 2.0 * double(M(i, j)) / d : 0.0;
    };
    double sum = 0.0, minimum = 0.0, maximum = 0.0;
    // Lets the first pair set both extremes. Starting from 0 alone, the minimum could never rise
    // above 0.
    bool first = true;
    for (qsizetype i = 0; i < n; ++i)
        for (qsizetype j = 0; j < n; ++j) {
            if (i == j) continue;
            const double v = normalized(i, j);
            sum += v;
            if (first || v < minimum) minimum = v;
            if (first || v > maximum) maximum = v;
            first = false;
        }
    // Counts the ordered pairs off the diagonal. With n at least 2 the divisor is not zero, and
    // the sorted matrix below has at least four values.
    const double mean = sum / (double(n) * double(n - 1));
    sorted.assign(matrix.begin(), matrix.end());
    std::sort(sorted.begin(), sorted.end());
    const size_t middle = sorted.size() / 2;
    const double median = (double(sorted[middle]) + double(sorted[middle - 1])) / 2.0;
    const double b = std::max(mean, median);
    // Raises the threshold when the similarities spread widely around b. With b = 0.3, a minimum
    // of 0.1 and a maximum of 0.7 it is 0.3 + 0.6 * 0.4 * 0.2 = 0.348. For text that beats the
    // base of 0.30; for images the base of 0.45 wins.
    const double t = b + (maximum - minimum) * (maximum - b) * (b - minimum);
    const double threshold = std::max(double(base), t);

    for (qsizetype i = 0; i < n; ++i)
        selection[i]->setScratchIndex(quint32(i));
    std::vector<std::vector<qsizetype>> clusters(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        clusters[size_t(i)] = {i};
    // Each round merges the two clusters with the highest average similarity. It ends when no pair
    // reaches the threshold, after at most n - 1 merges. A score equal to the threshold still
    // merges, and among equal scores the later pair wins.
    for (;;) {
        double best = threshold;
        qsizetype bestA = -1, bestB = -1;
        for (size_t a = 0; a < clusters.size(); ++a)
            for (size_t b2 = a + 1; b2 < clusters.size(); ++b2) {
                double pairs = 0.0;
                for (qsizetype x : clusters[a])
                    for (qsizetype y : clusters[b2]) {
                        const double d = double(M(x, x)) + double(M(y, y));
                        if (d > 0.0) pairs += double(M(x, y)) / d;
                    }
                // The average over all pairs across the two clusters. For {0, 1} and {2} with
                // normalized values 0.5 and 0.3, pairs is 0.25 + 0.15 and the score 2 * 0.4 / 2 =
                // 0.4.
                const double score =
                    2.0 * pairs / (double(clusters[a].size()) * double(clusters[b2].size()));
                if (score >= best) {
                    best = score;
                    bestA = qsizetype(a);
                    bestB = qsizetype(b2);
                }
            }
        if (bestA < 0) break;
        std::vector<qsizetype>& into = clusters[size_t(bestA)];
        // The members are copied before their old cluster is erased. As bestB is greater than
        // bestA, the erase does not move the cluster that grew.
        into.insert(into.end(), clusters[size_t(bestB)].begin(), clusters[size_t(bestB)].end());
        clusters.erase(clusters.begin() + bestB);
    }
    if (groups)
        for (const std::vector<qsizetype>& cluster : clusters) {
            // Records that found no partner are not reported.
            if (cluster.size() < 2) continue;
            QList<KRecord*> members;
            for (qsizetype i : cluster)
                members << selection[i];
            groups->append(members);
        }
    invalidateSearchKeys();
    // A cancellation during the merging gives false although the groups have been appended by
    // then.
    return !(progress && stoppedThrough(progress));
}

QString KBase2::nameForAutoGroupedRecords(const QList<KRecord*>& records)
{
    if (records.isEmpty() || !records.first()) return QString();
    return records.first()->title();
}

// ------------------------------------------------------------ topics

std::optional<kernel::SignalList> KBase2::topicsForContent(kernel::Node* content, quint32 minimum,
                                                           quint32 maximum, bool alphaNumeric)
{
    if (!content) return std::nullopt;
    invalidateSearchKeys();
    // The range lives on the stack and is handed over by address; topicHandler reads it back
    // through its context pointer.
    TopicRange range{minimum, maximum, alphaNumeric};
    return kernel::Zaro::getTopicsOfContainer(content, topicHandler, &range, 1.0f, kMaximumTopics);
}

// ------------------------------------------------------------ concordance

namespace {

// The length of a symbol node: a single character, a string, or the sum of
// a composite's parts; 0 for anything else.
quint32 symbolLength(kernel::Node* node, int depth = 0)
{
    if (!node || depth > kMaximumDepth) return 0;
    if (node->hasString()) return quint32(node->string().size());
    auto* tree = dynamic_cast<kernel::TreeNode*>(node);
    if (!tree) return 0;
    quint32 length = 0;
    // Repeated links count each time: a string of three characters linked once and a single
    // character linked twice give 3 + 2 = 5.
    for (const kernel::Synapse& link : tree->linkedNodes())
        length += link.count() * symbolLength(link.neuron(), depth + 1);
    return length;
}

// Has to follow the same rules as fillSymbols, since its result is the size reserved for that
// list. A composite linked twice that holds three words counts as 6.
quint64 countSymbols(kernel::TreeNode* container, int depth = 0)
{
    if (depth > kMaximumDepth) return 0;
    quint64 count = 0;
    for (const kernel::Synapse& link : container->linkedNodes()) {
        kernel::Node* node = link.neuron();
        if (!node) continue;
        auto* composite = dynamic_cast<kernel::TreeNode*>(node);
        if (!node->hasString() && composite)
            count += quint64(link.count()) * countSymbols(composite, depth + 1);
        else
            count += link.count();
    }
    return count;
}

void fillSymbols(kernel::TreeNode* container, std::vector<kernel::Node*>& symbols, int depth = 0)
{
    if (depth > kMaximumDepth) return;
    for (const kernel::Synapse& link : container->linkedNodes()) {
        kernel::Node* node = link.neuron();
        if (!node) continue;
        auto* composite = dynamic_cast<kernel::TreeNode*>(node);
        // A node is entered once per occurrence, so the list has repeats, and the caller can count
        // them and take an index as a position.
        for (quint32 k = 0; k < link.count(); ++k) {
            if (!node->hasString() && composite)
                fillSymbols(composite, symbols, depth + 1);
            else
                symbols.push_back(node);
        }
    }
}

} // namespace

void KBase2::resetConcordanceKeys()
{
    invalidateSearchKeys();
    kernel::Zaro::resetTempKeys(databaseNet());
}

bool KBase2::calculateConcordanceForContent(kernel::Node* content,
                                            ConcordanceDataSource* dataSource, quint32 minimum,
                                            quint32 maximum, bool alphaNumeric)
{
    if (!dataSource) return false;
    // Emptied before any other check, so a refused call does not leave the words of an earlier
    // concordance.
    dataSource->removeAll();
    // The maximum must exceed the minimum: a range from 3 to 3 is refused.
    if (!content || maximum <= minimum) return dataSource->count() != 0;
    if (maximum > kMaximumConcordanceWord) {
        platform::log(QStringLiteral("calculateConcordanceForContent: word length %1 refused")
                          .arg(maximum));
        return dataSource->count() != 0;
    }
    QString buffer;
    buffer.reserve(qsizetype(maximum));
    lockBrain();
    swapIn(content);
    std::vector<kernel::Node*> symbols;
    if (auto* tree = dynamic_cast<kernel::TreeNode*>(content); tree && content->isMeta()) {
        const quint64 total = countSymbols(tree);
        try {
            symbols.reserve(size_t(total));
        } catch (const std::bad_alloc&) {
            platform::log(QStringLiteral("calculateConcordanceForContent: no memory for %1 symbols")
                              .arg(total));
            // The lock is already held here, so this early return has to release it.
            unlockBrain();
            return dataSource->count() != 0;
        }
        resetConcordanceKeys();
        fillSymbols(tree, symbols);
    } else {
        resetConcordanceKeys();
        symbols.push_back(content); // a field of one word
    }
    // A pass of its own, because a node can stand in the list several times: all counters must be
    // 0 before the counting begins.
    for (kernel::Node* node : symbols)
        node->setScratchCounter(0);
    // Counts the occurrences and keeps just the first place of each word. A B A becomes A, B,
    // null, with A's counter at 2. The slots are nulled and not removed, so the positions of the
    // others stay true.
    for (kernel::Node*& node : symbols) {
        node->setScratchCounter(node->scratchCounter() + 1);
        if (node->scratchCounter() > 1) node = nullptr;
    }
    quint32 key = 0;
    // Includes the nulled slots: in A B A, word B stands at 1/3.
    const double total = double(symbols.size());
    for (size_t i = 0; i < symbols.size(); ++i) {
        kernel::Node* word = symbols[i];
        if (!word || !(word->userFlags() & kernel::kWordUserFlag)) continue;
        const quint32 length = symbolLength(word);
        if (length == 0 || length < minimum || length > maximum) continue;
        buffer = word->hasString() ? word->string() : QString();
        if (!alphaNumeric && !allLetters(buffer.constData(), buffer.size())) continue;
        // Each reported word gets a fresh key, and multiples of 16 are left out: 15 is followed by
        // 17.
        if (++key % 16 == 0) ++key;
        quint32 global = 0, parents = 0, reported = 0;
        const quint32 occurrences = word->scratchCounter();
        // Besides the weight, the call fills global, parents and reported, which go on to the data
        // source; length served only the range check.
        const float weight = kernel::Zaro::localSymbolWeight(
            word, occurrences, double(i) / total, &global, &parents, &reported, key);
        dataSource->addWord(buffer.constData(), reported, occurrences, global, parents, weight);
    }
    // The counters are the search keys' marks too.
    for (kernel::Node* node : symbols)
        if (node) node->setScratchCounter(0);
    // Done while the lock is still held, so that no other holder of the lock meets keys this run
    // has used up.
    invalidateSearchKeys();
    unlockBrain();
    return dataSource->count() != 0;
}
