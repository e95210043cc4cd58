#pragma once
// Nodes of the kernel's nets: Node (_NRN_), TreeNode (_TNRN_) and Table.
//
// A node belongs to one net and keeps its parents: every node that links to
// it (with the number of links from that parent) and, for a row, every table
// that holds it (with its number of instances there). A TreeNode also keeps
// its list of linked nodes; a Table keeps its rows in order. Nodes are owned
// by their net until the brain is destroyed: a destroyed row stays readable
// as a tombstone (isObsoleteContainer()), so no pointer a caller holds ever
// dangles while the brain lives.

#include "frameworks/kernel/Kernel.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace kernel {

class Store;
class CompoundSymbols;

// A node's parents: {parent, count} in the order they came. Up to two are
// kept in the node itself. A longer list (the records and compounds holding a
// common word: most of a text net's memory) is kept packed on the heap, each
// entry the varint of the step from the address before it and its count
// where that is not 1, in a byte or two rather than eight. Past a few
// entries an index of where each entry lies keeps look-ups constant, so that
// an atom shared by very many records links and unlinks in constant time;
// removed entries leave holes that are closed up once they are as many as the
// live ones. Iteration skips holes.
class ParentList {
public:
    // An entry kept in the node: the parent's address and the count in one
    // word (a count is held at 65535, the most one link counts; a compound
    // linking a word more often than that in all keeps counting in its links).
    class Entry {
    public:
        Entry() = default;
        Entry(Node* node, quint32 count)
            : m_bits(quint64(quintptr(node)) << kCountBits | qMin<quint32>(count, kCountMask))
        {
        }
        Node* neuron() const { return reinterpret_cast<Node*>(quintptr(m_bits >> kCountBits)); }
        quint32 count() const { return quint32(m_bits & kCountMask); }
        // Whether node's address fits the entry (user-space addresses of
        // 48 bits and less).
        static bool fits(const Node* node)
        {
            return quint64(quintptr(node)) >> (64 - kCountBits) == 0;
        }

    private:
        static constexpr int kCountBits = 16;
        static constexpr quint32 kCountMask = 0xFFFF;
        quint64 m_bits = 0;
    };

    class const_iterator {
    public:
        Synapse operator*() const { return m_current; }
        const_iterator& operator++()
        {
            next();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_p == other.m_p; }
        bool operator!=(const const_iterator& other) const { return m_p != other.m_p; }

    private:
        friend class ParentList;
        // In the node: m_p walks the entries; on the heap: the bytes.
        const_iterator(const uchar* p, const uchar* end, bool packed);
        void next();
        const uchar* m_p;
        const uchar* m_end;
        const uchar* m_at = nullptr; // the entry m_current is
        bool m_packed;
        quint64 m_previous = 0;
        Synapse m_current;
    };

    static constexpr quint32 kInPlace = 2;

    ParentList() = default;
    ~ParentList();
    ParentList(const ParentList&) = delete;
    ParentList& operator=(const ParentList&) = delete;

    const_iterator begin() const;
    const_iterator end() const;
    qsizetype size() const { return qsizetype(m_live); }
    bool isEmpty() const { return m_live == 0; }
    Node* first() const;
    quint32 countOf(const Node* parent) const;
    // count more links from parent: added to its entry, or a new last entry.
    // An entry holds at most 65535 (a text may link a word more often than
    // that: the entry stays at 65535). Each answers how much the entry grew.
    quint32 add(Node* parent, quint32 count, bool* fresh = nullptr);
    // The same for a parent known not to be in the list yet (no look-up).
    quint32 addNew(Node* parent, quint32 count);
    // The same for a parent that, when present, is the last entry (a
    // container's links added one after the other).
    quint32 append(Node* parent, quint32 count);
    // The count of parent when it is the last entry, else 0.
    quint32 lastCountOf(const Node* parent) const;
    // Asks early for the memory the next new entry goes into.
    void prefetchForAppend() const
    {
        if (packed()) {
            __builtin_prefetch(m_u.heap.block->data + m_size, 1);
        } else if (m_size) {
            __builtin_prefetch(m_u.single + m_size - 1, 1);
        }
    }
    // Takes up to count links of parent away; answers how many went. gone
    // tells whether the entry went with them.
    quint32 remove(const Node* parent, quint32 count, bool* gone = nullptr);
    QList<Synapse> toList() const;
    void clear();
    // Gives back the room a growing list keeps for more entries.
    void shrinkToFit();

private:
    using Index = QHash<const Node*, quint32>; // where each entry lies
    struct Block {
        Index* index;
        quint32 entries; // holes too
        uchar data[4];
    };
    static constexpr size_t kBlockHeader = offsetof(Block, data);
    static constexpr quint32 kNotFound = 0xFFFFFFFFu;

