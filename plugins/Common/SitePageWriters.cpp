/*
 * Writes one record as part of an exported site. exportRecord2Path chooses the way by type code:
 * text and sheets fill a page template, markup is encoded again, web archives are unpacked, ready
 * previews are copied, and the rest goes to the application's own export. For text, the record's
 * placeholders are filled first, then bodyOfTextStorage builds the body and collects its styles,
 * and only then can the style rules be put in and the page be written. The context carries what
 * calls share, such as style lists, the page map and the list of written files.
 */
#include "plugins/Common/SitePageWriters.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/images/ImageFileTypes.h"
#include "Classes/markup/Entities.h"
#include "Classes/markup/FeedDisplay.h"
#include "Classes/markup/MarkupData.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringTrimming.h"
#include "Classes/urls/URLStrings.h"
#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "Zaro/scripting/proxies/ZRRecordServerAndPlugins.h"
#include "ZaroHelper/media/MovieExtensions.h"
#include "frameworks/foundation/WikiLinks.h"
#include "platform/AttributedString.h"
#include "platform/ExceptionBoundary.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/WebArchive.h"
#include "plugins/Common/PageEncoding.h"
#include "plugins/Common/SheetCells.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtGui/QTextTable>

#include <stdexcept>

const char* const kMoviePluginPage = "about:plugins";

namespace {

// Accepts exactly four characters, as the fifth is the closing null. The space in "rtf " and "txt
// " therefore belongs to the code, and a shorter literal does not compile.
constexpr quint32 code(const char (&c)[5])
{
    return fourCharCode(c);
}

void logFailure(const char* writer, const std::exception& exception)
{
    platform::log(QStringLiteral("%1:\n%2\n%3")
                      .arg(QLatin1String(writer), platform::exceptionClassName(exception),
                           QString::fromUtf8(exception.what())));
}

QString entities(const QString& text)
{
    return varno::stringByConvertingCharactersToStandardEntities(text);
}

// Picks out the style sheets and scripts among text records. exportRecord2Path keeps these out of
// the page template, since wrapping them in a page would make them useless to the pages that load
// them.
bool isScriptExtension(const QString& extension)
{
    for (const char* kept : {"css", "js", "jscript", "javascript"})
        if (extension.compare(QLatin1String(kept), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Looks inside the record's path as if it were a folder, so for /a/x it tries /a/x/QuickLook/ and
// the given name. An ordinary file has nothing below it and answers null.
QString previewOfPackage(ZRRecord* record, const char* name)
{
    const QString path = record ? record->path() : QString();
    if (path.isEmpty()) return QString();
    const QString preview = path + QStringLiteral("/QuickLook/") + QLatin1String(name);
    return QFileInfo(preview).isFile() ? preview : QString();
}

bool copyFile(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite, so an existing target has to go first.
    if (QFileInfo::exists(to)) QFile::remove(to);
    return QFile::copy(from, to);
}

// Not atomically: pages find their pictures by name as they are written.
bool writeFileData(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write, on a full disk for example, counts as a failure.
    const bool written = file.write(data) == data.size();
    file.close();
    return written;
}

// The position in the list is the number in the class name, so equal styles share one class. With
// two styles listed, a repeat of the second answers 1 and a new one is appended as 2. Entries must
// not be removed or reordered while markup refers to them.
int classNumber(QStringList& list, const QString& style)
{
    qsizetype index = list.indexOf(style);
    if (index < 0) {
        list << style;
        index = list.size() - 1;
    }
    return int(index);
}

// QString::number ignores the locale, so the decimal sign is the dot that CSS requires.
QString fixed1(double value)
{
    return QString::number(value, 'f', 1);
}

// Document units (96 per inch) as points.
double points(double units)
{
    return units * 0.75;
}

bool hasColor(const QBrush& brush)
{
    return brush.style() != Qt::NoBrush;
}

// The platform's alignment numbers: left 0, right 1, centre 2, justified 3,
// natural 4.
int alignmentOf(const QTextBlockFormat& format)
{
    // A block without an alignment of its own is natural, not left. The callers use values below 4
    // as an index into their tag tables and write no align attribute for 4, so the numbers and
    // those tables must change together.
    if (!format.hasProperty(QTextFormat::BlockAlignment)) return 4;
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignJustify) return 3;
    if (alignment & Qt::AlignHCenter) return 2;
    if (alignment & Qt::AlignRight) return 1;
    if (alignment & Qt::AlignLeft) return 0;
    return 4;
}

// The tables around the block, outermost first.
QList<QTextTable*> tablesOfBlock(const QTextBlock& block)
{
    QList<QTextTable*> tables;
    // The cursor starts in the innermost frame and the walk goes outwards; prepending turns that
    // round. The order matters because bodyOfTextStorage compares this list with its stack of open
    // tables by depth.
    QTextCursor cursor(block);
    for (QTextFrame* frame = cursor.currentFrame(); frame; frame = frame->parentFrame())
        if (auto* table = qobject_cast<QTextTable*>(frame)) tables.prepend(table);
    return tables;
}

// The text is also the key by which classNumber recognises equal cells, so the same format must
// always give the same string, down to the spaces.
QString cellStyle(const QTextTableCellFormat& format)
{
    QString style;
    if (format.leftBorder() > 0)
        style += QStringLiteral("border-style: solid; border-width: %1px %2px %3px %4px; ")
                     .arg(fixed1(points(format.bottomBorder())), fixed1(points(format.rightBorder())),
                          fixed1(points(format.topBorder())), fixed1(points(format.leftBorder())));
    else
        style += QStringLiteral("border-style: none; ");
    style += QStringLiteral("padding: %1px %2px %3px %4px; ")
                 .arg(fixed1(points(format.topPadding())), fixed1(points(format.leftPadding())),
                      fixed1(points(format.topPadding())), fixed1(points(format.leftPadding())));
    if (hasColor(format.background()))
        style += QStringLiteral("background-color: %1; ").arg(sitepages::htmlColor(format.background().color()));
    if (format.leftBorder() > 0 && hasColor(format.leftBorderBrush()))
        style += QStringLiteral("border-color: %1; ")
                     .arg(sitepages::htmlColor(format.leftBorderBrush().color()));
    return style;
}

// Only a fixed width above zero is written as a number; a percentage or variable width falls back
// to the full width. The tag is complete, and rows and cells are opened later by
// bodyOfTextStorage.
QString tableOpener(QTextTable* table)
{
    const QTextTableFormat format = table->format();
    const QTextLength width = format.width();
    const bool absolute = width.type() == QTextLength::FixedLength && width.rawValue() > 0;
    const bool colour = hasColor(format.background());
    const QString color = colour ? sitepages::htmlColor(format.background().color()) : QString();
    const QString widthText = QString::number(width.rawValue(), 'f', 0);
    if (absolute && colour)
        return QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\" width=\"%1\" bgcolor=\"%2\">\n")
            .arg(widthText, color);
    if (absolute)
        return QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\" width=\"%1\">\n").arg(widthText);
    if (colour)
        return QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\" bgcolor=\"%1\">\n")
            .arg(color);
    return QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\">\n");
}

