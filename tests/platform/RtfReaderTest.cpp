/*
 * Feeds RTF from memory to RtfReader and checks the text, formats, attachments, attributes and log
 * lines that come out. Most tests build a small RTF string, read it into a new QTextDocument and
 * look up the result by a word of the text or by position. The first half covers well-formed
 * input: characters, paragraphs, links, pictures and document attributes. The later tests cover
 * input that is refused, damaged, deeply nested or full of extreme numbers, where the reader must
 * still end and leave a usable document. LogCapture objects live in the scope of one case, so that
 * their counts belong to that case.
 */
#include "platform/RtfReader.h"
#include "platform/AttributedString.h"
#include "tests/platform/RtfTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QRandomGenerator>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QFont>
#include <QtGui/QTextDocument>

using platform::RtfReader;
using richtest::blockFormatOf;
using richtest::formatOf;
using zarotest::LogCapture;

namespace {

// Reads into a throwaway document and returns its plain text, whether or not the reading
// succeeded. A caller that cares about success passes "ok".
QString readText(const QByteArray& rtf, bool* ok = nullptr)
{
    QTextDocument document;
    const bool read = RtfReader::read(rtf, &document);
    if (ok) *ok = read;
    return platform::plainString(document);
}

} // namespace

// One input and its plain text; the name appears in the failure message, since the cases share one
// loop.
struct TextCase {
    const char* name;
    QByteArray rtf;
    QString expected;
};

// The backslashes are doubled for C++, so "\\par" is the control word \par and "\\\\" an escaped
// backslash. A space straight after a control word ends the word and is no text: "\b  x" has two
// spaces and gives " x". Raw line ends are dropped, but a backslash before one ends the paragraph.
TEST(RtfReader, TextOfControlWordsAndEscapes)
{
    const TextCase cases[] = {
        {"plain", "{\\rtf1 Hello}", QStringLiteral("Hello")},
        {"escaped braces and backslash", "{\\rtf1 a\\{b\\}c\\\\d}", QStringLiteral("a{b}c\\d")},
        {"paragraphs, lines and tabs", "{\\rtf1 one\\par two\\line three\\tab four}",
         QStringLiteral("one\ntwo\u2028three\tfour")},
        {"backslash before a line feed ends a paragraph", "{\\rtf1 a\\\nb}",
         QStringLiteral("a\nb")},
        {"raw line ends are no text", "{\\rtf1 a\r\nb\nc}", QStringLiteral("abc")},
        {"control word delimiter space is eaten", "{\\rtf1 \\b  x}", QStringLiteral(" x")},
        {"special characters",
         "{\\rtf1 \\~\\-\\_\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
         QStringLiteral("\u00A0\u00AD\u2011\u2014\u2013\u2022\u2018\u2019\u201C\u201D")},
        {"ANSI hex escapes", "{\\rtf1\\ansi Gr\\'fc\\'dfe \\'80}", QStringLiteral("Grüße €")},
        {"Cyrillic code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}",
         QStringLiteral("Привет")},
        {"Mac Roman", "{\\rtf1\\mac caf\\'8e}", QStringLiteral("café")},
        {"font charset Shift-JIS, two bytes a character",
         "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset128 MS Mincho;}}\\f0 \\'82\\'a0\\'82\\'a2}",
         QStringLiteral("あい")},
        {"font charset GB2312",
         "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset0 Helvetica;}{\\f1\\fnil\\fcharset134 "
         "STSong;}}"
         "\\f0 a\\f1 \\'c4\\'e3\\'ba\\'c3\\f0 b}",
         QStringLiteral("a你好b")},
        {"font code page by cpg", "{\\rtf1{\\fonttbl{\\f0\\cpg1253 Greek;}}\\f0 \\'e1\\'e2}",
         QStringLiteral("αβ")},
        {"symbol font", "{\\rtf1{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\f0 \\'61\\'62}",
         QStringLiteral("αβ")},
        {"unicode with one fallback character", "{\\rtf1 \\u8364?x}", QStringLiteral("€x")},
        {"unicode with hex fallback", "{\\rtf1 \\u252\\'fcber}", QStringLiteral("über")},
        {"unicode with two fallback bytes", "{\\rtf1\\uc2 \\u20320\\'c4\\'e3!}",
         QStringLiteral("你!")},
        {"unicode without fallback", "{\\rtf1\\uc0 \\u20320\\u22909 !}", QStringLiteral("你好!")},
        {"negative units and a surrogate pair", "{\\rtf1\\uc1 \\u-10179?\\u-8704?}",
         QStringLiteral("\U0001F600")},
        {"fallback skip count is scoped to the group", "{\\rtf1 {\\uc2 \\u20320??}\\u22909?}",
         QStringLiteral("你好")},
        {"unknown destination is skipped", "{\\rtf1 a{\\*\\unknowndest hidden {nested}}b}",
         QStringLiteral("ab")},
        {"known skipped destinations",
         "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\header Head}{\\footnote Note}a}",
         QStringLiteral("a")},
        {"tables are not text",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}{\\info{\\title T}}x}",
         QStringLiteral("x")},
        {"hidden text", "{\\rtf1 a{\\v hidden}b\\v c\\v0 d}", QStringLiteral("abd")},
        {"field result is the text",
         "{\\rtf1 see {\\field{\\*\\fldinst{ PAGE }}{\\fldrslt 3}} here}",
         QStringLiteral("see 3 here")},
        {"list markers stay as text", "{\\rtf1{\\listtext\\tab \\uc0\\u8226 \\tab}item}",
         QStringLiteral("\t\u2022\titem")},
        {"unicode group of upr is read, not the 8-bit one",
         "{\\rtf1{\\upr{ansi text}{\\*\\ud{unicode text}}}}", QStringLiteral("unicode text")},
        {"binary data is skipped", QByteArray("{\\rtf1 a{\\*\\objdata \\bin4 }}}}b}") + "c}",
         QStringLiteral("ac")},
        {"table cells and rows, each cell a paragraph",
         "{\\rtf1\\trowd a\\cell b\\cell\\row\\pard c}", QStringLiteral("\na\nb\nc")},
        {"page break is a paragraph", "{\\rtf1 a\\page b}", QStringLiteral("a\nb")},
        {"structure characters never enter the document", "{\\rtf1 a\\u64976?b}",
         QStringLiteral("a\uFFFDb")},
        {"text after the document's group is ignored", "{\\rtf1 a}b c", QStringLiteral("a")},
        {"white space before the header", "\r\n  {\\rtf1 a}", QStringLiteral("a")},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The value starts as false, so a case passes only if the reader reports success.
        // readText() must run first, hence the separate statement for the check.
        bool ok = false;
        EXPECT_EQ(readText(c.rtf, &ok), c.expected);
        EXPECT_TRUE(ok);
    }
}

