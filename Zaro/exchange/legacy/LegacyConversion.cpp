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

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace {

QString localized(const char* text)
{
    return platform::localizedString("", QString::fromUtf8(text));
}

// Where the new package is made: beside its place, under a hidden name,
// so that a conversion that is killed leaves nothing half made where the
// database belongs, and the next one starts afresh.
QString scratchPackageFor(const QString& newPath)
{
    const QFileInfo info(newPath);
    return varno::stringByAppendingPathComponent(
        info.absolutePath(), QLatin1Char('.') + info.fileName() + QStringLiteral(".converting"));
}

// Moves the finished package's entries into place, the first net file last:
// until it stands there the place holds no database, and the conversion is
// offered again. An entry of the same name already there (the rest of an
// older conversion that was cut short) goes into the user's Trash first.
bool movePackageIntoPlace(const QString& scratch, const QString& newPath)
{
    const QString firstNet =
        KBase2::netFileName() + QStringLiteral("-1.") + KBase2::netFileExtension();
    if (!QFileInfo::exists(newPath)) return varno::movePath(scratch, newPath);
    if (QFileInfo::exists(varno::stringByAppendingPathComponent(newPath, firstNet))) {
        platform::log(QStringLiteral("%1 holds a database already.").arg(newPath));
        return false;
    }
    QStringList entries =
        QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.removeAll(firstNet);
    entries.append(firstNet);
    for (const QString& entry : std::as_const(entries)) {
        const QString from = varno::stringByAppendingPathComponent(scratch, entry);
        const QString to = varno::stringByAppendingPathComponent(newPath, entry);
        if (!QFileInfo::exists(from)) continue;
        if ((QFileInfo::exists(to) || QFileInfo(to).isSymLink()) && !KBase2::recycleFile(to))
            return false;
        if (!varno::movePath(from, to)) return false;
    }
    varno::removeFileAtPath(scratch);
    return true;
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
            const QString scratch = scratchPackageFor(newPath);
            // What a conversion that was cut short left there goes first.
            if (QFileInfo::exists(scratch)) varno::removeFileAtPath(scratch);
            KBase2Conversion::openDatabaseAtPath(kbase, scratch, true, spotlight);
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
                if (converted && !kbase.forceFlush()) converted = false;
                if (!converted) result.error = localized("Its records could not be imported.");
                kbase.closeAndInvalidateDatabase(false);
                // The whole package into place; then it is opened there.
                if (converted && !movePackageIntoPlace(scratch, newPath)) {
                    converted = false;
                    result.error = localized("The new database cannot be put in place.");
                }
                if (converted) {
                    KBase2Conversion::openDatabaseAtPath(kbase, newPath, false, spotlight);
                    if (!kbase.isValid()) {
                        converted = false;
                        result.error = localized("The new database cannot be opened.");
                    }
                }
                // Only what this conversion made goes; the old package
                // still holds everything for the next try.
                if (QFileInfo::exists(scratch)) varno::removeFileAtPath(scratch);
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
