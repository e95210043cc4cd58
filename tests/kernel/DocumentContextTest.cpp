// Contexts of documents: the atoms in document order with their repeats,
// the same document answering the same context, the link limit, and the
// order kept through a flush and a reopen.

#include "tests/kernel/KernelTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kernel;
using namespace kerneltest;

namespace {

class KernelDocumentContexts : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        open();
    }
    void TearDown() override
    {
        brain.reset();
        ScratchDirTest::TearDown();
    }
    void open()
    {
        brain.reset();
        int error = -1;
        brain = openBrain(path("Documents.zrBase2"), &error);
        ASSERT_TRUE(brain) << error;
    }
    Net* net(int i) { return brain->neuralNetAtIndex(i); }
    // "string*count" per entry.
    static QStringList entries(const TreeNode* context)
    {
        QStringList out;
        for (const Synapse& s : context->linkedNodes())
            out << s.neuron()->string() + QStringLiteral("*%1").arg(s.count());
        return out;
    }
    TreeNode* document(const QStringList& words)
    {
        std::vector<Node*> atoms;
        for (const QString& w : words)
            atoms.push_back(net(4)->createNeuronWithString(w));
        return net(4)->createContextWithNeurons(atoms.data(), quint32(atoms.size()));
    }

    std::unique_ptr<Brain> brain;
};

TEST_F(KernelDocumentContexts, KeepTheAtomsInOrderWithTheirRuns)
{
    struct Case {
        const char* name;
        QStringList words;
        QStringList entries;
    };
    const Case cases[] = {
        {"repeat_later_is_its_own_entry", {"a", "b", "a"}, {"a*1", "b*1", "a*1"}},
        {"run_is_one_entry", {"a", "a", "b", "a", "a", "a"}, {"a*2", "b*1", "a*3"}},
        {"single", {"x"}, {"x*1"}},
    };
    for (const Case& c : cases) {
        TreeNode* context = document(c.words);
        ASSERT_TRUE(context) << c.name;
        EXPECT_EQ(context->type(), ContextType) << c.name;
        EXPECT_EQ(entries(context), c.entries) << c.name;
        EXPECT_EQ(document(c.words), context) << c.name;
    }
    // The merging form is another context.
    Node* a = net(4)->createNeuronWithString("a");
    Node* b = net(4)->createNeuronWithString("b");
    EXPECT_NE(net(4)->createContextWithNeurons({a, b, a}), document({"a", "b", "a"}));
    EXPECT_NE(document({"b", "a"}), document({"a", "b"}));
}

TEST_F(KernelDocumentContexts, RefuseWhatCannotBeLinked)
{
    zarotest::LogCapture log;
    EXPECT_EQ(net(4)->createContextWithNeurons(nullptr, 3), nullptr);
    Node* a = net(4)->createNeuronWithString("a");
    Node* withNil[] = {a, nullptr};
    EXPECT_EQ(net(4)->createContextWithNeurons(withNil, 2), nullptr);
    EXPECT_TRUE(log.contains("createContextWithNeurons: Invalid argument 'nil'."));
    Node* table = net(4)->createFreeTableWithName("T");
    Node* withTable[] = {a, table};
    EXPECT_EQ(net(4)->createContextWithNeurons(withTable, 2), nullptr);

    // A node may come more often than one entry counts, in runs or not: a
    // long run goes on in the next entry, and the parent entry stays at the
    // most it counts.
    std::vector<Node*> many;
    Node* b = net(4)->createNeuronWithString("b");
    for (int i = 0; i < 70000; ++i) {
        many.push_back(a);
        if (i % 1000 == 0) many.push_back(b);
    }
    many.insert(many.end(), 70000, b);
    log.clear();
    TreeNode* full = net(4)->createContextWithNeurons(many.data(), quint32(many.size()));
    ASSERT_TRUE(full);
    EXPECT_EQ(log.count(), 0);
    EXPECT_EQ(full->linkCount(a), 70000u);
    EXPECT_EQ(full->linkCount(b), 70070u);
    EXPECT_EQ(full->numberOfLinkCounts(), quint32(many.size()));
    EXPECT_EQ(full->linkAt(full->numberOfLinks() - 2), kernel::Synapse(b, 65535));
    EXPECT_EQ(full->linkAt(full->numberOfLinks() - 1), kernel::Synapse(b, 70000 - 65535));
    EXPECT_EQ(a->parentCount(full), 65535u);
    EXPECT_EQ(brain->verifyDendriformPools(true), 0u);
}

TEST_F(KernelDocumentContexts, OrderSurvivesAFlushAndAReopen)
{
    TreeNode* context = document({"x", "y", "y", "x", "z", "x"});
    ASSERT_TRUE(context);
    TestRecord* record = makeRecord(*brain, "holder");
    ASSERT_TRUE(record);
    ASSERT_TRUE(context->connectChildToContainer(record, 1));
    const quint32 id = context->ID();
    ASSERT_TRUE(brain->flushContents());
    open();
    auto* loaded = dynamic_cast<TreeNode*>(net(4)->nodeWithID(id));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(entries(loaded), (QStringList{"x*1", "y*2", "x*1", "z*1", "x*1"}));
    EXPECT_EQ(document({"x", "y", "y", "x", "z", "x"}), loaded);
}

} // namespace
