/*
 * Checks the varno string functions against tables of inputs and expected results: editing text,
 * replacing, letter rotation, base64, conversion between bytes and text, and reading and writing
 * files. A null string means "no result" and is kept apart from an empty one, so comparisons go
 * through shown() and hex(). Where a function has nothing to change, the tests want the argument
 * itself back, which isSameString tells from an equal copy. The default encoding is shared by the
 * whole process, so tests that set it hold a DefaultEncodingGuard. The file tests use a scratch
 * folder and check the reported encoding along with the text.
 */
#include "Classes/text/StringConstruction.h"
#include "Classes/markup/MarkupData.h"
#include "Classes/text/StringEncodings.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// nullptr stands for the null string. Each call makes a string with a buffer
// of its own, so "the receiver" can be told from an equal copy.
QString S(const char16_t* s)
{
    // The length comes from the terminating zero unit, so a text with an embedded NUL cannot be
    // made this way.
    return s ? QString::fromUtf16(s) : QString();
}

// Texts shown with null told from empty, bytes in hex.
std::string shown(const QString& s)
{
    // The null form has no quotes, so a string that really holds the text (null) prints
    // differently.
    if (s.isNull()) return "(null)";
    return '"' + s.toStdString() + '"';
}

std::string hex(const QByteArray& b)
{
    // toHex gives an empty text for null and for empty bytes alike, so null has to be caught
    // first. The tables use null for "cannot be written" and empty for a valid result of no bytes.
    if (b.isNull()) return "(null)";
    return b.toHex(' ').toStdString();
}

// Compares the printed forms, because Qt's own == treats a null and an empty QString as equal. A
// wrong null would pass a plain EXPECT_EQ.
#define EXPECT_TEXT(actual, expected) EXPECT_EQ(shown(actual), shown(expected))
#define EXPECT_BYTES(actual, expected) EXPECT_EQ(hex(actual), hex(expected))

// The explicit length keeps NUL bytes inside the literal, which UTF-16 and UTF-32 samples need,
// and it must match the bytes written. Some literals are split in two, as in "\xFF\xFE" "a\0": a
// hex escape takes in as many hex digits as follow it, so an 'a' directly behind \xFE would become
// part of the number.
QByteArray B(const char* bytes, qsizetype length)
{
    return QByteArray(bytes, length);
}

// Restores the process-wide default encoding after a test changed it.
class DefaultEncodingGuard {
public:
    // The value is taken at construction, so the guard has to be declared before the test calls
    // setDefaultEncoding.
    DefaultEncodingGuard() : m_saved(varno::defaultEncoding()) {}
    // Runs on an early return too, so a failing ASSERT in the test body does not leave the changed
    // encoding to later tests.
    ~DefaultEncodingGuard() { varno::setDefaultEncoding(m_saved); }

private:
    varno::StringEncoding m_saved;
};

} // namespace

// --- Construction and units -------------------------------------------------

TEST(StringConstruction, CharactersAndUnits)
{
    using namespace varno;
    EXPECT_TEXT(stringWithCharacter(u'\u00E9'), S(u"\u00E9"));
    // Unit 0 is an ordinary character here: the result has length 1 and is not cut at the zero.
    EXPECT_EQ(stringWithCharacter(0).size(), 1);

    const QString text = S(u"h\u00E9llo");
    // Copying an immutable string is expected to give the receiver, not a second buffer.
    EXPECT_TRUE(isSameString(string(text), text));

    EXPECT_EQ(firstCharacter(text), u'h');
    EXPECT_EQ(lastCharacter(text), u'o');
    // Without a character the answer is unit 0, for an empty and for a null string, so callers
    // cannot tell this from a text that really starts with NUL.
    EXPECT_EQ(firstCharacter(S(u"")), 0);
    EXPECT_EQ(lastCharacter(QString()), 0);

    char buffer[8];
    // The filler makes untouched bytes visible: three characters go in, and index 3 must still
    // hold '#'.
    std::memset(buffer, '#', sizeof buffer);
    getChars(S(u"a\u00E9\u20AC"), buffer);
    EXPECT_EQ(buffer[0], 'a');
    // Plain char may be signed, and then 0xE9 would read as -23; the cast makes the comparison
    // work on every platform.
    EXPECT_EQ((unsigned char)buffer[1], 0xE9);
    EXPECT_EQ((unsigned char)buffer[2], 0xAC); // the low 8 bits of U+20AC
    EXPECT_EQ(buffer[3], '#') << "no terminating NUL";

    EXPECT_TRUE(isAsciiString(S(u"plain text\n")));
    EXPECT_TRUE(isAsciiString(S(u"")));
    EXPECT_FALSE(isAsciiString(S(u"caf\u00E9")));
    EXPECT_TRUE(isAsciiString(QByteArray("abc")));
    EXPECT_TRUE(isAsciiString(QByteArray()));
    // 0x80 is the first value beyond seven bits, so this is the nearest miss.
    EXPECT_FALSE(isAsciiString(QByteArray("a\x80")));

    // The steps build on one another: "ac", then "acd", "abcd" after inserting at 1, and "abcde"
    // after inserting at 4. That last position equals the length, so inserting at the very end is
    // allowed. The two units of more complete "abcdefg".
    QString mutableText = S(u"ac");
    appendCharacter(mutableText, u'd');
    insertCharacter(mutableText, u'b', 1);
    insertCharacter(mutableText, u'e', 4);
    const unichar more[] = {u'f', u'g'};
    appendCharacters(mutableText, more, 2);
    // A null pointer with a count of 3 must be ignored, not read; so must a count of 0 with a
    // valid pointer.
    appendCharacters(mutableText, nullptr, 3);
    appendCharacters(mutableText, more, 0);
    EXPECT_TEXT(mutableText, S(u"abcdefg"));

    // Declared only now, so the count below covers just the two refused insertions.
    zarotest::LogCapture log;
    // The text has 7 units, so 7 would still be a valid position. 8 and -1 lie just outside at
    // either end; both leave the text alone and log one message apiece.
    insertCharacter(mutableText, u'x', 8);
    insertCharacter(mutableText, u'x', -1);
    EXPECT_TEXT(mutableText, S(u"abcdefg"));
    EXPECT_EQ(log.count(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("insertCharacter: Invalid argument '8'.")));
}

