// The database's tagging: preparing tag groups from names and groups,
// look-ups by name, alias and ID, every tag, records with tags, and the
// three change operations with their locks, commits and undo.

#include "tests/search/SearchTestSupport.h"

#include <gtest/gtest.h>

namespace {

// tag() makes ordinary group records, by default below the tags group, since a tag here is nothing
// but a group. The tests hand names or such groups to the database and compare the titles that
// names() or titles() reads from the result.
class Tagging : public searchtest::SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        tagsGroup = makeGroup(*db, QStringLiteral("Tags"));
        addChild(db->rootGroup(), tagsGroup);
        // The root and trash groups are passed back as they were; what changes is that the new
        // group now serves as the tags group.
        db->setSpecialGroups(db->rootGroup(), db->trashGroup(), tagsGroup, nullptr);
    }
    // With a parent the result is a subtag.
    KRecord* tag(const QString& name, KRecord* parent = nullptr)
    {
        return document(name, QString(), GroupType, parent ? parent : tagsGroup);
    }
    // No result and an empty result both give an empty list, so tests that must tell them apart
    // check has_value() themselves. The order is kept.
    QStringList names(const std::optional<QList<KRecord*>>& groups)
    {
        QStringList out;
        if (groups)
            for (KRecord* group : *groups)
                out << group->title();
        return out;
    }

    KRecord* tagsGroup = nullptr;
};

TEST_F(Tagging, PreparingTagsFromNamesAndGroups)
{
    KRecord* work = tag(QStringLiteral("work"));
    // Lies below "work", so a record tagged with it belongs to "work" as well. The first two cases
    // turn on this.
    KRecord* urgent = tag(QStringLiteral("urgent"), work);
    KRecord* home = tag(QStringLiteral("home"));
    home->setAliases(QStringLiteral("house; flat"));
    KRecord* note = document(QStringLiteral("Note"));

    struct Case {
        const char* what;
        // Holds a single string, a list of names, or a list that mixes groups and names.
        QVariant tags;
        // When false, a tag is dropped if one of its subtags is named too: "work" and "urgent"
        // leave just "urgent".
        bool replicate;
        QStringList expected;
    } cases[] = {
        {"a tag and its subtag keep the subtag",
         QStringList{QStringLiteral("work"), QStringLiteral("urgent")},
         false,
         {QStringLiteral("urgent")}},
        {"replicating keeps both",
         QStringList{QStringLiteral("work"), QStringLiteral("urgent")},
         true,
         {QStringLiteral("work"), QStringLiteral("urgent")}},
        {"an alias finds its tag", QStringLiteral("flat"), false, {QStringLiteral("home")}},
        {"a string splits at the alias separators",
         QStringLiteral(" home ;\nwork"),
         false,
         {QStringLiteral("home"), QStringLiteral("work")}},
        {"repeats count once",
         QStringList{QStringLiteral("home"), QStringLiteral("home "), QStringLiteral("home")},
         false,
         {QStringLiteral("home")}},
        {"names without letters or digits are ignored",
         QStringList{QStringLiteral("--"), QStringLiteral(" ")},
         false,
         {}},
        {"groups are taken as they are",
         QVariantList{QVariant::fromValue(work), QStringLiteral("home")},
         true,
         {QStringLiteral("work"), QStringLiteral("home")}},
    };
    // The results are compared in order, so the tags have to come back in the order they were
    // named.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(db->prepareTags(c.tags, note, c.replicate, true)), c.expected);
    }
    // A missing value, or one of a type that can't name tags, gives no list at all, unlike the
    // names that are merely ignored above.
    EXPECT_FALSE(db->prepareTags(QVariant(), note, false, true).has_value());
    EXPECT_FALSE(db->prepareTags(QVariant(42), note, false, true).has_value());
    EXPECT_EQ(urgent->title(), QStringLiteral("urgent"));
}

