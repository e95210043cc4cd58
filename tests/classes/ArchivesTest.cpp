// Zip archives written in-process: names taken literally, folders, appending,
// and the folder-archive form with sequestered metadata.

#include "Classes/files/Archives.h"
#include "Classes/files/FileAttributes.h"
#include "Classes/files/ResourceForks.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QtEndian>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace varno;
using zarotest::LogCapture;
using zarotest::ScratchDirTest;

namespace {

// The type is zero until a header has been read, and the symlink stays null for an entry that has
// no link target, so a link and a followed link can be told apart.
struct Entry {
    QByteArray data;
    int type = 0; // AE_IFREG, AE_IFDIR, AE_IFLNK
    QString symlink;
};
using Listing = QMap<QString, Entry>;

// The archive's entries as an independent reader sees them; order in names.
Listing readArchive(const QString& path, QStringList* names = nullptr, bool* ok = nullptr)
{
    // The map sorts by name, and a second entry with the same name replaces the first. A test that
    // cares about stored order or about duplicates must therefore look at the names list, which
    // gets one item per header read.
    Listing listing;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    // If the file can't be opened the loop is never entered, and the caller gets an empty listing
    // with ok set to false. A test that passes no ok pointer sees such a failure only as absent
    // names.
    bool good =
        archive_read_open_filename(a, QFile::encodeName(path).constData(), 10240) == ARCHIVE_OK;
    archive_entry* entry = nullptr;
    while (good) {
        const int rc = archive_read_next_header(a, &entry);
        if (rc == ARCHIVE_EOF) break;
        // Even a libarchive warning counts as a failure here. Entries read before it stay in the
        // listing, so a partly readable archive gives names together with a false ok.
        if (rc != ARCHIVE_OK) {
            good = false;
            break;
        }
        Entry e;
        e.type = int(archive_entry_filetype(entry));
        if (const char* link = archive_entry_symlink(entry)) e.symlink = QString::fromUtf8(link);
        char buffer[4096];
        la_ssize_t n;
        // The call returns 0 at the end of the entry's data and a negative number on error. A
        // negative result marks the whole read as bad, yet the entry is still listed with the
        // bytes that came through.
        while ((n = archive_read_data(a, buffer, sizeof(buffer))) > 0)
            e.data.append(buffer, qsizetype(n));
        if (n < 0) good = false;
        const QString name = QString::fromUtf8(archive_entry_pathname(entry));
        if (names) names->append(name);
        listing.insert(name, e);
    }
    archive_read_free(a);
    if (ok) *ok = good;
    return listing;
}

QStringList namesOf(const Listing& listing)
{
    // Keys come out in code unit order, which the expected lists below follow: "-T" before "a",
    // and "sub/.hidden" before "sub/b".
    return listing.keys();
}

// The archive's central directory read byte by byte, independently of
// libarchive: each entry's stored name and where its record starts.
struct RawEntry {
    QByteArray name;
    // An offset from the start of the file's bytes. The damage tests add a field's position to it
    // to overwrite that field in place.
    qsizetype record = 0;
};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that can't be opened gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed assertion leaves only this helper, not the test that called it. These macros also
    // need a function that returns void, which is why success isn't reported back.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

qsizetype endRecord(const QByteArray& zip)
{
    // The search runs from the back because the end record follows all entry data, which could
    // hold the same four bytes by chance. The result is -1 if there is no such record. An archive
    // comment must not contain the signature, or it would be found instead.
    return zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
}

QList<RawEntry> rawEntries(const QByteArray& zip)
{
    QList<RawEntry> entries;
    const qsizetype end = endRecord(zip);
    if (end < 0) return entries;
    // The end record holds the number of entries at byte 10 and the directory's file offset at
    // byte 16, both little-endian. The helpers read from unaligned addresses, so any position in
    // the array will do.
    const int count = qFromLittleEndian<quint16>(zip.constData() + end + 10);
    qsizetype at = qFromLittleEndian<quint32>(zip.constData() + end + 16);
    // A directory record has a fixed part of 46 bytes. The loop stops early if that part would run
    // past the end or lacks its signature, so a bad directory yields fewer entries than it claims.
    for (int i = 0; i < count && at + 46 <= zip.size(); ++i) {
        const char* h = zip.constData() + at;
        if (std::memcmp(h, "PK\x01\x02", 4) != 0) break;
        const int nameLength = qFromLittleEndian<quint16>(h + 28);
        const int extra = qFromLittleEndian<quint16>(h + 30);
        const int comment = qFromLittleEndian<quint16>(h + 32);
        entries.append({zip.mid(at + 46, nameLength), at});
        // The three variable parts follow the fixed one, and their lengths lead to the next
        // record. A one-letter name with neither extra field nor comment moves on by 47 bytes.
        at += 46 + nameLength + extra + comment;
    }
    return entries;
}

QByteArray archiveComment(const QByteArray& zip)
{
    const qsizetype end = endRecord(zip);
    if (end < 0) return QByteArray();
    // The fixed part of the end record is 22 bytes long, its last two giving the comment's length.
    // The comment is whatever follows, empty for a length of 0.
    return zip.mid(end + 22, qFromLittleEndian<quint16>(zip.constData() + end + 20));
}

QByteArray withComment(QByteArray zip, const QByteArray& comment)
{
    // The array is a copy, so the caller's bytes stay as they are. The archive must have an end
    // record, since its position is used unchecked. Cutting at 22 bytes past it drops an older
    // comment before the new one is added, and the length field has to agree with what is added.
    const qsizetype end = endRecord(zip);
    qToLittleEndian<quint16>(quint16(comment.size()), zip.data() + end + 20);
    zip.truncate(end + 22);
    return zip + comment;
}

QList<QByteArray> rawNames(const QString& path)
{
    // Names come in directory order, undecoded and with duplicates kept, which the sorted listing
    // of readArchive can't show.
    QList<QByteArray> names;
    for (const RawEntry& e : rawEntries(fileBytes(path)))
        names.append(e.name);
    return names;
}

class ArchivesTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        // The base class is set up first because the fixtures go into its scratch folder. Below
        // "in" this makes seven entries, counting the folders "sub/" and "sub/empty/". Tests that
        // archive "." rely on that number, so a fixture added here changes their expected lists.
        ScratchDirTest::SetUp();
        writeFixture("in/-T", "dash T");
        writeFixture("in/a", "file a");
        writeFixture("in/-TT echo pwned > hacked", "odd name");
        writeFixture("in/sub/b", "file b");
        writeFixture("in/sub/.hidden", "hidden");
        ASSERT_TRUE(QDir().mkpath(path("in/sub/empty")));
        m_in = path("in");
    }
    QString m_in;
};

