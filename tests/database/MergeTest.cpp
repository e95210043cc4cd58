// Merging records: pictures and PDF documents into one PDF whose copied
// pages keep their text, other content into rich text, records that are
// left out or cannot be read, and the refusals.

#include "tests/database/CreateTestSupport.h"

#include <QtCore/QBuffer>
#include <QtGui/QPageSize>
#include <QtGui/QPdfWriter>
#include <QtGui/QTextDocument>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfSelection>

using namespace createtest;

namespace {

// A PDF whose pages are of the sizes given (in points), each with the text
// "Page <n>" on it.
QByteArray pagesPDF(const QList<QSizeF>& sizes)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter and the writer end with this inner block. The end of a PDF is written as
        // painting ends, so bytes holds a whole document only once the block is left.
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one device unit is one point, so the text position (20, 40) and the
        // page sizes share one unit.
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Page one begins when the painter does, so its size has to be set before. For an empty
        // list value(0) gives a default size instead of reading out of range.
        writer.setPageSize(QPageSize(sizes.value(0), QPageSize::Point));
        QPainter painter(&writer);
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            if (i > 0) {
                // A new size counts from the next page on, so it is set ahead of newPage(); the
                // other way round each page would have the size of the one before it.
                writer.setPageSize(QPageSize(sizes[i], QPageSize::Point));
                writer.newPage();
            }
            painter.drawText(QPointF(20, 40), QStringLiteral("Page %1").arg(i + 1));
        }
    }
    return bytes;
}

class Merging : public CreateTest {
protected:
    // The same PNG bytes go in twice, once through initWithData as the image and once raw as the
    // data. The record lands in the root group.
    KRecord* picture(int width, int height, const QString& name)
    {
        const QByteArray png = encoded(picturePixels(width, height, false), "png");
        KBase2::CreateOptions o;
        o.type = PictureType;
        o.image = varno::initWithData(png);
        o.data = png;
        o.name = name;
        o.group = root;
        return kbase->createImageOfType(o);
    }
    KRecord* pdf(const QByteArray& data, const QString& name)
    {
        KBase2::PDFDocument document;
        document.data = data;
        return kbase->createPDFNamed(name, &document, root);
    }
    KRecord* bookmark(const QString& url)
    {
        KBase2::CreateOptions o;
        o.type = BookmarkType;
        o.name = QStringLiteral("Link");
        o.URL = url;
        o.group = root;
        return kbase->createContentOfType(o);
    }
    // A null record and a record without rich text both give an empty string, so a failed merge
    // shows up as missing text and not as a crash.
    static QString plainTextOf(KRecord* record)
    {
        std::unique_ptr<QTextDocument> rich = record ? record->richText() : nullptr;
        return rich ? rich->toPlainText() : QString();
    }
};

TEST_F(Merging, PicturesAndPDFPagesBecomeOnePDFInOrder)
{
    KRecord* first = picture(120, 80, QStringLiteral("First"));
    KRecord* document = pdf(pagesPDF({QSizeF(200, 100), QSizeF(300, 150), QSizeF(400, 200)}),
                            QStringLiteral("Three"));
    KRecord* last = picture(60, 90, QStringLiteral("Last"));
    ASSERT_TRUE(first && document && last);
    // Read before the merge, so that the later comparison can show that merging did not rewrite
    // the source PDF.
    const QByteArray pdfBefore = contents(document->path());
    // Creating the three sources may have left reloads behind. With the list empty, the last entry
    // looked at below has to come from the merge.
    create.reloads.clear();

    KRecord* merged = kbase->mergeContents({first, document, last}, nullptr);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->contentType(), unsigned(PDFType));
    // The title counts the records that went in, not their pages: three sources give "3 documents"
    // although the PDF has five pages.
    EXPECT_EQ(merged->title(), QStringLiteral("3 documents"));
    EXPECT_EQ(merged->parentContainers(), QList<KRecord*>{root});

    QPdfDocument reader;
    ASSERT_EQ(reader.load(merged->path()), QPdfDocument::Error::None);
    ASSERT_EQ(reader.pageCount(), 5);
    // One page for a picture, three for the document, one for the last picture. A picture's page
    // takes its pixel size as points: 120 by 80 pixels become 120 by 80 points.
    const QList<QSizeF> sizes{QSizeF(120, 80), QSizeF(200, 100), QSizeF(300, 150), QSizeF(400, 200),
                              QSizeF(60, 90)};
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE(page);
        // Page sizes may be rounded on the way through the PDF, so a difference of one point is
        // allowed.
        EXPECT_NEAR(reader.pagePointSize(page).width(), sizes[page].width(), 1.0);
        EXPECT_NEAR(reader.pagePointSize(page).height(), sizes[page].height(), 1.0);
    }
    // The PDF's pages are copied, not drawn: their text is still text.
    EXPECT_TRUE(reader.getAllText(2).text().contains(QStringLiteral("Page 2")));
    // The first picture takes index 0, which puts page n of the document at index n of the merged
    // PDF.
    EXPECT_TRUE(reader.getAllText(3).text().contains(QStringLiteral("Page 3")));
    // The sources are untouched; one commit of the new record, not selected.
    EXPECT_EQ(contents(document->path()), pdfBefore);
    EXPECT_EQ(first->parentContainers(), QList<KRecord*>{root});
    ASSERT_FALSE(create.reloads.empty());
    const dbtest::Reload& reload = create.reloads.back();
    EXPECT_EQ(reload.operation, quint32(KOperationCreate));
    EXPECT_EQ(reload.records, QList<quint32>{merged->krecordID()});
    EXPECT_TRUE(reload.selection.isEmpty());
    EXPECT_FALSE(kbase->locked());
}

