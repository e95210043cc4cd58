// The dictionary and the word lists the term search keeps beside each net.

#include "frameworks/kernel/SearchIndex.h"

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Tokenizer.h"

#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace kernel {

namespace {

// Past this many entries in all lists of a net the lists start anew.
constexpr size_t kPostingBudget = 24u * 1024u * 1024u;
// The same for the positions of words in compounds.
constexpr size_t kPositionBudget = 48u * 1024u * 1024u;
// The words whose lists are made ahead after an open: those of at least
// this many records, as many as fit the budget.
constexpr qsizetype kCommonWord = 4096;
// The sum is taken over parent counts, not postings. A compound shared by several records counts
// as one parent but yields several postings, so the finished lists can hold more entries than
// this.
constexpr size_t kPreparedBudget = 4u * 1024u * 1024u;

// Orders by key in code unit order, the order the binary searches below rely on. Words that fold
// to one key stand side by side, by ascending ID.
bool entryLess(const WordDictionary::Entry& a, const WordDictionary::Entry& b)
{
    const int c = QStringView(a.key).compare(QStringView(b.key));
    return c < 0 || (c == 0 && a.id < b.id);
}

size_t entriesOf(const WordPositions& positions)
{
    return positions.positions.size() + positions.offsets.size();
}

// `into` must already be sorted. Sorting just the new entries and merging them in spares a full
// sort of a large dictionary when a few words arrive; `added` is left with moved-from entries.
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

// Deleting needs the complete type, which is known here. A smart pointer with this deleter can
// therefore be destroyed where NetSearchIndex is merely declared.
void NetSearchIndexDeleter::operator()(NetSearchIndex* index) const
{
    delete index;
}

// Brings both sorted lists up to the net's current change count. It adds words and removes none,
// and an ID marked in m_known is not read again, so a later call costs the walk plus the new
// words.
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
        // At least doubling keeps the number of reallocations small while IDs climb: with 600
        // flags and ID 1000 the vector grows to 1200, not 1001.
        if (id >= m_known.size())
            m_known.resize(std::max<size_t>(size_t(id) + 1, m_known.size() * 2));
        m_known[id] = true;
        Entry entry{Tokenizer::fold(string), id};
        // The plain key is derived from the folded one, so it ignores case as well as diacritics.
        // It has to be made before the next line moves entry away.
        plain.push_back(Entry{Tokenizer::withoutDiacritics(entry.key), id});
        folded.push_back(std::move(entry));
    }
    mergeInto(m_folded, folded);
    mergeInto(m_plain, plain);
}

// Returns a half-open range into the chosen list; an empty prefix gives the whole list. The
// pointers hold until the next update, which may move the entries. The prefix must be folded the
// way the keys were.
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
    // Keys sharing a prefix are contiguous: for "car" the walk passes "car", "card" and "care" and
    // stops at "cat".
    const Entry* last = first;
    while (last != end && QStringView(last->key).startsWith(prefix))
        ++last;
    return {first, last};
}

// More than one entry comes back when several words of the net fold to the same key; first equals
// last when there is none.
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

// Pending changes go with the lists because they only amend kept lists; a list built afterwards
// reads the links as they then stand. Lists already handed out live on through their shared
// pointers.
void NetSearchIndex::clearPostings()
{
    m_postings.clear();
    m_postingEntries = 0;
    m_pending.clear();
    m_pendingEntries = 0;
}

quint32 NetSearchIndex::fieldLength(const Node* atom)
{
    if (!atom->isMeta()) return 1;
    return static_cast<const TreeNode*>(atom)->numberOfLinkCounts();
}

namespace {

// The term frequency part of BM25, without the rarity of the word. A word found once in a field of
// average length weighs exactly 1; repeats push the weight towards kBM25K1 + 1, and longer fields
// lower it. The average must be above zero.
float weightOf(quint32 count, quint32 length, float average)
{
    const float tf = float(count);
    const float norm = kBM25K1 * (1.0f - kBM25B + kBM25B * float(length) / average);
    return tf * (kBM25K1 + 1.0f) / (tf + norm);
}

// The same order as the 64-bit key row << 32 | atom that WordPositions::find searches by; the two
// must stay in step.
bool byRecord(const Posting& a, const Posting& b)
{
    return a.row < b.row || (a.row == b.row && a.atom < b.atom);
}

// Past this many postings waiting for the kept lists, the lists start anew.
constexpr size_t kPendingBudget = 4u * 1024u * 1024u;

} // namespace

void NetSearchIndex::setFieldLengths(double words, double fields)
{
    m_fieldWords = words;
    m_fields = fields;
    m_lengthsCounted = true;
}

