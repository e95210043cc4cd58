// The term search over a brain's field nets.
//
// A query word is looked up as an atom of each net (or, for wildcards, words
// without diacritics and fuzzy matching, in the net's sorted dictionary); the
// records holding each word atom come from the word's parents (the compounds
// of the fields and the records whose field is the word itself), kept as a
// list sorted by record until the net changes. The query is evaluated on
// those sorted lists: AND intersects, OR unites, NOT subtracts, and a phrase
// is the intersection of its words within one field whose word sequence (the
// compound's links in order, a run of one word as one link with its length)
// holds them next to each other. Scores are BM25 over the fields; a record
// found in several nets adds up. See docs/kernel.md, "Term search".

#include "frameworks/kernel/Search.h"

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/SearchIndex.h"
#include "frameworks/kernel/Tokenizer.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace kernel {

namespace {

using Kind = QueryTerms::Kind;
using Term = QueryTerms::Term;

constexpr float kK1 = 1.2f;
constexpr float kB = 0.75f;

struct Hit {
    quint32 row = 0;
    float score = 0.0f;
};
using Hits = std::vector<Hit>;

// The atoms one position of a phrase accepts, sorted.
struct AtomSet {
    std::vector<const Node*> atoms;
    bool contains(const Node* node) const
    {
        if (atoms.size() == 1) return atoms.front() == node;
        return std::binary_search(atoms.begin(), atoms.end(), node);
    }
};

// A phrase whose candidates hold all its words in one field; each candidate
// is checked against the field's word sequence when it is needed.
struct PhraseCheck {
    struct Part {
        Net* net = nullptr;
        std::vector<AtomSet> elements;
        std::vector<std::pair<quint32, quint32>> candidates; // (row, field atom), sorted
    };
    std::vector<Part> parts;
    quint32 index = 0;
};
using PhraseChecks = std::vector<std::shared_ptr<const PhraseCheck>>;

struct Result {
    Hits hits; // sorted by row, each row once
    PhraseChecks checks;
};

// ---------------------------------------------------------------- sorted sets

// Exponential search for the first entry of [from, end) whose key is not
// below key.
template <class It, class KeyOf, class Key> It gallop(It from, It end, const Key& key, KeyOf keyOf)
{
    size_t step = 1;
    It low = from;
    It high = from;
    while (high != end && keyOf(*high) < key) {
        low = high;
        const size_t left = size_t(end - high);
        high += qsizetype(std::min(step, left));
        step *= 2;
    }
    return std::lower_bound(low, high, key,
                            [&](const auto& entry, const Key& k) { return keyOf(entry) < k; });
}

Hits intersect(const Hits& a, const Hits& b)
{
    const Hits& small = a.size() <= b.size() ? a : b;
    const Hits& large = a.size() <= b.size() ? b : a;
    Hits out;
    out.reserve(small.size());
    auto keyOf = [](const Hit& h) { return h.row; };
    auto at = large.begin();
    for (const Hit& hit : small) {
        at = gallop(at, large.end(), hit.row, keyOf);
        if (at == large.end()) break;
        if (at->row == hit.row) out.push_back(Hit{hit.row, hit.score + at->score});
    }
    return out;
}

Hits unite(const Hits& a, const Hits& b)
{
    Hits out;
    out.reserve(a.size() + b.size());
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].row < b[j].row)
            out.push_back(a[i++]);
        else if (b[j].row < a[i].row)
            out.push_back(b[j++]);
        else {
            out.push_back(Hit{a[i].row, a[i].score + b[j].score});
            ++i;
            ++j;
        }
    }
    out.insert(out.end(), a.begin() + qsizetype(i), a.end());
    out.insert(out.end(), b.begin() + qsizetype(j), b.end());
    return out;
}

Hits subtract(const Hits& a, const Hits& b)
{
    Hits out;
    out.reserve(a.size());
    auto keyOf = [](const Hit& h) { return h.row; };
    auto at = b.begin();
    for (const Hit& hit : a) {
        at = gallop(at, b.end(), hit.row, keyOf);
        if (at == b.end() || at->row != hit.row) out.push_back(hit);
    }
    return out;
}

