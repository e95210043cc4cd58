// Titles that rename files, paths, bookmark URLs with their location files,
// comments on several records and the rewrite of stored paths after the
// files folder moved.

#include "tests/database/AttributeTestSupport.h"

#include "Classes/files/FileAttributes.h"
#include "platform/FaultPlan.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

using dbtest::AttributeTest;

// Fixture for records whose files lie either inside the files folder or in the user's own folders.
// Titles, URLs and moves treat the two differently, so most tests start from one of its two record
// makers.
class RecordTitles : public AttributeTest {
protected:
    // Puts the path straight into the record and its index, past KBase2::setPath, so the setup
    // reports no reload that a test would have to subtract. The stored form is indexed too,
    // because tests compare pathField() with it.
    static void setStoredPath(KRecord* record, const QString& file)
    {
        const QString stored = record->storedFormOfPath(file);
        record->setPath(stored);
        record->setIndexedString(stored, 3);
    }
    // An indexed record of the user's file outside the database.
    KRecord* outsideRecord(const QString& name, unsigned type = PlainTextType)
    {
        KRecord* record = doc(*kbase, group, type);
        // This flag marks the file as the user's own. The location alone does not: a record with a
        // path outside the files folder but without the flag is not external.
        record->setIndexed(true);
        setStoredPath(record, zarotest::writeFile(path("outside/" + name), "user data"));
        return record;
    }
    // A record whose file lies in the files folder.
    KRecord* insideRecord(const QString& name, const QString& extension,
                          unsigned type = PlainTextType)
    {
        KRecord* record = doc(*kbase, group, type);
        // copyData chooses the folder below the files folder, so tests ask the record for its path
        // instead of assuming one.
        setStoredPath(record, kbase->copyData("contents", name, extension));
        return record;
    }
    static QString contents(const QString& file)
    {
        // An unreadable file gives a null string, which compares equal to an empty one. Where that
        // matters, tests also check that the file exists.
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A missing field reads as an empty string, so a test can compare without checking for null
    // first.
    static QString fieldString(kernel::Node* field) { return field ? field->string() : QString(); }
};

TEST_F(RecordTitles, RenamingAnIndexedRecordRenamesTheUsersFileInItsFolder)
{
    KRecord* record = outsideRecord("Old.txt");
    record->setTitle("Old");
    // The wanted name is already in use, so the rename must step aside to New-1.txt and leave this
    // file as it is.
    const QString taken = zarotest::writeFile(path("outside/New.txt"), "someone else's");

    ASSERT_TRUE(kbase->setTitle("New", record, false));
    EXPECT_EQ(record->title(), "New");
    EXPECT_EQ(fieldString(record->titleField()), "New");
    EXPECT_EQ(record->path(), path("outside/New-1.txt"));
    // The index holds the stored form of the path, not the full path that path() returns.
    EXPECT_EQ(fieldString(record->pathField()), record->normalizedPath());
    EXPECT_EQ(contents(path("outside/New-1.txt")), "user data");
    EXPECT_EQ(contents(taken), "someone else's");
    EXPECT_FALSE(QFileInfo::exists(path("outside/Old.txt")));
    // Title and path both changed, yet a single reload is reported, and it waits for the usual
    // delay because the last argument was false.
    ASSERT_EQ(attributes.reloads.size(), 1u);
    EXPECT_EQ(attributes.reloads[0].operation, quint32(KOperationTitle));
    EXPECT_DOUBLE_EQ(attributes.reloads[0].delay, KBase2::kReloadDelay);

    // At once when asked; an unchanged title changes nothing.
    ASSERT_TRUE(kbase->setTitle("Other", record, true));
    // Other.txt is free, so it gets no number: the "-1" belonged to the clash and is not carried
    // over from the old file name.
    EXPECT_EQ(record->path(), path("outside/Other.txt"));
    ASSERT_EQ(attributes.reloads.size(), 2u);
    // A negative delay stands for a reload at once.
    EXPECT_LT(attributes.reloads[1].delay, 0.0);
    EXPECT_FALSE(kbase->setTitle("Other", record, false));
    // The comparison comes after cleaning: " Other\n" becomes "Other", which the record already
    // has.
    EXPECT_FALSE(kbase->setTitle(" Other\n", record, false));
    EXPECT_EQ(attributes.reloads.size(), 2u);
    EXPECT_EQ(kbase->lockDepth(), 0);
}

TEST_F(RecordTitles, AnUnchangedFileNameChangesOnlyTheTitle)
{
    KRecord* record = outsideRecord("Same.txt");
    record->setTitle("Before");
    const QString stored = record->normalizedPath();
    // The title changes from "Before" to "Same", but the file is already called Same.txt. The
    // record's own file must not count as a name in use, or it would end up as Same-1.txt.
    ASSERT_TRUE(kbase->setTitle("Same", record, false));
    EXPECT_EQ(record->title(), "Same");
    EXPECT_EQ(fieldString(record->titleField()), "Same");
    EXPECT_EQ(record->normalizedPath(), stored);
    EXPECT_TRUE(QFileInfo::exists(path("outside/Same.txt")));
    // Listing the folder also reveals a stray copy under another name, which a check for Same.txt
    // alone would miss.
    EXPECT_EQ(QDir(path("outside")).entryList(QDir::Files), QStringList{"Same.txt"});
}

TEST_F(RecordTitles, TitlesAreCleanedBeforeTheyAreTaken)
{
    KRecord* record = doc(*kbase, group);
    struct Case {
        QString given;
        QString taken;
    };
    // Outer blanks go, and line breaks are removed rather than replaced, so "Line\nFeed" closes up
    // to "LineFeed". An e followed by U+0301 becomes the single character U+00E9, and U+2028 and
    // U+FEFF are dropped.
    const Case cases[] = {
        {"  Padded  ", "Padded"},
        {"Line\nFeed\r", "LineFeed"},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("Caf\u00E9")},
        {QStringLiteral("Page\u2028Break\uFEFF"), "PageBreak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken.toStdString());
        ASSERT_TRUE(kbase->setTitle(c.given, record, false));
        // QString compares code units without normalizing, so a title left decomposed would fail
        // here.
        EXPECT_EQ(record->title(), c.taken);
        EXPECT_EQ(fieldString(record->titleField()), c.taken);
    }
    // Nothing left after cleaning: refused.
    EXPECT_FALSE(kbase->setTitle(" \n ", record, false));
    // The title is still the one from the last case, so the refusal came before anything was
    // changed.
    EXPECT_EQ(record->title(), "PageBreak");
}

TEST_F(RecordTitles, ATitleNeverLeadsTheFileOutOfItsFolder)
{
    // Slashes and dots that would lead to another folder if the title were used as a path.
    const QString titles[] = {"../../Escape", "a/b", "..", "/etc/passwd", "./../x"};
    int n = 0;
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        // The number gives each title fresh files, so what an earlier round left behind can't
        // affect the next one.
        KRecord* outside = outsideRecord(QStringLiteral("Safe%1.txt").arg(n));
        KRecord* inside = insideRecord(QStringLiteral("Inner%1").arg(n), "txt");
        const QString insideFolder = QFileInfo(inside->path()).path();
        ++n;
        // The results are ignored on purpose: whether such a title is taken or refused is left
        // open, and only the place of the file counts.
        kbase->setTitle(title, outside, false);
        kbase->setTitle(title, inside, false);
        EXPECT_EQ(QFileInfo(outside->path()).path(), path("outside"));
        // The path alone could look right while the file had gone elsewhere, so the file must
        // exist there as well.
        EXPECT_TRUE(QFileInfo::exists(outside->path()));
        EXPECT_EQ(QFileInfo(inside->path()).path(), insideFolder);
        EXPECT_TRUE(QFileInfo::exists(inside->path()));
        EXPECT_TRUE(inside->path().startsWith(kbase->filesPath() + "/"));
    }
    EXPECT_FALSE(QFileInfo::exists(path("Escape.txt")));
    // This is where "a/b" would put the file if its slash were taken as a separator.
    EXPECT_FALSE(QFileInfo::exists(path("outside/a/b.txt")));
}

