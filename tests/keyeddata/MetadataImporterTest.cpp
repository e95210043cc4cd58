// The importer module, loaded as a search service would load it: by file name, its two C entry
// points resolved by name, run on metadata files the container wrote.

#include "KeyedDataTestSupport.h"
#include "tests/support/TestSupport.h"

#include "keyeddata/MetaDataFile.h"
#include "keyeddata/importer/MetadataImporter.h"
#include "platform/Dates.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLibrary>
#include <QtCore/QProcess>
#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

using namespace keyeddata;
using keyedtest::raw;
using zarotest::LogCapture;

namespace {

const QString kZaroType = QStringLiteral("kelvaro.metadata.zaro");

class KeyedDataImporter : public zarotest::ScratchDirTest {
protected:
    static void SetUpTestSuite()
    {
        s_module = new QLibrary(QStringLiteral(ZARO_TEST_IMPORTER_MODULE));
        ASSERT_TRUE(s_module->load()) << s_module->errorString().toStdString();
        s_import =
            reinterpret_cast<GetMetadataForFileFunction>(s_module->resolve("GetMetadataForFile"));
        s_factory = reinterpret_cast<MetadataImporterPluginFactoryFunction>(
            s_module->resolve("MetadataImporterPluginFactory"));
    }
    static void TearDownTestSuite()
    {
        s_module->unload();
        delete s_module;
        s_module = nullptr;
    }
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        ASSERT_TRUE(s_import);
        ASSERT_TRUE(s_factory);
    }

    QString writeContainer(const QByteArray& d, const QString& name = QStringLiteral("r.zr2"))
    {
        return writeFixture(name, d);
    }

    // Runs the import on the container's bytes; attributes start as given.
    bool import(const QByteArray& d, QVariantMap* attributes, const QString& type = kZaroType)
    {
        const QString file = writeContainer(d);
        return s_import(nullptr, attributes, &type, &file);
    }

    QVariantMap attributesOf(const QByteArray& d)
    {
        QVariantMap attributes;
        import(d, &attributes);
        return attributes;
    }

    static QLibrary* s_module;
    static GetMetadataForFileFunction s_import;
    static MetadataImporterPluginFactoryFunction s_factory;
};

QLibrary* KeyedDataImporter::s_module = nullptr;
GetMetadataForFileFunction KeyedDataImporter::s_import = nullptr;
MetadataImporterPluginFactoryFunction KeyedDataImporter::s_factory = nullptr;

QByteArray withTitle(const QString& title)
{
    QByteArray d;
    addString(d, title, kMetaDataTitleKey);
    return d;
}

QByteArray withPairs(const QStringList& pairs)
{
    QByteArray d;
    addStrings(d, pairs, kMetaDataPairsKey);
    return d;
}

QString pairMessage(const QString& path, const QString& pair)
{
    return QStringLiteral("The Zaro metadata file at path `%1' has an incorrect metadata "
                          "key/type/value pair: %2")
        .arg(path, pair);
}

} // namespace

TEST_F(KeyedDataImporter, FactoryMakesReferenceCountedInstances)
{
    EXPECT_EQ(s_factory(nullptr, "some other type"), nullptr);
    EXPECT_EQ(s_factory(nullptr, nullptr), nullptr);
    void* instance = s_factory(nullptr, kMetadataImporterTypeID);
    ASSERT_NE(instance, nullptr);
    const MetadataImporterInterface* table =
        *static_cast<const MetadataImporterInterface* const*>(instance);
    EXPECT_EQ(table->ImporterImportData, s_import);

    void* importer = nullptr;
    EXPECT_EQ(table->QueryInterface(instance, kMetadataImporterInterfaceID, &importer),
              kMetadataImporterOK);
    EXPECT_EQ(importer, instance);
    void* unknown = nullptr;
    EXPECT_EQ(table->QueryInterface(instance, kMetadataImporterUnknownInterfaceID, &unknown),
              kMetadataImporterOK);
    void* none = instance;
    EXPECT_EQ(table->QueryInterface(instance, "another interface", &none),
              kMetadataImporterNoInterface);
    EXPECT_EQ(none, nullptr);
    // 1 from the factory, 2 from the queries.
    EXPECT_EQ(table->AddRef(instance), 4u);
    EXPECT_EQ(table->Release(instance), 3u);
    EXPECT_EQ(table->Release(instance), 2u);
    EXPECT_EQ(table->Release(instance), 1u);

    QVariantMap attributes;
    const QString file = writeContainer(withTitle(QStringLiteral("Via table")));
    EXPECT_TRUE(table->ImporterImportData(importer, &attributes, &kZaroType, &file));
    EXPECT_EQ(attributes.value(QLatin1String(kMDItemTitle)), QStringLiteral("Via table"));
    EXPECT_EQ(table->Release(instance), 0u);
}

