// The launch, the workspace and the quit with the program's own windows.

#include "tests/shell/ShellFixtures.h"

#include "Zaro/app/shell/KBase2Workspace.h"
#include "Zaro/app/shell/WindowKinds.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/searchui/SearchWindow.h"
#include "platform/gui/TextFinder.h"

#include <QtWidgets/QPushButton>
#include "platform/gui/Keys.h"
#include "tests/support/TestImages.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace {

class RealWindowsTest : public shelltest::RealWindowsShellTest {
protected:
    static QList<ContentsBrowser*> browsers()
    {
        QList<ContentsBrowser*> result;
        for (QWidget* w : WindowRegistry::shared().windows())
            if (auto* b = qobject_cast<ContentsBrowser*>(w); b && !b->isWindowClosed()) result << b;
        return result;
    }
};

TEST_F(RealWindowsTest, TheFirstStartShowsTheRootGroupAndTheNextRestoresTheWindows)
{
    delegate->applicationDidFinishLaunching();
    KBase2* kbase = delegate->defaultKBase();
    ASSERT_TRUE(kbase);
    ASSERT_EQ(browsers().size(), 1);
    ContentsBrowser* first = browsers()[0];
    EXPECT_EQ(first->record(), kbase->rootGroup());
    EXPECT_TRUE(first->isVisible());

    // A second browser on a group of its own.
    KRecord* group = kbase->createGroupNamed("Letters", {}, {}, kbase->rootGroup());
    ASSERT_TRUE(group);
    KBase2::CreateOptions note;
    note.name = "To the council";
    note.type = PlainTextType;
    note.text = "Dear members of the council";
    note.group = group;
    ASSERT_TRUE(kbase->createTextOfType(note));
    ASSERT_TRUE(delegate->openRecord(group));
    ASSERT_EQ(browsers().size(), 2);
    QApplication::processEvents();
    first->resize(900, 640);
    zarotest::keepScreenshot("shell-browser", browsers()[1]->grab().toImage());

    const QVariantMap workspace = KBase2Workspace::workspace(*delegate);
    const QVariantList entries =
        workspace.value("states").toMap().value(kbase->rootGroup()->UUID()).toMap().value("windows").toList();
    ASSERT_EQ(entries.size(), 2);

    // Quit: the windows close, the databases with them.
    QSignalSpy terminated(delegate.get(), &ZaroDelegate::terminated);
    delegate->applicationShouldTerminate(qApp);
    ASSERT_TRUE(terminated.wait(3000));
    EXPECT_TRUE(browsers().isEmpty());
    EXPECT_EQ(KBase2::numberOfKBases(), 0);

    // The next start brings both back.
    delegate = std::make_unique<ZaroDelegate>(*preferences);
    registerWindowKinds(*delegate);
    delegate->applicationDidFinishLaunching();
    QList<ContentsBrowser*> again = browsers();
    ASSERT_EQ(again.size(), 2);
    QStringList titles;
    for (ContentsBrowser* b : again) titles << b->record()->title();
    titles.sort();
    QStringList expected{"Letters", delegate->defaultKBase()->rootGroup()->title()};
    expected.sort();
    EXPECT_EQ(titles, expected);
}

TEST_F(RealWindowsTest, TheSearchWindowComesToTheFrontOrIsMade)
{
    delegate->applicationDidFinishLaunching();
    KBase2* kbase = delegate->defaultKBase();
    ASSERT_TRUE(kbase);
    KBase2::CreateOptions note;
    note.name = "Harbour log";
    note.type = PlainTextType;
    note.text = "Ships came in with the tide";
    note.group = kbase->rootGroup();
    ASSERT_TRUE(kbase->createTextOfType(note));

    // A null string has nothing to search for.
    const quint64 beeps = platform::beepCount();
    EXPECT_EQ(delegate->orderFrontSearchPanelWithString(QString(), true), nullptr);
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    EXPECT_EQ(delegate->frontMostSearchWindow(), nullptr);

    // The first one is made, with its frame kept under its own key; the
    // next string goes into it instead of a new window.
    QPointer<SearchWindow> first = delegate->orderFrontSearchPanelWithString("ships", true);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->searchString(), "ships");
    EXPECT_FALSE(first->frameAutosaveName().isEmpty());
    EXPECT_FALSE(delegate->controllers().contains(first.data()));
    EXPECT_EQ(delegate->orderFrontSearchPanelWithString("tide", false), first.data());
    EXPECT_EQ(first->searchString(), "tide");
    first->search(first->searchBtn());
    ASSERT_EQ(first->numberOfResults(), 1);
    first->resize(748, 520);
    zarotest::keepScreenshot("shell-search-window", first->grab().toImage());

    // The menu command always makes a new window with the last search string.
    TextFinder::sharedTextFinder()->setFindString("harbour");
    delegate->orderFrontSearchPanel(nullptr);
    QPointer<SearchWindow> second = delegate->frontMostSearchWindow();
    ASSERT_TRUE(second);
    EXPECT_NE(second.data(), first.data());
    EXPECT_EQ(second->searchString(), "harbour");

    // The search window's double click reaches the delegate and opens the record.
    ASSERT_TRUE(SearchWindowDelegate::shared());
    first->selectDocumentAtRow(0);
    const qsizetype before = delegate->controllers().size();
    SearchWindowDelegate::shared()->doubleClickOpen(first->resultsView());
    EXPECT_EQ(delegate->controllers().size(), before + 1);

    // A closed search window goes.
    second->close();
    QTRY_VERIFY(!second);
}

} // namespace