// The path is set without the indexed flag, so the record counts as inside although its file lies
// elsewhere. The file is then neither renamed nor overwritten nor removed, while title and URL are
// still accepted.
TEST_F(RecordTitles, AnInsideRecordPointingOutsideTheFilesFolderKeepsThatFile)
{
    const QString foreign = zarotest::writeFile(path("elsewhere/Foreign.txt"), "theirs");
    KRecord* record = doc(*kbase, group);
    record->setPath(foreign);
    ASSERT_FALSE(record->external());
    ASSERT_TRUE(kbase->setTitle("Taken In", record, false));
    EXPECT_EQ(record->title(), "Taken In");
    EXPECT_EQ(record->path(), foreign);
    EXPECT_EQ(contents(foreign), "theirs");

    // Nor does a bookmark's URL write over such a file.
    KRecord* bookmark = doc(*kbase, group, BookmarkType);
    bookmark->setPath(foreign);
    // The last argument asks for the location file to be rewritten, which has to be held back for
    // this path.
    ASSERT_TRUE(kbase->setStringURL("https://over.example/", bookmark, true));
    EXPECT_EQ(contents(foreign), "theirs");
    // Clearing the URL removes a location file in the files folder, so this checks that the
    // removal stops at a foreign file.
    ASSERT_TRUE(kbase->setStringURL(QString(), bookmark, true));
    EXPECT_EQ(contents(foreign), "theirs");
}