    bool packed() const { return m_capacity > kInPlace; }
    // Where parent's entry lies (an entry index in the node, a byte offset
    // on the heap), or kNotFound.
    quint32 find(const Node* parent) const;
    // The packed entry at offset: its count, whether it is a hole, and (with
    // node) its parent given the one before it; answers the next offset.
    quint32 decode(quint32 offset, quint32* count, bool* hole) const;
    // The count of the packed entry at offset made count (the bytes after
    // it move when its length changes).
    void setPackedCount(quint32 offset, quint32 count);
    void appendPacked(Node* parent, quint32 count);
    void reserveBytes(size_t bytes);
    void pack();
    void compact();
    Index* buildIndex() const;

    // In the node: up to kInPlace entries, m_size of them (holes included),
    // m_capacity their room. On the heap: the block, the last entry's
    // address (for the next step), m_size bytes used of m_capacity.
    union {
        struct {
            Block* block;
            quint64 last;
        } heap;
        Entry single[kInPlace];
    } m_u = {};
    quint32 m_size = 0;
    quint32 m_capacity = 0;
    quint32 m_live = 0;
    quint32 m_lastOffset = 0; // on the heap: where the last entry lies
};

// A container's linked nodes: {node, count} entries in order. Most lists
// (a record's fields and child table) are kept as entries; the long lists of
// compounds (an atom linking the words of its text, all of its own net, IDs
// never renumbered) are packed, each link the varint of its ID and its count
// as the files of format 4 store links, a tenth of the memory: a link is
// found again by its ID. Changing a packed list unpacks it.
class LinkList {
public:
    LinkList() = default;
    ~LinkList();
    LinkList(const LinkList&) = delete;
    LinkList& operator=(const LinkList&) = delete;

    class const_iterator {
    public:
        Synapse operator*() const;
        const_iterator& operator++();
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }
        bool operator!=(const const_iterator& other) const { return m_index != other.m_index; }

    private:
        friend class LinkList;
        const_iterator(const LinkList* list, qsizetype index);
        const LinkList* m_list;
        qsizetype m_index;
        quint32 m_offset = 0; // packed: where the link at m_index begins
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }

    qsizetype size() const { return qsizetype(m_size); }
    bool isEmpty() const { return m_size == 0; }
    // Entry at index: at once for entries, for a packed list from the place
    // the last one was read (lists are read in order).
    Synapse operator[](qsizetype index) const;
    bool isPacked() const { return quintptr(m_data) & kPackedTag; }
    // The sum of the counts (of a packed list kept beside it).
    quint32 totalCount() const;
    // The links as stored from format 4 on (a packed list only).
    QByteArrayView packedBytes() const;
    // The entries (a list that is not packed only).
    const Synapse* entries() const { return isPacked() ? nullptr : static_cast<Synapse*>(m_data); }
    // Calls visit(ID, count) for each link of a packed list, without finding
    // the nodes.
    template <class Visit> void forEachPackedID(Visit&& visit) const;

    void append(const Synapse& link);
    void removeAt(qsizetype index);
    void setCount(qsizetype index, quint32 count);
    void reserve(qsizetype capacity);
    void clear();
    // The links given: packed when net (the container's) is given and
    // takes them (nodes of its own net, not the record net), else entries.
    void assign(const Synapse* links, qsizetype n, const Net* net);
    // A packed list from links stored in that form, each naming a node of
    // net, n of them counting total in all.
    void assignPacked(const Net* net, QByteArrayView bytes, qsizetype n, quint32 total);
    QList<Synapse> toList() const;
    bool operator==(const QList<Synapse>& other) const;

