/*
 * Splits markup text into tags, comments and "<![" sections in one forward pass and reports each,
 * with the text before it, to a handler. GetTagsOfString keeps the scan state and ends with one
 * more call for the end of the text, unless the handler stops it by returning true. The two Store
 * handlers turn those calls into strings, dictionaries or ranges, and the varno functions set up
 * their contexts and return what was gathered. Positions are offsets in 16-bit units, and content
 * runs from textStart to the tag's location.
 */
#include "Classes/markup/MarkupScanner.h"

#include "platform/Log.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>

namespace {

// A copy is refused from this many units on.
constexpr qint64 kMaxCopiedUnits = qint64(1) << 30;

// Maps only a to z, for example 97 to 65; other units, accented letters included, come back
// unchanged.
inline unichar asciiUpper(unichar c)
{
    return (c >= 'a' && c <= 'z') ? unichar(c - 32) : c;
}

// Case-insensitive search of an upper-case ASCII marker in [from, end):
// units are compared through the upper-case table.
qint64 findMarkerCaseInsensitive(const unichar* s, qint64 from, qint64 end, const char* marker,
                                 qint64 markerLength, const unichar* upper)
{
    const unichar first = unichar(marker[0]);
    // The bound keeps s[i + k] inside the range, so a marker cut off by end is not found: with 7
    // marker units and end 10, the last start tried is 3. The table is indexed by whole units and
    // needs an entry for each 16-bit value.
    for (qint64 i = from; i + markerLength <= end; ++i) {
        if (upper[s[i]] != first) continue;
        qint64 k = 1;
        while (k < markerLength && upper[s[i + k]] == unichar(marker[k]))
            ++k;
        if (k == markerLength) return i;
    }
    return -1;
}

// Literal search of an ASCII marker that must lie wholly inside [from, end).
qint64 findLiteral(const unichar* s, qint64 from, qint64 end, const char* marker,
                   qint64 markerLength)
{
    const unichar first = unichar(marker[0]);
    for (qint64 i = from; i + markerLength <= end; ++i) {
        if (s[i] != first) continue;
        qint64 k = 1;
        while (k < markerLength && s[i + k] == unichar(marker[k]))
            ++k;
        if (k == markerLength) return i;
    }
    return -1;
}

// Remembers the last forward search to the end of the text, so that a page
// with thousands of unclosed SCRIPT tags costs one pass, not one per tag: a
// search from q at or after the remembered start has the same answer as long
// as that answer does not lie before q.
struct ForwardSearch {
    bool valid = false;
    qint64 from = 0;
    qint64 found = -1; // -1: nowhere up to the end of the text

    // The search must return the first match at or after its argument, over the same text and
    // marker on each call; that is why each marker gets its own object.
    template <typename Search> qint64 find(qint64 q, Search search)
    {
        // With from 10 and found 50, a query at 30 reuses 50, since nothing matched between 10 and
        // 50, while a query at 60 searches again. A failed search stays valid for each later
        // start.
        if (valid && q >= from && (found < 0 || found >= q)) return found;
        found = search(q);
        from = q;
        valid = true;
        return found;
    }
};

// The tag's name: from its first letter up to white, "/", ">" or its end.
Range nameOfTagRange(const unichar* s, Range tag, const CharacterSetRep* alpha,
                     const CharacterSetRep* white)
{
    const qint64 end = tag.end();
    qint64 i = tag.location;
    // Skipping to the first letter passes over "<", "/" and "!", so "</b>" and "<b>" both give the
    // name "b". Callers that care about end tags must look at the unit after "<" themselves.
    while (i < end && !isInCharacterSetRep(alpha, s[i]))
        ++i;
    if (i >= end) return kNotFoundRange;
    qint64 k = i + 1;
    while (k < end && s[k] != '/' && s[k] != '>' && !isInCharacterSetRep(white, s[k]))
        ++k;
    return Range{i, k - i};
}

bool nameIs(const unichar* s, Range name, const char* upperKeyword, qint64 keywordLength)
{
    // The length test comes first, so units are read only for a name of the right length. The
    // keyword must be upper-case ASCII, because only the text side is converted.
    if (name.length != keywordLength) return false;
    for (qint64 k = 0; k < keywordLength; ++k)
        if (asciiUpper(s[name.location + k]) != unichar(upperKeyword[k])) return false;
    return true;
}

QString demangledName(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // When demangling fails, the raw type name is used. fromUtf8 copies the characters, so the
    // buffer allocated by __cxa_demangle can be freed right after; free accepts a null pointer.
    QString result = QString::fromUtf8(status == 0 && name ? name : type.name());
    std::free(name);
    return result;
}

inline QString unitsToString(const unichar* characters, Range range)
{
    // An empty range gives emptyString. Otherwise the units are copied, so the result stays valid
    // after the scan's buffer is gone.
    if (range.length <= 0) return emptyString;
    return QString(reinterpret_cast<const QChar*>(characters + range.location),
                   qsizetype(range.length));
}

} // namespace

