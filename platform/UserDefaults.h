#pragma once
// The user's preferences: stored values over registered defaults over the
// caller's default. Values are property-list trees (see PropertyList.h) and
// keep their types across restarts.
//
// The shared instance keeps its file at $XDG_CONFIG_HOME/Zaro/Defaults.conf
// (QSettings' INI format, one binary property list per key); code reads and
// writes it through standardUserDefaults().

#include <QtCore/QByteArray>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>

class QSettings;

namespace platform {

class UserDefaults {
public:
    // The defaults in the given file (created when first written).
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    static UserDefaults& standardUserDefaults();
    // $XDG_CONFIG_HOME/Zaro/Defaults.conf
    static QString standardFilePath();

    QString filePath() const;

    // Merges into the registered defaults (kept in memory only).
    void registerDefaults(const QVariantMap& defaults);
    QVariantMap registeredDefaults() const;

    // Stored value, else registered default, else def.
    QVariant objectForKey(const QString& key, const QVariant& def = QVariant()) const;
    // Numbers convert (non-zero is true); strings "YES"/"true"/"y"/"t" or a
    // non-zero number are true. Other types give def.
    bool boolForKey(const QString& key, bool def = false) const;
    // Reals are truncated; numeric strings convert. Other types give def.
    qint64 integerForKey(const QString& key, qint64 def = 0) const;
    double doubleForKey(const QString& key, double def = 0.0) const;
    // Numbers give their text. Other types give def.
    QString stringForKey(const QString& key, const QString& def = QString()) const;
    QVariantList arrayForKey(const QString& key, const QVariantList& def = QVariantList()) const;
    QVariantMap dictionaryForKey(const QString& key, const QVariantMap& def = QVariantMap()) const;
    QByteArray dataForKey(const QString& key, const QByteArray& def = QByteArray()) const;

    // Stores a property-list value; a null value removes the key. A value a
    // property list cannot hold (or an empty key) is refused with a log line.
    bool setObject(const QVariant& value, const QString& key);
    bool setBool(bool value, const QString& key);
    bool setInteger(qint64 value, const QString& key);
    bool setDouble(double value, const QString& key);
    // Afterwards the key reads as its registered default again.
    void removeObjectForKey(const QString& key);

    // Stored and registered keys, sorted.
    QStringList allKeys() const;
    // Registered defaults overlaid with the stored values.
    QVariantMap dictionaryRepresentation() const;
    // Writes pending changes and reads what other processes wrote; false
    // (with a log line) when the file cannot be written or read.
    bool synchronize();

private:
    QVariant lookup(const QString& key) const;
    void load();

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_values;
    QVariantMap m_registered;
};

} // namespace platform
