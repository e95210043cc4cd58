// The Qt model over the outline data source: a sound model through every
// reload answer, rows moved in place (never reset) by a change, persistent
// indexes following their records, lazy counts, and drops from a view.

#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/OutlineItemModel.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/browser/OutlineSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QSet>
#include <QtGui/QDropEvent>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

using itemtest::ItemTest;
using outlinetest::ModelTesterMessages;

// Checks the item model as Qt views see it, over a small tree of groups and documents built anew
// for each test. A test sets the root through changeRoot, changes or destroys records directly,
// and then reports the operation to the model, which learns of it only by that call. The returned
// reload bits, the signals and above all the persistent indexes show whether rows were moved,
// redrawn or rebuilt. Titles decide the starting order, so expected row numbers follow from the
// names given in the set-up.
class OutlineModel : public ItemTest {
protected:
    // The base set-up has to run first, as the records are made in its database. A fatal failure
    // there only returns from the base method, so it is checked here before records are made on
    // top of it.
    void SetUp() override
    {
        ItemTest::SetUp();
        if (HasFatalFailure()) return;
        // Root: Folder (Sub (deep 1, deep 2), mid a, mid b), Other (x), top doc.
        folder = group(QStringLiteral("Folder"));
        sub = group(QStringLiteral("Sub"), folder);
        deep1 = doc(QStringLiteral("deep 1"), sub);
        deep2 = doc(QStringLiteral("deep 2"), sub);
        midA = doc(QStringLiteral("mid a"), folder);
        midB = doc(QStringLiteral("mid b"), folder);
        other = group(QStringLiteral("Other"));
        x = doc(QStringLiteral("x"), other);
        top = doc(QStringLiteral("top doc"));
    }

    // Searches depth first and gives an invalid index when the record is not shown. Asking the
    // model for an index loads the items of that level, so a search also loads the levels it
    // passes through.
    QModelIndex indexOf(OutlineItemModel& model, KRecord* record,
                        const QModelIndex& parent = {}) const
    {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            // Compared before going down, so finding a group leaves its own children unloaded. The
            // test of lazy counts depends on this.
            if (OutlineItemModel::itemForIndex(index)->record() == record) return index;
            const QModelIndex below = indexOf(model, record, index);
            if (below.isValid()) return below;
        }
        return {};
    }

    KRecord *folder = nullptr, *sub = nullptr, *deep1 = nullptr, *deep2 = nullptr;
    KRecord *midA = nullptr, *midB = nullptr, *other = nullptr, *x = nullptr, *top = nullptr;
};

