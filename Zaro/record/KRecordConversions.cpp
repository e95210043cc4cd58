// Record content conversions: the record's content as rich text and as a
// PDF document, the MIME type to announce, whether Quick Look would show it,
// type identifiers to content types, e-mail files and the extensions of a
// selection. Nothing here changes the record.

#include "Zaro/record/KRecord.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/images/ImageFileTypes.h"
#include "Classes/urls/URLStringTests.h"
#include "Zaro/record/KRecordServices.h"
#include "Zaro/record/RecordFileKinds.h"
#include "Zaro/record/RecordPdfDocuments.h"
#include "platform/AttributedString.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/Rtfd.h"
#include "platform/WebArchive.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtPdf/QPdfDocument>

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace {

// Picks a reader or plug-in by the record's content type and kind tests, and turns the record's
// file into a QTextDocument or QPdfDocument that belongs to the caller. In copyOfRichTextOfKind()
// control runs down one chain of kind tests, and the helpers before it build the documents for
// plain text, pictures and plug-in results. A null pointer is the common sign for nothing to show.
// Type identifiers are resolved apart from this, by walking a static table of parents for each
// target of a second, ordered table.
constexpr qint64 kMaxRichTextFileSize = qint64(256) << 20;

// A document of plain text in the format of new text.
std::unique_ptr<QTextDocument> plainDocument(const QString& text)
{
    auto document = std::make_unique<QTextDocument>();
    platform::setPlainString(*document, text);
    // The format is merged after the text is set, since the selection must cover characters
    // already there. An invalid format, or one without properties, is skipped and the document
    // keeps its own defaults.
    const QTextCharFormat format = KRecordServices::shared()->defaultTextFormat();
    if (format.isValid() && !format.properties().isEmpty()) {
        QTextCursor cursor(document.get());
        cursor.select(QTextCursor::Document);
        cursor.mergeCharFormat(format);
    }
    return document;
}

// A document of one attachment: the picture (or PDF) file itself.
std::unique_ptr<QTextDocument> pictureDocument(const QString& path)
{
    // The limit passed here is 256 << 20, that is 268,435,456 bytes. A failed read and an empty
    // file both give null, so no document is made around an empty attachment.
    const std::optional<QByteArray> data = platform::readRegularFile(path, kMaxRichTextFileSize);
    if (!data || data->isEmpty()) return nullptr;
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    // The attachment carries the file's name without its folder. An empty answer counts as a
    // failed insertion, and the unique_ptr then frees the unfinished document.
    if (platform::insertTextAttachment(cursor, QFileInfo(path).fileName(), *data).isEmpty())
        return nullptr;
    return document;
}

// What a conversion plug-in hands back: plain text, or RTF and flat RTFD.
std::unique_ptr<QTextDocument> documentOfConversion(const QVariant& value, QVariantMap* attributes)
{
    // The exact type of the variant decides and nothing is converted. A type other than QString or
    // QByteArray, an invalid variant included, ends in null like an empty string does.
    if (value.metaType().id() == QMetaType::QString) {
        if (value.toString().isEmpty()) return nullptr;
        return plainDocument(value.toString());
    }
    if (value.metaType().id() == QMetaType::QByteArray) {
        auto document = std::make_unique<QTextDocument>();
        // Only this branch can fill the attributes. The plain-text branch above leaves the map as
        // the caller prepared it.
        if (!platform::Rtfd::readData(value.toByteArray(), document.get(), attributes))
            return nullptr;
        return document;
    }
    return nullptr;
}

// The exception's class as written in the source.
QString exceptionName(const std::exception& exception)
{
    // typeid on a reference to a polymorphic class gives the dynamic type, so a std::runtime_error
    // caught as std::exception is still named as what it is.
    const char* mangled = typeid(exception).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free and not delete. On failure
    // the mangled name is used, and freeing the null pointer does nothing. The QString has copied
    // the characters before they are freed.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

bool isEmpty(const std::unique_ptr<QTextDocument>& document)
{
    return !document || document->isEmpty();
}

} // namespace

// The first kind that matches decides alone: when its reader fails, no later branch is tried. The
// attributes are cleared on entry and again on the failure exits after a reader has run, so a null
// result comes with an empty map.
std::unique_ptr<QTextDocument> KRecord::copyOfRichTextOfKind(QVariantMap* documentAttributes) const
{
    if (documentAttributes) documentAttributes->clear();
    if (!isContent()) return nullptr;
    const QString path = existingPath();
    if (path.isEmpty()) return nullptr;
    const KRecordServices* services = KRecordServices::shared();
    try {
        std::unique_ptr<QTextDocument> document;
        // An empty text from the PDF reader or a plug-in is no text.
        bool emptyIsNone = false;
        // Asked before isImage(), whose branch handles PDFs as well. A PDF that passed both tests
        // would otherwise end up as a bare attachment without its text.
        if (isPDFText()) {
            emptyIsNone = true;
            document =
                services->openCopyOfPDFAsRichText(varno::pathToPDF(path), documentAttributes);
        } else if (isImage()) {
            document = pictureDocument(isPDF() ? varno::pathToPDF(path) : path);
        } else if (isHTML()) {
            platform::HtmlImportOptions options;
            const varno::URLValue base = baseURL();
            // A null base becomes an empty QUrl, which is not a local file, so a page without a
            // base is refused file resources.
            options.baseUrl = base.isNull() ? QUrl() : base.toQUrl();
            const bool filePage = options.baseUrl.isLocalFile();
            // Nothing is loaded from the network: archived resources, data
            // and, for a page of this machine's files, its files.
            options.allowResource = [filePage](const QUrl& url) {
                // A page with an http base that names a file: picture is refused, because filePage
                // is false for it. A data: URL passes for either sort of page, since it carries
                // its own content.
                const QString scheme = url.scheme().toLower();
                return scheme == QLatin1String("data") ||
                       (filePage && scheme == QLatin1String("file"));
            };
            options.archiveResource = [services](const QUrl& url) {
                return services->archivedResource(url);
            };
            // An archive wraps the page and its resources in one container, so its bytes cannot be
            // given to the HTML parser as markup.
            if (platform::WebArchive::isWebArchiveFile(path)) {
                document = platform::readRichTextFile(path, documentAttributes, options);
            } else {
                // Null bytes leave the document null and lead to the failure exit. Empty bytes
                // that are not null still go to the parser, as emptyIsNone stays false for HTML.
                const QByteArray data = fileData();
                if (!data.isNull())
                    document = platform::documentFromHtml(data, options, documentAttributes);
            }
        } else if (isRich()) {
            const QString extension = QFileInfo(path).suffix();
            const QString type = varno::HFSTypeOfFile(path);
            // Clippings and chat transcripts are kept in forms nothing here
            // reads.
            if (!zaro::isFileOfKind(zaro::FileKind::TextClipping, extension, type) &&
                !zaro::isFileOfKind(zaro::FileKind::ChatTranscript, extension, type))
                document = services->richTextOfFile(path, documentAttributes);
        } else if (isPlainScript()) {
            // rawText() is not const while this method is, hence the cast. It gives an empty
            // string when there is nothing to read, so a script without text becomes an empty
            // document and not null.
            document = plainDocument(const_cast<KRecord*>(this)->rawText());
        } else {
            emptyIsNone = true;
            // plainText() makes the same call with 0 and takes the result as a string. Here the
            // variant is kept whole, because its type tells plain text from RTF data.
            document = documentOfConversion(services->convertRecord(const_cast<KRecord&>(*this), 1),
                                            documentAttributes);
        }
        // For an RTF file or a script, emptiness is a true state of the content and the empty
        // document is returned. The map is cleared because a reader may have filled it before its
        // result was rejected.
        if (!document || (emptyIsNone && isEmpty(document))) {
            if (documentAttributes) documentAttributes->clear();
            return nullptr;
        }
        return document;
    } catch (const std::exception& exception) {
        // A reader that throws costs the caller only this result. The document is declared inside
        // the try block and is destroyed on the way here. Exceptions not derived from
        // std::exception pass through to the caller.
        platform::logException(QStringLiteral("copyOfRichTextOfKind"), QStringLiteral("KRecord"),
                               exceptionName(exception), QString::fromUtf8(exception.what()));
        if (documentAttributes) documentAttributes->clear();
        return nullptr;
    }
}

QString KRecord::valuesSeparatedBy(const QString& separator, bool humanReadable) const
{
    Q_UNUSED(separator);
    Q_UNUSED(humanReadable);
    unsigned columns = 0, rows = 0;
    if (!getColumns(&columns, &rows)) return QString();
    return QString();
}

// A stored MIME type wins without a check. Otherwise the content type decides, and the extension
// counts only for text, scripts and the types that share the lookup near the end. Types without a
// case, such as RTFDType and GroupType, give a null string.
QString KRecord::proposedMIMEType() const
{
    if (!_mimeType.isEmpty()) return _mimeType;
    const QString extension = pathExtension();
    switch (contentType()) {
    case PlainTextType:
    case ScriptType:
        // The comparison ignores case but the extension is appended as it stands: "JS" gives
        // "text/JS". That is still the same type, since MIME type names are not case-sensitive.
        for (const char* script : {"css", "js", "jscript", "javascript"})
            if (extension.compare(QLatin1String(script), Qt::CaseInsensitive) == 0)
                return QStringLiteral("text/") + extension;
        return QStringLiteral("text/plain");
    case RTFType:
        return QStringLiteral("application/rtf");
    case HTMLType:
        return QStringLiteral("text/html");
    case WebArchiveType:
        return QStringLiteral("application/x-webarchive");
    case XMLType:
    case PropertyListType:
        return QStringLiteral("text/xml");
    case SheetType:
        return QStringLiteral("text/tab-separated-values");
    case UnknownType:
    case PictureType:
    case PDFType:
    case QuickTimeType:
        return extension.isEmpty() ? QString() : varno::MIMETypeForExtension(extension);
    default:
        return QString();
    }
}

// Sounds answer yes whatever the flags say. Unknown files need allow, and with highlightText also
// that no plug-in can turn them into text. For the remaining types either allow being false or
// highlightText being true ends in no. A Word file in a rich-text record thus gives true for
// (true, false) and false for (true, true).
bool KRecord::isQuickLook(bool allow, bool highlightText)
{
    if (isQuickTimeSound()) return true;
    if (isUnknown()) {
        if (!allow) return false;
        if (!highlightText) return true;
        return !convertableToTextByPlugins(false);
    }
    if (!allow || highlightText) return false;
    if (isRich()) {
        const QString extension = pathExtension();
        const QString existing = existingPath();
        // Without an existing file the type is null and the extension alone tells RTF and chat
        // transcripts apart. The Word test needs a file to look at, so it comes after the check
        // for an empty path.
        const QString type = existing.isEmpty() ? QString() : varno::HFSTypeOfFile(existing);
        if (zaro::isFileOfKind(zaro::FileKind::RTF, extension, type)) return false;
        if (zaro::isFileOfKind(zaro::FileKind::ChatTranscript, extension, type)) return true;
        if (existing.isEmpty()) return false;
        return zaro::isWordFile(existing);
    }
    // Plain text normally answers no. The exceptions are told by the extension alone, so they hold
    // even when the file is absent.
    if (contentType() == PlainTextType) {
        const QString extension = pathExtension();
        if (extension.compare(QLatin1String("nb"), Qt::CaseInsensitive) == 0) return true;
        return zaro::isFileOfKind(zaro::FileKind::Form, extension);
    }
    return false;
}

// There are two sources: the file at the path, or, when the path names no PDF, this record's own
// image, for which the path is not used. *isReadOnly is only ever set to true and is left alone
// otherwise, so the caller must set it to false beforehand.
std::unique_ptr<QPdfDocument> KRecord::initPDFDocumentWithPath(const QString& path,
                                                               bool* isReadOnly)
{
    if (path.isEmpty()) return nullptr;
    if (varno::isRealPDFFile(path) || varno::isPDFBundle(path)) {
        const QString pdfPath = varno::pathToPDF(path);
        if (pdfPath.isEmpty()) return nullptr;
        // Document and note count both come from these same bytes, so the read-only flag fits the
        // document returned even if the file changes afterwards.
        const std::optional<QByteArray> data =
            platform::readRegularFile(pdfPath, zaro::kMaxPdfDocumentSize);
        if (!data || data->isEmpty()) return nullptr;
        std::unique_ptr<QPdfDocument> document = zaro::openPdfDocument(*data);
        // Notes the viewer cannot keep make the document read-only.
        if (document && isReadOnly && zaro::numberOfPdfNotes(*data) > 0) *isReadOnly = true;
        return document;
    }
    const varno::ImagePtr image = getImage();
    if (!image) return nullptr;
    const QByteArray pdf = zaro::pdfDataOfImage(*image);
    if (pdf.isEmpty()) return nullptr;
    std::unique_ptr<QPdfDocument> document = zaro::openPdfDocument(pdf);
    // This document stands for a picture converted in memory and has no PDF file behind it, so it
    // is read-only in every case.
    if (document && isReadOnly) *isReadOnly = true;
    return document;
}

namespace {

// A small tree of the type identifiers the program meets: each with the
// identifiers it conforms to directly.
const QHash<QString, QStringList>& identifierParents()
{
    // The static local is filled on the first call, which C++ does once even when several threads
    // arrive together. Afterwards the table is only read, through a const reference.
    static const QHash<QString, QStringList> parents = [] {
        QHash<QString, QStringList> p;
        // insert() replaces an earlier entry with the same key, so an identifier with several
        // parents must name them all in one add(), as com.apple.xml-property-list does.
        auto add = [&p](const char* uti, std::initializer_list<const char*> up) {
            QStringList list;
            for (const char* parent : up)
                list << QLatin1String(parent);
            p.insert(QLatin1String(uti), list);
        };
        // The order of these lines has no effect, as parents are looked up by name during the
        // walk. A parent without a line of its own, such as public.content or public.item, simply
        // ends its branch.
        add("public.text", {"public.data", "public.content"});
        add("public.plain-text", {"public.text"});
        add("public.utf8-plain-text", {"public.plain-text"});
        add("public.utf16-plain-text", {"public.plain-text"});
        add("public.utf16-external-plain-text", {"public.plain-text"});
        add("public.utf8-tab-separated-values-text", {"public.tab-separated-values-text"});
        add("public.delimited-values-text", {"public.text"});
        add("public.comma-separated-values-text", {"public.delimited-values-text"});
        add("public.tab-separated-values-text", {"public.delimited-values-text"});
        add("public.source-code", {"public.plain-text"});
        add("public.script", {"public.source-code"});
        add("public.shell-script", {"public.script"});
        add("public.python-script", {"public.script"});
        add("public.perl-script", {"public.script"});
        add("public.ruby-script", {"public.script"});
        add("public.php-script", {"public.script"});
        add("com.netscape.javascript-source", {"public.source-code"});
        add("com.apple.applescript.text", {"public.plain-text"});
        // Placed under public.data and not under text, so convertUTI2Type() gives UnknownType for
        // it, while com.apple.applescript.text gives PlainTextType.
        add("com.apple.applescript.script", {"public.data"});
        add("public.c-source", {"public.source-code"});
        add("public.c-header", {"public.source-code"});
        add("public.c-plus-plus-source", {"public.source-code"});
        add("public.css", {"public.text"});
        add("public.json", {"public.text"});
        add("net.daringfireball.markdown", {"public.plain-text"});
        add("public.rtf", {"public.text"});
        add("com.apple.rtfd", {"com.apple.package", "public.composite-content"});
        add("com.apple.flat-rtfd", {"public.data", "public.composite-content"});
        add("public.html", {"public.text"});
        // XHTML hangs under XML and not under HTML, so it comes out as XMLType.
        add("public.xhtml", {"public.xml"});
        add("public.xml", {"public.text"});
        add("com.apple.property-list", {"public.data"});
        add("com.apple.xml-property-list", {"public.xml", "com.apple.property-list"});
        add("com.apple.binary-property-list", {"com.apple.property-list"});
        add("public.rss", {"public.xml"});
        add("public.opml", {"public.xml"});
        add("com.apple.webarchive", {"public.data", "public.composite-content"});
        add("com.adobe.pdf", {"public.data", "public.composite-content"});
        add("com.adobe.postscript", {"public.data"});
        add("public.image", {"public.data", "public.content"});
        // public.svg-image is listed here and not under public.xml, so an SVG file becomes a
        // picture and not markup.
        for (const char* picture :
             {"public.jpeg", "public.png", "public.tiff", "com.compuserve.gif", "com.microsoft.bmp",
              "com.microsoft.ico", "public.jpeg-2000", "org.webmproject.webp", "public.svg-image",
              "public.heic", "public.heif", "com.adobe.photoshop-image", "public.camera-raw-image",
              "com.apple.icns", "com.apple.pict", "com.truevision.tga-image",
              "public.xbitmap-image"})
            add(picture, {"public.image"});
        add("public.audiovisual-content", {"public.data", "public.content"});
        add("public.movie", {"public.audiovisual-content"});
        add("public.video", {"public.movie"});
        add("public.audio", {"public.audiovisual-content"});
        for (const char* movie :
             {"com.apple.quicktime-movie", "public.mpeg-4", "public.mpeg", "public.mpeg-2-video",
              "public.avi", "public.3gpp", "public.3gpp2", "org.matroska.mkv",
              "org.webmproject.webm", "com.microsoft.windows-media-wmv", "public.dv-movie"})
            add(movie, {"public.movie"});
        for (const char* audio :
             {"public.mp3", "public.mpeg-4-audio", "com.apple.m4a-audio", "public.aiff-audio",
              "public.aifc-audio", "com.microsoft.waveform-audio", "org.xiph.flac",
              "org.xiph.ogg-audio", "public.ulaw-audio", "com.microsoft.windows-media-wma"})
            add(audio, {"public.audio"});
        add("public.url", {"public.data"});
        add("public.file-url", {"public.url"});
        add("public.directory", {"public.item"});
        add("public.folder", {"public.directory"});
        add("public.volume", {"public.folder"});
        // Packages and bundles lead to public.directory, so one without a better match ends as
        // GroupType.
        add("com.apple.package", {"public.directory"});
        add("com.apple.bundle", {"public.directory"});
        add("public.data", {"public.item"});
        return p;
    }();
    return parents;
}

bool conformsTo(const QString& uti, const QString& target)
{
    // A depth-first walk with the list as its stack. From com.apple.xml-property-list to
    // public.text it first exhausts the property-list branch, then takes public.xml and finds
    // public.text. An identifier conforms to itself, and one missing from the table conforms to
    // nothing else.
    QStringList pending{uti};
    QSet<QString> seen;
    while (!pending.isEmpty()) {
        const QString next = pending.takeLast();
        if (next == target) return true;
        // Several routes can lead to one ancestor. Skipping those already seen saves repeated work
        // and would also end a loop in the table.
        if (seen.contains(next)) continue;
        seen.insert(next);
        pending << identifierParents().value(next);
    }
    return false;
}

} // namespace

unsigned KRecord::convertUTI2Type(const QString& uti, const QString& url)
{
    // An empty identifier gives 63, above the last content type (16), so it can be told from an
    // identifier that matched nothing, which gives UnknownType.
    if (uti.isEmpty()) return 63;
    // The table's keys are all lower case and the lookup is case-sensitive, so "Public.JPEG" would
    // not be found without this.
    const QString type = uti.toLower();
    struct Row {
        std::initializer_list<const char*> identifiers;
        unsigned contentType;
    };
    // The first matching row wins, so special identifiers must stand above the general ones they
    // lead to. public.rtf, public.html and public.xml all reach public.text, and com.apple.rtfd
    // reaches public.directory. With the plain-text row on top, RTF would be taken for plain text.
    static const Row rows[] = {
        {{"com.apple.rtfd", "com.apple.flat-rtfd"}, RTFDType},
        {{"public.rtf"}, RTFType},
        {{"com.apple.webarchive"}, WebArchiveType},
        {{"public.html"}, HTMLType},
        {{"public.xml"}, XMLType},
        {{"public.text"}, PlainTextType},
        {{"com.adobe.pdf"}, PDFType},
        {{"public.image"}, PictureType},
        {{"public.movie", "public.audio"}, QuickTimeType},
        {{"public.url", "public.file-url"}, BookmarkType},
        {{"public.folder", "public.directory"}, GroupType},
    };
    for (const Row& row : rows)
        for (const char* identifier : row.identifiers)
            if (conformsTo(type, QLatin1String(identifier))) {
                // The URL matters only for bookmarks. public.rss reaches public.xml and is XMLType
                // whatever URL comes with it.
                if (row.contentType == BookmarkType && !url.isEmpty() &&
                    varno::isFeedStringURL(url))
                    return FeedType;
                return row.contentType;
            }
    return UnknownType;
}

bool KRecord::isEmail() const
{
    // The extension is read from the stored path, so the file need not exist. A file with a known
    // content type is not an e-mail here, whatever its name.
    if (!isUnknown()) return false;
    return _path.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive) ||
           _path.endsWith(QLatin1String(".emlx"), Qt::CaseInsensitive);
}

QStringList KRecord::extensionsForSelection(const QList<KRecord*>& records)
{
    // Extensions keep the order of their first appearance. For a.txt, b.txt, c.pdf and d.txt the
    // second is skipped by the short cut on last, the fourth by the contains() test, and the
    // result is txt, pdf.
    QStringList extensions;
    QString last;
    for (KRecord* record : records) {
        if (!record || !record->isContent()) continue;
        const QString stored = record->normalizedPath();
        if (stored.isEmpty()) continue;
        // The same extension as the record before: nothing new.
        if (!last.isEmpty() && stored.endsWith(u'.' + last)) continue;
        const QString extension = record->pathExtension();
        if (extension.isEmpty()) continue;
        // Set before the tests below, so a run of records whose extension is rejected or already
        // listed takes the short cut too.
        last = extension;
        if (extensions.contains(extension) ||
            zaro::isFileOfKind(zaro::FileKind::DatabaseFile, extension))
            continue;
        extensions << extension;
    }
    return extensions;
}
