/*
 * Gives the default answers of the drag-and-drop services, which offer no types and take no drops,
 * and keeps the process-wide pointer through which callers reach the installed object. Writing
 * records to a pasteboard only declares their types; the data follows through shared() when a type
 * is asked for. The accepted MIME types come from a virtual call, so an installed subclass widens
 * them.
 */
#include "Zaro/browser/DragAndDropServices.h"

#include "platform/Log.h"
#include "platform/Pasteboard.h"

DragAndDropServices::~DragAndDropServices() = default;

QStringList DragAndDropServices::dropTypesForRecords(const QList<KRecord*>&)
{
    return {};
}

void DragAndDropServices::provideDataForType(platform::Pasteboard&, const QString&,
                                             const QList<KRecord*>&)
{
}

QStringList DragAndDropServices::writeRecordsToPasteboard(platform::Pasteboard& pasteboard,
                                                          const QList<KRecord*>& records)
{
    const QStringList types = dropTypesForRecords(records);
    // The lambda copies the list but not the records, so they must still exist when a type is
    // requested. It asks shared() at that moment: the services installed then provide the data.
    pasteboard.declareTypes(types, [records](platform::Pasteboard& pb, const QString& type) {
        DragAndDropServices::shared().provideDataForType(pb, type, records);
    });
    return types;
}

QStringList DragAndDropServices::namesOfPromisedFilesDroppedAtDestination(const QString&,
                                                                          const QList<KRecord*>&)
{
    return {};
}

QStringList DragAndDropServices::registeredDraggedTypes()
{
    return {};
}

bool DragAndDropServices::containsRecords(platform::Pasteboard&)
{
    return false;
}

QList<KRecord*> DragAndDropServices::droppedRecords(platform::Pasteboard&)
{
    return {};
}

unsigned DragAndDropServices::dragOperation(platform::Pasteboard&, KRecord*)
{
    return 0;
}

bool DragAndDropServices::performDrop(platform::Pasteboard&, KRecord*, qint32)
{
    platform::log(QStringLiteral("Drops are not available: no drag-and-drop services installed"));
    return false;
}

namespace {

DragAndDropServices*& installed()
{
    static DragAndDropServices* services = nullptr;
    return services;
}

} // namespace

DragAndDropServices& DragAndDropServices::shared()
{
    static DragAndDropServices fallback;
    return installed() ? *installed() : fallback;
}

void DragAndDropServices::setShared(DragAndDropServices* services)
{
    // Only the pointer is stored, so installed services must be taken out with null before they
    // are destroyed.
    installed() = services;
}

QStringList DragAndDropServices::acceptedMimeTypes()
{
    QStringList types{QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
    for (const QString& type : registeredDraggedTypes()) {
        const QString mime = platform::Pasteboard::mimeTypeForType(type);
        // Two registered types may map to one MIME type, or to one of the two above.
        if (!types.contains(mime)) types << mime;
    }
    return types;
}
