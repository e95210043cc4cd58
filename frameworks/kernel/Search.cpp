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

struct Hit {
    quint32 row = 0;
    float score = 0.0f;
};
using Hits = std::vector<Hit>;

// The atoms one position of a phrase accepts, sorted.
struct AtomSet {
    std::vector<const Node*> atoms;
    std::vector<quint32> ids; // of the atoms, sorted: they are atoms of one net
    void assign(const std::vector<Node*>& nodes)
    {
        atoms.assign(nodes.begin(), nodes.end());
        ids.clear();
        for (const Node* node : nodes)
            ids.push_back(node->ID());
        std::sort(ids.begin(), ids.end());
    }
    bool contains(const Node* node) const
    {
        if (atoms.size() == 1) return atoms.front() == node;
        return std::binary_search(atoms.begin(), atoms.end(), node);
    }
    bool containsID(quint32 id) const
    {
        if (ids.size() == 1) return ids.front() == id;
        return std::binary_search(ids.begin(), ids.end(), id);
    }
};

// Whether making the positions of a word's list pays for checking this many
// candidates: reading every compound of its list costs what reading the
// candidates' own does when they are all of them, and pays back over the
// phrases that follow; so from the word's second phrase on (its first after
// an open is checked on the candidates alone), where the candidates are many.
bool positionsPay(size_t, size_t candidates, quint32 uses)
{
    return uses >= 2 && candidates >= 64;
}

// A phrase whose candidates hold all its words in one field; each candidate
// is checked against the field's word sequence when it is needed.
// Phrases of up to this many words find their words' positions by the
// entries the candidates came from.
constexpr size_t kDirect = 4;

// A candidate of a phrase: the record, its field atom, and for each word of
// the phrase the entry of that word's list it came from.
struct PhraseCandidate {
    quint32 row = 0;
    quint32 atom = 0;
    quint32 entry[kDirect] = {};
};

struct PhraseCheck {
    struct Part {
        Net* net = nullptr;
        NetSearchIndex* index = nullptr;
        std::vector<AtomSet> elements;
        // When every position is one word: the words, their lists, and
        // where they stand in the fields (as far as known; the rest is read).
        std::vector<Node*> words;
        std::vector<std::shared_ptr<const PostingList>> lists;
        mutable std::vector<std::shared_ptr<const WordPositions>> positions;
        mutable std::vector<size_t> hints;
        std::vector<quint32> uses; // the phrases each word was in so far
        std::vector<PhraseCandidate> candidates; // sorted by (row, atom)
        mutable size_t candidateHint = 0;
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

// The records of one word atom in one net: its sorted list and the weight
// of its rarity. A view may also hold a merged list whose weights include
// the rarity already (idf 1).
struct View {
    std::shared_ptr<const PostingList> list;
    float idf = 1.0f;
    size_t size() const { return list ? list->size() : 0; }
};

class Evaluator {
public:
    Evaluator(const std::vector<Net*>& nets, const FindQueryTermOptions& options, Net* records,
              quint32 netKey)
        : m_options(options), m_netKey(netKey)
    {
        m_records = float(std::max<quint32>(1, records->numberOfNeuronsOfType(RowType)));
        for (Net* net : nets)
            m_nets.push_back(NetState{net, &net->searchIndex()});
    }

    Result evaluate(const Term& term, bool defer)
    {
        switch (term.kind) {
        case Kind::Word:
            return Result{hitsOfViews(viewsOfWord(term)), {}};
        case Kind::Phrase:
            return phraseOrJoined(term, defer);
        case Kind::All:
            return all(term, defer);
        case Kind::Any:
            return any(term);
        case Kind::Not:
            break; // only inside an All, where all() takes it
        }
        return {};
    }

