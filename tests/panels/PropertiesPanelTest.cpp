// The database properties panel over a real database: statistics rows
// (rich text together, replicants in parentheses, words), name and comment
// written on close with the windows retitled, the login that keeps an
// untouched password valid, and the desktop-search switch through a double.

#include "tests/panels/PanelsTestSupport.h"

#include "Zaro/app/panels/PropertiesPanel.h"
#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/windows/ZaroWindow.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace {

class FakeFiles : public DesktopSearchFiles {
public:
    bool on = false;
    QStringList calls;
    bool spotlightEnabled(KBase2&) const override { return on; }
    void setSpotlightEnabled(KBase2&, bool enabled) override
    {
        on = enabled;
        calls << (enabled ? "on" : "off");
    }
    bool writeAllMetaDataFiles(KBase2&, bool) override
    {
        calls << "write";
        return true;
    }
};

class Login : public KBaseInteraction {
public:
    QString user, password;
    bool answers = true;
    int asked = 0;
    bool askForLogin(const QString&, const QString&, QString* typedUser,
                     QString* typedPassword) override
    {
        ++asked;
        *typedUser = user;
        *typedPassword = password;
        return answers;
    }
};

class PropertiesPanelTest : public paneltest::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        if (HasFatalFailure()) return;
        DesktopSearchFiles::setShared(&files);
        KBaseInteraction::setShared(&login);
    }
    void TearDown() override
    {
        KBaseInteraction::setShared(nullptr);
        DesktopSearchFiles::setShared(nullptr);
        PanelTest::TearDown();
    }
    FakeFiles files;
    Login login;
};