// Closes the current cell and row along with the table. That is why the last cell of a table is
// left open until the table itself ends.
const QString kTableCloser = QStringLiteral("</td>\n</tr>\n</table>\n");

QString fontStyle(const QTextCharFormat& format, const QTextDocument& document)
{
    const QFont font = format.font();
    QString family = font.family();
    if (family.isEmpty()) family = document.defaultFont().family();
    double size = format.fontPointSize();
    // The size is looked for in the run's format, then in its font, then in the document's default
    // font. A font sized in pixels reports -1 points and so falls through as well.
    if (size <= 0) size = font.pointSizeF();
    if (size <= 0) size = document.defaultFont().pointSizeF();
    QString style = QStringLiteral("font-family: '%1'; font-size: %2px;").arg(family, fixed1(size));
    const QBrush foreground = format.foreground();
    // Black text, and white background below, are left out, so such runs share a class with runs
    // that have no colour set.
    if (hasColor(foreground) && foreground.color().rgb() != QColor(Qt::black).rgb())
        style += QStringLiteral(" color: %1;").arg(sitepages::htmlColor(foreground.color()));
    const QBrush background = format.background();
    if (hasColor(background) && background.color().rgb() != QColor(Qt::white).rgb())
        style += QStringLiteral(" background-color: %1;").arg(sitepages::htmlColor(background.color()));
    return style;
}

bool isWhiteText(const QString& text)
{
    for (QChar c : text)
        if (!c.isSpace()) return false;
    return true;
}

// The state of one page's attachments.
struct Attachments {
    QString pageFolder;
    QString pageBaseName;
    // Used in the file name and raised only when an element is finished, so a skipped attachment
    // takes no number. A page named index.html gets index-0 and then index-1.
    int counter = 0;
    QHash<QByteArray, QString> written; // digest of contents -> element
    QStringList* writtenFiles = nullptr;
};

// An unescaped question mark would start a query in the address and cut the file name short. Only
// the markup uses this form; the file on disk keeps its plain name.
QString emittedFileName(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('?'), QLatin1String("%3f"));
    return entities(escaped);
}

