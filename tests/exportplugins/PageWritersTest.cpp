// The web-site page writers: rich text, sheets and web archives as HTML,
// and the pages they write.

#include "tests/exportplugins/ExportPluginsTestSupport.h"

#include "platform/AttributedString.h"
#include "platform/WebArchive.h"
#include "plugins/Common/PageEncoding.h"
#include "plugins/Common/SheetCells.h"
#include "plugins/Common/SitePageWriters.h"
#include "tests/helpermedia/MediaFixtures.h"

#include <QtCore/QFileInfo>
#include <QtGui/QTextBlock>
#include <QtGui/QTextTable>

using namespace exporttest;
using namespace createtest;

namespace {

// Builds small text documents, sheets, page strings and web archives, runs them through the page
// writers and compares the HTML, the collected style rules and the files left on disk. Rich text
// goes through body(), which lends the writer the fixture's SiteStyles, so a class number such as
// font0, div0 or td0 depends on what the same test wrote before. googletest makes a new fixture
// per test, so numbering starts again at 0; a loop over style cases has to reset it itself.
// Sheets, encodings and archives call their functions directly, without the shared styles. Tab
// separated text is checked last and needs no fixture.
class PageWriters : public zarotest::ScratchDirTest {
protected:
    // The page path matters even though the HTML is returned and not saved: pictures and movies
    // are written beside it and named after it. Without a path the page counts as Page.html in the
    // scratch folder.
    QString body(const QTextDocument& document, const QString& page = QString())
    {
        // The context lasts for one call, but it points at the fixture's styles, so a test can
        // read the collected rules after body() has returned.
        SitePageContext context;
        context.styles = &styles;
        return sitepages::bodyOfTextStorage(document, page.isEmpty() ? path(QStringLiteral("Page.html")) : page,
                                            context);
    }
    // Family and size are set explicitly so that the expected rules don't depend on the default
    // font of the machine.
    static QTextCharFormat font(const char* family, double size)
    {
        QTextCharFormat format;
        format.setFontFamilies({QLatin1String(family)});
        format.setFontPointSize(size);
        return format;
    }
    // Grows with each body() call of a test. An equal style is found again and keeps its number, a
    // new one is appended.
    SiteStyles styles;
};

// Two runs with the same family and size, one of them red. Colour is part of the font class, so
// they need two classes.
TEST_F(PageWriters, RunsGetTagsInOrderAndNumberedFontClasses)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat red = font("Helvetica", 12);
    // Bold becomes a b element. It doesn't show up in the rule for font0, which holds family, size
    // and colour.
    red.setFontWeight(QFont::Bold);
    red.setForeground(QColor(255, 0, 0));
    cursor.insertText(QStringLiteral("Alarm"), red);
    // This run sets one property for each possible wrapper, to pin the nesting from the outside
    // in: link, superscript, strike, underline, bold, italic, font.
    QTextCharFormat all = font("Helvetica", 12);
    all.setAnchor(true);
    // The ampersand has to come out as &amp; because the address lands in an attribute.
    all.setAnchorHref(QStringLiteral("https://example.com/?a=1&b=2"));
    all.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    all.setFontStrikeOut(true);
    all.setFontUnderline(true);
    all.setFontWeight(QFont::Bold);
    all.setFontItalic(true);
    cursor.insertText(QStringLiteral("every"), all);
    const QString html = body(document);
    EXPECT_TRUE(html.startsWith(QStringLiteral("<div><b><font class=\"font0\">Alarm</font></b>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral(
        "<a href=\"https://example.com/?a=1&amp;b=2\"><sup><strike><u><b><i><font class=\"font1\">every</font>"
        "</i></b></u></strike></sup></a>")))
        << html.toStdString();
    // Stops the test here, since the lines below index into the list.
    ASSERT_EQ(styles.fontStyles.size(), 2);
    // The point size is taken over as it is, 12 to 12.0px, unlike the margins and paddings further
    // down, which are scaled.
    EXPECT_EQ(styles.fontStyles[0], QStringLiteral("font-family: 'Helvetica'; font-size: 12.0px; color: #ff0000;"));
    EXPECT_EQ(styles.fontStyles[1], QStringLiteral("font-family: 'Helvetica'; font-size: 12.0px;"));
    // One rule a line in the order of the list. The index in the list is the number in the
    // selector, which ties the rule to the class in the page.
    EXPECT_EQ(styles.rules(), QStringLiteral("font.font0 { font-family: 'Helvetica'; font-size: 12.0px; color: #ff0000; }\n"
                                             "font.font1 { font-family: 'Helvetica'; font-size: 12.0px; }\n"));
}

