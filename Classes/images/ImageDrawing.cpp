/*
 * Draws images into a graphics context scaled, flipped, centred or tiled, and builds new images
 * that carry an overlay or a dragging title. Most draws end in drawByRule, which picks between the
 * direct draw and compositing; centred drawing always composites. drawFlipped wraps a draw in a
 * saved, mirrored state and hands its closure a moved rectangle, so the closure must draw into
 * that one and not into the caller's. Tiling works out one Run for each axis and then draws column
 * by column. The image builders paint through drawIntoNewImage in a closure of their own.
 */
#include "Classes/images/ImageDrawing.h"

#include "Classes/images/ImageThumbnails.h"
#include "Classes/images/NamedImageCache.h"
#include "platform/Log.h"

#include <QtCore/QtMath>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <cmath>

namespace varno {

namespace {

// More tiles than this in one call is a mistake (a tile of a fraction of a
// point over a large area); nothing is drawn then.
constexpr qint64 kMaxTiles = 1 << 20;

// Both sides must be exactly zero. A size of 0 × 20 counts as given, so drawInRect takes it as the
// tile and draws nothing when it tiles across.
bool isZeroSize(const QSizeF& size)
{
    return size.width() == 0 && size.height() == 0;
}

// drawRepresentation takes no source rectangle, operation or fraction, so each of them must be at
// the value that changes nothing. fromRect has to equal a default QRectF: one that spells out the
// whole picture still goes through compositing.
bool usesFastPath(const Image& self, const GraphicsContext& context, int operation, float fraction,
                  const QRectF& fromRect)
{
    return operation == CompositeSourceOver && fraction >= 1.0f && fromRect == QRectF() &&
           !hasAlpha(self) && context.isDrawingToScreen();
}

// Draws by the fast-path rule.
void drawByRule(const Image& self, GraphicsContext& context, const QRectF& rect,
                const QRectF& fromRect, int operation, float fraction)
{
    if (usesFastPath(self, context, operation, fraction, fromRect)) {
        // An image without a rep draws nothing here; the compositing below is no fallback for it.
        if (const ImageRepPtr rep = self.bestRepresentationForDevice())
            self.drawRepresentation(context, rep, rect);
        return;
    }
    self.drawInRect(context, rect, fromRect, operation, fraction);
}

// For a rect of (10, 20, 30, 40) the closure gets (10, 0, 30, 40). Its y of 0 lands on 60 and its
// y of 40 on 20, so the same area is covered upside down. Without a painter the closure is not
// called.
template <class Draw> void drawFlipped(GraphicsContext& context, const QRectF& rect, Draw draw)
{
    if (!context.painter()) return;
    context.saveGraphicsState();
    // The translation has to come first: QPainter applies each call in the coordinates the earlier
    // ones left, so after the scale the same shift would go the other way.
    context.painter()->translate(0, rect.y() + rect.height());
    context.painter()->scale(1, -1);
    draw(QRectF(rect.x(), 0, rect.width(), rect.height()));
    context.restoreGraphicsState();
}

// Tiles along one axis: the start and how many fit before the far edge.
struct Run {
    // Lies before the rectangle's own edge when the tiles are centred and do not fit exactly.
    double start;
    qint64 count;
};

// tile must be above zero, which drawInRect checks first. With origin 0, extent 100 and tile 30,
// plain tiling starts at 0 and needs 4 tiles, reaching 120. Centred, the 4 becomes 5 so that a
// tile and not a seam covers the middle: 150 points starting at -25, the third tile running from
// 35 to 65.
Run tileRun(double origin, double extent, double tile, bool tiled, bool centre)
{
    double start = origin;
    if (tiled && centre) {
        qint64 n = qint64(std::ceil(extent / tile));
        if (n % 2 == 0) ++n;
        start = origin - (double(n) * tile - extent) / 2.0;
    }
    // Every tile whose near edge lies before origin + extent.
    const double span = origin + extent - start;
    // The span is measured from the shifted start, so the centred example gives 125 / 30 and again
    // 5 tiles. An axis that is not tiled comes with a tile as long as the extent and gives one.
    const qint64 count = span > 0 ? qint64(std::ceil(span / tile)) : 0;
    return Run{start, count};
}

} // namespace

// --- Drawing --------------------------------------------------------------------

Shadow imageDropShadow()
{
    QColor black(Qt::black);
    black.setAlphaF(0.8f);
    return shadowWithOffset(QSizeF(0, -2), 4, black);
}

// The scaling flag belongs to the image, which is why self is not const here as it is in
// drawFlippedInRect. An image that already scales keeps its flag on.
void drawScaledInRect(Image& self, GraphicsContext& context, const QRectF& rect, bool flip,
                      int operation, float fraction)
{
    const bool scaled = self.scalesWhenResized();
    if (!scaled) self.setScalesWhenResized(true);
    if (flip) {
        drawFlipped(context, rect, [&](const QRectF& r) {
            drawByRule(self, context, r, QRectF(), operation, fraction);
        });
    } else {
        drawByRule(self, context, rect, QRectF(), operation, fraction);
    }
    if (!scaled) self.setScalesWhenResized(false);
}

// The shadow is set inside a saved state so that it ends with this picture. No fraction is passed
// on, so both branches draw at full opacity.
void drawScaledInRectShadow(Image& self, GraphicsContext& context, const QRectF& rect, bool flip,
                            int operation, bool shadow)
{
    if (shadow && context.isDrawingToScreen()) {
        context.saveGraphicsState();
        context.setShadow(imageDropShadow());
        drawScaledInRect(self, context, rect, flip, operation);
        context.restoreGraphicsState();
        return;
    }
    drawScaledInRect(self, context, rect, flip, operation);
}

void drawFlippedInRect(const Image& self, GraphicsContext& context, const QRectF& rect,
                       int operation, float fraction)
{
    drawFlipped(context, rect, [&](const QRectF& r) {
        drawByRule(self, context, r, QRectF(), operation, fraction);
    });
}

// Target and source have the same size, so nothing is stretched. A picture 50 wide in a rect 101
// wide at x 0 starts at 25.5; one 121 wide starts at -10 and overhangs both sides equally.
void drawCenteredInRect(const Image& self, GraphicsContext& context, const QRectF& rect,
                        const QRectF& fromRect, int operation, float fraction)
{
    const QSizeF drawn = isZeroSize(fromRect.size()) ? self.size() : fromRect.size();
    // Half points stay: no rounding to whole points.
    const float x = float(rect.x() + (rect.width() - drawn.width()) / 2.0);
    const float y = float(rect.y() + (rect.height() - drawn.height()) / 2.0);
    const QRectF target(x, y, drawn.width(), drawn.height());
    // A fromRect of zero size still supplies its corner; only the size is filled in from the
    // image.
    const QRectF source(fromRect.topLeft(), drawn);
    if (self.isFlipped() && !hasAlpha(self)) {
        drawFlipped(context, target, [&](const QRectF& r) {
            self.drawInRect(context, r, source, operation, fraction);
        });
    } else {
        self.drawInRect(context, target, source, operation, fraction);
    }
}

void drawInRect(const Image& self, GraphicsContext& context, const QRectF& rect,
                const QRectF& fromRect, int operation, float fraction, bool tileHorizontally,
                bool tileVertically, bool centre)
{
    const bool flippedOpaque = self.isFlipped() && !hasAlpha(self);
    if (!tileHorizontally && !tileVertically) {
        if (flippedOpaque) {
            drawFlipped(context, rect, [&](const QRectF& r) {
                drawByRule(self, context, r, fromRect, operation, fraction);
            });
        } else {
            drawByRule(self, context, rect, fromRect, operation, fraction);
        }
        return;
    }
    const QSizeF tile = isZeroSize(fromRect.size()) ? self.size() : fromRect.size();
    double tw = tile.width(), th = tile.height();
    // An axis that is not tiled uses the rect's own side as its tile, which is what stretches the
    // picture along it.
    if (!tileVertically) th = rect.height();
    if (!tileHorizontally) tw = rect.width();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes, before tileRun divides by them.
    if (!(tw > 0) || !(th > 0)) return;
    const Run columns = tileRun(rect.x(), rect.width(), tw, tileHorizontally, centre);
    const Run rows = tileRun(rect.y(), rect.height(), th, tileVertically, centre);
    if (columns.count <= 0 || rows.count <= 0) return;
    // Divides instead of multiplying the two counts, whose product could overflow. The check above
    // keeps the divisor from being zero. With 2000 rows the limit is 524 columns.
    if (columns.count > kMaxTiles / rows.count) {
        platform::log(QStringLiteral("Not drawing %1 × %2 tiles of %3 × %4 points")
                          .arg(columns.count)
                          .arg(rows.count)
                          .arg(tw)
                          .arg(th));
        return;
    }
    for (qint64 c = 0; c < columns.count; ++c) {
        // Each position is computed from the start and not added to the previous one, so rounding
        // errors do not build up across many tiles.
        const double x = columns.start + double(c) * tw;
        for (qint64 r = 0; r < rows.count; ++r) {
            const double y = rows.start + double(r) * th;
            if (flippedOpaque) {
                // Upside down over the same area: flip about the tile's far edge.
                drawFlipped(context, QRectF(x, y, tw, th), [&](const QRectF& flipped) {
                    drawByRule(self, context, flipped, fromRect, operation, fraction);
                });
            } else {
                drawByRule(self, context, QRectF(x, y, tw, th), fromRect, operation, fraction);
            }
        }
    }
}

bool drawBestRepresentationInRect(const Image& self, GraphicsContext& context, const QRectF& rect)
{
    const ImageRepPtr rep = self.bestRepresentationForDevice();
    if (!rep) return false;
    return self.drawRepresentation(context, rep, rect);
}

// --- Overlays -----------------------------------------------------------------------

ImagePtr imageWithOverlay(const Image& self, const ImagePtr& overlay, const QPointF& point,
                          int operation, float fraction)
{
    // The copy is both the result and the picture painted below; every early return hands it out
    // unchanged.
    ImagePtr copy = self.copy();
    if (!overlay) return copy;
    // Render at the receiver's own resolution, in its points.
    const QSizeF points = self.size();
    const QSizeF pixels = pixelSize(self);
    if (!(points.width() > 0 && points.height() > 0)) return copy;
    // 32 points backed by 64 pixels give a factor of 2: the new image is made 64 wide, and the
    // painter's scale of 2 lets the closure go on drawing in points. An unknown pixel size falls
    // back to 1.
    const double sx = pixels.width() > 0 ? pixels.width() / points.width() : 1.0;
    const double sy = pixels.height() > 0 ? pixels.height() / points.height() : 1.0;
    ImagePtr rendered = drawIntoNewImage(
        QSizeF(points.width() * sx, points.height() * sy),
        [&](GraphicsContext& context, const QRectF&) {
            context.painter()->scale(sx, sy);
            copy->drawInRect(context, QRectF(QPointF(0, 0), points), QRectF(), CompositeSourceOver,
                             1.0f);
            overlay->compositeToPoint(context, point, operation, fraction);
        },
        self.cacheSeparately());
    if (!rendered) return copy;
    // Done only once rendering has succeeded: the drawing above reads these representations, and a
    // failed render returns the copy with them still in place.
    removeAllRepresentations(*copy);
    copy->addRepresentations(rendered->representations());
    return copy;
}

ImagePtr imageWithOverlayNamed(const Image& self, const QString& name, const QPointF& point)
{
    return imageWithOverlay(self, cachedImageNamed(name), point);
}

// A missing base gives null, while a missing overlay only leaves a plain copy of the base.
ImagePtr imageNamed(const QString& baseName, const QString& overlayName, const QPointF& point)
{
    const ImagePtr base = cachedImageNamed(baseName);
    if (!base) return nullptr;
    return imageWithOverlay(*base, cachedImageNamed(overlayName), point);
}

// --- Dragging icon ------------------------------------------------------------------

const TitleFontAttributes& titleFontAttributes()
{
    // Fixed at the thread's first call, so a later change of the application's font or palette is
    // not seen here. The highlight colour in draggingIconWithTitle is read anew for each icon.
    thread_local const TitleFontAttributes attributes = [] {
        TitleFontAttributes made;
        made.font = QGuiApplication::font();
        made.font.setPixelSize(12);
        made.foregroundColor = QGuiApplication::palette().color(QPalette::Text);
        return made;
    }();
    return attributes;
}

// An image of 32 × 32 and a title of 50 × 14 give a box of 54 × 16 and an icon of 88 × 32. The
// image goes to (0, 0), the box to (34, 8) and the title to (36, 9).
DraggingIconLayout draggingIconLayout(const QSizeF& imageSize, const QSizeF& titleSize)
{
    DraggingIconLayout layout;
    const QSizeF box(titleSize.width() + 4, titleSize.height() + 2);
    const double height = qMax(imageSize.height(), box.height());
    layout.size = QSizeF(imageSize.width() + 2 + box.width(), height);
    // The platform places the image's bottom edge at rint(h/2 + ih/2) in
    // flipped coordinates; its top is that less its height.
    layout.imageOrigin =
        QPointF(0, std::rint(height / 2 + imageSize.height() / 2) - imageSize.height());
    layout.titleBox = QRectF(imageSize.width() + 2, std::floor((height - box.height()) / 2),
                             box.width(), box.height());
    layout.titleOrigin = layout.titleBox.topLeft() + QPointF(2, 1);
    return layout;
}

// The title is measured with the same font it is painted in; were the two to differ, the text
// would no longer fit its box.
ImagePtr draggingIconWithTitle(const QString& title, const ImagePtr& image)
{
    if (!image) return nullptr;
    if (title.isEmpty()) return image;
    const TitleFontAttributes& attributes = titleFontAttributes();
    const QFontMetricsF metrics(attributes.font);
    const QSizeF titleSize = metrics.size(0, title);
    const DraggingIconLayout layout = draggingIconLayout(image->size(), titleSize);
    QColor selection = QGuiApplication::palette().color(QPalette::Highlight);
    selection.setAlphaF(0.5f);
    return drawIntoNewImage(layout.size, [&](GraphicsContext& context, const QRectF&) {
        QPainter* painter = context.painter();
        image->compositeToPoint(context, layout.imageOrigin, CompositeSourceOver, 1.0f);
        // Filled before the text is drawn, since the half-opaque colour would otherwise tint the
        // letters.
        painter->fillRect(layout.titleBox, selection);
        painter->setFont(attributes.font);
        painter->setPen(attributes.foregroundColor);
        painter->drawText(QRectF(layout.titleOrigin, titleSize), Qt::AlignLeft | Qt::AlignTop,
                          title);
    });
}

} // namespace varno
