// The calls into plug-ins: conversion, metadata, import notices,
// re-initialisation and de-initialisation.

#include "tests/plugins/PluginTestSupport.h"

#include <QtGui/QTextDocument>

using namespace plugintest;
using testplugins::Convert;
using testplugins::Extension;
using testplugins::MetaData;

namespace {

// Holds the three conversions but none of the support tests, so a converter with this set accepts
// on its record type alone.
constexpr PluginOperations kConvertAll = PluginOperation::ConvertRecordToString |
                                         PluginOperation::ConvertRecordToAttributedString |
                                         PluginOperation::ConvertRecordToHTML;

// --- Choosing a conversion plug-in ---------------------------------------------------------------

struct ConverterSetup {
    // The operations the converter claims to answer. The remaining fields matter only through
    // them: extensions, for instance, counts only when SupportsPathExtension is included.
    PluginOperations answers;
    QList<PluginRecordType> types;
    QStringList extensions;
    // Comes last and has a default, so rows that do not test it can leave it out.
    bool supportsRecord = true;
};

struct ChoiceCase {
    const char* what;
    std::vector<ConverterSetup> converters;
    // 0 asks for a plain string, 1 for an attributed one, 2 for HTML and -1 for any of them. Other
    // numbers match no converter.
    int kind;
    int chosen; // index into converters, -1 for none
};

// Makes GoogleTest print the row's text when a case fails.
void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.what;
}

class ConversionChoiceTest : public PluginHostTest,
                             public ::testing::WithParamInterface<ChoiceCase> {};

// The type of the plain text record each case is run with. A converter listing only kPDF is
// therefore never a candidate.
const PluginRecordType kText = fourCC("ctxt");
const PluginRecordType kPDF = fourCC("pdf ");

// clang-format off
const ChoiceCase kChoiceCases[] = {
    {"a candidate that answers no support test accepts",
     {{PluginOperation::ConvertRecordToString, {kText}, {}}}, 0, 0},
    {"the record type decides the candidates",
     {{PluginOperation::ConvertRecordToString, {kPDF}, {}},
      {PluginOperation::ConvertRecordToString, {kText}, {}}}, 0, 1},
    {"the kind needs its operation",
     {{PluginOperation::ConvertRecordToHTML, {kText}, {}},
      {PluginOperation::ConvertRecordToString, {kText}, {}}}, 0, 1},
    {"HTML from the HTML converter",
     {{PluginOperation::ConvertRecordToString, {kText}, {}},
      {PluginOperation::ConvertRecordToHTML, {kText}, {}}}, 2, 1},
    {"kind -1 takes an attributed-string converter",
     {{PluginOperation::ConvertRecordToHTML, {kText}, {}},
      {PluginOperation::ConvertRecordToAttributedString, {kText}, {}}}, -1, 1},
    {"another kind matches nothing", {{kConvertAll, {kText}, {}}}, 7, -1},
    {"supportsRecord answers alone, even when the extension fits",
     {{PluginOperation::ConvertRecordToString | PluginOperation::SupportsRecord |
           PluginOperation::SupportsPathExtension,
       {kText}, {"txt"}, false},
      {PluginOperation::ConvertRecordToString, {kText}, {}}}, 0, 1},
    {"supportsRecord YES accepts",
     {{PluginOperation::ConvertRecordToString | PluginOperation::SupportsRecord, {kText}, {}, true}},
     0, 0},
    {"a path extension it does not support",
     {{PluginOperation::ConvertRecordToString | PluginOperation::SupportsPathExtension, {kText}, {"rtf"}},
      {PluginOperation::ConvertRecordToString | PluginOperation::SupportsPathExtension, {kText}, {"txt"}}},
     0, 1},
    {"no HFS type on Linux: a type test alone refuses",
     {{PluginOperation::ConvertRecordToString | PluginOperation::SupportsHFSType, {kText}, {}}}, 0, -1},
    {"no candidate at all", {{PluginOperation::ConvertRecordToString, {kPDF}, {}}}, 0, -1},
};
// clang-format on

