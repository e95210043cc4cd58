/*
 * Steers the program from launch to quitting and builds the export and import menus.
 * applicationDidFinishLaunching loads plug-ins and templates, opens or converts the default
 * database, and then lets the waiting files and URLs through. Until then openFiles and getURL put
 * what they are handed into optional lists, which flushOpenQueue empties; files that arrive during
 * a blocking progress wait in the same list for a timer. Quitting closes the windows, may be held
 * up by one of them, and ends through a short timer in finishTermination. Work done elsewhere is
 * reached through the functions in m_hooks, which are tested before they are called.
 */
#include "Zaro/app/shell/ZaroDelegate.h"

#include "Zaro/app/shell/LaunchPanel.h"

#include "Zaro/gui/KBase2GUI.h"
#include "Zaro/gui/SelectionObserver.h"
#include "Zaro/gui/ShellServices.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroWindow.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/markup/Entities.h"
#include "Classes/text/StandardDirectories.h"
#include "platform/ExceptionBoundary.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/gui/Keys.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProgressBar>

#include <algorithm>

using platform::ActionItem;

namespace {

// The first delegate made; later ones do not replace it, and it is cleared when that delegate
// goes.
ZaroDelegate* gShared = nullptr;

QHash<QString, ZaroDelegate::WindowCreator>& windowCreators()
{
    // A static inside the function is built at its first use, so creators can be registered before
    // any delegate exists.
    static QHash<QString, ZaroDelegate::WindowCreator> creators;
    return creators;
}

QString localized(const char* text, const char* table = "MainMenu")
{
    return QCoreApplication::translate(table, text);
}

// The folder the program's own resources (templates) lie in: beside the
// program once installed, else the source tree it was built from.
QString resourcesFolder()
{
    // For a program at /opt/zaro/bin/zaro this is /opt/zaro/share/zaro.
    const QString installed =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/zaro"));
    if (QFileInfo(installed).isDir())
        return QDir::cleanPath(installed);
#ifdef ZARO_SOURCE_RESOURCES
    return QStringLiteral(ZARO_SOURCE_RESOURCES);
#else
    // The folder is answered although it does not exist; installTemplates then finds no templates
    // in it and logs the path.
    return installed;
#endif
}

QString programVersion()
{
    // Besides being shown in the launch panel, this text is the stamp installTemplates stores, so
    // a changed version makes the templates be copied again.
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("2.0") : version;
}

QString trimmingEllipsis(QString title)
{
    if (title.endsWith(QStringLiteral("...")))
        title.chop(3);
    else if (title.endsWith(QChar(0x2026)))
        title.chop(1);
    return title;
}

// Inserts an item kept in alphabetical order among the items from index
// `from` on; answers it.
QAction* addSortedItem(QMenu* menu, const QString& title, int from)
{
    // Items before `from` keep their places and separators are passed over. Among "Bookmarks" and
    // "Outlines", the title "Mail" is put before "Outlines", the first text that sorts after it.
    // When none does, `before` stays null and insertAction appends the item.
    const QList<QAction*> actions = menu->actions();
    QAction* before = nullptr;
    for (int i = from; i < actions.size(); ++i) {
        if (actions[i]->isSeparator())
            continue;
        if (QString::localeAwareCompare(actions[i]->text(), title) > 0) {
            before = actions[i];
            break;
        }
    }
    auto* item = new ActionItem(title, QString(), menu);
    menu->insertAction(before, item);
    return item;
}

} // namespace

ZaroDelegate::ZaroDelegate(ZaroPreferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences)
{
    // The markup reader's entity tables, once for the process.
    varno::initConversionTables();
    m_preferences.initPreferences();
    // Defaults that make the delegate work before the program sets its own hooks: never hidden,
    // and the modifier keys as the keyboard holds them now.
    m_hooks.isApplicationHidden = [] { return false; };
    m_hooks.currentModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    installSpotlightHooks();
    // One shot, started at the end of applicationShouldTerminate; the delay leaves the event loop
    // time to finish closing the windows, and a cancelled quit can still stop it.
    m_quitTimer.setSingleShot(true);
    m_quitTimer.setInterval(kQuitDelayMilliseconds);
    connect(&m_quitTimer, &QTimer::timeout, this, &ZaroDelegate::terminateHandler);
    m_blockedFilesTimer.setInterval(250);
    // Asks four times a second whether the progress has let go of the interface, and stops itself
    // once it has. openFiles starts it again when more files have to wait.
    connect(&m_blockedFilesTimer, &QTimer::timeout, this, [this] {
        if (ZaroProgressHandler::sharedInstance().isInterfaceBlocked())
            return;
        m_blockedFilesTimer.stop();
        if (m_openFiles) {
            const QStringList queued = *m_openFiles;
            // Emptied before the import, not after: the import may lead back into openFiles, and
            // files queued there would be lost by a later reset.
            m_openFiles.reset();
            importFilesNow(queued);
        }
    });
    platform::ActionRouter::shared().setApplicationDelegate(this);
    if (!gShared)
        gShared = this;
    installCommandServices();
}

