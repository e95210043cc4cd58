/*
 * Connects the record model and the shell to the helper client and the plug-ins. The overrides of
 * HelperRecordServices forward file reading to ZaroHelperClient and conversions to KBase2Plugins,
 * then unpack the answers into plain strings, images and text documents. Rich text crosses these
 * borders as flat RTFD bytes and becomes a QTextDocument in richTextOfFile. installHelperServices
 * registers a single instance with KRecordServices and hands ShellServices lambdas over the same
 * client, so it has to run before either side asks for such a file.
 */
#include "Zaro/exchange/wiring/HelperServices.h"

#include "Zaro/exchange/import/ZaroHelperClient.h"
#include "Zaro/gui/ShellServices.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/plugins/KBase2Plugins.h"
#include "ZaroHelper/imexport/OfficeDocuments.h"
#include "ZaroHelper/imexport/VarnoImExport.h"
#include "ZaroHelper/imexport/WebArchiveText.h"
#include "platform/Rtfd.h"

#include <QtGui/QTextDocument>

#include <utility>

QString HelperRecordServices::documentSourceOfFile(const QString& path) const
{
    // The returned text is dropped and just the source kept; if the client leaves it unset, the
    // caller gets a null string.
    QString source;
    ZaroHelperClient::searchableTextOfWebArchive(path, nullptr, &source);
    return source;
}

QString HelperRecordServices::searchableTextOfWebArchive(const QString& path) const
{
    return ZaroHelperClient::searchableTextOfWebArchive(path, nullptr, nullptr);
}

QString HelperRecordServices::openCopyOfPDF(const QString& path) const
{
    // An empty path is answered without a call to the client. The final false asks for plain text,
    // so the variant can be read with toString().
    if (path.isEmpty()) return QString();
    return ZaroHelperClient::openCopyOfPDF(path, nullptr, QByteArray(), false).string.toString();
}

varno::ImagePtr HelperRecordServices::posterImageForMovieWithFile(const QString& path) const
{
    return ZaroHelperClient::posterImageForMovieWithFile(path, nullptr);
}

std::unique_ptr<QTextDocument>
HelperRecordServices::richTextOfFile(const QString& path, QVariantMap* documentAttributes) const
{
    // Files that are not office documents stay with the base class, which then also fills
    // documentAttributes.
    if (imexport::officeFormatOfFile(path) == imexport::OfficeFormat::None)
        return KRecordServices::richTextOfFile(path, documentAttributes);
    // Cleared before the helper is asked, so both null returns below leave the caller an empty map
    // instead of the values of an earlier file.
    if (documentAttributes) documentAttributes->clear();
    const std::optional<QVariantMap> answer =
        ZaroHelperClient::attributedStringWithContentsOfFile(path, nullptr);
    if (!answer) return nullptr;
    auto document = std::make_unique<QTextDocument>();
    if (!platform::Rtfd::readData(answer->value(QLatin1String(kImExportRtfdKey)).toByteArray(),
                                  document.get(), nullptr))
        return nullptr;
    if (documentAttributes)
        *documentAttributes = answer->value(QLatin1String(kImExportDocumentAttributesKey)).toMap();
    return document;
}

bool HelperRecordServices::canConvertRecord(KRecord& record, int kind) const
{
    return KBase2Plugins::shared().canConvertRecord(&record, kind);
}

QVariant HelperRecordServices::convertRecord(KRecord& record, int kind) const
{
    const PluginConversion conversion = KBase2Plugins::shared().convertRecord(&record, kind);
    // An invalid QVariant means no conversion, which callers can tell apart from a conversion to
    // an empty string.
    if (!conversion.isValid()) return QVariant();
    // Rich text travels as flat RTFD, as the record model reads conversions.
    if (conversion.kind == KBase2Plugins::kAttributedString)
        return platform::Rtfd::flatData(*conversion.document);
    return conversion.string;
}

void installHelperServices()
{
    // Static, because its address is handed over and has to stay valid after this function
    // returns.
    static HelperRecordServices recordServices;
    KRecordServices::setShared(&recordServices);

    ShellServices::HelperReaders readers;
    readers.openCopyOfPDF = [](const QString& path, const varno::ImagePtr& image, bool asRTF) {
        const ZaroHelperClient::PDFText read = ZaroHelperClient::openCopyOfPDF(path, image, QByteArray(), asRTF);
        KBaseServices::PDFText text;
        // Rich text comes back as flat RTFD bytes, which this answer cannot hold.
        if (read.string.typeId() == QMetaType::QString) text.text = read.string.toString();
        text.documentAttributes = read.documentAttributes;
        text.encrypted = read.encrypted;
        // Clamped before the unsigned cast: a count of -1 would otherwise turn into 4294967295
        // pages.
        text.pageCount = quint32(qMax(0, read.pageCount));
        return text;
    };
    readers.posterImageForMovieWithFile = [](const QString& path, QVariantMap* attributes) {
        return ZaroHelperClient::posterImageForMovieWithFile(path, attributes);
    };
    // The archive is already in memory: its text is read here, not by the helper.
    readers.searchableTextAndSource = [](const platform::WebArchive& archive, QString* source) {
        return varno::searchableTextAndSource(archive, source);
    };
    ShellServices::install().setHelperReaders(std::move(readers));
}