// The element of the attachment (written beside the page); empty when it
// is skipped.
QString attachmentElement(const QTextDocument& document, const QTextImageFormat& format,
                          const QString& link, Attachments& attachments)
{
    const QString fileName = platform::attachmentFileName(format);
    const QByteArray data = platform::attachmentData(document, format.name());
    if (data.isEmpty() || fileName.isEmpty()) return QString();
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    const QString key = link;
    // The same contents under the same link give the element already made, without a second file.
    // The link belongs to the key because the anchor is part of an image's element; the digest has
    // a fixed length, so the two cannot run into each other.
    if (const auto found = attachments.written.constFind(digest + key.toUtf8());
        found != attachments.written.constEnd())
        return found.value();

    const QString extension = QFileInfo(fileName).suffix();
    QString element;
    const QString stem = QStringLiteral("%1-%2").arg(attachments.pageBaseName).arg(attachments.counter);
    if (varno::isImageExtension(extension, QString())) {
        QString name;
        QByteArray bytes;
        // Formats that browsers show are written byte for byte; other images are decoded and saved
        // as PNG, and one that cannot be decoded is skipped.
        if (varno::isWebImageExtension(extension)) {
            name = stem + QLatin1Char('.') + extension;
            bytes = data;
        } else {
            QImage image;
            if (!image.loadFromData(data) || image.isNull()) return QString();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG")) return QString();
            name = stem + QStringLiteral(".png");
        }
        const QString path = attachments.pageFolder + QLatin1Char('/') + name;
        if (!writeFileData(path, bytes)) return QString();
        if (attachments.writtenFiles) *attachments.writtenFiles << path;
        element = QStringLiteral("<img src=\"./%1\"/>").arg(emittedFileName(name));
        if (!link.isEmpty())
            element = QStringLiteral("<a href=\"%1\">").arg(entities(link)) + element + QStringLiteral("</a>");
    } else if (varno::Movie::isQuickTimeExtension(extension, QString())) {
        const QString name = stem + QLatin1Char('.') + extension;
        const QString path = attachments.pageFolder + QLatin1Char('/') + name;
        if (!writeFileData(path, data)) return QString();
        // The movie is opened from the written file, so writing has to come first. A file that
        // does not open is removed again and is not entered among the written files.
        std::unique_ptr<varno::Movie> movie = varno::Movie::initWithFile(path);
        if (!movie) {
            QFile::remove(path);
            return QString();
        }
        if (attachments.writtenFiles) *attachments.writtenFiles << path;
        element = QStringLiteral("<embed src=\"./%1\" controller=\"true\" type=\"video/quicktime\"")
                      .arg(emittedFileName(name));
        const QSizeF size = movie->movieSize();
        // A movie of 320 by 240 is embedded with width 320 and height 256; without a usable size
        // the attributes are left out.
        if (size.width() > 0 && size.height() > 0)
            element += QStringLiteral(" width=\"%1\" height=\"%2\"")
                           .arg(int(size.width()))
                           .arg(int(size.height()) + 16);
        element += QStringLiteral(" border=\"0\" pluginspage=\"%1\"/>").arg(QLatin1String(kMoviePluginPage));
    } else {
        return QString();
    }
    ++attachments.counter;
    attachments.written.insert(digest + key.toUtf8(), element);
    return element;
}

// The link's target in the page: null removes it.
QString linkTarget(const QString& href, const QString& runText, const QString& pagePath,
                   const SitePageContext& context)
{
    if (href.isEmpty()) return QString();
    const QString& link = href;
    // Ordinary links pass unchanged. Only wiki links need the application to find the record they
    // name.
    if (!isVarnoWikiStringURL(link)) return href;
    VarnoApplication application;
    const QVariant destination = application.destinationOfLink(
        link, runText,
        context.database ? zrscript::value(ZRDatabase::databaseWithKBase(context.database->kbase()))
                         : QVariant());
    // No record behind the link means null, and bodyOfTextStorage then writes the run's text
    // without an anchor.
    if (!destination.canConvert<ZRRecordPtr>()) return QString();
    const ZRRecordPtr record = destination.value<ZRRecordPtr>();
    if (!record) return QString();
    // A record that has a page in the map is linked by a path relative to this page's folder, so
    // the links hold when the whole site is moved. A record without one is linked by its own URL,
    // if it has any.
    if (context.pageMap && context.pageMap->contains(record->ID())) {
        const QString target = context.pageMap->value(record->ID());
        const QString relative =
            varno::relativePathToDirectory(target, QFileInfo(pagePath).absolutePath());
        const QString escaped = varno::stringByAddingPercentEscapesToURL(
            relative, context.encoding, QString(), QStringLiteral(":?&;@"));
        return escaped.isNull() ? QString() : escaped;
    }
    const QString url = record->url();
    return url.isEmpty() ? QString() : url;
}

} // namespace

// --- Helpers ----------------------------------------------------------------------------------

QString SiteStyles::rules() const
{
    // The numbers are the list positions that classNumber handed out, so the third font style is
    // font.font2. Call this only after the bodies it serves are built; styles added later would
    // have no rule.
    QString rules;
    for (qsizetype i = 0; i < cellStyles.size(); ++i)
        rules += QStringLiteral("td.td%1 { %2 }\n").arg(i).arg(cellStyles[i]);
    for (qsizetype i = 0; i < fontStyles.size(); ++i)
        rules += QStringLiteral("font.font%1 { %2 }\n").arg(i).arg(fontStyles[i]);
    for (qsizetype i = 0; i < paragraphStyles.size(); ++i)
        rules += QStringLiteral("div.div%1 { %2 }\n").arg(i).arg(paragraphStyles[i]);
    return rules;
}

