// The file export bundle, loaded from the build's bundle folder: the four
// formats over real records and the database backup command.

#include "tests/exportplugins/ExportPluginsTestSupport.h"

#include "Classes/text/StringEncodings.h"
#include "platform/AttributedString.h"
#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"
#include "platform/Rtfd.h"
#include "platform/UserDefaults.h"
#include "plugins/Common/DatabaseMaintenance.h"
#include "tests/platform/RtfTestSupport.h"
#include "tests/support/TestImages.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QTextBlock>
#include <QtWidgets/QCheckBox>

#include <stdexcept>

using namespace exporttest;
using namespace createtest;

namespace {

class FileExport : public ExportPluginsTest {
protected:
    // Null when the name is not loaded or the object does not implement the file export interface.
    ZaroExportFilePlugin* format(const char* name)
    {
        return qobject_cast<ZaroExportFilePlugin*>(pluginNamed(host.exportFilePlugins(), name));
    }
    // Turns titles on or off in the shared options view.
    void setTitles(bool on)
    {
        // The four formats share one options view, so setting the box through the text plug-in
        // changes the titles for all of them. The assertions here leave only this helper; the
        // calling test carries on.
        QWidget* options = format("ExportTextPlugin")->accessoryView();
        ASSERT_TRUE(options);
        auto* box = options->findChild<QCheckBox*>(QStringLiteral("titles"));
        ASSERT_TRUE(box);
        box->setChecked(on);
        zarotest::keepScreenshot(QStringLiteral("FileExportOptions"), options->grab().toImage());
    }
    QString exportText(const QList<KRecord*>& records)
    {
        const QString out = path(QStringLiteral("out.txt"));
        // Removes the file of an earlier call, so that old text cannot be read back as the result
        // of this one.
        QFile::remove(out);
        // A failed export gives a null string, which compares equal to an empty one.
        // AnEmptyRecordIsAnEmptyFile tells the two apart by checking the answer and the file
        // directly.
        if (!format("ExportTextPlugin")->exportRecords(proxies_(records), nullptr, out)) return QString();
        return QString::fromUtf8(contents(out));
    }
    // One run of text with an explicit family and size, both easy to recognise again when a title
    // borrows them.
    static std::unique_ptr<QTextDocument> times14(const QString& text)
    {
        auto document = std::make_unique<QTextDocument>();
        QTextCursor cursor(document.get());
        QTextCharFormat format;
        format.setFontFamilies({QStringLiteral("Times")});
        format.setFontPointSize(14);
        cursor.insertText(text, format);
        return document;
    }
};

TEST_F(FileExport, TheBundleListsItsClassesInOrder)
{
    ASSERT_TRUE(host.exportFilePlugins());
    QStringList names;
    for (QObject* plugin : *host.exportFilePlugins()) names << KBase2Plugins::classNameOfPlugin(plugin);
    // Comparing the whole list fixes the order as well as the members, so an added, missing or
    // moved format fails here.
    EXPECT_EQ(names, (QStringList{"ExportTextPlugin", "ExportRTFPlugin", "ExportRTFDPlugin",
                                  "ExportWordPlugin"}));
    struct Case {
        const char* name;
        const char* description;
        const char* extension;
    };
    const Case cases[] = {{"ExportTextPlugin", "Text", "txt"},
                          {"ExportRTFPlugin", "Rich Text (RTF)", "rtf"},
                          {"ExportRTFDPlugin", "Rich Text (RTFD)", "rtfd"},
                          {"ExportWordPlugin", "Word Document", "doc"}};
    for (const Case& c : cases) {
        ZaroExportFilePlugin* plugin = format(c.name);
        ASSERT_TRUE(plugin) << c.name;
        EXPECT_EQ(plugin->formatDescription(), QLatin1String(c.description));
        EXPECT_EQ(plugin->pathExtension(), QLatin1String(c.extension));
        EXPECT_TRUE(pluginAnswers(pluginNamed(host.exportFilePlugins(), c.name), PluginOperation::AccessoryView));
    }
    auto* backup = qobject_cast<ZaroMenuCommandPlugin*>(pluginNamed(host.commandPlugins(), "ExportBackupPlugin"));
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->preferredMenu(), 10u);
    EXPECT_EQ(backup->commandDescription(), QStringLiteral("Database Backup..."));
    // No selection is needed, which is why the backup tests below can pass an empty record list.
    EXPECT_FALSE(backup->requiresSelection());
    EXPECT_TRUE(backup->supportsMultipleSelection());
}