void NetSearchIndex::countFieldLengths(Net& net)
{
    // Every field atom of the net once per record holding it: walked from
    // the records, which link a few fields each.
    double words = 0, fields = 0;
    // A net without a brain leaves both totals at zero, which averageFieldLength turns into a mean
    // of 1.
    if (Brain* brain = net.brain()) {
        const Net* records = brain->neuralNetAtIndex(0);
        for (Node* row = records->firstNeuronOfType(RowType); row && row->net() == records;
             row = row->nextNeuron()) {
            const auto* tree = dynamic_cast<const TreeNode*>(row);
            if (!tree || !row->isRecord()) continue;
            for (const Synapse link : tree->links()) {
                const Node* atom = link.neuron();
                if (!atom || atom->net() != &net || !atom->isAtom()) continue;
                words += fieldLength(atom);
                fields += 1;
            }
        }
    }
    setFieldLengths(words, fields);
}

// Keeps totals and lists current without rebuilding: the totals change at once, while posting
// changes wait in m_pending until the word is next asked for. A positive delta adds the link, a
// negative one takes it away.
void NetSearchIndex::noteRecordLink(Node* atom, Node* row, int delta)
{
    // A stale index is discarded and recounted at the next averageFieldLength, so noting further
    // changes would be wasted.
    if (m_stale) return;
    if (m_lengthsCounted) {
        m_fieldWords += double(delta) * fieldLength(atom);
        m_fields += delta;
    }
    if (m_postings.isEmpty()) return;
    auto pend = [&](quint32 word, quint32 count) {
        if (!m_postings.contains(word)) return;
        m_pending[word].push_back(Pending{row->ID(), atom->ID(), count, delta});
        ++m_pendingEntries;
    };
    if (!atom->isMeta()) {
        pend(atom->ID(), 1);
    } else {
        // The compound's words, each with how often the compound links it
        // (held at what a parent entry holds, as the lists count it).
        const LinkList& links = static_cast<const TreeNode*>(atom)->links();
        // Counts are summed per word first, since a compound may link one word in several places:
        // "to be or not to be" gives one change for "to" with count 2, not two changes.
        thread_local QHash<quint32, quint32> counts;
        counts.clear();
        if (links.isPacked())
            links.forEachPackedID([&](quint32 id, quint32 count) { counts[id] += count; });
        else
            for (const Synapse link : links)
                if (link.neuron() && link.neuron()->net() == atom->net())
                    counts[link.neuron()->ID()] += link.count();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            pend(it.key(), std::min<quint32>(it.value(), 0xFFFF));
    }
    // Only the flag is set here; the lists are dropped by the next averageFieldLength.
    if (m_pendingEntries > kPendingBudget) m_stale = true;
}

float NetSearchIndex::averageFieldLength(Net& net)
{
    if (m_stale) {
        clearPostings();
        // Changes made while the index was stale were not added to the totals, so these must be
        // counted again too.
        m_lengthsCounted = false;
        m_stale = false;
    }
    if (!m_lengthsCounted) countFieldLengths(net);
    float average = m_fields > 0 ? float(m_fieldWords / m_fields) : 1.0f;
    if (!(average > 0.0f)) average = 1.0f;
    // The kept lists weigh their counts by the mean they were made with.
    if (std::abs(average - m_listsAverage) > m_listsAverage / 64) {
        clearPostings();
        m_listsAverage = average;
    }
    // The lists' own mean is returned, not the fresh one, so that weights in new and merged
    // postings remain comparable with those already kept.
    return m_listsAverage;
}

// Applies a word's waiting changes to its kept list. The result is a new list, not an edit in
// place: callers may still hold the old one, and positions() recognises an outdated entry by the
// changed list pointer.
void NetSearchIndex::merge(Net& net, quint32 word, float average)
{
    const auto pending = m_pending.find(word);
    if (pending == m_pending.end()) return;
    std::vector<Pending> changes = std::move(*pending);
    m_pending.erase(pending);
    m_pendingEntries -= std::min(m_pendingEntries, changes.size());
    auto found = m_postings.find(word);
    if (found == m_postings.end()) return;
    // In the order they came: a posting added and taken again is gone.
    QHash<quint64, Posting> added;
    QSet<quint64> taken;
    for (const Pending& change : changes) {
        // Row in the high half, atom in the low half: one number identifies a posting.
        const quint64 key = quint64(change.row) << 32 | change.atom;
        if (change.delta > 0) {
            taken.remove(key);
            const Node* atom = net.nodeWithID(change.atom);
            const quint32 length = atom ? fieldLength(atom) : 1;
            added.insert(key, Posting{change.row, change.atom, change.count,
                                      weightOf(change.count, length, average)});
        } else if (!added.remove(key)) {
            taken.insert(key);
        }
    }
    const PostingList& old = **found;
    auto list = std::make_shared<PostingList>();
    list->reserve(old.size() + size_t(added.size()));
    for (const Posting& posting : old)
        if (!taken.contains(quint64(posting.row) << 32 | posting.atom)) list->push_back(posting);
    // The survivors of the old list are still in order, but the additions come out of a hash in
    // arbitrary order; so the tail alone is sorted and then merged in.
    const size_t kept = list->size();
    for (const Posting& posting : std::as_const(added))
        list->push_back(posting);
    std::sort(list->begin() + qsizetype(kept), list->end(), byRecord);
    std::inplace_merge(list->begin(), list->begin() + qsizetype(kept), list->end(), byRecord);
    m_postingEntries = m_postingEntries - std::min(m_postingEntries, old.size()) + list->size();
    *found = std::move(list);
}

