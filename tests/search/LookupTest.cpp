// Enumeration of a database's records and the exact look-ups by URL, title,
// comment, path and file name.

#include "tests/search/SearchTestSupport.h"

#include "Classes/urls/URL.h"
#include "Classes/urls/URLComponents.h"
#include "frameworks/kernel/Brain.h"

#include <QtCore/QDir>

using namespace searchtest;

namespace {

// ---------------------------------------------------------------- enumeration

class Enumeration : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        group = document("Group", QString(), GroupType);
        smart = document("Smart", QString(), SmartGroupType);
        feed = document("Feed", QString(), FeedType);
        text = document("Text", "some words here", PlainTextType, group);
        picture = document("Picture", QString(), PictureType);
        kernel::Node* characteristics =
            db->netAtIndex(KImageCharacteristicNetID)->createNeuronWithData(QByteArray(8, 'c'));
        ASSERT_TRUE(picture->setField(characteristics, KImageCharacteristicNetID));
        document("Bare picture", QString(), PictureType);
        document("Bookmark", QString(), BookmarkType);
        KRecord* gone = document("Gone", "words");
        ASSERT_TRUE(gone->destroyRow());
    }

    KRecord* group = nullptr;
    KRecord* smart = nullptr;
    KRecord* feed = nullptr;
    KRecord* text = nullptr;
    KRecord* picture = nullptr;
};