// Neither setTitles() nor accessoryView() is called here, so the export runs before an options
// view has been asked for. The text then comes out bare, without the "Notes" heading and its
// underline.
TEST_F(FileExport, WithoutAnOptionsViewThereAreNoTitles)
{
    KRecord* notes = note(QStringLiteral("Notes"), nullptr, QStringLiteral("abc"));
    EXPECT_EQ(exportText({notes}), QStringLiteral("abc\n\n"));
}

// A record without text exports as an empty file, not as a failure.
TEST_F(FileExport, AnEmptyRecordIsAnEmptyFile)
{
    setTitles(false);
    KRecord* empty = note(QStringLiteral("Empty"), nullptr, QStringLiteral(""));
    const QString out = path(QStringLiteral("empty.txt"));
    ASSERT_TRUE(format("ExportTextPlugin")->exportRecords(proxies_({empty}), nullptr, out));
    ASSERT_TRUE(QFileInfo::exists(out));
    EXPECT_EQ(contents(out), QByteArray());
}

// With titles on, a heading gets one "=" per character, not per byte: "Zoë" is four bytes in UTF-8
// but gets three. Text made only of spaces and line breaks counts as no text, so "Notes" then
// stands alone without an underline, and with titles off nothing is written at all.
TEST_F(FileExport, TextLayoutWithAndWithoutTitles)
{
    struct Case {
        const char* name;
        const char* text;
        bool titles;
        const char* expected;
    };
    const Case cases[] = {
        {"Notes", "abc", true, "Notes\n=====\n\nabc\n\n"},
        {"Notes", "abc", false, "abc\n\n"},
        {"Notes", "  \n \n", false, ""},
        {"Notes", "  \n \n", true, "Notes\n\n"},
        {"Zoë", "x", true, "Zoë\n===\n\nx\n\n"},
    };
    for (const Case& c : cases) {
        setTitles(c.titles);
        KRecord* record = note(QString::fromUtf8(c.name), nullptr, QString::fromUtf8(c.text));
        ASSERT_TRUE(record);
        EXPECT_EQ(exportText({record}), QString::fromUtf8(c.expected)) << c.name << " " << c.titles;
        // Changing the box reaches the user defaults straight away, in both directions, so the
        // choice outlives the view.
        EXPECT_EQ(platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("FileExportTitles")),
                  c.titles);
    }
}

// Plain ASCII stays one byte per character, while the é of "café" becomes the two UTF-8 bytes C3
// A9. The exact comparison also rules out a byte order mark.
TEST_F(FileExport, TextIsWrittenInTheSmallestEncoding)
{
    struct Case {
        const char* text;
        QByteArray bytes;
    };
    const Case cases[] = {{"plain", QByteArray("plain\n\n")}, {"café", QByteArray("caf\xC3\xA9\n\n")}};
    setTitles(false);
    for (const Case& c : cases) {
        KRecord* record = note(QStringLiteral("N"), nullptr, QString::fromUtf8(c.text));
        const QString out = path(QStringLiteral("enc.txt"));
        ASSERT_TRUE(format("ExportTextPlugin")->exportRecords(proxies_({record}), nullptr, out));
        EXPECT_EQ(contents(out), c.bytes);
    }
}

// A group is replaced by the records under it: One and Two, then Three from the inner group, and
// only then Four, the next selected record. The group names never appear, not even with titles on.
TEST_F(FileExport, GroupsContributeTheirRecordsDepthFirst)
{
    setTitles(false);
    KRecord* outer = group(QStringLiteral("Outer"));
    note(QStringLiteral("One"), outer, QStringLiteral("first"));
    note(QStringLiteral("Two"), outer, QStringLiteral("second"));
    KRecord* inner = group(QStringLiteral("Inner"), outer);
    note(QStringLiteral("Three"), inner, QStringLiteral("third"));
    KRecord* after = note(QStringLiteral("Four"), nullptr, QStringLiteral("fourth"));
    EXPECT_EQ(exportText({outer, after}), QStringLiteral("first\n\nsecond\n\nthird\n\nfourth\n\n"));
    setTitles(true);
    EXPECT_EQ(exportText({outer}),
              QStringLiteral("One\n===\n\nfirst\n\nTwo\n===\n\nsecond\n\nThree\n=====\n\nthird\n\n"));
}

