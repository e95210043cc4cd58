// New files of the files folder take the first free name, whatever already
// has a name: a file, a folder, a link to a file or a dangling link. What is
// there is never written over, followed or moved, and a taken name is no
// failure worth a log line.

#include "tests/database/DatabaseTestSupport.h"

#include "Classes/text/Paths.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace dbtest;

namespace {

bool isLink(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// What stands at a name before the new file is written.
enum class Entry { File, Folder, LinkToFile, DanglingLink };

struct Collision {
    const char* name;
    std::vector<std::pair<const char*, Entry>> present;
    const char* expected; // the new file's name
};

void PrintTo(const Collision& c, std::ostream* os)
{
    *os << c.name;
}

class FileNameCollisions : public DatabaseTest, public ::testing::WithParamInterface<Collision> {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        kbase = openDatabase();
        ASSERT_TRUE(kbase);
    }
    // Puts entry at folder/name; links lead out of the package.
    void place(const QString& folder, const QString& name, Entry entry)
    {
        const QString at = folder + QLatin1Char('/') + name;
        const QString target = path(QStringLiteral("Outside/") + name);
        switch (entry) {
        case Entry::File:
            zarotest::writeFile(at, "old " + name.toUtf8());
            break;
        case Entry::Folder:
            ASSERT_TRUE(QDir().mkpath(at));
            break;
        case Entry::LinkToFile:
            zarotest::writeFile(target, "outside " + name.toUtf8());
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                                QFile::encodeName(at).constData()),
                      0);
            break;
        case Entry::DanglingLink:
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                                QFile::encodeName(at).constData()),
                      0);
            break;
        }
    }
    // Checks that entry at folder/name is as place left it.
    void expectUntouched(const QString& folder, const QString& name, Entry entry)
    {
        const QString at = folder + QLatin1Char('/') + name;
        const QString target = path(QStringLiteral("Outside/") + name);
        switch (entry) {
        case Entry::File:
            EXPECT_EQ(contents(at), "old " + name.toUtf8()) << name.toStdString();
            break;
        case Entry::Folder:
            EXPECT_TRUE(QFileInfo(at).isDir()) << name.toStdString();
            EXPECT_TRUE(QDir(at).isEmpty()) << name.toStdString();
            break;
        case Entry::LinkToFile:
            EXPECT_TRUE(isLink(at)) << name.toStdString();
            EXPECT_EQ(contents(target), "outside " + name.toUtf8()) << name.toStdString();
            break;
        case Entry::DanglingLink:
            EXPECT_TRUE(isLink(at)) << name.toStdString();
            EXPECT_FALSE(QFileInfo::exists(target)) << name.toStdString();
            break;
        }
    }

    KBase2* kbase = nullptr;
};

TEST_P(FileNameCollisions, TakeTheFirstFreeNameAndLeaveWhatIsThere)
{
    const Collision& c = GetParam();
    // The folder the next new file goes to: the one after this probe's.
    const QString probe =
        kbase->destinationForFileInLibrary(QStringLiteral("probe"), QStringLiteral("txt"));
    ASSERT_FALSE(probe.isEmpty());
    const int digit = varno::lastPathComponent(varno::parentPath(probe)).toInt(nullptr, 16);
    const QString folder =
        kbase->filesPath() + QStringLiteral("/txt/%1").arg((digit + 1) & 15, 0, 16);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Outside"))));
    for (const auto& [name, entry] : c.present)
        place(folder, QString::fromUtf8(name), entry);

    zarotest::LogCapture log;
    const QString written = kbase->copyString(QStringLiteral("Grüße"), kStringEncodingUTF8,
                                              QStringLiteral("Note"), QStringLiteral("txt"));
    EXPECT_EQ(written, folder + QLatin1Char('/') + QString::fromUtf8(c.expected));
    EXPECT_EQ(contents(written), QStringLiteral("Grüße").toUtf8());
    EXPECT_FALSE(isLink(written));
    EXPECT_EQ(log.count(), 0) << log.lines().join(' ').toStdString();
    for (const auto& [name, entry] : c.present)
        expectUntouched(folder, QString::fromUtf8(name), entry);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileNameCollisions,
    ::testing::Values(
        Collision{"Free", {}, "Note.txt"},
        Collision{"OthersNearby", {{"Note 2.txt", Entry::File}, {"Note-1.txt", Entry::File},
                                   {"note.txt", Entry::File}, {"Note", Entry::File}},
                  "Note.txt"},
        Collision{"File", {{"Note.txt", Entry::File}}, "Note-1.txt"},
        Collision{"FileAndFirstNumber", {{"Note.txt", Entry::File}, {"Note-1.txt", Entry::File}},
                  "Note-2.txt"},
        Collision{"FileAndSpaceNumber", {{"Note.txt", Entry::File}, {"Note 2.txt", Entry::File}},
                  "Note-1.txt"},
        Collision{"Folder", {{"Note.txt", Entry::Folder}}, "Note-1.txt"},
        Collision{"LinkToAFile", {{"Note.txt", Entry::LinkToFile}}, "Note-1.txt"},
        Collision{"DanglingLink", {{"Note.txt", Entry::DanglingLink}}, "Note-1.txt"},
        Collision{"EveryKindInARow",
                  {{"Note.txt", Entry::DanglingLink},
                   {"Note-1.txt", Entry::Folder},
                   {"Note-2.txt", Entry::LinkToFile},
                   {"Note-3.txt", Entry::File}},
                  "Note-4.txt"},
        Collision{"AGapIsTaken",
                  {{"Note.txt", Entry::File}, {"Note-2.txt", Entry::File}}, "Note-1.txt"}),
    zarotest::ParamName());

// The next file of a name starts after the number given last, and names
// taken meanwhile behind the database's back are passed over too.
class NumberedFileNames : public DatabaseTest {};

TEST_F(NumberedFileNames, GoOnAfterTheLastAndPassOverNamesTakenMeanwhile)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    QString folder;
    QStringList names;
    for (int i = 0; i < 48; ++i) {
        const QString written =
            kbase->copyString(QStringLiteral("text %1").arg(i), kStringEncodingUTF8,
                              QStringLiteral("Same"), QStringLiteral("txt"));
        ASSERT_FALSE(written.isEmpty()) << i;
        if (folder.isEmpty()) folder = varno::parentPath(written);
        if (varno::parentPath(written) != folder) continue;
        names << varno::lastPathComponent(written);
        EXPECT_EQ(contents(written), QStringLiteral("text %1").arg(i).toUtf8());
        // Someone else takes the next number in this folder.
        if (names.size() == 2) zarotest::writeFile(folder + QStringLiteral("/Same-2.txt"), "theirs");
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Same.txt"), QStringLiteral("Same-1.txt"),
                                  QStringLiteral("Same-3.txt")}));
    EXPECT_EQ(contents(folder + QStringLiteral("/Same-2.txt")), QByteArray("theirs"));
}

} // namespace
