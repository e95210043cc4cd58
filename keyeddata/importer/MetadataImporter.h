#pragma once
// The desktop-search importer module, as its hosts see it. The module (MetadataImporter.so)
// exports two C functions: the factory MetadataImporterPluginFactory, which makes an importer
// instance, and the import entry GetMetadataForFile, which the instance's interface table also
// holds. A host loads the module (QLibrary), resolves them by name and calls them with a
// dictionary to fill: attribute names as keys ("kMDItemTitle", ...), QVariant values (QString,
// QStringList, QDateTime, qlonglong, float).
//
// An instance is COM-shaped: a pointer to a struct whose first member points at the interface
// table; QueryInterface, AddRef and Release keep its reference count, Release to zero frees it.

#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The factory identifier the module registers, and the content types it imports (compared
// exactly, letter case included).
inline constexpr char kMetadataImporterFactoryID[] = "1EE29C49-B57B-4E05-8F21-1C60A891EEBE";
inline constexpr const char* kMetadataImporterContentTypes[] = {
    "kelvaro.metadata.zarpen", "kelvaro.metadata.zaro", "kelvaro.metadata.note"};

// What a host asks the factory for (the importer type) and the instance for (the importer
// interface, or the basic interface every instance answers).
inline constexpr char kMetadataImporterTypeID[] = "zaro.metadata-importer";
inline constexpr char kMetadataImporterInterfaceID[] = "zaro.metadata-importer.interface";
inline constexpr char kMetadataImporterUnknownInterfaceID[] = "zaro.unknown-interface";

// Metadata files larger than this are refused unread: a record's metadata, its text included,
// never comes near it.
inline constexpr qint64 kMaxMetadataFileSize = qint64(256) << 20;

inline constexpr qint32 kMetadataImporterOK = 0;
inline constexpr qint32 kMetadataImporterNoInterface = -1;

// The attributes the importer sets.
inline constexpr char kMDItemTitle[] = "kMDItemTitle";
inline constexpr char kMDItemDisplayName[] = "kMDItemDisplayName";
inline constexpr char kMDItemWhereFroms[] = "kMDItemWhereFroms";
inline constexpr char kMDItemComment[] = "kMDItemComment";
inline constexpr char kMDItemContentCreationDate[] = "kMDItemContentCreationDate";
inline constexpr char kMDItemContentModificationDate[] = "kMDItemContentModificationDate";
inline constexpr char kMDItemIdentifier[] = "kMDItemIdentifier";
inline constexpr char kMDItemTextContent[] = "kMDItemTextContent";
inline constexpr char kRecordAliasesAttribute[] = "com_Kelvaro_zaro_RecordAliases";
inline constexpr char kRecordKindAttribute[] = "com_Kelvaro_zaro_RecordKind";
inline constexpr char kDatabaseNameAttribute[] = "com_Kelvaro_zaro_DatabaseName";

extern "C" {

// Fills attributes from the metadata file at path; answers whether the dictionary now holds at
// least one attribute. The instance is not used.
typedef bool (*GetMetadataForFileFunction)(void* instance, QVariantMap* attributes,
                                           const QString* contentType, const QString* path);

struct MetadataImporterInterface {
    void* reserved;
    qint32 (*QueryInterface)(void* instance, const char* interfaceID, void** result);
    quint32 (*AddRef)(void* instance);
    quint32 (*Release)(void* instance);
    GetMetadataForFileFunction ImporterImportData;
};

// Answers a new instance (reference count 1) for kMetadataImporterTypeID, else null. The
// allocator is not used.
typedef void* (*MetadataImporterPluginFactoryFunction)(void* allocator, const char* typeID);

} // extern "C"
