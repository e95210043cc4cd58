// FastArray: joins, repeats, sorting by signal.

#include "frameworks/foundation/FastArray.h"
#include "tests/support/TestSupport.h"

#include <vector>

namespace {

struct Item {
    int id;
    float s = 0.0f;
    float signal() const { return s; }
    void setSignal(float v) { s = v; }
};

class KernelFastArray : public ::testing::Test {
protected:
    KernelFastArray()
    {
        for (int i = 0; i < 8; ++i)
            items.push_back(Item{i});
    }
    FastArray<Item> array(std::initializer_list<int> ids)
    {
        FastArray<Item> out(qsizetype(ids.size()));
        for (int id : ids)
            out.addObject(&items[size_t(id)]);
        return out;
    }
    static std::vector<int> ids(const FastArray<Item>& a)
    {
        std::vector<int> out;
        for (Item* i : a)
            out.push_back(i->id);
        return out;
    }
    std::vector<Item> items;
};

TEST_F(KernelFastArray, JoinNeuronsKeepsFirstOccurrencesInOrder)
{
    FastArray<Item> a = array({3, 1, 3, 2, 1, 5});
    a.joinNeurons();
    EXPECT_EQ(ids(a), (std::vector<int>{3, 1, 2, 5}));
    FastArray<Item> empty;
    empty.joinNeurons();
    EXPECT_EQ(empty.count(), 0);
}

TEST_F(KernelFastArray, Joins)
{
    struct Case {
        std::initializer_list<int> a, b;
        int op;
        bool negate;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{1, 2, 3}, {3, 4, 1}, FastArray<Item>::OrOperator, false, {1, 2, 3, 4}},
        {{1, 2, 3}, {3, 4, 1}, FastArray<Item>::AndOperator, false, {1, 3}},
        {{1, 2, 3}, {3, 4, 1}, FastArray<Item>::AndOperator, true, {2}},
        {{1, 1, 2}, {2, 2}, FastArray<Item>::OrOperator, false, {1, 2}},
        {{1, 2}, {}, FastArray<Item>::AndOperator, false, {}},
        {{}, {4, 4, 5}, FastArray<Item>::OrOperator, false, {4, 5}},
    };
    for (const Case& c : cases) {
        FastArray<Item> a = array(c.a);
        a.joinWithNeuronArray(array(c.b), c.op, c.negate);
        EXPECT_EQ(ids(a), c.expected);
    }
    FastArray<Item> u = array({5, 6});
    u.joinWithNeuronArray(array({6, 7}));
    EXPECT_EQ(ids(u), (std::vector<int>{5, 6, 7}));
    FastArray<Item> any = array({5, 6});
    any.joinWithNeuronArray(array({6, 7}), true);
    EXPECT_EQ(ids(any), (std::vector<int>{5, 6, 7}));
    FastArray<Item> all = array({5, 6});
    all.joinWithNeuronArray(array({6, 7}), false);
    EXPECT_EQ(ids(all), (std::vector<int>{6}));
    FastArray<Item> self = array({1, 2, 1});
    self.joinWithNeuronArray(self, false);
    EXPECT_EQ(ids(self), (std::vector<int>{1, 2}));

    zarotest::LogCapture log;
    FastArray<Item> bad = array({1, 2});
    bad.joinWithNeuronArray(array({2}), 7, false);
    bad.joinWithNeuronArray(array({2}), FastArray<Item>::OrOperator, true);
    EXPECT_EQ(ids(bad), (std::vector<int>{1, 2}));
    EXPECT_EQ(log.count(), 2);
}

TEST_F(KernelFastArray, AddAndIndex)
{
    FastArray<Item> a = array({1, 2});
    a.addObjectsFromArray(array({3}));
    a.addObjectsFromArray(a);
    EXPECT_EQ(ids(a), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(a.count(), 6);
    EXPECT_EQ(a.objects()[2], &items[3]);
    EXPECT_EQ(a.indexOfObject(&items[3]), 2);
    EXPECT_EQ(a.removeObject(&items[1]), 2);
    EXPECT_EQ(ids(a), (std::vector<int>{2, 3, 2, 3}));
    zarotest::LogCapture log;
    EXPECT_EQ(a.objectAtIndex(4), nullptr);
    EXPECT_EQ(a[-1], nullptr);
    EXPECT_FALSE(a.removeObjectAtIndex(9));
    EXPECT_EQ(log.count(), 3);
}

TEST_F(KernelFastArray, SortingByFunctionIsStable)
{
    FastArray<Item> a = array({4, 1, 5, 2, 7});
    int mod = 2;
    a.sortUsingFunction(
        [](Item* x, Item* y, void* ctx) {
            const int m = *static_cast<int*>(ctx);
            return (x->id % m) - (y->id % m);
        },
        &mod);
    EXPECT_EQ(ids(a), (std::vector<int>{4, 2, 1, 5, 7}));
}

TEST_F(KernelFastArray, StimulatedNeuronsSortAndNormalise)
{
    items[1].s = 2.0f;
    items[2].s = 8.0f;
    items[3].s = 4.0f;
    items[4].s = 4.0f;
    FastArray<Item> a = array({1, 3, 2, 4});
    a.sortStimulatedNeuronsDescending();
    EXPECT_EQ(ids(a), (std::vector<int>{2, 3, 4, 1}));
    a.normalizeSortedStimulatedNeurons();
    EXPECT_FLOAT_EQ(items[2].s, 1.0f);
    EXPECT_FLOAT_EQ(items[3].s, 0.5f);
    EXPECT_FLOAT_EQ(items[1].s, 0.25f);

    items[5].s = 0.0f;
    FastArray<Item> zero = array({5});
    zero.normalizeSortedStimulatedNeurons();
    EXPECT_FLOAT_EQ(items[5].s, 0.0f);
}

} // namespace