TEST_F(Enumeration, KindsNeverHoldTheRoot)
{
    const QString trash = db->trashGroup()->title();
    const struct {
        const char* form;
        std::optional<kernel::NodeArray> records;
        QStringList titles;
    } cases[] = {
        {"krecords",
         db->krecords(),
         {trash, "Group", "Smart", "Feed", "Text", "Picture", "Bare picture", "Bookmark"}},
        {"images", db->images(), {"Picture"}},
        {"contents", db->contents(), {"Text", "Picture", "Bare picture", "Bookmark"}},
        {"groups", db->groups(), {trash, "Group"}},
        {"containers", db->containers(), {trash, "Group"}},
        {"nodes", db->nodes(), {trash, "Group", "Smart", "Feed"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.records) << c.form;
        EXPECT_EQ(titles(c.records), c.titles) << c.form; // the kernel's order
        EXPECT_FALSE(c.records->containsObject(db->rootGroup())) << c.form;
    }
    EXPECT_EQ(db->numberOfKRecords(), 8u);
}

TEST_F(Enumeration, Predicates)
{
    struct Context {
        int calls = 0;
        QList<void*> seconds;
    } context;
    auto isContent = [](KRecord* record, void* c) {
        ++static_cast<Context*>(c)->calls;
        return record->isContent();
    };
    EXPECT_EQ(titles(db->krecordsUsingHandler(isContent, &context)),
              (QStringList{"Text", "Picture", "Bare picture", "Bookmark"}));
    EXPECT_EQ(context.calls, 8);
    EXPECT_EQ(db->numberOfKRecordsUsingHandler(isContent, &context), 4u);
    EXPECT_EQ(db->krecordUsingHandler(isContent, &context), text);
    EXPECT_EQ(db->krecordUsingHandler([](KRecord*, void*) { return false; }, nullptr), nullptr);

    auto find = [](KRecord* record, void* second, void* c) {
        static_cast<Context*>(c)->seconds << second;
        return record->isNode();
    };
    context.seconds.clear();
    EXPECT_EQ(titles(db->krecordsUsingFindHandler(find, &context)),
              (QStringList{db->trashGroup()->title(), "Group", "Smart", "Feed"}));
    EXPECT_EQ(context.seconds.size(), 8);
    EXPECT_EQ(context.seconds.count(nullptr), 8);

    // A null predicate: nil, 0, nil.
    EXPECT_FALSE(db->krecordsUsingHandler(nullptr, &context));
    EXPECT_FALSE(db->krecordsUsingFindHandler(nullptr, &context));
    EXPECT_EQ(db->numberOfKRecordsUsingHandler(nullptr, &context), 0u);
    EXPECT_EQ(db->krecordUsingHandler(nullptr, &context), nullptr);
}

TEST_F(Enumeration, Words)
{
    EXPECT_EQ(db->numberOfWords(), db->netAtIndex(KTextNetID)->numberOfStringNeurons());
    EXPECT_GE(db->numberOfWords(), 3u); // some, words, here (and their compound)
    ASSERT_TRUE(db->firstWord());
    EXPECT_EQ(db->firstWord(), db->netAtIndex(KTextNetID)->firstStringNeuron());
}

// ---------------------------------------------------------------- membership

TEST_F(SearchTest, IsInsideGroupFollowsEveryParent)
{
    KRecord* top = document("Top", QString(), GroupType);
    KRecord* middle = document("Middle", QString(), GroupType, top);
    KRecord* other = document("Other", QString(), GroupType);
    KRecord* deep = document("Deep", QString(), PlainTextType, middle);
    KRecord* both = document("Both", QString(), PlainTextType, other);
    ASSERT_TRUE(addChild(middle, both)); // a replicant
    const struct {
        KRecord* record;
        KRecord* group;
        bool inside;
    } cases[] = {
        {deep, middle, true},   {deep, top, true},     {deep, db->rootGroup(), true},
        {deep, other, false},   {both, top, true},     {both, other, true},
        {middle, top, true},    {top, middle, false},  {top, top, false},
        {deep, nullptr, false}, {nullptr, top, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KBase2::isInsideGroup(c.record, c.group), c.inside)
            << (c.record ? qPrintable(c.record->title()) : "null") << " in "
            << (c.group ? qPrintable(c.group->title()) : "null");
    // A damaged tree with a cycle still ends.
    ASSERT_TRUE(addChild(middle, top));
    EXPECT_FALSE(KBase2::isInsideGroup(top, other));
}

// ---------------------------------------------------------------- look-ups

TEST_F(SearchTest, URLLinksAndGroups)
{
    KRecord* bookmark = document("Bookmark", QString(), BookmarkType);
    KRecord* group = document("Group", QString(), GroupType);
    KRecord* archive = document("Archive", QString(), WebArchiveType, group);
    KRecord* other = document("Other", QString(), WebArchiveType);
    const QString url = QStringLiteral("https://example.org/page");
    for (KRecord* r : {bookmark, archive})
        setURL(r, url);
    setURL(other, QStringLiteral("https://example.org/other"));

    EXPECT_EQ(db->existsRecordWithStringURL(url, false, nullptr), archive);
    EXPECT_EQ(db->existsRecordWithStringURL(url, true, nullptr), bookmark);
    EXPECT_EQ(db->existsRecordWithStringURL(url, false, group), archive);
    EXPECT_EQ(db->existsRecordWithStringURL(url, true, group), archive);
    // The key is the formatted URL: brackets and spaces of a pasted one go.
    EXPECT_EQ(db->existsRecordWithStringURL(" <" + url + ">\n", false, nullptr), archive);
    EXPECT_EQ(titles(db->lookupRecordsWithStringURL(url)), (QStringList{"Bookmark", "Archive"}));
    EXPECT_FALSE(db->lookupRecordsWithStringURL(url + "/nothing"));
    EXPECT_FALSE(db->lookupRecordsWithStringURL(QString()));
    // The URL value forms drop user and password.
    const varno::URLValue withLogin =
        varno::URLValue::URLWithString(QStringLiteral("https://me:secret@example.org/page"));
    ASSERT_FALSE(withLogin.isNull());
    EXPECT_EQ(titles(db->lookupRecordsWithURL(withLogin)), (QStringList{"Bookmark", "Archive"}));
    EXPECT_EQ(db->existsRecordWithURL(withLogin, false, nullptr), archive);
    // A group that is no node bounds nothing.
    EXPECT_EQ(db->existsRecordWithStringURL(url, true, other), nullptr);
    EXPECT_EQ(db->lockDepth(), 0);
}

TEST_F(SearchTest, LookUpsFilterACopyOfTheParents)
{
    KRecord* group = document("Group", QString(), GroupType);
    KRecord* outside = document("Same", "one");
    KRecord* inside = document("Same", "two", PlainTextType, group);
    kernel::Node* atom = inside->titleField();
    ASSERT_TRUE(atom);
    ASSERT_EQ(atom, outside->titleField());
    const qsizetype parents = atom->numberOfParents();

    EXPECT_EQ(titles(db->lookupRecordsWithTitle("Same", group)), QStringList{"Same"});
    EXPECT_EQ(db->lookupRecordsWithTitle("Same", group)->firstObject(), inside);
    // The records the group bound left out are still found afterwards, and
    // the kernel's list is as it was.
    const auto all = db->lookupRecordsWithTitle("Same", nullptr);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->count(), 2);
    EXPECT_TRUE(all->containsObject(outside));
    EXPECT_EQ(atom->numberOfParents(), parents);
    EXPECT_EQ(db->existsRecordWithTitle("Same", nullptr), outside);
    EXPECT_EQ(sorted(titles(db->findTerm("one | two"))), (QStringList{"Same", "Same"}));
}

TEST_F(SearchTest, TitleAndCommentKeys)
{
    KRecord* group = document("Group", QString(), GroupType);
    KRecord* report = document("Annual Report", QString(), PlainTextType, group);
    KRecord* cafe = document("Caf\u00E9");
    setComment(cafe, QStringLiteral("caf\u00E9 au lait"));
    KRecord* plain = document("Plain");
    const struct {
        const char* title;
        KRecord* group;
        KRecord* found;
    } cases[] = {
        {"Annual Report", nullptr, report},
        {"  Annual Report\n", nullptr, report}, // trimmed, feeds removed
        {"Annual\nReport", nullptr, nullptr},   // the line feed goes: "AnnualReport"
        {"annual report", nullptr, nullptr},    // exact: the case counts
        {"Annual Report", group, report},
        {"Caf\u0065\u0301", nullptr, cafe}, // form C
        {"Caf\u00E9", group, nullptr},
        {"Annual Report", plain, nullptr}, // a group that is no node
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        EXPECT_EQ(db->existsRecordWithTitle(title, c.group), c.found) << qPrintable(title);
        const auto found = db->lookupRecordsWithTitle(title, c.group);
        EXPECT_EQ(found && !found->isEmpty() ? found->firstObject() : nullptr, c.found)
            << qPrintable(title);
    }
    EXPECT_EQ(db->existsRecordWithComment(QStringLiteral("cafe\u0301 au lait"), nullptr), cafe);
    EXPECT_EQ(titles(db->lookupRecordsWithComment(QStringLiteral("caf\u00E9 au lait"), nullptr)),
              QStringList{"Caf\u00E9"});
    EXPECT_EQ(db->existsRecordWithComment(QStringLiteral("caf\u00E9"), nullptr), nullptr);
    // A word of the title that was never a whole field.
    EXPECT_FALSE(db->lookupRecordsWithTitle(QStringLiteral("Annual"), nullptr));
    EXPECT_EQ(db->lockDepth(), 0);
}

TEST_F(SearchTest, PathsInTheirStoredForms)
{
    const QString files = db->filesPath();
    ASSERT_FALSE(files.isEmpty());
    const QString home = QDir::homePath();
    KRecord* inside = document("Inside");
    setStoredPath(inside, QStringLiteral("./A/Report.pdf"));
    KRecord* homeFile = document("Home file");
    setStoredPath(homeFile, QStringLiteral("~/Documents/Notes.txt"));
    KRecord* elsewhere = document("Elsewhere");
    setStoredPath(elsewhere, QStringLiteral("/srv/share/Notes.txt"));
    KRecord* sibling = document("Sibling");
    setStoredPath(sibling, QStringLiteral("./2/x.txt"));
    // A folder beside the files folder whose name differs only in case is
    // another folder: its file is stored by its own path, and found first.
    const QString lowerFiles = files.left(files.lastIndexOf('/')) + "/files.noindex";
    KRecord* lower = document("Lower");
    setStoredPath(lower, KRecord::storedFormOfPath(lowerFiles + "/A/Report.pdf", files));
    ASSERT_FALSE(lower->normalizedPath().startsWith("./"));
    const struct {
        QString path;
        KRecord* found;
    } cases[] = {
        {files + "/A/Report.pdf", inside},
        {files.toUpper() + "/A/Report.pdf", inside}, // the folder in other letter case
        {files + "/a/report.pdf", nullptr},          // below it the case counts
        {home + "/Documents/Notes.txt", homeFile},
        {"/srv/share/Notes.txt", elsewhere},
        {files + "2/x.txt", nullptr}, // a folder beside the files folder is not inside it
        {lowerFiles + "/A/Report.pdf", lower},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db->existsRecordWithPath(c.path, nullptr), c.found) << qPrintable(c.path);
        const auto found = db->lookupRecordsWithPath(c.path, nullptr);
        EXPECT_EQ(found && !found->isEmpty() ? found->firstObject() : nullptr, c.found)
            << qPrintable(c.path);
    }
}