TEST_P(ConversionChoiceTest, ChoosesTheFirstCandidateThatAccepts)
{
    const ChoiceCase& c = GetParam();
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    KRecord* record = recordWithFile(*kbase, PlainTextType, QStringLiteral("note.txt"));
    std::vector<std::unique_ptr<Convert>> converters;
    // Registered in the order of the row, and the first that accepts wins, so the index in chosen
    // is also the place in the host's list.
    for (const ConverterSetup& setup : c.converters) {
        converters.push_back(
            std::make_unique<Convert>(QStringLiteral("c%1").arg(converters.size())));
        converters.back()->behaviour.answers = setup.answers;
        converters.back()->behaviour.recordTypes = setup.types;
        converters.back()->behaviour.extensions = setup.extensions;
        converters.back()->behaviour.supportsRecord = setup.supportsRecord;
        // Must not be null: a null text counts as no conversion, and the last check would then
        // fail for a converter that was chosen correctly.
        converters.back()->behaviour.text = QStringLiteral("converted");
        host.addPlugin(converters.back().get());
    }
    // Example: in "supportsRecord answers alone" the first converter lists "txt", which fits
    // note.txt, but its supportsRecord says no. That answer settles it, the extension is not
    // considered, and converter 1 is chosen.
    QObject* chosen = host.pluginToConvertRecord(record, c.kind);
    EXPECT_EQ(chosen, c.chosen < 0 ? nullptr : converters[size_t(c.chosen)].get());
    // Choosing, asking and converting must agree, or a menu could offer a conversion that then
    // gives nothing.
    EXPECT_EQ(host.canConvertRecord(record, c.kind), c.chosen >= 0);
    const PluginConversion converted = host.convertRecord(record, c.kind);
    EXPECT_EQ(converted.isValid(), c.chosen >= 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionChoiceTest, ::testing::ValuesIn(kChoiceCases),
                         zarotest::NumberedParamName());

class ConversionTest : public PluginHostTest {};

TEST_F(ConversionTest, RecordsWithoutFileOrContentHaveNoConverter)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    Convert converter(QStringLiteral("any"));
    converter.behaviour.answers = kConvertAll;
    // Two types are accepted, so that the refusals below come from the missing file or content and
    // not from the record type.
    converter.behaviour.recordTypes = {kText, fourCC("ZRgr")};
    converter.behaviour.text = QStringLiteral("converted");

    EXPECT_EQ(host.pluginToConvertRecord(nullptr, 0), nullptr) << "before any plug-in";
    host.addPlugin(&converter);
    KRecord* withFile = recordWithFile(*kbase, PlainTextType, QStringLiteral("a.txt"));
    KRecord* group = makeGroup(*kbase);
    // The group gets the path of a file that exists. It is refused all the same, so an existing
    // path alone is not enough.
    group->setPath(path(QStringLiteral("a.txt")));
    KRecord* withoutPath = makeRecord(*kbase, PlainTextType);
    KRecord* fileGone = recordWithFile(*kbase, PlainTextType, QStringLiteral("gone.txt"));
    // The record keeps its path while the file disappears, so the host has to look at the disk and
    // not only at the path.
    QFile::remove(path(QStringLiteral("gone.txt")));

    // Shows that this converter does accept a proper record; without it the refusals below would
    // prove little.
    EXPECT_EQ(host.pluginToConvertRecord(withFile, 0), &converter);
    EXPECT_EQ(host.pluginToConvertRecord(nullptr, 0), nullptr);
    EXPECT_EQ(host.pluginToConvertRecord(group, 0), nullptr);
    EXPECT_EQ(host.pluginToConvertRecord(withoutPath, 0), nullptr);
    EXPECT_EQ(host.pluginToConvertRecord(fileGone, 0), nullptr);
}

