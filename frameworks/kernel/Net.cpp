#include "frameworks/kernel/Net.h"

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Codec.h"
#include "frameworks/kernel/Store.h"
#include "platform/Log.h"

#include <QtCore/QSet>
#include <QtCore/QtEndian>

#include <cstring>

namespace kernel {

namespace {

// Strings longer than this many UTF-16 units are stored apart and paged in on
// demand; shorter ones stay in memory with their node.
inline constexpr qsizetype kInlineTextLimit = 512;
// Blob payloads kept in memory by a net optimised for blobs.
inline constexpr quint32 kBlobCacheSize = 256;

} // namespace

// ---------------------------------------------------------------- factory

NodeFactory::~NodeFactory() = default;

Net* NodeFactory::createNet(const NetInit& init)
{
    return new Net(init);
}

namespace {

// The nets of a database: 0 the records (rows of KRecord, the tables of the
// groups), 1 to 5 the fields' atoms (titles, URLs, paths, texts, comments),
// 6 the metadata (keys), 9 further indexed strings, 7 the image
// characteristics and 8 the
// thumbnails. Nodes of nets 7 and 8 are blobs that link nothing: plain
// nodes. Every other node may link nodes (a compound atom its words).
Node* defaultNode(const NodeInit& init)
{
    const int index = init.net ? init.net->index() : 0;
    if (index == 7 || index == 8) return new Node(init);
    return new TreeNode(init);
}

} // namespace

Node* NodeFactory::createContainer(const NodeInit& init)
{
    return defaultNode(init);
}

Node* NodeFactory::createAtomic(const NodeInit& init)
{
    return defaultNode(init);
}

NodeFactory* NodeFactory::defaultFactory()
{
    static NodeFactory factory;
    return &factory;
}

Progress::~Progress() = default;

// ---------------------------------------------------------------- Net

Net::Net(const NetInit& init)
    : m_brain(init.brain), m_index(init.index), m_netID(quint32(init.index))
{
}

Net::~Net()
{
    releaseNodes();
}

void Net::releaseNodes()
{
    m_byID.clear();
    m_atoms.clear();
    m_atomIndexBuilt = false;
    m_queue.clear();
    m_written.clear();
    m_resident.clear();
    std::vector<Node*>().swap(m_orphanCandidates);
    // The net owns its live nodes (its lists by type) and its buried ones.
    // The buried go first: a revived node is in both, and goes with its list.
    std::vector<Node*> buried;
    buried.swap(m_buried);
    for (Node* node : buried)
        if (node->m_obsolete) delete node;
    for (int t = 0; t < kNumberOfNodeTypes; ++t) {
        for (Node* node = m_firstOfType[t]; node;) {
            Node* next = node->m_nextOfType;
            delete node;
            node = next;
        }
        m_firstOfType[t] = m_lastOfType[t] = nullptr;
        m_numberOfType[t] = 0;
    }
    std::vector<Node*>().swap(m_orphanCandidates); // what the nodes' ends noted
}

void Net::initHashForStrings()
{
    ensureAtomIndex();
}

void Net::setIndexed(bool indexed, quint16 contentFlags)
{
    m_indexed = indexed;
    m_contentFlags = contentFlags;
}

void Net::optimizeForImages(int, quint32 cacheSize, float defaultThreshhold)
{
    m_cacheSize = cacheSize;
    m_defaultThreshhold = defaultThreshhold;
    pageOutIfNeeded();
}

void Net::optimizeForBLOBsDefaultThreshhold(float defaultThreshhold)
{
    m_cacheSize = kBlobCacheSize;
    m_defaultThreshhold = defaultThreshhold;
    pageOutIfNeeded();
}

void Net::setCanSwap(bool canSwap, quint32 cacheSize)
{
    m_cacheSize = canSwap ? cacheSize : 0;
    pageOutIfNeeded();
}

Node* Net::nodeWithID(quint32 id) const
{
    return m_byID.value(id);
}

Node* Net::rowWithID(quint32 id) const
{
    Node* node = m_byID.value(id);
    return node && node->isRow() ? node : nullptr;
}

Node* Net::firstNeuronOfType(NodeType type) const
{
    return type < kNumberOfNodeTypes ? m_firstOfType[type] : nullptr;
}

quint32 Net::numberOfNeuronsOfType(NodeType type) const
{
    return type < kNumberOfNodeTypes ? m_numberOfType[type] : 0;
}

quint32 Net::takeID()
{
    if (m_nextID > kLastID || m_nextID < kFirstID) {
        platform::log(QStringLiteral("Net %1: no more node IDs.").arg(m_index));
        return 0;
    }
    return m_nextID++;
}

NodeFactory* Net::factory() const
{
    if (m_brain && m_brain->factory()) return m_brain->factory();
    return NodeFactory::defaultFactory();
}

Node* Net::makeNode(NodeType type, quint32 id, bool container)
{
    const NodeInit init{this, id, type};
    Node* node = nullptr;
    if (type == TableType)
        node = new Table(init);
    else
        node = container ? factory()->createContainer(init) : factory()->createAtomic(init);
    if (!node) {
        platform::log(QStringLiteral("Net %1: the node class gave no node of type %2.")
                          .arg(m_index)
                          .arg(int(type)));
        return nullptr;
    }
    const bool needsTree = type == RowType || type == ContextType;
    if (node->m_net != this || node->m_id != id || node->m_type != type ||
        (needsTree && !node->asTree())) {
        platform::log(QStringLiteral("Net %1: the node class made an unusable node of type %2.")
                          .arg(m_index)
                          .arg(int(type)));
        delete node;
        return nullptr;
    }
    return node;
}

void Net::adopt(Node* node, bool fresh)
{
    m_byID.insert(node->m_id, node);
    appendToTypeList(node);
    if (node->isAtom() && m_atomIndexBuilt && node->m_payload) indexAtom(node);
    if (fresh) {
        if (node->m_type == AtomType || node->m_type == ContextType)
            m_orphanCandidates.push_back(node);
        node->m_store = Node::StoreNew;
        node->markDirty(node->m_payload && node->m_payload->heavy());
    }
}

void Net::appendToTypeList(Node* node)
{
    const int t = node->m_type;
    node->m_previousOfType = m_lastOfType[t];
    node->m_nextOfType = nullptr;
    if (m_lastOfType[t])
        m_lastOfType[t]->m_nextOfType = node;
    else
        m_firstOfType[t] = node;
    m_lastOfType[t] = node;
    ++m_numberOfType[t];
}

void Net::removeFromTypeList(Node* node)
{
    const int t = node->m_type;
    if (node->m_previousOfType)
        node->m_previousOfType->m_nextOfType = node->m_nextOfType;
    else
        m_firstOfType[t] = node->m_nextOfType;
    if (node->m_nextOfType)
        node->m_nextOfType->m_previousOfType = node->m_previousOfType;
    else
        m_lastOfType[t] = node->m_previousOfType;
    // The tombstone keeps its successor, so that a walk that destroyed the
    // node it stands on can go on from it.
    node->m_previousOfType = nullptr;
    --m_numberOfType[t];
}

void Net::bury(Node* node)
{
    if (node->m_obsolete) return;
    node->m_obsolete = true;
    m_byID.remove(node->m_id);
    removeFromTypeList(node);
    if (!(node->m_store & Node::StoreBuried)) {
        node->m_store |= Node::StoreBuried;
        m_buried.push_back(node);
    }
    if (node->isAtom()) unindexAtom(node);
    if (!(node->m_store & Node::StoreNew)) m_pendingDeletes.append(node->m_id);
    node->m_store &= quint8(~(Node::StoreDirty | Node::StorePayloadDirty | Node::StoreNew));
    m_changed = true;
}

bool Net::revive(Node* node)
{
    if (!node->m_obsolete) return true;
    // Only atoms and contexts dropped at a flush come back, when something
    // links them again; the ID was never handed to another node. A payload
    // that was paged out must still be readable.
    if ((node->m_flags & kSwappedOutFlag) && !node->swapIn()) return false;
    node->m_obsolete = false;
    m_byID.insert(node->m_id, node);
    appendToTypeList(node);
    if (node->isAtom() && m_atomIndexBuilt && node->m_payload) indexAtom(node);
    m_pendingDeletes.removeAll(node->m_id);
    node->m_store |= Node::StoreNew;
    node->markDirty(node->m_payload && node->m_payload->heavy());
    return true;
}

void Net::enqueue(Node* node)
{
    if (!(node->m_store & Node::StoreQueued)) {
        node->m_store |= Node::StoreQueued;
        m_queue.push_back(node);
    } else if (m_brain && m_brain->m_flushing) {
        node->m_store |= Node::StoreAgain; // changed by a callback of the flush itself
    }
    m_changed = true;
}

void Net::indexAtom(Node* node)
{
    if (!node->m_payload || !node->m_payload->hash()) return;
    m_atoms.insert(node->m_id, atomTag(indexKeyOf(node)));
}

void Net::unindexAtom(Node* node)
{
    if (!m_atomIndexBuilt || !node->m_payload) return;
    m_atoms.remove(node->m_id, atomTag(indexKeyOf(node)));
}

void Net::ensureAtomIndex()
{
    if (m_atomIndexBuilt) return;
    m_atoms.clear();
    m_atoms.reserve(m_numberOfType[AtomType]);
    for (Node* node = m_firstOfType[AtomType]; node; node = node->m_nextOfType)
        indexAtom(node);
    m_atomIndexBuilt = true;
}

// The atom index's key. Strings kept in memory are found by a fast hash of
// their case-folded units; long strings (paged out, their units not at hand)
// and bytes by their stored hash. Both kinds share one table: a short string
// never equals a long one, so a key met by both only costs a comparison.
quint64 Net::indexKey(const QString& string)
{
    const qsizetype n = string.size();
    if (n > kInlineTextLimit) return codec::textHash(string);
    // Latin-1 text folds unit for unit without a string of its own.
    char16_t folded[kInlineTextLimit];
    const char16_t* units = reinterpret_cast<const char16_t*>(string.constData());
    bool latin1 = true;
    for (qsizetype i = 0; i < n && latin1; ++i)
        latin1 = units[i] < 0x100;
    if (latin1 && Node::Payload::foldLatin1(units, n, folded))
        return indexKey(QStringView(folded, n));
    return indexKey(QStringView(string.toCaseFolded()));
}

quint64 Net::indexKeyOfFolded(const QString& folded)
{
    if (folded.size() > kInlineTextLimit) return codec::foldedTextHash(folded);
    return indexKey(QStringView(folded));
}

quint64 Net::indexKeyOf(const Node* node)
{
    return indexKeyOf(*node->m_payload);
}

quint64 Net::indexKeyOf(const Node::Payload& p)
{
    if (!p.isText() || p.heavy()) return p.hash();
    thread_local QString scratch; // keeps its capacity: no allocation an atom
    return indexKey(p.foldedText(scratch));
}

Node* Net::findAtom(quint64 hash, const QStringView* string, const QByteArray* data) const
{
    auto matches = [&](Node* node) {
        if (node->m_obsolete || !node->m_payload) return false;
        const Node::Payload& p = *node->m_payload;
        // A heavy payload's key is its stored hash: a tag met by chance
        // pages nothing in.
        if ((p.heavy() || !p.isText()) && p.hash() != hash) return false;
        if (string && p.isText()) {
            if (node->m_flags & kSwappedOutFlag) node->swapIn();
            // Atomizing keeps folded strings: the exact test comes first.
            return p.textEquals(*string, Qt::CaseSensitive) ||
                   (m_caseInsensitive && p.textEquals(*string, Qt::CaseInsensitive));
        }
        return data && !p.isText() && node->data() == *data;
    };
    Node* found = nullptr;
    m_atoms.find(atomTag(hash), [&](quint32 id) {
        Node* node = m_byID.value(id);
        if (!node || !matches(node)) return false;
        found = node;
        return true;
    });
    return found;
}

Table* Net::createFreeTableWithName(const QString& name)
{
    const quint32 id = takeID();
    if (!id) return nullptr;
    auto* table = static_cast<Table*>(makeNode(TableType, id, true));
    if (!table) return nullptr;
    table->m_payload.reset(Node::Payload::makeText(name, 0, false));
    adopt(table, true);
    return table;
}

TreeNode* Net::createRow(Node* const* nodes, quint32 count, quint32, bool lookup)
{
    if (count && !nodes) return nullptr;
    QList<Synapse> expected;
    for (quint32 i = 0; i < count; ++i) {
        Node* node = nodes[i];
        const bool foreign =
            !node || !node->m_net || node->brain() != m_brain || (!m_brain && node->m_net != this);
        const bool dead =
            node && node->m_obsolete && node->m_type != AtomType && node->m_type != ContextType;
        const bool ownedTable = node && node->isTable() && node->firstParent();
        if (foreign || dead || ownedTable) {
            platform::log(
                QStringLiteral("createRow: Invalid argument '%1'.")
                    .arg(node ? QStringLiteral("node %1").arg(node->m_id) : QStringLiteral("nil")));
            return nullptr;
        }
        bool merged = false;
        for (Synapse& entry : expected)
            if (entry.m_node == node) {
                ++entry.m_count;
                merged = true;
            }
        if (!merged) expected.append(Synapse(node, 1));
    }
    if (lookup && !expected.isEmpty()) {
        for (const Synapse& parent : expected.first().m_node->m_parents) {
            auto* candidate = parent.m_node->asTree();
            if (candidate && candidate->isRow() && candidate->m_net == this &&
                !candidate->m_obsolete && candidate->m_links == expected)
                return candidate;
        }
    }
    for (const Synapse& entry : std::as_const(expected)) {
        if (entry.m_node->m_obsolete && !entry.m_node->m_net->revive(entry.m_node)) {
            platform::log(QStringLiteral("createRow: node %1 of net %2 cannot be used again.")
                              .arg(entry.m_node->m_id)
                              .arg(entry.m_node->m_net->m_index));
            return nullptr;
        }
    }
    const quint32 id = takeID();
    if (!id) return nullptr;
    auto* row = static_cast<TreeNode*>(makeNode(RowType, id, true));
    if (!row) return nullptr;
    row->m_flags = kRecordFlag;
    adopt(row, true);
    for (const Synapse& entry : expected)
        entry.m_node->connectChildToContainer(row, quint16(entry.m_count));
    return row;
}

TreeNode* Net::createRow(const QList<Node*>& nodes, quint32 extraBytes, bool lookup)
{
    return createRow(nodes.constData(), quint32(nodes.size()), extraBytes, lookup);
}

Node* Net::createNeuronWithString(const QString& string)
{
    if (string.isEmpty()) return nullptr;
    return createStringAtom(string, indexKey(string));
}

bool Net::storeTakes(qint64 bytes) const
{
    if (!m_brain || !m_brain->m_store) return true;
    const qint64 limit = m_brain->m_store->valueLimit();
    if (bytes <= limit) return true;
    // Made anyway it would fail the flush that writes it, and every later one.
    platform::log(QStringLiteral("Kernel: net %1 cannot store a value of %2 bytes (at most %3); "
                                 "it is left out.")
                      .arg(m_index)
                      .arg(bytes)
                      .arg(limit));
    return false;
}

Node* Net::createStringAtom(const QString& string, quint64 key, bool absent)
{
    ensureAtomIndex();
    const QStringView view(string);
    if (!absent)
        if (Node* found = findAtom(key, &view, nullptr)) return found;
    // Stored as UTF-16 at most, with a tag.
    if (string.size() > kInlineTextLimit && !storeTakes(qint64(string.size()) * 2 + 1))
        return nullptr;
    const quint64 hash = string.size() > kInlineTextLimit ? key : codec::textHash(string);
    const quint32 id = takeID();
    if (!id) return nullptr;
    Node* atom = makeNode(AtomType, id, false);
    if (!atom) return nullptr;
    atom->m_payload.reset(Node::Payload::makeText(string, hash, string.size() > kInlineTextLimit));
    adopt(atom, true);
    return atom;
}

Node* Net::createNeuronWithData(const QByteArray& data)
{
    if (data.isEmpty()) return nullptr;
    ensureAtomIndex();
    const quint64 hash = codec::dataHash(data);
    if (Node* found = findAtom(hash, nullptr, &data)) return found;
    if (!storeTakes(data.size())) return nullptr;
    const quint32 id = takeID();
    if (!id) return nullptr;
    Node* atom = makeNode(AtomType, id, false);
    if (!atom) return nullptr;
    atom->m_payload.reset(Node::Payload::makeHeld(false, true, hash));
    atom->m_payload->setData(data);
    adopt(atom, true);
    return atom;
}

void Net::noteResident(Node* node)
{
    if (!m_cacheSize || !node->m_payload || !node->m_payload->heavy()) return;
    if (!(node->m_store & Node::StoreResident)) {
        node->m_store |= Node::StoreResident;
        m_resident.append(node);
    }
    pageOutIfNeeded();
}

void Net::pageOutIfNeeded()
{
    if (!m_cacheSize) return;
    // Only clean payloads that are on disk can go; dirty ones wait for the
    // flush and are looked at again after it.
    qsizetype budget = m_resident.size();
    while (quint32(m_resident.size()) > m_cacheSize && budget-- > 0) {
        Node* node = m_resident.takeFirst();
        node->m_store &= quint8(~Node::StoreResident);
        const bool clean = !(node->m_store & (Node::StoreNew | Node::StorePayloadDirty));
        if (!clean || node->m_obsolete || (node->m_flags & kSwappedOutFlag) || !m_brain ||
            !m_brain->isOpen()) {
            if (!clean && !node->m_obsolete) {
                node->m_store |= Node::StoreResident;
                m_resident.append(node);
            }
            continue;
        }
        node->m_payload->release();
        node->m_flags |= kSwappedOutFlag;
    }
}

bool Net::hasPendingChanges() const
{
    return !m_queue.empty() || !m_pendingDeletes.isEmpty() ||
           (m_brain && m_nextID != m_storedNextID);
}

void Net::collectOrphans(bool* buried)
{
    // Atoms and contexts that nothing links any more leave with the flush:
    // of those that came or lost a parent since the last one, or of all
    // after a load.
    std::vector<Node*> work;
    if (m_checkAllForOrphans) {
        m_checkAllForOrphans = false;
        std::vector<Node*>().swap(m_orphanCandidates);
        // A type list leads through memory one node at a time; its nodes
        // come mostly in ID order, so the node some IDs on is asked for
        // ahead through the table by ID.
        for (int t : {int(AtomType), int(ContextType)})
            for (Node* node = m_firstOfType[t]; node; node = node->m_nextOfType) {
                if (Node* ahead = m_byID.value(node->m_id + 24)) __builtin_prefetch(ahead);
                if (node->m_parentLinks == 0) work.push_back(node);
            }
    } else {
        // Buried compounds add the words they linked for the next round.
        work.swap(m_orphanCandidates);
    }
    for (size_t k = 0; k < work.size(); ++k) {
        if (k + 8 < work.size())
            __builtin_prefetch(work[k + 8]); // its counts and marks lead the node
        Node* node = work[k];
        if (node->m_obsolete || node->m_parentLinks != 0) continue;
        if (auto* tree = node->asTree()) tree->detachLinks();
        bury(node);
        *buried = true;
    }
}

void Net::commitFlush()
{
    // The queue's first nodes are the written ones; those marked again
    // while they were written stay queued, and so does what came after.
    std::vector<Node*> remaining;
    const size_t written = m_written.size();
    for (size_t k = 0; k < written; ++k) {
        if (k + 8 < written) __builtin_prefetch(m_written[k + 8]);
        Node* node = m_written[k];
        if (node->m_store & Node::StoreAgain) {
            // Written, and changed again since: it stays for the next flush.
            node->m_store &= quint8(~(Node::StoreAgain | Node::StoreNew));
            remaining.push_back(node);
            continue;
        }
        node->m_store &= quint8(
            ~(Node::StoreNew | Node::StoreDirty | Node::StorePayloadDirty | Node::StoreQueued));
        node->m_flags &= ~kModifiedFlag;
        if (!node->m_obsolete) noteResident(node);
    }
    Q_ASSERT(written <= m_queue.size());
    remaining.insert(remaining.end(), m_queue.begin() + qsizetype(qMin(written, m_queue.size())),
                     m_queue.end());
    m_queue.swap(remaining);
    m_written.clear();
    m_pendingDeletes.remove(0, qMin(m_deletesWritten, m_pendingDeletes.size()));
    m_deletesWritten = 0;
    if (m_batchWritten) m_storedNextID = m_writtenNextID;
    m_batchWritten = false;
    m_changed = !m_queue.empty() || !m_pendingDeletes.isEmpty();
}

void Net::abortFlush()
{
    for (Node* node : m_written)
        node->m_store &= quint8(~Node::StoreAgain); // still queued anyway
    m_written.clear();
    m_deletesWritten = 0;
    m_batchWritten = false;
}

void Net::reInit()
{
    // The files are closed: what is still marked can no longer be written.
    for (Node* node : m_queue)
        node->m_store &= quint8(~Node::StoreQueued);
    m_queue.clear();
    m_written.clear();
    m_pendingDeletes.clear();
    m_deletesWritten = 0;
    m_changed = false;
}

void Net::didWrite() {}

void Net::didFlush() {}

bool Net::flushContents(bool* wrote)
{
    if (wrote) *wrote = false;
    if (!m_brain) {
        platform::log(
            QStringLiteral("Net %1: a net without a brain has no files to write.").arg(m_index));
        return false;
    }
    if (!m_brain->m_flushing) {
        const bool had = hasPendingChanges();
        const bool ok = m_brain->flushContents();
        if (wrote) *wrote = ok && had;
        return ok;
    }
    bool written = false;
    if (!m_brain->m_store->writeNet(*this, &written)) return false;
    if (wrote) *wrote = written;
    return true;
}

bool Net::shouldDeleteBlocks()
{
    return hasPendingChanges();
}

void Net::needsFlush()
{
    m_changed = true;
}

float Net::multiplier() const
{
    return 1.0f;
}

} // namespace kernel
