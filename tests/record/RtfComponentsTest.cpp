// The RTF component parser: components and plain text of documents, the
// code pages of the header and the font table, the escapes it decodes, and
// damaged or hostile bytes that it must never read beyond.

#include "tests/support/TestSupport.h"

#include "Classes/text/TextEncodings.h"
#include "Zaro/record/Conversion.h"

#include <QtCore/QRandomGenerator>

#include <memory>

namespace {

// "tag:…", "text:…", "bytes:…" per component, in order.
QStringList describe(const kernel::ComponentList& list)
{
    // One prefixed string per component lets a single list comparison catch a wrong kind, wrong
    // content and wrong order, and a failed check prints readable strings.
    QStringList out;
    for (const kernel::Component& c : list) {
        switch (c.type()) {
        case kernel::kTextComponent: out << QStringLiteral("text:") + c.string(); break;
        case kernel::kTagComponent: out << QStringLiteral("tag:") + c.string(); break;
        case kernel::kBytesComponent:
            // Latin-1 gives each byte its own character, so bytes outside ASCII stay
            // distinguishable in the comparison.
            out << QStringLiteral("bytes:") + QString::fromLatin1(c.data());
            break;
        default: out << QStringLiteral("other"); break;
        }
    }
    return out;
}

// The parser over an allocation of exactly the input's size, so that a read
// past the end is a read past the allocation (the sanitizer build sees it).
struct Parsed {
    // Holds the parser's return value, kept apart from the results because a true answer may still
    // come with no components and an empty text.
    bool answered = false;
    kernel::ComponentList components;
    QString text;
};
Parsed parseExactly(const QByteArray& bytes, uint32_t mode)
{
    Parsed p;
    // For empty input one byte is allocated, but the parser is still told that the length is 0.
    // Nothing terminates the copy, so the parser has to go by the length alone.
    std::unique_ptr<char[]> copy(new char[size_t(std::max<qsizetype>(bytes.size(), 1))]);
    std::memcpy(copy.get(), bytes.constData(), size_t(bytes.size()));
    // The tests look at the components after a call with mode 1 and at the text after a call with
    // mode 0. The results hold no pointer to the copy that the tests could follow, as it is freed
    // on return.
    p.answered = rtfComponentParser(copy.get(), uint32_t(bytes.size()), mode, &p.components,
                                    &p.text);
    return p;
}

struct ComponentCase {
    const char* name;
    QByteArray rtf;
    QStringList components;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a dump of the struct, so it has to stay in the namespace of the type.
void PrintTo(const ComponentCase& c, std::ostream* os)
{
    *os << c.name;
}

class RtfComponents : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(RtfComponents, CutsTheDocumentIntoTagsTextAndBytes)
{
    const ComponentCase& c = GetParam();
    const Parsed p = parseExactly(c.rtf, 1);
    // Stops here on a refusal, since comparing the components would then only add a second,
    // misleading failure.
    ASSERT_TRUE(p.answered);
    EXPECT_EQ(describe(p.components), c.components);
}

const QString euro = QString(QChar(0x20AC));

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfComponents,
    ::testing::Values(
        ComponentCase{"header_text_and_closing_brace",
                      "{\\rtf1\\ansi\\ansicpg1252 Hello}",
                      {"tag:{\\rtf1\\ansi\\ansicpg1252", "text: Hello", "tag:}"}},
        ComponentCase{"hex_escape_in_windows_latin1",
                      "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}",
                      {"tag:{\\rtf1\\ansi\\ansicpg1252", QStringLiteral("text: caf\u00e9"),
                       "tag:}"}},
        ComponentCase{"hex_escape_in_windows_cyrillic",
                      "{\\rtf1\\ansi\\ansicpg1251 \\'e9}",
                      {"tag:{\\rtf1\\ansi\\ansicpg1251", QStringLiteral("text: \u0439"), "tag:}"}},
        ComponentCase{"upper_case_hex_digits",
                      "{\\rtf1\\ansi\\ansicpg1252 \\'E9}",
                      {"tag:{\\rtf1\\ansi\\ansicpg1252", QStringLiteral("text: \u00e9"), "tag:}"}},
        ComponentCase{"mac_code_page_after_10000",
                      "{\\rtf1\\ansi\\ansicpg10007 \\'e9}",
                      {"tag:{\\rtf1\\ansi\\ansicpg10007", QStringLiteral("text: \u0439"), "tag:}"}},
        ComponentCase{"mac_roman_document",
                      "{\\rtf1\\mac \\'8e}",
                      {"tag:{\\rtf1\\mac", QStringLiteral("text: \u00e9"), "tag:}"}},
        ComponentCase{"dos_latin_us", "{\\rtf1\\pc \\'9b}",
                      {"tag:{\\rtf1\\pc", QStringLiteral("text: \u00a2"), "tag:}"}},
        ComponentCase{"dos_latin_1", "{\\rtf1\\pca \\'9b}",
                      {"tag:{\\rtf1\\pca", QStringLiteral("text: \u00f8"), "tag:}"}},
        ComponentCase{"plain_ansi_drops_bytes_outside_ascii",
                      "{\\rtf1\\ansi a\\'e9b}",
                      {"tag:{\\rtf1\\ansi", "text: ab", "tag:}"}},
        ComponentCase{"unicode_escape_after_uc0",
                      "{\\rtf1 a\\uc0\\u8364 b}",
                      {"tag:{\\rtf1", "text: a", "tag:\\uc0", "text:" + euro + "b", "tag:}"}},
        ComponentCase{"negative_unicode_escape_after_uc0",
                      "{\\rtf1 \\uc0\\u-4064 x}",
                      {"tag:{\\rtf1", "text: ", "tag:\\uc0", QStringLiteral("text:\uf020x"),
                       "tag:}"}},
        ComponentCase{"unicode_escape_with_uc1_stays_text",
                      "{\\rtf1 a\\uc1\\u8364?b}",
                      {"tag:{\\rtf1", "text: a", "tag:\\uc1", "text:\\u8364?b", "tag:}"}},
        ComponentCase{"unicode_escape_before_any_uc_stays_text",
                      "{\\rtf1 \\u8364 b}",
                      {"tag:{\\rtf1", "text: \\u8364 b", "tag:}"}},
        ComponentCase{"font_change_resets_uc",
                      "{\\rtf1 \\uc0\\f0 \\u8364 b}",
                      {"tag:{\\rtf1", "text: ", "tag:\\uc0", "tag:\\f0", "text: \\u8364 b",
                       "tag:}"}},
        ComponentCase{"escaped_brace_is_text",
                      "{\\rtf1 a\\{b\\}c\\\\d}",
                      {"tag:{\\rtf1", "text: a\\{b\\}c\\\\d", "tag:}"}},
        ComponentCase{"nested_group_is_one_tag",
                      "{\\rtf1 a{\\b bold {\\i x}}c}",
                      {"tag:{\\rtf1", "text: a", "tag:{\\b bold {\\i x}}", "text:c", "tag:}"}},
        ComponentCase{"control_word_chain_is_one_tag",
                      "{\\rtf1 \\f0\\fs24 Hi}",
                      {"tag:{\\rtf1", "text: ", "tag:\\f0\\fs24", "text: Hi", "tag:}"}},
        ComponentCase{"line_breaks_stay_in_the_text",
                      "{\\rtf1 a\nb\\par\nc}",
                      {"tag:{\\rtf1", "text: a\nb", "tag:\\par", "text:\nc", "tag:}"}},
        ComponentCase{"bytes_before_and_after",
                      "xx{\\rtf1 a}yy",
                      {"bytes:xx", "tag:{\\rtf1", "text: a", "tag:}", "bytes:yy"}},
        ComponentCase{"no_document_gives_nothing", "just text {\\rtf2 x}", {}},
        ComponentCase{"group_never_closed_runs_to_the_end",
                      "{\\rtf1 a{\\b bold",
                      {"tag:{\\rtf1", "text: a", "tag:{\\b bold"}},
        ComponentCase{"document_never_closed_loses_its_last_run",
                      "{\\rtf1 \\b abc",
                      {"tag:{\\rtf1", "text: ", "tag:\\b"}},
        ComponentCase{"backslash_as_last_byte", "{\\rtf1 a\\",
                      {"tag:{\\rtf1", "text: a", "tag:\\"}},
        ComponentCase{"lone_backslash_before_white",
                      "{\\rtf1 a\\ b}",
                      {"tag:{\\rtf1", "text: a", "tag:\\", "text: b", "tag:}"}},
        ComponentCase{"escape_cut_by_the_run_end_is_text",
                      "{\\rtf1 a\\'e}",
                      {"tag:{\\rtf1", "text: a\\'e", "tag:}"}}),
    zarotest::ParamName());

// Code pages from the font table: each font control word's character set
// goes with its font, and a font change picks it.
struct FontCase {
    const char* name;
    QByteArray rtf;
    QString text; // the text components joined
};

void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.name;
}

