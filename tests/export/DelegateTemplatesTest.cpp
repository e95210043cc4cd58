// The delegate's templates menu and its items' action.

#include "tests/export/TemplateTestSupport.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Keys.h"
#include "tests/support/TestImages.h"

#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

using exporttest::ExportTest;
using exporttest::FakeEnvironment;
using exporttest::FakeTemplateImport;

namespace {

// Fills a templates folder on disk, has ZaroDelegate build its menu from it and runs
// importTemplate on the items found there. The results are read from three places: the titles of
// the records at the root, the list of what the fake importer opened, and the beep count. The
// fixture sets up the shared services before the delegate and takes them down after it. Menus are
// compared as lists of titles, in which a trailing slash marks a submenu.
QStringList titlesOf(QMenu* menu)
{
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->menu() ? action->text() + QStringLiteral("/") : action->text());
    return titles;
}

// Returns null when no action has the title, and also when the first one that has it is not an
// ActionItem, so the tests assert the result before using it.
platform::ActionItem* itemTitled(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions())
        if (action->text() == title) return qobject_cast<platform::ActionItem*>(action);
    return nullptr;
}

} // namespace

class DelegateTemplatesTest : public ExportTest {
protected:
    void SetUp() override
    {
        // Has to come first, since the lines below use path() and kbase, which this class does not
        // declare itself.
        ExportTest::SetUp();
        // Fixes the language whatever the machine uses: the package test expects English.lproj to
        // be chosen and German.lproj to be passed over.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The shared slots get plain pointers to members of this fixture, so TearDown must clear
        // them before the fixture is destroyed.
        TemplateEnvironment::setShared(&environment);
        TemplateImportServices::setShared(&importer);
        // Each object takes the one before by reference, which fixes the order of these three
        // lines.
        defaults = std::make_unique<platform::UserDefaults>(path("Defaults.conf"));
        preferences = std::make_unique<ZaroPreferences>(*defaults);
        delegate = std::make_unique<ZaroDelegate>(*preferences);
        KBase2::addKBase(kbase);
        KBase2::setCurrentKBase(kbase);
        folder = ZaroDelegate::templatesPath();
        // With an empty folder the paths below would start at the root of the disk, as in
        // "/Meeting.txt". A fatal failure here leaves SetUp before a file is written, and the test
        // body does not run.
        ASSERT_FALSE(folder.isEmpty());
        // One sample of each kind: a plain file, a file in a subfolder, a hidden file, a package
        // with only a German folder and a package with two English files.
        zarotest::writeFile(folder + QStringLiteral("/Meeting.txt"), "Met on %day%");
        zarotest::writeFile(folder + QStringLiteral("/Sub/Inner.txt"), "inner");
        zarotest::writeFile(folder + QStringLiteral("/.hidden.txt"), "hidden");
        zarotest::writeFile(folder + QStringLiteral("/German.zrTemplate/German.lproj/Brief.txt"),
                            "Brief");
        zarotest::writeFile(folder + QStringLiteral("/Letters.zrTemplate/English.lproj/Letter.txt"),
                            "Letter");
        zarotest::writeFile(folder + QStringLiteral("/Letters.zrTemplate/English.lproj/Memo.txt"),
                            "Memo");
    }
    void TearDown() override
    {
        // The delegate goes first, while the services it may use are still in place.
        delegate.reset();
        TemplateImportServices::setShared(nullptr);
        TemplateEnvironment::setShared(nullptr);
        QLocale::setDefault(QLocale::c());
        // NoDatabaseOrNoTemplateBeeps has already removed it by then, so this call must also cope
        // with a database that is no longer there.
        KBase2::removeKBase(kbase);
        ExportTest::TearDown();
    }
    QStringList rootTitles() const
    {
        QStringList titles;
        // Nodes that are not records are skipped, and sorting keeps the tests independent of the
        // order of the children.
        for (kernel::Node* node : root->tableChildren())
            if (auto* record = dynamic_cast<KRecord*>(node)) titles << record->title();
        titles.sort();
        return titles;
    }

    // Members are destroyed from the bottom up, so the preferences go before the defaults they
    // refer to. Keep the declarations in this order.
    FakeEnvironment environment;
    FakeTemplateImport importer;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<ZaroPreferences> preferences;
    std::unique_ptr<ZaroDelegate> delegate;
    QString folder;
};

