// The host behind a real application delegate: its plug-in menus, the
// command plug-ins in its menu bars, and the notices it sends.

#include "tests/plugins/PluginTestSupport.h"

#include "Zaro/app/menus/ManagerItemMenus.h"
#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/app/menus/ToolbarDelegate.h"
#include "Zaro/app/menus/ToolbarItem.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/app/shell/ShellPluginHooks.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestImages.h"

#include <QtCore/QCoreApplication>

#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>

using namespace plugintest;
using platform::ActionItem;

namespace {

// Flattens a menu into its action texts in menu order, with "-" for a separator, so that position
// and grouping can be checked in one list comparison.
QStringList titles(const QMenu* menu)
{
    QStringList list;
    for (const QAction* action : menu->actions())
        list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

// Matches the whole action text, mnemonic ampersand included, and passes over actions that open no
// menu. The result is null when nothing matches, so callers assert on it before use.
QMenu* menuTitled(QMenuBar* bar, const QString& title)
{
    for (QAction* action : bar->actions())
        if (action->menu() && action->text() == title) return action->menu();
    return nullptr;
}

// Builds a delegate on its own defaults file and connects it to the plug-in host through
// ShellPluginHooks. Tests add plug-ins to the host, drive the delegate or its hooks, and read the
// calls the plug-ins recorded.
class ShellWiringTest : public PluginHostTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the next lines already use the host and path().
        PluginHostTest::SetUp();
        host.setUserPluginsPath(path(QStringLiteral("user")));
        host.setBuiltInPluginsPath(path(QStringLiteral("builtin")));
        defaults = std::make_unique<platform::UserDefaults>(path(QStringLiteral("Defaults.conf")));
        // Each object is built from the one before it: defaults, preferences, delegate, hooks.
        // Changing the order would dereference a pointer that is still null.
        preferences = std::make_unique<ZaroPreferences>(*defaults);
        delegate = std::make_unique<ZaroDelegate>(*preferences);
        // The selection is empty in every test here, so a command run from a menu is expected to
        // receive "[]".
        context.selectedRecords = [](QObject*) { return QList<KRecord*>(); };
        // The lambda reads the member when it is called, so a test may set kbase after SetUp.
        // While it is null, commands record "-" as their database.
        context.kbaseOfSender = [this](QObject*) { return kbase; };
        hooks = std::make_unique<ShellPluginHooks>(host, context, delegate.get());
        hooks->install(delegate->hooks().plugins);
    }
    void TearDown() override
    {
        // Teardown runs against the order of creation: the window holding the delegate's menu bar
        // goes first, then the hooks, which were given a raw pointer to the delegate, then the
        // delegate and what it was built on.
        window.reset();
        hooks.reset();
        delegate.reset();
        preferences.reset();
        defaults.reset();
        PluginHostTest::TearDown();
    }

    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<ZaroPreferences> preferences;
    std::unique_ptr<ZaroDelegate> delegate;
    FunctionCommandPluginContext context;
    std::unique_ptr<ShellPluginHooks> hooks;
    std::unique_ptr<QMainWindow> window;
    // Null unless a test opens a database. The fixture does not delete it.
    KBase2* kbase = nullptr;
};

