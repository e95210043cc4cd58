// The hot key: its tables, the X11 grab on a private X server, and the
// take-note bundle taking it from the settings and opening its panel when
// the key is released.

#include "tests/takenote/TakeNoteTestSupport.h"
#include "tests/takenote/XServerSupport.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "plugins/QuickNote/HotKeyCodes.h"
#include "plugins/QuickNote/X11HotKey.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>

using namespace hotkeys;
using namespace takenotetest;

namespace {

// For Latin-1 characters an X keysym equals the character code, so 'n' can serve as one directly.
constexpr quint32 kKeysymN = 'n';
constexpr quint32 kKeysymControlL = 0xffe3;
constexpr quint32 kKeysymAltL = 0xffe9;
// The X state that belongs to kCmdKey | kOptionKey, the combination most grab tests install:
// command becomes Control and option becomes Mod1.
constexpr quint16 kCtrlAlt = kXControlMask | kXMod1Mask;
// An X grab matches the modifier state exactly, and Caps Lock and Num Lock are part of that state.
// A hot key that should work whatever the locks are needs one grab for each of these four.
constexpr quint16 kLocks[] = {0, kXLockMask, kXMod2Mask, kXLockMask | kXMod2Mask};

// --- Tables ---------------------------------------------------------------------------------

TEST(HotKeyTables, KeyCodesAndQtKeys)
{
    struct Case {
        int code;
        int qt;
        quint32 keysym;
    };
    // Each row is checked in both directions and against its keysym. 0x2D is the 45 that the
    // settings hold for N.
    const Case cases[] = {
        {0x00, Qt::Key_A, 'a'},         {0x2D, Qt::Key_N, 'n'},
        {0x01, Qt::Key_S, 's'},         {0x12, Qt::Key_1, '1'},
        {0x1D, Qt::Key_0, '0'},         {0x24, Qt::Key_Return, 0xff0d},
        {0x31, Qt::Key_Space, ' '},     {0x33, Qt::Key_Backspace, 0xff08},
        {0x75, Qt::Key_Delete, 0xffff}, {0x7A, Qt::Key_F1, 0xffbe},
        {0x6F, Qt::Key_F12, 0xffc9},    {0x7E, Qt::Key_Up, 0xff52},
        {0x2B, Qt::Key_Comma, ','},     {0x32, Qt::Key_QuoteLeft, '`'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qtKeyForKeyCode(c.code), c.qt) << c.code;
        EXPECT_EQ(keyCodeForQtKey(c.qt), c.code) << c.code;
        EXPECT_EQ(keysymForKeyCode(c.code), c.keysym) << c.code;
    }
    // Codes and keys outside the table.
    for (int unknown : {-1, 0x0A, 0x34, 0x7F, 300}) {
        // An unknown code gives 0 as Qt key and as keysym. The reverse lookup has to answer -1
        // instead, because 0 is the code of A.
        EXPECT_EQ(qtKeyForKeyCode(unknown), 0) << unknown;
        EXPECT_EQ(keysymForKeyCode(unknown), 0u) << unknown;
    }
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_Control), -1);
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_unknown), -1);
}

TEST(HotKeyTables, EveryCodeAndKeyAppearsOnce)
{
    // The round trip also finds duplicates. If two rows shared a Qt key, the lookup would return
    // one code for both, and one of the two rows would fail; the same goes for two rows with one
    // code.
    for (const KeyRow& row : kKeyTable) {
        EXPECT_EQ(keyCodeForQtKey(row.qt), row.code) << row.code;
        EXPECT_EQ(qtKeyForKeyCode(row.code), row.qt) << row.code;
    }
}

TEST(HotKeyTables, Modifiers)
{
    struct Case {
        quint32 mask;
        Qt::KeyboardModifiers qt;
        quint16 x;
    };
    // The single rows fix one bit each; the combined rows show that the results are simply joined.
    // Command goes to Control and control to Meta (Mod4), so the two must not be mixed up when a
    // row is added.
    const Case cases[] = {
        {0, Qt::NoModifier, 0},
        {kCmdKey, Qt::ControlModifier, kXControlMask},
        {kShiftKey, Qt::ShiftModifier, kXShiftMask},
        {kOptionKey, Qt::AltModifier, kXMod1Mask},
        {kControlKey, Qt::MetaModifier, kXMod4Mask},
        {kCmdKey | kOptionKey, Qt::ControlModifier | Qt::AltModifier, kCtrlAlt},
        {kCmdKey | kShiftKey | kOptionKey | kControlKey,
         Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier,
         kXControlMask | kXShiftMask | kXMod1Mask | kXMod4Mask},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qtModifiersForMask(c.mask), c.qt) << c.mask;
        EXPECT_EQ(maskForQtModifiers(c.qt), c.mask) << c.mask;
        EXPECT_EQ(xModifiersForMask(c.mask), c.x) << c.mask;
    }
    // Caps lock and the mouse-button bits are no hot-key modifiers.
    EXPECT_EQ(qtModifiersForMask(kAlphaLock | 0x0001), Qt::NoModifier);
    EXPECT_EQ(xModifiersForMask(kAlphaLock), 0);
    // Qt sets this flag for keys of the number pad. It has no bit in the mask and is dropped.
    EXPECT_EQ(maskForQtModifiers(Qt::KeypadModifier), 0u);
}

