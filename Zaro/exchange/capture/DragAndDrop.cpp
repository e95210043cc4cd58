/*
 * Turns records into pasteboard data, and drops back into operations on records. On the way out,
 * writeRecords declares the types chosen by dropTypesForRecords, and provideDataForTypeOfRecords
 * fills them, one at once and the others on request. On the way in, dragOperation answers for a
 * hovering drag and performDrop carries the drop out; both let dragOperationForRecords decide for
 * records, and performDrop hands other content to KBase2Capture. The shared state is one noted
 * drop: the event filter fills it before a view sees the event, draggingInfoForPasteboard reads
 * it, and it must be cleared afterwards. The virtual methods at the end forward to the static
 * ones.
 */
#include "Zaro/exchange/capture/DragAndDrop.h"

#include "Classes/files/FileAttributes.h"
#include "Zaro/browser/CoverFlowItems.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/exchange/capture/CaptureTypes.h"
#include "Zaro/exchange/capture/KBase2Capture.h"
#include "Zaro/exchange/export/KBase2Export.h"
#include "Zaro/record/KRecord.h"
#include "platform/DelayedPerform.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/gui/Keys.h"
#include "platform/gui/ProgressQueries.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>

namespace {

// The type name comes from the thrown object itself, so a derived exception is logged under its
// own class even though it is caught as std::exception.
void logDropException(const QString& operation, const std::exception& e)
{
    platform::logException(operation, QStringLiteral("DragAndDrop"),
                           QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what()));
}

// Null both for a null record and for a record whose base is not a KBase2, so callers that need a
// database must test the result.
KBase2* kbaseOf(KRecord* record)
{
    return record ? dynamic_cast<KBase2*>(record->recordBase()) : nullptr;
}

// True for an empty list. A single record from elsewhere makes it false, so a mixed selection is
// treated like a selection from another database. Two null databases compare equal, which is why
// performDrop rejects a target without a database first.
bool allIn(const QList<KRecord*>& records, KBase2* kbase)
{
    for (KRecord* record : records)
        if (kbaseOf(record) != kbase) return false;
    return true;
}

bool hasWebURL(KRecord* record)
{
    const QString url = record->stringURL();
    return !url.isEmpty() && !QUrl(url).isLocalFile();
}

// What the last drag event told, until the drop is handed over.
struct NotedDrop {
    // While false, the other fields are only defaults, and draggingInfoForPasteboard works out its
    // own values instead of reading them.
    bool valid = false;
    quint32 sourceMask = 0;
    bool sourceInApplication = false;
    quint32 modifiers = 0;
};
// The single instance shared by the event filter and the drop methods. It has no lock, which is
// one reason for keeping to the main thread.
NotedDrop& notedDrop()
{
    static NotedDrop noted;
    return noted;
}

class DropWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    // An application filter runs before the receiver gets the event, so the noted values are
    // already current when a view asks for an operation or performs the drop. The result is passed
    // on from the base class, which filters nothing, so the views still receive their events.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            // Qt's drag enter and drag move events derive from QDropEvent, so this cast holds for
            // both cases. Noting every move keeps the modifiers current when keys are pressed or
            // released during the drag.
            DragAndDrop::noteDropEvent(static_cast<QDropEvent*>(event));
            break;
        case QEvent::Drop:
            DragAndDrop::noteDropEvent(static_cast<QDropEvent*>(event));
            // Whatever took the drop did so while the event was delivered;
            // later pastes must not see its keys.
            QTimer::singleShot(0, this, [] { DragAndDrop::forgetDropEvent(); });
            break;
        case QEvent::DragLeave:
            DragAndDrop::forgetDropEvent();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

void scheduleReload(KBase2& kbase, quint32 operation, const QList<KRecord*>& records,
                    const QString& action)
{
    // The delayed block keeps the number and looks the database up again when it runs. If the
    // database has been closed in the meantime, the lookup gives null and the reload is skipped.
    const quint32 kbaseID = kbase.kbaseID();
    platform::DelayedPerform::shared().schedule(
        &kbase, action, DragAndDrop::kReloadDelay, [kbaseID, operation, records] {
            if (KBase2* open = KBase2::kbaseWithID(kbaseID))
                KBaseServices::shared()->reloadImmediatelyAfterOperation(*open, operation, records,
                                                                         records);
        });
}

} // namespace

// ------------------------------------------------------------------------------ types

