#pragma once
// Typed access to property-list dictionaries (options, settings, file
// attributes, plug-in parameters).
//
// A key is present when the map holds a valid QVariant under it; a null key
// is never present. A getter answers its default for an absent key, and
// converts a present value:
//   - numbers (bool, the integer types, float, double) answer every numeric
//     getter: integers are cut to the asked width as C casts do, reals are
//     truncated toward zero (within the 64-bit range) before that, booleans
//     read as 1 and 0, and boolForKey is true for a number that is not 0;
//   - strings are read with the readings of ConfigLines.h (intValue,
//     longLongValue, floatValue, doubleValue, boolValue); the unsigned
//     getters read them as long long and cut that to 32 bits;
//   - a value the getter cannot read (a string without a number for a
//     numeric getter, a number for stringForKey, a list or a map for either)
//     answers the default and logs one line per thread, key and type.
// Booleans stay booleans (QMetaType::Bool), distinct from numbers.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

namespace varno {

// The localisation names to try, in the user's order, without repeats:
// each of the locale's interface languages as a tag ("de-CH"), with "_",
// its language code ("de") and its English name ("German").
QStringList preferredLocalizations();

// --- Getters ----------------------------------------------------------------

QVariant objectForKey(const QVariantMap& self, const QString& key,
                      const QVariant& defaultValue = QVariant());
QString stringForKey(const QVariantMap& self, const QString& key,
                     const QString& defaultValue = QString());
qint32 integerForKey(const QVariantMap& self, const QString& key, qint32 defaultValue = 0);
quint32 unsignedIntForKey(const QVariantMap& self, const QString& key, quint32 defaultValue = 0);
// The 32-bit unsigned long of stored settings.
quint32 unsignedLongForKey(const QVariantMap& self, const QString& key, quint32 defaultValue = 0);
qint64 longLongForKey(const QVariantMap& self, const QString& key, qint64 defaultValue = 0);
float floatForKey(const QVariantMap& self, const QString& key, float defaultValue = 0.0f);
// The default is a float on purpose: callers pass single-precision defaults
// and get exactly the float's value back for an absent key.
double doubleForKey(const QVariantMap& self, const QString& key, float defaultValue = 0.0f);
bool boolForKey(const QVariantMap& self, const QString& key, bool defaultValue = false);

// The key under which a 32-bit code (a four-character code or any integer)
// is stored: the decimal text of the code read as a signed int, so "TEXT"
// and the code 'TEXT' are different keys.
QString codeKey(quint32 code);
QVariant objectForCode(const QVariantMap& self, quint32 code,
                       const QVariant& defaultValue = QVariant());

// A value that is a string is answered itself. A value that is a map from
// localisation names to strings answers the entry of the first preferred
// localisation that is a string (each UI language is tried as its tag, for
// instance "de-DE" and "de_DE", its language code "de" and its English name
// "German"), else its "English" entry when that is a string. Anything else,
// or an absent key, answers the default.
QString localizedStringForKey(const QVariantMap& self, const QString& key,
                              const QString& defaultValue = QString());

// The dictionary itself, for code that asks an object for its dictionary form.
const QVariantMap& dictionaryRepresentation(const QVariantMap& self);

// --- Setters ----------------------------------------------------------------
// A null key stores nothing and logs a line.

// A null string stores nothing and logs a line (use setOrRemoveString for
// values that may be missing).
void setString(QVariantMap& self, const QString& string, const QString& key);
void setInteger(QVariantMap& self, qint32 value, const QString& key);
void setUnsignedInt(QVariantMap& self, quint32 value, const QString& key);
void setUnsignedLong(QVariantMap& self, quint32 value, const QString& key);
void setLongLong(QVariantMap& self, qint64 value, const QString& key);
void setFloat(QVariantMap& self, float value, const QString& key);
void setDouble(QVariantMap& self, double value, const QString& key);
// Stored as a boolean, so two maps that stored true compare equal.
void setBool(QVariantMap& self, bool value, const QString& key);
// An invalid QVariant removes the key.
void setOrRemoveObject(QVariantMap& self, const QVariant& object, const QString& key);
// A null or empty string removes the key.
void setOrRemoveString(QVariantMap& self, const QString& string, const QString& key);

} // namespace varno
