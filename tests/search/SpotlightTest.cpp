// The desktop-search metadata files of a database: where each record's file
// lies, what it holds, which records get one, and how the files follow the
// records' changes, the database's opening and a rewrite.

#include "tests/search/SearchTestSupport.h"

#include "keyeddata/KeyedData.h"
#include "keyeddata/MetaDataFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <zlib.h>

namespace {

using namespace keyeddata;

// Has a database write metadata files for its records and reads them back with the keyeddata
// functions. Files are written for a single record, by a flush of the records marked as changed,
// or by a pass over the whole database. A file's path comes from its record's UUID, so the fixture
// replaces the base's record makers with ones that set a UUID at once. The folder can hold files
// of several databases and outlives a test, so setup clears it before turning the writing on.
class SpotlightTest : public searchtest::SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        folder = db->metaDataPath();
        // An empty path would make QDir stand for the working directory, and the next step would
        // delete that. A failed assertion leaves SetUp before it gets there.
        ASSERT_FALSE(folder.isEmpty());
        // The folder is the process's: every case starts without it.
        QDir(folder).removeRecursively();
        db->setName(QStringLiteral("Field notes"));
        db->setSpotlightEnabled(true);
        db->rootGroup()->setUUID();
    }
    // Records as the database makes them: with a UUID.
    KRecord* document(const QString& title, const QString& text, unsigned type = PlainTextType,
                      KRecord* group = nullptr, KBase2* in = nullptr)
    {
        // This hides the base's function rather than overriding it. The base has already put the
        // record into its group when the UUID is set.
        KRecord* record = SearchTest::document(title, text, type, group, in);
        if (record) record->setUUID();
        return record;
    }
    KRecord* makeRecord(KBase2& kbase, unsigned type)
    {
        // The class name is needed: without it the call would come back to this function without
        // end.
        KRecord* record = SearchTest::makeRecord(kbase, type);
        if (record) record->setUUID();
        return record;
    }
    KRecord* makeGroup(KBase2& kbase)
    {
        KRecord* record = SearchTest::makeGroup(kbase);
        if (record) record->setUUID();
        return record;
    }
    QString fileOf(KRecord* record) const { return metaDataFilePath(folder, record->UUID()); }
    bool hasFile(KRecord* record) const { return QFileInfo::exists(fileOf(record)); }
    // The keys of the file's entries, in file order.
    static QStringList keysOf(const QByteArray& data)
    {
        QStringList keys;
        handleKeyedDataUsingHandler(
            data,
            [](quint32, quint32 key, const char*, void* context) {
                // A key packs four characters with the first in the highest byte: 0x5449544C gives
                // the bytes 54 49 54 4C, which read TITL. The closing 0 ends the string for
                // QLatin1String.
                const char code[5] = {char(key >> 24), char(key >> 16), char(key >> 8), char(key), 0};
                auto* list = static_cast<QStringList*>(context);
                // Entries with the same key in a row, such as several metadata pairs, are listed
                // once. A key that came back after a different one would be listed again.
                if (list->isEmpty() || list->last() != QLatin1String(code)) list->append(QLatin1String(code));
                // Going on after each entry is what lets the list cover the whole file.
                return true;
            },
            &keys);
        return keys;
    }
    QString folder;
};

