// The typed family, lists and the walks over every entry, on well-formed buffers.

#include "KeyedDataTestSupport.h"

#include "platform/Dates.h"

#include <QtCore/QtEndian>
#include <gtest/gtest.h>

using namespace keyeddata;
using keyedtest::raw;

namespace {

varno::URLValue url(const char* text)
{
    return varno::URLValue::URLWithString(QString::fromUtf8(text));
}

// One row per fixed-size type. Values are named by a small number n so that one table drives
// every type: value(n) differs for every n and is never the type's zero.
struct FixedType {
    const char* name;
    quint32 tag;
    int width; // value bytes that set overwrites
    bool (*add)(QByteArray&, int n, quint32 key);
    bool (*set)(QByteArray&, int n, quint32 key);
    void (*remove)(QByteArray&, quint32 key);
    bool (*contains)(QByteArrayView, quint32 key);
    quint32 (*offset)(QByteArrayView, quint32 key);
    bool (*holds)(QByteArrayView, quint32 key, int n); // the reader answers value(n); n 0: absent
};

QDateTime dateValue(int n)
{
    return n ? platform::dateFromReferenceSeconds(86400.5 * n) : QDateTime();
}

const FixedType kFixedTypes[] = {
    {"double", kDoubleTag, 8,
     [](QByteArray& d, int n, quint32 k) { return addDouble(d, 1.5 * n, k); },
     [](QByteArray& d, int n, quint32 k) { return setDouble(d, 1.5 * n, k); }, removeDoubleForKey,
     containsDoubleForKey, offsetOfDoubleForKey,
     [](QByteArrayView d, quint32 k, int n) { return doubleForKey(d, k) == 1.5 * n; }},
    {"float", kFloatTag, 4,
     [](QByteArray& d, int n, quint32 k) { return addFloat(d, 0.25f * n, k); },
     [](QByteArray& d, int n, quint32 k) { return setFloat(d, 0.25f * n, k); }, removeFloatForKey,
     containsFloatForKey, offsetOfFloatForKey,
     [](QByteArrayView d, quint32 k, int n) { return floatForKey(d, k) == 0.25f * n; }},
    {"signed", kSignedTag, 4,
     [](QByteArray& d, int n, quint32 k) { return addSigned(d, -100000 * n, k); },
     [](QByteArray& d, int n, quint32 k) { return setSigned(d, -100000 * n, k); },
     removeSignedForKey, containsSignedForKey, offsetOfSignedForKey,
     [](QByteArrayView d, quint32 k, int n) { return signedForKey(d, k) == -100000 * n; }},
    {"unsigned", kUnsignedTag, 4,
     [](QByteArray& d, int n, quint32 k) { return addUnsigned(d, 0x80000000u * (n > 0) + n, k); },
     [](QByteArray& d, int n, quint32 k) { return setUnsigned(d, 0x80000000u * (n > 0) + n, k); },
     removeUnsignedForKey, containsUnsignedForKey, offsetOfUnsignedForKey,
     [](QByteArrayView d, quint32 k, int n) {
         return unsignedForKey(d, k) == 0x80000000u * (n > 0) + n;
     }},
    {"bool", kBoolTag, 1, [](QByteArray& d, int n, quint32 k) { return addBool(d, quint8(n), k); },
     [](QByteArray& d, int n, quint32 k) { return setBool(d, quint8(n), k); }, removeBoolForKey,
     containsBoolForKey, offsetOfBoolForKey,
     [](QByteArrayView d, quint32 k, int n) { return boolForKey(d, k) == n; }},
    {"date", kDateTag, 8,
     [](QByteArray& d, int n, quint32 k) { return addDate(d, dateValue(n), k); },
     [](QByteArray& d, int n, quint32 k) { return setDate(d, dateValue(n), k); }, removeDateForKey,
     containsDateForKey, offsetOfDateForKey,
     [](QByteArrayView d, quint32 k, int n) {
         return n ? dateForKey(d, k) == dateValue(n) &&
                        timeIntervalSinceReferenceDateForKey(d, k) == 86400.5 * n
                  : dateForKey(d, k).isNull() && timeIntervalSinceReferenceDateForKey(d, k) == 0.0;
     }},
};

constexpr quint32 kKey = 0x41424344;
constexpr quint32 kOtherKey = 0x41424345;

} // namespace