// --- The grab -------------------------------------------------------------------------------

TEST(HotKeySession, WithoutAnXDisplayNoHotKey)
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray session = qgetenv("XDG_SESSION_TYPE");
    struct Case {
        const char* name;
        const char* display;
        const char* wayland;
        const char* session;
        const char* reason;
    };
    // An empty variable counts as not set. The Wayland rows have a DISPLAY as well, as sessions
    // with Xwayland do, and still must be refused: signs of Wayland win over an X display.
    const Case cases[] = {
        {"no display", "", "", "", "need an X display"},
        {"Wayland socket", ":0", "wayland-0", "", "Wayland"},
        {"Wayland session", ":0", "", "wayland", "Wayland"},
    };
    for (const Case& c : cases) {
        // All three are set for every row, so neither the previous row nor the real session can
        // influence the answer.
        qputenv("DISPLAY", c.display);
        qputenv("WAYLAND_DISPLAY", c.wayland);
        qputenv("XDG_SESSION_TYPE", c.session);
        EXPECT_TRUE(X11HotKey::unavailableReason().contains(QLatin1String(c.reason))) << c.name;
        X11HotKey key;
        // install() gives its own code when there is no display, distinct from the X error numbers
        // it passes on elsewhere.
        EXPECT_EQ(key.install(0x2D, kCmdKey | kOptionKey), X11HotKey::kNoDisplay) << c.name;
        EXPECT_FALSE(key.isInstalled()) << c.name;
    }
    // Only EXPECTs come before this, so a failed row cannot skip putting the environment back.
    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", wayland);
    qputenv("XDG_SESSION_TYPE", session);
}

// The client is a second connection to the X server and acts as another program: whether it can
// grab a combination shows whether the hot key really holds it.
class HotKeyGrab : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP only returns from this function, so client stays null; a derived SetUp has to
        // check IsSkipped() itself before going on.
        if (!XServer::use()) GTEST_SKIP() << "no Xvfb";
        client = std::make_unique<XClient>();
        ASSERT_TRUE(client->isValid());
        n = client->keycodeOf(kKeysymN);
        // X keycodes start at 8, so 0 can stand for a keysym the keyboard does not have.
        ASSERT_NE(n, 0);
    }
    std::unique_ptr<XClient> client;
    quint8 n = 0;
};

TEST_F(HotKeyGrab, GrabsWithAndWithoutTheLocks)
{
    X11HotKey key;
    EXPECT_TRUE(X11HotKey::unavailableReason().isNull());
    ASSERT_EQ(key.install(0x2D, kCmdKey | kOptionKey), 0);
    EXPECT_TRUE(key.isInstalled());
    // The code 0x2D is turned into the keysym n and then into this server's keycode, which must be
    // the one the client found by itself.
    EXPECT_EQ(key.keycode(), n);
    for (quint16 lock : kLocks)
        EXPECT_EQ(client->tryGrab(n, kCtrlAlt | lock), 10) << lock; // BadAccess: ours
    // Other combinations stay free.
    EXPECT_EQ(client->tryGrab(n, kXControlMask), 0);
    EXPECT_EQ(client->tryGrab(n, kCtrlAlt | kXShiftMask), 0);
    key.uninstall();
    EXPECT_FALSE(key.isInstalled());
    // All four variants must be given back; one left behind would block the combination for others
    // only while a certain lock is on.
    for (quint16 lock : kLocks)
        EXPECT_EQ(client->tryGrab(n, kCtrlAlt | lock), 0) << lock;
}

