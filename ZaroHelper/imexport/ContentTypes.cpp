#include "ZaroHelper/imexport/ContentTypes.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMimeDatabase>

namespace imexport {
namespace {

// The program's own files, by extension (lower case).
const QHash<QString, QString>& ownTypes()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("zr2"), QStringLiteral("kelvaro.metadata.zaro")},
    };
    return table;
}

const QHash<QString, QString>& mimeTable()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("text/plain"), QStringLiteral("public.plain-text")},
        {QStringLiteral("text/html"), QStringLiteral("public.html")},
        {QStringLiteral("application/xhtml+xml"), QStringLiteral("public.xhtml")},
        {QStringLiteral("application/xml"), QStringLiteral("public.xml")},
        {QStringLiteral("text/xml"), QStringLiteral("public.xml")},
        {QStringLiteral("text/rtf"), QStringLiteral("public.rtf")},
        {QStringLiteral("application/rtf"), QStringLiteral("public.rtf")},
        {QStringLiteral("text/csv"), QStringLiteral("public.comma-separated-values-text")},
        {QStringLiteral("text/tab-separated-values"),
         QStringLiteral("public.tab-separated-values-text")},
        {QStringLiteral("text/vcard"), QStringLiteral("public.vcard")},
        {QStringLiteral("text/calendar"), QStringLiteral("public.calendar-event")},
        {QStringLiteral("application/json"), QStringLiteral("public.json")},
        {QStringLiteral("application/pdf"), QStringLiteral("com.adobe.pdf")},
        {QStringLiteral("application/postscript"), QStringLiteral("com.adobe.postscript")},
        {QStringLiteral("image/jpeg"), QStringLiteral("public.jpeg")},
        {QStringLiteral("image/png"), QStringLiteral("public.png")},
        {QStringLiteral("image/gif"), QStringLiteral("com.compuserve.gif")},
        {QStringLiteral("image/tiff"), QStringLiteral("public.tiff")},
        {QStringLiteral("image/bmp"), QStringLiteral("com.microsoft.bmp")},
        {QStringLiteral("image/svg+xml"), QStringLiteral("public.svg-image")},
        {QStringLiteral("image/webp"), QStringLiteral("org.webmproject.webp")},
        {QStringLiteral("audio/mpeg"), QStringLiteral("public.mp3")},
        {QStringLiteral("audio/x-wav"), QStringLiteral("com.microsoft.waveform-audio")},
        {QStringLiteral("audio/aac"), QStringLiteral("public.aac-audio")},
        {QStringLiteral("video/mp4"), QStringLiteral("public.mpeg-4")},
        {QStringLiteral("video/mpeg"), QStringLiteral("public.mpeg")},
        {QStringLiteral("video/x-msvideo"), QStringLiteral("public.avi")},
        {QStringLiteral("application/zip"), QStringLiteral("public.zip-archive")},
        {QStringLiteral("application/gzip"), QStringLiteral("org.gnu.gnu-zip-archive")},
        {QStringLiteral("application/x-tar"), QStringLiteral("public.tar-archive")},
        {QStringLiteral("application/vnd.ms-htmlhelp"),
         QStringLiteral("com.microsoft.chm-archive")},
        {QStringLiteral("application/msword"), QStringLiteral("com.microsoft.word.doc")},
        {QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml."
                        "document"),
         QStringLiteral("org.openxmlformats.wordprocessingml.document")},
        {QStringLiteral("application/vnd.ms-excel"), QStringLiteral("com.microsoft.excel.xls")},
        {QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
         QStringLiteral("org.openxmlformats.spreadsheetml.sheet")},
        {QStringLiteral("application/vnd.ms-powerpoint"),
         QStringLiteral("com.microsoft.powerpoint.ppt")},
        {QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml."
                        "presentation"),
         QStringLiteral("org.openxmlformats.presentationml.presentation")},
        {QStringLiteral("application/vnd.oasis.opendocument.text"),
         QStringLiteral("org.oasis-open.opendocument.text")},
        {QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"),
         QStringLiteral("org.oasis-open.opendocument.spreadsheet")},
        {QStringLiteral("application/vnd.oasis.opendocument.presentation"),
         QStringLiteral("org.oasis-open.opendocument.presentation")},
        {QStringLiteral("application/epub+zip"), QStringLiteral("org.idpf.epub-container")},
        {QStringLiteral("inode/directory"), QStringLiteral("public.folder")},
        {QStringLiteral("application/octet-stream"), QStringLiteral("public.data")},
    };
    return table;
}

} // namespace

QString contentTypeForMIMEType(const QString& mimeType)
{
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(mimeType);
    const QString name = type.isValid() ? type.name() : mimeType.toLower();
    const auto it = mimeTable().constFind(name);
    if (it != mimeTable().cend()) return *it;
    if (type.isValid())
        for (const QString& alias : type.aliases()) {
            const auto a = mimeTable().constFind(alias);
            if (a != mimeTable().cend()) return *a;
        }
    return QString();
}

QString contentTypeOfFile(const QString& path)
{
    if (path.isEmpty()) return QString();
    const QFileInfo info(path);
    if (!info.exists()) return QString();
    if (info.isDir()) return QStringLiteral("public.folder");
    const auto own = ownTypes().constFind(info.suffix().toLower());
    if (own != ownTypes().cend()) return *own;
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(info);
    const QString mapped = contentTypeForMIMEType(type.name());
    if (!mapped.isNull()) return mapped;
    return QStringLiteral("dyn.") + type.name();
}

} // namespace imexport
