/*
 * Keeps a graph of nodes linked both ways: a container holds an ordered LinkList of its children,
 * and a child holds a ParentList that counts its links from each parent. Both lists have a plain
 * form for editing and a packed form that saves memory. A link change runs willChangeLinks(),
 * edits the container's list, then calls addParent() or removeParent() on the child and
 * markDirty() on the container, which queues it at its net; the two sides agree only if these
 * steps stay together. Heavy text and data can be out of memory, and swapIn() brings them back
 * from the brain's store, checked by hash. Rows and tables build on this, with copying, destroying
 * and a walk over nested tables.
 */
#include "frameworks/kernel/Node.h"

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Codec.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/SearchIndex.h"
#include "frameworks/kernel/Store.h"
#include "frameworks/kernel/Tokenizer.h"
#include "platform/Base.h"
#include "platform/Log.h"

#include <QtCore/QHash>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace kernel {

namespace {

// The most that one parent's count can hold, being 16 bits wide. canLink() and acceptsRow() refuse
// to go past it, while a count that has reached it through several entries is treated as clipped
// in removeChildOfContainer().
inline constexpr quint32 kMaximumLinkCount = 0xFFFF;

void logInvalidArgument(const char* operation, const QString& what)
{
    platform::log(QStringLiteral("%1: Invalid argument '%2'.").arg(QLatin1String(operation), what));
}

// Text for log messages, so it must work for a node in any state: null gives "nil", and a node
// without a net shows net -1.
QString describe(const Node* node)
{
    if (!node) return QStringLiteral("nil");
    return QStringLiteral("node %1 of net %2%3")
        .arg(node->ID())
        .arg(node->net() ? node->net()->index() : -1)
        .arg(node->isObsoleteContainer() ? QStringLiteral(" (obsolete)") : QString());
}

} // namespace

// ---------------------------------------------------------------- LinkList

static_assert(std::is_trivially_copyable_v<Synapse> && std::is_trivially_destructible_v<Synapse>);

// One malloc block: this header, then the encoded links running on from data[0] past the end of
// the struct. The links are stored as IDs, so the net is kept to turn them back into nodes.
struct LinkList::Packed {
    const Net* net;
    quint32 bytes;
    // Where the last read ended, so that reading in order costs nothing.
    mutable quint32 cursorIndex;
    // The const operator[] writes both cursor fields, so even reading one packed list by index
    // from two threads at once needs a lock. Iterators keep their own offset and leave the cursor
    // alone.
    mutable quint32 cursorOffset;
    uchar data[1];

    static Packed* make(const Net* net, quint32 bytes)
    {
        // The size counts from where data begins, not from sizeof, so no padding is paid for. At
        // least one byte of data is kept, for the declared array element.
        auto* p = static_cast<Packed*>(std::malloc(offsetof(Packed, data) + std::max<size_t>(bytes, 1)));
        if (!p) throw std::bad_alloc();
        p->net = net;
        p->bytes = bytes;
        p->cursorIndex = 0;
        p->cursorOffset = 0;
        return p;
    }
    // The link at offset; answers the offset of the next.
    quint32 read(quint32 offset, Synapse* link) const
    {
        quint32 id, count;
        const uchar* next = readPacked(data + offset, &id, &count);
        *link = Synapse(net->nodeWithID(id), count);
        return quint32(next - data);
    }
};

LinkList::~LinkList()
{
    clear();
}

// Valid for the packed form alone; packedBytes() is the variant that checks and answers an empty
// view for a plain list.
const uchar* LinkList::packedData() const
{
    return packed()->data;
}

quint32 LinkList::packedSize() const
{
    return packed()->bytes;
}

LinkList::const_iterator::const_iterator(const LinkList* list, qsizetype index)
    : m_list(list), m_index(index)
{
}

// Answers a Synapse by value, because a packed link does not exist in memory as a Synapse until it
// is decoded.
Synapse LinkList::const_iterator::operator*() const
{
    if (!m_list->isPacked()) return m_list->entries()[m_index];
    Synapse link;
    m_list->packed()->read(m_offset, &link);
    return link;
}

LinkList::const_iterator& LinkList::const_iterator::operator++()
{
    // A packed link has no fixed length, so it is decoded again just to learn where the next one
    // begins. The plain form needs the index alone.
    if (m_list->isPacked()) {
        Synapse link;
        m_offset = m_list->packed()->read(m_offset, &link);
    }
    ++m_index;
    return *this;
}

// The index must be below size(); it is not checked. In the packed form, access in rising order is
// cheap and going back restarts at the first link.
Synapse LinkList::operator[](qsizetype index) const
{
    if (!isPacked()) return entries()[index];
    const Packed* p = packed();
    quint32 i = 0, offset = 0;
    // The cursor helps if it stands at or before the wanted link. After reading link 5 it stands
    // at 6: asking for 7 decodes 6 to skip it and then 7, while asking for 3 begins at offset 0
    // and skips three.
    if (p->cursorIndex <= quint32(index)) {
        i = p->cursorIndex;
        offset = p->cursorOffset;
    }
    Synapse link;
    for (; i < quint32(index); ++i)
        offset = p->read(offset, &link);
    p->cursorIndex = i + 1;
    p->cursorOffset = p->read(offset, &link);
    return link;
}

// A packed list never grows in place, so it needs no capacity and m_capacity holds the sum of the
// counts instead. Code that reads m_capacity as room must call unpack() first.
quint32 LinkList::totalCount() const
{
    if (isPacked()) return m_capacity;
    quint32 sum = 0;
    for (quint32 i = 0; i < m_size; ++i)
        sum += entries()[i].count();
    return sum;
}

QByteArrayView LinkList::packedBytes() const
{
    if (!isPacked()) return {};
    return QByteArrayView(reinterpret_cast<const char*>(packed()->data), qsizetype(packed()->bytes));
}

// Turns a packed list into a plain array before an edit. The array is filled completely before the
// block is freed, since each read needs the old bytes, and a failed malloc leaves the list as it
// was.
void LinkList::unpack()
{
    if (!isPacked()) return;
    Packed* p = packed();
    auto* entries = static_cast<Synapse*>(std::malloc(std::max<size_t>(m_size, 1) * sizeof(Synapse)));
    if (!entries) throw std::bad_alloc();
    quint32 offset = 0;
    for (quint32 i = 0; i < m_size; ++i)
        offset = p->read(offset, &entries[i]);
    std::free(p);
    m_data = entries;
    // From here m_capacity means room for entries again, no longer the sum of the counts.
    m_capacity = m_size;
}

void LinkList::reserve(qsizetype capacity)
{
    // Must come before the comparison below: in a packed list m_capacity is a sum of counts and
    // could pass for enough room.
    unpack();
    if (quint64(capacity) <= m_capacity) return;
    void* grown = std::realloc(m_data, size_t(capacity) * sizeof(Synapse));
    if (!grown) throw std::bad_alloc();
    m_data = grown;
    m_capacity = quint32(capacity);
}

void LinkList::append(const Synapse& link)
{
    unpack();
    // Doubling the room (1, 2, 4, 8 and so on) keeps a long run of appends from copying the array
    // each time.
    if (m_size == m_capacity) reserve(m_capacity ? qsizetype(m_capacity) * 2 : 1);
    static_cast<Synapse*>(m_data)[m_size++] = link;
}

// Keeps the order of the remaining links. The index must be valid: of five links, removing index 1
// moves the three behind it, and a wrong index would make that number wrap round.
void LinkList::removeAt(qsizetype index)
{
    unpack();
    Synapse* e = static_cast<Synapse*>(m_data);
    std::memmove(static_cast<void*>(e + index), e + index + 1,
                 size_t(m_size - quint32(index) - 1) * sizeof(Synapse));
    --m_size;
}

void LinkList::setCount(qsizetype index, quint32 count)
{
    unpack();
    Synapse& link = static_cast<Synapse*>(m_data)[index];
    // The link is built anew with its neuron and signal carried over; the count alone changes.
    link = Synapse(link.neuron(), count, link.signal());
}

void LinkList::clear()
{
    // A packed pointer carries a tag bit, which packed() takes off; free() must get the address
    // that malloc gave.
    std::free(isPacked() ? static_cast<void*>(packed()) : m_data);
    m_data = nullptr;
    m_size = m_capacity = 0;
}

