// The per-database settings: defaults, typed accessors, the settings file,
// the last destinations and the stored password.
#include "tests/database/DatabaseTestSupport.h"

#include "Zaro/database/PasswordHash.h"
#include "platform/FaultPlan.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>

using dbtest::DatabaseTest;

namespace {

// Each helper goes to the file on disk by its path, bypassing KBase2, so a test can compare what
// an open database holds in memory with what was really written.
class DatabaseSettings : public DatabaseTest {
protected:
    QString settingsPath(const QString& package = QStringLiteral("Work.zrBase2")) const
    {
        return path(package) + QStringLiteral("/Settings.plist");
    }
    QByteArray settingsBytes() const
    {
        // A missing file and an empty one both give an empty array. A check that some text is
        // absent would pass on either, so make sure the bytes are not empty first wherever that
        // matters.
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QVariantMap settingsOnDisk() const
    {
        // toMap() gives an empty map when the root is not a dictionary. The result is a snapshot,
        // so read it again after each write.
        return platform::PropertyList::readFile(settingsPath()).toMap();
    }
    // A package with a settings file, opened afterwards.
    void writeSettings(const QVariantMap& settings,
                       const QString& package = QStringLiteral("Work.zrBase2"))
    {
        // The package directory has to exist before the file can be created in it. Call this
        // before openDatabase(), since the settings are read while the database is set up. A
        // failing ASSERT_TRUE leaves only this helper, and the calling test goes on.
        QDir().mkpath(path(package));
        ASSERT_TRUE(platform::PropertyList::writeFile(settings, settingsPath(package)));
    }
};

// What every getter answers on an empty dictionary.
struct Default {
    // Doubles as the dictionary key under which the test plants a value of the wrong kind, so it
    // must be the exact key that the getter in the same row looks up.
    const char* key;
    // Wrapping the result in a QVariant lets one test body compare integers, booleans, sizes,
    // strings and lists alike.
    std::function<QVariant(const KBase2&)> read;
    QVariant expected;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside Default.
// Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const Default& d, std::ostream* os)
{
    *os << d.key;
}

class SettingsDefaults : public DatabaseTest, public ::testing::WithParamInterface<Default> {};

TEST_P(SettingsDefaults, EmptyDictionaryGivesTheDefault)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    // settings() hands out the live dictionary and not a copy, which is why the value inserted
    // below reaches the getter on its next call.
    ASSERT_TRUE(kbase->settings().isEmpty());
    EXPECT_EQ(GetParam().read(*kbase), GetParam().expected);
    // A value of another kind reads as the default too.
    kbase->settings().insert(QString::fromLatin1(GetParam().key), QVariantMap{{"a", 1}});
    EXPECT_EQ(GetParam().read(*kbase), GetParam().expected);
}

// The flag of thumbSizeForInfo() picks the key: false reads ThumbSize, true reads ThumbInfoSize.
// The list goes through fromValue() because QVariant has no constructor for a QList<quint32>.
// QString treats null and empty as equal, so the string rows accept either from the getter.
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsDefaults,
    ::testing::Values(
        Default{"Sorting", [](const KBase2& k) { return QVariant(k.sorting()); }, QVariant(1)},
        Default{"ReverseSorting", [](const KBase2& k) { return QVariant(k.reverseSorting()); },
                QVariant(false)},
        Default{"SearchPrefix", [](const KBase2& k) { return QVariant(k.searchPrefix()); },
                QVariant(true)},
        Default{"SearchGlobal", [](const KBase2& k) { return QVariant(k.searchGlobal()); },
                QVariant(true)},
        Default{"SearchComparison", [](const KBase2& k) { return QVariant(k.searchComparison()); },
                QVariant(1)},
        Default{"SearchWhat", [](const KBase2& k) { return QVariant(k.searchWhat()); },
                QVariant(0xFFFF)},
        Default{"DetailedIconView", [](const KBase2& k) { return QVariant(k.detailedIconView()); },
                QVariant(false)},
        Default{"ThumbSize", [](const KBase2& k) { return QVariant(k.thumbSizeForInfo(false)); },
                QVariant(QSize(128, 128))},
        Default{"ThumbInfoSize", [](const KBase2& k) { return QVariant(k.thumbSizeForInfo(true)); },
                QVariant(QSize(128, 128))},
        Default{"AlphaNumeric", [](const KBase2& k) { return QVariant(k.alphaNumeric()); },
                QVariant(true)},
        Default{"MaxWordLength", [](const KBase2& k) { return QVariant(k.maxWordLength()); },
                QVariant(50)},
        Default{"MinWordLength", [](const KBase2& k) { return QVariant(k.minWordLength()); },
                QVariant(3)},
        Default{"LastDestinations",
                [](const KBase2& k) { return QVariant::fromValue(k.lastDestinations()); },
                QVariant::fromValue(QList<quint32>())},
        Default{"DatabaseName", [](const KBase2& k) { return QVariant(k.name()); },
                QVariant(QString(""))},
        Default{"DatabaseComments", [](const KBase2& k) { return QVariant(k.comments()); },
                QVariant(QString(""))},
        Default{"DatabasePassword", [](const KBase2& k) { return QVariant(k.password()); },
                QVariant(QString(""))}),
    zarotest::ParamName());

// Nearly every value set here differs from its default, so a setter that stored nothing, or stored
// under the wrong key, would show up as the default being read back.
TEST_F(DatabaseSettings, SettersStoreWhatGettersRead)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    kbase->setSorting(4, true);
    kbase->setSearchPrefix(false);
    kbase->setSearchGlobal(false);
    kbase->setSearchComparison(7);
    kbase->setSearchWhat(0x21);
    kbase->setDetailedIconView(true);
    kbase->setAlphaNumeric(false);
    // The setter takes one edge and the getter answers a square: 64 becomes 64 by 64. The two
    // sizes get different edges so that a mix-up of their keys is noticed.
    kbase->setThumbSize(64, false);
    kbase->setThumbSize(200, true);
    EXPECT_EQ(kbase->sorting(), 4);
    EXPECT_TRUE(kbase->reverseSorting());
    EXPECT_FALSE(kbase->searchPrefix());
    EXPECT_FALSE(kbase->searchGlobal());
    EXPECT_EQ(kbase->searchComparison(), 7);
    EXPECT_EQ(kbase->searchWhat(), 0x21);
    EXPECT_TRUE(kbase->detailedIconView());
    EXPECT_FALSE(kbase->alphaNumeric());
    EXPECT_EQ(kbase->thumbSizeForInfo(false), QSize(64, 64));
    EXPECT_EQ(kbase->thumbSizeForInfo(true), QSize(200, 200));
    // Booleans are stored as booleans.
    EXPECT_EQ(kbase->settings().value("SearchPrefix").typeId(), QMetaType::Bool);
    // No setter writes the file.
    EXPECT_FALSE(QFileInfo::exists(settingsPath()));
}

