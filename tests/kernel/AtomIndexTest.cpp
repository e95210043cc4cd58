// The atom index's table against a plain model: whatever is added, removed
// and re-added, with tags that crowd into runs and runs that wrap around the
// end of the table, every look-up finds exactly the IDs the model holds.

#include "frameworks/kernel/AtomIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

using kernel::AtomIndex;

namespace {

std::set<quint32> found(const AtomIndex& index, quint32 tag)
{
    std::set<quint32> ids;
    index.find(tag, [&](quint32 id) {
        EXPECT_TRUE(ids.insert(id).second) << "ID " << id << " twice under tag " << tag;
        return false; // see them all
    });
    return ids;
}

struct Mix {
    const char* name;
    quint32 tags;     // distinct tags drawn from (few: long shared runs)
    bool highTags;    // tags near the top, whose slots are the table's last
    size_t reserveAt; // reserve this many first (0: grow as it goes)
    int rounds;
};

TEST(KernelAtomIndex, FindsWhatAModelHoldsThroughAddsAndRemovals)
{
    const Mix mixes[] = {
        {"spread tags, grown", 0, false, 0, 6000},
        {"few tags, long runs", 7, false, 0, 3000},
        {"tags at the top, runs that wrap", 5, true, 0, 3000},
        {"reserved for a load", 0, false, 2500, 6000},
        {"reserved small, then grown", 50, false, 10, 4000},
    };
    for (const Mix& mix : mixes) {
        SCOPED_TRACE(mix.name);
        std::mt19937 random(11);
        auto tagOf = [&] {
            const quint32 base = mix.tags ? quint32(random() % mix.tags) : quint32(random());
            return mix.highTags ? 0xFFFFFFFFu - base : base;
        };
        AtomIndex index;
        if (mix.reserveAt) index.reserve(mix.reserveAt);
        std::map<quint32, quint32> model; // ID -> tag
        quint32 nextID = 3;
        for (int round = 0; round < mix.rounds; ++round) {
            const unsigned op = random() % 10;
            if (op < 6 || model.empty()) {
                const quint32 id = nextID++;
                const quint32 tag = tagOf();
                index.insert(id, tag);
                model[id] = tag;
            } else if (op < 9) {
                auto it = model.begin();
                std::advance(it, random() % model.size());
                index.remove(it->first, it->second);
                model.erase(it);
            } else {
                // Adding what is there already changes nothing.
                auto it = model.begin();
                std::advance(it, random() % model.size());
                index.insert(it->first, it->second);
            }
            ASSERT_EQ(index.size(), model.size()) << "round " << round;
            if (round % 97 == 0 || round + 1 == mix.rounds) {
                std::map<quint32, std::set<quint32>> byTag;
                for (const auto& [id, tag] : model)
                    byTag[tag].insert(id);
                for (const auto& [tag, ids] : byTag) {
                    ASSERT_EQ(found(index, tag), ids) << "tag " << tag << ", round " << round;
                    ASSERT_TRUE(ids.count(index.firstID(tag))) << "tag " << tag;
                }
                // Removing what is not there changes nothing.
                index.remove(nextID + 5, tagOf());
                ASSERT_EQ(index.size(), model.size());
                if (mix.tags) {
                    EXPECT_EQ(index.firstID(mix.tags + 1000), 0u); // never drawn
                }
            }
        }
        index.clear();
        EXPECT_EQ(index.size(), 0u);
        EXPECT_TRUE(found(index, 1).empty());
    }
}

} // namespace
