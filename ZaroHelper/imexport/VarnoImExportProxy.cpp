#include "ZaroHelper/imexport/VarnoImExportProxy.h"

#include "ZaroHelper/imexport/VarnoImExportWire.h"
#include "platform/Log.h"

using helper::HelperReply;

namespace {

constexpr char kClassName[] = "VarnoImExportProxy";

// nil (a null string or data) goes as null.
QVariant arg(const QString& s)
{
    return s.isNull() ? QVariant() : QVariant(s);
}
QVariant arg(const QByteArray& d)
{
    return d.isNull() ? QVariant() : QVariant(d);
}

} // namespace

VarnoImExportProxy::VarnoImExportProxy(helper::HelperTask* task, double timeout)
    : m_task(task), m_timeout(timeout)
{
}

VarnoImExportProxy::VarnoImExportProxy(const helper::HelperProxy& proxy)
    : m_task(proxy.task()), m_timeout(proxy.timeout())
{
}

QVariant VarnoImExportProxy::send(const char* operation, const QVariantList& arguments)
{
    const QString op = QLatin1String(operation);
    if (!m_task) {
        m_lastReply = HelperReply();
        m_lastReply.exceptionName = QLatin1String(helper::kInvalidReceivePortException);
        m_lastReply.exceptionReason = QStringLiteral("no helper");
        platform::logException(op, QLatin1String(kClassName), m_lastReply.exceptionName,
                               m_lastReply.exceptionReason);
        return QVariant();
    }
    m_lastReply = m_task->call(op, arguments, m_timeout, imexport::maxReplySize(op));
    switch (m_lastReply.status) {
    case HelperReply::Status::Ok:
        return m_lastReply.value;
    case HelperReply::Status::Exception:
        // The helper raised inside the operation: log, and start afresh next time.
        platform::logException(op, QLatin1String(kClassName), m_lastReply.exceptionName,
                               m_lastReply.exceptionReason);
        m_task->terminate();
        return QVariant();
    case HelperReply::Status::NotRunning:
        platform::logException(op, QLatin1String(kClassName), m_lastReply.exceptionName,
                               m_lastReply.exceptionReason);
        return QVariant();
    case HelperReply::Status::Timeout:
    case HelperReply::Status::Disconnected:
        break; // the task has logged it and killed the helper
    }
    return QVariant();
}

std::optional<QVariantMap> VarnoImExportProxy::dictionary(const char* operation,
                                                          const QVariantList& arguments)
{
    const QVariant v = send(operation, arguments);
    if (v.typeId() == QMetaType::QVariantMap) return v.toMap();
    if (v.isValid())
        platform::log(QStringLiteral("%1 answered a value of type %2 instead of a dictionary.")
                          .arg(QLatin1String(operation), QLatin1String(v.metaType().name())));
    return std::nullopt;
}

QByteArray VarnoImExportProxy::data(const char* operation, const QVariantList& arguments)
{
    const QVariant v = send(operation, arguments);
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    if (v.isValid())
        platform::log(QStringLiteral("%1 answered a value of type %2 instead of data.")
                          .arg(QLatin1String(operation), QLatin1String(v.metaType().name())));
    return QByteArray();
}

std::optional<QVariantMap> VarnoImExportProxy::metaDataForFile(const QString& path)
{
    return dictionary(imexport::kMetaDataForFileOperation, {arg(path)});
}

QByteArray VarnoImExportProxy::RTFDWithHTML(const QByteArray& html, const QString& baseURL,
                                            bool allowRemoteRequest)
{
    return data(imexport::kRTFDWithHTMLOperation, {arg(html), arg(baseURL), allowRemoteRequest});
}

bool VarnoImExportProxy::writeRTFDData(const QByteArray& rtfd, const QString& toFile)
{
    const QVariant v = send(imexport::kWriteRTFDDataOperation, {arg(rtfd), arg(toFile)});
    return v.typeId() == QMetaType::Bool && v.toBool();
}

std::optional<QVariantMap> VarnoImExportProxy::searchableTextOfWebArchive(const QString& path)
{
    return dictionary(imexport::kSearchableTextOfWebArchiveOperation, {arg(path)});
}

std::optional<QVariantMap>
VarnoImExportProxy::attributedStringWithContentsOfFile(const QString& path)
{
    return dictionary(imexport::kAttributedStringWithContentsOfFileOperation, {arg(path)});
}

std::optional<QVariantMap> VarnoImExportProxy::posterImageForMovieWithFile(const QString& path)
{
    return dictionary(imexport::kPosterImageForMovieWithFileOperation, {arg(path)});
}

std::optional<QVariantMap> VarnoImExportProxy::attributed(bool attributed,
                                                          const QByteArray& stringWithPDF)
{
    return dictionary(imexport::kAttributedStringWithPDFOperation,
                      {attributed, arg(stringWithPDF)});
}

std::optional<QVariantMap> VarnoImExportProxy::imageWithContentsOfFile(const QString& path,
                                                                       bool stringFromPDF,
                                                                       bool canUseSpotlight)
{
    return dictionary(imexport::kImageWithContentsOfFileOperation,
                      {arg(path), stringFromPDF, canUseSpotlight});
}

QByteArray VarnoImExportProxy::PDFImageRepOfFile(const QString& path)
{
    return data(imexport::kPDFImageRepOfFileOperation, {arg(path)});
}
