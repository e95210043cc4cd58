// The database object: the registry, IDs, look-ups, trash queries,
// invalidation and the plain accessors.
#include "tests/database/DatabaseTestSupport.h"

#include <QtCore/QDir>

#include <pwd.h>
#include <unistd.h>

using dbtest::DatabaseTest;

namespace {

class DatabaseRegistry : public DatabaseTest {};

// Reads the null that KBases() gives before any add as an empty list, so tests can compare by
// value. The result is a copy and does not follow later changes of the registry.
QList<KBase2*> registered()
{
    const QList<KBase2*>* all = KBase2::KBases();
    return all ? *all : QList<KBase2*>();
}

TEST_F(DatabaseRegistry, IsEmptyAndNilBeforeAnyAdd)
{
    EXPECT_EQ(KBase2::currentKBase(), nullptr);
    EXPECT_EQ(KBase2::numberOfKBases(), 0);
    EXPECT_EQ(KBase2::KBases(), nullptr);
    EXPECT_FALSE(KBase2::setCurrentKBase(nullptr));
    EXPECT_EQ(KBase2::otherKBase(nullptr), nullptr);
    KBase2 a;
    // A database has to be added before it can be made current; existing is not enough.
    EXPECT_FALSE(KBase2::setCurrentKBase(&a));
    KBase2::removeKBase(&a); // no registry: ignored
    EXPECT_EQ(KBase2::KBases(), nullptr);
    // None of the refused calls above may rebuild the menus.
    EXPECT_EQ(services.menuUpdates, 0);
}

TEST_F(DatabaseRegistry, AddPutsNewDatabasesFirstAndIgnoresRepeats)
{
    KBase2 a, b, c;
    KBase2::addKBase(&a);
    KBase2::addKBase(&b);
    EXPECT_EQ(registered(), (QList<KBase2*>{&b, &a}));
    // Adding a again does not bring it to the front; setCurrentKBase is what reorders the list.
    // Null is ignored as well.
    KBase2::addKBase(&a);
    KBase2::addKBase(nullptr);
    EXPECT_EQ(registered(), (QList<KBase2*>{&b, &a}));
    EXPECT_EQ(KBase2::currentKBase(), &b);
    // A temporary database goes to the end, so b stays current, but it counts in numberOfKBases()
    // like the others.
    KBase2::addTemporaryKBase(&c);
    EXPECT_EQ(registered(), (QList<KBase2*>{&b, &a, &c}));
    EXPECT_EQ(KBase2::numberOfKBases(), 3);
    KBase2::removeTemporaryKBase(&c);
    KBase2::removeKBase(&c); // not registered any more: nothing
    EXPECT_EQ(registered(), (QList<KBase2*>{&b, &a}));
}

TEST_F(DatabaseRegistry, SetCurrentMovesToFrontAndRebuildsMenusOnce)
{
    KBase2 a, b, c;
    KBase2::addKBase(&a);
    KBase2::addKBase(&b);
    // The current database is simply the first in the list, so [b, a] becomes [a, b] and the menus
    // are rebuilt once.
    EXPECT_TRUE(KBase2::setCurrentKBase(&a));
    EXPECT_EQ(registered(), (QList<KBase2*>{&a, &b}));
    EXPECT_EQ(services.menuUpdates, 1);
    // Three refusals: a is already current, c was not added, and null is no database. The menu
    // count has to stay at 1 and the order unchanged.
    EXPECT_FALSE(KBase2::setCurrentKBase(&a));
    EXPECT_FALSE(KBase2::setCurrentKBase(&c));
    EXPECT_FALSE(KBase2::setCurrentKBase(nullptr));
    EXPECT_EQ(services.menuUpdates, 1);
    EXPECT_EQ(registered(), (QList<KBase2*>{&a, &b}));
}

TEST_F(DatabaseRegistry, DestroyedDatabaseLeavesTheRegistry)
{
    KBase2 a;
    {
        // b lives in the inner block and a outside it, so b is destroyed while registered. The
        // registry holds plain pointers, and a destructor that did not take b out would leave a
        // dangling one.
        KBase2 b;
        KBase2::addKBase(&a);
        KBase2::addKBase(&b);
    }
    EXPECT_EQ(registered(), (QList<KBase2*>{&a}));
}

TEST_F(DatabaseRegistry, FindsDatabasesByPathAndBrain)
{
    KBase2* work = openDatabase(QStringLiteral("Work.zrBase2"));
    KBase2* home = openDatabase(QStringLiteral("Home.zrBase2"));
    // Both pointers are used without further checks below, so the test stops here if either
    // package failed to open.
    ASSERT_TRUE(work && home);
    KBase2::addKBase(work);
    KBase2::addKBase(home);
    EXPECT_EQ(KBase2::KBaseForPath(path("Work.zrBase2")), work);
    EXPECT_EQ(KBase2::KBaseForPath(path("Home.zrBase2")), home);
    EXPECT_EQ(KBase2::KBaseForPath(path("Other.zrBase2")), nullptr);
    // A null path and a null brain find nothing, even with databases registered.
    EXPECT_EQ(KBase2::KBaseForPath(QString()), nullptr);
    EXPECT_EQ(KBase2::KBaseForBrain(work->brain()), work);
    EXPECT_EQ(KBase2::KBaseForBrain(nullptr), nullptr);
    // work is still in the registry at this point; the look-up has to pass over it because it is
    // no longer valid.
    work->invalidate();
    // An invalid database matches no path.
    EXPECT_EQ(KBase2::KBaseForPath(path("Work.zrBase2")), nullptr);
}

TEST_F(DatabaseRegistry, IDsFollowEachOtherAndAreNeverReused)
{
    KBase2* first = openDatabase(QStringLiteral("One.zrBase2"));
    KBase2* second = openDatabase(QStringLiteral("Two.zrBase2"));
    ASSERT_TRUE(first && second);
    // Zero is the ID of a database that is not set up, so a valid one starts above it.
    EXPECT_GT(first->kbaseID(), 0u);
    EXPECT_EQ(second->kbaseID(), first->kbaseID() + 1);
    // Kept in a variable because invalidate() sets the object's ID to 0.
    const quint32 previous = second->kbaseID();
    second->invalidate();
    EXPECT_EQ(second->kbaseID(), 0u);
    auto brain = openBrain(path("Three.zrBase2"));
    ASSERT_TRUE(brain);
    ASSERT_TRUE(second->setUpWithBrain(std::move(brain), path("Three.zrBase2"), QString(), false));
    // Setting the same object up again takes a new number: if first had 5 and second 6, second now
    // has 7 and not its old 6.
    EXPECT_EQ(second->kbaseID(), previous + 1);
    // Without a brain the set-up fails, and the object keeps the ID it already had.
    EXPECT_FALSE(second->setUpWithBrain(nullptr, path("Four.zrBase2"), QString(), false));
    EXPECT_EQ(second->kbaseID(), previous + 1);
}

TEST_F(DatabaseRegistry, NodesKnowTheirDatabaseWhileItIsSetUp)
{
    KBase2* work = openDatabase(QStringLiteral("Work.zrBase2"));
    KBase2* shared = openDatabase(QStringLiteral("Shared.zrBase2"));
    ASSERT_TRUE(work && shared);
    KRecord* record = makeRecord(*work);
    ASSERT_TRUE(record);
    EXPECT_EQ(kbase(record), work);
    EXPECT_EQ(kbaseID(record), work->kbaseID());
    EXPECT_FALSE(kbaseReadOnly(record));
    // The ten nets of the brain, 0 to 9, each have to be a KNet that points back to its database,
    // because nodes find their database through their net.
    for (int i = 0; i < 10; ++i) {
        auto* net = dynamic_cast<KNet*>(shared->brain()->neuralNetAtIndex(i));
        ASSERT_TRUE(net) << i;
        EXPECT_EQ(net->kbase(), shared) << i;
    }
}

TEST_F(DatabaseRegistry, RecordsAskTheirOwnDatabaseForItsSpecialGroups)
{
    KBase2* work = openDatabase(QStringLiteral("Work.zrBase2"));
    KBase2* home = openDatabase(QStringLiteral("Home.zrBase2"));
    ASSERT_TRUE(work && home);
    KRecord* trashed = makeRecord(*work);
    KRecord* kept = makeRecord(*work);
    KRecord* elsewhere = makeRecord(*home);
    ASSERT_TRUE(trashed && kept && elsewhere);
    // Being in the trash is a matter of the parent group: trashed goes under the trash group and
    // kept under the root.
    ASSERT_TRUE(addChild(work->trashGroup(), trashed));
    ASSERT_TRUE(addChild(work->rootGroup(), kept));
    EXPECT_EQ(trashed->recordBase(), work);
    EXPECT_EQ(elsewhere->recordBase(), home);
    EXPECT_TRUE(trashed->isInTrash());
    EXPECT_FALSE(kept->isInTrash());
    EXPECT_EQ(elsewhere->recordBase()->filesPath(), home->filesPath());
    // Services of subsystems not built here answer their defaults.
    EXPECT_TRUE(work->autoClassifyRecord(kept).isEmpty());
    EXPECT_FALSE(work->smartGroupChildren(kept).has_value());

    work->invalidate();
    EXPECT_EQ(KRecordBase::baseOfBrain(work->brain()), nullptr);
}

TEST_F(DatabaseRegistry, RecordsDescribeAndMoveThemselvesThroughTheirDatabase)
{
    KBase2* work = openDatabase(QStringLiteral("Work.zrBase2"));
    ASSERT_TRUE(work);
    work->setName(QStringLiteral("Projects"));
    KRecord* root = work->rootGroup();
    KRecord* tags = makeGroup(*work, QStringLiteral("Tags"));
    KRecord* incoming = makeGroup(*work, QStringLiteral("ComeIn"));
    ASSERT_TRUE(addChild(root, tags) && addChild(root, incoming));
    // The call takes all four special groups together, so the existing root and trash are passed
    // in again beside the two new ones.
    work->setSpecialGroups(root, work->trashGroup(), tags, incoming);
    KRecord* folder = makeGroup(*work);
    ASSERT_TRUE(addChild(root, folder) && folder->setTitle(QStringLiteral("Folder")));
    KRecord* note = makeRecord(*work);
    ASSERT_TRUE(addChild(folder, note) && note->setTitle(QStringLiteral("Note")));

    // As a location the root goes by the database's name, while its own title stays "Home".
    EXPECT_EQ(root->locationTitle(), QStringLiteral("Projects"));
    EXPECT_EQ(root->title(), QStringLiteral("Home"));
    // The path leaves the root out: it starts at the folder below it and ends with the record
    // itself.
    EXPECT_EQ(note->location(), QStringLiteral("Folder > Note"));
    // The tags and incoming groups may be moved within the root, but the incoming group may not go
    // down into an ordinary folder.
    EXPECT_TRUE(tags->isMovableTo(work, root, 1));
    EXPECT_TRUE(incoming->isMovableTo(work, root, 0));
    EXPECT_FALSE(incoming->isMovableTo(work, folder, 0));
    EXPECT_TRUE(folder->addToLastDestinations());
    // Destinations are remembered by record ID and not by pointer.
    EXPECT_EQ(work->lastDestinations(), QList<quint32>{folder->krecordID()});
    EXPECT_FALSE(root->addToLastDestinations()) << "the root is no destination";
}

TEST_F(DatabaseRegistry, CommonDatabaseOfASelection)
{
    KBase2* work = openDatabase(QStringLiteral("Work.zrBase2"));
    KBase2* home = openDatabase(QStringLiteral("Home.zrBase2"));
    ASSERT_TRUE(work && home);
    KRecord* w1 = makeRecord(*work);
    KRecord* w2 = makeRecord(*work);
    KRecord* h1 = makeRecord(*home);
    EXPECT_EQ(KBase2::commonKBaseForSelection({w1}), work);
    EXPECT_EQ(KBase2::commonKBaseForSelection({w1, w2}), work);
    // One record from another database is enough to leave the selection without a common one; an
    // empty selection has none either.
    EXPECT_EQ(KBase2::commonKBaseForSelection({w1, h1}), nullptr);
    EXPECT_EQ(KBase2::commonKBaseForSelection({}), nullptr);
    EXPECT_TRUE(work->containsRecord(w1));
    EXPECT_FALSE(work->containsRecord(h1));
    EXPECT_FALSE(work->containsRecord(nullptr));
    EXPECT_TRUE(work->containsRecords({w1, w2}));
    EXPECT_FALSE(work->containsRecords({w1, h1}));
    // An empty list counts as not contained, so a caller cannot take true for granted when nothing
    // is selected.
    EXPECT_FALSE(work->containsRecords({}));
}

TEST_F(DatabaseRegistry, OtherDatabaseAsksTheBrowserWindows)
{
    KBase2 a, b, c;
    KBase2::addKBase(&a);
    KBase2::addKBase(&b);
    KBase2::addKBase(&c); // [c, b, a]
    // The first database in the list other than the one asked about is offered, here b.
    EXPECT_EQ(KBase2::otherKBase(&c), &b);
    // b now has a window and is passed over, so the next in the list, a, is offered.
    services.withWindow = {&b};
    EXPECT_EQ(KBase2::otherKBase(&c), &a);
    // A browser window of c itself changes nothing, because c is the database being asked about.
    services.browserDatabases = {&c};
    EXPECT_EQ(KBase2::otherKBase(&c), &a);
    // A window of another database is open: there is no other one to offer.
    services.browserDatabases = {&c, &b};
    EXPECT_EQ(KBase2::otherKBase(&c), nullptr);
    services.browserDatabases.clear();
    // Without browser windows the search runs again, but both candidates have a window of their
    // own, so none is left.
    services.withWindow = {&a, &b};
    EXPECT_EQ(KBase2::otherKBase(&c), nullptr);
    EXPECT_EQ(KBase2::otherKBase(nullptr), nullptr);
}

TEST_F(DatabaseRegistry, RecordLookUpsByID)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    KRecord* group = makeGroup(*kbase);
    KRecord* text = makeRecord(*kbase, PlainTextType);
    ASSERT_TRUE(group && text);
    // One row per ID with the expected answers: record for any record, content for one that is not
    // a group, and groupOrNull for the group, container and node look-ups, which have to agree.
    struct Case {
        quint32 id;
        KRecord* record;
        KRecord* content;
        KRecord* groupOrNull;
    };
    const Case cases[] = {
        {KBase2::kRootID, kbase->rootGroup(), nullptr, kbase->rootGroup()},
        {group->krecordID(), group, nullptr, group},
        {text->krecordID(), text, text, nullptr},
        {0x7FFFFFFEu, nullptr, nullptr, nullptr},
        {0xFFFFFFFFu, nullptr, nullptr, nullptr},
        {0u, nullptr, nullptr, nullptr},
        {text->krecordID() + 1000, nullptr, nullptr, nullptr},
    };
    // Besides the three real records the table probes 0, very high IDs and one that lies 1000 past
    // the text record; they have to give null in all five look-ups.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(kbase->recordWithID(c.id), c.record);
        EXPECT_EQ(kbase->contentWithID(c.id), c.content);
        EXPECT_EQ(kbase->groupWithID(c.id), c.groupOrNull);
        EXPECT_EQ(kbase->containerWithID(c.id), c.groupOrNull);
        EXPECT_EQ(kbase->nodeWithID(c.id), c.groupOrNull);
    }
    // The result follows the order of the request and not that of creation. The unknown ID in the
    // middle is left out and leaves no null behind.
    EXPECT_EQ(kbase->recordsWithIDs({text->krecordID(), 0x7FFFFFFEu, group->krecordID()}),
              (QList<KRecord*>{text, group}));
    EXPECT_TRUE(kbase->recordsWithIDs({}).isEmpty());
    EXPECT_EQ(KBase2::IDsOfRecords({group, text}),
              (QList<quint32>{group->krecordID(), text->krecordID()}));
    // Creating a record does not place it. Only the group is added to the root here, so text does
    // not appear among the root records.
    ASSERT_TRUE(addChild(kbase->rootGroup(), group));
    EXPECT_EQ(kbase->rootRecords(), (QList<KRecord*>{group}));
}

