// The brain's checks of its graph and files, and their repair: faults made
// in memory the way a bug would make them, and faults made in the files the
// way a disk or another program would; after the repair every check answers
// 0, the package reopens without errors and the records are all there.

#include "tests/kernel/ResealRows.h"
#include "tests/kernel/StoreTestSupport.h"
#include "tests/support/TestSupport.h"

#include "platform/FaultPlan.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <functional>

using namespace kernel;
using namespace kerneltest;

namespace {

struct Sample {
    quint32 root = 0;
    quint32 groupA = 0;
    quint32 tableA = 0;
    quint32 first = 0;      // r1, in A
    quint32 second = 0;     // r2, in A and B
    quint32 firstTitle = 0; // r1's title atom (net 1)
    quint32 longText = 0;   // r3's text, stored apart (net 4)
    quint32 blob = 0;       // r3's blob (net 8)
    int records = 0;        // live rows of net 0
};

// A root with groups A and B, records with titles, a URL, a long text and a
// blob, a replicant and a deleted record; flushed.
Sample build(Brain& brain)
{
    Sample s;
    Net* titles = brain.neuralNetAtIndex(1);
    TestRecord* root = makeGroup(brain, "root", "Root");
    TestRecord* a = makeGroup(brain, "A");
    TestRecord* b = makeGroup(brain, "B");
    childTable(root)->addRow(a);
    childTable(root)->addRow(b);
    QList<TestRecord*> r;
    for (int i = 1; i <= 4; ++i) {
        TestRecord* rec = makeRecord(brain, QStringLiteral("r%1").arg(i));
        rec->number = quint32(i);
        titles->createNeuronWithString(rec->title)->connectChildToContainer(rec);
        r << rec;
    }
    s.firstTitle = r[0]->linkAt(0).neuron()->ID();
    brain.neuralNetAtIndex(2)
        ->createNeuronWithString("http://example.com/")
        ->connectChildToContainer(r[1]);
    childTable(a)->addRow(r[0]);
    childTable(a)->addRow(r[1]);
    childTable(b)->addRow(r[1]);
    childTable(b)->addRow(r[2]);
    childTable(root)->addRow(r[3]);
    Node* text = brain.neuralNetAtIndex(4)->createNeuronWithString(QString(900, QLatin1Char('t')));
    text->connectChildToContainer(r[2]);
    Node* blob = brain.neuralNetAtIndex(8)->createNeuronWithData(QByteArray(3000, '\x5a'));
    blob->connectChildToContainer(r[2]);
    TestRecord* gone = makeRecord(brain, "gone");
    childTable(b)->addRow(gone);
    gone->destroyRow();
    s.root = root->ID();
    s.groupA = a->ID();
    s.tableA = childTable(a)->ID();
    s.first = r[0]->ID();
    s.second = r[1]->ID();
    s.longText = text->ID();
    s.blob = blob->ID();
    s.records = int(brain.neuralNetAtIndex(0)->numberOfNeuronsOfType(RowType));
    return s;
}

QStringList titlesOf(Brain& brain)
{
    QStringList titles;
    Net* net = brain.neuralNetAtIndex(0);
    for (Node* n = net->firstNeuronOfType(RowType); n && n->net() == net; n = n->nextNeuron())
        if (TestRecord* r = record(n)) titles << r->title;
    titles.sort();
    return titles;
}

class KernelVerification : public zarotest::ScratchDirTest {
protected:
    QString package() const { return path("Test.zrBase2"); }

    Sample make()
    {
        auto brain = openBrain(package());
        Sample s = build(*brain);
        EXPECT_TRUE(brain->flushContents());
        titles = titlesOf(*brain);
        shape = snapshot(*brain);
        return s;
    }

    // Every check of a sound brain answers 0.
    static void expectSound(Brain& brain)
    {
        EXPECT_EQ(brain.verifyDendriformPools(true), 0u);
        EXPECT_EQ(brain.verifyBrainAndDendriformPools(true, false), 0u);
        EXPECT_EQ(brain.verifyCRCs(), 0u);
        EXPECT_EQ(brain.verifyBrainAndDendriformPools(true, true), 0u);
    }

