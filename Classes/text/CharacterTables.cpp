/*
 * Builds bitmap sets and mapping tables over single UTF-16 units from ICU's character data, and
 * converts text between UTF-16 and UTF-8 or from other encodings. Sets, tables and the shared pair
 * of UTF-8 converters are made on first request and then kept; tables are built from sets, and the
 * combined tables from two simpler ones. The single-unit mappers look a unit up in a table or
 * compute on the result of such a lookup. UTF-8 conversions share the converter pair under a lock,
 * other encodings open a converter for each call, and both run through the same piecewise loop.
 */
#include "Classes/text/CharacterTables.h"

#include "Classes/text/TextEncodings.h"
#include "platform/Log.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <new>

namespace {

// A value built once, on first request, and kept for the life of the process.
// The build runs under the slot's own mutex, so two threads never build the
// same value; afterwards a request is one acquire load. A failed build (null)
// leaves the slot empty and the next request tries again, which is why this
// is not std::call_once.
template <typename T> struct OnceSlot {
    // Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
    // finished contents behind it.
    std::atomic<const T*> value{nullptr};
    std::mutex mutex;

    // The slot never frees the result, so build must hand over something that can live as long as
    // the process. It runs with this slot's mutex held: it may call get on other slots, as the
    // table builders do, but reaching its own slot again would lock the same mutex twice.
    template <typename Build> const T* get(Build build)
    {
        if (const T* v = value.load(std::memory_order_acquire)) return v;
        std::lock_guard<std::mutex> lock(mutex);
        // Another thread may have finished the build while this one waited. The mutex already
        // orders the memory, so a relaxed load is enough.
        if (const T* v = value.load(std::memory_order_relaxed)) return v;
        const T* v = build();
        if (v) value.store(v, std::memory_order_release);
        return v;
    }
};

// How many of the coming calls of allocateArray are to fail on purpose.
std::atomic<int> s_allocationFailures{0};

// The elements are uninitialised, so the caller has to fill all of them before publishing the
// array. Null is returned after a log line that names the requester.
template <typename T> T* allocateArray(size_t count, const char* what)
{
    int pending = s_allocationFailures.load();
    // Takes one failure from the counter without letting it drop below 0. A failed exchange
    // reloads pending, so the loop ends with a value above 0 when this call has claimed a failure,
    // or with 0 when it may allocate. From a counter of 2, two calls fail and the third goes
    // ahead.
    while (pending > 0 && !s_allocationFailures.compare_exchange_weak(pending, pending - 1)) {
    }
    T* p = pending > 0 ? nullptr : new (std::nothrow) T[count];
    if (!p) platform::log(QStringLiteral("%1: out of memory").arg(QLatin1String(what)));
    return p;
}

// ---- Character sets ---------------------------------------------------------

// The standard sets by their general categories.
enum class UnitSet { Letters, Upper, Lower, Digits, AlphaNum, Space, White };

bool isMember(UnitSet set, unichar c)
{
    // The category becomes a single bit, so one AND tests it against several categories at once.
    const uint32_t category = U_MASK(u_charType(c));
    switch (set) {
    case UnitSet::Letters:
        return category & (U_GC_L_MASK | U_GC_M_MASK);
    // Titlecase letters such as U+01C5 count as upper case, which is also what lets
    // initLowerCharsTable map them.
    case UnitSet::Upper:
        return category & (U_GC_LU_MASK | U_GC_LT_MASK);
    case UnitSet::Lower:
        return category & U_GC_LL_MASK;
    case UnitSet::Digits:
        return category & U_GC_ND_MASK;
    case UnitSet::AlphaNum:
        // All number categories count here, not just decimal digits: U+00BD is a member of this
        // set but not of Digits.
        return category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK);
    case UnitSet::Space:
        // The tab is a control character by category, so the space separator mask does not cover
        // it.
        return (category & U_GC_ZS_MASK) || c == 0x0009;
    case UnitSet::White:
        // The separator mask covers spaces and the line and paragraph separators. Line feed to
        // carriage return and U+0085 are control characters and need their own tests; the tab is
        // not a member here.
        return (category & U_GC_Z_MASK) || (c >= 0x000A && c <= 0x000D) || c == 0x0085;
    }
    return false;
}

