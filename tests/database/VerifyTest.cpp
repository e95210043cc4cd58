// Verification and repair of a database: the files folder against the
// records (missing and orphaned files, the depth and package rules), the
// kernel's checks, the records the root does not reach, and the repair that
// brings orphaned files back and refuses paths from outside.

#include "LinkAndRepairSupport.h"

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "platform/Log.h"
#include "tests/kernel/ResealRows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace dbtest;

// Records what a verification shows on the progress panel.
class RecordingProgress : public ProgressHandler {
public:
    // Stands for a panel that is already open. A test sets it by hand to play a caller that began
    // the progress before the verification ran.
    bool started = false;
    QStringList shown; // "begin <title> <steps>", "reset ...", "info <text>", "end"
    bool isProgressStarted() const override { return started; }
    // The three flags are dropped, so the tests pin the title and the step count but not how the
    // panel was asked to behave.
    void beginProgress(const QString& title, int steps, bool, bool, bool) override
    {
        started = true;
        shown << QStringLiteral("begin %1 %2").arg(title).arg(steps);
    }
    // Leaves `started` as it is: a reset changes the running progress and does not begin a new
    // one.
    void resetProgress(const QString& title, int steps, bool) override
    {
        shown << QStringLiteral("reset %1 %2").arg(title).arg(steps);
    }
    void endProgress() override
    {
        started = false;
        shown << QStringLiteral("end");
    }
    void setInfo(const QString& info) override { shown << QStringLiteral("info ") + info; }
};

// A file that cannot be opened reads as empty, just like an empty file. The tests therefore
// compare with non-empty bytes, which a missing file cannot match.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The counters begin at 99, so an expected 0 also proves that the call wrote its result rather
// than leaving the variable alone.
struct Verification {
    bool sound = false;
    quint32 errors = 99, CRCs = 99, missing = 99;
    QStringList orphans;
};

class Verify : public LinkAndRepairTest {
protected:
    // With `orphans` false a null pointer goes in place of the list, which asks for no orphan
    // search. `v.orphans` then stays empty whatever the folder holds, so it proves nothing in such
    // a call.
    Verification verify(KBase2& kbase, bool orphans = true, ProgressHandler* progress = nullptr)
    {
        Verification v;
        v.sound = kbase.verifyDatabaseErrors(&v.errors, &v.CRCs, &v.missing,
                                             orphans ? &v.orphans : nullptr, progress);
        return v;
    }
    QString files(KBase2& kbase, const QString& relative) const
    {
        return kbase.filesPath() + u'/' + relative;
    }
    // Writes the bytes straight into the files folder and makes no record. Unless the test then
    // gives a record this path, the file is an orphan. The full path comes back, in the form the
    // orphan lists use.
    QString put(KBase2& kbase, const QString& relative, const QByteArray& bytes = "x")
    {
        return zarotest::writeFile(files(kbase, relative), bytes);
    }
    // A missing group answers -1, so a failed lookup cannot pass for a group with no children.
    static int childrenOf(KRecord* group) { return group ? int(group->numberOfChildren()) : -1; }
    // Counts the records by walking the rows of the database net. Comparing the number before and
    // after a repair shows whether a record was lost.
    static int recordsOf(KBase2& kbase)
    {
        int n = 0;
        kernel::Net* net = kbase.databaseNet();
        // The walk ends at a null node or at the first node of another net, so rows of a different
        // net are not counted. `isRecord` adds 1 or 0, which leaves out rows that are not records.
        for (kernel::Node* node = net->firstNeuronOfType(kernel::RowType);
             node && node->net() == net; node = node->nextNeuron())
            n += node->isRecord();
        return n;
    }
};

