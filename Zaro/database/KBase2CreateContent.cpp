// Record creation of rich content: rich text (RTF and RTFD), pictures and
// PDF documents, movies, web archives and web documents from an archive,
// data, a loaded page or a download. Each prepares its kind of content and
// hands it to the creator.

#include "Zaro/database/KBase2.h"

#include "Classes/files/FileTypes.h"
#include "Classes/images/ImageThumbnails.h"
#include "Classes/markup/HtmlMetaData.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringFinding.h"
#include "Classes/text/StringTrimming.h"
#include "Zaro/database/KBase2CreatePrivate.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordServices.h"
#include "Zaro/record/MetaDataDictionary.h"
#include "platform/AttributedString.h"
#include "platform/Log.h"
#include "platform/RtfWriter.h"
#include "platform/Rtfd.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QTextDocument>

namespace {

// Side of the square box asked of both snapshot sources, the loaded frame and the download, so
// that thumbnails from either are requested at the same size.
constexpr double kSnapshotSide = 256.0;

// A size as the platform writes one: "{width, height}".
std::optional<KRecordSize> sizeFromString(const QString& text)
{
    // Built once and kept for later calls. The whole string has to match, with optional signs,
    // fractions and exponents: "{640, 480}" gives 640 by 480, while "{640}" or an empty string
    // gives no size, so the caller leaves the record's size alone.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*\{\s*([-+]?\d*\.?\d+(?:[eE][-+]?\d+)?)\s*,\s*([-+]?\d*\.?\d+(?:[eE][-+]?\d+)?)\s*\}\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return KRecordSize{match.captured(1).toFloat(), match.captured(2).toFloat()};
}

} // namespace

KBase2::WebFrame::~WebFrame() = default;

// ---------------------------------------------------------------- rich text

KRecord* KBase2::createRichText(const QTextDocument* richText,
                                const QVariantMap& documentAttributes, const CreateOptions& options)
{
    CreateOptions o = options;
    // Without a document the request falls back to its text. A null text creates nothing, but an
    // empty one that is not null still goes to the creator.
    if (!richText) {
        // A plain string is plain text.
        if (o.text.isNull()) return nullptr;
        o.type = PlainTextType;
        return createContentOfType(o);
    }
    // The document's own plain string replaces whatever text the caller passed: the title wish and
    // the text index are both taken from it.
    o.text = platform::plainString(*richText);
    // A file is written only when the request neither names one nor is indexed. Otherwise the
    // existing file stays as the content, and just the type and the text come from the document.
    const bool placeFile = !o.indexed && o.path.isEmpty();
    // Text without attachments fits into a single RTF file. Its bytes go along as data, so the
    // creator names and writes the file and removes it again on failure.
    if (!platform::hasTextAttachments(*richText)) {
        o.type = RTFType;
        if (placeFile) o.data = platform::RtfWriter::write(*richText, documentAttributes);
        return createContentOfType(o);
    }
    o.type = RTFDType;
    if (!placeFile) return createContentOfType(o);
    // The package is written here; the title is the name it was given, so
    // that a derived default name is taken once.
    const QString wish = zarocreate::titleWish(o.name, o.text, o.URL, RTFDType);
    // The creator asks titleWish again, and a name that is not blank comes back unchanged. If the
    // wish here was "Rich Text 3", leaving the name blank would raise the counter once more and
    // title the record "Rich Text 4" beside a package named 3.
    if (varno::isWhiteString(o.name)) o.name = wish;
    // Cleaned as the creator cleans the title, so that package and record agree. If nothing
    // remains after cleaning, the raw wish names the package.
    QString fileName = wish;
    varno::removeFeeds(fileName);
    fileName = varno::stringByTrimmingWhiteSpaces(fileName);
    const QString destination = destinationForFileInLibrary(
        varno::stringByCreatingFilename(fileName.isEmpty() ? wish : fileName),
        QStringLiteral("rtfd"));
    // An empty destination skips the writing. Either failure ends the request before the creator
    // runs, so no record can name a package that was not written.
    if (destination.isEmpty() ||
        !platform::Rtfd::writePackage(*richText, documentAttributes, destination)) {
        platform::log(QStringLiteral("Couldn't write rich text named %1").arg(wish));
        return nullptr;
    }
    didChangeFiles();
    o.path = destination;
    o.data = QByteArray();
    // Passing true makes the creator skip its own file step and take over the package at o.path:
    // it removes it if the request fails later.
    return createContent(o, true);
}