TEST_F(KeyedDataImporter, OnlyTheThreeContentTypesAreImported)
{
    const QByteArray d = withTitle(QStringLiteral("T"));
    for (const char* type :
         {"kelvaro.metadata.zarpen", "kelvaro.metadata.zaro", "kelvaro.metadata.note"}) {
        SCOPED_TRACE(type);
        QVariantMap attributes;
        EXPECT_TRUE(import(d, &attributes, QLatin1String(type)));
        EXPECT_EQ(attributes.size(), 2);
    }
    for (const QString& type :
         {QStringLiteral("kelvaro.metadata.Zaro"), QStringLiteral("kelvaro.metadata.zaro "),
          QStringLiteral("kelvaro.metadata"), QStringLiteral("public.data"), emptyString}) {
        SCOPED_TRACE(type.toStdString());
        LogCapture log;
        QVariantMap attributes{{QStringLiteral("before"), 1}};
        EXPECT_FALSE(import(d, &attributes, type));
        EXPECT_EQ(attributes, (QVariantMap{{QStringLiteral("before"), 1}}));
        EXPECT_EQ(
            log.lines(),
            QStringList{QStringLiteral("This Zaro mdimporter plugin doesn't support the `%1' UTI!")
                            .arg(type)});
    }
    LogCapture log;
    QVariantMap attributes;
    const QString file = writeContainer(d);
    EXPECT_FALSE(s_import(nullptr, &attributes, nullptr, &file));
    EXPECT_TRUE(log.contains(QStringLiteral("doesn't support the `(null)' UTI!")));
}

TEST_F(KeyedDataImporter, CorruptFilesAreRefused)
{
    QByteArray good;
    addString(good, QStringLiteral("T"), kMetaDataTitleKey);
    addString(good, QStringLiteral("U"), kMetaDataUUIDKey);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"trailing partial entry", good + raw("ZRst"
                                              "\0\0")},
        {"payload cut short", good.left(good.size() - 1)},
        {"unknown tag", good + raw("ZRzz"
                                   "TEXT"
                                   "\0\0\0\0"
                                   "\0\0\0\0")},
        {"huge length", raw("ZRst"
                            "TITL"
                            "\xff\xff\xff\xff"
                            "\0\0\0\0"
                            "T")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeContainer(c.bytes);
        LogCapture log;
        QVariantMap attributes;
        EXPECT_FALSE(s_import(nullptr, &attributes, &kZaroType, &file));
        EXPECT_TRUE(attributes.isEmpty());
        EXPECT_EQ(log.lines(),
                  QStringList{
                      QStringLiteral("The Zaro metadata file at path `%1' is corrupt!").arg(file)});
    }
    for (const QString& file : {path(QStringLiteral("missing.zr2")), path()}) {
        LogCapture log;
        QVariantMap attributes;
        EXPECT_FALSE(s_import(nullptr, &attributes, &kZaroType, &file));
        EXPECT_TRUE(log.contains(QStringLiteral("`%1' is corrupt!").arg(file)));
    }
    LogCapture log;
    QVariantMap attributes;
    EXPECT_FALSE(s_import(nullptr, &attributes, &kZaroType, nullptr));
    EXPECT_TRUE(log.contains(QStringLiteral("`(null)' is corrupt!")));
}

TEST_F(KeyedDataImporter, AFileWithNoneOfTheKeysAnswersNoSilently)
{
    QByteArray d;
    addAsciiString(d, QStringLiteral("DB-UUID"), kMetaDataDatabaseIDKey);
    addString(d, QStringLiteral("elsewhere"), fourCharCode("XTRA"));
    addUnsigned(d, 1, kMetaDataTitleKey); // right key, wrong type
    LogCapture log;
    QVariantMap attributes;
    EXPECT_FALSE(import(d, &attributes));
    EXPECT_TRUE(attributes.isEmpty());
    EXPECT_EQ(log.count(), 0);
}

TEST_F(KeyedDataImporter, TitleSetsTitleAndDisplayName)
{
    QVariantMap attributes;
    EXPECT_TRUE(import(withTitle(QStringLiteral("Meeting notes")), &attributes));
    EXPECT_EQ(attributes,
              (QVariantMap{{QLatin1String(kMDItemTitle), QStringLiteral("Meeting notes")},
                           {QLatin1String(kMDItemDisplayName), QStringLiteral("Meeting notes")}}));
}

