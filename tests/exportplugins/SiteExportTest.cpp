// The web-site export bundle, loaded from the build's bundle folder: the
// site written from a database with every kind of record, and its pages
// opened offline in a web engine page.

#include "tests/exportplugins/ExportPluginsTestSupport.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "platform/AttributedString.h"
#include "platform/UserDefaults.h"
#include "platform/WebArchive.h"
#include "tests/support/TestImages.h"
#include "tests/support/WebScripts.h"

#include <QtCore/QDirIterator>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QFileInfo>
#include <QtGui/QTextTable>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>

using namespace exporttest;
using namespace createtest;

namespace {

// Runs real exports through the loaded site plugin and looks at the folder it fills. The
// SiteExport fixture finds the plugin, gives the folder panel a prepared answer and swaps in its
// own scripting services for the wiki settings. The tests create records in the test database,
// call exportSite() and compare file names, page text and style rules; conversion of a single
// record to HTML is checked through a second interface. One test loads the pages of a whole site
// in a web engine and follows what they refer to. Options live in the shared user defaults, so
// they are cleared before and after each test.
PluginRecordType typeCode(const char* code)
{
    // The first character goes into the top byte: "txt " becomes 0x74787420. The cast to quint8
    // comes first, because a negative char would otherwise spread its sign over the higher bytes.
    return PluginRecordType((quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
                            (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3])));
}

// Lets a test decide which preferences the plugin gets to see, which the wiki links depend on.
class WikiScripting : public scripttest::FakeScripting {
public:
    // Stays null, meaning no preferences, until setWikiLinks() fills it in.
    ZaroPreferences* settings = nullptr;
    ZaroPreferences* preferences() override { return settings; }
};

// Holds the plugin under its two interfaces, the target folder and helpers that create one record
// of a given kind. A helper called without a parent puts its record into the root group.
class SiteExport : public ExportPluginsTest {
protected:
    void SetUp() override
    {
        // Comes first because the lines below use what it sets up.
        ExportPluginsTest::SetUp();
        wiki.progress = progress.get();
        // Shared by the whole process, so TearDown has to put the former object back.
        ScriptingServices::setShared(&wiki);
        QObject* object = pluginNamed(host.exportDataPlugins(), "ExportSitePlugin");
        site = qobject_cast<ZaroExportDataPlugin*>(object);
        // The same plugin name is looked up in a second list, this time for the conversion
        // interface. qobject_cast gives null if the plugin is absent or lacks the interface, and
        // the assertions below catch both.
        converter = qobject_cast<ZaroConvertRecordPlugin*>(pluginNamed(host.conversionPlugins(), "ExportSitePlugin"));
        ASSERT_TRUE(site);
        ASSERT_TRUE(converter);
        plugin = object;
        // The folder is named but not created. The export has to make it, and a cancelled one must
        // leave it missing.
        folder = path(QStringLiteral("Site"));
        panels.answer = folder;
        // The defaults may hold values from elsewhere, and most tests here expect the built-in
        // options.
        forgetOptions();
    }
    void TearDown() override
    {
        forgetOptions();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("AutomaticWikiLinks"));
        // Has to happen before the fixture goes away, since wiki is one of its members and the
        // shared pointer would be left dangling.
        ScriptingServices::setShared(&scripting);
        ExportPluginsTest::TearDown();
    }
    // Removes the keys instead of writing default values, so the plugin's own defaults apply.
    static void forgetOptions()
    {
        for (const char* key : {"SiteExportTemplate", "SiteExportEncoding", "SiteExportEntities"})
            platform::UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(key));
    }
    // Hands over the settings even when links are switched off, so that case tests a stored "no"
    // and not missing preferences.
    void setWikiLinks(bool on)
    {
        platform::UserDefaults::standardUserDefaults().setBool(on, QStringLiteral("AutomaticWikiLinks"));
        wiki.settings = &settings;
    }
    // The answer is the plugin's own result. The temporary database proxy lives until the call has
    // returned.
    bool exportSite(const QList<KRecord*>& records)
    {
        return site->exportRecords(proxies_(records), ZRDatabase::databaseWithKBase(kbase).get());
    }
    // Reads the file as UTF-8, the default encoding. A test that picks another encoding uses
    // contents() and compares bytes.
    QString page(const QString& relative) { return QString::fromUtf8(contents(folder + QLatin1Char('/') + relative)); }

    // A fixed family and size make the resulting font rule predictable. Passing another family is
    // the way to get a second class.
    static std::unique_ptr<QTextDocument> richText(const QString& text, const char* family = "Helvetica")
    {
        auto document = std::make_unique<QTextDocument>();
        QTextCursor cursor(document.get());
        QTextCharFormat format;
        format.setFontFamilies({QLatin1String(family)});
        format.setFontPointSize(12);
        cursor.insertText(text, format);
        return document;
    }
    KRecord* rich(const QString& name, const QString& text, KRecord* parent = nullptr)
    {
        return richNote(name, *richText(text), parent);
    }
    // For records whose content is a block of data. Without a parent the record goes into the root
    // group.
    KRecord* fileRecord(unsigned type, const QString& name, const QByteArray& data, KRecord* parent = nullptr)
    {
        KBase2::CreateOptions o;
        o.type = type;
        o.name = name;
        o.data = data;
        // Pictures and PDFs also need their decoded image, and they are created through another
        // call than the remaining types.
        if (type == PictureType || type == PDFType) o.image = varno::initWithData(data);
        o.group = parent ? parent : kbase->rootGroup();
        return type == PictureType || type == PDFType ? kbase->createImageOfType(o) : kbase->createContentOfType(o);
    }
    KRecord* bookmark(const QString& name, KRecord* parent = nullptr)
    {
        KBase2::CreateOptions o;
        o.type = BookmarkType;
        o.name = name;
        o.URL = QStringLiteral("https://example.com/");
        o.group = parent ? parent : kbase->rootGroup();
        return kbase->createContentOfType(o);
    }
    // Gives the record both its text and a real file on disk, so that the export has a file to
    // copy. The name loses its extension: style.css becomes style.
    KRecord* plainFile(const QString& fileName, const QByteArray& text, KRecord* parent = nullptr)
    {
        KBase2::CreateOptions o;
        o.type = PlainTextType;
        o.name = QFileInfo(fileName).completeBaseName();
        o.text = QString::fromUtf8(text);
        o.path = writeFixture(fileName, text);
        o.group = parent ? parent : kbase->rootGroup();
        return kbase->createContentOfType(o);
    }

    // A folder that was never made counts as no files, so a test can call this after an export
    // that wrote nothing.
    QStringList written() const { return QFileInfo::exists(folder) ? filesBelow(folder) : QStringList(); }

    WikiScripting wiki;
    // Reads from the same defaults that setWikiLinks() writes to, so a changed value is seen
    // without building it anew.
    ZaroPreferences settings{platform::UserDefaults::standardUserDefaults()};
    ZaroExportDataPlugin* site = nullptr;
    ZaroConvertRecordPlugin* converter = nullptr;
    QObject* plugin = nullptr;
    QString folder;
};

