#include "Classes/images/ImageDrawing.h"
#include "Classes/images/ImageRepresentations.h"
#include "Classes/images/ImageThumbnails.h"
#include "tests/classes/ImageTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtGui/QPdfWriter>
#include <gtest/gtest.h>

namespace {

using namespace imagetest;
using varno::ImagePtr;
using varno::PdfImageRep;

// A PDF whose pages are the sizes (in points); each page has a red
// rectangle over its top-left quarter and nothing else.
QByteArray makePdf(const QList<QSizeF> &pages) {
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setPageSize(QPageSize(pages.first(), QPageSize::Point));
  QPainter painter(&writer);
  for (qsizetype i = 0; i < pages.size(); ++i) {
    if (i > 0) {
      writer.setPageSize(QPageSize(pages.at(i), QPageSize::Point));
      writer.newPage();
    }
    painter.fillRect(
        QRectF(0, 0, pages.at(i).width() / 2, pages.at(i).height() / 2),
        Qt::red);
  }
  painter.end();
  return pdf;
}

TEST(ImagePdf, PagesAndBounds) {
  ASSERT_TRUE(varno::pdfPagesOpener());
  const auto rep =
      PdfImageRep::imageRepWithData(makePdf({{200, 100}, {50, 80}}));
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->pageCount(), 2);
  EXPECT_EQ(rep->bounds(), QRectF(0, 0, 200, 100));
  EXPECT_EQ(rep->size(), QSizeF(200, 100));
  EXPECT_TRUE(rep->setCurrentPage(1));
  EXPECT_EQ(rep->bounds(), QRectF(0, 0, 50, 80));
  EXPECT_FALSE(rep->setCurrentPage(2));
  EXPECT_FALSE(rep->setCurrentPage(-1));
  EXPECT_EQ(rep->currentPage(), 1);
}

TEST(ImagePdf, AnImageOfAPdf) {
  const QByteArray pdf = makePdf({{200, 100}});
  const ImagePtr image = varno::initWithData(pdf, true);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSizeF(200, 100));
  EXPECT_TRUE(varno::isPDFImage(*image));
  EXPECT_TRUE(varno::isScalableImage(*image));
  EXPECT_TRUE(varno::hasAlpha(*image));
  EXPECT_EQ(varno::pixelSize(*image), QSizeF(200, 100));
  EXPECT_EQ(varno::bounds(*image), QRectF(0, 0, 200, 100));
  EXPECT_TRUE(varno::representationUsingType(*image, varno::PNGFileType, 1.0f)
                  .isNull());
  QString extension;
  EXPECT_EQ(varno::bestRepresentationAndFileExtension(*image, &extension), pdf);
  EXPECT_EQ(extension, QStringLiteral("pdf"));

  // Redrawn over white; the red quarter where the page has it.
  const ImagePtr redrawn = varno::bitmapImageWithSize(*image, {100, 50}, false);
  ASSERT_TRUE(redrawn);
  const QImage pixels = pixelsOf(*redrawn);
  snapshot(pixels, QStringLiteral("pdf-redrawn"));
  EXPECT_EQ(pixels.pixel(10, 10), qRgb(255, 0, 0));
  EXPECT_EQ(pixels.pixel(80, 40), qRgb(255, 255, 255));
  // Drawn straight into a context, the empty part stays clear.
  const QImage direct =
      drawn(QSize(100, 50), false, [&](varno::GraphicsContext &context) {
        image->drawInRect(context, QRectF(0, 0, 100, 50), QRectF(),
                          varno::CompositeSourceOver, 1.0f);
      });
  EXPECT_EQ(direct.pixel(10, 10), qRgb(255, 0, 0));
  EXPECT_EQ(qAlpha(direct.pixel(80, 40)), 0);
  // The TIFF of a PDF image is the page at its point size.
  EXPECT_EQ(decode(image->TIFFRepresentation()).size(), QSize(200, 100));
}

TEST(ImagePdf, DamagedPdfData) {
  zarotest::LogCapture log;
  EXPECT_FALSE(varno::initWithData("%PDF-1.4 nothing else"));
  EXPECT_TRUE(log.contains(QStringLiteral("Can't open a PDF picture")));
  EXPECT_FALSE(PdfImageRep::imageRepWithData(makePdf({{200, 100}}).left(100)));
}

// A PDF whose page tree is two nodes naming each other as their kid.
QByteArray pdfWithPageTreeLoop() {
  const QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"};
  QByteArray body = "%PDF-1.4\n";
  QList<int> offsets;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    offsets << int(body.size());
    body += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const int xref = int(body.size());
  body += "xref\n0 4\n0000000000 65535 f \n";
  for (int o : offsets)
    body += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  return body + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
}

class ImagePdfFiles : public zarotest::ScratchDirTest {};

TEST_F(ImagePdfFiles, APageTreeLoopIsNeverOpened) {
  // The PDF library would not come back from this document.
  const QByteArray pdf = pdfWithPageTreeLoop();
  const QString path = writeFixture(QStringLiteral("loop.pdf"), pdf);
  zarotest::LogCapture log;
  EXPECT_FALSE(PdfImageRep::imageRepWithData(pdf));
  EXPECT_FALSE(varno::initWithData(pdf));
  EXPECT_FALSE(varno::thumbnailForFile(path, 100));
  EXPECT_FALSE(varno::imageForFile(path));
  EXPECT_TRUE(log.contains(QStringLiteral("page tree contains itself")));
}

TEST_F(ImagePdfFiles, ThumbnailOfTheFirstPage) {
  const QString path = writeFixture(QStringLiteral("doc.pdf"),
                                    makePdf({{200, 100}, {600, 600}}));
  QVariantMap properties;
  const ImagePtr thumb =
      varno::thumbnailForFile(path, 100, false, false, &properties);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->size(), QSizeF(100, 50));
  EXPECT_EQ(properties.value(varno::kImagePropertyPixelWidth).toInt(), 200);
  const QImage pixels = pixelsOf(*thumb);
  snapshot(pixels, QStringLiteral("pdf-thumbnail"));
  EXPECT_EQ(pixels.pixel(10, 10), qRgb(255, 0, 0));
  EXPECT_EQ(pixels.pixel(80, 40), qRgb(255, 255, 255)); // paper, not clear
  EXPECT_EQ(varno::imageForFile(path)->size(), QSizeF(200, 100));
}

TEST_F(ImagePdfFiles, RealGhostscriptConvertsEps) {
  if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
    GTEST_SKIP() << "Ghostscript is not installed";
  const QByteArray eps =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 80 40\n%%EndComments\n"
      "1 0 0 setrgbcolor 0 0 40 40 rectfill\n%%EOF\n";
  const ImagePtr image = varno::initWithData(eps);
  ASSERT_TRUE(image);
  EXPECT_EQ(varno::bounds(*image), QRectF(0, 0, 80, 40));
  ASSERT_TRUE(varno::PDFImageRep(*image));
  const QImage pixels =
      pixelsOf(*varno::bitmapImageWithSize(*image, {80, 40}, false));
  EXPECT_EQ(pixels.pixel(10, 20), qRgb(255, 0, 0));
  EXPECT_EQ(pixels.pixel(70, 20), qRgb(255, 255, 255));
}

} // namespace
