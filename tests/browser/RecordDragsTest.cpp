// Records on a pasteboard for drags and copies: the data source's types,
// the record type (UUIDs) and the records' files as links, for the grid
// views and the cover flow alike.

#include "tests/browser/BrowserTestSupport.h"

#include "Zaro/browser/CoverFlowItems.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/OutlineDataSource.h"
#include "Zaro/browser/RecordDrags.h"
#include "platform/Pasteboard.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>

using namespace itemtest;

namespace {

// The drag-and-drop layer as the exchange subsystem will be: one type of
// its own, written when asked.
class TextServices : public DragAndDropServices {
public:
    // An empty record list offers no type at all; otherwise one type is promised here and filled
    // in later by provideDataForType.
    QStringList dropTypesForRecords(const QList<KRecord*>& records) override
    {
        return records.isEmpty() ? QStringList() : QStringList{NSStringPboardType};
    }
    void provideDataForType(platform::Pasteboard& pasteboard, const QString& type,
                            const QList<KRecord*>& records) override
    {
        // Counting the calls is how the tests tell a promised type from a written one.
        ++provided;
        QStringList titles;
        for (KRecord* record : records)
            titles << record->title();
        pasteboard.setString(titles.join(u'\n'), type);
    }
    int provided = 0;
};

// Puts a database with one group, box, behind the tests and registers it for their length. A test
// installs its own services object as the shared layer; items then go through writeItems or
// writeItemsAtIndexes, and the pasteboard is asked for its types, records and links.
class RecordDragsTest : public ItemTest {
protected:
    KRecord* fileRecord(const QString& title)
    {
        QDir().mkpath(db->filesPath());
        const QString path = db->filesPath() + "/" + title + ".txt";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("words");
        file.close();
        KRecord* record = doc(title, box);
        // The record gets the path in its stored form, made against the database's files folder;
        // existingPath is later asked for the real one.
        record->setPath(KRecord::storedFormOfPath(path, db->filesPath()));
        return record;
    }
    void SetUp() override
    {
        ItemTest::SetUp();
        // A fatal failure in the base SetUp does not end this function by itself, and the database
        // may then be missing.
        if (HasFatalFailure()) return;
        KBase2::addKBase(db);
        box = group("Box");
    }
    void TearDown() override
    {
        // The services object is a local of the test body and is gone by now, so the shared
        // pointer is cleared before anything else runs.
        DragAndDropServices::setShared(nullptr);
        KBase2::removeKBase(db);
        ItemTest::TearDown();
    }
    KRecord* box = nullptr;
};

TEST_F(RecordDragsTest, RecordsTravelWithTheirTypesUUIDsAndFiles)
{
    TextServices services;
    DragAndDropServices::setShared(&services);
    KRecord* withFile = fileRecord("Letter");
    KRecord* plain = doc("Note", box);
    ManagerItem root(box, nullptr);
    QList<ManagerItem*> items;
    for (int i = 0; i < root.numberOfChildren(); ++i)
        items << root.childAtIndex(i);
    OutlineDataSource source;

    struct Case {
        const char* name;
        OutlineDataSource* dataSource;
        QStringList types;
    };
    const Case cases[] = {
        {"with a data source", &source,
         {NSStringPboardType, CoverFlowItems::kRecordPboardType, NSURLPboardType}},
        {"without one", nullptr, {CoverFlowItems::kRecordPboardType, NSURLPboardType}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Pasteboard pasteboard;
        ASSERT_TRUE(RecordDrags::writeItems(items, pasteboard, c.dataSource));
        EXPECT_EQ(pasteboard.types(), c.types);
        EXPECT_EQ(CoverFlowItems::recordsFromPasteboard(&pasteboard).size(), 2);
        // Only the record with a file has a link.
        EXPECT_EQ(pasteboard.dataForType(NSURLPboardType),
                  QUrl::fromLocalFile(withFile->existingPath()).toEncoded() + "\r\n");
        // The counter is not set back between the cases; 0 and 1 hold because a single case has a
        // data source.
        if (c.dataSource) {
            EXPECT_EQ(services.provided, 0); // not before a destination asks
            EXPECT_TRUE(pasteboard.stringForType(NSStringPboardType).contains("Note"));
            EXPECT_EQ(services.provided, 1);
        }
    }
    // No file among them: no link type.
    platform::Pasteboard noFiles;
    // Picks whichever item holds the plain record, so the check does not hang on the order of the
    // children.
    ASSERT_TRUE(RecordDrags::writeItems({items[plain == items[0]->record() ? 0 : 1]}, noFiles, nullptr));
    EXPECT_EQ(noFiles.types(), QStringList{CoverFlowItems::kRecordPboardType});

    // Nothing with a record: NO, and the pasteboard keeps what it held.
    platform::Pasteboard kept;
    kept.declareTypes({NSStringPboardType});
    kept.setString("before", NSStringPboardType);
    EXPECT_FALSE(RecordDrags::writeItems({}, kept, &source));
    EXPECT_EQ(kept.stringForType(NSStringPboardType), "before");
    // A null entry is passed over like a record without a file.
    EXPECT_TRUE(RecordDrags::fileUriList({plain, nullptr}).isEmpty());
}

TEST_F(RecordDragsTest, CoversOfferTheLayersTypesBesideTheRecordType)
{
    TextServices services;
    DragAndDropServices::setShared(&services);
    doc("Note", box);
    ManagerItem root(box, nullptr);
    platform::Pasteboard pasteboard;
    ASSERT_TRUE(CoverFlowItems::writeItemsAtIndexes(root, {0}, pasteboard));
    // Here the record type comes first and the layer's type after it, the reverse of what
    // writeItems declares; the lists are compared in order.
    EXPECT_EQ(pasteboard.types(),
              (QStringList{CoverFlowItems::kRecordPboardType, NSStringPboardType}));
    EXPECT_EQ(services.provided, 0);
    EXPECT_EQ(pasteboard.stringForType(NSStringPboardType), "Note");
    EXPECT_EQ(CoverFlowItems::recordsFromPasteboard(&pasteboard).size(), 1);
}

} // namespace
