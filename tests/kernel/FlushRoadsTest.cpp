// The flush's two roads: a small flush encodes its rows on the writing
// thread, a large one has helpers encode them while the writing thread
// inserts, a window of nodes at a time. Both must store the very same rows,
// and a failure on the threaded road (a disk fault, a record that misreports
// its block in a later window) must leave nothing half-committed.

#include "tests/kernel/StoreTestSupport.h"
#include "tests/support/TestSupport.h"

#include "frameworks/kernel/Store.h"
#include "platform/FaultPlan.h"

#include <QtCore/QFileInfo>

using namespace kernel;
using namespace kerneltest;
using platform::FileFault;
using platform::FileOperation;
using platform::ScopedFaultPlan;

namespace {

// Sets how flushes share out their work while it lives.
class FlushRoad {
public:
    explicit FlushRoad(const Store::FlushSplit& split) : m_before(Store::flushSplit())
    {
        Store::setFlushSplit(split);
    }
    ~FlushRoad() { Store::setFlushSplit(m_before); }

private:
    Store::FlushSplit m_before;
};

// Every flush on the threaded road, with windows and chunks so small that
// a few dozen nodes cross many of their edges.
const Store::FlushSplit kThreaded{0, 5, 2, 3};
// Every flush on the writing thread alone.
const Store::FlushSplit kAlone{std::numeric_limits<size_t>::max(), 2048, 64, 0};

// Every node row and payload row of every net file, in ID order, as hex.
QString storedRows(const QString& package)
{
    QStringList out;
    for (int n = 1; n <= 10; ++n) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(netFile(package, n)).constData(), &db,
                            SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            out << QStringLiteral("file %1 unreadable").arg(n);
            continue;
        }
        for (const char* sql :
             {"SELECT * FROM node ORDER BY id", "SELECT * FROM payload ORDER BY id",
              "SELECT * FROM meta ORDER BY key"}) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
                out << QStringLiteral("file %1: %2 failed").arg(n).arg(sql);
                continue;
            }
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList columns;
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    switch (sqlite3_column_type(st, c)) {
                    case SQLITE_NULL:
                        columns << QStringLiteral("NULL");
                        break;
                    case SQLITE_INTEGER:
                        columns << QString::number(sqlite3_column_int64(st, c));
                        break;
                    default: {
                        const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                               sqlite3_column_bytes(st, c));
                        columns << QStringLiteral("x'%1'").arg(QString::fromLatin1(bytes.toHex()));
                    }
                    }
                }
                out << QStringLiteral("%1 %2").arg(n).arg(columns.join(' '));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
    }
    return out.join('\n');
}

// A package with nodes of every kind the flush writes: records with blocks,
// groups with their tables, short strings of one byte a unit and of two,
// the empty string, long strings and bytes stored apart, compounds of words
// and a destroyed record.
void build(Brain& brain, int round)
{
    Net* records = brain.neuralNetAtIndex(0);
    for (int i = 1; i < 10; ++i) {
        brain.neuralNetAtIndex(i)->setAtomizeWords2Strings(true);
        brain.neuralNetAtIndex(i)->setAtomizeCaseInsensitive(true);
    }
    const QString texts[] = {
        QStringLiteral("plain ascii %1"),      QStringLiteral("Straße µ %1"),
        QStringLiteral("İstanbul ılık %1"),    QStringLiteral("e\u0301te\u0301 %1"),
        QStringLiteral("emoji \U0001F600 %1"), QStringLiteral("日本語のテキスト %1"),
    };
    TestRecord* group = makeGroup(brain, QStringLiteral("group %1").arg(round));
    for (int i = 0; i < 40; ++i) {
        TestRecord* r = makeRecord(brain, i % 7 == 6 ? QString() : texts[i % 6].arg(i));
        r->number = quint32(round * 1000 + i);
        childTable(group)->addRow(r);
        if (i % 3 == 0) childTable(group)->addRow(r); // a replicant
        const QString text = texts[i % 6].arg(i + round);
        brain.neuralNetAtIndex(1)->createNeuronWithString(text)->connectChildToContainer(r);
        if (i % 5 == 0)
            brain.neuralNetAtIndex(2)
                ->createNeuronWithString(QString(600 + i, QChar(u'a' + i % 26)) + text)
                ->connectChildToContainer(r); // stored apart
        if (i % 6 == 0)
            brain.neuralNetAtIndex(3)
                ->createNeuronWithData(QByteArray(700 + i, char(i)) + text.toUtf8())
                ->connectChildToContainer(r);
        Node* compound = brain.neuralNetAtIndex(4)->atomizeString(
            QStringLiteral("%1 the words of %2, the words again %1").arg(text).arg(i % 4),
            Net::AtomizeOptions());
        compound->connectChildToContainer(r);
        if (i == 17) r->destroyRow();
    }
    records->createFreeTableWithName(QStringLiteral("unowned %1").arg(round));
    if (Node* empty = brain.neuralNetAtIndex(5)->createNeuronWithString(QLatin1String("")))
        empty->connectChildToContainer(group);
}

