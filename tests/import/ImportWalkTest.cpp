// The walk over files and folders: order, skip rules, masks, links, moving
// sources to the Trash, progress and cancel, refusals and the event stream.

#include "Classes/text/Paths.h"
#include "ImportTestSupport.h"

#include "Classes/files/FileAttributes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <unistd.h>

namespace {

using importtest::ImportTest;

class ImportWalk : public ImportTest {};

TEST_F(ImportWalk, TheTopLevelIsMadeLastFirstAndSelected)
{
    // Three files make the reversed order visible: a, b, c go in and c, b, a come out.
    const QString a = writeFixture(QStringLiteral("a.txt"), "alpha");
    const QString b = writeFixture(QStringLiteral("b.txt"), "beta");
    const QString c = writeFixture(QStringLiteral("c.txt"), "gamma");
    const auto records = importFiles({a, b, c});
    ASSERT_TRUE(records);
    EXPECT_EQ(titles(*records), QStringList({"c.txt", "b.txt", "a.txt"}));
    // c was made first: it has the lowest ID.
    EXPECT_LT(records->at(0)->krecordID(), records->at(2)->krecordID());
    // One reload covers the whole import, not one for each record.
    ASSERT_EQ(shell.reloads.size(), 1u);
    EXPECT_EQ(shell.reloads[0].operation, quint32(KOperationCreate));
    EXPECT_EQ(shell.reloads[0].selection, KBase2::IDsOfRecords(*records));
    // Without the delay option the value is negative; the next test sets the option and gets 0.1.
    EXPECT_LT(shell.reloads[0].delay, 0);
    // Every lock the import took has been given back.
    EXPECT_EQ(kbase->lockDepth(), 0);
    // Copied, the sources stay.
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_EQ(filesInLibrary().size(), 3);
    // The desktop-search file is written for all but the first record.
    EXPECT_EQ(import.metadataWritten, QStringList({"b.txt", "a.txt"}));
}

TEST_F(ImportWalk, DelayedAndUnselectedReloads)
{
    const QString a = writeFixture(QStringLiteral("a.txt"), "alpha");
    KBase2Import::OpenFilesOptions options;
    options.delay = true;
    options.select = false;
    ASSERT_TRUE(importFiles({a}, options));
    ASSERT_EQ(shell.reloads.size(), 1u);
    EXPECT_DOUBLE_EQ(shell.reloads[0].delay, 0.1);
    // With select off, the reload names no records.
    EXPECT_TRUE(shell.reloads[0].records.isEmpty());
}

TEST_F(ImportWalk, SkippedItemsAreNeitherCountedNorImportedAtAnyDepth)
{
    // The tree mixes the reasons for skipping: names with a leading dot, a name listed in the
    // folder's .hidden file, and the storage name in two spellings, which shows that case does not
    // matter. Each kind of folder below has its own mixture.
    const QString tree = makeTree(QStringLiteral("Tree"),
                                  {{"keep.txt", "k"},
                                   {".dot.txt", "d"},
                                   {"listed.txt", "l"},
                                   {".hidden", "listed.txt\n"},
                                   {"Kelvaro_storage", "x"},
                                   {"Inner/deep.txt", "d"},
                                   {"Inner/KELVARO_STORAGE", "x"},
                                   {"Inner/.secret", "s"},
                                   {"Skipped/.only", "o"},
                                   {"Skipped/Zaro-1.zrMeta", "m"}});
    KBase2Import::OpenFilesOptions options;
    options.progress = true;
    const auto records = importFiles({tree}, options);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1);
    KRecord* group = records->first();
    EXPECT_EQ(group->title(), QStringLiteral("Tree"));
    QStringList top = childTitles(group);
    // Sorting puts capitals first, hence Inner and Skipped before keep.txt.
    top.sort();
    EXPECT_EQ(top, QStringList({"Inner", "Skipped", "keep.txt"}));
    EXPECT_EQ(childTitles(child(group, QStringLiteral("Inner"))), QStringList({"deep.txt"}));
    // A folder of skipped files is still a group, an empty one.
    EXPECT_TRUE(childTitles(child(group, QStringLiteral("Skipped"))).isEmpty());
    // Counted: Tree, keep.txt, Inner, deep.txt, Skipped, and its database file
    // (counted, then refused by its kind).
    EXPECT_EQ(import.progressPanel.steps, 6);
    // The panel is closed once for the whole tree, not once for each folder.
    EXPECT_EQ(import.progressPanel.ends, 1);
}

