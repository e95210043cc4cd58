/*
 * Compares, tests and folds UTF-16 text one unit at a time, mostly by looking units up in tables
 * indexed by the unit's value. The C functions pass their arguments to a few shared workers: one
 * orders two buffers, another compares just the units that belong to a character set. The QString
 * functions add their own rules for null text, lengths and ranges, then use Qt's case folding, the
 * tables or ICU. A table getter may return null, and what happens then differs from function to
 * function. Copying normal forms run the in-place version on a copy or map the units through a
 * table.
 */
#include "Classes/text/StringComparison.h"

#include <QtCore/QStringView>
#include <QtCore/QVarLengthArray>

#include <unicode/ustring.h>

namespace {

inline const unichar* unitsOf(const QString& s)
{
    // constData() never detaches, unlike utf16() on raw-data strings.
    return reinterpret_cast<const unichar*>(s.constData());
}

// Widens a byte as a signed 8-bit number: 0x80..0xFF become U+FF80..U+FFFF.
inline unichar widen(char c)
{
    // The cast to signed char comes first because plain char is unsigned on some platforms; there
    // 0xE9 would widen to U+00E9 instead of U+FFE9.
    return unichar(qint16(static_cast<signed char>(c)));
}

// The maps are passed by type, so the one comparison loop is compiled separately for each pairing
// and needs no call through a pointer per unit.
struct Identity {
    unichar operator()(unichar c) const { return c; }
};
struct ThroughTable {
    const unichar* table;
    unichar operator()(unichar c) const { return table[c]; }
};
struct WidenedByte {
    unichar operator()(char c) const { return widen(c); }
};
// A byte from 0x80 up reads the far end of the table (0xE9 reads entry 0xFFE9), so the table has
// to cover all 65536 units.
struct WidenedByteThroughTable {
    const unichar* table;
    unichar operator()(char c) const { return table[widen(c)]; }
};

// The first pair that differs after mapping decides, then the lengths: "abc" against "abd" gives
// -1, "ab" against "abcd" gives -2. Callers may rely on the sign and on zero; the size of the
// result mixes two meanings.
template <typename A, typename B, typename MapA, typename MapB>
long compareBuffers(const A* chars1, long length1, const B* chars2, long length2, MapA mapA,
                    MapB mapB)
{
    // A null buffer or a negative length counts as empty text, so it sorts before any text that
    // has units.
    if (!chars1 || length1 < 0) length1 = 0;
    if (!chars2 || length2 < 0) length2 = 0;
    const long n = length1 < length2 ? length1 : length2;
    for (long i = 0; i < n; ++i) {
        const unichar a = mapA(chars1[i]);
        const unichar b = mapB(chars2[i]);
        // Units rank by their UTF-16 value, not by code point: a surrogate pair (from 0xD800)
        // sorts before U+FF01 although its character has the higher code point.
        if (a != b) return long(a) - long(b);
    }
    return length1 - length2;
}

// The one worker of the rep-restricted comparisons. For a prefix test, a is
// the text and b the prefix.
bool compareOverRep(const unichar* a, long na, const unichar* b, long nb,
                    const CharacterSetRep* rep, bool noCase, bool prefix)
{
    if (!a || na < 0) na = 0;
    if (!b || nb < 0) nb = 0;
    // Two empty texts match even without a set, which is why this test stands before the one for a
    // null rep.
    if (na == 0 && nb == 0) return true;
    if (!rep) return false;
    const unichar* upper = nullptr;
    if (noCase) {
        upper = initUpperCharsTable();
        // Without the upper-case table the answer is false, not a case-sensitive comparison as in
        // the fastCaseInsensitive functions.
        if (!upper) return false;
    }
    // i walks a and j walks b, each skipping units outside the set. With a set of digits, "1-2"
    // and "12" match: '1' pairs with '1', '-' is skipped, '2' pairs with '2', and nothing is left
    // over.
    long j = 0;
    for (long i = 0; i < na; ++i) {
        const unichar ua = a[i];
        // Membership is tested on the raw unit, before upper-casing. With a set of lower-case
        // letters alone, 'A' is skipped and does not pair with 'a' even when noCase is set.
        if (!isInCharacterSetRep(rep, ua)) continue;
        while (j < nb && !isInCharacterSetRep(rep, b[j]))
            ++j;
        // a still has a member unit but b has run out: enough for a prefix, a difference for
        // equality. It follows that a prefix without any member unit matches every text.
        if (j == nb) return prefix;
        const unichar ub = b[j++];
        if (upper ? upper[ua] != upper[ub] : ua != ub) return false;
    }
    // a is used up. A member unit left in b means the texts differ or the text is shorter than the
    // prefix, so both modes fail.
    for (; j < nb; ++j)
        if (isInCharacterSetRep(rep, b[j])) return false;
    return true;
}

bool compareStringsOverRep(const QString& a, const QString& b, const CharacterSetRep* rep,
                           bool noCase, bool prefix)
{
    return compareOverRep(unitsOf(a), long(a.size()), unitsOf(b), long(b.size()), rep, noCase,
                          prefix);
}

// Units [from, from + n) of self and all of string, pairwise through map.
template <typename Map> bool unitsEqual(const unichar* a, const unichar* b, qsizetype n, Map map)
{
    // The caller has made sure that both buffers hold n units. Identical units are equal under any
    // map, so the map is applied just to pairs that differ.
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i] && map(a[i]) != map(b[i])) return false;
    return true;
}

