/*
 * Copies the shared web preferences into the page settings of the capture engine;
 * currentWebSettings synchronizes the user defaults before it hands the standard preferences to
 * capturePageSettings, so the values are copied only after the re-read.
 */
#include "downloader/capture/CaptureWebSettings.h"

#include "Classes/urls/URL.h"
#include "Zaro/gui/settings/WebPreferences.h"

namespace webcapture {

CapturePageSettings capturePageSettings(const WebPreferences& preferences)
{
    CapturePageSettings settings;
    settings.javaScriptEnabled = preferences.isJavaScriptEnabled();
    settings.loadsImagesAutomatically = preferences.loadsImagesAutomatically();
    settings.printsBackgrounds = preferences.shouldPrintBackgrounds();
    settings.javaScriptCanOpenWindows = preferences.javaScriptCanOpenWindowsAutomatically();
    settings.standardFontFamily = preferences.standardFontFamily();
    settings.defaultFontSize = preferences.defaultFontSize();
    settings.fixedFontFamily = preferences.fixedFontFamily();
    settings.defaultFixedFontSize = preferences.defaultFixedFontSize();
    settings.defaultTextEncoding = WebPreferences::charsetNameForEncoding(preferences.webEncoding());
    // The style sheet stays at the default of CapturePageSettings in two cases: when it is
    // switched off, and when it is on but the stored location gives a null URL.
    if (preferences.userStyleSheetEnabled()) {
        const varno::URLValue location =
            varno::URLWithStringOrPath(preferences.userStyleSheetLocation());
        if (!location.isNull()) settings.userStyleSheet = location.toQUrl();
    }
    return settings;
}

CapturePageSettings currentWebSettings()
{
    WebPreferences& preferences = WebPreferences::standardPreferences();
    preferences.userDefaults().synchronize();
    return capturePageSettings(preferences);
}

} // namespace webcapture
