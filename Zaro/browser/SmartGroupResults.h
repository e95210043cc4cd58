#pragma once
// What the item tree needs of a smart group: its database, whether its
// results are cheap enough to count for a title, whether it lists records
// for an item's children filter, and its results now. A smart-group record's
// results come from the resolver, which the smart group model installs; the
// default one asks the record's database (KRecordBase::smartGroupChildren),
// counts as slow and lists records for the filters that keep documents.

#include "frameworks/kernel/Kernel.h"

#include <functional>
#include <memory>
#include <optional>

class KBase2;
class KRecord;

class SmartGroupResults {
public:
    virtual ~SmartGroupResults();

    virtual KBase2* kbase() const = 0;
    virtual bool isFastSearch() const = 0;
    virtual bool canContainChildren(int whichChildren) const = 0;
    // The smart group's record, whose view settings the icon view uses; null
    // for results that stand for no record.
    virtual KRecord* record() const { return nullptr; }
    // The results for the smart group's record (may be null); nullopt when
    // there are none.
    virtual std::optional<kernel::NodeArray> childrenForRecord(KRecord* record) = 0;
    // Whether the change can alter the results; the second form also counts
    // deletions and read-state changes when asked (the counts in titles).
    virtual bool shouldReloadAfterOperation(quint32 operation)
    {
        Q_UNUSED(operation);
        return false;
    }
    virtual bool shouldReloadAfterOperation(quint32 operation, bool deleting, bool unread);
    // Stores a sort order in the smart group's own view settings.
    virtual void setSorting(unsigned mode, bool reverse)
    {
        Q_UNUSED(mode);
        Q_UNUSED(reverse);
    }

    using Resolver = std::function<std::shared_ptr<SmartGroupResults>(KRecord*)>;
    // The smart group of a smart-group record; null for any other record.
    static std::shared_ptr<SmartGroupResults> forRecord(KRecord* record);
    // An empty resolver brings the default back.
    static void setResolver(Resolver resolver);
};
