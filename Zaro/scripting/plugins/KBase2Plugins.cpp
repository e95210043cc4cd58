/*
 * Finds plug-in bundles in two folders, loads their modules and sorts the resulting objects into
 * lists by interface. loadPlugins walks the user's folder and then the built-in one; each bundle
 * passes loadBundle, which checks it, creates its root object, asks whether it is available and
 * hands it, or the objects it contains, to addPlugin. The set of identifiers already seen links
 * these steps and decides which of two equal bundles counts. The lists keep filing order, which
 * later decides between plug-ins that would both do. Class names are kept apart from the hosts, in
 * one set for the process.
 */
#include "Zaro/scripting/plugins/KBase2Plugins.h"

#include "Zaro/scripting/plugins/PluginBoundary.h"
#include "Zaro/scripting/plugins/PluginProxies.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/files/ModuleBundles.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StandardDirectories.h"
#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPluginLoader>

#include <sys/stat.h>
#include <unistd.h>

PluginProxies::~PluginProxies() = default;

// An object that does not derive from ZaroPluginClass, or a null one, gives an empty set, so
// callers can test flags without checking the cast first.
PluginOperations answeredOperationsOfPlugin(QObject* plugin)
{
    auto* base = qobject_cast<ZaroPluginClass*>(plugin);
    return base ? base->answeredOperations() : PluginOperations();
}

namespace {

const QString kHostClass = QStringLiteral("KBase2");

} // namespace

KBase2Plugins::KBase2Plugins() = default;
// Defined here because the header only declares QPluginLoader, and destroying the vector of
// unique_ptr needs the complete type.
KBase2Plugins::~KBase2Plugins() = default;

KBase2Plugins& KBase2Plugins::shared()
{
    // Lives as long as the process: plug-ins are never unloaded.
    static auto* host = new KBase2Plugins();
    return *host;
}

// --- Where plug-ins come from --------------------------------------------------------------

QString KBase2Plugins::userPluginsPath()
{
    return pathInApplicationSupportDirectory(QStringLiteral("Zaro 2/Plugins"));
}

QString KBase2Plugins::builtInPluginsPath() const
{
    // A path set by hand replaces the default entirely; the two are not searched one after the
    // other.
    if (!m_builtInPath.isEmpty()) return m_builtInPath;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Plugins");
}

const QSet<QString>& KBase2Plugins::obsoleteBundleNames()
{
    // Modules of the first release; their work moved into the program.
    static const QSet<QString> names{
        QStringLiteral("Zaro Archive.bundle"),     QStringLiteral("Zaro Bookmarks.bundle"),
        QStringLiteral("Zaro Clipper.bundle"),     QStringLiteral("Zaro Convert.bundle"),
        QStringLiteral("Zaro Export HTML.bundle"), QStringLiteral("Zaro Export RTF.bundle"),
        QStringLiteral("Zaro Export Text.bundle"), QStringLiteral("Zaro Feeds.bundle"),
        QStringLiteral("Zaro Import Mail.bundle"), QStringLiteral("Zaro Import Notes.bundle"),
        QStringLiteral("Zaro Mail.bundle"),        QStringLiteral("Zaro Metadata.bundle"),
        QStringLiteral("Zaro Site.bundle"),        QStringLiteral("Zaro Take Note.bundle"),
        QStringLiteral("Zaro Word.bundle"),
    };
    return names;
}

// Either a matching name or a matching identifier rejects a bundle, so a renamed folder is still
// recognised. The last four identifiers have no counterpart among the names and are caught by
// identifier alone.
const QSet<QString>& KBase2Plugins::obsoleteBundleIdentifiers()
{
    static const QSet<QString> identifiers{
        QStringLiteral("org.zaro.archive"),    QStringLiteral("org.zaro.bookmarks"),
        QStringLiteral("org.zaro.clipper"),    QStringLiteral("org.zaro.convert"),
        QStringLiteral("org.zaro.exporthtml"), QStringLiteral("org.zaro.exportrtf"),
        QStringLiteral("org.zaro.exporttext"), QStringLiteral("org.zaro.feeds"),
        QStringLiteral("org.zaro.importmail"), QStringLiteral("org.zaro.importnotes"),
        QStringLiteral("org.zaro.mail"),       QStringLiteral("org.zaro.metadata"),
        QStringLiteral("org.zaro.site"),       QStringLiteral("org.zaro.takenote"),
        QStringLiteral("org.zaro.word"),       QStringLiteral("org.zaro.script"),
        QStringLiteral("org.zaro.services"),   QStringLiteral("org.zaro.spotlight"),
        QStringLiteral("org.zaro.sync"),
    };
    return identifiers;
}