// Unites any number of sorted lists.
Hits uniteAll(std::vector<Hits>& lists)
{
    if (lists.empty()) return {};
    if (lists.size() == 1) return std::move(lists.front());
    if (lists.size() <= 8) {
        Hits out = std::move(lists.front());
        for (size_t i = 1; i < lists.size(); ++i)
            out = unite(out, lists[i]);
        return out;
    }
    Hits all;
    size_t total = 0;
    for (const Hits& list : lists)
        total += list.size();
    all.reserve(total);
    for (const Hits& list : lists)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end(), [](const Hit& x, const Hit& y) { return x.row < y.row; });
    Hits out;
    out.reserve(all.size());
    for (const Hit& hit : all) {
        if (!out.empty() && out.back().row == hit.row)
            out.back().score += hit.score;
        else
            out.push_back(hit);
    }
    return out;
}

// ---------------------------------------------------------------- fuzzy words

// The edit distance that still counts as the same word: none for short
// words, one edit up to seven characters, two beyond.
int fuzzyDistance(qsizetype length)
{
    return length < 4 ? 0 : length <= 7 ? 1 : 2;
}

// The optimal string alignment distance (insertions, deletions,
// substitutions and swaps of two neighbours), or limit + 1 when it exceeds
// limit.
int boundedDistance(QStringView a, QStringView b, int limit)
{
    const qsizetype n = a.size(), m = b.size();
    if (std::abs(int(n - m)) > limit) return limit + 1;
    std::vector<int> previous2(size_t(m) + 1), previous(size_t(m) + 1), current(size_t(m) + 1);
    for (qsizetype j = 0; j <= m; ++j)
        previous[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = int(i);
        int rowMinimum = current[0];
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int value = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1,
                                  previous[size_t(j - 1)] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                value = std::min(value, previous2[size_t(j - 2)] + 1);
            current[size_t(j)] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        if (rowMinimum > limit) return limit + 1;
        std::swap(previous2, previous);
        std::swap(previous, current);
    }
    return previous[size_t(m)];
}

// ---------------------------------------------------------------- evaluation

class Evaluator {
public:
    Evaluator(const std::vector<Net*>& nets, const FindQueryTermOptions& options, Net* records,
              quint32 netKey)
        : m_options(options), m_netKey(netKey)
    {
        m_records = float(std::max<quint32>(1, records->numberOfNeuronsOfType(RowType)));
        for (Net* net : nets) {
            NetSearchIndex& index = net->searchIndex();
            m_nets.push_back(NetState{net, &index, index.averageFieldLength(*net)});
        }
    }

    Result evaluate(const Term& term, bool defer)
    {
        switch (term.kind) {
        case Kind::Word:
            return Result{wordHits(term), {}};
        case Kind::Phrase:
            return phrase(term, defer);
        case Kind::All:
            return all(term, defer);
        case Kind::Any:
            return any(term);
        case Kind::Not:
            break; // only inside an All, where all() takes it
        }
        return {};
    }

    // YES when the record passes every phrase check.
    bool passes(quint32 row, const PhraseChecks& checks)
    {
        for (const auto& check : checks)
            if (!verify(*check, row)) return false;
        return true;
    }

private:
    struct NetState {
        Net* net;
        NetSearchIndex* index;
        float averageLength;
    };

    bool isWord(const Net* net, const Node* node) const
    {
        if (!node || node->isObsoleteContainer() || !node->isAtom() || node->net() != net)
            return false;
        const quint16 flags = m_options.wordFlags;
        if (flags && (node->userFlags() & flags) != flags) return false;
        return !node->isMeta();
    }

