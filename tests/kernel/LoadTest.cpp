// The load reads large files on threads, several to a file, and links the
// nodes on threads; here small packages take those roads (Store::setLoadSplit)
// and must load exactly as they do on the main thread alone: the same nodes,
// payloads, links, rows, parents in their order, the same counts of what
// failed and the same log lines, and every atom found again by its value.

#include "tests/kernel/ResealRows.h"
#include "tests/kernel/StoreTestSupport.h"
#include "tests/support/TestSupport.h"

#include "frameworks/kernel/Codec.h"
#include "frameworks/kernel/Store.h"
#include "platform/Base.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <functional>
#include <sqlite3.h>

using namespace kernel;
using namespace kerneltest;

namespace {

struct SplitCase {
    const char* name;
    Store::LoadSplit split;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr qint64 kNever = qint64(1) << 50;

const SplitCase kSplits[] = {
    // A reader per file, rows handed over a few at a time.
    {"ReaderPerFile", {0, kNever, 5}},
    // Three readers to every file, chunks of one row: parts that end
    // before the one before them has been made into nodes.
    {"ThreePartsOfEveryFile", {0, 1, 1}},
    // Only the larger files get readers, some of them two.
    {"SomeFilesSplit", {20000, 30000, 64}},
};

// What a package holds is made by one of these, then maybe damaged.
struct Scenario {
    const char* name;
    std::function<void(const QString& package)> damage; // none: intact
    std::function<void(Brain& brain)> check = nullptr;  // what must hold besides
};

QString nodeTexts(Brain& brain)
{
    return snapshot(brain);
}

// Errors and logs of an open, as text to compare.
QString counts(Brain& brain, const zarotest::LogCapture& log)
{
    quint32 parents = 0, childs = 0, connections = 0;
    brain.failedInitOfParents(&parents, &childs, &connections);
    QStringList lines = log.lines();
    return QStringLiteral("neurons=%1 atomics=%2 init=%3 parents=%4 childs=%5 connections=%6 "
                          "failed=%7 readOnly=%8\n%9")
        .arg(brain.failedNeurons2Init())
        .arg(brain.failedAtomics2Init())
        .arg(brain.failedInit())
        .arg(parents)
        .arg(childs)
        .arg(connections)
        .arg(brain.initDidFail())
        .arg(brain.readOnly())
        .arg(lines.join('\n'));
}

class KernelLoad : public zarotest::ScratchDirTest,
                   public ::testing::WithParamInterface<SplitCase> {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        m_default = Store::loadSplit();
    }
    void TearDown() override
    {
        Store::setLoadSplit(m_default);
        ScratchDirTest::TearDown();
    }
    QString package() const { return path("Load.zrBase2"); }

    // Groups with records in them (some in two groups, one twice in a
    // table), each record linking a title (net 1), a URL (net 2) and a path
    // (net 3), some the same atom twice; long texts (net 4), blobs (net 8),
    // a context, and atoms that went again (holes in the IDs).
    void build()
    {
        auto brain = openBrain(package());
        ASSERT_TRUE(brain);
        TestRecord* root = makeGroup(*brain, "root", "Root");
        QList<TestRecord*> groups;
        for (int g = 0; g < 6; ++g) {
            groups << makeGroup(*brain, QStringLiteral("group %1").arg(g));
            ASSERT_TRUE(childTable(root)->addRow(groups.last()));
        }
        QList<TestRecord*> records;
        for (int i = 0; i < 240; ++i) {
            TestRecord* r = makeRecord(*brain, QStringLiteral("r%1").arg(i));
            r->number = quint32(i);
            Node* title = brain->neuralNetAtIndex(1)->createNeuronWithString(
                QStringLiteral("Title %1 \u00E9t\u00E9").arg(i % 97));
            ASSERT_TRUE(title->connectChildToContainer(r, i % 5 == 0 ? 2 : 1));
            ASSERT_TRUE(
                brain->neuralNetAtIndex(2)
                    ->createNeuronWithString(QStringLiteral("https://example.org/%1").arg(i))
                    ->connectChildToContainer(r));
            ASSERT_TRUE(
                brain->neuralNetAtIndex(3)
                    ->createNeuronWithString(
                        QStringLiteral("/home/user/\u03A9/%1/file %2.txt").arg(i % 7).arg(i))
                    ->connectChildToContainer(r));
            if (i % 31 == 0) {
                Node* text = brain->neuralNetAtIndex(4)->createNeuronWithString(
                    QString(700, QLatin1Char('a' + i % 26)) + QString::number(i));
                ASSERT_TRUE(text->connectChildToContainer(r));
                Node* blob =
                    brain->neuralNetAtIndex(8)->createNeuronWithData(QByteArray(3000 + i, char(i)));
                ASSERT_TRUE(blob->connectChildToContainer(r));
            }
            // Later groups first: parents not in ID order.
            ASSERT_TRUE(childTable(groups[5 - i % 6])->addRow(r));
            if (i % 9 == 0) {
                ASSERT_TRUE(childTable(groups[i % 4])->addRow(r));
            }
            if (i % 50 == 0) {
                ASSERT_TRUE(childTable(groups[0])->addRow(r));
            }
            records << r;
        }
        TreeNode* context = brain->neuralNetAtIndex(5)->createContextWithNeurons(
            {records[1]->linkAt(0).neuron(), records[2]->linkAt(0).neuron()});
        ASSERT_TRUE(context);
        ASSERT_TRUE(context->connectChildToContainer(records[3]));
        ASSERT_TRUE(brain->flushContents());
        m_root = root->ID();
        for (TestRecord* g : std::as_const(groups))
            m_groups << g->ID();
        for (TestRecord* r : std::as_const(records))
            m_records << r->ID();
        // Holes: atoms and records that went.
        for (int i = 0; i < 240; i += 17) {
            ASSERT_TRUE(records[i]->linkAt(1).neuron()->removeChildOfContainer(records[i], true));
            if (i % 2) records[i]->destroyRow();
        }
        ASSERT_TRUE(brain->flushContents());
    }