// One document holds a run for each character format, most of them in a group of their own so that
// the format ends with the brace. Each run has its own word, by which formatOf() finds it.
TEST(RtfReader, CharacterFormats)
{
    // \deff1 makes Helvetica the font of text that names none. The colour table starts with an
    // empty entry, so index 0 is the automatic colour, 1 is red, 2 is green and 3 is yellow.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Helvetica;}"
        "{\\f2\\fmodern Courier;}}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\red255\\green255\\blue0;}"
        "plain {\\b bold} {\\i italic} {\\ul under} {\\uldb double} {\\strike struck} "
        "x{\\super sup} y{\\sub sub} {\\fs48 big} {\\f2 mono} {\\cf1 red} {\\cb3 yellow} "
        "{\\highlight2 green} {\\scaps small} {\\caps capitals} {\\b\\i\\plain reset} "
        "\\b turnedon\\b0 turnedoff}";
    QTextDocument d;
    ASSERT_TRUE(RtfReader::read(rtf, &d));

    const QTextCharFormat plain = formatOf(d, QStringLiteral("plain"));
    EXPECT_EQ(plain.fontFamilies().toStringList(), QStringList{QStringLiteral("Helvetica")});
    // No \fs stands before this run, so it has the RTF default of 24 half-points, which is 12
    // points.
    EXPECT_DOUBLE_EQ(plain.fontPointSize(), 12.0);
    EXPECT_LT(plain.fontWeight(), int(QFont::DemiBold));
    EXPECT_FALSE(plain.fontItalic());
    EXPECT_FALSE(plain.fontUnderline());

    EXPECT_GE(formatOf(d, QStringLiteral("bold")).fontWeight(), int(QFont::Bold));
    EXPECT_TRUE(formatOf(d, QStringLiteral("italic")).fontItalic());
    EXPECT_TRUE(formatOf(d, QStringLiteral("under")).fontUnderline());
    EXPECT_TRUE(formatOf(d, QStringLiteral("double")).fontUnderline());
    EXPECT_TRUE(formatOf(d, QStringLiteral("struck")).fontStrikeOut());
    EXPECT_EQ(formatOf(d, QStringLiteral("sup")).verticalAlignment(),
              QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(formatOf(d, QStringLiteral("sub")).verticalAlignment(),
              QTextCharFormat::AlignSubScript);
    // \fs counts half-points: 48 gives 24 points.
    EXPECT_DOUBLE_EQ(formatOf(d, QStringLiteral("big")).fontPointSize(), 24.0);
    EXPECT_EQ(formatOf(d, QStringLiteral("mono")).fontFamilies().toStringList(),
              QStringList{QStringLiteral("Courier")});
    EXPECT_EQ(formatOf(d, QStringLiteral("red")).foreground().color(), QColor(255, 0, 0));
    // \cb and \highlight are two ways to set a background; both look up the same colour table,
    // here entries 3 and 2.
    EXPECT_EQ(formatOf(d, QStringLiteral("yellow")).background().color(), QColor(255, 255, 0));
    EXPECT_EQ(formatOf(d, QStringLiteral("green")).background().color(), QColor(0, 128, 0));
    EXPECT_EQ(formatOf(d, QStringLiteral("small")).fontCapitalization(), QFont::SmallCaps);
    EXPECT_EQ(formatOf(d, QStringLiteral("capitals")).fontCapitalization(), QFont::AllUppercase);
    // Other writers raise and lower scripts by half-points.
    struct Script {
        QByteArray rtf;
        QTextCharFormat::VerticalAlignment expected;
    };
    const Script scripts[] = {
        {"{\\rtf1 x{\\up6 2}y}", QTextCharFormat::AlignSuperScript},
        {"{\\rtf1 x{\\up 2}y}", QTextCharFormat::AlignSuperScript},
        {"{\\rtf1 x{\\dn4 2}y}", QTextCharFormat::AlignSubScript},
        {"{\\rtf1 x\\up6\\up0 2y}", QTextCharFormat::AlignNormal},
        {"{\\rtf1 x\\dn6\\dn0 2y}", QTextCharFormat::AlignNormal},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.rtf.toStdString());
        QTextDocument scripted;
        ASSERT_TRUE(RtfReader::read(s.rtf, &scripted));
        EXPECT_EQ(platform::plainString(scripted), QStringLiteral("x2y"));
        // The "2" must have the alignment and the "y" after it must not, so a format that leaks
        // out of its group is noticed.
        EXPECT_EQ(formatOf(scripted, QStringLiteral("2")).verticalAlignment(), s.expected);
        EXPECT_EQ(formatOf(scripted, QStringLiteral("y")).verticalAlignment(),
                  QTextCharFormat::AlignNormal);
    }
    // \plain clears the bold and italic set just before it in the same group.
    const QTextCharFormat reset = formatOf(d, QStringLiteral("reset"));
    EXPECT_LT(reset.fontWeight(), int(QFont::DemiBold));
    EXPECT_FALSE(reset.fontItalic());
    // Formats end with their group, and \b0 switches off.
    EXPECT_LT(formatOf(d, QStringLiteral(" x")).fontWeight(), int(QFont::DemiBold));
    EXPECT_GE(formatOf(d, QStringLiteral("turnedon")).fontWeight(), int(QFont::Bold));
    EXPECT_LT(formatOf(d, QStringLiteral("turnedoff")).fontWeight(), int(QFont::DemiBold));
    // The automatic colour (index 0) sets no colour.
    EXPECT_FALSE(plain.hasProperty(QTextFormat::ForegroundBrush));
}