// The baseline for the other tests: with a file in the root and one in a group, the counters are
// 0, nothing is logged, and a repair leaves the folder listing as it was.
TEST_F(Verify, ASoundDatabaseHasNothingToReport)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    fileRecord(*kbase, "first.txt");
    fileRecord(*kbase, "second.txt", "two", folder(*kbase, "Group"));
    ASSERT_TRUE(kbase->forceFlush());
    const Verification v = verify(*kbase);
    EXPECT_TRUE(v.sound);
    EXPECT_EQ(v.errors, 0u);
    EXPECT_EQ(v.CRCs, 0u);
    EXPECT_EQ(v.missing, 0u);
    EXPECT_TRUE(v.orphans.isEmpty()) << v.orphans.join(", ").toStdString();
    // Each out pointer may be null. The return value still carries the verdict, for a caller that
    // needs nothing else.
    EXPECT_TRUE(kbase->verifyDatabaseErrors(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(kbase->verifyDatabaseBeforeOptimizing(), 0u);
    // The verifications above must have given back the locks they took; a depth left above 0 would
    // mean one is still held.
    EXPECT_EQ(kbase->lockDepth(), 0);
    EXPECT_TRUE(services.logLines.isEmpty());
    // The repair of a sound database has nothing left and changes no file.
    const QStringList before = filesBelow(kbase->filesPath());
    EXPECT_EQ(kbase->repairDatabaseAndAddOrphanedFiles({}, nullptr), 0u);
    EXPECT_EQ(filesBelow(kbase->filesPath()), before);
    EXPECT_FALSE(QFileInfo::exists(path("Work.zrBase2/Orphans")));
}

// Eight files make five orphans: the two inside Doc.rtfd count once as the package, the two below
// txt/5/folder count once as that folder, and the hidden file makes none.
TEST_F(Verify, OrphansFollowTheDepthPackageAndVisibilityRules)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    fileRecord(*kbase, "kept.txt");
    struct Entry {
        const char* relative;
        const char* orphan; // the orphan it makes, relative; null: none
    };
    const Entry entries[] = {
        {"txt/3/orphan.txt", "txt/3/orphan.txt"},
        {"rtfd/4/Doc.rtfd/TXT.rtf", "rtfd/4/Doc.rtfd"}, // the package, not its files
        {"rtfd/4/Doc.rtfd/picture.png", "rtfd/4/Doc.rtfd"},
        {"txt/5/folder/deep.txt", "txt/5/folder"}, // a folder at depth 2 counts as a file
        {"txt/5/folder/deeper/deepest.txt", "txt/5/folder"},
        {"txt/3/.hidden", nullptr},
        {"stray.txt", "stray.txt"},         // misplaced, at depth 0
        {"txt/loose.txt", "txt/loose.txt"}, // at depth 1
    };
    QStringList expected;
    for (const Entry& e : entries) {
        put(*kbase, QString::fromLatin1(e.relative));
        // Two entries can name the same orphan, so a path already listed is skipped. Without this
        // the expected list would hold Doc.rtfd and txt/5/folder twice.
        if (e.orphan && !expected.contains(files(*kbase, QString::fromLatin1(e.orphan))))
            expected << files(*kbase, QString::fromLatin1(e.orphan));
    }
    // The lists are compared element by element, so the expected paths need the sorted order in
    // which the verification returns them.
    expected.sort();
    const Verification v = verify(*kbase);
    EXPECT_EQ(v.orphans, expected);
    EXPECT_FALSE(v.sound);
    EXPECT_EQ(v.errors, 0u);
    EXPECT_EQ(v.missing, 0u);
    EXPECT_EQ(kbase->findOrphanedFiles(), expected);
    // Without asking for orphans, a database whose only fault is orphans
    // verifies sound.
    const Verification quiet = verify(*kbase, false);
    EXPECT_TRUE(quiet.sound);
    EXPECT_EQ(quiet.missing, 0u);
}