// Checks which records are offered for conversion, first by type code and then by actual record.
TEST_F(SiteExport, WhatTheClassAnswers)
{
    EXPECT_EQ(site->dataDescription(), QStringLiteral("as Website..."));
    struct Case {
        const char* code;
        bool supported;
    };
    // The text, script, table and archive codes are accepted. PDF is not, since it needs no page,
    // and neither is HTML, which is one already.
    const Case cases[] = {{"****", true}, {"ctxt", true}, {"rtf ", true}, {"rtfd", true}, {"scpt", true},
                          {"tabl", true}, {"txt ", true}, {"wbar", true}, {"pdf ", false}, {"html", false},
                          {"ZRgr", false}, {"ZRnx", false}};
    for (const Case& c : cases)
        EXPECT_EQ(converter->supportsRecordType(typeCode(c.code)), c.supported) << c.code;
    EXPECT_TRUE(pluginAnswers(plugin, PluginOperation::SupportsRecord));
    EXPECT_TRUE(pluginAnswers(plugin, PluginOperation::ConvertRecordToHTML));
    KRecord* folderRecord = group(QStringLiteral("Group"));
    KRecord* link = bookmark(QStringLiteral("Mark"));
    KRecord* text = note(QStringLiteral("Text"));
    // Creating a record from unknown data may fail, which is why the last check depends on it.
    KRecord* unknown = fileRecord(UnknownType, QStringLiteral("Blob"), QByteArray("\x01\x02"));
    // The proxy is a temporary. Its raw pointer is valid up to the end of the statement, long
    // enough for the call.
    EXPECT_FALSE(converter->supportsRecord(ZRRecord::recordWithKRecord(folderRecord).get()));
    EXPECT_FALSE(converter->supportsRecord(ZRRecord::recordWithKRecord(link).get()));
    EXPECT_TRUE(converter->supportsRecord(ZRRecord::recordWithKRecord(text).get()));
    if (unknown) {
        EXPECT_FALSE(converter->supportsRecord(ZRRecord::recordWithKRecord(unknown).get()));
    }
}

