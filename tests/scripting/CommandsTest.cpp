// The creating and editing handlers of the application object.

#include "tests/scripting/ScriptingTestSupport.h"

#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "platform/Rtfd.h"

#include <QtGui/QTextDocument>

using namespace scripttest;
using namespace createtest;

namespace {

// Fixture for the command handlers, which the tests call directly on app. Many parameters are
// QVariants, so a test can also pass a value of the wrong class. Records go in and come out as
// proxies, and krecord() leads back to the record behind one.
class Commands : public ScriptingTest {
protected:
    VarnoApplication app;
};

TEST_F(Commands, GroupsGoToTheIncomingGroupWithoutDestination)
{
    // An invalid QVariant stands for a missing destination. The new group must then be a direct
    // child of the root group of kbase.
    ZRRecordPtr made = app.createGroupCmdName(QStringLiteral("New"), QVariant());
    ASSERT_TRUE(made);
    KRecord* record = made->krecord();
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->isGroup());
    EXPECT_TRUE(kbase->rootGroup()->containsChild(record));
    // A handler must have released its locks when it returns; refused calls are checked for this
    // further down as well.
    EXPECT_EQ(kbase->lockDepth(), 0);

    KRecord* folder = group(QStringLiteral("Folder"));
    ZRRecordPtr inside = app.createThreadGroupCmdName(QStringLiteral("Thread"), proxy(folder));
    ASSERT_TRUE(inside);
    EXPECT_TRUE(folder->containsChild(inside->krecord()));
    EXPECT_TRUE(inside->krecord()->isThreadGroup());

    ZRRecordPtr smart = app.createSmartGroupCmdName(QStringLiteral("Smart"), proxy(folder));
    ASSERT_TRUE(smart);
    EXPECT_TRUE(smart->isSmartGroup());
}

TEST_F(Commands, ReadOnlyOrMissingDestinationsAreRefused)
{
    KBase2* readOnly = openCreateDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly);
    // Adding the read-only database makes it the current one, and a command without a destination
    // looks there. The first call below is refused for that reason, with the missing destination
    // logged as '(null)'.
    KBase2::addKBase(readOnly);
    ASSERT_EQ(KBase2::currentKBase(), readOnly); // the newest is the current one
    zarotest::LogCapture log;
    EXPECT_EQ(app.createGroupCmdName(QStringLiteral("New"), QVariant()), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("create named group: Invalid destination '(null)'.")));
    log.clear();
    // A plain text is not looked up as a group name here: it is refused, and the log quotes it as
    // received.
    EXPECT_EQ(app.createGroupCmdName(QStringLiteral("New"), QStringLiteral("Somewhere")), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("create named group: Invalid destination 'Somewhere'.")));
    // A document is no destination.
    KRecord* document = note(QStringLiteral("Doc"));
    EXPECT_EQ(app.createGroupCmdName(QStringLiteral("New"), proxy(document)), nullptr);
}

// Fills the three fields that the creating tests share and leaves the others at their defaults;
// tests set dates, label or data on the result.
VarnoApplication::CreateRecordCmdType createArguments(const QVariant& type, const QString& name,
                                                      const QVariant& content = {})
{
    VarnoApplication::CreateRecordCmdType a;
    a.type = type;
    a.name = name;
    a.content = content;
    return a;
}

TEST_F(Commands, FullCreateByTypeCode)
{
    struct Case {
        const char* code;
        QVariant content;
        unsigned type; // 99: nothing
    };
    // Codes have four characters, so short ones are padded with a blank, as in "txt ". Several
    // codes share a content type: "txt " and "ctxt" both give plain text, "ZRnx" and "feed" both
    // give a bookmark.
    const Case cases[] = {
        {"txt ", QStringLiteral("plain words"), PlainTextType},
        {"ctxt", QStringLiteral("plain words"), PlainTextType},
        {"scpt", QStringLiteral("say hello"), ScriptType},
        {"html", QStringLiteral("<p>page</p>"), HTMLType},
        {"rtf ", QStringLiteral("rich words"), RTFType},
        {"ZRgr", {}, GroupType},
        {"ZRnx", {}, BookmarkType},
        {"feed", {}, BookmarkType},
        {"tabl", {}, 99},
        {"zzzz", {}, 99},
        {"ctxt", QVariant(42), 99}, // a number is no text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        VarnoApplication::CreateRecordCmdType a =
            createArguments(QString::fromLatin1(c.code), QStringLiteral("Made"), c.content);
        // Set for all rows, so that the bookmark codes have an address; the other codes must still
        // give their own type.
        a.URL = QStringLiteral("https://example.org/feed");
        ZRRecordPtr made = app.createRecordCmdType(a);
        // Checked before the branch, so that it also covers the rows where nothing is created.
        EXPECT_EQ(kbase->lockDepth(), 0);
        if (c.type == 99) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_TRUE(made);
        ASSERT_TRUE(made->krecord());
        EXPECT_EQ(made->krecord()->contentType(), c.type);
    }
    // The code as a number.
    ZRRecordPtr numbered = app.createRecordCmdType(
        createArguments(fourCharCode("ctxt"), QStringLiteral("By number"), QStringLiteral("x")));
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->type(), fourCharCode("ctxt"));
}

