// The web views follow the shared web preferences: the profile at every
// change, and a page leaving a web archive takes the profile's scripts
// setting again instead of turning scripts on.

#include "Zaro/gui/settings/WebPreferences.h"
#include "Zaro/windows/ZaroWebView.h"
#include "tests/support/TestSupport.h"

#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <gtest/gtest.h>

namespace {

// Changes the shared web preferences while one view is open and checks the settings of the shared
// profile and of the view's page. HTML given to loadHTMLString runs without scripts whatever the
// preference says, and the next loadURL brings the page back to the preference's current value.
// The preferences are shared with other code, so the last steps set them again to other values.
TEST(WebViewPreferences, PagesFollowTheSharedWebPreferences)
{
    WebPreferences& web = WebPreferences::standardPreferences();
    QWebEngineSettings* profile = ZaroWebView::sharedProfile()->settings();
    ZaroWebView view;
    QWebEngineSettings* page = view.page()->settings();

    web.setJavaScriptEnabled(false);
    web.setLoadsImagesAutomatically(false);
    web.setDefaultFontSize(21);
    EXPECT_FALSE(profile->testAttribute(QWebEngineSettings::JavascriptEnabled));
    EXPECT_FALSE(profile->testAttribute(QWebEngineSettings::AutoLoadImages));
    EXPECT_EQ(profile->fontSize(QWebEngineSettings::DefaultFontSize), 21);

    view.loadHTMLString(QStringLiteral("<p>Stored</p>"), QUrl());
    EXPECT_FALSE(page->testAttribute(QWebEngineSettings::JavascriptEnabled)) << "archives: never";
    // This load comes while the preference is off: a view that simply turned scripts on again
    // after an archive would fail here.
    view.loadURL(QUrl(QStringLiteral("about:blank")));
    EXPECT_FALSE(page->testAttribute(QWebEngineSettings::JavascriptEnabled))
        << "a live page keeps the user's choice";

    // No load lies between this change and the check, so the open page has to pick up the new
    // value by itself.
    web.setJavaScriptEnabled(true);
    EXPECT_TRUE(page->testAttribute(QWebEngineSettings::JavascriptEnabled));
    view.loadHTMLString(QStringLiteral("<p>Stored</p>"), QUrl());
    EXPECT_FALSE(page->testAttribute(QWebEngineSettings::JavascriptEnabled));
    view.loadURL(QUrl(QStringLiteral("about:blank")));
    EXPECT_TRUE(page->testAttribute(QWebEngineSettings::JavascriptEnabled));

    web.setLoadsImagesAutomatically(true);
    web.setDefaultFontSize(16);
    EXPECT_FALSE(profile->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows))
        << "pop-ups stay blocked by default";
}

} // namespace
