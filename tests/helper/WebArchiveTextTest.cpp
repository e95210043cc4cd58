#include "ZaroHelper/imexport/WebArchiveText.h"
#include "ZaroHelper/imexport/ZaroHelper.h"
#include "tests/support/TestSupport.h"

using platform::WebArchive;
using platform::WebResource;

namespace {

WebResource page(const QByteArray& body, const QString& url,
                 const QString& mime = QStringLiteral("text/html"),
                 const QString& encoding = QString())
{
    return WebResource("<html><head><title>t</title></head><body>" + body + "</body></html>", url,
                       mime, encoding);
}

// A page with body A and one frame with body B, which has a picture of its own.
WebArchive framedPage()
{
    const WebResource picture(QByteArray("PNGDATA"), QStringLiteral("http://ex.org/inner.png"),
                              QStringLiteral("image/png"));
    const WebArchive frame(page("B", QStringLiteral("http://ex.org/frame.html")), {picture});
    const WebResource css(QByteArray("p{}"), QStringLiteral("http://ex.org/site.css"),
                          QStringLiteral("text/css"));
    return WebArchive(page("A", QStringLiteral("http://ex.org/")), {css}, {frame});
}

class WebArchiveTextTest : public zarotest::ScratchDirTest {};

} // namespace

TEST_F(WebArchiveTextTest, TextOfEveryFrameAfterTwoLineFeeds)
{
    const WebArchive archive = framedPage();
    EXPECT_EQ(varno::searchableText(archive), "\n\nA\n\nB");
    QString source;
    EXPECT_EQ(varno::searchableTextAndSource(archive, &source), "\n\nA\n\nB");
    EXPECT_TRUE(source.contains(QStringLiteral("<body>A</body>")));
    QString text(QStringLiteral("before"));
    varno::appendSearchableTextTo(archive, text);
    EXPECT_EQ(text, "before\n\nA\n\nB");

    // A main resource without markup gives nothing of its own; its frames still count.
    const WebArchive pictureWithFrame(
        WebResource(QByteArray("GIF89a"), QStringLiteral("http://ex.org/p.gif"),
                    QStringLiteral("image/gif")),
        {}, {WebArchive(page("C", QStringLiteral("http://ex.org/c")))});
    EXPECT_EQ(varno::searchableText(pictureWithFrame), "\n\nC");
}