TEST_F(Commands, FullCreateDatesLabelAndReload)
{
    const QDateTime january(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
    const QDateTime march(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
    VarnoApplication::CreateRecordCmdType a =
        createArguments(QStringLiteral("ctxt"), QStringLiteral("Dated"), QStringLiteral("text"));
    // The modification date lies before the creation date, January against March. The handler must
    // raise it to the creation date, so both come out as March.
    a.creation = march;
    a.modification = january;
    a.label = 4;
    a.aliases = QStringLiteral("dated note");
    // Remembers how many reloads there were before the call, so that reloadCodesSince() sees only
    // what this creation causes. Dates, label and aliases together must still end in a single
    // reload with code 2.
    const size_t mark = create.reloads.size();
    ZRRecordPtr made = app.createRecordCmdType(a);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->creation(), march);
    EXPECT_EQ(made->modification(), march);
    EXPECT_EQ(made->label(), 4);
    EXPECT_EQ(made->aliases(), QStringLiteral("dated note"));
    EXPECT_EQ(reloadCodesSince(mark), std::vector<quint32>{2});

    // Without a creation date the modification date serves for both.
    a.creation = QVariant();
    a.modification = january;
    made = app.createRecordCmdType(a);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->creation(), january);
    EXPECT_EQ(made->modification(), january);

    // A wrong class is logged and the argument dropped.
    zarotest::LogCapture log;
    // The other arguments are the ones that worked before, so exactly one log line means that the
    // comment alone was dropped. The record is created all the same.
    a.comment = QVariant(7);
    made = app.createRecordCmdType(a);
    ASSERT_TRUE(made);
    EXPECT_EQ(log.count(), 1);
    EXPECT_TRUE(made->comment().isEmpty());
}

TEST_F(Commands, RichTextFromDataAndUnknownContentFromData)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("from rtfd"));
    ZRRecordPtr rich = app.createRecordCmdType(createArguments(
        QStringLiteral("rtf "), QStringLiteral("Rich"), platform::Rtfd::flatData(document)));
    ASSERT_TRUE(rich);
    EXPECT_TRUE(rich->krecord()->isRich());
    EXPECT_TRUE(rich->plaintext().contains(QStringLiteral("from rtfd")));
    // Bytes that cannot be read as rich text give no record, and the lock must be released on this
    // path too.
    EXPECT_EQ(app.createRecordCmdType(createArguments(QStringLiteral("rtfd"), QStringLiteral("Bad"),
                                                       QByteArray("\x01\x02 not rtf"))),
              nullptr);
    EXPECT_EQ(kbase->lockDepth(), 0);

    // For content of unknown type the bytes go in data, not in content. The name supplies the file
    // extension: "notes.md" leads to a file ending in .md that holds the bytes unchanged.
    VarnoApplication::CreateRecordCmdType a =
        createArguments(QStringLiteral("****"), QStringLiteral("notes.md"));
    a.data = QByteArray("# Heading\n");
    ZRRecordPtr unknown = app.createRecordCmdType(a);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->krecord()->contentType(), unsigned(UnknownType));
    const QString file = unknown->path();
    EXPECT_TRUE(file.startsWith(kbase->filesPath() + QLatin1Char('/'))) << file.toStdString();
    EXPECT_TRUE(file.endsWith(QStringLiteral(".md")));
    EXPECT_EQ(contents(file), QByteArray("# Heading\n"));
}

TEST_F(Commands, LinksTakeTheFeedTypeFromTheURL)
{
    ZRRecordPtr feed = app.createLinkCmdName(QStringLiteral("News"),
                                             QStringLiteral("feed://example.org/rss"), QVariant());
    ZRRecordPtr link =
        app.createLinkCmdName(QStringLiteral("Site"), QStringLiteral("https://example.org/"), {});
    ASSERT_TRUE(feed);
    ASSERT_TRUE(link);
    EXPECT_EQ(feed->krecord()->contentType(), unsigned(BookmarkType));
    EXPECT_EQ(link->krecord()->contentType(), unsigned(BookmarkType));
    EXPECT_EQ(link->url(), QStringLiteral("https://example.org/"));
}

