// The record commands of the menus, toolbars and contextual menus: what the
// selection of the sender's window, its database or a named group gets.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Zaro/gui/KBase2GUI.h"
#include "Zaro/app/menus/ManagerItemMenus.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/SmartGroup.h"
#include "Zaro/searchui/SearchEditorPanel.h"
#include "Zaro/windows/ZaroWindow.h"

#include "Classes/files/PasteboardExtensions.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/gui/Keys.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>

using platform::ActionItem;

namespace {

// Carries out record commands that arrive as actions from menu and toolbar items. A handler
// resolves its sender to a window, a database or a list of records through the delegate's lookup
// methods, and gives up early when that yields too little to work on. The sender's integer tag
// selects the variant, such as a label, a state or a conversion kind. Where an undo step is
// pushed, this happens before the change it covers. Handlers that create or move records in one
// database then tell KBase2GUI which records were affected, so that the windows follow.
int tagOf(QObject* sender)
{
    // The cast gives null for a null sender as well as for an object of another class, so both are
    // read as tag 0, just like an item tagged 0.
    auto* item = qobject_cast<ActionItem*>(sender);
    return item ? item->tag() : 0;
}

// Looks the text up in the "Undo" translation context. Qt returns the text itself when there is no
// translation, so the English literal serves as key and as fallback.
QString undoTitle(const char* text)
{
    return QCoreApplication::translate("Undo", text);
}

// The database every record belongs to, or null for records of several.
KBase2* commonKBase(const QList<KRecord*>& records)
{
    return KBase2::commonKBaseForSelection(records);
}

// The selected items of a browser (nil view, with groups, minimum cover).
QList<ManagerItem*> selectedItems(QWidget* window)
{
    // A null window or one of another class fails the cast and gives an empty list, so callers
    // need to test the list alone.
    auto* browser = dynamic_cast<ContentsBrowser*>(window);
    return browser ? browser->selectedItemsForView(nullptr, true, true) : QList<ManagerItem*>();
}

} // namespace

// --- Label, lock, unread and state -------------------------------------------------------------

void ZaroDelegate::setLabel(QObject* sender)
{
    const QList<KRecord*> records = selectedFocusedRecordsForSender(sender);
    if (records.isEmpty())
        return;
    // The undo step has to be pushed before the label is set; afterwards the records would already
    // carry the new one.
    KBase2::pushPropertiesOfRecordsInAllKBases(records, undoTitle("Label"));
    // A negative tag would wrap to a huge number as unsigned, so it is raised to 0 first: tag -1
    // sets label 0, tag 3 sets label 3.
    KBase2::setLabelInAllKBases(unsigned(std::max(0, tagOf(sender))), records);
}

void ZaroDelegate::changeLocking(QObject* sender)
{
    const QList<KRecord*> records = selectedFocusedRecordsForSender(sender);
    if (records.isEmpty())
        return;
    const int tag = tagOf(sender);
    // A negative tag toggles by the selection as a whole: if it counts as unlocked it gets locked,
    // otherwise unlocked. Other tags are the new state themselves, so 0 unlocks and 1 locks. The
    // state is read here, before anything is changed.
    const bool lock = tag < 0 ? KRecord::selectionIsUnlocked(records) : tag != 0;
    KBase2::pushPropertiesOfRecordsInAllKBases(records, undoTitle("Locking"));
    KBase2::setLockingInAllKBases(lock, records);
}

void ZaroDelegate::changeUnread(QObject* sender)
{
    const QList<KRecord*> records = selectedFocusedRecordsForSender(sender);
    if (records.isEmpty())
        return;
    const int tag = tagOf(sender);
    // Tag -1 toggles, so a selection that counts as read becomes unread. Tag 0 marks as read and a
    // positive tag as unread.
    const bool unread = tag < 0 ? KRecord::selectionIsRead(records) : tag != 0;
    // The deep variant is used for the undo step because the change below is deep too. The two
    // must cover the same records, or undoing would restore just a part of them.
    KBase2::pushPropertiesOfDeepRecordsInAllKBases(records, undoTitle("Unread"));
    KBase2::setDeepUnreadInAllKBases(unread, records);
}

