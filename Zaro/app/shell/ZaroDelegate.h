#pragma once
// ZaroDelegate: the spine of the program. It sets up the settings and the
// shell's shared objects when it is made, builds the menus once, and when
// the event loop has started runs the launch: plug-in menus, templates, the
// offer to convert an older database, the default database, its login, the
// start-up mode, and then what was handed to the program while it started
// (files to import, item-link URLs, desktop-search files). Quitting saves
// the workspace, lets every window close (a window that must ask the user
// first repeats the quit when it is done, or cancels it) and ends the
// process 0.1 s later, after the databases are closed.
//
// It also creates every browser and document window and decides where a
// record opens (ZaroDelegateWindows.cpp).
//
// Subsystems that arrive later (import, desktop-search files, URL commands,
// plug-ins, the panels) are reached through ShellHooks; without them the
// delegate logs what it could not do.

#include "Zaro/app/shell/ShellHooks.h"
#include "Zaro/app/shell/KBase2Workspace.h"
#include "Zaro/database/UndoActions.h"

#include "platform/Base.h"

#include "platform/gui/ActionRouter.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtWidgets/QMenu>

#include <memory>
#include <vector>

class KBase2;
class KRecord;
class QMenuBar;
class QWidget;
class SearchWindow;
class ZaroTab;
class ZaroWindow;
class ZaroPreferences;

namespace platform {
class ActionItem;
}

// What a new window is set up with.
struct WindowRequest {
    QString nibName; // "ContentsBrowser" or "ContentWindow"
    KRecord* record = nullptr;
    QString windowKey;
    Range range{0, 0};
    QStringList strings;
    int comparison = 0;
};

class ZaroDelegate : public QObject, public platform::UserInterfaceValidations {
    Q_OBJECT
public:
    static inline const QString kBrowserNib = QStringLiteral("ContentsBrowser");
    static inline const QString kDocumentNib = QStringLiteral("ContentWindow");
    static constexpr int kOpenWithoutAskingLimit = 10;
    static constexpr int kNewTabPosition = 0xFFFF;
    static constexpr int kQuitDelayMilliseconds = 100;
    static constexpr int kRecoveryDelayMilliseconds = 250;

    // Creates a window of one kind for a request (shown or not by the
    // delegate); null when it cannot. The program registers the real ones.
    using WindowCreator = std::function<ZaroWindow*(const WindowRequest& request)>;

    explicit ZaroDelegate(ZaroPreferences& preferences, QObject* parent = nullptr);
    ~ZaroDelegate() override;

    // The program's delegate (null before one was made).
    static ZaroDelegate* shared();

    ShellHooks& hooks() { return m_hooks; }
    ZaroPreferences& preferences() const { return m_preferences; }
    static void registerWindowCreator(const QString& nibName, WindowCreator creator);
    static WindowCreator windowCreator(const QString& nibName);

    // --- Life cycle ---------------------------------------------------------------------
    // The menus, once per process (a second call changes nothing).
    void awakeFromNib();
    // The menu bar of a main window (ZaroDelegateMenuBar.cpp).
    QMenuBar* createMenuBar(QWidget* window);
    // What runs once the event loop has started.
    void applicationDidFinishLaunching();
    bool didFinishLaunching() const { return m_didFinishLaunching; }
    bool didFinishStartup() const { return m_didFinishStartup; }
    // The default database's folder ("Zaro 2" in the user's data folder).
    static QString defaultDatabasePath();
    static QString templatesPath();
    // The default database the launch opened (null before, or when it
    // could not be opened).
    KBase2* defaultKBase() const { return m_defaultKBase; }

    // --- The open queue -------------------------------------------------------------------
    bool openFiles(const QStringList& paths);
    bool openFile(const QString& path);
    // An item-link or command URL handed to the program.
    void getURL(const QString& url);
    // The search text of the desktop search that handed files over.
    void didReceiveOpenEvent(const QString& searchString);
    // A desktop-search metadata file handed over before the launch
    // finished; the first search text that came with one is kept.
    void queueMetaDataFile(const QString& path, const QString& searchString);
    void flushOpenQueue();
    void invalidateOpenQueue();
    QStringList queuedFiles() const { return m_openFiles.value_or(QStringList()); }
    QStringList queuedURLs() const { return m_openURLs.value_or(QStringList()); }
    QStringList queuedMetaData() const { return m_openMetaData.value_or(QStringList()); }
    QString queuedSearchString() const { return m_openSearchString; }
    // A later launch of the program without arguments (the desktop's
    // "open the program again").
    bool applicationOpenUntitledFile();

