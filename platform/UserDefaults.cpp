#include "platform/UserDefaults.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QMutexLocker>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

#include <cmath>
#include <limits>

namespace platform {
namespace {

// QSettings reads '/' and '\' in keys as group separators; escape them (and
// the escape character) so any key round-trips.
QString encodeKey(const QString& key)
{
    QString out;
    out.reserve(key.size());
    for (QChar c : key) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('/'))
            out += QLatin1String("%2F");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("%5C");
        else
            out += c;
    }
    return out;
}

QString decodeKey(const QString& stored)
{
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored[i] == QLatin1Char('%') && i + 2 < stored.size()) {
            const QStringView code = QStringView(stored).mid(i + 1, 2);
            if (code == QLatin1String("25") || code == QLatin1String("2F") ||
                code == QLatin1String("5C")) {
                out += QChar(code.toUShort(nullptr, 16));
                i += 2;
                continue;
            }
        }
        out += stored[i];
    }
    return out;
}

bool isInteger(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isReal(const QVariant& v)
{
    return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float;
}

bool isUnsigned(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

qint64 integerOf(const QVariant& v)
{
    if (isUnsigned(v)) {
        const quint64 u = v.toULongLong();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                               : qint64(u);
    }
    return v.toLongLong();
}

bool truncatedInteger(double d, qint64* out)
{
    if (!std::isfinite(d)) return false;
    constexpr double limit = 9223372036854775808.0; // 2^63
    const double t = std::trunc(d);
    *out = t >= limit   ? std::numeric_limits<qint64>::max()
           : t < -limit ? std::numeric_limits<qint64>::min()
                        : qint64(t);
    return true;
}

// The text of a string's truth, as a desktop user would type it.
bool boolFromString(const QString& s)
{
    QStringView t = QStringView(s).trimmed();
    if (t.isEmpty()) return false;
    const QChar first = t.front().toLower();
    if (first == QLatin1Char('y') || first == QLatin1Char('t')) return true;
    if (first == QLatin1Char('+') || first == QLatin1Char('-')) t = t.mid(1);
    while (!t.isEmpty() && t.front() == QLatin1Char('0'))
        t = t.mid(1);
    return !t.isEmpty() && t.front() >= QLatin1Char('1') && t.front() <= QLatin1Char('9');
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    // QSettings leaves a file it cannot parse untouched.
    if (m_settings->status() == QSettings::FormatError)
        log(QStringLiteral("UserDefaults: %1 is damaged; reading what can be read").arg(filePath));
    load();
}

UserDefaults::~UserDefaults()
{
    QMutexLocker lock(&m_mutex);
    m_settings->sync();
}

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Zaro/Defaults.conf");
}

UserDefaults& UserDefaults::standardUserDefaults()
{
    // Kept to the end of the process; its changes are written when the
    // application object goes away.
    static UserDefaults* instance = [] {
        auto* d = new UserDefaults(standardFilePath());
        qAddPostRoutine([] { UserDefaults::standardUserDefaults().synchronize(); });
        return d;
    }();
    return *instance;
}

QString UserDefaults::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->fileName();
}

void UserDefaults::load()
{
    m_values.clear();
    const QStringList keys = m_settings->allKeys();
    for (const QString& stored : keys) {
        const QString key = decodeKey(stored);
        const QVariant raw = m_settings->value(stored);
        if (raw.metaType().id() == QMetaType::QByteArray) {
            const QVariant v = PropertyList::read(raw.toByteArray());
            if (v.isValid())
                m_values.insert(key, v);
            else
                log(QStringLiteral("UserDefaults: ignoring the damaged value of \"%1\" in %2")
                        .arg(key, m_settings->fileName()));
        } else if (raw.metaType().id() == QMetaType::QString) {
            // Written by hand: keep it as the text it is.
            m_values.insert(key, raw);
        } else if (raw.metaType().id() == QMetaType::QStringList) {
            m_values.insert(key, raw.toList());
        } else {
            log(QStringLiteral("UserDefaults: ignoring the unreadable value of \"%1\" in %2")
                    .arg(key, m_settings->fileName()));
        }
    }
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariantMap UserDefaults::registeredDefaults() const
{
    QMutexLocker lock(&m_mutex);
    return m_registered;
}

QVariant UserDefaults::lookup(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_values.constFind(key);
    if (it != m_values.cend()) return it.value();
    return m_registered.value(key);
}

QVariant UserDefaults::objectForKey(const QString& key, const QVariant& def) const
{
    const QVariant v = lookup(key);
    return v.isValid() ? v : def;
}

bool UserDefaults::boolForKey(const QString& key, bool def) const
{
    const QVariant v = lookup(key);
    if (v.metaType().id() == QMetaType::Bool) return v.toBool();
    if (isInteger(v)) return integerOf(v) != 0;
    if (isReal(v)) return v.toDouble() != 0.0;
    if (v.metaType().id() == QMetaType::QString) return boolFromString(v.toString());
    return def;
}

qint64 UserDefaults::integerForKey(const QString& key, qint64 def) const
{
    const QVariant v = lookup(key);
    if (isInteger(v)) return integerOf(v);
    if (v.metaType().id() == QMetaType::Bool) return v.toBool() ? 1 : 0;
    qint64 out;
    if (isReal(v)) return truncatedInteger(v.toDouble(), &out) ? out : def;
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        bool ok = false;
        const qint64 i = s.toLongLong(&ok);
        if (ok) return i;
        const double d = s.toDouble(&ok);
        if (ok && truncatedInteger(d, &out)) return out;
    }
    return def;
}

