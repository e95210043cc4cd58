#pragma once
// ICU's word break iterator alone, as the reference the tokenizer's own
// splitting of simple text must match, and spans written out for comparing.

#include "frameworks/kernel/Tokenizer.h"

#include <QtCore/QStringList>

#include <unicode/ubrk.h>

namespace kerneltest {

// Words where ICU's rules see a word, the runs between them as the rest.
inline QList<kernel::TokenSpan> spansByICU(const QString& text)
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
