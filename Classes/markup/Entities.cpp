/*
 * Turns entity references into characters and characters into references, and escapes text for
 * JSON. The flag-driven reader makes one forward pass that writes no more units than it reads, so
 * its varno wrapper can run it in place on a copy of the string. Names and units sit in two
 * parallel arrays: reading searches the names one by one, while writing goes from unit to name
 * through a reverse table built once. The body limit of 6 units ties the two directions together,
 * because the writer turns down names that the reader would leave literal. The writers without
 * names, the strict standard reader and the JSON escaper need neither table.
 */
#include "Classes/markup/Entities.h"

#include "platform/Log.h"

#include <QtCore/QVarLengthArray>

#include <cstring>
#include <memory>
#include <vector>

// clang-format off
extern "C" const char* const entityStrings[] = {
    // Accented Latin letters, capital and small.
    "AElig", "aelig", "Aacute", "aacute", "Acirc", "acirc", "Agrave", "agrave", "Aring", "aring",
    "Atilde", "atilde", "Auml", "auml", "Ccedil", "ccedil", "Eacute", "eacute", "Ecirc", "ecirc",
    "Egrave", "egrave", "ETH", "eth", "Euml", "euml", "Iacute", "iacute", "Icirc", "icirc",
    "Igrave", "igrave", "Iuml", "iuml", "Ntilde", "ntilde", "Oacute", "oacute", "Ocirc", "ocirc",
    "Ograve", "ograve", "Oslash", "oslash", "Otilde", "otilde", "Ouml", "ouml", "THORN", "thorn",
    "Uacute", "uacute", "Ucirc", "ucirc", "Ugrave", "ugrave", "Uuml", "uuml", "Yacute", "yacute",
    "yuml", "szlig",
    // The other Latin-1 characters.
    "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf",
    "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute", "micro",
    "para", "middot", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest", "times",
    "divide",
    // Greek letters.
    "Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta", "Iota", "Kappa",
    "Lambda", "Mu", "Nu", "Xi", "Omicron", "Pi", "Rho", "Sigma", "Tau", "Upsilon", "Phi", "Chi",
    "Psi", "Omega", "alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota",
    "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi", "rho", "sigmaf", "sigma", "tau",
    "upsilon", "phi", "chi", "psi", "omega", "thetasym", "upsih", "piv",
    // Symbols.
    "bull", "hellip", "prime", "Prime", "oline", "frasl", "weierp", "image", "real", "trade",
    "alefsym", "larr", "uarr", "rarr", "darr", "harr", "crarr", "lArr", "uArr", "rArr", "dArr",
    "hArr", "forall", "part", "exist", "empty", "nabla", "isin", "notin", "ni", "prod", "sum",
    "minus", "lowast", "radic", "prop", "infin", "ang", "and", "or", "cap", "cup", "int",
    "there4", "sim", "cong", "asymp", "ne", "equiv", "le", "ge", "sub", "sup", "nsub", "sube",
    "supe", "oplus", "otimes", "perp", "sdot", "lceil", "rceil", "lfloor", "rfloor", "lang",
    "rang", "loz", "spades", "clubs", "hearts", "diams",
    // Special characters.
    "OElig", "oelig", "Scaron", "scaron", "Yuml", "circ", "tilde", "ensp", "emsp", "thinsp",
    "zwnj", "zwj", "lrm", "rlm", "ndash", "mdash", "lsquo", "rsquo", "sbquo", "ldquo", "rdquo",
    "bdquo", "dagger", "Dagger", "permil", "lsaquo", "rsaquo", "euro",
    nullptr};

