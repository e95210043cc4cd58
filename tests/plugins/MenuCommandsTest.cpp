// Menu-command plug-ins: placement in the host menus, finding the plug-in
// behind an item, validation and running the command; the shell's hooks.

#include "tests/plugins/PluginTestSupport.h"

#include "Zaro/scripting/plugins/MenuCommandPlugins.h"
#include "Zaro/app/shell/ShellPluginHooks.h"
#include "tests/support/TestImages.h"

#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>

using namespace plugintest;
using platform::ActionItem;
using testplugins::Command;

namespace {

// The selection and database the delegate would report.
class FakeContext : public CommandPluginContext {
public:
    // Tests set these two fields directly. Both overrides ignore the sender they are given, so a
    // menu item and a toolbar item see the same selection and database.
    QList<KRecord*> selection;
    KBase2* kbase = nullptr;
    QList<KRecord*> selectedFocusedRecordsForSender(QObject*) override { return selection; }
    KBase2* getKBaseOfSender(QObject*) override { return kbase; }
};

// Titles of a menu's items, "-" for a separator.
QStringList titles(const QMenu* menu)
{
    QStringList list;
    for (const QAction* action : menu->actions())
        list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

// Base for the menu tests. A test registers commands, builds the menus and then calls
// initCommandPlugins, the step that puts items into them; registering and building may come in
// either order, but both must be done before it.
class MenuCommandsTest : public PluginHostTest {
protected:
    // Creates a command, registers it with the host and returns a pointer that m_commands keeps
    // owning. The pointer stays good when the vector grows, since only the unique_ptr moves and
    // not the command.
    Command* command(const QString& name, quint32 menu, const QString& description = QString())
    {
        m_commands.push_back(std::make_unique<Command>(name));
        Command* c = m_commands.back().get();
        c->behaviour.preferredMenu = menu;
        // The test is isNull and not isEmpty, so that an explicit empty description gets through.
        // QString() gives the item the command's name, while QStringLiteral("") leaves it really
        // without a title.
        c->behaviour.description = description.isNull() ? name : description;
        host.addPlugin(c);
        return c;
    }
    // A host menu per low byte, each holding one item of its own.
    void makeMenus(bool withLogItem)
    {
        // Slots are numbered from 1, so menus[i] is m_menus[i - 1]. The menus struct only borrows
        // the pointers; m_menus owns the menus.
        for (int i = 1; i <= 10; ++i) {
            m_menus.push_back(std::make_unique<QMenu>(QStringLiteral("menu%1").arg(i)));
            m_menus.back()->addAction(QStringLiteral("own %1").arg(i));
            menus[i] = m_menus.back().get();
        }
        if (withLogItem) {
            QMenu* window = menus[CommandPluginHostMenus::kWindow];
            auto* log =
                new ActionItem(QStringLiteral("Log"), MenuCommandPlugins::kLogPanelAction, window);
            log->setTarget(&delegate);
            // Inserted ahead of the menu's own item, so the window menu reads "Log", "own 7"
            // before any command is placed.
            window->insertAction(window->actions().first(), log);
        }
    }
    // Finds the menu item that stands for a plug-in by comparing the represented object, not the
    // title. Returns null when the command was placed nowhere, and looks at menus only, so toolbar
    // items are not found here.
    ActionItem* itemFor(QObject* plugin)
    {
        for (const auto& menu : m_menus)
            for (QAction* action : menu->actions())
                if (auto* item = qobject_cast<ActionItem*>(action))
                    if (item->representedObject().value<QObject*>() == plugin) return item;
        return nullptr;
    }

    // Members are built in this order, so the delegate and the context exist before the commands
    // object receives them.
    QObject delegate;
    FakeContext context;
    MenuCommandPlugins commands{host, context, &delegate};
    CommandPluginHostMenus menus;
    std::vector<std::unique_ptr<Command>> m_commands;
    std::vector<std::unique_ptr<QMenu>> m_menus;
};

TEST_F(MenuCommandsTest, CommandsGoBehindOneSeparatorInListOrder)
{
    makeMenus(false);
    command("First tool", 6);
    // The low byte names the menu: 0x104 & 0xFF is 4, so this one lands in menu 4 in spite of the
    // higher bit.
    command("Convert me", 0x104);
    command("Second tool", 6);
    command("To the file menu", 1);
    command("Dock", 8);
    command("Dock too", 8);
    // 256 is 0x100 and its low byte is 0, which is no menu.
    command("Only contextual", 256);
    // One past the last menu, 10. It must be ignored and not written to some other menu.
    command("Nowhere", 11);
    command("Window", 7);
    command("Import", 9);
    command("Export", 10, QString());
    // An empty title gives no item at all: the expected list for menu 6 ends with "Second tool".
    command("Empty", 6, QStringLiteral(""));
    commands.initCommandPlugins(menus);

    // Items keep the order of registration even when commands for other menus come in between, as
    // "First tool" and "Second tool" do. Menu 8 is the exception to the separator: its commands
    // follow the own item directly.
    const std::vector<std::pair<int, QStringList>> expected = {
        {1, {"own 1", "-", "To the file menu"}},
        {2, {"own 2"}},
        {3, {"own 3"}},
        {4, {"own 4", "-", "Convert me"}},
        {5, {"own 5"}},
        {6, {"own 6", "-", "First tool", "Second tool"}},
        {7, {"own 7", "-", "Window"}},
        {8, {"own 8", "Dock", "Dock too"}},
        {9, {"own 9", "-", "Import"}},
        {10, {"own 10", "-", "Export"}},
    };
    for (const auto& [index, list] : expected)
        EXPECT_EQ(titles(menus[index]), list) << index;

    // The first command registered is "First tool". Its item must aim at the commands object and
    // not at the delegate, because the selector is answered there.
    ActionItem* item = itemFor(m_commands[0].get());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->selector(), QStringLiteral("executeCommandPlugin:"));
    EXPECT_EQ(item->target(), &commands);
    EXPECT_TRUE(item->shortcut().isEmpty());
}

TEST_F(MenuCommandsTest, WindowCommandsFollowTheLogItemWithoutSeparator)
{
    makeMenus(true);
    command("A", 7);
    command("B", 7);
    commands.initCommandPlugins(menus);
    // With a log item present the commands go right behind it, in order, and push "own 7" to the
    // end. Without one they would be appended after a separator, as in the test above.
    EXPECT_EQ(titles(menus[CommandPluginHostMenus::kWindow]),
              QStringList({"Log", "A", "B", "own 7"}));
}

TEST_F(MenuCommandsTest, ALogItemOfAnotherTargetDoesNotCount)
{
    makeMenus(true);
    QObject other;
    // The log item is the menu's first action after makeMenus(true). Only its target changes here;
    // title and selector stay, so the target alone must make the difference.
    qobject_cast<ActionItem*>(menus[7]->actions().first())->setTarget(&other);
    command("A", 7);
    commands.initCommandPlugins(menus);
    EXPECT_EQ(titles(menus[7]), QStringList({"Log", "own 7", "-", "A"}));
}

TEST_F(MenuCommandsTest, MissingMenusAndNoCommandsChangeNothing)
{
    // At this point no command is registered and no menu slot is filled, so the call has to cope
    // with both being absent.
    commands.initCommandPlugins(menus); // no list yet
    makeMenus(false);
    // Has to come after makeMenus, which fills every slot from 1 to 10 and would overwrite the
    // null.
    menus[CommandPluginHostMenus::kTools] = nullptr;
    command("Tools", 6);
    commands.initCommandPlugins(menus);
    for (int i = 1; i <= 10; ++i) {
        if (menus[i]) {
            // One action means the menu's own item only, so not even a separator may have been
            // added.
            EXPECT_EQ(menus[i]->actions().size(), 1) << i;
        }
    }
}

TEST_F(MenuCommandsTest, ToolbarItemsFindTheirPluginByTheExactIdentifier)
{
    Command* tool = command("Tool", 256);
    // Assigning replaces the whole set of answered operations. A toolbar command needs all three
    // of these; the next two commands each lack at least one and must stay out of toolbarPlugins.
    tool->behaviour.answers =
        PluginOperation::Identifier | PluginOperation::ToolTip | PluginOperation::Image;
    tool->behaviour.identifier = QStringLiteral("org.test.Tool");
    Command* noPicture = command("No picture", 256);
    noPicture->behaviour.answers = PluginOperation::Identifier | PluginOperation::ToolTip;
    noPicture->behaviour.identifier = QStringLiteral("org.test.NoPicture");
    Command* empty = command("Empty id", 256);
    empty->behaviour.answers = PluginOperation::Identifier;
    // The empty identifier is deliberate: the last case of the table below looks it up and expects
    // this very plug-in.
    empty->behaviour.identifier = QStringLiteral("");

    EXPECT_EQ(commands.toolbarPlugins(), QList<QObject*>({tool}));
    // Made without a parent, so the test has to own the item itself.
    std::unique_ptr<ActionItem> item(commands.makeToolbarItem(tool, nullptr));
    ASSERT_TRUE(item);
    // The identifier is stored as the object name, and that is the key pluginForSender uses to get
    // from a toolbar item back to its plug-in.
    EXPECT_EQ(item->objectName(), QStringLiteral("org.test.Tool"));
    EXPECT_EQ(item->toolTip(), QStringLiteral("Tool (tip)"));
    EXPECT_FALSE(item->icon().isNull());
    EXPECT_EQ(commands.pluginForSender(item.get()), tool);

    struct Case {
        const char* identifier;
        QObject* plugin;
    };
    // The match is exact: a change of case or one trailing space finds nothing. An empty name is
    // compared like the others and so finds the plug-in with the empty identifier.
    for (const Case& c :
         {Case{"org.test.Tool", tool}, Case{"org.test.tool", nullptr},
          Case{"ORG.TEST.TOOL", nullptr}, Case{"org.test.Tool ", nullptr}, Case{"", empty}}) {
        ActionItem toolbarItem(QStringLiteral("t"), MenuCommandPlugins::kAction);
        // No represented object is set on this item, so the origin and the object name are all the
        // lookup has to go on.
        toolbarItem.setOrigin(platform::ActionOrigin::Toolbar);
        toolbarItem.setObjectName(QString::fromUtf8(c.identifier));
        EXPECT_EQ(commands.pluginForSender(&toolbarItem), c.plugin) << c.identifier;
    }
    QObject other;
    EXPECT_EQ(commands.pluginForSender(&other), nullptr);
    EXPECT_EQ(commands.pluginForSender(nullptr), nullptr);
    // This item does carry an object, but one that is no command plug-in. The lookup must check
    // what it finds and not merely hand it back.
    ActionItem stray(QStringLiteral("stray"), MenuCommandPlugins::kAction);
    stray.setRepresentedObject(QVariant::fromValue<QObject*>(&other));
    EXPECT_EQ(commands.pluginForSender(&stray), nullptr) << "no command plug-in behind it";
}

// --- Validation and running ----------------------------------------------------------------------

struct SelectionCase {
    const char* what;
    bool requiresSelection;
    bool multiple;
    int selected; // text records first, then PDF ones
    // Counted within selected, not added to it. With selected 2 and pdfs 1, record 0 is a text and
    // record 1 a PDF.
    int pdfs;
    bool acceptsOnlyPDF; // answers acceptsRecordType
    bool validator;      // answers validateMenuItem
    bool validatorAnswer;
    // The answer expected from validation only. It does not say whether the command runs when
    // executed directly; performedWith does.
    bool enabled;
    // Also empty for commands that need no selection. Those do run, with an empty list, and the
    // test tells the two meanings apart by requiresSelection.
    QString performedWith; // "" when not run; indices of records passed
};

// GoogleTest finds this by argument-dependent lookup and shows the row's text in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const SelectionCase& c, std::ostream* os)
{
    *os << c.what;
}

class CommandSelectionTest : public MenuCommandsTest,
                             public ::testing::WithParamInterface<SelectionCase> {};

// clang-format off
const SelectionCase kSelectionCases[] = {
    {"single selection with one record", true, false, 1, 0, false, false, true, true, "0"},
    {"single selection with two records", true, false, 2, 0, false, false, true, false, ""},
    {"single selection with none", true, false, 0, 0, false, false, true, false, ""},
    {"multiple selection with none", true, true, 0, 0, false, false, true, false, ""},
    {"multiple selection with three", true, true, 3, 0, false, false, true, true, "0 1 2"},
    {"accepts PDF: text and PDF", true, true, 2, 1, true, false, true, true, "1"},
    {"accepts PDF: text only", true, true, 1, 0, true, false, true, false, ""},
    {"accepts PDF wins over the validator", true, true, 2, 1, true, true, false, true, "1"},
    {"the validator says no", true, true, 1, 0, false, true, false, false, "0"},
    {"the validator says yes", true, true, 1, 0, false, true, true, true, "0"},
    {"no selection needed", false, false, 2, 0, false, false, true, true, ""},
    {"no selection needed, the validator says no", false, false, 0, 0, false, true, false, false, ""},
};
// clang-format on

TEST_P(CommandSelectionTest, EnablesAndRunsByTheSelectionRules)
{
    const SelectionCase& c = GetParam();
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    context.kbase = kbase;
    // The last c.pdfs records become PDFs. For "accepts PDF: text and PDF" the limit is 2 - 1 = 1,
    // so file0.txt and file1.pdf are made, and only index 1 may reach the command.
    for (int i = 0; i < c.selected; ++i)
        context.selection << recordWithFile(
            *kbase, i >= c.selected - c.pdfs ? PDFType : PlainTextType,
            QStringLiteral("file%1.%2").arg(i).arg(i >= c.selected - c.pdfs ? "pdf" : "txt"));
    makeMenus(false);
    Command* plugin = command("Run", 6);
    plugin->behaviour.requiresSelection = c.requiresSelection;
    plugin->behaviour.multipleSelection = c.multiple;
    if (c.acceptsOnlyPDF) {
        // Added with |= so that the operations the command already answers are kept.
        plugin->behaviour.answers |= PluginOperation::AcceptsRecordType;
        // The code has four characters, so the trailing space belongs to it.
        plugin->behaviour.recordTypes = {fourCC("pdf ")};
    }
    if (c.validator) plugin->behaviour.answers |= PluginOperation::ValidateMenuItem;
    plugin->behaviour.validatorAnswer = c.validatorAnswer;
    commands.initCommandPlugins(menus);
    ActionItem* item = itemFor(plugin);
    ASSERT_TRUE(item);

    // Both entry points must give the same answer for the same item.
    EXPECT_EQ(commands.validateCommandPlugin(item), c.enabled);
    EXPECT_EQ(commands.validateUserInterfaceItem(item), c.enabled);
    takeCalls();
    // Executed even when validation said no. In "the validator says no" the item is disabled and
    // yet record 0 is passed: running obeys the selection rules and does not ask the validator
    // again.
    commands.executeCommandPlugin(item);
    const QStringList performed = takeCalls(QStringLiteral("Run.performCommandOnRecords"));
    // A command that needs a selection and has no fitting record must not be called at all. A
    // command that needs none goes on to the check below, even with an empty list.
    if (c.performedWith.isEmpty() && c.requiresSelection) {
        EXPECT_TRUE(performed.isEmpty());
        return;
    }
    // Turns "0 1 2" into the recorded form, r<record>@<database>. An empty string yields no parts,
    // so a command without selection is expected as "[]" followed by the database, even when two
    // records are selected.
    QStringList expected;
    for (const QString& index : c.performedWith.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        expected << QStringLiteral("r%1@%2")
                        .arg(context.selection[index.toInt()]->krecordID())
                        .arg(kbase->kbaseID());
    EXPECT_EQ(performed, QStringList({QStringLiteral("Run.performCommandOnRecords([%1] db%2)")
                                          .arg(expected.join(QLatin1Char(' ')))
                                          .arg(kbase->kbaseID())}));
}

// The row texts contain spaces, which GoogleTest does not allow in test names, so the names come
// from a generator.
INSTANTIATE_TEST_SUITE_P(Cases, CommandSelectionTest, ::testing::ValuesIn(kSelectionCases),
                         zarotest::NumberedParamName());

TEST_F(MenuCommandsTest, TheValidatorsGetTheSelectionsExtensions)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    context.kbase = kbase;
    context.selection = {recordWithFile(*kbase, PDFType, QStringLiteral("a.pdf")),
                         recordWithFile(*kbase, PlainTextType, QStringLiteral("b.txt"))};
    // Low byte 6, so the command also gets an item in the tools menu and can be asked through both
    // kinds of item.
    Command* plugin = command("Check", 0x106);
    plugin->behaviour.answers = PluginOperation::ValidateMenuItem |
                                PluginOperation::ValidateToolbarItem | PluginOperation::Identifier |
                                PluginOperation::ToolTip | PluginOperation::Image;
    plugin->behaviour.identifier = QStringLiteral("check");
    makeMenus(false);
    commands.initCommandPlugins(menus);
    ActionItem* menuItem = itemFor(plugin);
    ASSERT_TRUE(menuItem);
    std::unique_ptr<ActionItem> toolbarItem(commands.makeToolbarItem(plugin, nullptr));
    // Drops what placing and making the items recorded, so that only the validation calls are
    // counted.
    takeCalls();
    // The same method serves both items. The item decides which validator is asked: the menu item
    // leads to validateMenuItem, the toolbar item to validateToolbarItem.
    EXPECT_TRUE(commands.validateCommandPlugin(menuItem));
    EXPECT_TRUE(commands.validateCommandPlugin(toolbarItem.get()));
    const QStringList asked = takeCalls(QStringLiteral("Check.validate"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Check.validateMenuItem(")));
    EXPECT_TRUE(asked[1].startsWith(QStringLiteral("Check.validateToolbarItem(")));
    // Taken from KRecord and not written out, so the test holds whatever form and order the
    // extensions have there.
    const QStringList extensions = KRecord::extensionsForSelection(context.selection);
    EXPECT_TRUE(asked[0].endsWith("(" + extensions.join(QLatin1Char(',')) + ")"));
}

TEST_F(MenuCommandsTest, RecordsOfAnotherDatabaseGoWithoutDatabase)
{
    KBase2* mine = openDatabase(QStringLiteral("Mine.zrBase2"));
    KBase2* other = openDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(mine && other);
    // The context reports one database while the selected record lives in the other. The record is
    // still passed, but the database argument becomes null, recorded as "-".
    context.kbase = mine;
    KRecord* foreign = recordWithFile(*other, PlainTextType, QStringLiteral("f.txt"));
    context.selection = {foreign};
    makeMenus(false);
    Command* plugin = command("Run", 6);
    commands.initCommandPlugins(menus);
    takeCalls();
    commands.executeCommandPlugin(itemFor(plugin));
    EXPECT_EQ(takeCalls(QStringLiteral("Run.perform")),
              QStringList({QStringLiteral("Run.performCommandOnRecords([r%1@%2] -)")
                               .arg(foreign->krecordID())
                               .arg(other->kbaseID())}));
}

TEST_F(MenuCommandsTest, ACommandThatThrowsIsSwallowedWithoutALogLine)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    context.kbase = kbase;
    makeMenus(false);
    Command* plugin = command("Run", 6);
    // Lets the command run with the empty selection this test leaves in the context.
    plugin->behaviour.requiresSelection = false;
    plugin->behaviour.throwIn = {QStringLiteral("performCommandOnRecords")};
    commands.initCommandPlugins(menus);
    zarotest::LogCapture log;
    commands.executeCommandPlugin(itemFor(plugin));
    // Cleared first, so that the second run throws only the other kind, something not derived from
    // std::exception.
    plugin->behaviour.throwIn.clear();
    plugin->behaviour.throwOther = {QStringLiteral("performCommandOnRecords")};
    commands.executeCommandPlugin(itemFor(plugin));
    // Two recorded calls show that both runs reached the plug-in, so the empty log is not due to a
    // command that never ran.
    EXPECT_EQ(takeCalls(QStringLiteral("Run.perform")).size(), 2);
    EXPECT_EQ(log.count(), 0);
    // A plain object has no plug-in behind it: executing does nothing and validating answers
    // false.
    QObject nobody;
    commands.executeCommandPlugin(&nobody);
    EXPECT_FALSE(commands.validateCommandPlugin(&nobody));
}

TEST_F(MenuCommandsTest, TriggeringAnItemRunsTheCommandThroughTheRouter)
{
    makeMenus(false);
    Command* plugin = command("Run", 6);
    plugin->behaviour.requiresSelection = false;
    commands.initCommandPlugins(menus);
    ActionItem* item = itemFor(plugin);
    takeCalls();
    EXPECT_TRUE(platform::ActionRouter::shared().validateItem(item));
    item->trigger();
    // Nothing is selected and the context has no database, hence the empty list and the "-".
    EXPECT_EQ(takeCalls(QStringLiteral("Run.perform")),
              QStringList({"Run.performCommandOnRecords([] -)"}));

    // One that needs a selection, with none: the router disables it, and
    // triggered anyway it does nothing.
    plugin->behaviour.requiresSelection = true;
    // The item was placed before this change, so the rule is read from the plug-in at each
    // validation and not remembered from placement.
    EXPECT_FALSE(platform::ActionRouter::shared().validateItem(item));
    EXPECT_FALSE(item->isEnabled());
    // Called directly, because a disabled QAction ignores trigger() and the check would then prove
    // nothing.
    commands.executeCommandPlugin(item);
    EXPECT_TRUE(takeCalls(QStringLiteral("Run.perform")).isEmpty());
}

// --- The shell's hooks
// -----------------------------------------------------------------------------

TEST_F(MenuCommandsTest, TheShellsMenuBarsTakeTheCommandsOnce)
{
    Command* file = command("File command", 1);
    command("Convert command", 4);
    command("Export command", 10);
    // The bars below have no Tools menu, so this command must simply be left out.
    command("Tools command", 6);
    (void)file;
    ShellPluginHooks hooks(host, context, &delegate);
    ShellPlugins shellPlugins;
    hooks.install(shellPlugins);

    // Declared before the windows, so it outlives both bars. QMenu::addMenu does not take
    // ownership of a menu passed to it.
    QMenu shared(QStringLiteral("Export"));
    shared.addAction(QStringLiteral("Files and Folders"));
    auto makeBar = [&](QWidget* window) {
        auto* bar = new QMenuBar(window);
        QMenu* fileMenu = bar->addMenu(QStringLiteral("&File"));
        fileMenu->addAction(QStringLiteral("New Window"));
        fileMenu->addMenu(&shared)->setText(QStringLiteral("Export"));
        QMenu* data = bar->addMenu(QStringLiteral("&Data"));
        // Left empty on purpose: the separator is added even when nothing stands above it, as the
        // check for "Convert command" shows.
        data->addMenu(QStringLiteral("Convert"));
        return bar;
    };
    QMainWindow first, second;
    QMenuBar* before = makeBar(&first);
    // The bar is only made known here and stays as it was. initCommandPlugins fills it later,
    // while the second bar, placed after loading, must end up the same.
    shellPlugins.placeCommandPlugins(before); // before the plug-ins are loaded
    EXPECT_EQ(titles(before->actions().first()->menu()), QStringList({"New Window", "Export"}));
    shellPlugins.initCommandPlugins();
    QMenuBar* after = makeBar(&second);
    shellPlugins.placeCommandPlugins(after);

    for (QMenuBar* bar : {before, after}) {
        QMenu* fileMenu = bar->actions()[0]->menu();
        QMenu* data = bar->actions()[1]->menu();
        EXPECT_EQ(titles(fileMenu), QStringList({"New Window", "Export", "-", "File command"}));
        EXPECT_EQ(titles(data->actions()[0]->menu()), QStringList({"-", "Convert command"}));
    }
    EXPECT_EQ(titles(&shared), QStringList({"Files and Folders", "-", "Export command"}))
        << "a menu shared by the bars is filled once";

    // The menu has to belong to a visible window to pop up and be drawn. From here on only a
    // picture is kept; nothing more is checked.
    first.setMenuBar(before);
    first.resize(420, 240);
    first.show();
    before->actions()[0]->menu()->popup(first.mapToGlobal(QPoint(10, 30)));
    zarotest::keepScreenshot(QStringLiteral("PluginCommandsFileMenu"),
                             before->actions()[0]->menu()->grab().toImage());
    before->actions()[0]->menu()->hide();
}

TEST_F(MenuCommandsTest, TheShellSeesThePluginClassesOfTheMenus)
{
    testplugins::ExportFile exporter(QStringLiteral("exporter"));
    exporter.behaviour.description = QStringLiteral("Plain Text");
    // Only this operation is answered, so exporter and importer differ in it when
    // didCreateMenuItem is tried on both below.
    exporter.behaviour.answers = PluginOperation::DidCreateMenuItem;
    testplugins::ImportData importer(QStringLiteral("importer"));
    // The semicolon separates two descriptions, while the slash stays inside the first one.
    importer.behaviour.description = QStringLiteral("Bookmarks/Browser;Notes");
    host.addPlugin(&exporter);
    host.addPlugin(&importer);
    ShellPluginHooks hooks(host, context, &delegate);
    ShellPlugins shellPlugins;
    hooks.install(shellPlugins);

    const QList<ShellPluginClass*> exports = shellPlugins.exportFilePlugins();
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(exports[0]->formatDescription(), QStringLiteral("Plain Text"));
    EXPECT_EQ(exports[0]->className(), QStringLiteral("testplugins::ExportFile"));
    // Asking again must give the same pointer, so callers may keep it or use it as a key.
    EXPECT_EQ(shellPlugins.exportFilePlugins().first(), exports[0]) << "one view per class";
    EXPECT_EQ(hooks.pluginOfShellClass(exports[0]), &exporter);
    EXPECT_EQ(hooks.pluginOfShellClass(nullptr), nullptr);
    QAction made;
    EXPECT_TRUE(exports[0]->didCreateMenuItem(&made));
    EXPECT_TRUE(testplugins::calls().contains(QStringLiteral("exporter.didCreateMenuItem")));
    // An export-file plug-in must not turn up in the list for data exports.
    EXPECT_TRUE(shellPlugins.exportDataPlugins().isEmpty());
    const QList<ShellPluginClass*> imports = shellPlugins.importMultipleDataPlugins();
    ASSERT_EQ(imports.size(), 1);
    EXPECT_EQ(imports[0]->dataDescriptions(), QStringList({"Bookmarks/Browser", "Notes"}));
    EXPECT_FALSE(imports[0]->didCreateMenuItem(&made)) << "it does not answer it";
}

} // namespace