TEST_F(DatabaseSettings, ThumbSizeIsCutTowardsZero)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    struct Case {
        QVariant stored;
        int edge;
    };
    // A fraction is dropped, not rounded, so 96.7 gives 96 and 0.9 gives 0. Negative values and
    // those far beyond an int, such as 1e300, give 0, and a numeric string is converted. The
    // invalid QVariant stands for a missing key, which gives the default edge of 128.
    const Case cases[] = {
        {96.7, 96}, {96.0, 96}, {0.9, 0}, {QVariant(), 128}, {-5.0, 0}, {1e300, 0}, {"72", 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        if (c.stored.isValid())
            kbase->settings().insert("ThumbSize", c.stored);
        else
            kbase->settings().remove("ThumbSize");
        EXPECT_EQ(kbase->thumbSizeForInfo(false), QSize(c.edge, c.edge));
        // ThumbInfoSize is not set in this test, so it must keep its default whatever ThumbSize
        // holds.
        EXPECT_EQ(kbase->thumbSizeForInfo(true), QSize(128, 128));
    }
}

TEST_F(DatabaseSettings, WordLengthBounds)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    // The maximum is kept at least one above the minimum. The minimum is still its default of 3,
    // so asking for 2 gives 3 + 1 = 4.
    kbase->setMaxWordLength(2); // minimum 3
    EXPECT_EQ(kbase->maxWordLength(), 4);
    kbase->setMaxWordLength(30);
    EXPECT_EQ(kbase->maxWordLength(), 30);
    kbase->setMinWordLength(0);
    // Looking into the dictionary shows that the setter itself raises 0 to 1 before storing it.
    // The getter has a lower bound of its own, so its answer alone would not prove this.
    EXPECT_EQ(kbase->settings().value("MinWordLength").toInt(), 1);
    EXPECT_EQ(kbase->minWordLength(), 1);
    // The minimum is now 1, so the same rule gives 1 + 1 = 2.
    kbase->setMaxWordLength(0);
    EXPECT_EQ(kbase->maxWordLength(), 2);
    // A stored 0 (from elsewhere) reads as 1.
    kbase->settings().insert("MinWordLength", 0);
    EXPECT_EQ(kbase->minWordLength(), 1);
    // The maximum was last set to 2, yet 5 is accepted: the setter does not hold the minimum down
    // to it.
    kbase->setMinWordLength(5);
    EXPECT_EQ(kbase->minWordLength(), 5);
}

