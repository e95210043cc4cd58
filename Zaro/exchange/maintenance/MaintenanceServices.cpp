/*
 * Holds the fallback maintenance services and the pointer to the installed ones. The fallback
 * export and import log a line and answer false, while the search switch, metadata files and
 * plug-ins are passed on to the database or to KBaseServices. shared() looks at the pointer on
 * each call, so a change through setShared counts from the next lookup.
 */
#include "Zaro/exchange/maintenance/MaintenanceServices.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "platform/Log.h"

namespace {

// A borrowed pointer: the installed object must outlive its use here or be replaced through
// setShared before it goes.
MaintenanceServices* gShared = nullptr;

} // namespace

MaintenanceServices::~MaintenanceServices() = default;

bool MaintenanceServices::exportRecords(KBase2& kbase, const QList<KRecord*>& records,
                                        const QString& folder)
{
    platform::log(QStringLiteral("No export is installed: %1 records of %2 were not written to %3")
                      .arg(records.size())
                      .arg(kbase.path(), folder));
    return false;
}

QVariantMap MaintenanceServices::storageInDirectory(const QString&)
{
    return {};
}

bool MaintenanceServices::importPaths(KBase2& kbase, const MaintenanceImport& request)
{
    platform::log(QStringLiteral("No import is installed: %1 items were not imported into %2")
                      .arg(request.paths.size())
                      .arg(kbase.path()));
    return false;
}

bool MaintenanceServices::spotlightEnabled(KBase2& kbase)
{
    return kbase.spotlightEnabled();
}

void MaintenanceServices::setSpotlightEnabled(KBase2& kbase, bool on)
{
    kbase.setSpotlightEnabled(on);
}

void MaintenanceServices::writeAllMetaDataFiles(KBase2& kbase, bool progress)
{
    kbase.writeAllMetaDataFiles(progress);
}

void MaintenanceServices::reinitializePlugins(KBase2& kbase, int reason)
{
    KBaseServices::shared()->reinitializePluginsForKBase(kbase, reason);
}

MaintenanceServices* MaintenanceServices::shared()
{
    // Built on the first call, even if other services are installed by then.
    static MaintenanceServices defaults;
    return gShared ? gShared : &defaults;
}

void MaintenanceServices::setShared(MaintenanceServices* services)
{
    gShared = services;
}
