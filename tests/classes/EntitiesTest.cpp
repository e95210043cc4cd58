/*
 * Checks the conversion of character references to characters and back, and the escaping for JSON.
 * Each table case runs the buffer function three times, into a separate buffer, in place, and in
 * place behind a prefix, and all three must give the same text. The string forms are then checked
 * for their text and for handing back the receiver when nothing changes. A walk through the 246
 * table entries ties the two directions together: whatever is written for a character must read
 * back as that character.
 */
#include "Classes/markup/Entities.h"

#include "platform/Base.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QString u16(const char16_t* text)
{
    return QString::fromUtf16(text);
}

QString convert(const QString& text, bool standard, bool onlyNumeric, bool nonUmlauted)
{
    // The spare unit gives the vector real storage even for an empty text, where data() could
    // otherwise be null.
    std::vector<unichar> out(size_t(text.size()) + 1);
    const long n =
        convertEntities2Characters(reinterpret_cast<const unichar*>(text.constData()), out.data(),
                                   0, long(text.size()), standard, onlyNumeric, nonUmlauted);
    // Converting in place relies on the result not being longer than the input. "&#99999" takes
    // seven units and becomes a surrogate pair of two.
    EXPECT_LE(n, text.size());
    return QString(reinterpret_cast<const QChar*>(out.data()), n);
}

QString convertInPlace(const QString& text, long start, bool standard, bool onlyNumeric,
                       bool nonUmlauted)
{
    std::vector<unichar> buffer(text.utf16(), text.utf16() + text.size());
    // The start index applies to the input only, so the output pointer is moved by hand. With "<<"
    // in front and start 2, reading and writing both begin at unit 2, and the length passed is the
    // size less 2.
    const long n =
        convertEntities2Characters(buffer.data(), buffer.data() + start, start,
                                   long(text.size()) - start, standard, onlyNumeric, nonUmlauted);
    return QString(reinterpret_cast<const QChar*>(buffer.data() + start), n);
}

// The values are single bits, so a case can join them: Std | Fold is 5.
enum Flags { None = 0, Std = 1, Numeric = 2, Fold = 4 };

struct EntityCase {
    const char16_t* text;
    int flags;
    const char16_t* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EntityCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const EntityCase& c, std::ostream* os)
{
    *os << QString::fromUtf16(c.text).toStdString() << " flags " << c.flags;
}

class EntityTable : public ::testing::TestWithParam<EntityCase> {};

