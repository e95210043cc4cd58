/*
 * Routes undo and redo to whichever target can act, and moves selections to the trash or empties
 * it. Undo, redo and their menu validation share the same choice of manager, so an enabled title
 * names the target that the action will reach; the database is asked only when no manager can act.
 * Trashing gathers records from the sender's window, takes an undo snapshot and then hands the
 * move to KBaseServices. Emptying the trash waits for the user's answer to an alert. The shell
 * pointer may be null, in which case the actions do nothing.
 */
#include "Zaro/database/UndoActions.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseInteraction.h"
#include "platform/Localization.h"

#include <QtGui/QTextDocument>
#include <QtGui/QUndoStack>

namespace {

QString localized(const char* text)
{
    return platform::localizedString("Localizable", QString::fromLatin1(text));
}

// Only the word is looked up for translation; the text is appended as given. "Undo" with "Typing"
// gives "Undo Typing" when untranslated, and an empty text leaves the word alone.
QString withAction(const char* word, const QString& text)
{
    const QString action = platform::localizedString("MainMenu", QString::fromLatin1(word));
    return text.isEmpty() ? action : action + QLatin1Char(' ') + text;
}

} // namespace

UndoManager::~UndoManager() = default;
UndoActions::SelectionWindow::~SelectionWindow() = default;
UndoActions::Shell::~Shell() = default;

// ---------------------------------------------------------------- managers

UndoStackManager::UndoStackManager(QUndoStack* stack) : m_stack(stack) {}

bool UndoStackManager::canUndo() const
{
    // The QPointer turns null when the stack is deleted; from then on this manager has nothing to
    // undo or redo and its titles are the plain words.
    return m_stack && m_stack->canUndo();
}

bool UndoStackManager::canRedo() const
{
    return m_stack && m_stack->canRedo();
}

void UndoStackManager::undo()
{
    if (m_stack) m_stack->undo();
}

void UndoStackManager::redo()
{
    if (m_stack) m_stack->redo();
}

QString UndoStackManager::undoMenuItemTitle() const
{
    return withAction("Undo", m_stack ? m_stack->undoText() : QString());
}

QString UndoStackManager::redoMenuItemTitle() const
{
    return withAction("Redo", m_stack ? m_stack->redoText() : QString());
}

TextDocumentUndoManager::TextDocumentUndoManager(QTextDocument* document) : m_document(document) {}

bool TextDocumentUndoManager::canUndo() const
{
    return m_document && m_document->isUndoAvailable();
}

bool TextDocumentUndoManager::canRedo() const
{
    return m_document && m_document->isRedoAvailable();
}

void TextDocumentUndoManager::undo()
{
    if (m_document) m_document->undo();
}

void TextDocumentUndoManager::redo()
{
    if (m_document) m_document->redo();
}

QString TextDocumentUndoManager::undoMenuItemTitle() const
{
    // QTextDocument does not name its undo steps, so the title is the word alone.
    return withAction("Undo", QString());
}

QString TextDocumentUndoManager::redoMenuItemTitle() const
{
    return withAction("Redo", QString());
}

// ---------------------------------------------------------------- actions

KBase2* UndoActions::Shell::kbaseOfSender(const Sender&)
{
    // The default ignores the sender; a shell with windows overrides this to find the sender's own
    // database.
    return KBase2::currentKBase();
}

UndoManager* UndoActions::undoManager() const
{
    if (!m_shell) return nullptr;
    // Existing is not enough, the manager must have something to undo. A focused text field
    // without edits is passed over for the window's manager, and if that has nothing either, null
    // sends the caller on to the database.
    if (UndoManager* focused = m_shell->focusedUndoManager(); focused && focused->canUndo())
        return focused;
    if (UndoManager* window = m_shell->keyWindowUndoManager(); window && window->canUndo())
        return window;
    return nullptr;
}

UndoManager* UndoActions::redoManager() const
{
    // Chosen separately from undo, since a manager may be able to undo but not redo; the two can
    // therefore return different managers.
    if (!m_shell) return nullptr;
    if (UndoManager* focused = m_shell->focusedUndoManager(); focused && focused->canRedo())
        return focused;
    if (UndoManager* window = m_shell->keyWindowUndoManager(); window && window->canRedo())
        return window;
    return nullptr;
}

void UndoActions::undo(const Sender& sender)
{
    if (UndoManager* manager = undoManager()) {
        manager->undo();
        return;
    }
    if (KBase2* kbase = m_shell ? m_shell->kbaseOfSender(sender) : nullptr) kbase->undo();
}

void UndoActions::redo(const Sender& sender)
{
    if (UndoManager* manager = redoManager()) {
        manager->redo();
        return;
    }
    if (KBase2* kbase = m_shell ? m_shell->kbaseOfSender(sender) : nullptr) kbase->redo();
}

