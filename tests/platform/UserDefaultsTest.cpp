#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPoint>

#include <memory>

using platform::UserDefaults;
using zarotest::LogCapture;

namespace {

class UserDefaultsTest : public zarotest::ScratchDirTest {
protected:
    std::unique_ptr<UserDefaults> open() { return std::make_unique<UserDefaults>(file()); }
    QString file() const { return path(QStringLiteral("prefs/Defaults.conf")); }
};

QDateTime when()
{
    return QDateTime(QDate(2022, 8, 9), QTime(10, 11, 12, 345), Qt::UTC);
}

} // namespace

TEST_F(UserDefaultsTest, StoredOverRegisteredOverCallersDefault)
{
    auto d = open();
    EXPECT_EQ(d->integerForKey(QStringLiteral("Width"), 7), 7);
    d->registerDefaults(
        {{QStringLiteral("Width"), 640}, {QStringLiteral("Title"), QStringLiteral("Zaro")}});
    d->registerDefaults({{QStringLiteral("Height"), 480}}); // merges
    EXPECT_EQ(d->integerForKey(QStringLiteral("Width"), 7), 640);
    EXPECT_EQ(d->integerForKey(QStringLiteral("Height")), 480);
    EXPECT_EQ(d->stringForKey(QStringLiteral("Title")), QStringLiteral("Zaro"));

    ASSERT_TRUE(d->setInteger(800, QStringLiteral("Width")));
    EXPECT_EQ(d->integerForKey(QStringLiteral("Width"), 7), 800);
    d->removeObjectForKey(QStringLiteral("Width"));
    EXPECT_EQ(d->integerForKey(QStringLiteral("Width"), 7), 640);
    EXPECT_FALSE(d->objectForKey(QStringLiteral("Missing")).isValid());
    EXPECT_EQ(d->objectForKey(QStringLiteral("Missing"), 3), QVariant(3));
    // A null value removes, like removal.
    ASSERT_TRUE(d->setBool(true, QStringLiteral("Title")));
    ASSERT_TRUE(d->setObject(QVariant(), QStringLiteral("Title")));
    EXPECT_EQ(d->stringForKey(QStringLiteral("Title")), QStringLiteral("Zaro"));
}

TEST_F(UserDefaultsTest, TypesSurviveARestart)
{
    const QVariantMap values{
        {QStringLiteral("flag"), true},
        {QStringLiteral("off"), false},
        {QStringLiteral("count"), QVariant::fromValue(qint64(-12))},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("name"), QStringLiteral("Grüße 😀")},
        {QStringLiteral("numeric text"), QStringLiteral("42")},
        {QStringLiteral("blob"), QByteArray("\x00\x01\x02", 3)},
        {QStringLiteral("when"), when()},
        {QStringLiteral("list"),
         QVariantList{QVariant::fromValue(qint64(1)), QStringLiteral("a"), true}},
        {QStringLiteral("tree"),
         QVariantMap{
             {QStringLiteral("inner"), QVariantList{QVariantMap{{QStringLiteral("x"), 1.5}}}}}},
        // Keys QSettings would otherwise read as groups or escapes.
        {QStringLiteral("Window/Frame"), QStringLiteral("slash")},
        {QStringLiteral("back\\slash"), QStringLiteral("backslash")},
        {QStringLiteral("100%25"), QStringLiteral("percent")},
        {QStringLiteral("General"), QStringLiteral("section name")},
        {QStringLiteral("Ünïcode key"), QStringLiteral("u")},
    };
    {
        auto d = open();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            ASSERT_TRUE(d->setObject(it.value(), it.key())) << it.key().toStdString();
        // Written when it goes away, even without synchronize().
    }
    auto again = open();
    EXPECT_EQ(again->allKeys(), QStringList(values.keys()));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariant v = again->objectForKey(it.key());
        EXPECT_EQ(v.metaType().id(), it.value().metaType().id()) << v.typeName();
        EXPECT_EQ(v, it.value());
    }
    EXPECT_EQ(again->objectForKey(QStringLiteral("flag")).metaType().id(), QMetaType::Bool);
    EXPECT_EQ(again->dictionaryRepresentation(), values);
}

