/*
 * Checks the collection helpers, comparators, delayed performs, key-value access and argument
 * logging in varno with GoogleTest, mostly by running tables of inputs against expected results.
 * Lists are spelled as strings of single letters, and strings that are equal but not identical
 * come from explicit deep copies. Receiver records what reaches its slots, so the delayed-perform
 * tests can read the effects back afterwards. Those tests run on a fake clock installed in the
 * shared scheduler, and time passes only when a test advances it. Receiver is a QObject declared
 * in a source file, which is why the moc output is included at the very end.
 */
#include "Classes/text/Collections.h"

#include "platform/DelayedPerform.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace {

// A string equal to s in a buffer of its own.
QString distinctCopy(const QString& s)
{
    // Plain assignment would share the buffer through Qt's implicit sharing; building from pointer
    // and length forces a new allocation, which the identity tests depend on.
    return QString(s.constData(), s.size());
}

QStringList letters(const char* text)
{
    // One string per character: "aca" gives {"a", "c", "a"}, and "" gives an empty list, which the
    // zero-count case below uses.
    QStringList list;
    for (const char* p = text; *p; ++p)
        list.append(QString(QLatin1Char(*p)));
    return list;
}

// Three-way comparison by subtraction, so the difference must fit in an int, as it does for the
// small values here. A non-null context must point to an int, which counts the calls.
int compareInts(const int& a, const int& b, void* context)
{
    if (context) ++*static_cast<int*>(context);
    return a - b;
}

int compareIntsDescending(const int& a, const int& b, void*)
{
    return b - a;
}

// The context must be a QList<int>; it is not checked for null, so each caller has to pass a list.
void collect(const int& value, void* context)
{
    static_cast<QList<int>*>(context)->append(value);
}

} // namespace

// Receives delayed performs and key-value access.
class Receiver : public QObject {
    Q_OBJECT
    Q_PROPERTY(int number READ number WRITE setNumber)
    Q_PROPERTY(QString fixed READ fixed)

public:
    int number() const { return m_number; }
    QString fixed() const { return QStringLiteral("fixed"); }

    // Calls in the order they arrived, written by the slots other than ping, which has its own
    // counter.
    QStringList hits;
    int pings = 0;
    int m_number = 0;

public slots:
    // Serves both as the property's WRITE function and as a slot performed by selector, so either
    // route leaves a line in hits. Assigning m_number directly leaves none.
    void setNumber(int n)
    {
        m_number = n;
        hits.append(QStringLiteral("number %1").arg(n));
    }
    void hit(const QString& s) { hits.append(s); }
    void ping() { ++pings; }
    // The prefix shows that the variant overload of the work ran, and toString makes the recorded
    // value comparable as text.
    void take(const QVariant& v) { hits.append(QStringLiteral("take ") + v.toString()); }
};

// --- Identity and set operations --------------------------------------------

TEST(Collections, IdentityIsTheSameObject)
{
    const QString a = QStringLiteral("abc");
    // Copying a QString shares its buffer, and that shared buffer is what makes the two identical.
    const QString sameA = a;
    const QString otherA = distinctCopy(a);
    EXPECT_TRUE(varno::isIdenticalObject(a, sameA));
    EXPECT_FALSE(varno::isIdenticalObject(a, otherA));
    // Wrapping in a QVariant does not hide identity: the strings inside are still told apart by
    // buffer.
    EXPECT_TRUE(varno::isIdenticalObject(QVariant(a), QVariant(sameA)));
    EXPECT_FALSE(varno::isIdenticalObject(QVariant(a), QVariant(otherA)));
    QObject x;
    QObject y;
    EXPECT_TRUE(varno::isIdenticalObject(QVariant::fromValue(&x), QVariant::fromValue(&x)));
    EXPECT_FALSE(varno::isIdenticalObject(QVariant::fromValue(&x), QVariant::fromValue(&y)));
    EXPECT_TRUE(varno::isIdenticalObject(&x, &x));
    // Values without identity compare by value.
    EXPECT_TRUE(varno::isIdenticalObject(QVariant(5), QVariant(5)));
    // Type counts here: int 5 and double 5.0 are not identical, although the delayed performs
    // further down treat them as the same argument.
    EXPECT_FALSE(varno::isIdenticalObject(QVariant(5), QVariant(5.0)));
    EXPECT_TRUE(varno::isIdenticalObject(QVariant(), QVariant()));
}

