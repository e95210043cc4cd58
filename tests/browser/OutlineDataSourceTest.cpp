// The outline data source: its roots, cell edits, type-ahead, dragging out
// and the validation and placing of drops.

#include "Zaro/browser/BrowserInterfaces.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/browser/OutlineSupport.h"

#include <gtest/gtest.h>

namespace {

using itemtest::ItemTest;
using outlinetest::InstalledDragAndDrop;

// Exercises an outline data source with no real view behind it. The tests make records through the
// fixture, give the source a root by record, mode, selection or smart group, and then read back
// what that root implies for order, filter and selection. The drag tests install a fake service
// that logs the calls it gets, so they can tell a refusal made by the source from one made by the
// service. For a drop, validateDrop may first rewrite the proposed target, and acceptDrop then
// turns the child index into a position within the group.
class OutlineSource : public ItemTest {};

// The first checks run before a root is set and pin the fallbacks: order 7, mode 0, no selection
// value, and reloads and removals that do nothing.
TEST_F(OutlineSource, RootKindsBringTheirFilterOrderAndChildren)
{
    OutlineDataSource source;
    EXPECT_EQ(source.sorting(), 7u) << "no root: unsorted";
    EXPECT_FALSE(source.selection().has_value());
    EXPECT_EQ(source.outlineMode(), 0);
    EXPECT_FALSE(source.supportsDeleting());
    EXPECT_EQ(source.reloadRecord(root, KOperationTitle), 0u);
    EXPECT_FALSE(source.removeRecord(root));

    KRecord* folder = group(QStringLiteral("Folder"));
    doc(QStringLiteral("doc"), folder);
    struct Case {
        int mode;
        int filter;
        unsigned sorting;
        bool reverse;
    };
    // One source goes through all three modes, so a setting left over from the mode before would
    // show: filter 6 of mode 1 must be back to 0 in mode 3, whose order is 4 and reversed.
    for (const Case& c : {Case{0, 0, 0, false}, Case{1, 6, 1, false}, Case{3, 0, 4, true}}) {
        SCOPED_TRACE(c.mode);
        source.setOutlineMode(c.mode, db);
        ASSERT_TRUE(source.rootItem());
        EXPECT_EQ(source.record(), root);
        EXPECT_EQ(source.kbase(), db);
        EXPECT_EQ(source.outlineMode(), c.mode);
        EXPECT_EQ(source.rootItem()->whichChildren(), c.filter);
        EXPECT_EQ(source.sorting(), c.sorting);
        EXPECT_EQ(source.isSortingReverse(), c.reverse);
        EXPECT_EQ(source.selection(), QList<KRecord*>{root});
    }
    // The setting of the diacritic order reaches the root.
    for (bool ignore : {false, true}) {
        // The preference is written before the mode is set, since the test expects a new root to
        // carry the value found at that time.
        setPreference(BrowserPreferences::kSortingIgnoresUmlautsKey, ignore);
        source.setOutlineMode(0, db);
        EXPECT_EQ(source.sortingIgnoresUmlauts(), ignore);
    }

    // With a null database the root stands for no record, and its children are the roots of the
    // registered databases. That is why db has to be registered before the mode is set.
    KBase2::addKBase(db);
    source.setOutlineMode(0, nullptr);
    EXPECT_EQ(source.record(), nullptr);
    ASSERT_EQ(source.rootItem()->count(), 1);
    EXPECT_EQ(source.rootItem()->children().at(0)->record(), root);
    // An empty list, unlike the missing value a source without a root gives at the start of this
    // test.
    EXPECT_EQ(source.selection(), QList<KRecord*>());
    EXPECT_TRUE(source.containsRecordsOfKBase(db));
    EXPECT_FALSE(source.containsRecordsOfKBase(nullptr));
    source.invalidate();
    EXPECT_EQ(source.rootItem()->count(), 1) << "the database roots come back";
    // Mode 2 without a database lists the trash of each registered database in place of its root.
    // Removing the records of db then empties the list.
    source.setOutlineMode(2, nullptr);
    ASSERT_EQ(source.rootItem()->count(), 1);
    EXPECT_EQ(source.rootItem()->children().at(0)->record(), trash);
    EXPECT_TRUE(source.removeRecordsOfKBase(db));
    EXPECT_EQ(source.rootItem()->count(), 0);

    // A root with a record never drops its database's items this way.
    source.setRecord(folder);
    EXPECT_FALSE(source.containsRecordsOfKBase(db));
    EXPECT_FALSE(source.removeRecordsOfKBase(db));
    source.setOutlineMode(3);
    EXPECT_EQ(source.outlineMode(), 3);
}

TEST_F(OutlineSource, ASelectionOfOneIsAPlainItemAndOfOthersAMultipleSelection)
{
    KRecord* a = group(QStringLiteral("A"));
    KRecord* b = group(QStringLiteral("B"));
    OutlineDataSource source;
    // A selection of one record makes that record the root, so record() answers it and there are
    // no selection children to report.
    source.setSelection({a}, true);
    EXPECT_EQ(dynamic_cast<MultipleSelectionItem*>(source.rootItem()), nullptr);
    EXPECT_EQ(source.record(), a);
    EXPECT_FALSE(source.selectionChildren().has_value());
    source.setSelection({a, b}, true);
    ASSERT_NE(dynamic_cast<MultipleSelectionItem*>(source.rootItem()), nullptr);
    EXPECT_EQ(source.selection(), (QList<KRecord*>{a, b}));
    // An empty selection still gets a multiple selection item. Only a count of exactly one leads
    // to a plain root.
    source.setSelection({}, false);
    ASSERT_NE(dynamic_cast<MultipleSelectionItem*>(source.rootItem()), nullptr);
    EXPECT_EQ(source.selection(), QList<KRecord*>());
    EXPECT_FALSE(source.supportsUnsorted());

    auto fake = std::make_shared<itemtest::FakeSmartGroup>();
    fake->base = db;
    source.setSmartGroup(fake);
    EXPECT_EQ(source.smartGroup(), fake);
    EXPECT_EQ(source.kbase(), db);
    // Setting a record as root replaces the smart group, which the source must then no longer
    // report.
    source.setRecord(a);
    EXPECT_EQ(source.smartGroup(), nullptr);

    ManagerItem* tags = nullptr;
    source.setRecord(root);
    // The filter is changed on the root item itself. With filter 4 the source refuses deleting
    // even though the root still has a record.
    source.rootItem()->setWhichChildren(4);
    tags = source.rootItem();
    EXPECT_FALSE(source.supportsDeleting()) << tags->title().toStdString();
}

// A reload with a negative delay counts as immediate here. Only filter 0 expects one after a title
// edit; filters 1 and 2 expect the reload to be put off.
TEST_F(OutlineSource, EditsGoToTheDatabaseAndTitlesReloadAtOnceOnlyInOrdinaryOutlines)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* d = doc(QStringLiteral("old"), folder);
    struct Case {
        int filter;
        bool immediately;
    };
    for (const Case& c : {Case{0, true}, Case{2, false}, Case{1, false}}) {
        SCOPED_TRACE(c.filter);
        OutlineDataSource source;
        source.setRecord(folder);
        source.rootItem()->setWhichChildren(c.filter);
        ManagerItem item(d, source.rootItem(), 0);
        // Emptied before the edit so that the last logged reload can only come from this edit and
        // not from setting up the root.
        searchServices.reloads.clear();
        const QString title = QStringLiteral("new %1").arg(c.filter);
        ASSERT_TRUE(source.setObjectValue(title, QStringLiteral("title"), &item));
        EXPECT_EQ(d->title(), title);
        ASSERT_FALSE(searchServices.reloads.empty());
        EXPECT_EQ(searchServices.reloads.back().operation, quint32(KOperationTitle));
        EXPECT_EQ(searchServices.reloads.back().delay < 0, c.immediately);
    }

