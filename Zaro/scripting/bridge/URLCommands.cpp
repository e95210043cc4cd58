/*
 * Sorts an incoming URL by scheme and either opens the record it names or creates one from its
 * query parameters. handleDeliveredURL wraps handleURL, which dispatches to one handler per
 * scheme; their false travels back up and causes the beep. A command passes through fixed stages:
 * location, command name, body, policy, destination, then creation. The policy functions are
 * static and depend only on their arguments and the bookmark setting, so they can be asked without
 * handling a URL.
 */
#include "Zaro/scripting/bridge/URLCommands.h"

#include "Classes/markup/HtmlToText.h"
#include "Classes/text/StringEncodings.h"
#include "Classes/urls/URLQueryParameters.h"
#include "Classes/urls/URLStrings.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/bridge/BridgeServices.h"
#include "Zaro/scripting/bridge/KBase2Scripting.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

namespace {

KBase2* kbaseOfRecord(KRecord* record)
{
    return record ? dynamic_cast<KBase2*>(record->recordBase()) : nullptr;
}

// A command missing from this list is refused, since canonicalCommand finds nothing. Adding one
// takes more than a new entry: policyForCommand runs whatever is neither a bookmark nor a capture,
// and handleCommand stores whatever it does not name as plain text.
const QStringList& knownCommands()
{
    static const QStringList commands{QStringLiteral("createBookmark"), QStringLiteral("createWebArchive"),
                                      QStringLiteral("createPDF"), QStringLiteral("createHTML"),
                                      QStringLiteral("createText")};
    return commands;
}

// The command's own spelling, whatever the case it came in; null when unknown.
QString canonicalCommand(const QString& host)
{
    for (const QString& command : knownCommands())
        if (command.compare(host, Qt::CaseInsensitive) == 0) return command;
    return QString();
}

bool isCapture(const QString& command)
{
    return command == QLatin1String("createWebArchive") || command == QLatin1String("createPDF");
}

QStringList splitTags(const QString& tags)
{
    QStringList list;
    // Pieces that are blank after trimming are dropped: "a, ,b " gives "a" and "b".
    for (const QString& tag : tags.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!tag.trimmed().isEmpty()) list << tag.trimmed();
    return list;
}

} // namespace

// --- Helpers ------------------------------------------------------------------------------

QString URLCommands::varnoWikiID(const QString& url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon < 0) return QString();
    QString rest = url.mid(colon + 1);
    while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
    const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[?#/]")));
    if (end >= 0) rest.truncate(end);
    return rest;
}

QString URLCommands::unescapedText(const QString& value)
{
    const QString& text = value;
    // Null, not emptiness, marks a failed decoding, so a value that decodes to an empty text is
    // kept. Text that neither encoding decodes comes back unchanged.
    const QString utf8 = varno::stringByReplacingPercentEscapesOfURL(text, kStringEncodingUTF8);
    if (!utf8.isNull()) return utf8;
    const QString latin1 = varno::stringByReplacingPercentEscapesOfURL(text, kStringEncodingISOLatin1);
    return latin1.isNull() ? text : latin1;
}

QString URLCommands::commandLocation(const QString& value)
{
    // Escapes that are no UTF-8 make no location.
    const QString unescaped = varno::stringByReplacingPercentEscapesOfURL(value, kStringEncodingUTF8);
    if (unescaped.isEmpty()) return QString();
    return varno::stringByAddingPercentEscapesToURL(unescaped, kStringEncodingUTF8,
                                                    QStringLiteral("#"));
}

bool URLCommands::truthValue(const QString& value)
{
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("yes") || v == QLatin1String("true") || v == QLatin1String("y") ||
        v == QLatin1String("t"))
        return true;
    bool number = false;
    // Numeric text is true unless it is zero: "1" and "0.5" are true, while "0", "on" and an empty
    // value are not.
    const double n = v.toDouble(&number);
    return number && n != 0.0;
}