private:
    struct Packed;
    // One packed link at p: the varint of its ID << 2 | (count other than
    // 1), then the count's varint where there is one; answers what follows.
    static const uchar* readPacked(const uchar* p, quint32* id, quint32* count)
    {
        quint64 head = 0;
        for (int shift = 0;; shift += 7) {
            const uchar b = *p++;
            head |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        quint32 c = 1;
        if (head & 1) {
            c = 0;
            for (int shift = 0;; shift += 7) {
                const uchar b = *p++;
                c |= quint32(b & 0x7F) << shift;
                if (!(b & 0x80)) break;
            }
        }
        *id = quint32(head >> 2);
        *count = c;
        return p;
    }
    // A packed list's block is marked in the lowest bit of its address.
    static constexpr quintptr kPackedTag = 1;
    void unpack();
    Packed* packed() const { return reinterpret_cast<Packed*>(quintptr(m_data) & ~kPackedTag); }
    const uchar* packedData() const;
    quint32 packedSize() const;

    void* m_data = nullptr; // Synapse entries, or a Packed block (tagged)
    quint32 m_size = 0;     // links
    quint32 m_capacity = 0; // entries; for a packed list the sum of the counts
};

template <class Visit> void LinkList::forEachPackedID(Visit&& visit) const
{
    const uchar* p = packedData();
    const uchar* const end = p + packedSize();
    while (p != end) {
        quint32 id, count;
        p = readPacked(p, &id, &count);
        visit(id, count);
    }
}

// _NRN_ -> kernel::Node
class Node {
public:
    explicit Node(const NodeInit& init);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    quint32 ID() const { return m_id; }
    Net* net() const { return m_net; }
    // The net's ID (netID() of the node's net).
    quint32 netID() const;
    Brain* brain() const;
    NodeType type() const { return m_type; }
    bool isAtom() const { return m_type == AtomType; }
    bool isRow() const { return m_type == RowType; }
    bool isTable() const { return m_type == TableType; }

    // The node flag word. The kernel owns kSwappedOutFlag (a change of it
    // is ignored here); setting kModifiedFlag queues the node for the next
    // flush; other bits are stored as given.
    quint16 flags() const { return m_flags; }
    void setFlags(quint16 flags);
    // The first flag word: the string mark 0x8000, word flags and the like.
    quint16 userFlags() const { return m_userFlags; }
    void setUserFlags(quint16 flags);
    bool isRecord() const { return m_flags & kRecordFlag; }
    bool isSwappedOut() const { return m_flags & kSwappedOutFlag; }
    bool isModified() const { return m_flags & kModifiedFlag; }
    // A destroyed row or table, or an atom dropped at a flush; kept until the
    // brain is destroyed.
    bool isObsoleteContainer() const { return m_obsolete; }

    // Marks the node for the next flush and tells its net (Net::needsFlush).
    virtual void needsFlush();

    // Loads the payload when kSwappedOutFlag is set. NO (and a log line)
    // when it cannot be read; Brain::failedSwapIns() counts those.
    bool swapIn();

    // Parents: every node linking to this one and every table holding it,
    // each once with its count, in the order they first linked. All lists
    // are copies.
    QList<Synapse> parents() const;
    // The same without a copy.
    const ParentList& parentList() const { return m_parents; }
    NodeArray fastParents() const;
    qsizetype numberOfParents() const { return m_parents.size(); }
    quint32 numberOfParentLinks() const { return m_parentLinks; }
    // The usage word: the number of links to this node from all parents.
    quint32 count() const { return m_parentLinks; }
    Node* firstParent() const;
    // The count of parent (0 when it does not link here).
    quint32 parentCount(const Node* parent) const;
    // The tables holding this node, their owners, and the first of each.
    QList<Table*> tables() const;
    Table* firstTable() const;
    NodeArray tableParents() const;
    Node* firstTableParent() const;

    // Links this node into container with count links (added to an entry
    // the container already has for it). NO for a container of another
    // brain, for itself, or when the count would pass 65535.
    bool connectChildToContainer(TreeNode* container, quint16 count = 1);
    // Takes one link (continuous NO) or every link (YES) of container to
    // this node away. NO when container does not link here.
    bool removeChildOfContainer(TreeNode* container, bool continuous);

    // The payload of an atom or table: its string, or its bytes. Both page
    // the payload in when needed.
    QString string() const;
    QByteArray data() const;
    bool hasString() const;
    bool hasData() const;
    // Makes sure the payload is written at the next flush.
    void writeTemporaryBlob();

    // Atoms (Atomizing.cpp). A compound atom links the symbols of its text.
    bool isMeta() const;
    // A compound's symbols with their repeats; 1 for any other atom.
    quint32 numberOfSymbols() const;
    // The compound's symbols whose user flags meet userFlags (all for 0), in
    // order with their repeats, joined by separator; a plain atom's string.
    QString copyOfStringOfChildsWithUserFlags(quint16 userFlags, const QString& separator) const;
    // The number of records (rows) that reach this node through its parents,
    // counted when first asked and kept until a reset.
    quint32 occurrences() const;
    // Forgets the count; deep also forgets it in the nodes this one links.
    void resetOccurrences(bool deep = false);

