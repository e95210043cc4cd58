// The folder walk: depths, folders before what they hold, packages and
// invisible entries left out unless asked for, links never followed, and a
// handler that stops the walk.

#include "Classes/files/FolderWalk.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <unistd.h>

namespace {

// Keeps one text line per callback in the order of the calls, so that a test can compare a whole
// walk with a list of strings. Both callbacks go through note(), which also decides whether the
// walk goes on.
class Recorder : public varno::SubpathHandler {
public:
    explicit Recorder(const QString& root) : m_root(root) {}
    QStringList seen; // "d <relative path> <depth>" or "f <relative path> <depth>"
    // Left null it matches nothing, because an entry below the root has a relative path that is
    // not empty.
    QString stopAt;
    bool iterateDirectory(const QString& path, const QString&, int depth) override
    {
        return note('d', path, depth);
    }
    bool iterateContent(const QString& path, const QString&, int depth) override
    {
        return note('f', path, depth);
    }

private:
    bool note(char kind, const QString& path, int depth)
    {
        const QString relative = QDir(m_root).relativeFilePath(path);
        // The tests split these lines at blanks, so names in the tree must hold no blank, and no
        // percent sign before a digit, which a later arg() would fill in.
        seen << QStringLiteral("%1 %2 %3").arg(QLatin1Char(kind)).arg(relative).arg(depth);
        // True asks the walk to stop, and iterateSubpathsAtPath() then answers false.
        return relative == stopAt;
    }
    QString m_root;
};

class FolderWalk : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        root = path("Files");
        // No folder is made by hand here: writeFile() has to create the parents. The hidden file
        // brings txt/2 into being, which the link below needs.
        for (const char* file :
             {"top.txt", "txt/1/a.txt", "txt/1/sub/deep.txt", "rtfd/2/Doc.rtfd/TXT.rtf",
              "rtfd/2/Doc.rtfd/pic.png", "txt/2/.hidden", ".invisible/x.txt"})
            zarotest::writeFile(root + '/' + QString::fromLatin1(file), "x");
        // symlink() accepts a target that does not exist yet. The target lies outside the root, so
        // far.txt can enter the record only through the link.
        EXPECT_EQ(::symlink(QFile::encodeName(path("outside")).constData(),
                            QFile::encodeName(root + "/txt/2/link").constData()),
                  0);
        QDir().mkpath(path("outside"));
        zarotest::writeFile(path("outside/far.txt"), "x");
    }
    QStringList walk(bool packages, bool invisibles, const QString& stopAt = QString(),
                     bool* answer = nullptr)
    {
        Recorder recorder(root);
        recorder.stopAt = stopAt;
        const bool ok = varno::iterateSubpathsAtPath(root, packages, invisibles, recorder);
        if (answer) *answer = ok;
        return recorder.seen;
    }
    QString root;
};

TEST_F(FolderWalk, ReportsEveryEntryOnceWithItsDepth)
{
    bool ok = false;
    const QStringList seen = walk(false, false, QString(), &ok);
    EXPECT_TRUE(ok);
    // The order of siblings is left open, so the exact list is compared sorted and the original
    // order is kept for the check below.
    QStringList sorted = seen;
    sorted.sort();
    // The depth is the number of slashes in the relative path. The link to a folder counts as a
    // folder, and the closed package is listed without its contents.
    EXPECT_EQ(sorted, (QStringList{"d rtfd 0", "d rtfd/2 1", "d rtfd/2/Doc.rtfd 2", "d txt 0",
                                   "d txt/1 1", "d txt/1/sub 2", "d txt/2 1", "d txt/2/link 2",
                                   "f top.txt 0", "f txt/1/a.txt 2", "f txt/1/sub/deep.txt 3"}));
    // Each folder comes before what it holds.
    for (const QString& line : seen) {
        // For "d txt/1/sub 2" the entry is txt/1/sub, its parent txt/1, and the line to look for
        // is "d txt/1 1".
        const QString entry = line.section(' ', 1, 1);
        const QString parent = entry.section('/', 0, -2);
        if (parent.isEmpty()) continue;
        const QString folder =
            QStringLiteral("d %1 %2").arg(parent).arg(line.section(' ', 2).toInt() - 1);
        // indexOf() gives -1 for a folder that was not reported, which would pass here; the exact
        // list above rules that out.
        EXPECT_LT(seen.indexOf(folder), seen.indexOf(line)) << line.toStdString();
    }
}

TEST_F(FolderWalk, PackagesAndInvisibleEntriesOnlyWhenAskedFor)
{
    const QStringList withPackages = walk(true, false);
    EXPECT_TRUE(withPackages.contains("f rtfd/2/Doc.rtfd/TXT.rtf 3"));
    EXPECT_FALSE(withPackages.contains("f txt/2/.hidden 2"));
    const QStringList withInvisibles = walk(false, true);
    EXPECT_TRUE(withInvisibles.contains("f txt/2/.hidden 2"));
    EXPECT_TRUE(withInvisibles.contains("d .invisible 0"));
    EXPECT_TRUE(withInvisibles.contains("f .invisible/x.txt 1"));
    // The two flags are independent: asking for invisible entries does not open packages.
    EXPECT_FALSE(withInvisibles.contains("f rtfd/2/Doc.rtfd/TXT.rtf 3"));
    // The link is reported, never followed.
    for (const QStringList& seen : {withPackages, withInvisibles})
        for (const QString& line : seen)
            EXPECT_FALSE(line.contains("far.txt")) << line.toStdString();
}

TEST_F(FolderWalk, AHandlerStopsTheWalkAndBadFoldersAnswerNo)
{
    bool ok = true;
    const QStringList seen = walk(false, false, "txt", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(seen.last(), "d txt 0");
    // One recorder serves both failing calls, so its empty list shows that neither a missing
    // folder nor a plain file leads to a callback.
    Recorder recorder(root);
    EXPECT_FALSE(varno::iterateSubpathsAtPath(path("missing"), false, false, recorder));
    EXPECT_FALSE(varno::iterateSubpathsAtPath(root + "/top.txt", false, false, recorder));
    EXPECT_TRUE(recorder.seen.isEmpty());
}

TEST(PackageRule, ExtensionsAndFolders)
{
    // Case does not matter, but the whole extension has to match: rtf and rtfd2 are both refused.
    for (const char* yes : {"rtfd", "RTFD", "Rtfd", "pages", "app", "bundle"})
        EXPECT_TRUE(varno::isPackageExtension(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"", "rtf", "txt", "rtfd2", "webarchive"})
        EXPECT_FALSE(varno::isPackageExtension(QString::fromLatin1(no))) << no;
}

TEST_F(FolderWalk, APackageIsAFolderWithAPackageExtension)
{
    // The right extension on a plain file is not enough, nor is a folder without one.
    zarotest::writeFile(root + "/file.rtfd", "not a folder");
    EXPECT_TRUE(varno::isPackageAtPath(root + "/rtfd/2/Doc.rtfd"));
    EXPECT_FALSE(varno::isPackageAtPath(root + "/file.rtfd"));
    EXPECT_FALSE(varno::isPackageAtPath(root + "/txt"));
    EXPECT_FALSE(varno::isPackageAtPath(root + "/missing.rtfd"));
}

} // namespace
