/*
 * Checks the case and diacritic mapping tables, the character set bitmaps, and the converters
 * between UTF-16 and other encodings, which rest on ICU. Tables and bitmaps are tested by single
 * examples, then by rules that hold for each 16-bit unit, then by checksums over their full
 * content. They are built on first request and shared afterwards, so the tests of concurrent and
 * failing first calls need a process where nothing has been built. The converter tests compare
 * both the status and the text written before a failure, with guard values behind the output
 * buffer. Two hooks change process-wide state, one failing allocations and one limiting the piece
 * size of conversions, so a test that sets the piece size must put it back.
 */
#include "Classes/text/CharacterTables.h"
#include "Classes/text/TextEncodings.h"

#include "tests/support/TestSupport.h"

#include <unicode/ucnv.h>

#include <dlfcn.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- Helpers ----------------------------------------------------------------

enum class TableId { Umlauts, Upper, Lower, UpperUmlauts, LowerUmlauts };

// Goes through the exported init functions, so the first call for an id is also the one that
// builds the table. The result can be null when an allocation fails, and callers check it before
// indexing.
const unichar* table(TableId id)
{
    switch (id) {
    case TableId::Umlauts:
        return initUmlautsCharsTable();
    case TableId::Upper:
        return initUpperCharsTable();
    case TableId::Lower:
        return initLowerCharsTable();
    case TableId::UpperUmlauts:
        return initUpperUmlautsCharsTable();
    case TableId::LowerUmlauts:
        return initLowerUmlautsCharsTable();
    }
    // Reached only for a value outside the enumeration. Leaving out a default case lets the
    // compiler warn when an enumerator is added without a table.
    return nullptr;
}

const char* tableName(TableId id)
{
    // Indexed by the enumerator's value, so the names must keep the order of TableId.
    static const char* const names[] = {"umlauts", "upper", "lower", "upperUmlauts",
                                        "lowerUmlauts"};
    return names[int(id)];
}

// The concurrency test numbers its objects with these five first and the reps after them, so a new
// entry here also changes the 5 and the 13 used there.
constexpr TableId kAllTables[] = {TableId::Umlauts, TableId::Upper, TableId::Lower,
                                  TableId::UpperUmlauts, TableId::LowerUmlauts};

using RepFunction = const CharacterSetRep* (*)();
struct NamedRep {
    const char* name;
    // Holds the function and not its result, so that filling kAllReps builds no rep. The tests of
    // first calls depend on that.
    RepFunction rep;
};
// The pinned values are matched to these entries by position, so a change of order or a new entry
// must be repeated there.
const NamedRep kAllReps[] = {
    {"empty", emptyCharacterSetRep},       {"white", whiteCharacterSetRep},
    {"space", spaceCharacterSetRep},       {"upper", upperCharacterSetRep},
    {"lower", lowerCharacterSetRep},       {"digit", digitCharacterSetRep},
    {"alphaNum", alphaNumCharacterSetRep}, {"alpha", alphaCharacterSetRep},
};

// FNV-1a over the bytes, 16-bit entries taken little-endian so the value
// does not depend on the host.
uint32_t fnv1a(const unsigned char* bytes, size_t count)
{
    // These are the standard 32-bit FNV start value and prime. The multiplication is meant to wrap
    // modulo 2^32, which unsigned arithmetic guarantees.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < count; ++i) {
        // The exclusive or comes before the multiplication. The other order would be FNV-1, and
        // none of the pinned checksums would match.
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

// Splits each entry into two bytes, low byte first, before hashing. The entry 0x0178 for ÿ in the
// upper table, for example, is hashed as 0x78, 0x01.
uint32_t tableChecksum(const unichar* t)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(2 * kCharsTableSize);
    for (int c = 0; c < kCharsTableSize; ++c) {
        bytes.push_back((unsigned char)(t[c] & 0xFF));
        bytes.push_back((unsigned char)(t[c] >> 8));
    }
    return fnv1a(bytes.data(), bytes.size());
}

// Counts the entries that differ from their own index. In the upper table 'a' counts because it
// maps to 'A', while 'A' maps to itself and does not.
int mappedEntries(const unichar* t)
{
    int n = 0;
    // The counter has to be wider than a unit: index 0xFFFF is valid, and a 16-bit counter would
    // wrap to 0 there and never leave the loop.
    for (int c = 0; c < kCharsTableSize; ++c)
        n += t[c] != c;
    return n;
}

// Counts set bits by asking for each unit in turn, so it checks the lookup function together with
// the bitmap, while the checksum looks at the raw bytes alone.
int members(const CharacterSetRep* rep)
{
    int n = 0;
    for (int c = 0; c < kCharsTableSize; ++c)
        n += isInCharacterSetRep(rep, unichar(c));
    return n;
}

// Gives the output a type that can be compared with u"" literals; the cast needs unichar to have
// the size of char16_t. The count must not be negative: several tests start it at -1, which would
// become a huge length and throw if a converter failed to store its own value.
std::u16string units(const unichar* p, long n)
{
    return std::u16string(reinterpret_cast<const char16_t*>(p), size_t(n));
}

// Used on both sides of a comparison so that a failure shows code points instead of decimal
// numbers. The buffer has room for the longest result, "U+", eight digits and the terminator, 11
// bytes in all.
std::string hex(unsigned value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", value);
    return buffer;
}

// ---- Tables -----------------------------------------------------------------

struct MappingCase {
    TableId table;
    unichar unit;
    // Equal to the unit where the table must leave it alone.
    unichar expected;
};

