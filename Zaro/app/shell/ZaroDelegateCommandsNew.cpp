// New records, import and export, panels, and the shared contextual menus.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Zaro/app/shell/ImportPanel.h"

#include "Zaro/gui/KBase2GUI.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/app/menus/ManagerItemMenus.h"
#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/SmartGroup.h"
#include "Zaro/searchui/SearchEditorPanel.h"
#include "Zaro/windows/ZaroWindow.h"

#include "platform/ExceptionBoundary.h"
#include "platform/Log.h"
#include "platform/gui/Keys.h"
#include "platform/gui/Sheets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QDesktopServices>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

using platform::ActionItem;

namespace {

// Creates records, imports and exports files, brings up panels and builds the shared contextual
// menus. Much of the outside work goes through optional hooks, which are tested before use; an
// unset one leads to a log message, a built-in panel or nothing. Changes made here directly run
// between lockBrain and its unlock. Callbacks of panels and dialogs keep IDs instead of pointers
// and look the database or record up again once the user is done. The shared menus are built once,
// and callers get fresh menus holding the same actions.
QString mainMenu(const char* text)
{
    return QCoreApplication::translate("MainMenu", text);
}

int tagOf(QObject* sender)
{
    auto* item = qobject_cast<ActionItem*>(sender);
    return item ? item->tag() : 0;
}

// Gives the plug-in that a menu item carries as a void pointer. The type check keeps items with
// another payload, or none, from being taken for plug-ins: they give null, which callers treat as
// the ordinary file command.
void* pluginOf(QObject* sender)
{
    auto* item = qobject_cast<ActionItem*>(sender);
    return item && item->representedObject().typeId() == QMetaType::VoidStar ? item->representedObject().value<void*>()
                                                                            : nullptr;
}

// Tags of the new-record items that newContent treats specially. They must agree with the tags in
// the menus; other values are passed on as the type of record to create.
constexpr unsigned kSmartGroupType = 2;
constexpr unsigned kBookmarkType = 14;
constexpr unsigned kNothingType = 16;
constexpr unsigned kClipboardType = 100;

} // namespace

// --- New records --------------------------------------------------------------------------------

void ZaroDelegate::newGroup(QObject* sender)
{
    KBase2* kbase = getKBaseOfSender(sender);
    if (!kbase || kbase->readOnly())
        return;
    // The flag tells the lookup that the new record is itself a group; the other commands here
    // pass false.
    KRecord* parent = currentGroupForSender(sender, kbase, true);
    kbase->lockBrain();
    KRecord* made = kbase->createNewGroupInGroup(parent);
    if (made) {
        KBase2GUI::shared().reloadImmediatelyAfterOperation(*kbase, kOperationCreate, {made}, {made});
        expandParentAndEditSelectedRecord(parent, made, platform::ActionRouter::shared().mainWindow());
    }
    // Outside the test for a new group, so the lock is released when creating it failed as well.
    kbase->unlockBrainAndFlush();
}