TEST_F(WebArchiveTextTest, FilesGiveTextSourceAndBaseURLOrNil)
{
    const QString file = path(QStringLiteral("page.webarchive"));
    ASSERT_TRUE(framedPage().writeToFile(file));
    QString base, source;
    EXPECT_EQ(varno::searchableTextOfFile(file, &base, &source), "\n\nA\n\nB");
    EXPECT_EQ(base, "http://ex.org/");
    EXPECT_TRUE(source.contains(QStringLiteral("<body>A</body>")));
    EXPECT_EQ(varno::searchableTextOfFile(file), "\n\nA\n\nB");
    EXPECT_TRUE(varno::documentSourceOfFile(file, &base).contains(QStringLiteral("A</body>")));

    const QString picture = path(QStringLiteral("picture.webarchive"));
    ASSERT_TRUE(WebArchive(WebResource(QByteArray("\x89PNG"), QStringLiteral("http://ex.org/p.png"),
                                       QStringLiteral("image/png")))
                    .writeToFile(picture));
    source = QStringLiteral("stale");
    const QString pictureText = varno::searchableTextOfFile(picture, &base, &source);
    EXPECT_FALSE(pictureText.isNull());
    EXPECT_TRUE(pictureText.isEmpty());
    EXPECT_TRUE(source.isNull());
    EXPECT_EQ(base, "http://ex.org/p.png");

    zarotest::LogCapture log;
    for (const QString& bad : {writeFixture(QStringLiteral("empty"), QByteArray()),
                               writeFixture(QStringLiteral("junk"), "no archive at all"),
                               path(QStringLiteral("missing")), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        base = source = QStringLiteral("stale");
        EXPECT_TRUE(varno::searchableTextOfFile(bad, &base, &source).isNull());
        EXPECT_TRUE(base.isNull());
        EXPECT_TRUE(source.isNull());
        EXPECT_TRUE(varno::documentSourceOfFile(bad, &base).isNull());
    }
}

TEST_F(WebArchiveTextTest, ResourcesAndFramesByURL)
{
    WebArchive archive = framedPage();
    // The main archive's own subresources are searched before the frames.
    archive.addSubresource(WebResource(QByteArray("MAIN"),
                                       QStringLiteral("http://ex.org/inner.png"),
                                       QStringLiteral("image/png")));
    EXPECT_EQ(varno::subresourceForURL(archive, QStringLiteral("http://ex.org/inner.png")).data(),
              "MAIN");
    const WebArchive plain = framedPage();
    EXPECT_EQ(varno::subresourceForURL(plain, QStringLiteral("http://ex.org/inner.png")).data(),
              "PNGDATA");
    EXPECT_EQ(varno::subresourceForURL(plain, QStringLiteral("http://ex.org/")).url(),
              "http://ex.org/");
    EXPECT_EQ(varno::subresourceForURL(plain, QStringLiteral("http://ex.org/site.css")).mimeType(),
              "text/css");
    // URLs match exactly.
    EXPECT_TRUE(varno::subresourceForURL(plain, QStringLiteral("http://EX.org/site.css")).isNull());
    EXPECT_TRUE(varno::subresourceForURL(plain, QString()).isNull());

    EXPECT_EQ(varno::subArchiveForURL(plain, QStringLiteral("http://ex.org/frame.html")).baseUrl(),
              "http://ex.org/frame.html");
    EXPECT_EQ(varno::subArchiveForURL(plain, QStringLiteral("http://ex.org/")), plain);
    EXPECT_TRUE(varno::subArchiveForURL(plain, QStringLiteral("http://ex.org/inner.png")).isNull());
    EXPECT_TRUE(varno::subArchiveForURL(plain, QString()).isNull());
    EXPECT_EQ(varno::baseURL(plain), "http://ex.org/");
}

TEST_F(WebArchiveTextTest, DocumentSourceDecodesMarkupOnly)
{
    struct Case {
        const char* name;
        WebResource resource;
        const char* source; // null: no source
    } cases[] = {
        {"no encoding name: ISO Latin 1",
         WebResource(QByteArray("<p>caf\xE9</p>"), QStringLiteral("http://a/"),
                     QStringLiteral("text/html")),
         "<p>caf\u00E9</p>"},
        {"named encoding",
         WebResource(QByteArray("<p>caf\xC3\xA9</p>"), QStringLiteral("http://a/"),
                     QStringLiteral("text/html"), QStringLiteral("utf-8")),
         "<p>caf\u00E9</p>"},
        {"XML",
         WebResource(QByteArray("<a/>"), QStringLiteral("http://a/"),
                     QStringLiteral("application/xhtml+xml")),
         "<a/>"},
        {"picture",
         WebResource(QByteArray("GIF"), QStringLiteral("http://a/"), QStringLiteral("image/gif")),
         nullptr},
        {"script",
         WebResource(QByteArray("x()"), QStringLiteral("http://a/"),
                     QStringLiteral("application/javascript")),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = varno::documentSource(c.resource);
        if (c.source)
            EXPECT_EQ(source, QString::fromUtf8(c.source));
        else
            EXPECT_TRUE(source.isNull());
    }
}

TEST_F(WebArchiveTextTest, TheHelpersDictionary)
{
    ZaroHelper root;
    const QString file = path(QStringLiteral("page.webarchive"));
    ASSERT_TRUE(framedPage().writeToFile(file, false));
    const auto result = root.searchableTextOfWebArchive(file);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value(QStringLiteral("String")).toString(), "\n\nA\n\nB");
    EXPECT_EQ(result->value(QStringLiteral("URL")).toString(), "http://ex.org/");
    EXPECT_TRUE(result->value(QStringLiteral("Source")).toString().contains(QStringLiteral("A<")));

    const QString picture = path(QStringLiteral("picture.webarchive"));
    ASSERT_TRUE(WebArchive(WebResource(QByteArray("GIF"), QStringLiteral("http://ex.org/p.gif"),
                                       QStringLiteral("image/gif")))
                    .writeToFile(picture));
    const auto pictureResult = root.searchableTextOfWebArchive(picture);
    ASSERT_TRUE(pictureResult.has_value());
    EXPECT_EQ(pictureResult->value(QStringLiteral("String")).toString(), "");
    EXPECT_FALSE(pictureResult->contains(QStringLiteral("Source")));

    for (const QString& bad : {path(QStringLiteral("missing")), QString()}) {
        const auto empty = root.searchableTextOfWebArchive(bad);
        ASSERT_TRUE(empty.has_value());
        EXPECT_TRUE(empty->isEmpty());
    }
}