// The first record's title borrows Times at 14 points from its body and adds bold and underline.
// The second has no text to borrow from, so its title is underlined only.
TEST_F(FileExport, RichTitlesTakeTheTextsFirstFontInBold)
{
    setTitles(true);
    KRecord* rich = richNote(QStringLiteral("Heading"), *times14(QStringLiteral("Body text")));
    KRecord* empty = note(QStringLiteral("Empty"), nullptr, QStringLiteral(""));
    ASSERT_TRUE(rich && empty);
    const QString out = path(QStringLiteral("out.rtf"));
    ASSERT_TRUE(format("ExportRTFPlugin")->exportRecords(proxies_({rich, empty}), nullptr, out));
    QTextDocument back;
    ASSERT_TRUE(platform::Rtfd::readData(contents(out), &back));
    // Rich titles have no line of "=" below them; the underline is carried by the character
    // format, so the plain text shows just the heading and a blank line.
    const QString plain = platform::plainString(back);
    ASSERT_TRUE(plain.startsWith(QStringLiteral("Heading\n\nBody text\n\nEmpty\n\n"))) << plain.toStdString();

    QTextCursor title(&back);
    // A cursor reports the format of the character before it, so position 1 reads the first letter
    // of the title. The two lookups below add 1 to the found index for the same reason.
    title.setPosition(1);
    const QTextCharFormat heading = title.charFormat();
    EXPECT_TRUE(heading.fontUnderline());
    EXPECT_TRUE(heading.font().bold());
    EXPECT_DOUBLE_EQ(heading.fontPointSize(), 14.0);
    EXPECT_TRUE(heading.font().family().startsWith(QStringLiteral("Times"))) << heading.font().family().toStdString();

    QTextCursor body(&back);
    body.setPosition(int(plain.indexOf(QStringLiteral("Body"))) + 1);
    EXPECT_FALSE(body.charFormat().fontUnderline());
    EXPECT_FALSE(body.charFormat().font().bold());

    QTextCursor second(&back);
    second.setPosition(int(plain.indexOf(QStringLiteral("Empty"))) + 1);
    EXPECT_TRUE(second.charFormat().fontUnderline());
    EXPECT_FALSE(second.charFormat().font().bold());
}