QStringList DragAndDrop::draggedTypes()
{
    return {ZaroCustomViewPboardType, Zaro2RecordPboardType,
            NSStringPboardType,       NSTabularTextPboardType,
            NSFilenamesPboardType,    NSFilesPromisePboardType,
            NSPDFPboardType,          NSPostScriptPboardType,
            NSTIFFPboardType,         ApplePNGPasteboardType,
            NSPICTPboardType,         NSRTFPboardType,
            NSRTFDPboardType,         NSHTMLPboardType,
            NSURLPboardType,          WebURLsWithTitlesPboardType};
}

// Collects the types in the order they will be declared. The pasteboard matters only for two of
// them: the view marker, and the plain string of a selection that is not exactly one record.
QStringList DragAndDrop::dropTypesForRecords(platform::Pasteboard* pasteboard,
                                             bool ownerKeepsRecords, const QList<KRecord*>& records)
{
    QStringList types;
    // An owner that does not keep its records offers just the promise and the record type, and
    // nothing at all for an empty list.
    if (!ownerKeepsRecords) {
        if (!records.isEmpty()) types << NSFilesPromisePboardType << Zaro2RecordPboardType;
        return types;
    }
    // One record that is not content is enough to promise files for the whole selection.
    bool promise = false;
    for (KRecord* record : records)
        if (!record->isContent()) promise = true;
    if (promise) types << NSFilesPromisePboardType;
    // Starting from the promise keeps the two file types exclusive: once files are promised,
    // NSFilenamesPboardType is never added. writeRecords relies on this when it picks the one type
    // to write at once.
    bool files = promise, webURLs = false;
    for (KRecord* record : records) {
        // Each of the two types is added once at most, so the search can end when both are
        // settled.
        if (files && webURLs) break;
        if (!files && record->isContent() && !record->existingPath().isEmpty()) {
            types << NSFilenamesPboardType;
            files = true;
        }
        if (!webURLs && hasWebURL(record)) {
            types << WebURLsWithTitlesPboardType;
            webURLs = true;
        }
    }
    // The text, table and link types describe one record, so a larger selection does not get them.
    // Example: two web bookmarks without files, dragged together, yield
    // WebURLsWithTitlesPboardType, the view marker and the record type; copied to the general
    // pasteboard, they yield the string type in place of the marker.
    if (records.size() == 1) {
        KRecord* record = records.first();
        if (record->isSheet()) types << NSTabularTextPboardType;
        if (record->convertableTo(1)) types << NSRTFDPboardType << NSRTFPboardType;
        types << NSStringPboardType;
        if (!record->stringURL().isEmpty()) types << NSURLPboardType;
    } else if (pasteboard && pasteboard->isGeneral()) {
        types << NSStringPboardType;
    }
    // Only drags get the marker. draggingInfoForPasteboard looks for it to tell a source in this
    // program when no drag event was noted.
    if (pasteboard && pasteboard->name() == platform::Pasteboard::dragPasteboardName)
        types << ZaroCustomViewPboardType;
    if (!records.isEmpty()) types << Zaro2RecordPboardType;
    return types;
}

QStringList DragAndDrop::writeRecords(platform::Pasteboard& pasteboard,
                                      const QList<KRecord*>& records)
{
    const QStringList types = dropTypesForRecords(&pasteboard, true, records);
    if (types.isEmpty()) return types;
    // The provider holds its own copy of the list, since it may be asked for data long after this
    // call has returned. The copy is of pointers, not of the records.
    pasteboard.declareTypes(types, [records](platform::Pasteboard& pb, const QString& type) {
        provideDataForTypeOfRecords(pb, type, records);
    });
    // Must follow declareTypes, because the type has to be declared before its data is set.
    if (types.contains(NSFilesPromisePboardType))
        provideDataForTypeOfRecords(pasteboard, NSFilesPromisePboardType, records);
    else if (types.contains(NSFilenamesPboardType))
        provideDataForTypeOfRecords(pasteboard, NSFilenamesPboardType, records);
    // Other programs take files as a URI list: the files themselves travel
    // there when no link does.
    if (types.contains(NSFilenamesPboardType) && !types.contains(NSURLPboardType))
        pasteboard.addTypes({NSURLPboardType},
                            [records](platform::Pasteboard& pb, const QString& type) {
                                provideDataForTypeOfRecords(pb, type, records);
                            });
    // The list returned is the one first declared; a URI list added just above is not in it.
    return types;
}

