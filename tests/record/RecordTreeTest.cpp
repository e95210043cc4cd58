// The record tree: children, deep children and their cached counts, parents,
// siblings and instances, inserting and removing, the checked state,
// spreading marks, the unread rule for new content, the change marks and
// the reload decision.

#include "tests/record/RecordTreeSupport.h"

#include "platform/Dates.h"

using namespace recordtest;

namespace {

class RecordTree : public RecordTreeTest {};

QList<KRecord*> records(const std::optional<kernel::NodeArray>& array)
{
    QList<KRecord*> list;
    if (array)
        for (kernel::Node* node : *array)
            list << dynamic_cast<KRecord*>(node);
    return list;
}

TEST_F(RecordTree, ChildrenOfAGroupAndOfOtherRecords)
{
    KRecord* g = group();
    KRecord* a = titled(doc(g), QStringLiteral("Note"));
    KRecord* b = titled(doc(g, PDFType), QStringLiteral("note"));
    KRecord* sub = titled(group(QStringLiteral("Group"), g), QStringLiteral("Note"));
    ASSERT_TRUE(addChild(g, a)); // a replicant in the same table

    EXPECT_EQ(g->numberOfChildren(), 4u);
    EXPECT_TRUE(g->hasChildren());
    EXPECT_EQ(records(g->fastTableChildren()), (QList<KRecord*>{a, b, sub, a}));
    EXPECT_EQ(records(g->joinedTableChildren()), (QList<KRecord*>{a, b, sub}));
    EXPECT_EQ(records(g->nodeChildren()), (QList<KRecord*>{a, b, sub, a}));
    EXPECT_EQ(g->childrenWhoseTitleIsEqualToString(QStringLiteral("Note")),
              (QList<KRecord*>{a, sub, a}));
    EXPECT_TRUE(g->childrenWhoseTitleIsEqualToString(QString()).isEmpty());
    EXPECT_EQ(g->numberOfChildrenOfType(PlainTextType), 2u);
    EXPECT_EQ(g->numberOfChildrenOfType(GroupType), 1u);
    EXPECT_EQ(g->numberOfChildrenOfType(FeedType), 0u);
    EXPECT_TRUE(g->containsChild(b));
    EXPECT_FALSE(g->containsChild(nullptr));
    EXPECT_FALSE(sub->containsChild(b));

    // A document has no table: every answer is empty.
    EXPECT_EQ(a->numberOfChildren(), 0u);
    EXPECT_FALSE(a->hasChildren());
    EXPECT_FALSE(a->fastTableChildren());
    EXPECT_FALSE(a->nodeChildren());
    EXPECT_FALSE(a->containsChild(b));
    EXPECT_TRUE(a->tableChildren().isEmpty());
}

TEST_F(RecordTree, SmartGroupChildrenComeFromItsConditions)
{
    KRecord* smart = doc(nullptr, SmartGroupType);
    KRecord* a = doc(root);
    EXPECT_TRUE(smart->shouldLoadChildren());
    EXPECT_FALSE(root->shouldLoadChildren());
    EXPECT_FALSE(smart->nodeChildren());
    base.smartChildren = kernel::NodeArray(1);
    base.smartChildren->addObject(a);
    EXPECT_EQ(records(smart->nodeChildren()), QList<KRecord*>{a});
    EXPECT_EQ(smart->numberOfChildren(), 0u);
}

TEST_F(RecordTree, DeepChildrenCountEveryPlace)
{
    KRecord* top = group();
    KRecord* sub = group(QStringLiteral("Group"), top);
    KRecord* a = doc(top);
    KRecord* b = doc(sub);
    ASSERT_TRUE(addChild(sub, a)); // a stands in two places below top
    A::uuid(*a) = QStringLiteral("A");
    A::uuid(*sub) = QStringLiteral("S");
    ASSERT_TRUE(b->setUnread(true));

    EXPECT_EQ(records(top->deepChildren()).size(), 4);
    EXPECT_EQ(records(top->joinedDeepChildren()).size(), 3);
    EXPECT_EQ(top->numberOfDeepChildren(), 4);
    EXPECT_EQ(top->deepChildrenUUIDs(), (QSet<QString>{QStringLiteral("A"), QStringLiteral("S")}));
    EXPECT_EQ(top->numberOfTagChildren(), 2);  // a and b, the group not counted
    EXPECT_EQ(top->numberOfReadChildren(), 3); // sub counts as read, a twice
    EXPECT_TRUE(top->hasReadChildren());

    kernel::NodeArray array;
    EXPECT_TRUE(top->addDeepChildrenToFastArray(&array));
    EXPECT_EQ(array.count(), 4);
    EXPECT_FALSE(top->addDeepChildrenToFastArray(nullptr));

    KRecord* empty = group();
    EXPECT_FALSE(empty->deepChildren());
    EXPECT_FALSE(empty->addDeepChildrenToFastArray(&array));
    EXPECT_EQ(empty->numberOfDeepChildren(), 0);
    EXPECT_EQ(empty->numberOfTagChildren(), 0);
    EXPECT_EQ(empty->numberOfReadChildren(), 0);
    EXPECT_FALSE(empty->hasReadChildren());
    EXPECT_EQ(a->numberOfReadChildren(), 0);
}

TEST_F(RecordTree, UnreadChildrenCountDeepAndCache)
{
    KRecord* g = group();
    ASSERT_TRUE(doc(g)->setUnread(true));
    ASSERT_TRUE(doc(g)->setUnread(true));
    KRecord* sub = group(QStringLiteral("Group"), g);
    KRecord* deep = doc(sub);
    ASSERT_TRUE(deep->setUnread(true));
    doc(g); // read
    EXPECT_EQ(g->numberOfUnreadChildren(), 3);
    EXPECT_TRUE(g->hasUnreadChildren());
    EXPECT_EQ(A::unreadChildren(*sub), 1);

    // Reading the deep one resets both caches above it.
    ASSERT_TRUE(deep->setUnread(false));
    EXPECT_EQ(g->numberOfUnreadChildren(), 2);
    EXPECT_EQ(sub->numberOfUnreadChildren(), 0);
    EXPECT_FALSE(sub->hasUnreadChildren());

    KRecord* pdf = doc(nullptr, PDFType);
    ASSERT_TRUE(pdf->setUnread(true));
    EXPECT_EQ(pdf->numberOfUnreadChildren(), 0);
    EXPECT_EQ(A::unreadChildren(*pdf), 0);
}

struct StateCase {
    const char* name;
    bool groupChecked;
    std::vector<bool> children; // checked bits of the documents
    bool nested;                // the last document lies in a subgroup
    qint32 state;
};

void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordState : public RecordTreeTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(RecordState, FollowsTheContentsOrTheOwnBit)
{
    const StateCase& c = GetParam();
    KRecord* g = group();
    ASSERT_EQ(g->setChecked(c.groupChecked), c.groupChecked);
    KRecord* holder = g;
    for (size_t i = 0; i < c.children.size(); ++i) {
        if (c.nested && i + 1 == c.children.size()) holder = group(QStringLiteral("Group"), g);
        doc(holder)->setChecked(c.children[i]);
    }
    EXPECT_EQ(g->state(), c.state);
    EXPECT_EQ(A::state(*g), c.state);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordState,
    ::testing::Values(StateCase{"EmptyUnchecked", false, {}, false, 0},
                      StateCase{"EmptyChecked", true, {}, false, 1},
                      StateCase{"Mixed", false, {true, false}, false, -1},
                      StateCase{"AllCheckedButOwnBitClear", false, {true, true}, false, 1},
                      StateCase{"NoneCheckedButOwnBitSet", true, {false}, false, 0},
                      StateCase{"NestedMixed", false, {true, false}, true, -1}),
    zarotest::ParamName());

TEST_F(RecordTree, StateOfADocumentIsItsBitAndSetCheckedResetsIt)
{
    KRecord* d = doc();
    EXPECT_EQ(d->state(), 0);
    ASSERT_TRUE(d->setChecked(true));
    EXPECT_EQ(d->state(), 1);
}

struct InsertCase {
    const char* name;
    quint32 index;
    std::vector<int> order; // positions of the original rows and the new one (-1)
};

void PrintTo(const InsertCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordInsert : public RecordTreeTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(RecordInsert, PlacesTheChildOrAppends)
{
    const InsertCase& c = GetParam();
    KRecord* g = group();
    QList<KRecord*> rows{doc(g), doc(g)};
    KRecord* child = doc();
    EXPECT_TRUE(g->insertChild(child, c.index, false));
    QList<KRecord*> expected;
    for (int i : c.order)
        expected << (i < 0 ? child : rows[i]);
    EXPECT_EQ(rowsOf(g), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordInsert,
                         ::testing::Values(InsertCase{"First", 0, {-1, 0, 1}},
                                           InsertCase{"Middle", 1, {0, -1, 1}},
                                           InsertCase{"AtTheCount", 2, {0, 1, -1}},
                                           InsertCase{"PastTheCount", 7, {0, 1, -1}},
                                           InsertCase{"NotFound", quint32(kNotFound), {0, 1, -1}}),
                         zarotest::ParamName());

TEST_F(RecordTree, InsertTouchesAndResetsEveryCacheAbove)
{
    KRecord* a = group(QStringLiteral("Group"), root);
    KRecord* b = group(QStringLiteral("Group"), a);
    KRecord* c = group(QStringLiteral("Group"), b);
    EXPECT_EQ(a->deepFileSize(), 0);
    EXPECT_EQ(root->numberOfDeepChildren(), 5);
    KRecord* file = doc();
    A::fileSize(*file) = 10;

    A::modification(*c) = 5.0;
    EXPECT_TRUE(c->insertChild(file, quint32(kNotFound), false));
    EXPECT_EQ(c->modification(), 5.0);
    EXPECT_EQ(a->deepFileSize(), 10);
    EXPECT_EQ(root->numberOfDeepChildren(), 6);

    // A size set later reaches every ancestor too.
    ASSERT_TRUE(file->setFileSize(25));
    EXPECT_EQ(a->deepFileSize(), 25);
    EXPECT_EQ(root->deepFileSize(), 25);

    const double before = platform::referenceSecondsNow();
    EXPECT_TRUE(b->addChild(doc()));
    EXPECT_GE(b->modification(), before);
}

TEST_F(RecordTree, ChangesBelowAReplicatedGroupReachEveryBranch)
{
    KRecord* a = group(QStringLiteral("Group"), root);
    KRecord* b = group(QStringLiteral("Group"), root);
    KRecord* shared = group(QStringLiteral("Group"), a);
    ASSERT_TRUE(b->insertReplicant(shared, 0, false));
    EXPECT_EQ(rowsOf(b), QList<KRecord*>{shared});
    EXPECT_TRUE(shared->isModified());
    EXPECT_EQ(a->deepFileSize(), 0);
    EXPECT_EQ(b->deepFileSize(), 0);
    EXPECT_EQ(b->numberOfUnreadChildren(), 0);
    EXPECT_EQ(root->numberOfDeepChildren(), 6); // shared twice

    KRecord* file = doc();
    A::fileSize(*file) = 10;
    ASSERT_TRUE(shared->addChild(file, false));
    EXPECT_EQ(a->deepFileSize(), 10);
    EXPECT_EQ(b->deepFileSize(), 10);
    EXPECT_EQ(root->deepFileSize(), 20);
    EXPECT_EQ(root->numberOfDeepChildren(), 8);

    ASSERT_TRUE(file->setUnread(true));
    EXPECT_EQ(b->numberOfUnreadChildren(), 1);
    EXPECT_EQ(root->numberOfUnreadChildren(), 2);

    EXPECT_FALSE(b->insertReplicant(nullptr, 0));
}

TEST_F(RecordTree, ADatabaseLeavesTheRegistryWhenItGoes)
{
    KRecord* d = doc(root);
    {
        FakeBase other;
        KRecordBase::setBaseOfBrain(m_brain.get(), &other);
        EXPECT_EQ(d->recordBase(), &other);
    }
    EXPECT_EQ(d->recordBase(), nullptr);
    EXPECT_FALSE(d->isInTrash());
    KRecordBase::setBaseOfBrain(m_brain.get(), &base);
    EXPECT_EQ(d->recordBase(), &base);
    KRecordBase::setBaseOfBrain(nullptr, &base);
    EXPECT_EQ(KRecordBase::baseOfBrain(nullptr), nullptr);
}

TEST_F(RecordTree, InsertRefusesBrokenAsks)
{
    KRecord* g = group(QStringLiteral("Group"), root);
    KRecord* sub = group(QStringLiteral("Group"), g);
    KRecord* d = doc(g);
    auto other = openBrain(path(QStringLiteral("Other.zrBase2")));
    ASSERT_TRUE(other);
    KRecord* stranger = makeRecord(*other, PlainTextType);

    struct Case {
        const char* name;
        KRecord* group;
        KRecord* child;
        bool logs;
    } cases[] = {
        {"NilChild", g, nullptr, false},       {"Itself", g, g, false},
        {"IntoADocument", d, doc(), true},     {"OtherDatabase", g, stranger, true},
        {"AncestorBelowItself", sub, g, true}, {"RootBelowADescendant", sub, root, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<KRecord*> before = rowsOf(c.group);
        zarotest::LogCapture log;
        EXPECT_FALSE(c.group->insertChild(c.child));
        EXPECT_EQ(rowsOf(c.group), before);
        EXPECT_EQ(log.count() > 0, c.logs);
    }
    EXPECT_EQ(g->parentContainer(), root);
}

TEST_F(RecordTree, ParentsAndTheChainToTheTop)
{
    KRecord* a = group(QStringLiteral("Group"), root);
    KRecord* b = group(QStringLiteral("Group"), a);
    KRecord* d = doc(b);
    KRecord* other = group(QStringLiteral("Group"), root);
    ASSERT_TRUE(addChild(other, d));
    A::uuid(*b) = QStringLiteral("B");

    EXPECT_EQ(d->parentContainers(), (QList<KRecord*>{b, other}));
    EXPECT_EQ(d->parentContainer(), b);
    EXPECT_EQ(d->parentUUIDs(), QStringList{QStringLiteral("B")});
    EXPECT_EQ(d->parentHierarchy(), (QList<KRecord*>{root, a, b, d}));

    KRecord* loose = doc();
    EXPECT_FALSE(loose->parentContainer());
    EXPECT_FALSE(loose->parentUUIDs());
    EXPECT_EQ(loose->parentHierarchy(), QList<KRecord*>{loose});
    EXPECT_EQ(root->parentHierarchy(), QList<KRecord*>{root});
}

TEST_F(RecordTree, SiblingsAreContentRowsOfTheFirstTable)
{
    KRecord* g = group();
    KRecord* sub = group(QStringLiteral("Group"), g);
    KRecord* a = doc(g);
    KRecord* b = doc(g);
    KRecord* c = doc(g);
    KRecord* tail = group(QStringLiteral("Group"), g);

    struct Case {
        const char* name;
        KRecord* record;
        KRecord *first, *last, *next, *previous;
        bool has;
    } cases[] = {
        {"First", a, a, c, b, nullptr, true},
        {"Middle", b, a, c, c, a, true},
        {"Last", c, a, c, nullptr, b, true},
        {"GroupBetween", sub, a, c, a, nullptr, true},
        {"GroupAtTheEnd", tail, a, c, nullptr, c, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.record->firstSibling(), t.first);
        EXPECT_EQ(t.record->lastSibling(), t.last);
        EXPECT_EQ(t.record->nextSibling(), t.next);
        EXPECT_EQ(t.record->previousSibling(), t.previous);
        EXPECT_EQ(t.record->hasSiblings(), t.has);
    }

    KRecord* alone = group();
    KRecord* only = doc(alone);
    EXPECT_EQ(only->lastSibling(), only);
    EXPECT_FALSE(only->nextSibling());
    EXPECT_FALSE(only->hasSiblings());
    KRecord* loose = doc();
    EXPECT_FALSE(loose->firstSibling());
    EXPECT_FALSE(loose->nextSibling());
    EXPECT_FALSE(loose->hasSiblings());
    EXPECT_TRUE(a->isSiblingOf(b));
    EXPECT_FALSE(a->isSiblingOf(a));
    EXPECT_FALSE(sub->isSiblingOf(a));
}

TEST_F(RecordTree, NextInstanceWrapsAroundTheTables)
{
    KRecord* g1 = group();
    KRecord* g2 = group();
    KRecord* g3 = group();
    KRecord* d = doc(g1);
    ASSERT_TRUE(addChild(g2, d));
    ASSERT_TRUE(addChild(g3, d));
    kernel::Table *t1 = g1->childTable(), *t2 = g2->childTable(), *t3 = g3->childTable();

    struct Case {
        const char* name;
        kernel::Table* table;
        bool forward;
        KRecord* answer;
    } cases[] = {
        {"ForwardFromFirst", t1, true, g2},   {"ForwardFromLast", t3, true, g1},
        {"BackwardFromFirst", t1, false, g3}, {"BackwardFromMiddle", t2, false, g1},
        {"NilTable", nullptr, true, nullptr}, {"AbsentTable", group()->childTable(), true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(d->findNextInstanceInTable(c.table, c.forward), c.answer);
    }
    EXPECT_EQ(d->nextInstanceInTable(t2), g3);
    EXPECT_EQ(d->previousInstanceInTable(t2), g1);
    KRecord* single = doc(g1);
    EXPECT_FALSE(single->findNextInstanceInTable(t1, true));
}

TEST_F(RecordTree, RemoveFromTableTakesOneInstanceAndResetsAncestors)
{
    KRecord* a = group(QStringLiteral("Group"), root);
    KRecord* g = group(QStringLiteral("Group"), a);
    KRecord* d = doc(g);
    ASSERT_TRUE(addChild(g, d));
    EXPECT_EQ(a->numberOfDeepChildren(), 3);

    EXPECT_TRUE(d->removeFromTable(g->childTable()));
    EXPECT_EQ(rowsOf(g), QList<KRecord*>{d});
    EXPECT_EQ(a->numberOfDeepChildren(), 2);

    zarotest::LogCapture log;
    EXPECT_FALSE(d->removeFromTable(nullptr));
    EXPECT_FALSE(d->removeFromTable(a->childTable()));
    EXPECT_FALSE(d->removeFromTable(g->childTable(), 5));
    EXPECT_EQ(log.count(), 3);
    EXPECT_EQ(rowsOf(g), QList<KRecord*>{d});
    EXPECT_EQ(rowsOf(a), QList<KRecord*>{g});
}

TEST_F(RecordTree, AddReplicateAndMoveToGroups)
{
    KRecord* g1 = group(QStringLiteral("Group"), root);
    KRecord* g2 = group(QStringLiteral("Group"), root);
    KRecord* tag = group(QStringLiteral("Group"), base.tags);
    KRecord* d = doc(g1);
    ASSERT_TRUE(addChild(tag, d));

    EXPECT_FALSE(d->addToGroups({}));
    EXPECT_FALSE(d->moveToGroups({}, false));
    EXPECT_TRUE(d->replicateToGroups({g2}));
    EXPECT_EQ(d->parentContainers(), (QList<KRecord*>{g1, tag, g2}));

    KRecord* target = group(QStringLiteral("Group"), root);
    EXPECT_TRUE(d->moveToGroups({target}, false));
    EXPECT_EQ(d->parentContainers(), (QList<KRecord*>{tag, target}));
}

TEST_F(RecordTree, MoveToGroupsRefusesATargetAtOrBelowTheRecord)
{
    KRecord* a = group(QStringLiteral("Group"), root);
    KRecord* b = group(QStringLiteral("Group"), a);
    KRecord* c = group(QStringLiteral("Group"), b);
    KRecord* d = doc(root);
    struct Case {
        const char* name;
        KRecord* target;
    } cases[] = {{"Itself", a}, {"Child", b}, {"Grandchild", c}, {"ADocument", d}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        zarotest::LogCapture log;
        EXPECT_FALSE(a->moveToGroups({root, t.target}, true));
        EXPECT_EQ(a->parentContainers(), QList<KRecord*>{root});
        EXPECT_EQ(rowsOf(root), (QList<KRecord*>{base.trash, base.tags, a, d}));
        EXPECT_GT(log.count(), 0);
    }
}

TEST_F(RecordTree, SpreadingUnreadAndChecked)
{
    KRecord* top = group(QStringLiteral("Group"), root);
    KRecord* g = group(QStringLiteral("Group"), top);
    KRecord* a = doc(g);
    KRecord* b = doc(g);
    ASSERT_TRUE(a->setUnread(true));
    EXPECT_EQ(top->state(), 0);

    QList<KRecord*> changed;
    EXPECT_TRUE(g->setDeepUnread(true, &changed));
    EXPECT_EQ(changed, QList<KRecord*>{b}); // a already was; groups never are
    EXPECT_FALSE(g->isUnread());
    EXPECT_FALSE(g->setDeepUnread(true, nullptr));
    EXPECT_EQ(top->numberOfUnreadChildren(), 2);

    changed.clear();
    EXPECT_TRUE(g->setDeepChecked(true, &changed));
    EXPECT_EQ(changed, (QList<KRecord*>{a, b, g}));
    EXPECT_EQ(top->state(), 1); // the ancestor's cached 0 was dropped
    EXPECT_FALSE(g->setDeepChecked(true, nullptr));
    EXPECT_TRUE(a->setChecked(false));
    EXPECT_EQ(g->state(), -1);
}

struct CreatedCase {
    const char* name;
    const char* table; // null: no group
    unsigned groupType;
    unsigned recordType;
    bool inbox;
    bool unread;
};

void PrintTo(const CreatedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordCreated : public RecordTreeTest, public ::testing::WithParamInterface<CreatedCase> {};

TEST_P(RecordCreated, NewContentIsUnreadWhereNewsArrives)
{
    const CreatedCase& c = GetParam();
    base.inbox = c.inbox;
    KRecord* g = c.table ? group(QString::fromLatin1(c.table), root, c.groupType) : nullptr;
    KRecord* r = c.recordType == GroupType ? group() : doc(nullptr, c.recordType);
    r->createdInGroup(g);
    EXPECT_EQ(r->isUnread(), c.unread);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordCreated,
    ::testing::Values(
        CreatedCase{"DocumentInDownloads", "Archive", GroupType, PDFType, false, true},
        CreatedCase{"GroupInDownloads", "Archive", GroupType, GroupType, false, false},
        CreatedCase{"DocumentInIncoming", "ComeIn", GroupType, HTMLType, false, true},
        CreatedCase{"DocumentInFeed", "Feed", FeedType, HTMLType, false, true},
        CreatedCase{"DocumentInGroup", "Group", GroupType, RTFType, false, false},
        CreatedCase{"DocumentInAnyFeed", "ComeIn", FeedType, RTFType, false, true},
        CreatedCase{"DocumentInInboxDatabase", "Group", GroupType, RTFType, true, true},
        CreatedCase{"NoGroup", nullptr, GroupType, RTFType, true, false}),
    zarotest::ParamName());

TEST_F(RecordTree, AddedNewNoteIsUnreadAndMayBeClassified)
{
    KRecord* inbox = group(QStringLiteral("Group"), root);
    KRecord* proposal = group(QStringLiteral("Group"), root);
    KRecord* d = doc(inbox);
    EXPECT_FALSE(d->addedNewNote(false));
    EXPECT_TRUE(d->isUnread());
    EXPECT_TRUE(base.classified.isEmpty());

    KRecord* e = doc(inbox);
    base.proposals = {proposal};
    EXPECT_TRUE(e->addedNewNote(true));
    EXPECT_TRUE(e->isUnread());
    EXPECT_EQ(base.classified, QList<KRecord*>{e});
    EXPECT_EQ(e->parentContainers(), QList<KRecord*>{proposal});
}

TEST_F(RecordTree, ReloadAfterOperationOnlyForChangedGroups)
{
    KRecord* g = group();
    KRecord* feed = group(QStringLiteral("Feed"), nullptr, FeedType);
    KRecord* d = doc();
    A::modification(*g) = 100.0;
    A::modification(*feed) = 100.0;
    A::modification(*d) = 100.0;
    for (quint32 op = 0; op <= 27; ++op) {
        SCOPED_TRACE(op);
        const bool listed = QList<quint32>{2, 3, 4, 5, 6, 7, 9, 10, 11, 25}.contains(op);
        EXPECT_EQ(g->shouldReloadNodeAfterOperation(op, 50.0), listed);
        EXPECT_EQ(feed->shouldReloadNodeAfterOperation(op, 50.0), listed);
        EXPECT_FALSE(g->shouldReloadNodeAfterOperation(op, 100.0));
        EXPECT_FALSE(d->shouldReloadNodeAfterOperation(op, 50.0));
    }
    EXPECT_FALSE(g->shouldReloadNodeAfterOperation(1000, 50.0));

    KRecord* smart = doc(nullptr, SmartGroupType);
    EXPECT_FALSE(smart->shouldReloadNodeAfterOperation(8, 0.0));
    base.reload = true;
    EXPECT_TRUE(smart->shouldReloadNodeAfterOperation(8, 0.0));
    EXPECT_EQ(base.reloadAsked, (QList<quint32>{8, 8}));
}

TEST_F(RecordTree, TouchAndTheMarksAfterAChange)
{
    KRecord* a = group(QStringLiteral("Group"), root);
    KRecord* g = group(QStringLiteral("Group"), a);
    KRecord* d = doc(g);
    EXPECT_EQ(a->numberOfDeepChildren(), 2);
    A::kind(*g) = QStringLiteral("Group kind");
    const double before = platform::referenceSecondsNow();

    EXPECT_EQ(g->modified(), g);
    EXPECT_GE(g->modification(), before);
    EXPECT_TRUE(A::kind(*g).isNull());
    EXPECT_EQ(A::deepChildren(*g), -1);

    A::modification(*a) = 1.0;
    A::modification(*g) = 1.0;
    d->touchAllParents();
    EXPECT_GE(g->modification(), before);
    EXPECT_EQ(a->modification(), 1.0);

    EXPECT_EQ(a->numberOfDeepChildren(), 2);
    EXPECT_EQ(d->moved(), d);
    EXPECT_EQ(A::deepChildren(*a), -1);
    EXPECT_TRUE(d->isModified());
    EXPECT_EQ(d->replicated(), d);
    EXPECT_EQ(d->created(), d);
    EXPECT_EQ(d->duplicated(), d);

    A::changing(*d) = 0.0;
    d->changed();
    EXPECT_GE(A::changing(*d), before);
}

TEST_F(RecordTree, DeletedLeavesATombstone)
{
    FakeServices services;
    ServicesScope scope(&services);
    KRecord* g = group(QStringLiteral("Group"), root);
    KRecord* d = titled(doc(g), QStringLiteral("Gone"));
    A::comment(*d) = QStringLiteral("note");
    const quint32 id = d->ID();
    d->deleted();
    EXPECT_TRUE(d->isObsoleteContainer());
    EXPECT_EQ(services.released, QList<quint32>{id});
    EXPECT_TRUE(rowsOf(g).isEmpty());
    EXPECT_TRUE(A::comment(*d).isNull());
    EXPECT_EQ(A::title(*d), QStringLiteral("Gone"));
    EXPECT_FALSE(recordWithID(id));
}

} // namespace
