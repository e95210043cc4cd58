#include "Zaro/record/RecordFileKinds.h"

#include <QtCore/QFile>
#include <QtCore/QMimeDatabase>
#include <QtCore/QMutex>

#include <initializer_list>

#include <magic.h>

namespace zaro {

bool isListedExtension(const QString& extension, std::initializer_list<const char*> list)
{
    if (extension.isEmpty()) return false;
    for (const char* entry : list)
        if (extension.compare(QLatin1String(entry), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool isTextExtension(const QString& extension)
{
    if (extension.isEmpty()) return false;
    if (isListedExtension(extension,
                          {"txt", "text", "asc", "ascii", "log", "md", "markdown", "nfo"}))
        return true;
    static const QMimeDatabase database;
    const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("x.") + extension);
    for (const QMimeType& type : types)
        if (type.inherits(QStringLiteral("text/plain"))) return true;
    return false;
}

bool isWebArchiveExtension(const QString& extension)
{
    return isListedExtension(extension, {"webarchive"});
}

bool isRTFExtension(const QString& extension, const QString& type)
{
    return isListedExtension(extension, {"rtf"}) || type == QLatin1String("'RTF '");
}

bool isTextClipping(const QString& extension, const QString& type)
{
    return isListedExtension(extension, {"textClipping", "clipping"}) ||
           type == QLatin1String("'clpt'");
}

bool isChatTranscript(const QString& extension, const QString& type)
{
    return isListedExtension(extension, {"chat", "ichat"}) || type == QLatin1String("'IMcl'");
}

bool isWordPerfectFile(const QString& extension, const QString& type)
{
    return isListedExtension(extension, {"wpd", "wp", "wp4", "wp5", "wp6", "wp7", "wpt"}) ||
           type == QLatin1String("'WPD0'") || type == QLatin1String("'WPD1'");
}

bool isScriptFile(const QString& extension, const QString& type)
{
    return isListedExtension(extension, {"scpt", "scptd", "applescript"}) ||
           type == QLatin1String("'osas'");
}

bool isCompiledScript(const QString& extension, const QString& type)
{
    return isListedExtension(extension, {"scpt", "scptd"}) || type == QLatin1String("'osas'");
}

bool isSheetExtension(const QString& extension)
{
    return isListedExtension(extension, {"tsv", "tab", "csv"});
}

bool isFormExtension(const QString& extension)
{
    return isListedExtension(extension, {"fdf", "xfdf"});
}

bool isWordFile(const QString& path)
{
    if (path.isEmpty()) return false;
    // libmagic reads the compound file's own streams, which the MIME
    // database's patterns do not.
    static QMutex mutex;
    static magic_t cookie = [] {
        magic_t made = magic_open(MAGIC_MIME_TYPE | MAGIC_NO_CHECK_COMPRESS | MAGIC_ERROR);
        if (made && magic_load(made, nullptr) != 0) {
            magic_close(made);
            made = nullptr;
        }
        return made;
    }();
    if (!cookie) return false;
    const QByteArray file = QFile::encodeName(path);
    QMutexLocker lock(&mutex);
    const char* type = magic_file(cookie, file.constData());
    if (!type) return false;
    const QLatin1String mime(type);
    return mime == QLatin1String("application/msword") ||
           mime.startsWith(QLatin1String("application/vnd.ms-word")) ||
           mime.startsWith(
               QLatin1String("application/vnd.openxmlformats-officedocument.wordprocessingml"));
}

} // namespace zaro
