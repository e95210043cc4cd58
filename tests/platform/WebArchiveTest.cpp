#include "platform/WebArchive.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>

#include <cmath>

using platform::PropertyList;
using platform::WebArchive;
using platform::WebResource;
using zarotest::LogCapture;

namespace {

QByteArray bytes(int seed, int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed * 7) & 0xFF); // every byte value, NULs included
    return b;
}

// A page with two subresources and one frame that has a picture of its own.
WebArchive samplePage()
{
    WebResource main(QByteArray("<html><body>Gr\xC3\xBC\xC3\x9F"
                                "e<iframe src=\"frame.html\"></iframe></body></html>"),
                     QStringLiteral("http://example.org/index.html"), QStringLiteral("text/html"),
                     QStringLiteral("UTF-8"), QString(""));
    main.setResponse(bytes(1, 300));
    const WebResource css(QByteArray("body { color: red }"),
                          QStringLiteral("http://example.org/site.css"), QStringLiteral("text/css"),
                          QStringLiteral("UTF-8"));
    const WebResource logo(bytes(2, 5000), QStringLiteral("http://example.org/logo.png"),
                           QStringLiteral("image/png"));
    WebResource frameMain(
        QByteArray("<html><body>B</body></html>"), QStringLiteral("http://example.org/frame.html"),
        QStringLiteral("text/html"), QStringLiteral("ISO-8859-1"), QStringLiteral("side"));
    const WebResource framePicture(bytes(3, 700), QStringLiteral("http://example.org/inner.png"),
                                   QStringLiteral("image/png"));
    const WebArchive frame(frameMain, {framePicture});
    return WebArchive(main, {css, logo}, {frame});
}

QVariantMap resourceMap(const QString& url)
{
    return QVariantMap{{QStringLiteral("WebResourceData"), QByteArray("x")},
                       {QStringLiteral("WebResourceURL"), url},
                       {QStringLiteral("WebResourceMIMEType"), QStringLiteral("text/plain")}};
}

} // namespace

TEST(WebArchive, RoundTripKeepsEveryResourceByteForByte)
{
    const WebArchive original = samplePage();
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const QByteArray data = original.data(binary);
        ASSERT_FALSE(data.isEmpty());
        EXPECT_EQ(data.startsWith("bplist00"), binary);
        const WebArchive back = WebArchive::fromData(data);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back, original);
        EXPECT_EQ(back.mainResource().data(), original.mainResource().data());
        EXPECT_EQ(back.mainResource().response(), QVariant(bytes(1, 300)));
        ASSERT_EQ(back.subresources().size(), 2);
        EXPECT_EQ(back.subresources()[1].data(), bytes(2, 5000));
        ASSERT_EQ(back.subframeArchives().size(), 1);
        const WebArchive frame = back.subframeArchives().first();
        EXPECT_EQ(frame.mainResource().frameName(), QStringLiteral("side"));
        EXPECT_EQ(frame.mainResource().textEncodingName(), QStringLiteral("ISO-8859-1"));
        ASSERT_EQ(frame.subresources().size(), 1);
        EXPECT_EQ(frame.subresources().first().data(), bytes(3, 700));
        // Written again, the same bytes.
        EXPECT_EQ(back.data(binary), data);
    }
}

TEST(WebArchive, ArchivesOfOddTextAndValuesReadBackInBothForms)
{
    // Names holding noncharacters and carriage returns, and a response kept as
    // a keyed archive with a UID, an old date and a negative zero.
    WebResource main(QByteArray("<p>x</p>"),
                     QString(QStringLiteral("http://example.org/a") + QChar(0xFFFE)),
                     QStringLiteral("text/html"), QStringLiteral("UTF-8"),
                     QString(QStringLiteral("frame\r") + QChar(0xFFFF)));
    main.setResponse(QVariantMap{
        {QStringLiteral("$top"),
         QVariantMap{{QStringLiteral("root"), QVariant::fromValue(platform::PropertyListUid{1})}}},
        {QStringLiteral("$objects"),
         QVariantList{QStringLiteral("$null"), QDateTime(QDate(999, 1, 1), QTime(12, 0), Qt::UTC),
                      -0.0}}});
    const WebArchive original(
        main, {WebResource(QByteArray("y"), QStringLiteral("http://example.org/b\r"),
                           QStringLiteral("text/plain"))});
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        LogCapture log;
        const WebArchive back = WebArchive::fromData(original.data(binary));
        EXPECT_EQ(log.count(), 0) << log.lines().join('\n').toStdString();
        EXPECT_EQ(back, original);
        const QVariantList objects =
            back.mainResource().response().toMap().value(QStringLiteral("$objects")).toList();
        ASSERT_EQ(objects.size(), 3);
        EXPECT_TRUE(std::signbit(objects[2].toDouble()));
    }
}

