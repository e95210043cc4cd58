// The store: creating, reopening, open errors, the lock, read-only and
// unknown versions, damaged files, the transactional flush, paging, backups.

#include "tests/kernel/StoreTestSupport.h"
#include "tests/support/TestSupport.h"

#include "frameworks/kernel/DatabaseNets.h"
#include "frameworks/kernel/LockFile.h"
#include "frameworks/kernel/Store.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kernel;
using namespace kerneltest;

namespace {

// What build() made, as IDs and not as pointers: the nodes die with their brain, and the tests
// look the same entries up again in a reopened one or delete them from the files by ID.
struct Built {
    quint32 replicant = 0;
    quint32 longText = 0;
    quint32 blob = 0;
    quint32 destroyed = 0;
    quint32 firstTitle = 0;
    QString text;
};

// A small database: a root, two groups, records in them (one replicated, one
// twice in a table), field atoms, a long text, a blob, a destroyed record.
Built build(Brain& brain)
{
    // Gives seven rows that stay: the root, A, B and r1 to r4. The fifth record is destroyed
    // again, so tests that count rows expect 7.
    Built built;
    Net* titles = brain.neuralNetAtIndex(1);
    TestRecord* root = makeGroup(brain, "root", "Root");
    TestRecord* a = makeGroup(brain, "A");
    TestRecord* b = makeGroup(brain, "B");
    childTable(root)->addRow(a);
    childTable(root)->addRow(b);
    QList<TestRecord*> r;
    // Each record gets a number (11, 22 and so on to 55) and a title atom of its own in net 1, so
    // that a mixed-up restore shows in the values.
    for (int i = 1; i <= 5; ++i) {
        TestRecord* rec = makeRecord(brain, QStringLiteral("r%1").arg(i));
        rec->number = quint32(i * 11);
        Node* title = titles->createNeuronWithString(rec->title);
        title->connectChildToContainer(rec);
        // The title of r1 is remembered because DanglingEntriesAreDroppedAndCounted deletes just
        // this atom from the second file.
        if (i == 1) built.firstTitle = title->ID();
        r << rec;
    }
    // One atom linked by two records, next to the title each of them already has.
    Node* same = titles->createNeuronWithString("Same");
    same->connectChildToContainer(r[0]);
    same->connectChildToContainer(r[3]);
    brain.neuralNetAtIndex(2)
        ->createNeuronWithString("http://example.com/")
        ->connectChildToContainer(r[1]);
    // The replicant goes into B first: its parents are not in ID order.
    childTable(b)->addRow(r[1]);
    // A's rows grow in this order: r2, then r1, then r3, then r4 inserted at the front, then r1
    // once more. The table ends as r4, r2, r1, r3, r1, so both the insert position and the
    // repeated row must survive a reopen.
    childTable(a)->addRow(r[1]);
    childTable(a)->addRow(r[0]);
    childTable(a)->addRow(r[2]);
    childTable(a)->insertRow(r[3], 0);
    childTable(a)->addRow(r[0]);
    built.replicant = r[1]->ID();

    // 700 + 1 + 4 = 705 units, over the 512 that stay with a node, so the payload is stored apart
    // and can be paged out. The lone surrogate would be lost if the text went through UTF-8 on its
    // way to the file.
    built.text = QString(700, QLatin1Char('x')) + QChar(0xD800) + QStringLiteral(" end");
    Node* text = brain.neuralNetAtIndex(4)->createNeuronWithString(built.text);
    text->connectChildToContainer(r[2]);
    built.longText = text->ID();
    // 5000 bytes in net 8, a second payload that pages, beside the text in net 4.
    Node* blob = brain.neuralNetAtIndex(8)->createNeuronWithData(QByteArray(5000, '\x7f'));
    blob->connectChildToContainer(r[2]);
    built.blob = blob->ID();

    // The new bit is ORed in so that the flags the record already has stay set.
    r[3]->setFlags(r[3]->flags() | 0x0040);
    r[3]->setUserFlags(0x1234);
    // The ID is read before the record goes. The record is put into B first, so that destroying it
    // also has a table entry to take away; the ID serves later to check that the row stays gone
    // and that its number is not given out again.
    built.destroyed = r[4]->ID();
    childTable(b)->addRow(r[4]);
    r[4]->destroyRow();
    return built;
}

// Options for tests that bring their own node classes. The factory is passed as a bare pointer, so
// the tests declare it before the brain: locals are destroyed in reverse order, and the factory
// then outlives the brain that uses it.
Brain::OpenOptions withFactory(NodeFactory* factory)
{
    auto options = programOptions();
    options.numberOfBackups = 0;
    options.factory = factory;
    return options;
}

// The fixture names one package path in the scratch folder; nothing exists there until a test
// opens it. Tests reopen the same path to see what really reached the files.
class KernelStore : public zarotest::ScratchDirTest {
protected:
    QString package() const { return path("Test.zrBase2"); }
};

TEST_F(KernelStore, NewPackageHasItsFilesAndLock)
{
    // Starts at -1 so that the check for NoError shows that the open itself set the value.
    int error = -1;
    auto brain = openBrain(package(), &error);
    ASSERT_TRUE(brain);
    EXPECT_EQ(error, NoError);
    EXPECT_FALSE(brain->readOnly());
    EXPECT_FALSE(brain->isUnknownVersion());
    EXPECT_FALSE(brain->initDidFail());
    EXPECT_EQ(brain->path(), package());
    EXPECT_EQ(brain->numberOfNets(), 10);
    makeRecord(*brain, "one");
    ASSERT_TRUE(brain->flushContents());
    // Files are numbered from 1 and nets from 0: net i lives in file i + 1. The same shift applies
    // wherever a test goes to a file directly.
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(QFileInfo(netFile(package(), i)).isFile()) << i;
    const QByteArray lock = readAll(package() + "/Zaro.lock");
    EXPECT_TRUE(lock.contains("host=" + LockFile::hostName().toUtf8()));
    EXPECT_TRUE(lock.contains("pid=" + QByteArray::number(qint64(getpid()))));
    // The file carries its format in its meta table. Other tests change this value or create files
    // of earlier formats to see how the open reacts.
    EXPECT_EQ(sqlValue(netFile(package(), 1), "SELECT value FROM meta WHERE key = 'format'"),
              Store::kFormatVersion);
    // File 7 belongs to net 6 and says so itself, which ties a file to its slot apart from its
    // name.
    EXPECT_EQ(sqlValue(netFile(package(), 7), "SELECT value FROM meta WHERE key = 'net'"), 6);
    // No write-ahead log may appear. SQLite commits several attached files as one atomic unit with
    // a rollback journal, but with a write-ahead log each file is atomic just by itself.
    EXPECT_FALSE(QFileInfo::exists(netFile(package(), 1) + "-wal"));
    // Closing empties the lock file. The text has to go, because text left without a holder makes
    // the next open report a package that was not closed properly.
    brain.reset();
    EXPECT_TRUE(readAll(package() + "/Zaro.lock").isEmpty());
}

TEST_F(KernelStore, ReopenRestoresEverything)
{
    QString before;
    Built built;
    quint32 initialErrors = 0;
    {
        auto brain = openBrain(package());
        ASSERT_TRUE(brain);
        built = build(*brain);
        ASSERT_TRUE(brain->flushContents());
        // The state in memory after the flush is the yardstick; the reopened brain has to give the
        // same snapshot.
        before = snapshot(*brain);
    }
    int error = -1;
    auto brain = openBrain(package(), &error);
    ASSERT_TRUE(brain);
    EXPECT_EQ(error, NoError);
    quint32 parents = 0, childs = 0, connections = 0;
    brain->failedInitOfParents(&parents, &childs, &connections);
    // Parents are left out of the sum and checked by themselves below, as the kernel's own total
    // also keeps them apart.
    initialErrors = brain->failedNeurons2Init() + brain->failedAtomics2Init() +
                    brain->failedInit() + childs + connections;
    EXPECT_EQ(initialErrors, 0u);
    EXPECT_EQ(parents, 0u);

    Node* text = brain->neuralNetAtIndex(4)->nodeWithID(built.longText);
    Node* blob = brain->neuralNetAtIndex(8)->nodeWithID(built.blob);
    ASSERT_TRUE(text && blob);
    // Both must be checked before the content is read, because reading a payload pages it in and
    // would hide whether the open had left it on disk.
    EXPECT_TRUE(text->isSwappedOut());
    EXPECT_TRUE(blob->isSwappedOut());
    EXPECT_EQ(snapshot(*brain), before);
    EXPECT_EQ(text->string(), built.text); // unit for unit, the lone surrogate too

    Node* replicant = brain->neuralNetAtIndex(0)->rowWithID(built.replicant);
    ASSERT_TRUE(replicant);
    // B was the first table to take this record although A was made earlier. The order of the
    // parents is therefore stored, not rebuilt by walking the tables in ID order.
    EXPECT_EQ(record(replicant->firstTableParent())->title, QStringLiteral("B"));
    EXPECT_EQ(brain->neuralNetAtIndex(0)->rowWithID(built.destroyed), nullptr);
    // A new row gets a higher ID than the destroyed one, even though that row is not in the files
    // any more. Reusing the number could make an old reference point at a different record.
    EXPECT_GT(makeRecord(*brain, "later")->ID(), built.destroyed);
    // Two tables list this record, yet it was read from its block once.
    EXPECT_EQ(record(replicant)->deserialized, 1);
}

// Short strings are kept compactly in memory (one byte a unit when they
// can be); every form must give back the very units it was given, before and
// after a reopen, and be found again by value.
TEST_F(KernelStore, ShortStringsKeepEveryUnit)
{
    // 512 units, of which the last alone lies beyond Latin-1. One such unit must be enough to rule
    // out the form with one byte a unit for the whole string.
    const QString mixed512 = QString(511, QLatin1Char('m')) + QChar(0x3A9);
    const QString strings[] = {
        QStringLiteral("Record 12345"),
        QStringLiteral("Z\u00FCrich \u00FF"), // Latin-1, the top unit too
        QStringLiteral("\u0100 just past Latin-1"),
        QStringLiteral("\u03A9mega"),
        QStringLiteral("smile \U0001F600"), // a surrogate pair
        QStringLiteral("lone ") + QChar(0xDC00) + QChar(0xD800),
        QString::fromLatin1("nul\0inside", 10),
        QStringLiteral("x"),
        mixed512, // the longest string kept with its node
    };
    // A Latin-1 name, a name of 600 units beyond Latin-1, and an empty name, which has to come
    // back empty but not null.
    const QString tableNames[] = {QStringLiteral("Group \u00E9t\u00E9"),
                                  QString(600, QChar(0x4E2D)), QStringLiteral("")};
    QList<quint32> atoms, tables;
    {
        auto brain = openBrain(package());
        ASSERT_TRUE(brain);
        Net* net = brain->neuralNetAtIndex(5);
        // Lookups here must compare exact units, so folding is off. The reopened brain is set the
        // same way before its first lookup.
        net->setAtomizeCaseInsensitive(false);
        TestRecord* holder = makeRecord(*brain, "holder");
        for (const QString& s : strings) {
            Node* atom = net->createNeuronWithString(s);
            ASSERT_TRUE(atom);
            EXPECT_EQ(atom->string(), s);
            EXPECT_FALSE(atom->isSwappedOut());
            // Asking for the same string again returns the atom already there; a second atom would
            // mean that the lookup by value missed the compact form.
            EXPECT_EQ(net->createNeuronWithString(s), atom);
            // The link keeps the atom alive: a flush drops atoms that nothing links, and the IDs
            // collected here would then lead nowhere.
            ASSERT_TRUE(atom->connectChildToContainer(holder));
            atoms << atom->ID();
        }
        for (const QString& name : tableNames) {
            Table* table = brain->neuralNetAtIndex(0)->createFreeTableWithName(name);
            ASSERT_TRUE(table);
            EXPECT_EQ(table->nameOfTable(), name);
            // Each table gets a record that owns it, so that it does not open without a parent.
            ASSERT_TRUE(makeRecord(*brain, "owner")->appendLink(table));
            tables << table->ID();
        }
        ASSERT_TRUE(brain->flushContents());
    }
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    EXPECT_EQ(brain->failedInit() + brain->failedAtomics2Init(), 0u);
    Net* net = brain->neuralNetAtIndex(5);
    net->setAtomizeCaseInsensitive(false);
    // The IDs were collected in the order of the strings, so index i pairs an atom with its
    // expected text.
    for (qsizetype i = 0; i < atoms.size(); ++i) {
        SCOPED_TRACE(i);
        Node* atom = net->nodeWithID(atoms[i]);
        ASSERT_TRUE(atom);
        EXPECT_EQ(atom->string(), strings[i]);
        EXPECT_EQ(atom->string().size(), strings[i].size());
        EXPECT_EQ(net->createNeuronWithString(strings[i]), atom);
        QString other = strings[i];
        // Flips bit 8 of the last unit and keeps its low byte: the final '5' (0x35) of the first
        // string becomes 0x135. A comparison that looked at low bytes alone would take the two
        // strings for the same atom.
        other[other.size() - 1] = QChar(other.back().unicode() ^ 0x0100);
        Node* different = net->createNeuronWithString(other);
        EXPECT_NE(different, atom);
        EXPECT_EQ(different->string(), other);
    }
    for (qsizetype i = 0; i < tables.size(); ++i) {
        auto* table = static_cast<Table*>(brain->neuralNetAtIndex(0)->nodeWithID(tables[i]));
        ASSERT_TRUE(table && table->isTable());
        EXPECT_EQ(table->nameOfTable(), tableNames[i]) << i;
        // Needs its own check, since Qt treats a null and an empty QString as equal and the line
        // above would pass for either.
        EXPECT_FALSE(table->nameOfTable().isNull()) << i;
    }
}

// Strings kept apart (longer than 512 units) are stored in the form of
// their file's format: files of format 3 tag each, one byte a unit where it
// is Latin-1; earlier files keep UTF-16 units, also for what is added to
// them later. Every unit comes back either way.
TEST_F(KernelStore, HeavyStringsAreStoredInTheFormOfTheirFile)
{
    // The format for new files is a static setting, shared by the whole process. A destructor puts
    // it back, so that it is also restored when a failed ASSERT leaves the test early.
    struct Restore {
        ~Restore() { Store::setNewFileFormat(Store::kFormatVersion); }
    } restore;
    // latin1 says whether every unit fits in one byte, which decides the stored length and the tag
    // from format 3 on.
    struct Case {
        QString text;
        bool latin1;
    };
    const Case cases[] = {
        {QString(600, QLatin1Char('x')) + QStringLiteral(" Z\u00FCrich \u00FF"), true},
        {QString::fromLatin1("nul\0inside", 10) + QString(600, QLatin1Char('n')), true},
        {QString(600, QLatin1Char('a')) + QChar(0x100), false},
        {QString(600, QLatin1Char('b')) + QChar(0xDC00) + QChar(0xD800), false},
        {QString(700, QChar(0x4E2D)), false},
    };
    // 901 units, all Latin-1. In a file of format 2 that takes 1802 bytes; from format 3 on it
    // takes 902, the tag included.
    const QString added = QString(900, QLatin1Char('z')) + QChar(0xE9);
    // Stored bytes of a payload: length and (from format 3) the tag.
    auto stored = [this](quint32 id) {
        // Reads file 6, which belongs to net 5, through a connection of its own. It is called
        // after the brain is closed, when the flushed state is all there is.
        const QString file = netFile(package(), 6);
        // The second value is the first byte as a number: SQLite has no direct function for a byte
        // of a blob, so the byte is cast to one character and its code taken. That works for small
        // values such as the tags.
        return std::pair{
            sqlValue(file, QStringLiteral("SELECT length(bytes) FROM payload WHERE id = %1").arg(id)),
            sqlValue(file, QStringLiteral("SELECT unicode(CAST(substr(bytes, 1, 1) AS TEXT)) "
                                          "FROM payload WHERE id = %1")
                               .arg(id))};
    };
    // Checks one payload against the rule of its format. The first case has 609 units: 1218 bytes
    // in format 2, or 1 + 609 = 610 with tag 1. The third has 601 units and one beyond Latin-1: 1
    // + 1202 = 1203 bytes with tag 2.
    auto expect = [&](qint64 format, const QString& text, bool latin1, quint32 id) {
        const auto [length, tag] = stored(id);
        if (format < 3) {
            EXPECT_EQ(length, text.size() * 2);
        } else {
            EXPECT_EQ(length, latin1 ? text.size() + 1 : text.size() * 2 + 1);
            EXPECT_EQ(tag, latin1 ? 1 : 2);
        }
    };
    for (const qint64 format : {qint64(2), Store::kFormatVersion}) {
        SCOPED_TRACE(format);
        // A file takes its format when it is created, so each round needs a new package.
        QDir(package()).removeRecursively();
        Store::setNewFileFormat(format);
        QList<quint32> ids;
        {
            auto brain = openBrain(package());
            ASSERT_TRUE(brain);
            Net* net = brain->neuralNetAtIndex(5);
            net->setAtomizeCaseInsensitive(false);
            TestRecord* holder = makeRecord(*brain, "holder");
            for (const Case& c : cases) {
                Node* atom = net->createNeuronWithString(c.text);
                ASSERT_TRUE(atom && atom->connectChildToContainer(holder));
                ids << atom->ID();
            }
            ASSERT_TRUE(brain->flushContents());
        }
        // Back to the current format before the reopen. What is added below must then follow the
        // format found in the file and not this setting.
        Store::setNewFileFormat(Store::kFormatVersion);
        for (qsizetype i = 0; i < ids.size(); ++i)
            expect(format, cases[i].text, cases[i].latin1, ids[i]);
        quint32 addedID = 0;
        {
            auto brain = openBrain(package());
            ASSERT_TRUE(brain);
            EXPECT_EQ(brain->initialErrors(), 0u);
            Net* net = brain->neuralNetAtIndex(5);
            for (qsizetype i = 0; i < ids.size(); ++i) {
                Node* atom = net->nodeWithID(ids[i]);
                ASSERT_TRUE(atom);
                // Asked before string(), which pages the text in.
                EXPECT_TRUE(atom->isSwappedOut());
                EXPECT_EQ(atom->string(), cases[i].text) << i;
            }
            // A string that joins an existing file: in the round for format 2 it must be stored
            // without a tag although the current format would tag it.
            Node* atom = net->createNeuronWithString(added);
            ASSERT_TRUE(atom && atom->connectChildToContainer(makeRecord(*brain, "later")));
            addedID = atom->ID();
            ASSERT_TRUE(brain->flushContents());
            // A text that could not be read would come back empty; the count also catches a failed
            // read that no comparison above looked at.
            EXPECT_EQ(brain->failedSwapIns(), 0u);
        }
        // Writing to an earlier file leaves its format number as it was. If it were raised, the
        // untagged payloads already inside would be read by the wrong rule.
        EXPECT_EQ(sqlValue(netFile(package(), 6), "SELECT value FROM meta WHERE key = 'format'"),
                  format);
        expect(format, added, true, addedID);
        auto brain = openBrain(package());
        ASSERT_TRUE(brain);
        EXPECT_EQ(brain->neuralNetAtIndex(5)->nodeWithID(addedID)->string(), added);
        EXPECT_EQ(brain->verifyBrainAndDendriformPools(true, true), 0u) << "a sound package";
    }
}

// The long text of a compound: from format 5 stored as the runs between its
// linked words (a small part of the text), before that whole; either way it
// pages in unit for unit after a reopen, passes the checks, and a compound
// whose words were split afterwards is stored anew to match its links.
TEST_F(KernelStore, CompoundTextsOfFormatFiveAreStoredAsTheRunsBetweenTheirWords)
{
    // Restores the process-wide format for new files on every way out of the test, a failed ASSERT
    // included.
    struct Restore {
        ~Restore() { Store::setNewFileFormat(Store::kFormatVersion); }
    } restore;
    // At least 3000 units from 53 different words. A comma follows each ninth word, and as 9 and
    // 53 share no factor, the commas fall on different words as the text goes on.
    QString prose;
    for (int i = 0; prose.size() < 3000; ++i)
        prose += QStringLiteral("word%1%2").arg(i % 53).arg(i % 9 ? QStringLiteral(" ")
                                                                   : QStringLiteral(", "));
    // All three are longer than 512 units, so they page. The second repeats 14 units 40 times, 560
    // in all, and has characters beyond Latin-1; the third is 60 x 16 + 14 = 974 units long and
    // contains two different words with dots in them.
    const QString texts[] = {
        prose,
        QStringLiteral("  caf\u00E9 \u2014 \u6771\u4EAC!  ").repeated(40),
        QStringLiteral("see www.gnu.org ").repeated(60) + QStringLiteral("and github.com"),
    };
    // As in the test above, but for file 5, which belongs to net 4 with the compound texts.
    auto stored = [this](quint32 id) {
        const QString file = netFile(package(), 5);
        return std::pair{
            sqlValue(file, QStringLiteral("SELECT length(bytes) FROM payload WHERE id = %1").arg(id)),
            sqlValue(file, QStringLiteral("SELECT unicode(CAST(substr(bytes, 1, 1) AS TEXT)) "
                                          "FROM payload WHERE id = %1")
                               .arg(id))};
    };
    for (const qint64 format : {qint64(4), Store::kFormatVersion}) {
        SCOPED_TRACE(format);
        QDir(package()).removeRecursively();
        Store::setNewFileFormat(format);
        Net::AtomizeOptions earlier; // the third text as tokenizers kept joined words
        earlier.separators = QStringLiteral(" ");
        QList<quint32> ids;
        QStringList folded;
        {
            auto brain = openBrain(package());
            ASSERT_TRUE(brain);
            // The nets are configured before anything is atomized, and again after each reopen
            // below.
            configureDatabaseNets(*brain);
            TestRecord* holder = makeRecord(*brain, "holder");
            for (const QString& text : texts) {
                // The loop variable is a reference, so comparing addresses picks out the third
                // text; it alone gets the earlier separators.
                Node* atom = brain->neuralNetAtIndex(4)->atomizeString(
                    text, &text == &texts[2] ? earlier : Net::AtomizeOptions());
                ASSERT_TRUE(atom && atom->isMeta() && atom->connectChildToContainer(holder));
                ids << atom->ID();
                // The later checks compare with what the atom gives back here and not with the
                // text that was handed in.
                folded << atom->string();
            }
            ASSERT_TRUE(brain->flushContents());
        }
        Store::setNewFileFormat(Store::kFormatVersion);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const auto [length, tag] = stored(ids[i]);
            // Format 4 stores the whole text: tag 2 for the second text, tag 1 for the others.
            // Even at one byte a unit the tag makes the payload longer than the number of units.
            if (format < 5) {
                EXPECT_EQ(tag, i == 1 ? 2 : 1) << i;
                EXPECT_GT(length, folded[i].size()) << i;
            } else {
                // Tag 3 marks the runs between words. 3000 units of prose must take fewer than
                // 3000 / 8 = 375 bytes. The second text gets the looser limit of half, since
                // blanks and punctuation, which are no part of its words, make up much of it.
                EXPECT_EQ(tag, 3) << i;
                EXPECT_LT(length, folded[i].size() / (i == 1 ? 2 : 8)) << i;
            }
        }
        // Round 0 reads what the first flush wrote and then splits the joined words; round 1 reads
        // what the flush after the split wrote. The text has to be the same both times, though the
        // links behind it changed.
        for (int round = 0; round < 2; ++round) {
            auto brain = openBrain(package());
            ASSERT_TRUE(brain);
            configureDatabaseNets(*brain);
            EXPECT_EQ(brain->initialErrors(), 0u);
            // The check covers that a stored compound and its linked words fit together; for runs
            // this matters, because the text is put together from both.
            EXPECT_EQ(brain->verifyBrainAndDendriformPools(true, true), 0u) << round;
            Net* net = brain->neuralNetAtIndex(4);
            for (qsizetype i = 0; i < ids.size(); ++i) {
                Node* atom = net->nodeWithID(ids[i]);
                ASSERT_TRUE(atom);
                EXPECT_TRUE(atom->isSwappedOut());
                EXPECT_EQ(atom->string(), folded[i]) << i << " round " << round;
            }
            EXPECT_EQ(brain->failedSwapIns(), 0u);
            if (round == 0) {
                // The joined words of the third text split while it is paged out.
                brain.reset();
                // The loop above has paged all texts in. A new brain starts with them on disk,
                // which is the state the split has to cope with.
                brain = openBrain(package());
                configureDatabaseNets(*brain);
                // The earlier net went away with its brain, so the pointer has to be fetched
                // again.
                net = brain->neuralNetAtIndex(4);
                ASSERT_TRUE(net->nodeWithID(ids[2])->isSwappedOut());
                EXPECT_EQ(brain->splitJoinedWords(), 2u);
                ASSERT_TRUE(brain->flushContents());
            }
        }
        // The split rewrote a payload, and the file still keeps the format it was created with.
        EXPECT_EQ(sqlValue(netFile(package(), 5), "SELECT value FROM meta WHERE key = 'format'"),
                  format);
    }
}

