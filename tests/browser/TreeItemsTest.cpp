// Tree items over a real database: leaves, counts without items, lazy
// loading, the children filters, removing, the special roots and the saved
// identity.

#include "tests/browser/BrowserTestSupport.h"

#include <QtCore/QSet>

using namespace itemtest;

namespace {

// Uses the fixture unchanged; tests under this name build their own records, while ChildrenFilters
// further down shares one prepared tree.
class TreeItems : public ItemTest {};

TEST_F(TreeItems, ADocumentIsALeafThatNeverCounts)
{
    KRecord* note = doc(QStringLiteral("Note"));
    ManagerItem item(note, nullptr);
    EXPECT_TRUE(item.isLeaf());
    // A leaf answers -1, which tells it apart from a group that is merely empty and answers 0.
    // Asking it to load does not change that.
    EXPECT_EQ(item.numberOfChildren(), -1);
    EXPECT_FALSE(item.isExpandable());
    EXPECT_FALSE(item.hasSubmenu());
    item.loadChildrenIfNecessary();
    EXPECT_EQ(item.count(), 0);
    EXPECT_EQ(item.numberOfChildren(), -1);
    EXPECT_FALSE(item.removeItemAtIndex(0));
}

TEST_F(TreeItems, AGroupCountsFromItsRecordAndLoadsOnFirstAccess)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    // Added out of order on purpose: e, b, d, a, c take positions 0 to 4, so sorting by title must
    // give a position list that is not simply ascending.
    for (const char* title : {"e", "b", "d", "a", "c"})
        doc(QString::fromLatin1(title), folder);
    ManagerItem item(folder, nullptr);
    EXPECT_FALSE(item.isLeaf());
    // numberOfChildren is answered from the record, while count tells how many child items exist.
    // Until a child is asked for, the two differ: 5 against 0.
    EXPECT_EQ(item.numberOfChildren(), 5);
    EXPECT_TRUE(item.isExpandable());
    EXPECT_EQ(item.count(), 0) << "counting made child items";
    EXPECT_EQ(item.lastReload(), 0.0);

    // The first access to a child makes the items for the whole group, sorts them and sets the
    // reload time.
    ManagerItem* first = item.childAtIndex(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(item.count(), 5);
    EXPECT_GT(item.lastReload(), 0.0);
    EXPECT_EQ(childTitles(item), (QStringList{"a", "b", "c", "d", "e"}));
    // Positions keep the group's own order.
    EXPECT_EQ(indexesOf(item), (QList<qint32>{3, 1, 4, 2, 0}));
    EXPECT_EQ(first->parent(), &item);
    EXPECT_EQ(first->parentRecord(), folder);
    EXPECT_EQ(first->parentTable(), folder->childTable());
    EXPECT_EQ(item.recordAtIndex(4)->title(), QStringLiteral("e"));
    // Five children end at index 4; a position past either end gives null.
    EXPECT_EQ(item.childAtIndex(5), nullptr);
    EXPECT_EQ(item.recordAtIndex(-1), nullptr);

    // Asked for a child before anyone counted, the item counts and loads.
    ManagerItem fresh(folder, nullptr);
    ASSERT_TRUE(fresh.childAtIndex(0));
    EXPECT_EQ(fresh.childAtIndex(0)->title(), QStringLiteral("a"));
    EXPECT_EQ(fresh.count(), 5);
}

// The root holds the trash, a tags group with one tag, a plain group, a
// feed, a smart group and a document; a folder holds [doc, group, doc,
// group, doc] with a document below each subgroup.
class ChildrenFilters : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        if (HasFatalFailure()) return;
        // The trash exists from the base setup and so stands at position 0 of the root. The groups
        // made next follow in creation order: Tags 1, Folder 2, Feed 3, Smart 4, Note 5. The
        // position lists in the tests rely on this order.
        trash->setTitle(QStringLiteral("Trash"));
        tags = group(QStringLiteral("Tags"), root, QStringLiteral("Tags"));
        tag = group(QStringLiteral("Tag"), tags);
        folder = group(QStringLiteral("Folder"));
        group(QStringLiteral("Feed"), root, QStringLiteral("Feed"), FeedType);
        KRecord* record = nullptr;
        smart(QStringLiteral("Smart"), &record);
        doc(QStringLiteral("Note"));

