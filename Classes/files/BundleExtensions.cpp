/*
 * Turns folders holding an Info.plist and single Qt plugin modules into Bundle objects, and builds
 * per-bundle paths, plug-in searches and the update check on them. bundleWithPath looks an
 * absolute path up in a mutex-guarded registry and calls make on a miss; the main bundle is held
 * apart from it. Making reads metadata, while code waits for load, which principalObject and
 * classNamed call first. A bundle other than the main one must be made from its path before its
 * identifier can find it. The update check takes name and version from the info dictionary and
 * reaches network and panels through an installable services object.
 */
#include "Classes/files/BundleExtensions.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StandardDirectories.h"
#include "Classes/text/StringComparison.h"
#include "Classes/urls/UpdateCheckServices.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QLibrary>
#include <QtCore/QMetaObject>
#include <QtCore/QMutex>
#include <QtCore/QPluginLoader>
#include <QtCore/QRegularExpression>

#include <initializer_list>

namespace varno {

namespace {

const QString kInfoFileName = QStringLiteral("Info.plist");
const QString kResourcesFolderName = QStringLiteral("Resources");
const QString kPlugInsFolderName = QStringLiteral("PlugIns");

QString stringValue(const QVariantMap& info, const QString& key)
{
    // A number or other non-string value counts as missing: the answer is a null string, not its
    // text form. checkForNewVersion relies on this when it tests isNull.
    const QVariant value = info.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// "%@" placeholders filled in order, without reading the values as formats.
QString formatWithObjects(const QString& format, std::initializer_list<QString> objects)
{
    // The search runs over format and not over result, so a value that itself contains "%@" is
    // copied as it is. Placeholders beyond the last object stay in the text, and objects beyond
    // the last placeholder are dropped.
    QString result;
    auto next = objects.begin();
    qsizetype from = 0;
    while (true) {
        const qsizetype at = format.indexOf(QLatin1StringView("%@"), from);
        if (at < 0 || next == objects.end()) break;
        result += QStringView(format).mid(from, at - from);
        result += *next++;
        // Steps over the two characters of the placeholder. In "from %@ (%@)." the first is at 5,
        // so from becomes 7; the second is at 9, " (" is copied between the values, and ")."
        // follows from 11.
        from = at + 2;
    }
    result += QStringView(format).mid(from);
    return result;
}

// The English wording is also what is looked up in the "Bundle" table, so changing a text at its
// call site changes the lookup too.
QString bundleText(const char* english)
{
    return platform::localizedString("Bundle", QString::fromUtf8(english));
}

// Guards registry(). It is not recursive and is held while make runs, so make must not call
// bundleWithPath or bundleWithIdentifier, or the thread would block on itself.
QMutex& registryMutex()
{
    static QMutex mutex;
    return mutex;
}

// Bundles are kept for the process, as their code may stay loaded.
QHash<QString, Bundle*>& registry()
{
    // Allocated and not freed, so no static destructor takes the table away while other code is
    // still shutting down. Callers hold registryMutex() while they use it.
    static auto* bundles = new QHash<QString, Bundle*>;
    return *bundles;
}

// The flag tells "nothing was set yet" from "set to null". The first selects the default services,
// the second means the services were removed.
UpdateCheckServices* s_services = nullptr;
bool s_servicesInstalled = false;

} // namespace

// --- Bundles ----------------------------------------------------------------

Bundle::Bundle(const QString& path, bool isMain) : m_path(path), m_isMain(isMain) {}

// Defined here because the header only forward-declares QPluginLoader, and the unique_ptr member
// needs the complete type to destroy it.
Bundle::~Bundle() = default;

Bundle* Bundle::mainBundle()
{
    // Runs once, on the first call, and the folder then stays fixed. A call before the
    // QCoreApplication exists settles on the current directory for the rest of the process.
    static Bundle* main = [] {
        const QString path = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                          : QDir::currentPath();
        auto* bundle = new Bundle(QDir::cleanPath(path), true);
        const QString infoPath = bundle->m_path + u'/' + kInfoFileName;
        if (QFileInfo(infoPath).isFile())
            bundle->m_info = platform::PropertyList::readFile(infoPath).toMap();
        // This object does not enter the registry, so bundleWithPath on the same folder makes a
        // separate, ordinary bundle. Its m_executable stays empty, which makes load answer false.
        return bundle;
    }();
    return main;
}

Bundle* Bundle::make(const QString& path)
{
    // Expects the cleaned absolute path that bundleWithPath uses as its key, and leaves locking
    // and registering to that caller.
    const QFileInfo entry(path);
    if (entry.isDir()) {
        const QString infoPath = path + u'/' + kInfoFileName;
        if (!QFileInfo(infoPath).isFile()) return nullptr;
        auto* bundle = new Bundle(path, false);
        const QVariant info = platform::PropertyList::readFile(infoPath);
        // A folder whose info cannot be read is still a bundle, with an empty dictionary and
        // therefore no code module. A missing Info.plist, by contrast, means no bundle at all.
        if (info.typeId() == QMetaType::QVariantMap)
            bundle->m_info = info.toMap();
        else
            platform::log(
                QStringLiteral("The bundle %1 has an unreadable %2.").arg(path, kInfoFileName));
        // The module must lie in the bundle itself.
        const QString executable =
            stringValue(bundle->m_info, QStringLiteral("CFBundleExecutable"));
        // A name such as "sub/module.so" or ".." leaves m_executable empty. The bundle is still
        // answered, but load will report false for it.
        if (!executable.isEmpty() && !executable.contains(u'/') && executable != u"." &&
            executable != u"..") {
            const QString modulePath = path + u'/' + executable;
            if (QFileInfo(modulePath).isFile()) bundle->m_executable = modulePath;
        }
        return bundle;
    }
    // isLibrary goes by the file name alone, so the metadata below has to confirm that this is a
    // Qt plugin.
    if (entry.isFile() && QLibrary::isLibrary(path)) {
        // Reads the module's metadata without loading it.
        QPluginLoader probe(path);
        const QJsonObject meta = probe.metaData();
        // A Qt plugin carries the interface identifier from Q_PLUGIN_METADATA under "IID"; a plain
        // shared library has none and is no bundle. The plugin's own JSON sits one level down,
        // under "MetaData".
        if (meta.value(QStringLiteral("IID")).toString().isEmpty()) return nullptr;
        auto* bundle = new Bundle(path, false);
        bundle->m_isModule = true;
        bundle->m_info = meta.value(QStringLiteral("MetaData")).toObject().toVariantMap();
        bundle->m_executable = path;
        return bundle;
    }
    return nullptr;
}

Bundle* Bundle::bundleWithPath(const QString& path)
{
    if (path.isEmpty()) return nullptr;
    // Relative and unclean spellings of one path share a key: "/a/b/../c/" becomes "/a/c".
    // Symbolic links are not resolved, so a link and its target are two bundles.
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Held across both the lookup and make, so two threads asking for one new path get the same
    // object.
    QMutexLocker locker(&registryMutex());
    auto found = registry().constFind(key);
    if (found != registry().constEnd()) return found.value();
    Bundle* bundle = make(key);
    // A failure is not remembered, so a bundle that appears at this path later is found by the
    // next call.
    if (bundle) registry().insert(key, bundle);
    return bundle;
}

Bundle* Bundle::bundleWithIdentifier(const QString& identifier)
{
    if (identifier.isEmpty()) return nullptr;
    // Fetched before the lock is taken. The main bundle also wins over a registered bundle with
    // the same identifier; among registered duplicates the hash's order decides, so do not count
    // on a particular one.
    Bundle* main = mainBundle();
    if (main->bundleIdentifier() == identifier) return main;
    QMutexLocker locker(&registryMutex());
    for (Bundle* bundle : std::as_const(registry()))
        if (bundle->bundleIdentifier() == identifier) return bundle;
    return nullptr;
}

QString Bundle::bundlePath() const
{
    return m_path;
}

QVariantMap Bundle::infoDictionary() const
{
    // For the main bundle the dictionary is put together on each call, so an application name or
    // version set after mainBundle() first ran is still picked up.
    if (!m_isMain) return m_info;
    // What the program says of itself fills what the file leaves out.
    QVariantMap info = m_info;
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    // The test is for the key and not for a usable value: an entry of another type in the file
    // blocks the fallback, and stringValue then answers null.
    if (!info.contains(QStringLiteral("CFBundleName")) && !name.isEmpty())
        info.insert(QStringLiteral("CFBundleName"), name);
    if (!info.contains(QStringLiteral("CFBundleIdentifier")) && !name.isEmpty())
        info.insert(QStringLiteral("CFBundleIdentifier"), kBundleIdentifierPrefix + name);
    if (!version.isEmpty()) {
        if (!info.contains(QStringLiteral("CFBundleVersion")))
            info.insert(QStringLiteral("CFBundleVersion"), version);
        if (!info.contains(QStringLiteral("CFBundleShortVersionString")))
            info.insert(QStringLiteral("CFBundleShortVersionString"), version);
    }
    return info;
}

QString Bundle::bundleIdentifier() const
{
    return stringValue(infoDictionary(), QStringLiteral("CFBundleIdentifier"));
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const
{
    const QVariant value = infoDictionary().value(key);
    // Only a value that is itself a string is translated; strings inside lists or nested
    // dictionaries come back unchanged. Code that needs the raw text reads infoDictionary instead,
    // as bundleName does.
    if (value.typeId() == QMetaType::QString)
        return platform::localizedString("InfoPlist", value.toString());
    return value;
}

QString Bundle::resourcePath() const
{
    // A module has no folder of its own, so modules lying side by side share one resource folder.
    if (m_isModule) return QFileInfo(m_path).absolutePath();
    return m_path + u'/' + kResourcesFolderName;
}

QString Bundle::builtInPlugInsPath() const
{
    // The null string makes loadPluginsAtPath answer an empty list.
    if (m_isModule) return QString();
    return m_path + u'/' + kPlugInsFolderName;
}

QString Bundle::executablePath() const
{
    return m_executable;
}

bool Bundle::load()
{
    // A success is remembered and the module is not unloaded here, so class pointers taken from it
    // stay usable. A failed load is tried again on the next call, with the same loader.
    if (m_loaded) return true;
    if (m_executable.isEmpty()) return false;
    if (!m_loader) m_loader = std::make_unique<QPluginLoader>(m_executable);
    m_loaded = m_loader->load();
    return m_loaded;
}

bool Bundle::isLoaded() const
{
    return m_loaded;
}

QObject* Bundle::principalObject()
{
    if (!load()) return nullptr;
    // load has set m_loader whenever it answers true. Qt creates the root object on the first call
    // and answers the same one while it lives, so callers do not own it.
    return m_loader->instance();
}

const QMetaObject* Bundle::principalClass()
{
    QObject* root = principalObject();
    return root ? root->metaObject() : nullptr;
}

const QMetaObject* Bundle::classNamed(const QString& name)
{
    if (name.isEmpty() || !load()) return nullptr;
    // className includes the namespace, so name must be fully qualified, as in "varno::Example".
    // The comparison also creates the module's root object as a side effect.
    if (const QMetaObject* principal = principalClass())
        if (QLatin1StringView(principal->className()) == name) return principal;
    using ClassLookup = const QMetaObject* (*)(const char*);
    // Refers to the module that load has already brought in. Destroying a QLibrary does not unload
    // it, so the class answered below outlives this local.
    QLibrary module(m_executable);
    auto lookup = reinterpret_cast<ClassLookup>(module.resolve("varnoBundleClassNamed"));
    if (!lookup) return nullptr;
    // The bytes last until this function returns, so the exported function must not keep the
    // pointer.
    const QByteArray utf8 = name.toUtf8();
    return lookup(utf8.constData());
}

// --- Info strings -----------------------------------------------------------

QString getShortVersionString(const Bundle& self)
{
    return stringValue(self.infoDictionary(), QStringLiteral("CFBundleShortVersionString"));
}

QString getInfoString(const Bundle& self)
{
    return stringValue(self.infoDictionary(), QStringLiteral("CFBundleGetInfoString"));
}

QString mainNibFile(const Bundle& self)
{
    return stringValue(self.infoDictionary(), QStringLiteral("NSMainNibFile"));
}

QString bundleName(const Bundle& self)
{
    return stringValue(self.infoDictionary(), QStringLiteral("CFBundleName"));
}

QString localizedBundleName(const Bundle& self)
{
    const QVariant name = self.objectForInfoDictionaryKey(QStringLiteral("CFBundleName"));
    return name.typeId() == QMetaType::QString ? name.toString() : QString();
}

// --- Per-bundle places ------------------------------------------------------

QString temporaryDirectory(const Bundle& self)
{
    // Names come from the bundle's own info: never let one lead outside the folder.
    QString name = stringByCreatingFilename(bundleName(self));
    // Each fallback is used when the name before it yields no usable file name. For a module
    // "Demo.1.so" without name or identifier the base name gives "Demo.1". Bundles with equal
    // names share one folder.
    if (name.isEmpty()) name = stringByCreatingFilename(self.bundleIdentifier());
    if (name.isEmpty())
        name = stringByCreatingFilename(QFileInfo(self.bundlePath()).completeBaseName());
    if (name.isEmpty()) name = QStringLiteral("Bundle");
    const QString path = pathInCachesDirectory(QStringLiteral("TemporaryItems/") + name);
    if (!createPath(path))
        platform::log(QStringLiteral("Could not create the temporary folder %1.").arg(path));
    return path;
}

QString logFile(const Bundle& self)
{
    const QString name = stringByCreatingFilename(self.bundleIdentifier());
    if (name.isEmpty()) return QString();
    return pathInLibraryDirectory(QStringLiteral("Logs/%1.log").arg(name));
}

QString temporaryDirectory()
{
    return temporaryDirectory(*Bundle::mainBundle());
}

// --- Plug-ins ---------------------------------------------------------------

QList<Bundle*> loadPluginsAtPath(const QString& folder)
{
    QList<Bundle*> bundles;
    if (folder.isEmpty()) return bundles;
    // Entries that are no bundle are passed over. Listing a folder again answers the same Bundle
    // objects, because bundleWithPath keeps them.
    for (const QString& entry : directoryContentsAtPath(folder, true, false))
        if (Bundle* bundle = Bundle::bundleWithPath(entry)) bundles.append(bundle);
    return bundles;
}

QList<Bundle*> loadPlugins()
{
    return loadPluginsAtPath(Bundle::mainBundle()->builtInPlugInsPath());
}

QList<Bundle*> loadPluginsOfClass(const QMetaObject* cls, const QString& folder)
{
    QList<Bundle*> kept;
    // Needed for correctness too: principalClass answers null for a bundle without code, which
    // would match a null cls.
    if (!cls) return kept;
    // Compares pointers, so cls must be the very meta-object the module uses; an equal class name
    // is not enough. Bundles that are not kept have been loaded as well.
    for (Bundle* bundle : loadPluginsAtPath(folder))
        if (bundle->principalClass() == cls) kept.append(bundle);
    return kept;
}

QList<Bundle*> loadPluginsOfClass(const QMetaObject* cls)
{
    return loadPluginsOfClass(cls, Bundle::mainBundle()->builtInPlugInsPath());
}

QList<Bundle*> loadPluginsOfClassName(const QString& name, const QString& folder)
{
    QList<Bundle*> kept;
    if (name.isEmpty()) return kept;
    for (Bundle* bundle : loadPluginsAtPath(folder))
        if (bundle->classNamed(name)) kept.append(bundle);
    return kept;
}

QList<Bundle*> loadPluginsOfClassName(const QString& name)
{
    return loadPluginsOfClassName(name, Bundle::mainBundle()->builtInPlugInsPath());
}

bool loadBundleIfAvailable(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) return false;
    Bundle* bundle = Bundle::bundleWithPath(path);
    return bundle && bundle->load();
}

bool loadSystemFrameworkIfAvailable(const QString& name)
{
    // The name is joined as given and nothing is appended, so it must carry the folder's suffix.
    return loadBundleIfAvailable(QStringLiteral("/System/Library/Frameworks/") + name);
}

bool loadPrivateSystemFrameworkIfAvailable(const QString& name)
{
    return loadBundleIfAvailable(QStringLiteral("/System/Library/PrivateFrameworks/") + name);
}

Bundle* VarnoFoundationBundle()
{
    return Bundle::bundleWithIdentifier(kBundleIdentifierPrefix + QStringLiteral("foundation"));
}

Bundle* VarnoAppKitBundle()
{
    // Identifiers are compared with case, so the capitals here matter, unlike the lower-case names
    // of the sibling functions.
    return Bundle::bundleWithIdentifier(kBundleIdentifierPrefix + QStringLiteral("AppKit"));
}

Bundle* VarnoWebKitBundle()
{
    return Bundle::bundleWithIdentifier(kBundleIdentifierPrefix + QStringLiteral("webkit"));
}

Bundle* VarnoPDFKitBundle()
{
    return Bundle::bundleWithIdentifier(kBundleIdentifierPrefix + QStringLiteral("pdfkit"));
}

// --- Checking for a new version ---------------------------------------------

void setUpdateCheckServices(UpdateCheckServices* services)
{
    s_services = services;
    // Set for null as well, so that removing the services does not bring the default ones back.
    s_servicesInstalled = true;
}

UpdateCheckServices* updateCheckServices()
{
    return s_servicesInstalled ? s_services : &defaultUpdateCheckServices();
}

QString updateServerURL()
{
    return platform::UserDefaults::standardUserDefaults().stringForKey(kUpdateServerURLDefaultsKey,
                                                                       kDefaultUpdateServerURL);
}

QUrl updateListURL(const QString& serverAddress)
{
    // Strict parsing refuses a malformed address instead of repairing it; trimming first keeps
    // stray blanks in the setting from failing it. A query or fragment is refused because the file
    // name is added to the path.
    QUrl url(serverAddress.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()) return {};
    if (!isUpdateServerURL(url)) return {};
    QString path = url.path();
    // Prevents doubled slashes: "/app//" becomes "/app" and then "/app/Updates.plist", while "/"
    // becomes empty and gives "/Updates.plist".
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/Updates.plist"));
    return url;
}

namespace {

// Answers false after reporting, so that checkForNewVersion can return the call directly from each
// failing step.
bool couldNotCheck(UpdateCheckServices& services, const QString& server, const QString& reason)
{
    platform::log(
        QStringLiteral("Could not check for a new version at %1: %2").arg(server, reason));
    services.runAlertPanel(bundleText("Could Not Check for a New Version"),
                           formatWithObjects(bundleText("The list of versions could not be read "
                                                        "from %@ (%@)."),
                                             {server, reason}),
                           bundleText("OK"), QString());
    return false;
}

bool isWebAddress(const QUrl& url)
{
    // Applied to the download address, which comes from the fetched list. QUrl lower-cases the
    // scheme, so "HTTPS" passes, while a file address or one without a host does not.
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") &&
           !url.host().isEmpty();
}

} // namespace

bool checkForNewVersion(const Bundle& application, const QString& serverAddress,
                        UpdateCheckServices& services)
{
    const QVariantMap info = application.infoDictionary();
    const QString name = stringValue(info, QStringLiteral("CFBundleName"));
    const QString version = stringValue(info, QStringLiteral("CFBundleVersion"));

    const QUrl listURL = updateListURL(serverAddress);
    if (!listURL.isValid())
        return couldNotCheck(services, serverAddress,
                             QStringLiteral("the update server's address is no https address"));
    QString error;
    const std::optional<QByteArray> body = services.fetchUpdateList(listURL, &error);
    if (!body)
        return couldNotCheck(services, listURL.toDisplayString(),
                             error.isEmpty() ? QStringLiteral("the fetch failed") : error);
    const QVariant list = platform::PropertyList::read(*body);
    if (list.typeId() != QMetaType::QVariantMap)
        return couldNotCheck(services, listURL.toDisplayString(),
                             QStringLiteral("the answer is no property-list dictionary"));
    const QVariantMap versions = list.toMap();

    const QString listed = stringValue(versions, name);
    // Versions are tested for difference, not order: running "2.1" against a listed "2.0" counts
    // as new, while "2.1B" and "2.1b" are equal. Without an entry for this name the up-to-date
    // panel follows.
    if (!name.isEmpty() && !listed.isNull() && !version.isEmpty() &&
        !isEqualToStringNoCase(listed, version)) {
        const QString download = stringValue(versions, QStringLiteral("Download"));
        // No panel is shown in this case; the return value alone tells the caller about the
        // version.
        if (download.isNull()) return true;
        const bool wanted = services.runAlertPanel(
            bundleText("A New Version is Available"),
            formatWithObjects(bundleText("A new version of %@ is available (%@). Would you like to "
                                         "download the new version now?"),
                              {name, listed}),
            bundleText("Download"), bundleText("Cancel"));
        if (wanted) {
            const QUrl page(download, QUrl::StrictMode);
            if (isWebAddress(page))
                services.openURL(page);
            else
                platform::log(QStringLiteral("Not opening the download address %1 of the update "
                                             "list: only http and https addresses are opened.")
                                  .arg(download));
        }
        // True says that another version is listed, whether or not the user chose to download it
        // or the page was opened.
        return true;
    }

    services.runAlertPanel(bundleText("Your software is up-to-date"),
                           formatWithObjects(bundleText("You are running %@ %@. No newer version "
                                                        "was found."),
                                             {name, version}),
                           bundleText("OK"), QString());
    return false;
}

} // namespace varno

bool Bundle::checkForNewVersion()
{
    varno::UpdateCheckServices* services = varno::updateCheckServices();
    if (!services) {
        platform::log(QStringLiteral("Cannot check for a new version: no network access and alert "
                                     "panels are installed."));
        return false;
    }
    // The qualification is needed: inside this member the bare name checkForNewVersion finds the
    // member itself, and Bundle means the derived class.
    return varno::checkForNewVersion(*varno::Bundle::mainBundle(), varno::updateServerURL(),
                                     *services);
}
