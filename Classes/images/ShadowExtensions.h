#pragma once
// Drop shadows for drawing: a shadow value (offset, blur radius, colour) and
// the painter helpers that lay a blurred, tinted copy of a picture's alpha
// under the picture.
//
// Offsets follow the platform's convention: a positive height moves the
// shadow up, so (0, -2) puts it 2 points below the picture. In QPainter's
// y-down space that is +2; shadowDeviceOffset does the conversion. Offsets and
// blur work in device pixels, whatever the painter's transform, as on the
// platform, so a shadow falls below the picture even in a flipped draw.

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QImage>

class QPainter;

namespace varno {

struct Shadow {
    QSizeF shadowOffset;
    double shadowBlurRadius = 0.0;
    // Never invalid: shadowWithOffset puts the default colour in its place.
    QColor shadowColor;
};

// The platform's default shadow colour: black at alpha 1/3.
QColor defaultShadowColor();

// A shadow with the offset, the blur radius (as a floating-point value) and
// the colour; an invalid colour gives the default colour.
Shadow shadowWithOffset(const QSizeF& offset, int blurRadius, const QColor& color = QColor());

// The offset in QPainter's y-down space.
QPointF shadowDeviceOffset(const Shadow& shadow);

// The shadow a picture casts: its alpha, blurred by the shadow's radius and
// tinted with its colour, grown by the blur on every side. *origin receives
// the top-left of the result relative to the picture's top-left, offset
// included. A null picture gives a null image.
QImage shadowImage(const QImage& picture, const Shadow& shadow, QPointF* origin = nullptr);

// Draws picture with its top-left at topLeft (device pixels: the painter's
// transform is set aside for the call) over its shadow, with the painter's
// opacity and composition mode.
void drawImageWithShadow(QPainter& painter, const QPointF& topLeft, const QImage& picture,
                         const Shadow& shadow);

} // namespace varno