        // Documents and groups alternate, so a filter that drops one kind leaves holes: the groups
        // keep positions 1 and 3 and are not renumbered.
        doc(QStringLiteral("d0"), folder);
        KRecord* g1 = group(QStringLiteral("g1"), folder);
        doc(QStringLiteral("d2"), folder);
        KRecord* g3 = group(QStringLiteral("g3"), folder);
        doc(QStringLiteral("d4"), folder);
        // One level further down; in the folder, filter 3 is the one expected to bring these up.
        doc(QStringLiteral("deep1"), g1);
        doc(QStringLiteral("deep3"), g3);
    }
    KRecord* tags = nullptr;
    KRecord* tag = nullptr;
    KRecord* folder = nullptr;
};

TEST_F(ChildrenFilters, EachFilterKeepsItsRecords)
{
    struct Case {
        int filter;
        bool ofFolder; // the folder, else the root
        QStringList titles;
        QList<qint32> indexes;
    };
    // In the root, filter 5 leaves Folder and Tags, 6 drops Tags as well, and 7 is filter 5 with
    // the feed added. The value 42 has no meaning of its own and keeps all six children, as 0 does
    // for the folder. Positions are those in the parent, listed in title order: for filter 5
    // Folder comes first with 2, then Tags with 1.
    const Case cases[] = {
        {0, true, {"d0", "d2", "d4", "g1", "g3"}, {0, 2, 4, 1, 3}},
        {1, true, {"g1", "g3"}, {1, 3}},
        {2, true, {"d0", "d2", "d4"}, {0, 2, 4}},
        {3, true, {"d0", "d2", "d4", "deep1", "deep3"}, {}},
        {1, false, {"Feed", "Folder", "Smart", "Tags", "Trash"}, {3, 2, 4, 1, 0}},
        {2, false, {"Note"}, {5}},
        {5, false, {"Folder", "Tags"}, {2, 1}},
        {6, false, {"Folder"}, {2}},
        {7, false, {"Feed", "Folder", "Tags"}, {3, 2, 1}},
        {42, false, {"Feed", "Folder", "Note", "Smart", "Tags", "Trash"}, {3, 2, 5, 4, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "filter " << c.filter << (c.ofFolder ? " of folder" : ""));
        // One item is merely counted and a second one loaded, so the count made without child
        // items and the list of real ones are both held against the same expected titles.
        ManagerItem counted(c.ofFolder ? folder : root, nullptr);
        counted.setWhichChildren(c.filter);
        EXPECT_EQ(counted.numberOfChildren(), c.titles.size());
        EXPECT_EQ(counted.count(), 0);

        ManagerItem item(c.ofFolder ? folder : root, nullptr);
        item.setWhichChildren(c.filter);
        EXPECT_EQ(childTitles(item), c.titles);
        // An empty list means the positions are not checked, as for the deep documents, which come
        // from several groups.
        if (!c.indexes.isEmpty()) {
            EXPECT_EQ(indexesOf(item), c.indexes);
        }
        // Children take over the filter, so opening one of them further down shows the same kinds
        // of records.
        for (GenericManagerItem* child : item.children())
            EXPECT_EQ(child->whichChildren(), c.filter);
    }
}

TEST_F(ChildrenFilters, TagsAndVirtualLists)
{
    ManagerItem tagsItem(tags, nullptr);
    tagsItem.setWhichChildren(4);
    EXPECT_TRUE(tagsItem.isVirtual());
    EXPECT_EQ(childTitles(tagsItem), QStringList{"Tag"});
    // The children of a virtual list have no parent table.
    EXPECT_EQ(tagsItem.childAtIndex(0)->parentTable(), nullptr);

    ManagerItem rootDeep(root, nullptr);
    rootDeep.setWhichChildren(3);
    // Filter 3 gives nothing for the root itself, although documents exist in and below it; an
    // explicit load does not change the result.
    EXPECT_EQ(rootDeep.numberOfChildren(), 0);
    rootDeep.loadChildren();
    EXPECT_EQ(rootDeep.count(), 0);

    ManagerItem countedTags(root, nullptr);
    countedTags.setWhichChildren(4);
    // Any plain group outside the protected ones is a tag.
    EXPECT_EQ(countedTags.numberOfChildren(), 1);
}

TEST_F(TreeItems, RemovingAChildShiftsTheLaterPositions)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* a = doc(QStringLiteral("a"), folder);
    doc(QStringLiteral("b"), folder);
    doc(QStringLiteral("c"), folder);
    ManagerItem item(folder, nullptr);
    ASSERT_EQ(item.numberOfChildren(), 3);
    // Makes the child items; the removals below work on these, not on the bare count.
    ASSERT_TRUE(item.childAtIndex(0));

    // Index 3 is one past the last child, and a refused removal must leave the list as it was.
    EXPECT_FALSE(item.removeItemAtIndex(3));
    EXPECT_FALSE(item.removeItemAtIndex(-1));
    // Taking out position 0 moves b from 1 to 0 and c from 2 to 1, so the positions stay without a
    // hole.
    EXPECT_TRUE(item.removeItemAtIndex(0));
    EXPECT_EQ(indexesOf(item), (QList<qint32>{0, 1}));
    EXPECT_EQ(item.numberOfChildren(), 2);
    EXPECT_EQ(childTitles(item), (QStringList{"b", "c"}));
    EXPECT_FALSE(item.containsRecord(a));

    // A child added on its own has no position and moves no other.
    ManagerItem* extra = item.addChild(doc(QStringLiteral("z"), root));
    EXPECT_EQ(extra->index(), -1);
    // The largest 32-bit value, so in an order by position a child without one comes behind those
    // that have one.
    EXPECT_EQ(extra->position(), 2147483647);
    EXPECT_FALSE(item.sortingDone());
    ASSERT_EQ(item.numberOfChildren(), 3);
    // The access sorts again: by title z comes after b and c and ends up at index 2.
    EXPECT_EQ(item.childAtIndex(2), extra);
    EXPECT_TRUE(item.removeItemAtIndex(2));
    EXPECT_EQ(indexesOf(item), (QList<qint32>{0, 1}));
}