TEST_F(OutlineModel, StaysASoundModelThroughEveryReloadAnswer)
{
    // Collects what the model tester reports. In warning mode the tester only logs a broken rule,
    // so without the checks on this list a fault would go unnoticed.
    ModelTesterMessages messages;
    OutlineItemModel model;
    model.setColumnIdentifiers({QStringLiteral("title"), QStringLiteral("kind")});
    // Attached before the root is set, so that the first root change is checked as well.
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    model.changeRoot([this](OutlineDataSource& source) { source.setRecord(root); });
    QTreeView view;
    view.setModel(&model);
    // Expanding everything makes the view hold on to rows at all levels, which the model must then
    // carry through each reload.
    view.expandAll();
    view.setCurrentIndex(indexOf(model, deep1));
    ASSERT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();

    QList<quint32> ops;
    for (quint32 op = 0; op <= 27; ++op)
        ops << op;
    // Besides the run from 0 to 27, one value far outside it, which must leave the model just as
    // sound.
    ops << 1000u;
    unsigned seen = 0;
    for (quint32 op : ops) {
        SCOPED_TRACE(op);
        const unsigned bits = model.reloadAfterOperation(op, {deep1, midA});
        seen |= bits;
        // Repeated after each reload so that the next operation again meets a fully expanded view.
        view.expandAll();
        EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
        EXPECT_EQ(OutlineItemModel::itemForIndex(view.currentIndex())->record(), deep1)
            << "the current row stays with its record";
    }
    // Taken together, the operations must have produced all three answers. Otherwise the loop
    // would have passed without trying one of the ways to reload.
    EXPECT_EQ(seen, unsigned(KReloadRedraw | KReloadRows | KReloadTree));

    // A deletion of a record that is gone, and dropping the whole tree.
    ASSERT_TRUE(midB->destroyRow());
    model.reloadAfterOperation(KOperationDelete, {midB});
    model.reloadAll(true);
    KBase2::addKBase(db);
    model.changeRoot([](OutlineDataSource& source) { source.setOutlineMode(0, nullptr); });
    ASSERT_EQ(model.rowCount(), 1);
    // A persistent index shows whether the removal was announced: it turns invalid only if the
    // model tells Qt that the row goes.
    const QPersistentModelIndex dbRoot(model.index(0, 0));
    EXPECT_TRUE(model.removeRecordsOfKBase(db));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(dbRoot.isValid());
    // The second call finds nothing left of the database and must report that no row was removed.
    EXPECT_FALSE(model.removeRecordsOfKBase(db));
    model.changeRoot([](OutlineDataSource& source) { source.setOutlineMode(3, nullptr); });
    model.changeRoot([this](OutlineDataSource& source) { source.setOutlineMode(3, db); });
    // An operation may come with no records at all, and the model must stay sound then too.
    model.reloadAfterOperation(KOperationCreate, {});
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

TEST_F(OutlineModel, ARenameMovesTheRowInPlaceWithoutAReset)
{
    OutlineItemModel model;
    model.changeRoot([this](OutlineDataSource& source) { source.setRecord(folder); });
    // The spies start after the root is set, so its own signals are not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy redraws(&model, &QAbstractItemModel::dataChanged);
    // mid a, mid b, Sub by title.
    QPersistentModelIndex renamed(indexOf(model, midA));
    // Sub and its child deep 2 are not renamed. They are held to show that a row pushed aside, and
    // the rows below it, keep their identity.
    QPersistentModelIndex subIndex(indexOf(model, sub));
    QPersistentModelIndex deep(indexOf(model, deep2));
    ASSERT_EQ(renamed.row(), 0);
    ASSERT_EQ(subIndex.row(), 2);
    // "zz last" sorts behind Sub, so the row goes from 0 to 2, mid b moves up from 1 to 0 and Sub
    // from 2 to 1.
    midA->setTitle(QStringLiteral("zz last"));
    EXPECT_EQ(model.reloadAfterOperation(KOperationTitle, {midA}), unsigned(KReloadRows));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(renamed.row(), 2);
    EXPECT_EQ(renamed.data().toString(), QStringLiteral("zz last"));
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("mid b"));
    EXPECT_EQ(subIndex.row(), 1);
    // The child is looked up through its parent's new row. An index still tied to the old row 2
    // would now have the renamed document as its parent.
    EXPECT_EQ(deep.parent(), QModelIndex(subIndex));

    // A label in a title-sorted list only redraws: the views heard of the
    // pass before it ran (rows might have gone), but no row moved.
    EXPECT_EQ(model.reloadAfterOperation(KOperationLabel, {midB}), unsigned(KReloadRedraw));
    // The counts add up over the test: one layout change came from the rename and the second from
    // this pass.
    EXPECT_EQ(layouts.count(), 2);
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(renamed.row(), 2);
    EXPECT_EQ(subIndex.row(), 1);
}