// The smallest site: one page and one style sheet, with the page pointing to the sheet and the
// sheet holding the font rule.
TEST_F(SiteExport, OneRichNoteGivesItsPageAndTheStyleSheet)
{
    KRecord* record = rich(QStringLiteral("Garden Plan"), QStringLiteral("Roses and tulips"));
    ASSERT_TRUE(record);
    ASSERT_TRUE(exportSite({record}));
    EXPECT_EQ(written(), (QStringList{"Garden Plan.html", "website.css"}));
    const QString html = page(QStringLiteral("Garden Plan.html"));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Garden Plan</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"website.css\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("charset=UTF-8")));
    EXPECT_TRUE(html.contains(QStringLiteral("<font class=\"font0\">Roses and tulips</font>")));
    EXPECT_FALSE(html.contains(QStringLiteral("font.font0"))); // the rules go to the sheet
    const QString css = page(QStringLiteral("website.css"));
    // The common rules stand at the front, and the font classes collected from the pages come
    // after them.
    EXPECT_TRUE(css.startsWith(QStringLiteral("body {")));
    EXPECT_TRUE(css.contains(QStringLiteral("font.font0 { font-family: 'Helvetica'; font-size: 12.0px; }\n")));
    ASSERT_FALSE(panels.requests.isEmpty());
    // The options of the export are shown in the panel, so the request must carry their view.
    EXPECT_TRUE(panels.requests.constFirst().accessoryView);
    // A progress display left running after the export would be a fault of its own.
    EXPECT_FALSE(progress->isProgressStarted());
}

// Two nested groups with a page on each level. There is one style sheet at the top, and a page
// climbs one "../" per folder: Projects/Current needs two, Projects one.
TEST_F(SiteExport, GroupsBecomeFoldersLinkingTheSheetUpwards)
{
    KRecord* top = group(QStringLiteral("Projects"));
    KRecord* inner = group(QStringLiteral("Current"), top);
    rich(QStringLiteral("Deep"), QStringLiteral("down here"), inner);
    rich(QStringLiteral("Shallow"), QStringLiteral("up here"), top);
    // Exporting the outer group is enough; the groups and records in it come along.
    ASSERT_TRUE(exportSite({top}));
    EXPECT_EQ(written(), (QStringList{"Projects/Current/Deep.html", "Projects/Shallow.html", "website.css"}));
    EXPECT_TRUE(page(QStringLiteral("Projects/Current/Deep.html")).contains(QStringLiteral("href=\"../../website.css\"")));
    EXPECT_TRUE(page(QStringLiteral("Projects/Shallow.html")).contains(QStringLiteral("href=\"../website.css\"")));
}

// None of these records needs an HTML page. The three files arrive unchanged, the bookmark leaves
// nothing.
TEST_F(SiteExport, FilesThatNeedNoPageAreCopied)
{
    const QByteArray css = "body { color: green }\n";
    KRecord* sheet = plainFile(QStringLiteral("style.css"), css);
    const QByteArray png = encoded(picturePixels(4, 4, false), "png");
    KRecord* picture = fileRecord(PictureType, QStringLiteral("Photo"), png);
    KRecord* pdf = fileRecord(PDFType, QStringLiteral("Paper"), onePagePDF());
    KRecord* link = bookmark(QStringLiteral("Mark"));
    ASSERT_TRUE(sheet && picture && pdf && link);
    ASSERT_TRUE(exportSite({sheet, picture, pdf, link}));
    // The names are asked from the records, so that the test checks the copying and not how names
    // are formed.
    const QString cssName = ZRRecord::recordWithKRecord(sheet)->filename();
    const QString pictureName = ZRRecord::recordWithKRecord(picture)->filename();
    const QString pdfName = ZRRecord::recordWithKRecord(pdf)->filename();
    EXPECT_TRUE(cssName.endsWith(QStringLiteral(".css"))) << cssName.toStdString();
    // Only pictures and files: no style sheet.
    QStringList expected{cssName, pictureName, pdfName};
    // written() gives the names in order, and the expected list has to match it.
    expected.sort();
    EXPECT_EQ(written(), expected);
    EXPECT_EQ(contents(folder + QLatin1Char('/') + cssName), css);
    EXPECT_EQ(contents(folder + QLatin1Char('/') + pictureName), png);
    EXPECT_EQ(contents(folder + QLatin1Char('/') + pdfName), onePagePDF());
}

// The second record gets a number instead of replacing the first, and the order of the records
// decides who keeps the plain name. In the list Twin-1 stands before Twin because the hyphen sorts
// before the dot.
TEST_F(SiteExport, SameNamesInOneFolderBothArrive)
{
    KRecord* first = rich(QStringLiteral("Twin"), QStringLiteral("first twin"));
    KRecord* second = rich(QStringLiteral("Twin"), QStringLiteral("second twin"));
    ASSERT_TRUE(exportSite({first, second}));
    EXPECT_EQ(written(), (QStringList{"Twin-1.html", "Twin.html", "website.css"}));
    EXPECT_TRUE(page(QStringLiteral("Twin.html")).contains(QStringLiteral("first twin")));
    EXPECT_TRUE(page(QStringLiteral("Twin-1.html")).contains(QStringLiteral("second twin")));
}

