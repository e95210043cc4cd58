// The reload queue and the GUI lock: coalescing, draining, the window pass
// over fake windows of real databases, the split by database and the full
// invalidation.

#include "Zaro/gui/KBase2GUI.h"
#include "Zaro/gui/SelectionObserver.h"
#include "Zaro/gui/ShellServices.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/ManagerItem.h"
#include "tests/app/FakeWindows.h"
#include "tests/database/DatabaseTestSupport.h"

#include <QtWidgets/QApplication>

namespace {

using apptest::FakeHierarchyPanel;
using apptest::FakeReloadPanels;
using apptest::FakeSelectionPanel;
using apptest::FakeWindow;
using Kind = KBaseWindow::Kind;

// Two open databases, with A, B and C in the first and X in the second. Requests go to gui, the
// fake windows write down what reaches them, and moving the inherited clock lets the delayed
// drains run.
class ReloadQueueTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        observer = std::make_unique<SelectionObserver>(registry);
        observer->setInfoPanel(&info);
        // Built from the registry and the observer, so both have to exist before it.
        gui = std::make_unique<KBase2GUI>(registry, *observer, platform::DelayedPerform::shared());
        gui->setPanels(&panels);
        a = openDatabase("A.zrBase2");
        b = openDatabase("B.zrBase2");
        ASSERT_TRUE(a && b);
        KBase2::addKBase(a);
        KBase2::addKBase(b);
        A = record(*a, "A");
        B = record(*a, "B");
        C = record(*a, "C");
        X = record(*b, "X");
    }
    // Takes things down in the reverse of their building: the windows, then gui, then the observer
    // it was given, and the databases of the base last.
    void TearDown() override
    {
        windows.clear();
        gui.reset();
        observer.reset();
        DatabaseTest::TearDown();
    }
    KRecord* record(KBase2& kbase, const char* title)
    {
        KRecord* r = makeRecord(kbase);
        r->setTitle(QString::fromLatin1(title));
        addChild(kbase.rootGroup(), r);
        return r;
    }
    // The fixture owns the window; the returned pointer is good until TearDown. The order of these
    // calls is the order in the registry, which decides the order in which a reload pass visits
    // the windows.
    FakeWindow* window(Kind kind, KBase2* kbase, const QString& name)
    {
        auto* w = new FakeWindow(kind, kbase);
        w->setObjectName(name);
        windows.emplace_back(w);
        registry.addWindow(w);
        return w;
    }
    void makeMain(QWidget* w) { registry.windowDidBecomeMain(w); }
    // Writes each entry as its code and titles, such as "8 [A,B]". A dash marks an entry without a
    // record list, and "none" means that the database has no queue at all, which differs from a
    // queue with no entries.
    static QStringList describe(const std::optional<QList<ReloadEntry>>& queue)
    {
        QStringList list;
        if (!queue) return {QStringLiteral("none")};
        for (const ReloadEntry& e : *queue)
            list << QStringLiteral("%1 %2").arg(e.operation).arg(
                        e.records ? "[" + apptest::titlesOf(*e.records) + "]" : QString("-"));
        return list;
    }

    // Declared before the observer and gui, which are built on it and so must not outlive it.
    WindowRegistry registry;
    FakeSelectionPanel info;
    FakeReloadPanels panels;
    std::unique_ptr<SelectionObserver> observer;
    std::unique_ptr<KBase2GUI> gui;
    std::vector<std::unique_ptr<QWidget>> windows;
    KBase2* a = nullptr;
    KBase2* b = nullptr;
    KRecord *A = nullptr, *B = nullptr, *C = nullptr, *X = nullptr;
};

// Each request with the same code joins the waiting entry and restarts the delay. The second one
// comes at 0.05 s and moves the drain from 0.10 to 0.15 s: nothing has happened at 0.14, and the
// single pass has run at 0.16. Records are appended as they come, so A appears twice.
TEST_F(ReloadQueueTest, ABurstWithOneCodeIsOneEntryAndOnePass)
{
    FakeWindow* w = window(Kind::Browser, a, "browser");
    gui->reloadAfterOperation(*a, 8, {A}, 0.1);
    clock.advance(0.05);
    gui->reloadAfterOperation(*a, 8, {B, A}, 0.1);
    EXPECT_EQ(describe(gui->reloadQueue(*a)), QStringList({"8 [A,B,A]"}));
    EXPECT_TRUE(w->calls.isEmpty());
    clock.advance(0.09); // the first request's delay is over, the second's not
    EXPECT_TRUE(w->calls.isEmpty());
    clock.advance(0.02);
    // The fake window writes the code, the records and then the selection, which is empty for this
    // operation.
    EXPECT_EQ(w->calls, QStringList({"reload 8 [A,B,A] []"}));
    EXPECT_EQ(describe(gui->reloadQueue(*a)), QStringList({"none"}));
    clock.advance(1.0);
    EXPECT_EQ(w->calls.size(), 1);
}

