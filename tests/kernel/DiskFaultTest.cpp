// The store on a failing disk: every write, sync, truncation, lock and
// removal of the kernel's SQLite files can be made to fail (a full disk, an
// I/O error, a short write) or to "crash" the process. After each fault the
// failing call answers NO with a log line, and the package reopens with its
// last committed state.

#include "tests/kernel/StoreTestSupport.h"
#include "tests/support/TestSupport.h"

#include "platform/FaultPlan.h"

#include <QtCore/QFileInfo>

#include <functional>

using namespace kernel;
using namespace kerneltest;
using platform::FaultPlan;
using platform::FileFault;
using platform::FileOperation;
using platform::ScopedFaultPlan;

namespace {

class KernelDiskFault : public zarotest::ScratchDirTest {
public:
    QString package() const { return path("Test.zrBase2"); }
    QString templatePackage() const { return path("Template.zrBase2"); }

protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        auto brain = openBrain(templatePackage());
        ASSERT_TRUE(brain);
        TestRecord* group = makeGroup(*brain, "G");
        for (int i = 0; i < 4; ++i) {
            TestRecord* r = makeRecord(*brain, QStringLiteral("old %1").arg(i));
            brain->neuralNetAtIndex(1)
                ->createNeuronWithString(QStringLiteral("old title %1").arg(i))
                ->connectChildToContainer(r);
            childTable(group)->addRow(r);
        }
        ASSERT_TRUE(brain->flushContents());
        m_committed = snapshot(*brain);
    }

    // A fresh copy of the committed package.
    void freshPackage()
    {
        QDir(package()).removeRecursively();
        ASSERT_TRUE(copyFolder(templatePackage(), package()));
        QFile::remove(package() + "/Zaro.lock");
    }

    // Changes in several nets: a commit of several files.
    static void change(Brain& brain)
    {
        Net* records = brain.neuralNetAtIndex(0);
        TestRecord* group = nullptr;
        for (Node* n = records->firstNeuronOfType(RowType); n; n = n->nextNeuron())
            if (record(n)->title == QLatin1String("G")) group = record(n);
        for (int i = 0; i < 3; ++i) {
            TestRecord* r = makeRecord(brain, QStringLiteral("new %1").arg(i));
            brain.neuralNetAtIndex(1)
                ->createNeuronWithString(QStringLiteral("new title %1").arg(i))
                ->connectChildToContainer(r);
            childTable(group)->addRow(r);
        }
        brain.neuralNetAtIndex(4)
            ->createNeuronWithString(QString(900, QLatin1Char('z')))
            ->connectChildToContainer(group);
        group->title = "G changed";
        group->needsFlush();
    }

    QString reopened()
    {
        int error = -1;
        auto brain = openBrain(package(), &error);
        if (!brain) return QStringLiteral("no brain, error %1").arg(error);
        if (brain->initialErrors() || brain->readOnly())
            return QStringLiteral("errors %1, read-only %2")
                .arg(brain->initialErrors())
                .arg(brain->readOnly());
        return snapshot(*brain);
    }

    QString m_committed;
};

struct FaultKind {
    const char* name;
    std::optional<FileOperation> operation; // none: any call
    FileFault fault;
};

const FaultKind kFaults[] = {
    {"write out of space", FileOperation::Write, FileFault::NoSpace},
    {"short write", FileOperation::Write, FileFault::ShortWrite},
    {"sync I/O error", FileOperation::Sync, FileFault::IOError},
    {"open fails", FileOperation::Open, FileFault::IOError},
    {"truncate fails", FileOperation::Truncate, FileFault::IOError},
    {"remove fails", FileOperation::Remove, FileFault::IOError},
    {"lock fails", FileOperation::Lock, FileFault::IOError},
    {"crash", std::nullopt, FileFault::Crash},
};

int countOf(FaultPlan& plan, const FaultKind& kind)
{
    return kind.operation ? plan.callCount(*kind.operation) : plan.callCount();
}

void arm(FaultPlan& plan, const FaultKind& kind, int n)
{
    if (kind.operation)
        plan.failCall(*kind.operation, n, kind.fault);
    else
        plan.failCall(n, kind.fault);
}

// Calls spread over count, at most about most of them, the last included.
std::vector<int> callsToFail(int count, int most)
{
    std::vector<int> out;
    const int step = qMax(1, count / most);
    for (int n = 1; n <= count; n += step)
        out.push_back(n);
    if (count && out.back() != count) out.push_back(count);
    return out;
}

