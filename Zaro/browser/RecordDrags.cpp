#include "Zaro/browser/RecordDrags.h"

#include "Zaro/browser/CoverFlowItems.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/OutlineDataSource.h"
#include "Zaro/record/KRecord.h"
#include "platform/Pasteboard.h"
#include "platform/gui/ProgressQueries.h"

#include <QtCore/QUrl>

namespace RecordDrags {

QByteArray fileUriList(const QList<KRecord*>& records)
{
    QByteArray out;
    for (KRecord* record : records) {
        const QString path = record ? record->existingPath() : QString();
        if (path.isEmpty()) continue;
        out += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    }
    return out;
}

bool writeItems(const QList<ManagerItem*>& items, platform::Pasteboard& pasteboard,
                OutlineDataSource* dataSource)
{
    const QList<KRecord*> records = ManagerItem::recordsOfItems(items);
    QVariantList uuids;
    for (KRecord* record : records)
        if (!record->UUID().isEmpty()) uuids << record->UUID();
    if (uuids.isEmpty()) return false;
    if (dataSource) dataSource->writeItems(items, pasteboard);
    const QByteArray files = fileUriList(records);
    QStringList ours{CoverFlowItems::kRecordPboardType};
    if (!files.isEmpty()) ours << NSURLPboardType;
    // The data source's types come first; ours join them.
    if (pasteboard.types().isEmpty() || pasteboard.addTypes(ours) == 0) pasteboard.declareTypes(ours);
    pasteboard.setPropertyList(uuids, CoverFlowItems::kRecordPboardType);
    if (!files.isEmpty()) pasteboard.setData(files, NSURLPboardType);
    return true;
}

bool acceptsEnteringDrag(const QMimeData* data, bool ownDropHandler)
{
    if (platform::isProgressStarted())
        return false;
    auto pasteboard = platform::Pasteboard::pasteboardWithMimeData(data);
    const QStringList offered = pasteboard->types();
    if (ownDropHandler)
        return offered.contains(CoverFlowItems::kRecordPboardType);
    for (const QString& type : DragAndDropServices::shared().registeredDraggedTypes())
        if (offered.contains(type))
            return true;
    return false;
}

bool performDrop(const QMimeData* data, const DropHandler& handler, KRecord* target, quint32 index,
                 Qt::DropAction action)
{
    if (!target) return false;
    auto pasteboard = platform::Pasteboard::pasteboardWithMimeData(data);
    if (handler) {
        const QList<KRecord*> records = CoverFlowItems::recordsFromPasteboard(pasteboard.get());
        return !records.isEmpty() && handler(records, target, index, action);
    }
    // kNotFound is the service's "into the target" as well.
    return DragAndDropServices::shared().performDrop(*pasteboard, target, qint32(index));
}

} // namespace RecordDrags
