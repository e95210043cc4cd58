/*
 * Builds rich-text documents in memory, writes them as RTF and checks the bytes, the document read
 * back from them, or both. The usual path is a QTextDocument filled through a cursor or
 * setPlainString, then RtfWriter::write, then readBack into a second, empty document, and last a
 * comparison. A round trip alone would pass if writer and reader shared a mistake, so several
 * tests also look in the bytes for exact control words. Where formats are compared by position,
 * equal text is asserted first, because positions only correspond in equal texts.
 */
#include "platform/RtfWriter.h"
#include "platform/AttributedString.h"
#include "platform/RtfReader.h"
#include "tests/platform/RtfTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtGui/QFont>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>

#include <functional>

using platform::RtfReader;
using platform::RtfWriter;
using richtest::formatAt;

namespace {

// Reads rtf into the caller's document and returns its address, which lives no longer than that
// document. A failed read is recorded with EXPECT_TRUE and the test goes on, because the fatal
// ASSERT macros need a function that returns void. The callers therefore still check the content
// afterwards.
QTextDocument* readBack(const QByteArray& rtf, QTextDocument& into,
                        QVariantMap* attributes = nullptr)
{
    EXPECT_TRUE(RtfReader::read(rtf, &into, attributes));
    return &into;
}

// Builds text by drawing a kind of character first and then a character of that kind, so that
// syntax characters and characters beyond the 16-bit range turn up often. The length counts UTF-16
// units and is a minimum: when the last character needs a surrogate pair, the result is one unit
// longer.
QString randomText(QRandomGenerator& random, int length)
{
    QString s;
    while (s.size() < length) {
        // Out of ten draws about three give printable ASCII, three U+00A0 to U+D7FE, two U+E000 to
        // U+FDCF, one a character above U+FFFF, and one a line break, tab, line separator, brace
        // or backslash. The ranges leave out the surrogates, which are no characters by
        // themselves, and U+FFFC, which stands for attachments.
        const quint32 kind = random.bounded(10);
        char32_t cp;
        if (kind < 3)
            cp = 0x20 + random.bounded(0x5F);
        else if (kind < 6)
            cp = 0xA0 + random.bounded(0xD7FF - 0xA0);
        else if (kind < 8)
            cp = 0xE000 + random.bounded(0xFDD0 - 0xE000);
        else if (kind < 9)
            cp = 0x10000 + random.bounded(0xFFFF0);
        else
            cp = QStringView(u"\n\t\u2028{}\\").at(random.bounded(6)).unicode();
        if (cp == 0x2029) continue; // the document's own paragraph separator: no character
        // A character above U+FFFF is appended as two units, so the loop must test the size of the
        // string and not count its own rounds.
        s += QString::fromUcs4(&cp, 1);
    }
    return s;
}

} // namespace

// Each text aims at something the writer could lose: characters outside Latin 1, surrogate pairs,
// RTF's own backslash and braces, special spaces and hyphens, empty paragraphs, a trailing line
// break, control characters. The empty string must also give a complete RTF file that reads back
// as empty.
TEST(RtfWriter, TextSurvivesARoundTripExactly)
{
    const QString texts[] = {
        QStringLiteral("Grüße €"),
        QStringLiteral("Привет, мир"),
        QStringLiteral("日本語のテキスト、中文、한국어"),
        QStringLiteral("עברית والعربية"),
        QStringLiteral("emoji 😀👍🏽 and music 𝄞"),
        QStringLiteral("a\\b{c}d\te\u2028f\u00A0g\u00ADh\u2011i"),
        QStringLiteral("one\ntwo\n\nthree\n"),
        QStringLiteral("  spaces  "),
        QStringLiteral("controls \u0001\u001F and \uFEFF\u200B"),
        QStringLiteral("an object character \uFFFC without attachment"),
        QStringLiteral("\\par {\\b not a control word}"),
        QString(),
    };
    // The checks inside are EXPECT and not ASSERT, so one text that fails does not keep the later
    // ones from being tried; the trace names the text concerned.
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QTextDocument original;
        platform::setPlainString(original, text);
        const QByteArray rtf = RtfWriter::write(original);
        EXPECT_TRUE(richtest::isSevenBit(rtf));
        EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
        QTextDocument back;
        readBack(rtf, back);
        EXPECT_EQ(platform::plainString(back), text);
    }
}

