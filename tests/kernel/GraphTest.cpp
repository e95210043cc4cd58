// The node graph in memory: tables and rows, parents and counts, walks,
// destroying and copying rows, atoms, IDs.

#include "tests/kernel/KernelTestSupport.h"
#include "tests/support/TestSupport.h"

#include "platform/Base.h"

#include <algorithm>
#include <random>

using namespace kernel;
using namespace kerneltest;

namespace {

// Checks the in-memory node graph from both sides. Tests build small graphs with makeRecord,
// makeGroup and childTable, change them through rows, links or destroy calls, and then compare
// what the container lists with what the contained node reports as its parents and counts. The
// fixture opens a brain for each test and keeps net 0 at hand as the net for rows and tables,
// while the atoms come from the other nets. Later tests widen this to long parent lists checked
// against a plain model, ID lookup, sharing of atoms, flags, and a net that stands without a
// brain.
class KernelGraph : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the brain opens and torn down after it closes, so the
        // brain's file is only in use within the base's lifetime.
        ScratchDirTest::SetUp();
        // Starts at -1 so that a failure message can tell an error code that was written from one
        // that was not.
        int error = -1;
        brain = openBrain(path("Graph.zrBase2"), &error);
        // A fatal failure here leaves SetUp at once, so records stays null; the test body is then
        // not run, but TearDown is, and resetting an empty pointer does nothing.
        ASSERT_TRUE(brain) << error;
        records = brain->neuralNetAtIndex(0);
    }
    void TearDown() override
    {
        // The brain has to go first, while the base fixture still stands.
        brain.reset();
        ScratchDirTest::TearDown();
    }

    // Turns nodes into their titles, in order and with repeats, so one comparison covers
    // membership, position and number of instances. Each node passes through record(), so the list
    // may hold test records only.
    QStringList titles(const QList<Node*>& nodes) const
    {
        QStringList out;
        for (Node* n : nodes)
            out << record(n)->title;
        return out;
    }
    QStringList titles(const NodeArray& nodes) const
    {
        QStringList out;
        for (Node* n : nodes)
            out << record(n)->title;
        return out;
    }

    std::unique_ptr<Brain> brain;
    // Points into the brain without owning it, and so is valid only while the brain is open.
    Net* records = nullptr;
};

// A row keeps one parent entry per table, and the entry's count says how many times the table
// holds it. Here b ends with two entries, counted 2 and 1, which makes three parent links.
TEST_F(KernelGraph, AddRowGivesParentEntriesWithInstanceCounts)
{
    TestRecord* a = makeGroup(*brain, "A");
    TestRecord* b = makeRecord(*brain, "B");
    Table* t = childTable(a);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->firstParent(), a);
    EXPECT_EQ(t->nameOfTable(), QStringLiteral("Group"));

    ASSERT_TRUE(t->addRow(b));
    ASSERT_EQ(b->parents().size(), 1);
    EXPECT_EQ(b->parents().first().neuron(), t);
    EXPECT_EQ(b->parents().first().count(), 1u);
    EXPECT_EQ(b->firstTable(), t);
    EXPECT_EQ(b->firstTableParent(), a);

    // The second instance gives the table a second row but raises the count of b's existing entry
    // instead of adding another one.
    ASSERT_TRUE(t->addRow(b));
    EXPECT_EQ(b->parents().size(), 1);
    EXPECT_EQ(b->parentCount(t), 2u);
    EXPECT_EQ(b->numberOfParentLinks(), 2u);
    EXPECT_EQ(t->numberOfRows(), 2u);

    // A second table adds a second parent entry, in the order of arrival.
    TestRecord* c = makeGroup(*brain, "C");
    ASSERT_TRUE(childTable(c)->addRow(b));
    ASSERT_EQ(b->tables().size(), 2);
    EXPECT_EQ(b->tables()[1], childTable(c));
    // tables() names the tables themselves; tableParents() goes one step further and names the
    // records that own them, in the same order.
    const NodeArray owners = b->tableParents();
    ASSERT_EQ(owners.count(), 2);
    EXPECT_EQ(owners[0], a);
    EXPECT_EQ(owners[1], c);
    EXPECT_EQ(b->numberOfParentLinks(), 3u);
}

TEST_F(KernelGraph, HandedOutListsAreCopies)
{
    TestRecord* a = makeGroup(*brain, "A");
    TestRecord* b = makeRecord(*brain, "B");
    childTable(a)->addRow(b);

    // Each list is emptied only in the test's hands. The graph must still report one parent for b,
    // one row in the table and one link for a, which is the link to its child table.
    QList<Synapse> parents = b->parents();
    parents.clear();
    NodeArray fast = b->fastParents();
    fast.removeAllObjects();
    QList<Node*> rows = childTable(a)->rows();
    rows.clear();
    QList<Synapse> links = a->linkedNodes();
    links.clear();

    EXPECT_EQ(b->numberOfParents(), 1);
    EXPECT_EQ(childTable(a)->numberOfRows(), 1u);
    EXPECT_EQ(a->numberOfLinks(), 1);
}