// Alpha and Beta use the same font and share font0, Gamma brings Courier and gets font1.
TEST_F(SiteExport, StylesShareOneClassAcrossPages)
{
    KRecord* a = rich(QStringLiteral("Alpha"), QStringLiteral("alpha"));
    KRecord* b = rich(QStringLiteral("Beta"), QStringLiteral("beta"));
    KRecord* c = richNote(QStringLiteral("Gamma"), *richText(QStringLiteral("gamma"), "Courier"));
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(exportSite({a, b, c}));
    for (const char* name : {"Alpha.html", "Beta.html"})
        EXPECT_TRUE(page(QLatin1String(name)).contains(QStringLiteral("<font class=\"font0\">"))) << name;
    EXPECT_TRUE(page(QStringLiteral("Gamma.html")).contains(QStringLiteral("<font class=\"font1\">")));
    const QString css = page(QStringLiteral("website.css"));
    // Counts the selectors over the whole sheet: three pages, but two rules.
    EXPECT_EQ(css.count(QStringLiteral("font.font")), 2) << css.toStdString();
}

// Names of other exported records become links where they occur in a text, depending on two
// settings. The source page sits in a subfolder, so its links must climb out first and write the
// blank as %20.
TEST_F(SiteExport, WikiLinksFollowTheSettings)
{
    KRecord* target = rich(QStringLiteral("Second Page"), QStringLiteral("the target"));
    KRecord* plan = rich(QStringLiteral("ProjectPlan"), QStringLiteral("the plan"));
    KRecord* inner = group(QStringLiteral("Sub Folder"));
    KRecord* source = rich(QStringLiteral("First"), QStringLiteral("See Second Page and ProjectPlan for more"), inner);
    ASSERT_TRUE(target && plan && source);
    struct Case {
        bool on;
        bool mashedOnly;
        bool linksSecond;
        bool linksPlan;
    };
    // Off gives no links, on links both names. Restricted to mashed words, ProjectPlan is still
    // linked and Second Page, written as two words, is not.
    const Case cases[] = {{false, false, false, false}, {true, false, true, true}, {true, true, false, true}};
    for (const Case& c : cases) {
        setWikiLinks(c.on);
        platform::UserDefaults::standardUserDefaults().setBool(c.mashedOnly, QStringLiteral("OnlyMashedWords"));
        // Clears away the site of the case before, whose pages could otherwise be read in place of
        // the new ones or take their names.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(exportSite({target, plan, inner}));
        const QString html = page(QStringLiteral("Sub Folder/First.html"));
        EXPECT_EQ(html.contains(QStringLiteral("<a href=\"../Second%20Page.html\">")), c.linksSecond)
            << c.on << c.mashedOnly << html.toStdString();
        EXPECT_EQ(html.contains(QStringLiteral("<a href=\"../ProjectPlan.html\">")), c.linksPlan)
            << c.on << c.mashedOnly << html.toStdString();
        if (!c.on) {
            EXPECT_FALSE(html.contains(QStringLiteral("<a href")));
        }
        // A page never links to itself.
        EXPECT_FALSE(page(QStringLiteral("Second Page.html")).contains(QStringLiteral("<a href")));
    }
    // TearDown removes AutomaticWikiLinks but not this key, so it's cleared here to keep it from
    // reaching other tests.
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("OnlyMashedWords"));
}

// An empty answer from the panel means that the user cancelled. The export then reports false,
// makes no folder and shows nothing.
TEST_F(SiteExport, CancellingThePanelWritesNothing)
{
    KRecord* record = rich(QStringLiteral("Kept"), QStringLiteral("words"));
    panels.answer = QString();
    EXPECT_FALSE(exportSite({record}));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(view->shown.isEmpty());
}

