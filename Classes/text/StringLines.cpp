/*
 * Splits text into lines at feed characters, joins lines into paragraphs and converts between tabs
 * and spaces. forEachLine is the shared walk: lines, numberOfLines and the paragraph reflow hand
 * it a callback and receive half-open unit ranges, so they agree on where a line ends. firstLine,
 * feedOfLine and hasFeedOfLine test single units with isFeedCharacter instead and do not pair CR
 * with LF. Both tab functions follow a column that a feed character resets to 0, and they assign
 * to self only as their last step, so an early return leaves the text as it was.
 */
#include "Classes/text/StringLines.h"

#include "Classes/text/StringTrimming.h"
#include "platform/Log.h"

#include <QtCore/QStringView>
#include <QtCore/QVarLengthArray>

#include <algorithm>

namespace {

const unichar* unitsOf(const QString& s)
{
    return reinterpret_cast<const unichar*>(s.constData());
}

constexpr unichar kTab = 0x0009;
constexpr unichar kLF = 0x000A;
constexpr unichar kCR = 0x000D;

// Calls lineEnd(start, end) for every line, end past its line end.
template <typename LineEnd> void forEachLine(const QString& self, LineEnd lineEnd)
{
    const unichar* u = unitsOf(self);
    const qsizetype n = self.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // The pair is tested before the single unit; otherwise the CR would end one line and the
        // LF a second, empty one. The extra ++i steps over the LF, so "a\r\nb" gives [0, 3) and
        // [3, 4).
        if (u[i] == kCR && i + 1 < n && u[i + 1] == kLF) {
            ++i;
            lineEnd(start, i + 1);
            start = i + 1;
        } else if (varno::isFeedCharacter(u[i])) {
            lineEnd(start, i + 1);
            start = i + 1;
        }
    }
    if (start < n) lineEnd(start, n);
}

// Tab widths past this would make texts no one can hold.
constexpr qint64 kLongestText = qint64(1) << 30;

} // namespace

namespace varno {

QStringList lines(const QString& self)
{
    QStringList result;
    forEachLine(
        self, [&](qsizetype start, qsizetype end) { result.append(self.mid(start, end - start)); });
    return result;
}

qint64 numberOfLines(const QString& self)
{
    qint64 count = 0;
    forEachLine(self, [&](qsizetype, qsizetype) { ++count; });
    return count;
}

QString firstLine(const QString& self)
{
    if (self.isNull()) return self;
    const unichar* u = unitsOf(self);
    const qsizetype n = self.size();
    qsizetype i = 0;
    while (i < n && !isFeedCharacter(u[i]))
        ++i;
    if (i == n && n > 0) return self;
    if (i == 0) return emptyString;
    return self.left(i);
}

QString feedOfLine(const QString& self)
{
    if (self.isNull()) return self;
    const unichar* u = unitsOf(self);
    qsizetype start = self.size();
    while (start > 0 && isFeedCharacter(u[start - 1]))
        --start;
    if (start == self.size()) return emptyString;
    return self.mid(start);
}

bool hasFeedOfLine(const QString& self)
{
    return !self.isEmpty() && isFeedCharacter(unichar(self.back().unicode()));
}

QString reformattedStringByRemovingCharactersOfString(const QString& self,
                                                      const QString& characters)
{
    if (self.isNull()) return self;
    QString result;
    result.reserve(self.size()); // also makes an empty result non-null
    const unichar* u = unitsOf(self);
    bool paragraphOpen = false;
    // Each line without the removed characters, on the stack up to 256 units.
    QVarLengthArray<char16_t, 256> kept;
    forEachLine(self, [&](qsizetype start, qsizetype end) {
        const bool last = end == self.size();
        QStringView text(u + start, end - start);
        if (!characters.isEmpty()) {
            kept.clear();
            for (qsizetype i = start; i < end; ++i)
                if (!characters.contains(QChar(u[i]))) kept.append(char16_t(u[i]));
            text = QStringView(kept.constData(), kept.size());
        }
        text = text.trimmed();
        if (!text.isEmpty()) {
            if (paragraphOpen) result.append(u' ');
            result.append(text);
            paragraphOpen = true;
        } else if (paragraphOpen) {
            // The line end is taken from the source text, not from kept, so it survives even when
            // characters lists it.
            qsizetype feedStart = end;
            while (feedStart > start && isFeedCharacter(u[feedStart - 1]))
                --feedStart;
            const QStringView feed(u + feedStart, end - feedStart);
            if (!feed.isEmpty()) {
                result.append(feed);
                // The paragraph's own line end was trimmed away with its last line, so the feed
                // goes in twice: once to end the paragraph, once for the blank line. "a\n\nb"
                // keeps both, while "a\n\n" becomes "a\n" because nothing follows.
                if (!last) result.append(feed);
            }
            paragraphOpen = false;
        }
    });
    // Taking out characters can leave gaps inside a line: "a - b" without "-" holds two spaces
    // until this call.
    removeMultipleSpaces(result);
    return result;
}

void decodeTabs(QString& self, qint64 width)
{
    if (width < 1) return;
    const unichar* u = unitsOf(self);
    const qsizetype n = self.size();
    qsizetype first = 0;
    while (first < n && u[first] != kTab)
        ++first;
    if (first == n) return;

    // Size the result first, so it is allocated once and never overgrows.
    qint64 column = 0;
    qint64 total = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (u[i] == kTab) {
            // Distance to the next stop, from 1 to width: with width 8, column 3 gives 5 spaces
            // and column 8 gives 8.
            const qint64 spaces = width - column % width;
            column += spaces;
            total += spaces;
        } else {
            column = isFeedCharacter(u[i]) ? 0 : column + 1;
            total += 1;
        }
        if (total > kLongestText) {
            platform::log(QStringLiteral("decodeTabs: Invalid argument '%1'.").arg(width));
            return;
        }
    }