TEST_F(KernelGraph, InsertAndRemoveByPosition)
{
    TestRecord* g = makeGroup(*brain, "G");
    Table* t = childTable(g);
    TestRecord* x = makeRecord(*brain, "x");
    TestRecord* y = makeRecord(*brain, "y");
    TestRecord* z = makeRecord(*brain, "z");
    TestRecord* w = makeRecord(*brain, "w");
    t->addRow(x);
    t->addRow(y);
    t->addRow(z);

    // Position 0 pushes the existing rows back by one.
    ASSERT_TRUE(t->insertRow(w, 0));
    EXPECT_EQ(titles(t->rows()), QStringList({"w", "x", "y", "z"}));
    // The table has four rows, so 99 becomes index 4. Now w stands at 0 and at 4, and
    // positionOfRow reports the first of them.
    ASSERT_TRUE(t->insertRow(w, 99)); // past the end appends
    EXPECT_EQ(titles(t->rows()), QStringList({"w", "x", "y", "z", "w"}));
    EXPECT_EQ(t->positionOfRow(w), 0);
    EXPECT_EQ(t->positionOfRow(g), kNotFound);

    // With false the instance at the end stays, so w keeps its parent entry with a count of 1
    // instead of 2.
    ASSERT_TRUE(t->removeRowAtPos(0, false)); // only that position
    EXPECT_EQ(titles(t->rows()), QStringList({"x", "y", "z", "w"}));
    EXPECT_EQ(w->parentCount(t), 1u);

    // The rows are now x, w, y, z, w. Removing position 1 with true takes the w at 1 and also the
    // one at 4, and with the last instance the parent entry goes too.
    t->insertRow(w, 1);
    ASSERT_TRUE(t->removeRowAtPos(1, true)); // every instance
    EXPECT_EQ(titles(t->rows()), QStringList({"x", "y", "z"}));
    EXPECT_EQ(w->numberOfParents(), 0);
    EXPECT_EQ(w->firstTable(), nullptr);

    zarotest::LogCapture log;
    // Three rows are left, at positions 0 to 2. Unlike insertRow, removal does not bring a
    // position past the end into range: it refuses, logs and changes nothing.
    EXPECT_FALSE(t->removeRowAtPos(3, false));
    EXPECT_TRUE(log.contains("removeRowAtPos: Invalid argument"));
    EXPECT_EQ(t->numberOfRows(), 3u);
}

TEST_F(KernelGraph, RowsMustBeLiveRowsOfTheTablesNet)
{
    TestRecord* g = makeGroup(*brain, "G");
    Table* t = childTable(g);
    // An atom from net 1 and a table from net 0 are both live nodes, yet neither is accepted as a
    // row.
    Node* atom = brain->neuralNetAtIndex(1)->createNeuronWithString("title");
    Table* other = records->createFreeTableWithName("Group");
    zarotest::LogCapture log;
    EXPECT_FALSE(t->addRow(nullptr));
    EXPECT_EQ(log.count(), 0); // the null object is refused silently
    EXPECT_FALSE(t->addRow(atom));
    EXPECT_FALSE(t->addRow(other));
    EXPECT_EQ(t->numberOfRows(), 0u);
    // One message for the atom and one for the table.
    EXPECT_EQ(log.count(), 2);
}

TEST_F(KernelGraph, RecursiveWalksMeetAReplicantOncePerInstance)
{
    // A{B{C, D}, C}
    TestRecord* a = makeGroup(*brain, "A");
    TestRecord* b = makeGroup(*brain, "B");
    TestRecord* c = makeRecord(*brain, "C");
    TestRecord* d = makeRecord(*brain, "D");
    childTable(a)->addRow(b);
    childTable(b)->addRow(c);
    childTable(b)->addRow(d);
    childTable(a)->addRow(c);

    Table* t = childTable(a);
    // The walk goes depth first and lists a row before the rows beneath it: B, then B's C and D,
    // then A's own C. That makes four, with C met twice; A itself is not counted.
    EXPECT_EQ(t->numberOfRecursiveRowsUsingTableFlags(), 4u);
    EXPECT_EQ(titles(t->fastRecursiveRowsUsingTableFlags()), QStringList({"B", "C", "D", "C"}));

    // The handler gets a plain node and a context pointer; its answer decides whether the row
    // counts. C is met twice, so the count is 2.
    auto isC = [](Node* n, void*) { return record(n)->title == QLatin1String("C"); };
    EXPECT_EQ(t->numberOfRecursiveRowsUsingTableFlagsAndHandler(isC, nullptr), 2u);
    EXPECT_TRUE(t->hasRecursiveRowUsingTableFlagsAndHandler(isC, nullptr));
    auto isE = [](Node* n, void*) { return record(n)->title == QLatin1String("E"); };
    EXPECT_FALSE(t->hasRecursiveRowUsingTableFlagsAndHandler(isE, nullptr));

    // The handler sees the context (a sum over the walk, as deep sizes do).
    quint32 sum = 0;
    // Returning false for each row counts nothing, but the handler still runs for all four; their
    // one-letter titles add up to 4.
    t->numberOfRecursiveRowsUsingTableFlagsAndHandler(
        [](Node* n, void* ctx) {
            *static_cast<quint32*>(ctx) += quint32(record(n)->title.size());
            return false;
        },
        &sum);
    EXPECT_EQ(sum, 4u);

    NodeArray array;
    // The array already holds A, which shows that the walk appends behind existing content and
    // does not replace it.
    array.addObject(a);
    EXPECT_TRUE(t->addRecursiveRowsUsingTableFlagsToFastArray(array));
    EXPECT_EQ(titles(array), QStringList({"A", "B", "C", "D", "C"}));
    NodeArray none;
    // With no rows to add the call answers false.
    EXPECT_FALSE(
        childTable(makeGroup(*brain, "Empty"))->addRecursiveRowsUsingTableFlagsToFastArray(none));
}

