#include "Zaro/windows/WindowsPreferences.h"

#include "platform/UserDefaults.h"
#include "platform/gui/WindowSettings.h"

namespace WindowsPreferences {

namespace {
platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
} // namespace

QString scalePercentKeyForType(int type)
{
    return QStringLiteral("ScalePercentPref%1").arg(type);
}

bool useTabs() { return defaults().boolForKey(kUseTabsKey, true); }

double scalePercentForType(int type)
{
    const double percent = defaults().doubleForKey(scalePercentKeyForType(type), 100.0);
    return percent > 0 ? percent : 100.0;
}

void setScalePercentForType(double percent, int type)
{
    defaults().setDouble(percent, scalePercentKeyForType(type));
}

int PDFThumbnailViewWidth()
{
    const int width = int(defaults().doubleForKey(kPDFThumbnailViewWidthKey, 120.0));
    return width > 0 ? width : 120;
}

void setPDFThumbnailViewWidth(int width) { defaults().setInteger(width, kPDFThumbnailViewWidthKey); }

bool PDFThumbnailViewVisible() { return defaults().boolForKey(kPDFThumbnailViewVisibleKey, true); }

void setPDFThumbnailViewVisible(bool visible)
{
    defaults().setBool(visible, kPDFThumbnailViewVisibleKey);
}

bool displaysPageBreaks() { return defaults().boolForKey(kDisplaysPageBreaksKey, true); }
bool displaysAsBook() { return defaults().boolForKey(kDisplaysAsBookKey, false); }
int PDFDisplayMode() { return int(defaults().doubleForKey(kPDFDisplayModeKey, 1.0)); }
bool autoScalesPDF() { return defaults().boolForKey(kAutoScalesPDFKey, true); }
int imageZoom() { return int(defaults().doubleForKey(kImageZoomKey, 5.0)); }
void setImageZoom(int code) { defaults().setInteger(code, kImageZoomKey); }
bool checkSpelling() { return defaults().boolForKey(kCheckSpellingKey, false); }
bool textRulerVisible() { return defaults().boolForKey(kTextRulerVisibleKey, false); }

QColor plainBackgroundColor()
{
    return platform::colorForKey(QStringLiteral("plainBackgroundColor"), QColor(Qt::white));
}

QColor imageBackgroundColor()
{
    return platform::colorForKey(QStringLiteral("imageBackgroundColor"), QColor(0xEE, 0xEE, 0xEE));
}

QColor PDFBackgroundColor()
{
    return platform::colorForKey(QStringLiteral("PDFBackgroundColor"), QColor(0x80, 0x80, 0x80));
}

QColor QuickTimeBackgroundColor()
{
    return platform::colorForKey(QStringLiteral("QuickTimeBackgroundColor"), QColor(Qt::black));
}

bool QuickTimePlay() { return defaults().boolForKey(QStringLiteral("QuickTimePlay"), false); }
bool QuickTimeLoop() { return defaults().boolForKey(QStringLiteral("QuickTimeLoop"), false); }

} // namespace WindowsPreferences