TEST_F(DatabaseSettings, UserDefaultsForms)
{
    // A store in a file of its own starts without any keys, so the first four reads show the
    // built-in defaults, the same ones the per-database getters give.
    platform::UserDefaults defaults(path("defaults.ini"));
    EXPECT_EQ(KBase2::sorting(defaults), 1);
    EXPECT_FALSE(KBase2::reverseSorting(defaults));
    EXPECT_EQ(KBase2::searchComparison(defaults), 1);
    EXPECT_EQ(KBase2::searchWhat(defaults), 0xFFFF);
    // Opened before the defaults are changed, so that the checks at the end can tell whether those
    // changes leaked into its dictionary.
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    KBase2::setSorting(defaults, 3, true);
    KBase2::setSearchComparison(defaults, 5);
    KBase2::setSearchWhat(defaults, 0x10);
    EXPECT_EQ(KBase2::sorting(defaults), 3);
    EXPECT_TRUE(KBase2::reverseSorting(defaults));
    EXPECT_EQ(KBase2::searchComparison(defaults), 5);
    EXPECT_EQ(KBase2::searchWhat(defaults), 0x10);
    // The static setters use the same key names as the per-database dictionary, and setSorting()
    // fills both the order and the direction.
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("Sorting")), 3);
    EXPECT_EQ(defaults.boolForKey(QStringLiteral("ReverseSorting")), true);
    // They never touch a database, and a database's values stay out of them.
    EXPECT_EQ(kbase->sorting(), 1);
    EXPECT_TRUE(kbase->settings().isEmpty());
    // Now the other direction: a change in the database must leave the 0x10 in the user defaults
    // alone.
    kbase->setSearchWhat(0x3);
    EXPECT_EQ(KBase2::searchWhat(defaults), 0x10);
}

TEST_F(DatabaseSettings, LastDestinationsKeepTheTenNewest)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    QList<quint32> ids;
    // Eleven groups are one more than the list keeps. Prepending puts the newest at ids[0], so the
    // first group ends up at ids[10] and is the one that must have dropped out.
    for (int i = 0; i < 11; ++i) {
        KRecord* group = makeGroup(*kbase);
        ASSERT_TRUE(kbase->addToLastDestinations(group));
        ids.prepend(group->krecordID());
    }
    EXPECT_EQ(kbase->lastDestinations(), ids.mid(0, 10));
    // Re-adding one moves it to the front without a duplicate.
    const quint32 again = ids[5];
    ASSERT_TRUE(kbase->addToLastDestinations(kbase->groupWithID(again)));
    QList<quint32> expected = ids.mid(0, 10);
    expected.removeAll(again);
    expected.prepend(again);
    EXPECT_EQ(kbase->lastDestinations(), expected);
    EXPECT_EQ(kbase->settings().value("LastDestinations").toList().size(), 10);
    EXPECT_FALSE(QFileInfo::exists(settingsPath()));

    kbase->clearLastDestinations();
    // Clearing removes the key itself instead of storing an empty list.
    EXPECT_FALSE(kbase->settings().contains("LastDestinations"));
}

