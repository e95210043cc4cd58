// The window registry and the selection observer over fake windows.

#include "Zaro/gui/SelectionObserver.h"
#include "Zaro/gui/WindowRegistry.h"
#include "platform/NotificationCenter.h"
#include "tests/app/FakeWindows.h"
#include "tests/database/DatabaseTestSupport.h"

#include <QtCore/QFile>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTableView>

namespace {

using apptest::FakeHierarchyPanel;
using apptest::FakeHistoryPanel;
using apptest::FakeSelectionPanel;
using apptest::FakeWindow;
using Kind = KBaseWindow::Kind;

// Shared by the registry and observer tests: two open databases, an empty registry, and a list
// that owns the test windows.
class WindowRegistryTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        a = openDatabase("A.zrBase2");
        b = openDatabase("B.zrBase2");
        ASSERT_TRUE(a && b);
    }
    // Takes ownership of window and hands the same pointer back for use in the test. The object
    // name matters later: the fake panels log it, as in "update first".
    FakeWindow* add(FakeWindow* window, const QString& name)
    {
        window->setObjectName(name);
        owned.emplace_back(window);
        registry.addWindow(window);
        return window;
    }
    WindowRegistry registry;
    KBase2* a = nullptr;
    KBase2* b = nullptr;
    // Declared after registry and so destroyed before it: the windows go while the registry that
    // tracks them still exists.
    std::vector<std::unique_ptr<QWidget>> owned;
};

// Five windows are registered, but only Document and Browser ones count for a database. Database a
// has three windows and counts 2, because its hierarchy panel is left out; the plain widget has no
// database and counts nowhere.
TEST_F(WindowRegistryTest, CountsOnlyTabWindowsOfTheDatabase)
{
    add(new FakeWindow(Kind::Document, a), "doc A");
    add(new FakeWindow(Kind::Browser, a), "browser A");
    add(new FakeHierarchyPanel(a), "groups A");
    add(new FakeWindow(Kind::Browser, b), "browser B");
    auto* plain = new QWidget;
    owned.emplace_back(plain);
    registry.addWindow(plain);
    EXPECT_EQ(registry.numberOfZaroWindowsForKBase(a), 2);
    EXPECT_EQ(registry.numberOfZaroWindowsForKBase(b), 1);
    EXPECT_EQ(registry.numberOfZaroWindowsForKBase(nullptr), 0);
    EXPECT_EQ(registry.windows().size(), 5);
    // A destroyed window leaves the list.
    owned.erase(owned.begin());
    EXPECT_EQ(registry.numberOfZaroWindowsForKBase(a), 1);
    EXPECT_EQ(registry.windows().size(), 4);
}

// A lookup needs both the database and the class to match, and answers null otherwise. kbase() and
// panelForKBase() take the same two values in opposite order.
TEST_F(WindowRegistryTest, ExactClassLookup)
{
    FakeWindow* history = add(new FakeHistoryPanel(a), "history A");
    EXPECT_EQ(registry.kbase(a, &FakeHierarchyPanel::staticMetaObject), nullptr);
    EXPECT_EQ(registry.kbase(a, &FakeHistoryPanel::staticMetaObject), history);
    EXPECT_EQ(registry.panelForKBase(&FakeHistoryPanel::staticMetaObject, b), nullptr);
    FakeWindow* groups = add(new FakeHierarchyPanel(a), "groups A");
    EXPECT_EQ(registry.panelForKBase(&FakeHierarchyPanel::staticMetaObject, a), groups);
    EXPECT_EQ(registry.kbase(a, nullptr), nullptr);
}

TEST_F(WindowRegistryTest, ActivationMakesTheMainWindowAndClosingAnnouncesIt)
{
    FakeWindow* first = add(new FakeWindow(Kind::Browser, a), "first");
    FakeWindow* second = add(new FakeWindow(Kind::Document, a), "second");
    auto* panel = new QWidget(nullptr, Qt::Tool);
    owned.emplace_back(panel);
    registry.addWindow(panel);
    QSignalSpy main(&registry, &WindowRegistry::windowBecameMain);
    QSignalSpy closing(&registry, &WindowRegistry::windowClosing);

    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers the event before it returns, so the registry can be checked at once and
    // no real focus change is needed.
    QApplication::sendEvent(first, &activate);
    EXPECT_EQ(registry.mainWindow(), first);
    QApplication::sendEvent(panel, &activate); // a tool panel does not become main
    EXPECT_EQ(registry.mainWindow(), first);
    QApplication::sendEvent(second, &activate);
    EXPECT_EQ(registry.mainWindow(), second);
    // Two signals for three activations: the tool panel raised none.
    EXPECT_EQ(main.count(), 2);

    int posts = 0;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, kWindowWillCloseNotification, second,
        [&](const platform::Notification&) { ++posts; });
    second->show();
    EXPECT_TRUE(second->close());
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(posts, 1);
    // The registry does not fall back to first, although that window is still registered and was
    // main before.
    EXPECT_EQ(registry.mainWindow(), nullptr);
}

TEST_F(WindowRegistryTest, DocumentURLsOfTheSelectionWithFiles)
{
    KRecord* withFile = makeRecord(*a);
    KRecord* withoutFile = makeRecord(*a);
    const QString file = writeFixture("Minutes.txt", "minutes");
    withFile->setPath(file);
    withoutFile->setPath(path("gone.txt"));
    FakeWindow* window = add(new FakeWindow(Kind::Browser, a), "browser");
    // The record without a file comes first, so a lookup that gave up at the first missing file
    // would return nothing and fail here.
    window->selected = {withoutFile, withFile};
    const QList<QUrl> urls = WindowRegistry::documentURLs(window);
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls[0].toLocalFile(), file);
    auto* plain = new QWidget;
    owned.emplace_back(plain);
    EXPECT_TRUE(WindowRegistry::documentURLs(plain).isEmpty());
}

