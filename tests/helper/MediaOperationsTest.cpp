#include "ZaroHelper/channel/HelperTask.h"
#include "ZaroHelper/channel/HelperValue.h"
#include "ZaroHelper/imexport/VarnoImExportProxy.h"
#include "ZaroHelper/imexport/ZaroHelper.h"
#include "tests/helper/HelperTestSupport.h"
#include "tests/helpermedia/MediaFixtures.h"
#include "tests/support/TestSupport.h"

#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <gtest/gtest.h>

namespace {

class MediaOperationsTest : public zarotest::ScratchDirTest {
protected:
    ZaroHelper m_root{MetaDataImporter::Folders{}};

    QString writeJpeg(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        const QString file = path(name);
        EXPECT_TRUE(image.save(file, "JPEG"));
        return file;
    }
};

QSize tiffSize(const QVariant& value)
{
    QByteArray data = value.toByteArray();
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "tiff");
    return reader.read().size();
}

QStringList keysOf(const QVariantMap& map)
{
    return map.keys();
}

TEST_F(MediaOperationsTest, PosterOfAClipAndOfFilesThatAreNoMovie)
{
    const QString clip = path("clip.avi");
    ASSERT_TRUE(mediatest::writeClip(clip, 50));
    const std::optional<QVariantMap> poster = m_root.posterImageForMovieWithFile(clip);
    ASSERT_TRUE(poster.has_value());
    EXPECT_EQ(poster->value("Size").toString(), QStringLiteral("{320, 240}"));
    EXPECT_EQ(poster->value("Duration").typeId(), QMetaType::Float);
    EXPECT_NEAR(poster->value("Duration").toDouble(), 10.0, 0.21);
    QByteArray tiff = poster->value("Thumbnail").toByteArray();
    ASSERT_TRUE(tiff.startsWith("II*") || tiff.startsWith("MM"));
    QBuffer buffer(&tiff);
    const QImage frame = QImageReader(&buffer, "tiff").read();
    ASSERT_EQ(frame.size(), QSize(320, 240));
    const QColor expected = mediatest::colourOfSecond(5);
    const QColor got = frame.pixelColor(160, 120);
    EXPECT_LT(std::abs(got.red() - expected.red()) + std::abs(got.green() - expected.green()) +
                  std::abs(got.blue() - expected.blue()),
              60);

    const QString wav = writeFixture("sound.wav", mediatest::wavData(2));
    const struct {
        QString file;
        double duration;
    } cases[] = {{writeFixture("notes.txt", "no movie"), 0.0},
                 {path("missing.mov"), 0.0},
                 {QString(), 0.0},
                 {wav, 2.0}};
    for (const auto& c : cases) {
        const std::optional<QVariantMap> result = m_root.posterImageForMovieWithFile(c.file);
        ASSERT_TRUE(result.has_value()) << c.file.toStdString();
        EXPECT_EQ(keysOf(*result), (QStringList{"Duration", "Size"})) << c.file.toStdString();
        EXPECT_EQ(result->value("Size").toString(), QStringLiteral("{0, 0}"));
        EXPECT_NEAR(result->value("Duration").toDouble(), c.duration, 0.05);
    }
}

TEST_F(MediaOperationsTest, PdfTextOfData)
{
    const QByteArray pdf = mediatest::pdfWithPages({QStringLiteral("One"), QStringLiteral("Two")});
    const std::optional<QVariantMap> plain = m_root.attributed(false, pdf);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->value("PageCount"), QVariant(2));
    EXPECT_EQ(plain->value("String").typeId(), QMetaType::QString);
    EXPECT_FALSE(plain->contains("Size"));
    const std::optional<QVariantMap> rich = m_root.attributed(true, pdf);
    ASSERT_TRUE(rich.has_value());
    EXPECT_TRUE(rich->value("String").canConvert<helper::AttributedText>());
    EXPECT_FALSE(m_root.attributed(false, QByteArray()).has_value());
    EXPECT_FALSE(m_root.attributed(false, "not a pdf").has_value());
}