// Colour and background are each written or left out, which gives four forms. Black text and a
// white background count as the default and give the same rule as no brush at all.
TEST_F(PageWriters, TheFourFontStyleForms)
{
    // A default QBrush stands for a property that is left unset.
    struct Case {
        QBrush foreground, background;
        const char* style;
    };
    // Colours are written as two hex digits per channel: 0x12, 0x34, 0x56 becomes #123456.
    const Case cases[] = {
        {QBrush(Qt::black), QBrush(Qt::white), "font-family: 'Times'; font-size: 9.5px;"},
        {QBrush(), QBrush(), "font-family: 'Times'; font-size: 9.5px;"},
        {QBrush(QColor(0, 0, 255)), QBrush(Qt::white), "font-family: 'Times'; font-size: 9.5px; color: #0000ff;"},
        {QBrush(Qt::black), QBrush(QColor(255, 255, 0)),
         "font-family: 'Times'; font-size: 9.5px; background-color: #ffff00;"},
        {QBrush(QColor(0x12, 0x34, 0x56)), QBrush(QColor(255, 255, 0)),
         "font-family: 'Times'; font-size: 9.5px; color: #123456; background-color: #ffff00;"},
    };
    for (const Case& c : cases) {
        // Without the reset the third case would find the plain style of the first two still in
        // the list, and the size check below would see 2.
        styles = SiteStyles();
        QTextDocument document;
        QTextCursor cursor(&document);
        QTextCharFormat format = font("Times", 9.5);
        // Skipping the setter keeps the property absent. Setting an empty brush would be a
        // different input from setting none.
        if (c.foreground.style() != Qt::NoBrush) format.setForeground(c.foreground);
        if (c.background.style() != Qt::NoBrush) format.setBackground(c.background);
        cursor.insertText(QStringLiteral("x"), format);
        // The HTML is of no interest here; the call is made for the style it adds.
        body(document);
        ASSERT_EQ(styles.fontStyles.size(), 1);
        EXPECT_EQ(styles.fontStyles[0], QLatin1String(c.style));
    }
}

// insertText takes the string as characters, not as markup, so the tags are part of the record's
// text and must reach the page as entities, the quotation marks included.
TEST_F(PageWriters, RecordTextIsEscaped)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("<script>alert(1)</script> & \"q\""), font("Times", 12));
    const QString html = body(document);
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot;")))
        << html.toStdString();
}

