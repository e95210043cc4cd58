// Locations ("Projects/2009"), shared groups, the downloads group, the
// incoming group and the special groups a database cannot do without.

#include "OpenCloseSupport.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

namespace {

using namespace dbtest;

class LocationsTest : public OpenCloseTest {
protected:
    // A titled group in parent, as the locations make them.
    KRecord* group(KBase2& kbase, KRecord* parent, const QString& title)
    {
        KRecord* g = makeGroup(kbase);
        g->setTitle(title);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles
        // only in functions returning void.
        EXPECT_TRUE(addChild(parent, g));
        return g;
    }
    QStringList titlesOfChildren(KRecord* parent)
    {
        QStringList titles;
        // Titles come in the order of the children and equal ones are repeated, so comparing with
        // a list checks order and number as well as names.
        for (kernel::Node* row : parent->tableChildren())
            titles << static_cast<KRecord*>(row)->title();
        return titles;
    }
    // Counts the recorded commits of one operation only; a test that wants no other commit beside
    // it must check the size of reloads too.
    int commitsOf(quint32 operation)
    {
        int n = 0;
        for (const Reload& reload : openServices.reloads)
            if (reload.operation == operation) ++n;
        return n;
    }
};

TEST_F(LocationsTest, CreateLocationMakesWhatIsMissingWithOneCommit)
{
    KBase2* kbase = open(path("Places.zrBase2"));
    ASSERT_TRUE(kbase->isValid());
    KRecord* root = kbase->rootGroup();
    // An opened database may already have groups in its root, so the later check compares with
    // this list plus the one new title.
    const QStringList topBefore = titlesOfChildren(root);
    openServices.reloads.clear();

    // Neither level exists yet: Projects is made in the root and 2009 inside it, and the inner one
    // is answered. Two groups made still give a single create commit, and the size check below
    // rules out commits of another kind.
    KRecord* inner = kbase->createLocation("Projects/2009", true, nullptr, false);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->title(), "2009");
    EXPECT_TRUE(inner->isGroup());
    EXPECT_EQ(commitsOf(KOperationCreate), 1);
    EXPECT_EQ(openServices.reloads.size(), 1u);
    // The new groups are so far an unsaved change, which the database has to report.
    EXPECT_TRUE(kbase->shouldFlush());
    KRecord* projects = kbase->lookupContainerWithName("Projects", nullptr);
    ASSERT_NE(projects, nullptr);
    EXPECT_EQ(titlesOfChildren(projects), QStringList{"2009"});
    EXPECT_EQ(titlesOfChildren(root), topBefore + QStringList{"Projects"});
    EXPECT_FALSE(inner->excludeFromTagging());
    EXPECT_FALSE(kbase->locked());

    // Again: found, nothing made, nothing committed.
    openServices.reloads.clear();
    EXPECT_EQ(kbase->createLocation("Projects/2009", true, nullptr, false), inner);
    // Leading, doubled and trailing slashes give empty components, which are skipped: this path
    // too comes down to Projects, then 2009.
    EXPECT_EQ(kbase->createLocation("/Projects//2009/", true, nullptr, false), inner);
    EXPECT_TRUE(openServices.reloads.empty());
    EXPECT_EQ(titlesOfChildren(projects), QStringList{"2009"});