TEST_F(SpotlightTest, ARecordsFileLiesByItsChecksumAndHoldsItsFields)
{
    KRecord* note = document("Heron survey", "Grey herons nest in the reeds");
    ASSERT_TRUE(note);
    note->setComment("Counted at dawn");
    note->setAliases("herons;survey");
    A::url(*note) = "https://example.org/herons";
    note->setMetaData({{"kMDItemAuthors", QStringList{"Ana"}}});
    ASSERT_TRUE(db->writeMetaDataFileForRecord(note));

    // The subfolder is the CRC-32 of the UUID's bytes, masked to 0 ... 31.
    const QByteArray uuid = note->UUID().toUtf8();
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(uuid.constData()), uInt(uuid.size()));
    // The subfolder is written in base 16 without padding, so a masked value of 10 gives a and 31
    // gives 1f.
    const QString expected = QStringLiteral("%1/%2/%3.zr2").arg(folder).arg(crc & 31, 0, 16).arg(note->UUID());
    EXPECT_EQ(fileOf(note), expected);
    ASSERT_TRUE(QFileInfo::exists(expected));

    const QByteArray data = dataWithKeyedFile(expected);
    // Comparing the whole list fixes the order of the entries as well as their presence. Keys have
    // four characters, so URL ends in a space.
    EXPECT_EQ(keysOf(data), (QStringList{"TITL", "ALIA", "URL ", "COMM", "UUID", "KIND", "CREA", "MODI", "TEXT",
                                         "MTDT", "NAME", "DBID"}));
    EXPECT_EQ(stringForKey(data, kMetaDataTitleKey), "Heron survey");
    EXPECT_EQ(stringForKey(data, kMetaDataAliasesKey), "herons;survey");
    EXPECT_EQ(stringForKey(data, kMetaDataCommentKey), "Counted at dawn");
    EXPECT_EQ(stringForKey(data, kMetaDataUUIDKey), note->UUID());
    EXPECT_EQ(stringForKey(data, kMetaDataDatabaseIDKey), db->UUID());
    EXPECT_EQ(stringForKey(data, kMetaDataDatabaseNameKey), "Field notes");
    EXPECT_TRUE(stringForKey(data, kMetaDataTextKey).contains("herons")) << stringForKey(data, kMetaDataTextKey).toStdString();
    EXPECT_EQ(stringsForKey(data, kMetaDataPairsKey), note->metaDataEntries());
    EXPECT_DOUBLE_EQ(timeIntervalSinceReferenceDateForKey(data, kMetaDataModificationKey), note->modification());

    // A bare record: only what it has.
    KRecord* bare = makeRecord(*db, PlainTextType);
    ASSERT_TRUE(addChild(db->rootGroup(), bare));
    ASSERT_TRUE(db->writeMetaDataFileForRecord(bare));
    // Of the twelve keys above, TITL, ALIA, URL, COMM, TEXT and MTDT are gone: a field without
    // content leaves out its entry instead of writing an empty one.
    EXPECT_EQ(keysOf(dataWithKeyedFile(fileOf(bare))),
              (QStringList{"UUID", "KIND", "CREA", "MODI", "NAME", "DBID"}));
}

TEST_F(SpotlightTest, OnlyContentKeptInsideGetsAFile)
{
    // The flag indexed is set on the record, and file is the one answer expected from three
    // places: the record's own rule, the result of writing, and the disk. The two plain text cases
    // differ only in that flag.
    struct Case {
        const char* what;
        unsigned type;
        bool indexed;
        bool file;
    } cases[] = {{"group", GroupType, false, false},      {"smart group", SmartGroupType, false, false},
                 {"feed", FeedType, false, false},        {"indexed text", PlainTextType, true, false},
                 {"text", PlainTextType, false, true},    {"picture", PictureType, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KRecord* record = c.type == GroupType ? makeGroup(*db) : makeRecord(*db, c.type);
        ASSERT_TRUE(record);
        ASSERT_TRUE(addChild(db->rootGroup(), record));
        if (c.indexed) record->setIndexed(true);
        EXPECT_EQ(record->shouldExportMetaData(), c.file);
        EXPECT_EQ(db->writeMetaDataFileForRecord(record), c.file);
        EXPECT_EQ(hasFile(record), c.file);
    }
    // Switched off, nothing is written.
    db->setSpotlightEnabled(false);
    // A plain text record like this one got its file above, so only the switch can hold it back.
    KRecord* later = document("Later", "text");
    EXPECT_FALSE(db->writeMetaDataFileForRecord(later));
    EXPECT_FALSE(hasFile(later));
}

TEST_F(SpotlightTest, ChangedRecordsAreWrittenAtTheNextFlush)
{
    KRecord* note = document("Egrets", "Egrets fish in the reeds");
    ASSERT_TRUE(db->writeMetaDataFileForRecord(note));
    // Nothing is pending after a write, so a mark seen further down must come from the change made
    // there.
    EXPECT_FALSE(note->spotlightFlushNeeded());

    // A label is not in the file: nothing to write.
    note->setLabel(3);
    EXPECT_FALSE(note->spotlightFlushNeeded());
    note->setTitle("Little egrets");
    EXPECT_TRUE(note->spotlightFlushNeeded());
    // Writes the marked records and clears their marks; the title read back shows that the old
    // file was replaced.
    ASSERT_TRUE(db->updateMetaDataFiles());
    EXPECT_FALSE(note->spotlightFlushNeeded());
    EXPECT_EQ(stringForKey(dataWithKeyedFile(fileOf(note)), kMetaDataTitleKey), "Little egrets");

    // Deleting the file of a record for good.
    EXPECT_TRUE(db->deleteMetaDataFileOfRecord(note));
    EXPECT_FALSE(hasFile(note));
}

TEST_F(SpotlightTest, AReadOnlyDatabaseWritesNothingAtFlush)
{
    KRecord* note = document("Bitterns", "booming in the reeds");
    // Saves the record so that the second, read-only opening can find it by its UUID.
    ASSERT_TRUE(db->forceFlush());
    KBase2* readOnly = openDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly && readOnly->readOnly());
    // Turns the feature on in the settings of this opening, so that being read-only is what stops
    // the write and not a switch that is off.
    readOnly->settings().insert("Spotlight", true);
    KRecord* same = readOnly->recordWithUUID(note->UUID());
    ASSERT_TRUE(same);
    // Marked by hand, so that the flush has a record it would otherwise write.
    same->needsSpotlightFlush();
    EXPECT_FALSE(readOnly->updateMetaDataFiles());
    EXPECT_FALSE(hasFile(note));
}

