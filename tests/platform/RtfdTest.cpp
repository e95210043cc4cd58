/*
 * Checks reading and writing of RTFD in its two forms: a package, which is a folder with TXT.rtf
 * and the attachments beside it, and flat data, which strings the same entries together in one
 * byte array. fillSample and expectSample serve both forms, so both are held to the same result.
 * Damaged flat data is put together by hand with entry and flat, independently of the code under
 * test. Tests of refused input also expect a log line, captured by a LogCapture created just
 * before the call.
 */
#include "platform/Rtfd.h"
#include "platform/AttributedString.h"
#include "platform/RtfReader.h"
#include "tests/platform/RtfTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>
#include <QtGui/QFont>
#include <QtGui/QTextDocument>

using platform::Rtfd;
using richtest::formatOf;
using zarotest::LogCapture;

namespace {

// Bold, italic, a colour, a link, a picture and a file that is no picture.
void fillSample(QTextDocument& d, const QByteArray& png, const QByteArray& notes)
{
    QTextCursor c(&d);
    QTextCharFormat plain;
    plain.setFontPointSize(12);
    // The other formats are copies of the plain one, so they share its size and differ in one
    // respect only.
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat italic = plain;
    italic.setFontItalic(true);
    QTextCharFormat red = plain;
    red.setForeground(QColor(220, 0, 0));
    QTextCharFormat link = plain;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/"));
    c.insertText(QStringLiteral("Grüße € "), plain);
    c.insertText(QStringLiteral("bold"), bold);
    c.insertText(QStringLiteral(" "), plain);
    c.insertText(QStringLiteral("italic"), italic);
    c.insertText(QStringLiteral(" "), plain);
    c.insertText(QStringLiteral("red"), red);
    c.insertText(QStringLiteral(" "), plain);
    c.insertText(QStringLiteral("link"), link);
    c.insertBlock();
    // The file name contains a space, which must survive in the RTF. The size of 60 by 30 is not
    // the natural size of the picture, so it can only come back if it was stored.
    platform::insertTextAttachment(c, QStringLiteral("Pasted Graphic.png"), png, QSizeF(60, 30));
    c.insertText(QStringLiteral(" and "), plain);
    platform::insertTextAttachment(c, QStringLiteral("notes.txt"), notes);
}

// Counterpart of fillSample; the two must be changed together. The ASSERT inside ends only this
// function, so a calling test goes on to its remaining checks.
void expectSample(const QTextDocument& d, const QByteArray& png, const QByteArray& notes)
{
    EXPECT_EQ(platform::plainString(d),
              QStringLiteral("Grüße € bold italic red link\n\uFFFC and \uFFFC"));
    // The formats are looked up by the first occurrence of a word, so none of these words may
    // appear earlier in the sample.
    EXPECT_GE(formatOf(d, QStringLiteral("bold")).fontWeight(), int(QFont::Bold));
    EXPECT_TRUE(formatOf(d, QStringLiteral("italic")).fontItalic());
    EXPECT_EQ(formatOf(d, QStringLiteral("red")).foreground().color(), QColor(220, 0, 0));
    EXPECT_EQ(formatOf(d, QStringLiteral("link")).anchorHref(),
              QStringLiteral("https://example.org/"));
    const QList<platform::TextAttachment> a = platform::textAttachments(d);
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[0].fileName, QStringLiteral("Pasted Graphic.png"));
    EXPECT_EQ(a[0].data, png);
    EXPECT_EQ(a[0].size, QSizeF(60, 30));
    EXPECT_EQ(a[1].fileName, QStringLiteral("notes.txt"));
    EXPECT_EQ(a[1].data, notes);
    EXPECT_TRUE(platform::hasTextAttachments(d));
}

// Numbers in flat data are big-endian whatever the machine, so the bytes are built explicitly and
// not copied from memory.
QByteArray u32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray u64(quint64 v)
{
    char b[8];
    qToBigEndian(v, b);
    return QByteArray(b, 8);
}