TEST_F(ConversionTest, ConvertsThroughTheOperationOfTheKind)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    KRecord* record = recordWithFile(*kbase, PlainTextType, QStringLiteral("a.txt"));
    Convert converter(QStringLiteral("conv"));
    converter.behaviour.answers = kConvertAll;
    converter.behaviour.recordTypes = {kText};
    converter.behaviour.text = QStringLiteral("Hello");
    host.addPlugin(&converter);
    // The form in which the fake plug-ins record a record argument: its ID, then the ID of its
    // database.
    const QString proxy = QStringLiteral("r%1@%2").arg(record->krecordID()).arg(kbase->kbaseID());

    const PluginConversion plain = host.convertRecord(record, KBase2Plugins::kPlainString);
    EXPECT_EQ(plain.kind, 0);
    EXPECT_EQ(plain.string, QStringLiteral("Hello"));
    const PluginConversion rich = host.convertRecord(record, KBase2Plugins::kAttributedString);
    // The attributed string comes back in document, while the plain and HTML conversions use
    // string. The assertion guards the dereference in the next line.
    ASSERT_TRUE(rich.document);
    EXPECT_EQ(rich.document->toPlainText(), QStringLiteral("Hello"));
    const PluginConversion html = host.convertRecord(record, KBase2Plugins::kHTMLString);
    EXPECT_EQ(html.string, QStringLiteral("<p>Hello</p>"));
    const PluginConversion any = host.convertRecord(record, KBase2Plugins::kAnyString);
    // The result names the kind that was really used and not the -1 that was asked for.
    EXPECT_EQ(any.kind, 0) << "the plain string first";
    // Four conversions give exactly four calls, so no kind is tried through a second operation
    // once the first has answered.
    EXPECT_EQ(takeCalls(QStringLiteral("conv.convert")),
              QStringList({"conv.convertRecordToString(" + proxy + ")",
                           "conv.convertRecordToAttributedString(" + proxy + ")",
                           "conv.convertRecordToHTML(" + proxy + ")",
                           "conv.convertRecordToString(" + proxy + ")"}));

    // The converter is still chosen, since only its text changed. The result is invalid because of
    // the null answer itself.
    converter.behaviour.text = QString();
    EXPECT_FALSE(host.convertRecord(record, 0).isValid()) << "a null answer is nothing";
}

// Caught at the host: the exception would otherwise reach the menu or
// script that asked.
TEST_F(ConversionTest, AConverterThatThrowsAnswersNothingWithALogLine)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    KRecord* record = recordWithFile(*kbase, PlainTextType, QStringLiteral("a.txt"));
    Convert converter(QStringLiteral("conv"));
    converter.behaviour.answers = PluginOperation::ConvertRecordToString;
    converter.behaviour.recordTypes = {kText};
    // Names the methods in which the fake throws a std::runtime_error.
    converter.behaviour.throwIn = {QStringLiteral("convertRecordToString")};
    host.addPlugin(&converter);
    zarotest::LogCapture log;
    EXPECT_FALSE(host.convertRecord(record, 0).isValid());
    // The line holds the call, the class of the plug-in, the type of the exception and its
    // message, so a failing plug-in can be told from the log alone.
    EXPECT_TRUE(log.contains(QStringLiteral(
        "convertRecord:to: (testplugins::Convert):\nstd::runtime_error\nconvertRecordToString "
        "failed")));
}

// An unknown record with words takes the metadata plug-in's text, for
// plain strings only.
TEST_F(ConversionTest, UnknownRecordsFallBackOnTheMetadataTextForPlainStringsOnly)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    KRecord* unknown = recordWithFile(*kbase, UnknownType, QStringLiteral("data.xyz"));
    // The word count is what opens the fallback. The second record gets none and is refused,
    // although the reader would serve its extension just as well.
    unknown->setNumberOfWords(3);
    KRecord* silent = recordWithFile(*kbase, UnknownType, QStringLiteral("empty.xyz"));
    MetaData reader(QStringLiteral("meta"));
    reader.behaviour.extensions = {QStringLiteral("xyz")};
    // The fallback takes its text from this metadata key, so no converter has to be registered at
    // all.
    reader.behaviour.metadata = {
        {QStringLiteral("kMDItemTextContent"), QStringLiteral("three words here")}};
    host.addPlugin(&reader);

    struct Case {
        KRecord* record;
        int kind;
        bool can;
    };
    // Kind -1 is refused too, although for ordinary records it includes the plain string. The
    // fallback is for an explicit 0 only.
    for (const Case& c : {Case{unknown, 0, true}, Case{unknown, -1, false}, Case{unknown, 1, false},
                          Case{unknown, 2, false}, Case{silent, 0, false}}) {
        SCOPED_TRACE(c.kind);
        // The static check and the two host calls must agree on each case.
        EXPECT_EQ(KBase2Plugins::canConvertUnknownRecord(c.record, c.kind), c.can);
        EXPECT_EQ(host.canConvertRecord(c.record, c.kind), c.can);
        EXPECT_EQ(host.convertRecord(c.record, c.kind).isValid(), c.can);
    }
    EXPECT_EQ(host.convertRecord(unknown, 0).string, QStringLiteral("three words here"));
    EXPECT_FALSE(KBase2Plugins::canConvertUnknownRecord(nullptr, 0));
}

