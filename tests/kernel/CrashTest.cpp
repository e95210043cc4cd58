// Killing a writer at random moments: after each kill the package opens and
// holds exactly the last state whose flush answered YES (or the one after it,
// when the kill fell between the commit and the report of it).
//
// The writer is this test program itself, run with a filter that selects
// KernelCrashChild and the package path in ZARO_KERNEL_CRASH_PACKAGE; without
// that variable the child test skips.

#include "tests/kernel/StoreTestSupport.h"
#include "tests/support/TestSupport.h"

#include "frameworks/kernel/Store.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>

#include <cstdio>
#include <map>

using namespace kernel;
using namespace kerneltest;

namespace {

const char* const kPackageVariable = "ZARO_KERNEL_CRASH_PACKAGE";
const char* const kPauseVariable = "ZARO_KERNEL_CRASH_PAUSE_MS";

// What generation k adds to the database: record r<k> (number k, a title
// atom, a row of group G); every third generation destroys r<k-2>; every fifth
// links a blob of k bytes to r<k>. The record "gen" holds k.
struct Expected {
    std::map<quint32, bool> present; // record number -> has a blob
    QList<quint32> rows;             // G's rows, by number
};

Expected expectedAt(quint32 generation)
{
    Expected e;
    for (quint32 k = 1; k <= generation; ++k) {
        e.present[k] = k % 5 == 0;
        e.rows.append(k);
        if (k % 3 == 0 && k > 2) {
            e.present.erase(k - 2);
            e.rows.removeAll(k - 2);
        }
    }
    return e;
}

TestRecord* findRecord(Brain& brain, const QString& title)
{
    for (Node* n = brain.firstNeuronOfType(RowType); n; n = n->nextNeuron())
        if (record(n) && record(n)->title == title) return record(n);
    return nullptr;
}

TEST(KernelCrashChild, BuildsAndFlushesUntilKilled)
{
    const QString package = QString::fromLocal8Bit(qgetenv(kPackageVariable));
    if (package.isEmpty()) GTEST_SKIP() << "runs only as the writer of KernelCrash";
    auto args = programOptions();
    args.override = true; // the last writer was killed
    auto brain = openBrain(package, nullptr, args);
    ASSERT_TRUE(brain);
    ASSERT_FALSE(brain->readOnly());
    Net* records = brain->neuralNetAtIndex(0);
    TestRecord* group = findRecord(*brain, "G");
    TestRecord* gen = findRecord(*brain, "gen");
    if (!group) {
        group = makeGroup(*brain, "G");
        gen = makeRecord(*brain, "gen");
    }
    ASSERT_TRUE(group && gen);
    Table* table = childTable(group);
    // A pause between flushes, as a program's writer makes (none: flat out).
    const unsigned long pause = qEnvironmentVariableIntValue(kPauseVariable);
    std::printf("ready %u\n", gen->number);
    std::fflush(stdout);
    for (quint32 k = gen->number + 1;; ++k) {
        TestRecord* r = makeRecord(*brain, QStringLiteral("r%1").arg(k));
        r->number = k;
        brain->neuralNetAtIndex(1)
            ->createNeuronWithString(QStringLiteral("title %1").arg(k))
            ->connectChildToContainer(r);
        table->addRow(r);
        if (k % 3 == 0 && k > 2)
            if (TestRecord* old = findRecord(*brain, QStringLiteral("r%1").arg(k - 2)))
                old->destroyRow();
        if (k % 5 == 0)
            brain->neuralNetAtIndex(8)
                ->createNeuronWithData(QByteArray(int(k), char(k)))
                ->connectChildToContainer(r);
        gen->number = k;
        gen->needsFlush();
        ASSERT_TRUE(brain->flushContents());
        std::printf("flushed %u\n", k);
        std::fflush(stdout);
        if (pause) QThread::msleep(pause);
        Q_UNUSED(records);
    }
}

class KernelCrash : public zarotest::ScratchDirTest {
protected:
    // Read-only opens, over and over, of a package a writer keeps flushing.
    void openWhileWriting();