TEST_F(TreeItems, RemovingARecordTakesEveryReplicantAtAnyDepth)
{
    KRecord* left = group(QStringLiteral("Left"));
    KRecord* right = group(QStringLiteral("Right"));
    KRecord* inner = group(QStringLiteral("Inner"), right);
    // One document with two parents, Left and, a level deeper, Inner. A removal that stops at the
    // first match would leave the second item behind.
    KRecord* shared = doc(QStringLiteral("Shared"), left);
    ASSERT_TRUE(addChild(inner, shared));
    doc(QStringLiteral("Other"), inner);

    ManagerItem top(root, nullptr);
    // Load the tree down to the inner group.
    for (int i = 0; i < top.numberOfChildren(); ++i) {
        ManagerItem* child = top.childAtIndex(i);
        // childAtIndex(0) is called for its effect: it makes the items of this group, so that the
        // inner loop can reach the level below.
        if (child->isExpandable() && child->childAtIndex(0)) {
            for (int j = 0; j < child->numberOfChildren(); ++j)
                if (ManagerItem* grand = child->childAtIndex(j); grand->isExpandable())
                    grand->childAtIndex(0);
        }
    }
    ASSERT_TRUE(top.containsRecord(shared));
    ASSERT_TRUE(top.itemOfNeuron(inner));

    // This document is created after the tree was loaded, so no item stands for it and there is
    // nothing to remove.
    EXPECT_FALSE(top.removeRecord(doc(QStringLiteral("Elsewhere"))));
    EXPECT_TRUE(top.removeRecord(shared));
    EXPECT_FALSE(top.containsRecord(shared));
    auto* innerItem = static_cast<ManagerItem*>(top.itemOfNeuron(inner));
    // Inner held Shared and Other and keeps one; Left held just Shared and is now empty.
    EXPECT_EQ(innerItem->numberOfChildren(), 1);
    EXPECT_EQ(static_cast<ManagerItem*>(top.itemOfNeuron(left))->numberOfChildren(), 0);
    EXPECT_FALSE(top.removeRecord(shared));
    EXPECT_FALSE(top.removeRecord(nullptr));
}