// Two records have no file on disk, but just the one inside the database counts as missing. The
// log names it by its location in the groups, not by its path.
TEST_F(Verify, AMissingFileIsLoggedOnceAndIsNoOrphan)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    KRecord* group = folder(*kbase, "Papers");
    KRecord* gone = fileRecord(*kbase, "gone.txt", "x", group);
    fileRecord(*kbase, "there.txt");
    // An outside record's file is not the database's to miss.
    KRecord* outside = note(*kbase, "outside.txt", nullptr, QString(), true, PlainTextType);
    // This flag makes the record an outside one, whose path points to a file elsewhere. The path
    // set next does not exist, so a check that ignored the flag would count 2 missing files.
    outside->setIndexed(true);
    outside->setPath(path("nowhere/outside.txt"));
    // Kept before the file goes, for the later check that the missing path does not also turn up
    // among the orphans.
    const QString file = gone->path();
    ASSERT_TRUE(QFile::remove(file));

    const Verification v = verify(*kbase);
    EXPECT_FALSE(v.sound);
    EXPECT_EQ(v.missing, 1u);
    EXPECT_EQ(v.errors, 0u);
    EXPECT_FALSE(v.orphans.contains(file));
    EXPECT_EQ(services.logLines, QStringList{"Missing: " + gone->location()});
    // The second verification logs the missing file again. Without clearing, the list would hold
    // two lines and the comparison with one would fail.
    services.logLines.clear();
    const Verification quiet = verify(*kbase, false);
    EXPECT_EQ(quiet.missing, 1u);
    EXPECT_EQ(services.logLines, QStringList{"Missing: " + gone->location()});
    EXPECT_EQ(kbase->logMissingFiles(), 1u);
}

// The walk stops at depth 2, while deep.txt lies at depth 3. Absence from the walk's list must
// therefore not be enough to call a recorded file missing.
TEST_F(Verify, AFileDeeperThanTheWalkLooksIsNotMissing)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    put(*kbase, "txt/5/folder/deep.txt");
    KRecord* record = note(*kbase, "deep.txt", nullptr, QString(), true, PlainTextType);
    // A path that begins with "./" is relative to the files folder, so this is the very file `put`
    // wrote above.
    record->setPath("./txt/5/folder/deep.txt");
    const Verification v = verify(*kbase);
    EXPECT_EQ(v.missing, 0u);
    EXPECT_TRUE(services.logLines.isEmpty());
    // Its folder, at depth 2, is what the walk sees, and no record has it.
    EXPECT_EQ(v.orphans, QStringList{files(*kbase, "txt/5/folder")});
}

// The file carries the decomposed name and the record the composed one. A plain comparison of the
// strings would report the same file twice, once as missing and once as an orphan.
TEST_F(Verify, NamesThatDifferOnlyInUnicodeFormMatch)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    // The composed name has 8 UTF-16 units. Its decomposed form has 9, because the accented letter
    // becomes "e" followed by a combining accent.
    const QString composed = QStringLiteral("Caf\u00e9.txt");
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    ASSERT_NE(composed, decomposed);
    put(*kbase, "txt/7/" + decomposed);
    KRecord* record = note(*kbase, composed, nullptr, QString(), true, PlainTextType);
    record->setPath("./txt/7/" + composed);
    const Verification v = verify(*kbase);
    EXPECT_TRUE(v.sound);
    EXPECT_EQ(v.missing, 0u);
    EXPECT_TRUE(v.orphans.isEmpty());
    EXPECT_EQ(kbase->logMissingFiles(), 0u);
}

// Whoever begins the progress ends it. A verification that finds it already started adds its texts
// but sends neither "begin" nor "end".
TEST_F(Verify, TheProgressShowsEachStepAndIsLeftToWhoeverBeganIt)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    RecordingProgress progress;
    verify(*kbase, true, &progress);
    EXPECT_EQ(progress.shown,
              (QStringList{"begin Verification -1", "info Checking data...",
                           "info Checking checksums...", "info Checking files...", "end"}));
    progress.shown.clear();
    // Plays a caller that already opened the panel. The expected list below then holds just the
    // three info texts, and `started` must still be true afterwards.
    progress.started = true;
    verify(*kbase, false, &progress);
    EXPECT_EQ(progress.shown, (QStringList{"info Checking data...", "info Checking checksums...",
                                           "info Checking files..."}));
    EXPECT_TRUE(progress.started);

    // Back to a closed panel, so the repair has to begin and end the progress itself.
    progress.started = false;
    progress.shown.clear();
    const QString orphan = put(*kbase, "txt/1/lost.txt");
    EXPECT_EQ(kbase->repairDatabaseAndAddOrphanedFiles({orphan}, &progress), 0u);
    // Guards the reads below: `last` needs a list that is not empty, and a shorter list would mean
    // that steps of the repair were not shown.
    ASSERT_GE(progress.shown.size(), 6);
    EXPECT_EQ(progress.shown.mid(0, 2), (QStringList{"begin Verification 0", "info Repairing..."}));
    EXPECT_TRUE(progress.shown.contains("info Checking again..."));
    // The step count is that of the files to import, here the one orphan.
    EXPECT_TRUE(progress.shown.contains("reset Importing 1"));
    EXPECT_TRUE(progress.shown.contains("info lost.txt"));
    EXPECT_EQ(progress.shown.last(), "end");
}

