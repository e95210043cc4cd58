/*
 * Builds small bundle folders in a scratch folder and checks how they are found, described, loaded
 * and used for an update check. A bundle is made from an info file, optionally with a link to a Qt
 * image plugin as its code, so that loading is tried on a real module. Bundle objects are shared
 * by path and outlive a single call, so tests compare pointers. Update checks run against a fake
 * that hands out a prepared answer and records each fetch, panel and opened address. Tests that
 * change the application version, translators, defaults or installed services put them back,
 * because that state belongs to the whole process.
 */
#include "Classes/files/BundleExtensions.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QTranslator>
#include <QtGui/QImageIOPlugin>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A real Qt plugin module that ships with Qt itself.
QString gifPluginPath()
{
    // The path is asked from Qt and the file need not exist, as a Qt install may lack this plugin.
    // Tests that need it check with haveGifPlugin and skip.
    return QLibraryInfo::path(QLibraryInfo::PluginsPath) +
           QStringLiteral("/imageformats/libqgif.so");
}

class BundleTest : public zarotest::ScratchDirTest {
protected:
    // A bundle folder with that info; module links the Qt plugin in as its code.
    QString makeBundle(const QString& relative, const QVariantMap& info, bool module = false)
    {
        // EXPECT macros are used because the function returns a value, which ASSERT macros don't
        // allow. A failed step is therefore reported, but the path is still returned.
        const QString folder = path(relative);
        EXPECT_TRUE(QDir().mkpath(folder + QStringLiteral("/Resources")));
        EXPECT_TRUE(
            platform::PropertyList::writeFile(info, folder + QStringLiteral("/Info.plist")));
        if (module) {
            // The link's name must equal the CFBundleExecutable that codeInfo writes, or the
            // bundle has a module it can't find. The function doesn't check that the two go
            // together.
            EXPECT_TRUE(QFile::link(gifPluginPath(), folder + QStringLiteral("/libgif.so")));
        }
        return folder;
    }

    bool haveGifPlugin() const { return QFileInfo(gifPluginPath()).isFile(); }

    static QVariantMap codeInfo(const QString& name)
    {
        // For the name "A" this gives the identifier "test.A", so bundles with different names
        // also differ in identifier.
        return {{"CFBundleName", name},
                {"CFBundleIdentifier", QStringLiteral("test.") + name},
                {"CFBundleExecutable", QStringLiteral("libgif.so")}};
    }
};

QStringList pathsOf(const QList<varno::Bundle*>& bundles)
{
    // Bundles are reduced to their last path component and sorted, so a comparison doesn't depend
    // on the order of listing or on where the scratch folder lies.
    QStringList paths;
    for (varno::Bundle* b : bundles)
        paths.append(QFileInfo(b->bundlePath()).fileName());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// --- Info strings -----------------------------------------------------------

class InfoTranslator : public QTranslator {
public:
    // A translator with no file loaded reports itself empty. This one translates from code, so it
    // has to say that it has something to offer.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // The bundle name itself is the source text to be looked up, in the context "InfoPlist". A
        // null string for everything else means no translation, and Qt then keeps the source text.
        if (QByteArray(context) == "InfoPlist" && QByteArray(sourceText) == "Notes")
            return QStringLiteral("Notizen");
        return QString();
    }
};

