// Sorting items: the comparator of every sort mode with its tie-breaks and
// direction, lazy and deep sorting, and the order of database roots.

#include "tests/browser/BrowserTestSupport.h"

#include "Classes/text/Paths.h"

#include <functional>

using namespace itemtest;

namespace {

// Builds ManagerItem objects over freshly made records, sorts them, and compares the resulting
// titles with the expected order. The first half calls ManagerItem::sortArray through
// sortedTitles, so a mode number and a direction go in and a list of titles comes out. The later
// tests set the sort on an item instead and watch sortingDone: a change clears it, and the next
// access to the children through childAtIndex or childTitles sorts them and sets it again. The
// lists hold raw pointers, so the fixture keeps the items alive in one shared vector.
class ItemSorting : public ItemTest {
protected:
    // Items over new documents with these titles, in this order.
    QList<ManagerItem*> items(const QStringList& titles, KRecord* in = nullptr)
    {
        QList<ManagerItem*> out;
        for (const QString& title : titles) {
            KRecord* record = doc(title, in);
            // The vector owns the item and the list gets its bare address. When the vector grows
            // it moves the unique pointers, not the items, so addresses handed out earlier stay
            // valid.
            owned.push_back(std::make_unique<ManagerItem>(record, nullptr));
            out << owned.back().get();
        }
        return out;
    }
    // Wraps a record that already exists, for tests that need a group or a special document type
    // in the list. A second call for the same record makes a second item.
    ManagerItem* itemOf(KRecord* record)
    {
        owned.push_back(std::make_unique<ManagerItem>(record, nullptr));
        return owned.back().get();
    }
    // The list comes in by value and is sorted in place here, so the caller's list keeps its
    // order. That lets a test sort one list ascending and then descending from the same starting
    // point.
    static QStringList sortedTitles(QList<ManagerItem*> list, unsigned mode, bool reverse,
                                    bool ignoreUmlauts = false)
    {
        ManagerItem::sortArray(list, mode, reverse, ignoreUmlauts);
        return titlesOf(list);
    }

    // Raw pointers from both helpers point into this vector, so nothing may be removed from it
    // while a test still uses its lists.
    std::vector<std::unique_ptr<ManagerItem>> owned;
};

TEST_F(ItemSorting, TitlesCompareWithoutCaseAndByNumber)
{
    struct Case {
        QString a, b;
        bool ignoreUmlauts;
        // The exact result expected, not just its sign: the test compares with EXPECT_EQ, so the
        // comparator has to return -1, 0 or 1.
        int order;
    };
    // "item 9" sorts before "Item 10" because case is ignored and 9 is less than 10; character by
    // character, the 1 would come before the 9. With umlauts ignored, the u-umlaut equals u, so
    // the name ties with "Muller" and precedes "Mzller". Otherwise it ranks after z, which gives 1
    // against both.
    const Case cases[] = {
        {"item 9", "Item 10", false, -1},
        {"Item 10", "item 9", false, 1},
        {"ABC", "abc", false, 0},
        {"file2", "file10", true, -1},
        {QStringLiteral("M\u00fcller"), "Muller", true, 0},
        {QStringLiteral("M\u00fcller"), "Muller", false, 1},
        {QStringLiteral("M\u00fcller"), "Mzller", false, 1},
        {QStringLiteral("M\u00fcller"), "Mzller", true, -1},
        {"", "a", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.a + " / " + c.b).toStdString());
        QList<ManagerItem*> pair = items({c.a, c.b});
        EXPECT_EQ(ManagerItem::compareItemsByTitle(pair[0], pair[1], c.ignoreUmlauts), c.order);
    }
    // Mode 0 is the title sort, here checked through the whole sorting path and not just the
    // pairwise comparison.
    EXPECT_EQ(sortedTitles(items({"Item 10", "item 9", "Item 1"}), 0, false),
              (QStringList{"Item 1", "item 9", "Item 10"}));
    EXPECT_EQ(sortedTitles(items({"b", "a", "c"}), 0, true), (QStringList{"c", "b", "a"}));
}