// --- Repair --------------------------------------------------------------------------

TEST_F(Verify, RepairBringsOrphansBackAndKeepsWhatCannotBeImported)
{
    // One orphan can be imported and the other is refused. The good one ends as a record, the bad
    // one stays in the package's Orphans folder, and the result counts the file that did not
    // become a record.
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    fileRecord(*kbase, "kept.txt");
    const QString good = put(*kbase, "txt/3/good.txt", "good");
    const QString bad = put(*kbase, "txt/4/bad.txt", "bad");
    // The test services refuse an import by file name, which stands for a file the program cannot
    // read in.
    services.refusedImports << "bad.txt";
    const Verification before = verify(*kbase);
    // The order is certain because the list is sorted: "txt/3" comes before "txt/4".
    ASSERT_EQ(before.orphans, (QStringList{good, bad}));
    services.reloads.clear();
    services.events.clear();

    EXPECT_EQ(kbase->repairDatabaseAndAddOrphanedFiles(before.orphans, nullptr), 1u);
    const QString orphans = path("Work.zrBase2/Orphans");
    EXPECT_FALSE(QFileInfo::exists(good));
    EXPECT_FALSE(QFileInfo::exists(bad));
    // Orphans is a stop on the way: an imported file leaves it again, and a file that failed
    // remains there.
    EXPECT_FALSE(QFileInfo::exists(orphans + "/good.txt"));
    EXPECT_EQ(readFile(orphans + "/bad.txt"), QByteArray("bad"));
    EXPECT_EQ(services.logLines, QStringList{"Orphaned: " + orphans + "/bad.txt"});
    // The group is looked up by the name of its table, "Orphans", which differs from the title the
    // user sees, "Orphaned Files".
    KRecord* group = kbase->sharedGroupWithTableNamed("Orphans");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->title(), "Orphaned Files");
    EXPECT_TRUE(group->excludeFromTagging());
    ASSERT_EQ(childrenOf(group), 1);
    auto* imported = static_cast<KRecord*>(group->tableChildren().first());
    EXPECT_EQ(imported->title(), "good.txt");
    EXPECT_EQ(readFile(imported->path()), QByteArray("good"));
    // The views reloaded at once for the new record; the stream was off.
    bool reloaded = false;
    // Other reloads may occur as well, so one match is enough: a create operation, a negative
    // delay, which means at once, and exactly the new record's ID.
    for (const Reload& reload : services.reloads)
        reloaded = reloaded || (reload.operation == KOperationCreate && reload.delay < 0 &&
                                reload.records == QList<quint32>{imported->krecordID()});
    EXPECT_TRUE(reloaded);
    EXPECT_TRUE(services.events.contains("stream off"));
    EXPECT_TRUE(services.events.contains("stream on"));
    EXPECT_TRUE(services.events.contains("reset undo"));
    EXPECT_EQ(kbase->lockDepth(), 0);

    // Afterwards: sound, the import referred to, the failed file outside the
    // files folder.
    services.logLines.clear();
    const Verification after = verify(*kbase);
    EXPECT_TRUE(after.sound) << after.orphans.join(", ").toStdString();
    // A second repair with the same list has nothing left to move.
    EXPECT_EQ(kbase->repairDatabaseAndAddOrphanedFiles(before.orphans, nullptr), 0u);
    EXPECT_EQ(childrenOf(group), 1);
}

