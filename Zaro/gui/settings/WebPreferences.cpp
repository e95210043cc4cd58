/*
 * Gives typed access to the web and feed settings kept in UserDefaults. A getter reads the store
 * on each call and supplies the fallback for a setting that was never stored; a setter writes the
 * store and then emits didChange, which does not say what changed. Font sizes and the cookie
 * policy are checked on reading as well, since the store can hold numbers that did not come
 * through these setters. Static helpers turn a policy or encoding number into an answer without
 * touching the store, and the style sheet methods list the CSS files that can be chosen.
 */
#include "Zaro/gui/settings/WebPreferences.h"

#include "Classes/text/StandardDirectories.h"
#include "Classes/text/StringEncodings.h"
#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <algorithm>

namespace {

// These strings are the names under which values are stored. Changing one makes the values saved
// under the old name unreachable, and the getter falls back to its default.
const QString kPlugIns = QStringLiteral("WebKitPluginsEnabled");
const QString kJava = QStringLiteral("WebKitJavaEnabled");
const QString kJavaScript = QStringLiteral("WebKitJavaScriptEnabled");
const QString kOpenWindows = QStringLiteral("WebKitJavaScriptCanOpenWindowsAutomatically");
const QString kImages = QStringLiteral("WebKitDisplayImagesKey");
const QString kAnimated = QStringLiteral("WebKitAllowAnimatedImagesPreferenceKey");
const QString kLooping = QStringLiteral("WebKitAllowAnimatedImageLoopingPreferenceKey");
const QString kBackgrounds = QStringLiteral("WebKitShouldPrintBackgroundsPreferenceKey");
const QString kStyleSheetEnabled = QStringLiteral("WebKitUserStyleSheetEnabledPreferenceKey");
const QString kStandardFont = QStringLiteral("WebKitStandardFont");
const QString kFixedFont = QStringLiteral("WebKitFixedFont");
const QString kFontSize = QStringLiteral("WebKitDefaultFontSize");
const QString kFixedFontSize = QStringLiteral("WebKitDefaultFixedFontSize");
const QString kCookiePolicy = QStringLiteral("HTTPCookieAcceptPolicy");
const QString kBlockResizing = QStringLiteral("BlockResizingOfWindows");
const QString kBlockAds = QStringLiteral("BlockAdvertisement");
const QString kWebEncoding = QStringLiteral("WebTextEncoding");
const QString kFeedStyleSheet = QStringLiteral("FeedStyleSheet");

} // namespace

WebPreferences::WebPreferences(platform::UserDefaults& defaults) : m_defaults(defaults) {}

WebPreferences& WebPreferences::standardPreferences()
{
    // One object for the program matters for didChange: it comes from the object whose setter ran,
    // so a listener connected here hears nothing of writes made through another WebPreferences or
    // directly to the defaults.
    static auto* shared = new WebPreferences(platform::UserDefaults::standardUserDefaults());
    return *shared;
}

bool WebPreferences::flag(const QString& key, bool def) const
{
    // The fallback is passed along with each read and not written, so changing it in a getter also
    // changes the result for users who never set that preference.
    return m_defaults.boolForKey(key, def);
}

void WebPreferences::setFlag(const QString& key, bool value)
{
    m_defaults.setBool(value, key);
    // Emitted after the write, so a listener reads the new value. There is no comparison with the
    // old one: setting the same value emits again, and a listener that calls a setter in its slot
    // would be called again from within.
    emit didChange();
}

bool WebPreferences::arePlugInsEnabled() const
{
    return flag(kPlugIns, false);
}
void WebPreferences::setPlugInsEnabled(bool enabled)
{
    setFlag(kPlugIns, enabled);
}
bool WebPreferences::isJavaEnabled() const
{
    return flag(kJava, false);
}
void WebPreferences::setJavaEnabled(bool enabled)
{
    setFlag(kJava, enabled);
}
bool WebPreferences::isJavaScriptEnabled() const
{
    return flag(kJavaScript, true);
}
void WebPreferences::setJavaScriptEnabled(bool enabled)
{
    setFlag(kJavaScript, enabled);
}
bool WebPreferences::javaScriptCanOpenWindowsAutomatically() const
{
    // Does not look at isJavaScriptEnabled(); a caller that needs both must ask both.
    return flag(kOpenWindows, false);
}
void WebPreferences::setJavaScriptCanOpenWindowsAutomatically(bool can)
{
    setFlag(kOpenWindows, can);
}
bool WebPreferences::loadsImagesAutomatically() const
{
    return flag(kImages, true);
}
void WebPreferences::setLoadsImagesAutomatically(bool loads)
{
    setFlag(kImages, loads);
}
bool WebPreferences::allowsAnimatedImages() const
{
    return flag(kAnimated, true);
}
void WebPreferences::setAllowsAnimatedImages(bool allows)
{
    setFlag(kAnimated, allows);
}
bool WebPreferences::allowsAnimatedImageLooping() const
{
    // Independent of allowsAnimatedImages(), so this can be true while animation is off.
    return flag(kLooping, true);
}
void WebPreferences::setAllowsAnimatedImageLooping(bool allows)
{
    setFlag(kLooping, allows);
}
bool WebPreferences::shouldPrintBackgrounds() const
{
    return flag(kBackgrounds, false);
}
void WebPreferences::setShouldPrintBackgrounds(bool prints)
{
    setFlag(kBackgrounds, prints);
}

