#pragma once
// The desktop-search importer host: loads importer modules into this process
// and runs the one that claims a file's content type, for the attributes and
// text that desktop search would record for the file.
//
// An importer is a bundle: a folder "NAME.mdimporter" holding "Info.plist"
// (a property list) and the module (a shared library) that its
// "CFBundleExecutable" names, a plain file name inside the folder. The keys:
//   CFPlugInDynamicRegistration  true: the importer is never used
//   CFPlugInTypes                {importer type ID: [factory IDs]}
//   CFPlugInFactories            {factory ID: the factory function's name}
//   CFBundleDocumentTypes        [{CFBundleTypeRole: "MDImporter",
//                                  LSItemContentTypes: [content types]}]
// The module exports its factories as C functions of the shape of
// keyeddata/importer/MetadataImporter.h; an instance answers the importer
// interface, whose import entry fills a dictionary for a path.
//
// Where importers are looked for (Folders::defaults): the user's
// "~/.local/Spotlight", the machine's "/usr/local/lib/Spotlight", the
// system's "/usr/lib/Spotlight", the program's own "lib/Spotlight" beside the
// folder of the running program (where the program's importer is installed,
// and built), and "lib/Spotlight" inside each entry of "~/Applications" and
// "/opt". They are tried in that order: the user's first, then the
// machine's, the system's, the program's and those of applications; within
// a folder by name; a bundle found twice is tried once. Native code is loaded only from folders,
// bundles and modules that belong to this user or to root and that no one else may change; others
// are skipped with a log line.

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class QLibrary;

// The platform's identifiers of the importer plug-in type and interface.
inline constexpr char kMDImporterTypeID[] = "8B08C4BF-415B-11D8-B3F9-0003936726FC";
inline constexpr char kMDImporterInterfaceID[] = "6EBC27C4-899C-11D8-84AE-0003936726FC";
inline constexpr char kMDItemTextContentAttribute[] = "kMDItemTextContent";

class MetaDataImporter {
public:
    struct Folders {
        QString user;
        QString machine;
        QString system;
        QStringList applications; // each entry's "lib/Spotlight" is searched
        QString program;
        static Folders defaults();
    };

    MetaDataImporter();
    explicit MetaDataImporter(const Folders& folders);
    ~MetaDataImporter();
    MetaDataImporter(const MetaDataImporter&) = delete;
    MetaDataImporter& operator=(const MetaDataImporter&) = delete;

    // The process's shared instance (default folders), made on first use.
    static MetaDataImporter* sharedImporter();

    // Builds the importer list; done once, by the first request.
    void loadMDImporters();
    // The attributes the first importer claiming the file's content type
    // stored (possibly none, possibly null values); nil for a nil path, a
    // file without content type, no claiming importer, or an importer that
    // cannot be loaded or gives no interface. Only that one importer is tried.
    std::optional<QVariantMap> metaDataOfFileAtPath(const QString& path);
    // Its "kMDItemTextContent" when that is a string; else null.
    QString textContentOfFileAtPath(const QString& path);

    // The importer bundles in the order they are tried (MDImporterArray).
    QStringList importerPaths();
    // The lower-cased content types a bundle declares.
    QStringList contentTypesForImporter(const QString& bundlePath);

private:
    bool loadModule(const QString& bundlePath, QLibrary** library);

    Folders m_folders;
    bool m_loaded = false;
    QStringList MDImporterArray;
    QHash<QString, QStringList> contentTypesForMDImporter;
    QHash<QString, QVariantMap> m_infos;
    QHash<QString, std::shared_ptr<QLibrary>> m_libraries;
};