TEST_F(KernelDiskFault, AFlushFailsWholeOrCommitsWhole)
{
    QString changed;
    {
        freshPackage();
        auto brain = openBrain(package());
        ASSERT_TRUE(brain);
        change(*brain);
        ASSERT_TRUE(brain->flushContents());
        changed = snapshot(*brain);
    }
    for (const FaultKind& kind : kFaults) {
        // How many calls of the kind one flush makes. The store's files go
        // through the failing layer when a plan is active at the open.
        freshPackage();
        int count = 0;
        {
            ScopedFaultPlan plan;
            auto brain = openBrain(package());
            change(*brain);
            plan->reset();
            ASSERT_TRUE(brain->flushContents());
            count = countOf(plan.plan(), kind);
            EXPECT_GT(plan->callCount(FileOperation::Write), 0);
            EXPECT_GT(plan->callCount(FileOperation::Sync), 0);
        }
        for (int n : callsToFail(count, 24)) {
            SCOPED_TRACE(QStringLiteral("%1 at call %2 of %3")
                             .arg(kind.name)
                             .arg(n)
                             .arg(count)
                             .toStdString());
            freshPackage();
            bool written = false;
            zarotest::LogCapture log;
            {
                ScopedFaultPlan plan; // outlives the brain: a crash stays one
                auto brain = openBrain(package());
                ASSERT_TRUE(brain);
                change(*brain);
                plan->reset();
                arm(plan.plan(), kind, n);
                written = brain->flushContents();
                EXPECT_TRUE(plan->hasFired());
                if (!written) {
                    EXPECT_TRUE(log.contains("nothing was written"));
                }
                if (!written && kind.fault != FileFault::Crash) {
                    // Every change is still marked: with the disk well
                    // again the next flush writes them all.
                    plan->reset();
                    written = brain->flushContents();
                    EXPECT_TRUE(written);
                }
            }
            EXPECT_EQ(reopened(), written ? changed : m_committed);
        }
    }
}

TEST_F(KernelDiskFault, AFolderSyncAfterTheCommitPointFailing)
{
    freshPackage();
    int syncs = 0;
    {
        ScopedFaultPlan plan;
        auto brain = openBrain(package());
        change(*brain);
        plan->reset();
        ASSERT_TRUE(brain->flushContents());
        syncs = plan->callCount(FileOperation::Sync);
    }
    freshPackage();
    QString changed;
    zarotest::LogCapture log;
    {
        ScopedFaultPlan plan;
        auto brain = openBrain(package());
        change(*brain);
        plan->reset();
        plan->failCall(FileOperation::Sync, syncs, FileFault::IOError); // the folder's
        EXPECT_TRUE(brain->flushContents());
        EXPECT_TRUE(plan->hasFired());
        EXPECT_TRUE(log.contains("not yet durable"));
        EXPECT_FALSE(log.contains("nothing was written"));
        EXPECT_FALSE(brain->hasChanges());
        makeRecord(*brain, "after");
        EXPECT_TRUE(brain->flushContents());
        changed = snapshot(*brain);
    }
    EXPECT_EQ(reopened(), changed);
}

TEST_F(KernelDiskFault, ALockFileThatCannotTakeItsLineOnAFullDisk)
{
    struct Case {
        const char* name;
        FileOperation operation;
        FileFault fault;
        bool opens; // read-only; else error 2
    };
    const Case cases[] = {
        {"no space to write", FileOperation::Write, FileFault::NoSpace, true},
        {"short write", FileOperation::Write, FileFault::ShortWrite, true},
        {"no space to truncate", FileOperation::Truncate, FileFault::NoSpace, true},
        {"I/O error", FileOperation::Write, FileFault::IOError, false},
    };
    for (const Case& c : cases) {
        freshPackage();
        zarotest::LogCapture log;
        {
            ScopedFaultPlan plan;
            plan->failCall(c.operation, 1, c.fault); // the lock file's is the first
            int error = -1;
            auto brain = openBrain(package(), &error);
            EXPECT_EQ(bool(brain), c.opens) << c.name;
            EXPECT_EQ(error, c.opens ? NoError : CannotCreateError) << c.name;
            if (brain) {
                EXPECT_TRUE(brain->readOnly()) << c.name;
                EXPECT_TRUE(log.contains("is full")) << c.name;
                EXPECT_EQ(snapshot(*brain), m_committed) << c.name;
                makeRecord(*brain, "not stored");
                EXPECT_FALSE(brain->flushContents()) << c.name;
                // It holds no lock: a writer may open meanwhile.
                auto writer = openBrain(package(), &error);
                EXPECT_TRUE(writer) << c.name;
            }
        }
        EXPECT_EQ(reopened(), m_committed) << c.name;
    }
}