TEST(CharacterTables, MapsUnitsAsDefined)
{
    // The rows for one unit in several tables show how the tables build on each other. U+0130
    // stays as it is in the lower table, because its full mapping has two units, but becomes 'i'
    // in the lower-umlauts table, which folds it to 'I' first. Likewise U+03AC folds to U+03B1,
    // and the upper-umlauts table carries that on to U+0391.
    const MappingCase cases[] = {
        // Entry 0xFFFF, U+0000 and the surrogates map to themselves everywhere.
        {TableId::Umlauts, 0xFFFF, 0xFFFF},
        {TableId::Upper, 0xFFFF, 0xFFFF},
        {TableId::Lower, 0xFFFF, 0xFFFF},
        {TableId::UpperUmlauts, 0xFFFF, 0xFFFF},
        {TableId::LowerUmlauts, 0xFFFF, 0xFFFF},
        {TableId::Umlauts, 0x0000, 0x0000},
        {TableId::Upper, 0xD800, 0xD800},
        {TableId::Lower, 0xDFFF, 0xDFFF},
        // Full case mappings longer than one unit leave the unit alone.
        {TableId::Upper, 0x00DF, 0x00DF}, // ß -> SS
        {TableId::Lower, 0x0130, 0x0130}, // İ -> i + dot
        {TableId::Upper, 0x0149, 0x0149}, // ŉ -> ʼN
        {TableId::Upper, 0xFB00, 0xFB00}, // ﬀ -> FF
        // One-unit case mappings.
        {TableId::Upper, 'a', 'A'},
        {TableId::Lower, 'Z', 'z'},
        {TableId::Upper, 0x00FF, 0x0178}, // ÿ -> Ÿ
        {TableId::Upper, 0x0131, 'I'},    // dotless ı
        {TableId::Upper, 0x017F, 'S'},    // long s
        {TableId::Upper, 0x00B5, 0x039C}, // micro sign -> Greek capital mu
        {TableId::Upper, 0x00F8, 0x00D8}, // ø -> Ø
        {TableId::Lower, 0x1E9E, 0x00DF}, // capital sharp s -> ß
        {TableId::Lower, 0x212A, 'k'},    // Kelvin sign
        {TableId::Lower, 0x01C5, 0x01C6}, // title-case ǅ is in the upper set
        {TableId::Upper, 0x01C5, 0x01C5}, // ... but not in the lower set
        {TableId::Upper, 'A', 'A'},
        {TableId::Lower, 'a', 'a'},
        {TableId::Upper, '1', '1'},
        // Diacritic folding keeps case and touches only letters.
        {TableId::Umlauts, 0x00E9, 'e'},
        {TableId::Umlauts, 0x00C9, 'E'},
        {TableId::Umlauts, 0x00C4, 'A'},
        {TableId::Umlauts, 0x00E4, 'a'},
        {TableId::Umlauts, 0x1EA0, 'A'},    // Ạ
        {TableId::Umlauts, 0x1EC7, 'e'},    // ệ, two marks
        {TableId::Umlauts, 0x03AC, 0x03B1}, // ά -> α
        {TableId::Umlauts, 0x0419, 0x0418}, // Й -> И
        {TableId::Umlauts, 0x212B, 'A'},    // Angstrom sign
        {TableId::Umlauts, 0x2126, 0x03A9}, // Ohm sign -> Ω (singleton decomposition)
        {TableId::Umlauts, 0xF900, 0x8C48}, // CJK compatibility ideograph
        {TableId::Umlauts, 0x0031, 0x0031}, // not a letter
        {TableId::Umlauts, 0x00BD, 0x00BD}, // ½ is not a letter
        {TableId::Umlauts, 0x0301, 0x0301}, // a lone mark folds to nothing
        {TableId::Umlauts, 0x0340, 0x0340}, // ... also when it decomposes
        {TableId::Umlauts, 0x00F8, 0x00F8}, // ø, đ, ł have no decomposition
        {TableId::Umlauts, 0x00D8, 0x00D8},
        {TableId::Umlauts, 0x0111, 0x0111},
        {TableId::Umlauts, 0x0142, 0x0142},
        {TableId::Umlauts, 0x00E6, 0x00E6}, // æ
        {TableId::Umlauts, 0xAC00, 0xAC00}, // Hangul syllables decompose to 2 or 3 jamo
        {TableId::Umlauts, 0x00DF, 0x00DF},
        // The combinations.
        {TableId::UpperUmlauts, 0x00E4, 'A'},
        {TableId::UpperUmlauts, 0x00DF, 0x00DF},
        {TableId::UpperUmlauts, 0x03AC, 0x0391}, // ά -> Α
        {TableId::UpperUmlauts, 0x00F8, 0x00D8},
        {TableId::LowerUmlauts, 0x00C4, 'a'},
        {TableId::LowerUmlauts, 0x0130, 'i'}, // İ folds to I first
        {TableId::LowerUmlauts, 0x00C9, 'e'},
    };
    for (const MappingCase& c : cases) {
        const unichar* t = table(c.table);
        // Has to end the test, since the next statement indexes the table.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(hex(t[c.unit]), hex(c.expected))
            << tableName(c.table) << "[" << hex(c.unit) << "]";
    }
}

// Runs over the whole table, so it asserts instead of expecting: a broken rule stops at the first
// unit that shows it and does not print thousands of failures.
TEST(CharacterTables, MapsOnlyMembersOfTheirSets)
{
    const unichar* umlauts = initUmlautsCharsTable();
    const unichar* upper = initUpperCharsTable();
    const unichar* lower = initLowerCharsTable();
    const unichar* upperUmlauts = initUpperUmlautsCharsTable();
    const unichar* lowerUmlauts = initLowerUmlautsCharsTable();
    ASSERT_TRUE(umlauts && upper && lower && upperUmlauts && lowerUmlauts);
    for (int i = 0; i < kCharsTableSize; ++i) {
        const unichar c = unichar(i);
        // Read these as "if the unit is changed, it belongs to the set". The reverse is not
        // required: ß is in the lower set and still maps to itself in the upper table.
        ASSERT_TRUE(umlauts[c] == c || isInCharacterSetRep(alphaCharacterSetRep(), c)) << hex(c);
        // The upper table is checked against the lower set, and the lower table against the upper
        // set, because a letter that already has the wanted case has nothing to change.
        ASSERT_TRUE(upper[c] == c || isInCharacterSetRep(lowerCharacterSetRep(), c)) << hex(c);
        ASSERT_TRUE(lower[c] == c || isInCharacterSetRep(upperCharacterSetRep(), c)) << hex(c);
        // Mapped results are single BMP units, never surrogates.
        ASSERT_FALSE(umlauts[c] != c && umlauts[c] >= 0xD800 && umlauts[c] <= 0xDFFF) << hex(c);
        // Folding comes first and the case mapping is applied to its result. For ä that is umlauts
        // giving 'a', then upper giving 'A'; the case table alone would give Ä.
        ASSERT_EQ(upperUmlauts[c], upper[umlauts[c]]) << hex(c);
        ASSERT_EQ(lowerUmlauts[c], lower[umlauts[c]]) << hex(c);
    }
}

// Pinned from ICU 72 (Unicode 15). A different ICU that changes a table or a
// rep fails here; check the changed units, then pin the new values.
TEST(CharacterTables, TablesArePinned)
{
    struct Pin {
        TableId table;
        // Covers index and value together, so it also notices a target that changed while the
        // number of mapped entries stayed equal.
        uint32_t checksum;
        // Tells how far a table has moved when the checksum differs, which the checksum cannot
        // show.
        int mapped;
    };
    // The counts of the combined tables are smaller than the sums of their parts: 1384 + 1116 =
    // 2500, but upper-umlauts has 2149. A unit such as ä is changed by both parts and is counted
    // once in the combination.
    const Pin pins[] = {
        {TableId::Umlauts, 2577630833u, 1384},      {TableId::Upper, 272642249u, 1116},
        {TableId::Lower, 1873806163u, 1130},        {TableId::UpperUmlauts, 4190074951u, 2149},
        {TableId::LowerUmlauts, 1010051727u, 2135},
    };
    for (const Pin& pin : pins) {
        const unichar* t = table(pin.table);
        ASSERT_NE(t, nullptr);
        // Neither check stops the loop, so one run reports the count and the checksum of each
        // table that differs, which is what is needed to pin new values.
        EXPECT_EQ(mappedEntries(t), pin.mapped) << tableName(pin.table);
        EXPECT_EQ(tableChecksum(t), pin.checksum) << tableName(pin.table);
    }
}

