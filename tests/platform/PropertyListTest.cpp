#include "platform/PropertyList.h"
#include "platform/Dates.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPoint>
#include <QtCore/QUrl>
#include <QtCore/QXmlStreamReader>

#include <cmath>
#include <limits>

using platform::PropertyList;
using Format = platform::PropertyList::Format;
using zarotest::LogCapture;

namespace {

// A binary property list laid out by hand: objects in order, then the
// offset table and the trailer.
QByteArray binaryPlist(const QList<QByteArray>& objects, quint64 root = 0, int offsetSize = 1,
                       int refSize = 1)
{
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& o : objects) {
        offsets << quint64(out.size());
        out += o;
    }
    const quint64 table = quint64(out.size());
    for (quint64 off : offsets)
        for (int i = offsetSize - 1; i >= 0; --i)
            out.append(char((off >> (8 * i)) & 0xFF));
    QByteArray trailer(32, '\0');
    trailer[6] = char(offsetSize);
    trailer[7] = char(refSize);
    auto put = [&](int at, quint64 v) {
        for (int i = 0; i < 8; ++i)
            trailer[at + i] = char((v >> (56 - 8 * i)) & 0xFF);
    };
    put(8, quint64(objects.size()));
    put(16, root);
    put(24, table);
    return out + trailer;
}

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

QByteArray xmlPlist(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>\n";
}

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

QVariantMap sampleTree()
{
    return QVariantMap{
        {QStringLiteral("flag"), true},
        {QStringLiteral("off"), false},
        {QStringLiteral("count"), QVariant::fromValue(qint64(42))},
        {QStringLiteral("negative"), QVariant::fromValue(qint64(-5))},
        {QStringLiteral("min"), QVariant::fromValue(std::numeric_limits<qint64>::min())},
        {QStringLiteral("max"), QVariant::fromValue(std::numeric_limits<qint64>::max())},
        {QStringLiteral("umax"), QVariant::fromValue(std::numeric_limits<quint64>::max())},
        {QStringLiteral("real"), 2.5},
        {QStringLiteral("tiny"), 1e-300},
        {QStringLiteral("text"), QStringLiteral("Grüße, 日本, 😀 <&> \"'")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff zero", 8)},
        {QStringLiteral("nodata"), QByteArray()},
        {QStringLiteral("when"), utc(2019, 5, 17, 13, 45, 12)},
        {QStringLiteral("list"), QVariantList{QVariant::fromValue(qint64(1)), QStringLiteral("two"),
                                              QVariantList{}, QVariantMap{}}},
        {QStringLiteral("nested"),
         QVariantMap{{QStringLiteral("deeper"),
                      QVariantMap{{QStringLiteral("x"), QVariant::fromValue(qint64(-1))}}}}},
    };
}

// Equal values and, all the way down, equal types.
void expectSameTree(const QVariant& actual, const QVariant& expected, const QString& path = {})
{
    SCOPED_TRACE(path.toStdString());
    // Property lists have one string type: a null string reads back empty.
    if (expected.metaType().id() == QMetaType::QString) {
        ASSERT_EQ(actual.metaType().id(), QMetaType::QString);
        EXPECT_EQ(actual.toString(), expected.toString());
        return;
    }
    ASSERT_EQ(actual.metaType().id(), expected.metaType().id())
        << actual.typeName() << " vs " << expected.typeName();
    if (expected.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap a = actual.toMap(), e = expected.toMap();
        ASSERT_EQ(a.keys(), e.keys());
        for (auto it = e.cbegin(); it != e.cend(); ++it)
            expectSameTree(a.value(it.key()), it.value(), path + QLatin1Char('/') + it.key());
    } else if (expected.metaType().id() == QMetaType::QVariantList) {
        const QVariantList a = actual.toList(), e = expected.toList();
        ASSERT_EQ(a.size(), e.size());
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSameTree(a[i], e[i], path + QLatin1Char('/') + QString::number(i));
    } else {
        EXPECT_EQ(actual, expected);
    }
}

} // namespace

class PropertyListFormats : public ::testing::TestWithParam<Format> {};