    // Starts the writer on package; waits for it to be ready.
    void startWriter(QProcess& child, const QString& package, int pauseMs = 0)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kPackageVariable), package);
        env.insert(QString::fromLatin1(kPauseVariable), QString::number(pauseMs));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=KernelCrashChild.*")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        while (!out.contains("ready") && child.waitForReadyRead(10000))
            out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains("ready")) << child.readAllStandardError().toStdString();
    }
};

// What a brain holds is one committed generation: the records and G's rows
// of generation "gen", each record linking its own title (another net).
void expectOneGeneration(Brain& brain, const char* when)
{
    quint32 parents = 0, childs = 0, connections = 0;
    brain.failedInitOfParents(&parents, &childs, &connections);
    ASSERT_EQ(brain.initialErrors() + parents, 0u) << when;
    TestRecord* gen = findRecord(brain, "gen");
    TestRecord* group = findRecord(brain, "G");
    if (!gen) { // killed before its first flush
        ASSERT_EQ(brain.numberOfAtomicsOfType(RowType), 0u) << when;
        return;
    }
    ASSERT_TRUE(group) << when;
    const Expected e = expectedAt(gen->number);
    QList<quint32> rows;
    for (Node* row : childTable(group)->rows())
        rows.append(record(row)->number);
    ASSERT_EQ(rows, e.rows) << when;
    for (Node* n = brain.firstNeuronOfType(RowType); n; n = n->nextNeuron()) {
        TestRecord* r = record(n);
        if (!r->title.startsWith('r')) continue;
        ASSERT_TRUE(e.present.count(r->number)) << when << " record " << r->number;
        ASSERT_GE(r->numberOfLinks(), 1) << when;
        ASSERT_EQ(r->linkAt(0).neuron()->string(), QStringLiteral("title %1").arg(r->number))
            << when;
    }
}

void KernelCrash::openWhileWriting()
{
    const QString package = path("Shared.zrBase2");
    QProcess child;
    startWriter(child, package, 20); // a flush every 20 ms or so
    auto args = programOptions();
    args.readOnly = true;
    std::vector<std::unique_ptr<Brain>> readers;
    for (int round = 0; round < 30; ++round) {
        QThread::msleep(5);
        int error = -1;
        auto brain = openBrain(package, &error, args);
        ASSERT_TRUE(brain) << "round " << round << " error " << error;
        ASSERT_EQ(error, NoError);
        ASSERT_TRUE(brain->readOnly());
        expectOneGeneration(*brain, "while writing");
        if (round % 10 == 0) readers.push_back(std::move(brain));
    }
    // Blobs paged in later may be gone by now; never another's bytes.
    zarotest::LogCapture log;
    for (auto& brain : readers)
        for (Node* n = brain->firstNeuronOfType(RowType); n; n = n->nextNeuron()) {
            TestRecord* r = record(n);
            if (!r->title.startsWith('r') || r->numberOfLinks() < 2) continue;
            const QByteArray data = r->linkAt(1).neuron()->data();
            if (data.isEmpty())
                EXPECT_TRUE(log.contains("swapIn: cannot load"));
            else
                EXPECT_EQ(data, QByteArray(int(r->number), char(r->number)));
        }
    child.kill();
    child.waitForFinished(10000);
}

TEST_F(KernelCrash, ReadOnlyOpensWhileAWriterCommits)
{
    openWhileWriting();
}

// The same with every file read by three reader threads of their own (as
// large files are): they see the one state the store's connection sees.
TEST_F(KernelCrash, ReadOnlyOpensOnReaderThreadsWhileAWriterCommits)
{
    struct Split {
        Store::LoadSplit before = Store::loadSplit();
        Split() { Store::setLoadSplit({0, 1, 1}); }
        ~Split() { Store::setLoadSplit(before); }
    } split;
    openWhileWriting();
}

