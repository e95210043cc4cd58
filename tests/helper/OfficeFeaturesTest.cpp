// Documents made by another word processor (tests/data/richtext, see its
// README): one text with a picture, a link, a note, lists and a table with a
// nested one, in each format; and one with a header and a comment.

#include "ZaroHelper/imexport/OfficeDocuments.h"
#include "platform/AttributedString.h"
#include "tests/platform/RtfTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>

using richtest::blockFormatOf;
using richtest::formatOf;

namespace {

// One sample file and the table layout its import should give. The tests loop over these, so a row
// added to kFormats is checked by each test that uses the list.
struct Format {
    const char* file;
    // Binary Word files hold no nested tables for the library that reads
    // them: the inner cells are paragraphs of the outer one.
    const char* table;
};

// In the layout strings brackets enclose a table, a bar parts cells and a semicolon parts rows.
// The first therefore reads as two rows of two cells, with the table of "In" and "Side" inside the
// last cell.
const Format kFormats[] = {
    {"features.docx", "[Name|Value;Alpha|/[In|Side]/]"},
    {"features.odt", "[Name|Value;Alpha|/[In|Side]/]"},
    {"features.doc", "[Name|Value;Alpha|In/Side//]"},
    {"features.rtf", "[Name|Value;Alpha|/[In|Side]/]"},
};

// Picks the reader by file suffix: RTF goes to the platform's reader, the other formats to the
// office importer. The caller owns the document and must check it for null before use. Attributes
// are passed on only when a test wants them.
std::unique_ptr<QTextDocument> read(const char* file, QVariantMap* attributes = nullptr)
{
    const QString path = zarotest::testDataPath(QStringLiteral("richtext/") + QLatin1String(file));
    return path.endsWith(QLatin1String(".rtf")) ? platform::readRichTextFile(path, attributes)
                                                : imexport::readOfficeDocument(path, attributes);
}

// Joins the text of the block's superscript fragments in order, and gives an empty string when
// there are none. Comparing the result with "1" shows both that the note number is raised and that
// nothing else in the paragraph is.
QString superscriptsOf(const QTextBlock& block)
{
    QString s;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().verticalAlignment() == QTextCharFormat::AlignSuperScript)
            s += it.fragment().text();
    return s;
}

} // namespace

TEST(OfficeFeatures, TablesAreTablesWithTheirWidthsBordersAndStyles)
{
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.file);
        const auto document = read(f.file);
        // A failed ASSERT leaves the whole test, not just this round of the loop, so the
        // dereferences below never meet a null document.
        ASSERT_TRUE(document);
        const QString structure = richtest::structureOf(*document);
        EXPECT_TRUE(structure.contains(QLatin1String(f.table))) << structure.toStdString();
        const QList<QTextTable*> tables = richtest::tablesOf(*document);
        ASSERT_FALSE(tables.isEmpty());
        // The checks below are about the outer table, so it has to come before the nested one in
        // the list.
        const QTextTable* table = tables.first();
        QList<double> widths;
        // Rounding takes out small fractions left by unit conversion, so the exact list comparison
        // below can hold. At 96 units to the inch, 1.5 inches gives 144.
        for (const QTextLength& w : table->format().columnWidthConstraints())
            widths.append(qRound(w.rawValue()));
        EXPECT_EQ(widths, (QList<double>{144, 240})); // 1.5 and 2.5 inches
        const QTextTableCellFormat head = table->cellAt(0, 0).format().toTableCellFormat();
        EXPECT_GT(head.topBorder(), 0.0);
        EXPECT_GT(head.leftBorder(), 0.0);
        // Lightness runs from 0 to 255, so this accepts a light shade but neither white (255) nor
        // the black (0) that a cell without a background brush reports.
        EXPECT_TRUE(head.background().color().lightness() > 180 &&
                    head.background().color().lightness() < 240)
            << head.background().color().name().toStdString();
        // The heading style's bold and centre come as the text's own.
        EXPECT_EQ(formatOf(*document, QStringLiteral("Name")).fontWeight(), QFont::Bold);
        EXPECT_EQ(blockFormatOf(*document, QStringLiteral("Value")).alignment() &
                      Qt::AlignHorizontal_Mask,
                  Qt::AlignHCenter);
        // Guards against the heading's bold spreading to the rows under it.
        EXPECT_NE(formatOf(*document, QStringLiteral("Alpha")).fontWeight(), QFont::Bold);
        // Each cell's words stand apart in the text.
        EXPECT_TRUE(
            platform::plainString(*document).contains(QStringLiteral("Name\nValue\nAlpha")));
    }
}

