// Reading packages of the older generation: their fields, their login, the
// in-use question, and damaged or hostile files, which fail the open with a
// log line and never crash.

#include "tests/legacy/LegacySupport.h"

#include "Zaro/exchange/legacy/KBase1.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace legacytest;
using legacy::Node;

namespace {

// Fixture for the tests here, giving each test its own scratch folder. A test builds a package
// with OldPackageWriter, writes it there and opens it with a fresh KBase1. What the user would
// answer is set in interaction before the call, and the alerts or login prompts it recorded are
// checked afterwards.
class OldPackage : public zarotest::ScratchDirTest {
protected:
    ScriptedInteraction interaction;
    QString package() const { return path(QStringLiteral("Old.zrBase")); }
};

// Round trip of one document row: each value goes in by column or link number through the writer
// and must come back through the reader's accessor for it. The file closes with the state after
// closeDatabase.
TEST_F(OldPackage, ReadsTheFieldsOfARow)
{
    OldPackageWriter w;
    RowFields fields;
    fields.columns.insert(KBase1::kURLColumn, Col::t(QStringLiteral("http://example.com/x")));
    fields.columns.insert(KBase1::kCommentColumn, Col::t(QStringLiteral("a comment")));
    fields.columns.insert(KBase1::kAliasesColumn, Col::t(QStringLiteral("one; two")));
    fields.columns.insert(KBase1::kLinkIDColumn, Col::u(77));
    // The length is passed because the first byte is zero; built as a C string the array would be
    // empty, and the check on data() below would no longer cover embedded zeros.
    fields.columns.insert(KBase1::kDataColumn, Col::b(QByteArray("\x00\x01\xff", 3)));
    // Several fields share this one number, so the accessors must mask as well as shift: the 5
    // placed at bit 17 comes back as label 5, though lower bits are set too. The writer adds the
    // document kind at bits 8-10.
    const quint64 flags = 0x1000 | 0x4000 | (5u << 17) | (3u << 4) | 0x2000;
    const quint32 id = w.document(QStringLiteral("Title é"), KBase1::RTFKind,
                                  w.text(QStringLiteral("body")), 0, flags, fields);
    // The position in the second list is the column number in the properties row, so "ann" is
    // propertyText(0) and "Old Name" is propertyText(3).
    w.finish({id}, {QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("old comments"),
                    QStringLiteral("Old Name")});
    ASSERT_TRUE(w.write(package()));

    KBase1 reader;
    ASSERT_TRUE(reader.openDatabaseAtPath(package()));
    ASSERT_NE(reader.root(), nullptr);
    // ASSERT rather than EXPECT wherever a later line dereferences or relies on the result, so a
    // failed lookup ends the test instead of crashing it.
    ASSERT_EQ(reader.root()->members, QList<quint32>{id});
    const Node* row = reader.brain()->node(0, id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(reader.title(*row), QStringLiteral("Title é"));
    EXPECT_EQ(reader.comment(*row), QStringLiteral("a comment"));
    EXPECT_EQ(KBase1::documentKind(*row), int(KBase1::RTFKind));
    EXPECT_EQ(KBase1::label(*row), 5u);
    EXPECT_EQ(KBase1::sortCode(*row), 11u);
    EXPECT_EQ(legacy::unsignedAtColumn(*row, KBase1::kLinkIDColumn), 77u);
    EXPECT_EQ(reader.data(*row), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(legacy::atomText(reader.link(*row, KBase1::kContentLink)), QStringLiteral("body"));
    // The document was given links 3 and 7 only, so asking for the stored file must answer no
    // rather than fail.
    EXPECT_FALSE(reader.linkHasContent(*row, KBase1::kStoredFileLink));
    EXPECT_EQ(reader.propertyText(0), QStringLiteral("ann"));
    EXPECT_EQ(reader.propertyText(3), QStringLiteral("Old Name"));
    EXPECT_EQ(reader.resolvedPath(), QDir(package()).absolutePath());
    EXPECT_EQ(reader.filesPath(), QDir(package()).absolutePath() + QStringLiteral("/Files"));

    // Closing drops the brain, the root and the path together. Node pointers such as row are not
    // used past this point.
    reader.closeDatabase();
    EXPECT_EQ(reader.brain(), nullptr);
    EXPECT_EQ(reader.root(), nullptr);
    EXPECT_TRUE(reader.resolvedPath().isEmpty());
}

// Link numbers are not stored; they follow from adding up run lengths. The group has links 0 and
// 3, written as a run of 1, an empty run of 2 and a run of 1, so link 3 is found in the third run.
TEST_F(OldPackage, LinksCountOverRunsAndTheFirstRunMakesAGroup)
{
    OldPackageWriter w;
    const quint32 child = w.document(QStringLiteral("Child"), 0, w.text(QStringLiteral("x")));
    const quint32 group = w.group(QStringLiteral("Folder"), QStringLiteral("T-1"), {child});
    // A row whose first run reaches an atom is no group, even with a table later.
    RowFields notGroup;
    // Links 0 and 1 become two runs, text first and table second. A reader that searched all runs
    // for a table would wrongly find T-2 here.
    notGroup.links.insert(0, w.text(QStringLiteral("first")));
    notGroup.links.insert(1, w.table(QStringLiteral("T-2"), {}));
    const quint32 plain = w.row(notGroup);
    w.finish({group, plain});
    ASSERT_TRUE(w.write(package()));

    KBase1 reader;
    ASSERT_TRUE(reader.openDatabaseAtPath(package()));
    const Node* g = reader.brain()->node(0, group);
    const Node* table = legacy::childTable(*reader.brain(), *g);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->name, QStringLiteral("T-1"));
    EXPECT_EQ(table->members, QList<quint32>{child});
    EXPECT_EQ(reader.title(*g), QStringLiteral("Folder"));
    EXPECT_EQ(legacy::childTable(*reader.brain(), *reader.brain()->node(0, plain)), nullptr);
    // Link 2 of the group lies in the empty run between links 0 and 3.
    EXPECT_EQ(reader.link(*g, 2), nullptr);
    // The group's runs cover links 0 to 3, so 99 lies past the last run and must give null, just
    // as a gap does.
    EXPECT_EQ(reader.link(*g, 99), nullptr);
}

// The title normally comes from the atom at link 3. With no links at all, the reader has to fall
// back to the text stored in the row itself.
TEST_F(OldPackage, ARowWithoutLinksIsTitledByItsOwnText)
{
    OldPackageWriter w;
    RowFields fields;
    fields.ownText = "Own text";
    const quint32 id = w.row(fields);
    w.finish({id});
    ASSERT_TRUE(w.write(package()));
    KBase1 reader;
    ASSERT_TRUE(reader.openDatabaseAtPath(package()));
    EXPECT_EQ(reader.title(*reader.brain()->node(0, id)), QStringLiteral("Own text"));
}

TEST_F(OldPackage, AnInUsePackageIsOpenedOnlyWhenTheUserSaysContinue)
{
    struct Case {
        int answer;
        bool opens;
    };
    // The answer is the index of the pressed button in the order checked below: 0 is Cancel and
    // leaves the package closed, 1 is Continue and opens it.
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.answer);
        const QString folder = path(QStringLiteral("InUse%1.zrBase").arg(c.answer));
        OldPackageWriter w;
        w.finish({w.document(QStringLiteral("a"), 0, w.text(QStringLiteral("x")))});
        ASSERT_TRUE(w.write(folder));
        zarotest::writeFile(folder + QStringLiteral("/Zaro.lock"), "other host");
        // Taken after the lock file is written, so the comparison at the end covers the mark and
        // its content on both the refused and the continued open.
        const auto before = snapshot(folder);
        // interaction lives across both passes; without clearing, the second pass would count two
        // alerts instead of one.
        interaction.alerts.clear();
        interaction.answers = {c.answer};
        KBase1 reader;
        EXPECT_EQ(reader.openDatabaseAtPath(folder), c.opens);
        EXPECT_EQ(reader.brain() != nullptr, c.opens);
        ASSERT_EQ(interaction.alerts.size(), 1u);
        EXPECT_EQ(interaction.alerts[0].title, QStringLiteral("Initialization"));
        EXPECT_EQ(interaction.alerts[0].message,
                  QStringLiteral("Database seems to be already in use!"));
        EXPECT_EQ(interaction.alerts[0].buttons,
                  (QStringList{QStringLiteral("Cancel"), QStringLiteral("Continue")}));
        EXPECT_EQ(snapshot(folder), before); // the mark stays the other program's
    }
}

