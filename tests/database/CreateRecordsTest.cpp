// Record creation: titles, default names, the table and group rules, files
// written, copied or kept where they are indexed, dates, links, what groups
// take from their parent, wiki strings, and records found in the nets and
// written with the flush of the caller's commit.

#include "tests/database/CreateTestSupport.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/text/StringEncodings.h"
#include "platform/Dates.h"
#include "platform/PropertyList.h"

#include <QtCore/QRegularExpression>

#include <functional>

using namespace createtest;

namespace {

// Fixture for the tests that take no parameter. The parameterised suites below derive from
// CreateTest as well, each under its own class, because GoogleTest wants one fixture class for all
// tests of a suite.
class Creating : public CreateTest {};

// ---------------------------------------------------------------- titles

struct TitleCase {
    // Printed by PrintTo when a case fails.
    const char* name;
    // Goes into the options as the asked name; the next two fields go in as text and URL, and the
    // last is the title expected from them.
    QString wish;
    QString text;
    QString URL;
    QString title;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// TitleCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << c.name;
}

class Titles : public CreateTest, public ::testing::WithParamInterface<TitleCase> {};

// Hands over name, text and URL together and lets createContentOfType choose. The cases fix the
// order of choice: a name with something in it beats the text, and text without any words gives
// way to the URL.
TEST_P(Titles, ComeFromNameTextOrURL)
{
    const TitleCase& c = GetParam();
    KBase2::CreateOptions o;
    // The type is the same for all cases, so a different title can come only from the three
    // strings.
    o.type = PlainTextType;
    o.name = c.wish;
    o.text = c.text;
    o.URL = c.URL;
    o.group = root;
    KRecord* record = kbase->createContentOfType(o);
    // Asserted and not merely expected, because the next line reads through the pointer.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title(), c.title);
}

// Longer than the 256 characters a title may have, so the LongLineIsCut case loses 44 of its 300
// characters.
const QString kLong = QString(300, QLatin1Char('x'));

// In the first case three blank lines are skipped, then "Words here [remark]" is cut before the
// bracket and its trailing blank goes too. A bracket in first place cuts nothing, or the title
// would be empty. In a name the line feed is dropped, not turned into a blank, so "Two\nlines"
// gives "Twolines". The mailto URL has no slash, so what follows the colon is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, Titles,
    ::testing::Values(
        TitleCase{"BlankLinesThenRemark",
                  {},
                  QStringLiteral("\n \n\t\nWords here [remark]\nmore"),
                  {},
                  QStringLiteral("Words here")},
        TitleCase{"ClosingBracket", {}, QStringLiteral("Words] here"), {}, QStringLiteral("Words")},
        TitleCase{"BracketFirstIsKept",
                  {},
                  QStringLiteral("[Draft] notes"),
                  {},
                  QStringLiteral("[Draft] notes")},
        TitleCase{
            "CarriageReturnEndsTheLine", {}, QStringLiteral("One\rTwo"), {}, QStringLiteral("One")},
        TitleCase{"RunsOfWhiteCollapse", {}, QStringLiteral("a  \t b"), {}, QStringLiteral("a b")},
        TitleCase{"LongLineIsCut", {}, kLong, {}, kLong.left(256)},
        TitleCase{"NameWins",
                  QStringLiteral("Chosen"),
                  QStringLiteral("Text"),
                  {},
                  QStringLiteral("Chosen")},
        TitleCase{"WhiteNameIsNoName",
                  QStringLiteral(" \t"),
                  QStringLiteral("Text"),
                  {},
                  QStringLiteral("Text")},
        TitleCase{"NameLosesLineFeedsAndBlanks",
                  QStringLiteral("  Two\nlines "),
                  {},
                  {},
                  QStringLiteral("Twolines")},
        TitleCase{"NameInComposedForm",
                  QStringLiteral("Cafe\u0301"),
                  {},
                  {},
                  QStringLiteral("Caf\u00e9")},
        TitleCase{"URLLastComponent",
                  {},
                  {},
                  QStringLiteral("http://example.com/docs/report.html"),
                  QStringLiteral("report.html")},
        TitleCase{"WhiteTextFallsToURL",
                  {},
                  QStringLiteral("  \n "),
                  QStringLiteral("https://example.com/a/b"),
                  QStringLiteral("b")},
        TitleCase{"URLWithoutScheme",
                  {},
                  {},
                  QStringLiteral("mailto:someone@example.com"),
                  QStringLiteral("someone@example.com")}),
    zarotest::ParamName());

TEST_F(Creating, PlainTextGetsAUtf8FileWithThePlainTextExtension)
{
    // Starts with blank lines, indentation and a bracketed remark so that title and file must
    // differ: the title is drawn from the first line with words, while the file gets the text
    // unchanged.
    const QString text = QStringLiteral("\n\n  Wörds here [remark]\nsecond line");
    KRecord* record = textRecord(text);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title(), QStringLiteral("Wörds here"));
    EXPECT_EQ(record->contentType(), unsigned(PlainTextType));
    // The folder between txt and the file is one hexadecimal digit. Which digit is left open, so
    // the test does not depend on how it is chosen.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\./txt/[0-9a-f]/Wörds here\\.txt$"))
                    .match(record->normalizedPath())
                    .hasMatch())
        << record->normalizedPath().toStdString();
    EXPECT_EQ(varno::lastPathComponent(record->path()), QStringLiteral("Wörds here.txt"));
    EXPECT_EQ(contents(record->path()), text.toUtf8());
    EXPECT_EQ(record->encoding(), kStringEncodingUTF8);
    // The size counts UTF-8 bytes and the next check counts UTF-16 units. The ö takes two bytes
    // but one unit, so this text has 36 bytes and 35 characters.
    EXPECT_EQ(record->fileSize(), quint64(text.toUtf8().size()));
    EXPECT_EQ(record->numberOfCharacters(), quint32(text.size()));
    // Wörds, here, remark, second, line.
    EXPECT_EQ(record->numberOfWords(), 5u);
    EXPECT_FALSE(record->indexed());
    EXPECT_FALSE(record->UUID().isEmpty());
    EXPECT_EQ(record->parentContainer(), root);
}