    OutlineDataSource source;
    source.setRecord(folder);
    ManagerItem item(d, source.rootItem(), 0);
    EXPECT_TRUE(source.setObjectValue(QStringLiteral("a note"), QStringLiteral("comment"), &item));
    EXPECT_EQ(d->comment(), QStringLiteral("a note"));
    EXPECT_TRUE(
        source.setObjectValue(QStringLiteral("https://example.org/"), QStringLiteral("url"), &item));
    EXPECT_EQ(d->stringURL(), QStringLiteral("https://example.org/"));
    // Only strings, only the editable columns.
    EXPECT_FALSE(source.setObjectValue(42, QStringLiteral("title"), &item));
    // The loop above left the title at "new 1". A refused edit, be it for its value, its column or
    // a null item, must return false and not write "x" there.
    EXPECT_FALSE(source.setObjectValue(QStringLiteral("x"), QStringLiteral("size"), &item));
    EXPECT_FALSE(source.setObjectValue(QStringLiteral("x"), QStringLiteral("title"), nullptr));
    EXPECT_NE(d->title(), QStringLiteral("x"));
    EXPECT_EQ(source.objectValue(QStringLiteral("title"), &item, nullptr).toString(), d->title());
}

// The match ignores case and takes the first row in view order: "BET" fits both "beta" and
// "Betamax" and gives row 1, while "betam" passes over "beta" and gives row 2.
TEST_F(OutlineSource, TypeAheadFindsTheFirstRowThatBeginsWithThePrefix)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    // This vector owns the items and the view holds bare pointers to them. Each item sits in its
    // own allocation, so the pointers stay good as the vector grows, and it is declared first so
    // that it outlives the view.
    std::vector<std::unique_ptr<ManagerItem>> items;
    outlinetest::ListOutlineView view;
    for (const char* title : {"Alpha", "beta", "Betamax", "gamma"}) {
        items.push_back(std::make_unique<ManagerItem>(doc(QString::fromUtf8(title), folder),
                                                      nullptr, 0));
        view.rows << items.back().get();
    }
    struct Case {
        const char* prefix;
        qint64 row;
    };
    // "gammas" is longer than the title "gamma" and so finds nothing. An empty prefix must give
    // kNotFound too, although as plain text it would begin every title.
    const Case cases[] = {{"a", 0},         {"BET", 1},         {"betam", 2}, {"g", 3},
                          {"gammas", kNotFound}, {"", kNotFound}, {"z", kNotFound}};
    for (const Case& c : cases)
        EXPECT_EQ(OutlineDataSource::indexOfRowWithPrefix(view, QString::fromUtf8(c.prefix)), c.row)
            << c.prefix;
    EXPECT_EQ(OutlineDataSource::indexOfRowWithPrefix(view, QString()), kNotFound);
}

