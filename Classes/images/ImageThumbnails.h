#pragma once
// Image sizes and thumbnails: fitting a size into a box, pixel sizes and
// bounds, redrawing an image at another size with chosen smoothing, and
// thumbnails read straight from picture files at reduced size.
//
// Redrawing makes a new image whose one rep is a CachedImageRep (the
// rendering); the "bitmap" forms turn it into a BitmapImageRep. A rendering
// has ceil(width) × ceil(height) pixels of the new point size. Forms that
// cannot make the new image (a size without area, or too large to allocate)
// give null and a log line.

#include "Classes/images/ImageRepresentations.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QVariantMap>

#include <functional>

namespace varno {

// Drawing into a new image: draw gets a context on a cleared rendering of
// ceil(width) × ceil(height) pixels and the image's full rectangle
// (antialiasing and smooth interpolation on); the image has the size and the
// rendering as its one rep (a CachedImageRep).
using ImageDrawFunction = std::function<void(GraphicsContext& context, const QRectF& rect)>;
ImagePtr drawIntoNewImage(const QSizeF& size, const ImageDrawFunction& draw,
                          bool cachedSeparately = false);

// --- Size arithmetic --------------------------------------------------------------

// size fitted into box without distortion, in single precision: unchanged
// when it fits (never enlarged, not rounded); otherwise both sides rounded
// down, and a side of 0 or less becomes 1. 1024 × 512 in 256 × 256 gives
// 256 × 128; 10000 × 1 gives 256 × 1.
QSizeF thumb(const QSizeF& box, const QSizeF& size);
// Both sides times factor, rounded down (no minimum); size unchanged when the
// factor is not above 0.
QSizeF scale(float factor, const QSizeF& size);
QSizeF thumbSize(const Image& self, const QSizeF& box);
QSizeF scaledSize(const Image& self, float factor);
// Turns scaling on and sets the point size to thumbSize of the box.
void scaleToThumbSize(Image& self, const QSizeF& box);
// The widest rep's pixel size (the first of equally wide ones); the point
// size when that is 0 × 0.
QSizeF pixelSize(const Image& self);
// The first PDF rep's bounds, or the bounds of the first EPS rep's PDF form
// (made on demand; its bounding box when no PDF form can be made), whichever
// comes first; otherwise (0, 0) and pixelSize.
QRectF bounds(const Image& self);
// Width over height of the point size; 0 when the height is not above 0.
float aspectRatio(const Image& self);
// Point size above 0 both ways and at least one rep.
bool isReallyValid(const Image& self);

// --- Redrawing at another size ------------------------------------------------------

// A new image of the size with source redrawn into it: bitmaps with alpha
// over the source's background colour, vector pictures over white. A null
// source gives an empty image of the size.
ImagePtr initWithImage(const ImagePtr& source, const QSizeF& size, bool cachedSeparately = false);
// The part of source inside fromRect drawn over the whole new image.
ImagePtr initWithImage(const ImagePtr& source, const QRectF& fromRect, const QSizeF& size,
                       bool cachedSeparately = false);
ImagePtr initWithImage(const ImagePtr& source, const QRectF& fromRect);
ImagePtr imageWithSize(const Image& self, const QSizeF& size, bool cachedSeparately);
// The same with the given antialiasing and interpolation (ImageInterpolation).
ImagePtr imageWithSize(const Image& self, const QSizeF& size, bool shouldAntialias,
                       int interpolation, bool cachedSeparately);
// As imageWithSize, with one BitmapImageRep as the only rep.
ImagePtr bitmapImageWithSize(const Image& self, const QSizeF& size, bool cachedSeparately);
ImagePtr bitmapImageWithSize(const Image& self, const QSizeF& size, bool shouldAntialias,
                             int interpolation, bool cachedSeparately);
// imageWithSize at thumb of the box and the pixel size.
ImagePtr thumbForSize(const Image& self, const QSizeF& box, bool cachedSeparately);
ImagePtr thumbForSize(const Image& self, const QSizeF& box, bool shouldAntialias, int interpolation,
                      bool cachedSeparately);
// A new image of the rectangle's size showing the part of the receiver inside
// it, drawn with the fraction.
ImagePtr imageFromRect(const Image& self, const QRectF& rect, float fraction,
                       bool cachedSeparately);

// TIFF data (LZW) of a temporary redrawn image; the temporary image is never
// cached separately, whatever cachedSeparately says.
QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size);
QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, bool cachedSeparately);
QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, bool shouldAntialias,
                                      int interpolation, bool cachedSeparately);
QByteArray TIFFRepresentationFromRect(const Image& self, const QRectF& rect);
QByteArray TIFFRepresentationWithSize(const Image& self, const QSizeF& size, const QRectF& fromRect,
                                      bool cachedSeparately = false);

// A new bitmap image decoded from the receiver's TIFF data; null when there
// is none. Both forms give the caller its own image.
ImagePtr copyOfBitmapImageCachedSeparately(const Image& self, bool cachedSeparately);
ImagePtr bitmapImageCachedSeparately(const Image& self, bool cachedSeparately);

// --- Pictures of files ------------------------------------------------------------------

// Keys of the properties of a file's first picture. Orientation (1-8, as in
// EXIF) is there only when the file records one; Text holds the picture's
// text entries (comments, descriptions) as a map.
inline const QString kImagePropertyPixelWidth = QStringLiteral("PixelWidth");
inline const QString kImagePropertyPixelHeight = QStringLiteral("PixelHeight");
inline const QString kImagePropertyOrientation = QStringLiteral("Orientation");
inline const QString kImagePropertyHasAlpha = QStringLiteral("HasAlpha");
inline const QString kImagePropertyColorModel = QStringLiteral("ColorModel"); // "RGB" or "Gray"
inline const QString kImagePropertyText = QStringLiteral("{Text}");

// A thumbnail of the file's first picture no larger than maxSize pixels
// either way (never enlarged; maxSize 0 or less sets no limit), decoded at
// reduced size where the format allows (JPEG). PDF files give their first
// page, drawn over white. withTransform applies the recorded orientation. The
// thumbnail is always made from the picture itself (alwaysFromImage is
// accepted for callers; embedded thumbnails are not read). *properties is
// cleared first and filled only when a thumbnail comes back. Null for an
// empty path, an unreadable file (logged), a file that is no picture, a
// damaged picture (logged), and a picture too large to decode
// (isDecodableSize, logged).
ImagePtr thumbnailForFile(const QString& path, int maxSize, bool alwaysFromImage = false,
                          bool withTransform = false, QVariantMap* properties = nullptr);
// The first picture of the file at full size, as above.
ImagePtr imageForFile(const QString& path, bool withTransform = false,
                      QVariantMap* properties = nullptr);

} // namespace varno