// Covers titles that cannot serve as a file name, such as "..", which means a folder, or "/",
// which separates path components. The file then takes the name of its kind, while the record
// keeps the title.
TEST_F(Creating, ATitleThatMakesNoFileNameNamesTheFileByItsKind)
{
    struct Case {
        const char* title;
        unsigned type;
        const char* fileName;
    };
    // The title ".." comes with two types, which shows that the substitute name and the extension
    // both follow the type.
    const Case cases[] = {
        {".", PlainTextType, "Plain Text.txt"}, {"..", PlainTextType, "Plain Text.txt"},
        {"/", PlainTextType, "Plain Text.txt"}, {"~", PlainTextType, "Plain Text.txt"},
        {"..", HTMLType, "HTML Page.html"},     {"/", BookmarkType, "Bookmark.webloc"},
    };
    for (const Case& c : cases) {
        // The type is part of the trace because the title alone would not tell the two ".." cases
        // apart.
        SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.type));
        KBase2::CreateOptions o;
        o.type = c.type;
        o.name = QString::fromUtf8(c.title);
        o.text = QStringLiteral("some words");
        if (c.type == BookmarkType) o.URL = QStringLiteral("https://example.com/");
        o.group = root;
        KRecord* record = kbase->createContentOfType(o);
        ASSERT_TRUE(record);
        // The title stays as it was asked for; only the file is named apart.
        EXPECT_EQ(record->title(), QString::fromUtf8(c.title));
        // Four cases in the same database ask for "Plain Text.txt", so a number may be added to
        // keep the files apart. The pattern takes out a dash with digits before a dot: "Plain
        // Text-1.txt" is compared as "Plain Text.txt". The lookahead leaves the dot in place.
        EXPECT_EQ(
            varno::lastPathComponent(record->path()).remove(QRegularExpression("-\\d+(?=\\.)")),
            QString::fromUtf8(c.fileName));
        // The slash is added so that a neighbouring folder whose name merely begins like the files
        // folder does not pass. This is what a title of ".." must not get around.
        EXPECT_TRUE(record->path().startsWith(files + QLatin1Char('/')));
        EXPECT_TRUE(QFileInfo::exists(record->path()));
    }
}

TEST_F(Creating, TextOfKindsThatKeepNoPlainFileWritesNone)
{
    // Rich text kinds keep their data, not their indexed text.
    KBase2::CreateOptions o;
    // The text is given without data, so there is nothing of this kind's own format to write.
    o.type = RTFType;
    o.text = QStringLiteral("Indexed only");
    o.group = root;
    KRecord* record = kbase->createContentOfType(o);
    ASSERT_TRUE(record);
    // The record has no path and no encoding, and the listing below shows that no stray file was
    // written either.
    EXPECT_TRUE(record->normalizedPath().isEmpty());
    EXPECT_EQ(record->encoding(), 0u);
    EXPECT_TRUE(filesBelow(files).isEmpty());
}

// ---------------------------------------------------------------- default names

int numberIn(const QString& name, const QString& prefix)
{
    // Returns the number that follows the prefix and one blank, or -1. The prefix must stand at
    // the very start: with "Plain Text", the name "Plain Text 3" gives 3 but "New Plain Text 3"
    // gives -1, which keeps the two families of names apart.
    if (!name.startsWith(prefix + QLatin1Char(' '))) return -1;
    bool ok = false;
    // An empty rest or one with other characters, as in "Plain Text 3b", fails the conversion and
    // also ends as -1.
    const int n = name.mid(prefix.size() + 1).toInt(&ok);
    return ok ? n : -1;
}

// The names are asked of the class and not of a database, so the test does not assume that
// counting starts at 1. It reads a first number and checks that the next one is higher by one.
TEST_F(Creating, DefaultNamesCountPerTypeAndApartFromNewContentNames)
{
    // Asking for a name uses up its number, so this call itself counts: the next one further down
    // must give exactly one more, although plain text records were created in between.
    const int newBefore =
        numberIn(KBase2::numberedNameForNewContentOfType(PlainTextType), "New Plain Text");
    ASSERT_GE(newBefore, 1);

    // Creates a record with neither name, text nor URL, so its title has to be the default name of
    // its type. A failed creation gives an empty title, which numberIn turns into -1.
    auto unnamed = [&](unsigned type) {
        KBase2::CreateOptions o;
        o.type = type;
        o.group = root;
        KRecord* record = kbase->createContentOfType(o);
        return record ? record->title() : QString();
    };
    const int first = numberIn(unnamed(PlainTextType), "Plain Text");
    ASSERT_GE(first, 1);
    EXPECT_EQ(numberIn(unnamed(PlainTextType), "Plain Text"), first + 1);
    // The new-content names went on counting by themselves.
    EXPECT_EQ(numberIn(KBase2::numberedNameForNewContentOfType(PlainTextType), "New Plain Text"),
              newBefore + 1);

    // RTF and RTFD share their name, not their counter.
    const int rtf = numberIn(unnamed(RTFType), "Rich Text");
    // Taken between two RTF names on purpose. If RTF is at n and RTFD at m, the calls must give n,
    // m, n + 1 and m + 1; with a shared counter the third would be one too high.
    const int rtfd = numberIn(KBase2::defaultNameForContentType(RTFDType), "Rich Text");
    EXPECT_EQ(numberIn(unnamed(RTFType), "Rich Text"), rtf + 1);
    EXPECT_EQ(numberIn(KBase2::defaultNameForContentType(RTFDType), "Rich Text"), rtfd + 1);

    // Null, not merely empty, is how a type without a new-content name is reported. The same holds
    // for a number above the range of types.
    EXPECT_TRUE(KBase2::numberedNameForNewContentOfType(UnknownType).isNull());
    EXPECT_TRUE(KBase2::numberedNameForNewContentOfType(17).isNull());
    // This variant gives the bare name. The whole string is compared, so an added number would
    // fail here.
    EXPECT_EQ(KBase2::nameForNewContentOfType(SheetType), QStringLiteral("New Table"));
}

TEST_F(Creating, NewContentIsNamedByTheNumberedNewContentName)
{
    // Two entry points are used for the same kind of content, and both must draw on one counter: n
    // from this call, n + 1 from createNewContentOfType below.
    KRecord* group = kbase->createNewGroupInGroup(root);
    ASSERT_TRUE(group);
    const int n = numberIn(group->title(), "New Group");
    EXPECT_GE(n, 1);
    KRecord* next = kbase->createNewContentOfType(GroupType, root);
    ASSERT_TRUE(next);
    EXPECT_EQ(numberIn(next->title(), "New Group"), n + 1);
    EXPECT_EQ(group->childTableName(), QStringLiteral("Group"));
    // A given name replaces the numbered one entirely.
    KRecord* named = kbase->createNewGroupNamed(QStringLiteral("Projects"), root);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->title(), QStringLiteral("Projects"));
    // Type 0 has no new-content name.
    EXPECT_EQ(kbase->createNewContentOfType(UnknownType, root), nullptr);
}

// ---------------------------------------------------------------- rules

