#pragma once
// The colours and fonts of the windows, from the desktop's palette and
// fonts; and the widths of date texts.
//
// Sizes are in points of the system font: small = the system font two
// points smaller (at least 9), the information font 9 points, the location
// font 10 points. Colours are sRGB; "calibrated" and "device" colours of
// the stored settings are read alike.

#include <QtCore/QDateTime>
#include <QtGui/QColor>
#include <QtGui/QFont>

namespace platform {

QFont systemFont(double pointSize = 0); // 0: the desktop's size
QFont boldSystemFont(double pointSize = 0);
QFont smallSystemFont();
QFont smallBoldSystemFont();
QFont infoFont();     // 9 points
QFont locationFont(); // 10 points
double systemFontSize();
double smallSystemFontSize();

QColor infoTextColor(); // secondary text: labels of values, status lines
QColor linkColor();
QColor highlightColor();
QColor greyColor();
QColor labelColor(); // the text of labels
QColor textBackgroundColor();

// color mixed with other: fraction 0 is color, 1 is other (alpha mixed too).
QColor blendedColor(const QColor& color, double fraction, const QColor& other);
QColor blendedWithBlack(const QColor& color, double fraction);
QColor blendedWithWhite(const QColor& color, double fraction);

// The short date-and-time text of the locale ("12/31/24, 11:59 PM").
QString shortDateAndTimeString(const QDateTime& date);
// The widest short date-and-time text in the font plus margin on each side,
// rounded up to whole points.
int widthForShortDateAndTimeUsingMargin(double margin, const QFont& font);

} // namespace platform