// Each paragraph begins with \pard, which drops the settings of the one before. Lengths are in
// twips, 1440 to the inch, and the document uses 96 units to the inch, so a length is divided by
// 15.
TEST(RtfReader, ParagraphFormats)
{
    const QByteArray rtf = "{\\rtf1 \\pard\\qc centred\\par"
                           "\\pard\\qr right\\par"
                           "\\pard\\qj justified\\par"
                           "\\pard\\li1440\\ri720\\fi-360\\sb240\\sa120 indented\\par"
                           "\\pard\\tx1440\\tqr\\tx4320\\tqc\\tx5760\\tqdec\\tx7200 tabs\\par"
                           "\\pard\\sl360\\slmult1 oneandhalf\\par"
                           "\\pard\\sl-300\\slmult0 exactly\\par"
                           "\\pard\\pagebb broken\\par"
                           "\\pard last}";
    QTextDocument d;
    ASSERT_TRUE(RtfReader::read(rtf, &d));
    // \qc, \qr and \qj set the alignment of the paragraph that the next \par ends; the last
    // paragraph has just \pard and is back at the left.
    EXPECT_EQ(blockFormatOf(d, QStringLiteral("centred")).alignment(), Qt::AlignHCenter);
    EXPECT_EQ(blockFormatOf(d, QStringLiteral("right")).alignment(), Qt::AlignRight);
    EXPECT_EQ(blockFormatOf(d, QStringLiteral("justified")).alignment(), Qt::AlignJustify);
    EXPECT_EQ(blockFormatOf(d, QStringLiteral("last")).alignment(), Qt::AlignLeft);

    const QTextBlockFormat indented = blockFormatOf(d, QStringLiteral("indented"));
    EXPECT_DOUBLE_EQ(indented.leftMargin(), 96.0); // 1440 twips = 1 inch = 96 units
    EXPECT_DOUBLE_EQ(indented.rightMargin(), 48.0);
    // A negative first-line indent makes a hanging one: -360 / 15 = -24, counted from the left
    // margin of 96.
    EXPECT_DOUBLE_EQ(indented.textIndent(), -24.0);
    // \sb is the space before the paragraph, 240 / 15 = 16, and \sa the space after it, 120 / 15 =
    // 8.
    EXPECT_DOUBLE_EQ(indented.topMargin(), 16.0);
    EXPECT_DOUBLE_EQ(indented.bottomMargin(), 8.0);

    const QList<QTextOption::Tab> tabs = blockFormatOf(d, QStringLiteral("tabs")).tabPositions();
    ASSERT_EQ(tabs.size(), 4);
    // A kind such as \tqr applies to the next \tx alone. The first stop has none and is a left tab
    // at 1440 / 15 = 96; \tqr then makes the stop at 4320 / 15 = 288 a right tab.
    EXPECT_EQ(tabs[0], QTextOption::Tab(96, QTextOption::LeftTab));
    EXPECT_EQ(tabs[1], QTextOption::Tab(288, QTextOption::RightTab));
    EXPECT_EQ(tabs[2], QTextOption::Tab(384, QTextOption::CenterTab));
    // Comparing whole Tab values would include the delimiter character, so the decimal tab is
    // checked by type and position alone.
    EXPECT_EQ(tabs[3].type, QTextOption::DelimiterTab);
    EXPECT_DOUBLE_EQ(tabs[3].position, 480.0);

    const QTextBlockFormat oneAndHalf = blockFormatOf(d, QStringLiteral("oneandhalf"));
    EXPECT_EQ(oneAndHalf.lineHeightType(), QTextBlockFormat::ProportionalHeight);
    // With \slmult1 the value is a multiple of a single line, which is 240: 360 / 240 = 150
    // percent.
    EXPECT_DOUBLE_EQ(oneAndHalf.lineHeight(), 150.0);
    const QTextBlockFormat exactly = blockFormatOf(d, QStringLiteral("exactly"));
    // A negative \sl means exactly this height, so the sign only picks the type and the height is
    // 300 / 15 = 20.
    EXPECT_EQ(exactly.lineHeightType(), QTextBlockFormat::FixedHeight);
    EXPECT_DOUBLE_EQ(exactly.lineHeight(), 20.0);
    EXPECT_TRUE(blockFormatOf(d, QStringLiteral("broken")).pageBreakPolicy() &
                QTextFormat::PageBreak_AlwaysBefore);
    // \pard resets what came before.
    EXPECT_TRUE(blockFormatOf(d, QStringLiteral("last")).tabPositions().isEmpty());
    EXPECT_DOUBLE_EQ(blockFormatOf(d, QStringLiteral("last")).leftMargin(), 0.0);
}

// A link is a field: its instruction holds the target and stays hidden, its result is the visible
// text. The three fields have a quoted address in an inner group, an address with an \l switch,
// and an address without quotes.
TEST(RtfReader, HyperlinkFields)
{
    const QByteArray rtf =
        "{\\rtf1 go {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a?b=1\"}}"
        "{\\fldrslt{\\ul there}}} or {\\field{\\*\\fldinst HYPERLINK \"doc.html\" \\\\l \"part\"}"
        "{\\fldrslt inside}} or {\\field{\\*\\fldinst{HYPERLINK https://bare.example/}}"
        "{\\fldrslt bare}} not linked}";
    QTextDocument d;
    ASSERT_TRUE(RtfReader::read(rtf, &d));
    EXPECT_EQ(platform::plainString(d), QStringLiteral("go there or inside or bare not linked"));
    const QTextCharFormat there = formatOf(d, QStringLiteral("there"));
    EXPECT_TRUE(there.isAnchor());
    EXPECT_EQ(there.anchorHref(), QStringLiteral("https://example.org/a?b=1"));
    EXPECT_TRUE(there.fontUnderline());
    // The \l switch names a place inside the target and is joined on with "#". In the RTF it is
    // written as \\l, an escaped backslash, since a plain \l would be read as a control word.
    EXPECT_EQ(formatOf(d, QStringLiteral("inside")).anchorHref(), QStringLiteral("doc.html#part"));
    EXPECT_EQ(formatOf(d, QStringLiteral("bare")).anchorHref(),
              QStringLiteral("https://bare.example/"));
    // The link must end with its field; the text before and after it carries no anchor.
    EXPECT_FALSE(formatOf(d, QStringLiteral("not linked")).isAnchor());
    EXPECT_FALSE(formatOf(d, QStringLiteral("go")).isAnchor());
}

