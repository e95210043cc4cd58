// Compaction at close, optimisation with the renumbering of record IDs and
// the conversion of the IDs kept outside the kernel, and every operation
// that writes the package on a failing disk.

#include "OpenCloseSupport.h"

#include "Classes/files/FileManagerExtensions.h"
#include "platform/FaultPlan.h"
#include "platform/UserDefaults.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace dbtest;

// A file that cannot be opened reads as empty, so comparing the result with expected contents also
// fails when the file is not there.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
using platform::FileFault;
using platform::FileOperation;
using platform::ScopedFaultPlan;

// Fixture for tests that reshape a whole package. Its helpers build titled records, list them
// again after a reopen, make the IDs sparse and set user defaults that are taken back at the end.
class MaintenanceTest : public OpenCloseTest {
protected:
    void TearDown() override
    {
        // The standard defaults are shared by the whole process, so keys left behind would reach
        // later tests. as_const keeps the loop from detaching the Qt container.
        for (const QString& key : std::as_const(m_defaults))
            platform::UserDefaults::standardUserDefaults().removeObjectForKey(key);
        OpenCloseTest::TearDown();
    }

    // Without a parent the record goes below the root group. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    KRecord* titled(KBase2& kbase, const QString& title, KRecord* parent = nullptr,
                    bool asGroup = false)
    {
        KRecord* record = asGroup ? makeGroup(kbase) : makeRecord(kbase);
        record->setTitle(title);
        EXPECT_TRUE(addChild(parent ? parent : kbase.rootGroup(), record));
        return record;
    }
    // The titles of every live record but the special groups, sorted.
    static QStringList titles(KBase2& kbase)
    {
        QStringList out;
        const QList<KRecord*> special{kbase.rootGroup(), kbase.trashGroup(), kbase.tagsGroup(),
                                      kbase.incomingGroup()};
        // The walk stops when the next node belongs to another net. Nodes that are no KRecord are
        // passed over, and so are records without a title, which means that a test sees only what
        // it has named.
        kernel::Net* net = kbase.databaseNet();
        for (kernel::Node* n = net->firstNeuronOfType(kernel::RowType); n && n->net() == net;
             n = n->nextNeuron())
            if (auto* record = dynamic_cast<KRecord*>(n);
                record && !special.contains(record) && !record->title().isEmpty())
                out << record->title();
        // Sorting makes the result independent of the order in the net, so tests can compare it
        // with a fixed list.
        out.sort();
        return out;
    }
    // IDs handed out and dropped, so that the kernel advises renumbering.
    static void makeHoles(KBase2& kbase, int count = 6000)
    {
        // Each row takes an ID and is destroyed at once, which leaves the IDs in use far apart.
        // The tests assert shouldOptimizeIDs() where they depend on it.
        for (int i = 0; i < count; ++i)
            static_cast<kernel::TreeNode*>(kbase.databaseNet()->createRow(QList<kernel::Node*>{}))
                ->destroyRow();
    }
    // Sets the value and notes the key for TearDown(). A default set in any other way would not be
    // removed. The platform call takes the value first, the key second.
    void setDefault(const QString& key, const QVariant& value)
    {
        platform::UserDefaults::standardUserDefaults().setObject(value, key);
        m_defaults << key;
    }
    static QVariant defaultOf(const QString& key)
    {
        return platform::UserDefaults::standardUserDefaults().objectForKey(key);
    }

private:
    QStringList m_defaults;
};

