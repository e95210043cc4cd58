// The application's Undo, Redo, Move To Trash and Empty Trash actions and
// the validation of the Undo and Redo menu items.
#include "tests/database/AttributeTestSupport.h"

#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/database/UndoActions.h"

#include <QtCore/QFile>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QUndoStack>

using dbtest::AttributeTest;

namespace {

// A manager that answers as told and counts what it was told to do.
class FakeManager : public UndoManager {
public:
    // The flags and the counters are independent: undo() counts even while undoable is false, so a
    // count of 0 shows that the action did not call this manager at all.
    bool undoable = false, redoable = false;
    int undos = 0, redos = 0;
    bool canUndo() const override { return undoable; }
    bool canRedo() const override { return redoable; }
    void undo() override { ++undos; }
    void redo() override { ++redos; }
    // The fixed titles differ from those of the database, such as "Undo Label", so a test can tell
    // from the title alone who supplied it.
    QString undoMenuItemTitle() const override { return "Undo Typing"; }
    QString redoMenuItemTitle() const override { return "Redo Typing"; }
};

// A window whose answers are plain fields. An absent list and an empty one are different answers:
// a fresh window has no lists at all, while a list that is set but empty means a selection with
// nothing in it. Tests use both.
class FakeWindow : public UndoActions::SelectionWindow {
public:
    bool history = false;
    std::optional<QList<ManagerItem*>> items;
    std::optional<QList<KRecord*>> nodes;
    std::optional<QList<KRecord*>> plain;
    KBase2* database = nullptr;
    bool isHistoryPanel() const override { return history; }
    std::optional<QList<ManagerItem*>> selectedItems() override { return items; }
    std::optional<QList<KRecord*>> selectedRecordsIncludingNodes() override { return nodes; }
    std::optional<QList<KRecord*>> selectedRecords() override { return plain; }
    KBase2* kbase() const override { return database; }
};

// A shell that ignores the sender it is asked about and returns the pointers set here. It owns
// none of them; the managers and windows are locals of the test bodies.
class FakeShell : public UndoActions::Shell {
public:
    UndoManager* focused = nullptr;
    UndoManager* window = nullptr;
    KBase2* senderKBase = nullptr;
    FakeWindow* selection = nullptr;
    bool blocked = false;
    // Not reset within a test, so expectations compare running totals.
    int beeps = 0;
    UndoManager* focusedUndoManager() override { return focused; }
    UndoManager* keyWindowUndoManager() override { return window; }
    KBase2* kbaseOfSender(const UndoActions::Sender&) override { return senderKBase; }
    UndoActions::SelectionWindow* selectionWindowOfSender(const UndoActions::Sender&) override
    {
        return selection;
    }
    bool progressBlocksInterface() const override { return blocked; }
    void beep() override { ++beeps; }
};

// Replaces the alert: it writes down what would be shown and returns the preset answer, which is
// the index of the pressed button. With "OK|Cancel", 0 is OK and 1 is Cancel.
class Answers : public KBaseInteraction {
public:
    int answer = 0;
    QStringList asked;
    int runCriticalAlert(const QString& title, const QString& message,
                         const QStringList& buttons) override
    {
        // Each alert adds three strings, so a size of 3 means that exactly one alert ran.
        asked << title << message << buttons.join("|");
        return answer;
    }
};

// Records the trash operations the actions ask for.
class TrashServices : public dbtest::AttributeServices {
public:
    using AttributeServices::AttributeServices;
    // One string for each request, in order, naming the operation, the database where there is
    // one, and the count or mode. An empty list shows that no request reached the services.
    QStringList trash;
    QList<KRecord*> itemRecords;
    // The answer of moveItemsToTrash() only; the other operations here always succeed.
    bool itemsMoved = true;
    QList<KRecord*> recordsOfItems(const QList<ManagerItem*>& items) const override
    {
        // The item pointers are not looked into, which lets tests pass made-up ones. Whatever the
        // items are, a non-empty list stands for itemRecords.
        return items.isEmpty() ? QList<KRecord*>() : itemRecords;
    }
    bool moveRecordsToTrash(KBase2& kbase, const QList<KRecord*>& records) override
    {
        trash << QStringLiteral("records %1 %2").arg(kbase.kbaseID()).arg(records.size());
        return true;
    }
    bool moveItemsToTrash(KBase2& kbase, const QList<ManagerItem*>& items) override
    {
        // Logged before the answer is given, so a refused move still shows up in the log.
        trash << QStringLiteral("items %1 %2").arg(kbase.kbaseID()).arg(items.size());
        return itemsMoved;
    }
    bool moveRecordsToTrashInAllKBases(const QList<KRecord*>& records) override
    {
        trash << QStringLiteral("all %1").arg(records.size());
        return true;
    }
    bool emptyTrashAndDeleteOnDisk(KBase2& kbase, int mode) override
    {
        trash << QStringLiteral("empty %1 %2").arg(kbase.kbaseID()).arg(mode);
        return true;
    }
};

// The fixture joins the fakes: the actions ask the shell for managers, window and database, and
// the database work ends in the recording services or the recording alert.
class DatabaseUndoActions : public AttributeTest {
protected:
    void SetUp() override
    {
        AttributeTest::SetUp();
        // The services are reached through a shared pointer, so a test that installs its own must
        // put these back before its own go out of scope.
        KBaseServices::setShared(&trashServices);
        KBaseInteraction::setShared(&answers);
        shell.senderKBase = kbase;
        // The record starts with group as its only parent, which the tests of restored parents
        // rely on.
        record = doc(*kbase, group);
    }
    void TearDown() override
    {
        // The alert fake is a member and dies with the fixture, so the shared pointer must not
        // outlive it.
        KBaseInteraction::setShared(nullptr);
        AttributeTest::TearDown();
    }

