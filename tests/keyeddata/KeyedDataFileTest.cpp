// Reading containers from files: the ordinary, uncached, mapped and descriptor forms agree, and
// a file that cannot be read gives nothing.

#include "KeyedDataTestSupport.h"
#include "tests/support/TestSupport.h"

#include "keyeddata/MetaDataFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace keyeddata;
using keyedtest::raw;

namespace {

class KeyedDataFiles : public zarotest::ScratchDirTest {
protected:
    static QByteArray sample()
    {
        QByteArray d;
        addString(d, QStringLiteral("T\u00eftle"), fourCharCode("TITL"));
        addUnsigned(d, 3, 1);
        addData(d, QByteArray(5000, 'q'), 2);
        return d;
    }
};

struct Reader {
    const char* name;
    QByteArray (*read)(const QString& path); // null result: nothing read
};

QByteArray readByDescriptor(const QString& path, quint16 options)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return QByteArray();
    ::lseek(fd, 7, SEEK_SET); // the whole file is read, wherever the descriptor stands
    QByteArray d = dataWithKeyedFileDescriptor(fd, options);
    ::close(fd);
    return d;
}

QByteArray readMapped(const QString& path)
{
    const MappedKeyedFile file = MappedKeyedFile::dataWithMappedKeyedFile(path);
    return file.isNull() ? QByteArray() : file.bytes().toByteArray();
}

const Reader kReaders[] = {
    {"ordinary", dataWithKeyedFile},
    {"uncached", dataWithUncachedKeyedFile},
    {"mapped", readMapped},
    {"descriptor", [](const QString& p) { return readByDescriptor(p, 0); }},
    {"uncached descriptor",
     [](const QString& p) { return readByDescriptor(p, kUncachedReadOption); }},
};

} // namespace

TEST_F(KeyedDataFiles, EveryReaderGivesTheSameContent)
{
    const QString path = writeFixture(QStringLiteral("a.zr2"), sample());
    for (const Reader& r : kReaders) {
        SCOPED_TRACE(r.name);
        const QByteArray d = r.read(path);
        EXPECT_EQ(d, sample());
        EXPECT_TRUE(isValid(d));
        EXPECT_EQ(stringForKey(d, fourCharCode("TITL")), QStringLiteral("T\u00eftle"));
    }
}

TEST_F(KeyedDataFiles, UnreadableFilesGiveNothing)
{
    const QString missing = path(QStringLiteral("missing.zr2"));
    const QString folder = path(QStringLiteral("folder.zr2"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Reader& r : kReaders) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.read(missing).isNull());
        EXPECT_TRUE(r.read(folder).isNull());
        EXPECT_TRUE(r.read(QString()).isNull());
    }
    QByteArray d("left over");
    EXPECT_FALSE(initWithKeyedFile(d, missing));
    EXPECT_TRUE(d.isNull());
    EXPECT_FALSE(initWithUncachedKeyedFile(d, missing));
    MappedKeyedFile mapped;
    EXPECT_FALSE(mapped.initWithMappedKeyedFile(missing));
    EXPECT_TRUE(mapped.isNull());
    EXPECT_TRUE(dataWithKeyedFileDescriptor(-1).isNull());
}

TEST_F(KeyedDataFiles, AnEmptyFileIsNeverAValidContainer)
{
    const QString empty = writeFixture(QStringLiteral("empty.zr2"), QByteArray());
    // Read by path, it is an empty buffer, which is not valid.
    for (const Reader& r : {kReaders[0], kReaders[1], kReaders[2]}) {
        SCOPED_TRACE(r.name);
        const QByteArray d = r.read(empty);
        EXPECT_FALSE(d.isNull());
        EXPECT_FALSE(isValid(d));
    }
    // Read by descriptor, an empty file fails.
    EXPECT_TRUE(kReaders[3].read(empty).isNull());
    const int fd = ::open(QFile::encodeName(empty).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    QByteArray d("x");
    EXPECT_FALSE(initWithUncachedKeyedFileDescriptor(d, fd));
    EXPECT_TRUE(d.isNull());
    ::close(fd);
}

TEST_F(KeyedDataFiles, MappingLastsWhileACopyLives)
{
    const QString file = writeFixture(QStringLiteral("m.zr2"), sample());
    MappedKeyedFile copy;
    {
        MappedKeyedFile mapped;
        ASSERT_TRUE(mapped.initWithMappedKeyedFile(file));
        copy = mapped;
    }
    EXPECT_EQ(copy.bytes(), sample());
    EXPECT_EQ(unsignedForKey(copy, 1), 3u);
    EXPECT_EQ(dataNoCopyForKey(copy, 2).size(), 5000);
}

TEST_F(KeyedDataFiles, WrittenFileReadsBack)
{
    QByteArray d;
    addString(d, QStringLiteral("x"), 1);
    const QString file = writeFixture(QStringLiteral("w.zr2"), d);
    QByteArray back;
    ASSERT_TRUE(initWithKeyedFile(back, file));
    EXPECT_EQ(back, raw("ZRst"
                        "\0\0\0\1"
                        "\0\0\0\1"
                        "\0\0\0\0"
                        "x"));
}

// ---- Metadata-file layout ---------------------------------------------------------------------

TEST(KeyedDataMetaDataFile, KeysAreTheirFourCharacters)
{
    const struct {
        quint32 key;
        const char* text;
    } keys[] = {
        {kMetaDataTitleKey, "TITL"},        {kMetaDataAliasesKey, "ALIA"},
        {kMetaDataURLKey, "URL "},          {kMetaDataCommentKey, "COMM"},
        {kMetaDataUUIDKey, "UUID"},         {kMetaDataKindKey, "KIND"},
        {kMetaDataCreationKey, "CREA"},     {kMetaDataModificationKey, "MODI"},
        {kMetaDataTextKey, "TEXT"},         {kMetaDataPairsKey, "MTDT"},
        {kMetaDataDatabaseNameKey, "NAME"}, {kMetaDataDatabaseIDKey, "DBID"},
    };
    for (const auto& k : keys) {
        QByteArray d;
        addBool(d, 1, k.key);
        EXPECT_EQ(d.mid(4, 4), QByteArray(k.text));
    }
}

TEST(KeyedDataMetaDataFile, FilesAreSpreadByTheChecksumOfTheirUUID)
{
    const struct {
        const char* uuid;
        quint32 crc;
        const char* folder;
    } cases[] = {
        {"123456789", 0xCBF43926, "6"}, // zlib's check value
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x0645B58F, "f"},
        {"REC-29", 0x6BD6217F, "1f"},
        {"REC-18", 0x37FC422A, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uuid);
        const QString uuid = QString::fromLatin1(c.uuid);
        EXPECT_EQ(metaDataChecksum(uuid), c.crc);
        EXPECT_EQ(metaDataSubfolderName(uuid), QLatin1String(c.folder));
        EXPECT_EQ(metaDataFilePath(QStringLiteral("/m"), uuid),
                  QStringLiteral("/m/%1/%2.zr2").arg(QLatin1String(c.folder), uuid));
    }
    EXPECT_TRUE(metaDataFilePath(QString(), QStringLiteral("u")).isNull());
    EXPECT_TRUE(metaDataFilePath(QStringLiteral("/m"), QString()).isNull());
}

TEST(KeyedDataMetaDataFile, FolderLivesInTheCacheFolder)
{
    EXPECT_EQ(defaultMetaDataFolder(), QDir::cleanPath(qEnvironmentVariable("XDG_CACHE_HOME")) +
                                           QStringLiteral("/Metadata/Zaro 2"));
}
