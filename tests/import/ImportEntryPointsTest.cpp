// The other ways in: one file from its storage entry, downloads, plug-ins,
// and what a file's extended attributes tell.

#include "ImportTestSupport.h"

#include "Classes/files/FileAttributes.h"

#include <sys/xattr.h>

namespace {

using importtest::ImportTest;

// Adds nothing to its base, but gives these tests a suite name of their own.
class ImportEntryPoints : public ImportTest {};

TEST_F(ImportEntryPoints, CommentAndOriginComeFromTheFilesAttributes)
{
    const QString file = writeFixture(QStringLiteral("saved.txt"), "downloaded text");
    const QByteArray origin = "https://example.org/saved.txt";
    // Some file systems take no user attributes. The call then fails and the test is skipped, as
    // there would be nothing to read back. The size leaves out the closing zero byte.
    if (::setxattr(QFile::encodeName(file).constData(), "user.xdg.origin.url", origin.constData(),
                   size_t(origin.size()), 0) != 0)
        GTEST_SKIP() << "no extended attributes here";
    ASSERT_TRUE(varno::setFinderComment(QStringLiteral("kept for later"), file));
    KRecord* record = KBase2Import(*kbase).openFile(file, nullptr, true, false);
    ASSERT_NE(record, nullptr);
    // The origin attribute becomes the record's URL and the Finder comment its comment, each from
    // its own attribute.
    EXPECT_EQ(record->stringURL(), QString::fromUtf8(origin));
    EXPECT_EQ(record->comment(), QStringLiteral("kept for later"));

    // A comment that only repeats the origin is dropped.
    const QString twice = writeFixture(QStringLiteral("twice.txt"), "again");
    ::setxattr(QFile::encodeName(twice).constData(), "user.xdg.origin.url", origin.constData(),
               size_t(origin.size()), 0);
    // The comment is now the very text of the origin. Kept, it would show the same address twice
    // on the record.
    ASSERT_TRUE(varno::setFinderComment(QString::fromUtf8(origin), twice));
    KRecord* second = KBase2Import(*kbase).openFile(twice, nullptr, true, false);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->comment().isEmpty());
}

TEST_F(ImportEntryPoints, AStorageEntryNamesTheRecord)
{
    const QString file = writeFixture(QStringLiteral("exported.txt"), "body");
    KBase2Import::SingleFileOptions options;
    options.path = file;
    options.kind = KImportKindText;
    // The spaces around the title are there on purpose: the record must get "Stored title" without
    // them.
    options.storage = QVariantMap{{QStringLiteral("title"), QStringLiteral("  Stored title ")},
                                  {QStringLiteral("comment"), QStringLiteral("from the list")},
                                  {QStringLiteral("URL"), QStringLiteral("https://a.example/")},
                                  {QStringLiteral("uuid"), QStringLiteral("U-1")}};
    // Filled by the import through the pointer in options, so it has to live until the call
    // returns. The key is the entry's uuid.
    ImportRecordMap map;
    options.records = &map;
    KRecord* record = KBase2Import(*kbase).openFile(options);
    ASSERT_NE(record, nullptr);
    // The title comes from the entry and not from the file name, exported.txt.
    EXPECT_EQ(record->title(), QStringLiteral("Stored title"));
    EXPECT_EQ(record->comment(), QStringLiteral("from the list"));
    EXPECT_EQ(record->stringURL(), QStringLiteral("https://a.example/"));
    // Mapped, so a second file of the same entry finds it.
    EXPECT_EQ(map.value(QStringLiteral("U-1")), record);
    // Looked up by the same entry, the map gives back the record itself and not a second one.
    EXPECT_EQ(import.lookupRecordWithStorage(*options.storage, map), record);
}