TEST_F(TreeItems, AStateSortIsRedoneAfterARemoval)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* a = doc(QStringLiteral("a"), folder);
    doc(QStringLiteral("b"), folder);
    ManagerItem item(folder, nullptr);
    // Two sortings are contrasted here. Under 9 a removal marks the order as stale, while under 0,
    // by title, the remaining children are still in order and the mark stays.
    item.setSorting(9, false, false);
    ASSERT_TRUE(item.childAtIndex(0));
    ASSERT_TRUE(item.sortingDone());
    EXPECT_TRUE(item.removeRecord(a));
    EXPECT_FALSE(item.sortingDone());

    item.setSorting(0, false, false);
    // Sorts under the new setting; without this access the last check would not start from a
    // finished sort.
    ASSERT_TRUE(item.childAtIndex(0));
    EXPECT_TRUE(item.removeRecord(item.recordAtIndex(0)));
    EXPECT_TRUE(item.sortingDone());
}

TEST_F(TreeItems, AMultipleSelectionListsAnyOrEveryGroupsRecords)
{
    // The tree built here is: A holds both, onlyA, deep and sub2, which holds deep again; B holds
    // both and sub, which holds deep; C holds onlyC.
    KRecord* a = group(QStringLiteral("A"));
    KRecord* b = group(QStringLiteral("B"));
    KRecord* empty = group(QStringLiteral("Empty"));
    KRecord* both = doc(QStringLiteral("both"), a);
    ASSERT_TRUE(addChild(b, both));
    doc(QStringLiteral("onlyA"), a);
    KRecord* sub = group(QStringLiteral("sub"), b);
    KRecord* deep = doc(QStringLiteral("deep"), sub);
    ASSERT_TRUE(addChild(a, deep));
    // deep stands twice below A, and is listed once.
    KRecord* sub2 = group(QStringLiteral("sub2"), a);
    ASSERT_TRUE(addChild(sub2, deep));
    KRecord* c = group(QStringLiteral("C"));
    doc(QStringLiteral("onlyC"), c);

    struct Case {
        const char* name;
        QList<KRecord*> selection;
        bool anyChild;
        QStringList titles;
    };
    // With anyChild the direct children of the groups are joined, so "both" appears once though A
    // and B each hold it. Without it, what lies at any depth is compared and the common part kept:
    // deep is a direct child of A but sits inside sub in B, and still counts for the two. An empty
    // or unrelated group leaves nothing in common.
    const Case cases[] = {
        {"any child, repeats joined", {a, b}, true, {"both", "deep", "onlyA", "sub", "sub2"}},
        {"every group, deep children", {a, b}, false, {"both", "deep"}},
        {"one group, deep children once", {a}, false, {"both", "deep", "onlyA", "sub2"}},
        {"no common deep child", {a, c}, false, {}},
        {"a group without children", {a, empty}, false, {}},
        {"nothing selected", {}, true, {}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        MultipleSelectionItem item(cs.selection, cs.anyChild);
        EXPECT_EQ(item.anyChild(), cs.anyChild);
        EXPECT_EQ(childTitles(item), cs.titles);
        EXPECT_FALSE(item.supportsUnsorted());
        // The database is known through the selected records, so an empty selection has none.
        EXPECT_EQ(item.kbase(), cs.selection.isEmpty() ? nullptr : db);
    }
}

TEST_F(TreeItems, SmartGroupsListTheirResultsWhenTheyCan)
{
    KRecord* one = doc(QStringLiteral("one"));
    KRecord* two = doc(QStringLiteral("two"));
    KRecord* record = nullptr;
    std::shared_ptr<FakeSmartGroup> fake = smart(QStringLiteral("Smart"), &record);
    // Given in reverse of the title order, so the sorted child list below cannot be the raw
    // results.
    fake->results = QList<KRecord*>{two, one};

    ManagerItem item(record, nullptr);
    EXPECT_FALSE(item.isLeaf());
    EXPECT_EQ(item.numberOfChildren(), 2) << "a smart group counts by loading";
    EXPECT_EQ(item.count(), 2);
    EXPECT_EQ(item.numberOfResults(), 2);
    EXPECT_TRUE(item.isExpandable());
    EXPECT_FALSE(item.hasSubmenu());
    EXPECT_FALSE(item.supportsUnsorted());
    EXPECT_EQ(childTitles(item), (QStringList{"one", "two"}));
    // The number of results has to follow the removals, 2, 1, 0, without the smart group being
    // asked to search again.
    EXPECT_TRUE(item.removeItemAtIndex(0));
    EXPECT_EQ(item.numberOfResults(), 1);
    EXPECT_TRUE(item.removeItemAtIndex(0));
    EXPECT_EQ(item.numberOfResults(), 0);
    EXPECT_EQ(item.numberOfChildren(), 0);

    // A group's count of results stays at nothing when its children go.
    KRecord* folder = group(QStringLiteral("Folder"));
    doc(QStringLiteral("inside"), folder);
    ManagerItem plain(folder, nullptr);
    ASSERT_TRUE(plain.childAtIndex(0));
    EXPECT_TRUE(plain.removeItemAtIndex(0));
    EXPECT_EQ(plain.numberOfResults(), 0);

    // The results are still there; the refusal to list alone makes the item unexpandable and its
    // count 0.
    fake->listsChildren = false;
    ManagerItem refused(record, nullptr);
    EXPECT_FALSE(refused.isExpandable());
    EXPECT_EQ(refused.numberOfChildren(), 0);

    // Listing is switched on again first, so that the missing results are the sole cause of the
    // empty list.
    fake->listsChildren = true;
    fake->results.reset();
    ManagerItem none(record, nullptr);
    EXPECT_EQ(none.numberOfChildren(), 0);
    EXPECT_EQ(none.numberOfResults(), 0);

    // The root of a smart group's own list.
    fake->results = QList<KRecord*>{one, two, one};
    SmartGroupItem list(fake);
    EXPECT_EQ(list.kbase(), db);
    // A repeated result is kept here: one, two, one gives three children, unlike the multiple
    // selection, which joins repeats.
    EXPECT_EQ(list.numberOfChildren(), 3);
    EXPECT_TRUE(list.isExpandable());
    list.setSmartGroup(nullptr);
    // Detaching the smart group and clearing the children together leave the list with neither
    // rows nor a database.
    list.removeAll();
    EXPECT_EQ(list.numberOfChildren(), 0);
    EXPECT_EQ(list.kbase(), nullptr);
}

TEST_F(TreeItems, TrashRootsSkipDatabasesWithoutATrash)
{
    KBase2* other = openDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    // The database keeps its root but gets null for the other special groups, the trash among
    // them.
    other->setSpecialGroups(other->rootGroup(), nullptr, nullptr, nullptr);
    // addKBases below takes the databases from this registration, so both must be entered before
    // the root items are filled.
    KBase2::addKBase(db);
    KBase2::addKBase(other);

    // The third argument is the outline mode: 2 gives one trash for a database that has one, 0
    // gives the root group of each registered database.
    ManagerItem trashes(nullptr, nullptr, 2);
    trashes.addKBases();
    ASSERT_EQ(trashes.numberOfChildren(), 1);
    EXPECT_EQ(trashes.childAtIndex(0)->record(), trash);
    EXPECT_TRUE(trashes.containsRecordsOfKBase(db));
    EXPECT_FALSE(trashes.containsRecordsOfKBase(other));

    ManagerItem roots(nullptr, nullptr, 0);
    roots.addKBases();
    EXPECT_EQ(roots.numberOfChildren(), 2);
    EXPECT_TRUE(roots.containsRecordsOfKBase(other));
    EXPECT_TRUE(roots.removeRecordsOfKBase(other));
    // The second removal finds nothing left and says so, which lets a caller tell a real change
    // from a repeated request.
    EXPECT_FALSE(roots.removeRecordsOfKBase(other));
    ASSERT_EQ(roots.numberOfChildren(), 1);
    EXPECT_EQ(roots.childAtIndex(0)->record(), root);
    roots.addKBase(other);
    EXPECT_EQ(roots.numberOfChildren(), 2);
}

TEST_F(TreeItems, AFlatListHoldsEveryRecordButTheRootAsLeaves)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* old = doc(QStringLiteral("old"), folder);
    KRecord* recent = doc(QStringLiteral("recent"), folder);
    KRecord* gone = doc(QStringLiteral("gone"), folder);
    // The dates are set by hand because records made in quick succession could not be told apart
    // reliably. They give recent 300, Folder 200, old 100 and Trash 50, an order that differs from
    // both titles and creation.
    old->setModification(100.0);
    recent->setModification(300.0);
    folder->setModification(200.0);
    trash->setModification(50.0);
    // The newest date of them all: if the destroyed record slipped through, it would stand first
    // in the lists that show documents.
    gone->setModification(400.0);
    ASSERT_TRUE(gone->destroyRow());
    ASSERT_TRUE(gone->isObsoleteContainer());

    struct Case {
        int filter;
        QStringList titles; // newest first
    };
    const Case cases[] = {
        {0, {"recent", "Folder", "old", "Trash"}},
        {1, {"Folder", "Trash"}},
        {2, {"recent", "old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // Mode 3 makes the flat list. The item is given no sorting here, so the order by newest
        // first must come with the mode.
        ManagerItem flat(root, nullptr, 3);
        flat.setWhichChildren(c.filter);
        EXPECT_EQ(flat.sorting(), 4u);
        EXPECT_TRUE(flat.isSortingReverse());
        EXPECT_EQ(flat.numberOfChildren(), c.titles.size());
        // Unlike a plain group, a flat list has made its items as soon as it has been counted.
        EXPECT_EQ(flat.count(), c.titles.size());
        EXPECT_EQ(childTitles(flat), c.titles);
        for (GenericManagerItem* child : flat.children()) {
            auto* item = static_cast<ManagerItem*>(child);
            // This holds for Folder too, although its record has children: in a flat list they
            // stand beside it and not below. Positions are -1 because the rows do not follow one
            // parent's order.
            EXPECT_TRUE(item->isLeaf());
            EXPECT_EQ(item->index(), -1);
            EXPECT_EQ(item->outlineMode(), 3);
            EXPECT_FALSE(item->isExpandable());
        }
        EXPECT_FALSE(flat.supportsUnsorted());
    }
}

TEST_F(TreeItems, RootGroupsAreSavedByUUIDAndDeeperItemsByTheBaseForm)
{
    // Registers the database so that addKBases can find it and put its root group at the top.
    KBase2::addKBase(db);
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* inner = group(QStringLiteral("Inner"), folder);
    KRecord* note = doc(QStringLiteral("Note"));
    // A document that carries the folder's UUID is never taken for it.
    note->setUUID(folder->UUID());

    ManagerItem all(nullptr, nullptr);
    all.addKBases();
    ManagerItem* top = all.childAtIndex(0);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->persistentObject(), QVariant(root->UUID()));
    EXPECT_EQ(all.childForPersistentObject(root->UUID()), top);
    EXPECT_EQ(all.childForPersistentObject(QStringLiteral("no such UUID")), nullptr);

    // Below a record the identity is the base's, not a UUID.
    auto* folderItem = static_cast<ManagerItem*>(top->childForPersistentObject(folder->UUID()));
    // Note now answers to the same UUID and is also a child of the root, so the next check shows
    // that the group was picked.
    ASSERT_TRUE(folderItem);
    EXPECT_EQ(folderItem->record(), folder);
    const QVariant saved = folderItem->childAtIndex(0)->persistentObject();
    EXPECT_NE(saved.typeId(), QMetaType::QString);
    // This item has not loaded any children yet; looking up a saved identity must load them
    // itself, as happens when a saved state is restored into a new tree.
    ManagerItem fresh(folder, nullptr);
    GenericManagerItem* found = fresh.childForPersistentObject(saved);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->record(), inner);
    // An invalid QVariant, as a missing saved value would give, finds nothing.
    EXPECT_EQ(fresh.childForPersistentObject(QVariant()), nullptr);

    // A leaf answers nothing for a string.
    ManagerItem leaf(note, nullptr);
    EXPECT_EQ(leaf.childForPersistentObject(note->UUID()), nullptr);
}

