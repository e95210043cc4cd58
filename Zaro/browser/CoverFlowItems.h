#pragma once
// Items of the cover flow: the children of a root item stand for the shown
// records, each answering its cover (a file, a thumbnail, a movie, a link
// or nothing), title and subtitle; the root is the flow's data source and
// delegate; a FlowSelection lets a flow answer the selection queries of
// record views. Records travel in drags as a property list of UUID strings
// under "Zaro2RecordPboardType".

#include "Classes/images/ImageRepresentations.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class KRecord;
class ManagerItem;
class QObject;
namespace platform {
class Pasteboard;
}

namespace CoverFlowItems {

inline const QString kRecordPboardType = QStringLiteral("Zaro2RecordPboardType");

// How a cover is drawn, first match wins.
enum class RepresentationType {
    None,
    QuickLookPath, // a file the preview service renders (pictures and others)
    Image,         // the record's thumbnail
    MoviePath,     // a frame of the movie at the path
    URL,           // a bookmark's link
};

struct Representation {
    RepresentationType type = RepresentationType::None;
    QString path;         // QuickLookPath, MoviePath
    varno::ImagePtr image; // Image
    QString url;          // URL
};

QString imageUID(const ManagerItem& item);
Representation imageRepresentation(const ManagerItem& item);
inline int imageVersion(const ManagerItem&) { return 1; }
inline bool isSelectable(const ManagerItem&) { return true; }
// The title, then " [info]" when the record has an info line.
QString imageTitle(const ManagerItem& item);
// The comment, else the URL string.
QString imageSubtitle(const ManagerItem& item);

// --- The root as data source and delegate -------------------------------------
int numberOfItemsInImageFlow(ManagerItem& root);
ManagerItem* itemAtIndex(ManagerItem& root, int index);
// Posts the selection notification with the flow view as object.
void didSelectItemAtIndex(QObject* flowView, int index);
// The record a double click opens (the caller hands it to the application).
KRecord* recordToOpenAtIndex(ManagerItem& root, int index);
// Writes the records of the children at the indexes (ascending) as UUIDs;
// NO for no index or no record.
bool writeItemsAtIndexes(ManagerItem& root, QList<int> indexes, platform::Pasteboard& pasteboard);
// The records named on the pasteboard, in open databases; UUIDs of no open
// database are skipped. Empty for no pasteboard or no list.
QList<KRecord*> recordsFromPasteboard(platform::Pasteboard* pasteboard);

// --- Drag source -------------------------------------------------------------------
// Every operation inside the program, copy and generic outside (Cocoa bits).
unsigned draggingSourceOperationMaskForLocal(bool local);

// --- A flow as a record view -----------------------------------------------------------
// The selection of a flow over a root item; a flow that is not there (no
// widget) answers null, NO and 0 everywhere.
class FlowSelection {
public:
    FlowSelection(ManagerItem* root, int selectedIndex) : m_root(root), m_index(selectedIndex) {}
    ManagerItem* selectedManagerItem() const;
    KRecord* selectedRecord() const;
    QList<KRecord*> selectedRecordsIncludingNodes(bool includingNodes, bool minimumCover = false) const;
    QList<ManagerItem*> selectedItemsIncludingNodes(bool includingNodes, bool minimumCover = false) const;
    bool hasSelectedRecordsIncludingNodes(bool includingNodes) const;
    unsigned numberOfSelectedRecordsIncludingNodes(bool includingNodes) const;
    unsigned numberOfSelectedRecords() const { return selectedRecord() ? 1 : 0; }
    int numberOfBrowserItems() const;

private:
    ManagerItem* m_root;
    int m_index;
};

} // namespace CoverFlowItems
