#pragma once
// Removing markup from HTML text: all tags, the tags of one name, whole
// elements of listed kinds (or everything but them), and embedded objects.
// Each is a handler of the markup scanner with a context record its caller
// owns; the functions in varno run the scan for you.
//
// "Opening tag" here: a tag longer than 2 units whose second unit is not
// "/" and whose second-to-last unit is not "/". A null receiver gives null.
// Nothing converts entities.

#include "Classes/markup/MarkupScanner.h"
#include "Classes/text/CharacterTables.h"
#include "platform/Base.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

// StripTagsHandler: the text runs, joined by one blank where no white space
// separates them already.
struct StripTagsContext {
    QString result;
};

// StripTagHandler: name is the tag name in upper-case ASCII; result stays
// null until the first tag of that name.
struct StripTagContext {
    QString result;
    const char* name = nullptr;
    qint64 nameLength = 0;
};

// StripTagBodiesHandler / StripTagBodiesExceptHandler. The entries' units
// back to back in entryCharacters, one length per entry; current is the
// name (in the scanned units) of the element being removed or kept.
struct StripTagBodiesContext {
    QString result; // null until something is appended
    std::vector<unichar> entryCharacters;
    std::vector<qint64> entryLengths;
    Range current = kNotFoundRange;
    int depth = 0;
    bool removedAny = false;
};

// StripObjectsHandler: one flag per object kind, set while inside one
// (OBJECT, PARAM, APPLET, EMBED, IFRAME, AUDIO, VIDEO, CANVAS).
struct StripObjectsContext {
    QString result;
    bool inside[8] = {};
};

extern "C" {

// All five never stop the scan.
bool StripTagsHandler(const QString* string, const unichar* characters, Range nameRange,
                      Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
bool StripTagHandler(const QString* string, const unichar* characters, Range nameRange,
                     Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
bool StripTagBodiesHandler(const QString* string, const unichar* characters, Range nameRange,
                           Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
bool StripTagBodiesExceptHandler(const QString* string, const unichar* characters, Range nameRange,
                                 Range tagRange, qint64 textStart, MarkupTagKind kind,
                                 void* context);
bool StripObjectsHandler(const QString* string, const unichar* characters, Range nameRange,
                         Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);

} // extern "C"

namespace varno {

// The text without any tag, comment, section, or STYLE or SCRIPT element;
// runs are joined by one blank unless white space already separates them.
// emptyString when nothing is left.
QString stripTags(const QString& self);

// The receiver without the tags named upperName (upper-case ASCII, e.g.
// "IFRAME"); their content stays. The receiver itself when no such tag
// occurs or the name is null or empty; a lower-case name never matches.
QString stripTag(const QString& self, const char* upperName);

// Entries are the start of an opening tag, "<" and the name ("<div"),
// matched without regard to case (so "<div" also matches "<divx"); empty
// entries are skipped. Nested elements of the same name count; inside a
// listed element, a self-closing tag of its name ("<div/>") closes one level.
// except false: the receiver without the listed elements (opening tag,
//   content, end tag); an element never closed takes the rest of the text.
//   The receiver itself when nothing is removed; null when nothing is left.
// except true: only the listed elements, each followed by a line feed; null
//   when the text has none.
// With no usable entry, or an empty receiver: the receiver (except false) or
// null (except true).
QString stripTagBodies(const QString& self, const QStringList& entries, bool except = false);
QString stripTagBodiesExcept(const QString& self, const QStringList& entries);

// The receiver without embedded objects (with their content), scripts and
// LINK tags; a picture becomes its ALT (else TITLE) text on a line of its
// own. PARAM and EMBED are void elements: only the tag goes. Other tags stay.
QString stripObjects(const QString& self);

} // namespace varno
