/*
 * Picks the object that lists a smart group's contents and tells when that list needs reloading.
 * An installed resolver supplies it; otherwise a wrapper forwards children, sorting and reload
 * questions to the record and its database.
 */
#include "Zaro/browser/SmartGroupResults.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordBase.h"

SmartGroupResults::~SmartGroupResults() = default;

bool SmartGroupResults::shouldReloadAfterOperation(quint32 operation, bool deleting, bool unread)
{
    // The flags can only add reasons to reload: operation 10 with deleting set reloads even if the
    // subclass declines.
    if (shouldReloadAfterOperation(operation)) return true;
    if (deleting && (operation == 10 || operation == 11)) return true;
    return unread && operation == 19;
}

namespace {

// A smart group as its database evaluates it.
class DatabaseSmartGroup final : public SmartGroupResults {
public:
    // The record is not owned and must outlive this object.
    explicit DatabaseSmartGroup(KRecord* record) : m_record(record) {}

    KBase2* kbase() const override { return KBase2::kbaseOfNode(m_record); }
    bool isFastSearch() const override { return false; }
    KRecord* record() const override { return m_record; }
    bool canContainChildren(int whichChildren) const override
    {
        // Its results are documents: filters that keep only groups or tags
        // list nothing.
        return whichChildren == 0 || whichChildren == 2 || whichChildren == 3 ||
               whichChildren < 0 || whichChildren > 7;
    }
    std::optional<kernel::NodeArray> childrenForRecord(KRecord* record) override
    {
        // Null stands for the group itself. A group without a database yields nullopt, which
        // callers can tell from an empty array.
        KRecord* group = record ? record : m_record;
        KRecordBase* base = group->recordBase();
        if (!base) return std::nullopt;
        return base->smartGroupChildren(group);
    }
    void setSorting(unsigned mode, bool reverse) override { m_record->setSorting(mode, reverse); }
    bool shouldReloadAfterOperation(quint32 operation) override
    {
        KRecordBase* base = m_record->recordBase();
        return base && base->smartGroupShouldReloadAfterOperation(m_record, operation);
    }
    using SmartGroupResults::shouldReloadAfterOperation;

private:
    KRecord* m_record;
};

SmartGroupResults::Resolver& resolver()
{
    // Built on first use, so a resolver can be set even during static initialization.
    static SmartGroupResults::Resolver shared;
    return shared;
}

} // namespace

std::shared_ptr<SmartGroupResults> SmartGroupResults::forRecord(KRecord* record)
{
    if (!record || !record->isSmartGroup()) return nullptr;
    // The resolver's answer is final: a null from it does not fall back to the database wrapper.
    if (resolver()) return resolver()(record);
    return std::make_shared<DatabaseSmartGroup>(record);
}

void SmartGroupResults::setResolver(Resolver r)
{
    resolver() = std::move(r);
}