    // --- Quitting --------------------------------------------------------------------------
    // sender: null when a window repeats a quit it held up. Never ends the
    // process at once; terminateHandler() does, 0.1 s later.
    void applicationShouldTerminate(QObject* sender);
    // A window that held the quit up answers it: NO cancels the quit.
    void replyToApplicationShouldTerminate(bool terminate);
    bool isTerminating() const { return m_terminating; }
    void terminateHandler();
    void applicationWillTerminate();
    void applicationWillRestart();

    QString keyForApplication(const QString& key) const { return key + QLatin1Char('2'); }

    // --- Plug-in menus --------------------------------------------------------------------
    void loadPlugins();
    QMenu* exportMenu() const { return m_exportMenu; }
    QMenu* importMenu() const { return m_importMenu; }

    // --- Window controllers (ZaroDelegateWindows.cpp) ---------------------------------------
    ZaroWindow* addWindowController(const WindowRequest& request, bool show);
    ZaroWindow* addWindowControllerWithWindowNibName(const QString& nibName, KRecord* record,
                                                     const Range& range,
                                                     const QStringList& strings, int comparison);
    // A document window on a web address (a page's pop-up, a script's
    // request); shown unless it is a pop-up.
    ZaroWindow* addWindowControllerWithRequest(const QUrl& request, const QString& windowKey,
                                               bool popUp);
    using RequestWindowCreator =
        std::function<ZaroWindow*(const QUrl& request, const QString& windowKey, bool popUp)>;
    static void registerRequestWindowCreator(RequestWindowCreator creator);
    void removeWindowController(QWidget* window);
    QList<ZaroWindow*> controllers() const;
    Q_INVOKABLE void newBrowser(QObject* sender);

    // --- The sender's context -------------------------------------------------------------
    QWidget* getSelectionWindowOfSender(QObject* sender) const;
    QWidget* getSelectionViewOfSender(QObject* sender) const;
    KBase2* getKBaseOfWindow(QWidget* window) const;
    KBase2* getKBaseOfSender(QObject* sender) const;
    QList<KRecord*> getSelectedRecordsOfWindow(QWidget* window, QWidget* view) const;
    QList<KRecord*> selectedFocusedRecordsForSender(QObject* sender, QWidget* window) const;
    QList<KRecord*> selectedFocusedRecordsForSender(QObject* sender) const;
    bool hasSelectedFocusedRecordsForSender(QObject* sender, QWidget* window) const;
    int numberOfSelectedFocusedRecordsForSender(QObject* sender, QWidget* window) const;

    // --- Opening -----------------------------------------------------------------------------
    ZaroWindow* openRecord(KRecord* record, const Range& range, const QStringList& strings,
                           int comparison, QWidget* window, ZaroTab* currentZaroTab, bool inTabs);
    ZaroWindow* openRecord(KRecord* record);
    ZaroWindow* openRecord(KRecord* record, const QStringList& strings, int comparison);
    void openSelection(QObject* sender, bool focused, Qt::KeyboardModifiers flags, QWidget* window,
                       bool inTabs);
    Q_INVOKABLE void openContent(QObject* sender);
    void doubleClickOpen(QWidget* view);
    // The record views' double click, as an action.
    Q_INVOKABLE void doubleClickOpen(QObject* sender) { doubleClickOpen(qobject_cast<QWidget*>(sender)); }

    // --- Revealing and handing out ----------------------------------------------------------
    Q_INVOKABLE void revealContent(QObject* sender);
    bool revealRecords(const QList<KRecord*>& records, bool focus);
    bool tryToReveal(KRecord* record, QWidget* window, bool focus, const QStringList& strings = {},
                     int comparison = 0);
    Q_INVOKABLE void openExternally(QObject* sender);
    // application: the program to use (a desktop entry id), empty for the
    // default one; set: an "Open Externally" item chose it.
    bool openRecordsExternally(const QList<KRecord*>& records, QObject* sender);
    Q_INVOKABLE void launchContent(QObject* sender);
    Q_INVOKABLE void showInFinder(QObject* sender);
    bool expandParentAndEditSelectedRecord(KRecord* parent, KRecord* record, QWidget* window);

