#include "Zaro/exchange/import/ImportKinds.h"

#include "Zaro/exchange/import/ImportServices.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/files/InternetLocationFiles.h"
#include "Classes/images/ImageFileTypes.h"
#include "Classes/urls/URLStringTests.h"
#include "Zaro/record/RecordFileKinds.h"
#include "ZaroHelper/media/MovieExtensions.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>

#include <sys/stat.h>

namespace {

QString extensionOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1) return QString(); // none, or a dot name such as ".profile"
    return path.mid(dot + 1);
}

QString lastComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

bool isRichTextFile(const QString& extension, const QString& type)
{
    return zaro::isRTFExtension(extension, type) || isAttributedTextExtension(extension);
}

} // namespace

bool isDatabaseFileExtension(const QString& extension)
{
    if (zaro::isListedExtension(extension, {"zrBase2", "zrBase", "zrMeta", "zrLookup", "zrTags",
                                            "database", "zrRecord", "lock"}))
        return true;
    // The metadata files of both generations.
    if (extension.endsWith(QLatin1Char('1')) || extension.endsWith(QLatin1Char('2')))
        return zaro::isListedExtension(extension, {"zrq1", "zr1", "qv1", "zrq2", "zr2", "qv2"});
    return false;
}

bool isPrintJobPath(const QString& path)
{
    if (path.startsWith(QLatin1String("/tmp/printing.")) ||
        path.startsWith(QLatin1String("/private/tmp/printing.")))
        return true;
    return path.startsWith(QLatin1String("/private/")) &&
           path.contains(QLatin1String("/-Tmp-/printing."));
}

const char* specialFileKind(unsigned mode)
{
    if (S_ISFIFO(mode)) return "named pipe";
    if (S_ISSOCK(mode)) return "socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
    return nullptr;
}

bool isAttributedTextExtension(const QString& extension)
{
    return zaro::isListedExtension(extension, {"rtfd", "doc", "dot", "docx", "dotx", "docm",
                                               "odt", "ott", "sxw", "stw", "wordml", "pages"});
}

bool isPropertyListExtension(const QString& extension)
{
    return zaro::isListedExtension(extension, {"plist"});
}

bool isXMLExtension(const QString& extension)
{
    return zaro::isListedExtension(extension,
                                   {"xml", "xsl", "xslt", "xsd", "dtd", "rss", "atom", "opml",
                                    "rdf", "kml", "gpx", "xliff", "xlf"});
}

quint32 importKindForFile(const QString& path, quint32 mask, bool indexOnly,
                          const ImportKindContext& context)
{
    const QString extension = extensionOf(path);
    if (isDatabaseFileExtension(extension)) return 0;
    const QString type = varno::HFSTypeOfFile(path);

    if (!indexOnly && !context.rebuilding && !context.pluginsLocked) {
        for (int i = 0; i < context.plugins.size(); ++i) {
            ImportFilePlugin* plugin = context.plugins.at(i);
            if (!plugin) continue;
            if ((!extension.isEmpty() && plugin->supportsPathExtension(extension)) ||
                (!type.isEmpty() && plugin->supportsHFSType(type)))
                return pluginImportKind(i);
        }
    }
    if (extension == QLatin1String("zrDummy"))
        return context.rebuilding ? quint32(KImportKindDummy) : 0;
    if (varno::isInternetLocationExtension(extension, type) || extension == QLatin1String("zrLink"))
        return mask & KImportKindLink;
    if (zaro::isListedExtension(extension, {"eml", "emlx"})) return mask & KImportKindOther;
    if (varno::isPDFBundleExtension(extension)) return mask & KImportKindPDF;
    if (varno::isImageExtension(extension, type))
        return mask & (varno::isPDFExtension(extension, type) ? KImportKindPDF : KImportKindImage);
    if (isPrintJobPath(path)) return KImportKindPDF;

    if (varno::Movie::isQuickTimeExtension(extension, type)) return mask & KImportKindQuickTime;
    if (zaro::isWebArchiveExtension(extension)) return mask & KImportKindWebArchive;
    if (varno::isHTMLExtension(extension)) return mask & KImportKindHTML;
    if (isPropertyListExtension(extension)) return mask & KImportKindPropertyList;
    if (isXMLExtension(extension)) return mask & KImportKindXML;
    if (zaro::isWordPerfectFile(extension, type)) return mask & KImportKindText;

    const bool richText = isRichTextFile(extension, type);
    if ((mask & KImportKindRichText) && richText) return KImportKindRichText;
    if (zaro::isTextClipping(extension, type)) return mask & KImportKindClipping;
    // The MIME database counts RTF as text too; it is rich text or nothing.
    if (!richText && zaro::isTextExtension(extension)) return mask & KImportKindText;
    if (zaro::isScriptFile(extension, type)) return mask & KImportKindScript;
    if (zaro::isChatTranscript(extension, type)) return mask & KImportKindChat;
    if (richText) return 0;

    static const QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForFile(path);
    if (!mime.isValid() || mime.isDefault()) return mask & KImportKindOther;
    if (mime.inherits(QStringLiteral("text/html"))) return mask & KImportKindHTML;
    if (mime.inherits(QStringLiteral("text/plain"))) return mask & KImportKindText;
    return mask & KImportKindOther;
}

QString importTitleForFile(const QString& path, bool isFolder, int filenameMode)
{
    QString name = lastComponent(path);
    if (filenameMode != 0 && filenameMode != 1) return QFileInfo(path).fileName();
    if (filenameMode == 1 && !isFolder) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0) name.truncate(dot);
    }
    name.replace(QLatin1Char(':'), QLatin1Char('/'));
    return name;
}

unsigned labelForFile(const QString& path)
{
    const unsigned label = varno::finderLabel(path);
    return label <= 7 ? label : 0;
}

const QStringList& knownFileTypes()
{
    static const QStringList types = [] {
        QStringList list;
        list.reserve(512);
        list << QStringLiteral("txt") << QStringLiteral("text") << QStringLiteral("asc")
             << QStringLiteral("log") << QStringLiteral("md") << QStringLiteral("markdown")
             << QStringLiteral("nfo") << QStringLiteral("csv") << QStringLiteral("tsv");
        list << QStringLiteral("rtf") << QStringLiteral("'RTF '");
        for (const char* e : {"rtfd", "doc", "dot", "docx", "dotx", "docm", "odt", "ott", "sxw",
                              "stw", "wordml", "pages"})
            list << QLatin1String(e);
        list << QStringLiteral("textClipping") << QStringLiteral("clipping")
             << QStringLiteral("'clpt'");
        list << QStringLiteral("chat") << QStringLiteral("ichat") << QStringLiteral("'IMcl'");
        list << varno::InternetLocationTypes();
        list << QStringLiteral("scpt") << QStringLiteral("scptd") << QStringLiteral("applescript")
             << QStringLiteral("'osas'");
        for (const char* e : {"wpd", "wp", "wp4", "wp5", "wp6", "wp7", "wpt"})
            list << QLatin1String(e);
        for (const char* e : {"html", "htm", "xhtml", "shtml", "php", "asp", "jsp", "plist",
                              "xml", "xsl", "xslt", "xsd", "dtd", "rss", "atom", "opml", "rdf",
                              "kml", "gpx", "xliff", "xlf"})
            list << QLatin1String(e);
        list << QStringLiteral("webarchive");
        list << varno::ImageFileTypes() << varno::PDFBundleTypes();
        list << varno::Movie::QuickTimeFileTypes();
        list << QStringLiteral("zrLink");
        list.removeDuplicates();
        return list;
    }();
    return types;
}
