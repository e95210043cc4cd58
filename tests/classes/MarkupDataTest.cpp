/*
 * Checks how markup bytes become text and how text becomes bytes again. Reading has to weigh a
 * byte-order mark, the charset sent with the page, the one declared in it and a default; writing
 * follows the declaration or falls back to ASCII with entities. The tests start with the helpers
 * that find a charset in a header or a page, go on to decoding, the Czech tables and writing, and
 * end with files and property lists. Much of it is table-driven: a case struct, a PrintTo for
 * failure messages, and one test body run for each row.
 */
#include "Classes/markup/MarkupData.h"

#include "Classes/text/CharsetNames.h"
#include "Classes/text/StringEncodings.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

namespace {

// Reads up to the first zero unit, so the text itself cannot contain one.
QString u16(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Stops at the first zero byte. Data with zero bytes in it, such as UTF-16, must be built with
// QByteArray(data, size) instead.
QByteArray bytes(const char* data)
{
    return QByteArray(data);
}

QByteArray readFixture(const char* name)
{
    QFile file(zarotest::testDataPath(QStringLiteral("charset/") + QLatin1String(name)));
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one. If opening fails, the test is already marked as failed and goes on with
    // empty data.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// ICU's own reading, as an oracle independent of the reader.
QString icuDecode(const char* converterName, const QByteArray& data)
{
    // ICU passes the error code along: it must start as zero, and a call that finds a failure in
    // it does nothing. One check at the end therefore covers the conversion.
    UErrorCode err = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(converterName, &err);
    EXPECT_TRUE(U_SUCCESS(err));
    // Two UTF-16 units for each input byte, plus some slack; for three bytes that is 22 units. The
    // call returns the units really written, and the text is cut to that.
    QString text(data.size() * 2 + 16, Qt::Uninitialized);
    const int32_t n =
        ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                      data.constData(), int32_t(data.size()), &err);
    ucnv_close(converter);
    EXPECT_TRUE(U_SUCCESS(err));
    text.truncate(n);
    return text;
}

// ---- Header fields ----------------------------------------------------------

struct FieldCase {
    const char16_t* text;
    // In upper case; the lower-case row finds nothing.
    const char16_t* name;
    // The one character that is stripped as a quotation mark around the value.
    char16_t quote;
    bool tolerant;
    const char16_t* expected; // nullptr: no value
};

// GoogleTest finds this overload by the argument's type and uses it to show the row in a failure
// message instead of its raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << u16(c.text).toStdString() << " [" << u16(c.name).toStdString()
        << (c.tolerant ? "] tolerant" : "] exact");
}

class HeaderField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(HeaderField, ReadsTheValue)
{
    const FieldCase& c = GetParam();
    const QString text = u16(c.text), name = u16(c.name);
    // The name goes in as UTF-16 units with a separate length, in step with name, which has to
    // outlive the call.
    const QString value =
        _copyOfAttributeOfString(&text, reinterpret_cast<const unichar*>(name.utf16()),
                                 long(name.size()), c.quote, c.tolerant);
    // A null QString compares equal to an empty one, so rows without a value must test isNull().
    // The row "form; name=;" expects an empty string instead.
    if (c.expected)
        EXPECT_EQ(value, u16(c.expected));
    else
        EXPECT_TRUE(value.isNull()) << value.toStdString();
}

// With ' as the quote, "utf-8" keeps its double quotes, while 'koi8-r' loses its single ones even
// when the closing one is absent. An empty quoted value does not end the search: "charset='';
// charset=big5" gives big5. The tolerant flag shows in "5;url= next.html": with it the value is
// "next.html", without it the leading space stays. Field names match regardless of case in the
// text, and "xcharset=abc" is found as well.
INSTANTIATE_TEST_SUITE_P(
    Fields, HeaderField,
    ::testing::Values(
        FieldCase{u"text/html; charset=\"utf-8\"", u"CHARSET", u'\'', true, u"\"utf-8\""},
        FieldCase{u"text/html; charset=utf-8", u"CHARSET", u'\'', true, u"utf-8"},
        FieldCase{u"text/html; CharSet = utf-8 ; x=y", u"CHARSET", u'\'', true, u"utf-8"},
        FieldCase{u"text/html;charset='koi8-r'", u"CHARSET", u'\'', true, u"koi8-r"},
        FieldCase{u"text/html; charset='koi8-r", u"CHARSET", u'\'', true, u"koi8-r"},
        FieldCase{u"text/html; charset=''; charset=big5", u"CHARSET", u'\'', true, u"big5"},
        FieldCase{u"text/html; xcharset=abc", u"CHARSET", u'\'', true, u"abc"},
        FieldCase{u"text/html; charset=;x", u"CHARSET", u'\'', true, u";x"},
        FieldCase{u"text/html; charset=", u"CHARSET", u'\'', true, nullptr},
        FieldCase{u"text/html; charset=   ", u"CHARSET", u'\'', true, nullptr},
        FieldCase{u"text/html; charset utf-8", u"CHARSET", u'\'', true, nullptr},
        FieldCase{u"text/html; charset=utf-8", u"charset", u'\'', true, nullptr},
        FieldCase{u"CHARSET", u"CHARSET", u'\'', true, nullptr},
        FieldCase{u"5; URL=next.html", u"URL", u'\'', true, u"next.html"},
        FieldCase{u"5;url= next.html", u"URL", u'\'', true, u"next.html"},
        FieldCase{u"5;url= next.html", u"URL", u'\'', false, u" next.html"},
        FieldCase{u"form; name=a b; c", u"NAME", u'\'', false, u"a b"},
        FieldCase{u"form; name=", u"NAME", u'\'', false, nullptr},
        FieldCase{u"form; name=;", u"NAME", u'\'', false, u""},
        FieldCase{u"form-data; name=\"file\"; filename=\"a.txt\"", u"NAME", u'"', false, u"file"},
        FieldCase{u"form-data; filename=\"a b.txt\"", u"FILENAME", u'"', false, u"a b.txt"}),
    zarotest::NumberedParamName());

// A null text, a null name and a length of zero must each give null, and so must the null and the
// empty name in headerFieldNamed.
TEST(HeaderField, NullAndEmptyArguments)
{
    const QString text = QStringLiteral("charset=utf-8");
    const unichar name[] = {'C', 'H', 'A', 'R', 'S', 'E', 'T'};
    EXPECT_TRUE(_copyOfAttributeOfString(nullptr, name, 7, '\'', true).isNull());
    EXPECT_TRUE(_copyOfAttributeOfString(&text, nullptr, 7, '\'', true).isNull());
    EXPECT_TRUE(_copyOfAttributeOfString(&text, name, 0, '\'', true).isNull());
    EXPECT_TRUE(varno::headerFieldNamed(text, QString()).isNull());
    EXPECT_TRUE(varno::headerFieldNamed(text, QStringLiteral("")).isNull());
    EXPECT_TRUE(varno::headerFieldNamed(QString(), QStringLiteral("CHARSET")).isNull());
}

TEST(HeaderField, NamedForms)
{
    // The double quotes stay in the charset's name. headerEncoding, in the next check, still
    // resolves the same header to UTF-8.
    EXPECT_EQ(varno::headerCharset(QStringLiteral("text/html; charset=\"utf-8\"")),
              QStringLiteral("\"utf-8\""));
    EXPECT_EQ(varno::headerEncoding(QStringLiteral("text/html; charset=\"utf-8\"")),
              kStringEncodingUTF8);
    EXPECT_EQ(varno::headerRefresh(QStringLiteral("5; URL=next.html")),
              QStringLiteral("next.html"));
    EXPECT_TRUE(
        varno::headerFieldNamed(QStringLiteral("text/html; charset=x"), QStringLiteral("charset"))
            .isNull());
    // Here single quotes are stripped and the space inside them is kept.
    EXPECT_EQ(varno::headerFieldNamed(QStringLiteral("a; NAME='x y'; b"), QStringLiteral("NAME")),
              QStringLiteral("x y"));
    // Created just before the call so that it counts only that call's messages: a header without a
    // charset is ordinary input and must not be logged.
    zarotest::LogCapture log;
    EXPECT_EQ(varno::headerEncoding(QStringLiteral("text/html")), kStringEncodingInvalid);
    EXPECT_EQ(log.count(), 0);
}

// ---- Declared charset -------------------------------------------------------

struct DeclarationCase {
    const char16_t* text;
    const char16_t* charset;
};

void PrintTo(const DeclarationCase& c, std::ostream* os)
{
    *os << u16(c.text).toStdString();
}

class DeclaredCharset : public ::testing::TestWithParam<DeclarationCase> {};

// In a string comparison null equals empty, so an expected u"" accepts either and just means that
// no charset was found.
TEST_P(DeclaredCharset, IsFound)
{
    EXPECT_EQ(varno::markupCharset(u16(GetParam().text)), u16(GetParam().charset));
}

// The search ends at the body tag, so a meta tag after it is not used, but a text without a body
// is searched to its end. Comments, closing tags and xml-stylesheet do not count. A declaration
// without a charset does not stop the search: the XML line with only a version is passed over and
// big5 is found in the meta tag. Entities in the value are decoded: &#105; is "i", which gives
// iso-8859-1.
INSTANTIATE_TEST_SUITE_P(
    Documents, DeclaredCharset,
    ::testing::Values(
        DeclarationCase{u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                        u"charset=windows-1250\"></head>",
                        u"windows-1250"},
        DeclarationCase{u"<meta charset=\"utf-8\">", u"utf-8"},
        DeclarationCase{u"<META CHARSET=koi8-r>", u"koi8-r"},
        DeclarationCase{u"<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><root/>", u"ISO-8859-2"},
        DeclarationCase{u"<?XML ENCODING='x-mac-ce'?>", u"x-mac-ce"},
        DeclarationCase{u"<?xml version=\"1.0\"?><meta charset=\"big5\">", u"big5"},
        DeclarationCase{u"<meta name=\"a\" content=\"b\"><meta charset=\"big5\">", u"big5"},
        DeclarationCase{u"<meta charset=\"&#105;so-8859-1\">", u"iso-8859-1"},
        DeclarationCase{u"<html><body><meta charset=\"koi8-r\"></body>", u""},
        DeclarationCase{u"<html><BODY onload=x()>", u""},
        DeclarationCase{u"</meta charset=utf-8>", u""},
        DeclarationCase{u"<!-- <meta charset=\"utf-8\"> -->", u""},
        DeclarationCase{u"<?xml-stylesheet encoding=\"x\"?>", u""},
        DeclarationCase{u"<meta charset=\"\">", u""},
        DeclarationCase{u"plain text without markup", u""}, DeclarationCase{u"", u""},
        // Without a body the whole text is searched.
        DeclarationCase{u"<p>text</p><p>more</p><meta charset=\"gbk\">", u"gbk"}),
    zarotest::NumberedParamName());

TEST(DeclaredCharset, EncodingOfTheDeclaration)
{
    EXPECT_EQ(varno::markupEncoding(QStringLiteral("<meta charset=windows-1251>")),
              kStringEncodingWindowsCP1251);
    // A page without a declaration gives the invalid encoding, not a default; choosing one is left
    // to the caller.
    EXPECT_EQ(varno::markupEncoding(QStringLiteral("<p>none</p>")), kStringEncodingInvalid);
    EXPECT_TRUE(varno::markupCharset(QString()).isNull());
}

// ---- Reading ----------------------------------------------------------------

struct FixtureCase {
    const char* file;
    // The charset name sent along with the page, as opposed to the one declared inside it.
    const char* transport; // nullptr: none
    varno::StringEncoding defaultEncoding;
    const char16_t* expected; // a part of the text
};

void PrintTo(const FixtureCase& c, std::ostream* os)
{
    *os << c.file << " via " << (c.transport ? c.transport : "-") << " default "
        << c.defaultEncoding;
}

class MarkupFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(MarkupFixture, ReadsTheRightText)
{
    const FixtureCase& c = GetParam();
    const QByteArray data = readFixture(c.file);
    const QString name = c.transport ? QString::fromLatin1(c.transport) : QString();
    const QString text = varno::stringWithMarkupData(data, name, c.defaultEncoding, QString());
    EXPECT_TRUE(text.contains(u16(c.expected))) << text.toStdString();
    // U+FFFD stands for bytes that could not be read. The check catches a wrong charset even when
    // the expected part happens to come out right.
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    EXPECT_FALSE(text.startsWith(QChar(0xFEFF))) << "the byte-order mark is not text";
}

// The same page is read under several transport names and defaults. The windows-1250 page sent as
// UTF-8 must follow its own declaration. The pages with a byte-order mark must follow the mark,
// against a wrong meta tag as well as a wrong transport name. "<html><head>" in the UTF-16 row can
// only match if two bytes were joined into each character; read as windows-1252, zero characters
// would stand between the letters.
INSTANTIATE_TEST_SUITE_P(
    Pages, MarkupFixture,
    ::testing::Values(
        FixtureCase{"windows-1251.html", nullptr, 5,
                    u"Съешь же ещё этих мягких французских булок."},
        FixtureCase{"windows-1251.html", nullptr, 5, u"<title>Пример</title>"},
        FixtureCase{"windows-1251.html", "windows-1251", 4, u"мягких"},
        FixtureCase{"windows-1250.html", nullptr, 5, u"Příliš žluťoučký kůň úpěl ďábelské ódy."},
        FixtureCase{"windows-1250.html", "UTF-8", 5, u"Příliš žluťoučký kůň"},
        FixtureCase{"windows-1250.html", nullptr, 4, u"ďábelské"},
        FixtureCase{"shift_jis.html", nullptr, 5, u"いろはにほへと 日本語のページ"},
        FixtureCase{"shift_jis.html", "Shift_JIS", 5, u"日本語のページ"},
        FixtureCase{"koi8-r.html", nullptr, 12, u"Привет, мир"},
        FixtureCase{"iso-8859-1.xml", nullptr, 4, u"<note>café crème</note>"},
        FixtureCase{"utf-16le-bom.html", nullptr, 5, u"Grüße, мир, 世界"},
        FixtureCase{"utf-16le-bom.html", "windows-1252", 5, u"<html><head>"},
        FixtureCase{"utf-8-bom-wrong-meta.html", nullptr, 5, u"Příliš žluťoučký kůň"},
        FixtureCase{"utf-8-bom-wrong-meta.html", "iso-8859-1", 15, u"Příliš žluťoučký kůň"}),
    zarotest::NumberedParamName());

struct ReadCase {
    const char* what;
    // Held as a byte array with its own length, because some rows contain zero bytes.
    QByteArray data;
    const char* transport;
    varno::StringEncoding defaultEncoding;
    QString expected;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.what;
}

class MarkupReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MarkupReading, ChoosesTheCharset)
{
    const ReadCase& c = GetParam();
    const QString name = c.transport ? QString::fromLatin1(c.transport) : QString();
    const QString text = varno::stringWithMarkupData(c.data, name, c.defaultEncoding, QString());
    // Compares the whole text, so a lost, doubled or replaced character anywhere shows up.
    EXPECT_EQ(text, c.expected) << text.toStdString();
}

