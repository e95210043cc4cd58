#pragma once
// Pictures of records for the views that draw them: picture files decoded
// already scaled down (safe on a worker thread), and record images drawn
// into a picture of a given size (main thread).

#include "Classes/images/ImageRepresentations.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>

namespace RecordPictures {

// The file's picture fitted into bound (never enlarged); null when the file
// cannot be read.
QImage scaledPicture(const QString& path, const QSize& bound);
// The image drawn at its own proportions fitted into bound, at least 16
// points a side; an icon fills the bound. Null without image.
QImage renderedImage(const varno::ImagePtr& image, const QSizeF& bound, bool isIcon);

} // namespace RecordPictures