// Output is not read again: "&amp;lt;" becomes "&lt;" and stops there, also in place, where the
// result lies in the same buffer. References to surrogates are paired: 55357 and 56832 are D83D
// and DE00 and join to U+1F600, while D83D followed by "&#65;" gives U+FFFD and "A". Five decimal
// digits are still read, so "&#65536;" becomes a surrogate pair, but "&#123456;" and "&#x10000;"
// stay as text.
TEST_P(EntityTable, Converts)
{
    const EntityCase& c = GetParam();
    const QString text = u16(c.text);
    const bool std = c.flags & Std, numeric = c.flags & Numeric, fold = c.flags & Fold;
    EXPECT_EQ(convert(text, std, numeric, fold), u16(c.expected));
    // In place, also from a start index, the same result.
    EXPECT_EQ(convertInPlace(text, 0, std, numeric, fold), u16(c.expected));
    EXPECT_EQ(convertInPlace(QStringLiteral("<<") + text, 2, std, numeric, fold), u16(c.expected));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Entities, EntityTable, ::testing::Values(
    // The four markup names only with standard, and one level only.
    EntityCase{u"&amp;lt;", Std, u"&lt;"},
    EntityCase{u"&lt;&gt;&quot;&amp;", Std, u"<>\"&"},
    EntityCase{u"&lt;&gt;&quot;&amp;", None, u"&lt;&gt;&quot;&amp;"},
    EntityCase{u"&#60;&#x3E;&#34;&#38;", None, u"&#60;&#x3E;&#34;&#38;"},
    EntityCase{u"&#60;&#x3E;&#34;&#38;", Std, u"<>\"&"},
    EntityCase{u"&amp", Std, u"&"},
    EntityCase{u"&ampx", Std, u"&x"},
    EntityCase{u"&AMP;", Std, u"&AMP;"},
    // Fixed names whatever the flags.
    EntityCase{u"&nbsp;", None, u"\u00A0"},
    EntityCase{u"&nbspx", Std, u"\u00A0x"},
    EntityCase{u"&apos;s", None, u"'s"},
    EntityCase{u"&nbsp;&apos;", Numeric, u"\u00A0'"},
    // Names from the table.
    EntityCase{u"&eta;", None, u"\u03B7"},
    EntityCase{u"&epsilon;", Std, u"&epsilon;"},
    EntityCase{u"&Auml;&auml;", None, u"\u00C4\u00E4"},
    EntityCase{u"&AUML;", Std, u"&AUML;"},
    EntityCase{u"&eacute x", None, u"\u00E9 x"},
    EntityCase{u"caf&eacute", None, u"caf\u00E9"},
    EntityCase{u"&frac12;&sup2;&euro;&diams;", None, u"\u00BD\u00B2\u20AC\u2666"},
    EntityCase{u"&cedil;&fnof;", Std, u"&cedil;&fnof;"},
    EntityCase{u"&unknown;&x;", Std, u"&unknown;&x;"},
    EntityCase{u"&eacute;", Numeric, u"&eacute;"},
    // A foreign letter is not folded into an ASCII name (U+0145 is "E" in its low byte).
    EntityCase{u"&\u0145uml;&eta\u0100;", Std, u"&\u0145uml;&eta\u0100;"},
    // Numeric references.
    EntityCase{u"&#x41;&#X41;&#x4a;", None, u"AAJ"},
    EntityCase{u"&#65", None, u"A"},
    EntityCase{u"&#65b", None, u"Ab"},
    EntityCase{u"&#233;", Numeric, u"\u00E9"},
    EntityCase{u"&#12345;", None, u"\u3039"},
    EntityCase{u"&#123456;", Std, u"&#123456;"},
    EntityCase{u"&#x10000;", Std, u"&#x10000;"},
    EntityCase{u"&#;&#x;&#a&#", Std, u"&#;&#x;&#a&#"},
    EntityCase{u"&", Std, u"&"},
    EntityCase{u"a&&amp;", Std, u"a&&"},
    // No invalid UTF-16 from numeric references.
    EntityCase{u"&#0;", Std, u"\uFFFD"},
    EntityCase{u"&#xD800;x", Std, u"\uFFFDx"},
    EntityCase{u"&#xDC00;", Std, u"\uFFFD"},
    EntityCase{u"&#57343;", Std, u"\uFFFD"},
    EntityCase{u"&#65536;", Std, u"\U00010000"},
    EntityCase{u"&#99999", Std, u"\U0001869F"},
    EntityCase{u"&#55357;&#56832;", None, u"\U0001F600"},
    EntityCase{u"&#xD83D;&#xDE00;!", None, u"\U0001F600!"},
    EntityCase{u"&#xD83D;&#65;", None, u"\uFFFDA"},
    // References to 128-159 mean the windows-1252 characters; its five
    // undefined bytes stay C1 controls.
    EntityCase{u"&#150;&#x80;&#x9F;", None, u"\u2013\u20AC\u0178"},
    EntityCase{u"&#128;&#130;&#140;&#153;&#156;", Numeric, u"\u20AC\u201A\u0152\u2122\u0153"},
    EntityCase{u"&#129;&#x8D;&#143;&#x90;&#157;", Std, u"\u0081\u008D\u008F\u0090\u009D"},
    EntityCase{u"&#127;&#160;&#xA0;", None, u"\u007F\u00A0\u00A0"},
    EntityCase{u"&#x8a;", Fold, u"S"},
    // Folding of converted and copied letters.
    EntityCase{u"&eacute;", Fold, u"e"},
    EntityCase{u"\u00E9t\u00E9 &Agrave;", Std | Fold, u"ete A"}),
    zarotest::NumberedParamName());
// clang-format on

TEST(Entities, TablesHoldTheNamesOnce)
{
    int count = 0;
    while (entityStrings[count])
        ++count;
    EXPECT_EQ(count, 246);
    EXPECT_EQ(entityCharacters[246], 0);
    for (int i = 0; i < 246; ++i) {
        // "amp" is converted only with the standard flag, so it has no place among names that
        // convert without it.
        EXPECT_NE(QLatin1StringView(entityStrings[i]), QLatin1StringView("amp"));
        // Starting at i + 1 compares each pair once, 30135 in all. Both columns have to be free of
        // repeats, or a character could have two names and a name two characters.
        for (int k = i + 1; k < 246; ++k) {
            EXPECT_NE(entityCharacters[i], entityCharacters[k]) << entityStrings[i];
            EXPECT_STRNE(entityStrings[i], entityStrings[k]);
        }
    }
}

