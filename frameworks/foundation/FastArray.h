#pragma once
// FastArray: a contiguous array of object pointers with its capacity given up
// front, as the storage kernel hands out record and node lists. The count is
// a plain member read; entries are compared by identity.
//
// The element type is the node class the array holds (kernel::Node for every
// array the kernel answers). Operations that read a stimulation value
// (sortStimulatedNeuronsDescending, normalizeSortedStimulatedNeurons) need
// T::signal() and T::setSignal(float); they are only instantiated when used.

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QtGlobal>

#include <algorithm>
#include <vector>

namespace fastarray_detail {
void logInvalidIndex(const char* operation, qsizetype index, qsizetype count);
void logInvalidOperator(int op, bool negate);
} // namespace fastarray_detail

template <class T> class FastArray {
public:
    // Operators of joinWithNeuronArray(other, usingOperator, negate).
    enum Operator { AndOperator = 0, OrOperator = 1 };

    FastArray() = default;
    explicit FastArray(qsizetype capacity)
    {
        m_objects.reserve(size_t(std::max<qsizetype>(0, capacity)));
    }

    qsizetype count() const { return qsizetype(m_objects.size()); }
    bool isEmpty() const { return m_objects.empty(); }
    qsizetype capacity() const { return qsizetype(m_objects.capacity()); }
    // The entries themselves, count() of them.
    T* const* objects() const { return m_objects.data(); }

    // nullptr and a log line for an index outside the array.
    T* objectAtIndex(qsizetype index) const
    {
        if (index < 0 || index >= count()) {
            fastarray_detail::logInvalidIndex("objectAtIndex", index, count());
            return nullptr;
        }
        return m_objects[size_t(index)];
    }
    T* operator[](qsizetype index) const { return objectAtIndex(index); }
    T* firstObject() const { return m_objects.empty() ? nullptr : m_objects.front(); }
    T* lastObject() const { return m_objects.empty() ? nullptr : m_objects.back(); }

    auto begin() const { return m_objects.begin(); }
    auto end() const { return m_objects.end(); }

    void addObject(T* object) { m_objects.push_back(object); }
    void addObjectsFromArray(const FastArray& other)
    {
        if (&other == this) {
            const std::vector<T*> copy = m_objects;
            m_objects.insert(m_objects.end(), copy.begin(), copy.end());
            return;
        }
        m_objects.insert(m_objects.end(), other.m_objects.begin(), other.m_objects.end());
    }
    // An index at or beyond the count appends.
    void insertObject(T* object, qsizetype index)
    {
        if (index < 0 || index >= count())
            m_objects.push_back(object);
        else
            m_objects.insert(m_objects.begin() + index, object);
    }
    bool removeObjectAtIndex(qsizetype index)
    {
        if (index < 0 || index >= count()) {
            fastarray_detail::logInvalidIndex("removeObjectAtIndex", index, count());
            return false;
        }
        m_objects.erase(m_objects.begin() + index);
        return true;
    }
    // Removes every entry that is the object; answers how many went.
    qsizetype removeObject(const T* object)
    {
        const auto before = m_objects.size();
        m_objects.erase(std::remove(m_objects.begin(), m_objects.end(), object), m_objects.end());
        return qsizetype(before - m_objects.size());
    }
    void removeAllObjects() { m_objects.clear(); }
    bool containsObject(const T* object) const { return indexOfObject(object) >= 0; }
    // The first index of the object, or -1.
    qsizetype indexOfObject(const T* object) const
    {
        const auto it = std::find(m_objects.begin(), m_objects.end(), object);
        return it == m_objects.end() ? -1 : qsizetype(it - m_objects.begin());
    }

    // Removes repeated entries; the first occurrence of each stays, in order.
    void joinNeurons()
    {
        QSet<const T*> seen;
        seen.reserve(count());
        size_t out = 0;
        for (T* object : m_objects) {
            if (seen.contains(object)) continue;
            seen.insert(object);
            m_objects[out++] = object;
        }
        m_objects.resize(out);
    }

    // Union: this array without repeats, followed by the entries of other that
    // it lacks, in other's order.
    void joinWithNeuronArray(const FastArray& other) { joinWithNeuronArray(other, true); }

    // any YES: the union above. any NO: the intersection, the entries of this
    // array (first occurrences, in order) that other holds too.
    void joinWithNeuronArray(const FastArray& other, bool any)
    {
        joinWithNeuronArray(other, any ? OrOperator : AndOperator, false);
    }

    // AndOperator keeps the entries that other holds (with negate: those it
    // lacks); OrOperator is the union (negate is meaningless there and
    // refused). The result never holds repeats.
    void joinWithNeuronArray(const FastArray& other, int usingOperator, bool negate)
    {
        if (usingOperator != AndOperator && usingOperator != OrOperator) {
            fastarray_detail::logInvalidOperator(usingOperator, negate);
            return;
        }
        if (usingOperator == OrOperator && negate) {
            fastarray_detail::logInvalidOperator(usingOperator, negate);
            return;
        }
        const std::vector<T*> others = other.m_objects; // other may be this array
        joinNeurons();
        if (usingOperator == OrOperator) {
            QSet<const T*> seen(m_objects.begin(), m_objects.end());
            for (T* object : others) {
                if (seen.contains(object)) continue;
                seen.insert(object);
                m_objects.push_back(object);
            }
            return;
        }
        const QSet<const T*> inOther(others.begin(), others.end());
        m_objects.erase(
            std::remove_if(m_objects.begin(), m_objects.end(),
                           [&](T* object) { return inOther.contains(object) == negate; }),
            m_objects.end());
    }

    // Sorts in place with a comparison function answering <0, 0 or >0; equal
    // entries keep their order.
    void sortUsingFunction(int (*compare)(T*, T*, void*), void* context)
    {
        if (!compare) return;
        std::stable_sort(m_objects.begin(), m_objects.end(),
                         [&](T* a, T* b) { return compare(a, b, context) < 0; });
    }

    // Highest signal first; equal signals keep their order.
    void sortStimulatedNeuronsDescending()
    {
        std::stable_sort(m_objects.begin(), m_objects.end(),
                         [](T* a, T* b) { return a->signal() > b->signal(); });
    }

    // After sortStimulatedNeuronsDescending: divides every signal by the
    // first (best) one, so the best hit has 1.0 and the rest lie in (0, 1].
    // Nothing changes when the best signal is not above 0.
    void normalizeSortedStimulatedNeurons()
    {
        if (m_objects.empty()) return;
        const float best = m_objects.front()->signal();
        if (!(best > 0.0f)) return;
        for (T* object : m_objects)
            object->setSignal(object->signal() / best);
    }

private:
    std::vector<T*> m_objects;
};