bool WebPreferences::userStyleSheetEnabled() const
{
    // The switch and the location are stored apart. Turning the sheet off keeps its location, and
    // the switch can be on with no location stored.
    return flag(kStyleSheetEnabled, false);
}
void WebPreferences::setUserStyleSheetEnabled(bool enabled)
{
    setFlag(kStyleSheetEnabled, enabled);
}

QString WebPreferences::userStyleSheetLocation() const
{
    return m_defaults.stringForKey(kUserStyleSheetLocationKey);
}

void WebPreferences::setUserStyleSheetLocation(const QString& location)
{
    // The location is passed on unchecked, even when empty; deleting the entry is the job of
    // removeUserStyleSheetLocation().
    m_defaults.setObject(location, kUserStyleSheetLocationKey);
    emit didChange();
}

void WebPreferences::removeUserStyleSheetLocation()
{
    m_defaults.removeObjectForKey(kUserStyleSheetLocationKey);
    emit didChange();
}

QString WebPreferences::standardFontFamily() const
{
    // The stored name is returned as it is, without a check that such a font is installed.
    return m_defaults.stringForKey(kStandardFont, QStringLiteral("DejaVu Serif"));
}

void WebPreferences::setStandardFontFamily(const QString& family)
{
    m_defaults.setObject(family, kStandardFont);
    emit didChange();
}

QString WebPreferences::fixedFontFamily() const
{
    return m_defaults.stringForKey(kFixedFont, QStringLiteral("DejaVu Sans Mono"));
}

void WebPreferences::setFixedFontFamily(const QString& family)
{
    m_defaults.setObject(family, kFixedFont);
    emit didChange();
}

int WebPreferences::defaultFontSize() const
{
    // Clamped while still 64 bits wide, so a huge number cannot wrap into a plausible size:
    // 4294967312 gives 512, where converting to int first would give 16. A stored 0 gives 1, and
    // nothing stored gives 16.
    return int(std::clamp<qint64>(m_defaults.integerForKey(kFontSize, 16), 1, 512));
}

void WebPreferences::setDefaultFontSize(int size)
{
    // Only the lower limit is applied on writing: -5 is stored as 1, while 600 is stored as 600
    // and read back as 512.
    m_defaults.setInteger(std::max(size, 1), kFontSize);
    emit didChange();
}

int WebPreferences::defaultFixedFontSize() const
{
    // The same limits as defaultFontSize(), with a fallback of 13.
    return int(std::clamp<qint64>(m_defaults.integerForKey(kFixedFontSize, 13), 1, 512));
}

void WebPreferences::setDefaultFixedFontSize(int size)
{
    m_defaults.setInteger(std::max(size, 1), kFixedFontSize);
    emit didChange();
}

int WebPreferences::cookieAcceptPolicy() const
{
    const qint64 policy = m_defaults.integerForKey(kCookiePolicy, AcceptOnlyFromMainDocumentDomain);
    // A number outside the range counts as if nothing were stored. The test relies on AcceptAlways
    // being the lowest policy and AcceptOnlyFromMainDocumentDomain the highest, so a new policy
    // must keep to that order or change both this test and the setter's.
    return policy >= AcceptAlways && policy <= AcceptOnlyFromMainDocumentDomain
               ? int(policy)
               : AcceptOnlyFromMainDocumentDomain;
}

void WebPreferences::setCookieAcceptPolicy(int policy)
{
    // Unlike a font size, a wrong policy is not corrected: the old value stays and didChange is
    // not emitted.
    if (policy < AcceptAlways || policy > AcceptOnlyFromMainDocumentDomain) {
        platform::log(QStringLiteral("There is no cookie accept policy %1.").arg(policy));
        return;
    }
    m_defaults.setInteger(policy, kCookiePolicy);
    emit didChange();
}

