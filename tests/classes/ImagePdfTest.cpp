/*
 * Checks what becomes of PDF data, from sound documents painted by makePdf to truncated ones and
 * ones whose page tree loops. Tests that need a path write the bytes to a scratch directory first;
 * the rest hand them over in memory. The two time-limit tests work as a pair across processes: the
 * parent starts this same executable with a filter and an environment variable naming a report
 * file, the child writes five digits there, and the parent compares them. Without that variable
 * the child test skips itself, so an ordinary run does not block on the looping document.
 */
#include "Classes/images/ImageDrawing.h"
#include "Classes/images/ImageRepresentations.h"
#include "Classes/images/ImageThumbnails.h"
#include "Classes/images/PdfGuards.h"
#include "tests/classes/ImagePdfFixtures.h"
#include "tests/classes/ImageTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QPdfWriter>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace imagetest;
using varno::ImagePtr;
using varno::PdfImageRep;

// A PDF whose pages are the sizes (in points); each page has a red
// rectangle over its top-left quarter and nothing else.
QByteArray makePdf(const QList<QSizeF>& pages)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so page sizes serve directly as
    // coordinates: on a 200 by 100 page the red rectangle is 100 by 50.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(pages.first(), QPageSize::Point));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            // A new size applies to the page that newPage starts, so it has to be set before that
            // call; the other way round, each page would get the size of the one before it.
            writer.setPageSize(QPageSize(pages.at(i), QPageSize::Point));
            writer.newPage();
        }
        painter.fillRect(QRectF(0, 0, pages.at(i).width() / 2, pages.at(i).height() / 2), Qt::red);
    }
    // Ending the painter makes the writer finish the document, with its closing cross-reference
    // data, before the bytes are returned.
    painter.end();
    return pdf;
}

TEST(ImagePdf, PagesAndBounds)
{
    ASSERT_TRUE(varno::pdfPagesOpener());
    const auto rep = PdfImageRep::imageRepWithData(makePdf({{200, 100}, {50, 80}}));
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->pageCount(), 2);
    EXPECT_EQ(rep->bounds(), QRectF(0, 0, 200, 100));
    EXPECT_EQ(rep->size(), QSizeF(200, 100));
    // Pages count from 0, so with two pages 1 is the last and 2 is refused. A refused number must
    // leave the current page alone, which the final check confirms.
    EXPECT_TRUE(rep->setCurrentPage(1));
    EXPECT_EQ(rep->bounds(), QRectF(0, 0, 50, 80));
    EXPECT_FALSE(rep->setCurrentPage(2));
    EXPECT_FALSE(rep->setCurrentPage(-1));
    EXPECT_EQ(rep->currentPage(), 1);
}

TEST(ImagePdf, AnImageOfAPdf)
{
    const QByteArray pdf = makePdf({{200, 100}});
    const ImagePtr image = varno::initWithData(pdf, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSizeF(200, 100));
    EXPECT_TRUE(varno::isPDFImage(*image));
    EXPECT_TRUE(varno::isScalableImage(*image));
    EXPECT_TRUE(varno::hasAlpha(*image));
    EXPECT_EQ(varno::pixelSize(*image), QSizeF(200, 100));
    EXPECT_EQ(varno::bounds(*image), QRectF(0, 0, 200, 100));
    // The image holds no bitmap rep to encode, so PNG is refused, while the best representation is
    // the very bytes the image was made from.
    EXPECT_TRUE(varno::representationUsingType(*image, varno::PNGFileType, 1.0f).isNull());
    QString extension;
    EXPECT_EQ(varno::bestRepresentationAndFileExtension(*image, &extension), pdf);
    EXPECT_EQ(extension, QStringLiteral("pdf"));

    // Redrawn over white; the red quarter where the page has it.
    const ImagePtr redrawn = varno::bitmapImageWithSize(*image, {100, 50}, false);
    ASSERT_TRUE(redrawn);
    const QImage pixels = pixelsOf(*redrawn);
    snapshot(pixels, QStringLiteral("pdf-redrawn"));
    // At half scale the red quarter covers x below 50 and y below 25, so (10, 10) lies inside it
    // and (80, 40) well outside.
    EXPECT_EQ(pixels.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(80, 40), qRgb(255, 255, 255));
    // Drawn straight into a context, the empty part stays clear.
    const QImage direct = drawn(QSize(100, 50), false, [&](varno::GraphicsContext& context) {
        image->drawInRect(context, QRectF(0, 0, 100, 50), QRectF(), varno::CompositeSourceOver,
                          1.0f);
    });
    EXPECT_EQ(direct.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(direct.pixel(80, 40)), 0);
    // The TIFF of a PDF image is the page at its point size.
    EXPECT_EQ(decode(image->TIFFRepresentation()).size(), QSize(200, 100));
}

TEST(ImagePdf, DamagedPdfData)
{
    zarotest::LogCapture log;
    EXPECT_FALSE(varno::initWithData("%PDF-1.4 nothing else"));
    EXPECT_TRUE(log.contains(QStringLiteral("Can't open a PDF picture")));
    // The first 100 bytes keep the PDF header but lose the end of the document, where a reader
    // finds the cross-reference table.
    EXPECT_FALSE(PdfImageRep::imageRepWithData(makePdf({{200, 100}}).left(100)));
}