// One entry of flat data: a 32-bit name length, the name, a 64-bit data length, the data. The
// entry "a" with data "1" takes 4 + 1 + 8 + 1 = 14 bytes.
QByteArray entry(const QByteArray& name, const QByteArray& data)
{
    return u32(quint32(name.size())) + name + u64(quint64(data.size())) + data;
}

// Puts the 16-byte header in front of the entries: eight bytes of magic, the version and the
// count. The count is taken as given and not derived from the entries, which lets a test state a
// wrong one.
QByteArray flat(quint32 count, const QByteArray& entries, quint32 version = 1)
{
    return QByteArray("ZaroRTFD") + u32(version) + u32(count) + entries;
}

// Sorting compares character codes, so capitals come first: "Pasted Graphic.png", "TXT.rtf",
// "notes.txt". Subfolders are not listed.
QStringList filesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

// Groups the tests that work on real folders; the RtfdFlat tests need none, as they stay in
// memory.
class RtfdPackage : public zarotest::ScratchDirTest {};

TEST_F(RtfdPackage, WritesAndReadsTheTextAndItsAttachments)
{
    const QByteArray png = richtest::pictureBytes();
    const QByteArray notes = "plain notes\n";
    QTextDocument original;
    fillSample(original, png, notes);
    const QString package = path(QStringLiteral("Sample.rtfd"));
    const QVariantMap attributes{{platform::kTitleDocumentAttribute, QStringLiteral("Sample")}};
    ASSERT_TRUE(Rtfd::writePackage(original, attributes, package));

    EXPECT_TRUE(Rtfd::isPackage(package));
    EXPECT_EQ(filesIn(package),
              (QStringList{QStringLiteral("Pasted Graphic.png"), QStringLiteral("TXT.rtf"),
                           QStringLiteral("notes.txt")}));
    QFile png0(QDir(package).filePath(QStringLiteral("Pasted Graphic.png")));
    ASSERT_TRUE(png0.open(QIODevice::ReadOnly));
    EXPECT_EQ(png0.readAll(), png);
    QFile text(QDir(package).filePath(QStringLiteral("TXT.rtf")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray rtf = text.readAll();
    EXPECT_TRUE(richtest::isSevenBit(rtf));
    // The name stands in the RTF exactly as the file is called in the folder, space included,
    // because the reader finds the file through it.
    EXPECT_TRUE(rtf.contains("\\NeXTGraphic Pasted Graphic.png"));
    // No staging folder is left beside the package.
    EXPECT_EQ(QDir(path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Sample.rtfd")});

    QTextDocument back;
    QVariantMap got;
    ASSERT_TRUE(Rtfd::readPackage(package, &back, &got));
    expectSample(back, png, notes);
    // The package reports the RTFD type, although the text inside it is an RTF file.
    EXPECT_EQ(got.value(platform::kDocumentTypeDocumentAttribute), platform::kRTFDTextDocumentType);
    EXPECT_EQ(got.value(platform::kTitleDocumentAttribute), QStringLiteral("Sample"));
}

// A target may be replaced when it is a file or a package already. Another folder could hold
// anything, so writing there must fail and leave its content as it was.
TEST_F(RtfdPackage, ReplacesAFileOrAPackageButNoOtherFolder)
{
    const QByteArray png = richtest::pictureBytes();
    QTextDocument withPicture;
    fillSample(withPicture, png, "n");
    QTextDocument plain;
    platform::setPlainString(plain, QStringLiteral("only text"));

    const QString package = path(QStringLiteral("Doc.rtfd"));
    ASSERT_TRUE(Rtfd::writePackage(withPicture, {}, package));
    // The second document has no attachments. Files of the first that stayed behind would show
    // that the package was merged instead of replaced.
    ASSERT_TRUE(Rtfd::writePackage(plain, {}, package));
    EXPECT_EQ(filesIn(package), QStringList{QStringLiteral("TXT.rtf")}); // old files gone
    QTextDocument back;
    ASSERT_TRUE(Rtfd::readPackage(package, &back));
    EXPECT_EQ(platform::plainString(back), QStringLiteral("only text"));

    const QString file = writeFixture(QStringLiteral("File.rtfd"), "a plain file");
    EXPECT_TRUE(Rtfd::writePackage(plain, {}, file));
    EXPECT_TRUE(Rtfd::isPackage(file));

    const QString folder = path(QStringLiteral("Folder"));
    writeFixture(QStringLiteral("Folder/keep.txt"), "keep me");
    LogCapture log;
    EXPECT_FALSE(Rtfd::writePackage(plain, {}, folder));
    EXPECT_TRUE(log.contains(QStringLiteral("no RTFD package")));
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("keep.txt")});

    LogCapture log2;
    // A missing parent folder is not created. This refusal and the one for the empty path must log
    // two lines together.
    EXPECT_FALSE(Rtfd::writePackage(plain, {}, path(QStringLiteral("missing/Doc.rtfd"))));
    EXPECT_FALSE(Rtfd::writePackage(plain, {}, QString()));
    EXPECT_EQ(log2.count(), 2);
}

// Tries several ways for an attachment name to reach a file it must not have, next to one proper
// name in a subfolder.
TEST_F(RtfdPackage, AttachmentsAreReadOnlyFromInsideThePackage)
{
    const QByteArray png = richtest::pictureBytes();
    writeFixture(QStringLiteral("outside.png"), png);
    const QString package = path(QStringLiteral("Evil.rtfd"));
    // The inner picture has the same bytes as the one outside, so the data alone does not tell
    // which was loaded. The place of the object character in the text does.
    writeFixture(QStringLiteral("Evil.rtfd/sub/inner.png"), png);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside.png")),
                            path(QStringLiteral("Evil.rtfd/link.png"))));
    // The letters before the references show where each stood. In order: a step up, an absolute
    // path, a path that goes down one folder and up two, a link to the outside, the text itself,
    // and a proper file in a subfolder.
    const QByteArray rtf = "{\\rtf1 "
                           "a{{\\NeXTGraphic ../outside.png}\\'ac}"
                           "b{{\\NeXTGraphic " +
                           path(QStringLiteral("outside.png")).toUtf8() +
                           "}\\'ac}"
                           "c{{\\NeXTGraphic sub/../../outside.png}\\'ac}"
                           "d{{\\NeXTGraphic link.png}\\'ac}"
                           "e{{\\NeXTGraphic TXT.rtf}\\'ac}"
                           "f{{\\NeXTGraphic sub/inner.png}\\'ac}g}";
    writeFixture(QStringLiteral("Evil.rtfd/TXT.rtf"), rtf);
    LogCapture log;
    QTextDocument d;
    ASSERT_TRUE(Rtfd::readPackage(package, &d));
    // Reading succeeds despite the bad references. They vanish without an object character, and
    // only the one after "f" remains.
    EXPECT_EQ(platform::plainString(d), QStringLiteral("abcdef\uFFFCg"));
    const QList<platform::TextAttachment> a = platform::textAttachments(d);
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].data, png);
    EXPECT_TRUE(log.contains(QStringLiteral("leads out of the package")));
    EXPECT_TRUE(log.contains(QStringLiteral("missing")));
}

