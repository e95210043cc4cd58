// Synchronising one open database into another by UUID through the script
// proxies: the three change classes, the order of the steps, the dates
// remembered per source, and the safety rules (a source that lists nothing
// deletes nothing; a record that failed keeps the date from moving on).

#include "tests/database/CreateTestSupport.h"
#include "tests/legacy/LegacySupport.h"
#include "tests/record/RecordTestSupport.h"

#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/exchange/import/ImportServices.h"
#include "Zaro/exchange/legacy/SynchronizationClasses.h"
#include "Zaro/exchange/maintenance/MaintenanceServices.h"
#include "Zaro/exchange/wiring/ExchangeServices.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "platform/Dates.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Runs a synchronisation between two scratch databases and checks what arrives in the destination.
// A test makes records with text() and group(), places their dates around the reference time d,
// pairs them with existing copies through mirror(), and calls run() or the form without a date.
// Results are looked up by UUID with inDestination(), because UUIDs link the two sides while a
// record ID belongs to one database. The remembered dates are static and outlive a test, so they
// are cleared both before and after each one.
class Synchronization : public createtest::CreateTest {
protected:
    void SetUp() override
    {
        createtest::CreateTest::SetUp();
        installExchangeServices();
        VarnoApplication::lastSynchronizationDates().clear();
        source = open(QStringLiteral("Source.zrBase2"));
        destination = open(QStringLiteral("Destination.zrBase2"));
        ASSERT_TRUE(source && destination);
        // The reference lies 1000 seconds back: an offset of 20 is still in the past, while 2000
        // is 1000 seconds in the future.
        d = platform::referenceSecondsNow() - 1000.0;
    }
    void TearDown() override
    {
        VarnoApplication::lastSynchronizationDates().clear();
        ImportServices::setShared(nullptr);
        MaintenanceServices::setShared(nullptr);
        createtest::CreateTest::TearDown();
    }
    // Answers null when the database could not be opened, which SetUp turns into a failed
    // assertion. The root gets its UUID before the database joins the open ones.
    KBase2* open(const QString& name)
    {
        KBase2* kbase = openCreateDatabase(name);
        if (!kbase) return nullptr;
        // A database is known by its root's UUID, as every opened one is.
        kbase->rootGroup()->setUUID();
        KBase2::addKBase(kbase);
        return kbase;
    }
    static ZRDatabasePtr proxy(KBase2* kbase) { return ZRDatabase::databaseWithKBase(kbase); }

    KRecord* text(KBase2* kbase, const QString& title, const QString& body,
                  KRecord* group = nullptr)
    {
        KBase2::CreateOptions o;
        o.type = PlainTextType;
        o.name = title;
        o.text = body;
        o.group = group ? group : kbase->rootGroup();
        return kbase->createTextOfType(o);
    }
    KRecord* group(KBase2* kbase, const QString& title, KRecord* parent = nullptr)
    {
        return kbase->createGroupNamed(title, QString(), QString(),
                                       parent ? parent : kbase->rootGroup());
    }
    // Dates relative to d (seconds).
    void dates(KRecord* record, double added, double modified, double changed)
    {
        // The stamps are assigned directly and not checked against each other, so combinations
        // such as a group modified after d but changed before it can be set up.
        KRecordTestAccess::addition(*record) = d + added;
        KRecordTestAccess::modification(*record) = d + modified;
        KRecordTestAccess::changing(*record) = d + changed;
    }
    // A record of the destination standing for the source's record.
    KRecord* mirror(KRecord* original, const QString& title, const QString& body)
    {
        // Only the UUID is taken from the original; title and body are the caller's, so the copy
        // can differ from the source in just the respect a test needs. The copy keeps its own
        // record ID, which shows later whether it was updated or made anew.
        KRecord* copy = text(destination, title, body);
        if (copy) copy->setUUID(original->UUID());
        return copy;
    }
    KRecord* inDestination(const QString& uuid) const
    {
        // An obsolete container counts as gone, but a record in the trash counts as present. Tests
        // that expect a deletion therefore check the parents or isInTrash() as well.
        KRecord* record = destination->recordWithUUID(uuid);
        return record && !record->isObsoleteContainer() ? record : nullptr;
    }
    bool run(double since)
    {
        // Passes an explicit date, d plus since. The form without a date, which uses the
        // remembered one, is called directly by the tests that are about it.
        return application.synchronizeFromDatabase(proxy(source), proxy(destination),
                                                   platform::dateFromReferenceSeconds(d + since));
    }

