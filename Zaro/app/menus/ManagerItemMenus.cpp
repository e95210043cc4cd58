/*
 * Builds menus whose items stand for groups and databases, and fits contextual menus to a
 * selection. Items carry a record's address, made of database ID and record ID, and the record is
 * looked up again when the item is used. Destination menus list the last destinations first, then
 * the item that clears them, then an indented tree of groups. Contextual menus find one position
 * and insert their blocks there, the lowest block first. Two menu classes refill themselves
 * whenever they are about to open.
 */
#include "Zaro/app/menus/ManagerItemMenus.h"

#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/views/RecordPictures.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"

#include "platform/Log.h"
#include "platform/gui/Artwork.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>

using platform::ActionItem;

namespace {

const QString kLastDestinations = QStringLiteral("LastDestinations");
const QString kIndentProperty = QStringLiteral("zaroIndentation");
// How deep a group tree goes into a menu; deeper groups are reached from
// their parents in the browser.
constexpr int kMaximumTreeDepth = 32;

// The table serves as the translation context. Without an installed translation, translate()
// returns the text itself, so the English titles are the fallback.
QString tr(const char* text, const char* table = "MainMenu")
{
    return QCoreApplication::translate(table, text);
}

// Four spaces a level: level 2 puts eight in front. Zero and negative levels leave the title as it
// is.
QString indented(const QString& title, int level)
{
    return level > 0 ? QString(level * 4, QLatin1Char(' ')) + title : title;
}

// Call this once per item and after its text is set; a second call would put more spaces before a
// title that is already indented. The level is kept as a property so that it can be read without
// counting spaces.
void setIndentation(QAction* item, int level)
{
    item->setProperty(kIndentProperty.toLatin1().constData(), level);
    item->setText(indented(item->text(), level));
}

QIcon iconOf(const varno::ImagePtr& image)
{
    if (!image)
        return {};
    const QImage rendered = RecordPictures::renderedImage(image, QSizeF(16, 16), true);
    return rendered.isNull() ? QIcon() : QIcon(QPixmap::fromImage(rendered));
}

// The rectangle runs from 1.5 to 14.5, so the one-pixel outline centred on it fills whole pixels.
// An invalid colour leaves the outline alone, which is how "No label" is drawn.
QIcon swatch(const QColor& color, bool rounded)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF rect(1.5, 1.5, 13, 13);
    if (rounded)
        path.addRoundedRect(rect, 4, 4);
    else
        path.addRect(rect);
    if (color.isValid())
        painter.fillPath(path, color);
    painter.setPen(QColor(0, 0, 0, 90));
    painter.drawPath(path);
    return QIcon(pixmap);
}

// Returns a copy of the list, empty when there is none, so callers can loop without a null check.
QList<KBase2*> openKBases()
{
    const QList<KBase2*>* list = KBase2::KBases();
    return list ? *list : QList<KBase2*>();
}

bool menuHasItems(QMenu* menu)
{
    return !menu->actions().isEmpty();
}

// Prevents a leading or doubled separator, but one stays at the end when the caller adds nothing
// after it.
void addSeparatorIfNeeded(QMenu* menu)
{
    const QList<QAction*> actions = menu->actions();
    if (!actions.isEmpty() && !actions.last()->isSeparator())
        menu->addSeparator();
}

// Builds the item without placing it in the menu. Callers set record, icon and indentation first
// and then add or insert it.
ActionItem* newItem(QMenu* menu, const QString& title, const QString& action, QObject* target, int tag = 0)
{
    auto* item = new ActionItem(title, action, menu, tag);
    item->setTarget(target);
    return item;
}

// The groups below item, walked depth first, as indented items.
void addOnlyChildren(QMenu* menu, ManagerItem* item, bool icons, int indent, const QString& action,
                     QObject* target, const QIcon& image, int depth)
{
    // The depth is counted apart from indent, which affects only the look and may start at 0 or 1.
    // Depths 0 to 32 are walked, so a tree shows at most 33 levels.
    if (depth > kMaximumTreeDepth)
        return;
    item->setWhichChildren(5);
    const int count = item->numberOfChildren();
    for (int i = 0; i < count; ++i) {
        ManagerItem* child = item->childAtIndex(i);
        KRecord* record = child ? child->record() : nullptr;
        // Skipping a child also skips whatever lies below it, because the recursion is reached
        // only for groups.
        if (!record || !record->isGroup())
            continue;
        ActionItem* entry = newItem(menu, record->title(), action, target);
        setRecordOfItem(entry, record);
        // An image handed in replaces the groups' own icons throughout the tree, even when icons
        // is false.
        if (!image.isNull())
            entry->setIcon(image);
        else if (icons)
            entry->setIcon(iconOf(record->menuIcon()));
        setIndentation(entry, indent);
        menu->addAction(entry);
        // Recursing right after the parent was added puts its subgroups directly beneath it, one
        // level further in.
        addOnlyChildren(menu, child, icons, indent + 1, action, target, image, depth + 1);
    }
}