    // The actions of removed menu items; they do nothing.
    Q_INVOKABLE void newDatabase(QObject*) {}
    Q_INVOKABLE void openDatabase(QObject*) {}
    Q_INVOKABLE void closeDatabase(QObject*) {}
    Q_INVOKABLE void importSite(QObject*) {}
    Q_INVOKABLE void concordance(QObject*) {}
    Q_INVOKABLE void terminate(QObject* sender) { applicationShouldTerminate(sender ? sender : this); }

    bool validateUserInterfaceItem(platform::ActionItem* item) override;

    // --- The search window (ZaroDelegateSearch.cpp) -------------------------------------------
    // A new search window with the program's last search string.
    Q_INVOKABLE void orderFrontSearchPanel(QObject* sender);
    // The frontmost search window gets the string, else a new one does; a
    // null string beeps.
    SearchWindow* orderFrontSearchPanelWithString(const QString& string, bool activate);
    // A new search window (not among the controllers), its frame kept under
    // its own key; a null string loads the last search string.
    SearchWindow* openSearchWindow(const QString& string, bool activate);
    SearchWindow* frontMostSearchWindow() const;

    // --- Desktop-search files (ZaroDelegateSpotlight.cpp) ---------------------------------------
    // The delegate's own answers for the hooks of the same names.
    void installSpotlightHooks();
    // Metadata files are opened (or queued before launching finished),
    // databases dropped, templates installed or imported; the paths left
    // for importing, nullopt when none is left.
    std::optional<QStringList> checkFilesToOpenForMetaData(const QStringList& paths);
    bool openMetaDataFile(const QString& path, const QString& searchString);
    // YES: show the record inside the program; NO: it went to another
    // program (*failed when that did not work) or there is none.
    bool shouldOpenDoubleClickedRecord(KRecord* record, bool external, bool* failed);
    // The start-up offer to write the desktop-search files of the database.
    void enableSpotlightOnDemand(KBase2& kbase);
    static inline const QString kDontAskForSpotlightKey = QStringLiteral("DontAskForSpotlight");

signals:
    void launchFinished();
    void startupFinished();
    void quitCancelled();
    void terminated();

private:
    void installTemplates();
    bool offerOldDatabaseConversion();
    bool openDefaultDatabase(class ProgressHandler* progress);
    bool isDefaultDatabaseOpen() const;
    void importFilesNow(const QStringList& paths);
    bool indexOnlyModifiers() const;
    void finishTermination();
    bool windowShowsRecord(QWidget* window, KRecord* record, bool root) const;
    static bool isDrawer(const QWidget* window);

    ZaroPreferences& m_preferences;
    ShellHooks m_hooks;
    QList<QPointer<ZaroWindow>> m_controllers;
    std::optional<QStringList> m_openFiles;
    std::optional<QStringList> m_openURLs;
    std::optional<QStringList> m_openMetaData;
    QString m_openSearchString;
    bool m_didFinishLaunching = false;
    bool m_didFinishStartup = false;
    bool m_awoken = false;
    bool m_terminating = false;
    bool m_terminateScheduled = false;
    QString m_recoveryAction;
    std::unique_ptr<KBase2> m_ownedDefaultKBase;
    KBase2* m_defaultKBase = nullptr;
    QPointer<QMenu> m_exportMenu;
    QPointer<QMenu> m_importMenu;
    QPointer<QMenu> m_dockMenu;
    QTimer m_quitTimer;
    // Files that came while a progress ran wait for its end.
    QTimer m_blockedFilesTimer;