// Tries the forms special to a single content record first, then the general forms for any
// selection. A type that no branch can serve is left without data.
void DragAndDrop::provideDataForTypeOfRecords(platform::Pasteboard& pasteboard, const QString& type,
                                              const QList<KRecord*>& records)
{
    try {
        if (records.size() == 1 && records.first()->isContent()) {
            KRecord* record = records.first();
            if (type == NSTabularTextPboardType && record->isSheet()) {
                pasteboard.setString(record->tabSeparatedValues(), type);
                return;
            }
            if ((type == NSRTFPboardType || type == NSRTFDPboardType) && record->convertableTo(1)) {
                const QByteArray data =
                    type == NSRTFPboardType ? record->RTFData() : record->RTFDData();
                // With empty data the code falls through, and as no later branch handles the RTF
                // types, nothing is written.
                if (!data.isEmpty()) {
                    pasteboard.setData(data, type);
                    return;
                }
            }
            // A markup record gives its source, any other its plain text. A single record that
            // cannot be converted falls through to the string branch below and gives its title.
            if (type == NSStringPboardType && record->convertableTo(0)) {
                pasteboard.setString(record->isMarkup() ? record->source() : record->plainText(),
                                     type);
                return;
            }
            if (type == NSURLPboardType) {
                // One URI list serves file names and links here: the file
                // when the record has one, else its link.
                const QString path = record->existingPath();
                const QString url = path.isEmpty()
                                        ? record->stringURL()
                                        : QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
                if (!url.isEmpty()) pasteboard.setString(url, type);
                // Returns even when there was nothing to write, so the URI list branch further
                // down serves only several records or a single one that is not content.
                return;
            }
        }
        if (type == NSFilesPromisePboardType) {
            QVariantList fileTypes;
            for (KRecord* record : records) {
                const QString fileType = record->fileType();
                // Each type is listed once, in order of first appearance: records of types a, b, a
                // give [a, b].
                if (!fileType.isEmpty() && !fileTypes.contains(fileType)) fileTypes << fileType;
            }
            pasteboard.setPropertyList(fileTypes, type);
        } else if (type == NSFilenamesPboardType) {
            QVariantList paths;
            for (KRecord* record : records) {
                const QString path = record->existingPath();
                if (path.isEmpty()) continue;
                KBase2* kbase = kbaseOf(record);
                // The added slash limits the match to files inside the folder: with files in
                // "/db/Files", the path "/db/Files2/x" does not match. Only files kept there get
                // the record's comment written to them; files elsewhere on the disk are left
                // unchanged.
                if (kbase && path.startsWith(kbase->filesPath() + u'/') &&
                    !record->comment().isEmpty())
                    record->setCommentAtPath(path, true);
                paths << path;
            }
            pasteboard.setPropertyList(paths, type);
        } else if (type == NSURLPboardType) {
            QByteArray list;
            for (KRecord* record : records) {
                const QString path = record->existingPath();
                // A URI list ends every entry with CR LF, the last one included. Records without
                // an existing file are left out.
                if (!path.isEmpty()) list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
            }
            if (!list.isEmpty()) pasteboard.setData(list, type);
        } else if (type == WebURLsWithTitlesPboardType) {
            QVariantList links, titles;
            for (KRecord* record : records) {
                // Skips the record for both lists at once, so that links and titles stay paired by
                // position.
                if (!hasWebURL(record)) continue;
                links << QUrl(record->stringURL()).toString(QUrl::FullyEncoded);
                titles << record->title();
            }
            pasteboard.setPropertyList(QVariantList{links, titles}, type);
        } else if (type == NSStringPboardType) {
            QString titles;
            // Every title ends with a line break: "A" and "B" give "A\nB\n".
            for (KRecord* record : records)
                titles += QStringLiteral("%1\n").arg(record->title());
            pasteboard.setString(titles, type);
        } else if (type == Zaro2RecordPboardType) {
            QVariantList uuids;
            for (KRecord* record : records)
                if (!record->UUID().isEmpty()) uuids << record->UUID();
            pasteboard.setPropertyList(uuids, type);
        }
    } catch (const std::exception& e) {
        logDropException(QStringLiteral("pasteboard:provideDataForType:ofRecords:"), e);
    }
}

