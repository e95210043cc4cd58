// Export of records as files and folders with their storage lists.

#include "tests/export/ExportTestSupport.h"

#include "Classes/files/FileAttributes.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

using exporttest::ExportTest;
using exporttest::RecordingProgress;
using exporttest::fileBytes;

namespace {

// Every key whose value is the boolean false, at any depth of an entry.
QStringList falseBooleans(const QVariantMap& entry)
{
    QStringList keys;
    // The type is tested before the value because toBool() also answers false for a number 0 or an
    // empty string, and those are not what is looked for.
    for (auto it = entry.cbegin(); it != entry.cend(); ++it)
        if (it->metaType().id() == QMetaType::Bool && !it->toBool()) keys << it.key();
    return keys;
}

} // namespace

// The three titles give Note.txt, note-1.txt and Note-2.txt. The second differs from the first
// only in case and is numbered all the same, so the folder can also stand on a file system that
// ignores case.
TEST_F(ExportTest, NamesBelowTheTopCountIgnoringCase)
{
    KRecord* notes = group(QStringLiteral("Notes"));
    ASSERT_TRUE(notes);
    for (const char* title : {"Note", "note", "Note"})
        ASSERT_TRUE(text(QString::fromLatin1(title), QStringLiteral("body"), notes));

    const QStringList names = KBase2Export(*kbase).exportRecords({notes}, out, false);
    EXPECT_EQ(names, QStringList{QStringLiteral("Notes")});
    const QString folder = out + QStringLiteral("/Notes");
    // entriesOf sorts by character code: capitals come before small letters, and "-" comes before
    // ".", which puts Note-2.txt ahead of Note.txt.
    EXPECT_EQ(entriesOf(folder),
              (QStringList{"Kelvaro_storage", "Note-2.txt", "Note.txt", "note-1.txt"}));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/note-1.txt")), QByteArray("body"));
}

// Names are returned in the order of the records passed in. The first call yields Note.txt and
// Note-1.txt; the second call finds both on disk and moves on to Note-2.txt.
TEST_F(ExportTest, TopLevelNamesAvoidWhatTheFolderHolds)
{
    KRecord* first = text(QStringLiteral("Note"), QStringLiteral("one"));
    KRecord* second = text(QStringLiteral("Note"), QStringLiteral("two"));
    ASSERT_TRUE(first && second);

    EXPECT_EQ(KBase2Export(*kbase).exportRecords({first, second}, out, false),
              (QStringList{"Note.txt", "Note-1.txt"}));
    // Again into the same folder: nothing there is replaced.
    EXPECT_EQ(KBase2Export(*kbase).exportRecords({second}, out, false),
              QStringList{QStringLiteral("Note-2.txt")});
    // The contents tell the records apart: "one" still stands in Note.txt after the second call,
    // and the later file holds the body of the record exported then.
    EXPECT_EQ(fileBytes(out + QStringLiteral("/Note.txt")), QByteArray("one"));
    EXPECT_EQ(fileBytes(out + QStringLiteral("/Note-2.txt")), QByteArray("two"));
}

