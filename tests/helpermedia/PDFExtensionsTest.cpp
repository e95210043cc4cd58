/*
 * Checks how PDF bytes become a map of properties and text, from the page-tree check made before
 * the PDF library is asked, through opening under a time limit, to the joining of page texts.
 * Fixtures from mediatest supply PDFs in memory, and the tests look at the map, the text or the
 * log line that comes back. The page-text tests open a document themselves and hand it straight to
 * the text functions. A document the library never finishes would keep it busy for the rest of the
 * process, so that case runs in a child process, which reports through a file named in its
 * environment.
 */
#include "ZaroHelper/media/PDFExtensions.h"

#include "Classes/images/PdfGuards.h"
#include "ZaroHelper/channel/HelperValue.h"
#include "platform/Rtfd.h"
#include "tests/helpermedia/MediaFixtures.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtGui/QTextDocument>
#include <QtPdf/QPdfDocument>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A clock that moves on by step every time it is read.
varno::PdfClock steppingClock(double step)
{
    // Held by a shared pointer so that copies of the returned function go on counting together.
    // The step is added before the value is returned: with 0.1 the first reading is 0.1, the
    // second 0.2.
    auto now = std::make_shared<double>(0.0);
    return [now, step] { return *now += step; };
}

// The order of the members matters. The buffer points at data and the document reads through the
// buffer, so they are built in that order and destroyed in reverse, the document first.
struct OpenPdf {
    QByteArray data;
    QBuffer buffer{&data};
    QPdfDocument document;
    explicit OpenPdf(const QByteArray& bytes) : data(bytes)
    {
        // The document needs a device that is already open for reading, so this comes before load.
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
    }
};

TEST(PdfDictionary, TextPageCountAndAttributes)
{
    const QByteArray pdf =
        mediatest::pdfWithPages({QStringLiteral("Alpha page"), QStringLiteral("Bravo page"),
                                 QStringLiteral("Charlie page")},
                                QStringLiteral("Three Pages"));
    const std::optional<QVariantMap> result = varno::pdfDictionary(false, pdf, QString(), false);
    // An ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value("PageCount"), QVariant(3));
    const QString text = result->value("String").toString();
    EXPECT_TRUE(text.contains("Alpha page") && text.contains("Bravo page") &&
                text.contains("Charlie page"))
        << text.toStdString();
    // Pages must come in document order, which the contains checks above would not notice.
    EXPECT_LT(text.indexOf("Alpha"), text.indexOf("Bravo"));
    // Each page's text ends in a line break, the last one's too: three pages give three breaks,
    // not two.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 3);
    EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(result->value("Title").toString(), QStringLiteral("Three Pages"));
    EXPECT_FALSE(result->value("Producer").toString().isEmpty());
    // The last argument was false, so no size is worked out. An unlocked document has no Locked
    // key at all, rather than one set to false.
    EXPECT_FALSE(result->contains("Size"));
    EXPECT_FALSE(result->contains("Locked"));

    // The same PDF with the last argument true: now Size, PixelSize and Alpha are there as well.
    const std::optional<QVariantMap> sized = varno::pdfDictionary(false, pdf, QString(), true);
    ASSERT_TRUE(sized.has_value());
    EXPECT_FALSE(sized->value("Size").toString().isEmpty());
    EXPECT_EQ(sized->value("PixelSize"), sized->value("Size"));
    EXPECT_EQ(sized->value("Alpha"), QVariant(false));
}

TEST(PdfDictionary, AttributedTextIsRichText)
{
    const QByteArray pdf = mediatest::pdfWithPages({QStringLiteral("Rich words")});
    // With the first argument true, String holds a helper::AttributedText in place of a plain
    // string.
    const std::optional<QVariantMap> result = varno::pdfDictionary(true, pdf, QString(), false);
    ASSERT_TRUE(result.has_value());
    const QVariant value = result->value("String");
    ASSERT_TRUE(value.canConvert<helper::AttributedText>());
    const auto text = value.value<helper::AttributedText>();
    QTextDocument document;
    // The rich text is read back into a document, so that the words are compared without the
    // markup around them.
    ASSERT_TRUE(platform::Rtfd::readData(text.rtfd, &document));
    EXPECT_TRUE(document.toPlainText().contains("Rich words"));
}

TEST(PdfDictionary, NoPagesGiveNoTextAndNoSize)
{
    // A document without pages is still an answer, with a count of 0. The size is asked for here,
    // so its absence comes from there being no page and not from the flag.
    const std::optional<QVariantMap> result =
        varno::pdfDictionary(false, mediatest::pdfWithoutPages(), QString(), true);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value("PageCount"), QVariant(0));
    EXPECT_FALSE(result->contains("String"));
    EXPECT_FALSE(result->contains("Size"));
}