TEST(OfficeFeatures, PicturesAreAttachments)
{
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.file);
        const auto document = read(f.file);
        ASSERT_TRUE(document);
        // U+FFFC is the object replacement character: the picture takes up exactly one character
        // of the text.
        EXPECT_EQ(document->begin().text(), QStringLiteral("Before \uFFFC after."));
        const QList<platform::TextAttachment> attachments = platform::textAttachments(*document);
        ASSERT_EQ(attachments.size(), 1);
        // Data that can't be decoded gives a null image, whose size fails the next check.
        const QImage picture = QImage::fromData(attachments.first().data);
        EXPECT_EQ(picture.size(), QSize(16, 12));
        // The point (8, 6) is the middle of the 16 by 12 picture. The colour must match exactly,
        // so the bytes can't have been through a lossy conversion.
        EXPECT_EQ(picture.pixelColor(8, 6), QColor(220, 30, 30));
        EXPECT_NEAR(attachments.first().size.width(), 16, 1.0);
        EXPECT_FALSE(attachments.first().fileName.contains(QLatin1Char('/')));
    }
}

TEST(OfficeFeatures, NotesFollowTheTextWithTheNumbersItShows)
{
    for (const Format& f : kFormats) {
        // The RTF sample takes no part in this test.
        if (QLatin1String(f.file).endsWith(QLatin1String(".rtf"))) continue;
        SCOPED_TRACE(f.file);
        const auto document = read(f.file);
        ASSERT_TRUE(document);
        const QTextBlock noted =
            document->findBlock(richtest::positionOf(*document, QStringLiteral("Noted")));
        // The block's text carries no formatting, so the raised number reads as part of the word.
        EXPECT_EQ(noted.text(), QStringLiteral("Noted1 here."));
        EXPECT_EQ(superscriptsOf(noted), QStringLiteral("1"));
        const QTextBlock note =
            document->findBlock(richtest::positionOf(*document, QStringLiteral("Footnote text.")));
        ASSERT_TRUE(note.isValid());
        EXPECT_EQ(note.text(), QStringLiteral("1 Footnote text."));
        EXPECT_EQ(superscriptsOf(note), QStringLiteral("1"));
        // Block numbers rise through the document, so the note must come after the paragraph with
        // "End." and not beside its reference.
        EXPECT_GT(note.blockNumber(),
                  document->findBlock(richtest::positionOf(*document, QStringLiteral("End.")))
                      .blockNumber());
    }
}

