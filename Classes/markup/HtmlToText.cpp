/*
 * Turns HTML into plain text in one pass over the markup. convertHtml2PlainTextUsingHandler sets
 * up a buffer and a PlainTextContext and scans a private copy of the page. At each tag
 * PlainTextHandler first writes the text in front of it through handleRun and then lets tagEffect
 * change the state for what follows. Blanks are held back in pendingSpace and line ends depend on
 * lineHasText, so neighbouring tags do not pile up white space. bodyDepth decides whether text
 * counts, and a page that yields nothing that way is scanned again as a whole.
 */
#include "Classes/markup/HtmlToText.h"

#include "Classes/markup/Entities.h"
#include "Classes/markup/TagsAndAttributes.h"
#include "Classes/text/ConfigLines.h"
#include "Classes/text/StringLines.h"

#include <climits>
#include <memory>
#include <new>

using varno::PlainTextContext;

namespace {

// Without onlyBody every unit counts as body.
constexpr qint32 kWholePageDepth = (1 << 30) - 1;

// Junk thresholds.
constexpr qint64 kMaxRun = 10000;
// Applies to one run of text while linkDepth is above 0, which tagEffect also raises for headings.
constexpr qint64 kMaxRunInLink = 3500;
// Counts units already written since lineStart, across several runs; kMaxRun looks at one run of
// input.
constexpr qint64 kMaxLine = 20000;

inline unichar asciiUpper(unichar c)
{
    return (c >= 'a' && c <= 'z') ? unichar(c - 32) : c;
}

// Looks up the shared tables once, so the tests made for every unit need no further calls.
struct Sets {
    const CharacterSetRep* white = whiteCharacterSetRep();
    const CharacterSetRep* space = spaceCharacterSetRep();
    const CharacterSetRep* alphaNum = alphaNumCharacterSetRep();
    const unichar* upper = initUpperCharsTable();
};

const Sets& sets()
{
    // Built at the first call; C++ makes the initialisation of a local static happen once even
    // with several threads.
    static const Sets s;
    return s;
}

inline bool isWhite(unichar c)
{
    return isInCharacterSetRep(sets().white, c);
}

// A tag name against an upper-case ASCII keyword of the same length.
bool nameIs(const unichar* s, Range name, const char* keyword)
{
    const unichar* n = s + name.location;
    // A shorter keyword ends the loop at its terminating zero, so nothing behind it is read. The
    // test after the loop rejects a longer one.
    for (qint64 k = 0; k < name.length; ++k)
        if (!keyword[k] || asciiUpper(n[k]) != unichar(keyword[k])) return false;
    return keyword[name.length] == 0;
}

// The same through the upper-case table.
bool nameIsFolded(const unichar* s, Range name, const char* keyword)
{
    const unichar* upper = sets().upper;
    const unichar* n = s + name.location;
    for (qint64 k = 0; k < name.length; ++k)
        if (!keyword[k] || upper[n[k]] != unichar(keyword[k])) return false;
    return keyword[name.length] == 0;
}

// The writer. The buffer holds four units per unit of input and no rule
// writes more than two, so the limit is never reached; it is checked anyway.
inline void put(PlainTextContext* c, unichar u)
{
    if (c->cursor < c->limit) *c->cursor++ = u;
}

inline bool hasLast(const PlainTextContext* c)
{
    return c->cursor > c->start;
}
// Reads the unit in front of the cursor, so hasLast must hold first, as lastIsNonWhite ensures.
inline unichar last(const PlainTextContext* c)
{
    return c->cursor[-1];
}
inline bool lastIsNonWhite(const PlainTextContext* c)
{
    return hasLast(c) && !isWhite(last(c));
}

// Clearing lineHasText keeps breaks from adding up: in "a</p><p>b" the first tag writes two line
// feeds and the second finds no text on the line and writes none. Dropping the pending blank keeps
// the new line from starting with one.
void lineBreaks(PlainTextContext* c, int count)
{
    for (int k = 0; k < count; ++k)
        put(c, '\n');
    c->lineStart = c->cursor;
    c->lineHasText = false;
    c->pendingSpace = false;
}

// Also forgets the background colour, so a BODY tag's colour must be read after this call.
// inNoframes and inNoscript are left to the caller.
void flagReset(PlainTextContext* c)
{
    c->hiddenBlock = c->feedDate = c->hiddenFont = c->inTextarea = c->inMarquee = false;
    c->bodyBackground = QString();
}

struct TagFacts {
    bool closing;
    bool selfClosing;
    int depthChange;
    bool opens;
};

// "<p>" opens with a depth change of 1, "</p>" closes with -1, and "<br/>" changes nothing and
// does not open. The unit in front of ">" decides on self-closing.
TagFacts factsOf(const unichar* s, Range tag)
{
    TagFacts f;
    f.closing = tag.length >= 2 && s[tag.location + 1] == '/';
    f.selfClosing = tag.length >= 2 && s[tag.end() - 2] == '/';
    f.depthChange = (tag.length < 3 || f.selfClosing) ? 0 : (f.closing ? -1 : 1);
    f.opens = !(tag.length >= 4 && (f.closing || f.selfClosing));
    return f;
}

void countLink(PlainTextContext* c, Range tag, const TagFacts& f)
{
    if (tag.length < 3 || f.closing)
        c->linkDepth = std::max(0, c->linkDepth - 1);
    else
        ++c->linkDepth;
}

// Only "&quot;", "&amp;", "&gt;" and "&lt;", in place; the new length.
qint64 convertFourEntities(unichar* r, qint64 n)
{
    auto reads = [&](qint64 at, const char* word) {
        for (qint64 k = 0; word[k]; ++k)
            if (r[at + k] != unichar(word[k])) return false;
        return true;
    };
    // Output never passes input, since each entity shrinks to one unit. The loop goes on behind
    // the whole entity, so "&amp;lt;" becomes "&lt;" and is not converted twice.
    qint64 out = 0;
    for (qint64 i = 0; i < n;) {
        if (r[i] == '&') {
            // The distance of the semicolon selects the candidates: 5 for quot, 4 for amp, 3 for
            // gt and lt.
            if (i + 5 < n && r[i + 5] == ';') {
                if (reads(i + 1, "quot")) {
                    r[out++] = '"';
                    i += 6;
                    continue;
                }
            } else if (i + 4 < n && r[i + 4] == ';') {
                if (reads(i + 1, "amp")) {
                    r[out++] = '&';
                    i += 5;
                    continue;
                }
            } else if (i + 3 < n && r[i + 3] == ';') {
                if (reads(i + 1, "gt") || reads(i + 1, "lt")) {
                    // Both names end in "t", so their first letter tells them apart.
                    r[out++] = r[i + 1] == 'g' ? '>' : '<';
                    i += 4;
                    continue;
                }
            }
        }
        r[out++] = r[i++];
    }
    return out;
}

// Text in a colour equal to the background: a page that hides keywords.
void hiddenTextTest(PlainTextContext* c, unichar* s, qint64 runStart, qint64 n)
{
    // Only sets isJunk and writes no text. The conversion below changes the run in place, so a
    // caller must not process the same run afterwards; handleRun returns after each call.
    if (c->isJunk || n <= 99) return;
    n = convertEntities2Characters(s, s + runStart, long(runStart), long(n), true, false, false);
    // Tested again because conversion can shorten the run.
    if (n <= 99) return;
    const unichar* r = s + runStart;
    qint64 a = 0;
    qint64 b = n;
    while (a < b && isWhite(r[a]))
        ++a;
    while (b > a && isWhite(r[b - 1]))
        --b;
    if (b - a < 100) return;
    const CharacterSetRep* alphaNum = sets().alphaNum;
    qint64 separators = 0;
    qint64 letters = 0;
    bool inSeparator = false;
    for (qint64 k = a; k < b; ++k) {
        if (isInCharacterSetRep(alphaNum, r[k])) {
            ++letters;
            inSeparator = false;
        } else {
            // A whole stretch of other units counts as one separator: "ab, cd" has four letters
            // and one separator.
            if (!inSeparator) ++separators;
            inSeparator = true;
        }
    }
    // Looks for a list of real words. With 20 separators, 120 letters give 6 and count as junk,
    // while 119 give 5 in whole numbers and do not. Testing separators first keeps the division
    // from meeting 0.
    if (separators >= 5 && letters >= 100 && letters / separators >= 6) c->isJunk = true;
}

// A line over the limit is junk: drop it.
bool dropLongLine(PlainTextContext* c)
{
    // Exactly 20000 units still pass. Going back to lineStart removes just the current line;
    // earlier lines stay.
    if (c->removeJunk && c->cursor - c->lineStart > kMaxLine) {
        c->isJunk = true;
        c->cursor = c->lineStart;
        return true;
    }
    return false;
}

// Preformatted text with reformat: single line ends join lines, blank lines
// stay, runs of spaces become one blank.
void reflow(PlainTextContext* c, const unichar* r, qint64 n)
{
    const CharacterSetRep* space = sets().space;
    // When the line is dropped no line feed follows, so the cut leaves no blank line behind.
    auto lineFeeds = [&](int count) {
        if (dropLongLine(c)) return;
        for (int k = 0; k < count; ++k)
            put(c, '\n');
        c->lineStart = c->cursor;
    };
    qint64 k = 0;
    while (k < n) {
        const unichar u = r[k];
        if (varno::isFeedCharacter(u)) {
            int feeds = 0;
            while (k < n && varno::isFeedCharacter(r[k])) {
                // A carriage return with its line feed counts as one line end; otherwise each
                // Windows line end would look like a blank line.
                k += (r[k] == 0x0D && k + 1 < n && r[k + 1] == 0x0A) ? 2 : 1;
                ++feeds;
            }
            if (feeds == 1) {
                if (k < n) {
                    const unichar next = r[k];
                    // A next line starting with one of these units keeps its own line: "a", line
                    // feed, "- b" stays two lines, while "a", line feed, "b" becomes "a b".
                    if (next == ' ' || next == '/' || next == '>' || next == '-' || next == '}')
                        lineFeeds(1);
                    else if (lastIsNonWhite(c))
                        put(c, ' ');
                }
            } else {
                // Two or more line ends shrink to exactly two, so several blank lines become one.
                lineFeeds(2);
            }
            continue;
        }
        if (isInCharacterSetRep(space, u)) {
            while (k < n && isInCharacterSetRep(space, r[k]))
                ++k;
            put(c, ' ');
            continue;
        }
        put(c, u);
        ++k;
    }
    // The last line has no line end behind it and needs its own test.
    dropLongLine(c);
}

void handleRun(PlainTextContext* c, unichar* s, qint64 runStart, qint64 length)
{
    // Text in these elements is never written. It is still tested when its font is hidden, so it
    // can mark the page as junk.
    if (c->inNoframes || c->inNoscript || c->inMarquee || c->inTextarea) {
        if (c->hiddenFont) hiddenTextTest(c, s, runStart, length);
        return;
    }
    if (c->removeJunk && c->hiddenFont) {
        hiddenTextTest(c, s, runStart, length);
        return;
    }
    // With googleTags set, text counts only while the index bit is on and no feed_date font is
    // active.
    if (c->googleTags && (!(c->googleBits & kGoogleIndexBit) || c->feedDate)) {
        if (c->hiddenFont) hiddenTextTest(c, s, runStart, length);
        return;
    }
    // An overlong run is dropped whole, not cut. The blank left pending keeps the words on both
    // sides apart.
    if (c->removeJunk &&
        ((c->collapseWhite && length > kMaxRun) || (c->linkDepth > 0 && length > kMaxRunInLink))) {
        c->isJunk = true;
        c->pendingSpace = c->collapseWhite;
        return;
    }

    unichar* r = s + runStart;
    qint64 n = length;
    // The shortest entity, such as "&lt;", has four units, so shorter runs skip the conversion.
    if (length >= 4) {
        if (c->convertEntities)
            n = convertEntities2Characters(s, r, long(runStart), long(length), c->standardEntities,
                                           false, c->nonUmlauted);
        else if (c->standardEntities)
            n = convertFourEntities(r, length);
    }
    if (n <= 0) {
        c->pendingSpace = c->collapseWhite;
        return;
    }

    // Noted before the trimming, which moves a and b but must not lose the fact that white space
    // stood at the ends.
    const bool lastWhite = isWhite(r[n - 1]);
    const bool firstWhite = isWhite(r[0]);
    qint64 a = 0;
    qint64 b = n;
    if (c->collapseWhite) {
        while (a < b && isWhite(r[a]))
            ++a;
        while (b > a && isWhite(r[b - 1]))
            --b;
        if (a == b) {
            // A run of nothing but white space writes nothing and only asks for a blank in front
            // of the next text.
            c->pendingSpace = true;
            return;
        }
    }
    if (firstWhite) c->pendingSpace = true;
    // For "Hello <b>world</b>" the first run writes "Hello" and leaves a blank pending, which is
    // written here before "world". At the start of a collapsed line the blank is swallowed.
    if (c->pendingSpace) {
        if (c->lineHasText)
            put(c, ' ');
        else if (!c->collapseWhite && lastIsNonWhite(c))
            put(c, ' ');
    }

    // Preformatted text goes to reflow only when reformat is set; otherwise it takes this path,
    // but without the trimming above.
    if (c->collapseWhite || !c->reformat) {
        bool inWhite = false;
        for (qint64 k = a; k < b; ++k) {
            const unichar u = r[k];
            if (isWhite(u)) {
                if (!inWhite) put(c, ' ');
                inWhite = true;
            } else {
                put(c, u);
                inWhite = false;
            }
        }
        if (!dropLongLine(c)) {
            // After a dropped line these stay untouched, since the run left no text on the line.
            c->pendingSpace = lastWhite;
            c->lineHasText = true;
        }
    } else {
        reflow(c, r + a, b - a);
    }
}

bool isHiddenDiv(const unichar* s, Range tag)
{
    // A short tag such as "</div>" is answered with false at once, which is how an end tag makes
    // text visible again in tagEffect.
    if (tag.length < 16) return false;
    const QString cls = varno::attributeOfTagCharacters(s, tag, "CLASS");
    if (!cls.isNull() && cls.compare(QLatin1StringView("hidden"), Qt::CaseInsensitive) == 0)
        return true;
    const QStringView text(reinterpret_cast<const QChar*>(s + tag.location), tag.length);
    const qsizetype visibility = text.indexOf(QLatin1StringView("visibility"));
    // 10 is the length of "visibility", and 8 below that of "display:", so the value is searched
    // only behind its property. Blanks between them do not matter.
    if (visibility >= 0 && text.indexOf(QLatin1StringView("hidden"), visibility + 10) >= 0)
        return true;
    const qsizetype display = text.indexOf(QLatin1StringView("display:"));
    if (display >= 0 && text.indexOf(QLatin1StringView("none"), display + 8) >= 0) return true;
    const QString style = varno::attributeOfTagCharacters(s, tag, "STYLE");
    // Blocks moved far off the page count as hidden: "left:-9999px" reads as -9999, which is below
    // -1000.
    if (!style.isNull() &&
        style.contains(QLatin1StringView("position:absolute"), Qt::CaseInsensitive)) {
        const QString top = varno::attributeOfStyleWithName(style, QStringLiteral("top"));
        const QString left = varno::attributeOfStyleWithName(style, QStringLiteral("left"));
        if (varno::intValue(top) < -1000 || varno::intValue(left) < -1000) return true;
    }
    return false;
}

void fontTest(PlainTextContext* c, const unichar* s, Range tag)
{
    const QString color = varno::attributeOfTagCharacters(s, tag, "COLOR");
    // Compares the colours as text, ignoring case, so "#FFF" equals "#fff" but not "white".
    // Without a known background this test never hides anything.
    if (!c->bodyBackground.isNull() && !color.isNull() &&
        color.compare(c->bodyBackground, Qt::CaseInsensitive) == 0) {
        c->hiddenFont = true;
    } else {
        // A tag without a matching colour, and so also "</font>", switches the hidden state off
        // unless the size test turns it on again.
        c->hiddenFont = false;
        const QString style = varno::attributeOfTagCharacters(s, tag, "STYLE");
        if (style.contains(QLatin1StringView("font-size"), Qt::CaseInsensitive)) {
            const qsizetype pt = style.indexOf(QLatin1StringView("pt"), 0, Qt::CaseInsensitive);
            if (pt >= 2) {
                // Finds one-digit sizes from 1 to 4: "2pt" has a 2 with no digit in front and is
                // hidden, while in "12pt" the 1 rules it out. Requiring pt to be 2 or more keeps
                // both reads inside the string.
                const QChar twoBefore = style.at(pt - 2);
                const QChar before = style.at(pt - 1);
                if (!(twoBefore >= u'0' && twoBefore <= u'9') && before >= u'1' && before <= u'4')
                    c->hiddenFont = true;
            }
        }
    }
    c->feedDate =
        varno::attributeOfTagCharacters(s, tag, "CLASS") == QLatin1StringView("feed_date");
}

// Watches tags while text does not count. Besides these four names nothing matters here, as no
// output is written.
void outsideBody(PlainTextContext* c, const unichar* s, Range name, Range tag)
{
    if (name.length == 4) {
        if (nameIs(s, name, "BODY")) {
            c->bodyDepth += factsOf(s, tag).depthChange;
            flagReset(c);
            c->inNoframes = false;
            c->bodyBackground = varno::attributeOfTagCharacters(s, tag, "BGCOLOR");
        } else if (nameIs(s, name, "HEAD")) {
            // HEAD counts downwards, so "<head>" takes the depth from 0 to -1 and "</head>" brings
            // it back. A NOSCRIPT inside the head only reaches 0, and its text stays outside the
            // body.
            c->bodyDepth -= factsOf(s, tag).depthChange;
            flagReset(c);
            c->inNoframes = false;
        }
    } else if (name.length == 8) {
        if (nameIs(s, name, "NOFRAMES")) {
            const TagFacts f = factsOf(s, tag);
            c->bodyDepth += f.depthChange;
            flagReset(c);
            c->inNoframes = f.opens;
        } else if (nameIs(s, name, "NOSCRIPT")) {
            const TagFacts f = factsOf(s, tag);
            c->bodyDepth += f.depthChange;
            flagReset(c);
            c->inNoscript = f.opens;
        }
    }
}

// Called at tags that end a TEXTAREA or MARQUEE left open. Without it a missing end tag would make
// handleRun drop the rest of the page.
void leaveTextareaAndMarquee(PlainTextContext* c)
{
    c->inTextarea = c->inMarquee = false;
}

void tagEffect(PlainTextContext* c, const unichar* s, Range name, Range tag)
{
    const unichar* n = s + name.location;
    const unichar first = asciiUpper(n[0]);
    // Sorting by length first means a name is compared with just a few keywords, and case 1 and
    // case 2 can read their units directly.
    switch (name.length) {
    case 1:
        if (first == 'P') {
            if (c->lineHasText) lineBreaks(c, 2);
        } else if (first == 'A') {
            countLink(c, tag, factsOf(s, tag));
            // Separates link text from its neighbours: "a<a>b</a>c" becomes "a b c".
            c->pendingSpace = true;
        }
        return;
    case 2: {
        const unichar second = asciiUpper(n[1]);
        if ((first == 'B' && second == 'R') ||
            (first == 'D' && (second == 'D' || second == 'L' || second == 'T')) ||
            (first == 'L' && second == 'I') || (first == 'O' && second == 'L') ||
            (first == 'U' && second == 'L')) {
            // Breaks only a line that has text, so several BR tags in a row give one line end.
            if (c->lineHasText) lineBreaks(c, 1);
        } else if (first == 'T' && second == 'R') {
            // A table cell writes a blank and clears lineHasText, so the last written unit must be
            // checked as well, or rows would run together.
            if (c->lineHasText || (hasLast(c) && !varno::isFeedCharacter(last(c))))
                lineBreaks(c, 1);
        } else if (first == 'H' && (second == 'R' || (second >= '0' && second <= '9'))) {
            if (c->lineHasText) lineBreaks(c, 2);
            if (second != 'R') {
                leaveTextareaAndMarquee(c);
                countLink(c, tag, factsOf(s, tag));
            }
        } else if (first == 'T' && (second == 'D' || second == 'H')) {
            // The blank is written at once and lineHasText cleared, so "</td><td>" between "a" and
            // "b" gives one blank: the second tag finds white space already there.
            if (c->lineHasText) {
                if (!hasLast(c) || isWhite(last(c))) {
                    c->pendingSpace = true;
                } else {
                    put(c, ' ');
                    c->pendingSpace = false;
                }
                c->lineHasText = false;
            } else if (lastIsNonWhite(c)) {
                put(c, ' ');
                c->pendingSpace = false;
            }
        }
        return;
    }
    case 3:
        if (nameIs(s, name, "DIV")) {
            if (c->lineHasText) lineBreaks(c, 2);
            leaveTextareaAndMarquee(c);
            // Set anew by every DIV tag, opening or closing, so a hidden block lasts until the
            // next one.
            c->hiddenBlock = isHiddenDiv(s, tag);
        } else if (nameIs(s, name, "PRE")) {
            leaveTextareaAndMarquee(c);
            if (factsOf(s, tag).opens) {
                // The mode must be set before the text behind the tag arrives; the text in front
                // has already been written in the old mode.
                c->collapseWhite = false;
                lineBreaks(c, 2);
            } else {
                c->collapseWhite = true;
            }
        } else if (nameIs(s, name, "IMG")) {
            c->pendingSpace = true;
        }
        return;
    case 4:
        if (nameIs(s, name, "FONT")) {
            fontTest(c, s, tag);
        } else if (nameIs(s, name, "BODY")) {
            const TagFacts f = factsOf(s, tag);
            c->bodyDepth += f.depthChange;
            flagReset(c);
            // Has to follow flagReset, which clears the colour.
            if (!f.closing) c->bodyBackground = varno::attributeOfTagCharacters(s, tag, "BGCOLOR");
        }
        return;
    case 5:
        if (nameIs(s, name, "INPUT")) {
            leaveTextareaAndMarquee(c);
            if (lastIsNonWhite(c)) {
                put(c, ' ');
                c->pendingSpace = false;
            } else {
                c->pendingSpace = true;
            }
        } else if (nameIs(s, name, "TABLE")) {
            if (c->lineHasText) lineBreaks(c, 2);
            // Fills up to one blank line before or after a table: a text ending in "a" and a line
            // feed gets one more, one ending in two line feeds gets none. Two written units are
            // needed because two are read.
            if (c->cursor - c->start >= 2) {
                leaveTextareaAndMarquee(c);
                const bool lastFeed = varno::isFeedCharacter(c->cursor[-1]);
                const bool beforeFeed = varno::isFeedCharacter(c->cursor[-2]);
                if (!(lastFeed && beforeFeed)) lineBreaks(c, lastFeed ? 1 : 2);
            }
        }
        return;
    case 6:
        if (nameIs(s, name, "IFRAME")) {
            // Uses the NOFRAMES flag, so fallback text inside an IFRAME is dropped the same way.
            c->inNoframes = factsOf(s, tag).opens;
        } else if (nameIsFolded(s, name, "OPTION")) {
            leaveTextareaAndMarquee(c);
            c->hiddenBlock = factsOf(s, tag).opens;
        } else if (nameIsFolded(s, name, "SELECT")) {
            leaveTextareaAndMarquee(c);
            // Both the start and the end tag clear the flag, so text behind a list shows again
            // even when its last OPTION has no end tag.
            c->hiddenBlock = false;
        }
        return;
    case 7:
        if (nameIsFolded(s, name, "MARQUEE")) c->inMarquee = factsOf(s, tag).opens;
        return;
    case 8:
        if (nameIs(s, name, "NOFRAMES"))
            c->inNoframes = factsOf(s, tag).opens;
        else if (nameIs(s, name, "NOSCRIPT"))
            c->inNoscript = factsOf(s, tag).opens;
        else if (nameIsFolded(s, name, "TEXTAREA"))
            c->inTextarea = factsOf(s, tag).opens;
        return;
    case 9:
        if (nameIsFolded(s, name, "PLAINTEXT")) {
            leaveTextareaAndMarquee(c);
            if (factsOf(s, tag).opens) {
                c->collapseWhite = false;
                lineBreaks(c, 2);
            } else {
                c->collapseWhite = true;
            }
        }
        return;
    case 10:
        if (nameIsFolded(s, name, "BLOCKQUOTE") && c->lineHasText) lineBreaks(c, 2);
        return;
    default:
        return;
    }
}

QString convertHtml2PlainTextUsingHandler(const QString& self, MarkupTagHandler handler,
                                          const varno::Html2PlainTextOptions& options, bool* junk)
{
    // The case tables must exist before the scan, as the name tests and sets() read them.
    initLowerCharsTable();
    initUpperCharsTable();
    if (junk) *junk = false;
    const qint64 n = self.size();
    // The buffer takes four units of two bytes for each unit of input, and that byte count must
    // fit an int: up to 268435455 units pass. Longer or empty input comes back unchanged, markup
    // included.
    if (n == 0 || n * 8 > qint64(INT_MAX) - 1) return self;
    const qint64 capacity = n * 4;
    // The units are not initialised; only those between start and cursor are ever read. A failed
    // allocation gives null instead of throwing, and the input is returned.
    std::unique_ptr<unichar[]> buffer(new (std::nothrow) unichar[size_t(capacity)]);
    if (!buffer) return self;

    PlainTextContext ctx;
    ctx.start = ctx.cursor = ctx.lineStart = buffer.get();
    ctx.limit = buffer.get() + capacity;
    ctx.convertEntities = options.entities;
    ctx.standardEntities = options.stdEntities;
    ctx.nonUmlauted = options.nonUmlauted;
    ctx.reformat = options.reformat;
    ctx.removeJunk = options.removeJunk;
    ctx.googleTags = options.googleTags;
    // The whole-page depth is so large that end tags cannot bring it down to 0 in practice, and an
    // added BODY still fits 32 bits.
    ctx.bodyDepth = options.onlyBody ? 0 : kWholePageDepth;
    ctx.googleBits = kGoogleAllBits;
    ctx.collapseWhite = true;

    const bool scanned = varno::parseXmlWithHandler(self, handler, &ctx, true);
    // The second scan needs a clean state, so every field a handler changes is set back below; a
    // new field of that kind must be added there. Options and the buffer are kept.
    if (scanned && options.onlyBody && !ctx.produced) {
        // No body: the whole page.
        ctx.cursor = ctx.lineStart = ctx.start;
        ctx.bodyDepth = kWholePageDepth;
        ctx.googleBits = kGoogleAllBits;
        ctx.collapseWhite = true;
        ctx.inNoscript = ctx.inNoframes = ctx.inTextarea = ctx.inMarquee = false;
        ctx.isJunk = ctx.hiddenBlock = ctx.feedDate = ctx.hiddenFont = false;
        ctx.pendingSpace = ctx.lineHasText = false;
        ctx.bodyBackground = QString();
        ctx.linkDepth = 0;
        varno::parseXmlWithHandler(self, handler, &ctx, true);
    }
    // Without any handled content the input itself is returned, while a page that was handled but
    // wrote nothing gives an empty string.
    if (!ctx.produced) return self;
    if (junk) *junk = ctx.isJunk;
    if (ctx.cursor == ctx.start) return emptyString;
    // The text is copied before the buffer is freed. Line feeds at the end stay: "<p>a</p>" gives
    // "a" and two of them.
    return QString(reinterpret_cast<const QChar*>(ctx.start), qsizetype(ctx.cursor - ctx.start));
}

} // namespace

