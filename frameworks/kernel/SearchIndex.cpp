// The dictionary and the word lists the term search keeps beside each net.

#include "frameworks/kernel/SearchIndex.h"

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Tokenizer.h"

#include <algorithm>

namespace kernel {

namespace {

// Past this many entries in all lists of a net the lists start anew.
constexpr size_t kPostingBudget = 24u * 1024u * 1024u;
// The same for the positions of words in compounds.
constexpr size_t kPositionBudget = 48u * 1024u * 1024u;

bool entryLess(const WordDictionary::Entry& a, const WordDictionary::Entry& b)
{
    const int c = QStringView(a.key).compare(QStringView(b.key));
    return c < 0 || (c == 0 && a.id < b.id);
}

size_t entriesOf(const WordPositions& positions)
{
    return positions.positions.size() + positions.offsets.size();
}

void mergeInto(std::vector<WordDictionary::Entry>& into, std::vector<WordDictionary::Entry>& added)
{
    if (added.empty()) return;
    std::sort(added.begin(), added.end(), entryLess);
    const size_t middle = into.size();
    into.insert(into.end(), std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
    std::inplace_merge(into.begin(), into.begin() + qsizetype(middle), into.end(), entryLess);
}

} // namespace

void NetSearchIndexDeleter::operator()(NetSearchIndex* index) const
{
    delete index;
}

void WordDictionary::update(const Net& net)
{
    if (m_change == net.changeCount()) return;
    m_change = net.changeCount();
    std::vector<Entry> folded, plain;
    for (Node* node = net.firstNeuronOfType(AtomType); node && node->net() == &net;
         node = node->nextNeuron()) {
        const quint32 id = node->ID();
        if (id < m_known.size() && m_known[id]) continue;
        // A paged-out payload is a long string, never a word; a compound is
        // a text.
        if (node->isSwappedOut() || !node->hasString() || node->isMeta()) continue;
        const QString string = node->string();
        if (string.isEmpty()) continue;
        if (id >= m_known.size())
            m_known.resize(std::max<size_t>(size_t(id) + 1, m_known.size() * 2));
        m_known[id] = true;
        Entry entry{Tokenizer::fold(string), id};
        plain.push_back(Entry{Tokenizer::withoutDiacritics(entry.key), id});
        folded.push_back(std::move(entry));
    }
    mergeInto(m_folded, folded);
    mergeInto(m_plain, plain);
}

std::pair<const WordDictionary::Entry*, const WordDictionary::Entry*>
WordDictionary::prefixRange(QStringView prefix, bool plain) const
{
    const std::vector<Entry>& list = entries(plain);
    const Entry* begin = list.data();
    const Entry* end = list.data() + list.size();
    if (prefix.isEmpty()) return {begin, end};
    const Entry* first = std::lower_bound(begin, end, prefix, [](const Entry& e, QStringView p) {
        return QStringView(e.key).compare(p) < 0;
    });
    const Entry* last = first;
    while (last != end && QStringView(last->key).startsWith(prefix))
        ++last;
    return {first, last};
}

std::pair<const WordDictionary::Entry*, const WordDictionary::Entry*>
WordDictionary::equalRange(QStringView key, bool plain) const
{
    const std::vector<Entry>& list = entries(plain);
    const Entry* begin = list.data();
    const Entry* end = list.data() + list.size();
    const Entry* first = std::lower_bound(begin, end, key, [](const Entry& e, QStringView k) {
        return QStringView(e.key).compare(k) < 0;
    });
    const Entry* last = first;
    while (last != end && QStringView(last->key) == key)
        ++last;
    return {first, last};
}

void NetSearchIndex::dropStalePostings(const Net& net)
{
    if (m_postingsChange == net.changeCount()) return;
    m_postingsChange = net.changeCount();
    clearPostings();
}

void NetSearchIndex::clearPostings()
{
    m_postings.clear();
    m_postingEntries = 0;
}

std::shared_ptr<const PostingList> NetSearchIndex::postings(Net& net, Node* word)
{
    dropStalePostings(net);
    const auto found = m_postings.constFind(word->ID());
    if (found != m_postings.constEnd()) return found.value();

    const float average = averageFieldLength(net);
    const Net* records = net.brain() ? net.brain()->neuralNetAtIndex(0) : nullptr;
    auto list = std::make_shared<PostingList>();
    auto addRecord = [&](const Node* row, Node* atom, quint32 count) {
        if (!row || row->net() != records || !row->isRow() || !row->isRecord()) return;
        const float tf = float(count);
        const float length = float(fieldLength(atom));
        const float norm = kBM25K1 * (1.0f - kBM25B + kBM25B * length / average);
        list->push_back(Posting{row->ID(), atom->ID(), count, tf * (kBM25K1 + 1.0f) / (tf + norm)});
    };
    const QList<Synapse> parents = word->parents();
    list->reserve(size_t(parents.size()));
    for (const Synapse& parent : parents) {
        Node* holder = parent.neuron();
        if (!holder) continue;
        if (holder->isRow()) {
            // The field is the word itself.
            addRecord(holder, word, 1);
            continue;
        }
        // A compound of the net holding the word: the records whose field it is.
        if (!holder->isAtom() || holder->net() != &net || holder->isObsoleteContainer()) continue;
        if (holder->numberOfParents() == 1) {
            addRecord(holder->firstParent(), holder, parent.count());
            continue;
        }
        for (const Synapse& row : holder->parents())
            addRecord(row.neuron(), holder, parent.count());
    }
    auto byRecord = [](const Posting& a, const Posting& b) {
        return a.row < b.row || (a.row == b.row && a.atom < b.atom);
    };
    if (!std::is_sorted(list->begin(), list->end(), byRecord))
        std::sort(list->begin(), list->end(), byRecord);
    if (m_postingEntries + list->size() > kPostingBudget) clearPostings();
    m_postingEntries += list->size();
    m_postings.insert(word->ID(), list);
    return list;
}

bool WordPositions::find(quint32 row, quint32 atom, size_t& hint, size_t* entry) const
{
    const PostingList& entries = *list;
    const quint64 key = (quint64(row) << 32) | atom;
    auto keyOf = [](const Posting& p) { return (quint64(p.row) << 32) | p.atom; };
    auto less = [&](const Posting& p, quint64 k) { return keyOf(p) < k; };
    const size_t n = entries.size();
    size_t i;
    if (hint < n && keyOf(entries[hint]) <= key) {
        // Gallop forward from the hint.
        size_t step = 1, low = hint, high = hint;
        while (high < n && keyOf(entries[high]) < key) {
            low = high;
            high = std::min(n, high + step);
            step *= 2;
        }
        i = size_t(std::lower_bound(entries.begin() + qsizetype(low),
                                    entries.begin() + qsizetype(high), key, less) -
                   entries.begin());
    } else {
        i = size_t(std::lower_bound(entries.begin(), entries.end(), key, less) - entries.begin());
    }
    hint = i;
    if (i >= n || keyOf(entries[i]) != key) return false;
    *entry = i;
    return true;
}

std::shared_ptr<const WordPositions> NetSearchIndex::positions(Net& net, Node* word, bool build)
{
    const std::shared_ptr<const PostingList> list = postings(net, word);
    std::shared_ptr<const WordPositions> old = m_positions.value(word->ID());
    if (!build || (old && old->list == list)) return old;

    if (m_positionEntries > kPositionBudget) {
        m_positions.clear();
        m_positionEntries = 0;
    }
    if (old) m_positionEntries -= std::min(m_positionEntries, entriesOf(*old));
    auto made = std::make_shared<WordPositions>();
    made->list = list;
    made->offsets.reserve(list->size() + 1);
    size_t hint = 0;
    for (const Posting& posting : *list) {
        made->offsets.push_back(quint32(made->positions.size()));
        size_t entry = 0;
        if (old && old->find(posting.row, posting.atom, hint, &entry)) {
            made->positions.insert(made->positions.end(), old->at(entry),
                                   old->at(entry) + old->count(entry));
            continue;
        }
        if (posting.atom == word->ID()) {
            made->positions.push_back(0); // the field is the word itself
            continue;
        }
        const auto* tree = dynamic_cast<const TreeNode*>(net.nodeWithID(posting.atom));
        if (!tree) continue;
        const QList<Synapse> links = tree->linkedNodes();
        quint32 position = 0;
        for (const Synapse& link : links) {
            if (link.neuron() == word)
                for (quint32 i = 0; i < link.count(); ++i)
                    made->positions.push_back(position + i);
            position += link.count();
        }
    }
    made->offsets.push_back(quint32(made->positions.size()));
    m_positionEntries += entriesOf(*made);
    m_positions.insert(word->ID(), made);
    m_readsWithoutPositions.remove(word->ID());
    return made;
}

bool NetSearchIndex::noteReadWithoutPositions(Net& net, Node* word)
{
    quint32& reads = m_readsWithoutPositions[word->ID()];
    ++reads;
    // Once an eighth of the word's compounds were read one by one, reading
    // them all at once pays.
    return reads >= 64 && reads >= postings(net, word)->size() / 8;
}

void NetSearchIndex::clearPositions()
{
    m_positions.clear();
    m_readsWithoutPositions.clear();
    m_positionEntries = 0;
}

quint32 NetSearchIndex::fieldLength(Node* atom)
{
    // A compound's words never change while it lives: its length is kept.
    if (!atom->isMeta()) return 1;
    const quint32 id = atom->ID();
    if (id < m_lengths.size() && m_lengths[id]) return m_lengths[id] - 1;
    const quint32 length = static_cast<const TreeNode*>(atom)->numberOfLinkCounts();
    if (id >= m_lengths.size())
        m_lengths.resize(std::max<size_t>(size_t(id) + 1, m_lengths.size() + m_lengths.size() / 2));
    m_lengths[id] = length + 1;
    return length;
}

float NetSearchIndex::averageFieldLength(Net& net)
{
    const quint32 atoms = net.numberOfNeuronsOfType(AtomType);
    const quint32 moved = atoms > m_averageAtoms ? atoms - m_averageAtoms : m_averageAtoms - atoms;
    if (m_averageLength > 0.0f && moved <= m_averageAtoms / 64) return m_averageLength;
    // Every field atom once per record that holds it.
    double words = 0.0, fields = 0.0;
    const Net* records = net.brain() ? net.brain()->neuralNetAtIndex(0) : nullptr;
    for (Node* node = net.firstNeuronOfType(AtomType); node && node->net() == &net;
         node = node->nextNeuron()) {
        qsizetype holders = 0;
        if (node->numberOfParents() == 1) {
            const Node* parent = node->firstParent();
            holders = parent && parent->isRow() && parent->net() == records ? 1 : 0;
        } else if (node->numberOfParents() > 1 && node->isMeta()) {
            // (A word with many parents is held mostly by compounds; a record
            // whose field is that one word counts for little and is left out.)
            for (const Synapse& parent : node->parents())
                if (parent.neuron() && parent.neuron()->isRow() &&
                    parent.neuron()->net() == records)
                    ++holders;
        }
        if (!holders) continue;
        words += double(fieldLength(node)) * double(holders);
        fields += double(holders);
    }
    float average = fields > 0 ? float(words / fields) : 1.0f;
    if (average <= 0.0f) average = 1.0f;
    if (average != m_averageLength) clearPostings();
    m_averageLength = average;
    m_averageAtoms = atoms;
    return m_averageLength;
}

} // namespace kernel