// ---------------------------------------------------------------- pictures and PDF

KRecord* KBase2::createImageOfType(const CreateOptions& options)
{
    // A picture that is given has to be valid, but a request with no picture at all passes.
    // Callers that need one must test for null themselves.
    if (options.image && !varno::isReallyValid(*options.image)) return nullptr;
    if (!KRecord::isImage(options.type)) return nullptr;
    KBaseServices* services = KBaseServices::shared();
    CreateOptions o = options;
    const varno::ImagePtr picture = options.image;

    bool placed = false;
    // A file is placed here only if the request has none of its own. A read-only database places
    // nothing, and the creator refuses the request further down.
    if (!o.indexed && o.path.isEmpty() && !_readOnly) {
        DataForImageOptions d;
        d.image = picture;
        d.data = o.data;
        d.URL = varno::URLValue::URLWithString(o.URL);
        d.MIMEType = o.MIMEType;
        d.name = o.name;
        QString fileName;
        QString extension;
        // Name and extension come back along with the bytes; an empty name falls back to the
        // request's. Null bytes are no failure: the record is then created without a placed file.
        const QByteArray bytes = dataForImage(d, &fileName, &extension);
        if (!bytes.isNull()) {
            if (fileName.isEmpty()) fileName = o.name;
            o.path = copyData(bytes, fileName, extension);
            if (o.path.isEmpty()) return nullptr;
            placed = true;
        }
    }
    // Cleared whether or not a file was placed, so that the creator cannot write a file from the
    // same bytes.
    o.data = QByteArray();

    QVariantMap metaData;
    quint32 pages = 0;
    bool encrypted = false;
    // The picture decides the kind, not the requested type: a PictureType request whose picture is
    // a PDF becomes a PDFType record with text and page count. Without a picture the requested
    // type stands. This follows the placing because o.path is handed on to the readers.
    if (picture && varno::isPDFImage(*picture)) {
        o.type = PDFType;
        const KBaseServices::PDFText pdf = services->openCopyOfPDF(o.path, picture, false);
        o.text = pdf.text;
        pages = pdf.pageCount;
        encrypted = pdf.encrypted;
        metaData = zaro::PDFAttributesConvertedToMetaData(pdf.documentAttributes);
    } else if (picture) {
        o.type = PictureType;
        metaData = zarocreate::imageMetaData(*picture, o.path);
    }

    // The caller's images are dropped and one reduced bitmap takes both roles. As o.image it is
    // always passed, for the creator's image characteristics; as o.thumbnail it is stored only if
    // the setting for the final type allows it and the PDF is not encrypted.
    o.thumbnail = nullptr;
    o.image = nullptr;
    if (picture) {
        const varno::ImagePtr bitmap = zarocreate::thumbnailBitmap(picture);
        const bool thumbs = o.type == PDFType ? KRecordServices::shared()->PDFThumbs()
                                              : KRecordServices::shared()->imageThumbs();
        if (thumbs && !encrypted) o.thumbnail = bitmap;
        // Read from the full picture, not from the reduced bitmap.
        o.thumbnailMayHaveAlpha = varno::hasAlpha(*picture);
        o.image = bitmap;
    }

    // The flag hands over only a file placed above. A path given by the caller goes through the
    // ordinary entry, which does not delete it on failure.
    KRecord* record = placed ? createContent(o, true) : createContentOfType(o);
    if (!record) return nullptr;
    zarocreate::setSizesOfImage(record, picture);
    record->setNumberOfPages(pages);
    if (!metaData.isEmpty()) record->setMetaData(metaData);
    return record;
}

