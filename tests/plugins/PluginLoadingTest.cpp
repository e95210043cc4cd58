// Finding, loading and filing plug-in modules.

#include "tests/plugins/PluginTestSupport.h"

#include "Classes/text/StandardDirectories.h"

#include <unistd.h>

using namespace plugintest;
using testplugins::Behaviour;

namespace {

// Builds plug-in bundles on disk and checks which of them a KBase2Plugins host loads, and under
// which lists it files their objects. Each fixture test gets its own host pointed at a user folder
// and a built-in folder in the scratch directory. A test fills these with makeBundle, loads, and
// compares lists through namesOf, which identifies plug-ins by their object names. Tests with
// several cases make a fresh host for each one, since loadPlugins does its work once per host. The
// call log of the test plug-ins outlives a single test, so it is emptied before and after each
// one.
class PluginLoadingTest : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        // Only the paths are set here; neither folder exists yet. Tests that need one get it from
        // makeBundle, and the first test relies on the user folder being absent.
        user = path(QStringLiteral("user"));
        builtIn = path(QStringLiteral("builtin"));
        host.setUserPluginsPath(user);
        host.setBuiltInPluginsPath(builtIn);
        testplugins::calls().clear();
    }
    void TearDown() override
    {
        testplugins::calls().clear();
        ScratchDirTest::TearDown();
    }

    QString user;
    QString builtIn;
    KBase2Plugins host;
};

TEST_F(PluginLoadingTest, ListsAreNullBeforeLoadingAndEmptyAfterIt)
{
    // Member function pointers let the same ten accessors be checked twice, before and after
    // loading, against one host.
    const std::vector<std::pair<const char*, const QList<QObject*>* (KBase2Plugins::*)() const>>
        accessors = {{"importFile", &KBase2Plugins::importFilePlugins},
                     {"importMultipleData", &KBase2Plugins::importMultipleDataPlugins},
                     {"importMetaData", &KBase2Plugins::importMetaDataPlugins},
                     {"exportFile", &KBase2Plugins::exportFilePlugins},
                     {"exportData", &KBase2Plugins::exportDataPlugins},
                     {"installation", &KBase2Plugins::installationPlugins},
                     {"extension", &KBase2Plugins::extensionPlugins},
                     {"conversion", &KBase2Plugins::conversionPlugins},
                     {"legacyConversion", &KBase2Plugins::legacyConversionPlugins},
                     {"command", &KBase2Plugins::commandPlugins}};
    for (const auto& [name, accessor] : accessors)
        EXPECT_EQ((host.*accessor)(), nullptr) << name;
    // Without this, the check after loading could pass on a folder that was already there.
    ASSERT_FALSE(QFileInfo::exists(user));
    host.loadPlugins();
    EXPECT_TRUE(QFileInfo(user).isDir()) << "the user's folder is created";
    for (const auto& [name, accessor] : accessors) {
        // Null means that nothing was loaded yet, an empty list that loading found nothing. The
        // assertion stops the test here, because the next line dereferences the list.
        ASSERT_NE((host.*accessor)(), nullptr) << name;
        EXPECT_TRUE((host.*accessor)()->isEmpty()) << name;
    }
}

TEST(PluginFolders, TheUserFolderLiesInTheDataFolder)
{
    EXPECT_EQ(KBase2Plugins::userPluginsPath(),
              pathInApplicationSupportDirectory(QStringLiteral("Zaro 2/Plugins")));
    // Checks the tail without the helper used above, so a change within that helper cannot move
    // both sides unnoticed.
    EXPECT_TRUE(KBase2Plugins::userPluginsPath().endsWith(QStringLiteral("/Zaro 2/Plugins")));
}