TEST_F(MaintenanceTest, ClosingCompactsWhenMoreThanHalfIsUnused)
{
    struct Case {
        const char* name;
        int code;
        bool compacts;
    };
    const Case cases[] = {
        {"at quit", KBase2::kCloseAtQuit, true},
        {"before a restore", KBase2::kCloseBeforeRestore, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = path(QStringLiteral("Hollow%1.zrBase2").arg(n++));
        KBase2* kbase = open(package);
        ASSERT_TRUE(kbase->isValid());
        QList<KRecord*> doomed;
        // Each record gets 4000 copies of a character of its own, so no two strings are equal.
        // Together that is 300 × 4000 = 1.2 million characters, enough to dominate the file.
        for (int i = 0; i < 300; ++i) {
            KRecord* r = titled(*kbase, QStringLiteral("doomed %1").arg(i));
            kbase->netAtIndex(4)
                ->createNeuronWithString(QString(4000, QChar(0x4e00 + i)))
                ->connectChildToContainer(r);
            doomed << r;
        }
        // The strings must reach the file before their records are destroyed. Only then does the
        // second flush leave unused space behind; without the first there would be nothing to
        // compact.
        ASSERT_TRUE(kbase->forceFlush());
        for (KRecord* r : doomed)
            r->destroyRow();
        kbase->needsFlush();
        ASSERT_TRUE(kbase->forceFlush());
        ASSERT_GT(kbase->brain()->orphanedSpace(), 0.5);
        // Taken while the file is still hollow, as the measure for the size after closing.
        const qint64 size = QFileInfo(package + "/Zaro-5.zrMeta").size();
        openServices.events.clear();

        kbase->willCloseDatabase(c.code);
        // Comparing two bools checks both directions: at quit the unused share must fall below 5
        // percent and the file below a quarter of its size, while before a restore neither may
        // happen.
        EXPECT_EQ(kbase->brain()->orphanedSpace() < 0.05, c.compacts);
        EXPECT_EQ(QFileInfo(package + "/Zaro-5.zrMeta").size() < size / 4, c.compacts);
        EXPECT_EQ(openServices.events.contains("remove metadata"),
                  c.code == KBase2::kCloseBeforeRestore);
        EXPECT_TRUE(openServices.events.contains("plugins 2"));
        // The reopen shows that the compacted file, and equally the one left alone, is still
        // readable and that no destroyed record came back.
        kbase->closeAndInvalidateDatabase(false);
        KBase2* again = open(package);
        ASSERT_TRUE(again->isValid());
        EXPECT_EQ(again->initialErrors(), 0u);
        EXPECT_EQ(titles(*again), QStringList{});
    }
}

TEST_F(MaintenanceTest, OptimisingRenumbersAndKeepsWhatTheIDsNamed)
{
    const QString package = path("Sparse.zrBase2");
    KBase2* kbase = open(package);
    ASSERT_TRUE(kbase->isValid());
    makeHoles(*kbase);
    KRecord* first = titled(*kbase, "first", nullptr, true);
    // A second gap, so that the IDs of the two groups do not follow each other and each must be
    // converted by itself.
    makeHoles(*kbase, 100);
    KRecord* second = titled(*kbase, "second", first, true);
    KRecord* note = titled(*kbase, "note", second);
    ASSERT_TRUE(kbase->addToLastDestinations(first));
    ASSERT_TRUE(kbase->addToLastDestinations(second));
    QVariantList destinations = kbase->settings().value("LastDestinations").toList();
    // The list now holds second, first and an ID without a record. The conversion must translate
    // the first two in their order and drop the last.
    destinations << qint64(999999); // names nothing
    kbase->settings().insert("LastDestinations", destinations);
    ASSERT_TRUE(kbase->forceFlush());
    ASSERT_TRUE(kbase->brain()->shouldOptimizeIDs());
    // The pointers stay valid through the renumbering but krecordID() changes, so the old numbers
    // are kept here for the defaults and the comparison.
    const quint32 firstID = first->krecordID(), secondID = second->krecordID(),
                  noteID = note->krecordID();

    // The saved outline items belong to this database when their key contains its key(), at the
    // end or followed by more, as in the one with -Left.
    const QString suffix = kbase->key();
    const QString browser = "NSOutlineView Items Browser" + suffix;
    const QString split = "NSOutlineView Items Split" + suffix + "-Left";
    const QString foreign = "NSOutlineView Items Browser-Other.zrBase2";
    const QString damaged = "NSOutlineView Items Damaged" + suffix;
    const QString gone = "NSOutlineView Items Gone" + suffix;
    // One ID is stored as a number and one as a string. Both must be understood, and both come
    // back as numbers.
    setDefault(browser, QVariantList{qint64(firstID), QString::number(noteID)});
    setDefault(split, QVariantList{qint64(KBase2::kRootID), qint64(secondID)});
    // Holds the same number as the browser list but under another database's key, so it must stay
    // as it is even though firstID is no longer right here.
    setDefault(foreign, QVariantList{qint64(firstID)});
    setDefault(damaged, QStringLiteral("not a list"));
    // Nothing in this list can be converted, so the whole default is expected to go, as is the
    // damaged one that is not a list.
    setDefault(gone, QVariantList{qint64(999999)});
    openServices.events.clear();

    HeadlessProgress progress;
    EXPECT_TRUE(kbase->optimizeDatabase(&progress));
    EXPECT_FALSE(kbase->brain()->shouldOptimizeIDs());
    EXPECT_NE(first->krecordID(), firstID);
    // About 6100 IDs were used up before this record was made, so a value below 100 shows that the
    // gaps were closed.
    EXPECT_LT(note->krecordID(), 100u);
    // The same object answers to its new ID: records are renumbered in place, and pointers held by
    // callers stay good.
    EXPECT_EQ(kbase->recordWithID(note->krecordID()), note);
    // The destinations and the saved outline items name the same records.
    EXPECT_EQ(kbase->lastDestinations(), (QList<quint32>{second->krecordID(), first->krecordID()}));
    EXPECT_EQ(defaultOf(browser).toList(),
              (QVariantList{qint64(first->krecordID()), qint64(note->krecordID())}));
    EXPECT_EQ(defaultOf(split).toList(),
              (QVariantList{qint64(KBase2::kRootID), qint64(second->krecordID())}));
    EXPECT_EQ(defaultOf(foreign).toList(), QVariantList{qint64(firstID)}); // another database's
    EXPECT_FALSE(defaultOf(damaged).isValid());
    EXPECT_FALSE(defaultOf(gone).isValid());
    for (const char* event : {"reset undo", "images", "windows", "plugins 3"})
        EXPECT_TRUE(openServices.events.contains(event)) << event;
    // The optimisation has written its own result, so no flush is left to do.
    EXPECT_FALSE(kbase->shouldFlush());
    EXPECT_TRUE(kbase->brain()->hasBackupInFolder("Backup"));
    EXPECT_TRUE(platform::PropertyList::readFile(package + "/Settings.plist")
                    .toMap()
                    .value("LastBackup")
                    .toDateTime()
                    .secsTo(QDateTime::currentDateTimeUtc()) < 60);

    // The files hold the new IDs.
    const quint32 newNoteID = note->krecordID();
    // Closing and opening again reads everything from disk, which tells new IDs in the files from
    // new IDs in memory only.
    kbase->willCloseDatabase(KBase2::kCloseAtQuit);
    kbase->closeAndInvalidateDatabase(false);
    KBase2* again = open(package);
    ASSERT_TRUE(again->isValid());
    KRecord* reopened = again->recordWithID(newNoteID);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->title(), "note");
    // The destinations are kept with the latest first, so index 1 is the group that was added
    // first.
    EXPECT_EQ(again->containerWithID(again->lastDestinations().value(1))->title(), "first");
}