// One paragraph per case. Alignment goes into an attribute, margins go into a class, and a
// paragraph with neither gets a bare div.
TEST_F(PageWriters, ParagraphsOpenDivisionsWithTheirStyles)
{
    // Margins are in the document's units. The rule holds three quarters of them, in the CSS order
    // top, right, bottom, left.
    struct Case {
        Qt::Alignment alignment; // 0: none set
        double bottom, left, indent;
        const char* opener;
        const char* style; // null: no class
    };
    // Bottom 12 and left 24 become 9.0px and 18.0px. In the last case the first line starts at 24
    // - 8 = 16, less than the 24 of the other lines, and 16 * 0.75 gives the 12.0px.
    const Case cases[] = {
        {Qt::AlignLeft, 0, 0, 0, "<div align=\"left\">", nullptr},
        {Qt::AlignRight, 0, 0, 0, "<div align=\"right\">", nullptr},
        {Qt::AlignHCenter, 0, 0, 0, "<div align=\"center\">", nullptr},
        {Qt::AlignJustify, 0, 0, 0, "<div align=\"justify\">", nullptr},
        {{}, 0, 0, 0, "<div>", nullptr},
        {Qt::AlignLeft, 12, 24, 0, "<div align=\"left\" class=\"div0\">", "margin: 0.0px 0.0px 9.0px 18.0px;"},
        // The smaller of the two indents: the first line starts further left.
        {{}, 0, 24, -8, "<div class=\"div0\">", "margin: 0.0px 0.0px 0.0px 12.0px;"},
    };
    for (const Case& c : cases) {
        // Both styled cases expect div0, so the list has to be empty before each.
        styles = SiteStyles();
        QTextDocument document;
        QTextCursor cursor(&document);
        QTextBlockFormat block;
        // An alignment left unset must stay apart from an explicit left one: the first gives a
        // bare div, the second align="left".
        if (c.alignment) block.setAlignment(c.alignment);
        block.setBottomMargin(c.bottom);
        block.setLeftMargin(c.left);
        block.setTextIndent(c.indent);
        // Formats the block that the document already has. Opening a new block would leave an
        // empty paragraph in front, and the page would no longer start with the expected div.
        cursor.setBlockFormat(block);
        cursor.insertText(QStringLiteral("words"), font("Times", 12));
        const QString html = body(document);
        EXPECT_TRUE(html.startsWith(QLatin1String(c.opener) + QStringLiteral("<font class=\"font0\">words</font></div>\n")))
            << c.opener << " got " << html.toStdString();
        // A paragraph with zero margins must not leave an unused rule behind, so the list is
        // checked in both branches.
        if (c.style) {
            ASSERT_EQ(styles.paragraphStyles.size(), 1);
            EXPECT_EQ(styles.paragraphStyles[0], QLatin1String(c.style));
        } else {
            EXPECT_TRUE(styles.paragraphStyles.isEmpty());
        }
    }
}

// Four paragraphs: text, nothing, white space, text. The empty one gets no div at all, the blank
// one gets a div but no font element, and both carry a filler so that the browser gives them
// height.
TEST_F(PageWriters, EmptyAndBlankParagraphs)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("first"), font("Times", 12));
    // The first call ends the paragraph "first", the second leaves an empty one behind it.
    cursor.insertBlock();
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("   \t "));
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("last"), font("Times", 12));
    const QString html = body(document);
    const QStringList lines = html.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4) << html.toStdString();
    // The paragraph's line feed stays between its last run and its end.
    EXPECT_EQ(lines[0], QStringLiteral("<div><font class=\"font0\">first</font>"));
    EXPECT_EQ(lines[1], QStringLiteral("</div>"));
    EXPECT_EQ(lines[2], QStringLiteral("&nbsp;<br/>"));
    // A blank paragraph: its white space as one blank, and the filler.
    EXPECT_EQ(lines[3], QStringLiteral("<div> &nbsp;<br/></div>"));
}

