/*
 * Decides from a file extension, a quoted four-character type, a MIME type, leading bytes or a
 * pasteboard whether something is an image or PDF, and converts between these names. The path
 * functions split off the extension, read the file's type and pass both to the matching extension
 * function, so the rules live in the latter. The two MIME functions ask Qt's database while a
 * process-wide switch is on; with it off, one falls back to built-in rules and the other gives
 * null. Extensions compare without regard to case, quoted types exactly.
 */
#include "Classes/images/ImageFileTypes.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/files/FileTypes.h"
#include "Classes/images/ImageRepresentations.h"
#include "Classes/text/Paths.h"
#include "platform/Pasteboard.h"

#include <QtCore/QMimeDatabase>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtGui/QImageReader>

#include <atomic>
#include <cstring>

namespace varno {

namespace {

// The pasteboard type of a list of file paths (a property-list array).
const QString kFilenamesPboardType = QStringLiteral("NSFilenamesPboardType");

// Shared by the whole process and read anew by each MIME lookup; atomic so that it may be switched
// while another thread looks something up.
std::atomic<bool> g_mimeServiceEnabled{true};

struct Row {
    const char* key;
    const char* extension;
};

// The keys include their quotes and are compared exactly, spaces and case included: '8BPS' gives
// psd, '8bps' nothing.
const Row kHfsTypes[] = {
    {"'PDF '", "pdf"},  {"'TIFF'", "tiff"}, {"'BMPf'", "bmp"},  {"'BMP '", "bmp"},
    {"'GIFf'", "gif"},  {"'JPEG'", "jpeg"}, {"'PICT'", "pict"}, {"'PNGf'", "png"},
    {"'qtif'", "qtif"}, {"'TPIC'", "tga"},  {"'.SGI'", "sgi"},  {"'8BPS'", "psd"},
    {"'PNTG'", "pntg"}, {"'jp2 '", "jp2"},  {"'.SGI'", "sgi"},  {"'FPix'", "fpix"},
};

// MIME subtypes that do not serve as an extension themselves. pathExtensionForType strips a
// leading "x-" and everything up to the last dot before it looks here, so the keys carry neither.
// A key also matches inside a longer subtype, and the first matching row wins.
const Row kMimeSubtypes[] = {
    {"postscript", "ps"},       {"photoshop", "psd"},        {"portable-anymap", "pnm"},
    {"portable-bitmap", "pbm"}, {"portable-graymap", "pgm"}, {"portable-pixmap", "ppm"},
    {"xbitmap", "xbm"},         {"xpixmap", "xpm"},          {"xwindowdump", "xwd"},
    {"svg-xml", "svg"},         {"cis-cod", "cod"},          {"vasa", "mcf"},
    {"cmu-raster", "ras"},      {"freehand", "fh"},
};

bool sameNoCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether needle occurs in the window at an offset from 0 to lastOffset.
bool occursUpTo(const char* window, qsizetype lastOffset, const char* needle, qsizetype length)
{
    // A negative lastOffset finds nothing. The caller must keep lastOffset + length within the
    // window, since nothing here checks it.
    for (qsizetype i = 0; i <= lastOffset; ++i) {
        if (std::memcmp(window + i, needle, size_t(length)) == 0) return true;
    }
    return false;
}

} // namespace

QStringList ImageFileTypes()
{
    // Built at the first call and shared afterwards, so whether the svg entries are present
    // depends on the formats Qt could read at that moment.
    static const QStringList types = [] {
        QStringList list = {// Extensions.
                            QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("jpg"),
                            QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
                            QStringLiteral("bmp"), QStringLiteral("ico"), QStringLiteral("cur"),
                            QStringLiteral("icns"), QStringLiteral("pbm"), QStringLiteral("pgm"),
                            QStringLiteral("ppm"), QStringLiteral("xbm"), QStringLiteral("xpm"),
                            QStringLiteral("tga"), QStringLiteral("webp"), QStringLiteral("wbmp"),
                            QStringLiteral("mng"), QStringLiteral("pdf"),
                            // Type strings.
                            QStringLiteral("'TIFF'"), QStringLiteral("'JPEG'"),
                            QStringLiteral("'PNGf'"), QStringLiteral("'GIFf'"),
                            QStringLiteral("'BMP '"), QStringLiteral("'BMPf'"),
                            QStringLiteral("'ICO '"), QStringLiteral("'icns'"),
                            QStringLiteral("'TPIC'"), QStringLiteral("'PDF '")};
        // Drawings, where the picture reader has its SVG module.
        if (QImageReader::supportedImageFormats().contains("svg"))
            list << QStringLiteral("svg") << QStringLiteral("svgz");
        // Always added.
        list << QStringLiteral("jpe") << QStringLiteral("JPE") << QStringLiteral("ps")
             << QStringLiteral("PS") << QStringLiteral("eps") << QStringLiteral("EPS")
             << QStringLiteral("ai") << QStringLiteral("AI");
        return list;
    }();
    return types;
}

// Counts PostScript, EPS and AI files as PDF. isPDFExtension spells out the same set separately,
// so the two have to be changed together.
QStringList PDFFileTypes()
{
    return {QStringLiteral("'PDF '"), QStringLiteral("pdf"), QStringLiteral("PDF"),
            QStringLiteral("ps"),     QStringLiteral("PS"),  QStringLiteral("eps"),
            QStringLiteral("EPS"),    QStringLiteral("ai"),  QStringLiteral("AI")};
}

QStringList PDFBundleTypes()
{
    return {QStringLiteral("pdfd"), QStringLiteral("PDFD")};
}

// Either match is enough: the extension against any entry, or the type against one that is equal
// in case too. A null extension is skipped, which leaves the type alone to decide.
bool isImageExtension(const QString& extension, const QString& type)
{
    const bool withType = !type.isEmpty();
    for (const QString& entry : ImageFileTypes()) {
        if (!extension.isNull() && sameNoCase(entry, extension)) return true;
        if (withType && entry == type) return true;
    }
    return false;
}

bool isImageFile(const QString& path)
{
    if (path.isEmpty()) return false;
    // The type gives a file with no extension, or an unknown one, a second chance.
    return isImageExtension(pathExtension(path), HFSTypeOfFile(path));
}

bool isPDFExtension(const QString& extension, const QString& type)
{
    if (type == QLatin1String("'PDF '")) return true;
    return sameNoCase(extension, QStringLiteral("pdf")) ||
           sameNoCase(extension, QStringLiteral("ps")) ||
           sameNoCase(extension, QStringLiteral("eps")) ||
           sameNoCase(extension, QStringLiteral("ai"));
}

bool isPDFFile(const QString& path)
{
    if (path.isEmpty()) return false;
    return isPDFExtension(pathExtension(path), HFSTypeOfFile(path));
}

// Leaves out the PostScript family that isPDFExtension lets in: "eps" is true there and false
// here.
bool isRealPDFExtension(const QString& extension, const QString& type)
{
    return sameNoCase(extension, QStringLiteral("pdf")) || type == QLatin1String("'PDF '");
}

bool isRealPDFFile(const QString& path)
{
    if (path.isEmpty()) return false;
    return isRealPDFExtension(pathExtension(path), HFSTypeOfFile(path));
}

bool isPDFBundleExtension(const QString& extension)
{
    // Unlike the two tests above, this takes no type: a bundle is known by its extension only.
    return !extension.isNull() && sameNoCase(extension, QStringLiteral("pdfd"));
}

bool isPDFBundle(const QString& path)
{
    if (path.isNull()) return false;
    return isPDFBundleExtension(pathExtension(path));
}

// For Report.pdfd the first choice is Report.pdf inside it, then the first entry with a pdf
// extension. A bundle with neither comes back as its own path, so the result may still name the
// bundle. Other paths are returned without a look at the disk.
QString pathToPDF(const QString& path)
{
    if (!isPDFBundle(path)) return path;
    const QString named = stringByAppendingPathComponent(
        path, stringByAppendingPathExtension(stringByDeletingPathExtension(lastPathComponent(path)),
                                             QStringLiteral("pdf")));
    if (fileExistsAtPath(named)) return named;
    const QStringList entries =
        directoryContentsAtPathMatchingExtension(path, QStringLiteral("pdf"));
    if (!entries.isEmpty()) return stringByAppendingPathComponent(path, entries.first());
    return path;
}

bool isWebImageExtension(const QString& extension)
{
    // The length picks the candidates, so any extension not 3 or 4 characters long, the null one
    // included, is refused without a comparison.
    switch (extension.size()) {
    case 3:
        return sameNoCase(extension, QStringLiteral("jpg")) ||
               sameNoCase(extension, QStringLiteral("jpe")) ||
               sameNoCase(extension, QStringLiteral("jp2")) ||
               sameNoCase(extension, QStringLiteral("gif")) ||
               sameNoCase(extension, QStringLiteral("png"));
    case 4:
        return sameNoCase(extension, QStringLiteral("jpeg"));
    default:
        return false;
    }
}

bool isUTIImageFile(const QString&)
{
    return false;
}

// Accepts three forms. A quoted code is looked up in the table, a MIME type is reduced to its
// subtype, and text without exactly one slash is taken to be an extension already and returned as
// it is: "png" stays "png".
QString pathExtensionForType(const QString& type)
{
    if (type.isEmpty()) return QString();
    // Six characters are four and two quotes. A code missing from the table gives null and is not
    // passed on as an extension.
    if (type.size() == 6 && type.startsWith(QLatin1Char('\'')) &&
        type.endsWith(QLatin1Char('\''))) {
        for (const Row& row : kHfsTypes) {
            if (type == QLatin1String(row.key)) return QString::fromLatin1(row.extension);
        }
        return QString();
    }
    if (type.count(QLatin1Char('/')) != 1) return type;
    const qsizetype slash = type.indexOf(QLatin1Char('/'));
    QString subtype = type.mid(slash + 1);
    if (subtype.size() <= 1) return QString();
    // "image/x-portable-pixmap" becomes "portable-pixmap" and then ppm;
    // "image/vnd.adobe.photoshop" becomes "photoshop" and then psd. A subtype no row matches is
    // itself the answer, as with "image/png".
    if (subtype.startsWith(QLatin1String("x-"))) subtype = subtype.mid(2);
    // Checked again because the prefix may have been nearly all there was: "x-a" leaves one
    // character, which gives null.
    if (subtype.size() < 2) return QString();
    const qsizetype dot = subtype.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) subtype = subtype.mid(dot + 1);
    for (const Row& row : kMimeSubtypes) {
        const QLatin1String text(row.key);
        // The size test keeps the containment check to subtypes longer than the key, since equal
        // ones have been compared already.
        if (sameNoCase(subtype, text) ||
            (subtype.size() > text.size() && subtype.contains(text, Qt::CaseInsensitive)))
            return QString::fromLatin1(row.extension);
    }
    // "image/vnd." leaves nothing: that is no extension.
    return subtype.isEmpty() ? QString() : subtype;
}