QStringList DragAndDrop::namesOfPromisedFilesDroppedAtDestinationForDraggedRecords(
    const QString& folder, const QList<KRecord*>& records)
{
    // An export that returns no value is reported as an empty list, the same as one that wrote no
    // names.
    return KBase2Export::namesOfRecords(records, folder).value_or(QStringList());
}

// ------------------------------------------------------------------------------ drops

QList<KRecord*> DragAndDrop::droppedRecords(const DraggingInfo& info)
{
    // draggingInfoForPasteboard does not set sourceRecords, so drops that come through the virtual
    // methods resolve their records from the pasteboard.
    if (!info.sourceRecords.isEmpty()) return info.sourceRecords;
    return CoverFlowItems::recordsFromPasteboard(info.pasteboard);
}

// Inside one database the default is to move, between databases to copy. Example: for records of
// another database no key gives copy, Command alone gives move, and Option with Command gives copy
// again, since link is offered only within the target's own database.
quint32 DragAndDrop::dragOperationForRecords(const QList<KRecord*>& records, KRecord* target,
                                             quint32 modifiers)
{
    // Other modifier bits are masked off, as the comparisons below are exact.
    const quint32 keys = modifiers & (kAlternateKeyMask | kCommandKeyMask);
    if (allIn(records, kbaseOf(target))) {
        if (keys == kAlternateKeyMask) return platform::DragOperationCopy;
        if (keys == (kAlternateKeyMask | kCommandKeyMask)) return platform::DragOperationLink;
        return platform::DragOperationMove;
    }
    return keys == kCommandKeyMask ? platform::DragOperationMove : platform::DragOperationCopy;
}

quint32 DragAndDrop::dragOperation(const DraggingInfo& info, KRecord* target)
{
    if (platform::isProgressStarted() || !target || !target->isContainer() || !info.pasteboard)
        return platform::DragOperationNone;
    const QList<KRecord*> records = droppedRecords(info);
    // For records the keys and the databases decide alone; the source mask is not consulted.
    if (!records.isEmpty()) return dragOperationForRecords(records, target, info.modifiers);
    const quint32 keys = info.modifiers & (kAlternateKeyMask | kCommandKeyMask);
    if (keys == (kAlternateKeyMask | kCommandKeyMask) &&
        capture::containsFilenames(*info.pasteboard)) {
        const quint32 mask = info.sourceMask & 7;
        // Only the three lowest bits are compared. Masks of 2 and 5 give link; 7, with all three
        // set, gives none rather than falling back to copy.
        return mask == 2 || mask == 5 ? platform::DragOperationLink : platform::DragOperationNone;
    }
    return info.sourceMask & platform::DragOperationCopy ? platform::DragOperationCopy
                                                         : platform::DragOperationNone;
}

bool DragAndDrop::getDroppedRecords(QList<KRecord*>* records, const DraggingInfo& info,
                                    KRecord* target)
{
    const QList<KRecord*> dragged = droppedRecords(info);
    // True with an empty list is a distinct answer: the drag does carry records, but none may go
    // into the target. performDrop then refuses the drop instead of capturing the pasteboard as
    // foreign content. A caller must have checked the pasteboard for null.
    if (dragged.isEmpty() && !capture::containsRecords(*info.pasteboard)) return false;
    QList<KRecord*> valid;
    for (KRecord* record : dragged) {
        // A null target, as used for the trash, filters nothing out.
        if (target && (record == target || target->isDescendantOf({record}))) continue;
        valid << record;
    }
    if (records) *records = valid;
    return true;
}