    struct Case {
        const char* name;
        QString location;
        bool quoted;
        KRecord* start;
        QStringList made; // titles of the groups expected below start
    };
    const Case cases[] = {
        {"slash alone answers the start", "/", true, projects, {"2009"}},
        {"empty answers the start", "", true, projects, {"2009"}},
        {"relative to a group", "2010", true, projects, {"2009", "2010"}},
        {"quoted slash stays in the title", "a\\/b", true, inner, {"a/b"}},
        {"unquoted backslash stays", "c\\/d", false, inner, {"a/b", "c\\"}},
        {"components are cleaned", "  Spaced\n ", true, inner, {"a/b", "c\\", "Spaced"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* answer = kbase->createLocation(c.location, c.quoted, c.start, false);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(titlesOfChildren(c.start), c.made);
        // A location without components leaves nothing to make, so the start itself is the answer.
        if (c.location.isEmpty() || c.location == "/") {
            EXPECT_EQ(answer, c.start);
        }
    }
    // Groups made for a shared location are kept out of tagging and
    // classification.
    KRecord* shared = kbase->createLocation("Shared/Deep", true, nullptr, true);
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->excludeFromTagging());
    EXPECT_TRUE(shared->excludeFromClassification());
    // The upper level was made by the same call and has to carry the flag as well, not just the
    // group that was answered.
    EXPECT_TRUE(kbase->lookupContainerWithName("Shared", nullptr)->excludeFromTagging());

    // The groups are real records: they survive a reopen where they were.
    kbase->willCloseDatabase(KBase2::kCloseAtQuit);
    // No flush is asked for here, so the reopened database can find the groups only if closing
    // wrote them. Records of the closed database are not used from here on; the look-up goes
    // through the new one.
    kbase->closeAndInvalidateDatabase(false);
    KBase2* again = open(path("Places.zrBase2"));
    ASSERT_TRUE(again->isValid());
    // The slash within the title has to be quoted again, or the path would look for b inside a
    // group named a.
    KRecord* found = again->getRowAtLocation("Projects/2009/a\\/b", true, nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->title(), "a/b");
}

TEST_F(LocationsTest, EqualTitlesAreAllTriedWhenLookingButOnlyTheFirstWhenCreating)
{
    KBase2* kbase = open(path("Twins.zrBase2"));
    ASSERT_TRUE(kbase->isValid());
    KRecord* root = kbase->rootGroup();
    // The order of these two is what the test rests on: the first A stays without a B, and only
    // the second one leads to the note.
    KRecord* firstA = group(*kbase, root, "A");
    KRecord* secondA = group(*kbase, root, "A");
    KRecord* b = group(*kbase, secondA, "B");
    KRecord* note = makeRecord(*kbase);
    note->setTitle("n");
    ASSERT_TRUE(addChild(b, note));
    // A document titled like a group is no way through.
    KRecord* doc = makeRecord(*kbase);
    doc->setTitle("A");
    ASSERT_TRUE(addChild(root, doc));

    struct Case {
        const char* name;
        QString location;
        KRecord* start;
        KRecord* expected;
    };
    // For A/B the first A is entered, has no B, and the search goes on to the second. A document
    // may end a path, as n does, but nothing can lie below it, so A/B/n/x finds nothing. A slash
    // alone or an empty location answers null here, whereas createLocation answers the start for
    // both.
    const Case cases[] = {
        {"through the second A", "A/B", nullptr, b},
        {"a document at the end", "A/B/n", nullptr, note},
        {"leading slash", "/A/B", nullptr, b},
        {"slash alone", "/", nullptr, nullptr},
        {"missing", "A/C", nullptr, nullptr},
        {"too deep", "A/B/n/x", nullptr, nullptr},
        {"empty", "", nullptr, nullptr},
        {"relative", "B", secondA, b},
        {"relative, not there", "B", firstA, nullptr},
        {"start that is no container", "x", note, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kbase->getRowAtLocation(c.location, true, c.start), c.expected);
        // Checked after hits and misses alike: a look-up that gives up early must not leave the
        // database locked.
        EXPECT_FALSE(kbase->locked());
    }
    EXPECT_EQ(kbase->lookupContainerWithName("A", nullptr), firstA);
    // The name is cleaned before it is compared: the blank in front and the line end behind are
    // dropped, which leaves A.
    EXPECT_EQ(kbase->lookupContainerWithName(" A\r\n", nullptr), firstA);
    EXPECT_EQ(kbase->lookupContainerWithName("n", b), nullptr); // not a container

    // Creating looks only in the first A, and makes a B there.
    KRecord* made = kbase->createLocation("A/B", true, nullptr, false);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, b);
    EXPECT_EQ(titlesOfChildren(firstA), QStringList{"B"});
    EXPECT_EQ(titlesOfChildren(secondA), QStringList{"B"});
}