TEST_F(BundleTest, InfoStrings)
{
    const QString folder = makeBundle(QStringLiteral("Notes.bundle"),
                                      {{"CFBundleShortVersionString", "2.1"},
                                       {"CFBundleGetInfoString", "Notes 2.1, made here"},
                                       {"NSMainNibFile", "MainMenu"},
                                       {"CFBundleName", "Notes"},
                                       {"CFBundleVersion", qint64(210)},
                                       {"CFBundleIdentifier", "test.notes"}});
    varno::Bundle* bundle = varno::Bundle::bundleWithPath(folder);
    ASSERT_NE(bundle, nullptr);
    // The trailing slash is removed before the lookup, so both spellings give the same object.
    EXPECT_EQ(varno::Bundle::bundleWithPath(folder + QStringLiteral("/")), bundle)
        << "one per path";
    EXPECT_EQ(varno::getShortVersionString(*bundle), QStringLiteral("2.1"));
    EXPECT_EQ(varno::getInfoString(*bundle), QStringLiteral("Notes 2.1, made here"));
    EXPECT_EQ(varno::mainNibFile(*bundle), QStringLiteral("MainMenu"));
    EXPECT_EQ(varno::bundleName(*bundle), QStringLiteral("Notes"));
    EXPECT_EQ(varno::localizedBundleName(*bundle), QStringLiteral("Notes"));
    EXPECT_EQ(bundle->bundleIdentifier(), QStringLiteral("test.notes"));
    EXPECT_EQ(bundle->resourcePath(), folder + QStringLiteral("/Resources"));
    // The info names no executable, so there is no code path, while the resource path above is
    // there regardless.
    EXPECT_TRUE(bundle->executablePath().isNull());
    // The version was written as a number and must come back as one, not as text.
    EXPECT_EQ(bundle->infoDictionary().value("CFBundleVersion"), QVariant(qint64(210)));

    InfoTranslator translator;
    // The bundle has already been asked for its localized name, so a changed answer shows that the
    // translation is looked up on each call and not stored with the bundle.
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(varno::localizedBundleName(*bundle), QStringLiteral("Notizen"));
    EXPECT_EQ(varno::bundleName(*bundle), QStringLiteral("Notes")) << "not translated";
    // An installed translator affects the whole process, so it is taken out before the remaining
    // checks and tests.
    QCoreApplication::removeTranslator(&translator);

    const QString bare = makeBundle(QStringLiteral("Bare.bundle"), {});
    varno::Bundle* empty = varno::Bundle::bundleWithPath(bare);
    ASSERT_NE(empty, nullptr);
    // An absent key gives a null string, not merely an empty one. isNull is used so that the
    // difference is checked.
    EXPECT_TRUE(varno::getShortVersionString(*empty).isNull());
    EXPECT_TRUE(varno::getInfoString(*empty).isNull());
    EXPECT_TRUE(varno::mainNibFile(*empty).isNull());
    EXPECT_TRUE(varno::bundleName(*empty).isNull());
    EXPECT_TRUE(varno::localizedBundleName(*empty).isNull());
    EXPECT_TRUE(empty->bundleIdentifier().isNull());
}

TEST_F(BundleTest, DamagedOrMissingBundles)
{
    EXPECT_EQ(varno::Bundle::bundleWithPath(path("missing")), nullptr);
    EXPECT_EQ(varno::Bundle::bundleWithPath(QString()), nullptr);
    // A folder without an info file isn't a bundle, unlike the folder with a damaged info file
    // further down.
    ASSERT_TRUE(QDir().mkpath(path("Plain")));
    EXPECT_EQ(varno::Bundle::bundleWithPath(path("Plain")), nullptr);
    EXPECT_EQ(varno::Bundle::bundleWithPath(writeFixture("notes.txt", "text")), nullptr);
    // The literal is split because "E" is a hexadecimal digit: written in one piece, the escape
    // would swallow it. The file starts like a shared library but holds no usable one.
    EXPECT_EQ(varno::Bundle::bundleWithPath(writeFixture("junk.so", "\x7f"
                                                                    "ELF junk")),
              nullptr);

    // A damaged info file still makes a bundle, without info (and a log line).
    writeFixture("Broken.bundle/Info.plist", "<?xml version=\"1.0\"?><plist><dict><key>");
    // The capture starts before the bundle is made, since that is when the info file is read and
    // the problem logged.
    zarotest::LogCapture log;
    varno::Bundle* broken = varno::Bundle::bundleWithPath(path("Broken.bundle"));
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->infoDictionary().isEmpty());
    EXPECT_GE(log.count(), 1);
    EXPECT_FALSE(broken->load());

    // The code module must lie inside the bundle.
    if (haveGifPlugin()) {
        // A real plugin is placed just outside the bundles, where "../outside.so" leads. The
        // refusal below is then due to its place and not to an absent file.
        ASSERT_TRUE(QFile::link(gifPluginPath(), path("outside.so")));
    }
    int n = 0;
    // The values try a step upwards, an absolute path, the parent folder itself, and a name inside
    // the bundle that doesn't exist. All four still make a bundle, but one without a code path
    // that refuses to load. A new folder per value avoids getting the object of the one before.
    for (const char* executable : {"../outside.so", "/tmp/x.so", "..", "missing.so"}) {
        const QString folder =
            makeBundle(QStringLiteral("Escape%1.bundle").arg(++n),
                       {{"CFBundleExecutable", QString::fromLatin1(executable)}});
        varno::Bundle* bundle = varno::Bundle::bundleWithPath(folder);
        ASSERT_NE(bundle, nullptr) << executable;
        EXPECT_TRUE(bundle->executablePath().isNull()) << executable;
        EXPECT_FALSE(bundle->load()) << executable;
        EXPECT_EQ(bundle->principalClass(), nullptr);
    }
}