struct RuleCase {
    const char* name;
    // Changes options that are already filled in. It also gets the database and its root group, so
    // that a case can first create an unsuitable parent to put the new record into.
    std::function<void(KBase2::CreateOptions&, KBase2& kbase, KRecord* root)> request;
    const char* table; // the new group's table; nullptr: refused
};

void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds accepted and refused requests in one suite; the table in the parameter decides which
// outcome is checked.
class Rules : public CreateTest, public ::testing::WithParamInterface<RuleCase> {};

// An accepted request must give a record with the expected table. A refused one must return null
// and also leave the files folder empty, since a file without a record would never be found again
// through the database.
TEST_P(Rules, AreKeptOrTheRequestIsRefusedWithoutAFileLeft)
{
    const RuleCase& c = GetParam();
    KBase2::CreateOptions o;
    // Group and name are set before the case has its turn, so a case states only what differs and
    // can also take the group away again.
    o.group = root;
    o.name = QStringLiteral("Name");
    c.request(o, *kbase, root);
    KRecord* record = kbase->createContentOfType(o);
    // The folder can be expected to be empty even where a case made a parent first, because those
    // parents are rich text records without data or smart groups, and neither writes a file.
    if (!c.table) {
        EXPECT_EQ(record, nullptr);
        EXPECT_TRUE(filesBelow(files).isEmpty()) << filesBelow(files).join(", ").toStdString();
        return;
    }
    ASSERT_TRUE(record);
    EXPECT_EQ(record->childTableName(), QString::fromUtf8(c.table));
}

// Fills in type, text and data but leaves the group alone. With content to store, a refused
// request has something that could be left behind on disk, which makes the check for files
// worthwhile.
void asText(KBase2::CreateOptions& o)
{
    o.type = PlainTextType;
    o.text = QStringLiteral("Some words");
    o.data = QByteArray("bytes to be stored");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rules,
    ::testing::Values(RuleCase{"GroupWithoutTableGetsGroup",
                               [](auto& o, auto&, auto*) { o.type = GroupType; }, "Group"},
                      RuleCase{"GroupWithItsOwnTable",
                               [](auto& o, auto&, auto*) {
                                   // The type allows a table of its own choice, and the name is
                                   // kept as given instead of being replaced by "Group".
                                   o.type = GroupType;
                                   o.table = QStringLiteral("Archive");
                               },
                               "Archive"},
                      RuleCase{"NonGroupWithATable",
                               [](auto& o, auto&, auto*) {
                                   // The same table that a group gets by default is refused here,
                                   // because the type is not a group.
                                   asText(o);
                                   o.table = QStringLiteral("Group");
                               },
                               nullptr},
                      RuleCase{"TrashWithoutAGroup",
                               [](auto& o, auto&, auto*) {
                                   o.type = GroupType;
                                   o.table = QStringLiteral("Trash");
                                   // Takes away the root that the test had filled in. The type and
                                   // table go together, so the absent group is the reason for
                                   // refusal.
                                   o.group = nullptr;
                               },
                               nullptr},
                      RuleCase{"TagsThatAreNoGroup",
                               [](auto& o, auto&, auto*) {
                                   o.type = PlainTextType;
                                   o.table = QStringLiteral("Tags");
                               },
                               nullptr},
                      RuleCase{"RootThatIsNoGroup",
                               [](auto& o, auto&, auto*) {
                                   // A smart group does not count as a group here: the root table
                                   // needs GroupType itself.
                                   o.type = SmartGroupType;
                                   o.table = QStringLiteral("Root");
                               },
                               nullptr},
                      RuleCase{"NoGroup",
                               [](auto& o, auto&, auto*) {
                                   asText(o);
                                   // A null group is refused and is not replaced by the root
                                   // group.
                                   o.group = nullptr;
                               },
                               nullptr},
                      RuleCase{"TypeAboveSixteen", [](auto& o, auto&, auto*) { o.type = 17; },
                               nullptr},
                      RuleCase{"IntoATextRecord",
                               [](auto& o, auto& kbase, auto* root) {
                                   // The parent is rich text and not plain text, because a plain
                                   // text parent would write its own file and the check for an
                                   // empty folder would fail.
                                   KBase2::CreateOptions parent;
                                   parent.type = RTFType;
                                   parent.name = QStringLiteral("Not a container");
                                   parent.group = root;
                                   asText(o);
                                   o.group = kbase.createContentOfType(parent);
                               },
                               nullptr},
                      RuleCase{"IntoASmartGroup",
                               [](auto& o, auto& kbase, auto* root) {
                                   asText(o);
                                   // A smart group is refused as a parent although it is made by a
                                   // group-like call; it gathers records by conditions and holds
                                   // none itself.
                                   o.group =
                                       kbase.createSmartGroupNamed(QStringLiteral("Smart"), root);
                               },
                               nullptr},
                      RuleCase{"BookmarkIntoATextRecord",
                               [](auto& o, auto& kbase, auto* root) {
                                   KBase2::CreateOptions parent;
                                   parent.type = RTFType;
                                   parent.name = QStringLiteral("Not a container");
                                   parent.group = root;
                                   // Repeats the text case for a bookmark, whose file is a
                                   // location file made from the URL and not from text or data. It
                                   // must not be left behind either.
                                   o.type = BookmarkType;
                                   o.URL = QStringLiteral("https://example.com/");
                                   o.group = kbase.createContentOfType(parent);
                               },
                               nullptr}),
    zarotest::ParamName());

TEST_F(Creating, AGroupOfAnotherDatabaseIsRefused)
{
    // Both databases stay open during the test, so the refusal cannot come from a closed one.
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    KBase2::CreateOptions o;
    asText(o);
    // A valid group that could take children in its own database; what counts is that kbase does
    // not own it.
    o.group = other->rootGroup();
    EXPECT_EQ(kbase->createContentOfType(o), nullptr);
    EXPECT_TRUE(filesBelow(files).isEmpty());
    // The refusal has to hold on both sides: no file here, and no child attached over there.
    EXPECT_EQ(other->rootGroup()->numberOfChildren(), 0u);
}

TEST_F(Creating, AReadOnlyDatabaseCreatesNothing)
{
    // The second argument opens the database read only. Content with data and a bare new group are
    // then both tried, since they enter through different methods.
    KBase2* readOnly = openCreateDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly);
    KBase2::CreateOptions o;
    asText(o);
    o.group = root;
    EXPECT_EQ(readOnly->createContentOfType(o), nullptr);
    EXPECT_EQ(readOnly->createNewGroupInGroup(root), nullptr);
}