extern "C" unsigned googleBits(const unichar* characters, long location, long length, unsigned bits)
{
    if (!characters || location < 0 || length <= 20) return bits;
    const QStringView comment(reinterpret_cast<const QChar*>(characters + location), length);
    auto has = [&](const char* word) {
        return comment.contains(QLatin1StringView(word), Qt::CaseInsensitive);
    };
    auto switched = [&]() -> unsigned {
        if (has("all")) return kGoogleAllBits;
        // Words combine, so "googleoff: index snippet" clears two bits and leaves the anchor bit
        // alone. A switch without a known word changes nothing.
        return (has("index") ? kGoogleIndexBit : 0u) | (has("snippet") ? kGoogleSnippetBit : 0u) |
               (has("anchor") ? kGoogleAnchorBit : 0u);
    };
    if (has("googleon:")) return bits | switched();
    if (has("googleoff:")) return bits & ~switched();
    return bits;
}

extern "C" bool PlainTextHandler(const QString*, const unichar* characters, Range name, Range tag,
                                 qint64 textStart, MarkupTagKind kind, void* context)
{
    auto* c = static_cast<PlainTextContext*>(context);
    // The scan runs on a private copy, which text runs are converted in.
    unichar* s = const_cast<unichar*>(characters);
    const bool named = kind == kMarkupTag && !name.isNotFound() && name.length > 0;

    if (c->bodyDepth < 1) {
        // Text is skipped out here, but switch comments are followed, so one in front of the body
        // takes effect inside it.
        if (named)
            outsideBody(c, s, name, tag);
        else if (kind == kMarkupComment && c->googleTags)
            c->googleBits = googleBits(s, long(tag.location), long(tag.length), c->googleBits);
        return false;
    }

    const qint64 runLength = tag.location - textStart;
    // The text is written before the tag takes effect, since it belongs to the state in front of
    // the tag. With removeJunk the run ending at a TITLE tag is left out, which drops the title.
    if (runLength > 0 && !c->hiddenBlock &&
        !(c->removeJunk && named && name.length == 5 && nameIs(s, name, "TITLE")))
        handleRun(c, s, textStart, runLength);

    if (!named) {
        if (kind == kMarkupComment && c->googleTags)
            c->googleBits = googleBits(s, long(tag.location), long(tag.length), c->googleBits);
        // Set once the body is reached, even when no text was written; this is what prevents the
        // second scan.
        c->produced = true;
        return false;
    }
    // tagEffect knows no name longer than 10 units.
    if (name.length <= 10) tagEffect(c, s, name, tag);
    c->produced = true;
    return false;
}