TEST_F(OutlineSource, DragsKeepTheRecordsAndWriteTheirDataWhenAsked)
{
    InstalledDragAndDrop dnd;
    KRecord* a = doc(QStringLiteral("a"));
    KRecord* b = doc(QStringLiteral("b"));
    OutlineDataSource source;
    source.setRecord(root);
    ManagerItem ia(a, source.rootItem(), 0), ib(b, source.rootItem(), 0);
    platform::Pasteboard pasteboard;
    // Writing the items only announces the type and keeps the records. The data follows at the
    // first read, so the check that nothing was provided has to come before stringForType.
    EXPECT_TRUE(source.writeItems({&ia, &ib}, pasteboard));
    EXPECT_EQ(source.pboardRecords(), (QList<KRecord*>{a, b}));
    EXPECT_EQ(pasteboard.types(), QStringList{NSStringPboardType});
    EXPECT_TRUE(dnd.fake.provided.isEmpty()) << "written only when asked";
    EXPECT_EQ(pasteboard.stringForType(NSStringPboardType), QStringLiteral("2"));
    EXPECT_EQ(dnd.fake.provided, QStringList{NSStringPboardType});

    platform::Pasteboard empty;
    // An empty drag still succeeds, but it must clear the records a and b kept from the drag
    // before. Otherwise the later request for data would write those.
    EXPECT_TRUE(source.writeItems({}, empty));
    EXPECT_TRUE(source.pboardRecords().isEmpty());
    EXPECT_TRUE(empty.types().isEmpty());
    source.provideDataForType(empty, NSStringPboardType);
    EXPECT_EQ(dnd.fake.provided.size(), 1) << "no records, nothing written";
}