// The instruction is a small language of its own, with quoted strings and switches. This test
// varies that text and keeps the RTF around it the same.
TEST(RtfReader, HyperlinkInstructions)
{
    struct Instruction {
        const char* instruction; // as the field holds it, after RTF escapes
        QString target;
    };
    // \o and \t take an argument that must not pass for the address. The keyword is matched in any
    // case, and an unquoted address ends at the next space. An empty string is passed over for the
    // next one. Inside quotes, a backslash protects a quote or another backslash, and %22 and %5c
    // are decoded to those two characters. A missing closing quote ends the address at the end of
    // the instruction. A field of another kind gives no link.
    const Instruction cases[] = {
        {"HYPERLINK \\o \"tip\" \"http://a/\" \\t \"_blank\"", QStringLiteral("http://a/")},
        {"  hyperlink   http://a/b   extra", QStringLiteral("http://a/b")},
        {"HYPERLINK \"\" \"http://second/\"", QStringLiteral("http://second/")},
        {"HYPERLINK \\l \"top\"", QStringLiteral("#top")},
        {"HYPERLINK \"http://a/\\\\\\\"q\\\"\"", QStringLiteral("http://a/\\\"q\"")},
        {"HYPERLINK \"http://a/%22q%22%5cb\"", QStringLiteral("http://a/\"q\"\\b")},
        {"HYPERLINK \"http://a/unterminated", QStringLiteral("http://a/unterminated")},
        {"HYPERLINK \"http://a/\" \\", QStringLiteral("http://a/")},
        {"PAGE \\* MERGEFORMAT", QString()},
    };
    for (const Instruction& c : cases) {
        SCOPED_TRACE(c.instruction);
        QByteArray instruction = c.instruction;
        // Each backslash is doubled so that the reader, after undoing the RTF escapes, sees the
        // instruction just as the table has it.
        instruction.replace("\\", "\\\\");
        QTextDocument d;
        ASSERT_TRUE(RtfReader::read(
            "{\\rtf1 {\\field{\\*\\fldinst{" + instruction + "}}{\\fldrslt link}}}", &d));
        EXPECT_EQ(formatOf(d, QStringLiteral("link")).anchorHref(), c.target);
    }
}

// Pictures come as hex digits or as raw bytes after \bin, and their encoded bytes must arrive
// unchanged. A metafile is left out without a placeholder.
TEST(RtfReader, PicturesBecomeAttachments)
{
    const QByteArray png = richtest::pictureBytes("PNG");
    const QByteArray jpeg = richtest::pictureBytes("JPEG", Qt::blue);
    // The number after \bin has to be the exact length of the data, and one space parts the two;
    // picture bytes may contain braces, which must not be taken for groups. \shppict and
    // \nonshppict hold two forms of one picture, of which the first is used.
    const QByteArray rtf =
        "{\\rtf1 a{\\pict\\pngblip\\picw40\\pich20\\picwgoal1200\\pichgoal600\n" + png.toHex() +
        "\n}b{\\*\\shppict{\\pict\\jpegblip\\picw40\\pich20 " + jpeg.toHex() +
        "}}{\\nonshppict{\\pict\\wmetafile8 0102}}" +
        "c{\\pict\\wmetafile8\\picw10\\pich10 0102030405}d" +
        "{\\pict\\pngblip\\picscalex50\\picscaley200\\bin" + QByteArray::number(png.size()) + " " +
        png + "}e}";
    QTextDocument d;
    ASSERT_TRUE(RtfReader::read(rtf, &d));
    // Between "c" and "d" stood the lone metafile, so the two letters touch.
    EXPECT_EQ(platform::plainString(d), QStringLiteral("a\uFFFCb\uFFFCcd\uFFFCe"));
    const QList<platform::TextAttachment> attachments = platform::textAttachments(d);
    ASSERT_EQ(attachments.size(), 3);
    EXPECT_EQ(attachments[0].data, png);
    EXPECT_EQ(attachments[0].position, 1);
    // The goal size decides the size shown, not \picw and \pich: 1200 / 15 = 80 and 600 / 15 = 40.
    EXPECT_EQ(attachments[0].size, QSizeF(80, 40)); // twips / 15
    EXPECT_TRUE(attachments[0].isPicture());
    EXPECT_TRUE(attachments[0].fileName.endsWith(QLatin1String(".png")));
    EXPECT_EQ(attachments[1].data, jpeg);
    EXPECT_TRUE(attachments[1].fileName.endsWith(QLatin1String(".jpg")));
    // This picture has no goal size, so its pixel size of 40 by 20 is taken as it is.
    EXPECT_EQ(attachments[1].size, QSizeF(40, 20));
    EXPECT_EQ(attachments[2].data, png); // raw \bin data
    // The RTF gives a scale but no size here, so the scale applies to the picture itself: 50
    // percent of 40 is 20, and 200 percent of 20 is 40.
    EXPECT_EQ(attachments[2].size, QSizeF(20, 40));
    // Each attachment has a name of its own.
    EXPECT_NE(attachments[0].fileName, attachments[2].fileName);
    // The document draws the picture from its own resources.
    const QVariant shown = d.resource(QTextDocument::ImageResource,
                                      QUrl(richtest::formatAt(d, 1).toImageFormat().name()));
    // The resource at the name in the image format holds the encoded PNG bytes, the same ones that
    // textAttachments() reports.
    EXPECT_EQ(shown.toByteArray(), png);
}

