// How the router delivers what the menus send: a selector of several
// keywords reaches the method of its first, an action nobody answers is
// logged once per window, and a plain key belongs to a focused text input
// before any menu item.

#include "platform/gui/ActionRouter.h"

#include "tests/support/TestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

using platform::ActionItem;
using platform::ActionRouter;

namespace {

// Plays the application delegate. Q_INVOKABLE puts both methods in the meta-object, so they can be
// found and called by name at run time without a signal connection.
class Delegate : public QObject {
    Q_OBJECT
public:
    // Keeps the sender itself, not a count, so a test can check which object arrived.
    Q_INVOKABLE void exportFiles(QObject* sender) { exported << sender; }
    Q_INVOKABLE void moveToTrash(QObject*) { ++trashed; }
    QList<QObject*> exported;
    int trashed = 0;
};

// A view that takes typed text through the input method, as a web page's
// editable field does, without claiming keys for itself.
class TypingView : public QWidget {
public:
    TypingView()
    {
        setAttribute(Qt::WA_InputMethodEnabled);
        setFocusPolicy(Qt::StrongFocus);
    }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
    {
        // Answering true to ImEnabled, together with the attribute set in the constructor, is what
        // marks this widget as a text input. Other queries keep the base answer.
        return query == Qt::ImEnabled ? QVariant(true) : QWidget::inputMethodQuery(query);
    }
    // The event is not ignored, so a recorded key stays here and does not travel up to the parent
    // widget.
    void keyPressEvent(QKeyEvent* event) override { typed << event->key(); }
    QList<int> typed;
};

class ActionDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ActionRouter::shared().setApplicationDelegate(&delegate);
        window = std::make_unique<QMainWindow>();
        window->setWindowTitle(QStringLiteral("Letters"));
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        list = new QTreeView;
        typing = new TypingView;
        layout->addWidget(list);
        layout->addWidget(typing);
        window->setCentralWidget(central);
        QMenu* menu = window->menuBar()->addMenu(QStringLiteral("Data"));
        // The window owns the menu, the list and the typing view, so the raw pointers kept by the
        // fixture are valid only until TearDown resets the window.
        trash =
            new ActionItem(QStringLiteral("Move To Trash"), QStringLiteral("moveToTrash:"), menu);
        trash->setShortcut(QKeySequence(Qt::Key_Delete));
        menu->addAction(trash);
        ActionRouter::shared().attachMenuBar(window->menuBar());
        window->show();
        window->activateWindow();
        // Keyboard focus and menu shortcuts depend on the active window. A failure here is fatal,
        // so the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        // The router is shared and outlives the fixture, while the delegate is a member that dies
        // with it. Without this the router would be left with a dangling pointer.
        ActionRouter::shared().setApplicationDelegate(nullptr);
    }
    Delegate delegate;
    std::unique_ptr<QMainWindow> window;
    QTreeView* list = nullptr;
    TypingView* typing = nullptr;
    ActionItem* trash = nullptr;
};

TEST_F(ActionDeliveryTest, ASelectorOfSeveralKeywordsReachesTheMethodOfItsFirst)
{
    // A local item that sits in no menu. It is destroyed when the test body ends, before TearDown
    // deletes the window it was given.
    ActionItem item(QStringLiteral("Export"), QStringLiteral("exportFiles:window:"), window.get());
    EXPECT_TRUE(ActionRouter::respondsToAction(&delegate, QStringLiteral("exportFiles:window:")));
    // The null target leaves the router to find a receiver, and the item passed as sender must
    // reach exportFiles as its one argument.
    EXPECT_TRUE(ActionRouter::shared().sendAction(QStringLiteral("exportFiles:window:"), nullptr,
                                                  &item, window.get()));
    ASSERT_EQ(delegate.exported.size(), 1);
    EXPECT_EQ(delegate.exported.first(), &item);
    // A first keyword nobody has stays unanswered.
    EXPECT_FALSE(ActionRouter::respondsToAction(&delegate, QStringLiteral("export:window:")));
}

TEST_F(ActionDeliveryTest, AnActionNobodyAnswersIsLoggedOncePerWindow)
{
    zarotest::LogCapture log;
    ActionRouter& router = ActionRouter::shared();
    EXPECT_FALSE(router.sendAction(QStringLiteral("alignLeft:"), nullptr, nullptr, window.get()));
    EXPECT_FALSE(router.sendAction(QStringLiteral("alignLeft:"), nullptr, nullptr, window.get()));
    ASSERT_EQ(log.lines().filter(QStringLiteral("alignLeft:")).size(), 1)
        << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("alignLeft: found no target in QMainWindow \"Letters\".")))
        << log.lines().join(u'\n').toStdString();

    // Another window, and another selector, are told once each.
    QMainWindow other;
    other.setWindowTitle(QStringLiteral("Bills"));
    EXPECT_FALSE(router.sendAction(QStringLiteral("alignLeft:"), nullptr, nullptr, &other));
    // The first window has already logged alignLeft:, so a line for underline: shows that the
    // once-only rule counts selector and window together.
    EXPECT_FALSE(router.sendAction(QStringLiteral("underline:"), nullptr, nullptr, window.get()));
    // The capture has not been cleared, so the total is 2: one line for Letters, despite its two
    // sends, and one for Bills.
    EXPECT_EQ(log.lines().filter(QStringLiteral("alignLeft:")).size(), 2);
    EXPECT_EQ(log.lines().filter(QStringLiteral("underline:")).size(), 1);

    // An explicit target that does not answer says who it was.
    QObject plain;
    EXPECT_FALSE(router.sendAction(QStringLiteral("justify:"), &plain, nullptr, window.get()));
    EXPECT_TRUE(log.contains(QStringLiteral("justify: is not answered by QObject")))
        << log.lines().join(u'\n').toStdString();
    // What is answered is not logged.
    log.clear();
    EXPECT_TRUE(router.sendAction(QStringLiteral("moveToTrash:"), nullptr, nullptr, window.get()));
    EXPECT_EQ(log.count(), 0);
}

TEST_F(ActionDeliveryTest, APlainKeyGoesToAFocusedTextInputBeforeAMenuItem)
{
    struct Case {
        const char* focus;
        bool trashes;
    };
    // With the list focused, trashed goes from 0 to 1. With the typing view focused it stays at 1
    // and the key lands in typed instead.
    const Case cases[] = {{"list", true}, {"typing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus);
        QWidget* focus = QByteArray(c.focus) == "list" ? static_cast<QWidget*>(list) : typing;
        focus->setFocus();
        // Focus may change only after events are processed, and a key sent too early would test
        // the wrong case.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == focus; }));
        const int before = delegate.trashed;
        typing->typed.clear();
        QTest::keyClick(focus, Qt::Key_Delete);
        EXPECT_EQ(delegate.trashed, before + (c.trashes ? 1 : 0));
        if (!c.trashes) {
            EXPECT_EQ(typing->typed, QList<int>{Qt::Key_Delete});
        }
    }
    // A key with Ctrl is the menu's even while typing.
    trash->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // The loop's last case already left focus here, so no wait is needed. The count should now go
    // from 1 to 2.
    typing->setFocus();
    const int before = delegate.trashed;
    QTest::keyClick(typing, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(delegate.trashed, before + 1);
}

} // namespace

#include "ActionDeliveryTest.moc"
