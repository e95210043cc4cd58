/*
 * Turns script commands into downloads and their results into bytes or text. Each command first
 * clears the last downloaded URL, then reads its address with directURLParameterForCommandNamed()
 * and gives up early when that is null. The plain and markup commands share download(), which
 * records where the download ended; the PDF and web archive commands hand the work to the
 * functions in m_pages instead. Bad arguments are logged and left out rather than ending the
 * command.
 */
#include "downloader/ScriptDownloadCommands.h"

#include "Classes/markup/MarkupData.h"
#include "Classes/text/CharsetNames.h"
#include "Classes/text/StringEncodings.h"
#include "Classes/urls/URLClassification.h"
#include "downloader/SynchronousDownload.h"
#include "platform/Log.h"

#include <QtCore/QRegularExpression>

namespace varno {

namespace {

bool isMissing(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

// Booleans count as numbers here, so "paginated" may come as true or as 1; a string such as "true"
// does not count.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

void logInvalidArgument(const QString& command, const QVariant& value)
{
    const QString shown =
        value.canConvert<QString>() ? value.toString() : QString::fromLatin1(value.typeName());
    platform::log(QStringLiteral("%1: Invalid argument '%2'.").arg(command, shown));
}

QString withoutLogin(const URLValue& url)
{
    return url.withoutUserInfo().absoluteString();
}

// An address as typed, without what stands before an "@" of its host part,
// even where the address does not parse.
QString withoutLogin(const QString& typed)
{
    static const QRegularExpression login(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/?#]*@"));
    QString shown = typed;
    return shown.replace(login, QStringLiteral("\\1"));
}

} // namespace

QString ScriptDownloadCommands::stringArgument(const Command& command, const QString& key)
{
    const QVariant value = command.arguments.value(key);
    if (isMissing(value)) return QString();
    if (value.typeId() != QMetaType::QString) {
        logInvalidArgument(command.commandName, value);
        return QString();
    }
    return value.toString();
}

URLValue ScriptDownloadCommands::CommandURL::withLogin() const
{
    // One of the two is enough: a user without a password still goes with the request.
    return user.isEmpty() && password.isEmpty() ? url : URLForUser(url, user, password);
}

ScriptDownloadCommands::CommandURL
ScriptDownloadCommands::directURLParameterForCommandNamed(const Command& command)
{
    const QVariant& parameter = command.directParameter;
    // A parameter of the wrong kind gets two log lines, this one and "No URL." below, as its text
    // stays empty.
    if (!isMissing(parameter) && parameter.typeId() != QMetaType::QString)
        logInvalidArgument(command.commandName, parameter);
    const QString text =
        parameter.typeId() == QMetaType::QString ? parameter.toString() : QString();
    if (stringURLWithoutAnchor(text).isEmpty()) {
        platform::log(QStringLiteral("%1: No URL.").arg(command.commandName));
        return {};
    }
    // A typed address ("example.org/page") is taken as a user would type it.
    URLValue url = WebKitURL(URLValue::URLWithString(text));
    if (url.isNull()) url = WebKitURL(URLWithUserTypedString(text));
    if (url.isNull()) {
        platform::log(
            QStringLiteral("%1: Invalid URL '%2'.").arg(command.commandName, withoutLogin(text)));
        return {};
    }
    CommandURL result;
    // A login in the address itself stays beside it as well.
    result.user = stringArgument(command, QStringLiteral("user"));
    result.password = stringArgument(command, QStringLiteral("password"));
    result.url = url;
    return result;
}

QString ScriptDownloadCommands::lastDownloadedURL() const
{
    // Answers an empty string that is not null, so that scripts get a text in either case.
    return m_hasLastDownloadedURL ? m_lastDownloadedURL : QStringLiteral("");
}

void ScriptDownloadCommands::setLastDownloadedURL(const QString& url)
{
    // A null string means "no download yet". The commands pass one before they do anything else,
    // so that a failing command does not leave the address of an earlier one behind.
    m_hasLastDownloadedURL = !url.isNull();
    // What a script reads back holds no user or password.
    const URLValue value = URLValue::URLWithString(url);
    m_lastDownloadedURL = value.isNull() ? url : withoutLogin(value);
}

ScriptDownloadCommands::Download ScriptDownloadCommands::download(const Command& command,
                                                                  const CommandURL& url)
{
    Download result;
    // This return comes before willDownload, so a refused address calls neither of the two hooks.
    if (!isLoadableURL(url.url)) {
        platform::log(QStringLiteral("%1: Invalid URL '%2'.")
                          .arg(command.commandName, withoutLogin(url.url)));
        return result;
    }
    DownloadSynchronousOptions options;
    options.referrer = stringArgument(command, QStringLiteral("referrer"));
    options.userAgent = stringArgument(command, QStringLiteral("agent"));
    // The hook is called even when no agent was asked for, and its answer replaces the asked one
    // altogether.
    if (m_pages.userAgent) options.userAgent = m_pages.userAgent(options.userAgent);
    const QVariant post = command.arguments.value(QStringLiteral("post"));
    // A "post" of another kind is passed over without a log line, and the request goes out as if
    // none had been given.
    if (post.typeId() == QMetaType::QString || post.typeId() == QMetaType::QVariantMap)
        options.httpPost = post;
    options.encoding = -1;
    // These pointers lead into result and forward, which works because the download has ended
    // before this method returns.
    options.encodingName = &result.encodingName;
    options.statusCode = &result.statusCode;
    URLValue forward;
    options.forward = &forward;
    options.shouldUseCache = true;
    options.shouldHandleCookies = true;
    if (m_pages.willDownload) m_pages.willDownload();
    // The download layer sends the login only to the page's own host, and
    // only when the host asks for one.
    result.data = downloadSynchronousUsingReferrer(url.withLogin(), options);
    if (m_pages.didDownload) m_pages.didDownload();
    // forward stays null unless redirects led to another address; the asked address is then the
    // one to keep.
    setLastDownloadedURL(withoutLogin(forward.isNull() ? url.url : forward));
    // Only an empty body counts as no data. A 404 that comes with an error page returns that page
    // and logs nothing, while a 404 without a body logs "No data (404).".
    if (result.data.isEmpty())
        platform::log(
            QStringLiteral("%1: No data (%2).").arg(command.commandName).arg(result.statusCode));
    return result;
}

QByteArray ScriptDownloadCommands::downloadCommand(const Command& command)
{
    setLastDownloadedURL(QString());
    const CommandURL url = directURLParameterForCommandNamed(command);
    if (url.isNull()) return QByteArray();
    return download(command, url).data;
}

QString ScriptDownloadCommands::downloadHtmlCommand(const Command& command)
{
    setLastDownloadedURL(QString());
    const CommandURL url = directURLParameterForCommandNamed(command);
    if (url.isNull()) return QStringLiteral("");
    const Download page = download(command, url);
    if (page.data.isEmpty()) return QStringLiteral("");
    // The fallback is handed over together with the charset the server named. An "encoding"
    // argument replaces Latin 1 only when its name is known; 0 and -1 are both taken as unknown.
    StringEncoding fallback = kStringEncodingISOLatin1;
    const QString named = stringArgument(command, QStringLiteral("encoding"));
    if (!named.isEmpty()) {
        const StringEncoding chosen = NSEncodingFromName(named);
        if (chosen != 0 && chosen != StringEncoding(-1)) fallback = chosen;
    }
    // The markup reader gets the asked address without its login, not the one a redirect led to.
    const QString text =
        stringWithMarkupData(page.data, page.encodingName, fallback, withoutLogin(url.url));
    return text.isNull() ? QStringLiteral("") : text;
}

QByteArray ScriptDownloadCommands::downloadPDFCommand(const Command& command)
{
    setLastDownloadedURL(QString());
    const CommandURL url = directURLParameterForCommandNamed(command);
    // Without a function for PDFs the command ends quietly with null, even for a good address.
    if (url.isNull() || !m_pages.pdf) return QByteArray();
    int width = kDefaultWidth;
    const QVariant given = command.arguments.value(QStringLiteral("width"));
    // A width of 0, a negative one or a text such as "wide" is logged, and the default of 1024
    // stays.
    if (isNumber(given) && given.toInt() > 0)
        width = given.toInt();
    else if (!isMissing(given))
        logInvalidArgument(command.commandName, given);
    const QVariant paginated = command.arguments.value(QStringLiteral("paginated"));
    // The function receives the login inside the URL. The last downloaded URL is not set here
    // afterwards, so it stays cleared unless that function sets it.
    const QByteArray data =
        m_pages.pdf(url.withLogin(), stringArgument(command, QStringLiteral("referrer")),
                    stringArgument(command, QStringLiteral("agent")),
                    isNumber(paginated) && paginated.toBool(), width);
    if (data.isEmpty()) platform::log(QStringLiteral("%1: No data.").arg(command.commandName));
    return data;
}

QByteArray ScriptDownloadCommands::downloadWebArchiveCommand(const Command& command)
{
    setLastDownloadedURL(QString());
    const CommandURL url = directURLParameterForCommandNamed(command);
    // The same pattern as for PDFs, but with no options beyond referrer and agent.
    if (url.isNull() || !m_pages.webArchive) return QByteArray();
    const QByteArray data =
        m_pages.webArchive(url.withLogin(), stringArgument(command, QStringLiteral("referrer")),
                           stringArgument(command, QStringLiteral("agent")));
    if (data.isEmpty()) platform::log(QStringLiteral("%1: No data.").arg(command.commandName));
    return data;
}

} // namespace varno