ZaroDelegate::~ZaroDelegate()
{
    invalidateOpenQueue();
    uninstallCommandServices();
    // Router and shared pointer are given back only while they still mean this object, so a second
    // delegate's registration survives.
    if (platform::ActionRouter::shared().applicationDelegate() == this)
        platform::ActionRouter::shared().setApplicationDelegate(nullptr);
    if (gShared == this)
        gShared = nullptr;
}

ZaroDelegate* ZaroDelegate::shared()
{
    return gShared;
}

void ZaroDelegate::registerWindowCreator(const QString& nibName, WindowCreator creator)
{
    // Registering a name again replaces its creator.
    windowCreators().insert(nibName, std::move(creator));
}

ZaroDelegate::WindowCreator ZaroDelegate::windowCreator(const QString& nibName)
{
    // An unknown name gives an empty function, which the caller must test before calling.
    return windowCreators().value(nibName);
}

QString ZaroDelegate::defaultDatabasePath()
{
    return pathInApplicationSupportDirectory(QStringLiteral("Zaro 2"));
}

QString ZaroDelegate::templatesPath()
{
    return pathInApplicationSupportDirectory(QStringLiteral("Zaro 2/Templates.noindex"));
}

// --- Menus -------------------------------------------------------------------------------

void ZaroDelegate::awakeFromNib()
{
    // applicationDockMenu calls this each time the tray menu opens; without the guard each opening
    // would make another menu and lose the first.
    if (m_awoken)
        return;
    m_awoken = true;
    SelectionObserver::sharedObserver();

    m_dockMenu = new QMenu();
    // The separator must be the first action: applicationDockMenu inserts the clipboard submenu
    // before action 0, which puts it above this line and "Show Groups" below.
    m_dockMenu->addSeparator();
    auto* groups = new ActionItem(localized("Show Groups"), QStringLiteral("orderFrontHierarchyPanel:"),
                                  m_dockMenu, 1);
    groups->setTarget(this);
    m_dockMenu->addAction(groups);
}

// --- Launch ------------------------------------------------------------------------------

void ZaroDelegate::applicationDidFinishLaunching()
{
    // The installation check of other platforms has nothing to check here:
    // a built program runs where it was built.
    const bool hidden = m_hooks.isApplicationHidden && m_hooks.isApplicationHidden();
    LaunchPanel panel(programVersion());
    if (!hidden)
        panel.show();
    panel.setInfoText(localized("Loading plugins...", ""));
    loadPlugins();
    installTemplates();

    // A converted database is already open in m_defaultKBase. Calling openDefaultDatabase as well
    // would replace its owner, so the two are alternatives.
    const bool converted = offerOldDatabaseConversion();
    if (converted) {
        panel.progressIndicator()->setRange(0, 1);
        panel.progressIndicator()->setValue(1);
    } else {
        panel.setInfoText(localized("Initializing & Verifying...", ""));
        if (!openDefaultDatabase(&panel))
            platform::log(QStringLiteral("The default database could not be opened: %1")
                              .arg(defaultDatabasePath()));
    }
    panel.close();

    // Another copy holds the database. Launching ends here, before m_didFinishLaunching is set and
    // launchFinished is emitted, so anything handed over stays queued.
    if (!m_defaultKBase && m_defaultOpenProblem == int(KBase2::OpenProblem::InUseHere)) {
        leaveForRunningCopy(m_showHolderRequested);
        return;
    }
    KBase2* kbase = m_defaultKBase;
    if (kbase && kbase->isValid() && !authenticateStartupDatabase(*kbase))
        m_failureReason = localized("The login was refused.", "");

    // No Services registration here; launching is finished from now on,
    // and whatever fails above does not keep the queue from being replayed.
    m_didFinishLaunching = true;
    emit launchFinished();

    if (kbase && kbase->isValid()) {
        finishOpeningStartupDatabase(*kbase, m_recoveryAction);
    } else if (KBase2::numberOfKBases() == 0) {
        // Never a program without a window: the failure window says why and
        // offers a way on; what was handed over waits for a database.
        if (m_failureReason.isEmpty()) m_failureReason = localized("It could not be opened.", "");
        if (!hidden) showDatabaseFailureWindow();
        // Startup counts as finished although no database is open, so listeners of startupFinished
        // are not left waiting. The return skips flushOpenQueue and thereby keeps the queued files
        // and URLs.
        m_didFinishStartup = true;
        emit startupFinished();
        return;
    }

    KBase2Workspace::performStartupMode(*this);
    flushOpenQueue();
    m_didFinishStartup = true;
    emit startupFinished();
}