TEST_F(KernelGraph, AWalkNeverLoopsThroughACycle)
{
    TestRecord* a = makeGroup(*brain, "A");
    TestRecord* b = makeGroup(*brain, "B");
    childTable(a)->addRow(b);
    childTable(b)->addRow(a); // damage the tree: A inside its own child

    zarotest::LogCapture log;
    // A turns up as a row of B and is listed, but its table is already being walked, so the walk
    // does not go down into it a second time and logs that instead.
    EXPECT_EQ(titles(childTable(a)->fastRecursiveRowsUsingTableFlags()), QStringList({"B", "A"}));
    EXPECT_TRUE(log.contains("is not entered again"));
}

TEST_F(KernelGraph, DestroyedRowIsATombstone)
{
    TestRecord* g = makeGroup(*brain, "G");
    TestRecord* r = makeRecord(*brain, "R");
    TestRecord* s = makeRecord(*brain, "S");
    Node* title = brain->neuralNetAtIndex(1)->createNeuronWithString("R");
    // Gives the title one link, so that its fall to zero after the row's destruction shows that
    // the links were released.
    ASSERT_TRUE(title->connectChildToContainer(r));
    childTable(g)->addRow(r);
    childTable(g)->addRow(s);
    // The second instance of r, on the other side of s, checks that destruction takes the row out
    // of every position.
    childTable(g)->addRow(r);
    const quint32 id = r->ID();

    // The node leaves the ID lookup, its tables, its links and the type walk, but the object stays
    // in memory: r can still be read through the old pointer below.
    ASSERT_TRUE(r->destroyRow());
    EXPECT_TRUE(r->isObsoleteContainer());
    EXPECT_FALSE(r->isRecord());
    EXPECT_EQ(r->title, QStringLiteral("R")); // still readable
    EXPECT_EQ(records->rowWithID(id), nullptr);
    EXPECT_EQ(titles(childTable(g)->rows()), QStringList({"S"}));
    EXPECT_EQ(title->count(), 0u);
    EXPECT_EQ(r->numberOfLinks(), 0);

    QStringList walked;
    for (Node* n = brain->firstNeuronOfType(RowType); n; n = n->nextNeuron())
        walked << record(n)->title;
    EXPECT_EQ(walked, QStringList({"G", "S"}));
    EXPECT_EQ(brain->numberOfAtomicsOfType(RowType), 2u);

    // A destroyed row cannot be destroyed again, nor put back into a table.
    EXPECT_FALSE(r->destroyRow());
    EXPECT_FALSE(childTable(g)->addRow(r));
}

TEST_F(KernelGraph, DestroyingARowTakesItsChildTableAlong)
{
    TestRecord* g = makeGroup(*brain, "G");
    TestRecord* child = makeRecord(*brain, "child");
    Table* t = childTable(g);
    t->addRow(child);
    // The child table goes with its owner, but the rows in it are only released: child loses its
    // parent and lives on.
    ASSERT_TRUE(g->destroyRow());
    EXPECT_TRUE(t->isObsoleteContainer());
    EXPECT_EQ(child->numberOfParents(), 0);
    EXPECT_FALSE(child->isObsoleteContainer());
}

TEST_F(KernelGraph, DestroyTableLeavesItsRows)
{
    TestRecord* g = makeGroup(*brain, "G");
    TestRecord* r = makeRecord(*brain, "r");
    Table* t = childTable(g);
    t->addRow(r);
    t->addRow(r);
    // The table held r twice, so both parent links must go. The owner g stays and loses its link
    // to the table, which is why childTable(g) then finds nothing.
    ASSERT_TRUE(t->destroyTable());
    EXPECT_TRUE(t->isObsoleteContainer());
    EXPECT_EQ(r->numberOfParentLinks(), 0u);
    EXPECT_EQ(childTable(g), nullptr);
    EXPECT_EQ(g->numberOfLinks(), 0);
    EXPECT_FALSE(r->isObsoleteContainer());
}

