// Signal lists and the analysis class (Analysis.h; docs/kernel.md,
// "Analysis").

#include "frameworks/kernel/Analysis.h"

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/SearchIndex.h"
#include "frameworks/kernel/Tokenizer.h"

#include <QtCore/QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kernel {

// ------------------------------------------------------------ signal lists

void SignalList::addNeuron(Node* node, float signal, quint32 count)
{
    m_entries.append(Synapse(node, count, signal));
}

void SignalList::joinWithSignalNeurons(const SignalList& other)
{
    m_entries.append(other.m_entries);
}

namespace {

bool higher(const Synapse& a, const Synapse& b)
{
    return a.signal() > b.signal();
}

} // namespace

void SignalList::limitSignalNeuronsToSignal(float signal, quint32 minimum, quint32 maximum)
{
    // Only the kept entries are sorted: a stimulation may answer very many.
    auto reaching = std::stable_partition(m_entries.begin(), m_entries.end(),
                                          [signal](const Synapse& e) { return e.signal() >= signal; });
    qsizetype keep = reaching - m_entries.begin();
    std::stable_sort(m_entries.begin(), reaching, higher);
    if (keep < qsizetype(minimum)) {
        // Fill up with the best of the rest that carry a signal at all.
        auto rest = std::stable_partition(reaching, m_entries.end(),
                                          [](const Synapse& e) { return e.signal() > 0.0f; });
        const qsizetype available = rest - reaching;
        const qsizetype fill = std::min<qsizetype>(qsizetype(minimum) - keep, available);
        std::stable_sort(reaching, rest, higher);
        keep += fill;
    }
    if (maximum > 0 && keep > qsizetype(maximum)) keep = qsizetype(maximum);
    m_entries.resize(keep);
}

void SignalList::sortSignalNeuronsDescending()
{
    std::stable_sort(m_entries.begin(), m_entries.end(), higher);
}

void SignalList::makeNonLinearSignalNeurons()
{
    for (Synapse& entry : m_entries)
        entry.setSignal(entry.signal() > 0.0f ? std::sqrt(entry.signal()) : 0.0f);
}

void SignalList::divSignalNeurons(float factor)
{
    if (factor == 0.0f || !std::isfinite(factor)) return;
    for (Synapse& entry : m_entries)
        entry.setSignal(entry.signal() / factor);
}

float SignalList::evaluateQualityOfSignals(bool proposals) const
{
    // The best three, without sorting the list itself.
    float best[3] = {0.0f, 0.0f, 0.0f};
    for (const Synapse& entry : m_entries) {
        float s = entry.signal();
        if (!(s > 0.0f)) continue; // also NaN
        s = std::min(s, 1.0f);
        for (float& b : best)
            if (s > b) std::swap(s, b);
    }
    if (proposals) return std::clamp(best[0] - best[1] / 2.0f, 0.0f, 1.0f);
    const qsizetype n = std::min<qsizetype>(m_entries.size(), 3);
    return n ? (best[0] + best[1] + best[2]) / float(n) : 0.0f;
}

// ------------------------------------------------------------ stimulation