struct MergeCase {
    const char* name;
    std::vector<QList<int>> requests; // record indexes; {-1}: null list
    QString expected;
};
// Googletest finds this function through the namespace of its argument, so it has to stay beside
// the struct.
void PrintTo(const MergeCase& c, std::ostream* os)
{
    *os << c.name;
}
class ReloadMergeTest : public ReloadQueueTest, public ::testing::WithParamInterface<MergeCase> {};

// Each inner list becomes one request, and {} is a request without records. The clock is never
// moved, so the queue can be read before its drain.
TEST_P(ReloadMergeTest, RecordsOfOneCodeAreCollected)
{
    const QList<KRecord*> all{A, B, C};
    for (const QList<int>& indexes : GetParam().requests) {
        QList<KRecord*> records;
        for (int i : indexes) records << all[i];
        gui->reloadAfterOperation(*a, 3, records, 1.0);
    }
    EXPECT_EQ(describe(gui->reloadQueue(*a)), QStringList({GetParam().expected}));
}

// A request without records neither wipes out those already collected nor blocks later ones. Only
// when no request brought a record does the entry stay without a list, written as "-".
INSTANTIATE_TEST_SUITE_P(Cases, ReloadMergeTest,
                         ::testing::Values(MergeCase{"none then A", {{}, {0}}, "3 [A]"},
                                           MergeCase{"A then none", {{0}, {}}, "3 [A]"},
                                           MergeCase{"none twice", {{}, {}}, "3 -"},
                                           MergeCase{"A B then C", {{0, 1}, {2}}, "3 [A,B,C]"},
                                           MergeCase{"A twice", {{0}, {0}}, "3 [A,A]"}),
                         zarotest::ParamName());

TEST_F(ReloadQueueTest, EntriesDrainInFirstArrivalOrder)
{
    FakeWindow* w = window(Kind::Browser, a, "browser");
    gui->reloadAfterOperation(*a, 12, {A}, 0.25);
    gui->reloadAfterOperation(*a, KOperationCreate, {B}, 0.25);
    gui->reloadAfterOperation(*a, 12, {C}, 0.25);
    // The third request joined the entry already waiting for code 12 instead of going to the end,
    // so C is reloaded before B although B was queued earlier.
    EXPECT_EQ(describe(gui->reloadQueue(*a)), QStringList({"12 [A,C]", "2 [B]"}));
    clock.advance(0.3);
    // The created record is the selection only when its entry was the only one left.
    EXPECT_EQ(w->calls, QStringList({"reload 12 [A,C] []", "reload 2 [B] [B]"}));

    w->calls.clear();
    // Now the create entry comes first and another still waits behind it, so B is reloaded without
    // being selected.
    gui->reloadAfterOperation(*a, KOperationCreate, {B}, 0.25);
    gui->reloadAfterOperation(*a, 12, {C}, 0.25);
    clock.advance(0.3);
    EXPECT_EQ(w->calls, QStringList({"reload 2 [B] []", "reload 12 [C] []"}));
}

// The reload for code 12 queues code 9 with a delay of 5 s, yet the running pass takes it along at
// once. A pass goes on until the queue is empty, not just through the entries it found at the
// start.
TEST_F(ReloadQueueTest, EntriesQueuedDuringThePassAreDrainedByIt)
{
    FakeWindow* w = window(Kind::Browser, a, "browser");
    bool queued = false;
    w->onReload = [&] {
        // The reload for code 9 calls this again; without the guard every pass would queue another
        // entry and the drain would not end.
        if (queued) return;
        queued = true;
        gui->reloadAfterOperation(*a, 9, {C}, 5.0);
    };
    gui->reloadAfterOperation(*a, 12, {A}, 0.0); // drains before returning
    EXPECT_EQ(w->calls, QStringList({"reload 12 [A] []", "reload 9 [C] []"}));
    EXPECT_EQ(describe(gui->reloadQueue(*a)), QStringList({"none"}));
    // The drain scheduled meanwhile finds nothing.
    clock.advance(6.0);
    EXPECT_EQ(w->calls.size(), 2);
}