TEST_F(DelegateTemplatesTest, TheMenuListsTheTemplatesFolder)
{
    QMenu* menu = delegate->templatesMenu();
    ASSERT_TRUE(menu);
    delegate->updateTemplatesMenu();
    // File and package suffixes are dropped, the hidden file is missing, and a package is a plain
    // item although it is a folder on disk. Only Sub becomes a submenu.
    EXPECT_EQ(titlesOf(menu), (QStringList{"German", "Letters", "Meeting", "Sub/"}));
    platform::ActionItem* meeting = itemTitled(menu, QStringLiteral("Meeting"));
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->selector(), QStringLiteral("importTemplate:"));
    // The item carries the full path of its template, since the title alone has lost the suffix
    // and the folder.
    EXPECT_EQ(meeting->representedObject().toString(), folder + QStringLiteral("/Meeting.txt"));
    QMenu* sub = nullptr;
    for (QAction* action : menu->actions())
        if (action->menu()) sub = action->menu();
    ASSERT_TRUE(sub);
    EXPECT_EQ(titlesOf(sub), QStringList{QStringLiteral("Inner")});
    menu->adjustSize();
    zarotest::keepScreenshot(QStringLiteral("TemplatesMenu"), menu->grab().toImage());

    // Filled afresh, not appended to; a null menu is left alone.
    QFile::remove(folder + QStringLiteral("/Meeting.txt"));
    delegate->updateTemplatesMenu();
    EXPECT_EQ(titlesOf(menu), (QStringList{"German", "Letters", "Sub/"}));
    delegate->addTemplatesToMenu(nullptr);
}

TEST_F(DelegateTemplatesTest, OneItemUsedThreeTimesNumbersItsRecords)
{
    delegate->updateTemplatesMenu();
    platform::ActionItem* meeting = itemTitled(delegate->templatesMenu(), QStringLiteral("Meeting"));
    ASSERT_TRUE(meeting);
    // The same item is used each time because the number lives in its tag: three imports take it
    // to 3 and give Meeting-1 to Meeting-3.
    for (int i = 0; i < 3; ++i)
        delegate->importTemplate(meeting);
    EXPECT_EQ(meeting->tag(), 3);
    QStringList titles = rootTitles();
    // A record titled Tags may stand at the root as well; it does not come from a template, so it
    // is left out of the comparison.
    titles.removeAll(QStringLiteral("Tags"));
    EXPECT_EQ(titles, (QStringList{"Meeting-1", "Meeting-2", "Meeting-3"}));
}

TEST_F(DelegateTemplatesTest, APackageImportsItsLocalisedFolderOnly)
{
    delegate->updateTemplatesMenu();
    platform::ActionItem* german = itemTitled(delegate->templatesMenu(), QStringLiteral("German"));
    platform::ActionItem* letters = itemTitled(delegate->templatesMenu(), QStringLiteral("Letters"));
    ASSERT_TRUE(german && letters);

    delegate->importTemplate(german);
    // The package has no folder for the English locale, so nothing is opened, not even the German
    // file.
    EXPECT_TRUE(importer.opened.isEmpty());

    delegate->importTemplate(letters);
    EXPECT_EQ(importer.opened.size(), 2);
    QStringList titles = rootTitles();
    titles.removeAll(QStringLiteral("Tags"));
    // Files from a package keep their plain names, and the item's tag stays at 0, unlike that of a
    // single file such as Meeting.
    EXPECT_EQ(titles, (QStringList{"Letter", "Memo"}));
    EXPECT_EQ(letters->tag(), 0);
}

TEST_F(DelegateTemplatesTest, NoDatabaseOrNoTemplateBeeps)
{
    // The counter runs on across calls, so the checks compare against its value at the start.
    const quint64 before = platform::beepCount();
    // This item has a selector but no represented object, so there is no path to import.
    platform::ActionItem nothing(QStringLiteral("Nothing"), QStringLiteral("importTemplate:"));
    delegate->importTemplate(&nothing);
    EXPECT_EQ(platform::beepCount(), before + 1);

    KBase2::removeKBase(kbase);
    // The menu comes from the folder and still lists Meeting without a database; only the import
    // is refused, with one more beep.
    delegate->updateTemplatesMenu();
    platform::ActionItem* meeting = itemTitled(delegate->templatesMenu(), QStringLiteral("Meeting"));
    ASSERT_TRUE(meeting);
    delegate->importTemplate(meeting);
    EXPECT_EQ(platform::beepCount(), before + 2);
    EXPECT_TRUE(importer.opened.isEmpty());
}