void UndoActions::moveToTrash(const Sender& sender)
{
    SelectionWindow* window = m_shell ? m_shell->selectionWindowOfSender(sender) : nullptr;
    if (!window) {
        if (m_shell) m_shell->beep();
        return;
    }
    const bool spansDatabases = sender.tag != 0;
    QList<ManagerItem*> items;
    QList<KRecord*> records;
    KBaseServices* services = KBaseServices::shared();
    // The kinds of selection are tried from richest to plainest. A history panel is never asked
    // for items, so it goes straight to its records.
    if (std::optional<QList<ManagerItem*>> selected =
            window->isHistoryPanel() ? std::nullopt : window->selectedItems()) {
        // An empty item list is still an answer: the records are then asked for instead, and items
        // stays empty, which selects the move by records below.
        items = *selected;
        if (!items.isEmpty())
            records = services->recordsOfItems(items);
        else if (std::optional<QList<KRecord*>> chosen = window->selectedRecordsIncludingNodes())
            records = *chosen;
    } else if (std::optional<QList<KRecord*>> chosen = window->selectedRecordsIncludingNodes()) {
        records = *chosen;
    } else if (std::optional<QList<KRecord*>> plain = window->selectedRecords()) {
        records = *plain;
    } else {
        // The window offers no selection of any kind; like an empty selection, this ends without a
        // beep.
        return;
    }
    if (records.isEmpty()) return;

    const QString title = QStringLiteral("Delete");
    KBase2* kbase = window->kbase();
    if (kbase && !kbase->readOnly()) {
        // The snapshot has to come before the move, while the records still have the parents that
        // undo should bring back.
        kbase->pushParentsOfRecords(records, title);
        // Items are moved as items only within one database. A spanning action, or a selection
        // known only as records, moves the records themselves.
        if (spansDatabases || items.isEmpty()) {
            services->moveRecordsToTrash(*kbase, records);
        } else if (services->moveItemsToTrash(*kbase, items)) {
            // Reached only when the items were moved, so a failed move triggers no reload.
            services->reloadImmediatelyAfterOperation(*kbase, KOperationTrash, records, records);
        }
        return;
    }
    // Reached when the window has no database or a read-only one. Only a spanning action can still
    // go on; otherwise the beep tells that nothing was done.
    if (spansDatabases) {
        // Every database handles its own records.
        KBase2::pushParentsOfRecordsInAllKBases(records, title);
        services->moveRecordsToTrashInAllKBases(records);
        return;
    }
    m_shell->beep();
}

void UndoActions::emptyTrash(const Sender& sender)
{
    KBase2* kbase = m_shell ? m_shell->kbaseOfSender(sender) : nullptr;
    // Checked before any alert, so the user is not asked about a trash that cannot be emptied.
    if (!kbase || !kbase->canTrashBeEmptied()) return;
    KBaseInteraction* interaction = KBaseInteraction::shared();
    KBaseServices* services = KBaseServices::shared();
    if (kbase->trashContainsExternals()) {
        const int answer = interaction->runCriticalAlert(
            sender.title,
            localized("Some files may be represented on disk.\nAlso remove from disk?"),
            {localized("Remove from database"), localized("Files & Folders"), localized("Files"),
             localized("Cancel")});
        // The buttons in order: database only, files and folders, files.
        static constexpr int kModes[] = {0, 2, 1};
        // The button's position is not the mode: button 1, "Files & Folders", passes 2 and button
        // 2, "Files", passes 1. Cancel is 3 and, like a negative answer, removes nothing.
        if (answer >= 0 && answer < 3) services->emptyTrashAndDeleteOnDisk(*kbase, kModes[answer]);
        return;
    }
    const int answer = interaction->runCriticalAlert(
        sender.title,
        localized("Are you sure you want to remove the items in the Trash permanently? You cannot "
                  "undo this action."),
        {localized("OK"), localized("Cancel")});
    // Mode 0 is the same one that "Remove from database" passes above.
    if (answer == 0) services->emptyTrashAndDeleteOnDisk(*kbase, 0);
}

// ---------------------------------------------------------------- validation

UndoActions::MenuItemState UndoActions::validate(const Sender& sender, bool redo) const
{
    // Comes before the progress check, so a manager's own undo or redo stays enabled while a
    // progress panel blocks the interface.
    if (UndoManager* manager = redo ? redoManager() : undoManager())
        return {true, redo ? manager->redoMenuItemTitle() : manager->undoMenuItemTitle()};
    const QString word = platform::localizedString("MainMenu", redo ? QStringLiteral("Redo")
                                                                    : QStringLiteral("Undo"));
    if (!m_shell || m_shell->progressBlocksInterface()) return {false, word};
    KBase2* kbase = m_shell->kbaseOfSender(sender);
    const QString title =
        kbase ? (redo ? kbase->redoMenuItemTitle() : kbase->undoMenuItemTitle()) : QString();
    // Tests for null rather than empty: a null title, also the result without a database, means
    // there is nothing to undo or redo.
    if (title.isNull()) return {false, word};
    return {true, title};
}

UndoActions::MenuItemState UndoActions::validateUndoMenuItem(const Sender& sender) const
{
    return validate(sender, false);
}

UndoActions::MenuItemState UndoActions::validateRedoMenuItem(const Sender& sender) const
{
    return validate(sender, true);
}