// --- Metadata ------------------------------------------------------------------------------------

struct ReaderSetup {
    QStringList extensions;
    // When false the reader does not answer Priority, and the number in the next field is ignored.
    // A reader with {false, 9} counts as 0 and loses to one with priority 1.
    bool answersPriority;
    // Unsigned, and compared so: 0x80000000 is 2147483648 and beats 0x7FFFFFFF. Read as a signed
    // number it would be negative and lose.
    quint32 priority;
};

struct MetaCase {
    const char* what;
    std::vector<ReaderSetup> readers;
    // Index into readers, or -1 when no reader handles the extension.
    int chosen;
};

void PrintTo(const MetaCase& c, std::ostream* os)
{
    *os << c.what;
}

class MetaDataChoiceTest : public PluginHostTest, public ::testing::WithParamInterface<MetaCase> {};

// clang-format off
const MetaCase kMetaCases[] = {
    {"equal priorities: the first", {{{"pdf"}, true, 5}, {{"pdf"}, true, 5}}, 0},
    {"a later higher priority replaces", {{{"pdf"}, true, 5}, {{"pdf"}, true, 6}}, 1},
    {"a later lower priority does not", {{{"pdf"}, true, 6}, {{"pdf"}, true, 5}, {{"pdf"}, false, 9}}, 0},
    {"no priority answered counts as 0", {{{"pdf"}, false, 9}, {{"pdf"}, true, 1}}, 1},
    {"the priority compares unsigned", {{{"pdf"}, true, 0x7FFFFFFF}, {{"pdf"}, true, 0x80000000u}}, 1},
    {"only readers of the extension", {{{"txt"}, true, 9}, {{"pdf"}, true, 0}}, 1},
    {"none for the extension", {{{"txt"}, true, 9}}, -1},
};
// clang-format on

