// Where records open, the selection, revealing, and the workspace.

#include "tests/shell/ShellFixtures.h"

#include "Zaro/app/shell/KBase2Workspace.h"
#include "platform/gui/ActionRouter.h"

#include <QtTest/QTest>

namespace {

using shelltest::ShellTest;
using shelltest::ShellWindow;
using Kind = KBaseWindow::Kind;

class WindowsTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        const Projects projects = openProjects(12, &notes);
        kbase = projects.kbase;
        root = projects.root;
        group = projects.group;
        ASSERT_TRUE(group);
        if (HasFatalFailure()) return;
        // Launching has finished; nothing else of the launch is wanted here.
        launchHidden();
        ASSERT_TRUE(delegate->didFinishLaunching());
    }
    void TearDown() override
    {
        KBase2::removeKBase(kbase);
        ShellTest::TearDown();
    }
    ShellWindow* browser(KRecord* container)
    {
        return static_cast<ShellWindow*>(delegate->addWindowControllerWithWindowNibName(
            ZaroDelegate::kBrowserNib, container, {0, 0}, {}, 0));
    }
    ShellWindow* document(KRecord* record)
    {
        return static_cast<ShellWindow*>(delegate->addWindowControllerWithWindowNibName(
            ZaroDelegate::kDocumentNib, record, {0, 0}, {}, 0));
    }
    KBase2* kbase = nullptr;
    KRecord* root = nullptr;
    KRecord* group = nullptr;
    QList<KRecord*> notes;
};

TEST_F(WindowsTest, ARecordShownInATabFrontsThatWindowUnlessItIsTheTabToIgnore)
{
    ShellWindow* docs = document(notes[0]);
    ASSERT_TRUE(docs);
    ZaroTab* first = docs->setUpNewZaroTabForRecord(notes[1]);
    ZaroTab* other = docs->setUpNewZaroTabForRecord(notes[2]);
    ASSERT_TRUE(first && other);
    docs->selectTab(other);
    ASSERT_EQ(docs->currentZaroTab(), other);

    EXPECT_EQ(delegate->openRecord(notes[1]), docs);
    EXPECT_EQ(docs->currentZaroTab(), first);
    EXPECT_EQ(made.size(), 1u);

    // The tab the command came from does not count: a new window opens.
    ZaroWindow* opened = delegate->openRecord(notes[1], {0, 0}, {}, 0, nullptr, first, false);
    ASSERT_TRUE(opened);
    EXPECT_NE(opened, docs);
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(requests.back().nibName, ZaroDelegate::kDocumentNib);
}

TEST_F(WindowsTest, TheRootGroupOpensInABrowserEvenWhenADocumentWindowShowsIt)
{
    ShellWindow* docs = document(root);
    ASSERT_TRUE(docs);
    ZaroWindow* opened = delegate->openRecord(root);
    ASSERT_TRUE(opened);
    EXPECT_NE(opened, docs);
    EXPECT_EQ(requests.back().nibName, ZaroDelegate::kBrowserNib);
    // Asked again, the browser is found.
    EXPECT_EQ(delegate->openRecord(root), opened);
    EXPECT_EQ(made.size(), 2u);
    // Nothing opens for a null record other than a browser on the root.
    EXPECT_EQ(delegate->openRecord(nullptr), nullptr);
}

TEST_F(WindowsTest, GroupsOpenInBrowsersAndDocumentsInDocumentWindows)
{
    struct Case {
        const char* name;
        int record; // -1: the group
        const QString& nib;
    } cases[] = {
        {"group", -1, ZaroDelegate::kBrowserNib},
        {"document", 3, ZaroDelegate::kDocumentNib},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* record = c.record < 0 ? group : notes[c.record];
        ZaroWindow* window = delegate->openRecord(record);
        ASSERT_TRUE(window);
        EXPECT_EQ(requests.back().nibName, c.nib);
        EXPECT_EQ(requests.back().record, record);
        EXPECT_EQ(delegate->openRecord(record), window);
    }
}

