#pragma once
// Helpers of the tests of record creation and saving: services that stand
// in for the PDF and movie readers, the downloader, the thumbnailer, the
// wiki links and the log panel, recording what they were asked; a database whose nets are set up as opening sets them; a folder
// outside every temporary place for files that are indexed where they are;
// pictures and files to create records from.

#include "tests/database/DatabaseTestSupport.h"

#include "Classes/images/ImageThumbnails.h"
#include "Classes/markup/HtmlToText.h"
#include "Classes/text/Paths.h"
#include "Zaro/record/KRecordServices.h"
#include "frameworks/kernel/Net.h"
#include "platform/FaultPlan.h"
#include "platform/UserDefaults.h"
#include "platform/WebArchive.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

namespace createtest {

// Every regular file below folder, relative to it, sorted.
inline QStringList filesBelow(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(folder).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

// The record's metadata value of a key ("kMDItemDescription"); empty when
// it has none.
inline QString metaValue(const KRecord* record, const char* key)
{
    return record ? record->metaDataForKey(QLatin1String(key)) : QString();
}

using dbtest::contents;

// A picture of width x height pixels, half transparent when alpha.
inline QImage picturePixels(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(0, 0, 0, 0) : QColor(Qt::white));
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, QColor(200, 30, 30));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2,
                     QColor(30, 30, 200, alpha ? 128 : 255));
    return image;
}