TEST(Collections, SetOperationsByEquality)
{
    // Every occurrence goes, not just the first: "abcab" without b is "aca". The x is not in the
    // list and changes nothing.
    QStringList list = letters("abcab");
    varno::removeObjectsFromArray(list, letters("bx"));
    EXPECT_EQ(list, letters("aca"));
    varno::removeObjectsFromArray(list, {});
    EXPECT_EQ(list, letters("aca"));

    list = letters("ab");
    // Elements are checked against the growing list: c is appended, b is already there, d is
    // appended, and the last two c's now count as present, giving "abcd".
    varno::unionWithObjectsFromArray(list, letters("cbdcc"));
    EXPECT_EQ(list, letters("abcd"));

    list = letters("abcda");
    // An intersection that keeps the list's own order and duplicates: both a's stay, and x is not
    // brought in from the other side.
    varno::joinWithObjectsFromArray(list, letters("ax"));
    EXPECT_EQ(list, letters("aa"));
    varno::joinWithObjectsFromArray(list, {});
    EXPECT_TRUE(list.isEmpty());

    // Two equal strings in the list: added once by union, twice by append.
    list = letters("a");
    const QString b1 = QStringLiteral("b");
    const QString b2 = distinctCopy(b1);
    varno::unionWithObjects(list, {b1, b2});
    EXPECT_EQ(list, letters("ab"));
    varno::appendObjects(list, {b1, b2});
    EXPECT_EQ(list, letters("abbb"));
    varno::unionWithObjects(list, {});
    EXPECT_EQ(list.size(), 4);
}

TEST(Collections, SetOperationsByIdentity)
{
    const QString a = QStringLiteral("a");
    const QString equalA = distinctCopy(a);

    // An equal but distinct string is added, first in the list or later.
    QStringList list{a};
    varno::unionWithIdenticalObjects(list, {equalA});
    ASSERT_EQ(list.size(), 2);
    // Comparing text could not tell the two apart, so the check is that the second element uses
    // the buffer of equalA.
    EXPECT_TRUE(isSameString(list.at(1), equalA));
    list = QStringList{a};
    const QString b = QStringLiteral("b");
    // Starting from {a}, b and equalA are added; then a and the second b are already present by
    // identity, leaving three.
    varno::unionWithIdenticalObjects(list, {b, equalA, a, b});
    EXPECT_EQ(list.size(), 3);

    list = QStringList{a, equalA, b};
    // Only the element sharing a's buffer is removed. Removal by equality would have taken equalA
    // as well and left one element.
    varno::removeIdenticalObjectsFromArray(list, QStringList{a});
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(isSameString(list.at(0), equalA));

    list = QStringList{a, equalA, b};
    varno::joinWithIdenticalObjectsFromArray(list, QStringList{equalA, b});
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(isSameString(list.at(0), equalA));

    list = QStringList{a};
    // The first equalA is added, a is already there, and the second equalA is identical to the one
    // just added, so the size is two.
    varno::unionWithIdenticalObjectsFromArray(list, QStringList{equalA, a, equalA});
    EXPECT_EQ(list.size(), 2);

    EXPECT_TRUE(varno::containsObjectIdenticalTo(QStringList{a}, a));
    EXPECT_FALSE(varno::containsObjectIdenticalTo(QStringList{a}, equalA));
}

TEST(Collections, AddObjectsFromCArrays)
{
    QObject x;
    QObject y;
    QList<QObject*> objects;
    // The array carries no length, so the null pointer at the end is what stops the reading.
    // Duplicates before it are kept.
    QObject* array[] = {&x, &y, &x, nullptr};
    varno::addObjects(objects, array);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(objects, (QList<QObject*>{&x, &y, &x}));
    // A null array adds nothing and leaves the three earlier elements alone.
    varno::addObjects(objects, static_cast<QObject* const*>(nullptr));
    EXPECT_EQ(objects.size(), 3);

    const QString one = QStringLiteral("one");
    const QString two = QStringLiteral("two");
    // Here the array holds pointers to strings, while the list receives the strings themselves,
    // still sharing the buffers of the originals.
    const QString* strings[] = {&one, &two, nullptr};
    QStringList list;
    varno::addObjects(list, strings);
    EXPECT_EQ(list, (QStringList{one, two}));
    EXPECT_TRUE(isSameString(list.at(0), one));
}