bool DragAndDrop::performDrop(const DraggingInfo& info, KRecord* target, quint32 index)
{
    // Exact comparisons: a mask that holds one of these operations along with others is let
    // through.
    if (info.sourceMask == platform::DragOperationDelete ||
        info.sourceMask == platform::DragOperationPrivate || !target || !target->isContainer() ||
        !info.pasteboard)
        return false;
    try {
        KBase2* kbase = kbaseOf(target);
        if (!kbase) return false;
        QList<KRecord*> records;
        if (getDroppedRecords(&records, info, target)) {
            if (records.isEmpty()) return false;
            target->addToLastDestinations();
            // The operation is chosen again from the filtered list and the keys in info, so it can
            // differ from the last hover answer if the filter removed the only foreign record.
            switch (dragOperationForRecords(records, target, info.modifiers)) {
            case platform::DragOperationCopy: {
                const QList<KRecord*> copies = kbase->duplicateRecords(records, target, index);
                if (copies.isEmpty()) return false;
                reloadWindowsAfterDuplicateOperation(*kbase, copies);
                return true;
            }
            case platform::DragOperationLink: {
                // The parents are recorded before the operation changes them.
                kbase->pushParentsOfRecords(records, QStringLiteral("Replicate"));
                const QList<KRecord*> replicants = kbase->replicateRecords(records, target, index);
                if (replicants.isEmpty()) return false;
                reloadWindowsAfterReplicateOperation(*kbase, replicants);
                return true;
            }
            default:
                break;
            }
            // Reached only for a move. Records from other databases take the static method, which
            // gets the reload delay itself, so no reload is scheduled here.
            if (!allIn(records, kbase)) {
                const std::optional<QList<KRecord*>> moved =
                    KBase2::moveRecords(records, target, index, KOperationMove, kReloadDelay);
                return moved && !moved->isEmpty();
            }
            kbase->pushParentsOfRecords(records, QStringLiteral("Move"));
            kbase->lockBrain();
            const bool moved = kbase->moveRecords(records, target, index);
            // Comes before the result is tested, so a refused move releases the lock too.
            kbase->unlockBrainAndFlushAfterDelay();
            if (!moved) return false;
            reloadWindowsAfterMoveOperation(*kbase, records);
            return true;
        }

        // Anything else is captured.
        const quint32 keys = info.modifiers & (kAlternateKeyMask | kCommandKeyMask);
        // Linking needs a source that offers nothing else, or a mask of exactly 5 from another
        // program with Option and Command held and file names on the pasteboard. Everything else
        // is captured without linking.
        const bool link = info.sourceMask == platform::DragOperationLink ||
                          (info.sourceMask == 5 && !info.sourceInApplication &&
                           keys == (kAlternateKeyMask | kCommandKeyMask) &&
                           capture::containsFilenames(*info.pasteboard));
        KBase2Capture::CaptureOptions options;
        // info and accepted are passed as pointers that are valid only until this method returns,
        // so the capture must not keep them.
        options.info = &info;
        options.link = link;
        options.group = target;
        options.delay = kReloadDelay;
        options.select = true;
        bool accepted = false;
        options.accepted = &accepted;
        KBase2Capture(*kbase).capturePasteboard(*info.pasteboard, options);
        // The source learns whether the capture took the drop.
        return accepted;
    } catch (const std::exception& e) {
        logDropException(QStringLiteral("performDrop:pboard:source:mask:onTarget:index:"), e);
        return false;
    }
}

quint32 DragAndDrop::dragOperationOnTrash(const DraggingInfo& info)
{
    if (platform::isProgressStarted() || !info.pasteboard) return platform::DragOperationNone;
    // Looks only at the pasteboard's types; which records are meant is settled at the drop.
    return capture::containsRecords(*info.pasteboard) ? platform::DragOperationMove
                                                      : platform::DragOperationNone;
}

bool DragAndDrop::performDropOnTrash(const DraggingInfo& info)
{
    if (!info.pasteboard) return false;
    try {
        QList<KRecord*> records;
        if (!getDroppedRecords(&records, info, nullptr) || records.isEmpty()) return false;
        // Must run before the move, while the records still have their old parents. The selection
        // may span several databases, so both calls work across all of them.
        KBase2::pushParentsOfRecordsInAllKBases(records, QStringLiteral("Delete"));
        // The answer is whether the records went to the trash.
        return KBase2::moveRecordsToTrashInAllKBases(records);
    } catch (const std::exception& e) {
        logDropException(QStringLiteral("performDropOnTrash:"), e);
        return false;
    }
}

void DragAndDrop::reloadWindowsAfterMoveOperation(KBase2& kbase, const QList<KRecord*>& records)
{
    scheduleReload(kbase, KOperationMove, records,
                   QStringLiteral("reloadWindowsAfterMoveOperation:"));
}

void DragAndDrop::reloadWindowsAfterReplicateOperation(KBase2& kbase,
                                                       const QList<KRecord*>& records)
{
    scheduleReload(kbase, KOperationReplicate, records,
                   QStringLiteral("reloadWindowsAfterReplicateOperation:"));
}

void DragAndDrop::reloadWindowsAfterDuplicateOperation(KBase2& kbase,
                                                       const QList<KRecord*>& records)
{
    scheduleReload(kbase, KOperationDuplicate, records,
                   QStringLiteral("reloadWindowsAfterDuplicateOperation:"));
}

