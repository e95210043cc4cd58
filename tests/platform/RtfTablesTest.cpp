/*
 * Checks that tables survive the trip between RTF and QTextDocument. Handwritten RTF bodies are
 * wrapped in a common header and read, and the result is compared as a compact structure string
 * and through the table and cell formats. Oversized input is read for its limits on time, columns
 * and nesting. Documents built with a cursor or from HTML are written, read back and compared with
 * what went in.
 */
#include "platform/AttributedString.h"
#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"
#include "tests/platform/RtfTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>

using platform::RtfReader;
using platform::RtfWriter;
using richtest::structureOf;
using richtest::tablesOf;

namespace {

// Reads RTF into a new document that the caller owns. A failed read is recorded without ending the
// test, and the document is still returned, so the caller's own comparisons run as well.
std::unique_ptr<QTextDocument> read(const QByteArray& rtf)
{
    auto document = std::make_unique<QTextDocument>();
    EXPECT_TRUE(RtfReader::read(rtf, document.get()));
    return document;
}

// Wraps a body in the header that the bodies' numbers refer to. The colour table opens with an
// empty entry, so index 1 is black and index 2 is the grey 221,221,221; \clcbpat2 therefore means
// grey, and reordering the entries would change what the tests expect.
QByteArray rtf(const QByteArray& body)
{
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;"
           "\\red221\\green221\\blue221;}" +
           body + "}";
}

// A row as other word processors write it: the definition, then the cells.
const QByteArray kRow = "\\trowd\\trgaph108\\trleft0\\clbrdrt\\brdrs\\brdrw10\\brdrcf1"
                        "\\clbrdrb\\brdrs\\brdrw10\\brdrcf1\\clcbpat2\\cellx2160\\cellx5760";

// Gives the column widths of a table, with -1 for a column whose width isn't fixed, so that a
// comparison with real widths fails on it.
QList<double> widthsOf(const QTextTable* table)
{
    QList<double> widths;
    for (const QTextLength& length : table->format().columnWidthConstraints())
        widths.append(length.type() == QTextLength::FixedLength ? length.rawValue() : -1);
    return widths;
}

} // namespace

TEST(RtfTables, RowsAndCellsBecomeATable)
{
    // The body goes through rtf() before it is read; the structure is what structureOf must return
    // for the whole document.
    struct Case {
        const char* name;
        QByteArray body;
        QString structure;
    };
    // In the expected strings a slash parts paragraphs, brackets hold a table, a semicolon parts
    // rows and a bar parts cells. {1x2} is a span of rows by columns, < marks a place covered from
    // the left and ^ one covered from above. Short rows are filled up: one cell under a row of
    // three gives d||. Where rows have different edges, the grid takes them all: 1000, 2160 and
    // 5760 make three columns, so a cell from 0 to 2160 spans two and one from 0 to 5760 spans
    // three.
    const Case cases[] = {
        {"cells and rows, text before and after",
         "before\\par " + kRow + "\\pard\\intbl A\\cell\\pard\\intbl B\\cell\\row " + kRow +
             "\\pard\\intbl C\\par D\\cell\\pard\\intbl\\cell\\row\\pard after\\par",
         QStringLiteral("before/[A|B;C/D|]/after/")},
        {"a table first in the document", kRow + "\\intbl A\\cell B\\cell\\row\\pard x",
         QStringLiteral("/[A|B]/x")},
        {"rows without definitions", "\\intbl a\\cell b\\cell c\\cell\\row\\intbl d\\cell\\row",
         QStringLiteral("/[a|b|c;d||]/")},
        {"a cell that \\row ends", kRow + "\\intbl A\\cell B\\row\\pard x",
         QStringLiteral("/[A|B]/x")},
        {"a document that ends in a cell", kRow + "\\intbl A\\cell B", QStringLiteral("/[A|B]/")},
        {"nested tables, defined after their cells",
         kRow + "\\pard\\intbl A\\cell\\pard\\intbl\\itap2 In\\nestcell\\pard\\intbl\\itap2 "
                "Side\\nestcell{\\*\\nesttableprops\\trowd\\cellx1742\\cellx3484\\nestrow}"
                "{\\nonesttables\\par}\\pard\\intbl after\\cell\\row\\pard end",
         QStringLiteral("/[A|/[In|Side]/after]/end")},
        {"a nested table that the outer row never ends",
         kRow + "\\pard\\intbl A\\cell\\pard\\intbl\\itap2 In\\nestcell{\\*\\nesttableprops"
                "\\trowd\\cellx1742\\nestrow}{\\nonesttables\\par}\\pard End.\\par",
         QStringLiteral("/[A|/[In]/]/End./")},
        {"a wide cell spans the columns of the other rows",
         "\\trowd\\cellx5760\\intbl Head\\cell\\row\\trowd\\cellx2160\\cellx5760\\intbl a\\cell "
         "b\\cell\\row\\trowd\\cellx1000\\cellx5760\\intbl c\\cell d\\cell\\row",
         QStringLiteral("/[Head{1x3}|<|<;a{1x2}|<|b;c|d{1x2}|<]/")},
        {"vertical merges",
         "\\trowd\\clvmgf\\cellx1000\\cellx2000\\intbl tall\\cell x\\cell\\row"
         "\\trowd\\clvmrg\\cellx1000\\cellx2000\\intbl\\cell y\\cell\\row",
         QStringLiteral("/[tall{2x1}|x;^|y]/")},
        {"old horizontal merges keep the merged cell's text",
         "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\intbl wide\\cell more\\cell "
         "z\\cell\\row",
         QStringLiteral("/[wide/more{1x2}|<|z]/")},
    };
    for (const Case& c : cases) {
        // Names the case in the failure output, since all the cases share the same assertions.
        SCOPED_TRACE(c.name);
        const auto document = read(rtf(c.body));
        EXPECT_EQ(structureOf(*document), c.structure);
    }
}