TEST_F(TreeItems, WhichSelectionsCannotBeMovedOrDeleted)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    doc(QStringLiteral("a"), folder);
    ManagerItem top(root, nullptr);
    ManagerItem folderItem(folder, nullptr);
    ManagerItem deep(folder, nullptr);
    deep.setWhichChildren(3);
    // Loads the three trees, so that the items looked up from here on exist.
    ASSERT_TRUE(top.childAtIndex(0) && folderItem.childAtIndex(0) && deep.childAtIndex(0));
    ManagerItem* trashItem = static_cast<ManagerItem*>(top.itemOfNeuron(trash));
    ASSERT_TRUE(trashItem);

    struct Case {
        const char* name;
        QList<ManagerItem*> items;
        bool isVirtual;
    };
    // The top-level item counts as virtual because it has no parent it could be moved out of, and
    // a child of a deep list because its parent item is not its real place. In the last case one
    // ordinary document stands beside the trash: a single such item decides for the whole
    // selection.
    const Case cases[] = {
        {"nothing", {}, false},
        {"a document in its group", {folderItem.childAtIndex(0)}, false},
        {"a group in the root", {static_cast<ManagerItem*>(top.itemOfNeuron(folder))}, false},
        {"a top-level item", {&top}, true},
        {"a child of a virtual list", {deep.childAtIndex(0)}, true},
        {"the trash", {folderItem.childAtIndex(0), trashItem}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ManagerItem::selectionIsVirtual(c.items), c.isVirtual);
    }
}

