#pragma once
// Drawing images scaled, flipped, centred or tiled into a context, under a
// drop shadow; overlays; and the icon shown while items are dragged.
//
// The fast path: an opaque image drawn source-over at full opacity (and,
// for the tiled drawing, from the whole image) into a context that draws to
// the screen skips compositing and draws its best rep straight into the
// rectangle. Every other draw composites with the operation and fraction.
//
// Drawing flipped into (x, y, w, h) draws into (x, 0, w, h) after a
// translation by (0, y + h) and a scale of (1, -1): the picture comes out
// upside down. The context's state is saved and restored around every
// flipped or shadowed draw.

#include "Classes/images/ImageRepresentations.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

namespace varno {

// --- Drawing --------------------------------------------------------------------

// Draws into rect, flipped when asked, turning scaling on for the call when
// it is off (and off again afterwards).
void drawScaledInRect(Image& self, GraphicsContext& context, const QRectF& rect, bool flip,
                      int operation, float fraction = 1.0f);
// The same under a drop shadow 2 points below the picture (blur 4, black at
// 0.8), when shadow is true and the context draws to the screen.
void drawScaledInRectShadow(Image& self, GraphicsContext& context, const QRectF& rect, bool flip,
                            int operation, bool shadow);
// Always flipped; the scaling flag is left alone.
void drawFlippedInRect(const Image& self, GraphicsContext& context, const QRectF& rect,
                       int operation, float fraction = 1.0f);
// At natural size (fromRect's size, or the point size when that is zero),
// centred in rect, neither scaled nor clipped; a flipped image without alpha
// is drawn flipped.
void drawCenteredInRect(const Image& self, GraphicsContext& context, const QRectF& rect,
                        const QRectF& fromRect, int operation, float fraction);
// Tiles of fromRect's size (or the point size when that is zero) across rect:
// along the tiling axes, stretched over rect along the others. With centre,
// each tiled axis uses an odd number of tiles and centres the middle one.
// Tiles are not clipped: the last ones may reach past rect and centred ones
// start before it. A tile without width or height draws nothing.
void drawInRect(const Image& self, GraphicsContext& context, const QRectF& rect,
                const QRectF& fromRect, int operation, float fraction, bool tileHorizontally,
                bool tileVertically, bool centre);
// Draws the best rep into rect; false when the image has none or it draws
// nothing.
bool drawBestRepresentationInRect(const Image& self, GraphicsContext& context, const QRectF& rect);

// The shadow drawScaledInRectShadow casts.
Shadow imageDropShadow();

// --- Overlays -----------------------------------------------------------------------

// A copy of the receiver (rendered at its pixel size) with overlay
// composited at point (the overlay's top-left corner, in the receiver's
// points); a null overlay gives a plain copy, never the receiver.
ImagePtr imageWithOverlay(const Image& self, const ImagePtr& overlay, const QPointF& point,
                          int operation = CompositeSourceOver, float fraction = 1.0f);
// With cachedImageNamed(name) as the overlay.
ImagePtr imageWithOverlayNamed(const Image& self, const QString& name, const QPointF& point);
// cachedImageNamed(baseName) with cachedImageNamed(overlayName) on it; null
// when there is no base image.
ImagePtr imageNamed(const QString& baseName, const QString& overlayName, const QPointF& point);

// --- Dragging icon ------------------------------------------------------------------

// The title's font (the application font at 12 points, one point being one
// pixel) and colour (the palette's text colour); made once per thread.
struct TitleFontAttributes {
    QFont font;
    QColor foregroundColor;
};
const TitleFontAttributes& titleFontAttributes();

// Where the parts of a dragging icon go, for an image and a title of the
// sizes: the icon is image width + 2 + title box width wide and as high as
// the taller part; the image is centred vertically at x 0, the title box
// (title + 4 wide, + 2 high) sits 2 points right of it at
// y = floor((height - box height) / 2), and the title 2 right of and 1 below
// the box's corner.
struct DraggingIconLayout {
    QSizeF size;
    QPointF imageOrigin;
    QRectF titleBox;
    QPointF titleOrigin;
};
DraggingIconLayout draggingIconLayout(const QSizeF& imageSize, const QSizeF& titleSize);

// The image with the title beside it on the selection colour at half
// opacity, on a clear background. Null without an image; the image itself
// for a null or empty title.
ImagePtr draggingIconWithTitle(const QString& title, const ImagePtr& image);

} // namespace varno