// Follows plug-ins from a bundle on disk to a triggered menu item: load, set the answers, build
// the menus again, then run the command.
TEST_F(ShellWiringTest, LoadedPluginsReachTheDelegatesMenusAndMenuBars)
{
    // A real module from the user's folder, as the program finds it.
    makeBundle(path(QStringLiteral("user")), QStringLiteral("All.bundle"),
               QStringLiteral("org.test.all"), TP_MODULE_ALL);
    delegate->loadPlugins();
    ASSERT_TRUE(host.didLoadPlugins());
    // The order follows the container's list, where ExportCommand stands before Command. The two
    // indexes used below depend on it.
    ASSERT_EQ(namesOf(host.commandPlugins()), QStringList({"All.ExportCommand", "All.Command"}));
    auto* both = qobject_cast<testplugins::ExportCommand*>(host.commandPlugins()->at(0));
    auto* command = qobject_cast<testplugins::Command*>(host.commandPlugins()->at(1));
    ASSERT_TRUE(both && command);
    // The classes answer as configured now; the menus are made below.
    both->behaviour.description = QStringLiteral("Plain Text");
    // The two numbers send the commands to different menus: with 10 the item is expected in the
    // export submenu, with 1 at the end of the File menu.
    both->behaviour.preferredMenu = 10;
    command->behaviour.description = QStringLiteral("Count Words");
    command->behaviour.preferredMenu = 1;
    // The fixture's selection is empty, and this command is to run all the same.
    command->behaviour.requiresSelection = false;
    delegate->loadPlugins(); // the menus again, with the answers set

    window = std::make_unique<QMainWindow>();
    // Created only after the second loadPlugins(), so the bar is built from the answers set above.
    QMenuBar* bar = delegate->createMenuBar(window.get());
    window->setMenuBar(bar);
    QMenu* file = menuTitled(bar, QCoreApplication::translate("MainMenu", "&File"));
    ASSERT_TRUE(file);
    // Taking the last two titles checks both that the command comes last and that a separator
    // stands directly before it.
    EXPECT_EQ(titles(file).mid(titles(file).size() - 2), QStringList({"-", "Count Words"}));
    ASSERT_TRUE(delegate->exportMenu());
    const QStringList exports = titles(delegate->exportMenu());
    // ExportCommand appears twice in this menu: as a file exporter under "as Plain Text..." and as
    // a command under plain "Plain Text".
    EXPECT_TRUE(exports.contains(QStringLiteral("as Plain Text...")))
        << exports.join(u'|').toStdString();
    EXPECT_EQ(exports.mid(exports.size() - 2), QStringList({"-", "Plain Text"}))
        << "the export submenu's command, behind its separator";

    // The item runs the command through the router.
    auto* item = qobject_cast<ActionItem*>(file->actions().last());
    ASSERT_TRUE(item);
    // Drops the calls recorded while the menus were built, so that the next check sees only what
    // the trigger causes.
    takeCalls();
    item->trigger();
    // "[] -" is an empty record list and a null database, as the context supplies them in this
    // test.
    EXPECT_EQ(takeCalls(QStringLiteral("All.Command.perform")),
              QStringList({"All.Command.performCommandOnRecords([] -)"}));

    window->resize(480, 300);
    window->show();
    // popup() returns at once, where exec() would block until the menu closes, so the open menu
    // can be grabbed next.
    file->popup(window->mapToGlobal(QPoint(8, 24)));
    zarotest::keepScreenshot(QStringLiteral("PluginCommandsDelegateFileMenu"),
                             file->grab().toImage());
    file->hide();
}

// Whatever a plug-in throws while the menus are built, the delegate logs it
// and makes the other plug-ins' items.
TEST_F(ShellWiringTest, APluginThatThrowsWhileTheMenusAreBuiltIsSkipped)
{
    testplugins::ExportFile failing(QStringLiteral("failing"));
    // formatDescription throws an int here, while the importer's dataDescriptions throws a
    // std::runtime_error. The two log checks at the end cover one kind each.
    failing.behaviour.throwOther = {QStringLiteral("formatDescription")};
    testplugins::ExportFile fine(QStringLiteral("fine"));
    fine.behaviour.description = QStringLiteral("Fine");
    testplugins::ImportData importer(QStringLiteral("importer"));
    importer.behaviour.throwIn = {QStringLiteral("dataDescriptions")};
    host.addPlugin(&failing);
    host.addPlugin(&fine);
    host.addPlugin(&importer);
    // The capture has to exist before loadPlugins(), because the throwing operations run during
    // that call.
    zarotest::LogCapture log;
    delegate->loadPlugins();
    const QStringList exports = titles(delegate->exportMenu());
    EXPECT_TRUE(exports.contains(QStringLiteral("as Fine..."))) << exports.join(u'|').toStdString();
    // The filter matches substrings, so "as Fine..." and the template item make two. A third match
    // would mean the failing exporter had still left an item.
    EXPECT_EQ(exports.filter(QStringLiteral("as ")).size(), 2) << "Fine and the template item";
    EXPECT_TRUE(log.contains(QStringLiteral("not derived from std::exception")));
    EXPECT_TRUE(log.contains(QStringLiteral("dataDescriptions failed")));
}