// The declaration is part of the text that comes back, so the expected strings have to begin with
// it.
const QString kLatin1Meta = QStringLiteral("<meta charset=\"iso-8859-1\">");

// Where charsets disagree, the reading with fewer bad units wins, but only a named transport
// competes. The bytes p F8 ED li 9A are damaged as UTF-8 and whole as windows-1250, so a declared
// utf-8 loses to a transport of windows-1250; with only a default beside it, the declaration stays
// and U+FFFD appears. When bytes declared as Latin-1 are valid UTF-8, C3 A9 becomes é if UTF-8 was
// sent, and Ã© if it was not. In the UTF-16BE row, FE FF is the mark, 00 61 is a and 04 3F is п.
INSTANTIATE_TEST_SUITE_P(
    Rules, MarkupReading,
    ::testing::Values(
        ReadCase{"no declaration, no name: the default", bytes("caf\xE9"), nullptr, 5,
                 u16(u"café")},
        ReadCase{"no declaration, damaged default", bytes("caf\xE9"), nullptr, 4,
                 u16(u"caf\uFFFD")},
        ReadCase{"UTF-8 sent, Latin-1 declared, UTF-8 bytes: UTF-8",
                 bytes("<meta charset=\"iso-8859-1\">caf\xC3\xA9"), "utf-8", 12,
                 kLatin1Meta + u16(u"café")},
        ReadCase{"UTF-8 sent, Latin-1 declared, Latin-1 bytes: Latin-1",
                 bytes("<meta charset=\"iso-8859-1\">caf\xE9"), "utf-8", 12,
                 kLatin1Meta + u16(u"café")},
        ReadCase{"UTF-8 default (not named), Latin-1 declared: the declaration",
                 bytes("<meta charset=\"iso-8859-1\">caf\xC3\xA9"), nullptr, 4,
                 kLatin1Meta + u16(u"cafÃ©")},
        ReadCase{"declared charset with fewer bad units wins",
                 bytes("<meta charset=\"windows-1250\">p\xF8\xEDli\x9A"), "utf-8", 12,
                 QStringLiteral("<meta charset=\"windows-1250\">") + u16(u"příliš")},
        ReadCase{"transport with fewer bad units wins when named",
                 bytes("<meta charset=\"utf-8\">p\xF8\xEDli\x9A"), "windows-1250", 5,
                 QStringLiteral("<meta charset=\"utf-8\">") + u16(u"příliš")},
        ReadCase{"a default does not win against the declaration",
                 bytes("<meta charset=\"utf-8\">p\xF8"), nullptr, 15,
                 QStringLiteral("<meta charset=\"utf-8\">") + u16(u"p\uFFFD")},
        ReadCase{"UTF-8 page declared as windows-1251 stays UTF-8",
                 bytes("<meta charset=\"windows-1251\">\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5"
                       "\xD1\x82"),
                 "UTF-8", 5, QStringLiteral("<meta charset=\"windows-1251\">") + u16(u"Привет")},
        ReadCase{"windows-1251 page sent as UTF-8",
                 bytes("<meta charset=\"windows-1251\">\xCF\xF0\xE8\xE2\xE5\xF2"), "UTF-8", 5,
                 QStringLiteral("<meta charset=\"windows-1251\">") + u16(u"Привет")},
        ReadCase{"a meta tag in the body is not looked at",
                 bytes("<html><body><meta charset=\"windows-1251\">\xE0"), nullptr, 5,
                 QStringLiteral("<html><body><meta charset=\"windows-1251\">") + u16(u"à")},
        ReadCase{"an XML declaration before the body is used",
                 bytes("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xE0</a>"), nullptr, 5,
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>") +
                     u16(u"а") + QStringLiteral("</a>")},
        ReadCase{"an unknown transport name is ignored", bytes("caf\xE9"), "bogus", 5,
                 u16(u"café")},
        ReadCase{"an unknown declared charset leaves the first reading",
                 bytes("<meta charset=\"x-bogus\">caf\xE9"), nullptr, 5,
                 QStringLiteral("<meta charset=\"x-bogus\">") + u16(u"café")},
        ReadCase{"ASCII declared: the first reading", bytes("<meta charset=\"us-ascii\">\xE9"),
                 nullptr, 5, QStringLiteral("<meta charset=\"us-ascii\">") + u16(u"é")},
        ReadCase{"a declared UTF-16 on 8-bit bytes reads as UTF-8",
                 bytes("<meta charset=\"utf-16\">caf\xC3\xA9"), nullptr, 5,
                 QStringLiteral("<meta charset=\"utf-16\">") + u16(u"café")},
        ReadCase{"Big5 declared", bytes("<meta charset=\"big5\">\xA4\xA4\xA4\xE5"), nullptr, 5,
                 QStringLiteral("<meta charset=\"big5\">") + u16(u"中文")},
        ReadCase{"Kamenický declared", bytes("<meta charset=\"x-kam-cs\">\x80\x87\xA0"), nullptr, 5,
                 QStringLiteral("<meta charset=\"x-kam-cs\">") + u16(u"Ččá")},
        ReadCase{"KOI8-CS2 declared", bytes("<meta charset=\"koi8-cs2\">\xE3\xC3\xC7"), nullptr, 5,
                 QStringLiteral("<meta charset=\"koi8-cs2\">") + u16(u"Ččch")},
        ReadCase{"a byte-order mark beats the transport",
                 bytes("\xEF\xBB\xBF<meta charset=\"windows-1250\">\xC5\x99"), "windows-1250", 5,
                 QStringLiteral("<meta charset=\"windows-1250\">") + u16(u"ř")},
        ReadCase{"UTF-16BE with its mark", QByteArray("\xFE\xFF\0a\x04\x3F", 6), nullptr, 5,
                 u16(u"aп")},
        ReadCase{"only a byte-order mark", bytes("\xEF\xBB\xBF"), nullptr, 5, QString()},
        ReadCase{"truncated UTF-8 sequence", bytes("abc\xE2\x82"), "utf-8", 5, u16(u"abc\uFFFD")},
        ReadCase{"stray UTF-8 byte",
                 bytes("a\xFF"
                       "b"),
                 "utf-8", 5, u16(u"a\uFFFDb")},
        ReadCase{"odd UTF-16 byte count", QByteArray("a\0b", 3), "utf-16le", 5, u16(u"a\uFFFD")},
        // Without a byte-order mark the label's order holds; plain UTF-16 is
        // big-endian, whatever the host's order.
        ReadCase{"UTF-16BE labelled, no mark", QByteArray("\0<\0p\0>", 6), "utf-16be", 5,
                 u16(u"<p>")},
        ReadCase{"UTF-16LE labelled, no mark", QByteArray("<\0p\0>\0", 6), "utf-16le", 5,
                 u16(u"<p>")},
        ReadCase{"UTF-16 labelled, no mark", QByteArray("\0<\0p\0>", 6), "UTF-16", 5, u16(u"<p>")},
        ReadCase{"UTF-16 by default, no mark", QByteArray("\0<\0p\0>", 6), nullptr,
                 kStringEncodingUnicode, u16(u"<p>")},
        ReadCase{"UTF-32 by default, no mark", QByteArray("\0\0\0<\0\0\0p", 8), nullptr,
                 kStringEncodingUTF32, u16(u"<p")},
        // Labels read as browsers read them.
        ReadCase{"GBK characters labelled gb2312", bytes("\x86\xb4\x88\xd2\xe9\x46"), "gb2312", 5,
                 u16(u"喆堃镕")},
        ReadCase{"GBK characters declared gb2312",
                 bytes("<meta charset=\"gb2312\">\x86\xb4\x88\xd2\xe9\x46"), nullptr, 5,
                 QStringLiteral("<meta charset=\"gb2312\">") + u16(u"喆堃镕")},
        ReadCase{"windows-31j is Windows Shift_JIS", bytes("\x93\xfa\x96\x7b\x81\x60"),
                 "windows-31j", 5, u16(u"日本～")},
        ReadCase{"gb18030 four-byte sequences", bytes("\x81\x30\x89\x38\x95\x32\x82\x36"),
                 "gb18030", 5, u16(u"ß\U00020000")},
        ReadCase{"tis-620 is windows-874", bytes("\xA1\x96"), "tis-620", 5, u16(u"ก–")},
        ReadCase{"koi8-u", bytes("\xA4\xA6"), "koi8-u", 5, u16(u"єі")},
        ReadCase{"big5-hkscs", bytes("\xA4\xA4\x9D\xEF"), "big5-hkscs", 5, u16(u"中嘅")},
        ReadCase{"iso-8859-1 bytes 0x80-0x9F", bytes("\x80 \x96 \x9F \xE9"), "iso-8859-1", 4,
                 u16(u"€ – Ÿ é")},
        ReadCase{"us-ascii bytes 0x80-0x9F", bytes("\x93q\x94"), "us-ascii", 4, u16(u"“q”")},
        ReadCase{"Latin-1 declared, Windows bytes", bytes("<meta charset=\"iso-8859-1\">\x93q\x94"),
                 nullptr, 4, kLatin1Meta + u16(u"“q”")},
        ReadCase{"UTF-16LE labelled, declared plain UTF-16",
                 QByteArray("<\0m\0e\0t\0a\0 \0c\0h\0a\0r\0s\0e\0t\0=\0u\0t\0f\0-\0"
                            "1\0"
                            "6\0>\0\xE9\0",
                            44),
                 "utf-16le", 5, u16(u"<meta charset=utf-16>é")},
        ReadCase{"truncated Shift_JIS", bytes("\x93\xfa\x96"), "shift_jis", 5, u16(u"日\uFFFD")}),
    zarotest::ParamName());