TEST_F(UserDefaultsTest, ValuesReadTheSameBeforeAndAfterARestart)
{
    auto d = open();
    ASSERT_TRUE(d->setObject(int(5), QStringLiteral("narrow")));
    ASSERT_TRUE(d->setObject(QStringList{QStringLiteral("a")}, QStringLiteral("strings")));
    const QVariant before = d->objectForKey(QStringLiteral("narrow"));
    const QVariant beforeList = d->objectForKey(QStringLiteral("strings"));
    ASSERT_TRUE(d->synchronize());
    auto other = open();
    EXPECT_EQ(before.metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(other->objectForKey(QStringLiteral("narrow")).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(beforeList.metaType().id(), QMetaType::QVariantList);
    EXPECT_EQ(other->objectForKey(QStringLiteral("strings")), beforeList);
}

TEST_F(UserDefaultsTest, TypedGettersConvertOrFallBack)
{
    auto d = open();
    d->registerDefaults({
        {QStringLiteral("int"), QVariant::fromValue(qint64(3))},
        {QStringLiteral("zero"), QVariant::fromValue(qint64(0))},
        {QStringLiteral("real"), 3.9},
        {QStringLiteral("yes"), QStringLiteral("YES")},
        {QStringLiteral("no"), QStringLiteral("no")},
        {QStringLiteral("digits"), QStringLiteral(" 42 ")},
        {QStringLiteral("word"), QStringLiteral("abc")},
        {QStringLiteral("bool"), true},
        {QStringLiteral("data"), QByteArray("d")},
        {QStringLiteral("list"), QStringList{QStringLiteral("x")}},
        {QStringLiteral("hash"), QVariantHash{{QStringLiteral("k"), 1}}},
    });
    const QString k = QStringLiteral("int");
    EXPECT_TRUE(d->boolForKey(k));
    EXPECT_FALSE(d->boolForKey(QStringLiteral("zero"), true));
    EXPECT_TRUE(d->boolForKey(QStringLiteral("yes")));
    EXPECT_FALSE(d->boolForKey(QStringLiteral("no"), true));
    EXPECT_TRUE(d->boolForKey(QStringLiteral("digits")));
    EXPECT_TRUE(d->boolForKey(QStringLiteral("data"), true)); // not convertible: caller's
    EXPECT_FALSE(d->boolForKey(QStringLiteral("data"), false));

    EXPECT_EQ(d->integerForKey(QStringLiteral("real")), 3);
    EXPECT_EQ(d->integerForKey(QStringLiteral("digits")), 42);
    EXPECT_EQ(d->integerForKey(QStringLiteral("bool")), 1);
    EXPECT_EQ(d->integerForKey(QStringLiteral("word"), -1), -1);
    EXPECT_EQ(d->integerForKey(QStringLiteral("list"), -1), -1);

    EXPECT_DOUBLE_EQ(d->doubleForKey(k), 3.0);
    EXPECT_DOUBLE_EQ(d->doubleForKey(QStringLiteral("digits")), 42.0);
    EXPECT_DOUBLE_EQ(d->doubleForKey(QStringLiteral("word"), 0.5), 0.5);

    EXPECT_EQ(d->stringForKey(k), QStringLiteral("3"));
    EXPECT_EQ(d->stringForKey(QStringLiteral("real")), QStringLiteral("3.9"));
    EXPECT_EQ(d->stringForKey(QStringLiteral("data"), QStringLiteral("def")),
              QStringLiteral("def"));

    EXPECT_EQ(d->arrayForKey(QStringLiteral("list")), QVariantList{QStringLiteral("x")});
    EXPECT_EQ(d->arrayForKey(QStringLiteral("word"), {1}), QVariantList{1});
    EXPECT_EQ(d->dictionaryForKey(QStringLiteral("hash")), (QVariantMap{{QStringLiteral("k"), 1}}));
    EXPECT_TRUE(d->dictionaryForKey(QStringLiteral("list")).isEmpty());
    EXPECT_EQ(d->dataForKey(QStringLiteral("data")), QByteArray("d"));
    EXPECT_EQ(d->dataForKey(QStringLiteral("word"), "x"), QByteArray("x"));
}

TEST_F(UserDefaultsTest, RefusesWhatAPropertyListCannotHold)
{
    auto d = open();
    ASSERT_TRUE(d->setInteger(1, QStringLiteral("keep")));
    LogCapture log;
    EXPECT_FALSE(d->setObject(QPoint(1, 2), QStringLiteral("keep")));
    EXPECT_FALSE(
        d->setObject(QVariantMap{{QStringLiteral("p"), QPoint()}}, QStringLiteral("keep")));
    EXPECT_FALSE(d->setBool(true, QString()));
    EXPECT_EQ(log.count(), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("\"keep\"")));
    EXPECT_EQ(d->integerForKey(QStringLiteral("keep")), 1);
}

TEST_F(UserDefaultsTest, KeysAndRepresentationJoinStoredAndRegistered)
{
    auto d = open();
    d->registerDefaults({{QStringLiteral("b"), 1}, {QStringLiteral("c"), 2}});
    ASSERT_TRUE(d->setInteger(10, QStringLiteral("c")));
    ASSERT_TRUE(d->setInteger(20, QStringLiteral("a")));
    EXPECT_EQ(d->allKeys(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    const QVariantMap rep = d->dictionaryRepresentation();
    EXPECT_EQ(rep.value(QStringLiteral("a")).toInt(), 20);
    EXPECT_EQ(rep.value(QStringLiteral("b")).toInt(), 1);
    EXPECT_EQ(rep.value(QStringLiteral("c")).toInt(), 10);
}

TEST_F(UserDefaultsTest, SynchronizeReadsOtherWriters)
{
    auto a = open();
    auto b = open();
    ASSERT_TRUE(a->setObject(QStringLiteral("from a"), QStringLiteral("shared")));
    ASSERT_TRUE(a->synchronize());
    EXPECT_FALSE(b->objectForKey(QStringLiteral("shared")).isValid());
    ASSERT_TRUE(b->synchronize());
    EXPECT_EQ(b->stringForKey(QStringLiteral("shared")), QStringLiteral("from a"));
    a->removeObjectForKey(QStringLiteral("shared"));
    ASSERT_TRUE(a->synchronize());
    ASSERT_TRUE(b->synchronize());
    EXPECT_FALSE(b->objectForKey(QStringLiteral("shared")).isValid());
}

TEST_F(UserDefaultsTest, HandEditedAndDamagedEntries)
{
    writeFixture(QStringLiteral("prefs/Defaults.conf"), "[General]\n"
                                                        "Plain=hello there\n"
                                                        "Flag=true\n"
                                                        "Broken=@ByteArray(bplist00 not really)\n");
    LogCapture log;
    auto d = open();
    d->registerDefaults({{QStringLiteral("Broken"), QStringLiteral("default")}});
    EXPECT_EQ(d->stringForKey(QStringLiteral("Plain")), QStringLiteral("hello there"));
    EXPECT_TRUE(d->boolForKey(QStringLiteral("Flag")));
    EXPECT_EQ(d->stringForKey(QStringLiteral("Broken")), QStringLiteral("default"));
    EXPECT_TRUE(log.contains(QStringLiteral("\"Broken\"")));
}

TEST_F(UserDefaultsTest, FileThatCannotBeWrittenIsReported)
{
    // The file's folder is a plain file, so nothing can be written there.
    writeFixture(QStringLiteral("blocker"), "x");
    UserDefaults d(path(QStringLiteral("blocker/Defaults.conf")));
    ASSERT_TRUE(d.setInteger(1, QStringLiteral("x")));
    LogCapture log;
    EXPECT_FALSE(d.synchronize());
    EXPECT_EQ(log.count(), 1);
}

TEST(UserDefaultsStandard, LivesInTheConfigHome)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    UserDefaults& d = UserDefaults::standardUserDefaults();
    EXPECT_EQ(&d, &UserDefaults::standardUserDefaults());
    EXPECT_EQ(QFileInfo(d.filePath()).absoluteFilePath(),
              QDir(config).absoluteFilePath(QStringLiteral("Zaro/Defaults.conf")));
    const QString key = QStringLiteral("UserDefaultsStandardTest");
    ASSERT_TRUE(d.setBool(true, key));
    ASSERT_TRUE(d.synchronize());
    EXPECT_TRUE(QFileInfo::exists(d.filePath()));
    EXPECT_TRUE(UserDefaults(d.filePath()).boolForKey(key));
    d.removeObjectForKey(key);
    EXPECT_TRUE(d.synchronize());
}