// One table with fixed and relative widths, a merged block and a fully styled first cell, then the
// HTML and the cell classes it must give.
TEST_F(PageWriters, TablesCellsAndSpans)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextTableFormat format;
    format.setWidth(QTextLength(QTextLength::FixedLength, 400));
    format.setBackground(QColor(0xee, 0xee, 0xee));
    // One constraint per column: 25 percent is written as "25%", the fixed 120 as a plain number,
    // and the variable ones set no width.
    format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 25),
                                      QTextLength(QTextLength::FixedLength, 120),
                                      QTextLength(QTextLength::VariableLength, 0),
                                      QTextLength(QTextLength::VariableLength, 0)});
    QTextTable* table = cursor.insertTable(3, 4, format);
    // The arguments are row, column, number of rows, number of columns. The merged cell takes its
    // width from its first column, which is why 120 appears beside colspan 3.
    table->mergeCells(1, 1, 2, 3); // two rows, three columns
    QTextTableCell first = table->cellAt(0, 0);
    // format() hands out a copy. The changes below take effect with setFormat().
    QTextTableCellFormat cellFormat = first.format().toTableCellFormat();
    // Borders are scaled by 0.75 and written with one decimal: 2 gives 1.5px, and 1 gives 0.75,
    // rounded to 0.8px.
    cellFormat.setLeftBorder(2);
    cellFormat.setTopBorder(1);
    cellFormat.setLeftBorderBrush(QColor(0, 0, 0xff));
    // Left and top padding also serve the opposite sides: 4 and 8 become 3.0px and 6.0px, written
    // as 6.0 3.0 6.0 3.0.
    cellFormat.setLeftPadding(4);
    cellFormat.setTopPadding(8);
    cellFormat.setBackground(QColor(0xff, 0, 0));
    cellFormat.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    first.setFormat(cellFormat);
    QTextCursor in = first.firstCursorPosition();
    in.insertText(QStringLiteral("one"), font("Times", 12));
    // A second block inside the cell. It must stay in the same td and not open another cell.
    in.insertBlock();
    in.insertText(QStringLiteral("more of one"), font("Times", 12));
    table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("wide"), font("Times", 12));
    const QString html = body(document);

    // The text's empty first paragraph, then the table.
    EXPECT_TRUE(html.startsWith(QStringLiteral(
        "&nbsp;<br/>\n<table cellspacing=\"0\" cellpadding=\"0\" width=\"400\" bgcolor=\"#eeeeee\">\n<tr>\n"
        "<td class=\"td0\" width=\"25%\" valign=\"middle\">")))
        << html.toStdString();
    // Cells: 4 + 2 + 1 (the merged one covers six places).
    EXPECT_EQ(html.count(QStringLiteral("<td")), 7) << html.toStdString();
    // The second paragraph of the first cell follows in it.
    EXPECT_TRUE(html.contains(QStringLiteral(
        "valign=\"middle\"><font class=\"font0\">one</font>\n<font class=\"font0\">more of one</font>\n</td><td")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("colspan=\"3\" rowspan=\"2\" width=\"120\">"))) << html.toStdString();
    // Qt keeps a paragraph after a table, so the page ends with the filler of that empty
    // paragraph.
    EXPECT_TRUE(html.endsWith(QStringLiteral("</td>\n</tr>\n</table>\n&nbsp;<br/>\n"))) << html.toStdString();
    // The styled cell is written first and takes td0; the cells without a format of their own
    // follow with td1.
    ASSERT_GE(styles.cellStyles.size(), 2);
    EXPECT_EQ(styles.cellStyles[0],
              QStringLiteral("border-style: solid; border-width: 0.0px 0.0px 0.8px 1.5px; "
                             "padding: 6.0px 3.0px 6.0px 3.0px; background-color: #ff0000; border-color: #0000ff; "));
    // Without a border the rule goes straight on to the padding, with no width in between.
    EXPECT_TRUE(styles.cellStyles[1].startsWith(QStringLiteral("border-style: none; padding: ")));
}

// A span of one is left out. Merging the two rows of the first column gives rowspan 2 and must not
// add a colspan of 1.
TEST_F(PageWriters, OnlyARowSpanWritesTheRowspanForm)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextTable* table = cursor.insertTable(2, 2);
    table->mergeCells(0, 0, 2, 1);
    const QString html = body(document);
    EXPECT_TRUE(html.contains(QStringLiteral("<td class=\"td0\" rowspan=\"2\">&nbsp;"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("colspan")));
    // A table without a width of its own fills the page at 100%, and without a background it gets
    // no bgcolor.
    EXPECT_TRUE(html.startsWith(QStringLiteral("&nbsp;<br/>\n<table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\">\n")))
        << html.toStdString();
}