// Opening and logging in are separate steps: every package here opens, and authenticate() alone
// decides on the login, comparing what was typed with properties 0 (user) and 1 (password).
TEST_F(OldPackage, TheLoginIsCheckedAgainstTheOldProperties)
{
    struct Case {
        const char* name;
        QStringList properties;
        bool confirm;
        QString user, password;
        bool authenticates;
        bool asks;
    };
    // "Secret" against "secret" shows that case counts. "cancelled" types the right login but does
    // not confirm it, so it must fail. "noLogin" has a properties row without columns, and is let
    // in without a prompt.
    const QList<Case> cases = {
        {"right", {"ann", "secret"}, true, "ann", "secret", true, true},
        {"wrongPassword", {"ann", "secret"}, true, "ann", "Secret", false, true},
        {"wrongUser", {"ann", "secret"}, true, "bob", "secret", false, true},
        {"cancelled", {"ann", "secret"}, false, "ann", "secret", false, true},
        {"noLogin", {}, true, "", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QString::fromLatin1(c.name));
        OldPackageWriter w;
        w.finish({}, c.properties);
        ASSERT_TRUE(w.write(folder));
        KBase1 reader;
        ASSERT_TRUE(reader.openDatabaseAtPath(folder));
        interaction.loginInfos.clear();
        interaction.loginAnswer = c.confirm;
        interaction.typedUser = c.user;
        interaction.typedPassword = c.password;
        EXPECT_EQ(reader.authenticate(), c.authenticates);
        // Asking is checked apart from the result, since a package without a login must pass
        // without showing a prompt.
        EXPECT_EQ(!interaction.loginInfos.isEmpty(), c.asks);
        if (c.asks) {
            EXPECT_EQ(interaction.loginInfos.value(0),
                      QStringLiteral("Database:\n %1").arg(reader.resolvedPath()));
        }
    }
}