// Replaces the whole list, packed where that is possible. The old memory goes first, so links must
// not point into this same list.
void LinkList::assign(const Synapse* links, qsizetype n, const Net* net)
{
    clear();
    if (n <= 0) return;
    // A list of one takes no less packed.
    bool pack = net && net->index() != 0 && n > 1;
    for (qsizetype i = 0; pack && i < n; ++i) {
        // One link that does not qualify keeps the whole list plain. A packed link is an ID and a
        // 16-bit count read back through a single net, so a node of another net, a node with ID 0,
        // or a count of 0 or above 65535 cannot be expressed.
        const Node* node = links[i].neuron();
        pack = node && node->net() == net && node->ID() && links[i].count() > 0 &&
               links[i].count() <= 0xFFFF;
    }
    if (pack) {
        // The encoded length is known only afterwards, so the links are written to a buffer sized
        // for the worst case and then copied to a block of the exact size. The buffer is kept per
        // thread to spare an allocation for each list.
        thread_local std::vector<char> scratch;
        scratch.resize(size_t(n) * codec::kMaxPackedLinkSize);
        char* o = scratch.data();
        quint32 total = 0;
        for (qsizetype i = 0; i < n; ++i) {
            o += codec::putLink(o, codec::kFirstPackedLinksFormat, net->index(), net->index(),
                                links[i].neuron()->ID(), quint16(links[i].count()));
            total += links[i].count();
        }
        const quint32 exact = quint32(o - scratch.data());
        Packed* p = Packed::make(net, exact);
        std::memcpy(p->data, scratch.data(), exact);
        // The tag in the pointer is what tells the two forms apart, so it is set together with the
        // size and the sum that belong to this form.
        m_data = reinterpret_cast<void*>(quintptr(p) | kPackedTag);
        m_size = quint32(n);
        m_capacity = total;
        return;
    }
    // After clear() there is no old array, so this allocates room for exactly n links.
    reserve(n);
    std::memcpy(m_data, links, size_t(n) * sizeof(Synapse));
    m_size = quint32(n);
}

// Takes links that are already encoded, without decoding them. bytes must hold n entries in the
// format readPacked() reads, lie outside this list, and have counts that add up to total;
// totalCount() later answers total as given.
void LinkList::assignPacked(const Net* net, QByteArrayView bytes, qsizetype n, quint32 total)
{
    clear();
    if (n <= 0) return;
    Packed* p = Packed::make(net, quint32(bytes.size()));
    std::memcpy(p->data, bytes.data(), size_t(bytes.size()));
    m_data = reinterpret_cast<void*>(quintptr(p) | kPackedTag);
    m_size = quint32(n);
    m_capacity = total;
}

QList<Synapse> LinkList::toList() const
{
    QList<Synapse> out;
    out.reserve(size());
    for (const Synapse link : *this)
        out.append(link);
    return out;
}

// The order counts as well as the content. The sizes are compared first, which also keeps
// other[i++] within its bounds.
bool LinkList::operator==(const QList<Synapse>& other) const
{
    if (other.size() != size()) return false;
    qsizetype i = 0;
    for (const Synapse link : *this)
        if (!(link == other[i++])) return false;
    return true;
}

// ---------------------------------------------------------------- ParentList