    VarnoApplication application;
    KBase2* source = nullptr;
    KBase2* destination = nullptr;
    double d = 0.0;
};

TEST_F(Synchronization, EachRecordFallsIntoAtMostOneClass)
{
    // The three booleans are the expected classes, and no row has more than one of them true. With
    // content false a group is made instead of a text.
    struct Case {
        const char* name;
        bool content;
        double added, modified, changed; // relative to d
        bool isAdded, isModified, isChanged;
    };
    // The borders for added and modified include d itself: an offset of 0 counts. Added wins over
    // the rest, so 5/10/10 is only added, and modified wins over changed, so -5/3/3 is only
    // modified. Groups have no modified class: with the same -5/3/3 a group is changed, and with
    // -5/3/-1 it falls into none.
    const QList<Case> cases = {
        {"addedAfter", true, 5, 10, 10, true, false, false},
        {"addedExactlyAtD", true, 0, 0, 0, true, false, false},
        {"modifiedAfter", true, -5, 3, 3, false, true, false},
        {"modifiedExactlyAtD", true, -5, 0, 0, false, true, false},
        {"onlyChanged", true, -5, -4, 3, false, false, true},
        {"untouched", true, -5, -4, -3, false, false, false},
        {"groupModifiedAndChanged", false, -5, 3, 3, false, false, true},
        {"groupOnlyModified", false, -5, 3, -1, false, false, false},
        {"groupAdded", false, 1, 3, 3, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The records of earlier rows stay in the source, so the lists below are searched for this
        // one record and their sizes are not compared.
        KRecord* record = c.content ? text(source, QString::fromLatin1(c.name), QStringLiteral("x"))
                                    : group(source, QString::fromLatin1(c.name));
        ASSERT_NE(record, nullptr);
        dates(record, c.added, c.modified, c.changed);
        EXPECT_EQ(synchronization::addedSince(record, d), c.isAdded);
        EXPECT_EQ(synchronization::modifiedSince(record, d), c.isModified);
        EXPECT_EQ(synchronization::changedSince(record, d), c.isChanged);
        // The proxies' lists answer the same.
        const QDateTime date = platform::dateFromReferenceSeconds(d);
        const auto has = [&](const ZRRecordList& list) {
            return std::any_of(list.begin(), list.end(),
                               [&](const ZRRecordPtr& p) { return p->krecord() == record; });
        };
        EXPECT_EQ(has(proxy(source)->recordsAddedSince(date)), c.isAdded);
        EXPECT_EQ(has(proxy(source)->recordsModifiedSince(date)), c.isModified);
        EXPECT_EQ(has(proxy(source)->recordsChangedSince(date)), c.isChanged);
    }
}

TEST_F(Synchronization, MirrorsAddedModifiedAndChangedRecordsAndDeletesTheRest)
{
    KRecord* folder = group(source, QStringLiteral("Folder"));
    KRecord* added = text(source, QStringLiteral("Added"), QStringLiteral("added text"), folder);
    KRecord* modified = text(source, QStringLiteral("Modified"), QStringLiteral("new text"));
    KRecord* changed = text(source, QStringLiteral("Changed"), QStringLiteral("same text"));
    KRecord* untouched = text(source, QStringLiteral("Untouched"), QStringLiteral("old"));
    ASSERT_TRUE(folder && added && modified && changed && untouched);
    dates(folder, 10, 10, 10);
    dates(added, 20, 30, 30); // added, then modified: carried over once, as added
    dates(modified, -100, 5, 5);
    dates(changed, -100, -90, 5);
    dates(untouched, -100, -90, -80);

    KRecord* modifiedCopy =
        mirror(modified, QStringLiteral("Modified"), QStringLiteral("old text"));
    KRecord* changedCopy =
        mirror(changed, QStringLiteral("Old title"), QStringLiteral("same text"));
    // The source's record has all its dates before d, so it is in no class and the title edited in
    // the destination survives the first run.
    KRecord* editedCopy = mirror(untouched, QStringLiteral("Edited here"), QStringLiteral("old"));
    KRecord* stray = text(destination, QStringLiteral("Only here"), QStringLiteral("x"));
    ASSERT_TRUE(modifiedCopy && changedCopy && editedCopy && stray);
    // The IDs are noted before the run; finding the same ones afterwards proves that the records
    // were not replaced by new ones.
    const quint32 modifiedID = modifiedCopy->krecordID();
    const quint32 changedID = changedCopy->krecordID();
    const QString strayUUID = stray->UUID();

    ASSERT_TRUE(run(0));

    KRecord* folderCopy = inDestination(folder->UUID());
    ASSERT_NE(folderCopy, nullptr);
    EXPECT_TRUE(folderCopy->isNode());
    EXPECT_EQ(folderCopy->title(), QStringLiteral("Folder"));
    EXPECT_EQ(folderCopy->parentContainers(), QList<KRecord*>{destination->rootGroup()});
    KRecord* addedCopy = inDestination(added->UUID());
    ASSERT_NE(addedCopy, nullptr);
    EXPECT_EQ(addedCopy->parentContainers(), QList<KRecord*>{folderCopy});
    EXPECT_EQ(addedCopy->plainText(), QStringLiteral("added text"));
    // Counts copies in the root and in the folder together, so a second copy left in either place
    // makes the sum 2.
    EXPECT_EQ(destination->rootGroup()
                      ->childrenWhoseTitleIsEqualToString(QStringLiteral("Added"))
                      .size() +
                  folderCopy->childrenWhoseTitleIsEqualToString(QStringLiteral("Added")).size(),
              1);

    KRecord* nowModified = inDestination(modified->UUID());
    ASSERT_NE(nowModified, nullptr);
    EXPECT_EQ(nowModified->krecordID(), modifiedID); // updated in place
    EXPECT_EQ(nowModified->plainText(), QStringLiteral("new text"));
    KRecord* nowChanged = inDestination(changed->UUID());
    ASSERT_NE(nowChanged, nullptr);
    EXPECT_EQ(nowChanged->krecordID(), changedID);
    EXPECT_EQ(nowChanged->title(), QStringLiteral("Changed"));
    ASSERT_NE(inDestination(untouched->UUID()), nullptr);
    EXPECT_EQ(inDestination(untouched->UUID())->title(), QStringLiteral("Edited here"));
    // What the source lacks is not destroyed: it waits in the trash.
    ASSERT_NE(inDestination(strayUUID), nullptr);
    EXPECT_EQ(inDestination(strayUUID)->parentContainers(),
              QList<KRecord*>{destination->trashGroup()});
    EXPECT_NE(destination->rootGroup(), nullptr);
    EXPECT_FALSE(destination->rootGroup()->isObsoleteContainer());

    // Once the source's record changes, its state replaces the edits.
    dates(untouched, -100, -90, 2000);
    // The changed date is now at 2000 and the run looks from 1500, so only this record is in a
    // class; the other records of the source have offsets of at most 30.
    ASSERT_TRUE(run(1500));
    EXPECT_EQ(inDestination(untouched->UUID())->title(), QStringLiteral("Untouched"));
}

// Answers every question with one button and counts them.
class Answering : public KBaseInteraction {
public:
    int answer = 0;
    int asked = 0;
    int runCriticalAlert(const QString&, const QString&, const QStringList&) override
    {
        ++asked;
        return answer;
    }
};

TEST_F(Synchronization, TheDestinationsOwnGroupsStayAndManyGoOnlyWhenTheUserAgrees)
{
    // A record on the source's side keeps its list from being empty, as an empty list would stop
    // the deletion altogether. Its dates lie before d, so nothing is carried over and the run is
    // only about deleting.
    KRecord* shared = text(source, QStringLiteral("Shared"), QStringLiteral("s"));
    ASSERT_NE(shared, nullptr);
    dates(shared, -100, -100, -100);
    // The destination's own groups: none of them is in the source.
    ASSERT_TRUE(destination->createIncomingGroup());
    ASSERT_TRUE(destination->createTags());
    KRecord* incoming = destination->incomingGroup();
    KRecord* downloads = destination->createDownloads();
    KRecord* smart =
        destination->createSmartGroupNamed(QStringLiteral("Recent"), destination->rootGroup());
    KRecord* tag = group(destination, QStringLiteral("Tag"), destination->tagsGroup());
    KRecord* thrown =
        text(destination, QStringLiteral("Thrown"), QStringLiteral("t"), destination->trashGroup());
    KRecord* sharedCopy = mirror(shared, QStringLiteral("Shared"), QStringLiteral("s"));
    ASSERT_TRUE(incoming && downloads && smart && tag && thrown && sharedCopy);
    ASSERT_NE(incoming, destination->rootGroup());
    // The shared record now has two parents, the root and the tag, and both must still be there
    // after each round.
    ASSERT_TRUE(tag->insertReplicant(sharedCopy, 2147483647u));
    const QList<KRecord*> own{incoming, downloads, smart, tag, destination->tagsGroup()};
    // More than 25 records the source lacks.
    QList<KRecord*> strays;
    for (int i = 0; i < 30; ++i)
        strays << text(destination, QStringLiteral("Stray %1").arg(i), QStringLiteral("x"));

    Answering answering;
    KBaseInteraction::setShared(&answering);
    struct Round {
        const char* name;
        int answer;
        bool answered, moved;
    };
    // Declining comes first because it must leave all the strays in place, so the agreed round
    // starts from the same 30 records.
    for (const Round& round :
         {Round{"declined", 0, false, false}, Round{"agreed", 1, true, true}}) {
        SCOPED_TRACE(round.name);
        answering.answer = round.answer;
        answering.asked = 0;
        EXPECT_EQ(run(0), round.answered);
        // One question covers all the strays; it is not asked per record.
        EXPECT_EQ(answering.asked, 1);
        for (KRecord* stray : strays) {
            ASSERT_TRUE(inDestination(stray->UUID()));
            EXPECT_EQ(stray->parentContainers() == QList<KRecord*>{destination->trashGroup()},
                      round.moved);
        }
        for (KRecord* group : own) {
            EXPECT_FALSE(group->isObsoleteContainer());
            EXPECT_FALSE(group->isInTrash());
        }
        // A record that the source lacks but that already lies in the trash stays there, with the
        // trash as its one parent.
        EXPECT_EQ(thrown->parentContainers(), QList<KRecord*>{destination->trashGroup()});
        EXPECT_EQ(sharedCopy->parentContainers(), (QList<KRecord*>{destination->rootGroup(), tag}));
    }
    KBaseInteraction::setShared(nullptr);
}

// Ends the process at the nth record made in the database at a path.
class KillingServices : public createtest::CreateServices {
public:
    using CreateServices::CreateServices;
    QString killIn;
    int killAt = 0;
    QSet<QString>* wikiStrings(KBase2& kbase) override
    {
        // The conditions are tested from left to right, so m_made grows only for calls on the
        // database at killIn; the source's calls do not count. With killAt at 3 the process ends
        // in the third such call, before the base class answers. A killAt of 0 turns the counting
        // off.
        if (killAt && kbase.path() == killIn && ++m_made == killAt) legacytest::killThisRun();
        return CreateServices::wikiStrings(kbase);
    }

private:
    int m_made = 0;
};

// The half that dies. The next test starts it as a child process and hands it the two paths and
// the date; without those three parts the test skips itself.
TEST_F(Synchronization, ChildKilledHalfwayThroughTheRun)
{
    // "<source>\n<destination>\n<since>"
    const QStringList args = legacytest::killedRunValue().split(u'\n');
    if (args.size() != 3) GTEST_SKIP() << "runs only as the killed run of its parent test";
    legacytest::ScriptedInteraction interaction;
    interaction.answers = {1, 1};
    KillingServices killing{clock};
    killing.killIn = args[1];
    // The parent makes six notes, so at the third call there is still work left and the run is cut
    // off in the middle.
    killing.killAt = 3;
    KBaseServices::setShared(&killing);
    std::unique_ptr<KBase2> from = KBase2::KBase(), to = KBase2::KBase();
    from->openDatabaseAtPath(args[0], nullptr, true, false, false);
    to->openDatabaseAtPath(args[1], nullptr, true, false, false);
    ASSERT_TRUE(from->isValid() && to->isValid());
    KBase2::addKBase(from.get());
    KBase2::addKBase(to.get());
    application.synchronizeFromDatabase(proxy(from.get()), proxy(to.get()),
                                        platform::dateFromReferenceSeconds(args[2].toDouble()));
    // Reached only when the kill did not happen; the parent waits for kKilledExit.
    FAIL() << "the run ended without being killed";
}

TEST_F(Synchronization, ARunKilledHalfwayLeavesNoCopyWithoutItsRecord)
{
    for (int i = 0; i < 6; ++i) {
        KRecord* record =
            text(source, QStringLiteral("Note %1").arg(i), QStringLiteral("words %1").arg(i));
        ASSERT_NE(record, nullptr);
        dates(record, 10, 10, 10);
    }
    // The paths are copied first, because the databases are closed below and then opened by the
    // child from disk.
    const QString sourcePath = source->path(), destinationPath = destination->path();
    for (KBase2* kbase : {source, destination}) {
        ASSERT_TRUE(kbase->forceFlush());
        kbase->closeAndInvalidateDatabase(false);
    }
    QString output;
    // The child splits the value at the newlines, so the order must stay source, destination,
    // date. Three decimals are enough for d, since the notes are dated ten seconds after it.
    ASSERT_EQ(legacytest::runKilledChild(
                  QStringLiteral("Synchronization.ChildKilledHalfwayThroughTheRun"),
                  sourcePath + u'\n' + destinationPath + u'\n' + QString::number(d, 'f', 3),
                  &output),
              legacytest::kKilledExit)
        << output.toStdString();

    legacytest::ScriptedInteraction interaction;
    interaction.answers = {1, 1};
    std::unique_ptr<KBase2> reopened = KBase2::KBase();
    reopened->openDatabaseAtPath(destinationPath, nullptr, true, false, false);
    ASSERT_TRUE(reopened->isValid());
    quint32 errors = 0, checksums = 0, missing = 0;
    QStringList orphans;
    // (The fixture's trash lies in no group, which the answer counts too.)
    reopened->verifyDatabaseErrors(&errors, &checksums, &missing, &orphans, nullptr);
    // A note is a record together with its file. The interrupted run may leave fewer notes than
    // the source has, but neither a record that lacks its file nor a file that no record knows.
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(orphans, QStringList());
    reopened->closeAndInvalidateDatabase(false);
}

TEST_F(Synchronization, AChangedGroupAndAMovedRecordAreUpdatedInPlace)
{
    KRecord* first = group(source, QStringLiteral("Renamed group"));
    KRecord* second = group(source, QStringLiteral("Second"));
    KRecord* note = text(source, QStringLiteral("Note"), QStringLiteral("n"), second);
    ASSERT_TRUE(first && second && note);
    dates(first, -100, 50, 50); // modified too: a group still counts as changed only
    dates(second, -100, -100, -100);
    // Only the changed date is after d, so the new place has to come over with the changed
    // records.
    dates(note, -100, -100, 20); // moved from the first group into the second
    KRecord* firstCopy = group(destination, QStringLiteral("Old name"));
    KRecord* secondCopy = group(destination, QStringLiteral("Second"));
    ASSERT_TRUE(firstCopy && secondCopy);
    firstCopy->setUUID(first->UUID());
    secondCopy->setUUID(second->UUID());
    // The copy still lies in the first group while the source's record is in the second, so the
    // run has to move it.
    KRecord* noteCopy = text(destination, QStringLiteral("Note"), QStringLiteral("n"), firstCopy);
    ASSERT_NE(noteCopy, nullptr);
    noteCopy->setUUID(note->UUID());
    const quint32 groupID = firstCopy->krecordID();

    ASSERT_TRUE(run(0));
    KRecord* renamed = inDestination(first->UUID());
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->krecordID(), groupID);
    EXPECT_EQ(renamed->title(), QStringLiteral("Renamed group"));
    // One group by that title: the copy was renamed and no second group was made beside it.
    EXPECT_EQ(destination->rootGroup()
                  ->childrenWhoseTitleIsEqualToString(QStringLiteral("Renamed group"))
                  .size(),
              1);
    EXPECT_EQ(inDestination(note->UUID())->parentContainers(), QList<KRecord*>{secondCopy});
}

