#pragma once
// The program's named pictures ("Info Tags On", "Button Go Home", ...):
// each name is drawn by the desktop icon theme's icon of a standard name
// where one fits, else by the program's own SVG in the resources
// (":/artwork/<file>.svg"). One table says which; it is the only place that
// knows.
//
// Icons are made once per name and kept for the process (main thread). The
// theme is the desktop's; where Qt knows none (headless runs), Adwaita,
// which scripts/setup.sh installs.

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QCursor>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

namespace platform {

// Sets a theme when Qt has none (or only the bare fallback), and makes the
// named pictures reachable through the image library's named-image cache
// as well. Called by the other functions here; cheap after the first call.
void ensureArtwork();

// The picture of the name; a null icon (and one log line per name) for a
// name the table does not know.
QIcon iconNamed(const QString& name);
// Its pixels at a size (device pixels = size x ratio); null for an unknown
// name.
QPixmap pixmapNamed(const QString& name, const QSize& size, qreal devicePixelRatio = 1.0);
QImage imageNamed(const QString& name, const QSize& size);

// Every name of the table, sorted.
QStringList artworkNames();
// The standard theme name the table gives the name (empty for our own
// picture or an unknown name), and the resource of our own picture.
QString themeNameForArtwork(const QString& name);
QString resourceForArtwork(const QString& name);

// The image with color laid over it by the compositing mode (source-atop
// keeps the image's shape) at the given opacity.
QImage tintedImage(const QImage& image, const QColor& color,
                   QPainter::CompositionMode mode = QPainter::CompositionMode_SourceAtop,
                   qreal opacity = 0.5);

// The cursor picture "WhiteArrowCursor" with its hot spot (6, 1).
QCursor whiteArrowCursor();

} // namespace platform