// A case-insensitive net finds an atom by any case of its string, whatever
// form the string is kept in (a byte a unit, UTF-16 units, a long string
// paged out), both as made and as rebuilt from the files, and after other
// atoms left the index.
TEST_F(KernelStore, CaseInsensitiveAtomsAreFoundByAnyCaseAfterAReopen)
{
    // stored is the string the atom is made with, asked the same string in another case, which
    // must lead to the same atom.
    struct Case {
        QString stored;
        QString asked;
    };
    const Case cases[] = {
        {QStringLiteral("Record 12345"), QStringLiteral("RECORD 12345")},
        {QStringLiteral("\u00C9t\u00E9 \u00DEorn"), QStringLiteral("\u00E9T\u00C9 \u00FEORN")},
        {QStringLiteral("\u00B5 unit"), QStringLiteral("\u039C UNIT")}, // micro folds to mu
        {QStringLiteral("\u03A9mega \U0001F600"), QStringLiteral("\u03C9MEGA \U0001F600")},
        {QStringLiteral("\u0130stanbul"), QStringLiteral("\u0130STANBUL")},
        {QString(600, QLatin1Char('L')) + QStringLiteral(" long"),
         QString(600, QLatin1Char('l')) + QStringLiteral(" LONG")},
        {QString(600, QChar(0x0394)), QString(600, QChar(0x03B4))},
    };
    // Each brain is switched to folding before the first lookup, the reopened one too.
    auto configure = [](Brain& brain) {
        Net* net = brain.neuralNetAtIndex(5);
        net->setAtomizeCaseInsensitive(true);
        return net;
    };
    QList<quint32> ids;
    {
        auto brain = openBrain(package());
        ASSERT_TRUE(brain);
        Net* net = configure(*brain);
        TestRecord* holder = makeRecord(*brain, "holder");
        // Owns three extra atoms for each of the seven cases, 21 in all. Once this record is
        // destroyed they have no link left, and the flush takes them out of the index from between
        // the atoms that stay.
        TestRecord* leaving = makeRecord(*brain, "leaving");
        for (const Case& c : cases) {
            Node* atom = net->createNeuronWithString(c.stored);
            ASSERT_TRUE(atom);
            ASSERT_TRUE(atom->connectChildToContainer(holder));
            // Looks like a creation but must find the existing atom; a new one here would mean
            // that the folded forms did not match.
            EXPECT_EQ(net->createNeuronWithString(c.asked), atom) << qPrintable(c.asked);
            ids << atom->ID();
            // Neighbours in the index that go at the flush.
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE(net->createNeuronWithString(c.stored + QString::number(k))
                                ->connectChildToContainer(leaving));
        }
        ASSERT_TRUE(leaving->destroyRow());
        ASSERT_TRUE(brain->flushContents());
        for (qsizetype i = 0; i < ids.size(); ++i)
            EXPECT_EQ(net->createNeuronWithString(cases[i].asked), net->nodeWithID(ids[i])) << i;
    }
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    Net* net = configure(*brain);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        Node* atom = net->nodeWithID(ids[i]);
        ASSERT_TRUE(atom);
        // The atom keeps the case it was made with. Being asked for in another case does not
        // rewrite it.
        EXPECT_EQ(atom->string(), cases[i].stored);
        EXPECT_EQ(net->createNeuronWithString(cases[i].asked), atom);
        EXPECT_EQ(net->createNeuronWithString(cases[i].stored), atom);
        // One more character has to give a different atom, so a match on a common beginning is not
        // enough.
        EXPECT_NE(net->createNeuronWithString(cases[i].asked + QStringLiteral("!")), atom);
    }
}