// Looks for each signature anywhere in the first 1024 bytes, not just at the start. The order of
// the tests settles data holding several: a PDF with a JFIF picture near its start is still pdf,
// and a JPEG that mentions Photoshop is jpeg and not psd. Null when none is found.
QString pathExtensionForData(const QByteArray& data)
{
    // With at least four bytes the offset n - 4 used below cannot be negative.
    if (data.size() <= 3) return QString();
    const qsizetype n = qMin<qsizetype>(data.size(), 1024);
    const char* w = data.constData();
    // The three- and four-byte signatures are not tried at the last offset
    // where they would still fit.
    if (occursUpTo(w, n - 4, "%PD", 3)) return QStringLiteral("pdf");
    // The longer signatures are tried up to the last offset where they fit: with exactly 7 bytes
    // that is offset 0.
    if (n > 6 && occursUpTo(w, n - 7, "ftypjp2", 7)) return QStringLiteral("jp2");
    if (occursUpTo(w, n - 4, "\x89PN", 3)) return QStringLiteral("png");
    if (n != 4 && occursUpTo(w, n - 5, "GIF8", 4)) return QStringLiteral("gif");
    if (occursUpTo(w, n - 4, "JFI", 3)) return QStringLiteral("jpeg");
    if (occursUpTo(w, n - 4, "JPE", 3)) return QStringLiteral("jpeg");
    if (occursUpTo(w, n - 4, "TIF", 3)) return QStringLiteral("tiff");
    if (n > 8 && occursUpTo(w, n - 9, "Photoshop", 9)) return QStringLiteral("psd");
    return QString();
}