TEST_F(ArchivesTest, RefusedWithoutRunningAnything)
{
    // Each call spoils a single argument: no names, no folder, no archive path, a folder that
    // doesn't exist, or a file in the folder's place. The archive path is shared, so one check
    // afterwards covers the whole group.
    const QString zip = path("out.zip");
    EXPECT_FALSE(compressFiles({}, m_in, zip));
    EXPECT_FALSE(compressFiles({"a"}, QString(), zip));
    EXPECT_FALSE(compressFiles({"a"}, m_in, QString()));
    EXPECT_FALSE(compressFiles({"a"}, path("missing"), zip));
    EXPECT_FALSE(compressFiles({"a"}, path("in/a"), zip)); // no folder
    EXPECT_FALSE(QFileInfo::exists(zip));
    EXPECT_FALSE(compressFileAtPath(QString(), zip));
    EXPECT_FALSE(compressFileAtPath(m_in, QString()));
    EXPECT_FALSE(compressFileAtPath(path("missing"), zip));
    EXPECT_FALSE(QFileInfo::exists(zip));
}

TEST_F(ArchivesTest, NamesAreFilesNeverOptions)
{
    const QString zip = path("out.zip");
    // To the zip command-line tool "-T" means testing the archive and "-TT" names the command to
    // test with. If these names reached such a tool through a shell, a file called "hacked" could
    // appear, so the test looks for it both in the folder and above it.
    ASSERT_TRUE(compressFiles({"-T", "a", "-TT echo pwned > hacked"}, m_in, zip));
    bool ok = false;
    QStringList order;
    const Listing listing = readArchive(zip, &order, &ok);
    ASSERT_TRUE(ok);
    // The entries must come in the order the names were given, which the listing itself would hide
    // by sorting.
    EXPECT_EQ(order, (QStringList{"-T", "a", "-TT echo pwned > hacked"}));
    EXPECT_EQ(listing.value("-T").data, QByteArray("dash T"));
    EXPECT_EQ(listing.value("a").data, QByteArray("file a"));
    EXPECT_FALSE(QFileInfo::exists(path("in/hacked")));
    EXPECT_FALSE(QFileInfo::exists(path("hacked")));
    // No temporary file is left beside the archive.
    EXPECT_EQ(QDir(m_dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"in", "out.zip"}));
}

