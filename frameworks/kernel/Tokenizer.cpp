#include "frameworks/kernel/Tokenizer.h"

#include "platform/Log.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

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

inline void append(QList<TokenSpan>& out, qsizetype from, qsizetype to, bool word)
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

// ---------------------------------------------------------------- simple text
//
// Text of Latin-1 letters, digits, spaces and punctuation (most text there
// is) splits under a handful of ICU's rules and the two splits below: words
// are runs of letters and digits, also across an underscore, across an
// apostrophe or (between letters) a middle dot, and across a full stop or
// (between digits) a comma or semicolon that has a digit on both sides; a
// word whose last character is a digit is a number, and a lone underscore is
// no word. That is done here without ICU's iterator, many times faster; any
// other character sends the text to ICU. The classes come from ICU's own
// word break property, with the exceptions ICU's rules and the splits make
// (the colon joins nothing, the at sign is no letter, the full stop joins
// only digits); before the first use the shortcut is checked against ICU and
// the splits on every short string of one character of each class, and
// stays unused if they disagree (another ICU's rules).

enum class WordClass : quint8 {
    Other,        // spaces, line ends, punctuation that joins nothing
    Letter,       // ALetter
    Numeric,      // Numeric
    MidLetter,    // joins letters
    MidNum,       // joins digits
    MidNumLet,    // joins either (full stop, apostrophe)
    ExtendNumLet, // joins with letters, digits and itself
    Unknown,      // for ICU
};

struct SimpleText {
    WordClass classes[256];
    quint8 bits[256]; // classBits of each class
    bool usable = false;
    SimpleText();
};

WordClass classOf(int c)
{
    if (c == 0x3A) return WordClass::Other;  // ICU's rules leave the colon out
    if (c == 0x40) return WordClass::Other;  // the at sign separates (see splitJoined)
    if (c == 0x2E) return WordClass::MidNum; // the full stop joins only digits
    switch (u_getIntPropertyValue(UChar32(c), UCHAR_WORD_BREAK)) {
    case U_WB_OTHER:
    case U_WB_CR:
    case U_WB_LF:
    case U_WB_NEWLINE:
    case U_WB_WSEGSPACE:
    case U_WB_DOUBLE_QUOTE: // joins only Hebrew letters
        return WordClass::Other;
    case U_WB_ALETTER:
        return WordClass::Letter;
    case U_WB_NUMERIC:
        return WordClass::Numeric;
    case U_WB_MIDLETTER:
        return WordClass::MidLetter;
    case U_WB_MIDNUM:
        return WordClass::MidNum;
    case U_WB_MIDNUMLET:
    case U_WB_SINGLE_QUOTE:
        return WordClass::MidNumLet;
    case U_WB_EXTENDNUMLET:
        return WordClass::ExtendNumLet;
    default: // format, extend, and all that the rules treat apart
        return WordClass::Unknown;
    }
}

const SimpleText& simpleText();

// What the splitting asks of a unit's class, as bits, so that a unit is
// judged without a branch.
enum : quint8 {
    kJoins = 1, // letters, digits, the underscore
    kIsLetter = 2,
    kIsNumeric = 4,
    kBetweenLetters = 8, // joins two letters
    kBetweenDigits = 16, // joins two digits
    kNotSimple = 128,    // for ICU
};

// The eight at a time below shift these very bits down to bit 0.
static_assert(kJoins == 1 && kIsLetter == 2 && kIsNumeric == 4 && kBetweenLetters == 8 &&
              kBetweenDigits == 16);

quint8 classBits(WordClass c)
{
    switch (c) {
    case WordClass::Letter:
        return kJoins | kIsLetter;
    case WordClass::Numeric:
        return kJoins | kIsNumeric;
    case WordClass::ExtendNumLet:
        return kJoins;
    case WordClass::MidLetter:
        return kBetweenLetters;
    case WordClass::MidNum:
        return kBetweenDigits;
    case WordClass::MidNumLet:
        return kBetweenLetters | kBetweenDigits;
    case WordClass::Unknown:
        return kNotSimple;
    case WordClass::Other:
        break;
    }
    return 0;
}