void ZaroDelegate::installTemplates()
{
    const QString folder = templatesPath();
    const QString key = QStringLiteral("LastTemplatesVersion");
    platform::UserDefaults& defaults = m_preferences.userDefaults();
    // The folder is tested along with the stamp, so deleting it brings the templates back at the
    // next launch even with an unchanged version.
    const bool exists = QFileInfo(folder).isDir();
    // Up to date once this version's templates were copied and are still there.
    if (exists && defaults.stringForKey(key) == programVersion())
        return;
    if (!varno::createPath(folder)) {
        platform::log(QStringLiteral("The templates folder cannot be made: %1").arg(folder));
        return;
    }
    const QString source = QDir(resourcesFolder()).absoluteFilePath(QStringLiteral("Templates.noindex"));
    if (!QFileInfo(source).isDir()) {
        platform::log(QStringLiteral("The program's templates are missing: %1").arg(source));
        return;
    }
    // A new version brings its templates over the old ones.
    const bool overwrite = !defaults.stringForKey(key).isEmpty();
    // The stamp is written after a full success only, so a copy that failed is tried again at the
    // next launch.
    if (varno::updatePath(source, folder, overwrite))
        defaults.setObject(programVersion(), key);
    else
        platform::log(QStringLiteral("The templates could not all be copied into %1").arg(folder));
}

// True means that a converted database is open and m_defaultKBase points to it; on false the
// caller opens the default one.
bool ZaroDelegate::offerOldDatabaseConversion()
{
    platform::UserDefaults& defaults = m_preferences.userDefaults();
    const QString key = QStringLiteral("DidUpgradeOldDatabase");
    if (defaults.boolForKey(key, false))
        return false;
    const QString newPath = defaultDatabasePath();
    // The name comes out as "Zaro-1.zrMeta". Where it exists, a database in the current format is
    // already there, and converting into its folder must not happen.
    const QString firstNet =
        QDir(newPath).absoluteFilePath(QStringLiteral("%1-1.%2").arg(QStringLiteral("Zaro"),
                                                                     QStringLiteral("zrMeta")));
    if (QFileInfo::exists(firstNet))
        return false;
    const QString oldPath = pathInApplicationSupportDirectory(QStringLiteral("Zaro"));
    if (!QFileInfo(oldPath).isDir())
        return false;

    // Asked like every alert of a database: a dialog when there is someone
    // to ask, else the default answer with a log line.
    const QString message =
        localized("The files of your database are stored in an old format. Do you want to "
                  "upgrade to the current format?\n\nThe application will export the "
                  "contents and import them into a new database.",
                  "");
    const int answer = KBaseInteraction::shared()->runCriticalAlert(
        QStringLiteral("Zaro"), message, {localized("OK", ""), localized("Cancel", "")});

    // The answer is an index into the buttons, so 0 is OK. Any other answer is remembered, and the
    // question is not asked again.
    if (answer != 0) {
        defaults.setBool(true, key);
        return false;
    }
    m_ownedDefaultKBase = KBase2::KBase();
    bool converted = false;
    if (m_hooks.convertAndOpenDatabase) {
        converted = m_hooks.convertAndOpenDatabase(*m_ownedDefaultKBase, oldPath, newPath);
    } else {
        platform::log(QStringLiteral("Older databases cannot be converted yet: %1").arg(oldPath));
    }
    // Offered again next time unless it worked: a failed conversion must
    // not hide the old database for good.
    if (converted) {
        defaults.setBool(true, key);
        // A plain pointer into m_ownedDefaultKBase, which owns the object; the two have to be set
        // and cleared together.
        m_defaultKBase = m_ownedDefaultKBase.get();
        return true;
    }
    // A half-filled database is dropped here, and openDefaultDatabase then begins with a fresh
    // one.
    m_ownedDefaultKBase.reset();
    return false;
}