    // The next node of the same type in the kernel's order (creation order,
    // net after net); obsolete nodes are skipped.
    Node* nextNeuron() const;

    // Per-node values of searches and analyses.
    // They take memory only once one of them is set.
    float signal() const { return m_values ? m_values->signal : 0.0f; }
    void setSignal(float signal) { set(&Values::signal, signal); }
    float score() const { return m_values ? m_values->score : 0.0f; }
    void setScore(float score) { set(&Values::score, score); }
    float scratchSignal() const { return m_values ? m_values->scratchSignal : 0.0f; }
    void setScratchSignal(float value) { set(&Values::scratchSignal, value); }
    quint32 scratchCount() const { return m_values ? m_values->scratchCount : 0; }
    void setScratchCount(quint32 value) { set(&Values::scratchCount, value); }
    float scratchMaximum() const { return m_values ? m_values->scratchMaximum : 0.0f; }
    void setScratchMaximum(float value) { set(&Values::scratchMaximum, value); }
    quint32 scratchIndex() const { return m_values ? m_values->scratchIndex : 0; }
    void setScratchIndex(quint32 value) { set(&Values::scratchIndex, value); }
    quint32 scratchCounter() const { return m_values ? m_values->scratchCounter : 0; }
    void setScratchCounter(quint32 value) { set(&Values::scratchCounter, value); }

    // The row's own stored block (the record binary form). The kernel asks
    // serializationSize() and hands serializeTo() a buffer of that size; on
    // load it hands deserializeBytes() the stored bytes, followed by
    // extraBytesForDeserializationOfBytes() zero bytes. file is the node's net
    // and position its ID; both are informational. The kernel's nodes store
    // no block.
    virtual quint32 serializationSize();
    virtual quint32 serializeTo(uchar* buffer);
    virtual quint32 deserializeBytes(const uchar* bytes, quint32 count, Net* file,
                                     quint64 position);
    virtual quint32 extraBytesForDeserializationOfBytes(const uchar* bytes, quint32 count,
                                                        Net* file, quint64 position);

private:
    friend class TreeNode;
    friend class Table;
    friend class Net;
    friend class Brain;
    friend class Store;
    friend class CompoundSymbols;

    // The payload of atoms and tables; records have none. A short string
    // (the common case) lives in the payload's own block behind a 12-byte
    // header, one byte a unit when it is Latin-1, else as its UTF-16 units:
    // one allocation an atom. Heavy payloads (paged in and out), bytes and
    // the rare other strings (none, or too long) keep a QString or a
    // QByteArray.
    class Payload {
    public:
        struct Deleter {
            void operator()(Payload* payload) const { Payload::destroy(payload); }
        };
        // A string; a heavy one is held (and may be paged out).
        static Payload* makeText(const QString& string, quint64 hash, bool heavy);
        // A short string from its stored UTF-16LE units; nullptr for an odd
        // number of bytes.
        static Payload* makeStoredText(const char* bytes, qsizetype size, quint64 hash);
        // A held payload, empty until its string or bytes are set.
        static Payload* makeHeld(bool isText, bool heavy, quint64 hash);
        static void destroy(Payload* payload);

        quint64 hash() const { return quint64(m_hashHigh) << 32 | m_hashLow; }
        bool isText() const { return m_bits & kTextBit; }
        bool heavy() const { return m_bits & kHeavyBit; }
        QString string() const;
        QByteArray data() const;
        bool textEquals(QStringView string, Qt::CaseSensitivity cs) const;
        // The string case-folded (QString::toCaseFolded), made in scratch.
        QStringView foldedText(QString& scratch) const;
        // Folds n Latin-1 units (each below 0x100) as QString::toCaseFolded
        // would, one unit for one; NO when one of them folds to more.
        template <class Unit> static bool foldLatin1(const Unit* in, qsizetype n, char16_t* out);
        // The string's UTF-16LE units as stored: the payload's own memory
        // where it has them in that form, else written into scratch.
        QByteArrayView storedText(QByteArray& scratch) const;
        // The string's number of units, and the string appended to text.
        qsizetype textLength() const;
        void appendTo(QString& text) const;
        // Held payloads only.
        void setString(const QString& string);
        void setData(const QByteArray& data);
        // A compound's text as a file of format 5 stores it, made when the
        // compound was (held text payloads only; empty: none at hand).
        QByteArray storedForm() const
        {
            return kind() == Held && isText() ? held()->data : QByteArray();
        }
        void setStoredForm(const QByteArray& bytes)
        {
            if (kind() == Held && isText()) held()->data = bytes;
        }
        void release();