void ZaroDelegate::changeState(QObject* sender)
{
    const QList<KRecord*> records = selectedFocusedRecordsForSender(sender);
    if (records.isEmpty())
        return;
    const int tag = tagOf(sender);
    // The same convention as for locking: -1 checks a selection that counts as unchecked and
    // unchecks it otherwise, 0 unchecks, 1 checks.
    const bool checked = tag < 0 ? KRecord::selectionIsUnchecked(records) : tag != 0;
    KBase2::pushPropertiesOfDeepRecordsInAllKBases(records, undoTitle("State"));
    KBase2::setDeepCheckedInAllKBases(checked, records);
}

// --- The selection ------------------------------------------------------------------------------

void ZaroDelegate::convertToText(QObject* sender)
{
    QWidget* window = getSelectionWindowOfSender(sender);
    if (!window)
        return;
    const int kind = tagOf(sender);
    KBase2* kbase = getKBaseOfWindow(window);
    const QList<ManagerItem*> items = selectedItems(window);
    // Browser items take precedence when there are some and the window has a database. Other
    // windows, or a browser without selected items, fall through to the plain records, which are
    // converted by a call that accepts several databases.
    if (kbase && !items.isEmpty()) {
        kbase->copyAndConvertItems(items, kind);
        return;
    }
    const QList<KRecord*> records = selectedFocusedRecordsForSender(sender, window);
    if (!records.isEmpty())
        KBase2::copyAndConvertRecordsInAllKBases(records, kind);
}

// Works on the items of a browser window. Another kind of window yields no items, and the command
// then ends without a beep.
void ZaroDelegate::duplicateContent(QObject* sender)
{
    QWidget* window = getSelectionWindowOfSender(sender);
    KBase2* kbase = getKBaseOfWindow(window);
    const QList<ManagerItem*> items = selectedItems(window);
    if (!kbase || items.isEmpty())
        return;
    const QList<KRecord*> made = kbase->duplicateItems(items);
    // The reload gets the new copies, not the originals that were selected.
    KBase2GUI::shared().reloadImmediatelyAfterOperation(*kbase, kOperationDuplicate, made, made);
}

void ZaroDelegate::replicateContent(QObject* sender)
{
    QWidget* window = getSelectionWindowOfSender(sender);
    KBase2* kbase = getKBaseOfWindow(window);
    const QList<ManagerItem*> items = selectedItems(window);
    if (!kbase || items.isEmpty())
        return;
    const QList<KRecord*> made = kbase->replicateItems(items);
    KBase2GUI::shared().reloadImmediatelyAfterOperation(*kbase, kOperationReplicate, made, made);
}

void ZaroDelegate::group(QObject* sender)
{
    QWidget* window = getSelectionWindowOfSender(sender);
    auto* zaro = qobject_cast<ZaroWindow*>(window);
    KBase2* kbase = getKBaseOfWindow(window);
    if (!zaro || !kbase)
        return;
    // Here the records come from the window itself, not from selectedFocusedRecordsForSender, so a
    // window that is no ZaroWindow was turned away above.
    const QList<KRecord*> records = zaro->selectedRecordsForView(nullptr);
    if (records.isEmpty())
        return;
    KRecord* made = kbase->groupRecords(records, currentGroupForSender(sender, kbase, false), QString());
    if (made)
        KBase2GUI::shared().reloadImmediatelyAfterOperation(*kbase, kOperationGroup, records, {made});
}

void ZaroDelegate::mergeContents(QObject* sender)
{
    KBase2* kbase = getKBaseOfSender(sender);
    const QList<KRecord*> records = selectedFocusedRecordsForSender(sender);
    // Merging takes at least two records; with one or none the command does nothing.
    if (kbase && records.size() > 1)
        kbase->mergeContents(records, currentGroupForSender(sender, kbase, false));
}

