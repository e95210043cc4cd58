/*
 * Resolves charset labels to CF-style encoding numbers and converts those numbers to and from
 * string encodings. A label is lower-cased and stripped of punctuation; its first run of digits is
 * looked up in a number table, and if that gives nothing, an ordered list of name rules decides,
 * with Mac labels handed on to a script table. The string-encoding entry points then check that a
 * converter exists and log labels they cannot serve. The reading variant puts a small override
 * table in front of the same lookup and replaces a few of its answers. The tables are constant, so
 * no call depends on an earlier one.
 */
#include "Classes/text/CharsetNames.h"

#include "Classes/text/StringTrimming.h"
#include "platform/Log.h"

#include <unicode/ucnv.h>

#include <climits>
#include <iterator>

using varno::StringEncoding;

namespace {

// A null pointer and a null QString count alike as nil. An empty but non-null string is not nil,
// so callers that care test for it separately.
bool isNil(const QString* s)
{
    return !s || s->isNull();
}

bool hasPrefix(const QString& key, const char* prefix)
{
    return key.startsWith(QLatin1String(prefix));
}

bool equals(const QString& key, const char* literal)
{
    const QString b = QLatin1String(literal);
    return equalStrings(&key, &b);
}

bool contains(const QString& key, const char* literal)
{
    const QString b = QLatin1String(literal);
    return containsSubstring(&key, &b);
}

// The decimal number that starts at the first ASCII digit, leading digits
// only; saturates at INT_MAX like the platform's intValue. -1 without digit.
long long leadingNumber(const QString& key)
{
    // The digits may start anywhere in the key: "iso88591" gives 88591 and "koi8r" gives 8. A
    // later group is ignored, so "iso2022jp1" gives 2022.
    qsizetype i = 0;
    while (i < key.size() && !(key[i] >= u'0' && key[i] <= u'9'))
        ++i;
    if (i >= key.size()) return -1;
    long long n = 0;
    for (; i < key.size() && key[i] >= u'0' && key[i] <= u'9'; ++i) {
        n = n * 10 + (key[i].unicode() - u'0');
        // Checked after each digit, so n is at most INT_MAX before the next multiplication and a
        // label with a very long run of digits cannot overflow the long long.
        if (n > INT_MAX) return INT_MAX;
    }
    return n;
}

// Pairs a number found in a label with its encoding. It serves both the code page table and the
// "latinN" names.
struct NumberRow {
    int number;
    CFStringEncoding encoding;
};

// DOS and Windows code pages, and the few other plain numbers.
constexpr NumberRow kCodePages[] = {
    {437, kTextEncodingDOSLatinUS},
    {737, kTextEncodingDOSGreek},
    {775, kTextEncodingDOSBalticRim},
    {850, kTextEncodingDOSLatin1},
    {851, kTextEncodingDOSGreek1},
    {852, kTextEncodingDOSLatin2},
    {855, kTextEncodingDOSCyrillic},
    {857, kTextEncodingDOSTurkish},
    {860, kTextEncodingDOSPortuguese},
    {861, kTextEncodingDOSIcelandic},
    {862, kTextEncodingDOSHebrew},
    {863, kTextEncodingDOSCanadianFrench},
    {864, kTextEncodingDOSArabic},
    {865, kTextEncodingDOSNordic},
    {866, kTextEncodingDOSRussian},
    {869, kTextEncodingDOSGreek2},
    {874, kTextEncodingDOSThai},
    {932, kTextEncodingDOSJapanese},
    {936, kTextEncodingDOSChineseSimplif},
    {949, kTextEncodingDOSKorean},
    {950, kTextEncodingDOSChineseTrad},
    {1250, kTextEncodingWindowsLatin2},
    {1251, kTextEncodingWindowsCyrillic},
    {1252, kTextEncodingWindowsLatin1},
    {1253, kTextEncodingWindowsGreek},
    {1254, kTextEncodingWindowsLatin5},
    {1255, kTextEncodingWindowsHebrew},
    {1256, kTextEncodingWindowsArabic},
    {1257, kTextEncodingWindowsBalticRim},
    {1258, kTextEncodingWindowsVietnamese},
    {1361, kTextEncodingWindowsKoreanJohab},
    // ISO 8859, written with and without the dash, and its common typos.
    {88591, kTextEncodingISOLatin1},
    {8591, kTextEncodingISOLatin1},
    {8859, kTextEncodingISOLatin1},
    {80591, kTextEncodingISOLatin1},
    {85591, kTextEncodingISOLatin1},
    {88191, kTextEncodingISOLatin1},
    {88391, kTextEncodingISOLatin1},
    {88581, kTextEncodingISOLatin1},
    {88611, kTextEncodingISOLatin1},
    {88691, kTextEncodingISOLatin1},
    {88791, kTextEncodingISOLatin1},
    {89091, kTextEncodingISOLatin1},
    {100591, kTextEncodingISOLatin1},
    {810091, kTextEncodingISOLatin1},
    {88592, kTextEncodingISOLatin2},
    {88582, kTextEncodingISOLatin2},
    {85922, kTextEncodingISOLatin2},
    {88593, kTextEncodingISOLatin3},
    {88594, kTextEncodingISOLatin4},
    {88595, kTextEncodingISOLatinCyrillic},
    {88596, kTextEncodingISOLatinArabic},
    {88597, kTextEncodingISOLatinGreek},
    {88598, kTextEncodingISOLatinHebrew},
    {88599, kTextEncodingISOLatin5},
    {89599, kTextEncodingISOLatin5},
    {885910, kTextEncodingISOLatin6},
    {885911, kTextEncodingISOLatinThai},
    {885913, kTextEncodingISOLatin7},
    {885914, kTextEncodingISOLatin8},
    {885915, kTextEncodingISOLatin9},
    {885916, kTextEncodingISOLatin10},
    {708, kTextEncodingISOLatinArabic},
    {646, kTextEncodingEUC_JP},
    {6461, kTextEncodingEUC_JP},
};

// Exact rows come first, then the range rule, then the 2022 family. An invalid result is not
// final: charset2CFStringEncoding goes on to the name rules, which is how "utf8" (8) and "big5"
// (5) are resolved.
CFStringEncoding encodingForNumber(long long n, const QString& key)
{
    for (const NumberRow& row : kCodePages)
        if (row.number == n) return row.encoding;
    // "iso-8859-1" run together with a stray digit group, e.g. 885121.
    if (n >= 885101 && n <= 885391 && n % 10 == 1) return kTextEncodingISOLatin1;
    // The variant digit follows "jp" and is therefore not part of n, so the whole key has to be
    // compared.
    if (n == 2022) {
        if (equals(key, "iso2022jp1")) return kTextEncodingISO_2022_JP_1;
        if (equals(key, "iso2022jp2")) return kTextEncodingISO_2022_JP_2;
        if (equals(key, "iso2022jp3")) return kTextEncodingISO_2022_JP_3;
        return kTextEncodingISO_2022_JP;
    }
    return kCFStringEncodingInvalidId;
}

// skip is the length of the prefix already matched. A bare "mac" leaves nothing, which macEncoding
// answers with MacRoman.
CFStringEncoding macEncodingOfRest(const QString& key, qsizetype skip)
{
    const QString rest = key.mid(skip);
    return macEncoding(&rest);
}

// The first matching rule wins, so the order matters: narrow names must stay above the broader
// prefixes and substrings that would also match them. The key must already be normalised, since
// the comparisons are case-sensitive.
CFStringEncoding encodingForName(const QString& key)
{
    // Labels with a listed code page, such as "windows1251", were answered by number before this
    // point; the prefix catches the remaining ones.
    if (hasPrefix(key, "windows")) return kTextEncodingWindowsLatin1;
    // The Mac rules return even when the script is unknown, so no later rule sees such a label.
    // They must precede the "latin" rule, or "macromanlatin1" would be taken for ISO Latin 1.
    if (hasPrefix(key, "mac")) return macEncodingOfRest(key, 3);
    if (hasPrefix(key, "xmac")) return macEncodingOfRest(key, 4);
    if (contains(key, "latin")) {
        // latin10 before latin1, which it contains.
        static constexpr NumberRow kLatin[] = {
            {10, kTextEncodingISOLatin10}, {1, kTextEncodingISOLatin1}, {2, kTextEncodingISOLatin2},
            {3, kTextEncodingISOLatin3},   {4, kTextEncodingISOLatin4}, {5, kTextEncodingISOLatin5},
            {6, kTextEncodingISOLatin6},   {7, kTextEncodingISOLatin7}, {8, kTextEncodingISOLatin8},
            {9, kTextEncodingISOLatin9},
        };
        for (const NumberRow& row : kLatin) {
            const QString name = QStringLiteral("latin%1").arg(row.number);
            if (containsSubstring(&key, &name)) return row.encoding;
        }
    }
    if (equals(key, "visual")) return kTextEncodingISOLatinHebrew;
    if (equals(key, "xkamcs") || equals(key, "kamcs") || equals(key, "kbkam"))
        return kCFStringEncodingKamenicky;
    // Must stay above the general "koi8" prefix rule, which would turn "koi8cs2" into KOI8-R.
    if (equals(key, "koi8cs2") || equals(key, "csn369103")) return kCFStringEncodingKOI8_CS2;
    if (equals(key, "usascii") || equals(key, "ascii") || contains(key, "utf7"))
        return kTextEncodingUS_ASCII;
    if (contains(key, "gb2312")) return kTextEncodingEUC_CN;
    if (hasPrefix(key, "gbk")) return kTextEncodingGBK_95;
    if (contains(key, "utf8") || contains(key, "uft8") || equals(key, "unicode"))
        return kTextEncodingUTF8;
    // Matches the labels with a byte order too, so "utf16be" and "utf16le" both give plain UTF-16
    // here; kReadingLabels tells them apart.
    if (contains(key, "utf16")) return kTextEncodingUTF16;
    if (contains(key, "shiftj") || contains(key, "sjis")) return kTextEncodingShiftJIS;
    if (hasPrefix(key, "koi8")) return kTextEncodingKOI8_R;
    if (contains(key, "big5")) return kTextEncodingBig5;
    if (contains(key, "euckr")) return kTextEncodingEUC_KR;
    if (contains(key, "eucj")) return kTextEncodingEUC_JP;
    if (contains(key, "euccn")) return kTextEncodingEUC_CN;
    if (contains(key, "euctw")) return kTextEncodingEUC_TW;
    if (equals(key, "ksc56011987") || equals(key, "ksc560187")) return kTextEncodingKSC_5601_87;
    if (hasPrefix(key, "ksc560192")) return kTextEncodingKSC_5601_92_Johab;
    // The callers' length test applies to the raw label, so a plain "en" is rejected before it
    // gets here, while a quoted one passes and is reduced to "en".
    if (equals(key, "en") || equals(key, "enus") || equals(key, "engb")) return kTextEncodingUTF8;
    if (equals(key, "none")) return kTextEncodingUS_ASCII;
    return kCFStringEncodingInvalidId;
}

struct MacScript {
    const char* name;
    CFStringEncoding encoding;
};

// Names as they stand once "mac" or "xmac" is cut off, which is why "macintosh" appears as
// "intosh". They are compared whole, unlike the substring rules in macEncoding.
constexpr MacScript kMacScripts[] = {
    {"roman", 0},     {"osroman", 0},   {"intosh", 0},      {"romanlatin1", 0xA04},
    {"japanese", 1},  {"korean", 3},    {"arabic", 4},      {"hebrew", 5},
    {"greek", 6},     {"cyrillic", 7},  {"devanagari", 9},  {"gurmukhi", 10},
    {"gujarati", 11}, {"oriya", 12},    {"bengali", 13},    {"tamil", 14},
    {"telugu", 15},   {"kannada", 16},  {"malayalam", 17},  {"sinhalese", 18},
    {"burmese", 19},  {"khmer", 20},    {"thai", 21},       {"laotian", 22},
    {"georgian", 23}, {"armenian", 24}, {"tibetan", 26},    {"mongolian", 27},
    {"ethiopic", 28}, {"ce", 29},       {"vietnamese", 30}, {"extarabic", 31},
    {"turkish", 35},  {"croatian", 36}, {"icelandic", 37},  {"romanian", 38},
    {"celtic", 39},   {"gaelic", 40},   {"farsi", 0x8C},    {"ukrainian", 0x98},
    {"inuit", 0xEC},
};

// Labels that say "pick one yourself" or are stray punctuation: not worth a
// log line.
bool isSilentLabel(const QString* label)
{
    // The nil test has to come first: stringEncodingOfLabel dereferences the label for its log
    // line only when this function returns false.
    if (isNil(label) || label->isEmpty()) return true;
    if (label->compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) return true;
    if (label->size() == 1) {
        const QChar c = label->at(0);
        return c == u'/' || c == u'0' || c == u'<' || c == u'>';
    }
    return false;
}

StringEncoding stringEncodingOfLabel(CFStringEncoding cf, const QString* label)
{
    // Needs its own case because kSmallNumbers pairs the Shift JIS string encoding with
    // DOSJapanese. Without it, this encoding would come out as a number with the high bit set.
    if (cf == kTextEncodingShiftJIS) return kStringEncodingShiftJIS;
    if (cf == kCFStringEncodingKamenicky) return kStringEncodingKamenicky;
    if (cf == kCFStringEncodingKOI8_CS2) return kStringEncodingKOI8_CS2;
    // A recognised label is still refused when its converter does not open, and it is then logged
    // like an unknown one.
    if (cf != kCFStringEncodingInvalidId && varno::isCFStringEncodingAvailable(cf)) {
        const StringEncoding ns = varno::stringEncodingForCFStringEncoding(cf);
        if (ns != kStringEncodingInvalid) return ns;
    }
    if (!isSilentLabel(label))
        platform::log(QStringLiteral("Unknown/Unsupported encoding: %1").arg(*label));
    return kStringEncodingInvalid;
}

// Where a browser reads a label otherwise than the table answers, so that
// text is read as its writer saw it. Labels are normalised as for the table.
struct ReadingLabel {
    const char* key;
    CFStringEncoding encoding;
};

// Keys are in normalised form. The ordinary lookup would answer these differently: "windows31j"
// would fall to the "windows" prefix and become Windows Latin 1, "koi8u" would become KOI8-R, and
// "gb18030" and "tis620" would not be found.
constexpr ReadingLabel kReadingLabels[] = {
    {"windows31j", kTextEncodingDOSJapanese},
    {"gb18030", kTextEncodingGB_18030_2000},
    {"tis620", kTextEncodingDOSThai},
    {"koi8u", kTextEncodingKOI8_U},
    {"big5hkscs", kTextEncodingBig5_HKSCS_1999},
    {"utf16be", kTextEncodingUTF16BE},
    {"utf16le", kTextEncodingUTF16LE},
};

CFStringEncoding readingEncodingOfLabel(const QString* label)
{
    if (isNil(label) || label->size() <= 2) return kCFStringEncodingInvalidId;
    QString key = label->toLower();
    // Must strip the same characters as charset2CFStringEncoding, so that both lookups see the
    // same key.
    varno::removeCharactersOfString(key, QStringLiteral("-_ '\"."));
    for (const ReadingLabel& row : kReadingLabels)
        if (key == QLatin1String(row.key)) return row.encoding;
    // Takes the raw label, as the function normalises it itself. For example, "ISO-8859-1" becomes
    // "iso88591", the number 88591 gives ISO Latin 1, and the switch turns that into Windows Latin
    // 1.
    const CFStringEncoding cf = charset2CFStringEncoding(label);
    switch (cf) {
    case kTextEncodingEUC_CN:
        // Pages labelled GB 2312 hold GBK characters; GBK reads EUC-CN alike.
        return kTextEncodingGBK_95;
    case kTextEncodingISOLatin1:
    case kTextEncodingUS_ASCII:
        // Their bytes 0x80-0x9F are the Windows characters in practice.
        return kTextEncodingWindowsLatin1;
    default:
        return cf;
    }
}

} // namespace

