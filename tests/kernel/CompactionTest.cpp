// The brain's maintenance: compaction of the net files when much of them is
// unused, renumbering of the record net's IDs, and backups that keep their
// generations. On a failing disk each answers NO and the package reopens
// with a state it committed.

#include "tests/kernel/StoreTestSupport.h"
#include "tests/support/TestSupport.h"

#include "platform/FaultPlan.h"

#include <QtCore/QFileInfo>

#include <optional>

using namespace kernel;
using namespace kerneltest;
using platform::FileFault;
using platform::FileOperation;
using platform::ScopedFaultPlan;

namespace {

// The graph with every node named by what it holds instead of its ID: the
// same before and after a renumbering.
QString shape(Brain& brain)
{
    // The label leaves out the ID on purpose. A record is named by its title and other nodes by up
    // to 40 characters of their string, with the net's index in front, so equal labels can stand
    // for different nodes.
    auto label = [](const Node* n) {
        QString name = n->hasString() ? n->string().left(40) : QString();
        if (auto* r = record(const_cast<Node*>(n))) name = r->title;
        return QStringLiteral("%1:%2").arg(n->net()->index()).arg(name);
    };
    QStringList lines;
    for (int i = 0; i < brain.numberOfNets(); ++i) {
        Net* net = brain.neuralNetAtIndex(i);
        // Type 0 is skipped. The walk along nextNeuron() has to check the net as well as null, so
        // that a node of another net ends it instead of being listed under this one.
        for (int t = 1; t < kNumberOfNodeTypes; ++t)
            for (Node* n = net->firstNeuronOfType(NodeType(t)); n && n->net() == net;
                 n = n->nextNeuron()) {
                QStringList parts{label(n), QString::number(t)};
                // Links are written in their stored order with their counts, so a renumbering that
                // swapped two links or lost a repeat would change the text.
                if (auto* tree = dynamic_cast<TreeNode*>(n))
                    for (const Synapse& s : tree->linkedNodes())
                        parts << "link " + label(s.neuron()) + "x" + QString::number(s.count());
                if (n->isTable())
                    for (Node* r : static_cast<Table*>(n)->rows())
                        parts << "row " + label(r);
                if (n->isRow())
                    for (const Synapse& s : n->parents())
                        parts << "parent " + label(s.neuron());
                lines << parts.join(' ');
            }
    }
    // The lines are not sorted: two shapes are equal only if the nodes also come in the same order
    // within their net and type.
    return lines.join('\n');
}

QList<quint32> recordNetIDs(Brain& brain)
{
    QList<quint32> ids;
    Net* net = brain.neuralNetAtIndex(0);
    for (int t = 1; t < kNumberOfNodeTypes; ++t)
        for (Node* n = net->firstNeuronOfType(NodeType(t)); n && n->net() == net;
             n = n->nextNeuron())
            ids << n->ID();
    // The walk goes type by type, so the IDs come out mixed. Sorted, they can be compared with a
    // run of consecutive numbers, and first() and last() are the lowest and the highest.
    std::sort(ids.begin(), ids.end());
    return ids;
}

class KernelCompaction : public zarotest::ScratchDirTest {
public:
    QString package() const { return path("Test.zrBase2"); }

protected:
    // Records in a group, each with a title atom, one with a long string of
    // the record net itself (stored apart, by ID), after many IDs that were
    // handed out and dropped.
    void buildSparse(Brain& brain, int holes = 6000)
    {
        // Rows without links are made and destroyed at once, which uses up IDs and leaves no
        // nodes. By default 6000 go before the first record, so the IDs that stay in use start
        // high.
        Net* records = brain.neuralNetAtIndex(0);
        for (int i = 0; i < holes; ++i)
            static_cast<TreeNode*>(records->createRow(QList<Node*>{}))->destroyRow();
        TestRecord* group = makeGroup(brain, "G");
        for (int i = 0; i < 5; ++i) {
            TestRecord* r = makeRecord(brain, QStringLiteral("record %1").arg(i));
            brain.neuralNetAtIndex(1)
                ->createNeuronWithString(QStringLiteral("title %1").arg(i))
                ->connectChildToContainer(r);
            childTable(group)->addRow(r);
            if (i == 2) {
                records->createNeuronWithString(QString(2000, QLatin1Char('a' + i)))
                    ->connectChildToContainer(r);
                // Record 2 is already a row of the group from the call above the if. The second
                // addRow gives the table the same row twice, and a renumbering has to carry over
                // both places.
                childTable(group)->addRow(r); // a replicant
            }
            // Fifty more dropped rows after each record spread the gaps between the live nodes.
            // Closing them takes a new number per node; moving all IDs down by one amount would
            // not do.
            for (int k = 0; k < 50; ++k)
                static_cast<TreeNode*>(records->createRow(QList<Node*>{}))->destroyRow();
        }
    }