void ZaroDelegate::newContent(QObject* sender)
{
    KBase2* kbase = getKBaseOfSender(sender);
    if (!kbase)
        return;
    // A sender that is no ActionItem gives type 0. That matches none of the special types, so it
    // is handed to createNewContentOfType.
    const unsigned type = unsigned(tagOf(sender));
    // The special types are dealt with first and return before the lock is taken; the ordinary
    // ones reach the creation at the end.
    if (type == kClipboardType) {
        // Clipboard content goes to the incoming group, whatever group the window shows.
        KRecord* group = kbase->incomingGroup();
        if (!m_hooks.captureGeneralPasteboard) {
            platform::log(QStringLiteral("No one captures the clipboard yet."));
            return;
        }
        m_hooks.captureGeneralPasteboard(*kbase, group, shouldOpenPastedContent(sender));
        return;
    }
    if (type == kNothingType)
        return;
    KRecord* parent = currentGroupForSender(sender, kbase, false);
    QWidget* window = getSelectionWindowOfSender(sender);
    if (!window)
        window = platform::ActionRouter::shared().mainWindow();
    // Just a browser serves as parent for the bookmark and smart group panels. For another window
    // this is null and they open without one.
    QWidget* browser = dynamic_cast<ContentsBrowser*>(window) ? window : nullptr;
    if (type == kBookmarkType) {
        newBookmarkWithTitle(KBase2::nameForNewContentOfType(kBookmarkType), QStringLiteral("http://"), browser, kbase);
        return;
    }
    if (type == kSmartGroupType) {
        SearchEditorPanel* panel = SearchEditorPanel::searchEditorPanel(browser);
        panel->setKBase(kbase);
        QPointer<KBase2> guarded(kbase);
        // The database may be closed while the panel is open. The callback therefore keeps the ID
        // and looks the database up again.
        const quint32 kbaseID = kbase->kbaseID();
        panel->runModalForWindow(browser, [this, kbaseID](SearchEditorPanel& done, int code) {
            KBase2* target = KBase2::kbaseWithID(kbaseID);
            // Code 1 is taken as confirmation. Another code or a vanished database creates
            // nothing, yet the panel is still disposed of below.
            if (code == 1 && target) {
                target->lockBrain();
                // The sender is not kept for the callback, so the group is looked up without one,
                // at the moment of confirmation.
                KRecord* made = target->createSmartGroupNamed(done.name(), currentGroupForSender(nullptr, target, false));
                if (made) {
                    // Set before the reload, so that the windows get to see the group complete
                    // with its search.
                    made->setSmartGroup(done.smartGroup());
                    KBase2GUI::shared().reloadImmediatelyAfterOperation(*target, kOperationCreate, {}, {made});
                }
                target->unlockBrainAndFlush();
            }
            // The panel is the caller of this function, so it is deleted later from the event loop
            // and not beneath its own call.
            done.deleteLater();
        });
        return;
    }
    kbase->lockBrain();
    KRecord* made = kbase->createNewContentOfType(type, parent);
    if (!made) {
        // Nothing was created, so the lock is released without a flush.
        kbase->unlockBrain();
        return;
    }
    KBase2GUI::shared().reloadImmediatelyAfterOperation(*kbase, kOperationCreate, {made}, {made});
    // Both ways run before the lock is released, so the new record is opened or put into editing
    // ahead of the flush.
    if (shouldOpenPastedContent(sender))
        openRecord(made);
    else
        expandParentAndEditSelectedRecord(parent, made, window);
    kbase->unlockBrainAndFlush();
}

// Shows a small form and returns at once. The bookmark is made when the form is accepted;
// cancelling just closes it.
void ZaroDelegate::newBookmarkWithTitle(const QString& title, const QString& stringURL, QWidget* window, KBase2* kbase)
{
    if (!kbase)
        return;
    auto* editor = new QDialog(window);
    editor->setObjectName(QStringLiteral("ZaroBookmarkEditor"));
    editor->setWindowTitle(QCoreApplication::translate("", "New Bookmark"));
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality blocks the parent window. Without a parent it would block nothing, so the
    // dialog is then modal for the whole application.
    editor->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    auto* name = new QLineEdit(title, editor);
    name->setObjectName(QStringLiteral("name"));
    auto* url = new QLineEdit(stringURL, editor);
    url->setObjectName(QStringLiteral("url"));
    auto* tags = new QLineEdit(editor);
    tags->setObjectName(QStringLiteral("tags"));
    auto* form = new QFormLayout();
    form->addRow(QCoreApplication::translate("", "Name:"), name);
    form->addRow(QCoreApplication::translate("", "URL:"), url);
    form->addRow(QCoreApplication::translate("", "Tags:"), tags);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, editor);
    connect(buttons, &QDialogButtonBox::accepted, editor, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, editor, &QDialog::reject);
    auto* layout = new QVBoxLayout(editor);
    layout->addLayout(form);
    layout->addWidget(buttons);
    const quint32 kbaseID = kbase->kbaseID();
    // The line edits are captured as pointers. They are children of the dialog and still exist
    // while accepted is emitted, since closing defers the deletion. Naming the delegate as context
    // ends the connection if it is destroyed first.
    connect(editor, &QDialog::accepted, this, [=, this] {
        // The database is looked up by ID, so one closed in the meantime makes the form a no-op.
        KBase2* target = KBase2::kbaseWithID(kbaseID);
        if (!target)
            return;
        QStringList tagList;
        // Empty parts are dropped and the rest trimmed: "red, blue,,green" gives "red", "blue" and
        // "green".
        for (const QString& tag : tags->text().split(QLatin1Char(','), Qt::SkipEmptyParts))
            tagList.append(tag.trimmed());
        createLinkOfType(kBookmarkType, name->text(), url->text(), tagList, target);
    });
    // Does not block, which is why the work sits in the handler above.
    editor->open();
}