TEST(WebArchive, LayoutUsesThePlatformKeys)
{
    const QVariantMap plist = PropertyList::read(samplePage().data()).toMap();
    EXPECT_EQ(QSet<QString>(plist.keyBegin(), plist.keyEnd()),
              (QSet<QString>{QStringLiteral("WebMainResource"), QStringLiteral("WebSubresources"),
                             QStringLiteral("WebSubframeArchives")}));
    const QVariantMap main = plist.value(QStringLiteral("WebMainResource")).toMap();
    EXPECT_EQ(QSet<QString>(main.keyBegin(), main.keyEnd()),
              (QSet<QString>{QStringLiteral("WebResourceData"), QStringLiteral("WebResourceURL"),
                             QStringLiteral("WebResourceMIMEType"),
                             QStringLiteral("WebResourceTextEncodingName"),
                             QStringLiteral("WebResourceFrameName"),
                             QStringLiteral("WebResourceResponse")}));
    EXPECT_EQ(main.value(QStringLiteral("WebResourceData")).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(main.value(QStringLiteral("WebResourceFrameName")).toString(), QString(""));
    // A resource without encoding or frame name has no such keys.
    const QVariantMap logo = plist.value(QStringLiteral("WebSubresources")).toList().at(1).toMap();
    EXPECT_FALSE(logo.contains(QStringLiteral("WebResourceTextEncodingName")));
    EXPECT_FALSE(logo.contains(QStringLiteral("WebResourceFrameName")));
    EXPECT_FALSE(logo.contains(QStringLiteral("WebResourceResponse")));
    // An archive without subresources or frames writes neither array.
    const QVariantMap bare =
        PropertyList::read(WebArchive(samplePage().mainResource()).data()).toMap();
    EXPECT_EQ(bare.keys(), QStringList{QStringLiteral("WebMainResource")});
}

TEST(WebArchive, UnknownKeysAreKept)
{
    QVariantMap main = resourceMap(QStringLiteral("http://a/"));
    main.insert(QStringLiteral("WebResourceSomethingNew"), 42);
    const QVariantMap archive{{QStringLiteral("WebMainResource"), main},
                              {QStringLiteral("ExtraTopKey"), QStringLiteral("kept")}};
    const QByteArray data = PropertyList::write(archive, PropertyList::Format::Binary);
    const WebArchive read = WebArchive::fromData(data);
    ASSERT_FALSE(read.isNull());
    const QVariantMap again = PropertyList::read(read.data()).toMap();
    EXPECT_EQ(again.value(QStringLiteral("ExtraTopKey")), QVariant(QStringLiteral("kept")));
    EXPECT_EQ(again.value(QStringLiteral("WebMainResource"))
                  .toMap()
                  .value(QStringLiteral("WebResourceSomethingNew"))
                  .toInt(),
              42);
}

TEST(WebArchive, FindsArchivesAndResourcesByUrl)
{
    const WebArchive page = samplePage();
    EXPECT_EQ(page.baseUrl(), QStringLiteral("http://example.org/index.html"));
    EXPECT_EQ(page.subArchiveForUrl(QStringLiteral("http://example.org/index.html")), page);
    EXPECT_EQ(page.subArchiveForUrl(QStringLiteral("http://example.org/frame.html")),
              page.subframeArchives().first());
    EXPECT_TRUE(page.subArchiveForUrl(QStringLiteral("http://example.org/logo.png")).isNull());
    EXPECT_TRUE(page.subArchiveForUrl(QString()).isNull());

    struct Case {
        QString url;
        QString mime; // empty: not found
    };
    const Case cases[] = {
        {QStringLiteral("http://example.org/index.html"), QStringLiteral("text/html")},
        {QStringLiteral("http://example.org/site.css"), QStringLiteral("text/css")},
        {QStringLiteral("http://example.org/inner.png"), QStringLiteral("image/png")},
        {QStringLiteral("http://example.org/frame.html"), QStringLiteral("text/html")},
        {QStringLiteral("http://example.org/none.png"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const WebResource r = page.subresourceForUrl(c.url);
        EXPECT_EQ(r.isNull(), c.mime.isEmpty());
        EXPECT_EQ(r.mimeType(), c.mime);
        if (!r.isNull()) {
            EXPECT_EQ(r.url(), c.url);
        }
    }
    // The archive's own subresources come before those of its frames.
    WebArchive shadowed = page;
    shadowed.addSubresource(WebResource("own", QStringLiteral("http://example.org/inner.png"),
                                        QStringLiteral("image/gif")));
    EXPECT_EQ(shadowed.subresourceForUrl(QStringLiteral("http://example.org/inner.png")).data(),
              QByteArray("own"));
}

TEST(WebArchive, ResourcesCanBeReplaced)
{
    WebArchive page = samplePage();
    page.replaceSubresource(WebResource("new css", QStringLiteral("http://example.org/site.css"),
                                        QStringLiteral("text/css")));
    page.replaceSubresource(WebResource("added", QStringLiteral("http://example.org/more.js"),
                                        QStringLiteral("text/javascript")));
    ASSERT_EQ(page.subresources().size(), 3);
    EXPECT_EQ(page.subresources()[0].data(), QByteArray("new css"));
    EXPECT_EQ(page.subresources()[2].data(), QByteArray("added"));
    // A new main resource from edited source keeps the rest of the archive.
    WebResource main = page.mainResource();
    main.setData("<html>edited</html>");
    main.setTextEncodingName(QStringLiteral("UTF-8"));
    page.setMainResource(main);
    const WebArchive back = WebArchive::fromData(page.data());
    EXPECT_EQ(back.mainResource().data(), QByteArray("<html>edited</html>"));
    EXPECT_EQ(back.subresources().size(), 3);
    EXPECT_EQ(back.subframeArchives().size(), 1);
}

TEST(WebArchive, TextInTheResourcesEncoding)
{
    struct Case {
        const char* name;
        QByteArray data;
        QString encoding;
        QString fallback;
        QString text;
    };
    const Case cases[] = {
        {"named encoding", "caf\xE9", QStringLiteral("ISO-8859-1"), QString(),
         QStringLiteral("café")},
        {"named alias", "\xCF\xF0\xE8", QStringLiteral("cp1251"), QString(), QStringLiteral("При")},
        {"declared in the markup", "<meta charset=\"utf-8\">caf\xC3\xA9", QString(), QString(),
         QStringLiteral("<meta charset=\"utf-8\">café")},
        {"byte-order mark", "\xEF\xBB\xBFok", QStringLiteral("ISO-8859-1"), QString(),
         QStringLiteral("ok")},
        {"caller's default", "\xCF\xF0", QString(), QStringLiteral("windows-1251"),
         QStringLiteral("Пр")},
        {"Latin 1 at last", "caf\xE9", QString(), QString(), QStringLiteral("café")},
        {"unknown name falls back", "caf\xE9", QStringLiteral("no-such-charset"), QString(),
         QStringLiteral("café")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WebResource r(c.data, QStringLiteral("http://a/"), QStringLiteral("text/html"),
                            c.encoding);
        EXPECT_EQ(r.text(c.fallback), c.text);
    }
}

class WebArchiveFiles : public zarotest::ScratchDirTest {};

TEST_F(WebArchiveFiles, WritesAndReadsFiles)
{
    const QString file = path(QStringLiteral("page.webarchive"));
    ASSERT_TRUE(samplePage().writeToFile(file));
    EXPECT_TRUE(WebArchive::isWebArchiveFile(file));
    EXPECT_EQ(WebArchive::fromFile(file), samplePage());
    const QString xml = path(QStringLiteral("page.xml"));
    ASSERT_TRUE(samplePage().writeToFile(xml, false));
    EXPECT_TRUE(WebArchive::isWebArchiveFile(xml));
    EXPECT_EQ(WebArchive::fromFile(xml), samplePage());
    LogCapture log;
    EXPECT_FALSE(WebArchive().writeToFile(path(QStringLiteral("null.webarchive"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("null.webarchive"))));
    EXPECT_TRUE(WebArchive().data().isEmpty());
    EXPECT_EQ(log.count(), 2);
}

TEST_F(WebArchiveFiles, DamagedArchivesAreNullWithALogLine)
{
    const QVariantMap good = resourceMap(QStringLiteral("http://a/"));
    QVariantMap noUrl = good;
    noUrl.remove(QStringLiteral("WebResourceURL"));
    QVariantMap stringData = good;
    stringData.insert(QStringLiteral("WebResourceData"), QStringLiteral("not data"));
    QVariantMap numberMime = good;
    numberMime.insert(QStringLiteral("WebResourceMIMEType"), 3);
    const QVariant trees[] = {
        QVariantList{good},
        QVariantMap{},
        QVariantMap{{QStringLiteral("WebMainResource"), QStringLiteral("no dictionary")}},
        QVariantMap{{QStringLiteral("WebMainResource"), noUrl}},
        QVariantMap{{QStringLiteral("WebMainResource"), stringData}},
        QVariantMap{{QStringLiteral("WebMainResource"), numberMime}},
    };
    for (const QVariant& tree : trees) {
        LogCapture log;
        EXPECT_TRUE(
            WebArchive::fromData(PropertyList::write(tree, PropertyList::Format::Binary)).isNull());
        EXPECT_GE(log.count(), 1);
    }
    const QByteArray data[] = {QByteArray(), "garbage", "bplist00\x01\x02",
                               samplePage().data().left(100),
                               "<?xml version=\"1.0\"?><plist><dict><key>WebMainResource</key>"};
    for (const QByteArray& d : data) {
        LogCapture log;
        EXPECT_TRUE(WebArchive::fromData(d).isNull());
        EXPECT_FALSE(WebArchive::isWebArchiveData(d));
        EXPECT_GE(log.count(), 1);
    }
    LogCapture log;
    EXPECT_TRUE(WebArchive::fromFile(path(QStringLiteral("absent.webarchive"))).isNull());
    EXPECT_FALSE(WebArchive::isWebArchiveFile(path(QStringLiteral("absent.webarchive"))));
    EXPECT_GE(log.count(), 1);
}

TEST(WebArchive, DamagedPartsAreLeftOutAndTheRestRead)
{
    const QVariantMap good = resourceMap(QStringLiteral("http://a/"));
    const QVariantMap tree{
        {QStringLiteral("WebMainResource"), good},
        {QStringLiteral("WebSubresources"),
         QVariantList{resourceMap(QStringLiteral("http://a/1")), QStringLiteral("junk"),
                      QVariantMap{}, resourceMap(QStringLiteral("http://a/2"))}},
        {QStringLiteral("WebSubframeArchives"),
         QVariantList{QVariantMap{{QStringLiteral("WebMainResource"),
                                   resourceMap(QStringLiteral("http://f/"))}},
                      QVariantMap{{QStringLiteral("nothing"), 1}}}},
    };
    LogCapture log;
    const WebArchive read =
        WebArchive::fromData(PropertyList::write(tree, PropertyList::Format::Binary));
    ASSERT_FALSE(read.isNull());
    ASSERT_EQ(read.subresources().size(), 2);
    EXPECT_EQ(read.subresources()[1].url(), QStringLiteral("http://a/2"));
    ASSERT_EQ(read.subframeArchives().size(), 1);
    EXPECT_EQ(read.subframeArchives()[0].baseUrl(), QStringLiteral("http://f/"));
    EXPECT_EQ(log.count(), 3);

    const QVariantMap notArrays{{QStringLiteral("WebMainResource"), good},
                                {QStringLiteral("WebSubresources"), QStringLiteral("x")},
                                {QStringLiteral("WebSubframeArchives"), 5}};
    LogCapture log2;
    const WebArchive lenient =
        WebArchive::fromData(PropertyList::write(notArrays, PropertyList::Format::Xml));
    ASSERT_FALSE(lenient.isNull());
    EXPECT_TRUE(lenient.subresources().isEmpty());
    EXPECT_EQ(log2.count(), 2);
}

TEST(WebArchive, FramesNestedTooDeeplyAreDamage)
{
    QVariantMap archive{
        {QStringLiteral("WebMainResource"), resourceMap(QStringLiteral("http://deep/"))}};
    for (int i = 0; i < WebArchive::kMaxDepth + 5; ++i)
        archive = QVariantMap{
            {QStringLiteral("WebMainResource"), resourceMap(QStringLiteral("http://a/"))},
            {QStringLiteral("WebSubframeArchives"), QVariantList{archive}}};
    LogCapture log;
    const WebArchive read = WebArchive::fromPropertyList(archive);
    ASSERT_FALSE(read.isNull()); // the outer frames are kept
    int depth = 0;
    for (WebArchive a = read; !a.subframeArchives().isEmpty(); a = a.subframeArchives().first())
        ++depth;
    EXPECT_EQ(depth, WebArchive::kMaxDepth);
    EXPECT_TRUE(log.contains(QStringLiteral("nested deeper")));
}