TEST_F(KeyedDataImporter, AliasesSplitAtSemicolonsWithoutTrimming)
{
    QByteArray d;
    addString(d, QStringLiteral("a;b; c"), kMetaDataAliasesKey);
    EXPECT_EQ(attributesOf(d).value(QLatin1String(kRecordAliasesAttribute)),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" c")}));
}

TEST_F(KeyedDataImporter, URLIsImportedAsItsTextWhenItParses)
{
    const struct {
        const char* text;
        bool set;
    } cases[] = {
        {"http://x/y", true},
        {"HTTP://Example.COM/A%7e", true}, // kept as stored
        {"a b", false},
        {"http://x/%zz", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QByteArray d;
        addString(d, QLatin1String(c.text), kMetaDataURLKey);
        addString(d, QStringLiteral("comment"), kMetaDataCommentKey);
        const QVariantMap attributes = attributesOf(d);
        if (c.set) {
            EXPECT_EQ(attributes.value(QLatin1String(kMDItemWhereFroms)),
                      QStringList{QLatin1String(c.text)});
        } else {
            EXPECT_FALSE(attributes.contains(QLatin1String(kMDItemWhereFroms)));
        }
        EXPECT_EQ(attributes.value(QLatin1String(kMDItemComment)), QStringLiteral("comment"));
    }
}

TEST_F(KeyedDataImporter, ValuesThatCannotBeFormedAreSkipped)
{
    QByteArray d = raw("ZRst"
                       "COMM"
                       "\0\0\0\2"
                       "\0\0\0\0"
                       "\xc3\x28"); // not UTF-8
    addTimeIntervalSinceReferenceDate(d, std::numeric_limits<double>::quiet_NaN(),
                                      kMetaDataCreationKey);
    addString(d, QStringLiteral("Kind"), kMetaDataKindKey);
    LogCapture log;
    const QVariantMap attributes = attributesOf(d);
    EXPECT_EQ(attributes,
              (QVariantMap{{QLatin1String(kRecordKindAttribute), QStringLiteral("Kind")}}));
    EXPECT_EQ(log.count(), 0);
}

TEST_F(KeyedDataImporter, MetadataPairsAreTyped)
{
    const QDateTime reference = platform::referenceDate();
    const struct {
        const char* pair;
        QVariant value; // invalid: nothing set
    } cases[] = {
        {"n:@x,\ny", QStringList{QStringLiteral("x"), QStringLiteral("y")}},
        {"n:@x, y,z", QStringList{QStringLiteral("x, y,z")}},
        {"n:#3", QVariant(qlonglong(3))},
        {"n:#  42abc", QVariant(qlonglong(42))},
        {"n:#+7", QVariant(qlonglong(7))}, // "+" is no punctuation
        {"n:#", QVariant(qlonglong(0))},
        {"n:#99999999999999999999", QVariant(std::numeric_limits<qlonglong>::max())},
        {"n:#3.5", QVariant(3.5f)},
        {"n:#-2", QVariant(-2.0f)}, // "-" is
        {"n:#1,5", QVariant(1.0f)},
        {"n:#-1.5e2x", QVariant(-150.0f)},
        {"n:#.", QVariant(0.0f)},
        {"n: hello", QStringLiteral("hello")},
        {"n: ", emptyString},
        {"n:xyz", QStringLiteral("yz")}, // any other type character: the text behind it
        {"n::b", QStringLiteral("b")},
        {"n:%2001-01-01 00:00:00 +0000", reference},
        {"n:%2001-01-01 02:30:00 +0230", reference},
        {"n:%2000-12-31 19:00:00 -0500", reference},
        {"n:%2001-01-01 00:00:00", QVariant()},
        {"n:%2001-02-30 00:00:00 +0000", QVariant()},
        {"n:%yesterday", QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QByteArray(c.pair).replace('\n', "\\n").toStdString());
        LogCapture log;
        const QVariantMap attributes = attributesOf(withPairs({QString::fromUtf8(c.pair)}));
        EXPECT_EQ(log.count(), 0);
        if (!c.value.isValid()) {
            EXPECT_TRUE(attributes.isEmpty());
            continue;
        }
        ASSERT_TRUE(attributes.contains(QStringLiteral("n")));
        const QVariant got = attributes.value(QStringLiteral("n"));
        EXPECT_EQ(got.typeId(), c.value.typeId()) << got.typeName();
        EXPECT_EQ(got, c.value);
    }
}

TEST_F(KeyedDataImporter, MalformedPairsAreReportedAndSkipped)
{
    const QStringList pairs = {QStringLiteral("nocolon"), QStringLiteral("a: one"),
                               QStringLiteral("trailing:"), QStringLiteral(": no name"),
                               QStringLiteral("b:#2")};
    const QString file = writeContainer(withPairs(pairs));
    LogCapture log;
    QVariantMap attributes;
    EXPECT_TRUE(s_import(nullptr, &attributes, &kZaroType, &file));
    EXPECT_EQ(attributes, (QVariantMap{{QStringLiteral("a"), QStringLiteral("one")},
                                       {QStringLiteral("b"), qlonglong(2)}}));
    EXPECT_EQ(log.lines(), (QStringList{pairMessage(file, QStringLiteral("nocolon")),
                                        pairMessage(file, QStringLiteral("trailing:")),
                                        pairMessage(file, QStringLiteral(": no name"))}));
}

TEST_F(KeyedDataImporter, PairsOverrideTheStandardAttributesAndTextOverridesThePairs)
{
    QByteArray d;
    addString(d, QStringLiteral("From TITL"), kMetaDataTitleKey);
    addString(d, QStringLiteral("From TEXT"), kMetaDataTextKey);
    addStrings(d,
               {QStringLiteral("kMDItemTitle: From pair"),
                QStringLiteral("kMDItemTextContent: From pair")},
               kMetaDataPairsKey);
    const QVariantMap attributes = attributesOf(d);
    EXPECT_EQ(attributes.value(QLatin1String(kMDItemTitle)), QStringLiteral("From pair"));
    EXPECT_EQ(attributes.value(QLatin1String(kMDItemDisplayName)), QStringLiteral("From TITL"));
    EXPECT_EQ(attributes.value(QLatin1String(kMDItemTextContent)), QStringLiteral("From TEXT"));
}

namespace {

// A record's metadata file, entries in the order the application writes them.
QByteArray recordFile()
{
    QByteArray d;
    addString(d, QStringLiteral("Quarterly r\u00e9port"), kMetaDataTitleKey);
    addString(d, QStringLiteral("Q3;report 3"), kMetaDataAliasesKey);
    addString(d, QStringLiteral("https://intranet.example/q3?x=1"), kMetaDataURLKey);
    addString(d, QStringLiteral("Check figures"), kMetaDataCommentKey);
    addAsciiString(d, QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), kMetaDataUUIDKey);
    addString(d, QStringLiteral("PDF+Text"), kMetaDataKindKey);
    addTimeIntervalSinceReferenceDate(d, 256260690.0, kMetaDataCreationKey);
    addTimeIntervalSinceReferenceDate(d, 256260700.5, kMetaDataModificationKey);
    addString(d, QStringLiteral("revenue grew by four percent"), kMetaDataTextKey);
    addStrings(d, {QStringLiteral("kMDItemAuthors: Ann"), QStringLiteral("Pages:#12")},
               kMetaDataPairsKey);
    addString(d, QStringLiteral("Work"), kMetaDataDatabaseNameKey);
    addAsciiString(d, QStringLiteral("DB-0001"), kMetaDataDatabaseIDKey);
    return d;
}

} // namespace