const CharacterSetRep* buildRep(const char* name, UnitSet set, std::initializer_list<unichar> added)
{
    CharacterSetRep* rep = allocateArray<CharacterSetRep>(kCharacterSetRepSize, name);
    if (!rep) return nullptr;
    fillCharacterSetRep(rep, [set](unichar c) { return isMember(set, c); });
    // The bit for a unit is in byte c / 8 at position c % 8: U+00A0 is byte 20, bit 0, and U+FEFF
    // is byte 8159, bit 7. Adding a unit that is already a member changes nothing.
    for (unichar c : added)
        rep[c >> 3] |= (unsigned char)(1u << (c & 7));
    return rep;
}

OnceSlot<CharacterSetRep> s_emptyRep, s_whiteRep, s_spaceRep, s_upperRep, s_lowerRep, s_digitRep,
    s_alphaNumRep, s_alphaRep;

// ---- Translation tables -----------------------------------------------------

// Entry c is map(c) for the members of the rep whose mapping is exactly one
// unit; every other unit maps to itself. ICU is asked only for members.
template <typename Map>
const unichar* buildTable(const char* name, const CharacterSetRep* members, Map map)
{
    // A set that could not be built makes the table fail too. The null leaves the table's slot
    // empty, so a later request tries both again.
    if (!members) return nullptr;
    unichar* table = allocateArray<unichar>(kCharsTableSize, name);
    if (!table) return nullptr;
    for (int c = 0; c < kCharsTableSize; ++c) {
        // The identity goes in first, so a non-member or a refused mapping needs no further
        // handling.
        table[c] = unichar(c);
        if (!isInCharacterSetRep(members, unichar(c))) continue;
        UChar mapped;
        if (map(UChar(c), mapped)) table[c] = unichar(mapped);
    }
    return table;
}

// Canonical decomposition with the non-spacing marks dropped; letters
// without a decomposition (ø, đ, ł) keep their own form.
bool foldDiacritics(const UNormalizer2* nfd, UChar c, UChar& result)
{
    UChar decomposed[32];
    UErrorCode err = U_ZERO_ERROR;
    const int32_t length = unorm2_normalize(nfd, &c, 1, decomposed, 32, &err);
    if (U_FAILURE(err)) return false;
    int32_t kept = 0;
    UChar32 last = 0;
    // U16_NEXT moves i on by itself, by two units for a surrogate pair.
    for (int32_t i = 0; i < length;) {
        UChar32 cp;
        U16_NEXT(decomposed, i, length, cp);
        if (u_charType(cp) == U_NON_SPACING_MARK) continue;
        kept += U16_LENGTH(cp);
        last = cp;
    }
    // A table entry holds one unit, so only such a result is accepted. U+00E9 becomes e and
    // U+0301, the mark is dropped and e remains. A Hangul syllable leaves two or three letters and
    // a lone non-spacing mark leaves nothing, so both keep their own form.
    if (kept != 1) return false;
    result = UChar(last);
    return true;
}

// Full case mappings of the root locale, kept only when one unit long.
bool mapCase(bool upper, UChar c, UChar& result)
{
    UChar mapped[8];
    UErrorCode err = U_ZERO_ERROR;
    const int32_t length =
        upper ? u_strToUpper(mapped, 8, &c, 1, "", &err) : u_strToLower(mapped, 8, &c, 1, "", &err);
    // A longer mapping cannot be stored in one entry: ß in upper case is SS, two units, so ß stays
    // ß in the table.
    if (U_FAILURE(err) || length != 1) return false;
    result = mapped[0];
    return true;
}