// The style sheet has to stay pure ASCII even with a font family that isn't, so such characters
// are written as CSS escapes.
TEST_F(SiteExport, AStyleSheetWithOtherCharactersIsStillWritten)
{
    KRecord* record = richNote(QStringLiteral("Menu"), *richText(QStringLiteral("Speisekarte"), "Grüne Schrift"));
    ASSERT_TRUE(record);
    // The family as the stored text gives it back, each character above
    // ASCII as a CSS escape.
    std::unique_ptr<QTextDocument> stored = ZRRecord::recordWithKRecord(record)->richtext();
    // The name is read back from the stored record and not taken from the literal above, since
    // storing may change it.
    ASSERT_TRUE(stored);
    QTextCursor first(stored.get());
    // charFormat() describes the character before the cursor, so the cursor has to stand behind
    // the first one.
    first.movePosition(QTextCursor::NextCharacter);
    const QString family = first.charFormat().font().family();
    // If storing had reduced the name to ASCII, the test would pass without checking an escape.
    ASSERT_TRUE(std::any_of(family.cbegin(), family.cend(), [](QChar c) { return c.unicode() > 127; }))
        << family.toStdString();
    QString escaped;
    // The code goes out in hex with a blank behind it, ü as \fc and a blank. The blank ends the
    // escape, so a following letter such as a or e isn't read as another digit.
    for (QChar c : family)
        escaped += c.unicode() < 128 ? QString(c) : QStringLiteral("\\%1 ").arg(c.unicode(), 0, 16);
    ASSERT_TRUE(exportSite({record}));
    const QByteArray css = contents(folder + QStringLiteral("/website.css"));
    ASSERT_FALSE(css.isEmpty());
    EXPECT_TRUE(css.contains(("font-family: '" + escaped + "'").toLatin1())) << css.constData();
    // The cast matters where char is signed: a byte above 127 would be negative there and pass the
    // comparison.
    EXPECT_TRUE(std::all_of(css.cbegin(), css.cend(), [](char c) { return static_cast<unsigned char>(c) < 128; }));
}

// Values stored beforehand must show up in the options view and then in the exported page.
TEST_F(SiteExport, OptionsAreKeptInTheSettings)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("Plain"), QStringLiteral("SiteExportTemplate"));
    // The popup gives this value back as "5", and the page declares ISO-8859-1 for it.
    defaults.setInteger(5, QStringLiteral("SiteExportEncoding"));
    defaults.setBool(true, QStringLiteral("SiteExportEntities"));
    KRecord* record = rich(QStringLiteral("Café"), QStringLiteral("crème brûlée"));
    // The panel's options view, as the user left it.
    struct Answer : Panels {
        // Looks at the controls at the moment the panel would be shown, then lets the base class
        // give its usual answer.
        QString runFolderPanel(const Request& request) override
        {
            QWidget* view = request.accessoryView;
            auto* templates = view->findChild<QComboBox*>(QStringLiteral("templatePopUp"));
            auto* encodings = view->findChild<QComboBox*>(QStringLiteral("encoding"));
            auto* entities = view->findChild<QCheckBox*>(QStringLiteral("entities"));
            // If a control is missing, both lists stay empty and the comparisons after the export
            // fail.
            if (templates && encodings && entities) {
                seen = QStringList{templates->currentText(), encodings->currentData().toString(),
                                   entities->isChecked() ? QStringLiteral("on") : QStringLiteral("off")};
                for (int i = 0; i < templates->count(); ++i) names << templates->itemText(i);
                zarotest::keepScreenshot(QStringLiteral("SiteExportOptions"), view->grab().toImage());
            }
            return Panels::runFolderPanel(request);
        }
        QStringList seen;
        QStringList names;
    } answer;
    // This panel replaces the one from SetUp and so needs the folder told again.
    answer.answer = folder;
    ExportPanels::setShared(&answer);
    ASSERT_TRUE(exportSite({record}));
    EXPECT_EQ(answer.seen, (QStringList{"Plain", "5", "on"}));
    EXPECT_EQ(answer.names, (QStringList{"Default", "Plain"}));
    // The accent is dropped from the file name, Café to Cafe. The page is read as bytes because it
    // isn't in UTF-8.
    const QByteArray html = contents(folder + QStringLiteral("/Cafe.html"));
    ASSERT_FALSE(html.isEmpty()) << written().join(", ").toStdString();
    EXPECT_TRUE(html.contains("charset=ISO-8859-1"));
    // With entities switched on, è, û and é are written by name.
    EXPECT_TRUE(html.contains("cr&egrave;me br&ucirc;l&eacute;e")) << html.constData();
    EXPECT_FALSE(html.contains("class=\"header\"")); // the plain template
}