TEST_F(KeyedDataImporter, ARecordFileImportsEveryAttribute)
{
    const QString uuid = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const QString file =
        zarotest::writeFile(metaDataFilePath(defaultMetaDataFolder(), uuid), recordFile());
    ASSERT_TRUE(
        file.endsWith(QStringLiteral("/Metadata/Zaro 2/f/") + uuid + QStringLiteral(".zr2")));
    QVariantMap attributes;
    const QString type = QStringLiteral("kelvaro.metadata.note");
    ASSERT_TRUE(s_import(nullptr, &attributes, &type, &file));
    const QVariantMap expected = {
        {QLatin1String(kMDItemTitle), QStringLiteral("Quarterly r\u00e9port")},
        {QLatin1String(kMDItemDisplayName), QStringLiteral("Quarterly r\u00e9port")},
        {QLatin1String(kMDItemWhereFroms),
         QStringList{QStringLiteral("https://intranet.example/q3?x=1")}},
        {QLatin1String(kMDItemComment), QStringLiteral("Check figures")},
        {QLatin1String(kRecordAliasesAttribute),
         QStringList{QStringLiteral("Q3"), QStringLiteral("report 3")}},
        {QLatin1String(kMDItemContentCreationDate),
         QDateTime::fromSecsSinceEpoch(1234567890, Qt::UTC)},
        {QLatin1String(kMDItemContentModificationDate),
         QDateTime::fromMSecsSinceEpoch(1234567900500, Qt::UTC)},
        {QLatin1String(kRecordKindAttribute), QStringLiteral("PDF+Text")},
        {QLatin1String(kDatabaseNameAttribute), QStringLiteral("Work")},
        {QLatin1String(kMDItemIdentifier), uuid},
        {QLatin1String(kMDItemTextContent), QStringLiteral("revenue grew by four percent")},
        {QStringLiteral("kMDItemAuthors"), QStringLiteral("Ann")},
        {QStringLiteral("Pages"), QVariant(qlonglong(12))},
    };
    EXPECT_EQ(attributes, expected); // DBID is not imported
}

