#pragma once
// Encoders for the bitmap types Qt cannot write: GIF through giflib and
// JPEG 2000 (the JP2 file format) through OpenJPEG.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

namespace varno {

// A GIF89a of the picture: its own colours when it has at most 255, else 255
// chosen by median cut; pixels less than half opaque become the transparent
// colour. Null (with *error) for a null picture or one wider or higher than
// 65535 pixels.
QByteArray encodeGif(const QImage& image, QString* error = nullptr);

// A JP2 file of the picture with 8-bit sRGB components (and alpha when the
// picture has it). factor 1 or more is lossless; below that the data is
// compressed lossily at about 1 : 1 + 99 × (1 − factor). Null (with *error)
// for a null picture or when OpenJPEG fails.
QByteArray encodeJpeg2000(const QImage& image, float factor, QString* error = nullptr);

} // namespace varno
