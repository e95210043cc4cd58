// The delegate's side of opening a database and of the Tools menu's
// maintenance commands: verify and repair, optimise, restore a backup (the
// rebuild is in ZaroDelegateDatabasesRebuild.cpp).

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/files/NumberedBackups.h"
#include "Zaro/gui/KBase2GUI.h"
#include "Zaro/gui/SelectionObserver.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/exchange/maintenance/MaintenanceServices.h"
#include "Zaro/exchange/maintenance/SelectBackup.h"
#include "Zaro/windows/ZaroWindow.h"
#include "frameworks/kernel/Brain.h"
#include "platform/ExceptionBoundary.h"
#include "platform/Log.h"
#include "platform/gui/Sheets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

namespace {

// When no translation is installed for a text, Qt returns the text itself, so the placeholders
// such as %1 that callers fill with arg() survive either way.
QString localized(const char* text)
{
    return QCoreApplication::translate("", text);
}

// Shows an alert sheet that belongs to no window. The caller's code runs on from here, so whatever
// depends on the user's answer has to go into the completion.
void runAlert(platform::AlertRequest::Style style, const QString& title, const QString& message,
              const QString& defaultButton = QString(), const QString& alternateButton = QString(),
              platform::AlertCompletion completion = {})
{
    platform::AlertRequest request;
    request.style = style;
    request.title = title;
    request.message = message;
    // An empty default button becomes OK, so a plain notice needs only a style, a title and a
    // message. An empty alternate button is handed on as it is.
    request.defaultButton = defaultButton.isEmpty() ? localized("OK") : defaultButton;
    request.alternateButton = alternateButton;
    platform::beginAlertSheet(nullptr, request, [completion](int code) {
        // The completion is optional, and notices such as restoreFailed() pass none, so it is
        // tested before the call.
        if (completion) completion(code);
    });
}

void restoreFailed()
{
    runAlert(platform::AlertRequest::Critical, localized("Restore Backup"),
             localized("Switching to backup of database failed."));
}

// The net files of the package that are there.
QStringList existingNetFiles(const QString& package)
{
    QStringList names;
    // Nets are numbered from 1 up to and including kNumberOfNets. A missing number is skipped and
    // does not end the search, so a package with gaps still yields all the files it has.
    for (int i = 1; i <= KBase2::kNumberOfNets; ++i) {
        const QString name =
            kernel::Brain::netFileName(KBase2::netFileName(), i, KBase2::netFileExtension());
        if (QFileInfo(QDir(package).absoluteFilePath(name)).isFile()) names << name;
    }
    return names;
}

// Copies the package's net files, as they are, into a new folder "Damaged"
// (numbered when taken), so that a restore never leaves the user without
// them. YES when they are all there (or there were none).
bool keepNetFilesAside(const QString& package, QString* aside)
{
    const QStringList names = existingNetFiles(package);
    // With nothing to keep, no folder is made and aside stays empty. switchToBackup() reads that
    // emptiness as "there is no folder to remove or report".
    if (names.isEmpty()) return true;
    const QString folder = varno::nonExistingFilenameAtPath(
        QDir(package).absoluteFilePath(ZaroDelegate::kDamagedFolder));
    // mkdir creates just the last part of the path, so the package folder itself must already
    // exist.
    if (!QDir().mkdir(folder)) {
        platform::log(QStringLiteral("The folder %1 could not be made.").arg(folder));
        return false;
    }
    for (const QString& name : names) {
        if (!varno::copyPath(QDir(package).absoluteFilePath(name), folder + u'/' + name)) {
            platform::log(QStringLiteral("%1 could not be kept in %2; nothing is switched.")
                              .arg(name, folder));
            // One failed copy drops the whole folder, including the copies already made. If the
            // third of five files fails, the two before it go too, so a folder that remains holds
            // the full set.
            varno::removeFileAtPath(folder);
            return false;
        }
    }
    if (aside) *aside = folder;
    return true;
}

// Switches the package, which nobody has open, to its backup folder; the
// files it had are kept aside first. NO (logged) when nothing was switched.
bool switchToBackup(const QString& package, const QString& folder)
{
    QString aside;
    // The copies come before the switch because the switch works on these same net files. If they
    // cannot be kept, the package is left untouched.
    if (!keepNetFilesAside(package, &aside)) return false;
    if (!kernel::Brain::switchDirectory(package, KBase2::netFileName(), KBase2::netFileExtension(),
                                        KBase2::kNumberOfNets, folder)) {
        if (!aside.isEmpty()) varno::removeFileAtPath(aside);
        return false;
    }
    if (!aside.isEmpty())
        platform::log(QStringLiteral("%1 was switched to %2; its former files are kept in %3.")
                          .arg(package, folder, aside));
    return true;
}

} // namespace