TEST_P(MetaDataChoiceTest, TheFirstOfTheHighestPriorityWins)
{
    const MetaCase& c = GetParam();
    std::vector<std::unique_ptr<MetaData>> readers;
    // The order of the row is the order of registration, which decides between equal priorities.
    // With 5 and 5 the first stays; a later reader replaces it only with a strictly higher number.
    for (const ReaderSetup& setup : c.readers) {
        readers.push_back(std::make_unique<MetaData>(QStringLiteral("m%1").arg(readers.size())));
        readers.back()->behaviour.extensions = setup.extensions;
        readers.back()->behaviour.answers =
            setup.answersPriority ? PluginOperations(PluginOperation::Priority) : PluginOperations();
        readers.back()->behaviour.priority = setup.priority;
        // Each reader answers with its own name, so the metadata itself shows who was asked,
        // independently of the pointer handed back.
        readers.back()->behaviour.metadata = {
            {QStringLiteral("from"), readers.back()->objectName()}};
        host.addPlugin(readers.back().get());
    }
    // A made-up address that is never dereferenced. It is not null, so finding null later proves
    // that the host cleared the pointer and did not just leave it alone.
    QObject* plugin = reinterpret_cast<QObject*>(1);
    // The test creates no such file. The extension pdf is what selects the readers.
    const std::optional<QVariantMap> metadata =
        host.metaDataForFile(QStringLiteral("/x/paper.pdf"), &plugin);
    if (c.chosen < 0) {
        EXPECT_FALSE(metadata);
        EXPECT_EQ(plugin, nullptr);
        return;
    }
    EXPECT_EQ(plugin, readers[size_t(c.chosen)].get());
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->value(QStringLiteral("from")).toString(),
              readers[size_t(c.chosen)]->objectName());
    // Readers that did not qualify were never asked their priority.
    for (size_t i = 0; i < readers.size(); ++i) {
        if (!c.readers[i].extensions.contains(QStringLiteral("pdf"))) {
            EXPECT_FALSE(testplugins::calls().contains(readers[i]->objectName() + ".priority"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MetaDataChoiceTest, ::testing::ValuesIn(kMetaCases),
                         zarotest::NumberedParamName());

class MetaDataTest : public PluginHostTest {};

TEST_F(MetaDataTest, AReaderThatThrowsAnswersNothingWithOneLogLine)
{
    MetaData reader(QStringLiteral("meta"));
    reader.behaviour.extensions = {QStringLiteral("pdf")};
    reader.behaviour.throwIn = {QStringLiteral("metaDataForFile")};
    host.addPlugin(&reader);
    zarotest::LogCapture log;
    QObject* plugin = nullptr;
    EXPECT_FALSE(host.metaDataForFile(QStringLiteral("/x/paper.pdf"), &plugin));
    // The reader is reported even though it failed, so the caller can still tell which one was
    // chosen.
    EXPECT_EQ(plugin, &reader);
    ASSERT_EQ(log.count(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "metaDataForFile:plugin: (KBase2):\nstd::runtime_error\nmetaDataForFile failed")));

    // Something that is no std::exception is caught as well.
    reader.behaviour.throwIn.clear();
    reader.behaviour.throwOther = {QStringLiteral("metaDataForFile")};
    // Starts the count again, so the last check sees the line of the second failure only.
    log.clear();
    // The pointer argument is left out here; callers who do not care about the reader may do so.
    EXPECT_FALSE(host.metaDataForFile(QStringLiteral("/x/paper.pdf")));
    EXPECT_EQ(log.count(), 1);
}

TEST_F(MetaDataTest, NothingWithoutPathOrReaders)
{
    // No reader is registered yet, so a good path alone yields nothing.
    EXPECT_FALSE(host.metaDataForFile(QStringLiteral("/x/paper.pdf")));
    MetaData reader(QStringLiteral("meta"));
    reader.behaviour.extensions = {QStringLiteral("pdf")};
    host.addPlugin(&reader);
    // Starts as a valid pointer, so the null found afterwards shows that the host resets it even
    // when it gives up on the path at once.
    QObject* plugin = &reader;
    EXPECT_FALSE(host.metaDataForFile(QString(), &plugin));
    EXPECT_EQ(plugin, nullptr);
}

TEST_F(MetaDataTest, ImportNoticesReachReadersThatAnswerThem)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    KRecord* record = makeRecord(*kbase, PDFType);
    // None of these plug-ins is added to the host. The notice goes straight to the plug-in that is
    // passed in.
    MetaData listening(QStringLiteral("listening"));
    listening.behaviour.answers = PluginOperation::DidImportRecord;
    MetaData deaf(QStringLiteral("deaf"));
    MetaData failing(QStringLiteral("failing"));
    failing.behaviour.answers = PluginOperation::DidImportRecord;
    failing.behaviour.throwIn = {QStringLiteral("didImportRecord")};
    // A plug-in of another kind. It must be turned away by its type, without an attempt to call
    // it.
    testplugins::Extension notAReader(QStringLiteral("extension"));

    zarotest::LogCapture log;
    EXPECT_TRUE(host.pluginDidImportRecord(&listening, record));
    EXPECT_EQ(takeCalls(), QStringList({QStringLiteral("listening.didImportRecord(r%1@%2)")
                                            .arg(record->krecordID())
                                            .arg(kbase->kbaseID())}));
    // Four refusals: the operation is not answered, there is no record, there is no plug-in, and
    // the plug-in is no reader. All of them are quiet, so the log must be checked before the
    // failing one adds its line.
    EXPECT_FALSE(host.pluginDidImportRecord(&deaf, record));
    EXPECT_FALSE(host.pluginDidImportRecord(&listening, nullptr));
    EXPECT_FALSE(host.pluginDidImportRecord(nullptr, record));
    EXPECT_FALSE(host.pluginDidImportRecord(&notAReader, record));
    EXPECT_EQ(log.count(), 0);
    // An exception counts as not delivered, the same result as a refusal, but it leaves a log
    // line.
    EXPECT_FALSE(host.pluginDidImportRecord(&failing, record));
    EXPECT_TRUE(
        log.contains(QStringLiteral("plugin:didImportRecord: (KBase2):\nstd::runtime_error")));
}

// --- Extension plug-ins
// ---------------------------------------------------------------------------

// Tells the host what the databases tell their services, as the program does.
class ForwardingServices : public dbtest::FakeServices {
public:
    ForwardingServices(zarotest::FakeClock& clock, KBase2Plugins& host)
        : FakeServices(clock), m_host(host)
    {
    }
    // Closes the circle: a database tells its services, and this passes the notice on to the host,
    // which calls each extension. Without it the host would hear nothing from setShared.
    void reinitializePluginsForKBase(KBase2& kbase, int reason) override
    {
        m_host.reinitialize(kbase, reason);
    }

private:
    // Only borrowed. The host belongs to the base fixture and is destroyed after the members of
    // the derived one.
    KBase2Plugins& m_host;
};

// Base for tests with two extensions, the first of which throws when it is reinitialised. Anything
// recorded for the second one therefore shows that the host went on after a failure.
class ExtensionTest : public PluginHostTest {
protected:
    void SetUp() override
    {
        PluginHostTest::SetUp();
        // Comes after the base SetUp, so that the forwarding services are the ones in place when
        // the test opens its databases.
        KBaseServices::setShared(&forwarding);
        // A test that needs other failures assigns a new list, which replaces this one entirely.
        first.behaviour.throwIn = {QStringLiteral("reinitialize")};
        host.addPlugin(&first);
        host.addPlugin(&second);
    }
    ForwardingServices forwarding{clock, host};
    Extension first{QStringLiteral("first")};
    Extension second{QStringLiteral("second")};
};

// Each plug-in on its own: one that throws keeps neither the others nor
// the database from hearing it.
TEST_F(ExtensionTest, EveryExtensionIsToldInListOrderEvenAfterOneThrows)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    zarotest::LogCapture log;
    // Each reason is passed through unchanged, and emptying the calls in every round keeps the
    // rounds apart.
    for (const int reason : {0, 3, 4, 5, 6}) {
        host.reinitialize(*kbase, reason);
        const QString args = QStringLiteral("(%1 db%2)").arg(reason).arg(kbase->kbaseID());
        // The first extension is listed although it throws, because the fake records a call before
        // failing.
        EXPECT_EQ(takeCalls(),
                  QStringList({"first.reinitialize" + args, "second.reinitialize" + args}));
    }
    EXPECT_TRUE(log.contains(
        QStringLiteral("reinitialize:database: "
                       "(testplugins::Extension):\nstd::runtime_error\nreinitialize failed")));
    // The other overload takes the reason first and a pointer that may be null, which is recorded
    // as "-".
    host.reinitialize(2, nullptr);
    EXPECT_EQ(takeCalls(), QStringList({"first.reinitialize(2 -)", "second.reinitialize(2 -)"}));

    // The databases' own notices come through their services.
    kbase->setShared(true);
    const QStringList expected =
        kbase->sharingSupported()
            ? QStringList({QStringLiteral("second.reinitialize(6 db%1)").arg(kbase->kbaseID())})
            : QStringList();
    EXPECT_EQ(takeCalls(QStringLiteral("second.")), expected);
}

