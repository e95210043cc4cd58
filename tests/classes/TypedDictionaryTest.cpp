/*
 * Checks typed access to a QVariantMap: getters that convert a stored value or fall back to a
 * default, and setters that fix the stored type or refuse the write. Most tests build a small map,
 * often through one(), and read it back with a default that differs from the right answer, so a
 * wrong fallback shows up. Three rules recur: absent is not the same as unreadable, a null string
 * is not the same as an empty one, and the default locale picks among localized strings. Tests
 * that count log lines do so through a LogCapture, and those that depend on the language hold a
 * LocaleScope.
 */
#include "Classes/text/TypedDictionary.h"

#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

const QString kKey = QStringLiteral("value");

// An invalid QVariant still makes an entry here, so one(QVariant()) has the key but no usable
// value, which is a different case from an empty map.
QVariantMap one(const QVariant& value)
{
    return QVariantMap{{kKey, value}};
}

// Sets the default locale for the life of the object.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    // Default construction copies the default locale in force at that moment. Members are
    // initialised before the constructor body runs, so this holds the earlier locale and not the
    // one passed in.
    QLocale m_saved;
};

} // namespace

// --- Getters ----------------------------------------------------------------

TEST(TypedDictionary, AbsentKeysGiveTheDefaults)
{
    // The map holds an unrelated entry, so the defaults below come from the missing key and not
    // from an empty map.
    const QVariantMap map{{QStringLiteral("other"), 5}};
    const QString absent = QStringLiteral("missing");
    EXPECT_FALSE(varno::objectForKey(map, absent).isValid());
    EXPECT_EQ(varno::objectForKey(map, absent, QVariant(3)), QVariant(3));
    // Tested with isNull() because an empty string would also compare equal to QString(); callers
    // can tell "no string" from "empty string".
    EXPECT_TRUE(varno::stringForKey(map, absent).isNull());
    EXPECT_EQ(varno::stringForKey(map, absent, QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(varno::integerForKey(map, absent), 0);
    EXPECT_EQ(varno::integerForKey(map, absent, -4), -4);
    EXPECT_EQ(varno::unsignedIntForKey(map, absent, 7u), 7u);
    EXPECT_EQ(varno::unsignedLongForKey(map, absent, 8u), 8u);
    // The default needs more than 32 bits: 1LL << 40 passed through an int would come back as 0.
    EXPECT_EQ(varno::longLongForKey(map, absent, 1LL << 40), 1LL << 40);
    EXPECT_EQ(varno::floatForKey(map, absent, 1.5f), 1.5f);
    EXPECT_EQ(varno::boolForKey(map, absent), false);
    EXPECT_EQ(varno::boolForKey(map, absent, true), true);
    // A null key is never present, even beside an empty one.
    const QVariantMap withEmptyKey{{QString::fromLatin1(""), 9}};
    // QString() and an empty string compare equal, so a plain map lookup with the null key would
    // find the 9. The default 1 shows that a null key is turned away before that.
    EXPECT_EQ(varno::integerForKey(withEmptyKey, QString(), 1), 1);
    EXPECT_EQ(varno::integerForKey(withEmptyKey, QString::fromLatin1(""), 1), 9);
    // A stored invalid value counts as absent.
    EXPECT_EQ(varno::integerForKey(one(QVariant()), kKey, 11), 11);
}

// Each call passes the default opposite to the stored value. A stored false must win over a
// default of true, so the getter cannot treat false as "nothing there".
TEST(TypedDictionary, BoolDefaultIsOnlyForAbsentKeys)
{
    EXPECT_FALSE(varno::boolForKey(one(false), kKey, true));
    EXPECT_TRUE(varno::boolForKey(QVariantMap(), kKey, true));
    EXPECT_TRUE(varno::boolForKey(one(true), kKey, false));
}

// Runs every numeric getter over one table of stored values. Integers too wide for the 32-bit
// getters keep their low bits, doubles lose their fraction toward zero, and strings are read from
// their leading number. The saturation check after the loop matters because 99999999999 cut to 32
// bits would be 1215752191, not the expected 2147483647.
TEST(TypedDictionary, NumericGettersConvertWhatTheyCanRead)
{
    struct Case {
        const char* what;
        QVariant value;
        qint32 integer;
        // Also the expected result of unsignedLongForKey, which is held to the same 32-bit value.
        quint32 unsignedInt;
        qint64 longLong;
        double real; // also the float getter, rounded to float
        // Not always "real is not zero": the string "0.5" reads as false, while the stored float
        // 0.25 reads as true.
        bool boolean;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The low 32 bits of this number are exactly 5, so the int getters must give 5 while the long
    // long getter keeps the whole value.
    const qint64 big = (1LL << 40) + 5;
    // Two rows need working out. The double 1e30 first saturates to the largest qint64, whose low
    // 32 bits are all ones, hence -1 and 0xFFFFFFFF in the narrow columns. The unsigned 4000000000
    // wraps to 4000000000 - 4294967296 = -294967296 as a qint32.
    const Case cases[] = {
        {"true", QVariant(true), 1, 1u, 1, 1.0, true},
        {"false", QVariant(false), 0, 0u, 0, 0.0, false},
        {"int", QVariant(12), 12, 12u, 12, 12.0, true},
        {"negative int", QVariant(-3), -3, 0xFFFFFFFDu, -3, -3.0, true},
        {"string 12", QVariant(QStringLiteral("12")), 12, 12u, 12, 12.0, true},
        {"string -3x", QVariant(QStringLiteral(" -3x")), -3, 0xFFFFFFFDu, -3, -3.0, true},
        {"string 2.5", QVariant(QStringLiteral("2.5")), 2, 2u, 2, 2.5, true},
        {"string 0.5", QVariant(QStringLiteral("0.5")), 0, 0u, 0, 0.5, false},
        {"long long", QVariant(qlonglong(big)), 5, 5u, big, double(big), true},
        {"unsigned", QVariant(4000000000u), qint32(4000000000u), 4000000000u, 4000000000LL,
         4000000000.0, true},
        {"max unsigned long long", QVariant(std::numeric_limits<qulonglong>::max()), -1,
         0xFFFFFFFFu, -1, 18446744073709551615.0, true},
        {"double 3.9", QVariant(3.9), 3, 3u, 3, 3.9, true},
        {"double -3.9", QVariant(-3.9), -3, 0xFFFFFFFDu, -3, -3.9, true},
        {"double 1e30", QVariant(1e30), -1, 0xFFFFFFFFu, std::numeric_limits<qint64>::max(), 1e30,
         true},
        {"float", QVariant(0.25f), 0, 0u, 0, 0.25, true},
    };
    for (const Case& c : cases) {
        const QVariantMap map = one(c.value);
        // No row expects 99, so a getter that wrongly fell back to its default fails here.
        EXPECT_EQ(varno::integerForKey(map, kKey, 99), c.integer) << c.what;
        EXPECT_EQ(varno::unsignedIntForKey(map, kKey, 99u), c.unsignedInt) << c.what;
        EXPECT_EQ(varno::unsignedLongForKey(map, kKey, 99u), c.unsignedInt) << c.what;
        EXPECT_EQ(varno::longLongForKey(map, kKey, 99), c.longLong) << c.what;
        EXPECT_EQ(varno::doubleForKey(map, kKey, 99.0f), c.real) << c.what;
        EXPECT_EQ(varno::floatForKey(map, kKey, 99.0f), float(c.real)) << c.what;
        // The default is the opposite of the expected answer, so only a real reading of the value
        // can pass.
        EXPECT_EQ(varno::boolForKey(map, kKey, !c.boolean), c.boolean) << c.what;
    }
    // A string saturates as an int, not as a cut long long.
    EXPECT_EQ(varno::integerForKey(one(QStringLiteral("99999999999")), kKey),
              std::numeric_limits<qint32>::max());
    // NaN counts as a readable number: the integer getter turns it into 0 and does not return the
    // default 5. The next check uses std::isnan because NaN never compares equal, not even to
    // itself.
    EXPECT_EQ(varno::integerForKey(one(nan), kKey, 5), 0);
    EXPECT_TRUE(std::isnan(varno::doubleForKey(one(nan), kKey)));
}

// A string that is present always decides the answer, even one that means nothing: "abc" gives
// false although the default passed is true. This differs from the numeric getters, which return
// the default for text they cannot read. "yes please" shows that starting with a true word is not
// enough.
TEST(TypedDictionary, StringsForBooleansUseTheOneRule)
{
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {{"YES", true}, {"on", true},   {"-3", true},
                          {"no", false}, {"abc", false}, {"yes please", false}};
    for (const Case& c : cases)
        EXPECT_EQ(varno::boolForKey(one(QString::fromLatin1(c.text)), kKey, !c.expected),
                  c.expected)
            << c.text;
}

TEST(TypedDictionary, UnreadableValuesGiveTheDefaultAndLogOnce)
{
    struct Case {
        const char* key;
        QVariant value;
    };
    // The byte array holds the digits "12" and is still refused, so the stored type decides and
    // not the content. The empty string is present but has no number in it, so it takes the
    // default like "twelve".
    const Case cases[] = {
        {"list", QVariantList{1, 2}},       {"map", QVariantMap{{QStringLiteral("a"), 1}}},
        {"data", QByteArray("12")},         {"date", QDateTime::fromSecsSinceEpoch(0, Qt::UTC)},
        {"word", QStringLiteral("twelve")}, {"empty", QString::fromLatin1("")},
    };
    for (const Case& c : cases) {
        // Each case needs a key of its own. A repeated mistake under one key is not logged again,
        // so a shared key could let the first case silence the later ones.
        const QString key = QStringLiteral("unreadable-") + QLatin1String(c.key);
        const QVariantMap map{{key, c.value}};
        zarotest::LogCapture log;
        EXPECT_EQ(varno::integerForKey(map, key, 7), 7) << c.key;
        EXPECT_EQ(varno::unsignedIntForKey(map, key, 8u), 8u) << c.key;
        EXPECT_EQ(varno::longLongForKey(map, key, 9), 9) << c.key;
        EXPECT_EQ(varno::floatForKey(map, key, 1.5f), 1.5f) << c.key;
        EXPECT_EQ(varno::doubleForKey(map, key, 2.5f), 2.5) << c.key;
        // The search includes the quotation marks, so the message must name the whole key in
        // quotes. The line count is taken only after all five getters have run, which leaves open
        // how many of them log; the repeat must merely add nothing.
        EXPECT_TRUE(log.contains(QStringLiteral("\"") + key + QStringLiteral("\""))) << c.key;
        // The same mistake again is not logged again.
        const int lines = log.count();
        EXPECT_EQ(varno::integerForKey(map, key, 7), 7) << c.key;
        EXPECT_EQ(log.count(), lines) << c.key;
    }
    // Lists, maps, data and dates have no boolean reading.
    for (const Case& c : cases) {
        // Strings are skipped because the boolean getter answers them by its own rule: "twelve"
        // would give false whatever the default.
        if (c.value.typeId() == QMetaType::QString) continue;
        const QVariantMap map{{kKey, c.value}};
        // Both defaults are tried, since with one alone a getter returning a fixed answer would
        // pass.
        EXPECT_TRUE(varno::boolForKey(map, kKey, true)) << c.key;
        EXPECT_FALSE(varno::boolForKey(map, kKey, false)) << c.key;
    }
}

TEST(TypedDictionary, StringForKeyAnswersOnlyStrings)
{
    EXPECT_EQ(varno::stringForKey(one(QStringLiteral("abc")), kKey), QStringLiteral("abc"));
    // A number stored where a string belongs (an old or hand-edited file)
    // gives the default, not its text.
    zarotest::LogCapture log;
    // Uses its own key instead of kKey, because the count below relies on this being the first bad
    // read under that name.
    const QVariantMap number{{QStringLiteral("title"), 5}};
    EXPECT_TRUE(varno::stringForKey(number, QStringLiteral("title")).isNull());
    EXPECT_EQ(varno::stringForKey(number, QStringLiteral("title"), QStringLiteral("d")),
              QStringLiteral("d"));
    // Two refused reads of the same key leave one line. The list read below comes after this
    // count, so whatever it logs cannot disturb it.
    EXPECT_EQ(log.count(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("\"title\"")));
    EXPECT_TRUE(varno::stringForKey(one(QVariantList{QStringLiteral("a")}), kKey).isNull());
    // Objects come back whatever they are.
    EXPECT_EQ(varno::objectForKey(number, QStringLiteral("title")), QVariant(5));
}

TEST(TypedDictionary, DoubleDefaultIsASingleFloat)
{
    // The default travels as a float and is widened on return, giving about 0.1000000015 and not
    // 0.1. The two checks below pin that difference down.
    const double got = varno::doubleForKey(QVariantMap(), kKey, 0.1f);
    EXPECT_EQ(got, double(0.1f));
    EXPECT_NE(got, 0.1);
    // A stored double keeps its full precision.
    EXPECT_EQ(varno::doubleForKey(one(0.1), kKey, 0.0f), 0.1);
}

// Codes are stored under the decimal text of their value as a signed 32-bit int, not under their
// four characters. So 0x54455854 is found under "1413830740", an entry named "TEXT" is not found,
// and 0xFFFFFFFF becomes "-1".
TEST(TypedDictionary, ObjectsUnderCodes)
{
    const quint32 text = 0x54455854; // 'TEXT'
    QVariantMap map;
    map.insert(varno::codeKey(text), QStringLiteral("by code"));
    EXPECT_EQ(varno::objectForCode(map, text), QVariant(QStringLiteral("by code")));
    EXPECT_FALSE(varno::objectForCode(map, 0x50494354).isValid()); // 'PICT'

    QVariantMap byText;
    byText.insert(QStringLiteral("TEXT"), 1);
    EXPECT_FALSE(varno::objectForCode(byText, text).isValid());
    EXPECT_EQ(varno::objectForCode(byText, text, QVariant(2)), QVariant(2));

    // The code is read as a signed int.
    EXPECT_EQ(varno::codeKey(text), QStringLiteral("1413830740"));
    EXPECT_EQ(varno::codeKey(0xFFFFFFFFu), QStringLiteral("-1"));
    EXPECT_EQ(varno::codeKey(0), QStringLiteral("0"));
}

TEST(TypedDictionary, LocalizedStrings)
{
    // Must be a named object: an unnamed temporary would restore the old locale at the end of this
    // statement, before any lookup.
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    const QString key = QStringLiteral("name");
    const QString fallback = QStringLiteral("default");
    struct Case {
        const char* what;
        QVariant value;
        const char* expected; // nullptr: the default
    };
    // For a map, an entry for the current language is taken first, whether keyed by English name,
    // code or tag, then the "English" entry, then the default. Entries that are not strings are
    // passed over: with 5 under "German" and 6 under "de" the answer is still "Hello". A plain
    // string is returned as it is, whatever the locale.
    const Case cases[] = {
        {"a plain string", QStringLiteral("plain"), "plain"},
        {"a number", 5, nullptr},
        {"a list", QVariantList{QStringLiteral("x")}, nullptr},
        {"the English name",
         QVariantMap{{QStringLiteral("German"), QStringLiteral("Hallo")},
                     {QStringLiteral("English"), QStringLiteral("Hello")}},
         "Hallo"},
        {"the language code", QVariantMap{{QStringLiteral("de"), QStringLiteral("Hallo")}},
         "Hallo"},
        {"the tag", QVariantMap{{QStringLiteral("de_DE"), QStringLiteral("Hallo")}}, "Hallo"},
        {"a number for the preferred one",
         QVariantMap{{QStringLiteral("German"), 5},
                     {QStringLiteral("de"), 6},
                     {QStringLiteral("English"), QStringLiteral("Hello")}},
         "Hello"},
        {"only other languages", QVariantMap{{QStringLiteral("French"), QStringLiteral("Bonjour")}},
         nullptr},
        {"a number for English", QVariantMap{{QStringLiteral("English"), 1}}, nullptr},
        {"an empty map", QVariantMap(), nullptr},
    };
    for (const Case& c : cases) {
        const QVariantMap map{{key, c.value}};
        const QString expected = c.expected ? QString::fromLatin1(c.expected) : fallback;
        EXPECT_EQ(varno::localizedStringForKey(map, key, fallback), expected) << c.what;
    }
    EXPECT_EQ(varno::localizedStringForKey(QVariantMap(), key, fallback), fallback);
    EXPECT_TRUE(varno::localizedStringForKey(QVariantMap(), key).isNull());
}

// Reads one map under two locales, so the language is looked up on each call and not remembered.
// Each scope sits in its own block so that the first locale is restored before the second is set.
// Japanese has no entry and gets the English one.
TEST(TypedDictionary, LocalizedStringsFollowTheLanguage)
{
    const QVariantMap map{
        {QStringLiteral("t"), QVariantMap{{QStringLiteral("French"), QStringLiteral("Bonjour")},
                                          {QStringLiteral("English"), QStringLiteral("Hello")}}}};
    {
        const LocaleScope french(QLocale(QLocale::French, QLocale::France));
        EXPECT_EQ(varno::localizedStringForKey(map, QStringLiteral("t")),
                  QStringLiteral("Bonjour"));
    }
    {
        const LocaleScope japanese(QLocale(QLocale::Japanese, QLocale::Japan));
        EXPECT_EQ(varno::localizedStringForKey(map, QStringLiteral("t")), QStringLiteral("Hello"));
    }
}

TEST(TypedDictionary, DictionaryRepresentationIsTheDictionaryItself)
{
    const QVariantMap map{{kKey, 1}};
    // Compares addresses, not contents: the function returns a reference to its argument, so the
    // result is valid only as long as that map is.
    EXPECT_EQ(&varno::dictionaryRepresentation(map), &map);
}

// --- Setters ----------------------------------------------------------------

TEST(TypedDictionary, SettersStoreTypedNumbersAndBooleans)
{
    // Setters take the value before the key, while getters take the key before the default. For
    // string values a swap would still compile, so the order needs care.
    QVariantMap map;
    varno::setInteger(map, -5, QStringLiteral("i"));
    // Above the largest int, 2147483647, so this value survives only if it is stored as unsigned.
    varno::setUnsignedInt(map, 4000000000u, QStringLiteral("u"));
    varno::setUnsignedLong(map, 7u, QStringLiteral("ul"));
    varno::setLongLong(map, 1LL << 40, QStringLiteral("ll"));
    varno::setFloat(map, 0.1f, QStringLiteral("f"));
    varno::setDouble(map, 0.1, QStringLiteral("d"));
    varno::setBool(map, true, QStringLiteral("b"));
    varno::setString(map, QStringLiteral("text"), QStringLiteral("s"));

    // Checks the stored type as well as the value, since a getter converts and would hide a number
    // kept in the wrong type.
    EXPECT_EQ(map.value(QStringLiteral("i")).typeId(), QMetaType::Int);
    EXPECT_EQ(map.value(QStringLiteral("u")).typeId(), QMetaType::UInt);
    EXPECT_EQ(map.value(QStringLiteral("ll")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value(QStringLiteral("f")).typeId(), QMetaType::Float);
    EXPECT_EQ(map.value(QStringLiteral("d")).typeId(), QMetaType::Double);
    EXPECT_EQ(map.value(QStringLiteral("b")).typeId(), QMetaType::Bool);

    EXPECT_EQ(varno::integerForKey(map, QStringLiteral("i")), -5);
    EXPECT_EQ(varno::unsignedIntForKey(map, QStringLiteral("u")), 4000000000u);
    EXPECT_EQ(varno::unsignedLongForKey(map, QStringLiteral("ul")), 7u);
    EXPECT_EQ(varno::longLongForKey(map, QStringLiteral("ll")), 1LL << 40);
    EXPECT_EQ(varno::floatForKey(map, QStringLiteral("f")), 0.1f);
    EXPECT_EQ(varno::doubleForKey(map, QStringLiteral("d")), 0.1);
    EXPECT_TRUE(varno::boolForKey(map, QStringLiteral("b")));
    EXPECT_EQ(varno::stringForKey(map, QStringLiteral("s")), QStringLiteral("text"));

    // Booleans stored by two callers compare equal.
    QVariantMap a;
    QVariantMap b;
    varno::setBool(a, true, QStringLiteral("flag"));
    // The int 1 must be stored as a real boolean. Kept as a number, it would make the two maps
    // differ.
    varno::setBool(b, 1, QStringLiteral("flag"));
    EXPECT_EQ(a, b);
    varno::setBool(b, false, QStringLiteral("flag"));
    EXPECT_NE(a, b);
}

TEST(TypedDictionary, BooleansSurviveAPropertyList)
{
    QVariantMap map;
    varno::setBool(map, false, QStringLiteral("off"));
    varno::setBool(map, true, QStringLiteral("on"));
    // The counterpart to the booleans: a plain 1 must not come back as a boolean, so the two kinds
    // have to stay distinct in both formats.
    varno::setInteger(map, 1, QStringLiteral("one"));
    for (const auto format :
         {platform::PropertyList::Format::Xml, platform::PropertyList::Format::Binary}) {
        const QVariantMap back =
            platform::PropertyList::read(platform::PropertyList::write(map, format)).toMap();
        EXPECT_EQ(back.value(QStringLiteral("off")).typeId(), QMetaType::Bool);
        EXPECT_EQ(back.value(QStringLiteral("on")).typeId(), QMetaType::Bool);
        EXPECT_NE(back.value(QStringLiteral("one")).typeId(), QMetaType::Bool);
        EXPECT_FALSE(varno::boolForKey(back, QStringLiteral("off"), true));
        EXPECT_TRUE(varno::boolForKey(back, QStringLiteral("on"), false));
        EXPECT_EQ(varno::integerForKey(back, QStringLiteral("one")), 1);
    }
}

TEST(TypedDictionary, SetOrRemove)
{
    struct Case {
        const char* what;
        QString string;
        bool stored;
    };
    const Case cases[] = {
        {"text", QStringLiteral("x"), true},
        {"empty", QString::fromLatin1(""), false},
        {"null", QString(), false},
    };
    for (const Case& c : cases) {
        // Starts each case with an old value, so that removing the key can be told from merely not
        // writing it.
        QVariantMap map{{kKey, QStringLiteral("old")}};
        varno::setOrRemoveString(map, c.string, kKey);
        EXPECT_EQ(map.contains(kKey), c.stored) << c.what;
        if (c.stored) {
            EXPECT_EQ(map.value(kKey).toString(), c.string) << c.what;
        }
    }

    QVariantMap map{{kKey, 1}};
    // The object form removes the key only for an invalid variant; the string form above also
    // removes it for an empty string.
    varno::setOrRemoveObject(map, QVariant(QVariantList{1}), kKey);
    EXPECT_EQ(map.value(kKey), QVariant(QVariantList{1}));
    varno::setOrRemoveObject(map, QVariant(), kKey);
    EXPECT_FALSE(map.contains(kKey));
    // An empty string is an object, kept by the object form.
    varno::setOrRemoveObject(map, QVariant(QString::fromLatin1("")), kKey);
    EXPECT_TRUE(map.contains(kKey));
}

TEST(TypedDictionary, SettersRefuseMissingKeysAndStrings)
{
    QVariantMap map{{kKey, QStringLiteral("old")}};
    zarotest::LogCapture log;
    // Unlike setOrRemoveString, setString does not take a null string as a request to remove: the
    // old value stays and the refusal is logged.
    varno::setString(map, QString(), kKey);
    EXPECT_EQ(map.value(kKey), QVariant(QStringLiteral("old")));
    EXPECT_EQ(log.count(), 1);

    // Clearing here makes the later count of 3 cover just the three calls with a null key, each of
    // which logs and leaves the map alone.
    log.clear();
    varno::setInteger(map, 3, QString());
    varno::setBool(map, true, QString());
    varno::setOrRemoveString(map, QString(), QString());
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(log.count(), 3);

    // An empty string is still a string.
    varno::setString(map, QString::fromLatin1(""), kKey);
    EXPECT_EQ(map.value(kKey), QVariant(QString::fromLatin1("")));
}
