// Damaged buffers: a metadata file half written when the machine lost power, a stray tail, a
// length field gone wild. Every walk stops at the first bad entry, nothing reads past the buffer
// (the readers run on exact-size copies, so AddressSanitizer sees a one-byte over-read), and
// nothing loops.

#include "KeyedDataTestSupport.h"

#include <QtCore/QtEndian>
#include <gtest/gtest.h>

#include <random>

using namespace keyeddata;
using keyedtest::ExactBytes;
using keyedtest::raw;

namespace {

// Three well-formed entries: a string under 1, an unsigned under 2, a data entry under 3.
QByteArray threeEntries()
{
    return raw("ZRst"
               "\0\0\0\1"
               "\0\0\0\3"
               "\0\0\0\0"
               "abc"
               "ZRun"
               "\0\0\0\2"
               "\0\0\0\x2a"
               "\0\0\0\0"
               "ZRdt"
               "\0\0\0\3"
               "\0\0\0\2"
               "\0\0\0\0"
               "\x10\x20");
}

bool countAll(quint32, quint32, const char*, void* context)
{
    ++*static_cast<int*>(context);
    return true;
}

bool keepAll(quint32, quint32, void*)
{
    return false;
}

bool takeString(const QString&, void*)
{
    return true;
}

// Runs every reader over the bytes; only what they answer may differ, never their safety.
void readEverything(QByteArrayView d)
{
    for (quint32 key : {0u, 1u, 2u, 3u, 0x41414141u}) {
        (void)isValid(d);
        (void)dataForKey(d, key);
        (void)dataNoCopyForKey(d, key);
        (void)offsetOfDataForKey(d, key);
        (void)stringForKey(d, key);
        (void)stringNoCopyForKey(d, key);
        (void)stringDataForKey(d, key);
        (void)URLForKey(d, key);
        (void)dateForKey(d, key);
        (void)doubleForKey(d, key);
        (void)floatForKey(d, key);
        (void)signedForKey(d, key);
        (void)unsignedForKey(d, key);
        (void)boolForKey(d, key);
        (void)stringsForKey(d, key);
        (void)stringsNoCopyForKey(d, key);
        (void)URLsForKey(d, key);
        (void)numberOfStringsForKey(d, key);
        (void)handleStringsForKey(d, key, takeString, nullptr);
    }
    int calls = 0;
    (void)handleKeyedDataUsingHandler(d, countAll, &calls);
}

// Runs every writer on a copy; the result must always be readable again.
void writeEverything(QByteArrayView d)
{
    using Write = void (*)(QByteArray&);
    const Write writes[] = {
        [](QByteArray& b) { removeStringForKey(b, 1); },
        [](QByteArray& b) { removeStringsForKey(b, 0x41414141); },
        [](QByteArray& b) { removeKeyedDataUsingHandler(b, keepAll, nullptr); },
        [](QByteArray& b) { setUnsigned(b, 5, 2); },
        [](QByteArray& b) { setUnsigned(b, 5, 99); },
        [](QByteArray& b) { setString(b, QStringLiteral("new"), 1); },
        [](QByteArray& b) { setData(b, QByteArray("x"), 3); },
        [](QByteArray& b) { setDate(b, QDateTime::currentDateTimeUtc(), 4); },
    };
    for (Write write : writes) {
        QByteArray copy = d.toByteArray();
        write(copy);
        readEverything(ExactBytes(copy));
    }
}

} // namespace

TEST(KeyedDataDamage, ValidityOfBuffers)
{
    const QByteArray good = threeEntries();
    const struct {
        const char* name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"empty", QByteArray(), false},
        {"three entries", good, true},
        {"one zero-length string",
         raw("ZRst"
             "\0\0\0\1"
             "\0\0\0\0"
             "\0\0\0\0"),
         true},
        {"1 stray byte", good + raw("\0"), false},
        {"15 stray bytes", good + QByteArray(15, 'Z'), false},
        {"only 15 bytes", good.left(15), false},
        {"unknown second tag",
         good.left(19) + raw("ZRxx"
                             "\0\0\0\2"
                             "\0\0\0\0"
                             "\0\0\0\0"),
         false},
        {"lower-case tag",
         raw("zrun"
             "\0\0\0\2"
             "\0\0\0\0"
             "\0\0\0\0"),
         false},
        {"payload 1 byte short", good.left(good.size() - 1), false},
        {"length 2^32-16",
         raw("ZRst"
             "\0\0\0\1"
             "\xff\xff\xff\xf0"
             "\0\0\0\0"
             "abc"),
         false},
        {"length 2^32-1",
         raw("ZRdt"
             "\0\0\0\1"
             "\xff\xff\xff\xff"
             "\0\0\0\0"),
         false},
        {"fixed tag ignores its value bytes",
         raw("ZRun"
             "\0\0\0\1"
             "\xff\xff\xff\xff"
             "\xff\xff\xff\xff"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValid(ExactBytes(c.bytes)), c.valid);
    }
}