// One group holds plain text, rich text with pictures, an image, a bookmark and a sheet, and each
// format exports it in a single call. The result is then read back to see that no record was
// dropped.
TEST_F(FileExport, EveryFormatWritesEveryKindOfRecord)
{
    setTitles(true);
    KRecord* folder = group(QStringLiteral("Folder"));
    note(QStringLiteral("Plain"), folder, QStringLiteral("plain words"));
    QTextDocument picture;
    {
        QTextCursor cursor(&picture);
        cursor.insertText(QStringLiteral("with picture "));
        platform::insertTextAttachment(cursor, QStringLiteral("dot.png"),
                                       encoded(picturePixels(4, 4, false), "png"));
    }
    richNote(QStringLiteral("Pictured"), picture, folder);
    // The same document goes into two notes, so two attachments called dot.png meet in one export.
    // The RTFD package has to give them different names or one would overwrite the other.
    richNote(QStringLiteral("Second pictured"), picture, folder);
    KBase2::CreateOptions image;
    image.type = PictureType;
    // The stored bytes and the decoded image both come from this one PNG, so they agree.
    image.data = encoded(picturePixels(8, 8, false), "png");
    image.image = varno::initWithData(image.data);
    image.name = QStringLiteral("Photo");
    image.group = folder;
    ASSERT_TRUE(kbase->createImageOfType(image));
    KBase2::CreateOptions bookmark;
    bookmark.type = BookmarkType;
    bookmark.name = QStringLiteral("Site");
    bookmark.URL = QStringLiteral("https://example.com/");
    bookmark.group = folder;
    ASSERT_TRUE(kbase->createContentOfType(bookmark));
    ASSERT_TRUE(kbase->createSheetWithColumns({QStringLiteral("A"), QStringLiteral("B")},
                                              {{QStringLiteral("1"), QStringLiteral("2")}},
                                              QStringLiteral("Sheet"), QString(), QString(), folder));

    struct Case {
        const char* plugin;
        const char* file;
    };
    const Case cases[] = {{"ExportTextPlugin", "all.txt"},
                          {"ExportRTFPlugin", "all.rtf"},
                          {"ExportRTFDPlugin", "all.rtfd"},
                          {"ExportWordPlugin", "all.doc"}};
    for (const Case& c : cases) {
        const QString out = path(QLatin1String(c.file));
        ASSERT_TRUE(format(c.plugin)->exportRecords(proxies_({folder}), nullptr, out)) << c.plugin;
        QTextDocument back;
        QString text;
        // Each format needs its own way back: text is compared as it stands, RTFD is read as a
        // package, and the remaining two are read as RTF data.
        if (QLatin1String(c.plugin) == QLatin1String("ExportTextPlugin")) {
            text = QString::fromUtf8(contents(out));
        } else if (QLatin1String(c.plugin) == QLatin1String("ExportRTFDPlugin")) {
            ASSERT_TRUE(platform::Rtfd::isPackage(out));
            ASSERT_TRUE(platform::Rtfd::readPackage(out, &back));
            text = platform::plainString(back);
            // The notes' two pictures and the picture record's own, each
            // under a name of its own.
            const QList<platform::TextAttachment> attachments = platform::textAttachments(back);
            // Two pictured notes and the photo record make three attachments. Three distinct
            // names, each with PNG data behind it, show that none replaced another.
            ASSERT_EQ(attachments.size(), 3);
            QSet<QString> names;
            for (const platform::TextAttachment& a : attachments) names.insert(a.fileName);
            EXPECT_EQ(names.size(), 3);
            for (const platform::TextAttachment& a : attachments) EXPECT_TRUE(isPNG(a.data));
        } else {
            // This branch covers Word as well: its .doc file holds RTF, so it starts with the same
            // signature and the same reader opens it.
            EXPECT_TRUE(contents(out).startsWith("{\\rtf")) << c.plugin;
            ASSERT_TRUE(platform::Rtfd::readData(contents(out), &back));
            text = platform::plainString(back);
        }
        for (const char* expected : {"Plain", "plain words", "Pictured", "with picture", "Photo", "Site", "Sheet"})
            EXPECT_TRUE(text.contains(QLatin1String(expected))) << c.plugin << ": " << expected;
        // Only the records inside the group get a title, so the group's own name must not turn up
        // anywhere.
        EXPECT_FALSE(text.contains(QStringLiteral("Folder"))) << c.plugin;
    }
}

