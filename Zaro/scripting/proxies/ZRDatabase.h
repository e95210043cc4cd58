#pragma once
// ZRDatabase: how scripts and plug-ins hold an open database: its database
// ID only, resolved again on every access. Main thread only.

#include "Zaro/scripting/proxies/ScriptValues.h"

#include <QtCore/QDataStream>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QSet>
#include <QtCore/QVariant>

#include <optional>

class KBase2;
class KRecord;

class ZRDatabase : public QObject {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID CONSTANT)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString path READ path)
    Q_PROPERTY(QString comment READ comment)
    Q_PROPERTY(QString UUID READ UUID)
    Q_PROPERTY(QDateTime dateOpened READ dateOpened)
    Q_PROPERTY(bool isReadOnly READ isReadOnly)
    Q_PROPERTY(bool isShared READ isShared)
    Q_PROPERTY(bool isLocked READ isLocked)
    Q_PROPERTY(QVariant tagStrings READ tagStrings)

public:
    static constexpr quint32 kTypeCode = 0x5A526B62; // "ZRkb"
    static constexpr quint32 kNotFound = 2147483647;

    explicit ZRDatabase(quint32 dbID = 0);
    ~ZRDatabase() override;
    static ZRDatabasePtr databaseWithID(quint32 dbID);
    // Null for a null database.
    static ZRDatabasePtr databaseWithKBase(KBase2* kbase);
    ZRDatabasePtr copy() const;

    quint32 dbID() const { return _dbID; }
    int ID() const { return int(_dbID); }
    quint32 typeCode() const { return kTypeCode; }
    // "Database <ID> (<name>)".
    QString description() const;

    KBase2* kbase() const;
    KBase2* writableKBase() const;

    // --- Properties (the closed value when the database is closed) -------------
    QString name() const;
    QString path() const;
    QString comment() const;
    QString UUID() const;
    QDateTime dateOpened() const;
    bool isReadOnly() const;
    bool isShared() const;
    bool isLocked() const;
    QVariant tagStrings() const; // QStringList or null
    ZRRecordPtr root() const;
    ZRRecordPtr incomingGroup() const;
    ZRRecordPtr trashGroup() const;
    ZRRecordPtr tagsGroup() const;
    ZRRecordPtr currentGroup() const;

    // --- Elements --------------------------------------------------------------
    ZRRecordList tags() const;
    ZRRecordList parents() const;
    ZRRecordList contents() const;
    ZRRecordList records() const;
    ZRRecordPtr valueInTagsWithUniqueID(int ID) const;
    ZRRecordPtr valueInParentsWithUniqueID(int ID) const;
    ZRRecordPtr valueInContentsWithUniqueID(int ID) const;

    // --- Operations --------------------------------------------------------------
    Q_INVOKABLE void lock() const;
    Q_INVOKABLE void unlock() const;
    // The per-database settings ("Settings.plist") plug-ins keep entries in.
    // The login and the host mark are never read or written this way (a
    // script must not see the password hash or drop the login); such a key
    // is logged and answers null.
    Q_INVOKABLE QVariant propertyForKey(const QVariant& key) const;
    Q_INVOKABLE void setProperty(const QVariant& value, const QVariant& key) const;
    static bool isProtectedSettingsKey(const QString& key);

    // Setters (nothing for a closed database, a null or non-string value).
    Q_INVOKABLE void setName(const QVariant& value) const;
    Q_INVOKABLE void setComment(const QVariant& value) const;

    // The group tree from the root group; empty when the database is closed.
    QVariantMap treeOfGroups() const;

    // --- Class operations ----------------------------------------------------
    static ZRDatabaseList databases();
    static ZRDatabaseList sharedDatabases();
    static ZRDatabasePtr currentDatabase();
    static ZRDatabasePtr getDatabaseAtIndex(quint32 index);
    static quint32 indexOfDatabaseWithID(quint32 dbID);
    // Where a creating command puts its record: destination null the
    // incoming group of the current database, else the proxy's group; a
    // read-only or missing database, or no group, fails with "<command>:
    // Invalid destination '<destination>'." (both outs null).
    static bool getKBase(KBase2** kbase, KRecord** group, const QVariant& destination,
                         const QString& command);

    // --- Synchronisation between databases (defined in Zaro/exchange/legacy,
    // library zarolegacy) ----------------------------------------------------------
    // The UUIDs of all records that have one; nullopt without database.
    std::optional<QSet<QString>> UUIDs() const;
    // The records of those UUIDs in the given order, unknown ones skipped;
    // empty when none is found or the database is gone.
    ZRRecordList recordsForUUIDs(const QStringList& UUIDs) const;
    // The records of the class relative to date (empty for a null date or
    // no database): added (addition >= date), modified (content, modified
    // since, added before), changed (changed since, added before, and no
    // content or not modified since). The root, trash and tags groups are
    // the database's own and never counted.
    ZRRecordList recordsAddedSince(const QDateTime& date) const;
    ZRRecordList recordsModifiedSince(const QDateTime& date) const;
    ZRRecordList recordsChangedSince(const QDateTime& date) const;
    ZRRecordList recordsSinceDate(const QDateTime& date, bool (*handler)(KRecord*, double)) const;
    // The database keeps no log of deletions: always nullopt.
    std::optional<QStringList> UUIDsOfRecordsDeletedSince(const QDateTime& date) const;
    // Windows' state saved, GUI and brain locked; and undone with a flush.
    void beginSynchronization() const;
    void endSynchronization() const;
    // A new record from the file with the storage record, in the parents;
    // null unless the storage record is non-empty, the database writable,
    // parents given and the file there.
    ZRRecordPtr addFile(const QString& path, const ZRRecordList& parents,
                        const QVariantMap& storage) const;
    // A new group from the storage record, moved to the parents when given.
    ZRRecordPtr addNodeToParents(const ZRRecordList& parents, const QVariantMap& storage) const;
    // --- End of synchronisation.

private:
    const quint32 _dbID;
};

QDataStream& operator<<(QDataStream& stream, const ZRDatabase& database);
ZRDatabasePtr readDatabaseProxy(QDataStream& stream);
QVariantList scriptValues(const ZRDatabaseList& databases);
