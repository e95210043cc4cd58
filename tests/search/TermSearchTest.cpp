// The database's term search: the fields, the filters, selections, the
// answer's forms, the search keys and the search over all databases.

#include "tests/search/SearchTestSupport.h"

#include "frameworks/kernel/Brain.h"
#include "platform/Dates.h"

using namespace searchtest;

namespace {

// A small database: documents of each kind, a group with a document, a
// smart group, a feed; "alpha" in the text of most of them.
class TermSearch : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        const double now = platform::referenceSecondsNow();
        folder = document("Folder", "alpha in the group's own text", GroupType);
        inner = document("Inner", "alpha inside", PlainTextType, folder);
        plain = document("Plain", "alpha beta gamma");
        labelled = document("Labelled", "alpha beta");
        labelled->setLabel(3);
        checkedOne = document("Checked", "alpha");
        checkedOne->setChecked(true);
        lockedOne = document("Locked", "alpha delta");
        lockedOne->setLocked(true);
        unreadOne = document("Unread", "alpha epsilon");
        unreadOne->setUnread(true);
        hidden = document("Hidden", "alpha hidden");
        hidden->setExcludeFromSearch(true);
        feed = document("Feed", "alpha feed", FeedType);
        smart = document("Smart", "alpha smart", SmartGroupType);
        titled = document("Alpha Title", "nothing of that word");
        old = document("Old", "alpha old");
        for (KRecord* r : {folder, inner, plain, labelled, checkedOne, lockedOne, unreadOne, hidden,
                           feed, smart, titled})
            r->setModification(now - 60);
        old->setModification(now - 86400 * 30);
        searchServices.smartGroupResults.insert(smart->ID(), {plain, lockedOne});
    }

    KFindResult find(const QString& term, KBase2::FindTermOptions options = {})
    {
        return db->findTerm(term, options);
    }

    KRecord* folder = nullptr;
    KRecord* inner = nullptr;
    KRecord* plain = nullptr;
    KRecord* labelled = nullptr;
    KRecord* checkedOne = nullptr;
    KRecord* lockedOne = nullptr;
    KRecord* unreadOne = nullptr;
    KRecord* hidden = nullptr;
    KRecord* feed = nullptr;
    KRecord* smart = nullptr;
    KRecord* titled = nullptr;
    KRecord* old = nullptr;
};

const QStringList kAllAlpha{"Checked", "Feed", "Folder", "Inner", "Labelled",
                            "Locked",  "Old",  "Plain",  "Smart", "Unread"};

TEST_F(TermSearch, FindsTheRecordsBestFirstNormalised)
{
    QStringList strings{"stale"};
    double duration = -1;
    KBase2::FindTermOptions options;
    options.strings = &strings;
    options.duration = &duration;
    const KFindResult found = find("  alpha\n\n  ", options);
    ASSERT_FALSE(found.isNil());
    EXPECT_FALSE(found.isSignalList());
    EXPECT_EQ(sorted(titles(found)), kAllAlpha);
    EXPECT_FLOAT_EQ(found.signalAtIndex(0), 1.0f);
    for (qsizetype i = 1; i < found.count(); ++i) {
        EXPECT_LE(found.signalAtIndex(i), found.signalAtIndex(i - 1));
        EXPECT_GT(found.signalAtIndex(i), 0.0f);
    }
    // The one-word text is the best.
    EXPECT_EQ(found.recordAtIndex(0), checkedOne);
    EXPECT_EQ(strings, QStringList{"alpha"});
    EXPECT_GE(duration, 0.0);
}

TEST_F(TermSearch, TheFieldMaskChoosesTheNets)
{
    setURL(plain, QStringLiteral("https://example.org/omega"));
    setComment(inner, QStringLiteral("an omega comment"));
    setStoredPath(labelled, QStringLiteral("./omega/file.txt"));
    const struct {
        quint32 within;
        const char* term;
        QStringList found;
    } cases[] = {
        {KFindText, "title", {}},
        {KFindTitle, "title", {"Alpha Title"}},
        {KFindTitle | KFindText, "alpha", kAllAlpha + QStringList{"Alpha Title"}},
        {KFindURL, "omega", {"Plain"}},
        {KFindComment, "omega", {"Inner"}},
        {KFindSearchable, "omega", {"Inner", "Plain"}},
        // The path is never searched by words.
        {KFindPath, "omega", {}},
        {KFindPath | KFindComment, "omega", {"Inner"}},
        {0, "alpha", {}},
    };
    for (const auto& c : cases) {
        KBase2::FindTermOptions options;
        options.within = c.within;
        const KFindResult found = find(QString::fromUtf8(c.term), options);
        EXPECT_EQ(sorted(titles(found)), sorted(c.found)) << c.within << " " << c.term;
    }
    // With no searchable field and no filter there is nothing to find.
    KBase2::FindTermOptions options;
    options.within = KFindPath;
    EXPECT_TRUE(find("omega", options).isNil());
}

