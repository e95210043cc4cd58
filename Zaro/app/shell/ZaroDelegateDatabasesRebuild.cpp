// Rebuilding a database: its contents are exported into the package's
// folder "Rebuild", its files backed up into "Backup", a new database is
// made in the package and the contents are imported back. What users keep
// is never thrown away on a failure: the exported copy and the former files
// (set aside in "Replaced") are removed only once the import worked.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/files/NumberedBackups.h"
#include "Zaro/gui/KBase2GUI.h"
#include "Zaro/gui/LogDatasourceZaro.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/exchange/maintenance/KBase2Conversion.h"
#include "Zaro/exchange/maintenance/MaintenanceServices.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Brain.h"
#include "platform/Dates.h"
#include "platform/ExceptionBoundary.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/gui/Keys.h"
#include "platform/gui/Sheets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace {

const QString kUserKey = QStringLiteral("DatabaseUser");
const QString kPasswordKey = QStringLiteral("DatabasePassword");

QString localized(const char* text)
{
    return QCoreApplication::translate("", text);
}

void alert(const QString& title, const QString& message, const QStringList& buttons,
           platform::AlertCompletion completion = {})
{
    platform::AlertRequest request;
    request.style = platform::AlertRequest::Critical;
    request.title = title;
    request.message = message;
    request.defaultButton = buttons.value(0, localized("OK"));
    request.alternateButton = buttons.value(1);
    platform::beginAlertSheet(nullptr, request, [completion](int code) {
        if (completion) completion(code);
    });
}

void rebuildFailed(const QString& message)
{
    alert(localized("Rebuild Database"), message, {localized("OK")});
}

// What a rebuild carries from the old database to the new one. The login
// goes over in its stored form: it is never shown, logged or hashed again,
// so the user's password keeps working.
struct Carried {
    bool spotlight = false;
    QVariant user;
    QVariant password;
    QString name;
    QString comments;
    QString rootUUID;
    unsigned browserView = 0;
    unsigned sorting = 0;
    bool reverse = false;
};

Carried carry(KBase2& kbase)
{
    Carried carried;
    carried.spotlight = MaintenanceServices::shared()->spotlightEnabled(kbase);
    carried.user = kbase.settings().value(kUserKey);
    carried.password = kbase.settings().value(kPasswordKey);
    carried.name = kbase.name();
    carried.comments = kbase.comments();
    if (KRecord* root = kbase.rootGroup()) {
        carried.rootUUID = root->UUID();
        carried.browserView = root->browserView();
        carried.sorting = root->sorting();
        carried.reverse = root->reverseSorting();
    }
    return carried;
}

void giveBack(KBase2& kbase, const Carried& carried)
{
    KRecord* root = kbase.rootGroup();
    if (root && !carried.rootUUID.isEmpty()) root->setUUID(carried.rootUUID);
    kbase.setName(carried.name);
    kbase.setComments(carried.comments);
    QVariantMap& settings = kbase.settings();
    // A database read-only for damage could not store it before.
    settings.insert(QStringLiteral("LastBackup"),
                    platform::dateFromReferenceSeconds(platform::referenceSecondsNow()));
    for (const auto& [key, value] :
         {std::pair{kUserKey, carried.user}, std::pair{kPasswordKey, carried.password}}) {
        if (value.isValid())
            settings.insert(key, value);
        else
            settings.remove(key);
    }
    kbase.synchronizeSettings();
}

// The package items a new database must not find: the net files (with
// their journals). The files folder stays: a rebuild copies no files, the
// imported records take their files where the old ones had them.
QStringList replacedItems(const QString& package)
{
    QStringList names;
    const QDir dir(package);
    for (int i = 1; i <= KBase2::kNumberOfNets; ++i) {
        const QString net =
            kernel::Brain::netFileName(KBase2::netFileName(), i, KBase2::netFileExtension());
        for (const QString& name : {net, net + QStringLiteral("-journal")})
            if (QFileInfo::exists(dir.absoluteFilePath(name))) names << name;
    }
    return names;
}