TEST(KeyedDataDamage, StrayTailIsReadAroundAndCutByARemove)
{
    for (int stray = 1; stray <= 15; ++stray) {
        SCOPED_TRACE(stray);
        const QByteArray good = threeEntries();
        QByteArray d = good + QByteArray(stray, '\xff');
        const ExactBytes view(d);
        EXPECT_FALSE(isValid(view));
        EXPECT_EQ(stringForKey(view, 1), QStringLiteral("abc"));
        EXPECT_EQ(unsignedForKey(view, 2), 42u);
        EXPECT_EQ(dataForKey(view, 3), raw("\x10\x20"));
        removeBoolForKey(d, 77); // no such entry: only the tail goes
        EXPECT_EQ(d, good);
    }
}

TEST(KeyedDataDamage, NothingBehindAnUnknownTagIsSeen)
{
    QByteArray d = raw("ZRst"
                       "\0\0\0\1"
                       "\0\0\0\1"
                       "\0\0\0\0"
                       "a"
                       "QQQQ"
                       "\0\0\0\2"
                       "\0\0\0\0"
                       "\0\0\0\0"
                       "ZRun"
                       "\0\0\0\3"
                       "\0\0\0\7"
                       "\0\0\0\0");
    const ExactBytes view(d);
    EXPECT_FALSE(isValid(view));
    EXPECT_TRUE(containsStringForKey(view, 1));
    EXPECT_EQ(stringForKey(view, 1), QStringLiteral("a"));
    EXPECT_FALSE(containsUnsignedForKey(view, 3));
    EXPECT_EQ(unsignedForKey(view, 3), 0u);
    int calls = 0;
    handleKeyedDataUsingHandler(view, countAll, &calls);
    EXPECT_EQ(calls, 1);

    removeStringForKey(d, 9);
    EXPECT_EQ(d, raw("ZRst"
                     "\0\0\0\1"
                     "\0\0\0\1"
                     "\0\0\0\0"
                     "a"));
    EXPECT_TRUE(isValid(d));
}

TEST(KeyedDataDamage, PayloadRunningPastTheEndIsFoundButNotRead)
{
    // The string claims 6 bytes; 5 are there.
    const QByteArray d = raw("ZRun"
                             "\0\0\0\1"
                             "\0\0\0\1"
                             "\0\0\0\0"
                             "ZRst"
                             "\0\0\0\2"
                             "\0\0\0\6"
                             "\0\0\0\0"
                             "hello");
    const ExactBytes view(d);
    EXPECT_FALSE(isValid(view));
    EXPECT_TRUE(containsStringForKey(view, 2));
    EXPECT_EQ(offsetOfStringForKey(view, 2), 16u);
    EXPECT_TRUE(stringForKey(view, 2).isNull());
    EXPECT_TRUE(stringNoCopyForKey(view, 2).isNull());
    EXPECT_TRUE(stringDataForKey(view, 2).isNull());
    EXPECT_TRUE(URLForKey(view, 2).isNull());
    EXPECT_EQ(numberOfStringsForKey(view, 2), 1u);
    EXPECT_TRUE(stringsForKey(view, 2).isEmpty());
    EXPECT_EQ(handleStringsForKey(view, 2, takeString, nullptr), 0u);
    int calls = 0;
    handleKeyedDataUsingHandler(view, countAll, &calls);
    EXPECT_EQ(calls, 1); // the overrunning entry is not handed out

    const QByteArray data = raw("ZRdt"
                                "\0\0\0\2"
                                "\0\0\0\6"
                                "\0\0\0\0"
                                "hello");
    EXPECT_TRUE(containsDataForKey(ExactBytes(data), 2));
    EXPECT_TRUE(dataForKey(ExactBytes(data), 2).isNull());
    EXPECT_TRUE(dataNoCopyForKey(ExactBytes(data), 2).isNull());
}