TEST_F(MediaOperationsTest, PictureForms)
{
    const QString jpeg = writeJpeg("photo.jpg", 640, 320);
    const std::optional<QVariantMap> quick = m_root.imageWithContentsOfFile(jpeg, false, false);
    ASSERT_TRUE(quick.has_value());
    for (const QString& key : keysOf(*quick))
        EXPECT_TRUE(key == "Thumbnail" || key == "Properties") << key.toStdString();
    const QSize quickSize = tiffSize(quick->value("Thumbnail"));
    EXPECT_EQ(std::max(quickSize.width(), quickSize.height()), 256);

    const std::optional<QVariantMap> full = m_root.imageWithContentsOfFile(jpeg, true, false);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(keysOf(*full), (QStringList{"Alpha", "PixelSize", "Size", "Thumbnail"}));
    EXPECT_EQ(full->value("PixelSize").toString(), QStringLiteral("{640, 320}"));
    EXPECT_EQ(full->value("Alpha"), QVariant(false));
    EXPECT_EQ(tiffSize(full->value("Thumbnail")), QSize(256, 128));

    const QString pdf =
        writeFixture("doc.pdf", mediatest::pdfWithPages({QStringLiteral("Words of the page")}));
    const std::optional<QVariantMap> withText = m_root.imageWithContentsOfFile(pdf, true, true);
    ASSERT_TRUE(withText.has_value());
    for (const char* key : {"Size", "PixelSize", "Alpha", "Thumbnail", "String", "PageCount"})
        EXPECT_TRUE(withText->contains(QLatin1String(key))) << key;
    EXPECT_TRUE(withText->value("String").toString().contains("Words of the page"));

    const QString text = writeFixture("plain.txt", "only text\n");
    EXPECT_FALSE(m_root.imageWithContentsOfFile(text, true, true).has_value());
    EXPECT_FALSE(m_root.imageWithContentsOfFile(text, false, false).has_value());
    EXPECT_FALSE(m_root.imageWithContentsOfFile(path("missing.png"), true, false).has_value());
    EXPECT_FALSE(
        m_root.imageWithContentsOfFile(writeFixture("bad.jpg", "\xff\xd8\xff garbage"), true, true)
            .has_value());
}

TEST_F(MediaOperationsTest, PdfFormOfPictures)
{
    const QByteArray pdfData = mediatest::pdfWithPages({QStringLiteral("Form")});
    const QByteArray fromPdf = m_root.PDFImageRepOfFile(writeFixture("form.pdf", pdfData));
    EXPECT_TRUE(fromPdf.startsWith("%PDF"));
    const QByteArray eps =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 30\n"
        "newpath 0 0 moveto 40 0 lineto 40 30 lineto closepath fill\nshowpage\n%%EOF\n";
    EXPECT_TRUE(m_root.PDFImageRepOfFile(writeFixture("box.eps", eps)).startsWith("%PDF"));
    EXPECT_TRUE(m_root.PDFImageRepOfFile(writeFixture("plain.txt", "no picture")).isEmpty());
    EXPECT_TRUE(m_root.PDFImageRepOfFile(writeJpeg("photo.jpg", 20, 20)).isEmpty());
    EXPECT_TRUE(m_root.PDFImageRepOfFile(path("missing.pdf")).isEmpty());
    EXPECT_TRUE(m_root.PDFImageRepOfFile(QString()).isEmpty());
}

TEST_F(MediaOperationsTest, OperationsCrossTheWire)
{
    helper::HelperTask task(helpertest::helperProgram(), QLatin1String(kZaroHelperRegisteredName),
                            kZaroHelperTimeout);
    VarnoImExportProxy proxy(task.proxy());
    const std::optional<QVariantMap> poster =
        proxy.posterImageForMovieWithFile(writeFixture("x.txt", "x"));
    ASSERT_TRUE(poster.has_value());
    EXPECT_EQ(poster->value("Size").toString(), QStringLiteral("{0, 0}"));
    const std::optional<QVariantMap> rich =
        proxy.attributed(true, mediatest::pdfWithPages({QStringLiteral("Across")}));
    ASSERT_TRUE(rich.has_value());
    EXPECT_TRUE(rich->value("String").canConvert<helper::AttributedText>());
    EXPECT_EQ(rich->value("PageCount"), QVariant(1));
}

} // namespace