TEST(KeyedDataFixed, FirstEntryOfTheKeyIsReadSetAndRemoved)
{
    for (const FixedType& t : kFixedTypes) {
        SCOPED_TRACE(t.name);
        QByteArray d;
        addString(d, QStringLiteral("same key, other tag"), kKey);
        ASSERT_TRUE(t.add(d, 1, kOtherKey));
        ASSERT_TRUE(t.add(d, 2, kKey));
        ASSERT_TRUE(t.add(d, 3, kKey));
        const quint32 first = 16 + 19 + 16;
        EXPECT_TRUE(t.contains(d, kKey));
        EXPECT_EQ(t.offset(d, kKey), first);
        EXPECT_TRUE(t.holds(d, kKey, 2));
        EXPECT_TRUE(t.holds(d, kOtherKey, 1));

        // In place: the size, the offsets and every other byte stay.
        const QByteArray before = d;
        ASSERT_TRUE(t.set(d, 4, kKey));
        ASSERT_EQ(d.size(), before.size());
        EXPECT_TRUE(t.holds(d, kKey, 4));
        EXPECT_EQ(d.left(first + 8), before.left(first + 8));
        EXPECT_EQ(d.mid(first + 8 + t.width), before.mid(first + 8 + t.width));

        t.remove(d, kKey);
        EXPECT_EQ(d.size(), before.size() - 16);
        EXPECT_TRUE(t.holds(d, kKey, 3));
        EXPECT_EQ(t.offset(d, kKey), first);
        t.remove(d, kKey);
        EXPECT_FALSE(t.contains(d, kKey));
        EXPECT_EQ(t.offset(d, kKey), kNotFoundOffset);
        EXPECT_TRUE(t.holds(d, kKey, 0));
        EXPECT_TRUE(t.holds(d, kOtherKey, 1));
        EXPECT_EQ(stringForKey(d, kKey), QStringLiteral("same key, other tag"));
        EXPECT_TRUE(isValid(d));
    }
}

TEST(KeyedDataFixed, SetAppendsWhenTheKeyIsMissing)
{
    for (const FixedType& t : kFixedTypes) {
        SCOPED_TRACE(t.name);
        QByteArray d;
        t.add(d, 1, kOtherKey);
        ASSERT_TRUE(t.set(d, 2, kKey));
        EXPECT_EQ(d.size(), 32);
        EXPECT_EQ(t.offset(d, kKey), 16u);
        EXPECT_TRUE(t.holds(d, kKey, 2));
        QByteArray expected;
        t.add(expected, 1, kOtherKey);
        t.add(expected, 2, kKey);
        EXPECT_EQ(d, expected);
    }
}

TEST(KeyedDataFixed, SetOnADamagedBufferCutsTheUnreadableTailFirst)
{
    const QByteArray tails[] = {
        raw("XXXX"
            "\0\0\0\1"
            "\0\0\0\0"
            "\0\0\0\0"), // unknown tag
        raw("ZRst"
            "\0\0\0\1"
            "\0\0\1\0"
            "\0\0\0\0"
            "ab"),       // payload runs past the end
        raw("ZRun\0\0"), // stray bytes
    };
    for (const FixedType& t : kFixedTypes) {
        for (const QByteArray& tail : tails) {
            SCOPED_TRACE(std::string(t.name) + " behind " + tail.toHex().toStdString());
            QByteArray d;
            addUnsigned(d, 7, 1);
            const QByteArray head = d;
            d += tail;
            ASSERT_TRUE(t.set(d, 2, kKey));
            // The value went where the readers find it, not behind the unreadable tail.
            EXPECT_TRUE(t.contains(d, kKey));
            EXPECT_TRUE(t.holds(d, kKey, 2));
            EXPECT_TRUE(isValid(d));
            EXPECT_EQ(d.left(16), head);
            EXPECT_EQ(d.size(), 32);
        }
    }
}

TEST(KeyedDataFixed, ReadersAnswerZeroWhenAbsent)
{
    const QByteArray d = raw("ZRst"
                             "\0\0\0\1"
                             "\0\0\0\1"
                             "\0\0\0\0"
                             "x");
    for (const FixedType& t : kFixedTypes) {
        SCOPED_TRACE(t.name);
        EXPECT_FALSE(t.contains(d, 1));
        EXPECT_TRUE(t.holds(d, 1, 0));
    }
}