namespace {
// Up to this many live parents a search walks the list; beyond it find() builds a hash index.
inline constexpr size_t kIndexedParents = 16;

// The steps between the addresses of a packed list, in units of 16 bytes
// (what malloc aligns nodes to), zigzagged so that steps back are small too.
inline quint64 zigzag(qint64 v)
{
    // Moves the sign to the lowest bit, so that 0, -1, 1, -2 become 0, 1, 2, 3 and small steps
    // either way need few bytes. The shift by 63 gives all ones for a negative value and zero
    // otherwise.
    return (quint64(v) << 1) ^ quint64(v >> 63);
}
inline qint64 unzigzag(quint64 v)
{
    // The inverse of zigzag(): for 3, the half is 1 and the low bit makes the mask -1, and 1 ^ -1
    // is -2.
    return qint64(v >> 1) ^ -qint64(v & 1);
}
inline quint64 unitOf(const Node* node)
{
    // Drops the low four address bits, which readers restore as zeros with << 4. A node at an
    // address that is not a multiple of 16 would come back as a different pointer.
    return quint64(quintptr(node)) >> 4;
}
// head: the step << 2 | hole << 1 | count other than 1.
constexpr uchar kHoleBit = 2;
// For example, a step of +3 units zigzags to 6, so with a count of 1 the head is 24 and fills one
// byte. With a count of 5 the head is 25 and a second varint holds the 5; as a hole the first
// entry would be 26.
constexpr uchar kCountBit = 1;
// A varint carries 7 bits a byte: a 64-bit head needs at most 10 bytes, and a count up to 65535 at
// most 3.
constexpr size_t kMaxPackedEntry = 10 + 3;

// Writes the low seven bits first and sets the high bit on each byte that has a successor: 300
// becomes 0xAC 0x02. Values below 128 take one byte.
inline uchar* putVarint(uchar* out, quint64 v)
{
    while (v >= 0x80) {
        *out++ = uchar(v | 0x80);
        v >>= 7;
    }
    *out++ = uchar(v);
    return out;
}
// Stops at the first byte without the high bit, not at the end of a buffer, so p must stand at the
// start of a number written by putVarint().
inline const uchar* getVarint(const uchar* p, quint64* v)
{
    quint64 value = 0;
    for (int shift = 0;; shift += 7) {
        const uchar b = *p++;
        value |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    *v = value;
    return p;
}

// Walks a packed parent list: visit(offset, unit) for each entry that is no
// hole, until it answers true.
template <class Visit> void forEachLiveEntry(const uchar* data, quint32 size, Visit&& visit)
{
    const uchar* p = data;
    const uchar* const end = data + size;
    quint64 previous = 0;
    while (p != end) {
        const uchar* at = p;
        quint64 head, c;
        p = getVarint(p, &head);
        if (head & kCountBit) p = getVarint(p, &c);
        // Holes count here too: the entry after a hole was written as a step from the hole's
        // address, so skipping it would shift all later addresses.
        previous += quint64(unzigzag(head >> 2));
        if (!(head & kHoleBit) && visit(quint32(at - data), previous)) return;
    }
}
// Encodes an entry at out; answers its end.
inline uchar* putEntry(uchar* out, quint64 previous, quint64 unit, quint32 count, bool hole)
{
    // The unsigned difference wraps for a step back and becomes negative in the cast. The first
    // entry of a list has previous 0 and so carries its full address.
    const quint64 head = zigzag(qint64(unit - previous)) << 2 | (hole ? kHoleBit : 0) |
                         (count != 1 ? kCountBit : 0);
    out = putVarint(out, head);
    if (count != 1) out = putVarint(out, count);
    return out;
}
} // namespace

// malloc serves a TreeNode from 128-byte chunks as long as it stays this small.
static_assert(sizeof(void*) != 8 || sizeof(TreeNode) <= 120);

using ParentEntry = ParentList::Entry;
// An entry fits an address of 48 bits and a count of 16 in these eight bytes. Entries are moved
// about by plain copying and dropped without a destructor, which these properties permit.
static_assert(std::is_trivially_copyable_v<ParentEntry> &&
              std::is_trivially_destructible_v<ParentEntry> && sizeof(ParentEntry) == 8);

// Steps at once to the first live entry, so that an iterator on an empty list, or on one with
// nothing but holes, already equals end().
ParentList::const_iterator::const_iterator(const uchar* p, const uchar* end, bool packed)
    : m_p(p), m_end(end), m_packed(packed)
{
    next();
}

// m_at is null until a live entry has been found. After that it marks the current entry, and the
// search goes on behind it.
void ParentList::const_iterator::next()
{
    if (!m_packed) {
        const auto* e = reinterpret_cast<const ParentEntry*>(m_p);
        const auto* end = reinterpret_cast<const ParentEntry*>(m_end);
        if (m_at) ++e;
        while (e != end && !e->neuron())
            ++e;
        m_at = m_p = reinterpret_cast<const uchar*>(e);
        if (e != end) m_current = Synapse(e->neuron(), e->count());
        return;
    }
    // m_p is where the next entry begins; past the live one found, m_p is
    // that entry itself (so that iterators compare by the entry they stand at).
    const uchar* p = m_at ? m_at : m_p;
    // The step of this entry is not added again: m_previous took it when the entry was found.
    if (m_at) {
        // Step over the entry m_current came from.
        quint64 head;
        p = getVarint(p, &head);
        if (head & kCountBit) {
            quint64 c;
            p = getVarint(p, &c);
        }
    }
    while (p != m_end) {
        const uchar* at = p;
        quint64 head, count = 1;
        p = getVarint(p, &head);
        if (head & kCountBit) p = getVarint(p, &count);
        // The sum runs on across calls, through holes as well, because each address exists only as
        // a step from the one before.
        m_previous += quint64(unzigzag(head >> 2));
        if (head & kHoleBit) continue;
        m_at = m_p = at;
        m_current = Synapse(reinterpret_cast<Node*>(quintptr(m_previous << 4)), quint32(count));
        return;
    }
    // Nothing live is left, so the iterator is parked where end() stands and the comparison that
    // ends a loop holds.
    m_at = m_p = m_end;
}

ParentList::~ParentList()
{
    // The index is an object of its own that the block points to, so it must be deleted before the
    // block is freed.
    if (packed()) {
        delete m_u.heap.block->index;
        std::free(m_u.heap.block);
    }
}

// m_size has two meanings: bytes in use when packed, entries when plain. That is why the plain
// branch multiplies by the entry size and the packed one does not.
ParentList::const_iterator ParentList::begin() const
{
    if (packed()) {
        const uchar* data = m_u.heap.block->data;
        return const_iterator(data, data + m_size, true);
    }
    const auto* p = reinterpret_cast<const uchar*>(m_u.single);
    return const_iterator(p, p + m_size * sizeof(ParentEntry), false);
}

ParentList::const_iterator ParentList::end() const
{
    if (packed()) {
        const uchar* e = m_u.heap.block->data + m_size;
        return const_iterator(e, e, true);
    }
    const auto* e = reinterpret_cast<const uchar*>(m_u.single) + m_size * sizeof(ParentEntry);
    return const_iterator(e, e, false);
}

Node* ParentList::first() const
{
    // m_live is asked, not m_size, as a packed list can have bytes in use and still hold nothing
    // but holes; begin() would then have no entry to answer.
    if (!m_live) return nullptr;
    return (*begin()).neuron();
}

// Reads the entry at a byte offset and answers the offset behind it. It cannot tell whose entry
// this is, since the address needs the sum of all steps before it.
quint32 ParentList::decode(quint32 offset, quint32* count, bool* hole) const
{
    const uchar* p = m_u.heap.block->data + offset;
    const uchar* start = p;
    quint64 head, c = 1;
    p = getVarint(p, &head);
    if (head & kCountBit) p = getVarint(p, &c);
    *count = quint32(c);
    *hole = head & kHoleBit;
    return offset + quint32(p - start);
}

// Answers a place that fits the present form: an entry number when plain, a byte offset when
// packed. It is good only until the next change, as adding, recounting or compacting can move
// entries.
quint32 ParentList::find(const Node* parent) const
{
    if (!packed()) {
        for (quint32 i = 0; i < m_size; ++i)
            if (m_u.single[i].neuron() == parent) return i;
        return kNotFound;
    }
    // The last parent is the one asked again most (a compound linking the
    // same word over and over while it is made).
    if (m_u.heap.last == unitOf(parent)) {
        quint32 count;
        bool hole;
        // heap.last stays set when the last entry is removed, because the next append steps from
        // it. The hole bit therefore has to be checked before the shortcut may answer.
        decode(m_lastOffset, &count, &hole);
        if (!hole) return m_lastOffset;
    }
    // The index is made when a long list is first searched, not as it
    // grows: lists that are only appended to (the words of texts being
    // atomized, parents rebuilt at load) never pay for one.
    const Index* index = m_u.heap.block->index;
    // An index once made goes on being used even if the list shrinks below the limit.
    if (!index && m_live > kIndexedParents) index = buildIndex();
    if (index) return index->value(parent, kNotFound);
    quint32 found = kNotFound;
    const quint64 unit = unitOf(parent);
    forEachLiveEntry(m_u.heap.block->data, m_size, [&found, unit](quint32 offset, quint64 entry) {
        if (entry != unit) return false;
        found = offset;
        return true;
    });
    return found;
}

// Can be const because the index hangs on the heap block, not on the list itself. From then on
// appendPacked() and remove() keep it up to date, and setPackedCount() drops it when offsets
// shift.
ParentList::Index* ParentList::buildIndex() const
{
    auto* index = new Index;
    index->reserve(qsizetype(m_live));
    forEachLiveEntry(m_u.heap.block->data, m_size, [index](quint32 offset, quint64 unit) {
        index->insert(reinterpret_cast<const Node*>(quintptr(unit << 4)), offset);
        return false;
    });
    m_u.heap.block->index = index;
    return index;
}

quint32 ParentList::countOf(const Node* parent) const
{
    const quint32 at = find(parent);
    if (at == kNotFound) return 0;
    if (!packed()) return m_u.single[at].count();
    quint32 count;
    bool hole;
    decode(at, &count, &hole);
    return count;
}

// Looks at the last entry alone and so never searches. An answer of 0 means that parent is not the
// last one; it may still stand earlier in the list.
quint32 ParentList::lastCountOf(const Node* parent) const
{
    if (!packed()) return m_size && m_u.single[m_size - 1].neuron() == parent
                              ? m_u.single[m_size - 1].count()
                              : 0;
    if (!m_size || m_u.heap.last != unitOf(parent)) return 0;
    quint32 count;
    bool hole;
    decode(m_lastOffset, &count, &hole);
    return hole ? 0 : count;
}

// For the packed form. realloc may move the block, so pointers into it taken before this call must
// be fetched again.
void ParentList::reserveBytes(size_t bytes)
{
    if (bytes <= m_capacity) return;
    // Grows by at least half, so that a series of small requests does not copy the block each
    // time.
    bytes = std::max<size_t>(bytes, size_t(m_capacity) + m_capacity / 2);
    void* grown = std::realloc(m_u.heap.block, kBlockHeader + bytes);
    if (!grown) throw std::bad_alloc();
    m_u.heap.block = static_cast<Block*>(grown);
    m_capacity = quint32(std::min<size_t>(bytes, std::numeric_limits<quint32>::max()));
}

void ParentList::pack()
{
    // The entries of the node move to a block on the heap.
    ParentEntry entries[kInPlace];
    const quint32 n = m_size;
    // The plain entries occupy the room that the block pointer and last address take over, so they
    // must be copied out before m_u.heap is written.
    std::copy(m_u.single, m_u.single + n, entries);
    auto* block = static_cast<Block*>(std::malloc(kBlockHeader + 32));
    if (!block) throw std::bad_alloc();
    block->index = nullptr;
    block->entries = 0;
    m_u.heap.block = block;
    // An empty packed list steps from 0. m_live is left alone throughout, as the entries are moved
    // and not added.
    m_u.heap.last = 0;
    m_capacity = 32;
    m_size = 0;
    m_lastOffset = 0;
    for (quint32 i = 0; i < n; ++i)
        if (entries[i].neuron()) appendPacked(entries[i].neuron(), entries[i].count());
}

void ParentList::appendPacked(Node* parent, quint32 count)
{
    // Room is made for the longest possible entry before encoding, so putEntry() needs no checks.
    // With 30 of 32 bytes used, 30 + 13 does not fit and 73 bytes are asked for.
    if (m_size + kMaxPackedEntry > m_capacity) reserveBytes(size_t(m_size) * 2 + kMaxPackedEntry);
    Block* block = m_u.heap.block;
    const quint64 unit = unitOf(parent);
    uchar* at = block->data + m_size;
    // The step is taken from the last entry even if that is a hole, matching how readers sum the
    // steps.
    uchar* end = putEntry(at, m_size ? m_u.heap.last : 0, unit, qMin<quint32>(count, 0xFFFF), false);
    m_lastOffset = m_size;
    m_size = quint32(end - block->data);
    m_u.heap.last = unit;
    // entries counts holes as well. m_live is the caller's business: addNew() raises it
    // beforehand, and pack() and compact() re-encode parents that are already counted.
    ++block->entries;
    if (block->index) block->index->insert(parent, m_lastOffset);
}

// Rewrites the count of one entry where it stands. Steps depend on addresses alone, so later
// entries keep their bytes even if they move. The count must not be 0; remove() makes a hole for
// that.
void ParentList::setPackedCount(quint32 offset, quint32 count)
{
    Block* block = m_u.heap.block;
    uchar* at = block->data + offset;
    quint64 head, old = 1;
    const uchar* p = getVarint(at, &head);
    if (head & kCountBit) p = getVarint(p, &old);
    const size_t oldLength = size_t(p - at);
    uchar entry[kMaxPackedEntry];
    // The step and the hole bit are kept, and only the mark for a stored count is set anew.
    uchar* e = putVarint(entry, (head & ~quint64(kCountBit)) | (count != 1 ? kCountBit : 0));
    if (count != 1) e = putVarint(e, count);
    const size_t newLength = size_t(e - entry);
    // The length changes when a count leaves or reaches 1, or crosses a varint limit: 1 to 2 adds
    // a byte, 127 to 128 adds a byte, 5 to 6 adds none.
    if (newLength != oldLength) {
        // The entries after it move: their places in the index go stale.
        const size_t tail = m_size - offset - oldLength;
        if (newLength > oldLength) reserveBytes(size_t(m_size) + newLength - oldLength);
        // Both pointers are taken again, because reserveBytes() may have moved the block.
        block = m_u.heap.block;
        at = block->data + offset;
        std::memmove(at + newLength, at + oldLength, tail);
        m_size = quint32(m_size + newLength - oldLength);
        // The last entry moves along if it lies behind this one. If it is this one, its start
        // stays where it was.
        if (m_lastOffset > offset) m_lastOffset = quint32(m_lastOffset + newLength - oldLength);
        // With no tail, the last entry itself was changed; no other offset moved and the index
        // stays right.
        if (tail) {
            delete block->index;
            block->index = nullptr;
        }
    }
    std::memcpy(at, entry, newLength);
}

// Adds to the parent's entry or makes one, and answers by how much the held count really rose.
// Held 65530 plus 10 stops at 65535 and answers 5, so the caller's own total stays in step with
// the list.
quint32 ParentList::add(Node* parent, quint32 count, bool* fresh)
{
    const quint32 at = find(parent);
    if (fresh) *fresh = at == kNotFound;
    if (at == kNotFound) return addNew(parent, count);
    if (!packed()) {
        ParentEntry& entry = m_u.single[at];
        const quint32 was = entry.count();
        entry = ParentEntry(parent, was + count);
        // Read back from the entry, so the answer is what the entry holds and not what was asked
        // for.
        return entry.count() - was;
    }
    quint32 was;
    bool hole;
    decode(at, &was, &hole);
    const quint32 now = qMin<quint32>(was + count, 0xFFFF);
    if (now != was) setPackedCount(at, now);
    return now - was;
}

// Must be called only when the parent has no live entry to add to, as it does not look for one.
// The first kInPlace parents stay inside the node; one more moves them to the heap.
quint32 ParentList::addNew(Node* parent, quint32 count)
{
    const quint32 held = qMin<quint32>(count, 0xFFFF);
    ++m_live;
    if (!packed()) {
        if (m_size < kInPlace) {
            // Past 48 bits an address does not fit an entry; no system gives
            // one to a program's heap unless it asks for it.
            if (Q_UNLIKELY(!ParentEntry::fits(parent)))
                qFatal("ParentList: a node lies at an address of more than 48 bits");
            m_u.single[m_size++] = ParentEntry(parent, held);
            m_capacity = kInPlace;
            return held;
        }
        pack();
    }
    appendPacked(parent, held);
    return held;
}

// Like add() but compares with the last entry alone, which spares the search. The links of one
// parent must therefore come in one run; a parent that returns later would get a second entry.
quint32 ParentList::append(Node* parent, quint32 count)
{
    if (!packed()) {
        if (m_size && m_u.single[m_size - 1].neuron() == parent) {
            ParentEntry& entry = m_u.single[m_size - 1];
            const quint32 was = entry.count();
            entry = ParentEntry(parent, was + count);
            return entry.count() - was;
        }
        return addNew(parent, count);
    }
    if (m_size && m_u.heap.last == unitOf(parent)) {
        quint32 was;
        bool hole;
        decode(m_lastOffset, &was, &hole);
        // If the last entry is a hole for this same parent, it stays a hole and a new entry with
        // step 0 follows it.
        if (!hole) {
            const quint32 now = qMin<quint32>(was + count, 0xFFFF);
            if (now != was) setPackedCount(m_lastOffset, now);
            return now - was;
        }
    }
    return addNew(parent, count);
}

// Takes away at most what is held and answers how much that was; an unknown parent answers 0. gone
// is set only when the last link to the parent went.
quint32 ParentList::remove(const Node* parent, quint32 count, bool* gone)
{
    if (gone) *gone = false;
    const quint32 at = find(parent);
    if (at == kNotFound) return 0;
    if (!packed()) {
        ParentEntry& entry = m_u.single[at];
        const quint32 taken = qMin(count, entry.count());
        if (taken < entry.count()) {
            entry = ParentEntry(entry.neuron(), entry.count() - taken);
            return taken;
        }
        // Emptied first so that the loop below sees it as a hole and closes the gap.
        entry = ParentEntry();
        --m_live;
        if (gone) *gone = true;
        // The node keeps its entries in order, the holes taken out.
        quint32 k = 0;
        for (quint32 i = 0; i < m_size; ++i)
            if (m_u.single[i].neuron()) m_u.single[k++] = m_u.single[i];
        m_size = k;
        return taken;
    }
    quint32 was;
    bool hole;
    decode(at, &was, &hole);
    const quint32 taken = qMin(count, was);
    if (taken < was) {
        setPackedCount(at, was - taken);
        return taken;
    }
    // The flags lie in the lowest bits of the head and so in its first byte. Setting one there
    // changes no length, and the offsets in the index stay valid.
    m_u.heap.block->data[at] |= kHoleBit;
    --m_live;
    if (gone) *gone = true;
    if (Index* index = m_u.heap.block->index) index->remove(parent);
    const quint32 holes = m_u.heap.block->entries - m_live;
    // Waiting until holes outnumber live entries spreads the cost of rewriting, and the floor of 8
    // spares short lists. Nine holes beside eight live entries are compacted, nine beside nine are
    // not.
    if (holes > 8 && holes > m_live) compact();
    return taken;
}

// Writes the live entries anew into the same block, in their order. The list stays packed however
// few are left.
void ParentList::compact()
{
    // The copy must be taken before the fields are reset, since the entries are encoded over their
    // own old bytes.
    const QList<Synapse> live = toList();
    const bool indexed = m_u.heap.block->index != nullptr;
    delete m_u.heap.block->index;
    m_u.heap.block->index = nullptr;
    m_u.heap.block->entries = 0;
    m_size = 0;
    m_lastOffset = 0;
    m_u.heap.last = 0;
    for (const Synapse& entry : live)
        appendPacked(entry.neuron(), entry.count());
    // A list that had an index gets a new one; the others wait for their
    // first search.
    if (indexed && m_live > kIndexedParents) buildIndex();
}

QList<Synapse> ParentList::toList() const
{
    QList<Synapse> out;
    out.reserve(qsizetype(m_live));
    for (const Synapse& entry : *this)
        out.append(entry);
    return out;
}

void ParentList::clear()
{
    if (packed()) {
        delete m_u.heap.block->index;
        std::free(m_u.heap.block);
    }
    // Back to the empty plain form, so the list can be filled again at once.
    m_u = {};
    m_size = m_capacity = m_live = m_lastOffset = 0;
}

// Gives back spare room once a packed list is expected to stay as it is. A later append will grow
// the block again.
void ParentList::shrinkToFit()
{
    if (!packed() || m_size == m_capacity) return;
    void* exact = std::realloc(m_u.heap.block, kBlockHeader + std::max<size_t>(m_size, 4));
    if (!exact) return; // the room stays
    m_u.heap.block = static_cast<Block*>(exact);
    // Kept above kInPlace, the capacity a plain list has, so the packed form cannot be mistaken
    // for the plain one.
    m_capacity = std::max<quint32>(m_size, kInPlace + 1);
}

// ---------------------------------------------------------------- Node

Node::Node(const NodeInit& init) : m_net(init.net), m_id(init.id), m_type(init.type) {}

Node::~Node() = default;

quint32 Node::netID() const
{
    return m_net ? m_net->netID() : 0;
}

Brain* Node::brain() const
{
    return m_net ? m_net->brain() : nullptr;
}

// Queues the node when a stored flag changes or kModifiedFlag is newly set; a change to other
// runtime flags stays in memory. Unlike markDirty() it neither raises the net's change count nor
// asks for a flush.
void Node::setFlags(quint16 flags)
{
    const quint16 old = m_flags;
    // kSwappedOutFlag tells whether the payload is in memory, so callers cannot set or clear it
    // here: the old bit is kept whatever they pass.
    flags = quint16((flags & ~kSwappedOutFlag) | (old & kSwappedOutFlag));
    if (flags == old) return;
    m_flags = flags;
    if (m_obsolete || !m_net) return;
    const bool stored = (old ^ flags) & ~kRuntimeFlags;
    const bool marked = !(old & kModifiedFlag) && (flags & kModifiedFlag);
    if (stored || marked) {
        m_store |= StoreDirty;
        m_flags |= kModifiedFlag;
        m_net->enqueue(this);
    }
}

void Node::setUserFlags(quint16 flags)
{
    if (flags == m_userFlags) return;
    m_userFlags = flags;
    markDirty();
}

// Records that the node must be stored again. Without payloadToo the payload is not marked, but a
// mark from an earlier call stays. Obsolete nodes and nodes without a net are ignored.
void Node::markDirty(bool payloadToo)
{
    if (m_obsolete || !m_net) return;
    m_store |= StoreDirty;
    if (payloadToo) m_store |= StorePayloadDirty;
    m_flags |= kModifiedFlag;
    if (m_net) ++m_net->m_changeCount;
    m_net->enqueue(this);
    m_net->needsFlush();
}

void Node::needsFlush()
{
    markDirty();
}

// ---------------------------------------------------------------- Payload

Node::Payload* Node::Payload::allocate(size_t extra, quint64 hash, quint32 bits)
{
    // The header and its characters share one allocation, which is why a payload must be freed
    // through destroy() and not with delete.
    void* memory = ::operator new(kHeaderSize + extra);
    return new (memory) Payload(hash, bits);
}

// Picks the smallest form: a byte per unit if all units are below 0x100, otherwise two, so five
// letters take 5 or 10 bytes. Inline forms cannot be refilled, cannot tell a null string from an
// empty one and have a limited size, so such cases keep a QString.
Node::Payload* Node::Payload::makeText(const QString& string, quint64 hash, bool heavy)
{
    const qsizetype n = string.size();
    if (heavy || string.isNull() || quint64(n) > kSizeMask) {
        Payload* p = makeHeld(true, heavy, hash);
        p->held()->string = string;
        return p;
    }
    const QChar* units = string.constData();
    bool latin1 = true;
    for (qsizetype i = 0; i < n && latin1; ++i)
        latin1 = units[i].unicode() < 0x100;
    const quint32 bits = quint32(n) | kTextBit | (latin1 ? Latin1 : Utf16) << kKindShift;
    Payload* p = allocate(size_t(n) * (latin1 ? 1 : 2), hash, bits);
    uchar* out = const_cast<uchar*>(p->bytes());
    if (latin1) {
        for (qsizetype i = 0; i < n; ++i)
            out[i] = uchar(units[i].unicode());
    } else {
        std::memcpy(out, units, size_t(n) * 2);
    }
    return p;
}

// Builds the payload straight from stored UTF-16, low byte first, without a QString in between. An
// odd size is no UTF-16 and answers null, which the caller must expect. The hash is taken as
// given.
Node::Payload* Node::Payload::makeStoredText(const char* bytes, qsizetype size, quint64 hash)
{
    if (size % 2 != 0) return nullptr;
    const qsizetype n = size / 2;
    if (quint64(n) > kSizeMask) {
        QString text;
        codec::fromUtf16le(QByteArray(bytes, size), &text);
        return makeText(text, hash, false);
    }
    bool latin1 = true;
    // In this byte order the second byte of a pair is the high one; if all of them are 0, the text
    // fits one byte per unit.
    for (qsizetype i = 0; i < n && latin1; ++i)
        latin1 = bytes[2 * i + 1] == 0;
    const quint32 bits = quint32(n) | kTextBit | (latin1 ? Latin1 : Utf16) << kKindShift;
    Payload* p = allocate(size_t(n) * (latin1 ? 1 : 2), hash, bits);
    uchar* out = const_cast<uchar*>(p->bytes());
    if (latin1) {
        for (qsizetype i = 0; i < n; ++i)
            out[i] = uchar(bytes[2 * i]);
    } else {
        // The source may start at any address, so units are read and written without assuming
        // alignment, and turned to the machine's byte order.
        for (qsizetype i = 0; i < n; ++i)
            qToUnaligned(qFromLittleEndian<quint16>(bytes + 2 * i), out + 2 * i);
    }
    return p;
}

// The form whose value can be exchanged or released later. allocate() adds the header itself, so
// the extra size is the gap up to kHeldOffset plus the values.
Node::Payload* Node::Payload::makeHeld(bool isText, bool heavy, quint64 hash)
{
    const quint32 bits = quint32(Held) << kKindShift | (isText ? quint32(kTextBit) : 0u) |
                         (heavy ? quint32(kHeavyBit) : 0u);
    Payload* p = allocate(kHeldOffset - kHeaderSize + sizeof(HeldValues), hash, bits);
    new (p->held()) HeldValues();
    return p;
}

void Node::Payload::destroy(Payload* payload)
{
    if (!payload) return;
    // The held values were constructed by hand inside raw memory, so their destructor must be
    // called by hand too, or their string and data would leak.
    if (payload->kind() == Held) payload->held()->~HeldValues();
    payload->~Payload();
    ::operator delete(payload);
}

QString Node::Payload::string() const
{
    if (!isText()) return QString();
    switch (kind()) {
    case Latin1:
        return QString::fromLatin1(reinterpret_cast<const char*>(bytes()), qsizetype(size()));
    case Utf16: {
        QString out(qsizetype(size()), Qt::Uninitialized);
        std::memcpy(out.data(), bytes(), size_t(size()) * 2);
        return out;
    }
    case Held:
        return held()->string;
    }
    return QString();
}

QByteArray Node::Payload::data() const
{
    return !isText() && kind() == Held ? held()->data : QByteArray();
}

qsizetype Node::Payload::textLength() const
{
    return kind() == Held ? held()->string.size() : qsizetype(size());
}

void Node::Payload::appendTo(QString& text) const
{
    switch (kind()) {
    case Latin1:
        text += QLatin1StringView(reinterpret_cast<const char*>(bytes()), qsizetype(size()));
        return;
    case Utf16:
        text += QStringView(reinterpret_cast<const char16_t*>(bytes()), qsizetype(size()));
        return;
    case Held:
        text += held()->string;
        return;
    }
}

// Compares without building a QString. A released payload compares like an empty text, so the node
// must be swapped in before asking.
bool Node::Payload::textEquals(QStringView string, Qt::CaseSensitivity cs) const
{
    switch (kind()) {
    case Latin1: {
        const QLatin1StringView units(reinterpret_cast<const char*>(bytes()), qsizetype(size()));
        if (cs == Qt::CaseSensitive) {
            if (units.size() != string.size()) return false;
            // Words are short: a loop here costs less than Qt's call.
            if (units.size() <= 32) {
                const uchar* b = bytes();
                const char16_t* u = string.utf16();
                for (qsizetype i = 0; i < units.size(); ++i)
                    if (char16_t(b[i]) != u[i]) return false;
                return true;
            }
            return units == string;
        }
        return units.compare(string, cs) == 0;
    }
    case Utf16: {
        const QStringView units(reinterpret_cast<const char16_t*>(bytes()), qsizetype(size()));
        if (cs == Qt::CaseSensitive) return units.size() == string.size() && units == string;
        return units.compare(string, cs) == 0;
    }
    case Held:
        if (cs == Qt::CaseSensitive)
            return held()->string.size() == string.size() && QStringView(held()->string) == string;
        return QStringView(held()->string).compare(string, cs) == 0;
    }
    return false;
}

// Answers false at the first character the table has no single-unit fold for; out is then partly
// written and the caller must fold another way. Character 0 is let through, as its fold really is
// 0. Wide input must lie below 0x100, since the index keeps the low byte alone.
template <class Unit> bool Node::Payload::foldLatin1(const Unit* in, qsizetype n, char16_t* out)
{
    const char16_t* table = Tokenizer::latin1Folds().simple;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t folded = table[quint8(in[i])];
        if (!folded && in[i]) return false;
        out[i] = folded;
    }
    return true;
}