// Picture data counts by its type alone and is not decoded, hence only "probably". A file list or
// a URL says nothing about its content, so for those the named file is tested with isImageFile.
bool canProbablyInitWithPasteboard(platform::Pasteboard* pasteboard)
{
    if (!pasteboard) return false;
    const QString type = pasteboard->availableTypeFromArray(
        {NSTIFFPboardType, ApplePNGPasteboardType, NSPICTPboardType, NSPDFPboardType,
         NSPostScriptPboardType, CorePasteboardFlavorTypeICNS, kFilenamesPboardType,
         NSURLPboardType});
    if (type.isEmpty()) return false;
    if (type == kFilenamesPboardType) {
        const QVariant list = pasteboard->propertyListForType(type);
        // A property list may hold something other than an array; only the two list kinds are
        // accepted.
        if (list.typeId() != QMetaType::QVariantList && list.typeId() != QMetaType::QStringList)
            return false;
        const QVariantList paths = list.toList();
        // A list of several files is refused even when each of them is an image.
        return paths.size() == 1 && isImageFile(paths.first().toString());
    }
    if (type == NSURLPboardType) {
        // Trimmed because a space or line break around the text would become part of the URL. A
        // URL that is not a local file gives false.
        const QUrl url(pasteboard->stringForType(type).trimmed());
        return url.isLocalFile() && isImageFile(url.toLocalFile());
    }
    return true;
}

