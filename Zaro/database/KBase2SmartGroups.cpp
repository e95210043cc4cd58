// The database's defaults for smart groups and tags: new smart groups get
// the smart group model's conditions, smart-group records are evaluated by
// their SmartGroup, and tags are prepared by the search library's tagging
// (reached through SmartGroupDatabases, since this library lies below it).

#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/SmartGroup.h"

SmartGroupPtr KBaseServices::smartGroupWithConditions(KBase2& kbase,
                                                      const NewSmartGroup& conditions)
{
    SmartGroupRef group;
    // The mask keeps the low seven bits, so the value is 0 to 127 and never negative as a qint8;
    // 200, for example, becomes 72.
    const auto contentType = qint8(conditions.contentType & 0x7F);
    switch (conditions.kind) {
    case NewSmartGroup::Attributes:
        group = SmartGroup::smartGroupNamed(QString(), conditions.label, qint8(conditions.checked),
                                            qint8(conditions.locked), qint8(conditions.unread),
                                            contentType);
        break;
    case NewSmartGroup::Replicants:
        group = SmartGroup::smartGroupNamed(QString(), 0x7FFFFFFF, -1, -1, -1, contentType);
        // These two conditions are not among the arguments of smartGroupNamed above, so they are
        // set on the finished group.
        group->setReplicant(qint8(conditions.replicant));
        group->setDuplicate(qint8(conditions.duplicate));
        break;
    case NewSmartGroup::Modification:
        group = SmartGroup::smartGroupNamed(QString(), qint8(conditions.modification), contentType);
        break;
    }
    // Done after the switch, so that the group of each kind is tied to its database before the
    // caller gets it.
    group->setKBase(&kbase, nullptr);
    return group;
}

std::optional<kernel::NodeArray> KBaseServices::smartGroupChildren(KBase2&, KRecord* smartGroup)
{
    // No value is not the same as an empty list: it says that there was no smart group to ask.
    return smartGroup ? smartGroup->smartGroupChildren() : std::nullopt;
}

bool KBaseServices::smartGroupShouldReloadAfterOperation(KBase2&, KRecord* smartGroup,
                                                         quint32 operation)
{
    auto group =
        smartGroup ? std::dynamic_pointer_cast<SmartGroup>(smartGroup->smartGroup()) : nullptr;
    // Without a SmartGroup to decide, be it a null record or a smart group of another class, the
    // answer is to reload.
    return group ? group->shouldReloadAfterOperation(operation) : true;
}

std::optional<QList<KRecord*>> KBaseServices::prepareTags(KBase2& kbase, const QVariant& tags,
                                                          KRecord* record, bool replicate,
                                                          bool move)
{
    SmartGroupDatabases* databases = SmartGroupDatabases::shared();
    // Without registered databases nothing is prepared, and the caller sees this as no value
    // rather than an empty list.
    if (!databases) return std::nullopt;
    return databases->prepareTags(kbase, tags, record, replicate, move);
}
