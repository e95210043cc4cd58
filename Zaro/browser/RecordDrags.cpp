/*
 * Turns records into pasteboard contents on the way out and decides about drags on the way in.
 * writeItems puts UUIDs and existing files on a pasteboard at once, while mimeDataForDrag wraps a
 * pasteboard and delays writing files until a URI list is read. On entry, acceptsEnteringDrag
 * looks at the offered types alone; performDrop then reads the records for a view's handler or
 * leaves the pasteboard to the drag-and-drop service.
 */
#include "Zaro/browser/RecordDrags.h"

#include "Zaro/browser/CoverFlowItems.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/OutlineDataSource.h"
#include "Zaro/record/KRecord.h"
#include "platform/Pasteboard.h"
#include "platform/gui/ProgressQueries.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <memory>

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

QByteArray uriList(const QList<QUrl>& urls)
{
    QByteArray out;
    for (const QUrl& url : urls)
        out += url.toEncoded() + "\r\n";
    return out;
}

class DraggedRecordsMimeData : public QMimeData, public platform::PasteboardMimeDataHolder {
public:
    DraggedRecordsMimeData(QMimeData* pasteboardData, QList<KRecord*> records)
        : m_inner(pasteboardData), m_records(std::move(records))
    {
    }
    QStringList formats() const override
    {
        QStringList formats = m_inner->formats();
        // Announces the URI list without writing a file yet; the export waits for retrieveData.
        if (!m_records.isEmpty() && !formats.contains(kUriList)) formats << kUriList;
        return formats;
    }
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }
    const QMimeData* pasteboardMimeData() const override { return m_inner.get(); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        // The pasteboard's own data wins: records are exported only for a URI list that it lacks.
        // A type neither side has gives an invalid QVariant.
        if (mimeType != kUriList || m_inner->hasFormat(kUriList) || m_records.isEmpty())
            return m_inner->hasFormat(mimeType) ? QVariant(m_inner->data(mimeType)) : QVariant();
        if (!m_exported) {
            // Set before the attempt, so a failed export is not tried again and later requests
            // reuse m_urls.
            m_exported = true;
            QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/Zaro Drag-XXXXXX"));
            // The folder object is local to this call; with auto-removal on, its destructor would
            // delete the files before the destination could read them.
            folder.setAutoRemove(false);
            if (folder.isValid()) {
                for (const QString& name :
                     DragAndDropServices::shared().namesOfPromisedFilesDroppedAtDestination(
                         folder.path(), m_records))
                    m_urls << QUrl::fromLocalFile(QDir(folder.path()).filePath(name));
                // With auto-removal off, a folder that received no file has to be removed by hand.
                if (m_urls.isEmpty()) QDir(folder.path()).removeRecursively();
            }
        }
        if (m_urls.isEmpty()) return QVariant();
        return uriList(m_urls);
    }

private:
    std::unique_ptr<QMimeData> m_inner;
    QList<KRecord*> m_records;
    mutable bool m_exported = false;
    mutable QList<QUrl> m_urls;
};

} // namespace

namespace RecordDrags {

QVariantList recordUUIDs(const QList<KRecord*>& records)
{
    QVariantList uuids;
    for (KRecord* record : records)
        if (record && !record->UUID().isEmpty()) uuids << record->UUID();
    return uuids;
}

QByteArray fileUriList(const QList<KRecord*>& records)
{
    QList<QUrl> files;
    for (KRecord* record : records) {
        const QString path = record ? record->existingPath() : QString();
        if (!path.isEmpty()) files << QUrl::fromLocalFile(path);
    }
    return uriList(files);
}

// The records stay raw pointers and are used when the URI list is first read, possibly long after
// this call, so they must still exist then.
QMimeData* mimeDataForDrag(platform::Pasteboard& pasteboard, const QList<KRecord*>& records)
{
    return new DraggedRecordsMimeData(pasteboard.createMimeData(), records);
}

bool writeItems(const QList<ManagerItem*>& items, platform::Pasteboard& pasteboard,
                OutlineDataSource* dataSource)
{
    const QList<KRecord*> records = ManagerItem::recordsOfItems(items);
    const QVariantList uuids = recordUUIDs(records);
    // Checked before the first write, so a refusal leaves the pasteboard as it was.
    if (uuids.isEmpty()) return false;
    if (dataSource) dataSource->writeItems(items, pasteboard);
    const QByteArray files = fileUriList(records);
    QStringList ours{CoverFlowItems::kRecordPboardType};
    if (!files.isEmpty()) ours << NSURLPboardType;
    // The data source's types come first; ours join them.
    if (pasteboard.types().isEmpty() || pasteboard.addTypes(ours) == 0) pasteboard.declareTypes(ours);
    pasteboard.setPropertyList(uuids, CoverFlowItems::kRecordPboardType);
    // Written under the same condition that put the type into ours, so the file type is not
    // declared without data.
    if (!files.isEmpty()) pasteboard.setData(files, NSURLPboardType);
    return true;
}

bool acceptsEnteringDrag(const QMimeData* data, bool ownDropHandler)
{
    // Tested first, before the pasteboard is even wrapped, so a running progress panel refuses
    // every drag.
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
        // A drag without readable records fails here and the handler is not called.
        return !records.isEmpty() && handler(records, target, index, action);
    }
    // kNotFound is the service's "into the target" as well.
    return DragAndDropServices::shared().performDrop(*pasteboard, target, qint32(index));
}

} // namespace RecordDrags
