// The program's joins around the import: the record model reading PDFs and
// web archives through the helper, and the plug-in host's import-file,
// metadata and conversion plug-ins reached from a real import.

#include "ImportTestSupport.h"

#include "Zaro/gui/ShellServices.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/app/program/ProgramPluginProxies.h"
#include "Zaro/exchange/wiring/ExchangeServices.h"
#include "Zaro/exchange/wiring/HelperServices.h"
#include "Zaro/scripting/plugins/KBase2Plugins.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "frameworks/kernel/Net.h"
#include "platform/WebArchive.h"
#include "tests/helpermedia/MediaFixtures.h"

#include <QtCore/QFile>

#include <stdexcept>

namespace {

using importtest::ImportTest;

// Imports files named "*.zrnote" as plain-text records titled by their first
// line; a file whose text is "throw" makes it throw.
class NoteImporter : public QObject, public ZaroPluginClass, public ZaroImportFilePlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroPluginClass ZaroImportFilePlugin)
public:
    QStringList calls;
    ZRRecordPtr importFile(const QString& path, const QString& title, ZRRecord* group) override
    {
        // A missing group, or one without a record, is written as "nothing". The title comes in
        // with its extension, so the first note gives "idea.zrnote into" and the root group's own
        // title.
        calls << QStringLiteral("%1 into %2").arg(title, group && group->krecord() ? group->krecord()->title()
                                                                                   : QStringLiteral("nothing"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return nullptr;
        const QString text = QString::fromUtf8(file.readAll());
        // Thrown before createRow, so a failed import has put no row in the database that would
        // need removing.
        if (text == QLatin1String("throw")) throw std::runtime_error("unreadable note");
        KRecord* parent = group->krecord();
        KBase2* kbase = KBase2::kbaseOfNode(parent);
        // The row is made from an empty node list and gets its place in the group from addRow,
        // once type and title are set.
        auto* record = dynamic_cast<KRecord*>(kbase->databaseNet()->createRow(QList<kernel::Node*>{}));
        record->setContentType(PlainTextType);
        // Section 0 to 0 is all before the first newline: "First line\nthe rest" gives "First
        // line", and "Again", with no newline, is taken whole. The other lines are not stored.
        record->setTitle(text.section(QLatin1Char('\n'), 0, 0));
        parent->childTable()->addRow(record);
        record->invalidateParentsCachedValues();
        return ZRRecord::recordWithKRecord(record);
    }
    bool supportsHFSType(PluginHFSType) override { return false; }
    bool supportsPathExtension(const QString& extension) override
    {
        // The extension is compared without a dot and without regard to case, so ZRNOTE is claimed
        // too.
        return extension.compare(QLatin1String("zrnote"), Qt::CaseInsensitive) == 0;
    }
};

// Describes "*.xyz9" files and wants to hear of the records made of them.
class BlobDescriber : public QObject, public ZaroPluginClass, public ZaroImportMetaDataPlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroPluginClass ZaroImportMetaDataPlugin)
public:
    QStringList imported;
    PluginOperations answeredOperations() const override { return PluginOperation::DidImportRecord; }
    QVariantMap metaDataForFile(const QString& path) override
    {
        // baseName() stops at the first dot, so one.xyz9 gives "Described one", which the test
        // then expects as the record's title.
        return {{QStringLiteral("kMDItemTitle"), QStringLiteral("Described ") + QFileInfo(path).baseName()},
                {QStringLiteral("kMDItemTextContent"), QStringLiteral("blob words")}};
    }
    bool supportsHFSType(PluginHFSType) override { return false; }
    bool supportsPathExtension(const QString& extension) override { return extension == QLatin1String("xyz9"); }
    void didImportRecord(ZRRecord* record) override
    {
        imported << (record && record->krecord() ? record->krecord()->title() : QStringLiteral("no record"));
    }
};

// Turns unknown records into plain text.
class UnknownConverter : public QObject, public ZaroPluginClass, public ZaroConvertRecordPlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroPluginClass ZaroConvertRecordPlugin)
public:
    // The code comes from outside because the test learns it only from a record it has imported,
    // through scriptTypeCodeOfRecord.
    explicit UnknownConverter(quint32 unknownCode) : m_unknownCode(unknownCode) {}
    PluginOperations answeredOperations() const override { return PluginOperation::ConvertRecordToString; }
    bool supportsRecordType(PluginRecordType type) override { return type == PluginRecordType(m_unknownCode); }
    QString convertRecordToString(ZRRecord* record) override
    {
        return QStringLiteral("converted ") + record->krecord()->title();
    }

