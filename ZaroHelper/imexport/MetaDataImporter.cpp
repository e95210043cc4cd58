#include "ZaroHelper/imexport/MetaDataImporter.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/StandardDirectories.h"
#include "ZaroHelper/imexport/ContentTypes.h"
#include "keyeddata/importer/MetadataImporter.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>

#include <exception>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kBundleExtension = QStringLiteral("mdimporter");
const QString kInfoFileName = QStringLiteral("Info.plist");
const QString kApplicationImporterFolder = QStringLiteral("lib/Spotlight");
// The platform's dynamic identifier of compiled help archives, which older
// importers declare instead of the real one.
const QString kChmDynamicType = QStringLiteral("dyn.ah62d4rv4ge80g4dr");
const QString kChmType = QStringLiteral("com.microsoft.chm-archive");

// Code is loaded only from what this user or root owns and no one else may change.
bool isTrusted(const QString& path, QString* why)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        *why = QStringLiteral("%1 cannot be read").arg(path);
        return false;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        *why = QStringLiteral("%1 belongs to another user").arg(path);
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = QStringLiteral("%1 may be changed by other users").arg(path);
        return false;
    }
    return true;
}

bool isTrueValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        const QString s = value.toString().trimmed();
        return s.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
               s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               s == QLatin1String("1");
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong() != 0;
    default:
        return false;
    }
}

QVariantMap readInfo(const QString& bundle)
{
    const QString file = bundle + QLatin1Char('/') + kInfoFileName;
    if (!QFileInfo(file).isFile()) return QVariantMap();
    return platform::PropertyList::readFile(file).toMap();
}

// Appends the importer bundles directly inside folder, by name, leaving out
// dynamically registered ones and those that may not be trusted.
void loadPluginsFromFolder(QStringList& array, QHash<QString, QVariantMap>& infos,
                           const QString& folder)
{
    bool isDirectory = false;
    if (folder.isEmpty() || !varno::fileExistsAtPath(folder, &isDirectory) || !isDirectory) return;
    QString why;
    if (!isTrusted(folder, &why)) {
        platform::log(QStringLiteral("Importers in %1 are not loaded: %2.").arg(folder, why));
        return;
    }
    QStringList bundles =
        varno::directoryContentsAtPathMatchingExtension(folder, kBundleExtension, true);
    bundles.sort();
    for (const QString& bundle : bundles) {
        if (array.contains(bundle) || !QFileInfo(bundle).isDir()) continue;
        if (!isTrusted(bundle, &why)) {
            platform::log(QStringLiteral("The importer %1 is not loaded: %2.").arg(bundle, why));
            continue;
        }
        const QVariantMap info = readInfo(bundle);
        if (info.isEmpty()) {
            platform::log(QStringLiteral("The importer %1 has no readable %2; it is not loaded.")
                              .arg(bundle, kInfoFileName));
            continue;
        }
        if (isTrueValue(info.value(QStringLiteral("CFPlugInDynamicRegistration")))) continue;
        array.append(bundle);
        infos.insert(bundle, info);
    }
}

// A factory of the importer type: its function name.
QStringList factoryFunctions(const QVariantMap& info)
{
    const QVariantMap types = info.value(QStringLiteral("CFPlugInTypes")).toMap();
    const QVariantMap factories = info.value(QStringLiteral("CFPlugInFactories")).toMap();
    QStringList names;
    QVariant ids;
    for (auto it = types.cbegin(); it != types.cend(); ++it)
        if (it.key().compare(QLatin1String(kMDImporterTypeID), Qt::CaseInsensitive) == 0)
            ids = it.value();
    for (const QVariant& id : ids.toList()) {
        for (auto it = factories.cbegin(); it != factories.cend(); ++it)
            if (it.key().compare(id.toString(), Qt::CaseInsensitive) == 0 &&
                it.value().typeId() == QMetaType::QString && !it.value().toString().isEmpty())
                names.append(it.value().toString());
    }
    return names;
}

} // namespace

MetaDataImporter::Folders MetaDataImporter::Folders::defaults()
{
    Folders f;
    f.user = pathInLibraryDirectory(QStringLiteral("Spotlight"));
    f.machine = QStringLiteral("/usr/local/lib/Spotlight");
    f.system = QStringLiteral("/usr/lib/Spotlight");
    f.applications = {pathInHomeDirectory(QStringLiteral("Applications")), QStringLiteral("/opt")};
    // bin/ZaroHelper finds lib/Spotlight of its own prefix.
    if (QCoreApplication::instance())
        f.program = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/../") + kApplicationImporterFolder);
    return f;
}

MetaDataImporter::MetaDataImporter() : m_folders(Folders::defaults()) {}

MetaDataImporter::MetaDataImporter(const Folders& folders) : m_folders(folders) {}

MetaDataImporter::~MetaDataImporter() = default;

MetaDataImporter* MetaDataImporter::sharedImporter()
{
    static MetaDataImporter shared;
    return &shared;
}