    TrashServices trashServices{clock};
    Answers answers;
    FakeShell shell;
    // Takes the address of shell, which is therefore declared earlier: it is constructed before
    // the actions and destroyed after them.
    UndoActions actions{&shell};
    // Tag 0 confines Move To Trash to one database. Tests that want it over every database build
    // their own sender with tag 1.
    UndoActions::Sender sender{QStringLiteral("Empty Trash"), 0, nullptr};
    KRecord* record = nullptr;
};

TEST_F(DatabaseUndoActions, UndoGoesToAManagerThatCanActElseToTheDatabase)
{
    FakeManager focused, window;
    shell.focused = &focused;
    shell.window = &window;
    record->setLabel(2);
    // A push saves the state as it is now, so it has to come before the change. It keeps label 2;
    // undoing it later turns 5 back into 2.
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, "Label"));
    record->setLabel(5);

    struct Case {
        const char* name;
        bool focusedCan, windowCan;
        int focusedUndos, windowUndos;
        // It stays 5 as long as a manager takes the action and becomes 2 only when the database
        // does.
        unsigned label; // after the action
    };
    // The database case must be last: it uses up the only snapshot and changes the label the other
    // cases expect.
    const QList<Case> cases = {
        {"the focused widget's first", true, true, 1, 0, 5},
        {"then the window's", false, true, 0, 1, 5},
        {"else the database", false, false, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a fresh manager clears flags and counters but keeps the object in place, so
        // the pointers held by the shell stay good.
        focused = FakeManager();
        window = FakeManager();
        focused.undoable = c.focusedCan;
        window.undoable = c.windowCan;
        actions.undo(sender);
        EXPECT_EQ(focused.undos, c.focusedUndos);
        EXPECT_EQ(window.undos, c.windowUndos);
        EXPECT_EQ(record->label(), c.label);
    }

    // Redo the same way.
    focused = FakeManager();
    window = FakeManager();
    window.redoable = true;
    // redoManager() names the manager that would act, and null means that the redo is left to the
    // database.
    EXPECT_EQ(actions.redoManager(), &window);
    actions.redo(sender);
    EXPECT_EQ(window.redos, 1);
    // The database could redo by now, but the window's manager came first, so the label has not
    // moved.
    EXPECT_EQ(record->label(), 2u);
    window.redoable = false;
    EXPECT_EQ(actions.redoManager(), nullptr);
    // The undo in the last case left a redo snapshot with label 5, which is applied here.
    actions.redo(sender);
    EXPECT_EQ(record->label(), 5u);

    // Without a database nothing happens.
    shell.senderKBase = nullptr;
    // The redo above gave the database something to undo again, and neither manager can undo. The
    // label would go back to 2 if the action still reached that database.
    actions.undo(sender);
    EXPECT_EQ(record->label(), 5u);
}

