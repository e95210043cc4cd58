// The tab window: its tab list, the tab bar that shows only with several
// tabs, tab switching, sheets and saved frames.

#include "platform/UserDefaults.h"
#include "platform/gui/Sheets.h"
#include "platform/gui/Tab.h"
#include "platform/gui/TabView.h"
#include "platform/gui/TabWindow.h"
#include "platform/gui/WindowSettings.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>
#include <gtest/gtest.h>

namespace {

// Drives a window of tabs through its calls, key presses and alert sheets, and checks the tab
// list, the tab view and the window size that result. Two small subclasses take the program's
// part: a tab that holds a text editor and counts the calls it gets, and a window that opens with
// one tab and records the selections it is told of. The fixture makes a new 500 by 400 window for
// each test and leaves it hidden, so tests that need focus, sheets or a real layout show it
// themselves. Saved frames outlive a window, so tests of a missing frame first remove the entry.
class TextTab : public Tab {
    Q_OBJECT
public:
    using Tab::Tab;
    int selections = 0;
    int fullScreenSetUps = 0;
    void didSelectTab() override { ++selections; }
    // Q_INVOKABLE enters the method in the meta-object, so that it can be called by its name as a
    // string, as TabsPerformASelectorTogether does.
    Q_INVOKABLE void setFullScreenView() { ++fullScreenSetUps; }
    // Fills the tab's item with an editor, which later tests cast back to QTextEdit, and takes the
    // title from the text.
    void show(const QString& text)
    {
        auto* edit = new QTextEdit;
        edit->setPlainText(text);
        tabViewItem()->setView(edit);
        // A shorter text is kept whole: "First document" has 14 characters and becomes the title
        // as it is.
        setTitle(text.left(20));
    }
};

class DocumentWindow : public TabWindow {
    Q_OBJECT
public:
    // The tab view has to be handed to setTabView() before newTab(), because newTab() passes
    // tabView() to the tab it creates.
    DocumentWindow()
    {
        auto* tabs = new TabView;
        tabs->setAppearance(1);
        setCentralWidget(tabs);
        setTabView(tabs);
        newTab(QStringLiteral("First document"));
    }
    // Gives the tab its content and title before adding it to the window. The returned pointer is
    // for looking only: once the tab is removed from the window, it is deleted at the next
    // deferred delete.
    TextTab* newTab(const QString& text)
    {
        auto* tab = new TextTab(tabView());
        tab->show(text);
        addTab(tab);
        return tab;
    }
    QList<Tab*> selected;
    // Records the tab, then calls the base class, so that the override adds to the window's own
    // handling and does not replace it.
    void didSelectTab(Tab* tab) override
    {
        selected << tab;
        TabWindow::didSelectTab(tab);
    }
};

class TabWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<DocumentWindow>();
        window->resize(500, 400);
    }
    std::unique_ptr<DocumentWindow> window;
};

TEST_F(TabWindowTest, TheTabBarShowsOnlyWithMoreThanOneTab)
{
    EXPECT_EQ(window->tabs().size(), 1);
    EXPECT_FALSE(window->hasTabs());
    EXPECT_EQ(window->tabView()->tabViewType(), TabView::NoTabsNoBorder);
    // The window is never shown in this test, so isVisible() would be false in any case.
    // isVisibleTo() tells whether the bar would appear if the window did.
    EXPECT_FALSE(window->tabView()->tabBar()->isVisibleTo(window.get()));

    TextTab* second = window->newTab(QStringLiteral("Second document"));
    EXPECT_TRUE(window->hasTabs());
    EXPECT_EQ(window->tabView()->tabViewType(), TabView::TopTabsBezelBorder);
    EXPECT_TRUE(window->tabView()->tabBar()->isVisibleTo(window.get()));

    // Going back to one tab has to undo both changes, the type of the tab view and the visible
    // bar.
    EXPECT_TRUE(window->removeTab(second));
    EXPECT_EQ(window->tabs().size(), 1);
    EXPECT_EQ(window->tabView()->tabViewType(), TabView::NoTabsNoBorder);
    EXPECT_FALSE(window->tabView()->tabBar()->isVisibleTo(window.get()));
}