// The last argument is the selection. Once there is a main window, the others still reload the
// records but get an empty selection, so their own is not replaced by something done elsewhere.
TEST_F(ReloadQueueTest, TheSelectionReachesOnlyTheMainWindow)
{
    FakeWindow* one = window(Kind::Document, a, "one");
    FakeWindow* two = window(Kind::Document, a, "two");
    gui->reloadImmediatelyAfterOperation(*a, 12, {A}, {A});
    // No main window: every window gets it.
    EXPECT_EQ(one->calls.last(), QStringLiteral("reload 12 [A] [A]"));
    EXPECT_EQ(two->calls.last(), QStringLiteral("reload 12 [A] [A]"));
    makeMain(two);
    gui->reloadImmediatelyAfterOperation(*a, 12, {B}, {B});
    EXPECT_EQ(one->calls.last(), QStringLiteral("reload 12 [B] []"));
    EXPECT_EQ(two->calls.last(), QStringLiteral("reload 12 [B] [B]"));
    // Visited from the last window to the first.
    one->calls.clear();
    two->calls.clear();
    // The windows were registered as one, two, so a visit from the back gives two, one.
    QStringList order;
    one->onReload = [&] { order << "one"; };
    two->onReload = [&] { order << "two"; };
    gui->reloadImmediatelyAfterOperation(*a, 12, {C});
    EXPECT_EQ(order, QStringList({"two", "one"}));
}

TEST_F(ReloadQueueTest, AModifiedBrowserKeepsItsSelectionInQueuedReloads)
{
    FakeWindow* browser = window(Kind::Browser, a, "browser");
    // Without this flag the queued create, being the only entry, would arrive with A selected.
    browser->modified = true;
    gui->reloadAfterOperation(*a, KOperationCreate, {A}, 0.1);
    clock.advance(0.2);
    EXPECT_EQ(browser->calls.last(), QStringLiteral("reload 2 [A] []"));
    // An immediate reload selects all the same.
    gui->reloadImmediatelyAfterOperation(*a, KOperationCreate, {B}, {B});
    EXPECT_EQ(browser->calls.last(), QStringLiteral("reload 2 [B] [B]"));
}

// Four cases besides the window of the same database: a browser of another one gets the lesser
// reloadFor without a selection, a panel of another one gets nothing, a window whose controller is
// not there yet is passed over, and a window without a database is treated like one of the
// database's own.
TEST_F(ReloadQueueTest, WindowsOfOtherDatabasesAndWithoutController)
{
    FakeWindow* own = window(Kind::Browser, a, "own");
    FakeWindow* other = window(Kind::Browser, b, "other");
    FakeWindow* otherPanel = window(Kind::Panel, b, "other panel");
    FakeWindow* settingUp = window(Kind::Document, a, "setting up");
    settingUp->controller = false;
    FakeWindow* noDatabase = window(Kind::Panel, nullptr, "no database");
    gui->reloadImmediatelyAfterOperation(*a, 12, {A}, {A});
    EXPECT_EQ(own->calls, QStringList({"reload 12 [A] [A]"}));
    EXPECT_EQ(other->calls, QStringList({"reloadFor 12 [A] []"}));
    EXPECT_TRUE(otherPanel->calls.isEmpty());
    EXPECT_TRUE(settingUp->calls.isEmpty());
    EXPECT_EQ(noDatabase->calls, QStringList({"reload 12 [A] [A]"}));
}

