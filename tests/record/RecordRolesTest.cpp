// Group roles by child table name, membership of the trash and tags, the
// walks over a record's ancestors, the record-side moves between tables,
// copying a record and the path collections of the files check.

#include "tests/record/RecordTreeSupport.h"

#include "frameworks/kernel/Net.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

using namespace recordtest;

namespace {

// Adds nothing to the shared tree fixture. It gives the TEST_F cases a suite of their own, apart
// from the value-parameterized RecordRole below.
class RecordRoles : public RecordTreeTest {};

// One row says how to build a record and which answers it must give. canBeTagged is checked
// against two methods, canBeTagged() and isMovable(), so a record for which these differ needs a
// column of its own.
struct RoleCase {
    const char* name;
    const char* table; // null: no child table
    unsigned type;
    qint32 priority;
    bool shared, canBeTag, canBeTagged, ungroupable, rootOrTrash;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoleCase. Without it a failing row is printed as the raw bytes of the struct.
void PrintTo(const RoleCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordRole : public RecordTreeTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(RecordRole, FollowsTheChildTableName)
{
    const RoleCase& c = GetParam();
    // A null table and an empty name are different inputs. Null builds the record through doc()
    // and expects priority -1 for a GroupType, while "" still goes through group() and expects 0,
    // as the rows GroupWithoutTable and EmptyName show.
    KRecord* r =
        c.table ? group(QString::fromLatin1(c.table), nullptr, c.type) : doc(nullptr, c.type);
    EXPECT_EQ(r->childTablePriority(), c.priority);
    EXPECT_EQ(r->isSharedGroup(), c.shared);
    EXPECT_EQ(r->canBeTag(), c.canBeTag);
    EXPECT_EQ(r->canBeTagged(), c.canBeTagged);
    // Being movable goes with being taggable: Trash, Tags, ComeIn and Root refuse both, and the
    // other rows allow both.
    EXPECT_EQ(r->isMovable(), c.canBeTagged);
    EXPECT_EQ(r->isUngroupable(), c.ungroupable);
    EXPECT_EQ(r->isRootOrTrash(), c.rootOrTrash);
}

// Names match exactly, case included: "Trash" gives priority 1, while "trash" is treated like the
// unknown name "Mine", a shared group of priority 0. Root also has 0, so priority alone does not
// identify it; isRootOrTrash() does. A smart group gets 3 without any table, where other records
// without one get -1. The first column has to stay unique and free of spaces and punctuation if it
// is to serve as a GoogleTest name suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRole,
    ::testing::Values(
        //        name         table      type           prio shared tag  tagged ungr  r/t
        RoleCase{"Trash", "Trash", GroupType, 1, true, false, false, false, true},
        RoleCase{"Orphans", "Orphans", GroupType, 2, true, false, true, true, false},
        RoleCase{"SmartGroup", nullptr, SmartGroupType, 3, false, false, true, false, false},
        RoleCase{"Feed", "Feed", FeedType, 4, false, false, true, false, false},
        RoleCase{"Thread", "Thread", GroupType, 5, false, true, true, true, false},
        RoleCase{"Group", "Group", GroupType, 6, false, true, true, true, false},
        RoleCase{"Downloads", "Archive", GroupType, 7, true, false, true, true, false},
        RoleCase{"Phone", "iPhone", GroupType, 8, true, false, true, true, false},
        RoleCase{"Tags", "Tags", GroupType, 9, true, false, false, false, false},
        RoleCase{"Incoming", "ComeIn", GroupType, 10, true, false, false, false, false},
        RoleCase{"Root", "Root", GroupType, 0, true, false, false, false, true},
        RoleCase{"OtherName", "Mine", GroupType, 0, true, false, true, true, false},
        RoleCase{"LowerCaseTrash", "trash", GroupType, 0, true, false, true, true, false},
        RoleCase{"EmptyName", "", GroupType, 0, false, true, true, true, false},
        RoleCase{"GroupWithoutTable", nullptr, GroupType, -1, false, true, true, true, false},
        RoleCase{"PlainText", nullptr, PlainTextType, -1, false, false, true, false, false}),
    zarotest::ParamName());

TEST_F(RecordRoles, LockedGroupIsNotUngroupable)
{
    // The table above expects true for a Group, so the lock alone must turn the answer to false.
    // It does not keep the group from being moved; the selection tests check that with a locked
    // group.
    KRecord* g = group();
    ASSERT_TRUE(g->setLocked(true));
    EXPECT_FALSE(g->isUngroupable());
}

TEST_F(RecordRoles, TagsAreOrdinaryGroupsOutsideTheTrash)
{
    // A tag needs a table name that allows it, no exclusion from tagging and a place outside the
    // trash. isGroupTag() asks in addition that the group is not in the tags group, which is why
    // inTags is a tag but no group tag.
    KRecord* plain = group(QStringLiteral("Group"), root);
    KRecord* inTags = group(QStringLiteral("Group"), base.tags);
    KRecord* trashed = group(QStringLiteral("Group"), base.trash);
    KRecord* deepTrashed = group(QStringLiteral("Group"), trashed);
    KRecord* excluded = group(QStringLiteral("Group"), root);
    ASSERT_TRUE(excluded->setExcludeFromTagging(true));
    KRecord* feed = group(QStringLiteral("Feed"), root, FeedType);
    // This group starts in the trash and then gets a second parent under root. One way up that
    // avoids the trash is enough for isInTrash() to say false and for the group to be a tag again.
    KRecord* halfTrashed = group(QStringLiteral("Group"), base.trash);
    ASSERT_TRUE(addChild(plain, halfTrashed));

    // inTrash holds for the trash itself as well as for what lies below it at some depth. Feed and
    // the tags group show that a record outside the trash can still be no tag, because its type or
    // table name rules it out.
    struct Case {
        const char* name;
        KRecord* record;
        bool tag, groupTag, inTrash;
    } cases[] = {
        {"Ordinary", plain, true, true, false},
        {"InTheTagsGroup", inTags, true, false, false},
        {"InTheTrash", trashed, false, false, true},
        {"DeepInTheTrash", deepTrashed, false, false, true},
        {"AlsoOutsideTheTrash", halfTrashed, true, true, false},
        {"Excluded", excluded, false, false, false},
        {"Feed", feed, false, false, false},
        {"TheTrashItself", base.trash, false, false, true},
        {"TheTagsGroup", base.tags, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record->isTag(), c.tag);
        EXPECT_EQ(c.record->isGroupTag(), c.groupTag);
        EXPECT_EQ(c.record->isInTrash(), c.inTrash);
    }
    EXPECT_TRUE(inTags->isInTags());
    EXPECT_FALSE(plain->isInTags());
    EXPECT_FALSE(doc()->isInTrash(base.trash)); // no parent links
    // With a null trash to look for, the answer is false and not an error.
    EXPECT_FALSE(plain->isInTrash(nullptr));

    // Without a database nothing is in the trash, and nothing is a tag's
    // obstacle.
    KRecordBase::setBaseOfBrain(m_brain.get(), nullptr);
    // In the table above the same record was in the trash and no tag. Its parents have not changed
    // since, only the link from the brain to its database, so both answers depend on that link.
    EXPECT_FALSE(trashed->isInTrash());
    EXPECT_TRUE(trashed->isTag());
}

TEST_F(RecordRoles, SpecialGroupTests)
{
    // The table name decides only together with the type. The two feeds at the end carry the names
    // of the incoming and the tags group, yet must answer false to every question.
    struct Case {
        const char* table;
        unsigned type;
        bool root, trash, tags, incoming, downloads, thread;
    } cases[] = {
        {"Root", GroupType, true, false, false, false, false, false},
        {"Trash", GroupType, false, true, false, false, false, false},
        {"Tags", GroupType, false, false, true, false, false, false},
        {"ComeIn", GroupType, false, false, false, true, false, false},
        {"Archive", GroupType, false, false, false, false, true, false},
        {"Thread", GroupType, false, false, false, false, false, true},
        {"ComeIn", FeedType, false, false, false, false, false, false},
        {"Tags", FeedType, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // ComeIn and Tags occur once as a group and once as a feed, so the trace needs the suffix
        // to tell which row failed.
        SCOPED_TRACE(std::string(c.table) + (c.type == FeedType ? " feed" : ""));
        KRecord* g = group(QString::fromLatin1(c.table), nullptr, c.type);
        EXPECT_EQ(g->isRoot(), c.root);
        EXPECT_EQ(g->isTrash(), c.trash);
        EXPECT_EQ(g->isTags(), c.tags);
        EXPECT_EQ(g->isIncoming(), c.incoming);
        EXPECT_EQ(g->isDownloads(), c.downloads);
        EXPECT_EQ(g->isThreadGroup(), c.thread);
    }
}

TEST_F(RecordRoles, AncestorWalks)
{
    // The tree is root over a and c, a over b, c over b, and both b and c over d. There are three
    // ways from d up to root: by b and a, by b and c, and by c directly.
    KRecord* a = titled(group(QStringLiteral("Group"), root), QStringLiteral("A"));
    KRecord* b = titled(group(QStringLiteral("Group"), a), QStringLiteral("B"));
    KRecord* c = titled(group(QStringLiteral("Group"), root), QStringLiteral("C"));
    KRecord* d = doc(b);
    ASSERT_TRUE(addChild(c, d));
    ASSERT_TRUE(addChild(c, b)); // b in two places: a diamond above d

    // The comparison includes the order: a container comes before those it holds. For d, c stands
    // before b although both are direct parents, because c also holds b. Root and c are reached by
    // more than one way and still appear once.
    EXPECT_EQ(d->allParentContainers(), (QList<KRecord*>{root, a, c, b}));
    EXPECT_EQ(b->allParentContainers(), (QList<KRecord*>{root, a, c}));
    EXPECT_TRUE(root->allParentContainers().isEmpty());

    // One match in the list is enough, as SecondOfTwo shows with an unrelated group in front. The
    // relation is strict, so d is not its own descendant, and an empty list gives false.
    struct Case {
        const char* name;
        QList<KRecord*> groups;
        bool answer;
    } cases[] = {
        {"Parent", {b}, true},
        {"Grandparent", {a}, true},
        {"Top", {root}, true},
        {"OnlyItself", {d}, false},
        {"Empty", {}, false},
        {"Unrelated", {base.trash}, false},
        {"SecondOfTwo", {base.tags, c}, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(d->isDescendantOf(t.groups), t.answer);
    }

    // All of d's ancestors leave the array, here a, c and root. Root goes too, although a group
    // with that table name cannot be a tag. The record itself and the unrelated trash stay, in
    // their old order.
    QList<KRecord*> array{d, a, base.trash, c, root};
    d->removeParentTagsFromArray(&array);
    EXPECT_EQ(array, (QList<KRecord*>{d, base.trash}));
    // A null array has to be accepted; there is nothing to check but that the call returns.
    d->removeParentTagsFromArray(nullptr);
}

TEST_F(RecordRoles, TagParentNamed)
{
    // The chain is root, outer "Work", inner "Café", near "Work", with d in inner and e in near.
    // The name "Work" thus occurs twice above e but once above d.
    KRecord* outer = titled(group(QStringLiteral("Group"), root), QStringLiteral("Work"));
    KRecord* inner = titled(group(QStringLiteral("Group"), outer), QStringLiteral("Café"));
    // The unknown table name "Mine" makes this a shared group, which cannot be a tag. The row
    // NotATag therefore finds nothing, although the group is a direct parent of d and its title
    // matches.
    KRecord* shared = titled(group(QStringLiteral("Mine"), outer), QStringLiteral("Shared"));
    KRecord* d = doc(inner);
    ASSERT_TRUE(addChild(shared, d));
    KRecord* near = titled(group(QStringLiteral("Group"), inner), QStringLiteral("Work"));
    KRecord* e = doc(near);

    // QString compares code units, so "e" followed by U+0301 differs from the single character é
    // until the string is normalized. The row that uses it also adds spaces and a line break,
    // which have to be trimmed before the search.
    const QString decomposed = QStringLiteral("Cafe\u0301");
    // The search climbs from the record and takes the nearest match: "Work" gives outer for d but
    // near for e. Case counts, and a null string matches nothing.
    struct Case {
        const char* name;
        KRecord* record;
        QString string;
        KRecord* answer;
    } cases[] = {
        {"Parent", d, QStringLiteral("Café"), inner},
        {"Grandparent", d, QStringLiteral("Work"), outer},
        {"CleanedAndComposed", d, QStringLiteral("  ") + decomposed + QStringLiteral("\n"), inner},
        {"NotATag", d, QStringLiteral("Shared"), nullptr},
        {"CaseMatters", d, QStringLiteral("work"), nullptr},
        {"NearestFirst", e, QStringLiteral("Work"), near},
        {"NoString", d, QString(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record->tagParentNamed(c.string), c.answer);
    }
}

TEST_F(RecordRoles, MoveToGroupRefusesItsOwnSubtree)
{
    // The chain a, b, c gives targets one and two levels below the group that is to be moved.
    // Moving a into either would cut it off from root and close a cycle.
    KRecord* a = group(QStringLiteral("Group"), root);
    KRecord* b = group(QStringLiteral("Group"), a);
    KRecord* c = group(QStringLiteral("Group"), b);
    KRecord* d = doc(a);
    // The third column is the table to move out of; null means none is named. DeepSubgroup names
    // the correct one, so the refusal must come from the target. NotInTheSourceTable is the
    // reverse: root would be a legal target, but a is not a row of b's table.
    struct Case {
        const char* name;
        KRecord* target;
        kernel::Table* from;
    } cases[] = {
        {"Itself", a, nullptr},
        {"Subgroup", b, nullptr},
        {"DeepSubgroup", c, root->childTable()},
        {"Document", d, nullptr},
        {"Nothing", nullptr, nullptr},
        {"NotInTheSourceTable", root, b->childTable()},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_FALSE(a->moveToGroup(t.target, quint32(kNotFound), t.from));
        // A refused move must leave parents and rows as they were, with nothing taken out before
        // the refusal. This also gives the next case the same tree to start from.
        EXPECT_EQ(a->parentContainers(), QList<KRecord*>{root});
        EXPECT_EQ(rowsOf(a), (QList<KRecord*>{b, d}));
        EXPECT_EQ(rowsOf(b), QList<KRecord*>{c});
        EXPECT_TRUE(rowsOf(c).isEmpty());
    }
}

TEST_F(RecordRoles, MoveToGroupKeepsTagsExceptIntoTheTrash)
{
    // d will sit in two ordinary groups and in one below the tags group. The target already holds
    // a record, so that the position of the insertion can be seen.
    KRecord* g1 = group(QStringLiteral("Group"), root);
    KRecord* g2 = group(QStringLiteral("Group"), root);
    KRecord* tag = group(QStringLiteral("Group"), base.tags);
    KRecord* target = group(QStringLiteral("Group"), root);
    KRecord* first = doc(target);
    KRecord* d = doc(g1);
    ASSERT_TRUE(addChild(g2, d));
    ASSERT_TRUE(addChild(tag, d));

    // With no source table the move takes d out of g1 and g2 together but leaves it in tag. Index
    // 0 puts it in front of the record that was there first.
    EXPECT_TRUE(d->moveToGroup(target, 0));
    EXPECT_EQ(d->parentContainers(), (QList<KRecord*>{tag, target}));
    EXPECT_EQ(rowsOf(target), (QList<KRecord*>{d, first}));

    // The trash is the exception: d loses its tag as well and has the trash as its only parent.
    EXPECT_TRUE(d->moveToTrashGroup(base.trash));
    EXPECT_EQ(d->parentContainers(), QList<KRecord*>{base.trash});
    EXPECT_TRUE(rowsOf(tag).isEmpty());
}

TEST_F(RecordRoles, MoveToGroupFromATableMovesThatInstanceOnly)
{
    // d is in g1 and g2, and only the instance in g1 is to move. Compare the test above, where the
    // call without a table emptied both groups of it.
    KRecord* g1 = group(QStringLiteral("Group"), root);
    KRecord* g2 = group(QStringLiteral("Group"), root);
    KRecord* target = group(QStringLiteral("Group"), root);
    KRecord* d = doc(g1);
    ASSERT_TRUE(addChild(g2, d));
    EXPECT_EQ(g1->numberOfDeepChildren(), 1);
    EXPECT_TRUE(d->moveToGroup(target, quint32(kNotFound), g1->childTable()));
    EXPECT_EQ(d->parentContainers(), (QList<KRecord*>{g2, target}));
    // The deep counts must follow the move on both sides: g1 goes from 1 to 0 and target from 0 to
    // 1.
    EXPECT_EQ(g1->numberOfDeepChildren(), 0);
    EXPECT_EQ(target->numberOfDeepChildren(), 1);
}

TEST_F(RecordRoles, RemovingFromGroupsAndTags)
{
    KRecord* g1 = group(QStringLiteral("Group"), root);
    KRecord* g2 = group(QStringLiteral("Group"), root);
    KRecord* tag = group(QStringLiteral("Group"), base.tags);
    KRecord* excluded = group(QStringLiteral("Group"), root);
    ASSERT_TRUE(excluded->setExcludeFromTagging(true));
    KRecord* shared = group(QStringLiteral("Mine"), root);
    KRecord* d = doc(g1);
    // d was created in g1 and is added there once more, so g1 holds it twice. The removal below
    // has to take out both instances for g1 to vanish from the parents.
    for (KRecord* g : {g1, g2, tag, excluded, shared})
        ASSERT_TRUE(addChild(g, d));

    // Ordinary groups act as tags; excluded and shared groups do not.
    const QList<KRecord*> keep{g2};
    // g1 and tag go; g2 would go too if it were not on the list of exceptions.
    d->removeFromTagsExcept(&keep);
    EXPECT_EQ(d->parentContainers(), (QList<KRecord*>{g2, excluded, shared}));
    EXPECT_EQ(rowsOf(g2), QList<KRecord*>{d});

    ASSERT_TRUE(addChild(tag, d));
    ASSERT_TRUE(addChild(g1, d));
    // Tags mean something narrower here than in the call above: only tag, which lies in the tags
    // group, is spared by the flag. The ordinary group g2 is removed along with excluded and
    // shared, and g1 stays because it is passed as the exception.
    EXPECT_TRUE(d->removeFromGroupsExceptTags(true, g1));
    EXPECT_EQ(d->parentContainers(), (QList<KRecord*>{tag, g1}));
    // With the flag off and no exception nothing is spared, and d ends up without parents.
    EXPECT_TRUE(d->removeFromGroupsExceptTags(false, nullptr));
    EXPECT_TRUE(d->parentContainers().isEmpty());

    KRecord* e = doc(g1);
    ASSERT_TRUE(addChild(tag, e));
    // d has no parents left, so this call has nothing to remove and must cope with that. For e, a
    // null list means no exceptions, and both g1 and tag are dropped.
    d->removeFromTagsExcept(nullptr);
    e->removeFromTagsExcept(nullptr);
    EXPECT_TRUE(e->parentContainers().isEmpty());
}

TEST_F(RecordRoles, MoveChildrenKeepsTheirOrder)
{
    KRecord* a = group(QStringLiteral("Group"), root);
    KRecord* source = group(QStringLiteral("Group"), a);
    KRecord* target = group(QStringLiteral("Group"), root);
    KRecord* old = doc(target);
    // A braced list is evaluated from left to right, so the records enter source in the order in
    // which they stand in the list. The order checks below depend on this.
    QList<KRecord*> children{doc(source), group(QStringLiteral("Group"), source), doc(source)};
    // The four are source and its three children.
    EXPECT_EQ(a->numberOfDeepChildren(), 4);

    QList<KRecord*> moved;
    EXPECT_TRUE(source->moveChildrenToGroup(target, &moved));
    EXPECT_EQ(moved, children);
    EXPECT_TRUE(rowsOf(source).isEmpty());
    // The children are appended behind what the target already held and keep their order among
    // themselves.
    EXPECT_EQ(rowsOf(target), (QList<KRecord*>{old, children[0], children[1], children[2]}));
    EXPECT_EQ(a->numberOfDeepChildren(), 1);
    // Seven of the nine are made here: a, source, target, old and the three children. The other
    // two were below root before. A move within root does not change its total.
    EXPECT_EQ(root->numberOfDeepChildren(), 9);

    KRecord* d = doc();
    KRecord* below = group(QStringLiteral("Group"), target);
    // TargetBelowTheSource is refused because below is itself a child of target and would have to
    // move into itself. A record without a child table, here d, can be neither source nor target.
    struct Case {
        const char* name;
        KRecord* from;
        KRecord* to;
    } refused[] = {
        {"NoTarget", target, nullptr},           {"Itself", target, target},
        {"SourceWithoutTable", d, target},       {"TargetWithoutTable", target, d},
        {"TargetBelowTheSource", target, below},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // Taken before each call, so that a refusal that moved a few rows first would be noticed.
        const QList<KRecord*> before = rowsOf(target);
        EXPECT_FALSE(c.from->moveChildrenToGroup(c.to, nullptr));
        EXPECT_EQ(rowsOf(target), before);
    }
}

TEST_F(RecordRoles, MoveChildrenKeepsARowTheTargetRefuses)
{
    KRecord* source = group(QStringLiteral("Group"), root);
    KRecord* target = group(QStringLiteral("Group"), root);
    // The row that will be refused stands between two that would fit. This shows what happens
    // before the refusal and after it.
    KRecord* x = doc(source);
    KRecord* full = doc(source);
    KRecord* z = doc(source);
    // The most instances one table holds of a row.
    for (int i = 0; i < 65535; ++i)
        ASSERT_TRUE(addChild(target, full));
    // The capture starts after the target has been filled, so the count checked at the end covers
    // the move alone.
    zarotest::LogCapture log;
    QList<KRecord*> moved;
    EXPECT_FALSE(source->moveChildrenToGroup(target, &moved));
    // The move is not undone as a whole: x has moved and is reported, full is refused, and z stays
    // behind although the target would have room for it. A caller must read the list to learn what
    // moved.
    EXPECT_EQ(moved, QList<KRecord*>{x});
    EXPECT_EQ(rowsOf(source), (QList<KRecord*>{full, z}));
    // Positions 0 to 65534 hold the instances of full, so x, appended next, is at 65535.
    EXPECT_EQ(target->childTable()->rowAtPos(65535), x);
    EXPECT_GT(log.count(), 0);
}

TEST_F(RecordRoles, WhetherRemovingFromAGroupTrashesTheRecord)
{
    // The method is treated as a question here: would taking the record out of this group leave it
    // no other place that counts? Some records are asked twice, so the rows rely on the tree
    // staying as built.
    KRecord* g1 = group(QStringLiteral("Group"), root);
    KRecord* g2 = group(QStringLiteral("Group"), root);
    KRecord* tag = group(QStringLiteral("Group"), base.tags);
    KRecord* trashedGroup = group(QStringLiteral("Group"), base.trash);

    KRecord* only = doc(g1);
    KRecord* twice = doc(g1);
    ASSERT_TRUE(addChild(g2, twice));
    KRecord* tagged = doc(g1);
    ASSERT_TRUE(addChild(tag, tagged));
    KRecord* alsoTrashed = doc(g1);
    ASSERT_TRUE(addChild(trashedGroup, alsoTrashed));
    KRecord* directlyInTrash = doc(g1);
    ASSERT_TRUE(addChild(base.trash, directlyInTrash));
    KRecord* directlyInTags = doc(g1);
    ASSERT_TRUE(addChild(base.tags, directlyInTags));
    // Two instances in the same group: when one is taken out, the other remains, so the answer is
    // false.
    KRecord* replicatedInOne = doc(g1);
    ASSERT_TRUE(addChild(g1, replicatedInOne));
    KRecord* loose = doc();

    // An instance in a group below the trash or the tags group does not keep a record from being
    // trashed, but one directly in either of these does. A record without parents gives true even
    // for a group that does not hold it, and a missing group gives false.
    struct Case {
        const char* name;
        KRecord* record;
        KRecord* from;
        bool answer;
    } cases[] = {
        {"OnlyGroup", only, g1, true},
        {"TwoGroups", twice, g1, false},
        {"TagDoesNotCount", tagged, g1, true},
        {"FromATag", tagged, tag, false},
        {"TrashedInstanceDoesNotCount", alsoTrashed, g1, true},
        {"TwiceInOneGroup", replicatedInOne, g1, false},
        {"InstanceDirectlyInTheTrashCounts", directlyInTrash, g1, false},
        {"InstanceDirectlyInTheTagsGroupCounts", directlyInTags, g1, false},
        {"NoParents", loose, g1, true},
        {"NoGroup", only, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record->moveAllInstancesToTrashFromTable(c.from), c.answer);
    }
    // The same question gave true in OnlyGroup. Without a tags group in the database the answer
    // becomes false.
    base.tags = nullptr;
    EXPECT_FALSE(only->moveAllInstancesToTrashFromTable(g1));
}

TEST_F(RecordRoles, CopyOfAGroupHasAnEmptyTableOfTheSameName)
{
    KRecord* g = titled(group(QStringLiteral("Thread"), root), QStringLiteral("Mail"));
    // The known UUID makes sure that the original has one, so the comparison below means
    // something.
    A::uuid(*g) = QStringLiteral("OLD");
    A::comment(*g) = QStringLiteral("remark");
    ASSERT_TRUE(g->setLabel(3));
    doc(g);

    KRecord* copy = g->copyRecord();
    ASSERT_TRUE(copy);
    ASSERT_NE(copy, g);
    ASSERT_TRUE(copy->childTable());
    // The copy must own its table. Sharing the original's would make each later change to one
    // group's children show up in the other.
    EXPECT_NE(copy->childTable(), g->childTable());
    EXPECT_EQ(copy->childTableName(), QStringLiteral("Thread"));
    EXPECT_EQ(copy->numberOfChildren(), 0u);
    EXPECT_EQ(g->numberOfChildren(), 1u);
    // Both checks are needed: an empty UUID would also differ from "OLD".
    EXPECT_FALSE(copy->UUID().isEmpty());
    EXPECT_NE(copy->UUID(), g->UUID());
    EXPECT_EQ(A::title(*copy), QStringLiteral("Mail"));
    EXPECT_EQ(copy->comment(), QStringLiteral("remark"));
    EXPECT_EQ(copy->label(), 3u);
    EXPECT_EQ(base.tagCopies.size(), 1);
    // The database is told once about the pair, the copy first and the original second. value(0)
    // gives a default pair if the list is empty, so the test then fails instead of reading past
    // the end.
    EXPECT_EQ(base.tagCopies.value(0).first, copy);
    EXPECT_EQ(base.tagCopies.value(0).second, g);
}

TEST_F(RecordRoles, CopyOfADocumentGetsItsOwnFile)
{
    ASSERT_TRUE(QDir().mkpath(base.files + QStringLiteral("/a")));
    // This is the folder that base.files names, and paths that begin with "./" are relative to it.
    // The file has to exist, because copying the record also copies its file.
    writeFixture(QStringLiteral("Test.zrBase2/Files.noindex/a/note.txt"), "hello");
    KRecord* d = titled(doc(root), QStringLiteral("Note"));
    A::path(*d) = QStringLiteral("./a/note.txt");
    // Five is the length of "hello"; the copy must report the same size.
    A::fileSize(*d) = 5;

    KRecord* copy = d->copyRecord();
    ASSERT_TRUE(copy);
    // note.txt is taken, so the copy's file gets a number before the extension.
    EXPECT_EQ(copy->normalizedPath(), QStringLiteral("./a/note-1.txt"));
    QFile file(base.files + QStringLiteral("/a/note-1.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("hello"));
    EXPECT_EQ(d->normalizedPath(), QStringLiteral("./a/note.txt"));
    // The path is held twice, as a string in the record and as a node in field 3. If the copy kept
    // the old node, both records would hang on the same one while their files differ.
    kernel::Node* field = copy->fieldWithNetID(3);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->string(), QStringLiteral("./a/note-1.txt"));
    EXPECT_EQ(base.changedFiles, QList<KRecord*>{copy});
    EXPECT_EQ(copy->fileSize(), 5u);
    EXPECT_EQ(A::title(*copy), QStringLiteral("Note"));
}

TEST_F(RecordRoles, CopyOfADocumentWithAMissingFile)
{
    // What happens to a path whose file is gone depends on indexing. The copy of an internal
    // record drops path and size, while that of an indexed record keeps both, since it refers to a
    // file outside the database.
    struct Case {
        const char* name;
        bool indexed;
        QString path; // after the copy
        quint64 size;
    } cases[] = {
        {"InternalLosesThePath", false, QString(), 0},
        {"IndexedKeepsThePath", true, QStringLiteral("~/gone.txt"), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* d = doc(root);
        // The test counts on there being no gone.txt in the home folder.
        A::path(*d) = QStringLiteral("~/gone.txt");
        A::fileSize(*d) = 7;
        // On a new record setIndexed(true) gives true and setIndexed(false) gives false, so one
        // comparison fits both rows.
        ASSERT_EQ(d->setIndexed(c.indexed), c.indexed);
        KRecord* copy = d->copyRecord();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->normalizedPath(), c.path);
        EXPECT_EQ(copy->fileSize(), c.size);
        EXPECT_EQ(copy->indexed(), c.indexed);
    }
    // No file was copied in either case, so the database must not have been told of a changed one.
    EXPECT_TRUE(base.changedFiles.isEmpty());
}

TEST_F(RecordRoles, PathCollections)
{
    KRecord* inside = doc(root);
    A::path(*inside) = QStringLiteral("./x/a.pdf");
    KRecord* home = doc(root);
    A::path(*home) = QStringLiteral("~/b.pdf");
    KRecord* none = doc(root);
    // The sets hold full paths, while the records store short ones: "./" stands for the files
    // folder and "~/" for the home folder. The methods have to expand a record's path before they
    // look it up.
    const QString insidePath = base.files + QStringLiteral("/x/a.pdf");
    const QString homePath = QDir::homePath() + QStringLiteral("/b.pdf");

    QSet<QString> files{insidePath, homePath};
    // The call does two things, and so the same call gives a different answer the second time: the
    // first finds the path and takes it out, the second no longer finds it and reports it missing.
    // A record without a path is never reported.
    EXPECT_FALSE(inside->checkForMissingPathAndRemoveFrom(&files)); // present: taken out
    EXPECT_EQ(files, QSet<QString>{homePath});
    EXPECT_TRUE(inside->checkForMissingPathAndRemoveFrom(&files)); // now missing
    EXPECT_FALSE(none->checkForMissingPathAndRemoveFrom(&files));
    EXPECT_FALSE(home->checkForMissingPathAndRemoveFrom(nullptr));

    // The result says whether there was a path and a set to work on, not whether something was
    // removed. The second call finds the set empty and still gives true.
    EXPECT_TRUE(home->removePathFrom(&files));
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(home->removePathFrom(&files));
    EXPECT_FALSE(none->removePathFrom(&files));
    EXPECT_FALSE(home->removePathFrom(nullptr));
}

TEST_F(RecordRoles, OtherPathReferencesCountTheTrashToo)
{
    // Net 3 holds the path nodes. Records with the same path share one node there, and that is how
    // the others can be found.
    kernel::Net* paths = m_brain->neuralNetAtIndex(3);
    auto withPath = [&](KRecord* parent, const QString& path) {
        KRecord* r = doc(parent);
        A::path(*r) = path;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a lambda that returns one.
        EXPECT_TRUE(r->setField(paths->createNeuronWithString(path), 3));
        return r;
    };
    KRecord* a = withPath(root, QStringLiteral("~/shared.txt"));
    EXPECT_FALSE(a->hasOtherPathReferences());
    // The second record lies in the trash and still counts, in both directions. Whoever deletes a
    // file on the strength of this answer would otherwise take it away from a record that can be
    // restored.
    KRecord* b = withPath(base.trash, QStringLiteral("~/shared.txt"));
    EXPECT_TRUE(a->hasOtherPathReferences());
    EXPECT_TRUE(b->hasOtherPathReferences());
    EXPECT_FALSE(doc(root)->hasOtherPathReferences());

    // A shared node whose other record stores another path does not count.
    KRecord* c = withPath(root, QStringLiteral("~/one.txt"));
    KRecord* e = withPath(root, QStringLiteral("~/one.txt"));
    // This changes the stored string only. The node in field 3 stays, so c and e still share it
    // while their paths differ.
    A::path(*e) = QStringLiteral("~/two.txt");
    EXPECT_FALSE(c->hasOtherPathReferences());
}

} // namespace