// --- Opening ---------------------------------------------------------------------------------

QString ZaroDelegate::recoveryActionForOpenResult(int code)
{
    // The two codes that ask for a follow-up become selector strings that performRecoveryAction()
    // understands. Every other code gives an empty string, which says nothing about whether the
    // opening succeeded.
    switch (code) {
    case KBase2::OpenedForRebuild:
        return QStringLiteral("rebuild:");
    case KBase2::OpenedForBackup:
        return QStringLiteral("restoreBackup:");
    default:
        return QString();
    }
}

// Opens the database and translates the result code into a recovery action. The caller has to ask
// the database itself whether it is valid.
QString ZaroDelegate::openKBase(KBase2& kbase, const QString& path, ProgressHandler* progress,
                                bool chooseActionAfterFailure, bool createDefaultItems,
                                bool enableSpotlight)
{
    return recoveryActionForOpenResult(kbase.openDatabaseAtPath(
        path, progress, chooseActionAfterFailure, createDefaultItems, enableSpotlight));
}

// Opens a database under the shared progress display and hands its ownership to the caller. The
// object comes back even when opening failed, so callers must check isValid() before using it.
std::unique_ptr<KBase2> ZaroDelegate::_openDatabaseAtPath(const QString& path, QString* action,
                                                          bool createDefaultItems,
                                                          bool enableSpotlight)
{
    std::unique_ptr<KBase2> kbase = KBase2::KBase();
    ZaroProgressHandler& progress = ZaroProgressHandler::sharedInstance();
    progress.beginProgress(QFileInfo(QDir::cleanPath(path)).fileName(), 10, false, true, false);
    progress.setInfo(localized("Initializing & Verifying..."));
    // Passing action also switches on the choice of a recovery step after a failure. A caller that
    // passes null, as restoreKBase() does, gets neither the choice nor the answer.
    const QString chosen =
        openKBase(*kbase, path, &progress, action != nullptr, createDefaultItems, enableSpotlight);
    progress.endProgress();
    if (action) *action = chosen;
    return kbase;
}

void ZaroDelegate::performRecoveryAction(const QString& action)
{
    // The delegate passes itself as the sender, which makes maintenanceKBaseOfSender() skip the
    // sender lookup and fall back to the current or the default database.
    if (action == QLatin1String("rebuild:"))
        rebuild(this);
    else if (action == QLatin1String("restoreBackup:"))
        restoreBackup(this);
    else if (!action.isEmpty())
        platform::log(QStringLiteral("Unknown recovery action %1.").arg(action));
}

// Finds the database a maintenance command is meant for: the sender itself, then the one belonging
// to the sender, then the current one, and last the default one if it is still valid. The result
// can be null, and callers then do nothing.
KBase2* ZaroDelegate::maintenanceKBaseOfSender(QObject* sender) const
{
    if (auto* kbase = dynamic_cast<KBase2*>(sender)) return kbase;
    if (sender && sender != this)
        if (KBase2* kbase = getKBaseOfSender(sender)) return kbase;
    if (KBase2* current = KBase2::currentKBase()) return current;
    return m_defaultKBase && m_defaultKBase->isValid() ? m_defaultKBase : nullptr;
}

// Takes ownership of a reopened database and returns a plain pointer to it. When the old one was
// the default, the new one takes over that role; otherwise it just joins the maintained databases.
KBase2* ZaroDelegate::adoptReopenedKBase(KBase2* old, std::unique_ptr<KBase2> fresh)
{
    // The pointer is taken first because fresh is empty once it has been moved.
    KBase2* opened = fresh.get();
    if (old && old == m_defaultKBase) {
        // The old object is moved to the maintained list and not destroyed, because assigning the
        // new one to m_ownedDefaultKBase would delete it while restoreKBase() and others may still
        // hold plain pointers to it.
        if (m_ownedDefaultKBase.get() == old)
            m_maintainedKBases.push_back(std::move(m_ownedDefaultKBase));
        m_ownedDefaultKBase = std::move(fresh);
        m_defaultKBase = opened;
    } else {
        m_maintainedKBases.push_back(std::move(fresh));
    }
    return opened;
}

// --- Closing a database's windows ------------------------------------------------------------

void ZaroDelegate::performAfterClosing(const QString& selector, KBase2* kbase)
{
    // The two maintenance steps are called directly and start again from their beginning,
    // including the closing of windows. Other selectors go through the action router.
    if (selector == QLatin1String("restoreKBase:"))
        restoreKBase(kbase);
    else if (selector == QLatin1String("rebuildKBase:"))
        rebuildKBase(kbase);
    else
        platform::ActionRouter::shared().sendAction(selector, this, kbase);
}

