// The helpers on downloaded bytes.

#include "downloader/DataExtensions.h"
#include "tests/support/TestSupport.h"

using zarotest::LogCapture;

// Holds both tests of the bytes to one table, because they overlap: the rich text rows are ASCII
// as well, while most ASCII rows are not rich text.
TEST(DataTests, AsciiAndRichText)
{
    struct Case {
        QByteArray data;
        // Empty data does not count as ASCII. Bytes from 0x80 up, a zero byte and 0x07 rule it
        // out, while 0x03, 0x08, 0x0c and 0x7f are let through. The row with the zero byte gives
        // its length, as the text would otherwise end there.
        bool ascii;
        // Needs the unbroken start "{\rtf"; a space after the brace or a cut-off "{\rt" is not
        // enough.
        bool rtf;
        bool cocoa;
    } cases[] = {
        {"", false, false, false},
        {"a\tb\r\n", true, false, false},
        {QByteArray("a\0b", 3), false, false, false},
        {"bell\x07", false, false, false},
        {"keep \x03\x08\x0c", true, false, false},
        {"caf\xc3\xa9", false, false, false},
        {"\x7f", true, false, false},
        {"{\\rtf1\\ansi\\cocoartf949 x}", true, true, true},
        {"{\\rtf1\\ansi x}", true, true, false},
        // The start may be anywhere; the flag counts only after it.
        {"junk {\\rtf1 x}", true, true, false},
        {"\\cocoartf {\\rtf1 x}", true, true, false},
        {"{ \\rtf1}", true, false, false},
        {"{\\rt", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        EXPECT_EQ(varno::isAsciiData(c.data), c.ascii);
        // Starts at the wrong answer, so the flag must be written in each case, also when the data
        // is not rich text.
        bool cocoa = !c.cocoa;
        EXPECT_EQ(varno::isRTFData(c.data, &cocoa), c.rtf);
        EXPECT_EQ(cocoa, c.cocoa);
        // The flag is optional; leaving it out must not change the answer.
        EXPECT_EQ(varno::isRTFData(c.data), c.rtf);
    }
}

TEST(FormData, PartsByNameWithTheirFileNames)
{
    const QByteArray body = "--XyZ\r\n"
                            "Content-Disposition: form-data; name=\"name\"\r\n\r\n"
                            "data\r\n"
                            "--XyZ\r\n"
                            "Content-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n"
                            "Content-Type: text/plain\r\n\r\n"
                            "line one\r\nline two\r\n"
                            "--XyZ--\r\n";
    // The line break before a boundary belongs to the boundary. The file's content therefore keeps
    // the break between its two lines and loses the one at its end.
    const auto form = varno::formDataUsingBoundary(body, QStringLiteral("XyZ"));
    ASSERT_TRUE(form.has_value());
    // Contents stay bytes, whereas the file name is a string under the field's name plus
    // "_filename". The part's content type is not kept.
    EXPECT_EQ(*form, (QVariantMap{{"name", QByteArray("data")},
                                  {"file", QByteArray("line one\r\nline two")},
                                  {"file_filename", QStringLiteral("a.txt")}}));
}

TEST(FormData, DamagedAndOddBodies)
{
    // One whole field without the closing boundary, which the cases add, leave out or damage.
    const QByteArray field = "--B\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nvalue\r\n";
    struct Case {
        const char* name;
        QByteArray body;
        QString boundary;
        // No map means that the body as a whole was refused: no closing boundary, an empty
        // boundary, or too few bytes for the boundary's length. An empty map means that the body
        // passed but no part of it was usable, as with a boundary that does not occur in it.
        std::optional<QVariantMap> form;
    } cases[] = {
        {"no closing", field + "--B", QStringLiteral("B"), std::nullopt},
        {"empty boundary", field + "--B--\r\n", QString(), std::nullopt},
        {"too short", "--X--\r\n", QStringLiteral("LongBoundary"), std::nullopt},
        {"just long enough", "--B--\r\n", QStringLiteral("B"), QVariantMap()},
        // "name" inside "filename" is no name; parameters come in any order.
        {"file name first",
         "--B\r\nContent-Disposition: form-data; filename=\"x.bin\"; name=\"up\"\r\n\r\nbytes\r\n"
         "--B--\r\n",
         QStringLiteral("B"),
         QVariantMap{{"up", QByteArray("bytes")}, {"up_filename", QStringLiteral("x.bin")}}},
        {"quoted semicolon",
         "--B\r\nContent-Disposition: form-data; name=\"a;b\"\r\n\r\nvalue\r\n--B--\r\n",
         QStringLiteral("B"), QVariantMap{{"a;b", QByteArray("value")}}},
        {"one field", field + "--B--\r\n", QStringLiteral("B"),
         QVariantMap{{"f", QByteArray("value")}}},
        // A file without a field name has no key to go under.
        {"file name only",
         "--B\r\nContent-Disposition: form-data; filename=\"x.bin\"\r\n\r\nbytes\r\n--B--\r\n",
         QStringLiteral("B"), QVariantMap()},
        {"not form data", "--B\r\nContent-Type: text/plain; name=\"f\"\r\n\r\nvalue12345\r\n--B--\r\n",
         QStringLiteral("B"), QVariantMap()},
        {"no empty line",
         "--B\r\nContent-Disposition: form-data; name=\"f\"\r\nvalue-without-break\r\n--B--\r\n",
         QStringLiteral("B"), QVariantMap()},
        {"short part", "--B\r\nContent-Disposition: form-data;\r\n--B--\r\n", QStringLiteral("B"),
         QVariantMap()},
        {"wrong boundary", field + "--B--\r\n", QStringLiteral("C"), QVariantMap()},
        {"empty value", "--B\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n--B--\r\n",
         QStringLiteral("B"), QVariantMap{{"e", QByteArray("")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(varno::formDataUsingBoundary(c.body, c.boundary), c.form);
    }
}

TEST(DataDumps, TheLogFormats)
{
    QByteArray seventeen;
    // Steps of 15 give 0x00, 0x0f and so on up to 0xf0, so low values show the padding to two
    // digits and the high ones catch a signed char printed wrongly. Seventeen bytes are one more
    // than a line holds.
    for (int i = 0; i < 17; ++i)
        seventeen.append(char(i * 15));
    QString expected = QStringLiteral("const unsigned char data[] = {\n\t");
    // Only fifteen of the first line's bytes are written here; the sixteenth, 0xe1, is followed by
    // a comma and a line break instead of a space.
    for (int i = 0; i < 15; ++i)
        expected += QString::asprintf("0x%02x, ", i * 15);
    expected += QStringLiteral("0xe1,\n\t0xf0\n};\n ");
    LogCapture log;
    EXPECT_EQ(varno::dumpAsArray(seventeen), expected);
    EXPECT_TRUE(log.contains(expected));
    EXPECT_EQ(varno::dumpAsArray(QByteArray("\x01", 1)),
              "const unsigned char data[] = {\n\t0x01\n};\n ");

    // The line break is a space in the text column but stays 0a among the hex values. The text is
    // padded to 16 places, so that short rows line up with full ones.
    EXPECT_EQ(varno::dump("AB\ncd"), "AB cd           : 41 42 0a 63 64 \n");
    EXPECT_EQ(varno::dump("0123456789abcdefZ"),
              "0123456789abcdef: 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 \n"
              "Z               : 5a \n");
    // No bytes give no text at all, not even the array's frame.
    EXPECT_TRUE(varno::dump(QByteArray()).isEmpty());
    EXPECT_TRUE(varno::dumpAsArray(QByteArray()).isEmpty());
}

class DataFilesTest : public zarotest::ScratchDirTest {};

TEST_F(DataFilesTest, UncachedReadsAndDecoding)
{
    const QString file = writeFixture(QStringLiteral("t.txt"), "caf\xc3\xa9");
    EXPECT_EQ(varno::dataWithUncachedContentsOfFile(file), "caf\xc3\xa9");
    EXPECT_TRUE(varno::dataWithUncachedContentsOfFile(path(QStringLiteral("none"))).isNull());
    // A directory is answered like a missing file: with null, which can be told from the content
    // of an empty file.
    EXPECT_TRUE(varno::dataWithUncachedContentsOfFile(m_dir).isNull());
    EXPECT_EQ(varno::stringUsingUTF8Encoding("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
    // The single byte 0xe9 is the letter that takes two bytes, c3 a9, in UTF-8, so both calls must
    // give the same string.
    EXPECT_EQ(varno::stringUsingEncoding("caf\xe9", kStringEncodingISOLatin1),
              QStringLiteral("caf\u00e9"));
    // 0xff never occurs in UTF-8. Such bytes give a null string and not one with replacement
    // characters.
    EXPECT_TRUE(varno::stringUsingUTF8Encoding("\xff\xfe\xfd").isNull());
}