TEST_F(OldPackage, WithoutAPropertiesRowTheLoginFails)
{
    OldPackageWriter w;
    // database() is called directly because finish() would add a "Properties" table. An absent row
    // differs from the empty one in "noLogin" above: the empty row lets the user in, the absent
    // one refuses, and neither prompts.
    w.database({w.table(QStringLiteral("Root"), {})});
    ASSERT_TRUE(w.write(package()));
    KBase1 reader;
    ASSERT_TRUE(reader.openDatabaseAtPath(package()));
    EXPECT_EQ(reader.properties(), nullptr);
    EXPECT_FALSE(reader.authenticate());
    EXPECT_TRUE(interaction.loginInfos.isEmpty());
}

// --- Damaged and hostile packages ---------------------------------------------------

struct Damage {
    std::string name;
    std::function<void(const QString& folder)> apply;
    QString logged;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; otherwise
// a failure would show the raw bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.name;
}

// n is the number in the file name, counted from 1, while nets count from 0: file 1 holds net 0
// with its rows and tables, file 2 holds net 1 with the texts.
QString netPath(const QString& folder, int n)
{
    return folder + QStringLiteral("/Zaro-%1.database").arg(n);
}

// A keep of zero or more is the length that stays; a negative one is taken off the end. For a file
// of 200 bytes, 7 leaves 7 bytes and -3 leaves 197.
void cutNet(const QString& folder, int n, qsizetype keep)
{
    const QByteArray bytes = readAll(netPath(folder, n));
    zarotest::writeFile(netPath(folder, n), bytes.left(keep < 0 ? bytes.size() + keep : keep));
}

// Overwrites in place, so the file keeps its size as long as the patch lies inside it. The header
// offsets are 0 for the magic, 4 for the version, 6 for the net number and 8 for the node count.
void patchNet(const QString& folder, int n, qsizetype at, const QByteArray& with)
{
    QByteArray bytes = readAll(netPath(folder, n));
    bytes.replace(at, with.size(), with);
    zarotest::writeFile(netPath(folder, n), bytes);
}