// Returns true once a scan has run, also when the handler stopped it, and false when nothing was
// scanned: null or empty text, no handler, no tables, or a copy that could not be made. Exceptions
// thrown by the handler pass through to the caller.
extern "C" bool GetTagsOfString(const QString* string, MarkupTagHandler handler, void* context,
                                bool isMutable)
{
    if (!string || string->isEmpty() || !handler) return false;
    const qint64 n = string->size();
    const CharacterSetRep* alpha = alphaCharacterSetRep();
    const CharacterSetRep* white = whiteCharacterSetRep();
    const unichar* upper = initUpperCharsTable();
    if (!alpha || !white || !upper || !initLowerCharsTable()) {
        platform::log(QStringLiteral("GetTagsOfString: character tables are not available."));
        return false;
    }

    std::unique_ptr<unichar[]> copy;
    const unichar* s = reinterpret_cast<const unichar*>(string->constData());
    // A mutable scan reads a private copy, and the handler's characters point into it. The copy is
    // freed on return or exception, so a handler must not keep the pointer. Without a copy, s
    // points into the string itself, which must stay unchanged during the scan.
    if (isMutable) {
        if (n >= kMaxCopiedUnits) {
            platform::log(
                QStringLiteral("GetTagsOfString: text of %1 units is too long to scan.").arg(n));
            return false;
        }
        copy.reset(new (std::nothrow) unichar[size_t(n)]);
        if (!copy) {
            platform::log(QStringLiteral("GetTagsOfString: no memory for %1 units.").arg(n));
            return false;
        }
        std::memcpy(copy.get(), s, size_t(n) * sizeof(unichar));
        s = copy.get();
    }

    ForwardSearch styleEnd, scriptEnd, commentEnd;

    // 0 is plain text, 1 a tag, 2 a comment and 3 a "<![" section. The values from 1 to 3 are
    // passed to the handler as the piece's kind, so renumbering them changes what handlers see.
    int state = 0;
    qint64 pieceStart = 0;
    qint64 textStart = 0;
    bool shortComment = false;
    bool valueExpected = false;
    bool inDouble = false;
    bool inSingle = false;

    qint64 i = 0;
    while (i < n) {
        const unichar c = s[i];
        // Letters lie above ">", so the first comparison alone skips them; the rest of the test
        // passes over digits, blanks and other punctuation.
        if (c > '>' || (c != '<' && c != '=' && c != '"' && c != '\'' && c != '>')) {
            ++i;
            continue;
        }
        qint64 pieceEnd = -1; // index of the piece's last unit once it ends
        Range name = kNotFoundRange;
        switch (c) {
        case '<':
            if (state == 0) {
                pieceStart = i;
                if (i + 2 < n && s[i + 1] == '!') {
                    if (s[i + 2] == '-') {
                        state = 2;
                        // "<!-" already opens a comment, and without a second "-" a single "->"
                        // may close it. Thus "<!->" is a whole comment of 4 units.
                        shortComment = !(i + 3 < n && s[i + 3] == '-');
                        i += 3;
                        continue;
                    }
                    if (s[i + 2] == '[') {
                        state = 3;
                        i += 3;
                        continue;
                    }
                }
                // Declarations such as "<!DOCTYPE" land here too and are read as ordinary tags. A
                // further "<" before the tag ends does not start a new piece, because the state is
                // no longer 0.
                state = 1;
            }
            break;
        case '=':
            // A quote opens a value only after "=", so a stray quote elsewhere in a tag cannot
            // hide its ">".
            if (state == 1 && !inDouble && !inSingle) valueExpected = true;
            break;
        case '"':
            if (state == 1) {
                if (valueExpected && !inDouble) {
                    inDouble = true;
                    valueExpected = false;
                } else if (!valueExpected) {
                    // Inside a single-quoted value valueExpected is false, so a double quote there
                    // opens nothing.
                    inDouble = false;
                }
            }
            break;
        case '\'':
            if (state == 1) {
                if (valueExpected && !inSingle) {
                    inSingle = true;
                    valueExpected = false;
                } else if (!valueExpected) {
                    inSingle = false;
                }
            }
            break;
        case '>':
            // In states 2 and 3 the scan resumed three units after the
            // piece's "<", so the look-backs stay inside the piece.
            if (state == 1) {
                // In <a title="x > y"> the first ">" lies inside the quotes and is passed over;
                // the tag ends at the last one.
                if (!inDouble && !inSingle) pieceEnd = i;
            } else if (state == 2) {
                if ((s[i - 1] == '-' && s[i - 2] == '-') ||
                    (s[i - 1] == '!' && s[i - 2] == '-' && s[i - 3] == '-') ||
                    (shortComment && s[i - 1] == '-'))
                    pieceEnd = i;
            } else if (state == 3) {
                // Accepts "]>" as in "<![CDATA[x]]>", and also "]-->" as in "<![endif]-->".
                if (s[i - 1] == ']' || (s[i - 1] == '-' && s[i - 2] == '-' && s[i - 3] == ']'))
                    pieceEnd = i;
            }
            break;
        }
        if (pieceEnd < 0) {
            ++i;
            continue;
        }

        Range tag{pieceStart, pieceEnd - pieceStart + 1};
        const MarkupTagKind kind = state;
        if (state == 1) {
            // The name is taken before the range is extended below, so it comes from the start tag
            // alone.
            name = nameOfTagRange(s, tag, alpha, white);
            const bool isStyle = nameIs(s, name, "STYLE", 5);
            const bool isScript = !isStyle && nameIs(s, name, "SCRIPT", 6);
            // End tags carry the same name and are told apart by the "/" after "<"; a tag that
            // closes itself has no body to swallow.
            if ((isStyle || isScript) && tag.length > 2 && s[tag.location + 1] != '/' &&
                s[pieceEnd - 1] != '/') {
                const char* marker = isStyle ? "</STYLE" : "</SCRIPT";
                const qint64 markerLength = isStyle ? 7 : 8;
                ForwardSearch& memo = isStyle ? styleEnd : scriptEnd;
                auto searchEnd = [&](qint64 from) {
                    return findMarkerCaseInsensitive(s, from, n, marker, markerLength, upper);
                };
                // The body is taken into the tag so that "<" in scripts and styles is not read as
                // markup. "<script>a</script>" becomes one tag of 18 units: the marker is found at
                // 9 and the closing ">" at 17. Without an end tag the start tag stands alone and
                // its body is scanned as usual.
                qint64 endTag = memo.find(tag.location + 1, searchEnd);
                if (endTag >= 0) {
                    // An end tag written inside a comment of the body does not
                    // end the element (looked at once, not repeatedly).
                    const qint64 open = findLiteral(s, tag.location, endTag, "<!-", 3);
                    if (open >= 0) {
                        const qint64 close = commentEnd.find(
                            open, [&](qint64 from) { return findLiteral(s, from, n, "-->", 3); });
                        if (close >= 0) {
                            // If the comment closes before the end tag already found, this search
                            // gives the same place again. If it closes after it, the next end tag
                            // is taken, and where there is none the first one stays.
                            const qint64 later = memo.find(close, searchEnd);
                            if (later >= 0) endTag = later;
                        }
                    }
                    qint64 k = endTag + markerLength;
                    while (k < n && s[k] != '>')
                        ++k;
                    // An end tag without ">" takes the rest of the text, which keeps pieceEnd on a
                    // valid unit.
                    pieceEnd = k < n ? k : n - 1;
                    tag.length = pieceEnd - tag.location + 1;
                }
            }
        }

        // A handler that stops the scan here does not get the end-of-text call.
        if (handler(string, s, name, tag, textStart, kind, context)) return true;
        textStart = pieceEnd + 1;
        i = pieceEnd + 1;
        state = 0;
        valueExpected = inDouble = inSingle = false;
    }

    // An unclosed comment or section is reported as a tag reaching to the end. An unclosed
    // ordinary tag is not: for "a<b" the call below reports all 3 units as content.
    if (state == 2 || state == 3) {
        handler(string, s, kNotFoundRange, Range{pieceStart, n - pieceStart}, textStart, state,
                context);
        // Without this the final call would report the unclosed piece a second time, as content.
        textStart = n;
    }
    // The empty tag at n lets handlers collect the text after the last tag by the same subtraction
    // as elsewhere. The result is ignored, as there is nothing left to stop.
    handler(string, s, kNotFoundRange, Range{n, 0}, textStart, kMarkupEndOfText, context);
    return true;
}