TEST_F(Synchronization, RecordsInTheSourcesTrashGoToTheDestinationsTrash)
{
    KRecord* thrown =
        text(source, QStringLiteral("Thrown away"), QStringLiteral("t"), source->trashGroup());
    ASSERT_NE(thrown, nullptr);
    // Dates after d make it an added record, so its copy is made new, and it must land in the
    // trash and not in the root.
    dates(thrown, 5, 5, 5);
    ASSERT_TRUE(run(0));
    KRecord* copy = inDestination(thrown->UUID());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parentContainers(), QList<KRecord*>{destination->trashGroup()});
    EXPECT_FALSE(destination->trashGroup()->isObsoleteContainer());
}

// Nothing is made in the source, so its list of records is empty. An empty list is not taken as a
// sign that the destination should be emptied: the run answers false, logs why and remembers no
// date.
TEST_F(Synchronization, ASourceThatListsNoRecordsDeletesNothing)
{
    KRecord* kept = text(destination, QStringLiteral("Kept"), QStringLiteral("x"));
    ASSERT_NE(kept, nullptr);
    const QString uuid = kept->UUID();
    zarotest::LogCapture log;
    EXPECT_FALSE(run(0));
    EXPECT_NE(inDestination(uuid), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("none of the destination's was deleted")));
    EXPECT_TRUE(VarnoApplication::lastSynchronizationDates().isEmpty());
}

