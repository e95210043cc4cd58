// The browser's thumbnail of a camera-sized photo: a 4000 × 3000 JPEG to a
// 256-pixel thumbnail, read at reduced size, against decoding the whole
// picture and shrinking it; and the answer for a picture too large to decode.

#include "Classes/images/ImageRepresentations.h"
#include "Classes/images/ImageThumbnails.h"
#include "platform/Log.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A photo-like picture: gradients and detail, so the JPEG has a real size.
QByteArray photoJpeg()
{
    QImage picture(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb((x / 16) & 255, (y / 12) & 255, ((x * y) >> 9) & 255);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(picture);
    return jpeg;
}

struct Photo {
    QTemporaryDir dir;
    QString path;
    Photo()
    {
        path = dir.filePath(QStringLiteral("photo.jpg"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(photoJpeg());
    }
};

Photo& photo()
{
    static Photo made;
    return made;
}

void BM_ThumbnailForFile(benchmark::State& state)
{
    const QString path = photo().path;
    for (auto _ : state) {
        varno::ImagePtr thumb = varno::thumbnailForFile(path, 256);
        if (!thumb || thumb->size() != QSizeF(256, 192)) state.SkipWithError("wrong thumbnail");
        benchmark::DoNotOptimize(thumb);
    }
}
BENCHMARK(BM_ThumbnailForFile)->Unit(benchmark::kMillisecond);

// What the reduced-size read saves: the whole picture decoded, then shrunk.
void BM_FullDecodeThenScale(benchmark::State& state)
{
    const QString path = photo().path;
    for (auto _ : state) {
        const QImage full = QImageReader(path).read();
        const QImage thumb = full.scaled(256, 192, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(thumb);
    }
}
BENCHMARK(BM_FullDecodeThenScale)->Unit(benchmark::kMillisecond);

// Redrawing a decoded 4000 × 3000 picture as a thumbnail, high interpolation.
void BM_ThumbForSizeOfDecodedImage(benchmark::State& state)
{
    const varno::ImagePtr image = varno::initWithContentsOfFile(photo().path);
    for (auto _ : state) {
        varno::ImagePtr thumb = varno::thumbForSize(*image, {256, 256}, true, 3, false);
        benchmark::DoNotOptimize(thumb);
    }
}
BENCHMARK(BM_ThumbForSizeOfDecodedImage)->Unit(benchmark::kMillisecond);

// A picture too large to decode (144 megapixels of grey, a 0.3 MB PNG):
// refused from its header, where decoding it for the thumbnail took as long
// as its rows take to inflate.
void BM_ThumbnailOfAnOversizedPng(benchmark::State& state)
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QImage grey(12000, 12000, QImage::Format_Grayscale8);
        grey.fill(128);
        const QString file = dir.filePath(QStringLiteral("huge.png"));
        grey.save(file, "png");
        return file;
    }();
    platform::setLogToStderr(false); // one refusal logged per round
    for (auto _ : state) {
        varno::ImagePtr thumb = varno::thumbnailForFile(path, 256);
        if (thumb) state.SkipWithError("an oversized picture was decoded");
        benchmark::DoNotOptimize(thumb);
    }
    platform::setLogToStderr(true);
}
BENCHMARK(BM_ThumbnailOfAnOversizedPng)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
