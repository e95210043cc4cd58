#include "tests/support/TestImages.h"

#include <QtCore/QBuffer>
#include <QtCore/QSet>
#include <QtGui/QImage>
#include <gtest/gtest.h>

namespace zarotest {

QByteArray pngBytes(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int sampledColours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

void keepScreenshot(const QString& name, const QImage& image)
{
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_GT(sampledColours(image), 12) << name.toStdString() << " looks blank";
    const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + ".png");
}

} // namespace zarotest
