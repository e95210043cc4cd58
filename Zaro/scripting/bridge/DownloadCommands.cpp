#include "Zaro/scripting/bridge/DownloadCommands.h"

#include "Classes/markup/MarkupData.h"
#include "Classes/text/CharsetNames.h"
#include "Classes/text/StringEncodings.h"
#include "Classes/urls/URLClassification.h"
#include "Zaro/scripting/bridge/BridgeServices.h"
#include "Zaro/scripting/proxies/ScriptValues.h"
#include "downloader/SynchronousDownload.h"
#include "platform/Log.h"

namespace {

// A string argument, else nothing (a value of another class is logged).
QString stringArgument(const QVariantMap& arguments, const char* key, const QString& command)
{
    const QVariant value = arguments.value(QLatin1String(key));
    if (zrscript::isNull(value)) return QString();
    if (!zrscript::isString(value)) {
        zrscript::logInvalidArgument(value, command.toUtf8().constData());
        return QString();
    }
    return value.toString();
}

} // namespace

std::optional<varno::URLValue> DownloadCommands::directURLParameterForCommandNamed(
    const QString& command, const QVariant& url, const QVariantMap& arguments)
{
    if (!zrscript::isNull(url) && !zrscript::isString(url))
        zrscript::logInvalidArgument(url, command.toUtf8().constData());
    const QString text = zrscript::isString(url) ? url.toString() : QString();
    if (varno::stringURLWithoutAnchor(text).isEmpty()) {
        platform::log(QStringLiteral("%1: No URL.").arg(command));
        return std::nullopt;
    }
    varno::URLValue made = varno::WebKitURL(varno::URLValue::URLWithString(text));
    if (made.isNull()) made = varno::WebKitURL(varno::URLWithUserTypedString(text));
    if (made.isNull()) {
        platform::log(QStringLiteral("%1: Invalid URL '%2'.").arg(command, text));
        return std::nullopt;
    }
    const QString user = stringArgument(arguments, "user", command);
    const QString password = stringArgument(arguments, "password", command);
    if (!user.isEmpty() || !password.isEmpty()) made = varno::URLForUser(made, user, password);
    return made;
}

QByteArray DownloadCommands::download(const QString& command, const varno::URLValue& url,
                                      const QVariantMap& arguments, QString* encodingName)
{
    m_lastDownloadedURL.clear();
    if (!varno::isLoadableURL(url)) {
        platform::log(QStringLiteral("%1: Invalid URL '%2'.").arg(command, url.absoluteString()));
        return {};
    }
    varno::DownloadSynchronousOptions options;
    options.referrer = stringArgument(arguments, "referrer", command);
    options.userAgent = stringArgument(arguments, "agent", command);
    const QVariant post = arguments.value(QStringLiteral("post"));
    if (zrscript::isString(post) || zrscript::isDictionary(post)) options.httpPost = post;
    int status = 0;
    varno::URLValue forward;
    options.statusCode = &status;
    options.forward = &forward;
    options.encodingName = encodingName;
    options.shouldUseCache = true;
    options.shouldHandleCookies = true;
    const QByteArray data = varno::downloadSynchronousUsingReferrer(url, options);
    m_lastDownloadedURL = forward.isNull() ? url.absoluteString() : forward.absoluteString();
    if (data.isEmpty())
        platform::log(QStringLiteral("%1: No data (%2).").arg(command).arg(status));
    return data;
}

QVariant DownloadCommands::downloadCommand(const QVariant& url, const QVariantMap& arguments)
{
    const QString command = QStringLiteral("download URL");
    m_lastDownloadedURL.clear();
    const std::optional<varno::URLValue> made = directURLParameterForCommandNamed(command, url, arguments);
    if (!made) return QVariant();
    const QByteArray data = download(command, *made, arguments, nullptr);
    return data.isEmpty() ? QVariant() : QVariant(data);
}

QString DownloadCommands::downloadHtmlCommand(const QVariant& url, const QVariantMap& arguments)
{
    const QString command = QStringLiteral("download markup from");
    m_lastDownloadedURL.clear();
    const std::optional<varno::URLValue> made = directURLParameterForCommandNamed(command, url, arguments);
    if (!made) return QStringLiteral("");
    QString serverEncoding;
    const QByteArray data = download(command, *made, arguments, &serverEncoding);
    if (data.isEmpty()) return QStringLiteral("");
    const QString named = stringArgument(arguments, "encoding", command);
    varno::StringEncoding fallback = named.isEmpty() ? 0 : varno::NSEncodingFromName(named);
    if (fallback == 0) fallback = kStringEncodingISOLatin1;
    const QString text = varno::stringWithMarkupData(data, serverEncoding, fallback, made->absoluteString());
    return text.isNull() ? QStringLiteral("") : text;
}

QVariant DownloadCommands::downloadPDFCommand(const QVariant& url, const QVariantMap& arguments)
{
    const QString command = QStringLiteral("download PDF from");
    const std::optional<varno::URLValue> made = directURLParameterForCommandNamed(command, url, arguments);
    if (!made) return QVariant();
    const QVariant width = arguments.value(QStringLiteral("width"));
    const QVariant paginated = arguments.value(QStringLiteral("paginated"));
    const QByteArray data = BridgeServices::shared().fetcher().pdf(
        made->absoluteString(), stringArgument(arguments, "referrer", command),
        stringArgument(arguments, "agent", command), nullptr,
        zrscript::isNumber(paginated) && paginated.toBool(),
        zrscript::isNumber(width) && width.toInt() > 0 ? width.toInt() : 1024);
    if (data.isEmpty()) platform::log(QStringLiteral("%1: No data.").arg(command));
    return data.isEmpty() ? QVariant() : QVariant(data);
}

QVariant DownloadCommands::downloadWebArchiveCommand(const QVariant& url, const QVariantMap& arguments)
{
    const QString command = QStringLiteral("download web archive from");
    const std::optional<varno::URLValue> made = directURLParameterForCommandNamed(command, url, arguments);
    if (!made) return QVariant();
    const QByteArray data = BridgeServices::shared()
                                .fetcher()
                                .webArchive(made->absoluteString(),
                                            stringArgument(arguments, "referrer", command),
                                            stringArgument(arguments, "agent", command), false, false,
                                            QSizeF())
                                .data;
    if (data.isEmpty()) platform::log(QStringLiteral("%1: No data.").arg(command));
    return data.isEmpty() ? QVariant() : QVariant(data);
}