// Conversion returns one string that has to stand alone: style rules and pictures are inside it,
// and temporary files must be gone afterwards.
TEST_F(SiteExport, ConversionAnswersAWholePageAndLeavesNothingBehind)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("Helvetica")});
    format.setFontPointSize(12);
    cursor.insertText(QStringLiteral("Look: "), format);
    platform::insertTextAttachment(cursor, QStringLiteral("dot.tiff"), encoded(picturePixels(3, 3, false), "tiff"));
    KRecord* record = richNote(QStringLiteral("Converted"), document);
    ASSERT_TRUE(record);
    // A picture of the temporary folder before the call, compared again after it and once more
    // after the refused record.
    const QStringList before = filesBelow(QDir::tempPath());
    const QString html = converter->convertRecordToHTML(ZRRecord::recordWithKRecord(record).get());
    ASSERT_FALSE(html.isEmpty());
    // There is no website.css to point to, so the rule is in the page itself.
    EXPECT_TRUE(html.contains(QStringLiteral("font.font0 { font-family: 'Helvetica'; font-size: 12.0px; }")));
    // The TIFF comes back as a PNG in a data URL, so the page doesn't depend on a file beside it.
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"data:image/png;base64,"))) << html.toStdString();
    // The placeholder of the template must have been replaced.
    EXPECT_FALSE(html.contains(QStringLiteral("%stylesheet%")));
    EXPECT_EQ(filesBelow(QDir::tempPath()), before);
    // Records that need no page have no HTML form.
    KRecord* link = bookmark(QStringLiteral("Mark"));
    EXPECT_TRUE(converter->convertRecordToHTML(ZRRecord::recordWithKRecord(link).get()).isEmpty());
    EXPECT_EQ(filesBelow(QDir::tempPath()), before);
}

// --- The site in a web engine, offline ------------------------------------------------------------

QVariant evaluate(QWebEnginePage& page, const QString& script)
{
    return zarotest::evaluateScript(&page, script);
}