// Reads one row whose first cell carries nearly every property and whose second has almost none,
// so that both the conversion and the fallbacks show. Lengths in the RTF are fifteen to a pixel.
TEST(RtfTables, WidthsBordersShadingAndPaddingAsAQTextTableHoldsThem)
{
    const auto document = read(
        rtf("\\trowd\\trgaph108\\trqc\\clbrdrt\\brdrs\\brdrw10\\brdrcf1\\clbrdrl\\brdrdb\\brdrw30"
            "\\clbrdrb\\brdrnone\\clcbpat2\\clvertalc\\clpadfl3\\clpadl58\\clpadft3\\clpadt40"
            "\\cellx2160\\clvertalb\\cellx5760\\intbl\\qc A\\cell B\\cell\\row"));
    const QList<QTextTable*> tables = tablesOf(*document);
    ASSERT_EQ(tables.size(), 1);
    const QTextTable* table = tables.first();
    // \cellx gives right edges, not widths: 2160 / 15 = 144, and (5760 - 2160) / 15 = 240.
    EXPECT_EQ(widthsOf(table), (QList<double>{144.0, 240.0}));
    EXPECT_EQ(table->format().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextTableCellFormat a = table->cellAt(0, 0).format().toTableCellFormat();
    EXPECT_DOUBLE_EQ(a.topBorder(), 10.0 / 15.0);
    EXPECT_EQ(a.topBorderBrush().color(), QColor(Qt::black));
    EXPECT_EQ(a.leftBorderStyle(), QTextFrameFormat::BorderStyle_Double);
    // \brdrw30 is 30 / 15 = 2 pixels.
    EXPECT_DOUBLE_EQ(a.leftBorder(), 2.0);
    // \brdrnone has to leave the property unset, which is not the same as a border of width zero.
    EXPECT_FALSE(a.hasProperty(QTextFormat::TableCellBottomBorder));
    EXPECT_EQ(a.background().color(), QColor(221, 221, 221));
    EXPECT_EQ(a.verticalAlignment(), QTextCharFormat::AlignMiddle);
    // \clpadl is the top padding, as the writers that made it read it.
    EXPECT_NEAR(a.topPadding(), 58.0 / 15.0, 1e-9);
    // The cell's own \clpadt40 wins over the row's \trgaph108 here.
    EXPECT_NEAR(a.leftPadding(), 40.0 / 15.0, 1e-9);
    // What stands before \cellx2160 belongs to the first cell only. The second must not inherit
    // its shading or padding, and takes its side padding from the row.
    const QTextTableCellFormat b = table->cellAt(0, 1).format().toTableCellFormat();
    EXPECT_NEAR(b.leftPadding(), 108.0 / 15.0, 1e-9); // \trgaph
    EXPECT_EQ(b.verticalAlignment(), QTextCharFormat::AlignBottom);
    EXPECT_FALSE(b.hasProperty(QTextFormat::BackgroundBrush));
    // The paragraph in the cell keeps its own format.
    EXPECT_EQ(richtest::blockFormatOf(*document, QStringLiteral("A")).alignment(),
              Qt::AlignHCenter);
}

// Feeds the reader three oversized bodies: 5000 cells in one undefined row, cells nested 200 deep,
// and a row definition with 5000 edges. Each must finish in time and stay within the column and
// depth limits, and the first two must also keep their text.
TEST(RtfTables, HostileTablesAreBoundedAndEnd)
{
    QByteArray manyCells = "\\intbl ";
    for (int i = 0; i < 5000; ++i)
        manyCells += "x\\cell ";
    manyCells += "\\row";
    QByteArray deep;
    // Each level gets a text of its own, d1 to d200, so that the deepest one can be looked for
    // afterwards.
    for (int i = 1; i <= 200; ++i)
        deep +=
            "\\intbl\\itap" + QByteArray::number(i) + " d" + QByteArray::number(i) + "\\nestcell ";
    QByteArray manyCellx = "\\trowd";
    // The edges rise by 10, from 10 to 50000, so no two of them coincide and each would ask for a
    // column of its own.
    for (int i = 0; i < 5000; ++i)
        manyCellx += "\\cellx" + QByteArray::number(i * 10 + 10);
    manyCellx += "\\intbl a\\cell\\row";
    for (const QByteArray& body : {manyCells, deep, manyCellx}) {
        QElapsedTimer timer;
        timer.start();
        const auto document = read(rtf(body));
        // Milliseconds, covering the wrapping and the read but not the checks below.
        EXPECT_LT(timer.elapsed(), 20000);
        for (const QTextTable* table : tablesOf(*document))
            EXPECT_LE(table->columns(), 64);
        int deepest = 0;
        for (QTextTable* table : tablesOf(*document)) {
            int depth = 0;
            // Walks from the table out to the root frame and counts only the frames that are
            // tables, itself included, so a table that isn't nested has depth 1.
            for (QTextFrame* f = table; f; f = f->parentFrame())
                depth += qobject_cast<QTextTable*>(f) ? 1 : 0;
            deepest = qMax(deepest, depth);
        }
        EXPECT_LE(deepest, 16);
    }
    // Nothing is lost: every cell's text is in the document.
    EXPECT_EQ(platform::plainString(*read(rtf(manyCells))).count(QLatin1Char('x')), 5000);
    EXPECT_TRUE(platform::plainString(*read(rtf(deep))).contains(QLatin1String("d200")));
}

namespace {

// A table of every kind of cell: formats, paragraphs, a nested table, a
// picture, spans across columns and rows.
void insertFixtureTable(QTextCursor& cursor)
{
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setBorderCollapse(true);
    format.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, 144), QTextLength(QTextLength::FixedLength, 240)});
    QTextTable* table = cursor.insertTable(5, 2, format);
    // Writes at the start of a cell and returns the cursor, which then stands after the text, so a
    // caller can go on adding to the same cell.
    auto put = [&](int row, int column, const QString& text, const QTextCharFormat& f = {}) {
        QTextCursor in = table->cellAt(row, column).firstCursorPosition();
        in.insertText(text, f);
        return in;
    };
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    put(0, 0, QStringLiteral("Name"), bold);
    put(0, 1, QStringLiteral("Value"), bold);
    for (int c = 0; c < 2; ++c) {
        QTextTableCellFormat head;
        head.setBackground(QColor(221, 221, 221));
        // Borders and padding are whole pixels, which convert to whole RTF units and so can be
        // compared exactly after the round trip.
        head.setTopBorder(1);
        head.setTopBorderBrush(QColor(Qt::blue));
        head.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        head.setBottomBorder(2);
        head.setBottomBorderBrush(QColor(Qt::black));
        head.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Double);
        head.setPadding(4);
        head.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        table->cellAt(0, c).setFormat(head);
    }
    QTextCursor alpha = put(1, 0, QStringLiteral("Alpha"));
    alpha.insertBlock();
    alpha.insertText(QStringLiteral("more"));
    platform::insertTextAttachment(alpha, QStringLiteral("dot.png"), richtest::pictureBytes());
    // The table goes into an empty cell, which leaves an empty paragraph before and after it;
    // hence /[In|Side]/ in the expected structure.
    QTextCursor nested = table->cellAt(1, 1).firstCursorPosition();
    QTextTable* inner = nested.insertTable(1, 2);
    inner->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("In"));
    inner->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("Side"));
    put(2, 0, QStringLiteral("wide"));
    // The cell to the right is still empty, so the merged cell holds just the one text. The same
    // goes for the cell below "tall".
    table->mergeCells(2, 0, 1, 2);
    put(3, 0, QStringLiteral("tall"));
    put(3, 1, QStringLiteral("x"));
    put(4, 1, QStringLiteral("y"));
    table->mergeCells(3, 0, 2, 1);
}

} // namespace