TEST_F(KernelStore, ChangesAfterReopenAreWrittenToo)
{
    Built built;
    {
        auto brain = openBrain(package());
        built = build(*brain);
        ASSERT_TRUE(brain->flushContents());
    }
    QString expected;
    {
        auto brain = openBrain(package());
        ASSERT_TRUE(brain);
        auto* replicant = record(brain->neuralNetAtIndex(0)->rowWithID(built.replicant));
        // Writing the field does not tell the kernel anything. Without needsFlush() the record
        // would not count as changed, and the new title would be missing after the reopen.
        replicant->title = "renamed";
        replicant->needsFlush();
        // Takes the replicant out of one of the two tables that list it; the row itself stays,
        // held by the other.
        Table* first = replicant->firstTable();
        first->removeRowAtPos(quint32(first->positionOfRow(replicant)), true);
        static_cast<TreeNode*>(brain->neuralNetAtIndex(0)->firstNeuronOfType(RowType))
            ->destroyRow();
        ASSERT_TRUE(brain->flushContents());
        // Taken from memory after the flush, so the test need not spell out what the removal and
        // the destroyed row took along with them.
        expected = snapshot(*brain);
    }
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    EXPECT_EQ(snapshot(*brain), expected);
}

// New files get the kernel's larger pages; files made with SQLite's 4 KB
// pages (every package before) open, change and reopen with theirs.
TEST_F(KernelStore, PageSizesOfNewAndEarlierFiles)
{
    Built built;
    {
        auto brain = openBrain(package());
        ASSERT_TRUE(brain);
        built = build(*brain);
        ASSERT_TRUE(brain->flushContents());
    }
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(sqlValue(netFile(package(), i), "PRAGMA page_size"), Store::kNewFilePageSize) << i;
    for (const int i : {1, 5})
        ASSERT_TRUE(sqlExec(netFile(package(), i), "PRAGMA page_size = 4096; VACUUM")) << i;
    // Makes sure the setup worked, as the rest would otherwise pass without testing small pages at
    // all.
    ASSERT_EQ(sqlValue(netFile(package(), 5), "PRAGMA page_size"), 4096);
    QString expected;
    {
        int error = -1;
        auto brain = openBrain(package(), &error);
        ASSERT_TRUE(brain);
        EXPECT_EQ(error, NoError);
        EXPECT_FALSE(brain->readOnly());
        // Reads a payload from one of the files with small pages before anything is written.
        Node* text = brain->neuralNetAtIndex(4)->nodeWithID(built.longText);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->string(), built.text);
        makeRecord(*brain, "after");
        // 9000 units exceed two pages of 4096 bytes even at one byte a unit, so the payload has to
        // spread over several pages of the small size.
        Node* more = brain->neuralNetAtIndex(4)->createNeuronWithString(QString(9000, QChar(u'y')));
        ASSERT_TRUE(more);
        more->connectChildToContainer(makeRecord(*brain, "long"));
        ASSERT_TRUE(brain->flushContents());
        expected = snapshot(*brain);
    }
    // Flushing does not convert a file: 1 and 5 stay at 4096 while file 2 has the larger pages, so
    // one package can mix both sizes.
    EXPECT_EQ(sqlValue(netFile(package(), 1), "PRAGMA page_size"), 4096);
    EXPECT_EQ(sqlValue(netFile(package(), 5), "PRAGMA page_size"), 4096);
    EXPECT_EQ(sqlValue(netFile(package(), 2), "PRAGMA page_size"), Store::kNewFilePageSize);
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    EXPECT_EQ(snapshot(*brain), expected);
}

