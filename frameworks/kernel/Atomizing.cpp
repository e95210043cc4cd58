// Atomizing: the string, word and compound atoms of a net, their look-ups,
// contexts, the text a compound rebuilds and the occurrence counts.
//
// A string becomes one atom. In a net that atomizes words to strings, a text
// of several symbols is a compound atom: it holds the text (so equal texts
// share it, through the net's atom index) and links its symbols in order,
// each run of one symbol as one link with the run's length. Case-insensitive
// nets keep every atom in its case-folded form, so that "Hello World" and
// "hello world" are one atom; net 0 is never case-insensitive.

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Codec.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Tokenizer.h"
#include "platform/Log.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <vector>

namespace kernel {

namespace {

inline constexpr quint32 kMaximumRun = 65535;
// Symbols up to this many units of plain ASCII are looked up without making a
// string first.
inline constexpr qsizetype kShortSymbol = 64;

// A symbol of a text being atomized: where it is, its key, and what the
// look-ups ahead of it found.
struct AtomizeSymbol {
    qsizetype position;
    qsizetype length;
    quint64 key; // of a short symbol folded unit for unit (or plain ASCII); 0 for others
    bool word;
    quint32 id = 0;
    Node* node = nullptr;
};

// Form C of the string. Latin-1 text is in form C already: no Latin-1
// character has a decomposition that form C keeps, nor combines with the
// character before it; so it needs no pass of the normalizer.
QString normalizedC(const QString& string)
{
    if (QtPrivate::isLatin1(QStringView(string))) return string;
    return string.normalized(QString::NormalizationForm_C);
}

// A run of one symbol in a text being atomized.
struct AtomizeRun {
    Node* atom;
    quint32 count;
};

} // namespace

// Kept from text to text, so that atomizing allocates nothing for them.
struct Net::AtomizeScratch {
    QList<TokenSpan> spans;
    std::vector<AtomizeSymbol> pending;
    QString lowered;                 // the text folded, when the key is not that already
    std::vector<const Node*> linked; // open addressing: the atoms linked from this text so far
    std::vector<Synapse> links;      // the compound's links, given to it at the end
    // Where each symbol linked stands in the text (start, length).
    std::vector<std::pair<qsizetype, qsizetype>> places;
};

void Net::AtomizeScratchDeleter::operator()(AtomizeScratch* scratch) const
{
    delete scratch;
}

QString Net::atomKey(const QString& string, quint32 mode) const
{
    QString key = (mode & kNormalizeMode) ? normalizedC(string) : string;
    if (m_caseInsensitive && (mode & kFoldMode)) key = Tokenizer::fold(key);
    return key;
}

Node* Net::stringAtom(const QString& key, bool create)
{
    if (key.isEmpty()) return nullptr;
    if (create) return createNeuronWithString(key);
    ensureAtomIndex();
    const QStringView view(key);
    return findAtom(indexKey(key), &view, nullptr);
}

Node* Net::symbolAtom(QStringView symbol, quint32 mode, quint16 flags)
{
    const bool fold = m_caseInsensitive && (mode & kFoldMode);
    Node* atom = nullptr;
    bool ascii = symbol.size() <= kShortSymbol;
    char16_t lower[kShortSymbol];
    for (qsizetype i = 0; ascii && i < symbol.size(); ++i) {
        const char16_t c = symbol[i].unicode();
        ascii = c < 0x80;
        lower[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    if (ascii) {
        // Plain ASCII folds to lower case: the index key and, when folding,
        // the atom's string come without a copy.
        ensureAtomIndex();
        const QStringView folded(lower, symbol.size());
        const QStringView key = fold ? folded : symbol;
        atom = findAtom(indexKey(folded), &key, nullptr);
        if (!atom) atom = createNeuronWithString(key.toString());
    } else {
        atom = stringAtom(atomKey(symbol.toString(), mode & ~kNormalizeMode), true);
    }
    if (atom && (atom->userFlags() & flags) != flags)
        atom->setUserFlags(quint16(atom->userFlags() | flags));
    return atom;
}

Node* Net::atomizeString(const QString& string, const AtomizeOptions& options)
{
    if (string.isEmpty()) return nullptr;
    // Latin-1 text is in form C already (see normalizedC).
    bool latin1 = QtPrivate::isLatin1(QStringView(string));
    const bool normalize = !latin1 && (options.stringMode & kNormalizeMode);
    const QString text = normalize ? string.normalized(QString::NormalizationForm_C) : string;
    if (normalize) latin1 = QtPrivate::isLatin1(QStringView(text));
    // Latin-1 text folds unit for unit, to a string that is its own fold.
    QString key;
    bool unitFolded = false;
    if (latin1 && m_caseInsensitive && (options.stringMode & kFoldMode))
        unitFolded = Tokenizer::foldLatin1(text, key);
    if (!unitFolded) key = atomKey(text, options.stringMode & ~kNormalizeMode);
    if (key.isEmpty()) return nullptr;
    if (!m_atomizeWords2Strings || !(options.stringMode & kCompoundMode))
        return stringAtom(key, true);
    // A text atomized before is its compound already.
    ensureAtomIndex();
    const quint64 compoundKey = unitFolded ? indexKeyOfFolded(key) : indexKey(key);
    const QStringView keyView(key);
    Node* compound = findAtom(compoundKey, &keyView, nullptr);
    if (compound && compound->isMeta()) return compound;

    if (!m_atomizeScratch) m_atomizeScratch.reset(new AtomizeScratch);
    QList<TokenSpan>& spans = m_atomizeScratch->spans;
    Tokenizer::tokenizeSpans(text, options.separators, spans);
    // The symbols' keys first; then each is looked up a few symbols after
    // the memory it reads (its slot of the index, its node, its payload) was
    // asked for: the atoms of a long text lie all over memory, and waiting
    // for each in turn was most of the time.
    std::vector<AtomizeSymbol>& pending = m_atomizeScratch->pending;
    pending.clear();
    // The text folded unit for unit (Latin-1), else with its ASCII lowered:
    // the symbols' index keys and folded strings are read from it.
    QStringView lowered;
    bool latin1Lowered = unitFolded;
    if (unitFolded) {
        lowered = key;
    } else {
        QString& scratch = m_atomizeScratch->lowered;
        scratch.resize(text.size());
        const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
        char16_t* out = reinterpret_cast<char16_t*>(scratch.data());
        latin1Lowered = latin1 && Tokenizer::foldLatin1Units(in, text.size(), out);
        if (!latin1Lowered) {
            for (qsizetype i = 0; i < text.size(); ++i) {
                const char16_t c = in[i];
                out[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
            }
        }
        lowered = scratch;
    }
    for (const TokenSpan& token : std::as_const(spans)) {
        if (token.isWord
                ? token.length < qsizetype(options.minWordLen)
                : !options.withSeparators || token.length < qsizetype(options.minSymbolLen))
            continue;
        bool fast = token.length <= kShortSymbol;
        if (fast && !latin1Lowered) {
            const char16_t* units =
                reinterpret_cast<const char16_t*>(text.constData()) + token.position;
            for (qsizetype i = 0; fast && i < token.length; ++i)
                fast = units[i] < 0x80;
        }
        const quint64 key = fast ? indexKey(lowered.mid(token.position, token.length)) : 0;
        pending.push_back(AtomizeSymbol{token.position, token.length, key, token.isWord});
    }
    constexpr size_t kSlotAhead = 16, kIDAhead = 12, kNodeAhead = 8, kPayloadAhead = 4;
    const size_t n = pending.size();
    // The atoms linked so far, in a table of at least twice as many slots
    // as the text has symbols.
    std::vector<const Node*>& linkedAtoms = m_atomizeScratch->linked;
    size_t linkedSlots = 64;
    while (linkedSlots < 2 * n)
        linkedSlots *= 2;
    linkedAtoms.assign(linkedSlots, nullptr);
    auto firstLink = [&](const Node* atom) {
        size_t i = size_t((quintptr(atom) >> 4) * 0x9E3779B97F4A7C15ULL >> 32) & (linkedSlots - 1);
        for (; linkedAtoms[i]; i = (i + 1) & (linkedSlots - 1))
            if (linkedAtoms[i] == atom) return false;
        linkedAtoms[i] = atom;
        return true;
    };
    // Gathered where the memory is at hand, and given to the compound in one
    // piece of its exact size.
    std::vector<Synapse>& links = m_atomizeScratch->links;
    links.clear();
    std::vector<std::pair<qsizetype, qsizetype>>& places = m_atomizeScratch->places;
    places.clear();
    TreeNode* tree = nullptr;
    bool linking = true; // NO once the compound cannot take links
    bool linked = false; // the compound was new and took links
    AtomizeRun run{nullptr, 0};
    quint32 symbols = 0;
    // Each run of one symbol is linked as soon as the next one begins, while
    // its atom and the end of its parent list (asked for by the look-ups) are
    // still at hand. The compound is made when a second run begins: a text of
    // one symbol may be that symbol itself.
    auto link = [&](const AtomizeRun& done) {
        if (!linking) return;
        if (!tree) {
            if (!compound) compound = createStringAtom(key, compoundKey, true);
            tree = compound ? compound->asTree() : nullptr;
            // A net of blobs, or a compound that links something already.
            if (!tree || tree->numberOfLinks() > 0) {
                linking = false;
                return;
            }
            // The compound links nothing yet: no word has it as a parent but
            // through the links made here, and then as the word's last
            // parent. So no link needs a look-up in a word's (maybe very
            // long) list of parents.
            linked = true;
        }
        Node* const atom = done.atom;
        if (atom == compound) return;
        if (firstLink(atom)) {
            // Not linked from this text before: its last parent is another
            // node, so the new entry is written without reading the list's
            // end (which waits for memory, where a write does not).
            links.push_back(Synapse(atom, done.count));
            atom->m_parentLinks += atom->m_parents.addNew(tree, done.count);
            return;
        }
        // Linked before: the compound is its last parent. Past 65535 links
        // in all the parent entry stays there, and the links go on counting.
        links.push_back(Synapse(atom, done.count));
        atom->m_parentLinks += atom->m_parents.append(tree, done.count);
    };
    for (size_t k = 0; k < n; ++k) {
        if (k + kSlotAhead < n && pending[k + kSlotAhead].key)
            m_atoms.prefetch(quint32(pending[k + kSlotAhead].key));
        if (k + kIDAhead < n && pending[k + kIDAhead].key) {
            AtomizeSymbol& ahead = pending[k + kIDAhead];
            ahead.id = m_atoms.firstID(quint32(ahead.key));
            if (ahead.id) m_byID.prefetch(ahead.id);
        }
        if (k + kNodeAhead < n && pending[k + kNodeAhead].id) {
            AtomizeSymbol& ahead = pending[k + kNodeAhead];
            ahead.node = m_byID.value(ahead.id);
            if (ahead.node) {
                __builtin_prefetch(ahead.node);
                __builtin_prefetch(reinterpret_cast<const char*>(ahead.node) + 64);
            }
        }
        if (k + kPayloadAhead < n && pending[k + kPayloadAhead].node) {
            const Node* ahead = pending[k + kPayloadAhead].node;
            if (const Node::Payload* p = ahead->m_payload.get()) __builtin_prefetch(p);
            // The end of its parent list too, where the compound is appended
            // below: asked for here, it comes while other look-ups wait.
            ahead->m_parents.prefetchForAppend();
        }
        const AtomizeSymbol& symbol = pending[k];
        const quint32 mode = symbol.word ? options.wordMode : options.stringMode;
        const quint16 flags = symbol.word ? options.wordFlags : options.symbolFlags;
        Node* atom = nullptr;
        if (symbol.key) {
            // The symbol folds unit for unit: the index key and, when
            // folding, the atom's string come without a copy.
            const QStringView key = m_caseInsensitive && (mode & kFoldMode)
                                        ? lowered.mid(symbol.position, symbol.length)
                                        : QStringView(text).mid(symbol.position, symbol.length);
            // Most often the node the look-ups ahead found is the atom.
            if (Node* candidate = symbol.node;
                candidate && !candidate->m_obsolete && !(candidate->m_flags & kSwappedOutFlag)) {
                const Node::Payload* p = candidate->m_payload.get();
                if (p && p->isText() && !p->heavy() && p->textEquals(key, Qt::CaseSensitive))
                    atom = candidate;
            }
            if (!atom) atom = findAtom(symbol.key, &key, nullptr);
            if (!atom) atom = createNeuronWithString(key.toString());
            if (atom && (atom->userFlags() & flags) != flags)
                atom->setUserFlags(quint16(atom->userFlags() | flags));
        } else {
            atom = symbolAtom(QStringView(text).mid(symbol.position, symbol.length), mode, flags);
        }
        if (!atom) continue;
        ++symbols;
        places.emplace_back(symbol.position, symbol.length);
        if (run.atom == atom && run.count < kMaximumRun) {
            ++run.count;
            continue;
        }
        if (run.atom) link(run);
        run = AtomizeRun{atom, 1};
    }
    // No symbol at all ("!!!" without its runs): the string stands alone.
    if (symbols == 0) return compound ? compound : createStringAtom(key, compoundKey, true);
    // A text of one symbol is that symbol.
    if (symbols == 1 && run.atom->string() == key) return run.atom;
    link(run);
    if (linked) {
        tree->setLinks(links.data(), qsizetype(links.size()));
        tree->markDirty();
        // The runs between the symbols, as files of format 5 keep a long
        // text, are at hand now: the stored text is the one atomized, unit
        // for unit, where it was not folded or folded so.
        Node::Payload* p = tree->m_payload.get();
        const bool sameUnits = unitFolded || !(m_caseInsensitive && (options.stringMode & kFoldMode));
        QByteArray gaps;
        if (p && p->heavy() && sameUnits && places.size() == size_t(tree->numberOfLinkCounts()) &&
            codec::gapBytesOfSpans(key, places, &gaps))
            p->setStoredForm(gaps);
    }
    return compound;
}

quint32 Net::splitJoinedWords()
{
    if (!m_atomizeWords2Strings || (m_brain && m_brain->readOnly())) return 0;
    // The words the tokenizer splits now, found first: splitting makes atoms.
    std::vector<Node*> joined;
    QList<TokenSpan> spans;
    for (Node* node = m_firstOfType[AtomType]; node; node = node->m_nextOfType) {
        if (node->m_obsolete || !(node->m_userFlags & kWordUserFlag) ||
            (node->m_flags & kSwappedOutFlag) || node->isMeta())
            continue;
        const Node::Payload* p = node->m_payload.get();
        if (!p || !p->isText() || p->heavy()) continue;
        const QString word = p->string();
        if (!word.contains(u'.') && !word.contains(u'@')) continue;
        Tokenizer::tokenizeSpans(word, std::nullopt, spans);
        if (spans.size() == 1 && spans.front().isWord) continue;
        joined.push_back(node);
    }
    // Runs of one node as one link, as atomizing makes them.
    auto appendRun = [](QList<Synapse>& links, Node* node, quint32 count) {
        while (count) {
            if (!links.isEmpty() && links.last().m_node == node && links.last().m_count < 0xFFFF) {
                const quint32 room = 0xFFFF - links.last().m_count;
                const quint32 taken = std::min(room, count);
                links.last().m_count += taken;
                count -= taken;
                continue;
            }
            const quint32 taken = std::min<quint32>(0xFFFF, count);
            links.append(Synapse(node, taken));
            count -= taken;
        }
    };
    // The links' sums by node, so that the parents change by the difference.
    auto sums = [](const QList<Synapse>& links) {
        QHash<Node*, quint32> out;
        for (const Synapse& link : links)
            out[link.m_node] += link.m_count;
        return out;
    };
    auto relink = [&](TreeNode* container, const QList<Synapse>& links) {
        const QHash<Node*, quint32> before = sums(container->m_links.toList()),
                                    after = sums(links);
        container->setLinks(links.constData(), links.size());
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const quint32 now = after.value(it.key());
            if (now < it.value()) it.key()->removeParent(container, it.value() - now);
        }
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const quint32 was = before.value(it.key());
            if (it.value() > was) it.key()->addParent(container, it.value() - was);
            it.key()->resetOccurrences();
        }
        container->markDirty();
    };
    for (Node* word : joined) {
        const QString text = word->string();
        Tokenizer::tokenizeSpans(text, std::nullopt, spans);
        const quint16 flags = quint16(word->m_userFlags & ~kStringMark);
        std::vector<Node*> pieces;
        for (const TokenSpan& span : std::as_const(spans))
            if (span.isWord)
                if (Node* piece = symbolAtom(QStringView(text).mid(span.position, span.length),
                                             kFoldMode, flags))
                    pieces.push_back(piece);
        bool heldByRows = false;
        for (const Synapse& parent : word->parents()) {
            Node* holder = parent.m_node;
            if (holder->isRow()) {
                heldByRows = true;
                continue;
            }
            TreeNode* compound = holder->asTree();
            if (!compound || !holder->isAtom() || holder->m_net != this || holder->m_obsolete ||
                !compound->numberOfLinks())
                continue;
            QList<Synapse> links;
            links.reserve(compound->m_links.size() + qsizetype(pieces.size()));
            for (const Synapse& link : compound->m_links) {
                if (link.m_node != word) {
                    appendRun(links, link.m_node, link.m_count);
                    continue;
                }
                if (pieces.size() == 1) {
                    appendRun(links, pieces.front(), link.m_count);
                    continue;
                }
                for (quint32 i = 0; i < link.m_count; ++i)
                    for (Node* piece : pieces)
                        appendRun(links, piece, 1);
            }
            relink(compound, links);
        }
        // A field that is the joined word itself is now the compound of its
        // parts, as atomizing its text would make it.
        TreeNode* self = word->asTree();
        if (heldByRows && self && !pieces.empty() && !self->numberOfLinks()) {
            QList<Synapse> links;
            for (Node* piece : pieces)
                appendRun(links, piece, 1);
            relink(self, links);
            word->setUserFlags(quint16(word->m_userFlags & ~kWordUserFlag));
        }
        word->resetOccurrences();
    }
    return quint32(joined.size());
}

Node* Net::lookupString(const QString& string, const std::optional<QString>&, bool, quint32)
{
    // Whatever the splitting, the atom atomizing answers holds the whole
    // string: a one-word text is the word's atom, a longer one the compound,
    // so the look-up goes by the string itself.
    return stringAtom(atomKey(string, kFoldMode | kNormalizeMode), false);
}

Node* Net::lookupWord(const QString& word)
{
    return stringAtom(atomKey(word, kFoldMode | kNormalizeMode), false);
}

bool Net::canBeLinkedFromContext(const Node* node) const
{
    const bool foreign =
        !node || !node->m_net || node->brain() != m_brain || (!m_brain && node->m_net != this);
    const bool dead = node && node->m_obsolete && !node->isAtom() && node->m_type != ContextType;
    if (!foreign && !dead && !node->isTable()) return true;
    platform::log(
        QStringLiteral("createContextWithNeurons: Invalid argument '%1'.")
            .arg(node ? QStringLiteral("node %1").arg(node->m_id) : QStringLiteral("nil")));
    return false;
}

TreeNode* Net::contextWithLinks(const QList<Synapse>& links, bool inOrder)
{
    for (const Synapse& parent : links.first().m_node->m_parents) {
        auto* candidate = parent.m_node->asTree();
        if (candidate && candidate->m_type == ContextType && candidate->m_net == this &&
            !candidate->m_obsolete && candidate->m_links == links)
            return candidate;
    }
    const quint32 id = takeID();
    if (!id) return nullptr;
    auto* context = static_cast<TreeNode*>(makeNode(ContextType, id, true));
    if (!context) return nullptr;
    adopt(context, true);
    for (const Synapse& entry : links) {
        const quint16 count = quint16(entry.m_count);
        const bool linked = inOrder ? context->appendLink(entry.m_node, count)
                                    : entry.m_node->connectChildToContainer(context, count);
        if (!linked)
            platform::log(QStringLiteral("createContextWithNeurons: node %1 was not linked.")
                              .arg(entry.m_node->m_id));
    }
    return context;
}

TreeNode* Net::createContextWithNeurons(const QList<Node*>& nodes)
{
    if (nodes.isEmpty()) return nullptr;
    QList<Synapse> expected;
    for (Node* node : nodes) {
        if (!canBeLinkedFromContext(node)) return nullptr;
        bool merged = false;
        for (Synapse& entry : expected)
            if (entry.m_node == node) {
                // The kernel keeps at most 65535 links from one container to a node.
                if (++entry.m_count > 0xFFFF) {
                    platform::log(QStringLiteral("createContextWithNeurons: node %1 occurs more "
                                                 "than 65535 times.")
                                      .arg(node->m_id));
                    return nullptr;
                }
                merged = true;
            }
        if (!merged) expected.append(Synapse(node, 1));
    }
    return contextWithLinks(expected, false);
}

quint32 Net::numberOfStringNeurons() const
{
    quint32 n = 0;
    for (Node* node = m_firstOfType[AtomType]; node; node = node->m_nextOfType)
        if (node->hasString()) ++n;
    return n;
}

Node* Net::firstStringNeuron() const
{
    for (Node* node = m_firstOfType[AtomType]; node; node = node->m_nextOfType)
        if (node->hasString()) return node;
    return nullptr;
}

// ---------------------------------------------------------------- nodes

bool Node::isMeta() const
{
    if (!isAtom()) return false;
    const auto* tree = asTree();
    return tree && tree->numberOfLinks() > 0;
}

quint32 Node::numberOfSymbols() const
{
    if (!isAtom()) return 0;
    const auto* tree = asTree();
    return tree && tree->numberOfLinks() > 0 ? tree->numberOfLinkCounts() : 1;
}

QString Node::copyOfStringOfChildsWithUserFlags(quint16 userFlags, const QString& separator) const
{
    if (!isMeta()) return string();
    QString out;
    bool first = true;
    for (const Synapse& entry : static_cast<const TreeNode*>(this)->m_links) {
        const Node* child = entry.m_node;
        if (userFlags && !(child->m_userFlags & userFlags)) continue;
        const QString part = child->string();
        for (quint32 i = 0; i < entry.m_count; ++i) {
            if (!first) out += separator;
            out += part;
            first = false;
        }
    }
    return out;
}

quint32 Node::occurrences() const
{
    if (m_values && m_values->occurrencesPlusOne) return m_values->occurrencesPlusOne - 1;
    quint32 n = 0;
    if (isRow()) {
        n = m_obsolete ? 0 : 1;
    } else {
        // The records above, through compounds and contexts; each once.
        QSet<const Node*> seen{this};
        std::vector<const Node*> pending{this};
        while (!pending.empty()) {
            const Node* node = pending.back();
            pending.pop_back();
            for (const Synapse& parent : node->m_parents) {
                const Node* p = parent.m_node;
                if (seen.contains(p)) continue;
                seen.insert(p);
                if (p->isRow()) {
                    if (!p->m_obsolete) ++n;
                } else if (!p->isTable()) {
                    pending.push_back(p);
                }
            }
        }
    }
    const_cast<Node*>(this)->set(&Values::occurrencesPlusOne, n + 1);
    return n;
}

void Node::resetOccurrences(bool deep)
{
    if (m_values) m_values->occurrencesPlusOne = 0;
    const TreeNode* root = deep ? asTree() : nullptr;
    if (!root || root->m_links.isEmpty()) return;
    // Only nodes that link others are walked and need a seen-set; one that
    // links nothing (the words of a text, mostly) is reset where it is met,
    // and resetting it twice does no harm. The seen trees are few (a record,
    // its compounds): a short list, a set once it grows.
    constexpr size_t kListedTrees = 32;
    std::vector<const Node*> seenList{this};
    QSet<const Node*> seenSet;
    auto firstSeen = [&](const Node* tree) {
        if (seenSet.isEmpty()) {
            if (std::find(seenList.begin(), seenList.end(), tree) != seenList.end()) return false;
            if (seenList.size() < kListedTrees) {
                seenList.push_back(tree);
                return true;
            }
            seenSet = QSet<const Node*>(seenList.begin(), seenList.end());
        }
        if (seenSet.contains(tree)) return false;
        seenSet.insert(tree);
        return true;
    };
    std::vector<const TreeNode*> pending{root};
    while (!pending.empty()) {
        const TreeNode* tree = pending.back();
        pending.pop_back();
        for (const Synapse& entry : tree->m_links) {
            Node* child = entry.m_node;
            if (child->isRow() || child->isTable() || child == this) continue;
            const TreeNode* childTree = child->asTree();
            if (childTree && !childTree->m_links.isEmpty()) {
                if (!firstSeen(child)) continue;
                pending.push_back(childTree);
            }
            if (child->m_values) child->m_values->occurrencesPlusOne = 0;
        }
    }
}

} // namespace kernel
