/*
 * Checks which importer bundle is chosen for a file and which attributes come back from it. The
 * tests lay out bundles in a scratch directory, build a MetaDataImporter over those folders, write
 * a file whose content type a bundle claims, and ask for its attributes. Bundles must be on disk
 * before the importer is built, and after a change on disk a new importer object is made. The fake
 * importers report the path of their own module, so a test can tell which bundle answered. Near
 * the end the program's real importer bundle and the mapping from MIME types to content types are
 * tried as well.
 */
#include "ZaroHelper/imexport/MetaDataImporter.h"
#include "ZaroHelper/imexport/ContentTypes.h"
#include "ZaroHelper/imexport/ZaroHelper.h"
#include "keyeddata/KeyedData.h"
#include "keyeddata/MetaDataFile.h"
#include "keyeddata/importer/MetadataImporter.h"
#include "tests/helper/HelperTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFileInfo>

#include <sys/stat.h>

using helpertest::fakeImporterInfo;
using helpertest::makeImporterBundle;
using zarotest::LogCapture;

namespace {

// Keeps all search locations below the scratch directory, so bundles installed on the computer
// that runs the tests cannot change a result.
class MetaDataImporterTest : public zarotest::ScratchDirTest {
protected:
    // Only names the paths. A test that puts bundles in the user folder alone leaves the other
    // locations without any. Applications is a list of folders, the others are single ones.
    MetaDataImporter::Folders folders() const
    {
        MetaDataImporter::Folders f;
        f.user = path(QStringLiteral("user"));
        f.machine = path(QStringLiteral("machine"));
        f.system = path(QStringLiteral("system"));
        f.applications = {path(QStringLiteral("apps"))};
        f.program = path(QStringLiteral("program"));
        return f;
    }
    // Finds which bundle answered: the fake importer stores its module's path under "module", and
    // the module lies directly in the bundle folder, so the directory of that path equals what
    // makeImporterBundle returned.
    QString module(const QVariantMap& attributes) const
    {
        return QFileInfo(attributes.value(QStringLiteral("module")).toString()).absolutePath();
    }
};

} // namespace

// All five bundles claim the same type, so the answer depends on the search order alone. The
// bundle that won is deleted before each new round, and the next location in the order must then
// answer.
TEST_F(MetaDataImporterTest, UsersImporterWinsOverMachineSystemAndApplications)
{
    const QStringList types{QStringLiteral("public.plain-text")};
    // This bundle lies several levels below the applications folder, so the search has to descend
    // from there. The other four sit directly in their folders.
    const QString app = makeImporterBundle(path(QStringLiteral("apps/Editor/lib/Spotlight")),
                                           QStringLiteral("App"), fakeImporterInfo(types));
    const QString program =
        makeImporterBundle(folders().program, QStringLiteral("Text"), fakeImporterInfo(types));
    const QString system =
        makeImporterBundle(folders().system, QStringLiteral("Text"), fakeImporterInfo(types));
    const QString machine =
        makeImporterBundle(folders().machine, QStringLiteral("Text"), fakeImporterInfo(types));
    const QString user =
        makeImporterBundle(folders().user, QStringLiteral("Text"), fakeImporterInfo(types));
    const QString file = writeFixture(QStringLiteral("note.txt"), "hello");

    MetaDataImporter importer(folders());
    // All five are listed although four share the name Text and all claim one type. Listing drops
    // no duplicates, and the comparison fixes the order as well.
    EXPECT_EQ(importer.importerPaths(), (QStringList{user, machine, system, program, app}));
    const auto attributes = importer.metaDataOfFileAtPath(file);
    ASSERT_TRUE(attributes.has_value());
    EXPECT_EQ(module(*attributes), user);
    EXPECT_EQ(attributes->value(QStringLiteral("path")).toString(), file);
    EXPECT_EQ(attributes->value(QLatin1String(kMDItemTextContentAttribute)).toString(), "hello");

    // Without the user's, the machine's comes next, then the system's.
    QDir(user).removeRecursively();
    // Built anew after the deletion, so that nothing the first importer may have kept of the
    // deleted bundle takes part in this answer.
    MetaDataImporter second(folders());
    EXPECT_EQ(module(*second.metaDataOfFileAtPath(file)), machine);
    QDir(machine).removeRecursively();
    MetaDataImporter third(folders());
    EXPECT_EQ(module(*third.metaDataOfFileAtPath(file)), system);
    // Then the program's own, then those of applications.
    QDir(system).removeRecursively();
    MetaDataImporter fourth(folders());
    EXPECT_EQ(module(*fourth.metaDataOfFileAtPath(file)), program);
    QDir(program).removeRecursively();
    MetaDataImporter fifth(folders());
    EXPECT_EQ(module(*fifth.metaDataOfFileAtPath(file)), app);
}