// --- Plug-ins ---------------------------------------------------------------

TEST_F(BundleTest, ListingFindsOnlyBundlesAndLoadsNothing)
{
    if (!haveGifPlugin()) GTEST_SKIP() << "no Qt image plugin at " << gifPluginPath().toStdString();
    makeBundle(QStringLiteral("PlugIns/A.bundle"), codeInfo(QStringLiteral("A")), true);
    writeFixture("PlugIns/notes.txt", "not a bundle");
    // A folder with a file but no info file must be passed over just like the text file beside it.
    ASSERT_TRUE(QDir().mkpath(path("PlugIns/Folder")));
    writeFixture("PlugIns/Folder/readme", "x");

    const QList<varno::Bundle*> bundles = varno::loadPluginsAtPath(path("PlugIns"));
    ASSERT_EQ(pathsOf(bundles), QStringList{QStringLiteral("A.bundle")});
    // Despite the name of loadPluginsAtPath, listing a folder loads no code. Loading waits until
    // the bundle is asked for it.
    EXPECT_FALSE(bundles.first()->isLoaded());
    // The path names the link inside the bundle and not the Qt file it points to, so the module
    // counts as lying inside.
    EXPECT_EQ(bundles.first()->executablePath(), path("PlugIns/A.bundle/libgif.so"));
    // A second listing gives equal pointers, so a caller may hold on to bundles and compare them
    // by address.
    EXPECT_EQ(varno::loadPluginsAtPath(path("PlugIns")), bundles) << "the same objects again";

    // A Qt plugin module on its own is a bundle too; a library that is none is not.
    ASSERT_TRUE(QFile::link(gifPluginPath(), path("PlugIns/gif.so")));
    writeFixture("PlugIns/junk.so", "\x7f"
                                    "ELF not really");
    const QList<varno::Bundle*> more = varno::loadPluginsAtPath(path("PlugIns"));
    EXPECT_EQ(pathsOf(more), (QStringList{QStringLiteral("A.bundle"), QStringLiteral("gif.so")}));
    for (varno::Bundle* b : more)
        EXPECT_FALSE(b->isLoaded());
    varno::Bundle* module = varno::Bundle::bundleWithPath(path("PlugIns/gif.so"));
    ASSERT_NE(module, nullptr);
    // The plugin's keys come from the metadata stored in the module. The loop above has shown that
    // nothing was loaded, so they can be read without running the plugin's code.
    EXPECT_TRUE(module->infoDictionary().value("Keys").toStringList().contains("gif"));

    EXPECT_TRUE(varno::loadPluginsAtPath(path("missing")).isEmpty());
    EXPECT_TRUE(varno::loadPluginsAtPath(QString()).isEmpty());
}

TEST_F(BundleTest, FiltersCompareTheExactClass)
{
    if (!haveGifPlugin()) GTEST_SKIP() << "no Qt image plugin";
    makeBundle(QStringLiteral("PlugIns/A.bundle"), codeInfo(QStringLiteral("A")), true);
    // This bundle has no code and hence no class to offer, and the filters have to step over it
    // without failing.
    makeBundle(QStringLiteral("PlugIns/NoCode.bundle"), {{"CFBundleName", "NoCode"}});
    const QString folder = path("PlugIns");

    varno::Bundle* a = varno::Bundle::bundleWithPath(path("PlugIns/A.bundle"));
    ASSERT_NE(a, nullptr);
    // Asking for the principal class loads the module, which the next checks confirm.
    const QMetaObject* principal = a->principalClass();
    ASSERT_NE(principal, nullptr);
    EXPECT_TRUE(a->isLoaded());
    EXPECT_STREQ(principal->className(), "QGifPlugin");
    ASSERT_NE(a->principalObject(), nullptr);
    EXPECT_TRUE(a->principalObject()->inherits("QImageIOPlugin"));

    // The class is compared by its meta-object's address, so this works only once the plugin has
    // been loaded and its meta-object is known.
    EXPECT_EQ(varno::loadPluginsOfClass(principal, folder), QList<varno::Bundle*>{a});
    // The superclass of the principal class is not the principal class.
    ASSERT_EQ(principal->superClass(), &QImageIOPlugin::staticMetaObject);
    EXPECT_TRUE(varno::loadPluginsOfClass(&QImageIOPlugin::staticMetaObject, folder).isEmpty());
    // A null class must match nothing. A plain comparison could otherwise pick a bundle that has
    // no principal class.
    EXPECT_TRUE(varno::loadPluginsOfClass(nullptr, folder).isEmpty());

    EXPECT_EQ(varno::loadPluginsOfClassName(QStringLiteral("QGifPlugin"), folder),
              QList<varno::Bundle*>{a});
    EXPECT_EQ(a->classNamed(QStringLiteral("QGifPlugin")), principal);
    // The four names are the superclass, the right name in the wrong case, an unknown name and an
    // empty one. Names must match exactly, and inheritance doesn't count.
    for (const char* name : {"QImageIOPlugin", "qgifplugin", "Nothing", ""}) {
        EXPECT_TRUE(varno::loadPluginsOfClassName(QString::fromLatin1(name), folder).isEmpty())
            << name;
        EXPECT_EQ(a->classNamed(QString::fromLatin1(name)), nullptr) << name;
    }
}