TEST_F(TreeItems, NoGroupIsDroppedIntoItselfOrBelowItself)
{
    KRecord* outer = group(QStringLiteral("Outer"));
    KRecord* inner = group(QStringLiteral("Inner"), outer);
    KRecord* note = doc(QStringLiteral("Note"));
    KRecord* other = group(QStringLiteral("Other"));
    // Dropped on Inner, both Outer, which contains it, and Inner itself fall out, and note and
    // other remain. Dropped on Other, just Other falls out. The records that stay keep their
    // order.
    const QList<KRecord*> dragged{outer, inner, note, other};
    EXPECT_EQ(ManagerItem::validateRecords(dragged, inner), (QList<KRecord*>{note, other}));
    EXPECT_EQ(ManagerItem::validateRecords(dragged, other), (QList<KRecord*>{outer, inner, note}));
    // Without a target nothing may be dropped, so the answer is empty and not the full list.
    EXPECT_TRUE(ManagerItem::validateRecords(dragged, nullptr).isEmpty());

    ManagerItem a(outer, nullptr), b(note, nullptr);
    EXPECT_EQ(ManagerItem::validateRecordsOfItems({&a, &b}, inner), QList<KRecord*>{note});
    // Plain conversion without a target: no record is left out, and the order of the items is
    // kept.
    EXPECT_EQ(ManagerItem::recordsOfItems({&a, &b}), (QList<KRecord*>{outer, note}));
}