    // Much unused space: long texts written, then dropped with their records.
    void buildHollow(Brain& brain)
    {
        QList<TreeNode*> doomed;
        for (int i = 0; i < 300; ++i) {
            TestRecord* r = makeRecord(brain, QStringLiteral("doomed %1").arg(i));
            // The character differs for each i, so the 300 texts are all different and none can
            // share an atom with another. Together they are 1.2 million UTF-16 units, far more
            // than the rest of the package holds.
            brain.neuralNetAtIndex(4)
                ->createNeuronWithString(QString(4000, QChar(0x4e00 + i)))
                ->connectChildToContainer(r);
            doomed << r;
        }
        makeRecord(brain, "keeper");
        // The texts must reach the files before their records are destroyed. Without this flush
        // they would be dropped in memory and leave no unused space behind; the second flush
        // writes the removal.
        ASSERT_TRUE(brain.flushContents());
        for (TreeNode* r : doomed)
            r->destroyRow();
        ASSERT_TRUE(brain.flushContents());
    }

    // What a reopen finds: the snapshot, or the reason there is none.
    QString reopened()
    {
        // A failed open comes back as text, not as an assertion, so a caller that compares it with
        // a snapshot gets the reason printed in the mismatch.
        int error = -1;
        auto brain = openBrain(package(), &error);
        if (!brain) return QStringLiteral("no brain, error %1").arg(error);
        if (brain->initialErrors() || brain->readOnly())
            return QStringLiteral("errors %1, read-only %2")
                .arg(brain->initialErrors())
                .arg(brain->readOnly());
        return snapshot(*brain);
    }
};

TEST_F(KernelCompaction, CompactsOnlyAboveTheThreshold)
{
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    buildHollow(*brain);
    const double before = brain->orphanedSpace();
    // The test depends on this: the second call below passes 0.5 as its threshold and has to find
    // more unused space than that.
    ASSERT_GT(before, 0.5);
    // Files are numbered from 1 and nets from 0, so file 5 belongs to the net at index 4, where
    // buildHollow puts its long texts.
    const qint64 size = QFileInfo(netFile(package(), 5)).size();
    const QString state = snapshot(*brain);

    // 1.0 is never passed: nothing happens, and that is no failure.
    quint32 errors = 99;
    EXPECT_TRUE(brain->compressContentsOnlyIfNecessary({}, 1.0, &errors));
    // The variable starts at 99, so a zero here shows that the call set it even though it had
    // nothing to do.
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(QFileInfo(netFile(package(), 5)).size(), size);
    EXPECT_DOUBLE_EQ(brain->orphanedSpace(), before);

    EXPECT_TRUE(brain->compressContentsOnlyIfNecessary({}, 0.5, &errors));
    EXPECT_EQ(errors, 0u);
    EXPECT_LT(brain->orphanedSpace(), 0.05);
    EXPECT_LT(QFileInfo(netFile(package(), 5)).size(), size / 4);
    // Compaction may move data about in the files, but what the brain holds has to read exactly as
    // before.
    EXPECT_EQ(snapshot(*brain), state);
    // The brain goes on writing into the compacted files.
    makeRecord(*brain, "after");
    ASSERT_TRUE(brain->flushContents());
    const QString later = snapshot(*brain);
    // The brain is closed before reopened() opens the same package, so the comparison is with what
    // the files hold and not with a second open beside a live writer.
    brain.reset();
    EXPECT_EQ(reopened(), later);
}

TEST_F(KernelCompaction, RefusedWhereNothingMayBeWritten)
{
    {
        auto brain = openBrain(package());
        buildHollow(*brain);
    }
    struct Case {
        const char* name;
        bool readOnly;
        bool closed;
    };
    for (const Case& c : {Case{"read-only", true, false}, Case{"closed", false, true}}) {
        SCOPED_TRACE(c.name);
        Brain::OpenOptions options = programOptions();
        options.readOnly = c.readOnly;
        auto brain = openBrain(package(), nullptr, options);
        ASSERT_TRUE(brain);
        if (c.closed) brain->closeFiles();
        // Taken after the open and the close, so that only changes made by the three calls below
        // can show up in the comparison.
        const QStringList files = fingerprint(package());
        EXPECT_FALSE(brain->compressContentsAndUpdate({}));
        // With a threshold of 0.0 the hollow package has more than enough unused space. The NO
        // therefore comes from the brain being read-only or closed, not from a lack of need.
        EXPECT_FALSE(brain->compressContentsOnlyIfNecessary({}, 0.0));
        EXPECT_FALSE(brain->shouldOptimizeIDs());
        EXPECT_EQ(fingerprint(package()), files);
    }
}

TEST_F(KernelCompaction, RenumberingKeepsTheGraphAndItsOrder)
{
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    buildSparse(*brain);
    // A short string in the record net, beside the long one from buildSparse that is stored apart,
    // so both ways of keeping a string go through the renumbering.
    brain->neuralNetAtIndex(0)
        ->createNeuronWithString(QStringLiteral("short"))
        ->connectChildToContainer(makeRecord(*brain, "holder"));
    ASSERT_TRUE(brain->flushContents());
    EXPECT_TRUE(brain->shouldOptimizeIDs());
    const QString before = shape(*brain);
    const QList<quint32> oldIDs = recordNetIDs(*brain);
    Net* records = brain->neuralNetAtIndex(0);
    // The pointers are kept, not just the IDs: renumbering has to change the numbers of the live
    // nodes in place, and these two must still be the same objects afterwards.
    Node* first = records->nodeWithID(oldIDs.first());
    Node* last = records->nodeWithID(oldIDs.last());
    // The same text buildSparse gave record 2: 'a' + 2 is 'c', 2000 times. Asking for it again
    // therefore has to return the atom that exists.
    const QString longString(2000, QLatin1Char('c'));
    Node* longAtom = records->createNeuronWithString(longString);
    ASSERT_TRUE(longAtom);
    Node* shortAtom = records->createNeuronWithString(QStringLiteral("short"));
    ASSERT_TRUE(shortAtom);

    Brain::CompressOptions options;
    options.optimizeIDs = true;
    ASSERT_TRUE(brain->compressContentsAndUpdate(options));
    const QList<quint32> ids = recordNetIDs(*brain);
    // oldIDs was read before the two strings were looked up, so this also fails if either lookup
    // made a new node.
    ASSERT_EQ(ids.size(), oldIDs.size());
    for (qsizetype i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], kFirstID + quint32(i));
    // The same nodes, in the same order, found by their new IDs.
    EXPECT_EQ(records->nodeWithID(kFirstID), first);
    EXPECT_EQ(records->nodeWithID(kFirstID + quint32(ids.size()) - 1), last);
    // The highest old ID lies beyond the 6000 dropped ones, far past the new dense range, so
    // nothing may answer to it any more.
    EXPECT_EQ(records->nodeWithID(oldIDs.last()), nullptr);
    EXPECT_EQ(shape(*brain), before);
    EXPECT_FALSE(brain->shouldOptimizeIDs());
    // The call writes the new IDs itself. Changes still pending here would mean that memory and
    // files disagree until the next flush.
    EXPECT_FALSE(brain->hasChanges());
    EXPECT_EQ(brain->verifyDendriformPools(true), 0u);
    // The atoms of the record net are still found by their strings under
    // their new IDs: no second atom for a string.
    EXPECT_EQ(records->createNeuronWithString(longString), longAtom);
    EXPECT_EQ(records->createNeuronWithString(QStringLiteral("short")), shortAtom);
    EXPECT_FALSE(brain->hasChanges());

