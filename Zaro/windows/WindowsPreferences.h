#pragma once
// The settings the document windows and their tabs read, with their keys and
// defaults, over the application's standard user defaults.

#include <QtCore/QString>
#include <QtGui/QColor>

namespace WindowsPreferences {

inline const QString kUseTabsKey = QStringLiteral("UseTabs");
inline const QString kPDFThumbnailViewWidthKey = QStringLiteral("PDFThumbnailViewWidth");
inline const QString kPDFThumbnailViewVisibleKey = QStringLiteral("PDFThumbnailViewVisible");
inline const QString kDisplaysPageBreaksKey = QStringLiteral("displaysPageBreaks");
inline const QString kDisplaysAsBookKey = QStringLiteral("displaysAsBook");
inline const QString kPDFDisplayModeKey = QStringLiteral("PDFDisplayMode");
inline const QString kAutoScalesPDFKey = QStringLiteral("autoScalesPDF");
inline const QString kImageZoomKey = QStringLiteral("imageZoom");
inline const QString kCheckSpellingKey = QStringLiteral("checkSpelling");
inline const QString kTextRulerVisibleKey = QStringLiteral("textRulerVisible");

// "ScalePercentPref<type>": the text scale of one content type.
QString scalePercentKeyForType(int type);

bool useTabs();                      // default YES
double scalePercentForType(int type); // default 100
void setScalePercentForType(double percent, int type);
int PDFThumbnailViewWidth();          // whole points, default 120
void setPDFThumbnailViewWidth(int width);
bool PDFThumbnailViewVisible();       // default YES
void setPDFThumbnailViewVisible(bool visible);
bool displaysPageBreaks();            // default YES
bool displaysAsBook();                // default NO
int PDFDisplayMode();                 // default 1 (one page, continuous)
bool autoScalesPDF();                 // default YES
int imageZoom();                      // default 5 (zoom to fit)
void setImageZoom(int code);
bool checkSpelling();                 // default NO
bool textRulerVisible();              // default NO
QColor plainBackgroundColor();        // default white
QColor imageBackgroundColor();        // default a light grey
QColor PDFBackgroundColor();          // default a mid grey
QColor QuickTimeBackgroundColor();    // default black
bool QuickTimePlay();                 // default NO
bool QuickTimeLoop();                 // default NO

} // namespace WindowsPreferences