// Kept apart from the component suite because these cases compare only the decoded text, whatever
// the number of runs it came from.
class RtfFontEncodings : public ::testing::TestWithParam<FontCase> {};

TEST_P(RtfFontEncodings, DecodeEscapesInTheCurrentFontsCodePage)
{
    const FontCase& c = GetParam();
    // Mode 0 asks for the joined text, so tags such as the font table and the font changes leave
    // no trace in the result except through the decoding.
    const Parsed p = parseExactly(c.rtf, 0);
    ASSERT_TRUE(p.answered);
    EXPECT_EQ(p.text, c.text);
}

// In the first case byte E9 reads as U+0418 under \f1, which has its own character set, and as
// U+00E9 under \f0, which has none and falls back to code page 1252. With Shift-JIS, 82 A0 forms
// U+3042, while a lone 82 before "b" is dropped and the "b" kept. The scan of the font table ends
// at the first closing brace, so in the case with font groups \f1 is not known and the document's
// encoding stays. The last case keeps two spaces, one from each side of the dropped group.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfFontEncodings,
    ::testing::Values(
        FontCase{"charset_per_font",
                 "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fnil Times;\\f1\\fnil\\fcharset2004 "
                 "K;}\\f1 \\'e9\\f0 \\'e9}",
                 QStringLiteral(" \u0418 \u00e9")},
        FontCase{"shift_jis_pair_and_lone_lead_byte",
                 "{\\rtf1\\ansi{\\fonttbl\\f0\\fcharset128 J;}\\f0 \\'82\\'a0 a\\'82b}",
                 QStringLiteral(" \u3042 ab")},
        FontCase{"font_groups_scanned_to_the_first_brace",
                 "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fnil A;}{\\f1\\fcharset2004 K;}}"
                 "\\f1 \\'e9}",
                 QStringLiteral(" \u00e9")},
        FontCase{"font_beyond_a_single_font_keeps_the_encoding",
                 "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl\\f0 A;}\\f1 \\'e9}",
                 QStringLiteral(" \u0439")},
        FontCase{"charset_zero_keeps_the_document_encoding",
                 "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl\\f0\\fcharset0 A;}\\f0 \\'e9}",
                 QStringLiteral(" \u0439")},
        FontCase{"mac_script_charset",
                 "{\\rtf1\\ansi{\\fonttbl\\f0\\fcharset84 C;}\\f0 \\'e9}", // 84: Mac Cyrillic
                 QStringLiteral(" \u0439")},
        FontCase{"text_mode_joins_runs_and_drops_tags_and_bytes",
                 "pre{\\rtf1\\ansi\\ansicpg1252 Hello {\\b x} W\\'e9rld\\par\n!}post",
                 QStringLiteral(" Hello  W\u00e9rld\n!")}),
    zarotest::ParamName());