TEST_F(RecordTitles, AnInsideFileKeepsItsFolderOnlyWhileItsExtensionStays)
{
    KRecord* same = insideRecord("Note", "txt");
    const QString folder = QFileInfo(same->path()).path();
    ASSERT_TRUE(kbase->setTitle("Renamed Note", same, false));
    EXPECT_EQ(same->path(), folder + "/Renamed Note.txt");
    EXPECT_TRUE(QFileInfo::exists(same->path()));

    // A PDF kept under a text name goes into the folder of its own extension.
    KRecord* pdf = insideRecord("Paper", "txt", PDFType);
    const QString old = pdf->path();
    ASSERT_TRUE(kbase->setTitle("Paper", pdf, false));
    EXPECT_TRUE(pdf->path().startsWith(kbase->filesPath() + "/pdf/")) << pdf->path().toStdString();
    EXPECT_TRUE(pdf->path().endsWith("/Paper.pdf"));
    EXPECT_TRUE(QFileInfo::exists(pdf->path()));
    // The file is moved, not copied.
    EXPECT_FALSE(QFileInfo::exists(old));
    // "./pdf/" is six characters long, so this compares the start of the stored form, which is
    // relative to the files folder.
    EXPECT_EQ(pdf->normalizedPath().left(6), "./pdf/");
}