// Moves them into a new folder "Replaced" (numbered when taken); *moved
// gets what went. NO (everything put back) when one cannot be moved.
bool setAside(const QString& package, const QString& folder, QStringList* moved)
{
    const QDir dir(package);
    if (!QDir().mkdir(folder)) return false;
    for (const QString& name : replacedItems(package)) {
        if (!varno::movePath(dir.absoluteFilePath(name), folder + u'/' + name)) {
            platform::log(QStringLiteral("%1 could not be set aside for the rebuild of %2.")
                              .arg(name, package));
            for (const QString& back : std::as_const(*moved))
                varno::movePath(folder + u'/' + back, dir.absoluteFilePath(back));
            varno::removeFileAtPath(folder);
            moved->clear();
            return false;
        }
        moved->append(name);
    }
    return true;
}

void putBack(const QString& package, const QString& folder, const QStringList& moved)
{
    const QDir dir(package);
    for (const QString& name : moved) {
        varno::removeFileAtPath(dir.absoluteFilePath(name));
        if (!varno::movePath(folder + u'/' + name, dir.absoluteFilePath(name)))
            platform::log(QStringLiteral("%1 could not be put back from %2.").arg(name, folder));
    }
    varno::removeEmptyDirectoryAtPath(folder);
}

// The new backup of the files as they are, keeping count older ones. The
// kernel makes the copy beside the old ones first; a package it cannot copy
// (a damaged file) is copied file by file after the rotation.
bool backUp(KBase2& kbase, int count)
{
    if (kbase.brain() && kbase.brain()->backupCopy(false, KBase2::backupFolderName(), count))
        return true;
    const QString package = kbase.resolvedPath();
    const QString backup = QDir(package).absoluteFilePath(KBase2::backupFolderName());
    if (!varno::archivePath(backup, count) || !QDir().mkpath(backup)) return false;
    for (int i = 1; i <= KBase2::kNumberOfNets; ++i) {
        const QString name =
            kernel::Brain::netFileName(KBase2::netFileName(), i, KBase2::netFileExtension());
        const QString source = QDir(package).absoluteFilePath(name);
        if (QFileInfo(source).isFile() && !varno::copyPath(source, backup + u'/' + name))
            return false;
    }
    platform::log(
        QStringLiteral("The files of %1 were copied as they are into %2.").arg(package, backup));
    return true;
}

} // namespace

void ZaroDelegate::rebuild(QObject* sender)
{
    KBase2* kbase = maintenanceKBaseOfSender(sender);
    if (!kbase || !kbase->canRebuild()) return;
    QPointer<KBase2> guard(kbase);
    const bool withSender = sender != nullptr;

    auto go = [this, guard, withSender] {
        if (!guard) return;
        if (withSender) KBase2GUI::shared().saveWindows(*guard);
        KBase2Workspace::saveWorkspace(*this, *guard);
        rebuildKBase(guard.data());
    };
    auto verifyFirst = [guard, go] {
        if (!guard || !guard->isValid()) return;
        quint32 errors = 0, checksums = 0, missing = 0;
        if (guard->verifyDatabaseErrors(&errors, &checksums, &missing, nullptr,
                                        &ZaroProgressHandler::sharedInstance())) {
            go();
            return;
        }
        alert(localized("Verification"),
              localized("Found %1 inconsistencies, %2 incorrect checksums and %3 missing files.")
                  .arg(errors)
                  .arg(checksums)
                  .arg(missing),
              {localized("OK"), localized("Cancel")}, [go](int code) {
                  if (code == platform::AlertDefaultReturn) go();
              });
    };
    if (!withSender) {
        verifyFirst();
        return;
    }
    alert(localized("Rebuild Database"),
          localized("The application will export your contents, create a backup of the database "
                    "and import the contents into a new database."),
          {localized("OK"), localized("Cancel")}, [verifyFirst](int code) {
              if (code == platform::AlertDefaultReturn) verifyFirst();
          });
}