void ZaroDelegate::createThumbs(QObject* sender)
{
    // The three thumbnail commands share one operation and differ in its code: 0 here, 1 to update
    // and 2 to remove.
    KBase2::applyThumbnailOperationInAllKBases(0, selectedFocusedRecordsForSender(sender));
}

void ZaroDelegate::updateThumbs(QObject* sender)
{
    KBase2::applyThumbnailOperationInAllKBases(1, selectedFocusedRecordsForSender(sender));
}

void ZaroDelegate::removeThumbs(QObject* sender)
{
    KBase2::applyThumbnailOperationInAllKBases(2, selectedFocusedRecordsForSender(sender));
}

void ZaroDelegate::moveTo(QObject* sender)
{
    moveTo(sender, kOperationMove);
}

void ZaroDelegate::replicateTo(QObject* sender)
{
    moveTo(sender, kOperationReplicate);
}

void ZaroDelegate::duplicateTo(QObject* sender)
{
    moveTo(sender, kOperationDuplicate);
}

// Common body of the three commands above. The sender names the destination and its window
// supplies the records. A missing window or an unusable destination beeps, while an empty
// selection ends quietly.
void ZaroDelegate::moveTo(QObject* sender, quint32 operation)
{
    QWidget* window = getSelectionWindowOfSender(sender);
    if (!window) {
        platform::beep();
        return;
    }
    // The destination is named by IDs: a group deleted meanwhile is none.
    KRecord* destination = recordForSender(sender);
    KBase2* target = destination ? KBase2::kbaseOfNode(destination) : nullptr;
    if (!destination || !destination->isContainer() || !target || target->readOnly()) {
        platform::beep();
        return;
    }
    // The items stay empty unless a browser has items selected. The move further down relies on
    // that to choose between moving items and moving records.
    QList<ManagerItem*> items;
    QList<KRecord*> records;
    if (auto* browser = dynamic_cast<ContentsBrowser*>(window)) {
        items = browser->selectedItemsForView(nullptr, true, true);
        if (!items.isEmpty())
            records = ManagerItem::validateRecordsOfItems(items, destination);
        else
            records = browser->selectedRecordsForView(nullptr, true, true);
    } else if (auto* zaro = qobject_cast<ZaroWindow*>(window)) {
        records = ManagerItem::validateRecords(zaro->selectedRecordsForView(nullptr), destination);
    } else {
        return;
    }
    if (records.isEmpty())
        return;
    // Reached with a usable destination and at least one record, so a refused command leaves the
    // list of last destinations as it was.
    destination->addToLastDestinations();
    // Decides between a move inside one database, which is handled and reloaded here, and a move
    // from elsewhere, which is handed over as a whole.
    const bool sameKBase = target->containsRecords(records);
    // Moving and replicating change where existing records hang, so their parents are pushed while
    // they are still the old ones. Duplicates are new records, and nothing is pushed for them.
    if (sameKBase && operation == kOperationMove)
        target->pushParentsOfRecords(records, undoTitle("Move"));
    else if (sameKBase && operation == kOperationReplicate)
        target->pushParentsOfRecords(records, undoTitle("Replicate"));

    if (operation == kOperationMove) {
        if (!sameKBase) {
            KBase2::moveRecords(records, destination, kAppendPosition, operation, 0.0);
            return;
        }
        const bool moved = !items.isEmpty() ? target->moveItems(items, destination, kAppendPosition)
                                            : target->moveRecords(records, destination, kAppendPosition);
        if (moved)
            KBase2GUI::shared().reloadImmediatelyAfterOperation(*target, operation, records, records);
        return;
    }
    // Moves have returned by now, so an operation code other than replicating ends in duplicating.
    const QList<KRecord*> made = operation == kOperationReplicate
                                     ? target->replicateRecords(records, destination, kAppendPosition)
                                     : target->duplicateRecords(records, destination, kAppendPosition);
    if (!made.isEmpty())
        KBase2GUI::shared().reloadImmediatelyAfterOperation(*target, operation, made, {});
}