TEST_F(FileExport, RichFormatsKeepListsTablesAndAttachmentNames)
{
    // A bulleted list nested in a numbered one, with a numbered item after it. The numbering has
    // to carry on at 3 after the inner list, and the inner items have to stay a level of the outer
    // list.
    const auto listed = platform::documentFromHtml(
        "<ol><li>one</li><li>two<ul><li>inner</li><li>more</li></ul></li><li>three</li></ol>");

    QTextDocument pictured;
    {
        QTextCursor cursor(&pictured);
        cursor.insertText(QStringLiteral("see "));
        platform::insertTextAttachment(cursor, QStringLiteral("pic.png"),
                                       encoded(picturePixels(4, 4, false), "png"));
    }
    ASSERT_TRUE(listed);
    KRecord* list = richNote(QStringLiteral("List"), *listed);
    KBase2::CreateOptions page;
    page.type = HTMLType;
    page.name = QStringLiteral("Table");
    page.text = QStringLiteral("<html><body><table border=\"1\"><tr><td>a</td><td>b</td></tr>"
                               "</table></body></html>");
    page.group = kbase->rootGroup();
    KRecord* table = kbase->createMarkupOfType(page);
    KRecord* picture = richNote(QStringLiteral("Picture"), pictured);
    KRecord* after = note(QStringLiteral("After"), nullptr, QStringLiteral("last words"));
    ASSERT_TRUE(list && table && picture && after);

    for (const char* plugin : {"ExportRTFPlugin", "ExportWordPlugin"}) {
        SCOPED_TRACE(plugin);
        const QString out = path(QStringLiteral("out.rtf"));
        // List, table and plain note go out in one file in this order, so the blocks after the
        // list can show whether its formatting leaks into later records.
        ASSERT_TRUE(format(plugin)->exportRecords(proxies_({list, table, after}), nullptr, out));
        const QByteArray rtf = contents(out);
        // The nested list is a level of the outer one, not a list of its own.
        EXPECT_FALSE(rtf.contains("\\ls2")) << rtf.toStdString();
        // RTF counts list levels from 0, so ilvl1 under ls1 is the second level of the first list.
        EXPECT_TRUE(rtf.contains("\\ls1\\ilvl1"));
        QTextDocument back;
        ASSERT_TRUE(platform::Rtfd::readData(rtf, &back));
        const QString plain = platform::plainString(back);
        // The item markers are read back as text followed by a tab, so "1." and "2." are part of
        // the plain string.
        EXPECT_TRUE(plain.startsWith(QStringLiteral("1.\tone\n2.\ttwo\n"))) << plain.toStdString();
        const QTextBlockFormat one = richtest::blockFormatOf(back, QStringLiteral("one"));
        const QTextBlockFormat inner = richtest::blockFormatOf(back, QStringLiteral("inner"));
        // The same list number with level 1 means that the nesting survived the round trip; a
        // different number would mean that the inner items had become a separate list.
        EXPECT_EQ(inner.intProperty(platform::kListNumberProperty),
                  one.intProperty(platform::kListNumberProperty));
        EXPECT_EQ(inner.intProperty(platform::kListLevelProperty), 1);
        // The separator after the list is no list item.
        EXPECT_FALSE(plain.contains(QStringLiteral("4.")));
        // Walks from the block after "three" to the end of the document, so the separator, the
        // table's cells and the last note are all checked for a stray list style.
        const QTextBlock three =
            back.findBlock(richtest::positionOf(back, QStringLiteral("three")));
        for (QTextBlock b = three.next(); b.isValid(); b = b.next())
            EXPECT_FALSE(b.blockFormat().hasProperty(platform::kListStyleProperty))
                << b.text().toStdString();
        EXPECT_EQ(richtest::tablesOf(back).size(), 1);
        EXPECT_TRUE(richtest::structureOf(back).contains(QStringLiteral("[a|b]")));
        EXPECT_TRUE(plain.contains(QStringLiteral("last words")));
    }

    const QString package = path(QStringLiteral("out.rtfd"));
    ASSERT_TRUE(format("ExportRTFDPlugin")->exportRecords(proxies_({picture}), nullptr, package));
    // The attachment keeps its own name when nothing else has it.
    EXPECT_TRUE(QFileInfo(QDir(package).filePath(QStringLiteral("pic.png"))).isFile());
    // With only one picture in the package there is no clash, so no numbered variant may appear
    // beside it.
    EXPECT_FALSE(QFileInfo(QDir(package).filePath(QStringLiteral("pic 2.png"))).exists());
}

// The plug-ins reach this same handler through the scripting layer, so a cancel issued before the
// call is already waiting when the export starts. It must answer false and leave no file behind,
// not even an empty one.
TEST_F(FileExport, StopBeforeTheWalkWritesNothing)
{
    KRecord* record = note(QStringLiteral("N"), nullptr, QStringLiteral("text"));
    for (const char* name : {"ExportTextPlugin", "ExportRTFPlugin", "ExportRTFDPlugin", "ExportWordPlugin"}) {
        progress->beginProgress(QStringLiteral("Export"), 0, true, true, false);
        progress->cancel();
        const QString out = path(QStringLiteral("stopped.") + format(name)->pathExtension());
        EXPECT_FALSE(format(name)->exportRecords(proxies_({record}), nullptr, out)) << name;
        EXPECT_FALSE(QFileInfo::exists(out)) << name;
        // Closes the cancelled progress, so that the next format begins one of its own.
        progress->endProgress();
    }
}

// The parent folders do not exist and the export must not create them; it reports the failure
// through its answer. The loop covers the three formats that write a single file, not the RTFD
// package.
TEST_F(FileExport, AFailedWriteAnswersNo)
{
    KRecord* record = note(QStringLiteral("N"), nullptr, QStringLiteral("text"));
    const QString out = path(QStringLiteral("missing/folder/out.txt"));
    for (const char* name : {"ExportTextPlugin", "ExportRTFPlugin", "ExportWordPlugin"})
        EXPECT_FALSE(format(name)->exportRecords(proxies_({record}), nullptr, out)) << name;
}

// --- The backup -----------------------------------------------------------------------------