// The template's body lives in this source file, so the two variants are made here for other files
// to link against.
template bool Node::Payload::foldLatin1<uchar>(const uchar*, qsizetype, char16_t*);
template bool Node::Payload::foldLatin1<char16_t>(const char16_t*, qsizetype, char16_t*);

// The view points into scratch and lasts only as long as scratch is left unchanged.
QStringView Node::Payload::foldedText(QString& scratch) const
{
    switch (kind()) {
    case Latin1: {
        const qsizetype n = qsizetype(size());
        scratch.resize(n);
        if (foldLatin1(bytes(), n, reinterpret_cast<char16_t*>(scratch.data()))) return scratch;
        // The failed attempt has overwritten scratch in part, so it is filled again from the
        // payload before the general folding.
        scratch = string();
        break;
    }
    case Utf16:
        scratch.resize(qsizetype(size()));
        std::memcpy(scratch.data(), bytes(), size_t(size()) * 2);
        break;
    case Held:
        scratch = held()->string;
        break;
    }
    // In place where the folding keeps the length (almost always).
    scratch = std::move(scratch).toCaseFolded();
    return scratch;
}

// Answers the text as UTF-16 with the low byte first. The view may point into the payload or into
// scratch, so both must outlive it.
QByteArrayView Node::Payload::storedText(QByteArray& scratch) const
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (kind() == Utf16)
        return QByteArrayView(reinterpret_cast<const char*>(bytes()), qsizetype(size()) * 2);