TEST(Collections, InsertObjectsAtTheIndex)
{
    struct Case {
        qsizetype index;
        const char* expected;
    };
    // Out-of-range indexes are clamped: 99 appends like 2, and -5 inserts at the front like 0. The
    // inserted block keeps its own order.
    const Case cases[] = {{1, "aBCd"}, {0, "BCad"}, {2, "adBC"}, {99, "adBC"}, {-5, "BCad"}};
    for (const Case& c : cases) {
        QStringList list = letters("ad");
        varno::insertObjectsFromArray(list, letters("BC"), c.index);
        EXPECT_EQ(list, letters(c.expected)) << c.index;
    }
}

TEST(Collections, SetCount)
{
    struct Case {
        qsizetype count;
        qsizetype result;
        const char* expected;
    };
    // The count can only shrink the list, and the return value is the size afterwards: asking for
    // 10 leaves 3, and a negative count changes nothing.
    const Case cases[] = {{10, 3, "abc"}, {3, 3, "abc"}, {1, 1, "a"}, {0, 0, ""}, {-1, 3, "abc"}};
    for (const Case& c : cases) {
        QStringList list = letters("abc");
        EXPECT_EQ(varno::setCount(list, c.count), c.result) << c.count;
        EXPECT_EQ(list, letters(c.expected)) << c.count;
    }
}

TEST(Collections, MoveObjectAtIndex)
{
    struct Case {
        qsizetype from;
        qsizetype to;
        bool moved;
        const char* expected;
    };
    // The target index is counted before the element is taken out: moving 0 to 2 in ABCD puts A in
    // front of C, giving BACD. Both indexes must lie within 0 to 3, otherwise the result is false
    // and the list is untouched. Moving an element onto itself succeeds.
    const Case cases[] = {
        {0, 2, true, "BACD"},  {3, 0, true, "DABC"},   {0, 3, true, "BCAD"},
        {2, 1, true, "ACBD"},  {1, 1, true, "ABCD"},   {0, 4, false, "ABCD"},
        {4, 0, false, "ABCD"}, {-1, 0, false, "ABCD"}, {0, -1, false, "ABCD"},
    };
    for (const Case& c : cases) {
        QStringList list = letters("ABCD");
        EXPECT_EQ(varno::moveObjectAtIndex(list, c.from, c.to), c.moved) << c.from << "->" << c.to;
        EXPECT_EQ(list, letters(c.expected)) << c.from << "->" << c.to;
    }
    // Pointers move too, and stay what they were.
    QObject x;
    QObject y;
    QList<QObject*> objects{&x, &y};
    EXPECT_TRUE(varno::moveObjectAtIndex(objects, 1, 0));
    EXPECT_EQ(objects, (QList<QObject*>{&y, &x}));
}

// --- Sorting, binary search and applying ------------------------------------

TEST(Collections, QuickSort)
{
    QList<int> values{5, 3, 9, 1, 7};
    // Passed through as the comparator's context, so a count above zero proves that the context
    // reaches it.
    int comparisons = 0;
    varno::quickSortUsingFunction(values, &compareInts, &comparisons);
    EXPECT_EQ(values, (QList<int>{1, 3, 5, 7, 9}));
    EXPECT_GT(comparisons, 0);
    varno::quickSortUsingFunction(values, &compareIntsDescending);
    EXPECT_EQ(values, (QList<int>{9, 7, 5, 3, 1}));
    // Lambdas serve as well.
    varno::quickSortUsingFunction(values, [](const int& a, const int& b, void*) { return a - b; });
    EXPECT_EQ(values, (QList<int>{1, 3, 5, 7, 9}));

    struct Case {
        Range range;
        QList<int> expected;
    };
    // A range sorts only its own slice: {1, 3} turns 3, 9, 1 into 1, 3, 9 between the untouched 5
    // and 7. A range that does not fit the list is refused whole rather than clipped, unlike in
    // searching and applying below.
    const Case cases[] = {
        {{1, 3}, {5, 1, 3, 9, 7}},  {{0, 5}, {1, 3, 5, 7, 9}},
        {{3, 3}, {5, 3, 9, 1, 7}}, // ends past the list: nothing
        {{5, 0}, {5, 3, 9, 1, 7}}, // starts at the end
        {{-1, 2}, {5, 3, 9, 1, 7}}, {{2, 0}, {5, 3, 9, 1, 7}},
    };
    for (const Case& c : cases) {
        QList<int> list{5, 3, 9, 1, 7};
        varno::quickSortUsingFunction(list, &compareInts, c.range);
        EXPECT_EQ(list, c.expected) << c.range.location << "," << c.range.length;
    }

    QList<int> single{2};
    // The counter still holds the calls of the first sort, so it has to be reset before checking
    // that one element needs no comparison.
    comparisons = 0;
    varno::quickSortUsingFunction(single, &compareInts, &comparisons);
    EXPECT_EQ(comparisons, 0);
    // A null function leaves the list in its unsorted order.
    QList<int> unsorted{2, 1};
    varno::quickSortUsingFunction(unsorted,
                                  static_cast<int (*)(const int&, const int&, void*)>(nullptr));
    EXPECT_EQ(unsorted, (QList<int>{2, 1}));
}

