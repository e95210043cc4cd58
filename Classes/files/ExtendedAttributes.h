#pragma once
// Extended attributes of files.
//
// The text operations store a string as its UTF-8 bytes plus one zero byte
// (the zero is part of the value) and read the bytes up to the first zero as
// UTF-8; empty or undecodable values read as absent. They take generic names
// ("com.example.x"), stored in the "user." namespace ("user.com.example.x"),
// and follow symbolic links. The file manager carries no state here, so it is
// not a parameter: the operations are free functions.
//
// The raw operations below take full names ("user.…") and answer 0 or the
// errno of the failure; a file system without extended attributes answers
// ENOTSUP.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

namespace varno {

// Name (without "user.") -> value string for every attribute that reads as
// text; an empty map (nil) when there is none, or for a null or empty path.
QVariantMap extendedAttributesAtPath(const QString& path);
// The value, or a null string; null for a null or empty name or path.
QString extendedAttributeNamed(const QString& name, const QString& path);
// Writes value; a null or empty value removes the attribute, which answers
// false when there was none. False for a null or empty name or path.
bool setExtendedAttribute(const QString& value, const QString& name, const QString& path);

// Raw access. followLinks false acts on a symbolic link itself (Linux keeps
// no user attributes on links). value may be null for a size-only query.
int readExtendedAttribute(const QString& path, const char* fullName, bool followLinks,
                          QByteArray* value);
int writeExtendedAttribute(const QString& path, const char* fullName, const QByteArray& value,
                           bool followLinks = true);
int removeExtendedAttribute(const QString& path, const char* fullName, bool followLinks = true);
// The full names of the path's attributes, in the file system's order.
int listExtendedAttributes(const QString& path, bool followLinks, QList<QByteArray>* names);
// Copies every "user." attribute of the open file fromFd to toFd; 0, or the
// first failure (ENOTSUP on the target only when there was something to copy).
int copyUserExtendedAttributes(int fromFd, int toFd);

} // namespace varno