// The lock is a count per database: two locks need two unlocks. Requests made meanwhile are
// dropped, not saved up, so whoever unlocks has to ask for any reload still needed.
TEST_F(ReloadQueueTest, TheGUILockSwitchesReloadsOff)
{
    FakeWindow* w = window(Kind::Browser, a, "browser");
    gui->reloadAfterOperation(*a, 12, {A}, 0.25); // scheduled before the lock
    gui->lockGUI(*a);
    gui->lockGUI(*a);
    EXPECT_TRUE(gui->isGUILocked(*a));
    gui->reloadAfterOperation(*a, 3, {B}, 0.25);
    gui->reloadImmediatelyAfterOperation(*a, 3, {B}, {B});
    // Only the entry from before the lock is there; neither request for B was taken.
    EXPECT_EQ(describe(gui->reloadQueue(*a)), QStringList({"12 [A]"}));
    // Neither a flush nor the scheduled drain gets through to the window while the lock is held.
    gui->flushReloadQueue(*a);
    clock.advance(0.3); // the scheduled drain reloads nothing: the entry is lost
    EXPECT_TRUE(w->calls.isEmpty());
    EXPECT_EQ(describe(gui->reloadQueue(*a)), QStringList({"none"}));
    gui->unlockGUI(*a);
    EXPECT_TRUE(gui->isGUILocked(*a));
    gui->unlockGUI(*a);
    EXPECT_FALSE(gui->isGUILocked(*a));
    clock.advance(1.0);
    EXPECT_TRUE(w->calls.isEmpty()); // unlocking reloads nothing
    gui->unlockGUI(*a);              // no lower bound
    // The count may fall below zero, and only a count above zero locks. Locks and unlocks
    // therefore have to be paired by the callers.
    EXPECT_EQ(gui->lockedGUI(*a), -1);
    EXPECT_FALSE(gui->isGUILocked(*a));
    gui->reloadImmediatelyAfterOperation(*a, 3, {B});
    EXPECT_EQ(w->calls, QStringList({"reload 3 [B] []"}));
}

TEST_F(ReloadQueueTest, ReleasingAndFlushingTheQueue)
{
    FakeWindow* w = window(Kind::Browser, a, "browser");
    gui->reloadAfterOperation(*a, 12, {A}, 0.25);
    EXPECT_TRUE(gui->isDrainScheduled(*a));
    // Releasing throws the entries away and cancels the drain; flushing, further down, carries
    // them out now and cancels the drain.
    gui->releaseReloadQueue(*a);
    EXPECT_FALSE(gui->isDrainScheduled(*a));
    EXPECT_EQ(describe(gui->reloadQueue(*a)), QStringList({"none"}));
    clock.advance(1.0);
    EXPECT_TRUE(w->calls.isEmpty());

    // With a delay of 10 s and a clock that stands still, the reload seen next can only come from
    // the flush.
    gui->reloadAfterOperation(*a, 12, {A}, 10.0);
    gui->flushReloadQueue(*a);
    EXPECT_EQ(w->calls, QStringList({"reload 12 [A] []"}));
    EXPECT_FALSE(gui->isDrainScheduled(*a));

    // An immediate reload drains what is queued first.
    w->calls.clear();
    gui->reloadAfterOperation(*a, 3, {B}, 10.0);
    // The waiting entry for B goes first, so the windows see the changes in the order in which
    // they were made.
    gui->reloadImmediatelyAfterOperation(*a, 12, {C}, {C});
    EXPECT_EQ(w->calls, QStringList({"reload 3 [B] []", "reload 12 [C] [C]"}));
}

TEST_F(ReloadQueueTest, TheClassSideSplitsRecordsByDatabase)
{
    FakeWindow* wa = window(Kind::Browser, a, "a");
    FakeWindow* wb = window(Kind::Browser, b, "b");
    // Without a database argument, each record goes to the queue of the database it belongs to. A
    // and B keep their order although X stood between them.
    gui->reloadAfterOperation(4, {A, X, B}, 0.25);
    EXPECT_EQ(describe(gui->reloadQueue(*a)), QStringList({"4 [A,B]"}));
    EXPECT_EQ(describe(gui->reloadQueue(*b)), QStringList({"4 [X]"}));
    gui->releaseReloadQueue(*a);
    gui->releaseReloadQueue(*b);

    // The lock of one database does not hold up the other: X is dropped, while C from the same
    // call is queued.
    gui->lockGUI(*b);
    gui->reloadAfterOperation(4, {X, C}, 0.25);
    EXPECT_EQ(describe(gui->reloadQueue(*a)), QStringList({"4 [C]"}));
    EXPECT_EQ(describe(gui->reloadQueue(*b)), QStringList({"none"}));
    gui->reloadAfterOperation(4, {}, 0.25); // nothing
    gui->flushReloadQueue();
    EXPECT_EQ(wa->calls.last(), QStringLiteral("reload 4 [C] []"));

    gui->unlockGUI(*b);
    wa->calls.clear();
    wb->calls.clear();
    // Split into one pass per database, X's before A's. Each browser sees both passes, as reload
    // for its own database and as reloadFor for the other.
    gui->reloadImmediatelyAfterOperation(12, {X, A});
    EXPECT_EQ(wa->calls, QStringList({"reloadFor 12 [X] []", "reload 12 [A] []"}));
    EXPECT_EQ(wb->calls, QStringList({"reload 12 [X] []", "reloadFor 12 [A] []"}));
}