TEST_F(MaintenanceTest, OptimisingADenseDatabaseKeepsItsIDs)
{
    KBase2* kbase = open(path("Dense.zrBase2"));
    ASSERT_TRUE(kbase->isValid());
    KRecord* note = titled(*kbase, "note");
    ASSERT_TRUE(kbase->forceFlush());
    const quint32 id = note->krecordID();
    const QString key = "NSOutlineView Items Browser" + kbase->key();
    setDefault(key, QVariantList{qint64(id)});
    openServices.events.clear();
    // Success here means that there was nothing to renumber. The IDs stay, so the windows need no
    // refresh and the undo history is kept.
    EXPECT_TRUE(kbase->optimizeDatabase(nullptr));
    EXPECT_EQ(note->krecordID(), id);
    EXPECT_EQ(defaultOf(key).toList(), QVariantList{qint64(id)});
    EXPECT_FALSE(openServices.events.contains("windows"));
    EXPECT_FALSE(openServices.events.contains("reset undo"));

    // Nothing to flush into: a read-only database is not optimised.
    const QString package = path("Locked.zrBase2");
    {
        // Creates the package and closes it properly, so that the read-only open below finds a
        // finished one.
        KBase2* writer = open(package);
        writer->willCloseDatabase(KBase2::kCloseAtQuit);
        writer->closeAndInvalidateDatabase(false);
    }
    // The fixture's list owns the database, and readOnly only borrows it. It is set up by hand
    // because it needs a brain opened read-only.
    owned.push_back(KBase2::KBase());
    KBase2* readOnly = owned.back().get();
    ASSERT_TRUE(readOnly->setUpWithBrain(openBrain(package, true), package,
                                         package + "/Files.noindex", true));
    readOnly->initKBase(false);
    const QStringList files = filesBelow(package);
    EXPECT_FALSE(readOnly->optimizeDatabase(nullptr));
    // The refusal must come before any file is made or removed, so the listing is compared with
    // the one taken before.
    EXPECT_EQ(filesBelow(package), files);
}