// The application's commands, seen and steered.
class Maintenance : public DatabaseMaintenance {
public:
    // Each step is noted before its outcome is decided, so a step that fails or throws still
    // appears in the list.
    QStringList calls;
    quint32 problems = 0;
    bool sound = false; // answers 0 without looking
    bool optimizes = true;
    bool throwsWhileZipping = false;
    QString zippedTo;
    quint32 verifyDatabase(ZRDatabase* database) override
    {
        calls << QStringLiteral("verify");
        if (sound) return 0;
        // A preset problem count replaces the real verification. With nothing set, the real one
        // runs, so an ordinary backup test works on an actual database.
        return problems ? problems : DatabaseMaintenance::verifyDatabase(database);
    }
    bool optimizeDatabase(ZRDatabase* database) override
    {
        calls << QStringLiteral("optimize");
        // When optimizes is false the real optimisation is not run at all, because && stops at the
        // first false operand.
        return optimizes && DatabaseMaintenance::optimizeDatabase(database);
    }
    bool compressDatabase(ZRDatabase* database, const QString& path) override
    {
        calls << QStringLiteral("compress");
        // Kept before the throw, so the target path is known even when zipping fails.
        zippedTo = path;
        if (throwsWhileZipping) throw std::runtime_error("the archive library gave up");
        return DatabaseMaintenance::compressDatabase(database, path);
    }
};

class Backup : public FileExport {
protected:
    void SetUp() override
    {
        FileExport::SetUp();
        // Shared by raw pointer to a fixture member; TearDown() withdraws it before the member is
        // destroyed.
        DatabaseMaintenance::setShared(&maintenance);
        backup = qobject_cast<ZaroMenuCommandPlugin*>(pluginNamed(host.commandPlugins(), "ExportBackupPlugin"));
        ASSERT_TRUE(backup);
        // A database opened as the shell opens one: it verifies as sound.
        opened = KBase2::KBase();
        ASSERT_EQ(opened->openDatabaseAtPath(path(QStringLiteral("Projects DB.zrBase2")), nullptr, true,
                                             false, false),
                  KBase2::Opened);
        KBase2::addKBase(opened.get());
        // The command is called without records and works on the current database, so the newly
        // added one must have become current, ahead of the base fixture's.
        ASSERT_EQ(KBase2::currentKBase(), opened.get());
        note(QStringLiteral("Kept"), nullptr, QStringLiteral("kept words"), opened.get());
        // Writes the note to disk, so the package holds it before a test backs it up.
        ASSERT_TRUE(opened->forceFlush());
    }
    void TearDown() override
    {
        DatabaseMaintenance::setShared(nullptr);
        // Taken out of the registry before it is destroyed, so no dangling pointer stays behind as
        // the current database.
        KBase2::removeKBase(opened.get());
        opened.reset();
        FileExport::TearDown();
    }
    std::unique_ptr<KBase2> opened;
    Maintenance maintenance;
    ZaroMenuCommandPlugin* backup = nullptr;
};

// A ".zip" ending is dropped whatever its case, and ".zrBase2.zip" is added: "Projects.ZIP"
// becomes Projects.zrBase2.zip, and "Other" becomes Other.zrBase2.zip. The second case lands on
// the first one's archive and must still succeed.
TEST_F(Backup, ASoundDatabaseIsVerifiedOptimisedAndZipped)
{
    struct Case {
        const char* chosen;
        const char* written;
    };
    const Case cases[] = {{"Projects.zip", "Projects.zrBase2.zip"},
                          {"Projects.ZIP", "Projects.zrBase2.zip"},
                          {"Other", "Other.zrBase2.zip"}};
    for (const Case& c : cases) {
        maintenance.calls.clear();
        panels.answer = path(QLatin1String(c.chosen));
        EXPECT_TRUE(backup->performCommandOnRecords({}, nullptr)) << c.chosen;
        EXPECT_EQ(maintenance.calls, (QStringList{"verify", "optimize", "compress"}));
        EXPECT_EQ(maintenance.zippedTo, path(QLatin1String(c.written)));
        EXPECT_TRUE(QFileInfo(path(QLatin1String(c.written))).size() > 0) << c.written;
        EXPECT_TRUE(alerts.alerts.isEmpty());
    }
    ASSERT_FALSE(panels.requests.isEmpty());
    EXPECT_EQ(panels.requests.constFirst().requiredFileType, QStringLiteral("zip"));
    // The suggested name is the package's file name without its extension, so "Projects
    // DB.zrBase2" is offered as "Projects DB".
    EXPECT_EQ(panels.requests.constFirst().fileName, QStringLiteral("Projects DB"));
    ASSERT_FALSE(view->shown.isEmpty());
    // One step each for verifying, optimising and zipping; a read-only database leaves out the
    // second and announces two.
    EXPECT_EQ(view->shown.constLast().steps, 3);
    EXPECT_FALSE(progress->isProgressStarted());
}