TEST(KeyedDataFixed, BoolKeepsTheStoredByte)
{
    QByteArray d;
    addBool(d, true, 1);
    addBool(d, false, 2);
    addBool(d, 2, 3);
    EXPECT_EQ(boolForKey(d, 1), 1);
    EXPECT_EQ(boolForKey(d, 2), 0);
    EXPECT_EQ(boolForKey(d, 3), 2);
    EXPECT_TRUE(boolForKey(d, 3));
    setBool(d, 0xff, 3);
    EXPECT_EQ(boolForKey(d, 3), 0xff);
}

TEST(KeyedDataFixed, SetDateWithoutADateChangesNothing)
{
    QByteArray d;
    addDate(d, dateValue(1), kKey);
    const QByteArray before = d;
    EXPECT_FALSE(setDate(d, QDateTime(), kKey));
    EXPECT_EQ(d, before);
    EXPECT_FALSE(addDate(d, QDateTime(), kKey));
    EXPECT_EQ(d, before);
}

// ---- Data, strings and URLs -------------------------------------------------------------------

TEST(KeyedDataStrings, EmptyValuesWriteNothing)
{
    QByteArray d;
    EXPECT_FALSE(addString(d, QString(), 1));
    EXPECT_FALSE(addString(d, emptyString, 1));
    EXPECT_FALSE(addData(d, QByteArray(), 1));
    EXPECT_FALSE(addData(d, QByteArray(""), 1));
    EXPECT_FALSE(addURL(d, varno::URLValue(), 1));
    EXPECT_FALSE(addAsciiString(d, QString(), 1));
    EXPECT_FALSE(addAsciiString(d, QStringLiteral("caf\u00e9"), 1));
    EXPECT_FALSE(addStrings(d, {}, 1));
    EXPECT_FALSE(addURLs(d, {}, 1));
    EXPECT_TRUE(d.isEmpty());
}