// A null byte array and an empty one are treated alike, and the three ways of calling agree. The
// result is the empty string and not null, which is kept for failed reading.
TEST(MarkupReading, EmptyDataIsTheEmptyString)
{
    EXPECT_TRUE(isSameString(varno::stringWithMarkupData(QByteArray(), 5), emptyString));
    EXPECT_TRUE(isSameString(
        varno::stringWithMarkupData(QByteArray(""), QStringLiteral("utf-8"), 4, QString()),
        emptyString));
    EXPECT_TRUE(isSameString(varno::stringWithMarkupDataContentType(QByteArray(), QString(), 5),
                             emptyString));
}

// The unknown name must cost nothing but a log line: the byte E9 is still read with the default
// and gives é.
TEST(MarkupReading, UnknownLabelIsLoggedAndIgnored)
{
    zarotest::LogCapture log;
    EXPECT_EQ(varno::stringWithMarkupData(bytes("x\xE9"), QStringLiteral("bogus"), 5, QString()),
              u16(u"xé"));
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown/Unsupported encoding: bogus")));
}

// Null tells the caller that no charset could be applied at all, unlike the empty string that
// empty data gives.
TEST(MarkupReading, NoUsableEncodingGivesNull)
{
    // Mac Japanese has no converter here; the default names the same.
    const varno::StringEncoding macJapanese = 0x80000001;
    EXPECT_TRUE(varno::stringWithMarkupData(bytes("abc"), macJapanese).isNull());
}