// Two conditions have to meet before a window closes: the operation is a deletion and the shown
// record is really obsolete. The first pass names the same records while they are alive and closes
// nothing.
TEST_F(ReloadQueueTest, DeletingTheShownGroupOrRecordClosesItsWindow)
{
    KRecord* group = makeGroup(*a, "Projects");
    group->setTitle("Projects");
    addChild(a->rootGroup(), group);
    FakeWindow* browser = window(Kind::Browser, a, "browser");
    browser->shownRecord = group;
    FakeWindow* document = window(Kind::Document, a, "document");
    document->shownRecord = A;
    FakeWindow* untouched = window(Kind::Document, a, "untouched");
    untouched->shownRecord = B;
    for (QWidget* w : {static_cast<QWidget*>(browser), static_cast<QWidget*>(document),
                       static_cast<QWidget*>(untouched)})
        w->show();
    // Still alive: nothing closes.
    gui->reloadImmediatelyAfterOperation(*a, KOperationDelete, {group, A});
    EXPECT_TRUE(browser->isVisible());
    EXPECT_TRUE(document->isVisible());

    ASSERT_TRUE(a->deleteRecords({group, A}, a->rootGroup(), true, false));
    ASSERT_TRUE(group->isObsoleteContainer());
    // The fake does not work out its tabs itself, so the test sets the answer.
    document->empty = true; // its one tab showed the record
    browser->calls.clear();
    gui->reloadImmediatelyAfterOperation(*a, KOperationDelete, {group, A});
    EXPECT_FALSE(browser->isVisible());
    EXPECT_TRUE(browser->calls.isEmpty()); // closed, not reloaded
    EXPECT_FALSE(document->isVisible());
    // Unlike the browser, a document window is reloaded first, so it can drop the tab of the
    // deleted record, and closes only when it then reports itself empty.
    EXPECT_EQ(document->calls.last(), QStringLiteral("reload 10 [Projects,A] []"));
    EXPECT_TRUE(untouched->isVisible());
}

// The shown record is gone, but another tab is left, so the window must stay. Emptying the trash
// is the operation this time, in place of a plain deletion.
TEST_F(ReloadQueueTest, ADocumentWindowWithTabsLeftStaysOpen)
{
    FakeWindow* document = window(Kind::Document, a, "document");
    document->shownRecord = A;
    document->show();
    ASSERT_TRUE(a->deleteRecords({A}, a->rootGroup(), true, false));
    document->empty = false;
    gui->reloadImmediatelyAfterOperation(*a, KOperationEmptyTrash, {A});
    EXPECT_TRUE(document->isVisible());
}

struct StatisticsCase {
    quint32 operation;
    bool refreshes;
};
void PrintTo(const StatisticsCase& c, std::ostream* os)
{
    *os << c.operation;
}
class StatisticsTest : public ReloadQueueTest,
                       public ::testing::WithParamInterface<StatisticsCase> {};

// An immediate reload with each code, looking only at whether the statistics panel was asked to
// refresh.
TEST_P(StatisticsTest, RefreshedForChangesOfRecords)
{
    gui->reloadImmediatelyAfterOperation(*a, GetParam().operation, {A});
    EXPECT_EQ(panels.calls.contains("statistics"), GetParam().refreshes);
}

// Codes 2 to 7, 9 to 12 and 25 refresh the statistics; 0, 1, 8, 13, 26 and 1000 do not. The gaps
// at 8 and 13 show that this is a choice per code and not one range.
INSTANTIATE_TEST_SUITE_P(
    Codes, StatisticsTest,
    ::testing::Values(StatisticsCase{0, false}, StatisticsCase{1, false}, StatisticsCase{2, true},
                      StatisticsCase{3, true}, StatisticsCase{4, true}, StatisticsCase{5, true},
                      StatisticsCase{6, true}, StatisticsCase{7, true}, StatisticsCase{8, false},
                      StatisticsCase{9, true}, StatisticsCase{10, true}, StatisticsCase{11, true},
                      StatisticsCase{12, true}, StatisticsCase{13, false},
                      StatisticsCase{25, true}, StatisticsCase{26, false},
                      StatisticsCase{1000, false}),
    zarotest::ParamName());

