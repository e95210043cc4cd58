/*
 * Turns files and byte buffers into dictionaries, RTFD data or PDF data, and answers null or an
 * empty result when a source cannot be used. The rich-text, movie and picture operations test
 * their path with isReadableFile before a reader gets it. HTML takes another way: importerOptions
 * builds a map, RTFDWithHTML turns it into import settings, and webView judges each resource
 * against the base URL and m_reachability when remote requests are off. PDF data, given directly
 * or found in a picture, ends in _attributed, which adds the importer and the PDF clock.
 */
#include "ZaroHelper/imexport/ZaroHelper.h"

#include "Classes/images/ImageFileTypes.h"
#include "Classes/images/ImageRepresentations.h"
#include "Classes/images/ImageThumbnails.h"
#include "ZaroHelper/imexport/OfficeDocuments.h"
#include "ZaroHelper/imexport/RemoteResources.h"
#include "ZaroHelper/imexport/WebArchiveText.h"
#include "ZaroHelper/media/MovieExtensions.h"
#include "platform/AttributedString.h"
#include "platform/Base.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/Rtfd.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QTextDocument>

#include <exception>
#include <limits>
#include <sys/stat.h>

namespace {

// These keys join importerOptions, which fills the map, to RTFDWithHTML, which looks up three of
// them again. A key missing from the map reads as an invalid QVariant and raises no error, so both
// sides have to use the same constants.
const QString kUseWebKitOption = QStringLiteral("UseWebKit");
const QString kTimeoutOption = QStringLiteral("Timeout");
const QString kWebResourceLoadDelegateOption = QStringLiteral("WebResourceLoadDelegate");
const QString kBaseURLOption = QStringLiteral("BaseURL");

// The scheme of a URL string: the letters before the first ':'; null when none.
QString schemeOf(const QString& url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    // No colon (-1) and a leading colon (0) both end here, so the loop below has at least one
    // character to check.
    if (colon <= 0) return QString();
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = url[i];
        // Digits and "+-." count only after the first character: "h2:x" has the scheme "h2",
        // "2h:x" has none.
        const bool ok =
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (i > 0 && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
                       c == QLatin1Char('-') || c == QLatin1Char('.')));
        if (!ok) return QString();
    }
    // Lower case lets baseURLForWebKit compare with plain literals: "FILE:" and "file:" take the
    // same branch.
    return url.left(colon).toLower();
}

// Whether path leads (after links) to a regular file of at most maxBytes
// bytes; logged when it does not. Readers and decoders get nothing else: a
// device or FIFO never ends or blocks, a huge file costs the helper.
bool isReadableFile(const QString& path, qint64 maxBytes)
{
    QFile file;
    // The file is opened just for this test and closes on return; callers hand the path, not the
    // open file, to their reader.
    if (!platform::openRegularFile(file, path)) return false;
    // A file of exactly maxBytes still passes: with the rich-text limit, 268435456 bytes are read
    // and one more is refused.
    if (file.size() > maxBytes) {
        platform::log(
            QStringLiteral("Could not read %1: larger than %2 bytes").arg(path).arg(maxBytes));
        return false;
    }
    return true;
}

