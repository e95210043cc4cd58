#pragma once
// Small pictures, encoders and a recording rep for the image tests.

#include "Classes/images/ImageRepresentations.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QHash>
#include <QtCore/QPair>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace imagetest {

inline QImage solid(int width, int height, const QColor& color,
                    QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

// A picture with detail, so that JPEG data has some size.
inline QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255);
    }
    return image;
}

inline QByteArray encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format;
    return data;
}

inline QImage decode(const QByteArray& data)
{
    return QImage::fromData(data);
}

// The value of tag 259 (compression) in a TIFF's first directory; -1 when
// there is none.
inline int tiffCompression(const QByteArray& tiff)
{
    if (tiff.size() < 8) return -1;
    const bool little = tiff.startsWith("II");
    auto u16 = [&](qsizetype at) -> quint32 {
        if (at + 2 > tiff.size()) return 0;
        return little ? qFromLittleEndian<quint16>(tiff.constData() + at)
                      : qFromBigEndian<quint16>(tiff.constData() + at);
    };
    auto u32 = [&](qsizetype at) -> quint32 {
        if (at + 4 > tiff.size()) return 0;
        return little ? qFromLittleEndian<quint32>(tiff.constData() + at)
                      : qFromBigEndian<quint32>(tiff.constData() + at);
    };
    const qsizetype ifd = u32(4);
    const quint32 count = u16(ifd);
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype entry = ifd + 2 + qsizetype(i) * 12;
        if (u16(entry) == 259) return int(u16(entry + 8));
    }
    return -1;
}

// A little-endian TIFF of 8-bit grey pages, page i of width × height pixels
// all of grey value values[i]. The pages share one PackBits-compressed strip
// per grey value, so that many large pages make small data.
inline QByteArray multiPageTiff(int width, int height, const QList<int>& values)
{
    QByteArray tiff("II*\0\0\0\0\0", 8);
    auto put16 = [&tiff](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        tiff.append(b, 2);
    };
    auto put32 = [&tiff](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        tiff.append(b, 4);
    };
    auto set32 = [&tiff](qsizetype at, quint32 v) { qToLittleEndian(v, tiff.data() + at); };
    QHash<int, QPair<quint32, quint32>> strips; // grey value: offset, length
    for (int value : values) {
        if (strips.contains(value)) continue;
        QByteArray row;
        for (int left = width; left > 0; left -= 128) {
            const int run = std::min(left, 128);
            row.append(run == 1 ? char(0) : char(1 - run)); // a run of `run` bytes
            row.append(char(value));
        }
        const quint32 offset = quint32(tiff.size());
        for (int y = 0; y < height; ++y)
            tiff.append(row);
        strips.insert(value, {offset, quint32(tiff.size()) - offset});
    }
    qsizetype link = 4; // where the offset of the next directory goes
    for (int value : values) {
        if (tiff.size() % 2) tiff.append('\0');
        set32(link, quint32(tiff.size()));
        const struct {
            quint16 tag, type;
            quint32 value;
        } entries[] = {{256, 4, quint32(width)},
                       {257, 4, quint32(height)},
                       {258, 3, 8},
                       {259, 3, 32773}, // PackBits
                       {262, 3, 1},     // black is zero
                       {273, 4, strips.value(value).first},
                       {277, 3, 1},
                       {278, 4, quint32(height)},
                       {279, 4, strips.value(value).second}};
        put16(quint16(std::size(entries)));
        for (const auto& e : entries) {
            put16(e.tag);
            put16(e.type);
            put32(1);
            if (e.type == 3) {
                put16(quint16(e.value));
                put16(0);
            } else {
                put32(e.value);
            }
        }
        link = tiff.size();
        put32(0);
    }
    return tiff;
}