TEST_F(SpotlightTest, OpeningWritesWhatIsMissing)
{
    KRecord* one = document("One", "first words");
    KRecord* two = document("Two", "second words");
    // No folder yet: every file is written.
    ASSERT_FALSE(QFileInfo::exists(folder));
    ASSERT_TRUE(db->writeMissingMetaDataFiles(false));
    // All 32 subfolders, 0 to 1f, are made at once, including those that no file falls into.
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/%1").arg(i, 0, 16)).isDir()) << i;
    EXPECT_TRUE(hasFile(one));
    EXPECT_TRUE(hasFile(two));

    // A lost file comes back only when every file is checked.
    ASSERT_TRUE(QFile::remove(fileOf(two)));
    // The folder exists now, so without the full check the call succeeds but doesn't notice the
    // single lost file.
    ASSERT_TRUE(db->writeMissingMetaDataFiles(false));
    EXPECT_FALSE(hasFile(two));
    ASSERT_TRUE(db->writeMissingMetaDataFiles(true));
    EXPECT_TRUE(hasFile(two));

    db->setSpotlightEnabled(false);
    EXPECT_FALSE(db->writeMissingMetaDataFiles(true));
}

TEST_F(SpotlightTest, ARewriteLeavesOtherDatabasesFilesAlone)
{
    KRecord* mine = document("Mine", "words of this database");
    ASSERT_TRUE(db->writeMetaDataFileForRecord(mine));
    // A file of a record this database no longer has, and one of another
    // database sharing the folder.
    auto plant = [&](const QString& uuid, const QString& database) {
        QByteArray data;
        addAsciiString(data, uuid, kMetaDataUUIDKey);
        addAsciiString(data, database, kMetaDataDatabaseIDKey);
        const QString path = metaDataFilePath(folder, uuid);
        // The subfolder depends on the checksum of the UUID and may not exist yet, and opening a
        // file for writing doesn't create it.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The data reaches the disk when the QFile is destroyed on return, so it is complete
        // before the rewrite reads it.
        file.write(data);
        return path;
    };
    // This one carries the database's own ID but belongs to no record in it, so a rewrite must
    // remove it. The next one differs by its database ID, which is what keeps it.
    const QString stale = plant("11111111-2222-3333-4444-555555555555", db->UUID());
    const QString theirs = plant("66666666-7777-8888-9999-000000000000", "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");

    ASSERT_TRUE(db->writeAllMetaDataFiles(false));
    EXPECT_TRUE(hasFile(mine));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(theirs));

    // Switched off: this database's files go, the other's stay.
    db->setSpotlightEnabled(false);
    // Succeeds although the feature is off, unlike writeMissingMetaDataFiles, because removing
    // this database's files is then the work to be done.
    ASSERT_TRUE(db->writeAllMetaDataFiles(false));
    EXPECT_FALSE(hasFile(mine));
    EXPECT_TRUE(QFileInfo::exists(theirs));
}

} // namespace