// \NeXTGraphic gives just a file name, and the bytes must come from the caller. The \'ac behind
// the inner group stands in for the picture and must not appear as text, whether or not the
// picture is found.
TEST(RtfReader, AttachmentsByNameNeedALoader)
{
    const QByteArray png = richtest::pictureBytes();
    const QByteArray rtf =
        "{\\rtf1 x{{\\NeXTGraphic Pasted Graphic.png \\width1200 \\height600\n}\\'ac}y"
        "{{\\NeXTGraphic missing.png \\width20 \\height20}\\'ac}z}";
    {
        // Without a loader both pictures are dropped, yet the reading succeeds and the text is
        // complete.
        LogCapture log;
        QTextDocument d;
        ASSERT_TRUE(RtfReader::read(rtf, &d));
        EXPECT_EQ(platform::plainString(d), QStringLiteral("xyz"));
        EXPECT_TRUE(log.contains(QStringLiteral("missing")));
    }
    QStringList asked;
    // The loader answers nullopt for a name it does not have. It also notes the names, which
    // proves that each is asked for once, in document order, with the inner space kept and the
    // size words cut off.
    auto loader = [&](const QString& name) -> std::optional<QByteArray> {
        asked << name;
        if (name == QLatin1String("Pasted Graphic.png")) return png;
        return std::nullopt;
    };
    LogCapture log;
    QTextDocument d;
    ASSERT_TRUE(RtfReader::read(rtf, &d, nullptr, loader));
    EXPECT_EQ(asked,
              (QStringList{QStringLiteral("Pasted Graphic.png"), QStringLiteral("missing.png")}));
    EXPECT_EQ(platform::plainString(d), QStringLiteral("x\uFFFCyz"));
    const QList<platform::TextAttachment> attachments = platform::textAttachments(d);
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].fileName, QStringLiteral("Pasted Graphic.png"));
    EXPECT_EQ(attachments[0].data, png);
    // \width and \height are in twips as well: 1200 / 15 = 80 and 600 / 15 = 40.
    EXPECT_EQ(attachments[0].size, QSizeF(80, 40));
    // The one line is for missing.png. The capture of the first part ended with its block, so its
    // lines are not counted here.
    EXPECT_EQ(log.count(), 1);
}

// Page, view and \info settings go into the attribute map and not into the text. Their lengths are
// given in points, so twips are divided by 20 here and not by 15 as in paragraph formats.
TEST(RtfReader, DocumentAttributes)
{
    const QByteArray rtf =
        "{\\rtf1\\ansi\\paperw11900\\paperh16840\\margl1440\\margr720\\margt360\\margb0"
        "\\vieww12000\\viewh8000\\viewkind1\\viewscale150\\readonlydoc1\\deftab720"
        "{\\info{\\title Gr\\'fc\\'dfe}{\\author Ann}{\\subject Sub}{\\keywords one, two}"
        "{\\doccomm A comment}{\\*\\company ACME}{\\*\\copyright (c) 2024}{\\operator Bob}"
        "{\\creatim\\yr2023\\mo2\\dy28\\hr13\\min14\\sec15}{\\revtim\\yr2024\\mo1\\dy2\\hr3\\min4}"
        "{\\version3}{\\edmins5}}"
        "{\\*\\background{\\shp{\\*\\shpinst\\shpleft0{\\sp{\\sn fillColor}{\\sv 14811105}}"
        "{\\sp{\\sn fFilled}{\\sv 1}}}}}"
        "text}";
    QTextDocument d;
    QVariantMap a;
    ASSERT_TRUE(RtfReader::read(rtf, &d, &a));
    // Titles, names and the words of the background shape stand in groups of the file, but must
    // not leak into the document.
    EXPECT_EQ(platform::plainString(d), QStringLiteral("text"));
    EXPECT_EQ(a.value(platform::kDocumentTypeDocumentAttribute), platform::kRTFTextDocumentType);
    EXPECT_EQ(a.value(platform::kTitleDocumentAttribute), QStringLiteral("Grüße"));
    EXPECT_EQ(a.value(platform::kAuthorDocumentAttribute), QStringLiteral("Ann"));
    EXPECT_EQ(a.value(platform::kSubjectDocumentAttribute), QStringLiteral("Sub"));
    EXPECT_EQ(a.value(platform::kKeywordsDocumentAttribute), QStringLiteral("one, two"));
    EXPECT_EQ(a.value(platform::kCommentDocumentAttribute), QStringLiteral("A comment"));
    EXPECT_EQ(a.value(platform::kCompanyDocumentAttribute), QStringLiteral("ACME"));
    EXPECT_EQ(a.value(platform::kCopyrightDocumentAttribute), QStringLiteral("(c) 2024"));
    EXPECT_EQ(a.value(platform::kEditorDocumentAttribute), QStringLiteral("Bob"));
    EXPECT_EQ(a.value(platform::kCreationTimeDocumentAttribute).toDateTime(),
              QDateTime(QDate(2023, 2, 28), QTime(13, 14, 15), Qt::LocalTime));
    // \revtim has no \sec, so the seconds are 0.
    EXPECT_EQ(a.value(platform::kModificationTimeDocumentAttribute).toDateTime(),
              QDateTime(QDate(2024, 1, 2), QTime(3, 4, 0), Qt::LocalTime));
    // 11900 / 20 = 595 and 16840 / 20 = 842. The margins follow the same rule, with 1440 giving
    // 72, and a margin of 0 is still reported.
    EXPECT_EQ(a.value(platform::kPaperSizeDocumentAttribute).toSizeF(), QSizeF(595, 842));
    EXPECT_DOUBLE_EQ(a.value(platform::kLeftMarginDocumentAttribute).toDouble(), 72.0);
    EXPECT_DOUBLE_EQ(a.value(platform::kRightMarginDocumentAttribute).toDouble(), 36.0);
    EXPECT_DOUBLE_EQ(a.value(platform::kTopMarginDocumentAttribute).toDouble(), 18.0);
    EXPECT_DOUBLE_EQ(a.value(platform::kBottomMarginDocumentAttribute).toDouble(), 0.0);
    // The window size is converted like the paper: 12000 / 20 = 600 and 8000 / 20 = 400.
    EXPECT_EQ(a.value(platform::kViewSizeDocumentAttribute).toSizeF(), QSizeF(600, 400));
    EXPECT_EQ(a.value(platform::kViewModeDocumentAttribute).toInt(), 1);
    EXPECT_DOUBLE_EQ(a.value(platform::kViewZoomDocumentAttribute).toDouble(), 150.0);
    EXPECT_EQ(a.value(platform::kReadOnlyDocumentAttribute).toInt(), 1);
    EXPECT_DOUBLE_EQ(a.value(platform::kDefaultTabIntervalDocumentAttribute).toDouble(), 36.0);
    // fillColor is 0x00BBGGRR.
    EXPECT_EQ(a.value(platform::kBackgroundColorDocumentAttribute).value<QColor>(),
              QColor(0xE1, 0xFF, 0xE1));
}

