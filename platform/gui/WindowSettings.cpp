/*
 * Turns window and view settings into text and back, and keeps them in the user defaults. The
 * setters format a value and store it; the getters for colours, rectangles and sizes fetch the
 * text, parse it and fall back to the caller's default when the key is unset or the text does not
 * parse, logging the second case. Rectangles and sizes share one number formatter and one number
 * parser, so those two must keep agreeing on the format. The key builders only join strings and
 * touch no settings.
 */
#include "platform/gui/WindowSettings.h"

#include "platform/Log.h"

#include <QtCore/QRegularExpression>

#include <cmath>

namespace platform {
namespace {

const UserDefaults& reader(const UserDefaults* defaults)
{
    return defaults ? *defaults : UserDefaults::standardUserDefaults();
}

UserDefaults& writer(UserDefaults* defaults)
{
    return defaults ? *defaults : UserDefaults::standardUserDefaults();
}

// The 1e15 bound keeps the cast to qint64 in range. 12.0 becomes "12", while 0.1 takes the
// 17-digit branch and becomes "0.10000000000000001", which reads back as the same double.
QString number(double value)
{
    // Whole points stay whole; fractions keep what a double round-trips.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 17);
}

// Collects the numbers in order and ignores how the braces nest: "{{1, 2}, {3, 4}}" gives 1, 2, 3,
// 4. The count must match exactly, so a size text is refused where a rectangle is wanted.
std::optional<QList<double>> numbers(const QString& text, int count)
{
    static const QRegularExpression number(
        QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    static const QRegularExpression shape(QStringLiteral("^[\\s{},0-9eE.+-]*$"));
    // The search below would step over foreign words, so a text such as "1 px, 2 px" has to be
    // refused here.
    if (!shape.match(text).hasMatch()) return std::nullopt;
    QList<double> values;
    auto it = number.globalMatch(text);
    while (it.hasNext()) {
        bool ok = false;
        const double v = it.next().captured().toDouble(&ok);
        // A number too large for a double, such as 1e999, ends the parse instead of becoming
        // infinity.
        if (!ok || !std::isfinite(v)) return std::nullopt;
        values << v;
    }
    if (values.size() != count) return std::nullopt;
    return values;
}

} // namespace

QString keyForView(const QString& viewKey, const QString& name)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the view key stays as
    // it is.
    return QStringLiteral("%1-%2").arg(viewKey, name);
}

QString headerStateKey(const QString& key)
{
    return key + QStringLiteral("/HeaderState");
}

QString geometryKey(const QString& key)
{
    return key + QStringLiteral("/Geometry");
}

QString expandedItemsKey(const QString& key)
{
    return key + QStringLiteral("/ExpandedItems");
}

QString stringFromRect(const QRectF& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

QString stringFromSize(const QSizeF& size)
{
    return QStringLiteral("{%1, %2}").arg(number(size.width()), number(size.height()));
}

std::optional<QRectF> rectFromString(const QString& text)
{
    const auto v = numbers(text, 4);
    if (!v) return std::nullopt;
    return QRectF((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
}

std::optional<QSizeF> sizeFromString(const QString& text)
{
    const auto v = numbers(text, 2);
    if (!v) return std::nullopt;
    return QSizeF((*v)[0], (*v)[1]);
}

QColor colorForKey(const QString& key, const QColor& def, const UserDefaults* defaults)
{
    const QString text = reader(defaults).stringForKey(key);
    if (text.isNull()) return def;
    const QColor color = QColor::fromString(text);
    if (!color.isValid()) {
        log(QStringLiteral("colorForKey: '%1' under %2 is no colour").arg(text, key));
        return def;
    }
    return color;
}

bool setColor(const QColor& color, const QString& key, UserDefaults* defaults)
{
    // An invalid colour clears the setting, so the next colorForKey finds no stored colour.
    if (!color.isValid()) {
        writer(defaults).removeObjectForKey(key);
        return true;
    }
    // HexArgb keeps the alpha: opaque red is stored as "#ffff0000". The plain name() would lose
    // it.
    return writer(defaults).setObject(color.name(QColor::HexArgb), key);
}

QRectF rectForKey(const QString& key, const QRectF& def, const UserDefaults* defaults)
{
    const QString text = reader(defaults).stringForKey(key);
    if (text.isNull()) return def;
    const auto rect = rectFromString(text);
    // The bad text stays in the settings; the default only stands in for it.
    if (!rect) log(QStringLiteral("rectForKey: '%1' under %2 is no rectangle").arg(text, key));
    return rect.value_or(def);
}

bool setRect(const QRectF& rect, const QString& key, UserDefaults* defaults)
{
    return writer(defaults).setObject(stringFromRect(rect), key);
}

QSizeF sizeForKey(const QString& key, const QSizeF& def, const UserDefaults* defaults)
{
    const QString text = reader(defaults).stringForKey(key);
    if (text.isNull()) return def;
    const auto size = sizeFromString(text);
    if (!size) log(QStringLiteral("sizeForKey: '%1' under %2 is no size").arg(text, key));
    return size.value_or(def);
}

bool setSize(const QSizeF& size, const QString& key, UserDefaults* defaults)
{
    return writer(defaults).setObject(stringFromSize(size), key);
}

QStringList stringArrayForKey(const QString& key, const QStringList& def,
                              const UserDefaults* defaults)
{
    const QVariant value = reader(defaults).objectForKey(key);
    if (value.metaType().id() != QMetaType::QVariantList &&
        value.metaType().id() != QMetaType::QStringList)
        return def;
    // An array without strings gives an empty list from here on, not def.
    QStringList strings;
    const QVariantList list = value.toList();
    for (const QVariant& v : list)
        if (v.metaType().id() == QMetaType::QString) strings << v.toString();
    return strings;
}

bool setStringArray(const QStringList& strings, const QString& key, UserDefaults* defaults)
{
    QVariantList list;
    for (const QString& s : strings)
        list << s;
    return writer(defaults).setObject(list, key);
}

} // namespace platform