TEST_F(WindowsTest, WithTabsFiveRecordsOpenAsOneDocumentWindowWithFiveTabs)
{
    ShellWindow* source = browser(group);
    ASSERT_TRUE(source);
    source->selected = notes.mid(0, 5);
    source->activateWindow();
    WindowRegistry::shared().windowDidBecomeMain(source);
    preferences->setUsesTabs(true);
    delegate->openSelection(source, false, Qt::NoModifier, nullptr, true);
    ASSERT_EQ(made.size(), 2u);
    ShellWindow* docs = made[1];
    EXPECT_EQ(docs->windowKind(), Kind::Document);
    // The window stands for the first record; the others came as its tabs.
    QList<KRecord*> shown{docs->record()};
    for (ZaroTab* tab : docs->zaroTabs())
        if (tab->record() && tab->record() != docs->record()) shown << tab->record();
    EXPECT_EQ(shown, notes.mid(0, 5));
}

TEST_F(WindowsTest, MoreThanTenRecordsAskFirst)
{
    ShellWindow* source = browser(group);
    ASSERT_TRUE(source);
    struct Case {
        const char* name;
        int count;
        int answer;
        bool asks;
        int opens;
    } cases[] = {
        {"ten open without asking", 10, platform::AlertDefaultReturn, false, 10},
        {"eleven ask, no opens nothing", 11, platform::AlertAlternateReturn, true, 0},
        {"eleven ask, yes opens them", 11, platform::AlertDefaultReturn, true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 1; i < made.size(); ++i) delete made[i].data();
        made.resize(1);
        sheets.asked.clear();
        sheets.answers = {c.answer};
        source->selected = notes.mid(0, c.count);
        delegate->openSelection(source, false, Qt::NoModifier, nullptr, false);
        EXPECT_EQ(sheets.asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(sheets.asked[0].title, QStringLiteral("Warning"));
            EXPECT_EQ(sheets.asked[0].message,
                      QStringLiteral("Are you sure you want to open %1 items?").arg(c.count));
        }
        EXPECT_EQ(int(made.size()) - 1, c.opens);
    }
}

TEST_F(WindowsTest, NoWindowWhileTheDatabaseIsRebuilt)
{
    kbase->setRebuilding(true);
    EXPECT_EQ(delegate->openRecord(notes[0]), nullptr);
    kbase->setRebuilding(false);
    EXPECT_NE(delegate->openRecord(notes[0]), nullptr);
}

TEST_F(WindowsTest, RevealingTriesTheMainWindowThenOthersThenANewBrowser)
{
    ShellWindow* top = browser(root);
    ASSERT_TRUE(top);
    top->revealable = false;
    WindowRegistry::shared().windowDidBecomeMain(top);
    // The root browser cannot reveal below its own children; a new browser
    // on the record's group does.
    EXPECT_TRUE(delegate->revealRecords({notes[4]}, true));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1]->record(), group);
    EXPECT_EQ(made[1]->revealed, QList<KRecord*>({notes[4]}));

    // Now the group's browser reveals it itself.
    EXPECT_TRUE(delegate->revealRecords({notes[5]}, true));
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1]->revealed.last(), notes[5]);
    // A browser on an ancestor reveals when it can.
    top->revealable = true;
    WindowRegistry::shared().windowDidBecomeMain(top);
    EXPECT_TRUE(delegate->tryToReveal(notes[6], top, true));
    EXPECT_EQ(top->revealed, QList<KRecord*>({notes[6]}));
    EXPECT_FALSE(delegate->tryToReveal(notes[6], document(notes[0]), true));
}