TEST(RtfParser, UnknownCharacterSetIsLoggedAndIgnored)
{
    // Has to exist before the parser runs, or the message would be missed.
    zarotest::LogCapture log;
    const Parsed p = parseExactly("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl\\f0\\fcharset204 "
                                  "A;}\\f0 \\'e9}",
                                  0);
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown: fcharset204")));
    // E9 still decodes to U+0439 by the header's code page 1251, so the logged character set does
    // not cost the document its text.
    EXPECT_EQ(p.text, QStringLiteral(" \u0439"));
}

TEST(RtfParser, FontEncodingTableOfTheHeader)
{
    // Font 0 names no character set and takes the encoding of the header, while fonts 1 and 2
    // bring their own.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl\\f0\\fnil A;\\f1\\fcharset128 "
                           "J;\\f2\\fcharset136 B;}}";
    // The position in the vector is the font number, so entry 1 belongs to \f1.
    const std::vector<uint32_t> fonts = rtfFontEncodings(rtf.constData(), size_t(rtf.size()));
    EXPECT_EQ(fonts, (std::vector<uint32_t>{kTextEncodingWindowsLatin2, kTextEncodingShiftJIS,
                                            kTextEncodingBig5}));
    // 9 is the length of the string. Without a header the table still has one entry, 0, rather
    // than being empty.
    EXPECT_EQ(rtfFontEncodings("no header", 9), std::vector<uint32_t>{0});
}