TEST_F(Synchronization, TheFirstRunUsesTheOpenDateAndLaterOnesTheLastEnd)
{
    // No date is remembered for the source at this point, so the first run counts from the moment
    // the source was opened.
    const double opened = source->dateOpened();
    KRecord* before = text(source, QStringLiteral("Before"), QStringLiteral("b"));
    KRecord* after = text(source, QStringLiteral("After"), QStringLiteral("a"));
    ASSERT_TRUE(before && after);
    KRecordTestAccess::addition(*before) = opened - 100;
    // All three dates have to go back, or the record could still be listed as modified or changed.
    KRecordTestAccess::modification(*before) = KRecordTestAccess::changing(*before) = opened - 100;
    KRecordTestAccess::addition(*after) = opened; // as early as the open itself
    KRecord* stray = text(destination, QStringLiteral("Stray"), QStringLiteral("s"));
    const QString strayUUID = stray->UUID();

    zarotest::LogCapture log;
    ASSERT_TRUE(application.synchronizeFromDatabase(proxy(source), proxy(destination)))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(inDestination(before->UUID()), nullptr);
    EXPECT_NE(inDestination(after->UUID()), nullptr);
    ASSERT_NE(inDestination(strayUUID), nullptr);
    EXPECT_TRUE(inDestination(strayUUID)->isInTrash());
    // The date is kept under the source's UUID alone, not per pair of databases, which is what
    // decides the outcome for the second destination below.
    const QDateTime end = VarnoApplication::lastSynchronizationDates().value(source->UUID());
    ASSERT_TRUE(end.isValid());
    EXPECT_GE(platform::referenceSecondsFromDate(end), opened);

    // A second destination gets only what came after the end of the first run.
    KBase2* second = open(QStringLiteral("Second.zrBase2"));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(application.synchronizeFromDatabase(proxy(source), proxy(second)));
    // The record was added at the open date, earlier than the remembered end, so this run passes
    // it by although the second database lacks it.
    EXPECT_EQ(second->recordWithUUID(after->UUID()), nullptr);
}