QStringList URLCommands::allowedBookmarkSchemes()
{
    QStringList schemes{QStringLiteral("http"), QStringLiteral("https")};
    const QVariant value =
        platform::UserDefaults::standardUserDefaults().objectForKey(kBookmarkSchemesKey);
    QStringList named;
    // The setting may be one text or a list. "ftp, News:" splits into "ftp" and "News:", which end
    // up as "ftp" and "news" after http and https; an unset value adds nothing.
    if (value.typeId() == QMetaType::QString)
        named = value.toString().split(QRegularExpression(QStringLiteral("[,;\\s]+")),
                                       Qt::SkipEmptyParts);
    else
        for (const QVariant& item : value.toList())
            named << item.toString();
    static const QRegularExpression valid(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    for (QString scheme : std::as_const(named)) {
        scheme = scheme.trimmed().toLower();
        if (scheme.endsWith(QLatin1Char(':'))) scheme.chop(1);
        // Never the ones that run or read: a setting cannot allow them.
        if (scheme == QLatin1String("javascript") || scheme == QLatin1String("data") ||
            scheme == QLatin1String("file") || scheme == QLatin1String("vbscript"))
            continue;
        // The pattern also stops what the name comparison does not match: "javascript::" loses one
        // colon, differs from "javascript", and fails here on the colon left.
        if (valid.match(scheme).hasMatch() && !schemes.contains(scheme)) schemes << scheme;
    }
    return schemes;
}

bool URLCommands::isAllowedBookmarkLocation(const QString& location)
{
    // The scheme is read after formatting, so the check sees the formatted text; a location that
    // still has no scheme is refused.
    const QString formatted = varno::stringByFormattingURL(location);
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch match = scheme.match(formatted);
    return match.hasMatch() && allowedBookmarkSchemes().contains(match.captured(1).toLower());
}

URLCommands::Policy URLCommands::policyForCommand(const QString& command, const QString& location)
{
    const QString canonical = canonicalCommand(command);
    if (canonical.isEmpty()) return Policy::Refuse;
    if (canonical == QLatin1String("createBookmark"))
        return isAllowedBookmarkLocation(location) ? Policy::Run : Policy::Refuse;
    // createHTML and createText carry their own content, so the scheme of their location is not
    // restricted.
    if (!isCapture(canonical)) return Policy::Run;
    const QString scheme = QUrl(location).scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return Policy::Run;
    if (scheme == QLatin1String("file")) return Policy::Ask;
    // A capture location without a scheme, such as "example.com/a", ends here too.
    return Policy::Refuse;
}

// --- Handling -----------------------------------------------------------------------------

bool URLCommands::handleURL(const QString& url, bool)
{
    if (url.isEmpty()) return false;
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme().isEmpty()) {
        platform::log(QStringLiteral("Invalid URL %1 not handled.").arg(url));
        return false;
    }
    const QString scheme = parsed.scheme();
    // Compared without regard to case because QUrl returns schemes in lower case while
    // kAddressScheme has a capital.
    if (scheme.compare(varnoWikiScheme(), Qt::CaseInsensitive) == 0) return handleItemLink(url);
    if (scheme.compare(kAddressScheme, Qt::CaseInsensitive) == 0) return handleAddressCard(url);
    if (scheme.compare(kCommandScheme, Qt::CaseInsensitive) == 0) return handleCommand(url);
    // Nothing could be done with the destination: nobody is asked for one.
    return false;
}

bool URLCommands::handleDeliveredURL(const QString& url, bool startup)
{
    const bool handled = handleURL(url, startup);
    if (!handled && !startup) BridgeServices::shared().beep();
    return handled;
}

bool URLCommands::handleItemLink(const QString& url)
{
    const QString uuid = varnoWikiID(url);
    if (uuid.isEmpty()) return false;
    KRecord* record = KBase2::recordWithUUIDInKBases(uuid);
    if (!record) {
        // The identifier is tried as written first; the unescaped form is looked up only when that
        // found no record and unescaping changed something.
        const QString unescaped = varno::stringByReplacingPercentEscapesOfURL(uuid, kStringEncodingUTF8);
        if (!unescaped.isEmpty() && unescaped != uuid) record = KBase2::recordWithUUIDInKBases(unescaped);
    }
    if (!record) return false;
    BridgeServices& services = BridgeServices::shared();
    QObject* window = services.openRecord(record);
    // The link's parameters are applied to the opened window, so without one the link counts as
    // unhandled.
    if (!window) return false;
    services.handleItemLinkParameters(window, url);
    return true;
}

bool URLCommands::handleAddressCard(const QString& url)
{
    // There is no address book on this system to find the person in.
    platform::log(QStringLiteral("No address book to look up %1.")
                      .arg(url.mid(url.indexOf(QLatin1Char(':')) + 1)));
    return false;
}