// Windows are visited from the last to the first, so the failing one comes before "first". That
// "first" is still reloaded proves that the exception ended one window's turn and not the pass.
TEST_F(ReloadQueueTest, AWindowThatThrowsIsLoggedAndThePassGoesOn)
{
    FakeWindow* first = window(Kind::Browser, a, "first");
    FakeWindow* failing = window(Kind::Browser, a, "failing");
    failing->throws = true;
    zarotest::LogCapture log;
    gui->reloadImmediatelyAfterOperation(*a, 12, {A});
    EXPECT_EQ(first->calls, QStringList({"reload 12 [A] []"}));
    EXPECT_TRUE(log.contains("(KBase2):")) << log.lines().join("|").toStdString();
    EXPECT_TRUE(log.contains("the view is gone"));
    // The locks are balanced: the observer refreshed once, the brain is free.
    EXPECT_EQ(observer->lockCount(), 0);
    EXPECT_EQ(info.calls, QStringList({"update null"}));
    EXPECT_EQ(a->lockDepth(), 0);
}

// Throws the queue away and reloads everything instead. The waiting entry for A is not carried
// out, since the full reload covers it, and the GUI lock does not hold this back.
TEST_F(ReloadQueueTest, TheFullInvalidation)
{
    FakeWindow* own = window(Kind::Browser, a, "own");
    FakeWindow* document = window(Kind::Document, a, "document");
    FakeWindow* other = window(Kind::Browser, b, "other");
    FakeWindow* otherPanel = window(Kind::Panel, b, "other panel");
    gui->reloadAfterOperation(*a, 12, {A}, 0.25);
    gui->lockGUI(*a); // not asked
    gui->invalidateWindows(*a);
    // Browsers also rebuild their sidebar, which document windows do not have done. A browser of
    // the other database gets reloadFor and the sidebar, but no invalidate.
    EXPECT_EQ(own->calls, QStringList({"invalidate", "reload 1 [] []", "sidebar"}));
    EXPECT_EQ(document->calls, QStringList({"invalidate", "reload 1 [] []"}));
    EXPECT_EQ(other->calls, QStringList({"reloadFor 1 [] []", "sidebar"}));
    EXPECT_TRUE(otherPanel->calls.isEmpty());
    EXPECT_EQ(describe(gui->reloadQueue(*a)), QStringList({"none"}));
    EXPECT_EQ(panels.calls, QStringList({"panels", "properties"}));
    // Both panels forgot, then the last unlock refreshed them.
    EXPECT_EQ(info.calls, QStringList({"invalidate", "update null"}));
    // Goes past the 0.25 s of the first request: its drain was cancelled, so the three calls stay
    // three.
    clock.advance(1.0);
    EXPECT_EQ(own->calls.size(), 3);
}

// saveBrowsers reaches only the browsers of the given database, saveWindows its documents as well.
// Panels and windows of other databases are left out, and each of the two calls stores once.
TEST_F(ReloadQueueTest, SavingWindowsAndTheirTabs)
{
    FakeWindow* browser = window(Kind::Browser, a, "browser");
    FakeWindow* document = window(Kind::Document, a, "document");
    FakeWindow* panel = window(Kind::Panel, a, "panel");
    FakeWindow* other = window(Kind::Document, b, "other");
    gui->saveBrowsers(*a);
    EXPECT_EQ(browser->calls, QStringList({"saveTabs"}));
    EXPECT_TRUE(document->calls.isEmpty());
    gui->saveWindows(*a);
    EXPECT_EQ(browser->calls.size(), 2);
    EXPECT_EQ(document->calls, QStringList({"saveTabs"}));
    EXPECT_TRUE(panel->calls.isEmpty());
    EXPECT_TRUE(other->calls.isEmpty());
    EXPECT_EQ(panels.calls.count("store"), 2);

    EXPECT_FALSE(gui->shouldSaveWindows(*a));
    panel->modifiedTabs = true; // a panel has no tabs to save
    EXPECT_FALSE(gui->shouldSaveWindows(*a));
    document->modifiedTabs = true;
    EXPECT_TRUE(gui->shouldSaveWindows(*a));
    EXPECT_FALSE(gui->shouldSaveWindows(*b));
    // The tabs still count as modified, but the window now belongs to a database opened read-only,
    // which is reason enough not to save.
    KBase2* readOnly = openDatabase("A.zrBase2", true);
    ASSERT_TRUE(readOnly);
    document->setKBase(readOnly);
    EXPECT_FALSE(gui->shouldSaveWindows(*readOnly));
}