TEST_F(ExtensionTest, DeinitializeClosesEveryDatabaseAndTellsEveryExtension)
{
    KBase2* one = openDatabase(QStringLiteral("One.zrBase2"));
    KBase2* two = openDatabase(QStringLiteral("Two.zrBase2"));
    KBase2* three = openDatabase(QStringLiteral("Three.zrBase2"));
    ASSERT_TRUE(one && two && three);
    for (KBase2* kbase : {one, two, three})
        KBase2::addKBase(kbase);
    ASSERT_EQ(KBase2::numberOfKBases(), 3);
    // Read before the call, while the databases are still open, and listed from last to first
    // because that is the order in which they are closed.
    const QList<quint32> ids = {three->kbaseID(), two->kbaseID(), one->kbaseID()};
    bool helpersEnded = false;
    host.setHelperTerminator([&] {
        helpersEnded = true;
        testplugins::calls() << QStringLiteral("helpers");
    });
    // Fails in both methods, so neither closing the databases nor ending the helpers may depend on
    // the first extension.
    first.behaviour.throwIn = {QStringLiteral("reinitialize"), QStringLiteral("deinitialize")};

    host.deinitialize();
    // One notice with reason 2 for each database. Only the second extension is looked at, since it
    // is the one that could be skipped after a failure.
    QStringList expected;
    for (const quint32 id : ids)
        expected << QStringLiteral("second.reinitialize(2 db%1)").arg(id);
    EXPECT_EQ(takeCalls(QStringLiteral("second.reinitialize")), QStringList(expected))
        << "the last opened first";
    EXPECT_EQ(KBase2::numberOfKBases(), 0);
    // The databases are closed but not deleted, so the pointers can still be asked.
    EXPECT_FALSE(one->isValid());
    EXPECT_FALSE(two->isValid());
    EXPECT_FALSE(three->isValid());
    EXPECT_TRUE(helpersEnded);
}