// Exports a site with many kinds of records, opens its pages in a web engine and checks that each
// link, style sheet and picture leads to a file in the local file system.
TEST_F(SiteExport, TheSiteWorksOfflineInABrowser)
{
    // Without wiki links the pages would hold no links to follow.
    setWikiLinks(true);
    // Every kind of record.
    const QString evil = QStringLiteral("<script>window.hacked=1</script> & Co");
    KRecord* welcome = nullptr;
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        QTextCharFormat format;
        format.setFontFamilies({QStringLiteral("Helvetica")});
        format.setFontPointSize(13);
        format.setFontWeight(QFont::Bold);
        cursor.insertText(QStringLiteral("Welcome, see Travel Notes and "), format);
        // A TIFF on purpose: the web engine doesn't show that format, so the picture loads only if
        // the export converted it.
        platform::insertTextAttachment(cursor, QStringLiteral("logo.tiff"), encoded(picturePixels(20, 10, false), "tiff"));
        QTextTable* table = cursor.insertTable(2, 2);
        table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("cell"));
        welcome = richNote(QStringLiteral("Welcome"), document);
    }
    KRecord* trips = group(QStringLiteral("Trips"));
    KRecord* inner = group(QStringLiteral("Europe 2025"), trips);
    // Lies two folders deep and names the Welcome page, so the link has to climb back to the top.
    KRecord* travel = rich(QStringLiteral("Travel Notes"), QStringLiteral("Back to Welcome page"), inner);
    KRecord* hostile = rich(evil, QStringLiteral("text with <b>tags</b> & ampersands"), trips);
    note(QStringLiteral("Plain note"), trips, QStringLiteral("just plain <text>"));
    plainFile(QStringLiteral("site.css"), "p { margin: 0 }\n", trips);
    fileRecord(PictureType, QStringLiteral("Photo"), encoded(picturePixels(8, 8, false), "png"), trips);
    fileRecord(PDFType, QStringLiteral("Paper"), onePagePDF(), trips);
    bookmark(QStringLiteral("Mark"), trips);
    {
        KBase2::CreateOptions markup;
        markup.type = HTMLType;
        markup.name = QStringLiteral("Markup");
        // A complete page of its own, which has to turn up as Markup.html.
        markup.data = "<html><head><meta charset=\"utf-8\"><title>Markup</title></head>"
                      "<body><p>Markup page</p></body></html>";
        markup.text = QStringLiteral("Markup page");
        markup.group = trips;
        ASSERT_TRUE(kbase->createContentOfType(markup));
    }
    // The cell holds a tag, to see that sheet text is escaped too.
    ASSERT_TRUE(kbase->createSheetWithColumns({QStringLiteral("Name"), QStringLiteral("City")},
                                              {{QStringLiteral("Ann <b>"), QStringLiteral("Rome")}},
                                              QStringLiteral("Contacts"), QString(), QString(), trips));
    {
        // The picture is referred to by a relative path. It has to be written where the saved
        // page, now a local file, will look for it.
        platform::WebArchive archive(
            platform::WebResource("<html><body><p>Saved page</p><img src=\"pics/a.png\"></body></html>",
                                  "https://example.com/docs/saved.html", "text/html", "UTF-8"),
            {platform::WebResource(encoded(picturePixels(5, 5, false), "png"), "https://example.com/docs/pics/a.png",
                                   "image/png")});
        fileRecord(WebArchiveType, QStringLiteral("Saved"), archive.data(), trips);
    }
    ASSERT_TRUE(welcome && travel && hostile);
    // The group brings all its records and the inner group with it.
    ASSERT_TRUE(exportSite({welcome, trips}));

    QStringList pages;
    QDirIterator it(folder, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) pages << it.next();
    // The iterator promises no order; sorting makes the run the same each time.
    pages.sort();
    // Welcome, Travel Notes, the page with the script name, Plain note, Markup, Contacts and Saved
    // make seven.
    ASSERT_GE(pages.size(), 7) << written().join(", ").toStdString();
    for (const char* expected : {"Welcome.html", "Trips/Europe 2025/Travel Notes.html", "Trips/Contacts.html",
                                 "Trips/Saved.html", "Trips/Markup.html", "Trips/Plain note.html"})
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(expected)))
            << expected << " in " << written().join(", ").toStdString();
    const QString contacts = page(QStringLiteral("Trips/Contacts.html"));
    EXPECT_TRUE(contacts.contains(QStringLiteral(">Ann &lt;b&gt;</td>")));
    // The file's header line is the head of the table, not a row.
    EXPECT_EQ(contacts.count(QStringLiteral("<tr class=\"main\">")), 1) << contacts.toStdString();
    EXPECT_FALSE(contacts.contains(QStringLiteral("<tr class=\"alt\">")));
    // Two columns share the width, 100 / 2 = 50 percent each.
    EXPECT_TRUE(contacts.contains(QStringLiteral("<th class=\"row\" width=\"50%\">Name</th>")));

    // Answers with one JSON string. a.href, l.href and i.src are the addresses the engine
    // resolved, so relative paths are tested as a reader would meet them. A broken picture also
    // counts as complete, hence the question about its natural width.
    const QString script = QStringLiteral(
        "JSON.stringify({"
        " links: Array.from(document.querySelectorAll('a[href]')).map(a => a.href),"
        " sheets: Array.from(document.querySelectorAll('link[rel=stylesheet]')).map(l => l.href),"
        " images: Array.from(document.images).map(i => [i.src, i.complete && i.naturalWidth > 0]),"
        " title: document.title, hacked: window.hacked === 1 })");
    QWebEnginePage web;
    int images = 0, links = 0;
    for (const QString& file : std::as_const(pages)) {
        // The spy has to listen before load() is called, or the signal could pass unseen.
        QSignalSpy loaded(&web, &QWebEnginePage::loadFinished);
        web.load(QUrl::fromLocalFile(file));
        ASSERT_TRUE(loaded.wait(20000)) << file.toStdString();
        // The signal's argument says whether the load succeeded. Its arrival alone does not.
        ASSERT_TRUE(loaded.constFirst().constFirst().toBool()) << file.toStdString();
        const QJsonObject answer = QJsonDocument::fromJson(evaluate(web, script).toString().toUtf8()).object();
        EXPECT_FALSE(answer.value(QStringLiteral("hacked")).toBool()) << file.toStdString();
        // An address that isn't a local file fails as well, so a page that needs the network is
        // caught.
        auto exists = [&](const QString& url) {
            const QUrl u(url);
            return u.isLocalFile() && QFileInfo(u.toLocalFile()).isFile();
        };
        for (const QJsonValue& link : answer.value(QStringLiteral("links")).toArray()) {
            EXPECT_TRUE(exists(link.toString())) << file.toStdString() << " links " << link.toString().toStdString();
            ++links;
        }
        for (const QJsonValue& sheet : answer.value(QStringLiteral("sheets")).toArray())
            EXPECT_TRUE(exists(sheet.toString())) << file.toStdString() << " sheet " << sheet.toString().toStdString();
        // Each entry is a pair: the address, and whether the picture really loaded.
        for (const QJsonValue& image : answer.value(QStringLiteral("images")).toArray()) {
            const QJsonArray pair = image.toArray();
            EXPECT_TRUE(exists(pair.at(0).toString())) << pair.at(0).toString().toStdString();
            EXPECT_TRUE(pair.at(1).toBool()) << file.toStdString() << " image " << pair.at(0).toString().toStdString();
            ++images;
        }
    }
    // The checks in the loop pass when there is nothing to check. The totals make sure that there
    // was something.
    EXPECT_GE(images, 2);  // the welcome page's picture and the saved page's
    EXPECT_GE(links, 2);   // the two wiki links
    // The hostile title stays text.
    const QString hostilePage = folder + QStringLiteral("/Trips/") +
                                QFileInfo(ZRRecord::recordWithKRecord(hostile)->filename()).completeBaseName() +
                                QStringLiteral(".html");
    // The record's name holds characters such as a slash that can't stand in a file name, so the
    // page is found through the record's own filename with its extension exchanged.
    ASSERT_TRUE(QFileInfo::exists(hostilePage)) << written().join(", ").toStdString();
    QSignalSpy loaded(&web, &QWebEnginePage::loadFinished);
    web.load(QUrl::fromLocalFile(hostilePage));
    ASSERT_TRUE(loaded.wait(20000));
    const QJsonObject answer = QJsonDocument::fromJson(evaluate(web, script).toString().toUtf8()).object();
    // The title read back equals the name character for character: it was escaped once, neither
    // left raw nor escaped twice.
    EXPECT_EQ(answer.value(QStringLiteral("title")).toString(), evil);
    EXPECT_FALSE(answer.value(QStringLiteral("hacked")).toBool());
    EXPECT_EQ(evaluate(web, QStringLiteral("document.querySelector('h1.title').textContent")).toString(), evil);
    // No script element at all, so the one in the name did not become markup.
    EXPECT_EQ(evaluate(web, QStringLiteral("document.querySelectorAll('script').length")).toInt(), 0);

    // How the welcome page looks.
    QWebEngineView shown;
    shown.resize(800, 600);
    // The view has to be shown before it can be grabbed with its content.
    shown.show();
    QSignalSpy shownLoaded(&shown, &QWebEngineView::loadFinished);
    shown.load(QUrl::fromLocalFile(folder + QStringLiteral("/Welcome.html")));
    ASSERT_TRUE(shownLoaded.wait(20000));
    // The end of loading doesn't mean that the page has been painted, so painting gets a moment.
    QTest::qWait(300);
    zarotest::keepScreenshot(QStringLiteral("SiteExportWelcome"), shown.grab().toImage());
}

} // namespace