bool ZaroDelegate::openDefaultDatabase(ProgressHandler* progress)
{
    m_ownedDefaultKBase = KBase2::KBase();
    KBase2* kbase = m_ownedDefaultKBase.get();
    const int result = kbase->openDatabaseAtPath(defaultDatabasePath(), progress, true, true, true);
    // Both named cases are successes: the database is open but needs repair. The action stored
    // here is handed to finishOpeningStartupDatabase once launching is done.
    switch (result) {
    case KBase2::OpenedForRebuild:
        m_recoveryAction = QStringLiteral("rebuild:");
        break;
    case KBase2::OpenedForBackup:
        m_recoveryAction = QStringLiteral("restoreBackup:");
        break;
    default:
        break;
    }
    if (result == KBase2::OpenFailed || result == KBase2::OpenedUnknownVersion) {
        // The reasons are read before the reset below, which gives up the database that knows
        // them. applicationDidFinishLaunching compares the stored number to notice a database in
        // use by another copy.
        m_defaultOpenProblem = int(kbase->openProblem());
        m_showHolderRequested = kbase->showHolderRequested();
        m_failureReason = KBase2::describeOpenProblem(kbase->openProblem());
        m_ownedDefaultKBase.reset();
        m_defaultKBase = nullptr;
        return false;
    }
    m_defaultKBase = kbase;
    return true;
}

// --- The open queue ------------------------------------------------------------------------

bool ZaroDelegate::indexOnlyModifiers() const
{
    const Qt::KeyboardModifiers mods =
        m_hooks.currentModifiers ? m_hooks.currentModifiers() : Qt::NoModifier;
    // Both keys are required and others do not disturb: Ctrl+Alt+Shift gives true, Ctrl alone
    // false.
    return (mods & (Qt::ControlModifier | Qt::AltModifier)) ==
           (Qt::ControlModifier | Qt::AltModifier);
}

void ZaroDelegate::importFilesNow(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // The keys are read when the import begins, not when the files were handed over, so for queued
    // files those held at the end of the wait decide.
    const bool indexOnly = indexOnlyModifiers();
    if (!m_hooks.openFiles) {
        platform::log(QStringLiteral("Files cannot be imported yet: %1").arg(paths.join(", ")));
        return;
    }
    m_hooks.openFiles(paths, indexOnly);
}

bool ZaroDelegate::openFiles(const QStringList& handed)
{
    std::optional<QStringList> paths = handed;
    // The hook may shorten the list or answer without one, meaning that it has dealt with the
    // files itself and nothing is left to import.
    if (m_hooks.checkFilesToOpenForMetaData)
        paths = m_hooks.checkFilesToOpenForMetaData(handed);
    if (!paths)
        return true;
    // Too early to import: the files join the list flushOpenQueue will empty, after those already
    // waiting. True is answered here too, so it means "taken", not "imported".
    if (!m_didFinishLaunching || holdForDatabase()) {
        if (!m_openFiles)
            m_openFiles = *paths;
        else
            m_openFiles->append(*paths);
        return true;
    }
    if (ZaroProgressHandler::sharedInstance().isInterfaceBlocked()) {
        // The files would be lost in silence: keep them for the end of the
        // progress instead.
        platform::log(QStringLiteral("Files handed over while a progress runs wait for its end."));
        if (!m_openFiles)
            m_openFiles = *paths;
        else
            m_openFiles->append(*paths);
        m_blockedFilesTimer.start();
        return true;
    }
    importFilesNow(*paths);
    return true;
}

bool ZaroDelegate::openFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    openFiles({path});
    return true;
}

void ZaroDelegate::getURL(const QString& url)
{
    if (url.isEmpty())
        return;
    if (!m_didFinishLaunching || holdForDatabase()) {
        if (!m_openURLs)
            m_openURLs = QStringList();
        m_openURLs->append(url);
        return;
    }
    // The second argument tells the handler whether the URL had to wait: false here, true from
    // flushOpenQueue.
    if (m_hooks.handleURL)
        m_hooks.handleURL(url, false);
    else
        platform::log(QStringLiteral("URLs cannot be handled yet: %1").arg(url));
}

