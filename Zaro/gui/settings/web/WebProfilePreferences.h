#pragma once
// The shared web preferences put into a web-engine profile: scripts,
// pop-ups, images, plug-ins, printed backgrounds, fonts, the text encoding,
// the user style sheet (injected as a script: the engine has no option for
// it) and the cookie accept policy.

#include <QtCore/QString>

class QWebEngineProfile;
class WebPreferences;

namespace webprefs {

inline const QString kUserStyleSheetScriptName = QStringLiteral("ZaroUserStyleSheet");

// Puts prefs into profile now.
void applyWebPreferences(QWebEngineProfile* profile, const WebPreferences& prefs);
// And again at every change, for as long as both live.
void bindWebPreferences(QWebEngineProfile* profile, WebPreferences& prefs);

// The style sheet's text for a location (a path, or a file URL); for other
// URLs nothing, and a link to them is injected instead. Null with a log line
// when the file cannot be read or is larger than 1 MiB.
QString userStyleSheetText(const QString& location);
// The script that adds the style sheet (css) or a link to it (href) to a page.
QString userStyleSheetScript(const QString& css, const QString& href);

} // namespace webprefs