TEST_F(KernelStore, OpenErrors)
{
    zarotest::writeFile(path("plain-file"), "x");
    // Puts a folder where the first net file would be, for the case further down.
    QDir().mkpath(path("DirAsNet.zrBase2/Zaro-1.zrMeta"));
    // One open that has to fail: the arguments that differ from the program's defaults, and the
    // error expected. The counts 0 and 11 lie just outside the range from 1 to 10.
    struct Case {
        const char* name;
        QString directory;
        QString fileName;
        int count;
        bool readOnly;
        int error;
    };
    const Case cases[] = {
        {"folder below a file", path("plain-file/x.zrBase2"), "Zaro", 10, false, CannotCreateError},
        {"a file, not a folder", path("plain-file"), "Zaro", 10, false, CannotCreateError},
        {"read-only and missing", path("Missing.zrBase2"), "Zaro", 10, true, CannotCreateError},
        {"net file is a folder", path("DirAsNet.zrBase2"), "Zaro", 10, false, CannotCreateError},
        {"file name with a folder", package(), "../Zaro", 10, false, InvalidArgumentsError},
        {"no nets", package(), "Zaro", 0, false, InvalidArgumentsError},
        {"too many nets", package(), "Zaro", 11, false, InvalidArgumentsError},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a message from an earlier case cannot satisfy the
        // check for at least one.
        zarotest::LogCapture log;
        int error = -1;
        auto options = programOptions();
        options.readOnly = c.readOnly;
        options.fileName = c.fileName;
        options.count = c.count;
        options.numberOfBackups = 0;
        auto brain = Brain::initWithContentsOfDirectory(c.directory, options, &error);
        EXPECT_FALSE(brain) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_GE(log.count(), 1) << c.name;
    }
    // A read-only open of a missing package must not leave an empty folder behind.
    EXPECT_FALSE(QFileInfo::exists(path("Missing.zrBase2")));
}

TEST_F(KernelStore, SecondOpenInTheSameProcess)
{
    auto first = openBrain(package());
    ASSERT_TRUE(first);
    makeRecord(*first, "held");
    ASSERT_TRUE(first->flushContents());

    zarotest::LogCapture log;
    int error = -1;
    // The lock also holds against a second open from the same process.
    EXPECT_FALSE(openBrain(package(), &error));
    EXPECT_EQ(error, InUseError);
    EXPECT_TRUE(log.contains("is in use"));

    auto args = programOptions();
    // The override opens the package despite the holder. It does not take the lock over, as the
    // checks below show.
    args.override = true;
    auto second = openBrain(package(), &error, args);
    ASSERT_TRUE(second);
    EXPECT_EQ(error, NoError);
    // The second brain sees the record the first one flushed.
    EXPECT_EQ(second->numberOfAtomicsOfType(RowType), 1u);
    second.reset();
    // The override left the holder's lock alone.
    EXPECT_FALSE(readAll(package() + "/Zaro.lock").isEmpty());
    // The first brain is still open, so a plain open is refused again; closing the second one did
    // not free the package.
    EXPECT_FALSE(openBrain(package(), &error));
    EXPECT_EQ(error, InUseError);

    // Once the real holder closes, a plain open works. The brain returned here is a temporary and
    // closes again at the end of the statement.
    first.reset();
    EXPECT_TRUE(openBrain(package(), &error));
    EXPECT_EQ(error, NoError);
}

TEST_F(KernelStore, HolderInAnotherProcess)
{
    // The child opens the lock file without creating it, so the file has to exist. This brain is
    // closed at once and leaves it empty.
    openBrain(package()).reset(); // a package with its lock file
    // Encoded before the fork: building the string allocates memory, which the child may not do.
    const QByteArray lockPath = QFile::encodeName(package() + "/Zaro.lock");
    // The child sends one byte when it holds the lock and has written its text. The parent waits
    // for it, so the opens below cannot come too early.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here.
        const int fd = open(lockPath.constData(), O_RDWR);
        // On a failure the child exits without sending the byte; the parent's read then returns 0
        // and the test fails at once.
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        char text[128];
        char host[64] = {0};
        // The buffer is zeroed and one byte shorter is offered, so the name is terminated even if
        // it is cut off.
        gethostname(host, sizeof host - 1);
        int n = 0;
        // The text names this very host. That is why the leftover is later reported as not closed
        // properly, and not as in use by another host.
        const char* parts[] = {"host=", host, "\npid=0\n"};
        for (const char* p : parts)
            for (; *p && n < int(sizeof text); ++p)
                text[n++] = *p;
        // The old content is cut off first, so that no remainder of a longer text stays behind the
        // new one.
        if (ftruncate(fd, 0) != 0 || pwrite(fd, text, size_t(n), 0) != n) _exit(1);
        if (write(pipeFds[1], "x", 1) != 1) _exit(1);
        // Holds the lock until the parent kills the child.
        pause();
        _exit(0);
    }
    // The parent has to close its own writing end. While it stayed open, the read below would not
    // see the end of the pipe and would wait forever if the child had died.
    close(pipeFds[1]);
    char c = 0;
    ASSERT_EQ(read(pipeFds[0], &c, 1), 1);
    close(pipeFds[0]);

    int error = -1;
    EXPECT_FALSE(openBrain(package(), &error));
    EXPECT_EQ(error, InUseError);
    auto args = programOptions();
    args.override = true;
    EXPECT_TRUE(openBrain(package(), &error, args));
    EXPECT_EQ(error, NoError);

    // SIGKILL leaves the child no chance to tidy up: the system drops its lock, but the text in
    // the file stays.
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone. Without this the next open could still find the lock
    // held and report InUseError.
    waitpid(child, &status, 0);

    // The holder is gone and left its name behind: not closed properly.
    zarotest::LogCapture log;
    EXPECT_FALSE(openBrain(package(), &error));
    EXPECT_EQ(error, NotClosedProperlyError);
    EXPECT_TRUE(log.contains("was not closed properly"));
    // With no holder left, the override takes the lock properly and writes this process's own
    // entry, unlike the override against a live holder.
    auto brain = openBrain(package(), &error, args);
    ASSERT_TRUE(brain);
    EXPECT_TRUE(
        readAll(package() + "/Zaro.lock").contains("pid=" + QByteArray::number(qint64(getpid()))));
    // The orderly close empties the lock file, after which a plain open is accepted again.
    brain.reset();
    EXPECT_TRUE(openBrain(package(), &error));
    EXPECT_EQ(error, NoError);
}

TEST_F(KernelStore, LockLeftByAnotherHost)
{
    openBrain(package()).reset();
    // Nobody holds a lock here; the foreign host name in the text is enough to refuse the open.
    zarotest::writeFile(package() + "/Zaro.lock", "host=elsewhere.invalid\npid=42\n");
    int error = -1;
    EXPECT_FALSE(openBrain(package(), &error));
    EXPECT_EQ(error, InUseByOtherHostError);
    auto args = programOptions();
    args.override = true;
    EXPECT_TRUE(openBrain(package(), &error, args));
    EXPECT_EQ(error, NoError);
}

TEST_F(KernelStore, ReadOnlyWritesNothing)
{
    {
        auto brain = openBrain(package());
        build(*brain);
        ASSERT_TRUE(brain->flushContents());
    }
    // Two fingerprints are needed: this one of the closed package, and one below with the writer
    // open, when the lock file has text.
    const QStringList files = fingerprint(package());
    auto writer = openBrain(package()); // a writer may hold it meanwhile
    ASSERT_TRUE(writer);
    const QStringList withWriter = fingerprint(package());
    auto args = programOptions();
    args.readOnly = true;
    int error = -1;
    // A read-only open succeeds although the writer holds the package, and needs no override.
    auto brain = openBrain(package(), &error, args);
    ASSERT_TRUE(brain);
    EXPECT_TRUE(brain->readOnly());
    // The root, A, B and r1 to r4; the destroyed r5 does not count.
    EXPECT_EQ(brain->numberOfAtomicsOfType(RowType), 7u);
    // Paging in works in a read-only brain, as it just reads.
    EXPECT_TRUE(brain->neuralNetAtIndex(4)->firstNeuronOfType(AtomType)->swapIn());
    // Changes in memory are accepted; it is the flush that refuses them.
    makeRecord(*brain, "not stored");
    zarotest::LogCapture log;
    EXPECT_FALSE(brain->flushContents());
    EXPECT_TRUE(log.contains("read-only"));
    // A backup writes to another folder and leaves the package alone, so it is allowed from a
    // read-only brain.
    EXPECT_TRUE(brain->backupCopy(false, path("ReadOnlyCopy")));
    // The reader closes before the writer, and the comparison shows that its close did not touch
    // the writer's lock either.
    brain.reset();
    EXPECT_EQ(fingerprint(package()), withWriter);
    writer.reset();
    QStringList expected = files; // only the lock file differs while a writer is open
    EXPECT_EQ(fingerprint(package()), expected);
}