TEST_F(TabWindowTest, TheLastTabAndForeignTabsAreKept)
{
    Tab* only = window->tabs().first();
    EXPECT_FALSE(window->removeTab(only));
    EXPECT_FALSE(window->removeTab(nullptr));
    DocumentWindow other;
    EXPECT_FALSE(window->removeTab(other.tabs().first()));
    EXPECT_EQ(window->tabs().size(), 1);
    // A refused removal must not have closed the tab on the way.
    EXPECT_FALSE(only->isClosed());
}

TEST_F(TabWindowTest, ARemovedTabIsClosedAndLeavesTheView)
{
    TextTab* second = window->newTab(QStringLiteral("Second"));
    // Turns null when the tab is deleted, which a plain pointer could not show.
    QPointer<Tab> guard(second);
    EXPECT_TRUE(window->removeTab(second));
    EXPECT_TRUE(second->isClosed());
    EXPECT_EQ(window->tabView()->count(), 1);
    EXPECT_EQ(second->tabView(), nullptr);
    // The removed tab is still alive for the checks above and is deleted through a deferred
    // delete. No event loop runs here, so those events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(TabWindowTest, NextAndPreviousGoAroundTheEnds)
{
    window->newTab(QStringLiteral("Second"));
    window->newTab(QStringLiteral("Third"));
    const QList<Tab*>& tabs = window->tabs();
    // Starts at the last of three tabs: next goes from 2 round to 0, previous from 0 back to 2,
    // and previous again to 1.
    window->selectTab(tabs[2]);
    window->nextTab();
    EXPECT_EQ(window->selectedTab(), tabs[0]);
    window->previousTab();
    EXPECT_EQ(window->selectedTab(), tabs[2]);
    window->previousTab();
    EXPECT_EQ(window->selectedTab(), tabs[1]);
    // The framework tells the subclass and the tab.
    EXPECT_EQ(window->selected.last(), tabs[1]);
    // At least one and not an exact count, which leaves open whether adding the tab had already
    // selected it.
    EXPECT_GE(static_cast<TextTab*>(tabs[1])->selections, 1);
    EXPECT_TRUE(tabs[1]->isSelected());
    EXPECT_FALSE(tabs[2]->isSelected());
}

TEST_F(TabWindowTest, TabKeysSwitchTabsBeforeTheFocusedViewSeesThem)
{
    window->newTab(QStringLiteral("Second"));
    window->show();
    QApplication::setActiveWindow(window.get());
    // Focus and key handling depend on an active window, so without one the rest of the test would
    // mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QList<Tab*>& tabs = window->tabs();
    window->selectTab(tabs[0]);
    auto* edit = static_cast<QTextEdit*>(tabs[0]->tabViewItem()->view());
    edit->setFocus();
    // Sent to the focused editor itself, so the window has to take the key before the editor can
    // act on it.
    QTest::keyClick(edit, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(window->selectedTab(), tabs[1]);
    QTest::keyClick(window->tabView(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(window->selectedTab(), tabs[0]);
    // The digit counts from one and the list from zero: Alt+2 selects tabs[1].
    QTest::keyClick(window->tabView(), Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(window->selectedTab(), tabs[1]);
    // A plain key is the view's.
    auto* second = static_cast<QTextEdit*>(tabs[1]->tabViewItem()->view());
    second->setFocus();
    QTest::keyClick(second, Qt::Key_X);
    EXPECT_TRUE(second->toPlainText().contains(QLatin1Char('x')));
    EXPECT_EQ(window->selectedTab(), tabs[1]);
}

TEST_F(TabWindowTest, NextTabIsValidatedByTheNumberOfTabs)
{
    platform::ActionItem item(QStringLiteral("Next Tab"), QStringLiteral("nextTab:"));
    // With a single tab there is no other to go to, so the item must be disabled.
    EXPECT_FALSE(window->validateMenuItem(&item));
    window->newTab(QStringLiteral("Second"));
    EXPECT_TRUE(window->validateMenuItem(&item));
}

TEST_F(TabWindowTest, TabsShowTitleProgressAndError)
{
    Tab* tab = window->tabs().first();
    tab->setTitle(QStringLiteral("Annual report"));
    EXPECT_EQ(window->tabView()->tabText(0), QStringLiteral("Annual report"));
    // 1.0 is the value of a tab at rest: it holds before any progress is set and again after a
    // reset.
    EXPECT_EQ(tab->progressValue(), 1.0);
    tab->setProgressValue(0.4);
    EXPECT_DOUBLE_EQ(tab->progressValue(), 0.4);
    EXPECT_FALSE(window->tabView()->tabIcon(0).isNull());
    // A value above the range is brought down to its end, so 7 reads back as 1.0.
    tab->setProgressValue(7);
    EXPECT_EQ(tab->progressValue(), 1.0);
    tab->setProgressValue(0.5);
    tab->resetProgressValue();
    EXPECT_EQ(tab->progressValue(), 1.0);
    tab->setError(QStringLiteral("The server could not be found."));
    EXPECT_EQ(window->tabView()->tabToolTip(0), QStringLiteral("The server could not be found."));
    // Clearing the error has to bring the title back as the tool tip.
    tab->setError(QString());
    EXPECT_EQ(window->tabView()->tabToolTip(0), QStringLiteral("Annual report"));
}

TEST_F(TabWindowTest, TabsPerformASelectorTogether)
{
    window->newTab(QStringLiteral("Second"));
    // The answer is the number of tabs that had the method. An unknown name gives 0 and is no
    // failure.
    EXPECT_EQ(window->tabView()->makeTabsPerformSelector(QStringLiteral("setFullScreenView")), 2);
    for (Tab* tab : window->tabs())
        EXPECT_EQ(static_cast<TextTab*>(tab)->fullScreenSetUps, 1);
    EXPECT_EQ(window->tabView()->makeTabsPerformSelector(QStringLiteral("noSuchSelector")), 0);
}

TEST_F(TabWindowTest, TheContentRectIsThePagesArea)
{
    window->show();
    QApplication::processEvents();
    // Kept by value, so that it still holds the old area when the second tab has changed the
    // layout.
    const QRect content = window->tabView()->contentRect();
    EXPECT_GT(content.width(), 300);
    EXPECT_TRUE(window->tabView()->rect().contains(content));
    window->newTab(QStringLiteral("Second"));
    QApplication::processEvents();
    // The tab bar takes room above the pages.
    EXPECT_LT(window->tabView()->contentRect().height(), content.height());
}

TEST_F(TabWindowTest, ASheetIsSeenAndClosingItRunsTheCompletionAsCancel)
{
    window->show();
    // A start value that is not the expected answer, so a completion that never ran would be
    // noticed.
    int code = 99;
    platform::beginAlertSheet(window.get(), {QStringLiteral("Revert?"), QStringLiteral("Changes go."),
                                             QStringLiteral("Revert"), QStringLiteral("Cancel"),
                                             QString(), platform::AlertRequest::Warning},
                              [&](int c) { code = c; });
    EXPECT_TRUE(window->hasSheet());
    // The completion has to run before this call returns, as the code is compared without
    // processing events first.
    window->closeSheet();
    EXPECT_EQ(code, platform::AlertAlternateReturn);
    // The sheet goes away through a deferred delete, so the window is asked about it after those
    // events are sent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->hasSheet());
}

TEST_F(TabWindowTest, TheDefaultButtonOfAnAlertAnswersOne)
{
    window->show();
    int code = 99;
    platform::beginAlertSheet(window.get(), {QStringLiteral("Convert document to plain text?"),
                                             QString(), QStringLiteral("OK"),
                                             QStringLiteral("Cancel"), QString(),
                                             platform::AlertRequest::Warning},
                              [&](int c) { code = c; });
    auto* box = window->findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    box->defaultButton()->click();
    EXPECT_EQ(code, platform::AlertDefaultReturn);
}

TEST_F(TabWindowTest, ASavedFrameIsRestoredWhenTheWindowIsMadeAgain)
{
    const QString name = QStringLiteral("ContentWindow-Zaro 2-0");
    // An earlier run may have left the entry in the user defaults, and the next checks need it
    // absent.
    TabWindow::removeFrameUsingName(name);
    EXPECT_FALSE(TabWindow::existsSavedFrameWithName(name));
    // False means that nothing was restored, and the default size of 748 by 520 is applied
    // instead.
    EXPECT_FALSE(window->setFrameAutosaveName(name, QSizeF(748, 520)));
    EXPECT_EQ(window->size(), QSize(748, 520));
    window->show();
    window->resize(610, 430);
    window->close();
    EXPECT_TRUE(TabWindow::existsSavedFrameWithName(name));

    DocumentWindow again;
    // Now the saved frame wins: the window gets 610 by 430 and the default size passed here is
    // ignored.
    EXPECT_TRUE(again.setFrameAutosaveName(name, QSizeF(748, 520)));
    EXPECT_EQ(again.size(), QSize(610, 430));
}

TEST_F(TabWindowTest, ADamagedSavedFrameFallsBackToTheDefaultSize)
{
    const QString name = QStringLiteral("Broken-frame");
    // Writes the bytes straight under the key the window will read, so the entry exists but holds
    // no usable geometry.
    platform::UserDefaults::standardUserDefaults().setObject(QByteArray("garbage"),
                                                             platform::geometryKey(name));
    zarotest::LogCapture log;
    EXPECT_FALSE(window->setFrameAutosaveName(name, QSizeF(400, 300)));
    EXPECT_EQ(window->size(), QSize(400, 300));
    EXPECT_TRUE(log.contains(QStringLiteral("damaged")));
}

TEST_F(TabWindowTest, RenamingTheAutosaveEntryRestoresNothing)
{
    const QString name = QStringLiteral("Renamed-frame");
    TabWindow::removeFrameUsingName(name);
    window->resize(333, 222);
    // Takes no default size: the window keeps its 333 by 222, and an entry under the new name is
    // written at once.
    window->updateFrameAutosaveName(name);
    EXPECT_EQ(window->frameAutosaveName(), name);
    EXPECT_EQ(window->size(), QSize(333, 222));
    EXPECT_TRUE(TabWindow::existsSavedFrameWithName(name));
}

TEST_F(TabWindowTest, ARelativeDefaultSizeIsAPartOfTheScreen)
{
    TabWindow::removeFrameUsingName(QStringLiteral("Relative"));
    // Both factors are parts of the available screen area: 1920 by 1080 would give 960 by 540. The
    // tolerance of 1 below covers the rounding of odd sizes.
    window->setFrameAutosaveNameRelative(QStringLiteral("Relative"), QSizeF(0.5, 0.5));
    const QRect area = window->screen()->availableGeometry();
    EXPECT_NEAR(window->width(), area.width() / 2, 1);
    EXPECT_NEAR(window->height(), area.height() / 2, 1);
}

TEST_F(TabWindowTest, FullScreenChangesAreReported)
{
    window->registerFullScreenObservers();
    QSignalSpy changes(window.get(), &TabWindow::fullScreenChanged);
    window->show();
    window->setFullScreen(true);
    QApplication::processEvents();
    window->setFullScreen(false);
    QApplication::processEvents();
    // Exactly two, so showing the window must not count as a change. It is fatal because the next
    // lines index into the list.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes[0].at(0).toBool());
    EXPECT_FALSE(changes[1].at(0).toBool());
}

} // namespace

#include "TabWindowTest.moc"