TEST_F(ReloadQueueTest, ModifyingOneRecordReloadsItAtOnce)
{
    FakeWindow* w = window(Kind::Browser, a, "browser");
    // A null record is accepted and reloads nothing.
    gui->reloadImmediatelyAfterModificationOfRecord(*a, nullptr);
    EXPECT_TRUE(w->calls.isEmpty());
    gui->reloadImmediatelyAfterModificationOfRecord(*a, A);
    // The record is reloaded under code 12 but not selected.
    EXPECT_EQ(w->calls, QStringList({"reload 12 [A] []"}));
}

TEST_F(ReloadQueueTest, TheDatabaseIcon)
{
    EXPECT_EQ(KBase2GUI::iconName(), QStringLiteral("ZarpenBase2"));
    const varno::ImagePtr icon = KBase2GUI::iconWithSize(QSizeF(16, 16));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSizeF(16, 16));
}

// --- Through the database ------------------------------------------------------------------

class ShellServicesTest : public ReloadQueueTest {
protected:
    // Puts the real services between the database and gui, so that commits reach the queue the way
    // they do in the program. Preferences are built on the store and the services on both gui and
    // preferences, and they are shared only when complete.
    void SetUp() override
    {
        ReloadQueueTest::SetUp();
        store = std::make_unique<platform::UserDefaults>(path("Defaults.conf"));
        prefs = std::make_unique<ZaroPreferences>(*store);
        shell = std::make_unique<ShellServices>(*gui, *observer, registry, progress, *prefs);
        KBaseServices::setShared(shell.get());
    }
    // The shared pointer goes back to the services of the base before the shell is destroyed, and
    // the shell goes before the base frees the gui and observer it was built from.
    void TearDown() override
    {
        KBaseServices::setShared(&services);
        shell.reset();
        ReloadQueueTest::TearDown();
    }
    // No view: these tests need only the answers of the handler, not a panel.
    ZaroProgressHandler progress{nullptr, &clock};
    std::unique_ptr<platform::UserDefaults> store;
    std::unique_ptr<ZaroPreferences> prefs;
    std::unique_ptr<ShellServices> shell;
};

// Nothing here asks gui directly: unlockBrainAndCommit reports the operation and its records to
// the shared services, which queue them. The two moves merge into one entry under code 3, and the
// windows reload once.
TEST_F(ShellServicesTest, CommittedChangesReloadTheWindowsOnce)
{
    FakeWindow* w = window(Kind::Browser, a, "browser");
    a->lockBrain();
    a->unlockBrainAndCommit(true, KOperationMove, {A});
    a->lockBrain();
    a->unlockBrainAndCommit(true, KOperationMove, {B});
    a->lockBrain();
    a->unlockBrainAndCommit(true, KOperationAll, {C}); // never queued
    EXPECT_EQ(describe(gui->reloadQueue(*a)), QStringList({"3 [A,B]"}));
    clock.advance(1.0);
    EXPECT_EQ(w->calls, QStringList({"reload 3 [A,B] []"}));
}

// Both kinds of state kept per database have to go when it closes: the queue with its scheduled
// drain, tried on one database, and the lock count, tried on the other.
TEST_F(ShellServicesTest, ClosingADatabaseDropsItsQueueAndLock)
{
    FakeWindow* w = window(Kind::Browser, a, "browser");
    gui->lockGUI(*b);
    gui->reloadAfterOperation(*a, 3, {A}, 0.25);
    // The window lets go of the database before it is closed, so it does not go on pointing to it.
    w->setKBase(nullptr);
    a->invalidate();
    EXPECT_FALSE(gui->isDrainScheduled(*a));
    EXPECT_EQ(describe(gui->reloadQueue(*a)), QStringList({"none"}));
    clock.advance(1.0);
    EXPECT_TRUE(w->calls.isEmpty());
    b->invalidate();
    EXPECT_FALSE(gui->isGUILocked(*b));
}

