/*
 * Builds menus with the menu functions and compares titles, order, tags and shortcuts with lists
 * worked out by hand. A test opens databases, gives them a few groups, lets one builder fill a
 * QMenu, then flattens the menu to strings and looks at single items where a title is not enough.
 * Items are also followed back to their records, since a menu item holds IDs and not a pointer.
 * The database registry, the plugin hook and the application provider are shared by the whole
 * process, so teardown has to restore them before another test runs.
 */
#include "Zaro/app/menus/ManagerItemMenus.h"
#include "Zaro/app/menus/MenuServices.h"

#include "tests/database/DatabaseTestSupport.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace {

// Separators become "-", so one list comparison covers order, grouping and count. Texts are
// trimmed, so blanks at either end of a title play no part; depth in a group tree is checked
// separately with indentationLevelOfItem.
QStringList titles(QMenu* menu)
{
    QStringList list;
    for (QAction* action : menu->actions())
        list.append(action->isSeparator() ? QStringLiteral("-") : action->text().trimmed());
    return list;
}

class MenuBuildersTest : public dbtest::DatabaseTest {
protected:
    // Runs even when an ASSERT has left the test early. The plugin hook and the application
    // provider may still refer to locals of the finished test body, so both are cleared here. The
    // databases leave the registry before the base class tears down.
    void TearDown() override
    {
        for (KBase2* kbase : registered)
            KBase2::removeKBase(kbase);
        MenuServices::shared().commandPlugins = nullptr;
        setApplicationProvider(nullptr);
        DatabaseTest::TearDown();
    }
    // A failed open is neither registered nor remembered and comes back as null, so callers assert
    // on the result before they use it.
    KBase2* openRegistered(const QString& name, bool readOnly = false)
    {
        KBase2* kbase = openDatabase(name, readOnly);
        if (kbase) {
            KBase2::addKBase(kbase);
            registered.push_back(kbase);
        }
        return kbase;
    }
    KRecord* group(KBase2& kbase, KRecord* parent, const QString& title)
    {
        KRecord* record = makeGroup(kbase);
        record->setTitle(title);
        addChild(parent, record);
        return record;
    }
    // Only openRegistered fills this list; a database opened with openDatabase directly is not in
    // the registry through this fixture and must not be removed from it.
    std::vector<KBase2*> registered;
};

TEST_F(MenuBuildersTest, LastDestinationsSkipDeletedGroupsAndShowTheTitleOnce)
{
    KBase2* work = openRegistered("Work.zrBase2");
    KBase2* home = openRegistered("Home.zrBase2");
    ASSERT_TRUE(work && home);
    KRecord* projects = group(*work, work->rootGroup(), "Projects");
    KRecord* letters = group(*home, home->rootGroup(), "Letters");
    // No record made here has the ID 999999, so it plays the deleted group: of the two stored IDs
    // only that of "Projects" may produce an item.
    work->settings().insert("LastDestinations", QVariantList{999999u, projects->ID()});
    home->settings().insert("LastDestinations", QVariantList{letters->ID()});

    QMenu menu;
    // With null as the last argument the menu covers both registered databases; the tests below
    // pass one database and get that one alone.
    createContainerMenuWithIcons(&menu, false, true, "newWithClipboardFromDockMenu:", nullptr, nullptr);
    const QStringList shown = titles(&menu);
    EXPECT_EQ(shown.count("Last Destinations"), 1);
    ASSERT_GE(shown.size(), 4);
    // In registry order.
    const bool workFirst = KBase2::KBases()->indexOf(work) < KBase2::KBases()->indexOf(home);
    EXPECT_EQ(shown.mid(0, 3), workFirst ? (QStringList{"Last Destinations", "Projects", "Letters"})
                                         : (QStringList{"Last Destinations", "Letters", "Projects"}));
    EXPECT_EQ(shown.count("Clear Last Destinations"), 1);
    // The groups follow: every database with its groups.
    EXPECT_TRUE(shown.contains(work->displayName()));
    EXPECT_TRUE(shown.contains(home->displayName()));
    // Items name their group by IDs.
    for (QAction* action : menu.actions()) {
        // The match is by title, so an entry under the last destinations and an entry in the tree
        // further down are both checked, and both must lead to the same record.
        if (action->text().trimmed() == "Projects") {
            EXPECT_EQ(recordForItem(action), projects);
        }
    }
}