    // New nodes go on after the renumbered ones; the files hold all of it,
    // the long string of the record net included.
    TestRecord* added = makeRecord(*brain, "added");
    // The counter for new IDs has to come down with the renumbering. Had it stayed where it was,
    // the new record would get an ID above 6000, while the renumbered nodes end far lower; the
    // margin of 1000 leaves room for a gap.
    EXPECT_GT(added->ID(), ids.last());
    EXPECT_LT(added->ID(), ids.last() + 1000);
    ASSERT_TRUE(brain->flushContents());
    const QString state = snapshot(*brain);
    const QString graph = shape(*brain);
    brain.reset();
    EXPECT_EQ(reopened(), state);
    auto again = openBrain(package());
    EXPECT_EQ(shape(*again), graph);
    // The long string is the one payload of the record net, stored under its node's ID. Two rows
    // would mean that the one under the old ID was left behind, none that it was lost.
    EXPECT_EQ(sqlValue(netFile(package(), 1), "SELECT count(*) FROM payload"), 1);
}

TEST_F(KernelCompaction, FailingDiskLeavesACommittedState)
{
    // The sparse package is built once and copied for each run, so that all runs start from the
    // same files and call n falls at the same place as in the run that counted the calls.
    const QString templatePackage = path("Template.zrBase2");
    {
        auto brain = openBrain(templatePackage);
        buildSparse(*brain);
        ASSERT_TRUE(brain->flushContents());
    }
    auto freshPackage = [&] {
        QDir(package()).removeRecursively();
        ASSERT_TRUE(copyFolder(templatePackage, package()));
        QFile::remove(package() + "/Zaro.lock");
    };
    Brain::CompressOptions options;
    options.optimizeIDs = true;
    options.backup = true;
    options.numberOfBackups = 2;
    options.inFolder = "Backup";

    // The two states a reopen may find: before, and after the renumbering.
    QString before, renumbered;
    int calls = 0;
    {
        freshPackage();
        // A run with no failure planned, to count the file calls and record both states. The plan
        // has to be there before the open, and its reset after the snapshot leaves only the
        // compaction's own calls in the count.
        ScopedFaultPlan plan;
        auto brain = openBrain(package());
        before = snapshot(*brain);
        plan->reset();
        ASSERT_TRUE(brain->compressContentsAndUpdate(options));
        calls = plan->callCount();
        renumbered = snapshot(*brain);
    }
    // If the two states were equal, the checks below could not tell a finished renumbering from
    // one that was undone.
    ASSERT_NE(before, renumbered);
    ASSERT_GT(calls, 0);

    const struct {
        const char* name;
        std::optional<FileOperation> operation;
        FileFault fault;
    } kinds[] = {
        {"write out of space", FileOperation::Write, FileFault::NoSpace},
        {"sync I/O error", FileOperation::Sync, FileFault::IOError},
        {"lock fails", FileOperation::Lock, FileFault::IOError},
        {"open fails", FileOperation::Open, FileFault::IOError},
        {"crash", std::nullopt, FileFault::Crash},
    };
    for (const auto& kind : kinds) {
        int count = calls;
        // A failure of one operation is placed by counting calls of that operation alone, so its
        // number comes from a run of its own. The crash counts calls of any kind and uses the
        // total from above.
        if (kind.operation) {
            freshPackage();
            ScopedFaultPlan plan;
            auto brain = openBrain(package());
            plan->reset();
            brain->compressContentsAndUpdate(options);
            count = plan->callCount(*kind.operation);
        }
        // About ten places are tried per kind, spread over the whole run. With 57 calls the step
        // is 5 and n goes 1, 6, ... 56, twelve runs; with fewer than 20 the step is 1 and no call
        // is left out.
        const int step = qMax(1, count / 10);
        for (int n = 1; n <= count; n += step) {
            SCOPED_TRACE(QStringLiteral("%1 at call %2 of %3")
                             .arg(kind.name)
                             .arg(n)
                             .arg(count)
                             .toStdString());
            freshPackage();
            bool done = false;
            QString inMemory;
            {
                // The inner scope ends the brain first and then the plan, in reverse order of
                // declaration, so reopened() below runs on a disk that works.
                ScopedFaultPlan plan;
                auto brain = openBrain(package());
                ASSERT_TRUE(brain);
                // The open has made calls of its own. Counting starts again here, so that n means
                // the nth call of the compaction.
                plan->reset();
                if (kind.operation)
                    plan->failCall(*kind.operation, n, kind.fault);
                else
                    plan->failCall(n, kind.fault);
                quint32 errors = 0;
                done = brain->compressContentsAndUpdate(options, &errors);
                // Guards the test itself: if the failure did not fire, the run would pass without
                // having tried anything.
                EXPECT_TRUE(plan->hasFired());
                if (done) {
                    EXPECT_EQ(errors, 0u);
                }
                // After a crash the process would be gone: only the files count.
                if (kind.fault != FileFault::Crash) {
                    // Either state will do in memory, since the failure may come before or after
                    // the commit, but a mixture of the two will not, and nothing may be left
                    // waiting to be written.
                    inMemory = snapshot(*brain);
                    EXPECT_TRUE(inMemory == before || inMemory == renumbered);
                    EXPECT_FALSE(brain->hasChanges());
                }
            }
            const QString found = reopened();
            if (kind.fault == FileFault::Crash) {
                EXPECT_TRUE(found == before || found == renumbered)
                    << found.left(200).toStdString();
            } else {
                // What the brain believes is what the files hold.
                EXPECT_EQ(found, inMemory);
            }
            // YES is a promise about the files, whatever the failure was, even a crash: the
            // reopened package must hold the new IDs.
            if (done) {
                EXPECT_EQ(found, renumbered);
            }
        }
    }
}