TEST_F(PropertiesPanelTest, StatisticsRows)
{
    group(QStringLiteral("Projects"));
    doc(QStringLiteral("Letter"), nullptr, RTFType);
    doc(QStringLiteral("Album"), nullptr, RTFDType);
    KRecord* note = doc(QStringLiteral("Note"));
    PropertiesPanel* panel = PropertiesPanel::orderFrontPropertiesPanelForKBase(db);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(PropertiesPanel::orderFrontPropertiesPanelForKBase(db), panel) << "one per database";
    EXPECT_EQ(PropertiesPanel::orderFrontPropertiesPanelForKBase(nullptr), nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Database Properties"));
    EXPECT_EQ(panel->row("richText")->text(), QStringLiteral("2")) << "RTF and RTFD together";
    EXPECT_EQ(panel->row("plainText")->text(), QStringLiteral("1"));
    EXPECT_EQ(panel->row("pdfFiles")->text(), QStringLiteral("0"));
    EXPECT_FALSE(panel->contents()->text().contains(QStringLiteral("replicants")));

    // A replicant: its row and the total show it.
    ASSERT_TRUE(addChild(group(QStringLiteral("Elsewhere")), note));
    panel->statistics();
    EXPECT_EQ(panel->row("plainText")->text(), PropertiesPanel::countText(1, 1));
    EXPECT_TRUE(panel->row("plainText")->text().contains(QStringLiteral("(1 replicants)")));
    // The total adds every row: the groups (with the root's) and three documents.
    const int groups = panel->row("groups")->text().toInt();
    EXPECT_GE(groups, 2);
    EXPECT_TRUE(
        panel->contents()->text().startsWith(PropertiesPanel::countText(groups + 3, 1) + ", "))
        << panel->contents()->text().toStdString();
    EXPECT_TRUE(panel->words()->text().contains(QStringLiteral(" unique, ")));
    keep(QStringLiteral("properties-panel"), panel);
}

TEST_F(PropertiesPanelTest, NameAndCommentAreStoredOnClose)
{
    PropertiesPanel* panel = PropertiesPanel::orderFrontPropertiesPanelForKBase(db);
    panel->nameField()->setText(QStringLiteral("Research"));
    panel->commentView()->setPlainText(QStringLiteral("Papers and notes"));
    panel->close();
    EXPECT_EQ(db->name(), QStringLiteral("Research"));
    EXPECT_EQ(db->comments(), QStringLiteral("Papers and notes"));
}

// The windows that show the database by its name show the new one at once.
TEST_F(PropertiesPanelTest, ARenamedDatabaseRetitlesItsWindows)
{
    struct RootWindow : ZaroWindow {
        KRecord* root = nullptr;
        KBase2* base = nullptr;
        KRecord* windowRecord() const override { return root; }
        KBase2* kbase() const override { return base; }
    };
    RootWindow window;
    window.root = db->rootGroup();
    window.base = db;
    db->setName(QStringLiteral("Archive"));
    window.setTitleInfo();
    ASSERT_TRUE(window.windowTitle().startsWith(QStringLiteral("Archive")))
        << window.windowTitle().toStdString();

    PropertiesPanel* panel = PropertiesPanel::orderFrontPropertiesPanelForKBase(db);
    panel->nameField()->setText(QStringLiteral("Research"));
    panel->changeName();
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Research")))
        << window.windowTitle().toStdString();
    panel->close();
}

TEST_F(PropertiesPanelTest, UntouchedPasswordStaysValid)
{
    db->setUser(QStringLiteral("ann"), QStringLiteral("secret"));
    PropertiesPanel* panel = PropertiesPanel::orderFrontPropertiesPanelForKBase(db);
    EXPECT_TRUE(panel->passwordField()->text().isEmpty()) << "never pre-filled";
    EXPECT_FALSE(panel->userField()->isEnabled());

    // A wrong login keeps it locked.
    login.user = QStringLiteral("ann");
    login.password = QStringLiteral("wrong");
    panel->changeUserAndPassword(panel->lockBtn());
    EXPECT_FALSE(panel->isPasswordEnabled());

    login.password = QStringLiteral("secret");
    panel->changeUserAndPassword(panel->lockBtn());
    ASSERT_TRUE(panel->isPasswordEnabled());
    EXPECT_TRUE(panel->passwordField()->text().isEmpty());
    EXPECT_TRUE(panel->userField()->isEnabled());
    panel->changeUserAndPassword(panel->lockBtn()); // locked again, nothing typed
    EXPECT_FALSE(panel->isPasswordEnabled());
    EXPECT_TRUE(db->checkPassword(QStringLiteral("secret")));
    EXPECT_EQ(db->user(), QStringLiteral("ann"));

    // A typed password replaces it.
    panel->changeUserAndPassword(panel->lockBtn());
    panel->userField()->setText(QStringLiteral("bob"));
    panel->passwordField()->setText(QStringLiteral("fresh"));
    panel->changeUserAndPassword(panel->lockBtn());
    EXPECT_EQ(db->user(), QStringLiteral("bob"));
    EXPECT_TRUE(db->checkPassword(QStringLiteral("fresh")));
    EXPECT_FALSE(db->checkPassword(QStringLiteral("secret")));
}

TEST_F(PropertiesPanelTest, SwitchingDesktopSearchOffStillWritesOnce)
{
    files.on = true;
    PropertiesPanel* panel = PropertiesPanel::orderFrontPropertiesPanelForKBase(db);
    EXPECT_TRUE(panel->spotlight()->isChecked());
    EXPECT_TRUE(panel->rebuildBtn()->isEnabled());
    panel->spotlight()->setChecked(false);
    panel->changeSpotlight(panel->spotlight());
    EXPECT_EQ(files.calls, (QStringList{"off", "write"}));
    EXPECT_FALSE(panel->spotlight()->isChecked());
    EXPECT_FALSE(panel->rebuildBtn()->isEnabled());

    // Without desktop-search files the switch cannot be used.
    DesktopSearchFiles::setShared(nullptr);
    panel->properties();
    EXPECT_FALSE(panel->spotlight()->isEnabled());
    EXPECT_FALSE(panel->rebuildBtn()->isEnabled());
}

TEST_F(PropertiesPanelTest, TheDatabasesOwnFilesFollowTheSwitch)
{
    DesktopSearchFiles::setShared(&DesktopSearchFiles::ofDatabases());
    doc(QStringLiteral("Indexed note"));
    PropertiesPanel* panel = PropertiesPanel::orderFrontPropertiesPanelForKBase(db);
    ASSERT_TRUE(panel->spotlight()->isEnabled());
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        panel->spotlight()->setChecked(on);
        panel->changeSpotlight(panel->spotlight());
        EXPECT_EQ(db->spotlightEnabled(), on);
        EXPECT_EQ(panel->spotlight()->isChecked(), on);
        EXPECT_EQ(panel->rebuildBtn()->isEnabled(), on);
    }
}

TEST_F(PropertiesPanelTest, ReadOnlyDatabaseShowsButDoesNotEdit)
{
    KBase2* readOnly = openDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly && readOnly->readOnly());
    KBase2::addKBase(readOnly);
    PropertiesPanel* panel = PropertiesPanel::orderFrontPropertiesPanelForKBase(readOnly);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->nameField()->isReadOnly());
    EXPECT_TRUE(panel->commentView()->isReadOnly());
    EXPECT_FALSE(panel->lockBtn()->isEnabled());
    EXPECT_FALSE(panel->spotlight()->isEnabled());
    EXPECT_FALSE(panel->readOnlyIcon()->pixmap().isNull());
    panel->changeUserAndPassword(panel->lockBtn());
    EXPECT_FALSE(panel->isPasswordEnabled());
    EXPECT_EQ(login.asked, 0);
    panel->close();
    KBase2::removeKBase(readOnly);
}

} // namespace