// For callers that already hold a thumbnail and the picture's properties: no picture is opened
// here. The thumbnail also serves as the image for the characteristics, so it is assigned to
// o.image before canCreateThumb may clear it. Without data the creator has no bytes to write, and
// the path is used as given.
KRecord* KBase2::createImageOfType(const CreateOptions& options, bool canCreateThumb,
                                   const QVariantMap& properties)
{
    if (!KRecord::isImage(options.type)) return nullptr;
    CreateOptions o = options;
    if (o.thumbnail) o.thumbnail->setScalesWhenResized(true);
    o.thumbnailMayHaveAlpha = properties.value(varno::kImagePropertyHasAlpha).toBool();
    o.image = o.thumbnail;
    if (!canCreateThumb) o.thumbnail = nullptr;
    o.data = QByteArray();
    o.MIMEType = QString();
    KRecord* record = createContentOfType(o);
    if (record) record->setImageProperties(properties);
    return record;
}

// As the overload with properties, but the sizes come as numbers and the alpha flag stays as the
// caller set it.
KRecord* KBase2::createImageOfType(const CreateOptions& options, bool canCreateThumb,
                                   const QSizeF& size, const QSizeF& pixelSize)
{
    if (!KRecord::isImage(options.type)) return nullptr;
    CreateOptions o = options;
    if (o.thumbnail) o.thumbnail->setScalesWhenResized(true);
    o.image = o.thumbnail;
    if (!canCreateThumb) o.thumbnail = nullptr;
    o.data = QByteArray();
    o.MIMEType = QString();
    KRecord* record = createContentOfType(o);
    if (record) {
        record->setSize(KRecordSize{float(size.width()), float(size.height())});
        record->setPixelSize(KRecordSize{float(pixelSize.width()), float(pixelSize.height())});
    }
    return record;
}

KRecord* KBase2::createPDFNamed(const QString& name, const PDFDocument* document, KRecord* group)
{
    if (!document || document->data.isEmpty()) return nullptr;
    const varno::ImagePtr picture = varno::initWithData(document->data);
    // createImageOfType accepts a missing picture, so data that gives none has to be stopped here.
    if (!picture) return nullptr;
    CreateOptions o;
    o.type = PDFType;
    o.image = picture;
    o.data = document->data;
    o.name = name;
    o.group = group;
    return createImageOfType(o);
}

// ---------------------------------------------------------------- movies

KRecord* KBase2::createMovieNamed(const CreateOptions& options, bool canCreateThumb)
{
    CreateOptions o = options;
    o.type = QuickTimeType;
    o.thumbnailMayHaveAlpha = false;
    o.image = nullptr;
    KRecord* record = createContentOfType(o);
    // A thumbnail from the caller ends the work here: the movie file is then not opened, and
    // duration and size are not set.
    if (!record || options.thumbnail) return record;
    QVariantMap attributes;
    // Asked after creation, because the creator settles the final path; a temporary file, for one,
    // is copied into the library first.
    const varno::ImagePtr poster =
        KBaseServices::shared()->posterImageForMovieWithFile(record->path(), &attributes);
    if (!attributes.isEmpty()) {
        record->setDuration(attributes.value(QStringLiteral("Duration")).toDouble());
        if (const auto size = sizeFromString(attributes.value(QStringLiteral("Size")).toString()))
            record->setSize(*size);
    }
    if (poster && canCreateThumb && KRecordServices::shared()->QuickTimeThumbs())
        setThumbnailForImage(poster, false, record);
    return record;
}

// ---------------------------------------------------------------- web archives

KRecord* KBase2::createWebArchiveWithData(const CreateOptions& options)
{
    if (options.data.isEmpty()) return nullptr;
    // Parsed before anything is created, so that data which is no web archive leaves neither file
    // nor record.
    const platform::WebArchive archive = platform::WebArchive::fromData(options.data);
    if (archive.isNull()) return nullptr;
    KBaseServices* services = KBaseServices::shared();
    QString source;
    CreateOptions o = options;
    o.type = WebArchiveType;
    o.text = services->searchableTextAndSource(archive, &source);
    if (o.URL.isEmpty()) o.URL = archive.baseUrl();
    KRecord* record = createMarkupOfType(o);
    // The creator reads HTML metadata for HTMLType alone, so for a web archive it is set here from
    // the source.
    if (record && !source.isEmpty())
        record->setMetaData(zaro::htmlMetaData(source).value_or(QVariantMap()));
    return record;
}