namespace {

struct Word {
    Node* node = nullptr;
    float count = 0.0f;
    float weight = 0.0f; // count x idf, or what the handler made of it
    float idf = 0.0f;
};

quint32 recordsOf(const Net* textNet)
{
    const Brain* brain = textNet ? textNet->brain() : nullptr;
    const Net* records = brain ? brain->neuralNetAtIndex(0) : nullptr;
    return records ? records->numberOfNeuronsOfType(RowType) : 0;
}

bool isWord(const Node* node, quint16 userFlags)
{
    return node && (userFlags == 0 || (node->userFlags() & userFlags)) && node->hasString();
}

// The distinct words of a field atom with their counts, in text order.
std::vector<Word> wordsOfContainer(Node* container, quint16 userFlags)
{
    std::vector<Word> words;
    if (!container) return words;
    auto* tree = dynamic_cast<TreeNode*>(container);
    if (!container->isMeta() || !tree) {
        if (isWord(container, userFlags)) words.push_back({container, 1.0f});
        return words;
    }
    QHash<const Node*, size_t> seen;
    for (const Synapse& link : tree->linkedNodes()) {
        Node* word = link.neuron();
        if (!isWord(word, userFlags)) continue;
        const auto found = seen.constFind(word);
        if (found != seen.constEnd()) {
            words[found.value()].count += float(link.count());
            continue;
        }
        seen.insert(word, words.size());
        words.push_back({word, float(link.count())});
    }
    return words;
}

// Weighs the words and keeps those that tell the text best.
void chooseWords(std::vector<Word>& words, quint32 records, Zaro::SymbolHandler handler,
                 void* context)
{
    for (Word& word : words) {
        word.idf = Zaro::idf(word.node, records);
        word.weight = word.count * word.idf;
        if (handler) word.weight = handler(word.node, word.weight, context);
    }
    words.erase(std::remove_if(words.begin(), words.end(),
                               [](const Word& w) { return !(w.weight > 0.0f); }),
                words.end());
    if (words.size() > size_t(Zaro::kMaximumStimulatedWords)) {
        // The words that tell the text best: rarity counts more than
        // repetition, so that a common word said often does not crowd out
        // the rare words of the text (and common words have long lists).
        auto telling = [](const Word& w) {
            return (1.0f + std::log(std::max(w.count, 1.0f))) * w.idf * w.idf;
        };
        std::stable_sort(words.begin(), words.end(), [&](const Word& a, const Word& b) {
            return telling(a) > telling(b);
        });
        words.resize(Zaro::kMaximumStimulatedWords);
    }
}

// Accumulators by record ID, kept between calls so that a stimulation
// allocates nothing once warm; one slot a record, so that a posting costs
// one cache line.
struct Accumulator {
    struct Slot {
        float sigma = 0.0f;
        quint32 kappa = 0;
        quint32 lastWord = 0; // word index + 1 that last reached the row
    };
    std::vector<Slot> cells;
    std::vector<quint32> touched;

    void reach(quint32 row, quint32 wordIndex, float value)
    {
        if (row >= cells.size())
            cells.resize(std::max<size_t>(size_t(row) + 1, cells.size() * 2));
        Slot& slot = cells[row];
        if (slot.lastWord == 0) touched.push_back(row);
        slot.sigma += value;
        if (slot.lastWord != wordIndex + 1) {
            slot.lastWord = wordIndex + 1;
            ++slot.kappa;
        }
    }
};

// Sends the chosen words through the text net; *self receives the sigma of a
// text holding exactly these words.
std::optional<SignalList> fire(const std::vector<Word>& words, Net* textNet, Net* databaseNet,
                               float limit, float* self)
{
    static thread_local Accumulator acc;
    float own = 0.0f;
    NetSearchIndex& index = textNet->searchIndex();
    for (size_t i = 0; i < words.size(); ++i) {
        const Word& word = words[i];
        own += word.idf * word.count;
        const std::shared_ptr<const PostingList> list = index.postings(*textNet, word.node);
        if (!list) continue;
        for (const Posting& posting : *list)
            acc.reach(posting.row, quint32(i), word.idf * std::min(word.count, float(posting.count)));
    }
    if (self) *self = own;
    SignalList::Entries entries;
    entries.reserve(qsizetype(acc.touched.size()));
    const float floor = limit > 0.0f ? limit * own : -1.0f;
    for (const quint32 id : acc.touched) {
        Node* row = databaseNet->rowWithID(id);
        Accumulator::Slot& slot = acc.cells[id];
        const float sigma = slot.sigma;
        const quint32 kappa = slot.kappa;
        slot = Accumulator::Slot();
        if (!row) continue;
        row->setScratchSignal(sigma);
        row->setScratchCount(kappa);
        if (sigma >= floor) entries.append(Synapse(row, kappa, sigma));
    }
    acc.touched.clear();
    return SignalList(std::move(entries));
}

float lengthFactor(quint32 a, quint32 b)
{
    if (a == 0 || b == 0) return 1.0f;
    const float ratio = float(std::min(a, b)) / float(std::max(a, b));
    return std::sqrt(std::sqrt(ratio));
}

SignalList normalize(const SignalList& rows, Node* reference, quint32 referenceLength,
                     float referenceSignal, Zaro::NumberOfSymbolsHandler handler, void* context,
                     bool nonLinear)
{
    float base = referenceSignal;
    if (!(base > 0.0f))
        for (const Synapse& row : rows)
            base = std::max(base, row.signal());
    SignalList::Entries entries;
    if (!(base > 0.0f)) return SignalList();
    entries.reserve(rows.size());
    for (const Synapse& row : rows) {
        Node* node = row.neuron();
        float signal;
        if (node && node == reference) {
            signal = 1.0f;
        } else {
            const quint32 length = handler && node ? handler(node, context) : 0;
            signal = std::min(1.0f, row.signal() / base * lengthFactor(referenceLength, length));
        }
        entries.append(Synapse(node, row.count(), signal));
    }
    SignalList list(std::move(entries));
    if (nonLinear) list.makeNonLinearSignalNeurons();
    return list;
}

} // namespace