// During a rebuild the names come from the position in the list, not from the titles: six digits
// counted from 0, followed by the extension for anything that is not a group.
TEST_F(ExportTest, ARebuildNumbersItsItemsAndLinksTheFiles)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* pdf = content(PDFType, QStringLiteral("Paper"), createtest::onePagePDF());
    KBase2::CreateOptions o;
    o.type = PlainTextType;
    o.name = QStringLiteral("Placeholder");
    o.group = root;
    KRecord* dummy = kbase->createContentOfType(o);
    ASSERT_TRUE(folder && pdf && dummy);
    // Depending on how the record was created it may already have a file, so its path is cleared
    // only then. The assertion that follows makes sure the third item really is a dummy.
    if (!dummy->isDummyContent()) dummy->setPath(QString());
    ASSERT_TRUE(dummy->isDummyContent());

    // The link is the database's own file: the rebuild leaves its time alone.
    const QDateTime fileTime = QFileInfo(pdf->existingPath()).lastModified();
    // This date lies far from the file's own time, so an export that stamped the record's date on
    // the linked file would show up in the comparison with fileTime below.
    pdf->setModificationDate(QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC));
    // The flag belongs to the database, not to the exporter, so it is set just around the one call
    // and cleared before the checks.
    kbase->setRebuilding(true);
    const QStringList names = KBase2Export(*kbase).exportRecords({folder, pdf, dummy}, out, false);
    kbase->setRebuilding(false);
    EXPECT_EQ(names, (QStringList{"000000", "000001.pdf", "000002.zrDummy"}));
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/000000")).isDir());
    EXPECT_EQ(QFileInfo(out + QStringLiteral("/000002.zrDummy")).size(), 0);
    // The PDF is the database's own file, linked rather than copied.
    struct stat exported, own;
    // Both calls are asserted because a failed stat would leave its struct unset and the inode
    // numbers below would mean nothing.
    ASSERT_EQ(::stat(QFile::encodeName(out + QStringLiteral("/000001.pdf")).constData(), &exported), 0);
    ASSERT_EQ(::stat(QFile::encodeName(pdf->existingPath()).constData(), &own), 0);
    // Equal inode numbers mean that both paths reach one file; a copy would have a number of its
    // own.
    EXPECT_EQ(exported.st_ino, own.st_ino);
    EXPECT_EQ(QFileInfo(pdf->existingPath()).lastModified(), fileTime);
    // The log panel hears of the rebuild's export with the database's size.
    ASSERT_FALSE(exportServices.itemLog.isEmpty());
    EXPECT_EQ(exportServices.itemLog.first().first, QStringLiteral("Exporting"));
    EXPECT_EQ(exportServices.itemLog.first().second,
              QStringLiteral("%1 items").arg(kbase->numberOfKRecords()));
}

// Each list describes only the direct entries of the folder it lies in. The destination lists
// Outer, Outer lists Inner and Plain.txt, and Inner lists Labelled.txt, so a reader needs one list
// for every level.
TEST_F(ExportTest, EachFolderGetsOneBinaryStorageList)
{
    KRecord* outer = group(QStringLiteral("Outer"));
    KRecord* inner = group(QStringLiteral("Inner"), outer);
    KRecord* plain = text(QStringLiteral("Plain"), QStringLiteral("a"), outer);
    KRecord* labelled = text(QStringLiteral("Labelled"), QStringLiteral("b"), inner);
    ASSERT_TRUE(outer && inner && plain && labelled);
    // These three values differ from those of a fresh record, so each has to turn up in the entry.
    // The record named plain gets only a URL and shows which keys are left out.
    labelled->setLabel(3);
    labelled->setLocked(true);
    labelled->setComment(QStringLiteral("a comment"));
    plain->setStringURL(QStringLiteral("https://example.org/a"));

    ASSERT_EQ(KBase2Export(*kbase).exportRecords({outer}, out, false), QStringList{"Outer"});

    const QByteArray top = fileBytes(out + QStringLiteral("/Kelvaro_storage"));
    // A binary property list begins with these eight bytes, whereas the XML form would begin with
    // an XML declaration.
    EXPECT_TRUE(top.startsWith("bplist00"));
    const QVariantMap atTop = storageOf(out);
    EXPECT_EQ(atTop.keys(), QStringList{QStringLiteral("Outer")});
    const QVariantMap inOuter = storageOf(out + QStringLiteral("/Outer"));
    EXPECT_EQ(inOuter.keys(), (QStringList{"Inner", "Plain.txt"}));
    const QVariantMap inInner = storageOf(out + QStringLiteral("/Outer/Inner"));
    // Asserted rather than expected, since the checks below all read this one entry.
    ASSERT_EQ(inInner.keys(), QStringList{QStringLiteral("Labelled.txt")});

    const QVariantMap entry = inInner.value(QStringLiteral("Labelled.txt")).toMap();
    EXPECT_EQ(entry.value("title").toString(), QStringLiteral("Labelled"));
    EXPECT_EQ(entry.value("UUID").toString(), labelled->UUID());
    EXPECT_EQ(entry.value("ID").toUInt(), labelled->ID());
    EXPECT_EQ(entry.value("label").toUInt(), 3u);
    EXPECT_EQ(entry.value("locked"), QVariant(true));
    EXPECT_EQ(entry.value("comment").toString(), QStringLiteral("a comment"));
    EXPECT_EQ(entry.value("type").toUInt(), unsigned(PlainTextType));
    EXPECT_FALSE(entry.contains("state"));

    const QVariantMap plainEntry = inOuter.value(QStringLiteral("Plain.txt")).toMap();
    // This record never got a label, and the entry then lacks the key instead of holding 0.
    EXPECT_FALSE(plainEntry.contains("label"));
    EXPECT_EQ(plainEntry.value("URL").toString(), QStringLiteral("https://example.org/a"));
    // All four entries are checked, groups as well as files: a flag that is off is expressed by a
    // missing key, never by a stored false. The title in the message tells which entry failed.
    for (const QVariantMap& e : {entry, plainEntry, inOuter.value("Inner").toMap(),
                                 atTop.value("Outer").toMap()})
        EXPECT_EQ(falseBooleans(e), QStringList()) << e.value("title").toString().toStdString();
}