    // --- Templates (ZaroDelegateTemplates.cpp) ---------------------------------------------
public:
    // The menu of templates (made on first use; not owned by a menu bar).
    QMenu* templatesMenu();
    // Fills the templates menu afresh from the templates folder.
    void updateTemplatesMenu();
    // Empties menu and fills it from the templates folder: one item per
    // file (a "zrTemplate" package is one file) sending importTemplate:, a
    // submenu per folder. Nothing for a null menu.
    void addTemplatesToMenu(QMenu* menu);
    // One item per file of folder (titles from table), sorted, hidden names
    // left out; each item's represented object is the file's path.
    void addFilesAtPath(const QString& folder, QMenu* menu, const QString& selector,
                        const char* table, int level);
    // A template item: a package imports its localised files as templates
    // into the current group; any other file makes one record titled
    // "<item title>-<n>", n counting the item's uses. A beep without a
    // database.
    Q_INVOKABLE void importTemplate(QObject* sender);

private:
    QPointer<QMenu> m_templatesMenu;
public:
    // --- Menu validation and the tray menu (ZaroDelegateValidation.cpp, TrayMenu.cpp) ---------
    bool validateMenuItem(platform::ActionItem* item) override;
    bool validateToolbarItem(platform::ActionItem* item) override;
    // The shared rule table of menu, toolbar and window validation.
    bool validateAction(const QString& action, int tag, platform::ActionItem* item, QWidget* window);
    // The tray icon's menu (or the Window menu's copy of it), rebuilt every
    // time it opens: a new note from the clipboard into a recent
    // destination or any group of a writable database.
    QMenu* applicationDockMenu();
    QMenu* dockMenu() const { return m_dockMenu; }
    QMenu* newWithClipboardMenu() const { return m_newWithClipboardMenu; }
    // Shows the tray icon where the desktop has a tray; otherwise the menu
    // is added to windowMenu as a submenu. Answers YES for the tray.
    bool installTrayMenu(QMenu* windowMenu);
    Q_INVOKABLE void newWithClipboardFromDockMenu(QObject* sender);
    // NO when the setting is off; for a split browser only when it shows tags.
    bool shouldOpenPastedContent(QObject* sender) const;

private:
    QPointer<QMenu> m_newWithClipboardMenu;
    QPointer<class QSystemTrayIcon> m_trayIcon;
    bool m_validatingMenuItem = false;
    bool m_validatingAction = false;

public:
    // --- Record commands (ZaroDelegateCommands*.cpp) --------------------------------------
    // Undo titles and operation codes of the commands.
    static constexpr quint32 kOperationCreate = 2;
    static constexpr quint32 kOperationMove = 3;
    static constexpr quint32 kOperationReplicate = 6;
    static constexpr quint32 kOperationDuplicate = 7;
    static constexpr quint32 kOperationGroup = 9;
    static constexpr quint32 kAppendPosition = 0x7FFFFFFF;

    // Label, lock, unread and state; tag -1 toggles by the selection.
    Q_INVOKABLE void setLabel(QObject* sender);
    Q_INVOKABLE void changeLocking(QObject* sender);
    Q_INVOKABLE void changeUnread(QObject* sender);
    Q_INVOKABLE void changeState(QObject* sender);
    // The selection.
    Q_INVOKABLE void convertToText(QObject* sender);
    Q_INVOKABLE void duplicateContent(QObject* sender);
    Q_INVOKABLE void replicateContent(QObject* sender);
    Q_INVOKABLE void group(QObject* sender);
    Q_INVOKABLE void mergeContents(QObject* sender);
    Q_INVOKABLE void createThumbs(QObject* sender);
    Q_INVOKABLE void updateThumbs(QObject* sender);
    Q_INVOKABLE void removeThumbs(QObject* sender);
    // Into the group the sender names; operation 3 move, 6 replicate,
    // 7 duplicate. Beeps without a window or a writable destination group.
    Q_INVOKABLE void moveTo(QObject* sender);
    Q_INVOKABLE void replicateTo(QObject* sender);
    Q_INVOKABLE void duplicateTo(QObject* sender);
    void moveTo(QObject* sender, quint32 operation);
    void synchronizeFiles(QObject* sender, QWidget* window);
    Q_INVOKABLE void synchronizeFiles(QObject* sender) { synchronizeFiles(sender, getSelectionWindowOfSender(sender)); }
    Q_INVOKABLE void copyURL(QObject* sender);
    Q_INVOKABLE void copyItemLink(QObject* sender);
    Q_INVOKABLE void setHighlightColor(QObject* sender);
    Q_INVOKABLE void setHighlightColorCM(QObject* sender) { setHighlightColor(sender); }
    // New records.
    Q_INVOKABLE void newGroup(QObject* sender);
    Q_INVOKABLE void newContent(QObject* sender);
    void newBookmarkWithTitle(const QString& title, const QString& stringURL, QWidget* window, KBase2* kbase);
    KRecord* createLinkOfType(unsigned type, const QString& name, const QString& url, const QStringList& tags,
                              KBase2* kbase);
    Q_INVOKABLE void editSmartGroup(QObject* sender);
    // Import and export.
    Q_INVOKABLE void importFiles(QObject* sender);
    Q_INVOKABLE void indexFiles(QObject* sender);
    void exportFiles(QObject* sender, QWidget* window);
    Q_INVOKABLE void exportFiles(QObject* sender) { exportFiles(sender, getSelectionWindowOfSender(sender)); }
    Q_INVOKABLE void exportRecords(QObject* sender) { exportFiles(sender); }
    // Items of menu-command plug-ins in contextual menus and toolbars.
    Q_INVOKABLE void executeCommandPlugin(QObject* sender);
    // The files to import or index (the choosePaths hook, else the import
    // panel); *encoding starts as the setting and gets the panel's choice.
    QStringList choosePathsToImport(const QString& title, int* encoding);
    // Panels and windows.
    Q_INVOKABLE void orderFrontInfoPanel(QObject* sender);
    Q_INVOKABLE void orderFrontDocumentPropertiesPanel(QObject* sender);
    Q_INVOKABLE void properties(QObject* sender);
    Q_INVOKABLE void orderFrontHistory(QObject* sender);
    Q_INVOKABLE void orderFrontHierarchyPanel(QObject* sender);
    Q_INVOKABLE void orderFrontLogPanel(QObject* sender);
    Q_INVOKABLE void orderFrontPreferencesPanel(QObject* sender);
    Q_INVOKABLE void orderFrontAboutPanel(QObject* sender);
    Q_INVOKABLE void saveAll(QObject* sender);
    Q_INVOKABLE void fullScreen(QObject* sender) { forwardToMainWindow("fullScreen:", sender); }
    Q_INVOKABLE void toggleWindowSidebar(QObject* sender) { forwardToMainWindow("toggleWindowSidebar:", sender); }
    Q_INVOKABLE void setZoom(QObject* sender) { forwardToMainWindow("setZoom:", sender); }
    Q_INVOKABLE void myZoomIn(QObject* sender) { forwardToMainWindow("myZoomIn:", sender); }
    Q_INVOKABLE void myZoomOut(QObject* sender) { forwardToMainWindow("myZoomOut:", sender); }
    Q_INVOKABLE void launchTarnwick(QObject* sender);
    Q_INVOKABLE void clearCache(QObject* sender);
    Q_INVOKABLE void bookmarklets(QObject* sender);
    // The contextual menus' shared parts.
    QAction* highlightItem();
    QMenu* highlightMenu();
    // The record commands' contextual menu, with the command plug-ins at
    // its end; the caller owns it.
    QMenu* sharedContextualMenu();
    QMenu* sharedMenu();
    QMenu* columnsMenu() const { return m_columnsMenu; }
    // The group new records of the sender's window go into: the browser's
    // current group, else the database's incoming group.
    KRecord* currentGroupForSender(QObject* sender, KBase2* kbase, bool newGroup) const;

