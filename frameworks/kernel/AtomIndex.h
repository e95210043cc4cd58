#pragma once
// The table of a net's atom index (internal to the kernel): open addressing
// with linear probing over 8-byte slots of an atom's ID and a 32-bit tag, the
// low half of the atom's index key, which also picks the slot (scaled to the
// table's size, so the table need not be a power of two and can be sized to
// what a load finds: at most three quarters full). So an atom costs no node
// of a hash table, and a slot moves without a look at its atom. Atoms that
// share a tag lie in one run; a removal moves the later slots of the run up
// (no tombstones), so a miss ends at the first empty slot. It knows nothing
// of nodes: the load fills one on a reader thread.

#include <QtCore/QStringView>
#include <QtCore/QtEndian>
#include <QtCore/QtGlobal>

#include <cstring>
#include <vector>

namespace kernel {

// The index key of folded units: a fast hash of memory, never stored (the
// atoms' stored hashes are another matter), so it may change from one build
// to the next. Inline: atomizing takes one for every word of a text.
namespace atomkey {

inline quint64 read64(const uchar* p)
{
    quint64 v;
    std::memcpy(&v, p, 8);
    return qFromLittleEndian(v);
}

// The last 1 to 7 bytes, little-endian, in at most three reads.
inline quint64 readTail(const uchar* p, size_t n)
{
    quint64 v = 0;
    size_t at = 0;
    if (n & 4) {
        quint32 w;
        std::memcpy(&w, p, 4);
        v = qFromLittleEndian(w);
        at = 4;
    }
    if (n & 2) {
        quint16 w;
        std::memcpy(&w, p + at, 2);
        v |= quint64(qFromLittleEndian(w)) << (8 * at);
        at += 2;
    }
    if (n & 1) v |= quint64(p[at]) << (8 * at);
    return v;
}

// A 64x64 multiply folded to 64 bits: every input bit reaches the output.
inline quint64 mix(quint64 a, quint64 b)
{
#ifdef __SIZEOF_INT128__
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return quint64(r) ^ quint64(r >> 64);
#else
    const quint64 r = a * (b | 1);
    return r ^ (r >> 29) ^ (b >> 32);
#endif
}

inline quint64 key(QStringView folded)
{
    constexpr quint64 k0 = 0xA0761D6478BD642FULL, k1 = 0xE7037ED1A0B428DBULL,
                      k2 = 0x8EBC6AF09C88C6E3ULL;
    const auto* p = reinterpret_cast<const uchar*>(folded.utf16());
    size_t n = size_t(folded.size()) * 2;
    quint64 h = mix(quint64(n) ^ k0, k1);
    for (; n >= 16; p += 16, n -= 16)
        h = mix(read64(p) ^ k1, read64(p + 8) ^ h);
    quint64 a = 0, b = 0;
    if (n > 8) {
        a = read64(p);
        b = readTail(p + 8, n - 8);
    } else if (n == 8) {
        a = read64(p);
    } else {
        a = readTail(p, n);
    }
    const quint64 result = mix(mix(a ^ k2, b ^ h) ^ k0, k1 ^ h);
    return result ? result : 1;
}

} // namespace atomkey

class AtomIndex {
public:
    // Room for count atoms without growing.
    void reserve(size_t count)
    {
        if (count <= limit()) return;
        rebuild(qMax<size_t>(16, count + count / 3 + 1));
    }
    // Adds id under tag, unless it is there already.
    void insert(quint32 id, quint32 tag)
    {
        if (m_count + 1 > limit()) rebuild(qMax<size_t>(16, m_slots.size() * 2));
        size_t i = home(tag);
        for (; m_slots[i].id; i = next(i))
            if (m_slots[i].id == id) return;
        m_slots[i] = Slot{id, tag};
        ++m_count;
    }
    void remove(quint32 id, quint32 tag)
    {
        if (m_slots.empty()) return;
        size_t i = home(tag);
        while (m_slots[i].id && m_slots[i].id != id)
            i = next(i);
        if (!m_slots[i].id) return;
        // Close the gap: later slots of the run that may not stay behind it
        // move up.
        size_t hole = i;
        for (size_t j = next(i); m_slots[j].id; j = next(j)) {
            const size_t at = home(m_slots[j].tag);
            // Stays when its home lies cyclically in (hole, j].
            const bool stays = hole <= j ? (hole < at && at <= j) : (hole < at || at <= j);
            if (stays) continue;
            m_slots[hole] = m_slots[j];
            hole = j;
        }
        m_slots[hole] = Slot();
        --m_count;
    }
    // Calls visit(id) for every ID under tag until it answers true; answers
    // whether one did.
    template <class Visit> bool find(quint32 tag, Visit&& visit) const
    {
        if (m_slots.empty()) return false;
        for (size_t i = home(tag); m_slots[i].id; i = next(i))
            if (m_slots[i].tag == tag && visit(m_slots[i].id)) return true;
        return false;
    }
    // The first ID under tag (0 for none), to ask early for memory with.
    quint32 firstID(quint32 tag) const
    {
        if (m_slots.empty()) return 0;
        for (size_t i = home(tag); m_slots[i].id; i = next(i))
            if (m_slots[i].tag == tag) return m_slots[i].id;
        return 0;
    }
    void prefetch(quint32 tag) const
    {
        if (!m_slots.empty()) __builtin_prefetch(&m_slots[home(tag)]);
    }
    // Calls visit(id, tag) for every slot in use.
    template <class Visit> void forEach(Visit&& visit) const
    {
        for (const Slot& slot : m_slots)
            if (slot.id) visit(slot.id, slot.tag);
    }
    size_t size() const { return m_count; }
    void clear()
    {
        std::vector<Slot>().swap(m_slots);
        m_count = 0;
    }

private:
    struct Slot {
        quint32 id = 0; // 0: empty (no node has ID 0)
        quint32 tag = 0;
    };
    size_t home(quint32 tag) const { return size_t((quint64(tag) * m_slots.size()) >> 32); }
    size_t next(size_t i) const { return i + 1 == m_slots.size() ? 0 : i + 1; }
    size_t limit() const { return m_slots.size() - m_slots.size() / 4; }
    void rebuild(size_t capacity)
    {
        std::vector<Slot> old(capacity);
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (!slot.id) continue;
            size_t i = home(slot.tag);
            while (m_slots[i].id)
                i = next(i);
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

} // namespace kernel
