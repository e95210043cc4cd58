// The delegate without a database: the launch's login and announcement of
// the database it starts with, the way out when the default database is
// open in another copy on this computer, and the failure window with its
// ways to another database, a new one or a backup.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Zaro/app/shell/DatabaseFailureWindow.h"
#include "Zaro/app/shell/SingleInstance.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/exchange/maintenance/SelectBackup.h"
#include "frameworks/kernel/Brain.h"
#include "platform/ExceptionBoundary.h"
#include "platform/Log.h"
#include "platform/gui/Sheets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

namespace {

// Gives the program a usable database when the default one did not open, or ends this copy when
// another copy holds it. The failure window's requests for a folder go through
// openDatabaseInstead, which judges the folder, to startWithDatabaseAt, which opens the database,
// logs in and only then replaces the delegate's default. A failure on that path leaves the default
// and the window as they were, so the user can try again. The login and the closing steps are
// methods of their own, and the closing steps must follow a successful login.
QString localized(const char* text)
{
    return QCoreApplication::translate("", text);
}

// Looks only for the first net file, as a regular file; whether it can be opened shows later. An
// empty folder name would mean the current directory, so callers rule it out first.
bool holdsDatabase(const QString& folder)
{
    const QString first =
        kernel::Brain::netFileName(KBase2::netFileName(), 1, KBase2::netFileExtension());
    return QFileInfo(QDir(folder).absoluteFilePath(first)).isFile();
}

void tellUser(QWidget* window, const QString& title, const QString& message)
{
    platform::AlertRequest request;
    request.style = platform::AlertRequest::Warning;
    request.title = title;
    request.message = message;
    platform::beginAlertSheet(window, request, [](int) {});
}

} // namespace

// --- The database the program starts with ----------------------------------------------------

bool ZaroDelegate::authenticateStartupDatabase(KBase2& kbase, int action)
{
    // A database with errors was offered for repair instead of a login.
    if (kbase.initialErrors() == 0 && !kbase.authenticate()) {
        // Reached only with no initial errors and a refused login. The database is invalidated
        // here, so the caller has only to drop it.
        platform::log(QStringLiteral("The login of %1 was refused.").arg(kbase.path()));
        kbase.invalidate();
        return false;
    }
    kbase.didAuthenticate(action);
    return true;
}

void ZaroDelegate::finishOpeningStartupDatabase(KBase2& kbase, const QString& recoveryAction,
                                                int action)
{
    // The failure window shows this text each time it is brought up, so an old reason must not
    // outlast a successful opening.
    m_failureReason.clear();
    if (m_hooks.plugins.reinitialize) {
        platform::catchAndLog(QStringLiteral("reinitialize:"), QStringLiteral("ZaroDelegate"),
                              [&] { m_hooks.plugins.reinitialize(kbase, action); });
    }
    if (!recoveryAction.isEmpty()) {
        // The timer runs after this method has returned, so the action is captured by value. With
        // the delegate as context, the call is dropped if the delegate is destroyed first. An
        // installed hook takes the place of the delegate's own method.
        QTimer::singleShot(kRecoveryDelayMilliseconds, this, [this, recoveryAction] {
            if (m_hooks.performRecoveryAction)
                m_hooks.performRecoveryAction(recoveryAction);
            else
                performRecoveryAction(recoveryAction);
        });
        // Happens at once, not after the delay. A start with a recovery action also skips the
        // Spotlight step below.
        invalidateOpenQueue();
    } else if (m_hooks.enableSpotlightOnDemand) {
        m_hooks.enableSpotlightOnDemand(kbase);
    }
}

void ZaroDelegate::leaveForRunningCopy(bool showItsWindow)
{
    if (showItsWindow) {
        SingleInstance door;
        // When the door is this copy's own, nothing is forwarded and the alert follows, just as
        // when the other copy does not answer. Either way this copy ends afterwards.
        if (!door.isOwnDoor() && door.forwardToRunning({})) {
            platform::log(QStringLiteral("The copy that has the database open was asked to show "
                                         "its window."));
        } else {
            platform::log(QStringLiteral("The copy that has the database open did not answer."));
            KBaseInteraction::shared()->runCriticalAlert(
                localized("The other copy does not answer"),
                localized("The copy of %1 that has the database open did not bring its window "
                          "forward: it may be busy, or run in another session of yours.")
                    .arg(QCoreApplication::applicationName()),
                {localized("OK")});
        }
    }
    platform::log(QStringLiteral("This copy ends: its database is open in another copy on this "
                                 "computer."));
    // Nothing of this copy's is worth keeping: not even the empty workspace.
    applicationShouldTerminate(nullptr);
}

// --- The failure window ------------------------------------------------------------------------

DatabaseFailureWindow* ZaroDelegate::databaseFailureWindow() const
{
    return m_failureWindow;
}

// True means that no database is open and the failure window was brought up, so the caller should
// not go on as if there were one. Before launching has finished, or while terminating, it returns
// false without showing anything.
bool ZaroDelegate::holdForDatabase()
{
    if (!m_didFinishLaunching || m_terminating || KBase2::numberOfKBases() > 0) return false;
    showDatabaseFailureWindow();
    return true;
}