// Qt's database is asked first. The rules after it serve when the service is off, the extension
// has a slash or the database does not know it. Null when they fail as well.
QString MIMETypeForExtension(const QString& extension)
{
    if (!extension.isNull() && isMIMETypeMappingServiceEnabled() && !extension.isEmpty() &&
        !extension.contains(QLatin1Char('/'))) {
        static const QMimeDatabase database;
        // The name is made up and no file is opened. Asked this way Qt returns an empty list for
        // an unknown extension and not its general binary type, so the rules below get their turn.
        const QList<QMimeType> types =
            database.mimeTypesForFileName(QStringLiteral("file.") + extension);
        if (!types.isEmpty() && !types.first().name().isEmpty()) return types.first().name();
    }
    // Must come before the image test: pdf, ps, eps and ai are image extensions too and would turn
    // into types such as "image/pdf". Here pdf gives "application/pdf" and the other three
    // "application/postscript".
    if (isPDFExtension(extension, QString())) {
        return isRealPDFExtension(extension, QString()) ? QStringLiteral("application/pdf")
                                                        : QStringLiteral("application/postscript");
    }
    if (isImageExtension(extension, QString())) {
        if (sameNoCase(extension, QStringLiteral("jpg")) ||
            sameNoCase(extension, QStringLiteral("jpe")) ||
            sameNoCase(extension, QStringLiteral("jpeg")))
            return QStringLiteral("image/jpeg");
        // The extension is used as given, case included: "tif" becomes "image/tif".
        return QStringLiteral("image/") + extension;
    }
    // The three questions are asked in turn, and the first one answered yes decides the prefix.
    if (isMultimediaType(extension, true, false, false))
        return QStringLiteral("audio/") + extension;
    if (isMultimediaType(extension, false, true, false))
        return QStringLiteral("video/") + extension;
    if (isMultimediaType(extension, false, true, true))
        return QStringLiteral("application/") + extension;
    return QString();
}

// Has no built-in rules to fall back on, unlike MIMETypeForExtension: with the service off, or for
// a name Qt does not know, the result is null.
QString extensionForMIMEType(const QString& type)
{
    if (type.isNull() || !isMIMETypeMappingServiceEnabled()) return QString();
    static const QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForName(type);
    if (!mime.isValid()) return QString();
    const QString suffix = mime.preferredSuffix();
    // Some MIME types have no suffix; an empty one is turned into null, so callers have a single
    // value to test for.
    return suffix.isEmpty() ? QString() : suffix;
}

void setMIMETypeMappingServiceEnabled(bool enabled)
{
    g_mimeServiceEnabled.store(enabled);
}

bool isMIMETypeMappingServiceEnabled()
{
    return g_mimeServiceEnabled.load();
}

} // namespace varno
