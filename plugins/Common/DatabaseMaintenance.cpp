/*
 * Forwards each maintenance command to a fresh application object, with the database wrapped as a
 * script value; a null database is passed on as an empty value. A replacement set with setShared
 * takes over for all callers of shared(), which checks it on each call, so a reference kept from
 * earlier misses the change.
 */
#include "plugins/Common/DatabaseMaintenance.h"

#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"

namespace {

DatabaseMaintenance* gMaintenance = nullptr;

QVariant proxyOf(ZRDatabase* database)
{
    return database ? zrscript::value(ZRDatabase::databaseWithKBase(database->kbase())) : QVariant();
}

} // namespace

DatabaseMaintenance::~DatabaseMaintenance() = default;

quint32 DatabaseMaintenance::verifyDatabase(ZRDatabase* database)
{
    return VarnoApplication().verifyDatabaseCmd(proxyOf(database));
}

bool DatabaseMaintenance::optimizeDatabase(ZRDatabase* database)
{
    return VarnoApplication().optimizeDatabaseCmd(proxyOf(database));
}

bool DatabaseMaintenance::compressDatabase(ZRDatabase* database, const QString& path)
{
    return VarnoApplication().compressDatabaseCmd(proxyOf(database), path);
}

DatabaseMaintenance& DatabaseMaintenance::shared()
{
    static DatabaseMaintenance commands;
    return gMaintenance ? *gMaintenance : commands;
}

void DatabaseMaintenance::setShared(DatabaseMaintenance* maintenance)
{
    gMaintenance = maintenance;
}