// An export merges its entries into a list that is already there. Older.txt stays although this
// export has nothing of that name, while the entry of Same.txt is replaced by the new record's.
TEST_F(ExportTest, AnExistingStorageListKeepsItsOtherEntries)
{
    QDir().mkpath(out);
    QVariantMap old;
    old.insert(QStringLiteral("Older.txt"), QVariantMap{{"title", "Older"}, {"ID", 7}});
    old.insert(QStringLiteral("Same.txt"), QVariantMap{{"title", "Stale"}, {"ID", 8}});
    ASSERT_TRUE(StorageList::writeStorageInDirectory(old, out));
    // The name must be free on disk, or the export would number its file Same-1.txt and leave the
    // stale entry alone. The result is ignored because there may be nothing to remove.
    QFile(out + QStringLiteral("/Same.txt")).remove();

    KRecord* same = text(QStringLiteral("Same"), QStringLiteral("x"));
    ASSERT_TRUE(same);
    ASSERT_EQ(KBase2Export(*kbase).exportRecords({same}, out, false), QStringList{"Same.txt"});
    const QVariantMap merged = storageOf(out);
    EXPECT_EQ(merged.keys(), (QStringList{"Older.txt", "Same.txt"}));
    EXPECT_EQ(merged.value("Older.txt").toMap().value("title").toString(), QStringLiteral("Older"));
    // The title was "Stale" in the old list, so "Same" proves that the entry was written anew and
    // not merely kept.
    EXPECT_EQ(merged.value("Same.txt").toMap().value("title").toString(), QStringLiteral("Same"));
}

// The exporter recognises the group through the database's special groups, which the fixture's
// SetUp registers. Next to another record it is skipped even though it comes first in the list.
TEST_F(ExportTest, TheTagsGroupGoesOnlyWhenItIsTheOneRecord)
{
    KRecord* tag = group(QStringLiteral("red"), tags);
    KRecord* other = group(QStringLiteral("Other"));
    ASSERT_TRUE(tag && other);

    EXPECT_EQ(KBase2Export(*kbase).exportRecords({tags, other}, out, false),
              QStringList{QStringLiteral("Other")});
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/Tags")));

    // A destination of its own keeps the first export's folder and storage list out of this check.
    const QString alone = path(QStringLiteral("Alone"));
    EXPECT_EQ(KBase2Export(*kbase).exportRecords({tags}, alone, false),
              QStringList{QStringLiteral("Tags")});
    EXPECT_TRUE(QFileInfo(alone + QStringLiteral("/Tags/red")).isDir());
}

