/*
 * Hands the script download commands to the download layer, packing the command's name, its URL
 * and its arguments into one request. The constructor gives that layer the two functions it needs
 * to render a page, both of which go to the shared fetcher.
 */
#include "Zaro/scripting/bridge/DownloadCommands.h"

#include "Zaro/scripting/bridge/BridgeServices.h"

namespace {

// A download of zero bytes is treated like a missing one and gives null.
QVariant dataOrNull(const QByteArray& data)
{
    return data.isEmpty() ? QVariant() : QVariant(data);
}

} // namespace

DownloadCommands::DownloadCommands()
{
    // The helper in use when the command runs renders the page.
    varno::ScriptDownloadCommands::Pages pages;
    // The nullptr stands where a title could be returned; a script asks for the data alone.
    pages.pdf = [](const varno::URLValue& url, const QString& referrer, const QString& userAgent,
                   bool paginated, int width) {
        return BridgeServices::shared().fetcher().pdf(url.absoluteString(), referrer, userAgent,
                                                      nullptr, paginated, width);
    };
    // The two false values ask for neither title nor snapshot, so the snapshot size stays empty.
    pages.webArchive = [](const varno::URLValue& url, const QString& referrer,
                          const QString& userAgent) {
        return BridgeServices::shared()
            .fetcher()
            .webArchive(url.absoluteString(), referrer, userAgent, false, false, QSizeF())
            .data;
    };
    m_commands.setPages(std::move(pages));
}

QVariant DownloadCommands::downloadCommand(const QVariant& url, const QVariantMap& arguments)
{
    return dataOrNull(m_commands.downloadCommand({QStringLiteral("download URL"), url, arguments}));
}

QString DownloadCommands::downloadHtmlCommand(const QVariant& url, const QVariantMap& arguments)
{
    return m_commands.downloadHtmlCommand({QStringLiteral("download markup from"), url, arguments});
}

QVariant DownloadCommands::downloadPDFCommand(const QVariant& url, const QVariantMap& arguments)
{
    return dataOrNull(
        m_commands.downloadPDFCommand({QStringLiteral("download PDF from"), url, arguments}));
}

QVariant DownloadCommands::downloadWebArchiveCommand(const QVariant& url,
                                                     const QVariantMap& arguments)
{
    return dataOrNull(m_commands.downloadWebArchiveCommand(
        {QStringLiteral("download web archive from"), url, arguments}));
}