TEST(Collections, BinarySearch)
{
    const QList<int> sorted{1, 3, 5, 7};
    struct Case {
        int value;
        qint64 index;
    };
    // For a missing value the result is where it would be inserted: 4 gives 2, just before 5, and
    // 9 gives 4, the size of the list. A caller must therefore compare the element at the index
    // before treating it as found.
    const Case cases[] = {{5, 2}, {4, 2}, {0, 0}, {1, 0}, {9, 4}, {7, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(varno::indexOfObject(sorted, c.value, &compareInts), c.index) << c.value;

    int comparisons = 0;
    EXPECT_EQ(varno::indexOfObject(sorted, 3, &compareInts, &comparisons), 1);
    EXPECT_GT(comparisons, 0);

    // Within a range the index is still into the whole list.
    EXPECT_EQ(varno::indexOfObject(sorted, 7, Range{1, 2}, &compareInts), 3);
    // The range covers 3 and 5, so 1 lies before it and yields its start, even though 1 does sit
    // at index 0 of the whole list.
    EXPECT_EQ(varno::indexOfObject(sorted, 1, Range{1, 2}, &compareInts), 1);
    EXPECT_EQ(varno::indexOfObject(sorted, 5, Range{1, 2}, &compareInts), 2);
    // An overlong range is clipped to the list, and one starting past the end yields the list's
    // size, 4.
    EXPECT_EQ(varno::indexOfObject(sorted, 5, Range{2, 100}, &compareInts), 2);
    EXPECT_EQ(varno::indexOfObject(sorted, 5, Range{10, 2}, &compareInts), 4);
    EXPECT_EQ(varno::indexOfObject(QList<int>(), 5, &compareInts), 0);
}

TEST(Collections, ApplyFunction)
{
    const QList<int> values{1, 2, 3, 4};
    QList<int> seen;
    varno::applyFunction(values, &collect, &seen);
    EXPECT_EQ(seen, values);

    struct Case {
        Range range;
        QList<int> expected;
    };
    // Ranges are clipped: {2, 10} visits 3 and 4. A start at or beyond the end, or a zero length,
    // visits nothing.
    const Case cases[] = {
        {{1, 2}, {2, 3}}, {{2, 10}, {3, 4}}, {{4, 1}, {}}, {{9, 1}, {}}, {{0, 0}, {}},
    };
    for (const Case& c : cases) {
        // The collector only appends, so values from the previous case would otherwise remain.
        seen.clear();
        varno::applyFunction(values, &collect, &seen, c.range);
        // As vectors: Qt's own comparison of two empty int lists trips UBSan.
        EXPECT_EQ(std::vector<int>(seen.begin(), seen.end()),
                  std::vector<int>(c.expected.begin(), c.expected.end()))
            << c.range.location << "," << c.range.length;
    }
    seen.clear();
    // Neither a null function nor an empty list may add to seen, which was cleared just before.
    varno::applyFunction(values, static_cast<void (*)(const int&, void*)>(nullptr), &seen);
    varno::applyFunction(QList<int>(), &collect, &seen);
    EXPECT_TRUE(seen.isEmpty());
}

TEST(Collections, FirstObject)
{
    // An empty list yields the empty value of its element type: a null string, a null pointer or
    // an invalid variant.
    EXPECT_TRUE(varno::firstObject(QStringList()).isNull());
    EXPECT_EQ(varno::firstObject(letters("xy")), QStringLiteral("x"));
    EXPECT_EQ(varno::firstObject(QList<QObject*>()), nullptr);
    EXPECT_FALSE(varno::firstObject(QVariantList()).isValid());
}

// --- String comparators -----------------------------------------------------

TEST(Collections, StringComparators)
{
    const QString a = QStringLiteral("a");
    const QString B = QStringLiteral("B");
    EXPECT_GT(varno::sortAscending(a, B), 0); // units: 'a' after 'B'
    EXPECT_LT(varno::sortDescending(a, B), 0);
    EXPECT_LT(varno::sortCaseInsensitiveAscending(a, B), 0);
    EXPECT_GT(varno::sortCaseInsensitiveDescending(a, B), 0);
    EXPECT_EQ(varno::sortCaseInsensitiveAscending(QStringLiteral("ABC"), QStringLiteral("abc")), 0);
    // A null string and an empty one rank as equal.
    EXPECT_EQ(varno::sortAscending(QString(), QString::fromLatin1("")), 0);

    // A default-constructed QLocale takes the current default. That default is process-wide, so it
    // is put back below to keep later tests unaffected.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // By code unit, U+00E9 comes after 'f' (U+0066); by English collation it sorts with e, before
    // f. The opposite signs below show which rule each comparator uses.
    const QString eAcute = QString::fromUtf16(u"\u00E9");
    EXPECT_GT(varno::sortAscending(eAcute, QStringLiteral("f")), 0);
    EXPECT_LT(varno::sortLocalizedCaseInsensitiveAscending(eAcute, QStringLiteral("f")), 0);
    EXPECT_GT(varno::sortLocalizedCaseInsensitiveDescending(eAcute, QStringLiteral("f")), 0);
    EXPECT_EQ(
        varno::sortLocalizedCaseInsensitiveAscending(QStringLiteral("Abc"), QStringLiteral("aBC")),
        0);
    QLocale::setDefault(saved);

    QStringList list = {QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("AC"),
                        QStringLiteral("a")};
    // std::sort wants a strict less-than, so the three-way result is reduced to a test for below
    // zero.
    std::sort(list.begin(), list.end(), [](const QString& x, const QString& y) {
        return varno::sortDescendingByLength(x, y) < 0;
    });
    EXPECT_EQ(list, (QStringList{QStringLiteral("abc"), QStringLiteral("ab"), QStringLiteral("AC"),
                                 QStringLiteral("a")}));
    std::sort(list.begin(), list.end(), [](const QString& x, const QString& y) {
        return varno::sortAscendingByLength(x, y) < 0;
    });
    // "ab" stands before "AC" here as it did in the descending result: reversing the order by
    // length does not reverse these two.
    EXPECT_EQ(list, (QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("AC"),
                                 QStringLiteral("abc")}));
}

TEST(Collections, ComparePaths)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Component counts decide first, then the names, ignoring case. Paths are normalised
    // beforehand: "a/./b/../c" becomes "a/c", and a trailing slash adds no component. Results are
    // exactly -1, 0 or 1, since they are compared for equality.
    const Case cases[] = {
        {"/z/z", "/a/b/c", -1}, // fewer components first, whatever the names
        {"/a/b/c", "/z/z", 1},    {"/a/B", "/a/b", 0},  {"/a/b", "/a/c", -1},
        {"a/./b/../c", "a/c", 0}, {"/a/b/", "/a/b", 0}, {"b", "/a", -1}, // "/a" has two components
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::comparePaths(QString::fromLatin1(c.a), QString::fromLatin1(c.b)),
                  c.expected)
            << c.a << " vs " << c.b;
}

