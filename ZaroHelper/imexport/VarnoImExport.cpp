#include "ZaroHelper/imexport/VarnoImExport.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

VarnoImExport::~VarnoImExport() = default;

namespace {

QString number(double v)
{
    if (v == 0) return QStringLiteral("0"); // never "-0"
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString stringFromSize(const QSizeF& size)
{
    return QStringLiteral("{%1, %2}").arg(number(size.width()), number(size.height()));
}

QSizeF sizeFromString(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*\\{\\s*([-+0-9.eE]+)\\s*,\\s*([-+0-9.eE]+)\\s*\\}\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return QSizeF(0, 0);
    bool okW = false, okH = false;
    const double w = match.captured(1).toDouble(&okW);
    const double h = match.captured(2).toDouble(&okH);
    if (!okW || !okH) return QSizeF(0, 0);
    return QSizeF(w, h);
}
