#pragma once
// The properties of a picture file in the shape the platform's image I/O
// reports them: the pixel size, the resolution and orientation the file
// records, and the text of its TIFF, EXIF and IPTC blocks in dictionaries
// of their own. Pixel sizes come from the picture's header (nothing is
// decoded); the blocks are read with exiv2.

#include <QtCore/QString>
#include <QtCore/QVariantMap>

namespace zaro {

// Top-level keys besides the pixel size and orientation keys of
// Classes/images/ImageThumbnails.h ("PixelWidth", "PixelHeight",
// "Orientation").
inline const QString kImagePropertyDPIWidth = QStringLiteral("DPIWidth");
inline const QString kImagePropertyDPIHeight = QStringLiteral("DPIHeight");
inline const QString kImagePropertyTIFFDictionary = QStringLiteral("{TIFF}");
inline const QString kImagePropertyExifDictionary = QStringLiteral("{Exif}");
inline const QString kImagePropertyIPTCDictionary = QStringLiteral("{IPTC}");
inline const QString kImagePropertyRawDictionary = QStringLiteral("{Raw}");

// Pictures larger than this are not read for their properties.
inline constexpr qint64 kMaxImagePropertiesFileSize = qint64(512) << 20;

// The properties of the file's first picture: "PixelWidth" and
// "PixelHeight", "DPIWidth" and "DPIHeight" and "Orientation" when the file
// records them, and the sub-dictionaries with the entries it has:
//   {TIFF}: "Copyright", "ImageDescription", "Artist", "Orientation",
//           "XResolution", "YResolution", "Make", "Model", "Software"
//   {Exif}: "UserComment", "DateTimeOriginal"
//   {IPTC}: "Caption/Abstract", "Headline", "SpecialInstructions",
//           "Keywords" (a list), "Writer/Editor", "CopyrightNotice",
//           "Byline" (a list), "ObjectName"
// Empty (and a log line for a damaged or unreadable file) when the file is
// no picture or cannot be read; a picture whose blocks are damaged keeps its
// size. Regular files only.
QVariantMap imagePropertiesOfFile(const QString& path);

} // namespace zaro