TEST_F(ImportWalk, TheMaskAppliesInsideFoldersAndToTheTopLevelOnlyWhenAsked)
{
    const QString page = writeFixture(QStringLiteral("page.html"), "<html>top</html>");
    const QString folder = makeTree(QStringLiteral("F"), {{"inner.html", "<html>in</html>"},
                                                          {"inner.txt", "text"}});
    // Expected titles with the HTML kind masked out. Inside the folder the mask holds in both
    // cases; page.html at the top is held back only when shouldCheckFiles is set.
    struct Case {
        bool shouldCheckFiles;
        QStringList top;
        QStringList inner;
    } cases[] = {
        {false, {"page.html", "F"}, {"inner.txt"}},
        {true, {"F"}, {"inner.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shouldCheckFiles);
        KBase2Import::OpenFilesOptions options;
        // Takes out the one bit for HTML and leaves the others set.
        options.what = 0x7FFFFF & ~quint32(KImportKindHTML);
        options.shouldCheckFiles = c.shouldCheckFiles;
        // Both cases import a folder named F, and child() returns the first match. A new group for
        // each case keeps the second look-up from finding the F of the first.
        options.group = kbase->createGroupNamed(QStringLiteral("Into"), QString(), QString(),
                                                kbase->rootGroup());
        ASSERT_NE(options.group, nullptr);
        const auto records = importFiles({folder, page}, options);
        ASSERT_TRUE(records);
        // The folder is passed first and so comes last in the result, after page.html.
        EXPECT_EQ(titles(*records), c.top);
        EXPECT_EQ(childTitles(child(options.group, QStringLiteral("F"))), c.inner);
    }
}

TEST_F(ImportWalk, LinksAtTheTopAreFollowedAndInsideAFolderNeverIntoAFolder)
{
    const QString target = makeTree(QStringLiteral("Real"), {{"r.txt", "real"}});
    const QString outside = writeFixture(QStringLiteral("outside.txt"), "outside");
    const QString folder = makeTree(QStringLiteral("Walked"), {{"own.txt", "own"}});
    // A link handed over directly is followed. The record is then named after the target, Real,
    // and not after the link, ToReal.
    ASSERT_TRUE(QFile::link(target, path(QStringLiteral("ToReal"))));
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/linked.txt")));
    // A link back up would loop if it were followed.
    ASSERT_TRUE(QFile::link(folder, folder + QStringLiteral("/Loop")));

    const auto records = importFiles({path(QStringLiteral("ToReal")), folder});
    ASSERT_TRUE(records);
    // ToReal was passed first, so its record is the second.
    EXPECT_EQ(titles(*records), QStringList({"Walked", "Real"}));
    EXPECT_EQ(childTitles(records->at(1)), QStringList({"r.txt"}));
    QStringList inner = childTitles(records->at(0));
    inner.sort();
    EXPECT_EQ(inner, QStringList({"linked.txt", "own.txt"}));
    // The folder link is left out with a log entry, so the omission can be traced.
    EXPECT_TRUE(shell.logged(folder + QStringLiteral("/Loop"), QStringLiteral("Link")));
    // The linked file came in as a copy of its target.
    KRecord* linked = child(records->at(0), QStringLiteral("linked.txt"));
    ASSERT_NE(linked, nullptr);
    QFile copy(linked->path());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("outside"));
}

TEST_F(ImportWalk, DeletingSourcesTrashesFilesAndLinksButNeverALinksTarget)
{
    const QString target = writeFixture(QStringLiteral("target.txt"), "target");
    const QString folder = makeTree(QStringLiteral("Drop"), {{"plain.txt", "plain"}});
    // The target lies outside the folder that is dropped, so any harm done to it could only come
    // through the link.
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/link.txt")));
    const QString single = writeFixture(QStringLiteral("single.txt"), "single");

    KBase2Import::OpenFilesOptions options;
    // Sources are now to go once they are in the database, so the state of the disk is checked as
    // closely as the records.
    options.deleteFiles = true;
    const auto records = importFiles({folder, single}, options);
    ASSERT_TRUE(records);
    EXPECT_EQ(records->size(), 2);
    // The single file was moved in (nothing to trash); the link went to the
    // Trash, its target stays; the emptied folder is gone.
    EXPECT_FALSE(QFile::exists(single));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(shell.trashed.contains(folder + QStringLiteral("/link.txt")));
    // Trashing has to act on the path of the link. Resolving the link first would put the user's
    // own file in the Trash.
    EXPECT_FALSE(shell.trashed.contains(target));
    for (KRecord* record : *records)
        if (!record->isContainer()) {
            EXPECT_TRUE(record->path().startsWith(kbase->filesPath()));
        }
    // plain.txt, the copy made through link.txt, and single.txt.
    EXPECT_EQ(filesInLibrary().size(), 3);
}

TEST_F(ImportWalk, IndexedFilesAreNeverTrashed)
{
    // A folder no one counts as temporary (files handed over from one are
    // copied even for indexing): the build folder, else shared memory when
    // the build folder itself lies in /tmp.
    QString outside = QStringLiteral(ZARO_IMPORT_OUTSIDE_TMP) + QStringLiteral("/") + QString::number(::getpid());
    // The process number in the name keeps runs at the same time apart.
    if (varno::isTemporaryPath(outside))
        outside = QStringLiteral("/dev/shm/zaro-import-") + QString::number(::getpid());
    // Starts from an empty folder even if a run with the same process number left one behind.
    QDir(outside).removeRecursively();
    if (varno::isTemporaryPath(outside) || !QDir().mkpath(outside))
        GTEST_SKIP() << "no folder outside the temporary ones to index from";
    const QString file = zarotest::writeFile(outside + QStringLiteral("/kept.txt"), "kept");
    KBase2Import::OpenFilesOptions options;
    // Both options are set on purpose: an indexed record has no copy of its own, so deleting its
    // source would lose the content.
    options.deleteFiles = true;
    options.indexOnly = true;
    const auto records = importFiles({file}, options);
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->first()->indexed());
    // The record points at the source itself and not at a copy.
    EXPECT_EQ(records->first()->path(), file);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(shell.trashed.isEmpty());
    // Removed last, because the record and the checks above need the file in place.
    QDir(outside).removeRecursively();
}

