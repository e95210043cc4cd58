#pragma once
// The maintenance commands the backup plug-in runs on a database, through
// the application object; tests put their own in place.

#include <QtCore/QString>

class ZRDatabase;

class DatabaseMaintenance {
public:
    virtual ~DatabaseMaintenance();
    // The number of problems found (0: sound).
    virtual quint32 verifyDatabase(ZRDatabase* database);
    virtual bool optimizeDatabase(ZRDatabase* database);
    virtual bool compressDatabase(ZRDatabase* database, const QString& path);

    static DatabaseMaintenance& shared();
    // Not owned; null puts the application's commands back.
    static void setShared(DatabaseMaintenance* maintenance);
};