TEST_F(LocationsTest, RefusalsAnswerNilAndChangeNothing)
{
    KBase2* kbase = open(path("Mine.zrBase2"));
    // Two databases are open at once so that a group of one can be offered as the start in the
    // other.
    KBase2* other = open(path("Other.zrBase2"));
    ASSERT_TRUE(kbase->isValid() && other->isValid());
    KRecord* note = makeRecord(*kbase);
    ASSERT_TRUE(addChild(kbase->rootGroup(), note));
    // A read-only database of its own package.
    const QString lockedPackage = path("Locked.zrBase2");
    {
        // A writable database first puts a group into the package and is closed again before the
        // package is opened read-only, so the look-ups at the end have something to find.
        KBase2* writer = open(lockedPackage);
        ASSERT_NE(writer->createLocation("Kept", true, nullptr, false), nullptr);
        writer->willCloseDatabase(KBase2::kCloseAtQuit);
        writer->closeAndInvalidateDatabase(false);
    }
    owned.push_back(KBase2::KBase());
    KBase2* readOnly = owned.back().get();
    // Read-only is said twice, to the brain and to the database set up on it.
    ASSERT_TRUE(readOnly->setUpWithBrain(openBrain(lockedPackage, true), lockedPackage,
                                         lockedPackage + "/Files.noindex", true));
    readOnly->initKBase(false);
    ASSERT_TRUE(readOnly->isValid());
    const int childrenBefore = int(kbase->rootGroup()->numberOfChildren());

    struct Case {
        const char* name;
        KBase2* database;
        KRecord* start;
    };
    // The first case has a usable start, the root, but a database that cannot be written. The
    // other two have a writable database and a start that does not fit. Each case must fail in
    // both creating calls, with no commit and no lock left behind.
    const Case cases[] = {
        {"read-only", readOnly, nullptr},
        {"start of another database", kbase, other->rootGroup()},
        {"start that is no container", kbase, note},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openServices.reloads.clear();
        EXPECT_EQ(c.database->createLocation("New/Place", true, c.start, false), nullptr);
        EXPECT_EQ(c.database->createSharedGroupNamed("S", "SharedTable", true, c.start), nullptr);
        EXPECT_TRUE(openServices.reloads.empty());
        EXPECT_FALSE(c.database->locked());
    }
    EXPECT_EQ(readOnly->createDownloads(), nullptr);
    // Compares the writable database, where a group put into the root in place of the refused
    // start would show.
    EXPECT_EQ(int(kbase->rootGroup()->numberOfChildren()), childrenBefore);
    // Look-ups still work in a read-only database.
    EXPECT_NE(readOnly->getRowAtLocation("Kept", true, nullptr), nullptr);
    EXPECT_NE(readOnly->lookupContainerWithName("Kept", nullptr), nullptr);
    // A start from another database is refused for looking as well as for creating; it is not
    // replaced by the root of this one.
    EXPECT_EQ(kbase->getRowAtLocation("x", true, other->rootGroup()), nullptr);
    EXPECT_EQ(kbase->lookupContainerWithName("x", other->rootGroup()), nullptr);
}

