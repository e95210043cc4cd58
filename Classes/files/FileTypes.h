#pragma once
// What kind of content a file extension or a server's MIME type stands for:
// pictures, audio and video, archives, office documents, rich text, markup,
// programs and other binary data that is not worth indexing as text.
//
// Extensions are given without the dot and compared ignoring case; a null or
// empty extension is never of any type. The lists keep their fixed order (the
// downloader and the importers rely on it); the cached ones are built once per
// process, on first use, from any thread.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace varno {

// --- Extension lists --------------------------------------------------------

// "class", "exe".
QStringList executableTypes();
// "rtf", "rtfd".
QStringList richTextTypes();
// SGML and XML dialects, outlines and property lists (15 entries).
QStringList markupTypes();
// Picture extensions (22 entries).
QStringList imageTypes();
// The archive tables by length (2, 3, 4, 5, 7), then "sparseimage".
QStringList archiveTypes();
// The multimedia tables by length (2 to 5); "m3u" is listed twice.
QStringList multimediaTypes();
// The spreadsheet and presentation extensions, then for each flag set the
// word-processor ("word", "doc", ...), OpenOffice ("odt", "ott"), StarOffice
// ("stw", "sxw"), PDF ("pdf") and PostScript ("postscript", "ps", "eps",
// "ai") extensions.
QStringList officeTypesIncludingMSWord(bool msWord, bool openOffice, bool starOffice, bool pdf,
                                       bool postScript);
// The office list with every flag set.
QStringList officeTypes();
// Pictures, multimedia, archives, programs, the office list with the five
// later flags, the rich-text list when richText is set, then "dat".
QStringList binaryFileTypesIncludingRichText(bool richText, bool msWord, bool openOffice,
                                             bool starOffice, bool pdf, bool postScript);
// The binary list with every flag set.
QStringList binaryFileTypes();

// --- Extension tests --------------------------------------------------------

// Whether the matching list above holds the extension, ignoring case.
bool isExecutableType(const QString& extension);
bool isOfficeType(const QString& extension);
bool isRichTextType(const QString& extension);
bool isMarkupType(const QString& extension);
bool isImageType(const QString& extension);
bool isBinaryFileType(const QString& extension);
// Looked up in the archive or multimedia table of the extension's length;
// any other length is no.
bool isArchiveType(const QString& extension);
bool isMultimediaType(const QString& extension);
// The audio, video and embedded-player tables, each only when its flag is
// set. Two- and four-unit extensions are audio or video only, five-unit ones
// ("movie") only video.
bool isMultimediaType(const QString& extension, bool audio, bool video, bool embedded);

// --- URL strings ------------------------------------------------------------

// The extension of a URL string's path: for "scheme://..." the text from the
// first "/" or "?" after the "://" (none: null), for other strings the whole
// text; then its path extension, cut before the first "?", "&", ";", "=" or
// "#". Null when that leaves nothing, and for strings of at most one unit.
// "http://h/a/b.pdf?x=1" gives "pdf", "file.tar.gz" gives "gz".
QString stringURLPathExtension(const QString& self);
// Whether extensions holds the receiver's stringURLPathExtension, ignoring case.
bool stringURLMatchingExtensions(const QString& self, const QStringList& extensions);

// --- MIME types -------------------------------------------------------------
// The receiver is a MIME type ("text/html"). Comparisons ignore case except
// where noted; a null or empty receiver is never of any type.

bool isTextMIMEType(const QString& self);  // "text/..."
bool isImageMIMEType(const QString& self); // "image/..."
// "text/..." (plain text too), or containing "htm".
bool isHTMLMIMEType(const QString& self);
// "text/...", or "application/..." containing "htm", "sgml", "xml", "rsd",
// or (case-sensitive) "rdf" or "rss".
bool isMarkupMIMEType(const QString& self);
bool isPlainTextMIMEType(const QString& self);  // "text/plain" exactly
bool isWebArchiveMIMEType(const QString& self); // "application/x-webarchive" exactly
// "audio/..." or "video/...", or containing a Windows media or metafile name.
bool isMultimediaMIMEType(const QString& self);
bool isPDFMIMEType(const QString& self);        // ending "/pdf" or "/x-pdf"
bool isPostScriptMIMEType(const QString& self); // ending "/postscript" or "/x-postscript"
// Ending "/rtf" or "/x-rtf", or containing "richtext" (case-sensitive).
bool isRTFMIMEType(const QString& self);
bool isMSWordMIMEType(const QString& self);
bool isMSExcelMIMEType(const QString& self);
bool isMSPowerPointMIMEType(const QString& self);
bool isMSOfficeMIMEType(const QString& self); // Word, PowerPoint or Excel
bool isStarOfficeMIMEType(const QString& self);
bool isOpenOfficeMIMEType(const QString& self);
// Containing "css", "javascript" or "pointplus".
bool isStylesheetOrScriptMIMEType(const QString& self);

} // namespace varno