TEST_F(DatabaseUndoActions, TheMenuItemsNameWhatWouldBeUndone)
{
    using State = UndoActions::MenuItemState;
    auto same = [](const State& a, bool enabled, const QString& title) {
        return a.enabled == enabled && a.title == title;
    };
    // With an empty history both items show the bare word and are disabled.
    EXPECT_TRUE(same(actions.validateUndoMenuItem(sender), false, "Undo"));
    EXPECT_TRUE(same(actions.validateRedoMenuItem(sender), false, "Redo"));
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, "Label"));
    EXPECT_TRUE(same(actions.validateUndoMenuItem(sender), true, "Undo Label"));
    // Undoing passes the title on to the redo snapshot, so the Redo item names the same change.
    ASSERT_TRUE(kbase->undo());
    EXPECT_TRUE(same(actions.validateRedoMenuItem(sender), true, "Redo Label"));

    // A progress panel blocks it; an undo manager that can act names it.
    shell.blocked = true;
    // The redo snapshot is still there, so it is the panel alone that disables the item and
    // removes the name.
    EXPECT_TRUE(same(actions.validateRedoMenuItem(sender), false, "Redo"));
    FakeManager manager;
    manager.undoable = true;
    shell.window = &manager;
    // The panel is still blocking here: a manager that can act is asked before the panel counts.
    EXPECT_TRUE(same(actions.validateUndoMenuItem(sender), true, "Undo Typing"));
    // Both are put back so that the next part depends on nothing but the read-only database.
    shell.window = nullptr;
    shell.blocked = false;

    // A read-only database: the plain word, disabled.
    KBase2* shared = readOnlyDatabase();
    ASSERT_TRUE(shared);
    shell.senderKBase = shared;
    EXPECT_TRUE(same(actions.validateUndoMenuItem(sender), false, "Undo"));
    // Undoing on a read-only database is allowed to be called and leaves the item as it was.
    actions.undo(sender);
    EXPECT_TRUE(same(actions.validateUndoMenuItem(sender), false, "Undo"));
}

TEST_F(DatabaseUndoActions, QtUndoStacksAndTextDocumentsServeAsManagers)
{
    QUndoStack stack;
    UndoStackManager stackManager(&stack);
    EXPECT_FALSE(stackManager.canUndo());
    // The stack takes ownership of a pushed command, so the test must not delete it. The command's
    // text becomes the second half of the menu titles.
    auto* command = new QUndoCommand(QStringLiteral("Typing"));
    stack.push(command);
    EXPECT_TRUE(stackManager.canUndo());
    EXPECT_EQ(stackManager.undoMenuItemTitle(), "Undo Typing");
    shell.focused = &stackManager;
    actions.undo(sender);
    // The index counts the commands in effect: 1 after the push, 0 once the action has undone it.
    EXPECT_EQ(stack.index(), 0);
    EXPECT_TRUE(stackManager.canRedo());
    EXPECT_EQ(stackManager.redoMenuItemTitle(), "Redo Typing");

    QTextDocument document;
    TextDocumentUndoManager textManager(&document);
    // A text document records edits made through a cursor in its own undo history, which is what
    // this manager drives.
    QTextCursor(&document).insertText(QStringLiteral("words"));
    ASSERT_TRUE(textManager.canUndo());
    // The stack still has a command to redo. If it kept the focus, the redo below would go there
    // and not to the document.
    shell.focused = &textManager;
    actions.undo(sender);
    EXPECT_TRUE(document.toPlainText().isEmpty());
    // The document's edits carry no name, so the title is the bare word.
    EXPECT_EQ(textManager.redoMenuItemTitle(), "Redo");
    actions.redo(sender);
    EXPECT_EQ(document.toPlainText(), "words");

    // A manager whose stack is gone can do nothing.
    auto gone = std::make_unique<QUndoStack>();
    // The manager is built while the stack is alive and has to notice that it is destroyed
    // afterwards.
    UndoStackManager orphan(gone.get());
    gone.reset();
    EXPECT_FALSE(orphan.canUndo());
    // There is nothing to compare: the call passes by returning without touching the destroyed
    // stack.
    orphan.undo();
}