    // The word atoms of a net that a query word stands for.
    std::vector<Node*> atomsOfWord(NetState& state, const Term& word)
    {
        std::vector<Node*> out;
        if (quint32(word.folded.size()) < std::max<quint32>(1, m_options.minCharacters)) return out;
        Net* net = state.net;
        const bool plain = m_options.comparison & kComparisonIgnoreDiacritics;
        const bool fuzzy = (m_options.comparison & kComparisonFuzzy) && !word.wildcard &&
                           fuzzyDistance(word.folded.size()) > 0;
        if (!word.wildcard && !plain && !fuzzy && net->atomizeCaseInsensitive()) {
            // The net keeps its atoms folded: the atom index answers.
            Node* atom = net->lookupWord(word.folded);
            if (isWord(net, atom)) out.push_back(atom);
            return out;
        }
        WordDictionary& dictionary = state.index->dictionary;
        dictionary.update(*net);
        const QString key = plain ? Tokenizer::withoutDiacritics(word.folded) : word.folded;
        auto take = [&](const WordDictionary::Entry& entry) {
            Node* atom = net->nodeWithID(entry.id);
            if (isWord(net, atom)) out.push_back(atom);
        };
        if (word.wildcard) {
            qsizetype literal = 0;
            while (literal < key.size() && key[literal] != u'*' && key[literal] != u'?')
                ++literal;
            const auto [first, last] =
                dictionary.prefixRange(QStringView(key).left(literal), plain);
            for (auto* entry = first; entry != last; ++entry)
                if (QueryTerms::matchesPattern(key, entry->key)) take(*entry);
        } else if (fuzzy) {
            const int limit = fuzzyDistance(key.size());
            for (const WordDictionary::Entry& entry : dictionary.entries(plain))
                if (boundedDistance(key, entry.key, limit) <= limit) take(entry);
        } else {
            const auto [first, last] = dictionary.equalRange(key, plain);
            for (auto* entry = first; entry != last; ++entry)
                take(*entry);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    float idf(size_t df) const
    {
        const float n = float(df);
        return std::log(1.0f + (m_records - n + 0.5f) / (n + 0.5f));
    }

    float weight(NetState& state, const Posting& posting, float idfOfWord)
    {
        Node* atom = state.net->nodeWithID(posting.atom);
        const float length = atom ? float(state.index->fieldLength(atom)) : 1.0f;
        const float tf = float(posting.count);
        const float norm = kK1 * (1.0f - kB + kB * length / state.averageLength);
        return idfOfWord * tf * (kK1 + 1.0f) / (tf + norm);
    }

    // The records of one word atom with their scores.
    Hits hitsOfAtom(NetState& state, Node* atom)
    {
        const std::shared_ptr<const PostingList> list = state.index->postings(*state.net, atom);
        Hits out;
        out.reserve(list->size());
        const float w = idf(list->size());
        for (const Posting& posting : *list) {
            const float score = weight(state, posting, w);
            if (!out.empty() && out.back().row == posting.row)
                out.back().score += score;
            else
                out.push_back(Hit{posting.row, score});
        }
        return out;
    }

    Hits wordHits(const Term& word)
    {
        std::vector<Hits> lists;
        for (NetState& state : m_nets)
            for (Node* atom : atomsOfWord(state, word))
                lists.push_back(hitsOfAtom(state, atom));
        return uniteAll(lists);
    }

    // The postings of every atom of one phrase position in a net, as
    // (row, field atom) with the score, sorted.
    struct Candidate {
        quint32 row;
        quint32 atom;
        float score;
    };
    std::vector<Candidate> candidatesOfElement(NetState& state, const std::vector<Node*>& atoms)
    {
        std::vector<Candidate> out;
        for (Node* atom : atoms) {
            const std::shared_ptr<const PostingList> list = state.index->postings(*state.net, atom);
            const float w = idf(list->size());
            for (const Posting& posting : *list)
                out.push_back(Candidate{posting.row, posting.atom, weight(state, posting, w)});
        }
        if (atoms.size() > 1) {
            std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
                return a.row < b.row || (a.row == b.row && a.atom < b.atom);
            });
            std::vector<Candidate> merged;
            merged.reserve(out.size());
            for (const Candidate& c : out) {
                if (!merged.empty() && merged.back().row == c.row && merged.back().atom == c.atom)
                    merged.back().score += c.score;
                else
                    merged.push_back(c);
            }
            out.swap(merged);
        }
        return out;
    }

