/*
 * Checks how charset labels become encoding numbers in two numberings, the Core Foundation (CF)
 * one and the string-encoding one, along with the string comparisons and number conversions that
 * go with them. Tables of input and expected number drive the parameterised tests, while null
 * input, logging and the conversions have plain ones. The string-encoding answer also depends on a
 * converter being there, so a label can succeed in one table and fail in the other. Reading is
 * tested apart, since it answers some labels differently.
 */
#include "Classes/text/CharsetNames.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct LabelCase {
    const char* label;
    CFStringEncoding cf;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LabelCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const LabelCase& c, std::ostream* os)
{
    *os << '"' << c.label << '"';
}

class CharsetLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(CharsetLabel, GivesItsCFEncoding)
{
    const QString label = QString::fromUtf8(GetParam().label);
    EXPECT_EQ(charset2CFStringEncoding(&label), GetParam().cf) << std::hex << GetParam().cf;
    EXPECT_EQ(varno::CFEncodingFromName(label), GetParam().cf);
}

// ISO 8859 numbers are 0x200 plus the part: part 10 gives 0x20A, part 16 gives 0x210. A Latin name
// need not match the part, as latin5 is part 9 (0x209) and latin9 is part 15 (0x20F). The Windows
// pages don't run in order either, with 1252 at 0x500 and 1250 at 0x501. Refusals matter as much
// as hits: en-us gives UTF-8 but en alone is invalid, and the long run of nines, too big for 64
// bits, must not wrap round to a known number.
INSTANTIATE_TEST_SUITE_P(
    Rules, CharsetLabel,
    ::testing::Values(
        // ISO 8859 by number, with its aliases and typos.
        LabelCase{"ISO-8859-1", 0x201}, LabelCase{"iso_8859-1:1987", 0x201},
        LabelCase{"ISO8859-1", 0x201}, LabelCase{"latin1", 0x201}, LabelCase{"iso-8859", 0x201},
        LabelCase{"iso-8591", 0x201}, LabelCase{"iso-88-591", 0x201},
        LabelCase{"iso-885-12-1", 0x201}, // 885121: a stray digit group ending in 1
        LabelCase{"ISO-8859-2", 0x202}, LabelCase{"iso-8858-2", 0x202},
        LabelCase{"ISO-8859-5", 0x205}, LabelCase{"ISO-8859-8", 0x208},
        LabelCase{"ISO-8859-9", 0x209}, LabelCase{"iso-8959-9", 0x209},
        LabelCase{"ISO-8859-10", 0x20A}, LabelCase{"ISO-8859-11", 0x20B},
        LabelCase{"ISO-8859-13", 0x20D}, LabelCase{"ISO-8859-15", 0x20F},
        LabelCase{"ISO-8859-16", 0x210}, LabelCase{"latin9", 0x20F}, LabelCase{"latin10", 0x210},
        LabelCase{"Latin-2", 0x202}, LabelCase{"latin5", 0x209}, LabelCase{"latin7", 0x20D},
        LabelCase{"asmo-708", 0x206},
        // DOS and Windows code pages.
        LabelCase{"cp437", 0x400}, LabelCase{"IBM850", 0x410}, LabelCase{"cp866", 0x41B},
        LabelCase{"cp874", 0x41D}, LabelCase{"cp932", 0x420}, LabelCase{"cp936", 0x421},
        LabelCase{"cp949", 0x422}, LabelCase{"cp950", 0x423}, LabelCase{"windows-1250", 0x501},
        LabelCase{"windows-1251", 0x502}, LabelCase{"windows-1252", 0x500},
        LabelCase{"cp1252", 0x500}, LabelCase{"windows-1258", 0x508},
        LabelCase{"windows-1361", 0x510},
        // 31 matches no number, then the "windows" prefix does.
        LabelCase{"windows-31j", 0x500},
        // Mac scripts.
        LabelCase{"x-mac-cyrillic", 7}, LabelCase{"mac-cyrillic", 7}, LabelCase{"macintosh", 0},
        LabelCase{"mac", 0}, LabelCase{"MacRoman", 0}, LabelCase{"x-mac-ce", 29},
        LabelCase{"x-mac-centraleurroman", 29}, LabelCase{"x-mac-chinesetrad", 2},
        LabelCase{"mac-ukrainian", 0x98}, LabelCase{"x-mac-japanese", 1},
        LabelCase{"mac-klingon", kCFStringEncodingInvalidId},
        // Unicode.
        LabelCase{"UTF-8", 0x08000100}, LabelCase{"utf8", 0x08000100},
        LabelCase{"unicode-1-1-utf-8", 0x08000100}, LabelCase{"uft-8", 0x08000100},
        LabelCase{"unicode", 0x08000100}, LabelCase{"UTF-16", 0x100}, LabelCase{"UTF-16LE", 0x100},
        LabelCase{"UTF-7", 0x600},
        // East Asian.
        LabelCase{"Shift_JIS", 0xA01}, LabelCase{"sjis", 0xA01}, LabelCase{"x-sjis", 0xA01},
        LabelCase{"EUC-JP", 0x920}, LabelCase{"x-euc-jp", 0x920}, LabelCase{"ISO-646", 0x920},
        LabelCase{"ISO-2022-JP", 0x820}, LabelCase{"ISO-2022-JP-1", 0x822},
        LabelCase{"ISO-2022-JP-2", 0x821}, LabelCase{"ISO-2022-JP-3", 0x823},
        LabelCase{"ISO-2022-KR", 0x820}, // 2022 is split only by the JP keys
        LabelCase{"GB2312", 0x930}, LabelCase{"hz-gb-2312", 0x930}, LabelCase{"GBK", 0x631},
        LabelCase{"EUC-CN", 0x930}, LabelCase{"EUC-TW", 0x931}, LabelCase{"Big5", 0xA03},
        LabelCase{"big5-hkscs", 0xA03}, LabelCase{"EUC-KR", 0x940},
        LabelCase{"ks_c_5601-1987", 0x640}, LabelCase{"KSC5601-92", 0x641},
        // Cyrillic and the Czech encodings of our own.
        LabelCase{"KOI8-R", 0xA02}, LabelCase{"KOI8-U", 0xA02}, LabelCase{"koi8-cs2", 0xA002},
        LabelCase{"CSN_369103", 0xA002}, LabelCase{"x-kam-cs", 0xA001}, LabelCase{"kam-cs", 0xA001},
        LabelCase{"kbkam", 0xA001},
        // Names, languages and rubbish.
        LabelCase{"US-ASCII", 0x600}, LabelCase{"ascii", 0x600}, LabelCase{"none", 0x600},
        LabelCase{"visual", 0x208}, LabelCase{"en-us", 0x08000100}, LabelCase{"en_GB", 0x08000100},
        LabelCase{"\"utf-8\"", 0x08000100}, LabelCase{"'windows-1251'", 0x502},
        LabelCase{"en", kCFStringEncodingInvalidId}, LabelCase{"de", kCFStringEncodingInvalidId},
        LabelCase{"auto", kCFStringEncodingInvalidId},
        LabelCase{"bogus", kCFStringEncodingInvalidId},
        LabelCase{"GB18030", kCFStringEncodingInvalidId},
        LabelCase{"99999999999999999999", kCFStringEncodingInvalidId}),
    zarotest::NumberedParamName());