#endif
    if (kind() == Latin1) {
        const quint32 n = size();
        scratch.resize(qsizetype(n) * 2);
        char* out = scratch.data();
        const uchar* in = bytes();
        for (quint32 i = 0; i < n; ++i) {
            // Widens each character with a zero high byte: 0x41 becomes 0x41 0x00.
            out[2 * i] = char(in[i]);
            out[2 * i + 1] = 0;
        }
        return QByteArrayView(scratch.constData(), scratch.size());
    }
    scratch = codec::utf16le(string());
    return QByteArrayView(scratch.constData(), scratch.size());
}

void Node::Payload::setString(const QString& string)
{
    // Inline text is fixed once made, so the call does nothing there. The hash is not recomputed;
    // swapIn() compares with it before it calls this.
    if (kind() == Held) held()->string = string;
}

void Node::Payload::setData(const QByteArray& data)
{
    if (kind() == Held) held()->data = data;
}

// Frees the value but keeps the payload with its kind and hash, which swapIn() needs to recognise
// and verify what it reads back.
void Node::Payload::release()
{
    if (kind() != Held) return;
    held()->string = QString();
    held()->data = QByteArray();
}

// A compound's linked symbols, for the gap form of its text. Paging a
// symbol in is left to the main thread (paging: YES); the flush's helper
// reads only what is in memory.
class CompoundSymbols : public codec::TextSymbols {
public:
    // The links are read once, in order: a packed list is read so fastest.
    CompoundSymbols(const LinkList& links, bool paging) : m_paging(paging)
    {
        m_links.reserve(size_t(links.size()));
        for (const Synapse link : links)
            m_links.push_back(link);
    }
    qsizetype size() const override { return qsizetype(m_links.size()); }
    quint32 repeats(qsizetype link) const override { return m_links[size_t(link)].count(); }
    // Answers -1 for a symbol whose text is not at hand. This is also the guard for matches(),
    // which reads the payload without a check of its own.
    qsizetype length(qsizetype link) const override
    {
        const Node* node = m_links[size_t(link)].neuron();
        return node && node->isAtom() && node->hasString() && !node->isSwappedOut()
                   ? node->m_payload->textLength()
                   : -1;
    }
    bool matches(qsizetype link, QStringView at) const override
    {
        return m_links[size_t(link)].neuron()->m_payload->textEquals(at, Qt::CaseSensitive);
    }
    bool appendTo(qsizetype link, QString& text) const override
    {
        Node* node = m_links[size_t(link)].neuron();
        if (!node || !node->isAtom() || !node->hasString()) return false;
        // Without paging, a symbol that is swapped out counts as a failure and is not loaded.
        if (node->isSwappedOut() && (!m_paging || !node->swapIn())) return false;
        node->m_payload->appendTo(text);
        return true;
    }

private:
    std::vector<Synapse> m_links;
    bool m_paging;
};