TEST_F(Synchronization, ARecordThatFailedKeepsTheDateFromMovingOn)
{
    KRecord* lost = text(source, QStringLiteral("Lost"), QStringLiteral("text"));
    KRecord* fine = text(source, QStringLiteral("Fine"), QStringLiteral("fine"));
    ASSERT_TRUE(lost && fine);
    const QString file = lost->existingPath();
    ASSERT_FALSE(file.isEmpty());
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    in.close();
    // Without its file the record is still listed as added but cannot be copied; the bytes read
    // above are put back for the second run.
    QFile::remove(file);
    KRecordTestAccess::addition(*lost) = source->dateOpened();
    KRecordTestAccess::addition(*fine) = source->dateOpened();

    zarotest::LogCapture log;
    EXPECT_FALSE(application.synchronizeFromDatabase(proxy(source), proxy(destination)));
    EXPECT_TRUE(log.contains(QStringLiteral("\"Lost\" could not be added")));
    // A failure does not end the run: the other record still arrives.
    EXPECT_NE(inDestination(fine->UUID()), nullptr);
    EXPECT_EQ(inDestination(lost->UUID()), nullptr);
    EXPECT_FALSE(VarnoApplication::lastSynchronizationDates().contains(source->UUID()));

    // The next run tries again from the same date.
    zarotest::writeFile(file, bytes);
    // Had the first run stored its end, the lost record, added at the open date, would lie before
    // it and be left out here.
    EXPECT_TRUE(application.synchronizeFromDatabase(proxy(source), proxy(destination)));
    EXPECT_NE(inDestination(lost->UUID()), nullptr);
    EXPECT_TRUE(VarnoApplication::lastSynchronizationDates().contains(source->UUID()));
}

