/*
 * Fills an open database from an exported folder, and opens a package into an existing database
 * object. The import checks the database and the folder before it changes anything, then passes
 * the folder's paths and storage list to the maintenance services in rebuilding mode. Flushing
 * belongs to that mode; re-initialising plug-ins and rewriting metadata files come after it has
 * ended.
 */
#include "Zaro/exchange/maintenance/KBase2Conversion.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Zaro/gui/LogDatasourceZaro.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/exchange/maintenance/MaintenanceServices.h"
#include "platform/Localization.h"
#include "platform/Log.h"

#include <QtCore/QFileInfo>

// The stream goes off before the flag is set, and endRebuilding undoes the two in reverse, so this
// pair does not enable the stream while the flag is still set.
void KBase2Conversion::beginRebuilding(KBase2& kbase)
{
    KBaseServices::shared()->disableStream(kbase);
    kbase.setRebuilding(true);
}

void KBase2Conversion::endRebuilding(KBase2& kbase)
{
    kbase.setRebuilding(false);
    KBaseServices::shared()->enableStream(kbase);
}

bool KBase2Conversion::openExportedFilesAtPath(KBase2& kbase, const QString& folder, int reason)
{
    if (!kbase.isValid() || kbase.readOnly()) {
        platform::log(
            QStringLiteral("%1 cannot be filled from %2: it is %3.")
                .arg(kbase.isValid() ? kbase.path() : QStringLiteral("A database"), folder,
                     kbase.isValid() ? QStringLiteral("read-only") : QStringLiteral("not open")));
        return false;
    }
    bool isFolder = false;
    // An existing path is not enough: a plain file is refused too, because fileExistsAtPath
    // reports the kind through isFolder.
    if (folder.isEmpty() || !varno::fileExistsAtPath(folder, &isFolder) || !isFolder) {
        platform::log(QStringLiteral("There is no exported folder at %1.").arg(folder));
        return false;
    }
    MaintenanceServices* services = MaintenanceServices::shared();
    beginRebuilding(kbase);
    MaintenanceImport request;
    request.paths = varno::directoryContentsAtPath(folder, true, false);
    request.storage = services->storageInDirectory(folder);
    request.group = kbase.rootGroup();
    request.whatFiles = services->whatFilesToImport();
    request.progress = &ZaroProgressHandler::sharedInstance();
    const bool imported = services->importPaths(kbase, request);
    // Flushes after a failed import too. The two results are kept apart so that each failure gets
    // its own log line and either one makes the answer false.
    const bool flushed = kbase.forceFlush();
    // No return lies between beginRebuilding and here, so the mode also ends after a failed import
    // or flush.
    endRebuilding(kbase);
    if (!imported)
        platform::log(
            QStringLiteral("The exported contents in %1 could not all be imported into %2.")
                .arg(folder, kbase.path()));
    if (!flushed)
        platform::log(
            QStringLiteral("%1 could not be written after the import.").arg(kbase.path()));
    LogDatasourceZaro::addItemAndFlush(platform::localizedString("Log", QStringLiteral("Done")),
                                       QString());
    services->reinitializePlugins(kbase, reason);
    services->writeAllMetaDataFiles(kbase, true);
    return imported && flushed;
}

bool KBase2Conversion::openDatabaseAtPath(KBase2& kbase, const QString& path,
                                          bool createDefaultItems, bool spotlightEnabled)
{
    kbase.invalidate();
    kbase.openDatabaseAtPath(path, nullptr, false, createDefaultItems, false);
    // The open reports nothing here, so validity decides whether there is a database to set the
    // switch on.
    if (kbase.isValid())
        MaintenanceServices::shared()->setSpotlightEnabled(kbase, spotlightEnabled);
    return true;
}