float Zaro::idf(Node* word, quint32 records)
{
    const float fields = word ? float(std::max<qsizetype>(1, word->numberOfParents())) : 1.0f;
    return std::log(1.0f + float(std::max<quint32>(records, 1)) / fields);
}

std::optional<SignalList> Zaro::stimulateAndFireSymbolsOfContainer(Node* container, Net* textNet,
                                                                   Net* databaseNet,
                                                                   SymbolHandler handler,
                                                                   void* context, float limit)
{
    if (!container || !textNet || !databaseNet) return std::nullopt;
    swapIn(container);
    std::vector<Word> words = wordsOfContainer(container, kWordUserFlag);
    chooseWords(words, recordsOf(textNet), handler, context);
    return fire(words, textNet, databaseNet, limit, nullptr);
}

std::optional<SignalList> Zaro::stimulateAndFireText(const QString& text, quint32 minSymbolLen,
                                                     Net* textNet, Net* databaseNet, float limit,
                                                     quint32* reference, quint32* used,
                                                     float* maxSignal)
{
    if (reference) *reference = 0;
    if (used) *used = 0;
    if (maxSignal) *maxSignal = 0.0f;
    if (text.isNull() || !textNet || !databaseNet) return std::nullopt;
    std::vector<Word> words;
    QHash<const Node*, size_t> seen;
    quint32 all = 0, known = 0;
    for (const QString& string : Tokenizer::words(text)) {
        if (quint32(string.size()) < minSymbolLen) continue;
        ++all;
        Node* word = textNet->lookupWord(string);
        if (!isWord(word, kWordUserFlag)) continue;
        ++known;
        const auto found = seen.constFind(word);
        if (found != seen.constEnd()) {
            words[found.value()].count += 1.0f;
            continue;
        }
        seen.insert(word, words.size());
        words.push_back({word, 1.0f});
    }
    if (reference) *reference = all;
    if (used) *used = known;
    chooseWords(words, recordsOf(textNet), nullptr, nullptr);
    float self = 0.0f;
    std::optional<SignalList> rows = fire(words, textNet, databaseNet, limit, &self);
    if (maxSignal) *maxSignal = self;
    return rows;
}

SignalList Zaro::normalizedSignalNeuronsWithStimulatedRows(const SignalList& rows, Node* reference,
                                                           NumberOfSymbolsHandler handler,
                                                           void* context, bool nonLinear)
{
    const quint32 length = handler && reference ? handler(reference, context) : 0;
    return normalize(rows, reference, length, reference ? reference->scratchSignal() : 0.0f,
                     handler, context, nonLinear);
}

SignalList Zaro::normalizedSignalNeuronsWithStimulatedRows(const SignalList& rows,
                                                           quint32 reference, float maxSignal,
                                                           NumberOfSymbolsHandler handler,
                                                           void* context, bool nonLinear)
{
    return normalize(rows, nullptr, reference, maxSignal, handler, context, nonLinear);
}

// ------------------------------------------------------------ pictures

namespace {

constexpr int kCharacteristicPixels = 32 * 32 * 3;
const QByteArray kCharacteristicMagic = QByteArrayLiteral("ZIC1");

bool validCharacteristic(const QByteArray& data)
{
    return data.size() == 4 + kCharacteristicPixels && data.startsWith(kCharacteristicMagic);
}

} // namespace

float Zaro::imageCharacteristicAnalogy(const QByteArray& a, const QByteArray& b)
{
    if (!validCharacteristic(a) || !validCharacteristic(b)) return 0.0f;
    const auto* pa = reinterpret_cast<const uchar*>(a.constData()) + 4;
    const auto* pb = reinterpret_cast<const uchar*>(b.constData()) + 4;
    quint64 sum = 0;
    for (int i = 0; i < kCharacteristicPixels; ++i)
        sum += quint64(std::abs(int(pa[i]) - int(pb[i])));
    const double d = double(sum) / (double(kCharacteristicPixels) * 255.0);
    const double s = 1.0 - d;
    return float(s * s * s);
}