// Writes a document, reads it, then writes and reads the result again. Both copies must match the
// original in structure and formats, which catches losses that only show on a second pass.
TEST(RtfTables, TablesSurviveARoundTrip)
{
    QTextDocument original;
    QTextCursor cursor(&original);
    cursor.insertText(QStringLiteral("before"));
    cursor.insertBlock();
    insertFixtureTable(cursor);
    // insertTable left the cursor inside the first cell; without this move "after" would land in
    // the table.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("after"));
    const QString expected = structureOf(original);
    // Pins the fixture itself first, so that a later mismatch points to the writer or reader.
    ASSERT_EQ(expected, QStringLiteral("before//[Name|Value;Alpha/more\uFFFC|/[In|Side]/;"
                                       "wide{1x2}|<;tall{2x1}|x;^|y]/after"));

    const QByteArray written = RtfWriter::write(original);
    // The edges add up: 144 * 15 = 2160 and (144 + 240) * 15 = 5760.
    for (const char* word : {"\\trowd", "\\cellx2160", "\\cellx5760", "\\intbl", "\\cell", "\\row",
                             "\\itap2", "\\nestcell", "\\nesttableprops", "\\nestrow",
                             "\\nonesttables", "\\clvmgf", "\\clvmrg", "\\clcbpat", "\\clbrdrt"})
        EXPECT_TRUE(written.contains(word)) << word;
    const auto back = read(written);
    const auto again = read(RtfWriter::write(*back));
    for (const QTextDocument* d : {back.get(), again.get()}) {
        SCOPED_TRACE(d == back.get() ? "read once" : "read twice");
        EXPECT_EQ(structureOf(*d), expected);
        const QList<QTextTable*> tables = tablesOf(*d);
        // The outer table comes first and the nested one second; the assertion also guards the
        // indexing below.
        ASSERT_EQ(tables.size(), 2);
        EXPECT_EQ(widthsOf(tables[0]), (QList<double>{144.0, 240.0}));
        const QTextTableCellFormat head = tables[0]->cellAt(0, 1).format().toTableCellFormat();
        EXPECT_EQ(head.background().color(), QColor(221, 221, 221));
        EXPECT_DOUBLE_EQ(head.topBorder(), 1.0);
        EXPECT_EQ(head.topBorderBrush().color(), QColor(Qt::blue));
        EXPECT_DOUBLE_EQ(head.bottomBorder(), 2.0);
        EXPECT_EQ(head.bottomBorderStyle(), QTextFrameFormat::BorderStyle_Double);
        EXPECT_DOUBLE_EQ(head.leftPadding(), 4.0);
        EXPECT_DOUBLE_EQ(head.topPadding(), 4.0);
        EXPECT_EQ(head.verticalAlignment(), QTextCharFormat::AlignMiddle);
        EXPECT_EQ(richtest::formatOf(*d, QStringLiteral("Value")).fontWeight(), QFont::Bold);
        ASSERT_EQ(platform::textAttachments(*d).size(), 1);
        EXPECT_EQ(platform::textAttachments(*d).first().data, richtest::pictureBytes());
    }
    // Once a document has been through the reader, writing it again must give the same bytes.
    EXPECT_EQ(RtfWriter::write(*again), RtfWriter::write(*back));
}