// --- Object helpers ---------------------------------------------------------

TEST(Collections, ClassNames)
{
    QTimer timer;
    // This helper matches the object's own class name only, so the base class QObject fails;
    // isKindOfClassFromString below accepts base classes too.
    EXPECT_TRUE(varno::classDescriptionIsEqualTo(&timer, QStringLiteral("QTimer")));
    EXPECT_FALSE(varno::classDescriptionIsEqualTo(&timer, QStringLiteral("QObject")));
    EXPECT_FALSE(varno::classDescriptionIsEqualTo(&timer, QString()));
    EXPECT_FALSE(varno::classDescriptionIsEqualTo(nullptr, QStringLiteral("QTimer")));
    EXPECT_TRUE(varno::isKindOfClassFromString(&timer, QStringLiteral("QTimer")));
    EXPECT_TRUE(varno::isKindOfClassFromString(&timer, QStringLiteral("QObject")));
    EXPECT_FALSE(varno::isKindOfClassFromString(&timer, QStringLiteral("QWidget")));
    // A name that belongs to no class is simply no match, just like the unrelated QWidget.
    EXPECT_FALSE(varno::isKindOfClassFromString(&timer, QStringLiteral("NoSuchClass")));
    EXPECT_FALSE(varno::isKindOfClassFromString(&timer, QString()));
    EXPECT_FALSE(varno::isKindOfClassFromString(nullptr, QStringLiteral("QObject")));
}