TEST_F(KernelCrash, AReadOnlyOpenAfterAKillReadsTheLastCommittedState)
{
    const QString package = path("Killed.zrBase2");
    QRandomGenerator random(11);
    for (int round = 0; round < 25; ++round) {
        QProcess child;
        startWriter(child, package);
        QThread::msleep(1 + random.bounded(30));
        child.kill();
        child.waitForFinished(10000);
        const QStringList files = fingerprint(package);
        auto args = programOptions();
        args.readOnly = true;
        int error = -1;
        {
            auto brain = openBrain(package, &error, args);
            ASSERT_TRUE(brain) << "round " << round << " error " << error;
            EXPECT_EQ(error, NoError);
            EXPECT_TRUE(brain->readOnly());
            expectOneGeneration(*brain, "after a kill");
        }
        EXPECT_EQ(fingerprint(package), files) << "round " << round;
    }
}

TEST_F(KernelCrash, EveryKillLeavesTheLastCommittedState)
{
    const int rounds = qEnvironmentVariableIsSet("ZARO_KERNEL_CRASH_ROUNDS")
                           ? qEnvironmentVariableIntValue("ZARO_KERNEL_CRASH_ROUNDS")
                           : 200;
    const QString package = path("Crash.zrBase2");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kPackageVariable), package);
    QRandomGenerator random(7);
    quint32 reported = 0;
    int midFlushKills = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=KernelCrashChild.*")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        const bool early = random.bounded(10) == 0; // now and then during the open
        if (early) {
            QThread::msleep(random.bounded(80));
        } else {
            while (!out.contains("ready") && child.waitForReadyRead(10000))
                out += child.readAllStandardOutput();
            ASSERT_TRUE(out.contains("ready")) << child.readAllStandardError().toStdString();
            QThread::msleep(1 + random.bounded(40));
            ++midFlushKills;
        }
        child.kill(); // SIGKILL
        child.waitForFinished(10000);
        out += child.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("flushed ")) reported = qMax(reported, line.mid(8).toUInt());

        auto args = programOptions();
        args.override = true;
        int error = -1;
        auto brain = openBrain(package, &error, args);
        ASSERT_TRUE(brain) << "round " << round << " error " << error;
        quint32 parents = 0, childs = 0, connections = 0;
        brain->failedInitOfParents(&parents, &childs, &connections);
        ASSERT_EQ(brain->failedNeurons2Init() + brain->failedAtomics2Init() + brain->failedInit() +
                      childs + connections + parents,
                  0u)
            << "round " << round;
        ASSERT_FALSE(brain->initDidFail());
        TestRecord* gen = findRecord(*brain, "gen");
        const quint32 g = gen ? gen->number : 0;
        ASSERT_TRUE(g == reported || g == reported + 1)
            << "round " << round << ": on disk " << g << ", last reported " << reported;
        reported = g;

        const Expected e = expectedAt(g);
        TestRecord* group = findRecord(*brain, "G");
        if (gen) {
            ASSERT_TRUE(group);
            QList<quint32> rows;
            for (Node* row : childTable(group)->rows())
                rows.append(record(row)->number);
            ASSERT_EQ(rows, e.rows) << "round " << round;
        }
        quint32 found = 0;
        for (Node* n = brain->firstNeuronOfType(RowType); n; n = n->nextNeuron()) {
            TestRecord* r = record(n);
            if (!r->title.startsWith('r')) continue;
            ++found;
            const auto it = e.present.find(r->number);
            ASSERT_NE(it, e.present.end()) << "round " << round << " record " << r->number;
            ASSERT_EQ(r->linkAt(0).neuron()->string(), QStringLiteral("title %1").arg(r->number));
            if (it->second) {
                ASSERT_EQ(r->numberOfLinks(), 2);
                ASSERT_EQ(r->linkAt(1).neuron()->data(),
                          QByteArray(int(r->number), char(r->number)));
            } else {
                ASSERT_EQ(r->numberOfLinks(), 1);
            }
        }
        ASSERT_EQ(found, quint32(e.present.size())) << "round " << round;
    }
    EXPECT_GT(reported, 0u);
    EXPECT_GT(midFlushKills, 0);
}

} // namespace