// Views are told of a change before it frees any item: what a view takes of
// its rows when told (the rows below a group it shows expanded) moves with
// the change and never names a freed item. Every kind of change is told so.
TEST_F(OutlineModel, ViewsAreToldBeforeItemsGo)
{
    // A static switch that covers all items, so it is turned off again at the end of the test.
    GenericManagerItem::setTracksFreedItems(true);
    // Taken as a starting value because the counter is not reset here; only a rise during the test
    // counts.
    const int freedBefore = GenericManagerItem::freedItemsHandedOut();
    struct Change {
        const char* name;
        std::function<void(OutlineItemModel&)> run;
    } changes[] = {
        {"a smart group changed",
         [](OutlineItemModel& m) { m.reloadAfterOperation(KOperationSmartGroup, {}); }},
        {"the tree dropped", [](OutlineItemModel& m) { m.reloadAll(true); }},
        {"a new order", [](OutlineItemModel& m) { m.setSorting(1, true, false); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // A new model for each change, so that no change starts from a tree the previous one has
        // altered.
        OutlineItemModel model;
        model.changeRoot([this](OutlineDataSource& source) { source.setRecord(root); });
        const QPersistentModelIndex expanded(indexOf(model, folder));
        ASSERT_TRUE(expanded.isValid());
        QList<QPersistentModelIndex> kept;
        // Plays the part of a view: it takes persistent indexes while the signal is being sent,
        // the last moment at which the old rows may be asked for.
        QObject::connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, &model, [&] {
            for (int row = 0; row < model.rowCount(expanded); ++row)
                kept << model.index(row, 0, expanded);
        });
        change.run(model);
        // Three rows also prove that the signal came exactly once. With no signal the list would
        // be empty, and with two it would hold six.
        ASSERT_EQ(kept.size(), 3) << "Sub, mid a, mid b";
        QSet<KRecord*> records;
        for (const QPersistentModelIndex& index : kept) {
            ASSERT_TRUE(index.isValid());
            EXPECT_EQ(index.parent(), QModelIndex(expanded));
            if (ManagerItem* item = OutlineItemModel::itemForIndex(index))
                records << item->record();
        }
        // Compared as sets, since the reversed order changes the rows but not which records they
        // show.
        EXPECT_EQ(records, (QSet<KRecord*>{sub, midA, midB}));
        EXPECT_EQ(GenericManagerItem::freedItemsHandedOut(), freedBefore)
            << "a kept row names a freed item";
    }
    GenericManagerItem::setTracksFreedItems(false);
}

TEST_F(OutlineModel, GoneRecordsLoseTheirIndexesAndRebuiltTreesKeepTheOthers)
{
    OutlineItemModel model;
    model.changeRoot([this](OutlineDataSource& source) { source.setRecord(root); });
    QTreeView view;
    view.setModel(&model);
    view.expandAll();
    const QPersistentModelIndex gone(indexOf(model, deep1));
    const QPersistentModelIndex kept(indexOf(model, deep2));
    ASSERT_TRUE(gone.isValid() && kept.isValid());
    view.selectionModel()->select(kept, QItemSelectionModel::Select);
    ASSERT_TRUE(deep1->destroyRow());
    // Done between the deletion and the reload, so whatever modification value the deletion left
    // in these groups is overwritten by the time the model looks.
    for (KRecord* g : {root, folder, sub, other, trash})
        g->setModification(0.0);
    EXPECT_EQ(model.reloadAfterOperation(KOperationDelete, {deep1}), unsigned(KReloadRows));
    EXPECT_FALSE(gone.isValid());
    ASSERT_TRUE(kept.isValid());
    // deep 2 stood below deep 1 at row 1 and moves up to row 0 once that row is gone.
    EXPECT_EQ(kept.row(), 0);
    EXPECT_EQ(OutlineItemModel::itemForIndex(kept)->record(), deep2);

    // Moving a record rebuilds the items that show it; expansion and
    // selection stay with their records.
    const QPersistentModelIndex subIndex(indexOf(model, sub));
    // Nothing is really moved; only the operation is reported. The tree is rebuilt all the same,
    // so deep 2 must turn up at its old place with a new item behind the kept index.
    EXPECT_EQ(model.reloadAfterOperation(KOperationMove, {deep2}), unsigned(KReloadTree));
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(OutlineItemModel::itemForIndex(kept)->record(), deep2);
    EXPECT_TRUE(view.isExpanded(subIndex));
    EXPECT_TRUE(view.selectionModel()->isSelected(kept));
    // A path begins below the root and names each group on the way. The lookup needs it complete:
    // leaving out sub gives an invalid index even though deep 2 lies somewhere under folder.
    EXPECT_EQ(model.nodePathOfIndex(kept), (QList<kernel::Node*>{folder, sub, deep2}));
    EXPECT_EQ(model.indexForNodePath({folder, sub, deep2}), QModelIndex(kept));
    EXPECT_FALSE(model.indexForNodePath({folder, deep2}).isValid());
}

TEST_F(OutlineModel, CountsComeFromTheRecordsWithoutMakingItems)
{
    OutlineItemModel model;
    model.changeRoot([this](OutlineDataSource& source) { source.setRecord(root); });
    const QModelIndex folderIndex = indexOf(model, folder);
    ManagerItem* folderItem = OutlineItemModel::itemForIndex(folderIndex);
    ASSERT_TRUE(folderItem);
    EXPECT_TRUE(model.hasChildren(folderIndex));
    EXPECT_EQ(folderItem->count(), 0) << "not loaded to answer whether it has children";
    // The three are Sub, mid a and mid b, counted from the records while the item still has no
    // children.
    EXPECT_EQ(model.rowCount(folderIndex), 3);
    EXPECT_EQ(folderItem->count(), 0) << "nor to count them";
    // Asking for one index is what loads the level, and it loads all three children and not just
    // the first.
    EXPECT_TRUE(model.index(0, 0, folderIndex).isValid());
    EXPECT_EQ(folderItem->count(), 3);
    const QModelIndex leaf = indexOf(model, top);
    EXPECT_FALSE(model.hasChildren(leaf));
    // The flag tells views that a document never needs expanding. It must not take away the right
    // to edit the title.
    EXPECT_TRUE(model.flags(leaf) & Qt::ItemNeverHasChildren);
    EXPECT_TRUE(model.flags(leaf) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.index(99, 0).isValid());
    EXPECT_FALSE(model.index(0, 5).isValid());
}

TEST_F(OutlineModel, EditingATitleRenamesTheRecord)
{
    OutlineItemModel model;
    model.changeRoot([this](OutlineDataSource& source) { source.setRecord(folder); });
    const QModelIndex index = indexOf(model, midB);
    // The default role is the edit role, the only one that writes; the same call with the display
    // role is refused. "renamed" sorts between "mid a" and "Sub", so the row stays 1 and the plain
    // index can be used again.
    EXPECT_TRUE(model.setData(index, QStringLiteral("renamed")));
    EXPECT_EQ(midB->title(), QStringLiteral("renamed"));
    EXPECT_FALSE(model.setData(index, QStringLiteral("again"), Qt::DisplayRole));
    EXPECT_EQ(midB->title(), QStringLiteral("renamed"));
}

TEST_F(OutlineModel, ADropOnAViewRowGoesToThatGroupOrToTheWholeView)
{
    outlinetest::InstalledDragAndDrop dnd;
    dnd.fake.recordsDragged = true;
    dnd.fake.dragged = {top};
    OutlineItemModel model;
    model.changeRoot([this](OutlineDataSource& source) { source.setRecord(folder); });
    QTreeView view;
    view.setDragDropMode(QAbstractItemView::DragDrop);
    view.setModel(&model);
    view.resize(400, 300);
    // The view has to be shown and laid out before visualRect can give real places for the rows.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    struct Case {
        KRecord* row;
        KRecord* target;
    };
    // Dropping on the group Sub targets Sub itself. Dropping on the document mid a targets folder,
    // the root of the whole view.
    for (const Case& c : {Case{sub, sub}, Case{midA, folder}}) {
        dnd.fake.drops.clear();
        const QRect rect = view.visualRect(indexOf(model, c.row));
        // The centre of a row means onto it; close to an edge the view could take the point as a
        // gap between rows.
        const QPoint at = rect.center();
        QMimeData mime;
        mime.setText(QStringLiteral("records"));
        // The events go to the viewport in the order of a real drag: enter, move, drop.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &drop);
        ASSERT_EQ(dnd.fake.drops.size(), 1) << c.row->title().toStdString();
        EXPECT_EQ(dnd.fake.drops.at(0).target, c.target);
        // A drop onto a row names no gap, so it carries no position within the group.
        EXPECT_EQ(dnd.fake.drops.at(0).index, qint32(kNotFound));
    }
    // A drop of the folder's own ancestor onto its subgroup is refused.
    dnd.fake.dragged = {folder};
    QMimeData mime;
    mime.setText(QStringLiteral("records"));
    // In Qt a row of -1 means directly onto the parent index. Sub lies inside the dragged folder,
    // so this would put folder into its own subgroup.
    EXPECT_FALSE(model.canDropMimeData(&mime, Qt::MoveAction, -1, 0, indexOf(model, sub)));
    EXPECT_TRUE(model.canDropMimeData(&mime, Qt::MoveAction, -1, 0, indexOf(model, midA)))
        << "onto a document: the whole view";
}