TEST_F(LocationsTest, SharedGroupsAndTheDownloadsGroup)
{
    KBase2* kbase = open(path("Shared.zrBase2"));
    ASSERT_TRUE(kbase->isValid());
    KRecord* root = kbase->rootGroup();
    openServices.reloads.clear();

    // Without a title given, the group is called Downloads. Its table name, Archive, is what
    // identifies it later.
    KRecord* downloads = kbase->createDownloads();
    ASSERT_NE(downloads, nullptr);
    EXPECT_EQ(downloads->title(), "Downloads");
    EXPECT_TRUE(downloads->childTableNameIsEqualToString("Archive"));
    EXPECT_TRUE(downloads->excludeFromTagging());
    EXPECT_TRUE(downloads->excludeFromClassification());
    EXPECT_TRUE(root->containsChild(downloads));
    EXPECT_EQ(commitsOf(KOperationCreate), 1);
    EXPECT_EQ(kbase->sharedGroupWithTableNamed("Archive"), downloads);

    // Found by its table wherever it lies, whatever title is asked for.
    openServices.reloads.clear();
    // The title counts only when a group has to be made; one that is found keeps its own.
    EXPECT_EQ(kbase->createDownloads("Other title"), downloads);
    EXPECT_EQ(downloads->title(), "Downloads");
    EXPECT_TRUE(openServices.reloads.empty());

    struct Case {
        const char* name;
        QString title;
        QString table;
        bool exclude;
        bool makes;
    };
    // The order matters: the first case needs the Phone table to be missing, and the second one
    // makes it. A missing group is made only when there is a title for it, and without a table
    // name nothing is made even with a title.
    const Case cases[] = {
        {"missing without a title", "", "Phone", true, false},
        {"missing with a title", "Phone", "Phone", false, true},
        {"no table", "T", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* made = kbase->createSharedGroupNamed(c.title, c.table, c.exclude, nullptr);
        EXPECT_EQ(made != nullptr, c.makes);
        if (made) {
            EXPECT_EQ(made->title(), c.title);
            EXPECT_EQ(made->excludeFromClassification(), c.exclude);
            EXPECT_EQ(kbase->sharedGroupWithTableNamed(c.table), made);
        }
    }
    // In a group of its own.
    KRecord* box = kbase->createLocation("Box", true, nullptr, false);
    // The last argument is the group in which a missing shared group is made; null stands for the
    // root.
    KRecord* inBox = kbase->createSharedGroupNamed("Feeds", "FeedTable", true, box);
    ASSERT_NE(inBox, nullptr);
    EXPECT_TRUE(box->containsChild(inBox));
    EXPECT_TRUE(inBox->excludeFromClassification());
}

TEST_F(LocationsTest, IncomingGroupStandsInForTheRootWhenMissing)
{
    // A database set up without an incoming group.
    KBase2* kbase = openDatabase("Bare.zrBase2");
    ASSERT_NE(kbase, nullptr);
    KRecord* root = kbase->rootGroup();
    // The trash is hung below the root by hand, with a record inside, so that the count has
    // something to leave out. Four rows then lie below the root: the trash, its record, a and b.
    ASSERT_TRUE(addChild(root, kbase->trashGroup()));
    KRecord* a = group(*kbase, root, "a");
    group(*kbase, a, "b");
    KRecord* trashed = makeRecord(*kbase);
    ASSERT_TRUE(addChild(kbase->trashGroup(), trashed));
    EXPECT_EQ(kbase->incomingGroup(), root);
    // Everything below the root but the trash with its contents: a and b.
    EXPECT_EQ(kbase->numberOfChildrenInIncomingGroup(), 2);
    // destinationForServices is static and is given no database, so this one has to be registered
    // first.
    KBase2::addKBase(kbase);
    EXPECT_EQ(KBase2::destinationForServices(), root);

    // With one, its own contents.
    KBase2* full = open(path("Full.zrBase2"));
    ASSERT_TRUE(full->isValid());
    KRecord* inbox = full->incomingGroup();
    ASSERT_NE(inbox, full->rootGroup());
    EXPECT_TRUE(inbox->childTableNameIsEqualToString("ComeIn"));
    ASSERT_TRUE(addChild(inbox, makeRecord(*full)));
    // This record lies outside the incoming group. Only the one put into the inbox is counted,
    // which gives 1.
    ASSERT_TRUE(addChild(full->rootGroup(), makeRecord(*full)));
    EXPECT_EQ(full->numberOfChildrenInIncomingGroup(), 1);
}

TEST_F(LocationsTest, SpecialGroupsLoseAStoredTitleWhereTheyCanBeWritten)
{
    const QString package = path("Titled.zrBase2");
    {
        KBase2* kbase = open(package);
        ASSERT_TRUE(kbase->isValid());
        ASSERT_TRUE(kbase->trashGroup()->setTitle("Papierkorb"));
        ASSERT_TRUE(kbase->tagsGroup()->setTitle("Etiketten"));
        // Goes before the closing calls, since the titles have to be in the package for the next
        // set-up to meet them.
        kbase->needsFlush();
        kbase->willCloseDatabase(KBase2::kCloseAtQuit);
        kbase->closeAndInvalidateDatabase(false);
    }
    struct Case {
        const char* name;
        bool readOnly;
        QString trash;
    };
    // Read-only first: the stored titles are still there to be seen.
    for (const Case& c :
         {Case{"read-only", true, "Papierkorb"}, Case{"writable", false, "Trash"}}) {
        SCOPED_TRACE(c.name);
        owned.push_back(KBase2::KBase());
        KBase2* kbase = owned.back().get();
        // Both the brain and the database get the flag of the case; the rest of the steps are the
        // same, so a different title can only come from being writable or not.
        ASSERT_TRUE(kbase->setUpWithBrain(openBrain(package, c.readOnly), package,
                                          package + "/Files.noindex", c.readOnly));
        kbase->initKBase(false);
        ASSERT_TRUE(kbase->isValid());
        EXPECT_EQ(kbase->trashGroup()->title(), c.trash);
        // Dropping a stored title is itself a change, so the writable database has to ask for a
        // flush although the test has altered nothing.
        if (!c.readOnly) {
            EXPECT_EQ(kbase->tagsGroup()->title(), "Tags");
            EXPECT_TRUE(kbase->shouldFlush());
        }
        kbase->willCloseDatabase(KBase2::kCloseAtQuit);
        kbase->closeAndInvalidateDatabase(false);
    }
    // A fresh opening shows that the change reached the package and was not just made in memory.
    KBase2* again = open(package);
    EXPECT_EQ(again->trashGroup()->title(), "Trash");
}

// The node classes of the database, but no new record rows once refuse is
// set: a root group that cannot be made.
class RefusingFactory : public kernel::NodeFactory {
public:
    // Read again at each call. While it is false the factory passes everything on to the usual
    // one.
    bool refuse = false;
    kernel::Net* createNet(const kernel::NetInit& init) override
    {
        return KBase2::nodeFactory()->createNet(init);
    }
    kernel::Node* createContainer(const kernel::NodeInit& init) override
    {
        // Null is how the factory reports that a row could not be made. Only containers of net 0
        // are refused; other nets and atomic nodes still come from the usual factory, so the
        // failure stays limited to records.
        if (refuse && init.net && init.net->index() == 0) return nullptr;
        return KBase2::nodeFactory()->createContainer(init);
    }
    kernel::Node* createAtomic(const kernel::NodeInit& init) override
    {
        return KBase2::nodeFactory()->createAtomic(init);
    }
};

TEST_F(LocationsTest, ARootThatCannotBeMadeFailsTheSetUp)
{
    RefusingFactory factory;
    factory.refuse = true;
    // The options are filled in by hand because the factory has to be passed along; file names and
    // the number of nets are those the database class itself gives.
    kernel::Brain::OpenOptions options;
    options.fileName = KBase2::netFileName();
    options.fileExtension = KBase2::netFileExtension();
    options.count = KBase2::kNumberOfNets;
    options.factory = &factory;
    const QString package = path("Rootless.zrBase2");
    owned.push_back(KBase2::KBase());
    KBase2* kbase = owned.back().get();
    // Setting up still succeeds, as no root is needed yet. The failure shows only in initKBase.
    ASSERT_TRUE(kbase->setUpWithBrain(kernel::Brain::initWithContentsOfDirectory(package, options),
                                      package, package + "/Files.noindex", false));
    // Capturing starts here so that the message found below comes from initKBase and not from the
    // opening before it.
    zarotest::LogCapture log;
    openServices.smartGroups.clear();
    EXPECT_FALSE(kbase->initKBase(true));
    EXPECT_FALSE(kbase->isValid());
    EXPECT_EQ(kbase->rootGroup(), nullptr);
    EXPECT_TRUE(log.contains("root group"));
    // The set-up has to stop at the missing root and not go on to the smart groups.
    EXPECT_TRUE(openServices.smartGroups.empty());
}

TEST_F(LocationsTest, AReadOnlyDatabaseWithoutRootOpensWithOneInMemory)
{
    // A package whose net files hold no groups at all, opened read-only (as
    // a damaged one is): it can be shown and rebuilt, and nothing is written.
    const QString package = path("Empty.zrBase2");
    {
        // Only a brain is opened and flushed, with no KBase2 set up on it, so the net files exist
        // but nothing has made a root or any special group.
        auto brain = openBrain(package);
        ASSERT_TRUE(brain && brain->flushContents());
    }
    // Taken after the flush and before the read-only opening, so a difference at the end can only
    // come from the read-only session.
    const QStringList before = filesBelow(package);
    owned.push_back(KBase2::KBase());
    KBase2* kbase = owned.back().get();
    ASSERT_TRUE(
        kbase->setUpWithBrain(openBrain(package, true), package, package + "/Files.noindex", true));
    // Unlike the test before, a root can be made here, so initKBase succeeds although the package
    // has none.
    EXPECT_TRUE(kbase->initKBase(false));
    ASSERT_TRUE(kbase->isValid());
    ASSERT_NE(kbase->rootGroup(), nullptr);
    EXPECT_TRUE(kbase->rootGroup()->isRoot());
    EXPECT_NE(kbase->trashGroup(), nullptr);
    // The groups made in memory must not count as unsaved changes, and even a forced flush has to
    // be turned down.
    EXPECT_FALSE(kbase->shouldFlush());
    EXPECT_FALSE(kbase->forceFlush());
    kbase->willCloseDatabase(KBase2::kCloseAtQuit);
    kbase->closeAndInvalidateDatabase(false);
    // Compared only after closing, because closing is where a writable database would save.
    EXPECT_EQ(filesBelow(package), before);
}

} // namespace