// The same six bytes are Cyrillic or accented Latin letters depending on the header alone. A
// content type without a charset acts like no content type.
TEST(MarkupReading, ContentTypeNamesTheTransportCharset)
{
    const QByteArray data = bytes("\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(varno::stringWithMarkupDataContentType(
                  data, QStringLiteral("text/html; charset=windows-1251"), 5),
              u16(u"Привет"));
    EXPECT_EQ(varno::stringWithMarkupDataContentType(data, QString(), 5), u16(u"Ïðèâåò"));
    EXPECT_EQ(varno::stringWithMarkupDataContentType(data, QStringLiteral("text/html"), 5),
              u16(u"Ïðèâåò"));
}

TEST(MarkupReading, OutputLongerThanTheInputIsNotCut)
{
    // SCSU: a window on plane 1, then one byte per supplementary character
    // (two UTF-16 units each).
    QByteArray data("\x0B\x00\x00", 3);
    // Each byte from 0x80 to 0xE3 selects one character in the window and becomes two units. 203
    // bytes of input thus give 400 units, more than a buffer sized by the byte count would hold.
    for (int i = 0; i < 200; ++i)
        data.append(char(0x80 + i % 100));
    const QString expected = icuDecode("SCSU", data);
    // Guards the purpose of the test: if the text were not longer than the data, an output cut at
    // the input's length would go unnoticed.
    ASSERT_GT(expected.size(), data.size());
    const varno::StringEncoding scsu = 0x80000000u | kTextEncodingSCSU;
    EXPECT_EQ(varno::stringWithMarkupData(data, scsu), expected);
}