// The proposal is passed by reference and may be rewritten, so both the answer and the resulting
// target are checked. A child index of -1 means onto the item itself; 0 or more means a gap
// between its children.
TEST_F(OutlineSource, DropsAreValidatedAndRetargetedByTheRootsOrder)
{
    InstalledDragAndDrop dnd;
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* sub = group(QStringLiteral("Sub"), folder);
    KRecord* subsub = group(QStringLiteral("Subsub"), sub);
    KRecord* document = doc(QStringLiteral("doc"), folder);
    Q_UNUSED(subsub);
    OutlineDataSource source;
    source.setRecord(folder);
    ManagerItem* subItem = nullptr;
    ManagerItem* docItem = nullptr;
    // The children are told apart by record, since their rows depend on the order. The folder has
    // just two, so whichever is not Sub is the document.
    for (int i = 0; i < source.rootItem()->numberOfChildren(); ++i) {
        ManagerItem* child = source.rootItem()->childAtIndex(i);
        (child->record() == sub ? subItem : docItem) = child;
    }
    ASSERT_TRUE(subItem && docItem);
    ManagerItem* subsubItem = subItem->childAtIndex(0);
    ASSERT_TRUE(subsubItem);

    // RootLevel stands for a null item. OwnSubgroup drags Sub over Subsub, its own child, which
    // must be refused before the service is asked.
    enum Proposed { RootLevel, Document, Group, OwnSubgroup };
    struct Case {
        unsigned sorting;
        Proposed proposed;
        int childIndex;
        bool records;
        bool accepted;
        bool wholeView;  // retargeted to (nil, -1)
        KRecord* target; // the record asked for the operation
    };
    // Order 7 is the unsorted one and the only one here that keeps a gap as a target. At order 0 a
    // gap at root level becomes the whole view, (null, 1) turning into (null, -1), while a gap
    // inside Sub is refused.
    const Case cases[] = {
        {0, Document, -1, true, true, true, folder},   // a document row: the whole view
        {0, Group, -1, true, true, false, sub},        // onto a group
        {0, Group, 0, true, false, false, nullptr},    // between rows, sorted by title
        {7, Group, 0, true, true, false, sub},         // unsorted: reordering
        {7, Group, 0, false, false, false, nullptr},   // reordering needs records
        {0, RootLevel, 1, true, true, true, folder},   // between top rows: the whole view
        {7, RootLevel, 1, true, true, false, folder},  // unsorted root: kept
        {0, RootLevel, -1, false, true, true, folder}, // onto the view
        {0, OwnSubgroup, -1, true, false, false, nullptr},
        {0, Group, -1, false, true, false, sub}, // files, not records: no ancestry check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sorting " << c.sorting << " proposed " << c.proposed
                                        << " index " << c.childIndex);
        source.rootItem()->setSorting(c.sorting, false, false);
        ASSERT_EQ(source.sorting(), c.sorting);
        dnd.fake.recordsDragged = c.records;
        dnd.fake.dragged = c.proposed == OwnSubgroup ? QList<KRecord*>{sub} : QList<KRecord*>{document};
        // Cleared for each case, so an empty list afterwards proves that the source refused by
        // itself without asking the service.
        dnd.fake.operationTargets.clear();
        ManagerItem* item = c.proposed == RootLevel ? nullptr
                            : c.proposed == Document ? docItem
                            : c.proposed == Group    ? subItem
                                                     : subsubItem;
        // Built afresh for each case because validation may overwrite it. A refused proposal is
        // expected to come back unchanged.
        OutlineDataSource::DropTarget proposal{item, c.childIndex};
        platform::Pasteboard pasteboard;
        EXPECT_EQ(source.validateDrop(pasteboard, proposal) != 0, c.accepted);
        if (c.wholeView) {
            EXPECT_EQ(proposal.item, nullptr);
            EXPECT_EQ(proposal.childIndex, -1);
        } else {
            EXPECT_EQ(proposal.item, item);
            EXPECT_EQ(proposal.childIndex, c.childIndex);
        }
        if (c.target)
            EXPECT_EQ(dnd.fake.operationTargets, QList<KRecord*>{c.target});
        else
            EXPECT_TRUE(dnd.fake.operationTargets.isEmpty());
    }

    // The data source may take no drops at all.
    source.setAcceptsDrop(false);
    // The same proposal, onto Sub at order 0, was accepted in the table above, so only the switch
    // can explain the refusal.
    OutlineDataSource::DropTarget proposal{subItem, -1};
    platform::Pasteboard pasteboard;
    EXPECT_EQ(source.validateDrop(pasteboard, proposal), 0u);
    EXPECT_FALSE(source.acceptDrop(pasteboard, proposal));
    // A source without a root has nothing to drop into and refuses as well.
    OutlineDataSource none;
    EXPECT_EQ(none.validateDrop(pasteboard, proposal), 0u);
}