    private:
        enum : quint32 {
            kSizeMask = 0x0FFFFFFF,
            kKindShift = 28,
            kKindMask = 0x3,
            kTextBit = 0x40000000,
            kHeavyBit = 0x80000000,
        };
        enum Kind : quint32 { Latin1 = 0, Utf16 = 1, Held = 2 };
        struct HeldValues {
            QString string;
            QByteArray data;
        };
        static constexpr size_t kHeaderSize = 12;
        static constexpr size_t kHeldOffset = 16;
        Payload(quint64 hash, quint32 bits)
            : m_hashLow(quint32(hash)), m_hashHigh(quint32(hash >> 32)), m_bits(bits)
        {
        }
        Kind kind() const { return Kind((m_bits >> kKindShift) & kKindMask); }
        quint32 size() const { return m_bits & kSizeMask; }
        const uchar* bytes() const { return reinterpret_cast<const uchar*>(this) + kHeaderSize; }
        HeldValues* held() const
        {
            return reinterpret_cast<HeldValues*>(
                const_cast<char*>(reinterpret_cast<const char*>(this) + kHeldOffset));
        }
        static Payload* allocate(size_t extra, quint64 hash, quint32 bits);

        quint32 m_hashLow;
        quint32 m_hashHigh;
        quint32 m_bits; // size (inline strings), kind, text and heavy bits
    };

    // Storage state bits (m_store).
    enum : quint8 {
        StoreNew = 0x1,          // never written
        StoreDirty = 0x2,        // the node row must be written
        StorePayloadDirty = 0x4, // the payload must be written
        StoreQueued = 0x8,       // in the net's flush queue
        StoreResident = 0x10,    // in the net's cache of paged-in payloads
        StoreAgain = 0x20,       // marked again while a flush was writing it
        StoreBuried = 0x40,      // in the net's list of buried nodes
    };

    struct Values {
        float signal = 0.0f;
        float score = 0.0f;
        float scratchSignal = 0.0f;
        float scratchMaximum = 0.0f;
        quint32 scratchCount = 0;
        quint32 scratchIndex = 0;
        quint32 scratchCounter = 0;
        quint32 occurrencesPlusOne = 0; // 0: not counted
    };
    template <class T> void set(T Values::*field, T value)
    {
        if (!m_values) {
            if (value == T()) return;
            m_values = std::make_unique<Values>();
        }
        (*m_values).*field = value;
    }

    TreeNode* asTree();
    const TreeNode* asTree() const;
    // The heavy text as a file of that format stores it, and back: the text
    // of a compound as the runs between its linked symbols where that fits
    // (codec::gapBytes), any other as codec stores heavy strings.
    QByteArray storedHeavyText(const QString& text, qint64 format) const;
    bool heavyTextFromStored(const QByteArray& bytes, qint64 format, QString* text) const;
    void markDirty(bool payload = false);
    void addParent(Node* parent, quint32 count);
    void removeParent(Node* parent, quint32 count);

    // What a link to the node is written as (its net and ID) and what walks
    // ask first lie together at the front, in one cache line.
    Net* m_net;
    quint32 m_id;
    quint32 m_parentLinks = 0;
    quint16 m_flags = 0;
    quint16 m_userFlags = 0;
    NodeType m_type;
    quint8 m_store = 0;
    bool m_obsolete = false;
    bool m_tree = false; // a TreeNode: asTree() needs no dynamic_cast
    Node* m_nextOfType = nullptr;
    Node* m_previousOfType = nullptr;
    std::unique_ptr<Payload, Payload::Deleter> m_payload;
    std::unique_ptr<Values> m_values;
    ParentList m_parents;
};

// _TNRN_ -> kernel::TreeNode
class TreeNode : public Node {
public:
    explicit TreeNode(const NodeInit& init);
    ~TreeNode() override;