bool rangeInside(const QString& self, Range range)
{
    // The end is checked by subtraction because location + length could overflow. The test of
    // location against the size comes first and keeps the difference from going negative. A zero
    // length at the very end is inside.
    return range.location >= 0 && range.length >= 0 && range.location <= self.size() &&
           range.length <= self.size() - range.location;
}

// Mapping through toAscii / toUpperAscii / toLowerAscii, read from the
// diacritic table so that a whole text costs one table read per unit.
struct AsciiMap {
    const unichar* umlauts;
    unichar operator()(unichar c) const
    {
        const unichar u = umlauts[c];
        // Replacing with a space instead of dropping the unit keeps the number of units, which the
        // pairwise comparison and the in-place mapping depend on.
        return u < 0x80 ? u : unichar(0x20);
    }
};
// Units without an ASCII form all become a space, so in a comparison they equal each other and a
// real space.
struct UpperAsciiMap {
    const unichar* umlauts;
    unichar operator()(unichar c) const
    {
        const unichar u = umlauts[c];
        if (u > 0x7F) return 0x20;
        return (u >= 'a' && u <= 'z') ? unichar(u - 0x20) : u;
    }
};
struct LowerAsciiMap {
    const unichar* umlauts;
    unichar operator()(unichar c) const
    {
        const unichar u = umlauts[c];
        if (u > 0x7F) return 0x20;
        return (u >= 'A' && u <= 'Z') ? unichar(u + 0x20) : u;
    }
};

// A new, empty, non-null string that shares no data with any other.
QString newEmptyString()
{
    // Reserving gives the string a buffer of its own; that is what makes it non-null while its
    // size stays 0.
    QString s;
    s.reserve(1);
    return s;
}

// Maps every unit of text. Returns text itself when no unit changes, so an
// unchanged text costs no allocation; otherwise writes into text's buffer
// when it owns it alone, or into a fresh copy.
template <typename Map> QString mapEveryUnit(QString text, Map map)
{
    const qsizetype n = text.size();
    const unichar* src = unitsOf(text);
    for (qsizetype i = 0; i < n; ++i) {
        const unichar m = map(src[i]);
        if (m == src[i]) continue;
        // data() may move the text to a new buffer, so src must not be read from here on; the loop
        // below reads through dst. The units before i map to themselves and stay as they are.
        QChar* dst = text.data(); // detaches only when shared
        dst[i] = QChar(m);
        for (qsizetype k = i + 1; k < n; ++k)
            dst[k] = QChar(map(dst[k].unicode()));
        return text;
    }
    return text;
}

// Merges a letter and its combining mark into one unit where such a unit exists ("e" + U+0301
// becomes U+00E9), so that a table lookup per unit sees the accented letter as a whole.
QString composed(const QString& self)
{
    return self.normalized(QString::NormalizationForm_C);
}