namespace sitepages {

// Each part is padded to two digits: red 0, green 128 and blue 255 give #0080ff. Transparency is
// dropped.
QString htmlColor(const QColor& color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'));
}

// Fills what depends only on the record and the context. The styles and content placeholders stay
// for the writers, which know them only later. Without a record the fields become empty, so no
// placeholder shows in the page.
void fillRecordPlaceholders(QString& page, ZRRecord* record, const SitePageContext& context)
{
    // A null link leaves the placeholder in the page, while an empty one removes it.
    if (!context.styleSheetLink.isNull())
        page.replace(QLatin1String("%stylesheet%"), context.styleSheetLink);
    const QLocale locale;
    auto date = [&](const QDateTime& when) {
        return when.isValid() ? locale.toString(when.toLocalTime(), QLocale::LongFormat) : QString();
    };
    page.replace(QLatin1String("%title%"), entities(record ? record->name() : QString()));
    page.replace(QLatin1String("%database%"),
                 entities(context.database ? context.database->name() : QString()));
    page.replace(QLatin1String("%location%"), entities(record ? record->displayLocation() : QString()));
    page.replace(QLatin1String("%creation%"), entities(record ? date(record->creation()) : QString()));
    page.replace(QLatin1String("%modification%"),
                 entities(record ? date(record->modification()) : QString()));
    // The name declared in the page comes from the same context field that writePage encodes with;
    // the two must agree or browsers misread the text.
    page.replace(QLatin1String("%charset%"), ianaCharsetNameOfEncoding(context.encoding));
}

bool writePage(const QString& page, const QString& path, const SitePageContext& context)
{
    // Entities are made before encoding, so characters outside the page's encoding can survive as
    // plain markup instead of making the conversion fail.
    const QString text = context.entities ? varno::stringByConvertingCharactersToEntities(page) : page;
    const QByteArray data = varno::dataUsingEncoding(text, context.encoding);
    // Null means that the text does not fit the encoding. Nothing is written then, so a file
    // already at the path stays as it was.
    if (data.isNull()) {
        platform::log(QStringLiteral("The page %1 cannot be written in its encoding.").arg(path));
        return false;
    }
    QString error;
    if (!platform::FileSystem::replaceFile(path, data, &error)) {
        platform::log(QStringLiteral("The page %1 could not be written: %2").arg(path, error));
        return false;
    }
    return true;
}

// Maps an encoded URL path below basePath to a file below folder, and answers null for anything
// that does not fit. With the base /site/, the path /site/img/a%20b.png becomes img/a b.png in the
// folder. The base is compared without regard to case and should end in a slash, since what
// follows it must not begin with one.
QString resourceDestination(const QString& urlPath, const QString& basePath, const QString& folder)
{
    if (folder.isEmpty() || !urlPath.startsWith(basePath, Qt::CaseInsensitive)) return QString();
    // Decoded before the checks, because %2e%2e and %2f turn into dots and slashes only here and
    // would otherwise pass as ordinary names.
    const QString rest = QUrl::fromPercentEncoding(urlPath.mid(basePath.size()).toUtf8());
    if (rest.isEmpty() || rest.contains(QChar(0)) || rest.startsWith(QLatin1Char('/'))) return QString();
    const QStringList components = rest.split(QLatin1Char('/'));
    // Such parts are refused, not resolved. An empty part also comes from a path that ends in a
    // slash, which names no file.
    for (const QString& component : components)
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            return QString();
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString destination = QDir::cleanPath(root + QLatin1Char('/') + components.join(QLatin1Char('/')));
    if (!destination.startsWith(root + QLatin1Char('/'))) return QString();
    // A link inside the folder must not lead out of it either.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // Only existing paths have a canonical form, and the file's folder may yet have to be created.
    // The walk therefore goes up to the nearest folder that exists: for a/b/c.png with only a
    // present, a is the one compared with the root.
    QString existing = QFileInfo(destination).absolutePath();
    while (!existing.isEmpty() && !QFileInfo::exists(existing) && existing != root)
        existing = QFileInfo(existing).absolutePath();
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (!canonicalRoot.isEmpty() && !canonical.isEmpty() && canonical != canonicalRoot &&
        !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return QString();
    // The walk above covers the folders but not the file's own name, and writing to a link would
    // change the file it points to.
    if (QFileInfo(destination).isSymLink()) return QString();
    return destination;
}

QString bodyOfSheet(const QString& name, bool haveCells, const QStringList& columns,
                    const QList<QStringList>& cells)
{
    QString body = QStringLiteral("<table class=\"sheet\" cellspacing=\"0\" cellpadding=\"0\"><caption "
                                  "class=\"sheet\">%1</caption>\n<tr class=\"head\">")
                       .arg(entities(name));
    // A sheet whose cells could not be had still gives a complete table, with its caption and an
    // empty head row.
    if (!haveCells) return body + QStringLiteral("</tr>\n</table>\n");
    // No columns, no header cells (and nothing to divide by).
    const int width = columns.isEmpty() ? 100 : int(100 / columns.size());
    // The width is a whole percentage with the remainder dropped, so three columns get 33% each.
    for (const QString& column : columns)
        body += QStringLiteral("<th class=\"row\" width=\"%1%\">%2</th>").arg(width).arg(entities(column));
    body += QStringLiteral("</tr>\n");
    for (qsizetype r = 0; r < cells.size(); ++r) {
        body += r % 2 == 0 ? QStringLiteral("<tr class=\"main\">\n") : QStringLiteral("<tr class=\"alt\">\n");
        const QStringList& row = cells[r];
        // The columns set the length of each row. With three columns, a row of two cells gets one
        // blank filler and a row of five loses its last two.
        for (qsizetype j = 0; j < columns.size(); ++j)
            body += QStringLiteral("\t<td class=\"row\" name=\"%1\">%2</td>\n")
                        .arg(entities(columns[j]),
                             j < row.size() ? entities(row[j]) : QStringLiteral("&nbsp;"));
        body += QStringLiteral("</tr>\n");
    }
    body += QStringLiteral("</table>\n");
    return body;
}

QString bodyOfTextStorage(const QTextDocument& text, const QString& pagePath,
                          const SitePageContext& context)
{
    // Stands in when the context has no style lists. The markup needs class numbers in either
    // case, but exportTextStorage2Path writes no rules for these.
    static SiteStyles scratch;
    SiteStyles& styles = context.styles ? *context.styles : scratch;
    Attachments attachments;
    attachments.pageFolder = QFileInfo(pagePath).absolutePath();
    // Only the last suffix is cut: the attachments of a.b.html are named a.b-0 and so on.
    attachments.pageBaseName = QFileInfo(pagePath).completeBaseName();
    attachments.writtenFiles = context.writtenAttachments;

    // One entry for each table the markup is currently inside, outermost first like the answer of
    // tablesOfBlock. Row and column tell which cell was opened last, with -1 before the first.
    struct OpenTable {
        QTextTable* table;
        int row = -1;
        int column = -1;
    };
    QList<OpenTable> open;
    QString body;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        // Caught for each paragraph, so one that fails is logged and the rest of the page is still
        // written.
        try {
            const QList<QTextTable*> tables = tablesOfBlock(block);
            const QString blockText = block.text();
            const QTextBlockFormat format = block.blockFormat();
            // Tables: close what this paragraph is not in, open what it is in.
            while (!open.isEmpty() && (open.size() > tables.size() ||
                                       open.last().table != tables[open.size() - 1])) {
                // Closes from the inside until the stack matches the start of the block's own
                // list. With A and B open and a paragraph in A and C, B is closed here and C is
                // opened below, while A stays open.
                body += kTableCloser;
                open.removeLast();
            }
            // Comes after the closing, so that a blank line following a table lands outside it. An
            // empty paragraph inside a table must go on, because its cell still has to be opened.
            if (blockText.isEmpty() && tables.isEmpty()) {
                body += QStringLiteral("&nbsp;<br/>\n");
                continue;
            }
            for (qsizetype depth = open.size(); depth < tables.size(); ++depth) {
                body += tableOpener(tables[depth]);
                open.append({tables[depth]});
            }
            const bool inCell = !open.isEmpty();
            bool division = false;
            if (inCell) {
                OpenTable& current = open.last();
                const QTextTableCell cell = current.table->cellAt(block.position());
                // A further paragraph of the same cell opens nothing and simply continues the
                // cell.
                if (cell.row() != current.row || cell.column() != current.column) {
                    if (cell.row() != current.row) {
                        // A table just opened has no cell and row to close yet.
                        if (current.row >= 0) body += QStringLiteral("</td>") + QStringLiteral("</tr>\n");
                        body += QStringLiteral("<tr>\n");
                    } else {
                        body += QStringLiteral("</td>");
                    }
                    current.row = cell.row();
                    current.column = cell.column();
                    const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                    const int number = classNumber(styles.cellStyles, cellStyle(cellFormat));
                    const int columns = cell.columnSpan();
                    const int rows = cell.rowSpan();
                    if (columns > 1) {
                        body += QStringLiteral("<td class=\"td%1\" colspan=\"%2\"").arg(number).arg(columns);
                        if (rows > 1) body += QStringLiteral(" rowspan=\"%1\"").arg(rows);
                    } else if (rows > 1) {
                        body += QStringLiteral("<td class=\"td%1\" rowspan=\"%2\"").arg(number).arg(rows);
                    } else {
                        body += QStringLiteral("<td class=\"td%1\"").arg(number);
                    }
                    const QList<QTextLength> widths = current.table->format().columnWidthConstraints();
                    // A column beyond the list gives a default length of zero, and so no width
                    // attribute. A variable length gets none either.
                    const QTextLength width = widths.value(cell.column());
                    if (width.rawValue() > 0) {
                        if (width.type() == QTextLength::PercentageLength)
                            body += QStringLiteral(" width=\"%1%\"").arg(QString::number(width.rawValue(), 'f', 0));
                        else if (width.type() == QTextLength::FixedLength)
                            body += QStringLiteral(" width=\"%1\"").arg(QString::number(width.rawValue(), 'f', 0));
                    }
                    switch (cellFormat.verticalAlignment()) {
                    case QTextCharFormat::AlignTop:
                        body += QStringLiteral(" valign=\"top\"");
                        break;
                    case QTextCharFormat::AlignMiddle:
                        body += QStringLiteral(" valign=\"middle\"");
                        break;
                    case QTextCharFormat::AlignBottom:
                        body += QStringLiteral(" valign=\"bottom\"");
                        break;
                    default:
                        break;
                    }
                    static const char* const aligns[] = {" align=\"left\">", " align=\"right\">",
                                                         " align=\"center\">", " align=\"justify\">"};
                    // The cell tag carries the alignment, so the first paragraph decides for the
                    // whole cell. The strings also close the tag, so no attribute can follow.
                    const int alignment = alignmentOf(format);
                    body += alignment < 4 ? QLatin1String(aligns[alignment]) : QLatin1String(">");
                }
            } else {
                static const char* const openers[] = {"<div align=\"left\"", "<div align=\"right\"",
                                                      "<div align=\"center\"", "<div align=\"justify\""};
                const int alignment = alignmentOf(format);
                // The tag is left open here, because the class is added only once the margins are
                // known.
                body += alignment < 4 ? QLatin1String(openers[alignment]) : QLatin1String("<div");
                const double head = format.leftMargin();
                const double firstLine = format.leftMargin() + format.textIndent();
                // The smaller of the two indents becomes the margin, which keeps hanging
                // paragraphs in place: a left margin of 40 with a text indent of -20 gives 20
                // units, written as 15.0px. The indent of the first line itself is not written.
                const double indent = points(qMin(head, firstLine));
                const double spacing = points(format.bottomMargin());
                // Paragraphs with neither spacing nor indent get no class, so plain text adds
                // nothing to the style list.
                if (spacing > 0 || indent > 0) {
                    const QString style = QStringLiteral("margin: 0.0px 0.0px %1px %2px;")
                                              .arg(fixed1(spacing), fixed1(indent));
                    body += QStringLiteral(" class=\"div%1\">").arg(classNumber(styles.paragraphStyles, style));
                } else {
                    body += QStringLiteral(">");
                }
                division = true;
            }

            bool emitted = false;
            QString paragraph;
            const bool lastBlock = !block.next().isValid();
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.isValid()) continue;
                const QTextCharFormat charFormat = fragment.charFormat();
                QString runText = fragment.text();
                QString link;
                if (charFormat.isAnchor())
                    link = linkTarget(charFormat.anchorHref(), runText, pagePath, context);
                if (charFormat.isImageFormat()) {
                    const QTextImageFormat image = charFormat.toImageFormat();
                    // One element per attachment character of the run.
                    for (QChar c : runText) {
                        if (c != QChar(platform::kAttachmentCharacter)) continue;
                        const QString element = attachmentElement(text, image, link, attachments);
                        // A skipped attachment does not count as content, so a paragraph that held
                        // nothing else is treated as empty below.
                        if (!element.isEmpty()) {
                            paragraph += element;
                            emitted = true;
                        }
                    }
                    continue;
                }
                // An attachment character without an image format has nothing to show and would
                // appear as a stray sign.
                runText.remove(QChar(platform::kAttachmentCharacter));
                if (runText.isEmpty()) continue;
                // White space is kept without a font tag and does not count as content. A
                // paragraph of spaces alone is therefore still given the blank filler.
                if (isWhiteText(runText)) {
                    paragraph += varno::stringByRemovingMultipleSpacesAndFeeds(runText, true);
                    continue;
                }
                QString openers, closers;
                // Opening tags are appended and closing tags prepended, so they nest: a linked
                // bold italic run opens link, bold, italic and closes italic, bold, link. The font
                // tag is always innermost.
                auto wrap = [&](const QString& opener, const QString& closer) {
                    openers += opener;
                    closers.prepend(closer);
                };
                if (!link.isEmpty())
                    wrap(QStringLiteral("<a href=\"%1\">").arg(entities(link)), QStringLiteral("</a>"));
                if (charFormat.verticalAlignment() == QTextCharFormat::AlignSuperScript)
                    wrap(QStringLiteral("<sup>"), QStringLiteral("</sup>"));
                else if (charFormat.verticalAlignment() == QTextCharFormat::AlignSubScript)
                    wrap(QStringLiteral("<sub>"), QStringLiteral("</sub>"));
                if (charFormat.fontStrikeOut()) wrap(QStringLiteral("<strike>"), QStringLiteral("</strike>"));
                // Any underline style, a dashed or wavy one too, becomes a plain underline.
                if (charFormat.fontUnderline() ||
                    charFormat.underlineStyle() != QTextCharFormat::NoUnderline)
                    wrap(QStringLiteral("<u>"), QStringLiteral("</u>"));
                if (charFormat.font().bold()) wrap(QStringLiteral("<b>"), QStringLiteral("</b>"));
                if (charFormat.fontItalic()) wrap(QStringLiteral("<i>"), QStringLiteral("</i>"));
                const int font = classNumber(styles.fontStyles, fontStyle(charFormat, text));
                // The text is put in by the last arg call, so a percent sign with a digit in it is
                // not taken for a placeholder.
                paragraph += openers +
                             QStringLiteral("<font class=\"font%1\">%2</font>").arg(font).arg(entities(runText)) +
                             closers;
                emitted = true;
            }
            // The paragraph's end of line, as the text holds it.
            if (!lastBlock && emitted) paragraph += QLatin1Char('\n');
            body += paragraph;
            // Browsers collapse an element without content to no height, so an empty paragraph or
            // cell gets a non-breaking space to keep its place.
            if (division)
                body += emitted ? QStringLiteral("</div>\n") : QStringLiteral("&nbsp;<br/></div>\n");
            else if (inCell && !emitted)
                body += QStringLiteral("&nbsp;");
        } catch (const std::exception& exception) {
            logFailure("exportTextStorage2Path", exception);
        }
    }
    // Tables that reach the end of the text meet no later paragraph that would close them.
    while (!open.isEmpty()) {
        body += kTableCloser;
        open.removeLast();
    }
    return body;
}

} // namespace sitepages