TEST_F(KernelCompaction, BackupKeepsItsGenerationsUntilTheNewCopyIsComplete)
{
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    makeRecord(*brain, "one");
    ASSERT_TRUE(brain->flushContents());
    // Writes the folder's own name into a file inside it. When the folders are renamed later, the
    // marker still tells where each one came from.
    auto mark = [&](const QString& folder) {
        QDir().mkpath(package() + "/" + folder);
        QFile f(package() + "/" + folder + "/marker");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(folder.toUtf8());
    };
    auto marker = [&](const QString& folder) {
        return QString::fromUtf8(readAll(package() + "/" + folder + "/marker"));
    };
    using Markers = std::optional<QString>; // nullopt: the folder is gone
    struct Case {
        const char* name;
        int keep;
        bool fails;
        Markers after[4]; // the markers of Backup, Backup.0, Backup.1, Backup.2
    };
    // With three kept, each generation moves one place on and the oldest drops out: what was
    // Backup ends as Backup.0, and Backup.0 as Backup.1. With one kept, the older two are removed.
    // With none kept, only Backup is replaced and the numbered folders stay as they were. A failed
    // copy moves nothing.
    const Case cases[] = {
        {"three kept", 3, false, {"", "Backup", "Backup.0", "Backup.1"}},
        {"one kept", 1, false, {"", "Backup", std::nullopt, std::nullopt}},
        {"none kept", 0, false, {"", "Backup.0", "Backup.1", "Backup.2"}},
        {"copy fails", 3, true, {"Backup", "Backup.0", "Backup.1", "Backup.2"}},
    };
    const QStringList folders{"Backup", "Backup.0", "Backup.1", "Backup.2"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& folder : folders) {
            // Each case starts from the same four marked folders, whatever the case before it
            // moved or removed.
            QDir(package() + "/" + folder).removeRecursively();
            mark(folder);
        }
        std::optional<ScopedFaultPlan> plan;
        if (c.fails) {
            // The brain's files go through the failing layer only when a
            // plan is active at the open.
            brain.reset();
            plan.emplace();
            brain = openBrain(package());
            (*plan)->reset();
            (*plan)->failCall(FileOperation::Write, 2, FileFault::NoSpace);
        }
        EXPECT_EQ(brain->backupCopy(true, "Backup", c.keep), !c.fails);
        for (int i = 0; i < folders.size(); ++i) {
            SCOPED_TRACE(folders[i].toStdString());
            const bool exists = QFileInfo::exists(package() + "/" + folders[i]);
            EXPECT_EQ(exists, c.after[i].has_value());
            if (exists && c.after[i]) {
                EXPECT_EQ(marker(folders[i]), *c.after[i]);
            }
        }
        // After a failed copy the folder Backup is still there but holds just the marker, so it
        // must not count as a backup.
        EXPECT_EQ(brain->hasBackupInFolder("Backup"), !c.fails);
        EXPECT_FALSE(QFileInfo::exists(package() + "/Backup.new"));
        // A folder name that leads out of the package is refused. From inside the package,
        // "../Outside" is the path checked on the next line.
        EXPECT_FALSE(brain->backupCopy(false, "../Outside", c.keep));
        EXPECT_FALSE(QFileInfo::exists(path("Outside")));
        EXPECT_FALSE(QFileInfo::exists(package() + "/Backup.old"));
        if (plan) {
            // The brain was opened under the plan, so it is closed before the plan goes, and
            // opened again without one.
            brain.reset();
            plan.reset();
            brain = openBrain(package());
        }
    }
}

} // namespace