TEST_F(DatabaseUndoActions, MoveToTrashPushesADeleteSnapshotFirst)
{
    FakeWindow window;
    window.database = kbase;
    shell.selection = &window;
    // A made-up address. The fakes only count it or pass it on, so it must never be dereferenced.
    auto* item = reinterpret_cast<ManagerItem*>(0x40);

    struct Case {
        const char* name;
        std::function<void(FakeWindow&)> select;
        // With tag 1 the items are first turned into their records, so the log says "records"
        // where tag 0 says "items". The database is writable here, so the request still goes to it
        // alone.
        int tag;
        QString trash; // "" when nothing is asked
        bool pushed;
    };
    const QString id = QString::number(kbase->kbaseID());
    const QList<Case> cases = {
        {"items go to the trash as items",
         [&](FakeWindow& w) { w.items = QList<ManagerItem*>{item}; }, 0, "items " + id + " 1",
         true},
        {"an action over every database takes the records",
         [&](FakeWindow& w) { w.items = QList<ManagerItem*>{item}; }, 1, "records " + id + " 1",
         true},
        {"no items: the records with nodes",
         [&](FakeWindow& w) {
             // The list of items is present but empty, and the choice moves on to the records with
             // nodes.
             w.items = QList<ManagerItem*>{};
             w.nodes = QList<KRecord*>{record};
         },
         0, "records " + id + " 1", true},
        {"the history panel's items are not taken",
         [&](FakeWindow& w) {
             // Both lists are filled, so the log tells which was used: "items" would mean that the
             // history panel's items had been taken.
             w.history = true;
             w.items = QList<ManagerItem*>{item};
             w.nodes = QList<KRecord*>{record};
         },
         0, "records " + id + " 1", true},
        {"a window with plain records only",
         [&](FakeWindow& w) { w.plain = QList<KRecord*>{record}; }, 0, "records " + id + " 1",
         true},
        {"a window with no selection at all", [](FakeWindow&) {}, 0, "", false},
        {"an empty selection", [](FakeWindow& w) { w.plain = QList<KRecord*>{}; }, 0, "", false},
    };
    // Set once for all cases. It has no effect where the items are absent or empty, since an empty
    // list yields no records.
    trashServices.itemRecords = {record};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window drops the previous case's lists and also its database, which must be set
        // again. The shell keeps pointing to the same object.
        window = FakeWindow();
        window.database = kbase;
        c.select(window);
        // Empties the history so that canUndo() below can only come from this case's push.
        kbase->resetUndoBuffer();
        trashServices.trash.clear();
        actions.moveToTrash(UndoActions::Sender{"Move To Trash", c.tag, nullptr});
        EXPECT_EQ(trashServices.trash.join(";"), c.trash);
        EXPECT_EQ(kbase->canUndo(), c.pushed);
        if (c.pushed) {
            // The title is that of the snapshot, not the text of the sender, "Move To Trash".
            EXPECT_EQ(kbase->undoMenuItemTitle(), "Undo Delete");
        }
    }
    // An absent or empty selection is passed over silently; beeps are kept for a missing window or
    // database.
    EXPECT_EQ(shell.beeps, 0);
}

