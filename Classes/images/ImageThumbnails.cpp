/*
 * Fits sizes into boxes, redraws images at new sizes and reads reduced pictures from files. The
 * redrawing functions wrap their source in a small drawing function and hand it to renderNewImage,
 * which paints it at once into a cleared pixel buffer and makes that buffer the new image's one
 * rep. The bitmap forms then swap this rep for a bitmap one, and the TIFF forms encode the
 * temporary image and drop it. Files take another path: pictureOfFile sends PDF data to pdfPicture
 * and other data to QImageReader, and both use thumb for the fitted size. Failure gives a null
 * image or empty data, which the helpers pass on unchanged.
 */
#include "Classes/images/ImageThumbnails.h"

#include "platform/Log.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QtMath>
#include <QtGui/QImageReader>

#include <cmath>
#include <functional>
#include <optional>

namespace varno {

namespace {

// New renderings and thumbnails stay within the decoding limit (32-bit
// pixels).
constexpr qint64 kMaxPixels = (qint64(kImageDecodeLimitMB) << 20) / 4;

// The product is formed in 64 bits, because two int sides such as 65536 × 65536 would overflow 32
// bits and could slip under the limit.
bool allocatable(int width, int height)
{
    return width > 0 && height > 0 && qint64(width) * height <= kMaxPixels;
}

using DrawFunction = ImageDrawFunction;

// A new image of the size whose one rep is the rendering draw leaves behind.
// The smoothing values are set only where they differ from the new
// context's, and put back afterwards.
ImagePtr renderNewImage(const QSizeF& size, bool cachedSeparately, const DrawFunction& draw,
                        std::optional<bool> antialias = std::nullopt,
                        std::optional<int> interpolation = std::nullopt)
{
    // A side of 0 or less, or NaN, fails these comparisons and turns both pixel sides into 0,
    // which allocatable then refuses. Otherwise sides round up, so 0.4 × 10 points still gets 1 ×
    // 10 pixels.
    const bool hasArea = size.width() > 0 && size.height() > 0;
    const int width = hasArea ? qCeil(size.width()) : 0;
    const int height = hasArea ? qCeil(size.height()) : 0;
    if (!allocatable(width, height)) {
        platform::log(QStringLiteral("Couldn't make an image of %1 × %2 points")
                          .arg(size.width())
                          .arg(size.height()));
        return nullptr;
    }
    QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation as a null image, so a size within the limit can still end
    // here.
    if (pixels.isNull()) {
        platform::log(
            QStringLiteral("Couldn't make an image of %1 × %2 pixels").arg(width).arg(height));
        return nullptr;
    }
    // A new QImage has uninitialised memory; without the fill, places that draw leaves alone would
    // show leftover bytes.
    pixels.fill(Qt::transparent);
    {
        // The inner block ends the painter, and the context using it, before pixels is handed to
        // the rep below.
        QPainter painter(&pixels);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        GraphicsContext context(&painter, false);
        const bool oldAntialias = context.shouldAntialias();
        const int oldInterpolation = context.imageInterpolation();
        // An empty optional means the caller has no wish, so the context keeps its own value.
        const bool changeAntialias = antialias && *antialias != oldAntialias;
        const bool changeInterpolation = interpolation && *interpolation != oldInterpolation;
        if (changeAntialias) context.setShouldAntialias(*antialias);
        if (changeInterpolation) context.setImageInterpolation(*interpolation);
        // The rectangle has the exact point size, not the rounded pixel size. At 10.5 points wide
        // the buffer has 11 columns and the drawing covers only half of the last one.
        draw(context, QRectF(QPointF(0, 0), size));
        if (changeAntialias) context.setShouldAntialias(oldAntialias);
        if (changeInterpolation) context.setImageInterpolation(oldInterpolation);
    }
    ImagePtr image = Image::create(size);
    image->setCacheSeparately(cachedSeparately);
    image->addRepresentation(std::make_shared<CachedImageRep>(pixels, size));
    return image;
}

// The returned function holds its own shared handle to the source. With a null source it draws
// nothing, which leaves the new image fully transparent.
DrawFunction redrawing(const ImagePtr& source)
{
    return [source](GraphicsContext& context, const QRectF& rect) {
        if (source) redrawImage(context, *source, rect);
    };
}

// Like redrawing, but maps fromRect of the source onto the whole target rectangle and passes the
// fraction on to the drawing. Stretching happens when the two rectangles differ in shape.
DrawFunction drawingPart(const ImagePtr& source, const QRectF& fromRect, float fraction)
{
    return [source, fromRect, fraction](GraphicsContext& context, const QRectF& rect) {
        if (source) source->drawInRect(context, rect, fromRect, CompositeSourceOver, fraction);
    };
}

// Receivers are passed by reference; the drawing needs a shared handle that
// does not own them.
ImagePtr unowned(const Image& self)
{
    // The aliasing constructor with an empty owner gives a handle that tests as non-null but
    // counts no references. It must not outlive self, which holds here because renderNewImage
    // calls the drawing function before it returns and keeps no copy.
    return ImagePtr(ImagePtr(), const_cast<Image*>(&self));
}

// The rendering becomes the image's only rep, as a bitmap.
ImagePtr madeBitmap(const ImagePtr& image)
{
    if (!image) return nullptr;
    // This handle is taken before the reps are removed, so the rendering stays alive until the
    // bitmap rep has been built from it.
    const std::shared_ptr<CachedImageRep> cached = cachedImageRep(*image);
    if (!cached) return nullptr;
    removeAllRepresentations(*image);
    image->addRepresentation(std::make_shared<BitmapImageRep>(cached->image()));
    return image;
}

// Turns a failed rendering into empty data, so the TIFF functions need no null check of their own.
QByteArray tiffOf(const ImagePtr& image)
{
    return image ? image->TIFFRepresentation() : QByteArray();
}

// EXIF orientation numbers for Qt's transformations.
int orientationOf(QImageIOHandler::Transformations transformation)
{
    // The transformations are a flag type, so the value is converted to int to be compared with
    // the combined constants.
    switch (int(transformation)) {
    case QImageIOHandler::TransformationNone:
        return 1;
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    // 0 is no EXIF orientation; propertiesOf leaves the key out when it gets it.
    default:
        return 0;
    }
}

// Must run after the picture is decoded, since alpha, colour model and text come from it. The size
// is passed in separately because the decoded picture may already be reduced.
QVariantMap propertiesOf(QImageReader& reader, const QSize& fullSize, const QImage& picture)
{
    QVariantMap properties;
    properties.insert(kImagePropertyPixelWidth, fullSize.width());
    properties.insert(kImagePropertyPixelHeight, fullSize.height());
    properties.insert(kImagePropertyHasAlpha, picture.hasAlphaChannel());
    properties.insert(kImagePropertyColorModel,
                      picture.isGrayscale() ? QStringLiteral("Gray") : QStringLiteral("RGB"));
    if (reader.supportsOption(QImageIOHandler::ImageTransformation)) {
        const int orientation = orientationOf(reader.transformation());
        if (orientation > 0) properties.insert(kImagePropertyOrientation, orientation);
    }
    QVariantMap text;
    for (const QString& key : picture.textKeys())
        text.insert(key, picture.text(key));
    if (!text.isEmpty()) properties.insert(kImagePropertyText, text);
    return properties;
}

// The first page of a PDF file fitted into maxSize (no limit when 0).
ImagePtr pdfPicture(const QByteArray& data, int maxSize, QVariantMap* properties)
{
    const std::shared_ptr<PdfPages> pages = openPdfPages(data);
    if (!pages) return nullptr;
    const QSizeF page = pages->pageSize(0);
    if (page.isEmpty()) return nullptr;
    // A page of 612 × 792 with maxSize 256 becomes 197 × 256: at full box width the height would
    // be about 331, so the height decides and the width 197.8 is rounded down.
    const QSizeF fitted = maxSize > 0 ? thumb(QSizeF(maxSize, maxSize), page) : page;
    // An unfitted page can have fractional sides, which round up: 595.3 × 841.9 gives 596 × 842
    // pixels.
    const QSize pixels(qMax(1, qCeil(fitted.width())), qMax(1, qCeil(fitted.height())));
    if (!allocatable(pixels.width(), pixels.height())) return nullptr;
    const QImage rendered = pages->renderPage(0, pixels);
    if (rendered.isNull()) return nullptr;
    // Pages leave unpainted areas clear; a thumbnail shows them as paper.
    QImage picture(rendered.size(), QImage::Format_RGB32);
    // The picture has no alpha channel, so the white must be there before the page is painted over
    // it.
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.drawImage(0, 0, rendered);
    }
    // The properties describe the whole page, rounded to whole numbers, not the reduced rendering.
    if (properties) {
        properties->insert(kImagePropertyPixelWidth, qRound(page.width()));
        properties->insert(kImagePropertyPixelHeight, qRound(page.height()));
        properties->insert(kImagePropertyHasAlpha, picture.hasAlphaChannel());
        properties->insert(kImagePropertyColorModel, QStringLiteral("RGB"));
    }
    return imageWithCGImageRef(picture);
}

// The first picture of the file, no larger than maxSize either way (no
// limit when 0 or less).
ImagePtr pictureOfFile(const QString& path, int maxSize, bool withTransform,
                       QVariantMap* properties)
{
    // Clearing comes before the first early return, so a caller never sees values of an earlier
    // file after a failure.
    if (properties) properties->clear();
    if (path.isEmpty()) return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::log(
            QStringLiteral("Couldn't read image file %1: %2").arg(path, file.errorString()));
        return nullptr;
    }
    // The whole file is held in memory, so the same bytes can be searched for a PDF mark and then
    // decoded.
    const QByteArray data = file.readAll();
    file.close();
    if (data.isEmpty()) return nullptr;
    // The mark may stand anywhere in the first 1024 bytes, as some PDF files have other data
    // before the header. PDF pages ignore withTransform.
    if (data.left(1024).contains("%PDF-")) {
        // Collected apart and copied only on success, which keeps *properties empty when no image
        // results.
        QVariantMap found;
        ImagePtr image = pdfPicture(data, maxSize, properties ? &found : nullptr);
        if (image && properties) *properties = found;
        return image;
    }

