// The reload pass: the bits each item answers for a change, and what it
// drops or re-sorts on the way.

#include "Zaro/browser/BrowserInterfaces.h"
#include "tests/browser/BrowserTestSupport.h"

#include <gtest/gtest.h>

namespace {

using itemtest::ItemTest;

// Hands an operation number to a loaded item, often after changing a record, and compares the
// answered bits: redraw, re-sort the rows or rebuild the tree, with 0 for nothing to do. Many
// tests also look at what the call left behind, since a re-sort clears the sorted state and a
// rebuild drops the children, which are loaded again on access. Items are loaded before the call,
// because the pass works on the children an item holds. Modification dates set by hand keep one
// rule from answering for another.
class ReloadPass : public ItemTest {
protected:
    // A root item over the group, its children loaded and sorted.
    static std::unique_ptr<ManagerItem> loadedItem(KRecord* group, unsigned mode = 0)
    {
        auto item = std::make_unique<ManagerItem>(group, nullptr, 0);
        item->setSorting(mode, false, false);
        // Reading the titles walks the children, which loads and sorts them; the tests rely on
        // that state before they make a change.
        childTitles(*item);
        return item;
    }
};

TEST_F(ReloadPass, AChangedRecordRedrawsOrResortsByTheSortMode)
{
    struct Case {
        quint32 op;
        unsigned mode;
        int children;
        unsigned bits;
    };
    // The same operation answers differently by mode and by number of children: 21 redraws in mode
    // 0 and moves rows in mode 12, while 8 moves rows among three children but just redraws a
    // single one, which has no order to lose. In mode 0 the number 1000 moves rows as well.
    const Case cases[] = {
        {8, 0, 3, KReloadRows},    {8, 0, 1, KReloadRedraw},  {21, 0, 3, KReloadRedraw},
        {21, 12, 3, KReloadRows},  {17, 9, 3, KReloadRows},   {17, 12, 3, KReloadRows},
        {17, 0, 3, KReloadRedraw}, {20, 9, 3, KReloadRows},   {20, 12, 3, KReloadRedraw},
        {18, 0, 3, KReloadRedraw}, {19, 9, 3, KReloadRedraw}, {22, 12, 3, KReloadRedraw},
        {13, 11, 3, KReloadRows},  {14, 5, 3, KReloadRows},   {14, 1, 3, KReloadRows},
        {13, 0, 3, KReloadRedraw}, {15, 13, 3, KReloadRows},  {15, 4, 3, KReloadRedraw},
        {16, 3, 3, KReloadRows},   {16, 14, 3, KReloadRows},  {16, 0, 3, KReloadRedraw},
        {12, 0, 3, KReloadRows},   {24, 0, 1, KReloadRedraw}, {1000, 0, 3, KReloadRows},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " mode " << c.mode << " children "
                                        << c.children);
        KRecord* folder = group(QStringLiteral("Folder %1").arg(++n));
        KRecord* changed = nullptr;
        for (int i = 0; i < c.children; ++i)
            changed = doc(QStringLiteral("doc %1").arg(i), folder);
        auto item = loadedItem(folder, c.mode);
        ASSERT_TRUE(item->sortingDone());
        EXPECT_EQ(item->reloadDataAfterOperation(c.op, {changed}), c.bits);
        // The sorted state must be lost exactly when the rows bit is answered; otherwise the next
        // access would keep a stale order or sort for nothing.
        EXPECT_EQ(item->sortingDone(), !(c.bits & KReloadRows));
        EXPECT_EQ(item->count(), c.children) << "a change of one record drops nothing";
    }
}

TEST_F(ReloadPass, ARenamedChildIsResortedOnTheNextAccess)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* a = doc(QStringLiteral("apple"), folder);
    doc(QStringLiteral("banana"), folder);
    doc(QStringLiteral("cherry"), folder);
    auto item = loadedItem(folder);
    ASSERT_EQ(childTitles(*item), QStringList({"apple", "banana", "cherry"}));
    a->setTitle(QStringLiteral("date"));
    // The call just marks the order as outdated; the new one, with date behind cherry, appears
    // when childTitles reads the children.
    EXPECT_EQ(item->reloadDataAfterOperation(KOperationTitle, {a}), unsigned(KReloadRows));
    EXPECT_EQ(childTitles(*item), QStringList({"banana", "cherry", "date"}));
}