    void loadBoth(const Scenario& scenario)
    {
        for (const bool readOnly : {true, false}) {
            SCOPED_TRACE(readOnly ? "read-only" : "writable");
            ASSERT_TRUE(copyFolder(path("Built"), package()));
            if (scenario.damage) scenario.damage(package());
            auto options = programOptions();
            options.readOnly = readOnly;
            QString serialNodes, serialCounts;
            {
                Store::setLoadSplit({kNever, kNever, 8192});
                zarotest::LogCapture log;
                auto brain = openBrain(package(), nullptr, options);
                ASSERT_TRUE(brain);
                serialNodes = nodeTexts(*brain);
                serialCounts = counts(*brain, log);
            }
            Store::setLoadSplit(GetParam().split);
            zarotest::LogCapture log;
            auto brain = openBrain(package(), nullptr, options);
            ASSERT_TRUE(brain);
            EXPECT_EQ(counts(*brain, log), serialCounts);
            EXPECT_EQ(nodeTexts(*brain), serialNodes);
            if (scenario.check) scenario.check(*brain);
            // The atom index the readers made finds every atom.
            for (int i = 0; i < brain->numberOfNets(); ++i) {
                Net* net = brain->neuralNetAtIndex(i);
                const quint32 before = net->numberOfNodes();
                for (Node* atom = net->firstNeuronOfType(AtomType); atom && atom->net() == net;
                     atom = atom->nextNeuron()) {
                    if (atom->hasString() && atom->string().isEmpty()) continue; // a bad text
                    if (atom->hasString())
                        EXPECT_EQ(net->createNeuronWithString(atom->string()), atom)
                            << "net " << i << " atom " << atom->ID();
                    else
                        EXPECT_EQ(net->createNeuronWithData(atom->data()), atom)
                            << "net " << i << " atom " << atom->ID();
                }
                EXPECT_EQ(net->numberOfNodes(), before) << "net " << i;
            }
            if (!brain->readOnly()) {
                // New nodes get IDs past the loaded ones, and all of it is
                // written and read back.
                TestRecord* added = makeRecord(*brain, "added");
                ASSERT_TRUE(brain->neuralNetAtIndex(1)
                                ->createNeuronWithString("added title")
                                ->connectChildToContainer(added));
                ASSERT_TRUE(brain->flushContents());
                const QString written = nodeTexts(*brain);
                brain.reset();
                auto again = openBrain(package(), nullptr, options);
                ASSERT_TRUE(again);
                if (!scenario.damage) {
                    EXPECT_EQ(again->initialErrors(), 0u);
                }
                EXPECT_EQ(nodeTexts(*again), written);
            }
        }
    }