void ZaroDelegate::rebuildKBase(KBase2* kbase)
{
    if (!kbase || !kbase->isValid()) return;
    if (!closeControllersAndPerformSelector(QStringLiteral("rebuildKBase:"), kbase)) return;

    const QString package = kbase->resolvedPath();
    const QDir dir(package);
    const QString work = dir.absoluteFilePath(kRebuildFolder);
    // A folder left by a rebuild that failed may be the only whole copy of
    // the contents: it moves out of the way, it is never emptied.
    if (QFileInfo::exists(work)) {
        const QString earlier = varno::nonExistingFilenameAtPath(work);
        if (!varno::movePath(work, earlier)) {
            platform::log(
                QStringLiteral("%1 is in the way and cannot be moved; nothing was rebuilt.")
                    .arg(work));
            platform::beep();
            return;
        }
        platform::log(
            QStringLiteral("The folder of an earlier rebuild is kept as %1.").arg(earlier));
    }
    if (!varno::createWritableTemporaryPath(work)) {
        platform::log(
            QStringLiteral("The folder %1 could not be made; nothing was rebuilt.").arg(work));
        platform::beep();
        return;
    }
    MaintenanceServices* services = MaintenanceServices::shared();
    const Carried carried = carry(*kbase);
    LogDatasourceZaro::addItemAndFlush(
        platform::localizedString("Log", QStringLiteral("Rebuilding")), QStringLiteral(""));

    // 1. The contents, as files and folders.
    KBase2Conversion::beginRebuilding(*kbase);
    const bool exported = services->exportRecords(*kbase, kbase->rootRecords(), work);
    kbase->forceFlush();
    KBase2Conversion::endRebuilding(*kbase);
    if (!exported) {
        rebuildFailed(
            localized("The contents could not be exported. The database is unchanged; "
                      "what was written is kept in the folder \"Rebuild\" of the database."));
        KBase2Workspace::restoreWorkspace(*this, *kbase);
        return;
    }

    // 2. A backup of the files as they are.
    const int archives = qBound(0, m_preferences.numberOfArchivedBackups(), 10) + 1;
    kbase->settings().insert(QStringLiteral("LastBackup"),
                             platform::dateFromReferenceSeconds(platform::referenceSecondsNow()));
    kbase->synchronizeSettings();
    if (!backUp(*kbase, archives)) {
        rebuildFailed(
            localized("The database could not be backed up. It is unchanged; the exported "
                      "contents are kept in the folder \"Rebuild\" of the database."));
        KBase2Workspace::restoreWorkspace(*this, *kbase);
        return;
    }

    // 3. A new, empty database in the package; the old files wait aside.
    kbase->closeAndInvalidateDatabase(false);
    const QString replaced =
        varno::nonExistingFilenameAtPath(dir.absoluteFilePath(kReplacedFolder));
    QStringList moved;
    bool opened = setAside(package, replaced, &moved);
    if (opened) {
        KBase2Conversion::openDatabaseAtPath(*kbase, package, false, carried.spotlight);
        opened = kbase->isValid() && !kbase->readOnly();
        if (!opened) {
            kbase->invalidate();
            putBack(package, replaced, moved);
        }
    }
    if (!opened) {
        // The old database comes back as it was.
        kbase->openDatabaseAtPath(package, nullptr, false, false, false);
        if (kbase->isValid()) kbase->didAuthenticate(KBase2::kActionOpen);
        rebuildFailed(
            localized("A new database could not be created. The old one is unchanged; the "
                      "exported contents are kept in the folder \"Rebuild\" of the database."));
        if (kbase->isValid()) KBase2Workspace::restoreWorkspace(*this, *kbase);
        return;
    }
    giveBack(*kbase, carried);

    // 4. The contents come back.
    const bool imported =
        KBase2Conversion::openExportedFilesAtPath(*kbase, work, KBase2Conversion::kReasonRebuilt);
    if (KRecord* root = kbase->rootGroup()) {
        root->setBrowserView(carried.browserView);
        root->setSorting(carried.sorting, carried.reverse);
    }
    kbase->forceFlush();
    kbase->didAuthenticate(KBase2::kActionRebuilt);
    if (imported) {
        const QString title = localized("Removing temporary files...");
        ZaroProgressHandler::removeFileAtPath(work, title);
        ZaroProgressHandler::removeFileAtPath(replaced, title);
    } else {
        rebuildFailed(
            localized("The contents could not all be imported into the new database. The "
                      "exported contents are kept in the folder \"Rebuild\" and the former "
                      "files in the folder \"%1\" of the database.")
                .arg(QFileInfo(replaced).fileName()));
    }
    KBase2Workspace::restoreWorkspace(*this, *kbase);
}
