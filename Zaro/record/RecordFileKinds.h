#pragma once
// The file kinds the record icons and content conversions tell apart by
// extension (and, where one is given, by the file's type code). Extensions
// are compared ignoring case; a null or empty extension is never of a kind.

#include <QtCore/QString>

#include <initializer_list>

namespace zaro {

// The extension is one of list.
bool isListedExtension(const QString& extension, std::initializer_list<const char*> list);
// Plain text: the extensions of the MIME database's text family ("py", "md",
// "csv") and those it may not know ("txt", "text", "log", "nfo", ...).
bool isTextExtension(const QString& extension);
bool isWebArchiveExtension(const QString& extension);
// "rtf", or the type code "'RTF '".
bool isRTFExtension(const QString& extension, const QString& type);
// Text clippings and chat transcripts, kept in forms nothing here reads.
bool isTextClipping(const QString& extension, const QString& type);
bool isChatTranscript(const QString& extension, const QString& type);
// WordPerfect documents, by extension or type code.
bool isWordPerfectFile(const QString& extension, const QString& type);
// Script sources and compiled scripts; compiled ones keep their source in a
// form only the platform's script system reads.
bool isScriptFile(const QString& extension, const QString& type);
bool isCompiledScript(const QString& extension, const QString& type);
// Tab- and comma-separated sheets.
bool isSheetExtension(const QString& extension);
// Form data files ("fdf", "xfdf"), which the thumbnailer shows as they are.
bool isFormExtension(const QString& extension);
// A word-processor document of the Word formats (97-2003 and Office Open
// XML), told by its content (libmagic), whatever its name says.
bool isWordFile(const QString& path);

} // namespace zaro
