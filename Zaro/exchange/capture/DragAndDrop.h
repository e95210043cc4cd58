#pragma once
// The record pasteboard and drag and drop: what the record views put on a
// pasteboard for dragged or copied records (declared types, the eager ones
// written at once, the rest when asked), which types they accept, which
// operation a drop onto a group means, and carrying out a drop: records of
// this program are duplicated, replicated or moved (with undo and a delayed
// reload); anything else goes to the capture.
//
// Keys: the table reads Option and Command. Here Command is Ctrl and Option
// is Alt or Shift (window managers commonly take Alt-drags for moving
// windows), so Shift-drag duplicates inside a database and Ctrl+Shift-drag
// replicates, as Ctrl+Shift links in most Linux programs.
//
// Drag operations are the platform's values (platform/gui/Keys.h); Qt's
// drop events are read once by an application event filter (installDropWatcher).
// Main thread only.

#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/exchange/capture/DraggingInfo.h"

#include <QtCore/QObject>

class KBase2;
class QDropEvent;

class DragAndDrop : public DragAndDropServices {
public:
    // --- Types and data -------------------------------------------------------------------
    static QStringList draggedTypes();
    // The types to declare for records on the pasteboard (null: no
    // pasteboard, a caller without records of its own), written by
    // writeRecords.
    static QStringList dropTypesForRecords(platform::Pasteboard* pasteboard, bool ownerKeepsRecords,
                                           const QList<KRecord*>& records);
    // Declares the types on the pasteboard with a provider for the lazy ones
    // and writes the file promise or the file names at once; the types, empty
    // when none.
    static QStringList writeRecords(platform::Pasteboard& pasteboard,
                                    const QList<KRecord*>& records);
    static void provideDataForTypeOfRecords(platform::Pasteboard& pasteboard, const QString& type,
                                            const QList<KRecord*>& records);

    // --- Drops -------------------------------------------------------------------------------
    static quint32 dragOperation(const DraggingInfo& info, KRecord* target);
    static quint32 dragOperationForRecords(const QList<KRecord*>& records, KRecord* target,
                                           quint32 modifiers);
    // The records the drag carries (the source's, else the pasteboard's).
    static QList<KRecord*> droppedRecords(const DraggingInfo& info);
    // The dragged records that may go into target (no group into itself or
    // below itself); NO when the drag carries no records of ours.
    static bool getDroppedRecords(QList<KRecord*>* records, const DraggingInfo& info,
                                  KRecord* target);
    static bool performDrop(const DraggingInfo& info, KRecord* target, quint32 index);
    static quint32 dragOperationOnTrash(const DraggingInfo& info);
    static bool performDropOnTrash(const DraggingInfo& info);
    static quint32 dragOperationOnFavorites(const DraggingInfo&) { return 0; }
    static quint32 dragOperationOnSmartGroups(const DraggingInfo&) { return 0; }
    static bool performDropOnFavorites(const DraggingInfo&) { return false; }
    static bool performDropOnSmartGroups(const DraggingInfo&) { return false; }
    // Exports the records into the folder; the names written.
    static QStringList
    namesOfPromisedFilesDroppedAtDestinationForDraggedRecords(const QString& folder,
                                                              const QList<KRecord*>& records);

    // Delayed reloads after a drop.
    static void reloadWindowsAfterMoveOperation(KBase2& kbase, const QList<KRecord*>& records);
    static void reloadWindowsAfterReplicateOperation(KBase2& kbase, const QList<KRecord*>& records);
    static void reloadWindowsAfterDuplicateOperation(KBase2& kbase, const QList<KRecord*>& records);
    static constexpr double kReloadDelay = 0.2;

    // --- Qt's drop events ---------------------------------------------------------------------
    // Option and Command of Qt's modifiers (see above).
    static quint32 modifierMask(Qt::KeyboardModifiers modifiers);
    // Remembers what the event tells (source mask, source, modifiers) for
    // the drop the views hand over next.
    static void noteDropEvent(const QDropEvent* event);
    static void forgetDropEvent();
    // The dragging info of a drop onto a view: the noted event's, or for a
    // drop without one (a paste) every operation, the keys held now, and a
    // source of ours when the pasteboard carries the view marker.
    static DraggingInfo draggingInfoForPasteboard(platform::Pasteboard& pasteboard);
    // An application-wide filter that notes every drag and drop event.
    static QObject* installDropWatcher(QObject* application);

    // --- The record views' services --------------------------------------------------------
    QStringList dropTypesForRecords(const QList<KRecord*>& records) override;
    QStringList writeRecordsToPasteboard(platform::Pasteboard& pasteboard,
                                         const QList<KRecord*>& records) override;
    void provideDataForType(platform::Pasteboard& pasteboard, const QString& type,
                            const QList<KRecord*>& records) override;
    QStringList namesOfPromisedFilesDroppedAtDestination(const QString& folder,
                                                         const QList<KRecord*>& records) override;
    QStringList registeredDraggedTypes() override;
    bool containsRecords(platform::Pasteboard& pasteboard) override;
    QList<KRecord*> droppedRecords(platform::Pasteboard& pasteboard) override;
    unsigned dragOperation(platform::Pasteboard& pasteboard, KRecord* target) override;
    bool performDrop(platform::Pasteboard& pasteboard, KRecord* target, qint32 index) override;
};
