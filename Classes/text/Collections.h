#pragma once
// Lists, sorting and object helpers: set operations by equality or by
// identity, appends, moving an element, sorting and binary search with a
// comparison function, applying a function; string comparators; class-name
// tests, the module of a class, cancel-then-perform, key-value access that
// never fails loudly; and NSLogInvalidObj, the one-line warning for an
// argument of the wrong kind.
//
// Equality is operator==. Identity is "the very same object": the same
// pointer, the same shared string or byte-array data, the same QObject in a
// QVariant; a QVariant of any other type has no identity of its own and
// compares by value.

#include "platform/Base.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <type_traits>

extern "C" {

// Logs "<selector>: Invalid argument '<description>'." for an argument of
// the wrong kind; the caller goes on. Silent for the null object (a QVariant
// holding nullptr); an invalid QVariant (nil) and a null selector print as
// "(null)".
void NSLogInvalidObj(const QVariant& object, const char* selector);

} // extern "C"

namespace varno {

// --- Identity ---------------------------------------------------------------

template <typename T> bool isIdenticalObject(T* a, T* b)
{
    return a == b;
}
template <typename T> bool isIdenticalObject(const QSharedPointer<T>& a, const QSharedPointer<T>& b)
{
    return a == b;
}
template <typename T>
bool isIdenticalObject(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b)
{
    return a == b;
}
inline bool isIdenticalObject(const QString& a, const QString& b)
{
    return isSameString(a, b);
}
inline bool isIdenticalObject(const QByteArray& a, const QByteArray& b)
{
    return a.isNull() == b.isNull() && a.size() == b.size() && a.constData() == b.constData();
}
bool isIdenticalObject(const QVariant& a, const QVariant& b);

template <typename T> bool containsObjectIdenticalTo(const QList<T>& self, const T& object)
{
    for (const T& element : self)
        if (isIdenticalObject(element, object)) return true;
    return false;
}

// Element 0, or a default-constructed value (nil) for an empty list.
template <typename T> T firstObject(const QList<T>& self)
{
    return self.isEmpty() ? T() : self.first();
}

// --- Set operations, in place -----------------------------------------------
// The removing ones walk from the last element to the first.

template <typename T> void removeObjectsFromArray(QList<T>& self, const QList<T>& other)
{
    if (other.isEmpty()) return;
    for (qsizetype i = self.size() - 1; i >= 0; --i)
        if (other.contains(self.at(i))) self.removeAt(i);
}
template <typename T> void removeIdenticalObjectsFromArray(QList<T>& self, const QList<T>& other)
{
    if (other.isEmpty()) return;
    for (qsizetype i = self.size() - 1; i >= 0; --i)
        if (containsObjectIdenticalTo(other, self.at(i))) self.removeAt(i);
}
// Appends, in order, each element of other not yet in the receiver (so
// repeats within other are added once).
template <typename T> void unionWithObjectsFromArray(QList<T>& self, const QList<T>& other)
{
    for (const T& object : other)
        if (!self.contains(object)) self.append(object);
}
template <typename T> void unionWithIdenticalObjectsFromArray(QList<T>& self, const QList<T>& other)
{
    for (const T& object : other)
        if (!containsObjectIdenticalTo(self, object)) self.append(object);
}
// Keeps only the elements other holds; an empty other empties the receiver.
template <typename T> void joinWithObjectsFromArray(QList<T>& self, const QList<T>& other)
{
    for (qsizetype i = self.size() - 1; i >= 0; --i)
        if (!other.contains(self.at(i))) self.removeAt(i);
}
template <typename T> void joinWithIdenticalObjectsFromArray(QList<T>& self, const QList<T>& other)
{
    for (qsizetype i = self.size() - 1; i >= 0; --i)
        if (!containsObjectIdenticalTo(other, self.at(i))) self.removeAt(i);
}
// The listed objects, each tested against the receiver as it is by then.
template <typename T> void unionWithObjects(QList<T>& self, std::initializer_list<T> objects)
{
    for (const T& object : objects)
        if (!self.contains(object)) self.append(object);
}
template <typename T>
void unionWithIdenticalObjects(QList<T>& self, std::initializer_list<T> objects)
{
    for (const T& object : objects)
        if (!containsObjectIdenticalTo(self, object)) self.append(object);
}
// Every listed object, repeats included.
template <typename T> void appendObjects(QList<T>& self, std::initializer_list<T> objects)
{
    for (const T& object : objects)
        self.append(object);
}
// Every object of a C array ended by a null pointer; nothing for a null array.
template <typename T> void addObjects(QList<T*>& self, T* const* objects)
{
    if (!objects) return;
    for (; *objects; ++objects)
        self.append(*objects);
}
template <typename T> void addObjects(QList<T>& self, const T* const* objects)
{
    if (!objects) return;
    for (; *objects; ++objects)
        self.append(**objects);
}
// Inserts other's objects in their order at index (clamped to the list, so
// an index past the end appends).
template <typename T>
void insertObjectsFromArray(QList<T>& self, const QList<T>& other, qsizetype index)
{
    index = std::clamp<qsizetype>(index, 0, self.size());
    for (qsizetype i = 0; i < other.size(); ++i)
        self.insert(index + i, other.at(i));
}

// --- Other list operations --------------------------------------------------

// Below the count: drops the elements from count on and returns count;
// otherwise changes nothing and returns the current count.
template <typename T> qsizetype setCount(QList<T>& self, qsizetype count)
{
    if (count < 0 || count >= self.size()) return self.size();
    self.resize(count);
    return count;
}

// True at once when from equals to; false (nothing changed) when either is
// not inside the list; otherwise the object lands before the element that
// was at to: 0 -> 2 on A B C D gives B A C D, 3 -> 0 gives D A B C.
template <typename T> bool moveObjectAtIndex(QList<T>& self, qsizetype from, qsizetype to)
{
    if (from == to) return true;
    if (from < 0 || to < 0 || from >= self.size() || to >= self.size()) return false;
    T object = self.takeAt(from);
    self.insert(to > from ? to - 1 : to, std::move(object));
    return true;
}

// --- Sorting, binary search and applying ------------------------------------
// A comparison function is called as compare(a, b, context) and answers a
// negative, zero or positive int; an applier as apply(object, context).
// Function pointers and lambdas both serve; context is handed through.

template <typename T, typename Compare>
void quickSortUsingFunction(QList<T>& self, Compare compare, void* context = nullptr)
{
    if (self.size() < 2) return;
    if constexpr (std::is_pointer_v<Compare>)
        if (!compare) return;
    // Stable merging stays inside the list even when a comparison function
    // is inconsistent.
    std::stable_sort(self.begin(), self.end(),
                     [&](const T& a, const T& b) { return compare(a, b, context) < 0; });
}
// Sorts only range; nothing unless the list has 2 or more elements and the
// range lies inside it.
template <typename T, typename Compare>
void quickSortUsingFunction(QList<T>& self, Compare compare, Range range, void* context = nullptr)
{
    if (self.size() < 2 || range.location < 0 || range.length < 0 ||
        range.location >= self.size() || range.end() > self.size())
        return;
    if constexpr (std::is_pointer_v<Compare>)
        if (!compare) return;
    std::stable_sort(self.begin() + range.location, self.begin() + range.end(),
                     [&](const T& a, const T& b) { return compare(a, b, context) < 0; });
}

// In a list sorted by compare: the index of an element that compares equal
// to object, else where object would be inserted (the count when it is
// greater than all).
template <typename T, typename Compare>
qint64 indexOfObject(const QList<T>& self, const T& object, Compare compare,
                     void* context = nullptr)
{
    if constexpr (std::is_pointer_v<Compare>)
        if (!compare) return self.size();
    const auto it =
        std::lower_bound(self.begin(), self.end(), object, [&](const T& element, const T& value) {
            return compare(element, value, context) < 0;
        });
    return it - self.begin();
}
// The same within range (clipped to the list); the index is into the list.
template <typename T, typename Compare>
qint64 indexOfObject(const QList<T>& self, const T& object, Range range, Compare compare,
                     void* context = nullptr)
{
    const qint64 begin = std::clamp<qint64>(range.location, 0, self.size());
    const qint64 end =
        std::clamp<qint64>(begin + qMax<qint64>(range.length, 0), begin, self.size());
    if constexpr (std::is_pointer_v<Compare>)
        if (!compare) return end;
    const auto it = std::lower_bound(
        self.begin() + begin, self.begin() + end, object,
        [&](const T& element, const T& value) { return compare(element, value, context) < 0; });
    return it - self.begin();
}

template <typename T, typename Apply>
void applyFunction(const QList<T>& self, Apply apply, void* context)
{
    if constexpr (std::is_pointer_v<Apply>)
        if (!apply) return;
    for (const T& object : self)
        apply(object, context);
}
// Only the range, clipped at the end; nothing when it starts at or after it.
template <typename T, typename Apply>
void applyFunction(const QList<T>& self, Apply apply, void* context, Range range)
{
    if constexpr (std::is_pointer_v<Apply>)
        if (!apply) return;
    if (range.location < 0 || range.location >= self.size() || range.length <= 0) return;
    const qint64 end = qMin<qint64>(range.end(), self.size());
    for (qint64 i = range.location; i < end; ++i)
        apply(self.at(i), context);
}

// --- String comparators -----------------------------------------------------
// For sorting; each answers negative, zero or positive (a null string counts
// as empty). The Descending forms negate their Ascending forms.

int sortAscending(const QString& self, const QString& string); // by UTF-16 units
int sortDescending(const QString& self, const QString& string);
int sortCaseInsensitiveAscending(const QString& self, const QString& string);
int sortCaseInsensitiveDescending(const QString& self, const QString& string);
// Collation of the current locale, ignoring case.
int sortLocalizedCaseInsensitiveAscending(const QString& self, const QString& string);
int sortLocalizedCaseInsensitiveDescending(const QString& self, const QString& string);
// Shorter first (the difference of the lengths); equal lengths ignoring case.
int sortAscendingByLength(const QString& self, const QString& string);
// Longer first; equal lengths still in case-insensitive ascending order.
int sortDescendingByLength(const QString& self, const QString& string);
// By standardizedPathComponents: fewer components first; equal counts
// component by component ignoring case, the first difference deciding.
int comparePaths(const QString& self, const QString& string);

// --- Object helpers ---------------------------------------------------------

// The receiver's class is named name (false for a null receiver or name).
bool classDescriptionIsEqualTo(const QObject* self, const QString& name);
// The receiver's class or one of its base classes is named name.
bool isKindOfClassFromString(const QObject* self, const QString& name);

// The module that holds the class: the absolute path of the program or the
// shared module (plug-in, library) its code was loaded from; null when the
// class is unknown.
QString bundle(const QMetaObject* metaObject);
QString bundle(const QObject* self);

// Cancels the receiver's pending perform of selector with an equal object,
// then invokes the receiver's slot or invokable method named selector
// (without its argument when the method takes none, else with object
// converted to the parameter's type) after delay seconds, or before
// returning when delay <= 0. Runs from the Qt event loop of the main thread
// (platform::DelayedPerform); a destroyed receiver's call is dropped. A
// method that cannot be found or called logs one line when it is due.
void cancelPreviousPerformRequestsAndPerformSelector(QObject* self, const char* selector,
                                                     const QVariant& object, double delay);
// Qt's event loop has no run-loop modes: timers fire in every loop, nested
// ones included, which is what the common modes ask for. An empty list of
// modes only cancels, as nothing would ever run.
void cancelPreviousPerformRequestsAndPerformSelector(QObject* self, const char* selector,
                                                     const QVariant& object, double delay,
                                                     const QStringList& modes);

// Key-value access that never fails loudly. On a QObject the key names a
// property (declared, or a dynamic one already set); on a map, an entry.
// Unknown keys give an invalid QVariant (nil) and false; nothing is logged,
// and setting never adds a dynamic property. Setting an invalid value in a
// map removes the key.
QVariant getSafeValueForKey(const QObject* self, const QString& key);
bool setSafeValue(QObject* self, const QVariant& value, const QString& key);
QVariant getSafeValueForKey(const QVariantMap& self, const QString& key);
bool setSafeValue(QVariantMap& self, const QVariant& value, const QString& key);

} // namespace varno