TEST_F(OutlineSource, ADropInsertsAtThePositionOfTheRowBelowAndOnlyOneAtATime)
{
    InstalledDragAndDrop dnd;
    KRecord* folder = group(QStringLiteral("Folder"));
    for (const char* title : {"c", "a", "b"})
        doc(QString::fromUtf8(title), folder);
    KRecord* empty = group(QStringLiteral("Empty"));
    OutlineDataSource source;
    source.setRecord(folder);
    source.setSorting(7, false, false);
    // Lets the fake note whether the source reports a drop in progress while the service is
    // carrying it out. The flag must be set during the call and cleared after it.
    dnd.fake.watched = &source;
    ASSERT_EQ(source.rootItem()->numberOfChildren(), 3);
    struct Case {
        int childIndex;
        qint32 position;
    };
    // Unsorted: the rows are the group's own order, positions 0, 1, 2.
    const Case cases[] = {{-1, qint32(kNotFound)}, {0, 0}, {2, 2}, {3, 3}, {9, 3}};
    // Index 2 takes the position of the row below, 2. Indexes 3 and 9 have no row below, so they
    // give the last row's position plus one, 3. Index -1 names no gap and gives kNotFound.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.childIndex);
        dnd.fake.drops.clear();
        ASSERT_TRUE(source.acceptDrop(*std::make_unique<platform::Pasteboard>(),
                                      OutlineDataSource::DropTarget{nullptr, c.childIndex}));
        ASSERT_EQ(dnd.fake.drops.size(), 1);
        EXPECT_EQ(dnd.fake.drops.at(0).target, folder);
        EXPECT_EQ(dnd.fake.drops.at(0).index, c.position);
        EXPECT_TRUE(dnd.fake.drops.at(0).performing);
        EXPECT_FALSE(source.isPerformingDrop());
    }
    // Sorted by title, the row below a gap still gives its own position.
    source.setSorting(0, false, false);
    // The documents were made as c, a, b and hold positions 0, 1, 2, so the sorted rows a, b, c
    // have positions 1, 2, 0. Gap 0 takes the 1 of "a"; gap 3 lies past "c" and gives 0 + 1.
    EXPECT_EQ(source.insertionPosition({nullptr, 0}), 1) << "\"a\" came second";
    EXPECT_EQ(source.insertionPosition({nullptr, 3}), 1) << "after \"c\", the first";

    source.setRecord(empty);
    // An empty group has no row to take a position from.
    EXPECT_EQ(source.insertionPosition({nullptr, 0}), qint32(kNotFound));
    // A last child added on its own has no position: below it appends
    // rather than overflowing.
    source.rootItem()->addChild(doc(QStringLiteral("loose")));
    ASSERT_EQ(source.rootItem()->childAtIndex(0)->position(), qint32(kNotFound));
    EXPECT_EQ(source.insertionPosition({nullptr, 1}), qint32(kNotFound));

    // A drop arriving while one is carried out is refused.
    platform::Pasteboard again;
    dnd.fake.nested = &again;
    dnd.fake.drops.clear();
    // The fake offers the second drop from inside this call. The outer drop must still succeed and
    // be the only one logged.
    EXPECT_TRUE(source.acceptDrop(again, {}));
    EXPECT_FALSE(dnd.fake.nestedAccepted);
    EXPECT_EQ(dnd.fake.drops.size(), 1);
}

// No service is installed here. Writing the items still returns true but offers no types, while
// both steps of a drop must refuse without leaving the source marked as performing one.
TEST_F(OutlineSource, WithoutDragAndDropServicesNothingIsOfferedAndDropsFail)
{
    KRecord* a = doc(QStringLiteral("a"));
    OutlineDataSource source;
    source.setRecord(root);
    ManagerItem ia(a, source.rootItem(), 0);
    platform::Pasteboard pasteboard;
    EXPECT_TRUE(source.writeItems({&ia}, pasteboard));
    EXPECT_TRUE(pasteboard.types().isEmpty());
    OutlineDataSource::DropTarget target;
    EXPECT_EQ(source.validateDrop(pasteboard, target), 0u);
    EXPECT_FALSE(source.acceptDrop(pasteboard, target));
    EXPECT_FALSE(source.isPerformingDrop());
}

} // namespace