TEST_F(DatabaseUndoActions, MovedItemsReloadAtOnceWithTheRecordsSelected)
{
    FakeWindow window;
    window.database = kbase;
    window.items = QList<ManagerItem*>{reinterpret_cast<ManagerItem*>(0x40)};
    shell.selection = &window;
    trashServices.itemRecords = {record};
    // The fixture's sender has tag 0, so the items are moved as items and the reload has to name
    // the records behind them.
    actions.moveToTrash(sender);
    ASSERT_EQ(trashServices.reloads.size(), 1u);
    EXPECT_EQ(trashServices.reloads[0].operation, quint32(KOperationTrash));
    EXPECT_EQ(trashServices.reloads[0].records, KBase2::IDsOfRecords({record}));
    EXPECT_EQ(trashServices.reloads[0].selection, KBase2::IDsOfRecords({record}));
    // A negative delay asks for the reload at once.
    EXPECT_LT(trashServices.reloads[0].delay, 0.0);

    // Items the trash did not take: no reload.
    trashServices.reloads.clear();
    // The request is still made, but it now answers no, and the reload depends on that answer.
    trashServices.itemsMoved = false;
    actions.moveToTrash(sender);
    EXPECT_TRUE(trashServices.reloads.empty());
}

TEST_F(DatabaseUndoActions, MoveToTrashWithoutAWritableDatabase)
{
    actions.moveToTrash(sender); // no window
    EXPECT_EQ(shell.beeps, 1);

    // The window has a record to move but no database to move it in, which is not enough for tag
    // 0.
    FakeWindow window;
    window.plain = QList<KRecord*>{record};
    shell.selection = &window;
    actions.moveToTrash(sender); // no database, one database only
    EXPECT_EQ(shell.beeps, 2);
    EXPECT_TRUE(trashServices.trash.isEmpty());

    KBase2* shared = readOnlyDatabase();
    ASSERT_TRUE(shared);
    window.database = shared;
    // Tag 1 can do without a writable database in the window: the records go out in one request
    // over all databases, and no beep follows.
    actions.moveToTrash(UndoActions::Sender{"Move To Trash", 1, nullptr});
    EXPECT_EQ(trashServices.trash, QStringList{"all 1"});
    // Each database pushed for its own records.
    EXPECT_EQ(kbase->undoMenuItemTitle(), "Undo Delete");
    // The record belongs to kbase only, yet this database has the title too, because a push over
    // all databases leaves a snapshot in each, even one without entries.
    EXPECT_EQ(other->undoMenuItemTitle(), "Undo Delete");
    EXPECT_EQ(shell.beeps, 2);
}