TEST_F(Creating, AnEmptyRequestMakesNoAtomAndNoRecord)
{
    // Type 0 has no default name: nothing at all to store.
    KBase2::CreateOptions o;
    o.group = root;
    EXPECT_EQ(kbase->createUnknownContentNamed(o), nullptr);
    // A null result alone would not show that nothing had been attached to the parent on the way.
    EXPECT_EQ(root->numberOfChildren(), 0u);
}

TEST_F(Creating, SpecialTablesAreUntitledAndTheRootHasNoParent)
{
    KBase2::CreateOptions o;
    o.type = GroupType;
    o.table = QStringLiteral("Root");
    // Given so that there is a name to be dropped; the title field of the Tags group is checked
    // for it at the end.
    o.name = QStringLiteral("Ignored");
    o.group = root;
    // The options name a group, yet a record in the Root table must come out without a parent and
    // without a file.
    KRecord* newRoot = kbase->createGroupNamed(o);
    ASSERT_TRUE(newRoot);
    EXPECT_TRUE(newRoot->isRoot());
    EXPECT_EQ(newRoot->parentContainer(), nullptr);
    EXPECT_TRUE(newRoot->normalizedPath().isEmpty());

    // The same options are used again with only the table changed, so the name and the parent are
    // still those set above.
    o.table = QStringLiteral("Tags");
    KRecord* tags = kbase->createGroupNamed(o);
    ASSERT_TRUE(tags);
    EXPECT_TRUE(tags->isTags());
    // Unlike the root, the Tags group does hang below the group it was given.
    EXPECT_EQ(tags->parentContainer(), root);
    // The field itself is absent, which is stricter than a title that is merely an empty string.
    EXPECT_TRUE(tags->titleField() == nullptr);
}

// ---------------------------------------------------------------- files

TEST_F(Creating, AnIndexedPathInsideTheFilesFolderIsNotIndexed)
{
    // Files in a temporary place are copied in, so a database there could not show how a kept path
    // is treated. Where no other folder is available the test is skipped and does not fail.
    const QString outside = outsideFolder();
    if (outside.isEmpty()) GTEST_SKIP() << "no folder outside the temporary places";
    KBase2* database = openCreateDatabase(outside + QStringLiteral("/Outside.zrBase2"));
    ASSERT_TRUE(database);
    // Placed in the files folder before any record refers to it, in the form the database uses
    // itself: kind, one digit, name.
    const QString inside = zarotest::writeFile(
        database->filesPath() + QStringLiteral("/txt/3/Kept.txt"), "kept words");
    // Has to exist before the record is created, since the message is logged during that call.
    zarotest::LogCapture log;
    KBase2::CreateOptions o;
    o.type = PlainTextType;
    o.path = inside;
    // Asks for indexing although the file lies inside the database; the request goes through, but
    // this flag is overruled.
    o.indexed = true;
    o.group = database->rootGroup();
    KRecord* record = database->createContentOfType(o);
    ASSERT_TRUE(record);
    EXPECT_TRUE(log.contains(QStringLiteral("Internal path ./txt/3/Kept.txt not indexed.")))
        << log.lines().join("\n").toStdString();
    EXPECT_FALSE(record->indexed());
    EXPECT_EQ(record->normalizedPath(), QStringLiteral("./txt/3/Kept.txt"));
    // Titles never come from a path: the type's default name.
    EXPECT_TRUE(record->title().startsWith(QLatin1String("Plain Text ")));
    // The file was not copied.
    EXPECT_EQ(filesBelow(database->filesPath()), QStringList{QStringLiteral("txt/3/Kept.txt")});
}

TEST_F(Creating, AnIndexedFileOutsideStaysWhereItIs)
{
    const QString outside = outsideFolder();
    if (outside.isEmpty()) GTEST_SKIP() << "no folder outside the temporary places";
    const QString file = zarotest::writeFile(outside + QStringLiteral("/Notes.txt"), "notes");
    KBase2::CreateOptions o;
    // Text is given next to the path. It must not lead to a file in the database, because the
    // record already has one.
    o.type = PlainTextType;
    o.text = QStringLiteral("notes");
    o.path = file;
    o.indexed = true;
    o.group = root;
    KRecord* record = kbase->createContentOfType(o);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->indexed());
    EXPECT_EQ(record->path(), file);
    // The five bytes of "notes", read from the file that stayed outside.
    EXPECT_EQ(record->fileSize(), 5u);
    // Has to come before the container is made below, because textRecord writes a file into this
    // same folder.
    EXPECT_TRUE(filesBelow(files).isEmpty());

    // Failing afterwards never removes a file that was given.
    o.group = textRecord(QStringLiteral("no container"));
    // The options still hold the path and the indexed flag; only the group has changed, to a
    // record that cannot have children.
    EXPECT_EQ(kbase->createContentOfType(o), nullptr);
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(Creating, ATemporaryFileIsCopiedInAndTheRecordIsInternal)
{
    // Where the file lies decides the outcome here: anything under the temporary folder may
    // vanish, so a record must not depend on it.
    const QString temporary =
        zarotest::writeFile(QDir::tempPath() + QStringLiteral("/Capture.txt"), "captured words");
    // Asking for indexing makes no difference for a temporary file. Both passes must end with an
    // internal copy.
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "not indexed");
        KBase2::CreateOptions o;
        o.type = PlainTextType;
        o.path = temporary;
        o.indexed = indexed;
        o.group = root;
        KRecord* record = kbase->createContentOfType(o);
        ASSERT_TRUE(record);
        EXPECT_FALSE(record->indexed());
        // Only the start is compared, since the digit folder and the default name that follow are
        // not fixed.
        EXPECT_TRUE(record->normalizedPath().startsWith(QLatin1String("./txt/")));
        EXPECT_EQ(contents(record->path()), QByteArray("captured words"));
        // Shows a copy and not a move. The second pass and the failing request below also need the
        // original.
        EXPECT_TRUE(QFileInfo::exists(temporary));
    }
    // A copy into a group that cannot hold it goes again; the original stays.
    KBase2::CreateOptions o;
    o.type = PlainTextType;
    o.path = temporary;
    o.group = textRecord(QStringLiteral("no container"));
    // Taken after textRecord has written the file of the unsuitable parent, so the comparison
    // below sees only what the failing request leaves behind.
    const QStringList before = filesBelow(files);
    EXPECT_EQ(kbase->createContentOfType(o), nullptr);
    EXPECT_EQ(filesBelow(files), before);
    EXPECT_TRUE(QFileInfo::exists(temporary));
}