void ZaroDelegate::synchronizeFiles(QObject* sender, QWidget* window)
{
    const QList<KRecord*> records = selectedFocusedRecordsForSender(sender, window);
    // Records from several databases have no common one; the command then does nothing.
    KBase2* kbase = commonKBase(records);
    if (records.isEmpty() || !kbase)
        return;
    kbase->synchronizeRecords(records, true);
}

void ZaroDelegate::copyURL(QObject* sender)
{
    QWidget* window = getSelectionWindowOfSender(sender);
    // The window gets the first chance. When copyWebURL reports success the selection is not
    // looked at, otherwise a single record with a URL is needed.
    if (auto* zaro = qobject_cast<ZaroWindow*>(window); zaro && zaro->copyWebURL(sender))
        return;
    const QList<KRecord*> records = selectedFocusedRecordsForSender(sender, window);
    if (records.size() != 1 || !records.first()->hasURL()) {
        platform::beep();
        return;
    }
    varno::copyToPasteboard(records.first()->stringURL(), platform::Pasteboard::generalPasteboard());
}

void ZaroDelegate::copyItemLink(QObject* sender)
{
    const QList<KRecord*> records = selectedFocusedRecordsForSender(sender);
    // No record or several give an empty link, which shares the beep below with a record that has
    // no link.
    const QString link = records.size() == 1 ? records.first()->referenceURL().absoluteString() : QString();
    if (link.isEmpty()) {
        platform::beep();
        return;
    }
    varno::copyURLToPasteboard(link, platform::Pasteboard::generalPasteboard(), records.first()->title());
}

void ZaroDelegate::setHighlightColor(QObject* sender)
{
    const int tag = tagOf(sender);
    // A negative tag, as the Off item carries, leaves the stored colour alone and removes the
    // highlight below. Tag 2 stores 2 and then highlights.
    if (tag >= 0)
        m_preferences.setHighlightColor(tag);
    auto* key = qobject_cast<ZaroWindow*>(platform::ActionRouter::shared().keyWindow());
    QWidget* responder = key ? key->highlightResponder() : nullptr;
    // The colour has been stored by now, so choosing one also counts when nothing can take the
    // highlight.
    if (!responder)
        return;
    platform::ActionRouter::shared().sendAction(tag >= 0 ? QStringLiteral("highlightSelection:")
                                                         : QStringLiteral("unhighlightSelection:"),
                                                responder, sender, key);
}

// --- The main window's own commands ----------------------------------------------------------

void ZaroDelegate::forwardToMainWindow(const char* action, QObject* sender)
{
    QWidget* main = platform::ActionRouter::shared().mainWindow();
    const QString selector = QString::fromLatin1(action);
    // Asking first turns the command into a no-op when there is no main window or it lacks the
    // action.
    if (main && platform::ActionRouter::respondsToAction(main, selector))
        platform::ActionRouter::shared().sendAction(selector, main, sender, main);
}

// Finds the group that new records go into. A null sender is allowed, as the callbacks of panels
// and dialogs use it, and is passed on to the window lookup.
KRecord* ZaroDelegate::currentGroupForSender(QObject* sender, KBase2* kbase, bool newGroup) const
{
    if (!kbase)
        return nullptr;
    QWidget* window = getSelectionWindowOfSender(sender);
    // A browser showing another database does not count, because its current group belongs to that
    // database.
    if (auto* browser = dynamic_cast<ContentsBrowser*>(window); browser && browser->kbase() == kbase) {
        if (KRecord* current = browser->getCurrentGroup(false, newGroup, false, false, false))
            return current;
    }
    // The fallback for other windows and for a browser without a current group.
    return kbase->incomingGroup();
}
