#pragma once
// One group of many plain-text records, made in memory the way the record
// model makes rows: the corpus of the item, list and browser benchmarks.

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Net.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace benchcorpus {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

struct ItemsOptions {
    // Added in a shuffled order (fixed seed), else in order.
    bool shuffled = true;
    // Each with a modification date of its own.
    bool dates = false;
    // Told about each record as it is added.
    std::function<void(KRecord*)> added;
};

// count records titled "Record <n>" (numbers compare by value) in a new group
// "Items" below the root; null when a row cannot be made.
inline KRecord* fillItemsGroup(KBase2& kbase, int count, const ItemsOptions& options = {})
{
    kernel::Net* net = kbase.databaseNet();
    kernel::Table* table = net->createFreeTableWithName(QStringLiteral("Items"));
    auto* group = dynamic_cast<KRecord*>(net->createRow(QList<kernel::Node*>{table}));
    if (!group) return nullptr;
    group->setContentType(GroupType);
    group->setTitle(QStringLiteral("Items"));
    if (!kbase.rootGroup()->childTable()->addRow(group)) return nullptr;
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 random(20261227);
    if (options.shuffled) std::shuffle(order.begin(), order.end(), random);
    std::uniform_real_distribution<double> date(0.0, 8.0e8);
    for (int n : order) {
        auto* record = dynamic_cast<KRecord*>(net->createRow(QList<kernel::Node*>{}));
        if (!record) return nullptr;
        record->setContentType(PlainTextType);
        record->setTitle(QStringLiteral("Record %1").arg(n));
        if (options.dates) record->setModification(date(random));
        if (!table->addRow(record)) return nullptr;
        if (options.added) options.added(record);
    }
    group->invalidateCachedValues();
    return group;
}

} // namespace benchcorpus