TEST_F(OutlineModel, ADragOffersTheRecordsAsFilesWrittenWhenADestinationAsks)
{
    // Stands in for the export: it writes one empty file per record and counts its calls. A name
    // is returned only if its file could be opened.
    struct Exporting : outlinetest::FakeDragAndDrop {
        int exports = 0;
        QStringList namesOfPromisedFilesDroppedAtDestination(const QString& folder,
                                                             const QList<KRecord*>& records) override
        {
            ++exports;
            QStringList names;
            for (KRecord* record : records) {
                QFile file(QDir(folder).filePath(record->title() + QStringLiteral(".txt")));
                if (file.open(QIODevice::WriteOnly)) names << QFileInfo(file).fileName();
            }
            return names;
        }
    } dnd;
    // Only a pointer to a local object is shared, so it has to be taken back before the end of the
    // test.
    DragAndDropServices::setShared(&dnd);
    OutlineItemModel model;
    model.changeRoot([this](OutlineDataSource& source) { source.setRecord(folder); });
    const QModelIndex a = indexOf(model, midA), b = indexOf(model, midB);
    // The third index names the same row as a, yet mid a must be dragged only once. The result is
    // two records, not three.
    std::unique_ptr<QMimeData> mime(model.mimeData({a, b, model.index(a.row(), 0)}));
    ASSERT_TRUE(mime);
    EXPECT_EQ(model.dataSource().pboardRecords(), (QList<KRecord*>{midA, midB}));
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_EQ(dnd.exports, 0) << "nothing is written before a destination asks";
    // Asking for the formats wrote nothing; reading the addresses is what starts the export.
    const QList<QUrl> urls = mime->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_TRUE(urls.at(0).toLocalFile().endsWith(QStringLiteral("/mid a.txt")));
    EXPECT_TRUE(QFileInfo::exists(urls.at(1).toLocalFile()));
    // A second read must give the first answer again. A new export would leave further files
    // behind and could name other paths.
    EXPECT_EQ(mime->urls(), urls);
    EXPECT_EQ(dnd.exports, 1) << "written once";
    // Removes the folder that holds the exported files, so none are left once the test is done.
    QDir(QFileInfo(urls.at(0).toLocalFile()).path()).removeRecursively();

    // A drag of nothing offers no files.
    std::unique_ptr<QMimeData> empty(model.mimeData({}));
    EXPECT_FALSE(empty->hasFormat(QStringLiteral("text/uri-list")));
    DragAndDropServices::setShared(nullptr);
}

} // namespace