TEST_F(Backup, AReadOnlyDatabaseIsNotOptimised)
{
    // The fixture's package once more, read-only (its test set-up leaves
    // the trash outside the root, which the stand-in verification forgives).
    KBase2* readOnly = openCreateDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly);
    ASSERT_TRUE(readOnly->readOnly());
    KBase2::addKBase(readOnly);
    // Added after the writable database, so this one is now current and is what the command backs
    // up.
    ASSERT_EQ(KBase2::currentKBase(), readOnly);
    maintenance.sound = true;
    panels.answer = path(QStringLiteral("Shelf"));
    EXPECT_TRUE(backup->performCommandOnRecords({}, nullptr));
    EXPECT_EQ(maintenance.calls, (QStringList{"verify", "compress"}));
    ASSERT_FALSE(view->shown.isEmpty());
    EXPECT_EQ(view->shown.constLast().steps, 2);
    EXPECT_EQ(maintenance.zippedTo, path(QStringLiteral("Shelf.zrBase2.zip")));
    // Backup::TearDown() removes only its own opened database, so this one has to be taken out
    // here.
    KBase2::removeKBase(readOnly);
}

// Each case breaks one step, and the expected calls end at that step: a failed verification must
// prevent both the optimisation and the archive.
TEST_F(Backup, FailuresShowTheAlertAndAnswerNo)
{
    struct Case {
        const char* name;
        std::function<void(Maintenance&)> setUp;
        QStringList calls;
        const char* message;
    };
    const Case cases[] = {
        {"verification", [](Maintenance& m) { m.problems = 2; }, {"verify"}, "Verification of database failed."},
        {"optimisation", [](Maintenance& m) { m.optimizes = false; }, {"verify", "optimize"},
         "Optimization of database failed."},
        {"exception while zipping", [](Maintenance& m) { m.throwsWhileZipping = true; },
         {"verify", "optimize", "compress"}, "Couldn't create Zip archive."},
    };
    for (const Case& c : cases) {
        // Assigning a fresh object resets the flags and the recorded calls but keeps the address,
        // so the pointer shared in SetUp() stays valid.
        maintenance = Maintenance();
        c.setUp(maintenance);
        alerts.alerts.clear();
        panels.answer = path(QStringLiteral("Failing.zip"));
        zarotest::LogCapture log;
        EXPECT_FALSE(backup->performCommandOnRecords({}, nullptr)) << c.name;
        EXPECT_EQ(maintenance.calls, c.calls) << c.name;
        ASSERT_EQ(alerts.alerts.size(), 1) << c.name;
        // The alert shows a fixed message for the failed step. In the exception case, the text
        // carried by the exception must not appear in its place.
        EXPECT_EQ(alerts.alerts[0].message, QLatin1String(c.message));
        EXPECT_EQ(alerts.alerts[0].title, QStringLiteral("Zaro"));
        EXPECT_EQ(alerts.alerts[0].style, platform::AlertRequest::Critical);
        // Progress has to be ended on each failing path, the exception included, or the panel
        // would stay open.
        EXPECT_FALSE(progress->isProgressStarted()) << c.name;
    }
}

// First the panel is cancelled with a database present, then a path is chosen with none present.
// Both must answer false before any maintenance step runs.
TEST_F(Backup, NoDatabaseOrACancelledPanelAnswersNo)
{
    panels.answer = QString();
    EXPECT_FALSE(backup->performCommandOnRecords({}, nullptr));
    EXPECT_TRUE(maintenance.calls.isEmpty());
    // Both have to go: removing only the opened database would leave the base fixture's to become
    // current.
    KBase2::removeKBase(opened.get());
    KBase2::removeKBase(kbase);
    ASSERT_EQ(KBase2::currentKBase(), nullptr);
    panels.answer = path(QStringLiteral("Nothing.zip"));
    EXPECT_FALSE(backup->performCommandOnRecords({}, nullptr));
    EXPECT_EQ(panels.requests.size(), 2); // the panel still ran
    EXPECT_TRUE(maintenance.calls.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Nothing.zrBase2.zip"))));
    // Registers the base fixture's database again, so its teardown finds the state that its set-up
    // left.
    KBase2::addKBase(kbase);
}

} // namespace