// TXT.rtf may itself be a link, so it is held to the same limit as the attachments.
TEST_F(RtfdPackage, TheTextIsReadOnlyFromInsideThePackage)
{
    writeFixture(QStringLiteral("outside.rtf"), "{\\rtf1 secret}");
    writeFixture(QStringLiteral("elsewhere/TXT.rtf"), "{\\rtf1 secret}");
    writeFixture(QStringLiteral("Inner.rtfd/sub/text.rtf"), "{\\rtf1 inside}");
    struct TextLink {
        const char* package;
        QString target; // what its TXT.rtf links to, "" for a linked folder
        // A link that stays inside the package is allowed, so links are not refused as such.
        bool readable;
    };
    const TextLink cases[] = {
        {"Absolute.rtfd", path(QStringLiteral("outside.rtf")), false},
        {"Relative.rtfd", QStringLiteral("../outside.rtf"), false},
        {"Folder.rtfd", QString(), false},
        {"Inner.rtfd", QStringLiteral("sub/text.rtf"), true},
    };
    for (const TextLink& c : cases) {
        SCOPED_TRACE(c.package);
        const QString package = path(QString::fromLatin1(c.package));
        if (c.target.isEmpty()) {
            // TXT.rtf inside a folder that is a link to one outside.
            ASSERT_TRUE(QDir().mkpath(package));
            ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), package + "/sub"));
            // The target sub/TXT.rtf looks as if it were inside the package. Only following the
            // linked folder too shows that it ends up elsewhere.
            ASSERT_TRUE(QFile::link(QStringLiteral("sub/TXT.rtf"), package + "/TXT.rtf"));
        } else {
            ASSERT_TRUE(QDir().mkpath(package));
            ASSERT_TRUE(QFile::link(c.target, package + "/TXT.rtf"));
        }
        LogCapture log;
        QTextDocument d;
        EXPECT_EQ(Rtfd::readPackage(package, &d), c.readable);
        if (c.readable) {
            EXPECT_EQ(platform::plainString(d), QStringLiteral("inside"));
        } else {
            // Besides the failed result, none of the outside text may have reached the document.
            EXPECT_FALSE(platform::plainString(d).contains(QLatin1String("secret")));
            EXPECT_TRUE(log.contains(QStringLiteral("leads out of the package")));
        }
    }
}