// A null pointer and a pointer to a null QString are both refused. A plain TEST can reuse the name
// CharsetLabel because the parameterised tests register as Rules/CharsetLabel, so two fixture
// classes don't meet in one suite.
TEST(CharsetLabel, NullLabelIsInvalid)
{
    EXPECT_EQ(charset2CFStringEncoding(nullptr), kCFStringEncodingInvalidId);
    const QString null;
    EXPECT_EQ(charset2CFStringEncoding(&null), kCFStringEncodingInvalidId);
    EXPECT_EQ(charset2NSStringEncoding(nullptr), kStringEncodingInvalid);
}

// Names stand without the mac prefix: taking it off macintosh leaves intosh, and taking it off
// plain mac leaves the empty string, which is why both are Mac Roman.
struct MacCase {
    const char* name;
    CFStringEncoding cf;
};

void PrintTo(const MacCase& c, std::ostream* os)
{
    *os << '"' << c.name << '"';
}

class MacScriptName : public ::testing::TestWithParam<MacCase> {};

TEST_P(MacScriptName, GivesItsMacEncoding)
{
    const QString name = QString::fromUtf8(GetParam().name);
    EXPECT_EQ(macEncoding(&name), GetParam().cf);
}

// A prefix match wouldn't do for roman, since romanlatin1 (0xA04) and romanian (38) start with it
// too. The chinesetrad match is looser and succeeds inside xchinesetradx, while cyrillicx is
// refused. Case counts: Roman fails here although charset2CFStringEncoding accepts MacRoman, so
// callers have to pass lower case.
INSTANTIATE_TEST_SUITE_P(
    Names, MacScriptName,
    ::testing::Values(MacCase{"", 0}, MacCase{"roman", 0}, MacCase{"osroman", 0},
                      MacCase{"intosh", 0}, MacCase{"romanlatin1", 0xA04}, MacCase{"japanese", 1},
                      MacCase{"korean", 3}, MacCase{"arabic", 4}, MacCase{"hebrew", 5},
                      MacCase{"greek", 6}, MacCase{"cyrillic", 7}, MacCase{"devanagari", 9},
                      MacCase{"thai", 21}, MacCase{"tibetan", 26}, MacCase{"ce", 29},
                      MacCase{"vietnamese", 30}, MacCase{"extarabic", 31}, MacCase{"turkish", 35},
                      MacCase{"croatian", 36}, MacCase{"icelandic", 37}, MacCase{"romanian", 38},
                      MacCase{"celtic", 39}, MacCase{"gaelic", 40}, MacCase{"farsi", 0x8C},
                      MacCase{"ukrainian", 0x98}, MacCase{"inuit", 0xEC},
                      MacCase{"xchinesetradx", 2}, MacCase{"chinesesimp", 25},
                      MacCase{"centraleurroman", 29}, MacCase{"Roman", kCFStringEncodingInvalidId},
                      MacCase{"cyrillicx", kCFStringEncodingInvalidId}),
    zarotest::NumberedParamName());

