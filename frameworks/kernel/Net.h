#pragma once
// Net (_NNT_): one net of a brain. It owns its nodes, hands out their IDs,
// finds them by ID and makes tables, rows and atoms. The program derives KNet
// from it; the kernel calls the virtual reports below.

#include "frameworks/kernel/AtomIndex.h"
#include "frameworks/kernel/Node.h"

#include <optional>

#include <QtCore/QHash>
#include <QtCore/QList>

#include <algorithm>
#include <memory>
#include <vector>

namespace kernel {

class QueryTerms;
struct FindQueryTermOptions;
class NetSearchIndex;
struct NetSearchIndexDeleter {
    void operator()(NetSearchIndex* index) const;
};

// A net's live nodes by ID: a plain table, since IDs are handed out in
// sequence, and a hash for the odd ID far beyond it (a damaged file).
class IDTable {
public:
    Node* value(quint32 id) const
    {
        return id < m_dense.size() ? m_dense[id] : m_sparse.value(id, nullptr);
    }
    void insert(quint32 id, Node* node)
    {
        if (id >= m_dense.size() && id < m_dense.size() * 2 + 4096)
            m_dense.resize(std::max<size_t>(size_t(id) + 1, m_dense.size() + m_dense.size() / 2));
        if (id < m_dense.size()) {
            if (!m_dense[id]) ++m_count;
            m_dense[id] = node;
        } else {
            if (!m_sparse.contains(id)) ++m_count;
            m_sparse.insert(id, node);
        }
    }
    void remove(quint32 id)
    {
        if (id < m_dense.size()) {
            if (m_dense[id]) --m_count;
            m_dense[id] = nullptr;
        } else if (m_sparse.remove(id)) {
            --m_count;
        }
    }
    quint32 size() const { return m_count; }
    // Gives back the room kept for IDs past the highest one.
    void shrinkToFit()
    {
        size_t end = m_dense.size();
        while (end && !m_dense[end - 1])
            --end;
        m_dense.resize(end);
        m_dense.shrink_to_fit();
    }
    void prefetch(quint32 id) const
    {
        if (id < m_dense.size()) __builtin_prefetch(&m_dense[id]);
    }
    // Calls visit(node) for every node in the table.
    template <class Visit> void forEach(Visit&& visit) const
    {
        for (Node* node : m_dense)
            if (node) visit(node);
        for (Node* node : m_sparse)
            visit(node);
    }
    void clear()
    {
        m_dense.clear();
        m_sparse.clear();
        m_count = 0;
    }

private:
    std::vector<Node*> m_dense;
    QHash<quint32, Node*> m_sparse;
    quint32 m_count = 0;
};

// _NNT_ -> kernel::Net
class Net {
public:
    // A net of a brain (made by the brain through its factory), or, with no
    // brain in init, a free net that lives in memory only.
    explicit Net(const NetInit& init);
    virtual ~Net();
    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;

    Brain* brain() const { return m_brain; }
    // The net's position in its brain.
    int index() const { return m_index; }
    quint32 netID() const { return m_netID; }
    void setNetID(quint32 netID) { m_netID = netID; }

    // Options set when a database opens. They shape atomizing and paging.
    void setAtomizeWords2Strings(bool on) { m_atomizeWords2Strings = on; }
    bool atomizeWords2Strings() const { return m_atomizeWords2Strings; }
    // Strings that differ only in case share one atom.
    void setAtomizeCaseInsensitive(bool on) { m_caseInsensitive = on; }
    bool atomizeCaseInsensitive() const { return m_caseInsensitive; }
    // Builds the net's string index now rather than at the first look-up.
    void initHashForStrings();
    void setIndexed(bool indexed, quint16 contentFlags);
    bool indexed() const { return m_indexed; }
    quint16 contentFlags() const { return m_contentFlags; }
    // A net of image characteristics: at most cacheSize payloads stay in
    // memory (0: no limit).
    void optimizeForImages(int mode, quint32 cacheSize, float defaultThreshhold);
    // A net of blobs: at most 256 payloads stay in memory.
    void optimizeForBLOBsDefaultThreshhold(float defaultThreshhold);
    void setDefaultThreshhold(float threshold) { m_defaultThreshhold = threshold; }
    float defaultThreshhold() const { return m_defaultThreshhold; }
    // Paged-in payloads beyond cacheSize are paged out again, oldest first
    // (0: no limit; the default).
    void setCanSwap(bool canSwap, quint32 cacheSize);
    quint32 cacheSize() const { return m_cacheSize; }

    // Look-ups. rowWithID() answers only live rows.
    Node* nodeWithID(quint32 id) const;
    Node* rowWithID(quint32 id) const;
    quint32 numberOfNodes() const { return quint32(m_byID.size()); }
    Node* firstNeuronOfType(NodeType type) const;
    quint32 numberOfNeuronsOfType(NodeType type) const;