TEST_F(RecordTitles, AFailedRenameKeepsTheFileAndPathButTheTitle)
{
    KRecord* record = outsideRecord("Kept.txt");
    const QString stored = record->normalizedPath();
    {
        // The inner block limits the plan to the one setTitle call, so the checks below work on an
        // undisturbed file system.
        platform::ScopedFaultPlan plan;
        plan->failCall(platform::FileOperation::Rename, 1, platform::FileFault::IOError);
        // The answer is yes although the file could not be renamed, because the title itself was
        // taken. Callers can't read from it that the file name followed.
        ASSERT_TRUE(kbase->setTitle("Wanted", record, false));
    }
    EXPECT_EQ(record->title(), "Wanted");
    EXPECT_EQ(record->normalizedPath(), stored);
    // Both the path and its index entry must stay at the old name, or the record would point to a
    // file that doesn't exist.
    EXPECT_EQ(fieldString(record->pathField()), stored);
    EXPECT_TRUE(QFileInfo::exists(path("outside/Kept.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("outside/Wanted.txt")));
}

// Renaming swaps the old title for the new one in the set of wiki strings, but only for records
// that take part in linking. A record in the trash gets its new title without entering the set.
TEST_F(RecordTitles, WikiStringsFollowTheTitleOfLinkedRecordsOnly)
{
    KRecord* note = doc(*kbase, group);
    note->setTitle("Before");
    KRecord* trashed = doc(*kbase, kbase->trashGroup());
    trashed->setTitle("Thrown");
    ASSERT_TRUE(kbase->wikiLinksExcludingRecord(note));
    // The checks below go through this pointer, so the set has to exist before the first rename.
    ASSERT_TRUE(kbase->wikiStrings());
    EXPECT_TRUE(kbase->wikiStrings()->contains("Before"));

    ASSERT_TRUE(kbase->setTitle("After", note, false));
    EXPECT_TRUE(kbase->wikiStrings()->contains("After"));
    EXPECT_FALSE(kbase->wikiStrings()->contains("Before"));
    ASSERT_TRUE(kbase->setTitle("Thrown Away", trashed, false));
    EXPECT_FALSE(kbase->wikiStrings()->contains("Thrown Away"));
    // Without the wiki update the set stays as it was.
    kbase->lockBrain();
    // Called directly, without setTitle around it, so the test holds the lock itself. The last
    // argument switches the wiki update off: the set keeps "After" although the call succeeds with
    // "Quiet".
    EXPECT_TRUE(kbase->renameFileForTitle(note, "Quiet", false));
    kbase->unlockBrain();
    EXPECT_TRUE(kbase->wikiStrings()->contains("After"));
    EXPECT_FALSE(kbase->wikiStrings()->contains("Quiet"));
}

TEST_F(RecordTitles, TitleRefusals)
{
    KBase2* shared = readOnlyDatabase();
    ASSERT_TRUE(shared);
    KRecord* theirs = doc(*other, otherGroup);
    // The refusals cover a missing record, a record of another database and a database opened
    // read-only. None may change the title, report a reload or leave the lock held.
    EXPECT_FALSE(kbase->setTitle("x", nullptr, false));
    EXPECT_FALSE(kbase->setTitle("x", theirs, false));
    EXPECT_FALSE(shared->setTitle("x", theirs, false));
    EXPECT_FALSE(kbase->renameFileForTitle(nullptr, "x", true));
    EXPECT_NE(theirs->title(), "x");
    EXPECT_TRUE(attributes.reloads.empty());
    EXPECT_EQ(kbase->lockDepth(), 0);
}

// A smart group's conditions standing in for the smart-group model.
class Conditions final : public SmartGroupForm {
public:
    // A size of 0 keeps these conditions free of stored bytes. The test needs them only as objects
    // that can be told apart by their address.
    quint32 serializationSize() const override { return 0; }
    quint32 serializeTo(uchar*) const override { return 0; }
    quint32 deserializeBytes(const uchar*, quint32) override { return 0; }
    QString iconNameForSize(int) const override { return QString(); }
    void setKBaseOfGroup(KRecord*) override {}
};

TEST_F(RecordTitles, ASmartGroupTakesConditionsAndTitleInOneCommit)
{
    KRecord* smart = doc(*kbase, group, SmartGroupType);
    smart->setTitle("Smart");
    auto conditions = std::make_shared<Conditions>();
    struct Case {
        const char* name;
        QString title;
        SmartGroupPtr form;
        bool commits;
    };
    // Each case starts from the title and conditions the one before it left, so the order matters.
    // The third passes another object with the same empty content and still commits, because the
    // conditions are compared as pointers. The last repeats the fourth and so changes nothing.
    const Case cases[] = {
        {"both", "Recent", conditions, true},
        {"title only", "Older", conditions, true},
        {"conditions only", "Older", std::make_shared<Conditions>(), true},
        {"conditions removed", "Older", nullptr, true},
        {"nothing new", "Older", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attributes.reloads.clear();
        kbase->setTitle(c.title, c.form, smart);
        EXPECT_EQ(smart->title(), c.title);
        EXPECT_EQ(smart->smartGroup(), c.form);
        // Changing title and conditions together gives one reload, not two.
        ASSERT_EQ(attributes.reloads.size(), c.commits ? 1u : 0u);
        if (c.commits) {
            // The operation is the smart group's even when only the title changed.
            EXPECT_EQ(attributes.reloads[0].operation, quint32(KOperationSmartGroup));
        }
        EXPECT_EQ(kbase->lockDepth(), 0);
    }
}

// ---------------------------------------------------------------- paths

TEST_F(RecordTitles, SettingAPathStoresItsShortFormAndTheFileSize)
{
    const QString inside = kbase->copyData("12345", "Sized", "txt");
    const QString outside = zarotest::writeFile(path("outside/Big.txt"), QByteArray(300, 'x'));
    KRecord* record = doc(*kbase, group);
    struct Case {
        QString given;
        QString stored;
        quint64 size;
    };
    // Below the files folder the stored form is "./" and the rest of the path; the + 1 skips the
    // slash after the folder. The sizes are those of the written data, 5 and 300 bytes, and a null
    // path resets the size to 0.
    const Case cases[] = {
        {inside, "./" + inside.mid(kbase->filesPath().size() + 1), 5},
        {outside, record->storedFormOfPath(outside), 300},
        {QString(), QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        attributes.reloads.clear();
        ASSERT_TRUE(kbase->setPath(c.given, record));
        EXPECT_EQ(record->normalizedPath(), c.stored);
        EXPECT_EQ(fieldString(record->pathField()), c.stored);
        EXPECT_EQ(record->fileSize(), c.size);
        ASSERT_EQ(attributes.reloads.size(), 1u);
        EXPECT_EQ(attributes.reloads[0].operation, quint32(KOperationPath));
    }
    // Unchanged: YES, nothing committed. Refused: NO.
    attributes.reloads.clear();
    // The last case left the record without a path, so this is no change. Unlike setTitle and
    // setStringURL, setPath answers yes to that.
    EXPECT_TRUE(kbase->setPath(QString(), record));
    EXPECT_TRUE(attributes.reloads.empty());
    EXPECT_FALSE(kbase->setPath(outside, nullptr));
    EXPECT_FALSE(kbase->setPath(outside, doc(*other, otherGroup)));
}

TEST_F(RecordTitles, APathIsStoredComposed)
{
    KRecord* record = doc(*kbase, group);
    // The path goes in with e and U+0301 and is stored with the single character U+00E9, so that
    // one name has one stored form.
    ASSERT_TRUE(kbase->setPath(QStringLiteral("/data/Cafe\u0301.txt"), record));
    EXPECT_EQ(record->normalizedPath(), QStringLiteral("/data/Caf\u00E9.txt"));
}

TEST_F(RecordTitles, StoredPathsFollowAMovedFilesFolderByWholeComponents)
{
    struct Case {
        const char* name;
        QString stored;
        QString oldPrefix;
        bool changes;
        QString after;
    };
    // "/old/Files2/a.txt" begins with the same characters as "/old/Files" but is not below it, so
    // a plain prefix test would damage it. Case counts as well, and a slash at the end of the old
    // prefix must not cost the new path its separator.
    const Case cases[] = {
        {"below", "/old/Files/a.txt", "/old/Files", true, "/new/Files/a.txt"},
        {"trailing slash", "/old/Files/b/c.txt", "/old/Files/", true, "/new/Files/b/c.txt"},
        {"the folder itself", "/old/Files", "/old/Files", true, "/new/Files"},
        {"a longer name", "/old/Files2/a.txt", "/old/Files", false, "/old/Files2/a.txt"},
        {"another case", "/old/files/a.txt", "/old/Files", false, "/old/files/a.txt"},
        {"elsewhere", "/other/a.txt", "/old/Files", false, "/other/a.txt"},
        {"no path", QString(), "/old/Files", false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* record = doc(*kbase, group);
        if (!c.stored.isNull()) setStoredPath(record, c.stored);
        KBase2::PathRewrite rewrite{kbase, c.oldPrefix, "/new/Files"};
        // The handler lets the enumeration go on, whatever it did.
        EXPECT_FALSE(KBase2::updatePathHandler(record, &rewrite));
        EXPECT_EQ(record->normalizedPath(), c.after);
        if (c.changes) {
            EXPECT_EQ(fieldString(record->pathField()), c.after);
        }
        // After the first rewrite the path begins with /new/Files and no longer matches the old
        // prefix, so a second pass finds nothing to do.
        EXPECT_EQ(kbase->updatePathOfRecord(record, c.oldPrefix, "/new/Files"), false);
    }
    EXPECT_FALSE(KBase2::updatePathHandler(nullptr, nullptr));
}

TEST_F(RecordTitles, UpdatingPathsAfterTheFilesFolderMovedUsesTheRewrite)
{
    // The plain base services stand in for the fixture's own during this test, so the update runs
    // with their default behaviour.
    struct Defaults : KBaseServices {
    } defaults;
    KBaseServices::setShared(&defaults);
    KRecord* moved = doc(*kbase, group);
    setStoredPath(moved, "/old/Files.noindex/txt/3/Note.txt");
    KRecord* beside = doc(*kbase, group);
    // The folder name goes on after "noindex", so this record must be left alone.
    setStoredPath(beside, "/old/Files.noindexed/Note.txt");
    kbase->updatePathsFrom("/old/Files.noindex");
    // The rewritten path lies in the present files folder and is therefore stored relative to it:
    // /old/Files.noindex/txt/3/Note.txt becomes ./txt/3/Note.txt.
    EXPECT_EQ(moved->normalizedPath(), "./txt/3/Note.txt");
    EXPECT_EQ(moved->path(), kbase->filesPath() + "/txt/3/Note.txt");
    EXPECT_EQ(beside->normalizedPath(), "/old/Files.noindexed/Note.txt");
    // The services object is local, so the shared pointer must be set back before the test ends.
    // The checks above are EXPECTs, which don't return early, so this line is reached.
    KBaseServices::setShared(&attributes);
}

// ---------------------------------------------------------------- URLs

TEST_F(RecordTitles, ABookmarksURLRewritesItsLocationFile)
{
    KRecord* bookmark = doc(*kbase, group, BookmarkType);
    bookmark->setTitle("Site");
    // The bookmark has no file yet, so setting the URL with the update flag also creates one in
    // the files folder and gives the record its path and size.
    ASSERT_TRUE(kbase->setStringURL("https://first.example/", bookmark, true));
    EXPECT_EQ(bookmark->stringURL(), "https://first.example/");
    EXPECT_EQ(fieldString(bookmark->URLField()), "https://first.example/");
    const QString file = bookmark->path();
    ASSERT_TRUE(file.startsWith(kbase->filesPath() + "/")) << file.toStdString();
    EXPECT_TRUE(contents(file).contains("https://first.example/"));
    EXPECT_EQ(bookmark->fileSize(), quint64(QFileInfo(file).size()));
    ASSERT_EQ(attributes.reloads.size(), 1u);
    EXPECT_EQ(attributes.reloads[0].operation, quint32(KOperationURL));

    ASSERT_TRUE(kbase->setStringURL("https://second.example/page", bookmark, true));
    EXPECT_TRUE(contents(bookmark->path()).contains("https://second.example/page"));
    // The file is written anew, not added to, so the former address is gone.
    EXPECT_FALSE(contents(bookmark->path()).contains("first.example"));

    // Without the update flag only the record changes.
    const QString before = contents(bookmark->path());
    ASSERT_TRUE(kbase->setStringURL("https://third.example/", bookmark, false));
    // The record now holds the third address while the file still has the second. A caller passing
    // false has to accept that difference.
    EXPECT_EQ(contents(bookmark->path()), before);

    // Unchanged: NO and no commit.
    attributes.reloads.clear();
    EXPECT_FALSE(kbase->setStringURL("https://third.example/", bookmark, true));
    EXPECT_TRUE(attributes.reloads.empty());

    // An empty URL removes the inside file, once the record is written.
    const QString last = bookmark->path();
    ASSERT_TRUE(kbase->setStringURL(QString(), bookmark, true));
    // The file outlives the call and goes only with the flush. Removing it earlier would leave the
    // stored record pointing to a missing file if the write never came.
    EXPECT_TRUE(QFileInfo::exists(last));
    ASSERT_TRUE(kbase->forceFlush());
    EXPECT_FALSE(QFileInfo::exists(last));
    EXPECT_FALSE(bookmark->hasPath());
    // The index entries go together with the values, so the bookmark can't be found by an address
    // or path it no longer has.
    EXPECT_EQ(bookmark->pathField(), nullptr);
    EXPECT_EQ(bookmark->URLField(), nullptr);
    EXPECT_EQ(bookmark->fileSize(), 0u);
    EXPECT_EQ(kbase->lockDepth(), 0);
}

TEST_F(RecordTitles, AnEmptyURLLeavesTheUsersOwnLocationFile)
{
    KRecord* bookmark = outsideRecord("Mine.webloc", BookmarkType);
    // Set on the record directly, so the file is not rewritten and still holds "user data" for the
    // check below.
    bookmark->setStringURL("https://mine.example/");
    const QString file = bookmark->path();
    zarotest::LogCapture log;
    ASSERT_TRUE(kbase->setStringURL(QString(), bookmark, true));
    EXPECT_TRUE(bookmark->stringURL().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(contents(file), "user data");
    // Unlike a bookmark with an inside file, this one keeps its path, since the user's file is
    // still there.
    EXPECT_EQ(bookmark->path(), file);
    EXPECT_TRUE(log.contains("stays")) << log.lines().join("\n").toStdString();
}

TEST_F(RecordTitles, URLRefusals)
{
    KBase2* shared = readOnlyDatabase();
    ASSERT_TRUE(shared);
    KRecord* theirs = doc(*other, otherGroup, BookmarkType);
    EXPECT_FALSE(kbase->setStringURL("https://x.example/", nullptr, true));
    EXPECT_FALSE(kbase->setStringURL("https://x.example/", theirs, true));
    EXPECT_FALSE(shared->setStringURL("https://x.example/", theirs, true));
    // A refused call must not leave half its work behind: neither the URL nor a path from a
    // location file.
    EXPECT_TRUE(theirs->stringURL().isEmpty());
    EXPECT_FALSE(theirs->hasPath());
    EXPECT_EQ(kbase->lockDepth(), 0);
    EXPECT_EQ(shared->lockDepth(), 0);
}

// ---------------------------------------------------------------- comments

TEST_F(RecordTitles, ACommentOnSeveralRecordsIndexesOnlyThoseItChanges)
{
    // Comments on files need support from the system. Without it, the checks on the records
    // themselves still run.
    const bool finderData = KRecord::systemSupportsFinderData();
    KRecord* had = outsideRecord("Had.txt");
    // Set on the record without indexing, so a comment field appearing later would show that the
    // record was processed again.
    had->setComment("Note");
    if (finderData) {
        // The file's comment differs from the record's on purpose: if the unchanged record were
        // written out again, "left alone" would be replaced.
        ASSERT_TRUE(varno::setFinderComment("left alone", had->path()));
    }
    KRecord* inside = doc(*kbase, group);
    KRecord* outside = outsideRecord("Outside.txt");
    KRecord* theirs = doc(*other, otherGroup);
    const QList<KRecord*> records{had, inside, outside, theirs};

    // The answer is yes although the list contains a record of another database, which is passed
    // over.
    ASSERT_TRUE(kbase->setComment(QStringLiteral("Note"), records));
    EXPECT_EQ(had->commentField(), nullptr); // not indexed again
    EXPECT_EQ(fieldString(inside->commentField()), "Note");
    EXPECT_EQ(fieldString(outside->commentField()), "Note");
    EXPECT_TRUE(theirs->comment().isEmpty());
    ASSERT_EQ(attributes.reloads.size(), 1u);
    EXPECT_EQ(attributes.reloads[0].operation, quint32(KOperationComment));
    // The reload is compared with the IDs of the whole list handed in, not just of the two records
    // that changed.
    EXPECT_EQ(attributes.reloads[0].records, KBase2::IDsOfRecords(records));
    if (finderData) {
        // File comments are written by a timer, and moving the test's clock forward lets it fire
        // without real waiting.
        clock.advance(0.3); // file comments are written shortly after
        EXPECT_EQ(varno::finderComment(outside->path()), "Note");
        EXPECT_EQ(varno::finderComment(had->path()), "left alone");
    }

    // Composed; nothing new commits nothing; refusals.
    attributes.reloads.clear();
    ASSERT_TRUE(kbase->setComment(QStringLiteral("Cafe\u0301"), QList<KRecord*>{inside}));
    EXPECT_EQ(inside->comment(), QStringLiteral("Caf\u00E9"));
    attributes.reloads.clear();
    // The record already holds the composed form from the call above, so this is no change: the
    // answer is yes and nothing is committed.
    EXPECT_TRUE(kbase->setComment(QStringLiteral("Caf\u00E9"), QList<KRecord*>{inside}));
    EXPECT_TRUE(attributes.reloads.empty());
    EXPECT_FALSE(kbase->setComment("x", QList<KRecord*>{}));
    KBase2* shared = readOnlyDatabase();
    ASSERT_TRUE(shared);
    EXPECT_FALSE(shared->setComment("x", QList<KRecord*>{inside}));
    EXPECT_EQ(kbase->lockDepth(), 0);
}

} // namespace
