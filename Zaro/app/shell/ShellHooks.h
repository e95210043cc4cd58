#pragma once
// What the shell's delegate asks of the world around it: the desktop (is
// the program hidden, which modifier keys are held), and the subsystems that
// arrive after the shell (import, desktop-search files, URL commands, the
// conversion of an older database, plug-ins, the panels). Each hook may be
// left empty; the delegate then does without it and logs what it skipped.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <optional>

class KBase2;
class KRecord;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// One plug-in class as the menus see it. Any of its answers may throw; the
// delegate logs that and goes on with the next class.
class ShellPluginClass {
public:
    virtual ~ShellPluginClass() = default;
    virtual QString className() const = 0;
    // Export-file plug-ins: "as %@..." is filled with it.
    virtual QString formatDescription() const { return {}; }
    // Export-data plug-ins.
    virtual QString dataDescription() const { return {}; }
    // Export-file plug-ins: the file type the save panel requires.
    virtual QString pathExtension() const { return {}; }
    // An export-data plug-in asks for its destination itself.
    virtual bool isExportDataPlugin() const { return false; }
    // Import plug-ins: one item per description; "Folder/Name" puts the
    // item into the submenu "Folder".
    virtual QStringList dataDescriptions() const { return {}; }
    // A whole menu of its own (not owned), or null.
    virtual QMenu* pluginMenu() const { return nullptr; }
    virtual QString localizedBundleName() const { return {}; }
    // Told about each item made for it; NO when it does not care.
    virtual bool didCreateMenuItem(QAction* item)
    {
        (void)item;
        return false;
    }
    // --- Export plug-ins' options ---------------------------------------------------------
    // Export-file plug-ins: the options view the save panel shows below
    // its file list (owned by the plug-in), or null.
    virtual QWidget* accessoryView() const { return nullptr; }
};

struct ShellPlugins {
    std::function<void()> loadPlugins;
    std::function<QList<ShellPluginClass*>()> exportFilePlugins;
    std::function<QList<ShellPluginClass*>()> exportDataPlugins;
    std::function<QList<ShellPluginClass*>()> importMultipleDataPlugins;
    std::function<void()> initCommandPlugins;
    // Plug-ins learn the database (reason 0: it was opened).
    std::function<void(KBase2&, int reason)> reinitialize;
    // Every plug-in class is told that the program ends.
    std::function<void()> deinitialize;

    // --- Menu-command plug-ins -------------------------------------------------------------
    // Puts the command plug-ins into a window's new menu bar (its host
    // menus found by their titles).
    std::function<void(QMenuBar* bar)> placeCommandPlugins;
};

// The shared panels the workspace remembers.
struct ShellPanels {
    std::function<bool()> isInfoPanelVisible;
    std::function<bool()> isDocumentPropertiesPanelVisible;
    std::function<bool()> isHierarchyPanelVisible;
    std::function<bool(KBase2&)> isHistoryPanelVisible;
    std::function<bool(KBase2&)> isPropertiesPanelVisible;
    std::function<void()> orderFrontInfoPanel;
    std::function<void()> orderFrontDocumentPropertiesPanel;
    std::function<void()> orderFrontHierarchyPanel;
    std::function<void(KBase2&)> orderFrontHistoryPanel;
    std::function<void(KBase2&)> orderFrontPropertiesPanel;
    // The database's properties panel shows its settings again.
    std::function<void(KBase2&)> refreshPropertiesPanel;
};

struct ShellHooks {
    // --- The desktop --------------------------------------------------------------------
    // The program was started without windows ("--hidden").
    std::function<bool()> isApplicationHidden;
    // The modifier keys held right now.
    std::function<Qt::KeyboardModifiers()> currentModifiers;

    // --- Files and URLs -----------------------------------------------------------------
    // Imports files and folders into the current database; NO when nothing
    // was imported.
    std::function<bool(const QStringList& paths, bool indexOnly)> openFiles;
    // Sorts out desktop-search metadata files; nullopt: nothing is left.
    // Before launching finished it queues them through the delegate.
    std::function<std::optional<QStringList>(const QStringList& paths)> checkFilesToOpenForMetaData;
    std::function<bool(const QString& path, const QString& searchString)> openMetaDataFile;
    // Handles an item-link or command URL.
    std::function<bool(const QString& url, bool startup)> handleURL;
    // A double-clicked record the desktop-search rules handle themselves
    // (NO: it is not opened here; *failed when handling it failed).
    std::function<bool(KRecord* record, bool external, bool* failed)> shouldOpenDoubleClickedRecord;
    // Desktop-search support offered for the opened default database.
    std::function<void(KBase2&)> enableSpotlightOnDemand;

    // --- Databases ------------------------------------------------------------------------
    // Converts the older database and opens the result into kbase.
    std::function<bool(KBase2& kbase, const QString& oldPath, const QString& newPath)>
        convertAndOpenDatabase;
    // What to do when the default database failed: "rebuild:", "restoreBackup:",
    // or empty for nothing.
    std::function<void(const QString& action)> performRecoveryAction;

    // Ends the helper programs (text extraction, downloader).
    std::function<void()> terminateHelpers;

    ShellPlugins plugins;
    ShellPanels panels;

    // --- Menu validation and record commands (the delegate's commands) -----------------
    // Runs the menu-command plug-in of a contextual menu's or toolbar's item.
    std::function<void(QObject* sender)> executeCommandPlugin;
    // A menu-command plug-in's own check of its item (empty: enabled).
    std::function<bool(QAction* item)> validateCommandPlugin;
    // The database's storage has a backup in its "Backup" folder.
    std::function<bool(KBase2&)> hasBackup;
    // A new record from the clipboard in the group (open: show it).
    std::function<void(KBase2&, KRecord* group, bool open)> captureGeneralPasteboard;
    // Imports files into a group (index: only index them); the import
    // folder's reader. NO when nothing came in.
    std::function<bool(KBase2&, const QStringList& paths, KRecord* group, bool indexOnly, int encoding)>
        importFilesIntoGroup;
    // The file extensions the import understands (the import panel's filter).
    std::function<QStringList()> knownFileTypes;
    // Writes records as files into a folder with the storage list.
    std::function<bool(KBase2&, const QList<KRecord*>& records, const QString& folder)> exportRecordsToPath;
    // Plug-in calls of the import and export menus (the plug-in host).
    std::function<KRecord*(KBase2&, void* pluginClass, int index)> importWithPlugin;
    std::function<bool(KBase2&, void* pluginClass, const QList<KRecord*>& records, const QString& path)>
        exportWithPlugin;
    // The panels without a hook above.
    std::function<void()> orderFrontLogPanel;
    std::function<void()> closeInfoPanel;
    std::function<void()> closeDocumentPropertiesPanel;
    // Fetches a new link's page title in the background.
    std::function<void(KRecord* link)> downloadPageTitle;
    std::function<void()> orderFrontPreferencesPanel;
    // Asks for a file or folder; empty when cancelled (tests answer).
    std::function<QStringList(const QString& title, bool folders, bool directoryOnly)> choosePaths;
    // --- Database maintenance (ZaroDelegateDatabases*.cpp) ------------------------------
    // The panels drop what they hold of a database closed for a restore or
    // a rebuild.
    std::function<void(KBase2&)> invalidateKBaseInPanels;
};
