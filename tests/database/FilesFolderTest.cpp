// The files folder: where new files go, copying and moving them in, data,
// strings and internet locations, removing, the destination of a saved
// record and picture data; hostile names never reach outside the folder.

#include "tests/database/DatabaseTestSupport.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/Paths.h"
#include "platform/Dates.h"
#include "platform/FaultPlan.h"
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace dbtest;

namespace {

// Every path below folder, relative to it, sorted.
QStringList listing(const QString& folder)
{
    QStringList paths;
    // Hidden brings in names such as .DS_Store, and System brings in dangling links, which would
    // otherwise be missing without notice. Links to folders are listed but not entered, since
    // following them is not asked for.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, and the callers compare whole lists, so two listings of the
    // same tree have to come out alike.
    paths.sort();
    return paths;
}

class FilesFolder : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        kbase = openDatabase();
        ASSERT_TRUE(kbase);
        files = kbase->filesPath();
    }
    void TearDown() override
    {
        // The plans are local variables of the tests. An ASSERT that leaves a test early would
        // keep a pointer to a dead plan active, so it is taken out here, before the base class
        // tears down its own things.
        platform::FaultPlan::setActive(nullptr);
        DatabaseTest::TearDown();
    }
    // The second-level digit of a destination.
    static int digit(const QString& destination)
    {
        // For files/pdf/a/Report.pdf the parent's last component is "a", which gives 10. A
        // component that is no hexadecimal number gives 0 without any sign of an error, so callers
        // first check that the destination is not empty.
        return varno::lastPathComponent(varno::parentPath(destination)).toInt(nullptr, 16);
    }
    QString relative(const QString& destination) const
    {
        return QDir(files).relativeFilePath(destination);
    }
    // Writes the bytes first and then points the record at them with a path relative to the files
    // folder, starting with "./". The title is left to the caller, who needs one that matches the
    // file to save under an unchanged name.
    KRecord* recordWithFile(const QString& relativePath, const QByteArray& bytes,
                            unsigned type = PlainTextType)
    {
        zarotest::writeFile(files + QLatin1Char('/') + relativePath, bytes);
        KRecord* r = makeRecord(*kbase, type);
        r->setPath(QStringLiteral("./") + relativePath);
        return r;
    }

    KBase2* kbase = nullptr;
    QString files;
};

TEST_F(FilesFolder, DestinationsTakeTheSixteenFoldersInTurn)
{
    const QString first =
        kbase->destinationForFileInLibrary(QStringLiteral("Report"), QStringLiteral("PDF"));
    ASSERT_FALSE(first.isEmpty());
    // Where the turn begins depends on what ran before in this process, so the digits below are
    // reckoned from this one and not from 0.
    const int start = digit(first);
    // The folder is named by the extension in lower case, while the file keeps the extension as it
    // was given: "PDF" goes to pdf/ but stays Report.PDF.
    EXPECT_EQ(relative(first), QStringLiteral("pdf/%1/Report.PDF").arg(start, 0, 16));
    for (int i = 1; i <= 16; ++i) {
        const QString next =
            kbase->destinationForFileInLibrary(QStringLiteral("Report"), QStringLiteral("pdf"));
        // The & 15 wraps the turn: with start 14 the third request gives 17 & 15 = 1. At i = 16
        // the digit is start again. Since no file was written there, the name is still free and
        // gets no number.
        EXPECT_EQ(relative(next), QStringLiteral("pdf/%1/Report.pdf").arg((start + i) & 15, 0, 16))
            << i;
        // Asking for a destination already creates its folder, so a caller can write the file
        // straight away.
        EXPECT_TRUE(varno::isDirectoryAtPath(varno::parentPath(next)));
    }
    // No extension: the folder "*", and the name as it is.
    const QString bare = kbase->destinationForFileInLibrary(QStringLiteral("notes"), QString());
    EXPECT_EQ(relative(bare), QStringLiteral("*/%1/notes").arg((start + 17) & 15, 0, 16));

    // Every database of the process shares the counter, and a failed
    // request still advances it.
    KBase2 unset;
    EXPECT_TRUE(
        unset.destinationForFileInLibrary(QStringLiteral("x"), QStringLiteral("pdf")).isNull());
    KBase2* other = openDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    const QString elsewhere =
        other->destinationForFileInLibrary(QStringLiteral("x"), QStringLiteral("pdf"));
    // The bare name took start + 17 in the first database, and the second one goes on with 18
    // instead of starting a turn of its own. The next request to the first database then gets 19.
    EXPECT_EQ(digit(elsewhere), (start + 18) & 15);
    EXPECT_EQ(digit(kbase->destinationForFileInLibrary(QStringLiteral("x"), QStringLiteral("pdf"))),
              (start + 19) & 15);
}

TEST_F(FilesFolder, NewFoldersTakeThePackagesMode)
{
    // Done before a destination is asked for, so that the folders made for that request can take
    // the mode over. The later checks mask with 0777 to compare the permission bits alone.
    ASSERT_EQ(::chmod(QFile::encodeName(kbase->resolvedPath()).constData(), 0750), 0);
    const QString destination =
        kbase->destinationForFileInLibrary(QStringLiteral("a"), QStringLiteral("txt"));
    ASSERT_FALSE(destination.isEmpty());
    EXPECT_EQ(varno::filePosixPermissions(varno::parentPath(destination)) & 0777, 0750u);
    EXPECT_EQ(varno::filePosixPermissions(files) & 0777, 0750u);
}