// --- Loading and filing ------------------------------------------------------------------

void KBase2Plugins::createLists()
{
    // Created once and never replaced, so list pointers already handed out stay valid when more
    // plug-ins are added.
    if (!m_lists) m_lists.emplace();
}

void KBase2Plugins::loadPlugins()
{
    if (m_loaded) return;
    // Set before the work starts, so a plug-in that calls back into loadPlugins while it is being
    // loaded does not start a second round.
    m_loaded = true;
    createLists();
    const QString user = m_userPath.isEmpty() ? userPluginsPath() : m_userPath;
    if (!varno::createPath(user))
        platform::log(QStringLiteral("The plug-in folder %1 could not be created.").arg(user));
    // The order matters: a user's bundle takes its identifier first, and a built-in one with the
    // same identifier is then skipped.
    loadPluginsFromDirectory(user);
    loadPluginsFromDirectory(builtInPluginsPath());
}

void KBase2Plugins::loadPluginsFromDirectory(const QString& folder)
{
    createLists();
    // A missing folder is an ordinary case and passes without a log line.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    if (!varno::isSafeFromOtherUsers(folder)) {
        platform::log(QStringLiteral("Plug-ins in %1 are not loaded: another user can change the "
                                     "folder.")
                          .arg(folder));
        return;
    }
    const QStringList names =
        varno::directoryContentsAtPathMatchingExtension(folder, QStringLiteral("bundle"));
    for (const QString& name : names)
        loadBundle(folder, name);
}

void KBase2Plugins::loadBundle(const QString& folder, const QString& name)
{
    const varno::ModuleBundle bundle =
        varno::checkModuleBundle(QDir(folder).filePath(name), QStringLiteral("plug-in"));
    using Check = varno::ModuleBundle::Check;
    // These bundles leave without their identifier being recorded, so a sound bundle with the same
    // identifier can still load later. The failures further down do record it.
    if (bundle.check == Check::NotABundle || bundle.check == Check::Unsafe ||
        bundle.check == Check::NoIdentifier)
        return;
    const QString& identifier = bundle.identifier;
    if (m_loadedIdentifiers.contains(identifier)) return;
    if (obsoleteBundleNames().contains(name) || obsoleteBundleIdentifiers().contains(identifier))
        return;

    // The principal class: the module's root object.
    QObject* principal = nullptr;
    // A bundle with a different problem than those above is not loaded but still reaches the null
    // test below, where its identifier is used up.
    if (bundle.check == Check::Ok) {
        auto loader = std::make_unique<QPluginLoader>(bundle.module);
        pluginboundary::callLogged(QStringLiteral("loadPluginsFromDirectory:"), kHostClass,
                                   [&] { principal = loader->instance(); });
        if (!principal)
            platform::log(QStringLiteral("The plug-in %1 could not be loaded: %2")
                              .arg(bundle.path, loader->errorString()));
        // Kept even after a failed load. The error text is read above because the move leaves
        // loader empty.
        m_loaders.push_back(std::move(loader));
    }
    if (!principal) {
        m_loadedIdentifiers.insert(identifier);
        return;
    }
    // Registered before the availability question, so isClassLoaded also answers yes for a
    // principal class that turns out unavailable.
    registerClassName(classNameOfPlugin(principal));

    // A plug-in that does not implement the question counts as available; one that throws while
    // answering is treated like one that says no.
    bool available = true;
    const bool answered = pluginboundary::callLogged(
        QStringLiteral("isAvailable"), classNameOfPlugin(principal), [&] {
            if (pluginAnswers(principal, PluginOperation::IsAvailable))
                available = qobject_cast<ZaroPluginClass*>(principal)->isAvailable();
        });
    if (!answered || !available) {
        m_loadedIdentifiers.insert(identifier);
        return;
    }

    // A container only supplies others: the objects it returns are filed, not the container
    // itself. If zaroPlugins throws, classes stays empty and nothing is filed, yet the identifier
    // is still recorded.
    if (auto* container = qobject_cast<ZaroPlugins*>(principal)) {
        QList<QObject*> classes;
        pluginboundary::callLogged(QStringLiteral("zaroPlugins"), classNameOfPlugin(principal),
                                   [&] { classes = container->zaroPlugins(); });
        for (QObject* plugin : classes)
            addPlugin(plugin);
    } else {
        addPlugin(principal);
    }
    m_loadedIdentifiers.insert(identifier);
}