// Covers combinations that the fixed list of texts does not think of, such as a brace right after
// a surrogate pair.
TEST(RtfWriter, RandomTextSurvivesARoundTrip)
{
    // The fixed seed gives the same texts on every run, so a failure can be repeated. The
    // generator is created outside the loop; inside it, all twenty rounds would test the same
    // text.
    QRandomGenerator random(77);
    for (int round = 0; round < 20; ++round) {
        const QString text = randomText(random, 2000);
        QTextDocument original;
        platform::setPlainString(original, text);
        const QByteArray rtf = RtfWriter::write(original);
        ASSERT_TRUE(richtest::isSevenBit(rtf));
        QTextDocument back;
        readBack(rtf, back);
        // Stops at the first failing round. The message adds the index and the two differing code
        // units in hexadecimal, since two texts of 2000 units cannot be compared by eye.
        ASSERT_EQ(platform::plainString(back), text)
            << "round " << round << ", "
            << richtest::firstDifference(platform::plainString(back), text);
    }
}

TEST(RtfWriter, UmlautsAndEuroAreSevenBitWithFallbacks)
{
    QTextDocument d;
    platform::setPlainString(d, QStringLiteral("Grüße €"));
    const QByteArray rtf = RtfWriter::write(d);
    // \uN with the Windows Latin 1 byte as the fallback older readers show.
    EXPECT_TRUE(rtf.contains("Gr\\u252\\'fc\\u223\\'dfe \\u8364\\'80")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\uc1"));
    // Without one, the fallback is a question mark as a byte: some readers drop
    // a "?" with the space after it.
    platform::setPlainString(d, QStringLiteral("\u03A9 x"));
    // Omega is U+03A9, decimal 937, and 3f is the code of the question mark. The space after \'3f
    // belongs to the text, because unlike a control word the hex form has no delimiter to swallow.
    const QByteArray omega = RtfWriter::write(d);
    EXPECT_TRUE(omega.contains("\\u937\\'3f x")) << omega.toStdString();
    QTextDocument back;
    readBack(omega, back);
    // The space must still be there and no question mark may appear beside the omega.
    EXPECT_EQ(platform::plainString(back), QStringLiteral("\u03A9 x"));
}

namespace {

// One run of the formatting fixture and what must come back.
struct FormattedRun {
    QString text;
    // The complete format handed to the cursor, not just what differs from the run before.
    QTextCharFormat format;
};

// The runs stand directly next to each other in one paragraph, so a property that is not switched
// off at the end of its run shows up as a difference in the following one. The first run is the
// bare base format, and the last one combines three properties.
QList<FormattedRun> formattedRuns()
{
    QList<FormattedRun> runs;
    // Starts each run from the same family and size and lets set change it. Both are given
    // explicitly because the comparison requires equal families and sizes, and unset ones would
    // make it depend on defaults.
    auto add = [&](const QString& text, auto&& set) {
        QTextCharFormat f;
        f.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans")});
        f.setFontPointSize(12);
        set(f);
        runs.append({text, f});
    };
    add(QStringLiteral("plain "), [](QTextCharFormat&) {});
    add(QStringLiteral("bold "), [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
    add(QStringLiteral("italic "), [](QTextCharFormat& f) { f.setFontItalic(true); });
    add(QStringLiteral("under "), [](QTextCharFormat& f) { f.setFontUnderline(true); });
    add(QStringLiteral("wavy "),
        [](QTextCharFormat& f) { f.setUnderlineStyle(QTextCharFormat::WaveUnderline); });
    add(QStringLiteral("struck "), [](QTextCharFormat& f) { f.setFontStrikeOut(true); });
    add(QStringLiteral("sup "),
        [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
    add(QStringLiteral("sub "),
        [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
    add(QStringLiteral("red "), [](QTextCharFormat& f) { f.setForeground(QColor(200, 10, 20)); });
    add(QStringLiteral("marked "),
        [](QTextCharFormat& f) { f.setBackground(QColor(255, 255, 0)); });
    // RTF counts font sizes in half points, so 20.5 becomes the whole number 41 and can be
    // expected back exactly. A size such as 20.3 could not.
    add(QStringLiteral("big "), [](QTextCharFormat& f) { f.setFontPointSize(20.5); });
    add(QStringLiteral("serif "),
        [](QTextCharFormat& f) { f.setFontFamilies(QStringList{QStringLiteral("DejaVu Serif")}); });
    add(QStringLiteral("smallcaps "),
        [](QTextCharFormat& f) { f.setFontCapitalization(QFont::SmallCaps); });
    // The address holds quotes, which also delimit the target inside the link field, and a letter
    // outside ASCII. Both must come back unchanged in anchorHref.
    add(QStringLiteral("link"), [](QTextCharFormat& f) {
        f.setAnchor(true);
        f.setAnchorHref(QStringLiteral("https://example.org/q?a=\"1\"&b=ü"));
        f.setFontUnderline(true);
    });
    add(QStringLiteral(" all at once"), [](QTextCharFormat& f) {
        f.setFontWeight(QFont::Bold);
        f.setFontItalic(true);
        f.setForeground(QColor(0, 0, 255));
    });
    return runs;
}

// Compares what RTF can carry instead of the whole format objects, which may differ in properties
// of no interest here. The order of the arguments matters: a is the original and b the one read
// back, since the wave style is only demanded of b when a has it.
void expectSameCharacterFormat(const QTextCharFormat& a, const QTextCharFormat& b)
{
    // RTF's bold is a switch without degrees, so weights are compared only as bold or not. A
    // DemiBold original, 600, that comes back as Bold, 700, counts as equal.
    EXPECT_EQ(a.fontWeight() >= QFont::DemiBold, b.fontWeight() >= QFont::DemiBold);
    EXPECT_EQ(a.fontItalic(), b.fontItalic());
    // Any underline style counts as underlined here, so a style without a counterpart may come
    // back as a plain line. The wave is the one style that must keep its kind.
    EXPECT_EQ(a.underlineStyle() != QTextCharFormat::NoUnderline || a.fontUnderline(),
              b.underlineStyle() != QTextCharFormat::NoUnderline || b.fontUnderline());
    if (a.underlineStyle() == QTextCharFormat::WaveUnderline) {
        EXPECT_EQ(b.underlineStyle(), QTextCharFormat::WaveUnderline);
    }
    EXPECT_EQ(a.fontStrikeOut(), b.fontStrikeOut());
    EXPECT_EQ(a.verticalAlignment(), b.verticalAlignment());
    EXPECT_DOUBLE_EQ(a.fontPointSize(), b.fontPointSize());
    EXPECT_EQ(a.fontFamilies(), b.fontFamilies());
    // Presence is compared before the colour because an unset brush also answers with a colour,
    // black. Without this check, text without a colour and text set to black would look the same.
    EXPECT_EQ(a.hasProperty(QTextFormat::ForegroundBrush),
              b.hasProperty(QTextFormat::ForegroundBrush));
    if (a.hasProperty(QTextFormat::ForegroundBrush)) {
        EXPECT_EQ(a.foreground().color(), b.foreground().color());
    }
    EXPECT_EQ(a.hasProperty(QTextFormat::BackgroundBrush),
              b.hasProperty(QTextFormat::BackgroundBrush));
    if (a.hasProperty(QTextFormat::BackgroundBrush)) {
        EXPECT_EQ(a.background().color(), b.background().color());
    }
    EXPECT_EQ(a.fontCapitalization(), b.fontCapitalization());
    EXPECT_EQ(a.isAnchor(), b.isAnchor());
    EXPECT_EQ(a.anchorHref(), b.anchorHref());
}

} // namespace

// Compares the formats character by character and not run by run, since the reader is free to
// split or join runs differently.
TEST(RtfWriter, CharacterFormatsSurviveARoundTrip)
{
    QTextDocument original;
    QTextCursor cursor(&original);
    const QList<FormattedRun> runs = formattedRuns();
    for (const FormattedRun& run : runs)
        cursor.insertText(run.text, run.format);
    QTextDocument back;
    readBack(RtfWriter::write(original), back);
    // Fatal, because the loop below uses the same position in both documents and would compare
    // unrelated characters if the texts differed.
    ASSERT_EQ(platform::plainString(back), platform::plainString(original));
    // characterCount includes the final paragraph separator, which is no character of the text, so
    // the loop ends one earlier.
    for (int pos = 0; pos < original.characterCount() - 1; ++pos) {
        SCOPED_TRACE(pos);
        expectSameCharacterFormat(formatAt(original, pos), formatAt(back, pos));
    }
}

// Gives every paragraph a property of its own and compares all the properties on each of them, so
// a setting that leaks into the next paragraph is found as well as one that is lost.
TEST(RtfWriter, ParagraphFormatsSurviveARoundTrip)
{
    QTextDocument original;
    QTextCursor cursor(&original);
    QList<QTextBlockFormat> formats;
    auto paragraph = [&](const QString& text, auto&& set) {
        QTextBlockFormat f;
        set(f);
        // A new document already has one empty block. The first paragraph formats that block;
        // inserting one there would leave an empty paragraph in front and shift the comparison by
        // one.
        if (formats.isEmpty())
            cursor.setBlockFormat(f);
        else
            cursor.insertBlock(f);
        cursor.insertText(text);
        // The formats are kept in block order, so that the comparison runs against what was asked
        // for and not against what the original document made of it.
        formats.append(f);
    };
    paragraph(QStringLiteral("centred"),
              [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignHCenter); });
    paragraph(QStringLiteral("right"), [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignRight); });
    paragraph(QStringLiteral("justified"),
              [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignJustify); });
    // The negative text indent makes a hanging first line: with a left margin of 48 it starts at
    // 36. The values all differ, so swapped margins would be noticed.
    paragraph(QStringLiteral("indented"), [](QTextBlockFormat& f) {
        f.setLeftMargin(48);
        f.setRightMargin(24);
        f.setTextIndent(-12);
        f.setTopMargin(6);
        f.setBottomMargin(9);
    });
    // Three kinds of tab stop in one paragraph, because both the position and the kind of each
    // must stay paired.
    paragraph(QStringLiteral("tabs\tto\tthe\tstops"), [](QTextBlockFormat& f) {
        f.setTabPositions({QTextOption::Tab(100, QTextOption::LeftTab),
                           QTextOption::Tab(200, QTextOption::RightTab),
                           QTextOption::Tab(300, QTextOption::CenterTab)});
    });
    // This and the next two paragraphs cover a multiple of the line height, an exact height and a
    // minimum. Type and value are both compared, so a minimum of 18 must not turn into an exact
    // 18.
    paragraph(QStringLiteral("double spaced"), [](QTextBlockFormat& f) {
        f.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
    });
    paragraph(QStringLiteral("fixed lines"),
              [](QTextBlockFormat& f) { f.setLineHeight(30, QTextBlockFormat::FixedHeight); });
    paragraph(QStringLiteral("at least"),
              [](QTextBlockFormat& f) { f.setLineHeight(18, QTextBlockFormat::MinimumHeight); });
    paragraph(QStringLiteral("new page"), [](QTextBlockFormat& f) {
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    });
    // Only the direction is set, not the alignment. The comparison of alignments then also shows
    // whether the direction came back as an alignment.
    paragraph(QStringLiteral("right to left"),
              [](QTextBlockFormat& f) { f.setLayoutDirection(Qt::RightToLeft); });
    // An empty paragraph with default settings at the very end: it must not be dropped, and must
    // not inherit anything from the paragraphs before it.
    paragraph(QString(), [](QTextBlockFormat&) {});

    QTextDocument back;
    readBack(RtfWriter::write(original), back);
    // Fatal, since the loop steps through the blocks and the expected formats side by side.
    ASSERT_EQ(back.blockCount(), original.blockCount());
    QTextBlock b = back.begin();
    for (const QTextBlockFormat& want : std::as_const(formats)) {
        SCOPED_TRACE(b.text().toStdString());
        const QTextBlockFormat got = b.blockFormat();
        EXPECT_EQ(got.alignment(), want.alignment());
        EXPECT_DOUBLE_EQ(got.leftMargin(), want.leftMargin());
        EXPECT_DOUBLE_EQ(got.rightMargin(), want.rightMargin());
        EXPECT_DOUBLE_EQ(got.textIndent(), want.textIndent());
        EXPECT_DOUBLE_EQ(got.topMargin(), want.topMargin());
        EXPECT_DOUBLE_EQ(got.bottomMargin(), want.bottomMargin());
        EXPECT_EQ(got.tabPositions(), want.tabPositions());
        EXPECT_EQ(got.lineHeightType(), want.lineHeightType());
        EXPECT_DOUBLE_EQ(got.lineHeight(), want.lineHeight());
        EXPECT_EQ(got.pageBreakPolicy(), want.pageBreakPolicy());
        EXPECT_EQ(got.layoutDirection(), want.layoutDirection());
        b = b.next();
    }
}

// An empty paragraph has no character to carry a font size, so its size lives in the character
// format of the block. If that were lost, the empty line would take on another height.
TEST(RtfWriter, EmptyParagraphsKeepTheirSize)
{
    QTextDocument original;
    QTextCursor cursor(&original);
    QTextCharFormat big;
    big.setFontPointSize(30);
    cursor.insertText(QStringLiteral("a"), big);
    // Two blocks are inserted: the first stays empty, the second takes the "b".
    cursor.insertBlock(QTextBlockFormat(), big);
    cursor.insertBlock(QTextBlockFormat(), big);
    cursor.insertText(QStringLiteral("b"), big);
    QTextDocument back;
    readBack(RtfWriter::write(original), back);
    ASSERT_EQ(platform::plainString(back), QStringLiteral("a\n\nb"));
    // The second block is the empty one, so its size can only come from its block character
    // format.
    EXPECT_DOUBLE_EQ(back.begin().next().charFormat().fontPointSize(), 30.0);
}

// Sends one map with text, dates, sizes, numbers and a colour through the file and compares value
// by value, each by its type.
TEST(RtfWriter, DocumentAttributesSurviveARoundTrip)
{
    // One time is local and one is UTC. The later comparison uses seconds since the epoch, so the
    // reader may return either kind of time as long as it means the same moment. The UTC time lies
    // two seconds before the new year, so a conversion between zones can change its day and year
    // too.
    const QDateTime created(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::LocalTime);
    const QDateTime modified = QDateTime(QDate(2022, 12, 31), QTime(23, 59, 58), Qt::UTC);
    // The titles and comments contain the syntax characters of RTF. The right margin of 72.5 must
    // keep its fraction, and the top margin of 0 must not be replaced by a default.
    const QVariantMap attributes{
        {platform::kTitleDocumentAttribute, QStringLiteral("Title with ü and {braces}")},
        {platform::kAuthorDocumentAttribute, QStringLiteral("Ann Author")},
        {platform::kSubjectDocumentAttribute, QStringLiteral("Subject")},
        {platform::kKeywordsDocumentAttribute,
         QStringList{QStringLiteral("one"), QStringLiteral("two")}},
        {platform::kCommentDocumentAttribute, QStringLiteral("Comment\\with backslash")},
        {platform::kCompanyDocumentAttribute, QStringLiteral("ACME")},
        {platform::kCopyrightDocumentAttribute, QStringLiteral("© 2024")},
        {platform::kEditorDocumentAttribute, QStringLiteral("Ed")},
        {platform::kCreationTimeDocumentAttribute, created},
        {platform::kModificationTimeDocumentAttribute, modified},
        {platform::kPaperSizeDocumentAttribute, QSizeF(612, 792)},
        {platform::kLeftMarginDocumentAttribute, 90.0},
        {platform::kRightMarginDocumentAttribute, 72.5},
        {platform::kTopMarginDocumentAttribute, 0.0},
        {platform::kBottomMarginDocumentAttribute, 36.0},
        {platform::kViewSizeDocumentAttribute, QSizeF(500, 400)},
        {platform::kViewModeDocumentAttribute, 1},
        {platform::kViewZoomDocumentAttribute, 125.0},
        {platform::kReadOnlyDocumentAttribute, 1},
        {platform::kDefaultTabIntervalDocumentAttribute, 36.0},
        {platform::kBackgroundColorDocumentAttribute, QColor(10, 20, 30)},
    };
    QTextDocument original;
    platform::setPlainString(original, QStringLiteral("body"));
    const QByteArray rtf = RtfWriter::write(original, attributes);
    EXPECT_TRUE(richtest::isSevenBit(rtf));
    QTextDocument back;
    QVariantMap got;
    readBack(rtf, back, &got);
    EXPECT_EQ(platform::plainString(back), QStringLiteral("body"));
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariant v = got.value(it.key());
        // Keywords go in as a list but come back as a single string, "one, two", so they need a
        // comparison of their own ahead of the checks by type.
        if (it.key() == platform::kKeywordsDocumentAttribute)
            EXPECT_EQ(v.toString(), QStringLiteral("one, two"));
        else if (it.value().typeId() == QMetaType::QDateTime)
            EXPECT_EQ(v.toDateTime().toSecsSinceEpoch(),
                      it.value().toDateTime().toSecsSinceEpoch());
        else if (it.value().typeId() == QMetaType::QSizeF)
            EXPECT_EQ(v.toSizeF(), it.value().toSizeF());
        else if (it.value().typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(v.toDouble(), it.value().toDouble());
        else if (it.value().typeId() == QMetaType::QColor)
            EXPECT_EQ(v.value<QColor>(), it.value().value<QColor>());
        else
            EXPECT_EQ(v, it.value());
    }
    // The document type was not among the attributes written; the reader adds it.
    EXPECT_EQ(got.value(platform::kDocumentTypeDocumentAttribute), platform::kRTFTextDocumentType);
}

// Attachments are placed between single letters, so the text read back shows which of them left an
// object character and which did not.
TEST(RtfWriter, PicturesAreEmbeddedAndOtherAttachmentsLeftOut)
{
    const QByteArray png = richtest::pictureBytes("PNG", Qt::red);
    const QByteArray jpeg = richtest::pictureBytes("JPEG", Qt::blue);
    const QByteArray bmp = richtest::pictureBytes("BMP", Qt::green, QSize(8, 6));
    const QByteArray pdf = "%PDF-1.4 not a picture";
    QTextDocument original;
    QTextCursor cursor(&original);
    cursor.insertText(QStringLiteral("a"));
    // The display size of 80 by 40 is twice the natural size, which tells a size that was kept
    // from one taken from the picture.
    platform::insertTextAttachment(cursor, QStringLiteral("red.png"), png, QSizeF(80, 40));
    cursor.insertText(QStringLiteral("b"));
    platform::insertTextAttachment(cursor, QStringLiteral("blue.jpg"), jpeg);
    cursor.insertText(QStringLiteral("c"));
    platform::insertTextAttachment(cursor, QStringLiteral("green.bmp"), bmp);
    cursor.insertText(QStringLiteral("d"));
    platform::insertTextAttachment(cursor, QStringLiteral("notes.pdf"), pdf);
    cursor.insertText(QStringLiteral("e"));

    const QByteArray rtf = RtfWriter::write(original);
    EXPECT_TRUE(richtest::isSevenBit(rtf));
    QTextDocument back;
    readBack(rtf, back);
    // The object character of the PDF goes away together with its data, so "d" and "e" become
    // neighbours.
    EXPECT_EQ(platform::plainString(back), QStringLiteral("a\uFFFCb\uFFFCc\uFFFCde"));
    const QList<platform::TextAttachment> got = platform::textAttachments(back);
    ASSERT_EQ(got.size(), 3);
    // PNG and JPEG data must return byte for byte. Encoding a JPEG again would lose quality each
    // time a document is saved.
    EXPECT_EQ(got[0].data, png);
    EXPECT_EQ(got[0].size, QSizeF(80, 40));
    EXPECT_EQ(got[1].data, jpeg);
    EXPECT_EQ(got[1].size, QSizeF(40, 20)); // natural size when none was set
    // Other picture formats travel as PNG.
    EXPECT_TRUE(got[2].data.startsWith("\x89PNG"));
    // PNG keeps pixels exactly, so the converted picture can be checked for its precise size and
    // colour.
    const QImage green = QImage::fromData(got[2].data);
    EXPECT_EQ(green.size(), QSize(8, 6));
    EXPECT_EQ(green.pixelColor(3, 3), QColor(Qt::green));
}

// In this form the RTF only names its attachments and the data goes out as separate files, so the
// names must be unique, free of folders and different from that of the text itself.
TEST(RtfWriter, AttachmentsByNameListTheirFiles)
{
    const QByteArray png = richtest::pictureBytes();
    QTextDocument original;
    QTextCursor cursor(&original);
    // TXT.rtf is the name of the text within a package, so an attachment asking for it is given
    // another one. The returned string is the name actually used.
    const QString first =
        platform::insertTextAttachment(cursor, QStringLiteral("TXT.rtf"), "clash");
    platform::insertTextAttachment(cursor, QStringLiteral("dir/pic.png"), png);
    platform::insertTextAttachment(cursor, QStringLiteral("pic.png"), png);
    EXPECT_NE(first, QStringLiteral("TXT.rtf"));
    QList<RtfWriter::File> files;
    const QByteArray rtf = RtfWriter::writeWithAttachments(original, {}, &files);
    EXPECT_TRUE(richtest::isSevenBit(rtf));
    ASSERT_EQ(files.size(), 3);
    QStringList names;
    for (const RtfWriter::File& f : files)
        names << f.name;
    EXPECT_FALSE(names.contains(QStringLiteral("TXT.rtf")));
    // dir/pic.png and pic.png would be the same file once the folder is cut off, so three distinct
    // names show that one of them was changed.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 3);
    for (const QString& n : names)
        EXPECT_FALSE(n.contains(QLatin1Char('/')));
    EXPECT_EQ(files[1].data, png);
    // Read back with those files, each attachment comes back.
    QTextDocument back;
    // Answers only to the names in files, so an attachment is found again only if the RTF refers
    // to it by exactly the name its file was given. An empty optional means there is no such file.
    auto loader = [&](const QString& name) -> std::optional<QByteArray> {
        for (const RtfWriter::File& f : files)
            if (f.name == name) return f.data;
        return std::nullopt;
    };
    ASSERT_TRUE(RtfReader::read(rtf, &back, nullptr, loader));
    const QList<platform::TextAttachment> got = platform::textAttachments(back);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].data, QByteArray("clash"));
    EXPECT_EQ(got[1].data, png);
    EXPECT_EQ(got[2].data, png);
}

// Reading turns list markers into ordinary text, a marker and a tab, in front of the item.
TEST(RtfWriter, ListItemsBecomeParagraphsWithTheirMarkers)
{
    QTextDocument original;
    QTextCursor cursor(&original);
    cursor.insertText(QStringLiteral("before"));
    cursor.insertBlock();
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    cursor.createList(bullets);
    cursor.insertText(QStringLiteral("one"));
    // A block inserted this way takes over the current block format and with it the list, so "two"
    // joins the list of "one".
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("two"));
    // A fresh block format belongs to no list. Without it, the paragraph would still be an item of
    // the bullet list when the numbered one is created.
    cursor.insertBlock(QTextBlockFormat());
    QTextListFormat numbers;
    numbers.setStyle(QTextListFormat::ListDecimal);
    cursor.createList(numbers);
    cursor.insertText(QStringLiteral("first"));
    QTextDocument back;
    readBack(RtfWriter::write(original), back);
    EXPECT_EQ(platform::plainString(back),
              QStringLiteral("before\n\u2022\tone\n\u2022\ttwo\n1.\tfirst"));
    EXPECT_GT(richtest::blockFormatOf(back, QStringLiteral("one")).leftMargin(), 0.0);
}

// Follows eight one-item lists along three routes: read once, written and read again, and read
// from the list table alone. All three must agree on text, kind and level.
TEST(RtfWriter, ListsSurviveARoundTripWithTheirKindAndLevel)
{
    struct ListItem {
        QTextListFormat::Style style;
        // Qt counts indents from 1 while the level property counts from 0, so the square with
        // indent 3 is expected on level 2.
        int indent;
        const char* text;
        // The marker of a first item, since each list here has just one.
        const char* marker;
    };
    // The texts must not occur anywhere else in the document, because blockFormatOf takes the
    // first match.
    const ListItem items[] = {
        {QTextListFormat::ListDisc, 1, "disc", "\u2022"},
        {QTextListFormat::ListCircle, 2, "circle", "\u25E6"},
        {QTextListFormat::ListSquare, 3, "square", "\u25AA"},
        {QTextListFormat::ListDecimal, 1, "decimal", "1."},
        {QTextListFormat::ListLowerAlpha, 2, "lower", "a."},
        {QTextListFormat::ListUpperAlpha, 2, "upper", "A."},
        {QTextListFormat::ListLowerRoman, 3, "roman", "i."},
        {QTextListFormat::ListUpperRoman, 1, "capital", "I."},
    };
    QTextDocument original;
    QTextCursor cursor(&original);
    cursor.insertText(QStringLiteral("before"));
    QString expected = QStringLiteral("before");
    for (const ListItem& item : items) {
        cursor.insertBlock(QTextBlockFormat());
        QTextListFormat list;
        list.setStyle(item.style);
        list.setIndent(item.indent);
        cursor.createList(list);
        cursor.insertText(QString::fromLatin1(item.text));
        expected += QLatin1Char('\n') + QString::fromUtf8(item.marker) + QLatin1Char('\t') +
                    QString::fromLatin1(item.text);
    }
    // A paragraph after the last list shows that the list properties end with it.
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertText(QStringLiteral("after"));
    expected += QStringLiteral("\nafter");

    const QByteArray rtf = RtfWriter::write(original);
    EXPECT_TRUE(rtf.contains("{\\*\\listtable{") || rtf.contains("{\\*\\listtable\n{"));
    EXPECT_TRUE(rtf.contains("{\\*\\listoverridetable{\\listoverride\\listid1"));
    EXPECT_TRUE(rtf.contains("\\ls1\\ilvl0"));
    // Written again after reading, the lists neither change nor gain markers.
    QTextDocument back;
    readBack(rtf, back);
    QTextDocument again;
    // In back the markers are already part of the text. The writer has to recognise them as such,
    // or the second reading would give each item two.
    readBack(RtfWriter::write(back), again);
    // A reader that ignores \listtext finds the markers in the list table.
    QString withoutMarkers = QString::fromLatin1(rtf);
    // The pattern ends at the first closing brace, which works only while the marker groups
    // contain no braces of their own. The assertion after it makes sure that none are left, as
    // otherwise the table would not be tested.
    withoutMarkers.remove(QRegularExpression(QStringLiteral("\\{\\\\listtext[^}]*\\}")));
    ASSERT_FALSE(withoutMarkers.contains(QLatin1String("listtext")));
    QTextDocument fromTable;
    readBack(withoutMarkers.toLatin1(), fromTable);
    for (const QTextDocument* d : {&back, &again, &fromTable}) {
        SCOPED_TRACE(d == &back ? "read once" : d == &again ? "read twice" : "from the table");
        EXPECT_EQ(platform::plainString(*d), expected);
        for (const ListItem& item : items) {
            SCOPED_TRACE(item.text);
            const QTextBlockFormat f = richtest::blockFormatOf(*d, QString::fromLatin1(item.text));
            EXPECT_EQ(f.intProperty(platform::kListStyleProperty), int(item.style));
            EXPECT_EQ(f.intProperty(platform::kListLevelProperty), item.indent - 1);
        }
        EXPECT_FALSE(richtest::blockFormatOf(*d, QStringLiteral("after"))
                         .hasProperty(platform::kListStyleProperty));
    }
}

// Fixes the spelling of single control sequences, which a round trip through our own reader cannot
// do. Each case formats the word "run" between two plain stretches.
TEST(RtfWriter, WritesTheFormsOtherReadersUnderstand)
{
    struct InterchangeCase {
        const char* name;
        std::function<void(QTextCharFormat&)> set;
        std::vector<QByteArray> written; // each must stand in the RTF
        std::vector<QByteArray> absent;  // none may
    };
    // The runs are 12 points, written as \fs24. Finding \super directly after it would mean that
    // the script position stands among the run's other properties and not in its own group.
    const InterchangeCase cases[] = {
        {"background as \\cb and \\chcbpat",
         [](QTextCharFormat& f) { f.setBackground(QColor(255, 255, 0)); },
         {"\\cb1\\chcbpat1 "},
         {}},
        {"superscript in a group of its own",
         [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); },
         {"{\\super run}"},
         {"\\fs24\\super"}},
        {"subscript in a group of its own",
         [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); },
         {"{\\sub run}"},
         {"\\fs24\\sub"}},
        {"bold superscript",
         [](QTextCharFormat& f) {
             // Bold stays outside the group, and only the script position goes inside.
             f.setFontWeight(QFont::Bold);
             f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
         },
         {"\\b {\\super run}"},
         {}},
        {"link holding quotes and backslashes",
         [](QTextCharFormat& f) {
             f.setAnchor(true);
             // Quotes and backslashes travel as %22 and %5C instead of being escaped with
             // backslashes. The %41 is already part of the address: it is neither encoded again
             // nor turned into "A" on reading.
             f.setAnchorHref(QStringLiteral("https://example.org/\"q\"\\b?x=%41"));
         },
         {"HYPERLINK \"https://example.org/%22q%22%5Cb?x=%41\"}"},
         {"\\\\\"", "\\\\\\\\"}},
    };
    for (const InterchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument original;
        QTextCursor cursor(&original);
        QTextCharFormat plain;
        plain.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans")});
        plain.setFontPointSize(12);
        QTextCharFormat f = plain;
        c.set(f);
        cursor.insertText(QStringLiteral("a "), plain);
        cursor.insertText(QStringLiteral("run"), f);
        cursor.insertText(QStringLiteral(" b"), plain);
        const QByteArray rtf = RtfWriter::write(original);
        for (const QByteArray& w : c.written)
            EXPECT_TRUE(rtf.contains(w)) << w.toStdString() << " in " << rtf.toStdString();
        for (const QByteArray& a : c.absent)
            EXPECT_FALSE(rtf.contains(a)) << a.toStdString() << " in " << rtf.toStdString();
        // And our reader reads it back as it was.
        QTextDocument back;
        readBack(rtf, back);
        ASSERT_EQ(platform::plainString(back), QStringLiteral("a run b"));
        // Position 3 is the "u" in the middle of "run", and position 6 is the "b" after it, which
        // must be plain again.
        expectSameCharacterFormat(formatAt(original, 3), formatAt(back, 3));
        expectSameCharacterFormat(formatAt(original, 6), formatAt(back, 6));
    }
}