TEST_F(KernelDiskFault, AReadOnlyOpenOfAPackageLeftInMidCommit)
{
    struct Case {
        const char* name;
        bool severalFiles;
    };
    for (const Case& c : {Case{"several files", true}, Case{"one file", false}}) {
        freshPackage();
        {
            ScopedFaultPlan plan; // outlives the brain: it dies at the commit point
            auto brain = openBrain(package());
            if (c.severalFiles) {
                change(*brain);
            } else {
                auto* first = record(brain->neuralNetAtIndex(0)->firstNeuronOfType(RowType));
                first->title = "changed";
                first->needsFlush();
            }
            plan->reset();
            plan->failCall(FileOperation::Remove, 1, FileFault::Crash);
            EXPECT_FALSE(brain->flushContents()) << c.name;
        }
        ASSERT_TRUE(QFileInfo::exists(netFile(package(), 1) + "-journal")) << c.name;
        const QStringList files = fingerprint(package());
        zarotest::LogCapture log;
        {
            auto args = programOptions();
            args.readOnly = true;
            int error = -1;
            auto brain = openBrain(package(), &error, args);
            ASSERT_TRUE(brain) << c.name << " error " << error;
            EXPECT_EQ(error, NoError) << c.name;
            EXPECT_TRUE(brain->readOnly()) << c.name;
            EXPECT_EQ(brain->initialErrors(), 0u) << c.name;
            EXPECT_EQ(snapshot(*brain), m_committed) << c.name;
            EXPECT_TRUE(log.contains("middle of a write")) << c.name;
            EXPECT_FALSE(brain->flushContents()) << c.name;
            EXPECT_TRUE(brain->backupCopy(false, path("Copy"))) << c.name;
        }
        EXPECT_EQ(fingerprint(package()), files) << c.name;
        EXPECT_EQ(reopened(), m_committed) << c.name; // a writer rolls it back
    }
}

// Opening a new package and opening with a backup copy, and a backup copy
// of an open brain, each under every kind of fault.
struct OpenCase {
    const char* name;
    // Runs the call under test; answers whether it succeeded.
    std::function<bool(KernelDiskFault&)> run;
    bool createsPackage;
};

TEST_F(KernelDiskFault, OpenAndBackupFailCleanly)
{
    const OpenCase cases[] = {
        {"open of a new package",
         [](KernelDiskFault& t) {
             QDir(t.package()).removeRecursively();
             int error = -1;
             auto brain = openBrain(t.package(), &error);
             return brain && error == NoError;
         },
         true},
        {"open with a backup",
         [](KernelDiskFault& t) {
             auto args = programOptions();
             args.backup = true;
             auto brain = openBrain(t.package(), nullptr, args);
             return brain && brain->madeBackup();
         },
         false},
        {"backup copy",
         [](KernelDiskFault& t) {
             FaultPlan* plan = FaultPlan::active();
             FaultPlan::setActive(nullptr);
             auto brain = openBrain(t.package());
             FaultPlan::setActive(plan);
             return brain && brain->backupCopy(false, "Copy");
         },
         false},
    };
    for (const OpenCase& c : cases) {
        for (const FaultKind& kind : kFaults) {
            freshPackage();
            int count = 0;
            {
                ScopedFaultPlan plan;
                ASSERT_TRUE(c.run(*this)) << c.name;
                count = countOf(plan.plan(), kind);
                EXPECT_GT(plan->callCount(FileOperation::Write), 0) << c.name;
            }
            for (int n : callsToFail(count, 8)) {
                SCOPED_TRACE(QStringLiteral("%1: %2 at call %3 of %4")
                                 .arg(c.name, kind.name)
                                 .arg(n)
                                 .arg(count)
                                 .toStdString());
                freshPackage();
                bool answer = false;
                zarotest::LogCapture log;
                {
                    ScopedFaultPlan plan;
                    arm(plan.plan(), kind, n);
                    answer = c.run(*this);
                    EXPECT_TRUE(plan->hasFired());
                }
                if (!answer) {
                    EXPECT_TRUE(log.contains("Kernel:"));
                }
                // No half-made copy is left to be taken for a backup.
                for (const QString& folder : {QStringLiteral("Copy"), QStringLiteral("Backup")}) {
                    const QString dir = package() + '/' + folder;
                    EXPECT_TRUE(QDir(dir).entryList({"*.part"}, QDir::Files).isEmpty())
                        << folder.toStdString();
                }
                const QString state = reopened();
                if (c.createsPackage) {
                    auto empty = openBrain(package());
                    ASSERT_TRUE(empty);
                    EXPECT_EQ(empty->initialErrors(), 0u);
                    EXPECT_EQ(empty->numberOfAtomicsOfType(RowType), 0u);
                } else {
                    EXPECT_EQ(state, m_committed);
                }
            }
        }
    }
}

} // namespace
