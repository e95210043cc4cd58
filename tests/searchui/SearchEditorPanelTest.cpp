// The search editor panel offscreen: its rows edited through their
// controls, the row it always keeps, the OK button and the name, the
// comparison switches, the search-in menu over a real database, running as
// a sheet, and what an unchanged edit keeps.

#include "Zaro/searchui/SearchEditorPanel.h"
#include "tests/search/SearchTestSupport.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace {

// The grab and its null check run in every case, but a file is written only if the environment
// names a directory. A failed ASSERT leaves this helper, not the calling test.
void keepScreenshot(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    const QImage image = widget->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + ".png");
}

// Picks an item by its data, so the tests do not depend on the wording or order of the items. If
// the data is missing the box stays as it was and the test goes on with a failure recorded.
void chooseData(QComboBox* box, const QVariant& data)
{
    const int index = box->findData(data);
    ASSERT_GE(index, 0) << data.toString().toStdString();
    box->setCurrentIndex(index);
}

class SearchEditorPanelTest : public searchtest::SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        KBaseServices::setShared(&plain);
        KBase2::addKBase(db);
        // The opener gives a database's root its UUID; this one is bare.
        db->rootGroup()->setUUID();
    }
    dbtest::FakeServices plain{clock};
};

// Tries each way to an empty editor: the row's button, removal by index and a smart group without
// conditions. One row has to remain each time.
TEST_F(SearchEditorPanelTest, NeverWithoutRows)
{
    SearchEditorPanel panel;
    panel.show();
    SearchEditor* editor = panel.searchEditor();
    ASSERT_EQ(editor->numberOfRows(), 1);
    // The row's own remove button.
    auto* remove = editor->rowAt(0)->findChild<QToolButton*>(QStringLiteral("removeRow"));
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(editor->numberOfRows(), 1);
    // Looked up afresh from row 0, so it does not matter whether the click above kept the row or
    // put a new one in its place.
    auto* add = editor->rowAt(0)->findChild<QToolButton*>(QStringLiteral("addRow"));
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(editor->numberOfRows(), 2);
    // The panel's own count must follow the editor's when a row is added.
    EXPECT_EQ(panel.previousRowCount(), 2);
    // Of these two removals the first takes the count from 2 to 1 and the second must change
    // nothing.
    editor->removeRowAt(0);
    editor->removeRowAt(0);
    EXPECT_EQ(editor->numberOfRows(), 1);
    // A smart group with no conditions shows one row too.
    panel.setSmartGroup(std::make_shared<SmartGroup>());
    EXPECT_EQ(editor->numberOfRows(), 1);
}

// The button has to follow the name whether it is changed by typing, by clearing the field or
// through setName.
TEST_F(SearchEditorPanelTest, OkNeedsAName)
{
    SearchEditorPanel panel;
    EXPECT_FALSE(panel.name().isEmpty()); // the default name of a new smart group
    EXPECT_TRUE(panel.okBtn()->isEnabled());
    panel.nameField()->clear();
    EXPECT_FALSE(panel.okBtn()->isEnabled());
    QTest::keyClicks(panel.nameField(), QStringLiteral("Reports"));
    EXPECT_TRUE(panel.okBtn()->isEnabled());
    EXPECT_EQ(panel.name(), QStringLiteral("Reports"));
    panel.setName(QString());
    EXPECT_FALSE(panel.okBtn()->isEnabled());
    // Given a null string the panel still answers an empty one that is not null, so callers need
    // not tell the two apart.
    EXPECT_FALSE(panel.name().isNull());
}

// The comparison is a sum of bits: 1 is set in every case, ignoring umlauts adds 2 and fuzzy adds
// 4, so both switches give 1 + 2 + 4 = 7.
TEST_F(SearchEditorPanelTest, SwitchesGiveTheComparison)
{
    struct Case {
        bool umlauts, fuzzy;
        quint8 comparison;
    } cases[] = {{false, false, 1}, {true, false, 3}, {false, true, 5}, {true, true, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.comparison));
        SearchEditorPanel panel;
        panel.ignoreUmlauts()->setChecked(c.umlauts);
        panel.fuzzy()->setChecked(c.fuzzy);
        // The row was never filled in, yet the panel must still give a smart group that carries
        // the comparison.
        const SmartGroupRef group = panel.smartGroup();
        ASSERT_TRUE(group);
        EXPECT_EQ(group->comparison(), c.comparison);
        // And back: a smart group's comparison sets the switches.
        SearchEditorPanel shown;
        auto g = std::make_shared<SmartGroup>();
        g->setComparison(c.comparison);
        shown.setSmartGroup(g);
        EXPECT_EQ(shown.ignoreUmlauts()->isChecked(), c.umlauts);
        EXPECT_EQ(shown.fuzzy()->isChecked(), c.fuzzy);
    }
}