void ZaroDelegate::didReceiveOpenEvent(const QString& searchString)
{
    m_openSearchString = searchString;
}

void ZaroDelegate::queueMetaDataFile(const QString& path, const QString& searchString)
{
    if (!m_openMetaData)
        m_openMetaData = QStringList();
    m_openMetaData->append(path);
    // The first search text stays for the whole queue; a later file's text is used only when none
    // is set yet.
    if (m_openSearchString.isEmpty())
        m_openSearchString = searchString;
}

void ZaroDelegate::flushOpenQueue()
{
    if (m_openMetaData && !m_openMetaData->isEmpty()) {
        bool failed = false;
        for (const QString& path : std::as_const(*m_openMetaData)) {
            const bool opened = m_hooks.openMetaDataFile
                                    ? m_hooks.openMetaDataFile(path, m_openSearchString)
                                    : false;
            // The remaining files are still tried after a failure, and however many fail, there is
            // one beep at the end. Without a hook each file counts as failed.
            failed |= !opened;
        }
        if (failed)
            platform::beep();
    }
    m_openMetaData.reset();
    // Cleared even when no such file waited, so that an old search text does not reach files
    // queued later.
    m_openSearchString.clear();

    if (m_openFiles) {
        const QStringList files = *m_openFiles;
        m_openFiles.reset();
        importFilesNow(files);
    }

    if (m_openURLs) {
        // Copied and reset first, as with the files: a handler that causes a new URL to be queued
        // must not change the list being walked, nor have its entry wiped afterwards.
        const QStringList urls = *m_openURLs;
        m_openURLs.reset();
        for (const QString& url : urls) {
            if (m_hooks.handleURL)
                m_hooks.handleURL(url, true);
            else
                platform::log(QStringLiteral("URLs cannot be handled yet: %1").arg(url));
        }
    }
}

void ZaroDelegate::invalidateOpenQueue()
{
    // Drops what is waiting without importing or opening it; the destructor calls this so that
    // nothing outlives the delegate's hooks.
    m_openSearchString.clear();
    m_openURLs.reset();
    m_openFiles.reset();
    m_openMetaData.reset();
}

bool ZaroDelegate::applicationOpenUntitledFile()
{
    if (ZaroProgressHandler::sharedInstance().isInterfaceBlocked())
        return true;
    // While the program waits for a database no browser is opened. True is still answered, as on
    // the other paths.
    if (holdForDatabase()) return true;
    const QList<ZaroWindow*> windows = controllers();
    if (windows.isEmpty()) {
        newBrowser(nullptr);
    } else if (m_didFinishLaunching) {
        // A later launch brings the program forward.
        ZaroWindow* front = windows.last();
        auto* active = qobject_cast<ZaroWindow*>(QApplication::activeWindow());
        if (active && windows.contains(active)) front = active;
        // Only the minimized flag is taken out, so a window that was both minimized and maximized
        // comes back maximized.
        front->setWindowState((front->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        front->show();
        front->raise();
        front->activateWindow();
    }
    return true;
}

// --- Quitting --------------------------------------------------------------------------------

void ZaroDelegate::applicationShouldTerminate(QObject* sender)
{
    // The workspace must be saved while the windows are still open. The repeated call below passes
    // null, so the state with some windows already closed does not overwrite it.
    if (sender)
        KBase2Workspace::saveWorkspace(*this);
    m_terminating = true;

    // A copy of the list, because closing windows changes what controllers() answers. A repeated
    // quit fetches it anew and so begins with the windows that are left.
    const QList<ZaroWindow*> windows = controllers();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (KBaseWindow* window = WindowRegistry::kbaseWindow(*it))
            window->leaveFullScreenViewIfNecessary();
    }
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        KBaseWindow* window = WindowRegistry::kbaseWindow(*it);
        if (!window) {
            (*it)->close();
            continue;
        }
        // A window that must ask the user first holds the quit up; it
        // repeats the quit (or cancels it) when the user has answered.
        if (!window->closeAndPerform([this](bool closed) {
                if (closed)
                    applicationShouldTerminate(nullptr);
                else
                    replyToApplicationShouldTerminate(false);
            }))
            return;
    }
    // Windows the delegate does not keep, such as panels and dialogs, are closed last, when no
    // kept window objects any more.
    const QWidgetList all = QApplication::topLevelWidgets();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if ((*it)->isVisible())
            (*it)->close();
    }
    // Quitting can pass here more than once; the flag keeps a later pass from starting the delay
    // over again.
    if (!m_terminateScheduled) {
        m_terminateScheduled = true;
        m_quitTimer.start();
    }
}