TEST_F(ImportWalk, IndexingATemporaryFolderKeepsOneCopyOfEachFile)
{
    // The test's folder lies in the temporary folder: indexing it copies.
    const QString tree =
        makeTree(QStringLiteral("Temporary"),
                 {{"a.txt", "a"}, {"Inner/b.txt", "b"}, {"Inner/Deeper/c.txt", "c"}});
    // The rest depends on this: in a folder that does not count as temporary, the files would be
    // indexed and not copied.
    ASSERT_TRUE(varno::isTemporaryPath(tree));
    KBase2Import::OpenFilesOptions options;
    options.indexOnly = true;
    const auto records = importFiles({tree}, options);
    ASSERT_TRUE(records);
    KRecord* group = records->first();
    // Where the files are copied, the groups do not count as indexed either. This is checked at
    // the top and one level down, and then for the file at the deepest level.
    EXPECT_FALSE(group->indexed());
    KRecord* inner = child(group, QStringLiteral("Inner"));
    ASSERT_NE(inner, nullptr);
    EXPECT_FALSE(inner->indexed());
    KRecord* c = child(child(inner, QStringLiteral("Deeper")), QStringLiteral("c.txt"));
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->indexed());
    // Three sources give three files. A folder copied as a whole and then again file by file would
    // give more; the list is printed if the count is off.
    EXPECT_EQ(filesInLibrary().size(), 3) << filesInLibrary().join(u'\n').toStdString();
}