extern "C" bool StoreToArrayHandler(const QString*, const unichar* characters, Range,
                                    Range tagRange, qint64 textStart, MarkupTagKind, void* context)
{
    auto* ctx = static_cast<StoreToArrayContext*>(context);
    // Content is the text before this tag, not the text inside its element.
    const Range content{textStart, tagRange.location - textStart};
    if (ctx->tags && ctx->contents) {
        if (!ctx->dictionaries) return false;
        QVariantMap dictionary;
        // "Tag" is stored even when empty, "Content" only when there is some. So "a<b>" gives two
        // dictionaries, one with "<b>" and "a", and one for the end of the text with an empty
        // "Tag" alone.
        dictionary.insert(QStringLiteral("Tag"), unitsToString(characters, tagRange));
        if (content.length > 0)
            dictionary.insert(QStringLiteral("Content"), unitsToString(characters, content));
        ctx->dictionaries->append(dictionary);
    } else if (ctx->tags) {
        if (ctx->strings && tagRange.length > 0)
            ctx->strings->append(unitsToString(characters, tagRange));
    } else if (ctx->contents) {
        if (ctx->strings && content.length > 0)
            ctx->strings->append(unitsToString(characters, content));
    }
    return false;
}

extern "C" bool StoreToRangesHandler(const QString*, const unichar*, Range, Range tagRange,
                                     qint64 textStart, MarkupTagKind, void* context)
{
    auto* ctx = static_cast<StoreToRangesContext*>(context);
    if (ctx->tagRanges) ctx->tagRanges->push_back(tagRange);
    // Empty ranges are stored as well, so equal indexes in both vectors belong together. "a<b>c"
    // gives tags {1,3} and {5,0}, contents {0,1} and {4,1}, and a count of 2.
    if (ctx->contentRanges)
        ctx->contentRanges->push_back(Range{textStart, tagRange.location - textStart});
    ++ctx->count;
    return false;
}