// Chains two tables, diacritics first and case second: for U+00E9 the umlauts entry is e, and the
// upper case entry of e is E. If either source is missing, nothing is allocated.
const unichar* buildDerivedTable(const char* name, const unichar* source, const unichar* umlauts)
{
    if (!source || !umlauts) return nullptr;
    unichar* table = allocateArray<unichar>(kCharsTableSize, name);
    if (!table) return nullptr;
    for (int c = 0; c < kCharsTableSize; ++c)
        table[c] = source[umlauts[c]];
    return table;
}

OnceSlot<unichar> s_umlautsTable, s_upperTable, s_lowerTable, s_upperUmlautsTable,
    s_lowerUmlautsTable;

// The bounds are idempotent values, so a plain atomic cache suffices.
std::atomic<unichar> s_firstAlpha{0};
// In both bounds 0 means not found yet. U+0000 is not a letter, so it cannot be mistaken for a
// result.
std::atomic<unichar> s_lastAlpha{0};

// ---- Converters -------------------------------------------------------------

// The two shared converters keep state between their reset and the
// conversion, so s_sharedConverterUse lets one thread at a time use them.
// Conversions from other encodings open their own converter and need no lock.
struct SharedConverters {
    UConverter* utf8ToUnicode;
    UConverter* unicodeToUtf8;
};
OnceSlot<SharedConverters> s_sharedConverters;
std::mutex s_sharedConverterUse;

// ICU refuses spans longer than this in one call; longer texts go in pieces.
constexpr long kIcuSpanLimit = 0x3FFFFFFF;
// The most source or target elements passed to ICU in one call. Lowering it makes short texts take
// the piecewise path as well.
std::atomic<long> s_chunkLimit{kIcuSpanLimit};

// A converter that stops at malformed or unmappable input instead of
// substituting, so such input is reported.
UConverter* openStrictConverter(const char* name, UErrorCode& err)
{
    // On failure the result is null and err keeps ICU's reason for the caller's log line. On
    // success the converter belongs to the caller.
    err = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &err);
    if (U_FAILURE(err)) return nullptr;
    err = U_ZERO_ERROR; // drop warnings such as an ambiguous alias
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) {
        // The caller gets only null and could not close the converter itself.
        ucnv_close(converter);
        return nullptr;
    }
    return converter;
}

const SharedConverters* sharedConverters()
{
    return s_sharedConverters.get([]() -> const SharedConverters* {
        UErrorCode err = U_ZERO_ERROR;
        UConverter* toUnicode = openStrictConverter("UTF-8", err);
        // The second open is tried only after the first succeeded, so err describes the call that
        // failed. If both succeed and only the struct cannot be allocated, err holds no failure
        // and the message says out of memory.
        UConverter* toUtf8 = toUnicode ? openStrictConverter("UTF-8", err) : nullptr;
        SharedConverters* shared =
            toUtf8 ? new (std::nothrow) SharedConverters{toUnicode, toUtf8} : nullptr;
        if (!shared) {
            platform::log(
                QStringLiteral("initUnicodeConverters: cannot make the UTF-8 converters (%1)")
                    .arg(QLatin1String(U_FAILURE(err) ? u_errorName(err) : "out of memory")));
            // Nothing is kept after a partial failure, so whichever converter did open is closed
            // before the next attempt opens new ones.
            if (toUnicode) ucnv_close(toUnicode);
            if (toUtf8) ucnv_close(toUtf8);
        }
        return shared;
    });
}

int statusForError(UErrorCode err)
{
    switch (err) {
    case U_BUFFER_OVERFLOW_ERROR:
        return kTextConversionOutputBufferFull;
    case U_INVALID_CHAR_FOUND:
        return kTextConversionUndefinedElement;
    case U_ILLEGAL_ARGUMENT_ERROR:
        return kTextConversionBadArgument;
    default: // illegal or truncated sequences, bad escapes
        return kTextConversionMalformedInput;
    }
}

// A null buffer is accepted as long as its count is 0. runConversion relies on this check having
// been made for its source and target.
bool badArguments(const void* in, long inCount, const void* out, long capacity)
{
    return inCount < 0 || capacity < 0 || (!in && inCount > 0) || (!out && capacity > 0);
}