TEST_F(DatabaseSettings, LastDestinationsRefuseWhatIsNoDestination)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    // Starts as an ordinary group, which would be accepted, so its content type is the only reason
    // left to refuse it.
    KRecord* smart = makeGroup(*kbase);
    smart->setContentType(SmartGroupType);
    const std::pair<const char*, KRecord*> cases[] = {
        {"nil", nullptr},
        {"root", kbase->rootGroup()},
        {"trash", kbase->trashGroup()},
        {"document", makeRecord(*kbase)},
        {"smart group", smart},
    };
    for (const auto& [what, record] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(kbase->addToLastDestinations(record));
    }
    // A refused record must leave no trace, not even an empty list under the key.
    EXPECT_FALSE(kbase->settings().contains("LastDestinations"));
}

TEST_F(DatabaseSettings, LastDestinationsReplaceDamagedEntries)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    KRecord* group = makeGroup(*kbase);
    // The string is no record ID and is dropped. The group's own ID, stored here as a 64-bit
    // integer, must be recognised as the same group and moved, not listed twice. What remains is
    // the group followed by 99.
    kbase->settings().insert("LastDestinations",
                             QVariantList{QString("x"), qint64(group->krecordID()), 99});
    ASSERT_TRUE(kbase->addToLastDestinations(group));
    EXPECT_EQ(kbase->lastDestinations(), (QList<quint32>{group->krecordID(), 99}));
}

TEST_F(DatabaseSettings, ClassFormClearsEveryDatabase)
{
    KBase2* work = openDatabase(QStringLiteral("Work.zrBase2"));
    KBase2* home = openDatabase(QStringLiteral("Home.zrBase2"));
    ASSERT_TRUE(work && home);
    // The static form takes no database argument and works on the databases registered through
    // addKBase(), so both are registered first.
    KBase2::addKBase(work);
    KBase2::addKBase(home);
    ASSERT_TRUE(work->addToLastDestinations(makeGroup(*work)));
    ASSERT_TRUE(home->addToLastDestinations(makeGroup(*home)));
    KBase2::clearAllLastDestinations();
    EXPECT_TRUE(work->lastDestinations().isEmpty());
    EXPECT_TRUE(home->lastDestinations().isEmpty());
}

TEST_F(DatabaseSettings, FileIsReadAtSetUpAndUnknownKeysSurviveARewrite)
{
    const QVariantMap history{{"Entries", QVariantList{1, 2}}};
    writeSettings({{"DatabaseName", "Projects"},
                   {"Sorting", 5},
                   {"History", history},
                   {"Properties", QVariantMap{{"x", "y"}}},
                   {"ZaroWindowState", QVariantMap{{"Frame", "1 2 3 4"}}}});
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    // The name in the settings file wins over the package name, which is Work here.
    EXPECT_EQ(kbase->displayName(), QStringLiteral("Projects"));
    EXPECT_EQ(kbase->sorting(), 5);
    kbase->setSorting(2, false);
    // The whole dictionary is written out, not just the changed key. Entries without an accessor
    // survive because they were loaded into that same dictionary when the database was opened.
    ASSERT_TRUE(kbase->synchronizeSettings());
    const QVariantMap disk = settingsOnDisk();
    EXPECT_EQ(disk.value("History"), QVariant(history));
    EXPECT_EQ(disk.value("Properties"), QVariant(QVariantMap{{"x", "y"}}));
    EXPECT_EQ(disk.value("ZaroWindowState"), QVariant(QVariantMap{{"Frame", "1 2 3 4"}}));
    EXPECT_EQ(disk.value("Sorting").toInt(), 2);
    EXPECT_EQ(disk.value("DatabaseName").toString(), QStringLiteral("Projects"));
}

