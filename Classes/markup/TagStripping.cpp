/*
 * Removes markup from HTML text in one scanner pass per call. Each varno function sets up a
 * context record, passes it with a handler to GetTagsOfString and turns the collected result into
 * its return value. A handler gets the text before a piece and the piece itself, and copies or
 * drops either; the end call brings the trailing text with an empty tag range. The element
 * handlers also keep a current name and a depth between calls, so pieces must arrive in text
 * order. Null and empty results mean different things here.
 */
#include "Classes/markup/TagStripping.h"

#include "Classes/markup/TagsAndAttributes.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringConstruction.h"

#include <cstring>

namespace {

inline unichar asciiUpper(unichar c)
{
    return (c >= 'a' && c <= 'z') ? unichar(c - ('a' - 'A')) : c;
}

bool nameIs(const unichar* s, Range name, const char* upperKeyword, qint64 keywordLength)
{
    if (name.isNotFound() || name.length != keywordLength) return false;
    for (qint64 k = 0; k < keywordLength; ++k)
        if (asciiUpper(s[name.location + k]) != unichar(upperKeyword[k])) return false;
    return true;
}

// "<b>" has just the 3 units needed; "<br/>" fails on its second-to-last unit and so never opens a
// level.
bool isOpeningTag(const unichar* s, Range tag)
{
    return tag.length > 2 && s[tag.location + 1] != '/' && s[tag.end() - 2] != '/';
}

bool isEndTag(const unichar* s, Range tag)
{
    return tag.length > 3 && s[tag.location + 1] == '/';
}

bool endsInWhite(const QString& text)
{
    const CharacterSetRep* white = whiteCharacterSetRep();
    return white && isInCharacterSetRep(white, varno::lastCharacter(text));
}

void appendUnits(QString& result, const unichar* s, qint64 from, qint64 to)
{
    if (to > from) result.append(reinterpret_cast<const QChar*>(s + from), qsizetype(to - from));
}

void appendPiece(QString& result, const unichar* s, Range tag)
{
    appendUnits(result, s, tag.location, tag.end());
}

bool sameName(const unichar* s, Range a, Range b)
{
    return !a.isNotFound() && !b.isNotFound() &&
           fastCaseInsensitiveCompareUnichars(s + a.location, long(a.length), s + b.location,
                                              long(b.length)) == 0;
}

// The scanner hands over a SCRIPT or STYLE element as one piece, end tag
// included: such a piece is a whole element, not an opening tag to count.
bool isWholeElement(const unichar* s, Range name, Range tag)
{
    if (name.isNotFound()) return false;
    // Searches backwards for the last "<" of the piece. In "<script>x</script>" (18 units) it is
    // at 9, "/" follows, and the 6 units from 11 equal the name at 1, so the element is whole. A
    // plain "<div>" has no "<" after its name and gives false.
    for (qint64 p = tag.end() - 2; p > name.end(); --p) {
        if (s[p] != '<') continue;
        if (s[p + 1] != '/' || p + 2 + name.length > tag.end()) return false;
        return sameName(s, name, Range{p + 2, name.length});
    }
    return false;
}

// Which listed entry, if any, the opening tag begins with.
bool matchesEntry(const StripTagBodiesContext& context, const unichar* s, Range tag)
{
    const unichar* entry = context.entryCharacters.data();
    for (const qint64 length : context.entryLengths) {
        if (tag.length >= length && fastCaseInsensitiveCompareUnichars(
                                        s + tag.location, long(length), entry, long(length)) == 0)
            return true;
        entry += length;
    }
    return false;
}

bool isSelfClosingTag(const unichar* s, Range tag)
{
    return tag.length > 3 && s[tag.location + 1] != '/' && s[tag.end() - 2] == '/';
}

// Inside a removed or kept element: counts same-named tags; true when the
// element ends with this piece. A self-closing tag of the same name ("<div/>",
// "<div />") closes one level like an end tag: pages write it where they mean
// one.
bool endsCurrentElement(StripTagBodiesContext& context, const unichar* s, Range name, Range tag,
                        MarkupTagKind kind)
{
    if (kind != kMarkupTag || !sameName(s, context.current, name)) return false;
    if (isEndTag(s, tag) || isSelfClosingTag(s, tag)) {
        // For "<div><div></div></div>" the depth, set to 1 by the first tag, goes 2, 1, 0, and
        // only the last tag gives true. Clearing current makes the handlers treat the next piece
        // as outside.
        if (--context.depth <= 0) {
            context.current = kNotFoundRange;
            context.depth = 0;
            return true;
        }
    } else if (isOpeningTag(s, tag) && !isWholeElement(s, name, tag)) {
        // A piece that carries its own end tag would never be counted down again, so it leaves the
        // depth alone.
        ++context.depth;
    }
    return false;
}

// Makes a null result empty but non-null, once; later calls keep what was appended.
// StripTagHandler needs this when a matching tag stands at the very start and there is no text to
// copy.
void ensureResult(QString& result, qint64 capacity)
{
    if (result.isNull()) {
        result = emptyString; // not null, even before anything is appended
        result.reserve(qsizetype(capacity));
    }
}

struct ObjectKind {
    const char* name;
    qint64 length;
    bool isContainer; // false for the void elements, which hold no content
};

// The index of a kind is also its index in StripObjectsContext::inside, so both must keep the same
// order and size.
constexpr ObjectKind kObjectKinds[8] = {
    {"OBJECT", 6, true}, {"PARAM", 5, false}, {"APPLET", 6, true}, {"EMBED", 5, false},
    {"IFRAME", 6, true}, {"AUDIO", 5, true},  {"VIDEO", 5, true},  {"CANVAS", 6, true},
};

QString resultOrEmpty(const QString& result)
{
    return result.isEmpty() ? emptyString : result;
}

} // namespace