TEST_F(ImportWalk, CancellingWhilePreparingImportsNothing)
{
    const QString a = writeFixture(QStringLiteral("a.txt"), "alpha");
    import.progressPanel.cancelWhilePreparing = true;
    KBase2Import::OpenFilesOptions options;
    options.progress = true;
    // The panel is already cancelled when beginProgress returns, so the import has to notice it
    // before the walk.
    options.cancel = true;
    // Cancelled this early, the result is no list; a cancel during the walk still returns the
    // records made so far.
    EXPECT_FALSE(importFiles({a}, options));
    EXPECT_TRUE(childTitles(kbase->rootGroup()).isEmpty());
    EXPECT_TRUE(shell.reloads.empty());
    // The panel was opened and therefore has to be closed, even though nothing came in.
    EXPECT_EQ(import.progressPanel.ends, 1);
    EXPECT_EQ(kbase->lockDepth(), 0);
    // The stream was never switched.
    EXPECT_TRUE(shell.streamEvents.isEmpty());
}

TEST_F(ImportWalk, CancellingAfterTheThirdFileKeepsThreeWholeRecords)
{
    QStringList files;
    // Adding i to '0' gives the digit as a character, so the contents run from "text 1" to "text
    // 6". This works for single digits only.
    for (int i = 1; i <= 6; ++i)
        files << writeFixture(QStringLiteral("f%1.txt").arg(i), QByteArray("text ") + char('0' + i));
    import.progressPanel.cancelAfterWalkSteps = 3;
    KBase2Import::OpenFilesOptions options;
    options.progress = true;
    options.cancel = true;
    const auto records = importFiles(files, options);
    ASSERT_TRUE(records);
    // The walk starts at the end: steps one, two and three are f6, f5 and f4. The third step
    // reports the cancel, yet f4 is kept whole and f3 is not begun.
    EXPECT_EQ(titles(*records), QStringList({"f6.txt", "f5.txt", "f4.txt"}));
    EXPECT_EQ(childTitles(kbase->rootGroup()).size(), 3);
    ASSERT_EQ(shell.reloads.size(), 1u);
    // A cancelled import still reloads once and selects what it did make.
    EXPECT_EQ(shell.reloads[0].selection, KBase2::IDsOfRecords(*records));
    EXPECT_EQ(filesInLibrary().size(), 3);
    // The title last set, which is the one of the walk.
    EXPECT_EQ(import.progressPanel.title, QStringLiteral("Importing"));
    EXPECT_EQ(import.progressPanel.ends, 1);
    // The stream is switched on again after a cancel as well; otherwise it would stay off after
    // the import.
    EXPECT_EQ(shell.streamEvents, QStringList({"off", "on"}));
}

TEST_F(ImportWalk, RefusalsLockAndShowNothing)
{
    const QString a = writeFixture(QStringLiteral("a.txt"), "alpha");
    KBase2Import::OpenFilesOptions options;
    options.progress = true;
    // A destination that is no group.
    KRecord* text = KBase2Import(*kbase).openFile(a, nullptr, true, false);
    // A plain text record, made only to serve as a destination that cannot hold others.
    ASSERT_NE(text, nullptr);
    options.group = text;
    EXPECT_FALSE(importFiles({a}, options));
    // Refused before beginProgress, so no panel appears for an import that cannot start.
    EXPECT_EQ(import.progressPanel.begins, 0);

    KBase2* readOnly = readOnlyDatabase();
    ASSERT_NE(readOnly, nullptr);
    // The unsuitable group is taken out, so that the refusal below can only be due to the
    // read-only database.
    options.group = nullptr;
    EXPECT_FALSE(KBase2Import(*readOnly).openFiles({a}, options));
    EXPECT_EQ(import.progressPanel.begins, 0);
    // No lock is left behind on the refused database.
    EXPECT_EQ(readOnly->lockDepth(), 0);
}