TEST(PdfDictionary, LockedDocumentHasNoText)
{
    const std::optional<QVariantMap> result =
        varno::pdfDictionary(false, mediatest::lockedPdf(), QString(), true);
    // A locked document gives a map and not nil, so a caller can tell it from data that could not
    // be opened. The page count must be there, but its value is left open.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value("Locked"), QVariant(true));
    EXPECT_FALSE(result->contains("String"));
    EXPECT_TRUE(result->contains("PageCount"));
}

TEST(PdfDictionary, TextFromTheImporterOnlyWithAPathAndNotForGhostscript)
{
    const QByteArray pdf = mediatest::pdfWithPages({QStringLiteral("Page words")});
    // Counted over the first two calls below. Only the one with a path may ask the importer, so
    // the count must end at 1.
    int asked = 0;
    const auto importer = [&asked](const QString&) {
        ++asked;
        return QStringLiteral("Importer words");
    };
    EXPECT_EQ(varno::pdfDictionary(false, pdf, QStringLiteral("/x.pdf"), false, importer)
                  ->value("String"),
              QVariant(QStringLiteral("Importer words")));
    EXPECT_TRUE(varno::pdfDictionary(false, pdf, QString(), false, importer)
                    ->value("String")
                    .toString()
                    .contains("Page words"));
    EXPECT_EQ(asked, 1);
    // An importer that has nothing to say must not cost the document its text: the pages are read
    // instead.
    const auto none = [](const QString&) { return QString(); };
    EXPECT_TRUE(varno::pdfDictionary(false, pdf, QStringLiteral("/x.pdf"), false, none)
                    ->value("String")
                    .toString()
                    .contains("Page words"));
}

TEST(PdfDictionary, DamagedDataIsNilWithALogLine)
{
    const QByteArray good = mediatest::pdfWithPages({QStringLiteral("Some text")});
    const struct {
        const char* name;
        QByteArray data;
        // Whether the case must leave a log line. For empty data none is demanded, though one
        // would not fail the test either.
        bool logged;
    } cases[] = {{"empty", QByteArray(), false},
                 {"text", "hello, no pdf here", true},
                 {"header only", "%PDF-1.4\n", true},
                 {"garbage", QByteArray(5000, '\x07'), true}};
    for (const auto& c : cases) {
        // A new capture for each case, so that a line logged for one cannot satisfy the next.
        zarotest::LogCapture log;
        EXPECT_FALSE(varno::pdfDictionary(false, c.data, QString(), true).has_value()) << c.name;
        if (c.logged) {
            EXPECT_TRUE(log.contains("could not be opened")) << c.name;
        }
    }
    // Damage past the header: an answer or nil, never a crash.
    QByteArray scrambled = good;
    // Starting at byte 40 leaves the header whole, so the data still looks like a PDF. Bytes 40,
    // 45, 50 and so on are changed, and XOR with a value other than zero changes a byte whatever
    // it was.
    for (qsizetype i = 40; i < scrambled.size(); i += 5)
        scrambled[i] = char(scrambled[i] ^ 0x33);
    (void)varno::pdfDictionary(false, scrambled, QString(), true);
    (void)varno::pdfDictionary(false, good.left(good.size() / 2), QString(), true);
}

