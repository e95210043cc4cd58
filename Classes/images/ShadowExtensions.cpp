/*
 * Makes a soft shadow from a picture's alpha channel and draws it beneath the picture. The alpha
 * values go into a plane with a margin around them, are blurred there, and are then tinted with
 * the shadow's colour. The shadow image is larger than the picture, so it comes with an origin,
 * relative to the picture's top left, that drawing has to add.
 */
#include "Classes/images/ShadowExtensions.h"

#include <QtCore/QtMath>
#include <QtGui/QPainter>

#include <cmath>
#include <vector>

namespace varno {

namespace {

// A normalised Gaussian kernel; the platform's blur radius is about two
// standard deviations.
std::vector<float> gaussianKernel(double radius, int* half)
{
    // Three standard deviations to each side hold nearly all of the curve. A radius of 4 gives a
    // sigma of 2, a half width of 6 and 13 weights. The radius must be above zero, since sigma is
    // divided by; blurPlane returns early otherwise.
    const double sigma = radius / 2.0;
    const int h = qMax(1, int(std::ceil(sigma * 3.0)));
    std::vector<float> kernel(size_t(2 * h + 1));
    double sum = 0.0;
    for (int i = -h; i <= h; ++i) {
        const double v = std::exp(-(i * i) / (2.0 * sigma * sigma));
        kernel[size_t(i + h)] = float(v);
        sum += v;
    }
    // Scaled to a sum of 1, so a fully opaque area stays opaque away from its edges.
    for (float& v : kernel)
        v = float(v / sum);
    *half = h;
    return kernel;
}

// Blurs a w × h plane of alpha values in place, rows then columns.
void blurPlane(std::vector<float>& plane, int w, int h, double radius)
{
    if (radius <= 0.0 || w <= 0 || h <= 0) return;
    int half = 0;
    const std::vector<float> kernel = gaussianKernel(radius, &half);
    // Results are gathered here first, because the neighbours still to come need the unblurred
    // values. It is long enough for a row or a column.
    std::vector<float> line(size_t(qMax(w, h)));
    for (int y = 0; y < h; ++y) {
        float* row = plane.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            float acc = 0.0f;
            for (int k = -half; k <= half; ++k) {
                const int xx = x + k;
                // Places outside the plane count as transparent, and the weights are not scaled up
                // to make up for them.
                if (xx >= 0 && xx < w) acc += row[xx] * kernel[size_t(k + half)];
            }
            line[size_t(x)] = acc;
        }
        std::copy(line.begin(), line.begin() + w, row);
    }
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            float acc = 0.0f;
            for (int k = -half; k <= half; ++k) {
                const int yy = y + k;
                if (yy >= 0 && yy < h)
                    acc += plane[size_t(yy) * size_t(w) + size_t(x)] * kernel[size_t(k + half)];
            }
            line[size_t(y)] = acc;
        }
        for (int y = 0; y < h; ++y)
            plane[size_t(y) * size_t(w) + size_t(x)] = line[size_t(y)];
    }
}

} // namespace

QColor defaultShadowColor()
{
    QColor color(Qt::black);
    color.setAlphaF(1.0f / 3.0f);
    return color;
}

Shadow shadowWithOffset(const QSizeF& offset, int blurRadius, const QColor& color)
{
    Shadow shadow;
    shadow.shadowOffset = offset;
    shadow.shadowBlurRadius = double(blurRadius);
    // An invalid colour stands for the default one.
    shadow.shadowColor = color.isValid() ? color : defaultShadowColor();
    return shadow;
}

// A positive height moves the shadow up, while y grows downwards on the device: an offset of (3,
// -2) becomes (3, 2).
QPointF shadowDeviceOffset(const Shadow& shadow)
{
    return QPointF(shadow.shadowOffset.width(), -shadow.shadowOffset.height());
}

QImage shadowImage(const QImage& picture, const Shadow& shadow, QPointF* origin)
{
    // Set first, so the caller gets a defined value on the early returns as well.
    if (origin) *origin = QPointF();
    if (picture.isNull()) return QImage();
    const double radius = qMax(0.0, shadow.shadowBlurRadius);
    // The same as the kernel's half width, 6 for a radius of 4, so the blur fades out within the
    // image instead of being cut off.
    const int margin = radius > 0.0 ? int(std::ceil(radius * 1.5)) : 0;
    const int w = picture.width() + 2 * margin;
    const int h = picture.height() + 2 * margin;
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    // Tested before the plane is allocated, as QImage gives a null image for sizes it cannot hold.
    if (result.isNull()) return QImage();

    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<float> plane(size_t(w) * size_t(h), 0.0f);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        float* out = plane.data() + size_t(y + margin) * size_t(w) + size_t(margin);
        for (int x = 0; x < source.width(); ++x)
            out[x] = float(qAlpha(line[x])) / 255.0f;
    }
    blurPlane(plane, w, h, radius);

    const QColor color = shadow.shadowColor.isValid() ? shadow.shadowColor : defaultShadowColor();
    const float r = float(color.redF()), g = float(color.greenF()), b = float(color.blueF());
    const float a = float(color.alphaF());
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        const float* in = plane.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            // The format is premultiplied, so each colour part is multiplied by this alpha too.
            // White at one third over a fully covered pixel gives 85 in all four channels.
            const float alpha = qBound(0.0f, in[x] * a, 1.0f);
            line[x] = qRgba(qRound(r * alpha * 255.0f), qRound(g * alpha * 255.0f),
                            qRound(b * alpha * 255.0f), qRound(alpha * 255.0f));
        }
    }
    // With a radius of 4 and an offset of (0, -2) this is (-6, -6) + (0, 2) = (-6, -4).
    if (origin) *origin = QPointF(-margin, -margin) + shadowDeviceOffset(shadow);
    return result;
}

void drawImageWithShadow(QPainter& painter, const QPointF& topLeft, const QImage& picture,
                         const Shadow& shadow)
{
    if (picture.isNull()) return;
    QPointF origin;
    const QImage cast = shadowImage(picture, shadow, &origin);
    painter.save();
    // From here topLeft counts in untransformed coordinates, so the painter's scaling or rotation
    // affects neither the shadow nor its offset; restore brings the transform back.
    painter.resetTransform();
    // The shadow goes first, to lie beneath the picture; if it could not be made, the picture is
    // drawn alone.
    if (!cast.isNull()) painter.drawImage(topLeft + origin, cast);
    painter.drawImage(topLeft, picture);
    painter.restore();
}

} // namespace varno