TEST_F(DatabaseSettings, MalformedFileGivesDefaultsAndALogLine)
{
    // In turn: XML that breaks off, a binary property list cut short after its header, a
    // well-formed list whose root is an array instead of a dictionary, and an empty file.
    const QByteArray damaged[] = {
        "<?xml version=\"1.0\"?><plist><dict><key>Sorting</key>",
        "bplist00\x01\x02",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>",
        "",
    };
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        // The hash of the bytes gives each round a package of its own, so no round meets the
        // database opened in an earlier one.
        const QString package = QStringLiteral("Bad%1.zrBase2").arg(qHash(bytes));
        QDir().mkpath(path(package));
        writeFixture(package + QStringLiteral("/Settings.plist"), bytes);
        // Capturing has to begin before openDatabase(), because the file is read, and the
        // complaint logged, during that call.
        zarotest::LogCapture log;
        KBase2* kbase = openDatabase(package);
        // Damaged settings must not keep the database from opening.
        ASSERT_TRUE(kbase);
        EXPECT_TRUE(kbase->settings().isEmpty());
        EXPECT_EQ(kbase->sorting(), 1);
        EXPECT_EQ(kbase->maxWordLength(), 50);
        EXPECT_TRUE(log.contains(QStringLiteral("Settings.plist")));
    }
}

TEST_F(DatabaseSettings, MissingFileGivesDefaultsQuietly)
{
    zarotest::LogCapture log;
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    EXPECT_TRUE(kbase->settings().isEmpty());
    // An empty dictionary still counts as having settings. Having none at all is another state, in
    // which synchronizeSettings() refuses to write.
    EXPECT_TRUE(kbase->hasSettings());
    // Unlike a damaged file, a missing one is the normal state of a new database and must not be
    // reported.
    EXPECT_EQ(log.count(), 0);
}

TEST_F(DatabaseSettings, ReadOnlyDatabaseNeverWritesTheFile)
{
    // The clear password matters here: in a writable database a successful check or any write of
    // the settings would replace it with a hash, so it gives the code a reason to touch the file.
    writeSettings({{"DatabaseName", "Shared"}, {"DatabasePassword", "clear"}});
    {
        // Opening the brain for writing first creates the database that the read-only open below
        // needs. The inner scope lets go of it before then.
        auto brain = openBrain(path("Work.zrBase2"));
        ASSERT_TRUE(brain);
    }
    const QByteArray before = settingsBytes();
    struct stat old {};
    ASSERT_EQ(::stat(QFile::encodeName(settingsPath()).constData(), &old), 0);

    // Set up by hand because the read-only flag has to be passed twice, once to the brain and once
    // to setUpWithBrain().
    KBase2 kbase;
    ASSERT_TRUE(kbase.setUpWithBrain(openBrain(path("Work.zrBase2"), true), path("Work.zrBase2"),
                                     QString(), true));
    EXPECT_TRUE(kbase.readOnly());
    EXPECT_EQ(kbase.name(), QStringLiteral("Shared"));
    kbase.setSorting(9, true);
    EXPECT_FALSE(kbase.synchronizeSettings());
    // The new login takes effect in memory, so the check below succeeds against it while the file
    // keeps the old password.
    kbase.setUser(QStringLiteral("ann"), QStringLiteral("secret"));
    EXPECT_TRUE(kbase.checkPassword(QStringLiteral("secret")));
    EXPECT_EQ(settingsBytes(), before);
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(settingsPath()).constData(), &now), 0);
    // Equal bytes alone would not rule out a rewrite with the same content. The modification time
    // reveals a write in place, and the inode number reveals a new file moved over the old one.
    EXPECT_EQ(now.st_mtim.tv_sec, old.st_mtim.tv_sec);
    EXPECT_EQ(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
    EXPECT_EQ(now.st_ino, old.st_ino);
}

TEST_F(DatabaseSettings, NothingIsWrittenWithoutPathOrDictionary)
{
    KBase2 unopened;
    EXPECT_FALSE(unopened.synchronizeSettings());
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    // Takes the settings dictionary away, so there is nothing left to write even though the
    // database had been opened with a path.
    kbase->invalidate();
    EXPECT_FALSE(kbase->synchronizeSettings());
    EXPECT_FALSE(QFileInfo::exists(settingsPath()));
}