bool isFolder(const QString& path)
{
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder. A path that cannot be examined
    // counts as none and is then left to isReadableFile.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

ZaroHelper::ZaroHelper() = default;

ZaroHelper::ZaroHelper(const MetaDataImporter::Folders& importerFolders)
    : _mdimporter(importerFolders)
{
}

ZaroHelper::~ZaroHelper() = default;

std::optional<QVariantMap> ZaroHelper::metaDataForFile(const QString& path)
{
    std::optional<QVariantMap> attributes = _mdimporter.metaDataOfFileAtPath(path);
    // No value means the importer had no answer; an empty map is passed on as a valid one.
    if (!attributes) return std::nullopt;
    for (auto it = attributes->begin(); it != attributes->end();) {
        // Entries without a value are dropped. A null QString stays, since its QVariant is valid.
        // erase returns the next entry, so the iterator moves on only in the other branch.
        if (!it->isValid() || it->typeId() == QMetaType::Nullptr)
            it = attributes->erase(it);
        else
            ++it;
    }
    return attributes;
}

QString ZaroHelper::baseURLForWebKit(const QString& url)
{
    const QString scheme = schemeOf(url);
    if (scheme.isEmpty()) return QString();
    if (scheme == QLatin1String("file")) {
        // toLocalFile decodes percent escapes, so a name with a space written as %20 is still
        // found on disk.
        const QUrl u(url);
        return u.isLocalFile() && QFileInfo::exists(u.toLocalFile()) ? url : QString();
    }
    if (scheme == QLatin1String("feed")) {
        const QString specifier = url.mid(5);
        if (specifier.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)) return specifier;
        return QStringLiteral("http:") + specifier;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return url;
    return QString();
}

QVariantMap ZaroHelper::importerOptions(const QString& baseURL, bool allowRemoteRequest) const
{
    QVariantMap options{{kUseWebKitOption, true}, {kTimeoutOption, float(m_htmlTimeout)}};
    // The presence of this entry is what turns the filter on: RTFDWithHTML asks with contains()
    // and does not use the pointer.
    if (!allowRemoteRequest)
        options.insert(kWebResourceLoadDelegateOption,
                       QVariant::fromValue(static_cast<const void*>(this)));
    if (!baseURL.isNull()) {
        // An empty but non-null baseURL has no scheme, so it leaves BaseURL out just as a null one
        // does.
        const QString webKitBase = baseURLForWebKit(baseURL);
        if (!webKitBase.isNull()) options.insert(kBaseURLOption, webKitBase);
    }
    return options;
}

QUrl ZaroHelper::webView(const QUrl& willSendRequest, const QUrl& fromDataSource) const
{
    // The answer is a URL, not a flag, so RTFDWithHTML reads an empty one as a refusal.
    if (isResourceAllowedWithoutRemoteRequests(willSendRequest, fromDataSource, m_reachability))
        return willSendRequest;
    // toDisplayString leaves out a password contained in the URL, which keeps it out of the log.
    platform::log(QStringLiteral("Rich text from HTML does not load %1 without remote requests.")
                      .arg(willSendRequest.toDisplayString()));
    return QUrl();
}

QByteArray ZaroHelper::RTFDWithHTML(const QByteArray& html, const QString& baseURL,
                                    bool allowRemoteRequest)
{
    if (html.isNull()) return QByteArray();
    try {
        const QVariantMap options = importerOptions(baseURL, allowRemoteRequest);
        platform::HtmlImportOptions htmlOptions;
        // Without a BaseURL entry the QVariant is invalid, its string null and the base URL empty.
        htmlOptions.baseUrl = QUrl(options.value(kBaseURLOption).toString());
        htmlOptions.timeout = options.value(kTimeoutOption).toDouble();
        const bool filtered = options.contains(kWebResourceLoadDelegateOption);
        const QUrl base = htmlOptions.baseUrl;
        if (filtered) {
            // The lambda holds this by pointer and base by copy, so it must not be called after
            // this object is gone.
            htmlOptions.allowResource = [this, base](const QUrl& url) {
                return !webView(url, base).isEmpty();
            };
        }
        htmlOptions.fetchResource = [this, filtered, base](const QUrl& url,
                                                           QDeadlineTimer deadline) {
            // A fetcher that was set replaces fetchRemoteResource whole. It gets the URL and the
            // deadline but not the redirect test below.
            if (m_fetcher) return m_fetcher(url, deadline);
            // Left empty when remote requests are allowed; otherwise each redirect target is put
            // to the same rule as a first request, though without webView's log line.
            std::function<bool(const QUrl&)> redirects;
            if (filtered) {
                redirects = [this, base](const QUrl& target) {
                    return isResourceAllowedWithoutRemoteRequests(target, base, m_reachability);
                };
            }
            return imexport::fetchRemoteResource(url, deadline, redirects);
        };
        const std::unique_ptr<QTextDocument> document =
            platform::documentFromHtml(html, htmlOptions);
        if (!document) return QByteArray();
        const QByteArray rtfd = platform::Rtfd::flatData(*document);
        // An empty result is made null, so callers can test every failure here with isNull.
        return rtfd.isEmpty() ? QByteArray() : rtfd;
    } catch (...) {
        return QByteArray();
    }
}

bool ZaroHelper::writeRTFDData(const QByteArray& rtfd, const QString& toFile)
{
    if (rtfd.isEmpty() || toFile.isEmpty()) return false;
    try {
        QTextDocument document;
        QVariantMap attributes;
        // The attributes read here go on to writePackage; without them the package would be
        // written from the document alone.
        if (!platform::Rtfd::readData(rtfd, &document, &attributes)) return false;
        return platform::Rtfd::writePackage(document, attributes, toFile);
    } catch (...) {
        return false;
    }
}

std::optional<QVariantMap> ZaroHelper::searchableTextOfWebArchive(const QString& path)
{
    QString base;
    QString source;
    const QString text = varno::searchableTextOfFile(path, &base, &source);
    QVariantMap result;
    // A file without text answers an empty dictionary, not nullopt. Text that is empty but not
    // null still gets its key.
    if (text.isNull()) return result;
    result.insert(QLatin1String(kImExportStringKey), text);
    if (!source.isNull()) result.insert(QLatin1String(kImExportSourceKey), source);
    if (!base.isEmpty()) result.insert(QLatin1String(kImExportURLKey), base);
    return result;
}

std::optional<QVariantMap> ZaroHelper::attributedStringWithContentsOfFile(const QString& path)
{
    if (path.isEmpty()) return std::nullopt;
    // A folder is read only as a package; the reader refuses any other.
    if (!isFolder(path) && !isReadableFile(path, kMaxRichTextFileSize)) return std::nullopt;
    try {
        QVariantMap attributes;
        std::unique_ptr<QTextDocument> document;
        // The office formats are asked about first, as they have a reader of their own. Either
        // reader fills the same attributes, which go into the RTFD and, when there are some, also
        // beside it.
        if (imexport::officeFormatOfFile(path) != imexport::OfficeFormat::None)
            document = imexport::readOfficeDocument(path, &attributes);
        else
            document = platform::readRichTextFile(path, &attributes);
        if (!document) return std::nullopt;
        const QByteArray rtfd = platform::Rtfd::flatData(*document, attributes);
        if (rtfd.isEmpty()) return std::nullopt;
        QVariantMap result{{QLatin1String(kImExportRtfdKey), rtfd}};
        if (!attributes.isEmpty())
            result.insert(QLatin1String(kImExportDocumentAttributesKey), attributes);
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QVariantMap> ZaroHelper::posterImageForMovieWithFile(const QString& path)
{
    // Stays unset when the file is refused or cannot be opened as a movie. It can be set while the
    // image is null: a sound file has a duration but may have no picture.
    std::optional<varno::MovieAttributes> attributes;
    // Movies are read as they play, never whole: any size will do.
    const QImage image = isReadableFile(path, std::numeric_limits<qint64>::max())
                             ? varno::Movie::thumbnailImageForMovieWithFile(path, &attributes)
                             : QImage();
    const QSizeF size = attributes ? attributes->naturalSize : QSizeF(0, 0);
    const double duration = attributes ? attributes->duration : 0.0;
    // Duration and size are in every answer; a file that cannot be read gives 0 and a size of 0 by
    // 0 instead of nullopt.
    QVariantMap result{{QLatin1String(kImExportDurationKey), float(duration)},
                       {QLatin1String(kImExportSizeKey), stringFromSize(size)}};
    if (!image.isNull()) {
        const varno::ImagePtr picture = varno::Image::create(image.size());
        picture->addRepresentation(std::make_shared<varno::BitmapImageRep>(image));
        const QByteArray tiff =
            picture->TIFFRepresentationUsingCompression(varno::TIFFCompressionLZW, 1.0f);
        if (!tiff.isEmpty()) result.insert(QLatin1String(kImExportThumbnailKey), tiff);
    }
    return result;
}

std::optional<QVariantMap> ZaroHelper::attributed(bool attributed, const QByteArray& stringWithPDF)
{
    // There is just the data here, so no file name is passed that the importer could be asked
    // about.
    return _attributed(attributed, stringWithPDF, QString(), false);
}

std::optional<QVariantMap> ZaroHelper::_attributed(bool attributed, const QByteArray& stringWithPDF,
                                                   const QString& file, bool size)
{
    return varno::pdfDictionary(
        attributed, stringWithPDF, file, size,
        [this](const QString& path) { return _mdimporter.textContentOfFileAtPath(path); },
        m_pdfClock);
}

std::optional<QVariantMap>
ZaroHelper::imageWithContentsOfFile(const QString& path, bool stringFromPDF, bool canUseSpotlight)
{
    if (path.isEmpty()) return std::nullopt;
    // The test uses pathToPDF as the open below does, so for a package both look at the same file
    // inside.
    if (!isReadableFile(varno::pathToPDF(path), kMaxPictureFileSize)) return std::nullopt;
    try {
        // When no PDF text is wanted, a ready thumbnail is the whole answer, without the size,
        // pixel size and alpha entries. Asking for text skips this way, since the PDF data is
        // needed.
        if (!stringFromPDF) {
            QVariantMap properties;
            const varno::ImagePtr thumbnail =
                varno::thumbnailForFile(path, 256, false, true, &properties);
            if (thumbnail) {
                QVariantMap result{
                    {QLatin1String(kImExportThumbnailKey), thumbnail->TIFFRepresentation()}};
                if (!properties.isEmpty())
                    result.insert(QLatin1String(kImExportPropertiesKey), properties);
                return result;
            }
        }
        varno::ImagePtr image = varno::initByReferencingFile(varno::pathToPDF(path));
        // A file that cannot be used by reference gets a second chance: its bytes are read and
        // decoded from memory.
        if (!image || !varno::isReallyValid(*image)) {
            const std::optional<QByteArray> data =
                platform::readRegularFile(path, kMaxPictureFileSize);
            image = data ? varno::initWithData(*data) : nullptr;
        }
        if (image && varno::isReallyValid(*image)) {
            // Both sizes are taken before setSize changes the image. A picture 72 units wide with
            // 300 pixels reports 72 as its size and 300 as its pixel size.
            const QSizeF size = image->size();
            const QSizeF pixels = varno::pixelSize(*image);
            std::optional<QVariantMap> pdf;
            if (stringFromPDF) {
                std::shared_ptr<varno::PdfImageRep> rep = varno::PDFImageRep(*image);
                // PDF data converted from EPS is not what the file holds, so the path is passed on
                // only when the representation was a PDF from the start.
                const bool ownPDF = rep != nullptr;
                if (!rep) {
                    if (const auto eps = varno::EPSImageRep(*image))
                        rep = varno::initPDFImageRep(*eps);
                }
                if (rep && !rep->PDFRepresentation().isEmpty())
                    pdf = _attributed(false, rep->PDFRepresentation(),
                                      canUseSpotlight && ownPDF ? path : QString(), false);
            }
            // The thumbnail is drawn from the image at its full pixel size; at the old size,
            // thumbSize would start from the nominal measure.
            image->setScalesWhenResized(true);
            image->setSize(pixels);
            QVariantMap result{{QLatin1String(kImExportSizeKey), stringFromSize(size)},
                               {QLatin1String(kImExportPixelSizeKey), stringFromSize(pixels)},
                               {QLatin1String(kImExportAlphaKey), varno::hasAlpha(*image)}};
            result.insert(QLatin1String(kImExportThumbnailKey),
                          varno::TIFFRepresentationWithSize(
                              *image, varno::thumbSize(*image, QSizeF(256, 256)), true, 3, false));
            // Merged last, so a PDF entry replaces a picture entry of the same key.
            if (pdf)
                for (auto it = pdf->cbegin(); it != pdf->cend(); ++it)
                    result.insert(it.key(), it.value());
            return result;
        }
        // Reached when no valid image came out. A real PDF can still give its text, and size is
        // true because no picture entries supply one.
        if (stringFromPDF && varno::isRealPDFFile(path)) {
            const std::optional<QByteArray> data =
                platform::readRegularFile(path, kMaxPictureFileSize);
            if (!data) return std::nullopt;
            return _attributed(false, *data, canUseSpotlight ? path : QString(), true);
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

QByteArray ZaroHelper::PDFImageRepOfFile(const QString& path)
{
    if (path.isEmpty()) return QByteArray();
    if (!isReadableFile(varno::pathToPDF(path), kMaxPictureFileSize)) return QByteArray();
    try {
        const varno::ImagePtr image = varno::initByReferencingFile(varno::pathToPDF(path));
        // There is no second attempt from memory here, unlike in imageWithContentsOfFile.
        if (!image || !varno::isReallyValid(*image)) return QByteArray();
        std::shared_ptr<varno::PdfImageRep> rep = varno::PDFImageRep(*image);
        if (!rep) {
            // An EPS picture has no PDF of its own, so one is made from it; a picture of any other
            // kind leaves rep null and answers null.
            if (const auto eps = varno::EPSImageRep(*image)) rep = varno::initPDFImageRep(*eps);
        }
        return rep ? rep->PDFRepresentation() : QByteArray();
    } catch (...) {
        return QByteArray();
    }
}
