// The group chooser over a real database, run by a scripted modal loop:
// which rows show, OK and Cancel with the name and tag pointers, the
// remembered group (and one deleted since), read-only destinations, the
// buttons' titles and a new group made on the spot.

#include "tests/panels/PanelsTestSupport.h"

#include "Zaro/app/panels/SelectGroup.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/searchui/TaggingField.h"
#include "platform/UserDefaults.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

class SelectGroupTest : public paneltest::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        if (HasFatalFailure()) return;
        projects = group(QStringLiteral("Projects"));
        archive = group(QStringLiteral("Archive"), projects);
        // The script: look at the panel, then act on it.
        SelectGroup::setModalRunner([this](SelectGroup& panel) {
            shown.nameRow = panel.nameField()->isVisibleTo(&panel);
            shown.tagsRow = panel.tagsField()->isVisibleTo(&panel);
            shown.okEnabled = panel.selectBtn()->isEnabled();
            shown.preselected = panel.groupView()->selectedRecordsIncludingNodes(true, false);
            shown.name = panel.nameField()->text();
            if (script) script(panel);
            return panel.modalCode();
        });
    }
    void TearDown() override
    {
        SelectGroup::setModalRunner({});
        PanelTest::TearDown();
    }
    struct Shown {
        bool nameRow = false;
        bool tagsRow = false;
        bool okEnabled = false;
        QList<KRecord*> preselected;
        QString name;
    } shown;
    std::function<void(SelectGroup&)> script;
    KRecord* projects = nullptr;
    KRecord* archive = nullptr;
};

TEST_F(SelectGroupTest, RowsFollowThePointers)
{
    script = [](SelectGroup& panel) { panel.cancelAction(); };
    QString named = QStringLiteral("Clipping");
    QString nullName;
    QStringList tags;
    const struct {
        const char* name;
        QString* namePointer;
        QStringList* tagsPointer;
        bool nameRow;
        bool tagsRow;
    } cases[] = {
        {"both given", &named, &tags, true, true},
        {"name holding null, no tags", &nullName, nullptr, false, false},
        {"no name, tags", nullptr, &tags, false, true},
        {"name only", &named, nullptr, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.namePointer == &named) named = QStringLiteral("Clipping");
        SelectGroup::selectDestinationGroupAndName(c.namePointer, c.tagsPointer);
        EXPECT_EQ(shown.nameRow, c.nameRow);
        EXPECT_EQ(shown.tagsRow, c.tagsRow);
        if (c.nameRow) {
            EXPECT_EQ(shown.name, QStringLiteral("Clipping"));
        }
    }
}

TEST_F(SelectGroupTest, OkAnswersTheGroupNameAndTags)
{
    script = [this](SelectGroup& panel) {
        ASSERT_TRUE(panel.groupView()->selectRecords({archive}));
        panel.nameField()->setText(QStringLiteral("Harbour photos"));
        panel.setTags({QStringLiteral("sea"), QStringLiteral("boats")});
        panel.selectAction();
    };
    QString name = QStringLiteral("Untitled");
    QStringList tags{QStringLiteral("old")};
    EXPECT_EQ(SelectGroup::selectDestinationGroupAndName(&name, &tags), archive);
    EXPECT_EQ(name, QStringLiteral("Harbour photos"));
    EXPECT_EQ(tags, (QStringList{"sea", "boats"}));
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey(
                  SelectGroup::kLastSelectedRecordKey),
              archive->UUID());

    // Next time the remembered group is selected.
    script = [](SelectGroup& panel) { panel.selectAction(); };
    EXPECT_EQ(SelectGroup::selectDestinationGroupAndName(nullptr, nullptr), archive);
    EXPECT_EQ(shown.preselected, QList<KRecord*>{archive});
}

TEST_F(SelectGroupTest, CancelClearsBothPointers)
{
    script = [this](SelectGroup& panel) {
        ASSERT_TRUE(panel.groupView()->selectRecords({projects}));
        panel.cancelAction();
    };
    QString name = QStringLiteral("Note");
    QStringList tags{QStringLiteral("kept")};
    EXPECT_EQ(SelectGroup::selectDestinationGroupAndName(&name, &tags), nullptr);
    EXPECT_TRUE(name.isNull());
    EXPECT_TRUE(tags.isEmpty());
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()
                    .stringForKey(SelectGroup::kLastSelectedRecordKey)
                    .isEmpty())
        << "a cancel remembers nothing";

    // Closing the panel is a cancel too.
    script = [](SelectGroup& panel) { panel.performClose(); };
    EXPECT_EQ(SelectGroup::selectDestinationGroupAndName(nullptr, nullptr), nullptr);
}