// Creates the link, adds its tags and reloads, all within one lock. The result is null when the
// database is missing or read-only, or when the creation fails, so callers must test it.
KRecord* ZaroDelegate::createLinkOfType(unsigned type, const QString& name, const QString& url,
                                        const QStringList& tags, KBase2* kbase)
{
    if (!kbase || kbase->readOnly())
        return nullptr;
    kbase->lockBrain();
    KRecord* link = kbase->createLinkOfType(type, name, QString(), url, currentGroupForSender(nullptr, kbase, false));
    if (link) {
        // Added before the reload, so that the windows show the link with its tags.
        if (!tags.isEmpty())
            kbase->addTags(QVariant(tags), link);
        KBase2GUI::shared().reloadImmediatelyAfterOperation(*kbase, kOperationCreate, {}, {link});
    }
    kbase->unlockBrainAndFlush();
    // A name of nothing but spaces counts as missing, and the page's title is then requested. This
    // waits until the lock is released, so that the download is not started while holding it.
    if (link && name.trimmed().isEmpty() && m_hooks.downloadPageTitle)
        m_hooks.downloadPageTitle(link);
    return link;
}

void ZaroDelegate::editSmartGroup(QObject* sender)
{
    QWidget* window = getSelectionWindowOfSender(sender);
    auto* zaro = qobject_cast<ZaroWindow*>(window);
    const QList<KRecord*> records = zaro ? zaro->selectedRecordsForView(nullptr) : QList<KRecord*>();
    // Exactly one record is required. For none or several this stays null, and the test below then
    // stops before it calls first() on what may be an empty list.
    KBase2* kbase = records.size() == 1 ? KBase2::kbaseOfNode(records.first()) : nullptr;
    if (!kbase || !records.first()->isSmartGroup()) {
        platform::beep();
        return;
    }
    KRecord* record = records.first();
    SearchEditorPanel* panel = SearchEditorPanel::searchEditorPanel(window);
    panel->setKBase(kbase);
    panel->setName(record->title());
    // Gives the panel a null pointer if the record's smart group is of another class.
    panel->setSmartGroup(std::dynamic_pointer_cast<SmartGroup>(record->smartGroup()));
    // The record is named by IDs while the panel is open.
    const RecordAddress address = addressOfRecord(record);
    panel->runModalForWindow(window, [address](SearchEditorPanel& done, int code) {
        KRecord* still = KBase2::recordWithKBaseID(address.kbaseID, address.recordID);
        KBase2* kbase = still ? KBase2::kbaseOfNode(still) : nullptr;
        // Title and search are written in one call, and just when the panel was confirmed and the
        // record still exists.
        if (code == 1 && kbase)
            kbase->setTitle(done.name(), done.smartGroup(), still);
        done.deleteLater();
    });
}

// --- Import and export -----------------------------------------------------------------------------