private:
    quint32 m_unknownCode;
};

class ImportWiring : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        // Static because the shared plug-in host is given its address and TearDown does not take
        // it back; a local object would be gone as soon as SetUp returns.
        static ProgramPluginProxies proxies;
        KBase2Plugins::shared().setProxies(&proxies);
        // Proxies find their databases in the registry only.
        KBase2::addKBase(kbase);
    }
    void TearDown() override
    {
        // Takes the database out of the registry before the base fixture tears down. Clearing the
        // shared record services lets the next test start without readers, which the checks for
        // empty text depend on.
        KBase2::removeKBase(kbase);
        KRecordServices::setShared(nullptr);
        ImportTest::TearDown();
    }
    // Imports one file into the root group and returns what openFile gave, which is null when a
    // plug-in throws, so callers check it before use.
    KRecord* importOne(const QString& file)
    {
        KBase2Import importer(*kbase);
        KBase2Import::SingleFileOptions options;
        options.path = file;
        options.group = kbase->rootGroup();
        options.kind = importer.shouldOpenFile(file, kImportEveryKind, false);
        // The brain is held for the whole import and flushed on release. The unlock is a plain
        // call after openFile, so a plug-in's throw has to become a null result inside openFile
        // for the unlock to be reached.
        kbase->lockBrain();
        KRecord* record = importer.openFile(options);
        kbase->unlockBrainAndFlush();
        return record;
    }
    // The program's import services, with the test's progress panel kept.
    void useProgramImportServices()
    {
        installExchangeServices();
    }
};

TEST_F(ImportWiring, TheRecordModelReadsPDFsAndWebArchivesThroughTheHelper)
{
    // Two pages with different words, so that finding both shows that reading goes past the first
    // page.
    const QString pdf = writeFixture(QStringLiteral("paper.pdf"),
                                     mediatest::pdfWithPages({QStringLiteral("Findable words"), QStringLiteral("More")}));
    const QString archive = path(QStringLiteral("saved.webarchive"));
    platform::WebArchive page(platform::WebResource(
        "<html><head><title>T</title></head><body><p>Saved words</p></body></html>",
        QStringLiteral("https://example.org/saved"), QStringLiteral("text/html"), QStringLiteral("utf-8")));
    ASSERT_TRUE(page.writeToFile(archive));
    KRecord* paper = importOne(pdf);
    KRecord* web = importOne(archive);
    ASSERT_NE(paper, nullptr);
    ASSERT_NE(web, nullptr);

    // Without the program's services the record model has no reader for them.
    EXPECT_TRUE(paper->plainText().isEmpty());
    EXPECT_TRUE(web->plainText().isEmpty());

    // The same record objects are asked again after this, so the empty answers above must not have
    // been kept as their text.
    installHelperServices();
    KBaseServices::setShared(&shell); // the fixture's shell, not the program's
    EXPECT_TRUE(paper->plainText().contains(QStringLiteral("Findable words")));
    EXPECT_TRUE(paper->plainText().contains(QStringLiteral("More")));
    EXPECT_TRUE(web->plainText().contains(QStringLiteral("Saved words")));
    EXPECT_TRUE(web->source().contains(QStringLiteral("<p>Saved words</p>")));

    // The database core's readers answer the same through the shell's services.
    ShellServices& program = ShellServices::install();
    // Set again after install(), so that the shared services are the fixture's shell; the
    // installed ones are still called directly through the reference.
    KBaseServices::setShared(&shell);
    const KBaseServices::PDFText text = program.openCopyOfPDF(pdf, nullptr, false);
    EXPECT_TRUE(text.text.contains(QStringLiteral("Findable words")));
    EXPECT_EQ(text.pageCount, 2u);
    // Filled through the pointer by the call below, which is given the archive object in memory,
    // not the saved file.
    QString source;
    EXPECT_TRUE(program.searchableTextAndSource(page, &source).contains(QStringLiteral("Saved words")));
    EXPECT_TRUE(source.contains(QStringLiteral("<p>Saved words</p>")));

    // Missing files give nothing, not a hang or a crash.
    const QString gone = path(QStringLiteral("gone.pdf"));
    EXPECT_TRUE(KRecordServices::shared()->openCopyOfPDF(gone).isEmpty());
    EXPECT_TRUE(KRecordServices::shared()->searchableTextOfWebArchive(gone).isEmpty());
    EXPECT_TRUE(KRecordServices::shared()->openCopyOfPDF(QString()).isEmpty());
}