TEST(PdfPageTreeCheck, LoopsAreFoundWhereverTheNodesAre)
{
    using varno::PdfPageTree;
    // Objects are numbered from 1 in the order they are listed, so in the cases starting with this
    // catalogue, 2 0 R is the second entry.
    const QByteArray catalogue = "<< /Type /Catalog /Pages 2 0 R >>";
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>";
    // Loop means that a node is reached again from below itself. In "three deep" the way is 2, 4,
    // 5 and back to 2. In "an escaped key" #69 is the letter i, so the key is still Kids. Page 5
    // under two parents is met twice but is not its own ancestor, so merely having seen a node is
    // not enough for a loop. In the updated file the later object 3 replaces the earlier one,
    // which ends the loop.
    const struct {
        const char* name;
        QByteArray pdf;
        PdfPageTree expected;
    } cases[] = {
        {"written by Qt", mediatest::pdfWithPages({QStringLiteral("a"), QStringLiteral("b")}),
         PdfPageTree::Sound},
        {"no pages", mediatest::pdfWithoutPages(), PdfPageTree::Sound},
        {"two nodes naming each other", mediatest::pdfWithPageTreeLoop(), PdfPageTree::Loop},
        {"a node its own kid",
         mediatest::pdfOfObjects(
             {catalogue, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>", page}),
         PdfPageTree::Loop},
        {"three deep beside a page",
         mediatest::pdfOfObjects({catalogue, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                  page, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
                                  "<< /Type /Pages /Kids[2 0 R]/Count 1 >>"}),
         PdfPageTree::Loop},
        {"kids in an array of their own",
         mediatest::pdfOfObjects({catalogue, "<< /Type /Pages /Kids 4 0 R /Count 1 >>",
                                  "<< /Type /Pages /Kids [2 0 R] /Count 1 >>", "[3 0 R]"}),
         PdfPageTree::Loop},
        {"an escaped key",
         mediatest::pdfOfObjects({catalogue, "<< /Type /Pages /K#69ds [3 0 R] /Count 1 >>",
                                  "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}),
         PdfPageTree::Loop},
        {"in a compressed object stream", mediatest::pdfWithLoopInObjectStream(true),
         PdfPageTree::Loop},
        {"one page under two parents",
         mediatest::pdfOfObjects({catalogue, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                  "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
                                  "<< /Type /Pages /Kids [5 0 R] /Count 1 >>", page}),
         PdfPageTree::Sound},
        {"a loop mended by an update",
         mediatest::pdfOfObjects({catalogue, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"},
                                 1, "3 0 obj\n" + page + "\nendobj\n"),
         PdfPageTree::Sound},
        {"no catalogue", mediatest::pdfOfObjects({"<< /Type /Pages /Kids [] >>"}, 7),
         PdfPageTree::Unread},
        {"a kid that is nowhere",
         mediatest::pdfOfObjects({catalogue, "<< /Type /Pages /Kids [9 0 R] /Count 1 >>"}),
         PdfPageTree::Unread},
        {"in a stream it cannot read", mediatest::pdfWithLoopInObjectStream(false),
         PdfPageTree::Unread},
        {"no PDF", "just words", PdfPageTree::Unread},
    };
    // Unread is kept apart from Sound: it says that the tree could not be followed to its end, not
    // that it is free of loops.
    for (const auto& c : cases)
        EXPECT_EQ(varno::checkPdfPageTree(c.pdf), c.expected) << c.name;
}

TEST(PdfDictionary, APageTreeLoopIsRefusedBeforeTheLibrarySeesIt)
{
    // The library would never come back from these.
    for (const QByteArray& pdf :
         {mediatest::pdfWithPageTreeLoop(), mediatest::pdfWithLoopInObjectStream(true)}) {
        zarotest::LogCapture log;
        // Both kinds of text must be refused, since the check has to come before the choice
        // between them matters.
        for (const bool attributed : {false, true})
            EXPECT_FALSE(varno::pdfDictionary(attributed, pdf, QString(), true).has_value());
        EXPECT_TRUE(log.contains("page tree contains itself"));
    }
}

// Runs in a program of its own (this test program again, asked by the test
// below): the library stays busy for good with an abandoned document.
TEST(PdfDictionaryChild, GivesUpOnADocumentTheLibraryNeverOpens)
{
    // The path of the report file. In an ordinary run of all tests it is not set, and the test
    // skips itself.
    const QString report = qEnvironmentVariable("ZARO_PDF_CHILD_REPORT");
    if (report.isEmpty()) GTEST_SKIP() << "runs only inside the PDF time-limit test";
    // Half a second keeps the child short; the first limit to run out is the one for opening, as
    // the log line below says.
    const varno::PdfTimeLimits limits{0.5, 0.5};
    zarotest::LogCapture log;
    // The page-tree check answers Unread for this document and so lets it through to the library,
    // which then hangs on it.
    const bool first = varno::pdfDictionary(false, mediatest::pdfWithLoopInObjectStream(false),
                                            QString(), true, {}, {}, limits)
                           .has_value();
    const bool gaveUp = log.contains("took more than 0.5 seconds to open it");
    const bool stuck = varno::isPdfLibraryStuck();
    // Cleared so that the next line looked for can only come from the second call.
    log.clear();
    // This document is a good one. It fails only because the library is still held by the first.
    const bool second =
        varno::pdfDictionary(false, mediatest::pdfWithPages({QStringLiteral("Fine")}), QString(),
                             false, {}, {}, limits)
            .has_value();
    const bool busy = log.contains("still busy with an earlier document");
    QFile out(report);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // One digit for each answer in this order. The parent compares the whole string, so a change
    // here needs the same change there.
    for (const bool b : {first, gaveUp, stuck, second, busy})
        out.write(b ? "1" : "0");
    // _exit runs no destructors, so anything still in the file's buffer would be lost without
    // this.
    out.flush();
    // The abandoned work never ends: leave without waiting for it.
    ::_exit(0);
}

class PdfTimeLimit : public zarotest::ScratchDirTest {};

TEST_F(PdfTimeLimit, ADocumentTheLibraryNeverOpensIsGivenUp)
{
    // A loop the check cannot see, so the library gets the document.
    ASSERT_EQ(varno::checkPdfPageTree(mediatest::pdfWithLoopInObjectStream(false)),
              varno::PdfPageTree::Unread);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The report lies in the parent's scratch directory, where it can be read after the child has
    // gone.
    environment.insert(QStringLiteral("ZARO_PDF_CHILD_REPORT"), path(QStringLiteral("report")));
    environment.insert(QStringLiteral("ZARO_TEST_SCRATCH_BASE"), path());
    child.setProcessEnvironment(environment);
    // The child's own test output is dropped, so that it does not mix with the results of this
    // run.
    child.setStandardOutputFile(QProcess::nullDevice());
    // Starts this same test program again, with the filter leaving just the child's test to run.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PdfDictionaryChild.*")});
    ASSERT_TRUE(child.waitForStarted(10000));
    // A minute is far more than the two limits of 0.5 s need, so running out of it means that a
    // limit failed and not that the machine was slow.
    const bool ended = child.waitForFinished(60000);
    // Killed before the ASSERT below, which leaves the function at once when it fails.
    if (!ended) child.kill();
    ASSERT_TRUE(ended) << "the time limit did not hold";
    QFile report(path(QStringLiteral("report")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // No answer, a log line, the library counted busy, and the next document
    // refused at once rather than waiting for it.
    EXPECT_EQ(report.readAll(), QByteArray("01101"));
}

TEST(PdfPageText, BudgetStopsAfterThePageThatExhaustsIt)
{
    QStringList pages;
    for (int i = 0; i < 60; ++i)
        pages << QStringLiteral("Page %1").arg(i);
    OpenPdf pdf(mediatest::pdfWithPages(pages));
    ASSERT_EQ(pdf.document.pageCount(), 60);
    // Each read moves 0.1 s: a page takes 0.1 s and 0.2 s pass per page.
    const struct {
        // In seconds of the stepping clock. 6.0 / 0.2 gives 30 pages and 3.0 / 0.2 gives 15. Zero
        // or less means no limit, and 1000 is never reached, as 60 pages take only about 12 s.
        double budget;
        int lines;
    } cases[] = {{6.0, 30}, {3.0, 15}, {0.0, 60}, {-1.0, 60}, {1000.0, 60}};
    for (const auto& c : cases) {
        const QString text =
            varno::fixedAndNormalizedStringUsingTimeout(pdf.document, c.budget, steppingClock(0.1));
        // One line more or less is allowed: adding 0.1 again and again is not exact in binary, so
        // the budget may run out a page earlier or later.
        EXPECT_NEAR(text.count(QLatin1Char('\n')), c.lines, 1) << c.budget;
        EXPECT_TRUE(text.startsWith("Page 0\n")) << c.budget;
    }
    EXPECT_EQ(varno::fixedAndNormalizedString(pdf.document).count(QLatin1Char('\n')), 60);
}

TEST(PdfPageText, AWordHyphenatedAtALineEndIsOneWord)
{
    const QByteArray pdf = mediatest::pdfWithLines(
        {QStringLiteral("The method keeps improv-"), QStringLiteral("ing the results.")});
    OpenPdf open(pdf);
    // The library marks the hyphen it took for hyphenation.
    ASSERT_TRUE(open.document.getAllText(0).text().contains(QChar(0xFFFE)));
    const std::optional<QVariantMap> result = varno::pdfDictionary(false, pdf, QString(), false);
    ASSERT_TRUE(result.has_value());
    const QString text = result->value("String").toString();
    // Both the mark and the line break must go: "improv" and "ing" become "improving", with no
    // space between.
    EXPECT_TRUE(text.contains(QStringLiteral("keeps improving the results"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0xFFFE)));
    // The dictionary and the direct call must give the same text, so the joining cannot belong to
    // just one of them.
    EXPECT_EQ(varno::fixedAndNormalizedString(open.document), text);
}

TEST(PdfPageText, EmptyPagesAddNothingAndNoPagesIsNull)
{
    OpenPdf pdf(
        mediatest::pdfWithPages({QStringLiteral("First"), QString(), QStringLiteral("Third")}));
    // The blank page does count as a page. It is only the text that leaves it out, hence two line
    // breaks for three pages.
    ASSERT_EQ(pdf.document.pageCount(), 3);
    const QString text = varno::fixedAndNormalizedString(pdf.document);
    EXPECT_EQ(text.count(QLatin1Char('\n')), 2) << text.toStdString();
    OpenPdf empty(mediatest::pdfWithoutPages());
    // Null and not merely empty, which lets a caller tell a document without pages from pages
    // without words.
    EXPECT_TRUE(varno::fixedAndNormalizedString(empty.document).isNull());
}

} // namespace