// Sends the start and end notices through the delegate's hooks and expects each to arrive at the
// extension once.
TEST_F(ShellWiringTest, TheDelegatesNoticesReachTheExtensions)
{
    testplugins::Extension extension(QStringLiteral("ext"));
    host.addPlugin(&extension);
    KBase2* opened = openDatabase();
    ASSERT_TRUE(opened);
    delegate->hooks().plugins.reinitialize(*opened, 0);
    // The whole list is compared, so a call recorded earlier, while the plug-in was added or the
    // database opened, would fail this too. A database with ID 5 would read "ext.reinitialize(0
    // db5)".
    EXPECT_EQ(takeCalls(),
              QStringList({QStringLiteral("ext.reinitialize(0 db%1)").arg(opened->kbaseID())}));
    delegate->hooks().plugins.deinitialize();
    EXPECT_EQ(takeCalls(), QStringList({"ext.deinitialize"}));
}

// The export and import menus' calls: a file exporter gets the records as
// proxies, the database and the chosen path; a data exporter the same
// without a path; an importer its index. A plug-in that throws is logged
// and answers NO.
TEST_F(ShellWiringTest, TheMenusCallsReachExportAndImportPlugins)
{
    kbase = openDatabase();
    ASSERT_NE(kbase, nullptr);
    KRecord* record = makeRecord(*kbase);
    // Parent of the three plug-ins, which it deletes at the end of the test.
    QObject owner;
    auto* file = new testplugins::ExportFile(QStringLiteral("File"), &owner);
    auto* data = new testplugins::ExportData(QStringLiteral("Data"), &owner);
    auto* importer = new testplugins::ImportData(QStringLiteral("Importer"), &owner);
    // A braced list in a range-for needs one element type, hence the casts from three unrelated
    // plug-in pointer types to QObject*.
    for (QObject* plugin : {static_cast<QObject*>(file), static_cast<QObject*>(data), static_cast<QObject*>(importer)})
        host.addPlugin(plugin);
    hooks->installPluginCalls(delegate->hooks());
    ShellHooks& shell = delegate->hooks();
    // The expected texts go through the same describe() the plug-ins use, so proxies compare by
    // their IDs and need not be the same objects.
    const QString records = testplugins::describe(ZRRecordList{proxies.recordWithKRecord(record)});
    const QString database = testplugins::describe(proxies.databaseWithKBase(kbase).get());

    ShellPluginClass* fileClass = hooks->shellClass(file);
    ShellPluginClass* dataClass = hooks->shellClass(data);
    EXPECT_FALSE(fileClass->isExportDataPlugin());
    EXPECT_TRUE(dataClass->isExportDataPlugin());
    EXPECT_EQ(fileClass->pathExtension(), file->pathExtension());
    // Asking for the path extension above was itself recorded, so the list is emptied before the
    // calls under test.
    testplugins::calls().clear();

    EXPECT_TRUE(shell.exportWithPlugin(*kbase, fileClass, {record}, QStringLiteral("/out/x.ext")));
    EXPECT_TRUE(shell.exportWithPlugin(*kbase, dataClass, {record}, QString()));
    // importData() of the test class returns null even when it succeeds. The recorded index, not
    // the result, proves that the call arrived.
    EXPECT_EQ(shell.importWithPlugin(*kbase, hooks->shellClass(importer), 2), nullptr);
    EXPECT_EQ(testplugins::calls(),
              QStringList({QStringLiteral("File.exportRecords(%1 %2 /out/x.ext)").arg(records, database),
                           QStringLiteral("Data.exportRecords(%1 %2)").arg(records, database),
                           QStringLiteral("Importer.importData(2)")}));

    file->behaviour.throwIn = {QStringLiteral("exportRecords")};
    importer->behaviour.throwOther = {QStringLiteral("importData")};
    zarotest::LogCapture log;
    EXPECT_FALSE(shell.exportWithPlugin(*kbase, fileClass, {record}, QStringLiteral("/out/x.ext")));
    EXPECT_EQ(shell.importWithPlugin(*kbase, hooks->shellClass(importer), 0), nullptr);
    // One line for the exporter's std::runtime_error and one for the importer's int.
    EXPECT_EQ(log.lines().size(), 2);
    // Something that is no plug-in class of the host exports nothing.
    EXPECT_FALSE(shell.exportWithPlugin(*kbase, nullptr, {record}, QString()));
}