// Input that does not begin with the RTF header is refused: the result is false, the attributes
// are emptied and the log says so.
TEST(RtfReader, NoRtfIsRefusedWithALogLine)
{
    // The header needs the brace, the backslash and the whole word, and one case lacks each of
    // these. The last input starts with a zero byte, so its length of 8 is given; white space may
    // stand before the header, but this byte may not.
    const QByteArray inputs[] = {
        QByteArray(), "", "hello", "{\\rt", "{rtf1 x}", "\\rtf1 x", QByteArray("\0{\\rtf1}", 8)};
    for (const QByteArray& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        LogCapture log;
        QTextDocument d;
        d.setPlainText(QStringLiteral("old"));
        // An old entry in the map shows that a refused read clears it too.
        QVariantMap a{{QStringLiteral("stale"), 1}};
        EXPECT_FALSE(RtfReader::read(input, &d, &a));
        EXPECT_TRUE(a.isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("no RTF")));
    }
    LogCapture log;
    // Without a document to fill, even valid RTF is refused, with a single log line.
    EXPECT_FALSE(RtfReader::read("{\\rtf1 x}", nullptr));
    EXPECT_EQ(log.count(), 1);
}

// Once the header is there, damage is no failure: read() returns true and the document keeps what
// came before the damage and, where possible, after it. Input that ends too early is logged, while
// odd content inside a complete file is passed over silently.
TEST(RtfReader, DamagedInputGivesWhatCouldBeRead)
{
    struct Damaged {
        const char* name;
        QByteArray rtf;
        QString expected;
        // The array of cases mixes both kinds, so null means that the log must stay empty, which
        // is stricter than not looking at it.
        const char* logged; // a fragment of the log line, or null for none
    };
    const Damaged cases[] = {
        {"cut inside the document", "{\\rtf1 abc {\\b def", QStringLiteral("abc def"),
         "ends inside a group"},
        {"cut inside a control word", "{\\rtf1 abc\\pa", QStringLiteral("abc"), "ends inside"},
        {"cut after a backslash", "{\\rtf1 abc\\", QStringLiteral("abc"), "ends inside"},
        {"cut hex escape", "{\\rtf1 abc\\'4", QStringLiteral("abc4"), "ends inside"},
        {"cut inside the font table", "{\\rtf1{\\fonttbl{\\f0 Hel", QString(), "ends inside"},
        {"too many closing braces", "{\\rtf1 a}}}}", QStringLiteral("a"), nullptr},
        {"broken hex escape", "{\\rtf1 a\\'zzb}", QStringLiteral("azzb"), nullptr},
        {"huge parameters", "{\\rtf1\\fs99999999999999999999 a\\u99999999999 b\\li-99999999999 c}",
         QStringLiteral("a\uFFFDc"), nullptr},
        {"bin longer than the data", "{\\rtf1 a\\bin999999 xyz}", QStringLiteral("a"),
         "ends inside"},
        {"colour and font indexes out of range", "{\\rtf1\\f99\\cf77\\cb-3 a}", QStringLiteral("a"),
         nullptr},
        {"garbage bytes", QByteArray("{\\rtf1 a\x01\x02\xff\xfe b}", 15),
         QStringLiteral("a\u00FF\u00FE b"), nullptr},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        QTextDocument d;
        EXPECT_TRUE(RtfReader::read(c.rtf, &d));
        QString text = platform::plainString(d);
        // The two control characters may be kept or dropped by the reader; the comparison leaves
        // that open.
        text.remove(QChar(0x01)).remove(QChar(0x02));
        EXPECT_EQ(text, c.expected);
        if (c.logged)
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged)))
                << log.lines().join('\n').toStdString();
        else
            EXPECT_EQ(log.count(), 0) << log.lines().join('\n').toStdString();
    }
}

// Groups can be nested far deeper than any real file needs. The reader must limit what it stores
// for them, still count the braces, and keep the text inside.
TEST(RtfReader, DeepNestingIsBounded)
{
    // Deep enough that a reader calling itself once for each group would be likely to run out of
    // stack.
    const int depth = 200000;
    QByteArray rtf = "{\\rtf1 a";
    rtf += QByteArray(depth, '{');
    // The bold is set in the innermost group, beyond the limit. If the reader lost count of the
    // braces there, bold would reach " b" or the document would end too soon.
    rtf += "\\b deep";
    rtf += QByteArray(depth, '}');
    rtf += " b}";
    LogCapture log;
    QTextDocument d;
    ASSERT_TRUE(RtfReader::read(rtf, &d));
    EXPECT_EQ(platform::plainString(d), QStringLiteral("adeep b"));
    EXPECT_TRUE(log.contains(QStringLiteral("nested deeper")));
    // The groups still close in step: the text after them is not bold.
    EXPECT_LT(formatOf(d, QStringLiteral(" b")).fontWeight(), int(QFont::DemiBold));
}