// Makes a word's list from its parents: a row linking the word directly has it as a whole field,
// and a compound leads on to the records that hold it. Each posting pairs a record with the field
// atom, so a record can appear more than once.
std::shared_ptr<const PostingList> NetSearchIndex::build(Net& net, Node* word, float average)
{
    const Net* records = net.brain() ? net.brain()->neuralNetAtIndex(0) : nullptr;
    auto list = std::make_shared<PostingList>();
    auto addRecord = [&](const Node* row, const Node* atom, quint32 count) {
        if (!row || row->net() != records || !row->isRow() || !row->isRecord()) return;
        list->push_back(
            Posting{row->ID(), atom->ID(), count, weightOf(count, fieldLength(atom), average)});
    };
    // The holders first, so that their memory (and that of their records)
    // is asked for a few ahead: the compounds of a common word lie all over
    // memory.
    thread_local std::vector<Synapse> holders;
    holders.clear();
    holders.reserve(size_t(word->numberOfParents()));
    for (const Synapse& parent : word->parentList())
        holders.push_back(parent);
    list->reserve(holders.size());
    // A holder is requested 16 steps ahead and its record 8 steps ahead, because finding the
    // record means reading the holder, which should have arrived by then. Prefetching affects
    // speed, not the result.
    constexpr size_t kHolderAhead = 16, kRowAhead = 8;
    const size_t n = holders.size();
    for (size_t k = 0; k < n; ++k) {
        if (k + kHolderAhead < n) {
            const char* ahead = reinterpret_cast<const char*>(holders[k + kHolderAhead].neuron());
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        if (k + kRowAhead < n)
            if (const Node* ahead = holders[k + kRowAhead].neuron();
                ahead && ahead->numberOfParents() == 1)
                __builtin_prefetch(ahead->firstParent());
        const Node* holder = holders[k].neuron();
        if (!holder) continue;
        if (holder->isRow()) {
            // The field is the word itself.
            addRecord(holder, word, 1);
            continue;
        }
        // A compound of the net holding the word: the records whose field it is.
        if (!holder->isAtom() || holder->net() != &net || holder->isObsoleteContainer()) continue;
        // With a single parent, firstParent reaches the record without walking the parent list;
        // the outcome is the same as in the loop below.
        if (holder->numberOfParents() == 1) {
            addRecord(holder->firstParent(), holder, holders[k].count());
            continue;
        }
        for (const Synapse& row : holder->parents())
            addRecord(row.neuron(), holder, holders[k].count());
    }
    // Parents may already come in record order, and checking that is cheaper than sorting a long
    // list.
    if (!std::is_sorted(list->begin(), list->end(), byRecord))
        std::sort(list->begin(), list->end(), byRecord);
    return list;
}

// The order matters: averageFieldLength may drop lists and pending changes, then the remaining
// changes are merged, and only then is the kept list looked up. The returned list stays usable
// even if a later call clears the cache.
std::shared_ptr<const PostingList> NetSearchIndex::postings(Net& net, Node* word)
{
    const float average = averageFieldLength(net);
    const quint32 id = word->ID();
    if (m_pending.contains(id)) merge(net, id, average);
    const auto found = m_postings.constFind(id);
    if (found != m_postings.constEnd()) return found.value();
    std::shared_ptr<const PostingList> list = build(net, word, average);
    // Room is made by dropping everything, before the new list goes in, so a single list above the
    // budget is still kept.
    if (m_postingEntries + list->size() > kPostingBudget) clearPostings();
    m_postingEntries += list->size();
    m_postings.insert(id, list);
    return list;
}

// Works in slices: each call continues at m_prepared and returns false when time runs out, true
// when the chosen lists are done. The clock is read between words, so one long list can overrun
// the deadline.
bool NetSearchIndex::prepare(Net& net, std::chrono::steady_clock::time_point until)
{
    if (!m_commonChosen) {
        // The words of more than a few thousand records: a list of them
        // takes a while to make.
        m_commonChosen = true;
        std::vector<std::pair<qsizetype, quint32>> common;
        for (Node* node = net.firstNeuronOfType(AtomType); node && node->net() == &net;
             node = node->nextNeuron())
            if (node->numberOfParents() >= kCommonWord && !node->isMeta())
                common.emplace_back(node->numberOfParents(), node->ID());
        std::sort(common.begin(), common.end(), std::greater<>());
        m_common.clear();
        size_t entries = 0;
        for (const auto& [parents, id] : common) {
            // The choice ends at the first word that doesn't fit, even if a rarer one would: of
            // 3,000,000, 1,000,000 and 500,000 parents the first two are taken.
            if (entries + size_t(parents) > kPreparedBudget) break;
            entries += size_t(parents);
            m_common.push_back(id);
        }
        m_prepared = 0;
    }
    while (m_prepared < m_common.size()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        // Words are remembered by ID because the net may change between calls; an ID that no
        // longer names an atom is passed over.
        if (Node* word = net.nodeWithID(m_common[m_prepared++]); word && word->isAtom())
            postings(net, word);
    }
    return true;
}

// Finds the posting of a record and field atom. Callers asking in ascending order pass the same
// hint along, which makes each lookup start near the last. On a miss entry is left untouched.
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
        // Steps double until the key is bracketed: from hint 10 to a target at 30, high goes 11,
        // 13, 17, 25, 41, and the binary search covers 25 to 41.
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
    // Set on a miss as well: the insertion point is a good start for the next larger key.
    hint = i;
    if (i >= n || keyOf(entries[i]) != key) return false;
    *entry = i;
    return true;
}