TEST_F(HotKeyGrab, InstallingAgainReplacesTheGrab)
{
    X11HotKey key;
    ASSERT_EQ(key.install(0x2D, kCmdKey | kOptionKey), 0);
    // There is no uninstall() in between: install() itself has to let go of the old combination
    // before or after taking the new one.
    ASSERT_EQ(key.install(0x00, kShiftKey | kCmdKey), 0);
    EXPECT_EQ(client->tryGrab(n, kCtrlAlt), 0);
    EXPECT_EQ(client->tryGrab(client->keycodeOf('a'), kXShiftMask | kXControlMask), 10);
}

TEST_F(HotKeyGrab, FailuresLeaveNoGrab)
{
    X11HotKey key;
    // 0x34 is not in the key table, so there is no keysym to look for.
    EXPECT_EQ(key.install(0x34, kCmdKey), X11HotKey::kUnknownKey);
    EXPECT_FALSE(key.isInstalled());
    // Held by another program, with Num Lock only: none of the four stays.
    ASSERT_EQ(client->grab(n, kCtrlAlt | kXMod2Mask), 0);
    // One of the four variants is held by the client, so its BadAccess (10) is the result of the
    // whole install.
    EXPECT_EQ(key.install(0x2D, kCmdKey | kOptionKey), 10);
    EXPECT_FALSE(key.isInstalled());
    // A connection of its own, apart from the one holding the Num Lock variant. It finds the plain
    // combination free, so the variants that could be grabbed were given back. tryGrab keeps
    // nothing either: third is still connected when the last install() succeeds.
    XClient third;
    EXPECT_EQ(third.tryGrab(n, kCtrlAlt), 0);
    client->ungrab(n, kCtrlAlt | kXMod2Mask);
    // A failed install leaves the object usable, and the same call works once the other program
    // lets go.
    EXPECT_EQ(key.install(0x2D, kCmdKey | kOptionKey), 0);
}

TEST_F(HotKeyGrab, EventsOfTheGrabbedCombinationOnly)
{
    X11HotKey key;
    ASSERT_EQ(key.install(0x2D, kCmdKey | kOptionKey), 0);
    struct Case {
        const char* name;
        quint8 type;
        quint8 keycode;
        quint16 state;
        int pressed;
        int released;
    };
    // Lock bits and mouse-button bits such as 0x100 are ignored when the state is compared, but
    // the real modifiers must match exactly: Control alone is not Control+Alt. The type matters
    // too, as the button press with the right key and state shows.
    const Case cases[] = {
        {"press", XCB_KEY_PRESS, n, kCtrlAlt, 1, 0},
        {"release", XCB_KEY_RELEASE, n, kCtrlAlt, 0, 1},
        {"release with caps lock", XCB_KEY_RELEASE, n, kCtrlAlt | kXLockMask, 0, 1},
        {"release with num lock and a button", XCB_KEY_RELEASE, n, kCtrlAlt | kXMod2Mask | 0x100, 0,
         1},
        {"another key", XCB_KEY_RELEASE, quint8(n + 1), kCtrlAlt, 0, 0},
        {"other modifiers", XCB_KEY_RELEASE, n, kXControlMask, 0, 0},
        {"no key event", XCB_BUTTON_PRESS, n, kCtrlAlt, 0, 0},
    };
    for (const Case& c : cases) {
        // New spies for each row, so the counts start from 0.
        QSignalSpy pressed(&key, &X11HotKey::pressed);
        QSignalSpy released(&key, &X11HotKey::released);
        // XCB uses the same structure for key press and key release; response_type tells them
        // apart.
        xcb_key_press_event_t event{};
        event.response_type = c.type;
        event.detail = c.keycode;
        event.state = c.state;
        const bool mine = c.pressed + c.released > 0;
        // The callback answers 0 for an event it has used and -9874 for one that is not its own,
        // whether or not a key is installed.
        EXPECT_EQ(ZRNEventHandlerCallback(&event, &key), mine ? 0 : -9874) << c.name;
        EXPECT_EQ(pressed.count(), c.pressed) << c.name;
        EXPECT_EQ(released.count(), c.released) << c.name;
    }
    // Without a grab, the very event that was accepted above must be turned down and give no
    // signal.
    key.uninstall();
    QSignalSpy released(&key, &X11HotKey::released);
    xcb_key_press_event_t event{};
    event.response_type = XCB_KEY_RELEASE;
    event.detail = n;
    event.state = kCtrlAlt;
    EXPECT_FALSE(key.handleEvent(&event));
    EXPECT_EQ(released.count(), 0);
    // A null receiver is answered like a foreign event.
    EXPECT_EQ(ZRNEventHandlerCallback(&event, nullptr), -9874);
}