TEST_F(KernelStore, UnwritablePackageOpensReadOnly)
{
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    openBrain(package()).reset();
    // All ten files lose their write permission. The open then falls back to read-only instead of
    // failing.
    for (int i = 1; i <= 10; ++i)
        QFile(netFile(package(), i)).setPermissions(QFile::ReadOwner);
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    EXPECT_TRUE(brain->readOnly());
    EXPECT_FALSE(brain->flushContents());
}

TEST_F(KernelStore, UnknownVersion)
{
    {
        auto brain = openBrain(package());
        build(*brain);
        ASSERT_TRUE(brain->flushContents());
    }
    // One file of the ten with a format this code does not know is enough to make the whole brain
    // unknown, read-only and empty.
    ASSERT_TRUE(sqlExec(netFile(package(), 4), "UPDATE meta SET value = 999 WHERE key = 'format'"));
    // Taken after the UPDATE, so that it shows what the open and the refused flush do to the
    // files.
    const QStringList files = fingerprint(package());
    zarotest::LogCapture log;
    int error = -1;
    auto brain = openBrain(package(), &error);
    ASSERT_TRUE(brain);
    EXPECT_EQ(error, NoError);
    EXPECT_TRUE(brain->isUnknownVersion());
    EXPECT_TRUE(brain->readOnly());
    EXPECT_EQ(brain->numberOfAtomicsOfType(RowType), 0u);
    EXPECT_FALSE(brain->flushContents());
    EXPECT_TRUE(log.contains("unknown version"));
    brain.reset();
    EXPECT_EQ(fingerprint(package()), files);
    EXPECT_FALSE(openBrain(package())->hasBackupInFolder("."));
}

// Header overwrites the first 100 bytes, Garbage replaces the whole content, Truncate cuts the
// file in half. WrongSlot puts a sound file of another net in its place, Missing removes it, and
// ForeignDatabase leaves a sound SQLite file without the store's tables.
enum class Damage { Header, Garbage, Truncate, WrongSlot, Missing, ForeignDatabase };

// file counts from 1 like the file names. initDidFail is the expected result and also stands for
// read-only: the test demands that both have the same value.
struct DamageCase {
    const char* name;
    int file;
    Damage damage;
    bool initDidFail;
};

// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// DamageCase. Failures then show the name and not the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class KernelDamage : public KernelStore, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(KernelDamage, GivesCountsAndNeverCrashes)
{
    const DamageCase& c = GetParam();
    {
        auto brain = openBrain(package());
        build(*brain);
        // 300 more records make the first file larger, so that damage in its middle or the lost
        // second half has content to hit.
        for (int i = 0; i < 300; ++i)
            makeRecord(*brain, QString(40, QLatin1Char('a' + i % 26)));
        ASSERT_TRUE(brain->flushContents());
    }
    const QString file = netFile(package(), c.file);
    switch (c.damage) {
    case Damage::Header: {
        QByteArray bytes = readAll(file);
        // The header of an SQLite file is 100 bytes long. Just that part is destroyed; the pages
        // behind it stay intact.
        bytes.replace(0, 100, QByteArray(100, '\xA5'));
        zarotest::writeFile(file, bytes);
        break;
    }
    case Damage::Garbage: {
        QByteArray bytes(20000, '\0');
        // Unseeded on purpose of variety: the bytes differ on each run, and the expected result
        // does not depend on them.
        for (char& b : bytes)
            b = char(QRandomGenerator::global()->bounded(256));
        zarotest::writeFile(file, bytes);
        break;
    }
    case Damage::Truncate: {
        QFile f(file);
        ASSERT_TRUE(f.resize(f.size() / 2));
        break;
    }
    case Damage::WrongSlot:
        // The old file has to go first, because QFile::copy does not overwrite an existing one.
        QFile::remove(file);
        QFile::copy(netFile(package(), 2), file);
        break;
    case Damage::Missing:
        QFile::remove(file);
        break;
    case Damage::ForeignDatabase:
        QFile::remove(file);
        // The file was removed above, so SQLite creates a new and perfectly readable database
        // here; what is wrong with it is its content.
        ASSERT_TRUE(sqlExec(file, "CREATE TABLE notes(text)"));
        break;
    }
    // Compared at the end to see that neither the open nor the close wrote to the damaged file.
    // For Missing there is nothing to compare.
    const QByteArray damaged = readAll(file);
    zarotest::LogCapture log;
    int error = -1;
    auto brain = openBrain(package(), &error);
    // Damage still gives a brain with whatever could be loaded; the trouble shows in the counts,
    // the flags and the log.
    ASSERT_TRUE(brain) << error;
    quint32 parents = 0, childs = 0, connections = 0;
    brain->failedInitOfParents(&parents, &childs, &connections);
    const quint32 errors = brain->failedNeurons2Init() + brain->failedAtomics2Init() +
                           brain->failedInit() + childs + connections;
    EXPECT_GT(errors, 0u);
    // A missing file counts as errors but not as a failed init, so the brain stays writable. With
    // a file that is there but unreadable the whole brain turns read-only, which keeps a flush
    // from writing over data that might still be rescued.
    EXPECT_EQ(brain->initDidFail(), c.initDidFail);
    EXPECT_EQ(brain->readOnly(), c.initDidFail);
    EXPECT_TRUE(log.contains("Kernel:"));
    // Everything that did load can be walked.
    snapshot(*brain);
    if (c.initDidFail) {
        EXPECT_FALSE(brain->flushContents());
        // Closed before the comparison, so that a write during the close would show as well.
        brain.reset();
        if (c.damage != Damage::Missing) {
            EXPECT_EQ(readAll(file), damaged); // a damaged file is never written to
        }
    } else {
        // Where a net file was missing, the package can be written again.
        EXPECT_TRUE(brain->flushContents());
    }
}

