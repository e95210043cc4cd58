#pragma once
// A scratch brain whose nets atomize as a database's nets do (words to
// strings, case folded), with records whose fields are atomized texts: the
// fixture of the tests that search and analyse texts.

#include "frameworks/kernel/Net.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kerneltest {

class TextBrainTest : public zarotest::ScratchDirTest {
protected:
    void openTextBrain(const QString& name)
    {
        int error = -1;
        brain = openBrain(path(name), &error);
        ASSERT_TRUE(brain) << error;
        for (int i = 1; i < 10; ++i) {
            net(i)->setAtomizeWords2Strings(true);
            net(i)->setAtomizeCaseInsensitive(true);
        }
    }
    void TearDown() override
    {
        brain.reset();
        ScratchDirTest::TearDown();
    }
    kernel::Net* net(int i) { return brain->neuralNetAtIndex(i); }

    // The field atom of text in a net, as the record model indexes fields.
    kernel::Node* atomize(int netIndex, const QString& text)
    {
        kernel::Net::AtomizeOptions options;
        options.wordMode = 0x94;
        options.stringMode = 0x94;
        return net(netIndex)->atomizeString(text, options);
    }
    // A record named name whose field in net netIndex is text (none when
    // text is empty).
    TestRecord* addText(const QString& name, const QString& text, int netIndex = 4)
    {
        TestRecord* row = makeRecord(*brain, name);
        if (!text.isEmpty()) {
            EXPECT_TRUE(atomize(netIndex, text)->connectChildToContainer(row, 1));
        }
        return row;
    }

    std::unique_ptr<kernel::Brain> brain;
};

} // namespace kerneltest