// Closes all windows of the database and drops references to it. False means that a window is
// still waiting for the user: the caller must return at once, since the selector is performed
// again after that window has closed. An operation may therefore start several times, and must do
// nothing irreversible before this returns true.
bool ZaroDelegate::closeControllersAndPerformSelector(const QString& selector, KBase2* kbase)
{
    const QList<ZaroWindow*> windows = controllers();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (KBaseWindow* window = WindowRegistry::kbaseWindow(*it))
            window->leaveFullScreenViewIfNecessary();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        KBaseWindow* window = WindowRegistry::kbaseWindow(*it);
        if (!window || window->kbase() != kbase || (*it)->isWindowClosed()) continue;
        // A window that must ask the user first runs the operation again
        // once it has closed; phase two then finds it gone.
        QPointer<KBase2> guard(kbase);
        const bool closed = window->closeAndPerform([this, selector, guard](bool done) {
            if (!done || !guard) return;
            // The zero timer lets the window finish its closing before the operation starts again
            // from the event loop. The database could be deleted in between, so the guard is
            // tested a second time.
            QTimer::singleShot(0, this, [this, selector, guard] {
                if (guard) performAfterClosing(selector, guard.data());
            });
        });
        if (!closed) return false;
    }
    // Panels are closed only after every ordinary window has agreed, so a refused close leaves
    // them open.
    const QWidgetList all = QApplication::topLevelWidgets();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        KBaseWindow* window = WindowRegistry::kbaseWindow(*it);
        if (window && window->windowKind() == KBaseWindow::Kind::Panel && window->kbase() == kbase)
            (*it)->close();
    }
    // Windows that stay open, for instance those of other databases, are told to let go of this
    // one before the caller closes it.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* zaro = qobject_cast<ZaroWindow*>(widget)) zaro->invalidateKBase(kbase);
    if (kbase && m_hooks.invalidateKBaseInPanels) m_hooks.invalidateKBaseInPanels(*kbase);
    SelectionObserver::sharedObserver().update(nullptr);
    return true;
}

// --- Restoring a backup -----------------------------------------------------------------------

void ZaroDelegate::restoreBackup(QObject* sender)
{
    KBase2* kbase = maintenanceKBaseOfSender(sender);
    if (!kbase) return;
    const QString choice = SelectBackup::selectBackup(sender, kbase);
    if (choice.isEmpty()) return;
    // The workspace is saved while the windows are still open, since restoreKBase() closes them
    // and later restores the workspace into the reopened database.
    KBase2Workspace::saveWorkspace(*this, *kbase);
    // The choice is stored in the database because restoreKBase() may run again later from a
    // window's closing, with nothing but the database to go by.
    kbase->setBackupFolder(choice);
    restoreKBase(kbase);
}

void ZaroDelegate::restoreKBase(KBase2* kbase)
{
    if (!kbase || kbase->backupFolder().isEmpty()) return;
    if (!closeControllersAndPerformSelector(QStringLiteral("restoreKBase:"), kbase)) return;

    const QString folder = kbase->backupFolder();
    // This is checked while the database is still open, so a backup that cannot be used is refused
    // before anything is shut down.
    if (!kbase->brain() || !kbase->brain()->canSwitchToBackupInFolder(folder)) {
        platform::log(
            QStringLiteral("%1 cannot switch to the backup %2.").arg(kbase->path(), folder));
        restoreFailed();
        return;
    }
    // The path is read before closing, as both the switch and the reopening need it afterwards.
    const QString package = kbase->resolvedPath();
    // The announcement has to precede the closing, so that it is made while the database is still
    // usable.
    kbase->willCloseDatabase(KBase2::kCloseBeforeRestore);
    kbase->closeAndInvalidateDatabase(true);

    // The files the database had stay readable beside the package's files
    // whatever the switch does.
    if (!switchToBackup(package, folder)) {
        restoreFailed();
        return;
    }

    std::unique_ptr<KBase2> fresh = _openDatabaseAtPath(package, nullptr, false, false);
    if (!fresh || !fresh->isValid()) {
        restoreFailed();
        return;
    }
    if (fresh->initialErrors() == 0 && !fresh->authenticate()) {
        fresh->invalidate();
        restoreFailed();
        return;
    }
    KBase2* opened = adoptReopenedKBase(kbase, std::move(fresh));
    // From here on only opened may be used: fresh was moved, and kbase is the closed object.
    opened->didAuthenticate(KBase2::kActionRestored);
    KBase2Workspace::restoreWorkspace(*this, *opened);
    // Plugins come last, when the database is already adopted and its workspace restored. An
    // exception from the hook is logged and does not undo the restore.
    if (m_hooks.plugins.reinitialize)
        platform::catchAndLog(QStringLiteral("reinitialize:"), QStringLiteral("ZaroDelegate"), [&] {
            m_hooks.plugins.reinitialize(*opened, KBase2::kActionRestored);
        });
}