    static std::vector<Candidate> intersectCandidates(const std::vector<Candidate>& a,
                                                      const std::vector<Candidate>& b)
    {
        const auto& small = a.size() <= b.size() ? a : b;
        const auto& large = a.size() <= b.size() ? b : a;
        std::vector<Candidate> out;
        out.reserve(small.size());
        auto keyOf = [](const Candidate& c) { return (quint64(c.row) << 32) | c.atom; };
        auto at = large.begin();
        for (const Candidate& c : small) {
            at = gallop(at, large.end(), keyOf(c), keyOf);
            if (at == large.end()) break;
            if (keyOf(*at) == keyOf(c))
                out.push_back(Candidate{c.row, c.atom, c.score + at->score});
        }
        return out;
    }

    Result phrase(const Term& term, bool defer)
    {
        auto check = std::make_shared<PhraseCheck>();
        check->index = ++m_checks;
        std::vector<Hits> lists;
        for (NetState& state : m_nets) {
            PhraseCheck::Part part;
            part.net = state.net;
            std::vector<std::vector<Candidate>> elements;
            bool empty = false;
            for (const Term& word : term.children) {
                std::vector<Node*> atoms = atomsOfWord(state, word);
                if (atoms.empty()) {
                    empty = true;
                    break;
                }
                AtomSet set;
                set.atoms.assign(atoms.begin(), atoms.end());
                part.elements.push_back(std::move(set));
                elements.push_back(candidatesOfElement(state, atoms));
            }
            if (empty || elements.empty()) continue;
            std::sort(elements.begin(), elements.end(),
                      [](const auto& x, const auto& y) { return x.size() < y.size(); });
            std::vector<Candidate> found = std::move(elements.front());
            for (size_t i = 1; i < elements.size() && !found.empty(); ++i)
                found = intersectCandidates(found, elements[i]);
            if (found.empty()) continue;
            Hits hits;
            hits.reserve(found.size());
            part.candidates.reserve(found.size());
            for (const Candidate& c : found) {
                part.candidates.emplace_back(c.row, c.atom);
                if (!hits.empty() && hits.back().row == c.row)
                    hits.back().score += c.score;
                else
                    hits.push_back(Hit{c.row, c.score});
            }
            lists.push_back(std::move(hits));
            check->parts.push_back(std::move(part));
        }
        Result result{uniteAll(lists), {}};
        if (check->parts.empty()) return result;
        if (defer) {
            result.checks.push_back(check);
            return result;
        }
        const PhraseChecks checks{check};
        std::erase_if(result.hits, [&](const Hit& hit) { return !passes(hit.row, checks); });
        return result;
    }

    Result all(const Term& term, bool defer)
    {
        std::vector<Result> positive;
        std::vector<const Term*> negative;
        for (const Term& child : term.children) {
            if (child.kind == Kind::Not)
                negative.push_back(&child.children.front());
            else
                positive.push_back(evaluate(child, defer));
        }
        if (positive.empty()) return {};
        std::sort(positive.begin(), positive.end(),
                  [](const Result& a, const Result& b) { return a.hits.size() < b.hits.size(); });
        Result out = std::move(positive.front());
        for (size_t i = 1; i < positive.size() && !out.hits.empty(); ++i) {
            out.hits = intersect(out.hits, positive[i].hits);
            out.checks.insert(out.checks.end(), positive[i].checks.begin(),
                              positive[i].checks.end());
        }
        for (const Term* excluded : negative) {
            if (out.hits.empty()) break;
            const Result away = evaluate(*excluded, false);
            out.hits = subtract(out.hits, away.hits);
        }
        if (out.hits.empty()) out.checks.clear();
        return out;
    }

    Result any(const Term& term)
    {
        std::vector<Hits> lists;
        for (const Term& child : term.children)
            lists.push_back(evaluate(child, false).hits);
        return Result{uniteAll(lists), {}};
    }