TEST_F(SearchTest, FilesByTheirExactName)
{
    KRecord* group = document("Group", QString(), GroupType);
    const struct {
        const char* title;
        const char* path;
        KRecord* group;
    } files[] = {
        {"exact", "./a/Annual Report.pdf", nullptr},
        {"exact in group", "~/b/Annual Report.pdf", group},
        {"longer name", "./a/Annual Report.pdf.bak", nullptr},
        {"folder", "./Annual Report.pdf/notes.txt", nullptr},
        {"words apart", "./c/Annual Summary Report.pdf", nullptr},
        {"quoted", "./q/My \"Best\" File.txt", nullptr},
        {"unquoted", "./q/My Best File.txt", nullptr},
        {"plain txt", "./q/list.txt", nullptr},
    };
    for (const auto& f : files) {
        KRecord* r = document(QString::fromUtf8(f.title), QString(), PlainTextType, f.group);
        setStoredPath(r, QString::fromUtf8(f.path));
    }
    const struct {
        const char* name;
        KRecord* group;
        QStringList found;
    } cases[] = {
        {"Annual Report.pdf", nullptr, {"exact", "exact in group"}},
        {"Annual Report.pdf", group, {"exact in group"}},
        {"annual report.pdf", nullptr, {}},
        {"My \"Best\" File.txt", nullptr, {"quoted"}},
        {"My Best File.txt", nullptr, {"unquoted"}},
        // Query characters in a name change nothing.
        {"*.txt", nullptr, {}},
        {"My*", nullptr, {}},
        {"Best\" OR \"list", nullptr, {}},
        {"list.txt | x", nullptr, {}},
        {"list.txt", nullptr, {"plain txt"}},
        {"", nullptr, {}},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(sorted(titles(db->lookupRecordsWithFile(name, c.group))), sorted(c.found))
            << qPrintable(name);
        KRecord* first = db->existsRecordWithFile(name, c.group);
        EXPECT_EQ(first != nullptr, !c.found.isEmpty()) << qPrintable(name);
        if (first) {
            EXPECT_TRUE(c.found.contains(first->title())) << qPrintable(name);
        }
    }
    // A group that is no node answers nil.
    KRecord* plain = document("Plain");
    EXPECT_FALSE(db->lookupRecordsWithFile("Annual Report.pdf", plain));
    EXPECT_EQ(db->lockDepth(), 0);
}

TEST(LookupsWithoutBrain, AnswerNil)
{
    KBase2 kbase;
    EXPECT_FALSE(kbase.lookupRecordsWithTitle("x", nullptr));
    EXPECT_EQ(kbase.existsRecordWithTitle("x", nullptr), nullptr);
    EXPECT_FALSE(kbase.lookupRecordsWithFile("x", nullptr));
    EXPECT_FALSE(kbase.lookupRecordsWithPath("/x", nullptr));
    EXPECT_FALSE(kbase.lookupRecordsWithStringURL("https://x.org"));
    EXPECT_FALSE(kbase.images());
}

} // namespace