TEST_F(ReloadPass, AReplicantDeepInTheTreeIsFoundAndAStopEndsOnlyItsOwnList)
{
    KRecord* left = group(QStringLiteral("Left"));
    KRecord* right = group(QStringLiteral("Right"));
    KRecord* shared = doc(QStringLiteral("shared"), left);
    doc(QStringLiteral("other"), left);
    ASSERT_TRUE(addChild(right, shared));
    ManagerItem top(root, nullptr, 0);
    for (int i = 0; i < top.numberOfChildren(); ++i)
        childTitles(*top.childAtIndex(i));
    // Locking stops each list at the record but still reaches the other
    // group; a rename re-sorts Left (two children) and redraws Right (one).
    EXPECT_EQ(top.reloadRecord(shared, KOperationLocking), unsigned(KReloadRedraw));
    EXPECT_EQ(top.reloadRecord(shared, KOperationTitle), unsigned(KReloadRows | KReloadRedraw));
    EXPECT_EQ(top.reloadRecord(nullptr, KOperationTitle), 0u);
}

TEST_F(ReloadPass, MovesRebuildOnlyTheItemsThatShowTheRecord)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* other = group(QStringLiteral("Other"));
    KRecord* moved = doc(QStringLiteral("moved"), folder);
    doc(QStringLiteral("stays"), other);
    auto holding = loadedItem(folder);
    auto unrelated = loadedItem(other);
    for (quint32 op : {3u, 4u, 5u, 6u, 25u}) {
        SCOPED_TRACE(op);
        childTitles(*holding);
        ASSERT_EQ(holding->count(), 1);
        EXPECT_EQ(holding->reloadDataAfterOperation(op, {moved}), unsigned(KReloadTree));
        EXPECT_EQ(holding->count(), 0) << "the children are dropped and made again on access";
        EXPECT_EQ(childTitles(*holding), QStringList({"moved"}));
        EXPECT_EQ(unrelated->reloadDataAfterOperation(op, {moved}), 0u);
        EXPECT_EQ(unrelated->count(), 1);
    }
    // A group changed after the item loaded it rebuilds it whatever moved.
    other->setModification(unrelated->lastReload() + 10.0);
    EXPECT_EQ(unrelated->reloadDataAfterOperation(KOperationMove, {}), unsigned(KReloadTree));
}

TEST_F(ReloadPass, DeletionsRemoveReplicantsOfGoneRecordsAndRebuildForTrashedOnes)
{
    KRecord* left = group(QStringLiteral("Left"));
    KRecord* right = group(QStringLiteral("Right"));
    KRecord* gone = doc(QStringLiteral("gone"), left);
    KRecord* trashed = doc(QStringLiteral("trashed"), left);
    doc(QStringLiteral("kept"), right);
    ASSERT_TRUE(addChild(right, gone));
    ManagerItem top(root, nullptr, 0);
    for (int i = 0; i < top.numberOfChildren(); ++i)
        childTitles(*top.childAtIndex(i));
    // A group modified after its item was loaded answers with a rebuild, which would hide the
    // answer for the deletion itself. Dates of 0 rule that out, and they are set again after
    // destroyRow in case it touched them.
    for (KRecord* g : {root, left, right, trash})
        g->setModification(0.0);
    ASSERT_TRUE(gone->destroyRow());
    for (KRecord* g : {root, left, right, trash})
        g->setModification(0.0);
    ASSERT_TRUE(gone->isObsoleteContainer());
    // The record with no row left is taken out wherever it is shown, and the rows bit is enough;
    // the one passed further down still has its row, and there the tree is rebuilt.
    EXPECT_EQ(top.reloadDataAfterOperation(KOperationDelete, {gone}), unsigned(KReloadRows));
    EXPECT_FALSE(top.containsRecord(gone)) << "every replicant is removed";
    EXPECT_TRUE(top.containsRecord(trashed));
    EXPECT_EQ(top.reloadDataAfterOperation(KOperationEmptyTrash, {trashed}),
              unsigned(KReloadTree));
    EXPECT_EQ(top.count(), 0);

    // Nothing shown was deleted, but the trash is in the tree: its count
    // may have changed.
    ManagerItem again(root, nullptr, 0);
    childTitles(again);
    KRecord* elsewhere = makeRecord(*db);
    EXPECT_EQ(again.reloadDataAfterOperation(KOperationDelete, {elsewhere}),
              unsigned(KReloadRedraw));
    auto plain = loadedItem(right);
    EXPECT_EQ(plain->reloadDataAfterOperation(KOperationDelete, {elsewhere}), 0u);
}