TEST_F(DatabaseSettings, FailedWriteKeepsTheDictionaryAndTheOldFile)
{
    writeSettings({{"Sorting", 5}});
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    const QByteArray before = settingsBytes();
    // From here memory holds 2 and the file holds 5, so the checks below can tell which of them a
    // failed write has changed.
    kbase->setSorting(2, false);
    zarotest::LogCapture log;
    {
        // The fault lasts only as long as this block. The retry at the end of the test has to run
        // without it.
        platform::ScopedFaultPlan plan;
        plan->failCall(platform::FileOperation::Write, 1, platform::FileFault::ShortWrite);
        EXPECT_FALSE(kbase->synchronizeSettings());
    }
    EXPECT_TRUE(log.contains(QStringLiteral("could not be written")));
    // The old file must survive byte for byte, which rules out truncating it before the new
    // content is complete.
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_EQ(kbase->sorting(), 2);
    ASSERT_TRUE(kbase->synchronizeSettings());
    EXPECT_EQ(settingsOnDisk().value("Sorting").toInt(), 2);
}

TEST_F(DatabaseSettings, PasswordIsStoredOnlyAsASaltedHash)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    const QString secret = QStringLiteral("correct horse");
    // setUser() writes the file by itself, so no synchronizeSettings() is needed before looking at
    // the disk.
    kbase->setUser(QStringLiteral("ann"), secret);
    const QByteArray bytes = settingsBytes();
    // Without this the two checks for absent text would also pass if nothing had been written.
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(secret.toUtf8()));
    // The salt is stored as Base64, so the password is looked for in that form as well.
    EXPECT_FALSE(bytes.contains(secret.toUtf8().toBase64()));
    const QString stored = settingsOnDisk().value("DatabasePassword").toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
    // A slow hash with a salt of its own.
    const QStringList parts = stored.split(u'$');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_GE(parts[1].toInt(), 100000);
    EXPECT_EQ(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
    EXPECT_EQ(settingsOnDisk().value("DatabaseUser").toString(), QStringLiteral("ann"));
    // password() answers the stored form, not what the user typed, so it is no use for comparing
    // with an attempt. That is the job of checkPassword().
    EXPECT_EQ(kbase->password(), stored);

    const std::pair<QString, bool> checks[] = {
        {secret, true},
        {QStringLiteral("correct horsE"), false},
        {QStringLiteral("correct hors"), false},
        {QStringLiteral(""), false},
        {QString(), false},
        {stored, false}, // the stored form is no password
    };
    // The near misses differ in the case of one letter or lack the last one. The stored string
    // must fail too, or reading the file would be enough to log in.
    for (const auto& [attempt, ok] : checks) {
        SCOPED_TRACE(attempt.toStdString());
        EXPECT_EQ(kbase->checkPassword(attempt), ok);
    }
    // The same password again gets a new salt.
    kbase->setUser(QStringLiteral("ann"), secret);
    // Two hashes of one password differ, so comparing stored strings cannot tell whether the
    // password is the same.
    EXPECT_NE(kbase->password(), stored);
    EXPECT_TRUE(kbase->checkPassword(secret));

    // A null password removes the key: no login.
    kbase->setUser(QStringLiteral("ann"), QString());
    EXPECT_FALSE(settingsOnDisk().contains("DatabasePassword"));
    EXPECT_TRUE(kbase->checkPassword(QStringLiteral("anything")));
}

TEST_F(DatabaseSettings, AllFourLoginValuesAreWrittenTogether)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    // The arguments are name, comments, user and password, in that order. Like setUser(), the call
    // writes the file at once.
    kbase->setName(QStringLiteral("Name"), QStringLiteral("Notes"), QStringLiteral("bob"),
                   QStringLiteral("pw1"));
    QVariantMap disk = settingsOnDisk();
    EXPECT_EQ(disk.value("DatabaseName").toString(), QStringLiteral("Name"));
    EXPECT_EQ(disk.value("DatabaseComments").toString(), QStringLiteral("Notes"));
    EXPECT_EQ(disk.value("DatabaseUser").toString(), QStringLiteral("bob"));
    EXPECT_FALSE(settingsBytes().contains("pw1"));
    EXPECT_TRUE(kbase->checkPassword(QStringLiteral("pw1")));
    // A null string removes its key, so the file afterwards holds none of the four, not even as
    // empty strings.
    kbase->setName(QString(), QString(), QString(), QString());
    disk = settingsOnDisk();
    for (const char* key : {"DatabaseName", "DatabaseComments", "DatabaseUser", "DatabasePassword"})
        EXPECT_FALSE(disk.contains(key)) << key;
}