extern "C" {

bool StripTagsHandler(const QString*, const unichar* s, Range, Range tag, qint64 textStart,
                      MarkupTagKind, void* context)
{
    auto* ctx = static_cast<StripTagsContext*>(context);
    // The end call has its tag range at the text's length, so this test also takes the trailing
    // text. Empty runs are skipped: "a<b></b>c" gets one blank between a and c, not two.
    if (textStart < tag.location) {
        if (!endsInWhite(ctx->result)) ctx->result.append(u' ');
        appendUnits(ctx->result, s, textStart, tag.location);
    }
    return false;
}

bool StripTagHandler(const QString* string, const unichar* s, Range name, Range tag,
                     qint64 textStart, MarkupTagKind, void* context)
{
    auto* ctx = static_cast<StripTagContext*>(context);
    bool matches = !name.isNotFound() && name.length == ctx->nameLength;
    if (matches) {
        const unichar* upper = initUpperCharsTable();
        for (qint64 k = 0; k < name.length && matches; ++k) {
            const unichar c = s[name.location + k];
            matches = (upper ? upper[c] : c) == unichar(ctx->name[k]);
        }
    }
    if (matches) {
        // The first match copies everything from the start, tags of other names included, since
        // nothing was collected before. With name "B", "a<i>x<b>y" gets "a<i>x" here and "y" from
        // the end call.
        if (ctx->result.isNull()) {
            ensureResult(ctx->result, string ? string->size() : 0);
            appendUnits(ctx->result, s, 0, tag.location);
        } else {
            appendUnits(ctx->result, s, textStart, tag.location);
        }
    } else if (!ctx->result.isNull()) {
        appendUnits(ctx->result, s, textStart, tag.location);
        appendPiece(ctx->result, s, tag);
    }
    return false;
}

bool StripTagBodiesHandler(const QString* string, const unichar* s, Range name, Range tag,
                           qint64 textStart, MarkupTagKind kind, void* context)
{
    auto* ctx = static_cast<StripTagBodiesContext*>(context);
    const qint64 capacity = string ? string->size() : 0;
    // Inside a listed element nothing is appended, not even by the end call, so an unclosed
    // element drops the rest. "x<div>a</div>y" gives "xy": the end tag clears current, and the end
    // call appends the "y".
    if (!ctx->current.isNotFound()) {
        endsCurrentElement(*ctx, s, name, tag, kind);
        return false;
    }
    ensureResult(ctx->result, capacity);
    appendUnits(ctx->result, s, textStart, tag.location);
    if (kind == kMarkupTag && isOpeningTag(s, tag) && matchesEntry(*ctx, s, tag)) {
        ctx->removedAny = true;
        if (!isWholeElement(s, name, tag)) {
            // An opening tag without a name gets an empty range at its own location, which still
            // counts as being inside an element; kNotFoundRange would not.
            ctx->current = name.isNotFound() ? Range{tag.location, 0} : name;
            ctx->depth = 1;
        }
        return false;
    }
    appendPiece(ctx->result, s, tag);
    return false;
}

bool StripTagBodiesExceptHandler(const QString* string, const unichar* s, Range name, Range tag,
                                 qint64 textStart, MarkupTagKind kind, void* context)
{
    auto* ctx = static_cast<StripTagBodiesContext*>(context);
    const qint64 capacity = string ? string->size() : 0;
    if (!ctx->current.isNotFound()) {
        // Text and piece go in before endsCurrentElement clears current, so the end tag stays with
        // the kept element. With the entry "<p", "a<p>b</p>c" gives "<p>b</p>" and a line feed.
        appendUnits(ctx->result, s, textStart, tag.location);
        appendPiece(ctx->result, s, tag);
        if (endsCurrentElement(*ctx, s, name, tag, kind)) ctx->result.append(u'\n');
        return false;
    }
    if (kind == kMarkupTag && isOpeningTag(s, tag) && matchesEntry(*ctx, s, tag)) {
        ensureResult(ctx->result, capacity);
        appendPiece(ctx->result, s, tag);
        if (isWholeElement(s, name, tag)) {
            ctx->result.append(u'\n');
        } else {
            ctx->current = name.isNotFound() ? Range{tag.location, 0} : name;
            ctx->depth = 1;
        }
    }
    return false;
}

bool StripObjectsHandler(const QString*, const unichar* s, Range name, Range tag, qint64 textStart,
                         MarkupTagKind kind, void* context)
{
    auto* ctx = static_cast<StripObjectsContext*>(context);
    // The text before the piece is judged by the flags as earlier tags left them: text before
    // "<object>" is kept, text before "</object>" is not.
    bool outside = true;
    for (const bool inside : ctx->inside)
        outside = outside && !inside;
    if (outside) appendUnits(ctx->result, s, textStart, tag.location);

    if (kind == kMarkupTag && !name.isNotFound()) {
        if (nameIs(s, name, "IMG", 3)) {
            // An empty value also reads as null, so alt="" falls back to the title; a picture with
            // neither leaves no trace.
            QString alternative = varno::attributeOfTagCharacters(s, tag, "ALT");
            if (alternative.isNull())
                alternative = varno::attributeOfTagCharacters(s, tag, "TITLE");
            if (!alternative.isNull()) {
                if (!endsInWhite(ctx->result)) ctx->result.append(u' ');
                ctx->result.append(alternative);
                ctx->result.append(u'\n');
            }
            return false;
        }
        if (nameIs(s, name, "LINK", 4) || nameIs(s, name, "SCRIPT", 6)) return false;
        for (int k = 0; k < 8; ++k) {
            if (!nameIs(s, name, kObjectKinds[k].name, kObjectKinds[k].length)) continue;
            // PARAM and EMBED have no end tag in HTML: they hold nothing back.
            if (kObjectKinds[k].isContainer) ctx->inside[k] = isOpeningTag(s, tag);
            return false;
        }
    }
    appendPiece(ctx->result, s, tag);
    return false;
}

} // extern "C"