    // The list of linked nodes: {node, count} entries in order (fields, a
    // child table, the words of a compound atom). A copy.
    QList<Synapse> linkedNodes() const { return m_links.toList(); }
    // The same without a copy.
    const LinkList& links() const { return m_links; }
    qsizetype numberOfLinks() const { return m_links.size(); }
    // Entry index (empty entry past the end).
    Synapse linkAt(qsizetype index) const;
    // The sum of the counts of all entries.
    quint32 numberOfLinkCounts() const;
    // The count of the entries naming node (0 when none).
    quint32 linkCount(const Node* node) const;
    // Appends a new entry even when node is linked already (ordered runs
    // such as the words of a text), also past 65535 links in all. Otherwise
    // the same refusals as connectChildToContainer.
    bool appendLink(Node* node, quint16 count = 1);

    // A new row of the same net with this row's flags and linked nodes
    // (tables are not shared: the copy gets none) and the initial values of
    // the program's own fields. nullptr for a node that is not a live row.
    TreeNode* copyRow();
    // Takes the row out of every table, unlinks its linked nodes, destroys
    // the tables it owns and leaves it as a tombstone: gone from rowWithID()
    // and the walks, its record flag clear, isObsoleteContainer() YES.
    bool destroyRow();

    // The weight of this node's children: 1.0 for up to one child, else the
    // square root of their number, divided by the net's multiplier().
    virtual float approximatedGlobalWeightOfChilds();

private:
    friend class Node;
    friend class Table;
    friend class Net;
    friend class Brain;
    friend class Store;

    // merging: the count goes into the container's entry for the node (at
    // most 65535 in it), rather than a new entry.
    bool canLink(const Node* node, quint32 adding, const char* operation, bool merging) const;
    void detachLinks();
    // The links given, packed where they can be.
    void setLinks(const Synapse* links, qsizetype n);
    // Before the links change: a compound's text, which files may keep as
    // the runs between its links, is paged in and written again.
    void willChangeLinks();

    LinkList m_links;
};

inline TreeNode* Node::asTree()
{
    return m_tree ? static_cast<TreeNode*>(this) : nullptr;
}

inline const TreeNode* Node::asTree() const
{
    return m_tree ? static_cast<const TreeNode*>(this) : nullptr;
}

// A table of rows: a group's children in their order. Its owner (the row
// that links to it) is its firstParent().
class Table : public Node {
public:
    explicit Table(const NodeInit& init);
    ~Table() override;

    QString nameOfTable() const;
    QString copyOfNameOfTable() const;

    QList<Node*> rows() const { return m_rows; }
    NodeArray fastRows() const;
    quint32 numberOfRows() const { return quint32(m_rows.size()); }
    Node* rowAtPos(quint32 pos) const;
    // The first position of row, or kNotFound.
    qint64 positionOfRow(const Node* row) const;

    // A position at or past the end appends. NO for a node that is not a
    // live row of this table's net, or past 65535 instances.
    bool insertRow(Node* row, quint32 pos);
    bool addRow(Node* row);
    // continuous NO removes only that position; YES also every other
    // instance of the same row in this table.
    bool removeRowAtPos(quint32 pos, bool continuous);

    // Walks every row below this table, depth first: a row, then the rows of
    // the tables it links, and so on. A row in several places is met once
    // per place; a table already on the path (a cycle) is not entered again.
    quint32 numberOfRecursiveRowsUsingTableFlags() const;
    // The number of rows the handler accepts (every row without a handler).
    quint32 numberOfRecursiveRowsUsingTableFlagsAndHandler(NodeHandler handler,
                                                           void* context) const;
    NodeArray fastRecursiveRowsUsingTableFlags() const;
    // Appends every row met; YES when at least one was added.
    bool addRecursiveRowsUsingTableFlagsToFastArray(NodeArray& array) const;
    // YES at the first row the handler accepts (any row without a handler).
    bool hasRecursiveRowUsingTableFlagsAndHandler(NodeHandler handler, void* context) const;

    // Takes every row out, unlinks the table from its owner and leaves it as
    // a tombstone. The rows themselves stay.
    bool destroyTable();

private:
    friend class Node;
    friend class TreeNode;
    friend class Net;
    friend class Brain;
    friend class Store;

    bool acceptsRow(const Node* row, const char* operation) const;
    template <class Visitor> bool walk(Visitor&& visit) const;

    QList<Node*> m_rows;
};

} // namespace kernel

// The kernel's paging function: loads node's payload when it is paged out.
extern "C" bool swapIn(kernel::Node* node);
