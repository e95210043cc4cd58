/*
 * Ties each file in an exported folder to its record's dictionary through one property list per
 * folder. Reading goes from a path to its folder's list and then to the entry under the file's
 * name, and gives nullopt at the first step that fails. Writing checks and serialises the whole
 * list before the file is touched. Nothing is cached, so each lookup by path reads the list from
 * disk again.
 */
#include "Zaro/exchange/export/StorageList.h"

#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

std::optional<QVariantMap> StorageList::storageInDirectory(const QString& folder)
{
    if (folder.isEmpty()) return std::nullopt;
    const QString path = QDir(folder).filePath(kFileName);
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    if (!info.isFile() || !info.isReadable()) {
        platform::log(QStringLiteral("The storage list %1 cannot be read.").arg(path));
        return std::nullopt;
    }
    const QVariant root = platform::PropertyList::readFile(path);
    if (root.metaType().id() != QMetaType::QVariantMap) {
        platform::log(QStringLiteral("The storage list %1 is no dictionary; it is ignored.").arg(path));
        return std::nullopt;
    }
    return root.toMap();
}

// Reads the whole list for a single entry; for many files of one folder, read it once and ask
// storageForLastPathComponent for each. A path that ends in a slash has an empty file name and
// finds nothing.
std::optional<QVariantMap> StorageList::storageForPath(const QString& path)
{
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo info(path);
    const std::optional<QVariantMap> storage = storageInDirectory(info.path());
    if (!storage) return std::nullopt;
    return storageForLastPathComponent(*storage, info.fileName());
}

std::optional<QVariantMap> StorageList::storageForLastPathComponent(const QVariantMap& storage,
                                                                    const QString& name)
{
    if (name.isEmpty()) return std::nullopt;
    // An entry that is no dictionary counts as absent, so the composed spelling still gets its
    // turn: a name holding e and U+0301 is looked up again with U+00E9.
    auto entryOf = [&](const QString& key) -> std::optional<QVariantMap> {
        const auto it = storage.constFind(key);
        if (it == storage.constEnd() || it->metaType().id() != QMetaType::QVariantMap)
            return std::nullopt;
        return it->toMap();
    };
    if (std::optional<QVariantMap> entry = entryOf(name)) return entry;
    const QString composed = varno::normalizedString(name);
    if (composed != name) return entryOf(composed);
    return std::nullopt;
}

QString StorageList::storedTitle(const QVariantMap& entry)
{
    const QVariant title = entry.value(QStringLiteral("title"));
    // A title of another type, such as the number 7, gives a null string rather than "7".
    return title.metaType().id() == QMetaType::QString ? title.toString() : QString();
}

bool StorageList::writeStorageInDirectory(const QVariantMap& storage, const QString& folder,
                                          QString* error)
{
    const QString path = QDir(folder).filePath(kFileName);
    QString reason;
    if (!platform::PropertyList::canWrite(storage, &reason)) {
        const QString message =
            QStringLiteral("The storage list %1 cannot be serialised: %2").arg(path, reason);
        platform::log(message);
        if (error) *error = message;
        return false;
    }
    const QByteArray data =
        platform::PropertyList::write(storage, platform::PropertyList::Format::Binary);
    QString written;
    // Empty data counts as a failure, since replacing the file with it would destroy a list that
    // is there.
    if (data.isEmpty() || !platform::FileSystem::replaceFile(path, data, &written)) {
        const QString message = QStringLiteral("The storage list %1 could not be written: %2")
                                    .arg(path, written.isEmpty() ? QStringLiteral("no data") : written);
        platform::log(message);
        if (error) *error = message;
        return false;
    }
    return true;
}

bool StorageList::isReservedName(const QString& name)
{
    return name.startsWith(QLatin1Char('.')) || name.compare(kFileName, Qt::CaseInsensitive) == 0;
}