// Two bundles in one folder claim the same type, one of them marked for dynamic registration. That
// one must be missing from the list itself, not merely lose to the other.
TEST_F(MetaDataImporterTest, DynamicallyRegisteredImportersAreNeverUsed)
{
    const QStringList types{QStringLiteral("public.plain-text")};
    // The flag comes as a boolean and as the string YES, and both forms have to count as set.
    for (const QVariant& flag : {QVariant(true), QVariant(QStringLiteral("YES"))}) {
        SCOPED_TRACE(flag.toString().toStdString());
        // Clears the bundles of the previous round, so each round starts from an empty user
        // folder.
        QDir(path(QStringLiteral("user"))).removeRecursively();
        QVariantMap info = fakeImporterInfo(types);
        info.insert(QStringLiteral("CFPlugInDynamicRegistration"), flag);
        makeImporterBundle(folders().user, QStringLiteral("Dynamic"), info);
        const QString fallback =
            makeImporterBundle(folders().user, QStringLiteral("Static"), fakeImporterInfo(types));
        MetaDataImporter importer(folders());
        EXPECT_EQ(importer.importerPaths(), QStringList{fallback});
        const auto attributes =
            importer.metaDataOfFileAtPath(writeFixture(QStringLiteral("a.txt"), "x"));
        ASSERT_TRUE(attributes.has_value());
        EXPECT_EQ(module(*attributes), fallback);
    }
}

TEST_F(MetaDataImporterTest, ContentTypesMatchInLowerCaseAndTheDynamicHelpTypeIsMapped)
{
    // The bundle declares the dynamic identifier, but its list of types must already show the
    // mapped name, which is also the name the lookup of the chm file uses.
    makeImporterBundle(folders().user, QStringLiteral("Help"),
                       fakeImporterInfo({QStringLiteral("dyn.ah62d4rv4ge80g4dr")}));
    // Declared in mixed case on purpose of the comparison: Public.Plain-TEXT has to match a file
    // of type public.plain-text.
    makeImporterBundle(folders().user, QStringLiteral("Upper"),
                       fakeImporterInfo({QStringLiteral("Public.Plain-TEXT")}));
    MetaDataImporter importer(folders());
    EXPECT_EQ(importer.contentTypesForImporter(path(QStringLiteral("user/Help.mdimporter"))),
              QStringList{QStringLiteral("com.microsoft.chm-archive")});

    // A compiled help file: a file type the MIME database knows by its signature.
    const QString chm = writeFixture(QStringLiteral("manual.chm"),
                                     QByteArray("ITSF\x03\0\0\0`\0\0\0", 12) + QByteArray(100, 0));
    // The fixture has 112 bytes: a 12-byte head, whose length is passed because it contains zero
    // bytes, and 100 zeros. Were its type not recognised, the lookup below would fail for a reason
    // unrelated to the mapping, so the test stops here first.
    ASSERT_EQ(imexport::contentTypeOfFile(chm), QStringLiteral("com.microsoft.chm-archive"));
    const auto help = importer.metaDataOfFileAtPath(chm);
    ASSERT_TRUE(help.has_value());
    EXPECT_EQ(module(*help), path(QStringLiteral("user/Help.mdimporter")));
    EXPECT_EQ(help->value(QStringLiteral("contentType")).toString(), "com.microsoft.chm-archive");

    const auto text = importer.metaDataOfFileAtPath(writeFixture(QStringLiteral("b.txt"), "x"));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(module(*text), path(QStringLiteral("user/Upper.mdimporter")));
    // The importer is handed the type in lower case.
    EXPECT_EQ(text->value(QStringLiteral("contentType")).toString(), "public.plain-text");
}

