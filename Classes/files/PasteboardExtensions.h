#pragma once
// Putting strings, links with titles, pictures and rich text on pasteboards
// in the types other programs read, and reading text, rich text and links
// back. The type names are in platform/Pasteboard.h.
//
// A null pasteboard is never an error: writing does nothing, reading gives
// null (false). Links are taken as their text; the writing operations
// declare their types (replacing the contents) and then write.

#include "platform/Pasteboard.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class QImage;
class QTextDocument;

namespace varno {

// --- Writing ----------------------------------------------------------------

// The string under NSStringPboardType; nothing for a null string.
void copyToPasteboard(const QString& self, platform::Pasteboard* pasteboard);

// A link: NSURLPboardType gets the link, NSStringPboardType the path of a
// "file:" link and the link itself otherwise. Nothing for a null or empty
// link.
void copyURLToPasteboard(const QString& url, platform::Pasteboard* pasteboard);
// A link with a title (the link itself when the title is null or empty):
// declares NSStringPboardType, NSURLPboardType, CorePasteboardFlavorTypeURL,
// CorePasteboardFlavorTypeURLName and WebURLsWithTitlesPboardType, in this
// order. The link goes under the three link types and the string type (a
// file link too, unlike above), the title trimmed of invalid file-name
// characters at both ends under the title type, and [[link], [title]] with
// the title untrimmed under WebURLsWithTitlesPboardType.
void copyURLToPasteboard(const QString& url, platform::Pasteboard* pasteboard,
                         const QString& title);

// The picture as an LZW-compressed TIFF under NSTIFFPboardType. When no TIFF
// can be made (a null picture, no TIFF writer) nothing is declared and the
// pasteboard keeps its contents.
void copyToPasteboard(const QImage& self, platform::Pasteboard* pasteboard);

// The text without document attributes: as flat RTFD under NSRTFDPboardType
// when it has attachments, else as RTF under NSRTFPboardType. Nothing is
// declared when no data can be made.
void copyToPasteboard(const QTextDocument& self, platform::Pasteboard* pasteboard);

// --- Reading ----------------------------------------------------------------

// The string of the first of NSStringPboardType, NSTabularTextPboardType and
// NSHTMLPboardType that is offered (HTML comes back as its source); null when
// none is.
QString stringFromPasteboard(platform::Pasteboard* pasteboard);
// A new document from NSRTFDPboardType (read as RTFD) or else
// NSRTFPboardType (read as RTF). Null when neither is offered or its data is
// missing or unreadable; plain text is not used instead.
std::unique_ptr<QTextDocument> attributedStringFromPasteboard(platform::Pasteboard* pasteboard);

// --- Links on a pasteboard --------------------------------------------------

// Link types in order of preference: NSURLPboardType,
// CorePasteboardFlavorTypeURL, "Apple URL pasteboard type", "public.url".
// Link-title types: CorePasteboardFlavorTypeURLName, "public.url-name".
QStringList linkPasteboardTypes();
QStringList linkTitlePasteboardTypes();

// The string of the first link type offered, or null.
QString URL(platform::Pasteboard* self);
bool containsURL(platform::Pasteboard* self);
// The string of the first link-title type offered, or null.
QString URLName(platform::Pasteboard* self);
bool containsURLName(platform::Pasteboard* self);
// The first link (link-title) type offered, or null.
QString _typeForURL(platform::Pasteboard* self);
QString _typeForURLName(platform::Pasteboard* self);

// --- Type to extension ------------------------------------------------------

// The file extension for data of a pasteboard type ("tiff", "png", "pict",
// "pdf", "ps", "html", "rtf", "rtfd", "txt", "csv", "vcf", "url" for every
// link type, "webarchive"); the name must match exactly, case included.
// Null for any other name.
QString fileTypeForPboardType(const QString& self);

} // namespace varno
