#include "platform/Coding.h"

#include "tests/support/TestSupport.h"

namespace {

struct Utf8Case {
    const char* name;
    QByteArray bytes;
    bool valid;
    QString text; // when valid
};

void PrintTo(const Utf8Case& c, std::ostream* os)
{
    *os << c.name;
}

class StrictUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(StrictUtf8, AcceptsOnlyWellFormedSequences)
{
    const Utf8Case& c = GetParam();
    EXPECT_EQ(platform::isStrictUtf8(c.bytes), c.valid);
    const auto decoded = platform::decodeStrictUtf8(c.bytes);
    ASSERT_EQ(decoded.has_value(), c.valid);
    if (c.valid) {
        EXPECT_EQ(*decoded, c.text);
    }

    QString out = QStringLiteral("kept");
    EXPECT_EQ(platform::appendStrictUtf8(out, c.bytes), c.valid);
    EXPECT_EQ(out, c.valid ? QStringLiteral("kept") + c.text : QStringLiteral("kept"));
}

INSTANTIATE_TEST_SUITE_P(
    Coding, StrictUtf8,
    ::testing::Values(
        Utf8Case{"Empty", QByteArray(), true, QString()}, Utf8Case{"Ascii", "abc", true, "abc"},
        Utf8Case{"TwoByte", "caf\xC3\xA9", true, QString::fromUtf8("caf\xC3\xA9")},
        Utf8Case{"ThreeByteEdges", "\xE0\xA0\x80\xEF\xBF\xBF", true,
                 QString(QChar(0x0800)) + QChar(0xFFFF)},
        Utf8Case{"FourByte", "\xF0\x9F\x98\x80", true, QString::fromUcs4(U"\U0001F600", 1)},
        Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", true, QString::fromUcs4(U"\U0010FFFF", 1)},
        Utf8Case{"OverlongTwoByte", "\xC0\x80", false, {}},
        Utf8Case{"OverlongC1", "\xC1\xBF", false, {}},
        Utf8Case{"OverlongThreeByte", "\xE0\x80\x80", false, {}},
        Utf8Case{"OverlongFourByte", "\xF0\x80\x80\x80", false, {}},
        Utf8Case{"Surrogate", "\xED\xA0\x80", false, {}},
        Utf8Case{"PastUnicode", "\xF4\x90\x80\x80", false, {}},
        Utf8Case{"FiveByteLead", "\xF8\x88\x80\x80\x80", false, {}},
        Utf8Case{"StrayContinuation", "a\x80", false, {}},
        Utf8Case{"TruncatedAtEnd", "ab\xE2\x82", false, {}},
        Utf8Case{"BadContinuation", "\xE2\x28\xA1", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Coding, HexDigitValues)
{
    const struct {
        char32_t c;
        int value;
    } cases[] = {{'0', 0},
                 {'9', 9},
                 {'a', 10},
                 {'f', 15},
                 {'A', 10},
                 {'F', 15},
                 {'g', -1},
                 {'G', -1},
                 {'/', -1},
                 {':', -1},
                 {'@', -1},
                 {'`', -1},
                 {0xFF10, -1} /* fullwidth zero */,
                 {0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::hexDigitValue(c.c), c.value) << int(c.c);
}

TEST(Coding, BigEndianRoundTripsEveryWidth)
{
    const quint64 value = 0x0102030405060708ULL;
    for (int width = 1; width <= 8; ++width) {
        const quint64 low = width == 8 ? value : value & ((quint64(1) << (8 * width)) - 1);
        const QByteArray bytes = platform::bigEndianBytes(value, width);
        ASSERT_EQ(bytes.size(), width);
        EXPECT_EQ(quint8(bytes.front()), quint8(low >> (8 * (width - 1)))) << width;
        EXPECT_EQ(platform::readBigEndian(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                          width),
                  low)
            << width;
    }
}

TEST(Coding, FileSystemNamesRoundTrip)
{
    const QString path = QString::fromUtf8("/tmp/caf\xC3\xA9/\xE6\x96\x87.txt");
    const QByteArray name = platform::fileSystemName(path);
    EXPECT_EQ(platform::pathFromFileSystemName(name), path);
}

} // namespace