void addTreeNode(QMenu* menu, const QVariantMap& node, const QString& action, QObject* target, int level,
                 const QIcon& image, int* inserted, int depth)
{
    if (depth > kMaximumTreeDepth)
        return;
    // A node without a record adds no item, so its children take its level instead of the next.
    // Below a bare node at level 0, the first groups stand at level 0 and their subgroups at level
    // 1.
    int childLevel = level;
    const QVariant held = node.value(QString());
    if (held.isValid()) {
        if (auto* record = held.value<KRecord*>()) {
            ActionItem* entry = newItem(menu, record->title(), action, target);
            setRecordOfItem(entry, record);
            entry->setIcon(image.isNull() ? iconOf(record->menuIcon()) : image);
            setIndentation(entry, level);
            const QList<QAction*> actions = menu->actions();
            // The recursion shares one insertion position through the pointer, which keeps parents
            // above their children. Past the end, before is null and insertAction appends.
            QAction* before = *inserted < actions.size() ? actions[*inserted] : nullptr;
            menu->insertAction(before, entry);
            ++*inserted;
            childLevel = level + 1;
        }
    }
    for (const QVariant& child : node.value(QStringLiteral("Childs")).toList())
        addTreeNode(menu, child.toMap(), action, target, childLevel, image, inserted, depth + 1);
}

// The database item of a destination menu: its name, its root group.
ActionItem* databaseItem(QMenu* menu, KBase2* kbase, const QString& action, QObject* target, const QIcon& image)
{
    ActionItem* entry = newItem(menu, kbase->displayName(), action, target);
    setRecordOfItem(entry, kbase->rootGroup());
    entry->setIcon(image);
    return entry;
}

// Finds the first match among the menu's direct items. Submenus are not searched, and plain
// QActions are passed over because they have no selector.
QAction* itemWithAction(QMenu* menu, const QString& action)
{
    for (QAction* item : menu->actions()) {
        if (auto* actionItem = qobject_cast<ActionItem*>(item); actionItem && actionItem->selector() == action)
            return item;
    }
    return nullptr;
}

// Null and plain actions give a null string, so the caller can compare the result without checking
// the item first.
QString selectorOf(const QAction* item)
{
    auto* actionItem = qobject_cast<const ActionItem*>(item);
    return actionItem ? actionItem->selector() : QString();
}

} // namespace

// --- Group references -------------------------------------------------------------------------

RecordAddress addressOfRecord(KRecord* record)
{
    if (!record)
        return {};
    KBase2* kbase = KBase2::kbaseOfNode(record);
    if (!kbase)
        return {};
    // The root group is stored under the fixed kRootID instead of its own ID.
    return {kbase->kbaseID(), record == kbase->rootGroup() ? KBase2::kRootID : record->ID()};
}

// Storing an address instead of a pointer leaves nothing dangling in the item if the record goes
// away while the menu exists.
void setRecordOfItem(QAction* item, KRecord* record)
{
    item->setData(QVariant::fromValue(addressOfRecord(record)));
}

KRecord* recordForItem(const QAction* item)
{
    if (!item || !item->data().canConvert<RecordAddress>())
        return nullptr;
    const RecordAddress address = item->data().value<RecordAddress>();
    // Only an address with both parts zero means that there is no record. One such as {7, 0} is
    // still handed to the lookup.
    if (address.kbaseID == 0 && address.recordID == 0)
        return nullptr;
    return KBase2::recordWithKBaseID(address.kbaseID, address.recordID);
}

KRecord* recordForSender(QObject* sender)
{
    if (auto* action = qobject_cast<QAction*>(sender))
        return recordForItem(action);
    return nullptr;
}