TEST_F(ReloadPass, ReloadAllAndSmartGroupChangesReachEveryItem)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* d = doc(QStringLiteral("doc"), folder);
    auto item = loadedItem(folder);
    ManagerItem* leaf = item->childAtIndex(0);
    ASSERT_TRUE(leaf && leaf->isLeaf());
    EXPECT_EQ(item->reloadDataAfterOperation(KOperationReloadAll, {}), unsigned(KReloadRows));
    EXPECT_EQ(item->count(), 1) << "reloading all changes nothing in the tree";
    EXPECT_EQ(leaf->reloadDataAfterOperation(KOperationReloadAll, {}), unsigned(KReloadRows));
    // A leaf has no list to sort or rebuild, so these operations answer 0 even though its own
    // record is passed; reloading all, just above, still answers with rows.
    for (quint32 op : {2u, 3u, 8u, 10u, 19u, 21u, 26u})
        EXPECT_EQ(leaf->reloadDataAfterOperation(op, {d}), 0u) << op;

    EXPECT_EQ(item->reloadDataAfterOperation(KOperationSmartGroup, {}), unsigned(KReloadTree));
    EXPECT_EQ(item->count(), 0);

    // The root of all databases comes back with its database roots.
    KBase2::addKBase(db);
    ManagerItem all(nullptr, nullptr, 0);
    all.addKBases();
    // Taken before the call, so the comparison below shows that the database roots are put back at
    // once, not on the next access as for the group above.
    const qsizetype roots = all.count();
    ASSERT_GE(roots, 1);
    EXPECT_EQ(all.reloadDataAfterOperation(KOperationSmartGroup, {}), unsigned(KReloadTree));
    EXPECT_EQ(all.count(), roots);
}

TEST_F(ReloadPass, AFlatListRedrawsReadStateAndRebuildsForAdditionsAndDeletions)
{
    doc(QStringLiteral("one"));
    doc(QStringLiteral("two"));
    ManagerItem flat(root, nullptr, 3);
    ASSERT_GE(flat.numberOfChildren(), 2);
    struct Case {
        quint32 op;
        unsigned bits;
    };
    const Case cases[] = {{19, KReloadRedraw}, {2, KReloadTree},  {9, KReloadTree},
                          {3, KReloadRedraw},  {12, KReloadRows}, {27, 0}};
    for (const Case& c : cases) {
        // The cases answering with a rebuild drop the children, so the list is loaded again before
        // its first record is read.
        flat.numberOfChildren();
        KRecord* first = flat.childAtIndex(0)->record();
        // Operations 2 and 9 get a list holding one null, so their rebuild cannot depend on
        // finding a record. Operation 3 redraws here, while for a group item showing the record it
        // rebuilds the tree.
        EXPECT_EQ(flat.reloadDataAfterOperation(c.op, {c.op == 2 || c.op == 9 ? nullptr : first}),
                  c.bits)
            << c.op;
    }
}

