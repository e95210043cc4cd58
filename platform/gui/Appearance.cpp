/*
 * Derives fonts, colours and the width of date texts from the desktop's font and palette and the
 * default locale. Nothing is cached: each call asks Qt again, so a change shows at the next call,
 * and a caller that keeps a result must fetch it anew. The functions that return a font go through
 * systemFont, and the mixed colours go through blendedColor.
 */
#include "platform/gui/Appearance.h"

#include <QtCore/QLocale>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <algorithm>
#include <cmath>

namespace platform {

double systemFontSize()
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A font sized in pixels reports -1 points; 10 takes its place, so the sizes derived from this
    // one stay positive.
    return font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
}

double smallSystemFontSize()
{
    // A 12 point desktop font gives 10; a 10 point one would give 8 and is raised to 9.
    return std::max(9.0, systemFontSize() - 2.0);
}

QFont systemFont(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize > 0 ? pointSize : systemFontSize());
    return font;
}

QFont boldSystemFont(double pointSize)
{
    QFont font = systemFont(pointSize);
    font.setBold(true);
    return font;
}

QFont smallSystemFont()
{
    return systemFont(smallSystemFontSize());
}

QFont smallBoldSystemFont()
{
    return boldSystemFont(smallSystemFontSize());
}

QFont infoFont()
{
    return systemFont(9.0);
}

QFont locationFont()
{
    return systemFont(10.0);
}

QColor infoTextColor()
{
    // Black text on a white window gives 0.45 in each channel, a grey slightly nearer the text.
    const QPalette palette = QGuiApplication::palette();
    // Half way between the text and its background: readable, clearly second.
    return blendedColor(palette.color(QPalette::WindowText), 0.45,
                        palette.color(QPalette::Window));
}

QColor linkColor()
{
    return QGuiApplication::palette().color(QPalette::Link);
}

QColor highlightColor()
{
    return QGuiApplication::palette().color(QPalette::Highlight);
}

QColor greyColor()
{
    return QColor::fromRgbF(0.5, 0.5, 0.5);
}

QColor labelColor()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

QColor textBackgroundColor()
{
    return QGuiApplication::palette().color(QPalette::Base);
}

QColor blendedColor(const QColor& color, double fraction, const QColor& other)
{
    // Outside 0 to 1 the sums below could leave the range that fromRgbF accepts.
    const double f = std::clamp(fraction, 0.0, 1.0);
    const QColor a = color.toRgb();
    const QColor b = other.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f),
                            float(a.greenF() + (b.greenF() - a.greenF()) * f),
                            float(a.blueF() + (b.blueF() - a.blueF()) * f),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
}

QColor blendedWithBlack(const QColor& color, double fraction)
{
    // Black is opaque, so a translucent colour gains opacity: alpha 0.5 at fraction 0.5 becomes
    // 0.75.
    return blendedColor(color, fraction, Qt::black);
}

QColor blendedWithWhite(const QColor& color, double fraction)
{
    return blendedColor(color, fraction, Qt::white);
}

QString shortDateAndTimeString(const QDateTime& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

int widthForShortDateAndTimeUsingMargin(double margin, const QFont& font)
{
    const QFontMetricsF metrics(font);
    // The widest day, month, hour and minute digits decide; try the dates
    // whose texts are longest in the common formats.
    double widest = 0;
    // 23:58 is long in 24-hour formats, 12:58 keeps two hour digits in 12-hour ones, and midnight
    // covers the other day half. Day 28 exists in February too.
    const QTime times[] = {QTime(23, 58), QTime(12, 58), QTime(0, 0)};
    for (int month : {2, 9, 10, 11, 12}) {
        for (const QTime& time : times) {
            const QDateTime date(QDate(2028, month, 28), time);
            widest = std::max(widest, metrics.horizontalAdvance(shortDateAndTimeString(date)));
        }
    }
    // A widest text of 101.2 with margin 4 gives 109.2, rounded up to 110 so that the text isn't
    // cut.
    return int(std::ceil(widest + 2 * margin));
}

} // namespace platform
