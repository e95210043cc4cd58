#pragma once
// HTML to plain text, for the search index, web-archive text, link texts and
// meta data. One scan of the markup scanner with one of two handlers that
// write the text into a buffer of UTF-16 units.

#include "Classes/markup/MarkupScanner.h"

#include <QtCore/QString>

namespace varno {

// The record a conversion hands to its handler; both handlers use it (the
// simple one only cursor, produced and bodyDepth). The caller allocates it.
struct PlainTextContext {
    unichar* start = nullptr;     // first unit of the buffer
    unichar* cursor = nullptr;    // where the next unit is written
    unichar* lineStart = nullptr; // just past the last line feed written by a break
    unichar* limit = nullptr;     // one past the buffer's last unit
    QString bodyBackground;       // BGCOLOR of the last BODY tag, null when none
    bool convertEntities = false;
    bool inMarquee = false;
    bool inTextarea = false;
    bool inNoframes = false; // inside NOFRAMES or IFRAME
    bool inNoscript = false;
    bool standardEntities = false;
    bool nonUmlauted = false;
    bool lineHasText = false;  // text was written since the last break
    bool reformat = false;     // reflow preformatted text
    bool collapseWhite = true; // outside PRE and PLAINTEXT
    bool pendingSpace = false; // a blank is due before the next text
    bool produced = false;
    bool hiddenFont = false;  // a FONT in the background colour or of 1 to 4 points
    bool feedDate = false;    // inside a FONT of class "feed_date"
    bool hiddenBlock = false; // inside a hidden DIV or an OPTION
    bool removeJunk = false;
    bool isJunk = false;
    bool googleTags = false;
    qint32 bodyDepth = 0; // text counts only while it is 1 or more
    qint32 linkDepth = 0; // open A and heading tags, never below 0
    quint32 googleBits = 7;
};

} // namespace varno

// Directive bits of "googleon:"/"googleoff:" comments.
enum : quint32 {
    kGoogleIndexBit = 1,
    kGoogleSnippetBit = 2,
    kGoogleAnchorBit = 4,
    kGoogleAllBits = 7,
};

extern "C" {

// The full converter and the simple one (body text runs, each after a
// blank). Both expect a scan with a private copy (isMutable), since they
// convert entities in place; they never stop the scan.
bool PlainTextHandler(const QString* string, const unichar* characters, Range nameRange,
                      Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
bool SimplePlainTextHandler(const QString* string, const unichar* characters, Range nameRange,
                            Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);

// The directive bits after the comment at characters[location, location +
// length): comments of 20 units or fewer change nothing.
unsigned googleBits(const unichar* characters, long location, long length, unsigned bits);

} // extern "C"

namespace varno {

// The choices of the conversion, named after its keywords.
// entities: convert every entity of the text; stdEntities: the entity
// conversion's standard flag, and without entities just "&quot;", "&amp;",
// "&gt;", "&lt;"; nonUmlauted: fold diacritics of converted text; reformat:
// reflow preformatted text; onlyBody: only the text inside BODY (the whole
// page when it has none); removeJunk: leave out junk and detect junk pages;
// googleTags: obey "googleon:"/"googleoff:" comments.
struct Html2PlainTextOptions {
    bool entities = true;
    bool stdEntities = true;
    bool nonUmlauted = false;
    bool reformat = false;
    bool onlyBody = false;
    bool removeJunk = false;
    bool googleTags = false;
};

// entities YES, stdEntities YES, everything else NO.
QString stringByConvertingHtml2PlainText(const QString& self);
// The same with reformat YES.
QString stringByConvertingHtml2ReformattedPlainText(const QString& self);
QString stringByConvertingHtml2PlainTextNonUmlauted(const QString& self, bool nonUmlauted);
// The options' folding, reflowing, body, junk and directive choices; every
// entity is converted (entities and stdEntities are YES whatever options
// says). junk may be null; it receives whether junk was found.
QString stringByConvertingHtml2PlainTextNonUmlauted(const QString& self,
                                                    const Html2PlainTextOptions& options,
                                                    bool* junk = nullptr);
// The full form, every option as given. The receiver itself comes back when
// nothing was produced.
QString stringByConvertingHtml2PlainTextEntities(const QString& self,
                                                 const Html2PlainTextOptions& options,
                                                 bool* junk = nullptr);
// The body's text runs strung together, each after one blank.
QString stringByConvertingHtml2SimplifiedPlainText(const QString& self);

} // namespace varno