    // The record commands' menus of a window's menu bar.
    void addCommandMenus(QMenuBar* bar);

    // --- The menu bar's own commands (ZaroDelegateMenuCommands.cpp) ---------------------------
    // The key window closes (asking first when it must); its current tab
    // closes, its edits saved.
    Q_INVOKABLE void performCloseWindow(QObject* sender);
    Q_INVOKABLE void performCloseTab(QObject* sender);
    // The focused text's undo, else the database's; the selection of the
    // sender's window into the trash (tag 1: in every database); emptying
    // the trash asks first.
    Q_INVOKABLE void undo(QObject* sender);
    Q_INVOKABLE void redo(QObject* sender);
    Q_INVOKABLE void moveToTrash(QObject* sender);
    Q_INVOKABLE void emptyTrash(QObject* sender);
    // The text finder's action of the item's tag (1 show, 2 next, 3
    // previous, 7 use the selection).
    Q_INVOKABLE void performFindPanelAction(QObject* sender);
    bool validateFindPanelAction(int tag) const;
    // The help page the item names ("index.html" without one).
    Q_INVOKABLE void showHelp(QObject* sender);
    // The customisation of the sender's window's toolbar.
    Q_INVOKABLE void runToolbarCustomizationPalette(QObject* sender);
    class Toolbar* customizableToolbar(QObject* sender) const;
    UndoActions& undoActions();
    static UndoActions::Sender undoSender(QObject* sender);
    class ToolbarDelegate* toolbarDelegate() const { return m_toolbarDelegate; }

private:
    void installCommandServices();
    void uninstallCommandServices();
    void forwardToMainWindow(const char* action, QObject* sender);
    class ToolbarDelegate* m_toolbarDelegate = nullptr;
    class UndoShell;
    std::shared_ptr<UndoShell> m_undoShell;
    std::shared_ptr<UndoActions> m_undoActions;
    QPointer<class QDialog> m_aboutPanel;
    QPointer<QMenu> m_sharedMenu;
    QPointer<QMenu> m_columnsMenu;
    QPointer<QMenu> m_highlightCopy;
    QPointer<QAction> m_highlightItem;
    bool m_highlightLookedUp = false;
    // --- Opening and maintaining databases (ZaroDelegateDatabases*.cpp) --------------------
public:
    // The recovery action for an answer of KBase2::openDatabaseAtPath():
    // "rebuild:", "restoreBackup:" or empty.
    static QString recoveryActionForOpenResult(int code);
    // Opens through the database and answers the recovery action.
    QString openKBase(KBase2& kbase, const QString& path, class ProgressHandler* progress,
                      bool chooseActionAfterFailure, bool createDefaultItems, bool enableSpotlight);
    // A new database object opened with the shared progress; whether it
    // opened, the caller tests with isValid(). action: null for no choice
    // after a failed verification, else it gets the recovery action.
    std::unique_ptr<KBase2> _openDatabaseAtPath(const QString& path, QString* action,
                                                bool createDefaultItems, bool enableSpotlight);
    // Closes every window of the database; NO when one must ask the user
    // first: it runs the selector ("restoreKBase:", "rebuildKBase:") again
    // with the database once it has closed.
    bool closeControllersAndPerformSelector(const QString& selector, KBase2* kbase);
    // Replaces the database's files by its chosen backup (backupFolder())
    // and opens it again; the files it had are kept aside first.
    void restoreKBase(KBase2* kbase);
    // Exports the contents, backs the files up, makes a new database in the
    // package and imports the contents back.
    void rebuildKBase(KBase2* kbase);
    // The Tools menu's commands; the sender is an item, the delegate or a
    // database.
    Q_INVOKABLE void verify(QObject* sender);
    Q_INVOKABLE void compress(QObject* sender);
    Q_INVOKABLE void rebuild(QObject* sender);
    Q_INVOKABLE void restoreBackup(QObject* sender);
    // What the launch does with the recovery action the user chose.
    void performRecoveryAction(const QString& action);
    // The database of a maintenance command: the sender when it is one, an
    // item's represented database, the database of the sender's window,
    // else the current one.
    KBase2* maintenanceKBaseOfSender(QObject* sender) const;
    // The folders of a package the maintenance commands use.
    static inline const QString kRebuildFolder = QStringLiteral("Rebuild");
    static inline const QString kDamagedFolder = QStringLiteral("Damaged");
    static inline const QString kReplacedFolder = QStringLiteral("Replaced");

