// The record commands of the delegate.

#include "tests/shell/ShellFixtures.h"

#include "Zaro/gui/KBase2GUI.h"
#include "Zaro/app/menus/ManagerItemMenus.h"
#include "platform/Pasteboard.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Keys.h"
#include "tests/support/TestSupport.h"

#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>

#include <stdexcept>

namespace {

using platform::ActionItem;
using shelltest::ShellTest;
using shelltest::ShellWindow;

// Runs menu commands of the delegate on a small database and checks the records, the undo title,
// the running count of beeps and the hooks the commands reach. The fixture opens a group with
// notes, adds an empty archive group and shows one browser window, whose selected list tells a
// command what to act on. itemOf() and destinationItem() build the menu items, which go straight
// to a delegate method or, in the parameterised test, through the action router. A further
// database opened by a test goes into others, so that TearDown() unregisters it too.
class CommandsTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        const Projects opened = openProjects(3, &notes);
        kbase = opened.kbase;
        root = opened.root;
        projects = opened.group;
        ASSERT_TRUE(projects);
        // ASSERT_TRUE leaves SetUp() by itself, but a fatal failure inside a helper such as
        // openProjects() only leaves that helper. This stops the set-up in that case as well.
        if (HasFatalFailure()) return;
        archive = kbase->createGroupNamed("Archive", {}, {}, root);
        ASSERT_TRUE(archive);
        launchHidden();
        // The cast is unchecked: it holds only as long as the delegate makes a ShellWindow for
        // this nib. The assertion after it catches a null window, not one of another type.
        window = static_cast<ShellWindow*>(delegate->addWindowControllerWithWindowNibName(
            ZaroDelegate::kBrowserNib, projects, {0, 0}, {}, 0));
        ASSERT_TRUE(window);
        window->show();
        QApplication::setActiveWindow(window);
    }
    void TearDown() override
    {
        // The databases are unregistered before the base class takes down the surroundings they
        // were opened in.
        for (KBase2* other : others)
            KBase2::removeKBase(other);
        KBase2::removeKBase(kbase);
        ShellTest::TearDown();
    }
    // An item of the window naming a destination group.
    std::unique_ptr<ActionItem> destinationItem(const char* selector, KRecord* destination)
    {
        auto item = std::make_unique<ActionItem>(QStringLiteral("Item"), QString::fromLatin1(selector), window);
        setRecordOfItem(item.get(), destination);
        return item;
    }
    // The tag is the command's argument: -1 makes changeUnread() and changeLocking() toggle,
    // setLabel() takes it as the label number and newContent() as the kind of content.
    std::unique_ptr<ActionItem> itemOf(const char* selector, int tag = 0)
    {
        return std::make_unique<ActionItem>(QStringLiteral("Item"), QString::fromLatin1(selector), window, tag);
    }
    static bool isIn(KRecord* record, KRecord* group)
    {
        // A record can have several parents at once, as after a replication, so the group is
        // looked for in the list and not compared with a single parent.
        return record->parentContainers().contains(group);
    }
    KBase2* kbase = nullptr;
    KRecord* root = nullptr;
    KRecord* projects = nullptr;
    KRecord* archive = nullptr;
    QList<KRecord*> notes;
    ShellWindow* window = nullptr;
    std::vector<KBase2*> others;
};