TEST_F(KeyedDataImporter, CommandLineToolPrintsTheAttributesAsJson)
{
    const QString file = writeContainer(recordFile());
    QProcess tool;
    tool.start(QStringLiteral(ZARO_TEST_MDIMPORT_TOOL), {file});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    EXPECT_EQ(json.size(), 13);
    EXPECT_EQ(json.value(QLatin1String(kMDItemTitle)).toString(),
              QStringLiteral("Quarterly r\u00e9port"));
    EXPECT_EQ(json.value(QLatin1String(kMDItemContentCreationDate)).toString(),
              QStringLiteral("2009-02-13T23:31:30.000Z"));
    EXPECT_EQ(json.value(QStringLiteral("Pages")).toInteger(), 12);
    EXPECT_EQ(json.value(QLatin1String(kRecordAliasesAttribute)).toArray().size(), 2);

    QProcess refused;
    refused.start(QStringLiteral(ZARO_TEST_MDIMPORT_TOOL),
                  {QStringLiteral("--type"), QStringLiteral("kelvaro.metadata.Zaro"), file});
    ASSERT_TRUE(refused.waitForFinished(30000));
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(refused.readAllStandardError().contains(
        "This Zaro mdimporter plugin doesn't support the `kelvaro.metadata.Zaro' UTI!"));
    EXPECT_EQ(QJsonDocument::fromJson(refused.readAllStandardOutput()).object().size(), 0);

    QProcess noModule;
    noModule.start(QStringLiteral(ZARO_TEST_MDIMPORT_TOOL),
                   {QStringLiteral("--importer"), path(QStringLiteral("none.so")), file});
    ASSERT_TRUE(noModule.waitForFinished(30000));
    EXPECT_EQ(noModule.exitCode(), 2);
}

TEST_F(KeyedDataImporter, FilesThatNeverEndBlockOrAreHugeAreRefusedAtOnce)
{
    const QString fifo = path(QStringLiteral("fifo.zr2"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = path(QStringLiteral("zero.zr2"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    // A file with a hole: as large as it says, without the disk space.
    const QString huge = path(QStringLiteral("huge.zr2"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(kMaxMetadataFileSize + 1));
    }
    struct Case {
        const char* name;
        QString file;
        const char* reason;
    } cases[] = {
        {"a FIFO no one writes", fifo, "not a regular file"},
        {"a link to a device", device, "not a regular file"},
        {"a file larger than any record's", huge, "is larger than"},
    };
    // Through the tool, so that a read that never ends shows as a time-out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess tool;
        tool.start(QStringLiteral(ZARO_TEST_MDIMPORT_TOOL), {c.file});
        ASSERT_TRUE(tool.waitForStarted());
        const bool finished = tool.waitForFinished(15000);
        if (!finished) tool.kill();
        ASSERT_TRUE(finished);
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), 1);
        EXPECT_TRUE(tool.readAllStandardError().contains(c.reason));
    }
}

TEST_F(KeyedDataImporter, DamagedRecordFilesNeverCrashTheImport)
{
    const QByteArray seed = recordFile();
    const QString file = path(QStringLiteral("fuzz.zr2"));
    std::mt19937 random(7);
    for (int round = 0; round < 600; ++round) {
        QByteArray d = seed;
        for (int m = 0; m < 3; ++m) {
            const int at = int(random() % unsigned(d.size()));
            if (random() % 4 == 0)
                d.truncate(at);
            else
                d[at] = char(random());
            if (d.isEmpty()) break;
        }
        zarotest::writeFile(file, d);
        QVariantMap attributes;
        const bool imported = s_import(nullptr, &attributes, &kZaroType, &file);
        EXPECT_EQ(imported, !attributes.isEmpty());
        EXPECT_TRUE(isValid(d) || !imported);
    }
}