// Position is the only link between a unit and its name: index 0 pairs 198 with "AElig". A name
// added or moved in one list needs the same change in the other.
extern "C" const unichar entityCharacters[] = {
    198, 230, 193, 225, 194, 226, 192, 224, 197, 229,
    195, 227, 196, 228, 199, 231, 201, 233, 202, 234,
    200, 232, 208, 240, 203, 235, 205, 237, 206, 238,
    204, 236, 207, 239, 209, 241, 211, 243, 212, 244,
    210, 242, 216, 248, 213, 245, 214, 246, 222, 254,
    218, 250, 219, 251, 217, 249, 220, 252, 221, 253,
    255, 223,
    160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170,
    171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181,
    182, 183, 185, 186, 187, 188, 189, 190, 191, 215,
    247,
    913, 914, 915, 916, 917, 918, 919, 920, 921, 922,
    923, 924, 925, 926, 927, 928, 929, 931, 932, 933, 934, 935,
    936, 937, 945, 946, 947, 948, 949, 950, 951, 952, 953,
    954, 955, 956, 957, 958, 959, 960, 961, 962, 963, 964,
    965, 966, 967, 968, 969, 977, 978, 982,
    8226, 8230, 8242, 8243, 8254, 8260, 8472, 8465, 8476, 8482,
    8501, 8592, 8593, 8594, 8595, 8596, 8629, 8656, 8657, 8658, 8659,
    8660, 8704, 8706, 8707, 8709, 8711, 8712, 8713, 8715, 8719, 8721,
    8722, 8727, 8730, 8733, 8734, 8736, 8743, 8744, 8745, 8746, 8747,
    8756, 8764, 8773, 8776, 8800, 8801, 8804, 8805, 8834, 8835, 8836, 8838,
    8839, 8853, 8855, 8869, 8901, 8968, 8969, 8970, 8971, 9001,
    9002, 9674, 9824, 9827, 9829, 9830,
    338, 339, 352, 353, 376, 710, 732, 8194, 8195, 8201,
    8204, 8205, 8206, 8207, 8211, 8212, 8216, 8217, 8218, 8220, 8221,
    8222, 8224, 8225, 8240, 8249, 8250, 8364,
    0};
// clang-format on

static_assert(sizeof(entityStrings) / sizeof(entityStrings[0]) == kEntityCount + 1);
// Both arrays carry one terminator beyond kEntityCount, hence the + 1. The two checks catch a
// missing or extra entry, but not entries in the wrong order.
static_assert(sizeof(entityCharacters) / sizeof(entityCharacters[0]) == kEntityCount + 1);

