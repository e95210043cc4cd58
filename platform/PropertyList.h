#pragma once
// Property lists (XML and binary) to and from QVariant trees.
//
// dictionary <-> QVariantMap, array <-> QVariantList, string <-> QString,
// data <-> QByteArray, integer <-> qint64 (or quint64 above its range),
// real <-> double, boolean <-> bool (stays bool), date <-> QDateTime (UTC,
// stored as seconds since 2001-01-01 00:00:00 UTC).
// uid <-> PropertyListUid.
// Damaged or truncated input gives a null QVariant and one log line. An
// integer beyond 64 bits reads as the nearest one that fits (the largest
// unsigned or the smallest signed value), with a log line; the rest of the
// list reads as usual.
// A keyed-archive UID is a value of its own; the XML form spells it as the
// one-key dictionary {"CF$UID": integer}, and reading XML turns that
// spelling back into a UID. Writing accepts int/uint/long long/unsigned long
// long, double/float, bool, QString, QByteArray, QDateTime/QDate,
// QVariantMap/QVariantHash, QVariantList/QStringList and PropertyListUid.
// XML dates keep whole seconds; binary dates keep milliseconds.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace platform {

// A reference into a keyed archive's object table.
struct PropertyListUid {
    quint64 value = 0;
    friend bool operator==(const PropertyListUid&, const PropertyListUid&) = default;
};

class PropertyList {
public:
    enum class Format { Xml, Binary };

    // Detects the form (binary "bplist00" header, else XML).
    static QVariant read(const QByteArray& data, Format* detected = nullptr);
    static QVariant readFile(const QString& path, Format* detected = nullptr);
    // An empty QByteArray when the tree holds a type a property list cannot.
    static QByteArray write(const QVariant& value, Format format = Format::Xml);
    // Writes through FileSystem::replaceFile; false and a log line on failure,
    // the old file left as it was.
    static bool writeFile(const QVariant& value, const QString& path, Format format = Format::Xml);
    // Whether write() would accept the tree; logs nothing. reason names the
    // first value that cannot be written.
    static bool canWrite(const QVariant& value, QString* reason = nullptr);
};

} // namespace platform

Q_DECLARE_METATYPE(platform::PropertyListUid)