TEST_F(KernelGraph, AWalkGoesOnFromTheNodeItDestroyed)
{
    QList<TestRecord*> rows;
    for (const char* t : {"a", "b", "c", "d"})
        rows << makeRecord(*brain, t);
    QStringList seen;
    // The loop asks for nextNeuron() after the body may have destroyed n, so a destroyed node must
    // still lead on to its successor.
    for (Node* n = brain->firstNeuronOfType(RowType); n; n = n->nextNeuron()) {
        seen << record(n)->title;
        // Two neighbours are destroyed in turn, so the walk has to get from b to c and from c to
        // d, each time starting at a destroyed node.
        if (record(n)->title == QLatin1String("b") || record(n)->title == QLatin1String("c"))
            static_cast<TreeNode*>(n)->destroyRow();
    }
    EXPECT_EQ(seen, QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(brain->numberOfAtomicsOfType(RowType), 2u);
}

TEST_F(KernelGraph, WalksGoOverEveryNetInOrder)
{
    Node* t1 = brain->neuralNetAtIndex(1)->createNeuronWithString("one");
    Node* t2 = brain->neuralNetAtIndex(1)->createNeuronWithString("two");
    Node* u = brain->neuralNetAtIndex(2)->createNeuronWithString("http://x");
    Node* b = brain->neuralNetAtIndex(8)->createNeuronWithData("bytes");
    QList<Node*> atoms;
    // nextNeuron() carries on from the last atom of one net to the first of a later one, passing
    // over the nets without atoms in between; within net 1 the order of creation holds.
    for (Node* n = brain->firstNeuronOfType(AtomType); n; n = n->nextNeuron())
        atoms << n;
    EXPECT_EQ(atoms, QList<Node*>({t1, t2, u, b}));
    EXPECT_EQ(brain->numberOfAtomicsOfType(AtomType), 4u);
    EXPECT_EQ(brain->numberOfAtomicsOfType(TableType), 0u);
}

TEST_F(KernelGraph, LinksKeepCountsOnBothSides)
{
    TestRecord* r = makeRecord(*brain, "r");
    Node* w = brain->neuralNetAtIndex(5)->createNeuronWithString("word");
    ASSERT_TRUE(w->connectChildToContainer(r));
    // The first call adds one link by default and this one adds two, all in the same entry: 1 + 2
    // = 3 on both sides.
    ASSERT_TRUE(w->connectChildToContainer(r, 2));
    EXPECT_EQ(r->numberOfLinks(), 1);
    EXPECT_EQ(r->linkAt(0).count(), 3u);
    EXPECT_EQ(w->count(), 3u);
    EXPECT_EQ(w->firstParent(), r);
    EXPECT_EQ(w->netID(), 5u);

    // On the row's side the appended link is an entry of its own, so linkCount has to sum 3 + 1.
    // On the atom's side the two entries still make one parent, with a count of 4.
    ASSERT_TRUE(r->appendLink(w, 1)); // an ordered run keeps a separate entry
    EXPECT_EQ(r->numberOfLinks(), 2);
    EXPECT_EQ(r->linkCount(w), 4u);
    EXPECT_EQ(w->count(), 4u);
    EXPECT_EQ(w->numberOfParents(), 1);

    ASSERT_TRUE(w->removeChildOfContainer(r, false)); // one link
    EXPECT_EQ(w->count(), 3u);
    // Takes the remaining three links, whichever entries they stand in. The next call finds
    // nothing to remove and answers false.
    ASSERT_TRUE(w->removeChildOfContainer(r, true)); // all of them
    EXPECT_EQ(w->count(), 0u);
    EXPECT_EQ(r->numberOfLinks(), 0);
    EXPECT_FALSE(w->removeChildOfContainer(r, true));
}

TEST_F(KernelGraph, ManyParentsKeepTheirOrderAndCounts)
{
    Node* shared = brain->neuralNetAtIndex(3)->createNeuronWithString("shared path");
    QList<TestRecord*> rows;
    for (int i = 0; i < 60; ++i) {
        rows << makeRecord(*brain, QString::number(i));
        // The counts run 1, 2, 3, 1, 2, 3 along the rows, so a count that slipped to a
        // neighbouring entry would show.
        ASSERT_TRUE(shared->connectChildToContainer(rows.last(), quint16(1 + i % 3)));
    }
    // Take the first ten and every third of the rest away, one link at a time.
    QList<TestRecord*> expected;
    quint32 total = 0;
    for (int i = 0; i < 60; ++i) {
        if (i < 10 || i % 3 == 0) {
            // Each call takes one link and answers true until none is left, so the empty loop
            // drains the entry however large its count was.
            while (shared->removeChildOfContainer(rows[i], false)) {
            }
        } else {
            expected << rows[i];
            total += quint32(1 + i % 3);
        }
    }
    // This row lost its entry above, so it returns behind the others and not at its old place. The
    // kept rows number 34, with 17 × 2 + 17 × 3 = 85 links; with this one there are 35 parents and
    // 90 links.
    rows[0]->appendLink(shared, 5); // back, at the end
    expected << rows[0];
    total += 5;

    const QList<Synapse> parents = shared->parents();
    ASSERT_EQ(parents.size(), expected.size());
    for (qsizetype i = 0; i < parents.size(); ++i) {
        EXPECT_EQ(parents[i].neuron(), expected[i]) << i;
        // The count kept by the atom must match the sum of the row's own links to it.
        EXPECT_EQ(shared->parentCount(expected[i]), expected[i]->linkCount(shared)) << i;
    }
    // Rows 0 to 9 were removed, and 10 is not a multiple of 3, so row 10 is the oldest parent
    // left.
    EXPECT_EQ(shared->firstParent(), rows[10]);
    EXPECT_EQ(shared->numberOfParents(), expected.size());
    EXPECT_EQ(shared->count(), total);
    EXPECT_EQ(shared->parentCount(rows[3]), 0u);
    EXPECT_EQ(shared->fastParents().count(), expected.size());
}

// A parent list grows from its single entry into a list (and an index past
// 16), and shrinks back when its holes are closed up; through every step it
// keeps its entries, their order and counts.
TEST_F(KernelGraph, ParentListsGrowAndShrinkWithoutLosingEntries)
{
    // The lengths cover the single entry, very short lists, both sides of 16, and one well beyond
    // it.
    for (const int n : {1, 2, 3, 16, 17, 40}) {
        SCOPED_TRACE(n);
        // Atoms are shared by value, so each length needs its own string; otherwise the parents
        // left by the previous round would still be there.
        Node* shared =
            brain->neuralNetAtIndex(3)->createNeuronWithString(QStringLiteral("p%1").arg(n));
        QList<TestRecord*> rows;
        for (int i = 0; i < n; ++i) {
            rows << makeRecord(*brain, QString::number(i));
            ASSERT_TRUE(shared->connectChildToContainer(rows.last(), quint16(1 + i % 2)));
            ASSERT_EQ(shared->firstParent(), rows.first());
            ASSERT_EQ(shared->parentCount(rows.last()), quint32(1 + i % 2));
        }
        ASSERT_EQ(shared->numberOfParents(), n);
        // All but the last go, the first ones first.
        for (int i = 0; i + 1 < n; ++i) {
            // Removing from the front leaves holes before the remaining entries, and firstParent
            // must step over them to the next row each time.
            ASSERT_TRUE(shared->removeChildOfContainer(rows[i], true));
            ASSERT_EQ(shared->firstParent(), rows[i + 1]);
        }
        const QList<Synapse> left = shared->parents();
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(left[0].neuron(), rows.last());
        // The last row was linked with i = n - 1: for n = 2 its count is 2, for n = 3 it is 1.
        EXPECT_EQ(left[0].count(), quint32(1 + (n - 1) % 2));
        for (int i = 0; i + 1 < n; ++i)
            EXPECT_EQ(shared->parentCount(rows[i]), 0u);
        // And the list grows again behind the one that stayed.
        TestRecord* again = makeRecord(*brain, "again");
        TestRecord* last = makeRecord(*brain, "last");
        ASSERT_TRUE(shared->connectChildToContainer(again, 3));
        ASSERT_TRUE(shared->connectChildToContainer(last));
        const QList<Synapse> grown = shared->parents();
        ASSERT_EQ(grown.size(), 3);
        EXPECT_EQ(grown[0].neuron(), rows.last());
        EXPECT_EQ(grown[1].neuron(), again);
        EXPECT_EQ(grown[1].count(), 3u);
        EXPECT_EQ(grown[2].neuron(), last);
        // The survivor's count plus 3 for again and the default 1 for last; for n = 2 that is 2 +
        // 4 = 6.
        EXPECT_EQ(shared->count(), quint32(1 + (n - 1) % 2) + 4u);
    }
}

// A parent entry keeps its node and count in one word: the largest count
// (65535 links from one node) beside small ones, in place and on the heap.
TEST_F(KernelGraph, ParentEntriesKeepTheWholeRangeOfCounts)
{
    for (const int n : {1, 2, 3, 5}) {
        SCOPED_TRACE(n);
        Node* shared =
            brain->neuralNetAtIndex(3)->createNeuronWithString(QStringLiteral("c%1").arg(n));
        QList<TestRecord*> rows;
        for (int i = 0; i < n; ++i) {
            rows << makeRecord(*brain, QString::number(i));
            // Even positions get the largest count and odd ones the smallest, so an overflow into
            // the neighbouring entry would be seen.
            const quint16 count = i % 2 ? 1 : 0xFFFF;
            ASSERT_TRUE(shared->connectChildToContainer(rows.last(), count));
        }
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(shared->parentCount(rows[i]), i % 2 ? 1u : 0xFFFFu) << i;
            EXPECT_EQ(shared->parents()[i].neuron(), rows[i]) << i;
        }
        // The full entry takes no more.
        EXPECT_FALSE(shared->connectChildToContainer(rows[0], 1));
        EXPECT_EQ(shared->parentCount(rows[0]), 0xFFFFu);
        ASSERT_TRUE(shared->removeChildOfContainer(rows[0], true));
        EXPECT_EQ(shared->parentCount(rows[0]), 0u);
        // With a single entry the list is now empty and there is no first parent.
        EXPECT_EQ(shared->firstParent(), n > 1 ? rows[1] : nullptr);
    }
}

