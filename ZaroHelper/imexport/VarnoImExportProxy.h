#pragma once
// VarnoImExport sent to a running helper. Every call follows one rule: a
// failed call (no helper, a time-out, a broken connection, an exception the
// helper reports) is logged in the program's exception format, the helper is
// killed, and the call answers nil (false); the next call starts the helper
// again. lastReply() tells a caller which failure it was (a time-out is
// "NSPortTimeoutException").

#include "ZaroHelper/channel/HelperTask.h"
#include "ZaroHelper/imexport/VarnoImExport.h"

class VarnoImExportProxy : public VarnoImExport {
public:
    // Calls go through task with the reply time-out in seconds; the task
    // must outlive the proxy.
    VarnoImExportProxy(helper::HelperTask* task, double timeout);
    explicit VarnoImExportProxy(const helper::HelperProxy& proxy);

    std::optional<QVariantMap> metaDataForFile(const QString& path) override;
    QByteArray RTFDWithHTML(const QByteArray& html, const QString& baseURL,
                            bool allowRemoteRequest) override;
    bool writeRTFDData(const QByteArray& rtfd, const QString& toFile) override;
    std::optional<QVariantMap> searchableTextOfWebArchive(const QString& path) override;
    std::optional<QVariantMap> attributedStringWithContentsOfFile(const QString& path) override;
    std::optional<QVariantMap> posterImageForMovieWithFile(const QString& path) override;
    std::optional<QVariantMap> attributed(bool attributed,
                                          const QByteArray& stringWithPDF) override;
    std::optional<QVariantMap> imageWithContentsOfFile(const QString& path, bool stringFromPDF,
                                                       bool canUseSpotlight) override;
    QByteArray PDFImageRepOfFile(const QString& path) override;

    const helper::HelperReply& lastReply() const { return m_lastReply; }

private:
    QVariant send(const char* operation, const QVariantList& arguments);
    std::optional<QVariantMap> dictionary(const char* operation, const QVariantList& arguments);
    QByteArray data(const char* operation, const QVariantList& arguments);

    helper::HelperTask* m_task;
    double m_timeout;
    helper::HelperReply m_lastReply;
};

// The helper program's task, with the default time-out of 15 s.
inline constexpr double kZaroHelperTimeout = 15.0;