// Titles from captures and imports never lead outside the destination,
// never hide a file and never take the storage list's name.
struct UnsafeTitle {
    // Shown by PrintTo when a case fails, as several of the titles could not be printed legibly.
    const char* name;
    QString title;
    // Chooses between a group and a text record, and so whether a folder or a file is expected on
    // disk.
    bool isGroup;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// UnsafeTitle.
void PrintTo(const UnsafeTitle& c, std::ostream* os) { *os << c.name; }

class ExportUnsafeTitles : public ExportTest,
                           public ::testing::WithParamInterface<UnsafeTitle> {};

// Each title is exported twice, once as a top-level record and once inside a group, because the
// two levels choose their names differently.
TEST_P(ExportUnsafeTitles, StayInsideTheDestination)
{
    const UnsafeTitle& c = GetParam();
    KRecord* holder = group(QStringLiteral("Holder"));
    ASSERT_TRUE(holder);
    KRecord* record = c.isGroup ? group(QStringLiteral("placeholder"), holder)
                                : text(QStringLiteral("placeholder"), QStringLiteral("x"), holder);
    ASSERT_TRUE(record);
    // The title is set only after the record exists under a harmless name, so nothing that
    // creation does with a name can alter it beforehand.
    record->setTitle(c.title);

    for (unsigned level : {0u, 1u}) {
        const QString folder = path(QStringLiteral("Dest%1").arg(level));
        const QList<KRecord*> records = level == 0 ? QList<KRecord*>{record} : QList<KRecord*>{holder};
        const QStringList names = KBase2Export(*kbase).exportRecords(records, folder, false);
        ASSERT_EQ(names.size(), 1);
        const QString inner = level == 0 ? folder : folder + QStringLiteral("/Holder");
        QStringList made = entriesOf(inner);
        // What remains is the exported record alone. The match is exact in case, so a folder
        // called kelvaro_STORAGE would stay in the list and fail the comparison further down.
        made.removeAll(StorageList::kFileName);
        ASSERT_EQ(made.size(), 1) << made.join(", ").toStdString();
        const QString name = made.first();
        EXPECT_FALSE(name.contains(u'/'));
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
        // Compared without case, since on a file system that ignores case such a name would
        // collide with the storage list itself.
        EXPECT_NE(name.compare(StorageList::kFileName, Qt::CaseInsensitive), 0);
        // The limit counts UTF-8 bytes, not characters: the titles of 300 accented letters take
        // 600 bytes.
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_EQ(QFileInfo(inner + u'/' + name).isDir(), c.isGroup);
        // Nothing appeared beside the destination.
        EXPECT_EQ(entriesOf(QFileInfo(folder).path()).filter(QStringLiteral("x")).size(), 0);
        // The entry has to be keyed by the name given on disk, not by the title, or an import
        // could not match the two.
        EXPECT_TRUE(storageOf(inner).contains(name)) << storageOf(inner).keys().join(", ").toStdString() << " / " << name.toStdString();
    }
}

// The letter x in the two "../x" titles is what the search beside the destination looks for, so
// the destination folders themselves must not contain it. The Nul title has three characters, with
// the zero in the middle, where a C string would end.
INSTANTIATE_TEST_SUITE_P(
    Titles, ExportUnsafeTitles,
    ::testing::Values(UnsafeTitle{"ParentStep", QStringLiteral("../x"), false},
                      UnsafeTitle{"ParentStepGroup", QStringLiteral("../x"), true},
                      UnsafeTitle{"Slash", QStringLiteral("a/b"), false},
                      UnsafeTitle{"SlashGroup", QStringLiteral("a/b"), true},
                      UnsafeTitle{"Dot", QStringLiteral("."), true},
                      UnsafeTitle{"DotDot", QStringLiteral(".."), true},
                      UnsafeTitle{"Hidden", QStringLiteral(".hidden"), false},
                      UnsafeTitle{"HiddenGroup", QStringLiteral(".hidden"), true},
                      UnsafeTitle{"StorageName", QStringLiteral("kelvaro_STORAGE"), true},
                      UnsafeTitle{"Nul", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"),
                                  false},
                      UnsafeTitle{"Long", QString(300, u'\u00e9'), false},
                      UnsafeTitle{"LongGroup", QString(300, u'\u00e9'), true}),
    zarotest::ParamName());

// The name has 250 + 4 = 254 bytes and "-12" would make it 257. The stem must therefore lose at
// least two letters, while the number and the extension stay whole: 248 + 3 + 4 = 255.
TEST_F(ExportTest, NumberedNamesStayWithinTheByteLimit)
{
    const QString longName = QString(250, u'a') + QStringLiteral(".txt");
    const QString numbered = KBase2Export::numberedFilename(longName, 12);
    EXPECT_LE(numbered.toUtf8().size(), 255);
    EXPECT_TRUE(numbered.endsWith(QStringLiteral("-12.txt")));
    // Without an extension the number simply goes to the end.
    EXPECT_EQ(KBase2Export::numberedFilename(QStringLiteral("Folder"), 2), QStringLiteral("Folder-2"));
    // A four-byte character is never cut in half.
    const QString wide = KBase2Export::safeFilename(QString(100, QChar(0xD83D)).replace(
        QString(QChar(0xD83D)), QStringLiteral("\U0001F600")));
    // The title is 100 characters of four bytes each, 400 in all. At most 63 of them fit, which
    // makes 252 bytes.
    EXPECT_LE(wide.toUtf8().size(), 255);
    // Such a character is a surrogate pair in UTF-16, so a cut through its middle would leave a
    // high surrogate at the end.
    EXPECT_FALSE(wide.back().isHighSurrogate());
}

TEST_F(ExportTest, ARecordThatCannotBeWrittenIsLoggedAndLeftOut)
{
    KRecord* holder = group(QStringLiteral("Holder"));
    KRecord* good = text(QStringLiteral("Good"), QStringLiteral("g"), holder);
    KRecord* lost = content(PDFType, QStringLiteral("Lost"), createtest::onePagePDF(), holder);
    ASSERT_TRUE(holder && good && lost);
    // The record stays in the database but its file is gone, which leaves the export with nothing
    // to read.
    ASSERT_TRUE(QFile::remove(lost->existingPath()));

    KBase2Export(*kbase).exportRecords({holder}, out, false);
    EXPECT_EQ(entriesOf(out + QStringLiteral("/Holder")), (QStringList{"Good.txt", "Kelvaro_storage"}));
    // The storage list must not name a file that was not written, or an import would be promised a
    // record without contents.
    EXPECT_EQ(storageOf(out + QStringLiteral("/Holder")).keys(), QStringList{"Good.txt"});
    // Exactly one line: the holder and the good record are not logged as failures, although they
    // share the export with the lost one.
    ASSERT_EQ(exportServices.recordLog.size(), 1);
    EXPECT_EQ(exportServices.recordLog.first(), qMakePair(lost->ID(), QStringLiteral("Failed")));
}

TEST_F(ExportTest, AStorageListThatCannotBeWrittenIsReported)
{
    KRecord* first = group(QStringLiteral("First"));
    KRecord* second = group(QStringLiteral("Second"));
    // The order matters: first and second are tested before they are used as parents, because the
    // text helper would take a null parent for the root group.
    ASSERT_TRUE(first && text(QStringLiteral("A"), QStringLiteral("a"), first) && second &&
                text(QStringLiteral("B"), QStringLiteral("b"), second));
    // Where the first folder's list belongs, a folder stands.
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/000000/Kelvaro_storage")));

    zarotest::LogCapture log;
    QString error;
    kbase->setRebuilding(true);
    const QStringList names = KBase2Export(*kbase).exportRecords({first, second}, out, false, &error);
    kbase->setRebuilding(false);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("could not be written")));
    // The rebuild stops: the second group would come back without its list.
    EXPECT_EQ(names, QStringList{QStringLiteral("000000")});
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/000001")));
    // Only the end of the path is compared, as the part before it depends on where the test's
    // folder lies.
    bool logged = false;
    for (const auto& line : exportServices.logLines)
        logged = logged || (line.first.endsWith(QStringLiteral("000000/Kelvaro_storage")) &&
                            line.second == QStringLiteral("Failed"));
    EXPECT_TRUE(logged);

    // Outside a rebuild the export goes on and still says so.
    error.clear();
    const QString plain = path(QStringLiteral("Plain"));
    // This time the obstacle stands at the top of the destination, so the folders' own lists can
    // still be written.
    ASSERT_TRUE(QDir().mkpath(plain + QStringLiteral("/Kelvaro_storage")));
    EXPECT_EQ(KBase2Export(*kbase).exportRecords({first, second}, plain, false, &error),
              (QStringList{"First", "Second"}));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(storageOf(plain + QStringLiteral("/Second")).contains(QStringLiteral("B.txt")));
}