TEST_F(Commands, IdentifiedGroupsAndLocations)
{
    // These identifiers, and the empty one, are refused in exactly this spelling. The comparison
    // minds the case: "trash" passes below and becomes the child table name of the new group.
    for (const char* reserved : {"Root", "Group", "Feed", "Thread", "Archive", "ComeIn", "Trash",
                                 "Tags", "Orphans", ""}) {
        SCOPED_TRACE(reserved);
        EXPECT_EQ(app.createGroupCmdIdentifier(QString::fromLatin1(reserved), QStringLiteral("X"), {}),
                  nullptr);
    }
    ZRRecordPtr lower = app.createGroupCmdIdentifier(QStringLiteral("trash"), QStringLiteral("Bin"), {});
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->name(), QStringLiteral("Bin"));
    EXPECT_EQ(lower->krecord()->childTableName(), QStringLiteral("trash"));
    zarotest::LogCapture log;
    EXPECT_EQ(app.createGroupCmdIdentifier(QVariant(3), QStringLiteral("X"), {}), nullptr);
    EXPECT_EQ(log.count(), 1);

    const QVariant database = zrscript::value(ZRDatabase::databaseWithKBase(kbase));
    // A slash, a missing path and an empty one all mean the root group.
    for (const QVariant& path : {QVariant(QStringLiteral("/")), QVariant(), QVariant(QString(""))}) {
        ZRRecordPtr root = app.createLocationCmd(path, database);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->krecordID(), ZRRecord::kRootRecordID);
    }
    // Each part of the path names a group inside the one before. The answer is the innermost,
    // 2024, with Projects as its parent.
    ZRRecordPtr deep = app.createLocationCmd(QStringLiteral("/Projects/2024"), database);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->name(), QStringLiteral("2024"));
    EXPECT_EQ(deep->parents().first()->name(), QStringLiteral("Projects"));
}

TEST_F(Commands, ImportChecksThePathAndPassesTheFilter)
{
    zarotest::LogCapture log;
    EXPECT_EQ(app.importPathCmd(path("missing"), {}, QStringLiteral("imaA"), 0, {}, false), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("import: Path '%1' does not exist.").arg(path("missing"))));
    // The fourth argument picks the mode: 1 indexes instead of importing, which changes the word
    // in the log to "indicate" and sets indexOnly in the request below.
    EXPECT_EQ(app.importPathCmd(path("missing"), {}, {}, 1, {}, false), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("indicate: Path '%1' does not exist.").arg(path("missing"))));
    EXPECT_EQ(app.importPathCmd(QString(""), {}, {}, 0, {}, false), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("import: Invalid path ''.")));
    // The path is checked first, so none of the three refused calls may have left an import
    // request.
    EXPECT_TRUE(scripting.imports.isEmpty());

    QDir().mkpath(path("pictures"));
    KRecord* imported = group(QStringLiteral("pictures"));
    scripting.importAnswer = {imported};
    KRecord* folder = group(QStringLiteral("Into"));
    ZRRecordPtr answer = app.importPathCmd(path("pictures"), proxy(folder), QStringLiteral("imaA"), 1,
                                           QVariantMap{{"%x%", "y"}}, true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->krecord(), imported);
    ASSERT_EQ(scripting.imports.size(), 1);
    // This is a reference into scripting.imports. Read it before the next importPathCmd(), which
    // may append a request and move the elements.
    const ScriptingServices::ImportRequest& request = scripting.imports.first();
    EXPECT_EQ(request.what, 0x200u);
    EXPECT_TRUE(request.indexOnly);
    EXPECT_EQ(request.group, folder);
    EXPECT_TRUE(request.select);
    EXPECT_TRUE(request.useTemplate);
    EXPECT_TRUE(request.placeholders.isEmpty()); // dropped when indexing
    EXPECT_EQ(request.path, path("pictures"));

    // With two records in the answer there is no single one to return, so the command gives null.
    scripting.importAnswer = {imported, folder};
    EXPECT_EQ(app.importPathCmd(path("pictures"), {}, {}, 0, {}, false), nullptr);

    struct MaskCase {
        const char* code;
        quint32 mask;
    };
    // The smaller masks do not overlap: "ctp2" covers bits 2 and 3 (0xC), "itp2" bits 5 to 8
    // (0x1E0). 0x7FFFFF sets the low 23 bits and so includes all the others.
    for (const MaskCase& c : {MaskCase{"ctp1", 0x1}, MaskCase{"ipt4", 0x2}, MaskCase{"ctp2", 0xC},
                              MaskCase{"ipt3", 0x10}, MaskCase{"itp2", 0x1E0},
                              MaskCase{"imaA", 0x200}, MaskCase{"itp7", 0x400},
                              MaskCase{"ZRlo", 0x800}, MaskCase{"ipt5", 0x1000},
                              MaskCase{"tabl", 0x2000}, MaskCase{"what", 0x7FFFFF}})
        EXPECT_EQ(VarnoApplication::importMaskForCode(QString::fromLatin1(c.code)), c.mask) << c.code;
}