TEST_F(WindowsTest, TheWorkspaceSavesWindowsByDatabaseAndRestoresThemInOrder)
{
    ShellWindow* top = browser(root);
    ShellWindow* projects = browser(group);
    ShellWindow* note = document(notes[7]);
    ASSERT_TRUE(top && projects && note);
    note->setFrameAutosaveName("Note Window", QSizeF(400, 300));
    for (ShellWindow* w : {top, projects, note}) WindowRegistry::shared().addWindow(w);

    const QVariantMap workspace = KBase2Workspace::workspace(*delegate);
    EXPECT_EQ(workspace.value("Inspector"), QVariant(false));
    const QVariantMap state =
        workspace.value("states").toMap().value(root->UUID()).toMap();
    ASSERT_FALSE(state.isEmpty());
    const QVariantList entries = state.value("windows").toList();
    ASSERT_EQ(entries.size(), 3);
    // Last window first; the root as 2147483645.
    EXPECT_EQ(entries[0].toMap().value("ID").toUInt(), notes[7]->ID());
    EXPECT_EQ(entries[0].toMap().value("Key").toString(), QStringLiteral("Note Window"));
    EXPECT_EQ(entries[2].toMap().value("ID").toUInt(), KBase2Workspace::kRootID);
    for (ShellWindow* w : {top, projects, note}) EXPECT_EQ(w->viewSaves, 1);

    for (const QPointer<ShellWindow>& w : made) delete w.data();
    made.clear();
    requests.clear();
    ASSERT_TRUE(KBase2Workspace::restoreWorkspace(*delegate, workspace, false));
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].record, root);
    EXPECT_EQ(requests[0].nibName, ZaroDelegate::kBrowserNib);
    EXPECT_EQ(requests[1].record, group);
    EXPECT_EQ(requests[2].record, notes[7]);
    EXPECT_EQ(requests[2].nibName, ZaroDelegate::kDocumentNib);
    EXPECT_EQ(requests[2].windowKey, QStringLiteral("Note Window"));

    // What is already shown is not opened twice.
    EXPECT_FALSE(KBase2Workspace::restoreWorkspace(*delegate, workspace, false));
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(WindowsTest, AWorkspaceOfGoneRecordsOrOfAnotherDatabaseOpensNothing)
{
    KBase2* other = openDatabase("Other.zrBase2");
    ASSERT_TRUE(other);
    KBase2::addKBase(other);
    QVariantMap entry{{"ID", 999999u}};
    QVariantMap workspace{
        {"states", QVariantMap{{root->UUID(), QVariantMap{{"windows", QVariantList{entry}}}},
                               {"not a database", QVariantMap{{"windows", QVariantList{
                                   QVariantMap{{"ID", KBase2Workspace::kRootID}}}}}}}}};
    EXPECT_FALSE(KBase2Workspace::restoreWorkspace(*delegate, workspace, false));
    EXPECT_FALSE(KBase2Workspace::restoreWorkspace(*delegate, QVariant("damaged"), false));
    EXPECT_FALSE(KBase2Workspace::restoreWorkspace(*delegate, QVariant(), false));
    EXPECT_TRUE(requests.empty());
    KBase2::removeKBase(other);
}

TEST_F(WindowsTest, PanelsComeBackWithTheWorkspace)
{
    QStringList fronted;
    auto& panels = delegate->hooks().panels;
    panels.isInfoPanelVisible = [] { return true; };
    panels.isHistoryPanelVisible = [&](KBase2& k) { return &k == kbase; };
    panels.orderFrontInfoPanel = [&] { fronted << "info"; };
    panels.orderFrontHierarchyPanel = [&] { fronted << "groups"; };
    panels.orderFrontHistoryPanel = [&](KBase2&) { fronted << "history"; };
    panels.orderFrontPropertiesPanel = [&](KBase2&) { fronted << "properties"; };
    const QVariantMap workspace = KBase2Workspace::workspace(*delegate);
    EXPECT_EQ(workspace.value("Inspector"), QVariant(true));
    KBase2Workspace::restoreWorkspace(*delegate, workspace, false);
    EXPECT_EQ(fronted, QStringList({"info", "history"}));

    // The database's own copy, for a rebuild or a restored backup.
    KBase2Workspace::saveWorkspace(*delegate, *kbase);
    EXPECT_EQ(kbase->settings().value("History"), QVariant(true));
    EXPECT_TRUE(kbase->settings().contains("ZaroWindowState"));
}

TEST_F(WindowsTest, OpeningExternallyNeedsARecordWithAFileOrAnAddress)
{
    // A menu item without a chosen program does nothing.
    platform::ActionItem item("Open with", "openExternally:");
    EXPECT_TRUE(delegate->openRecordsExternally({notes[0]}, &item));
    // A sender that is no item does nothing either.
    QObject other;
    EXPECT_TRUE(delegate->openRecordsExternally({notes[0]}, &other));
    // A group has neither a file nor an address.
    EXPECT_FALSE(delegate->openRecordsExternally({group}, nullptr));
}

} // namespace
