#pragma once
// The settings the document windows and their tabs read: the application's
// settings layer under the names the windows use.

#include <QtCore/QString>
#include <QtGui/QColor>

namespace WindowsPreferences {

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
void setDisplaysPageBreaks(bool displays);
bool displaysAsBook();                // default NO
int PDFDisplayMode();                 // default 1 (one page, continuous)
void setPDFDisplayMode(int mode);
bool autoScalesPDF();                 // default YES
void setAutoScalesPDF(bool scales);
int imageZoom();                      // default 5 (zoom to fit)
void setImageZoom(int code);
bool checkSpelling();                 // default NO
bool textRulerVisible();              // default NO
QColor plainBackgroundColor();
QColor imageBackgroundColor();
QColor PDFBackgroundColor();
QColor QuickTimeBackgroundColor();
bool QuickTimePlay();                 // default NO
bool QuickTimeLoop();                 // default NO

} // namespace WindowsPreferences