// The name of each case becomes part of the test's name, for which GoogleTest accepts letters,
// digits and underscores. A new case needs a name of that form, and one that is not taken yet.
INSTANTIATE_TEST_SUITE_P(
    Files, KernelDamage,
    ::testing::Values(DamageCase{"RecordNetHeader", 1, Damage::Header, true},
                      DamageCase{"TitleNetGarbage", 2, Damage::Garbage, true},
                      DamageCase{"RecordNetTruncated", 1, Damage::Truncate, true},
                      DamageCase{"PathNetFromAnotherSlot", 4, Damage::WrongSlot, true},
                      DamageCase{"ForeignDatabase", 3, Damage::ForeignDatabase, true},
                      DamageCase{"TitleNetMissing", 2, Damage::Missing, false},
                      DamageCase{"RecordNetMissing", 1, Damage::Missing, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelStore, RandomDamageNeverCrashes)
{
    {
        auto brain = openBrain(package());
        build(*brain);
        for (int i = 0; i < 200; ++i)
            makeRecord(*brain, QString(30, QLatin1Char('a' + i % 26)));
        ASSERT_TRUE(brain->flushContents());
    }
    // A fixed seed makes each run damage the same places, so a failing round can be repeated.
    QRandomGenerator random(20240611);
    const QString copy = path("Damaged.zrBase2");
    for (int round = 0; round < 40; ++round) {
        // Each round starts from a new copy of the sound package, so that damage does not add up
        // and a failure belongs to one round.
        QDir(copy).removeRecursively();
        ASSERT_TRUE(copyFolder(package(), copy));
        // bounded(10) gives 0 to 9, so the files 1 to 10 can all be hit.
        const QString file = netFile(copy, 1 + int(random.bounded(10)));
        QByteArray bytes = readAll(file);
        for (int k = 0; k < 8 && !bytes.isEmpty(); ++k)
            bytes[qsizetype(random.bounded(quint32(bytes.size())))] = char(random.bounded(256));
        zarotest::writeFile(file, bytes);
        auto brain = openBrain(copy);
        // The open has to return a brain whatever was hit.
        ASSERT_TRUE(brain) << round;
        snapshot(*brain);
        // The result is left unchecked, because it depends on the bytes hit: a change in an unused
        // part of a page goes unnoticed, while another makes the brain read-only. The call itself
        // must not crash.
        brain->flushContents();
    }
}

TEST_F(KernelStore, DanglingEntriesAreDroppedAndCounted)
{
    Built built;
    quint32 table = 0, owner = 0;
    {
        auto brain = openBrain(package());
        built = build(*brain);
        // No other table lists this group, so deleting it later leaves just its own table without
        // a parent and adds nothing to the other two counts.
        TestRecord* group = makeGroup(*brain, "owner");
        table = childTable(group)->ID();
        owner = group->ID();
        ASSERT_TRUE(brain->flushContents());
    }
    // A title atom, a record that two tables list and the owner of a table go.
    const auto remove = [&](int file, quint32 id) {
        // Deletes the node's row behind the kernel's back. The lists that mention the ID stay in
        // the files, and these are the dangling entries.
        return sqlExec(netFile(package(), file),
                       QStringLiteral("DELETE FROM node WHERE id = %1").arg(id));
    };
    ASSERT_TRUE(remove(2, built.firstTitle));
    ASSERT_TRUE(remove(1, built.replicant));
    ASSERT_TRUE(remove(1, owner));
    zarotest::LogCapture log;
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    quint32 parents = 0, childs = 0, connections = 0;
    brain->failedInitOfParents(&parents, &childs, &connections);
    EXPECT_EQ(childs, 1u);      // the first record's title
    EXPECT_EQ(connections, 2u); // the replicant in A and in B
    EXPECT_EQ(parents, 1u);     // the table whose owner went
    // One child and two connections make 3; the lost parent is counted apart and does not enter
    // the total.
    EXPECT_TRUE(log.contains("opened with 3 errors"));
    EXPECT_FALSE(brain->initDidFail());
    EXPECT_FALSE(brain->readOnly());
    // The table is kept although its owner is gone, so its rows are not lost with it.
    EXPECT_TRUE(brain->neuralNetAtIndex(0)->nodeWithID(table));
    EXPECT_TRUE(brain->flushContents());
}

// An atom whose record was lost from the files opens without parents, and
// the first flush drops it (whether or not anything changed since), as it
// drops atoms that lost their last link while the brain was open.
TEST_F(KernelStore, AtomsALostRecordLeftGoAtTheFirstFlush)
{
    quint32 lostRecord = 0, orphan = 0, shared = 0;
    {
        auto brain = openBrain(package());
        TestRecord* lost = makeRecord(*brain, "lost");
        TestRecord* kept = makeRecord(*brain, "kept");
        // Linked by the lost record alone, while the next atom is linked by both records and has
        // to stay.
        Node* own = brain->neuralNetAtIndex(2)->createNeuronWithString("only the lost one's");
        Node* both = brain->neuralNetAtIndex(2)->createNeuronWithString("both");
        ASSERT_TRUE(own->connectChildToContainer(lost));
        ASSERT_TRUE(both->connectChildToContainer(lost));
        ASSERT_TRUE(both->connectChildToContainer(kept));
        ASSERT_TRUE(brain->flushContents());
        lostRecord = lost->ID();
        orphan = own->ID();
        shared = both->ID();
    }
    ASSERT_TRUE(sqlExec(netFile(package(), 1),
                        QStringLiteral("DELETE FROM node WHERE id = %1").arg(lostRecord)));
    {
        auto brain = openBrain(package());
        Net* net = brain->neuralNetAtIndex(2);
        // The open does not drop the atom by itself: it is there with no parents until the flush.
        ASSERT_TRUE(net->nodeWithID(orphan));
        EXPECT_EQ(net->nodeWithID(orphan)->count(), 0u);
        // Nothing was changed since the open, and the flush still has to do this work.
        ASSERT_TRUE(brain->flushContents());
        EXPECT_FALSE(net->nodeWithID(orphan));
        ASSERT_TRUE(net->nodeWithID(shared));
        // One link left of two: the one from the lost record is not counted any more.
        EXPECT_EQ(net->nodeWithID(shared)->count(), 1u);
    }
    auto brain = openBrain(package());
    EXPECT_FALSE(brain->neuralNetAtIndex(2)->nodeWithID(orphan));
    EXPECT_TRUE(brain->neuralNetAtIndex(2)->nodeWithID(shared));
}

// A record that stores a block its reader cannot take: two bytes.
class ShortBlockRecord : public TestRecord {
public:
    using TestRecord::TestRecord;
    // Size and written length have to agree, because a flush fails when they differ. This block is
    // meant to be stored without complaint and to fail on reading.
    quint32 serializationSize() override { return 2; }
    quint32 serializeTo(uchar* buffer) override
    {
        buffer[0] = 1;
        buffer[1] = 2;
        return 2;
    }
};

class ShortBlockFactory : public TestFactory {
public:
    // Replaces just what is created for net 0 and leaves the other nets to the base factory.
    // init.net is tested first because it may be null.
    Node* createContainer(const NodeInit& init) override
    {
        if (init.net && init.net->index() == 0) return new ShortBlockRecord(init);
        return TestFactory::createContainer(init);
    }
};

TEST_F(KernelStore, UnreadableRecordBlockIsCounted)
{
    quint32 id = 0;
    {
        ShortBlockFactory shortBlocks;
        // Written with the short blocks here and reopened below with the usual factory, whose
        // records need more than two bytes.
        auto brain = Brain::initWithContentsOfDirectory(package(), withFactory(&shortBlocks));
        id = makeRecord(*brain, "fine")->ID();
        ASSERT_TRUE(brain->flushContents());
    }
    // Confirms that the short block really is in the file before its reading is judged.
    ASSERT_EQ(sqlValue(netFile(package(), 1),
                       QStringLiteral("SELECT length(block) FROM node WHERE id = %1").arg(id)),
              2);
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    EXPECT_EQ(brain->failedNeurons2Init(), 1u);
    Node* row = brain->neuralNetAtIndex(0)->rowWithID(id);
    ASSERT_TRUE(row); // kept with the program's initial values
    EXPECT_EQ(record(row)->title, QString());
}

// Another connection holds a write lock on one net file while the brain
// flushes: the nets before it are written into the transaction, then it
// fails and everything rolls back.
TEST_F(KernelStore, AFlushThatFailsMidwayChangesNothing)
{
    QString committed;
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    Built built = build(*brain);
    ASSERT_TRUE(brain->flushContents());
    committed = snapshot(*brain);
    const QStringList filesBefore = fingerprint(package());

    // The changes touch the nets 0, 1, 5 and 8, that is the files 1, 2, 6 and 9. With file 6
    // locked, there is work both before and after the point of failure.
    TestRecord* added = makeRecord(*brain, "added");
    brain->neuralNetAtIndex(1)->createNeuronWithString("added")->connectChildToContainer(added);
    brain->neuralNetAtIndex(5)->createNeuronWithString("comment")->connectChildToContainer(added);
    brain->neuralNetAtIndex(8)->createNeuronWithData("thumb")->connectChildToContainer(added);
    auto* replicant = record(brain->neuralNetAtIndex(0)->rowWithID(built.replicant));
    replicant->title = "changed";
    replicant->needsFlush();
    const QString changed = snapshot(*brain);
    // The counters start again at 0, so that what they show below comes from the failing flush.
    for (int i = 0; i < 10; ++i)
        testNet(*brain, i)->writes = testNet(*brain, i)->flushes = 0;

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(netFile(package(), 6)).constData(), &other),
              SQLITE_OK);
    // BEGIN IMMEDIATE reserves the file for writing. Reading stays possible, but another
    // connection that wants to write is turned away.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    zarotest::LogCapture log;
    EXPECT_FALSE(brain->flushContents());
    EXPECT_TRUE(log.contains("nothing was written"));
    // Frees file 6 again; the same brain has to succeed with its second attempt below.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(fingerprint(package()), filesBefore);
    // All marks of change have to survive the failure, or the next flush would skip these records
    // and lose the changes without a word.
    EXPECT_TRUE(brain->hasChanges());
    EXPECT_TRUE(added->isModified());
    EXPECT_TRUE(replicant->isModified());
    // The nets hear of a flush after it is committed; this one was rolled back, so none of them
    // may have been told.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(testNet(*brain, i)->writes, 0) << i;
        EXPECT_EQ(testNet(*brain, i)->flushes, 0) << i;
    }
    EXPECT_EQ(snapshot(*brain), changed);
    {
        // What is on disk is the last committed state.
        const QString copy = path("Copy.zrBase2");
        // Opened from a copy, because the package itself is still held by the first brain.
        ASSERT_TRUE(copyFolder(package(), copy));
        // The copied lock file carries the text of the open brain. Left in place, it would make
        // the open refuse the copy.
        QFile::remove(copy + "/Zaro.lock");
        auto old = openBrain(copy);
        ASSERT_TRUE(old);
        EXPECT_EQ(snapshot(*old), committed);
    }

    ASSERT_TRUE(brain->flushContents());
    EXPECT_FALSE(brain->hasChanges());
    EXPECT_FALSE(added->isModified());
    // Counted once, for the attempt that succeeded.
    EXPECT_EQ(testNet(*brain, 5)->writes, 1);
    brain.reset();
    auto reopened = openBrain(package());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(snapshot(*reopened), changed);
}

class FailingRecord : public TestRecord {
public:
    using TestRecord::TestRecord;
    // Switched on and off by the test, so that the same record can first spoil a flush and then be
    // written normally.
    bool fail = false;
    // Writes the proper block and stays within the buffer; just the returned length is one too
    // high.
    quint32 serializeTo(uchar* buffer) override
    {
        const quint32 n = TestRecord::serializeTo(buffer);
        return fail ? n + 1 : n; // claims more than it was given room for
    }
};

class FailingFactory : public TestFactory {
public:
    Node* createContainer(const NodeInit& init) override
    {
        if (init.net && init.net->index() == 0) return new FailingRecord(init);
        return TestFactory::createContainer(init);
    }
};

TEST_F(KernelStore, ARecordThatMisreportsItsBlockFailsTheFlush)
{
    FailingFactory failing;
    auto brain = Brain::initWithContentsOfDirectory(package(), withFactory(&failing));
    ASSERT_TRUE(brain);
    makeRecord(*brain, "good");
    ASSERT_TRUE(brain->flushContents());
    const QStringList before = fingerprint(package());
    makeRecord(*brain, "second");
    // The cast holds because the brain was opened with FailingFactory, which creates the rows of
    // net 0 as FailingRecord.
    auto* bad = static_cast<FailingRecord*>(makeRecord(*brain, "bad"));
    bad->fail = true;
    zarotest::LogCapture log;
    EXPECT_FALSE(brain->flushContents());
    // 14 is the size announced for the record titled "bad"; the returned length is one more.
    EXPECT_TRUE(log.contains("wrote 15 bytes into 14"));
    // The sound record "second" belongs to the same flush and may not reach the files either.
    EXPECT_EQ(fingerprint(package()), before);
    bad->fail = false;
    // With the length right again both waiting records are written, which gives three rows with
    // "good".
    EXPECT_TRUE(brain->flushContents());
    brain.reset();
    auto reopened = openBrain(package());
    EXPECT_EQ(reopened->numberOfAtomicsOfType(RowType), 3u);
}

