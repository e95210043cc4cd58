#pragma once
// Shared pieces of the helper tests: importer bundles made from the fake
// importer module, and the path of the built helper program.

#include "ZaroHelper/imexport/MetaDataImporter.h"
#include "platform/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <sys/stat.h>

namespace helpertest {

inline QString helperProgram()
{
    return QStringLiteral(ZARO_TEST_HELPER_PROGRAM);
}

inline constexpr char kFakeFactoryID[] = "5F0A8D7E-2B1C-4E3A-9F60-7C1D2E3F4A5B";

// The manifest of a bundle whose module is the fake importer, claiming types.
inline QVariantMap fakeImporterInfo(const QStringList& types,
                                    const QString& factory = QStringLiteral("FakeImporterFactory"))
{
    QVariantList typeList;
    for (const QString& t : types)
        typeList.append(t);
    return QVariantMap{
        {QStringLiteral("CFBundleExecutable"), QStringLiteral("FakeImporter.so")},
        {QStringLiteral("CFPlugInTypes"),
         QVariantMap{
             {QLatin1String(kMDImporterTypeID), QVariantList{QLatin1String(kFakeFactoryID)}}}},
        {QStringLiteral("CFPlugInFactories"),
         QVariantMap{{QLatin1String(kFakeFactoryID), factory}}},
        {QStringLiteral("CFBundleDocumentTypes"),
         QVariantList{
             QVariantMap{{QStringLiteral("CFBundleTypeRole"), QStringLiteral("MDImporter")},
                         {QStringLiteral("LSItemContentTypes"), typeList}}}},
    };
}

// Makes folder/name.mdimporter with the manifest and a copy of module (the
// fake importer unless given); returns the bundle's path.
inline QString makeImporterBundle(const QString& folder, const QString& name,
                                  const QVariantMap& info,
                                  const QString& module = QStringLiteral(ZARO_TEST_FAKE_IMPORTER))
{
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".mdimporter");
    QDir().mkpath(bundle);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(bundle).constData(), 0755);
    const QString executable = info.value(QStringLiteral("CFBundleExecutable")).toString();
    if (!executable.isEmpty() && !module.isEmpty()) {
        const QString target = bundle + QLatin1Char('/') + executable;
        QFile::remove(target);
        QFile::copy(module, target);
        ::chmod(QFile::encodeName(target).constData(), 0755);
    }
    platform::PropertyList::writeFile(info, bundle + QStringLiteral("/Info.plist"),
                                      platform::PropertyList::Format::Xml);
    ::chmod(QFile::encodeName(bundle + QStringLiteral("/Info.plist")).constData(), 0644);
    return bundle;
}

} // namespace helpertest