// A picture that describes itself: a text entry "Description" its file
// keeps.
inline QImage describedPixels(int width, int height, bool alpha, const QString& description)
{
    QImage image = picturePixels(width, height, alpha);
    image.setText(QStringLiteral("Description"), description);
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

inline bool isPNG(const QByteArray& data)
{
    return data.startsWith("\x89PNG\r\n\x1a\n");
}

inline bool isJPEG(const QByteArray& data)
{
    return data.startsWith("\xff\xd8\xff");
}

inline QSize sizeOfEncoded(const QByteArray& data)
{
    return QImage::fromData(data).size();
}

// A small PDF of one page with no text.
inline QByteArray onePagePDF()
{
    const QByteArray body =
        "%PDF-1.4\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >> endobj\n";
    QByteArray pdf = body;
    const qsizetype xref = pdf.size();
    QList<qsizetype> offsets;
    for (const char* mark : {"1 0 obj", "2 0 obj", "3 0 obj"})
        offsets << pdf.indexOf(mark);
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf +=
        "trailer << /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

inline platform::WebArchive pageArchive(const QString& html, const QString& url)
{
    platform::WebResource main(html.toUtf8(), url, QStringLiteral("text/html"),
                               QStringLiteral("UTF-8"));
    platform::WebResource style(QByteArray("body { color: red }"),
                                url + QStringLiteral("/style.css"), QStringLiteral("text/css"));
    return platform::WebArchive(main, {style});
}

// What the fake services were asked to download.
struct DownloadRequest {
    QUrl url;
    QString referrer;
    QString userAgent;
    bool pageTitle = false;
    bool snapshot = false;
    QSizeF thumbSize;
    bool pdf = false;
    bool paginated = false;
    float width = 0.0f;
};

// Conditions as a smart group model would make them: what they were made of.
class RecordedSmartGroup : public SmartGroupForm {
public:
    explicit RecordedSmartGroup(const KBaseServices::NewSmartGroup& conditions)
        : conditions(conditions)
    {
    }
    KBaseServices::NewSmartGroup conditions;
    quint32 serializationSize() const override { return 0; }
    quint32 serializeTo(uchar*) const override { return 0; }
    quint32 deserializeBytes(const uchar*, quint32) override { return 0; }
    QString iconNameForSize(int) const override { return QString(); }
    void setKBaseOfGroup(KRecord*) override {}
};

class CreateServices : public dbtest::FakeServices {
public:
    using dbtest::FakeServices::FakeServices;

    // Asked of the services.
    QList<quint32> modifiedReloads;
    QList<QPair<QString, QString>> logLines;
    QList<DownloadRequest> downloads;
    QStringList previewsAsked;

    // Answers.
    QSet<QString> wiki;
    bool hasWiki = false;
    bool skipDuplicates = false;
    bool smartGroupModel = true;
    PDFText pdfText;
    varno::ImagePtr poster;
    QVariantMap posterAttributes;
    varno::ImagePtr preview;
    WebArchiveDownload webDownload;
    QByteArray pdfDownload;
    QString pdfTitle;

    void reloadImmediatelyAfterModificationOfRecord(KBase2&, KRecord* record) override
    {
        modifiedReloads << (record ? record->krecordID() : 0);
    }
    void addPathToLog(const QString& path, const QString& info) override
    {
        logLines << qMakePair(path, info);
    }
    QSet<QString>* wikiStrings(KBase2&) override { return hasWiki ? &wiki : nullptr; }
    SmartGroupPtr smartGroupWithConditions(KBase2&, const NewSmartGroup& conditions) override
    {
        if (!smartGroupModel) return nullptr;
        return std::make_shared<RecordedSmartGroup>(conditions);
    }
    bool skipsDuplicateFeedItems() const override { return skipDuplicates; }

    PDFText openCopyOfPDF(const QString&, const varno::ImagePtr&, bool) override { return pdfText; }
    varno::ImagePtr posterImageForMovieWithFile(const QString&, QVariantMap* attributes) override
    {
        if (attributes) *attributes = posterAttributes;
        return poster;
    }
    // The searchable text of the main resource's markup, as the markup
    // library makes it.
    QString searchableTextAndSource(const platform::WebArchive& archive,
                                    QString* source) const override
    {
        const platform::WebResource main = archive.mainResource();
        const bool markup = main.mimeType().startsWith(QLatin1String("text/"));
        const QString html = markup ? main.text() : QString();
        if (source) *source = html;
        return markup ? varno::stringByConvertingHtml2PlainText(html) : QString();
    }
    varno::ImagePtr previewForFile(const QString& path, int, bool) override
    {
        previewsAsked << path;
        return preview;
    }
    WebArchiveDownload downloadWebArchiveFrom(const QUrl& url, const QString& referrer,
                                              const QString& userAgent, bool pageTitle,
                                              bool snapshot, const QSizeF& thumbSize) override
    {
        downloads.push_back({url, referrer, userAgent, pageTitle, snapshot, thumbSize});
        WebArchiveDownload answer = webDownload;
        if (!pageTitle) answer.title = QString();
        if (!snapshot) answer.snapshot = nullptr;
        return answer;
    }
    QByteArray downloadPDFFrom(const QUrl& url, const QString& referrer, const QString& userAgent,
                               QString* pageTitle, bool paginated, float width) override
    {
        DownloadRequest request{url, referrer, userAgent, pageTitle != nullptr, false, QSizeF()};
        request.pdf = true;
        request.paginated = paginated;
        request.width = width;
        downloads.push_back(request);
        if (pageTitle) *pageTitle = pdfTitle;
        return pdfDownload;
    }
};

// A database with the nets as opening sets them up, the creation services
// installed, the user's thumbnail settings put back after each test, and a
// folder outside every temporary place (the tests' scratch folders all are
// one) for files that stay where they are indexed.
class CreateTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override
    {
        dbtest::DatabaseTest::SetUp();
        KBaseServices::setShared(&create);
        kbase = openCreateDatabase(QStringLiteral("Work.zrBase2"));
        ASSERT_TRUE(kbase);
        root = kbase->rootGroup();
        files = kbase->filesPath();
    }
    void TearDown() override
    {
        platform::FaultPlan::setActive(nullptr);
        for (const char* key : {"ImageThumbsPref", "PDFThumbsPref", "QuickTimeThumbsPref",
                                "WebArchiveThumbsPref", "OtherThumbsPref"})
            platform::UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(key));
        if (!m_outside.isEmpty()) QDir(m_outside).removeRecursively();
        KBaseServices::setShared(&services);
        dbtest::DatabaseTest::TearDown();
    }

    // The nets as opening sets them up: words atomized to strings,
    // case-insensitive but for the record net, indexed with the string mark.
    static void setUpNets(KBase2& kbase)
    {
        for (int i = 0; i < 10; ++i) {
            kernel::Net* net = kbase.netAtIndex(i);
            if (!net || i == 7 || i == 8) continue;
            net->setAtomizeWords2Strings(true);
            net->setAtomizeCaseInsensitive(i != 0);
            net->initHashForStrings();
            if (i != 0) net->setIndexed(i != 6, 0x8000);
        }
    }
    KBase2* openCreateDatabase(const QString& name, bool readOnly = false)
    {
        KBase2* opened = openDatabase(name, readOnly);
        if (opened) setUpNets(*opened);
        return opened;
    }

    // A folder for files indexed in place: below the test program's build
    // folder, else /dev/shm; empty (and the test skipped) when every
    // candidate is a temporary place or cannot be written.
    QString outsideFolder()
    {
        if (!m_outside.isEmpty()) return m_outside;
        const QString unique =
            QStringLiteral("zaro-outside-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        for (const QString& base :
             {QCoreApplication::applicationDirPath(), QStringLiteral("/dev/shm")}) {
            const QString candidate = base + QLatin1Char('/') + unique;
            if (varno::isTemporaryPath(candidate)) continue;
            if (QDir().mkpath(candidate)) {
                m_outside = candidate;
                return m_outside;
            }
        }
        return QString();
    }

    KRecord* textRecord(const QString& text, KRecord* group = nullptr)
    {
        KBase2::CreateOptions o;
        o.type = PlainTextType;
        o.text = text;
        o.group = group ? group : root;
        return kbase->createContentOfType(o);
    }

    CreateServices create{clock};
    KBase2* kbase = nullptr;
    KRecord* root = nullptr;
    QString files;

private:
    QString m_outside;
};

} // namespace createtest