TEST(OfficeFeatures, ListsAreListsWithTheirLevelsAndNumbers)
{
    // What one list paragraph should look like after import. Levels count from 0, and items of the
    // same list share a list number.
    struct Item {
        const char* text;
        const char* marker;
        QTextListFormat::Style style;
        int level;
        int list;
    };
    // "Two a" is nested one level deeper yet still belongs to list 1, and "Three" goes on with
    // that list after it. The numbered items form list 2.
    const Item items[] = {
        {"One", "\u2022\t", QTextListFormat::ListDisc, 0, 1},
        {"Two a", "\u25E6\t", QTextListFormat::ListCircle, 1, 1},
        {"Three", "\u2022\t", QTextListFormat::ListDisc, 0, 1},
        {"First", "1.\t", QTextListFormat::ListDecimal, 0, 2},
        {"Second", "2.\t", QTextListFormat::ListDecimal, 0, 2},
    };
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.file);
        const auto document = read(f.file);
        ASSERT_TRUE(document);
        const bool rtf = QLatin1String(f.file).endsWith(QLatin1String(".rtf"));
        for (const Item& item : items) {
            SCOPED_TRACE(item.text);
            const QTextBlock block =
                document->findBlock(richtest::positionOf(*document, QLatin1String(item.text)));
            // That reader keeps the space the other program put before the marker.
            const QString marker =
                (rtf ? QStringLiteral(" ") : QString()) + QString::fromUtf8(item.marker);
            // The marker is real text in the paragraph: "First" reads as "1.", a tab and "First",
            // with a space in front when it comes from RTF.
            EXPECT_EQ(block.text(), marker + QLatin1String(item.text));
            EXPECT_TRUE(
                block.begin().fragment().charFormat().boolProperty(platform::kListMarkerProperty));
            const QTextBlockFormat format = block.blockFormat();
            // The list's facts are read from the block's own properties. A missing property reads
            // as 0, which matches none of the expected styles or list numbers.
            EXPECT_EQ(format.intProperty(platform::kListStyleProperty), int(item.style));
            EXPECT_EQ(format.intProperty(platform::kListLevelProperty), item.level);
            EXPECT_EQ(format.intProperty(platform::kListNumberProperty), item.list);
            // Each level adds 48 units, so level 0 sits at 48 and level 1 at 96.
            EXPECT_NEAR(format.leftMargin(), 48.0 * (item.level + 1), 1.0);
            // The item's text begins where its paragraph does, past the marker.
            ASSERT_FALSE(format.tabPositions().isEmpty());
            // The first line hangs to the left of the margin by the negative indent. A tab stop of
            // the same length brings the text after the marker back to the margin: an indent of
            // -24 would need a stop at 24.
            EXPECT_NEAR(format.tabPositions().first().position, -format.textIndent(), 0.5);
            EXPECT_LT(format.textIndent(), 0.0);
        }
    }
}

TEST(OfficeFeatures, LinksKeepTheirTargetsAndTheirStylesLook)
{
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.file);
        const auto document = read(f.file);
        ASSERT_TRUE(document);
        const QTextCharFormat link = formatOf(*document, QStringLiteral("the site"));
        EXPECT_TRUE(link.isAnchor());
        EXPECT_EQ(link.anchorHref(), QStringLiteral("https://example.org/page"));
        EXPECT_TRUE(link.fontUnderline());
        // The words before the link must stay outside the anchor.
        EXPECT_FALSE(formatOf(*document, QStringLiteral("See")).isAnchor());
    }
}

TEST(OfficeFeatures, WhatRichTextCannotHoldIsNamed)
{
    for (const char* file : {"omitted.docx", "omitted.odt", "omitted.doc"}) {
        SCOPED_TRACE(file);
        QVariantMap attributes;
        const auto document = read(file, &attributes);
        ASSERT_TRUE(document);
        // The header and the remark are not the body's text.
        EXPECT_EQ(platform::plainString(*document).trimmed(), QStringLiteral("Body words here."));
        // The list comparison depends on order, so "comments" has to come first.
        EXPECT_EQ(attributes.value(platform::kOmittedContentDocumentAttribute).toStringList(),
                  (QStringList{QStringLiteral("comments"), QStringLiteral("headers and footers")}));
    }
    // The counterpart: for the feature samples the attribute must be absent altogether, not
    // present with an empty list.
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.file);
        QVariantMap attributes;
        ASSERT_TRUE(read(f.file, &attributes));
        EXPECT_FALSE(attributes.contains(platform::kOmittedContentDocumentAttribute));
    }
}