// stepProgress answers true for the holder and One and false at the third step, so Two and Three
// are never written. What was finished by then keeps its files and its entries.
TEST_F(ExportTest, ProgressCountsDeepChildrenAndCancelKeepsWhatWasDone)
{
    KRecord* holder = group(QStringLiteral("Holder"));
    ASSERT_TRUE(holder);
    for (const char* title : {"One", "Two", "Three"})
        ASSERT_TRUE(text(QString::fromLatin1(title), QStringLiteral("x"), holder));
    ASSERT_TRUE(group(QStringLiteral("red"), tags));

    RecordingProgress progress;
    // Only the pointer is kept, so the panel has to outlive the export that uses it.
    exportServices.progress = &progress;
    progress.cancelAt = 3; // the holder and One, then the user cancels
    const QStringList names = KBase2Export(*kbase).exportRecords({holder, tags}, out, true);
    EXPECT_EQ(progress.title, QStringLiteral("Exporting"));
    // Two records and the holder's three children; the tags group's child
    // is not counted.
    EXPECT_EQ(progress.steps, 5);
    EXPECT_TRUE(progress.cancel);
    EXPECT_FALSE(progress.show);
    EXPECT_TRUE(progress.events);
    // The progress is ended after a cancel too; otherwise the panel would stay open.
    EXPECT_FALSE(progress.started);
    EXPECT_EQ(names, QStringList{QStringLiteral("Holder")});
    EXPECT_EQ(entriesOf(out + QStringLiteral("/Holder")), (QStringList{"Kelvaro_storage", "One.txt"}));
    // The destination's own list is written despite the cancel, so the partly filled holder can
    // still be imported.
    EXPECT_EQ(storageOf(out).keys(), QStringList{QStringLiteral("Holder")});

    // A progress that runs already is joined, not begun again.
    RecordingProgress running;
    running.started = true;
    exportServices.progress = &running;
    KBase2Export(*kbase).exportRecords({holder}, path(QStringLiteral("Again")), true);
    // Whoever started the running progress keeps control of it: the export neither begins it nor
    // adds steps to it.
    EXPECT_EQ(running.begun, 0);
    EXPECT_TRUE(running.stepped.isEmpty());
}