TEST(RtfParser, NoBytesIsNilAndNoDocumentIsEmpty)
{
    kernel::ComponentList list;
    QString text;
    // The pointer is valid here, so it is the length of 0 alone that makes the parser answer
    // false.
    EXPECT_FALSE(rtfComponentParser("x", 0, 1, &list, &text));
    EXPECT_TRUE(rtfComponentParser("plain", 5, 0, &list, &text));
    EXPECT_TRUE(text.isEmpty());
    // Qt tells a null string from an empty one. Bytes without a document must give the empty kind,
    // so that callers can tell "no text" from "no answer".
    EXPECT_FALSE(text.isNull());
}

// Damaged documents: every prefix of a rich document, bytes flipped at
// random, and random bytes seeded with RTF's special characters. The parser
// answers without reading past the input (the sanitizer build checks it),
// and text mode's text is the text components of component mode.
TEST(RtfParserHostile, DamagedInputNeverReadsOutOfRange)
{
    const QByteArray sample =
        "{\\rtf1\\ansi\\ansicpg1252\\uc0{\\fonttbl\\f0\\fcharset128 J;\\f1\\fcharset2004 K;"
        "\\f99999999999\\fcharset99999999999 X;}{\\colortbl;\\red0;}\\f0\\fs24 \\'82\\'a0 "
        "\\u-4064 \\u99999999999 \\uc99999999999 \\f1 \\'e9\\'{\\{\\}\\\\ {\\b bold}\\par}tail";
    // Runs both modes over the same bytes, so each input also checks one mode against the other
    // without an expected result written by hand.
    auto check = [](const QByteArray& bytes) {
        const Parsed components = parseExactly(bytes, 1);
        const Parsed text = parseExactly(bytes, 0);
        QString joined;
        for (const kernel::Component& c : components.components)
            if (c.type() == kernel::kTextComponent) joined += c.string();
        // Only empty input may be refused. Everything else has to be answered, even where it holds
        // no document and both texts are empty.
        return components.answered == !bytes.isEmpty() && joined == text.text;
    };
    // The upper bound is inclusive: n = 0 covers the refused empty input and the last round the
    // undamaged sample.
    for (qsizetype n = 0; n <= sample.size(); ++n)
        ASSERT_TRUE(check(sample.left(n))) << "prefix " << n;
    // The fixed seed repeats the same inputs in every run, so a failure can be reproduced.
    QRandomGenerator random(4711);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes = sample;
        // Changes one to seven bytes, as the upper bound of bounded is exclusive. The same
        // position may be hit twice.
        for (int k = int(random.bounded(1, 8)); k > 0; --k)
            bytes[qsizetype(random.bounded(int(bytes.size())))] = char(random.bounded(256));
        // Hex output lets the failing input be rebuilt even when it holds zero or unprintable
        // bytes.
        ASSERT_TRUE(check(bytes)) << "flipped " << bytes.toHex().constData();
    }
    static const char alphabet[] = "{}\\'uc0123456789-fabrt ;\n\x82\xe9";
    for (int round = 0; round < 2000; ++round) {
        // Starts with the document's opening so that the random bytes land inside a document
        // instead of being passed over as plain bytes.
        QByteArray bytes = "{\\rtf1";
        // Adds 0 to 63 characters. The size of the alphabet is reduced by one to leave out the
        // terminating zero.
        for (int k = int(random.bounded(0, 64)); k > 0; --k)
            bytes += alphabet[random.bounded(int(sizeof(alphabet) - 1))];
        ASSERT_TRUE(check(bytes)) << "random " << bytes.toHex().constData();
    }
}

} // namespace
