// Pages the web engine saved as MIME HTML, turned into web archives; and
// damaged saves.
#include "downloader/capture/MimeHtmlArchive.h"

#include <gtest/gtest.h>

namespace {

// Builds a save with one part for each transfer encoding: quoted-printable markup, a base64
// picture and a binary frame. A delimiter line is "--" followed by the boundary, which itself
// begins with four dashes, hence six in front; the closing line has two more at its end.
QByteArray savedPage()
{
    // The literal has 22 characters, so a length of 23 takes in its terminating zero byte. The
    // expected picture further down is built the same way, and the zero has to survive the
    // decoding.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n-picture-bytes", 23);
    return QByteArray(
               "From: <Saved by the engine>\r\n"
               "Snapshot-Content-Location: http://127.0.0.1:8080/page\r\n"
               "Subject: A page\r\n"
               "MIME-Version: 1.0\r\n"
               "Content-Type: multipart/related;\r\n"
               "\ttype=\"text/html\";\r\n"
               "\tboundary=\"----MultipartBoundary--abc----\"\r\n"
               "\r\n"
               "\r\n"
               "------MultipartBoundary--abc----\r\n"
               "Content-Type: text/html\r\n"
               "Content-ID: <frame-1@mhtml>\r\n"
               "Content-Transfer-Encoding: quoted-printable\r\n"
               "Content-Location: http://127.0.0.1:8080/page\r\n"
               "\r\n"
               "<html><head><meta charset=3D\"utf-8\"></head><body>Caf=C3=A9 and a long li=\r\n"
               "ne<img src=3D\"pic.png\"></body></html>\r\n"
               "------MultipartBoundary--abc----\r\n"
               "Content-Type: image/png\r\n"
               "Content-Transfer-Encoding: base64\r\n"
               "Content-Location: http://127.0.0.1:8080/pic.png\r\n"
               "\r\n") +
           png.toBase64() +
           "\r\n"
           "------MultipartBoundary--abc----\r\n"
           "Content-Type: text/html\r\n"
           "Content-ID: <frame-2@mhtml>\r\n"
           "Content-Transfer-Encoding: binary\r\n"
           "Content-Location: http://127.0.0.1:8080/frame\r\n"
           "\r\n"
           "<p>frame</p>\r\n"
           "------MultipartBoundary--abc------\r\n";
}

TEST(MimeHtml, ASavedPageBecomesAnArchiveWithItsPictureAndFrame)
{
    const platform::WebArchive archive = webcapture::webArchiveFromMimeHtml(savedPage());
    ASSERT_FALSE(archive.isNull());
    EXPECT_EQ(archive.mainResource().url(), QStringLiteral("http://127.0.0.1:8080/page"));
    EXPECT_EQ(archive.mainResource().mimeType(), QStringLiteral("text/html"));
    // The part's Content-Type header names no charset; the only mention in the save is the meta
    // tag in the markup, written in lower case.
    EXPECT_EQ(archive.mainResource().textEncodingName(), QStringLiteral("UTF-8"));
    // Shows the decoding at work: "=3D" becomes "=", "=C3=A9" becomes the two bytes of one UTF-8
    // letter, and the "=" at a line's end joins "li" and "ne" to "line". The line break before the
    // next delimiter belongs to the delimiter and is not part of the data.
    EXPECT_EQ(archive.mainResource().data(),
              QByteArray("<html><head><meta charset=\"utf-8\"></head><body>Caf\xC3\xA9 and a long "
                         "line<img src=\"pic.png\"></body></html>"));
    ASSERT_EQ(archive.subresources().size(), 1);
    EXPECT_EQ(archive.subresources()[0].url(), QStringLiteral("http://127.0.0.1:8080/pic.png"));
    EXPECT_EQ(archive.subresources()[0].mimeType(), QStringLiteral("image/png"));
    EXPECT_EQ(archive.subresources()[0].data(), QByteArray("\x89PNG\r\n\x1a\n-picture-bytes", 23));
    // The second text/html part becomes an archive of its own and is not counted among the
    // subresources, which is why that list holds just the picture.
    ASSERT_EQ(archive.subframeArchives().size(), 1);
    EXPECT_EQ(archive.subframeArchives()[0].mainResource().url(),
              QStringLiteral("http://127.0.0.1:8080/frame"));
    EXPECT_EQ(archive.subframeArchives()[0].mainResource().data(), QByteArray("<p>frame</p>"));
    // The archive's bytes read back as the same archive.
    EXPECT_EQ(platform::WebArchive::fromData(archive.data()), archive);
}

struct DamageCase {
    const char* name;
    QByteArray bytes;
};

// GoogleTest finds this by argument lookup and prints the case's name in messages in place of its
// raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class MimeHtmlDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(MimeHtmlDamage, DamagedSavesGiveNoArchive)
{
    EXPECT_TRUE(webcapture::webArchiveFromMimeHtml(GetParam().bytes).isNull());
}

// Each case lacks something different. NoBoundary has delimiter lines, but its header does not
// name them. NoMarkupPart is well formed but holds only a picture, so nothing can be the main
// resource. PartWithoutEnd has markup but no closing delimiter, and must not pass as a shorter
// page.
INSTANTIATE_TEST_SUITE_P(
    Cases, MimeHtmlDamage,
    ::testing::Values(
        DamageCase{"Empty", QByteArray()},
        DamageCase{"NoBoundary", "Content-Type: multipart/related\r\n\r\n--x\r\n\r\nbody\r\n--x--"},
        DamageCase{"NoMarkupPart",
                   "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\nContent-Type: "
                   "image/png\r\nContent-Location: http://a/p.png\r\n\r\nxx\r\n--b--\r\n"},
        DamageCase{"PartWithoutEnd",
                   "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\nContent-Type: "
                   "text/html\r\n\r\n<p>cut off"},
        DamageCase{"Garbage", QByteArray(4096, '\xff')}),
    zarotest::ParamName());

// Two escapes are resolved: "=3D" gives "=", and "=" before a line break vanishes. "=ZZ" is not
// hexadecimal and "=4" ends after one digit, so both stay as they are.
TEST(MimeHtml, QuotedPrintableKeepsWhatIsNoEscape)
{
    EXPECT_EQ(webcapture::decodeQuotedPrintable("a=3Db=\r\nc=ZZ=4"), QByteArray("a=bc=ZZ=4"));
    // The parameter name matches in any letter case and the value loses its quotes. A missing
    // parameter gives null.
    EXPECT_EQ(webcapture::headerParameter("text/html; Charset=\"ISO-8859-1\"", "charset"),
              QByteArray("ISO-8859-1"));
    EXPECT_TRUE(webcapture::headerParameter("text/html", "charset").isNull());
}

} // namespace