void ZaroDelegate::importFiles(QObject* sender)
{
    KBase2* kbase = getKBaseOfSender(sender);
    if (!kbase)
        return;
    // An item carrying a plug-in imports through it and returns in this branch. Other senders go
    // on to the file panel below.
    if (void* plugin = pluginOf(sender)) {
        if (!m_hooks.importWithPlugin) {
            platform::log(QStringLiteral("No plug-in host imports yet."));
            return;
        }
        // The GUI is locked before the database and unlocked after it, in reverse order.
        KBase2GUI::shared().lockGUI(*kbase);
        kbase->lockBrain();
        KRecord* made = nullptr;
        // A failing plug-in is logged and reported; the locks are released
        // in every case.
        const bool ok = platform::catchAndLog(QStringLiteral("importData:"), QStringLiteral("ZaroDelegate"),
                                              [&] { made = m_hooks.importWithPlugin(*kbase, plugin, tagOf(sender)); });
        kbase->unlockBrainAndFlush();
        KBase2GUI::shared().unlockGUI(*kbase);
        // The alert comes after both locks are released, so neither is held while the user reads
        // it.
        if (!ok) {
            platform::beginAlertSheet(nullptr,
                                      {QCoreApplication::translate("", "Import Files"),
                                       QCoreApplication::translate("", "The plug-in failed; see the log for details."),
                                       {}, {}, {}, platform::AlertRequest::Warning},
                                      [](int) {});
            return;
        }
        // The plug-in may succeed without handing back a record; there is nothing to reload then.
        if (made)
            KBase2GUI::shared().reloadImmediatelyAfterOperation(*kbase, kOperationCreate, {made}, {made});
        return;
    }
    // Starts as the preferred encoding and may be replaced by the one chosen in the panel.
    int encoding = m_preferences.encoding();
    const QStringList paths = choosePathsToImport(QCoreApplication::translate("", "Import Files"), &encoding);
    if (paths.isEmpty())
        return;
    if (!m_hooks.importFilesIntoGroup) {
        platform::log(QStringLiteral("Files cannot be imported yet: %1").arg(paths.join(", ")));
        return;
    }
    // The false before the encoding stands for importing; indexFiles passes true there.
    m_hooks.importFilesIntoGroup(*kbase, paths, currentGroupForSender(sender, kbase, false), false, encoding);
}

// Follows the file branch of importFiles, without plug-ins, and differs in the panel's title and
// the flag passed to the hook.
void ZaroDelegate::indexFiles(QObject* sender)
{
    KBase2* kbase = getKBaseOfSender(sender);
    if (!kbase)
        return;
    int encoding = m_preferences.encoding();
    const QStringList paths = choosePathsToImport(QCoreApplication::translate("", "Index Files"), &encoding);
    if (paths.isEmpty())
        return;
    if (!m_hooks.importFilesIntoGroup) {
        platform::log(QStringLiteral("Files cannot be indexed yet: %1").arg(paths.join(", ")));
        return;
    }
    m_hooks.importFilesIntoGroup(*kbase, paths, currentGroupForSender(sender, kbase, false), true, encoding);
}