// Runs one whole conversion through ucnv_toUnicode or ucnv_fromUnicode,
// piece by piece when the spans exceed the chunk limit. On failure the
// target holds what was converted before the converter stopped.
template <typename Source, typename Target, typename Convert>
int runConversion(UConverter* converter, const Source* source, long sourceCount, Target* target,
                  long capacity, long* written, Convert convert)
{
    // Stands in for a null target, which comes only with a capacity of 0. ICU then gets a real
    // pointer, but begin equals toEnd and nothing is written to it.
    Target spare;
    Target* const begin = target ? target : &spare;
    Target* to = begin;
    Target* const toEnd = begin + capacity;
    const Source* from = source;
    const Source* const fromEnd = source + sourceCount;
    // Read once, so that all pieces of one conversion use the same limit.
    const long chunk = s_chunkLimit.load(std::memory_order_relaxed);

    int status = kTextConversionOK;
    for (;;) {
        // The remaining distance is compared first, because from + chunk could point past the end
        // of the buffer. Ten ASCII bytes with a chunk of 4 and enough room go through in rounds of
        // 4, 4 and 2.
        const Source* fromLimit = fromEnd - from > chunk ? from + chunk : fromEnd;
        Target* toLimit = toEnd - to > chunk ? to + chunk : toEnd;
        // Only the last source piece flushes. A character split between two pieces waits in the
        // converter for its remaining bytes, whereas one cut off at the real end is reported as an
        // error.
        const UBool flush = fromLimit == fromEnd;
        // ICU functions return at once when the code passed in is already a failure, so each round
        // needs a fresh one.
        UErrorCode err = U_ZERO_ERROR;
        convert(converter, &to, toLimit, &from, fromLimit, flush, &err);
        // Only the current target piece is full. ICU has moved from and to forward and holds any
        // output that did not fit, so the next round resumes exactly there. An overflow at toEnd
        // is a real one and falls through to the failure below.
        if (err == U_BUFFER_OVERFLOW_ERROR && toLimit != toEnd)
            continue; // the rest of the buffer takes the next piece
        if (U_FAILURE(err)) {
            status = statusForError(err);
            break;
        }
        // The last source piece was flushed without an error, so the source is used up and its
        // output complete.
        if (flush) break;
    }
    *written = long(to - begin);
    return status;
}

// A full buffer can end in half a character; the count covers whole ones only.
int runToUnicode(UConverter* converter, const char* bytes, long byteCount, unichar* out,
                 long capacityUnits, long* unitsWritten)
{
    // The shared converter may still hold half a character or pending output from an earlier call
    // that stopped early, which would otherwise end up in this text.
    ucnv_resetToUnicode(converter);
    const int status = runConversion(
        converter, bytes, byteCount, reinterpret_cast<UChar*>(out), capacityUnits, unitsWritten,
        [](UConverter* c, UChar** to, UChar* toLimit, const char** from, const char* fromLimit,
           UBool flush, UErrorCode* err) {
            ucnv_toUnicode(c, to, toLimit, from, fromLimit, nullptr, flush, err);
        });
    // If the last unit is the first half of a surrogate pair, its partner did not fit. U+1F600
    // with room for one unit therefore gives a count of 0; the unit stays in the buffer but is not
    // counted.
    if (status == kTextConversionOutputBufferFull && *unitsWritten > 0 &&
        U16_IS_LEAD(out[*unitsWritten - 1]))
        --*unitsWritten;
    return status;
}