// Null is treated like the empty name above and gives 0, a real encoding, not the invalid id that
// charset2CFStringEncoding returns for null.
TEST(MacScriptName, NullGivesMacRoman)
{
    EXPECT_EQ(macEncoding(nullptr), 0u);
}

struct NsCase {
    const char* label;
    // Where an encoding has neither a small number nor a named constant, this is its CF number
    // with the top bit set: KOI8-R, 0xA02, becomes 0x80000A02, and x-mac-ce, 29 or 0x1D, becomes
    // 0x8000001D. Two CF numbers can share one value, as Shift_JIS (0xA01) and cp932 (0x420) both
    // give 8.
    varno::StringEncoding ns;
};

void PrintTo(const NsCase& c, std::ostream* os)
{
    *os << '"' << c.label << '"';
}

class CharsetStringEncoding : public ::testing::TestWithParam<NsCase> {};

// A known label isn't enough here: ISO-2022-JP-3 has the CF number 0x823 in the first table, yet
// it is invalid for want of a converter. A change of converters can therefore alter these rows and
// leave the CF table as it is.
TEST_P(CharsetStringEncoding, GivesItsStringEncoding)
{
    const QString label = QString::fromUtf8(GetParam().label);
    EXPECT_EQ(charset2NSStringEncoding(&label), GetParam().ns) << std::hex << GetParam().ns;
    EXPECT_EQ(varno::NSEncodingFromName(label), GetParam().ns);
}