TEST_F(ExportTest, ExportedFilesCarryTheRecordsDatesAndComment)
{
    KRecord* record = text(QStringLiteral("Dated"), QStringLiteral("x"));
    ASSERT_TRUE(record);
    // The time has whole seconds and is given in UTC, so neither the file system's precision nor
    // the local time zone can disturb the comparison.
    const QDateTime when = QDateTime::fromString(QStringLiteral("2020-05-17T10:20:30Z"), Qt::ISODate);
    record->setModificationDate(when);
    record->setComment(QStringLiteral("remember"));
    ASSERT_EQ(KBase2Export(*kbase).exportRecords({record}, out, false), QStringList{"Dated.txt"});
    const QString file = out + QStringLiteral("/Dated.txt");
    EXPECT_EQ(QFileInfo(file).lastModified().toUTC(), when);
    // The comment is kept in an extended attribute, which not every file system offers, so the
    // check runs only where it is supported.
    if (KRecord::systemSupportsFinderData()) {
        char value[64] = {};
        const ssize_t size =
            ::getxattr(QFile::encodeName(file).constData(), "user.xdg.comment", value, sizeof value);
        // getxattr returns the length, without a closing zero, or -1 on failure. The maximum turns
        // -1 into an empty array, which then fails the comparison.
        EXPECT_EQ(QByteArray(value, int(qMax<ssize_t>(size, 0))), QByteArray("remember"));
    }
}

TEST_F(ExportTest, OneRecordAndPromisedFiles)
{
    KRecord* record = text(QStringLiteral("Single"), QStringLiteral("x"));
    ASSERT_TRUE(record);
    KBase2Export exporter(*kbase);
    EXPECT_TRUE(exporter.exportRecord(nullptr, out).isNull());
    EXPECT_EQ(exporter.exportRecord(record, out), QStringLiteral("Single.txt"));
    EXPECT_TRUE(storageOf(out).contains(QStringLiteral("Single.txt")));
    kbase->setRebuilding(true);
    // The same record and folder worked just before, so the null answer comes from the rebuild
    // alone.
    EXPECT_TRUE(exporter.exportRecord(record, out).isNull());
    kbase->setRebuilding(false);

    // Dragged out: the names as dropped and no storage list.
    EXPECT_FALSE(KBase2Export::namesOfRecords({}, out).has_value());
    EXPECT_FALSE(KBase2Export::namesOfRecords({record}, QString()).has_value());
    const QString dropped = path(QStringLiteral("Dropped"));
    // The call writes the files as well as returning their names. An empty list or an empty
    // destination gives no value at all, which value_or turns into a plain mismatch here.
    EXPECT_EQ(KBase2Export::namesOfRecords({record}, dropped).value_or(QStringList()),
              QStringList{QStringLiteral("Single.txt")});
    EXPECT_EQ(entriesOf(dropped), QStringList{QStringLiteral("Single.txt")});
}