// Without build this returns what is kept, which may be null or belong to an earlier list. Such
// positions remain consistent in themselves, since they hold the list they were made for; look
// entries up through find, not by an index into the current list.
std::shared_ptr<const WordPositions> NetSearchIndex::positions(Net& net, Node* word, bool build)
{
    const std::shared_ptr<const PostingList> list = postings(net, word);
    std::shared_ptr<const WordPositions> old = m_positions.value(word->ID());
    if (!build || (old && old->list == list)) return old;

    if (m_positionEntries > kPositionBudget) {
        m_positions.clear();
        m_positionEntries = 0;
    }
    // After a clear the total is zero while old is still held here; the min keeps the unsigned
    // count from wrapping.
    if (old) m_positionEntries -= std::min(m_positionEntries, entriesOf(*old));
    auto made = std::make_shared<WordPositions>();
    made->list = list;
    made->offsets.reserve(list->size() + 1);
    size_t hint = 0;
    for (const Posting& posting : *list) {
        // Entry i covers offsets[i] up to offsets[i + 1]. Pushing the start before anything can
        // skip the posting gives a skipped one an empty span and keeps entries aligned with the
        // list.
        made->offsets.push_back(quint32(made->positions.size()));
        size_t entry = 0;
        // Postings that the old list had too are copied, so after a small change just the added
        // compounds are read.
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
        quint32 position = 0;
        // A link with a count stands for that many consecutive places: links of count 1, 2 and 1
        // with the word in the middle record positions 1 and 2, and the last link starts at 3.
        auto at = [&](bool found, quint32 count) {
            if (found)
                for (quint32 i = 0; i < count; ++i)
                    made->positions.push_back(position + i);
            position += count;
        };
        // A packed list names the compound's own words by ID: no node is read.
        if (tree->links().isPacked())
            tree->links().forEachPackedID(
                [&](quint32 id, quint32 count) { at(id == word->ID(), count); });
        else
            for (const Synapse link : tree->links())
                at(link.neuron() == word, link.count());
    }
    // The closing offset gives the last entry its end.
    made->offsets.push_back(quint32(made->positions.size()));
    m_positionEntries += entriesOf(*made);
    m_positions.insert(word->ID(), made);
    m_readsWithoutPositions.remove(word->ID());
    return made;
}

// Tells the caller when building all positions is worthwhile. A list of 4000 postings needs 500
// single reads, one of 100 needs the minimum of 64. The reference stays valid across the postings
// call, which doesn't touch this hash.
bool NetSearchIndex::noteReadWithoutPositions(Net& net, Node* word)
{
    quint32& reads = m_readsWithoutPositions[word->ID()];
    ++reads;
    // Once an eighth of the word's compounds were read one by one, reading
    // them all at once pays; not in its first phrase after an open.
    return reads >= 64 && reads >= postings(net, word)->size() / 8 &&
           m_phrases.value(word->ID()) >= 2;
}

// Returns the count including this phrase, so 1 for the first; noteReadWithoutPositions waits for
// 2.
quint32 NetSearchIndex::notePhrase(const Node* word)
{
    return ++m_phrases[word->ID()];
}

// The read and phrase counts start over as well, so a word must earn its positions anew. Posting
// lists are left alone.
void NetSearchIndex::clearPositions()
{
    m_positions.clear();
    m_readsWithoutPositions.clear();
    m_phrases.clear();
    m_positionEntries = 0;
}

} // namespace kernel