TEST(KeyedDataStrings, SettersRemoveTheFirstEntryAndAppend)
{
    QByteArray d;
    addStrings(d, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 1);
    addUnsigned(d, 9, 1);
    EXPECT_EQ(stringForKey(d, 1), QStringLiteral("a"));
    EXPECT_EQ(stringsForKey(d, 1),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    ASSERT_TRUE(setString(d, QStringLiteral("d"), 1));
    EXPECT_EQ(stringsForKey(d, 1),
              (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(offsetOfStringForKey(d, 1), 0u);
    EXPECT_EQ(offsetOfStringForKey(d, 1) + 3 * 17 + 16, quint32(d.size()));

    // A setter without a value still removes the first entry.
    EXPECT_FALSE(setString(d, QString(), 1));
    EXPECT_EQ(stringsForKey(d, 1), (QStringList{QStringLiteral("c"), QStringLiteral("d")}));

    removeStringsForKey(d, 1);
    EXPECT_FALSE(containsStringForKey(d, 1));
    EXPECT_TRUE(stringsForKey(d, 1).isEmpty());
    EXPECT_EQ(unsignedForKey(d, 1), 9u);
    EXPECT_EQ(d.size(), 16);

    ASSERT_TRUE(addData(d, raw("\0\1"), 2));
    ASSERT_TRUE(addData(d, raw("\2"), 2));
    ASSERT_TRUE(setData(d, raw("\3\3\3"), 2));
    EXPECT_EQ(dataForKey(d, 2), raw("\2"));
    removeDataForKey(d, 2);
    EXPECT_EQ(dataForKey(d, 2), raw("\3\3\3"));
    EXPECT_FALSE(setData(d, QByteArrayView(), 2));
    EXPECT_FALSE(containsDataForKey(d, 2));
    EXPECT_TRUE(dataForKey(d, 2).isNull());
}

TEST(KeyedDataStrings, AnEmptyListElementReadsBackAsTheEmptyString)
{
    QByteArray d;
    ASSERT_TRUE(addStrings(d, {emptyString}, 1));
    ASSERT_EQ(d.size(), 16);
    const QString s = stringForKey(d, 1);
    EXPECT_FALSE(s.isNull());
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(stringsForKey(d, 1), QStringList{emptyString});
    EXPECT_FALSE(stringNoCopyForKey(d, 1).isNull());
    EXPECT_TRUE(stringNoCopyForKey(d, 1).isEmpty());
}

TEST(KeyedDataStrings, NoCopyReadersShareTheBuffer)
{
    QByteArray d;
    addString(d, QStringLiteral("Gr\u00fc\u00dfe"), 1);
    addData(d, raw("\xff\0\xff"), 2);
    const QUtf8StringView s = stringNoCopyForKey(d, 1);
    EXPECT_EQ(s.data(), d.constData() + 16);
    EXPECT_EQ(s.toString(), QStringLiteral("Gr\u00fc\u00dfe"));
    const QByteArrayView v = dataNoCopyForKey(d, 2);
    EXPECT_EQ(v.data(), d.constData() + 16 + 16 + 7);
    EXPECT_EQ(v, raw("\xff\0\xff"));
    const QList<QUtf8StringView> list = stringsNoCopyForKey(d, 1);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().data(), s.data());
}

TEST(KeyedDataStrings, StringsAndURLsAreOneList)
{
    QByteArray d;
    ASSERT_TRUE(addURL(d, url("https://example.org/a?b=c#d"), 1));
    addString(d, QStringLiteral("not a url"), 1);
    addString(d, QStringLiteral("mailto:a@b.example"), 1);
    EXPECT_EQ(stringForKey(d, 1), QStringLiteral("https://example.org/a?b=c#d"));
    EXPECT_EQ(numberOfStringsForKey(d, 1), 3u);
    EXPECT_EQ(numberOfURLsForKey(d, 1), 3u);
    EXPECT_TRUE(containsURLForKey(d, 1));
    EXPECT_EQ(offsetOfURLForKey(d, 1), 0u);
    EXPECT_EQ(URLForKey(d, 1), url("https://example.org/a?b=c#d"));
    // Text that is no URL is skipped by the URL readers.
    const QList<varno::URLValue> urls = URLsForKey(d, 1);
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls.at(1).absoluteString(), QStringLiteral("mailto:a@b.example"));
    removeURLForKey(d, 1);
    EXPECT_TRUE(URLForKey(d, 1).isNull()); // "not a url" is first now
    EXPECT_TRUE(containsURLForKey(d, 1));
    ASSERT_TRUE(setURL(d, url("http://x/"), 1));
    EXPECT_EQ(stringsForKey(d, 1),
              (QStringList{QStringLiteral("mailto:a@b.example"), QStringLiteral("http://x/")}));
    removeURLsForKey(d, 1);
    EXPECT_TRUE(d.isEmpty());
}

TEST(KeyedDataStrings, URLTextMustParseStrictly)
{
    const struct {
        const char* text;
        bool url;
    } cases[] = {
        {"http://x/y", true},
        {"https://h.example:8080/p;q?x=1&y=%20#f", true},
        {"mailto:a@b.example", true},
        {"x-zaro-item://ABC-123", true},
        {"relative/path", true},
        {"", false},
        {"a b", false},
        {"http://x/\xc3\xa9", false},
        {"http://x/%zz", false},
        {"http://x/%4", false},
        {"http://x/a#b#c", true}, // the fragment is everything after the first "#"
        {"http://x/<b>", false},
        {"http://x/\"q\"", false},
        {"http://[::1/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(isURLString(text), c.url);
        QByteArray d;
        addStrings(d, {text}, 1);
        EXPECT_EQ(!URLForKey(d, 1).isNull(), c.url);
        EXPECT_EQ(URLsForKey(d, 1).size(), c.url ? 1 : 0);
    }
}

TEST(KeyedDataStrings, ListOperationsAppendAndCount)
{
    QByteArray d;
    addStrings(d, {QStringLiteral("not one"), QStringLiteral("http://two/")}, 5);
    addString(d, QStringLiteral("other key"), 6);
    d += raw("ZRst"
             "\0\0\0\5"
             "\0\0\0\1"
             "\0\0\0\0"
             "\xff"); // not UTF-8: skipped, but counted
    addString(d, QStringLiteral("three"), 5);

    EXPECT_EQ(numberOfStringsForKey(d, 5), 4u);
    QStringList to{QStringLiteral("kept")};
    EXPECT_EQ(addStringsForKey(d, 5, &to), 3u);
    EXPECT_EQ(to, (QStringList{QStringLiteral("kept"), QStringLiteral("not one"),
                               QStringLiteral("http://two/"), QStringLiteral("three")}));
    EXPECT_EQ(addStringsForKey(d, 5, nullptr), 0u);
    QList<varno::URLValue> urls;
    EXPECT_EQ(addURLsForKey(d, 5, &urls), 2u); // "three" is a relative URL, "not one" none
    EXPECT_EQ(addURLsForKey(d, 5, nullptr), 0u);
    EXPECT_EQ(stringsNoCopyForKey(d, 5).size(), 3);
    EXPECT_TRUE(stringsForKey(d, 7).isEmpty());
    EXPECT_EQ(numberOfStringsForKey(d, 7), 0u);
}

namespace {

struct Seen {
    QStringList strings;
    int answerYesEvery = 1;
};

bool collectString(const QString& s, void* context)
{
    auto* seen = static_cast<Seen*>(context);
    seen->strings << s;
    return seen->strings.size() % seen->answerYesEvery == 0;
}

bool collectView(QUtf8StringView s, void* context)
{
    return collectString(s.toString(), context);
}

bool collectURL(const varno::URLValue& url, void* context)
{
    return collectString(url.absoluteString(), context);
}

} // namespace

TEST(KeyedDataStrings, HandlersSeeEveryUsableEntryAndCountTheirYes)
{
    QByteArray d;
    addStrings(d, {QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")}, 1);
    {
        Seen seen{{}, 2};
        EXPECT_EQ(handleStringsForKey(d, 1, collectString, &seen), 1u);
        EXPECT_EQ(seen.strings,
                  (QStringList{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")}));
    }
    {
        Seen seen;
        EXPECT_EQ(handleStringsNoCopyForKey(d, 1, collectView, &seen), 3u);
        EXPECT_EQ(seen.strings.size(), 3);
    }
    {
        Seen seen;
        EXPECT_EQ(handleURLsForKey(d, 1, collectURL, &seen), 2u);
        EXPECT_EQ(seen.strings, (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
    }
    EXPECT_EQ(handleStringsForKey(d, 1, nullptr, nullptr), 0u);
    EXPECT_EQ(handleStringsNoCopyForKey(d, 1, nullptr, nullptr), 0u);
    EXPECT_EQ(handleURLsForKey(d, 1, nullptr, nullptr), 0u);
}

// What is written is the caller's text byte for byte: no case folding of scheme or host, no
// decoding of escapes, no rewriting of host names or file paths.
TEST(KeyedDataStrings, URLTextIsStoredAndReadBackAsGiven)
{
    const char* const texts[] = {
        "HTTP://Example.COM/%7Euser/a",
        "https://User:Pw@Host.Example:8080/p;Q?X=%7e%2F#Frag",
        "http://xn--bcher-kva.example/%C3%A9",
        "file:///tmp/A%20B/c.txt",
        "file://localhost/Users/x/",
        "mailto:Someone@Example.COM",
        "x-zaro-item://ABC-123",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const varno::URLValue given = url(text);
        ASSERT_FALSE(given.isNull());
        const QByteArray bytes(text);

        QByteArray d;
        ASSERT_TRUE(addURL(d, given, 1));
        EXPECT_EQ(stringDataForKey(d, 1), bytes);
        EXPECT_EQ(d.size(), 16 + bytes.size());
        EXPECT_EQ(URLForKey(d, 1).absoluteString(), QString::fromUtf8(text));
        EXPECT_EQ(URLForKey(d, 1), given);

        ASSERT_TRUE(setURL(d, given, 1));
        EXPECT_EQ(stringDataForKey(d, 1), bytes);

        QByteArray list;
        ASSERT_TRUE(addURLs(list, {given, url("http://other/")}, 2));
        EXPECT_EQ(URLsForKey(list, 2), (QList<varno::URLValue>{given, url("http://other/")}));
        EXPECT_EQ(stringsForKey(list, 2).value(0), QString::fromUtf8(text));
    }
}

// A stored text that does not parse is no URL: the single reader gives the null URL and the list
// readers skip it, while the string readers and the counts still see the entry.
TEST(KeyedDataStrings, UnparsableStoredURLTextReadsAsNull)
{
    QByteArray d;
    ASSERT_TRUE(addString(d, QStringLiteral("http://Example.COM/a b"), 1));
    ASSERT_TRUE(addURLs(d, {url("HTTP://A.example/%7E"), varno::URLValue()}, 1));
    ASSERT_TRUE(addString(d, QStringLiteral("http://x:99999/"), 1));
    ASSERT_TRUE(addString(d, QStringLiteral("http://b\u00fccher.example/"), 1));
    ASSERT_TRUE(addURL(d, url("file:///B"), 1));

    EXPECT_TRUE(URLForKey(d, 1).isNull());
    EXPECT_TRUE(containsURLForKey(d, 1));
    EXPECT_EQ(stringForKey(d, 1), QStringLiteral("http://Example.COM/a b"));
    EXPECT_EQ(numberOfURLsForKey(d, 1), 6u); // the null URL left a zero-length entry
    EXPECT_EQ(URLsForKey(d, 1),
              (QList<varno::URLValue>{url("HTTP://A.example/%7E"), url("file:///B")}));
    Seen seen;
    EXPECT_EQ(handleURLsForKey(d, 1, collectURL, &seen), 2u);
    EXPECT_EQ(seen.strings,
              (QStringList{QStringLiteral("HTTP://A.example/%7E"), QStringLiteral("file:///B")}));

    // Nothing under the key: null as well.
    EXPECT_TRUE(URLForKey(d, 2).isNull());
    EXPECT_TRUE(URLsForKey(d, 2).isEmpty());
}

TEST(KeyedDataStrings, AsciiStringsReadBackAsStrings)
{
    QByteArray d;
    ASSERT_TRUE(addAsciiString(d, QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), 1));
    EXPECT_EQ(stringForKey(d, 1), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_EQ(d.size(), 16 + 36);
}

// ---- Walks over every entry -------------------------------------------------------------------

namespace {

struct Visit {
    quint32 tag;
    quint32 key;
    qptrdiff valueOffset;
    quint32 word; // the big-endian word at the value pointer
    friend bool operator==(const Visit&, const Visit&) = default;
};

struct VisitLog {
    const char* base;
    std::vector<Visit> visits;
};

bool recordVisit(quint32 tag, quint32 key, const char* value, void* context)
{
    auto* log = static_cast<VisitLog*>(context);
    log->visits.push_back({tag, key, value - log->base, qFromBigEndian<quint32>(value)});
    return key != 2;
}

bool removeKeyOne(quint32, quint32 key, void* context)
{
    ++*static_cast<int*>(context);
    return key == 1;
}

} // namespace

TEST(KeyedDataWalks, HandlerSeesEveryEntryWithItsValueField)
{
    // An undo snapshot: kind under 1, title under 2, one entry per record.
    QByteArray d;
    addUnsigned(d, fourCharCode("PRNT"), 1);
    addString(d, QStringLiteral("Move"), 2);
    addUnsigned(d, 500, 10);
    addUnsigned(d, 501, 10);
    addUnsigned(d, 0xCAFEF00D, 11);
    VisitLog log{d.constData(), {}};
    EXPECT_EQ(handleKeyedDataUsingHandler(d, recordVisit, &log), 4u);
    const std::vector<Visit> expected = {
        {kUnsignedTag, 1, 8, fourCharCode("PRNT")},
        {kStringTag, 2, 16 + 8, 4},
        {kUnsignedTag, 10, 36 + 8, 500},
        {kUnsignedTag, 10, 52 + 8, 501},
        {kUnsignedTag, 11, 68 + 8, 0xCAFEF00D},
    };
    EXPECT_EQ(log.visits, expected);
    EXPECT_EQ(handleKeyedDataUsingHandler(d, nullptr, nullptr), 0u);
}

TEST(KeyedDataWalks, RemoveByHandlerKeepsTheOthersInOrder)
{
    QByteArray d;
    addUnsigned(d, 1, 1);
    addString(d, QStringLiteral("keep"), 2);
    addDouble(d, 2.0, 1);
    addBool(d, 1, 3);
    addData(d, raw("xyz"), 1);
    int calls = 0;
    removeKeyedDataUsingHandler(d, removeKeyOne, &calls);
    EXPECT_EQ(calls, 5);
    QByteArray expected;
    addString(expected, QStringLiteral("keep"), 2);
    addBool(expected, 1, 3);
    EXPECT_EQ(d, expected);
    removeKeyedDataUsingHandler(d, nullptr, nullptr);
    EXPECT_EQ(d, expected);
}
