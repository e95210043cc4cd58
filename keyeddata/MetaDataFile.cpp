#include "keyeddata/MetaDataFile.h"

#include <QtCore/QStandardPaths>

#include <zlib.h>

namespace keyeddata {

quint32 metaDataChecksum(const QString& uuid)
{
    const QByteArray utf8 = uuid.toUtf8();
    return quint32(
        ::crc32(0L, reinterpret_cast<const Bytef*>(utf8.constData()), uInt(utf8.size())));
}

QString metaDataSubfolderName(const QString& uuid)
{
    return QString::number(metaDataChecksum(uuid) & kMetaDataSubfolderMask, 16);
}

QString metaDataFilePath(const QString& folder, const QString& uuid)
{
    if (folder.isEmpty() || uuid.isEmpty()) return QString();
    return folder + QLatin1Char('/') + metaDataSubfolderName(uuid) + QLatin1Char('/') + uuid +
           QLatin1Char('.') + QLatin1String(kMetaDataFileExtension);
}

QString defaultMetaDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QLatin1Char('/') + QLatin1String(kMetaDataFolderName);
}

} // namespace keyeddata