// Starts from imported HTML instead of a cursor-built table, with a colspan and a table nested in
// the spanning cell.
TEST(RtfTables, HtmlTablesAreWrittenAsTables)
{
    const auto html = platform::documentFromHtml(
        "<p>x</p><table border=\"1\"><tr><td>a</td><td bgcolor=\"#ff0000\">b</td></tr>"
        "<tr><td colspan=\"2\">c<table><tr><td>n</td></tr></table></td></tr></table><p>y</p>");
    ASSERT_TRUE(html);
    const auto back = read(RtfWriter::write(*html));
    EXPECT_EQ(structureOf(*back), structureOf(*html));
    // The literal is needed beside the comparison above, which would also hold if the import had
    // lost the tables.
    EXPECT_EQ(structureOf(*back), QStringLiteral("x/[a|b;c/[n]/{1x2}|<]//y"));
    const QList<QTextTable*> tables = tablesOf(*back);
    ASSERT_EQ(tables.size(), 2);
    const QTextTableCellFormat b = tables[0]->cellAt(0, 1).format().toTableCellFormat();
    EXPECT_EQ(b.background().color(), QColor(Qt::red));
    // The table's border is drawn round every cell.
    EXPECT_GT(tables[0]->cellAt(0, 0).format().toTableCellFormat().leftBorder(), 0.0);
}
