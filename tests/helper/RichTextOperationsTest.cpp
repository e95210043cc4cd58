#include "ZaroHelper/imexport/OfficeDocuments.h"
#include "ZaroHelper/imexport/ZaroHelper.h"
#include "platform/AttributedString.h"
#include "platform/Rtfd.h"
#include "tests/helper/HelperTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <atomic>

using helpertest::LoopbackHttpServer;
using zarotest::LogCapture;

namespace {

class RichTextOperationsTest : public zarotest::ScratchDirTest {
protected:
    // A helper whose resolver knows a public and a local-network name, and nothing else.
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        m_root.reachability().setResolver([](const QString& host) -> QList<QHostAddress> {
            if (host == QLatin1String("far.example"))
                return {QHostAddress(QStringLiteral("93.184.216.34"))};
            if (host == QLatin1String("printer.lan"))
                return {QHostAddress(QStringLiteral("192.168.7.99"))};
            // Nothing is looked up for real: no query leaves the machine.
            if (host == QLatin1String("localhost")) return {QHostAddress::LocalHost};
            return {};
        });
        m_root.reachability().setInterfaceLister([] {
            auto list = Reachability::systemInterfaces();
            list.append({QHostAddress(QStringLiteral("192.168.7.20")), 24});
            return list;
        });
    }

    // The RTFD as a document; its attachments' bytes.
    static QList<QByteArray> attachments(const QByteArray& rtfd, QString* text = nullptr)
    {
        QTextDocument document;
        EXPECT_TRUE(platform::Rtfd::readData(rtfd, &document));
        if (text) *text = platform::plainString(document);
        QList<QByteArray> result;
        for (const platform::TextAttachment& a : platform::textAttachments(document))
            result.append(a.data);
        return result;
    }

    ZaroHelper m_root;
};

QByteArray htmlWithImage(const QString& url)
{
    return QStringLiteral("<html><body><p>Before</p><img src=\"%1\"><p>After</p></body></html>")
        .arg(url)
        .toUtf8();
}

} // namespace

TEST_F(RichTextOperationsTest, ImporterOptionsKeepTheirKeysAndOrder)
{
    const QString page = writeFixture(QStringLiteral("page.html"), "<p>x</p>");
    struct Case {
        const char* name;
        QString base;
        bool allow;
        bool delegate;
        QString baseURL; // null: no "BaseURL"
    } cases[] = {
        {"allowed, no base", QString(), true, false, QString()},
        {"not allowed, no base", QString(), false, true, QString()},
        {"http base", QStringLiteral("http://ex.org/a"), true, false, "http://ex.org/a"},
        {"feed base", QStringLiteral("feed://ex.org/rss"), false, true, "http://ex.org/rss"},
        {"ftp base", QStringLiteral("ftp://ex.org/"), true, false, QString()},
        {"file base", QUrl::fromLocalFile(page).toString(), false, true,
         QUrl::fromLocalFile(page).toString()},
        {"missing file base", QStringLiteral("file:///no/such/page.html"), true, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap options = m_root.importerOptions(c.base, c.allow);
        EXPECT_EQ(options.value(QStringLiteral("UseWebKit")), QVariant(true));
        EXPECT_EQ(options.value(QStringLiteral("Timeout")).typeId(), QMetaType::Float);
        EXPECT_EQ(options.value(QStringLiteral("Timeout")).toFloat(), 15.0f);
        EXPECT_EQ(options.contains(QStringLiteral("WebResourceLoadDelegate")), c.delegate);
        EXPECT_EQ(options.value(QStringLiteral("BaseURL")).toString(), c.baseURL);
        EXPECT_EQ(options.contains(QStringLiteral("BaseURL")), !c.baseURL.isNull());
    }
    struct Base {
        const char* url;
        const char* webKit;
    } bases[] = {
        {"https://ex.org/", "https://ex.org/"},
        {"HTTP://ex.org/", "HTTP://ex.org/"},
        {"feed:http://ex.org/f", "http://ex.org/f"},
        {"feed://ex.org/f", "http://ex.org/f"},
        {"mailto:a@b", nullptr},
        {"no scheme", nullptr},
        {"", nullptr},
    };
    for (const Base& b : bases) {
        SCOPED_TRACE(b.url);
        const QString result = ZaroHelper::baseURLForWebKit(QLatin1String(b.url));
        if (b.webKit)
            EXPECT_EQ(result, QLatin1String(b.webKit));
        else
            EXPECT_TRUE(result.isNull());
    }
}

TEST_F(RichTextOperationsTest, FilePicturesLoadForFilePages)
{
    const QByteArray png = helpertest::pngPicture();
    const QString picture = writeFixture(QStringLiteral("pic.png"), png);
    const QString page = QUrl::fromLocalFile(writeFixture(QStringLiteral("p.html"), "")).toString();
    const QByteArray html = htmlWithImage(QUrl::fromLocalFile(picture).toString());

    EXPECT_TRUE(m_root.RTFDWithHTML(QByteArray(), page, true).isNull());
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        QString text;
        EXPECT_EQ(attachments(m_root.RTFDWithHTML(html, page, allow), &text),
                  QList<QByteArray>{png});
        EXPECT_TRUE(text.startsWith(QStringLiteral("Before")));
    }
    // A web page may not pull in the user's files.
    LogCapture log;
    EXPECT_TRUE(
        attachments(m_root.RTFDWithHTML(html, QStringLiteral("https://ex.org/"), false)).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("does not load file://")));
    EXPECT_EQ(attachments(m_root.RTFDWithHTML(html, QStringLiteral("https://ex.org/"), true)),
              QList<QByteArray>{png});
}