bool ZaroDelegate::restoreDefaultDatabaseBackup(const QString& backup)
{
    // switchToBackup() needs a package that nobody has open, so this works only while no database
    // exists at all, as at startup.
    if (backup.isEmpty() || KBase2::numberOfKBases() > 0) return false;
    const QString package = defaultDatabasePath();
    if (!switchToBackup(package, backup)) {
        restoreFailed();
        return false;
    }
    return startWithDatabaseAt(package, KBase2::kActionRestored);
}

// --- Verify and repair, optimise ------------------------------------------------------------

void ZaroDelegate::verify(QObject* sender)
{
    KBase2* kbase = maintenanceKBaseOfSender(sender);
    if (!kbase || !kbase->canRepair()) return;
    ZaroProgressHandler& progress = ZaroProgressHandler::sharedInstance();
    quint32 errors = 0, checksums = 0, missing = 0;
    QStringList orphaned;
    // True means that nothing was found. Otherwise the counts and the list of orphaned files are
    // filled in for the message and the repair.
    if (kbase->verifyDatabaseErrors(&errors, &checksums, &missing, &orphaned, &progress)) {
        runAlert(platform::AlertRequest::Informational, localized("Verification"),
                 localized("No errors found."));
        return;
    }
    const QString message =
        localized(
            "Found %1 inconsistencies, %2 incorrect checksums, %3 missing and %4 orphaned files.")
            .arg(errors)
            .arg(checksums)
            .arg(missing)
            .arg(orphaned.size());
    // Missing files cannot be brought back by a repair.
    if (errors + checksums + quint32(orphaned.size()) == 0) {
        // With 0 inconsistencies, 0 wrong checksums, 3 missing and 0 orphaned files the sum is 0,
        // so the user gets the message with a plain OK and no Repair button.
        runAlert(platform::AlertRequest::Critical, localized("Verification"), message);
        return;
    }
    // The answer arrives after this method has returned, and the database may have been deleted or
    // closed by then. The guard covers the first case and isValid() the second.
    QPointer<KBase2> guard(kbase);
    runAlert(platform::AlertRequest::Critical, localized("Verification"), message,
             localized("Repair"), localized("Ignore"),
             [guard, orphaned, missing, checksums](int code) {
                 if (code != platform::AlertDefaultReturn || !guard || !guard->isValid()) return;
                 ZaroProgressHandler& handler = ZaroProgressHandler::sharedInstance();
                 const quint32 left = guard->repairDatabaseAndAddOrphanedFiles(orphaned, &handler);
                 KBase2GUI::shared().invalidateWindows(*guard);
                 const quint32 remaining = missing + checksums + left;
                 if (remaining != 0)
                     runAlert(platform::AlertRequest::Critical, localized("Reparation failed"),
                              localized("%1 errors left.").arg(remaining));
                 else
                     runAlert(platform::AlertRequest::Critical, localized("Reparation successful"),
                              localized("No more errors found."));
             });
}

void ZaroDelegate::compress(QObject* sender)
{
    KBase2* kbase = maintenanceKBaseOfSender(sender);
    if (!kbase || kbase->readOnly()) return;
    ZaroProgressHandler& progress = ZaroProgressHandler::sharedInstance();
    const QString title = localized("Optimizing data...");
    progress.beginProgress(title, -1, false, true, false);
    progress.setInfoForKBase(kbase);
    // The data in memory is verified first, because optimising would write inconsistencies into
    // the database files.
    const quint32 inconsistencies = kbase->verifyDatabaseBeforeOptimizing();
    if (inconsistencies != 0) {
        // The progress display must be ended on this early way out too, and before the alert
        // appears.
        progress.endProgress();
        runAlert(platform::AlertRequest::Critical, localized("Verification"),
                 localized("Found %1 inconsistencies in memory, update of database files "
                           "disabled.\n Try \"Verify & Repair\" or restart the application!")
                     .arg(inconsistencies));
        return;
    }
    // The same display goes on with ten steps now that the check has passed, so a single
    // endProgress() at the end is enough.
    progress.resetProgress(title, 10, false);
    progress.setInfoForKBase(kbase);
    KBase2GUI::shared().saveBrowsers(*kbase);
    // A failure is only logged, so the method still reaches endProgress().
    if (!kbase->optimizeDatabase(&progress))
        platform::log(QStringLiteral("%1 could not be optimised.").arg(kbase->path()));
    progress.endProgress();
}