TEST_F(BundleTest, LoadingWhatIsAvailable)
{
    // These checks need no plugin, so they stand before the skip and run even where Qt lacks it.
    EXPECT_FALSE(varno::loadBundleIfAvailable(path("missing")));
    EXPECT_FALSE(varno::loadBundleIfAvailable(writeFixture("plain.txt", "x")));
    EXPECT_FALSE(varno::loadBundleIfAvailable(
        makeBundle(QStringLiteral("NoCode.bundle"), {{"CFBundleName", "NoCode"}})));
    EXPECT_FALSE(varno::loadBundleIfAvailable(QString()));
    // Neither call finds a system framework here, and both report that with false.
    EXPECT_FALSE(varno::loadSystemFrameworkIfAvailable(QStringLiteral("X.framework")));
    EXPECT_FALSE(varno::loadPrivateSystemFrameworkIfAvailable(QStringLiteral("X.framework")));
    if (!haveGifPlugin()) GTEST_SKIP() << "no Qt image plugin";
    const QString code =
        makeBundle(QStringLiteral("Code.bundle"), codeInfo(QStringLiteral("Code")), true);
    EXPECT_TRUE(varno::loadBundleIfAvailable(code));
    EXPECT_TRUE(varno::Bundle::bundleWithPath(code)->isLoaded());
}

TEST_F(BundleTest, MakersFrameworksByIdentifier)
{
    // Nothing with these identifiers has been made yet, so all four are null. The lookup doesn't
    // search the disk but knows bundles already made, so a test that made one of them earlier in
    // the same process would break this.
    EXPECT_EQ(varno::VarnoFoundationBundle(), nullptr);
    EXPECT_EQ(varno::VarnoAppKitBundle(), nullptr);
    EXPECT_EQ(varno::VarnoWebKitBundle(), nullptr);
    EXPECT_EQ(varno::VarnoPDFKitBundle(), nullptr);
    const QString folder =
        makeBundle(QStringLiteral("WebKit.framework"), {{"CFBundleIdentifier", "kelvaro.webkit"}});
    varno::Bundle* webkit = varno::Bundle::bundleWithPath(folder);
    ASSERT_NE(webkit, nullptr);
    // The identifier in the info file decides, and the call that was null above now finds the
    // bundle because it exists as an object.
    EXPECT_EQ(varno::VarnoWebKitBundle(), webkit);
    // Identifiers are compared with their case.
    EXPECT_EQ(varno::Bundle::bundleWithIdentifier(QStringLiteral("KELVARO.WEBKIT")), nullptr);
    EXPECT_EQ(varno::VarnoAppKitBundle(), nullptr);
    EXPECT_EQ(varno::Bundle::bundleWithIdentifier(QString()), nullptr);
    varno::Bundle* main = varno::Bundle::mainBundle();
    // The main bundle takes part in the lookup too, under an identifier that comes from the
    // application and not from an info file.
    EXPECT_EQ(varno::Bundle::bundleWithIdentifier(main->bundleIdentifier()), main);
}

