/*
 * Sorts files for the import by extension, type code, path and, last, the MIME database, and
 * derives titles, labels and the list of types for the open panel. importKindForFile returns at
 * the first test that settles the matter, so moving a test changes the kind of a file that two
 * tests accept. A result of 0 means the file is skipped. No state is kept between calls apart from
 * the MIME database and the type list, each built on first use.
 */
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
    // Comparing with the slash keeps out a dot in a folder name: in "/a.d/file" the dot is at 2
    // and the slash at 4, so the result is null.
    if (dot <= slash + 1) return QString(); // none, or a dot name such as ".profile"
    return path.mid(dot + 1);
}

QString lastComponent(const QString& path)
{
    QString p = path;
    // Drops trailing slashes so that "/a/b/" gives "b"; a lone "/" is kept by the size test and
    // gives an empty name.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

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

quint32 importKindForFile(const QString& path, quint32 mask, bool indexOnly,
                          const ImportKindContext& context)
{
    const QString extension = extensionOf(path);
    if (zaro::isFileOfKind(zaro::FileKind::DatabaseFile, extension)) return 0;
    const QString type = varno::HFSTypeOfFile(path);

    if (!indexOnly && !context.rebuilding && !context.pluginsLocked) {
        for (int i = 0; i < context.plugins.size(); ++i) {
            ImportFilePlugin* plugin = context.plugins.at(i);
            // A null entry is passed over but still counts, because the kind carries the position
            // in the list: index 2 gives 0x800000 + 0x2000000 = 0x2800000, and shifting that right
            // by 24 gives 2 again.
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
    // The record model's table says once what the name and type code are.
    using zaro::FileKind;
    const zaro::FileKinds kinds = zaro::fileKindsOf(extension, type);
    if (kinds & FileKind::Mail) return mask & KImportKindOther;
    if (varno::isPDFBundleExtension(extension)) return mask & KImportKindPDF;
    if (varno::isImageExtension(extension, type))
        return mask & (varno::isPDFExtension(extension, type) ? KImportKindPDF : KImportKindImage);
    if (isPrintJobPath(path)) return KImportKindPDF;

    if (varno::Movie::isQuickTimeExtension(extension, type)) return mask & KImportKindQuickTime;
    if (kinds & FileKind::WebArchive) return mask & KImportKindWebArchive;
    if (varno::isHTMLExtension(extension)) return mask & KImportKindHTML;
    if (kinds & FileKind::PropertyList) return mask & KImportKindPropertyList;
    if (kinds & FileKind::XML) return mask & KImportKindXML;
    if (kinds & FileKind::WordPerfect) return mask & KImportKindText;

    const bool richText = bool(kinds & (FileKind::RTF | FileKind::AttributedText));
    // Rich text is returned only when the mask has its bit. Otherwise the clipping, script and
    // chat tests still run, and a file that none of them takes ends at the return 0 below; going
    // on to the MIME database could bring it in as plain text.
    if ((mask & KImportKindRichText) && richText) return KImportKindRichText;
    if (kinds & FileKind::TextClipping) return mask & KImportKindClipping;
    // The MIME database counts RTF as text too; it is rich text or nothing.
    if (!richText && (kinds & FileKind::Text)) return mask & KImportKindText;
    if (kinds & FileKind::Script) return mask & KImportKindScript;
    if (kinds & FileKind::ChatTranscript) return mask & KImportKindChat;
    if (richText) return 0;

    static const QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForFile(path);
    if (!mime.isValid() || mime.isDefault()) return mask & KImportKindOther;
    // HTML goes first because text/html inherits text/plain in the MIME database and would
    // otherwise come back as text.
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
        // A dot at position 0 does not start an extension, so ".profile" stays whole, while
        // "report.v2.pdf" loses only ".pdf".
        if (dot > 0) name.truncate(dot);
    }
    // Runs after the last component is cut out, since the new slashes would otherwise be taken for
    // separators: "/a/x:y.txt" in mode 1 becomes "x/y".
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
        using zaro::FileKind;
        QStringList list;
        list.reserve(512);
        list << zaro::fileTypesOfKinds({FileKind::Text, FileKind::Sheet, FileKind::RTF,
                                        FileKind::AttributedText, FileKind::TextClipping,
                                        FileKind::ChatTranscript});
        list << varno::InternetLocationTypes();
        list << zaro::fileTypesOfKinds({FileKind::Script, FileKind::WordPerfect});
        for (const char* e : {"html", "htm", "xhtml", "shtml", "php", "asp", "jsp"})
            list << QLatin1String(e);
        list << zaro::fileTypesOfKinds(
            {FileKind::PropertyList, FileKind::XML, FileKind::WebArchive});
        list << varno::ImageFileTypes() << varno::PDFBundleTypes();
        list << varno::Movie::QuickTimeFileTypes();
        list << QStringLiteral("zrLink");
        // The groups may share types; the first occurrence is kept, so the order above holds.
        list.removeDuplicates();
        return list;
    }();
    return types;
}