// Our own availability table: what ICU converts here.
INSTANTIATE_TEST_SUITE_P(
    Numbers, CharsetStringEncoding,
    ::testing::Values(
        NsCase{"us-ascii", 1}, NsCase{"euc-jp", 3}, NsCase{"utf-8", 4}, NsCase{"iso-8859-1", 5},
        NsCase{"Shift_JIS", 8}, NsCase{"cp932", 8}, NsCase{"iso-8859-2", 9}, NsCase{"utf-16", 10},
        NsCase{"windows-1251", 11}, NsCase{"windows-1252", 12}, NsCase{"windows-1253", 13},
        NsCase{"windows-1254", 14}, NsCase{"windows-1250", 15}, NsCase{"iso-2022-jp", 21},
        NsCase{"macintosh", 30}, NsCase{"koi8-r", 0x80000A02}, NsCase{"x-mac-cyrillic", 0x80000007},
        NsCase{"x-mac-ce", 0x8000001D}, NsCase{"big5", 0x80000A03}, NsCase{"gb2312", 0x80000930},
        NsCase{"gbk", 0x80000631}, NsCase{"euc-kr", 0x80000940}, NsCase{"iso-8859-15", 0x8000020F},
        NsCase{"cp866", 0x8000041B}, NsCase{"kam-cs", kStringEncodingKamenicky},
        NsCase{"koi8-cs2", kStringEncodingKOI8_CS2},
        // No converter here: Mac Japanese, Johab, ISO-2022-JP-3, Mac Tibetan.
        NsCase{"x-mac-japanese", kStringEncodingInvalid},
        NsCase{"windows-1361", kStringEncodingInvalid},
        NsCase{"iso-2022-jp-3", kStringEncodingInvalid},
        NsCase{"x-mac-tibetan", kStringEncodingInvalid},
        NsCase{"ISO-8859-16", kStringEncodingInvalid}),
    zarotest::NumberedParamName());

// Needs its own fixture although the rows are NsCase again. A TEST_P body runs for every
// instantiation of its fixture, so sharing one would also check these rows against the writers'
// table.
class ReadingEncoding : public ::testing::TestWithParam<NsCase> {};

// Reading follows browsers where they read a label otherwise; the writers'
// table answers stay as they are.
TEST_P(ReadingEncoding, IsTheBrowsersReading)
{
    const QString label = QString::fromUtf8(GetParam().label);
    EXPECT_EQ(varno::readingEncodingFromName(label), GetParam().ns) << std::hex << GetParam().ns;
}

// Wider encodings stand in for narrower ones: ISO-8859-1 and US-ASCII are read as windows-1252
// (12), and gb2312 as GBK (0x631, not 0x930). Other rows refine the table, which gives UTF-16LE
// the same CF number as UTF-16, takes windows-31j for windows-1252 and refuses GB18030. Plain
// utf-16 names no byte order and keeps 10.
INSTANTIATE_TEST_SUITE_P(
    Labels, ReadingEncoding,
    ::testing::Values(
        NsCase{"gb2312", 0x80000631}, NsCase{"GB_2312", 0x80000631}, NsCase{"euc-cn", 0x80000631},
        NsCase{"windows-31j", 8}, NsCase{"gb18030", 0x80000632}, NsCase{"GB18030", 0x80000632},
        NsCase{"tis-620", 0x8000041D}, NsCase{"koi8-u", 0x80000A08},
        NsCase{"big5-hkscs", 0x80000A06}, NsCase{"iso-8859-1", 12}, NsCase{"latin1", 12},
        NsCase{"us-ascii", 12}, NsCase{"utf-16be", kStringEncodingUTF16BigEndian},
        NsCase{"UTF-16LE", kStringEncodingUTF16LittleEndian},
        // Every other label as the table has it.
        NsCase{"utf-16", 10}, NsCase{"utf-8", 4}, NsCase{"Shift_JIS", 8}, NsCase{"iso-8859-2", 9},
        NsCase{"windows-1251", 11}, NsCase{"koi8-r", 0x80000A02}, NsCase{"big5", 0x80000A03},
        NsCase{"gbk", 0x80000631}, NsCase{"euc-jp", 3}, NsCase{"iso-8859-11", 0x8000020B},
        NsCase{"kam-cs", kStringEncodingKamenicky}, NsCase{"bogus", kStringEncodingInvalid},
        NsCase{"", kStringEncodingInvalid}),
    zarotest::NumberedParamName());