// Command plug-ins in the contextual menus and toolbars: their entries come
// from the host, and their items run the plug-in through the delegate.
TEST_F(ShellWiringTest, CommandPluginsOfContextualMenusAndToolbarsRun)
{
    QObject owner;
    auto* contextual = new testplugins::Command(QStringLiteral("Contextual"), &owner);
    contextual->behaviour.description = QStringLiteral("Count Words");
    // Only this plug-in is expected in the contextual menu built below. The other one keeps the
    // default of 6 and must not show up there.
    contextual->behaviour.preferredMenu = 0x100;
    contextual->behaviour.requiresSelection = false;
    auto* tool = new testplugins::Command(QStringLiteral("Tool"), &owner);
    tool->behaviour.description = QStringLiteral("Stamp");
    tool->behaviour.identifier = QStringLiteral("org.test.stamp");
    tool->behaviour.requiresSelection = false;
    // Declares the optional operations this plug-in answers. The contextual one declares none, and
    // its entry is expected to have no toolbar item.
    tool->behaviour.answers = PluginOperation::Identifier | PluginOperation::Image | PluginOperation::ToolTip;
    host.addPlugin(contextual);
    host.addPlugin(tool);
    hooks->installPluginCalls(delegate->hooks());
    // The shared MenuServices object outlives this test and the lambda captures the fixture, so
    // the function is cleared again on the last line.
    MenuServices::shared().commandPlugins = [this] { return hooks->commandPluginEntries(); };

    const QList<CommandPluginEntry> entries = hooks->commandPluginEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].commandDescription, QStringLiteral("Count Words"));
    EXPECT_FALSE(entries[0].hasToolbarItem());
    EXPECT_TRUE(entries[1].hasToolbarItem());
    EXPECT_EQ(entries[1].toolTip.value_or(QString()), QStringLiteral("Stamp (tip)"));

    QMenu menu;
    insertCommandPluginsAtIndex(&menu, 0, false, nullptr);
    ASSERT_EQ(titles(&menu), QStringList{QStringLiteral("Count Words")});
    takeCalls();
    menu.actions().first()->trigger();
    EXPECT_EQ(takeCalls(QStringLiteral("Contextual.perform")),
              QStringList({"Contextual.performCommandOnRecords([] -)"}));

    ToolbarDelegate toolbars(*defaults);
    QWidget browser;
    // The plug-in's own identifier serves as the toolbar item's identifier. The unique_ptr takes
    // ownership of the item returned.
    std::unique_ptr<ToolbarItem> item(toolbars.itemForItemIdentifier(QStringLiteral("org.test.stamp"), &browser,
                                                                     QStringLiteral("TBContentsBrowser")));
    ASSERT_TRUE(item);
    takeCalls();
    item->trigger();
    EXPECT_EQ(takeCalls(QStringLiteral("Tool.perform")), QStringList({"Tool.performCommandOnRecords([] -)"}));
    MenuServices::shared().commandPlugins = nullptr;
}

} // namespace