TEST_F(Verify, AnOrphanNeverReplacesAFileLeftInOrphans)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    // Both names must be refused. The second file is renamed to same-1.txt before its import is
    // tried, so refusing just "same.txt" would let it be imported and leave Orphans.
    services.refusedImports << "same.txt" << "same-1.txt";
    const QString first = put(*kbase, "txt/3/same.txt", "first");
    EXPECT_EQ(kbase->repairDatabaseAndAddOrphanedFiles({first}, nullptr), 1u);
    const QString second = put(*kbase, "txt/4/same.txt", "second");
    EXPECT_EQ(kbase->repairDatabaseAndAddOrphanedFiles({second}, nullptr), 1u);
    const QString orphans = path("Work.zrBase2/Orphans");
    EXPECT_EQ(readFile(orphans + "/same.txt"), QByteArray("first"));
    EXPECT_EQ(readFile(orphans + "/same-1.txt"), QByteArray("second"));
    // The log is not cleared between the two repairs, so it holds one line from each, in order,
    // with the name the file ended up with.
    EXPECT_EQ(services.logLines, (QStringList{"Orphaned: " + orphans + "/same.txt",
                                              "Orphaned: " + orphans + "/same-1.txt"}));
}

TEST_F(Verify, RepairMovesOnlyFilesOfItsOwnFilesFolder)
{
    // The list handed to a repair may hold anything. Five of the six paths here are refused and
    // left in place, and the refusals do not stop the sixth from being imported.
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    const QString outside = zarotest::writeFile(path("Elsewhere/precious.txt"), "mine");
    // This file lies inside the package but beside the files folder. The list below reaches it
    // through "..", so a comparison of the path's beginning alone would accept it.
    const QString notes = zarotest::writeFile(path("Work.zrBase2/Notes.txt"), "notes");
    const QString linkTarget = zarotest::writeFile(path("Elsewhere/linked.txt"), "linked");
    // `symlink` does not create parent folders, so the folder has to exist first.
    QDir().mkpath(files(*kbase, "txt/2"));
    const QString link = files(*kbase, "txt/2/link.txt");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(linkTarget).constData(), QFile::encodeName(link).constData()),
        0);
    const QString own = put(*kbase, "txt/3/own.txt", "own");

    zarotest::LogCapture log;
    // In order: a file elsewhere, a path that climbs out, a link inside the folder to a file
    // outside, the files folder itself, a file that does not exist, and a real orphan.
    const QStringList given{outside,
                            kbase->filesPath() + "/../Notes.txt",
                            link,
                            kbase->filesPath(),
                            path("Elsewhere/missing.txt"),
                            own};
    // Refused paths do not count as left over: the result is 0 although five of the six were not
    // imported.
    EXPECT_EQ(kbase->repairDatabaseAndAddOrphanedFiles(given, nullptr), 0u);
    EXPECT_EQ(readFile(outside), QByteArray("mine"));
    EXPECT_EQ(readFile(notes), QByteArray("notes"));
    // The link itself must survive as well as its target, so the repair may neither move the link
    // nor follow it.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(linkTarget), QByteArray("linked"));
    EXPECT_TRUE(QFileInfo(kbase->filesPath()).isDir());
    EXPECT_TRUE(log.contains("\"" + outside + "\" is not a file of its files folder"));
    EXPECT_TRUE(log.contains("is not a file of its files folder; it is left where it is"));
    // The one file that was the database's came back.
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_EQ(childrenOf(kbase->sharedGroupWithTableNamed("Orphans")), 1);
}

// Two ways in which nothing can be imported: the Orphans folder cannot be made, which counts both
// files as left over, and a read-only database, which answers 0. The files stay where they are in
// both.
TEST_F(Verify, ReadOnlyAndBlockedDatabasesImportNoOrphans)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    const QString orphan = put(*kbase, "txt/3/orphan.txt");
    const QString other = put(*kbase, "txt/3/other.txt");
    // A file where the folder "Orphans" must go: every orphan is a problem.
    zarotest::writeFile(path("Work.zrBase2/Orphans"), "in the way");
    EXPECT_EQ(kbase->repairDatabaseAndAddOrphanedFiles({orphan, other}, nullptr), 2u);
    EXPECT_TRUE(QFileInfo::exists(orphan));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_EQ(kbase->sharedGroupWithTableNamed("Orphans"), nullptr);
    // The blocking file has to go before the second half, whose last check expects nothing at all
    // under that name.
    QFile::remove(path("Work.zrBase2/Orphans"));

    ASSERT_TRUE(kbase->forceFlush());
    kbase->closeAndInvalidateDatabase(false);
    // `owned` keeps the new database alive to the end of the test; `readOnly` is a plain pointer
    // into it.
    owned.push_back(KBase2::KBase());
    KBase2* readOnly = owned.back().get();
    const QString package = path("Work.zrBase2");
    ASSERT_TRUE(readOnly->setUpWithBrain(openBrain(package, true), package,
                                         package + "/Files.noindex", true));
    EXPECT_EQ(readOnly->repairDatabaseAndAddOrphanedFiles({orphan}, nullptr), 0u);
    EXPECT_TRUE(QFileInfo::exists(orphan));
    EXPECT_FALSE(QFileInfo::exists(package + "/Orphans"));
}