TEST(MarkupReading, LongPagesDecodeAcrossPieces)
{
    // Over 3 MB of two-, three- and four-byte sequences, so piece
    // boundaries fall inside characters.
    QByteArray data;
    // é, 日, 😀 and x take 2, 3, 4 and 1 bytes, 10 in all. As 10 divides no power of two, cuts at
    // such sizes fall inside a unit: a cut at 1048576 would lie 6 bytes into one, within 😀.
    const QByteArray unit = QString(u16(u"é日😀x")).toUtf8();
    while (data.size() < 3 * 1024 * 1024 + 7)
        data.append(unit);
    const QString text = varno::stringWithMarkupData(data, QStringLiteral("utf-8"), 5, QString());
    // Qt's own decoder, given the data in one call, serves as the reference.
    EXPECT_EQ(text, QString::fromUtf8(data));
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));
}

// Tests for survival and for an answer, not for the right text: random bytes have no right
// reading.
TEST(MarkupReading, RandomBytesNeverFail)
{
    const char* prefixes[] = {"",
                              "<meta charset=\"windows-1251\">",
                              "<meta charset=\"big5\">",
                              "<meta charset=\"shift_jis\">",
                              "<meta charset=\"utf-16\">",
                              "<meta charset=\"x-kam-cs\">",
                              "<meta charset=\"koi8-cs2\">",
                              "<?xml encoding=\"euc-kr\"?>",
                              "<meta content=\"text/html; charset=",
                              "\xFF\xFE",
                              "\xEF\xBB\xBF"};
    const char* names[] = {nullptr, "utf-8", "iso-2022-jp", "utf-16", "gb2312", "bogus"};
    // The fixed seed makes the sequence the same in each run, so the round number in a failure
    // message is enough to reproduce it. An added or removed draw changes all the following
    // rounds.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 1500; ++round) {
        // The prefixes steer the random bytes into different decoders, into an unfinished
        // declaration, or behind a byte-order mark.
        QByteArray data(prefixes[random.bounded(int(std::size(prefixes)))]);
        const int length = random.bounded(200);
        for (int i = 0; i < length; ++i)
            data.append(char(random.bounded(256)));
        // An exact-size copy, so a read past the end is caught by the sanitizer.
        const QByteArray exact(data.constData(), data.size());
        const char* name = names[random.bounded(int(std::size(names)))];
        const QString text =
            varno::stringWithMarkupData(exact, name ? QString::fromLatin1(name) : QString(),
                                        kStringEncodingISOLatin1, QString());
        // Latin-1 reads any byte, so there is always a text.
        EXPECT_FALSE(text.isNull()) << round;
    }
}

