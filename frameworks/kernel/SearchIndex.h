#pragma once
// Internal to the kernel: what the term search keeps beside a net. A sorted
// dictionary of the net's words (prefix ranges for wildcards, the forms
// without diacritics, the walk of fuzzy matching) and, per word asked for,
// the list of the records whose fields hold it, sorted by record ID. Both are
// derived from the net's own nodes: the dictionary takes in new atoms when
// the net changed (Net::changeCount), the lists follow the records that come
// to hold a field or let it go; nothing here is stored.

#include "frameworks/kernel/Search.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <chrono>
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
    // Kept across changes of the net: a record that comes to hold a field
    // atom of the net or lets it go (noteRecordLink) changes the kept lists
    // of its words in place when they are next asked for.
    std::shared_ptr<const PostingList> postings(Net& net, Node* word);
    // The number of words of a field atom (a compound's words with their
    // repeats, 1 for a word).
    static quint32 fieldLength(const Node* atom);
    // The mean length of the fields of the net over every record holding
    // them, kept as records link and unlink them; the word lists (whose
    // weights use it) start anew once it moved by more than a sixty-fourth.
    float averageFieldLength(Net& net);
    // Forgets the word lists (the dictionary stays).
    void clearPostings();

    // Where the word stands in each compound of its list (see WordPositions),
    // kept beside the list. build YES makes the positions now when they are
    // missing or older than the list; NO answers what there is (maybe
    // nothing, maybe older positions: right for every compound they hold).
    std::shared_ptr<const WordPositions> positions(Net& net, Node* word, bool build);
    // Counts a compound read for the word without its positions; answers
    // YES once so many were read that making the positions pays.
    bool noteReadWithoutPositions(Net& net, Node* word);
    // Counts a phrase the word is in; answers how many so far.
    quint32 notePhrase(const Node* word);
    void clearPositions();

    // Changes of the net the lists follow, told by the nodes: a record came
    // to hold a field atom (delta 1) or let it go (-1); a field atom held by
    // records changed its links (the lists and lengths start anew).
    void noteRecordLink(Node* atom, Node* row, int delta);
    void noteRelinked() { m_stale = true; }
    // The lengths of the fields held by records, as the load counted them.
    void setFieldLengths(double words, double fields);

    // Makes the word lists of the net's most common words (those of more
    // than a few thousand records), most common first, until the time left
    // runs out; answers YES when that is done. Lists made so are kept
    // within the net's budget like any other.
    bool prepare(Net& net, std::chrono::steady_clock::time_point until);

    // The entries of the kept lists (for tests).
    size_t keptEntries() const { return m_postingEntries; }

    // The kernel's own keys for searches that pass none (per brain, in the
    // index of net 0).
    quint32 ownBrainKey = kFirstOwnSearchKey;
    quint32 ownNetKey = kFirstOwnSearchKey;

private:
    // A posting to add to a kept list (delta 1) or to take from it (-1).
    struct Pending {
        quint32 row;
        quint32 atom;
        quint32 count;
        qint32 delta;
    };
    std::shared_ptr<const PostingList> build(Net& net, Node* word, float average);
    void merge(Net& net, quint32 word, float average);
    void countFieldLengths(Net& net);

    QHash<quint32, std::shared_ptr<const PostingList>> m_postings;
    size_t m_postingEntries = 0;
    QHash<quint32, std::vector<Pending>> m_pending; // by word, for kept lists
    size_t m_pendingEntries = 0;
    bool m_stale = false; // the kept lists and lengths start anew
    double m_fieldWords = 0;
    double m_fields = 0;
    bool m_lengthsCounted = false;
    float m_listsAverage = 0.0f; // the mean length the kept lists' weights use
    QHash<quint32, std::shared_ptr<const WordPositions>> m_positions;
    QHash<quint32, quint32> m_readsWithoutPositions;
    QHash<quint32, quint32> m_phrases;
    size_t m_positionEntries = 0;
    std::vector<quint32> m_common; // words to prepare, most common first
    size_t m_prepared = 0;
    bool m_commonChosen = false;
};

} // namespace kernel