// Goes through the ways a lookup ends without an answer, from a null path to a bundle that claims
// the type but yields no importer. One importer object serves all cases, so an earlier failure
// must not disturb a later one.
TEST_F(MetaDataImporterTest, NilWhenNoImporterAnswers)
{
    makeImporterBundle(folders().user, QStringLiteral("Text"),
                       fakeImporterInfo({QStringLiteral("public.plain-text")}));
    // Still claims public.html, but without the CFPlugInTypes entry the bundle cannot give an
    // importer.
    QVariantMap noFactory = fakeImporterInfo({QStringLiteral("public.html")});
    noFactory.remove(QStringLiteral("CFPlugInTypes"));
    makeImporterBundle(folders().user, QStringLiteral("NoFactory"), noFactory);
    makeImporterBundle(folders().user, QStringLiteral("NoInterface"),
                       fakeImporterInfo({QStringLiteral("public.xml")},
                                        QStringLiteral("FakeImporterFactoryWithoutInterface")));
    QVariantMap noModule = fakeImporterInfo({QStringLiteral("public.rtf")});
    // The executable's name leads out of the bundle through "..". It counts as naming no module,
    // as the log line checked at the end shows.
    noModule.insert(QStringLiteral("CFBundleExecutable"), QStringLiteral("../escape.so"));
    makeImporterBundle(folders().user, QStringLiteral("NoModule"), noModule, QString());
    MetaDataImporter importer(folders());

    LogCapture log;
    // The contents fit the extensions, so the lookups get as far as the bundles. Of the written
    // files, p.png alone has a type that no bundle claims.
    struct Case {
        const char* name;
        QString path;
    } cases[] = {
        {"nil path", QString()},
        {"missing file", path(QStringLiteral("missing.txt"))},
        {"folder", path(QStringLiteral("user"))},
        {"unclaimed type", writeFixture(QStringLiteral("p.png"), "\x89PNG\r\n\x1a\n")},
        {"no factory", writeFixture(QStringLiteral("p.html"), "<html><body>x</body></html>")},
        {"no interface", writeFixture(QStringLiteral("p.xml"), "<?xml version=\"1.0\"?><a/>")},
        {"module outside the bundle", writeFixture(QStringLiteral("p.rtf"), "{\\rtf1 x}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(importer.metaDataOfFileAtPath(c.path).has_value());
    }
    // An empty result could have several causes. This message ties the rtf case to the rejected
    // module name.
    EXPECT_TRUE(log.contains(QStringLiteral("NoModule.mdimporter names no module")));
}

// The word "throw" in the file makes the fake importer fail after it has stored the text. The
// failure is logged, and the attributes stored until then are returned instead of an empty result.
TEST_F(MetaDataImporterTest, ImporterThatFailsKeepsWhatItStored)
{
    makeImporterBundle(folders().user, QStringLiteral("Text"),
                       fakeImporterInfo({QStringLiteral("public.plain-text")}));
    MetaDataImporter importer(folders());
    LogCapture log;
    const auto attributes =
        importer.metaDataOfFileAtPath(writeFixture(QStringLiteral("t.txt"), "throw"));
    ASSERT_TRUE(attributes.has_value());
    EXPECT_EQ(attributes->value(QLatin1String(kMDItemTextContentAttribute)).toString(), "throw");
    EXPECT_TRUE(log.contains(QStringLiteral("the fake importer failed")));
}

TEST_F(MetaDataImporterTest, TextContentIsTheImportersStringOrNull)
{
    makeImporterBundle(folders().user, QStringLiteral("Text"),
                       fakeImporterInfo({QStringLiteral("public.plain-text")}));
    MetaDataImporter importer(folders());
    EXPECT_EQ(importer.textContentOfFileAtPath(writeFixture(QStringLiteral("a.txt"), "words")),
              "words");
    // isNull is stricter than isEmpty: an empty string that is not null would not pass. Here the
    // importer is asked about an existing file and gives no text, while c.png below is never
    // written. Both must end in a null string.
    EXPECT_TRUE(
        importer.textContentOfFileAtPath(writeFixture(QStringLiteral("b.txt"), "notext")).isNull());
    EXPECT_TRUE(importer.textContentOfFileAtPath(path(QStringLiteral("c.png"))).isNull());
}

// Permissions matter at two stages: those of the bundle folder when bundles are listed, those of
// the module file when it is to be loaded.
TEST_F(MetaDataImporterTest, CodeOthersMayChangeIsNotLoaded)
{
    const QStringList types{QStringLiteral("public.plain-text")};
    // Mode 0777 on the bundle folder lets group and others replace what is in it, whatever the
    // mode of the module file.
    const QString open =
        makeImporterBundle(folders().user, QStringLiteral("Open"), fakeImporterInfo(types));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    // For this bundle the folder keeps its mode. Only the module file changes, to 0757, which
    // gives others the right to write but not the group.
    const QString openModule = makeImporterBundle(folders().machine, QStringLiteral("OpenModule"),
                                                  fakeImporterInfo(types));
    ::chmod(QFile::encodeName(openModule + QStringLiteral("/FakeImporter.so")).constData(), 0757);
    const QString safe =
        makeImporterBundle(folders().system, QStringLiteral("Safe"), fakeImporterInfo(types));

    // Capturing starts before the importer is built, so a warning raised while the folders are
    // searched is caught too.
    LogCapture log;
    MetaDataImporter importer(folders());
    EXPECT_FALSE(importer.importerPaths().contains(open));
    EXPECT_TRUE(log.contains(QStringLiteral("may be changed by other users")));
    // The bundle with the open module is listed but cannot be loaded: only one
    // importer is tried per file, so the answer is nil.
    const QString file = writeFixture(QStringLiteral("a.txt"), "x");
    EXPECT_FALSE(importer.metaDataOfFileAtPath(file).has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("OpenModule.mdimporter cannot be loaded")));
    // With OpenModule gone the search reaches the system folder. Open is still in the user folder
    // and still does not count.
    QDir(openModule).removeRecursively();
    MetaDataImporter other(folders());
    EXPECT_EQ(module(*other.metaDataOfFileAtPath(file)), safe);
}

// Asks ZaroHelper instead of the importer, since it is the helper's result that must be free of
// null values.
TEST_F(MetaDataImporterTest, HelperLeavesOutNullValues)
{
    makeImporterBundle(folders().user, QStringLiteral("Text"),
                       fakeImporterInfo({QStringLiteral("public.plain-text")}));
    ZaroHelper root(folders());
    const auto attributes = root.metaDataForFile(writeFixture(QStringLiteral("n.txt"), "null"));
    ASSERT_TRUE(attributes.has_value());
    // contains is needed here: for a missing key value() gives an invalid QVariant, and isNull is
    // true for that as well as for a stored null.
    EXPECT_FALSE(attributes->contains(QStringLiteral("nullValue")));
    EXPECT_FALSE(attributes->contains(QStringLiteral("nullptrValue")));
    EXPECT_EQ(attributes->value(QLatin1String(kMDItemTextContentAttribute)).toString(), "null");
    EXPECT_TRUE(attributes->contains(QStringLiteral("module")));
    EXPECT_FALSE(root.metaDataForFile(path(QStringLiteral("none.png"))).has_value());
}

TEST_F(MetaDataImporterTest, ProgramsOwnMetadataImporterRunsEndToEnd)
{
    // The bundle as the build makes it, in the program's own folder.
    const QString bundle = QStringLiteral(ZARO_TEST_IMPORTER_BUNDLE);
    MetaDataImporter::Folders own = folders();
    // The search looks into folders that hold bundles, so this is the bundle's parent. The other
    // locations stay without bundles, and the list below holds this one alone.
    own.program = QFileInfo(bundle).absolutePath();
    QByteArray record;
    // Each call adds one keyed string to the same record. The importer has to read title and text
    // back as separate attributes.
    keyeddata::addString(record, QStringLiteral("A Title"), keyeddata::kMetaDataTitleKey);
    keyeddata::addString(record, QStringLiteral("The record's text"), keyeddata::kMetaDataTextKey);
    const QString file = writeFixture(QStringLiteral("0A1B.zr2"), record);

    MetaDataImporter importer(own);
    EXPECT_EQ(importer.importerPaths(), QStringList{bundle});
    QStringList declared;
    // List equality includes the order, so the bundle must declare the same types in the same
    // order as this array, once they are in lower case.
    for (const char* type : kMetadataImporterContentTypes)
        declared.append(QString::fromLatin1(type).toLower());
    EXPECT_EQ(importer.contentTypesForImporter(bundle), declared);
    const auto attributes = importer.metaDataOfFileAtPath(file);
    ASSERT_TRUE(attributes.has_value());
    EXPECT_EQ(attributes->value(QStringLiteral("kMDItemTitle")).toString(), "A Title");
    EXPECT_EQ(importer.textContentOfFileAtPath(file), "The record's text");
}

TEST(ContentTypes, FilesAndMimeTypes)
{
    // A null type stands for a MIME type without a mapping: application/x-no-such-type takes the
    // else branch below and must give a null string.
    struct Case {
        const char* mime;
        const char* type;
    } cases[] = {
        {"text/plain", "public.plain-text"},
        {"text/html", "public.html"},
        {"application/pdf", "com.adobe.pdf"},
        {"image/jpeg", "public.jpeg"},
        {"application/vnd.ms-htmlhelp", "com.microsoft.chm-archive"},
        {"application/vnd.oasis.opendocument.text", "org.oasis-open.opendocument.text"},
        {"application/x-no-such-type", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime);
        const QString type = imexport::contentTypeForMIMEType(QLatin1String(c.mime));
        if (c.type)
            EXPECT_EQ(type, QLatin1String(c.type));
        else
            EXPECT_TRUE(type.isNull());
    }
    EXPECT_TRUE(imexport::contentTypeOfFile(QString()).isNull());
    EXPECT_TRUE(imexport::contentTypeOfFile(QStringLiteral("/no/such/file")).isNull());
    // The root folder exists on every Unix system, so a folder can be tried without a fixture. It
    // has a type of its own, unlike a missing path.
    EXPECT_EQ(imexport::contentTypeOfFile(QStringLiteral("/")), "public.folder");
}
