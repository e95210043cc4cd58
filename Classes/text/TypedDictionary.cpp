/*
 * Reads and writes typed values in a QVariantMap without trusting the type a value was stored
 * with. A getter fetches through lookup, hands the QVariant to a reader that sorts it by type id
 * into integral, real or string, then casts the result to the asked type. An unreadable value goes
 * through logUnreadable before the default is answered, except in localizedStringForKey, which
 * falls back silently. Setters check the key with keyIsUsable and then insert or remove. The maps
 * belong to the caller; the one state kept here is the per-thread set of reports already logged.
 */
#include "Classes/text/TypedDictionary.h"

#include "Classes/text/ConfigLines.h"
#include "platform/Log.h"

#include <QtCore/QLocale>
#include <QtCore/QMetaType>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace {

// The value under key, or an invalid QVariant when absent.
QVariant lookup(const QVariantMap& map, const QString& key)
{
    // QString compares a null string equal to an empty one, so without this test a null key would
    // find a value stored under "".
    if (key.isNull()) return QVariant();
    const auto it = map.constFind(key);
    return it == map.constEnd() ? QVariant() : it.value();
}

// Bool counts as integral here, which is how a stored true reaches the numeric getters as 1.
// boolForKey tests for Bool before it asks this.
bool isIntegral(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isReal(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

bool isString(int type)
{
    return type == QMetaType::QString;
}

// A wrong value is reported once per thread for each key and pair of types,
// so a getter called in a loop does not flood the log (and takes no lock).
void logUnreadable(const QString& key, const QVariant& value, const char* asked)
{
    // The set grows by one entry for each new combination and is not emptied while the thread
    // runs.
    thread_local QSet<QString> reported;
    const QString typeName = QString::fromLatin1(value.typeName());
    // The unit separator between the parts keeps different combinations from joining into the same
    // text.
    const QString id =
        key + QLatin1Char('\x1f') + typeName + QLatin1Char('\x1f') + QLatin1String(asked);
    if (reported.contains(id)) return;
    reported.insert(id);
    platform::log(QStringLiteral("Dictionary value for key \"%1\" is a %2, which cannot be read "
                                 "as %3; using the default")
                      .arg(key, typeName, QLatin1String(asked)));
}

// A real truncated toward zero within the 64-bit range (NaN reads as 0).
qint64 truncatedReal(double value)
{
    // Casting a NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // are settled before the cast.
    if (std::isnan(value)) return 0;
    // The literal rounds to 2^63 as a double, one more than the largest qint64. With ">=" that
    // value saturates too, and the next lower double fits the cast.
    if (value >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// The 64-bit integer a number or numeric string holds; nothing otherwise.
std::optional<qint64> readLongLong(const QVariant& value)
{
    const int type = value.typeId();
    // Unsigned 64-bit values are taken apart from the other integers: 2^64-1 becomes -1 here, and
    // a cut to quint32 then gives 4294967295.
    if (type == QMetaType::ULongLong || type == QMetaType::ULong)
        return qint64(value.toULongLong()); // wraps, as a C cast does
    if (isIntegral(type)) return value.toLongLong();
    if (isReal(type)) return truncatedReal(value.toDouble());
    if (isString(type)) {
        bool isNumber = false;
        const qint64 n = varno::longLongValue(value.toString(), &isNumber);
        if (isNumber) return n;
    }
    return std::nullopt;
}

// singlePrecision matters for strings alone, choosing floatValue over doubleValue. Stored numbers
// come back as doubles, and floatForKey narrows them itself.
std::optional<double> readDouble(const QVariant& value, bool singlePrecision)
{
    const int type = value.typeId();
    // Read as signed, a value of 2^63 or more would turn negative, so it is converted from its
    // unsigned form.
    if (type == QMetaType::ULongLong || type == QMetaType::ULong)
        return double(value.toULongLong());
    if (isIntegral(type)) return double(value.toLongLong());
    if (isReal(type)) return value.toDouble();
    if (isString(type)) {
        bool isNumber = false;
        const double d = singlePrecision ? double(varno::floatValue(value.toString(), &isNumber))
                                         : varno::doubleValue(value.toString(), &isNumber);
        if (isNumber) return d;
    }
    return std::nullopt;
}

// Common body of the integer getters. Values pass through 64 bits and are then cut to Int: a
// stored 5000000000 read as qint32 keeps its low 32 bits and gives 705032704. An absent key
// answers the default without a log line.
template <typename Int>
Int integerGetter(const QVariantMap& map, const QString& key, Int defaultValue, const char* asked)
{
    const QVariant value = lookup(map, key);
    if (!value.isValid()) return defaultValue;
    // Holds for qint32 alone; quint32 and qint64 read text through readLongLong. A text without a
    // number does not try the other branch but drops to the log line and the default.
    if (isString(value.typeId()) && sizeof(Int) == 4 && std::is_signed_v<Int>) {
        // A text reads as an int with int's own saturation.
        bool isNumber = false;
        const qint32 n = varno::intValue(value.toString(), &isNumber);
        if (isNumber) return Int(n);
    } else if (const auto n = readLongLong(value)) {
        return Int(*n);
    }
    logUnreadable(key, value, asked);
    return defaultValue;
}


// Refuses a null key and names the setter in the log. An empty but non-null key passes and is
// stored like any other.
bool keyIsUsable(const QString& key, const char* setter)
{
    if (!key.isNull()) return true;
    platform::log(QStringLiteral("%1: no key given; nothing stored").arg(QLatin1String(setter)));
    return false;
}

} // namespace

namespace varno {

QStringList preferredLocalizations()
{
    QStringList names;
    // Skipping names already listed keeps the first, most preferred position. For the tag "de" the
    // underscored form and the language code add nothing new, leaving "de" and "German".
    auto add = [&names](const QString& name) {
        if (!name.isEmpty() && !names.contains(name)) names.append(name);
    };
    for (const QString& tag : QLocale().uiLanguages()) {
        add(tag);
        QString underscored = tag;
        underscored.replace(QLatin1Char('-'), QLatin1Char('_'));
        add(underscored);
        const QLocale locale(tag);
        add(tag.section(QLatin1Char('-'), 0, 0));
        // QLocale falls back to the C locale for a tag it does not know, and that language's name
        // would be no use as a localisation.
        if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage)
            add(QLocale::languageToString(locale.language()));
    }
    return names;
}

// --- Getters ----------------------------------------------------------------

QVariant objectForKey(const QVariantMap& self, const QString& key, const QVariant& defaultValue)
{
    const QVariant value = lookup(self, key);
    return value.isValid() ? value : defaultValue;
}

// Numbers are not turned into text: a stored 5 is logged and the default answered. A stored empty
// string counts as present and is returned.
QString stringForKey(const QVariantMap& self, const QString& key, const QString& defaultValue)
{
    const QVariant value = lookup(self, key);
    if (!value.isValid()) return defaultValue;
    if (isString(value.typeId())) return value.toString();
    logUnreadable(key, value, "a string");
    return defaultValue;
}

qint32 integerForKey(const QVariantMap& self, const QString& key, qint32 defaultValue)
{
    return integerGetter<qint32>(self, key, defaultValue, "an integer");
}

quint32 unsignedIntForKey(const QVariantMap& self, const QString& key, quint32 defaultValue)
{
    return integerGetter<quint32>(self, key, defaultValue, "an unsigned integer");
}

quint32 unsignedLongForKey(const QVariantMap& self, const QString& key, quint32 defaultValue)
{
    return integerGetter<quint32>(self, key, defaultValue, "an unsigned integer");
}

qint64 longLongForKey(const QVariantMap& self, const QString& key, qint64 defaultValue)
{
    return integerGetter<qint64>(self, key, defaultValue, "a long integer");
}

float floatForKey(const QVariantMap& self, const QString& key, float defaultValue)
{
    const QVariant value = lookup(self, key);
    if (!value.isValid()) return defaultValue;
    if (const auto d = readDouble(value, true)) return float(*d);
    logUnreadable(key, value, "a real number");
    return defaultValue;
}

// An absent key with the default 0.1f answers about 0.10000000149, the widened float, not the
// double 0.1.
double doubleForKey(const QVariantMap& self, const QString& key, float defaultValue)
{
    const QVariant value = lookup(self, key);
    if (!value.isValid()) return double(defaultValue);
    if (const auto d = readDouble(value, false)) return *d;
    logUnreadable(key, value, "a real number");
    return double(defaultValue);
}

bool boolForKey(const QVariantMap& self, const QString& key, bool defaultValue)
{
    const QVariant value = lookup(self, key);
    if (!value.isValid()) return defaultValue;
    const int type = value.typeId();
    if (type == QMetaType::Bool) return value.toBool();
    // Conversion to unsigned keeps negative numbers non-zero, so -1 reads as true.
    if (isIntegral(type)) return value.toULongLong() != 0;
    // Nothing is truncated first, so 0.5 is true here although integerForKey reads it as 0. NaN
    // differs from 0.0 and is true as well.
    if (isReal(type)) return value.toDouble() != 0.0;
    // boolValue reports no failure, so a string gets its answer here and never leads to the
    // default or a log line.
    if (isString(type)) return boolValue(value.toString());
    logUnreadable(key, value, "a boolean");
    return defaultValue;
}

// Codes from 0x80000000 up give negative text: 0xFFFFFFFE is stored under "-2". Code that writes
// such entries must build the key the same way, or objectForCode will not find them.
QString codeKey(quint32 code)
{
    return QString::number(qint32(code));
}

QVariant objectForCode(const QVariantMap& self, quint32 code, const QVariant& defaultValue)
{
    return objectForKey(self, codeKey(code), defaultValue);
}

QString localizedStringForKey(const QVariantMap& self, const QString& key,
                              const QString& defaultValue)
{
    const QVariant value = lookup(self, key);
    if (!value.isValid()) return defaultValue;
    if (isString(value.typeId())) return value.toString();
    if (value.typeId() != QMetaType::QVariantMap) return defaultValue;
    const QVariantMap localized = value.toMap();
    for (const QString& name : preferredLocalizations()) {
        // A missing name gives an invalid QVariant, which fails the string test just as an entry
        // of another type does, so the search moves on to the next name.
        const QVariant entry = localized.value(name);
        if (isString(entry.typeId())) return entry.toString();
    }
    const QVariant english = localized.value(QStringLiteral("English"));
    return isString(english.typeId()) ? english.toString() : defaultValue;
}

// The result refers to the caller's own map: it shows later changes and must not outlive that map.
const QVariantMap& dictionaryRepresentation(const QVariantMap& self)
{
    return self;
}

// --- Setters ----------------------------------------------------------------

void setString(QVariantMap& self, const QString& string, const QString& key)
{
    if (!keyIsUsable(key, "setString")) return;
    // Only null is refused; an empty string is stored, whereas setOrRemoveString would remove the
    // key.
    if (string.isNull()) {
        platform::log(
            QStringLiteral("setString: no string given for key \"%1\"; nothing stored").arg(key));
        return;
    }
    self.insert(key, string);
}

void setInteger(QVariantMap& self, qint32 value, const QString& key)
{
    if (keyIsUsable(key, "setInteger")) self.insert(key, QVariant(int(value)));
}

void setUnsignedInt(QVariantMap& self, quint32 value, const QString& key)
{
    // Kept as an unsigned QVariant so that values above 2147483647 read back positive through
    // longLongForKey and doubleForKey.
    if (keyIsUsable(key, "setUnsignedInt")) self.insert(key, QVariant(uint(value)));
}

void setUnsignedLong(QVariantMap& self, quint32 value, const QString& key)
{
    if (keyIsUsable(key, "setUnsignedLong")) self.insert(key, QVariant(uint(value)));
}

void setLongLong(QVariantMap& self, qint64 value, const QString& key)
{
    if (keyIsUsable(key, "setLongLong")) self.insert(key, QVariant(qlonglong(value)));
}

void setFloat(QVariantMap& self, float value, const QString& key)
{
    if (keyIsUsable(key, "setFloat")) self.insert(key, QVariant(value));
}

void setDouble(QVariantMap& self, double value, const QString& key)
{
    if (keyIsUsable(key, "setDouble")) self.insert(key, QVariant(value));
}

void setBool(QVariantMap& self, bool value, const QString& key)
{
    if (keyIsUsable(key, "setBool")) self.insert(key, QVariant(value));
}

// Removing a key that is not in the map changes nothing, so callers need not test for it first.
void setOrRemoveObject(QVariantMap& self, const QVariant& object, const QString& key)
{
    if (!keyIsUsable(key, "setOrRemoveObject")) return;
    if (object.isValid())
        self.insert(key, object);
    else
        self.remove(key);
}

void setOrRemoveString(QVariantMap& self, const QString& string, const QString& key)
{
    if (!keyIsUsable(key, "setOrRemoveString")) return;
    if (!string.isEmpty())
        self.insert(key, string);
    else
        self.remove(key);
}

} // namespace varno