TEST(CharacterSetReps, RepsArePinned)
{
    struct Pin {
        const char* name;
        uint32_t checksum;
        // The counts also show how the sets relate. alphaNum has 51038 members, more than the
        // 50303 of alpha and the 370 of digit together, because it also holds units such as U+00B2
        // that are in neither.
        int members;
    };
    // Pinned from ICU 72, as above.
    const Pin pins[] = {
        {"empty", 3166903749u, 0},       {"white", 1136563341u, 29},    {"space", 1718188904u, 19},
        {"upper", 2358938145u, 1158},    {"lower", 362851938u, 1445},   {"digit", 3812307592u, 370},
        {"alphaNum", 549337395u, 51038}, {"alpha", 4277583387u, 50303},
    };
    for (size_t i = 0; i < std::size(pins); ++i) {
        // Guards the pairing by position. If the two lists are out of step the test ends here,
        // before it compares a rep with the values of another one.
        ASSERT_STREQ(kAllReps[i].name, pins[i].name);
        const CharacterSetRep* rep = kAllReps[i].rep();
        ASSERT_NE(rep, nullptr);
        EXPECT_EQ(members(rep), pins[i].members) << pins[i].name;
        // The rep is hashed as it lies in memory. It consists of single bytes, so no byte order
        // has to be fixed as for the tables.
        EXPECT_EQ(fnv1a(rep, kCharacterSetRepSize), pins[i].checksum) << pins[i].name;
    }
}

struct MapperCase {
    const char* name;
    // The mappers take and return one unit and have no way to report a failure. A unit they cannot
    // map comes back unchanged or, from the functions limited to ASCII, as a space.
    unichar (*mapper)(unichar);
    unichar unit;
    unichar expected;
};

TEST(CharacterTables, SingleUnitMappers)
{
    // toAscii, toLowerAscii and toUpperAscii give 0x0020 when no ASCII form exists.
    // umlautsToUpperAscii and umlautsToLowerAscii do not, in spite of their names: ß stays ß and Й
    // becomes и. The rows for '[' and '`' test the edges of the letter ranges, as '[' is 0x5B,
    // just after 'Z', and '`' is 0x60, just before 'a'.
    const MapperCase cases[] = {
        {"toAscii", toAscii, 0x20AC, 0x0020},
        {"toAscii", toAscii, 0x00E9, 'e'},
        {"toAscii", toAscii, 0x007F, 0x007F},
        {"toAscii", toAscii, 0x0080, 0x0020},
        {"toAscii", toAscii, 0x00F8, 0x0020}, // ø has no ASCII base letter
        {"toAscii", toAscii, 'Q', 'Q'},
        {"toLowerAscii", toLowerAscii, 0x00C4, 'a'},
        {"toLowerAscii", toLowerAscii, 'Z', 'z'},
        {"toLowerAscii", toLowerAscii, '[', '['},
        {"toLowerAscii", toLowerAscii, 0x0130, 'i'},
        {"toLowerAscii", toLowerAscii, 0x00DF, 0x0020},
        {"toUpperAscii", toUpperAscii, 0x00DF, 0x0020},
        {"toUpperAscii", toUpperAscii, 0x00E4, 'A'},
        {"toUpperAscii", toUpperAscii, 'z', 'Z'},
        {"toUpperAscii", toUpperAscii, '`', '`'},
        {"umlautsToAscii", umlautsToAscii, 0x00E9, 'e'},
        {"umlautsToAscii", umlautsToAscii, 0x03AC, 0x03B1}, // no restriction to ASCII
        {"umlautsToAscii", umlautsToAscii, 0x00F8, 0x00F8},
        {"toUpper", toUpper, 0x00E9, 0x00C9},
        {"toUpper", toUpper, 0x00DF, 0x00DF},
        {"toLower", toLower, 0x00C9, 0x00E9},
        {"toLower", toLower, 0x0130, 0x0130},
        {"umlautsToUpperAscii", umlautsToUpperAscii, 0x00E4, 'A'},
        {"umlautsToUpperAscii", umlautsToUpperAscii, 0x00DF, 0x00DF},
        {"umlautsToLowerAscii", umlautsToLowerAscii, 0x00C4, 'a'},
        {"umlautsToLowerAscii", umlautsToLowerAscii, 0x0419, 0x0438}, // Й -> и
    };
    for (const MapperCase& c : cases)
        EXPECT_EQ(hex(c.mapper(c.unit)), hex(c.expected)) << c.name << "(" << hex(c.unit) << ")";
}

TEST(CharacterTables, RepeatedCallsReturnTheSameObjects)
{
    // Pointer equality shows that a table is built once and then shared. Equal content alone would
    // also be found in a table rebuilt on each call.
    for (TableId id : kAllTables) {
        const unichar* first = table(id);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(table(id), first) << tableName(id);
    }
    // The functions in the varno namespace must hand out the same table as the exported ones, not
    // a second copy.
    EXPECT_EQ(varno::upperCharsTable(), initUpperCharsTable());
    EXPECT_EQ(varno::lowerUmlautsCharsTable(), initLowerUmlautsCharsTable());
    for (const NamedRep& r : kAllReps) {
        const CharacterSetRep* first = r.rep();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(r.rep(), first) << r.name;
    }
}

// Each test runs in a fresh process under ctest, so these are first calls.
TEST(CharacterTables, ConcurrentFirstCallsBuildOneObject)
{
    constexpr int kThreads = 8;
    // Five tables and eight reps.
    constexpr int kObjects = 13;
    // Each thread fills its own row, and the rows are sized before the threads start, so no lock
    // is needed. The main thread reads them after joining.
    std::vector<std::vector<const void*>> seen(kThreads, std::vector<const void*>(kObjects));
    std::vector<unichar> firstAlpha(kThreads), lastAlpha(kThreads);
    // Works as a starting gate: each thread counts it down and then spins until it reaches 0, so
    // that no thread begins building before all eight are running.
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop changes it while the threads run. The
        // other variables are captured by reference and outlive the threads, which are joined
        // below.
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            // Each thread starts at a different object so that the builds overlap.
            for (int k = 0; k < kObjects; ++k) {
                // Walks through all 13 objects in a rotated order. Thread 3, for example, takes 3,
                // 4 and so on to 12, then 0, 1 and 2.
                const int i = (k + t) % kObjects;
                // Indices 0 to 4 are the tables and 5 to 12 the reps, so index 12 is kAllReps[7],
                // the last one. The casts give both branches of the conditional one type.
                seen[t][i] = i < 5 ? static_cast<const void*>(table(kAllTables[i]))
                                   : static_cast<const void*>(kAllReps[i - 5].rep());
            }
            firstAlpha[t] = firstAlphaCharacter();
            lastAlpha[t] = lastAlphaCharacter();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kObjects; ++i) {
        // Checked before the comparison, because null pointers in all threads would otherwise
        // count as agreement.
        ASSERT_NE(seen[0][i], nullptr) << i;
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[t][i], seen[0][i]) << "object " << i << ", thread " << t;
    }
    for (int t = 1; t < kThreads; ++t) {
        // The letter bounds are also requested for the first time by several threads at once, so
        // they too must come out alike.
        EXPECT_EQ(firstAlpha[t], firstAlpha[0]);
        EXPECT_EQ(lastAlpha[t], lastAlpha[0]);
    }
}

// Other programs import these by their plain names.
TEST(CharacterTables, ExportedNamesAreUnmangled)
{
    struct Export {
        const char* name;
        void* address;
    };
    // The functions are named here by their declarations, so the linker supplies the address that
    // the lookup by name has to arrive at.
    const Export exports[] = {
        {"emptyCharacterSetRep", reinterpret_cast<void*>(&emptyCharacterSetRep)},
        {"whiteCharacterSetRep", reinterpret_cast<void*>(&whiteCharacterSetRep)},
        {"alphaCharacterSetRep", reinterpret_cast<void*>(&alphaCharacterSetRep)},
        {"alphaNumCharacterSetRep", reinterpret_cast<void*>(&alphaNumCharacterSetRep)},
        {"convertUTF8ToUnicode", reinterpret_cast<void*>(&convertUTF8ToUnicode)},
        {"convertEncodingToUnicode", reinterpret_cast<void*>(&convertEncodingToUnicode)},
        {"initUpperCharsTable", reinterpret_cast<void*>(&initUpperCharsTable)},
    };
    for (const Export& e : exports) {
        // Searches the dynamic symbols of the running process by the plain C name. A function with
        // C++ linkage, or one that is not exported, would not be found under it.
        void* found = dlsym(RTLD_DEFAULT, e.name);
        EXPECT_NE(found, nullptr) << e.name;
        // A symbol found under the right name could still be another function, so the address has
        // to match as well.
        EXPECT_EQ(found, e.address) << e.name;
    }
}