// Covers a picture used twice, one that has to be converted, one that is kept as it is and one
// that can't be read.
TEST_F(PageWriters, PicturesAreWrittenOnceBesideThePage)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    const QByteArray tiff = encoded(picturePixels(6, 3, false), "tiff");
    ASSERT_FALSE(tiff.isEmpty());
    const QByteArray jpeg = encoded(picturePixels(5, 5, false), "jpg");
    platform::insertTextAttachment(cursor, QStringLiteral("scan.tiff"), tiff);
    cursor.insertText(QStringLiteral(" and "));
    // Another name but the same bytes. The writer must recognise the data and link the file it
    // already wrote instead of making a second one.
    platform::insertTextAttachment(cursor, QStringLiteral("scan again.tiff"), tiff);
    cursor.insertText(QStringLiteral(" and "));
    platform::insertTextAttachment(cursor, QStringLiteral("photo.jpg"), jpeg);
    // Data that doesn't decode gives neither an img element nor a file.
    platform::insertTextAttachment(cursor, QStringLiteral("broken.bmp"), QByteArray("not a picture"));
    // The question mark stays in the file name but must be written as %3f in the link, where it
    // would otherwise begin the query part of the URL.
    const QString html = body(document, path(QStringLiteral("Notes?.html")));
    EXPECT_EQ(html.count(QStringLiteral("<img src=\"./Notes%3f-0.png\"/>")), 2) << html.toStdString();
    EXPECT_EQ(html.count(QStringLiteral("<img src=\"./Notes%3f-1.jpg\"/>")), 1) << html.toStdString();
    EXPECT_EQ(html.count(QStringLiteral("<img")), 3);
    // The TIFF was turned into a PNG, so its size is compared and not its bytes. The JPEG below
    // must arrive byte for byte.
    QImage written(path(QStringLiteral("Notes?-0.png")));
    EXPECT_EQ(written.size(), QSize(6, 3));
    EXPECT_EQ(contents(path(QStringLiteral("Notes?-1.jpg"))), jpeg);
    // The page itself is missing from the list: body() writes the pictures and returns the HTML.
    EXPECT_EQ(filesBelow(path()), (QStringList{"Notes?-0.png", "Notes?-1.jpg"}));
}