void ZaroDelegate::replyToApplicationShouldTerminate(bool terminate)
{
    if (terminate) {
        finishTermination();
        return;
    }
    // Both flags must fall, or the next quit would find itself scheduled and never start the
    // timer. Windows closed so far are not reopened here.
    m_terminating = false;
    m_terminateScheduled = false;
    m_quitTimer.stop();
    emit quitCancelled();
}

void ZaroDelegate::terminateHandler()
{
    // Runs when the quit delay is over. The workspace is taken down before terminated is emitted
    // and the event loop is told to end.
    KBase2Workspace::deinitialize(*this);
    replyToApplicationShouldTerminate(true);
}

void ZaroDelegate::finishTermination()
{
    applicationWillTerminate();
    emit terminated();
    // This asks the event loop to stop and returns, so code after the call still runs.
    QCoreApplication::exit(0);
}

void ZaroDelegate::applicationWillTerminate()
{
    if (m_preferences.deleteCookiesOnQuit())
        QWebEngineProfile::defaultProfile()->cookieStore()->deleteAllCookies();
    if (platform::Pasteboard* drag =
            platform::Pasteboard::pasteboardWithName(platform::Pasteboard::dragPasteboardName))
        drag->clearContents();
}

void ZaroDelegate::applicationWillRestart()
{
    if (m_hooks.terminateHelpers)
        m_hooks.terminateHelpers();
}

// --- Plug-in menus ---------------------------------------------------------------------------