TEST_F(RichTextOperationsTest, WithoutRemoteRequestsOnlyThisMachineIsAsked)
{
    const QByteArray png = helpertest::pngPicture(5, 5);
    LoopbackHttpServer server(LoopbackHttpServer::Mode::Answer, png);
    // This machine's server serves.
    EXPECT_EQ(attachments(m_root.RTFDWithHTML(htmlWithImage(server.url(QStringLiteral("a.png"))),
                                              QString(), false)),
              QList<QByteArray>{png});
    EXPECT_EQ(server.hits(), 1);

    // Other machines, the local network too, are never asked.
    std::atomic<int> fetched{0};
    m_root.setResourceFetcher([&](const QUrl&, QDeadlineTimer) {
        ++fetched;
        return png;
    });
    LogCapture log;
    for (const char* url : {"http://far.example/a.png", "http://printer.lan/a.png",
                            "http://192.168.7.99/a.png", "http://nowhere.invalid/a.png"}) {
        SCOPED_TRACE(url);
        QString text;
        EXPECT_TRUE(attachments(m_root.RTFDWithHTML(htmlWithImage(QLatin1String(url)),
                                                    QStringLiteral("https://far.example/"), false),
                                &text)
                        .isEmpty());
        EXPECT_TRUE(text.contains(QStringLiteral("After")));
    }
    EXPECT_EQ(fetched, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("does not load http://far.example/a.png")));
    // With remote requests allowed, the fetcher is asked.
    EXPECT_EQ(attachments(m_root.RTFDWithHTML(htmlWithImage(QStringLiteral("http://far.example/a")),
                                              QString(), true)),
              QList<QByteArray>{png});
    EXPECT_EQ(fetched, 1);
}

TEST_F(RichTextOperationsTest, ARedirectAwayFromThisMachineIsNotFollowed)
{
    LoopbackHttpServer target(LoopbackHttpServer::Mode::Answer, helpertest::pngPicture());
    LoopbackHttpServer redirecting(LoopbackHttpServer::Mode::Redirect,
                                   "http://far.example/elsewhere.png");
    LogCapture log;
    EXPECT_TRUE(
        attachments(m_root.RTFDWithHTML(htmlWithImage(redirecting.url(QStringLiteral("a.png"))),
                                        QString(), false))
            .isEmpty());
    EXPECT_EQ(redirecting.hits(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("redirect to http://far.example/elsewhere.png is not "
                                            "followed")));
    // A redirect that stays on this machine is followed.
    redirecting.setRedirectTarget(target.url(QStringLiteral("b.png")).toUtf8());
    EXPECT_EQ(
        attachments(m_root.RTFDWithHTML(htmlWithImage(redirecting.url(QStringLiteral("a.png"))),
                                        QString(), false))
            .size(),
        1);
    EXPECT_EQ(target.hits(), 1);
}

