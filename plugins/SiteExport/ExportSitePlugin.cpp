/*
 * Writes database records as a tree of web pages into a folder the user picks. An export goes in
 * two passes: plan first settles a path for each record and collects page paths and names in a
 * Run, then exportRecords2Path makes the folders and has the pages written. The shared style sheet
 * comes last, because its rules are complete only after the pages. The options view hands its
 * choices over through the user defaults: they are stored first and then read back.
 * convertRecordToHTML uses the same page writer for a single record and returns one self-contained
 * page.
 */
#include "plugins/SiteExport/ExportSitePlugin.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/scripting/proxies/ScriptingServices.h"
#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "platform/ExceptionBoundary.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "plugins/Common/ExportPanels.h"
#include "plugins/BundleResources.h"
#include "plugins/Common/PageEncoding.h"
#include "plugins/Common/SitePageWriters.h"

#include "ui_ExportSite.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>

namespace {

// The options view stores under these keys and exportRecords reads them back, so both must keep
// using the same ones.
const QString kTemplateKey = QStringLiteral("SiteExportTemplate");
const QString kEncodingKey = QStringLiteral("SiteExportEncoding");
const QString kEntitiesKey = QStringLiteral("SiteExportEntities");
// Used in three places: as the resource that is read, as the file written to the destination and
// as the link in top-level pages. A new name has to suit all three.
const QString kStyleSheetName = QStringLiteral("website.css");

// The parameter is an array of five chars, four and the closing zero, so a literal of another
// length does not compile. Short codes need their blank, as in "rtf ".
constexpr quint32 code(const char (&c)[5])
{
    return fourCharCode(c);
}

QString siteText(const char* text)
{
    return QCoreApplication::translate("Site", text);
}

// A file that cannot be opened gives a null string, which convertRecordToHTML takes as the sign to
// stop.
QString readResource(const QString& name)
{
    QFile file(ExportSitePlugin::bundleFolder() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

bool isBookmark(ZRRecord* record)
{
    return record->type() == code("ZRnx");
}

// Bookmarks are planned and counted in the progress, but they get no entry in pageMap and
// exportRecords2Path writes no page for them.
bool isPage(ZRRecord* record)
{
    return record->isContent() && !isBookmark(record);
}

bool packageHolds(ZRRecord* record, const char* name)
{
    const QString path = record->path();
    // Without the test for an empty path this would look for "/QuickLook/" at the root of the file
    // system.
    return !path.isEmpty() && QFileInfo(path + QStringLiteral("/QuickLook/") + QLatin1String(name)).isFile();
}

bool keepsExtension(const QString& name)
{
    // Takes the part after the last dot and ignores case, so "menu.min.JS" counts as "js" and
    // keeps its name.
    const QString extension = QFileInfo(name).suffix();
    for (const char* kept : {"css", "js", "jscript", "javascript"})
        if (extension.compare(QLatin1String(kept), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// One record of the run with the path it is written to.
struct Planned {
    // For a page the path is a file, for a group the folder its children are written into.
    ZRRecordPtr record;
    QString path;
    QList<Planned> children;
};

// A path no other record of the run has taken: "Name-1.html" and on.
QString uniquePath(const QString& wanted, QSet<QString>& used)
{
    // Two records can want one file: text records "Note.rtf" and "Note.txt" both become
    // "Note.html", and the second gets "Note-1.html". Just the paths of this run are compared, not
    // the disk, so exporting the same records to the same folder again plans the same paths.
    QString path = wanted;
    const QFileInfo info(wanted);
    const QString folder = info.path();
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    for (int n = 1; used.contains(path); ++n)
        path = folder + QLatin1Char('/') + base + QLatin1Char('-') + QString::number(n) +
               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    used.insert(path);
    return path;
}

// What the two passes share. plan fills pageMap, names and used; styles and styleSheetNeeded can
// change while the pages are written, through the pointers in SitePageContext.
struct Run {
    QHash<int, QString> pageMap;
    QSet<QString> names;
    SiteStyles styles;
    bool styleSheetNeeded = false;
    QSet<QString> used;
    bool wikiLinks = false;
    bool mashedOnly = false;
};

// Walks the whole tree before anything is written, so that a page can link to one that comes
// later. wikiLinks and mashedOnly must be set before the call, because they decide which names are
// collected.
QList<Planned> plan(const ZRRecordList& records, const QString& folder, Run& run)
{
    QList<Planned> planned;
    for (const ZRRecordPtr& record : records) {
        if (!record) continue;
        Planned item;
        item.record = record;
        item.path = uniquePath(ExportSitePlugin::outputPath(folder, record.get()), run.used);
        if (isPage(record.get())) {
            run.pageMap.insert(record->ID(), item.path);
            if (run.wikiLinks) record->addSeparatedAliasesAndName(!run.mashedOnly, &run.names);
        }
        // The children go below the path made unique above: of two groups called "Photos" the
        // second fills "Photos-1", and their contents do not mix.
        if (record->isNode()) item.children = plan(record->childs(), item.path, run);
        planned << item;
    }
    return planned;
}

// Writes the planned records into their folder (made with its parents);
// groups recurse with the style sheet one folder further up.
bool exportRecords2Path(const QList<Planned>& items, const QString& folder, const QString& link,
           const QString& pageTemplate, SitePageContext& context, VarnoApplication& application)
{
    // The folder is made even for an empty group. If that fails, it and all below it are skipped,
    // while the caller goes on with its other records.
    if (!varno::createPath(folder)) {
        platform::log(QStringLiteral("Export Site: the folder %1 could not be made.").arg(folder));
        return false;
    }
    bool result = true;
    for (const Planned& item : items) {
        application.stepProgressCmdRecord(zrscript::value(item.record));
        if (isPage(item.record.get())) {
            // Set again for each page, because the context is shared: after a group has been
            // written it still holds that group's longer link.
            context.styleSheetLink = link;
            // The call stands before "&& result" on purpose. The other way round, one failed page
            // would short-circuit the writing of all later ones.
            result = exportRecord2Path(item.record.get(), item.record->type(), item.path, pageTemplate,
                                       context) &&
                     result;
        }
        // Each level puts "../" in front: "website.css" at the top, "../website.css" in a group,
        // "../../website.css" in a group inside it.
        if (item.record->isNode())
            result = exportRecords2Path(item.children, item.path, QStringLiteral("../%1").arg(link), pageTemplate,
                           context, application) &&
                     result;
    }
    return result;
}

} // namespace

// --- The options view ---------------------------------------------------------------------------

SiteExportAccessoryViewController::SiteExportAccessoryViewController() = default;

SiteExportAccessoryViewController::~SiteExportAccessoryViewController()
{
    delete m_accessoryView;
}

// Use this and not the bare constructor, which makes no widgets; awakeFromNib builds the view and
// fills it from the stored settings.
std::unique_ptr<SiteExportAccessoryViewController>
SiteExportAccessoryViewController::siteExportAccessoryViewController()
{
    auto controller = std::make_unique<SiteExportAccessoryViewController>();
    controller->awakeFromNib();
    return controller;
}

void SiteExportAccessoryViewController::awakeFromNib()
{
    auto* view = new QWidget();
    Ui::Site ui;
    ui.setupUi(view);
    m_accessoryView = view;
    m_template = ui.templatePopUp;
    m_encoding = ui.encoding;
    m_entities = ui.entities;
    loadSettings();
}

void SiteExportAccessoryViewController::loadSettings()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    m_template->clear();
    m_template->addItems(ExportSitePlugin::templateNames());
    // A stored template whose file is gone is not found and gives -1; the pop-up then stays on its
    // first entry.
    const int stored = m_template->findText(defaults.stringForKey(kTemplateKey, QStringLiteral("Default")));
    if (stored >= 0) m_template->setCurrentIndex(stored);
    m_template->setEnabled(m_template->count() > 0);
    m_encoding->clear();
    for (varno::StringEncoding encoding : pageEncodings())
        m_encoding->addItem(localizedNameOfEncoding(encoding), QVariant::fromValue(quint32(encoding)));
    // Looks for the same quint32 that was attached to the entries above. An encoding that is not
    // offered falls back to the first entry.
    const int encoding = m_encoding->findData(
        QVariant::fromValue(quint32(defaults.integerForKey(kEncodingKey, kStringEncodingUTF8))));
    m_encoding->setCurrentIndex(encoding >= 0 ? encoding : 0);
    m_entities->setChecked(defaults.boolForKey(kEntitiesKey, false));
}

void SiteExportAccessoryViewController::saveSettings()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // Without any template there is no current entry. Removing the key lets later reads fall back
    // to "Default" where an empty name would otherwise be stored.
    if (m_template->currentIndex() >= 0)
        defaults.setObject(m_template->currentText(), kTemplateKey);
    else
        defaults.removeObjectForKey(kTemplateKey);
    defaults.setInteger(m_encoding->currentData().toUInt(), kEncodingKey);
    defaults.setBool(m_entities->isChecked(), kEntitiesKey);
}

// --- The plug-in --------------------------------------------------------------------------------

ExportSitePlugin::ExportSitePlugin()
{
    // The same values are passed as fallbacks wherever these keys are read, so change them
    // together.
    platform::UserDefaults::standardUserDefaults().registerDefaults(
        {{kTemplateKey, QStringLiteral("Default")},
         {kEncodingKey, qint64(kStringEncodingUTF8)},
         {kEntitiesKey, false}});
}

QString ExportSitePlugin::bundleFolder()
{
    return bundleresources::bundleFolder(&ExportSitePlugin::staticMetaObject);
}

QStringList ExportSitePlugin::templateNames()
{
    // The names come without ".html", and exportRecords adds it again to load the template. The
    // page "convertToHTML" has no extension and therefore does not appear in the list.
    QStringList names;
    const QStringList files = QDir(bundleFolder()).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        names << QFileInfo(file).completeBaseName();
    return names;
}

QString ExportSitePlugin::dataDescription()
{
    return siteText("as Website...");
}

QString ExportSitePlugin::outputPath(const QString& folder, ZRRecord* record)
{
    QString name = varno::nonUmlautedNormalizedString(record->filename());
    // Never a folder of its own or a way out of the folder.
    name = varno::stringByCreatingFilename(name);
    if (name.isEmpty()) name = QStringLiteral("Untitled");
    const QString path = folder + QLatin1Char('/') + name;
    const quint32 type = record->type();
    // A PDF preview is preferred to an HTML one. With either, "Report.xyz" becomes "Report.pdf" or
    // "Report.html"; with neither, the file keeps its own extension.
    if (type == code("****")) {
        if (packageHolds(record, "Preview.pdf")) return varno::stringByReplacingPathExtensionWith(path, QStringLiteral("pdf"));
        if (packageHolds(record, "Preview.html")) return varno::stringByReplacingPathExtensionWith(path, QStringLiteral("html"));
        return path;
    }
    if (type == code("rtfd") || type == code("rtf ") || type == code("tabl") || type == code("wbar") ||
        type == code("html"))
        return varno::stringByReplacingPathExtensionWith(path, QStringLiteral("html"));
    // Scripts and style sheets can be stored as text records. They keep their names, since other
    // pages refer to them by these; "readme.txt" becomes "readme.html".
    if (type == code("ctxt") || type == code("scpt") || type == code("txt "))
        return keepsExtension(name) ? path : varno::stringByReplacingPathExtensionWith(path, QStringLiteral("html"));
    return path;
}

QByteArray ExportSitePlugin::styleSheet(const SiteStyles& styles)
{
    // The collected rules follow the fixed ones, because in CSS the later of two equally specific
    // rules wins.
    const QString text = readResource(kStyleSheetName) + styles.rules();
    QByteArray ascii;
    ascii.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // ASCII passes unchanged and everything else is escaped, so the file reads the same
        // whatever encoding the pages use.
        if (c.unicode() < 0x80) {
            ascii += char(c.unicode());
            continue;
        }
        // The escape is the code point in hex: é (U+00E9) gives e9. A character beyond U+FFFF is
        // two units, D83D and DE00 for U+1F600; they are joined into 1f600, and ++i steps over the
        // second. A lone half is escaped by its own number.
        char32_t point = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            point = QChar::surrogateToUcs4(c, text.at(++i));
        // A CSS escape ends with one blank, which the reader drops.
        ascii += QStringLiteral("\\%1 ").arg(quint32(point), 0, 16).toLatin1();
    }
    return ascii;
}

bool ExportSitePlugin::exportRecords(const ZRRecordList& records, ZRDatabase* database)
{
    // The controller owns the view and deletes it, so it has to live until the panel has run and
    // saveSettings has read the controls.
    std::unique_ptr<SiteExportAccessoryViewController> options =
        SiteExportAccessoryViewController::siteExportAccessoryViewController();
    ExportPanels::Request request;
    request.title = siteText("Export");
    request.prompt = siteText("Save");
    request.accessoryView = options->accessoryView();
    const QString chosen = ExportPanels::shared().runFolderPanel(request);
    // Nothing has been stored or shown yet, so without a chosen folder there is nothing to undo.
    if (chosen.isEmpty()) return false;

    Run run;
    // Must come before the defaults are read below, or the export would use the settings of the
    // previous run.
    options->saveSettings();
    VarnoApplication application;
    application.showProgressCmdTitle(siteText("Exporting"), 0, false, false);
    bool result = false;
    try {
        if (ZaroPreferences* preferences = ScriptingServices::shared().preferences()) {
            run.wikiLinks = preferences->automaticWikiLinks();
            if (run.wikiLinks) run.mashedOnly = preferences->onlyMashedWords();
        }
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        // The context points into run, so what the page writer notes there is found again by the
        // style sheet step. run is declared outside the try block and outlives it.
        SitePageContext context;
        context.database = database;
        context.names = &run.names;
        context.mashedWords = run.mashedOnly;
        context.pageMap = &run.pageMap;
        context.styles = &run.styles;
        context.styleSheetNeeded = &run.styleSheetNeeded;
        context.entities = defaults.boolForKey(kEntitiesKey, false);
        context.encoding = varno::StringEncoding(defaults.integerForKey(kEncodingKey, kStringEncodingUTF8));
        // One absolute, cleaned form is the base of all planned paths, which uniquePath compares
        // as plain strings.
        const QString destination = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
        const QString pageTemplate =
            readResource(defaults.stringForKey(kTemplateKey, QStringLiteral("Default")) + QStringLiteral(".html"));

        const QList<Planned> planned = plan(records, destination, run);
        result = exportRecords2Path(planned, destination, kStyleSheetName, pageTemplate, context, application);
        // Stands after the pages, since they decide whether the sheet is needed and which rules go
        // in. If it cannot be written, the whole export counts as failed although the pages
        // remain.
        if (run.styleSheetNeeded) {
            QString error;
            const bool written = platform::FileSystem::replaceFile(
                destination + QLatin1Char('/') + kStyleSheetName, styleSheet(run.styles), &error);
            if (!written) platform::log(QStringLiteral("Export Site: the style sheet was not written: %1").arg(error));
            result = written && result;
        }
    } catch (const std::exception& exception) {
        platform::log(QStringLiteral("Export Site: %1\n%2")
                          .arg(platform::exceptionClassName(exception), QString::fromUtf8(exception.what())));
        result = false;
    }
    // Placed after the catch block so that the progress display also goes away when an exception
    // was caught.
    application.hideProgressCmd();
    return result;
}

bool ExportSitePlugin::supportsRecordType(PluginRecordType type)
{
    static const quint32 supported[] = {code("****"), code("ctxt"), code("rtf "), code("rtfd"),
                                        code("scpt"), code("tabl"), code("txt "), code("wbar")};
    for (quint32 each : supported)
        if (quint32(type) == each) return true;
    return false;
}

bool ExportSitePlugin::supportsRecord(ZRRecord* record)
{
    if (!record || !isPage(record)) return false;
    if (record->type() != code("****")) return true;
    // Stricter than outputPath: a package with just a PDF preview has a place in an export but is
    // not supported here.
    return packageHolds(record, "Preview.html");
}

QString ExportSitePlugin::convertRecordToHTML(ZRRecord* record)
{
    if (!record) return QString();
    const QString pageTemplate = readResource(QStringLiteral("convertToHTML"));
    if (pageTemplate.isNull()) return QString();
    // The UUID in the name keeps the temporary pages of different records apart.
    const QString page = QStringLiteral("%1/___varno_convert_to_html_%2___.html")
                             .arg(QDir::tempPath(), record->UUID());
    SiteStyles styles;
    QSet<QString> names;
    QStringList attachments;
    SitePageContext context;
    // Held in a variable for the whole call, because the context takes just the raw pointer.
    const ZRDatabasePtr database = record->database();
    context.database = database.get();
    context.names = &names;
    // There is no shared style sheet next to a single page, so its styles are asked for inline. No
    // plan runs either: names starts out empty and no pageMap is set.
    context.styles = &styles;
    context.inlineStyles = true;
    context.conversionMode = true;
    context.writtenAttachments = &attachments;
    QString html;
    if (exportRecord2Path(record, record->type(), page, pageTemplate, context)) {
        QFile file(page);
        if (file.open(QIODevice::ReadOnly)) html = QString::fromUtf8(file.readAll());
    }
    // Nothing stays behind: the page's pictures travel inside it.
    const QMimeDatabase mime;
    for (const QString& path : std::as_const(attachments)) {
        QFile file(path);
        // If the page failed, html is still null and nothing is embedded, but the files already
        // written are removed all the same.
        if (!html.isNull() && file.open(QIODevice::ReadOnly)) {
            QString name = QFileInfo(path).fileName();
            // A question mark would begin a query in an address, so the page has it as %3f:
            // "a?b.png" is looked for as "./a%3fb.png", quotes included.
            name.replace(QLatin1Char('?'), QLatin1String("%3f"));
            // MatchExtension finds the type from the file name without reading the content;
            // "a.png" gives "data:image/png;base64," followed by the data.
            const QString dataURL = QStringLiteral("data:%1;base64,%2")
                                        .arg(mime.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name(),
                                             QString::fromLatin1(file.readAll().toBase64()));
            html.replace(QStringLiteral("\"./%1\"").arg(name), QLatin1Char('"') + dataURL + QLatin1Char('"'));
            file.close();
        }
        QFile::remove(path);
    }
    QFile::remove(page);
    return html;
}