// A long parent list is kept packed; whatever is done to it (entries added
// in any order of addresses, counts grown and shrunk across the lengths a
// count takes packed, entries taken away and their holes closed up, the
// index made and made again) it answers as a list of entries in their order.
TEST_F(KernelGraph, PackedParentListsAnswerAsTheirEntries)
{
    std::vector<TestRecord*> nodes;
    for (int i = 0; i < 300; ++i)
        nodes.push_back(makeRecord(*brain, QString::number(i)));
    // A fixed seed starts the generator in the same state on each run, so the step number in a
    // failure message can be used to find the failing operation again.
    std::mt19937 random(20261228);
    std::shuffle(nodes.begin(), nodes.end(), random);
    ParentList list;
    // The reference to compare with: plain pairs of node and count in the order the entries were
    // added.
    std::vector<std::pair<Node*, quint32>> model;
    auto at = [&](Node* node) {
        return std::find_if(model.begin(), model.end(),
                            [&](const auto& entry) { return entry.first == node; });
    };
    // Compares size, first entry, and every node and count in order. The bound inside the loop
    // stops the comparison before it would read past the model when the list yields too many
    // entries.
    auto check = [&](int step) {
        ASSERT_EQ(list.size(), qsizetype(model.size())) << step;
        qsizetype k = 0;
        for (const Synapse& entry : list) {
            ASSERT_LT(size_t(k), model.size()) << step;
            ASSERT_EQ(entry.neuron(), model[size_t(k)].first) << step << " at " << k;
            ASSERT_EQ(entry.count(), model[size_t(k)].second) << step << " at " << k;
            ++k;
        }
        ASSERT_EQ(size_t(k), model.size()) << step;
        ASSERT_EQ(list.first(), model.empty() ? nullptr : model.front().first) << step;
    };
    // Includes the values on both sides of 2^7 and 2^14 and the largest count, so that adding and
    // removing keep crossing those limits.
    const quint32 counts[] = {1, 2, 127, 128, 16383, 16384, 65535};
    Node* appendable = nullptr; // the entry added last, when none went since
    for (int step = 0; step < 6000; ++step) {
        Node* node = nodes[random() % nodes.size()];
        const quint32 count = counts[random() % std::size(counts)];
        // Looked up before the list is changed, and used only until the model itself grows or
        // shrinks, since that can invalidate the iterator.
        auto entry = at(node);
        switch (random() % 5) {
        case 0:
        case 1: {
            // add() finds an existing entry by itself and answers by how much the count really
            // grew. An entry of 16384 given 65535 more stops at 65535, so the answer is 49151.
            const quint32 grew = list.add(node, count);
            if (entry == model.end()) {
                model.emplace_back(node, count);
                appendable = node;
                ASSERT_EQ(grew, count);
            } else {
                const quint32 now = std::min<quint32>(entry->second + count, 0xFFFF);
                ASSERT_EQ(grew, now - entry->second);
                entry->second = now;
            }
            break;
        }
        case 2: {
            // Appending to the entry added last (none taken away since), or
            // as a new one.
            Node* which = appendable && random() % 2 ? appendable : node;
            auto e = at(which);
            // append() is only tried with a node that is not in the list or with the entry added
            // last; any other node already present is left out of this step.
            if (e != model.end() && which != appendable) break;
            list.append(which, count);
            if (e == model.end())
                model.emplace_back(which, count);
            else
                e->second = std::min<quint32>(e->second + count, 0xFFFF);
            appendable = which;
            break;
        }
        default: {
            const quint32 taken = list.remove(node, count);
            // Taking anything away, even just a part of another entry's count, ends the right to
            // append to the last entry.
            if (taken) appendable = nullptr;
            if (entry == model.end()) {
                ASSERT_EQ(taken, 0u);
                break;
            }
            // remove() answers what it really took: from an entry of 127 asked for 128 it takes
            // 127, and the entry goes. From 128 asked for 127 it leaves 1, and the entry keeps its
            // place.
            ASSERT_EQ(taken, std::min(count, entry->second));
            entry->second -= taken;
            if (!entry->second) model.erase(entry);
        }
        }
        if (step % 1 == 0 || step < 50) check(step);
        if (node && step % 13 == 0) {
            // Looked up afresh, because the step may have added to the model or erased from it.
            auto e = at(node);
            ASSERT_EQ(list.countOf(node), e == model.end() ? 0u : e->second) << step;
        }
    }
    check(-1);
    const QList<Synapse> copy = list.toList();
    ASSERT_EQ(copy.size(), qsizetype(model.size()));
    // Giving up spare room must not change any answer, so the whole list is compared again.
    list.shrinkToFit();
    check(-2);
    list.clear();
    model.clear();
    check(-3);
}