// --- The writers -----------------------------------------------------------------------------

bool exportTextStorage2Path(ZRRecord* record, const QString& path, const QString& pageTemplate,
                            const SitePageContext& context)
{
    try {
        if (!record) return false;
        QString page = pageTemplate;
        std::unique_ptr<QTextDocument> text = record->richtext();
        // A record without rich text is given a document made of its plain text, so both kinds
        // take the same way through links and body.
        if (!text) {
            text = std::make_unique<QTextDocument>();
            platform::setPlainString(*text, record->plaintext());
        }
        sitepages::fillRecordPlaceholders(page, record, context);

        // Wiki links: the record's own names never link to itself.
        if (context.names && !context.names->isEmpty()) {
            // The set is the run's: it gets back exactly what it held.
            const QSet<QString> all = *context.names;
            record->removeSeparatedAliasesAndName(true, context.names);
            // Works on the document itself, so it has to run before the body is built; linkTarget
            // can only resolve the links that the document holds by then.
            highlightLinks(*text, QStringList(context.names->cbegin(), context.names->cend()),
                           context.mashedWords);
            *context.names = all;
        } else if (context.mashedWords) {
            highlightLinks(*text, {}, true);
        }

        // Building the body also fills the style lists, so this must come before the rules are
        // asked for.
        const QString body = sitepages::bodyOfTextStorage(*text, path, context);
        page.replace(QLatin1String("%styles%"),
                     context.inlineStyles && context.styles ? context.styles->rules() : QString());
        // Filled last, because each replacement searches the whole page: a record whose text
        // mentions %title% or %styles% keeps those words.
        page.replace(QLatin1String("%content%"), body);
        return sitepages::writePage(page, path, context);
    } catch (const std::exception& exception) {
        logFailure("exportTextStorage2Path", exception);
        return false;
    }
}