void ZaroDelegate::loadPlugins()
{
    const QString operation = QStringLiteral("loadPlugins");
    const QString className = QStringLiteral("ZaroDelegate");
    // Calls into plug-ins are wrapped one by one here and below, so a plug-in that throws loses
    // its own entries while the others still get theirs.
    if (m_hooks.plugins.loadPlugins)
        platform::catchAndLog(operation, className, [&] { m_hooks.plugins.loadPlugins(); });
    auto list = [](const std::function<QList<ShellPluginClass*>()>& f) {
        return f ? f() : QList<ShellPluginClass*>();
    };

    // The menus are made anew on every call, so a pointer to the former menu is invalid afterwards
    // and has to be fetched again.
    delete m_exportMenu;
    m_exportMenu = new QMenu();
    auto* files = new ActionItem(localized("Files and Folders"), QStringLiteral("export:"), m_exportMenu);
    files->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
    m_exportMenu->addAction(files);
    const QList<ShellPluginClass*> exportFiles = list(m_hooks.plugins.exportFilePlugins);
    if (!exportFiles.isEmpty())
        m_exportMenu->addSeparator();
    for (ShellPluginClass* plugin : exportFiles) {
        platform::catchAndLog(operation, className, [&] {
            auto* item = new ActionItem(localized("as %1...").arg(plugin->formatDescription()),
                                        QStringLiteral("export:"), m_exportMenu);
            plugin->didCreateMenuItem(item);
            // The item carries a bare pointer, so the plug-in class must live as long as the menu.
            // The item is added to the menu last; if didCreateMenuItem throws, it does not appear
            // there.
            item->setRepresentedObject(QVariant::fromValue(static_cast<void*>(plugin)));
            m_exportMenu->addAction(item);
        });
    }
    const QList<ShellPluginClass*> exportData = list(m_hooks.plugins.exportDataPlugins);
    // With no file plug-ins the menu holds one action and gets no separator. With one it holds
    // three (files, separator, plug-in), and the line is drawn.
    if (!exportData.isEmpty() && m_exportMenu->actions().size() > 1)
        m_exportMenu->addSeparator();
    for (ShellPluginClass* plugin : exportData) {
        platform::catchAndLog(operation, className, [&] {
            auto* item = new ActionItem(plugin->dataDescription(), QStringLiteral("export:"),
                                        m_exportMenu);
            plugin->didCreateMenuItem(item);
            item->setRepresentedObject(QVariant::fromValue(static_cast<void*>(plugin)));
            m_exportMenu->addAction(item);
        });
    }
    m_exportMenu->addSeparator();
    m_exportMenu->addAction(
        new ActionItem(localized("as Template..."), QStringLiteral("exportTemplate:"), m_exportMenu));

    delete m_importMenu;
    m_importMenu = new QMenu();
    auto* importFiles =
        new ActionItem(localized("Files and Folders"), QStringLiteral("importFiles:"), m_importMenu);
    importFiles->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    importFiles->setTarget(this);
    m_importMenu->addAction(importFiles);
    // This item and the separator take the places 0 and 1, which is why sorted entries in this
    // menu start from index 2. Another fixed entry here means changing that number below as well.
    m_importMenu->addSeparator();
    const QList<ShellPluginClass*> importers = list(m_hooks.plugins.importMultipleDataPlugins);
    for (ShellPluginClass* plugin : importers) {
        platform::catchAndLog(operation, className, [&] {
            const QStringList descriptions = plugin->dataDescriptions();
            for (int j = 0; j < descriptions.size(); ++j) {
                const QString description = descriptions[j];
                // "Web/Bookmarks" becomes the item "Bookmarks" in a submenu "Web". The split is at
                // the last slash, so "A/B/C" gives one submenu titled "A/B" and not two levels.
                const int slash = description.lastIndexOf(QLatin1Char('/'));
                QMenu* into = m_importMenu;
                int from = 2;
                if (slash >= 0) {
                    const QString folder = description.left(slash);
                    QMenu* submenu = nullptr;
                    // Submenus are found again by title, so several plug-ins naming the same
                    // folder share it.
                    for (QAction* action : m_importMenu->actions()) {
                        if (action->menu() && action->text() == folder)
                            submenu = action->menu();
                    }
                    if (!submenu) {
                        QAction* holder = addSortedItem(m_importMenu, folder, 2);
                        submenu = new QMenu(folder, m_importMenu);
                        holder->setMenu(submenu);
                    }
                    into = submenu;
                    // A submenu made here has no fixed entries, so sorting starts at its first
                    // item.
                    from = 0;
                }
                auto* item = static_cast<ActionItem*>(
                    addSortedItem(into, slash >= 0 ? description.mid(slash + 1) : description, from));
                item->setSelector(QStringLiteral("importFiles:"));
                plugin->didCreateMenuItem(item);
                // The tag is the place of the description in the plug-in's list and tells which of
                // its formats was chosen. Tag, object and target are set after didCreateMenuItem,
                // so they hold whatever the plug-in did to the item.
                item->setTag(j);
                item->setRepresentedObject(QVariant::fromValue(static_cast<void*>(plugin)));
                item->setTarget(this);
            }
        });
    }
    // A second pass, after all descriptions are placed, so that the folder search above cannot
    // take a plug-in's own menu for a shared folder.
    for (ShellPluginClass* plugin : importers) {
        platform::catchAndLog(operation, className, [&] {
            QMenu* menu = plugin->pluginMenu();
            if (!menu)
                return;
            QString title = menu->title();
            // The bundle's name stands in for a missing title; if that is empty too, the menu is
            // left out, as it would have no text to show.
            if (title.isEmpty())
                title = plugin->localizedBundleName();
            if (title.isEmpty())
                return;
            addSortedItem(m_importMenu, title, 2)->setMenu(menu);
        });
    }
    if (m_hooks.plugins.initCommandPlugins)
        platform::catchAndLog(operation, className, [&] { m_hooks.plugins.initCommandPlugins(); });
    (void)trimmingEllipsis;
}

bool ZaroDelegate::validateUserInterfaceItem(ActionItem* item)
{
    const QString selector = item->selector();
    // Quitting is possible at any time; a new browser needs a current database to show.
    if (selector == QLatin1String("terminate:") || selector == QLatin1String("newBrowser:"))
        return selector == QLatin1String("terminate:") || KBase2::currentKBase() != nullptr;
    // These commands act on selected records, so they are enabled only when the window belonging
    // to the item has some. Selectors not named in this method stay enabled.
    if (selector == QLatin1String("openContent:") || selector == QLatin1String("revealContent:") ||
        selector == QLatin1String("openExternally:") || selector == QLatin1String("showInFinder:") ||
        selector == QLatin1String("launchContent:"))
        return hasSelectedFocusedRecordsForSender(item, getSelectionWindowOfSender(item));
    return true;
}