    QStringList titles;
    QString shape;
};

TEST_F(KernelVerification, ASoundBrainPassesEveryCheckAndItsRepairWritesNothing)
{
    const Sample s = make();
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    expectSound(*brain);
    // Changes not written yet are not compared with the files.
    TestRecord* fresh = makeRecord(*brain, "fresh");
    brain->neuralNetAtIndex(1)->createNeuronWithString("fresh")->connectChildToContainer(fresh);
    TestRecord* first = record(brain->neuralNetAtIndex(0)->rowWithID(s.first));
    first->title = "changed";
    first->needsFlush();
    childTable(brain->neuralNetAtIndex(0)->rowWithID(s.groupA))->removeRowAtPos(0, false);
    expectSound(*brain);
    ASSERT_TRUE(brain->flushContents());
    expectSound(*brain);

    const QStringList files = fingerprint(package());
    zarotest::LogCapture log;
    EXPECT_TRUE(brain->repairBrainAndDendriformPools(true));
    EXPECT_EQ(fingerprint(package()), files);
    EXPECT_FALSE(log.contains("mended"));
    expectSound(*brain);
}

// --- Faults in memory --------------------------------------------------------

struct MemoryFault {
    const char* name;
    std::function<void(Brain&, const Sample&)> damage;
};

void PrintTo(const MemoryFault& c, std::ostream* os)
{
    *os << c.name;
}

Node* node(Brain& brain, int net, quint32 id)
{
    return brain.neuralNetAtIndex(net)->nodeWithID(id);
}

TreeNode* row(Brain& brain, quint32 id)
{
    return static_cast<TreeNode*>(brain.neuralNetAtIndex(0)->nodeWithID(id));
}

const MemoryFault kMemoryFaults[] = {
    {"ParentCountTooHigh",
     [](Brain& b, const Sample& s) {
         Brain::testingAddParentLinks(node(b, 1, s.firstTitle), row(b, s.first), 1);
     }},
    {"ParentEntryMissing",
     [](Brain& b, const Sample& s) {
         Brain::testingAddParentLinks(node(b, 1, s.firstTitle), row(b, s.first), -1);
     }},
    {"ParentThatLinksNothing",
     [](Brain& b, const Sample& s) {
         Brain::testingAddParentLinks(node(b, 8, s.blob), row(b, s.first), 2);
     }},
    {"LinkToNothing",
     [](Brain& b, const Sample& s) { Brain::testingAppendLink(row(b, s.first), nullptr, 1); }},
    {"LinkToADeletedRecord",
     [](Brain& b, const Sample& s) {
         TestRecord* gone = makeRecord(b, "deleted");
         gone->destroyRow();
         Brain::testingAppendLink(row(b, s.first), gone, 1);
     }},
    {"LinkToItself",
     [](Brain& b, const Sample& s) {
         Brain::testingAppendLink(row(b, s.first), row(b, s.first), 1);
     }},
    {"LinkWithCountZero",
     [](Brain& b, const Sample& s) {
         Brain::testingAppendLink(row(b, s.second), node(b, 8, s.blob), 0);
     }},
    {"TableWithASecondOwner",
     [](Brain& b, const Sample& s) {
         Node* table = node(b, 0, s.tableA);
         Brain::testingAppendLink(row(b, s.first), table, 1);
         Brain::testingAddParentLinks(table, row(b, s.first), 1);
     }},
    {"TableRowThatIsAnAtom",
     [](Brain& b, const Sample& s) {
         Brain::testingAppendRow(static_cast<Table*>(node(b, 0, s.tableA)),
                                 node(b, 1, s.firstTitle));
     }},
    {"TableRowOfNothing",
     [](Brain& b, const Sample& s) {
         Brain::testingAppendRow(static_cast<Table*>(node(b, 0, s.tableA)), nullptr);
     }},
    {"TableRowThatWasDeleted",
     [](Brain& b, const Sample& s) {
         TestRecord* gone = makeRecord(b, "deleted");
         gone->destroyRow();
         Brain::testingAppendRow(static_cast<Table*>(node(b, 0, s.tableA)), gone);
     }},
    {"GroupInsideItself",
     [](Brain& b, const Sample& s) {
         auto* table = static_cast<Table*>(node(b, 0, s.tableA));
         Brain::testingAppendRow(table, row(b, s.groupA));
         Brain::testingAddParentLinks(row(b, s.groupA), table, 1);
     }},
    {"RecordOutOfItsWalk",
     [](Brain& b, const Sample& s) { Brain::testingLeaveWalk(row(b, s.second)); }},
    {"AtomOutOfItsWalk",
     [](Brain& b, const Sample& s) { Brain::testingLeaveWalk(node(b, 1, s.firstTitle)); }},
    {"DeletedRecordInTheWalk",
     [](Brain& b, const Sample&) {
         TestRecord* gone = makeRecord(b, "deleted");
         gone->destroyRow();
         Brain::testingJoinWalk(gone);
     }},
    {"RowWithoutRecordFlag",
     [](Brain& b, const Sample& s) {
         Node* r = row(b, s.second);
         r->setFlags(r->flags() & ~kRecordFlag);
     }},
};

class KernelMemoryFault : public KernelVerification,
                          public ::testing::WithParamInterface<MemoryFault> {};

TEST_P(KernelMemoryFault, IsFoundAndTheRepairBringsTheGraphBack)
{
    const Sample s = make();
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    expectSound(*brain);
    GetParam().damage(*brain, s);

    {
        zarotest::LogCapture log;
        EXPECT_GT(brain->verifyDendriformPools(true), 0u);
        EXPECT_TRUE(log.contains("(memory)")) << log.lines().join('\n').toStdString();
        EXPECT_GT(brain->verifyBrainAndDendriformPools(false, false), 0u);
    }
    // Without logging, the same count.
    const quint32 found = brain->verifyDendriformPools(false);
    EXPECT_EQ(brain->verifyDendriformPools(true), found);

    EXPECT_TRUE(brain->repairBrainAndDendriformPools(false));
    EXPECT_EQ(brain->verifyDendriformPools(true), 0u);
    EXPECT_EQ(snapshot(*brain), shape);
    ASSERT_TRUE(brain->flushContents());
    expectSound(*brain);
    brain.reset();

    brain = openBrain(package());
    ASSERT_TRUE(brain);
    EXPECT_EQ(brain->initialErrors(), 0u);
    EXPECT_EQ(snapshot(*brain), shape);
    expectSound(*brain);
}

INSTANTIATE_TEST_SUITE_P(Faults, KernelMemoryFault, ::testing::ValuesIn(kMemoryFaults),
                         zarotest::ParamName());

// --- Faults in the files ------------------------------------------------------

enum class Found { Data, Checksums };

struct FileFault {
    const char* name;
    // Changes the closed package; the sample tells the IDs.
    std::function<bool(const QString& package, const Sample&)> damage;
    Found found;
    bool readOnlyAtOpen;
    // The titles the records have after the repair (others as before).
    std::function<void(QStringList&)> lost = nullptr;
};

void PrintTo(const FileFault& c, std::ostream* os)
{
    *os << c.name;
}

bool sql(const QString& package, int file, const QString& statement, bool reseal = true)
{
    const QString path = netFile(package, file);
    return sqlExec(path, statement) && (!reseal || resealRows(path));
}

// A link (packed) to node 65535 of net 1, which is not stored.
const char* const kDanglingLink = "feff0f01";

const FileFault kFileFaults[] = {
    {"LinkToANodeThatIsNotStored",
     [](const QString& p, const Sample& s) {
         return sql(p, 1,
                    QStringLiteral("UPDATE node SET links = links || x'%1' WHERE id = %2")
                        .arg(QLatin1String(kDanglingLink))
                        .arg(s.second));
     },
     Found::Data, false},
    {"TableRowOfARecordThatIsNotStored",
     [](const QString& p, const Sample& s) {
         return sql(p, 1,
                    QStringLiteral("UPDATE node SET rows = rows || x'ffff0000' WHERE id = %1")
                        .arg(s.tableA));
     },
     Found::Data, false},
    {"RowOfAnUnknownKind",
     [](const QString& p, const Sample&) {
         return sql(p, 3,
                    "INSERT INTO node(id, type, flags, user_flags, crc) VALUES(5000, 9, 0, 0, 0)");
     },
     Found::Data, false},
    {"GroupStoredInsideItself",
     [](const QString& p, const Sample& s) {
         return sql(
             p, 1,
             QStringLiteral("UPDATE node SET rows = rows || x'%1' WHERE id = %2")
                 .arg(QString::asprintf("%02x%02x%02x%02x", s.groupA & 0xff, (s.groupA >> 8) & 0xff,
                                        (s.groupA >> 16) & 0xff, s.groupA >> 24))
                 .arg(s.tableA));
     },
     Found::Data, false},
    {"RecordBlockThatCannotBeRead",
     [](const QString& p, const Sample& s) {
         return sql(p, 1,
                    QStringLiteral("UPDATE node SET block = x'0102' WHERE id = %1").arg(s.first));
     },
     Found::Data, false, [](QStringList& t) { t.replace(t.indexOf("r1"), QString()); }},
    {"PayloadThatIsNotStored",
     [](const QString& p, const Sample& s) {
         return sql(p, 5, QStringLiteral("DELETE FROM payload WHERE id = %1").arg(s.longText),
                    false);
     },
     Found::Data, false},
    {"PayloadThatFailsItsHash",
     [](const QString& p, const Sample& s) {
         return sql(p, 9,
                    QStringLiteral("UPDATE payload SET bytes = x'00' WHERE id = %1").arg(s.blob),
                    false);
     },
     Found::Checksums, false},
    {"PayloadOfNoNode",
     [](const QString& p, const Sample&) {
         return sql(p, 9, "INSERT INTO payload(id, bytes) VALUES(7777, x'0102')", false);
     },
     Found::Data, false},
    {"RowThatFailsItsChecksum",
     [](const QString& p, const Sample& s) {
         return sql(p, 2,
                    QStringLiteral("UPDATE node SET flags = 64 WHERE id = %1").arg(s.firstTitle),
                    false);
     },
     Found::Checksums, true},
    {"FileOfGarbage",
     [](const QString& p, const Sample&) {
         zarotest::writeFile(netFile(p, 3), QByteArray(9000, '\xa5'));
         return true;
     },
     Found::Data, true},
    {"EmptyFile",
     [](const QString& p, const Sample&) {
         zarotest::writeFile(netFile(p, 2), QByteArray());
         return true;
     },
     Found::Data, true},
    {"MissingFile", [](const QString& p, const Sample&) { return QFile::remove(netFile(p, 2)); },
     Found::Data, false},
};

class KernelFileFault : public KernelVerification,
                        public ::testing::WithParamInterface<FileFault> {};

TEST_P(KernelFileFault, IsFoundAndTheRepairLeavesASoundPackage)
{
    const FileFault& c = GetParam();
    const Sample s = make();
    ASSERT_TRUE(c.damage(package(), s));

    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    EXPECT_EQ(brain->readOnly(), c.readOnlyAtOpen);
    {
        zarotest::LogCapture log;
        const quint32 data = brain->verifyBrainAndDendriformPools(true, false);
        const quint32 checksums = brain->verifyCRCs();
        if (c.found == Found::Data)
            EXPECT_GT(data, 0u);
        else
            EXPECT_GT(checksums, 0u);
        EXPECT_EQ(brain->verifyBrainAndDendriformPools(true, true), data + checksums);
        EXPECT_TRUE(log.contains("Kernel: '")) << log.lines().join('\n').toStdString();
    }

    EXPECT_TRUE(brain->repairBrainAndDendriformPools(true));
    EXPECT_FALSE(brain->readOnly());
    EXPECT_FALSE(brain->initDidFail());
    EXPECT_EQ(brain->failedSwapIns(), 0u);
    expectSound(*brain);
    QStringList expected = titles;
    if (c.lost) c.lost(expected);
    expected.sort();
    EXPECT_EQ(titlesOf(*brain), expected);
    EXPECT_EQ(int(brain->neuralNetAtIndex(0)->numberOfNeuronsOfType(RowType)), s.records);
    brain.reset();

    brain = openBrain(package());
    ASSERT_TRUE(brain);
    EXPECT_EQ(brain->initialErrors(), 0u);
    EXPECT_FALSE(brain->readOnly());
    expectSound(*brain);
    // Every payload that is left can be read.
    for (int i = 0; i < brain->numberOfNets(); ++i) {
        Net* net = brain->neuralNetAtIndex(i);
        for (int t = 1; t < kNumberOfNodeTypes; ++t)
            for (Node* n = net->firstNeuronOfType(NodeType(t)); n && n->net() == net;
                 n = n->nextNeuron())
                EXPECT_TRUE(n->swapIn());
    }
    EXPECT_EQ(brain->failedSwapIns(), 0u);
    EXPECT_EQ(titlesOf(*brain), expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, KernelFileFault, ::testing::ValuesIn(kFileFaults),
                         zarotest::ParamName());

TEST_F(KernelVerification, ADamagedFileIsKeptBesideTheNewOne)
{
    make();
    const QByteArray garbage(9000, '\xa5');
    zarotest::writeFile(netFile(package(), 3), garbage);
    auto brain = openBrain(package());
    ASSERT_TRUE(brain->initDidFail());
    EXPECT_TRUE(brain->repairBrainAndDendriformPools(true));
    EXPECT_EQ(readAll(netFile(package(), 3) + ".damaged"), garbage);
    EXPECT_TRUE(Store::isNetFile(netFile(package(), 3), 2));
}

// A file whose pages are damaged where the open does not read (payloads are
// read on demand) fails SQLite's own check: it is written anew from memory,
// with every payload that can still be read, more of them than the net keeps
// in memory at a time.
TEST_F(KernelVerification, AFileWithDamagedPagesIsWrittenAnewWithWhatCanBeRead)
{
    int records = 0;
    {
        auto brain = openBrain(package());
        Net* blobs = brain->neuralNetAtIndex(8);
        for (int i = 0; i < 400; ++i) {
            TestRecord* r = makeRecord(*brain, QStringLiteral("r%1").arg(i));
            blobs->createNeuronWithData(QByteArray(3000, char(i % 251)) + QByteArray::number(i))
                ->connectChildToContainer(r);
        }
        ASSERT_TRUE(brain->flushContents());
        records = int(brain->neuralNetAtIndex(0)->numberOfNeuronsOfType(RowType));
    }
    const QString file = netFile(package(), 9);
    QByteArray bytes = readAll(file);
    const qsizetype page = 4096;
    const qsizetype at = (bytes.size() * 3 / 5) / page * page;
    bytes.replace(at, page, QByteArray(page, '\xa5'));
    zarotest::writeFile(file, bytes);

    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    brain->neuralNetAtIndex(8)->optimizeForBLOBsDefaultThreshhold(0.0f); // 256 in memory
    EXPECT_GT(brain->verifyBrainAndDendriformPools(true, true), 0u);
    EXPECT_TRUE(brain->repairBrainAndDendriformPools(true));
    expectSound(*brain);
    brain.reset();

    brain = openBrain(package());
    ASSERT_TRUE(brain);
    EXPECT_EQ(brain->initialErrors(), 0u);
    EXPECT_FALSE(brain->readOnly());
    expectSound(*brain);
    EXPECT_EQ(int(brain->neuralNetAtIndex(0)->numberOfNeuronsOfType(RowType)), records);
    Net* blobs = brain->neuralNetAtIndex(8);
    quint32 kept = 0;
    for (Node* n = blobs->firstNeuronOfType(AtomType); n && n->net() == blobs;
         n = n->nextNeuron()) {
        EXPECT_TRUE(n->swapIn());
        ++kept;
    }
    EXPECT_GT(kept, 300u);
    EXPECT_EQ(brain->failedSwapIns(), 0u);
}

// A repair on a failing disk: whatever call fails, the package reopens with
// every record, either as it was before or repaired, and a later repair on a
// sound disk mends it.
TEST_F(KernelVerification, ARepairOnAFailingDiskLeavesTheFilesAsTheyWereOrRepaired)
{
    using platform::FileFault;
    using platform::FileOperation;
    using platform::ScopedFaultPlan;
    const Sample s = make();
    ASSERT_TRUE(sql(package(), 1,
                    QStringLiteral("UPDATE node SET links = links || x'%1' WHERE id = %2")
                        .arg(QLatin1String(kDanglingLink))
                        .arg(s.second)));
    zarotest::writeFile(netFile(package(), 3), QByteArray(9000, '\xa5'));
    const QString damaged = path("Damaged.zrBase2");
    ASSERT_TRUE(copyFolder(package(), damaged));
    auto fresh = [&] {
        QDir(package()).removeRecursively();
        ASSERT_TRUE(copyFolder(damaged, package()));
    };
    quint32 errorsBefore = 0;
    int calls[3] = {};
    const FileOperation operations[] = {FileOperation::Write, FileOperation::Sync,
                                        FileOperation::Open};
    {
        fresh();
        ScopedFaultPlan plan;
        auto brain = openBrain(package());
        errorsBefore = brain->initialErrors();
        plan->reset();
        ASSERT_TRUE(brain->repairBrainAndDendriformPools(true));
        for (int k = 0; k < 3; ++k)
            calls[k] = plan->callCount(operations[k]);
    }
    ASSERT_GT(errorsBefore, 0u);
    ASSERT_GT(calls[0], 0);

    const struct {
        const char* name;
        int operation; // index into operations; -1: a crash at the nth call of any
        FileFault fault;
    } kinds[] = {
        {"write out of space", 0, FileFault::NoSpace},
        {"sync I/O error", 1, FileFault::IOError},
        {"open fails", 2, FileFault::IOError},
        {"crash", -1, FileFault::Crash},
    };
    for (const auto& kind : kinds) {
        const int count =
            kind.operation >= 0 ? calls[kind.operation] : calls[0] + calls[1] + calls[2];
        const int step = qMax(1, count / 8);
        for (int n = 1; n <= count; n += step) {
            SCOPED_TRACE(QStringLiteral("%1 at call %2 of %3")
                             .arg(kind.name)
                             .arg(n)
                             .arg(count)
                             .toStdString());
            fresh();
            bool repaired = false;
            {
                ScopedFaultPlan plan;
                auto brain = openBrain(package());
                ASSERT_TRUE(brain);
                plan->reset();
                if (kind.operation >= 0)
                    plan->failCall(operations[kind.operation], n, kind.fault);
                else
                    plan->failCall(n, kind.fault);
                repaired = brain->repairBrainAndDendriformPools(true);
            }
            auto brain = openBrain(package());
            ASSERT_TRUE(brain);
            const quint32 errors = brain->initialErrors();
            EXPECT_TRUE(errors == 0 || errors == errorsBefore) << errors;
            if (repaired) {
                EXPECT_EQ(errors, 0u);
            }
            EXPECT_EQ(titlesOf(*brain), titles);
            EXPECT_TRUE(brain->repairBrainAndDendriformPools(true));
            expectSound(*brain);
            EXPECT_EQ(titlesOf(*brain), titles);
        }
    }
}

TEST_F(KernelVerification, AnUnreadablePayloadIsCountedWhereItIsPagedInAndDroppedByTheRepair)
{
    const Sample s = make();
    ASSERT_TRUE(sql(package(), 5,
                    QStringLiteral("DELETE FROM payload WHERE id = %1").arg(s.longText), false));
    auto brain = openBrain(package());
    Node* text = node(*brain, 4, s.longText);
    EXPECT_FALSE(text->swapIn());
    EXPECT_EQ(brain->failedSwapIns(), 1u);
    zarotest::LogCapture log;
    EXPECT_TRUE(brain->repairBrainAndDendriformPools(true));
    EXPECT_TRUE(log.contains("dropped with its links"));
    EXPECT_EQ(brain->failedSwapIns(), 0u);
    EXPECT_TRUE(text->isObsoleteContainer());
    // The record is kept; only the text it linked is gone.
    TreeNode* holder = nullptr;
    for (Node* n = brain->neuralNetAtIndex(0)->firstNeuronOfType(RowType); n; n = n->nextNeuron())
        if (record(n) && record(n)->title == "r3") holder = static_cast<TreeNode*>(n);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->linkCount(text), 0u);
    EXPECT_EQ(holder->linkCount(node(*brain, 8, s.blob)), 1u);
}

TEST_F(KernelVerification, ABrainOpenedReadOnlyIsMendedInMemoryOnly)
{
    const Sample s = make();
    ASSERT_TRUE(sql(package(), 1,
                    QStringLiteral("UPDATE node SET links = links || x'%1' WHERE id = %2")
                        .arg(QLatin1String(kDanglingLink))
                        .arg(s.second)));
    const QStringList files = fingerprint(package());
    auto options = programOptions();
    options.readOnly = true;
    auto brain = openBrain(package(), nullptr, options);
    ASSERT_TRUE(brain);
    Brain::testingAddParentLinks(node(*brain, 1, s.firstTitle), row(*brain, s.first), 1);
    EXPECT_GT(brain->verifyBrainAndDendriformPools(true, false), 0u);
    zarotest::LogCapture log;
    EXPECT_FALSE(brain->repairBrainAndDendriformPools(true));
    EXPECT_TRUE(log.contains("cannot be repaired: it was opened read-only"));
    EXPECT_TRUE(brain->readOnly());
    // Memory is sound again; the files are as they were.
    EXPECT_EQ(brain->verifyDendriformPools(true), 0u);
    EXPECT_GT(brain->verifyBrainAndDendriformPools(true, false), 0u);
    brain.reset();
    EXPECT_EQ(fingerprint(package()), files);
}

TEST_F(KernelVerification, AClosedBrainChecksItsPoolsOnly)
{
    make();
    auto brain = openBrain(package());
    brain->closeFiles();
    EXPECT_EQ(brain->verifyBrainAndDendriformPools(true, true), 0u);
    EXPECT_EQ(brain->verifyCRCs(), 0u);
    zarotest::LogCapture log;
    EXPECT_FALSE(brain->repairBrainAndDendriformPools(true));
    EXPECT_TRUE(log.contains("its files are closed"));
}

} // namespace