// Tries the cheapest source first: the form kept from when the compound was made, then gap coding
// against the linked symbols, then the codec's general form. Formats older than gap coding go
// straight to the last.
QByteArray Node::storedHeavyText(const QString& text, qint64 format) const
{
    const TreeNode* tree = asTree();
    if (format >= codec::kFirstGapCodedFormat && m_payload) {
        const QByteArray made = m_payload->storedForm();
        if (!made.isEmpty()) return made;
    }
    QByteArray gaps;
    if (format >= codec::kFirstGapCodedFormat && isAtom() && tree && !tree->m_links.isEmpty() &&
        codec::gapBytes(text, CompoundSymbols(tree->m_links, false), &gaps))
        return gaps;
    return codec::storedHeavyText(text, format);
}

// The first byte tells gap-coded text from the other forms. Gap-coded text is rebuilt from the
// linked symbols, so the links must still be those it was stored with; willChangeLinks() sees to
// that.
bool Node::heavyTextFromStored(const QByteArray& bytes, qint64 format, QString* text) const
{
    if (format < codec::kFirstGapCodedFormat || bytes.isEmpty() ||
        bytes.front() != codec::kStoredGaps)
        return codec::heavyTextFromStored(bytes, format, text);
    const TreeNode* tree = asTree();
    // The marker byte is cut off first. Paging is allowed here, so loading one compound may load
    // its symbols as well.
    return isAtom() && tree &&
           codec::textFromGapBytes(QByteArrayView(bytes).sliced(1),
                                   CompoundSymbols(tree->m_links, true), text);
}

// Brings the payload back into memory and answers true at once if it is already there. On failure
// the flag stays set and the value is not replaced, so a later call tries again.
bool Node::swapIn()
{
    if (!(m_flags & kSwappedOutFlag)) return true;
    Brain* owner = brain();
    if (!owner || !owner->m_store || !m_payload) {
        platform::log(QStringLiteral("swapIn: the files of %1 are closed.").arg(describe(this)));
        if (owner) owner->countSwapInFailure();
        return false;
    }
    QByteArray bytes;
    QString error;
    bool ok = owner->m_store->readPayload(m_net->index(), m_id, &bytes, &error);
    if (ok) {
        Payload& p = *m_payload;
        if (p.isText()) {
            QString text;
            ok = heavyTextFromStored(bytes, owner->m_store->fileFormat(m_net->index()), &text) &&
                 codec::textHash(text) == p.hash();
            if (ok) p.setString(text);
        } else {
            ok = codec::dataHash(bytes) == p.hash();
            if (ok) p.setData(bytes);
        }
        if (!ok) error = QStringLiteral("the stored payload is damaged");
    }
    if (!ok) {
        platform::log(QStringLiteral("swapIn: cannot load %1: %2").arg(describe(this), error));
        owner->countSwapInFailure();
        return false;
    }
    // Cleared only now that the value is in place, since readers take a missing flag to mean the
    // payload can be used.
    m_flags &= ~kSwappedOutFlag;
    m_net->noteResident(this);
    return true;
}

// Updates the child's side alone; the caller has to change the container's links itself.
void Node::addParent(Node* parent, quint32 count)
{
    if (!count) return;
    bool fresh = false;
    // Raised by what the list really took, not by count, so that a clipped entry cannot make the
    // total drift from the sum of the entries.
    m_parentLinks += m_parents.add(parent, count, &fresh);
    // The search's lists follow the records that hold a field.
    if (fresh && m_type == AtomType && parent->m_type == RowType && m_net && m_net->m_searchIndex)
        m_net->m_searchIndex->noteRecordLink(this, parent, 1);
    if (m_net) ++m_net->m_changeCount;
    if (isRow()) markDirty(); // a row stores the order of its parents
}

// The counterpart of addParent(). The parent must still exist, as its type is read after its entry
// is gone.
void Node::removeParent(Node* parent, quint32 count)
{
    bool gone = false;
    const quint32 taken = m_parents.remove(parent, count, &gone);
    if (!taken) return;
    if (gone && m_type == AtomType && parent->m_type == RowType && m_net && m_net->m_searchIndex)
        m_net->m_searchIndex->noteRecordLink(this, parent, -1);
    m_parentLinks -= taken;
    if (m_net) ++m_net->m_changeCount;
    // Atoms and contexts that lose their last parent are noted as candidates, not removed: they
    // can be linked again before the list is looked at, and one node can be noted more than once.
    if (!m_parentLinks && (m_type == AtomType || m_type == ContextType) && m_net)
        m_net->m_orphanCandidates.push_back(this);
    if (isRow()) markDirty();
}

QList<Synapse> Node::parents() const
{
    return m_parents.toList();
}

NodeArray Node::fastParents() const
{
    NodeArray out(m_parents.size());
    for (const Synapse& entry : m_parents)
        out.addObject(entry.m_node);
    return out;
}

Node* Node::firstParent() const
{
    return m_parents.first();
}

quint32 Node::parentCount(const Node* parent) const
{
    return m_parents.countOf(parent);
}

QList<Table*> Node::tables() const
{
    QList<Table*> out;
    for (const Synapse& entry : m_parents)
        if (entry.m_node->isTable()) out.append(static_cast<Table*>(entry.m_node));
    return out;
}

Table* Node::firstTable() const
{
    for (const Synapse& entry : m_parents)
        if (entry.m_node->isTable()) return static_cast<Table*>(entry.m_node);
    return nullptr;
}

// Goes two steps up, from this node to the tables that hold it and on to the owner of each. Tables
// without an owner are left out.
NodeArray Node::tableParents() const
{
    NodeArray out(m_parents.size());
    for (const Synapse& entry : m_parents)
        if (entry.m_node->isTable())
            if (Node* owner = entry.m_node->firstParent()) out.addObject(owner);
    return out;
}

Node* Node::firstTableParent() const
{
    for (const Synapse& entry : m_parents)
        if (entry.m_node->isTable())
            if (Node* owner = entry.m_node->firstParent()) return owner;
    return nullptr;
}

// Links this node with count merged into an entry the container already has for it, where
// appendLink() would add a separate one. Everything that can refuse comes before the first change.
bool Node::connectChildToContainer(TreeNode* container, quint16 count)
{
    if (!container) {
        return false;
    }
    if (!container->canLink(this, count, "connectChildToContainer", true)) return false;
    // canLink() lets obsolete atoms and contexts through on the understanding that they are
    // revived here.
    if (m_obsolete && !m_net->revive(this)) return false;
    // Must run while the old links are still in place, because stored text may have to be read
    // with their help.
    container->willChangeLinks();
    LinkList& links = container->m_links;
    qsizetype entry = 0;
    for (const Synapse link : links) {
        if (link.neuron() == this) break;
        ++entry;
    }
    // The loop ran to the end if no entry was found, so an entry number equal to the size means
    // append.
    if (entry < links.size())
        links.setCount(entry, links[entry].count() + count);
    else
        links.append(Synapse(this, count));
    addParent(container, count);
    container->markDirty();
    return true;
}