TEST_F(RichTextOperationsTest, AServerThatNeverAnswersCostsOnlyThePicture)
{
    LoopbackHttpServer silent(LoopbackHttpServer::Mode::Silent);
    m_root.setHTMLTimeout(1.0);
    QString text;
    const QByteArray rtfd =
        m_root.RTFDWithHTML(htmlWithImage(silent.url(QStringLiteral("a.png"))), QString(), true);
    ASSERT_FALSE(rtfd.isNull());
    EXPECT_TRUE(attachments(rtfd, &text).isEmpty());
    EXPECT_EQ(text, "Before\nAfter");
    EXPECT_EQ(silent.hits(), 1);
}

TEST_F(RichTextOperationsTest, WriteRTFDDataWritesAPackageOrNothing)
{
    QTextDocument withPicture;
    QTextCursor cursor(&withPicture);
    cursor.insertText(QStringLiteral("Look: "));
    platform::insertTextAttachment(cursor, QStringLiteral("pic.png"), helpertest::pngPicture());
    const QByteArray flat = platform::Rtfd::flatData(withPicture);
    struct Case {
        const char* name;
        QByteArray data;
        bool written;
        const char* text;
        int files; // besides TXT.rtf
    } cases[] = {
        {"nil", QByteArray(), false, nullptr, 0},
        {"not rich text", "just words", false, nullptr, 0},
        {"damaged flat RTFD", flat.left(30), false, nullptr, 0},
        {"RTF", "{\\rtf1\\ansi Hello {\\i world}}", true, "Hello world", 0},
        {"flat RTFD", flat, true, "Look: \uFFFC", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = path(QStringLiteral("out%1.rtfd").arg(n++));
        EXPECT_EQ(m_root.writeRTFDData(c.data, package), c.written);
        EXPECT_EQ(QFileInfo::exists(package), c.written);
        if (!c.written) continue;
        ASSERT_TRUE(QFileInfo::exists(package + QStringLiteral("/TXT.rtf")));
        EXPECT_EQ(QDir(package).entryList(QDir::Files).size(), c.files + 1);
        QTextDocument back;
        ASSERT_TRUE(platform::Rtfd::readPackage(package, &back));
        EXPECT_EQ(platform::plainString(back), QString::fromUtf8(c.text));
    }
    EXPECT_FALSE(m_root.writeRTFDData("{\\rtf1 x}", QString()));
}

TEST_F(RichTextOperationsTest, AttributedStringOfEveryFormatUsersKeep)
{
    const QString plain = writeFixture(QStringLiteral("note.txt"), "First line\nSecond line\n");
    const auto text = m_root.attributedStringWithContentsOfFile(plain);
    ASSERT_TRUE(text.has_value());
    QString string;
    attachments(text->value(QStringLiteral("Rtfd")).toByteArray(), &string);
    EXPECT_EQ(string, "First line\nSecond line\n");
    const QVariantMap plainAttributes = text->value(QStringLiteral("DocumentAttributes")).toMap();
    EXPECT_EQ(plainAttributes.value(QStringLiteral("DocumentType")).toString(), "NSPlainText");

    LogCapture log;
    for (const QString& bad :
         {path(QStringLiteral("missing.txt")), QString(),
          zarotest::testDataPath(QStringLiteral("helper/binary.doc")),
          writeFixture(QStringLiteral("damaged.docx"), QByteArray("PK\x03\x04", 4) + "garbage")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(m_root.attributedStringWithContentsOfFile(bad).has_value());
    }
}

TEST_F(RichTextOperationsTest, WordProcessorDocumentsOfTheOpenFormats)
{
    struct Case {
        const char* file;
        const char* type;
        QStringList paragraphs;
        const char* bold;
        const char* link;
        QVariantMap attributes;
        Qt::Alignment secondAlignment;
    } cases[] = {
        {"helper/sample.docx",
         "NSOfficeOpenXML",
         // Qt keeps a paragraph after every table.
         {"Report title", "Plain bold and italic\ttabbed", "Line one\u2028line two", "a link2",
          "Cell text", ""},
         "bold",
         "https://example.org/page",
         {{platform::kTitleDocumentAttribute, "Quarterly report"},
          {platform::kAuthorDocumentAttribute, "Ada Writer"},
          {platform::kSubjectDocumentAttribute, "Sales"},
          {platform::kKeywordsDocumentAttribute, "sales, numbers"},
          {platform::kCommentDocumentAttribute, "A comment"},
          {platform::kEditorDocumentAttribute, "Ed Itor"},
          {platform::kCompanyDocumentAttribute, "Example Works"},
          {platform::kCreationTimeDocumentAttribute,
           QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC).toLocalTime()}},
         Qt::AlignHCenter},
        {"helper/sample.odt",
         "NSOpenDocument",
         // The note, which has no citation, follows the text.
         {"Chapter one", "Plain bold and both\ttabbed", "Two   spaces\u2028next line",
          "\u2022\tItem link", "Cell", "footnote"},
         "boldboth", // "both" inherits bold from its parent style
         "https://example.org/odt",
         {{platform::kTitleDocumentAttribute, "Open notes"},
          {platform::kAuthorDocumentAttribute, "Ada Writer"},
          {platform::kEditorDocumentAttribute, "Ed Itor"},
          {platform::kKeywordsDocumentAttribute, "alpha, beta"},
          {platform::kSubjectDocumentAttribute, "Topics"}},
         Qt::AlignRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = zarotest::testDataPath(QLatin1String(c.file));
        QVariantMap attributes;
        const auto document = imexport::readOfficeDocument(file, &attributes);
        ASSERT_TRUE(document);
        QStringList paragraphs;
        QString boldText, href;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            paragraphs.append(block.text());
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.fontWeight() == QFont::Bold && block.blockNumber() == 1)
                    boldText += it.fragment().text();
                if (f.isAnchor()) href = f.anchorHref();
            }
        }
        EXPECT_EQ(paragraphs, c.paragraphs);
        EXPECT_EQ(boldText, QLatin1String(c.bold));
        EXPECT_EQ(href, QLatin1String(c.link));
        EXPECT_EQ(document->findBlockByNumber(1).blockFormat().alignment() &
                      Qt::AlignHorizontal_Mask,
                  c.secondAlignment);
        EXPECT_EQ(attributes.value(QStringLiteral("DocumentType")).toString(),
                  QLatin1String(c.type));
        for (auto it = c.attributes.cbegin(); it != c.attributes.cend(); ++it)
            EXPECT_EQ(attributes.value(it.key()), it.value()) << it.key().toStdString();

        // Through the helper's operation, as RTFD with the attributes.
        const auto result = m_root.attributedStringWithContentsOfFile(file);
        ASSERT_TRUE(result.has_value());
        QString string;
        attachments(result->value(QStringLiteral("Rtfd")).toByteArray(), &string);
        EXPECT_TRUE(string.startsWith(c.paragraphs.first()));
        EXPECT_EQ(result->value(QStringLiteral("DocumentAttributes"))
                      .toMap()
                      .value(platform::kTitleDocumentAttribute),
                  c.attributes.value(platform::kTitleDocumentAttribute));
    }
    EXPECT_EQ(
        imexport::officeFormatOfFile(zarotest::testDataPath(QStringLiteral("helper/binary.doc"))),
        imexport::OfficeFormat::None);
}