// Builds four conditions through the widgets, reads them back as a smart group, then shows that
// group in a second panel to check the way back.
TEST_F(SearchEditorPanelTest, RowsEditedThroughTheirControls)
{
    SearchEditorPanel panel;
    SearchEditor* editor = panel.searchEditor();
    SearchEditorRow* row = editor->rowAt(0);
    // The key comes first because the value widget depends on it: a text field for Size, a combo
    // box for State, Type and Label. Fetch valueWidget only after choosing the key.
    chooseData(row->keyBox(), QStringLiteral("Size"));
    chooseData(row->operatorBox(), PredicateAtLeast);
    auto* text = qobject_cast<QLineEdit*>(row->valueWidget());
    ASSERT_TRUE(text);
    QTest::keyClicks(text, QStringLiteral("2 MB"));

    // The new row goes in below the given one, so after addRow(0) it is found at index 1.
    editor->addRow(0);
    row = editor->rowAt(1);
    chooseData(row->keyBox(), QStringLiteral("State"));
    auto* values = qobject_cast<QComboBox*>(row->valueWidget());
    ASSERT_TRUE(values);
    chooseData(values, QStringLiteral("Off"));

    editor->addRow(1);
    row = editor->rowAt(2);
    chooseData(row->keyBox(), QStringLiteral("Type"));
    values = qobject_cast<QComboBox*>(row->valueWidget());
    ASSERT_TRUE(values);
    // Only supported types are offered.
    for (int i = 0; i < values->count(); ++i)
        EXPECT_TRUE(KRecord::isSupported(values->itemData(i).toUInt())) << i;
    // The types are stored in the box as decimal strings, hence the conversion before the lookup.
    chooseData(values, QString::number(PDFType));
    // The negation is not part of the value: it comes back separately, as contentTypeNot.
    chooseData(row->operatorBox(), PredicateNotEqual);

    editor->addRow(2);
    row = editor->rowAt(3);
    chooseData(row->keyBox(), QStringLiteral("Label"));
    values = qobject_cast<QComboBox*>(row->valueWidget());
    ASSERT_TRUE(values);
    EXPECT_EQ(values->count(), 8);
    chooseData(values, QStringLiteral("4"));
    // Or applies to all the rows together and comes back as condition 0.
    chooseData(editor->compoundBox(), int(CompoundPredicate::Or));

    const SmartGroupRef g = panel.smartGroup();
    ASSERT_TRUE(g);
    // The typed "2 MB" is read in binary units: 2 * 1024 * 1024 = 2097152 bytes.
    EXPECT_EQ(g->size(), 2097152u);
    EXPECT_EQ(g->sizeOperator(), PredicateAtLeast);
    EXPECT_EQ(g->checked(), 0);
    EXPECT_EQ(g->contentType(), PDFType);
    EXPECT_TRUE(g->contentTypeNot());
    EXPECT_EQ(g->label(), 4u);
    EXPECT_EQ(g->condition(), 0);

    // Shown again, the same conditions come back (in the model's order).
    SearchEditorPanel again;
    again.setSmartGroup(g);
    const auto shown = again.searchEditor()->objectValue();
    ASSERT_TRUE(shown);
    // Compared with the predicate built from the group, not with the rows as entered, because
    // their order may differ.
    EXPECT_EQ(*shown, SmartGroupPredicates::compoundPredicate(*g));
    EXPECT_EQ(shown->subpredicates.size(), 4);
}

// The group is shown and read back without touching a control, so a value lost on the way into the
// rows or out of them shows up here.
TEST_F(SearchEditorPanelTest, AnUnchangedEditKeepsEverything)
{
    auto chained = std::make_shared<SmartGroup>();
    chained->setText(QStringLiteral("inner"));
    auto g = std::make_shared<SmartGroup>();
    g->setTitle(QStringLiteral("report"));
    g->setCreation(9);
    g->setInterval(86400.0);
    g->setContainsComment(0);
    // Asserted because the link can be refused, and the checks on the inner group below would then
    // mean nothing.
    ASSERT_TRUE(g->setSmartGroup(chained));

    SearchEditorPanel panel;
    panel.setKBase(db);
    panel.setSmartGroup(g);
    const SmartGroupRef back = panel.smartGroup();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->creation(), 9);
    EXPECT_EQ(back->interval(), 86400.0);
    EXPECT_EQ(back->containsComment(), 0);
    ASSERT_TRUE(back->smartGroup());
    // Compared by its text, so the test holds whether the inner group is passed on or copied.
    EXPECT_EQ(back->smartGroup()->text(), QStringLiteral("inner"));
    EXPECT_EQ(back->title(), QStringLiteral("report"));
}