TEST_F(DatabaseRegistry, InvalidateLeavesAnInvalidReadOnlyObject)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    KRecord* text = makeRecord(*kbase);
    // Read while the record can still be reached; the ID is looked up again after the
    // invalidation.
    const quint32 id = text->krecordID();
    kbase->setName(QStringLiteral("Mine"));
    EXPECT_TRUE(kbase->isValid());
    EXPECT_FALSE(kbase->readOnly());
    // Taken on purpose and left open, to show at the end of the test what invalidate() does with a
    // held lock.
    kbase->lockBrain();
    kbase->invalidate();
    EXPECT_FALSE(kbase->isValid());
    EXPECT_TRUE(kbase->readOnly());
    EXPECT_EQ(kbase->kbaseID(), 0u);
    EXPECT_FALSE(kbase->hasSettings());
    EXPECT_EQ(kbase->name(), QStringLiteral(""));
    // The root, a record that existed a moment ago and IDs that belong to no record here all have
    // to end in null rather than in a stale pointer.
    for (quint32 probe : {KBase2::kRootID, id, 0u, 1u, 0x7FFFFFFEu})
        EXPECT_EQ(kbase->recordWithID(probe), nullptr) << probe;
    EXPECT_EQ(kbase->rootGroup(), nullptr);
    EXPECT_EQ(kbase->databaseNet(), nullptr);
    EXPECT_TRUE(kbase->resolvedPath().isNull());
    EXPECT_TRUE(kbase->path().isNull());
    EXPECT_FALSE(kbase->isEqualToPath(path("Work.zrBase2")));
    // The lock depth is not reset; it comes back through balanced unlocks.
    EXPECT_EQ(kbase->lockDepth(), 1);
}