TEST(ReadingEncoding, WritersKeepTheTable)
{
    for (const char* label : {"gb2312", "iso-8859-1", "us-ascii", "koi8-u", "big5-hkscs"}) {
        const QString name = QString::fromLatin1(label);
        EXPECT_NE(varno::NSEncodingFromName(name), varno::readingEncodingFromName(name)) << label;
    }
    // The inequality above would still hold if the table's answer moved to some third number, so
    // two answers are pinned exactly.
    EXPECT_EQ(varno::NSEncodingFromName(QStringLiteral("gb2312")), 0x80000930u);
    EXPECT_EQ(varno::NSEncodingFromName(QStringLiteral("iso-8859-1")), 5u);
}

TEST(CharsetStringEncoding, UnknownLabelsAreLoggedOnce)
{
    struct {
        QString label;
        // False for labels refused without a message: auto in three spellings, a few single
        // characters, empty and null. Length doesn't decide it, since the one-letter label x is
        // logged.
        bool logged;
    } cases[] = {
        {QStringLiteral("bogus"), true},
        {QStringLiteral("en"), true},
        {QStringLiteral("x-mac-japanese"), true},
        {QStringLiteral("auto"), false},
        {QStringLiteral("AUTO"), false},
        {QStringLiteral("Auto"), false},
        {QStringLiteral("/"), false},
        {QStringLiteral("0"), false},
        {QStringLiteral("<"), false},
        {QStringLiteral(">"), false},
        {QStringLiteral(""), false},
        {QString(), false},
        {QStringLiteral("x"), true},
    };
    for (const auto& c : cases) {
        // Made anew in each pass and before the call, so count() covers this label alone and not
        // messages from earlier ones.
        zarotest::LogCapture log;
        // The result is the same for silent and logged labels, so only the log tells them apart.
        // x-mac-japanese is logged although it has a CF number, 1, because it has no converter.
        EXPECT_EQ(charset2NSStringEncoding(&c.label), kStringEncodingInvalid)
            << c.label.toStdString();
        EXPECT_EQ(log.count(), c.logged ? 1 : 0) << c.label.toStdString();
        if (c.logged) {
            EXPECT_TRUE(log.contains(QStringLiteral("Unknown/Unsupported encoding: ") + c.label));
        }
    }
}

TEST(CharsetStringEncoding, KnownLabelsLogNothing)
{
    zarotest::LogCapture log;
    const QString label = QStringLiteral("windows-1251");
    EXPECT_EQ(charset2NSStringEncoding(&label), 11u);
    EXPECT_EQ(log.count(), 0);
}

TEST(CharsetComparison, EqualStrings)
{
    // QStringLiteral("") is empty but not null, and the difference shows below: empty equals
    // itself, null doesn't. Both checks pass one address twice, so a shortcut on equal pointers
    // would break the null case.
    const QString a = QStringLiteral("abc"), b = QStringLiteral("abc"), c = QStringLiteral("abd"),
                  upper = QStringLiteral("ABC"), empty = QStringLiteral(""), null;
    EXPECT_TRUE(equalStrings(&a, &b));
    EXPECT_FALSE(equalStrings(&a, &c));
    EXPECT_FALSE(equalStrings(&a, &upper)); // literal, case-sensitive
    EXPECT_TRUE(equalStrings(&empty, &empty));
    EXPECT_FALSE(equalStrings(&a, &empty));
    EXPECT_FALSE(equalStrings(&null, &null));
    EXPECT_FALSE(equalStrings(nullptr, &a));
    EXPECT_FALSE(equalStrings(&a, nullptr));
}