class KernelFlushRoads : public zarotest::ScratchDirTest {
protected:
    // Builds round after round in a new package, a flush after each, on
    // one road; answers the stored rows.
    QString written(const QString& name, const Store::FlushSplit& split, int rounds)
    {
        FlushRoad road(split);
        const QString package = path(name);
        auto brain = openBrain(package);
        if (!brain) return QStringLiteral("no brain");
        for (int round = 0; round < rounds; ++round) {
            build(*brain, round);
            if (round > 0) {
                // Changes of written nodes: rows written again, a deletion.
                for (Node* n = brain->neuralNetAtIndex(0)->firstNeuronOfType(RowType);
                     n && n->net()->index() == 0; n = n->nextNeuron())
                    if (auto* r = record(n); r && r->number % 4 == 1) {
                        r->title += QStringLiteral(" again");
                        r->needsFlush();
                    }
            }
            if (!brain->flushContents()) return QStringLiteral("flush %1 failed").arg(round);
        }
        brain.reset();
        auto reopened = openBrain(package);
        if (!reopened) return QStringLiteral("no reopen");
        if (reopened->initialErrors()) return QStringLiteral("errors at the reopen");
        return storedRows(package);
    }
};

TEST_F(KernelFlushRoads, BothRoadsStoreTheSameRows)
{
    for (int rounds : {1, 3}) {
        SCOPED_TRACE(rounds);
        const QString alone =
            written(QStringLiteral("Alone%1.zrBase2").arg(rounds), kAlone, rounds);
        const QString threaded =
            written(QStringLiteral("Threaded%1.zrBase2").arg(rounds), kThreaded, rounds);
        EXPECT_FALSE(alone.isEmpty());
        EXPECT_GT(alone.count('\n'), 100);
        EXPECT_EQ(threaded, alone);
    }
}

// Window and chunk sizes on both sides of the number of nodes a net writes:
// every split stores the same rows as the writing thread alone.
TEST_F(KernelFlushRoads, AnySplitStoresTheSameRows)
{
    const QString alone = written(QStringLiteral("Alone.zrBase2"), kAlone, 2);
    const Store::FlushSplit splits[] = {
        {0, 1, 1, 1}, {0, 3, 7, 2}, {0, 64, 1, 3}, {0, 100000, 100000, 1}, {0, 2048, 64, 0},
    };
    int k = 0;
    for (const Store::FlushSplit& split : splits) {
        SCOPED_TRACE(QStringLiteral("window %1, chunk %2, helpers %3")
                         .arg(split.window)
                         .arg(split.chunk)
                         .arg(split.threads)
                         .toStdString());
        EXPECT_EQ(written(QStringLiteral("Split%1.zrBase2").arg(k++), split, 2), alone);
    }
}

struct ThreadedFault {
    const char* name;
    FileOperation operation;
    FileFault fault;
};

const ThreadedFault kThreadedFaults[] = {
    {"write out of space", FileOperation::Write, FileFault::NoSpace},
    {"short write", FileOperation::Write, FileFault::ShortWrite},
    {"write I/O error", FileOperation::Write, FileFault::IOError},
    {"sync I/O error", FileOperation::Sync, FileFault::IOError},
};