// Null or empty text gives a non-null empty string, even when the table is missing; the order of
// the two tests decides that. Other text without a table gives null.
template <typename Map>
QString mappedCopy(const QString& self, bool compose, const unichar* table, Map map)
{
    if (self.isEmpty()) return newEmptyString();
    if (!table) return QString();
    // Callers build map before the table is checked. That works because a map reads its table when
    // it is applied, which happens no earlier than here.
    return mapEveryUnit(compose ? composed(self) : self, map);
}

// For an unknown form *qtForm is left unset, so the caller must look at the result before using
// it.
bool toQtForm(int form, QString::NormalizationForm* qtForm)
{
    switch (form) {
    case varno::NormalizationFormD:
        *qtForm = QString::NormalizationForm_D;
        return true;
    case varno::NormalizationFormKD:
        *qtForm = QString::NormalizationForm_KD;
        return true;
    case varno::NormalizationFormC:
        *qtForm = QString::NormalizationForm_C;
        return true;
    case varno::NormalizationFormKC:
        *qtForm = QString::NormalizationForm_KC;
        return true;
    }
    return false;
}

} // namespace

// --- C functions ------------------------------------------------------------

extern "C" {

long fastCompareUnichars(const unichar* chars1, long length1, const unichar* chars2, long length2)
{
    return compareBuffers(chars1, length1, chars2, length2, Identity{}, Identity{});
}

// Bytes are widened with their sign, so just the ASCII ones equal the unit of the same number:
// byte 0xE9 compares as U+FFE9 and does not match U+00E9.
long fastCompareUnicharsWithChars(const unichar* chars1, long length1, const char* chars2,
                                  long length2)
{
    return compareBuffers(chars1, length1, chars2, length2, Identity{}, WidenedByte{});
}

// Has its own loop because the bytes are compared as signed numbers without widening to units:
// 0xE9 is -23 and sorts before 'A' (65). In fastCompareUnicharsWithChars the same byte counts as
// 0xFFE9 and sorts after it.
long fastCompareChars(const char* chars1, long length1, const char* chars2, long length2)
{
    if (!chars1 || length1 < 0) length1 = 0;
    if (!chars2 || length2 < 0) length2 = 0;
    const long n = length1 < length2 ? length1 : length2;
    for (long i = 0; i < n; ++i) {
        const int a = static_cast<signed char>(chars1[i]);
        const int b = static_cast<signed char>(chars2[i]);
        if (a != b) return long(a) - long(b);
    }
    return length1 - length2;
}

long fastCaseInsensitiveCompareUnichars(const unichar* chars1, long length1, const unichar* chars2,
                                        long length2)
{
    const unichar* upper = initUpperCharsTable();
    // Without the table the comparison still gives an order, but a case-sensitive one.
    if (!upper) return fastCompareUnichars(chars1, length1, chars2, length2);
    return compareBuffers(chars1, length1, chars2, length2, ThroughTable{upper},
                          ThroughTable{upper});
}

long fastCaseInsensitiveCompareUnicharsWithChars(const unichar* chars1, long length1,
                                                 const char* chars2, long length2)
{
    const unichar* upper = initUpperCharsTable();
    if (!upper) return fastCompareUnicharsWithChars(chars1, length1, chars2, length2);
    return compareBuffers(chars1, length1, chars2, length2, ThroughTable{upper},
                          WidenedByteThroughTable{upper});
}

long fastCaseInsensitiveCompareChars(const char* chars1, long length1, const char* chars2,
                                     long length2)
{
    const unichar* upper = initUpperCharsTable();
    if (!upper)
        return compareBuffers(chars1, length1, chars2, length2, WidenedByte{}, WidenedByte{});
    return compareBuffers(chars1, length1, chars2, length2, WidenedByteThroughTable{upper},
                          WidenedByteThroughTable{upper});
}

bool equalCharsOfCharacterSetRep(const unichar* chars1, long length1, const unichar* chars2,
                                 long length2, const CharacterSetRep* rep)
{
    // The last two arguments are noCase and prefix. The eight functions from here on differ in
    // these flags and in taking buffers or strings.
    return compareOverRep(chars1, length1, chars2, length2, rep, false, false);
}

bool equalCharsNoCaseOfCharacterSetRep(const unichar* chars1, long length1, const unichar* chars2,
                                       long length2, const CharacterSetRep* rep)
{
    return compareOverRep(chars1, length1, chars2, length2, rep, true, false);
}

bool hasPrefixCharsOfCharacterSetRep(const unichar* chars, long length, const unichar* prefix,
                                     long prefixLength, const CharacterSetRep* rep)
{
    // The order of the arguments matters in the prefix tests: the text comes first, the prefix
    // second.
    return compareOverRep(chars, length, prefix, prefixLength, rep, false, true);
}

bool hasPrefixCharsNoCaseOfCharacterSetRep(const unichar* chars, long length, const unichar* prefix,
                                           long prefixLength, const CharacterSetRep* rep)
{
    return compareOverRep(chars, length, prefix, prefixLength, rep, true, true);
}

bool equalStringsUsingCharacterSetRep(const QString& string1, const QString& string2,
                                      const CharacterSetRep* rep)
{
    return compareStringsOverRep(string1, string2, rep, false, false);
}

bool equalStringsNoCaseUsingCharacterSetRep(const QString& string1, const QString& string2,
                                            const CharacterSetRep* rep)
{
    return compareStringsOverRep(string1, string2, rep, true, false);
}

bool hasPrefixUsingCharacterSetRep(const QString& string, const QString& prefix,
                                   const CharacterSetRep* rep)
{
    return compareStringsOverRep(string, prefix, rep, false, true);
}

bool hasPrefixNoCaseUsingCharacterSetRep(const QString& string, const QString& prefix,
                                         const CharacterSetRep* rep)
{
    return compareStringsOverRep(string, prefix, rep, true, true);
}

} // extern "C"