int indentationLevelOfItem(const QAction* item)
{
    return item ? item->property(kIndentProperty.toLatin1().constData()).toInt() : 0;
}

// --- Destinations -------------------------------------------------------------------------------

void createContainerMenuWithIcons(QMenu* menu, bool icons, bool dock, const QString& action,
                                  QObject* target, KBase2* kbase)
{
    if (kbase) {
        // A read-only database cannot take records in, so it adds nothing to a destination menu.
        if (kbase->readOnly())
            return;
        if (addLastDestinationsWithAction(menu, action, target, dock, true, true, kbase))
            addClearLastDestinations(menu, kbase, dock);
        addContainersWithIcons(menu, icons, dock, action, target, kbase);
        return;
    }
    bool added = false;
    for (KBase2* each : openKBases()) {
        if (each->readOnly())
            continue;
        // The first database that contributes gets the separator and the title; later ones
        // continue the same list. The |= matters: with || the call would be skipped once added is
        // true, and the remaining databases would lose their entries.
        added |= addLastDestinationsWithAction(menu, action, target, dock, !added, !added, each);
    }
    if (added)
        addClearLastDestinations(menu, nullptr, dock);
    // A second pass, so that the last destinations of the open databases stand together above the
    // first group tree.
    for (KBase2* each : openKBases()) {
        if (!each->readOnly())
            addContainersWithIcons(menu, icons, dock, action, target, each);
    }
}

bool addLastDestinationsWithAction(QMenu* menu, const QString& action, QObject* target, bool dock,
                                   bool needsSeparator, bool addTitle, KBase2* kbase)
{
    if (!kbase)
        return false;
    const QVariantList ids = kbase->settings().value(kLastDestinations).toList();
    bool added = false;
    for (const QVariant& id : ids) {
        bool ok = false;
        const quint32 recordID = id.toUInt(&ok);
        KRecord* group = ok ? kbase->containerWithID(recordID) : nullptr;
        // Stored IDs can be unreadable or belong to groups that no longer exist; those are
        // skipped.
        if (!group)
            continue;
        // Separator and title wait for the first group that is found. If no stored ID leads to a
        // group, the menu stays untouched and false tells the caller to leave out the clearing
        // item.
        if (!added) {
            if (needsSeparator && menuHasItems(menu))
                addSeparatorIfNeeded(menu);
            if (addTitle) {
                QAction* title = menu->addAction(tr("Last Destinations", ""));
                title->setEnabled(false);
            }
        }
        ActionItem* entry = newItem(menu, group->title(), action, target);
        setRecordOfItem(entry, group);
        if (!dock)
            entry->setIcon(iconOf(group->menuIcon()));
        entry->setToolTip(group->globalDisplayLocation());
        setIndentation(entry, 1);
        menu->addAction(entry);
        added = true;
    }
    return added;
}

void addClearLastDestinations(QMenu* menu, KBase2* kbase, bool dock)
{
    (void)dock;
    addSeparatorIfNeeded(menu);
    ActionItem* entry = newItem(menu, tr("Clear Last Destinations", ""), QStringLiteral("clearLastDestinations:"), nullptr);
    // The item clears the lists itself: the database's, or every open one's.
    const RecordAddress address{kbase ? kbase->kbaseID() : 0u, 0u};
    entry->setData(QVariant::fromValue(address));
    // The address is captured by value and the database looked up on triggering, because it may
    // have been closed since; then nothing happens. With entry as the context object, the
    // connection ends together with the item.
    QObject::connect(entry, &QAction::triggered, entry, [address] {
        if (address.kbaseID == 0) {
            KBase2::clearAllLastDestinations();
        } else if (KBase2* kbase = KBase2::kbaseWithID(address.kbaseID)) {
            kbase->clearLastDestinations();
        }
    });
    setIndentation(entry, 1);
    menu->addAction(entry);
}

void addContainersWithIcons(QMenu* menu, bool icons, bool dock, const QString& action,
                            QObject* target, KBase2* kbase)
{
    // Read-only databases are not filtered out here; createContainerMenuWithIcons does that before
    // calling.
    if (!kbase || !kbase->rootGroup())
        return;
    addSeparatorIfNeeded(menu);
    ActionItem* entry = newItem(menu, kbase->displayName(), action, target);
    setRecordOfItem(entry, kbase->rootGroup());
    if (icons)
        entry->setIcon(iconOf(kbase->rootGroup()->menuIcon()));
    menu->addAction(entry);
    std::unique_ptr<ManagerItem> root = ManagerItem::menuItemForKBase(kbase);
    // In a dock menu the groups stand flush with the database name, elsewhere one level in. The
    // empty icon leaves it to icons whether groups show their own.
    if (root)
        addOnlyChildren(menu, root.get(), icons, dock ? 0 : 1, action, target, QIcon(), 0);
}