TEST_F(KernelFlushRoads, AFaultOnTheThreadedRoadWritesNothing)
{
    FlushRoad road(kThreaded);
    const QString templatePackage = path("Template.zrBase2");
    QString committed, changed;
    {
        auto brain = openBrain(templatePackage);
        ASSERT_TRUE(brain);
        build(*brain, 0);
        ASSERT_TRUE(brain->flushContents());
        committed = snapshot(*brain);
    }
    const QString package = path("Test.zrBase2");
    auto fresh = [&] {
        QDir(package).removeRecursively();
        ASSERT_TRUE(copyFolder(templatePackage, package));
        QFile::remove(package + "/Zaro.lock");
    };
    {
        fresh();
        auto brain = openBrain(package);
        build(*brain, 1);
        ASSERT_TRUE(brain->flushContents());
        changed = snapshot(*brain);
    }
    ASSERT_NE(changed, committed);
    auto reopened = [&] {
        auto brain = openBrain(package);
        if (!brain) return QStringLiteral("no brain");
        if (brain->initialErrors()) return QStringLiteral("errors at the reopen");
        return snapshot(*brain);
    };
    for (const ThreadedFault& kind : kThreadedFaults) {
        fresh();
        int count = 0;
        {
            ScopedFaultPlan plan;
            auto brain = openBrain(package);
            build(*brain, 1);
            plan->reset();
            ASSERT_TRUE(brain->flushContents());
            count = plan->callCount(kind.operation);
        }
        ASSERT_GT(count, 2);
        // The first, one in the middle of the inserts, the last; the brain
        // closed after the fault, or flushed again with the disk well.
        for (int n : {1, count / 2, count}) {
            for (bool again : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 at call %2 of %3%4")
                                 .arg(kind.name)
                                 .arg(n)
                                 .arg(count)
                                 .arg(again ? ", flushed again" : "")
                                 .toStdString());
                fresh();
                zarotest::LogCapture log;
                bool written = false;
                {
                    ScopedFaultPlan plan;
                    auto brain = openBrain(package);
                    ASSERT_TRUE(brain);
                    build(*brain, 1);
                    plan->reset();
                    plan->failCall(kind.operation, n, kind.fault);
                    written = brain->flushContents();
                    EXPECT_TRUE(plan->hasFired());
                    // Only the folder's sync after the commit point may fail
                    // with the new state in place.
                    if (kind.operation != FileOperation::Sync || n != count) {
                        EXPECT_FALSE(written);
                    }
                    if (!written) {
                        EXPECT_TRUE(log.contains("nothing was written"));
                    }
                    if (!written && again) {
                        plan->reset();
                        written = brain->flushContents();
                        EXPECT_TRUE(written);
                    }
                }
                EXPECT_EQ(reopened(), written ? changed : committed);
            }
        }
    }
}

// A record whose block claims more bytes than it was given room for.
class MisreportingRecord : public TestRecord {
public:
    using TestRecord::TestRecord;
    bool fail = false;
    quint32 serializeTo(uchar* buffer) override
    {
        const quint32 n = TestRecord::serializeTo(buffer);
        return fail ? n + 1 : n;
    }
};

class MisreportingFactory : public TestFactory {
public:
    Node* createContainer(const NodeInit& init) override
    {
        if (init.net && init.net->index() == 0) return new MisreportingRecord(init);
        return TestFactory::createContainer(init);
    }
};

TEST_F(KernelFlushRoads, ABadBlockInALaterWindowWritesNothing)
{
    FlushRoad road(kThreaded);
    MisreportingFactory misreporting;
    auto options = programOptions();
    options.numberOfBackups = 0;
    options.factory = &misreporting;
    const QString package = path("Test.zrBase2");
    auto brain = Brain::initWithContentsOfDirectory(package, options);
    ASSERT_TRUE(brain);
    build(*brain, 0);
    ASSERT_TRUE(brain->flushContents());
    const QString committed = snapshot(*brain);
    const QStringList before = fingerprint(package);
    build(*brain, 1);
    // Far behind the first windows of its net, whose rows are inserted by then.
    auto* bad = static_cast<MisreportingRecord*>(makeRecord(*brain, "bad"));
    bad->fail = true;
    zarotest::LogCapture log;
    EXPECT_FALSE(brain->flushContents());
    EXPECT_TRUE(log.contains("wrote 15 bytes into 14"));
    EXPECT_TRUE(log.contains("nothing was written"));
    EXPECT_EQ(fingerprint(package), before);
    bad->fail = false;
    ASSERT_TRUE(brain->flushContents());
    const QString changed = snapshot(*brain);
    EXPECT_NE(changed, committed);
    brain.reset();
    auto reopened = Brain::initWithContentsOfDirectory(package, options);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->initialErrors(), 0u);
    EXPECT_EQ(snapshot(*reopened), changed);
}

} // namespace