namespace {

// Packages of unknown kinds that carry a preview.
TEST_F(SiteExport, PackagesWithPreviewsGiveTheirPreview)
{
    // The package, the preview placed in its QuickLook folder, the file expected in the site, and
    // whether the record is offered for conversion.
    struct Case {
        const char* package;
        const char* preview; // null: none
        const char* written; // null: the package is exported as it is
        bool supported;
    };
    // The export takes the package's base name and the preview's extension: Drawing.sketch with
    // Preview.pdf gives Drawing.pdf. An HTML preview makes the record convertible, a PDF one
    // doesn't.
    const Case cases[] = {
        {"Drawing.sketch", "Preview.pdf", "Drawing.pdf", false},
        {"Board.canvas", "Preview.html", "Board.html", true},
        {"Bare.bundle2", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        const QString package = outsideFolder() + QLatin1Char('/') + QLatin1String(c.package);
        // Made for the package without a preview too, so that case has an empty QuickLook folder
        // and not a missing one.
        QDir().mkpath(package + QStringLiteral("/QuickLook"));
        zarotest::writeFile(package + QStringLiteral("/contents.bin"), "payload");
        // The text names its package, so a preview taken from another package would be noticed.
        const QByteArray preview = QByteArray("preview of ") + c.package;
        if (c.preview) zarotest::writeFile(package + QStringLiteral("/QuickLook/") + QLatin1String(c.preview), preview);
        KBase2::CreateOptions o;
        o.type = UnknownType;
        o.name = QFileInfo(package).completeBaseName();
        o.path = package;
        // The record refers to the package where it lies instead of taking it in. The check of the
        // path below depends on this.
        o.indexed = true;
        o.group = kbase->rootGroup();
        KRecord* record = kbase->createUnknownContentNamed(o);
        ASSERT_TRUE(record) << c.package;
        const ZRRecordPtr proxy = ZRRecord::recordWithKRecord(record);
        ASSERT_EQ(proxy->path(), package) << c.package;
        EXPECT_EQ(converter->supportsRecord(proxy.get()), c.supported) << c.package;
        // Removes the files of the case before, because the list is compared as a whole.
        QDir(folder).removeRecursively();
        const bool exported = exportSite({record});
        if (c.written) {
            EXPECT_TRUE(exported) << c.package;
            // The preview is the entire site: no contents.bin and no style sheet, not even for the
            // HTML one.
            EXPECT_EQ(written(), QStringList{QLatin1String(c.written)}) << c.package;
            EXPECT_EQ(contents(folder + QLatin1Char('/') + QLatin1String(c.written)), preview);
        } else {
            // No preview: the package itself, as any other file.
            EXPECT_EQ(exported, QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(c.package)))
                << c.package << ": " << written().join(", ").toStdString();
            // Without a preview no page may be made up for the package.
            EXPECT_FALSE(written().join(QLatin1Char(' ')).contains(QStringLiteral(".html")));
        }
    }
}

} // namespace
