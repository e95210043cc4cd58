// The byte layout: the format has no version field, so these bytes are what every file written
// so far holds, and what every reader must keep reading.

#include "KeyedDataTestSupport.h"

#include "platform/Dates.h"

#include <gtest/gtest.h>

#include <functional>

using namespace keyeddata;
using keyedtest::raw;

namespace {

struct LayoutCase {
    const char* name;
    std::function<bool(QByteArray&)> write;
    QByteArray bytes;
};

QDateTime unixDate(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

TEST(KeyedDataFormat, EntriesAreWrittenByteForByte)
{
    const LayoutCase cases[] = {
        {"undo snapshot kind",
         [](QByteArray& d) { return addUnsigned(d, fourCharCode("PRPT"), 1); },
         raw("ZRun"
             "\0\0\0\1"
             "PRPT"
             "\0\0\0\0")},
        {"four-letter title",
         [](QByteArray& d) { return addString(d, QStringLiteral("Note"), keyedtest::kTitle); },
         raw("ZRst"
             "TITL"
             "\0\0\0\4"
             "\0\0\0\0"
             "Note")},
        {"UTF-8 string", [](QByteArray& d) { return addString(d, QStringLiteral("h\u00e9"), 7); },
         raw("ZRst"
             "\0\0\0\7"
             "\0\0\0\3"
             "\0\0\0\0"
             "h\xc3\xa9")},
        {"data", [](QByteArray& d) { return addData(d, raw("\x01\x00\xff"), 0x01020304); },
         raw("ZRdt"
             "\x01\x02\x03\x04"
             "\0\0\0\3"
             "\0\0\0\0"
             "\x01\x00\xff")},
        {"bool byte as given", [](QByteArray& d) { return addBool(d, 2, 5); },
         raw("ZRbl"
             "\0\0\0\5"
             "\2\0\0\0"
             "\0\0\0\0")},
        {"double", [](QByteArray& d) { return addDouble(d, -0.25, 6); },
         raw("ZRdb"
             "\0\0\0\6"
             "\xbf\xd0\0\0"
             "\0\0\0\0")},
        {"float", [](QByteArray& d) { return addFloat(d, 1.0f, 6); },
         raw("ZRfl"
             "\0\0\0\6"
             "\x3f\x80\0\0"
             "\0\0\0\0")},
        {"signed", [](QByteArray& d) { return addSigned(d, -2, 0xFFFFFFFF); },
         raw("ZRsi"
             "\xff\xff\xff\xff"
             "\xff\xff\xff\xfe"
             "\0\0\0\0")},
        // 2009-02-13 23:31:30 UTC is 256260690 seconds after 2001-01-01.
        {"date",
         [](QByteArray& d) { return addDate(d, unixDate(1234567890), fourCharCode("CREA")); },
         raw("ZRda"
             "CREA"
             "\x41\xae\x8c\x74"
             "\xa4\0\0\0")},
        {"seconds as a date",
         [](QByteArray& d) {
             return addTimeIntervalSinceReferenceDate(d, 1.5, fourCharCode("MODI"));
         },
         raw("ZRda"
             "MODI"
             "\x3f\xf8\0\0"
             "\0\0\0\0")},
        {"ASCII string",
         [](QByteArray& d) {
             return addAsciiString(d, QStringLiteral("A-1"), fourCharCode("UUID"));
         },
         raw("ZRst"
             "UUID"
             "\0\0\0\3"
             "\0\0\0\0"
             "A-1")},
        {"URL text",
         [](QByteArray& d) {
             return addURL(d, varno::URLValue::URLWithString(QStringLiteral("http://x/y")),
                           fourCharCode("URL "));
         },
         raw("ZRst"
             "URL "
             "\0\0\0\12"
             "\0\0\0\0"
             "http://x/y")},
        {"empty string in a list", [](QByteArray& d) { return addStrings(d, {QString()}, 9); },
         raw("ZRst"
             "\0\0\0\11"
             "\0\0\0\0"
             "\0\0\0\0")},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray d;
        EXPECT_TRUE(c.write(d));
        EXPECT_EQ(d.toHex(' '), c.bytes.toHex(' '));
        EXPECT_TRUE(isValid(d));
    }
}

TEST(KeyedDataFormat, ValuesReadBackFromLiteralBytes)
{
    // Written by hand, as a big-endian host would have written them.
    const QByteArray d = raw("ZRda"
                             "CREA"
                             "\x41\xae\x8c\x74"
                             "\xa4\0\0\0"
                             "ZRdb"
                             "\0\0\0\1"
                             "\xbf\xd0\0\0"
                             "\0\0\0\0"
                             "ZRfl"
                             "\0\0\0\1"
                             "\x3f\x80\0\0"
                             "\xff\xff\xff\xff"
                             "ZRsi"
                             "\0\0\0\1"
                             "\xff\xff\xff\xfe"
                             "\0\0\0\0"
                             "ZRun"
                             "\0\0\0\1"
                             "\xde\xad\xbe\xef"
                             "\0\0\0\0"
                             "ZRbl"
                             "\0\0\0\1"
                             "\2\xff\xff\xff"
                             "\0\0\0\0"
                             "ZRst"
                             "\0\0\0\1"
                             "\0\0\0\5"
                             "\0\0\0\0"
                             "Zaro\xe2"
                             "ZRdt"
                             "\0\0\0\1"
                             "\0\0\0\2"
                             "\0\0\0\0"
                             "\0\1");
    ASSERT_TRUE(isValid(d));
    EXPECT_EQ(timeIntervalSinceReferenceDateForKey(d, fourCharCode("CREA")), 256260690.0);
    EXPECT_EQ(dateForKey(d, fourCharCode("CREA")), unixDate(1234567890));
    EXPECT_EQ(doubleForKey(d, 1), -0.25);
    // Readers never look at the bytes a tag does not use.
    EXPECT_EQ(floatForKey(d, 1), 1.0f);
    EXPECT_EQ(signedForKey(d, 1), -2);
    EXPECT_EQ(unsignedForKey(d, 1), 0xDEADBEEFu);
    EXPECT_EQ(boolForKey(d, 1), 2);
    // A lone lead byte is not UTF-8: no string, but the raw bytes are there.
    EXPECT_TRUE(stringForKey(d, 1).isNull());
    EXPECT_EQ(stringDataForKey(d, 1), raw("Zaro\xe2"));
    EXPECT_EQ(dataForKey(d, 1), raw("\0\1"));
}

TEST(KeyedDataFormat, EntriesFollowEachOtherWithoutGapOrAlignment)
{
    QByteArray d;
    addUnsigned(d, 1, 1);
    addString(d, QStringLiteral("hello"), 2);
    addBool(d, 1, 3);
    EXPECT_EQ(d.size(), 16 + 21 + 16);
    EXPECT_EQ(offsetOfUnsignedForKey(d, 1), 0u);
    EXPECT_EQ(offsetOfStringForKey(d, 2), 16u);
    EXPECT_EQ(offsetOfBoolForKey(d, 3), 37u); // an odd offset: headers are read unaligned
    EXPECT_EQ(boolForKey(d, 3), 1);
    EXPECT_EQ(d.mid(37, 4), QByteArray("ZRbl"));
}

TEST(KeyedDataFormat, OffsetsAnswerNotFoundOnAnEmptyBuffer)
{
    const QByteArray empty;
    using Offset = quint32 (*)(QByteArrayView, quint32);
    const Offset offsets[] = {offsetOfDataForKey,   offsetOfStringForKey,   offsetOfURLForKey,
                              offsetOfDateForKey,   offsetOfDoubleForKey,   offsetOfFloatForKey,
                              offsetOfSignedForKey, offsetOfUnsignedForKey, offsetOfBoolForKey};
    for (Offset offset : offsets)
        EXPECT_EQ(offset(empty, 1), 2147483647u);
    EXPECT_EQ(kNotFoundOffset, 2147483647u);
}

TEST(KeyedDataFormat, FourCharacterKeysReadAsTheirCharacters)
{
    EXPECT_EQ(fourCharCode("PRPT"), 0x50525054u);
    EXPECT_EQ(fourCharCode("PRNT"), 0x50524E54u);
    EXPECT_EQ(fourCharCode("URL "), 0x55524C20u);
}

TEST(KeyedDataFormat, DatesKeepTheirMillisecondsThroughTheDouble)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    QByteArray d;
    ASSERT_TRUE(addDate(d, date, 1));
    EXPECT_EQ(dateForKey(d, 1), date);
    EXPECT_DOUBLE_EQ(timeIntervalSinceReferenceDateForKey(d, 1),
                     platform::referenceSecondsFromDate(date));
}