// An empty b is never found, not even in an empty a. QString::contains finds an empty string, so
// putting it in place of this helper would change those rows.
TEST(CharsetComparison, ContainsSubstring)
{
    struct {
        QString a, b;
        bool expected;
    } cases[] = {
        {QStringLiteral("isolatin1"), QStringLiteral("latin"), true},
        {QStringLiteral("isolatin1"), QStringLiteral("LATIN"), false},
        {QStringLiteral("latin"), QStringLiteral("latin"), true},
        {QStringLiteral("latin"), QStringLiteral("latim"), false},
        {QStringLiteral("lat"), QStringLiteral("latin"), false},
        {QStringLiteral(""), QStringLiteral(""), false},
        {QStringLiteral("abc"), QStringLiteral(""), false},
        {QString(), QStringLiteral("a"), false},
        {QStringLiteral("a"), QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(containsSubstring(&c.a, &c.b), c.expected)
            << c.a.toStdString() << " / " << c.b.toStdString();
    EXPECT_FALSE(containsSubstring(nullptr, nullptr));
}

TEST(CharsetNumbers, CFAndStringEncodingsConvertBothWays)
{
    // Holds only pairs that survive the trip both ways. Shift_JIS, 0xA01, can't be one: it gives
    // 8, and 8 goes back to 0x420.
    struct {
        CFStringEncoding cf;
        varno::StringEncoding ns;
    } rows[] = {
        {0x600, 1},
        {0x920, 3},
        {0x08000100, 4},
        {0x201, 5},
        {0x420, 8},
        {0x100, 10},
        {0x502, 11},
        {0x500, 12},
        {0x501, 15},
        {0x820, 21},
        {0, 30},
        {0xA02, 0x80000A02},
        {0x10000100, kStringEncodingUTF16BigEndian},
        {0xA001, kStringEncodingKamenicky},
        {0xA002, kStringEncodingKOI8_CS2},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(varno::stringEncodingForCFStringEncoding(row.cf), row.ns) << std::hex << row.cf;
        EXPECT_EQ(varno::cfStringEncodingForStringEncoding(row.ns), row.cf) << std::hex << row.ns;
    }
    // Invalid maps to invalid in both directions, so a failed lookup is still recognisable after a
    // conversion.
    EXPECT_EQ(varno::stringEncodingForCFStringEncoding(kCFStringEncodingInvalidId),
              kStringEncodingInvalid);
    EXPECT_EQ(varno::cfStringEncodingForStringEncoding(kStringEncodingInvalid),
              kCFStringEncodingInvalidId);
    // Zero differs between the two sides: as a CF number it is Mac Roman and pairs with 30, as a
    // string encoding it stands for nothing.
    EXPECT_EQ(varno::cfStringEncodingForStringEncoding(0), kCFStringEncodingInvalidId);
}

// Availability goes by CF number, whatever the labels give: 0xA06 is available although the label
// big5-hkscs leads to 0xA03, and 1 is not, although x-mac-japanese leads to it.
TEST(CharsetNumbers, AvailabilityFollowsTheConverters)
{
    EXPECT_TRUE(varno::isCFStringEncodingAvailable(0x502));
    EXPECT_TRUE(varno::isCFStringEncodingAvailable(0xA06)); // Big5-HKSCS
    EXPECT_TRUE(varno::isCFStringEncodingAvailable(kCFStringEncodingKamenicky));
    EXPECT_FALSE(varno::isCFStringEncodingAvailable(1));     // Mac Japanese
    EXPECT_FALSE(varno::isCFStringEncodingAvailable(0xA09)); // Big5_E
    EXPECT_FALSE(varno::isCFStringEncodingAvailable(kCFStringEncodingInvalidId));
}

} // namespace