TEST_F(Creating, DataIsWrittenWithTheExtensionOfItsType)
{
    KBase2::CreateOptions o;
    o.type = HTMLType;
    o.data = QByteArray("<html><body>Hello</body></html>");
    // The name supplies the file name and the type supplies the extension, giving Page.html in
    // whichever digit folder is chosen.
    o.name = QStringLiteral("Page");
    o.group = root;
    KRecord* record = kbase->createContentOfType(o);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->normalizedPath().endsWith(QLatin1String("/Page.html")))
        << record->normalizedPath().toStdString();
    EXPECT_EQ(contents(record->path()), o.data);
    // Written from data, not from text: the record names no encoding.
    EXPECT_EQ(record->encoding(), 0u);
}

TEST_F(Creating, AFailedWriteCreatesNothing)
{
    // Local to the test but reached through a global pointer, so it must be deactivated before it
    // goes out of scope.
    platform::FaultPlan plan;
    // Makes the first write fail as if the disk were full, at the point where the content should
    // reach its file.
    plan.failCall(platform::FileOperation::Write, 1, platform::FileFault::NoSpace);
    platform::FaultPlan::setActive(&plan);
    KBase2::CreateOptions o;
    asText(o);
    o.group = root;
    // Expected and not asserted, so that a failure here still reaches the next line and does not
    // leave the plan active for later tests.
    EXPECT_EQ(kbase->createContentOfType(o), nullptr);
    platform::FaultPlan::setActive(nullptr);
    // Proves that the write was really attempted; otherwise the null result could have some other
    // cause.
    EXPECT_TRUE(plan.hasFired());
    EXPECT_EQ(root->numberOfChildren(), 0u);
    EXPECT_TRUE(filesBelow(files).isEmpty());
}

// ---------------------------------------------------------------- dates

struct DateCase {
    const char* name;
    // Whether the case passes a creation date. It decides more than its own value, because a
    // modification date given alone is not used.
    bool creation;
    bool modification;
};

void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << c.name;
}

class Dates : public CreateTest, public ::testing::WithParamInterface<DateCase> {};