struct DestinationCase {
    const char* selector;
    const char* snapshot; // the undo title pushed, "" for none
    bool staysInSource;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DestinationCase. Failures then name the selector.
void PrintTo(const DestinationCase& c, std::ostream* os)
{
    *os << c.selector;
}

class DestinationTest : public CommandsTest, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(DestinationTest, WithinOneDatabase)
{
    const DestinationCase c = GetParam();
    window->selected = {notes[0]};
    // Kept for the duplicate case, which must leave the undo title as it was.
    const QString before = kbase->undoMenuItemTitle();
    auto item = destinationItem(c.selector, archive);
    // Goes through the router, so the test also covers the way from the selector string to the
    // delegate's method.
    platform::ActionRouter::shared().sendAction(item.get());
    QApplication::processEvents();
    EXPECT_EQ(isIn(notes[0], projects), c.staysInSource);
    if (QString(c.selector) == "moveTo:") {
        EXPECT_TRUE(isIn(notes[0], archive));
    } else {
        // The archive starts empty, so a count of one shows that something arrived. The record
        // itself isn't looked for, since a duplicate is a new record and notes[0] stays where it
        // was.
        EXPECT_EQ(archive->numberOfChildren(), 1u);
    }
    // Looks at the first character: an empty string ends at once and selects the branch that
    // expects no new undo title.
    if (*c.snapshot) {
        EXPECT_TRUE(kbase->undoMenuItemTitle().contains(c.snapshot)) << kbase->undoMenuItemTitle().toStdString();
    } else {
        EXPECT_EQ(kbase->undoMenuItemTitle(), before);
    }
    // The destination is remembered.
    EXPECT_TRUE(kbase->settings().value("LastDestinations").toList().contains(QVariant(archive->ID())));
}

INSTANTIATE_TEST_SUITE_P(Commands, DestinationTest,
                         ::testing::Values(DestinationCase{"moveTo:", "Move", false},
                                           DestinationCase{"replicateTo:", "Replicate", true},
                                           DestinationCase{"duplicateTo:", "", true}),
                         zarotest::ParamName());

TEST_F(CommandsTest, ABadDestinationBeeps)
{
    window->selected = {notes[0]};
    struct Case {
        const char* name;
        std::function<void(ActionItem&)> setUp;
    };
    // An open database and a real record, but not a group, so it cannot take the moved note.
    KRecord* document = notes[1];
    const Case cases[] = {
        {"nothing named", [](ActionItem&) {}},
        {"a document", [&](ActionItem& item) { setRecordOfItem(&item, document); }},
        {"a closed database", [&](ActionItem& item) {
             // The offset gives a database ID that isn't open, while the record ID is real, so the
             // lookup of the database is what has to fail.
             item.setData(QVariant::fromValue(RecordAddress{kbase->kbaseID() + 77, archive->ID()}));
         }},
    };
    for (const Case& c : cases) {
        ActionItem item(QStringLiteral("Item"), QStringLiteral("moveTo:"), window);
        c.setUp(item);
        // The count runs on through the whole program, so it is read before each call and exactly
        // one more is expected after it.
        const quint64 beeps = platform::beepCount();
        delegate->moveTo(&item);
        EXPECT_EQ(platform::beepCount(), beeps + 1) << c.name;
        EXPECT_TRUE(isIn(notes[0], projects)) << c.name;
    }
}

TEST_F(CommandsTest, MovingToAnotherDatabasePushesNoSnapshot)
{
    KBase2* home = openDatabase("Home.zrBase2");
    ASSERT_TRUE(home);
    // The command has to find the destination's database among the open ones, so it is registered
    // here; the entry in others has it removed again after the test.
    KBase2::addKBase(home);
    others.push_back(home);
    KRecord* inbox = home->createGroupNamed("Inbox", {}, {}, home->rootGroup());
    ASSERT_TRUE(inbox);
    window->selected = {notes[2]};
    const QString before = kbase->undoMenuItemTitle();
    // A move between databases changes both of them, so both undo titles are compared with their
    // earlier values.
    const QString homeBefore = home->undoMenuItemTitle();
    auto item = destinationItem("moveTo:", inbox);
    delegate->moveTo(item.get());
    QApplication::processEvents();
    EXPECT_EQ(inbox->numberOfChildren(), 1u);
    EXPECT_EQ(kbase->undoMenuItemTitle(), before);
    EXPECT_EQ(home->undoMenuItemTitle(), homeBefore);
}

TEST_F(CommandsTest, ToggleUnreadFollowsTheSelectionIncludingGroups)
{
    // Partly unread: one unread note, the rest read.
    for (KRecord* note : notes)
        note->setUnread(false);
    // With one unread note among read ones the group is mixed, which selectionIsRead() counts as
    // not read. The toggle is then expected to make all the notes read.
    notes[0]->setUnread(true);
    window->selected = {projects};
    ASSERT_FALSE(KRecord::selectionIsRead({notes[0], notes[1]}));
    auto toggle = itemOf("changeUnread:", -1);
    // Must be taken before the toggle, which turns it round: a selection that was read ends with
    // its notes unread, any other ends with them read. Only the group is selected, so the notes
    // are reached through it.
    const bool read = KRecord::selectionIsRead(window->selected);
    delegate->changeUnread(toggle.get());
    for (KRecord* note : notes)
        EXPECT_EQ(note->isUnread(), read) << note->title().toStdString();
    EXPECT_TRUE(kbase->undoMenuItemTitle().contains("Unread"));

    // A set item (tag 1) marks unread, tag 0 read, whatever the state.
    window->selected = {notes[1]};
    // The item is a temporary that is gone at the end of the statement, so this form suits only
    // commands that don't keep the pointer.
    delegate->changeUnread(itemOf("changeUnread:", 1).get());
    EXPECT_TRUE(notes[1]->isUnread());
    delegate->changeUnread(itemOf("changeUnread:", 0).get());
    EXPECT_FALSE(notes[1]->isUnread());
}

TEST_F(CommandsTest, LabelAndLockingPushTheirSnapshots)
{
    window->selected = {notes[0], notes[1]};
    delegate->setLabel(itemOf("setLabel:", 3).get());
    EXPECT_EQ(notes[0]->label(), 3u);
    EXPECT_EQ(notes[1]->label(), 3u);
    // The undo title names the latest step, so this has to be checked before the locking command
    // pushes its own.
    EXPECT_TRUE(kbase->undoMenuItemTitle().contains("Label"));
    delegate->changeLocking(itemOf("changeLocking:", -1).get());
    EXPECT_TRUE(notes[0]->locked() && notes[1]->locked());
    EXPECT_TRUE(kbase->undoMenuItemTitle().contains("Locking"));
    // The same item as before gives the opposite result, because -1 goes by the present state: the
    // first call locked the notes and this one unlocks them.
    delegate->changeLocking(itemOf("changeLocking:", -1).get());
    EXPECT_FALSE(notes[0]->locked());
}

TEST_F(CommandsTest, NewContentByTag)
{
    // The sum covers both groups in which new content could appear, so the check doesn't depend on
    // where it would go.
    const quint32 before = projects->numberOfChildren() + root->numberOfChildren();
    // 16: nothing at all.
    delegate->newContent(itemOf("newContent:", 16).get());
    EXPECT_EQ(projects->numberOfChildren() + root->numberOfChildren(), before);
    EXPECT_EQ(window->findChild<QDialog*>("ZaroBookmarkEditor"), nullptr);

    // 100: the clipboard into the capture group.
    std::vector<KRecord*> captured;
    // Notes the group instead of reading the clipboard. It refers to a local vector, so it may
    // only be called while this test runs.
    delegate->hooks().captureGeneralPasteboard = [&](KBase2&, KRecord* group, bool) { captured.push_back(group); };
    delegate->newContent(itemOf("newContent:", 100).get());
    EXPECT_EQ(captured.size(), 1u);

    // 14: the bookmark editor with "http://"; OK makes the link.
    delegate->newContent(itemOf("newContent:", 14).get());
    QDialog* editor = nullptr;
    // newContent() has to return with the dialog still open, because the fields are filled and
    // accepted from here. It is found by its object name, among the top-level widgets or else
    // below the window.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "ZaroBookmarkEditor")
            editor = qobject_cast<QDialog*>(top);
    if (!editor)
        editor = window->findChild<QDialog*>("ZaroBookmarkEditor");
    ASSERT_TRUE(editor);
    auto* url = editor->findChild<QLineEdit*>("url");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->text(), "http://");
    url->setText("https://example.org/");
    editor->findChild<QLineEdit*>("name")->setText("Example");
    editor->accept();
    QApplication::processEvents();
    bool found = false;
    // The link may land in any of these groups, so all three are searched, and |= keeps an earlier
    // hit.
    for (KRecord* group : {projects, root, kbase->incomingGroup()}) {
        for (KRecord* child : group->childrenWhoseTitleIsEqualToString("Example"))
            found |= child->stringURL() == "https://example.org/";
    }
    EXPECT_TRUE(found);
}

