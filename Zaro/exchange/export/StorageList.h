#pragma once
// The storage list "Kelvaro_storage" of an exported folder: one binary
// property list whose root maps each exported item's file name to its
// record's storage dictionary (KRecord::_createStorage). Export writes it,
// import reads it back (StorageImport) so that titles, flags, identities and
// replicants survive the trip through the file system.

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

class StorageList {
public:
    static inline const QString kFileName = QStringLiteral("Kelvaro_storage");

    // The folder's list; nullopt when the file is missing, unreadable or no
    // dictionary (logged unless it is missing).
    static std::optional<QVariantMap> storageInDirectory(const QString& folder);
    // The entry of the path's last component in the list of its folder.
    static std::optional<QVariantMap> storageForPath(const QString& path);
    // The entry stored under name, else under its composed (NFC) form;
    // nullopt when there is none or it is no dictionary.
    static std::optional<QVariantMap> storageForLastPathComponent(const QVariantMap& storage,
                                                                  const QString& name);
    // The entry's "title" (null when it has none).
    static QString storedTitle(const QVariantMap& entry);

    // Writes the list as a binary property list into the folder, replacing
    // one that is there. NO (with error filled and a log line) when it
    // cannot be serialised or written.
    static bool writeStorageInDirectory(const QVariantMap& storage, const QString& folder,
                                        QString* error = nullptr);

    // Whether the import skips a file of this name (the list itself, in any
    // case, and hidden names).
    static bool isReservedName(const QString& name);
};