TEST_F(TreeItems, WhereTheGroupsOwnOrderMayBeShown)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* feed = group(QStringLiteral("Feed"), root, QStringLiteral("Feed"), FeedType);
    KRecord* record = nullptr;
    smart(QStringLiteral("Smart"), &record);
    struct Case {
        const char* name;
        KRecord* record;
        int filter;
        int outlineMode;
        bool supported;
    };
    // Picking one kind of direct child still leaves the group's own order to show. Deep documents
    // and flat lists mix children of several groups, and feeds, smart groups and an item without a
    // record are refused as well.
    const Case cases[] = {
        {"a group", folder, 0, 0, true},        {"nodes only", folder, 1, 0, true},
        {"documents only", folder, 2, 0, true}, {"deep documents", folder, 3, 0, false},
        {"a flat list", folder, 0, 3, false},   {"a feed", feed, 0, 0, false},
        {"a smart group", record, 0, 0, false}, {"no record", nullptr, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManagerItem item(c.record, nullptr, c.outlineMode);
        item.setWhichChildren(c.filter);
        EXPECT_EQ(item.supportsUnsorted(), c.supported);
    }
}

TEST_F(TreeItems, AMenuItemSortsByTitleWithTheDiacriticSetting)
{
    EXPECT_EQ(ManagerItem::menuItemForKBase(nullptr), nullptr);
    // Both values are tried with a new item for each, since the item is expected to take up the
    // preference when it is made.
    for (bool ignore : {true, false}) {
        setPreference(BrowserPreferences::kSortingIgnoresUmlautsKey, ignore);
        // The caller owns the item, which has no parent to delete it.
        std::unique_ptr<ManagerItem> item = ManagerItem::menuItemForKBase(db);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->record(), root);
        EXPECT_EQ(item->parent(), nullptr);
        EXPECT_TRUE(item->fastSort());
        EXPECT_EQ(item->sortingIgnoresUmlauts(), ignore);
    }
}