// Four ways of not being a package: a folder without TXT.rtf, a TXT.rtf that is no RTF, a path
// that does not exist and an empty path.
TEST_F(RtfdPackage, RefusesWhatIsNoPackage)
{
    writeFixture(QStringLiteral("NoText.rtfd/picture.png"), richtest::pictureBytes());
    writeFixture(QStringLiteral("Bad.rtfd/TXT.rtf"), "not rtf at all");
    const QString cases[] = {path(QStringLiteral("NoText.rtfd")), path(QStringLiteral("Bad.rtfd")),
                             path(QStringLiteral("absent.rtfd")), QString()};
    for (const QString& p : cases) {
        SCOPED_TRACE(p.toStdString());
        LogCapture log;
        QTextDocument d;
        EXPECT_FALSE(Rtfd::readPackage(p, &d));
        EXPECT_GE(log.count(), 1);
    }
}

TEST(RtfdFlat, RoundTripKeepsTextFormatsAndAttachments)
{
    const QByteArray png = richtest::pictureBytes();
    // The length is given because the literal contains a zero byte, where the constructor would
    // otherwise stop: 6 + 1 + 4 = 11 bytes.
    const QByteArray notes = QByteArray("binary\0data", 11);
    QTextDocument original;
    fillSample(original, png, notes);
    const QByteArray data =
        Rtfd::flatData(original, {{platform::kAuthorDocumentAttribute, QStringLiteral("Ann")}});
    ASSERT_TRUE(Rtfd::isFlatData(data));
    // The layout: magic, version, count, then "TXT.rtf" first.
    EXPECT_TRUE(data.startsWith(QByteArray("ZaroRTFD") + u32(1) + u32(3) + u32(7) + "TXT.rtf"));
    const QList<Rtfd::Entry> entries = Rtfd::entriesOfFlatData(data);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[1], (Rtfd::Entry{QStringLiteral("Pasted Graphic.png"), png}));
    EXPECT_EQ(entries[2], (Rtfd::Entry{QStringLiteral("notes.txt"), notes}));
    // Taking the data apart and joining it again must give the same bytes, which also covers the
    // text entry not compared above.
    EXPECT_EQ(Rtfd::flatDataOfEntries(entries), data);

    QTextDocument back;
    QVariantMap got;
    ASSERT_TRUE(Rtfd::readData(data, &back, &got));
    expectSample(back, png, notes);
    EXPECT_EQ(got.value(platform::kDocumentTypeDocumentAttribute), platform::kRTFDTextDocumentType);
    EXPECT_EQ(got.value(platform::kAuthorDocumentAttribute), QStringLiteral("Ann"));
}