TEST_F(TermSearch, Filters)
{
    const struct {
        const char* name;
        quint32 label;
        qint32 checked, locked, unread;
        double age;
        bool onlyContents;
        QStringList found;
    } cases[] = {
        {"no filter", 0x7FFFFFFF, -1, -1, -1, 0, false, kAllAlpha},
        {"label 8 is any label", 8, -1, -1, -1, 0, false, kAllAlpha},
        {"label 3", 3, -1, -1, -1, 0, false, {"Labelled"}},
        {"label 0 is no label",
         0,
         -1,
         -1,
         -1,
         0,
         false,
         {"Checked", "Feed", "Folder", "Inner", "Locked", "Old", "Plain", "Smart", "Unread"}},
        {"checked", 0x7FFFFFFF, 1, -1, -1, 0, false, {"Checked"}},
        {"unchecked",
         0x7FFFFFFF,
         0,
         -1,
         -1,
         0,
         false,
         {"Feed", "Folder", "Inner", "Labelled", "Locked", "Old", "Plain", "Smart", "Unread"}},
        {"locked", 0x7FFFFFFF, -1, 1, -1, 0, false, {"Locked"}},
        {"unlocked (any other value)",
         0x7FFFFFFF,
         -1,
         7,
         -1,
         0,
         false,
         {"Checked", "Feed", "Folder", "Inner", "Labelled", "Old", "Plain", "Smart", "Unread"}},
        {"unread", 0x7FFFFFFF, -1, -1, 1, 0, false, {"Unread"}},
        {"read",
         0x7FFFFFFF,
         -1,
         -1,
         0,
         0,
         false,
         {"Checked", "Feed", "Folder", "Inner", "Labelled", "Locked", "Old", "Plain", "Smart"}},
        // An age filter never answers groups, smart groups or feeds.
        {"an hour",
         0x7FFFFFFF,
         -1,
         -1,
         -1,
         3600,
         false,
         {"Checked", "Inner", "Labelled", "Locked", "Plain", "Unread"}},
        {"a year",
         0x7FFFFFFF,
         -1,
         -1,
         -1,
         86400.0 * 365,
         false,
         {"Checked", "Inner", "Labelled", "Locked", "Old", "Plain", "Unread"}},
        {"only contents",
         0x7FFFFFFF,
         -1,
         -1,
         -1,
         0,
         true,
         {"Checked", "Inner", "Labelled", "Locked", "Old", "Plain", "Unread"}},
        {"unread contents with a label", 0, -1, -1, 1, 0, true, {"Unread"}},
    };
    for (const auto& c : cases) {
        KBase2::FindTermOptions options;
        options.label = c.label;
        options.checked = c.checked;
        options.locked = c.locked;
        options.unread = c.unread;
        options.age = c.age;
        options.onlyContents = c.onlyContents;
        // Not the text alone, which would keep groups with contents only.
        options.within = KFindText | KFindComment;
        QStringList expected = c.found;
        EXPECT_EQ(sorted(titles(find("alpha", options))), sorted(expected)) << c.name;
        // No term: the filters alone enumerate the records, or nothing
        // without a filter.
        const KFindResult all = find(QString(), options);
        const bool anyFilter =
            c.label <= 7 || c.checked != -1 || c.locked != -1 || c.unread != -1 || c.age > 0;
        EXPECT_EQ(all.isNil(), !anyFilter) << c.name;
        for (KRecord* record : all.krecords()) {
            EXPECT_FALSE(record->excludeFromSearch()) << c.name;
            EXPECT_FLOAT_EQ(record->signal(), 0.0f) << c.name;
        }
    }
}

TEST_F(TermSearch, FilterOnlyEnumerationAppliesEveryTest)
{
    KBase2::FindTermOptions options;
    options.unread = 0;
    options.label = 0;
    const QStringList found = sorted(titles(find(QString(), options)));
    // Every read record without a label, the groups too, never the root or
    // the excluded one.
    EXPECT_TRUE(found.contains("Folder"));
    EXPECT_TRUE(found.contains("Alpha Title"));
    EXPECT_FALSE(found.contains("Unread"));
    EXPECT_FALSE(found.contains("Labelled"));
    EXPECT_FALSE(found.contains("Hidden"));
    // All but the unread, the labelled and the excluded one; never the root.
    EXPECT_EQ(quint32(found.size()), db->numberOfKRecords() - 3);
    // An invalid term is no term.
    EXPECT_EQ(sorted(titles(find("\"alpha", options))), found);
}