double UserDefaults::doubleForKey(const QString& key, double def) const
{
    const QVariant v = lookup(key);
    if (isInteger(v)) return isUnsigned(v) ? double(v.toULongLong()) : double(v.toLongLong());
    if (isReal(v)) return v.toDouble();
    if (v.metaType().id() == QMetaType::Bool) return v.toBool() ? 1.0 : 0.0;
    if (v.metaType().id() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok) return d;
    }
    return def;
}

QString UserDefaults::stringForKey(const QString& key, const QString& def) const
{
    const QVariant v = lookup(key);
    if (v.metaType().id() == QMetaType::QString) return v.toString();
    if (isInteger(v))
        return isUnsigned(v) ? QString::number(v.toULongLong()) : QString::number(v.toLongLong());
    if (isReal(v)) return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return def;
}

QVariantList UserDefaults::arrayForKey(const QString& key, const QVariantList& def) const
{
    const QVariant v = lookup(key);
    const int id = v.metaType().id();
    if (id == QMetaType::QVariantList || id == QMetaType::QStringList) return v.toList();
    return def;
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key, const QVariantMap& def) const
{
    const QVariant v = lookup(key);
    if (v.metaType().id() == QMetaType::QVariantMap) return v.toMap();
    if (v.metaType().id() == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash hash = v.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    return def;
}

QByteArray UserDefaults::dataForKey(const QString& key, const QByteArray& def) const
{
    const QVariant v = lookup(key);
    if (v.metaType().id() == QMetaType::QByteArray) return v.toByteArray();
    return def;
}

bool UserDefaults::setObject(const QVariant& value, const QString& key)
{
    if (key.isEmpty()) {
        log(QStringLiteral("UserDefaults: refusing to store a value under an empty key"));
        return false;
    }
    if (!value.isValid()) {
        removeObjectForKey(key);
        return true;
    }
    QString why;
    if (!PropertyList::canWrite(value, &why)) {
        log(QStringLiteral("UserDefaults: cannot store \"%1\": %2").arg(key, why));
        return false;
    }
    const QByteArray bytes = PropertyList::write(value, PropertyList::Format::Binary);
    // Keep in memory exactly what a restart will read back.
    const QVariant stored = PropertyList::read(bytes);
    if (!stored.isValid()) return false; // logged by PropertyList
    QMutexLocker lock(&m_mutex);
    m_values.insert(key, stored);
    m_settings->setValue(encodeKey(key), bytes);
    return true;
}

bool UserDefaults::setBool(bool value, const QString& key)
{
    return setObject(QVariant(value), key);
}

bool UserDefaults::setInteger(qint64 value, const QString& key)
{
    return setObject(QVariant::fromValue(value), key);
}

bool UserDefaults::setDouble(double value, const QString& key)
{
    return setObject(QVariant(value), key);
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    m_values.remove(key);
    m_settings->remove(encodeKey(key));
}

QStringList UserDefaults::allKeys() const
{
    QMutexLocker lock(&m_mutex);
    QStringList keys = m_values.keys();
    for (auto it = m_registered.cbegin(); it != m_registered.cend(); ++it)
        if (!m_values.contains(it.key())) keys << it.key();
    keys.sort();
    return keys;
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QMutexLocker lock(&m_mutex);
    QVariantMap out = m_registered;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    m_settings->sync();
    const QSettings::Status status = m_settings->status();
    if (status != QSettings::NoError) {
        log(QStringLiteral("UserDefaults: cannot %1 %2")
                .arg(status == QSettings::AccessError ? QStringLiteral("write")
                                                      : QStringLiteral("read the damaged"),
                     m_settings->fileName()));
        if (status == QSettings::AccessError) return false;
    }
    load();
    return status == QSettings::NoError;
}

} // namespace platform