int runFromUnicode(UConverter* converter, const unichar* units, long unitCount, char* out,
                   long capacityBytes, long* bytesWritten)
{
    // Drops leftovers of an earlier call, as in runToUnicode. The trimming below reads the output
    // as UTF-8, so this function must be given a UTF-8 converter.
    ucnv_resetFromUnicode(converter);
    const int status =
        runConversion(converter, reinterpret_cast<const UChar*>(units), unitCount, out,
                      capacityBytes, bytesWritten,
                      [](UConverter* c, char** to, char* toLimit, const UChar** from,
                         const UChar* fromLimit, UBool flush, UErrorCode* err) {
                          ucnv_fromUnicode(c, to, toLimit, from, fromLimit, nullptr, flush, err);
                      });
    if (status == kTextConversionOutputBufferFull && *bytesWritten > 0) {
        // Back off to the start of the last sequence unless it is complete.
        const auto* bytes = reinterpret_cast<const unsigned char*>(out);
        long start = *bytesWritten - 1;
        // Continuation bytes have the top bits 10, so this walks back to the lead byte of the last
        // sequence.
        while (start > 0 && (bytes[start] & 0xC0) == 0x80)
            --start;
        const unsigned lead = bytes[start];
        // The lead byte tells the length of its sequence. The euro sign is E2 82 AC: with room for
        // two bytes start is 0, needed is 3 and only 2 are there, so the count drops to 0. A
        // complete last sequence stays counted.
        const long needed = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (*bytesWritten - start < needed) *bytesWritten = start;
    }
    return status;
}

QString hexEncoding(uint32_t encoding)
{
    return QStringLiteral("0x%1").arg(encoding, 8, 16, QLatin1Char('0'));
}

// Host-order Unicode has no fixed byte order on disk: a leading byte-order
// mark decides (and is consumed), otherwise the host order holds.
const char* converterNameForInput(uint32_t encoding, const char* bytes, long byteCount)
{
    const char* name = icuConverterNameForTextEncoding(encoding);
    const uint32_t base = textEncodingBase(encoding);
    // Only bases from 0x0100 to 0x01FF go on to the byte-order check; for other bases, or without
    // a name, the lookup result is final.
    if (!name || base < 0x0100 || base > 0x01FF) return name;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    switch (textEncodingFormat(encoding)) {
    case kUnicode16BitFormat:
        // The length is tested first, so a text shorter than the mark is not read past its end.
        // ICU's plain UTF-16 converter takes the byte order from the mark and leaves the mark out
        // of its output.
        if (byteCount >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)))
            return "UTF-16";
        break;
    case kUnicode32BitFormat:
        // FF FE 00 00 also begins like the 16-bit mark; the two are not confused because the
        // format of the encoding has already chosen the case.
        if (byteCount >= 4 && ((b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) ||
                               (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0)))
            return "UTF-32";
        break;
    }
    return name;
}

} // namespace