    // Before the phrases are checked for many candidates: the positions of
    // their words, made where they are missing or older than the lists.
    void preparePositions(const PhraseChecks& checks, size_t candidates)
    {
        if (candidates < 64) return;
        for (const auto& check : checks)
            for (const PhraseCheck::Part& part : check->parts) {
                // The positions serve only when every word has them.
                bool pay = true;
                for (size_t k = 0; k < part.lists.size(); ++k)
                    pay = pay && positionsPay(part.lists[k]->size(), candidates, part.uses[k]);
                if (!pay) continue;
                for (size_t k = 0; k < part.words.size(); ++k) {
                    part.positions[k] = part.index->positions(*part.net, part.words[k], true);
                    part.hints[k] = 0;
                }
            }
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

    View viewOf(NetState& state, Node* atom)
    {
        View view;
        view.list = state.index->postings(*state.net, atom);
        view.idf = idf(view.list->size());
        return view;
    }

    // Every (net, atom) a word stands for.
    std::vector<View> viewsOfWord(const Term& word)
    {
        std::vector<View> out;
        for (NetState& state : m_nets)
            for (Node* atom : atomsOfWord(state, word)) {
                View view = viewOf(state, atom);
                if (view.size()) out.push_back(std::move(view));
            }
        return out;
    }

    static size_t sizeOf(const std::vector<View>& views)
    {
        size_t n = 0;
        for (const View& view : views)
            n += view.size();
        return n;
    }

    static Hits hitsOfView(const View& view)
    {
        Hits out;
        out.reserve(view.size());
        for (const Posting& posting : *view.list) {
            const float score = view.idf * posting.weight;
            if (!out.empty() && out.back().row == posting.row)
                out.back().score += score;
            else
                out.push_back(Hit{posting.row, score});
        }
        return out;
    }

    static Hits hitsOfViews(const std::vector<View>& views)
    {
        std::vector<Hits> lists;
        lists.reserve(views.size());
        for (const View& view : views)
            lists.push_back(hitsOfView(view));
        return uniteAll(lists);
    }

    // The hits that the view's records also hold, with the view's score
    // added; the view's (long) list is galloped through, never copied.
    static Hits intersectView(const Hits& hits, const View& view)
    {
        Hits out;
        out.reserve(std::min(hits.size(), view.size()));
        const PostingList& list = *view.list;
        auto keyOf = [](const Posting& p) { return p.row; };
        const bool merge = list.size() <= hits.size() * 8;
        auto at = list.begin();
        for (const Hit& hit : hits) {
            if (merge)
                while (at != list.end() && at->row < hit.row)
                    ++at;
            else
                at = gallop(at, list.end(), hit.row, keyOf);
            if (at == list.end()) break;
            if (at->row != hit.row) continue;
            float score = hit.score;
            for (auto it = at; it != list.end() && it->row == hit.row; ++it)
                score += view.idf * it->weight;
            out.push_back(Hit{hit.row, score});
        }
        return out;
    }

    static Hits subtractView(const Hits& hits, const View& view)
    {
        Hits out;
        out.reserve(hits.size());
        const PostingList& list = *view.list;
        auto keyOf = [](const Posting& p) { return p.row; };
        auto at = list.begin();
        for (const Hit& hit : hits) {
            at = gallop(at, list.end(), hit.row, keyOf);
            if (at == list.end() || at->row != hit.row) out.push_back(hit);
        }
        return out;
    }

    // One position of a phrase in one net: the records of its atoms by
    // (record, field atom). One atom is its own list; several are merged
    // into one list whose weights hold their rarity.
    View elementView(NetState& state, const std::vector<Node*>& atoms)
    {
        if (atoms.size() == 1) return viewOf(state, atoms.front());
        auto merged = std::make_shared<PostingList>();
        for (Node* atom : atoms) {
            const View view = viewOf(state, atom);
            for (Posting posting : *view.list) {
                posting.weight *= view.idf;
                merged->push_back(posting);
            }
        }
        std::sort(merged->begin(), merged->end(), [](const Posting& a, const Posting& b) {
            return a.row < b.row || (a.row == b.row && a.atom < b.atom);
        });
        PostingList combined;
        combined.reserve(merged->size());
        for (const Posting& p : *merged) {
            if (!combined.empty() && combined.back().row == p.row && combined.back().atom == p.atom)
                combined.back().weight += p.weight;
            else
                combined.push_back(p);
        }
        merged->swap(combined);
        return View{merged, 1.0f};
    }

    struct Candidate {
        PhraseCandidate key;
        float score;
    };

    // slot: the word of the phrase the view stands for (kDirect and more: none).
    static void candidatesOf(const View& view, size_t slot, std::vector<Candidate>& out)
    {
        out.clear();
        out.reserve(view.size());
        const PostingList& list = *view.list;
        for (size_t j = 0; j < list.size(); ++j) {
            Candidate c{{list[j].row, list[j].atom, {}}, view.idf * list[j].weight};
            if (slot < kDirect) c.key.entry[slot] = quint32(j);
            out.push_back(c);
        }
    }

    // The (record, field atom) pairs both views hold, with both scores: the
    // first candidates of a phrase, without a copy of either list.
    static void intersectViews(const View& a, size_t slotA, const View& b, size_t slotB,
                               std::vector<Candidate>& out)
    {
        out.clear();
        const PostingList& small = *a.list;
        const PostingList& large = *b.list;
        auto keyOf = [](const Posting& p) { return (quint64(p.row) << 32) | p.atom; };
        const bool merge = large.size() <= small.size() * 8;
        auto at = large.begin();
        const auto end = large.end();
        for (size_t j = 0; j < small.size(); ++j) {
            const quint64 key = keyOf(small[j]);
            if (merge)
                while (at != end && keyOf(*at) < key)
                    ++at;
            else
                at = gallop(at, end, key, keyOf);
            if (at == end) break;
            if (keyOf(*at) != key) continue;
            Candidate c{{small[j].row, small[j].atom, {}},
                        a.idf * small[j].weight + b.idf * at->weight};
            if (slotA < kDirect) c.key.entry[slotA] = quint32(j);
            if (slotB < kDirect) c.key.entry[slotB] = quint32(at - large.begin());
            out.push_back(c);
        }
    }

    // The candidates whose (record, field atom) the view holds too, with its
    // score added: merged when the lists are of a size, else galloped.
    static void intersectCandidates(const std::vector<Candidate>& candidates, const View& view,
                                    size_t slot, std::vector<Candidate>& out)
    {
        out.clear();
        const PostingList& list = *view.list;
        auto keyOfPosting = [](const Posting& p) { return (quint64(p.row) << 32) | p.atom; };
        const bool merge = list.size() <= candidates.size() * 8;
        auto at = list.begin();
        const auto end = list.end();
        for (const Candidate& c : candidates) {
            const quint64 key = (quint64(c.key.row) << 32) | c.key.atom;
            if (merge)
                while (at != end && keyOfPosting(*at) < key)
                    ++at;
            else
                at = gallop(at, end, key, keyOfPosting);
            if (at == end) break;
            if (keyOfPosting(*at) != key) continue;
            Candidate next{c.key, c.score + view.idf * at->weight};
            if (slot < kDirect) next.key.entry[slot] = quint32(at - list.begin());
            out.push_back(next);
        }
    }

    Result phrase(const Term& term, bool defer)
    {
        auto check = std::make_shared<PhraseCheck>();
        check->index = ++m_checks;
        std::vector<Hits> lists;
        for (NetState& state : m_nets) {
            PhraseCheck::Part part;
            part.net = state.net;
            part.index = state.index;
            std::vector<View> elements;
            bool empty = false;
            for (const Term& word : term.children) {
                std::vector<Node*> atoms = atomsOfWord(state, word);
                if (atoms.empty()) {
                    empty = true;
                    break;
                }
                AtomSet set;
                set.assign(atoms);
                part.elements.push_back(std::move(set));
                elements.push_back(elementView(state, atoms));
            }
            if (empty || elements.empty()) continue;
            // The smallest list first; the others are galloped through.
            std::vector<size_t> order(elements.size());
            for (size_t k = 0; k < order.size(); ++k)
                order[k] = k;
            std::sort(order.begin(), order.end(),
                      [&](size_t x, size_t y) { return elements[x].size() < elements[y].size(); });
            const bool direct = elements.size() <= kDirect;
            // Two buffers, kept from search to search, take turns.
            thread_local std::vector<Candidate> buffers[2];
            std::vector<Candidate>* found = &buffers[0];
            std::vector<Candidate>* next = &buffers[1];
            auto slotOf = [&](size_t i) { return direct ? order[i] : kDirect; };
            if (order.size() == 1)
                candidatesOf(elements[order[0]], slotOf(0), *found);
            else
                intersectViews(elements[order[0]], slotOf(0), elements[order[1]], slotOf(1),
                               *found);
            for (size_t i = 2; i < order.size() && !found->empty(); ++i) {
                intersectCandidates(*found, elements[order[i]], direct ? order[i] : kDirect, *next);
                std::swap(found, next);
            }
            if (found->empty()) continue;
            if (std::all_of(part.elements.begin(), part.elements.end(),
                            [](const AtomSet& set) { return set.atoms.size() == 1; })) {
                // Many candidates checked now: the words' positions may pay
                // (they serve only when every word has them).
                for (size_t k = 0; k < part.elements.size(); ++k)
                    part.uses.push_back(state.index->notePhrase(part.elements[k].atoms.front()));
                bool build = !defer;
                for (size_t k = 0; k < elements.size(); ++k)
                    build = build && positionsPay(elements[k].size(), found->size(), part.uses[k]);
                for (size_t k = 0; k < part.elements.size(); ++k) {
                    Node* word = const_cast<Node*>(part.elements[k].atoms.front());
                    part.words.push_back(word);
                    part.lists.push_back(elements[k].list);
                    part.positions.push_back(state.index->positions(*state.net, word, build));
                    part.hints.push_back(0);
                }
            }
            Hits hits;
            hits.reserve(found->size());
            part.candidates.reserve(found->size());
            for (const Candidate& c : *found) {
                if (!defer && !holds(part, c.key, check->index)) continue;
                part.candidates.push_back(c.key);
                if (!hits.empty() && hits.back().row == c.key.row)
                    hits.back().score += c.score;
                else
                    hits.push_back(Hit{c.key.row, c.score});
            }
            lists.push_back(std::move(hits));
            check->parts.push_back(std::move(part));
        }
        Result result{uniteAll(lists), {}};
        if (defer && !check->parts.empty()) result.checks.push_back(check);
        return result;
    }

    // A phrase holding joined words ("github.com") also finds them as the
    // one word that texts atomized before such words were split still hold.
    Result phraseOrJoined(const Term& term, bool defer)
    {
        if (term.joined.empty()) return phrase(term, defer);
        Hits joined = evaluate(term.joined.front(), false).hits;
        if (joined.empty()) return phrase(term, defer);
        std::vector<Hits> lists{phrase(term, false).hits, std::move(joined)};
        return Result{uniteAll(lists), {}};
    }

    // An operand of an AND: a word whose records stay in their lists until
    // they are intersected, or anything else evaluated.
    struct Operand {
        std::vector<View> views;
        Result result;
        bool isWord = false;
        size_t size = 0;
    };

    Operand operandOf(const Term& term, bool defer)
    {
        Operand operand;
        if (term.kind == Kind::Word) {
            operand.isWord = true;
            operand.views = viewsOfWord(term);
            operand.size = sizeOf(operand.views);
        } else {
            operand.result = evaluate(term, defer);
            operand.size = operand.result.hits.size();
        }
        return operand;
    }

    Result all(const Term& term, bool defer)
    {
        std::vector<Operand> positive;
        std::vector<const Term*> negative;
        for (const Term& child : term.children) {
            if (child.kind == Kind::Not)
                negative.push_back(&child.children.front());
            else
                positive.push_back(operandOf(child, defer));
        }
        if (positive.empty()) return {};
        // The smallest first: every later list is only galloped through.
        std::sort(positive.begin(), positive.end(),
                  [](const Operand& a, const Operand& b) { return a.size < b.size; });
        Result out;
        Operand& first = positive.front();
        if (first.isWord)
            out.hits = hitsOfViews(first.views);
        else
            out = std::move(first.result);
        for (size_t i = 1; i < positive.size() && !out.hits.empty(); ++i) {
            Operand& operand = positive[i];
            if (operand.isWord && operand.views.size() == 1) {
                out.hits = intersectView(out.hits, operand.views.front());
            } else if (operand.isWord) {
                out.hits = intersect(out.hits, hitsOfViews(operand.views));
            } else {
                out.hits = intersect(out.hits, operand.result.hits);
                out.checks.insert(out.checks.end(), operand.result.checks.begin(),
                                  operand.result.checks.end());
            }
        }
        for (const Term* excluded : negative) {
            if (out.hits.empty()) break;
            if (excluded->kind == Kind::Word) {
                for (const View& view : viewsOfWord(*excluded))
                    out.hits = subtractView(out.hits, view);
                continue;
            }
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
            auto& c = part.candidates;
            // Records come in ascending order when every candidate is
            // checked: gallop on from the last one.
            size_t& hint = part.candidateHint;
            auto rowOf = [](const PhraseCandidate& p) { return p.row; };
            auto it = hint < c.size() && c[hint].row <= row
                          ? gallop(c.begin() + qsizetype(hint), c.end(), row, rowOf)
                          : gallop(c.begin(), c.end(), row, rowOf);
            hint = size_t(it - c.begin());
            for (; it != c.end() && it->row == row; ++it)
                if (holds(part, *it, check.index)) return true;
        }
        return false;
    }

    // Whether the candidate's field holds the phrase: from the words'
    // positions where they are known, else from its word sequence.
    bool holds(const PhraseCheck::Part& part, const PhraseCandidate& candidate, quint32 checkIndex)
    {
        const int known = holdsByPositions(part, candidate);
        if (known >= 0) return known;
        Node* atom = part.net->nodeWithID(candidate.atom);
        return atom && holdsPhrase(part, atom, checkIndex);
    }

    // 1 or 0 when the positions of every word in the field are known, -1
    // when they are not.
    static int holdsByPositions(const PhraseCheck::Part& part, const PhraseCandidate& candidate)
    {
        const size_t m = part.words.size();
        if (m < 2) return -1;
        std::pair<const quint32*, quint32> small[kDirect];
        std::vector<std::pair<const quint32*, quint32>> large;
        if (m > kDirect) large.resize(m);
        std::pair<const quint32*, quint32>* lists = m > kDirect ? large.data() : small;
        for (size_t k = 0; k < m; ++k) {
            const WordPositions* positions = part.positions[k].get();
            if (!positions) return -1;
            size_t entry = 0;
            if (m <= kDirect && positions->list == part.lists[k])
                entry = candidate.entry[k];
            else if (!positions->find(candidate.row, candidate.atom, part.hints[k], &entry))
                return -1;
            lists[k] = {positions->at(entry), positions->count(entry)};
            if (lists[k].second == 0) return 0;
        }
        const auto [first, firstCount] = lists[0];
        if (m == 2) {
            // Both lists ascend: one pass finds a position followed by the second word.
            const quint32* b = lists[1].first;
            const quint32* bEnd = b + lists[1].second;
            for (quint32 i = 0; i < firstCount; ++i) {
                while (b != bEnd && *b < first[i] + 1)
                    ++b;
                if (b == bEnd) return 0;
                if (*b == first[i] + 1) return 1;
            }
            return 0;
        }
        for (quint32 i = 0; i < firstCount; ++i) {
            bool all = true;
            for (size_t k = 1; k < m && all; ++k)
                all = std::binary_search(lists[k].first, lists[k].first + lists[k].second,
                                         first[i] + quint32(k));
            if (all) return 1;
        }
        return 0;
    }

    // The same from the field's word sequence. The verdict is kept on the
    // atom under the net key, so that a text several records share is read
    // once per search; words read often enough this way get their positions.
    bool holdsPhrase(const PhraseCheck::Part& part, Node* atom, quint32 checkIndex)
    {
        if (atom->scratchCounter() == m_netKey && (atom->scratchIndex() >> 1) == checkIndex)
            return atom->scratchIndex() & 1;
        const bool holds = scanPhrase(atom, part.elements);
        atom->setScratchCounter(m_netKey);
        atom->setScratchIndex((checkIndex << 1) | (holds ? 1u : 0u));
        // The positions serve only when every word has them.
        bool pay = atom->isMeta() && !part.words.empty();
        for (size_t k = 0; k < part.words.size() && atom->isMeta(); ++k)
            pay = part.index->noteReadWithoutPositions(*part.net, part.words[k]) && pay;
        if (pay)
            for (size_t k = 0; k < part.words.size(); ++k)
                part.positions[k] = part.index->positions(*part.net, part.words[k], true);
        return holds;
    }

    static bool scanPhrase(const Node* atom, const std::vector<AtomSet>& elements)
    {
        const size_t m = elements.size();
        if (!atom->isMeta()) return m == 1 && elements.front().contains(atom);
        // The runs by the IDs of their words (atoms of the compound's net,
        // as the phrase's are): a packed list gives them without a node read.
        const LinkList& links = static_cast<const TreeNode*>(atom)->links();
        if (m == 2 && links.isPacked() && elements[0].ids.size() == 1 &&
            elements[1].ids.size() == 1) {
            // Two words, the common phrase: one pass over the IDs.
            const quint32 first = elements[0].ids.front(), second = elements[1].ids.front();
            bool after = false; // the word before was the first one
            bool found = false;
            links.forEachPackedID([&](quint32 id, quint32 count) {
                if (found) return;
                if (after && id == second) found = true;
                if (id == first && id == second && count >= 2) found = true;
                after = id == first;
            });
            return found;
        }
        thread_local std::vector<std::pair<quint32, quint32>> runs;
        runs.clear();
        runs.reserve(size_t(links.size()));
        if (links.isPacked()) {
            links.forEachPackedID([&](quint32 id, quint32 count) { runs.emplace_back(id, count); });
        } else {
            for (const Synapse link : links) {
                const Node* node = link.neuron();
                runs.emplace_back(node && node->net() == atom->net() ? node->ID() : 0, link.count());
            }
        }
        const auto* run = runs.data();
        const size_t n = runs.size();
        // The words are runs: a word repeated c times in a row is one link
        // with count c. A match starts at offset o of run i.
        auto matchesAt = [&](size_t i, quint32 o) {
            size_t r = i;
            quint32 offset = o;
            for (size_t k = 0; k < m; ++k) {
                if (r >= n || !elements[k].containsID(run[r].first)) return false;
                if (++offset >= run[r].second) {
                    ++r;
                    offset = 0;
                }
            }
            return true;
        };
        for (size_t i = 0; i < n; ++i) {
            if (!elements.front().containsID(run[i].first)) continue;
            const quint32 count = run[i].second;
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

bool Brain::prepareSearches(std::chrono::steady_clock::time_point until)
{
    // The text net's lists are the longest and the most asked for.
    std::vector<Net*> nets;
    if (numberOfNets() > 4) nets.push_back(neuralNetAtIndex(4));
    for (int i = 1; i < numberOfNets(); ++i)
        if (i != 4) nets.push_back(neuralNetAtIndex(i));
    for (Net* net : nets)
        if (net && net->atomizeWords2Strings() && !net->searchIndex().prepare(*net, until))
            return false;
    return true;
}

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

    // Best first (equal scores by record ID). When only the best few are
    // asked for, they are picked in one pass (a heap of the best so far) and
    // checked in turn; only when too many fail (refused by the handler,
    // phrases that seldom hold) is the rest ordered. When every candidate is
    // asked for, or phrases hold too seldom, the phrases are checked for all
    // candidates first, in the order of the records, where the words'
    // positions are read in sequence.
    auto better = [](const Hit& a, const Hit& b) {
        return a.score > b.score || (a.score == b.score && a.row < b.row);
    };
    const qsizetype wanted = options.maximumHits;
    auto enough = [&] { return wanted > 0 && out.count() >= wanted; };
    auto accept = [&](const Hit& hit) {
        Node* row = records->rowWithID(hit.row);
        if (!row || !row->isRecord()) return;
        if (options.handler && !options.handler(row, nullptr, options.context)) return;
        if (options.stimulate) row->setSignal(hit.score);
        out.addObject(row);
    };
    Hits& hits = result.hits;
    auto checkAll = [&] {
        if (result.checks.empty()) return;
        evaluator.preparePositions(result.checks, hits.size());
        std::erase_if(hits,
                      [&](const Hit& hit) { return !evaluator.passes(hit.row, result.checks); });
        result.checks.clear();
    };
    size_t first = wanted > 0 ? size_t(wanted) * 2 + 16 : hits.size();
    if (!result.checks.empty() && wanted > 0 && qsizetype(hits.size()) > wanted) {
        // How often the phrases hold, from a sample in the order of the
        // records: checking the best one by one pays only when few fail.
        const size_t samples = std::min<size_t>(hits.size(), 32);
        size_t held = 0;
        for (size_t i = 0; i < samples; ++i)
            if (evaluator.passes(hits[i * hits.size() / samples].row, result.checks)) ++held;
        const double share = (double(held) + 0.5) / double(samples + 1);
        const double expected = double(wanted) / share;
        // One by one a check costs about ten in order: few may fail.
        const double taken = expected * 4 + 64;
        if (taken * 10 < double(hits.size()))
            first = size_t(taken);
        else
            checkAll();
    } else {
        checkAll();
    }
    if (first >= hits.size()) {
        std::sort(hits.begin(), hits.end(), better);
        for (const Hit& hit : hits) {
            if (enough()) break;
            if (result.checks.empty() || evaluator.passes(hit.row, result.checks)) accept(hit);
        }
        return out;
    }
    Hits best(first);
    std::partial_sort_copy(hits.begin(), hits.end(), best.begin(), best.end(), better);
    for (const Hit& hit : best) {
        if (enough()) return out;
        if (result.checks.empty() || evaluator.passes(hit.row, result.checks)) accept(hit);
    }
    if (enough()) return out;
    // Too few of the best passed: the rest, which all score lower, follow.
    const Hit last = best.back();
    std::erase_if(hits, [&](const Hit& hit) { return !better(last, hit); });
    checkAll();
    std::sort(hits.begin(), hits.end(), better);
    for (const Hit& hit : hits) {
        if (enough()) break;
        accept(hit);
    }
    return out;
}

} // namespace kernel
