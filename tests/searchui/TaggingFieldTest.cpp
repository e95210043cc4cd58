// The tag editor offscreen over a real database: tokens from strings, lists
// and records, typed tokens, completions with their pre-selected candidate,
// when the field is editable, and writing the edit back to the record.

#include "Zaro/searchui/TaggingField.h"
#include "tests/search/SearchTestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace {

// Exercises a token editor in three ways: values set directly, key events sent to its line edit,
// and static functions called without a widget. The fixture puts a group for tags into the
// inherited database and names it as a special group, so that tag() can build a tag as a group
// with a chosen number of records below it. Those counts steer the completion test. Tests that
// edit a record read the result back from the record's tag list and the undo title, not just from
// the field.
class TaggingFieldTest : public searchtest::SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        KBaseServices::setShared(&plain);
        // Adds db to the open databases. The completion test depends on it, because a null
        // database there means a search through the open ones.
        KBase2::addKBase(db);
        tagsGroup = makeGroup(*db, QStringLiteral("Tags"));
        addChild(db->rootGroup(), tagsGroup);
        // The special groups are set together, so the present root and trash groups are handed
        // back unchanged and only the tags group is new.
        db->setSpecialGroups(db->rootGroup(), db->trashGroup(), tagsGroup, nullptr);
    }
    // A tag with count records below it.
    KRecord* tag(const QString& name, int count)
    {
        KRecord* t = document(name, QString(), GroupType, tagsGroup);
        // The records are named after the tag: "Projects" with a count of 2 gets "Projects0" and
        // "Projects1".
        for (int i = 0; i < count; ++i)
            document(name + QString::number(i), QStringLiteral("x"), PlainTextType, t);
        return t;
    }
    // A member, so that the address given to setShared() in SetUp() stays valid while a test runs.
    dbtest::FakeServices plain{clock};
    KRecord* tagsGroup = nullptr;
};