// Turns a captured page into the fitting kind of record. The archive is used for reading, but the
// bytes stored as a web archive are those in options.data, so the caller has to pass both from the
// same archive.
KRecord* KBase2::createWebDocumentWithWebArchive(const platform::WebArchive& archive,
                                                 const CreateOptions& options)
{
    if (_readOnly || archive.isNull()) return nullptr;
    const platform::WebResource main = archive.mainResource();
    const QString MIMEType = main.mimeType();
    const bool isPDF = varno::isPDFMIMEType(MIMEType);
    // A page that is itself a PDF or a picture becomes that kind of record, with selected fields
    // copied over. If the bytes do not decode or the creation fails, the code goes on and stores a
    // web archive instead.
    if (isPDF || varno::isImageMIMEType(MIMEType)) {
        const varno::ImagePtr picture = varno::initWithData(main.data());
        if (picture && varno::isReallyValid(*picture)) {
            CreateOptions p;
            p.type = isPDF ? unsigned(PDFType) : unsigned(PictureType);
            p.image = picture;
            p.data = main.data();
            p.MIMEType = MIMEType;
            p.name = options.name;
            p.URL = options.URL;
            p.comment = options.comment;
            p.group = options.group;
            if (KRecord* record = createImageOfType(p)) return record;
        }
    }
    KBaseServices* services = KBaseServices::shared();
    CreateOptions o = options;
    // The caller's URL comes first, then the main resource's; createWebArchiveWithData tries the
    // archive's base URL if both are empty.
    if (o.URL.isEmpty()) o.URL = main.url();
    QString source;
    const QString text = services->searchableTextAndSource(archive, &source);
    // The page title is preferred to the first line of its text. If both are blank the name stays
    // empty, and the later steps derive one from the URL or take the default name.
    if (o.name.isEmpty()) {
        const QString title = varno::normalizedHtmlTitle(source);
        if (!varno::isWhiteString(title))
            o.name = title;
        else if (!varno::isWhiteString(text))
            o.name = firstLineOfText(text);
    }
    // With no path and no indexing, the creator writes the archive's data into the library instead
    // of keeping a file named by the caller.
    o.path = QString();
    o.touch = true;
    o.indexed = false;
    KRecord* record = createWebArchiveWithData(o);
    if (record && !source.isEmpty())
        record->setMetaData(zaro::htmlMetaData(source).value_or(QVariantMap()));
    return record;
}

KRecord* KBase2::createWebDocumentWithData(const CreateOptions& options)
{
    if (_readOnly || options.data.isEmpty()) return nullptr;
    const platform::WebArchive archive = platform::WebArchive::fromData(options.data);
    if (archive.isNull()) return nullptr;
    return createWebDocumentWithWebArchive(archive, options);
}

KRecord* KBase2::createWebDocumentWithFrame(const WebFrame* frame, const CreateOptions& options)
{
    if (_readOnly || !frame) return nullptr;
    const platform::WebArchive archive = frame->webArchive();
    CreateOptions o = options;
    o.data = archive.data();
    KRecord* record = createWebDocumentWithWebArchive(archive, o);
    // The result may also be a picture or PDF record, which got its thumbnail from its own
    // content; the snapshot is meant for web archives.
    if (record && record->isWebArchive() && KRecordServices::shared()->webArchiveThumbs())
        setThumbnailForImage(frame->fullSnapshotForThumbSize(QSizeF(kSnapshotSide, kSnapshotSide)),
                             false, record);
    return record;
}

// ---------------------------------------------------------------- downloads