// The spans of simple text; NO (out untouched) when the text is not simple.
// A unit is in a word when its class joins, or when it joins two letters
// (two digits) and stands between two; the words are the runs of such units,
// but for a lone underscore. The units in words are marked as bits, 64 to a
// word of memory, and the runs are found by counting bits: a branch a span
// rather than a unit.
bool simpleSpans(const QString& text, QList<TokenSpan>& out, const SimpleText& table)
{
    const qsizetype n = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    // The bits of each unit, with an empty one either side, and a bit a unit
    // for being in a word: on the stack for texts of up to a few kilobytes.
    // (Eight empty ones after, for reading eight at a time.)
    constexpr qsizetype kOnStack = 4096, kPadding = 10;
    quint8 bitsOnStack[kOnStack + kPadding];
    quint64 inWordOnStack[kOnStack / 64];
    std::vector<quint8> bitsOnHeap;
    std::vector<quint64> inWordOnHeap;
    if (n > kOnStack) {
        bitsOnHeap.resize(size_t(n + kPadding));
        inWordOnHeap.resize(size_t(n + 63) / 64);
    }
    quint8* b = (n > kOnStack ? bitsOnHeap.data() : bitsOnStack) + 1;
    quint64* inWord = n > kOnStack ? inWordOnHeap.data() : inWordOnStack;
    b[-1] = 0;
    std::fill(b + n, b + n + kPadding - 1, quint8(0));
    unsigned notSimple = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = units[i];
        b[i] = table.bits[u & 0xFF];
        notSimple |= unsigned(u >> 8) | (b[i] & kNotSimple);
    }
    if (notSimple) return false;
    std::fill(inWord, inWord + (n + 63) / 64, quint64(0));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Eight units at a time, a byte each: bit 0 of each byte says whether
    // the unit is in a word (the shifts bring a byte's own bits 3 and 4 down
    // to bit 0; what they bring over from the next byte is masked away), and
    // the multiplication gathers the eight bits 0 into one byte (each
    // product bit lands on a place of its own, so nothing carries).
    constexpr quint64 kBit0 = 0x0101010101010101ULL, kGather = 0x0102040810204080ULL;
    for (qsizetype i = 0; i < n; i += 8) {
        quint64 here, before, after;
        std::memcpy(&here, b + i, 8);
        std::memcpy(&before, b + i - 1, 8);
        std::memcpy(&after, b + i + 1, 8);
        const quint64 both = before & after;
        const quint64 in = (here | ((here >> 3) & (both >> 1)) | ((here >> 4) & (both >> 2))) & kBit0;
        inWord[size_t(i) >> 6] |= ((in * kGather) >> 56) << (i & 63);
    }
#else
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned here = b[i], both = b[i - 1] & b[i + 1];
        const unsigned in = (here & kJoins) | ((here >> 3) & (both >> 1) & 1) |
                            ((here >> 4) & (both >> 2) & 1);
        inWord[size_t(i) >> 6] |= quint64(in) << (i & 63);
    }
#endif
    // The first unit at or after i whose bit is set (or clear), n if none.
    auto next = [&](qsizetype i, bool set) -> qsizetype {
        while (i < n) {
            const quint64 word = set ? inWord[size_t(i) >> 6] : ~inWord[size_t(i) >> 6];
            const quint64 rest = word >> (i & 63);
            if (rest) return qMin(n, i + qsizetype(__builtin_ctzll(rest)));
            i = (i | 63) + 1;
        }
        return n;
    };
    out.clear();
    out.reserve(n / 3 + 1); // a word and the gap after it: about six units in most languages
    qsizetype gap = 0;
    for (qsizetype i = next(0, true); i < n;) {
        const qsizetype j = next(i + 1, false);
        // A lone underscore is no word: it stays in the gap.
        if (j - i > 1 || table.classes[units[i]] != WordClass::ExtendNumLet) {
            append(out, gap, i, false);
            append(out, i, j, true);
            gap = j;
        }
        i = next(j, true);
    }
    append(out, gap, n, false);
    return true;
}

void icuSpans(UBreakIterator* it, const QString& text, QList<TokenSpan>& out);