    Store::LoadSplit m_default;
    quint32 m_root = 0;
    QList<quint32> m_groups;
    QList<quint32> m_records;
};

// A blob column of one row, edited in place (then sealed by resealRows).
void editColumn(const QString& file, const char* column, quint32 id,
                const std::function<void(QByteArray&)>& edit)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    const QByteArray select = QByteArray("SELECT ") + column + " FROM node WHERE id = ?";
    ASSERT_EQ(sqlite3_prepare_v2(db, select.constData(), -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_int64(st, 1, id);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << column << " of " << id;
    QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                     sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    edit(bytes);
    const QByteArray update = QByteArray("UPDATE node SET ") + column + " = ? WHERE id = ?";
    ASSERT_EQ(sqlite3_prepare_v2(db, update.constData(), -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_blob(st, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, id);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
}

// One link of a record as the files of a new package store it.
QByteArray linkEntry(quint8 net, quint32 id, quint16 count)
{
    QByteArray out;
    codec::putLink(out, Store::kFormatVersion, 0, net, id, count);
    return out;
}

struct StoredLink {
    int net;
    quint32 id;
    quint16 count;
};

// The links of a record (net 0) in a new package's file, edited as links
// and stored again.
void editLinks(const QString& file, quint32 id,
               const std::function<void(std::vector<StoredLink>&)>& edit)
{
    editColumn(file, "links", id, [&](QByteArray& bytes) {
        codec::LinkReader reader(bytes, Store::kFormatVersion, 0);
        std::vector<StoredLink> links;
        StoredLink link{};
        while (reader.next(&link.net, &link.id, &link.count))
            links.push_back(link);
        ASSERT_FALSE(reader.damaged());
        edit(links);
        bytes.clear();
        for (const StoredLink& l : links)
            bytes += linkEntry(quint8(l.net), l.id, l.count);
    });
}

// Sets a row's column without a new checksum: the row fails its check.
void tamper(const QString& file, const char* column, const char* value, const char* where)
{
    ASSERT_TRUE(
        sqlExec(file, QStringLiteral("UPDATE node SET %1 = %2 WHERE %3")
                          .arg(QLatin1String(column), QLatin1String(value), QLatin1String(where))));
}

TEST_P(KernelLoad, LoadsAsTheMainThreadAlone)
{
    build();
    ASSERT_TRUE(copyFolder(package(), path("Built")));
    const Scenario scenarios[] = {
        {"intact", nullptr},
        {"rows failing their checksums",
         [](const QString& p) {
             tamper(netFile(p, 1), "flags", "flags + 1", "id % 13 = 0");
             tamper(netFile(p, 2), "text", "x'41004200'", "id % 11 = 5");
             tamper(netFile(p, 4), "user_flags", "7", "id = (SELECT max(id) FROM node)");
         }},
        {"entries whose nodes are gone",
         [](const QString& p) {
             ASSERT_TRUE(sqlExec(netFile(p, 2), "DELETE FROM node WHERE id % 7 = 3"));
             ASSERT_TRUE(sqlExec(netFile(p, 1), "DELETE FROM node WHERE id % 29 = 4"));
         }},
        {"bad values, sealed",
         [this](const QString& p) {
             const QString records = netFile(p, 1);
             // An odd number of text bytes, an unknown type, an ID that
             // cannot be.
             ASSERT_TRUE(
                 sqlExec(netFile(p, 4), "UPDATE node SET text = x'410042' WHERE id % 10 = 1"));
             ASSERT_TRUE(sqlExec(
                 records,
                 QStringLiteral("UPDATE node SET type = 9 WHERE id = %1").arg(m_records[7])));
             ASSERT_TRUE(
                 sqlExec(records,
                         QStringLiteral("UPDATE node SET id = 2 WHERE id = %1").arg(m_records[8])));
             // A link to a net past the last, a link of count 0, a record
             // linking itself, a list with a stray byte, a link to a node
             // that is not there.
             editLinks(records, m_records[10], [](std::vector<StoredLink>& l) { l[0].net = 12; });
             editLinks(records, m_records[11], [](std::vector<StoredLink>& l) { l[0].count = 0; });
             editColumn(records, "links", m_records[12],
                        [&](QByteArray& b) { b += linkEntry(0, m_records[12], 1); });
             // A varint that never ends.
             editColumn(records, "links", m_records[13], [](QByteArray& b) { b += '\x80'; });
             editColumn(records, "links", m_groups[1],
                        [&](QByteArray& b) { b += linkEntry(3, 999999, 1); });
             ASSERT_TRUE(resealRows(records));
             ASSERT_TRUE(resealRows(netFile(p, 4)));
         }},
        {"a table with two owners",
         [this](const QString& p) {
             // The root record (read first) links the first group's table
             // as well, so the group's own link is refused; the root's table
             // lists that table among its rows, which only rows may be.
             const QString records = netFile(p, 1);
             std::vector<StoredLink> groupLinks, rootLinks;
             editLinks(records, m_groups[0], [&](std::vector<StoredLink>& l) { groupLinks = l; });
             ASSERT_FALSE(groupLinks.empty());
             editLinks(records, m_root, [&](std::vector<StoredLink>& l) {
                 rootLinks = l;
                 l.push_back(groupLinks[0]);
             });
             ASSERT_FALSE(rootLinks.empty());
             editColumn(records, "rows", rootLinks[0].id, [&](QByteArray& b) {
                 char id[4];
                 qToLittleEndian(groupLinks[0].id, id);
                 b += QByteArray(id, 4);
             });
             ASSERT_TRUE(resealRows(records));
         },
         [this](Brain& brain) {
             Net* records = brain.neuralNetAtIndex(0);
             auto* root = record(records->nodeWithID(m_root));
             auto* group = record(records->nodeWithID(m_groups[0]));
             ASSERT_TRUE(root && group);
             Table* table = static_cast<Table*>(root->linkAt(1).neuron());
             ASSERT_TRUE(table && table->isTable());
             EXPECT_EQ(table->firstParent(), root);
             EXPECT_EQ(table->numberOfParents(), 1);
             EXPECT_EQ(group->linkCount(table), 0u);
             EXPECT_EQ(childTable(root)->positionOfRow(table), ::kNotFound);
             quint32 childs = 0, connections = 0;
             brain.failedInitOfParents(nullptr, &childs, &connections);
             EXPECT_EQ(connections, 2u); // the second owner, the table among rows
         }},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        loadBoth(scenario);
    }
}

INSTANTIATE_TEST_SUITE_P(Splits, KernelLoad, ::testing::ValuesIn(kSplits), zarotest::ParamName());

} // namespace