TEST_F(ImportWalk, TheStreamIsOffWhileWalkingButNotTouchedWhileRebuilding)
{
    const QString a = writeFixture(QStringLiteral("a.txt"), "alpha");
    KBase2Import::OpenFilesOptions options;
    options.progress = true;
    ASSERT_TRUE(importFiles({a}, options));
    // Checked at each step of the walk, not just before and after it.
    EXPECT_TRUE(import.progressPanel.streamOffWhileWalking);
    EXPECT_EQ(shell.streamEvents, QStringList({"off", "on"}));
    EXPECT_TRUE(shell.streamOn);

    // The first import left "off" and "on" in the list; the second half counts from empty.
    shell.streamEvents.clear();
    // The importer is kept for the whole half, because rebuilding is a state of this object.
    // importFiles would make a new one that knows nothing of it.
    KBase2Import importer(*kbase);
    importer.beginRebuilding();
    EXPECT_EQ(shell.streamEvents, QStringList({"off"}));
    const QString b = writeFixture(QStringLiteral("b.txt"), "beta");
    ASSERT_TRUE(importer.openFiles({b}, KBase2Import::OpenFilesOptions{}));
    // During a rebuild openFiles adds neither event: the stream was switched off by
    // beginRebuilding and has to stay off between several calls.
    EXPECT_EQ(shell.streamEvents, QStringList({"off"}));
    // A rebuild ends with the record count in the log.
    EXPECT_TRUE(shell.logged(QStringLiteral("Importing"),
                             QStringLiteral("%1 items").arg(kbase->numberOfKRecords())));
    importer.endRebuilding();
    // endRebuilding gives the stream back, which makes one pair of events for the whole rebuild.
    EXPECT_EQ(shell.streamEvents, QStringList({"off", "on"}));
    EXPECT_FALSE(importer.isRebuilding());
}

TEST_F(ImportWalk, AFileThatFailsIsLoggedAndTheRestComesIn)
{
    // The name promises a link file, but the content cannot be read as one, so the failure comes
    // from reading it and not from a missing file.
    const QString bad = writeFixture(QStringLiteral("broken.zrLink"), "not a property list");
    const QString good = writeFixture(QStringLiteral("good.txt"), "fine");
    // Taken from the end, good.txt is already in when the broken file fails, and it has to stay.
    const auto records = importFiles({bad, good});
    ASSERT_TRUE(records);
    EXPECT_EQ(titles(*records), QStringList({"good.txt"}));
    EXPECT_TRUE(shell.logged(bad, QStringLiteral("Failed")));
    // Only the copy of good.txt; the failed file leaves nothing in the files folder.
    EXPECT_EQ(filesInLibrary().size(), 1);
}

TEST_F(ImportWalk, TheProgramsOwnFolderIsNeverImported)
{
    // A local class that changes nothing but the folder the program reports as its own, so that a
    // folder made by the test can play that part.
    struct OwnFolder : importtest::Services {
        QString own;
        QString bundlePath() const override { return own; }
    } services;
    services.own = makeTree(QStringLiteral("Install"), {{"bin/tool.txt", "x"}});
    // Replaces the fixture's services for this one import. It brings its own progress panel, which
    // is not linked to the shell.
    ImportServices::setShared(&services);
    const QString other = writeFixture(QStringLiteral("other.txt"), "o");
    const auto records = importFiles({services.own, other});
    // Put back before the asserts: services is a local variable, and a failing ASSERT would leave
    // the shared pointer leading to a destroyed object.
    ImportServices::setShared(&import);
    ASSERT_TRUE(records);
    // The folder is left out as a whole, without even an empty group, and the file passed beside
    // it still comes in.
    EXPECT_EQ(titles(*records), QStringList({"other.txt"}));
}

} // namespace