SimpleText::SimpleText()
{
    for (int c = 0; c < 256; ++c) {
        classes[c] = classOf(c);
        bits[c] = classBits(classes[c]);
    }
    UBreakIterator* it = wordIterator();
    if (!it) return;
    // One character of each class, in every string of up to three.
    const char16_t probe[] = u"aZ\u00E91 \n\r.,;:'_!\"@\u00B7-";
    const qsizetype kinds = qsizetype(std::size(probe)) - 1;
    QList<TokenSpan> simple, rules;
    for (qsizetype length = 1; length <= 3; ++length) {
        qsizetype combinations = 1;
        for (qsizetype k = 0; k < length; ++k)
            combinations *= kinds;
        for (qsizetype code = 0; code < combinations; ++code) {
            QString text(length, Qt::Uninitialized);
            for (qsizetype k = 0, rest = code; k < length; ++k, rest /= kinds)
                text[k] = QChar(probe[rest % kinds]);
            if (!simpleSpans(text, simple, *this)) continue;
            icuSpans(it, text, rules);
            bool same = simple.size() == rules.size();
            for (qsizetype k = 0; same && k < simple.size(); ++k)
                same = simple[k].position == rules[k].position &&
                       simple[k].length == rules[k].length && simple[k].isWord == rules[k].isWord;
            if (!same) {
                platform::log(QStringLiteral("Tokenizer: this ICU splits \"%1\" otherwise than "
                                             "its rules were known to; every text goes through "
                                             "ICU's iterator.")
                                  .arg(text));
                return;
            }
        }
    }
    usable = true;
}

const SimpleText& simpleText()
{
    static const SimpleText table;
    return table;
}

// ---------------------------------------------------------------- joined words
//
// ICU's rules keep "github.com", "www.gnu.org" and "user@example.org" as one
// word, so that a search for "github" would not find them; every other
// search engine splits them. So a word is split at a full stop that does not
// stand between two digits ("3.14" and "v1.2" stay whole) and at every at
// sign; an apostrophe, middle dot or the like left at the edge of a part no
// longer joins anything and goes to the run beside it, and a part of one
// joining character alone (a lone underscore) is no word, as in ICU's rules.

int wordBreakOf(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_WORD_BREAK);
}

bool isIgnoredByWordRules(char32_t c)
{
    const int wb = wordBreakOf(c);
    return wb == U_WB_EXTEND || wb == U_WB_FORMAT || wb == U_WB_ZWJ;
}

bool isMidCharacter(char32_t c)
{
    const int wb = wordBreakOf(c);
    return wb == U_WB_MIDLETTER || wb == U_WB_MIDNUM || wb == U_WB_MIDNUMLET ||
           wb == U_WB_SINGLE_QUOTE;
}

char32_t codePointAt(const QString& text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i + 1]);
    return c.unicode();
}

// The code point that ends before i, in [from, i); its start in *start.
char32_t codePointBefore(const QString& text, qsizetype from, qsizetype i, qsizetype* start)
{
    qsizetype k = i - 1;
    if (k > from && text[k].isLowSurrogate() && text[k - 1].isHighSurrogate()) --k;
    *start = k;
    return codePointAt(text, k);
}

qsizetype codePointLength(char32_t c)
{
    return c > 0xFFFF ? 2 : 1;
}

// Whether the full stop at i, inside the word [from, to), stands between two
// digits (what the word rules skip, combining marks and the like, skipped).
bool joinsDigits(const QString& text, qsizetype from, qsizetype to, qsizetype i)
{
    qsizetype k = i, start = i;
    char32_t before = 0;
    while (k > from) {
        before = codePointBefore(text, from, k, &start);
        if (!isIgnoredByWordRules(before)) break;
        k = start;
        before = 0;
    }
    char32_t after = 0;
    for (k = i + 1; k < to; k += codePointLength(after)) {
        after = codePointAt(text, k);
        if (!isIgnoredByWordRules(after)) break;
        after = 0;
    }
    return before && after && wordBreakOf(before) == U_WB_NUMERIC &&
           wordBreakOf(after) == U_WB_NUMERIC;
}

// The part [from, to) of a split word, without the joining characters at its
// edges, appended as a word (or to the run before it).
void appendPart(const QString& text, qsizetype from, qsizetype to, QList<TokenSpan>& out)
{
    while (from < to && isMidCharacter(codePointAt(text, from)))
        from += codePointLength(codePointAt(text, from));
    while (to > from) {
        qsizetype start = to;
        if (!isMidCharacter(codePointBefore(text, from, to, &start))) break;
        to = start;
    }
    if (to <= from) return;
    const char32_t first = codePointAt(text, from);
    if (to - from == codePointLength(first)) {
        const int wb = wordBreakOf(first);
        if (wb == U_WB_EXTENDNUMLET || isIgnoredByWordRules(first)) return;
    }
    append(out, from, to, true);
}