TEST_F(KernelStore, NetReportsAndItsOwnFlag)
{
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    Node* title = brain->neuralNetAtIndex(1)->createNeuronWithString("t");
    title->connectChildToContainer(makeRecord(*brain, "r"));
    // Clears the nets' own marks. The flush has to go by what the kernel knows, otherwise the new
    // title and record would be left out.
    for (int i = 0; i < 10; ++i)
        testNet(*brain, i)->marked = false; // as if only the kernel knew of the changes
    ASSERT_TRUE(brain->flushContents());
    EXPECT_EQ(testNet(*brain, 0)->writes, 1);
    EXPECT_EQ(testNet(*brain, 1)->writes, 1);
    EXPECT_EQ(testNet(*brain, 1)->flushes, 1);
    // Net 5 had no changes: it is told of the flush and of being skipped, but not of a write.
    EXPECT_EQ(testNet(*brain, 5)->writes, 0);
    EXPECT_EQ(testNet(*brain, 5)->flushes, 1);
    EXPECT_EQ(testNet(*brain, 5)->skipped, 1);
    EXPECT_FALSE(brain->neuralNetAtIndex(1)->shouldDeleteBlocks());

    // A bit set by hand is not reported to the net, yet it is written.
    title->setUserFlags(kStringMark);
    testNet(*brain, 1)->marked = false;
    // The answer was false right after the flush and is true now, so it follows the unwritten bit
    // even though the net's own mark is cleared.
    EXPECT_TRUE(brain->neuralNetAtIndex(1)->shouldDeleteBlocks());
    ASSERT_TRUE(brain->flushContents());
    // Read while the brain still stands; the node is looked up by it after the reopen.
    const quint32 id = title->ID();
    brain->closeFiles();
    // Closing the files tells each of the ten nets once.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(testNet(*brain, i)->reInits, 1);
    brain.reset();
    auto reopened = openBrain(package());
    EXPECT_EQ(reopened->neuralNetAtIndex(1)->nodeWithID(id)->userFlags(), kStringMark);
}

TEST_F(KernelStore, PagedOutPayloadsComeBackOnSwapIn)
{
    Built built;
    {
        auto brain = openBrain(package());
        built = build(*brain);
        ASSERT_TRUE(brain->flushContents());
    }
    {
        auto brain = openBrain(package());
        Node* text = brain->neuralNetAtIndex(4)->nodeWithID(built.longText);
        Node* blob = brain->neuralNetAtIndex(8)->nodeWithID(built.blob);
        ASSERT_TRUE(text->isSwappedOut());
        // The leading :: picks the global function, which takes the node as an argument and, as
        // shown below, answers false for null.
        EXPECT_TRUE(::swapIn(text));
        EXPECT_FALSE(text->isSwappedOut());
        EXPECT_EQ(text->string(), built.text);
        EXPECT_TRUE(blob->isSwappedOut());
        EXPECT_EQ(blob->data(), QByteArray(5000, '\x7f')); // pages itself in
        EXPECT_FALSE(blob->isSwappedOut());
        // Paging in what is already in memory counts as success.
        EXPECT_TRUE(::swapIn(blob));
        EXPECT_FALSE(::swapIn(nullptr));
        EXPECT_EQ(brain->failedSwapIns(), 0u);
        // Records and short strings are always in memory.
        for (Node* n = brain->firstNeuronOfType(RowType); n; n = n->nextNeuron())
            EXPECT_FALSE(n->isSwappedOut());
    }
    {
        auto args = programOptions();
        // With this option the open loads the payloads at once, so the long text is not paged out
        // to begin with.
        args.swapIn = true;
        auto brain = openBrain(package(), nullptr, args);
        EXPECT_FALSE(brain->neuralNetAtIndex(4)->nodeWithID(built.longText)->isSwappedOut());
    }
}

TEST_F(KernelStore, APayloadCacheKeepsOnlySoMany)
{
    QList<quint32> ids;
    {
        auto brain = openBrain(package());
        TestRecord* r = makeRecord(*brain, "r");
        for (int i = 0; i < 4; ++i) {
            Node* b =
                brain->neuralNetAtIndex(8)->createNeuronWithData(QByteArray(100, char('a' + i)));
            b->connectChildToContainer(r);
            ids << b->ID();
        }
        // Two of the four payloads may stay in memory. After the flush all four are in the file,
        // so two can be dropped and read back later.
        brain->neuralNetAtIndex(8)->setCanSwap(true, 2);
        ASSERT_TRUE(brain->flushContents());
        int resident = 0;
        for (quint32 id : ids)
            resident += brain->neuralNetAtIndex(8)->nodeWithID(id)->isSwappedOut() ? 0 : 1;
        EXPECT_EQ(resident, 2);
        // Reading all four goes past the limit of two, so the dropped ones have to be fetched from
        // the file again.
        for (quint32 id : ids)
            EXPECT_EQ(brain->neuralNetAtIndex(8)->nodeWithID(id)->data().size(), 100);
    }
    auto brain = openBrain(package());
    Net* blobs = brain->neuralNetAtIndex(8);
    // A threshold of 0 sets the cache size to 256 here; the next call replaces it with 1.
    blobs->optimizeForBLOBsDefaultThreshhold(0.0f);
    EXPECT_EQ(blobs->cacheSize(), 256u);
    // Room for one payload: reading the second pushes the first out, and reading the first again
    // has to fetch it anew.
    blobs->setCanSwap(true, 1);
    EXPECT_EQ(blobs->nodeWithID(ids[0])->data(), QByteArray(100, 'a'));
    EXPECT_EQ(blobs->nodeWithID(ids[1])->data(), QByteArray(100, 'b'));
    EXPECT_TRUE(blobs->nodeWithID(ids[0])->isSwappedOut());
    EXPECT_EQ(blobs->nodeWithID(ids[0])->data(), QByteArray(100, 'a'));
}

TEST_F(KernelStore, FailedSwapInsAreCountedAndLogged)
{
    Built built;
    {
        auto brain = openBrain(package());
        built = build(*brain);
        ASSERT_TRUE(brain->flushContents());
    }
    // Removes the payload of the long text but leaves its node, so the atom opens normally and
    // fails when its content is wanted.
    ASSERT_TRUE(sqlExec(netFile(package(), 5),
                        QStringLiteral("DELETE FROM payload WHERE id = %1").arg(built.longText)));
    // The payload is still there, but one byte stands where 5000 were stored.
    ASSERT_TRUE(
        sqlExec(netFile(package(), 9),
                QStringLiteral("UPDATE payload SET bytes = x'00' WHERE id = %1").arg(built.blob)));
    auto brain = openBrain(package());
    Node* text = brain->neuralNetAtIndex(4)->nodeWithID(built.longText);
    Node* blob = brain->neuralNetAtIndex(8)->nodeWithID(built.blob);
    zarotest::LogCapture log;
    EXPECT_FALSE(::swapIn(text));
    EXPECT_TRUE(text->isSwappedOut());
    // string() tries to page in as well. It returns an empty text on failure, so an empty result
    // alone does not tell whether the text is empty or unreadable.
    EXPECT_TRUE(text->string().isEmpty());
    EXPECT_FALSE(blob->swapIn());
    // Three attempts failed: swapIn on the text, string() on the text and swapIn on the blob.
    EXPECT_EQ(brain->failedSwapIns(), 3u);
    EXPECT_TRUE(log.contains("no stored payload"));
    EXPECT_TRUE(log.contains("damaged"));
    // Without files nothing can be paged in any more, and the log gives that as the reason.
    brain->closeFiles();
    EXPECT_FALSE(blob->swapIn());
    EXPECT_TRUE(log.contains("are closed"));
}

TEST_F(KernelStore, AtomsNothingLinksLeaveWithTheFlush)
{
    quint32 kept = 0, dropped = 0, revived = 0, compound = 0;
    {
        auto brain = openBrain(package());
        Net* words = brain->neuralNetAtIndex(4);
        TestRecord* r = makeRecord(*brain, "r");
        Node* keep = words->createNeuronWithString("keep");
        keep->connectChildToContainer(r);
        Node* drop = words->createNeuronWithString("drop");
        Node* back = words->createNeuronWithString("back");
        back->connectChildToContainer(r);
        // A compound atom whose word goes with it.
        Node* whole = words->createNeuronWithString("two words");
        Node* word = words->createNeuronWithString("words");
        // Nothing links the compound, so it goes; with it the word loses its one link and has to
        // go in the same flush.
        static_cast<TreeNode*>(whole)->appendLink(word, 1);
        kept = keep->ID();
        dropped = drop->ID();
        revived = back->ID();
        // Holds the ID of the word inside the compound, not that of the compound.
        compound = word->ID();
        ASSERT_TRUE(brain->flushContents());
        EXPECT_TRUE(drop->isObsoleteContainer());
        EXPECT_TRUE(whole->isObsoleteContainer());
        EXPECT_TRUE(word->isObsoleteContainer());
        // The dropped atom is out of the index, so the same string gives a new one. The old object
        // still exists, as the checks on it before show.
        EXPECT_EQ(words->createNeuronWithString("drop") == drop, false);

        back->removeChildOfContainer(r, true);
        ASSERT_TRUE(brain->flushContents());
        EXPECT_TRUE(back->isObsoleteContainer());
        // Linking an atom that was dropped by a flush brings the same object back under its old
        // ID. The next flush has to store it again, since the last one took it out of the file.
        EXPECT_TRUE(back->connectChildToContainer(r)); // linked again: it returns
        EXPECT_FALSE(back->isObsoleteContainer());
        EXPECT_EQ(words->nodeWithID(revived), back);
        ASSERT_TRUE(brain->flushContents());
    }
    auto brain = openBrain(package());
    Net* words = brain->neuralNetAtIndex(4);
    EXPECT_TRUE(words->nodeWithID(kept));
    EXPECT_FALSE(words->nodeWithID(dropped));
    EXPECT_FALSE(words->nodeWithID(compound));
    ASSERT_TRUE(words->nodeWithID(revived));
    EXPECT_EQ(words->nodeWithID(revived)->string(), QStringLiteral("back"));
    EXPECT_EQ(words->nodeWithID(revived)->count(), 1u);
}