TEST_F(DatabaseUndoActions, EmptyingTheTrashAsksFirst)
{
    // Without something in the trash the action would not ask at all. The recording services
    // delete nothing, so this record serves every case.
    KRecord* trashed = doc(*kbase, kbase->trashGroup());
    struct Case {
        const char* name;
        bool externals;
        // Index of the pressed button, counted in the list that this case shows.
        int answer;
        QString emptied; // "" when not
    };
    const QString id = QString::number(kbase->kbaseID());
    // The index and the mode passed on are not the same number: among the four buttons, 1 (Files &
    // Folders) gives mode 2 and 2 (Files) gives mode 1. The last button cancels, which is 1 in the
    // short list and 3 in the long one.
    const QList<Case> cases = {
        {"OK", false, 0, "empty " + id + " 0"},
        {"Cancel", false, 1, ""},
        {"remove from the database only", true, 0, "empty " + id + " 0"},
        {"files and folders", true, 1, "empty " + id + " 2"},
        {"files", true, 2, "empty " + id + " 1"},
        {"cancel", true, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whether any record is listed here decides between the two-button question and the one
        // with four buttons.
        trashServices.externals =
            c.externals ? QList<quint32>{trashed->krecordID()} : QList<quint32>{};
        answers.answer = c.answer;
        answers.asked.clear();
        trashServices.trash.clear();
        actions.emptyTrash(sender);
        EXPECT_EQ(trashServices.trash.join(";"), c.emptied);
        // Must hold before the strings are indexed; it also shows that a single alert was run.
        ASSERT_EQ(answers.asked.size(), 3);
        EXPECT_EQ(answers.asked[0], "Empty Trash");
        if (c.externals) {
            EXPECT_EQ(answers.asked[1],
                      "Some files may be represented on disk.\nAlso remove from disk?");
            EXPECT_EQ(answers.asked[2], "Remove from database|Files & Folders|Files|Cancel");
        } else {
            EXPECT_EQ(answers.asked[1], "Are you sure you want to remove the items in the Trash "
                                        "permanently? You cannot undo this action.");
            EXPECT_EQ(answers.asked[2], "OK|Cancel");
        }
    }
}

TEST_F(DatabaseUndoActions, BrowserItemsStandForTheirRecords)
{
    auto* item = reinterpret_cast<ManagerItem*>(0x40);
    KRecord* second = doc(*kbase, group);
    // One item stands for two records here, so a push for the item has to save both.
    trashServices.itemRecords = {record, second};
    record->setLabel(1);
    second->setLabel(2);
    // Saves labels 1 and 2 under the records' own ids, which is why undo can tell them apart after
    // both became 6.
    ASSERT_TRUE(kbase->pushPropertiesOfItems({item}, "Label"));
    record->setLabel(6);
    second->setLabel(6);
    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(record->label(), 1u);
    EXPECT_EQ(second->label(), 2u);

    // Saves group as the parent, to which the undo returns the record after its move.
    ASSERT_TRUE(kbase->pushParentsOfItems({item}, "Move"));
    KRecord* elsewhere = makeGroup(*kbase);
    ASSERT_TRUE(addChild(kbase->rootGroup(), elsewhere));
    ASSERT_TRUE(record->moveToGroups({elsewhere}, false));
    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(record->parentContainers(), QList<KRecord*>{group});
    // No items means no records, and a push without records answers no.
    EXPECT_FALSE(kbase->pushPropertiesOfItems({}, "Label"));

    // Copies converted from items take each item's record.
    struct ItemRecords : TrashServices {
        using TrashServices::TrashServices;
        // The answer for any item, so the copy below is made from this record.
        KRecord* of = nullptr;
        KRecord* recordOfItem(ManagerItem*) const override { return of; }
    } single(clock);
    single.of = record;
    QFile file(path("note.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Some words");
    // Closed before the record refers to it, so that the text is on disk when the copy is made.
    file.close();
    record->setPath(record->storedFormOfPath(file.fileName()));
    record->setIndexed(true);
    KBaseServices::setShared(&single);
    const QList<KRecord*> copies = kbase->copyAndConvertItems({item}, 0);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0]->contentType(), unsigned(PlainTextType));
    // The copy is filed in the group of the record it was made from.
    EXPECT_EQ(copies[0]->parentContainers(), QList<KRecord*>{group});
    // The local services are about to be destroyed, so the shared pointer goes back to those of
    // the fixture.
    KBaseServices::setShared(&trashServices);
}

// Three refusals in a row: an empty trash, a read-only database and no database. The final checks
// cover them together: no question was asked and nothing was requested.
TEST_F(DatabaseUndoActions, AnEmptyOrReadOnlyTrashIsNotOffered)
{
    actions.emptyTrash(sender); // the trash is empty
    KBase2* shared = readOnlyDatabase();
    ASSERT_TRUE(shared);
    shell.senderKBase = shared;
    actions.emptyTrash(sender);
    shell.senderKBase = nullptr;
    actions.emptyTrash(sender);
    EXPECT_TRUE(answers.asked.isEmpty());
    EXPECT_TRUE(trashServices.trash.isEmpty());
}

} // namespace