// A failed allocation returns null and leaves the object unset, so the next
// call builds it. Run in a child process so that nothing is built yet.
TEST(CharacterTables, FailedAllocationIsRetried)
{
    // This style starts the test program again for the child instead of only forking. A plain fork
    // would inherit tables that earlier tests in the same process had already built, and there
    // would be no allocation left to fail.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expectations that fail in the child do not reach the parent, so the results are gathered in
    // ok and returned as the exit code. Each request for one failure is used up by the next
    // allocation, so the first call shows the failure and the second the recovery: toLower('A')
    // gives 'A', then 'a'. Three injected failures must leave exactly three log lines.
    EXPECT_EXIT(
        {
            zarotest::LogCapture log;
            bool ok = true;
            varno::testing::failNextCharacterTableAllocations(1);
            ok &= initUpperCharsTable() == nullptr; // its member rep could not be had
            ok &= toUpper('a') == 'A';              // and the next request builds both
            const unichar* upper = initUpperCharsTable();
            ok &= upper != nullptr && upper[0x00E9] == 0x00C9;

            varno::testing::failNextCharacterTableAllocations(1);
            ok &= whiteCharacterSetRep() == nullptr;
            const CharacterSetRep* white = whiteCharacterSetRep();
            ok &= white != nullptr && isInCharacterSetRep(white, 0xFEFF);
            ok &= whiteCharacterSetRep() == white;

            varno::testing::failNextCharacterTableAllocations(1);
            ok &= toLower('A') == 'A'; // no table: the unit maps to itself
            ok &= toLower('A') == 'a';
            ok &= log.contains("out of memory") && log.count() == 3;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- Reps -------------------------------------------------------------------

struct MembershipCase {
    // Called inside the loop, so listing the cases does not build anything.
    RepFunction rep;
    const char* name;
    unichar unit;
    bool member;
};

TEST(CharacterSetReps, HoldTheDefinedUnits)
{
    // The rows for white and space use many of the same units to fix where they differ: line
    // breaks such as U+000A, U+0085 and U+2028 are white but not space, and so is U+FEFF, while
    // U+0000 belongs to both. The digit and alphaNum rows do the same for U+00B2 and U+2160, which
    // are numbers but not decimal digits.
    const MembershipCase cases[] = {
        // White space and newlines, plus the added units.
        {whiteCharacterSetRep, "white", 0x0000, true},
        {whiteCharacterSetRep, "white", 0x0003, true},
        {whiteCharacterSetRep, "white", 0x0009, true},
        {whiteCharacterSetRep, "white", 0x000A, true},
        {whiteCharacterSetRep, "white", 0x000B, true},
        {whiteCharacterSetRep, "white", 0x000C, true},
        {whiteCharacterSetRep, "white", 0x000D, true},
        {whiteCharacterSetRep, "white", 0x0020, true},
        {whiteCharacterSetRep, "white", 0x0085, true},
        {whiteCharacterSetRep, "white", 0x00A0, true},
        {whiteCharacterSetRep, "white", 0x1680, true},
        {whiteCharacterSetRep, "white", 0x2028, true},
        {whiteCharacterSetRep, "white", 0x2029, true},
        {whiteCharacterSetRep, "white", 0x3000, true},
        {whiteCharacterSetRep, "white", 0xFEFF, true},
        {whiteCharacterSetRep, "white", 0xFFFC, true},
        {whiteCharacterSetRep, "white", 0x0001, false},
        {whiteCharacterSetRep, "white", 0x200B, false}, // zero-width space is Cf
        {whiteCharacterSetRep, "white", 'a', false},
        // White space without newlines.
        {spaceCharacterSetRep, "space", 0x0000, true},
        {spaceCharacterSetRep, "space", 0x0009, true},
        {spaceCharacterSetRep, "space", 0x0020, true},
        {spaceCharacterSetRep, "space", 0x00A0, true},
        {spaceCharacterSetRep, "space", 0x3000, true},
        {spaceCharacterSetRep, "space", 0x000A, false},
        {spaceCharacterSetRep, "space", 0x000B, false},
        {spaceCharacterSetRep, "space", 0x000D, false},
        {spaceCharacterSetRep, "space", 0x0085, false},
        {spaceCharacterSetRep, "space", 0x2028, false},
        {spaceCharacterSetRep, "space", 0xFEFF, false},
        // Letters by category.
        {upperCharacterSetRep, "upper", 'A', true},
        {upperCharacterSetRep, "upper", 0x01C5, true}, // Lt
        {upperCharacterSetRep, "upper", 0x0130, true},
        {upperCharacterSetRep, "upper", 'a', false},
        {upperCharacterSetRep, "upper", 0x02B0, false}, // Lm
        {lowerCharacterSetRep, "lower", 'a', true},
        {lowerCharacterSetRep, "lower", 0x00DF, true},
        {lowerCharacterSetRep, "lower", 'A', false},
        {lowerCharacterSetRep, "lower", 0x01C5, false},
        {digitCharacterSetRep, "digit", '0', true},
        {digitCharacterSetRep, "digit", '9', true},
        {digitCharacterSetRep, "digit", 0x0660, true},  // Arabic-Indic zero
        {digitCharacterSetRep, "digit", 0xFF10, true},  // full-width zero
        {digitCharacterSetRep, "digit", 0x00B2, false}, // superscript two is No
        {digitCharacterSetRep, "digit", 0x2160, false}, // Roman numeral is Nl
        {digitCharacterSetRep, "digit", 'a', false},
        {alphaNumCharacterSetRep, "alphaNum", 'a', true},
        {alphaNumCharacterSetRep, "alphaNum", '0', true},
        {alphaNumCharacterSetRep, "alphaNum", 0x00B2, true},
        {alphaNumCharacterSetRep, "alphaNum", 0x2160, true},
        {alphaNumCharacterSetRep, "alphaNum", 0x0301, true},
        {alphaNumCharacterSetRep, "alphaNum", '_', false},
        {alphaNumCharacterSetRep, "alphaNum", ' ', false},
        {alphaCharacterSetRep, "alpha", 'a', true},
        {alphaCharacterSetRep, "alpha", 0x0301, true}, // marks count as letters
        {alphaCharacterSetRep, "alpha", 0x0903, true}, // Mc
        {alphaCharacterSetRep, "alpha", 0x02B0, true},
        {alphaCharacterSetRep, "alpha", 0x4E00, true},
        {alphaCharacterSetRep, "alpha", '0', false},
        {alphaCharacterSetRep, "alpha", 0x00B2, false},
        {alphaCharacterSetRep, "alpha", 0xD800, false},
        {alphaCharacterSetRep, "alpha", 0xFFFF, false},
    };
    for (const MembershipCase& c : cases) {
        const CharacterSetRep* rep = c.rep();
        ASSERT_NE(rep, nullptr) << c.name;
        EXPECT_EQ(isInCharacterSetRep(rep, c.unit), c.member) << c.name << " " << hex(c.unit);
    }
}

TEST(CharacterSetReps, LayoutIsLeastSignificantBitFirst)
{
    // U+0009 is bit 1 of byte 1; U+0000 bit 0 of byte 0; U+FEFF bit 7 of byte 0x1FDF.
    const CharacterSetRep* space = spaceCharacterSetRep();
    // A unit is found in byte unit >> 3 under the mask 1 << (unit & 7). For U+0009 this is byte 1
    // and mask 0x02; with the most significant bit first the mask would be 0x40.
    EXPECT_EQ(space[0] & 0x01, 0x01);
    EXPECT_EQ(space[1] & 0x02, 0x02);
    EXPECT_EQ(space[1] & 0x04, 0x00); // U+000A
    // 0xFEFF & 7 is 7, which gives the mask 0x80.
    EXPECT_EQ(whiteCharacterSetRep()[0xFEFF >> 3] & 0x80, 0x80);
    const CharacterSetRep* empty = emptyCharacterSetRep();
    // Looks at the bytes themselves, so it does not depend on the lookup function being right.
    for (int i = 0; i < kCharacterSetRepSize; ++i)
        ASSERT_EQ(empty[i], 0) << i;
}

TEST(CharacterSetReps, LetterBounds)
{
    const CharacterSetRep* alpha = alphaCharacterSetRep();
    // -1 stands for "none found yet". These are ints because a unichar could not hold that value
    // apart from 0xFFFF.
    int lowest = -1, highest = -1;
    for (int c = 0; c < kCharsTableSize; ++c) {
        if (isInCharacterSetRep(alpha, unichar(c))) {
            // The lowest member is kept once set, while the highest is overwritten by each later
            // member. The scan thus gives both bounds without relying on the functions under test.
            if (lowest < 0) lowest = c;
            highest = c;
        }
    }
    EXPECT_EQ(firstAlphaCharacter(), 'A');
    EXPECT_EQ(firstAlphaCharacter(), lowest);
    EXPECT_EQ(lastAlphaCharacter(), highest);
    EXPECT_EQ(hex(lastAlphaCharacter()), hex(0xFFDC)); // halfwidth Hangul letter
    EXPECT_EQ(lastAlphaCharacter(), highest);          // cached
}

// ---- UTF-8 and UTF-16 -------------------------------------------------------

struct Utf8Case {
    const char* label;
    // A std::string built from a literal ends at the first zero byte, so a row that needs one must
    // pass the length as well.
    std::string bytes;
    // Counted in UTF-16 units, not in bytes.
    long capacity;
    int status;
    std::u16string expected; // what was written, also after a failure
};

TEST(UnicodeConverters, Utf8ToUnicode)
{
    // Some literals are split, as in "\xFF" "cd", because a hex escape takes in all hex digits
    // that follow and would swallow the letters. A code point above U+FFFF needs two units and is
    // written whole or not at all: with capacity 2, "a" and an emoji give just "a".
    const Utf8Case cases[] = {
        {"empty", "", 4, kTextConversionOK, u""},
        {"ascii", "abc", 3, kTextConversionOK, u"abc"},
        {"two-byte", "caf\xC3\xA9", 4, kTextConversionOK, u"caf\u00E9"},
        {"three-byte", "\xE2\x82\xAC", 1, kTextConversionOK, u"\u20AC"},
        {"four-byte", "\xF0\x9F\x98\x80", 2, kTextConversionOK, u"\U0001F600"},
        {"bom kept",
         "\xEF\xBB\xBF"
         "a",
         2, kTextConversionOK, u"\uFEFFa"},
        {"room to spare", "ab", 10, kTextConversionOK, u"ab"},
        {"too small", "abc", 2, kTextConversionOutputBufferFull, u"ab"},
        {"no room", "\xC3\xA9", 0, kTextConversionOutputBufferFull, u""},
        {"pair needs two", "\xF0\x9F\x98\x80", 1, kTextConversionOutputBufferFull, u""},
        {"pair after a unit", "a\xF0\x9F\x98\x80", 2, kTextConversionOutputBufferFull, u"a"},
        {"stray byte",
         "ab\xFF"
         "cd",
         8, kTextConversionMalformedInput, u"ab"},
        {"lone continuation", "\x80", 8, kTextConversionMalformedInput, u""},
        {"truncated", "a\xC3", 8, kTextConversionMalformedInput, u"a"},
        {"overlong", "\xC0\xAF", 8, kTextConversionMalformedInput, u""},
        {"encoded surrogate", "\xED\xA0\x80", 8, kTextConversionMalformedInput, u""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 8, kTextConversionMalformedInput, u""},
    };
    for (const Utf8Case& c : cases) {
        // The four extra entries hold a guard value that shows writes past the capacity. They also
        // keep the vector from being empty, so a capacity of 0 is tested with a real pointer.
        std::vector<unichar> out(size_t(c.capacity) + 4, 0x7777);
        long written = -1;
        // Runs before the log capture is created, so the line counted below comes from the
        // exported function alone.
        const int status = convertUTF8ToUnicodeCounting(c.bytes.data(), long(c.bytes.size()),
                                                        out.data(), c.capacity, &written);
        EXPECT_EQ(status, c.status) << c.label;
        EXPECT_EQ(units(out.data(), written), c.expected) << c.label;
        EXPECT_EQ(out[size_t(c.capacity)], 0x7777) << c.label << ": wrote past the capacity";
        // The exported form gives the same status, and a log line when it fails.
        zarotest::LogCapture log;
        EXPECT_EQ(
            convertUTF8ToUnicode(c.bytes.data(), long(c.bytes.size()), out.data(), c.capacity),
            c.status)
            << c.label;
        EXPECT_EQ(log.count(), c.status == kTextConversionOK ? 0 : 1) << c.label;
    }
}

TEST(UnicodeConverters, UnicodeToUtf8)
{
    struct Case {
        const char* label;
        std::u16string text;
        // Counted in bytes here, since the output is UTF-8.
        long capacity;
        int status;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", u"", 0, kTextConversionOK, ""},
        {"mixed", u"a\u00E9\u20AC\U0001F600", 10, kTextConversionOK,
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"too small", u"a\u00E9", 2, kTextConversionOutputBufferFull, "a"},
        {"exact", u"a\u20AC", 4, kTextConversionOK, "a\xE2\x82\xAC"},
        {"three-byte cut", u"a\u20AC", 3, kTextConversionOutputBufferFull, "a"},
        {"four-byte cut", u"\U0001F600", 3, kTextConversionOutputBufferFull, ""},
        {"no room", u"a", 0, kTextConversionOutputBufferFull, ""},
        {"lone high surrogate", u"a\xD800z", 8, kTextConversionMalformedInput, "a"},
        {"lone low surrogate", u"\xDC00", 8, kTextConversionMalformedInput, ""},
        {"trailing high surrogate", u"ab\xD83D", 8, kTextConversionMalformedInput, "ab"},
    };
    for (const Case& c : cases) {
        std::vector<char> out(size_t(c.capacity) + 4, '#');
        long written = -1;
        const auto* in = reinterpret_cast<const unichar*>(c.text.data());
        EXPECT_EQ(
            convertUnicodeToUTF8Counting(in, long(c.text.size()), out.data(), c.capacity, &written),
            c.status)
            << c.label;
        EXPECT_EQ(std::string(out.data(), size_t(written)), c.expected) << c.label;
        // The first byte behind the capacity must still hold its guard value, also when the buffer
        // was filled or the input was refused.
        EXPECT_EQ(out[size_t(c.capacity)], '#') << c.label;
        EXPECT_EQ(convertUnicodeToUTF8(in, long(c.text.size()), out.data(), c.capacity), c.status)
            << c.label;
    }
}

TEST(UnicodeConverters, BadArgumentsAreRefused)
{
    zarotest::LogCapture log;
    unichar out[4];
    // Starts at a value other than 0, so that the checks for 0 prove that a refused call stores
    // the count.
    long written = 7;
    EXPECT_EQ(convertUTF8ToUnicodeCounting("abc", -1, out, 4, &written),
              kTextConversionBadArgument);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(convertUTF8ToUnicodeCounting(nullptr, 3, out, 4, &written),
              kTextConversionBadArgument);
    EXPECT_EQ(convertUTF8ToUnicodeCounting("abc", 3, nullptr, 4, &written),
              kTextConversionBadArgument);
    EXPECT_EQ(convertUTF8ToUnicodeCounting("abc", 3, out, -4, &written),
              kTextConversionBadArgument);
    // Null pointers are accepted when the length and capacity they belong to are 0, and the count
    // may be left out.
    EXPECT_EQ(convertUTF8ToUnicodeCounting(nullptr, 0, nullptr, 0, nullptr), kTextConversionOK);
    // No buffer at all is only too small.
    EXPECT_EQ(convertUTF8ToUnicodeCounting("a", 1, nullptr, 0, &written),
              kTextConversionOutputBufferFull);
    EXPECT_EQ(convertUnicodeToUTF8(reinterpret_cast<const unichar*>(u"a"), -1, nullptr, 0),
              kTextConversionBadArgument);
    // Of all the calls above, only the one to the exported convertUnicodeToUTF8 logs. The counting
    // forms report through their status alone.
    EXPECT_EQ(log.count(), 1);
}

// Long texts go to ICU in pieces; a piece boundary inside a sequence, a
// malformed byte or a full buffer must come out as in one piece.
TEST(UnicodeConverters, PieceBoundariesDoNotShowInTheResult)
{
    // Holds sequences of one, two, three and four bytes, so a small piece size cuts through each
    // kind that can be cut.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xE4\xB8\x80 end";
    const std::string malformed = "ab\xC3\xA9\xE2\x82"
                                  "c";
    struct Result {
        int status;
        std::u16string text;
    };
    auto run = [](const std::string& in, long capacity) {
        // The extra entry keeps the vector from being empty and lies outside the capacity passed
        // on.
        std::vector<unichar> out(size_t(capacity) + 1);
        long written = 0;
        const int status = convertUTF8ToUnicodeCounting(in.data(), long(in.size()), out.data(),
                                                        capacity, &written);
        return Result{status, units(out.data(), written)};
    };
    // The reference results are taken with the limit at 0, the same setting that is put back at
    // the end.
    varno::testing::setConversionChunkLimit(0);
    const Result whole = run(text, 64);
    // Five units are filled exactly by "a", é, € and the surrogate pair, 1 + 1 + 1 + 2, so the
    // buffer runs out just before "z".
    const Result full = run(text, 5);
    const Result bad = run(malformed, 64);
    // The reference results are checked with assertions first, because the comparisons in the loop
    // mean nothing if these are wrong.
    ASSERT_EQ(whole.status, kTextConversionOK);
    ASSERT_EQ(whole.text, u"a\u00E9\u20AC\U0001F600z\u4E00 end");
    ASSERT_EQ(full.status, kTextConversionOutputBufferFull);
    ASSERT_EQ(bad.status, kTextConversionMalformedInput);
    ASSERT_EQ(bad.text, u"ab\u00E9");

    // Limits 1, 2 and 3 are shorter than the four-byte sequence. Pieces of five bytes counted from
    // the start would first break inside the euro sign, which occupies bytes 3 to 5.
    for (long chunk : {1L, 2L, 3L, 5L}) {
        varno::testing::setConversionChunkLimit(chunk);
        const Result w = run(text, 64);
        EXPECT_EQ(w.status, whole.status) << chunk;
        EXPECT_EQ(w.text, whole.text) << chunk;
        const Result f = run(text, 5);
        EXPECT_EQ(f.status, full.status) << chunk;
        EXPECT_EQ(f.text, full.text) << chunk;
        const Result b = run(malformed, 64);
        EXPECT_EQ(b.status, bad.status) << chunk;
        EXPECT_EQ(b.text, bad.text) << chunk;

        std::vector<char> utf8(64);
        long bytes = 0;
        // Takes the decoded text back to the original bytes, which also exercises breaks between
        // the two halves of the surrogate pair.
        EXPECT_EQ(convertUnicodeToUTF8Counting(reinterpret_cast<const unichar*>(whole.text.data()),
                                               long(whole.text.size()), utf8.data(), 64, &bytes),
                  kTextConversionOK)
            << chunk;
        EXPECT_EQ(std::string(utf8.data(), size_t(bytes)), text) << chunk;

        long count = 0;
        std::vector<unichar> out(16);
        // Three characters of two bytes each, to show that a converter for a legacy encoding also
        // carries a split character over to the next piece.
        const std::string sjis = "\x82\xA0\x93\xFA\x96\x7B";
        EXPECT_TRUE(convertEncodingToUnicode(sjis.data(), long(sjis.size()), kTextEncodingShiftJIS,
                                             out.data(), 16, &count))
            << chunk;
        EXPECT_EQ(units(out.data(), count), u"\u3042\u65E5\u672C") << chunk;
    }
    // The limit applies to the whole process and would otherwise stay at 5 for later tests. The
    // loop uses expectations, which do not return early, so this line is reached even when one
    // fails.
    varno::testing::setConversionChunkLimit(0);
}

// The shared converters serve one thread at a time; concurrent callers must
// neither mix their states nor crash.
TEST(UnicodeConverters, SharedConvertersServeConcurrentCallers)
{
    constexpr int kThreads = 8;
    // The threads count failures instead of reporting them, so a broken lock gives one message
    // after the join and not thousands.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Odd threads leave their converter mid-sequence with a truncated text.
            const std::string text =
                t % 2 ? std::string("x\xE2\x82") : std::string("\xE2\x82\xAC!");
            for (int i = 0; i < 500; ++i) {
                unichar out[4];
                long written = 0;
                const int status =
                    convertUTF8ToUnicodeCounting(text.data(), long(text.size()), out, 4, &written);
                // An odd thread must keep "x" and report the cut sequence. An even one must get
                // exactly the euro sign and "!"; if bytes 0xE2 0x82 left over from another thread
                // were still in the converter, its result would differ.
                const bool ok = t % 2 ? status == kTextConversionMalformedInput && written == 1
                                      : status == kTextConversionOK && written == 2 &&
                                            out[0] == 0x20AC && out[1] == '!';
                if (!ok) failures.fetch_add(1);
            }
        });
    }
    // Must come before failures and the other captured variables go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// ---- Any encoding to UTF-16 -------------------------------------------------

struct EncodingCase {
    const char* label;
    uint32_t encoding;
    std::string bytes;
    bool ok;
    // Compared for failing rows too, where it holds what was decoded before the error.
    std::u16string expected;
};

TEST(EncodingConversion, DecodesTheMappedEncodings)
{
    // Rows with zero bytes give the length explicitly, or the string would end at the first one.
    // In the UTF-16BE row the eight bytes are the units 0041, 20AC, D83D and DE00, and the last
    // two form U+1F600.
    const EncodingCase cases[] = {
        {"Mac Roman", kTextEncodingMacRoman, "\x8E\xDB\xA5 \x80", true,
         u"\u00E9\u20AC\u2022 \u00C4"},
        {"Mac Cyrillic", kTextEncodingMacCyrillic, "\x80\xE0", true, u"\u0410\u0430"},
        {"Mac Greek", kTextEncodingMacGreek, "\xE1", true, u"\u03B1"},
        {"Mac Central European", kTextEncodingMacCentralEurRoman, "\x81", true, u"\u0100"},
        {"Windows-1252", kTextEncodingWindowsLatin1, "\x80\xE9", true, u"\u20AC\u00E9"},
        {"Windows-1250", kTextEncodingWindowsLatin2, "\x8A", true, u"\u0160"},
        {"Windows-1251", kTextEncodingWindowsCyrillic, "\xC0\xFF", true, u"\u0410\u044F"},
        {"Windows-1253", kTextEncodingWindowsGreek, "\xE1", true, u"\u03B1"},
        {"Windows-1258", kTextEncodingWindowsVietnamese, "\xFE", true, u"\u20AB"},
        {"ISO 8859-1", kTextEncodingISOLatin1, "\xE9\xFF", true, u"\u00E9\u00FF"},
        {"ISO 8859-2", kTextEncodingISOLatin2, "\xB1", true, u"\u0105"},
        {"ISO 8859-5", kTextEncodingISOLatinCyrillic, "\xB0", true, u"\u0410"},
        {"ISO 8859-7", kTextEncodingISOLatinGreek, "\xE1", true, u"\u03B1"},
        {"ISO 8859-15", kTextEncodingISOLatin9, "\xA4", true, u"\u20AC"},
        {"DOS 437", kTextEncodingDOSLatinUS, "\x82\xB0", true, u"\u00E9\u2591"},
        {"DOS 850", kTextEncodingDOSLatin1, "\x82\xD5", true, u"\u00E9\u0131"},
        {"DOS 866", kTextEncodingDOSRussian, "\x80", true, u"\u0410"},
        {"Shift JIS", kTextEncodingShiftJIS, "\x82\xA0\x93\xFA\x96\x7B\xB1", true,
         u"\u3042\u65E5\u672C\uFF71"},
        {"DOS Japanese", kTextEncodingDOSJapanese, "\x82\xA0", true, u"\u3042"},
        {"EUC-JP", kTextEncodingEUC_JP, "\xA4\xA2", true, u"\u3042"},
        {"ISO-2022-JP", kTextEncodingISO_2022_JP, "\x1B$B\x24\x22\x1B(B", true, u"\u3042"},
        {"EUC-KR", kTextEncodingEUC_KR, "\xB0\xA1", true, u"\uAC00"},
        {"DOS Korean", kTextEncodingDOSKorean, "\x81\x41", true, u"\uAC02"},
        {"EUC-CN", kTextEncodingEUC_CN, "\xB0\xA1", true, u"\u554A"},
        {"GB 2312-80", kTextEncodingGB_2312_80, "\x30\x21", true, u"\u554A"},
        {"GBK", kTextEncodingGBK_95, "\x81\x40", true, u"\u4E02"},
        {"GB 18030", kTextEncodingGB_18030_2000, "\x81\x30\x81\x30", true, u"\u0080"},
        {"HZ", kTextEncodingHZ_GB_2312, "~{0!~}", true, u"\u554A"},
        {"Big5", kTextEncodingBig5, "\xA4\x40", true, u"\u4E00"},
        {"KOI8-R", kTextEncodingKOI8_R, "\xC1\xE1", true, u"\u0430\u0410"},
        {"KOI8-U", kTextEncodingKOI8_U, "\xA4", true, u"\u0454"},
        {"US-ASCII", kTextEncodingUS_ASCII, "Az", true, u"Az"},
        {"EBCDIC 037", kTextEncodingEBCDIC_CP037, "\xC1\x81", true, u"Aa"},
        {"UTF-8", kTextEncodingUTF8, "\xC3\xA9", true, u"\u00E9"},
        {"UTF-7", kTextEncodingUTF7, "+AOk-", true, u"\u00E9"},
        {"UTF-16BE", kTextEncodingUTF16BE, std::string("\x00\x41\x20\xAC\xD8\x3D\xDE\x00", 8), true,
         u"A\u20AC\U0001F600"},
        {"UTF-16LE", kTextEncodingUTF16LE, std::string("\x41\x00\xAC\x20", 4), true, u"A\u20AC"},
        {"UTF-32BE", kTextEncodingUTF32BE, std::string("\x00\x01\xF6\x00", 4), true, u"\U0001F600"},
        {"UTF-32LE", kTextEncodingUTF32LE, std::string("\x41\x00\x00\x00", 4), true, u"A"},
        {"Unicode version base", makeTextEncoding(0x0103, 0, kUnicodeUTF8Format), "\xC3\xA9", true,
         u"\u00E9"},
        {"legacy variant ignored", makeTextEncoding(kTextEncodingMacRoman, 1, 0), "\x8E", true,
         u"\u00E9"},
        // Host-order Unicode: a byte-order mark decides and is consumed.
        {"UTF-16 BOM big-endian", kTextEncodingUTF16, std::string("\xFE\xFF\x00\x41", 4), true,
         u"A"},
        {"UTF-16 BOM little-endian", kTextEncodingUTF16, std::string("\xFF\xFE\x41\x00", 4), true,
         u"A"},
        {"UTF-32 BOM big-endian", kTextEncodingUTF32,
         std::string("\x00\x00\xFE\xFF\x00\x00\x00\x41", 8), true, u"A"},
        // Errors keep what came before them.
        {"UTF-8 malformed", kTextEncodingUTF8,
         "ab\xFF"
         "cd",
         false, u"ab"},
        {"Shift JIS truncated", kTextEncodingShiftJIS, "\x82\xA0\x82", false, u"\u3042"},
        {"UTF-16BE odd length", kTextEncodingUTF16BE, std::string("\x00\x41\x00", 3), false, u"A"},
        {"ASCII high byte", kTextEncodingUS_ASCII, "a\x80", false, u"a"},
        {"ISO 8859-3 unassigned", kTextEncodingISOLatin3, "a\xA5", false, u"a"},
        {"ISO-2022-JP bad escape", kTextEncodingISO_2022_JP, "\x1B$Z", false, u""},
    };
    for (const EncodingCase& c : cases) {
        // The capacity passed is 32, more than any row needs, so a false result here comes from
        // the input and not from a full buffer.
        std::vector<unichar> out(40, 0x7777);
        long count = -1;
        EXPECT_EQ(convertEncodingToUnicode(c.bytes.data(), long(c.bytes.size()), c.encoding,
                                           out.data(), 32, &count),
                  c.ok)
            << c.label;
        EXPECT_EQ(units(out.data(), count), c.expected) << c.label;
    }
}

TEST(EncodingConversion, HostOrderUnicodeWithoutMark)
{
    // The bytes are taken from char16_t and char32_t arrays and so have the byte order of the
    // host, which makes the test hold on either kind of machine.
    const char16_t text[] = u"A\u20AC";
    std::vector<unichar> out(4);
    long count = 0;
    // The length is in bytes: two units of two bytes, without the terminator.
    EXPECT_TRUE(convertEncodingToUnicode(reinterpret_cast<const char*>(text), 4, kTextEncodingUTF16,
                                         out.data(), 4, &count));
    EXPECT_EQ(units(out.data(), count), u"A\u20AC");
    const char32_t wide[] = U"\U0001F600";
    EXPECT_TRUE(convertEncodingToUnicode(reinterpret_cast<const char*>(wide), 4, kTextEncodingUTF32,
                                         out.data(), 4, &count));
    EXPECT_EQ(units(out.data(), count), u"\U0001F600");
}

TEST(EncodingConversion, CountIsStoredAfterAPartialConversion)
{
    std::vector<unichar> out(8, 0x7777);
    long count = -1;
    EXPECT_FALSE(
        convertEncodingToUnicode("abcdef", 6, kTextEncodingMacRoman, out.data(), 4, &count));
    // The result is false although four units are valid, so a caller needs the count to know how
    // much of the buffer to use.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(units(out.data(), 4), u"abcd");
    EXPECT_EQ(out[4], 0x7777);

    // Empty input is a success and must replace the 4 left by the previous call.
    EXPECT_TRUE(convertEncodingToUnicode("", 0, kTextEncodingMacRoman, out.data(), 4, &count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(convertEncodingToUnicode("abc", 3, kTextEncodingMacRoman, out.data(), 0, &count));
    EXPECT_EQ(count, 0);
    // A full buffer never ends in half a surrogate pair.
    EXPECT_FALSE(
        convertEncodingToUnicode("a\xF0\x9F\x98\x80", 5, kTextEncodingUTF8, out.data(), 2, &count));
    // After "a" one unit is free, but the emoji needs two, so the count stays at 1 with one entry
    // unused.
    EXPECT_EQ(count, 1);
    // A caller may leave out the count.
    EXPECT_TRUE(convertEncodingToUnicode("ab", 2, kTextEncodingMacRoman, out.data(), 4, nullptr));
}

TEST(EncodingConversion, NoConverterGivesNoAndZero)
{
    const uint32_t unknown[] = {
        kTextEncodingUnknown,
        kTextEncodingMacJapanese,
        kTextEncodingMacIcelandic,
        kTextEncodingISOLatin10,
        kTextEncodingWindowsKoreanJohab,
        kTextEncodingMacRomanLatin1,
        kTextEncodingJIS_X0208_90,
        0x0509,                                              // no Windows code page there
        makeTextEncoding(kTextEncodingUnicodeDefault, 0, 9), // no such Unicode format
        makeTextEncoding(kTextEncodingISOLatin1, 0, 1),      // legacy bases have no formats
        0xFFFFFFFF,
    };
    for (uint32_t encoding : unknown) {
        // Created anew for each encoding, so the expected count of one log line applies to a
        // single call.
        zarotest::LogCapture log;
        unichar out[8];
        // A value other than 0 shows that the count is stored even when no conversion starts.
        long count = 99;
        EXPECT_FALSE(convertEncodingToUnicode("abc", 3, encoding, out, 8, &count)) << encoding;
        EXPECT_EQ(count, 0) << encoding;
        EXPECT_EQ(log.count(), 1) << encoding;
        EXPECT_TRUE(log.contains("no converter for text encoding")) << encoding;
        // The lookup and the conversion must agree on which encodings are unknown.
        EXPECT_EQ(icuConverterNameForTextEncoding(encoding), nullptr) << encoding;
    }
}

TEST(EncodingConversion, BadArgumentsGiveNoAndZero)
{
    zarotest::LogCapture log;
    unichar out[4];
    long count = 99;
    EXPECT_FALSE(convertEncodingToUnicode(nullptr, 3, kTextEncodingUTF8, out, 4, &count));
    EXPECT_EQ(count, 0);
    // Set again because the first call has stored 0, which would hide a second call that stores
    // nothing.
    count = 99;
    EXPECT_FALSE(convertEncodingToUnicode("abc", -3, kTextEncodingUTF8, out, 4, &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(log.count(), 2);
}

// ---- The encoding table -----------------------------------------------------

TEST(TextEncodings, EveryMappedEncodingOpensInIcu)
{
    const auto rows = textEncodingConverterNames();
    // Keeps the loop below from passing without checking anything if the table came back empty or
    // cut short.
    EXPECT_GE(rows.size(), size_t(80));
    for (const TextEncodingConverterName& row : rows) {
        // Looks each row up by its own number. Two rows with one number but different names would
        // fail here, since the lookup can return only one of them.
        EXPECT_STREQ(icuConverterNameForTextEncoding(row.encoding), row.icuName) << row.encoding;
        // Needs a fresh value for each row, because ICU functions return at once when the code
        // passed in already holds an error.
        UErrorCode err = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(row.icuName, &err);
        EXPECT_TRUE(U_SUCCESS(err)) << row.icuName << ": " << u_errorName(err);
        if (converter) ucnv_close(converter);
    }
}

TEST(TextEncodings, PublishedNumbersMapToTheirConverters)
{
    struct Case {
        uint32_t encoding;
        const char* canonical; // ICU's own name of the converter picked
    };
    // The last five rows share the low part 0x0100 and differ in the top byte, which selects the
    // Unicode format. The first row shows that 0 is a valid encoding, so only a null name means
    // that there is no converter.
    const Case cases[] = {
        {0x00000000, "macos-0_2-10.2"},
        {0x00000500, "ibm-5348_P100-1997"}, // Windows-1252, with the euro sign
        {0x00000501, "ibm-5346_P100-1998"},
        {0x00000508, "ibm-5354_P100-1998"},
        {0x00000201, "ISO-8859-1"},
        {0x0000020F, "ibm-923_P100-1998"},
        {0x00000400, "ibm-437_P100-1995"},
        {0x00000A01, "ibm-943_P15A-2003"},
        {0x00000920, "euc-jp-2007"},
        {0x00000940, "ibm-970_P110_P110-2006_U2"},
        {0x00000930, "ibm-1383_P110-1999"},
        {0x00000A03, "windows-950-2000"},
        {0x00000A02, "ibm-878_P100-1996"},
        {0x00000600, "US-ASCII"},
        {0x00000100, std::endian::native == std::endian::big ? "UTF-16BE" : "UTF-16LE"},
        {0x08000100, "UTF-8"},
        {0x10000100, "UTF-16BE"},
        {0x14000100, "UTF-16LE"},
        {0x18000100, "UTF-32BE"},
        {0x1C000100, "UTF-32LE"},
    };
    for (const Case& c : cases) {
        const char* name = icuConverterNameForTextEncoding(c.encoding);
        ASSERT_NE(name, nullptr) << c.encoding;
        UErrorCode err = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name, &err);
        ASSERT_NE(converter, nullptr) << name;
        // Compares ICU's canonical name and not the name in the table, which may be an alias. This
        // shows which converter the alias leads to, for example one that knows the euro sign. The
        // returned string belongs to the converter, so it has to be used before the close.
        EXPECT_STREQ(ucnv_getName(converter, &err), c.canonical) << c.encoding;
        ucnv_close(converter);
    }
}

} // namespace