TEST_F(ReloadPass, FiltersAndTheCountSettingDecideWhatIsLeft)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* sub = group(QStringLiteral("Sub"), folder);
    KRecord* d = doc(QStringLiteral("doc"), folder);
    struct Case {
        int filter;
        bool counts;
        quint32 op;
        bool subChanged;
        unsigned bits;
    };
    // Several rows differ in one condition. Operation 2 with a changed sub-group redraws under
    // filter 0 when counts are shown, and answers 0 when counts are off, when the sub-group is
    // unchanged, or under filter 3. Operation 20 redraws under filter 0 and answers 0 under filter
    // 2.
    const Case cases[] = {
        {0, true, 20, false, KReloadRedraw}, // the record is not loaded: step 8
        {2, true, 20, false, 0},             {3, true, 19, false, KReloadRedraw},
        {3, true, 2, true, 0},
        {0, true, 2, true, KReloadRedraw},   {0, false, 2, true, 0},
        {0, true, 2, false, 0},              {1, true, 27, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << " op " << c.op);
        setPreference(BrowserPreferences::kDisplayNumberOfChildsKey, c.counts);
        ManagerItem item(folder, nullptr, 0);
        item.setWhichChildren(c.filter);
        childTitles(item);
        // The folder itself is dated back, since a later date would rebuild its whole list and
        // hide the bits looked for.
        folder->setModification(0.0);
        sub->setModification(c.subChanged ? item.lastReload() + 10.0 : 0.0);
        // Counts are not known for the sub-group, so it is only looked at
        // as a loaded descendant for the count of children.
        KRecord* stranger = makeRecord(*db);
        EXPECT_EQ(item.reloadDataAfterOperation(c.op, {stranger}), c.bits);
    }
    Q_UNUSED(d);
}

TEST_F(ReloadPass, TagsAndSmartGroupsAnswerForTheirOwnResults)
{
    ManagerItem tags(db->tagsGroup() ? db->tagsGroup() : root, nullptr, 0);
    tags.setWhichChildren(4);
    childTitles(tags);
    EXPECT_EQ(tags.reloadDataAfterOperation(KOperationExcludeFromTagging, {}),
              unsigned(KReloadTree));
    KRecord* plain = doc(QStringLiteral("plain"));
    KRecord* folder = group(QStringLiteral("A tag"));
    EXPECT_EQ(tags.reloadDataAfterOperation(KOperationTags, {plain}),
              plain->canBeTag() ? unsigned(KReloadTree) : 0u);
    ASSERT_TRUE(folder->canBeTag());
    EXPECT_EQ(tags.reloadDataAfterOperation(KOperationTags, {folder}), unsigned(KReloadTree));

    // A smart group's count in a title is forgotten when it may change.
    KRecord* smartRecord = nullptr;
    auto results = smart(QStringLiteral("Recent"), &smartRecord);
    results->results = QList<KRecord*>{plain};
    ManagerItem top(root, nullptr, 0);
    childTitles(top);
    ManagerItem* smartItem = nullptr;
    for (GenericManagerItem* child : top.children())
        if (child->record() == smartRecord) smartItem = static_cast<ManagerItem*>(child);
    ASSERT_TRUE(smartItem);
    // A known count is planted so that its loss can be seen: a comment change leaves the 1, a
    // read-state change sets it to -1, which stands for not known.
    smartItem->setNumberOfResults(1);
    EXPECT_EQ(top.reloadDataAfterOperation(KOperationComment, {}), 0u);
    EXPECT_EQ(smartItem->numberOfResults(), 1);
    EXPECT_EQ(top.reloadDataAfterOperation(KOperationUnread, {}), unsigned(KReloadRedraw))
        << "read-state changes count for titles";
    EXPECT_EQ(smartItem->numberOfResults(), -1);

    // A smart group's list rebuilds when its results can change.
    auto fake = std::make_shared<itemtest::FakeSmartGroup>();
    fake->base = db;
    fake->results = QList<KRecord*>{plain};
    SmartGroupItem list(fake);
    ASSERT_EQ(list.numberOfChildren(), 1);
    list.childAtIndex(0);
    EXPECT_EQ(list.reloadDataAfterOperation(KOperationComment, {}), 0u);
    EXPECT_EQ(list.count(), 1);
    // The same operation answered 0 a moment ago; the flag on the group is the sole difference,
    // and it turns the answer into a rebuild.
    fake->reloads = true;
    EXPECT_EQ(list.reloadDataAfterOperation(KOperationComment, {}), unsigned(KReloadTree));
    EXPECT_EQ(list.count(), 0) << "a virtual root adds no database roots";
}