    bool verify(const PhraseCheck& check, quint32 row)
    {
        for (const PhraseCheck::Part& part : check.parts) {
            auto range = std::equal_range(
                part.candidates.begin(), part.candidates.end(), std::make_pair(row, quint32(0)),
                [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto it = range.first; it != range.second; ++it) {
                Node* atom = part.net->nodeWithID(it->second);
                if (atom && holdsPhrase(atom, part.elements, check.index)) return true;
            }
        }
        return false;
    }

    // Whether the field's word sequence holds the elements next to each
    // other. The verdict is kept on the atom under the net key, so that a
    // text several records share is read once.
    bool holdsPhrase(Node* atom, const std::vector<AtomSet>& elements, quint32 checkIndex)
    {
        if (atom->scratchCounter() == m_netKey && (atom->scratchIndex() >> 1) == checkIndex)
            return atom->scratchIndex() & 1;
        const bool holds = scanPhrase(atom, elements);
        atom->setScratchCounter(m_netKey);
        atom->setScratchIndex((checkIndex << 1) | (holds ? 1u : 0u));
        return holds;
    }

    static bool scanPhrase(const Node* atom, const std::vector<AtomSet>& elements)
    {
        const size_t m = elements.size();
        if (!atom->isMeta()) return m == 1 && elements.front().contains(atom);
        const QList<Synapse> links = static_cast<const TreeNode*>(atom)->linkedNodes();
        const Synapse* run = links.constData();
        const size_t n = size_t(links.size());
        // The words are runs: a word repeated c times in a row is one link
        // with count c. A match starts at offset o of run i.
        auto matchesAt = [&](size_t i, quint32 o) {
            size_t r = i;
            quint32 offset = o;
            for (size_t k = 0; k < m; ++k) {
                if (r >= n || !elements[k].contains(run[r].neuron())) return false;
                if (++offset >= run[r].count()) {
                    ++r;
                    offset = 0;
                }
            }
            return true;
        };
        for (size_t i = 0; i < n; ++i) {
            if (!elements.front().contains(run[i].neuron())) continue;
            const quint32 count = run[i].count();
            // Starting earlier in a run than m words before its end only
            // repeats a start inside the run.
            for (quint32 o = count > m ? count - quint32(m) : 0; o < count; ++o)
                if (matchesAt(i, o)) return true;
        }
        return false;
    }

    const FindQueryTermOptions& m_options;
    std::vector<NetState> m_nets;
    float m_records = 1.0f;
    quint32 m_netKey;
    quint32 m_checks = 0;
};

bool linksTable(Node* node, void*)
{
    const auto* tree = dynamic_cast<const TreeNode*>(node);
    if (!tree) return false;
    for (qsizetype i = 0, n = tree->numberOfLinks(); i < n; ++i)
        if (Node* link = tree->linkAt(i).neuron(); link && link->isTable()) return true;
    return false;
}

// The records of the selection and every record below its containers,
// marked with the brain key (so that each is taken once), sorted by ID.
std::vector<quint32> restrictingSet(const NodeArray& selection, const Net* records,
                                    NodeHandler isContainer, void* context, quint32 brainKey)
{
    std::vector<quint32> ids;
    auto take = [&](Node* row) {
        if (!row || row->net() != records || !row->isRow() || !row->isRecord()) return;
        if (row->scratchCounter() == brainKey) return;
        row->setScratchCounter(brainKey);
        ids.push_back(row->ID());
    };
    for (Node* node : selection) {
        if (!node || node->net() != records || !node->isRecord()) continue;
        take(node);
        if (!(isContainer ? isContainer(node, context) : linksTable(node, nullptr))) continue;
        const auto* tree = dynamic_cast<const TreeNode*>(node);
        if (!tree) continue;
        for (qsizetype i = 0, n = tree->numberOfLinks(); i < n; ++i) {
            Node* link = tree->linkAt(i).neuron();
            if (!link || !link->isTable()) continue;
            NodeArray below;
            static_cast<const Table*>(link)->addRecursiveRowsUsingTableFlagsToFastArray(below);
            for (Node* row : below)
                take(row);
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The next key from the caller's counter, or from the brain's own ones (from
// kFirstOwnSearchKey up), whose marks are forgotten before they wrap.
quint32 nextKey(quint32* callers, quint32& own, Brain* brain, bool brainKey)
{
    if (callers) return ++*callers;
    if (own == 0xFFFFFFFFu) {
        if (brainKey)
            brain->resetSearchKeys();
        else
            for (int i = 0; i < brain->numberOfNets(); ++i)
                if (Net* net = brain->neuralNetAtIndex(i)) net->resetSearchKeys();
        own = kFirstOwnSearchKey;
    }
    return ++own;
}

void clearMarks(Net* net, std::initializer_list<NodeType> types)
{
    for (NodeType type : types)
        for (Node* node = net->firstNeuronOfType(type); node && node->net() == net;
             node = node->nextNeuron())
            if (node->scratchCounter() != 0) {
                node->setScratchCounter(0);
                node->setScratchIndex(0);
            }
}

} // namespace

NetSearchIndex& Net::searchIndex()
{
    if (!m_searchIndex) m_searchIndex.reset(new NetSearchIndex);
    return *m_searchIndex;
}

NodeArray Net::findQueryTerm(const QueryTerms& query, const FindQueryTermOptions& options)
{
    return Brain::neuralNets(QList<Net*>{this}, query, options);
}

void Net::resetSearchKeys()
{
    clearMarks(this, {AtomType, ContextType});
}

void Brain::resetSearchKeys()
{
    for (const auto& net : m_nets)
        clearMarks(net.get(), {RowType, TableType});
}

NodeArray Brain::neuralNets(const QList<Net*>& nets, const QueryTerms& query,
                            const FindQueryTermOptions& options)
{
    NodeArray out;
    Brain* brain = nullptr;
    std::vector<Net*> searched;
    for (Net* net : nets) {
        if (!net || !net->brain()) continue;
        if (!brain) brain = net->brain();
        if (net->brain() != brain) {
            platform::log(QStringLiteral("neuralNets: net %1 of another brain is not searched.")
                              .arg(net->index()));
            continue;
        }
        if (std::find(searched.begin(), searched.end(), net) == searched.end())
            searched.push_back(net);
    }
    if (!brain || brain->numberOfNets() < 1) return out;
    Net* records = brain->neuralNetAtIndex(0);
    NetSearchIndex& own = records->searchIndex();
    const quint32 brainKey = nextKey(options.brainKey, own.ownBrainKey, brain, true);
    const quint32 netKey = nextKey(options.netKey, own.ownNetKey, brain, false);
    if (!query.isValid() || searched.empty()) return out;

    Evaluator evaluator(searched, options, records, netKey);
    Result result = evaluator.evaluate(query.root(), true);
    if (options.selection) {
        const std::vector<quint32> allowed = restrictingSet(
            *options.selection, records, options.isContainer, options.context, brainKey);
        Hits kept;
        kept.reserve(std::min(allowed.size(), result.hits.size()));
        auto at = allowed.begin();
        for (const Hit& hit : result.hits) {
            at = std::lower_bound(at, allowed.end(), hit.row);
            if (at == allowed.end()) break;
            if (*at == hit.row) kept.push_back(hit);
        }
        result.hits.swap(kept);
    }

    // Best first (equal scores by record ID), taken lazily from a heap when
    // only the best few are asked for.
    auto worse = [](const Hit& a, const Hit& b) {
        return a.score < b.score || (a.score == b.score && a.row > b.row);
    };
    Hits& hits = result.hits;
    const bool lazy = options.maximumHits > 0 && qsizetype(hits.size()) > options.maximumHits;
    if (lazy)
        std::make_heap(hits.begin(), hits.end(), worse);
    else
        std::sort(hits.begin(), hits.end(),
                  [&](const Hit& a, const Hit& b) { return worse(b, a); });
    size_t end = hits.size();
    for (size_t i = 0; lazy ? end > 0 : i < hits.size(); ++i) {
        Hit hit;
        if (lazy) {
            std::pop_heap(hits.begin(), hits.begin() + qsizetype(end), worse);
            hit = hits[--end];
        } else {
            hit = hits[i];
        }
        Node* row = records->rowWithID(hit.row);
        if (!row || !row->isRecord()) continue;
        if (!result.checks.empty() && !evaluator.passes(hit.row, result.checks)) continue;
        if (options.handler && !options.handler(row, nullptr, options.context)) continue;
        if (options.stimulate) row->setSignal(hit.score);
        out.addObject(row);
        if (options.maximumHits > 0 && out.count() >= options.maximumHits) break;
    }
    return out;
}

} // namespace kernel