QAction* addLinkToSubmenuTitle(QMenu* menu, const QString& title, const QString& action, KBase2* kbase)
{
    auto* submenu = new QMenu(tr(title.toUtf8().constData(), ""), menu);
    // Here the holder is already in the menu on return, while addMoveToMenuTitle leaves placing it
    // to its caller. Without a database the submenu stays empty.
    QAction* holder = menu->addMenu(submenu);
    if (!kbase)
        return holder;
    if (addLastDestinationsWithAction(submenu, action, nullptr, false, false, false, kbase))
        addClearLastDestinations(submenu, kbase, false);
    if (std::unique_ptr<ManagerItem> root = ManagerItem::menuItemForKBase(kbase)) {
        addSeparatorIfNeeded(submenu);
        addOnlyChildren(submenu, root.get(), true, 0, action, nullptr, QIcon(), 0);
    }
    return holder;
}

QAction* addMoveToMenuTitle(QMenu* menu, const QString& title, const QString& action,
                            const QList<KRecord*>& selection, bool actionMenu, KBase2* kbase)
{
    const QString localizedTitle = tr(title.toUtf8().constData());
    auto* submenu = new QMenu(localizedTitle, menu);
    auto* holder = new ActionItem(localizedTitle, QString(), menu);
    // The holder is returned without being placed, so the caller decides on its position.
    holder->setMenu(submenu);
    QObject* delegate = platform::ActionRouter::shared().applicationDelegate();
    const QIcon image = platform::iconNamed(QStringLiteral("moveTo"));
    holder->setIcon(image);
    if (!selection.isEmpty()) {
        const int before = int(submenu->actions().size());
        // Only the first selected record supplies the groups at the top. If its tree adds no item,
        // the database's root group is offered instead.
        addParentTreeOfRecord(submenu, selection.first(), action, delegate, 0, image);
        if (submenu->actions().size() == before && kbase)
            submenu->insertAction(submenu->actions().value(0), databaseItem(submenu, kbase, action, delegate, image));
    } else if (!actionMenu && kbase) {
        submenu->addAction(databaseItem(submenu, kbase, action, delegate, image));
    }
    // For an action menu with an empty selection neither this block nor the ones above apply, and
    // the submenu stays empty.
    if (kbase && !(actionMenu && selection.isEmpty())) {
        if (addLastDestinationsWithAction(submenu, action, delegate, false, true, true, kbase))
            addClearLastDestinations(submenu, kbase, false);
        if (std::unique_ptr<ManagerItem> root = ManagerItem::menuItemForKBase(kbase)) {
            addSeparatorIfNeeded(submenu);
            addOnlyChildren(submenu, root.get(), true, 0, action, delegate, image, 0);
        }
    }
    return holder;
}

void addParentTreeOfRecord(QMenu* menu, KRecord* record, const QString& action, QObject* target,
                           int level, const QIcon& image)
{
    if (!record)
        return;
    // Starts at the current end, so items already in the menu stay above the tree.
    int inserted = int(menu->actions().size());
    addTreeNode(menu, record->replicantsTree(), action, target, level, image, &inserted, 0);
}

// --- Contextual menus -------------------------------------------------------------------------

void removeSeparatorItemsIfNecessary(QMenu* menu)
{
    bool previousWasSeparator = true; // drops leading ones
    // actions() returns a copy, so removing items does not disturb the loop. Separator, A,
    // separator, separator, B, separator becomes A, separator, B, separator here, and the last one
    // goes below.
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) {
            if (previousWasSeparator)
                menu->removeAction(item);
            previousWasSeparator = true;
        } else {
            previousWasSeparator = false;
        }
    }
    // Read again because the loop has changed the menu. Runs are already reduced to one, so a
    // single check at the end is enough.
    const QList<QAction*> actions = menu->actions();
    if (!actions.isEmpty() && actions.last()->isSeparator())
        menu->removeAction(actions.last());
}