TEST_F(TaggingFieldTest, TokensFromStringsListsAndRecords)
{
    // In the mixed list the group itself is the value and its name the expected token, so it needs
    // no records below it.
    KRecord* projects = tag(QStringLiteral("Projects"), 0);
    struct Case {
        const char* what;
        QVariant tags;
        QStringList tokens;
    } cases[] = {
        {"two names joined by a separator", QStringLiteral("Projects,Letters"),
         {QStringLiteral("Projects"), QStringLiteral("Letters")}},
        {"the other separator, with spaces", QStringLiteral(" a ; b "),
         {QStringLiteral("a"), QStringLiteral("b")}},
        {"a list with a group", QVariantList{QVariant::fromValue(projects), QStringLiteral("x")},
         {QStringLiteral("Projects"), QStringLiteral("x")}},
        {"a list of names", QStringList{QStringLiteral("one"), QStringLiteral("two")},
         {QStringLiteral("one"), QStringLiteral("two")}},
        {"anything else", QVariant(42), {}},
        {"nothing", QVariant(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new field for each case, so that no tokens carry over; the last two cases expect an
        // empty list.
        TaggingField field;
        // Marks the field as edited first. The check of isChanged() then shows that setTags()
        // clears the mark, which an untouched field could not show.
        field.didChange();
        field.setTags(c.tags);
        EXPECT_EQ(field.tags(), c.tokens);
        EXPECT_FALSE(field.isChanged());
    }
}

TEST_F(TaggingFieldTest, TypedTokens)
{
    KRecord* note = document(QStringLiteral("Note"), QStringLiteral("text"));
    TaggingField field;
    field.setKRecord(note);
    field.show();
    // A read-only line edit drops typed keys, so without a taggable record the cases below would
    // fail for a reason that has nothing to do with tokens.
    ASSERT_TRUE(field.isEditable());
    // The cases share one field and build on each other: "Beta" expects Alpha before it, so their
    // order matters.
    struct Case {
        const char* what;
        QString typed;
        QStringList tokens;
    } cases[] = {
        {"spaces only add nothing", QStringLiteral("    "), {}},
        {"a name", QStringLiteral("  Alpha "), {QStringLiteral("Alpha")}},
        {"another", QStringLiteral("Beta"), {QStringLiteral("Alpha"), QStringLiteral("Beta")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::keyClicks(field.editor(), c.typed);
        // Return takes the typed text as a token and empties the editor, even if the text was only
        // spaces and no token came of it.
        QTest::keyClick(field.editor(), Qt::Key_Return);
        EXPECT_EQ(field.tags(), c.tokens);
        EXPECT_TRUE(field.editor()->text().isEmpty());
    }
    EXPECT_TRUE(field.isChanged());
    // Backspace in an empty editor takes the last token back.
    QTest::keyClick(field.editor(), Qt::Key_Backspace);
    EXPECT_EQ(field.tags(), QStringList{QStringLiteral("Alpha")});

    // Clean names: feeds out, trimmed; nothing empty.
    EXPECT_EQ(KBase2TaggingField::tokenFieldShouldAddObjects(
                  {QStringLiteral(" a\n b "), QStringLiteral("\n \r"), QString()}),
              QStringList{QStringLiteral("a b")});
}

TEST_F(TaggingFieldTest, Completions)
{
    // The counts decide the pre-selection, and the expected values fit a contest among names that
    // match the typed letters in the same case. For "pro", PROPS has the most records with 4, yet
    // protocols wins with 3 against 1 for process and 0 for prologue. "Pro" leaves only Projects,
    // "PRO" only PROPS.
    tag(QStringLiteral("Projects"), 2);
    tag(QStringLiteral("PROPS"), 4);
    tag(QStringLiteral("process"), 1);
    tag(QStringLiteral("protocols"), 3);
    tag(QStringLiteral("prologue"), 0);
    // Has more records than any of the matching names, so it would show up if the count were
    // weighed before the substring.
    tag(QStringLiteral("Other"), 5);
    tag(QStringLiteral("pr"), 9); // shorter than the substring

    struct Case {
        const char* what;
        QString substring;
        QStringList expected; // sorted
        QString selected;     // empty: left untouched
    } cases[] = {
        {"lower case", QStringLiteral("pro"),
         {QStringLiteral("PROPS"), QStringLiteral("Projects"), QStringLiteral("process"),
          QStringLiteral("prologue"), QStringLiteral("protocols")},
         QStringLiteral("protocols")},
        {"capitalised", QStringLiteral("Pro"),
         {QStringLiteral("PROPS"), QStringLiteral("Projects"), QStringLiteral("process"),
          QStringLiteral("prologue"), QStringLiteral("protocols")},
         QStringLiteral("Projects")},
        {"upper case", QStringLiteral("PRO"),
         {QStringLiteral("PROPS"), QStringLiteral("Projects"), QStringLiteral("process"),
          QStringLiteral("prologue"), QStringLiteral("protocols")},
         QStringLiteral("PROPS")},
        {"only a tag without records", QStringLiteral("prol"), {QStringLiteral("prologue")},
         QString()},
        {"none", QStringLiteral("zzz"), {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No index can be -7, so a selection left untouched can be told from one set to 0 or -1.
        int selected = -7;
        const auto found =
            KBase2TaggingField::tokenFieldCompletionsForSubstring(db, c.substring, &selected);
        // A substring without matches, such as "zzz", still gives a list, though an empty one. The
        // empty substring tested after the loop gives no result at all.
        ASSERT_TRUE(found);
        // The order of the completions is left open, so a sorted copy is compared. Capitals sort
        // before small letters, which puts PROPS ahead of Projects.
        EXPECT_EQ(sorted(*found), c.expected);
        if (c.selected.isEmpty()) {
            EXPECT_EQ(selected, -7);
        } else {
            ASSERT_GE(selected, 0);
            // The selection is an index into the list as returned, so it must be looked up there
            // and not in the sorted copy.
            EXPECT_EQ(found->value(selected), c.selected);
        }
        // The class form over every open database answers the same here.
        int all = -7;
        const auto everywhere =
            KBase2TaggingField::tokenFieldCompletionsForSubstring(nullptr, c.substring, &all);
        EXPECT_EQ(everywhere, found);
        EXPECT_EQ(all, selected);
    }
    EXPECT_FALSE(KBase2TaggingField::tokenFieldCompletionsForSubstring(db, QString(), nullptr));

    // Typed into the field, the completion list and its pre-selection follow.
    KRecord* note = document(QStringLiteral("Note"), QStringLiteral("text"));
    TaggingField field;
    field.setKRecord(note);
    field.show();
    QTest::keyClicks(field.editor(), QStringLiteral("PRO"));
    EXPECT_EQ(sorted(field.completions()).size(), 5);
    ASSERT_GE(field.selectedCompletion(), 0);
    EXPECT_EQ(field.completions().value(field.selectedCompletion()), QStringLiteral("PROPS"));
}

TEST_F(TaggingFieldTest, EditableOnlyForTaggableRecordsOfWritableDatabases)
{
    KRecord* note = document(QStringLiteral("Note"), QStringLiteral("text"));
    struct Case {
        const char* what;
        KRecord* record;
        bool editable;
    } cases[] = {
        {"a document", note, true},
        {"the root group", db->rootGroup(), false},
        {"no record", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TaggingField field;
        field.setKRecord(c.record);
        EXPECT_EQ(field.isEditable(), c.editable);
        EXPECT_EQ(field.editor()->isReadOnly(), !c.editable);
    }

    // A record of a read-only database.
    KBase2* readOnly = openDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly);
    ASSERT_TRUE(readOnly->readOnly());
    KRecord* stored = makeRecord(*readOnly, PlainTextType);
    ASSERT_TRUE(stored);
    // Without this the last check could pass because of the record's kind and would say nothing
    // about the database.
    ASSERT_TRUE(stored->canBeTagged()) << "only the database makes it read-only";
    TaggingField field;
    field.setKRecord(stored);
    EXPECT_FALSE(field.isEditable());
}

TEST_F(TaggingFieldTest, EditsAreWrittenToTheRecord)
{
    // One tag exists beforehand and "later" does not, so the write covers both a known and a new
    // name.
    tag(QStringLiteral("work"), 0);
    KRecord* note = document(QStringLiteral("Note"), QStringLiteral("text"));
    TaggingField field;
    field.setKRecord(note);
    EXPECT_TRUE(field.tags().isEmpty());

    // Nothing changed: nothing written.
    field.updateTagsOfRecord();
    // This also relies on the set-up calls above leaving no undo step behind.
    EXPECT_FALSE(db->canUndo());

    field.show();
    QTest::keyClicks(field.editor(), QStringLiteral("work"));
    QTest::keyClick(field.editor(), Qt::Key_Return);
    QTest::keyClicks(field.editor(), QStringLiteral("later"));
    field.updateTagsOfRecord(); // also takes what is still being typed
    EXPECT_FALSE(field.isChanged());
    EXPECT_EQ(sorted(note->tagList().value_or(QStringList())),
              (QStringList{QStringLiteral("later"), QStringLiteral("work")}));
    EXPECT_EQ(db->undoMenuItemTitle(), QStringLiteral("Undo Tags"));

    // Reloaded from the record.
    field.setTags(QStringLiteral("other"));
    // The "other" just set was never written, so reloading must drop it and bring back the two
    // tags stored in the record.
    field.updateTags();
    EXPECT_EQ(sorted(field.tags()), (QStringList{QStringLiteral("later"), QStringLiteral("work")}));
}

TEST_F(TaggingFieldTest, TokenColoursAndTheBar)
{
    TaggingField field;
    // Checked before the switch, so that the dark background below is known to come from
    // setHUDStyle().
    EXPECT_NE(field.tokenColours().background, QColor(Qt::darkGray));
    field.setHUDStyle(true);
    EXPECT_EQ(field.tokenColours().background, QColor(Qt::darkGray));
    EXPECT_EQ(field.tokenColours().foreground, QColor(Qt::lightGray));

    struct Row {
        // The white value rises evenly from row 0 to the last row, height - 1 = 22. Row 11 is
        // half-way: 0.737 + 0.136 * 11 / 22 = 0.805.
        double y, height, white;
    } rows[] = {{0, 23, 0.737}, {22, 23, 0.873}, {11, 23, 0.805}};
    for (const Row& r : rows)
        EXPECT_NEAR(TaggingBar::whiteAtRow(r.y, r.height), r.white, 1e-9) << r.y;

    TaggingBar bar;
    bar.resize(300, 23);
    // QImage counts rows from the top, so at a scale of one image row 0 is row 22 of whiteAtRow()
    // and image row 20 is row 2, about 0.749.
    const QImage image = bar.grab().toImage();
    // Lighter at the top than at the bottom (rows count from the bottom).
    EXPECT_GT(qGray(image.pixel(10, 0)), qGray(image.pixel(10, 20)));
}

TEST_F(TaggingFieldTest, Screenshot)
{
    KRecord* note = document(QStringLiteral("Note"), QStringLiteral("text"));
    ASSERT_TRUE(db->updateTags(QStringLiteral("work, later, Projects"), note));
    QWidget host;
    host.resize(420, 56);
    // The host owns the widgets made here and deletes them with itself. Siblings stack in the
    // order of their creation, so the bar has to come before the field that lies on it.
    auto* bar = new TaggingBar(&host);
    bar->setGeometry(0, 0, 420, 28);
    auto* field = new TaggingField(&host);
    field->setGeometry(6, 3, 408, 22);
    field->setKRecord(note);
    auto* hud = new TaggingField(&host);
    hud->setGeometry(6, 31, 408, 22);
    hud->setHUDStyle(true);
    hud->setTags(QStringLiteral("dark, tokens"));
    host.show();
    QApplication::processEvents();
    const QImage image = host.grab().toImage();
    const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
    // The picture is written only when the variable names a folder, and it is not compared with
    // anything; the test itself checks just the number of tokens.
    if (!dir.isEmpty()) image.save(QString::fromLocal8Bit(dir) + "/TaggingField.png");
    EXPECT_EQ(field->tags().size(), 3);
}

} // namespace