TEST_F(FilesFolder, TakenNamesAreNumberedWithinTheNameLimit)
{
    const QString first =
        kbase->destinationForFileInLibrary(QStringLiteral("Report"), QStringLiteral("pdf"));
    zarotest::writeFile(first, "1");
    // Fifteen requests pass over the other folders, and the one after the loop is the sixteenth,
    // which comes back to the folder of the written file. These requests write nothing, so only
    // the first name is taken.
    for (int i = 0; i < 15; ++i)
        kbase->destinationForFileInLibrary(QStringLiteral("Report"), QStringLiteral("pdf"));
    const QString second =
        kbase->destinationForFileInLibrary(QStringLiteral("Report"), QStringLiteral("pdf"));
    EXPECT_EQ(varno::parentPath(second), varno::parentPath(first));
    EXPECT_EQ(varno::lastPathComponent(second), QStringLiteral("Report-1.pdf"));

    // A 300-byte name is cut to fit with its extension; numbered, it still fits.
    const QString longName = QString(150, QChar(u'\u00fc'));
    const QString cut = kbase->destinationForFileInLibrary(longName, QStringLiteral("pdf"));
    const QString name = varno::lastPathComponent(cut);
    EXPECT_TRUE(name.endsWith(QLatin1String(".pdf")));
    EXPECT_LE(name.toUtf8().size(), 255);
    // The extension takes 4 of the 255 bytes and leaves 251. Cutting between whole characters
    // gives 250, so 254 in all; the lower bound catches a name cut much shorter than needed.
    EXPECT_GE(name.toUtf8().size(), 252);
    zarotest::writeFile(cut, "1");
    for (int i = 0; i < 15; ++i)
        kbase->destinationForFileInLibrary(longName, QStringLiteral("pdf"));
    const QString numbered = kbase->destinationForFileInLibrary(longName, QStringLiteral("pdf"));
    // The number needs two more bytes, so the stem has to be shortened once more. Adding "-1" to
    // the name already cut to 254 bytes would give 256, one too many.
    EXPECT_TRUE(varno::lastPathComponent(numbered).endsWith(QLatin1String("-1.pdf")));
    EXPECT_LE(varno::lastPathComponent(numbered).toUtf8().size(), 255);
    // Writes the file for real, so the file system itself has to accept the shortened name.
    EXPECT_FALSE(kbase->copyData("x", longName, QStringLiteral("pdf")).isEmpty());
}

struct Hostile {
    const char* name;
    // Kept as QString because one of the cases has a NUL inside, which would end a plain C string
    // too early.
    QString fileName;
    QString extension;
    const char* expected; // the destination below the files folder, "?" for the digit
};

// Found by the test framework through the argument's type. It makes failure messages show the
// case's name instead of the raw bytes of the structure.
void PrintTo(const Hostile& c, std::ostream* os)
{
    *os << c.name;
}

class HostileNames : public FilesFolder, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileNames, NeverLeaveTheFilesFolder)
{
    const Hostile& c = GetParam();
    // Something to write over, where an escape would land.
    zarotest::writeFile(path(QStringLiteral("x")), "keep");
    // Taken after the file that must not be written over is in place, so the listing afterwards
    // can be compared with it as it stands.
    const QStringList before = listing(path());
    const QString destination = kbase->copyData("data", c.fileName, c.extension);
    ASSERT_FALSE(destination.isEmpty());
    QString expected = QString::fromUtf8(c.expected);
    // The digit comes from the counter shared by the whole process and cannot be known beforehand,
    // so it is read from the answer and put in for the "?".
    expected.replace(QLatin1Char('?'), QString::number(digit(destination), 16));
    EXPECT_EQ(relative(destination), expected);
    EXPECT_EQ(contents(destination), QByteArray("data"));
    EXPECT_EQ(contents(path(QStringLiteral("x"))), QByteArray("keep"));
    // Outside the package nothing changed.
    QStringList after = listing(path());
    // Inside the package the new file is meant to show up, so its paths are dropped from both
    // listings. What remains has to be the same before and after.
    after.removeIf([](const QString& p) { return p.startsWith(QLatin1String("Work.zrBase2")); });
    QStringList expectedOutside = before;
    expectedOutside.removeIf(
        [](const QString& p) { return p.startsWith(QLatin1String("Work.zrBase2")); });
    EXPECT_EQ(after, expectedOutside);
}

// In a name, slashes and NULs turn into "-", so "../../x" becomes "..-..-x"; a name that is just
// "." or ".." becomes "Untitled". An extension with such a character, one that is "..", or one of
// sixteen letters is dropped altogether, and the file goes to "*" without it. The accent written
// as a separate character is joined to its letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileNames,
    ::testing::Values(
        Hostile{"UpUp", QStringLiteral("../../x"), QStringLiteral("pdf"), "pdf/?/..-..-x.pdf"},
        Hostile{"Slash", QStringLiteral("a/b"), QStringLiteral("pdf"), "pdf/?/a-b.pdf"},
        Hostile{"Dot", QStringLiteral("."), QStringLiteral("pdf"), "pdf/?/Untitled.pdf"},
        Hostile{"DotDot", QStringLiteral(".."), QStringLiteral("pdf"), "pdf/?/Untitled.pdf"},
        Hostile{"DotDotNoExtension", QStringLiteral(".."), QString(), "*/?/Untitled"},
        Hostile{"Nul", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"),
                QStringLiteral("pdf"), "pdf/?/a-b.pdf"},
        Hostile{"ExtensionUp", QStringLiteral("x"), QStringLiteral("../e"), "*/?/x"},
        Hostile{"ExtensionSlash", QStringLiteral("x"), QStringLiteral("a/b"), "*/?/x"},
        Hostile{"ExtensionDotDot", QStringLiteral("x"), QStringLiteral(".."), "*/?/x"},
        Hostile{"ExtensionNul", QStringLiteral("x"), QStringLiteral("e") + QChar(u'\0'), "*/?/x"},
        Hostile{"ExtensionTooLong", QStringLiteral("x"), QStringLiteral("abcdefghijklmnop"),
                "*/?/x"},
        Hostile{"Decomposed", QStringLiteral("Cafe\u0301"), QStringLiteral("txt"),
                "txt/?/Caf\u00e9.txt"}),
    zarotest::ParamName());