TEST_F(ImportWiring, ImportFilePluginsOfTheHostImportTheFilesTheyClaim)
{
    // The host keeps plug-ins for the life of the process.
    NoteImporter& importer = *new NoteImporter;
    KBase2Plugins::shared().addPlugin(&importer);
    useProgramImportServices();

    const QString note = writeFixture(QStringLiteral("idea.zrnote"), "First line\nthe rest");
    KRecord* record = importOne(note);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->title(), QStringLiteral("First line"));
    EXPECT_EQ(importer.calls, QStringList{QStringLiteral("idea.zrnote into %1").arg(kbase->rootGroup()->title())});
    EXPECT_EQ(child(kbase->rootGroup(), QStringLiteral("First line")), record);

    // A plug-in that throws leaves no record and the brain unlocked; the
    // next import goes on.
    const QString bad = writeFixture(QStringLiteral("bad.zrnote"), "throw");
    EXPECT_EQ(importOne(bad), nullptr);
    const QString again = writeFixture(QStringLiteral("again.zrnote"), "Again");
    KRecord* next = importOne(again);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->title(), QStringLiteral("Again"));

    // Other files are not offered to it.
    EXPECT_NE(importOne(writeFixture(QStringLiteral("plain.txt"), "text")), nullptr);
    // Three calls: idea, bad and again. The throwing one counts because importFile notes the call
    // before it reads the file; plain.txt adds none.
    EXPECT_EQ(importer.calls.size(), 3);
}

TEST_F(ImportWiring, MetadataPluginsDescribeFilesAndHearOfTheirRecords)
{
    BlobDescriber& describer = *new BlobDescriber;
    KBase2Plugins::shared().addPlugin(&describer);
    useProgramImportServices();
    ZaroPreferences& preferences = ZaroPreferences::standardPreferences();
    // The preferences are shared by the process, so the old mode is kept here and put back on the
    // last line.
    const int mode = preferences.filenameMode();
    preferences.setFilenameMode(2); // titles from the metadata

    KRecord* record = importOne(writeFixture(QStringLiteral("one.xyz9"), QByteArray("\x01\x02", 2)));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->title(), QStringLiteral("Described one"));
    // One entry, already with the metadata title: the plug-in hears of the record once, and after
    // its title is set.
    EXPECT_EQ(describer.imported, QStringList{QStringLiteral("Described one")});

    // A file no plug-in describes goes to the helper's readers and no plug-in hears of it.
    KRecord* other = importOne(writeFixture(QStringLiteral("two.qqq7"), QByteArray("\x03\x04", 2)));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(describer.imported.size(), 1);
    preferences.setFilenameMode(mode);
}

TEST_F(ImportWiring, ConversionPluginsGiveUnknownRecordsTheirText)
{
    KRecord* unknown = importOne(writeFixture(QStringLiteral("blob.qqq7"), QByteArray("\x01\x02", 2)));
    ASSERT_NE(unknown, nullptr);
    // The rest makes sense only for a record of unknown type, since the converter is built for
    // this record's code.
    ASSERT_EQ(unknown->contentType(), unsigned(UnknownType));
    // Registering the converter is not enough: the text stays empty until installHelperServices()
    // has run.
    KBase2Plugins::shared().addPlugin(new UnknownConverter(::scriptTypeCodeOfRecord(unknown)));
    EXPECT_TRUE(unknown->plainText().isEmpty());

    installHelperServices();
    KBaseServices::setShared(&shell);
    EXPECT_EQ(unknown->plainText(), QStringLiteral("converted blob.qqq7"));
    EXPECT_TRUE(KRecordServices::shared()->canConvertRecord(*unknown, 0));
    KRecord* text = importOne(writeFixture(QStringLiteral("note.txt"), "words"));
    ASSERT_NE(text, nullptr);
    // The converter is still registered, but its supportsRecordType() accepts only the unknown
    // record's code, so a text record is turned down.
    EXPECT_FALSE(KRecordServices::shared()->canConvertRecord(*text, 0));
}

} // namespace

#include "ImportWiringTest.moc"
