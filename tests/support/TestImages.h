#pragma once
// Pictures the tests make instead of keeping fixture files.

#include <QtCore/QByteArray>
#include <QtGui/QColor>

namespace zarotest {

// A PNG of that size in one opaque colour.
QByteArray pngBytes(int width, int height, QColor color = Qt::red);

} // namespace zarotest