    // A new table with that name, owned by nobody until a row links it.
    Table* createFreeTableWithName(const QString& name);
    // A new row linking the given nodes, in order, each with count 1 (a node
    // given twice gets count 2). extraBytes is accepted for the callers'
    // sake; a node's memory is the kernel's. With lookup YES an existing row
    // that links exactly these nodes is answered instead. nullptr for a null
    // or obsolete entry, a table that already has an owner, or when the IDs
    // are used up.
    TreeNode* createRow(Node* const* nodes, quint32 count, quint32 extraBytes, bool lookup);
    TreeNode* createRow(const QList<Node*>& nodes, quint32 extraBytes = 0, bool lookup = false);
    // The string atom of the net for string (one per string; per case-folded
    // string when the net is case-insensitive). nullptr for an empty string.
    Node* createNeuronWithString(const QString& string);
    // The blob atom for the bytes (one per distinct content); nullptr for no
    // bytes.
    Node* createNeuronWithData(const QByteArray& data);

    // Atomizing (Atomizing.cpp). Mode bits of wordMode and stringMode:
    static constexpr quint32 kFoldMode = 0x04;      // fold case (in a case-insensitive net)
    static constexpr quint32 kNormalizeMode = 0x10; // Unicode form C first
    static constexpr quint32 kCompoundMode = 0x80;  // a text of several words links them
    struct AtomizeOptions {
        // None: Unicode word boundaries; empty: the text is one word; else
        // the characters that separate words.
        std::optional<QString> separators;
        // Keep the runs between words as symbols of the compound.
        bool withSeparators = false;
        quint32 minWordLen = 1;
        quint16 wordFlags = kWordUserFlag;   // added to the word atoms
        quint16 symbolFlags = kWordUserFlag; // added to the kept runs between words
        quint32 minSymbolLen = 1;
        quint32 wordMode = kFoldMode | kNormalizeMode | kCompoundMode;
        quint32 stringMode = kFoldMode | kNormalizeMode | kCompoundMode;
    };
    // The atom of a whole string: a text of one word is that word's atom; a
    // text of several words (in a net that atomizes words to strings) is a
    // compound atom holding the text and linking its words in order, a run of
    // one word as one link with its count. Case-insensitive nets keep the
    // case-folded string. nullptr for an empty string.
    Node* atomizeString(const QString& string, const AtomizeOptions& options);
    Node* atomizeString(const QString& string) { return atomizeString(string, AtomizeOptions()); }
    // What atomizeString would answer with these arguments, without making
    // anything; nullptr when there is no such atom.
    Node* lookupString(const QString& string, const std::optional<QString>& separators,
                       bool withSeparators, quint32 minWordLen);
    // The atom of one word (case-folded in a case-insensitive net).
    Node* lookupWord(const QString& word);
    // A context linking the given nodes in order; an existing context that
    // links exactly these is answered. nullptr for no nodes or a node that
    // cannot be linked.
    TreeNode* createContextWithNeurons(const QList<Node*>& nodes);
    // A document's context (DocumentContexts.cpp): the nodes in document
    // order, each run of one node as one entry with the run's length (a run
    // past 65535 goes on in the next entry), a node met again later as an
    // entry of its own. An existing context with exactly these entries is
    // answered. nullptr for no nodes or a node that cannot be linked.
    TreeNode* createContextWithNeurons(Node* const* nodes, quint32 count);
    // Splits the words that the tokenizer kept whole before it split words
    // at full stops and at signs ("github.com"): the compounds linking one
    // link its parts instead, and a field that was such a word becomes the
    // compound of its parts. Nothing in a read-only brain or in a net that
    // does not atomize words to strings. Answers the number of words split.
    quint32 splitJoinedWords();
    // The string and word atoms of the net (not contexts or blobs).
    quint32 numberOfStringNeurons() const;
    Node* firstStringNeuron() const;

    // Term search (Search.cpp; docs/kernel.md, "Term search"): the net's
    // findQueryTerm:stimulate:selection:comparison:minCharacters:wordFlags:
    // keys::handler:context:, the same as Brain::neuralNets over this net.
    NodeArray findQueryTerm(const QueryTerms& query, const FindQueryTermOptions& options);
    // Forgets the marks that searches with the net key left on its nodes.
    void resetSearchKeys();
    // Counts changes of the net's nodes and of their parents, so that lists
    // kept beside the net (the search's) know when they are stale.
    quint64 changeCount() const { return m_changeCount; }
    // The search's word dictionary and word lists of the net, made when
    // first asked.
    NetSearchIndex& searchIndex();