namespace varno {

bool parseXmlWithHandler(const QString& self, MarkupTagHandler handler, void* context,
                         bool isMutable)
{
    // Catches what a handler throws as std::exception and turns it into false after logging; other
    // thrown types still reach the caller.
    try {
        return GetTagsOfString(&self, handler, context, isMutable);
    } catch (const std::exception& e) {
        platform::logException(QStringLiteral("parseXmlWithHandler:context:mutable:"),
                               QStringLiteral("QString"), demangledName(typeid(e)),
                               QString::fromUtf8(e.what()));
        return false;
    }
}

namespace {

QStringList collectStrings(const QString& self, bool tags)
{
    QStringList result;
    StoreToArrayContext ctx;
    ctx.strings = &result;
    // Exactly one of the two flags is set, which makes the handler fill strings and drop empty
    // pieces. The end-of-text call therefore adds no tag but does add trailing text.
    ctx.tags = tags;
    ctx.contents = !tags;
    GetTagsOfString(&self, StoreToArrayHandler, &ctx, false);
    return result;
}

unsigned collectRanges(const QString& self, std::vector<Range>* tagRanges,
                       std::vector<Range>* contentRanges)
{
    // Room for a typical page up front; the vectors grow geometrically.
    const size_t initial = size_t(std::min<qint64>(self.size() / 16 + 16, 1 << 16));
    StoreToRangesContext ctx;
    ctx.tagRanges = tagRanges;
    ctx.contentRanges = contentRanges;
    try {
        // Old contents are cleared before the scan. A text of 1600 units reserves 116 ranges, and
        // the reservation never exceeds 65536.
        for (std::vector<Range>* v : {tagRanges, contentRanges}) {
            if (v) {
                v->clear();
                v->reserve(initial);
            }
        }
        GetTagsOfString(&self, StoreToRangesHandler, &ctx, false);
    } catch (const std::bad_alloc&) {
        platform::log(QStringLiteral("getXml: no memory for the ranges of a text of %1 units.")
                          .arg(self.size()));
        // Memory may run out after a tag range was stored but before its content range, so both
        // vectors are cut to the shorter length to keep the pairs. For a null vector the count of
        // completed calls stands in.
        const size_t stored = std::min(tagRanges ? tagRanges->size() : size_t(ctx.count),
                                       contentRanges ? contentRanges->size() : size_t(ctx.count));
        if (tagRanges) tagRanges->resize(stored);
        if (contentRanges) contentRanges->resize(stored);
        return unsigned(stored);
    }
    return ctx.count;
}

} // namespace

// The last dictionary belongs to the end of the text, so a text without tags still gives one; an
// empty text gives none.
QList<QVariantMap> getXml(const QString& self)
{
    QList<QVariantMap> result;
    StoreToArrayContext ctx;
    ctx.dictionaries = &result;
    ctx.tags = true;
    ctx.contents = true;
    GetTagsOfString(&self, StoreToArrayHandler, &ctx, false);
    return result;
}

QStringList getXmlContents(const QString& self)
{
    return collectStrings(self, false);
}

QStringList getXmlTags(const QString& self)
{
    return collectStrings(self, true);
}

// Either vector may be null and is then not filled; the count is the number of handler calls
// either way.
unsigned getXml(const QString& self, std::vector<Range>* tagRanges,
                std::vector<Range>* contentRanges)
{
    return collectRanges(self, tagRanges, contentRanges);
}

unsigned getXmlContents(const QString& self, std::vector<Range>* contentRanges)
{
    return collectRanges(self, nullptr, contentRanges);
}

unsigned getXmlTags(const QString& self, std::vector<Range>* tagRanges)
{
    return collectRanges(self, tagRanges, nullptr);
}

QString optimizedXml(const QString& self)
{
    return self;
}

QString xmlContent(const QVariantMap& self)
{
    // getXml leaves "Content" out where no text precedes the tag, so a missing key is normal here
    // and reads as emptyString.
    const auto it = self.constFind(QStringLiteral("Content"));
    return it == self.constEnd() ? emptyString : it->toString();
}

QString xmlTag(const QVariantMap& self)
{
    const auto it = self.constFind(QStringLiteral("Tag"));
    // A missing "Tag" gives a null string, which tells a map without the key from getXml's
    // end-of-text entry, whose tag is present but empty.
    return it == self.constEnd() ? QString() : it->toString();
}

} // namespace varno