// Adds whole nodes and raises the count in the header to match. Without that the reader would see
// the new bytes as leftovers and never reach the damage inside them. nodes must be the number of
// nodes in the appended bytes.
void appendToNet(const QString& folder, int n, const QByteArray& node, int nodes = 1)
{
    QByteArray bytes = readAll(netPath(folder, n));
    const quint64 count =
        platform::readBigEndian(reinterpret_cast<const unsigned char*>(bytes.constData() + 8), 4);
    bytes.replace(8, 4, be(count + quint64(nodes), 4));
    zarotest::writeFile(netPath(folder, n), bytes + node);
}

class DamagedOldPackage : public OldPackage, public ::testing::WithParamInterface<Damage> {};

// Writes a good package, spoils it in one way and expects the open to fail for that very reason. A
// failed open must leave no brain or root behind, and a later export must fail too.
TEST_P(DamagedOldPackage, FailsTheOpenWithALogLine)
{
    OldPackageWriter w;
    const quint32 a = w.document(QStringLiteral("a"), 0, w.text(QStringLiteral("text")));
    w.finish({a}, {QStringLiteral("u"), QStringLiteral("p")});
    ASSERT_TRUE(w.write(package()));
    GetParam().apply(package());
    // Taken after the damage, so it proves that neither the failed open nor the export touched the
    // package.
    const auto before = snapshot(package());
    zarotest::LogCapture log;
    KBase1 reader;
    EXPECT_FALSE(reader.openDatabaseAtPath(package()));
    EXPECT_EQ(reader.brain(), nullptr);
    EXPECT_EQ(reader.root(), nullptr);
    EXPECT_TRUE(log.contains(GetParam().logged)) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(reader.exportRecordsToPath(path(QStringLiteral("out"))) == false);
    EXPECT_EQ(snapshot(package()), before);
}

