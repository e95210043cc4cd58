#include "ZaroHelper/imexport/ZaroHelper.h"

#include "ZaroHelper/imexport/OfficeDocuments.h"
#include "ZaroHelper/imexport/RemoteResources.h"
#include "ZaroHelper/imexport/WebArchiveText.h"
#include "platform/AttributedString.h"
#include "platform/Base.h"
#include "platform/Log.h"
#include "platform/Rtfd.h"

#include <QtCore/QFileInfo>
#include <QtGui/QTextDocument>

#include <exception>

namespace {

const QString kUseWebKitOption = QStringLiteral("UseWebKit");
const QString kTimeoutOption = QStringLiteral("Timeout");
const QString kWebResourceLoadDelegateOption = QStringLiteral("WebResourceLoadDelegate");
const QString kBaseURLOption = QStringLiteral("BaseURL");

void notAvailableYet(const char* operation)
{
    platform::log(QStringLiteral("%1 not available yet").arg(QLatin1String(operation)));
}

// The scheme of a URL string: the letters before the first ':'; null when none.
QString schemeOf(const QString& url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0) return QString();
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = url[i];
        const bool ok =
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (i > 0 && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
                       c == QLatin1Char('-') || c == QLatin1Char('.')));
        if (!ok) return QString();
    }
    return url.left(colon).toLower();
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
    if (!attributes) return std::nullopt;
    for (auto it = attributes->begin(); it != attributes->end();) {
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
    if (!allowRemoteRequest)
        options.insert(kWebResourceLoadDelegateOption,
                       QVariant::fromValue(static_cast<const void*>(this)));
    if (!baseURL.isNull()) {
        const QString webKitBase = baseURLForWebKit(baseURL);
        if (!webKitBase.isNull()) options.insert(kBaseURLOption, webKitBase);
    }
    return options;
}

QUrl ZaroHelper::webView(const QUrl& willSendRequest, const QUrl& fromDataSource) const
{
    if (isResourceAllowedWithoutRemoteRequests(willSendRequest, fromDataSource, m_reachability))
        return willSendRequest;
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
        htmlOptions.baseUrl = QUrl(options.value(kBaseURLOption).toString());
        htmlOptions.timeout = options.value(kTimeoutOption).toDouble();
        const bool filtered = options.contains(kWebResourceLoadDelegateOption);
        const QUrl base = htmlOptions.baseUrl;
        if (filtered) {
            htmlOptions.allowResource = [this, base](const QUrl& url) {
                return !webView(url, base).isEmpty();
            };
        }
        htmlOptions.fetchResource = [this, filtered, base](const QUrl& url,
                                                           QDeadlineTimer deadline) {
            if (m_fetcher) return m_fetcher(url, deadline);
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
    if (text.isNull()) return result;
    result.insert(QLatin1String(kImExportStringKey), text);
    if (!source.isNull()) result.insert(QLatin1String(kImExportSourceKey), source);
    if (!base.isEmpty()) result.insert(QLatin1String(kImExportURLKey), base);
    return result;
}

std::optional<QVariantMap> ZaroHelper::attributedStringWithContentsOfFile(const QString& path)
{
    if (path.isEmpty()) return std::nullopt;
    try {
        QVariantMap attributes;
        std::unique_ptr<QTextDocument> document;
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

std::optional<QVariantMap> ZaroHelper::posterImageForMovieWithFile(const QString&)
{
    notAvailableYet("posterImageForMovieWithFile:");
    return std::nullopt;
}

std::optional<QVariantMap> ZaroHelper::attributed(bool, const QByteArray&)
{
    notAvailableYet("attributed:stringWithPDF:");
    return std::nullopt;
}

std::optional<QVariantMap> ZaroHelper::imageWithContentsOfFile(const QString&, bool, bool)
{
    notAvailableYet("imageWithContentsOfFile:stringFromPDF:canUseSpotlight:");
    return std::nullopt;
}

QByteArray ZaroHelper::PDFImageRepOfFile(const QString&)
{
    notAvailableYet("PDFImageRepOfFile:");
    return QByteArray();
}