void prepareContextualMenu(QMenu* menu)
{
    // The templates come first because they bring a separator of their own, and the clean-up has
    // to run after the last insertion and removal.
    addTemplatesMenu(menu);
    if (QAction* external = itemWithAction(menu, QStringLiteral("openExternally:")))
        menu->removeAction(external);
    removeSeparatorItemsIfNecessary(menu);
}

void addTemplatesMenu(QMenu* menu)
{
    if (!itemWithAction(menu, QStringLiteral("newContent:")))
        return;
    // Separator and holder both go in at position 1, the holder second and therefore above. New,
    // Open becomes New, Templates, separator, Open. With a single item, value(1) is null and the
    // separator is appended.
    const QList<QAction*> actions = menu->actions();
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    menu->insertAction(actions.value(1), separator);
    TemplatesMenu* templates = TemplatesMenu::templatesMenu();
    // Keeps the window flags, since setParent() with the parent alone resets them and the menu
    // would stop being a popup. The new parent also takes over deleting it.
    templates->setParent(menu, templates->windowFlags());
    templates->setTitle(tr("Templates"));
    auto* holder = new ActionItem(tr("Templates"), QString(), menu);
    holder->setMenu(templates);
    menu->insertAction(menu->actions().value(1), holder);
}

QAction* insertMarkMenuAtIndex(QMenu* menu, int index)
{
    auto* submenu = new QMenu(tr("Mark"), menu);
    createMarkMenuWithKeyEquivalents(submenu, false);
    auto* holder = new ActionItem(tr("Mark"), QString(), menu);
    holder->setMenu(submenu);
    // With an index past the end, value() gives null and the holder is appended.
    menu->insertAction(menu->actions().value(index), holder);
    return holder;
}

QAction* insertLabelMenuAtIndex(QMenu* menu, int index)
{
    auto* submenu = new QMenu(tr("Label", ""), menu);
    // Filled once, here. Unlike LabelMenu, this submenu does not pick up label names or colours
    // that change afterwards.
    createLabelMenu(submenu);
    auto* holder = new ActionItem(tr("Label", ""), QString(), menu);
    holder->setMenu(submenu);
    menu->insertAction(menu->actions().value(index), holder);
    return holder;
}

void prepareContextualMenuWithSelection(QMenu* menu, const QList<KRecord*>& selection, bool actionMenu,
                                        KBase2* kbase)
{
    if (QAction* external = itemWithAction(menu, QStringLiteral("openExternally:"))) {
        if (actionMenu || !selection.isEmpty()) {
            // An item that already has a submenu was set up before and is left alone.
            if (!external->menu()) {
                if (auto* item = qobject_cast<ActionItem*>(external))
                    MenuHandler::initOpenExternallyMenuItem(item, false);
            }
        } else {
            menu->removeAction(external);
        }
    }
    // Must run before the search for the index: it inserts near the top and would shift a position
    // found earlier.
    addTemplatesMenu(menu);

    // New blocks go above the first item that matches one of the selectors below, or to the end if
    // none does. Submenus have no selector of their own to test, so they are recognised by their
    // first item.
    int index = int(menu->actions().size());
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        const QString selector = selectorOf(actions[i]);
        bool found = selector == QLatin1String("moveToTrash:") || selector == QLatin1String("mergeContents:") ||
                     selector == QLatin1String("group:");
        if (!found && actions[i]->menu() && !actions[i]->menu()->actions().isEmpty()) {
            const QString first = selectorOf(actions[i]->menu()->actions().first());
            found = first == QLatin1String("createThumbs:") || first == QLatin1String("updateThumbs:") ||
                    first == QLatin1String("removeThumbs:") || first == QLatin1String("convertToText:") ||
                    first == QLatin1String("setSorting:");
        }
        if (found) {
            index = i;
            break;
        }
    }
    auto insertSeparator = [menu](int at) {
        auto* separator = new QAction(menu);
        separator->setSeparator(true);
        menu->insertAction(menu->actions().value(at), separator);
    };
    // Everything from here on is inserted at the same index, so later insertions end up higher.
    // With all blocks present the order from the top is Edit Smart Group, separator, Move To,
    // Duplicate To, Replicate To, separator, Label, Mark, separator, then the item found above.
    insertSeparator(index);
    insertMarkMenuAtIndex(menu, index);
    insertLabelMenuAtIndex(menu, index);

    if (kbase) {
        const bool movable = !KRecord::selectionIsReadOnly(selection) && KRecord::selectionIsMovable(selection);
        // An action menu gets the three entries even if the selection cannot be moved. The
        // selection is then passed as empty, which leaves their submenus empty.
        if (actionMenu || movable) {
            const QList<KRecord*> movableSelection = movable ? selection : QList<KRecord*>();
            insertSeparator(index);
            struct Entry {
                const char* title;
                const char* action;
            };
            for (const Entry& entry : {Entry{"Replicate To", "replicateTo:"}, Entry{"Duplicate To", "duplicateTo:"},
                                       Entry{"Move To", "moveTo:"}}) {
                QAction* holder = addMoveToMenuTitle(menu, QString::fromLatin1(entry.title),
                                                     QString::fromLatin1(entry.action), movableSelection,
                                                     actionMenu, kbase);
                menu->insertAction(menu->actions().value(index), holder);
            }
        }
    }

    if (selection.size() == 1) {
        KRecord* record = selection.first();
        KBase2* own = KBase2::kbaseOfNode(record);
        if (own && !own->readOnly()) {
            if (record->isSmartGroup()) {
                insertSeparator(index);
                auto* edit = new ActionItem(tr("Edit Smart Group...", ""), QStringLiteral("editSmartGroup:"), menu);
                menu->insertAction(menu->actions().value(index), edit);
            } else if (record->isTrash() && record->hasChildren()) {
                // Appended at the end of the menu, not at index, and offered only while the trash
                // holds something.
                addSeparatorIfNeeded(menu);
                ActionItem* empty = newItem(menu, tr("Empty Trash"), QStringLiteral("emptyTrash:"),
                                            platform::ActionRouter::shared().applicationDelegate());
                menu->addAction(empty);
            }
        }
    }
}