TEST_F(ReloadPass, ItemsTakenOutWhileDeletionIsDeferredStayUntilTheEnd)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    doc(QStringLiteral("doc"), folder);
    auto item = loadedItem(folder);
    ManagerItem* child = item->childAtIndex(0);
    {
        // Without this object removeAll could free the child at once. The braces end its life, and
        // child must not be read after them.
        GenericManagerItem::DeferredDeletion deferred;
        item->removeAll();
        // Still readable: a view may ask about its old index meanwhile.
        EXPECT_EQ(child->title(), QStringLiteral("doc"));
        EXPECT_EQ(child->parentItem(), nullptr);
    }
    EXPECT_EQ(item->count(), 0);
}

} // namespace

namespace {

using itemtest::ItemTest;

class ChangedChildren : public ItemTest {};

// Changed children are put back alone while the rest stays in order; more
// than a few make a whole sort. Either way the list ends up sorted.
TEST_F(ChangedChildren, AreMovedToTheirPlaceByTheSortMode)
{
    struct Case {
        unsigned mode;
        bool reverse;
        int renamed; // how many children get a new key
    };
    // One to three changes test putting children back alone, nine the whole sort; reverse order
    // and sorting by date run through the same steps.
    const Case cases[] = {{0, false, 1}, {0, false, 3}, {0, true, 2},
                          {0, false, 9}, {4, true, 1},  {4, false, 3}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " reverse " << c.reverse
                                        << " renamed " << c.renamed);
        KRecord* folder = group(QStringLiteral("Folder %1").arg(++n));
        QList<KRecord*> records;
        for (int i = 0; i < 20; ++i) {
            // Two padded digits make text order equal number order, doc 02 before doc 10, and the
            // dates rise by 1 in step with them.
            records << doc(QStringLiteral("doc %1").arg(i, 2, 10, QLatin1Char('0')), folder);
            records.back()->setModification(1000.0 + i);
        }
        ManagerItem item(folder, nullptr, 0);
        item.setSorting(c.mode, c.reverse, false);
        childTitles(item);
        const quint32 op = c.mode == 0 ? KOperationTitle : KOperationDates;
        for (int k = 0; k < c.renamed; ++k) {
            // Since 7 and 20 share no factor, the steps 0, 7, 14, 1 and so on name a different
            // child each time.
            KRecord* changed = records.at((k * 7) % 20);
            // The new dates fall alternately below and above the range 1000 to 1019: k = 0 gives
            // 500, k = 1 gives 1500.5 and k = 2 gives 501, so children move to both ends.
            if (c.mode == 0)
                changed->setTitle(QStringLiteral("doc %1b").arg(19 - k * 5));
            else
                changed->setModification(500.0 + 1000.0 * (k % 2) + k * 0.5);
            EXPECT_EQ(item.reloadDataAfterOperation(op, {changed}), unsigned(KReloadRows));
        }
        QList<ManagerItem*> expected;
        for (GenericManagerItem* child : item.children())
            expected << static_cast<ManagerItem*>(child);
        // A full sort of the same items is the yardstick for the item's own, possibly partial,
        // re-sort.
        ManagerItem::sortArray(expected, c.mode, c.reverse, false);
        EXPECT_EQ(childTitles(item), titlesOf(expected));
        EXPECT_TRUE(item.sortingDone());
    }
}

TEST_F(ChangedChildren, ThatAreRemovedBeforeTheNextAccessAreForgotten)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* a = doc(QStringLiteral("a"), folder);
    doc(QStringLiteral("b"), folder);
    doc(QStringLiteral("c"), folder);
    ManagerItem item(folder, nullptr, 0);
    childTitles(item);
    a->setTitle(QStringLiteral("z"));
    ASSERT_EQ(item.reloadDataAfterOperation(KOperationTitle, {a}), unsigned(KReloadRows));
    // The renamed child is taken out while it still waits for its new place; if it were not
    // forgotten, the next access would put it back or touch an item that is gone.
    ASSERT_TRUE(item.removeRecord(a));
    EXPECT_EQ(childTitles(item), QStringList({"b", "c"}));
}

} // namespace