TEST(Entities, NullOrEmptyBuffersWriteNothing)
{
    unichar out[4] = {0};
    // The array has no terminating zero, so the length argument alone bounds the reading. A null
    // input, a null output, a zero length and a negative one must each give 0.
    const unichar in[] = {'&', 'l', 't', ';'};
    EXPECT_EQ(convertEntities2Characters(nullptr, out, 0, 4, true, false, false), 0);
    EXPECT_EQ(convertEntities2Characters(in, nullptr, 0, 4, true, false, false), 0);
    EXPECT_EQ(convertEntities2Characters(in, out, 0, 0, true, false, false), 0);
    EXPECT_EQ(convertEntities2Characters(in, out, 0, -3, true, false, false), 0);
}

TEST(Entities, StringFormsReturnTheReceiverWhenNothingChanges)
{
    // The unterminated "&lt" comes back untouched, though the table above has the buffer function
    // accept "&amp" without its semicolon.
    const QString short3 = QStringLiteral("&lt");
    EXPECT_TRUE(isSameString(varno::stringByConvertingEntitiesToCharacters(short3), short3));
    const QString plain = QStringLiteral("no references here");
    EXPECT_TRUE(isSameString(varno::stringByConvertingEntitiesToCharacters(plain), plain));
    // Both pieces start like references but neither converts, so the receiver itself must still
    // come back after they were looked at.
    const QString bad = QStringLiteral("&epsilon; &#;");
    EXPECT_TRUE(isSameString(varno::stringByConvertingEntitiesToCharacters(bad), bad));
    EXPECT_EQ(varno::stringByConvertingEntitiesToCharacters(QStringLiteral("a &lt; b")),
              QStringLiteral("a < b"));
    EXPECT_EQ(varno::stringByConvertingEntitiesToCharacters(QStringLiteral("a &lt; b"), false),
              QStringLiteral("a &lt; b"));
    // With the third argument true only the numeric reference is converted; the named one stays as
    // text.
    EXPECT_EQ(
        varno::stringByConvertingEntitiesToCharacters(QStringLiteral("&eacute;&#233;"), true, true),
        u16(u"&eacute;\u00E9"));
    // Folding changes a text without references too.
    EXPECT_EQ(varno::stringByConvertingEntitiesToCharactersNonUmlauted(u16(u"caf\u00E9"), true),
              QStringLiteral("cafe"));
    const QString accented = u16(u"caf\u00E9");
    EXPECT_TRUE(isSameString(
        varno::stringByConvertingEntitiesToCharactersNonUmlauted(accented, false), accented));
    EXPECT_TRUE(varno::stringByConvertingEntitiesToCharacters(QString()).isNull());
}

TEST(Entities, StandardEntitiesOnly)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // This form takes the four markup names, in lower case and with their semicolon. A near miss
    // such as "&quit;" stays, and in "&&lt;" the first ampersand stays while the second starts a
    // reference.
    const Case cases[] = {
        {"&lt;", "<"},
        {"&lt", "&lt"},
        {"&amp;;", "&amp;;"},
        {"&quot;x", "\"x"},
        {"a&gt;b&amp;c", "a>b&c"},
        {"&Lt;&apos;&nbsp;", "&Lt;&apos;&nbsp;"},
        {"&quit;", "&quit;"},
        {"&&lt;", "&<"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            varno::stringByConvertingStandardEntitiesToCharacters(QString::fromLatin1(c.text)),
            QString::fromLatin1(c.expected))
            << c.text;
    const QString same = QStringLiteral("&amp;;");
    EXPECT_TRUE(isSameString(varno::stringByConvertingStandardEntitiesToCharacters(same), same));
}

