/*
 * Checks the functions that name the standard folders and those that split, join, standardize,
 * convert, shorten and compare paths. Most tests run a table of inputs and expected results
 * through one or more functions, with S() turning a null pointer into a null QString. The folder
 * functions look at the environment on each call, so a test pins HOME, TMPDIR or the XDG variables
 * with an EnvScope, which puts the old values back when it goes out of scope. A few tests work on
 * real files in a scratch folder.
 */
#include "Classes/text/Paths.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/text/StandardDirectories.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace {

// nullptr stands for the null string.
QString S(const char16_t* s)
{
    return s ? QString::fromUtf16(s) : QString();
}

// Null prints as "(null)", so a failure message tells it from an empty string.
std::string str(const QString& s)
{
    return s.isNull() ? std::string("(null)") : s.toStdString();
}

// Sets environment variables (nullptr unsets) and restores them afterwards.
class EnvScope {
public:
    // Changes the environment of the whole process, so code called while the object lives sees the
    // new values. Nested scopes have to end in reverse order, which local variables do by
    // themselves.
    EnvScope(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            // Only the first value found for a name is kept. If a name were listed twice, saving
            // again would store what this scope has just set, and the destructor would restore the
            // wrong value. An empty optional records that the variable was not set at all.
            if (!m_saved.count(name))
                m_saved[name] = qEnvironmentVariableIsSet(name)
                                    ? std::optional<QByteArray>(qgetenv(name))
                                    : std::nullopt;
            // Null removes the variable, while "" sets it to an empty value. The tests need both,
            // as code can treat them differently.
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    ~EnvScope()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    // Owns copies of the names and old values, so the pointers given to the constructor need not
    // outlive it.
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

} // namespace

// --- Standard folders -------------------------------------------------------

TEST(StandardDirectories, FollowTheXdgFoldersOfTheProcess)
{
    // The test compares with the environment as it finds it, so it must start with a HOME.
    const QString home = qEnvironmentVariable("HOME");
    ASSERT_FALSE(home.isEmpty());
    EXPECT_EQ(homeDirectory(), QDir::homePath());
    EXPECT_EQ(homeDirectory(), QDir::cleanPath(home));
    // This relies on the test process having absolute XDG variables. With one unset the right side
    // would be an empty string, while the function falls back to a folder below HOME.
    EXPECT_EQ(applicationSupportDirectory(),
              QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME")));
    EXPECT_EQ(cachesDirectory(), QDir::cleanPath(qEnvironmentVariable("XDG_CACHE_HOME")));
    EXPECT_EQ(preferencesDirectory(), QDir::cleanPath(qEnvironmentVariable("XDG_CONFIG_HOME")));
    // The library folder has no variable of its own: it is fixed at .local below the home folder.
    EXPECT_EQ(libraryDirectory(), homeDirectory() + QStringLiteral("/.local"));
    EXPECT_EQ(temporaryDirectory(), QDir::cleanPath(QDir::tempPath()));
    // The helpers join a relative path to their folder; the space and the inner slash in these
    // names are kept as they are.
    EXPECT_EQ(pathInApplicationSupportDirectory(QStringLiteral("Zaro 2")),
              applicationSupportDirectory() + QStringLiteral("/Zaro 2"));
    EXPECT_EQ(pathInCachesDirectory(QStringLiteral("Metadata/Zaro 2")),
              cachesDirectory() + QStringLiteral("/Metadata/Zaro 2"));
}

TEST(StandardDirectories, TheTemporaryFolderFollowsTmpdir)
{
    // The folder is really created, since a TMPDIR that does not exist is ignored. Its path is
    // worked out before TMPDIR is changed below.
    const QString scratch = QDir(QDir::tempPath()).filePath(QStringLiteral("own-temporary"));
    ASSERT_TRUE(QDir().mkpath(scratch));
    // The table keeps bare pointers into these two arrays, so they need names and must live as
    // long as the table.
    const QByteArray own = scratch.toUtf8();
    const QByteArray slashed = own + "/";
    // An unset and an empty TMPDIR both lead to /tmp, and a trailing slash does not show in the
    // result.
    const struct {
        const char* tmpdir;
        QString folder;
    } cases[] = {
        {nullptr, QStringLiteral("/tmp")},
        {"", QStringLiteral("/tmp")},
        {own.constData(), scratch},
        {slashed.constData(), scratch},
        // A folder that is not there is no temporary folder.
        {"/no/such/folder", QStringLiteral("/tmp")},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE cannot take a null pointer as text, hence the word for the unset row.
        SCOPED_TRACE(c.tmpdir ? c.tmpdir : "unset");
        // Lives for one round only, so TMPDIR is back at its old value before the next row sets
        // its own.
        const EnvScope env{{"TMPDIR", c.tmpdir}};
        EXPECT_EQ(temporaryDirectory(), c.folder);
    }
}

TEST(StandardDirectories, ChangedEnvironment)
{
    struct Case {
        const char* what;
        // The three inputs go straight to EnvScope: null unsets the variable and "" leaves it set
        // but empty.
        const char* dataHome;
        const char* cacheHome;
        const char* configHome;
        const char16_t* applicationSupport;
        const char16_t* caches;
        const char16_t* preferences;
    };
    // Unset, empty and relative values all give the default below HOME, so "data" leads to
    // /h/.local/share and not to a path under the current folder. Absolute values are used without
    // their trailing slashes: "/c//" becomes /c.
    const Case cases[] = {
        {"unset", nullptr, nullptr, nullptr, u"/h/.local/share", u"/h/.cache", u"/h/.config"},
        {"empty", "", "", "", u"/h/.local/share", u"/h/.cache", u"/h/.config"},
        {"set", "/data", "/var/cache/me", "/etc/me", u"/data", u"/var/cache/me", u"/etc/me"},
        {"trailing slashes", "/data/", "/c//", "/e/", u"/data", u"/c", u"/e"},
        // Relative paths are not valid XDG folders.
        {"relative", "data", "./cache", "cfg", u"/h/.local/share", u"/h/.cache", u"/h/.config"},
    };
    for (const Case& c : cases) {
        const EnvScope env{{"HOME", "/h"},
                           {"XDG_DATA_HOME", c.dataHome},
                           {"XDG_CACHE_HOME", c.cacheHome},
                           {"XDG_CONFIG_HOME", c.configHome}};
        EXPECT_EQ(homeDirectory(), QStringLiteral("/h")) << c.what;
        EXPECT_EQ(applicationSupportDirectory(), S(c.applicationSupport)) << c.what;
        EXPECT_EQ(cachesDirectory(), S(c.caches)) << c.what;
        EXPECT_EQ(preferencesDirectory(), S(c.preferences)) << c.what;
        // The library and desktop folders stay below HOME in each row, whatever the three
        // variables say.
        EXPECT_EQ(libraryDirectory(), QStringLiteral("/h/.local")) << c.what;
        // The desktop could be moved by a user-dirs.dirs file in the configuration folder. The
        // folders named here are expected to have none, so the default applies.
        EXPECT_EQ(desktopDirectory(), QStringLiteral("/h/Desktop")) << c.what;
        EXPECT_EQ(pathInApplicationSupportDirectory(QStringLiteral("Zaro 2")),
                  S(c.applicationSupport) + QStringLiteral("/Zaro 2"))
            << c.what;
        EXPECT_EQ(pathInCachesDirectory(QStringLiteral("x")), S(c.caches) + QStringLiteral("/x"))
            << c.what;
        // A trailing slash in the given part is dropped: "a/b/" ends as /a/b below the folder.
        EXPECT_EQ(pathInPreferencesDirectory(QStringLiteral("a/b/")),
                  S(c.preferences) + QStringLiteral("/a/b"))
            << c.what;
    }
    // Only HOME is pinned here, because the functions that follow do not depend on the XDG
    // variables.
    const EnvScope env{{"HOME", "/h"}};
    EXPECT_EQ(pathInHomeDirectory(QStringLiteral("Documents")), QStringLiteral("/h/Documents"));
    EXPECT_EQ(pathInLibraryDirectory(QStringLiteral("Logs/com.example.log")),
              QStringLiteral("/h/.local/Logs/com.example.log"));
    // A null part gives the folder itself, without a slash at the end.
    EXPECT_EQ(pathInLibraryDirectory(QString()), QStringLiteral("/h/.local"));
    // A leading slash does not make the part absolute: "/x" still lands below the home folder.
    EXPECT_EQ(pathInHomeDirectory(QStringLiteral("/x")), QStringLiteral("/h/x"));
}

class StandardDirectoriesOnDisk : public zarotest::ScratchDirTest {};

TEST_F(StandardDirectoriesOnDisk, NothingIsCreatedByAsking)
{
    // The name lies in the scratch folder, but the folder itself is not made, so anything that
    // appears there was made by the functions under test.
    const QString home = path(QStringLiteral("nohome"));
    const QByteArray homeBytes = QFile::encodeName(home);
    // The XDG variables have to be unset. Values from outside would lead the paths away from this
    // home folder, and the prefix check below would fail.
    const EnvScope env{{"HOME", homeBytes.constData()},
                       {"XDG_DATA_HOME", nullptr},
                       {"XDG_CACHE_HOME", nullptr},
                       {"XDG_CONFIG_HOME", nullptr}};
    const QStringList paths = {
        homeDirectory(),
        libraryDirectory(),
        applicationSupportDirectory(),
        cachesDirectory(),
        preferencesDirectory(),
        desktopDirectory(),
        pathInApplicationSupportDirectory(QStringLiteral("Zaro 2")),
        pathInCachesDirectory(QStringLiteral("Metadata/Zaro 2")),
        pathInLibraryDirectory(QStringLiteral("Logs/x.log")),
        pathInPreferencesDirectory(QStringLiteral("p")),
    };
    for (const QString& p : paths)
        EXPECT_TRUE(p.startsWith(home)) << str(p);
    // Ten paths were asked for, some with several levels, and not even the home folder exists
    // afterwards. Callers that want to write must create the folders themselves.
    EXPECT_FALSE(QFileInfo::exists(home));
}

TEST_F(StandardDirectoriesOnDisk, DesktopFromTheUserDirsFile)
{
    // desktopDirectory() looks for user-dirs.dirs in the configuration folder, so the file is put
    // where XDG_CONFIG_HOME points.
    const QString config = path(QStringLiteral("config"));
    const QByteArray configBytes = QFile::encodeName(config);
    const EnvScope env{{"HOME", "/h"}, {"XDG_CONFIG_HOME", configBytes.constData()}};
    struct Case {
        const char* file;
        const char16_t* desktop;
    };
    // $HOME is replaced by the home folder, so "$HOME/Schreibtisch" gives /h/Schreibtisch, and
    // "$HOME" alone gives /h. Comment lines and other keys are skipped. An absolute path is taken
    // without its trailing slash.
    const Case cases[] = {
        {"# written by the tool\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", u"/h/Schreibtisch"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"/srv/desk/\"\n", u"/srv/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", u"/h"},
        // Neither absolute nor below $HOME: not valid, so the default.
        {"XDG_DESKTOP_DIR=\"desk\"\n", u"/h/Desktop"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", u"/h/Desktop"},
        {"", u"/h/Desktop"},
    };
    for (const Case& c : cases) {
        // The file is rewritten for each row while the environment stays the same, so an answer
        // remembered from an earlier call would fail.
        zarotest::writeFile(config + QStringLiteral("/user-dirs.dirs"), c.file);
        EXPECT_EQ(desktopDirectory(), S(c.desktop)) << c.file;
    }
    // A missing file has the same effect as an empty one: the default below HOME.
    QFile::remove(config + QStringLiteral("/user-dirs.dirs"));
    EXPECT_EQ(desktopDirectory(), QStringLiteral("/h/Desktop"));
}

// These functions must be found by their plain names at run time. That needs C linkage, since a
// C++ function is exported under a mangled name, and the symbols must be visible to the dynamic
// linker.
TEST(StandardDirectories, NamesAreImportableByName)
{
    struct Export {
        const char* name;
        void* address;
    };
    // The leading :: on isTemporaryPath picks the global function; varno has one with the same
    // name.
    const Export exports[] = {
        {"pathInApplicationSupportDirectory",
         reinterpret_cast<void*>(&pathInApplicationSupportDirectory)},
        {"pathInCachesDirectory", reinterpret_cast<void*>(&pathInCachesDirectory)},
        {"pathInLibraryDirectory", reinterpret_cast<void*>(&pathInLibraryDirectory)},
        {"isTemporaryPath", reinterpret_cast<void*>(&::isTemporaryPath)},
        {"homeDirectory", reinterpret_cast<void*>(&homeDirectory)},
        {"temporaryDirectory", reinterpret_cast<void*>(&temporaryDirectory)},
    };
    for (const Export& e : exports) {
        void* found = dlsym(RTLD_DEFAULT, e.name);
        EXPECT_NE(found, nullptr) << e.name;
        // Comparing addresses and not just testing for null shows that the name leads to this very
        // function and not to another symbol that happens to share it.
        EXPECT_EQ(found, e.address) << e.name;
    }
}

TEST(StandardDirectories, TemporaryPaths)
{
    // The temporary folder must exist (QDir::tempPath canonicalises it) and
    // lie outside /tmp, so that only its own rule can match.
    const EnvScope env{{"HOME", "/h"}, {"TMPDIR", "/usr/"}};
    // Guards the premise of the table: if the folder were missing, tempPath() would not be /usr
    // and the rows about it would test something else.
    ASSERT_EQ(QDir::tempPath(), QStringLiteral("/usr"));
    struct Case {
        const char16_t* path;
        bool temporary;
    };
    // /tmp counts itself, but /var/tmp and the TMPDIR folder count only for what lies inside them.
    // Whole components are compared, so /tmpfile and /usrx do not match, and case matters. An
    // attachment needs both parts of its rule: a place below Library/Mail in this home folder and
    // a .mimeattach folder on the way. Relative, empty and null paths are not temporary.
    const Case cases[] = {
        {u"/tmp", true},
        {u"/tmpfile", false},
        {u"/tmpdata/x", false},
        {u"/tmp/a/b", true},
        {u"/var/tmp", false},
        {u"/var/tmp/a", true},
        {u"/TMP/a", false},
        {u"tmp/a", false},
        {u"/home/u/a.txt", false},
        {u"/usr/lib/a", true},
        {u"/usrx", false},
        {u"/usr", false},
        {u"/h/Library/Mail/Inbox/a.mimeattach/f.pdf", true},
        {u"/h/Library/Mail/Inbox/f.pdf", false},
        {u"/other/Library/Mail/Inbox/a.mimeattach/f.pdf", false},
        {u"/h/library/mail/a.mimeattach/f", false},
        {u"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isTemporaryPath(S(c.path)), c.temporary) << str(S(c.path));
        // The function in varno must give the same answer as the global one for each row.
        EXPECT_EQ(varno::isTemporaryPath(S(c.path)), c.temporary) << str(S(c.path));
    }
}

// --- Path rules -------------------------------------------------------------

TEST(Paths, PathRules)
{
    // One path goes through three functions, so the columns have to fit together: taking off the
    // extension must agree with what was reported as the extension.
    struct Case {
        const char16_t* path;
        const char16_t* last;
        const char16_t* extension;
        const char16_t* withoutExtension;
    };
    // A trailing slash is ignored, so "/a/b.tar.gz/" still ends in b.tar.gz, and only the last
    // extension, gz, comes off. A dot in a folder name does not count. Neither a leading dot, as
    // in .profile, nor a final one, as in "a.", makes an extension. The root is its own last
    // component.
    const Case cases[] = {
        {u"/a/b.txt", u"b.txt", u"txt", u"/a/b"},
        {u"/a/b.tar.gz/", u"b.tar.gz", u"gz", u"/a/b.tar"},
        {u"/a.d/b", u"b", u"", u"/a.d/b"},
        {u"/a/.profile", u".profile", u"", u"/a/.profile"},
        {u"a.", u"a.", u"", u"a."},
        {u"/", u"/", u"", u"/"},
        {u"//", u"/", u"", u"/"},
        {u"name", u"name", u"", u"name"},
        {u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(varno::lastPathComponent(S(c.path)), S(c.last)) << str(S(c.path));
        EXPECT_EQ(varno::pathExtension(S(c.path)), S(c.extension)) << str(S(c.path));
        EXPECT_EQ(varno::stringByDeletingPathExtension(S(c.path)), S(c.withoutExtension))
            << str(S(c.path));
    }
    // Null in gives null out, which the table cannot show because null and empty strings compare
    // equal.
    EXPECT_TRUE(varno::pathExtension(QString()).isNull());

    struct Join {
        const char16_t* path;
        const char16_t* component;
        const char16_t* joined;
    };
    // Exactly one slash ends up between the parts, whether neither or both bring one: "/tmp/" and
    // "/scratch" give /tmp/scratch. Doubled and trailing slashes in the component go too. An empty
    // or null component leaves the path as it was.
    const Join joins[] = {
        {u"/tmp", u"scratch.tiff", u"/tmp/scratch.tiff"},
        {u"/tmp/", u"/scratch", u"/tmp/scratch"},
        {u"/", u"x", u"/x"},
        {u"", u"x/", u"x"},
        {u"/a", u"", u"/a"},
        {u"/a", nullptr, u"/a"},
        {u"/a", u"b//c/", u"/a/b/c"},
        {u"", u"", u""},
    };
    for (const Join& j : joins)
        EXPECT_EQ(varno::stringByAppendingPathComponent(S(j.path), S(j.component)), S(j.joined))
            << str(S(j.path)) << " + " << str(S(j.component));
    // The trailing slash goes before the extension is added; otherwise the result would be a
    // hidden file "dir/.x" inside the folder.
    EXPECT_EQ(varno::stringByAppendingPathExtension(QStringLiteral("dir/"), QStringLiteral("x")),
              QStringLiteral("dir.x"));
}

// Expanding and abbreviating are checked on the same input, with HOME pinned so that the tilde has
// a known meaning.
TEST(Paths, Tildes)
{
    const EnvScope env{{"HOME", "/h/me"}};
    struct Case {
        const char16_t* path;
        const char16_t* expanded;
        const char16_t* abbreviated;
    };
    // Only a tilde at the start counts, so "a/~" stays. /h/med/a is not abbreviated, because the
    // home folder must match as a whole component and not as a prefix of letters. "~root" is
    // looked up among the users of the system and is expected to be /root; an unknown user leaves
    // the path unchanged.
    const Case cases[] = {
        {u"~", u"/h/me", u"~"},
        {u"~/a/b", u"/h/me/a/b", u"~/a/b"},
        {u"/h/me/a", u"/h/me/a", u"~/a"},
        {u"/h/med/a", u"/h/med/a", u"/h/med/a"},
        {u"~root/x", u"/root/x", u"~root/x"},
        {u"~no-such-user-here/x", u"~no-such-user-here/x", u"~no-such-user-here/x"},
        {u"a/~", u"a/~", u"a/~"},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(varno::stringByExpandingTildeInPath(S(c.path)), S(c.expanded)) << str(S(c.path));
        EXPECT_EQ(varno::stringByAbbreviatingWithTildeInPath(S(c.path)), S(c.abbreviated))
            << str(S(c.path));
    }
}

// --- HFS and POSIX ----------------------------------------------------------

TEST(Paths, HfsAndPosixForms)
{
    // Needed for the row "~/x" in the second table, which is expanded with HOME.
    const EnvScope env{{"HOME", "/h"}};
    struct Case {
        const char16_t* posix;
        const char16_t* hfs;
    };
    // The root becomes the volume "Root:", and a relative path starts with a colon. Colons and
    // slashes swap roles, so the name a:b turns into a/b. A "." is dropped, while ".." becomes an
    // empty component: "/a/../b" gives "Root:a::b". A trailing slash survives as a trailing colon.
    const Case toHfs[] = {
        {u"/a/b", u"Root:a:b"},     {u"/", u"Root:"},
        {u"/a/b/", u"Root:a:b:"},   {u"a/b", u":a:b"},
        {u"/a:b/c", u"Root:a/b:c"}, {u"/a/./b", u"Root:a:b"},
        {u"/a/../b", u"Root:a::b"}, {u"//a//b", u"Root:a:b"},
        {u"noslash", u"noslash"},   {u"", u""},
    };
    for (const Case& c : toHfs)
        EXPECT_EQ(varno::HFSPath(S(c.posix)), S(c.hfs)) << str(S(c.posix));
    // Text without a slash is not treated as a path and passes through, even if it contains a
    // colon.
    const QString plain = QStringLiteral("plain:name");
    EXPECT_TRUE(isSameString(varno::HFSPath(plain), plain));
    EXPECT_TRUE(varno::HFSPath(QString()).isNull());

    // Here the second column is the input. Text that starts with a slash or a tilde is taken as a
    // POSIX path already, and the tilde is expanded. Two colons at the start step up one level,
    // giving "../a". A trailing colon is dropped, so "Root:a:b:" gives /a/b.
    const Case toPosix[] = {
        {u"/a/b", u"Root:a:b"},
        {u"/", u"Root:"},
        {u"/a/b", u"Root:a:b:"},
        {u"a/b", u":a:b"},
        {u"../a", u"::a"},
        {u"/a:b/c", u"Root:a/b:c"},
        {u"/a/../b", u"Root:a::b"},
        {u"/x/y", u"/x/y"},
        {u"/h/x", u"~/x"},
        // Not on the one volume, or not HFS at all: "/" + the text.
        {u"/Other:a", u"Other:a"},
        {u"/plain", u"plain"},
        {u"/Root", u"Root"},
        {u"", u""},
    };
    for (const Case& c : toPosix)
        EXPECT_EQ(varno::POSIXPath(S(c.hfs)), S(c.posix)) << str(S(c.hfs));
    EXPECT_TRUE(varno::POSIXPath(QString()).isNull());

    // Round trip for paths without a trailing slash; one with it, such as /a/b/, would come back
    // as /a/b. The colon inside a name has to survive both swaps.
    for (const char16_t* p : {u"/a/b", u"/", u"/a:b/c d", u"/Users/x/\u00E9t\u00E9.txt", u"/a/b/c"})
        EXPECT_EQ(varno::POSIXPath(varno::HFSPath(S(p))), S(p)) << str(S(p));
}

// --- Standardising ----------------------------------------------------------

TEST(Paths, StandardizedPath)
{
    struct Case {
        const char16_t* path;
        const char16_t* standardized;
    };
    // Works on the text alone. In "a/../../b" the first ".." removes a, the second finds nothing
    // left and is dropped, and b remains. A tilde is kept as an ordinary component and is not
    // expanded. "." alone leaves nothing, so the result is empty.
    const Case cases[] = {
        {u"/a/./b/../c/", u"/a/c"},
        {u"a/../../b", u"b"},
        {u"a//b", u"a/b"},
        {u"/", u"/"},
        // The root is never stepped over: an absolute path stays absolute.
        {u"/..", u"/"},
        {u"/../a", u"/a"},
        {u"/a/../../b", u"/b"},
        {u"", u""},
        {u".", u""},
        {u"./a/", u"a"},
        {u"~/x/../y", u"~/y"},
        {u"a/b/..", u"a"},
        {u"/a/b/c", u"/a/b/c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::standardizedPath(S(c.path)), S(c.standardized)) << str(S(c.path));
    EXPECT_TRUE(varno::standardizedPath(QString()).isNull());

    // The root counts as a component of its own, which is how an absolute path stays distinct from
    // a relative one in the list.
    EXPECT_EQ(varno::standardizedPathComponents(QStringLiteral("/a/b/")),
              (QStringList{QStringLiteral("/"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(varno::standardizedPathComponents(QStringLiteral("a/./b")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(varno::standardizedPathComponents(QStringLiteral("/")),
              QStringList{QStringLiteral("/")});
    // A null path gives an empty list, so callers can loop over the result without a check.
    EXPECT_TRUE(varno::standardizedPathComponents(QString()).isEmpty());
}

// Paths already standard come back as they are; one step from it, they are
// standardized.
TEST(Paths, StandardizedPathOnBothSidesOfTheStandardForm)
{
    struct Case {
        const char16_t* path;
        const char16_t* standardized;
    };
    // The rows up to " / " are already standard. Names such as .a, ..b and a... contain dots but
    // are not "." or "..", so they must stay. Accents written as separate characters are not
    // composed, and " / " is a relative path of two names made of a space. The remaining rows are
    // each one step away from the standard form.
    const Case cases[] = {
        {u"/a", u"/a"},
        {u"a", u"a"},
        {u"a/b/c.txt", u"a/b/c.txt"},
        {u"/x/.a/..b/a.../...", u"/x/.a/..b/a.../..."},
        {u"/Fi\u0301les/\u00fc \U0001F600/Stra\u00dfe.txt", u"/Fi\u0301les/\u00fc \U0001F600/Stra\u00dfe.txt"},
        {u"~", u"~"},
        {u"~/a", u"~/a"},
        {u" / ", u" / "},
        {u"a/", u"a"},
        {u"/a/", u"/a"},
        {u"//a", u"/a"},
        {u"/a//b", u"/a/b"},
        {u"/a/.", u"/a"},
        {u"/a/..", u"/"},
        {u"/./a", u"/a"},
        {u"./a", u"a"},
        {u"..", u""},
        {u"../a", u"a"},
        {u"/.", u"/"},
        {u"//", u"/"},
        {u"a/./b", u"a/b"},
        {u"a/../b", u"b"},
    };
    for (const Case& c : cases) {
        const QString standardized = varno::standardizedPath(S(c.path));
        EXPECT_EQ(standardized, S(c.standardized)) << str(S(c.path));
        // Standardizing a second time must change nothing, or two standardized paths could not be
        // compared safely as text.
        EXPECT_EQ(varno::standardizedPath(standardized), standardized) << str(S(c.path));
        // The component list must be the same for the input and its standard form, so both
        // functions have to follow the same rules. Joining turns each list into one string for the
        // comparison.
        EXPECT_EQ(varno::standardizedPathComponents(S(c.path)).join(QLatin1Char('/')),
                  varno::standardizedPathComponents(standardized).join(QLatin1Char('/')))
            << str(S(c.path));
    }
}

TEST(Paths, RelativePathToDirectory)
{
    const EnvScope env{{"HOME", "/h"}};
    struct Case {
        const char16_t* path;
        const char16_t* directory;
        const char16_t* relative; // nullptr: null
    };
    // Common leading components are dropped, then "../" is written for each one left in the
    // directory, followed by the rest of the path. From /a/d to /a/b/c.txt that is one step up and
    // then b/c.txt. With no step up the result starts with "./". Both sides are standardized and
    // the tilde expanded first, so /a/x/../b counts as /a/b. A missing path or an empty directory
    // gives null.
    const Case cases[] = {
        {u"/a", u"/a/b/c", u"../../"},    {u"/a/b/c.txt", u"/a/d", u"../b/c.txt"},
        {u"/a/b", u"/a", u"./b"},         {u"/a/b", u"/a/b", u"./"},
        {u"/a/b/", u"/a/b/", u"./"},      {u"/a/./b/c", u"/a/x/../b", u"./c"},
        {u"/x/y", u"/a/b", u"../../x/y"}, {u"~/doc/a", u"/h", u"./doc/a"},
        {u"a/b", u"a", u"./b"},           {u"/a", u"", nullptr},
        {u"/a", nullptr, nullptr},        {nullptr, u"/a", nullptr},
    };
    for (const Case& c : cases) {
        const QString relative = varno::relativePathToDirectory(S(c.path), S(c.directory));
        EXPECT_EQ(relative, S(c.relative)) << str(S(c.path)) << " to " << str(S(c.directory));
        // EXPECT_EQ treats null and empty as equal, so null, the sign that no relative path
        // exists, is checked separately.
        EXPECT_EQ(relative.isNull(), c.relative == nullptr) << str(S(c.path));
    }
}

TEST(Paths, StringByDeletingFileComponent)
{
    struct Case {
        const char16_t* path;
        const char16_t* result;
    };
    // Everything from the last slash on is cut. "/a/b/" therefore only loses its final slash, as
    // though an empty file name followed it, and "a" leaves nothing. "/a" keeps the root, while
    // "/" alone becomes empty.
    const Case cases[] = {
        {u"/a/b", u"/a"}, {u"/a/b/", u"/a/b"}, {u"/", u""},    {u"", u""},
        {u"/a", u"/"},    {u"a", u""},         {u"a/b", u"a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::stringByDeletingFileComponent(S(c.path)), S(c.result)) << str(S(c.path));
    EXPECT_TRUE(
        isSameString(varno::stringByDeletingFileComponent(QStringLiteral("/")), emptyString));
    EXPECT_TRUE(varno::stringByDeletingFileComponent(QString()).isNull());
}

// --- Safe file names --------------------------------------------------------

TEST(Paths, CreatingFilenames)
{
    // `filename` is the full conversion to a usable name; `trimmed` is the result of the trimming
    // alone.
    struct Case {
        const char16_t* name;
        const char16_t* filename;
        const char16_t* trimmed;
    };
    // "..My/Report: 1~2.." first loses the dots at both ends, then each slash, colon and tilde
    // still inside becomes a hyphen: "My-Report- 1-2". Dots inside stay, so "a/../b" gives
    // "a-..-b". Names made only of such characters end up empty, and callers must be ready for
    // that. The conversion also composes accents, which trimming does not.
    const Case cases[] = {
        {u"..My/Report: 1~2..", u"My-Report- 1-2", u"My/Report: 1~2"},
        {u"~~~", u"", u""},
        {u".", u"", u""},
        {u"..", u"", u""},
        {u":/~.", u"", u""},
        {u".hidden", u"hidden", u"hidden"},
        {u"a/", u"a", u"a"},
        {u"a.b.c", u"a.b.c", u"a.b.c"},
        {u"normal name", u"normal name", u"normal name"},
        {u"e\u0301t\u00E9", u"\u00E9t\u00E9", u"e\u0301t\u00E9"},
        {u"/etc/passwd", u"etc-passwd", u"etc/passwd"},
        {u"../../x", u"x", u"x"},
        {u"a/../b", u"a-..-b", u"a/../b"},
    };
    for (const Case& c : cases) {
        const QString filename = varno::stringByCreatingFilename(S(c.name));
        EXPECT_EQ(filename, S(c.filename)) << str(S(c.name));
        EXPECT_EQ(varno::stringByTrimmingInvalidFilenameCharacters(S(c.name)), S(c.trimmed))
            << str(S(c.name));
        // Holds for each row, whatever the input: the result cannot name the current or parent
        // folder and has no separator, so it stays one name within its folder.
        EXPECT_NE(filename, QStringLiteral("."));
        EXPECT_NE(filename, QStringLiteral(".."));
        EXPECT_FALSE(filename.contains(QLatin1Char('/'))) << str(filename);
    }
    // NUL is not allowed in Linux names.
    QString withNul = QStringLiteral("a");
    withNul.append(QChar(0)).append(QLatin1Char('b'));
    EXPECT_EQ(varno::stringByCreatingFilename(withNul), QStringLiteral("a-b"));

    const QString empty = QString::fromLatin1("");
    // An empty string stays empty and a null one stays null, so the caller can still tell the two
    // apart.
    EXPECT_TRUE(isSameString(varno::stringByCreatingFilename(empty), empty));
    EXPECT_TRUE(isSameString(varno::stringByTrimmingInvalidFilenameCharacters(empty), empty));
    EXPECT_TRUE(varno::stringByCreatingFilename(QString()).isNull());

    // These forms change their argument. The second call finds nothing to trim, because a hyphen
    // in the middle is allowed.
    QString inPlace = QStringLiteral("~a:b~");
    varno::createFilename(inPlace);
    EXPECT_EQ(inPlace, QStringLiteral("a-b"));
    varno::trimInvalidFilenameCharacters(inPlace);
    EXPECT_EQ(inPlace, QStringLiteral("a-b"));
}

// The limit of 254 counts encoded bytes and not characters, and covers the dot and the extension
// as well.
TEST(Paths, FileSystemRepresentationLimit)
{
    // Longer than the limit with one byte per letter, so the cut falls exactly where the
    // arithmetic says.
    const QString letters300(300, QLatin1Char('a'));
    const QString e = QString::fromUtf16(u"\u00E9");
    const QString emoji = QString::fromUtf16(u"\U0001F600");
    struct Case {
        const char* what;
        QString name;
        // Null selects the function that only cuts. An empty extension that is not null goes
        // through the appending function, which then adds nothing, not even a dot.
        QString extension; // null: cut only
        QString expected;
    };
    // With "txt" the dot and extension take 4 bytes, so 250 letters remain. An extension already
    // present is not added twice, but the comparison is exact: "a.TXT" becomes "a.TXT.txt".
    // stringByAppendingPathExtensionIfNecessary(), tested further down, ignores case there.
    const Case cases[] = {
        {"300 letters", letters300, QString(), QString(254, QLatin1Char('a'))},
        {"300 letters + txt", letters300, QStringLiteral("txt"),
         QString(250, QLatin1Char('a')) + QStringLiteral(".txt")},
        {"has the extension", QStringLiteral("a.txt"), QStringLiteral("txt"),
         QStringLiteral("a.txt")},
        {"other case", QStringLiteral("a.TXT"), QStringLiteral("txt"), QStringLiteral("a.TXT.txt")},
        {"short", QStringLiteral("a"), QStringLiteral("rtf"), QStringLiteral("a.rtf")},
        {"empty extension", QStringLiteral("a"), QString::fromLatin1(""), QStringLiteral("a")},
        // Two bytes each: 127 fit in 254.
        {"accented", e.repeated(200), QString(), e.repeated(127)},
        // Four bytes each, and a pair is never split: 63 fit (252 bytes).
        {"emoji", emoji.repeated(100), QString(), emoji.repeated(63)},
        // The extension's bytes count: 254 - 2 - 1 leaves 251.
        {"accented extension", letters300, e,
         QString(251, QLatin1Char('a')) + QLatin1Char('.') + e},
        {"exactly 254", QString(254, QLatin1Char('b')), QString(), QString(254, QLatin1Char('b'))},
    };
    for (const Case& c : cases) {
        QString name = c.name;
        if (c.extension.isNull())
            varno::createFileSystemRepresentation(name);
        else
            varno::createFileSystemRepresentationAndAppendExtension(name, c.extension);
        EXPECT_EQ(name, c.expected) << c.what;
        // Checked in bytes with Qt's own encoder, since size() of a QString would count UTF-16
        // units and miss the accented and emoji rows.
        EXPECT_LE(QFile::encodeName(name).size(), 254) << c.what;
        // The length function must agree with what Qt writes for the name; if it counted too
        // little, a name could pass the limit and still be too long.
        EXPECT_EQ(varno::fileSystemRepresentationLength(name), QFile::encodeName(name).size())
            << c.what;
    }
    // The forms that return a new string must cut at the same place as the ones that change their
    // argument.
    EXPECT_EQ(varno::stringByCreatingFileSystemRepresentationByAppendingExtension(
                  letters300, QStringLiteral("txt")),
              QString(250, QLatin1Char('a')) + QStringLiteral(".txt"));
    EXPECT_EQ(varno::stringByCreatingFileSystemRepresentation(letters300).size(), 254);
    const QString empty = QString::fromLatin1("");
    EXPECT_TRUE(isSameString(varno::stringByCreatingFileSystemRepresentation(empty), empty));
    EXPECT_TRUE(varno::stringByCreatingFileSystemRepresentation(QString()).isNull());
    // A lone surrogate is written as three bytes.
    QString lone;
    lone.append(QChar(0xD800));
    EXPECT_EQ(varno::fileSystemRepresentationLength(lone), QFile::encodeName(lone).size());
}

// --- Extensions -------------------------------------------------------------

TEST(Paths, ValidPathExtension)
{
    struct Case {
        const char16_t* path;
        const char16_t* extension;
    };
    // The extension ends at ?, # or &, so "page.php?id=3" gives php. It may have 15 characters but
    // not 16. A character that is not allowed, such as the hyphen in tar-gz, rejects the whole
    // extension instead of cutting it short. A dot in a folder name does not count.
    const Case cases[] = {
        {u"page.php?id=3", u"php"},
        {u"archive.tar", u"tar"},
        {u"a.abcdefghijklmno", u"abcdefghijklmno"},
        {u"a.abcdefghijklmnop", u""},
        {u"a.tar-gz", u""},
        {u"noext", u""},
        {u"a.b#frag", u"b"},
        {u"a.cgi&x", u"cgi"},
        {u"x.?q", u""},
        {u"dir.d/file", u""},
        {u"", u""},
    };
    for (const Case& c : cases) {
        const QString extension = varno::validPathExtension(S(c.path));
        EXPECT_EQ(extension, S(c.extension)) << str(S(c.path));
        if (extension.isEmpty()) {
            // Where there is no valid extension the result is tied to emptyString, so callers get
            // an empty string and not null.
            EXPECT_TRUE(isSameString(extension, emptyString)) << str(S(c.path));
        }
    }
    // The same rule applied to a bare extension: no dot, no hyphen, not empty, not null, and 16
    // characters are one too many.
    EXPECT_TRUE(varno::isValidPathExtension(QStringLiteral("mp3")));
    EXPECT_FALSE(varno::isValidPathExtension(QString::fromLatin1("")));
    EXPECT_FALSE(varno::isValidPathExtension(QString()));
    EXPECT_FALSE(varno::isValidPathExtension(QStringLiteral("a-b")));
    EXPECT_FALSE(varno::isValidPathExtension(QStringLiteral("a.b")));
    EXPECT_FALSE(varno::isValidPathExtension(QString(16, QLatin1Char('x'))));
}

TEST(Paths, MatchingExtensions)
{
    // Mixed case on purpose: the comparison ignores case on both sides, so .TXT matches "txt" and
    // .rtf matches "RTF".
    const QStringList list = {QStringLiteral("txt"), QStringLiteral("RTF")};
    EXPECT_TRUE(varno::pathMatchingExtensions(QStringLiteral("/a/b.TXT"), list));
    EXPECT_TRUE(varno::pathMatchingExtensions(QStringLiteral("b.rtf"), list));
    // The whole extension must match, so rtfd is not taken for rtf, and the bare name "txt" below
    // has no extension at all.
    EXPECT_FALSE(varno::pathMatchingExtensions(QStringLiteral("b.rtfd"), list));
    EXPECT_FALSE(varno::pathMatchingExtensions(QStringLiteral("txt"), list));
    EXPECT_FALSE(varno::pathMatchingExtensions(QStringLiteral("b.txt"), {}));
    EXPECT_FALSE(varno::pathMatchingExtensions(QString(), list));
}

class PathsOnDisk : public zarotest::ScratchDirTest {};

TEST_F(PathsOnDisk, MatchingExtensionsOrTypes)
{
    // The name has no extension, so only a type code can make this file match. The first check,
    // made before the code is set, confirms that.
    const QString file = writeFixture(QStringLiteral("document"), "text");
    // An entry in single quotes is a type code; one without them is an extension.
    const QStringList types = {QStringLiteral("'TEXT'"), QStringLiteral("pdf")};
    EXPECT_FALSE(varno::pathMatchingExtensionsOrTypes(file, types));
    // The type code is kept in an extended attribute, which not every file system supports, so the
    // rest of the test is skipped where it cannot be stored.
    if (!varno::setFileHFSTypeCode(0x54455854, file)) // 'TEXT'
        GTEST_SKIP() << "no extended attributes on this file system";
    EXPECT_TRUE(varno::pathMatchingExtensionsOrTypes(file, types));
    // Types compare exactly.
    EXPECT_FALSE(varno::pathMatchingExtensionsOrTypes(file, {QStringLiteral("'text'")}));
    // Without the quotes the entry is only an extension, so the file's type code does not match
    // it.
    EXPECT_FALSE(varno::pathMatchingExtensionsOrTypes(file, {QStringLiteral("TEXT")}));
    EXPECT_FALSE(varno::pathMatchingExtensionsOrTypes(file, {}));
    // Extensions still decide without any type.
    EXPECT_TRUE(varno::pathMatchingExtensionsOrTypes(path(QStringLiteral("missing.PDF")), types));
    // The path above matched by its extension although no such file exists. Here there is neither
    // an extension nor a file to read a type from, so nothing matches.
    EXPECT_FALSE(varno::pathMatchingExtensionsOrTypes(path(QStringLiteral("missing")), types));
    EXPECT_FALSE(varno::pathMatchingExtensionsOrTypes(QString(), types));
}

TEST(Paths, ReplacingAndAppendingExtensions)
{
    struct Case {
        const char16_t* path;
        const char16_t* extension;
        const char16_t* replaced;
        const char16_t* appended;
    };
    // The two functions treat case differently: for a.txt and "TXT", replacing gives a.TXT, while
    // appending sees the extension as present and leaves the path alone. An empty extension
    // removes the old one when replacing, but a null one changes nothing. A trailing slash is
    // dropped before the extension goes on.
    const Case cases[] = {
        {u"a.txt", u"TXT", u"a.TXT", u"a.txt"},
        {u"a.txt", u"txt", u"a.txt", u"a.txt"},
        {u"a.txt", u"rtf", u"a.rtf", u"a.txt.rtf"},
        {u"a", u"rtf", u"a.rtf", u"a.rtf"},
        {u"/d.x/a.txt", u"rtf", u"/d.x/a.rtf", u"/d.x/a.txt.rtf"},
        {u"dir/", u"txt", u"dir.txt", u"dir.txt"},
        {u"a.txt", u"", u"a", u"a.txt"},
        {u"a.txt", nullptr, u"a.txt", u"a.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(varno::stringByReplacingPathExtensionWith(S(c.path), S(c.extension)),
                  S(c.replaced))
            << str(S(c.path)) << " " << str(S(c.extension));
        EXPECT_EQ(varno::stringByAppendingPathExtensionIfNecessary(S(c.path), S(c.extension)),
                  S(c.appended))
            << str(S(c.path)) << " " << str(S(c.extension));
    }
    // Covers the cases with nothing to do: the extension is already there, there in another case
    // when appending, or null.
    const QString a = QStringLiteral("a.txt");
    EXPECT_TRUE(
        isSameString(varno::stringByReplacingPathExtensionWith(a, QStringLiteral("txt")), a));
    EXPECT_TRUE(isSameString(
        varno::stringByAppendingPathExtensionIfNecessary(a, QStringLiteral("TXT")), a));
    EXPECT_TRUE(isSameString(varno::stringByReplacingPathExtensionWith(a, QString()), a));
}

// --- Natural order ----------------------------------------------------------

TEST(Paths, NaturalOrder)
{
    // Chooses which of the three comparison functions the row is sent to in the switch below.
    enum Variant { Exact, NoCase, NoUmlauts };
    struct Case {
        const char16_t* a;
        const char16_t* b;
        Variant variant;
        int expected; // 2: any negative, -2: any positive... see below
    };
    // The loop looks for these two values first and then checks only the sign. Any other expected
    // value is compared exactly, so a row must not use -1000 or 1000 as a real result.
    constexpr int kNegative = -1000;
    constexpr int kPositive = 1000;
    // Digit runs compare as numbers, so file9 comes before file10. If all parts are equal, the
    // difference in length decides: Img010 against img10 gives 6 - 5 = 1, and a1b against a01b
    // gives 3 - 4 = -1. Differing letters can return the difference of their codes, as in 'I' -
    // 'i'. Only the third function folds Ä to a. A null on either side gives -1, so the sign tells
    // nothing about order there.
    const Case cases[] = {
        {u"file9", u"file10", Exact, -1},
        {u"file10", u"file9", Exact, 1},
        {u"a", u"ab", Exact, -1},
        {u"a", u"b", Exact, -1},
        {u"b", u"a", Exact, 1},
        {u"Img010", u"img10", NoCase, 1},
        {u"img10", u"Img010", NoCase, -1},
        {u"Img010", u"img10", NoUmlauts, 1},
        {u"Img010", u"img10", Exact, 'I' - 'i'},
        {u"a1b", u"a01b", Exact, -1},
        {u"x2y10", u"x2y9", Exact, 1},
        {u"\u00C4pfel2", u"apfel10", NoUmlauts, -1},
        {u"\u00C4pfel", u"apfel", NoCase, kPositive},
        {u"ABC", u"abc", NoCase, 0},
        {u"", u"", Exact, 0},
        {u"", u"a", Exact, -1},
        {nullptr, u"a", Exact, -1},
        {u"x", nullptr, Exact, -1},
        {u"x", nullptr, NoCase, -1},
        // Numbers wrap modulo 2^64: 2^64 reads as 0, then the lengths decide.
        {u"18446744073709551616", u"0", Exact, 19},
        {u"99999999999999999999", u"1", Exact, 1},
        {u"a", u"B", Exact, kPositive},
        {u"a", u"B", NoCase, -1},
    };
    for (const Case& c : cases) {
        int got = 0;
        switch (c.variant) {
        case Exact:
            got = varno::compareWithLastPathComponent(S(c.a), S(c.b));
            break;
        case NoCase:
            got = varno::caseInsensitiveCompareWithLastPathComponent(S(c.a), S(c.b));
            break;
        case NoUmlauts:
            got = varno::nonUmlautedCaseInsensitiveCompareWithLastPathComponent(S(c.a), S(c.b));
            break;
        }
        // Built with str(), so the rows with a null side are readable in a failure message.
        const std::string what = str(S(c.a)) + " vs " + str(S(c.b));
        if (c.expected == kNegative)
            EXPECT_LT(got, 0) << what;
        else if (c.expected == kPositive)
            EXPECT_GT(got, 0) << what;
        else
            EXPECT_EQ(got, c.expected) << what;
    }
}