TEST_F(ImportEntryPoints, SynchronisationAndDownloadsRefuseWhatTheyCannotTake)
{
    const QString file = writeFixture(QStringLiteral("one.txt"), "one");
    KBase2Import importer(*kbase);
    // No kind, or a read-only database: no record.
    EXPECT_EQ(importer.openDownload(file, std::nullopt, nullptr, 0, QString()), nullptr);
    KBase2* readOnly = readOnlyDatabase();
    ASSERT_NE(readOnly, nullptr);
    // Here the kind is a valid one, so the refusal can only be due to the read-only database.
    EXPECT_EQ(KBase2Import(*readOnly).openDownload(file, std::nullopt, nullptr, KImportKindText,
                                                   QString()),
              nullptr);
    EXPECT_EQ(KBase2Import(*readOnly).openFileWithStorage(file, {}, false), nullptr);

    // While rebuilding, synchronisation takes nothing; afterwards both flags are clear again.
    importer.beginRebuilding();
    // The same importer and file as in the call after endRebuilding, which succeeds. The
    // rebuilding alone is what stops this one.
    EXPECT_EQ(importer.openFileWithStorage(file, {{QStringLiteral("title"), "x"}}, false), nullptr);
    importer.endRebuilding();
    KRecord* synced = importer.openFileWithStorage(
        file, {{QStringLiteral("title"), QStringLiteral("Synced")}}, false);
    ASSERT_NE(synced, nullptr);
    EXPECT_EQ(synced->title(), QStringLiteral("Synced"));
    // A flag left set would make later synchronisations be refused, so both are checked after a
    // call that went through.
    EXPECT_FALSE(kbase->rebuilding());
    EXPECT_FALSE(kbase->synchronizing());

    // A download is moved in: it leaves its place once its record is written.
    const QString downloaded = writeFixture(QStringLiteral("got.txt"), "fetched");
    KRecord* record = importer.openDownload(downloaded, std::nullopt, kbase->rootGroup(),
                                            KImportKindText, QStringLiteral("text/plain"));
    ASSERT_NE(record, nullptr);
    // The file is moved only when the record is written, so the flush must come before the checks
    // on where the file is.
    ASSERT_TRUE(kbase->forceFlush());
    EXPECT_FALSE(QFile::exists(downloaded));
    // The record now points into the database's own files folder and no longer at the place of the
    // download.
    EXPECT_TRUE(record->path().startsWith(kbase->filesPath()));
}

TEST_F(ImportEntryPoints, APluginImportsItsFilesUnderItsLock)
{
    struct Plugin : ImportFilePlugin {
        KBase2* kbase = nullptr;
        QString path;
        QString title;
        // Starts at -1, so that a plug-in that was never called cannot be mistaken for one that
        // saw a count of 0.
        int lockedPluginsDuring = -1;
        int brainDepthDuring = -1;
        // The extension is the one way this plug-in claims a file: data.mine matches, and the HFS
        // type below always says no.
        bool supportsPathExtension(const QString& extension) override
        {
            return extension == QLatin1String("mine");
        }
        bool supportsHFSType(const QString&) override { return false; }
        KRecord* importFile(const QString& p, const QString& t, KRecord* group) override
        {
            path = p;
            title = t;
            // Read inside the call, because the count is back at 0 by the time importFiles
            // returns.
            lockedPluginsDuring = KBase2Import::lockedPlugins(*kbase);
            brainDepthDuring = kbase->lockDepth();
            // A file the plug-in meets meanwhile is not offered to it again.
            EXPECT_EQ(KBase2Import(*kbase).shouldOpenFile(p, 0x7FFFFF, false), quint32(0x4000));
            // The record made is a group with the given title. The plug-in decides what stands for
            // the file, and the file's bytes are not used.
            return kbase->createGroupNamed(t, QString(), QString(), group);
        }
    } plugin;
    plugin.kbase = kbase;
    // Differs from the usual test services only in offering the one plug-in. It holds a bare
    // pointer, so the plug-in must live as long as it is in use.
    struct WithPlugin : importtest::Services {
        ImportFilePlugin* plugin = nullptr;
        QList<ImportFilePlugin*> importFilePlugins() override { return {plugin}; }
    } services;
    services.plugin = &plugin;
    // The shared services are a bare pointer to a local object, so they must be set back before
    // this function ends.
    ImportServices::setShared(&services);
    // The length is given explicitly, so exactly these two bytes are written.
    const QString file = writeFixture(QStringLiteral("data.mine"), QByteArray("\x05\x06", 2));
    const auto records = importFiles({file});
    // Put back before the first ASSERT: if that one failed and left the function, later tests
    // would otherwise use an object that no longer exists.
    ImportServices::setShared(&import);
    ASSERT_TRUE(records);
    EXPECT_EQ(plugin.path, file);
    EXPECT_EQ(plugin.title, QStringLiteral("data.mine"));
    EXPECT_EQ(plugin.lockedPluginsDuring, 1);
    // The database lock is held two deep while the plug-in runs, so the plug-in works inside the
    // import's own locking.
    EXPECT_EQ(plugin.brainDepthDuring, 2);
    // The plug-in lock must be given up after the import, or the plug-in would stay shut out from
    // later files.
    EXPECT_EQ(KBase2Import::lockedPlugins(*kbase), 0);
    // Nothing of the file was copied: the plug-in made what it made.
    EXPECT_TRUE(filesInLibrary().isEmpty());
}

} // namespace
