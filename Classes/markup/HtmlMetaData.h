#pragma once
// What a page says about itself: its title, meta data, base URL, canonical
// URL, date and site icon, read by handlers of the markup scanner. Also the
// cleaner of link text that every link collector of the library uses.
//
// A "tag named X" has a name of exactly X's length whose letters equal X's
// in either ASCII case. The title, meta, base, canonical and date readers
// stop at the start of the body. Nothing here converts entities unless it
// says so.

#include "Classes/markup/MarkupScanner.h"
#include "Classes/urls/URL.h"
#include "platform/Base.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

// Context of SetBaseURLHandler.
struct BaseTagContext {
    qint64 baseTagLocation = kNotFound; // the first BASE tag with an HREF
    qint64 baseTagLength = 0;
    qint64 headEnd = kNotFound; // just after the last opening HEAD tag
};

// Context of RetrieveMetaAttributeHandler: the META tags whose attributeName
// ("NAME" or "HTTP-EQUIV") equals value or alternativeValue (ignoring case)
// have their CONTENT joined into result, one blank apart (null when none).
struct MetaAttributeContext {
    const char* attributeName = "NAME";
    QString value;
    QString alternativeValue;
    QString result;
};

// Context of RetrieveKeywordsDescriptionTitleHandler; all null at the start.
struct KeywordsDescriptionTitleContext {
    QString keywords, dcKeywords, description, dcDescription, title, dcTitle, indexTitle;
};