// Takes one link from the first entry, or with continuous all links to this node. With entries of
// 3 and 2 for it, the first way leaves 2 and 2, the second takes all 5.
bool Node::removeChildOfContainer(TreeNode* container, bool continuous)
{
    if (!container) return false;
    const quint32 held = parentCount(container);
    quint32 taken = 0;
    if (!held) return false;
    container->willChangeLinks();
    LinkList& links = container->m_links;
    for (qsizetype i = 0; i < links.size();) {
        // Read by value, because setCount() and removeAt() may replace the memory the links lie
        // in.
        const Synapse entry = links[i];
        if (entry.neuron() != this) {
            ++i;
            continue;
        }
        if (!continuous && entry.count() > 1) {
            links.setCount(i, entry.count() - 1);
            taken = 1;
            break;
        }
        taken += entry.count();
        links.removeAt(i);
        if (!continuous) break;
    }
    if (!taken) return false;
    // An entry held at its most counts what the links left say.
    if (held >= kMaximumLinkCount)
        taken = held - std::min(container->linkCount(this), kMaximumLinkCount);
    // The parent entry must drop by as much as the links did. If it was clipped at 65535 while the
    // container held 70000 links, taking one leaves 69999, still clipped, so 0 is removed; with
    // 65000 left, 535 are.
    removeParent(container, taken);
    container->markDirty();
    return true;
}

QString Node::string() const
{
    if (!m_payload || !m_payload->isText()) return QString();
    // Loading changes no visible state of the node, hence the cast in a const method. If it fails,
    // the answer is what the released payload holds.
    if (m_flags & kSwappedOutFlag) const_cast<Node*>(this)->swapIn();
    return m_payload->string();
}

QByteArray Node::data() const
{
    if (!m_payload || m_payload->isText()) return QByteArray();
    if (m_flags & kSwappedOutFlag) const_cast<Node*>(this)->swapIn();
    return m_payload->data();
}

bool Node::hasString() const
{
    return m_payload && m_payload->isText();
}

bool Node::hasData() const
{
    return m_payload && !m_payload->isText();
}

void Node::writeTemporaryBlob()
{
    if (m_payload && (m_store & StoreNew)) markDirty(true);
}

// Goes through the nodes of one type, past obsolete ones, and on into the nets with a higher index
// when this net has no more. Null ends the walk.
Node* Node::nextNeuron() const
{
    Node* next = m_nextOfType;
    while (next && next->m_obsolete)
        next = next->m_nextOfType;
    if (next) return next;
    const Brain* owner = brain();
    if (!owner) return nullptr;
    for (int i = m_net->index() + 1; i < owner->numberOfNets(); ++i)
        if (Node* first = owner->neuralNetAtIndex(i)->firstNeuronOfType(m_type)) return first;
    return nullptr;
}

quint32 Node::serializationSize()
{
    return 0;
}

quint32 Node::serializeTo(uchar*)
{
    return 0;
}

quint32 Node::deserializeBytes(const uchar*, quint32, Net*, quint64)
{
    return 0;
}

quint32 Node::extraBytesForDeserializationOfBytes(const uchar*, quint32, Net*, quint64)
{
    return 0;
}

// ---------------------------------------------------------------- TreeNode

TreeNode::TreeNode(const NodeInit& init) : Node(init)
{
    m_tree = true;
}

TreeNode::~TreeNode() = default;

Synapse TreeNode::linkAt(qsizetype index) const
{
    // An index out of range, negative ones included, answers an empty link, unlike the unchecked
    // operator[] of the list.
    if (index < 0 || index >= m_links.size()) return Synapse();
    return m_links[index];
}

quint32 TreeNode::numberOfLinkCounts() const
{
    return m_links.totalCount();
}

// Sums over the whole list, because appendLink() can leave several entries for the same node.
quint32 TreeNode::linkCount(const Node* node) const
{
    quint32 sum = 0;
    for (const Synapse entry : m_links)
        if (entry.neuron() == node) sum += entry.count();
    return sum;
}

// Replaces this side of the links alone; the parent lists of the old and new children are left to
// the caller. Atoms pass their net and so may be packed, while other nodes keep a plain list.
void TreeNode::setLinks(const Synapse* links, qsizetype n)
{
    willChangeLinks();
    m_links.assign(links, n, isAtom() ? m_net : nullptr);
}

// Has to be called before each change to m_links. For atoms it drops what was derived from the old
// links; for other types it does nothing.
void TreeNode::willChangeLinks()
{
    if (!isAtom()) return;
    // The search's lists and lengths of a field held by records start anew.
    if (m_net && m_net->m_searchIndex)
        for (const Synapse parent : m_parents)
            if (parent.neuron()->isRow()) {
                m_net->m_searchIndex->noteRelinked();
                // One row among the parents is enough, as the note is about the net's index as a
                // whole.
                break;
            }
    // The form made with the compound fits the links it had.
    if (m_payload) m_payload->setStoredForm(QByteArray());
    // Only heavy text can be stored as gaps against the links. If the payload is already marked
    // dirty it will be written again anyway, and nothing more is needed.
    if (!m_payload || !m_payload->heavy() || !m_payload->isText() ||
        (m_store & StorePayloadDirty))
        return;
    // The stored form can be read only with the links it was written for, so the text is loaded
    // while they are still there and then marked to be stored anew.
    if (m_flags & kSwappedOutFlag) swapIn();
    markDirty(true);
}

// Checks a link before anything is changed and logs the reason for a refusal, except for a null
// node. adding is the number of new links, merging whether they join an entry that exists.
bool TreeNode::canLink(const Node* node, quint32 adding, const char* operation, bool merging) const
{
    if (!node) return false;
    if (m_obsolete) {
        logInvalidArgument(operation, describe(this));
        return false;
    }
    // Both nodes must belong to one brain or, without a brain, to the same net. A node cannot link
    // itself.
    if (node == this || adding == 0 || !node->m_net || !m_net || (node->brain() != brain()) ||
        (!brain() && node->m_net != m_net)) {
        logInvalidArgument(operation, describe(node));
        return false;
    }
    // Atoms and contexts may be obsolete, as the callers revive them; an obsolete node of another
    // type is refused.
    if (node->m_obsolete && node->m_type != AtomType && node->m_type != ContextType) {
        logInvalidArgument(operation, describe(node));
        return false;
    }
    if (node->isTable()) {
        const Node* owner = node->firstParent();
        // A table has one owner at most. Further links from that same owner pass.
        if (owner && owner != this) {
            platform::log(QStringLiteral("%1: %2 already belongs to %3.")
                              .arg(QLatin1String(operation), describe(node), describe(owner)));
            return false;
        }
    }
    // An entry of its own may go on past what one link counts.
    if (merging && node->parentCount(this) + adding > kMaximumLinkCount) {
        platform::log(QStringLiteral("%1: too many links from %2 to %3.")
                          .arg(QLatin1String(operation), describe(this), describe(node)));
        return false;
    }
    return true;
}

// Always adds an entry at the end, even if the node is linked already, so order and repeats are
// kept.
bool TreeNode::appendLink(Node* node, quint16 count)
{
    if (!canLink(node, count, "appendLink", false)) return false;
    if (node->m_obsolete && !node->m_net->revive(node)) return false;
    willChangeLinks();
    m_links.append(Synapse(node, count));
    node->addParent(this, count);
    markDirty();
    return true;
}

// Makes a new row with the same flags that links the same children; the children themselves are
// shared, not copied. Null is answered if no ID or node can be had.
TreeNode* TreeNode::copyRow()
{
    if (!isRow() || m_obsolete || !m_net) return nullptr;
    const quint32 id = m_net->takeID();
    if (!id) return nullptr;
    auto* copy = static_cast<TreeNode*>(m_net->makeNode(RowType, id, true));
    if (!copy) return nullptr;
    copy->m_flags = quint16(m_flags & ~kRuntimeFlags);
    copy->m_userFlags = m_userFlags;
    m_net->adopt(copy, true);
    for (const Synapse entry : m_links) {
        if (entry.neuron()->isTable()) continue; // a table has one owner
        copy->appendLink(entry.neuron(), quint16(entry.count()));
    }
    return copy;
}

void TreeNode::detachLinks()
{
    // Worked from a copy, since destroyTable() removes the table from this node's links while the
    // loop runs.
    const QList<Synapse> links = m_links.toList();
    for (const Synapse& entry : links) {
        if (entry.m_node->isTable() && !entry.m_node->m_obsolete &&
            entry.m_node->firstParent() == this) {
            static_cast<Table*>(entry.m_node)->destroyTable();
        }
    }
    // Tables destroyed above have already dropped this parent, and removeParent() then finds
    // nothing and returns.
    for (const Synapse& entry : std::as_const(links))
        entry.m_node->removeParent(this, entry.m_count);
    m_links.clear();
}