TEST_P(PropertyListFormats, TreeRoundTripsWithItsTypes)
{
    const QVariantMap tree = sampleTree();
    const QByteArray data = PropertyList::write(tree, GetParam());
    ASSERT_FALSE(data.isEmpty());
    Format detected = GetParam() == Format::Xml ? Format::Binary : Format::Xml;
    LogCapture log;
    const QVariant back = PropertyList::read(data, &detected);
    EXPECT_EQ(detected, GetParam());
    EXPECT_EQ(log.count(), 0) << log.lines().join('\n').toStdString();
    expectSameTree(back, tree);
}

TEST_P(PropertyListFormats, WidensWritableTypes)
{
    // Narrower and other container types read back as the plist's own.
    const QVariantMap in{
        {QStringLiteral("int"), int(-7)},
        {QStringLiteral("uint"), uint(7)},
        {QStringLiteral("float"), 0.5f},
        {QStringLiteral("hash"), QVariantHash{{QStringLiteral("k"), QStringLiteral("v")}}},
        {QStringLiteral("strings"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("day"), QDate(2024, 2, 29)},
    };
    const QVariant back = PropertyList::read(PropertyList::write(in, GetParam()));
    const QVariantMap expected{
        {QStringLiteral("int"), QVariant::fromValue(qint64(-7))},
        {QStringLiteral("uint"), QVariant::fromValue(qint64(7))},
        {QStringLiteral("float"), 0.5},
        {QStringLiteral("hash"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}},
        {QStringLiteral("strings"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("day"), utc(2024, 2, 29)},
    };
    expectSameTree(back, expected);
}

TEST_P(PropertyListFormats, DatesFarFromTheReferenceDate)
{
    // Beyond the +-2^31 seconds the library's date accessors can carry.
    const QVariantList dates{utc(4001, 1, 1), utc(1900, 1, 1, 12), utc(1969, 7, 20, 20, 17, 40),
                             utc(2069, 1, 19, 3, 14, 8), utc(2001, 1, 1)};
    expectSameTree(PropertyList::read(PropertyList::write(dates, GetParam())), dates);
}

TEST_P(PropertyListFormats, ScalarRoots)
{
    for (const QVariant& v : {QVariant(true), QVariant::fromValue(qint64(-3)),
                              QVariant(QStringLiteral("only")), QVariant(QByteArray("b"))})
        expectSameTree(PropertyList::read(PropertyList::write(v, GetParam())), v);
}

TEST_P(PropertyListFormats, SpecialReals)
{
    const QVariant back = PropertyList::read(
        PropertyList::write(QVariantList{std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN(), 0.1},
                            GetParam()));
    const QVariantList l = back.toList();
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[0].toDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(l[1].toDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(l[2].toDouble()));
    EXPECT_EQ(l[3].toDouble(), 0.1);
}

TEST_P(PropertyListFormats, ControlCharactersInStrings)
{
    const QString s = QStringLiteral("tab\there\x01\x1f end");
    expectSameTree(PropertyList::read(PropertyList::write(s, GetParam())), s);
}

TEST_P(PropertyListFormats, WhatIsWrittenReadsBack)
{
    const struct {
        const char* name;
        QVariant value;
    } cases[] = {
        {"carriage return", QStringLiteral("one\rtwo\r\nthree\r")},
        {"carriage return in a key",
         QVariantMap{{QStringLiteral("a\rb"), QVariant::fromValue(qint64(1))}}},
        {"noncharacter U+FFFE", QString(QStringLiteral("a") + QChar(0xFFFE) + QStringLiteral("b"))},
        {"noncharacter U+FFFF", QString(QChar(0xFFFF))},
        {"both noncharacters in a key",
         QVariantMap{{QString(QChar(0xFFFF)) + QChar(0xFFFE), QStringLiteral("v")}}},
        {"negative zero", -0.0},
        {"year 999", utc(999, 12, 31, 23, 59, 59)},
        {"year 1", utc(1, 1, 1)},
        {"year 100", utc(100, 6, 15, 12)},
        {"year 9999", utc(9999, 12, 31, 23, 59, 59)},
        {"year 12000", utc(12000, 1, 1)},
        {"1 BC", utc(-1, 12, 31, 12)},
        {"5 BC", utc(-5, 2, 28)},
        {"dates in a list", QVariantList{utc(45, 3, 15), utc(2020, 1, 2), utc(999, 1, 1)}},
        {"keyed-archive UID", QVariant::fromValue(platform::PropertyListUid{7})},
        {"UIDs in a tree",
         QVariantMap{{QStringLiteral("$top"),
                      QVariantMap{{QStringLiteral("root"),
                                   QVariant::fromValue(platform::PropertyListUid{1})}}},
                     {QStringLiteral("$objects"),
                      QVariantList{QStringLiteral("$null"),
                                   QVariant::fromValue(platform::PropertyListUid{4294967295u})}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = PropertyList::write(c.value, GetParam());
        ASSERT_FALSE(data.isEmpty());
        LogCapture log;
        const QVariant back = PropertyList::read(data);
        EXPECT_EQ(log.count(), 0) << log.lines().join('\n').toStdString();
        expectSameTree(back, c.value);
        if (c.value.typeId() == QMetaType::Double) {
            EXPECT_EQ(std::signbit(back.toDouble()), std::signbit(c.value.toDouble()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, PropertyListFormats, ::testing::Values(Format::Xml, Format::Binary),
                         [](const auto& info) {
                             return info.param == Format::Xml ? "Xml" : "Binary";
                         });

TEST(PropertyList, BinaryDatesKeepMilliseconds)
{
    // Before the reference date the library reports the fraction unsigned.
    const QVariantList dates{utc(2000, 12, 31, 23, 59, 55, 500), utc(2000, 12, 31, 23, 59, 59, 999),
                             utc(2001, 1, 1, 0, 0, 0, 250), utc(2023, 3, 4, 5, 6, 7, 890)};
    expectSameTree(PropertyList::read(PropertyList::write(dates, Format::Binary)), dates);
}

TEST(PropertyList, XmlIntegersAtTheEdgesOfTheRange)
{
    const QVariant v = PropertyList::read(
        xmlPlist("<array><integer>-5</integer><integer>18446744073709551615</integer>"
                 "<integer>-9223372036854775808</integer><integer>9223372036854775807</integer>"
                 "<integer>9223372036854775808</integer><integer> 12 </integer>"
                 "<integer>0x1F</integer><integer>010</integer><integer>-007</integer>"
                 "<integer>+0</integer></array>"));
    expectSameTree(v, QVariantList{QVariant::fromValue(qint64(-5)),
                                   QVariant::fromValue(std::numeric_limits<quint64>::max()),
                                   QVariant::fromValue(std::numeric_limits<qint64>::min()),
                                   QVariant::fromValue(std::numeric_limits<qint64>::max()),
                                   QVariant::fromValue(quint64(9223372036854775808ull)),
                                   QVariant::fromValue(qint64(12)), QVariant::fromValue(qint64(31)),
                                   // Leading zeros are decimal, not octal.
                                   QVariant::fromValue(qint64(10)), QVariant::fromValue(qint64(-7)),
                                   QVariant::fromValue(qint64(0))});
    const QByteArray xml = PropertyList::write(QVariant::fromValue(qint64(-5)), Format::Xml);
    EXPECT_TRUE(xml.contains("<integer>-5</integer>")) << xml.constData();
}

TEST(PropertyList, XmlDatesOfEveryYearForm)
{
    // Four digits or more, a sign before the year 1 (ISO 8601's year 0 is
    // 1 BC), and the unpadded years earlier versions wrote; a duplicate key
    // keeps the last value for dates too.
    const QVariant v = PropertyList::read(
        xmlPlist("<dict><key>a</key><date>0999-12-31T23:59:59Z</date><key>b</key>"
                 "<date>999-12-31T23:59:59Z</date><key>c</key><date>0000-06-01T00:00:00Z</date>"
                 "<key>d</key><date>-0004-01-01T00:00:00Z</date><key>e</key>"
                 "<date>12000-01-01T00:00:00Z</date><key>a</key><date>0042-01-01T00:00:00Z</date>"
                 "<key>f</key><date> 2020-01-02T03:04:05.75Z </date></dict>"));
    expectSameTree(v, QVariantMap{{QStringLiteral("a"), utc(42, 1, 1)},
                                  {QStringLiteral("b"), utc(999, 12, 31, 23, 59, 59)},
                                  {QStringLiteral("c"), utc(-1, 6, 1)},
                                  {QStringLiteral("d"), utc(-5, 1, 1)},
                                  {QStringLiteral("e"), utc(12000, 1, 1)},
                                  {QStringLiteral("f"), utc(2020, 1, 2, 3, 4, 5)}});
    // A date that only a comment mentions again still reads.
    expectSameTree(PropertyList::read(xmlPlist("<!-- <date>x</date> --><array>"
                                               "<date>2020-01-02T03:04:05Z</date></array>")),
                   QVariantList{utc(2020, 1, 2, 3, 4, 5)});
}

TEST(PropertyList, XmlDuplicateKeyKeepsTheLastValue)
{
    const QVariant v = PropertyList::read(
        xmlPlist("<dict><key>b</key><integer>010</integer><key>a</key><integer>2</integer>"
                 "<key>b</key><integer>3</integer><key>c</key><array><integer>4</integer>"
                 "</array></dict>"));
    expectSameTree(
        v, QVariantMap{{QStringLiteral("a"), QVariant::fromValue(qint64(2))},
                       {QStringLiteral("b"), QVariant::fromValue(qint64(3))},
                       {QStringLiteral("c"), QVariantList{QVariant::fromValue(qint64(4))}}});
}

TEST(PropertyList, BinaryIntegersOfEveryWidth)
{
    // 1, 2, 4 and 8 byte integers (8 signed), and 16 bytes for unsigned 64-bit.
    const QByteArray data = binaryPlist(
        {bytes({0xA5, 1, 2, 3, 4, 5}), bytes({0x10, 0xFF}), bytes({0x11, 0xFF, 0xFE}),
         bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF}),
         bytes({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB}),
         bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB})});
    expectSameTree(
        PropertyList::read(data),
        QVariantList{QVariant::fromValue(qint64(255)), QVariant::fromValue(qint64(65534)),
                     QVariant::fromValue(qint64(4294967295)), QVariant::fromValue(qint64(-5)),
                     QVariant::fromValue(quint64(18446744073709551611ull))});
}

TEST(PropertyList, ReadsXmlFromOtherWriters)
{
    const QByteArray text =
        xmlPlist("\n<!-- written by hand -->\n<dict>\n"
                 "  <key>name</key><string><![CDATA[a<b]]>&amp;&#x41;&#66;</string>\n"
                 "  <key>empty</key><string/>\n"
                 "  <key>when</key><date>2020-01-02T03:04:05Z</date>\n"
                 "  <key>blob</key><data>\n  aGVs\n  bG8=\n  </data>\n"
                 "  <key>yes</key><true/>\n"
                 "  <key>r</key><real>1e5</real>\n"
                 "</dict>\n");
    expectSameTree(PropertyList::read(text),
                   QVariantMap{{QStringLiteral("name"), QStringLiteral("a<b&AB")},
                               {QStringLiteral("empty"), QString()},
                               {QStringLiteral("when"), utc(2020, 1, 2, 3, 4, 5)},
                               {QStringLiteral("blob"), QByteArray("hello")},
                               {QStringLiteral("yes"), true},
                               {QStringLiteral("r"), 1e5}});
}

TEST(PropertyList, KeyedArchiveUidStaysAUid)
{
    using platform::PropertyListUid;
    // A UID and, beside it, a dictionary that merely looks like the XML spelling of one.
    const QByteArray binary =
        binaryPlist({bytes({0xA2, 1, 2}), bytes({0x80, 7}), bytes({0xD1, 3, 4}),
                     bytes({0x56, 'C', 'F', '$', 'U', 'I', 'D'}), bytes({0x10, 9})});
    const QVariant v = PropertyList::read(binary);
    const QVariantList expected{
        QVariant::fromValue(PropertyListUid{7}),
        QVariantMap{{QStringLiteral("CF$UID"), QVariant::fromValue(qint64(9))}}};
    expectSameTree(v, expected);
    // Binary to value to binary keeps the UID object.
    const QByteArray again = PropertyList::write(v, Format::Binary);
    EXPECT_TRUE(again.contains(bytes({0x80, 7})));
    expectSameTree(PropertyList::read(again), expected);

    // XML spells a UID as a one-key dictionary, and that spelling reads as a UID.
    const QByteArray xml =
        PropertyList::write(QVariant::fromValue(PropertyListUid{7}), Format::Xml);
    EXPECT_TRUE(xml.contains("<key>CF$UID</key>")) << xml.constData();
    expectSameTree(PropertyList::read(xmlPlist("<array><dict><key>CF$UID</key><integer>3</integer>"
                                               "</dict><dict><key>CF$UID</key><string>3</string>"
                                               "</dict></array>")),
                   QVariantList{QVariant::fromValue(PropertyListUid{3}),
                                QVariantMap{{QStringLiteral("CF$UID"), QStringLiteral("3")}}});
}

TEST(PropertyList, CarriageReturnIsWrittenAsAReference)
{
    // Any XML reader turns a raw carriage return into a line feed.
    const QByteArray xml =
        PropertyList::write(QVariantMap{{QStringLiteral("k\r"), QStringLiteral("a\rb")}});
    EXPECT_FALSE(xml.contains('\r'));
    EXPECT_TRUE(xml.contains("<string>a&#13;b</string>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<key>k&#13;</key>")) << xml.constData();
    QXmlStreamReader reader(xml);
    QStringList texts;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            (reader.name() == QLatin1String("key") || reader.name() == QLatin1String("string")))
            texts << reader.readElementText();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("k\r"), QStringLiteral("a\rb")}));
}

TEST(PropertyList, AnIntegerBeyond64BitsCostsOnlyItsValue)
{
    const QVariant uintMax = QVariant::fromValue(std::numeric_limits<quint64>::max());
    const QVariant intMin = QVariant::fromValue(std::numeric_limits<qint64>::min());
    const struct {
        const char* name;
        QByteArray data;
        QVariant expected; // the odd value, read as the nearest one that fits
        bool logged;
    } cases[] = {
        {"xml 2^64",
         xmlPlist("<array><integer>18446744073709551616</integer>"
                  "<string>rest</string></array>"),
         uintMax, true},
        {"xml huge",
         xmlPlist("<array><integer>99999999999999999999999</integer>"
                  "<string>rest</string></array>"),
         uintMax, true},
        {"xml huge hex",
         xmlPlist("<array><integer>0x1FFFFFFFFFFFFFFFF</integer>"
                  "<string>rest</string></array>"),
         uintMax, true},
        {"xml -2^64",
         xmlPlist("<array><integer>-18446744073709551616</integer>"
                  "<string>rest</string></array>"),
         intMin, true},
        {"xml just below the signed range",
         xmlPlist("<array><integer>-9223372036854775809</integer><string>rest</string></array>"),
         intMin, true},
        {"binary 2^64",
         binaryPlist({bytes({0xA2, 1, 2}),
                      bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}),
                      bytes({0x54, 'r', 'e', 's', 't'})}),
         uintMax, true},
        {"binary -2^64",
         binaryPlist(
             {bytes({0xA2, 1, 2}),
              bytes({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}),
              bytes({0x54, 'r', 'e', 's', 't'})}),
         intMin, true},
        {"binary -5 in sixteen bytes",
         binaryPlist({bytes({0xA2, 1, 2}),
                      bytes({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0xFF, 0xFF, 0xFF, 0xFF, 0xFB}),
                      bytes({0x54, 'r', 'e', 's', 't'})}),
         QVariant::fromValue(qint64(-5)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const QVariant v = PropertyList::read(c.data);
        expectSameTree(v, QVariantList{c.expected, QStringLiteral("rest")});
        EXPECT_EQ(log.count(), c.logged ? 1 : 0) << log.lines().join('\n').toStdString();
        if (c.logged && log.count() == 1) {
            EXPECT_TRUE(log.lines().first().contains(QLatin1String("64 bits")))
                << log.lines().first().toStdString();
        }
    }
}

TEST(PropertyList, SharedObjectsAreCopied)
{
    // One string referenced three times, as a writer that uniques values does.
    const QVariant v = PropertyList::read(binaryPlist(
        {bytes({0xD1, 1, 2}), bytes({0x51, 'k'}), bytes({0xA2, 3, 3}), bytes({0x51, 'k'})}));
    expectSameTree(v, QVariantMap{{QStringLiteral("k"),
                                   QVariantList{QStringLiteral("k"), QStringLiteral("k")}}});
}

struct DamagedCase {
    const char* name;
    QByteArray data;
    const char* reason; // a fragment of the log line
};

void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PropertyListDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(PropertyListDamaged, ReadsAsNullWithOneLogLine)
{
    LogCapture log;
    const QVariant v = PropertyList::read(GetParam().data);
    EXPECT_FALSE(v.isValid());
    ASSERT_EQ(log.count(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.lines().first().contains(QLatin1String(GetParam().reason)))
        << log.lines().first().toStdString();
}

namespace {

QByteArray validBinary()
{
    return PropertyList::write(sampleTree(), Format::Binary);
}

QByteArray withTrailerField(QByteArray data, int at, quint64 value, int width = 8)
{
    const qsizetype t = data.size() - 32;
    for (int i = 0; i < width; ++i)
        data[t + at + i] = char((value >> (8 * (width - 1 - i))) & 0xFF);
    return data;
}

QByteArray chain(int depth)
{
    // Arrays each holding the next: deep enough to exhaust libplist's stack.
    QList<QByteArray> objects;
    for (int i = 0; i < depth - 1; ++i) {
        const quint32 next = quint32(i + 1);
        objects << bytes({0xA1, int(next >> 24), int((next >> 16) & 0xFF), int((next >> 8) & 0xFF),
                          int(next & 0xFF)});
    }
    objects << bytes({0x10, 1});
    return binaryPlist(objects, 0, 4, 4);
}

QByteArray sharedBomb()
{
    // 40 arrays, each holding the next twice: 2^40 nodes once copied out.
    QList<QByteArray> objects;
    for (int i = 0; i < 39; ++i)
        objects << bytes({0xA2, i + 1, i + 1});
    objects << bytes({0x10, 1});
    return binaryPlist(objects);
}

QByteArray corrupt(QByteArray data, qsizetype at, char value)
{
    data[at] = value;
    return data;
}

const DamagedCase damagedCases[] = {
    {"Empty", QByteArray(), "no data"},
    {"RandomBytes", QByteArray("\x13\x9a\xfe\x00\x42garbage\x01", 13), "line 1"},
    {"MagicOnly", QByteArray("bplist00"), "too short"},
    {"BinaryCutInHalf", validBinary().left(validBinary().size() / 2), "Cannot read property list"},
    {"BinaryWithoutTrailer", validBinary().chopped(32), "Cannot read property list"},
    {"UnknownBinaryVersion", QByteArray("bplist15") + validBinary().mid(8), "unsupported binary"},
    {"TableOffsetPastEnd", withTrailerField(validBinary(), 24, 1u << 30), "offset table"},
    {"TableOffsetInHeader", withTrailerField(validBinary(), 24, 3), "offset table"},
    {"ObjectCountTooLarge", withTrailerField(validBinary(), 8, quint64(1) << 60), "object count"},
    {"NoObjects", withTrailerField(validBinary(), 8, 0), "object count"},
    {"RootMissing", withTrailerField(validBinary(), 16, 100000), "root object"},
    {"ZeroReferenceSize", withTrailerField(validBinary(), 7, 0, 1), "sizes"},
    {"NineByteOffsets", withTrailerField(validBinary(), 6, 9, 1), "sizes"},
    {"OffsetOutsideObjects", binaryPlist({bytes({0x10, 5})}).replace(10, 1, "\xF0"),
     "outside the object area"},
    {"StringPastTable", binaryPlist({bytes({0x5F, 0x10, 0x7F, 'a'})}), "runs past"},
    {"ArrayOfHugeCount",
     binaryPlist({bytes({0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}),
     "runs past"},
    {"ReferenceToMissingObject", binaryPlist({bytes({0xA1, 9})}), "missing object"},
    {"ArrayHoldsItself", binaryPlist({bytes({0xA1, 0})}), "contains itself"},
    {"TwoArraysHoldEachOther", binaryPlist({bytes({0xA1, 1}), bytes({0xA1, 0})}),
     "contains itself"},
    {"DictionaryKeyNotString",
     binaryPlist({bytes({0xD1, 1, 2}), bytes({0x10, 5}), bytes({0x10, 6})}), "not a string"},
    {"NullObject", binaryPlist({bytes({0xA1, 1}), bytes({0x00})}), "unknown type 0x00"},
    {"UnknownType", binaryPlist({bytes({0x70})}), "unknown type 0x70"},
    {"ShortDate", binaryPlist({bytes({0x32, 0, 0, 0, 0})}), "unknown type 0x32"},
    {"DeepBinaryChain", chain(100000), "nested deeper"},
    {"SharedReferenceBomb", sharedBomb(), "too many"},
    {"XmlUnterminated", xmlPlist("<dict><key>a</key><string>b</string>").chopped(9), "line"},
    {"XmlNotAPlist", QByteArray("<?xml version=\"1.0\"?><html><body/></html>"), "<html>"},
    {"XmlNoValue", xmlPlist(""), "incomplete <plist>"},
    {"XmlTwoValues", xmlPlist("<true/><false/>"), "<false> inside <plist>"},
    {"XmlUnknownElement", xmlPlist("<array><bogus/></array>"), "<bogus> inside <array>"},
    {"XmlIntegerText", xmlPlist("<integer>abc</integer>"), "malformed <integer>"},
    {"XmlRealText", xmlPlist("<real>one</real>"), "malformed <real>"},
    {"XmlBogusDate", xmlPlist("<date>yesterday</date>"), "malformed <date>"},
    {"XmlImpossibleDate", xmlPlist("<date>2021-02-30T00:00:00Z</date>"), "malformed <date>"},
    {"XmlBadBase64", xmlPlist("<data>!!!!</data>"), "malformed <data>"},
    {"XmlKeyWithoutValue", xmlPlist("<dict><key>a</key></dict>"), "incomplete <dict>"},
    {"XmlValueWithoutKey", xmlPlist("<dict><string>a</string></dict>"), "<string> inside <dict>"},
    {"XmlKeyInArray", xmlPlist("<array><key>k</key></array>"), "<key> inside <array>"},
    {"XmlTextInDict", xmlPlist("<dict>stray</dict>"), "text inside <dict>"},
    {"XmlNulCharacter", xmlPlist(QByteArray("<string>a\0b</string>", 20)), "NUL"},
    {"XmlNulReference", xmlPlist("<string>a&#0;b</string>"), "line"},
    {"BinaryNulInString", binaryPlist({bytes({0x53, 'a', 0, 'b'})}), "NUL"},
    {"BinaryNulInUtf16Key", binaryPlist({bytes({0xD1, 1, 2}), bytes({0x61, 0, 0}), bytes({0x09})}),
     "NUL"},
    {"XmlUnknownEntity", xmlPlist("<string>&bogus;</string>"), "bogus"},
    {"XmlDeep",
     xmlPlist(QByteArray("<array>").repeated(100000) + QByteArray("</array>").repeated(100000)),
     "nested deeper"},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(, PropertyListDamaged, ::testing::ValuesIn(damagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PropertyList, EveryTruncationOfABinaryListIsRefused)
{
    const QByteArray full = validBinary();
    for (qsizetype n = 0; n < full.size(); ++n) {
        LogCapture log;
        EXPECT_FALSE(PropertyList::read(full.left(n)).isValid()) << "length " << n;
        EXPECT_EQ(log.count(), 1) << "length " << n;
    }
}

TEST(PropertyList, EveryTruncationOfAnXmlListIsRefused)
{
    const QByteArray full = PropertyList::write(sampleTree(), Format::Xml);
    const qsizetype end = full.lastIndexOf("</plist>");
    for (qsizetype n = 0; n < end + 7; n += 3) {
        LogCapture log;
        EXPECT_FALSE(PropertyList::read(full.left(n)).isValid()) << "length " << n;
        EXPECT_EQ(log.count(), 1) << "length " << n;
    }
}

TEST(PropertyList, CorruptedBytesNeverCrash)
{
    // Every byte of a binary list set to a few telling values: the result is
    // either a tree or null with one log line. A tree logs only when a
    // corrupted byte widened its sixteen-byte integer beyond 64 bits.
    const QByteArray full = validBinary();
    for (qsizetype i = 0; i < full.size(); ++i) {
        for (char c : {char(0x00), char(0xFF), char(0x7F), char(0x0F), char(0xD5)}) {
            LogCapture log;
            const QVariant v = PropertyList::read(corrupt(full, i, c));
            if (!v.isValid()) {
                EXPECT_EQ(log.count(), 1) << "byte " << i;
            } else {
                for (const QString& line : log.lines())
                    EXPECT_TRUE(line.contains(QLatin1String("does not fit in 64 bits")))
                        << "byte " << i << ": " << line.toStdString();
                EXPECT_LE(log.count(), 1) << "byte " << i;
            }
        }
    }
}

TEST(PropertyList, UnwritableValuesGiveNothingAndOneLogLine)
{
    const struct {
        const char* name;
        QVariant value;
        const char* reason;
    } cases[] = {
        {"null", QVariant(), "null value"},
        {"point", QVariant(QPoint(1, 2)), "QPoint"},
        {"nestedUrl",
         QVariantMap{
             {QStringLiteral("a"), QVariantList{1, QUrl(QStringLiteral("https://example.org"))}}},
         "QUrl"},
        {"invalidDate", QVariant(QDateTime()), "invalid date"},
        {"nulInString", QVariant(QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))),
         "NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (Format f : {Format::Xml, Format::Binary}) {
            LogCapture log;
            EXPECT_TRUE(PropertyList::write(c.value, f).isEmpty());
            ASSERT_EQ(log.count(), 1);
            EXPECT_TRUE(log.lines().first().contains(QLatin1String(c.reason)))
                << log.lines().first().toStdString();
        }
        LogCapture quiet;
        QString reason;
        EXPECT_FALSE(PropertyList::canWrite(c.value, &reason));
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
        EXPECT_EQ(quiet.count(), 0);
    }
    EXPECT_TRUE(PropertyList::canWrite(sampleTree()));
}

TEST(PropertyList, TooDeepToWrite)
{
    QVariant v = QVariant::fromValue(qint64(1));
    for (int i = 0; i < 600; ++i)
        v = QVariantList{v};
    LogCapture log;
    EXPECT_TRUE(PropertyList::write(v, Format::Binary).isEmpty());
    EXPECT_EQ(log.count(), 1);
}

class PropertyListFiles : public zarotest::ScratchDirTest {};

TEST_F(PropertyListFiles, WriteAndReadBothForms)
{
    for (Format f : {Format::Xml, Format::Binary}) {
        const QString p = path(f == Format::Xml ? "tree.plist" : "tree.bplist");
        ASSERT_TRUE(PropertyList::writeFile(sampleTree(), p, f));
        Format detected = f == Format::Xml ? Format::Binary : Format::Xml;
        expectSameTree(PropertyList::readFile(p, &detected), sampleTree());
        EXPECT_EQ(detected, f);
    }
}

TEST_F(PropertyListFiles, MissingFileIsNullWithOneLogLine)
{
    LogCapture log;
    EXPECT_FALSE(PropertyList::readFile(path("absent.plist")).isValid());
    ASSERT_EQ(log.count(), 1);
    EXPECT_TRUE(log.lines().first().contains(path("absent.plist")));
}

TEST_F(PropertyListFiles, DamagedFileNamesThePath)
{
    const QString p = writeFixture("cut.plist", validBinary().left(60));
    LogCapture log;
    EXPECT_FALSE(PropertyList::readFile(p).isValid());
    ASSERT_EQ(log.count(), 1);
    EXPECT_TRUE(log.lines().first().contains(p));
}

TEST_F(PropertyListFiles, FailedWriteKeepsTheOldFile)
{
    const QString p = path("keep.plist");
    ASSERT_TRUE(PropertyList::writeFile(QVariantMap{{QStringLiteral("v"), 1}}, p));
    const QByteArray before = [&] {
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    LogCapture log;
    EXPECT_FALSE(PropertyList::writeFile(QVariantMap{{QStringLiteral("v"), QPoint()}}, p));
    EXPECT_EQ(log.count(), 1);
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // Replacing it leaves no temporary file behind.
    ASSERT_TRUE(PropertyList::writeFile(QVariantMap{{QStringLiteral("v"), 2}}, p));
    EXPECT_EQ(QDir(path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.plist")});
    EXPECT_EQ(PropertyList::readFile(p).toMap().value(QStringLiteral("v")).toInt(), 2);
}

TEST_F(PropertyListFiles, WriteIntoMissingFolderFails)
{
    LogCapture log;
    EXPECT_FALSE(PropertyList::writeFile(true, path("no/such/folder/x.plist")));
    ASSERT_EQ(log.count(), 1);
    EXPECT_TRUE(log.lines().first().contains(QLatin1String("x.plist")));
}