bool URLCommands::handleCommand(const QString& url)
{
    BridgeServices& services = BridgeServices::shared();
    const std::optional<varno::QueryParams> query = varno::queryParams(url);
    if (!query || query->isEmpty()) return false;
    // Every command needs a location, createHTML and createText included; it becomes the new
    // record's URL or names the page to capture.
    const QString location = commandLocation(query->value(QStringLiteral("location")));
    if (location.isEmpty()) return false;
    const QString command = canonicalCommand(QUrl(url).host());
    if (command.isEmpty()) {
        platform::log(QStringLiteral("Unknown command URL %1 not handled.").arg(url));
        return false;
    }
    auto text = [&query](const char* key) { return unescapedText(query->value(QLatin1String(key))); };
    QString title = text("title");
    const QString comment = text("comment");
    const QString referrer = text("referrer");
    QString body;
    if (command == QLatin1String("createHTML")) {
        body = text("source");
        if (body.isEmpty()) return false;
    } else if (command == QLatin1String("createText")) {
        // Given text wins; only without it is the HTML in "source" converted to plain text. An
        // empty body ends the command before the policy or any question to the user.
        body = text("text");
        if (body.isEmpty()) {
            const QString source = text("source");
            varno::Html2PlainTextOptions options;
            options.nonUmlauted = false;
            options.reformat = true;
            options.onlyBody = true;
            options.googleTags = false;
            if (!source.isEmpty())
                body = varno::stringByConvertingHtml2PlainTextNonUmlauted(source, options);
        }
        if (body.isEmpty()) return false;
    }

    switch (policyForCommand(command, location)) {
    case Policy::Run:
        break;
    case Policy::Ask:
        // Declining ends the command with false, before any group is chosen or record created.
        if (!services.confirmCommand(
                url, QStringLiteral("A link asks to store a file of this computer in the database.")))
            return false;
        break;
    case Policy::Refuse:
        platform::log(QStringLiteral("%1: the location %2 is not captured.").arg(command, location));
        return false;
    }

    QStringList tags = splitTags(text("tags"));
    const bool noSelector = truthValue(query->value(QStringLiteral("noselector")));
    // A true "noselector" passes false as the first argument. Title and tags go in by address and
    // are read again afterwards, so tagValue has to be built after this call.
    KRecord* group = KBase2::destinationForServices(!noSelector, nullptr, &title, &tags);
    KBase2* kbase = kbaseOfRecord(group);
    if (!group || !kbase) return false;
    const QVariant tagValue = tags.isEmpty() ? QVariant() : QVariant(tags);

    if (isCapture(command)) {
        KBase2Scripting scripting(*kbase);
        if (command == QLatin1String("createWebArchive")) {
            scripting.createWebDocumentFromURLInBackground(location, referrer, QString(), title,
                                                           comment, group, tagValue);
        } else {
            const QString width = query->value(QStringLiteral("width"));
            bool ok = false;
            // A missing or non-numeric width leaves ok false and gives kDefaultWidth: "800" is
            // used as it is, "80px" becomes 1024.
            const int pageWidth = width.toInt(&ok);
            scripting.createPDFDocumentFromURLInBackground(
                location, referrer, QString(), title, comment,
                truthValue(query->value(QStringLiteral("paginated"))), ok ? pageWidth : kDefaultWidth,
                group, tagValue);
        }
        // True means that the capture was handed over, not that it succeeded. This path neither
        // calls recordArrived nor reads "hide".
        return true;
    }

    // The brain is locked before any of the three creation calls, and commitNewNote follows them,
    // as in summarizeService.
    kbase->lockBrain();
    KBase2::CreateOptions options;
    options.name = title;
    options.URL = location;
    options.comment = comment;
    options.group = group;
    KRecord* record = nullptr;
    if (command == QLatin1String("createBookmark")) {
        record = kbase->createLinkNamed(options);
    } else if (command == QLatin1String("createHTML")) {
        options.type = HTMLType;
        options.text = body;
        record = kbase->createMarkupOfType(options);
    } else {
        options.type = PlainTextType;
        options.text = body;
        record = kbase->createTextOfType(options);
    }
    if (!services.commitNewNote(*kbase, record, tagValue)) return false;
    services.recordArrived();
    // Hiding comes last and only after a successful commit, so a failed command does not hide the
    // application.
    if (truthValue(query->value(QStringLiteral("hide")))) services.hideApplication();
    return true;
}