namespace varno {

long compareCharacters(const unichar* chars1, long length1, const unichar* chars2, long length2)
{
    return fastCompareUnichars(chars1, length1, chars2, length2);
}

long caseInsensitiveCompareCharacters(const unichar* chars1, long length1, const unichar* chars2,
                                      long length2)
{
    return fastCaseInsensitiveCompareUnichars(chars1, length1, chars2, length2);
}

// --- Emptiness and equality -------------------------------------------------

bool isStringEmpty(const QString& string)
{
    return string.isEmpty();
}

bool isStringNotEmpty(const QString& string)
{
    return !string.isEmpty();
}

// Null equals nothing, not even another null, while two non-null empty strings are equal. Texts of
// different length are rejected before any folding.
bool isEqualToStringNoCase(const QString& self, const QString& string)
{
    if (self.isNull() || string.isNull() || self.size() != string.size()) return false;
    if (self.isEmpty()) return true;
    return QStringView(self).compare(QStringView(string), Qt::CaseInsensitive) == 0;
}

// An empty prefix gives false here, whereas the prefix tests over a character set accept one.
bool hasPrefixNoCase(const QString& self, const QString& prefix)
{
    if (self.isNull() || prefix.isEmpty() || self.size() < prefix.size()) return false;
    return QStringView(self)
               .left(prefix.size())
               .compare(QStringView(prefix), Qt::CaseInsensitive) == 0;
}

bool hasSuffixNoCase(const QString& self, const QString& suffix)
{
    if (self.isNull() || suffix.isEmpty() || self.size() < suffix.size()) return false;
    return QStringView(self)
               .right(suffix.size())
               .compare(QStringView(suffix), Qt::CaseInsensitive) == 0;
}

// An empty string equals a range of length 0 before the range is checked, so {100, 0} matches ""
// even in a text of five units. For other lengths a range outside self gives false.
static bool rangeEquals(const QString& self, Range range, const QString& string,
                        Qt::CaseSensitivity cs)
{
    if (string.size() != range.length) return false;
    if (range.length == 0) return true;
    if (!rangeInside(self, range)) return false;
    return QStringView(self).mid(range.location, range.length).compare(QStringView(string), cs) ==
           0;
}

bool rangeIsEqualTo(const QString& self, Range range, const QString& string)
{
    return rangeEquals(self, range, string, Qt::CaseSensitive);
}

bool rangeIsEqualToNoCase(const QString& self, Range range, const QString& string)
{
    return rangeEquals(self, range, string, Qt::CaseInsensitive);
}

// Units are paired without composing first: "e" + U+0301 has two units and U+00E9 has one, so the
// length test already makes them differ.
bool isNonUmlautedEqualToStringNoCase(const QString& self, const QString& string)
{
    if (self.isNull() || string.isNull() || self.size() != string.size()) return false;
    const unichar* table = initUpperUmlautsCharsTable();
    if (!table) return false;
    return unitsEqual(unitsOf(self), unitsOf(string), self.size(), ThroughTable{table});
}

bool rangeIsNonUmlautedEqualToNoCase(const QString& self, Range range, const QString& string)
{
    // Stricter than rangeIsEqualTo: null strings and ranges outside self fail even when the length
    // is 0. The check must precede the pointer arithmetic below.
    if (self.isNull() || string.isNull() || string.size() != range.length ||
        !rangeInside(self, range))
        return false;
    const unichar* table = initUpperUmlautsCharsTable();
    if (!table) return false;
    return unitsEqual(unitsOf(self) + range.location, unitsOf(string), string.size(),
                      ThroughTable{table});
}

// Does not compose, unlike asciiString, so two texts can have the same ASCII form and still
// compare as different here.
bool isAsciiEqualToStringNoCase(const QString& self, const QString& string)
{
    if (self.isNull() || string.isNull() || self.size() != string.size()) return false;
    const unichar* umlauts = initUmlautsCharsTable();
    if (!umlauts) return false;
    return unitsEqual(unitsOf(self), unitsOf(string), self.size(), UpperAsciiMap{umlauts});
}

bool rangeIsAsciiEqualToNoCase(const QString& self, Range range, const QString& string)
{
    if (self.isNull() || string.isNull() || string.size() != range.length ||
        !rangeInside(self, range))
        return false;
    const unichar* umlauts = initUmlautsCharsTable();
    if (!umlauts) return false;
    return unitsEqual(unitsOf(self) + range.location, unitsOf(string), string.size(),
                      UpperAsciiMap{umlauts});
}

// A text already has the table's form when the table maps each of its units to itself; the first
// unit that changes ends the search.
static bool someUnitDiffers(const QString& self, const unichar* table)
{
    const unichar* units = unitsOf(self);
    for (qsizetype i = 0, n = self.size(); i < n; ++i)
        if (table[units[i]] != units[i]) return true;
    return false;
}

bool isUmlautedString(const QString& self)
{
    const unichar* table = initUmlautsCharsTable();
    return table && someUnitDiffers(self, table);
}

// Text that the table leaves alone passes, the empty text included, so one string can be both
// upper and lower case. A missing table gives true here and in isLowerCaseString, but false in
// isUmlautedString.
bool isUpperCaseString(const QString& self)
{
    const unichar* table = initUpperCharsTable();
    return !table || !someUnitDiffers(self, table);
}

bool isLowerCaseString(const QString& self)
{
    const unichar* table = initLowerCharsTable();
    return !table || !someUnitDiffers(self, table);
}

// --- Lists of strings -------------------------------------------------------

static qint64 indexOfEqual(const QStringList& self, const QString& string, Qt::CaseSensitivity cs)
{
    // An empty search string is reported as not found even if the list holds an empty element.
    // Among duplicates the lowest index is returned.
    if (string.isEmpty()) return kNotFound;
    for (qsizetype i = 0, n = self.size(); i < n; ++i) {
        const QString& element = self.at(i);
        if (element.size() == string.size() &&
            QStringView(element).compare(QStringView(string), cs) == 0)
            return i;
    }
    return kNotFound;
}

bool containsString(const QStringList& self, const QString& string)
{
    return indexOfEqual(self, string, Qt::CaseSensitive) != kNotFound;
}

bool containsStringNoCase(const QStringList& self, const QString& string)
{
    return indexOfEqual(self, string, Qt::CaseInsensitive) != kNotFound;
}

qint64 indexOfStringEqualTo(const QStringList& self, const QString& string)
{
    return indexOfEqual(self, string, Qt::CaseSensitive);
}

qint64 indexOfStringEqualToNoCase(const QStringList& self, const QString& string)
{
    return indexOfEqual(self, string, Qt::CaseInsensitive);
}

// --- Normal forms -----------------------------------------------------------

QString normalizedString(const QString& self, int form)
{
    // The copy shares its data with self until normalizeString assigns a new text to it, so self
    // stays untouched. An unknown form gives the text back unchanged.
    QString result = self;
    normalizeString(result, form);
    return result;
}

QString normalizedUppercaseString(const QString& self)
{
    QString result = self;
    normalizeUppercaseString(result);
    return result;
}

QString normalizedLowercaseString(const QString& self)
{
    QString result = self;
    normalizeLowercaseString(result);
    return result;
}

QString fixedAndNormalizedString(const QString& self)
{
    QString result = self;
    fixAndNormalizeString(result);
    return result;
}

// The text is not composed, so a combining mark is looked up as a unit of its own. The
// NormalizedString variants below compose first and may therefore return fewer units than self
// has.
QString nonUmlautedString(const QString& self)
{
    const unichar* t = initUmlautsCharsTable();
    return mappedCopy(self, false, t, ThroughTable{t});
}

QString uppercaseNonUmlautedString(const QString& self)
{
    const unichar* t = initUpperUmlautsCharsTable();
    return mappedCopy(self, false, t, ThroughTable{t});
}

QString lowercaseNonUmlautedString(const QString& self)
{
    const unichar* t = initLowerUmlautsCharsTable();
    return mappedCopy(self, false, t, ThroughTable{t});
}

QString nonUmlautedNormalizedString(const QString& self)
{
    const unichar* t = initUmlautsCharsTable();
    return mappedCopy(self, true, t, ThroughTable{t});
}

QString uppercaseNonUmlautedNormalizedString(const QString& self)
{
    const unichar* t = initUpperUmlautsCharsTable();
    return mappedCopy(self, true, t, ThroughTable{t});
}

QString lowercaseNonUmlautedNormalizedString(const QString& self)
{
    const unichar* t = initLowerUmlautsCharsTable();
    return mappedCopy(self, true, t, ThroughTable{t});
}

// The result holds nothing above 0x7F and has as many units as the composed text.
QString asciiString(const QString& self)
{
    const unichar* t = initUmlautsCharsTable();
    return mappedCopy(self, true, t, AsciiMap{t});
}

QString uppercaseAsciiString(const QString& self)
{
    const unichar* t = initUmlautsCharsTable();
    return mappedCopy(self, true, t, UpperAsciiMap{t});
}

QString lowercaseAsciiString(const QString& self)
{
    const unichar* t = initUmlautsCharsTable();
    return mappedCopy(self, true, t, LowerAsciiMap{t});
}

QString caseInsensitiveStringByRemovingNonAlphaNumericCharacters(const QString& self)
{
    if (self.isEmpty()) return self;
    const CharacterSetRep* rep = alphaNumCharacterSetRep();
    const unichar* upper = initUpperCharsTable();
    // If the set or the table is missing, the text comes back as it is, neither filtered nor
    // upper-cased.
    if (!rep || !upper) return self;
    const unichar* src = unitsOf(self);
    const qsizetype n = self.size();
    // Each unit yields at most one, so n places are enough.
    QVarLengthArray<QChar, 256> kept(n);
    qsizetype count = 0;
    bool changed = false;
    for (qsizetype i = 0; i < n; ++i) {
        const unichar c = src[i];
        // The set is asked about the original unit, not its upper-case form. With letters and
        // digits in the set, "a-1" gives "A1".
        if (!isInCharacterSetRep(rep, c)) {
            changed = true;
            continue;
        }
        const unichar u = upper[c];
        changed |= u != c;
        kept[count++] = QChar(u);
    }
    // Nothing was dropped or altered, so the shared text is returned without an allocation.
    if (!changed) return self;
    if (count == 0) return emptyString;
    return QString(kept.constData(), count);
}

// --- In place ---------------------------------------------------------------

void normalizeString(QString& self, int form)
{
    QString::NormalizationForm qtForm;
    if (self.isEmpty() || !toQtForm(form, &qtForm)) return;
    // Qt checks the form first and hands back the shared text when it holds.
    self = self.normalized(qtForm);
}

void normalizeUppercaseString(QString& self)
{
    if (self.isEmpty()) return;
    // toUpper can lengthen the text ("ß" becomes "SS"), unlike the table-driven functions, which
    // keep one unit for one unit.
    self = composed(self).toUpper();
}

void normalizeLowercaseString(QString& self)
{
    if (self.isEmpty()) return;
    self = composed(self).toLower();
}

void uppercase(QString& self)
{
    // Moving self lets Qt convert in the existing buffer when no other string shares it; the
    // assignment then gives self its text back. The text is not composed here.
    if (!self.isEmpty()) self = std::move(self).toUpper();
}

void lowercase(QString& self)
{
    if (!self.isEmpty()) self = std::move(self).toLower();
}

// Title-cases each word and lower-cases the rest of it: "hello WORLD" becomes "Hello World".
void capitalize(QString& self)
{
    if (self.isEmpty()) return;
    const UChar* src = reinterpret_cast<const UChar*>(self.constData());
    const int32_t length = int32_t(self.size());
    QVarLengthArray<UChar, 256> out(length);
    UErrorCode status = U_ZERO_ERROR;
    // No break iterator: ICU's word boundaries of the root locale.
    int32_t needed =
        u_strToTitle(out.data(), int32_t(out.size()), src, length, nullptr, "", &status);
    // Title-casing can lengthen the text, as "ß" becomes "Ss". ICU then reports the length it
    // needs, and the second call has room for it. status must be reset first, because ICU
    // functions return at once when it holds an error.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(needed);
        status = U_ZERO_ERROR;
        needed = u_strToTitle(out.data(), int32_t(out.size()), src, length, nullptr, "", &status);
    }
    // When the result exactly fills the buffer, ICU sets a warning about the missing terminator.
    // U_FAILURE does not count warnings, and the length is passed on explicitly, so no terminator
    // is needed.
    if (U_FAILURE(status)) return;
    // An unchanged text keeps its buffer, shared or not.
    if (needed == length && std::equal(out.constData(), out.constData() + length, src)) return;
    self = QString(reinterpret_cast<const QChar*>(out.constData()), needed);
}