// Follows given dates to two places, the record and the file copied into the database, and checks
// that the source file is left out of it.
TEST_P(Dates, GivenDatesReachTheRecordAndTheCopiedFile)
{
    const DateCase& c = GetParam();
    // Fixed times in UTC, far in the past and different from each other, so that neither can be
    // mistaken for the time of the test or for the other.
    const QDateTime created = QDateTime(QDate(2011, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const QDateTime changed = QDateTime(QDate(2012, 8, 9), QTime(10, 11, 12), Qt::UTC);
    const QString temporary =
        zarotest::writeFile(QDir::tempPath() + QStringLiteral("/Dated.txt"), "dated");
    KBase2::CreateOptions o;
    o.type = PlainTextType;
    o.path = temporary;
    o.group = root;
    if (c.creation) o.creation = created;
    if (c.modification) o.modification = changed;
    // Taken after the temporary file was written and set back by one second, so that the file's
    // own time still counts as later. Without that second, the last check could fail on a
    // fraction.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    KRecord* record = kbase->createContentOfType(o);
    ASSERT_TRUE(record);
    if (!c.creation) {
        // Without a creation date both are now, whatever else was given.
        EXPECT_GE(record->creationDate(), before);
        // With only a modification date given, the 2012 date is passed over and both dates are the
        // same moment.
        EXPECT_EQ(record->creationDate(), record->modificationDate());
        return;
    }
    // With a creation date alone, the modification date falls back to it: both are then 4 March
    // 2011, 05:06:07.
    const QDateTime expectedModification = c.modification ? changed : created;
    EXPECT_EQ(record->creationDate(), created);
    EXPECT_EQ(record->modificationDate(), expectedModification);
    // The copy carries the modification date on disk too. QFileInfo gives local time, hence the
    // conversion.
    EXPECT_EQ(QFileInfo(record->path()).lastModified().toUTC(), expectedModification);
    // The original's own dates are left alone.
    EXPECT_GE(QFileInfo(temporary).lastModified().toUTC(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, Dates,
                         ::testing::Values(DateCase{"CreationOnly", true, false},
                                           DateCase{"Both", true, true},
                                           DateCase{"ModificationOnly", false, true},
                                           DateCase{"None", false, false}),
                         zarotest::ParamName());

// ---------------------------------------------------------------- links

struct LinkCase {
    const char* name;
    QString URL;
    // Chosen by the scheme of the URL: webloc for https, ftploc for ftp and inetloc for feed.
    const char* extension; // of the internet-location file
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class Links : public CreateTest, public ::testing::WithParamInterface<LinkCase> {};

// Sets no type in the options; createLinkNamed has to make a bookmark by itself and write the
// location file that belongs to it.
TEST_P(Links, AreBookmarksWithALocationFile)
{
    const LinkCase& c = GetParam();
    KBase2::CreateOptions o;
    o.URL = c.URL;
    o.comment = QStringLiteral("About it");
    o.group = root;
    KRecord* record = kbase->createLinkNamed(o);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->contentType(), unsigned(BookmarkType));
    EXPECT_EQ(record->stringURL(), c.URL);
    EXPECT_EQ(record->comment(), QStringLiteral("About it"));
    EXPECT_EQ(varno::pathExtension(record->path()), QString::fromUtf8(c.extension));
    // The file is read back as a property list and searched for its URL key, so the test does not
    // depend on how the list is laid out.
    const QVariant plist = platform::PropertyList::read(contents(record->path()));
    EXPECT_EQ(plist.toMap().value(QStringLiteral("URL")).toString(), c.URL);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Links,
    ::testing::Values(LinkCase{"Feed", QStringLiteral("feed://example.com/news.rss"), "inetloc"},
                      LinkCase{"Web", QStringLiteral("https://example.com/page"), "webloc"},
                      LinkCase{"Ftp", QStringLiteral("ftp://example.com/file"), "ftploc"}),
    zarotest::ParamName());

TEST_F(Creating, LinkEntryPointsAcceptOnlyLinkTypes)
{
    // The URL is usable, so the type alone leads to the refusal.
    EXPECT_EQ(kbase->createLinkOfType(PlainTextType, QStringLiteral("x"), QString(),
                                      QStringLiteral("https://example.com/"), root),
              nullptr);
    // The feed type is accepted as a request, but what gets stored is a plain bookmark, as the
    // next check shows.
    KRecord* feed = kbase->createLinkOfType(FeedType, QStringLiteral("x"), QString(),
                                            QStringLiteral("https://example.com/"), root);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->contentType(), unsigned(BookmarkType));
    // While the database is rebuilt no location files are written.
    kbase->setRebuilding(true);
    KRecord* rebuilt = kbase->createLinkNamed(QStringLiteral("y"), QString(),
                                              QStringLiteral("https://example.com/y"), root);
    // Reset before the assertion, which would otherwise leave the test with the flag still set.
    kbase->setRebuilding(false);
    ASSERT_TRUE(rebuilt);
    // The record itself is created during a rebuild; just its file is left out.
    EXPECT_TRUE(rebuilt->normalizedPath().isEmpty());
}

TEST_F(Creating, TextEntryPointsAcceptOnlyTheirKinds)
{
    KBase2::CreateOptions o;
    o.text = QStringLiteral("words");
    o.group = root;
    // Runs through the whole range of types, so that any type outside the two accepted ranges must
    // be refused as well.
    for (unsigned type = 0; type <= kLastContentType; ++type) {
        o.type = type;
        SCOPED_TRACE(type);
        // Text kinds run from 3 to 10 and markup kinds from 7 to 10, so markup is a part of text.
        // Type 5 succeeds here and fails on the next line, type 8 succeeds in both, type 2 in
        // neither.
        EXPECT_EQ(kbase->createTextOfType(o) != nullptr, type >= 3 && type <= 10);
        EXPECT_EQ(kbase->createMarkupOfType(o) != nullptr, type >= 7 && type <= 10);
    }
}

// ---------------------------------------------------------------- markup

struct MarkupTitleCase {
    const char* name;
    QString wish;
    // Passed as the text of the request, with its tags.
    QString source;
    QString URL;
    QString title;
};

void PrintTo(const MarkupTitleCase& c, std::ostream* os)
{
    *os << c.name;
}

class MarkupTitles : public CreateTest, public ::testing::WithParamInterface<MarkupTitleCase> {};

// Goes through createMarkupOfType, which looks for a title in the source, unlike the Titles suite,
// where the first line of text is used.
TEST_P(MarkupTitles, ComeFromTheNamePageTitleOrURL)
{
    const MarkupTitleCase& c = GetParam();
    KBase2::CreateOptions o;
    o.type = HTMLType;
    o.name = c.wish;
    o.text = c.source;
    o.URL = c.URL;
    o.group = root;
    KRecord* record = kbase->createMarkupOfType(o);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title(), c.title);
}

// In the PageTitle case the entity is decoded and the outer blanks are removed, so " The &amp;
// Page " becomes "The & Page" and also beats the URL. A page without a title falls to the URL and
// not to its body text. In "news:comp.lang" there is no slash, so the part after the colon is
// used.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupTitles,
    ::testing::Values(MarkupTitleCase{"Name",
                                      QStringLiteral("Mine"),
                                      QStringLiteral("<title>Page</title>"),
                                      {},
                                      QStringLiteral("Mine")},
                      MarkupTitleCase{
                          "PageTitle",
                          {},
                          QStringLiteral("<html><head><title> The &amp; Page </title></head>"
                                         "<body>Body text</body></html>"),
                          QStringLiteral("https://example.com/x.html"),
                          QStringLiteral("The & Page")},
                      MarkupTitleCase{"URLComponent",
                                      {},
                                      QStringLiteral("<p>no title</p>"),
                                      QStringLiteral("https://example.com/dir/x.html"),
                                      QStringLiteral("x.html")},
                      MarkupTitleCase{"URLWithoutScheme",
                                      {},
                                      QStringLiteral("<p>no title</p>"),
                                      QStringLiteral("news:comp.lang"),
                                      QStringLiteral("comp.lang")}),
    zarotest::ParamName());

TEST_F(Creating, MarkupIsIndexedByItsTextAndHTMLGivesMetadata)
{
    struct Case {
        unsigned type;
        QString source;
        // The expected text of the text net. It stays empty for HTML, where single words are
        // looked for instead.
        QString indexed;
    };
    // The three kinds are indexed differently. HTML gives its visible body, XML keeps its tags and
    // has its entities decoded, and a property list loses its tags and joins its strings with a
    // blank, as in "K a < b".
    const Case cases[] = {
        {HTMLType,
         QStringLiteral("<html><head><title>Heading</title><meta name=\"description\" "
                        "content=\"A short page\"></head><body>Visible words</body></html>"),
         {}},
        {XMLType, QStringLiteral("<a>Fish &amp; chips</a>"), QStringLiteral("<a>Fish & chips</a>")},
        {PropertyListType, QStringLiteral("<dict><key>K</key><string>a &lt; b</string></dict>"),
         QStringLiteral("K a < b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        KBase2::CreateOptions o;
        o.type = c.type;
        o.text = c.source;
        // A fixed name keeps the title out of this test, which is about the indexed text.
        o.name = QStringLiteral("Markup");
        o.group = root;
        KRecord* record = kbase->createMarkupOfType(o);
        ASSERT_TRUE(record);
        ASSERT_TRUE(record->textField());
        const QString indexed = record->textField()->string();
        if (c.type == HTMLType) {
            // Only the body, in the text net's folded case.
            EXPECT_TRUE(indexed.contains(QLatin1String("visible words")));
            // The word occurs in the title element alone, so finding it would mean that the head
            // had been indexed too.
            EXPECT_FALSE(indexed.contains(QLatin1String("heading")));
            // The page's meta tags.
            EXPECT_EQ(metaValue(record, "kMDItemDescription"), QStringLiteral("A short page"));
        } else {
            // The text net folds case.
            EXPECT_EQ(indexed, c.indexed.toCaseFolded());
            // Meta tags are read from HTML alone; the other two kinds must come out without any
            // metadata.
            EXPECT_FALSE(record->hasMetaData());
        }
        // The file holds the source as it was given.
        EXPECT_EQ(contents(record->path()), c.source.toUtf8());
    }
}

TEST_F(Creating, HTMLFromADataSourceKeepsItsBytesOnlyWithAnEncodingName)
{
    // The ü and ß take one byte each in Latin-1 and two each in UTF-8, so the file shows which
    // form was written.
    const QString html = QStringLiteral("<html><body>Gr\u00fc\u00dfe</body></html>");
    // Offers the page twice, as a string and as bytes, together with the name of the encoding the
    // bytes are in.
    KBase2::WebDataSource named{html, html.toLatin1(), QStringLiteral("iso-8859-1")};
    KRecord* record = kbase->createHTMLWithDataSource(&named, QStringLiteral("Named"), QString(),
                                                      QString(), root);
    ASSERT_TRUE(record);
    EXPECT_EQ(contents(record->path()), html.toLatin1());
    EXPECT_EQ(record->encoding(), kStringEncodingISOLatin1);

    // The same bytes without an encoding name cannot be read back reliably, so the string is
    // written as UTF-8 instead.
    KBase2::WebDataSource unnamed{html, html.toLatin1(), QString()};
    record = kbase->createHTMLWithDataSource(&unnamed, QStringLiteral("Unnamed"), QString(),
                                             QString(), root);
    ASSERT_TRUE(record);
    EXPECT_EQ(contents(record->path()), html.toUtf8());
    EXPECT_EQ(record->encoding(), kStringEncodingUTF8);

    // A null source is turned down with a null result, although name and group are in order.
    EXPECT_EQ(
        kbase->createHTMLWithDataSource(nullptr, QStringLiteral("x"), QString(), QString(), root),
        nullptr);
}

// ---------------------------------------------------------------- groups

TEST_F(Creating, NodesTakeTheirParentsViewSortingAndExclusions)
{
    // Each case sets one flag on the parent and names what the child must have afterwards.
    struct Case {
        const char* name;
        bool parentIsTags;
        bool parentExcluded;
        bool excluded; // from tagging, afterwards
    };
    // The third case is the exception: the parent is excluded from tagging, but as it is the Tags
    // group the child does not take that over.
    const Case cases[] = {
        {"ExcludedParent", false, true, true},
        {"PlainParent", false, false, false},
        {"TagsGroup", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KBase2::CreateOptions o;
        o.type = GroupType;
        o.table = c.parentIsTags ? QStringLiteral("Tags") : QString();
        o.name = QStringLiteral("Parent");
        o.group = root;
        KRecord* parent = kbase->createGroupNamed(o);
        ASSERT_TRUE(parent);
        // Set after the parent is made and before the child is, because the child takes these
        // values at its own creation.
        parent->setExcludeFromTagging(c.parentExcluded);
        // Set in all three cases and expected on each child, so the exception for the Tags group
        // covers tagging and not classification.
        parent->setExcludeFromClassification(true);
        parent->setBrowserView(2);
        parent->setSorting(9, true);

        KRecord* group =
            kbase->createGroupNamed(QStringLiteral("Child"), QString(), QString(), parent);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->excludeFromTagging(), c.excluded);
        EXPECT_TRUE(group->excludeFromClassification());
        EXPECT_EQ(group->browserView(), 2u);
        EXPECT_EQ(group->sorting(), 9u);
        EXPECT_TRUE(group->reverseSorting());
        EXPECT_EQ(group->parentContainer(), parent);

        // Content takes none of it.
        KRecord* text = textRecord(QStringLiteral("content"), parent);
        ASSERT_TRUE(text);
        EXPECT_FALSE(text->excludeFromTagging());
        EXPECT_FALSE(text->excludeFromClassification());
    }
}

// The parent's date may move only when the request sets touch, so that content can be added
// without making its group look changed.
TEST_F(Creating, TouchingChangesTheParentsModificationOnlyWhenAsked)
{
    KRecord* parent = kbase->createGroupNamed(QStringLiteral("Parent"), QString(), QString(), root);
    ASSERT_TRUE(parent);
    for (bool touch : {false, true}) {
        SCOPED_TRACE(touch);
        // Set again in each pass to a value far from the present, so that neither the first pass
        // nor the clock can blur the comparison.
        parent->setModification(100.0);
        KBase2::CreateOptions o;
        asText(o);
        o.group = parent;
        o.touch = touch;
        ASSERT_TRUE(kbase->createContentOfType(o));
        // Without touch the value is still 100.0; with it, any other value will do.
        EXPECT_EQ(parent->modification() != 100.0, touch);
    }
}

TEST_F(Creating, ASheetSortsBy2047AndNewSheetsHoldTheirColumns)
{
    // The second column name holds quotes and a tab, the two characters that would break a
    // tab-separated line if written as they are.
    KRecord* sheet = kbase->createNewSheetWithColumns(
        {QStringLiteral("Name"), QStringLiteral("Say \"hi\"\tthere")}, root);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->contentType(), unsigned(SheetType));
    EXPECT_EQ(sheet->sorting(), 2047u);
    EXPECT_FALSE(sheet->reverseSorting());
    ASSERT_TRUE(sheet->columns());
    EXPECT_EQ(sheet->columns()->size(), 2);
    // Each name is put in quotes, quotes inside are doubled, and the tab becomes a blank since it
    // separates the columns. So Say "hi", a tab and there end up as one cell, and a line feed
    // closes the row.
    EXPECT_EQ(contents(sheet->path()), QByteArray("\"Name\"\t\"Say \"\"hi\"\" there\"\n"));
    EXPECT_EQ(varno::pathExtension(sheet->path()), QStringLiteral("tsv"));
    // The number is not fixed, as earlier names of this type count too; numberIn gives -1 if the
    // title has another form.
    EXPECT_EQ(numberIn(sheet->title(), "New Table") >= 1, true);
}

// ---------------------------------------------------------------- smart groups

TEST_F(Creating, SmartGroupsGetTheModelsConditionsOrAreNotMade)
{
    using Kind = KBaseServices::NewSmartGroup::Kind;
    struct Case {
        const char* name;
        KBaseSmartGroupConditions asked; // as a new database asks for them
        Kind kind;
        // Here and for unread, -1 means that the condition was not asked for. For modification,
        // that is 0.
        int duplicate;
        int modification;
        int unread;
        // Whether the group is sorted by modification date, newest first, which is expected only
        // for the case with a modification age.
        bool sortedByModification;
    };
    KBaseSmartGroupConditions duplicates;
    duplicates.name = QStringLiteral("Duplicates");
    duplicates.duplicatesOnly = true;
    duplicates.contentType = 127;
    KBaseSmartGroupConditions today;
    today.name = QStringLiteral("Today");
    today.modificationAge = 1;
    KBaseSmartGroupConditions unread;
    unread.name = QStringLiteral("Unread");
    unread.unread = 1;
    const Case cases[] = {
        {"Duplicates", duplicates, Kind::Replicants, 1, 0, -1, false},
        {"Today", today, Kind::Modification, -1, 1, -1, true},
        {"Unread", unread, Kind::Attributes, -1, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* record = create.createSmartGroup(*kbase, c.asked, root);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->contentType(), unsigned(SmartGroupType));
        EXPECT_EQ(record->title(), c.asked.name);
        EXPECT_EQ(record->parentContainer(), root);
        // RecordedSmartGroup keeps the conditions it was made with. If the record held any other
        // kind of smart group, the cast would give null and the assertion would stop the case.
        auto recorded = std::dynamic_pointer_cast<RecordedSmartGroup>(record->smartGroup());
        ASSERT_TRUE(recorded);
        EXPECT_EQ(recorded->conditions.kind, c.kind);
        EXPECT_EQ(recorded->conditions.duplicate, c.duplicate);
        EXPECT_EQ(recorded->conditions.modification, c.modification);
        EXPECT_EQ(recorded->conditions.unread, c.unread);
        EXPECT_EQ(recorded->conditions.contentType, c.asked.contentType);
        // Sorting 4 and the reversed order count together as one answer. Either of them alone
        // gives false, so the Today case needs both.
        EXPECT_EQ(record->sorting() == 4 && record->reverseSorting(), c.sortedByModification);
        EXPECT_TRUE(record->normalizedPath().isEmpty());
    }
    // Without a smart group model no empty smart group is left behind.
    create.smartGroupModel = false;
    // Counted after the loop, which has already put three smart groups into the root.
    const quint32 children = root->numberOfChildren();
    // Uses conditions that have just worked, so the absent model is the one thing that can cause
    // the refusal.
    EXPECT_EQ(create.createSmartGroup(*kbase, unread, root), nullptr);
    EXPECT_EQ(root->numberOfChildren(), children);
}

// ---------------------------------------------------------------- feeds and wiki strings

TEST_F(Creating, FeedItemsAlreadyStoredAreSkippedOnlyWhenAsked)
{
    KRecord* feed = makeGroup(*kbase, QStringLiteral("Feed"));
    ASSERT_TRUE(feed);
    // The feed is an ordinary group turned into one by its content type, and this has to be done
    // before items are added, since the duplicate rule looks at the parent.
    feed->setContentType(FeedType);
    ASSERT_TRUE(addChild(root, feed));
    ASSERT_TRUE(textRecord(QStringLiteral("the same item"), feed));
    // Off (the default): stored again.
    EXPECT_TRUE(textRecord(QStringLiteral("the same item"), feed));
    // Switched on when the feed already holds two equal items; what is stored stays, and the
    // setting affects new requests alone.
    create.skipDuplicates = true;
    const qint32 children = feed->numberOfChildren();
    EXPECT_EQ(textRecord(QStringLiteral("the same item"), feed), nullptr);
    // The item must also not have been added and then left behind in the feed.
    EXPECT_EQ(qint32(feed->numberOfChildren()), children);
    // Only in feeds, and not while rebuilding.
    EXPECT_TRUE(textRecord(QStringLiteral("the same item"), root));
    kbase->setRebuilding(true);
    EXPECT_TRUE(textRecord(QStringLiteral("the same item"), feed));
    // Back to normal before the last check, so that the new item is accepted because its text is
    // new and not because of a rebuild.
    kbase->setRebuilding(false);
    EXPECT_TRUE(textRecord(QStringLiteral("a new item"), feed));
}

TEST_F(Creating, NamesAndAliasesGoToTheWikiStringsOutsideTheTrash)
{
    // Has to be set before the first record is made, as names are handed to the wiki strings
    // during creation.
    create.hasWiki = true;
    KRecord* record = textRecord(QStringLiteral("Linkable page"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(create.wiki.contains(QStringLiteral("Linkable page")));
    // The same call with the trash as parent: the record is created as usual, but its name must
    // not become a link target.
    KRecord* trashed = textRecord(QStringLiteral("Thrown away"), kbase->trashGroup());
    ASSERT_TRUE(trashed);
    EXPECT_FALSE(create.wiki.contains(QStringLiteral("Thrown away")));
    // Groups pass on their names as well, although they are made through a different method.
    KRecord* group = kbase->createGroupNamed(QStringLiteral("Topics"), QString(), QString(), root);
    ASSERT_TRUE(group);
    EXPECT_TRUE(create.wiki.contains(QStringLiteral("Topics")));
}

// ---------------------------------------------------------------- nets and flush

TEST_F(Creating, ARecordIsFoundInItsNetsAtOnceAndWrittenWithTheCommitsFlush)
{
    // Read now because the database is invalidated before the package is opened again.
    const QString package = kbase->resolvedPath();
    // Held over the creation and the checks that follow, and released by unlockBrainAndCommit
    // below, which makes the commit the caller's task.
    kbase->lockBrain();
    KRecord* record = kbase->createLinkNamed(QStringLiteral("Findable Title"), QString(),
                                             QStringLiteral("https://example.com/found"),
                                             QStringLiteral("A remark"), root);
    ASSERT_TRUE(record);
    // Kept as a number, since it has to find the row again in a brain that knows nothing of this
    // pointer.
    const quint32 id = record->krecordID();

    struct Field {
        int net;
        QString string;
    };
    // The title is looked for in net 1, the URL in net 2 and the comment in net 5.
    for (const Field& f : {Field{1, QStringLiteral("Findable Title")},
                           Field{2, QStringLiteral("https://example.com/found")},
                           Field{5, QStringLiteral("A remark")}}) {
        SCOPED_TRACE(f.net);
        kernel::Node* atom =
            kbase->netAtIndex(f.net)->lookupString(f.string, std::nullopt, false, 1);
        ASSERT_TRUE(atom);
        // The same node and not just an equal string: the record refers to the very atom that a
        // search in the net finds.
        EXPECT_EQ(record->fieldWithNetID(quint32(f.net)), atom);
        EXPECT_TRUE(atom->userFlags() & kernel::kStringMark);
    }

    // Creation alone writes no record to the files; that is left to the flush after the commit.
    EXPECT_TRUE(record->isModified());
    kbase->unlockBrainAndCommit(true, KOperationCreate, {record});
    // Asserted because the next line takes the last entry, which an empty list does not have.
    ASSERT_FALSE(create.reloads.empty());
    EXPECT_EQ(create.reloads.back().operation, quint32(KOperationCreate));
    // The clock belongs to the test, so no real time passes. After 0.9 the flush must still be
    // waiting, and after a further 0.2, at 1.1 in all, it must have run.
    clock.advance(0.9);
    EXPECT_TRUE(record->isModified()) << "written before the flush was due";
    clock.advance(0.2);
    EXPECT_FALSE(record->isModified());
    EXPECT_FALSE(kbase->shouldFlush());

    // It is in the files: a new brain on the package reads it back.
    kbase->invalidate();
    std::unique_ptr<kernel::Brain> brain = openBrain(package);
    ASSERT_TRUE(brain);
    // Net 0 holds the records. The cast gives null both when the row is absent and when it is no
    // KRecord, so one assertion covers the two.
    auto* again = dynamic_cast<KRecord*>(brain->neuralNetAtIndex(0)->rowWithID(id));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->stringURL(), QStringLiteral("https://example.com/found"));
    EXPECT_EQ(again->contentType(), unsigned(BookmarkType));
}

} // namespace