TEST_F(Commands, ReplicateStaysInItsDatabaseDuplicateMayLeaveIt)
{
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    KBase2::addKBase(other);
    KRecord* source = note(QStringLiteral("Source"));
    KRecord* here = group(QStringLiteral("Here"));
    KRecord* there = group(QStringLiteral("There"), nullptr, other);
    ASSERT_TRUE(there);

    // A replicant is the same record in a further group, as the pointer check below shows, so it
    // cannot go into a group of another database.
    EXPECT_EQ(app.replicateRecordCmd(proxy(source), proxy(there)), nullptr);
    size_t mark = create.reloads.size();
    ZRRecordPtr replicant = app.replicateRecordCmd(proxy(source), proxy(here));
    ASSERT_TRUE(replicant);
    EXPECT_EQ(replicant->krecord(), source);
    EXPECT_TRUE(here->containsChild(source));
    EXPECT_EQ(reloadCodesSince(mark).back(), 6u);

    mark = create.reloads.size();
    // A duplicate is a record of its own, so it may go into the other database and then carries
    // that database's ID.
    ZRRecordPtr copy = app.duplicateRecordCmd(proxy(source), proxy(there));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->dbID(), other->kbaseID());
    EXPECT_EQ(copy->name(), QStringLiteral("Source"));
    EXPECT_EQ(reloadCodesSince(mark).back(), 7u);

    // The second argument names the group that the record leaves, the third the group it goes to.
    ZRRecordPtr moved = app.moveRecordCmd(proxy(source), proxy(here), proxy(group(QStringLiteral("Away"))));
    ASSERT_TRUE(moved);
    EXPECT_FALSE(here->containsChild(source));
}

TEST_F(Commands, DeleteNeedsTheGroupThatHoldsTheRecord)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* elsewhere = group(QStringLiteral("Elsewhere"));
    KRecord* record = note(QStringLiteral("Doomed"), folder);
    zarotest::LogCapture log;
    // The second argument must be a group that holds the record. Otherwise nothing is deleted, and
    // the log names that group by database ID, record ID and name.
    EXPECT_FALSE(app.deleteRecordCmd(proxy(record), proxy(elsewhere)));
    EXPECT_TRUE(log.contains(QStringLiteral("delete record: Invalid argument Record %1-%2 (Elsewhere)")
                                 .arg(kbase->kbaseID())
                                 .arg(elsewhere->krecordID())));
    EXPECT_TRUE(folder->containsChild(record));
    EXPECT_FALSE(app.deleteRecordCmd(QStringLiteral("not a proxy"), {}));
    // Locked records go too.
    ASSERT_TRUE(kbase->setLocking(true, QList<KRecord*>{record}));
    EXPECT_TRUE(app.deleteRecordCmd(proxy(record), proxy(folder)));
    EXPECT_FALSE(folder->containsChild(record));
}

TEST_F(Commands, ConvertAndMerge)
{
    KRecord* a = note(QStringLiteral("First"), nullptr, QStringLiteral("first text"));
    KRecord* b = note(QStringLiteral("Second"), nullptr, QStringLiteral("second text"));
    ZRRecordPtr rich = app.convertRecordCmd(proxy(a), QStringLiteral("ctp2"));
    ASSERT_TRUE(rich);
    EXPECT_TRUE(rich->krecord()->isRich());
    // Not every code is a target for conversion: "pdf " gives null here, as does a missing record.
    EXPECT_EQ(app.convertRecordCmd(proxy(a), QStringLiteral("pdf ")), nullptr);
    EXPECT_EQ(app.convertRecordCmd(QVariant(), QStringLiteral("ctp1")), nullptr);

    // An entry that is no proxy is skipped and does not spoil the merge: the texts of both records
    // must be in the result. An empty list gives null.
    ZRRecordPtr merged = app.mergeRecordsCmd(QVariantList{proxy(a), QStringLiteral("skip"), proxy(b)}, {});
    ASSERT_TRUE(merged);
    EXPECT_TRUE(merged->plaintext().contains(QStringLiteral("first text")));
    EXPECT_TRUE(merged->plaintext().contains(QStringLiteral("second text")));
    EXPECT_EQ(app.mergeRecordsCmd(QVariantList{}, {}), nullptr);
}

} // namespace