// Exports in one of three ways: through a plug-in that finds its own destination, through a
// plug-in that writes to a file chosen here, or to a folder through the general export hook. The
// window decides whose selection is used and which window the panels belong to.
void ZaroDelegate::exportFiles(QObject* sender, QWidget* window)
{
    const QList<KRecord*> records = selectedFocusedRecordsForSender(sender, window);
    // Null when the records come from several databases, in which case nothing is exported.
    KBase2* kbase = KBase2::commonKBaseForSelection(records);
    if (records.isEmpty() || !kbase)
        return;
    const QString title = QCoreApplication::translate("", "Export");
    if (void* plugin = pluginOf(sender)) {
        if (!m_hooks.exportWithPlugin) {
            platform::log(QStringLiteral("No plug-in host exports yet."));
            return;
        }
        // The void pointer carries no type of its own, so the items must store exactly a
        // ShellPluginClass pointer for this cast to hold.
        auto* shellClass = static_cast<ShellPluginClass*>(plugin);
        bool dataPlugin = false;
        QString extension;
        // Plug-in code may throw. What had not been assigned by then keeps its default: no data
        // plug-in and no extension.
        platform::catchAndLog(QStringLiteral("exportFiles:window:"), QStringLiteral("ZaroDelegate"), [&] {
            dataPlugin = shellClass->isExportDataPlugin();
            extension = shellClass->pathExtension();
        });
        if (dataPlugin) {
            // It asks for its destination itself: no panel, lock or progress.
            bool exported = false;
            const bool ok = platform::catchAndLog(QStringLiteral("exportRecords:database:"),
                                                  QStringLiteral("ZaroDelegate"),
                                                  [&] { exported = m_hooks.exportWithPlugin(*kbase, plugin, records, QString()); });
            if (!ok || !exported)
                platform::log(QStringLiteral("%1 exported nothing.").arg(shellClass->className()));
            return;
        }
        QString proposed;
        // A single record proposes its own filename without the last extension, so "notes.old.txt"
        // becomes "notes.old". Several records leave the name empty.
        if (records.size() == 1)
            proposed = QFileInfo(records.first()->proposedFilenameForExporting()).completeBaseName();
        QString path;
        // The hook takes the place of the panel. An empty answer yields an empty path, the same as
        // cancelling.
        if (m_hooks.choosePaths) {
            path = m_hooks.choosePaths(title, false, false).value(0);
        } else {
            QFileDialog dialog(window, title, QDir(platform::panelStartingFolder()).filePath(proposed));
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setLabelText(QFileDialog::Accept, QCoreApplication::translate("", "Save"));
            if (!extension.isEmpty()) {
                dialog.setDefaultSuffix(extension);
                dialog.setNameFilter(QStringLiteral("*.%1").arg(extension));
            }
            // The plug-in's options below the file list; they outlive the panel.
            QWidget* options = nullptr;
            platform::catchAndLog(QStringLiteral("accessoryView"), QStringLiteral("ZaroDelegate"),
                                  [&] { options = shellClass->accessoryView(); });
            if (options) {
                // A native panel has no Qt layout to put the options into. This has to be set
                // before the layout is asked for.
                dialog.setOption(QFileDialog::DontUseNativeDialog, true);
                // The row count is the index of the first free row: with rows 0 to 3 the options
                // go into row 4, across the full width.
                if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
                    grid->addWidget(options, grid->rowCount(), 0, 1, grid->columnCount());
                options->show(); // hidden when an earlier panel gave it back
            }
            if (dialog.exec() == QDialog::Accepted) {
                path = dialog.selectedFiles().value(0);
                platform::notePanelChoice(path);
            }
            if (options) {
                // Adding the options to the layout made the dialog their parent, and its
                // destructor would delete them with it. They are detached first, because the
                // plug-in hands out the same view again for a later panel.
                options->hide();
                options->setParent(nullptr);
            }
        }
        // An empty path means that the choice was cancelled.
        if (path.isEmpty())
            return;
        // The type the plug-in writes is required.
        if (!extension.isEmpty() && QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) != 0)
            path += QLatin1Char('.') + extension;
        ZaroProgressHandler& progress = ZaroProgressHandler::sharedInstance();
        progress.beginProgress(QCoreApplication::translate("", "Exporting"), -1, true, false, true);
        kbase->lockBrain();
        bool exported = false;
        const bool ok = platform::catchAndLog(QStringLiteral("exportRecords:database:toPath:"),
                                              QStringLiteral("ZaroDelegate"),
                                              [&] { exported = m_hooks.exportWithPlugin(*kbase, plugin, records, path); });
        // An exception has been caught by now, so the lock and the progress display end after a
        // failure too.
        kbase->unlockBrain();
        progress.endProgress();
        // An exception and a plain refusal by the plug-in are reported in the same way.
        if (!ok || !exported) {
            platform::beep();
            platform::beginAlertSheet(window,
                                      {title, QCoreApplication::translate("", "The records could not be exported; see the log for details."),
                                       {}, {}, {}, platform::AlertRequest::Warning},
                                      [](int) {});
        }
        return;
    }
    const QStringList chosen = m_hooks.choosePaths ? m_hooks.choosePaths(title, true, true)
                                                   : QStringList{QFileDialog::getExistingDirectory(
                                                         window, title, platform::panelStartingFolder())};
    platform::notePanelChoice(chosen.value(0));
    // Cancelling gives an empty list from the hook or an empty string from the dialog; value(0)
    // turns both into an empty folder, so one test covers them.
    const QString folder = chosen.value(0);
    if (folder.isEmpty())
        return;
    if (!m_hooks.exportRecordsToPath) {
        platform::log(QStringLiteral("Records cannot be exported yet: %1").arg(folder));
        return;
    }
    m_hooks.exportRecordsToPath(*kbase, records, folder);
}

// --- Panels and windows ------------------------------------------------------------------------

void ZaroDelegate::orderFrontInfoPanel(QObject* sender)
{
    auto* item = qobject_cast<ActionItem*>(sender);
    const bool visible = m_hooks.panels.isInfoPanelVisible && m_hooks.panels.isInfoPanelVisible();
    // A menu or toolbar item works as a toggle and closes the visible panel. Calls from elsewhere,
    // without an ActionItem, bring it to the front and do not close it.
    if (item && visible && m_hooks.closeInfoPanel) {
        m_hooks.closeInfoPanel();
        return;
    }
    if (m_hooks.panels.orderFrontInfoPanel)
        m_hooks.panels.orderFrontInfoPanel();
}