extern "C" {

// An HREF value as a base URL: cleaned with normalizedStringURL; an anchor
// gives null; anything but a remote feed, http or https URL gives null and
// logs "Invalid base: <cleaned value>".
varno::URLValue baseURL(const QString& href);

// The site icon of one tag: an opening LINK whose REL (13 units or more)
// contains "shortcut icon"; its HREF made site-relative, or null.
QString getFavIcon(const unichar* characters, Range nameRange, Range tagRange);

// Handlers. Contexts: QString* (title), QVariantMap* (meta data), the
// structs above, URLValue* (base URL), QString* (canonical URL, date, icon).
bool RetrieveTitleHandler(const QString* string, const unichar* characters, Range nameRange,
                          Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
bool RetrieveMetaDataHandler(const QString* string, const unichar* characters, Range nameRange,
                             Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
bool RetrieveConvertedMetaDataHandler(const QString* string, const unichar* characters,
                                      Range nameRange, Range tagRange, qint64 textStart,
                                      MarkupTagKind kind, void* context);
bool RetrieveMetaAttributeHandler(const QString* string, const unichar* characters, Range nameRange,
                                  Range tagRange, qint64 textStart, MarkupTagKind kind,
                                  void* context);
bool RetrieveKeywordsDescriptionTitleHandler(const QString* string, const unichar* characters,
                                             Range nameRange, Range tagRange, qint64 textStart,
                                             MarkupTagKind kind, void* context);
bool SetBaseURLHandler(const QString* string, const unichar* characters, Range nameRange,
                       Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
bool RetrieveBaseURLHandler(const QString* string, const unichar* characters, Range nameRange,
                            Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
bool RetrieveCanonicalURLHandler(const QString* string, const unichar* characters, Range nameRange,
                                 Range tagRange, qint64 textStart, MarkupTagKind kind,
                                 void* context);
bool RetrieveDateHandler(const QString* string, const unichar* characters, Range nameRange,
                         Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
bool RetrieveFavIconHandler(const QString* string, const unichar* characters, Range nameRange,
                            Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);

} // extern "C"

namespace varno {

// --- Pieces of one tag, as handlers see it -------------------------------------

// The name range holds exactly upperName (ASCII upper case; other units
// compared as they are), letters in either case.
bool isTagNamed(const unichar* characters, Range nameRange, const char* upperName);
// Longer than 2 units and no "/" after the "<".
bool isOpeningTag(const unichar* characters, Range tagRange);
// Longer than 3 units and "/" after the "<" or before the ">".
bool isClosingTag(const unichar* characters, Range tagRange);
// The units from textStart to the tag; empty when there are none.
QString textBeforeTag(const unichar* characters, Range tagRange, qint64 textStart);
// The markup-tolerant CONTENT of a tag of 13 units or more, trailing white
// units dropped; null when absent or empty.
QString contentValueOfTag(const unichar* characters, Range tagRange);

// --- Link strings --------------------------------------------------------------

// Link text as a page writes it, cleaned: feed units and tabs dropped,
// escaped quotes around it removed, "\" made "/" (only without "?"),
// numeric and standard character references converted, escaped line ends,
// blanks, quotes, ">", "\" and "]" at its end dropped, percent escapes
// below 128 decoded when decodePercentEscapes is set, white space trimmed
// and surrounding double quotes removed. Null when nothing usable is left.
// Nothing is resolved.
QString normalizedStringURL(const QString& self, bool decodePercentEscapes = false);
// normalizedStringURL, with "/" put in front when it neither begins with "."
// or "/" nor holds "://".
QString normalizedRelLink(const QString& self);

// --- Title and meta data ---------------------------------------------------------

// The raw text in front of the TITLE end tag (markup inside the title cuts
// it); empty when none is found before the body.
QString htmlTitle(const QString& self);
// htmlTitle with its entities converted and white space trimmed.
QString normalizedHtmlTitle(const QString& self);
// Lower-cased META NAME -> raw CONTENT; contents of the same name are joined
// by one blank.
QVariantMap htmlMetaAttributes(const QString& self);
// The same with every value's entities converted; a value holding markup
// becomes plain text, other values have their white runs made one blank.
QVariantMap htmlMetaAttributesByConvertingEntitiesToCharacters(const QString& self);
// Each out-pointer may be null; with all four null nothing is scanned. The
// dc.* forms win over the plain ones; the title is the first of a META title
// and the TITLE element. Raw values, null when absent.
void htmlMetaKeywords(const QString& self, QString* keywords, QString* description, QString* title,
                      QString* indexTitle);
// One META value (raw CONTENT, several joined by one blank), null when none.
QString htmlMetaHTTPEquiv(const QString& self, const QString& name);
QString htmlMetaAttributeWithName(const QString& self, const QString& name);
QString htmlMetaRefresh(const QString& self);
QString htmlMetaCopyright(const QString& self);
QString htmlMetaAuthor(const QString& self);
QString htmlMetaDate(const QString& self);
QString htmlMetaDescription(const QString& self);
QString htmlMetaKeywords(const QString& self);
QString htmlMetaIndexTitle(const QString& self);
QString htmlMetaTitle(const QString& self);

// --- Page facts --------------------------------------------------------------------

// The first BASE tag's HREF as a URL (see baseURL); null when none.
URLValue htmlBaseURL(const QString& self);
// The cleaned HREF of the first canonical LINK that is not an anchor.
QString htmlCanonicalURL(const QString& self);
// The raw CONTENT of the date META (NAME "date"/"dc.date", or HTTP-EQUIV
// "last-modified"); not parsed.
QString htmlDate(const QString& self);
// The site-relative HREF of the first shortcut-icon LINK (see getFavIcon).
QString htmlFavIcon(const QString& self);
// A revisit-after value ("7 days") in seconds; hours, days and weeks are
// known, a bare number is seconds; 0 when not positive.
double revisitAfter(const QString& self);
// The leading number of a refresh value ("5; URL=x").
int refreshInterval(const QString& self);

// --- The BASE tag ------------------------------------------------------------------

// The text with "<BASE href=\"url\"/>\n" inserted after its HEAD tag; the
// receiver for a null or empty url, a page that already has a BASE with an
// HREF, or one without a HEAD tag before the body.
QString stringByAddingBaseURL(const QString& self, const QString& url);
// The text with its BASE tag replaced by the new one (an empty url removes
// it); without a BASE tag as stringByAddingBaseURL. The receiver for null.
QString stringBySettingBaseURL(const QString& self, const QString& url);

} // namespace varno
