#pragma once
// The file kinds the record icons and content conversions tell apart by
// extension (and, where one is given, by the file's type code). Extensions
// are compared ignoring case; a null or empty extension is never of a kind.

#include <QtCore/QString>

namespace zaro {

// Plain text: the extensions of the MIME database's text family ("py", "md",
// "csv") and those it may not know ("txt", "text", "log", "nfo", ...).
bool isTextExtension(const QString& extension);
bool isWebArchiveExtension(const QString& extension);
// "rtf", or the type code "'RTF '".
bool isRTFExtension(const QString& extension, const QString& type);
// Text clippings and chat transcripts, kept in forms nothing here reads.
bool isTextClipping(const QString& extension, const QString& type);
bool isChatTranscript(const QString& extension, const QString& type);
// Form data files ("fdf", "xfdf"), which the thumbnailer shows as they are.
bool isFormExtension(const QString& extension);
// A word-processor document of the Word formats (97-2003 and Office Open
// XML), told by its content (libmagic), whatever its name says.
bool isWordFile(const QString& path);

} // namespace zaro