TEST_F(SelectGroupTest, AGroupDeletedSinceIsNotPreselected)
{
    platform::UserDefaults::standardUserDefaults().setObject(
        QStringLiteral("6A0B1C2D-0000-4000-8000-00000000DEAD"), SelectGroup::kLastSelectedRecordKey);
    script = [](SelectGroup& panel) { panel.selectAction(); };
    EXPECT_EQ(SelectGroup::selectDestinationGroupAndName(nullptr, nullptr), db->rootGroup())
        << "the root is the choice without a selected row";
    EXPECT_TRUE(shown.preselected.isEmpty());
    EXPECT_TRUE(shown.okEnabled);
}

TEST_F(SelectGroupTest, NoDatabaseShowsNothing)
{
    KBase2::setCurrentKBase(nullptr);
    KBase2::removeKBase(db);
    bool ran = false;
    script = [&](SelectGroup&) { ran = true; };
    EXPECT_EQ(SelectGroup::selectDestinationGroupAndName(nullptr, nullptr), nullptr);
    EXPECT_EQ(SelectGroup::groupSelectorNamed(SelectGroup::kNibName, nullptr, false, false),
              nullptr);
    EXPECT_FALSE(shown.okEnabled);
    EXPECT_FALSE(ran);
}

TEST_F(SelectGroupTest, ReadOnlyDestinationCannotBeConfirmed)
{
    KBase2* readOnly = openDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly && readOnly->readOnly());
    KBase2::addKBase(readOnly);
    SelectGroup* panel =
        SelectGroup::groupSelectorNamed(SelectGroup::kNibName, readOnly, false, false);
    ASSERT_NE(panel, nullptr);
    panel->setSelectDestination(true);
    EXPECT_EQ(panel->selectedGroup(), nullptr);
    EXPECT_FALSE(panel->selectBtn()->isEnabled());
    EXPECT_FALSE(panel->newGroupBtn()->isEnabled());
    delete panel;
    KBase2::removeKBase(readOnly);
}

TEST_F(SelectGroupTest, SetButtons)
{
    SelectGroup* panel = SelectGroup::groupSelectorNamed(SelectGroup::kNibName, db, false, false);
    ASSERT_NE(panel, nullptr);
    const struct {
        const char* name;
        QVariant value;
        QString cancel;
        QString ok;
        QString logged;
    } cases[] = {
        {"nil", QVariant(), "Cancel", "OK", ""},
        {"two strings", QStringList{"Skip", "Import"}, "Skip", "Import", ""},
        {"one string", QStringList{"Only"}, "Skip", "Import",
         "display group selector: Invalid buttons '(Only)'."},
        {"numbers", QVariantList{1, 2}, "Skip", "Import", "display group selector: Invalid buttons"},
        {"no array", QVariant(QStringLiteral("Go")), "Skip", "Import", "setButtons:: Invalid argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zarotest::LogCapture captured;
        panel->setButtons(c.value);
        EXPECT_EQ(panel->cancelBtn()->text(), c.cancel);
        EXPECT_EQ(panel->selectBtn()->text(), c.ok);
        if (c.logged.isEmpty()) {
            EXPECT_EQ(captured.count(), 0);
        } else {
            EXPECT_TRUE(captured.contains(c.logged)) << captured.lines().join('\n').toStdString();
        }
    }
    delete panel;
}

TEST_F(SelectGroupTest, NewGroupIsMadeInTheSelectedGroupAndSelected)
{
    script = [this](SelectGroup& panel) {
        ASSERT_TRUE(panel.groupView()->selectRecords({projects}));
        EXPECT_TRUE(panel.newGroupBtn()->isEnabled());
        sheets.name = QStringLiteral("Invoices");
        panel.newGroupAction(panel.newGroupBtn());
        keep(QStringLiteral("select-group"), &panel);
        panel.selectAction();
    };
    KRecord* chosen = SelectGroup::selectDestinationGroupAndName(nullptr, nullptr);
    ASSERT_EQ(sheets.nameEditors.size(), 1u);
    EXPECT_EQ(sheets.nameEditors[0].description, QStringLiteral("New Group"));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->title(), QStringLiteral("Invoices"));
    EXPECT_TRUE(childTitles(*std::make_unique<ManagerItem>(projects, nullptr)).contains("Invoices"));

    // Cancelled in the name editor: nothing is made.
    script = [this](SelectGroup& panel) {
        ASSERT_TRUE(panel.groupView()->selectRecords({archive}));
        sheets.name.clear();
        panel.newGroupAction(panel.newGroupBtn());
        panel.cancelAction();
    };
    SelectGroup::selectDestinationGroupAndName(nullptr, nullptr);
    EXPECT_TRUE(childTitles(*std::make_unique<ManagerItem>(archive, nullptr)).isEmpty());
}

} // namespace
