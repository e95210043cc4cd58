#pragma once
// The table of a net's atom index (internal to the kernel): open addressing
// (linear probing, at most three quarters full) over 8-byte slots of an
// atom's ID and a 32-bit tag, the low half of the atom's index key, whose low
// bits pick the slot. So an atom costs no node of a hash table, and a slot
// moves without a look at its atom. Atoms that share a tag lie in one run; a
// removal moves the later slots of the run up (no tombstones), so a miss ends
// at the first empty slot. It knows nothing of nodes: the load fills one on
// a reader thread.

#include <QtCore/QtGlobal>

#include <vector>

namespace kernel {

class AtomIndex {
public:
    // Room for count atoms without growing.
    void reserve(size_t count)
    {
        size_t capacity = 16;
        while (capacity - capacity / 4 < count)
            capacity *= 2;
        if (capacity <= m_slots.size()) return;
        std::vector<Slot> old(capacity);
        old.swap(m_slots);
        for (const Slot& slot : old)
            if (slot.id) place(slot);
    }
    // Adds id under tag, unless it is there already.
    void insert(quint32 id, quint32 tag)
    {
        reserve(m_count + 1);
        const size_t mask = m_slots.size() - 1;
        size_t i = size_t(tag) & mask;
        for (; m_slots[i].id; i = (i + 1) & mask)
            if (m_slots[i].id == id) return;
        m_slots[i] = Slot{id, tag};
        ++m_count;
    }
    void remove(quint32 id, quint32 tag)
    {
        if (m_slots.empty()) return;
        const size_t mask = m_slots.size() - 1;
        size_t i = size_t(tag) & mask;
        while (m_slots[i].id && m_slots[i].id != id)
            i = (i + 1) & mask;
        if (!m_slots[i].id) return;
        // Close the gap: later slots of the run that may not stay behind it
        // move up.
        size_t hole = i;
        for (size_t j = (i + 1) & mask; m_slots[j].id; j = (j + 1) & mask) {
            const size_t home = size_t(m_slots[j].tag) & mask;
            // Stays when its home lies cyclically in (hole, j].
            const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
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
        const size_t mask = m_slots.size() - 1;
        for (size_t i = size_t(tag) & mask; m_slots[i].id; i = (i + 1) & mask)
            if (m_slots[i].tag == tag && visit(m_slots[i].id)) return true;
        return false;
    }
    // The first ID under tag (0 for none), to ask early for memory with.
    quint32 firstID(quint32 tag) const
    {
        if (m_slots.empty()) return 0;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = size_t(tag) & mask; m_slots[i].id; i = (i + 1) & mask)
            if (m_slots[i].tag == tag) return m_slots[i].id;
        return 0;
    }
    void prefetch(quint32 tag) const
    {
        if (!m_slots.empty()) __builtin_prefetch(&m_slots[size_t(tag) & (m_slots.size() - 1)]);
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
    void place(const Slot& slot)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = size_t(slot.tag) & mask;
        while (m_slots[i].id)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

} // namespace kernel
