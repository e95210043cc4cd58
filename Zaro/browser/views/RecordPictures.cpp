/*
 * Decodes a picture file at reduced size and paints a record image onto a transparent canvas;
 * neither function keeps state.
 */
#include "Zaro/browser/views/RecordPictures.h"

#include "Classes/images/ImageDrawing.h"

#include <QtGui/QImageReader>
#include <QtGui/QPainter>

namespace RecordPictures {

QImage scaledPicture(const QString& path, const QSize& bound)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // The reader is told the smaller size before read().
    if (full.isValid() && (full.width() > bound.width() || full.height() > bound.height()))
        reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio));
    return reader.read();
}

QImage renderedImage(const varno::ImagePtr& image, const QSizeF& bound, bool isIcon)
{
    if (!image) return {};
    QSizeF size = image->size();
    if (size.isEmpty()) size = bound;
    // A 400x200 image in a 128x128 bound comes out at 128x64, and an 8x8 one grows to 16x16.
    size.scale(bound.boundedTo(size.expandedTo(QSizeF(1, 1))).expandedTo(QSizeF(16, 16)),
               Qt::KeepAspectRatio);
    // An icon drops its own proportions here.
    if (isIcon) size = bound;
    QImage out(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    varno::GraphicsContext context(&painter, true);
    image->drawInRect(context, QRectF(QPointF(0, 0), size), QRectF(), 2, 1.0f);
    return out;
}

} // namespace RecordPictures