    // --- Without a database (ZaroDelegateDatabasesFailure.cpp) --------------------------
    // Why the launch opened no database; empty while one is open.
    QString databaseFailureReason() const { return m_failureReason; }
    // The window that says why no database is open and offers to open
    // another, make a new one or restore a backup; shown (raised) while
    // none is open after the launch. YES when it is up.
    bool showDatabaseFailureWindow();
    class DatabaseFailureWindow* databaseFailureWindow() const;
    // Its choices: the database at path opened instead of the default one
    // (made there when create is set and the folder is new or empty);
    // the default database switched to its backup and opened. YES when a
    // database is open afterwards, its windows shown and the queue of
    // handed-over files replayed.
    bool openDatabaseInstead(const QString& path, bool create);
    bool restoreDefaultDatabaseBackup(const QString& backup);

private:
    // After the launch, with no database open: files and URLs handed over
    // wait and the failure window comes up. YES when that is so.
    bool holdForDatabase();
    // The login, the announcement, the plug-ins and the recovery action of
    // the database the program starts with; NO when the login is refused.
    // action: what didAuthenticate() and the plug-ins are told (0 opened,
    // 5 restored).
    bool authenticateStartupDatabase(KBase2& kbase, int action = 0);
    void finishOpeningStartupDatabase(KBase2& kbase, const QString& recoveryAction, int action = 0);
    // The failure window's way to a database: opens path, and on success
    // goes on as the launch does with a database.
    bool startWithDatabaseAt(const QString& path, int action);
    // The launch found the default database open in a copy that runs here:
    // that copy's window is brought forward when the user asked, and this
    // one ends.
    void leaveForRunningCopy(bool showItsWindow);
    void performAfterClosing(const QString& selector, KBase2* kbase);
    // The reopened database takes the place of the old object, which is kept
    // (invalid) until the delegate goes.
    KBase2* adoptReopenedKBase(KBase2* old, std::unique_ptr<KBase2> fresh);
    std::vector<std::unique_ptr<KBase2>> m_maintainedKBases;
    QString m_failureReason;
    int m_defaultOpenProblem = 0;
    bool m_showHolderRequested = false;
    QPointer<class DatabaseFailureWindow> m_failureWindow;
};
