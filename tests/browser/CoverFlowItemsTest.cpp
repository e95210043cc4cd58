// Cover-flow items: the cover each record shows, its title and subtitle,
// dragging covers as UUIDs and reading them back, and a flow's selection.

#include "tests/browser/BrowserTestSupport.h"

#include "Zaro/browser/CoverFlowItems.h"
#include "Zaro/browser/DragAndDropMatrix.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtGui/QImage>

using namespace itemtest;
using CoverFlowItems::RepresentationType;

namespace {

class CoverFlow : public ItemTest {
protected:
    // A file in the database's files folder, stored as the record's path.
    QString attachFile(KRecord* record, const QString& name)
    {
        QDir().mkpath(db->filesPath());
        const QString path = db->filesPath() + QStringLiteral("/") + name;
        QFile file(path);
        // EXPECT and not ASSERT, since a fatal check returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
        file.close();
        // The record keeps the stored form of the path, while the full path is returned for
        // comparison, since covers are expected to report full paths.
        EXPECT_TRUE(record->setPath(KRecord::storedFormOfPath(path, db->filesPath())));
        return path;
    }
    static varno::ImagePtr picture()
    {
        QImage pixels(8, 6, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled before use.
        pixels.fill(Qt::blue);
        return varno::imageWithCGImageRef(pixels);
    }
};

TEST_F(CoverFlow, EachKindOfRecordShowsItsCover)
{
    KRecord* picture = doc("Photo", root, PictureType);
    const QString picturePath = attachFile(picture, "photo.png");
    KRecord* lostPicture = doc("Lost photo", root, PictureType);
    // This file is never created. The record also has a thumbnail, and that is shown instead: type
    // Image, with no path.
    lostPicture->setPath(KRecord::storedFormOfPath(db->filesPath() + "/gone.png", db->filesPath()));
    // The class name is needed because the local record picture hides the function.
    ASSERT_TRUE(db->setThumbnail(CoverFlow::picture(), lostPicture));
    KRecord* movie = doc("Clip", root, QuickTimeType);
    const QString moviePath = attachFile(movie, "clip.mov");
    KRecord* text = doc("Notes", root, PlainTextType);
    const QString textPath = attachFile(text, "notes.txt");
    KRecord* bookmark = doc("Site", root, BookmarkType);
    ASSERT_TRUE(bookmark->setStringURL("https://example.org/a"));
    KRecord* bare = doc("Bare", root, PlainTextType);
    KRecord* box = group("Box");

    struct Case {
        KRecord* record;
        RepresentationType type;
        QString path, url;
        bool image;
    };
    // A file that exists is passed on as a path, MoviePath for the movie and QuickLookPath for the
    // picture and the text. A bookmark without a file gives its URL, and a record with none of
    // these, like the group, gives None. Fields that do not belong to the type stay empty.
    const Case cases[] = {
        {picture, RepresentationType::QuickLookPath, picturePath, {}, false},
        {lostPicture, RepresentationType::Image, {}, {}, true},
        {movie, RepresentationType::MoviePath, moviePath, {}, false},
        {text, RepresentationType::QuickLookPath, textPath, {}, false},
        {bookmark, RepresentationType::URL, {}, "https://example.org/a", false},
        {bare, RepresentationType::None, {}, {}, false},
        {box, RepresentationType::None, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record->title().toStdString());
        ManagerItem item(c.record, nullptr);
        const CoverFlowItems::Representation got = CoverFlowItems::imageRepresentation(item);
        EXPECT_EQ(got.type, c.type);
        EXPECT_EQ(got.path, c.path);
        EXPECT_EQ(got.url, c.url);
        EXPECT_EQ(bool(got.image), c.image);
        EXPECT_EQ(CoverFlowItems::imageUID(item), c.record->UUID());
        // The version is 1 for each record here, whatever its kind, so the UUID alone tells these
        // covers apart.
        EXPECT_EQ(CoverFlowItems::imageVersion(item), 1);
    }
}

TEST_F(CoverFlow, TitlesCarryTheInfoLineAndSubtitlesFallBackToTheURL)
{
    KRecord* pdf = doc("Paper", root, PDFType);
    // The size is set for the sake of the info line, which the title shows in brackets. The check
    // below makes sure that line is not empty, as the expected title is built from it; Plain gets
    // no brackets.
    pdf->setSize({595, 842});
    KRecord* plain = doc("Plain", root, PlainTextType);
    KRecord* commented = doc("Commented", root, BookmarkType);
    ASSERT_TRUE(commented->setStringURL("https://example.org/c"));
    ASSERT_TRUE(commented->setComment("Read later"));
    KRecord* linked = doc("Linked", root, BookmarkType);
    ASSERT_TRUE(linked->setStringURL("https://example.org/l"));

    ManagerItem pdfItem(pdf, nullptr), plainItem(plain, nullptr), commentedItem(commented, nullptr),
        linkedItem(linked, nullptr);
    ASSERT_FALSE(pdf->infoString().isEmpty());
    EXPECT_EQ(CoverFlowItems::imageTitle(pdfItem), "Paper [" + pdf->infoString() + "]");
    EXPECT_EQ(CoverFlowItems::imageTitle(plainItem), "Plain");
    // A comment comes before the URL, which this record has as well. Without a comment the URL is
    // used, and with neither the subtitle is empty.
    EXPECT_EQ(CoverFlowItems::imageSubtitle(commentedItem), "Read later");
    EXPECT_EQ(CoverFlowItems::imageSubtitle(linkedItem), "https://example.org/l");
    EXPECT_EQ(CoverFlowItems::imageSubtitle(plainItem), QString());
}

TEST_F(CoverFlow, DraggedCoversTravelAsUUIDsAndUnknownOnesAreSkipped)
{
    KRecord* box = group("Box");
    for (const char* title : {"c1", "c2", "c3", "c4"})
        ASSERT_TRUE(doc(title, box));
    ManagerItem flowRoot(box, nullptr);
    ASSERT_EQ(CoverFlowItems::numberOfItemsInImageFlow(flowRoot), 4);
    KBase2::addKBase(db); // open: its records are found by UUID

    platform::Pasteboard pasteboard;
    EXPECT_FALSE(CoverFlowItems::writeItemsAtIndexes(flowRoot, {}, pasteboard));
    EXPECT_FALSE(CoverFlowItems::writeItemsAtIndexes(flowRoot, {9}, pasteboard));
    // Index 9 above lies beyond the four items and writes nothing. Here the indexes are given as
    // 3, 0, 1, but the records are expected in ascending order, 0, 1, 3.
    ASSERT_TRUE(CoverFlowItems::writeItemsAtIndexes(flowRoot, {3, 0, 1}, pasteboard));
    const QVariantList uuids = pasteboard.propertyListForType(CoverFlowItems::kRecordPboardType).toList();
    ASSERT_EQ(uuids.size(), 3);
    QList<KRecord*> expected;
    for (int i : {0, 1, 3})
        expected << CoverFlowItems::itemAtIndex(flowRoot, i)->record();
    EXPECT_EQ(CoverFlowItems::recordsFromPasteboard(&pasteboard), expected);

    // A UUID of no open database is skipped; no list gives nothing.
    QVariantList withStranger = uuids;
    // The unknown UUID goes in at position 1, between known ones, so a reader that stopped at it
    // would lose the last two records.
    withStranger.insert(1, QStringLiteral("00000000-0000-0000-0000-00000000BEEF"));
    pasteboard.declareTypes({CoverFlowItems::kRecordPboardType});
    ASSERT_TRUE(pasteboard.setPropertyList(withStranger, CoverFlowItems::kRecordPboardType));
    EXPECT_EQ(CoverFlowItems::recordsFromPasteboard(&pasteboard), expected);
    pasteboard.declareTypes({CoverFlowItems::kRecordPboardType});
    pasteboard.setPropertyList(QStringLiteral("not a list"), CoverFlowItems::kRecordPboardType);
    EXPECT_TRUE(CoverFlowItems::recordsFromPasteboard(&pasteboard).isEmpty());
    EXPECT_TRUE(CoverFlowItems::recordsFromPasteboard(nullptr).isEmpty());

    // Through a drag's MIME data and back.
    ASSERT_TRUE(CoverFlowItems::writeItemsAtIndexes(flowRoot, {2}, pasteboard));
    // The new MIME object is owned here. mime is declared before dropped and so outlives it,
    // whether or not dropped still reads from it.
    std::unique_ptr<QMimeData> mime(pasteboard.createMimeData());
    auto dropped = platform::Pasteboard::pasteboardWithMimeData(mime.get());
    EXPECT_EQ(CoverFlowItems::recordsFromPasteboard(dropped.get()),
              QList<KRecord*>{CoverFlowItems::itemAtIndex(flowRoot, 2)->record()});

    // Once the database is closed its UUIDs name nothing.
    KBase2::removeKBase(db);
    // dropped still holds the same UUID; only the lookup among open databases has changed.
    EXPECT_TRUE(CoverFlowItems::recordsFromPasteboard(dropped.get()).isEmpty());

    EXPECT_EQ(CoverFlowItems::draggingSourceOperationMaskForLocal(true), 0xFFFFFFFFu);
    EXPECT_EQ(CoverFlowItems::draggingSourceOperationMaskForLocal(false), 5u);
}

TEST_F(CoverFlow, AFlowAnswersTheSelectionQueriesOfRecordViews)
{
    KRecord* box = group("Box");
    KRecord* sub = group("A group", box);
    KRecord* note = doc("Note", box);
    ManagerItem flowRoot(box, nullptr);
    // The order in which Box lists its two children is not assumed: the index of the group is
    // looked up, and the other one, 1 minus it, is the note.
    const int groupIndex = CoverFlowItems::itemAtIndex(flowRoot, 0)->record() == sub ? 0 : 1;
    const int noteIndex = 1 - groupIndex;

    struct Case {
        const char* name;
        ManagerItem* root;
        int index;
        KRecord* record;
        unsigned withNodes, withoutNodes;
        int items;
    };
    // A group is a node, so it counts with nodes and not without. An index of -1 or 5 selects
    // nothing but leaves the two items, while a null root gives no items at all.
    const Case cases[] = {
        {"a document", &flowRoot, noteIndex, note, 1, 1, 2},
        {"a group", &flowRoot, groupIndex, sub, 1, 0, 2},
        {"nothing selected", &flowRoot, -1, nullptr, 0, 0, 2},
        {"beyond the items", &flowRoot, 5, nullptr, 0, 0, 2},
        {"no flow", nullptr, 0, nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoverFlowItems::FlowSelection flow(c.root, c.index);
        EXPECT_EQ(flow.selectedRecord(), c.record);
        EXPECT_EQ(flow.numberOfSelectedRecordsIncludingNodes(true), c.withNodes);
        EXPECT_EQ(flow.numberOfSelectedRecordsIncludingNodes(false), c.withoutNodes);
        EXPECT_EQ(flow.hasSelectedRecordsIncludingNodes(false), c.withoutNodes == 1);
        EXPECT_EQ(flow.selectedRecordsIncludingNodes(false).size(), qsizetype(c.withoutNodes));
        EXPECT_EQ(flow.selectedItemsIncludingNodes(true).size(), qsizetype(c.withNodes));
        EXPECT_EQ(flow.numberOfSelectedRecords(), c.record ? 1u : 0u);
        EXPECT_EQ(flow.numberOfBrowserItems(), c.items);
    }

    QObject flowView, observer;
    QObject* posted = nullptr;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, DragAndDropMatrix::kSelectionDidChangeNotification, nullptr,
        [&](const platform::Notification& n) { posted = n.object; });
    CoverFlowItems::didSelectItemAtIndex(&flowView, noteIndex);
    // The sender is compared by address, so a plain QObject is enough to act as the view.
    EXPECT_EQ(posted, &flowView);
    EXPECT_EQ(CoverFlowItems::recordToOpenAtIndex(flowRoot, noteIndex), note);
    // An index past the two items gives null, not a failure.
    EXPECT_EQ(CoverFlowItems::recordToOpenAtIndex(flowRoot, 7), nullptr);
}

} // namespace