// --- Label and mark menus ----------------------------------------------------------------------

void createLabelMenuWithAction(QMenu* menu, const QString& action)
{
    // Clearing first lets the same menu be filled again without doubled items.
    menu->clear();
    const bool search = action == QLatin1String("searchLabel:");
    if (search) {
        // The tag tells the action which label was picked: 0 for none and 1 to 7 for the labels.
        // This item needs a value outside that range.
        menu->addAction(newItem(menu, tr("Any label", ""), action, nullptr, 2147483647));
        menu->addSeparator();
    }
    ActionItem* none = newItem(menu, tr("No label", ""), action, nullptr, 0);
    none->setIcon(swatch(QColor(), true));
    menu->addAction(none);
    if (!search)
        menu->addSeparator();
    ZaroPreferences& preferences = ZaroPreferences::standardPreferences();
    for (int label = 1; label <= 7; ++label) {
        ActionItem* entry = newItem(menu, preferences.labelDescription(label), action, nullptr, label);
        entry->setIcon(swatch(preferences.labelColor(label), true));
        menu->addAction(entry);
    }
}

void createLabelMenu(QMenu* menu)
{
    createLabelMenuWithAction(menu, QStringLiteral("setLabel:"));
}

void createMarkMenuWithKeyEquivalents(QMenu* menu, bool keyEquivalents)
{
    menu->clear();
    menu->addAction(newItem(menu, tr("Check"), QStringLiteral("changeState:"), nullptr, -1));
    menu->addAction(newItem(menu, tr("Lock"), QStringLiteral("changeLocking:"), nullptr, -1));
    ActionItem* read = newItem(menu, tr("As Read"), QStringLiteral("changeUnread:"), nullptr, -1);
    // Let only one active menu ask for the shortcut: Qt treats the same keys on two active actions
    // as ambiguous and triggers neither.
    if (keyEquivalents)
        read->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    menu->addAction(read);
}

// --- Other builders ------------------------------------------------------------------------------

void addMetaDataSorting(QMenu* menu)
{
    const QStringList& keys = KRecord::userInterfaceKeys();
    if (keys.isEmpty())
        return;
    const int n = int(menu->actions().size());
    // Keeps the last five items below the new block. With eight items the separator goes to
    // position 3 and the keys follow from 4; with five or fewer the block starts at the top.
    const int at = std::max(0, n - 5);
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    menu->insertAction(menu->actions().value(at), separator);
    int index = at + 1;
    for (const QString& key : keys) {
        const QString name = KRecord::displayNameForKey(key);
        // The name is filled in after translation, so a translation may put it anywhere in the
        // phrase.
        auto* entry = new ActionItem(QCoreApplication::translate("Metadata", "by %1").arg(name),
                                     QStringLiteral("setSorting:"), menu, int(KRecord::sortingForKey(key)));
        menu->insertAction(menu->actions().value(index), entry);
        ++index;
    }
}