// --- Replacing --------------------------------------------------------------

TEST(StringConstruction, ReplacingStrings)
{
    using namespace varno;
    // The count is the number of matches replaced, without overlap: in "aaa" the target "aa"
    // matches once at 0, the search goes on behind it, and the last 'a' stays, giving "ba" and 1.
    // A null or empty target matches nothing. A null replacement removes the matches when editing
    // in place, just as an empty one does.
    const struct {
        const char16_t* text;
        const char16_t* target;
        const char16_t* replacement;
        bool caseSensitive;
        const char16_t* expected;
        qint64 count;
    } cases[] = {
        {u"a-b-c", u"-", u"+", true, u"a+b+c", 2},
        {u"aaaa", u"aa", u"b", true, u"bb", 2},
        {u"aaa", u"aa", u"b", true, u"ba", 1},
        {u"Hello hello", u"HELLO", u"bye", false, u"bye bye", 2},
        {u"Hello hello", u"HELLO", u"bye", true, u"Hello hello", 0},
        {u"x.y.z", u".", nullptr, true, u"xyz", 2},
        {u"abc", nullptr, u"x", true, u"abc", 0},
        {u"abc", u"", u"x", true, u"abc", 0},
        {u"", u"a", u"x", true, u"", 0},
        {u"abab", u"ab", u"", true, u"", 2},
        {u"stra\u00DFe", u"\u00DF", u"ss", true, u"strasse", 1},
    };
    for (const auto& c : cases) {
        const QString text = S(c.text);
        SCOPED_TRACE(shown(text) + " target " + shown(S(c.target)));
        // This copy shares its buffer with text until it is written to, so the edit must detach
        // first; the check on text below would show an edit that wrote through.
        QString mutableText = text;
        EXPECT_EQ(replaceString(mutableText, S(c.target), S(c.replacement), c.caseSensitive),
                  c.count);
        EXPECT_TEXT(mutableText, S(c.expected));
        EXPECT_TEXT(text, S(c.text)) << "a shared copy must not change";

        const QString copy =
            stringByReplacingString(text, S(c.target), S(c.replacement), c.caseSensitive);
        // Here the two functions differ. For "x.y.z" with a null replacement, replaceString
        // removes the dots and returns 2, while stringByReplacingString gives back "x.y.z" itself.
        // An empty replacement does remove the matches in both, as in the "abab" row.
        if (c.count == 0 || !c.replacement) {
            // Not found, or a null replacement: the receiver itself.
            EXPECT_TRUE(isSameString(copy, text));
        } else {
            EXPECT_TEXT(copy, S(c.expected));
            EXPECT_FALSE(isSameString(copy, text));
        }
    }
}

TEST(StringConstruction, ReplacingCharacters)
{
    using namespace varno;
    const struct {
        const char16_t* text;
        char16_t target, replacement;
        bool caseSensitive;
        const char16_t* expected;
        qint64 count;
    } cases[] = {
        {u"Banana", u'a', u'x', false, u"Bxnxnx", 3},
        {u"BAnana", u'a', u'x', true, u"BAnxnx", 2},
        {u"BAnana", u'a', u'x', false, u"Bxnxnx", 3},
        {u"\u00C4rger \u00E4", u'\u00E4', u'a', false, u"arger a", 2},
        {u"1+1", u'+', u'-', false, u"1-1", 1},
        {u"abc", u'z', u'y', false, u"abc", 0},
        {u"", u'a', u'b', true, u"", 0},
    };
    for (const auto& c : cases) {
        const QString text = S(c.text);
        SCOPED_TRACE(shown(text));
        QString mutableText = text;
        EXPECT_EQ(replaceCharacter(mutableText, c.target, c.replacement, c.caseSensitive), c.count);
        EXPECT_TEXT(mutableText, S(c.expected));
        EXPECT_TEXT(text, S(c.text)) << "a shared copy must not change";

        const QString copy =
            stringByReplacingCharacter(text, c.target, c.replacement, c.caseSensitive);
        EXPECT_TEXT(copy, S(c.expected));
        // Identity is checked both ways: the same string when nothing matched, and a different one
        // as soon as one character was replaced.
        EXPECT_EQ(isSameString(copy, text), c.count == 0);
    }

    const QString text = S(u"aaa");
    // Three characters match, yet replacing 'a' by 'a' changes nothing, so no copy may be made.
    EXPECT_TRUE(isSameString(stringByReplacingCharacter(text, u'a', u'a'), text));
    EXPECT_TRUE(stringByReplacingCharacter(QString(), u'a', u'b').isNull());

    // A character without case matches only itself, whatever the flag.
    const QString digits = S(u"1\u00B9");
    EXPECT_TRUE(isSameString(stringByReplacingCharacter(digits, u'2', u'x', false), digits));

    // Longer than the stack buffer.
    const QString longer(600, QChar(u'a'));
    // The capital target against 600 small letters makes the long path go through the
    // case-insensitive comparison as well.
    EXPECT_TEXT(stringByReplacingCharacter(longer, u'A', u'b', false), QString(600, QChar(u'b')));
}

// --- Rotation ---------------------------------------------------------------