TEST(RtfdFlat, PlainRtfIsRtfdWithoutAttachments)
{
    QTextDocument d;
    QVariantMap a;
    ASSERT_TRUE(Rtfd::readData("{\\rtf1 Hello {\\b world}}", &d, &a));
    EXPECT_EQ(platform::plainString(d), QStringLiteral("Hello world"));
    // The type follows what the data was, so plain RTF is reported as RTF even when read through
    // Rtfd.
    EXPECT_EQ(a.value(platform::kDocumentTypeDocumentAttribute), platform::kRTFTextDocumentType);
}

TEST(RtfdFlat, DamagedDataIsRefusedWithALogLine)
{
    // A valid text entry, so that a case built on it fails for the flaw it names and not for its
    // text.
    const QByteArray text = entry("TXT.rtf", "{\\rtf1 x}");
    struct Case {
        const char* name;
        QByteArray data;
    };
    // The counts match the entries except where the count is the flaw. The entry of 2^62 bytes
    // checks that a stated length is compared with the data present before it is used.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"no RTFD", "hello"},
        {"header only", QByteArray("ZaroRTFD")},
        {"unknown version", flat(1, text, 2)},
        {"no entries", flat(0, QByteArray())},
        {"too many entries", flat(70000, text)},
        {"fewer entries than counted", flat(2, text)},
        {"data after the last entry", flat(1, text + "x")},
        {"text is not first", flat(2, entry("a.png", "p") + text)},
        {"name leads out", flat(2, text + entry("../x", "p"))},
        {"absolute name", flat(2, text + entry("/etc/x", "p"))},
        {"empty component", flat(2, text + entry("a//b", "p"))},
        {"repeated name", flat(3, text + entry("a", "1") + entry("a", "2"))},
        {"zero-length name", flat(2, text + u32(0) + u64(0))},
        {"entry longer than the data", flat(1, u32(7) + "TXT.rtf" + u64(1ULL << 62) + "{")},
        {"text is no RTF", flat(1, entry("TXT.rtf", "plain"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        QTextDocument d;
        EXPECT_FALSE(Rtfd::readData(c.data, &d));
        EXPECT_GE(log.count(), 1);
    }
    // Every cut of good data is damage too, never a crash.
    QTextDocument sample;
    fillSample(sample, richtest::pictureBytes(), "notes");
    const QByteArray good = Rtfd::flatData(sample);
    // The cuts move in steps of seven: 9 bytes end within the version, 16 right after the header,
    // 23 in the first name and 30 in its data length. The full length is left out, as that would
    // be good data.
    for (qsizetype cut = 9; cut < good.size(); cut += 7) {
        QTextDocument d;
        LogCapture log;
        EXPECT_FALSE(Rtfd::readData(good.left(cut), &d)) << cut;
    }
}

// Writing keeps the same rules for names and order as reading, so data that could not be read
// again is not produced. A refusal gives an empty array and exactly one log line.
TEST(RtfdFlat, EntriesWithBadNamesMakeNoData)
{
    const Rtfd::Entry text{QStringLiteral("TXT.rtf"), "{\\rtf1}"};
    const QList<QList<Rtfd::Entry>> bad = {
        {},
        {Rtfd::Entry{QStringLiteral("a.png"), "x"}, text},
        {text, Rtfd::Entry{QStringLiteral("../a"), "x"}},
        {text, Rtfd::Entry{QStringLiteral("a/./b"), "x"}},
        {text, Rtfd::Entry{QStringLiteral("a"), "x"}, Rtfd::Entry{QStringLiteral("a"), "y"}},
    };
    for (const QList<Rtfd::Entry>& entries : bad) {
        LogCapture log;
        EXPECT_TRUE(Rtfd::flatDataOfEntries(entries).isEmpty());
        EXPECT_EQ(log.count(), 1);
    }
    // A name with a subfolder is valid as long as it stays below the package.
    EXPECT_FALSE(
        Rtfd::flatDataOfEntries({text, Rtfd::Entry{QStringLiteral("sub/b.png"), "x"}}).isEmpty());
}