TEST(Collections, BundleIsTheModuleOfTheClass)
{
    Receiver receiver;
    // Symbolic links are resolved so that the two paths can be compared as text.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    EXPECT_EQ(varno::bundle(&receiver), program);
    EXPECT_EQ(varno::bundle(&Receiver::staticMetaObject), program);
    // QObject's meta-object lives in the Qt Core shared library rather than the test program. Only
    // the start of the file name is compared, because the suffix varies.
    const QString core = varno::bundle(&QObject::staticMetaObject);
    EXPECT_TRUE(QFileInfo(core).fileName().startsWith(QStringLiteral("libQt6Core")))
        << core.toStdString();
    EXPECT_TRUE(varno::bundle(static_cast<const QObject*>(nullptr)).isNull());
}

// Gives each test a clock that moves only on request. The scheduler is a shared object that
// outlives the fixture, so TearDown must cancel the receiver's requests and reinstall the system
// clock before the members are destroyed.
class DelayedPerformTest : public ::testing::Test {
protected:
    void SetUp() override { platform::DelayedPerform::shared().setClock(&m_clock); }
    void TearDown() override
    {
        platform::DelayedPerform::shared().cancelAll(&m_receiver);
        platform::DelayedPerform::shared().setClock(platform::Clock::system());
    }
    zarotest::FakeClock m_clock;
    Receiver m_receiver;
};

TEST_F(DelayedPerformTest, ABurstRunsOnceAfterTheLastRequest)
{
    // Requests come at 0, 0.1 and 0.2, each replacing the one before, so the survivor is due at
    // 0.4. No advance follows the third.
    for (int i = 0; i < 3; ++i) {
        varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "ping", QVariant(),
                                                               0.2);
        if (i < 2) m_clock.advance(0.1);
    }
    // The time is now 0.35, past the due times of the first two requests (0.2 and 0.3) but before
    // that of the last; the next step reaches 0.45.
    m_clock.advance(0.15);
    EXPECT_EQ(m_receiver.pings, 0);
    m_clock.advance(0.1);
    EXPECT_EQ(m_receiver.pings, 1);
    // A perform runs once and does not repeat.
    m_clock.advance(1.0);
    EXPECT_EQ(m_receiver.pings, 1);
}

TEST_F(DelayedPerformTest, NoDelayRunsBeforeReturning)
{
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "ping", QVariant(), 0.5);
    // A delay of zero or less performs at once, within the call, without the clock moving. It also
    // cancels the request pending for 0.5.
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "ping", QVariant(), 0.0);
    EXPECT_EQ(m_receiver.pings, 1);
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "ping", QVariant(), -1.0);
    EXPECT_EQ(m_receiver.pings, 2);
    // The pending one was replaced, not kept.
    m_clock.advance(1.0);
    EXPECT_EQ(m_receiver.pings, 2);
}

TEST_F(DelayedPerformTest, EqualObjectsReplaceOthersAddUp)
{
    const QString a = QStringLiteral("a");
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "hit:", a, 0.2);
    // Requests are matched by equality of the argument, not identity: this copy replaces the first
    // "a", while "b" below is a separate request and both run.
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "hit:", distinctCopy(a),
                                                           0.2);
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "hit:", QStringLiteral("b"),
                                                           0.2);
    // Equal numbers of different types are one object.
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "setNumber:", 5, 0.2);
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "setNumber:", 5.0, 0.2);
    m_clock.advance(0.3);
    QStringList hits = m_receiver.hits;
    // All of these fall due together, so sorting keeps the test from depending on the order in
    // which they ran.
    hits.sort();
    EXPECT_EQ(hits,
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("number 5")}));
}

