#include "frameworks/kernel/Tokenizer.h"

#include "platform/Log.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <memory>

namespace kernel {

namespace {

static_assert(sizeof(UChar) == sizeof(QChar));

const UChar* units(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

// Opening an iterator loads its rules; one per thread is kept and given each
// text in turn.
UBreakIterator* wordIterator()
{
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator;
    thread_local bool failed = false;
    if (!iterator && !failed) {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(ubrk_open(UBRK_WORD, "", nullptr, 0, &status));
        if (U_FAILURE(status)) {
            platform::log(QStringLiteral("Tokenizer: no word break iterator (%1); words are "
                                         "split at spaces and punctuation.")
                              .arg(QString::fromLatin1(u_errorName(status))));
            iterator.reset();
            failed = true;
        }
    }
    return iterator.get();
}

bool isWordCharacter(char32_t c)
{
    return u_isalnum(UChar32(c)) || u_hasBinaryProperty(UChar32(c), UCHAR_IDEOGRAPHIC) ||
           u_charType(UChar32(c)) == U_NON_SPACING_MARK ||
           u_charType(UChar32(c)) == U_COMBINING_SPACING_MARK;
}

void append(QList<TokenSpan>& out, qsizetype from, qsizetype to, bool word)
{
    if (to <= from) return;
    out.append(TokenSpan{from, to - from, word});
}

// Without ICU's rules: a word is a run of letters, digits and marks.
void tokenizeByClass(const QString& text, QList<TokenSpan>& out)
{
    qsizetype start = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype n = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            n = 2;
        }
        const bool word = isWordCharacter(c);
        if (i == 0) inWord = word;
        if (word != inWord) {
            append(out, start, i, inWord);
            start = i;
            inWord = word;
        }
        i += n;
    }
    append(out, start, text.size(), inWord);
}

} // namespace

void Tokenizer::tokenizeSpans(const QString& text, const std::optional<QString>& separators,
                              QList<TokenSpan>& out)
{
    out.clear();
    if (text.isEmpty()) return;
    if (separators) {
        if (separators->isEmpty()) {
            out.append(TokenSpan{0, text.size(), true});
            return;
        }
        qsizetype start = 0;
        bool inSeparator = separators->contains(text[0]);
        for (qsizetype i = 1; i <= text.size(); ++i) {
            const bool separator = i < text.size() && separators->contains(text[i]);
            if (i == text.size() || separator != inSeparator) {
                append(out, start, i, !inSeparator);
                start = i;
                inSeparator = separator;
            }
        }
        return;
    }
    UBreakIterator* it = wordIterator();
    if (!it) {
        tokenizeByClass(text, out);
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(it, units(text), int32_t(text.size()), &status);
    if (U_FAILURE(status)) {
        tokenizeByClass(text, out);
        return;
    }
    // Runs between words are joined: "a, b" gives "a", ", ", "b".
    qsizetype gapStart = -1;
    int32_t start = ubrk_first(it);
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
        const bool word = ubrk_getRuleStatus(it) >= UBRK_WORD_NONE_LIMIT;
        if (word) {
            if (gapStart >= 0) append(out, gapStart, start, false);
            gapStart = -1;
            append(out, start, end, true);
        } else if (gapStart < 0) {
            gapStart = start;
        }
    }
    if (gapStart >= 0) append(out, gapStart, text.size(), false);
    ubrk_setText(it, nullptr, 0, &status); // the iterator must not keep the text
}

QList<Token> Tokenizer::tokenize(const QString& text, const std::optional<QString>& separators)
{
    QList<TokenSpan> spans;
    tokenizeSpans(text, separators, spans);
    QList<Token> out;
    out.reserve(spans.size());
    for (const TokenSpan& span : std::as_const(spans))
        out.append(
            Token{span.position, span.length, span.isWord, text.mid(span.position, span.length)});
    return out;
}

QStringList Tokenizer::words(const QString& text)
{
    QStringList out;
    for (const Token& token : tokenize(text))
        if (token.isWord) out.append(token.text);
    return out;
}

quint32 Tokenizer::numberOfWords(const QString& text)
{
    quint32 n = 0;
    for (const Token& token : tokenize(text))
        if (token.isWord) ++n;
    return n;
}

QString Tokenizer::fold(const QString& text)
{
    if (text.isEmpty()) return text;
    // Plain ASCII is the common case and folds to lower case.
    bool ascii = true;
    bool lower = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') lower = false;
    }
    if (ascii) {
        if (lower) return text;
        QString out = text;
        for (QChar& c : out)
            if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(c.unicode() + 32);
        return out;
    }
    QString out(text.size() + 16, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n =
            u_strFoldCase(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), units(text),
                          int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(n);
            continue;
        }
        if (U_FAILURE(status)) return text.toCaseFolded();
        out.resize(n);
        return out;
    }
    return text.toCaseFolded();
}

QString Tokenizer::withoutDiacritics(const QString& text)
{
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return text;
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) out.append(c);
    return out.normalized(QString::NormalizationForm_C);
}

} // namespace kernel