TEST(StringConstruction, Rotation)
{
    using namespace varno;
    const struct {
        const char16_t* text;
        qint64 n;
        const char16_t* expected;
    } cases[] = {
        {u"Hello, World!", 13, u"Uryyb, Jbeyq!"},
        {u"Uryyb, Jbeyq!", 13, u"Hello, World!"},
        {u"xyz XYZ", 3, u"abc ABC"},
        {u"abc", 27, u"bcd"},
        {u"abc", -1, u"zab"},
        {u"\u00E4bc", 1, u"\u00E4cd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(S(c.text)) + " by " + std::to_string(c.n));
        EXPECT_TEXT(stringByRotating(S(c.text), c.n), S(c.expected));
    }
    const QString text = S(u"Hello, World!");
    // Two turns by 13 make 26, a full circle, so the function is its own inverse.
    EXPECT_TEXT(stringByRotating13(stringByRotating13(text)), text);
    EXPECT_TRUE(isSameString(stringByRotating(text, 26), text));
    // -52 is two full turns backwards. Negative multiples of 26 have to reduce to 0 as well and
    // return the receiver.
    EXPECT_TRUE(isSameString(stringByRotating(text, -52), text));
    EXPECT_TRUE(isSameString(stringByRotating(text, 0), text));
    const QString empty = S(u"");
    EXPECT_TRUE(isSameString(stringByRotating13(empty), empty));
    const QString digits = S(u"123 !");
    // The shift itself is not 0 here, but the text has no letter to move, so the receiver must
    // still come back.
    EXPECT_TRUE(isSameString(stringByRotating13(digits), digits));
    EXPECT_FALSE(isSameString(stringByRotating13(text), text));
}

// --- Base64 -----------------------------------------------------------------

TEST(StringConstruction, Base64Encoding)
{
    using namespace varno;
    // The text is turned into UTF-8 first and those bytes are encoded, which is why one accented
    // letter gives three characters. The '=' padding is left off: "a" gives two characters and
    // "ab" three. The last rows also need '+' and '/', so the standard alphabet is used.
    const struct {
        const char16_t* text;
        const char16_t* encoded;
    } cases[] = {
        {u"abc", u"YWJj"},
        {u"ab", u"YWI"},
        {u"a", u"YQ"},
        {u"abcd", u"YWJjZA"},
        {u"\u00E9", u"w6k"},
        {u"\U0001F600", u"8J+YgA"},
        {u"line\nbreak", u"bGluZQpicmVhaw"},
        {u"\xFF\xFE", u"w7/Dvg"},
    };
    for (const auto& c : cases) {
        const QString text = S(c.text);
        SCOPED_TRACE(shown(text));
        const QString encoded = encodebase64(text);
        EXPECT_TEXT(encoded, S(c.encoded));
        // Every row must also read back, which shows that the decoder accepts input without
        // padding.
        EXPECT_TEXT(decodebase64(encoded), text);
    }
    const QString empty = S(u"");
    EXPECT_TRUE(isSameString(encodebase64(empty), empty));
    EXPECT_TRUE(encodebase64(QString()).isNull());
    // A lone surrogate has no UTF-8 form: no result, not the text itself.
    const QString lone = S(u"a") + QChar(0xD800) + S(u"b");
    EXPECT_TRUE(encodebase64(lone).isNull());

    // Longer than the stack buffer, both ways.
    QString longer;
    // A step adds two units but three UTF-8 bytes, so the text has 1000 units, 1500 bytes and,
    // once encoded, 2000 characters. A buffer sized from the number of units would be too small.
    for (int i = 0; i < 500; ++i)
        longer += QChar(u'a' + i % 26) + S(u"\u00E9");
    EXPECT_TEXT(decodebase64(encodebase64(longer)), longer);
}

TEST(StringConstruction, Base64Decoding)
{
    using namespace varno;
    // Null is the single failure value: a foreign character, input that yields no byte, and bytes
    // that are no valid text give the same answer. A lone "Y" carries only six bits, less than one
    // byte, so nothing is decoded from it.
    const struct {
        const char16_t* encoded;
        const char16_t* decoded; // nullptr: no result
    } cases[] = {
        {u"YQ==", u"a"},
        {u"YQ", u"a"},
        {u"YWJj", u"abc"},
        {u"YWI=", u"ab"},
        // White space and line breaks are skipped, as in wrapped base64.
        {u"YW Jj\n", u"abc"},
        {u"YWJj\r\nZGVm\r\nZ2g=\r\n", u"abcdefgh"},
        {u"\tYWJj ZA==", u"abcd"},
        // Padding ends the data.
        {u"YQ==YWJj", u"a"},
        // Other characters outside the alphabet give no result.
        {u"!!!!", nullptr},
        {u"YW-j", nullptr},
        {u"YW_j", nullptr},
        {u"YWJj\u00E9", nullptr},
        // Nothing decoded.
        {u"====", nullptr},
        {u"  \n", nullptr},
        {u"Y", nullptr},
        // Decoding stops at the first zero byte.
        {u"YQBi", u"a"},
        {u"AGE", nullptr},
        // Bytes that are not UTF-8.
        {u"/w", nullptr},
    };
    for (const auto& c : cases) {
        const QString text = S(c.encoded);
        SCOPED_TRACE(shown(text));
        EXPECT_TEXT(decodebase64(text), S(c.decoded));
    }
    const QString empty = S(u"");
    // Empty input is not a failure: it comes back as itself, unlike input of nothing but white
    // space or padding, which gives null.
    EXPECT_TRUE(isSameString(decodebase64(empty), empty));
    EXPECT_TRUE(decodebase64(QString()).isNull());

    // Another encoding for the bytes: 0xE9 is é in Latin-1, not UTF-8.
    EXPECT_TEXT(decodebase64UsingEncoding(S(u"6Q"), kStringEncodingISOLatin1), S(u"\u00E9"));
    EXPECT_TRUE(decodebase64UsingEncoding(S(u"6Q"), kStringEncodingUTF8).isNull());
}

// --- Encodings --------------------------------------------------------------

TEST(StringEncodings, BytesToStrings)
{
    using namespace varno;
    const struct {
        const char* name;
        QByteArray bytes;
        varno::StringEncoding encoding;
        const char16_t* expected; // nullptr: no result
    } cases[] = {
        {"UTF-8", B("caf\xC3\xA9", 5), kStringEncodingUTF8, u"caf\u00E9"},
        {"UTF-8 with mark", B("\xEF\xBB\xBFok", 5), kStringEncodingUTF8, u"ok"},
        {"UTF-8 four bytes", B("\xF0\x9F\x98\x80", 4), kStringEncodingUTF8, u"\U0001F600"},
        {"UTF-8 invalid", B("caf\xE9", 4), kStringEncodingUTF8, nullptr},
        {"UTF-8 truncated", B("\xC3", 1), kStringEncodingUTF8, nullptr},
        {"UTF-8 overlong", B("\xC0\xAF", 2), kStringEncodingUTF8, nullptr},
        {"UTF-8 surrogate", B("\xED\xA0\x80", 3), kStringEncodingUTF8, nullptr},
        {"UTF-8 past U+10FFFF", B("\xF4\x90\x80\x80", 4), kStringEncodingUTF8, nullptr},
        {"ASCII", B("abc", 3), kStringEncodingASCII, u"abc"},
        {"ASCII high byte", B("ab\xE9", 3), kStringEncodingASCII, nullptr},
        {"Latin-1", B("\xE9\xFF", 2), kStringEncodingISOLatin1, u"\u00E9\u00FF"},
        {"CP1252", B("\x80\x93", 2), kStringEncodingWindowsCP1252, u"\u20AC\u201C"},
        {"MacRoman", B("\x8A\xA5", 2), kStringEncodingMacOSRoman, u"\u00E4\u2022"},
        {"CP1251", B("\xC4\xE0", 2), kStringEncodingWindowsCP1251, u"\u0414\u0430"},
        {"Shift JIS", B("\x93\xFA\x96\x7B", 4), kStringEncodingShiftJIS, u"\u65E5\u672C"},
        {"EUC-JP", B("\xC6\xFC", 2), kStringEncodingJapaneseEUC, u"\u65E5"},
        {"UTF-16BE", B("\0a\0\xE9", 4), kStringEncodingUTF16BigEndian, u"a\u00E9"},
        {"UTF-16LE", B("a\0\xE9\0", 4), kStringEncodingUTF16LittleEndian, u"a\u00E9"},
        {"UTF-16 odd", B("a\0b", 3), kStringEncodingUTF16LittleEndian, nullptr},
        {"Unicode LE mark",
         B("\xFF\xFE"
           "a\0",
           4),
         kStringEncodingUnicode, u"a"},
        {"Unicode BE mark", B("\xFE\xFF\0a", 4), kStringEncodingUnicode, u"a"},
        {"Unicode no mark", B("\0a", 2), kStringEncodingUnicode, u"a"},
        {"UTF-32 mark", B("\xFF\xFE\0\0a\0\0\0", 8), kStringEncodingUTF32, u"a"},
        {"UTF-32BE", B("\0\x01\xF6\0", 4), kStringEncodingUTF32BigEndian, u"\U0001F600"},
        {"UTF-32 invalid", B("\0\x11\0\0", 4), kStringEncodingUTF32BigEndian, nullptr},
        // A CF-style number: 0x80000000 | KOI8-R.
        {"KOI8-R", B("\xC1", 1), stringEncodingForTextEncoding(kTextEncodingKOI8_R), u"\u0430"},
        {"CF UTF-8", B("\xC3\xA9", 2), stringEncodingForTextEncoding(kTextEncodingUTF8), u"\u00E9"},
        {"non-lossy", B("a\\u00e9\\\\\\351", 13), kStringEncodingNonLossyASCII, u"a\u00E9\\\u00E9"},
        {"non-lossy high byte", B("\xE9", 1), kStringEncodingNonLossyASCII, nullptr},
        {"empty", QByteArray(""), kStringEncodingUTF8, u""},
        {"unknown", B("abc", 3), 12345, nullptr},
        {"detect value", B("abc", 3), kStringEncodingDetect, nullptr},
        {"no converter", B("abc", 3), kStringEncodingSymbol, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TEXT(stringWithData(c.bytes, c.encoding), S(c.expected));
        // The pointer-and-length form must agree with the QByteArray form on every row, including
        // those with NUL bytes, so it may not stop at a zero.
        EXPECT_TEXT(stringWithCString(c.bytes.constData(), c.bytes.size(), c.encoding),
                    S(c.expected));
    }
    EXPECT_TEXT(stringWithNullTerminatedCString("caf\xC3\xA9", kStringEncodingUTF8),
                S(u"caf\u00E9"));
    // A null pointer gives null before any length is looked for, and a negative length is refused
    // rather than taken as "up to the NUL".
    EXPECT_TRUE(stringWithNullTerminatedCString(nullptr, kStringEncodingUTF8).isNull());
    EXPECT_TRUE(stringWithCString(nullptr, 3, kStringEncodingUTF8).isNull());
    EXPECT_TRUE(stringWithCString("abc", -1, kStringEncodingUTF8).isNull());
    EXPECT_FALSE(isStringEncodingAvailable(12345));
    EXPECT_TRUE(isStringEncodingAvailable(kStringEncodingMacOSRoman));
}

TEST(StringEncodings, StringsToBytes)
{
    using namespace varno;
    const QString text = S(u"a\u00E9");
    // kStringEncodingUnicode writes a byte order mark followed by the host's own order, so its
    // expected bytes depend on the machine. The encodings that name their order write no mark.
    const bool bigHost = QSysInfo::ByteOrder == QSysInfo::BigEndian;
    const struct {
        const char* name;
        QString text;
        varno::StringEncoding encoding;
        QByteArray expected; // null: cannot be written
    } cases[] = {
        {"UTF-8", text, kStringEncodingUTF8, B("a\xC3\xA9", 3)},
        {"Latin-1", text, kStringEncodingISOLatin1, B("a\xE9", 2)},
        {"MacRoman", text, kStringEncodingMacOSRoman, B("a\x8E", 2)},
        {"ASCII", text, kStringEncodingASCII, QByteArray()},
        {"ASCII plain", S(u"ab"), kStringEncodingASCII, B("ab", 2)},
        {"CP1252 euro", S(u"\u20AC"), kStringEncodingWindowsCP1252, B("\x80", 1)},
        {"Latin-1 euro", S(u"\u20AC"), kStringEncodingISOLatin1, QByteArray()},
        {"UTF-16BE", text, kStringEncodingUTF16BigEndian, B("\0a\0\xE9", 4)},
        {"UTF-16LE", text, kStringEncodingUTF16LittleEndian, B("a\0\xE9\0", 4)},
        {"Unicode", S(u"a"), kStringEncodingUnicode,
         bigHost ? B("\xFE\xFF\0a", 4)
                 : B("\xFF\xFE"
                     "a\0",
                     4)},
        {"UTF-32LE", S(u"\U0001F600"), kStringEncodingUTF32LittleEndian, B("\0\xF6\x01\0", 4)},
        {"non-lossy", S(u"a\u00E9\\"), kStringEncodingNonLossyASCII, B("a\\u00e9\\\\", 9)},
        {"lone surrogate UTF-8", QString(QChar(0xDC00)), kStringEncodingUTF8, QByteArray()},
        {"lone surrogate UTF-32", QString(QChar(0xD800)), kStringEncodingUTF32BigEndian,
         QByteArray()},
        {"empty", S(u""), kStringEncodingUTF8, QByteArray("")},
        {"null", QString(), kStringEncodingUTF8, QByteArray()},
        {"unknown", text, 12345, QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_BYTES(dataUsingEncoding(c.text, c.encoding), c.expected);
    }
    // What is written reads back.
    const QString mixed = S(u"Gr\u00FC\u00DFe \u20AC \U0001F600\r\n");
    // These encodings can hold any valid text, so the round trip must be exact. The emoji tests a
    // surrogate pair, and the \r\n shows that line ends are not converted.
    for (varno::StringEncoding e :
         {kStringEncodingUTF8, kStringEncodingUnicode, kStringEncodingUTF16BigEndian,
          kStringEncodingUTF32, kStringEncodingNonLossyASCII}) {
        SCOPED_TRACE(e);
        EXPECT_TEXT(stringWithData(dataUsingEncoding(mixed, e), e), mixed);
    }
}

// UTF-8 of every width, at the edges of each, alone and in long texts; a
// half surrogate pair anywhere writes nothing.
TEST(StringEncodings, Utf8OfEveryWidth)
{
    using namespace varno;
    // The last and first code points of each UTF-8 width: 7F takes one byte, 80 to 7FF two, 800 to
    // FFFF three, and from 10000 up four. D7FF and E000 are the neighbours of the surrogate range,
    // which a range check off by one would refuse. Together they are 11 units and 25 bytes.
    const QString edges = S(u"\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000\U0010FFFF");
    // The last two texts are long: a run of 5000 ASCII characters that ends in wide ones, and 7700
    // units of mixed widths that grow to 17500 bytes. They cover a switch from ASCII to wide
    // characters late in the text and output much larger than the input.
    const QString valid[] = {
        S(u"a"), S(u"\u00E9"), S(u"\u20AC"), S(u"\U0001F600"), edges,
        S(u"Stra\u00DFe \u00B5 \u0130 cafe\u0301 \u65E5\u672C"),
        QString(5000, QChar(u'x')) + edges, edges.repeated(700),
    };
    for (const QString& text : valid) {
        SCOPED_TRACE(text.left(20).toStdString());
        const QByteArray bytes = dataUsingEncoding(text, kStringEncodingUTF8);
        // Qt's own converter serves as an independent reference for the bytes, so a mistake shared
        // by the writer and the reader would still be seen.
        EXPECT_EQ(bytes, text.toUtf8());
        EXPECT_EQ(stringWithData(bytes, kStringEncodingUTF8), text);
    }
    // A high half at the end, one at the start, a low half in the middle, a pair in the wrong
    // order behind 3000 plain characters, and a high half directly before a valid pair. In the
    // last one the first half must not be paired with the second.
    const QString halves[] = {
        S(u"ab") + QChar(0xD83D),
        QChar(0xD83D) + S(u"ab"),
        S(u"a") + QChar(0xDE00) + S(u"b"),
        QString(3000, QChar(u'x')) + QChar(0xDE00) + QChar(0xD83D),
        edges + QChar(0xD83D) + QChar(0xD83D) + QChar(0xDE00),
    };
    for (const QString& text : halves)
        EXPECT_TRUE(dataUsingEncoding(text, kStringEncodingUTF8).isNull())
            << text.left(20).toStdString();
}

TEST(StringEncodings, SmallestFastestAndDefault)
{
    using namespace varno;
    EXPECT_EQ(smallestEncoding(S(u"plain")), kStringEncodingASCII);
    EXPECT_EQ(smallestEncoding(S(u"")), kStringEncodingASCII);
    EXPECT_EQ(smallestEncoding(S(u"caf\u00E9")), kStringEncodingUTF8);
    EXPECT_EQ(fastestEncoding(S(u"plain")), kStringEncodingASCII);
    EXPECT_EQ(fastestEncoding(S(u"\u65E5\u672C")), kStringEncodingUTF8);

    DefaultEncodingGuard guard;
    // Relies on UTF-8 being the start value, and so on other tests restoring whatever they set.
    EXPECT_EQ(defaultEncoding(), kStringEncodingUTF8);
    setDefaultEncoding(kStringEncodingISOLatin1);
    EXPECT_EQ(defaultEncoding(), kStringEncodingISOLatin1);

    // Zero and the top sixteen values, 0xFFFFFFF0 to 0xFFFFFFFF, ask for detection; 0xFFFFFFEF is
    // the last one below that range.
    EXPECT_TRUE(isDetectStringEncoding(0));
    EXPECT_TRUE(isDetectStringEncoding(0xFFFFFFF0));
    EXPECT_TRUE(isDetectStringEncoding(0xFFFFFFFF));
    EXPECT_FALSE(isDetectStringEncoding(0xFFFFFFEF));
    EXPECT_FALSE(isDetectStringEncoding(kStringEncodingUTF8));
}

// --- Files ------------------------------------------------------------------

class StringFiles : public zarotest::ScratchDirTest {};

TEST_F(StringFiles, ReadingWithDetection)
{
    using namespace varno;
    // The reported encoding tells how the text was found. Plain ASCII counts as UTF-8. A mark
    // gives kStringEncodingUnicode whatever its byte order, while unmarked UTF-16 is reported with
    // its exact order. When strict reading fails, the legacy reader steps in: it still drops a
    // mark, turns a bad UTF-8 byte into U+FFFD, and leaves out the odd last byte of UTF-16.
    const struct {
        const char* name;
        QByteArray bytes;
        varno::StringEncoding reported;
        const char16_t* expected;
    } cases[] = {
        {"UTF-8", B("caf\xC3\xA9\n", 6), kStringEncodingUTF8, u"caf\u00E9\n"},
        {"ASCII", B("plain", 5), kStringEncodingUTF8, u"plain"},
        {"UTF-8 mark", B("\xEF\xBB\xBFok", 5), kStringEncodingUTF8, u"ok"},
        {"UTF-16LE mark",
         B("\xFF\xFE"
           "a\0\xE9\0",
           6),
         kStringEncodingUnicode, u"a\u00E9"},
        {"UTF-16BE mark", B("\xFE\xFF\0a", 4), kStringEncodingUnicode, u"a"},
        {"UTF-32LE mark", B("\xFF\xFE\0\0a\0\0\0", 8), kStringEncodingUTF32, u"a"},
        {"empty", QByteArray(""), kStringEncodingUTF8, u""},
        // UTF-16 without a mark, told by its NUL bytes (NUL bytes are valid UTF-8).
        {"UTF-16LE unmarked", B("G\0r\0\xFC\0\xDF\0e\0\n\0", 12), kStringEncodingUTF16LittleEndian,
         u"Gr\u00FC\u00DFe\n"},
        {"UTF-16BE unmarked", B("\0G\0r\0\xFC\0\xDF\0e\x20\xAC", 12), kStringEncodingUTF16BigEndian,
         u"Gr\u00FC\u00DFe\u20AC"},
        // Neither marked nor UTF-8: the legacy reader still gives text.
        {"CP1252", B("caf\xE9 \x80", 6), kStringEncodingLegacy, u"caf\u00E9 \u20AC"},
        {"unused CP1252 byte", B("\x81", 1), kStringEncodingLegacy, u"\u0081"},
        {"damaged UTF-8 with mark",
         B("\xEF\xBB\xBF"
           "a\xFF",
           5),
         kStringEncodingLegacy, u"a\uFFFD"},
        {"odd UTF-16 with mark",
         B("\xFF\xFE"
           "a\0b",
           5),
         kStringEncodingLegacy, u"a"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file name for each row, so that no row can read what an earlier one left.
        const QString path = writeFixture(QStringLiteral("detect%1.txt").arg(i++), c.bytes);
        // Any value that isDetectStringEncoding accepts must behave like kStringEncodingDetect;
        // 0xFFFFFFF5 is one from the middle of the range.
        for (varno::StringEncoding detect :
             {kStringEncodingDetect, varno::StringEncoding(0xFFFFFFF5)}) {
            // Starts from a value no row expects, so a call that forgets to report the encoding is
            // noticed.
            varno::StringEncoding used = 0x1234;
            const QString text = stringWithContentsOfFile(path, detect, &used);
            EXPECT_TEXT(text, S(c.expected));
            EXPECT_EQ(used, c.reported);
        }
        // The pointer for the encoding is optional; leaving it out must not change the text.
        EXPECT_TEXT(stringWithContentsOfFile(path, kStringEncodingDetect), S(c.expected));
    }
    // Mostly NUL: data, not text of either form; NUL bytes are UTF-8.
    varno::StringEncoding found = 0;
    // Seven of the eight bytes are NUL. Read as UTF-16 they would make 4 units, so a size of 8
    // shows that one character was made for each byte.
    EXPECT_EQ(
        stringWithContentsOfFile(writeFixture(QStringLiteral("nul.txt"), B("\0\0\0\0\0\0a\0", 8)),
                                 kStringEncodingDetect, &found)
            .size(),
        8);
    EXPECT_EQ(found, kStringEncodingUTF8);
    // A lone surrogate is no UTF-16: the legacy reader takes the bytes.
    QByteArray lone;
    // Nineteen letters with a zero byte behind each look like little-endian UTF-16. The two bytes
    // added after them form the unit 0xD800, which has no partner. The bytes are no UTF-8 either,
    // since 0xD8 at the end is a sequence cut short.
    for (char c = 'a'; c < 'a' + 19; ++c)
        lone.append(c).append('\0');
    lone.append("\0\xD8", 2);
    varno::StringEncoding used = 0;
    EXPECT_FALSE(stringWithContentsOfFile(writeFixture(QStringLiteral("lone.txt"), lone),
                                          kStringEncodingDetect, &used)
                     .isNull());
    EXPECT_EQ(used, kStringEncodingLegacy);
}

TEST_F(StringFiles, TheStartOfALargeFileIsReadToAWholeCharacter)
{
    using namespace varno;
    // "é" is two bytes: five of them cut the third.
    const QString path = writeFixture(QStringLiteral("long.txt"), B("\xC3\xA9\xC3\xA9\xC3\xA9", 6));
    // With a limit of 5 the first byte of the third character is read but dropped, leaving two
    // characters and truncated set. A limit equal to the file size cuts nothing, so 6 is not
    // reported as truncated. -1 means no limit.
    struct Case {
        qint64 maximum;
        const char16_t* expected;
        bool truncated;
    } cases[] = {{5, u"\u00E9\u00E9", true},
                 {6, u"\u00E9\u00E9\u00E9", false},
                 {-1, u"\u00E9\u00E9\u00E9", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        // With detection, the cut character must not make the start look like damaged UTF-8, or
        // the legacy reader would take over and the reported encoding would change.
        for (varno::StringEncoding encoding : {kStringEncodingDetect, kStringEncodingUTF8}) {
            varno::StringEncoding used = 0;
            // Preset to the opposite of the expected answer, so the function has to write the flag
            // in both cases, not only when it is true.
            bool truncated = !c.truncated;
            EXPECT_TEXT(stringWithContentsOfFile(path, encoding, &used, c.maximum, &truncated),
                        S(c.expected));
            EXPECT_EQ(used, kStringEncodingUTF8);
            EXPECT_EQ(truncated, c.truncated);
        }
    }
}

TEST_F(StringFiles, APipeIsRefusedWithoutWaiting)
{
    using namespace varno;
    // One pipe for the plain text reader and one for the markup reader, as both have to refuse.
    const QString pipes[] = {path(QStringLiteral("pipe.txt")), path(QStringLiteral("pipe.html"))};
    // A writer for each pipe, so that a reader that opened one would read it
    // rather than wait for ever.
    std::vector<std::thread> writers;
    // Counted up in the writer threads and read in the test thread, hence atomic.
    std::atomic<int> opened{0};
    for (const QString& pipe : pipes) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
        writers.emplace_back([pipe, &opened] {
            // Opening a pipe for writing blocks until somebody opens it for reading. The counter
            // therefore stays 0 unless one of the functions under test opened the pipe.
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            ++opened;
            [[maybe_unused]] const ssize_t n = ::write(fd, "<p>fed</p>", 10);
            ::close(fd);
        });
    }
    // The writers wait in their open, for a reader.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const QString text = stringWithContentsOfFile(pipes[0], kStringEncodingDetect);
    const QString markup = varno::stringWithMarkupContentsOfFile(pipes[1], kStringEncodingUTF8);
    // Not even for a moment a reader: a writer let go would fail when it went.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Must come before the pipes are opened below, because that lets the writers go and raises the
    // counter. An EXPECT is used so that a failure still reaches the joins: a std::thread
    // destroyed while joinable ends the process.
    EXPECT_EQ(opened.load(), 0);
    // The writers end once their pipe has a reader, ours if nobody else's.
    std::vector<int> readers;
    // O_NONBLOCK lets a reading open return at once, even when no writer is there any more.
    for (const QString& pipe : pipes)
        readers.push_back(::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK));
    // Joined before the readers are closed. A write to a pipe without a reader raises SIGPIPE,
    // which by default would end the test program.
    for (std::thread& writer : writers)
        writer.join();
    for (int fd : readers)
        if (fd >= 0) ::close(fd);
    EXPECT_TRUE(text.isNull());
    EXPECT_TRUE(markup.isNull());
}

TEST_F(StringFiles, ReadingInAGivenEncoding)
{
    using namespace varno;
    const QString latin = writeFixture(QStringLiteral("latin.txt"), B("caf\xE9", 4));
    varno::StringEncoding used = 0;
    EXPECT_TEXT(stringWithContentsOfFile(latin, kStringEncodingISOLatin1, &used), S(u"caf\u00E9"));
    EXPECT_EQ(used, kStringEncodingISOLatin1);

    // Bytes not valid in the encoding: no text, the encoding still reported.
    zarotest::LogCapture log;
    used = 0;
    // An encoding named by the caller is binding: there is no fallback to the legacy reader as
    // there is with detection.
    EXPECT_TRUE(stringWithContentsOfFile(latin, kStringEncodingUTF8, &used).isNull());
    EXPECT_EQ(used, kStringEncodingUTF8);
    EXPECT_TRUE(log.contains(QStringLiteral("is not valid in encoding 4")));

    const QString marked = writeFixture(QStringLiteral("marked.txt"), B("\xEF\xBB\xBFx", 4));
    // The mark is dropped for a named encoding as well, not only when detecting.
    EXPECT_TEXT(stringWithContentsOfFile(marked, kStringEncodingUTF8), S(u"x"));
}

TEST_F(StringFiles, UnreadableFiles)
{
    using namespace varno;
    zarotest::LogCapture log;
    varno::StringEncoding used = 0;
    const QString missing = path(QStringLiteral("missing.txt"));
    EXPECT_TRUE(stringWithContentsOfFile(missing, kStringEncodingDetect, &used).isNull());
    // Even a file that cannot be read sets the encoding: the legacy one when detecting, and the
    // requested one when it was named, as the next read shows.
    EXPECT_EQ(used, kStringEncodingLegacy);
    EXPECT_TRUE(log.contains(QStringLiteral("stringWithContentsOfFile: Cannot read '") + missing));

    used = 0;
    EXPECT_TRUE(stringWithContentsOfFile(missing, kStringEncodingUTF8, &used).isNull());
    EXPECT_EQ(used, kStringEncodingUTF8);

    // A folder is not readable as text, and a null path must fail in the same quiet way for both
    // kinds of request.
    EXPECT_TRUE(stringWithContentsOfFile(m_dir, kStringEncodingDetect).isNull());
    EXPECT_TRUE(stringWithContentsOfFile(QString(), kStringEncodingDetect).isNull());
    EXPECT_TRUE(stringWithContentsOfFile(QString(), kStringEncodingUTF8).isNull());
    // One message at least for each of the five failed reads above.
    EXPECT_GE(log.count(), 5);
}

TEST_F(StringFiles, WritingAndReadingBack)
{
    using namespace varno;
    const QString text = S(u"Gr\u00FC\u00DFe\nzweite Zeile \u20AC");
    for (bool atomically : {true, false}) {
        SCOPED_TRACE(atomically ? "atomically" : "in place");
        const QString file = path(atomically ? QStringLiteral("a.txt") : QStringLiteral("b.txt"));
        // The old contents are 44 bytes and the new text is 24 in UTF-8. Writing in place must
        // therefore cut the file, or the old tail would show up behind the new text.
        zarotest::writeFile(file, QByteArray("old, longer contents to be replaced entirely"));
        ASSERT_TRUE(writeToFile(text, file, atomically, kStringEncodingUTF8));
        varno::StringEncoding used = 0;
        EXPECT_TEXT(stringWithContentsOfFile(file, kStringEncodingDetect, &used), text);
        EXPECT_EQ(used, kStringEncodingUTF8);

        ASSERT_TRUE(writeToFile(text, file, atomically, kStringEncodingUnicode));
        EXPECT_TEXT(stringWithContentsOfFile(file, kStringEncodingDetect, &used), text);
        // Detection can name this encoding because the writer put a byte order mark in front.
        EXPECT_EQ(used, kStringEncodingUnicode);

        ASSERT_TRUE(writeToFile(S(u"caf\u00E9"), file, atomically, kStringEncodingWindowsCP1252));
        EXPECT_TEXT(stringWithContentsOfFile(file, kStringEncodingWindowsCP1252), S(u"caf\u00E9"));
        // The file now ends in the single byte 0xE9, which is not valid UTF-8, so detection goes
        // to the legacy reader, and that one gives the same letter.
        EXPECT_TEXT(stringWithContentsOfFile(file, kStringEncodingDetect, &used), S(u"caf\u00E9"));
        EXPECT_EQ(used, kStringEncodingLegacy);
    }
    // Nothing but the target is left behind.
    EXPECT_EQ(QDir(m_dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(StringFiles, WritingInSmallestFastestAndDefaultEncodings)
{
    using namespace varno;
    DefaultEncodingGuard guard;
    // The three functions have the same signature, so one loop can drive them through a pointer.
    const struct {
        const char* name;
        bool (*write)(const QString&, const QString&, bool, varno::StringEncoding*);
    } writers[] = {
        {"smallest", writeToFileUsingSmallestEncoding},
        {"fastest", writeToFileUsingFastestEncoding},
        {"default", writeToFileUsingDefaultEncoding},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const QString file = path(QStringLiteral("out.txt"));
        varno::StringEncoding used = 0;
        ASSERT_TRUE(w.write(S(u"caf\u00E9"), file, true, &used));
        // Holds for the default writer only while the default encoding is still UTF-8, so this
        // loop has to run before setDefaultEncoding below.
        EXPECT_EQ(used, kStringEncodingUTF8);
        varno::StringEncoding read = 0;
        EXPECT_TEXT(stringWithContentsOfFile(file, kStringEncodingDetect, &read), S(u"caf\u00E9"));
        EXPECT_EQ(read, kStringEncodingUTF8);
        // Writes over the file of the previous step, this time in place and without asking for the
        // encoding.
        ASSERT_TRUE(w.write(S(u"plain"), file, false, nullptr));
        EXPECT_TEXT(stringWithContentsOfFile(file, kStringEncodingASCII), S(u"plain"));
    }
    varno::StringEncoding used = 0;
    EXPECT_TRUE(
        writeToFileUsingSmallestEncoding(S(u"plain"), path(QStringLiteral("s.txt")), true, &used));
    EXPECT_EQ(used, kStringEncodingASCII);

    // The default encoding is a setting: Latin-1 writes Latin-1 bytes, and a
    // text it cannot hold is refused.
    setDefaultEncoding(kStringEncodingISOLatin1);
    const QString file = path(QStringLiteral("latin.txt"));
    ASSERT_TRUE(writeToFileUsingDefaultEncoding(S(u"caf\u00E9"), file, true, &used));
    EXPECT_EQ(used, kStringEncodingISOLatin1);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The raw bytes are compared, because reading with detection would report the legacy encoding
    // and not show which one was written.
    EXPECT_BYTES(f.readAll(), B("caf\xE9", 4));
}

TEST_F(StringFiles, WritingFailures)
{
    using namespace varno;
    zarotest::LogCapture log;
    const QString file = path(QStringLiteral("ascii.txt"));
    zarotest::writeFile(file, QByteArray("keep me"));

    // A text the encoding cannot hold: false, and the file is untouched.
    for (bool atomically : {true, false}) {
        EXPECT_FALSE(writeToFile(S(u"caf\u00E9"), file, atomically, kStringEncodingASCII));
        EXPECT_FALSE(writeToFile(S(u"x"), file, atomically, 12345));
    }
    // In-place writing leaves the old contents as well, so the text has to be converted before the
    // file is opened and emptied.
    EXPECT_TEXT(stringWithContentsOfFile(file, kStringEncodingUTF8), S(u"keep me"));
    EXPECT_TRUE(log.contains(QStringLiteral("cannot be written")));

    // The encoding is reported even when the write fails.
    varno::StringEncoding used = 0;
    const QString nowhere = path(QStringLiteral("no/such/folder/x.txt"));
    // The encoding is chosen from the text alone, before the path matters, so it is known although
    // the folder does not exist.
    EXPECT_FALSE(writeToFileUsingSmallestEncoding(S(u"x"), nowhere, true, &used));
    EXPECT_EQ(used, kStringEncodingASCII);
    EXPECT_FALSE(writeToFile(S(u"x"), nowhere, false, kStringEncodingUTF8));
    EXPECT_TRUE(log.contains(QStringLiteral("writeToFile: Cannot write '") + nowhere));

    EXPECT_FALSE(writeToFile(S(u"x"), QString(), true, kStringEncodingUTF8));
    // A null text is refused, not written as an empty file, and the check below makes sure that no
    // file appears.
    EXPECT_FALSE(
        writeToFile(QString(), path(QStringLiteral("null.txt")), true, kStringEncodingUTF8));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("null.txt"))));

    if (geteuid() != 0) {
        // A folder without write permission (root writes anyway).
        const QString locked = path(QStringLiteral("locked"));
        // Mode 0500 still lets the folder be entered and listed, but no file can be created in it,
        // so the atomic and the in-place write must both fail. The mode goes back to 0700 at the
        // end, because nothing in the folder could be added or removed before that.
        ASSERT_TRUE(QDir().mkpath(locked));
        ::chmod(locked.toLocal8Bit().constData(), 0500);
        EXPECT_FALSE(
            writeToFile(S(u"x"), locked + QStringLiteral("/x.txt"), true, kStringEncodingUTF8));
        EXPECT_FALSE(
            writeToFile(S(u"x"), locked + QStringLiteral("/x.txt"), false, kStringEncodingUTF8));
        ::chmod(locked.toLocal8Bit().constData(), 0700);
    }
}