// Leaves its parents first, then lets go of its children, and is buried last, when no list refers
// to it any more.
bool TreeNode::destroyRow()
{
    if (!isRow() || m_obsolete || !m_net) return false;
    // A copy is needed because each removal below shortens m_parents.
    const QList<Synapse> parents = m_parents.toList();
    for (const Synapse& entry : parents) {
        Node* parent = entry.m_node;
        if (parent->isTable()) {
            auto* table = static_cast<Table*>(parent);
            const qint64 pos = table->positionOfRow(this);
            // Takes out all places of the row in this table at once, so one call per parent entry
            // is enough.
            if (pos != kNotFound) table->removeRowAtPos(quint32(pos), true);
        } else if (auto* container = parent->asTree()) {
            removeChildOfContainer(container, true);
        }
    }
    detachLinks();
    m_flags &= ~kRecordFlag;
    m_net->bury(this);
    m_net->needsFlush();
    return true;
}

// The square root of the number of links, divided by the net's multiplier: 9 links and a
// multiplier of 2 give 1.5. None or one link counts as 1, and a multiplier of 0 is left out.
float TreeNode::approximatedGlobalWeightOfChilds()
{
    const quint32 n = numberOfLinkCounts();
    float weight = n <= 1 ? 1.0f : std::sqrt(float(n));
    const float divisor = m_net ? m_net->multiplier() : 1.0f;
    return divisor != 0.0f ? weight / divisor : weight;
}

// ---------------------------------------------------------------- Table

Table::Table(const NodeInit& init) : Node(init) {}

Table::~Table() = default;

QString Table::nameOfTable() const
{
    return m_payload ? m_payload->string() : QString();
}

QString Table::copyOfNameOfTable() const
{
    const QString name = nameOfTable();
    // Copies the characters so that the result shares no memory with the payload. A null name
    // stays null and does not become an empty one.
    return name.isNull() ? QString() : QString(name.constData(), name.size());
}

NodeArray Table::fastRows() const
{
    NodeArray out(m_rows.size());
    for (Node* row : m_rows)
        out.addObject(row);
    return out;
}

Node* Table::rowAtPos(quint32 pos) const
{
    return pos < quint32(m_rows.size()) ? m_rows[qsizetype(pos)] : nullptr;
}

// Answers the first place of the row; a row may stand in a table several times.
qint64 Table::positionOfRow(const Node* row) const
{
    if (!row) return kNotFound;
    const qsizetype index = m_rows.indexOf(const_cast<Node*>(row));
    return index < 0 ? kNotFound : qint64(index);
}

bool Table::acceptsRow(const Node* row, const char* operation) const
{
    if (!row) return false;
    if (m_obsolete || row->m_obsolete || !row->isRow() || row->m_net != m_net) {
        logInvalidArgument(operation, describe(row));
        return false;
    }
    // Each place in the table counts as one link from it, and the parent count cannot go past
    // 65535.
    if (row->parentCount(this) >= kMaximumLinkCount) {
        platform::log(QStringLiteral("%1: too many instances of %2 in table %3.")
                          .arg(QLatin1String(operation), describe(row))
                          .arg(m_id));
        return false;
    }
    return true;
}

bool Table::insertRow(Node* row, quint32 pos)
{
    if (!acceptsRow(row, "insertRow")) return false;
    // A position at or past the end appends instead of failing, which addRow() relies on.
    if (pos >= quint32(m_rows.size()))
        m_rows.append(row);
    else
        m_rows.insert(qsizetype(pos), row);
    row->addParent(this, 1);
    markDirty();
    return true;
}

bool Table::addRow(Node* row)
{
    return insertRow(row, quint32(m_rows.size()));
}

bool Table::removeRowAtPos(quint32 pos, bool continuous)
{
    if (pos >= quint32(m_rows.size())) {
        logInvalidArgument("removeRowAtPos", QString::number(pos));
        return false;
    }
    Node* row = m_rows.takeAt(qsizetype(pos));
    quint32 removed = 1;
    // The row at pos is already out, so the others are added to it: a row at 1, 4 and 7 gives 1 +
    // 2 = 3 links to take back.
    if (continuous) removed += quint32(m_rows.removeAll(row));
    row->removeParent(this, removed);
    markDirty();
    return true;
}

// Visits the rows depth first, a row before the rows of its tables, until visit answers false; the
// result tells whether it got to the end. Its own stack lets it go deep without deep calls. visit
// must not destroy tables, as the frames point to them.
template <class Visitor> bool Table::walk(Visitor&& visit) const
{
    struct Frame {
        const Table* table;
        qsizetype pos;
    };
    std::vector<Frame> stack;
    // How often each table is on the stack: the cycle check costs the same
    // at any depth.
    QHash<const Table*, qsizetype> onStack;
    stack.push_back({this, 0});
    onStack.insert(this, 1);
    bool reportedCycle = false;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.pos >= frame.table->m_rows.size()) {
            const auto entry = onStack.find(frame.table);
            if (--entry.value() == 0) onStack.erase(entry);
            stack.pop_back();
            continue;
        }
        // The position is moved on before anything is pushed: push_back may move the frames, and
        // the reference must not be used after that.
        Node* row = frame.table->m_rows[frame.pos++];
        if (!visit(row)) return false;
        const auto* tree = row->asTree();
        if (!tree) continue;
        // Pushed from last to first, so the first linked table is on top. A row with tables T1 and
        // T2 is followed by the rows of T1, then of T2, then by the next row.
        for (qsizetype i = tree->m_links.size() - 1; i >= 0; --i) {
            Node* linked = tree->m_links[i].neuron();
            if (!linked->isTable() || linked->m_obsolete) continue;
            const auto* table = static_cast<const Table*>(linked);
            // A table that is on the stack is skipped, so rows that lead back to it cannot make
            // the walk endless. The log tells of it once per walk.
            if (onStack.contains(table)) {
                if (!reportedCycle)
                    platform::log(QStringLiteral("Table %1: the rows below it lead back to table "
                                                 "%2; it is not entered again.")
                                      .arg(m_id)
                                      .arg(table->m_id));
                reportedCycle = true;
                continue;
            }
            stack.push_back({table, 0});
            ++onStack[table];
        }
    }
    return true;
}

quint32 Table::numberOfRecursiveRowsUsingTableFlags() const
{
    return numberOfRecursiveRowsUsingTableFlagsAndHandler(nullptr, nullptr);
}

quint32 Table::numberOfRecursiveRowsUsingTableFlagsAndHandler(NodeHandler handler,
                                                              void* context) const
{
    quint32 n = 0;
    walk([&](Node* row) {
        // Without a handler each visited row counts. A row reached by several ways or standing
        // several times counts each time.
        if (!handler || handler(row, context)) ++n;
        return true;
    });
    return n;
}

NodeArray Table::fastRecursiveRowsUsingTableFlags() const
{
    NodeArray out(m_rows.size());
    addRecursiveRowsUsingTableFlagsToFastArray(out);
    return out;
}

bool Table::addRecursiveRowsUsingTableFlagsToFastArray(NodeArray& array) const
{
    const qsizetype before = array.count();
    walk([&](Node* row) {
        array.addObject(row);
        return true;
    });
    return array.count() > before;
}

bool Table::hasRecursiveRowUsingTableFlagsAndHandler(NodeHandler handler, void* context) const
{
    // The visitor answers false to stop at the first match, so a walk cut short means a row was
    // found. Without a handler the first row is a match.
    return !walk([&](Node* row) { return handler && !handler(row, context); });
}

// Takes the table out of its rows and its owners and then buries it. The rows themselves live on.
bool Table::destroyTable()
{
    if (m_obsolete || !m_net) return false;
    const QList<Node*> rows = m_rows;
    m_rows.clear();
    QHash<Node*, quint32> instances;
    QList<Node*> distinct;
    // Counts how often each row stands in the table, so that it is told once with the full number:
    // A, B, A gives A two links to drop and B one.
    for (Node* row : rows)
        if (instances[row]++ == 0) distinct.append(row);
    for (Node* row : distinct)
        row->removeParent(this, instances.value(row));
    // Copied first, because removeChildOfContainer() changes m_parents during the loop.
    const QList<Synapse> owners = m_parents.toList();
    for (const Synapse& entry : owners)
        if (auto* owner = entry.m_node->asTree()) removeChildOfContainer(owner, true);
    m_net->bury(this);
    m_net->needsFlush();
    return true;
}

} // namespace kernel

// The same as the method, with C linkage; a null node answers false.
extern "C" bool swapIn(kernel::Node* node)
{
    return node ? node->swapIn() : false;
}