bool exportTable2Path(ZRRecord* record, const QString& path, const QString& pageTemplate,
                      const SitePageContext& context)
{
    try {
        if (!record) return false;
        QString page = pageTemplate;
        sitepages::fillRecordPlaceholders(page, record, context);
        QStringList columns;
        QList<QStringList> cells;
        // A failure does not stop the page; bodyOfSheet then shows the caption alone.
        const bool haveCells = getColumnsCells(record, &columns, &cells);
        // Sheets use fixed class names and collect no styles, so the placeholder is just removed.
        page.replace(QLatin1String("%styles%"), QString());
        page.replace(QLatin1String("%content%"),
                     sitepages::bodyOfSheet(record->name(), haveCells, columns, cells));
        return sitepages::writePage(page, path, context);
    } catch (const std::exception& exception) {
        logFailure("exportTable2Path", exception);
        return false;
    }
}

namespace {

// Writes the resources that come from the given host and lie below basePath, and then does the
// same for each frame. Only the main resource decides the answer: a failed picture or frame does
// not, and a main resource from elsewhere is passed over with the answer still true.
bool writeArchive(const platform::WebArchive& archive, const QString& host, const QString& basePath,
                  const QString& folder, const QString& mainFilePath, QStringList* written)
{
    auto sameHost = [&](const QUrl& url) {
        return url.host().compare(host, Qt::CaseInsensitive) == 0;
    };
    auto write = [&](const platform::WebResource& resource, const QString& path) {
        if (!varno::createPathToFile(path)) return false;
        if (!writeFileData(path, resource.data())) return false;
        // Entered only after a full write, so the list names no file that failed.
        if (written) *written << path;
        return true;
    };
    bool result = true;
    const platform::WebResource main = archive.mainResource();
    const QUrl mainURL(main.url());
    const QString mainPath = mainURL.path(QUrl::FullyEncoded);
    if (sameHost(mainURL) && mainPath.startsWith(basePath, Qt::CaseInsensitive)) {
        // A given main file path replaces the name from the URL, so the page lands where the
        // caller links to it. Frames are called without one and are placed by their own URLs.
        const QString destination = mainFilePath.isEmpty()
                                        ? sitepages::resourceDestination(mainPath, basePath, folder)
                                        : mainFilePath;
        result = !destination.isEmpty() && write(main, destination);
    }
    for (const platform::WebResource& resource : archive.subresources()) {
        const QUrl url(resource.url());
        if (!sameHost(url)) continue;
        const QString destination =
            sitepages::resourceDestination(url.path(QUrl::FullyEncoded), basePath, folder);
        if (destination.isEmpty()) {
            // Only a resource below the base is worth a message, as it was refused for its path.
            // One from another part of the host was never meant to be written.
            if (url.path(QUrl::FullyEncoded).startsWith(basePath, Qt::CaseInsensitive))
                platform::log(QStringLiteral("The resource %1 would leave the folder %2; not written.")
                                  .arg(resource.url(), folder));
            continue;
        }
        write(resource, destination);
    }
    for (const platform::WebArchive& frame : archive.subframeArchives())
        writeArchive(frame, host, basePath, folder, QString(), written);
    return result;
}

} // namespace