// Checks that reading ends and leaves a consistent document whatever the input, without saying
// what the text should be. The return value is ignored, since a cut or changed header may rightly
// be refused.
TEST(RtfReader, CutAndMutatedFilesNeverCrash)
{
    const QByteArray png = richtest::pictureBytes();
    // The fixture packs many constructs into one file, among them fonts, colours, info, a link, a
    // two-byte character, a picture, an attachment by name and \bin, so that cuts and changes fall
    // inside each of them.
    const QByteArray fixture =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Helvetica;}"
        "{\\f1\\fnil\\fcharset128 Mincho;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "{\\info{\\title T}{\\creatim\\yr2020\\mo1\\dy1}}\\pard\\qc\\tx720 {\\b bold}\\par"
        "{\\field{\\*\\fldinst{HYPERLINK \"http://x/\"}}{\\fldrslt link}}\\'e9\\u8364?"
        "\\f1\\'82\\'a0{\\pict\\pngblip " +
        png.toHex() + "}{{\\NeXTGraphic a.png \\width10 \\height10}\\'ac}{\\*\\x\\bin3 {{{}}\\par}";
    // The loader returns a picture for whatever name it gets, so a changed name still leads
    // through the code that inserts attachments.
    auto loader = [&](const QString&) -> std::optional<QByteArray> { return png; };
    // The limit is included, so the series runs from the empty input to the whole fixture.
    for (qsizetype cut = 0; cut <= fixture.size(); ++cut) {
        QTextDocument d;
        RtfReader::read(fixture.left(cut), &d, nullptr, loader);
    }
    // A fixed seed gives the same changes in each run, so a failing round can be repeated.
    QRandomGenerator random(20240601);
    for (int round = 0; round < 3000; ++round) {
        QByteArray mutated = fixture;
        const int edits = 1 + int(random.bounded(8));
        for (int e = 0; e < edits; ++e) {
            // The input cannot become empty here: at most 8 edits remove at most 4 bytes each, 32
            // together, and the fixture is much longer.
            const qsizetype at = random.bounded(int(mutated.size()));
            // Characters that steer the reader, such as braces, backslashes and digits, hit more
            // of its branches than random bytes would. The "- 1" below leaves out the zero that
            // ends the literal.
            static const char tokens[] = "{}\\'*;0a-9 \x80\xff";
            switch (random.bounded(3)) {
            case 0:
                mutated[at] = tokens[random.bounded(int(sizeof tokens - 1))];
                break;
            case 1:
                mutated.insert(at, tokens[random.bounded(int(sizeof tokens - 1))]);
                break;
            default:
                mutated.remove(at, 1 + random.bounded(4));
                break;
            }
        }
        QTextDocument d;
        QVariantMap a;
        RtfReader::read(mutated, &d, &a, loader);
        // Whatever came out is a consistent document.
        EXPECT_EQ(platform::plainString(d).size() + 1, d.characterCount());
    }
}