TEST_F(Tagging, AnUnknownNameBecomesANewTagInTheTagsGroup)
{
    KRecord* note = document(QStringLiteral("Note"));
    const std::optional<QList<KRecord*>> made =
        db->prepareTags(QStringLiteral("  travel\n"), note, false, true);
    // The size is looked at only if there is a list, and the test stops here if it isn't exactly
    // one, because first() needs an element.
    ASSERT_TRUE(made && made->size() == 1);
    KRecord* travel = made->first();
    EXPECT_EQ(travel->title(), QStringLiteral("travel"));
    // The name was stripped of its spaces and line break, and the new record counts as a tag at
    // once, without a further step by the caller.
    EXPECT_TRUE(travel->isTag());
    EXPECT_TRUE(tagsGroup->childTable()->rows().contains(travel));
    EXPECT_EQ(db->lookupTagNamed(QStringLiteral("travel")), travel);
    EXPECT_EQ(names(db->prepareTags(QStringLiteral("travel"), note, false, true)),
              QStringList{QStringLiteral("travel")})
        << "found, not made again";
}

// Putting a group into itself or into something below it would close a circle, so such groups are
// silently left out and the rest is still used.
TEST_F(Tagging, NeverTheRecordItselfOrWhatLiesBelowIt)
{
    KRecord* project = tag(QStringLiteral("project"));
    KRecord* part = tag(QStringLiteral("part"), project);
    KRecord* unrelated = tag(QStringLiteral("unrelated"));
    // Called with replicate on, so the rule that drops a parent in favour of its subtag can't be
    // what removes "project".
    const std::optional<QList<KRecord*>> groups =
        db->prepareTags(QVariantList{QVariant::fromValue(project), QVariant::fromValue(part),
                                     QVariant::fromValue(unrelated)},
                        project, true, true);
    EXPECT_EQ(names(groups), QStringList{QStringLiteral("unrelated")});

    KBase2* other = openDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    configure(*other);
    // A group of another database is dropped although it is a proper group there; the result is an
    // empty list.
    KRecord* foreign = document(QStringLiteral("foreign"), QString(), GroupType, nullptr, other);
    EXPECT_EQ(names(db->prepareTags(QVariantList{QVariant::fromValue(foreign)},
                                    document(QStringLiteral("Note")), true, true)),
              QStringList{});
}

TEST_F(Tagging, LookUpsByNameAliasAndID)
{
    KRecord* red = tag(QStringLiteral("Red"));
    red->setAliases(QStringLiteral("crimson, scarlet"));
    // A second tag of the same name, in a group outside the tags group. It has to be found too, so
    // the place of a group doesn't decide whether it is a tag.
    KRecord* otherRed =
        tag(QStringLiteral("Red"), document(QStringLiteral("Colours"), QString(), GroupType));
    KRecord* plain = document(QStringLiteral("Red"));
    KRecord* excluded = tag(QStringLiteral("Hidden"));
    // Takes the group out of the look-ups and out of the list of all tags, though it lies in the
    // tags group.
    excluded->setExcludeFromTagging(true);

    // Two tags fit, and which one is returned is left open; only that one is found is checked.
    EXPECT_TRUE(db->lookupTagNamed(QStringLiteral("Red")));
    EXPECT_EQ(sorted(titles(db->lookupTagsNamed(QStringLiteral(" Red\n")))),
              (QStringList{QStringLiteral("Red"), QStringLiteral("Red")}));
    const std::optional<kernel::NodeArray> reds = db->lookupTagsNamed(QStringLiteral("Red"));
    ASSERT_TRUE(reds);
    EXPECT_FALSE(reds->containsObject(plain)) << "a document is no tag";
    EXPECT_TRUE(reds->containsObject(otherRed));
    EXPECT_EQ(db->lookupTagNamed(QStringLiteral("red")), nullptr) << "titles compare exactly";
    EXPECT_EQ(db->lookupTagNamed(QStringLiteral("Hidden")), nullptr);
    EXPECT_EQ(db->lookupTagNamed(QString()), nullptr);

    // Aliases may be separated by commas as well as by the semicolon used in the first test, and
    // each is found without the space around it.
    EXPECT_EQ(db->lookupTagByAlias(QStringLiteral("scarlet")), red);
    EXPECT_EQ(titles(db->lookupTagsByAlias(QStringLiteral("crimson"))),
              QStringList{QStringLiteral("Red")});
    EXPECT_EQ(db->lookupTagByAlias(QStringLiteral("blue")), nullptr);
    EXPECT_EQ(db->lookupTagByAlias(QStringLiteral(" \n")), nullptr);

    EXPECT_EQ(db->tagWithID(red->ID()), red);
    // The ID exists but belongs to a document, so the look-up has to check the kind of record and
    // not only the number.
    EXPECT_EQ(db->tagWithID(plain->ID()), nullptr);
    EXPECT_EQ(db->tagWithID(0x7FFFFF00), nullptr);

    const QStringList all = sorted(*db->tagStrings());
    EXPECT_TRUE(all.contains(QStringLiteral("Red")));
    EXPECT_TRUE(all.contains(QStringLiteral("Colours"))) << "any ordinary group is a tag";
    EXPECT_FALSE(all.contains(QStringLiteral("Hidden")));
    // Both lists must treat the two tags named "Red" alike; merging equal names in just one of
    // them would make the counts differ.
    EXPECT_EQ(db->tags()->count(), all.size());
    // The title atom's own list of holders is never filtered.
    const qsizetype holders = red->titleField()->numberOfParents();
    // Run only for its effect. The document named "Red" is left out of the result, and that must
    // happen in a list of the look-up's own, or the count below would change.
    db->lookupTagsNamed(QStringLiteral("Red"));
    EXPECT_EQ(red->titleField()->numberOfParents(), holders);
}