extern "C" {

// ---- Reps -------------------------------------------------------------------

const CharacterSetRep* emptyCharacterSetRep(void)
{
    return s_emptyRep.get([]() -> const CharacterSetRep* {
        CharacterSetRep* rep =
            allocateArray<CharacterSetRep>(kCharacterSetRepSize, "emptyCharacterSetRep");
        if (rep) std::memset(rep, 0, kCharacterSetRepSize);
        return rep;
    });
}

const CharacterSetRep* whiteCharacterSetRep(void)
{
    return s_whiteRep.get([] {
        // U+0000, U+0003, the tab, U+FFFC and U+FEFF are members only through this list. The
        // others already pass the White test.
        return buildRep("whiteCharacterSetRep", UnitSet::White,
                        {0x0000, 0x000C, 0x000A, 0x000D, 0x2028, 0x2029, 0x0003, 0xFFFC, 0x0009,
                         0xFEFF, 0x00A0});
    });
}

const CharacterSetRep* spaceCharacterSetRep(void)
{
    return s_spaceRep.get([] {
        // Only U+0000 is new here, as the Space test already accepts the tab.
        return buildRep("spaceCharacterSetRep", UnitSet::Space, {0x0000, 0x0009});
    });
}

const CharacterSetRep* upperCharacterSetRep(void)
{
    return s_upperRep.get([] { return buildRep("upperCharacterSetRep", UnitSet::Upper, {}); });
}

const CharacterSetRep* lowerCharacterSetRep(void)
{
    return s_lowerRep.get([] { return buildRep("lowerCharacterSetRep", UnitSet::Lower, {}); });
}

const CharacterSetRep* digitCharacterSetRep(void)
{
    return s_digitRep.get([] { return buildRep("digitCharacterSetRep", UnitSet::Digits, {}); });
}

const CharacterSetRep* alphaNumCharacterSetRep(void)
{
    return s_alphaNumRep.get(
        [] { return buildRep("alphaNumCharacterSetRep", UnitSet::AlphaNum, {}); });
}

const CharacterSetRep* alphaCharacterSetRep(void)
{
    return s_alphaRep.get([] { return buildRep("alphaCharacterSetRep", UnitSet::Letters, {}); });
}

// ---- Tables -----------------------------------------------------------------

const unichar* initUmlautsCharsTable(void)
{
    return s_umlautsTable.get([]() -> const unichar* {
        UErrorCode err = U_ZERO_ERROR;
        const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
        if (U_FAILURE(err)) {
            platform::log(QStringLiteral("initUmlautsCharsTable: no decomposition data (%1)")
                              .arg(QLatin1String(u_errorName(err))));
            return nullptr;
        }
        // The letter set includes marks, so a combining accent is looked up too; it folds to
        // nothing and therefore maps to itself.
        return buildTable("initUmlautsCharsTable", alphaCharacterSetRep(),
                          [nfd](UChar c, UChar& r) { return foldDiacritics(nfd, c, r); });
    });
}

const unichar* initUpperCharsTable(void)
{
    return s_upperTable.get([] {
        // Only members of the lower case set are mapped, so titlecase U+01C5 stays as it is
        // although it has an upper case form.
        return buildTable("initUpperCharsTable", lowerCharacterSetRep(),
                          [](UChar c, UChar& r) { return mapCase(true, c, r); });
    });
}

const unichar* initLowerCharsTable(void)
{
    return s_lowerTable.get([] {
        return buildTable("initLowerCharsTable", upperCharacterSetRep(),
                          [](UChar c, UChar& r) { return mapCase(false, c, r); });
    });
}

const unichar* initUpperUmlautsCharsTable(void)
{
    return s_upperUmlautsTable.get([] {
        // Builders take the mutexes of other slots while holding their own, always from combined
        // table to simple table to set. A set builder that asked for a table would break this
        // order and could deadlock.
        const unichar* upper = initUpperCharsTable();
        return buildDerivedTable("initUpperUmlautsCharsTable", upper, initUmlautsCharsTable());
    });
}

const unichar* initLowerUmlautsCharsTable(void)
{
    return s_lowerUmlautsTable.get([] {
        const unichar* lower = initLowerCharsTable();
        return buildDerivedTable("initLowerUmlautsCharsTable", lower, initUmlautsCharsTable());
    });
}

// ---- Single-unit mappers ----------------------------------------------------
// Should a table be missing (no memory), a unit maps to itself.

unichar umlautsToAscii(unichar c)
{
    const unichar* table = initUmlautsCharsTable();
    return table ? table[c] : c;
}

// A unit still outside ASCII after folding becomes a space: U+00E9 gives e, while ß and the euro
// sign give a space.
unichar toAscii(unichar c)
{
    const unichar u = umlautsToAscii(c);
    return u < 0x80 ? u : unichar(0x20);
}

unichar toLowerAscii(unichar c)
{
    const unichar u = umlautsToAscii(c);
    if (u > 0x7F) return 0x20;
    // After folding only A to Z can still need a change, so fixed arithmetic does it without a
    // case table: U+00C9 becomes E and then e.
    return (u >= 'A' && u <= 'Z') ? unichar(u + ('a' - 'A')) : u;
}

unichar toUpperAscii(unichar c)
{
    const unichar u = umlautsToAscii(c);
    if (u > 0x7F) return 0x20;
    return (u >= 'a' && u <= 'z') ? unichar(u - ('a' - 'A')) : u;
}

unichar toUpper(unichar c)
{
    const unichar* table = initUpperCharsTable();
    return table ? table[c] : c;
}

unichar toLower(unichar c)
{
    const unichar* table = initLowerCharsTable();
    return table ? table[c] : c;
}

// Unlike toUpperAscii this keeps units outside ASCII, so the result can be above 0x7F: ø has no
// decomposition and becomes Ø, not a space.
unichar umlautsToUpperAscii(unichar c)
{
    const unichar* table = initUpperUmlautsCharsTable();
    return table ? table[c] : c;
}

unichar umlautsToLowerAscii(unichar c)
{
    const unichar* table = initLowerUmlautsCharsTable();
    return table ? table[c] : c;
}

// ---- Letter bounds ----------------------------------------------------------

unichar firstAlphaCharacter(void)
{
    if (const unichar cached = s_firstAlpha.load(std::memory_order_relaxed)) return cached;
    const CharacterSetRep* rep = alphaCharacterSetRep();
    // The 0 is returned but not cached, so a later call tries the set again.
    if (!rep) return 0;
    // Goes up from the lowest byte and bit, skipping empty bytes, so the first hit is the smallest
    // member. For A, byte 8 and bit 1 give 8 * 8 + 1 = 65.
    for (int byte = 0; byte < kCharacterSetRepSize; ++byte) {
        if (!rep[byte]) continue;
        for (int bit = 0; bit < 8; ++bit) {
            if (rep[byte] & (1u << bit)) {
                const unichar found = unichar(byte * 8 + bit);
                s_firstAlpha.store(found, std::memory_order_relaxed);
                return found;
            }
        }
    }
    return 0;
}

unichar lastAlphaCharacter(void)
{
    if (const unichar cached = s_lastAlpha.load(std::memory_order_relaxed)) return cached;
    const CharacterSetRep* rep = alphaCharacterSetRep();
    if (!rep) return 0;
    // The same search from the top byte and bit 7 downwards, so the first hit is the largest
    // member.
    for (int byte = kCharacterSetRepSize - 1; byte >= 0; --byte) {
        if (!rep[byte]) continue;
        for (int bit = 7; bit >= 0; --bit) {
            if (rep[byte] & (1u << bit)) {
                const unichar found = unichar(byte * 8 + bit);
                s_lastAlpha.store(found, std::memory_order_relaxed);
                return found;
            }
        }
    }
    return 0;
}

// ---- Converters -------------------------------------------------------------

void initUnicodeConverters(void)
{
    // The result can be ignored: a failure has been logged, and the conversions ask for the pair
    // again themselves. Calling this beforehand only moves the cost of opening the converters.
    sharedConverters();
}

// Adds a log line to the counting form when it fails. The count goes only to the log, so a caller
// that needs to know how much of out was filled uses convertUTF8ToUnicodeCounting.
int convertUTF8ToUnicode(const char* bytes, long byteCount, unichar* out, long capacityUnits)
{
    long written = 0;
    const int status = convertUTF8ToUnicodeCounting(bytes, byteCount, out, capacityUnits, &written);
    if (status != kTextConversionOK)
        platform::log(QStringLiteral("convertUTF8ToUnicode: status %1 after %2 units (%3 bytes in, "
                                     "room for %4 units)")
                          .arg(status)
                          .arg(written)
                          .arg(byteCount)
                          .arg(capacityUnits));
    return status;
}

int convertUnicodeToUTF8(const unichar* units, long unitCount, char* out, long capacityBytes)
{
    long written = 0;
    const int status = convertUnicodeToUTF8Counting(units, unitCount, out, capacityBytes, &written);
    if (status != kTextConversionOK)
        platform::log(QStringLiteral("convertUnicodeToUTF8: status %1 after %2 bytes (%3 units in, "
                                     "room for %4 bytes)")
                          .arg(status)
                          .arg(written)
                          .arg(unitCount)
                          .arg(capacityBytes));
    return status;
}

bool convertEncodingToUnicode(const char* bytes, long byteCount, uint32_t encoding, unichar* out,
                              long capacityUnits, long* unitsWritten)
{
    long written = 0;
    bool ok = false;
    const char* name = converterNameForInput(encoding, bytes, byteCount);
    // The encoding is checked before the buffers, so an encoding without a converter fails even
    // for empty input.
    if (!name) {
        platform::log(QStringLiteral("convertEncodingToUnicode: no converter for text encoding %1")
                          .arg(hexEncoding(encoding)));
    } else if (badArguments(bytes, byteCount, out, capacityUnits)) {
        platform::log(QStringLiteral("convertEncodingToUnicode: invalid buffer (%1 bytes, room for "
                                     "%2 units)")
                          .arg(byteCount)
                          .arg(capacityUnits));
    } else if (byteCount == 0) {
        // Empty input succeeds with a count of 0 and opens no converter.
        ok = true;
    } else {
        UErrorCode err = U_ZERO_ERROR;
        UConverter* converter = openStrictConverter(name, err);
        if (!converter) {
            platform::log(QStringLiteral("convertEncodingToUnicode: cannot open converter %1 for "
                                         "text encoding %2 (%3)")
                              .arg(QLatin1String(name), hexEncoding(encoding),
                                   QLatin1String(u_errorName(err))));
        } else {
            ok = runToUnicode(converter, bytes, byteCount, out, capacityUnits, &written) ==
                 kTextConversionOK;
            ucnv_close(converter);
        }
    }
    // Reached on every path, so after a failed conversion the count tells how many units at the
    // start of out were converted. The pointer may be null.
    if (unitsWritten) *unitsWritten = written;
    return ok;
}

} // extern "C"