TEST_F(DatabaseRegistry, InvalidateReleasesWhatOtherPartsKeep)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    // Drops what opening the database recorded, so the list compared below holds the events of
    // invalidate() alone.
    services.events.clear();
    kbase->invalidate();
    // The comparison covers the order too: a change in the sequence of these releases fails the
    // test.
    EXPECT_EQ(services.events,
              (QStringList{"undo", "stream off", "images", "wiki", "reload queue"}));
}

TEST_F(DatabaseRegistry, InvalidateCancelsThePendingFlush)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    makeRecord(*kbase);
    // The unlock below gives back this lock; the commit that goes with it is what leaves a flush
    // pending.
    kbase->lockBrain();
    kbase->unlockBrainAndCommit(true, KOperationCreate, {});
    EXPECT_TRUE(kbase->isFlushPending());
    kbase->invalidate();
    EXPECT_FALSE(kbase->isFlushPending());
    EXPECT_FALSE(kbase->shouldFlush());
    // The clock is the fixture's own, so the five seconds pass at once. A timer that survived the
    // invalidation would fire here and record "metadata".
    clock.advance(5.0); // nothing fires on the invalid object
    EXPECT_FALSE(services.events.contains(QStringLiteral("metadata")));
}

TEST_F(DatabaseRegistry, TrashQueries)
{
    KBase2* work = openDatabase(QStringLiteral("Work.zrBase2"));
    KBase2* home = openDatabase(QStringLiteral("Home.zrBase2"));
    ASSERT_TRUE(work && home);
    KBase2::addKBase(work);
    KBase2::addKBase(home);
    EXPECT_FALSE(work->isTrashNotEmpty());
    EXPECT_FALSE(KBase2::isAnyTrashNotEmpty());
    EXPECT_EQ(KBase2::numberOfItemsInAllTrashes(), 0);

    KRecord* folder = makeGroup(*work);
    KRecord* inner = makeRecord(*work);
    KRecord* loose = makeRecord(*work);
    // The folder is filled before it goes into the trash, so inner lies one level down and not
    // directly in the trash group.
    ASSERT_TRUE(addChild(folder, inner) && addChild(work->trashGroup(), folder) &&
                addChild(work->trashGroup(), loose));
    EXPECT_TRUE(work->isTrashNotEmpty());
    EXPECT_TRUE(work->canTrashBeEmptied());
    EXPECT_FALSE(home->isTrashNotEmpty());
    EXPECT_TRUE(KBase2::isAnyTrashNotEmpty());
    EXPECT_TRUE(KBase2::canAnyTrashBeEmptied());
    // The count goes down into folders: folder, inner and loose make 3, although the trash group
    // has just two children.
    EXPECT_EQ(work->numberOfItemsInTrash(), 3);
    EXPECT_EQ(KBase2::numberOfItemsInAllTrashes(), 3);

    EXPECT_FALSE(work->trashContainsExternals());
    // The fake services name external records by ID. The one chosen is nested, so the search has
    // to look inside the trashed folder as well.
    services.externals = {inner->krecordID()};
    EXPECT_TRUE(work->trashContainsExternals());
    EXPECT_TRUE(KBase2::anyTrashContainsExternals());
    // Outside the trash an external record does not count.
    services.externals = {makeRecord(*home)->krecordID()};
    EXPECT_FALSE(KBase2::anyTrashContainsExternals());

    // An object that was not set up has no trash group; the queries answer false and 0 instead of
    // following a null pointer.
    KBase2 noTrash;
    EXPECT_FALSE(noTrash.isTrashNotEmpty());
    EXPECT_EQ(noTrash.numberOfItemsInTrash(), 0);
}