bool exportWebArchive2Path(const platform::WebArchive* archive, const QString& host,
                           const QString& basePath, const QString& folder,
                           const QString& mainFilePath)
{
    if (!archive || archive->isNull()) return false;
    try {
        // This entry keeps no list of written files; exportArchiveOfRecord passes the context's
        // list instead.
        return writeArchive(*archive, host, basePath, folder, mainFilePath, nullptr);
    } catch (const std::exception& exception) {
        logFailure("exportWebArchive2Path", exception);
        return false;
    }
}

namespace {

bool exportArchiveOfRecord(ZRRecord* record, const QString& path, const SitePageContext& context)
{
    const platform::WebArchive archive = platform::WebArchive::fromData(record->data());
    if (archive.isNull()) return false;
    const QUrl url(archive.mainResource().url());
    QString base = url.path(QUrl::FullyEncoded);
    // Keeps the path up to its last slash: /a/b/page.html gives /a/b/. Without a slash the search
    // answers -1, the cut leaves nothing, and the next line makes the base a single slash.
    base = base.left(base.lastIndexOf(QLatin1Char('/')) + 1);
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    try {
        return writeArchive(archive, url.host(), base, QFileInfo(path).absolutePath(), path,
                            context.writtenAttachments);
    } catch (const std::exception& exception) {
        logFailure("exportWebArchive2Path", exception);
        return false;
    }
}

bool exportMarkup(ZRRecord* record, const QString& path)
{
    const QString source = varno::stringByReplacingLinkedStyleSheet(record->source());
    const varno::StringEncoding declared = varno::markupEncoding(source);
    QByteArray data;
    // A usable declared encoding is kept, so the declaration inside the markup stays true.
    // Otherwise the characters become entities and the file is written as ASCII, which reads the
    // same under UTF-8 and the common Western encodings.
    if (declared != kStringEncodingInvalid && declared != 0 && varno::isStringEncodingAvailable(declared))
        data = varno::dataUsingEncoding(source, declared);
    else
        data = varno::dataUsingEncoding(varno::stringByConvertingCharactersToEntities(source),
                                        kStringEncodingASCII);
    return !data.isNull() && writeFileData(path, data);
}

} // namespace