TEST_F(FilesFolder, ALinkedFolderInsideIsNoWayOut)
{
    // A package from elsewhere whose "pdf" folder leads out of it.
    ASSERT_TRUE(QDir().mkpath(files));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Outside"))));
    // The link has to be there before the first request, in the very place where the folder for
    // "pdf" would be made. Checking the names alone would not notice it, as files/pdf/0 looks like
    // an inside path.
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("Outside"))).constData(),
                        QFile::encodeName(files + "/pdf").constData()),
              0);
    zarotest::LogCapture log;
    EXPECT_TRUE(
        kbase->destinationForFileInLibrary(QStringLiteral("a"), QStringLiteral("pdf")).isNull());
    EXPECT_TRUE(kbase->copyData("x", QStringLiteral("a"), QStringLiteral("pdf")).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't copy data named a.pdf")));
    for (const QString& entry : listing(path(QStringLiteral("Outside"))))
        EXPECT_FALSE(entry.contains(QLatin1String("a.pdf"))) << entry.toStdString();
}

TEST_F(FilesFolder, CopyData)
{
    zarotest::LogCapture log;
    // Null data means there is nothing to copy: the answer is null and no line is logged. A
    // missing name with data at hand is a failure, which the log reports.
    EXPECT_TRUE(kbase->copyData(QByteArray(), QStringLiteral("a"), QStringLiteral("txt")).isNull());
    EXPECT_EQ(log.count(), 0);
    EXPECT_TRUE(kbase->copyData("x", QString(), QStringLiteral("pdf")).isNull());
    EXPECT_TRUE(kbase->copyData("x", QStringLiteral(""), QStringLiteral("pdf")).isNull());
    EXPECT_EQ(log.lines().filter(QStringLiteral("Couldn't copy data named .pdf")).size(), 2);

    const QString empty =
        kbase->copyData(QByteArray(""), QStringLiteral("e"), QStringLiteral("txt"));
    ASSERT_FALSE(empty.isEmpty());
    EXPECT_TRUE(QFileInfo(empty).isFile());
    EXPECT_EQ(QFileInfo(empty).size(), 0);

    // A creation date without a modification date: now as the file's time.
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC);
    // Two seconds of slack for file times that are coarser than the clock, so a file written right
    // now does not appear to be older than this moment.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    const QString dated =
        kbase->copyData("d", created, QDateTime(), QStringLiteral("d"), QStringLiteral("txt"));
    ASSERT_FALSE(dated.isEmpty());
    EXPECT_GE(varno::fileModificationDate(dated), before);
    // Creation dates are compared only where KRecord reports support for them; elsewhere the
    // modification date above is the whole check.
    if (KRecord::systemSupportsFinderData()) {
        EXPECT_EQ(varno::fileCreationDate(dated).toSecsSinceEpoch(), 1000000000);
    }
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1100000000, Qt::UTC);
    const QString both =
        kbase->copyData("d", created, modified, QStringLiteral("d"), QStringLiteral("txt"));
    EXPECT_EQ(varno::fileModificationDate(both), modified);

    // A failed write leaves no file and says so.
    platform::FaultPlan plan;
    // The first write stores only part of the data. The listing below then makes sure that no
    // half-written w.txt is left under its final name.
    plan.failCall(platform::FileOperation::Write, 1, platform::FileFault::ShortWrite);
    platform::FaultPlan::setActive(&plan);
    log.clear();
    EXPECT_TRUE(kbase->copyData("lost", QStringLiteral("w"), QStringLiteral("txt")).isNull());
    platform::FaultPlan::setActive(nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't copy data named w.txt")));
    for (const QString& entry : listing(files))
        EXPECT_FALSE(entry.endsWith(QLatin1String("/w.txt"))) << entry.toStdString();
}

