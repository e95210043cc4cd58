/*
 * Answers what a cover flow asks about the children of a root item: the cover to draw, the texts
 * under it, and what happens on selecting, opening and dragging. Each answer is looked up afresh
 * through the item's record, so a missing item or record yields an empty result instead of an
 * error. A drag leaves as a list of UUID strings and is turned back into records through the open
 * databases on arrival. FlowSelection keeps just a root and one index, and its queries build on
 * the same index lookup.
 */
#include "Zaro/browser/CoverFlowItems.h"

#include "Zaro/browser/DragAndDropMatrix.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/RecordDrags.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"

#include <algorithm>

namespace CoverFlowItems {

QString imageUID(const ManagerItem& item)
{
    return item.record() ? item.record()->UUID() : QString();
}

Representation imageRepresentation(const ManagerItem& item)
{
    KRecord* record = item.record();
    Representation out;
    if (!record) return out;
    // A picture whose file exists is drawn from that file even if it has a thumbnail; with no file
    // it falls through to the thumbnail test like other records.
    if (record->isPicture()) {
        const QString path = record->existingPath();
        if (!path.isEmpty()) return {RepresentationType::QuickLookPath, path, {}, {}};
    }
    if (record->thumbnailed()) {
        // A record may claim a thumbnail and still deliver no image; the tests below then get
        // their turn.
        if (varno::ImagePtr image = record->thumbnail())
            return {RepresentationType::Image, {}, image, {}};
    }
    if (record->isQuickTime()) {
        const QString path = record->existingPath();
        if (!path.isEmpty()) return {RepresentationType::MoviePath, path, {}, {}};
    }
    if (record->isQuickLookThumbnailable()) {
        const QString path = record->existingPath();
        if (!path.isEmpty()) return {RepresentationType::QuickLookPath, path, {}, {}};
    }
    if (record->isBookmark()) return {RepresentationType::URL, {}, {}, record->stringURL()};
    return out;
}

QString imageTitle(const ManagerItem& item)
{
    KRecord* record = item.record();
    if (!record) return QString();
    const QString info = record->infoString();
    if (info.isEmpty()) return record->title();
    // The two-argument arg() fills both places in one pass, so a "%2" inside a title stays as
    // typed. "Report" with the info "3 pages" gives "Report [3 pages]".
    return QStringLiteral("%1 [%2]").arg(record->title(), info);
}

QString imageSubtitle(const ManagerItem& item)
{
    KRecord* record = item.record();
    if (!record) return QString();
    const QString comment = record->comment();
    return comment.isEmpty() ? record->stringURL() : comment;
}

int numberOfItemsInImageFlow(ManagerItem& root) { return root.numberOfChildren(); }

ManagerItem* itemAtIndex(ManagerItem& root, int index)
{
    if (index < 0) return nullptr;
    return root.childAtIndex(index);
}

void didSelectItemAtIndex(QObject* flowView, int)
{
    platform::NotificationCenter::defaultCenter().postNotificationName(
        DragAndDropMatrix::kSelectionDidChangeNotification, flowView);
}

KRecord* recordToOpenAtIndex(ManagerItem& root, int index)
{
    ManagerItem* item = itemAtIndex(root, index);
    return item ? item->record() : nullptr;
}

bool writeItemsAtIndexes(ManagerItem& root, QList<int> indexes, platform::Pasteboard& pasteboard)
{
    // std::unique drops only neighbouring duplicates, so the sort has to come first: 4, 1, 4
    // becomes 1, 4.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    QList<ManagerItem*> items;
    for (int index : indexes)
        if (ManagerItem* item = itemAtIndex(root, index)) items << item;
    const QList<KRecord*> records = ManagerItem::recordsOfItems(items);
    const QVariantList uuids = RecordDrags::recordUUIDs(records);
    // Leaving before declareTypes keeps the pasteboard as it was when there is nothing to drag.
    if (uuids.isEmpty()) return false;
    // The drag-and-drop layer's types are written when a destination asks;
    // the record type at once.
    QStringList types = DragAndDropServices::shared().dropTypesForRecords(records);
    // Removing before prepending leaves the record type in the list once and in first place, even
    // if the services named it too.
    types.removeAll(kRecordPboardType);
    types.prepend(kRecordPboardType);
    // The callback keeps its own copy of the list, but the list holds plain pointers: the records
    // must still exist when a destination asks for data.
    pasteboard.declareTypes(types, [records](platform::Pasteboard& pb, const QString& type) {
        DragAndDropServices::shared().provideDataForType(pb, type, records);
    });
    return pasteboard.setPropertyList(uuids, kRecordPboardType);
}

QList<KRecord*> recordsFromPasteboard(platform::Pasteboard* pasteboard)
{
    QList<KRecord*> out;
    if (!pasteboard) return out;
    const QVariant list = pasteboard->propertyListForType(kRecordPboardType);
    // An invalid variant means the type is absent, which is normal and stays silent; a value of
    // another kind is logged.
    if (list.typeId() != QMetaType::QVariantList) {
        if (list.isValid()) platform::log("Record pasteboard holds no list of UUIDs");
        return out;
    }
    for (const QVariant& value : list.toList()) {
        if (KRecord* record = KBase2::recordWithUUIDInKBases(value.toString(), false))
            out << record;
    }
    return out;
}

// 5 is 1 + 4, the copy and generic bits.
unsigned draggingSourceOperationMaskForLocal(bool local) { return local ? 0xFFFFFFFFu : 5u; }

ManagerItem* FlowSelection::selectedManagerItem() const
{
    return m_root ? itemAtIndex(*m_root, m_index) : nullptr;
}

KRecord* FlowSelection::selectedRecord() const
{
    ManagerItem* item = selectedManagerItem();
    return item ? item->record() : nullptr;
}

QList<KRecord*> FlowSelection::selectedRecordsIncludingNodes(bool includingNodes, bool) const
{
    KRecord* record = selectedRecord();
    if (!record || (!includingNodes && record->isNode())) return {};
    return {record};
}

QList<ManagerItem*> FlowSelection::selectedItemsIncludingNodes(bool includingNodes, bool) const
{
    KRecord* record = selectedRecord();
    // The item is judged by its record, so an item without one is left out even when nodes are
    // included.
    if (!record || (!includingNodes && record->isNode())) return {};
    return {selectedManagerItem()};
}

bool FlowSelection::hasSelectedRecordsIncludingNodes(bool includingNodes) const
{
    return !selectedRecordsIncludingNodes(includingNodes).isEmpty();
}

unsigned FlowSelection::numberOfSelectedRecordsIncludingNodes(bool includingNodes) const
{
    return hasSelectedRecordsIncludingNodes(includingNodes) ? 1 : 0;
}

int FlowSelection::numberOfBrowserItems() const
{
    return m_root ? m_root->numberOfChildren() : 0;
}

} // namespace CoverFlowItems