TEST_F(DelayedPerformTest, ArgumentsAreConvertedToTheParameter)
{
    // The slot is found without the trailing colon as well, and the string "7" is converted to the
    // int that setNumber takes.
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "setNumber",
                                                           QStringLiteral("7"), 0);
    EXPECT_EQ(m_receiver.number(), 7);
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "take:", 12, 0);
    // An invalid variant still results in a call, with an empty string as the argument.
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "hit:", QVariant(), 0);
    EXPECT_EQ(m_receiver.hits,
              (QStringList{QStringLiteral("number 7"), QStringLiteral("take 12"), QString()}));
}

TEST_F(DelayedPerformTest, DestroyedReceiversAndUnknownSelectors)
{
    // Deleted while its request is pending, so advancing past the due time must not touch the
    // freed object.
    auto* doomed = new Receiver;
    varno::cancelPreviousPerformRequestsAndPerformSelector(doomed, "ping", QVariant(), 0.2);
    delete doomed;
    m_clock.advance(0.3); // nothing runs, nothing crashes

    zarotest::LogCapture log;
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "noSuchMethod:", 1, 0.1);
    // The selector is not looked up when the request is made; the warning appears only once it
    // falls due.
    EXPECT_EQ(log.count(), 0);
    m_clock.advance(0.2);
    EXPECT_TRUE(log.contains(QStringLiteral("noSuchMethod:")));

    // Nothing to perform on: ignored.
    varno::cancelPreviousPerformRequestsAndPerformSelector(nullptr, "ping", QVariant(), 0);
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, nullptr, QVariant(), 0);
    EXPECT_EQ(m_receiver.pings, 0);
}

TEST_F(DelayedPerformTest, Modes)
{
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "ping", QVariant(), 0.2);
    // No mode at all: the pending one is cancelled and nothing is scheduled.
    varno::cancelPreviousPerformRequestsAndPerformSelector(&m_receiver, "ping", QVariant(), 0.2,
                                                           QStringList());
    m_clock.advance(0.5);
    EXPECT_EQ(m_receiver.pings, 0);
    // Naming a mode lets the request be scheduled again, so the same advance now produces a ping.
    varno::cancelPreviousPerformRequestsAndPerformSelector(
        &m_receiver, "ping", QVariant(), 0.2, QStringList{QStringLiteral("NSDefaultRunLoopMode")});
    m_clock.advance(0.5);
    EXPECT_EQ(m_receiver.pings, 1);
}

TEST(Collections, SafeKeyValueAccessOnObjects)
{
    Receiver receiver;
    // Set directly, so the getter is tested without going through the slot.
    receiver.m_number = 4;
    EXPECT_EQ(varno::getSafeValueForKey(&receiver, QStringLiteral("number")), QVariant(4));
    // A known key with an empty value gives a valid variant holding an empty string, unlike an
    // unknown key, which gives an invalid one.
    EXPECT_EQ(varno::getSafeValueForKey(&receiver, QStringLiteral("objectName")),
              QVariant(QString()));
    EXPECT_FALSE(varno::getSafeValueForKey(&receiver, QStringLiteral("noSuchKey")).isValid());
    EXPECT_FALSE(varno::getSafeValueForKey(&receiver, QString()).isValid());
    EXPECT_FALSE(
        varno::getSafeValueForKey(static_cast<const QObject*>(nullptr), QStringLiteral("number"))
            .isValid());

    EXPECT_TRUE(varno::setSafeValue(&receiver, 9, QStringLiteral("number")));
    EXPECT_EQ(receiver.number(), 9);
    // The string is converted to the property's int type on the way in.
    EXPECT_TRUE(varno::setSafeValue(&receiver, QStringLiteral("11"), QStringLiteral("number")));
    EXPECT_EQ(receiver.number(), 11);
    // The property has no WRITE function, so setting it is refused.
    EXPECT_FALSE(varno::setSafeValue(&receiver, QStringLiteral("x"), QStringLiteral("fixed")));
    // Unknown keys are refused without adding a property.
    EXPECT_FALSE(varno::setSafeValue(&receiver, 1, QStringLiteral("noSuchKey")));
    EXPECT_TRUE(receiver.dynamicPropertyNames().isEmpty());
    EXPECT_FALSE(varno::setSafeValue(&receiver, 1, QString()));
    EXPECT_FALSE(varno::setSafeValue(nullptr, 1, QStringLiteral("number")));
    // A dynamic property already set is a key.
    receiver.setProperty("extra", 1);
    EXPECT_TRUE(varno::setSafeValue(&receiver, 2, QStringLiteral("extra")));
    EXPECT_EQ(varno::getSafeValueForKey(&receiver, QStringLiteral("extra")), QVariant(2));
}