bool WebPreferences::acceptsCookie(int policy, bool thirdParty)
{
    switch (policy) {
    case AcceptAlways:
        return true;
    case AcceptNever:
        return false;
    // Takes in AcceptOnlyFromMainDocumentDomain and unknown numbers alike, in line with the
    // fallback of cookieAcceptPolicy(): first-party cookies pass and third-party ones do not.
    default:
        return !thirdParty;
    }
}

bool WebPreferences::blockResizingOfWindows() const
{
    return flag(kBlockResizing, true);
}
void WebPreferences::setBlockResizingOfWindows(bool block)
{
    setFlag(kBlockResizing, block);
}
bool WebPreferences::blockAdvertisement() const
{
    return flag(kBlockAds, false);
}
void WebPreferences::setBlockAdvertisement(bool block)
{
    setFlag(kBlockAds, block);
}

int WebPreferences::webEncoding() const
{
    // -1 when nothing is stored. The number is not checked against the table in
    // charsetNameForEncoding(), so callers must be ready for one it does not know.
    return int(m_defaults.integerForKey(kWebEncoding, -1));
}

void WebPreferences::setWebEncoding(int encoding)
{
    m_defaults.setInteger(encoding, kWebEncoding);
    emit didChange();
}

QString WebPreferences::charsetNameForEncoding(int encoding)
{
    struct Name {
        varno::StringEncoding encoding;
        const char* charset;
    } static const names[] = {
        {kStringEncodingUTF8, "UTF-8"},
        {kStringEncodingUnicode, "UTF-16"},
        {kStringEncodingUTF16BigEndian, "UTF-16BE"},
        {kStringEncodingUTF16LittleEndian, "UTF-16LE"},
        {kStringEncodingUTF32, "UTF-32"},
        {kStringEncodingASCII, "US-ASCII"},
        {kStringEncodingISOLatin1, "ISO-8859-1"},
        {kStringEncodingWindowsCP1252, "windows-1252"},
        {kStringEncodingMacOSRoman, "macintosh"},
        {kStringEncodingISOLatin2, "ISO-8859-2"},
        {kStringEncodingWindowsCP1250, "windows-1250"},
        {kStringEncodingWindowsCP1251, "windows-1251"},
        {kStringEncodingWindowsCP1253, "windows-1253"},
        {kStringEncodingWindowsCP1254, "windows-1254"},
        {kStringEncodingShiftJIS, "Shift_JIS"},
        {kStringEncodingJapaneseEUC, "EUC-JP"},
        {kStringEncodingISO2022JP, "ISO-2022-JP"},
    };
    // Compared as int, the type in which webEncoding() returns the setting. An encoding without a
    // row gives a null string, which the caller has to handle; supporting another one takes a new
    // row.
    for (const Name& name : names)
        if (int(name.encoding) == encoding) return QString::fromLatin1(name.charset);
    return QString();
}

QStringList WebPreferences::feedStyleSheetFolders() const
{
    // Folders set in m_feedFolders replace both standard ones and are not added to them; an empty
    // list means the standard ones.
    if (!m_feedFolders.isEmpty()) return m_feedFolders;
    // applicationDirPath() needs an existing QCoreApplication. The order counts, because
    // availableFeedStyleSheets() keeps it.
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/FeedStyleSheets"),
            pathInApplicationSupportDirectory(QStringLiteral("Zaro 2/FeedStyleSheets"))};
}

QStringList WebPreferences::availableFeedStyleSheets() const
{
    QStringList paths;
    for (const QString& folder : feedStyleSheetFolders()) {
        const QDir dir(folder);
        // A folder that does not exist yields no entries, so it needs no test. Sorting is within
        // one folder: b.css from the first comes before a.css from the second, and a name found in
        // both is listed twice with different paths. QDir matches the pattern without regard to
        // case, so A.CSS is found too.
        for (const QString& name :
             dir.entryList({QStringLiteral("*.css")}, QDir::Files, QDir::Name))
            paths << dir.filePath(name);
    }
    return paths;
}

QString WebPreferences::feedStyleSheet() const
{
    // The path is not compared with availableFeedStyleSheets(), so the file may have gone since it
    // was chosen.
    return m_defaults.stringForKey(kFeedStyleSheet);
}

void WebPreferences::setFeedStyleSheet(const QString& path)
{
    m_defaults.setObject(path, kFeedStyleSheet);
    emit didChange();
}