TEST(KeyedDataDamage, HugeLengthsEndEveryWalk)
{
    for (quint32 length : {0xFFFFFFF0u, 0xFFFFFFF1u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(length);
        QByteArray d = raw("ZRun"
                           "\0\0\0\1"
                           "\0\0\0\1"
                           "\0\0\0\0"
                           "ZRst"
                           "\0\0\0\2");
        char field[4];
        qToBigEndian(length, field);
        d.append(field, 4);
        d += raw("\0\0\0\0"
                 "payload"
                 "ZRun"
                 "\0\0\0\3"
                 "\0\0\0\3"
                 "\0\0\0\0");
        const ExactBytes view(d);
        EXPECT_FALSE(isValid(view));
        EXPECT_EQ(unsignedForKey(view, 1), 1u);
        EXPECT_TRUE(containsStringForKey(view, 2));
        EXPECT_TRUE(stringForKey(view, 2).isNull());
        EXPECT_FALSE(containsUnsignedForKey(view, 3));
        EXPECT_EQ(numberOfStringsForKey(view, 2), 1u);
        EXPECT_EQ(numberOfStringsForKey(view, 3), 0u);
        readEverything(view);

        QByteArray copy = d;
        setUnsigned(copy, 9, 3);
        EXPECT_TRUE(isValid(copy));
        EXPECT_EQ(copy.size(), 32);
        EXPECT_EQ(unsignedForKey(copy, 3), 9u);
        removeKeyedDataUsingHandler(d, keepAll, nullptr);
        EXPECT_EQ(d.size(), 16);
    }
}

TEST(KeyedDataDamage, EveryTruncationIsSafe)
{
    QByteArray full;
    addString(full, QStringLiteral("Title"), 1);
    addStrings(full, {QStringLiteral("x"), QString(), QStringLiteral("yz")}, 2);
    addDate(full, QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC), 3);
    addData(full, QByteArray(40, 'd'), 4);
    addBool(full, 1, 5);
    const qsizetype boundaries[] = {0, 21, 38, 54, 72, 88, 144, 160};
    ASSERT_EQ(full.size(), 160);
    for (qsizetype cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE(cut);
        const QByteArray prefix = full.left(cut);
        const ExactBytes view(prefix);
        const bool boundary =
            std::find(std::begin(boundaries), std::end(boundaries), cut) != std::end(boundaries);
        EXPECT_EQ(isValid(view), boundary && cut > 0);
        // Whatever lies wholly before the cut is found.
        EXPECT_EQ(stringForKey(view, 1).isNull(), cut < 21);
        EXPECT_EQ(dateForKey(view, 3).isValid(), cut >= 88);
        EXPECT_EQ(boolForKey(view, 5), cut >= 160 ? 1 : 0);
        readEverything(view);
        writeEverything(view);
    }
}

TEST(KeyedDataDamage, RandomMutationsNeverCrashOrOverread)
{
    QByteArray seedBuffer;
    addString(seedBuffer, QStringLiteral("A title"), 1);
    addStrings(seedBuffer, {QStringLiteral("http://x/"), QStringLiteral("n: v")}, 2);
    addUnsigned(seedBuffer, 7, 2);
    addDate(seedBuffer, QDateTime::fromSecsSinceEpoch(1500000000, Qt::UTC), 3);
    addData(seedBuffer, QByteArray(20, '\x7f'), 3);
    addBool(seedBuffer, 2, 0x41414141);

    std::mt19937 random(20240601); // fixed, so a failure repeats
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int round = 0; round < 20000; ++round) {
        QByteArray d = seedBuffer;
        const int mutations = 1 + pick(4);
        for (int m = 0; m < mutations && !d.isEmpty(); ++m) {
            switch (pick(5)) {
            case 0: // a random byte
                d[pick(int(d.size()))] = char(random());
                break;
            case 1: { // a length field gone wild
                const int at = pick(int(d.size()));
                const quint32 value = pick(2) ? quint32(random()) : 0xFFFFFFF0u + pick(16);
                for (int i = 0; i < 4 && at + i < d.size(); ++i)
                    d[at + i] = char(value >> (24 - 8 * i));
                break;
            }
            case 2: // truncated
                d.truncate(pick(int(d.size())));
                break;
            case 3: // a stray tail
                d.append(QByteArray(1 + pick(15), char(random())));
                break;
            case 4: // a tag copied over another spot
                d.replace(pick(int(d.size())), 4, QByteArray("ZRst"));
                break;
            }
        }
        readEverything(ExactBytes(d));
        if (round % 8 == 0) writeEverything(d);
    }
}
