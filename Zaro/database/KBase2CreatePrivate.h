#pragma once
// What the creation and saving files of the database share among
// themselves.

#include "Classes/images/ImageRepresentations.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

class KRecord;

namespace zarocreate {

// The title a request asks for: the name when it is not white, else the
// text's first line, else the URL's last path component (for a URL with
// "://"), else the URL without its scheme, else the type's derived default
// name (which uses up a number of its counter).
QString titleWish(const QString& name, const QString& text, const QString& url, unsigned type);

// The text of a kind as the text net indexes it: HTML as plain text (only
// the body, honouring the indexing directives), XML with its standard
// entities converted, property lists without tags and with entities
// converted, every other kind as it is.
QString textForIndex(unsigned type, const QString& text);

// The thumbnail bitmap of a picture: its pixel size fitted into 256 x 256,
// the picture's own pixels when they fit, else drawn smoothly (the picture
// is set to its pixel size and to scale). Null for an invalid picture.
varno::ImagePtr thumbnailBitmap(const varno::ImagePtr& image);

// The record's point and pixel size from the picture (zero without one).
void setSizesOfImage(KRecord* record, const varno::ImagePtr& image);

// The metadata of a picture: those of its file when there is one and they
// say anything, else those the picture carries itself.
QVariantMap imageMetaData(const varno::Image& image, const QString& path);

} // namespace zarocreate