void ZaroDelegate::orderFrontDocumentPropertiesPanel(QObject* sender)
{
    const bool visible = m_hooks.panels.isDocumentPropertiesPanelVisible && m_hooks.panels.isDocumentPropertiesPanelVisible();
    // Here a sender of whatever class is enough to toggle; a null sender just shows the panel.
    if (sender && visible && m_hooks.closeDocumentPropertiesPanel) {
        m_hooks.closeDocumentPropertiesPanel();
        return;
    }
    if (m_hooks.panels.orderFrontDocumentPropertiesPanel)
        m_hooks.panels.orderFrontDocumentPropertiesPanel();
}

void ZaroDelegate::properties(QObject* sender)
{
    // The panel belongs to a database, so without one, or without the hook, nothing opens.
    if (KBase2* kbase = getKBaseOfSender(sender); kbase && m_hooks.panels.orderFrontPropertiesPanel)
        m_hooks.panels.orderFrontPropertiesPanel(*kbase);
}

void ZaroDelegate::orderFrontHistory(QObject* sender)
{
    if (KBase2* kbase = getKBaseOfSender(sender); kbase && m_hooks.panels.orderFrontHistoryPanel)
        m_hooks.panels.orderFrontHistoryPanel(*kbase);
}

void ZaroDelegate::orderFrontHierarchyPanel(QObject* sender)
{
    // The tray's "Show Groups" (tag 1) brings the program forward too.
    const bool activate = sender && tagOf(sender) != 0;
    if (m_hooks.panels.orderFrontHierarchyPanel)
        m_hooks.panels.orderFrontHierarchyPanel();
    if (activate)
        if (QWidget* main = platform::ActionRouter::shared().mainWindow())
            main->activateWindow();
}

void ZaroDelegate::orderFrontLogPanel(QObject*)
{
    if (m_hooks.orderFrontLogPanel)
        m_hooks.orderFrontLogPanel();
}

void ZaroDelegate::orderFrontPreferencesPanel(QObject*)
{
    if (m_hooks.orderFrontPreferencesPanel)
        m_hooks.orderFrontPreferencesPanel();
}

void ZaroDelegate::saveAll(QObject* sender)
{
    if (KBase2* kbase = getKBaseOfSender(sender))
        KBase2GUI::shared().saveWindows(*kbase);
}

void ZaroDelegate::launchTarnwick(QObject*)
{
    // The web agent exists on no desktop here.
    platform::beginAlertSheet(nullptr,
                              {QCoreApplication::translate("", "Tarnwick"),
                               QCoreApplication::translate("", "Tarnwick application not found!"),
                               QCoreApplication::translate("", "OK"), {}, {}, platform::AlertRequest::Informational},
                              [](int) {});
}

void ZaroDelegate::clearCache(QObject*)
{
    // Empties the HTTP cache of the default profile; cookies and the caches of other profiles are
    // not touched.
    QWebEngineProfile::defaultProfile()->clearHttpCache();
}

// --- Shared contextual menus -----------------------------------------------------------------