// Reports through the status alone and logs no conversion error. Each call is a complete text: a
// character cut off at the end of the bytes counts as malformed, so a stream must not be split
// inside a character.
int convertUTF8ToUnicodeCounting(const char* bytes, long byteCount, unichar* out,
                                 long capacityUnits, long* unitsWritten)
{
    long written = 0;
    int status = kTextConversionOK;
    if (badArguments(bytes, byteCount, out, capacityUnits)) {
        status = kTextConversionBadArgument;
    } else if (byteCount > 0) {
        // The pair is fetched before the lock is taken, so s_sharedConverterUse is not held while
        // the converters are being opened.
        if (const SharedConverters* shared = sharedConverters()) {
            std::lock_guard<std::mutex> lock(s_sharedConverterUse);
            status =
                runToUnicode(shared->utf8ToUnicode, bytes, byteCount, out, capacityUnits, &written);
        } else {
            status = kTextConversionNoConverter;
        }
    }
    if (unitsWritten) *unitsWritten = written;
    return status;
}

// The reverse of convertUTF8ToUnicodeCounting, with the same rules for null, empty and failing
// input. An unpaired surrogate stops the conversion with the malformed input status.
int convertUnicodeToUTF8Counting(const unichar* units, long unitCount, char* out,
                                 long capacityBytes, long* bytesWritten)
{
    long written = 0;
    int status = kTextConversionOK;
    if (badArguments(units, unitCount, out, capacityBytes)) {
        status = kTextConversionBadArgument;
    } else if (unitCount > 0) {
        if (const SharedConverters* shared = sharedConverters()) {
            std::lock_guard<std::mutex> lock(s_sharedConverterUse);
            status = runFromUnicode(shared->unicodeToUtf8, units, unitCount, out, capacityBytes,
                                    &written);
        } else {
            status = kTextConversionNoConverter;
        }
    }
    if (bytesWritten) *bytesWritten = written;
    return status;
}

namespace varno::testing {

void setConversionChunkLimit(long elements)
{
    // A value of 0 or less, or one at or above ICU's own limit, restores that limit. A conversion
    // already running keeps the value it has read.
    s_chunkLimit.store(elements > 0 && elements < kIcuSpanLimit ? elements : kIcuSpanLimit);
}

void failNextCharacterTableAllocations(int count)
{
    // Replaces the counter instead of adding to it; 0 or less switches the failures off. Sets and
    // tables that already exist are not affected, since their slots no longer allocate.
    s_allocationFailures.store(count > 0 ? count : 0);
}

} // namespace varno::testing
