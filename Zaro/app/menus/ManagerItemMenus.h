#pragma once
// Menus built at run time from the open databases, the settings and the
// selection: destinations and group trees, the contextual menus of records
// with their label, mark and template submenus, label and mark menus, the
// metadata part of the sort menu, command plug-in items and "Open With"
// (the recent searches are the search fields' own, Zaro/browser/RecentSearches.h). Each builder
// fills its menu off screen (the menu is not shown while it works).
//
// Items that stand for a group carry its database's ID and its record ID
// in their data (never the record's address); recordForItem resolves them,
// answering null once the group was deleted or its database closed.

#include "platform/gui/ActionRouter.h"

#include <QtCore/QMetaType>
#include <QtCore/QVariant>
#include <QtWidgets/QMenu>

class KBase2;
class KRecord;

struct RecordAddress {
    quint32 kbaseID = 0;
    quint32 recordID = 0;
    bool operator==(const RecordAddress&) const = default;
};
Q_DECLARE_METATYPE(RecordAddress)

// --- Group references ----------------------------------------------------------------------
RecordAddress addressOfRecord(KRecord* record);
void setRecordOfItem(QAction* item, KRecord* record);
KRecord* recordForItem(const QAction* item);
// The record a sender names: a menu item's record, or an object whose data
// is a RecordAddress.
KRecord* recordForSender(QObject* sender);

// Indentation of group items: levels in front of the title.
int indentationLevelOfItem(const QAction* item);

// --- Destination and group menus -----------------------------------------------------------
void createContainerMenuWithIcons(QMenu* menu, bool icons, bool dock, const QString& action,
                                  QObject* target, KBase2* kbase);
bool addLastDestinationsWithAction(QMenu* menu, const QString& action, QObject* target, bool dock,
                                   bool needsSeparator, bool addTitle, KBase2* kbase);
// kbase null: one item for every open database.
void addClearLastDestinations(QMenu* menu, KBase2* kbase, bool dock);
void addContainersWithIcons(QMenu* menu, bool icons, bool dock, const QString& action,
                            QObject* target, KBase2* kbase);
QAction* addLinkToSubmenuTitle(QMenu* menu, const QString& title, const QString& action, KBase2* kbase);
QAction* addMoveToMenuTitle(QMenu* menu, const QString& title, const QString& action,
                            const QList<KRecord*>& selection, bool actionMenu, KBase2* kbase);
// Appends the record's location tree from level on.
void addParentTreeOfRecord(QMenu* menu, KRecord* record, const QString& action, QObject* target,
                           int level, const QIcon& image = QIcon());

// --- Contextual menus ------------------------------------------------------------------------
void prepareContextualMenu(QMenu* menu);
void prepareContextualMenuWithSelection(QMenu* menu, const QList<KRecord*>& selection,
                                        bool actionMenu, KBase2* kbase);
void addTemplatesMenu(QMenu* menu);
QAction* insertMarkMenuAtIndex(QMenu* menu, int index);
QAction* insertLabelMenuAtIndex(QMenu* menu, int index);
// Drops leading, trailing and doubled separators.
void removeSeparatorItemsIfNecessary(QMenu* menu);

// --- Label and mark menus ------------------------------------------------------------------
void createLabelMenuWithAction(QMenu* menu, const QString& action);
void createLabelMenu(QMenu* menu);
void createMarkMenuWithKeyEquivalents(QMenu* menu, bool keyEquivalents);

// --- Other builders --------------------------------------------------------------------------
void addMetaDataSorting(QMenu* menu);
void insertCommandPluginsAtIndex(QMenu* menu, int index, bool separator, QMenu* convertMenu);
// The "new" icon of a newGroup:/newContent: item without one.
void addNewIconIfNecessary(QAction* item);

// A menu filled with the templates each time it opens.
class TemplatesMenu : public QMenu {
    Q_OBJECT
public:
    explicit TemplatesMenu(QWidget* parent = nullptr);
    static TemplatesMenu* templatesMenu();
    void menuNeedsUpdate();
};

// A menu filled with the current label names and colours each time it
// opens.
class LabelMenu : public QMenu {
    Q_OBJECT
public:
    explicit LabelMenu(QWidget* parent = nullptr);
    static LabelMenu* labelMenu();
    void menuNeedsUpdate();
};

// "Open With".
class MenuHandler {
public:
    // Titles the item "Open With", gives it its submenu (filled each time
    // it opens) and, for the main menu, tag 1.
    static void initOpenExternallyMenuItem(platform::ActionItem* item, bool mainMenu);
    // Fills an "Open With" submenu for the selection of the menu.
    static void menuNeedsUpdate(QMenu* menu);
    // The same for a given selection (main menu: tag 1).
    static void fillOpenWithMenu(QMenu* menu, const QList<KRecord*>& selection, bool mainMenu);
    // The permanent Shift+Ctrl+O item of the main menu ("Open With Default
    // Application"): opens the selection in its default program without
    // the submenu being built.
    static platform::ActionItem* defaultApplicationShortcutItem(QObject* parent);
    static QIcon cachedIconForApp(const QString& path, const QIcon& fallback = QIcon());
    static int cachedIconCount();
    static bool validateOpenExternallyItem(platform::ActionItem* item, const QList<KRecord*>& selection);
    static QString displayNameOfApplication(const QString& name);
};