// ---- Czech tables -----------------------------------------------------------

TEST(CzechEncodings, KamenickyKeepsTheGraphicsOfCodePage437)
{
    // Only bytes from 0xB0 up are compared; lower ones such as 0x80 and 0xA9 hold the Czech
    // letters Č and Ř in the Kamenický table.
    QByteArray high;
    for (int b = 0xB0; b <= 0xFF; ++b)
        high.append(char(b));
    QString expected = icuDecode("ibm-437", high);
    // IBM's table reads 0xE6 as the Greek mu; the code page's own glyph is
    // the micro sign, as in the Kamenický table.
    ASSERT_EQ(expected[0xE6 - 0xB0], QChar(0x03BC));
    // The text starts at byte 0xB0, so 0xE6 stands at index 54. The check before this line makes
    // sure that ICU really differs there, so the replacement cannot hide some other character.
    expected[0xE6 - 0xB0] = QChar(0x00B5);
    EXPECT_EQ(varno::stringWithKamenickyData(high), expected);
}

TEST(CzechEncodings, LettersAndUndefinedBytes)
{
    EXPECT_EQ(varno::stringWithKamenickyData(bytes("\x80\x81\x82\x87\x9E\xA0\xA9\xAB")),
              u16(u"ČüéčŘářŔ"));
    // Lower-case letters have the lower byte values: C3 is č and E3 is Č.
    EXPECT_EQ(varno::stringWithKoi8cs2Data(bytes("\xC1\xC3\xE3\xD2\xF2\xCA\xEA")), u16(u"áčČřŘůŮ"));
    // One byte can give two characters: C7 is "ch" and E7 is "CH". The literal is split because a
    // hex escape takes in all hex digits that follow, so an "a" straight after \xC7 would become
    // part of the number.
    EXPECT_EQ(varno::stringWithKoi8cs2Data(bytes("\xC7"
                                                 "a\xE7")),
              QStringLiteral("chaCH"));
    // Bytes without a character give one U+FFFD each, and the text around them is kept.
    EXPECT_EQ(varno::stringWithKoi8cs2Data(bytes("a\xA1"
                                                 "b\xFF")),
              u16(u"a\uFFFDb\uFFFD"));
    EXPECT_TRUE(isSameString(varno::stringWithKamenickyData(QByteArray()), emptyString));
    EXPECT_TRUE(isSameString(varno::stringWithKoi8cs2Data(QByteArray()), emptyString));
}

TEST(CzechEncodings, EveryDefinedByteWritesBack)
{
    // Written through markupData, which encodes in the declared charset.
    for (const char* label : {"x-kam-cs", "koi8-cs2"}) {
        // The declaration is what makes markupData choose the Czech table; it is plain ASCII and
        // so adds the same bytes in either charset.
        const QString head = QStringLiteral("<meta charset=\"%1\">").arg(QLatin1String(label));
        const bool kam = std::string(label) == "x-kam-cs";
        for (int b = 0x80; b <= 0xFF; ++b) {
            const QByteArray one(1, char(b));
            const QString text =
                kam ? varno::stringWithKamenickyData(one) : varno::stringWithKoi8cs2Data(one);
            // Only bytes standing for one character of their own can come back unchanged. C7 in
            // koi8-cs2 reads as the two letters "ch", which are written as two ASCII bytes, and a
            // byte that reads as an ASCII character is written as that ASCII byte.
            if (text.contains(QChar(0xFFFD)) || text.size() != 1 || text[0].unicode() < 0x80)
                continue; // undefined, a digraph, or the same as an ASCII byte
            varno::StringEncoding used = 0;
            const QByteArray written = varno::markupData(head + text, &used);
            // The output must be the declaration's bytes followed by exactly the byte that was
            // read.
            EXPECT_EQ(written, head.toLatin1() + one) << label << " byte " << b;
            EXPECT_EQ(used, kam ? kStringEncodingKamenicky : kStringEncodingKOI8_CS2);
        }
    }
}

// ---- Writing and reading back -----------------------------------------------

struct RoundTripCase {
    const char* label;
    const char16_t* body;
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.label;
}

