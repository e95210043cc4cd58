// The text-extraction helper's client: the real helper started over its
// channel, a helper that answers too slowly, and one that raises.

#include "ImportTestSupport.h"

#include "tests/helpermedia/MediaFixtures.h"
#include "tests/support/TestImages.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImage>

#include "platform/WebArchive.h"

namespace {

// A plain bitmap, used where a picture without a PDF form is needed.
QByteArray pngPicture()
{
    return zarotest::pngBytes(4, 4, Qt::red);
}

// The client's settings are static and the slow helper is steered by environment variables, so
// both outlive a test. Each test starts with the real helper program and puts everything back at
// the end.
class HelperClient : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        ZaroHelperClient::setHelperProgramForTesting(QStringLiteral(ZARO_TEST_HELPER_PROGRAM));
    }
    void TearDown() override
    {
        // Undone here rather than at the end of a test, so that it also happens after a failed
        // ASSERT. The scratch directory goes last.
        ZaroHelperClient::setHelperProgramForTesting(QString());
        ZaroHelperClient::setTimeoutScaleForTesting(1.0);
        qunsetenv("ZARO_SLOW_HELPER_MODE");
        qunsetenv("ZARO_SLOW_HELPER_LOG");
        ScratchDirTest::TearDown();
    }
    // The lines the slow helper wrote to its log, one for each request. A missing file gives an
    // empty list, the same as a helper that was asked nothing.
    QStringList requests(const QString& log) const
    {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(HelperClient, PDFTextComesFromTheHelperWhichStartsAgainAfterBeingKilled)
{
    const QString pdf = writeFixture(QStringLiteral("doc.pdf"),
                                     mediatest::pdfWithPages({QStringLiteral("Words of the page"),
                                                              QStringLiteral("Second")}));
    // Nothing has been asked yet, so no helper runs: the first request is what starts it.
    EXPECT_FALSE(ZaroHelperClient::isHelperRunning());
    ZaroHelperClient::PDFText text = ZaroHelperClient::openCopyOfPDF(pdf, nullptr, {}, false);
    EXPECT_TRUE(text.string.toString().contains(QStringLiteral("Words of the page")));
    EXPECT_EQ(text.pageCount, 2);
    EXPECT_FALSE(text.encrypted);
    // The timeout scale is 1 here, so the limit used is the plain constant.
    EXPECT_DOUBLE_EQ(ZaroHelperClient::lastTimeout(), ZaroHelperClient::kPDFTimeout);
    EXPECT_TRUE(ZaroHelperClient::isHelperRunning());

    ZaroHelperClient::killZaroHelper();
    EXPECT_FALSE(ZaroHelperClient::isHelperRunning());
    // The call is the same as before, with no explicit start: the client must notice that its
    // helper has gone and start another.
    text = ZaroHelperClient::openCopyOfPDF(pdf, nullptr, {}, false);
    EXPECT_TRUE(text.string.toString().contains(QStringLiteral("Second")));
}

TEST_F(HelperClient, ShortOrLockedPDFTextCountsAsNone)
{
    const QString one = writeFixture(QStringLiteral("one.pdf"),
                                     mediatest::pdfWithPages({QStringLiteral("x")}));
    const ZaroHelperClient::PDFText shortText = ZaroHelperClient::openCopyOfPDF(one, nullptr, {}, false);
    // A text of one letter is treated as no text. The page count still comes through, and
    // encrypted stays false, which sets this apart from the locked PDF below.
    EXPECT_TRUE(shortText.string.isNull());
    EXPECT_FALSE(shortText.encrypted);
    EXPECT_EQ(shortText.pageCount, 1);

    // A locked PDF has no picture form to take the data from: it is handed over as data.
    const ZaroHelperClient::PDFText lockedText =
        ZaroHelperClient::openCopyOfPDF(QString(), nullptr, mediatest::lockedPdf(), false);
    EXPECT_TRUE(lockedText.string.isNull());
    EXPECT_TRUE(lockedText.encrypted);
}

TEST_F(HelperClient, PDFDataComesFromTheObjectBeforeTheFile)
{
    const QByteArray data = mediatest::pdfWithPages({QStringLiteral("Given data")});
    // The bytes come back as they were given.
    EXPECT_EQ(ZaroHelperClient::PDFDataForObject(nullptr, data, QString()), data);
    // Data given: the helper is not asked at all.
    EXPECT_FALSE(ZaroHelperClient::isHelperRunning());
    const QString pdf = writeFixture(QStringLiteral("file.pdf"), data);
    // With neither a picture nor data, the file named by the path is used.
    EXPECT_TRUE(ZaroHelperClient::PDFDataForObject(nullptr, {}, pdf).startsWith("%PDF"));
    EXPECT_TRUE(ZaroHelperClient::PDFDataForObject(nullptr, {}, QString()).isEmpty());
    // A picture without a PDF form has no PDF data.
    const varno::ImagePtr picture = varno::initWithData(pngPicture());
    ASSERT_NE(picture, nullptr);
    // The path names a good PDF here, yet the answer is empty: once a picture is given, the file
    // is not used in its place.
    EXPECT_TRUE(ZaroHelperClient::PDFDataForObject(picture, {}, pdf).isEmpty());
}

TEST_F(HelperClient, AnEmptyWebArchivePathStartsNothing)
{
    // Filled beforehand, so that the checks below show the call clearing them and not just leaving
    // them alone.
    QString base = QStringLiteral("stale");
    QString source = QStringLiteral("stale");
    EXPECT_TRUE(ZaroHelperClient::searchableTextOfWebArchive(QString(), &base, &source).isNull());
    EXPECT_TRUE(base.isNull());
    EXPECT_TRUE(source.isNull());
    EXPECT_FALSE(ZaroHelperClient::isHelperRunning());

    const QString archive = path(QStringLiteral("page.webarchive"));
    platform::WebArchive page(platform::WebResource(
        "<html><body><p>Archived words</p></body></html>", QStringLiteral("https://example.org/a"),
        QStringLiteral("text/html"), QStringLiteral("utf-8")));
    ASSERT_TRUE(page.writeToFile(archive));
    // The returned text is what can be searched, while source receives the markup, which is why
    // the tag is looked for there.
    const QString text = ZaroHelperClient::searchableTextOfWebArchive(archive, &base, &source);
    EXPECT_TRUE(text.contains(QStringLiteral("Archived words")));
    EXPECT_TRUE(source.contains(QStringLiteral("<p>")));
}

TEST_F(HelperClient, AMissingHelperProgramMeansNoProxy)
{
    // A path in the scratch directory where no program was put, so starting the helper must fail.
    ZaroHelperClient::setHelperProgramForTesting(path(QStringLiteral("no-such-helper")));
    zarotest::LogCapture log;
    EXPECT_EQ(ZaroHelperClient::zaroHelper(), nullptr);
    // Tells a helper that could not be had from one that was there and failed; the missing result
    // alone would not say which.
    bool noProxy = false;
    EXPECT_FALSE(ZaroHelperClient::attributedStringWithContentsOfFile(path("x.docx"), &noProxy));
    EXPECT_TRUE(noProxy);
    EXPECT_FALSE(ZaroHelperClient::imageWithContentsOfFile(path("x.pdf"), true));
    // Attempts count requests to a helper. Without one there is nothing to count, so this is 0 and
    // not 1.
    EXPECT_EQ(ZaroHelperClient::attemptsOfLastImageCall(), 0);
}

TEST_F(HelperClient, APDFWhoseDesktopSearchTextTimesOutIsTriedOnceWithoutIt)
{
    const QString log = path(QStringLiteral("requests.log"));
    // Set before the first request, because the helper takes its environment from this process
    // when it is started.
    qputenv("ZARO_SLOW_HELPER_MODE", "spotlight");
    qputenv("ZARO_SLOW_HELPER_LOG", QFile::encodeName(log));
    ZaroHelperClient::setHelperProgramForTesting(QStringLiteral(ZARO_TEST_SLOW_HELPER));
    ZaroHelperClient::setTimeoutScaleForTesting(0.01); // 90 s become 0.9 s
    zarotest::LogCapture lines;
    // Just a header: the text expected below comes from the slow helper itself and not from this
    // file.
    const QString pdf = writeFixture(QStringLiteral("slow.pdf"), "%PDF-1.4");
    const std::optional<QVariantMap> answer = ZaroHelperClient::imageWithContentsOfFile(pdf, true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(QStringLiteral("String")).toString(),
              QStringLiteral("text of the page"));
    // One attempt that timed out and one that answered.
    EXPECT_EQ(ZaroHelperClient::attemptsOfLastImageCall(), 2);
    // The requests differ in their last figure: desktop search text is allowed with 1 and ruled
    // out with 0. Repeating the first request unchanged would only time out again.
    EXPECT_EQ(requests(log), QStringList({"imageWithContentsOfFile:stringFromPDF:canUseSpotlight: 1",
                                          "imageWithContentsOfFile:stringFromPDF:canUseSpotlight: 0"}));
    EXPECT_TRUE(lines.contains(QStringLiteral("NSPortTimeoutException")));
}

TEST_F(HelperClient, APictureThatTimesOutIsNotTriedAgainAndTheHelperIsGone)
{
    const QString log = path(QStringLiteral("requests.log"));
    qputenv("ZARO_SLOW_HELPER_MODE", "hang");
    qputenv("ZARO_SLOW_HELPER_LOG", QFile::encodeName(log));
    ZaroHelperClient::setHelperProgramForTesting(QStringLiteral(ZARO_TEST_SLOW_HELPER));
    ZaroHelperClient::setTimeoutScaleForTesting(0.02); // 15 s become 0.3 s
    const QString png = writeFixture(QStringLiteral("slow.png"), "not really");
    // The false says that this is no PDF. There is no desktop search text to leave out, so a
    // second attempt would have nothing to do differently.
    EXPECT_FALSE(ZaroHelperClient::imageWithContentsOfFile(png, false));
    EXPECT_EQ(ZaroHelperClient::attemptsOfLastImageCall(), 1);
    EXPECT_EQ(requests(log).size(), 1);
    // The helper that hung must not be kept, or the next call would wait on it again.
    EXPECT_FALSE(ZaroHelperClient::isHelperRunning());

    // The next call starts a helper again, which answers this time.
    qputenv("ZARO_SLOW_HELPER_MODE", "");
    // A running process does not see a changed environment, so this success also shows that a new
    // helper was started.
    EXPECT_TRUE(ZaroHelperClient::imageWithContentsOfFile(png, false));
    EXPECT_TRUE(ZaroHelperClient::isHelperRunning());
}

TEST_F(HelperClient, AnExceptionFailsTheCallKillsTheHelperAndIsTriedAgain)
{
    // This helper raises instead of answering, so both attempts at the PDF fail.
    ZaroHelperClient::setHelperProgramForTesting(QStringLiteral(ZARO_TEST_FAKE_HELPER));
    zarotest::LogCapture lines;
    const QString pdf = writeFixture(QStringLiteral("any.pdf"), "%PDF-1.4");
    EXPECT_FALSE(ZaroHelperClient::imageWithContentsOfFile(pdf, true));
    // Unlike a picture that times out, a PDF whose call raises is tried a second time before the
    // client gives up.
    EXPECT_EQ(ZaroHelperClient::attemptsOfLastImageCall(), 2);
    EXPECT_FALSE(ZaroHelperClient::isHelperRunning());
    EXPECT_TRUE(lines.contains(QStringLiteral("NSGenericException")));
    // Holds an old entry, to show that a failed call empties the map and does not leave values
    // from an earlier one.
    QVariantMap attributes{{QStringLiteral("stale"), 1}};
    EXPECT_EQ(ZaroHelperClient::posterImageForMovieWithFile(pdf, &attributes), nullptr);
    EXPECT_TRUE(attributes.isEmpty());
}

} // namespace