    // Reports of the kernel, for subclasses. The base versions:
    // reInit: the brain closed its files; drops what can no longer be written.
    virtual void reInit();
    // didWrite: the net's changes went into a committed flush.
    virtual void didWrite();
    // didFlush: a flush of the brain committed.
    virtual void didFlush();
    // Writes the net's changes into the brain's flush (outside one it flushes
    // the whole brain). *wrote (may be null) tells whether anything was
    // written. NO when writing failed.
    virtual bool flushContents(bool* wrote);
    // YES while the kernel holds changes of this net that a flush must write
    // (nodes to delete, changed nodes): a subclass that skips writing on its
    // own flag must still write then.
    virtual bool shouldDeleteBlocks();
    // A node of the net changed (called by Node::needsFlush and every change
    // the kernel makes).
    virtual void needsFlush();
    // The divisor of TreeNode::approximatedGlobalWeightOfChilds().
    virtual float multiplier() const;

private:
    friend class Node;
    friend class TreeNode;
    friend class Table;
    friend class Brain;
    friend class Store;

    quint32 takeID();
    // Whether node may be linked from a context of this net (logged when
    // not).
    bool canBeLinkedFromContext(const Node* node) const;
    // The context whose links are exactly links: an existing one, else a new
    // one whose links are appended in order (inOrder) or connected as the
    // record model connects children.
    TreeNode* contextWithLinks(const QList<Synapse>& links, bool inOrder);
    NodeFactory* factory() const;
    Node* makeNode(NodeType type, quint32 id, bool container);
    void adopt(Node* node, bool fresh);
    void appendToTypeList(Node* node);
    void removeFromTypeList(Node* node);
    void bury(Node* node);
    bool revive(Node* node);
    void enqueue(Node* node);
    void indexAtom(Node* node);
    void unindexAtom(Node* node);
    void ensureAtomIndex();
    static quint64 indexKey(const QString& string);
    // The key of a short string whose case folding is itself.
    static quint64 indexKey(QStringView folded) { return atomkey::key(folded); }
    // indexKey of a string that is its own QString::toCaseFolded.
    static quint64 indexKeyOfFolded(const QString& folded);
    static quint64 indexKeyOf(const Node* node);
    static quint64 indexKeyOf(const Node::Payload& payload);
    // An index key's tag in the atom index: its low half.
    static quint32 atomTag(quint64 key) { return quint32(key); }
    Node* findAtom(quint64 hash, const QStringView* string, const QByteArray* data) const;
    QString atomKey(const QString& string, quint32 mode) const;
    Node* stringAtom(const QString& key, bool create);
    // createNeuronWithString with the string's index key at hand.
    // absent: the caller looked the string up already and it is not there.
    Node* createStringAtom(const QString& string, quint64 key, bool absent = false);
    // Whether the net's store can write a value of this size (logged when not).
    bool storeTakes(qint64 bytes) const;
    Node* symbolAtom(QStringView symbol, quint32 mode, quint16 flags);
    void noteResident(Node* node);
    void pageOutIfNeeded();
    bool hasPendingChanges() const;
    void collectOrphans(bool* buried);
    void commitFlush();
    void abortFlush();
    void releaseNodes();

    Brain* m_brain;
    int m_index;
    quint32 m_netID;
    quint32 m_nextID = kFirstID;
    quint32 m_storedNextID = 0;
    quint32 m_writtenNextID = 0;
    bool m_batchWritten = false; // writeNet ran in the current flush
    // Nodes are owned through the lists by type and, once buried, here (a
    // tombstone stays readable until the net releases its nodes).
    std::vector<Node*> m_buried;
    IDTable m_byID;
    Node* m_firstOfType[kNumberOfNodeTypes] = {};
    Node* m_lastOfType[kNumberOfNodeTypes] = {};
    quint32 m_numberOfType[kNumberOfNodeTypes] = {};
    // The atoms by index key (indexKeyOf), tagged with its low half.
    AtomIndex m_atoms;
    bool m_atomIndexBuilt = false;
    struct AtomizeScratch;
    struct AtomizeScratchDeleter {
        void operator()(AtomizeScratch* scratch) const;
    };
    std::unique_ptr<AtomizeScratch, AtomizeScratchDeleter> m_atomizeScratch;
    std::vector<Node*> m_queue;
    std::vector<Node*> m_written;
    QList<quint32> m_pendingDeletes;
    qsizetype m_deletesWritten = 0;
    QList<Node*> m_resident;
    bool m_changed = false;
    // Atoms and contexts that came or lost their last parent since the last
    // flush (maybe twice, maybe linked again); after a load every one is.
    std::vector<Node*> m_orphanCandidates;
    bool m_checkAllForOrphans = false;
    bool m_atomizeWords2Strings = false;
    bool m_caseInsensitive = false;
    bool m_indexed = false;
    quint16 m_contentFlags = 0;
    float m_defaultThreshhold = 0.0f;
    quint32 m_cacheSize = 0;
    quint64 m_changeCount = 0;
    std::unique_ptr<NetSearchIndex, NetSearchIndexDeleter> m_searchIndex;
};

} // namespace kernel