TEST_F(HotKeyGrab, TheKeyboardReachesTheGrab)
{
    X11HotKey key;
    ASSERT_EQ(key.install(0x2D, kCmdKey | kOptionKey), 0);
    QSignalSpy pressed(&key, &X11HotKey::pressed);
    QSignalSpy released(&key, &X11HotKey::released);
    const quint8 control = client->keycodeOf(kKeysymControlL);
    const quint8 alt = client->keycodeOf(kKeysymAltL);
    ASSERT_TRUE(control && alt);
    // The modifiers go down first, because the server compares the state at the moment n is
    // pressed.
    client->fakeKey(control, true);
    client->fakeKey(alt, true);
    client->fakeKey(n, true);
    EXPECT_TRUE(pressed.wait(3000));
    EXPECT_EQ(released.count(), 0);
    client->fakeKey(n, false);
    // The release may have been delivered already, and wait() only notices a further signal, so
    // the count is looked at first.
    EXPECT_TRUE(released.count() == 1 || released.wait(3000));
    // The server remembers keys that are down; left there, they would change the state of every
    // later key.
    client->fakeKey(alt, false);
    client->fakeKey(control, false);
    // Without the modifiers the key is the user's again.
    client->fakeKey(n, true);
    client->fakeKey(n, false);
    // Nothing is expected to arrive, so the only way to tell is to let the event loop run for a
    // while and count again.
    QTest::qWait(100);
    EXPECT_EQ(released.count(), 1);
}

// --- The bundle ---------------------------------------------------------------------------

class TakeNoteHotKey : public HotKeyGrab {
protected:
    void SetUp() override
    {
        HotKeyGrab::SetUp();
        // A skip in the base SetUp does not end this one, and the X client is missing then.
        if (IsSkipped()) return;
        QObject* tool = pluginNamed(builtHost().commandPlugins(), "ZRNToolMenuPlugin");
        ASSERT_TRUE(tool);
        // The loader is reached as the parent of one of its plugins. The tests know it only by its
        // class name and its properties, so those names must stay as they are.
        loader = tool->parent();
        ASSERT_TRUE(loader);
        ASSERT_STREQ(loader->metaObject()->className(), "ZRNMetaLoader");
    }
    void TearDown() override
    {
        defaults().removeObjectForKey(QStringLiteral("TakeNote.NoteHotKeyCode"));
        defaults().removeObjectForKey(QStringLiteral("TakeNote.NoteHotKeyModifiers"));
        // Taking the settings away is not enough: the bundle reads them again at this notification
        // and then drops its grab. Otherwise the later tests would find the combination held.
        post();
        // The window is the loader's and later tests fetch it again, so it is hidden and not
        // deleted.
        if (QWidget* panel = this->panel()) panel->hide();
    }
    static platform::UserDefaults& defaults()
    {
        return platform::UserDefaults::standardUserDefaults();
    }
    // The notification the settings pane sends after a change, posted here without the pane.
    static void post()
    {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            QStringLiteral("ZRNHotKeyDefaultsChangedNotification"));
    }
    bool installed() const { return loader->property("hotKeyInstalled").toBool(); }
    QWidget* panel() const
    {
        return qobject_cast<QWidget*>(loader->property("takeNoteWindow").value<QObject*>());
    }
    // With release false the three keys stay down, and the caller must let them go itself, n
    // first.
    void pressHotKey(bool release)
    {
        const quint8 control = client->keycodeOf(kKeysymControlL);
        const quint8 alt = client->keycodeOf(kKeysymAltL);
        client->fakeKey(control, true);
        client->fakeKey(alt, true);
        client->fakeKey(n, true);
        // Runs the event loop, so that the bundle gets the press before the release is sent or the
        // caller looks.
        QTest::qWait(150);
        if (!release) return;
        client->fakeKey(n, false);
        client->fakeKey(alt, false);
        client->fakeKey(control, false);
    }

    QObject* loader = nullptr;
};

