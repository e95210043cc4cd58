#pragma once
// The reading side of storage lists for one import: the record map (a
// stored UUID, or ID while rebuilding, to the record this import made for
// it), the group made for a folder and the finishing of every new record
// from its storage entry. The import walk makes one per call.
//
// Outside a rebuild (or a synchronisation, which runs as one) a list found
// in an imported folder is outside input: it may name titles, flags and
// labels, but not where a group points ("path", "index"), not a shared
// group to pour the folder into ("table"), and a stored UUID is never taken
// over (the record's applyStorage takes one only while rebuilding). While
// rebuilding, a stored UUID that another record holds already gives the new
// record a fresh one.

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

class KBase2;
class KRecord;

// What the reader takes from the kind decision of the import: a file's
// title and label. The defaults: the name (a file's without its
// extension) and no label.
class StorageImportServices {
public:
    virtual ~StorageImportServices();
    virtual QString importTitleForFile(const QString& path, bool isFolder);
    virtual unsigned labelForFile(const QString& path);

    static StorageImportServices* shared();
    static void setShared(StorageImportServices* services);
};

class StorageImport {
public:
    using RecordMap = QHash<QString, KRecord*>;

    explicit StorageImport(KBase2& kbase);

    // The map of this import.
    RecordMap& records() { return m_records; }
    // The entry's key: its "UUID", or its "ID" while rebuilding or without
    // a UUID; null when it has neither.
    static QString keyOfStorage(const QVariantMap& entry, bool rebuilding);

    // The record this import made for the entry already, or null.
    KRecord* _lookupRecordWithStorage(const QVariantMap* entry) const;

    struct GroupOptions {
        bool indexOnly = false;
        bool isTemplate = false;
        const QVariantMap* placeholders = nullptr;
    };
    // The group for the folder at path in parent: a group made earlier in
    // this import for the same entry is added to parent again (replicated
    // YES, the caller does not walk the folder); a shared group the entry's
    // table names is answered as it is (while rebuilding); else a new group
    // or smart group. Null when none could be made.
    KRecord* _createGroup(const QString& path, const QVariantMap* entry, KRecord* parent,
                          bool* replicated, const GroupOptions& options);
    KRecord* _createGroup(const QString& path, const QVariantMap* entry, KRecord* parent,
                          bool* replicated)
    {
        return _createGroup(path, entry, parent, replicated, GroupOptions());
    }

    // Finishes a new record made for the file or folder at path: maps it,
    // applies the entry (its thumbnail too), or without one gives it a
    // preview thumbnail and the label; a template gets its addition date as
    // its dates; outside a rebuild it takes over what parent hands down.
    void _addRecord(KRecord* record, KRecord* parent, const QString& path,
                    const QVariantMap* entry, unsigned label, bool isTemplate);

private:
    bool uuidIsTaken(const QString& uuid, const KRecord* record);

    KBase2& m_kbase;
    RecordMap m_records;
    // The UUIDs of records that were there before this import, gathered
    // once while rebuilding.
    std::optional<QSet<QString>> m_existingUUIDs;
    QSet<QString> m_assignedUUIDs;
};
