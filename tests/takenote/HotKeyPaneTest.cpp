// The take-note pane, loaded from its bundle: the recorder stores the hot
// key at every change and announces it, refuses the companion's
// combination, and says where notes go and when the session has no hot keys.

#include "tests/takenote/TakeNoteTestSupport.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "prefpanes/PreferencePane.h"
#include "tests/support/TestImages.h"

#include <QtCore/QPluginLoader>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QKeySequenceEdit>
#include <QtWidgets/QLabel>

namespace {

const QString kCode = QStringLiteral("TakeNote.NoteHotKeyCode");
const QString kModifiers = QStringLiteral("TakeNote.NoteHotKeyModifiers");
const QString kSorterCode = QStringLiteral("Sorter.ClipHotKeyCode");
const QString kSorterModifiers = QStringLiteral("Sorter.ClipHotKeyModifiers");

// Every test works on the one pane the plugin makes: it puts values in the defaults, lets the pane
// read them with willSelect or types into the recorder, then looks at the defaults, the widgets
// and the count of notifications.
class HotKeyPane : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        zarotest::ScratchDirTest::SetUp();
        // Static, so the bundle is loaded at the first test only, and instance() gives the same
        // root object each time. Whatever a test leaves in the pane or its widgets is therefore
        // still there for the next one.
        static QPluginLoader loader(
            QStringLiteral(TAKENOTE_PANES_DIR) +
            QStringLiteral("/QuickNotePrefs.prefPane/libquicknoteprefs.so"));
        QObject* root = loader.instance();
        // A failed ASSERT here ends SetUp, and gtest then leaves out the test body but still runs
        // TearDown.
        ASSERT_TRUE(root) << loader.errorString().toStdString();
        object = root;
        pane = qobject_cast<prefpanes::PreferencePane*>(root);
        ASSERT_TRUE(pane);
        view.reset(pane->loadMainView(nullptr));
        ASSERT_TRUE(view);
        // The children are found by object name, so renaming one in the pane gives a null pointer
        // here, which the single ASSERT below catches for all four.
        recorder = view->findChild<QKeySequenceEdit*>(QStringLiteral("noteHotKeyRecorder"));
        description = view->findChild<QLabel*>(QStringLiteral("descriptionLabel"));
        takeNote = view->findChild<QLabel*>(QStringLiteral("takeNoteLabel"));
        notice = view->findChild<QLabel*>(QStringLiteral("noticeLabel"));
        ASSERT_TRUE(recorder && description && takeNote && notice);
        // Qt gives focus to a child only once its window is shown, and record() depends on the
        // recorder having it.
        view->show();
        // Registered last, so nothing posted while the pane loads is counted. gtest makes a new
        // fixture for each test, which is why posted starts at 0 every time.
        platform::NotificationCenter::defaultCenter().addObserver(
            &observer, QStringLiteral("ZRNHotKeyDefaultsChangedNotification"), nullptr,
            [this](const platform::Notification&) { ++posted; });
    }
    void TearDown() override
    {
        // The pane's view is made once per pane: hand it back.
        view.release();
        // The defaults are shared by the whole process. A companion key left behind would make a
        // later test's Control+Alt+N be refused, so the Sorter keys are removed along with the
        // pane's own.
        for (const QString& key : {kCode, kModifiers, kSorterCode, kSorterModifiers})
            defaults().removeObjectForKey(key);
        zarotest::ScratchDirTest::TearDown();
    }
    static platform::UserDefaults& defaults()
    {
        return platform::UserDefaults::standardUserDefaults();
    }
    // Goes through the recorder's own key handling instead of setting a sequence. The tests read
    // the defaults straight afterwards without waiting, so the pane has to store during the key
    // event itself.
    void record(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        recorder->setFocus();
        QTest::keyClick(recorder, key, modifiers);
    }
    // An absent key gives an invalid QVariant. Tests need that to tell "nothing stored" from 0,
    // which is the valid code of the A key.
    QVariant stored(const QString& key) const { return defaults().objectForKey(key); }

    // The same object as pane, kept as a QObject because takenReason and destinationDescriptionFor
    // are called by name through the meta-object.
    QObject* object = nullptr;
    prefpanes::PreferencePane* pane = nullptr;
    // Borrowed from the pane, which hands out the same view again for the next test; it must be
    // released and not deleted.
    std::unique_ptr<QWidget> view;
    QKeySequenceEdit* recorder = nullptr;
    QLabel* description = nullptr;
    QLabel* takeNote = nullptr;
    QLabel* notice = nullptr;
    QObject observer;
    int posted = 0;
};

TEST_F(HotKeyPane, TextsAndIdentity)
{
    EXPECT_EQ(pane->identifier(), QStringLiteral("kelvaro.zaro2.prefpane.TakeNote"));
    EXPECT_EQ(pane->label(), QStringLiteral("Take Note"));
    EXPECT_FALSE(pane->icon().isNull());
    pane->mainViewDidLoad();
    EXPECT_EQ(takeNote->text(), QStringLiteral("Take Note Hotkey:"));
    // This program is not the larger edition.
    EXPECT_EQ(description->text(), QStringLiteral("Notes will be saved in the Inbox."));
}