TEST_F(KernelStore, BackupCopyOpensAsTheSameBrain)
{
    auto brain = openBrain(package());
    build(*brain);
    EXPECT_FALSE(brain->hasBackupInFolder("Backup"));
    // A relative name means a folder inside the package.
    ASSERT_TRUE(brain->backupCopy(true, "Backup")); // flushes first
    EXPECT_FALSE(brain->hasChanges());
    EXPECT_TRUE(brain->hasBackupInFolder("Backup"));
    const QString outside = path("Elsewhere");
    // An absolute path is used as it stands, so a backup can also lie outside.
    ASSERT_TRUE(brain->backupCopy(false, outside));
    EXPECT_TRUE(brain->hasBackupInFolder(outside));
    // The file is copied under a temporary name first; none of these may be left once the backup
    // is complete.
    EXPECT_FALSE(QFileInfo::exists(outside + "/Zaro-1.zrMeta.part"));
    const QString expected = snapshot(*brain);

    int error = -1;
    // A backup folder is a package in its own right and opens like one.
    auto copy = openBrain(package() + "/Backup", &error);
    ASSERT_TRUE(copy);
    EXPECT_EQ(error, NoError);
    EXPECT_EQ(snapshot(*copy), expected);
    copy.reset();

    zarotest::LogCapture log;
    // A relative name may not lead out of the package, and "." would make the package its own
    // backup.
    EXPECT_FALSE(brain->backupCopy(false, "../Outside"));
    EXPECT_FALSE(brain->hasBackupInFolder("../Outside"));
    EXPECT_FALSE(brain->backupCopy(false, "."));
    // A file of the right name is not enough: one of the ten that is no database makes the whole
    // backup count as absent.
    zarotest::writeFile(outside + "/Zaro-3.zrMeta", "not a database");
    EXPECT_FALSE(brain->hasBackupInFolder(outside));
    // The same holds when one of the ten files is missing.
    QFile::remove(package() + "/Backup/Zaro-10.zrMeta");
    EXPECT_FALSE(brain->hasBackupInFolder("Backup"));
}

TEST_F(KernelStore, BackupAtOpenRotatesGenerations)
{
    auto args = programOptions();
    args.backup = true;
    args.numberOfBackups = 2;
    {
        auto brain = openBrain(package(), nullptr, args);
        EXPECT_FALSE(brain->madeBackup()); // nothing to keep yet
        makeRecord(*brain, "1");
        ASSERT_TRUE(brain->flushContents());
    }
    // Each open first moves the older backups on and then saves what is on disk, before the round
    // adds its record. Opening round 4 leaves 3, 2 and 1 records in Backup, Backup.0 and Backup.1;
    // round 5 makes that 4, 3 and 2, and the generation with 1 record drops out.
    for (int round = 2; round <= 5; ++round) {
        auto brain = openBrain(package(), nullptr, args);
        ASSERT_TRUE(brain);
        EXPECT_TRUE(brain->madeBackup());
        EXPECT_TRUE(brain->hasBackupInFolder("Backup"));
        makeRecord(*brain, QString::number(round));
        ASSERT_TRUE(brain->flushContents());
    }
    // numberOfBackups = 2 limits the numbered folders to .0 and .1; the newest backup, named just
    // Backup, comes on top of them.
    EXPECT_TRUE(QFileInfo(package() + "/Backup.0").isDir());
    EXPECT_TRUE(QFileInfo(package() + "/Backup.1").isDir());
    EXPECT_FALSE(QFileInfo::exists(package() + "/Backup.2"));
    // Each generation holds the state at its open: 4, 3 and 2 records.
    auto backup = openBrain(package() + "/Backup");
    EXPECT_EQ(backup->numberOfAtomicsOfType(RowType), 4u);
    backup.reset();
    auto older = openBrain(package() + "/Backup.1");
    EXPECT_EQ(older->numberOfAtomicsOfType(RowType), 2u);
}

TEST_F(KernelStore, AClosedBrainWritesNothingAndFreesThePackage)
{
    auto brain = openBrain(package());
    TestRecord* r = makeRecord(*brain, "kept in memory");
    ASSERT_TRUE(brain->flushContents());
    makeRecord(*brain, "never written");
    zarotest::LogCapture log;
    // Closing does not flush. What was changed since the last flush is lost to the files, and the
    // log says so.
    brain->closeFiles();
    EXPECT_TRUE(log.contains("changes that were not written"));
    EXPECT_FALSE(brain->isOpen());
    EXPECT_FALSE(brain->flushContents());
    // The records outlive the files: they stay readable until the brain itself is destroyed.
    EXPECT_EQ(r->title, QStringLiteral("kept in memory"));
    // The package is released although the brain object still exists, so the open below needs no
    // override.
    EXPECT_TRUE(readAll(package() + "/Zaro.lock").isEmpty());
    int error = -1;
    auto again = openBrain(package(), &error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->numberOfAtomicsOfType(RowType), 1u);
}

} // namespace

namespace {

TEST_F(KernelStore, SwitchingToABackup)
{
    QString saved;
    {
        auto brain = openBrain(package());
        build(*brain);
        ASSERT_TRUE(brain->backupCopy(true, "Backup"));
        saved = snapshot(*brain);
        EXPECT_TRUE(brain->canSwitchToBackupInFolder("Backup"));
        EXPECT_FALSE(brain->canSwitchToBackupInFolder("Nowhere"));
        // Makes the package differ from its backup, so that the switch at the end has a visible
        // effect.
        makeRecord(*brain, "after the backup");
        ASSERT_TRUE(brain->flushContents());
        // Refused while the package is open.
        EXPECT_FALSE(Brain::switchDirectory(package(), "Zaro", "zrMeta", 10, "Backup"));
    }
    // The two refused switches below, one to a folder that is not there and one with a file name
    // that leads out, must leave the package as it is.
    const QStringList current = fingerprint(package());
    EXPECT_FALSE(Brain::switchDirectory(package(), "Zaro", "zrMeta", 10, "Nowhere"));
    EXPECT_FALSE(Brain::switchDirectory(package(), "../Zaro", "zrMeta", 10, "Backup"));
    EXPECT_EQ(fingerprint(package()), current);

    // SQLite looks for a journal under this name beside the database. One left from the old file
    // could be rolled back into the file that takes its place, so the switch has to remove it.
    zarotest::writeFile(package() + "/Zaro-1.zrMeta-journal", "a stale journal");
    ASSERT_TRUE(Brain::switchDirectory(package(), "Zaro", "zrMeta", 10, "Backup"));
    EXPECT_FALSE(QFileInfo::exists(package() + "/Zaro-1.zrMeta-journal"));
    // The names used while the files change places must be gone afterwards.
    EXPECT_FALSE(QFileInfo::exists(package() + "/Zaro-1.zrMeta.old"));
    EXPECT_FALSE(QFileInfo::exists(package() + "/Zaro-1.zrMeta.switch"));
    int error = -1;
    auto brain = openBrain(package(), &error);
    ASSERT_TRUE(brain);
    EXPECT_EQ(error, NoError);
    // The record added after the backup is gone; the state is the one saved with the backup.
    EXPECT_EQ(snapshot(*brain), saved);
}

} // namespace

namespace {

// A record whose block, when written, changes another record that the same
// flush has already written.
class MarkingRecord : public TestRecord {
public:
    using TestRecord::TestRecord;
    // The record to change while this one is being written; null turns the effect off.
    TestRecord* partner = nullptr;
    quint32 serializeTo(uchar* buffer) override
    {
        // Runs in the middle of a flush. The partner's block has already been written with the old
        // number, so its new mark has to outlast the end of this flush.
        if (partner) {
            partner->number += 1;
            partner->needsFlush();
        }
        return TestRecord::serializeTo(buffer);
    }
};

class MarkingFactory : public TestFactory {
public:
    Node* createContainer(const NodeInit& init) override
    {
        if (init.net && init.net->index() == 0) return new MarkingRecord(init);
        return TestFactory::createContainer(init);
    }
};

TEST_F(KernelStore, AChangeMadeWhileFlushingWaitsForTheNextFlush)
{
    MarkingFactory marking;
    auto brain = Brain::initWithContentsOfDirectory(package(), withFactory(&marking));
    ASSERT_TRUE(brain);
    TestRecord* first = makeRecord(*brain, "first"); // written first
    // The cast holds because MarkingFactory creates the rows of net 0 as MarkingRecord.
    auto* second = static_cast<MarkingRecord*>(makeRecord(*brain, "second"));
    second->partner = first;
    ASSERT_TRUE(brain->flushContents());
    EXPECT_EQ(first->number, 1u);
    // If the flush cleared the marks of all records it had written, the new number would stay in
    // memory and not reach the file. The file holds 0 at this point, memory holds 1.
    EXPECT_TRUE(first->isModified());
    EXPECT_TRUE(brain->hasChanges());
    // Cleared before the next flush, so that nothing can mark the first record again and
    // hasChanges() can become false.
    second->partner = nullptr;
    ASSERT_TRUE(brain->flushContents());
    EXPECT_FALSE(brain->hasChanges());
    const quint32 id = first->ID();
    brain.reset();
    auto reopened = openBrain(package());
    // The second flush brought the number 1 into the file.
    EXPECT_EQ(record(reopened->neuralNetAtIndex(0)->rowWithID(id))->number, 1u);
}

} // namespace

namespace {

TEST_F(KernelStore, ReadOnlyWithAMissingNetFile)
{
    {
        auto brain = openBrain(package());
        build(*brain);
        ASSERT_TRUE(brain->flushContents());
    }
    // File 5 belongs to net 4, where the long text of r3 is kept.
    QFile::remove(netFile(package(), 5));
    auto args = programOptions();
    args.readOnly = true;
    int error = -1;
    auto brain = openBrain(package(), &error, args);
    ASSERT_TRUE(brain) << error;
    EXPECT_TRUE(brain->readOnly());
    // The missing file counts as one error, and the link to the text it held as another below.
    EXPECT_EQ(brain->failedInit(), 1u);
    quint32 childs = 0;
    // The counts that are not wanted may be passed as null.
    brain->failedInitOfParents(nullptr, &childs, nullptr);
    EXPECT_EQ(childs, 1u); // the text atom's link
    // A read-only open may not create the missing file.
    EXPECT_FALSE(QFileInfo::exists(netFile(package(), 5)));
    snapshot(*brain);
    EXPECT_FALSE(brain->backupCopy(false, path("Copy"))); // one file is not there to copy
}

} // namespace