// -------------------------------------------------------------------------- Qt's events

quint32 DragAndDrop::modifierMask(Qt::KeyboardModifiers modifiers)
{
    // Ctrl+Shift sets both bits and so matches the link case, while Shift alone sets just the
    // Option bit and means duplicate within a database. Modifiers such as Meta are ignored.
    quint32 mask = 0;
    if (modifiers & (Qt::AltModifier | Qt::ShiftModifier)) mask |= kAlternateKeyMask;
    if (modifiers & Qt::ControlModifier) mask |= kCommandKeyMask;
    return mask;
}

void DragAndDrop::noteDropEvent(const QDropEvent* event)
{
    if (!event) return;
    NotedDrop& noted = notedDrop();
    noted.valid = true;
    noted.sourceMask = platform::dragOperationMaskForDropActions(event->possibleActions());
    // Qt gives a source object only for drags begun in this application; for other programs it is
    // null.
    noted.sourceInApplication = event->source() != nullptr;
    noted.modifiers = modifierMask(event->modifiers());
}

void DragAndDrop::forgetDropEvent()
{
    notedDrop() = NotedDrop();
}

DraggingInfo DragAndDrop::draggingInfoForPasteboard(platform::Pasteboard& pasteboard)
{
    DraggingInfo info;
    info.pasteboard = &pasteboard;
    const NotedDrop& noted = notedDrop();
    if (noted.valid) {
        info.sourceMask = noted.sourceMask;
        info.sourceInApplication = noted.sourceInApplication;
        info.modifiers = noted.modifiers;
    } else {
        // With every operation allowed, a paste of foreign content is accepted as a copy.
        info.sourceMask = platform::DragOperationEvery;
        info.sourceInApplication = pasteboard.types().contains(ZaroCustomViewPboardType);
        // Asks the window system for the keys held at this moment, rather than the state as of the
        // last event Qt delivered.
        info.modifiers = modifierMask(QGuiApplication::queryKeyboardModifiers());
    }
    return info;
}

QObject* DragAndDrop::installDropWatcher(QObject* application)
{
    if (!application) return nullptr;
    // The application object owns the watcher and deletes it. It has to be the application itself:
    // a filter on any other object would see only that object's events.
    auto* watcher = new DropWatcher(application);
    application->installEventFilter(watcher);
    return watcher;
}

// ------------------------------------------------------------------- the views' services

QStringList DragAndDrop::dropTypesForRecords(const QList<KRecord*>& records)
{
    // Without a pasteboard the view marker is never included, nor the string type unless there is
    // exactly one record.
    return dropTypesForRecords(nullptr, true, records);
}

QStringList DragAndDrop::writeRecordsToPasteboard(platform::Pasteboard& pasteboard,
                                                  const QList<KRecord*>& records)
{
    return writeRecords(pasteboard, records);
}

void DragAndDrop::provideDataForType(platform::Pasteboard& pasteboard, const QString& type,
                                     const QList<KRecord*>& records)
{
    provideDataForTypeOfRecords(pasteboard, type, records);
}

QStringList DragAndDrop::namesOfPromisedFilesDroppedAtDestination(const QString& folder,
                                                                  const QList<KRecord*>& records)
{
    return namesOfPromisedFilesDroppedAtDestinationForDraggedRecords(folder, records);
}

QStringList DragAndDrop::registeredDraggedTypes()
{
    return draggedTypes();
}

bool DragAndDrop::containsRecords(platform::Pasteboard& pasteboard)
{
    return capture::containsRecords(pasteboard);
}

QList<KRecord*> DragAndDrop::droppedRecords(platform::Pasteboard& pasteboard)
{
    return droppedRecords(draggingInfoForPasteboard(pasteboard));
}

unsigned DragAndDrop::dragOperation(platform::Pasteboard& pasteboard, KRecord* target)
{
    return dragOperation(draggingInfoForPasteboard(pasteboard), target);
}

bool DragAndDrop::performDrop(platform::Pasteboard& pasteboard, KRecord* target, qint32 index)
{
    const DraggingInfo info = draggingInfoForPasteboard(pasteboard);
    // The cast turns a negative index into a large one: -1 arrives as 4294967295.
    const bool done = performDrop(info, target, quint32(index));
    // info is a copy, so the note can go as soon as the drop is done. Otherwise a paste made
    // before the watcher's timer fires would take the drop's keys and mask for its own.
    forgetDropEvent();
    return done;
}