void Zaro::stimulateImageCharacteristics(Node* characteristic, const QList<Node*>& others,
                                         bool normalize)
{
    const QByteArray reference = characteristic ? characteristic->data() : QByteArray();
    float best = 0.0f;
    for (Node* other : others) {
        if (!other) continue;
        const float s = other == characteristic && validCharacteristic(reference)
                            ? 1.0f
                            : imageCharacteristicAnalogy(reference, other->data());
        other->setScratchSignal(s);
        best = std::max(best, s);
    }
    if (normalize && best > 0.0f)
        for (Node* other : others)
            if (other) other->setScratchSignal(other->scratchSignal() / best);
}

// ------------------------------------------------------------ words

namespace {

// Levenshtein distance, two rows.
int editDistance(QStringView a, QStringView b)
{
    std::vector<int> previous(size_t(b.size()) + 1), current(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[size_t(j)] =
                std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[size_t(b.size())];
}

} // namespace

float Zaro::stringAnalogy(QStringView a, QStringView b)
{
    const qsizetype longer = std::max(a.size(), b.size());
    if (longer == 0) return 1.0f;
    return 1.0f - float(editDistance(a, b)) / float(longer);
}

SignalList Zaro::lookupStringsWithAnalogyToString(Net* net, const QString& string,
                                                  quint32 options, float isAbove,
                                                  quint16 userFlags)
{
    SignalList list;
    if (!net || string.isEmpty()) return list;
    const bool plain = options & kAnalogyIgnoreDiacritics;
    const bool fold = options & kAnalogyIgnoreCase;
    QString key = fold || plain ? Tokenizer::fold(string) : string;
    if (plain) key = Tokenizer::withoutDiacritics(key);
    // A word of length m can reach the threshold only within this many edits.
    const float threshold = std::max(isAbove, 0.0f);
    WordDictionary& dictionary = net->searchIndex().dictionary;
    dictionary.update(*net);
    struct Hit {
        Node* node;
        float analogy;
        QString string;
    };
    std::vector<Hit> hits;
    QSet<const Node*> seen;
    for (const WordDictionary::Entry& entry : dictionary.entries(plain)) {
        const qsizetype longer = std::max(entry.key.size(), key.size());
        const qsizetype shorter = std::min(entry.key.size(), key.size());
        if (longer > 0 && 1.0f - float(longer - shorter) / float(longer) < threshold) continue;
        Node* node = net->nodeWithID(entry.id);
        if (!node || node->isObsoleteContainer() || seen.contains(node)) continue;
        if (userFlags && !(node->userFlags() & userFlags)) continue;
        const QString other = fold || plain ? entry.key : node->string();
        const float analogy = stringAnalogy(key, other);
        if (analogy < threshold) continue;
        seen.insert(node);
        hits.push_back({node, analogy, node->string()});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.analogy > b.analogy || (a.analogy == b.analogy && a.string < b.string);
    });
    for (const Hit& hit : hits)
        list.addNeuron(hit.node, hit.analogy);
    return list;
}