TEST_F(DatabaseSettings, ClearPasswordIsAcceptedOnceAndHashedAtOnce)
{
    writeSettings({{"DatabaseUser", "ann"}, {"DatabasePassword", "old secret"}, {"Sorting", 3}});
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    EXPECT_FALSE(kbase->checkPassword(QStringLiteral("old secreT")));
    // A failed check writes nothing.
    EXPECT_TRUE(settingsBytes().contains("old secret"));
    // The first successful check compares with the clear text, then puts a hash in its place and
    // saves the file before returning.
    EXPECT_TRUE(kbase->checkPassword(QStringLiteral("old secret")));
    const QByteArray bytes = settingsBytes();
    EXPECT_FALSE(bytes.contains("old secret"));
    EXPECT_TRUE(zaro::isHashedPassword(settingsOnDisk().value("DatabasePassword").toString()));
    // Replacing the password rewrites the whole dictionary, so the other settings must come
    // through unchanged.
    EXPECT_EQ(settingsOnDisk().value("Sorting").toInt(), 3);
    // This second check runs against the hash and shows that the conversion kept the same password
    // valid.
    EXPECT_TRUE(kbase->checkPassword(QStringLiteral("old secret")));
    EXPECT_FALSE(kbase->checkPassword(QStringLiteral("old secreT")));
}

TEST_F(DatabaseSettings, ClearPasswordLeavesAtAnyWrite)
{
    writeSettings({{"DatabasePassword", "plain"}});
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    kbase->setSorting(2, false);
    // No password check has taken place, so it is the write itself that must turn the clear text
    // into a hash. The last check shows that the login still works afterwards.
    ASSERT_TRUE(kbase->synchronizeSettings());
    EXPECT_FALSE(settingsBytes().contains("plain"));
    EXPECT_TRUE(kbase->checkPassword(QStringLiteral("plain")));
}

TEST(DatabasePassword, DamagedHashesNeverMatch)
{
    // The low count keeps the test quick. Verification still works with it because the count is
    // read from the stored string.
    const QString good = zaro::hashPassword(QStringLiteral("pw"), 1000);
    // The intact hash has to match first, otherwise the failures below would prove nothing about
    // the damage.
    ASSERT_TRUE(zaro::verifyPassword(QStringLiteral("pw"), good));
    const QStringList parts = good.split(u'$');
    ASSERT_EQ(parts.size(), 4);
    // In turn: missing fields, an empty salt, a count of zero, a negative one, one beyond the
    // accepted limit, one that is no number, a hash cut to eight characters, and a fifth field.
    // The other fields are taken from the good hash, so each entry has a single thing wrong.
    const QString damaged[] = {
        QStringLiteral("pbkdf2-sha256$"),
        QStringLiteral("pbkdf2-sha256$1000$$") + parts[3],
        QStringLiteral("pbkdf2-sha256$0$%1$%2").arg(parts[2], parts[3]),
        QStringLiteral("pbkdf2-sha256$-5$%1$%2").arg(parts[2], parts[3]),
        QStringLiteral("pbkdf2-sha256$999999999$%1$%2").arg(parts[2], parts[3]),
        QStringLiteral("pbkdf2-sha256$x$%1$%2").arg(parts[2], parts[3]),
        QStringLiteral("pbkdf2-sha256$1000$%1$%2").arg(parts[2], parts[3].left(8)),
        good + QStringLiteral("$extra"),
    };
    for (const QString& stored : damaged) {
        SCOPED_TRACE(stored.toStdString());
        // A new capture for each round, so that a message from an earlier entry cannot satisfy the
        // check for this one.
        zarotest::LogCapture log;
        EXPECT_FALSE(zaro::verifyPassword(QStringLiteral("pw"), stored));
        EXPECT_TRUE(log.contains(QStringLiteral("damaged")));
    }
}

} // namespace