namespace {

// Longest reference body the conversion reads ("#" and "x" count).
constexpr long kMaxBodyLength = 6;

// The reverse table: for every unit from minUmlChar to maxUmlChar the index
// of its name in entityStrings, or -1.
struct ReverseTable {
    // The bounds start inverted, so the first unit taken in replaces both.
    unichar minUmlChar = 0xFFFF;
    unichar maxUmlChar = 0;
    std::vector<qint16> umlTable;
};

const ReverseTable& reverseTable()
{
    // A function-local static: the language runs the lambda once, on the first call, and makes
    // other threads wait until it is done. After that the table is only read.
    static const ReverseTable table = [] {
        ReverseTable t;
        // Stops before the terminating 0, which would pull minUmlChar down to 0.
        for (int i = 0; i < kEntityCount; ++i) {
            t.minUmlChar = std::min(t.minUmlChar, entityCharacters[i]);
            t.maxUmlChar = std::max(t.maxUmlChar, entityCharacters[i]);
        }
        // The lowest unit is 160 and the highest 9830, so there are 9671 slots for 246 names; the
        // rest keep -1.
        t.umlTable.assign(size_t(t.maxUmlChar - t.minUmlChar + 1), qint16(-1));
        for (int i = 0; i < kEntityCount; ++i)
            t.umlTable[entityCharacters[i] - t.minUmlChar] = qint16(i);
        return t;
    }();
    return table;
}

// The name the writer may use for a unit: null when the unit has no name, or
// when the name is longer than the reader accepts (it would stay literal).
const char* writableEntityName(unichar c)
{
    const ReverseTable& t = reverseTable();
    // This test has to come before the subtraction below, which would otherwise give an index
    // outside the table.
    if (c < t.minUmlChar || c > t.maxUmlChar) return nullptr;
    const qint16 index = t.umlTable[c - t.minUmlChar];
    if (index < 0) return nullptr;
    const char* name = entityStrings[index];
    // "eacute" with its 6 letters just passes. "Epsilon" has 7 and is refused, so U+0395 is
    // written as "&#917;" instead.
    return std::strlen(name) <= size_t(kMaxBodyLength) ? name : nullptr;
}

// The table unit for an ASCII name of 2 to 6 bytes, 0 when none.
unichar lookUpEntityName(const char* name)
{
    for (int i = 0; i < kEntityCount; ++i) {
        const char* candidate = entityStrings[i];
        // Comparing two bytes first spares the strcmp call for names that differ early, and is
        // within bounds because names on both sides have at least 2 bytes. Case counts: "Auml"
        // gives 196, "auml" 228.
        if (candidate[0] == name[0] && candidate[1] == name[1] && std::strcmp(candidate, name) == 0)
            return entityCharacters[i];
    }
    // 0 can stand for "no match" because no named unit is 0 and the loop ends before the
    // terminator.
    return 0;
}

inline bool isDecimalDigit(unichar c)
{
    return c >= '0' && c <= '9';
}
inline bool isHexDigit(unichar c)
{
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline unsigned hexValue(unichar c)
{
    // Needs a unit that isHexDigit accepts. Digits sort below letters, so one comparison separates
    // them; setting bit 0x20 then makes capitals small: 'F' (0x46) becomes 'f' (0x66), which gives
    // 5 + 10 = 15.
    if (c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}
inline bool isHighSurrogate(unsigned v)
{
    return v >= 0xD800 && v <= 0xDBFF;
}
inline bool isLowSurrogate(unsigned v)
{
    return v >= 0xDC00 && v <= 0xDFFF;
}
inline bool isMarkupCharacter(unsigned v)
{
    // The apostrophe is not among them, so "&#39;" converts whether or not standard is set.
    return v == '<' || v == '>' || v == '&' || v == '"';
}

// What pages mean by the references &#128; to &#159;: the windows-1252
// characters of those bytes, as HTML reads them. The five bytes that
// windows-1252 leaves undefined keep their C1 control.
// clang-format off
constexpr unichar kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

inline unichar referencedUnit(unsigned value)
{
    // Value 150 (0x96) takes entry 22 and gives U+2013, the en dash. Values outside the range are
    // cut to 16 bits, so the caller has to deal with those above 0xFFFF first.
    return value >= 0x80 && value <= 0x9F ? kWindows1252High[value - 0x80] : unichar(value);
}

// A numeric reference "&#..." or "&#x..." at s[i] (s[i] == '&'): its value and
// the index after it (its ";" consumed); false when it is none.
bool parseNumericReference(const unichar* s, long i, long end, unsigned* value, long* next)
{
    // j stays on the "#", so k - j is the body length read so far, with "#" and "x" counted.
    const long j = i + 1;
    if (j >= end || s[j] != '#') return false;
    const bool hex = j + 1 < end && (s[j + 1] == 'x' || s[j + 1] == 'X');
    const long digitsStart = hex ? j + 2 : j + 1;
    long k = digitsStart;
    unsigned v = 0;
    // The loop may take one unit more than the limit, which lets the test below tell a body that
    // is too long from one that just fits. "#65535" has 6 units and passes; "#128512" has 7 and is
    // refused whole, not cut to a smaller number. The limit also keeps v far from overflowing.
    while (k < end && k - j <= kMaxBodyLength && (hex ? isHexDigit(s[k]) : isDecimalDigit(s[k]))) {
        v = hex ? v * 16 + hexValue(s[k]) : v * 10 + unsigned(s[k] - '0');
        ++k;
    }
    // The second half refuses a reference without digits, such as "&#;" or "&#x;".
    if (k - j > kMaxBodyLength || k == digitsStart) return false;
    // The semicolon is optional: "&#65 b" reads as "A b".
    if (k < end && s[k] == ';') ++k;
    *value = v;
    *next = k;
    return true;
}

} // namespace

// Each turn of the loop copies one unit or consumes a reference at least as long as what it
// writes. The write position therefore never passes the read position, which is what allows
// destination to be source + start. Output is not scanned again: with standard set, "&amp;lt;"
// gives "&lt;" and not "<".
extern "C" long convertEntities2Characters(const unichar* source, unichar* destination, long start,
                                           long length, bool standard, bool onlyNumeric,
                                           bool nonUmlauted)
{
    if (!source || !destination || start < 0 || length <= 0) return 0;
    // The table is indexed with whatever unit is written, plain text and surrogates included, so
    // it needs an entry for each 16-bit value.
    const unichar* fold = nonUmlauted ? initUmlautsCharsTable() : nullptr;
    // Null with onlyNumeric, which is fine because the branch that uses the set is skipped under
    // that flag.
    const CharacterSetRep* alphaNum = onlyNumeric ? nullptr : alphaNumCharacterSetRep();
    const unichar* s = source;
    const long end = start + length;
    unichar* out = destination;
    auto put = [&](unichar c) { *out++ = fold ? fold[c] : c; };
    // Does no range check itself; the callers compare the word's length with the units left first.
    auto follows = [&](long i, const char* word, long n) {
        for (long k = 0; k < n; ++k)
            if (s[i + 1 + k] != unichar(word[k])) return false;
        return true;
    };

    long i = start;
    while (i < end) {
        const unichar c = s[i];
        // An "&" in last place cannot start a reference and is copied. The test also makes the
        // later read of s[i + 1] valid.
        if (c != '&' || i + 1 >= end) {
            put(c);
            ++i;
            continue;
        }

        // Fixed names, matched as prefixes.
        const long after = end - i - 1;
        unichar fixed = 0;
        long used = 0;
        // No word end is needed here: with standard set, "&ampere" becomes "&ere". "nbsp" and
        // "apos" are tried under any flags, which is why they convert even with onlyNumeric.
        if (after >= 4) {
            if (follows(i, "nbsp", 4))
                fixed = 0x00A0, used = 4;
            else if (follows(i, "apos", 4))
                fixed = '\'', used = 4;
            else if (standard && follows(i, "quot", 4))
                fixed = '"', used = 4;
        }
        if (!used && standard) {
            if (after >= 3 && follows(i, "amp", 3))
                fixed = '&', used = 3;
            else if (after >= 2 && follows(i, "lt", 2))
                fixed = '<', used = 2;
            else if (after >= 2 && follows(i, "gt", 2))
                fixed = '>', used = 2;
        }
        if (used) {
            put(fixed);
            i += 1 + used;
            if (i < end && s[i] == ';') ++i;
            continue;
        }

        unsigned value = 0;
        long next = 0;
        if (s[i + 1] == '#') {
            // A reference that fails here, such as "&#60;" without standard, drops to the end of
            // the loop body: its "&" is copied and the rest follows as plain text.
            if (parseNumericReference(s, i, end, &value, &next) &&
                (standard || !isMarkupCharacter(value))) {
                // A low surrogate that arrives here had no high surrogate reference directly
                // before it, since the pair branch below consumes both references at once.
                if (value == 0 || isLowSurrogate(value)) {
                    put(0xFFFD);
                } else if (value > 0xFFFF) {
                    // Five decimal digits: at least 7 units read, 2 written.
                    value -= 0x10000;
                    // Example: 66560 leaves 1024 after the subtraction, so the upper bits give
                    // 0xD801 and the lower ten bits 0xDC00.
                    put(unichar(0xD800 + (value >> 10)));
                    put(unichar(0xDC00 + (value & 0x3FF)));
                } else if (isHighSurrogate(value)) {
                    // Kept only as the first half of a pair of references,
                    // the form the numeric writer uses for such characters.
                    unsigned low = 0;
                    long afterLow = 0;
                    // "&#55357;&#56832;" gives 0xD83D and 0xDE00, the pair for U+1F600. When the
                    // second reference is no low surrogate, next still points at it, so it is read
                    // on its own in the next turn.
                    if (next < end && s[next] == '&' &&
                        parseNumericReference(s, next, end, &low, &afterLow) &&
                        isLowSurrogate(low)) {
                        put(unichar(value));
                        put(unichar(low));
                        next = afterLow;
                    } else {
                        put(0xFFFD);
                    }
                } else {
                    put(referencedUnit(value));
                }
                i = next;
                continue;
            }
        } else if (!onlyNumeric) {
            long k = i + 1;
            // Takes up to 7 units, one more than allowed, so that a longer word fails the length
            // test and does not match by its first 6 letters. Unlike the fixed names, a table name
            // has to fill the whole run: "&copyx" stays literal.
            while (k < end && k - i - 1 <= kMaxBodyLength && isInCharacterSetRep(alphaNum, s[k]))
                ++k;
            const long bodyLength = k - i - 1;
            if (bodyLength >= 2 && bodyLength <= kMaxBodyLength) {
                // Only ASCII names can match: reducing other units to their
                // low byte would turn foreign letters into wrong names.
                char name[kMaxBodyLength + 1];
                bool ascii = true;
                for (long m = 0; m < bodyLength; ++m) {
                    const unichar u = s[i + 1 + m];
                    ascii = ascii && u < 0x80;
                    name[m] = char(u);
                }
                name[bodyLength] = 0;
                const unichar found = ascii ? lookUpEntityName(name) : 0;
                if (found) {
                    put(found);
                    i = k;
                    if (i < end && s[i] == ';') ++i;
                    continue;
                }
            }
        }
        // Not a reference: the "&" stays and the scan goes on after it.
        put('&');
        // Only the "&" is passed over, so a reference starting right behind it, as in "&&eacute;",
        // is still found.
        ++i;
    }
    return long(out - destination);
}

// The result stays null until the first replacement and so doubles as the "changed" flag.
// Untouched stretches are copied in one piece: for "a<b" the replacement at index 1 appends "a"
// and "&lt;", and the tail "b" is added after the loop.
extern "C" QString stringByConvertingCharactersToEntities(const QString* string, bool high)
{
    if (!string || string->isEmpty()) return string ? *string : QString();
    const QString& self = *string;
    const qsizetype n = self.size();
    const QChar* s = self.constData();
    QString result;
    qsizetype copied = 0; // units of self already in result
    auto replace = [&](qsizetype i, const QString& with) {
        if (result.isNull()) result.reserve(n + n / 4 + 16);
        result.append(s + copied, i - copied);
        result.append(with);
        copied = i + 1;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const ushort c = s[i].unicode();
        // With high set, "&" itself is left alone, so references already in the text survive.
        // Without it each "&" is escaped, and a second run turns "&lt;" into "&amp;lt;".
        if (high) {
            if (c >= 128) replace(i, QStringLiteral("&#%1;").arg(c));
        } else {
            switch (c) {
            case '"':
                replace(i, QStringLiteral("&quot;"));
                break;
            case '&':
                replace(i, QStringLiteral("&amp;"));
                break;
            case '<':
                replace(i, QStringLiteral("&lt;"));
                break;
            case '>':
                replace(i, QStringLiteral("&gt;"));
                break;
            default:
                break;
            }
        }
    }
    if (result.isNull()) return self;
    result.append(s + copied, n - copied);
    return result;
}

namespace varno {

void initConversionTables()
{
    alphaNumCharacterSetRep();
    // Called only so that the static table gets built now; the returned reference is not needed.
    reverseTable();
}

QString stringByConvertingEntitiesToCharacters(const QString& self, bool standard,
                                               bool onlyNumericEntities, bool nonUmlauted)
{
    const qsizetype n = self.size();
    // Strings this short also skip the folding that nonUmlauted asks for.
    if (n < 4) return self;
    // This copy serves as both source and destination. Up to 256 units fit on the stack; longer
    // strings use the heap.
    QVarLengthArray<unichar, 256> buffer(n);
    std::memcpy(buffer.data(), self.constData(), size_t(n) * sizeof(unichar));
    const long written = convertEntities2Characters(buffer.data(), buffer.data(), 0, long(n),
                                                    standard, onlyNumericEntities, nonUmlauted);
    // Equal length alone proves nothing, since folding swaps units one for one, so the contents
    // are compared too. Returning self shares its data and saves an allocation.
    if (written == n && std::memcmp(buffer.data(), self.constData(), size_t(n) * 2) == 0)
        return self;
    return QString(reinterpret_cast<const QChar*>(buffer.data()), qsizetype(written));
}

QString stringByConvertingEntitiesToCharactersNonUmlauted(const QString& self, bool nonUmlauted)
{
    return stringByConvertingEntitiesToCharacters(self, true, false, nonUmlauted);
}

QString stringByConvertingStandardEntitiesToCharacters(const QString& self)
{
    const qsizetype n = self.size();
    // The shortest reference, "&lt;", has 4 units.
    if (n < 4) return self;
    const QChar* s = self.constData();
    QVarLengthArray<QChar, 256> buffer(n);
    QChar* out = buffer.data();
    bool changed = false;
    // Has no bound of its own: the index test on the semicolon ahead of each call already covers
    // the word.
    auto reads = [&](qsizetype at, const char* word) {
        for (qsizetype k = 0; word[k]; ++k)
            if (s[at + k] != QLatin1Char(word[k])) return false;
        return true;
    };
    for (qsizetype i = 0; i < n;) {
        if (s[i] == u'&') {
            QChar c;
            qsizetype used = 0;
            if (i + 5 < n && s[i + 5] == u';') {
                if (reads(i + 1, "quot")) c = u'"', used = 6;
            } else if (i + 4 < n && s[i + 4] == u';') {
                if (reads(i + 1, "amp")) c = u'&', used = 5;
            } else if (i + 3 < n && s[i + 3] == u';' && s[i + 2] == u't') {
                if (s[i + 1] == u'g')
                    c = u'>', used = 4;
                else if (s[i + 1] == u'l')
                    c = u'<', used = 4;
            }
            // The count includes "&" and the semicolon, so "&amp;" moves i by 5. The character
            // written is not looked at again, which leaves "&amp;lt;" as "&lt;".
            if (used) {
                *out++ = c;
                i += used;
                changed = true;
                continue;
            }
        }
        *out++ = s[i++];
    }
    if (!changed) return self;
    return QString(buffer.data(), qsizetype(out - buffer.data()));
}

// ASCII passes through, "&" and "<" included, so this does not escape markup. U+00E9 becomes
// "&eacute;". A unit without a usable name, a surrogate half among them, becomes a decimal
// reference of at most 5 digits, which just fits the reader's body limit.
QString stringByConvertingCharactersToEntities(const QString& self)
{
    if (self.isEmpty()) return self;
    const qsizetype n = self.size();
    // Strings of 2^30 units or more come back unconverted.
    if (n >= (qsizetype(1) << 30)) return self;
    QString result;
    result.reserve(n + n / 2);
    const QChar* s = self.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const ushort c = s[i].unicode();
        if (c < 128) {
            result.append(s[i]);
        } else if (const char* name = writableEntityName(c)) {
            result.append(QLatin1Char('&'));
            result.append(QLatin1StringView(name));
            result.append(QLatin1Char(';'));
        } else {
            result.append(QStringLiteral("&#%1;").arg(c));
        }
    }
    return result;
}

QString stringByConvertingCharactersToStandardEntities(const QString& self)
{
    // The leading :: names the extern "C" function, which takes a pointer and the flag, and not
    // the varno function of the same name.
    return ::stringByConvertingCharactersToEntities(&self, false);
}

QString stringByConvertingHighCharactersToEntities(const QString& self)
{
    return ::stringByConvertingCharactersToEntities(&self, true);
}

// Adds no surrounding quotes; the caller supplies them. As in the entity writer, a null result
// means that nothing has been escaped so far, and copied marks where the pending stretch begins.
QString stringByConvertingCharactersToJSON(const QString& self)
{
    const qsizetype n = self.size();
    const QChar* s = self.constData();
    QString result;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const ushort c = s[i].unicode();
        char escape = 0;
        switch (c) {
        case '\b':
            escape = 'b';
            break;
        case '\t':
            escape = 't';
            break;
        case '\n':
            escape = 'n';
            break;
        case '\f':
            escape = 'f';
            break;
        case '\r':
            escape = 'r';
            break;
        // These three escape as themselves. With "/" among them, "</b>" becomes "<\/b>", so "</"
        // does not occur in the output.
        case '"':
        case '/':
        case '\\':
            escape = char(c);
            break;
        default:
            // The continue belongs to the outer loop and leaves the unit in the pending stretch.
            // The break below it is reached by control characters without a short form, with
            // escape still 0.
            if (c >= 0x20) continue;
            break;
        }
        if (result.isNull()) result.reserve(n + 16);
        result.append(s + copied, i - copied);
        if (escape) {
            result.append(QLatin1Char('\\'));
            result.append(QLatin1Char(escape));
        } else {
            // Other control characters are not allowed raw in JSON.
            result.append(QStringLiteral("\\u%1").arg(c, 4, 16, QLatin1Char('0')));
        }
        copied = i + 1;
    }
    if (result.isNull()) return self;
    result.append(s + copied, n - copied);
    return result;
}

} // namespace varno