namespace {
// Static and outside the class, so all hosts in the process share it; a function-local set also
// exists by the time of its first use.
QSet<QString>& loadedClassNames()
{
    static QSet<QString> names;
    return names;
}
} // namespace

bool KBase2Plugins::isClassLoaded(const QString& className)
{
    return !className.isEmpty() && loadedClassNames().contains(className);
}

void KBase2Plugins::registerClassName(const QString& className)
{
    if (!className.isEmpty()) loadedClassNames().insert(className);
}

// The tests are independent, not alternatives: an object that adopts both the export-file and the
// command interface lands in both lists. Duplicates are not filtered, so file each object once.
void KBase2Plugins::addPlugin(QObject* plugin)
{
    if (!plugin) return;
    registerClassName(classNameOfPlugin(plugin));
    createLists();
    auto& lists = *m_lists;
    // The filing order of the interfaces.
    if (qobject_cast<ZaroImportFilePlugin*>(plugin)) lists[ImportFile].append(plugin);
    if (qobject_cast<ZaroImportMultipleDataPlugin*>(plugin))
        lists[ImportMultipleData].append(plugin);
    if (qobject_cast<ZaroImportMetaDataPlugin*>(plugin)) lists[ImportMetaData].append(plugin);
    if (qobject_cast<ZaroExportFilePlugin*>(plugin)) lists[ExportFile].append(plugin);
    if (qobject_cast<ZaroExportDataPlugin*>(plugin)) lists[ExportData].append(plugin);
    if (qobject_cast<ZaroExtensionPlugin*>(plugin)) lists[Extension].append(plugin);
    if (qobject_cast<ZaroConvertRecordPlugin*>(plugin)) lists[Conversion].append(plugin);
    if (qobject_cast<ZaroMenuCommandPlugin*>(plugin)) lists[Command].append(plugin);
}

// Taken from the meta-object, so it is the name of the most derived class that carries Q_OBJECT.
// Null gives an empty string, which registerClassName ignores.
QString KBase2Plugins::classNameOfPlugin(const QObject* plugin)
{
    return plugin ? QString::fromLatin1(plugin->metaObject()->className()) : QString();
}

// --- Proxies ---------------------------------------------------------------------------------

ZRRecordPtr KBase2Plugins::proxyOfRecord(KRecord* record) const
{
    // Null when no proxies are set or the record is null; callers pass that null on to the
    // plug-in.
    return m_proxies && record ? m_proxies->recordWithKRecord(record) : nullptr;
}

ZRDatabasePtr KBase2Plugins::proxyOfKBase(KBase2* kbase) const
{
    return m_proxies && kbase ? m_proxies->databaseWithKBase(kbase) : nullptr;
}

PluginRecordType KBase2Plugins::recordTypeOfRecord(const KRecord* record) const
{
    // "****" when nobody tells the codes.
    return m_proxies ? m_proxies->scriptTypeCodeOfRecord(record) : PluginRecordType(0x2A2A2A2A);
}

PluginHFSType KBase2Plugins::fileHFSTypeCode(const QString& path)
{
    (void)path;
    // Always 0, so a plug-in that selects by type code is asked about 0 for every file.
    return 0;
}