// A paragraph names its list with \ls and its depth with \ilvl. The reader looks both up in the
// list tables, writes the marker into the text and records style and level in the block format.
TEST(RtfReader, ListsOfTheListTable)
{
    // One list: bullets at level 0, "a)" letters at level 1.
    const QByteArray table =
        "{\\*\\listtable{\\list\\listtemplateid1"
        "{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}}"
        "{\\listlevel\\levelnfc4{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}}\\listid7}"
        "{\\list{\\listlevel\\levelnfc0\\levelstartat3{\\leveltext\\'03(\\'00);}"
        "{\\levelnumbers\\'02;}}\\listid9}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid9\\listoverridecount0\\ls2}}";
    // Stands for one paragraph, found by its text. The level is not looked at when the style is
    // "none".
    struct Item {
        const char* text;
        int style; // a QTextListFormat::Style, or none
        int level;
    };
    struct ListCase {
        const char* name;
        QByteArray body;
        QString expected;
        std::vector<Item> items;
    };
    const int none = 1; // list styles are 0 and below
    const int disc = QTextListFormat::ListDisc;
    const int alpha = QTextListFormat::ListLowerAlpha;
    const int decimal = QTextListFormat::ListDecimal;
    // In the first case "two" at level 0 starts level 1 afresh, so "again" is a) and not c). A
    // \listtext group brings its own marker, which is used as it stands, here "·", even when it
    // comes before \pard. \ls5 is in no table and gives an ordinary paragraph. \ilvl8 is deeper
    // than the list goes and is held at its last level, 1.
    const ListCase cases[] = {
        {"markers made from the table, levels counted apart",
         "\\pard\\ls1 one\\par\\pard\\ls1\\ilvl1 sub\\par\\pard\\ls1\\ilvl1 sub2\\par"
         "\\pard\\ls1 two\\par\\pard\\ls1\\ilvl1 again\\par\\pard plain",
         QStringLiteral("\u2022\tone\na)\tsub\nb)\tsub2\n\u2022\ttwo\na)\tagain\nplain"),
         {{"one", disc, 0},
          {"sub", alpha, 1},
          {"sub2", alpha, 1},
          {"two", disc, 0},
          {"again", alpha, 1},
          {"plain", none, 0}}},
        {"numbers with prefix, suffix and start",
         "\\pard\\ls2 x\\par\\pard\\ls2 y",
         QStringLiteral("(3)\tx\n(4)\ty"),
         {{"x", decimal, 0}, {"y", decimal, 0}}},
        {"the marker of \\listtext is not doubled",
         "\\pard\\ls1\\ilvl0{\\listtext \\u8226 ?\\tab}one\\par"
         "{\\listtext\\pard\\plain \\'b7\\tab}\\pard\\ls1 two",
         QStringLiteral("\u2022\tone\n\u00B7\ttwo"),
         {{"one", disc, 0}, {"two", disc, 0}}},
        {"an unknown list is no list",
         "\\pard\\ls5 x\\par\\pard\\ls1\\ilvl8 deep",
         QStringLiteral("x\na)\tdeep"),
         {{"x", none, 0}, {"deep", alpha, 1}}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument d;
        // The same tables go before each body, so the cases differ in their paragraphs alone.
        ASSERT_TRUE(RtfReader::read("{\\rtf1\\ansi" + table + c.body + "}", &d));
        EXPECT_EQ(platform::plainString(d), c.expected);
        for (const Item& item : c.items) {
            SCOPED_TRACE(item.text);
            const QTextBlockFormat f = blockFormatOf(d, QString::fromLatin1(item.text));
            if (item.style == none) {
                // A paragraph outside a list must lack the property altogether; a stored 0 would
                // not be the same.
                EXPECT_FALSE(f.hasProperty(platform::kListStyleProperty));
                continue;
            }
            EXPECT_EQ(f.intProperty(platform::kListStyleProperty), item.style);
            EXPECT_EQ(f.intProperty(platform::kListLevelProperty), item.level);
        }
    }
}

// Numbers far outside any page are held within limits when they are read. Each case is checked
// twice: first the values in the formats, then the size of the finished layout.
TEST(RtfReader, HostileValuesAreBoundedAndLaidOut)
{
    const QByteArray png = richtest::pictureBytes("PNG");
    const QByteArray hex = png.toHex();
    struct Hostile {
        const char* name;
        QByteArray rtf;
    };
    // Unbounded, 100000000 twips would be more than six million units. Both signs are tried where
    // a sign has a meaning, as with \sl, where it chooses between an exact and a least height.
    const Hostile cases[] = {
        {"space after", "{\\rtf1\\pard\\sa100000000 x\\par y\\par}"},
        {"space before", "{\\rtf1\\pard\\sb100000000 x\\par y\\par}"},
        {"negative space", "{\\rtf1\\pard\\sb-100000000\\sa-100000000 x\\par y\\par}"},
        {"line spacing at least", "{\\rtf1\\pard\\sl100000000 x\\par y\\par}"},
        {"line spacing exactly", "{\\rtf1\\pard\\sl-100000000 x\\par y\\par}"},
        {"line spacing multiple", "{\\rtf1\\pard\\sl100000000\\slmult1 x\\par y\\par}"},
        {"indents", "{\\rtf1\\pard\\li100000000\\ri100000000\\fi-100000000 x\\par y\\par}"},
        {"negative indents", "{\\rtf1\\pard\\li-100000000\\ri-100000000\\fi100000000 x\\par}"},
        {"tab stops", "{\\rtf1\\pard\\tx100000000\\tqr\\tx2000000000\\tx-5 x\\tab y\\par}"},
        {"font sizes", "{\\rtf1 {\\fs100000000 x}{\\fs0 y}{\\fs-8 z}}"},
        {"picture goal size",
         "{\\rtf1 a{\\pict\\pngblip\\picwgoal100000000\\pichgoal100000000 " + hex + "}b}"},
        {"picture pixel size",
         "{\\rtf1 a{\\pict\\pngblip\\picw100000000\\pich100000000 " + hex + "}b}"},
        {"picture scale", "{\\rtf1 a{\\pict\\pngblip\\picw40\\pich20\\picscalex100000000"
                          "\\picscaley100000000 " +
                              hex + "}b}"},
        {"scale without size",
         "{\\rtf1 a{\\pict\\pngblip\\picscalex100000000\\picscaley-7 " + hex + "}b}"},
        {"graphic size", "{\\rtf1 a{{\\NeXTGraphic p.png \\width100000000 \\height9}\\'ac}b}"},
    };
    // 31680 twips are 22 times 1440, and divided by 15 they give 2112 units.
    const double maxUnits = 31680 / 15.0; // 22 inches
    auto loader = [&](const QString&) -> std::optional<QByteArray> { return png; };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument d;
        ASSERT_TRUE(RtfReader::read(c.rtf, &d, nullptr, loader));
        for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
            const QTextBlockFormat f = b.blockFormat();
            // Indents may be negative, so their amount is bounded in both directions. The spaces
            // above and below a paragraph must not drop under zero at all.
            ASSERT_LE(qAbs(f.leftMargin()), maxUnits);
            ASSERT_LE(qAbs(f.rightMargin()), maxUnits);
            ASSERT_LE(qAbs(f.textIndent()), maxUnits);
            ASSERT_GE(f.topMargin(), 0.0);
            ASSERT_LE(f.topMargin(), maxUnits);
            ASSERT_GE(f.bottomMargin(), 0.0);
            ASSERT_LE(f.bottomMargin(), maxUnits);
            // The meaning of lineHeight() depends on its type: a percentage for proportional
            // spacing, bounded by 1000, and a length in units otherwise.
            if (f.lineHeightType() == QTextBlockFormat::ProportionalHeight)
                ASSERT_LE(f.lineHeight(), 1000.0);
            else
                ASSERT_LE(f.lineHeight(), maxUnits);
            for (const QTextOption::Tab& tab : f.tabPositions()) {
                ASSERT_GE(tab.position, 0.0);
                ASSERT_LE(tab.position, maxUnits);
            }
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat cf = it.fragment().charFormat();
                // A size that was dropped leaves no property, and fontPointSize() would then
                // answer 0, so just sizes that are present are tested.
                if (cf.hasProperty(QTextFormat::FontPointSize)) {
                    ASSERT_GE(cf.fontPointSize(), 1.0);
                    ASSERT_LE(cf.fontPointSize(), 1638.0);
                }
                // Pictures are fragments of their own with an image format. Their size can come
                // from a goal, a pixel count, a scale or \NeXTGraphic, and the same limit holds
                // for each way.
                if (cf.isImageFormat()) {
                    const QTextImageFormat image = cf.toImageFormat();
                    ASSERT_LE(image.width(), maxUnits);
                    ASSERT_LE(image.height(), maxUnits);
                }
            }
        }
        // Qt lays the document out (unbounded values made it run for ever).
        const QSizeF size = d.documentLayout()->documentSize();
        // Asking for the size makes Qt carry out the layout. The upper bound, 100 times 2112
        // units, is generous for two or three short paragraphs and still far below what the
        // unlimited values would give.
        EXPECT_GT(size.height(), 0.0);
        EXPECT_LT(size.height(), 100 * maxUnits);
        EXPECT_LT(size.width(), 100 * maxUnits);
    }
}