    // The reader only borrows the buffer, so the buffer is declared first and is destroyed after
    // it.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead()) return nullptr;
    reader.setAutoTransform(withTransform);
    // Some formats cannot tell their size before decoding. The size is then invalid, no reduced
    // decoding is requested, and the check after the read does the fitting.
    const QSize fullSize = reader.size();
    const QSizeF box(maxSize, maxSize);
    if (maxSize > 0 && fullSize.isValid() && !fullSize.isEmpty()) {
        // Decode at reduced size: the box is square, so the stored
        // orientation fits it as well as the shown one.
        const QSizeF fitted = thumb(box, QSizeF(fullSize));
        // With maxSize 256 a 4096 × 3072 picture is requested at 256 × 192. A picture that already
        // fits comes back from thumb unchanged and is decoded as it is.
        if (fitted.toSize() != fullSize && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(fitted.toSize());
    }
    if (!isDecodableSize(reader, QStringLiteral("image file %1").arg(path))) return nullptr;
    QImage picture;
    prepareImageDecoding();
    if (!reader.read(&picture) || picture.isNull()) {
        platform::log(
            QStringLiteral("Couldn't decode image file %1: %2").arg(path, reader.errorString()));
        return nullptr;
    }
    // Catches formats that cannot decode at a reduced size and pictures whose size was unknown
    // beforehand.
    if (maxSize > 0 && (picture.width() > maxSize || picture.height() > maxSize)) {
        const QSize fitted = thumb(box, QSizeF(picture.size())).toSize();
        // The fitted size already keeps the proportions. Ignoring the ratio here makes the result
        // exactly that size, including a thin side that thumb raised to 1.
        picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    ImagePtr image = imageWithCGImageRef(picture);
    if (image && properties)
        *properties = propertiesOf(reader, fullSize.isValid() ? fullSize : picture.size(), picture);
    return image;
}

} // namespace

// Leaves both smoothing values unset, so draw meets the new context's own settings. It runs before
// this returns, and not at all when the size is refused.
ImagePtr drawIntoNewImage(const QSizeF& size, const ImageDrawFunction& draw, bool cachedSeparately)
{
    return renderNewImage(size, cachedSeparately, draw);
}

// --- Size arithmetic --------------------------------------------------------------

QSizeF thumb(const QSizeF& box, const QSizeF& size)
{
    const float bw = float(box.width()), bh = float(box.height());
    const float w = float(size.width()), h = float(size.height());
    if (w <= bw && h <= bh) return size;
    // t is the height that results when the width fills the box. For 1024 × 2048 in 256 × 256 it
    // is 512, too tall, so the height fills the box instead and the width becomes 128.
    const float t = bw / w * h;
    float rw, rh;
    if (t <= bh) {
        rw = std::floor(bw);
        rh = std::floor(t);
    } else {
        rw = std::floor(bh / h * w);
        rh = std::floor(bh);
    }
    // Also catches the NaN of a side that is 0 on both counts.
    if (!(rw > 0.0f)) rw = 1.0f;
    if (!(rh > 0.0f)) rh = 1.0f;
    return QSizeF(rw, rh);
}

QSizeF scale(float factor, const QSizeF& size)
{
    // Written as a negation so that a NaN factor also returns the size unchanged. Small results
    // can reach 0: 3 × 3 by 0.25 gives 0 × 0, which the rendering functions refuse.
    if (!(factor > 0.0f)) return size;
    return QSizeF(std::floor(float(size.width()) * factor),
                  std::floor(float(size.height()) * factor));
}

// Fits the pixel size, not the point size: an image of 100 points with a 200-pixel square rep
// becomes 150 × 150 in a box of 150.
QSizeF thumbSize(const Image& self, const QSizeF& box)
{
    return thumb(box, pixelSize(self));
}

QSizeF scaledSize(const Image& self, float factor)
{
    return scale(factor, pixelSize(self));
}

// Changes self rather than making a new image. Pixel counts become points here: a 72-point image
// with a 144-pixel square rep gets 144 × 144 points in a box of 200 × 200.
void scaleToThumbSize(Image& self, const QSizeF& box)
{
    self.setScalesWhenResized(true);
    self.setSize(thumbSize(self, box));
}

QSizeF pixelSize(const Image& self)
{
    ImageRepPtr widest;
    for (const ImageRepPtr& rep : self.representations()) {
        // The strict comparison keeps the earlier rep when two are equally wide; heights play no
        // part in the choice.
        if (!widest || rep->pixelsWide() > widest->pixelsWide()) widest = rep;
    }
    if (widest && (widest->pixelsWide() != 0 || widest->pixelsHigh() != 0))
        return QSizeF(widest->pixelsWide(), widest->pixelsHigh());
    return self.size();
}

QRectF bounds(const Image& self)
{
    // Reps of other kinds are passed over, so a PDF or EPS rep behind a bitmap still decides the
    // bounds.
    for (const ImageRepPtr& rep : self.representations()) {
        if (auto pdf = std::dynamic_pointer_cast<PdfImageRep>(rep)) return pdf->bounds();
        if (auto eps = std::dynamic_pointer_cast<EpsImageRep>(rep)) {
            if (auto form = initPDFImageRep(*eps)) return form->bounds();
            // Only the box's size is kept; its origin is replaced by (0, 0).
            return QRectF(QPointF(0, 0), eps->boundingBox().size());
        }
    }
    return QRectF(QPointF(0, 0), pixelSize(self));
}

float aspectRatio(const Image& self)
{
    const float height = float(self.size().height());
    if (!(height > 0.0f)) return 0.0f;
    return float(self.size().width()) / height;
}

bool isReallyValid(const Image& self)
{
    return self.size().width() > 0 && self.size().height() > 0 && !self.representations().isEmpty();
}

// --- Redrawing ------------------------------------------------------------------------

ImagePtr initWithImage(const ImagePtr& source, const QSizeF& size, bool cachedSeparately)
{
    return renderNewImage(size, cachedSeparately, redrawing(source));
}

ImagePtr initWithImage(const ImagePtr& source, const QRectF& fromRect, const QSizeF& size,
                       bool cachedSeparately)
{
    return renderNewImage(size, cachedSeparately, drawingPart(source, fromRect, 1.0f));
}

// The new image takes the rectangle's own size, so the part is drawn unscaled.
ImagePtr initWithImage(const ImagePtr& source, const QRectF& fromRect)
{
    return initWithImage(source, fromRect, fromRect.size());
}

// Lending self without ownership is enough, as the drawing is finished when this returns.
ImagePtr imageWithSize(const Image& self, const QSizeF& size, bool cachedSeparately)
{
    return initWithImage(unowned(self), size, cachedSeparately);
}

ImagePtr imageWithSize(const Image& self, const QSizeF& size, bool shouldAntialias,
                       int interpolation, bool cachedSeparately)
{
    return renderNewImage(size, cachedSeparately, redrawing(unowned(self)), shouldAntialias,
                          interpolation);
}

// A refused size travels through madeBitmap as null.
ImagePtr bitmapImageWithSize(const Image& self, const QSizeF& size, bool cachedSeparately)
{
    return madeBitmap(imageWithSize(self, size, cachedSeparately));
}

ImagePtr bitmapImageWithSize(const Image& self, const QSizeF& size, bool shouldAntialias,
                             int interpolation, bool cachedSeparately)
{
    return madeBitmap(imageWithSize(self, size, shouldAntialias, interpolation, cachedSeparately));
}

ImagePtr thumbForSize(const Image& self, const QSizeF& box, bool cachedSeparately)
{
    return imageWithSize(self, thumbSize(self, box), cachedSeparately);
}

ImagePtr thumbForSize(const Image& self, const QSizeF& box, bool shouldAntialias, int interpolation,
                      bool cachedSeparately)
{
    return imageWithSize(self, thumbSize(self, box), shouldAntialias, interpolation,
                         cachedSeparately);
}

// The only redrawing form here that takes a fraction; initWithImage passes 1 for it.
ImagePtr imageFromRect(const Image& self, const QRectF& rect, float fraction, bool cachedSeparately)
{
    return renderNewImage(rect.size(), cachedSeparately,
                          drawingPart(unowned(self), rect, fraction));
}

QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size)
{
    return tiffOf(initWithImage(unowned(self), size));
}

QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, bool cachedSeparately)
{
    return tiffOf(initWithImage(unowned(self), size, cachedSeparately));
}

QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, bool shouldAntialias,
                                      int interpolation, bool)
{
    return tiffOf(imageWithSize(self, size, shouldAntialias, interpolation, false));
}

QByteArray TIFFRepresentationFromRect(const Image& self, const QRectF& rect)
{
    return tiffOf(initWithImage(unowned(self), rect));
}

// Here the size comes before fromRect, while initWithImage takes them the other way round.
QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, const QRectF& fromRect,
                                      bool cachedSeparately)
{
    return tiffOf(initWithImage(unowned(self), fromRect, size, cachedSeparately));
}

// Goes through encoded TIFF data instead of redrawing, so the result gets its content from that
// data and not from self's reps.
ImagePtr copyOfBitmapImageCachedSeparately(const Image& self, bool cachedSeparately)
{
    const QByteArray tiff = self.TIFFRepresentation();
    if (tiff.isEmpty()) return nullptr;
    return initWithData(tiff, cachedSeparately);
}

// Makes a fresh copy on each call, just like the form above; nothing is kept between calls.
ImagePtr bitmapImageCachedSeparately(const Image& self, bool cachedSeparately)
{
    return copyOfBitmapImageCachedSeparately(self, cachedSeparately);
}

// --- Pictures of files ----------------------------------------------------------------

ImagePtr thumbnailForFile(const QString& path, int maxSize, bool, bool withTransform,
                          QVariantMap* properties)
{
    // A negative maxSize becomes 0, which pictureOfFile takes as no limit. The unnamed argument
    // has no effect.
    return pictureOfFile(path, qMax(0, maxSize), withTransform, properties);
}

ImagePtr imageForFile(const QString& path, bool withTransform, QVariantMap* properties)
{
    return pictureOfFile(path, 0, withTransform, properties);
}

} // namespace varno