// A text atomized before words were split at full stops and at signs holds
// "github.com" as one word: a verification splits it (the flush after it
// writes that), so that "github" reaches the record from then on; a
// database opened read-only is left as it is.
TEST_F(Verify, AVerificationSplitsTheJoinedWordsOfEarlierTexts)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    // The record is made and then added to the root group by hand, so that the root reaches it and
    // the verifications below find no stray record.
    KRecord* record = CreatingServices::make(*kbase, PlainTextType, "Notes");
    ASSERT_TRUE(record && kbase->rootGroup()->addChild(record));
    kernel::Net::AtomizeOptions earlier; // as the tokenizer split such texts: at spaces
    earlier.separators = QStringLiteral(" ");
    earlier.wordMode = earlier.stringMode = 0x94;
    auto textNet = [](KBase2& base) { return base.brain()->neuralNetAtIndex(4); };
    // The words are atomized in the net at index 4 and stored as the record's field 4, bypassing
    // the present way of splitting. Split at spaces, the text gives "see", "github.com" and "now".
    ASSERT_TRUE(record->setField(
        textNet(*kbase)->atomizeString(QStringLiteral("see github.com now"), earlier), 4));
    // The read-only database below is a second one opened on the same package, so the text has to
    // be in the files before it can be seen there.
    ASSERT_TRUE(kbase->forceFlush());
    const QString package = path("Work.zrBase2");
    // Climbs two levels of parents: from the word to what holds it, and from there to the rows. It
    // answers true if one of those rows is the record. An unknown word or an obsolete container
    // answers false.
    auto reaches = [](kernel::Net* net, const char* word, KRecord* holder) {
        kernel::Node* atom = net->lookupWord(QString::fromLatin1(word));
        if (!atom || atom->isObsoleteContainer()) return false;
        for (const kernel::Synapse& parent : atom->parents())
            for (const kernel::Synapse& row : parent.neuron()->parents())
                if (row.neuron() == holder) return true;
        return false;
    };

    // Read-only: nothing is split.
    {
        auto readOnly = KBase2::KBase();
        ASSERT_TRUE(readOnly->setUpWithBrain(openBrain(package, true), package,
                                             package + "/Files.noindex", true));
        EXPECT_TRUE(verify(*readOnly).sound);
        EXPECT_FALSE(readOnly->brain()->neuralNetAtIndex(4)->lookupWord("github"));
        readOnly->closeAndInvalidateDatabase(false);
    }

    // Checked before the verification too, so that the success after it is due to the splitting.
    EXPECT_FALSE(reaches(textNet(*kbase), "github", record));
    const Verification v = verify(*kbase);
    EXPECT_TRUE(v.sound);
    EXPECT_EQ(v.errors, 0u);
    EXPECT_TRUE(reaches(textNet(*kbase), "github", record));
    EXPECT_TRUE(reaches(textNet(*kbase), "com", record));
    // The verification changes the words in memory and leaves the writing to a flush, which the
    // next lines run and then confirm.
    EXPECT_TRUE(kbase->isFlushPending());
    // The ID is taken while the database is open, because the record is looked up again by ID in
    // the reopened one.
    const quint32 id = record->ID();
    kbase->flush();
    EXPECT_FALSE(kbase->shouldFlush());
    kbase->closeAndInvalidateDatabase(false);

    KBase2* reopened = open(package);
    ASSERT_TRUE(reopened && reopened->isValid());
    // The cast gives null both when the row is absent and when it is not a record, so the one
    // check below covers both.
    KRecord* again = dynamic_cast<KRecord*>(reopened->databaseNet()->rowWithID(id));
    ASSERT_TRUE(again);
    EXPECT_TRUE(reaches(textNet(*reopened), "github", again));
    EXPECT_FALSE(reopened->brain()->neuralNetAtIndex(4)->lookupWord("github.com"));
    EXPECT_TRUE(verify(*reopened).sound);
}