SignalList Zaro::neuronsWithUserFlags(Net* net, quint16 userFlags, quint32 parentFlags,
                                      bool continuous, Node* neuron, float isAbove,
                                      AnalogyHandler analogyHandler, WeightHandler weightHandler,
                                      RowFlagsHandler rowFlags, void* context)
{
    SignalList list;
    if (!net || !neuron || neuron->net() != net || !net->brain()) return list;
    Net* records = net->brain()->neuralNetAtIndex(0);
    const std::shared_ptr<const PostingList> postings = net->searchIndex().postings(*net, neuron);
    if (!postings || !records) return list;

    QHash<Node*, quint32> shared;
    QSet<quint32> rowsRead;
    quint32 read = 0;
    for (const Posting& posting : *postings) {
        if (read >= quint32(kMaximumContextRecords)) break;
        Node* row = records->rowWithID(posting.row);
        if (!row) continue;
        if (parentFlags && rowFlags && (rowFlags(row, context) & parentFlags)) continue;
        Node* field = net->nodeWithID(posting.atom);
        if (!field) continue;
        if (!rowsRead.contains(posting.row)) {
            rowsRead.insert(posting.row);
            ++read;
        }
        swapIn(field);
        for (const Word& word : wordsOfContainer(field, userFlags)) {
            if (word.node == neuron) continue;
            shared[word.node] += continuous ? quint32(word.count) : 1u;
        }
    }
    if (read == 0) return list;
    struct Hit {
        Node* node;
        float signal;
    };
    std::vector<Hit> hits;
    for (auto it = shared.constBegin(); it != shared.constEnd(); ++it) {
        const float fields = float(std::max<qsizetype>(1, it.key()->numberOfParents()));
        float a = std::min(1.0f, float(it.value()) / std::sqrt(float(read) * fields));
        float signal = analogyHandler ? analogyHandler(a) : a;
        if (weightHandler) signal = weightHandler(it.key(), signal, context);
        if (signal > isAbove) hits.push_back({it.key(), signal});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.signal > b.signal || (a.signal == b.signal && a.node->ID() < b.node->ID());
    });
    for (const Hit& hit : hits)
        list.addNeuron(hit.node, hit.signal);
    return list;
}

// ------------------------------------------------------------ topics

SignalList Zaro::getTopicsOfContainer(Node* container, TopicHandler handler, void* context,
                                      float combineIfAnalogyIsAbove, quint32 maxCount)
{
    SignalList list;
    if (!container) return list;
    swapIn(container);
    const quint32 records = recordsOf(container->net());
    struct Topic {
        Node* node;
        QString string;
        float weight;
    };
    std::vector<Topic> topics;
    for (const Word& word : wordsOfContainer(container, kWordUserFlag)) {
        const QString string = word.node->string();
        float weight = word.count * idf(word.node, records);
        if (handler) weight = handler(word.node, quint32(string.size()), weight, context);
        if (weight > 0.0f) topics.push_back({word.node, string, weight});
    }
    std::stable_sort(topics.begin(), topics.end(),
                     [](const Topic& a, const Topic& b) { return a.weight > b.weight; });
    if (combineIfAnalogyIsAbove < 1.0f) {
        // Each word joins the heaviest word before it that it resembles.
        std::vector<Topic> joined;
        for (const Topic& topic : topics) {
            const QString folded = Tokenizer::fold(topic.string);
            auto into = std::find_if(joined.begin(), joined.end(), [&](const Topic& t) {
                return stringAnalogy(Tokenizer::fold(t.string), folded) > combineIfAnalogyIsAbove;
            });
            if (into != joined.end())
                into->weight += topic.weight;
            else
                joined.push_back(topic);
        }
        topics = std::move(joined);
        std::stable_sort(topics.begin(), topics.end(),
                         [](const Topic& a, const Topic& b) { return a.weight > b.weight; });
    }
    if (maxCount > 0 && topics.size() > maxCount) topics.resize(maxCount);
    const float best = topics.empty() ? 0.0f : topics.front().weight;
    for (const Topic& topic : topics)
        list.addNeuron(topic.node, topic.weight / best);
    return list;
}

float Zaro::localSymbolWeight(Node* word, quint32 occurrences, double relativePos,
                              quint32* global, quint32* inParents, quint32* length, quint32 key)
{
    quint32 total = 0;
    quint32 fields = 0;
    quint32 size = 0;
    if (word) {
        for (const Synapse& parent : word->parents()) {
            Node* holder = parent.neuron();
            if (!holder || holder->isTable()) continue;
            ++fields;
            // A field shared by several records counts once per record.
            const quint32 holders =
                holder->isRow() ? 1u : std::max<quint32>(1u, quint32(holder->numberOfParents()));
            total += parent.count() * holders;
        }
        size = quint32(word->string().size());
        word->setScratchIndex(key);
    }
    if (global) *global = total;
    if (inParents) *inParents = fields;
    if (length) *length = size;
    if (!word) return 0.0f;
    const float position = float(std::clamp(relativePos, 0.0, 1.0));
    return float(occurrences) * idf(word, recordsOf(word->net())) * (1.25f - 0.25f * position);
}

void Zaro::resetTempKeys(Net* net)
{
    if (!net) return;
    net->resetSearchKeys();
    if (Brain* brain = net->brain()) brain->resetSearchKeys();
}

} // namespace kernel
