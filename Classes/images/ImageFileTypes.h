#pragma once
// What kind of picture a file, an extension, a type code, a MIME type, a
// block of data or a pasteboard holds, and the MIME types of extensions.
//
// A type string is the text form of a four-character type code: the four
// characters in single quotes, as in "'PDF '" (hfsTypeString). Files keep
// their codes in extended attributes (FileAttributes.h). Extensions are
// compared ignoring case, type strings exactly, always as whole strings.
// Nothing here logs.

#include "Classes/files/FileAttributes.h" // hfsTypeString, HFSTypeOfFile

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform {
class Pasteboard;
}

namespace varno {

// --- Type lists -----------------------------------------------------------------

// The extensions and type strings of the pictures this program decodes (a
// fixed list, whatever plugins are installed), followed by "jpe", "JPE",
// "ps", "PS", "eps", "EPS", "ai", "AI". Built once.
QStringList ImageFileTypes();
// "'PDF '", "pdf", "PDF", "ps", "PS", "eps", "EPS", "ai", "AI".
QStringList PDFFileTypes();
// "pdfd", "PDFD".
QStringList PDFBundleTypes();

// --- Tests ------------------------------------------------------------------------

// The extension or (when type is not empty) the type string is in
// ImageFileTypes; a null extension never matches.
bool isImageExtension(const QString& extension, const QString& type);
bool isImageFile(const QString& path);
// The type "'PDF '" or the extension "pdf", "ps", "eps" or "ai".
bool isPDFExtension(const QString& extension, const QString& type);
bool isPDFFile(const QString& path);
// The type "'PDF '" or the extension "pdf" only.
bool isRealPDFExtension(const QString& extension, const QString& type);
bool isRealPDFFile(const QString& path);
// The extension "pdfd" (a folder holding a PDF file).
bool isPDFBundleExtension(const QString& extension);
bool isPDFBundle(const QString& path);
// For a PDF bundle: its "<name>.pdf" when that exists, else its first entry
// with the extension "pdf" in any case; otherwise the path itself.
QString pathToPDF(const QString& path);
// "jpg", "jpe", "jp2", "gif", "png" and "jpeg".
bool isWebImageExtension(const QString& extension);
// There are no uniform type identifiers here: always false.
bool isUTIImageFile(const QString& path);

// An extension for a type string ("'PNGf'" gives "png"; an unknown one
// null) or a MIME type ("image/x-portable-anymap" gives "pnm",
// "image/svg+xml" gives "svg+xml"); any other text without exactly one "/"
// is taken as an extension already and comes back as it is.
QString pathExtensionForType(const QString& type);
// The extension a picture's signature in the first 1024 bytes stands for:
// "pdf", "jp2", "png", "gif", "jpeg", "tiff" or "psd"; null for none and for
// data of 3 bytes or fewer.
QString pathExtensionForData(const QByteArray& data);
// Whether the pasteboard offers picture data (TIFF, PNG, PICT, PDF,
// PostScript, icons) or exactly one image file (NSFilenamesPboardType or a
// file link).
bool canProbablyInitWithPasteboard(platform::Pasteboard* pasteboard);

// --- MIME types ---------------------------------------------------------------------

// The MIME type for an extension: the system's MIME database first, then
// "application/pdf" or "application/postscript" for PDF types, "image/jpeg"
// or "image/<extension>" for picture types, "audio/", "video/" or
// "application/<extension>" for multimedia types; null otherwise.
QString MIMETypeForExtension(const QString& extension);
// The MIME database's preferred extension for the type; null without one.
QString extensionForMIMEType(const QString& type);
// Whether the two above ask the MIME database (on unless turned off).
void setMIMETypeMappingServiceEnabled(bool enabled);
bool isMIMETypeMappingServiceEnabled();

} // namespace varno