namespace varno {

QString stripTags(const QString& self)
{
    if (self.isNull()) return QString();
    StripTagsContext context;
    context.result.reserve(self.size());
    GetTagsOfString(&self, StripTagsHandler, &context, false);
    return resultOrEmpty(context.result);
}

QString stripTag(const QString& self, const char* upperName)
{
    if (self.isNull() || !upperName || !*upperName) return self;
    StripTagContext context;
    context.name = upperName;
    context.nameLength = qint64(std::strlen(upperName));
    GetTagsOfString(&self, StripTagHandler, &context, false);
    // Null means that no tag of that name was met. An empty result means the receiver consisted of
    // such tags alone.
    if (context.result.isNull()) return self;
    return resultOrEmpty(context.result);
}

QString stripTagBodies(const QString& self, const QStringList& entries, bool except)
{
    if (self.isEmpty()) return except ? QString() : self;
    StripTagBodiesContext context;
    for (const QString& entry : entries) {
        if (entry.isEmpty()) continue;
        const unichar* units = reinterpret_cast<const unichar*>(entry.constData());
        context.entryCharacters.insert(context.entryCharacters.end(), units, units + entry.size());
        context.entryLengths.push_back(entry.size());
    }
    if (context.entryLengths.empty()) return except ? QString() : self;

    GetTagsOfString(&self, except ? StripTagBodiesExceptHandler : StripTagBodiesHandler, &context,
                    false);
    // Tested before the empty result: a scan without any handler call leaves result empty too, and
    // then the receiver has to come back, not null.
    if (!except && !context.removedAny) return self;
    if (context.result.isEmpty()) return QString();
    return context.result;
}

QString stripTagBodiesExcept(const QString& self, const QStringList& entries)
{
    return stripTagBodies(self, entries, true);
}

QString stripObjects(const QString& self)
{
    if (self.isNull()) return QString();
    StripObjectsContext context;
    context.result.reserve(self.size());
    GetTagsOfString(&self, StripObjectsHandler, &context, false);
    // "<iframe>x</iframe>" leaves nothing and gives emptyString; null is kept for a null receiver.
    return resultOrEmpty(context.result);
}

} // namespace varno