void splitJoined(const QString& text, QList<TokenSpan>& spans)
{
    qsizetype k = 0;
    for (; k < spans.size(); ++k) {
        const TokenSpan& span = spans[k];
        if (!span.isWord) continue;
        const QStringView word = QStringView(text).mid(span.position, span.length);
        if (word.contains(u'@') || word.contains(u'.')) break;
    }
    if (k == spans.size()) return;
    QList<TokenSpan> out;
    out.reserve(spans.size() + 8);
    out.append(spans.mid(0, k));
    auto appendWord = [&](qsizetype from, qsizetype to) {
        const qsizetype before = out.size();
        appendPart(text, from, to, out);
        if (out.size() == before) return;
        // The units the part left out join the runs beside it.
        const TokenSpan part = out.takeLast();
        const qsizetype covered = out.isEmpty() ? 0 : out.last().position + out.last().length;
        if (part.position > covered) {
            if (!out.isEmpty() && !out.last().isWord)
                out.last().length = part.position - out.last().position;
            else
                append(out, covered, part.position, false);
        }
        out.append(part);
    };
    for (; k < spans.size(); ++k) {
        const TokenSpan span = spans[k];
        if (span.isWord) {
            const qsizetype to = span.position + span.length;
            qsizetype from = span.position;
            for (qsizetype i = span.position; i < to; ++i) {
                const char16_t c = text[i].unicode();
                if (c == u'@' || (c == u'.' && !joinsDigits(text, span.position, to, i))) {
                    appendWord(from, i);
                    from = i + 1;
                }
            }
            appendWord(from, to);
            continue;
        }
        // A run: it joins the run before it when the last part of a word
        // left units out.
        const qsizetype covered = out.isEmpty() ? 0 : out.last().position + out.last().length;
        if (!out.isEmpty() && !out.last().isWord) {
            out.last().length = span.position + span.length - out.last().position;
        } else {
            append(out, covered, span.position + span.length, false);
        }
    }
    const qsizetype covered = out.isEmpty() ? 0 : out.last().position + out.last().length;
    if (covered < text.size()) {
        if (!out.isEmpty() && !out.last().isWord)
            out.last().length = text.size() - out.last().position;
        else
            append(out, covered, text.size(), false);
    }
    spans = std::move(out);
}

void icuSpans(UBreakIterator* it, const QString& text, QList<TokenSpan>& out)
{
    out.clear();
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
    splitJoined(text, out);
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
    const SimpleText& simple = simpleText();
    if (simple.usable && simpleSpans(text, out, simple)) return;
    UBreakIterator* it = wordIterator();
    if (!it) {
        tokenizeByClass(text, out);
        return;
    }
    icuSpans(it, text, out);
}

bool Tokenizer::splitsSimpleTextItself()
{
    return simpleText().usable;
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

namespace {

// Folding maps each character on its own, so a text of units that fold to
// one unit each folds unit for unit.
Tokenizer::Latin1Folds makeLatin1Folds()
{
    Tokenizer::Latin1Folds table{};
    for (int c = 1; c < 256; ++c) {
        const UChar in = UChar(c);
        UChar out[4];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = u_strFoldCase(out, 4, &in, 1, U_FOLD_CASE_DEFAULT, &status);
        table.full[c] = U_SUCCESS(status) && n == 1 ? char16_t(out[0]) : 0;
    }
    for (int c = 0; c < 256; ++c) {
        const char16_t full = table.full[c];
        table.latin1[c] = full < 0x100 ? full : 0;
        table.simple[c] = full ? full : char16_t(c);
        table.fixed[c] = table.simple[c] == c;
    }
    return table;
}

} // namespace

const Tokenizer::Latin1Folds& Tokenizer::latin1Folds()
{
    static const Latin1Folds table = makeLatin1Folds();
    return table;
}

namespace {

#if defined(__SSE2__)
// Eight units at a time: which lanes fold to another unit (the capitals,
// to the unit 0x20 above) and which the table cannot fold (past Latin-1,
// the micro sign, the sharp s).
struct Latin1Lanes {
    __m128i upper;
    __m128i bad;
};

inline Latin1Lanes latin1Lanes(__m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i latin1 = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xFF00))), zero);
    __m128i bad = _mm_andnot_si128(latin1, _mm_set1_epi16(-1));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi16(v, _mm_set1_epi16(0xB5)));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi16(v, _mm_set1_epi16(0xDF)));
    // c - lo below n, unsigned: saturated subtraction of n - 1 leaves 0.
    const __m128i ascii =
        _mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16('A')), _mm_set1_epi16(25));
    const __m128i accented =
        _mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(short(0xC0))), _mm_set1_epi16(30));
    __m128i upper = _mm_or_si128(_mm_cmpeq_epi16(ascii, zero), _mm_cmpeq_epi16(accented, zero));
    upper = _mm_andnot_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(short(0xD7))), upper);
    return {upper, bad};
}

