// Document windows of the program: a closed one is deleted and forgotten, a new
// note takes the keys.

#include "tests/shell/ShellFixtures.h"

#include "Zaro/app/shell/WindowKinds.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/windows/ContentWindow.h"
#include "platform/gui/ActionRouter.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

namespace {

using ProgramDocumentWindowsTest = shelltest::RealWindowsShellTest;

// Opens real document and browser windows through the delegate, finds them in the window registry
// and closes them again. Launching comes first in each test, because the default database is asked
// for right after it. A QPointer watches each window whose deletion is checked, and the deferred
// deletes are delivered by hand before it is expected to be null. The last test types into new
// notes to show that their text view really has the focus.
TEST_F(ProgramDocumentWindowsTest, AClosedWindowIsDeletedAndForgotten)
{
    delegate->applicationDidFinishLaunching();
    KBase2* kbase = delegate->defaultKBase();
    ASSERT_TRUE(kbase);
    KBase2::CreateOptions note;
    note.name = "Heron";
    note.type = PlainTextType;
    note.text = "Grey heron.";
    note.group = kbase->rootGroup();
    KRecord* record = kbase->createTextOfType(note);
    ASSERT_TRUE(record);
    // The same record is opened again in each round, so a closed window that was still remembered
    // would show up on the next opening.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(delegate->openRecord(record));
        QPointer<ContentWindow> window;
        for (QWidget* w : WindowRegistry::shared().windows())
            if (auto* c = qobject_cast<ContentWindow*>(w)) window = c;
        ASSERT_FALSE(window.isNull());
        window->close();
        // processEvents alone does not deliver deferred deletes, so they are sent explicitly;
        // without this the window would still exist at the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_TRUE(window.isNull()) << "round " << round;
        int contentWindows = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ContentWindow*>(w)) ++contentWindows;
        EXPECT_EQ(contentWindows, 0);
        // The delegate keeps a list of its own, which has to drop the window as well.
        for (ZaroWindow* w : delegate->controllers())
            EXPECT_EQ(qobject_cast<ContentWindow*>(w), nullptr);
    }
}

TEST_F(ProgramDocumentWindowsTest, AClosedBrowserIsDeleted)
{
    delegate->applicationDidFinishLaunching();
    KBase2* kbase = delegate->defaultKBase();
    ASSERT_TRUE(kbase);
    KRecord* group = kbase->createGroupNamed("Letters", {}, {}, kbase->rootGroup());
    ASSERT_TRUE(delegate->openRecord(group));
    QPointer<ContentsBrowser> window;
    // Other browsers may be registered after the launch, so the window is matched by the group it
    // shows.
    for (QWidget* w : WindowRegistry::shared().windows())
        if (auto* c = qobject_cast<ContentsBrowser*>(w); c && c->record() == group) window = c;
    ASSERT_FALSE(window.isNull());
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_TRUE(window.isNull());
}

TEST_F(ProgramDocumentWindowsTest, ANewNoteTakesTheKeysInItsTextView)
{
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(delegate->defaultKBase());
    // Without a browser in front the note opens in a window of its own.
    for (QWidget* w : WindowRegistry::shared().windows())
        if (auto* browser = qobject_cast<ContentsBrowser*>(w)) browser->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int type : {PlainTextType, RTFType}) {
        SCOPED_TRACE(type);
        // Stands in for a menu entry: newContent receives the item as its sender, and the item
        // carries the type of note to make.
        platform::ActionItem item("New", "newContent:", nullptr, type);
        delegate->newContent(&item);
        ContentWindow* window = nullptr;
        // A window closed in the earlier round could still be registered, so closed ones are
        // passed over.
        for (QWidget* w : WindowRegistry::shared().windows())
            if (auto* c = qobject_cast<ContentWindow*>(w); c && !c->isWindowClosed()) window = c;
        ASSERT_NE(window, nullptr) << "the note opens in a window of its own";
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_NE(window->textView(), nullptr);
        // The focus can arrive a little after the window becomes active, so it is given up to one
        // second.
        EXPECT_TRUE(QTest::qWaitFor(
            [window] { return QApplication::focusWidget() == window->textView(); }, 1000));
        // Typed keys go into the note.
        QTest::keyClicks(QApplication::focusWidget(), "Heron");
        EXPECT_TRUE(window->textView()->toPlainText().startsWith("Heron"));
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