TEST_F(TakeNoteHotKey, TheSettingsChooseTheKey)
{
    struct Case {
        const char* name;
        QVariant code;
        QVariant modifiers;
        bool grabbed;
    };
    // Both values are needed: a missing modifier value is not taken as 0, nor a missing code as A.
    // Text that is no number is refused as well; read as 0 it would have grabbed A with command
    // and option. The "again" row shows that the key can be taken anew after being dropped.
    const Case cases[] = {
        {"n with command and option", 45, 0x0900u, true},
        {"cleared", -1, 0x0900u, false},
        {"no modifiers stored", 45, QVariant(), false},
        {"no code stored", QVariant(), 0x0900u, false},
        {"again", 45, 0x0900u, true},
        {"a code that is no number", QStringLiteral("n"), 0x0900u, false},
    };
    for (const Case& c : cases) {
        for (const auto& [key, value] :
             {std::pair{QStringLiteral("TakeNote.NoteHotKeyCode"), c.code},
              std::pair{QStringLiteral("TakeNote.NoteHotKeyModifiers"), c.modifiers}}) {
            if (value.isValid())
                defaults().setObject(value, key);
            else
                defaults().removeObjectForKey(key);
        }
        post();
        // Read right after the posting, so the bundle must act within the notification. The line
        // below asks the X server the same thing through another client.
        EXPECT_EQ(installed(), c.grabbed) << c.name;
        EXPECT_EQ(client->tryGrab(n, kCtrlAlt), c.grabbed ? 10 : 0) << c.name;
    }
}

TEST_F(TakeNoteHotKey, ThePanelOpensOnReleaseAndKeepsItsNote)
{
    defaults().setObject(45, QStringLiteral("TakeNote.NoteHotKeyCode"));
    defaults().setObject(0x0900u, QStringLiteral("TakeNote.NoteHotKeyModifiers"));
    post();
    ASSERT_TRUE(installed());
    QWidget* window = panel();
    ASSERT_TRUE(window);
    // The panel is shared, and an earlier test may have left it open; it must be closed for its
    // opening to prove anything.
    window->hide();
    pressHotKey(false);
    EXPECT_FALSE(window->isVisible()); // not on the press
    // Lets go of the keys pressHotKey(false) left down. The release of n is what should open the
    // panel.
    client->fakeKey(n, false);
    client->fakeKey(client->keycodeOf(kKeysymAltL), false);
    client->fakeKey(client->keycodeOf(kKeysymControlL), false);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 3000);

    auto* text = window->findChild<QTextEdit*>(QStringLiteral("noteTextView"));
    ASSERT_TRUE(text);
    text->setPlainText(QStringLiteral("half a thought"));
    // A complete press while the panel is open must neither close it nor empty the unfinished
    // note.
    pressHotKey(true);
    QTest::qWait(200);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(text->toPlainText(), QStringLiteral("half a thought"));
}

// Where no hot key can be had, the menus and the toolbar still open the panel.
TEST(TakeNoteCommands, MenuCommandsOpenThePanel)
{
    QObject* toolObject = pluginNamed(builtHost().commandPlugins(), "ZRNToolMenuPlugin");
    ASSERT_TRUE(toolObject);
    QObject* loader = toolObject->parent();
    ASSERT_TRUE(loader);
    auto panel = [loader] {
        return qobject_cast<QWidget*>(loader->property("takeNoteWindow").value<QObject*>());
    };
    // The panel already exists before any command has asked for it.
    ASSERT_TRUE(panel());
    for (const char* name : {"ZRNToolMenuPlugin", "ZRNDockMenuPlugin"}) {
        QObject* plugin = pluginNamed(builtHost().commandPlugins(), name);
        ASSERT_TRUE(plugin) << name;
        auto* command = qobject_cast<ZaroMenuCommandPlugin*>(plugin);
        ASSERT_TRUE(command) << name;
        EXPECT_EQ(command->commandDescription(), QStringLiteral("Take Note...")) << name;
        EXPECT_FALSE(command->requiresSelection()) << name;
        EXPECT_FALSE(command->supportsMultipleSelection()) << name;
        // Closed for each command, so the second cannot pass because the first one opened the
        // panel they share.
        panel()->hide();
        // No selection is required, so an empty list of records must do.
        EXPECT_TRUE(command->performCommandOnRecords({}, nullptr)) << name;
        EXPECT_TRUE(panel()->isVisible()) << name;
    }
    auto* dock = qobject_cast<ZaroMenuCommandPlugin*>(
        pluginNamed(builtHost().commandPlugins(), "ZRNDockMenuPlugin"));
    auto* tool = qobject_cast<ZaroMenuCommandPlugin*>(
        pluginNamed(builtHost().commandPlugins(), "ZRNToolMenuPlugin"));
    EXPECT_EQ(dock->preferredMenu(), 8u);
    EXPECT_EQ(tool->preferredMenu(), 6u);
    EXPECT_EQ(tool->identifier(), QStringLiteral("ZRNTakeNoteButtonToolbarIdentifier"));
    EXPECT_EQ(tool->paletteLabel(), QStringLiteral("Take Note"));
    EXPECT_EQ(tool->toolTip(),
              QStringLiteral("Opens a panel where you can enter a note with a title."));
    EXPECT_FALSE(tool->image().isNull());
}

} // namespace