TEST_F(KernelGraph, LinkRefusals)
{
    TestRecord* r = makeRecord(*brain, "r");
    TestRecord* g = makeGroup(*brain, "g");
    Table* owned = childTable(g);
    // A second brain supplies a node that is live but belongs elsewhere, and linking across brains
    // is refused.
    auto other = openBrain(path("Other.zrBase2"));
    ASSERT_TRUE(other);
    Node* foreign = other->neuralNetAtIndex(1)->createNeuronWithString("x");

    zarotest::LogCapture log;
    EXPECT_FALSE(owned->connectChildToContainer(r)); // a table has one owner
    EXPECT_TRUE(log.contains("already belongs to"));
    EXPECT_FALSE(foreign->connectChildToContainer(r));
    // Neither a link to itself nor one to nothing is accepted, and after all the refusals the row
    // must have no link at all.
    EXPECT_FALSE(r->appendLink(r, 1));
    EXPECT_FALSE(r->appendLink(nullptr, 1));
    EXPECT_EQ(r->numberOfLinks(), 0);

    Node* w = brain->neuralNetAtIndex(1)->createNeuronWithString("w");
    // 65535 is the most links one node can have to another; one more is refused and leaves the
    // count as it was.
    ASSERT_TRUE(w->connectChildToContainer(r, 65535));
    EXPECT_FALSE(w->connectChildToContainer(r, 1));
    EXPECT_TRUE(log.contains("too many links"));
    EXPECT_EQ(w->count(), 65535u);
}

