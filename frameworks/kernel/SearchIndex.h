#pragma once
// Internal to the kernel: what the term search keeps beside a net. A sorted
// dictionary of the net's words (prefix ranges for wildcards, the forms
// without diacritics, the walk of fuzzy matching) and, per word asked for,
// the list of the records whose fields hold it, sorted by record ID. Both are
// derived from the net's own nodes and made again when the net changed
// (Net::changeCount); nothing here is stored.

#include "frameworks/kernel/Search.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <vector>

namespace kernel {

// One record holding a word: the record (a row of net 0), the field atom
// that holds the word (the compound of the text, or the word itself when the
// field is that one word) and how often the field holds the word.
struct Posting {
    quint32 row = 0;
    quint32 atom = 0;
    quint32 count = 0;
    // The BM25 weight of the count in a field of that length (without the
    // word's rarity, which the search multiplies in).
    float weight = 0.0f;
};

// BM25's constants.
inline constexpr float kBM25K1 = 1.2f;
inline constexpr float kBM25B = 0.75f;
using PostingList = std::vector<Posting>;

// Where a word stands in the fields of its list: for each entry of the list
// (in its order) the indexes of the word in the field's word sequence, a run
// of c repeats counting c. A compound's words never change, so positions
// read once stay right for every entry they have.
struct WordPositions {
    std::shared_ptr<const PostingList> list; // the list they are aligned with
    std::vector<quint32> offsets;            // list->size() + 1 into positions
    std::vector<quint32> positions;

    // The entry of (row, atom) in the list (NO when it has none); hint is
    // where the last look-up ended, so that look-ups in ascending order
    // gallop.
    bool find(quint32 row, quint32 atom, size_t& hint, size_t* entry) const;
    const quint32* at(size_t entry) const { return positions.data() + offsets[entry]; }
    quint32 count(size_t entry) const { return offsets[entry + 1] - offsets[entry]; }
};

class WordDictionary {
public:
    struct Entry {
        QString key; // case-folded (and without diacritics in the plain list)
        quint32 id = 0;
    };

    // Takes in the net's string atoms made since the last update; atoms that
    // are gone stay listed and are skipped by the callers (their ID no longer
    // names a node).
    void update(const Net& net);
    // The entries, sorted by key: folded, or folded without diacritics.
    const std::vector<Entry>& entries(bool plain) const { return plain ? m_plain : m_folded; }
    // The range of entries whose key begins with prefix (all for none).
    std::pair<const Entry*, const Entry*> prefixRange(QStringView prefix, bool plain) const;
    // The range of entries whose key is key.
    std::pair<const Entry*, const Entry*> equalRange(QStringView key, bool plain) const;

private:
    std::vector<Entry> m_folded;
    std::vector<Entry> m_plain;
    std::vector<bool> m_known; // by atom ID
    quint64 m_change = ~quint64(0);
};

class NetSearchIndex {
public:
    WordDictionary dictionary;

    // The records holding the word atom, sorted by record, then field atom.
    // Kept until the net changes (or the mean field length moves).
    std::shared_ptr<const PostingList> postings(Net& net, Node* word);
    // The number of words of a field atom (a compound's words with their
    // repeats, 1 for a word).
    quint32 fieldLength(Node* atom);
    // The mean length of the fields of the net, kept until the number of
    // the net's atoms moved by more than a sixty-fourth (the word lists,
    // whose weights use it, start anew then).
    float averageFieldLength(Net& net);
    // Forgets the word lists (the dictionary and the lengths stay).
    void clearPostings();

    // Where the word stands in each compound of its list (see WordPositions),
    // kept beside the list. build YES makes the positions now when they are
    // missing or older than the list; NO answers what there is (maybe
    // nothing, maybe older positions: right for every compound they hold).
    std::shared_ptr<const WordPositions> positions(Net& net, Node* word, bool build);
    // Counts a compound read for the word without its positions; answers
    // YES once so many were read that making the positions pays.
    bool noteReadWithoutPositions(Net& net, Node* word);
    void clearPositions();

    // The kernel's own keys for searches that pass none (per brain, in the
    // index of net 0).
    quint32 ownBrainKey = kFirstOwnSearchKey;
    quint32 ownNetKey = kFirstOwnSearchKey;

private:
    void dropStalePostings(const Net& net);

    QHash<quint32, std::shared_ptr<const PostingList>> m_postings;
    size_t m_postingEntries = 0;
    quint64 m_postingsChange = ~quint64(0);
    std::vector<quint32> m_lengths; // by atom ID, length + 1 (0: not counted)
    QHash<quint32, std::shared_ptr<const WordPositions>> m_positions;
    QHash<quint32, quint32> m_readsWithoutPositions;
    size_t m_positionEntries = 0;
    float m_averageLength = 0.0f;
    quint32 m_averageAtoms = 0;
};

} // namespace kernel