// Whether the lanes above give the table's folds for every Latin-1 unit in
// every lane (checked once against ICU's own answers).
bool lanesAgreeWithTable()
{
    const char16_t* table = Tokenizer::latin1Folds().latin1;
    for (int c = 0; c < 0x108; c += 8) {
        alignas(16) char16_t in[8], out[8];
        for (int i = 0; i < 8; ++i)
            in[i] = char16_t(c + i);
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(in));
        const Latin1Lanes lanes = latin1Lanes(v);
        _mm_store_si128(reinterpret_cast<__m128i*>(out),
                        _mm_add_epi16(v, _mm_and_si128(lanes.upper, _mm_set1_epi16(0x20))));
        const int bad = _mm_movemask_epi8(lanes.bad);
        for (int i = 0; i < 8; ++i) {
            const int u = c + i;
            const bool tableBad = u >= 0x100 || (u && !table[u]);
            if (tableBad != bool(bad & (1 << (2 * i)))) return false;
            if (!tableBad && out[i] != (u ? table[u] : 0)) return false;
        }
    }
    return true;
}

bool useLanes()
{
    static const bool agree = lanesAgreeWithTable();
    return agree;
}
#endif

// The index of the first unit that folds to another or needs ICU; n when
// every unit folds to itself.
qsizetype firstLatin1Change(const char16_t* in, qsizetype n)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    if (useLanes()) {
        for (; i + 8 <= n; i += 8) {
            const Latin1Lanes lanes =
                latin1Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
            if (_mm_movemask_epi8(_mm_or_si128(lanes.upper, lanes.bad))) break;
        }
    }
#endif
    const char16_t* table = Tokenizer::latin1Folds().latin1;
    for (; i < n; ++i) {
        const char16_t c = in[i];
        if (c >= 0x100 || (c && table[c] != c)) return i;
    }
    return n;
}

} // namespace

bool Tokenizer::foldLatin1Units(const char16_t* in, qsizetype n, char16_t* out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    if (useLanes()) {
        const __m128i offset = _mm_set1_epi16(0x20);
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const Latin1Lanes lanes = latin1Lanes(v);
            if (_mm_movemask_epi8(lanes.bad)) return false;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_add_epi16(v, _mm_and_si128(lanes.upper, offset)));
        }
    }
#endif
    const char16_t* table = Tokenizer::latin1Folds().latin1;
    for (; i < n; ++i) {
        const char16_t c = in[i];
        if (c >= 0x100) return false;
        const char16_t f = table[c];
        if (!f && c) return false;
        out[i] = f;
    }
    return true;
}

bool Tokenizer::foldLatin1(const QString& text, QString& out)
{
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    const qsizetype first = firstLatin1Change(in, n);
    if (first == n) {
        out = text; // folds to itself: no copy
        return true;
    }
    QString folded(n, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(folded.data());
    std::copy(in, in + first, o);
    if (!foldLatin1Units(in + first, n - first, o + first)) return false;
    out = std::move(folded);
    return true;
}


QString Tokenizer::fold(const QString& text)
{
    if (text.isEmpty()) return text;
    // Latin-1 (plain ASCII the most common) folds unit for unit.
    QString out;
    if (foldLatin1(text, out)) return out;
    out = QString(text.size() + 16, Qt::Uninitialized);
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