TEST_F(BundleTest, MainBundleDescribesTheProgram)
{
    varno::Bundle* main = varno::Bundle::mainBundle();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main, varno::Bundle::mainBundle());
    // The main bundle is the folder the program lies in, and its name and identifier come from the
    // running application.
    EXPECT_EQ(main->bundlePath(), QDir::cleanPath(QCoreApplication::applicationDirPath()));
    EXPECT_EQ(main->builtInPlugInsPath(), main->bundlePath() + QStringLiteral("/PlugIns"));
    EXPECT_EQ(varno::bundleName(*main), QCoreApplication::applicationName());
    EXPECT_EQ(main->bundleIdentifier(),
              QStringLiteral("kelvaro.") + QCoreApplication::applicationName());
    const QString before = QCoreApplication::applicationVersion();
    // The version is changed after the main bundle has been made and used, so the new value shows
    // that its info follows the application and isn't fixed at first use. The old version is put
    // back for later tests.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.1"));
    EXPECT_EQ(varno::getShortVersionString(*main), QStringLiteral("2.0.1"));
    EXPECT_EQ(main->infoDictionary().value("CFBundleVersion"), QVariant(QStringLiteral("2.0.1")));
    QCoreApplication::setApplicationVersion(before);
}

// --- Temporary folder and log file ------------------------------------------