TEST_F(FilesFolder, CopyString)
{
    zarotest::LogCapture log;
    EXPECT_TRUE(
        kbase
            ->copyString(QString(), kStringEncodingUTF8, QStringLiteral("a"), QStringLiteral("txt"))
            .isNull());
    EXPECT_TRUE(kbase
                    ->copyString(QStringLiteral(""), kStringEncodingUTF8, QStringLiteral("a"),
                                 QStringLiteral("txt"))
                    .isNull());
    EXPECT_EQ(log.count(), 0);
    const QString utf8 = kbase->copyString(QStringLiteral("Grüße"), kStringEncodingUTF8,
                                           QStringLiteral("u"), QStringLiteral("txt"));
    EXPECT_EQ(contents(utf8), QStringLiteral("Grüße").toUtf8());
    const QString latin1 = kbase->copyString(QStringLiteral("Grüße"), kStringEncodingISOLatin1,
                                             QStringLiteral("l"), QStringLiteral("txt"));
    // The literal is split because a hexadecimal escape takes in all hex digits that follow. In
    // one piece, the "e" would be read as part of \xdf.
    EXPECT_EQ(contents(latin1), QByteArray("Gr\xfc\xdf"
                                           "e"));
    // A text the encoding cannot hold is not written in part.
    EXPECT_TRUE(kbase
                    ->copyString(QStringLiteral("5 €"), kStringEncodingISOLatin1,
                                 QStringLiteral("euro"), QStringLiteral("txt"))
                    .isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't copy string named euro.txt")));
    EXPECT_TRUE(
        kbase
            ->copyString(QStringLiteral("x"), kStringEncodingUTF8, QString(), QStringLiteral("txt"))
            .isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't copy string named .txt")));
}

struct Location {
    const char* url;
    const char* extension;
};

void PrintTo(const Location& c, std::ostream* os)
{
    *os << c.url;
}

class InternetLocations : public FilesFolder, public ::testing::WithParamInterface<Location> {};

TEST_P(InternetLocations, ArePropertyListsNamedByTheirKind)
{
    const QString text = QString::fromUtf8(GetParam().url);
    // Each address goes in twice, once as plain text and once as a URL value, and both have to
    // give the same file name and the same contents.
    for (const QVariant& url :
         {QVariant(text), QVariant::fromValue(varno::URLValue::URLWithString(text))}) {
        const QString file = kbase->copyURL(url, QStringLiteral("Link"));
        ASSERT_FALSE(file.isEmpty());
        EXPECT_EQ(varno::lastPathComponent(file),
                  QStringLiteral("Link.") + QString::fromUtf8(GetParam().extension));
        const QVariant plist = platform::PropertyList::read(contents(file));
        // The comparison is with the whole map, so a second key beside "URL" would fail it, and so
        // would an address that was changed on its way into the file.
        EXPECT_EQ(plist, QVariant(QVariantMap{{QStringLiteral("URL"), text}}));
        EXPECT_TRUE(contents(file).startsWith("<?xml"));
    }
}

// The scheme alone picks the extension, and related schemes share one: http with https, ftp with
// sftp, news with nntp. A scheme without a kind of its own, here gopher, gets inetloc. The cases
// are numbered because an address holds characters that a test name may not have.
INSTANTIATE_TEST_SUITE_P(
    Cases, InternetLocations,
    ::testing::Values(Location{"http://a/b", "webloc"}, Location{"https://a/b?c=d", "webloc"},
                      Location{"ftp://a/b", "ftploc"}, Location{"sftp://a/b", "ftploc"},
                      Location{"mailto:a@example.com", "mailloc"},
                      Location{"news://host/comp.lang.c", "newsloc"},
                      Location{"nntp://host/comp.lang.c", "newsloc"},
                      Location{"vnc://host", "vncloc"}, Location{"file:///tmp/a", "fileloc"},
                      Location{"gopher://a/b", "inetloc"}),
    zarotest::NumberedParamName());

TEST_F(FilesFolder, InternetLocationFailures)
{
    zarotest::LogCapture log;
    // Without a URL there is nothing to do, so these calls answer null and stay silent. With a URL
    // but no name or target the copy has failed, and the log line gives the address.
    EXPECT_TRUE(kbase->copyURL(QVariant(), QStringLiteral("Link")).isNull());
    EXPECT_TRUE(
        kbase->copyURL(QVariant::fromValue(varno::URLValue()), QStringLiteral("Link")).isNull());
    EXPECT_TRUE(kbase->copyURLToFile(QVariant(), path(QStringLiteral("a.webloc"))).isNull());
    EXPECT_EQ(log.count(), 0);
    EXPECT_TRUE(kbase->copyURL(QStringLiteral("http://a/b"), QString()).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't copy URL http://a/b")));
    // Cleared so that the next check cannot be met by the line of the call before, which has the
    // same text.
    log.clear();
    EXPECT_TRUE(kbase->copyURLToFile(QStringLiteral("http://a/b"), QString()).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't copy URL http://a/b")));
    // A QUrl from the edges is a URL too.
    const QString file = kbase->copyURLToFile(QVariant(QUrl(QStringLiteral("http://a/c"))),
                                              path(QStringLiteral("c.webloc")));
    EXPECT_EQ(platform::PropertyList::read(contents(file)).toMap().value(QStringLiteral("URL")),
              QVariant(QStringLiteral("http://a/c")));
}

// ---------------------------------------------------------------- copying and moving

class CopyingFiles : public FilesFolder {
protected:
    QString source(const QString& name = QStringLiteral("Source/Scan.pdf"))
    {
        return zarotest::writeFile(path(name), "%PDF-1.4 scan");
    }
};

TEST_F(CopyingFiles, CopyKeepsTheSourceAndUnlocksTheCopy)
{
    const QString from = source();
    // Locks the source, so the test can tell whether the lock was carried over to the copy or
    // taken off the original.
    ASSERT_TRUE(varno::setFileImmutable(true, from));
    const double stamp = kbase->lastFilesEvent();
    // Starts with the opposite of the expected answer, so the check fails if the call does not
    // write to it.
    bool moved = true;
    const QString copy =
        kbase->copyFileToLibrary(from, QStringLiteral("Scan.pdf"), QString(), false, &moved);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_FALSE(moved);
    // No extension was passed, so the folder has to come from the one inside the name "Scan.pdf".
    EXPECT_EQ(relative(copy).section('/', 0, 0), QStringLiteral("pdf"));
    EXPECT_EQ(contents(copy), contents(from));
    EXPECT_TRUE(varno::isFileImmutableAtPath(from));
    EXPECT_FALSE(varno::isFileImmutableAtPath(copy));
    EXPECT_GT(kbase->lastFilesEvent(), stamp);

    // The short forms name the copy by the source.
    EXPECT_EQ(varno::lastPathComponent(kbase->copyFileToLibrary(from)), QStringLiteral("Scan.pdf"));
    // The extension is added to the full source name and does not replace the one already there,
    // hence two in a row.
    EXPECT_EQ(varno::lastPathComponent(kbase->copyFileToLibrary(from, QStringLiteral("txt"))),
              QStringLiteral("Scan.pdf.txt"));
    EXPECT_TRUE(kbase->copyFileToLibrary(QString()).isNull());
    EXPECT_TRUE(kbase->copyFileToLibrary(QString(), QStringLiteral("pdf")).isNull());
    EXPECT_TRUE(
        kbase->copyFileToLibrary(QString(), QStringLiteral("a"), QStringLiteral("pdf")).isNull());
}

TEST_F(CopyingFiles, MoveTakesTheFileAndItsLockGoesOnceItsRecordIsWritten)
{
    const QString from = source();
    ASSERT_TRUE(varno::setFileImmutable(true, from));
    const uint mode = varno::filePosixPermissions(from);
    bool moved = false;
    const QString to =
        kbase->copyFileToLibrary(from, QStringLiteral("Scan"), QStringLiteral("pdf"), true, &moved);
    ASSERT_FALSE(to.isEmpty());
    // True although the source is still in place: at this point a move is a copy whose source
    // waits to be removed. The removal is due with the flush, so a record that never gets written
    // does not cost the user the file.
    EXPECT_TRUE(moved);
    EXPECT_EQ(contents(to), QByteArray("%PDF-1.4 scan"));
    EXPECT_FALSE(varno::isFileImmutableAtPath(to));
    // Until the flush the user's original stays as it was.
    EXPECT_TRUE(QFileInfo::exists(from));
    EXPECT_TRUE(varno::isFileImmutableAtPath(from));
    EXPECT_EQ(varno::filePosixPermissions(from), mode);
    ASSERT_TRUE(kbase->forceFlush());
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(contents(to), QByteArray("%PDF-1.4 scan"));
}

TEST_F(CopyingFiles, AMovedSourceStaysWhenItsCopyWentAgain)
{
    // A copy whose import failed and removed it again: its source stays.
    const QString from = source();
    ASSERT_TRUE(varno::setFileImmutable(true, from));
    bool moved = false;
    const QString copy =
        kbase->copyFileToLibrary(from, QStringLiteral("Scan.pdf"), QString(), true, &moved);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_TRUE(moved);
    // Removing the copy also calls off the waiting removal of its source. Otherwise the flush
    // would delete the last file that holds the contents.
    kbase->removeFileFromLibrary(copy);
    ASSERT_TRUE(kbase->forceFlush());
    EXPECT_TRUE(QFileInfo::exists(from));
    EXPECT_TRUE(varno::isFileImmutableAtPath(from));
    // The flush has to leave no waiting change behind; one kept here could still remove the source
    // at a later flush.
    EXPECT_EQ(kbase->pendingFileChanges(), 0);

    // A copy that fails leaves nothing to do after the flush.
    platform::FaultPlan plan;
    plan.failCall(platform::FileOperation::Write, 1, platform::FileFault::NoSpace);
    platform::FaultPlan::setActive(&plan);
    const QString failed =
        kbase->copyFileToLibrary(from, QStringLiteral("Scan.pdf"), QString(), true, &moved);
    platform::FaultPlan::setActive(nullptr);
    // The plan only fires if the copying goes through a write that it counts. Where it does not
    // fire, no failure took place, and these two checks have nothing to say.
    if (plan.hasFired()) {
        EXPECT_TRUE(failed.isEmpty());
        EXPECT_FALSE(moved);
    }
    ASSERT_TRUE(kbase->forceFlush());
    EXPECT_TRUE(QFileInfo::exists(from));
}

TEST_F(CopyingFiles, UnmovableSourceInAReadOnlyFolder)
{
    // The superuser may remove files from a folder without write permission, so the situation
    // below could not be set up.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const QString from = source();
    const QByteArray folder = QFile::encodeName(varno::parentPath(from));
    // Removing a file needs write permission on its folder, so 0555 lets the source be read but
    // not taken away. The mode is put back right after the call, ahead of the assertions, so that
    // a failure does not leave a folder that cannot be cleared.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    bool moved = true;
    const QString copy =
        kbase->copyFileToLibrary(from, QStringLiteral("Scan.pdf"), QString(), true, &moved);
    ::chmod(folder.constData(), 0755);
    ASSERT_FALSE(copy.isEmpty());
    // The call falls back to a plain copy and reports that by setting moved to false, while the
    // returned path is as good as that of a real move.
    EXPECT_FALSE(moved);
    EXPECT_TRUE(QFileInfo::exists(from));
    // Nothing waits to remove it later either.
    ASSERT_TRUE(kbase->forceFlush());
    EXPECT_TRUE(QFileInfo::exists(from));
}

TEST_F(CopyingFiles, FailuresAreLogged)
{
    zarotest::LogCapture log;
    // A database with no package has no files folder to copy into, so the request fails before the
    // source matters. The message still speaks of moving, because a move was asked for.
    KBase2 unset;
    EXPECT_TRUE(unset
                    .copyFileToLibrary(QStringLiteral("/x/a.pdf"), QStringLiteral("a.pdf"),
                                       QString(), true, nullptr)
                    .isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't move file /x/a.pdf")));
    log.clear();
    const QString missing = path(QStringLiteral("Source/none.pdf"));
    EXPECT_TRUE(
        kbase->copyFileToLibrary(missing, QStringLiteral("none.pdf"), QString(), true, nullptr)
            .isNull());
    // A failed move then a failed copy still says "move", and why.
    const QRegularExpression line(
        QStringLiteral("^Couldn't move file %1 to .*/Files\\.noindex/pdf/[0-9a-f]/none\\.pdf: %2$")
            .arg(QRegularExpression::escape(missing),
                 QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(ENOENT)))));
    // The pattern is anchored at both ends and must match one line exactly, with the system's text
    // for a missing file as the reason. Logging both the failed move and the failed copy in this
    // form would give two.
    EXPECT_EQ(log.lines().filter(line).size(), 1) << log.lines().join('\n').toStdString();
    log.clear();
    EXPECT_TRUE(kbase->copyFileToLibrary(missing, QStringLiteral("none.pdf"), QString()).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't copy file %1 to ").arg(missing)));
}

// ---------------------------------------------------------------- removing

TEST_F(FilesFolder, RemovingFilesAndEmptyFolders)
{
    const QString file = kbase->copyData("x", QStringLiteral("a"), QStringLiteral("txt"));
    ASSERT_FALSE(file.isEmpty());
    kbase->removeFileFromLibrary(file);
    EXPECT_FALSE(QFileInfo::exists(file));
    zarotest::LogCapture log;
    kbase->removeFileFromLibrary(QString());
    // The file is gone by now. Removing it again, like removing a null path, is no failure and
    // leaves no log line.
    kbase->removeFileFromLibrary(file);
    EXPECT_EQ(log.count(), 0);

    // Empty folders go up to, never including, the files folder.
    const QString deep = files + "/doc/3/sub";
    ASSERT_TRUE(QDir().mkpath(deep));
    // A .DS_Store does not count as content, so the folder still passes for empty and goes
    // together with it.
    zarotest::writeFile(files + "/doc/3/sub/.DS_Store", "x");
    zarotest::writeFile(files + "/pdf/0/keep.pdf", "x");
    // Climbs from sub to 3 to doc, removing each as it becomes empty, and stops at the files
    // folder.
    EXPECT_TRUE(kbase->removeEmptyFilesDirectory(deep));
    EXPECT_FALSE(QFileInfo::exists(files + "/doc"));
    EXPECT_TRUE(QFileInfo::exists(files));
    // True with nothing removed: a folder that still holds a file is simply left alone. False is
    // kept for paths that are not below the files folder.
    EXPECT_TRUE(kbase->removeEmptyFilesDirectory(files + "/pdf/0"));
    EXPECT_TRUE(QFileInfo::exists(files + "/pdf/0/keep.pdf"));
    // All three lead out of the files folder once their ".." steps are worked out; the last one
    // even starts with a valid inside path. Comparing the start of the text would let it through,
    // and the climb would then work on the package itself.
    EXPECT_FALSE(kbase->removeEmptyFilesDirectory(files + "/../"));
    EXPECT_FALSE(kbase->removeEmptyFilesDirectory(path()));
    EXPECT_FALSE(kbase->removeEmptyFilesDirectory(files + "/pdf/0/../../.."));
    EXPECT_TRUE(QFileInfo::exists(kbase->resolvedPath()));
}

TEST_F(FilesFolder, CanCopyFiles)
{
    struct Case {
        bool rebuilding, converting, synchronizing, can;
    };
    // Rebuilding is what forbids copying, and converting or synchronizing lifts that again. The
    // last case shows that the other two do no harm without a rebuild.
    for (const Case& c : {Case{false, false, false, true}, Case{true, false, false, false},
                          Case{true, true, false, true}, Case{true, false, true, true},
                          Case{false, true, true, true}}) {
        // The flags stay on the database from one case to the next, so all three are set each
        // time, the false ones too.
        kbase->setRebuilding(c.rebuilding);
        kbase->setConverting(c.converting);
        kbase->setSynchronizing(c.synchronizing);
        EXPECT_EQ(kbase->canCopyFiles(), c.can) << c.rebuilding << c.converting << c.synchronizing;
    }
}

// ---------------------------------------------------------------- saving a record

class SavingRecords : public FilesFolder {
protected:
    // What a caller does: write safely, then report.
    bool save(KRecord* record, const QByteArray& content, const QString& name = QString())
    {
        KBase2::SavingDestination saving;
        const QString destination = kbase->destinationForSavingRecord(record, name, &saving);
        EXPECT_EQ(destination, saving.path);
        if (destination.isEmpty()) return false;
        const bool written = platform::FileSystem::replaceFile(destination, content);
        kbase->didSaveRecord(record, saving, written);
        return written;
    }
};

TEST_F(SavingRecords, AnUnchangedNameKeepsThePath)
{
    KRecord* r = recordWithFile(QStringLiteral("txt/2/Notes.txt"), "old");
    r->setTitle(QStringLiteral("Notes"));
    const QString old = r->path();
    EXPECT_EQ(kbase->destinationForSavingRecord(r), old);
    // Nothing is removed before the new content is there.
    EXPECT_EQ(contents(old), QByteArray("old"));
    EXPECT_EQ(r->normalizedPath(), QStringLiteral("./txt/2/Notes.txt"));
    ASSERT_TRUE(save(r, "new"));
    EXPECT_EQ(contents(old), QByteArray("new"));
    EXPECT_TRUE(kbase->destinationForSavingRecord(nullptr).isNull());
}

TEST_F(SavingRecords, ANewExtensionMovesToItsFolder)
{
    // The record is of the RTF type while its file still ends in .txt, so the next save needs
    // another extension and with it another folder.
    KRecord* r = recordWithFile(QStringLiteral("txt/2/Notes.txt"), "old", RTFType);
    r->setTitle(QStringLiteral("Notes"));
    const QString old = r->path();
    KBase2::SavingDestination saving;
    const QString destination = kbase->destinationForSavingRecord(r, QString(), &saving);
    EXPECT_EQ(relative(destination),
              QStringLiteral("rtf/%1/Notes.rtf").arg(digit(destination), 0, 16));
    // The record takes the new path as soon as the destination is given out, before anything has
    // been written. That is why saving has to be passed on to didSaveRecord, which settles whether
    // the new path stays.
    EXPECT_EQ(r->normalizedPath(), QStringLiteral("./") + relative(destination));
    kernel::Node* field = r->pathField();
    ASSERT_TRUE(field);
    // The index has to follow the path, or a search by path would go on finding the record under
    // its old name.
    EXPECT_TRUE(r->fieldWithNetID(3, field, r->normalizedPath()));
    EXPECT_EQ(contents(old), QByteArray("old"));
    ASSERT_TRUE(platform::FileSystem::replaceFile(destination, "{\\rtf1 new}"));
    EXPECT_TRUE(kbase->didSaveRecord(r, saving, true));
    // The old file goes once the record's new path is written.
    EXPECT_TRUE(QFileInfo::exists(old));
    ASSERT_TRUE(kbase->forceFlush());
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(r->existingPath(), destination);

    // Same extension, new name: the same folder.
    const QString renamed = kbase->destinationForSavingRecord(r, QStringLiteral("Other.RTF"));
    // "RTF" and "rtf" count as the same extension, so there is no reason to change folders, and
    // the name keeps the capitals it was given.
    EXPECT_EQ(varno::parentPath(renamed), varno::parentPath(destination));
    EXPECT_EQ(varno::lastPathComponent(renamed), QStringLiteral("Other.RTF"));
}

TEST_F(SavingRecords, AFailedWriteKeepsTheOldContentAndPath)
{
    KRecord* r = recordWithFile(QStringLiteral("txt/2/Notes.txt"), "old", RTFType);
    r->setTitle(QStringLiteral("Notes"));
    const QString old = r->path();
    // Locked beforehand, to show that a save that fails also leaves the lock as it was.
    ASSERT_TRUE(varno::setFileImmutable(true, old));
    platform::FaultPlan plan;
    plan.failCall(platform::FileOperation::Write, 1, platform::FileFault::NoSpace);
    platform::FaultPlan::setActive(&plan);
    zarotest::LogCapture log;
    EXPECT_FALSE(save(r, "new content"));
    platform::FaultPlan::setActive(nullptr);
    // If the fault had not struck, the checks below would be looking at an ordinary save, so the
    // test stops here in that case.
    ASSERT_TRUE(plan.hasFired());
    EXPECT_EQ(contents(old), QByteArray("old"));
    // The failed report has taken the path back, and the next check looks for the same in the
    // index. Otherwise the record would point at an .rtf file that does not exist.
    EXPECT_EQ(r->normalizedPath(), QStringLiteral("./txt/2/Notes.txt"));
    EXPECT_TRUE(r->fieldWithNetID(3, r->pathField(), QStringLiteral("./txt/2/Notes.txt")));
    EXPECT_TRUE(varno::isFileImmutableAtPath(old));
    for (const QString& entry : listing(files))
        EXPECT_FALSE(entry.endsWith(QLatin1String(".rtf"))) << entry.toStdString();

    // The same name, failing: the old file as it was.
    KRecord* same = recordWithFile(QStringLiteral("txt/3/Same.txt"), "same");
    same->setTitle(QStringLiteral("Same"));
    // The plan is used a second time, so it is reset first; the write to fail is then again the
    // first one from here.
    plan.reset();
    plan.failCall(platform::FileOperation::Write, 1, platform::FileFault::ShortWrite);
    platform::FaultPlan::setActive(&plan);
    // Here the destination is the old file itself. A write straight into it would leave a mix of
    // old and new after the short write, so the old bytes must stay until the new content is
    // complete.
    EXPECT_FALSE(save(same, "a much longer new content"));
    platform::FaultPlan::setActive(nullptr);
    EXPECT_EQ(contents(same->path()), QByteArray("same"));
}

TEST_F(SavingRecords, AnOutsideRecordStaysInItsFolder)
{
    const QString mine = zarotest::writeFile(path(QStringLiteral("Mine/Letter.txt")), "old");
    zarotest::writeFile(path(QStringLiteral("Mine/Letter.rtf")), "someone else's");
    KRecord* r = makeRecord(*kbase, RTFType);
    // Marked as indexed before its path is set, so that the file counts as the user's own and the
    // record as external. The save then has to stay in the user's folder instead of moving into
    // the package.
    r->setIndexed(true);
    r->setPath(r->storedFormOfPath(mine));
    r->setTitle(QStringLiteral("Letter"));
    ASSERT_TRUE(r->external());
    ASSERT_TRUE(save(r, "{\\rtf1 new}"));
    // Letter.rtf is taken by a file that is not this record's, so the first free number is used
    // and that file is left as it is.
    EXPECT_EQ(r->path(), path(QStringLiteral("Mine/Letter-1.rtf")));
    EXPECT_EQ(contents(path(QStringLiteral("Mine/Letter-1.rtf"))), QByteArray("{\\rtf1 new}"));
    EXPECT_EQ(contents(path(QStringLiteral("Mine/Letter.rtf"))), QByteArray("someone else's"));
    ASSERT_TRUE(kbase->forceFlush());
    EXPECT_FALSE(QFileInfo::exists(mine));
}

TEST_F(SavingRecords, APathOutOfTheFilesFolderIsNeverWrittenOrRemoved)
{
    const QString outside =
        zarotest::writeFile(path(QStringLiteral("Work.zrBase2/Settings.txt")), "precious");
    KRecord* r = makeRecord(*kbase, PlainTextType);
    r->setPath(QStringLiteral("./../Settings.txt"));
    r->setTitle(QStringLiteral("Settings"));
    // Makes sure that the path really leads to the file. If it did not, the check that its
    // contents survive would hold no matter what the save does.
    ASSERT_EQ(r->existingPath(), outside);
    zarotest::LogCapture log;
    ASSERT_TRUE(save(r, "new"));
    EXPECT_EQ(contents(outside), QByteArray("precious"));
    // The save succeeds all the same: the record gets a new place below the files folder, and the
    // log tells that its old path was not used.
    EXPECT_TRUE(r->normalizedPath().startsWith(QLatin1String("./txt/")));
    EXPECT_EQ(contents(r->path()), QByteArray("new"));
    EXPECT_TRUE(log.contains(QStringLiteral("leads out of the files folder")));
}

TEST_F(SavingRecords, HostileFileNamesStayInTheFolder)
{
    KRecord* r = recordWithFile(QStringLiteral("txt/2/Notes.txt"), "old");
    for (const QString& name :
         {QStringLiteral("../../evil.txt"), QStringLiteral(".."), QStringLiteral("a/b.txt")}) {
        const QString destination = kbase->destinationForSavingRecord(r, name);
        EXPECT_TRUE(destination.startsWith(files + QLatin1Char('/'))) << destination.toStdString();
        // A path such as files/../evil.txt also begins with the files folder. Being equal to its
        // cleaned form rules out any ".." step left inside, so the two checks are needed together.
        EXPECT_EQ(QDir::cleanPath(destination), destination);
    }
}

// ---------------------------------------------------------------- pictures

varno::ImagePtr bitmapPicture(const QString& name = QString())
{
    QImage pixels(4, 4, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    varno::ImagePtr image = varno::imageWithCGImageRef(pixels);
    // A picture without a name is left unnamed, which the tests need to see the default name
    // "Picture".
    if (!name.isEmpty()) image->setName(name);
    return image;
}

varno::ImagePtr pdfPicture()
{
    // Holds a PDF representation and no bitmap. The bytes are not a real document, which does no
    // harm as long as they are handed on without being drawn.
    varno::ImagePtr image = varno::Image::create(QSizeF(10, 10));
    image->addRepresentation(
        std::make_shared<varno::PdfImageRep>(QByteArray("%PDF-1.4 fake"), QRectF(0, 0, 10, 10)));
    return image;
}

TEST_F(FilesFolder, PictureNames)
{
    QString name, extension;
    KBase2::DataForImageOptions options;
    // With neither picture nor data the result is empty and no name is made up. The next call
    // shows that data without a picture is handed back as it came, still without an extension.
    EXPECT_EQ(kbase->dataForImage(options, &name, &extension), QByteArray());
    EXPECT_TRUE(name.isNull());
    options.data = "kept";
    EXPECT_EQ(kbase->dataForImage(options, &name, &extension), QByteArray("kept"));
    EXPECT_TRUE(extension.isNull());

    options = {};
    options.image = bitmapPicture();
    // No data was given along with the bitmap, so the picture has to be encoded here, and TIFF is
    // the format used for that.
    const QByteArray tiff = kbase->dataForImage(options, &name, &extension);
    EXPECT_EQ(name, QStringLiteral("Picture"));
    EXPECT_EQ(extension, QStringLiteral("tiff"));
    EXPECT_FALSE(tiff.isEmpty());

    options.image = pdfPicture();
    EXPECT_EQ(kbase->dataForImage(options, &name, &extension), QByteArray("%PDF-1.4 fake"));
    EXPECT_EQ(name, QStringLiteral("PDF"));
    EXPECT_EQ(extension, QStringLiteral("pdf"));

    struct Case {
        const char* given;
        const char* url;
        const char* picture;
        const char* name;
    };
    // A name that cannot be used makes way for the next source: ".." gives way to the URL's "pic",
    // and a URL ending in %2E%2E, which is ".." once decoded, to the picture's own name. Only the
    // last extension is cut, so "My.Photo.png" becomes "My.Photo", and of a whole path just the
    // last part is kept.
    for (const Case& c :
         {Case{"My.Photo.png", nullptr, nullptr, "My.Photo"},
          Case{nullptr, "http://x/a/pic.jpg", nullptr, "pic"},
          Case{"..", "http://x/a/pic.jpg", nullptr, "pic"}, Case{"a/b", nullptr, nullptr, "a-b"},
          Case{nullptr, "http://x/%2E%2E", "Own", "Own"},
          Case{nullptr, nullptr, "/home/u/Holiday", "Holiday"}}) {
        options = {};
        options.image = bitmapPicture(c.picture ? QString::fromUtf8(c.picture) : QString());
        options.data = "x";
        if (c.given) options.name = QString::fromUtf8(c.given);
        if (c.url) options.URL = varno::URLValue::URLWithString(QString::fromUtf8(c.url));
        kbase->dataForImage(options, &name, &extension);
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << (c.given ? c.given : c.url);
    }
}

TEST_F(FilesFolder, PictureExtensionOrder)
{
    // The length is given outright: eight bytes of PNG signature and ten characters of filling
    // make 18, enough to recognize the type without a complete picture.
    const QByteArray png("\x89PNG\r\n\x1a\n0000000000", 18);
    struct Case {
        const char* url;
        const char* mime;
        QByteArray data;
        const char* extension;
    };
    // The URL's extension wins if it names a picture type, so png beats image/gif. With .html the
    // MIME type decides and gives gif, and with text/html as well the data itself is looked at. If
    // that tells nothing either, tiff is what remains.
    for (const Case& c :
         {Case{"http://x/a.png", "image/gif", png, "png"},
          Case{"http://x/a.html", "image/gif", png, "gif"},
          Case{"http://x/a.html", "text/html", png, "png"}, Case{nullptr, nullptr, png, "png"},
          Case{nullptr, nullptr, "not a picture", "tiff"}}) {
        KBase2::DataForImageOptions options;
        options.image = bitmapPicture();
        options.data = c.data;
        if (c.url) options.URL = varno::URLValue::URLWithString(QString::fromUtf8(c.url));
        if (c.mime) options.MIMEType = QString::fromUtf8(c.mime);
        QString extension;
        // The name may be left out by passing a null pointer. The data comes back unchanged
        // whatever extension is chosen, so even the text labelled tiff is not converted.
        EXPECT_EQ(kbase->dataForImage(options, nullptr, &extension), c.data);
        EXPECT_EQ(extension, QString::fromUtf8(c.extension)) << (c.url ? c.url : "(none)");
    }
}

} // namespace
