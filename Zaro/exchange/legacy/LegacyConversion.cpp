#include "Zaro/exchange/legacy/LegacyConversion.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/Paths.h"
#include "Zaro/gui/LogDatasourceZaro.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/exchange/legacy/KBase1.h"
#include "Zaro/exchange/maintenance/KBase2Conversion.h"
#include "Zaro/record/KRecord.h"
#include "platform/Localization.h"
#include "platform/Log.h"

#include <QtCore/QFileInfo>

namespace {

QString localized(const char* text)
{
    return platform::localizedString("", QString::fromUtf8(text));
}

} // namespace

bool LegacyConversion::convertAndOpenDatabaseAtPath(KBase2& kbase, const QString& oldPath,
                                                    const QString& newPath, Report* report)
{
    Report dummy;
    Report& result = report ? *report : dummy;
    result = Report();
    const auto fail = [&](const QString& error) {
        result.error = error;
        platform::log(
            QStringLiteral("The older database %1 was not converted: %2").arg(oldPath, error));
        KBaseInteraction::shared()->runCriticalAlert(
            localized("Zaro"),
            localized("The database \"%1\" could not be converted: %2\n\nIt was left as it "
                      "was.")
                .arg(QFileInfo(oldPath).fileName(), error),
            {localized("OK")});
        return false;
    };

    KBase1 reader;
    // Inside the old package, but no part of its database; a package on a
    // read-only volume cannot be converted and fails here, before anything
    // is read.
    const QString temporary =
        varno::stringByAppendingPathComponent(oldPath, QStringLiteral("Convert"));
    if (!QFileInfo(oldPath).isDir() || !varno::createWritableTemporaryPath(temporary))
        return fail(localized("Its folder cannot be written."));

    ZaroProgressHandler& progress = ZaroProgressHandler::sharedInstance();
    progress.beginProgress(QFileInfo(oldPath).fileName(), 10, false, true, true);
    progress.setInfo(localized("Initializing & Verifying..."));
    const bool opened = reader.openDatabaseAtPath(oldPath, progress.indicator());
    progress.endProgress();

    bool converted = false;
    if (opened) {
        const QString user = reader.propertyText(0);
        const QString password = reader.propertyText(1);
        const QString comments = reader.propertyText(2);
        const QString name = reader.propertyText(3);
        const bool spotlight = KBase1::spotlightEnabled();

        LogDatasourceZaro::addItem(localized("Converting"), oldPath);
        reader.exportRecordsToPath(temporary);
        result.failedRows = reader.failedRows();
        reader.closeDatabase();

        if (!newPath.isEmpty()) {
            const bool existed = QFileInfo::exists(newPath);
            KBase2Conversion::openDatabaseAtPath(kbase, newPath, true, spotlight);
            if (!kbase.isValid()) {
                result.error = localized("The new database cannot be opened.");
            } else {
                // The old password is in the clear; the new database keeps its hash.
                kbase.setName(name, comments, user.isEmpty() ? QString() : user,
                              password.isEmpty() ? QString() : password);
                KRecord* root = kbase.rootGroup();
                const qsizetype topBefore = root ? root->tableChildren().size() : 0;
                kbase.setConverting(true);
                converted = KBase2Conversion::openExportedFilesAtPath(
                    kbase, temporary, KBase2Conversion::kReasonConverted);
                kbase.setConverting(false);
                // Items the import refused are in its log; what came in
                // stands once it is on disk.
                if (!converted && kbase.isValid() && root &&
                    root->tableChildren().size() > topBefore && kbase.forceFlush()) {
                    converted = true;
                    result.incompleteImport = true;
                    platform::log(QStringLiteral("Not every item of %1 was imported into %2.")
                                      .arg(oldPath, newPath));
                }
                if (!converted) {
                    result.error = localized("Its records could not be imported.");
                    kbase.closeAndInvalidateDatabase(false);
                    // Only what this conversion made goes; the old package
                    // still holds everything for the next try.
                    if (!existed) varno::removeFileAtPath(newPath);
                }
            }
        } else {
            result.error = localized("There is no new database to convert into.");
        }
    } else {
        result.error = localized("It cannot be read.");
    }

    ZaroProgressHandler::removeFileAtPath(temporary, localized("Removing temporary files..."));
    if (!converted) return fail(result.error);
    if (!result.failedRows.isEmpty())
        platform::log(QStringLiteral("%1 records of %2 could not be converted.")
                          .arg(result.failedRows.size())
                          .arg(oldPath));
    return true;
}