QAction* ZaroDelegate::highlightItem()
{
    // The search runs once, and a failure is remembered too. The first call must therefore come
    // after the main menu has been built, or the item stays null from then on.
    if (m_highlightLookedUp)
        return m_highlightItem;
    m_highlightLookedUp = true;
    // The highlight colours of the main menu, as the menus were built.
    QMenu* source = nullptr;
    for (QMenuBar* bar : qApp->findChildren<QMenuBar*>()) {
        for (ActionItem* item : bar->findChildren<ActionItem*>()) {
            // The copies made below use another selector, so they cannot be mistaken for the
            // source. Comparing the target leaves out items aimed at another object.
            if (item->selector() == QLatin1String("setHighlightColor:") && item->target() == this) {
                source = qobject_cast<QMenu*>(item->parent());
                break;
            }
        }
        if (source)
            break;
    }
    if (!source) {
        // Menu bars inside windows have their window as ancestor, not the application, so the
        // search goes on through the widget trees of the top-level windows.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (ActionItem* item : top->findChildren<ActionItem*>()) {
                if (item->selector() == QLatin1String("setHighlightColor:") && item->target() == this)
                    source = qobject_cast<QMenu*>(item->parent());
            }
        }
    }
    if (!source)
        return nullptr;
    m_highlightCopy = new QMenu(mainMenu("Highlight"));
    for (QAction* action : source->actions()) {
        auto* item = qobject_cast<ActionItem*>(action);
        // Separators are copied to keep the grouping; other actions that are no ActionItem are
        // left out.
        if (!item) {
            if (action->isSeparator())
                m_highlightCopy->addSeparator();
            continue;
        }
        // The copy keeps the tag, which carries the colour, but uses the selector of the
        // contextual menu.
        auto* copy = new ActionItem(item->text(), QStringLiteral("setHighlightColorCM:"), m_highlightCopy, item->tag());
        copy->setIcon(item->icon());
        copy->setTarget(this);
        m_highlightCopy->addAction(copy);
    }
    m_highlightCopy->addSeparator();
    // The negative tag lies in the range that setHighlightColor reads as removing the highlight,
    // so it cannot collide with a colour, whose tag is 0 or more.
    auto* off = new ActionItem(mainMenu("Off"), QStringLiteral("setHighlightColorCM:"), m_highlightCopy, -1);
    off->setTarget(this);
    m_highlightCopy->addAction(off);
    // The menu's own action is what gets returned; asking it for its menu leads back to the copy,
    // as highlightMenu does.
    m_highlightItem = m_highlightCopy->menuAction();
    m_highlightItem->setText(mainMenu("Highlight"));
    return m_highlightItem;
}

// Gives the caller a new menu to own, or null when no highlight colours were found.
QMenu* ZaroDelegate::highlightMenu()
{
    QAction* item = highlightItem();
    if (!item || !item->menu())
        return nullptr;
    auto* copy = new QMenu(item->text());
    // The actions are shared, not copied, and adding them does not transfer ownership. Deleting
    // the new menu leaves them intact for the next one.
    copy->addActions(item->menu()->actions());
    return copy;
}

// Builds the common record commands on the first call and returns the same menu afterwards. It
// stays with the delegate, so callers must not delete or extend it.
QMenu* ZaroDelegate::sharedMenu()
{
    if (m_sharedMenu)
        return m_sharedMenu;
    m_sharedMenu = new QMenu();
    auto add = [this](const char* title, const char* selector, int tag = 0) {
        auto* item = new ActionItem(mainMenu(title), QString::fromLatin1(selector), m_sharedMenu, tag);
        m_sharedMenu->addAction(item);
        return item;
    };
    add("Open", "openContent:");
    add("Open Externally", "openExternally:");
    add("Reveal", "revealContent:");
    m_sharedMenu->addSeparator();
    // These two are bound to the delegate. The other items get no target here and leave the
    // receiver to be found when the action is sent.
    add("Copy Item Link", "copyItemLink:")->setTarget(this);
    add("Copy URL", "copyURL:")->setTarget(this);
    m_sharedMenu->addSeparator();
    add("Group", "group:");
    add("Move To Trash", "moveToTrash:");
    return m_sharedMenu;
}

// Makes a new menu for the caller. The plug-ins are inserted into this copy, because in the shared
// menu they would pile up with each call.
QMenu* ZaroDelegate::sharedContextualMenu()
{
    auto* copy = new QMenu();
    copy->addActions(sharedMenu()->actions());
    insertCommandPluginsAtIndex(copy, int(copy->actions().size()), true, nullptr);
    return copy;
}

// Returns the chosen paths, or an empty list on cancelling. The encoding must not be null: it goes
// in as the preselection and may come out changed.
QStringList ZaroDelegate::choosePathsToImport(const QString& title, int* encoding)
{
    // With the hook in place no panel is shown, and the encoding stays as the caller set it.
    if (m_hooks.choosePaths)
        return m_hooks.choosePaths(title, true, false);
    // Every kind is offered when the setting takes every file.
    const bool allFiles = (m_preferences.whatFiles() & 0x4000) != 0;
    ImportPanel panel(nullptr, title, m_hooks.knownFileTypes ? m_hooks.knownFileTypes() : QStringList(), allFiles,
                      *encoding);
    const QStringList paths = panel.run();
    // Taken over just together with a choice, so a cancelled panel leaves the caller's encoding
    // alone.
    if (!paths.isEmpty())
        *encoding = panel.encoding();
    return paths;
}