// Builds the window on the first call and reuses it later, but refreshes its texts and raises it
// on every call that finds no database open.
bool ZaroDelegate::showDatabaseFailureWindow()
{
    if (KBase2::numberOfKBases() > 0) return false;
    if (!m_failureWindow) {
        auto* window = new DatabaseFailureWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        m_failureWindow = window;
        // An empty list from the hook gives an empty string, the same as a cancelled dialog, so
        // one isEmpty() test serves both.
        const auto choose = [this, window](const QString& title) -> QString {
            if (m_hooks.choosePaths) return m_hooks.choosePaths(title, true, true).value(0);
            return QFileDialog::getExistingDirectory(window, title, QDir::homePath());
        };
        connect(window, &DatabaseFailureWindow::openAnotherDatabaseRequested, this,
                [this, window, choose] {
                    const QString path = choose(localized("Open Database"));
                    if (path.isEmpty()) return;
                    if (!holdsDatabase(path)) {
                        tellUser(window, localized("Open Database"),
                                 localized("The folder \u201c%1\u201d holds no database.")
                                     .arg(QFileInfo(path).fileName()));
                        return;
                    }
                    // The result is not needed: startWithDatabaseAt tells the user itself when
                    // opening or login fails.
                    openDatabaseInstead(path, false);
                });
        connect(window, &DatabaseFailureWindow::newDatabaseRequested, this, [this, window, choose] {
            const QString path = choose(localized("New Database"));
            if (path.isEmpty()) return;
            // Speaks up only when the folder itself was refused. A folder of photos has no net
            // file and is not empty, so the message appears; if creation fails and leaves an empty
            // folder empty, startWithDatabaseAt has already told the user.
            if (!openDatabaseInstead(path, true) && KBase2::numberOfKBases() == 0 &&
                !holdsDatabase(path) && QFileInfo(path).isDir() && !QDir(path).isEmpty())
                tellUser(window, localized("New Database"),
                         localized("Choose a new or empty folder for the new database."));
        });
        connect(window, &DatabaseFailureWindow::restoreBackupRequested, this, [this] {
            const QString backup = SelectBackup::selectBackupOfPackage(defaultDatabasePath());
            if (!backup.isEmpty()) restoreDefaultDatabaseBackup(backup);
        });
        connect(window, &DatabaseFailureWindow::quitRequested, this, [this, window] {
            window->dismiss();
            if (!m_terminating) applicationShouldTerminate(nullptr);
        });
    }
    const QString path = defaultDatabasePath();
    m_failureWindow->setFailure(QFileInfo(path).fileName(), path, m_failureReason);
    m_failureWindow->setCanRestoreBackup(!SelectBackup::backupRows(path).isEmpty());
    // A visible window stays where the user put it. A hidden one is sized first, because centring
    // needs its size: 600 x 400 in an available area of 1920 x 1040 at the origin lands at (660,
    // 320).
    if (!m_failureWindow->isVisible()) {
        m_failureWindow->adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_failureWindow->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_failureWindow->move(frame.topLeft());
        }
    }
    m_failureWindow->show();
    m_failureWindow->raise();
    m_failureWindow->activateWindow();
    return true;
}

// A folder that holds a database is accepted whatever create says. Without one, create must be set
// and the path must be missing or an empty folder; a plain file or a folder with other files is
// refused.
bool ZaroDelegate::openDatabaseInstead(const QString& path, bool create)
{
    if (path.isEmpty() || KBase2::numberOfKBases() > 0) return false;
    const QFileInfo info(path);
    // A new database goes into a folder of its own, never among other files.
    if (!holdsDatabase(path) &&
        (!create || (info.exists() && (!info.isDir() || !QDir(path).isEmpty())))) {
        platform::log(
            QStringLiteral("%1 holds no database, and is no place for a new one.").arg(path));
        return false;
    }
    return startWithDatabaseAt(path, KBase2::kActionOpen);
}

// The new database stays in a local owner until the login is through, so each early return
// destroys it and leaves the members untouched.
bool ZaroDelegate::startWithDatabaseAt(const QString& path, int action)
{
    QString recovery;
    std::unique_ptr<KBase2> kbase = _openDatabaseAtPath(path, &recovery, true, true);
    if (!kbase || !kbase->isValid()) {
        // No object at all counts as OpenProblem::None. If the description is then empty, the
        // alert falls back to the folder's name.
        const KBase2::OpenProblem problem =
            kbase ? kbase->openProblem() : KBase2::OpenProblem::None;
        if (problem == KBase2::OpenProblem::InUseHere && kbase->showHolderRequested()) {
            SingleInstance door;
            if (door.isOwnDoor() || !door.forwardToRunning({}))
                platform::log(
                    QStringLiteral("The copy that has %1 open did not answer.").arg(path));
        }
        const QString why = KBase2::describeOpenProblem(problem);
        platform::log(QStringLiteral("%1 could not be opened instead: %2").arg(path, why));
        if (m_failureWindow)
            tellUser(m_failureWindow, localized("The database could not be opened."),
                     why.isEmpty() ? QFileInfo(path).fileName() : why);
        return false;
    }
    if (!authenticateStartupDatabase(*kbase, action)) {
        if (m_failureWindow)
            tellUser(m_failureWindow, localized("The database could not be opened."),
                     localized("The login was refused."));
        return false;
    }
    // Taken before the move below, which leaves kbase empty.
    KBase2* opened = kbase.get();
    // The former default is kept alive among the maintained databases. This must precede the
    // assignment, which would otherwise destroy it.
    if (m_ownedDefaultKBase) m_maintainedKBases.push_back(std::move(m_ownedDefaultKBase));
    m_ownedDefaultKBase = std::move(kbase);
    m_defaultKBase = opened;
    m_recoveryAction = recovery;
    if (m_failureWindow) m_failureWindow->dismiss();
    platform::log(QStringLiteral("The program goes on with the database %1.").arg(path));
    finishOpeningStartupDatabase(*opened, recovery, action);
    // Its window even in a hidden start: it replaces the failure window.
    KBase2Workspace::performStartupMode(*this, *opened);
    // Comes last, when the default database is set and its startup mode has run, so queued items
    // meet a database that is ready.
    flushOpenQueue();
    return true;
}