// The sheet writer returns the table as text. The cases fix its exact form, tabs and line feeds
// included, for a full, a columnless and an empty sheet.
TEST_F(PageWriters, SheetBodies)
{
    struct Case {
        const char* name;
        bool haveCells;
        QStringList columns;
        QList<QStringList> cells;
        const char* body;
    };
    // Three columns share 100 percent in whole numbers, 33 each. The short row {"x"} is filled up
    // with blanks to three cells, and rows alternate between main and alt. With no columns, the
    // cell "stray" has no place and its row stays empty.
    const Case cases[] = {
        {"Three", true, {"A", "B", "C"}, {{"1", "<2>", "3"}, {"x"}},
         "<table class=\"sheet\" cellspacing=\"0\" cellpadding=\"0\"><caption class=\"sheet\">Three</caption>\n"
         "<tr class=\"head\"><th class=\"row\" width=\"33%\">A</th><th class=\"row\" width=\"33%\">B</th>"
         "<th class=\"row\" width=\"33%\">C</th></tr>\n"
         "<tr class=\"main\">\n\t<td class=\"row\" name=\"A\">1</td>\n\t<td class=\"row\" name=\"B\">&lt;2&gt;</td>\n"
         "\t<td class=\"row\" name=\"C\">3</td>\n</tr>\n"
         "<tr class=\"alt\">\n\t<td class=\"row\" name=\"A\">x</td>\n\t<td class=\"row\" name=\"B\">&nbsp;</td>\n"
         "\t<td class=\"row\" name=\"C\">&nbsp;</td>\n</tr>\n</table>\n"},
        {"None", true, {}, {{"stray"}},
         "<table class=\"sheet\" cellspacing=\"0\" cellpadding=\"0\"><caption class=\"sheet\">None</caption>\n"
         "<tr class=\"head\"></tr>\n<tr class=\"main\">\n</tr>\n</table>\n"},
        {"A&B", false, {}, {},
         "<table class=\"sheet\" cellspacing=\"0\" cellpadding=\"0\"><caption class=\"sheet\">A&amp;B</caption>\n"
         "<tr class=\"head\"></tr>\n</table>\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sitepages::bodyOfSheet(QLatin1String(c.name), c.haveCells, c.columns, c.cells),
                  QLatin1String(c.body))
            << c.name;
}

// The same text goes out in several encodings. With entities, characters outside ASCII are
// replaced before encoding; without them, a character the encoding can't hold makes the whole page
// fail.
TEST_F(PageWriters, PagesInTheirEncodingWithOrWithoutEntities)
{
    struct Case {
        varno::StringEncoding encoding;
        bool entities;
        const char* text;
        bool written;
        QByteArray bytes;
    };
    // The é is C3 A9 in UTF-8 and E9 in Latin-1. Entities are used even where UTF-8 could hold the
    // character, and they let ASCII carry both é and €.
    const Case cases[] = {
        {kStringEncodingUTF8, false, "café", true, QByteArray("caf\xC3\xA9")},
        {kStringEncodingUTF8, true, "café", true, QByteArray("caf&eacute;")},
        {kStringEncodingISOLatin1, false, "café", true, QByteArray("caf\xE9")},
        {kStringEncodingASCII, false, "café", false, QByteArray()},
        {kStringEncodingASCII, true, "café €", true, QByteArray("caf&eacute; &euro;")},
    };
    for (const Case& c : cases) {
        SitePageContext context;
        context.encoding = c.encoding;
        context.entities = c.entities;
        const QString out = path(QStringLiteral("page.html"));
        // The cases share one path. A page left by the case before would look like output where
        // writePage has to write nothing.
        QFile::remove(out);
        // Made anew per case, so a message is matched to the page that caused it.
        zarotest::LogCapture log;
        EXPECT_EQ(sitepages::writePage(QString::fromUtf8(c.text), out, context), c.written) << c.text;
        EXPECT_EQ(contents(out), c.bytes) << c.text;
        if (!c.written) {
            EXPECT_TRUE(log.contains(QStringLiteral("cannot be written in its encoding")));
        }
    }
    EXPECT_EQ(ianaCharsetNameOfEncoding(kStringEncodingUTF8), QStringLiteral("UTF-8"));
    EXPECT_EQ(ianaCharsetNameOfEncoding(kStringEncodingISOLatin1), QStringLiteral("ISO-8859-1"));
    EXPECT_EQ(ianaCharsetNameOfEncoding(kStringEncodingWindowsCP1252), QStringLiteral("windows-1252"));
}

// --- Web archives -----------------------------------------------------------------------------

TEST_F(PageWriters, WebArchivePathsNeverLeaveTheFolder)
{
    // The folder has to exist for the link that is placed in it further down.
    const QString folder = path(QStringLiteral("site"));
    QDir().mkpath(folder);
    struct Case {
        const char* urlPath;
        const char* destination; // null: refused
    };
    // The prefix is compared without regard to case and the rest is percent-decoded before it is
    // judged, so %2e%2e counts as two dots and %2F as a slash. Refused are dot and empty segments,
    // a leading slash, a null character, an empty rest and paths outside the prefix.
    const Case cases[] = {
        {"/pages/img/a.png", "img/a.png"},
        {"/PAGES/b%20c.png", "b c.png"},
        {"/pages/../etc/passwd", nullptr},
        {"/pages/%2e%2e/x.png", nullptr},
        {"/pages/%2E%2E%2Fx.png", nullptr},
        {"/pages/a/../../x.png", nullptr},
        {"/pages/a//b.png", nullptr},
        {"/pages/./b.png", nullptr},
        {"/pages/", nullptr},
        {"/pages/%2Fabs.png", nullptr},
        {"/other/a.png", nullptr},
        {"/pages/a%00b.png", nullptr},
    };
    for (const Case& c : cases) {
        // The prefix is cut off and the rest is joined to the folder: /pages/img/a.png gives
        // img/a.png below site.
        const QString got = sitepages::resourceDestination(QLatin1String(c.urlPath), QStringLiteral("/pages/"), folder);
        if (c.destination) {
            EXPECT_EQ(got, folder + QLatin1Char('/') + QLatin1String(c.destination)) << c.urlPath;
        } else {
            EXPECT_TRUE(got.isNull()) << c.urlPath << " gave " << got.toStdString();
        }
    }
    // A link inside the folder that leads out is no way out either.
    const QString outside = path(QStringLiteral("outside"));
    // A real folder as target, so that the link leads to an existing place outside.
    QDir().mkpath(outside);
    // If no link could be made, the check below would look at an ordinary path and tell nothing.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link")));
    EXPECT_TRUE(sitepages::resourceDestination(QStringLiteral("/pages/link/x.png"), QStringLiteral("/pages/"), folder)
                    .isNull());
}

TEST_F(PageWriters, WebArchivesWriteOnlyTheirOwnHostsResources)
{
    using platform::WebResource;
    // An archive nested in the other one. Its page and its picture must be written too, at their
    // own paths below the folder.
    platform::WebArchive frame(WebResource("<p>frame</p>", "https://example.com/pages/frames/f.html", "text/html"),
                               {WebResource("F", "https://example.com/pages/frames/f.png", "image/png")});
    // A differs from the page's host in letter case alone and is kept. B has another host, C lies
    // outside /pages/, and D climbs out once its dots are decoded; none of the three may be
    // written.
    platform::WebArchive archive(
        WebResource("<img src=\"img/a.png\">", "https://example.com/pages/index.html", "text/html"),
        {WebResource("A", "https://EXAMPLE.com/pages/img/a.png", "image/png"),
         WebResource("B", "https://cdn.example.net/pages/img/b.png", "image/png"),
         WebResource("C", "https://example.com/elsewhere/c.png", "image/png"),
         WebResource("D", "https://example.com/pages/%2e%2e/%2e%2e/d.png", "image/png")},
        {frame});
    const QString folder = path(QStringLiteral("site"));
    QDir().mkpath(folder);
    zarotest::LogCapture log;
    // The main page goes to the path given last, Saved.html, and not to the index.html of its own
    // address.
    EXPECT_TRUE(exportWebArchive2Path(&archive, QStringLiteral("example.com"), QStringLiteral("/pages/"), folder,
                                      folder + QStringLiteral("/Saved.html")));
    // Lists the whole scratch folder and not just site, so a file that landed beside the folder
    // would show up.
    EXPECT_EQ(filesBelow(path()),
              (QStringList{"site/Saved.html", "site/frames/f.html", "site/frames/f.png", "site/img/a.png"}));
    EXPECT_EQ(contents(folder + QStringLiteral("/img/a.png")), QByteArray("A"));
    EXPECT_TRUE(log.contains(QStringLiteral("would leave the folder")));
    EXPECT_FALSE(exportWebArchive2Path(nullptr, QString(), QString(), folder, QString()));
}

} // namespace