TEST_F(HotKeyPane, FreshInstallShowsAnEmptyRecorder)
{
    // Reads the defaults again, which also clears any chord an earlier test left in the shared
    // recorder.
    pane->willSelect();
    EXPECT_TRUE(recorder->keySequence().isEmpty());
    EXPECT_EQ(posted, 0);
    // Showing an empty recorder must not write the -1 that clearing it by hand does.
    EXPECT_FALSE(stored(kCode).isValid());
}

TEST_F(HotKeyPane, StoredKeyIsShown)
{
    struct Case {
        QVariant code;
        QVariant modifiers;
        QKeySequence expected;
    };
    // The modifiers are a sum of bits: 0x0900 is 0x0100 (Control) plus 0x0800 (Alt), and 0x1200 is
    // 0x1000 (Meta) plus 0x0200 (Shift). Code 0 is A, while -1 means no key whatever the modifiers
    // say. 45 + 65536 is 0x1002D, whose low 16 bits are 0x2D, or 45 again, so it shows N.
    const Case cases[] = {
        {45, 0x0900u, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N)},
        {0, 0x1200u, QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_A)},
        {0x7A, 0u, QKeySequence(Qt::Key_F1)},
        {-1, 0x0900u, QKeySequence()},
        {45 + 65536, 0x0100u, QKeySequence(Qt::CTRL | Qt::Key_N)}, // 16 bits of it
    };
    for (const Case& c : cases) {
        defaults().setObject(c.code, kCode);
        defaults().setObject(c.modifiers, kModifiers);
        // The recorder keeps its chord from one row to the next, so the -1 row also proves that
        // willSelect removes the F1 shown before it.
        pane->willSelect();
        EXPECT_EQ(recorder->keySequence(), c.expected) << c.code.toLongLong();
    }
    EXPECT_EQ(posted, 0); // showing stores nothing
}