void insertCommandPluginsAtIndex(QMenu* menu, int index, bool separator, QMenu* convertMenu)
{
    bool separated = false;
    bool convertSeparated = false;
    QObject* delegate = platform::ActionRouter::shared().applicationDelegate();
    for (const CommandPluginEntry& plugin : MenuServices::shared().plugins()) {
        if (plugin.commandDescription.isEmpty())
            continue;
        // A missing preference counts as 0. Only two bits matter: 0x100 alone selects this menu,
        // both together the convert menu, and other results add nothing. For example, 0x105 &
        // 0x104 is 0x104.
        const int placement = plugin.preferredMenu.value_or(0) & 0x104;
        if (placement == 0x100) {
            // The separator waits for the first plugin that belongs here, so none is left standing
            // without entries. Advancing index keeps the plugins in their listed order.
            if (separator && !separated) {
                auto* line = new QAction(menu);
                line->setSeparator(true);
                menu->insertAction(menu->actions().value(index), line);
                ++index;
                separated = true;
            }
            ActionItem* entry = newItem(menu, plugin.commandDescription, QStringLiteral("executeCommandPlugin:"), delegate);
            // The items share one selector, so the represented object is what tells the plugins
            // apart.
            entry->setRepresentedObject(plugin.pluginClass);
            menu->insertAction(menu->actions().value(index), entry);
            ++index;
        } else if (placement == 0x104 && convertMenu) {
            if (!convertSeparated) {
                convertMenu->addSeparator();
                convertSeparated = true;
            }
            ActionItem* entry =
                newItem(convertMenu, plugin.commandDescription, QStringLiteral("executeCommandPlugin:"), delegate);
            entry->setRepresentedObject(plugin.pluginClass);
            convertMenu->addAction(entry);
        }
    }
}

void addNewIconIfNecessary(QAction* item)
{
    auto* actionItem = qobject_cast<ActionItem*>(item);
    // A null item ends here too, because the cast passes null through. An icon that is already set
    // is kept.
    if (!actionItem || !item->icon().isNull())
        return;
    if (actionItem->selector() == QLatin1String("newGroup:"))
        item->setIcon(iconOf(KRecord::iconForContentType(1, QSizeF(16, 16))));
    else if (actionItem->selector() == QLatin1String("newContent:") && actionItem->tag() != 100)
        item->setIcon(iconOf(KRecord::iconForContentType(unsigned(actionItem->tag()), QSizeF(16, 16))));
}

// --- Menus filled when they open -----------------------------------------------------------------

TemplatesMenu::TemplatesMenu(QWidget* parent) : QMenu(parent)
{
    // Filling is put off until the menu opens, so a menu that is not opened costs nothing and an
    // opened one shows the current templates.
    connect(this, &QMenu::aboutToShow, this, &TemplatesMenu::menuNeedsUpdate);
}

// The menu has no parent yet, so the caller has to give it one or delete it; addTemplatesMenu does
// the former.
TemplatesMenu* TemplatesMenu::templatesMenu()
{
    return new TemplatesMenu();
}

void TemplatesMenu::menuNeedsUpdate()
{
    // Runs on each opening and clears nothing, so the installed function has to deal with entries
    // from the time before. Without such a function the menu stays as it is.
    if (MenuServices::shared().addTemplatesToMenu)
        MenuServices::shared().addTemplatesToMenu(this);
}

LabelMenu::LabelMenu(QWidget* parent) : QMenu(parent)
{
    connect(this, &QMenu::aboutToShow, this, &LabelMenu::menuNeedsUpdate);
}

// Returned without a parent; the caller takes over ownership.
LabelMenu* LabelMenu::labelMenu()
{
    return new LabelMenu();
}

void LabelMenu::menuNeedsUpdate()
{
    // Rebuilding on each opening picks up changed label names and colours, and the clearing inside
    // keeps entries from piling up.
    createLabelMenu(this);
}