// A JPEG with an EXIF orientation (1-8) recorded in an APP1 segment.
inline QByteArray jpegWithOrientation(const QImage& image, quint16 orientation)
{
    const QByteArray jpeg = encode(image, "jpeg", 90);
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff.append("\x01\x00", 2);         // one entry
    tiff.append("\x12\x01\x03\x00", 4); // 0x0112, SHORT
    tiff.append("\x01\x00\x00\x00", 4); // count 1
    tiff.append(char(orientation & 0xFF));
    tiff.append(char(orientation >> 8));
    tiff.append("\0\0", 2);
    tiff.append("\0\0\0\0", 4); // no next directory
    QByteArray app1("Exif\0\0", 6);
    app1.append(tiff);
    QByteArray segment("\xFF\xE1", 2);
    const quint16 length = quint16(app1.size() + 2);
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    segment.append(app1);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Where a rep was drawn, in device coordinates.
struct RecordedDraw {
    QRectF device;
    bool flipped;
    QRectF source;
};

class DrawRecorder {
public:
    DrawRecorder() : m_draws(std::make_shared<std::vector<RecordedDraw>>()) {}
    const std::vector<RecordedDraw>& draws() const { return *m_draws; }

protected:
    void record(const QPainter& painter, const QRectF& rect, const QRectF& source) const
    {
        const QTransform t = painter.worldTransform();
        m_draws->push_back(RecordedDraw{t.mapRect(rect), t.m22() < 0, source});
    }

private:
    std::shared_ptr<std::vector<RecordedDraw>> m_draws;
};

// A rep of no known kind (a vector picture, say) that records where it is
// drawn and paints its rectangle in one colour.
class RecordingRep : public varno::ImageRep, public DrawRecorder {
public:
    RecordingRep(const QSizeF& size, const QColor& color = Qt::red) : ImageRep(size), m_color(color)
    {
    }
    varno::ImageRepPtr copy() const override { return std::make_shared<RecordingRep>(*this); }

protected:
    bool render(QPainter& painter, const QRectF& rect, const QRectF& source, int) const override
    {
        record(painter, rect, source);
        painter.fillRect(rect, m_color);
        return true;
    }

private:
    QColor m_color;
};

// A bitmap rep, opaque or not, that records where it is drawn.
class RecordingBitmapRep : public varno::BitmapImageRep, public DrawRecorder {
public:
    RecordingBitmapRep(const QSizeF& size, bool alpha) : BitmapImageRep(blank(size, alpha))
    {
        setSize(size);
    }
    varno::ImageRepPtr copy() const override { return std::make_shared<RecordingBitmapRep>(*this); }

protected:
    bool render(QPainter& painter, const QRectF& rect, const QRectF& source, int) const override
    {
        record(painter, rect, source);
        painter.fillRect(rect, Qt::red);
        return true;
    }

private:
    static QImage blank(const QSizeF& size, bool alpha)
    {
        if (size.isEmpty()) return QImage();
        QImage image(size.toSize(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }
};

// An image with one recording bitmap rep.
inline varno::ImagePtr recordingImage(const QSizeF& size, bool alpha,
                                      std::shared_ptr<RecordingBitmapRep>* rep = nullptr)
{
    auto made = std::make_shared<RecordingBitmapRep>(size, alpha);
    varno::ImagePtr image = varno::Image::create(size);
    image->addRepresentation(made);
    if (rep) *rep = made;
    return image;
}

// An image with one bitmap rep of the picture.
inline varno::ImagePtr bitmapImage(const QImage& picture)
{
    return varno::imageWithCGImageRef(picture);
}

// Draws into a cleared ARGB picture through a context that does or does not
// draw to the screen.
inline QImage drawn(const QSize& size, bool toScreen,
                    const std::function<void(varno::GraphicsContext&)>& draw)
{
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    varno::GraphicsContext context(&painter, toScreen);
    draw(context);
    painter.end();
    return target;
}

// The picture of an image's best rep.
inline QImage pixelsOf(const varno::Image& image)
{
    const varno::ImageRepPtr rep = image.bestRepresentationForDevice();
    if (auto bitmap = std::dynamic_pointer_cast<varno::BitmapImageRep>(rep)) return bitmap->image();
    if (auto cached = std::dynamic_pointer_cast<varno::CachedImageRep>(rep)) return cached->image();
    return QImage();
}

// Saves a picture for looking at when ZARO_IMAGE_SNAPSHOTS names a folder.
inline void snapshot(const QImage& image, const QString& name)
{
    const QByteArray folder = qgetenv("ZARO_IMAGE_SNAPSHOTS");
    if (folder.isEmpty() || image.isNull()) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    image.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace imagetest
