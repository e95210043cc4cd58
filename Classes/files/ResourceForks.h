#pragma once
// Typed resources kept beside a file's data.
//
// Linux file systems have no second fork, so a file's resources live in one
// extended attribute (platform::xattr::kResourceData, "user.zaro.resources")
// of the file itself. Its value, every number big-endian:
//
//   offset 0   4 bytes  "ZRSC"
//   offset 4   4 bytes  number of resources
//   then for each resource, in index order:
//              4 bytes  type (a four-character code)
//              2 bytes  ID (signed)
//              4 bytes  length n
//              n bytes  the resource's data
//
// Nothing may follow the last resource, and no type and ID occur twice; any
// other value is a damaged store, which is neither read nor overwritten.
// The attribute is bounded by the file system (about 4 KiB on ext4), so the
// store suits small resources such as the ones of internet-location files.
//
// A resource is addressed by its type and ID. Every change is written to the
// file at once, so two objects on the same file see each other's changes.
// Not for use by two threads at a time.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

namespace varno {

// The four-character code of four ASCII characters: fourCharCode("TEXT").
constexpr quint32 fourCharCode(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
           (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}

class ResourceFork {
public:
    struct Resource {
        quint32 type = 0;
        qint16 ID = 0;
        QByteArray data;
    };

    ResourceFork() = default;
    // Closes the fork.
    ~ResourceFork();
    ResourceFork(const ResourceFork&) = delete;
    ResourceFork& operator=(const ResourceFork&) = delete;

    // A new object made by initForReadingAtPath / initForWritingAtPath, or
    // null.
    static std::unique_ptr<ResourceFork> resourceForkForReadingAtPath(const QString& path);
    static std::unique_ptr<ResourceFork> resourceForkForWritingAtPath(const QString& path);

    // Opens the existing resources of the regular file at path read-only;
    // false when the file or its resources are missing, or the store is
    // damaged (logged).
    bool initForReadingAtPath(const QString& path);
    // Opens path's resources for writing. A missing file is created empty in
    // its folder, which must exist; the file name may be at most 1024 UTF-16
    // units. Missing resources are created empty. False when the file cannot
    // be written or its store is damaged (logged).
    bool initForWritingAtPath(const QString& path);
    bool isOpen() const { return _refNum >= 0; }

    // Stores data under type and ID, replacing a resource of the same type
    // and ID. False for null data, a fork not open for writing, or a store
    // the file system will not hold.
    bool addData(const QByteArray& data, quint32 type, qint16 ID);
    // Stores a Pascal string: one length byte, then the string's ASCII form
    // (a character outside ASCII becomes its unaccented letter or "?"; a
    // surrogate pair is one character). The length byte counts those bytes.
    // False for a null string or one longer than 255 UTF-16 units.
    bool addString(const QString& string, quint32 type, qint16 ID);
    // A copy of the resource's bytes, or null.
    QByteArray dataForType(quint32 type, qint16 ID) const;
    // True when there is no such resource or it was removed; false when the
    // fork is not open for writing or the change could not be stored.
    bool removeType(quint32 type, qint16 ID);

    // Every resource in index order; empty when the fork is not open.
    QList<Resource> resources() const;

private:
    bool open(const QString& path, bool forWriting);
    void close();

    // The descriptor of the open file while the fork is open, else -1.
    int _refNum = -1;
    bool m_writable = false;
    QString m_path;
};

} // namespace varno