extern "C" bool SimplePlainTextHandler(const QString*, const unichar* characters, Range name,
                                       Range tag, qint64 textStart, MarkupTagKind kind,
                                       void* context)
{
    auto* c = static_cast<PlainTextContext*>(context);
    unichar* s = const_cast<unichar*>(characters);
    // The run is written before the depth changes, so text in front of "</body>" still counts.
    const qint64 runLength = tag.location - textStart;
    if (c->bodyDepth > 0 && runLength > 0) {
        qint64 n = runLength;
        if (runLength > 3)
            n = convertEntities2Characters(s, s + textStart, long(textStart), long(runLength), true,
                                           false, false);
        if (n > 0) {
            // A blank goes in front of every run, so words parted by a tag never merge:
            // "a<b>c</b>" gives " a c". White space inside a run is kept as it is.
            put(c, ' ');
            for (qint64 k = 0; k < n; ++k)
                put(c, s[textStart + k]);
            // Set only when text was written, so a body without text leads to a second scan over
            // the whole page.
            c->produced = true;
        }
    }
    if (kind == kMarkupTag && !name.isNotFound()) {
        if (name.length == 4 && nameIs(s, name, "BODY"))
            c->bodyDepth += factsOf(s, tag).depthChange;
        else if (name.length == 4 && nameIs(s, name, "HEAD"))
            c->bodyDepth -= factsOf(s, tag).depthChange;
        else if (name.length == 8 && nameIs(s, name, "NOFRAMES"))
            c->bodyDepth += factsOf(s, tag).depthChange;
    }
    return false;
}