TEST_F(Merging, AnUnreadablePDFIsLeftOutAndNotCounted)
{
    KRecord* one = picture(50, 50, QStringLiteral("One"));
    // The record is made from a readable PDF and only its file is spoiled afterwards, so the fault
    // is met by the merge and not by the creation.
    KRecord* broken = pdf(pagesPDF({QSizeF(100, 100)}), QStringLiteral("Broken"));
    KRecord* two = picture(40, 30, QStringLiteral("Two"));
    ASSERT_TRUE(one && broken && two);
    // The text begins like a PDF, so a look at the first bytes alone would still accept it.
    zarotest::writeFile(broken->path(), "%PDF-1.4 this is no document");

    KRecord* merged = kbase->mergeContents({one, broken, two}, nullptr);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->title(), QStringLiteral("2 documents"));
    QPdfDocument reader;
    ASSERT_EQ(reader.load(merged->path()), QPdfDocument::Error::None);
    // One page for each of the two pictures; the unreadable record leaves no empty page behind.
    EXPECT_EQ(reader.pageCount(), 2);

    // Nothing readable: nothing made.
    KRecord* alsoBroken = pdf(pagesPDF({QSizeF(100, 100)}), QStringLiteral("Also"));
    ASSERT_TRUE(alsoBroken);
    zarotest::writeFile(alsoBroken->path(), "garbage");
    // Counted after both broken records exist, so a difference can only come from the merge.
    const quint32 records = kbase->databaseNet()->numberOfNodes();
    EXPECT_FALSE(kbase->mergeContents({broken, alsoBroken}, nullptr));
    EXPECT_EQ(kbase->databaseNet()->numberOfNodes(), records);
    EXPECT_FALSE(kbase->locked());
}

TEST_F(Merging, OtherContentBecomesRichTextAndLinksAreLeftOut)
{
    struct Case {
        const char* name;
        QList<int> records; // 0 alpha, 1 beta, 2 bookmark, 3 picture
        QString title;
        QStringList texts; // in order
    };
    const Case cases[] = {
        {"TwoTexts", {0, 1}, "2 documents", {"alpha words", "beta words"}},
        {"ABookmarkAmongTexts", {0, 2, 1}, "2 documents", {"alpha words", "beta words"}},
        {"APictureAndAText", {3, 1}, "2 documents", {"beta words"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets four new records, whether it uses them or not. Their order here has to
        // match the numbers used in Case::records.
        KRecord* all[] = {textRecord(QStringLiteral("alpha words")),
                          textRecord(QStringLiteral("beta words")),
                          bookmark(QStringLiteral("https://example.com/")),
                          picture(20, 20, QStringLiteral("Pic"))};
        QList<KRecord*> records;
        for (int index : c.records) {
            ASSERT_TRUE(all[index]);
            records << all[index];
        }
        KRecord* merged = kbase->mergeContents(records, nullptr);
        ASSERT_TRUE(merged);
        EXPECT_TRUE(merged->contentType() == RTFType || merged->contentType() == RTFDType)
            << merged->contentType();
        // The bookmark is not counted: three records go in and the title says 2. The picture is
        // counted although it adds no plain text.
        EXPECT_EQ(merged->title(), c.title);
        const QString text = plainTextOf(merged);
        EXPECT_FALSE(text.contains(QStringLiteral("example.com")));
        qsizetype from = 0;
        for (const QString& part : c.texts) {
            // The search goes on behind the previous hit, so a part that stands too early in the
            // text is not found and the order is checked as well.
            const qsizetype at = text.indexOf(part, from);
            EXPECT_GE(at, from) << part.toStdString() << " in " << text.toStdString();
            // After a miss the position stays where it was, so the remaining parts are still
            // looked for.
            from = at < 0 ? from : at + part.size();
        }
        // Exactly one empty line parts two texts. This holds for the case with the bookmark
        // between them too, so the record left out adds no gap.
        if (c.texts.size() == 2) {
            EXPECT_TRUE(text.contains(QStringLiteral("alpha words\n\nbeta words")))
                << text.toStdString();
        }
    }
}

TEST_F(Merging, RefusalsMakeNothing)
{
    KRecord* a = textRecord(QStringLiteral("alpha"));
    KRecord* b = textRecord(QStringLiteral("beta"));
    KRecord* link = bookmark(QStringLiteral("https://example.com/a"));
    KRecord* other = bookmark(QStringLiteral("https://example.com/b"));
    KBase2* second = openCreateDatabase(QStringLiteral("Second.zrBase2"));
    ASSERT_TRUE(a && b && link && other && second);
    const quint32 records = kbase->databaseNet()->numberOfNodes();
    struct Case {
        const char* name;
        QList<KRecord*> records;
        KRecord* group;
    };
    // The first two cases have fewer than two records. The third has two, but links are left out
    // and nothing remains to merge. The fourth has good records and fails by its group alone.
    const Case cases[] = {
        {"OneRecord", {a}, nullptr},
        {"NoRecords", {}, nullptr},
        {"OnlyLinks", {link, other}, nullptr},
        {"GroupOfAnotherDatabase", {a, b}, second->rootGroup()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(kbase->mergeContents(c.records, c.group));
        EXPECT_EQ(kbase->databaseNet()->numberOfNodes(), records);
        EXPECT_FALSE(kbase->locked());
    }
    KBase2* readOnly = openCreateDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(readOnly->mergeContents({a, b}, nullptr));
}

} // namespace