extern "C" {

bool equalStrings(const QString* a, const QString* b)
{
    if (isNil(a) || isNil(b) || a->size() != b->size()) return false;
    // The sizes are equal by now, so one empty string means that both are.
    if (a->isEmpty()) return true;
    return *a == *b;
}

bool containsSubstring(const QString* a, const QString* b)
{
    if (isNil(a) || isNil(b) || a->isEmpty()) return false;
    // The explicit test for an empty b is needed because QString::contains reports an empty string
    // as found.
    if (b->size() < a->size()) return !b->isEmpty() && a->contains(*b, Qt::CaseSensitive);
    if (b->size() == a->size()) return *a == *b;
    return false;
}

// Expects lower-case text, as the comparisons are case-sensitive. The table needs an exact match,
// while the Chinese and Central European names are found as substrings, so "chinesesimplified"
// matches "chinesesimp".
CFStringEncoding macEncoding(const QString* name)
{
    if (isNil(name) || name->isEmpty()) return kTextEncodingMacRoman;
    for (const MacScript& script : kMacScripts)
        if (*name == QLatin1String(script.name)) return script.encoding;
    if (name->contains(QLatin1String("chinesetrad"))) return kTextEncodingMacChineseTrad;
    if (name->contains(QLatin1String("chinesesimp"))) return kTextEncodingMacChineseSimp;
    if (name->contains(QLatin1String("centraleur"))) return kTextEncodingMacCentralEurRoman;
    return kCFStringEncodingInvalidId;
}

CFStringEncoding charset2CFStringEncoding(const QString* label)
{
    // Measured before normalising. A longer label made up only of stripped characters, such as
    // "---", leaves an empty key, which has no number, matches no name rule and ends as invalid.
    if (isNil(label) || label->size() <= 2) return kCFStringEncodingInvalidId;
    QString key = label->toLower();
    varno::removeCharactersOfString(key, QStringLiteral("-_ '\"."));
    const long long n = leadingNumber(key);
    // The number takes precedence over the name: "Windows-1251" becomes "windows1251" and is
    // settled by 1251. "UTF-8" yields 8, which has no row, and falls through to the names.
    if (n >= 0) {
        const CFStringEncoding byNumber = encodingForNumber(n, key);
        if (byNumber != kCFStringEncodingInvalidId) return byNumber;
    }
    return encodingForName(key);
}

// The original label is passed along so that the log shows it as it was written, not normalised.
StringEncoding charset2NSStringEncoding(const QString* label)
{
    return stringEncodingOfLabel(charset2CFStringEncoding(label), label);
}

} // extern "C"

