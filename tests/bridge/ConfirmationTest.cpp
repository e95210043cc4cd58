// The question a local-file capture from a link asks: the URL is shown in
// full and a stray Return or Escape refuses.

#include "Zaro/scripting/bridge/CommandConfirmation.h"
#include "tests/support/TestImages.h"

#include <QtTest/QTest>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// Builds the confirmation box for a file command and checks what it shows and which button each
// way of closing it picks. A new box is made for Return and for Escape, and both keys have to end
// on the button named "refuse", which is also the default. A last box is answered through the
// button named "allow", found by its object name.
TEST(CommandConfirmation, ShowsTheCommandAndRefusesByDefault)
{
    const QString command =
        QStringLiteral("x-zaro://createPDF?location=file:///home/user/Private/Tax%202024.pdf&title=Taxes");
    const QString reason = QStringLiteral("A link asks to store a file of this computer in the database.");
    struct Case {
        const char* name;
        Qt::Key key;
    };
    const Case cases[] = {{"return", Qt::Key_Return}, {"escape", Qt::Key_Escape}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QMessageBox> box = commandConfirmationBox(command, reason);
        EXPECT_EQ(box->informativeText(), command);
        EXPECT_EQ(box->text(), reason);
        ASSERT_TRUE(box->defaultButton());
        EXPECT_EQ(box->defaultButton()->objectName(), QStringLiteral("refuse"));
        box->show();
        // The box is shown without exec(), so events are processed here, and the key is sent once
        // the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        // One picture is enough, and it has to come before the key, which closes the box.
        if (c.key == Qt::Key_Return) zarotest::keepScreenshot(QStringLiteral("bridge-confirmation"), box->grab().toImage());
        QTest::keyClick(box.get(), c.key);
        ASSERT_TRUE(box->clickedButton());
        EXPECT_EQ(box->clickedButton()->objectName(), QStringLiteral("refuse"));
    }
    // Only the allow button allows.
    const std::unique_ptr<QMessageBox> box = commandConfirmationBox(command, reason);
    box->show();
    QPushButton* allow = box->findChild<QPushButton*>(QStringLiteral("allow"));
    ASSERT_TRUE(allow);
    allow->click();
    EXPECT_EQ(box->clickedButton(), static_cast<QAbstractButton*>(allow));
}

} // namespace