TEST_F(BundleTest, TemporaryFolderAndLogFile)
{
    const QString caches = QDir::cleanPath(qEnvironmentVariable("XDG_CACHE_HOME"));
    // The cache folder has to come from the environment, so that the test knows where the
    // temporary folders will appear.
    ASSERT_FALSE(caches.isEmpty());
    struct Case {
        QVariantMap info;
        const char* folderName; // under TemporaryItems
        const char* logName;    // under Library/Logs; null: none
    };
    // Names become a single path component: "../../escape" is reduced to "escape", and slashes and
    // colons inside a name turn into dashes, as in "a-b-c". Without a name the identifier is used,
    // and without either the folder's own name. A log file needs an identifier, so the last case
    // has none.
    const Case cases[] = {
        {{{"CFBundleName", "B"}, {"CFBundleIdentifier", "test.b"}}, "B", "test.b.log"},
        {{{"CFBundleName", "../../escape"}, {"CFBundleIdentifier", "../../x"}}, "escape", "x.log"},
        {{{"CFBundleName", "a/b:c"}, {"CFBundleIdentifier", "id/with/slashes"}},
         "a-b-c",
         "id-with-slashes.log"},
        {{{"CFBundleIdentifier", "test.noname"}}, "test.noname", "test.noname.log"},
        {{}, "Nameless", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The counter is raised in the condition, which is evaluated first. The first four cases
        // thus get T1 to T4, and the fifth, where the old value is 4, gets the folder name its
        // expected result is built on.
        const QString folder = makeBundle(n++ == 4 ? QStringLiteral("Nameless.bundle")
                                                   : QStringLiteral("T%1.bundle").arg(n),
                                          c.info);
        varno::Bundle* bundle = varno::Bundle::bundleWithPath(folder);
        ASSERT_NE(bundle, nullptr);
        const QString temp = varno::temporaryDirectory(*bundle);
        EXPECT_EQ(temp,
                  caches + QStringLiteral("/TemporaryItems/") + QString::fromUtf8(c.folderName));
        // Asking for the temporary folder creates it, whereas asking for the log file below only
        // gives a path.
        EXPECT_TRUE(QFileInfo(temp).isDir()) << temp.toStdString();
        const QString log = varno::logFile(*bundle);
        if (c.logName) {
            EXPECT_EQ(log, QDir::homePath() + QStringLiteral("/.local/Logs/") +
                               QString::fromUtf8(c.logName));
            EXPECT_FALSE(QFileInfo::exists(log)) << "nothing is created";
        } else {
            EXPECT_TRUE(log.isNull());
        }
    }
    // Without an argument the main bundle is used, so the folder is named after the application.
    const QString mainTemp = varno::temporaryDirectory();
    EXPECT_EQ(mainTemp,
              caches + QStringLiteral("/TemporaryItems/") + QCoreApplication::applicationName());
    EXPECT_TRUE(QFileInfo(mainTemp).isDir());
}

TEST_F(BundleTest, TemporaryFolderThatCannotBeMadeIsStillNamed)
{
    const QString caches = QDir::cleanPath(qEnvironmentVariable("XDG_CACHE_HOME"));
    const QString blocked = caches + QStringLiteral("/TemporaryItems/Blocked");
    ASSERT_TRUE(QDir().mkpath(caches + QStringLiteral("/TemporaryItems")));
    // A plain file takes the folder's place, so creating the folder must fail whatever the
    // permissions are.
    zarotest::writeFile(blocked, "a file where the folder should be");
    varno::Bundle* bundle = varno::Bundle::bundleWithPath(
        makeBundle(QStringLiteral("Blocked.bundle"), {{"CFBundleName", "Blocked"}}));
    ASSERT_NE(bundle, nullptr);
    zarotest::LogCapture log;
    // The caller still gets the path it would have had, and learns of the failure only from the
    // log or on using the folder.
    EXPECT_EQ(varno::temporaryDirectory(*bundle), blocked);
    EXPECT_TRUE(log.contains(QStringLiteral("Could not create the temporary folder")));
    // The blocking file lies in the cache folder, so the test removes it itself.
    QFile::remove(blocked);
}

// --- Checking for a new version ---------------------------------------------

class FakeServices : public varno::UpdateCheckServices {
public:
    struct Alert {
        QString title, message, defaultButton, alternateButton;
    };
    // No body stands for a failed connection, while an empty array is an answer that arrived. The
    // error text is written without checking the pointer, so a caller must pass one.
    std::optional<QByteArray> fetchUpdateList(const QUrl& url, QString* error) override
    {
        fetched.append(url);
        if (!body) *error = QStringLiteral("Connection refused");
        return body;
    }
    bool runAlertPanel(const QString& title, const QString& message, const QString& defaultButton,
                       const QString& alternateButton) override
    {
        // The panel is recorded and answered at once. True stands for the default button, which is
        // "Download" when a new version is offered.
        alerts.append({title, message, defaultButton, alternateButton});
        return chooseDefault;
    }
    bool openURL(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }

    // Unset by default, so a test that gives no list gets a server that doesn't answer.
    std::optional<QByteArray> body;
    bool chooseDefault = true;
    QList<QUrl> fetched;
    QList<Alert> alerts;
    QList<QUrl> opened;
};

QByteArray updateList(const QVariantMap& entries)
{
    return platform::PropertyList::write(entries);
}

TEST_F(BundleTest, UpdateCheck)
{
    // All cases run against the version "2.0b4". The program's entry in the list is found under
    // its bundle name, here "Zaro".
    varno::Bundle* app = varno::Bundle::bundleWithPath(makeBundle(
        QStringLiteral("Zaro.app"), {{"CFBundleName", "Zaro"}, {"CFBundleVersion", "2.0b4"}}));
    ASSERT_NE(app, nullptr);
    const QString newVersionTitle = QStringLiteral("A New Version is Available");
    const QString upToDate = QStringLiteral("Your software is up-to-date");
    const QString failed = QStringLiteral("Could Not Check for a New Version");
    const QString https = QStringLiteral("https://updates.example.org");

    struct Case {
        const char* what;
        std::optional<QByteArray> body;
        bool chooseDefault;
        bool expected;
        QString alertTitle; // empty: no panel
        QString opened;     // empty: nothing opened
    };
    // Versions are compared for equality without regard to case, not for order: "2.0B4" is the
    // same, while "1.9" counts as new. With no Download entry the result is true without a panel,
    // and nothing is opened. An address is opened only if chosen and if it is a web address with a
    // host, so the file, "zaro" and "http:/x" rows still return true but open nothing.
    const Case cases[] = {
        {"same version, other case",
         updateList({{"Zaro", "2.0B4"}, {"Download", "https://x/"}}),
         true,
         false,
         upToDate,
         {}},
        {"new version without Download", updateList({{"Zaro", "2.0"}}), true, true, {}, {}},
        {"older version counts as new",
         updateList({{"Zaro", "1.9"}, {"Download", "https://x/d"}}),
         false,
         true,
         newVersionTitle,
         {}},
        {"new version, download chosen",
         updateList({{"Zaro", "2.0"}, {"Download", "https://example.org/download.html"}}), true,
         true, newVersionTitle, QStringLiteral("https://example.org/download.html")},
        {"download address of a local file",
         updateList({{"Zaro", "2.0"}, {"Download", "file:///etc/passwd"}}),
         true,
         true,
         newVersionTitle,
         {}},
        {"download address of another scheme",
         updateList({{"Zaro", "2.0"}, {"Download", "zaro://run/script"}}),
         true,
         true,
         newVersionTitle,
         {}},
        {"download address without host",
         updateList({{"Zaro", "2.0"}, {"Download", "http:/x"}}),
         true,
         true,
         newVersionTitle,
         {}},
        {"no entry for the program", updateList({{"Other", "9.0"}}), true, false, upToDate, {}},
        {"entry that is no string", updateList({{"Zaro", qint64(3)}}), true, false, upToDate, {}},
        {"server down", std::nullopt, true, false, failed, {}},
        {"damaged list",
         QByteArray("<?xml version=\"1.0\"?><plist><dict><key>Zaro"),
         true,
         false,
         failed,
         {}},
        {"list that is no dictionary",
         platform::PropertyList::write(QVariantList{"Zaro", "2.0"}),
         true,
         false,
         failed,
         {}},
        {"empty answer", QByteArray(""), true, false, failed, {}},
    };
    for (const Case& c : cases) {
        // A new fake for each case keeps the counts below from adding up over the table.
        FakeServices services;
        services.body = c.body;
        services.chooseDefault = c.chooseDefault;
        zarotest::LogCapture log;
        EXPECT_EQ(varno::checkForNewVersion(*app, https, services), c.expected) << c.what;
        // The list is fetched exactly once, even where the answer turns out to be useless.
        ASSERT_EQ(services.fetched.size(), 1) << c.what;
        EXPECT_EQ(services.fetched.first(),
                  QUrl(QStringLiteral("https://updates.example.org/Updates.plist")));
        if (c.alertTitle.isEmpty()) {
            EXPECT_TRUE(services.alerts.isEmpty()) << c.what;
        } else {
            ASSERT_EQ(services.alerts.size(), 1) << c.what;
            EXPECT_EQ(services.alerts.first().title, c.alertTitle) << c.what;
        }
        if (c.opened.isEmpty())
            EXPECT_TRUE(services.opened.isEmpty()) << c.what;
        else
            EXPECT_EQ(services.opened, QList<QUrl>{QUrl(c.opened)}) << c.what;
        if (c.alertTitle == failed) {
            EXPECT_TRUE(log.contains(QStringLiteral("Could not check"))) << c.what;
        }
        // This picks the rows where the user agreed to the download but its address was refused.
        // The row with version 1.9 is left out because there the user declined, which is nothing
        // to log.
        if (c.alertTitle == newVersionTitle && c.chooseDefault && c.opened.isEmpty()) {
            EXPECT_TRUE(log.contains(QStringLiteral("Not opening the download address"))) << c.what;
        }
    }
}

TEST_F(BundleTest, UpdateCheckPanelTexts)
{
    varno::Bundle* app = varno::Bundle::bundleWithPath(makeBundle(
        QStringLiteral("Zaro.app"), {{"CFBundleName", "Zaro %1"}, {"CFBundleVersion", "2.0b4"}}));
    FakeServices services;
    services.body = updateList({{"Zaro %1", "2.0"}, {"Download", "https://x/"}});
    services.chooseDefault = false;
    EXPECT_TRUE(varno::checkForNewVersion(*app, QStringLiteral("https://h/"), services));
    ASSERT_EQ(services.alerts.size(), 1);
    EXPECT_EQ(services.alerts[0].message,
              QStringLiteral("A new version of Zaro %1 is available (2.0). Would you like to "
                             "download the new version now?"));
    EXPECT_EQ(services.alerts[0].defaultButton, QStringLiteral("Download"));
    EXPECT_EQ(services.alerts[0].alternateButton, QStringLiteral("Cancel"));

    // Alerts are recorded one after another, so they are cleared to make index 0 the panel of the
    // next check.
    services.alerts.clear();
    services.body = updateList({{"Zaro %1", "2.0B4"}});
    EXPECT_FALSE(varno::checkForNewVersion(*app, QStringLiteral("https://h/"), services));
    ASSERT_EQ(services.alerts.size(), 1);
    // The text shows the running version "2.0b4" as the bundle has it, not the "2.0B4" from the
    // list.
    EXPECT_EQ(services.alerts[0].message,
              QStringLiteral("You are running Zaro %1 2.0b4. No newer version was found."));
    EXPECT_EQ(services.alerts[0].defaultButton, QStringLiteral("OK"));
    EXPECT_TRUE(services.alerts[0].alternateButton.isEmpty());

    // Without a running version nothing counts as new.
    varno::Bundle* unversioned = varno::Bundle::bundleWithPath(
        makeBundle(QStringLiteral("Old.app"), {{"CFBundleName", "Zaro %1"}}));
    services.alerts.clear();
    services.body = updateList({{"Zaro %1", "2.0"}, {"Download", "https://x/"}});
    EXPECT_FALSE(varno::checkForNewVersion(*unversioned, QStringLiteral("https://h/"), services));
    ASSERT_EQ(services.alerts.size(), 1);
    EXPECT_EQ(services.alerts[0].title, QStringLiteral("Your software is up-to-date"));
}

TEST(UpdateServer, OnlyHttpsAddressesAreFetched)
{
    struct Case {
        const char* server;
        const char* list; // null: refused
    };
    const Case cases[] = {
        {"https://updates.example.org", "https://updates.example.org/Updates.plist"},
        {"https://updates.example.org/", "https://updates.example.org/Updates.plist"},
        {"HTTPS://Updates.Example.org/zaro//", "https://updates.example.org/zaro/Updates.plist"},
        {" https://h:8443/a ", "https://h:8443/a/Updates.plist"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/Updates.plist"},
        {"http://localhost:1234/x", "http://localhost:1234/x/Updates.plist"},
        {"http://[::1]:99", "http://[::1]:99/Updates.plist"},
        {"http://updates.example.org", nullptr},
        {"http://127.0.0.1.example.org", nullptr},
        {"http://127.0.0.evil", nullptr},
        {"ftp://updates.example.org", nullptr},
        {"file:///tmp", nullptr},
        {"https://", nullptr},
        {"https://h/?q=1", nullptr},
        {"not a url", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // A refused address gives an invalid URL, which is how the caller tells that nothing may
        // be fetched.
        const QUrl url = varno::updateListURL(QString::fromUtf8(c.server));
        if (c.list)
            EXPECT_EQ(url, QUrl(QString::fromUtf8(c.list))) << c.server;
        else
            EXPECT_FALSE(url.isValid()) << c.server << " gave " << url.toString().toStdString();
    }
}

TEST_F(BundleTest, RefusedServerIsNeverAsked)
{
    varno::Bundle* app = varno::Bundle::bundleWithPath(makeBundle(
        QStringLiteral("Zaro.app"), {{"CFBundleName", "Zaro"}, {"CFBundleVersion", "1"}}));
    FakeServices services;
    // The fake would offer a newer version if asked, so the false result can only come from
    // refusing the address. The user still gets the panel for a failed check.
    services.body = updateList({{"Zaro", "2"}});
    zarotest::LogCapture log;
    EXPECT_FALSE(
        varno::checkForNewVersion(*app, QStringLiteral("http://updates.example.org"), services));
    EXPECT_TRUE(services.fetched.isEmpty());
    ASSERT_EQ(services.alerts.size(), 1);
    EXPECT_EQ(services.alerts[0].title, QStringLiteral("Could Not Check for a New Version"));
    EXPECT_TRUE(log.contains(QStringLiteral("no https address")));
}

TEST_F(BundleTest, ApplicationCheckUsesTheSettingAndTheInstalledServices)
{
    zarotest::LogCapture log;
    // With no services installed there is nobody to fetch or to show a panel, so the check returns
    // false and only the log tells why.
    varno::setUpdateCheckServices(nullptr);
    EXPECT_FALSE(::Bundle::checkForNewVersion());
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot check for a new version")));

    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // This holds only while the setting is absent, so a test that stores an address has to remove
    // it again, as this one does below.
    EXPECT_EQ(varno::updateServerURL(), varno::kDefaultUpdateServerURL);
    ASSERT_TRUE(defaults.setObject(QStringLiteral("https://mirror.example.net/zaro"),
                                   varno::kUpdateServerURLDefaultsKey));
    EXPECT_EQ(varno::updateServerURL(), QStringLiteral("https://mirror.example.net/zaro"));

    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
    FakeServices services;
    // The entry is stored under the application's name because the main bundle takes its name from
    // there. The running version is set to "2.0", so "2.1" counts as new.
    services.body = updateList({{QCoreApplication::applicationName(), "2.1"}});
    varno::setUpdateCheckServices(&services);
    EXPECT_TRUE(::Bundle::checkForNewVersion());
    // The installed pointer refers to a local object and must be withdrawn before the function
    // ends. All shared state is put back ahead of the assertions, since a failing one would leave
    // the function at once.
    varno::setUpdateCheckServices(nullptr);
    QCoreApplication::setApplicationVersion(before);
    defaults.removeObjectForKey(varno::kUpdateServerURLDefaultsKey);

    ASSERT_EQ(services.fetched.size(), 1);
    EXPECT_EQ(services.fetched.first(),
              QUrl(QStringLiteral("https://mirror.example.net/zaro/Updates.plist")));
    // The list has no Download entry, so a new version is reported by the return value alone.
    EXPECT_TRUE(services.alerts.isEmpty());
}

} // namespace