// Two cuts of net 0 differ in what they leave after the 12-byte header. Keeping 15 bytes leaves 3
// for the five nodes announced, so the count itself is refused; keeping 60 leaves 48 of the first
// row's 71 bytes, so reading starts and runs out. Net file 7 holds no nodes in this package, yet
// it must exist.
INSTANTIATE_TEST_SUITE_P(
    Damaged, DamagedOldPackage,
    ::testing::Values(
        Damage{"missingNetFile", [](const QString& f) { QFile::remove(netPath(f, 7)); },
               "cannot be read"},
        Damage{"emptyNetFile", [](const QString& f) { cutNet(f, 1, 0); }, "has no header"},
        Damage{"headerCut", [](const QString& f) { cutNet(f, 1, 7); }, "has no header"},
        Damage{"lastByteCut", [](const QString& f) { cutNet(f, 1, -1); }, "cut short"},
        Damage{"textNetCut", [](const QString& f) { cutNet(f, 2, -3); }, "cut short"},
        Damage{"countBeyondTheBytes", [](const QString& f) { cutNet(f, 1, 15); },
               "node count is wrong"},
        Damage{"cutInsideALaterNode", [](const QString& f) { cutNet(f, 1, 60); }, "cut short"},
        Damage{"wrongMagic", [](const QString& f) { patchNet(f, 1, 0, "XXXX"); }, "has no header"},
        Damage{"unknownVersion", [](const QString& f) { patchNet(f, 3, 4, be(2, 2)); },
               "unknown version"},
        Damage{"wrongNetNumber", [](const QString& f) { patchNet(f, 2, 6, be(4, 2)); },
               "belongs to net 4"},
        Damage{"hugeNodeCount", [](const QString& f) { patchNet(f, 1, 8, be(0xFFFFFFFF, 4)); },
               "node count is wrong"},
        Damage{"trailingBytes",
               [](const QString& f) {
                   // The count stays as it was, so these four bytes belong to no node.
                   zarotest::writeFile(netPath(f, 1), readAll(netPath(f, 1)) + "junk");
               },
               "bytes follow"},
        Damage{"hugeBlockLength",
               [](const QString& f) {
                   // The announced length is close to the 32-bit limit: adding 16 to it in 32 bits
                   // gives 0, so a bounds check done that way would pass. No data follows the
                   // length.
                   appendToNet(f, 2,
                               be(1, 1) + be(900, 4) + be(0, 4) + be(1, 1) + be(0xFFFFFFF0, 4));
               },
               "cut short"},
        Damage{"unknownNodeKind",
               [](const QString& f) { appendToNet(f, 1, be(9, 1) + be(901, 4) + be(0, 4)); },
               "unknown kind 9"},
        Damage{"unknownAtomClass",
               [](const QString& f) {
                   appendToNet(f, 2, be(1, 1) + be(902, 4) + be(0, 4) + be(7, 1) + block("x"));
               },
               "unknown class"},
        Damage{"shortDate",
               [](const QString& f) {
                   appendToNet(f, 2, be(1, 1) + be(903, 4) + be(0, 4) + be(2, 1) + block("1234"));
               },
               "not 8 bytes"},
        Damage{"nodeIDZero",
               [](const QString& f) {
                   // An empty run of links is written with ID 0, so a node with that ID could not
                   // be told from no node.
                   appendToNet(f, 2, be(1, 1) + be(0, 4) + be(0, 4) + be(1, 1) + block("x"));
               },
               "has ID 0"},
        Damage{"duplicateNode",
               [](const QString& f) {
                   // ID 16 is the first one handed out in each net; in net 1 it is already the
                   // atom holding "text".
                   appendToNet(f, 2, be(1, 1) + be(16, 4) + be(0, 4) + be(1, 1) + block("x"));
               },
               "there twice"},
        Damage{"linkIntoNet12",
               [](const QString& f) {
                   // A row with no columns and one run of length 1. Nets run from 0 to 9, so the
                   // net number must be checked before it is used to look up node 16.
                   appendToNet(f, 1,
                               be(2, 1) + be(904, 4) + be(0, 4) + block({}) + be(0, 2) + be(1, 2) +
                                   be(12, 2) + be(16, 4) + be(1, 2));
               },
               "links into net 12"},
        Damage{"unknownColumnKind",
               [](const QString& f) {
                   // One column, number 3, whose kind byte is 8; the writer's kinds are 1 to 3.
                   // The kind decides how many bytes follow, so an unknown one cannot be skipped.
                   appendToNet(f, 1,
                               be(2, 1) + be(905, 4) + be(0, 4) + block({}) + be(1, 2) + be(3, 2) +
                                   be(8, 1) + be(0, 2));
               },
               "column of unknown kind"},
        Damage{"tableListsATable",
               [](const QString& f) {
                   // Table 906 lists table 907: tables hold rows only.
                   appendToNet(f, 1,
                               be(3, 1) + be(906, 4) + be(0, 4) + block("A") + be(1, 4) +
                                   be(907, 4) + be(3, 1) + be(907, 4) + be(0, 4) + block("B") +
                                   be(0, 4),
                               2);
               },
               "of the wrong kind"},
        Damage{"tableNameNotUTF8",
               [](const QString& f) {
                   // The bytes FF and FE occur nowhere in valid UTF-8.
                   appendToNet(f, 1,
                               be(3, 1) + be(908, 4) + be(0, 4) + block("\xff\xfe") + be(0, 4));
               },
               "damaged name"},
        Damage{"databaseOutsideNet0",
               [](const QString& f) {
                   appendToNet(f, 2, be(4, 1) + be(909, 4) + be(0, 4) + be(0, 4));
               },
               "outside net 0"},
        Damage{"notAFolder",
               [](const QString& f) {
                   QDir(f).removeRecursively();
                   zarotest::writeFile(f, "a file");
               },
               "no older database"}),
    zarotest::ParamName());

// Both packages have well-formed net files and fail one step later. Without database() all ten
// files are bare headers and there is no database object; with it the object exists but lists
// "Other" instead of "Root".
TEST_F(OldPackage, DamagedWithoutRootOrDatabaseObjectFails)
{
    for (const bool withDatabase : {false, true}) {
        SCOPED_TRACE(withDatabase);
        const QString folder = path(QStringLiteral("NoRoot%1").arg(withDatabase));
        OldPackageWriter w;
        if (withDatabase) w.database({w.table(QStringLiteral("Other"), {})});
        ASSERT_TRUE(w.write(folder));
        zarotest::LogCapture log;
        KBase1 reader;
        EXPECT_FALSE(reader.openDatabaseAtPath(folder));
        EXPECT_TRUE(log.contains(withDatabase ? QStringLiteral("table \"Root\"")
                                              : QStringLiteral("database object")));
    }
}

} // namespace