namespace {

QUrl downloadURL(const QString& text)
{
    // Strict mode rejects malformed text instead of correcting it. A bare "page.html" parses as a
    // relative URL but has no scheme, so it is refused too. Callers recognise a refusal by the
    // empty URL.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        platform::log(QStringLiteral("Invalid URL %1 not downloaded.").arg(text));
        return QUrl();
    }
    return url;
}

} // namespace

KRecord* KBase2::createWebDocumentFromURL(const QString& URL, const QString& referrer,
                                          const QString& userAgent, const CreateOptions& options)
{
    if (_readOnly) return nullptr;
    const QUrl url = downloadURL(URL);
    if (url.isEmpty()) return nullptr;
    const bool askTitle = varno::isWhiteString(options.name);
    // Read once, so that the snapshot requested from the download and its use after creation
    // follow the same setting.
    const bool askSnapshot = KRecordServices::shared()->webArchiveThumbs();
    const KBaseServices::WebArchiveDownload download =
        KBaseServices::shared()->downloadWebArchiveFrom(
            url, referrer, userAgent, askTitle, askSnapshot, QSizeF(kSnapshotSide, kSnapshotSide));
    if (download.data.isEmpty()) {
        // User name and password are left out of the logged URL.
        platform::log(QStringLiteral("No web archive of %1 was captured: the page did not load.")
                          .arg(url.toString(QUrl::RemoveUserInfo)));
        return nullptr;
    }
    // Fresh options: from the caller's, just name, comment and group carry over. A page without a
    // title leaves the name empty, to be derived from the archive.
    CreateOptions o;
    o.data = download.data;
    o.name = askTitle ? download.title : options.name;
    o.URL = URL;
    o.comment = options.comment;
    o.group = options.group;
    KRecord* record = createWebDocumentWithData(o);
    // The snapshot was taken during the download, as no page is loaded here any more to draw one
    // from.
    if (record && record->isWebArchive() && askSnapshot && download.snapshot)
        setThumbnailForImage(download.snapshot, false, record);
    return record;
}

KRecord* KBase2::createWebDocumentFromURL(const QString& URL, const QString& name, KRecord* group)
{
    CreateOptions o;
    o.name = name;
    o.group = group;
    return createWebDocumentFromURL(URL, QString(), QString(), o);
}

KRecord* KBase2::createPDFDocumentFromURL(const QString& URL, const QString& referrer,
                                          const QString& userAgent, bool paginated, float width,
                                          const CreateOptions& options)
{
    if (_readOnly) return nullptr;
    const QUrl url = downloadURL(URL);
    if (url.isEmpty()) return nullptr;
    // A title is requested only when the caller gave no usable name; otherwise a null pointer is
    // passed for it.
    const bool askTitle = varno::isWhiteString(options.name);
    QString title;
    const QByteArray data = KBaseServices::shared()->downloadPDFFrom(
        url, referrer, userAgent, askTitle ? &title : nullptr, paginated, width);
    if (data.isEmpty()) {
        platform::log(QStringLiteral("No PDF document of %1 was captured: the page did not load.")
                          .arg(url.toString(QUrl::RemoveUserInfo)));
        return nullptr;
    }
    const varno::ImagePtr picture = varno::initWithData(data);
    // The null test is needed here because createImageOfType would accept a request without a
    // picture.
    if (!picture || !varno::isReallyValid(*picture)) return nullptr;
    CreateOptions o;
    o.type = PDFType;
    o.image = picture;
    o.data = data;
    // If the page has no title either, the creator falls back to the first line of the PDF's text,
    // which createImageOfType fills in, and then to the URL.
    o.name = askTitle ? title : options.name;
    o.URL = URL;
    o.comment = options.comment;
    o.group = options.group;
    return createImageOfType(o);
}

// Short form with empty referrer and user agent; a blank name makes the download ask for the
// page's title.
KRecord* KBase2::createPDFDocumentFromURL(const QString& URL, const QString& name, bool paginated,
                                          float width, KRecord* group)
{
    CreateOptions o;
    o.name = name;
    o.group = group;
    return createPDFDocumentFromURL(URL, QString(), QString(), paginated, width, o);
}
