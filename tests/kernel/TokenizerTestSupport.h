#pragma once
// ICU's word break iterator with the tokenizer's two splits (at an at sign,
// at a full stop not between digits), as the reference the tokenizer's own
// splitting of simple text must match, and spans written out for comparing.

#include "frameworks/kernel/Tokenizer.h"

#include <QtCore/QStringList>

#include <unicode/ubrk.h>

#include <vector>

namespace kerneltest {

// Words where ICU's rules see a word, the runs between them as the rest.
inline QList<kernel::TokenSpan> spansByICUAlone(const QString& text)
{
    QList<kernel::TokenSpan> out;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar*>(text.utf16()),
                                   int32_t(text.size()), &status);
    if (U_FAILURE(status)) return out;
    qsizetype gap = -1;
    int32_t start = ubrk_first(it);
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
        if (ubrk_getRuleStatus(it) >= UBRK_WORD_NONE_LIMIT) {
            if (gap >= 0) out.append(kernel::TokenSpan{gap, start - gap, false});
            gap = -1;
            out.append(kernel::TokenSpan{start, end - start, true});
        } else if (gap < 0) {
            gap = start;
        }
    }
    if (gap >= 0) out.append(kernel::TokenSpan{gap, text.size() - gap, false});
    ubrk_close(it);
    return out;
}

// spansByICUAlone, with each word cut at an at sign and at a full stop that
// has no digit on both sides; apostrophes, middle dots, commas, semicolons and
// full stops left at the edge of a piece go to the runs, and a piece that is
// a lone underscore is no word. Written unit by unit, for Latin-1 text.
inline QList<kernel::TokenSpan> spansByICU(const QString& text)
{
    const qsizetype n = text.size();
    std::vector<int> piece(size_t(n), -1); // the word a unit belongs to
    int words = 0;
    for (const kernel::TokenSpan& s : spansByICUAlone(text)) {
        if (!s.isWord) continue;
        for (qsizetype i = s.position; i < s.position + s.length; ++i)
            piece[size_t(i)] = words;
        ++words;
    }
    // What the word rules pass over (a soft hyphen, combining marks) does
    // not stand between.
    auto passedOver = [&](qsizetype i) {
        const QChar::Category c = text[i].category();
        return c == QChar::Other_Format || c == QChar::Mark_NonSpacing ||
               c == QChar::Mark_SpacingCombining || c == QChar::Mark_Enclosing;
    };
    auto digit = [&](qsizetype i, int step) {
        while (i >= 0 && i < n && passedOver(i))
            i += step;
        return i >= 0 && i < n && text[i].isDigit();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (piece[size_t(i)] >= 0 &&
            (c == u'@' || (c == u'.' && !(digit(i - 1, -1) && digit(i + 1, 1)))))
            piece[size_t(i)] = -1;
    }
    // Pieces: runs of units of one word; a cut makes a new one.
    int next = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (piece[size_t(i)] >= 0) {
            const int word = piece[size_t(i)];
            const int id = next++;
            for (; i < n && piece[size_t(i)] == word; ++i)
                piece[size_t(i)] = 1000000 + id;
            --i;
        }
    const QString joining = QStringLiteral("'.,;\u00B7");
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (qsizetype i = 0; i < n; ++i) {
            if (piece[size_t(i)] < 0 || !joining.contains(text[i])) continue;
            const bool first = i == 0 || piece[size_t(i - 1)] != piece[size_t(i)];
            const bool last = i + 1 == n || piece[size_t(i + 1)] != piece[size_t(i)];
            if (first || last) {
                piece[size_t(i)] = -1;
                trimmed = true;
            }
        }
    }
    QList<kernel::TokenSpan> out;
    for (qsizetype i = 0; i < n;) {
        qsizetype j = i + 1;
        while (j < n && piece[size_t(j)] == piece[size_t(i)])
            ++j;
        const bool word = piece[size_t(i)] >= 0 && !(j - i == 1 && text[i] == u'_');
        if (!word && !out.isEmpty() && !out.last().isWord)
            out.last().length += j - i;
        else
            out.append(kernel::TokenSpan{i, j - i, word});
        i = j;
    }
    return out;
}

// "w:" before a word, "-:" before a run between words, joined by separator.
inline QString spansText(const QString& text, const QList<kernel::TokenSpan>& spans,
                         QChar separator = QLatin1Char('|'))
{
    QStringList out;
    for (const kernel::TokenSpan& s : spans)
        out << (s.isWord ? QStringLiteral("w:") : QStringLiteral("-:")) +
                   text.mid(s.position, s.length);
    return out.join(separator);
}

} // namespace kerneltest