// An outline view over a root item: the rows are the expanded tree.
class FakeOutline : public ItemOutlineView {
public:
    // The root is borrowed and must outlive the view. It is not a row itself: row 0 is its first
    // child.
    explicit FakeOutline(ManagerItem* root) : m_root(root) {}

    // Rows are worked out afresh from the items and the expanded set, so a change to either shows
    // in the next call. Row numbers taken before an expansion may therefore point elsewhere after
    // it.
    qsizetype numberOfRows() const override { return rows().size(); }
    GenericManagerItem* itemAtRow(qsizetype row) const override
    {
        const QList<ManagerItem*> all = rows();
        return row >= 0 && row < all.size() ? all.at(row) : nullptr;
    }
    bool isItemExpanded(const GenericManagerItem* item) const override
    {
        return expanded.contains(item);
    }
    void expandItem(GenericManagerItem* item) override { expanded.insert(item); }
    void selectRow(qsizetype row, bool extending) override
    {
        // Without extending, the new row replaces the selection; with it, the row is added behind
        // the earlier ones.
        if (!extending) selected.clear();
        selected << row;
    }

    // Holds item addresses, not records, so a second item of the same record counts as collapsed.
    QSet<const GenericManagerItem*> expanded;
    QList<qsizetype> selected;

private:
    QList<ManagerItem*> rows() const
    {
        QList<ManagerItem*> out;
        appendRows(m_root, &out);
        return out;
    }
    // Depth first: a child goes in, followed at once by its own rows if it is expanded, which is
    // the order a tree shows on screen. Asking for the children loads them, so groups open up
    // without a separate step.
    void appendRows(ManagerItem* item, QList<ManagerItem*>* out) const
    {
        for (int i = 0; i < item->numberOfChildren(); ++i) {
            ManagerItem* child = item->childAtIndex(i);
            *out << child;
            if (expanded.contains(child)) appendRows(child, out);
        }
    }
    ManagerItem* m_root;
};

TEST_F(TreeItems, ARecordsRowIsFoundByOpeningItsAncestors)
{
    KRecord* outer = group(QStringLiteral("Outer"));
    KRecord* inner = group(QStringLiteral("Inner"), outer);
    KRecord* note = doc(QStringLiteral("Note"), inner);
    doc(QStringLiteral("Beside"), inner);
    ManagerItem top(root, nullptr);
    FakeOutline view(&top);

    ManagerItem* shown = top.visibleItemOfRecord(note, view);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->record(), note);
    // Outer and Inner had to be opened to bring the note into view; the note itself is a leaf and
    // is not expanded.
    EXPECT_EQ(view.expanded.size(), 2);

    ManagerItem* selected = top.selectItemOfRecord(note, view, false);
    ASSERT_TRUE(selected);
    // The selection is kept as a row number, so it is turned back into an item with the tree in
    // its present state.
    EXPECT_EQ(view.itemAtRow(view.selected.value(0)), selected);

    // Expanding goes one step further than showing: the group found is itself open afterwards, not
    // just its ancestors.
    ManagerItem* opened = top.expandItemOfRecord(inner, view);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(view.isItemExpanded(opened));

    // A record that was not put into a group has no ancestors to open, so the search ends with
    // null.
    KRecord* stranger = makeRecord(*db);
    EXPECT_EQ(top.visibleItemOfRecord(stranger, view), nullptr);
    EXPECT_EQ(top.selectItemOfRecord(nullptr, view, true), nullptr);
}

} // namespace