// Each operation that writes the package, failing at the nth call of a
// kind; afterwards the package opens and holds what was last committed.
TEST_F(MaintenanceTest, FailingDiskLeavesTheLastCommittedState)
{
    // The template is built once and copied for each run, so every failure starts from the same
    // committed state: A, B inside it, sparse IDs for the optimisation and a backup with a marker
    // file.
    const QString templatePackage = path("Template.zrBase2");
    {
        KBase2* kbase = open(templatePackage);
        ASSERT_TRUE(kbase->isValid());
        KRecord* a = titled(*kbase, "A", nullptr, true);
        titled(*kbase, "B", a);
        makeHoles(*kbase);
        ASSERT_TRUE(kbase->forceFlush());
        ASSERT_TRUE(kbase->brain()->backupCopy(false, "Backup"));
        zarotest::writeFile(templatePackage + "/Backup/marker", "old");
        kbase->willCloseDatabase(KBase2::kCloseAtQuit);
        kbase->closeAndInvalidateDatabase(false);
    }
    const QStringList committed{"A", "B"};
    const QStringList changed{"A", "B", "C"};
    const QString package = path("Work.zrBase2");
    auto freshPackage = [&] {
        QDir(package).removeRecursively();
        ASSERT_TRUE(varno::copyPath(templatePackage, package));
        // A lock file copied along with the template must not influence the open under test. A
        // file that is not there is no error.
        QFile::remove(package + "/Zaro.lock");
    };

    enum class Op { Open, Flush, Backup, Optimize, Close };
    struct Operation {
        const char* name;
        Op op;
    };
    const Operation operations[] = {
        {"open", Op::Open},         {"flush", Op::Flush}, {"backup", Op::Backup},
        {"optimize", Op::Optimize}, {"close", Op::Close},
    };
    struct Kind {
        const char* name;
        // Without a value the calls of all kinds are counted together, so a crash can strike at
        // any of them.
        std::optional<FileOperation> operation;
        FileFault fault;
    };
    const Kind kinds[] = {
        {"write out of space", FileOperation::Write, FileFault::NoSpace},
        {"sync fails", FileOperation::Sync, FileFault::IOError},
        {"crash", std::nullopt, FileFault::Crash},
    };

    // Runs the operation; answers what it answered (YES for the open when
    // the database is valid) and leaves the database in *out.
    auto run = [&](Op op, KBase2*& kbase) -> bool {
        switch (op) {
        case Op::Open:
            kbase = open(package);
            return kbase->isValid();
        case Op::Flush:
            return kbase->forceFlush();
        case Op::Backup:
            return kbase->backupNow();
        case Op::Optimize:
            return kbase->optimizeDatabase(nullptr);
        case Op::Close:
            kbase->willCloseDatabase(KBase2::kCloseAtQuit);
            // willCloseDatabase() gives no answer of its own here. A mark still set afterwards
            // means that the last flush did not succeed.
            return !kbase->shouldFlush();
        }
        return false;
    };
    auto prepare = [&](Op op) -> KBase2* {
        // The open is itself the operation under test, so run() has to make the database.
        if (op == Op::Open) return nullptr;
        KBase2* kbase = open(package);
        EXPECT_TRUE(kbase->isValid());
        kbase->didAuthenticate(KBase2::kActionOpen);
        // The unwritten record C makes the outcome visible: it is found after the reopen only if
        // the flush or the close reached the disk.
        if (op == Op::Flush || op == Op::Close) {
            titled(*kbase, "C", kbase->rootGroup());
            kbase->needsFlush();
        }
        return kbase;
    };

    for (const Operation& operation : operations) {
        for (const Kind& kind : kinds) {
            int count = 0;
            {
                freshPackage();
                // A first run without a fault, only to learn how many calls the operation makes.
                // The plan has to be active before prepare() opens the files, and the reset then
                // leaves the calls of that open out of the count.
                ScopedFaultPlan plan;
                KBase2* kbase = prepare(operation.op);
                plan->reset();
                EXPECT_TRUE(run(operation.op, kbase)) << operation.name;
                count = kind.operation ? plan->callCount(*kind.operation) : plan->callCount();
                kbase->closeAndInvalidateDatabase(false);
                KBase2TestAccess::forgetRegistry();
            }
            if (count == 0) continue; // this operation makes no such call
            // Spreads the failures over the whole operation instead of trying each call. With 20
            // calls the step is 3 and n takes 1, 4, 7 and so on to 19; below 12 calls every one is
            // tried.
            const int step = qMax(1, count / 6);
            for (int n = 1; n <= count; n += step) {
                SCOPED_TRACE(QStringLiteral("%1: %2 at call %3 of %4")
                                 .arg(operation.name, kind.name)
                                 .arg(n)
                                 .arg(count)
                                 .toStdString());
                freshPackage();
                bool answered = false;
                QVariant lastBackup;
                {
                    ScopedFaultPlan plan;
                    KBase2* kbase = prepare(operation.op);
                    // Read before the operation, to compare with the file afterwards. For the open
                    // it stays unset and is not used.
                    if (kbase) lastBackup = kbase->settings().value("LastBackup");
                    plan->reset();
                    if (kind.operation)
                        plan->failCall(*kind.operation, n, kind.fault);
                    else
                        plan->failCall(n, kind.fault);
                    answered = run(operation.op, kbase);
                    // An open that failed leaves a database that is not valid, and there is
                    // nothing to close.
                    if (kbase->isValid()) kbase->closeAndInvalidateDatabase(false);
                    KBase2TestAccess::forgetRegistry();
                }
                // Without the faults: opens (after a crash the lock file may
                // still name this process: "Continue").
                interaction.alerts.clear();
                interaction.answers = {1};
                KBase2* again = open(package);
                ASSERT_TRUE(again->isValid());
                EXPECT_EQ(again->initialErrors(), 0u);
                // After an ordinary fault the package must open without a question; only a crash
                // may leave a lock file that leads to one.
                if (kind.fault != FileFault::Crash) {
                    EXPECT_TRUE(interaction.alerts.empty());
                }
                const QStringList found = titles(*again);
                const bool writesC = operation.op == Op::Flush || operation.op == Op::Close;
                if (!writesC) {
                    EXPECT_EQ(found, committed);
                } else if (kind.fault == FileFault::Crash) {
                    // A crash may fall before or after the point where the change counts as
                    // written, so both states are right, but nothing between them is.
                    EXPECT_TRUE(found == committed || found == changed)
                        << found.join(',').toStdString();
                } else {
                    // The answer must match the disk: true only if C is there after the reopen,
                    // false only if the old state is intact.
                    EXPECT_EQ(found, answered ? changed : committed);
                }
                const QVariantMap settings =
                    platform::PropertyList::readFile(package + "/Settings.plist").toMap();
                // Marked closed only when everything reached the files.
                if (operation.op == Op::Close && found == committed) {
                    EXPECT_TRUE(settings.value("isOpen").toBool());
                }
                // Optimising makes a backup too, so both operations are held to the same rules for
                // the backup and its date.
                const bool backsUp = operation.op == Op::Backup || operation.op == Op::Optimize;
                if (backsUp && answered) {
                    EXPECT_TRUE(again->brain()->hasBackupInFolder("Backup"));
                } else if (backsUp && kind.fault != FileFault::Crash) {
                    // The date untouched: the next flush tries again.
                    EXPECT_EQ(settings.value("LastBackup"), lastBackup);
                }
                if (operation.op == Op::Backup) {
                    // The old copy kept, shifted only once the new one was made.
                    EXPECT_EQ(readFile(package + (answered ? "/Backup.0" : "/Backup") + "/marker"),
                              "old");
                }
                again->closeAndInvalidateDatabase(false);
                KBase2TestAccess::forgetRegistry();
            }
        }
    }
}

} // namespace