TEST_F(DatabaseRegistry, ReadOnlyTrashCannotBeEmptied)
{
    const QString package = path("Shared.zrBase2");
    {
        // Opened for writing first so that the package exists, and closed at the end of the block
        // before it is opened again read-only.
        auto brain = openBrain(package);
        ASSERT_TRUE(brain);
    }
    KBase2 kbase;
    ASSERT_TRUE(kbase.setUpWithBrain(openBrain(package, true), package, QString(), true));
    KRecord* trash = makeGroup(kbase, QStringLiteral("Trash"));
    ASSERT_TRUE(trash && addChild(trash, makeRecord(kbase)));
    // Just the trash is given; the other three special groups stay null, and the trash queries
    // have to manage without them.
    kbase.setSpecialGroups(nullptr, trash, nullptr, nullptr);
    EXPECT_TRUE(kbase.isTrashNotEmpty());
    // Holding items and being emptiable are separate answers: the trash has a record, but the
    // database is read-only.
    EXPECT_FALSE(kbase.canTrashBeEmptied());
}

TEST_F(DatabaseRegistry, NamesAndPaths)
{
    const QString home = QDir::homePath();
    const QString package = home + QStringLiteral("/Documents/Work.zrBase2");
    KBase2* kbase = openDatabase(package);
    ASSERT_TRUE(kbase);
    EXPECT_EQ(kbase->key(), QStringLiteral("-Work.zrBase2"));
    EXPECT_EQ(kbase->fileName(), QStringLiteral("Work"));
    EXPECT_EQ(kbase->displayName(), QStringLiteral("Work"));
    EXPECT_EQ(kbase->downloadsPath(), package + QStringLiteral("/Downloads"));
    EXPECT_EQ(kbase->filesPath(), package + QStringLiteral("/Files.noindex"));
    EXPECT_EQ(kbase->path(), package);
    EXPECT_TRUE(kbase->isEqualToPath(package));
    // Paths are compared as they stand, so a trailing slash already makes a different path.
    EXPECT_FALSE(kbase->isEqualToPath(package + u'/'));
    EXPECT_FALSE(kbase->isEqualToPath(QString()));

    EXPECT_EQ(kbase->abbreviatedPath(), QStringLiteral("~/Documents/Work.zrBase2"));
    EXPECT_EQ(kbase->description(), QStringLiteral("KBase2 <~/Documents/Work.zrBase2>"));
    // Outside the home folder the path stays whole.
    KBase2* elsewhere = openDatabase(QStringLiteral("Else.zrBase2"));
    ASSERT_TRUE(elsewhere);
    // Guards the check below: if the test folder lay inside the home folder, the path would be
    // shortened and the comparison would mean nothing.
    ASSERT_FALSE(path("Else.zrBase2").startsWith(home + u'/'));
    EXPECT_EQ(elsewhere->abbreviatedPath(), path("Else.zrBase2"));

    // The login name of the account running the test, which user() falls back to when none is set.
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(kbase->user(), QString::fromLocal8Bit(entry->pw_name));
    // Text that was not set comes back empty but not null; both are checked because a null string
    // counts as empty too.
    EXPECT_FALSE(kbase->name().isNull());
    EXPECT_TRUE(kbase->name().isEmpty());
    EXPECT_FALSE(kbase->comments().isNull());

    kbase->setName(QStringLiteral("Projects"));
    // A null string is stored as an empty one, in the accessor and in the settings alike.
    kbase->setComments(QString());
    EXPECT_EQ(kbase->displayName(), QStringLiteral("Projects"));
    EXPECT_FALSE(kbase->comments().isNull());
    EXPECT_EQ(kbase->settings().value(QStringLiteral("DatabaseComments")), QVariant(QString("")));
    // Neither setter writes the file.
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/Settings.plist")));

    kbase->setUser(QStringLiteral("ann"), QString());
    EXPECT_EQ(kbase->user(), QStringLiteral("ann"));
    // An empty user name does not stay empty: it removes "ann" and brings back the login name.
    kbase->setUser(QStringLiteral(""), QString());
    EXPECT_EQ(kbase->user(), QString::fromLocal8Bit(entry->pw_name));

    KBase2 unopened;
    EXPECT_EQ(unopened.key(), QStringLiteral(""));
    EXPECT_TRUE(unopened.path().isNull());
}

