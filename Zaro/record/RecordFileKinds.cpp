#include "Zaro/record/RecordFileKinds.h"

#include <QtCore/QMimeDatabase>

#include <initializer_list>

namespace zaro {

namespace {

bool listed(const QString& extension, std::initializer_list<const char*> list)
{
    if (extension.isEmpty()) return false;
    for (const char* entry : list)
        if (extension.compare(QLatin1String(entry), Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

bool isTextExtension(const QString& extension)
{
    if (extension.isEmpty()) return false;
    if (listed(extension, {"txt", "text", "asc", "ascii", "log", "md", "markdown", "nfo"}))
        return true;
    static const QMimeDatabase database;
    const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("x.") + extension);
    for (const QMimeType& type : types)
        if (type.inherits(QStringLiteral("text/plain"))) return true;
    return false;
}

bool isWebArchiveExtension(const QString& extension)
{
    return listed(extension, {"webarchive"});
}

bool isRTFExtension(const QString& extension, const QString& type)
{
    return listed(extension, {"rtf"}) || type == QLatin1String("'RTF '");
}

bool isTextClipping(const QString& extension, const QString& type)
{
    return listed(extension, {"textClipping", "clipping"}) || type == QLatin1String("'clpt'");
}

bool isChatTranscript(const QString& extension, const QString& type)
{
    return listed(extension, {"chat", "ichat"}) || type == QLatin1String("'IMcl'");
}

bool isFormExtension(const QString& extension)
{
    return listed(extension, {"fdf", "xfdf"});
}

bool isWordFile(const QString& path)
{
    if (path.isEmpty()) return false;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    for (const char* word :
         {"application/msword", "application/vnd.ms-word",
          "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
          "application/vnd.ms-word.document.macroenabled.12"})
        if (type.inherits(QLatin1String(word))) return true;
    return false;
}

} // namespace zaro
