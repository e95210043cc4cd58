#pragma once
// How the record views put records on a pasteboard (a drag or the
// clipboard) and hand a drag to Qt. The grid views write the types the data
// source declares for them, always the record type (a property list of UUID
// strings, which our own views read back) and the records' files as a URI
// list, so that a file manager or another program receives the files
// themselves. The lists and tables hand Qt the data source's pasteboard,
// with the records written as files for another program that asks for a URI
// list the pasteboard lacks.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QVariant>
#include <QtCore/QtGlobal>

#include <functional>

class KRecord;
class ManagerItem;
class QMimeData;
class OutlineDataSource;
namespace platform {
class Pasteboard;
}

namespace RecordDrags {

// NO when none of the items has a record (the pasteboard is then left
// alone).
bool writeItems(const QList<ManagerItem*>& items, platform::Pasteboard& pasteboard,
                OutlineDataSource* dataSource);
// The record type's property list: the records' UUIDs (a record without
// one is left out).
QVariantList recordUUIDs(const QList<KRecord*>& records);
// "file://" links of the records' existing files, CRLF-terminated; empty
// when none has a file.
QByteArray fileUriList(const QList<KRecord*>& records);

// What a drag of the records offers Qt: the pasteboard's types, and for a
// drop outside the program the records written as files into a new
// temporary folder when a destination first asks for "text/uri-list" that
// the pasteboard does not hold (the folder stays: the destination reads the
// files after the drop). Drops inside the program read the pasteboard itself
// (its lazy types unresolved), so only another program's request writes
// files. The caller owns the answer.
QMimeData* mimeDataForDrag(platform::Pasteboard& pasteboard, const QList<KRecord*>& records);

// Whether a grid view takes a drag that enters it: never while a progress
// panel runs; with a drop handler of its own only records, else whatever the
// drag-and-drop layer registered.
bool acceptsEnteringDrag(const QMimeData* data, bool ownDropHandler);

// A view's own handling of records dropped onto target at index
// (kNotFound: into it).
using DropHandler = std::function<bool(const QList<KRecord*>& records, KRecord* target,
                                       quint32 index, Qt::DropAction action)>;
// Carries out a drop onto target: through the handler when there is one
// (records only), else through the drag-and-drop services. YES when done.
bool performDrop(const QMimeData* data, const DropHandler& handler, KRecord* target, quint32 index,
                 Qt::DropAction action);

} // namespace RecordDrags