TEST_F(TermSearch, OnlyContentsOfATextSearchUsesThePlainExclusion)
{
    KBase2::FindTermOptions options;
    options.onlyContents = true;
    options.within = KFindText;
    // A text-only search with onlyContents keeps the group whose own text holds the word.
    EXPECT_TRUE(titles(find("alpha", options)).contains("Folder"));
    options.within = KFindText | KFindTitle;
    EXPECT_FALSE(titles(find("alpha", options)).contains("Folder"));
}

TEST_F(TermSearch, Selections)
{
    KRecord* elsewhere = document("Elsewhere", "alpha far");
    KBase2* other = openDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    configure(*other);
    KRecord* foreign = document("Foreign", "alpha", PlainTextType, nullptr, other);
    KRecord* emptySmart = document("Empty smart", QString(), SmartGroupType);
    const struct {
        const char* name;
        QList<KRecord*> selection;
        QStringList found;
    } cases[] = {
        {"a group: itself and everything below", {folder}, {"Folder", "Inner"}},
        {"a document", {plain}, {"Plain"}},
        {"the root searches everything",
         {plain, db->rootGroup()},
         kAllAlpha + QStringList{"Elsewhere"}},
        {"a smart group searches its results", {smart}, {"Locked", "Plain"}},
        {"another database's records are left out", {foreign, inner}, {"Inner"}},
    };
    for (const auto& c : cases) {
        KBase2::FindTermOptions options;
        options.selection = c.selection;
        EXPECT_EQ(sorted(titles(find("alpha", options))), sorted(c.found)) << c.name;
    }
    // A filter-only search is restricted the same way.
    KBase2::FindTermOptions options;
    options.selection = {folder};
    options.unread = 0;
    EXPECT_EQ(sorted(titles(find(QString(), options))), (QStringList{"Folder", "Inner"}));

    // No record of the database: nil, no duration, no strings.
    for (const QList<KRecord*>& selection :
         {QList<KRecord*>{foreign}, QList<KRecord*>{emptySmart}}) {
        double duration = -1;
        QStringList strings{"stale"};
        KBase2::FindTermOptions none;
        none.selection = selection;
        none.duration = &duration;
        none.strings = &strings;
        EXPECT_TRUE(find("alpha", none).isNil());
        EXPECT_EQ(duration, 0.0);
        EXPECT_TRUE(strings.isEmpty());
    }
    EXPECT_EQ(db->lockDepth(), 0);
    (void)elsewhere;
}

TEST_F(TermSearch, SignalNeuronsAndShortForms)
{
    KBase2::FindTermOptions options;
    options.signalNeurons = true;
    const KFindResult pairs = find("alpha beta", options);
    ASSERT_TRUE(pairs.isSignalList());
    EXPECT_EQ(sorted(titles(pairs)), (QStringList{"Labelled", "Plain"}));
    ASSERT_EQ(pairs.signalNeurons().size(), 2);
    EXPECT_FLOAT_EQ(pairs.signalNeurons()[0].signal(), 1.0f);
    EXPECT_GE(pairs.signalNeurons()[0].signal(), pairs.signalNeurons()[1].signal());

    // findTerm:signalNeurons:, findTerm:strings:, findTerm: search the text.
    EXPECT_FALSE(db->findTerm("title", false).isSignalList());
    EXPECT_TRUE(db->findTerm("title", false).isEmpty());
    QStringList strings;
    const KFindResult withStrings = db->findTerm("alpha -beta \"gamma\"", &strings);
    EXPECT_TRUE(withStrings.isSignalList());
    EXPECT_EQ(strings, (QStringList{"alpha", "gamma"}));
    EXPECT_TRUE(withStrings.isEmpty()); // gamma is only with beta
    EXPECT_EQ(sorted(titles(db->findTerm("alpha epsilon"))), QStringList{"Unread"});

    // The filter-only search as a signal list: every signal 0.
    options.locked = 1;
    const KFindResult filtered = find(QString(), options);
    ASSERT_TRUE(filtered.isSignalList());
    EXPECT_EQ(titles(filtered), QStringList{"Locked"});
    EXPECT_EQ(filtered.signalAtIndex(0), 0.0f);
}

TEST_F(TermSearch, ComparisonBitsReachTheKernel)
{
    document("Accent", "Caf\u00E9 cr\u00E8me");
    const struct {
        const char* term;
        quint32 comparison;
        QStringList found;
    } cases[] = {
        {"cafe", 1, {}},  {"cafe", 3, {"Accent"}}, {"Caf\xc3\xa9", 1, {"Accent"}},
        {"alpah", 1, {}}, {"alpah", 5, kAllAlpha}, {"caf* creme", 3, {"Accent"}},
    };
    for (const auto& c : cases) {
        KBase2::FindTermOptions options;
        options.comparison = c.comparison;
        EXPECT_EQ(sorted(titles(find(QString::fromUtf8(c.term), options))), sorted(c.found))
            << c.term << " " << c.comparison;
    }
}