// Archive lies inside Projects, so the menu has to reach below the top level, while Letter is
// there to be left out.
TEST_F(SearchEditorPanelTest, SearchInMenuOverTheDatabase)
{
    KRecord* projects = document(QStringLiteral("Projects"), QString(), GroupType);
    // Records made by the database's creator carry UUIDs; these are bare.
    document(QStringLiteral("Archive"), QString(), GroupType, projects)->setUUID();
    document(QStringLiteral("Letter"), QStringLiteral("dear sir"));

    SearchEditorPanel panel;
    panel.setKBase(db);
    EXPECT_EQ(panel.kbase(), db);
    EXPECT_EQ(panel.searchIn()->text(), QStringLiteral("Database"));
    // Null stands for the whole database, which the button shows as "Database".
    EXPECT_FALSE(panel.searchWhere());
    // Called directly to prepare the menu without opening it on screen; the entries are read right
    // after.
    panel.willPopUpBtn();

    QStringList titles;
    QAction* archive = nullptr;
    // An action with a submenu is entered but its own title is not noted. A group shown as a
    // submenu therefore counts only if its name is also an item that can be chosen.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                walk(action->menu());
                continue;
            }
            if (action->isSeparator() || action->text().isEmpty()) continue;
            titles << action->text();
            if (action->text() == u"Archive") archive = action;
        }
    };
    walk(panel.searchIn()->menu());
    EXPECT_EQ(titles.value(0), QStringLiteral("Database"));
    EXPECT_TRUE(titles.contains(QStringLiteral("Projects")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Letter"))) << "documents are no places to search";
    ASSERT_TRUE(archive);
    EXPECT_TRUE(panel.searchIn()->menu()->actions().value(0)->isChecked());

    // Triggering the action does what a click would: the place, the button's text and the
    // resulting smart group must all change with it.
    archive->trigger();
    ASSERT_TRUE(panel.searchWhere());
    EXPECT_EQ(panel.searchWhere()->title(), QStringLiteral("Archive"));
    EXPECT_EQ(panel.searchIn()->text(), QStringLiteral("Archive"));
    const SmartGroupRef g = panel.smartGroup();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->group(), panel.searchWhere());
    EXPECT_EQ(g->kbase(), db);

    // Shown again, the group's item is the checked one.
    SearchEditorPanel again;
    again.setKBase(db);
    again.setSmartGroup(g);
    EXPECT_EQ(again.searchIn()->text(), QStringLiteral("Archive"));
    // The check marks are read only after this call, as with the first panel.
    again.willPopUpBtn();
    QAction* checked = nullptr;
    std::function<void(QMenu*)> find = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu()) find(action->menu());
            else if (action->isChecked()) checked = action;
        }
    };
    find(again.searchIn()->menu());
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->text(), QStringLiteral("Archive"));
}

// The call that opens the sheet returns at once and the result arrives through the callback, so
// the test can press the buttons itself.
TEST_F(SearchEditorPanelTest, RunsAsASheet)
{
    QMainWindow window;
    window.resize(800, 500);
    window.show();
    int codes = 0;
    // Starts at -1 because 0 is a real answer, the one for cancel.
    int lastCode = -1;
    auto* panel = SearchEditorPanel::searchEditorPanel(&window);
    ASSERT_TRUE(panel->runModalForWindow(&window, [&](SearchEditorPanel& p, int code) {
        ++codes;
        lastCode = code;
        EXPECT_EQ(&p, panel);
    }));
    EXPECT_TRUE(panel->isVisible());
    // A second sheet on the same window is refused.
    SearchEditorPanel second;
    // The refused callback counts too, so the count of 1 after OK also proves that it never ran.
    EXPECT_FALSE(second.runModalForWindow(&window, [&](SearchEditorPanel&, int) { ++codes; }));
    EXPECT_FALSE(second.isVisible());

    // The click works without typing a name because a new panel already has a default one.
    QTest::mouseClick(panel->okBtn(), Qt::LeftButton);
    EXPECT_EQ(codes, 1);
    EXPECT_EQ(lastCode, 1);
    EXPECT_FALSE(panel->isVisible());

    // A finished sheet frees its window, and the same panel can run again with a new callback.
    ASSERT_TRUE(panel->runModalForWindow(&window, [&](SearchEditorPanel&, int code) {
        ++codes;
        lastCode = code;
    }));
    panel->cancelAction();
    // Exactly 2: had the first callback been kept, cancelling would have made it 3.
    EXPECT_EQ(codes, 2);
    EXPECT_EQ(lastCode, 0);
}

TEST_F(SearchEditorPanelTest, Screenshot)
{
    document(QStringLiteral("Projects"), QString(), GroupType);
    auto g = std::make_shared<SmartGroup>();
    // The same value that choosing Or gives; it joins the rows and adds none itself.
    g->setCondition(0);
    g->setTitle(QStringLiteral("report"));
    g->setLabel(2, false);
    g->setModification(3);
    // 3145728 is 3 * 1024 * 1024, so 3 MB.
    g->setSize(3145728, 3);
    g->setMetaDataDictionary({{QStringLiteral("kMDItemAuthors"), QStringLiteral("Ann")}});
    g->setTags(QStringLiteral("Projects"));
    SearchEditorPanel panel;
    panel.setKBase(db);
    panel.setName(QStringLiteral("Recent reports"));
    panel.setSmartGroup(g);
    panel.show();
    // One row for each condition set above: title, label, modification, size, metadata and tags.
    EXPECT_EQ(panel.searchEditor()->numberOfRows(), 6);
    keepScreenshot(&panel, QStringLiteral("SearchEditorPanel"));
}

} // namespace