class ImagePdfFiles : public zarotest::ScratchDirTest {};

TEST_F(ImagePdfFiles, APageTreeLoopIsNeverOpened)
{
    // The PDF library would not come back from this document.
    const QByteArray pdf = mediatest::pdfWithPageTreeLoop();
    const QString path = writeFixture(QStringLiteral("loop.pdf"), pdf);
    zarotest::LogCapture log;
    EXPECT_FALSE(PdfImageRep::imageRepWithData(pdf));
    EXPECT_FALSE(varno::initWithData(pdf));
    EXPECT_FALSE(varno::thumbnailForFile(path, 100));
    EXPECT_FALSE(varno::imageForFile(path));
    EXPECT_TRUE(log.contains(QStringLiteral("page tree contains itself")));
}

// Runs in a program of its own (this test program again, asked by the test
// below): the library stays busy for good with an abandoned document.
TEST(ImagePdfChild, GivesUpOnADocumentTheLibraryNeverOpens)
{
    const QString report = qEnvironmentVariable("ZARO_PDF_PICTURE_CHILD_REPORT");
    if (report.isEmpty()) GTEST_SKIP() << "runs only inside the PDF picture time-limit test";
    // Short limits keep the test quick. The log text looked for below quotes the same 0.5, so the
    // two must change together.
    varno::setPdfPictureTimeLimits({0.5, 0.5});
    zarotest::LogCapture log;
    const bool first =
        PdfImageRep::imageRepWithData(mediatest::pdfWithLoopInObjectStream(false)) != nullptr;
    const bool gaveUp = log.contains(QStringLiteral("the PDF library took more than 0.5 seconds"));
    const bool stuck = varno::isPdfLibraryStuck();
    log.clear();
    // This document is sound, so its refusal can only come from the library still being held by
    // the first one.
    const bool second = PdfImageRep::imageRepWithData(makePdf({{200, 100}})) != nullptr;
    const bool busy = log.contains(QStringLiteral("still busy"));
    QFile out(report);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    for (const bool b : {first, gaveUp, stuck, second, busy})
        out.write(b ? "1" : "0");
    // _exit runs no destructors, so bytes still in the QFile buffer would be lost without this
    // flush.
    out.flush();
    // The abandoned work never ends: leave without waiting for it.
    ::_exit(0);
}

TEST_F(ImagePdfFiles, ADocumentTheLibraryNeverOpensIsGivenUp)
{
    // A page-tree loop the check cannot see, so the library gets it.
    ASSERT_EQ(varno::checkPdfPageTree(mediatest::pdfWithLoopInObjectStream(false)),
              varno::PdfPageTree::Unread);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZARO_PDF_PICTURE_CHILD_REPORT"),
                       path(QStringLiteral("report")));
    environment.insert(QStringLiteral("ZARO_TEST_SCRATCH_BASE"), path());
    child.setProcessEnvironment(environment);
    child.setStandardOutputFile(QProcess::nullDevice());
    // The filter selects the child test alone, so the new process cannot run this test and start
    // another one in turn.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ImagePdfChild.*")});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(60000);
    // ASSERT_TRUE leaves the function when it fails, so the child has to be killed before it.
    if (!ended) child.kill();
    ASSERT_TRUE(ended) << "the time limit did not hold";
    QFile report(path(QStringLiteral("report")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // No picture, a log line, the library counted busy, and the next document
    // refused at once rather than waiting for it.
    EXPECT_EQ(report.readAll(), QByteArray("01101"));
}

TEST_F(ImagePdfFiles, ThumbnailOfTheFirstPage)
{
    // The first page fits into 100 as 100 by 50, the second would give 100 by 100, so the size
    // check also tells which page was drawn.
    const QString path = writeFixture(QStringLiteral("doc.pdf"), makePdf({{200, 100}, {600, 600}}));
    QVariantMap properties;
    const ImagePtr thumb = varno::thumbnailForFile(path, 100, false, false, &properties);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSizeF(100, 50));
    EXPECT_EQ(properties.value(varno::kImagePropertyPixelWidth).toInt(), 200);
    const QImage pixels = pixelsOf(*thumb);
    snapshot(pixels, QStringLiteral("pdf-thumbnail"));
    EXPECT_EQ(pixels.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(80, 40), qRgb(255, 255, 255)); // paper, not clear
    EXPECT_EQ(varno::imageForFile(path)->size(), QSizeF(200, 100));
}

TEST_F(ImagePdfFiles, RealGhostscriptConvertsEps)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
        GTEST_SKIP() << "Ghostscript is not installed";
    // The red square fills the left half of the 80 by 40 box over its full height, so the sampled
    // points do not depend on which way the y axis runs.
    const QByteArray eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 80 40\n%%EndComments\n"
                           "1 0 0 setrgbcolor 0 0 40 40 rectfill\n%%EOF\n";
    const ImagePtr image = varno::initWithData(eps);
    ASSERT_TRUE(image);
    EXPECT_EQ(varno::bounds(*image), QRectF(0, 0, 80, 40));
    ASSERT_TRUE(varno::PDFImageRep(*image));
    const QImage pixels = pixelsOf(*varno::bitmapImageWithSize(*image, {80, 40}, false));
    EXPECT_EQ(pixels.pixel(10, 20), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(70, 20), qRgb(255, 255, 255));
}

} // namespace