TEST_F(ArchivesTest, FoldersAreArchivedWhole)
{
    const QString zip = path("out.zip");
    ASSERT_TRUE(compressFiles({"sub"}, m_in, zip));
    const Listing listing = readArchive(zip);
    // A folder gets an entry of its own ending in a slash, and that is the only trace an empty
    // folder leaves. Hidden files are included without being asked for.
    EXPECT_EQ(namesOf(listing), (QStringList{"sub/", "sub/.hidden", "sub/b", "sub/empty/"}));
    EXPECT_EQ(listing.value("sub/").type, AE_IFDIR);
    EXPECT_EQ(listing.value("sub/b").data, QByteArray("file b"));
}

TEST_F(ArchivesTest, StoredNames)
{
    writeFixture("outside", "outside");
    struct Case {
        const char* given;
        QStringList stored;
    };
    // The stored lists are in sorted order, as namesOf returns them. For "." the folder's contents
    // are stored at the top, with no entry for the folder itself. "../outside" is still read from
    // above the folder, and only its stored name loses the dots.
    const Case cases[] = {
        {"./a", {"a"}},
        {"sub/../a", {"a"}},
        {"sub//b", {"sub/b"}},
        {"../outside", {"outside"}}, // never above the archive's top
        {".", {"-T", "-TT echo pwned > hacked", "a", "sub/", "sub/.hidden", "sub/b", "sub/empty/"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // The counter gives each case a new archive, so no result can come from the case before.
        const QString zip = path(QStringLiteral("out%1.zip").arg(++n));
        ASSERT_TRUE(compressFiles({QString::fromLatin1(c.given)}, m_in, zip));
        EXPECT_EQ(namesOf(readArchive(zip)), c.stored);
    }
    // A name given twice is stored once.
    ASSERT_TRUE(compressFiles({"a", "./a", "a"}, m_in, path("twice.zip")));
    // The order list is needed here: the listing would show a single "a" even if the archive held
    // three.
    QStringList order;
    readArchive(path("twice.zip"), &order);
    EXPECT_EQ(order, QStringList{"a"});
    // An absolute name loses its leading slash.
    const QString zip = path("abs.zip");
    ASSERT_TRUE(compressFiles({path("outside")}, m_in, zip));
    EXPECT_EQ(namesOf(readArchive(zip)), QStringList{path("outside").mid(1)});
}

TEST_F(ArchivesTest, TheArchiveIsNeverInsideItself)
{
    // A relative archive path lies in the folder.
    ASSERT_TRUE(compressFiles({"."}, m_in, "self.zip"));
    // The relative name was taken from the folder being archived and not from the process's
    // working directory, so the archive lands among the files it collects.
    const QString zip = path("in/self.zip");
    ASSERT_TRUE(QFileInfo::exists(zip));
    QStringList names = namesOf(readArchive(zip));
    EXPECT_FALSE(names.contains("self.zip"));
    // Seven is the whole fixture tree: three files at the top, "sub/", and three entries below it.
    // An eighth would be the archive or a temporary file caught by the walk.
    EXPECT_EQ(names.size(), 7);
    // Again, with the old archive present and appended to.
    ASSERT_TRUE(compressFiles({"."}, m_in, "self.zip", true));
    names = namesOf(readArchive(zip));
    EXPECT_FALSE(names.contains("self.zip"));
    EXPECT_EQ(names.size(), 7);
    // Temporary files beside the archive would start with a dot, so they are listed only because
    // hidden files are asked for.
    for (const QString& name : QDir(m_in).entryList(QDir::Hidden | QDir::Files))
        EXPECT_FALSE(name.startsWith(".self.zip")) << name.toStdString();
}

TEST_F(ArchivesTest, LinksAreFollowedWithoutLooping)
{
    // Link targets are relative to the folder the link lies in: "toA" leads to in/a, and "up" in
    // in/sub leads to "in" itself, which makes a loop. "nowhere" doesn't exist.
    ASSERT_EQ(::symlink("a", QFile::encodeName(path("in/toA")).constData()), 0);
    ASSERT_EQ(::symlink("..", QFile::encodeName(path("in/sub/up")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(path("in/dangling")).constData()), 0);
    const QString zip = path("out.zip");
    ASSERT_TRUE(compressFiles({"toA", "sub", "dangling"}, m_in, zip));
    const Listing listing = readArchive(zip);
    EXPECT_EQ(listing.value("toA").data, QByteArray("file a"));
    EXPECT_EQ(listing.value("toA").type, AE_IFREG);
    // "sub/up" leads back to the folder above: archived, and the walk ends.
    EXPECT_TRUE(listing.contains("sub/up/"));
    EXPECT_TRUE(listing.contains("sub/up/sub/"));
    // The walk goes from sub through up into "in" and meets sub again while still inside it. That
    // second sub is stored as a bare folder and not entered, whereas in/a is new on this path and
    // is stored with its data.
    EXPECT_FALSE(listing.contains("sub/up/sub/b"));
    EXPECT_EQ(listing.value("sub/up/a").data, QByteArray("file a"));
    // A link without a target can't be followed, so the link itself is stored instead of being
    // treated as a missing name.
    EXPECT_EQ(listing.value("dangling").type, AE_IFLNK);
}

TEST_F(ArchivesTest, MissingNamesAreLeftOutAndLogged)
{
    const QString zip = path("out.zip");
    LogCapture log;
    // Two of the four names don't exist, one of them in a subfolder. The call still succeeds with
    // the rest and logs one line for each absent name, hence the count of 2.
    ASSERT_TRUE(compressFiles({"a", "missing", "sub/b", "sub/gone"}, m_in, zip));
    EXPECT_EQ(namesOf(readArchive(zip)), (QStringList{"a", "sub/b"}));
    EXPECT_TRUE(log.contains(path("in/missing")));
    EXPECT_TRUE(log.contains(path("in/sub/gone")));
    EXPECT_EQ(log.count(), 2) << log.lines().join('\n').toStdString();
}

TEST_F(ArchivesTest, NothingToArchiveFailsAndLeavesNoArchive)
{
    const QString zip = path("out.zip");
    LogCapture log;
    EXPECT_FALSE(compressFiles({"missing"}, m_in, zip));
    EXPECT_FALSE(QFileInfo::exists(zip));
    EXPECT_TRUE(log.contains(QStringLiteral("missing")));
    // An empty name fails the whole call even though "a" could be archived, unlike a name that
    // merely doesn't exist, which is skipped while others remain.
    EXPECT_FALSE(compressFiles({"a", ""}, m_in, zip));
    EXPECT_FALSE(QFileInfo::exists(zip));
    EXPECT_EQ(QDir(m_dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"in"});
}

TEST_F(ArchivesTest, UnreadableFolderFails)
{
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    // With mode 0 the folder can still be seen from its parent but not listed. It is thus not a
    // missing name to skip, and the call has to fail as a whole.
    ASSERT_EQ(::chmod(QFile::encodeName(path("in/sub")).constData(), 0), 0);
    LogCapture log;
    // The result is kept and checked later so that the folder's permissions are restored first.
    // Otherwise the scratch folder would be left with a part that can't be read or cleared away.
    const bool result = compressFiles({"sub"}, m_in, path("out.zip"));
    ::chmod(QFile::encodeName(path("in/sub")).constData(), 0755);
    EXPECT_FALSE(result);
    EXPECT_FALSE(QFileInfo::exists(path("out.zip")));
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't archive")));
}

TEST_F(ArchivesTest, WithoutAppendTheOldArchiveGoes)
{
    const QString zip = path("out.zip");
    ASSERT_TRUE(compressFiles({"a"}, m_in, zip));
    // The second call shares no name with the first, so a leftover "a" would show that the old
    // entries had been kept.
    ASSERT_TRUE(compressFiles({"-T"}, m_in, zip));
    EXPECT_EQ(namesOf(readArchive(zip)), QStringList{"-T"});
}

TEST_F(ArchivesTest, AppendKeepsAndUpdatesEntries)
{
    const QString zip = path("out.zip");
    ASSERT_TRUE(compressFiles({"a", "sub"}, m_in, zip));
    // An unusual mode is set before appending, so that the later check can tell a preserved mode
    // from one a newly made file would normally get.
    ASSERT_EQ(::chmod(QFile::encodeName(zip).constData(), 0640), 0);
    writeFixture("in/a", "file a, changed");
    // This call names a changed file and a new one but not "sub". Entries from the first call must
    // survive unless they are named again, in which case the new data counts.
    ASSERT_TRUE(compressFiles({"a", "-T"}, m_in, zip, true));
    bool ok = false;
    const Listing listing = readArchive(zip, nullptr, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(namesOf(listing),
              (QStringList{"-T", "a", "sub/", "sub/.hidden", "sub/b", "sub/empty/"}));
    EXPECT_EQ(listing.value("a").data, QByteArray("file a, changed"));
    EXPECT_EQ(listing.value("sub/b").data, QByteArray("file b"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(zip).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions set above.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Appending to nothing makes a new archive.
    ASSERT_TRUE(compressFiles({"a"}, m_in, path("new.zip"), true));
    EXPECT_EQ(namesOf(readArchive(path("new.zip"))), QStringList{"a"});
}

TEST_F(ArchivesTest, DamagedArchiveIsNotAppendedTo)
{
    // The text begins with the signature of a zip entry, so it looks like an archive at first and
    // fails only when read further.
    const QString zip = writeFixture("out.zip", "PK\x03\x04 this is no zip archive at all");
    const QByteArray before = QByteArray("PK\x03\x04 this is no zip archive at all");
    LogCapture log;
    EXPECT_FALSE(compressFiles({"a"}, m_in, zip, true));
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't write archive")));
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A failed append must leave the old file byte for byte as it was, and the folder listing
    // below shows that no half-written copy stays beside it.
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(m_dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"in", "out.zip"}));
}

TEST_F(ArchivesTest, FolderArchiveWithAndWithoutParent)
{
    ASSERT_EQ(::symlink("b", QFile::encodeName(path("in/sub/toB")).constData()), 0);
    const QString kept = path("kept.zip");
    // Keeping the parent puts "sub/" in front of every name and adds an entry for the folder.
    // Without it, as in the flat archive below, the contents stand at the top and the folder has
    // no entry.
    ASSERT_TRUE(compressFileAtPath(path("in/sub"), kept, true));
    Listing listing = readArchive(kept);
    EXPECT_EQ(namesOf(listing),
              (QStringList{"sub/", "sub/.hidden", "sub/b", "sub/empty/", "sub/toB"}));
    EXPECT_EQ(listing.value("sub/toB").type, AE_IFLNK); // links stay links
    EXPECT_EQ(listing.value("sub/toB").symlink, QStringLiteral("b"));

    const QString flat = path("flat.zip");
    // The trailing slash must not change anything: the same folder is meant with or without it.
    ASSERT_TRUE(compressFileAtPath(path("in/sub/"), flat));
    listing = readArchive(flat);
    EXPECT_EQ(namesOf(listing), (QStringList{".hidden", "b", "empty/", "toB"}));
    EXPECT_EQ(listing.value("b").data, QByteArray("file b"));

    // One file: its name, with or without the parent.
    for (bool keepParent : {false, true}) {
        // The flag goes into the name as a number, giving one0.zip and one1.zip.
        const QString one = path(QStringLiteral("one%1.zip").arg(keepParent));
        ASSERT_TRUE(compressFileAtPath(path("in/-T"), one, keepParent));
        listing = readArchive(one);
        EXPECT_EQ(namesOf(listing), QStringList{"-T"});
        EXPECT_EQ(listing.value("-T").data, QByteArray("dash T"));
    }
    // Replaces an existing archive.
    ASSERT_TRUE(compressFileAtPath(path("in/a"), flat));
    EXPECT_EQ(namesOf(readArchive(flat)), QStringList{"a"});
}

TEST_F(ArchivesTest, MetadataIsSequestered)
{
    const QString file = path("in/sub/b");
    {
        // The inner block ends the fork object's life before the type and creator are set and the
        // archive is made. "TEXT" and "url " share the number 256, so a resource is identified by
        // type and number together.
        ResourceFork fork;
        ASSERT_TRUE(fork.initForWritingAtPath(file));
        ASSERT_TRUE(fork.addData("hello", fourCharCode("TEXT"), 256));
        ASSERT_TRUE(fork.addData("xy", fourCharCode("TEXT"), 257));
        ASSERT_TRUE(fork.addData("url", fourCharCode("url "), 256));
    }
    // The creator comes first in this call but second in the stored bytes, where "ilht" precedes
    // "ZARO".
    ASSERT_TRUE(setFileHFSCreatorCode(fourCharCode("ZARO"), fourCharCode("ilht"), file));
    const QString zip = path("out.zip");
    ASSERT_TRUE(compressFileAtPath(path("in/sub"), zip, true));
    const Listing listing = readArchive(zip);
    EXPECT_TRUE(listing.contains("__MACOSX/"));
    EXPECT_TRUE(listing.contains("__MACOSX/sub/"));
    ASSERT_TRUE(listing.contains("__MACOSX/sub/._b"));
    EXPECT_FALSE(listing.contains("__MACOSX/sub/._.hidden")); // nothing to keep
    EXPECT_EQ(listing.value("sub/b").data, QByteArray("file b"));

    const QByteArray sidecar = listing.value("__MACOSX/sub/._b").data;
    const auto* p = reinterpret_cast<const uchar*>(sidecar.constData());
    // The sidecar is an AppleDouble file with big-endian fields: a 26-byte header, then 12 bytes
    // for each part. Two parts make 50 bytes, which must exist before the reads below.
    ASSERT_GE(sidecar.size(), 26 + 24);
    EXPECT_EQ(qFromBigEndian<quint32>(p), 0x00051607u);
    EXPECT_EQ(qFromBigEndian<quint32>(p + 4), 0x00020000u);
    ASSERT_EQ(qFromBigEndian<quint16>(p + 24), 2);
    // Finder info first: type and creator.
    EXPECT_EQ(qFromBigEndian<quint32>(p + 26), 9u);
    // Each 12-byte descriptor holds an id, an offset and a length. The first starts at byte 26 and
    // the second at 38, so their offsets stand at 30 and 42.
    const quint32 infoOffset = qFromBigEndian<quint32>(p + 30);
    EXPECT_EQ(qFromBigEndian<quint32>(p + 34), 32u);
    EXPECT_EQ(sidecar.mid(infoOffset, 8), QByteArray("ilhtZARO"));
    // Then the resources in the classic layout.
    EXPECT_EQ(qFromBigEndian<quint32>(p + 38), 2u);
    const quint32 forkOffset = qFromBigEndian<quint32>(p + 42);
    const quint32 forkLength = qFromBigEndian<quint32>(p + 46);
    // The sum is made in 64 bits so that two large values can't wrap round to a match. The
    // resources must be the last part and end exactly with the file.
    ASSERT_EQ(quint64(forkOffset) + forkLength, quint64(sidecar.size()));
    const uchar* fork = p + forkOffset;
    const quint32 dataOffset = qFromBigEndian<quint32>(fork);
    const quint32 mapOffset = qFromBigEndian<quint32>(fork + 4);
    ASSERT_EQ(dataOffset, 256u);
    ASSERT_LT(mapOffset, forkLength);
    const uchar* map = fork + mapOffset;
    // The type list's position is counted from the start of the map. Its first number is the count
    // of types less one, so 1 stands for two types.
    const uchar* typeList = map + qFromBigEndian<quint16>(map + 24);
    ASSERT_EQ(qFromBigEndian<quint16>(typeList), 1); // two types
    // Each resource found through the map holds its bytes.
    QMap<QPair<quint32, qint16>, QByteArray> found;
    for (int t = 0; t < 2; ++t) {
        // Type records are 8 bytes long and follow the 2-byte count, so the second begins at byte
        // 10. The count in each is again one less than the real number, and the reference offset
        // is counted from the type list, not from the map.
        const uchar* type = typeList + 2 + 8 * t;
        const int count = qFromBigEndian<quint16>(type + 4) + 1;
        const uchar* reference = typeList + qFromBigEndian<quint16>(type + 6);
        for (int r = 0; r < count; ++r, reference += 12) {
            // Only the low three bytes are the data offset, since the top byte holds attributes.
            // At that place a 4-byte length comes before the resource's own bytes.
            const quint32 at = qFromBigEndian<quint32>(reference + 4) & 0xFFFFFF;
            const uchar* data = fork + dataOffset + at;
            const quint32 length = qFromBigEndian<quint32>(data);
            found.insert({qFromBigEndian<quint32>(type), qFromBigEndian<qint16>(reference)},
                         QByteArray(reinterpret_cast<const char*>(data + 4), length));
        }
    }
    const QMap<QPair<quint32, qint16>, QByteArray> expected{
        {{fourCharCode("TEXT"), 256}, "hello"},
        {{fourCharCode("TEXT"), 257}, "xy"},
        {{fourCharCode("url "), 256}, "url"},
    };
    EXPECT_EQ(found, expected);
}

} // namespace

TEST_F(ArchivesTest, NamesKeepTheirBytesWhateverTheirNormalisation)
{
    // Both names look the same but differ in bytes: the first has one code point for the accented
    // letter, stored as two bytes, and the second a plain "e" followed by a combining accent,
    // stored as three. Code that normalised names would merge them.
    const QString composed = QStringLiteral("Caf\u00e9.txt");
    const QString decomposed = QStringLiteral("Cafe\u0301.txt");
    writeFixture("norm/" + composed, "composed");
    writeFixture("norm/" + decomposed, "decomposed");
    writeFixture("lone/" + decomposed, "decomposed");
    struct Case {
        const char* name;
        QStringList files;
        QString folder;
        QList<QByteArray> stored;
    } cases[] = {
        {"both forms",
         {composed, decomposed},
         path("norm"),
         {composed.toUtf8(), decomposed.toUtf8()}},
        {"a lone decomposed name", {decomposed}, path("lone"), {decomposed.toUtf8()}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString zip = path(QStringLiteral("out%1.zip").arg(++n));
        ASSERT_TRUE(compressFiles(c.files, c.folder, zip));
        // The raw directory is compared because a reader that decodes names might change the very
        // bytes in question.
        EXPECT_EQ(rawNames(zip), c.stored);
        // Appending keeps the stored names as they are.
        ASSERT_TRUE(compressFiles({"a"}, m_in, zip, true));
        QList<QByteArray> appended = c.stored;
        appended.append("a");
        EXPECT_EQ(rawNames(zip), appended);
    }
    // The folder form keeps both too.
    ASSERT_TRUE(compressFileAtPath(path("norm"), path("folder.zip")));
    QList<QByteArray> names = rawNames(path("folder.zip"));
    // The test doesn't rely on the order in which a folder is walked, so both lists are sorted
    // before comparing.
    std::sort(names.begin(), names.end());
    QList<QByteArray> both{composed.toUtf8(), decomposed.toUtf8()};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(names, both);
}

TEST_F(ArchivesTest, AppendingKeepsTheArchivesComment)
{
    const QString zip = path("out.zip");
    ASSERT_TRUE(compressFiles({"a"}, m_in, zip));
    // The comment is put in by hand after the archive is made. It lies behind the end record,
    // outside any entry, so copying entries alone would lose it.
    writeBytes(zip, withComment(fileBytes(zip), "a comment kept"));
    ASSERT_TRUE(compressFiles({"-T"}, m_in, zip, true));
    const QByteArray bytes = fileBytes(zip);
    EXPECT_EQ(archiveComment(bytes), QByteArray("a comment kept"));
    bool ok = false;
    EXPECT_EQ(namesOf(readArchive(zip, nullptr, &ok)), (QStringList{"-T", "a"}));
    EXPECT_TRUE(ok);
}

TEST_F(ArchivesTest, AppendingToAnEmptyArchive)
{
    const QString zip =
        writeFixture("empty.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    ASSERT_TRUE(compressFiles({"a"}, m_in, zip, true));
    bool ok = false;
    const Listing listing = readArchive(zip, nullptr, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(namesOf(listing), QStringList{"a"});
    EXPECT_EQ(listing.value("a").data, QByteArray("file a"));
}

TEST_F(ArchivesTest, AnArchiveThatDoesNotMatchItsDirectoryIsNotAppendedTo)
{
    // Damage made to a good archive of two entries.
    using Damage = QByteArray (*)(QByteArray);
    // The lambdas capture nothing and so convert to plain function pointers. They take the bytes
    // by value, and they count on the directory listing "a" first and "sub/b" second.
    struct Case {
        const char* name;
        Damage damage;
    } cases[] = {
        {"two directory entries for one entry's data",
         [](QByteArray zip) {
             const QList<RawEntry> entries = rawEntries(zip);
             // Byte 42 of a directory record holds the offset of the entry's data in the file.
             // Copying it makes both records point to the data of "a".
             std::memcpy(zip.data() + entries[1].record + 42,
                         zip.constData() + entries[0].record + 42, 4);
             return zip;
         }},
        {"a size in the directory that the data does not have",
         [](QByteArray zip) {
             const QList<RawEntry> entries = rawEntries(zip);
             // Byte 24 is the uncompressed size. "file a" has 6 bytes, and the directory now
             // claims 12.
             qToLittleEndian<quint32>(12, zip.data() + entries[0].record + 24);
             return zip;
         }},
        {"an entry the directory does not list",
         [](QByteArray zip) {
             const qsizetype end = endRecord(zip);
             // The end record counts entries twice, for this disk and in total. Both become 1,
             // while the data and the directory still hold two.
             qToLittleEndian<quint16>(1, zip.data() + end + 8);
             qToLittleEndian<quint16>(1, zip.data() + end + 10);
             return zip;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString zip = path(QStringLiteral("out%1.zip").arg(++n));
        ASSERT_TRUE(compressFiles({"a", "sub/b"}, m_in, zip));
        const QByteArray damaged = c.damage(fileBytes(zip));
        writeBytes(zip, damaged);
        LogCapture log;
        EXPECT_FALSE(compressFiles({"-T"}, m_in, zip, true));
        // The refused archive must keep even its damage, since rewriting it could lose what is
        // still readable.
        EXPECT_EQ(fileBytes(zip), damaged);
        EXPECT_TRUE(log.contains(QStringLiteral("Couldn't write archive ") + zip));
        // The log line must carry a real reason, including for mismatches that the appending code
        // finds by itself.
        EXPECT_FALSE(log.contains(QStringLiteral("unknown error")));
    }
    EXPECT_EQ(QDir(m_dir).entryList(QDir::Hidden | QDir::Files),
              (QStringList{"out1.zip", "out2.zip", "out3.zip"}));
}