TEST_F(ExtensionTest, DeinitializeCallsEveryExtensionThenEndsTheHelpers)
{
    host.setHelperTerminator([] { testplugins::calls() << QStringLiteral("helpers"); });
    // No database is open here, so no reinitialize call mixes into the list and it can be compared
    // whole.
    first.behaviour.throwIn = {QStringLiteral("deinitialize")};
    host.deinitialize();
    // The helpers end last, after both extensions have been called, even though the first one
    // threw.
    EXPECT_EQ(takeCalls(), QStringList({"first.deinitialize", "second.deinitialize", "helpers"}));
}

// --- Removing files ------------------------------------------------------------------------------

class RemoveFilesTest : public PluginHostTest {};

TEST_F(RemoveFilesTest, RemovesTheNamedFilesThatExistAndLogsEach)
{
    const QString folder = path(QStringLiteral("old"));
    // A plug-in bundle is a folder with content, so removing it has to work recursively and not
    // just for single files.
    zarotest::writeFile(folder + "/a.bundle/Info.json", "{}");
    zarotest::writeFile(folder + "/b.txt", "b");
    zarotest::writeFile(folder + "/keep.txt", "k");
    struct LoggingServices : dbtest::FakeServices {
        using FakeServices::FakeServices;
        QStringList lines;
        void addPathToLog(const QString& p, const QString& info) override
        {
            // Keeps text and path together, so one comparison covers what was removed and in which
            // order.
            lines << info + ": " + p;
        }
    } logging{clock};
    // directoryRemoveFiles is static and has no host to report to; its lines arrive through the
    // shared services, which must be set before the call.
    KBaseServices::setShared(&logging);
    // The list mixes a folder, a missing name, a file and a null name. A null name joined to the
    // folder would mean the folder itself, so it must be passed over; keep.txt surviving shows
    // that it was.
    KBase2Plugins::directoryRemoveFiles(folder,
                                        {QStringLiteral("a.bundle"), QStringLiteral("missing"),
                                         QStringLiteral("b.txt"), QString()});
    EXPECT_FALSE(QFileInfo::exists(folder + "/a.bundle"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/b.txt"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/keep.txt"));
    // Two lines for four names, in the order of the list: what was not there to remove is not
    // logged.
    EXPECT_EQ(logging.lines,
              QStringList({"Removed: " + folder + "/a.bundle", "Removed: " + folder + "/b.txt"}));
}

} // namespace
