#pragma once
// The application delegate's Undo, Redo, Move To Trash and Empty Trash
// actions and the validation of the Undo and Redo menu items. Undo and Redo
// go to the key window's undo manager (its focused widget's, else its own)
// when that one can act, and otherwise to the database of the window the
// action came from. What the actions ask of the shell (its windows, their
// selections, a beep) goes through UndoActions::Shell; alerts through
// KBaseInteraction.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <optional>

class KBase2;
class KRecord;
class ManagerItem;
class QTextDocument;
class QUndoStack;

// An undo manager of a window or of a widget in it.
class UndoManager {
public:
    virtual ~UndoManager();
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    // The menu titles ("Undo Typing"), as the manager names its actions.
    virtual QString undoMenuItemTitle() const = 0;
    virtual QString redoMenuItemTitle() const = 0;
};

// A QUndoStack as an undo manager (not owned; gone with the stack).
class UndoStackManager final : public UndoManager {
public:
    explicit UndoStackManager(QUndoStack* stack);
    bool canUndo() const override;
    bool canRedo() const override;
    void undo() override;
    void redo() override;
    QString undoMenuItemTitle() const override;
    QString redoMenuItemTitle() const override;

private:
    QPointer<QUndoStack> m_stack;
};

// A text document's own undo (not owned; gone with the document).
class TextDocumentUndoManager final : public UndoManager {
public:
    explicit TextDocumentUndoManager(QTextDocument* document);
    bool canUndo() const override;
    bool canRedo() const override;
    void undo() override;
    void redo() override;
    QString undoMenuItemTitle() const override;
    QString redoMenuItemTitle() const override;

private:
    QPointer<QTextDocument> m_document;
};

class UndoActions {
public:
    // The menu item, toolbar item or button an action came from.
    struct Sender {
        QString title;
        // Not 0: the action spans every database.
        int tag = 0;
        // What the shell finds the sender's window by.
        const void* origin = nullptr;
    };

    // A window whose selection an action applies to. The selections answer
    // nullopt when the window does not offer that kind of selection.
    class SelectionWindow {
    public:
        virtual ~SelectionWindow();
        virtual bool isHistoryPanel() const { return false; }
        // The selected items of its views, nodes included, minimum cover.
        virtual std::optional<QList<ManagerItem*>> selectedItems() { return std::nullopt; }
        // The selected records, nodes included, minimum cover.
        virtual std::optional<QList<KRecord*>> selectedRecordsIncludingNodes()
        {
            return std::nullopt;
        }
        // The selected records of a window that offers nothing else.
        virtual std::optional<QList<KRecord*>> selectedRecords() { return std::nullopt; }
        // The database the window shows, or null.
        virtual KBase2* kbase() const = 0;
    };

    // What the actions ask of the application shell.
    class Shell {
    public:
        virtual ~Shell();
        // The key window's focused widget's and the key window's own undo
        // managers; null for none (and without a key window).
        virtual UndoManager* focusedUndoManager() { return nullptr; }
        virtual UndoManager* keyWindowUndoManager() { return nullptr; }
        // The database of the sender's window, the current database when
        // there is none.
        virtual KBase2* kbaseOfSender(const Sender& sender);
        // The window whose selection the sender's action applies to.
        virtual SelectionWindow* selectionWindowOfSender(const Sender&) { return nullptr; }
        // A progress panel blocks the interface.
        virtual bool progressBlocksInterface() const { return false; }
        // Nothing to act on.
        virtual void beep() {}
    };

    struct MenuItemState {
        bool enabled = false;
        QString title;
    };

    explicit UndoActions(Shell* shell) : m_shell(shell) {}

    // The undo manager that can undo (redo), or null.
    UndoManager* undoManager() const;
    UndoManager* redoManager() const;
    void undo(const Sender& sender);
    void redo(const Sender& sender);
    // The selected records of the sender's window into the trash, with a
    // "Delete" snapshot for undo first.
    void moveToTrash(const Sender& sender);
    // Asks first; with files outside the database also whether to remove
    // them from disk.
    void emptyTrash(const Sender& sender);

    // The Undo (Redo) menu item: the undo manager's own title, else the
    // database's "Undo <title>", else the plain word, disabled.
    MenuItemState validateUndoMenuItem(const Sender& sender) const;
    MenuItemState validateRedoMenuItem(const Sender& sender) const;

private:
    MenuItemState validate(const Sender& sender, bool redo) const;

    Shell* m_shell;
};