TEST_F(HotKeyPane, RecordingStoresAtOnceAndAnnounces)
{
    pane->willSelect();
    record(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(stored(kCode).toLongLong(), 45);
    EXPECT_EQ(stored(kModifiers).toULongLong(), 0x0900u);
    EXPECT_EQ(posted, 1);
    // A QKeySequenceEdit can by itself collect several chords into one sequence; a hot key has
    // exactly one.
    EXPECT_EQ(recorder->keySequence().count(), 1);

    // A second chord replaces the first instead of following it.
    record(Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(stored(kCode).toLongLong(), 0x60);
    EXPECT_EQ(stored(kModifiers).toULongLong(), 0x0200u);
    EXPECT_EQ(recorder->keySequence().count(), 1);
    EXPECT_EQ(posted, 2);

    // Clearing is a change like any other: it is announced, and stored as -1 instead of removing
    // the key.
    recorder->clear();
    EXPECT_EQ(stored(kCode).toLongLong(), -1);
    EXPECT_EQ(posted, 3);
}

TEST_F(HotKeyPane, TheCompanionsCombinationIsRefused)
{
    // The companion holds 45 with 0x0900, which is Control+Alt+N, and the pane's own key is
    // Control+C. Typing the companion's chord must leave both stored values alone and post
    // nothing.
    defaults().setObject(45, kSorterCode);
    defaults().setObject(0x0900u, kSorterModifiers);
    defaults().setObject(0x08, kCode); // C with command, stored before
    defaults().setObject(0x0100u, kModifiers);
    pane->willSelect();
    record(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(stored(kCode).toLongLong(), 0x08);
    EXPECT_EQ(stored(kModifiers).toULongLong(), 0x0100u);
    EXPECT_EQ(posted, 0);
    // isVisibleTo asks whether the label would show if the view did, so the answer does not depend
    // on the window's own state.
    EXPECT_TRUE(notice->isVisibleTo(view.get()));
    EXPECT_TRUE(notice->text().contains(QStringLiteral(
        "this combination is used by Zaro Sorter for the `Copy Selection' hot key")));
    // After a refusal the recorder goes back to the stored chord, so that what is shown and what
    // is stored agree.
    EXPECT_EQ(recorder->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_C));
    // Another one is taken, and the notice goes.
    record(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stored(kCode).toLongLong(), 45);
    // 0x0300 is 0x0100 (Control) plus 0x0200 (Shift). The key is still N: only code and modifiers
    // together make a combination taken.
    EXPECT_EQ(stored(kModifiers).toULongLong(), 0x0300u);
    EXPECT_EQ(posted, 1);
}

TEST_F(HotKeyPane, BareAndUnknownKeysAreRefused)
{
    pane->willSelect();
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool storedAfter;
    };
    // With no companion stored, A with a modifier is free; a bare key is
    // no hot key but for the function keys.
    const Case cases[] = {
        {"A with command", Qt::Key_A, Qt::ControlModifier, true},
        {"A with option", Qt::Key_A, Qt::AltModifier, true},
        {"bare F2", Qt::Key_F2, Qt::NoModifier, true},
        {"bare A", Qt::Key_A, Qt::NoModifier, false},
        {"bare N", Qt::Key_N, Qt::NoModifier, false},
        {"a key without a code", Qt::Key_Insert, Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        // Removed before each row, so that the mere presence of a value afterwards tells whether
        // this row's key was accepted.
        defaults().removeObjectForKey(kCode);
        const int before = posted;
        record(c.key, c.modifiers);
        EXPECT_EQ(stored(kCode).isValid(), c.storedAfter) << c.name;
        EXPECT_EQ(posted, before + (c.storedAfter ? 1 : 0)) << c.name;
    }
}

TEST_F(HotKeyPane, TheTakenQuery)
{
    struct Case {
        const char* name;
        QVariant sorterCode, sorterModifiers;
        int code;
        quint32 flags;
        bool taken;
    };
    // Companion values that are absent count as 0. With nothing stored the companion thus seems to
    // hold code 0 without modifiers, a bare A, and that alone is taken. With only 45 stored, 45
    // with 0 matches and 45 with 0x0100 does not.
    const Case cases[] = {
        {"no companion: A bare", {}, {}, 0, 0, true},
        {"no companion: A with command", {}, {}, 0, 0x0100, false},
        {"no companion: N with command and option", {}, {}, 45, 0x0900, false},
        {"the companion's key", 45, 0x0900u, 45, 0x0900, true},
        {"other modifiers", 45, 0x0900u, 45, 0x0100, false},
        {"only the code stored", 45, {}, 45, 0, true},
        {"only the code stored, with modifiers", 45, {}, 45, 0x0100, false},
    };
    for (const Case& c : cases) {
        // An invalid value in a row means the key is absent, so it has to be removed: the row
        // before may have set it.
        for (const auto& [key, value] : {std::pair{kSorterCode, c.sorterCode},
                                         std::pair{kSorterModifiers, c.sorterModifiers}}) {
            if (value.isValid())
                defaults().setObject(value, key);
            else
                defaults().removeObjectForKey(key);
        }
        QString reason;
        // invokeMethod returns false when no invokable method has this name and these argument
        // types, so a changed signature stops the test here. An empty reason means the combination
        // is free.
        ASSERT_TRUE(QMetaObject::invokeMethod(object, "takenReason", Q_RETURN_ARG(QString, reason),
                                              Q_ARG(int, c.code), Q_ARG(quint32, c.flags)));
        EXPECT_EQ(!reason.isEmpty(), c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(reason, QStringLiteral("this combination is used by Zaro Sorter for the "
                                             "`Copy Selection' hot key"))
                << c.name;
        }
    }
}

TEST_F(HotKeyPane, DescriptionByTheHostProgram)
{
    struct Case {
        const char* host;
        const char* expected;
    };
    // The identifier has to match exactly, case included; any other one in the table, even an
    // empty one, gets the Inbox text.
    const Case cases[] = {
        {"kelvaro.zarpen2",
         "Notes will be saved in the group specified by the Import > Destination preference."},
        {"kelvaro.zaro2", "Notes will be saved in the Inbox."},
        {"", "Notes will be saved in the Inbox."},
        {"KELVARO.ZARPEN2", "Notes will be saved in the Inbox."},
    };
    for (const Case& c : cases) {
        QString text;
        // The host is passed as an argument, which lets the larger edition's text be checked from
        // a program that is not that edition.
        ASSERT_TRUE(QMetaObject::invokeMethod(object, "destinationDescriptionFor",
                                              Q_RETURN_ARG(QString, text),
                                              Q_ARG(QString, QString::fromLatin1(c.host))));
        EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.host;
    }
}

TEST_F(HotKeyPane, WaylandSessionsAreToldTheKeyIsNotAvailable)
{
    // The environment belongs to the process, so both variables are kept and put back for the
    // tests that follow.
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    pane->mainViewDidLoad();
    EXPECT_TRUE(notice->isVisibleTo(view.get()));
    EXPECT_TRUE(notice->text().contains(QStringLiteral("Wayland")));
    EXPECT_TRUE(notice->text().contains(QStringLiteral("Tools menu")));
    qputenv("WAYLAND_DISPLAY", wayland);
    qputenv("DISPLAY", ":99");
    pane->willSelect();
    record(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier); // any change shows it again
    EXPECT_FALSE(notice->isVisibleTo(view.get()));
    qputenv("DISPLAY", display);
}

TEST_F(HotKeyPane, Screenshot)
{
    defaults().setObject(45, kCode);
    defaults().setObject(0x0900u, kModifiers);
    pane->mainViewDidLoad();
    pane->willSelect();
    view->resize(520, 160);
    view->show();
    // Lets pending layout and paint events run, so the picture shows the resized view with its
    // chord.
    QApplication::processEvents();
    zarotest::keepScreenshot(QStringLiteral("takenote-pane"), view->grab().toImage());
    // The view outlives this test, so it is not left open on the screen.
    view->hide();
}

} // namespace
