#pragma once
// The desktop-search metadata files: one keyed-data file per record, written by the application
// and read by the importer module. They live in "Metadata/Zaro 2" inside the user's cache folder,
// spread over 32 subfolders ("0" ... "1f") by the CRC-32 of the record's UUID, and are named by
// the UUID with the extension "zr2".

#include "keyeddata/KeyedData.h"

#include <QtCore/QString>

namespace keyeddata {

// The keys, in the order the application writes them.
inline constexpr quint32 kMetaDataTitleKey = fourCharCode("TITL");        // string
inline constexpr quint32 kMetaDataAliasesKey = fourCharCode("ALIA");      // string, ";"-separated
inline constexpr quint32 kMetaDataURLKey = fourCharCode("URL ");          // string
inline constexpr quint32 kMetaDataCommentKey = fourCharCode("COMM");      // string
inline constexpr quint32 kMetaDataUUIDKey = fourCharCode("UUID");         // ASCII string
inline constexpr quint32 kMetaDataKindKey = fourCharCode("KIND");         // string
inline constexpr quint32 kMetaDataCreationKey = fourCharCode("CREA");     // date
inline constexpr quint32 kMetaDataModificationKey = fourCharCode("MODI"); // date
inline constexpr quint32 kMetaDataTextKey = fourCharCode("TEXT");         // string
inline constexpr quint32 kMetaDataPairsKey = fourCharCode("MTDT");        // strings "name: value"
inline constexpr quint32 kMetaDataDatabaseNameKey = fourCharCode("NAME"); // string
inline constexpr quint32 kMetaDataDatabaseIDKey = fourCharCode("DBID");   // ASCII string

inline constexpr char kMetaDataFolderName[] = "Metadata/Zaro 2";
inline constexpr char kMetaDataFileExtension[] = "zr2";
inline constexpr quint32 kMetaDataSubfolderMask = 31;

// zlib's CRC-32 of the UUID's UTF-8 bytes: the same UUID always gives the same folder.
quint32 metaDataChecksum(const QString& uuid);
// The subfolder's name: the checksum AND 31 in lower-case hexadecimal ("0" ... "1f").
QString metaDataSubfolderName(const QString& uuid);
// "<folder>/<subfolder>/<uuid>.zr2"; null for an empty folder or UUID.
QString metaDataFilePath(const QString& folder, const QString& uuid);
// "$XDG_CACHE_HOME/Metadata/Zaro 2" (~/.cache when XDG_CACHE_HOME is not set). Creates nothing.
QString defaultMetaDataFolder();

} // namespace keyeddata