    QString result(total, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    // This pass must repeat the column arithmetic of the sizing pass exactly, since total is the
    // room the writes below have.
    column = 0;
    qsizetype w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (u[i] == kTab) {
            const qint64 spaces = width - column % width;
            std::fill(out + w, out + w + spaces, u' ');
            w += spaces;
            column += spaces;
        } else {
            out[w++] = u[i];
            column = isFeedCharacter(u[i]) ? 0 : column + 1;
        }
    }
    self = result;
}

void encodeTabs(QString& self, qint64 width)
{
    if (width < 1) return;
    const CharacterSetRep* spaces = spaceCharacterSetRep();
    if (!spaces) return;
    const unichar* u = unitsOf(self);
    const qsizetype n = self.size();

    QVarLengthArray<char16_t, 256> out;
    out.reserve(n);
    qint64 column = 0;
    // Start of the open run as an index in out, or -1 when none is open. Indexes of u would not
    // do, because out gets shorter than the text read so far once a run is replaced.
    qsizetype runStart = -1; // in out
    bool changed = false;
    for (qsizetype i = 0; i < n; ++i) {
        const unichar c = u[i];
        qint64 next;
        if (isInCharacterSetRep(spaces, c)) {
            if (runStart < 0) runStart = out.size();
            next = c == kTab ? width + column - column % width : column + 1;
        } else if (isFeedCharacter(c)) {
            runStart = -1;
            next = 0;
        } else {
            runStart = -1;
            next = column + 1;
        }
        out.append(char16_t(c));
        // The run has reached a stop and shrinks to one tab; with width 4, "ab  c" becomes
        // "ab\tc". A run that stops short of one keeps its spaces, and units after the stop open a
        // new run.
        if (next > 0 && next % width == 0 && runStart >= 0) {
            // A lone tab replaced by a tab is no change, so a text already encoded is not
            // reassigned.
            if (out.size() - runStart != 1 || c != kTab) changed = true;
            out.resize(runStart);
            out.append(kTab);
            runStart = -1;
        }
        column = next;
    }
    if (changed) self = QString(reinterpret_cast<const QChar*>(out.constData()), out.size());
}

} // namespace varno