namespace {

// Three pages written with the same styles, as in one export. A cell style met again on a later
// page must keep its class.
TEST_F(PageWriters, CellStylesAreSharedByThePagesOfARun)
{
    // A table of one row with a coloured and a plain cell. The document is returned by pointer;
    // the temporary at the call lives until body() has returned its string.
    auto tableText = [](const QString& word, const QColor& background) {
        auto document = std::make_unique<QTextDocument>();
        QTextCursor cursor(document.get());
        QTextTable* table = cursor.insertTable(1, 2);
        QTextTableCell cell = table->cellAt(0, 0);
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        format.setBackground(background);
        cell.setFormat(format);
        cell.firstCursorPosition().insertText(word);
        return document;
    };
    // The order of these calls fixes the numbers: A adds td0 for yellow and td1 for plain, B adds
    // nothing, and C adds td2 for cyan.
    const QString first = body(*tableText(QStringLiteral("a"), Qt::yellow), path(QStringLiteral("A.html")));
    const QString second = body(*tableText(QStringLiteral("b"), Qt::yellow), path(QStringLiteral("B.html")));
    const QString third = body(*tableText(QStringLiteral("c"), Qt::cyan), path(QStringLiteral("C.html")));
    EXPECT_TRUE(first.contains(QStringLiteral("<td class=\"td0\">")));
    EXPECT_TRUE(second.contains(QStringLiteral("<td class=\"td0\">")));
    EXPECT_TRUE(third.contains(QStringLiteral("<td class=\"td2\">"))) << third.toStdString();
    // The yellow cell, the plain cells, the cyan cell.
    ASSERT_EQ(styles.cellStyles.size(), 3);
    EXPECT_TRUE(styles.cellStyles[0].contains(QStringLiteral("background-color: #ffff00; ")));
    EXPECT_TRUE(styles.cellStyles[2].contains(QStringLiteral("background-color: #00ffff; ")));
}

} // namespace