namespace varno {

QString stringByConvertingHtml2PlainText(const QString& self)
{
    return convertHtml2PlainTextUsingHandler(self, PlainTextHandler, {}, nullptr);
}

QString stringByConvertingHtml2ReformattedPlainText(const QString& self)
{
    return convertHtml2PlainTextUsingHandler(self, PlainTextHandler, {.reformat = true}, nullptr);
}

QString stringByConvertingHtml2PlainTextNonUmlauted(const QString& self, bool nonUmlauted)
{
    return convertHtml2PlainTextUsingHandler(self, PlainTextHandler, {.nonUmlauted = nonUmlauted},
                                             nullptr);
}

QString stringByConvertingHtml2PlainTextNonUmlauted(const QString& self,
                                                    const Html2PlainTextOptions& options,
                                                    bool* junk)
{
    // Works on a copy with both entity options forced on; whatever the caller set for them has no
    // effect here, unlike in stringByConvertingHtml2PlainTextEntities.
    Html2PlainTextOptions converting = options;
    converting.entities = true;
    converting.stdEntities = true;
    return convertHtml2PlainTextUsingHandler(self, PlainTextHandler, converting, junk);
}

QString stringByConvertingHtml2PlainTextEntities(const QString& self,
                                                 const Html2PlainTextOptions& options, bool* junk)
{
    return convertHtml2PlainTextUsingHandler(self, PlainTextHandler, options, junk);
}

QString stringByConvertingHtml2SimplifiedPlainText(const QString& self)
{
    // The simple handler uses just the depth, so the options for junk, switches and reformatting
    // would have no effect with it.
    return convertHtml2PlainTextUsingHandler(self, SimplePlainTextHandler, {.onlyBody = true},
                                             nullptr);
}

} // namespace varno