TEST_F(KernelGraph, CreateRowLinksItsNodesAndLooksUp)
{
    Node* title = brain->neuralNetAtIndex(1)->createNeuronWithString("Title");
    Node* url = brain->neuralNetAtIndex(2)->createNeuronWithString("http://a");
    // The title is given twice and becomes one link with a count of 2; the links stand in the
    // order in which the nodes first appear.
    TreeNode* row = records->createRow({title, url, title});
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isRecord());
    EXPECT_TRUE(row->isRow());
    ASSERT_EQ(row->numberOfLinks(), 2);
    EXPECT_EQ(row->linkAt(0).neuron(), title);
    EXPECT_EQ(row->linkAt(0).count(), 2u);
    EXPECT_EQ(row->linkAt(1).neuron(), url);
    EXPECT_EQ(title->count(), 2u);

    // With true as the last argument an existing row with the same links is handed back; with
    // false a new one is made even though its links are equal.
    EXPECT_EQ(records->createRow({title, url, title}, 0, true), row);
    TreeNode* another = records->createRow({title, url, title}, 0, false);
    EXPECT_NE(another, row);
    // A row that merely contains the given node is no match: the links as a whole have to agree.
    EXPECT_EQ(records->createRow({url}, 0, true) == row, false);

    TestRecord* g = makeGroup(*brain, "g");
    zarotest::LogCapture log;
    // A table that already has an owner, or a null among the nodes, refuses the whole row, with
    // one message each.
    EXPECT_EQ(records->createRow({childTable(g)}), nullptr); // owned table
    EXPECT_EQ(records->createRow({title, nullptr}), nullptr);
    EXPECT_EQ(log.count(), 2);
}

TEST_F(KernelGraph, CopyRowSharesFieldsButNotTables)
{
    Node* title = brain->neuralNetAtIndex(1)->createNeuronWithString("T");
    Table* t = records->createFreeTableWithName("Feed");
    TreeNode* row = records->createRow({t, title});
    record(row)->title = "original";
    row->setUserFlags(0x0042);
    // The copy gets a new ID, the user flags and the link to the title, whose count rises from 1
    // to 2. The table stays with the original, as a table can have only one owner, and the copy is
    // in no table yet.
    TreeNode* copy = row->copyRow();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->ID(), row->ID());
    EXPECT_TRUE(copy->isRecord());
    EXPECT_EQ(copy->userFlags(), 0x0042);
    ASSERT_EQ(copy->numberOfLinks(), 1);
    EXPECT_EQ(copy->linkAt(0).neuron(), title);
    EXPECT_EQ(title->count(), 2u);
    EXPECT_EQ(t->firstParent(), row);
    // The program's own fields start from their initial values.
    EXPECT_EQ(record(copy)->title, QString());
    EXPECT_EQ(copy->numberOfParents(), 0);
}

TEST_F(KernelGraph, IDsAreUniqueAndNeverTheReservedOnes)
{
    QSet<quint32> ids;
    for (int i = 0; i < 50; ++i) {
        // Tables and records take turns, so the IDs must be unique across both kinds of node.
        Node* n = i % 2 ? static_cast<Node*>(makeRecord(*brain, QString::number(i)))
                        : records->createFreeTableWithName("Group");
        ASSERT_TRUE(n);
        EXPECT_GE(n->ID(), kFirstID);
        EXPECT_LT(n->ID(), kRootAliasID);
        EXPECT_FALSE(ids.contains(n->ID()));
        ids.insert(n->ID());
    }
    TestRecord* r = makeRecord(*brain, "gone");
    const quint32 gone = r->ID();
    r->destroyRow();
    // The ID of a destroyed row is not handed out again: the next record gets a higher one.
    EXPECT_GT(makeRecord(*brain, "next")->ID(), gone);
    for (quint32 reserved : {0u, 1u, 2u})
        EXPECT_EQ(records->rowWithID(reserved), nullptr);
}

TEST_F(KernelGraph, StringAtomsAreSharedByValue)
{
    Net* titles = brain->neuralNetAtIndex(1);
    titles->setAtomizeCaseInsensitive(true);
    Node* a = titles->createNeuronWithString("Report");
    // In a net that ignores case the second spelling finds the first atom, which keeps the
    // spelling it was made with.
    EXPECT_EQ(titles->createNeuronWithString("report"), a);
    EXPECT_EQ(a->string(), QStringLiteral("Report"));
    // Neither a null nor an empty string makes an atom.
    EXPECT_EQ(titles->createNeuronWithString(QString()), nullptr);
    EXPECT_EQ(titles->createNeuronWithString(QStringLiteral("")), nullptr);

    Net* records0 = brain->neuralNetAtIndex(0);
    records0->setAtomizeCaseInsensitive(false);
    Node* exact = brain->neuralNetAtIndex(5)->createNeuronWithString("Report");
    EXPECT_NE(exact, a); // another net
    brain->neuralNetAtIndex(5)->setAtomizeCaseInsensitive(false);
    // Once this net tells case apart, the other spelling gets an atom of its own.
    EXPECT_NE(brain->neuralNetAtIndex(5)->createNeuronWithString("report"), exact);

    Net* blobs = brain->neuralNetAtIndex(8);
    Node* b = blobs->createNeuronWithData("\x01\x02\x03");
    // Data atoms are shared by their bytes: equal bytes give the same node, and one differing byte
    // gives another.
    EXPECT_EQ(blobs->createNeuronWithData("\x01\x02\x03"), b);
    EXPECT_NE(blobs->createNeuronWithData("\x01\x02\x04"), b);
    EXPECT_EQ(b->data(), QByteArray("\x01\x02\x03"));
    EXPECT_TRUE(b->hasData());
    EXPECT_FALSE(b->hasString());
    EXPECT_EQ(dynamic_cast<TreeNode*>(b), nullptr); // nets 7 and 8 hold plain nodes
}