TEST_F(CommandsTest, CopyingURLsAndItemLinks)
{
    platform::Pasteboard* general = platform::Pasteboard::generalPasteboard();
    ASSERT_TRUE(general);
    window->selected = {notes[0], notes[1]};
    quint64 beeps = platform::beepCount();
    delegate->copyURL(itemOf("copyURL:").get());
    // Each of the two commands must answer this selection with one beep, so the second check
    // expects two from the same starting count.
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    delegate->copyItemLink(itemOf("copyItemLink:").get());
    EXPECT_EQ(platform::beepCount(), beeps + 2);

    window->selected = {notes[0]};
    notes[0]->setUUID();
    beeps = platform::beepCount();
    delegate->copyItemLink(itemOf("copyItemLink:").get());
    EXPECT_EQ(platform::beepCount(), beeps);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("x-zaro-item:")) << copied.toStdString();
}

TEST_F(CommandsTest, AFailingImportPlugInReleasesTheLocksAndIsLogged)
{
    int calls = 0;
    delegate->hooks().importWithPlugin = [&](KBase2&, void*, int) -> KRecord* {
        // Counted before the throw, so that a count of one shows the plug-in was reached and not
        // tried again.
        ++calls;
        throw std::runtime_error("broken importer");
    };
    int plugin = 0;
    auto item = itemOf("importFiles:", 2);
    // Any address will do as the plug-in, since the hook above never looks at it.
    item->setRepresentedObject(QVariant::fromValue(static_cast<void*>(&plugin)));
    zarotest::LogCapture log;
    // The exception has to be caught inside importFiles(). If it got out, the test would end here
    // and the lock, the log and the sheet would go unchecked.
    delegate->importFiles(item.get());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(KBase2GUI::shared().isGUILocked(*kbase));
    EXPECT_TRUE(log.contains("broken importer"));
    EXPECT_TRUE(log.contains("importData:"));
    EXPECT_FALSE(sheets.asked.empty());
}