// Takes the parameter interface alone, because ScratchDirTest already brings the GoogleTest
// fixture base and TestWithParam would bring it a second time.
class MarkupRoundTrip : public zarotest::ScratchDirTest,
                        public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(MarkupRoundTrip, ReadsBackEqual)
{
    const RoundTripCase& c = GetParam();
    const QString label = QString::fromLatin1(c.label);
    // Both values go into one arg() call, which replaces %1 and %2 together, so a percent sign in
    // the body could not be taken for a placeholder.
    const QString html = QStringLiteral("<html><head><meta charset=\"%1\"><title>t</title></head>"
                                        "<body><p>%2</p></body></html>")
                             .arg(label, u16(c.body));
    varno::StringEncoding used = 0;
    const QByteArray data = varno::markupData(html, &used);
    // Fatal, since a null result means that the text could not be written and reading it back
    // would say nothing.
    ASSERT_FALSE(data.isNull());
    EXPECT_EQ(used, varno::NSEncodingFromName(label));
    // Rules out the ASCII fallback, which would have written entities in place of the characters.
    EXPECT_NE(used, kStringEncodingASCII);

    // Here the declaration alone has to lead to the charset, against a Latin-1 default; the next
    // call sends the label as the transport name too, and the last one goes through a file.
    EXPECT_EQ(varno::stringWithMarkupData(data, kStringEncodingISOLatin1), html);
    EXPECT_EQ(varno::stringWithMarkupData(data, label, kStringEncodingWindowsCP1252, QString()),
              html);
    const QString file = writeFixture(QStringLiteral("page.html"), data);
    EXPECT_EQ(varno::stringWithMarkupContentsOfFile(file, kStringEncodingISOLatin1), html);
}

// A body may hold only characters its charset has, because markupData gives null for others. That
// is why the emoji stands in the UTF-8 and UTF-16 rows only.
INSTANTIATE_TEST_SUITE_P(
    Charsets, MarkupRoundTrip,
    ::testing::Values(RoundTripCase{"windows-1251", u"Съешь же ещё этих мягких булок"},
                      RoundTripCase{"windows-1250", u"Příliš žluťoučký kůň úpěl ďábelské ódy"},
                      RoundTripCase{"windows-1252", u"café € œuvre"},
                      RoundTripCase{"ISO-8859-2", u"Příliš žluťoučký kůň"},
                      RoundTripCase{"ISO-8859-7", u"Καλημέρα κόσμε"},
                      RoundTripCase{"KOI8-R", u"Привет, мир"},
                      RoundTripCase{"x-mac-cyrillic", u"Привет"},
                      RoundTripCase{"Shift_JIS", u"いろはにほへと 日本語"},
                      RoundTripCase{"EUC-JP", u"いろはにほへと 日本語"},
                      RoundTripCase{"ISO-2022-JP", u"日本語"}, RoundTripCase{"Big5", u"繁體中文"},
                      RoundTripCase{"GB2312", u"简体中文"}, RoundTripCase{"GBK", u"简体中文"},
                      RoundTripCase{"EUC-KR", u"한국어"},
                      RoundTripCase{"UTF-8", u"Grüße, мир, 世界 😀"},
                      RoundTripCase{"UTF-16", u"Grüße, мир, 世界 😀"},
                      RoundTripCase{"x-kam-cs", u"Příliš žluťoučký kůň úpěl ďábelské ódy"},
                      RoundTripCase{"koi8-cs2", u"Příliš žluťoučký kůň úpěl ďábelské ódy"}),
    zarotest::ParamName());

// é has a named entity and is written as &eacute;, while 日, U+65E5, becomes the decimal &#26085;.
// The text is kept in full although its declared charset cannot be used.
TEST(MarkupWriting, UnknownCharsetGivesAsciiWithEntities)
{
    zarotest::LogCapture log;
    varno::StringEncoding used = 0;
    const QString html = u16(u"<meta charset=\"x-unknown\"><p>café – 日</p>");
    const QByteArray data = varno::markupData(html, &used);
    EXPECT_EQ(used, kStringEncodingASCII);
    EXPECT_TRUE(data.contains("&eacute;")) << data.toStdString();
    EXPECT_TRUE(data.contains("&#26085;")) << data.toStdString();
    // The cast is needed where char is signed: a byte such as 0xE9 would be negative there and
    // would pass as less than 0x80.
    for (const char b : data)
        EXPECT_LT(static_cast<unsigned char>(b), 0x80);
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown/Unsupported encoding: x-unknown")));
}

TEST(MarkupWriting, NoDeclarationGivesAsciiWithEntities)
{
    varno::StringEncoding used = 0;
    EXPECT_EQ(varno::markupData(u16(u"<p>é</p>"), &used), QByteArray("<p>&eacute;</p>"));
    EXPECT_EQ(used, kStringEncodingASCII);
}

// A null text counts as an empty one. The result is empty but not null, since null means that
// writing failed.
TEST(MarkupWriting, EmptyTextGivesEmptyAsciiData)
{
    for (const QString& text : {QString(), QStringLiteral("")}) {
        varno::StringEncoding used = 0;
        const QByteArray data = varno::markupData(text, &used);
        EXPECT_FALSE(data.isNull());
        EXPECT_TRUE(data.isEmpty());
        EXPECT_EQ(used, kStringEncodingASCII);
    }
}

// Entities are used only in the ASCII fallback. With a known charset, a character it does not
// have, such as € in ISO-8859-1, makes the whole result null.
TEST(MarkupWriting, UnrepresentableCharacterGivesNull)
{
    varno::StringEncoding used = 0;
    EXPECT_TRUE(varno::markupData(u16(u"<meta charset=\"iso-8859-1\">€"), &used).isNull());
    // The encoding is reported even when writing fails, so a caller can tell which charset could
    // not hold the text.
    EXPECT_EQ(used, kStringEncodingISOLatin1);
    EXPECT_TRUE(varno::markupData(u16(u"<meta charset=\"x-kam-cs\">€")).isNull());
    // The same declaration with é succeeds, so it was the character and not the charset that made
    // the first call fail.
    EXPECT_FALSE(varno::markupData(u16(u"<meta charset=\"iso-8859-1\">é")).isNull());
}

// ---- Files ------------------------------------------------------------------

class MarkupFile : public zarotest::ScratchDirTest {};