namespace varno {

CFStringEncoding CFEncodingFromName(const QString& self)
{
    return charset2CFStringEncoding(&self);
}

StringEncoding NSEncodingFromName(const QString& self)
{
    return charset2NSStringEncoding(&self);
}

// Shares the conversion and logging of NSEncodingFromName; only the lookup of the CF-style number
// differs.
StringEncoding readingEncodingFromName(const QString& self)
{
    return stringEncodingOfLabel(readingEncodingOfLabel(&self), &self);
}

namespace {

// One row serves both directions, so a value repeated in either column would make the later row
// unreachable from that side.
struct SmallNumber {
    StringEncoding ns;
    CFStringEncoding cf;
};

// The string encodings that have numbers of their own.
constexpr SmallNumber kSmallNumbers[] = {
    {kStringEncodingASCII, kTextEncodingUS_ASCII},
    {kStringEncodingNEXTSTEP, kTextEncodingNextStepLatin},
    {kStringEncodingJapaneseEUC, kTextEncodingEUC_JP},
    {kStringEncodingUTF8, kTextEncodingUTF8},
    {kStringEncodingISOLatin1, kTextEncodingISOLatin1},
    {kStringEncodingSymbol, kTextEncodingMacSymbol},
    {kStringEncodingNonLossyASCII, 0x0BFF},
    {kStringEncodingShiftJIS, kTextEncodingDOSJapanese},
    {kStringEncodingISOLatin2, kTextEncodingISOLatin2},
    {kStringEncodingUnicode, kTextEncodingUTF16},
    {kStringEncodingWindowsCP1251, kTextEncodingWindowsCyrillic},
    {kStringEncodingWindowsCP1252, kTextEncodingWindowsLatin1},
    {kStringEncodingWindowsCP1253, kTextEncodingWindowsGreek},
    {kStringEncodingWindowsCP1254, kTextEncodingWindowsLatin5},
    {kStringEncodingWindowsCP1250, kTextEncodingWindowsLatin2},
    {kStringEncodingISO2022JP, kTextEncodingISO_2022_JP},
    {kStringEncodingMacOSRoman, kTextEncodingMacRoman},
    {kStringEncodingKamenicky, kCFStringEncodingKamenicky},
    {kStringEncodingKOI8_CS2, kCFStringEncodingKOI8_CS2},
};

} // namespace

StringEncoding stringEncodingForCFStringEncoding(CFStringEncoding encoding)
{
    if (encoding == kCFStringEncodingInvalidId) return kStringEncodingInvalid;
    for (const SmallNumber& row : kSmallNumbers)
        if (row.cf == encoding) return row.ns;
    // The high bit marks a CF-style number carried inside a string encoding: Mac Greek, 6, becomes
    // 0x80000006.
    return 0x80000000u | encoding;
}

CFStringEncoding cfStringEncodingForStringEncoding(StringEncoding encoding)
{
    for (const SmallNumber& row : kSmallNumbers)
        if (row.ns == encoding) return row.cf;
    // The upper bound keeps out the two private Czech numbers and the invalid value, which also
    // have the high bit set. The private ones were already matched in the table. Otherwise the bit
    // is removed again, so 0x80000006 gives 6.
    if ((encoding & 0x80000000u) && encoding < 0xFFFFFFF0u) return encoding & 0x7FFFFFFFu;
    return kCFStringEncodingInvalidId;
}

bool isCFStringEncodingAvailable(CFStringEncoding encoding)
{
    // These numbers are the library's own, so they are answered before the ICU name lookup.
    if (encoding == kCFStringEncodingKamenicky || encoding == kCFStringEncodingKOI8_CS2)
        return true;
    const char* name = icuConverterNameForTextEncoding(encoding);
    if (!name) return false;
    // ICU functions do nothing when handed an error code that already signals failure, so it must
    // start as U_ZERO_ERROR.
    UErrorCode err = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &err);
    if (U_FAILURE(err)) return false;
    // The converter was opened only as a probe and must be closed here. On failure there is
    // nothing to close.
    ucnv_close(converter);
    return true;
}

} // namespace varno