// --- The selection observer ---------------------------------------------------------------

class SelectionObserverTest : public WindowRegistryTest {
protected:
    void SetUp() override
    {
        WindowRegistryTest::SetUp();
        observer = std::make_unique<SelectionObserver>(registry);
        observer->setInfoPanel(&info);
        observer->setPropertiesPanel(&properties);
    }
    // The observer goes first, while the registry, windows and panels it was given are still
    // alive. Members are only destroyed after TearDown.
    void TearDown() override
    {
        observer.reset();
        WindowRegistryTest::TearDown();
    }
    // Goes through the registry: it makes an ordinary window main on this event, and the observer
    // reacts to that change.
    void activate(QWidget* w)
    {
        QEvent e(QEvent::WindowActivate);
        QApplication::sendEvent(w, &e);
    }
    FakeSelectionPanel info;
    FakeSelectionPanel properties;
    std::unique_ptr<SelectionObserver> observer;
};

TEST_F(SelectionObserverTest, FollowsTheMainWindowAndItsSelection)
{
    FakeWindow* first = add(new FakeWindow(Kind::Browser, a), "first");
    FakeWindow* second = add(new FakeWindow(Kind::Browser, b), "second");
    activate(first);
    EXPECT_EQ(observer->window(), first);
    EXPECT_EQ(info.calls, QStringList({"update first"}));
    EXPECT_EQ(properties.calls, QStringList({"update first"}));

    // A selection in a table of another window is not followed.
    auto* table = new QTableView(second);
    auto* own = new QTableView(first);
    info.calls.clear();
    platform::NotificationCenter::defaultCenter().postNotificationName(
        "NSTableViewSelectionDidChangeNotification", table);
    EXPECT_TRUE(info.calls.isEmpty());
    // Each of the five names must cause one update when posted for a table in the followed window,
    // hence five calls.
    for (const char* name : {"NSTableViewSelectionDidChangeNotification",
                             "NSOutlineViewSelectionDidChangeNotification",
                             "TableViewClickedNotification", "OutlineViewClickedNotification",
                             "ContentSelectionDidChangeNotification"})
        platform::NotificationCenter::defaultCenter().postNotificationName(name, own);
    EXPECT_EQ(info.calls.size(), 5);
    EXPECT_EQ(info.calls.last(), QStringLiteral("update first"));

    // Closing the tracked window updates with nothing.
    info.calls.clear();
    first->show();
    first->close();
    EXPECT_EQ(observer->window(), nullptr);
    EXPECT_EQ(info.calls, QStringList({"update null"}));
    // Closing another window changes nothing.
    activate(second);
    info.calls.clear();
    first->close();
    EXPECT_TRUE(info.calls.isEmpty());
}

// Being main and being followed are separate: plain becomes the main window but carries no
// database, so the observer keeps null and the panels hear nothing.
TEST_F(SelectionObserverTest, WindowsThatShowNoDatabaseAreNotFollowed)
{
    auto* plain = new QWidget;
    plain->setObjectName("plain");
    owned.emplace_back(plain);
    registry.addWindow(plain);
    activate(plain);
    EXPECT_EQ(registry.mainWindow(), plain);
    EXPECT_EQ(observer->window(), nullptr);
    EXPECT_TRUE(info.calls.isEmpty());
}

// The refresh is tied to the count reaching zero. Two locks and one unlock leave 1 and no call;
// the second unlock reaches 0 and updates each panel once, with null as no window is active; the
// third goes to -1 and adds nothing.
TEST_F(SelectionObserverTest, TheLastUnlockRefreshesOnce)
{
    observer->lock();
    observer->lock();
    observer->unlock();
    EXPECT_TRUE(info.calls.isEmpty());
    observer->unlock();
    EXPECT_EQ(info.calls, QStringList({"update null"}));
    EXPECT_EQ(properties.calls, QStringList({"update null"}));
    observer->unlock(); // one too many: -1
    EXPECT_EQ(observer->lockCount(), -1);
    EXPECT_EQ(info.calls.size(), 1);
}

// A nested update must not recurse. The observer tells both panels to invalidate instead, and then
// the outer update goes on to the properties panel.
TEST_F(SelectionObserverTest, AnUpdateFromInsideAnUpdateClearsThePanels)
{
    FakeWindow* window = add(new FakeWindow(Kind::Browser, a), "browser");
    activate(window);
    info.calls.clear();
    properties.calls.clear();
    // The info panel changes a selection of the main window as it refreshes.
    auto* table = new QTableView(window);
    int depth = 0;
    info.onUpdate = [&] {
        // Leaves the callback before it posts again, so a recursing observer ends in a failed test
        // at depth 3 instead of a stack overflow.
        ASSERT_LT(++depth, 3) << "the update recursed";
        platform::NotificationCenter::defaultCenter().postNotificationName(
            "NSTableViewSelectionDidChangeNotification", table);
    };
    observer->update(window);
    EXPECT_EQ(info.calls, QStringList({"update browser", "invalidate"}));
    // The info panel is updated first, so the nested invalidate reaches properties before its own
    // update; for info the order is the reverse.
    EXPECT_EQ(properties.calls, QStringList({"invalidate", "update browser"}));
    EXPECT_EQ(depth, 1);
}

} // namespace