// Lemon lies in citrus, which lies in fruit; Cherry lies in both fruit and red; Brick lies in red.
// So fruit covers Lemon, Cherry and citrus itself, red covers Cherry and Brick, and all of both
// leaves Cherry.
TEST_F(Tagging, RecordsWithTags)
{
    KRecord* fruit = tag(QStringLiteral("fruit"));
    KRecord* citrus = tag(QStringLiteral("citrus"), fruit);
    KRecord* red = tag(QStringLiteral("red"));
    KRecord* lemon = document(QStringLiteral("Lemon"), QString(), PlainTextType, citrus);
    KRecord* cherry = document(QStringLiteral("Cherry"), QString(), PlainTextType, fruit);
    // A second parent for the same record, not a copy, which makes Cherry the one record with two
    // tags.
    addChild(red, cherry);
    document(QStringLiteral("Brick"), QString(), PlainTextType, red);
    Q_UNUSED(lemon);

    struct Case {
        const char* what;
        QStringList names;
        bool any;
        // No value and an empty list are different outcomes. With all tags required, an unknown
        // first name gives no value, while an unknown later name empties what was found so far.
        std::optional<QStringList> expected;
    } cases[] = {
        {"a subtag's record is found by the parent",
         {QStringLiteral("fruit")},
         false,
         QStringList{QStringLiteral("Cherry"), QStringLiteral("Lemon"), QStringLiteral("citrus")}},
        {"all of them",
         {QStringLiteral("fruit"), QStringLiteral("red")},
         false,
         QStringList{QStringLiteral("Cherry")}},
        {"any of them",
         {QStringLiteral("citrus"), QStringLiteral("red")},
         true,
         QStringList{QStringLiteral("Brick"), QStringLiteral("Cherry"), QStringLiteral("Lemon")}},
        {"all, an unknown first name",
         {QStringLiteral("none"), QStringLiteral("red")},
         false,
         std::nullopt},
        {"all, an unknown later name",
         {QStringLiteral("red"), QStringLiteral("none")},
         false,
         QStringList{}},
        {"any, an unknown name is skipped",
         {QStringLiteral("none"), QStringLiteral("red")},
         true,
         QStringList{QStringLiteral("Brick"), QStringLiteral("Cherry")}},
        {"any, nothing found", {QStringLiteral("none")}, true, std::nullopt},
        {"no names", {}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<kernel::NodeArray> found = db->lookupRecordsWithTags(c.names, c.any);
        // Compared before the titles, because titles() alone might not show whether there was a
        // list.
        EXPECT_EQ(found.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(sorted(titles(found)), *c.expected);
        }
        // Checked after every case, since the early ways out for unknown names must release their
        // locks too.
        EXPECT_EQ(db->lockDepth(), 0);
    }
}

TEST_F(Tagging, ChangingTheTagsOfARecord)
{
    KRecord* work = tag(QStringLiteral("work"));
    KRecord* note = document(QStringLiteral("Note"));
    // Drops what the set-up caused, so that the reload checked below comes from the tag changes.
    searchServices.reloads.clear();

    // One name exists and the other doesn't, so a single call both finds a tag and makes one.
    EXPECT_TRUE(db->updateTags(QStringLiteral("work, later"), note));
    EXPECT_TRUE(note->isDescendantOf({work}));
    EXPECT_EQ(sorted(*note->tagList()),
              (QStringList{QStringLiteral("later"), QStringLiteral("work")}));
    EXPECT_EQ(db->undoMenuItemTitle(), QStringLiteral("Undo Tags"));
    ASSERT_FALSE(searchServices.reloads.empty());
    EXPECT_EQ(searchServices.reloads.back().operation, quint32(KOperationTags));
    EXPECT_EQ(db->lockDepth(), 0);

    // Clears the entry left by updateTags(), so that an entry found afterwards could only come
    // from addTags().
    db->resetUndoBuffer();
    EXPECT_TRUE(db->addTags(QStringList{QStringLiteral("extra")}, note));
    EXPECT_TRUE(sorted(*note->tagList()).contains(QStringLiteral("extra")));
    EXPECT_FALSE(db->canUndo()) << "adding leaves no undo entry";
    EXPECT_EQ(searchServices.reloads.back().operation, quint32(KOperationTags));

    // Setting moves the record into the tags, out of its other groups.
    KRecord* archive = document(QStringLiteral("Archive"), QString(), GroupType);
    KRecord* filed = document(QStringLiteral("Filed"), QString(), PlainTextType, archive);
    // The record starts in "Archive", which makes the move visible: it must turn up in "work" and
    // be gone from "Archive".
    EXPECT_TRUE(db->setTags(QStringLiteral("work"), filed));
    EXPECT_TRUE(work->childTable()->rows().contains(filed));
    EXPECT_FALSE(archive->childTable()->rows().contains(filed));
    EXPECT_FALSE(db->canUndo());
    EXPECT_EQ(db->lockDepth(), 0);
}

// Each case has one thing wrong, and all three operations must refuse it without a trace: no
// reload, no undo entry and no lock left behind.
TEST_F(Tagging, RefusedChangesTakeNoLock)
{
    KRecord* note = document(QStringLiteral("Note"));
    struct Case {
        const char* what;
        QVariant tags;
        KRecord* record;
    } cases[] = {
        {"no record", QStringLiteral("a"), nullptr},
        {"no tags", QVariant(), note},
        {"the root group", QStringLiteral("a"), db->rootGroup()},
        {"the tags group", QStringLiteral("a"), tagsGroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that a reload can't be left over from an earlier one.
        searchServices.reloads.clear();
        EXPECT_FALSE(db->updateTags(c.tags, c.record));
        EXPECT_FALSE(db->setTags(c.tags, c.record));
        EXPECT_FALSE(db->addTags(c.tags, c.record));
        EXPECT_TRUE(searchServices.reloads.empty());
        EXPECT_FALSE(db->canUndo());
        EXPECT_EQ(db->lockDepth(), 0);
    }

    // A read-only database refuses before it looks at the record.
    const QString package = path(QStringLiteral("Shared.zrBase2"));
    // Opened normally first, so that the package exists when it is opened read-only two lines
    // further down.
    ASSERT_TRUE(openBrain(package));
    KBase2 readOnly;
    ASSERT_TRUE(readOnly.setUpWithBrain(openBrain(package, true), package, QString(), true));
    // Makes sure that the refusals below come from a database that really is read-only.
    ASSERT_TRUE(readOnly.readOnly());
    EXPECT_FALSE(readOnly.updateTags(QStringLiteral("a"), note));
    EXPECT_FALSE(readOnly.setTags(QStringLiteral("a"), note));
    EXPECT_FALSE(readOnly.addTags(QStringLiteral("a"), note));
    // A refused change must leave the lock depth at zero here as well, as it does in the writable
    // database.
    EXPECT_EQ(readOnly.lockDepth(), 0);
}

} // namespace