// The atom index keeps finding every atom while atoms come and go, also
// atoms that share a hash: strings that differ only in case, in a
// case-sensitive net (the hash is over the case-folded string).
TEST_F(KernelGraph, AtomIndexFindsEveryAtomWhileAtomsComeAndGo)
{
    Net* net = brain->neuralNetAtIndex(5);
    net->setAtomizeCaseInsensitive(false);
    QStringList strings;
    for (int i = 0; i < 300; ++i)
        strings << QStringLiteral("word %1").arg(i);
    // The bits of mask choose which of the six letters are upper case; 5, with bits 0 and 2 set,
    // gives "AbCdef". All 64 variants fold to the same string and therefore share one hash.
    for (int mask = 0; mask < 64; ++mask) {
        QString variant = QStringLiteral("abcdef");
        for (int b = 0; b < 6; ++b)
            if (mask & (1 << b)) variant[b] = variant[b].toUpper();
        strings << variant;
    }
    // The link to this record is what keeps an atom through the flush below.
    TestRecord* holder = makeRecord(*brain, "holder");
    QList<Node*> atoms;
    for (const QString& s : std::as_const(strings)) {
        Node* atom = net->createNeuronWithString(s);
        ASSERT_TRUE(atom) << qPrintable(s);
        ASSERT_FALSE(atoms.contains(atom)) << qPrintable(s);
        ASSERT_TRUE(atom->connectChildToContainer(holder));
        atoms << atom;
    }
    // A second request must find the existing atom, also among the 64 that differ only in case.
    for (qsizetype i = 0; i < strings.size(); ++i)
        ASSERT_EQ(net->createNeuronWithString(strings[i]), atoms[i]) << qPrintable(strings[i]);
    // Every third atom loses its link and leaves with the flush.
    for (qsizetype i = 0; i < atoms.size(); i += 3)
        ASSERT_TRUE(atoms[i]->removeChildOfContainer(holder, true));
    ASSERT_TRUE(brain->flushContents());
    // The atoms that stayed first: a dropped one made again may take a
    // slot the index lost.
    for (qsizetype i = 0; i < strings.size(); ++i) {
        if (i % 3) {
            EXPECT_EQ(net->createNeuronWithString(strings[i]), atoms[i]) << qPrintable(strings[i]);
        }
    }
    for (qsizetype i = 0; i < strings.size(); i += 3) {
        SCOPED_TRACE(qPrintable(strings[i]));
        // The dropped atom can still be examined through the old pointer, but the string must now
        // lead to a live atom, and a repeated request to that same one.
        EXPECT_TRUE(atoms[i]->isObsoleteContainer());
        Node* again = net->createNeuronWithString(strings[i]);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->isObsoleteContainer());
        EXPECT_EQ(again->string(), strings[i]);
        EXPECT_EQ(net->createNeuronWithString(strings[i]), again);
    }
    // Asked once more, because remaking the dropped atoms has changed the index, and the survivors
    // must still be found.
    for (qsizetype i = 0; i < strings.size(); ++i) {
        if (i % 3) {
            EXPECT_EQ(net->createNeuronWithString(strings[i]), atoms[i]) << qPrintable(strings[i]);
        }
    }
}

TEST_F(KernelGraph, FlagsAndModifiedMark)
{
    TestRecord* r = makeRecord(*brain, "r");
    // A new record may carry the modified mark; the flush removes it, so the checks below start
    // from an unmarked row.
    ASSERT_TRUE(brain->flushContents());
    EXPECT_FALSE(r->isModified());
    // setFlags takes the modified bit from its caller but ignores the swapped-out bit, which must
    // not be set from outside.
    r->setFlags(r->flags() | kSwappedOutFlag); // the kernel's own bit
    EXPECT_FALSE(r->isSwappedOut());
    r->setFlags(r->flags() | kModifiedFlag);
    EXPECT_TRUE(r->isModified());
    EXPECT_TRUE(brain->hasChanges());
    // Writing the contents takes back both the mark on the row and the brain's own sign of
    // changes.
    ASSERT_TRUE(brain->flushContents());
    EXPECT_FALSE(r->isModified());
    EXPECT_FALSE(brain->hasChanges());
}

TEST_F(KernelGraph, ChildWeight)
{
    TestRecord* r = makeRecord(*brain, "r");
    EXPECT_FLOAT_EQ(r->approximatedGlobalWeightOfChilds(), 1.0f);
    Net* words = brain->neuralNetAtIndex(4);
    // The strings w0 to w99 all differ, so the row gets 100 separate links. The weight is then 10,
    // the square root of 100, while a row without links has 1.
    for (int i = 0; i < 100; ++i)
        words->createNeuronWithString(QStringLiteral("w%1").arg(i))->connectChildToContainer(r);
    EXPECT_FLOAT_EQ(r->approximatedGlobalWeightOfChilds(), 10.0f);
}

TEST(KernelFreeNet, LivesInMemoryOnly)
{
    // This net is built directly and not taken from a brain, so the test does without the fixture.
    // Linking and ID lookup work as usual, but a flush is refused with a message and the atom
    // stays in memory.
    Net net(NetInit{nullptr, 4});
    Node* a = net.createNeuronWithString("alpha");
    TreeNode* row = net.createRow({a});
    ASSERT_TRUE(row);
    EXPECT_EQ(a->firstParent(), row);
    EXPECT_EQ(net.rowWithID(row->ID()), row);
    zarotest::LogCapture log;
    EXPECT_FALSE(net.flushContents(nullptr));
    EXPECT_TRUE(log.contains("no files"));
    EXPECT_FALSE(a->isSwappedOut());
}

} // namespace