TEST_F(MarkupFile, BinaryPropertyListComesBackAsXml)
{
    QVariantMap plist;
    plist.insert(QStringLiteral("name"), QStringLiteral("Zaro"));
    plist.insert(QStringLiteral("count"), 3);
    const QByteArray binary =
        platform::PropertyList::write(plist, platform::PropertyList::Format::Binary);
    // Makes sure the fixture really is binary. As its name ends in .dat, the contents and not the
    // extension must reveal it as a property list.
    ASSERT_TRUE(binary.startsWith("bplist"));
    const QString path = writeFixture(QStringLiteral("settings.dat"), binary);
    const QString xml = varno::stringWithMarkupContentsOfFile(path, kStringEncodingUTF8);
    EXPECT_TRUE(xml.contains(QStringLiteral("<plist"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<key>name</key>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<string>Zaro</string>")));
    // Parsing the returned text again shows that it is a complete property list, not just a text
    // with the right pieces in it.
    EXPECT_EQ(platform::PropertyList::read(xml.toUtf8()).toMap().value("name"),
              QStringLiteral("Zaro"));
}

// The default here is Latin-1, in which the two UTF-8 bytes of é would read as Ã©.
TEST_F(MarkupFile, PropertyListExtensionIsParsed)
{
    const QByteArray xml = platform::PropertyList::write(QVariantList{1, QStringLiteral("é")});
    const QString path = writeFixture(QStringLiteral("list.plist"), xml);
    const QString text = varno::stringWithMarkupContentsOfFile(path, kStringEncodingISOLatin1);
    EXPECT_TRUE(text.contains(u16(u"<string>é</string>"))) << text.toStdString();
}

// Neither the bplist beginning nor the .plist extension is binding: when parsing fails, the
// contents come back as text, character for character.
TEST_F(MarkupFile, DamagedPropertyListIsReadAsText)
{
    const QString path = writeFixture(QStringLiteral("page.html"), bytes("bplist00 not really"));
    EXPECT_EQ(varno::stringWithMarkupContentsOfFile(path, kStringEncodingISOLatin1),
              QStringLiteral("bplist00 not really"));
    const QString plist = writeFixture(QStringLiteral("old.plist"), bytes("{ key = value; }"));
    EXPECT_EQ(varno::stringWithMarkupContentsOfFile(plist, kStringEncodingISOLatin1),
              QStringLiteral("{ key = value; }"));
}

// The default is Latin-1 in all three calls and right for none of the pages, so the charset has to
// come from the declaration or the byte-order mark.
TEST_F(MarkupFile, DeclaredCharsetIsFollowed)
{
    const QString path = zarotest::testDataPath(QStringLiteral("charset/windows-1251.html"));
    EXPECT_TRUE(varno::stringWithMarkupContentsOfFile(path, kStringEncodingISOLatin1)
                    .contains(u16(u"Съешь же ещё")));
    const QString sjis = zarotest::testDataPath(QStringLiteral("charset/shift_jis.html"));
    EXPECT_TRUE(varno::stringWithMarkupContentsOfFile(sjis, kStringEncodingISOLatin1)
                    .contains(u16(u"日本語のページ")));
    const QString bom = zarotest::testDataPath(QStringLiteral("charset/utf-16le-bom.html"));
    EXPECT_TRUE(varno::stringWithMarkupContentsOfFile(bom, kStringEncodingISOLatin1)
                    .contains(u16(u"Grüße, мир, 世界")));
}

// Reading a file is stricter than decoding bytes: where stringWithMarkupData puts U+FFFD for a
// damaged byte, the file reader answers null.
TEST_F(MarkupFile, DeclarationIsFoundWhenTheDefaultCannotRead)
{
    // ISO-8859-1 bytes are not UTF-8; the declaration still decides.
    const QString path = zarotest::testDataPath(QStringLiteral("charset/iso-8859-1.xml"));
    EXPECT_TRUE(varno::stringWithMarkupContentsOfFile(path, kStringEncodingUTF8)
                    .contains(u16(u"<note>café crème</note>")));
    // Without a declaration the strict reading fails.
    const QString plain = writeFixture(QStringLiteral("plain.xml"), bytes("<a>caf\xE9</a>"));
    EXPECT_TRUE(varno::stringWithMarkupContentsOfFile(plain, kStringEncodingUTF8).isNull());
}

// The byte 8E cannot begin a UTF-8 character, so the declaration is false. Read as Mac Roman, 8E
// 74 E9 gives é, t and È. The Latin-1 default is not used, as it would give é for the last byte.
TEST_F(MarkupFile, FalseUtf8DeclarationFallsBackToMacRoman)
{
    const QString path = writeFixture(QStringLiteral("mac.html"),
                                      bytes("<meta charset=\"utf-8\"><p>\x8E\x74\xE9</p>"));
    EXPECT_EQ(varno::stringWithMarkupContentsOfFile(path, kStringEncodingISOLatin1),
              QStringLiteral("<meta charset=\"utf-8\"><p>") + u16(u"étÈ") + QStringLiteral("</p>"));
}

// The capture has to exist before the call to see its message. A null path gives null as well.
TEST_F(MarkupFile, MissingFileGivesNullAndALogLine)
{
    zarotest::LogCapture log;
    EXPECT_TRUE(
        varno::stringWithMarkupContentsOfFile(path(QStringLiteral("missing.html")), 5).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("stringWithMarkupContentsOfFile: Cannot read")));
    EXPECT_TRUE(varno::stringWithMarkupContentsOfFile(QString(), 5).isNull());
}

// Callers tell an empty file from one that cannot be read by isNull() alone, so an empty file must
// not give a null string.
TEST_F(MarkupFile, EmptyFileIsEmptyText)
{
    const QString file = writeFixture(QStringLiteral("empty.html"), QByteArray());
    const QString text = varno::stringWithMarkupContentsOfFile(file, kStringEncodingISOLatin1);
    EXPECT_FALSE(text.isNull());
    EXPECT_TRUE(text.isEmpty());
}

} // namespace