TEST_F(DatabaseRegistry, NodeClassesOfTheNets)
{
    // The expected classes of one net: atomic for its single nodes, container for those that hold
    // others, and the size in bytes of the container class.
    struct Case {
        int net;
        KBase2::NodeClass atomic;
        KBase2::NodeClass container;
        quint32 containerSize;
    };
    // Net 0 is the one row where the two classes differ: its containers are full records, while
    // its atomic nodes are plain tree nodes.
    const Case cases[] = {
        {0, KBase2::NodeClass::TreeNode, KBase2::NodeClass::Record, quint32(sizeof(KRecord))},
        {1, KBase2::NodeClass::TreeNode, KBase2::NodeClass::TreeNode,
         quint32(sizeof(kernel::TreeNode))},
        {6, KBase2::NodeClass::TreeNode, KBase2::NodeClass::TreeNode,
         quint32(sizeof(kernel::TreeNode))},
        {7, KBase2::NodeClass::Node, KBase2::NodeClass::Node, quint32(sizeof(kernel::Node))},
        {8, KBase2::NodeClass::Node, KBase2::NodeClass::Node, quint32(sizeof(kernel::Node))},
        {9, KBase2::NodeClass::TreeNode, KBase2::NodeClass::TreeNode,
         quint32(sizeof(kernel::TreeNode))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.net);
        quint32 size = 0;
        EXPECT_EQ(KBase2::atomicClassForNet(c.net, &size), c.atomic);
        // The size has to match the class returned, because it comes back through a separate
        // pointer and could disagree with it.
        EXPECT_EQ(size, c.atomic == KBase2::NodeClass::Node ? quint32(sizeof(kernel::Node))
                                                            : quint32(sizeof(kernel::TreeNode)));
        EXPECT_EQ(KBase2::containerClassForNet(c.net, &size), c.container);
        EXPECT_EQ(size, c.containerSize);
    }
    // The records of an opened database are made by that factory.
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    EXPECT_NE(makeRecord(*kbase), nullptr);
}

} // namespace