bool exportRecord2Path(ZRRecord* record, quint32 type, const QString& path,
                       const QString& pageTemplate, const SitePageContext& context)
{
    if (!record || path.isEmpty()) return false;
    // Outside conversion mode a ready PDF is preferred to the HTML preview, which is tried further
    // down. A failed copy is the final answer and does not fall through.
    if (!context.conversionMode && type == code("****")) {
        const QString preview = previewOfPackage(record, "Preview.pdf");
        if (!preview.isEmpty()) return copyFile(preview, path);
    }
    bool convert = false;
    // Settles only whether the record is converted; how is decided by the order of the tests
    // below. A type that is not named here stays unconverted.
    if (type == code("rtfd") || type == code("rtf ") || type == code("tabl") || type == code("html") ||
        type == code("wbar"))
        convert = true;
    else if (type == code("ctxt") || type == code("scpt") || type == code("txt "))
        convert = !isScriptExtension(QFileInfo(record->filename()).suffix());
    else if (type == code("****"))
        convert = !previewOfPackage(record, "Preview.html").isEmpty();
    if (!convert) {
        // In conversion mode false means that nothing was written, so the caller has to deal with
        // the record. Otherwise the application exports a copy of it under the same path.
        if (context.conversionMode) return false;
        VarnoApplication application;
        if (QFileInfo::exists(path)) QFile::remove(path);
        return application.exportRecordCmdToFile(zrscript::value(record->copy()), path);
    }
    // Pages need a template.
    if (pageTemplate.isNull() && type != code("wbar") && type != code("html") && type != code("****")) {
        platform::log(QStringLiteral("No page template for %1.").arg(path));
        return false;
    }
    if (type == code("tabl")) {
        // Set for the two kinds that fill a template and left alone for the others. It is raised
        // here but never lowered, so one flag can serve a run of many records.
        if (context.styleSheetNeeded) *context.styleSheetNeeded = true;
        return exportTable2Path(record, path, pageTemplate, context);
    }
    if (type == code("html")) return exportMarkup(record, path);
    if (type == code("wbar")) return exportArchiveOfRecord(record, path, context);
    // The conversion test above has already found this preview, so the path is not expected to be
    // empty.
    if (type == code("****")) return copyFile(previewOfPackage(record, "Preview.html"), path);
    // Only rtfd, rtf, ctxt, scpt and txt records get this far, and all of them are written as
    // text.
    if (context.styleSheetNeeded) *context.styleSheetNeeded = true;
    return exportTextStorage2Path(record, path, pageTemplate, context);
}