TEST_F(ShellServicesTest, SettingsAndPanelsTheDatabaseReads)
{
    EXPECT_EQ(shell->numberOfArchivedBackups(), 2);
    prefs->setNumberOfBackups(6);
    // The answer is not the stored number itself: a preference of 6 gives 5.
    EXPECT_EQ(shell->numberOfArchivedBackups(), 5);
    store->setInteger(1, "DefaultDestination");
    // The stored choice is translated as well: 1 in the settings is answered as 2.
    EXPECT_EQ(shell->destinationMode(), 2);
    EXPECT_EQ(shell->sharedProgressHandler(), &progress);
    EXPECT_FALSE(shell->isProgressStarted());
    // Begun without showing a panel, and it counts as started all the same.
    progress.beginProgress("Importing", 2, true, false, true);
    EXPECT_TRUE(shell->isProgressStarted());
    progress.endProgress();
    EXPECT_EQ(shell->defaultTextAttributes(true).font().family(), QStringLiteral("Times"));
}

// The browser's items answer for themselves, so moving and grouping the
// items of a list act on the instance the item stands for.
TEST_F(ShellServicesTest, ItemsOfAListMoveAndGroupTheInstanceTheyShow)
{
    KRecord* left = makeGroup(*a);
    KRecord* right = makeGroup(*a);
    KRecord* target = makeGroup(*a);
    left->setTitle(QStringLiteral("Left"));
    right->setTitle(QStringLiteral("Right"));
    target->setTitle(QStringLiteral("Target"));
    for (KRecord* group : {left, right, target}) ASSERT_TRUE(addChild(a->rootGroup(), group));
    // A replicant listed in both groups; the right group shows it second.
    ASSERT_TRUE(addChild(left, A));
    ASSERT_TRUE(addChild(right, B));
    ASSERT_TRUE(addChild(right, A));

    // An item made for the right group, so its children stand for the instances in that group, not
    // for the records as such.
    ManagerItem rightItem(right, nullptr);
    ASSERT_EQ(rightItem.numberOfChildren(), 2);
    QList<ManagerItem*> items;
    for (int i = 0; i < 2; ++i) items << static_cast<ManagerItem*>(rightItem.childAtIndex(i));
    // Found by its record instead of its index, so the test does not depend on the order in which
    // the items are listed.
    ManagerItem* replicant = items[0]->record() == A ? items[0] : items[1];

    // A alone would not tell which of its two parents is meant. The place names the parent, its
    // table and the position, and the row at that position has to be A again.
    const std::optional<KBaseServices::ItemPlace> place = shell->placeOfItem(replicant);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->record, A);
    EXPECT_EQ(place->parentRecord, right);
    EXPECT_EQ(place->parentTable, right->childTable());
    EXPECT_EQ(place->parentTable->rowAtPos(place->position), A);
    EXPECT_EQ(shell->recordOfItem(replicant), A);
    // A null item has neither a record nor a place, and asking is allowed.
    EXPECT_EQ(shell->recordOfItem(nullptr), nullptr);
    EXPECT_FALSE(shell->placeOfItem(nullptr));
    EXPECT_EQ(shell->recordsOfItems(items).size(), 2);

    // Moving the right group's instance leaves the left one where it is.
    ASSERT_TRUE(a->moveItems({replicant}, target, 2147483647u));
    // A was in left and right. Only the membership the item stood for has moved, so the parents
    // are now left and target.
    QList<KRecord*> parents = A->parentContainers();
    EXPECT_TRUE(parents.contains(left));
    EXPECT_TRUE(parents.contains(target));
    EXPECT_FALSE(parents.contains(right));

    // Grouping items puts their records into one new group.
    ManagerItem rootItem(a->rootGroup(), nullptr);
    QList<ManagerItem*> groupItems;
    for (int i = 0; i < rootItem.numberOfChildren(); ++i) {
        auto* item = static_cast<ManagerItem*>(rootItem.childAtIndex(i));
        // Picks the one item that shows C among everything in the root group.
        if (item->record() == C) groupItems << item;
    }
    ASSERT_EQ(groupItems.size(), 1);
    KRecord* made = a->groupItems(groupItems, a->rootGroup());
    ASSERT_NE(made, nullptr);
    // Grouping moves the record: the new group is added to its parents and the root group is taken
    // away, so C does not end up as a replicant in both.
    EXPECT_TRUE(C->parentContainers().contains(made));
    EXPECT_FALSE(C->parentContainers().contains(a->rootGroup()));
}

} // namespace
