#pragma once
// What the record views need of the drag-and-drop layer of the exchange
// subsystem: the types a drag of records offers and their data, files
// written for a drop outside, and the operation and carrying out of a drop
// onto a record. Installed by that subsystem; until then the default offers
// nothing and refuses every drop (with a log line).

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class KRecord;
namespace platform {
class Pasteboard;
}

class DragAndDropServices {
public:
    virtual ~DragAndDropServices();

    // The types to declare for a drag of the records (written lazily).
    virtual QStringList dropTypesForRecords(const QList<KRecord*>& records);
    virtual void provideDataForType(platform::Pasteboard& pasteboard, const QString& type,
                                    const QList<KRecord*>& records);
    // Declares the records' types on the pasteboard (a drag's or the
    // clipboard) and writes what must be there at once; the types. The
    // default declares dropTypesForRecords, all written on request.
    virtual QStringList writeRecordsToPasteboard(platform::Pasteboard& pasteboard,
                                                 const QList<KRecord*>& records);
    // Writes the records as files into the folder; the names written.
    virtual QStringList namesOfPromisedFilesDroppedAtDestination(const QString& folder,
                                                                 const QList<KRecord*>& records);
    // The pasteboard types record views accept drags of.
    virtual QStringList registeredDraggedTypes();
    // The MIME types a record view's Qt model lets a drag enter with: URI
    // lists, text and the registered types (whether a drop is taken is
    // asked of the services).
    QStringList acceptedMimeTypes();
    // Whether the pasteboard holds records of an open database, and which.
    virtual bool containsRecords(platform::Pasteboard& pasteboard);
    virtual QList<KRecord*> droppedRecords(platform::Pasteboard& pasteboard);
    // The drag operation (the platform's values; 0 none) for a drop onto
    // the target record.
    virtual unsigned dragOperation(platform::Pasteboard& pasteboard, KRecord* target);
    // Carries the drop out onto the target at the position (2147483647:
    // append).
    virtual bool performDrop(platform::Pasteboard& pasteboard, KRecord* target, qint32 index);

    static DragAndDropServices& shared();
    // Null brings the default back; the caller keeps ownership.
    static void setShared(DragAndDropServices* services);
};