// A container's classes are filed under every interface each adopts, in
// the container's order; the container itself is not filed.
TEST_F(PluginLoadingTest, AContainersClassesAreFiledByInterface)
{
    makeBundle(builtIn, QStringLiteral("All.bundle"), QStringLiteral("org.test.all"),
               TP_MODULE_ALL);
    host.loadPlugins();
    struct Case {
        const char* list;
        const QList<QObject*>* plugins;
        QStringList names;
    };
    // The table must be built after loading, as it stores the list pointers themselves and these
    // are null before. All.ExportCommand adopts two interfaces and so stands in two lists; it
    // precedes All.Command because the container hands it out first.
    const std::vector<Case> cases = {
        {"importFile", host.importFilePlugins(), {"All.ImportFile"}},
        {"importMultipleData", host.importMultipleDataPlugins(), {"All.ImportData"}},
        {"importMetaData", host.importMetaDataPlugins(), {"All.MetaData"}},
        {"exportFile", host.exportFilePlugins(), {"All.ExportCommand"}},
        {"exportData", host.exportDataPlugins(), {"All.ExportData"}},
        {"installation", host.installationPlugins(), {}},
        {"extension", host.extensionPlugins(), {"All.Extension"}},
        {"conversion", host.conversionPlugins(), {"All.Convert"}},
        {"legacyConversion", host.legacyConversionPlugins(), {}},
        {"command", host.commandPlugins(), {"All.ExportCommand", "All.Command"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesOf(c.plugins), c.names) << c.list;
    EXPECT_TRUE(takeCalls().contains(QStringLiteral("All.zaroPlugins")));
}

TEST_F(PluginLoadingTest, AddPluginFilesInTheOrderMet)
{
    // These plug-ins live on the stack while the host belongs to the fixture, so the host's lists
    // may be read only within this body.
    testplugins::Extension first(QStringLiteral("first"));
    testplugins::ExportCommand both(QStringLiteral("both"));
    testplugins::Extension second(QStringLiteral("second"));
    // An object with none of the interfaces, and a null pointer after it, are added between valid
    // plug-ins to show that they file nothing and do not stop what follows.
    QObject plain;
    host.addPlugin(&first);
    host.addPlugin(&both);
    host.addPlugin(&plain);
    host.addPlugin(nullptr);
    host.addPlugin(&second);
    EXPECT_EQ(namesOf(host.extensionPlugins()), QStringList({"first", "second"}));
    EXPECT_EQ(namesOf(host.exportFilePlugins()), QStringList({"both"}));
    EXPECT_EQ(namesOf(host.commandPlugins()), QStringList({"both"}));
    // loadPlugins never ran here, so this also relies on addPlugin creating the lists in which it
    // files nothing.
    EXPECT_TRUE(host.conversionPlugins()->isEmpty());
}

// Which bundle of two with one identifier wins: the user's copy, whatever
// it turns out to be; a bundle that cannot be opened or is obsolete does
// not count.
TEST_F(PluginLoadingTest, TheFirstBundleOfAnIdentifierWins)
{
    struct Case {
        const char* what;
        std::function<void(const QString& user)> makeUserBundle;
        QStringList extensions; // after loading both folders
    };
    const QString id = QStringLiteral("org.test.same");
    // Any entry will do, so the first is taken; the list must not be empty.
    const QString obsoleteName = *KBase2Plugins::obsoleteBundleNames().begin();
    const QString obsoleteIdentifier = *KBase2Plugins::obsoleteBundleIdentifiers().begin();
    // An empty result means the user's copy claimed the identifier and kept the built-in one out.
    // In the first case both bundles hold the same module, so one "Single" instead of two shows
    // that the second was dropped.
    const std::vector<Case> cases = {
        {"an available user copy",
         [&](const QString& u) { makeBundle(u, "Mine.bundle", id, TP_MODULE_SINGLE); },
         {"Single"}},
        {"an unavailable user copy",
         [&](const QString& u) { makeBundle(u, "Mine.bundle", id, TP_MODULE_UNAVAILABLE); },
         {}},
        {"a user copy without a module",
         [&](const QString& u) { makeBundle(u, "Mine.bundle", id, QString(), "missing.so"); },
         {}},
        {"a user copy whose module is no plug-in",
         [&](const QString& u) { makeBundle(u, "Mine.bundle", id, TP_NOT_A_PLUGIN); },
         {}},
        {"a user copy on the obsolete-name list",
         [&](const QString& u) { makeBundle(u, obsoleteName, id, TP_MODULE_UNAVAILABLE); },
         {"Single"}},
        {"a user copy with an unreadable information file",
         [&](const QString& u) {
             // The bundle is made whole first and its information file then overwritten. With the
             // unavailable module in it, "Single" can come only from the built-in bundle.
             makeBundle(u, "Mine.bundle", id, TP_MODULE_UNAVAILABLE);
             zarotest::writeFile(u + "/Mine.bundle/Info.json", "{ not json");
         },
         {"Single"}},
        {"no user copy", [](const QString&) {}, {"Single"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The distance from the start of the vector is the case's index, giving u_0 and b_0, u_1
        // and b_1 and so on, so no case sees another's bundles. This needs c to be a reference
        // into the vector; a copy would have no such distance.
        const QString u = path(QStringLiteral("u_%1").arg(&c - cases.data()));
        const QString b = path(QStringLiteral("b_%1").arg(&c - cases.data()));
        QDir().mkpath(u);
        c.makeUserBundle(u);
        makeBundle(b, QStringLiteral("Theirs.bundle"), id, TP_MODULE_SINGLE);
        KBase2Plugins fresh;
        fresh.setUserPluginsPath(u);
        fresh.setBuiltInPluginsPath(b);
        fresh.loadPlugins();
        EXPECT_EQ(namesOf(fresh.extensionPlugins()), c.extensions);
    }

    // An obsolete identifier is skipped and remembers nothing either.
    const QString u = path(QStringLiteral("u_obsolete"));
    makeBundle(u, QStringLiteral("Old.bundle"), obsoleteIdentifier, TP_MODULE_SINGLE);
    KBase2Plugins fresh;
    fresh.setUserPluginsPath(u);
    // This folder is never made. The module itself would load, so an empty list can only come from
    // the identifier.
    fresh.setBuiltInPluginsPath(path(QStringLiteral("none")));
    fresh.loadPlugins();
    EXPECT_TRUE(fresh.extensionPlugins()->isEmpty());
}

TEST_F(PluginLoadingTest, OnlyBundleFoldersAreLoadedWhateverTheCaseOfTheirExtension)
{
    struct Case {
        const char* name;
        bool loads;
    };
    // The whole extension has to match, with case ignored: "Other.bundles" begins like a bundle's
    // extension and is still passed over.
    const std::vector<Case> cases = {{"Upper.BUNDLE", true}, {"Mixed.Bundle", true},
                                     {"Plain.bundle", true}, {"Other.bundles", false},
                                     {"NoExtension", false}, {"Other.plugin", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QStringLiteral("f_%1").arg(&c - cases.data()));
        makeBundle(folder, c.name, QStringLiteral("org.test.%1").arg(&c - cases.data()),
                   TP_MODULE_SINGLE);
        KBase2Plugins fresh;
        fresh.loadPluginsFromDirectory(folder);
        // Reading size() even where nothing loads relies on loadPluginsFromDirectory creating the
        // lists too.
        EXPECT_EQ(fresh.extensionPlugins()->size(), c.loads ? 1 : 0);
    }
    // A file named like a bundle is no bundle.
    zarotest::writeFile(path(QStringLiteral("files/File.bundle")), "not a folder");
    KBase2Plugins fresh;
    fresh.loadPluginsFromDirectory(path(QStringLiteral("files")));
    fresh.loadPluginsFromDirectory(path(QStringLiteral("does-not-exist")));
    EXPECT_TRUE(fresh.extensionPlugins()->isEmpty());
}

TEST_F(PluginLoadingTest, ABundleWithoutIdentifierIsSkippedWithALogLine)
{
    // A null identifier makes makeBundle leave the key out of Info.json altogether; an empty but
    // non-null string would be written as a value.
    makeBundle(user, QStringLiteral("Anonymous.bundle"), QString(), TP_MODULE_SINGLE);
    zarotest::LogCapture log;
    host.loadPlugins();
    EXPECT_TRUE(host.extensionPlugins()->isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("has no identifier")));
}

TEST_F(PluginLoadingTest, LoadingRunsOnce)
{
    host.loadPlugins();
    // The first call has already run against folders without bundles, so this one would be found
    // only if the second call searched again.
    makeBundle(user, QStringLiteral("Late.bundle"), QStringLiteral("org.test.late"),
               TP_MODULE_SINGLE);
    host.loadPlugins();
    EXPECT_TRUE(host.extensionPlugins()->isEmpty())
        << "a bundle added later waits for the next start";
    EXPECT_TRUE(host.didLoadPlugins());
}

// Code that another user can change is never run as this one.
TEST_F(PluginLoadingTest, BundlesOthersCanWriteAreNotLoaded)
{
    struct Case {
        const char* what;
        std::function<void(const QString& folder, const QString& bundle)> spoil;
    };
    // Each function adds one write permission to a single item and keeps the other bits, so a
    // refusal can be traced to that item.
    const std::vector<Case> cases = {
        {"group-writable bundle",
         [](const QString&, const QString& bundle) {
             QFile::setPermissions(bundle, QFile::permissions(bundle) | QFile::WriteGroup);
         }},
        {"world-writable module",
         [](const QString&, const QString& bundle) {
             const QString module = bundle + "/" + QFileInfo(TP_MODULE_SINGLE).fileName();
             QFile::setPermissions(module, QFile::permissions(module) | QFile::WriteOther);
         }},
        {"world-writable information file",
         [](const QString&, const QString& bundle) {
             const QString info = bundle + "/Info.json";
             QFile::setPermissions(info, QFile::permissions(info) | QFile::WriteOther);
         }},
        {"group-writable folder",
         [](const QString& folder, const QString&) {
             QFile::setPermissions(folder, QFile::permissions(folder) | QFile::WriteGroup);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = path(QStringLiteral("w_%1").arg(&c - cases.data()));
        const QString bundle = makeBundle(folder, QStringLiteral("Open.bundle"),
                                          QStringLiteral("org.test.open"), TP_MODULE_SINGLE);
        // Has to follow makeBundle, which sets the modes of the folder, the bundle and Info.json
        // itself and would undo the change.
        c.spoil(folder, bundle);
        zarotest::LogCapture log;
        KBase2Plugins fresh;
        fresh.loadPluginsFromDirectory(folder);
        EXPECT_TRUE(fresh.extensionPlugins()->isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("another user can change")));
    }
}

TEST_F(PluginLoadingTest, BundlesOfAnotherOwnerAreNotLoaded)
{
    if (::getuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const QString bundle = makeBundle(user, QStringLiteral("Theirs.bundle"),
                                      QStringLiteral("org.test.theirs"), TP_MODULE_SINGLE);
    // Only the bundle folder changes hands; its contents and all modes stay as they were, so
    // ownership alone must cause the refusal.
    ASSERT_EQ(::chown(QFile::encodeName(bundle).constData(), 65534, 65534), 0);
    zarotest::LogCapture log;
    host.loadPluginsFromDirectory(user);
    EXPECT_TRUE(host.extensionPlugins()->isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("another user can change")));
}

TEST_F(PluginLoadingTest, AModuleOutsideItsBundleIsNotLoaded)
{
    const QString outside = path(QStringLiteral("elsewhere"));
    QDir().mkpath(outside);
    QFile::copy(TP_MODULE_SINGLE, outside + "/libescape.so");
    // From user/Escape.bundle the two steps up lead to the scratch folder, and so to the copy in
    // elsewhere. The file exists and is a real module, which leaves its place outside the bundle
    // as the reason to refuse it. As no module is passed, makeBundle copies none.
    makeBundle(user, QStringLiteral("Escape.bundle"), QStringLiteral("org.test.escape"), QString(),
               QStringLiteral("../../elsewhere/libescape.so"));
    zarotest::LogCapture log;
    host.loadPlugins();
    EXPECT_TRUE(host.extensionPlugins()->isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("has no module")));
}

// A principal class that throws when asked loads nothing, and the next
// bundle still loads.
TEST_F(PluginLoadingTest, APluginThatThrowsWhileLoadingIsSkipped)
{
    makeBundle(user, QStringLiteral("A.bundle"), QStringLiteral("org.test.all"), TP_MODULE_ALL);
    makeBundle(builtIn, QStringLiteral("B.bundle"), QStringLiteral("org.test.single"),
               TP_MODULE_SINGLE);
    host.loadPlugins();
    // The user folder is loaded first, which fixes the order. The casts below index into this
    // list, so the test must stop if it differs.
    ASSERT_EQ(namesOf(host.extensionPlugins()), QStringList({"All.Extension", "Single"}));

    // Loading the same folders again hands out the same root objects (a
    // module is loaded once per path), now asked to throw.
    auto* single = qobject_cast<testplugins::TestPlugin*>(host.extensionPlugins()->at(1));
    // "Single" is its module's root object, but All.Extension is a child of its container, and it
    // is the container that must throw in zaroPlugins.
    auto* all = qobject_cast<testplugins::TestPlugin*>(host.extensionPlugins()->at(0)->parent());
    ASSERT_TRUE(single && all);
    single->behaviour.throwIn = {QStringLiteral("isAvailable")};
    all->behaviour.throwOther = {QStringLiteral("zaroPlugins")};
    zarotest::LogCapture log;
    // A second host is needed, because the first would not load again.
    KBase2Plugins again;
    again.setUserPluginsPath(user);
    again.setBuiltInPluginsPath(builtIn);
    again.loadPlugins();
    EXPECT_TRUE(again.extensionPlugins()->isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("isAvailable (")));
    EXPECT_TRUE(log.contains(QStringLiteral("zaroPlugins (")));
    // The root objects are shared with the first host and outlast this one, so the switches are
    // reset. The checks above do not end the test on failure, so these lines are still reached.
    single->behaviour.throwIn.clear();
    all->behaviour.throwOther.clear();
}

TEST(PluginObsoleteLists, HoldBundleNamesAndIdentifiers)
{
    // Exact sizes make any entry added or dropped show up here, so these numbers change together
    // with the lists.
    EXPECT_EQ(KBase2Plugins::obsoleteBundleNames().size(), 15);
    EXPECT_EQ(KBase2Plugins::obsoleteBundleIdentifiers().size(), 19);
    // Entries are complete folder names, extension included; TheFirstBundleOfAnIdentifierWins uses
    // one unchanged as the name of a bundle.
    for (const QString& name : KBase2Plugins::obsoleteBundleNames())
        EXPECT_TRUE(name.endsWith(QStringLiteral(".bundle"))) << name.toStdString();
}

} // namespace