TEST_F(CommandsTest, ExportingWithoutAPlugInWritesIntoTheChosenFolder)
{
    window->selected = {notes[0], notes[1]};
    std::vector<std::pair<QString, qsizetype>> written;
    // Takes the place of the folder dialog. The expectations inside count only if the hook is
    // called at all; the entry in written, with the folder returned here, shows that it was.
    delegate->hooks().choosePaths = [&](const QString& title, bool, bool directoryOnly) {
        EXPECT_EQ(title, "Export");
        EXPECT_TRUE(directoryOnly);
        return QStringList{path("Out")};
    };
    delegate->hooks().exportRecordsToPath = [&](KBase2&, const QList<KRecord*>& records, const QString& folder) {
        // One entry for each call, so a single entry with a count of 2 means that both notes went
        // out together.
        written.emplace_back(folder, records.size());
        return true;
    };
    delegate->exportFiles(itemOf("exportFiles:").get());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].first, path("Out"));
    EXPECT_EQ(written[0].second, 2);

    // Cancelled: nothing.
    delegate->hooks().choosePaths = [](const QString&, bool, bool) { return QStringList(); };
    // An empty list stands for a cancelled choice. The exporting hook is still in place, so a
    // further call would add a second entry.
    delegate->exportFiles(itemOf("exportFiles:").get());
    EXPECT_EQ(written.size(), 1u);
}

TEST_F(CommandsTest, TheWebAgentEndsInTheAlert)
{
    delegate->launchTarnwick(nullptr);
    // Fatal, because the lines below read the first entry.
    ASSERT_EQ(sheets.asked.size(), 1u);
    EXPECT_EQ(sheets.asked[0].title, "Tarnwick");
    EXPECT_EQ(sheets.asked[0].message, "Tarnwick application not found!");
}

} // namespace
