// The program's own interaction: every question is a dialog the user
// answers (found here among the top-level widgets, its button clicked), the
// answer is logged, and without a display the defaults answer instead. The
// name and login panels of scripts and plug-ins are the same dialogs.

#include "tests/interaction/InteractionSupport.h"

#include "Zaro/app/program/ProgramInteraction.h"
#include "Zaro/scripting/proxies/VarnoApplication.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

namespace {

using namespace interactiontest;

// Puts real dialogs to ProgramInteraction and checks that the value each call returns matches the
// button pressed. A DialogAnswerer has to exist before the call that opens the dialog, since that
// call returns only once the dialog has ended; the answerer's timer fires inside the dialog's
// event loop, records what is shown and then acts. A LogCapture alongside collects the line that
// reports the answer. The later tests cover the mode that opens no dialog, and the script calls
// that reach the same dialogs through the shared KBaseInteraction.
class ProgramInteractionTest : public zarotest::ScratchDirTest {
protected:
    // Ask is given explicitly because a default-constructed ProgramInteraction cannot ask on the
    // test platform.
    ProgramInteraction interaction{ProgramInteraction::Mode::Ask};
};

// The answer is an index into the list as the caller passed it, wherever the dialog places the
// button.
TEST_F(ProgramInteractionTest, AnAlertIsADialogWhoseButtonTheUserPicks)
{
    // Cancel is first here, last in emptyTrash and absent from verification, so an answer tied to
    // a fixed position would fail one of the cases.
    const QStringList inUse{"Cancel", "Continue"};
    const QStringList verification{"Ignore", "Rebuild", "Use Backup"};
    // The ampersand must show as typed: shownText turns "&&" into "&" but drops a single one, so
    // an unescaped label would read "Files  Folders" and fail the comparison of buttons.
    const QStringList emptyTrash{"Remove from database", "Files & Folders", "Files", "Cancel"};
    enum Act { Click, Escape, Close };
    struct Case {
        const char* name;
        QStringList buttons;
        Act act;
        // Also used to index buttons for the label, so it must be a valid position in that list.
        int answer;
    } cases[] = {
        {"Continue clicked", inUse, Click, 1},
        {"Escape takes Cancel", inUse, Escape, 0},
        {"Use Backup clicked", verification, Click, 2},
        {"closed without a Cancel takes the default", verification, Close, 0},
        {"the third of four", emptyTrash, Click, 2},
        {"closed with a Cancel takes it", emptyTrash, Close, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zarotest::LogCapture log;
        // For Click this is the button to press; for Escape and Close it is the one the alert
        // should choose itself. Closing the verification alert expects index 0, so "Ignore" in the
        // log.
        const QString label = c.buttons[c.answer];
        DialogAnswerer answerer(QStringLiteral("CriticalAlert"), [&](QWidget* dialog) {
            if (c.act == Click)
                DialogAnswerer::click(label)(dialog);
            else if (c.act == Escape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->close();
        });
        const int answer =
            interaction.runCriticalAlert(QStringLiteral("Initial Verification"),
                                         QStringLiteral("Found 3 major file errors."), c.buttons);
        ASSERT_TRUE(answerer.seen().found);
        EXPECT_EQ(answer, c.answer);
        // Both lists are copied and sorted because only the set of buttons matters here, not the
        // order in which the dialog's children are found.
        QStringList shown = answerer.seen().buttons;
        QStringList asked = c.buttons;
        shown.sort();
        asked.sort();
        EXPECT_EQ(shown, asked);
        EXPECT_TRUE(answerer.seen().text.contains(QStringLiteral("Initial Verification")));
        EXPECT_TRUE(answerer.seen().text.contains(QStringLiteral("Found 3 major file errors.")));
        EXPECT_TRUE(log.contains(QStringLiteral("(answered \"%1\")").arg(label)))
            << log.lines().join('\n').toStdString();
        // topLevelNamed sees visible widgets only, so this checks that the alert is gone from the
        // screen, not that it was deleted.
        EXPECT_EQ(topLevelNamed(QStringLiteral("CriticalAlert")), nullptr);
    }
}

TEST_F(ProgramInteractionTest, TheInUseAlertOffersTheOtherWindowOrNotToOpen)
{
    struct Case {
        const char* click;
        bool show;
    } cases[] = {{"Show Other Window", true}, {"Cancel", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        zarotest::LogCapture log;
        DialogAnswerer answerer(QStringLiteral("InUseAlert"),
                                DialogAnswerer::click(QString::fromLatin1(c.click)));
        // The answer is a bool rather than an index: true for "Show Other Window", false for
        // "Cancel".
        EXPECT_EQ(interaction.runInUseAlert(QStringLiteral("Database is already in use!"),
                                            QStringLiteral("It is open here.")),
                  c.show);
        ASSERT_TRUE(answerer.seen().found);
        QStringList buttons = answerer.seen().buttons;
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Cancel", "Show Other Window"}));
        EXPECT_TRUE(log.contains(QStringLiteral("(answered \"%1\")").arg(c.click)));
    }
}

TEST_F(ProgramInteractionTest, TheLoginPanelHandsBackWhatWasTypedAndNeverLogsThePassword)
{
    struct Case {
        const char* name;
        const char* click;
        bool ok;
    } cases[] = {{"confirmed", "OK", true}, {"cancelled", "Cancel", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zarotest::LogCapture log;
        DialogAnswerer answerer(QStringLiteral("LoginPanel"), [&](QWidget* dialog) {
            auto* user = dialog->findChild<QLineEdit*>(QStringLiteral("user"));
            auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("password"));
            if (!user || !password) return;
            // The first argument of askForLogin is already filled in as the user name.
            EXPECT_EQ(user->text(), QStringLiteral("ann"));
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
            password->setText(QStringLiteral("s3cret"));
            DialogAnswerer::click(QString::fromLatin1(c.click))(dialog);
        });
        // Marker values show whether the call wrote to its outputs. On Cancel both must still read
        // "unchanged", although a password had been typed by then.
        QString user = QStringLiteral("unchanged");
        QString password = QStringLiteral("unchanged");
        EXPECT_EQ(interaction.askForLogin(QStringLiteral("ann"), QStringLiteral("Database:\n /a/b"),
                                          &user, &password),
                  c.ok);
        ASSERT_TRUE(answerer.seen().found);
        EXPECT_TRUE(answerer.seen().text.contains(QStringLiteral("Database:\n /a/b")));
        EXPECT_EQ(user, c.ok ? QStringLiteral("ann") : QStringLiteral("unchanged"));
        EXPECT_EQ(password, c.ok ? QStringLiteral("s3cret") : QStringLiteral("unchanged"));
        EXPECT_TRUE(log.contains(QStringLiteral("(answered \"%1\")").arg(c.click)));
        // Searches the whole captured log, in the cancelled case too, as the password was typed
        // there as well.
        EXPECT_FALSE(log.lines().join('\n').contains(QStringLiteral("s3cret")));
    }
}

TEST_F(ProgramInteractionTest, WithoutADisplayTheDefaultsAnswerAndSaySo)
{
    ProgramInteraction headless(ProgramInteraction::Mode::Defaults);
    EXPECT_FALSE(headless.canAsk());
    zarotest::LogCapture log;
    // This answerer is a tripwire: if an alert did open, it would click "Continue", giving 1
    // instead of 0 and setting found.
    DialogAnswerer alert(QStringLiteral("CriticalAlert"), DialogAnswerer::click("Continue"));
    EXPECT_EQ(headless.runCriticalAlert(QStringLiteral("T"), QStringLiteral("M"),
                                        {QStringLiteral("Cancel"), QStringLiteral("Continue")}),
              0);
    EXPECT_FALSE(headless.runInUseAlert(QStringLiteral("T"), QStringLiteral("M")));
    QString user, password, name;
    EXPECT_FALSE(headless.askForLogin(QString(), QStringLiteral("I"), &user, &password));
    EXPECT_FALSE(headless.askForName(QStringLiteral("D"), QStringLiteral("S"), QString(), &name));
    EXPECT_FALSE(alert.seen().found);
    // The line is title, colon, message, then the first button, which is the default here.
    EXPECT_TRUE(log.contains(QStringLiteral("T: M (answered \"Cancel\": nobody to ask)")));
    // One line for each of the four questions above: alert, in-use alert, login and name.
    EXPECT_EQ(log.count(), 4);
    // The program's own choice: the test platform has no display.
    EXPECT_FALSE(ProgramInteraction().canAsk());
}

TEST_F(ProgramInteractionTest, ScriptsAndPlugInsAskForNamesAndLoginsThroughTheProgram)
{
    // VarnoApplication is handed no interaction, so its panels reach this one through the shared
    // pointer.
    KBaseInteraction::setShared(&interaction);
    VarnoApplication application;
    {
        DialogAnswerer answerer(QStringLiteral("NameEditor"), [](QWidget* dialog) {
            if (auto* field = dialog->findChild<QLineEdit*>())
                field->setText(QStringLiteral("Report 7"));
            DialogAnswerer::click(QStringLiteral("OK"))(dialog);
        });
        EXPECT_EQ(application.enterNameCmd(QStringLiteral("Report"), QString(""),
                                           QStringLiteral("Name of the report:")),
                  QStringLiteral("Report 7"));
        ASSERT_TRUE(answerer.seen().found);
        EXPECT_EQ(answerer.seen().title, QCoreApplication::applicationName());
        EXPECT_TRUE(answerer.seen().text.contains(QStringLiteral("Name of the report:")));
    }
    {
        DialogAnswerer answerer(QStringLiteral("NameEditor"), DialogAnswerer::click("Cancel"));
        // Cancel is reported as a null string, which isNull tells apart from a name that is merely
        // empty.
        EXPECT_TRUE(application
                        .enterNameCmd(QStringLiteral("Report"), QStringLiteral("Export"),
                                      QStringLiteral("Name:"))
                        .isNull());
        EXPECT_EQ(answerer.seen().title, QStringLiteral("Export"));
    }
    {
        DialogAnswerer answerer(QStringLiteral("LoginPanel"), [](QWidget* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("user"))->setText(QStringLiteral("bob"));
            dialog->findChild<QLineEdit*>(QStringLiteral("password"))
                ->setText(QStringLiteral("pw"));
            DialogAnswerer::click(QStringLiteral("OK"))(dialog);
        });
        QString user, password;
        EXPECT_TRUE(application.enterUserCmd(&user, &password, QStringLiteral("The site's login")));
        ASSERT_TRUE(answerer.seen().found);
        EXPECT_EQ(user, QStringLiteral("bob"));
        EXPECT_EQ(password, QStringLiteral("pw"));
    }
    // The shared pointer refers to a member of the fixture, which is destroyed after the test, so
    // it is cleared first.
    KBaseInteraction::setShared(nullptr);
}

} // namespace
