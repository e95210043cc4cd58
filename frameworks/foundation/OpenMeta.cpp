#include "frameworks/foundation/OpenMeta.h"

#include "platform/Coding.h"
#include "platform/ExtendedAttributeNames.h"
#include "platform/FileSystem.h"

#include <QtCore/QByteArray>

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>
#include <vector>

bool OpenMeta::setUserTags(const QStringList& tags, const QString& path, QString* error)
{
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("no path");
        return false;
    }
    QStringList names;
    for (QString tag : tags) {
        tag.replace(QLatin1Char(','), QLatin1Char(' '));
        tag = tag.trimmed();
        if (!tag.isEmpty() && !names.contains(tag)) names << tag;
    }
    bool ok;
    if (names.isEmpty()) {
        ok =
            platform::FileSystem::removeAttribute(path, platform::xattr::kTags) || errno == ENODATA;
    } else {
        ok = platform::FileSystem::setAttribute(path, platform::xattr::kTags,
                                                names.join(QLatin1Char(',')).toUtf8());
    }
    if (!ok && error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return ok;
}

QStringList OpenMeta::userTags(const QString& path)
{
    if (path.isEmpty()) return {};
    const QByteArray name = platform::fileSystemName(path);
    const ssize_t size = ::getxattr(name.constData(), platform::xattr::kTags, nullptr, 0);
    if (size <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(size));
    const ssize_t read =
        ::getxattr(name.constData(), platform::xattr::kTags, buffer.data(), buffer.size());
    if (read <= 0) return {};
    QStringList tags;
    for (const QString& tag :
         QString::fromUtf8(buffer.data(), qsizetype(read)).split(QLatin1Char(',')))
        if (!tag.trimmed().isEmpty()) tags << tag.trimmed();
    return tags;
}