TEST(Entities, CharactersToNamedEntities)
{
    EXPECT_EQ(varno::stringByConvertingCharactersToEntities(u16(u"\u00E9<&\"")),
              QStringLiteral("&eacute;<&\""));
    EXPECT_EQ(varno::stringByConvertingCharactersToEntities(u16(u"\u00B8\u0192\u4E2D")),
              QStringLiteral("&#184;&#402;&#20013;"));
    EXPECT_EQ(varno::stringByConvertingCharactersToEntities(u16(u"\u03B7\u00A0")),
              QStringLiteral("&eta;&nbsp;"));
    // Names the reader does not accept are written as numbers.
    EXPECT_EQ(varno::stringByConvertingCharactersToEntities(u16(u"\u03B5\u03D1\u2135")),
              QStringLiteral("&#949;&#977;&#8501;"));
    const QString ascii = QStringLiteral("plain");
    const QString copy = varno::stringByConvertingCharactersToEntities(ascii);
    EXPECT_EQ(copy, ascii);
    // Unlike the standard and numeric forms below, this one builds a new string even when nothing
    // was replaced.
    EXPECT_FALSE(isSameString(copy, ascii));
}

TEST(Entities, EveryWrittenNameIsReadBack)
{
    for (int i = 0; i < 246; ++i) {
        const QString character(QChar(entityCharacters[i]));
        const QString written = varno::stringByConvertingCharactersToEntities(character);
        // Passing false leaves the markup names off, so the round trip rests on the table names
        // and numeric references alone.
        EXPECT_EQ(varno::stringByConvertingEntitiesToCharacters(written, false), character)
            << written.toStdString();
    }
}

TEST(Entities, CharactersToStandardAndNumericEntities)
{
    EXPECT_EQ(varno::stringByConvertingCharactersToStandardEntities(QStringLiteral("a\"&<>'")),
              QStringLiteral("a&quot;&amp;&lt;&gt;'"));
    const QString plain = u16(u"abc \u00E9");
    EXPECT_TRUE(isSameString(varno::stringByConvertingCharactersToStandardEntities(plain), plain));

    // U+0080 already counts as high, while "<" stays. Reading "&#128;" back gives U+20AC, as in
    // the table above, so the round trip below uses another character.
    EXPECT_EQ(varno::stringByConvertingHighCharactersToEntities(u16(u"\u00E9<\u0080")),
              QStringLiteral("&#233;<&#128;"));
    const QString emoji = u16(u"x\U0001F600");
    const QString written = varno::stringByConvertingHighCharactersToEntities(emoji);
    // The emoji is two UTF-16 units, written one by one as 0xD83D and 0xDE00 in decimal; the
    // reader joins the pair again.
    EXPECT_EQ(written, QStringLiteral("x&#55357;&#56832;"));
    EXPECT_EQ(varno::stringByConvertingEntitiesToCharacters(written), emoji);
    const QString ascii = QStringLiteral("<ascii>");
    EXPECT_TRUE(isSameString(varno::stringByConvertingHighCharactersToEntities(ascii), ascii));
    EXPECT_TRUE(varno::stringByConvertingHighCharactersToEntities(QString()).isNull());
    EXPECT_TRUE(
        isSameString(::stringByConvertingCharactersToEntities(&emptyString, true), emptyString));
    EXPECT_TRUE(::stringByConvertingCharactersToEntities(nullptr, false).isNull());
}

TEST(Entities, Json)
{
    EXPECT_EQ(varno::stringByConvertingCharactersToJSON(QStringLiteral("a\tb/\"c\\")),
              QStringLiteral("a\\tb\\/\\\"c\\\\"));
    EXPECT_EQ(varno::stringByConvertingCharactersToJSON(QStringLiteral("\b\f\n\r")),
              QStringLiteral("\\b\\f\\n\\r"));
    // Other control characters are escaped so the result is valid JSON.
    QString controls = u16(u"\u0001x\u001F");
    // Appended apart because u16 stops at the first zero unit, so a zero inside the literal would
    // end the text.
    controls.append(QChar(0));
    EXPECT_EQ(varno::stringByConvertingCharactersToJSON(controls),
              QStringLiteral("\\u0001x\\u001f\\u0000"));
    const QString plain = u16(u"no escapes \u00E9 \U0001F600");
    EXPECT_TRUE(isSameString(varno::stringByConvertingCharactersToJSON(plain), plain));
    EXPECT_TRUE(varno::stringByConvertingCharactersToJSON(QString()).isNull());
    EXPECT_TRUE(isSameString(varno::stringByConvertingCharactersToJSON(emptyString), emptyString));
}

} // namespace
