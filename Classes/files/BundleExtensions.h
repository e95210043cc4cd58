#pragma once
// Bundles: the application and its plug-ins, with their info dictionaries,
// resources and code; the per-bundle temporary folder and log file; and the
// manual check for a newer version of the application.
//
// A bundle is either
//   - a folder holding "Info.plist" (a property-list dictionary), its
//     resources in "Resources/" and, when it has code, the Qt plugin module
//     that the info key "CFBundleExecutable" names (a plain file name inside
//     the folder), or
//   - a Qt plugin module on its own ("*.so"), whose JSON metadata
//     (Q_PLUGIN_METADATA) serves as the info dictionary and whose folder
//     holds its resources.
// The main bundle is the program's folder (QCoreApplication::
// applicationDirPath): its "Info.plist" when there is one, with the name,
// version and identifier taken from QCoreApplication where it has none;
// built-in plug-ins live in its "PlugIns" folder.
//
// A bundle's classes are QMetaObjects: the principal class is the class of
// the module's root object; other classes are found by name through the
// module's exported function
//   extern "C" const QMetaObject* varnoBundleClassNamed(const char* name);
// Bundle objects are made once per path and kept for the process. Making one
// never loads code; asking for a class does.

#include "Classes/urls/UpdateCheckServices.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class QObject;
class QPluginLoader;
struct QMetaObject;

namespace varno {

// The vendor prefix of the maker's bundle identifiers.
inline const QString kBundleIdentifierPrefix = QStringLiteral("kelvaro.");

class Bundle {
public:
    // The application's bundle.
    static Bundle* mainBundle();
    // The bundle at path, made on first use; null when nothing is there or
    // it is no bundle.
    static Bundle* bundleWithPath(const QString& path);
    // The main bundle or a bundle made so far with that identifier; null
    // when there is none.
    static Bundle* bundleWithIdentifier(const QString& identifier);

    QString bundlePath() const;
    QString bundleIdentifier() const;
    QVariantMap infoDictionary() const;
    // The info value, strings translated through the "InfoPlist" table.
    QVariant objectForInfoDictionaryKey(const QString& key) const;
    QString resourcePath() const;
    QString builtInPlugInsPath() const;
    // The code module, or null when the bundle has none.
    QString executablePath() const;

    // Loads the code; true when it is loaded (false for a bundle without code).
    bool load();
    bool isLoaded() const;
    // Loads the code and answers the root object's class, or null.
    const QMetaObject* principalClass();
    // The module's root object (its principal instance), or null.
    QObject* principalObject();
    // Loads the code and answers the class of that name it defines, or null.
    const QMetaObject* classNamed(const QString& name);

    virtual ~Bundle();

protected:
    Bundle(const QString& path, bool isMain);

private:
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;
    static Bundle* make(const QString& path);

    QString m_path;
    bool m_isMain = false;
    bool m_isModule = false; // a Qt plugin module on its own
    QVariantMap m_info;
    QString m_executable;
    std::unique_ptr<QPluginLoader> m_loader;
    bool m_loaded = false;
};

// --- Info strings (null where the value is missing or not a string) ---------

QString getShortVersionString(const Bundle& self); // "CFBundleShortVersionString"
QString getInfoString(const Bundle& self);         // "CFBundleGetInfoString"
QString mainNibFile(const Bundle& self);           // "NSMainNibFile"
QString bundleName(const Bundle& self);            // "CFBundleName", not translated
QString localizedBundleName(const Bundle& self);   // "CFBundleName", translated

// --- Per-bundle places --------------------------------------------------------

// <caches>/TemporaryItems/<name>, created with its parents. The name is the
// bundle's "CFBundleName" (else its identifier, else its file name) made a
// safe file name, so it never leads outside the folder. The path comes back
// even when it could not be created (logged).
QString temporaryDirectory(const Bundle& self);
// <library>/Logs/<identifier>.log, the identifier made a safe file name;
// nothing is created. Null for a bundle without identifier.
QString logFile(const Bundle& self);
// The main bundle's temporary directory.
QString temporaryDirectory();

// --- Plug-ins -------------------------------------------------------------------

// A bundle for every entry of folder that is one, in the listing's order,
// none loaded. Empty for a missing folder.
QList<Bundle*> loadPluginsAtPath(const QString& folder);
// The same on the main bundle's built-in plug-ins folder.
QList<Bundle*> loadPlugins();
// Only the bundles whose principal class is exactly cls (a subclass does
// not count); their code gets loaded.
QList<Bundle*> loadPluginsOfClass(const QMetaObject* cls, const QString& folder);
QList<Bundle*> loadPluginsOfClass(const QMetaObject* cls);
// Only the bundles that define a class of that name.
QList<Bundle*> loadPluginsOfClassName(const QString& name, const QString& folder);
QList<Bundle*> loadPluginsOfClassName(const QString& name);
// False when nothing is at path or it is no bundle; else whether its code loaded.
bool loadBundleIfAvailable(const QString& path);
// The platform's framework folders; they do not exist on Linux, so these
// answer false there without loading anything.
bool loadSystemFrameworkIfAvailable(const QString& name);
bool loadPrivateSystemFrameworkIfAvailable(const QString& name);

// The maker's framework bundles, by identifier ("kelvaro.foundation",
// "kelvaro.AppKit", "kelvaro.webkit", "kelvaro.pdfkit"); null when the
// process has no such bundle.
Bundle* VarnoFoundationBundle();
Bundle* VarnoAppKitBundle();
Bundle* VarnoWebKitBundle();
Bundle* VarnoPDFKitBundle();

// --- Checking for a new version -------------------------------------------------

// Not owned; null removes them. Until this is called, the check uses the
// network services of Classes/urls/UpdateCheckServices.h.
void setUpdateCheckServices(UpdateCheckServices* services);
UpdateCheckServices* updateCheckServices();

// The setting that holds the update server's address, and its default.
inline const QString kUpdateServerURLDefaultsKey = QStringLiteral("UpdateServerURL");
inline const QString kDefaultUpdateServerURL = QStringLiteral("https://www.kelvaro.com");
// The setting's value (platform::UserDefaults), else the default.
QString updateServerURL();
// serverAddress + "/Updates.plist". Only https addresses (plain http only to
// this machine's loopback address) give a valid URL.
QUrl updateListURL(const QString& serverAddress);

// Fetches the update list from serverAddress and compares the version it
// names for the application ("CFBundleName") with the running one
// ("CFBundleVersion"), ignoring case. When they differ: true, after offering
// the "Download" page when the list names one (opened only when it is an
// http or https address). Otherwise the up-to-date panel and false; when the
// list could not be fetched or read, a panel saying so, a log line and false.
bool checkForNewVersion(const Bundle& application, const QString& serverAddress,
                        UpdateCheckServices& services);

} // namespace varno

// The application's bundle class: the manual update check on the main
// bundle, with the installed services (the network ones unless others were
// installed) and the server of the settings. False with a log line when the
// services were removed.
class Bundle : public varno::Bundle {
public:
    static bool checkForNewVersion();

private:
    Bundle() = delete;
};
