#pragma once
// Pictures the tests make instead of keeping fixture files.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QColor>

class QImage;

namespace zarotest {

// A PNG of that size in one opaque colour.
QByteArray pngBytes(int width, int height, QColor color = Qt::red);

// Distinct colours of a picture, sampled every third pixel: a drawn view has
// many.
int sampledColours(const QImage& image);
// Checks that a screenshot is drawn (more than 12 sampled colours) and, with
// ZARO_SCREENSHOT_DIR set, keeps it there as <name>.png.
void keepScreenshot(const QString& name, const QImage& image);

} // namespace zarotest