// A database that was never set up with a brain answers as a sound one. The results start at 9 and
// the list with an entry, which shows that they are reset even then.
TEST_F(Verify, WithoutABrainEverythingAnswersZero)
{
    auto kbase = KBase2::KBase();
    quint32 errors = 9, CRCs = 9, missing = 9;
    QStringList orphans{"left over"};
    EXPECT_TRUE(kbase->verifyDatabaseErrors(&errors, &CRCs, &missing, &orphans, nullptr));
    EXPECT_EQ(errors + CRCs + missing, 0u);
    EXPECT_TRUE(orphans.isEmpty());
    EXPECT_EQ(kbase->repairDatabaseAndAddOrphanedFiles({"x"}, nullptr), 0u);
    EXPECT_EQ(kbase->verifyDatabaseBeforeOptimizing(), 0u);
    EXPECT_TRUE(kbase->unreachableRecords(true).isEmpty());
}

// A database damaged on purpose: a link the files name but no node holds, a
// parent count in memory that is one too high, a record the root does not
// reach, a missing file. Each is reported; the repair leaves a database whose
// checks answer 0 and that still holds every record.
TEST_F(Verify, EveryDamageIsReportedAndTheRepairKeepsEveryRecord)
{
    const QString package = path("Work.zrBase2");
    // IDs and the record count outlive the close at the end of the block; pointers to the records
    // are not carried over it.
    quint32 linkedID = 0, countedID = 0, loneID = 0;
    int records = 0;
    {
        KBase2* kbase = openNew();
        ASSERT_TRUE(kbase);
        KRecord* group = folder(*kbase, "Group");
        linkedID = note(*kbase, "Linked", group)->krecordID();
        countedID = note(*kbase, "Counted")->krecordID();
        loneID = fileRecord(*kbase, "lone.txt")->krecordID();
        ASSERT_TRUE(kbase->forceFlush());
        records = recordsOf(*kbase);
        kbase->closeAndInvalidateDatabase(false);
    }
    const QString recordNet = package + "/Zaro-1.zrMeta";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(recordNet).constData(), &db), SQLITE_OK);
        // A link to node 65535 of net 1, which is not there (packed: ID << 2
        // with the other-net bit, then the net).
        const QByteArray sql = QStringLiteral("UPDATE node SET links = links || "
                                              "x'feff0f01' WHERE id = %1")
                                   .arg(linkedID)
                                   .toUtf8();
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        // Renews the checksums of the changed rows. Otherwise the damage would show up as a
        // checksum error and the database would open read-only, as in the last test, and the bad
        // link itself would not be tested.
        ASSERT_TRUE(kerneltest::resealRows(recordNet));
    }

    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    EXPECT_FALSE(kbase->readOnly());
    KRecord* counted = kbase->recordWithID(countedID);
    // The title has one real link from this record. Raising the count by 1 makes the 2 that the
    // log message below speaks of.
    kernel::Brain::testingAddParentLinks(counted->titleField(), counted, 1);
    KRecord* lone = kbase->recordWithID(loneID);
    kernel::Table* root = kbase->rootGroup()->childTable();
    // Takes the record out of the root's table, its only group. The record still exists, but no
    // path from the root leads to it.
    ASSERT_TRUE(root->removeRowAtPos(quint32(root->positionOfRow(lone)), true));
    const QString file = lone->path();
    ASSERT_TRUE(QFile::remove(file));

    zarotest::LogCapture log;
    const Verification v = verify(*kbase);
    EXPECT_FALSE(v.sound);
    // At least one error for each of the bad link, the wrong count and the unreached record. The
    // missing file is counted apart, in `missing`.
    EXPECT_GE(v.errors, 3u);
    EXPECT_EQ(v.CRCs, 0u);
    EXPECT_EQ(v.missing, 1u);
    EXPECT_TRUE(log.contains("differs in its links"));
    EXPECT_TRUE(log.contains("counts 2 links from"));
    EXPECT_TRUE(log.contains("lies in no group the root reaches"));
    EXPECT_EQ(services.logLines.size(), 1);
    EXPECT_GT(kbase->verifyDatabaseBeforeOptimizing(), 0u);

    // The result counts orphaned files that could not be imported. A record whose file is gone is
    // no such case, so the answer is 0 although the loss remains.
    EXPECT_EQ(kbase->repairDatabaseAndAddOrphanedFiles(v.orphans, nullptr), 0u);
    const Verification after = verify(*kbase);
    EXPECT_EQ(after.errors, 0u);
    EXPECT_EQ(after.CRCs, 0u);
    // A file that is gone cannot come back: its record stays, reported.
    EXPECT_EQ(after.missing, 1u);
    EXPECT_TRUE(after.orphans.isEmpty());
    EXPECT_EQ(kbase->verifyDatabaseBeforeOptimizing(), 0u);
    // The repair may mend links and counts but must drop no record: the number is still the one
    // taken before the damage.
    EXPECT_EQ(recordsOf(*kbase), records);
    EXPECT_TRUE(kbase->rootGroup()->containsChild(lone));
    ASSERT_TRUE(kbase->forceFlush());
    kbase->closeAndInvalidateDatabase(false);

    // Opens the package once more, to show that the repair reached the files and was not just a
    // correction in memory.
    kbase = openNew();
    ASSERT_TRUE(kbase);
    EXPECT_EQ(kbase->initialErrors(), 0u);
    EXPECT_EQ(recordsOf(*kbase), records);
    const Verification reopened = verify(*kbase);
    EXPECT_EQ(reopened.errors, 0u);
    EXPECT_EQ(reopened.missing, 1u);
    for (quint32 id : {linkedID, countedID, loneID})
        EXPECT_TRUE(kbase->recordWithID(id)) << id;
}