TEST_F(Synchronization, MissingOrIdenticalArgumentsAnswerNo)
{
    // Gives a run something to carry over, so that the check for its absence at the end means
    // something.
    KRecord* record = text(source, QStringLiteral("R"), QStringLiteral("r"));
    ASSERT_NE(record, nullptr);
    const QDateTime date = platform::dateFromReferenceSeconds(d);
    EXPECT_FALSE(application.synchronizeFromDatabase(nullptr, proxy(destination), date));
    EXPECT_FALSE(application.synchronizeFromDatabase(proxy(source), nullptr, date));
    EXPECT_FALSE(application.synchronizeFromDatabase(proxy(source), proxy(source), date));
    // An invalid date passed explicitly is refused; it does not fall back to the remembered or the
    // open date as the call without a date does.
    EXPECT_FALSE(
        application.synchronizeFromDatabase(proxy(source), proxy(destination), QDateTime()));
    EXPECT_FALSE(application.synchronizeFromDatabase(proxy(source), proxy(source)));
    EXPECT_EQ(inDestination(record->UUID()), nullptr);
    EXPECT_TRUE(VarnoApplication::lastSynchronizationDates().isEmpty());
}

TEST_F(Synchronization, TheProxiesAnswerForTheirRecords)
{
    KRecord* folder = group(source, QStringLiteral("F"));
    KRecord* inner = group(source, QStringLiteral("G"), folder);
    KRecord* leaf = text(source, QStringLiteral("L"), QStringLiteral("l"), inner);
    ASSERT_TRUE(folder && inner && leaf);
    // Seen from d, the folder is in no class, the inner group is changed and the leaf is added.
    dates(folder, -10, -10, -10);
    dates(inner, -10, -10, 5);
    dates(leaf, 3, 3, 3);
    const ZRDatabasePtr db = proxy(source);
    const ZRRecordPtr folderProxy = ZRRecord::recordWithKRecord(folder);

    // The children are taken below the first level too: the leaf lies in the inner group, not
    // directly in the folder, and is listed after its parent.
    EXPECT_EQ(folderProxy->childrenUUIDs(), (QStringList{inner->UUID(), leaf->UUID()}));
    const QDateTime date = platform::dateFromReferenceSeconds(d);
    ASSERT_EQ(folderProxy->childrenAddedSince(date).size(), 1);
    EXPECT_EQ(folderProxy->childrenAddedSince(date).first()->krecord(), leaf);
    ASSERT_EQ(folderProxy->childrenChangedSince(date).size(), 1);
    EXPECT_EQ(folderProxy->childrenChangedSince(date).first()->krecord(), inner);
    EXPECT_TRUE(folderProxy->childrenModifiedSince(date).isEmpty());
    EXPECT_TRUE(folderProxy->childrenAddedSince(QDateTime()).isEmpty());

    // The optional separates no answer, as from the closed database at the end, from an empty set.
    const std::optional<QSet<QString>> uuids = db->UUIDs();
    ASSERT_TRUE(uuids.has_value());
    EXPECT_TRUE(uuids->contains(leaf->UUID()));
    EXPECT_FALSE(uuids->contains(source->rootGroup()->UUID()));
    const ZRRecordList found =
        db->recordsForUUIDs({leaf->UUID(), QStringLiteral("nope"), folder->UUID()});
    // The unknown UUID is dropped without leaving a gap, and the order is that of the request, not
    // of the tree, where the folder comes first.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0]->krecord(), leaf);
    EXPECT_EQ(found[1]->krecord(), folder);
    EXPECT_FALSE(db->UUIDsOfRecordsDeletedSince(date).has_value());
    EXPECT_EQ(ZRRecord::recordWithKRecord(leaf)->parentUUIDs().value_or(QStringList()),
              QStringList{inner->UUID()});
    EXPECT_EQ(ZRRecord::recordWithKRecord(leaf)->storage().value(QStringLiteral("title")),
              QStringLiteral("L"));

    // Moving answers YES only when something moved.
    const ZRRecordPtr leafProxy = ZRRecord::recordWithKRecord(leaf);
    EXPECT_FALSE(leafProxy->moveToParents({ZRRecord::recordWithKRecord(inner)}));
    // The given parents replace the old ones, so the inner group no longer holds the leaf.
    EXPECT_TRUE(leafProxy->moveToParents({folderProxy}));
    EXPECT_EQ(leaf->parentContainers(), QList<KRecord*>{folder});

    // A closed database answers nothing.
    source->closeAndInvalidateDatabase(false);
    // The proxies outlive the database they stand for, so those of the database and of its records
    // both have to cope with it being closed.
    EXPECT_FALSE(db->UUIDs().has_value());
    EXPECT_TRUE(db->recordsAddedSince(date).isEmpty());
    EXPECT_TRUE(leafProxy->storage().isEmpty());
    EXPECT_FALSE(leafProxy->setStorage({{QStringLiteral("title"), QStringLiteral("x")}}));
}

} // namespace