// One row per mode: the key given to three documents a, b and c (titles),
// and the order it sorts them in, ascending.
TEST_F(ItemSorting, EveryModeSortsByItsKeyThenTitle)
{
    using Setter = std::function<void(KRecord*, int)>;
    struct Case {
        unsigned mode;
        const char* name;
        Setter set; // sets the key of the i-th record (0 a, 1 b, 2 c)
        QStringList ascending;
    };
    // Turns a rank into a date ten seconds from its neighbour: ranks 0, 1 and 2 give 1000, 1010
    // and 1020.
    const auto dates = [](int rank) { return 1000.0 + rank * 10.0; };
    // Some rows give two documents equal keys so that the title has to decide. For creation, a, b
    // and c get ranks 1, 2 and 0, hence c, a, b. For addition they get 1010, 1000 and 1030, hence
    // b, a, c.
    const Case cases[] = {
        {3,
         "creation",
         [&](KRecord* r, int i) { r->setCreation(dates((i + 1) % 3)); },
         {"c", "a", "b"}},
        {4,
         "modification",
         [&](KRecord* r, int i) { r->setModification(dates(2 - i)); },
         {"c", "b", "a"}},
        {14,
         "addition",
         [&](KRecord* r, int i) { A::addition(*r) = dates(i == 1 ? 0 : i + 1); },
         {"b", "a", "c"}},
        {5,
         "url",
         [](KRecord* r, int i) {
             // Documents a and c share a URL, so b comes first and the other two follow by title.
             r->setStringURL(QStringList{"http://b", "http://a", "http://b"}.at(i));
         },
         {"b", "a", "c"}},
        {11,
         "path",
         [](KRecord* r, int i) {
             // Numbers inside a path compare by value: /z/9 precedes /z/10, though plain text
             // order would reverse them. Documents b and c tie and fall back to the title.
             A::path(*r) = QStringList{"/z/10", "/z/9", "/z/9"}.at(i);
         },
         {"b", "c", "a"}},
        {13,
         "comment",
         [](KRecord* r, int i) {
             // "x 2" and "X 2" count as equal because case is ignored, so b precedes c by title,
             // and "x 10" comes last.
             r->setComment(QStringList{"x 10", "x 2", "X 2"}.at(i));
         },
         {"b", "c", "a"}},
        {8,
         "wordcount",
         [](KRecord* r, int i) {
             r->setNumberOfWords(QList<quint32>{70000, 5, 70000}.at(i));
         },
         {"b", "a", "c"}},
        {15,
         "width_height",
         [](KRecord* r, int i) {
             // Documents a and c are both 20 wide, so the heights 5 and 3 put c first. Document b
             // also gets a pixel size of 40 by 50, larger than the others in both directions, and
             // ends last.
             const float w[] = {20, 10, 20}, h[] = {5, 50, 3};
             r->setSize({w[i], h[i]});
             if (i == 1) r->setPixelSize({40, 50});
         },
         {"c", "a", "b"}},
        {16,
         "duration",
         [](KRecord* r, int i) {
             r->setDuration(QList<double>{2.5, 1.0, 0.0}.at(i));
         },
         {"c", "b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new group and new records for this mode, so keys set by an earlier row cannot
        // influence the result.
        KRecord* folder = group(QString::fromLatin1(c.name));
        QList<ManagerItem*> list = items({"a", "b", "c"}, folder);
        for (int i = 0; i < 3; ++i)
            c.set(list[i]->record(), i);
        EXPECT_EQ(sortedTitles(list, c.mode, false), c.ascending);
        // Descending is the exact mirror of ascending, ties included. For the URL row b, a, c
        // becomes c, a, b, so the title tie-break turns round with the direction as well.
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(sortedTitles(list, c.mode, true), descending);
    }
}

TEST_F(ItemSorting, KindSortsByTablePriorityThenKindText)
{
    KRecord* pdf = doc(QStringLiteral("b pdf"), root, PDFType);
    KRecord* text = doc(QStringLiteral("a text"), root, PlainTextType);
    KRecord* text2 = doc(QStringLiteral("c text"), root, PlainTextType);
    QList<ManagerItem*> list{itemOf(text2), itemOf(pdf), itemOf(text)};
    // Equal priorities: the kind texts decide, then the titles.
    ASSERT_NE(pdf->kind(), text->kind());
    const QStringList ascending = sortedTitles(list, 1, false);
    // The kind texts are not fixed by this test, so it asks the comparison function which of the
    // two goes first and builds the expectation from that. In both outcomes the two text documents
    // stay together, "a text" before "c text".
    const bool pdfFirst =
        varno::caseInsensitiveCompareWithLastPathComponent(pdf->kind(), text->kind()) < 0;
    EXPECT_EQ(ascending, pdfFirst ? (QStringList{"b pdf", "a text", "c text"})
                                  : (QStringList{"a text", "c text", "b pdf"}));
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(sortedTitles(list, 1, true), descending);
}

TEST_F(ItemSorting, LabelsSortByTheirNames)
{
    QList<ManagerItem*> list = items({"a", "b", "c"});
    // Documents a and c share label 3 and b has label 1. Going by number, b would always lead; the
    // expectation below follows the label names instead.
    list[0]->record()->setLabel(3);
    list[1]->record()->setLabel(1);
    list[2]->record()->setLabel(3);
    const int order = varno::caseInsensitiveCompareWithLastPathComponent(
        list[1]->record()->labelDescription(), list[0]->record()->labelDescription());
    // With equal names the titles alone would decide, and neither expected order below would say
    // anything about labels.
    ASSERT_NE(order, 0);
    EXPECT_EQ(sortedTitles(list, 12, false),
              order < 0 ? (QStringList{"b", "a", "c"}) : (QStringList{"a", "c", "b"}));
}

TEST_F(ItemSorting, SizesPutGroupsFirstAndCompareAs64BitValues)
{
    // The sizes are chosen to go wrong in 32 bits: 5 GB would wrap to 1 GB and 8 GB to 0, which
    // would put "eight" ahead of "one".
    constexpr quint64 GB = 1024ull * 1024 * 1024;
    KRecord* folder = group(QStringLiteral("Folder"));
    QList<ManagerItem*> list = items({"five", "one", "eight"}, folder);
    list[0]->record()->setFileSize(5 * GB);
    list[1]->record()->setFileSize(1 * GB);
    list[2]->record()->setFileSize(8 * GB);
    KRecord* sub = group(QStringLiteral("Sub"));
    // The group's content is 100 bytes. The group leads the ascending list and ends the descending
    // one, so its place follows the direction.
    doc(QStringLiteral("inside"), sub)->setFileSize(100);
    list << itemOf(sub);
    EXPECT_EQ(sortedTitles(list, 2, false), (QStringList{"Sub", "one", "five", "eight"}));
    EXPECT_EQ(sortedTitles(list, 2, true), (QStringList{"eight", "five", "one", "Sub"}));
}

TEST_F(ItemSorting, StatesSortCheckedMixedUncheckedWithTitlesAscending)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    QList<ManagerItem*> list = items({"u2", "c1", "u1", "c2"}, folder);
    list[1]->record()->setChecked(true);
    list[3]->record()->setChecked(true);
    KRecord* mixed = group(QStringLiteral("mixed"));
    doc(QStringLiteral("in1"), mixed)->setChecked(true);
    doc(QStringLiteral("in2"), mixed);
    // Called once both children are in place, so that the state read next reflects them. One
    // checked and one unchecked child give -1, the mixed value.
    mixed->invalidateState();
    ASSERT_EQ(mixed->state(), -1);
    list << itemOf(mixed);
    // Reversing swaps the checked and unchecked blocks and leaves the mixed group between them,
    // but inside a block the titles stay ascending: c1 before c2 and u1 before u2 in both
    // directions. This differs from the modes where ties are mirrored too.
    EXPECT_EQ(sortedTitles(list, 9, true), (QStringList{"c1", "c2", "mixed", "u1", "u2"}));
    EXPECT_EQ(sortedTitles(list, 9, false), (QStringList{"u1", "u2", "mixed", "c1", "c2"}));
}

TEST_F(ItemSorting, SignalsAndTheGroupsOwnOrder)
{
    QList<ManagerItem*> hits;
    for (float signal : {0.5f, 0.9f, 0.1f}) {
        // The title is the signal printed as a number, so the sorted titles show the signal order
        // directly.
        KRecord* record = doc(QString::number(signal));
        owned.push_back(std::make_unique<ManagerItem>(record, signal));
        hits << owned.back().get();
    }
    // An item constructed with a signal starts out in mode 6, without a call to setSorting.
    EXPECT_EQ(hits[0]->sorting(), 6u);
    EXPECT_EQ(sortedTitles(hits, 6, false), (QStringList{"0.1", "0.5", "0.9"}));
    EXPECT_EQ(sortedTitles(hits, 6, true), (QStringList{"0.9", "0.5", "0.1"}));

    QList<ManagerItem*> rows = items({"x", "y", "z"});
    // Mode 7 goes by these indexes, so -1, 0 and 2 give y, z, x. The direction has no effect, and
    // both calls expect the same list.
    rows[0]->setIndex(2);
    rows[1]->setIndex(-1);
    rows[2]->setIndex(0);
    EXPECT_EQ(sortedTitles(rows, 7, false), (QStringList{"y", "z", "x"}));
    EXPECT_EQ(sortedTitles(rows, 7, true), (QStringList{"y", "z", "x"}));
}

TEST_F(ItemSorting, ModesWithoutAComparatorLeaveTheListAlone)
{
    // Deliberately out of title order, so that a silent fallback to sorting by title would show
    // up.
    const QStringList order{"c", "a", "b"};
    // Metadata modes start at 64 and add the index of the key, so 64 plus the number of keys is
    // the first value past the end. The 600 assumes that there are no more than 536 keys.
    for (unsigned mode : {17u, 40u, 63u, 64u + KRecord::numberOfKeys(), 600u}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(sortedTitles(items(order), mode, false), order);
        EXPECT_FALSE(ManagerItem::isSortingMode(mode));
    }
    EXPECT_TRUE(ManagerItem::isSortingMode(64));
}

TEST_F(ItemSorting, MetadataModesCompareTheKeysValues)
{
    ASSERT_GT(KRecord::numberOfKeys(), 0u);
    const QString key = KRecord::keyAtIndex(0);
    QList<ManagerItem*> list = items({"a", "b", "c"});
    // The value 9 sorts before 10 as a number. Documents a and c tie at 10, and their order by
    // title is reversed in the descending list.
    const QStringList values{"10", "9", "10"};
    for (int i = 0; i < 3; ++i)
        list[i]->record()->setMetaData({{key, values.at(i)}});
    // Which key stands at index 0 is not fixed here. If it gives back no text for the value just
    // set, the expected order has no basis and the test is skipped.
    if (list[0]->record()->metaDataForKey(key).isEmpty())
        GTEST_SKIP() << key.toStdString() << " holds no text";
    EXPECT_EQ(sortedTitles(list, 64, false), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(sortedTitles(list, 64, true), (QStringList{"c", "a", "b"}));
}

TEST_F(ItemSorting, SettingASortValidatesTheMode)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    struct Case {
        const char* name;
        // Chooses a SmartGroupItem over a list instead of a plain item over the folder, because
        // the two treat mode 7 differently.
        bool smartItem;
        unsigned mode;
        bool reverse;
        unsigned storedMode;
        bool storedReverse;
    };
    // A rejected mode becomes 0, the title sort. Mode 40 turns into 0 but keeps its reverse flag.
    // Mode 7 is kept for a group with the flag cleared, while a smart group's list gets mode 0 and
    // no reverse.
    const Case cases[] = {
        {"a plain sort", false, 4, true, 4, true},
        {"unsorted in a group", false, 7, true, 7, false},
        {"unsorted in a smart group's list", true, 7, true, 0, false},
        {"a mode without comparator", false, 40, true, 0, true},
        {"a metadata key", false, 64, false, 64, false},
        {"a metadata key beyond the keys", false, 64 + KRecord::numberOfKeys(), false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ManagerItem> item;
        if (c.smartItem)
            item = std::make_unique<SmartGroupItem>(std::make_shared<FakeSmartGroup>());
        else
            item = std::make_unique<ManagerItem>(folder, nullptr);
        item->setSorting(c.mode, c.reverse, true);
        EXPECT_EQ(item->sorting(), c.storedMode);
        EXPECT_EQ(item->isSortingReverse(), c.storedReverse);
        // The umlaut setting is passed as true in all rows and survives even where the mode itself
        // was replaced.
        EXPECT_TRUE(item->sortingIgnoresUmlauts());
    }
}

TEST_F(ItemSorting, AViewsSortIsKeptWhereTheItemBelongs)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* record = nullptr;
    // The call fills in the record that stands for this smart group. The second smart group has no
    // record and is reached through a SmartGroupItem.
    std::shared_ptr<FakeSmartGroup> onRecord = smart(QStringLiteral("Smart"), &record);
    auto ofList = std::make_shared<FakeSmartGroup>();

    ManagerItem folderItem(folder, nullptr);
    EXPECT_TRUE(ManagerItem::storeSortingOfItem(4, true, &folderItem));
    EXPECT_EQ(folder->sorting(), 4u);
    EXPECT_TRUE(folder->reverseSorting());

    // Though this is a plain item over a record, the sort ends up in the smart group behind that
    // record.
    ManagerItem smartItem(record, nullptr);
    EXPECT_TRUE(ManagerItem::storeSortingOfItem(3, true, &smartItem));
    EXPECT_EQ(onRecord->storedMode, 3u);
    EXPECT_TRUE(onRecord->storedReverse);

    SmartGroupItem list(ofList);
    EXPECT_TRUE(ManagerItem::storeSortingOfItem(8, false, &list));
    EXPECT_EQ(ofList->storedMode, 8u);

    // An item without a record stands for all databases, so its sort goes to the user defaults.
    // Passing no item at all, as below, does the same.
    ManagerItem all(nullptr, nullptr);
    EXPECT_TRUE(ManagerItem::storeSortingOfItem(14, true, &all));
    EXPECT_EQ(KBase2::sorting(defaults), 14);
    EXPECT_TRUE(KBase2::reverseSorting(defaults));
    EXPECT_TRUE(ManagerItem::storeSortingOfItem(2, false, nullptr));
    EXPECT_EQ(KBase2::sorting(defaults), 2);
    // The two writes to the defaults must leave the folder's own sort untouched.
    EXPECT_EQ(folder->sorting(), 4u);
}

TEST_F(ItemSorting, ChildrenAreSortedOnceAfterEachChange)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    for (const char* title : {"b", "c", "a"})
        doc(QString::fromLatin1(title), folder);
    ManagerItem item(folder, nullptr);
    item.setSorting(0, false, false);
    EXPECT_EQ(childTitles(item), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(item.sortingDone());

    // An added child waits for the next access.
    item.addChild(doc(QStringLiteral("0 first")));
    EXPECT_FALSE(item.sortingDone());
    // Reading children() does not sort, so the new child is still at the end where it was
    // appended.
    EXPECT_EQ(titlesOf(QList<ManagerItem*>{static_cast<ManagerItem*>(item.children().last())}),
              QStringList{"0 first"});
    // Access by index triggers the pending sort. The digit puts the new title ahead of the
    // letters, so it moves from last to first.
    EXPECT_EQ(item.childAtIndex(0)->title(), QStringLiteral("0 first"));
    EXPECT_TRUE(item.sortingDone());

    item.setSorting(0, true, false);
    // Changing the direction merely marks the children as unsorted; the reordering happens in the
    // childTitles call that follows.
    EXPECT_FALSE(item.sortingDone());
    EXPECT_EQ(childTitles(item), (QStringList{"c", "b", "a", "0 first"}));

    // A simple sort is by title, ascending, whatever the mode.
    item.setSorting(4, true, false);
    item.setFastSort(true);
    EXPECT_EQ(childTitles(item), (QStringList{"0 first", "a", "b", "c"}));
}

TEST_F(ItemSorting, DeepSortingReachesLoadedDescendants)
{
    KRecord* outer = group(QStringLiteral("Outer"));
    KRecord* inner = group(QStringLiteral("Inner"), outer);
    KRecord* leafGroup = group(QStringLiteral("Unloaded"), outer);
    doc(QStringLiteral("x"), inner);
    doc(QStringLiteral("y"), inner);
    doc(QStringLiteral("z"), leafGroup);
    // Stored on the record so that it can be told apart from what the parent passes down: deep
    // sorting must override it, and without deep sorting it must come back.
    inner->setSorting(4, true);

    ManagerItem top(outer, nullptr);
    ASSERT_TRUE(top.deepSorting());
    ManagerItem* innerItem = static_cast<ManagerItem*>(top.childAtIndex(0));
    ASSERT_EQ(innerItem->record(), inner);
    // This access loads the inner group's children. The other group is left alone, so the test has
    // one loaded and one unloaded child to compare.
    ASSERT_TRUE(innerItem->childAtIndex(0));
    top.setSorting(3, true, true);
    EXPECT_EQ(innerItem->sorting(), 3u);
    EXPECT_TRUE(innerItem->isSortingReverse());
    EXPECT_TRUE(innerItem->sortingIgnoresUmlauts());
    // The new sort is handed down but not carried out; the inner children wait for their next
    // access.
    EXPECT_FALSE(innerItem->sortingDone());
    auto* unloaded = static_cast<ManagerItem*>(top.itemOfNeuron(leafGroup));
    // Nothing was loaded below this group, so there is nothing left to sort and it still counts as
    // done.
    EXPECT_TRUE(unloaded->sortingDone());

    // Without deep sorting each child takes its record's own order.
    top.setSorting(0, false, false);
    top.setDeepSorting(false);
    EXPECT_EQ(top.count(), 0) << "changing the rule drops the children";
    // Asking for the number of children loads them again, unlike count() above. The item fetched
    // earlier for the inner group belongs to the dropped children and must not be used from here
    // on.
    ASSERT_EQ(top.numberOfChildren(), 2);
    ManagerItem* own = top.childAtIndex(0);
    ASSERT_EQ(own->record(), inner);
    EXPECT_EQ(own->sorting(), 4u);
    EXPECT_TRUE(own->isSortingReverse());
    EXPECT_FALSE(own->deepSorting());
    // With deep sorting off, a new sort on the parent no longer reaches the child, which keeps
    // mode 4 from its record.
    top.setSorting(0, false, false);
    EXPECT_EQ(own->sorting(), 4u);
}

TEST_F(ItemSorting, DatabaseRootsSortByPriorityKindAndTitle)
{
    KBase2* other = openDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    configure(*other);
    db->rootGroup()->setTitle(QStringLiteral("Zeta"));
    other->rootGroup()->setTitle(QStringLiteral("Alpha"));
    // Registered with Zeta first. Both this order and a reversed title sort would put Zeta on top,
    // so finding Alpha there proves an ascending sort by title.
    KBase2::addKBase(db);
    KBase2::addKBase(other);
    ManagerItem all(nullptr, nullptr);
    all.setSorting(0, true, false);
    // The databases are sorted while they are added, so sortingDone is already true without any
    // access to the children.
    all.addKBases();
    EXPECT_TRUE(all.sortingDone());
    // Direction is not applied to the databases.
    EXPECT_EQ(titlesOf({static_cast<ManagerItem*>(all.children().at(0)),
                        static_cast<ManagerItem*>(all.children().at(1))}),
              (QStringList{"Alpha", "Zeta"}));
}

} // namespace