TEST_F(Verify, ADatabaseReadOnlyForDamageIsWritableOnceRepaired)
{
    const QString package = path("Work.zrBase2");
    quint32 id = 0;
    {
        KBase2* kbase = openNew();
        ASSERT_TRUE(kbase);
        id = note(*kbase, "Damaged title")->krecordID();
        ASSERT_TRUE(kbase->forceFlush());
        kbase->closeAndInvalidateDatabase(false);
    }
    // A byte of a title row changes: it fails its checksum.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(package + "/Zaro-2.zrMeta").constData(), &db),
                  SQLITE_OK);
        // Without a WHERE clause this changes the rows of the whole table. The checksums are
        // deliberately not renewed here, so they no longer match.
        ASSERT_EQ(sqlite3_exec(db, "UPDATE node SET user_flags = user_flags + 1", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    EXPECT_TRUE(kbase->readOnly());
    // Read-only because of damage differs from read-only by request: this database may still be
    // repaired, while the one opened read-only in the earlier test imports nothing.
    EXPECT_TRUE(kbase->canRepair());
    const Verification v = verify(*kbase);
    EXPECT_GT(v.CRCs, 0u);
    // The list of orphans is empty, yet the repair of the data still runs and lifts the read-only
    // state on the open database, with no need to reopen it.
    EXPECT_EQ(kbase->repairDatabaseAndAddOrphanedFiles({}, nullptr), 0u);
    EXPECT_FALSE(kbase->readOnly());
    const Verification after = verify(*kbase);
    EXPECT_TRUE(after.sound);
    KRecord* record = kbase->recordWithID(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title(), "Damaged title");
    // The title is indexed again as records are edited.
    record->setIndexedString(record->title(), 1);
    ASSERT_TRUE(kbase->forceFlush());
    kbase->closeAndInvalidateDatabase(false);
    kbase = openNew();
    ASSERT_TRUE(kbase);
    EXPECT_FALSE(kbase->readOnly());
    EXPECT_EQ(kbase->initialErrors(), 0u);
}

} // namespace
