// The bases of the data sources: navigation over a root item, the drag's
// records, saved identities and saved selections.

#include "Zaro/browser/GenericDataSource.h"
#include "tests/browser/BrowserTestSupport.h"

using namespace itemtest;

namespace {

// Builds small record trees with the ItemTest fixture and checks how the data sources behave as
// those trees and their items change. An outline takes ownership of its root item and hands out
// raw item pointers, and a null item in its calls stands for the root. Identities and selections
// are tied to records rather than items, so they can be resolved after the items have been
// replaced.
class DataSourceBases : public ItemTest {};

TEST_F(DataSourceBases, TheOutlineWalksItsRootAndDropsItOnRequest)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* note = doc(QStringLiteral("Note"), folder);
    GenericOutlineDataSource source;
    // Without a root, the null item answers as an empty, non-expandable place.
    EXPECT_EQ(source.numberOfChildrenOfItem(nullptr), 0);
    EXPECT_EQ(source.child(0, nullptr), nullptr);
    EXPECT_FALSE(source.isItemExpandable(nullptr));

    source.setRoot(std::make_unique<ManagerItem>(root, nullptr));
    EXPECT_EQ(source.numberOfChildrenOfItem(nullptr), 2); // trash and folder
    GenericManagerItem* folderItem = source.child(0, nullptr);
    ASSERT_TRUE(folderItem);
    EXPECT_EQ(folderItem->record(), folder);
    EXPECT_TRUE(source.isItemExpandable(folderItem));
    EXPECT_EQ(source.numberOfChildrenOfItem(folderItem), 1);
    GenericManagerItem* noteItem = source.child(0, folderItem);
    ASSERT_TRUE(noteItem);
    EXPECT_FALSE(source.isItemExpandable(noteItem));
    EXPECT_EQ(source.numberOfChildrenOfItem(noteItem), 0);
    EXPECT_TRUE(source.containsNeuron(note));
    // Only the root's direct children are listed, folder before trash. The note sits one level
    // deeper, so containsNeuron finds it but objects leaves it out.
    EXPECT_EQ(source.objects(), (QList<KRecord*>{folder, trash}));

    // The root itself stays and only its children go. The two checks that look at loaded items
    // come first, because asking for the number of children loads them again and gives 2.
    source.invalidateRoot();
    EXPECT_FALSE(source.containsNeuron(note));
    EXPECT_TRUE(source.objects().isEmpty());
    EXPECT_EQ(source.numberOfChildrenOfItem(nullptr), 2);

    source.setPboardItems({source.child(0, nullptr)});
    EXPECT_EQ(source.pboardRecords(), QList<KRecord*>{folder});
    // One call clears both the root and the records held for the drag.
    source.releaseItems();
    EXPECT_EQ(source.root(), nullptr);
    EXPECT_TRUE(source.pboardRecords().isEmpty());
}

TEST_F(DataSourceBases, ADragForgetsRecordsThatWereDeleted)
{
    KRecord* kept = doc(QStringLiteral("Kept"));
    KRecord* gone = doc(QStringLiteral("Gone"));
    PboardRecords pboard;
    pboard.setPboardRecords({kept, gone});
    ASSERT_TRUE(gone->destroyRow());
    pboard.removePboardNeurons();
    EXPECT_EQ(pboard.pboardRecords(), QList<KRecord*>{kept});
}

TEST_F(DataSourceBases, SavedIdentitiesFindTheirRecordsAgain)
{
    KBase2::addKBase(db);
    KRecord* note = doc(QStringLiteral("Note"));
    KRecord* anonymous = makeRecord(*db);
    ASSERT_TRUE(anonymous->UUID().isEmpty());
    kernel::Net* net = db->databaseNet();

    const QVariant byUUID = GenericOutlineDataSource::persistentObjectForNeuron(note);
    EXPECT_EQ(byUUID, QVariant(note->UUID()));
    EXPECT_EQ(GenericOutlineDataSource::neuronForPersistentObject(byUUID, net), note);
    const QVariant byID = GenericOutlineDataSource::persistentObjectForNeuron(anonymous);
    // A record without a UUID gets a value that is not a string, so the two kinds of identity can
    // be told apart.
    EXPECT_NE(byID.typeId(), QMetaType::QString);
    EXPECT_EQ(GenericOutlineDataSource::neuronForPersistentObject(byID, net), anonymous);

    struct Case {
        const char* name;
        QVariant object;
        kernel::Net* net;
    };
    const Case misses[] = {
        {"no object", QVariant(), net},
        {"no net", byUUID, nullptr},
        {"an unknown UUID", QStringLiteral("0000"), net},
        {"an unknown ID", QVariant::fromValue<quint32>(0x7FFFFF00u), net},
        {"not a number", QVariant::fromValue(QStringList{"x"}), net},
    };
    for (const Case& c : misses) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GenericOutlineDataSource::neuronForPersistentObject(c.object, c.net), nullptr);
    }
    EXPECT_FALSE(GenericOutlineDataSource::persistentObjectForNeuron(nullptr).isValid());
}

// Keeps the selection in a plain list, so a test sets rows before saving and reads the restored
// result from the same field.
class FakeSelection : public ItemSelectionView {
public:
    QList<qsizetype> rows;
    QList<qsizetype> selectedRows() const override { return rows; }
    void selectRows(const QList<qsizetype>& r) override { rows = r; }
};

TEST_F(DataSourceBases, AListKeepsItsSelectionAcrossARebuild)
{
    QList<KRecord*> records;
    for (const char* title : {"a", "b", "c", "d"})
        records << doc(QString::fromLatin1(title));
    GenericDataSource source;
    for (KRecord* record : records)
        source.addItem(std::make_unique<ManagerItem>(record, nullptr));
    EXPECT_EQ(source.count(), 4);
    FakeSelection view;
    // Rows 1 and 3 are "b" and "d". Row 9 lies past the four items and must be ignored.
    view.rows = {1, 3, 9};
    source.saveSelectionOfView(view);

    // The list comes back in another order, without "b".
    source.removeAll();
    EXPECT_EQ(source.count(), 0);
    for (KRecord* record : {records[3], records[0], records[2]})
        source.addItem(std::make_unique<ManagerItem>(record, nullptr));
    // Emptied so that the rows checked below can only come from the restore.
    view.rows.clear();
    source.restoreSelectionOfView(view);
    // "d" moved from row 3 to row 0 and "b" is gone, so one row remains. The items are new
    // objects, so the match goes by record.
    EXPECT_EQ(view.rows, QList<qsizetype>{0});
    EXPECT_EQ(source.itemAtIndex(3), nullptr);
}

} // namespace