void fixAndNormalizeString(QString& self)
{
    if (self.isEmpty()) return;
    const unichar* src = unitsOf(self);
    for (qsizetype i = 0, n = self.size(); i < n; ++i) {
        const unichar c = src[i];
        // The test looks at single units, so both halves of a valid surrogate pair match and the
        // pair becomes two spaces. Of the private-use range U+E000..U+F8FF, the part below U+F400
        // is kept.
        if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0xF400 && c <= 0xF8FF)) {
            QChar* dst = self.data(); // detaches only when shared
            for (qsizetype k = i; k < n; ++k) {
                const unichar d = dst[k].unicode();
                if ((d >= 0xD800 && d <= 0xDFFF) || (d >= 0xF400 && d <= 0xF8FF))
                    dst[k] = QChar(0x20);
            }
            // The inner loop has handled the rest of the text, and src may point to the old buffer
            // after data(), so the outer loop must not go on.
            break;
        }
    }
    // Composing comes last, since it may change the length and the replacement above works unit
    // for unit.
    normalizeString(self, NormalizationFormC);
}

// Removes each U+FFFE together with the line breaks directly after it: "exam", U+FFFE, CR, LF,
// "ple" becomes "example". Line breaks elsewhere stay, and a text without the mark is not touched.
void joinHyphenatedWords(QString& self)
{
    constexpr char16_t kHyphenMark = 0xFFFE;
    qsizetype i = self.indexOf(QChar(kHyphenMark));
    if (i < 0) return;
    QString joined;
    joined.reserve(self.size());
    qsizetype from = 0;
    while (i >= 0) {
        joined.append(QStringView(self).mid(from, i - from));
        // from is the start of the text not yet copied. In the example the mark is at 4, so from
        // starts at 5 and moves past CR and LF to 7.
        from = i + 1;
        while (from < self.size() &&
               (self.at(from) == u'\r' || self.at(from) == u'\n' || self.at(from) == QChar(0x2028)))
            ++from;
        i = self.indexOf(QChar(kHyphenMark), from);
    }
    // Copies what follows the last mark; nothing is added when the text ends with the mark or its
    // line breaks.
    joined.append(QStringView(self).mid(from));
    self = joined;
}

} // namespace varno
