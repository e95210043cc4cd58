/*
 * Copies the shared web preferences into a web-engine profile and keeps the profile in step with
 * them. bindWebPreferences applies everything once, then again at each didChange signal; no state
 * is kept here between runs, so applyWebPreferences always writes the full set. The user style
 * sheet travels as a profile script: its location becomes either a link or the text of a local
 * file, and that is wrapped in JavaScript which adds one element to each page.
 */
#include "Zaro/gui/settings/web/WebProfilePreferences.h"

#include "Classes/urls/URL.h"
#include "Classes/urls/URLComponents.h"
#include "Zaro/gui/settings/WebPreferences.h"
#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>

namespace webprefs {

namespace {

// In bytes. A file of exactly 1048576 bytes still passes, as only larger ones are refused.
constexpr qint64 kMaximumStyleSheetSize = 1024 * 1024;

// Gives text as a quoted JavaScript literal. QJsonDocument takes only an array or an object at the
// top, so the string goes in as a one-element array and the brackets are cut off: a"b becomes
// ["a\"b"], then "a\"b".
QString jsString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

void applyUserStyleSheet(QWebEngineProfile* profile, const WebPreferences& prefs)
{
    QWebEngineScriptCollection* scripts = profile->scripts();
    // The old script goes before any early return, so switching the sheet off or giving an
    // unusable location leaves none behind, and repeated calls don't pile up copies.
    for (const QWebEngineScript& old : scripts->find(kUserStyleSheetScriptName))
        scripts->remove(old);
    const QString location = prefs.userStyleSheetLocation();
    if (!prefs.userStyleSheetEnabled() || location.isEmpty()) return;
    const varno::URLValue url = varno::URLWithStringOrPath(location);
    if (url.isNull()) {
        platform::log(QStringLiteral("The user style sheet %1 is no path or URL.").arg(location));
        return;
    }
    QString css;
    QString href;
    const QString scheme = url.scheme().toLower();
    // Web addresses are left for the page to load through a link; any other scheme is read here as
    // a file.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        href = url.absoluteString();
    } else {
        css = userStyleSheetText(location);
        if (css.isNull()) return;
    }
    QWebEngineScript script;
    script.setName(kUserStyleSheetScriptName);
    // At this point the document has been parsed, so the script finds an element to append to.
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    // An isolated world: the script shares the page's DOM but not its JavaScript variables.
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(userStyleSheetScript(css, href));
    scripts->insert(script);
}

} // namespace

QString userStyleSheetText(const QString& location)
{
    const varno::URLValue url = varno::URLWithStringOrPath(location);
    const QString path = url.isNull() ? location : varno::absoluteStringOrPath(url);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::log(QStringLiteral("The user style sheet %1 could not be read: %2")
                          .arg(path, file.errorString()));
        return QString();
    }
    // Checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > kMaximumStyleSheetSize) {
        platform::log(QStringLiteral("The user style sheet %1 is too large.").arg(path));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// A non-empty href wins and css is then ignored.
QString userStyleSheetScript(const QString& css, const QString& href)
{
    // The element is made by the DOM: the text is never read as markup.
    const QString make = href.isEmpty() ? QStringLiteral("var s=document.createElement('style');"
                                                         "s.textContent=%1;")
                                              .arg(jsString(css))
                                        : QStringLiteral("var s=document.createElement('link');"
                                                         "s.rel='stylesheet';s.href=%1;")
                                              .arg(jsString(href));
    // The id check keeps a second run in the same document from adding another element. The
    // finished piece goes in by a separate arg call, which replaces markers in this template only,
    // so a "%1" inside the style sheet stays as it is.
    return QStringLiteral("(function(){if(document.getElementById('zaro-user-style-sheet'))return;"
                          "%1s.id='zaro-user-style-sheet';"
                          "(document.head||document.documentElement).appendChild(s);})();")
        .arg(make);
}

void applyWebPreferences(QWebEngineProfile* profile, const WebPreferences& prefs)
{
    QWebEngineSettings* s = profile->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, prefs.isJavaScriptEnabled());
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows,
                    prefs.javaScriptCanOpenWindowsAutomatically());
    s->setAttribute(QWebEngineSettings::AutoLoadImages, prefs.loadsImagesAutomatically());
    s->setAttribute(QWebEngineSettings::PluginsEnabled, prefs.arePlugInsEnabled());
    s->setAttribute(QWebEngineSettings::PrintElementBackgrounds, prefs.shouldPrintBackgrounds());
    s->setFontFamily(QWebEngineSettings::StandardFont, prefs.standardFontFamily());
    s->setFontFamily(QWebEngineSettings::FixedFont, prefs.fixedFontFamily());
    s->setFontSize(QWebEngineSettings::DefaultFontSize, prefs.defaultFontSize());
    s->setFontSize(QWebEngineSettings::DefaultFixedFontSize, prefs.defaultFixedFontSize());
    s->setDefaultTextEncoding(WebPreferences::charsetNameForEncoding(prefs.webEncoding()));
    applyUserStyleSheet(profile, prefs);

    // The policy as it is now: every change applies the settings again.
    const int policy = prefs.cookieAcceptPolicy();
    // Setting a filter replaces the one before. The engine calls it long after this function has
    // returned, so it holds a copy of the number and not a reference to prefs.
    profile->cookieStore()->setCookieFilter(
        [policy](const QWebEngineCookieStore::FilterRequest& request) {
            return WebPreferences::acceptsCookie(policy, request.thirdParty);
        });
}

void bindWebPreferences(QWebEngineProfile* profile, WebPreferences& prefs)
{
    applyWebPreferences(profile, prefs);
    QPointer<QWebEngineProfile> guarded(profile);
    // With profile as the context object the connection ends when either side is destroyed, so the
    // captured reference to prefs isn't used after its object has gone. Call this once per pair:
    // each call adds another connection.
    QObject::connect(&prefs, &WebPreferences::didChange, profile, [guarded, &prefs] {
        if (guarded) applyWebPreferences(guarded, prefs);
    });
}

} // namespace webprefs