TEST_F(TermSearch, SearchKeys)
{
    db->invalidateSearchKeys();
    EXPECT_EQ(db->searchKey1(), 0x7FFFFFFFu);
    EXPECT_EQ(db->searchKey2(), 0x7FFF0000u);
    EXPECT_EQ(db->searchKeysMask(), 0u);
    // The next search resets the brain key to 1 and the net keys to
    // 0x10000; the kernel then advances each by one.
    find("alpha");
    EXPECT_EQ(db->searchKey1(), 2u);
    EXPECT_EQ(db->searchKey2(), 0x10001u);
    EXPECT_EQ(db->searchKeysMask(), quint32(KFindText));
    // The same mask again resets nothing.
    find("beta");
    EXPECT_EQ(db->searchKey1(), 3u);
    EXPECT_EQ(db->searchKey2(), 0x10002u);
    // Another mask resets the nets only.
    KBase2::FindTermOptions options;
    options.within = KFindText | KFindTitle | KFindPath;
    find("beta", options);
    EXPECT_EQ(db->searchKey1(), 4u);
    EXPECT_EQ(db->searchKey2(), 0x10001u);
    EXPECT_EQ(db->searchKeysMask(), quint32(KFindText | KFindTitle));
    // A flush forgets them.
    db->needsFlush();
    EXPECT_EQ(db->searchKey1(), 0x7FFFFFFFu);
}

TEST_F(TermSearch, KeysNearTheirEndStartAgainWithoutStaleMarks)
{
    // Many searches in a group, then keys that would meet the old marks if
    // the reset did not clear them.
    KBase2::FindTermOptions options;
    options.selection = {folder};
    for (int round = 0; round < 3; ++round) {
        db->invalidateSearchKeys();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sorted(titles(find("alpha", options))), (QStringList{"Folder", "Inner"}))
                << round << " " << i;
    }
    options.selection = {plain};
    EXPECT_EQ(titles(find("alpha", options)), QStringList{"Plain"});
}

TEST_F(TermSearch, OverAllDatabases)
{
    KBase2* second = openDatabase(QStringLiteral("Second.zrBase2"));
    ASSERT_TRUE(second);
    configure(*second);
    document("Second alpha", "alpha second", PlainTextType, nullptr, second);
    document("Second zeta", "zeta", PlainTextType, nullptr, second);
    KBase2::addKBase(db);
    KBase2::addKBase(second); // the registry puts it first
    KBase2 closed;            // and this one before both: it has no brain
    KBase2::addKBase(&closed);
    ASSERT_EQ(KBase2::KBases()->at(1), second);

    QStringList strings{"stale"};
    double duration = -1;
    KBase2::FindTermOptions options;
    options.strings = &strings;
    options.duration = &duration;
    options.selection = {plain}; // the class form takes none
    const KFindResult all = KBase2::findTermOnlyShared("alpha", options);
    const QStringList found = titles(all);
    ASSERT_EQ(found.size(), kAllAlpha.size() + 1);
    // Registry order, each database's part ranked on its own.
    EXPECT_EQ(found.front(), "Second alpha");
    EXPECT_EQ(sorted(found.mid(1)), kAllAlpha);
    EXPECT_EQ(strings, QStringList{"alpha"});
    EXPECT_GE(duration, 0.0);

    // Highlight words from the first database that has them (the closed one
    // has none); a database that finds nothing adds an empty part.
    strings.clear();
    EXPECT_EQ(titles(KBase2::findTermOnlyShared("zeta | folder", options)),
              QStringList{"Second zeta"});
    EXPECT_EQ(strings, (QStringList{"zeta", "folder"}));

    // Only shared databases.
    options.onlyShared = true;
    EXPECT_TRUE(KBase2::findTermOnlyShared("alpha", options).isNil());
    db->setShared(true);
    EXPECT_EQ(sorted(titles(KBase2::findTermOnlyShared("alpha", options))), kAllAlpha);
}

TEST(TermSearchWithoutBrain, AnswersNil)
{
    KBase2 kbase;
    EXPECT_TRUE(kbase.findTerm("alpha").isNil());
    KBase2::FindTermOptions options;
    options.unread = 1;
    EXPECT_TRUE(kbase.findTerm(QString(), options).isNil());
    EXPECT_FALSE(kbase.krecords());
    EXPECT_EQ(kbase.numberOfKRecords(), 0u);
    EXPECT_EQ(kbase.numberOfWords(), 0u);
    EXPECT_EQ(kbase.firstWord(), nullptr);
}

} // namespace