TEST_F(MenuBuildersTest, NoDestinationLeftMeansNoTitleSeparatorOrClearItem)
{
    KBase2* work = openRegistered("Work.zrBase2");
    ASSERT_TRUE(work);
    // Neither ID belongs to a record, so the stored list is not empty but nothing in it can be
    // shown. The heading has to depend on the items found, not on the length of the list.
    work->settings().insert("LastDestinations", QVariantList{123456u, 654321u});
    QMenu menu;
    createContainerMenuWithIcons(&menu, false, true, "newWithClipboardFromDockMenu:", nullptr, work);
    const QStringList shown = titles(&menu);
    EXPECT_FALSE(shown.contains("Last Destinations"));
    EXPECT_FALSE(shown.contains("Clear Last Destinations"));
    ASSERT_FALSE(shown.isEmpty());
    // The database name in first place also proves that no separator was left at the top.
    EXPECT_EQ(shown.first(), work->displayName());
}

TEST_F(MenuBuildersTest, AReadOnlyDatabaseContributesNothing)
{
    // The group has to be written while the database is still writable. It is then closed and
    // opened again under the same name as read-only, and only this second instance enters the
    // registry.
    KBase2* made = openDatabase("Archive.zrBase2");
    ASSERT_TRUE(made);
    group(*made, made->rootGroup(), "Projects");
    made->closeAndInvalidateDatabase(false);
    KBase2* archive = openRegistered("Archive.zrBase2", true);
    ASSERT_TRUE(archive);
    ASSERT_TRUE(archive->readOnly());
    QMenu menu;
    createContainerMenuWithIcons(&menu, false, true, "x:", nullptr, archive);
    // The database does hold a "Projects" group, so an empty menu is due to the read-only state
    // and not to a lack of groups.
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST_F(MenuBuildersTest, TheGroupTreeIsIndentedAndResolvesOnlyLiveGroups)
{
    KBase2* work = openRegistered("Work.zrBase2");
    ASSERT_TRUE(work);
    KRecord* projects = group(*work, work->rootGroup(), "Projects");
    KRecord* inner = group(*work, projects, "Inner");
    addChild(work->rootGroup(), makeRecord(*work)); // a document: no item
    QMenu menu;
    addContainersWithIcons(&menu, false, false, "moveTo:", nullptr, work);
    ASSERT_EQ(titles(&menu), (QStringList{work->displayName(), "Projects", "Inner"}));
    const QList<QAction*> items = menu.actions();
    // Each nesting step adds one level: "Projects" lies directly under the database item and gets
    // 1, "Inner" lies in "Projects" and gets 2.
    EXPECT_EQ(indentationLevelOfItem(items[1]), 1);
    EXPECT_EQ(indentationLevelOfItem(items[2]), 2);
    EXPECT_EQ(recordForItem(items[0]), work->rootGroup());
    EXPECT_EQ(recordForItem(items[2]), inner);
    // A record of another run-time database ID is not found.
    QAction stale;
    // The record ID is a valid one and only the database ID is shifted, so a null result shows
    // that the database part of the address is checked and the record is not looked up elsewhere.
    stale.setData(QVariant::fromValue(RecordAddress{work->kbaseID() + 1000, inner->ID()}));
    EXPECT_EQ(recordForItem(&stale), nullptr);
}

TEST_F(MenuBuildersTest, LabelAndMarkMenus)
{
    QMenu labels;
    createLabelMenu(&labels);
    QStringList shown = titles(&labels);
    // "No label", a separator and seven labels make nine. Labels start at index 2, so the tag is
    // the index less one: index 2 carries 1 and index 8 carries 7.
    ASSERT_EQ(shown.size(), 9);
    EXPECT_EQ(shown[0], "No label");
    EXPECT_EQ(shown[1], "-");
    // The cast is unchecked and relies on the builder creating platform::ActionItem objects for
    // its labels; a plain QAction at this index would make it undefined behaviour.
    EXPECT_EQ(static_cast<platform::ActionItem*>(labels.actions()[2])->tag(), 1);
    EXPECT_EQ(static_cast<platform::ActionItem*>(labels.actions()[8])->tag(), 7);

    QMenu search;
    createLabelMenuWithAction(&search, "searchLabel:");
    shown = titles(&search);
    ASSERT_EQ(shown.size(), 10);
    EXPECT_EQ(shown[0], "Any label");
    // The largest 32-bit int, which cannot be mistaken for one of the label numbers 1 to 7.
    EXPECT_EQ(static_cast<platform::ActionItem*>(search.actions()[0])->tag(), 2147483647);
    EXPECT_EQ(shown[2], "No label");
    // Unlike the menu above, the labels follow "No label" directly, with no separator between
    // them.
    EXPECT_NE(shown[3], "-");

    QMenu mark;
    createMarkMenuWithKeyEquivalents(&mark, true);
    EXPECT_EQ(titles(&mark), (QStringList{"Check", "Lock", "As Read"}));
    for (QAction* action : mark.actions())
        EXPECT_EQ(static_cast<platform::ActionItem*>(action)->tag(), -1);
    // The second argument asks for shortcuts, but not every entry has one: "As Read" gets Ctrl+K
    // while "Check" stays without.
    EXPECT_EQ(mark.actions()[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_TRUE(mark.actions()[0]->shortcut().isEmpty());
}

TEST_F(MenuBuildersTest, ContextualMenuOrder)
{
    KBase2* work = openRegistered("Work.zrBase2");
    ASSERT_TRUE(work);
    KRecord* note = makeRecord(*work);
    addChild(work->rootGroup(), note);
    QMenu menu;
    menu.addAction(new platform::ActionItem("Open", "openContent:", &menu));
    menu.addAction(new platform::ActionItem("Group", "group:", &menu));
    menu.addAction(new platform::ActionItem("Move To Trash", "moveToTrash:", &menu));
    // Both blocks go in at index 1, between "Open" and "Group". With "Label", "Mark", "-" placed
    // first, the destination block inserted at the same index pushes them down, which gives the
    // order expected below.
    prepareContextualMenuWithSelection(&menu, {note}, false, work);
    const QStringList shown = titles(&menu);
    // Both blocks go in at the same place: the destinations end up first.
    const QStringList expected{"Open", "Move To", "Duplicate To", "Replicate To", "-", "Label", "Mark", "-",
                               "Group", "Move To Trash"};
    EXPECT_EQ(shown, expected);
}

TEST_F(MenuBuildersTest, SmartGroupsAndTheTrashGetTheirItems)
{
    KBase2* work = openRegistered("Work.zrBase2");
    ASSERT_TRUE(work);
    KRecord* smart = makeRecord(*work, SmartGroupType);
    addChild(work->rootGroup(), smart);
    QMenu menu;
    menu.addAction(new platform::ActionItem("Group", "group:", &menu));
    prepareContextualMenuWithSelection(&menu, {smart}, false, work);
    const QStringList shown = titles(&menu);
    // indexOf answers -1 for a missing title. The ASSERT catches that for this item, and a missing
    // "Move To" fails the comparison after it, because no valid index is below -1.
    const qsizetype edit = shown.indexOf("Edit Smart Group...");
    ASSERT_GE(edit, 0);
    EXPECT_LT(edit, shown.indexOf("Move To"));

    QMenu trashMenu;
    trashMenu.addAction(new platform::ActionItem("Group", "group:", &trashMenu));
    // Nothing has been moved to the trash of this new database, and no "Empty Trash" item is
    // expected for it.
    prepareContextualMenuWithSelection(&trashMenu, {work->trashGroup()}, false, work);
    EXPECT_FALSE(titles(&trashMenu).contains("Empty Trash"));
}

TEST_F(MenuBuildersTest, MetadataSortItemsStandBeforeTheLastFive)
{
    if (KRecord::userInterfaceKeys().isEmpty())
        GTEST_SKIP() << "no metadata keys";
    QMenu menu;
    for (int i = 0; i < 9; ++i)
        menu.addAction(QString::number(i));
    // Nine items less the last five puts the insertion point at index 4. The separator takes index
    // 4 and the keys start at 5; with three keys, for example, the menu has 13 items and "4" to
    // "8" move to indexes 8 to 12.
    addMetaDataSorting(&menu);
    const QStringList shown = titles(&menu);
    const qsizetype keys = KRecord::userInterfaceKeys().size();
    ASSERT_EQ(shown.size(), 9 + 1 + keys);
    EXPECT_EQ(shown[4], "-");
    EXPECT_EQ(shown.mid(shown.size() - 5), (QStringList{"4", "5", "6", "7", "8"}));
    EXPECT_TRUE(shown[5].startsWith("by "));
}

TEST_F(MenuBuildersTest, CommandPluginsGoWhereTheyAsk)
{
    auto entry = [](const char* description, std::optional<int> menu) {
        CommandPluginEntry e;
        e.commandDescription = description;
        e.preferredMenu = menu;
        e.pluginClass = QString::fromLatin1(description);
        return e;
    };
    // Entries with the bit 0x100 are taken, whatever higher bits are set, so 0x1100 counts as
    // well. 0x104 goes to the convert menu, 0x4 alone goes nowhere, and an empty description drops
    // the entry. The lambda refers to a local of this test, so it must not be called after the
    // test body ends.
    MenuServices::shared().commandPlugins = [&] {
        return QList<CommandPluginEntry>{entry("Main", 0x100),    entry("Convert", 0x104),
                                         entry("", 0x100),        entry("Elsewhere", 0x4),
                                         entry("Masked", 0x1100), entry("Both", 0x101)};
    };
    QMenu menu;
    menu.addAction("A");
    menu.addAction("B");
    QMenu convert;
    convert.addAction("Plain");
    // The separator is placed before the plugins at index 1 and none follows them, so "B" comes
    // straight after. The convert menu is extended at its end, with a separator of its own.
    insertCommandPluginsAtIndex(&menu, 1, true, &convert);
    EXPECT_EQ(titles(&menu), (QStringList{"A", "-", "Main", "Masked", "Both", "B"}));
    EXPECT_EQ(titles(&convert), (QStringList{"Plain", "-", "Convert"}));
    QMenu noConvert;
    // Without a convert menu the "Convert" entry is left out; it does not fall back into the main
    // menu.
    insertCommandPluginsAtIndex(&noConvert, 0, false, nullptr);
    EXPECT_EQ(titles(&noConvert), (QStringList{"Main", "Masked", "Both"}));
}

// Answers with whatever the test has put into its two fields and ignores the extensions asked for.
// Changing a field between two fills is enough to change the next menu.
class FakeApplications : public ApplicationProvider {
public:
    std::optional<ApplicationEntry> defaultApplicationForPathExtensions(const QStringList&) const override
    {
        return preferred;
    }
    QList<ApplicationEntry> applicationsForPathExtensions(const QStringList&) const override { return all; }
    std::optional<ApplicationEntry> preferred;
    QList<ApplicationEntry> all;
};

TEST_F(MenuBuildersTest, OpenWithListsTheDefaultFirstAndTheOthersSorted)
{
    KBase2* work = openRegistered("Work.zrBase2");
    ASSERT_TRUE(work);
    KRecord* note = makeRecord(*work);
    note->setPath("note.txt");
    addChild(work->rootGroup(), note);
    if (KRecord::extensionsForSelection({note}).isEmpty())
        GTEST_SKIP() << "the record has no extension";
    FakeApplications fake;
    setApplicationProvider(&fake);
    // The default and the second entry of the list share the identifier "editor.desktop" but not
    // the name. The menu must drop the ".app" ending and must not list that application again
    // among the others.
    fake.preferred = ApplicationEntry{"editor.desktop", "Editor.app", {}};
    fake.all = {{"zed.desktop", "zed", {}}, {"editor.desktop", "Editor", {}}, {"Alpha.desktop", "alpha", {}}};
    QMenu menu;
    MenuHandler::fillOpenWithMenu(&menu, {note}, true);
    const QString key = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O).toString(QKeySequence::NativeText);
    // The key is appended to the text after a tab, and its spelling depends on the platform, so
    // the expected string is built with QKeySequence as well. Passing false, as for the context
    // menu below, leaves it out.
    EXPECT_EQ(titles(&menu), (QStringList{"Editor (default)\t" + key, "-", "alpha", "zed"}));
    // Index 2 is the first item after the separator. It carries the application's identifier,
    // which need not match the name shown.
    EXPECT_EQ(static_cast<platform::ActionItem*>(menu.actions()[2])->representedObject().toString(), "Alpha.desktop");
    QMenu context;
    MenuHandler::fillOpenWithMenu(&context, {note}, false);
    EXPECT_EQ(context.actions()[0]->text(), "Editor (default)");

    fake.preferred.reset();
    MenuHandler::fillOpenWithMenu(&menu, {note}, true);
    // The same menu is filled again and the old items are gone, so each fill starts from an empty
    // menu. With no default there is no separator and "Editor" returns to the list; its place
    // after "alpha" shows that sorting ignores case.
    EXPECT_EQ(titles(&menu), (QStringList{"alpha", "Editor", "zed"}));
    fake.all.clear();
    MenuHandler::fillOpenWithMenu(&menu, {note}, true);
    EXPECT_EQ(titles(&menu), (QStringList{"<None>"}));
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
}

TEST_F(MenuBuildersTest, TheShortcutItemWorksWithoutTheSubmenu)
{
    QObject owner;
    platform::ActionItem* item = MenuHandler::defaultApplicationShortcutItem(&owner);
    EXPECT_EQ(item->selector(), "openExternally:");
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    EXPECT_EQ(item->menu(), nullptr);
    // Unlike the entries of fillOpenWithMenu, this item names no application, so the default has
    // to be found when the command runs.
    EXPECT_TRUE(item->representedObject().toString().isEmpty());
}

} // namespace