void MetaDataImporter::loadMDImporters()
{
    m_loaded = true;
    MDImporterArray.clear();
    contentTypesForMDImporter.clear();
    m_infos.clear();

    // The user's importers first, then the machine's and the system's, then
    // those that applications bring.
    for (const QString& folder :
         {m_folders.user, m_folders.machine, m_folders.system, m_folders.program})
        loadPluginsFromFolder(MDImporterArray, m_infos, folder);
    for (const QString& applications : m_folders.applications) {
        QStringList entries = varno::directoryContentsAtPath(applications);
        entries.sort();
        for (const QString& entry : entries) {
            const QString folder = applications + QLatin1Char('/') + entry + QLatin1Char('/') +
                                   kApplicationImporterFolder;
            bool isDirectory = false;
            if (varno::fileExistsAtPath(folder, &isDirectory) && isDirectory)
                loadPluginsFromFolder(MDImporterArray, m_infos, folder);
        }
    }

    for (const QString& importer : std::as_const(MDImporterArray)) {
        const QVariant documentTypes =
            m_infos.value(importer).value(QStringLiteral("CFBundleDocumentTypes"));
        if (documentTypes.typeId() != QMetaType::QVariantList) continue;
        for (const QVariant& element : documentTypes.toList()) {
            if (element.typeId() != QMetaType::QVariantMap) continue;
            const QVariantMap type = element.toMap();
            const QVariant contentTypes = type.value(QStringLiteral("LSItemContentTypes"));
            if (type.value(QStringLiteral("CFBundleTypeRole")).toString() !=
                    QLatin1String("MDImporter") ||
                contentTypes.typeId() != QMetaType::QVariantList)
                continue;
            QStringList& declared = contentTypesForMDImporter[importer];
            for (const QVariant& t : contentTypes.toList()) {
                if (t.typeId() != QMetaType::QString) continue;
                QString lower = t.toString().toLower();
                if (lower == kChmDynamicType) lower = kChmType;
                declared.append(lower);
            }
        }
    }
}

QStringList MetaDataImporter::importerPaths()
{
    if (!m_loaded) loadMDImporters();
    return MDImporterArray;
}

QStringList MetaDataImporter::contentTypesForImporter(const QString& bundlePath)
{
    if (!m_loaded) loadMDImporters();
    return contentTypesForMDImporter.value(bundlePath);
}

bool MetaDataImporter::loadModule(const QString& bundlePath, QLibrary** library)
{
    if (auto it = m_libraries.constFind(bundlePath); it != m_libraries.cend()) {
        *library = it->get();
        return *library != nullptr;
    }
    m_libraries.insert(bundlePath, nullptr); // a module that failed is not tried again
    const QString executable =
        m_infos.value(bundlePath).value(QStringLiteral("CFBundleExecutable")).toString();
    if (executable.isEmpty() || executable.contains(QLatin1Char('/')) ||
        executable == QLatin1String("..") || executable == QLatin1String(".")) {
        platform::log(QStringLiteral("The importer %1 names no module.").arg(bundlePath));
        return false;
    }
    const QString modulePath = bundlePath + QLatin1Char('/') + executable;
    QString why;
    if (!QFileInfo(modulePath).isFile() || !isTrusted(modulePath, &why)) {
        platform::log(
            QStringLiteral("The importer %1 cannot be loaded: %2.")
                .arg(bundlePath, why.isEmpty() ? QStringLiteral("its module is missing") : why));
        return false;
    }
    auto lib = std::make_shared<QLibrary>(modulePath);
    if (!lib->load()) {
        platform::log(QStringLiteral("The importer %1 cannot be loaded: %2.")
                          .arg(bundlePath, lib->errorString()));
        return false;
    }
    m_libraries.insert(bundlePath, lib);
    *library = lib.get();
    return true;
}

std::optional<QVariantMap> MetaDataImporter::metaDataOfFileAtPath(const QString& path)
{
    if (!m_loaded) loadMDImporters();
    if (path.isNull()) return std::nullopt;
    const QString contentType = imexport::contentTypeOfFile(path).toLower();
    if (contentType.isEmpty()) return std::nullopt;

    QString importer;
    for (const QString& candidate : std::as_const(MDImporterArray))
        if (contentTypesForMDImporter.value(candidate).contains(contentType)) {
            importer = candidate;
            break;
        }
    if (importer.isEmpty()) return std::nullopt;

    QLibrary* library = nullptr;
    if (!loadModule(importer, &library)) return std::nullopt;
    for (const QString& function : factoryFunctions(m_infos.value(importer))) {
        auto factory = reinterpret_cast<MetadataImporterPluginFactoryFunction>(
            library->resolve(function.toLatin1().constData()));
        if (!factory) {
            platform::log(
                QStringLiteral("The importer %1 has no factory %2.").arg(importer, function));
            continue;
        }
        void* instance = factory(nullptr, kMetadataImporterTypeID);
        if (!instance) continue;
        auto* table = *static_cast<MetadataImporterInterface* const*>(instance);
        void* interface = nullptr;
        if (table && table->QueryInterface)
            table->QueryInterface(instance, kMetadataImporterInterfaceID, &interface);
        if (table && table->Release) table->Release(instance);
        if (!interface) continue;

        // The first factory that gives the interface does the import, whatever comes of it.
        QVariantMap result;
        auto* importerTable = *static_cast<MetadataImporterInterface* const*>(interface);
        if (importerTable && importerTable->ImporterImportData) {
            try {
                importerTable->ImporterImportData(interface, &result, &contentType, &path);
            } catch (const std::exception& e) {
                // What it stored before it failed is still the answer.
                platform::log(QStringLiteral("The importer %1 failed on %2: %3")
                                  .arg(importer, path, QString::fromLocal8Bit(e.what())));
            }
        }
        if (importerTable && importerTable->Release) importerTable->Release(interface);
        return result;
    }
    return std::nullopt;
}

QString MetaDataImporter::textContentOfFileAtPath(const QString& path)
{
    const std::optional<QVariantMap> attributes = metaDataOfFileAtPath(path);
    if (!attributes) return QString();
    const QVariant text = attributes->value(QLatin1String(kMDItemTextContentAttribute));
    return text.typeId() == QMetaType::QString ? text.toString() : QString();
}