namespace {

TEST_F(PageWriters, MoviesAndSoundsBecomeEmbedElements)
{
    // The source clip lies outside site, so it doesn't appear in the file list at the end.
    const QString clipPath = path(QStringLiteral("source/clip.avi"));
    QDir().mkpath(path(QStringLiteral("source")));
    // The last two numbers come back in the page: width 32, and height 24 + 16 = 40.
    ASSERT_TRUE(mediatest::writeClip(clipPath, 5, 5, 32, 24));
    QTextDocument document;
    QTextCursor cursor(&document);
    platform::insertTextAttachment(cursor, QStringLiteral("clip.avi"), contents(clipPath));
    // A sound has no picture size, so its element has neither width nor height.
    platform::insertTextAttachment(cursor, QStringLiteral("beep.wav"), mediatest::wavData(1));
    platform::insertTextAttachment(cursor, QStringLiteral("broken.mov"), QByteArray("no movie at all"));
    // The folder of the page is made beforehand, since the media files are written into it.
    QDir().mkpath(path(QStringLiteral("site")));
    const QString html = body(document, path(QStringLiteral("site/Page.html")));
    EXPECT_TRUE(html.contains(QStringLiteral(
        "<embed src=\"./Page-0.avi\" controller=\"true\" type=\"video/quicktime\" width=\"32\" height=\"40\" "
        "border=\"0\" pluginspage=\"about:plugins\"/>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral(
        "<embed src=\"./Page-1.wav\" controller=\"true\" type=\"video/quicktime\" border=\"0\" "
        "pluginspage=\"about:plugins\"/>")))
        << html.toStdString();
    // Two elements for three attachments: the broken one is left out of the page as well.
    EXPECT_EQ(html.count(QStringLiteral("<embed")), 2);
    // What does not open as a movie leaves nothing behind.
    EXPECT_EQ(filesBelow(path(QStringLiteral("site"))), (QStringList{"Page-0.avi", "Page-1.wav"}));
}

} // namespace


namespace {

// Quoted and plain cells, both kinds of line ends, and text with nothing in it.
TEST(SheetCells, TabSeparatedLinesAsRows)
{
    struct Case {
        const char* text;
        QList<QStringList> rows;
    };
    // Outer quotes are dropped and a doubled one becomes one, so "say ""hi""" reads as say "hi". A
    // line feed inside quotes belongs to the cell. The last line counts with or without a line
    // end, and empty text gives no rows.
    const Case cases[] = {
        {"\"a\"\t\"b\"\n\"1\"\t\"2\"\n", {{"a", "b"}, {"1", "2"}}},
        {"\"say \"\"hi\"\"\"\t\"\"\n", {{"say \"hi\"", ""}}},
        {"\"x\"\t\"y\"\r\n\"z\"\t\"w\"", {{"x", "y"}, {"z", "w"}}},
        {"plain\tcells\n", {{"plain", "cells"}}},
        {"\"line\nbreak\"\t\"b\"\n", {{"line\nbreak", "b"}}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsOfTabSeparatedText(QString::fromUtf8(c.text)), c.rows) << c.text;
}

} // namespace