TEST(Collections, SafeKeyValueAccessOnMaps)
{
    QVariantMap map{{QStringLiteral("a"), 1}};
    EXPECT_EQ(varno::getSafeValueForKey(map, QStringLiteral("a")), QVariant(1));
    EXPECT_FALSE(varno::getSafeValueForKey(map, QStringLiteral("b")).isValid());
    EXPECT_FALSE(varno::getSafeValueForKey(map, QString()).isValid());
    // Unlike an object, a map accepts a key it does not yet have.
    EXPECT_TRUE(varno::setSafeValue(map, QStringLiteral("x"), QStringLiteral("b")));
    EXPECT_EQ(map.value(QStringLiteral("b")), QVariant(QStringLiteral("x")));
    // Storing an invalid variant removes the key instead of keeping an empty entry.
    EXPECT_TRUE(varno::setSafeValue(map, QVariant(), QStringLiteral("a")));
    EXPECT_FALSE(map.contains(QStringLiteral("a")));
    EXPECT_FALSE(varno::setSafeValue(map, 1, QString()));
}

// --- The invalid-argument warning -------------------------------------------

TEST(Collections, LogInvalidObject)
{
    QTimer timer;
    struct Case {
        const char* what;
        QVariant object;
        const char* selector;
        QString line; // null: nothing logged
    };
    // A variant holding a null pointer logs nothing, while an invalid variant is reported as
    // (null). The selector's own colon is followed by that of the message, hence the double colon.
    // Booleans print as 1, containers over several indented lines, and bytes in hex, four to a
    // group: "hello" becomes 68656c6c 6f.
    const Case cases[] = {
        {"null object", QVariant::fromValue(nullptr), "setTitle:", QString()},
        {"number", 5, "setTitle:", QStringLiteral("setTitle:: Invalid argument '5'.")},
        {"nil", QVariant(), "setTitle:", QStringLiteral("setTitle:: Invalid argument '(null)'.")},
        {"string", QStringLiteral("abc"),
         "setCount:", QStringLiteral("setCount:: Invalid argument 'abc'.")},
        {"boolean", true, "setName:", QStringLiteral("setName:: Invalid argument '1'.")},
        {"real", 2.5, "setName:", QStringLiteral("setName:: Invalid argument '2.5'.")},
        {"list", QVariantList{1, QStringLiteral("b")},
         "setName:", QStringLiteral("setName:: Invalid argument '(\n    1,\n    b\n)'.")},
        {"map", QVariantMap{{QStringLiteral("k"), 1}},
         "setName:", QStringLiteral("setName:: Invalid argument '{\n    k = 1;\n}'.")},
        {"data", QByteArray("hello"),
         "setName:", QStringLiteral("setName:: Invalid argument '<68656c6c 6f>'.")},
        {"no selector", 5, nullptr, QStringLiteral("(null): Invalid argument '5'.")},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the count covers that case's call alone.
        zarotest::LogCapture log;
        NSLogInvalidObj(c.object, c.selector);
        if (c.line.isNull()) {
            EXPECT_EQ(log.count(), 0) << c.what;
        } else {
            ASSERT_EQ(log.count(), 1) << c.what;
            EXPECT_EQ(log.lines().at(0), c.line) << c.what;
        }
    }
    zarotest::LogCapture log;
    NSLogInvalidObj(QVariant::fromValue(&timer), "setDelegate:");
    ASSERT_EQ(log.count(), 1);
    // The object's address follows the prefix and differs between runs, so only the start is
    // compared.
    EXPECT_TRUE(
        log.lines().at(0).startsWith(QStringLiteral("setDelegate:: Invalid argument '<QTimer: 0x")))
        << log.lines().at(0).toStdString();

    // Looking up the plain name succeeds only if the function has C linkage and is visible to the
    // dynamic linker; comparing addresses shows that it is this very function.
    void* found = dlsym(RTLD_DEFAULT, "NSLogInvalidObj");
    EXPECT_EQ(found, reinterpret_cast<void*>(&NSLogInvalidObj));
}

#include "CollectionsTest.moc"
