/*
 * Gives window code plain functions for reading and changing display settings, each passing
 * straight through to ZaroPreferences, so that no value is cached here and callers need not
 * include that class.
 */
#include "Zaro/windows/WindowsPreferences.h"

#include "Zaro/gui/settings/ZaroPreferences.h"

namespace WindowsPreferences {

namespace {
// The one way to the shared preferences object, fetched anew on each call.
ZaroPreferences& prefs() { return ZaroPreferences::standardPreferences(); }
} // namespace

// Answers the name of the setting, not its value; the value for the same type comes from
// scalePercentForType().
QString scalePercentKeyForType(int type) { return ZaroPreferences::scalePercentKey(type); }

bool useTabs() { return prefs().useTabs(); }
double scalePercentForType(int type) { return prefs().scalePercentForType(type); }
// The percentage comes first and the type second. Both are numbers that convert silently, so
// swapped arguments would still compile.
void setScalePercentForType(double percent, int type) { prefs().setScalePercent(percent, type); }
int PDFThumbnailViewWidth() { return prefs().PDFThumbnailViewWidth(); }
void setPDFThumbnailViewWidth(int width) { prefs().setPDFThumbnailViewWidth(width); }
bool PDFThumbnailViewVisible() { return prefs().PDFThumbnailViewVisible(); }
void setPDFThumbnailViewVisible(bool visible) { prefs().setPDFThumbnailViewVisible(visible); }
bool displaysPageBreaks() { return prefs().displaysPageBreaks(); }
void setDisplaysPageBreaks(bool displays) { prefs().setDisplaysPageBreaks(displays); }
bool displaysAsBook() { return prefs().displaysAsBook(); }
int PDFDisplayMode() { return prefs().PDFDisplayMode(); }
void setPDFDisplayMode(int mode) { prefs().setPDFDisplayMode(mode); }
bool autoScalesPDF() { return prefs().autoScalesPDF(); }
void setAutoScalesPDF(bool scales) { prefs().setAutoScalesPDF(scales); }
int imageZoom() { return prefs().imageZoom(); }
// The code is handed on unchanged, without a range check here.
void setImageZoom(int code) { prefs().setImageZoom(code); }
bool checkSpelling() { return prefs().checkSpelling(); }
bool textRulerVisible() { return prefs().textRulerVisible(); }
QColor plainBackgroundColor() { return prefs().plainBackgroundColor(); }
QColor imageBackgroundColor() { return prefs().imageBackgroundColor(); }
QColor PDFBackgroundColor() { return prefs().PDFBackgroundColor(); }
QColor QuickTimeBackgroundColor() { return prefs().QuickTimeBackgroundColor(); }
bool QuickTimePlay() { return prefs().QuickTimePlay(); }
bool QuickTimeLoop() { return prefs().QuickTimeLoop(); }

} // namespace WindowsPreferences
