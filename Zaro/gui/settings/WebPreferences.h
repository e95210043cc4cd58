#pragma once
// The preferences every web view of the program shares, and the web
// settings beside them (cookies, blocking, encoding, feed style sheets),
// kept in the user defaults so that the capture helper's pages read the same
// store. The web views apply them (applyWebPreferences) and again at every
// change.
//
// Java, animated images and their looping are kept for the pane but have no
// effect: the web engine offers no such switches. Text-only zoom is not
// known at all (answersZoomsTextOnly).

#include "platform/UserDefaults.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>

inline const QString kUserStyleSheetLocationKey =
    QStringLiteral("WebKitUserStyleSheetLocationPreferenceKey");

class WebPreferences : public QObject {
    Q_OBJECT
public:
    // The cookie accept policies: always, never, only from the main
    // document's site.
    enum CookiePolicy { AcceptAlways = 0, AcceptNever = 1, AcceptOnlyFromMainDocumentDomain = 2 };

    // Over the given store (not owned; it must outlive this object).
    explicit WebPreferences(platform::UserDefaults& defaults);
    static WebPreferences& standardPreferences();
    platform::UserDefaults& userDefaults() const { return m_defaults; }

    bool arePlugInsEnabled() const;
    void setPlugInsEnabled(bool enabled);
    bool isJavaEnabled() const;
    void setJavaEnabled(bool enabled);
    bool isJavaScriptEnabled() const;
    void setJavaScriptEnabled(bool enabled);
    bool javaScriptCanOpenWindowsAutomatically() const;
    void setJavaScriptCanOpenWindowsAutomatically(bool can);
    bool loadsImagesAutomatically() const;
    void setLoadsImagesAutomatically(bool loads);
    bool allowsAnimatedImages() const;
    void setAllowsAnimatedImages(bool allows);
    bool allowsAnimatedImageLooping() const;
    void setAllowsAnimatedImageLooping(bool allows);
    bool shouldPrintBackgrounds() const;
    void setShouldPrintBackgrounds(bool prints);
    // The web engine has no text-only zoom.
    static bool answersZoomsTextOnly() { return false; }

    bool userStyleSheetEnabled() const;
    void setUserStyleSheetEnabled(bool enabled);
    // The URL text as stored; empty when none.
    QString userStyleSheetLocation() const;
    void setUserStyleSheetLocation(const QString& location);
    // Removes the stored location.
    void removeUserStyleSheetLocation();

    QString standardFontFamily() const;
    void setStandardFontFamily(const QString& family);
    QString fixedFontFamily() const;
    void setFixedFontFamily(const QString& family);
    int defaultFontSize() const;
    // Below 1 stores 1.
    void setDefaultFontSize(int size);
    int defaultFixedFontSize() const;
    void setDefaultFixedFontSize(int size);

    int cookieAcceptPolicy() const;
    // Values other than the three policies are refused (logged).
    void setCookieAcceptPolicy(int policy);
    // Whether a cookie may be kept under policy.
    static bool acceptsCookie(int policy, bool thirdParty);

    bool blockResizingOfWindows() const;
    void setBlockResizingOfWindows(bool block);
    bool blockAdvertisement() const;
    void setBlockAdvertisement(bool block);
    // A string-encoding number; -1: the engine's default.
    int webEncoding() const;
    void setWebEncoding(int encoding);
    // The charset name the engine takes for an encoding; empty for none.
    static QString charsetNameForEncoding(int encoding);

    // The style sheets (".css") in the feed style-sheet folders, sorted.
    QStringList availableFeedStyleSheets() const;
    // The program's "FeedStyleSheets" beside it, then the user's in the data folder.
    QStringList feedStyleSheetFolders() const;
    void setFeedStyleSheetFolders(const QStringList& folders) { m_feedFolders = folders; }
    QString feedStyleSheet() const;
    void setFeedStyleSheet(const QString& path);

signals:
    // Any setting changed: the web views apply them again.
    void didChange();

private:
    bool flag(const QString& key, bool def) const;
    void setFlag(const QString& key, bool value);

    platform::UserDefaults& m_defaults;
    QStringList m_feedFolders;
};
