#pragma once
// How the grid views put records on a pasteboard (a drag or the clipboard):
// the types the data source declares for them, always the record type (a
// property list of UUID strings, which our own views read back) and the
// records' files as a URI list, so that a file manager or another program
// receives the files themselves.

#include <QtCore/QByteArray>
#include <QtCore/QList>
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
// "file://" links of the records' existing files, CRLF-terminated; empty
// when none has a file.
QByteArray fileUriList(const QList<KRecord*>& records);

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
