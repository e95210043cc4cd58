// The settings layer over a store of its own: defaults, clamps, the
// notifications of its setters, the search history, labels, fonts and the
// attributes of new text.

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/gui/WindowSettings.h"

#include <QtTest/QSignalSpy>

#include <functional>

namespace {

// Tests the settings object from both sides: raw values put into the store are read through its
// getters, and values given to its setters are looked up raw in the store. That pins the key names
// as well as the defaults and limits. Each test gets an empty store in its scratch folder, so
// whatever a getter answers before a write is its own default. Tables of cases cover clamping,
// values of the wrong type and font sizes; the remaining tests cover notifications, caching and
// derived text attributes.
class PreferencesTest : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        store = std::make_unique<platform::UserDefaults>(path("Defaults.conf"));
        // The settings are built on a reference to the store, so the store has to exist first and
        // outlive them.
        prefs = std::make_unique<ZaroPreferences>(*store);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the settings go before the store they refer to, and the store
        // before the base class finishes with the scratch folder that holds its file.
        prefs.reset();
        store.reset();
        ScratchDirTest::TearDown();
    }
    // Posts of name on the default centre while f runs.
    int postsDuring(const QString& name, const std::function<void()>& f)
    {
        QObject observer;
        int posts = 0;
        platform::NotificationCenter::defaultCenter().addObserver(
            &observer, name, nullptr, [&](const platform::Notification& n) {
                // These notifications are posted without a sender; a post that names one fails the
                // test.
                EXPECT_EQ(n.object, nullptr);
                ++posts;
            });
        f();
        // Read as soon as f returns, so only posts delivered while f runs are counted. A setter
        // that posted later through the event loop would count as 0.
        return posts;
    }

    std::unique_ptr<platform::UserDefaults> store;
    std::unique_ptr<ZaroPreferences> prefs;
};

TEST_F(PreferencesTest, AnEmptyStoreAnswersTheDefaults)
{
    EXPECT_TRUE(prefs->useTabs());
    EXPECT_TRUE(prefs->sortingIgnoresUmlauts());
    EXPECT_EQ(prefs->browserView(), 5);
    EXPECT_EQ(prefs->startupMode(), 1);
    EXPECT_EQ(prefs->numberOfBackups(), 3);
    EXPECT_EQ(prefs->numberOfArchivedBackups(), 2);
    EXPECT_EQ(prefs->backupMode(), 2);
    // Both kinds of thumbnail share the default of 128, though they are stored under separate
    // keys.
    EXPECT_EQ(prefs->thumbSizeForInfo(true), QSizeF(128, 128));
    EXPECT_EQ(prefs->thumbSizeForInfo(false), QSizeF(128, 128));
    EXPECT_EQ(prefs->whatFiles(), 8388607);
    EXPECT_EQ(prefs->encoding(), -1);
    EXPECT_EQ(prefs->highlightColor(), 3);
    EXPECT_EQ(prefs->imageZoom(), 5);
    EXPECT_EQ(prefs->destinationMode(), 2);
    EXPECT_EQ(prefs->PDFThumbnailViewWidth(), 120);
    EXPECT_EQ(prefs->PDFDisplayMode(), 1);
    EXPECT_TRUE(prefs->PDFThumbnailViewVisible());
    EXPECT_TRUE(prefs->displaysPageBreaks());
    EXPECT_FALSE(prefs->displaysAsBook());
    EXPECT_EQ(prefs->wikiTemplate(), QStringLiteral("Write about %@ here!"));
    EXPECT_DOUBLE_EQ(prefs->fullScreenTextWidth(), 1.0);
    EXPECT_DOUBLE_EQ(prefs->scalePercentForType(3), 100.0);
    EXPECT_TRUE(prefs->searchHistory().isEmpty());
    EXPECT_EQ(prefs->QuickTimeBackgroundColor(), QColor(Qt::black));
    EXPECT_EQ(prefs->plainBackgroundColor(), QColor(Qt::white));
    EXPECT_EQ(prefs->plainScreenForegroundColor(), QColor(0, 255, 0));
    EXPECT_EQ(prefs->richFont().family(), QStringLiteral("Times"));
    EXPECT_EQ(prefs->richFont().pointSizeF(), 12.0);
    EXPECT_EQ(prefs->plainFont().pointSizeF(), 10.0);
    EXPECT_FALSE(prefs->autoclassifyNotes());
    EXPECT_FALSE(prefs->floatingWindows());
}

TEST_F(PreferencesTest, KeysAreTheStoredNames)
{
    // Stored values under the exact keys reach the getters.
    store->setBool(false, "PDThumbnailViewVisible");
    store->setInteger(7, "PDFThumbnailViewWidth");
    store->setBool(true, "HidesGroupsPanelPref");
    store->setInteger(0, "StartupPref");
    // The fraction is cut off, not rounded: 64.9 gives 64. Only the info size changes; the other
    // thumbnail size keeps its default of 128.
    store->setDouble(64.9, "ThumbInfoSize");
    // The type number is part of the key, so type 4 reads ScalePercentPref4 and other types are
    // unaffected.
    store->setDouble(150, "ScalePercentPref4");
    EXPECT_FALSE(prefs->PDFThumbnailViewVisible());
    EXPECT_EQ(prefs->PDFThumbnailViewWidth(), 7);
    EXPECT_TRUE(prefs->hidesGroupsPanel());
    EXPECT_EQ(prefs->startupMode(), 0);
    EXPECT_EQ(prefs->thumbSizeForInfo(true), QSizeF(64, 64));
    EXPECT_EQ(prefs->thumbSizeForInfo(false), QSizeF(128, 128));
    EXPECT_DOUBLE_EQ(prefs->scalePercentForType(4), 150.0);
    // One setter writes two keys, the order and its direction.
    prefs->setSorting(4, true);
    EXPECT_EQ(store->integerForKey("Sorting"), 4);
    EXPECT_TRUE(store->boolForKey("ReverseSorting"));
    // A null template is stored as an empty string. Removing the key instead would bring the
    // default text back.
    prefs->setWikiTemplate(QString());
    EXPECT_EQ(store->objectForKey("WikiTemplate"), QVariant(QStringLiteral("")));
}

// One clamping case: act changes something, then observe reads the result. Both receive the
// settings and the store, so a case can set through the setter and look at the raw value, or store
// a raw value and ask the getter. Expected values are qint64 where a raw integer is read and int
// where a getter answers.
struct ClampCase {
    const char* name;
    std::function<void(ZaroPreferences&, platform::UserDefaults&)> act;
    std::function<QVariant(ZaroPreferences&, platform::UserDefaults&)> observe;
    QVariant expected;
};
// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// type. Failures then show the case's name instead of its bytes.
void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << c.name;
}

// Building on the fixture gives each case an empty store, so no case sees what another one wrote.
class PreferencesClampTest : public PreferencesTest,
                             public ::testing::WithParamInterface<ClampCase> {};

TEST_P(PreferencesClampTest, SnapsAndClamps)
{
    const ClampCase& c = GetParam();
    c.act(*prefs, *store);
    EXPECT_EQ(c.observe(*prefs, *store), c.expected);
}

using P = ZaroPreferences;
using U = platform::UserDefaults;
// Bypasses the getters and their clamping, so a case can tell what a setter really wrote.
QVariant stored(U& u, const char* key)
{
    return u.objectForKey(QString::fromLatin1(key));
}

// Setters and getters limit differently, so both are covered. Setting -1 backups writes 10, as 25
// does, while a stored -3 reads as 0. Archived backups are one fewer than backups but not below 0:
// 10 gives 9, and 1 and 0 give 0. Zoom 3 and 4 fall back to 2. A scale below 101 becomes 100, as
// 100.7 shows, while 101.5 stays. Full screen width is held to 0.1 to 1.0 by the setter alone, so
// a stored 1.7 is read unchanged. Thumbnail sizes lose their fraction and stop at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesClampTest,
    ::testing::Values(
        ClampCase{"backups set 25", [](P& p, U&) { p.setNumberOfBackups(25); },
                  [](P&, U& u) { return stored(u, "NumberOfBackups"); }, qint64(10)},
        ClampCase{"backups set -1", [](P& p, U&) { p.setNumberOfBackups(-1); },
                  [](P&, U& u) { return stored(u, "NumberOfBackups"); }, qint64(10)},
        ClampCase{"backups set 4", [](P& p, U&) { p.setNumberOfBackups(4); },
                  [](P&, U& u) { return stored(u, "NumberOfBackups"); }, qint64(4)},
        ClampCase{"backups stored 12", [](P&, U& u) { u.setInteger(12, "NumberOfBackups"); },
                  [](P& p, U&) { return p.numberOfBackups(); }, 10},
        ClampCase{"backups stored -3", [](P&, U& u) { u.setInteger(-3, "NumberOfBackups"); },
                  [](P& p, U&) { return p.numberOfBackups(); }, 0},
        ClampCase{"archived of 0", [](P& p, U&) { p.setNumberOfBackups(0); },
                  [](P& p, U&) { return p.numberOfArchivedBackups(); }, 0},
        ClampCase{"archived of 1", [](P& p, U&) { p.setNumberOfBackups(1); },
                  [](P& p, U&) { return p.numberOfArchivedBackups(); }, 0},
        ClampCase{"archived of 10", [](P& p, U&) { p.setNumberOfBackups(10); },
                  [](P& p, U&) { return p.numberOfArchivedBackups(); }, 9},
        ClampCase{"text limit unset", [](P&, U&) {}, [](P& p, U&) { return p.indexedTextLimit(); },
                  64},
        ClampCase{"text limit stored 0", [](P&, U& u) { u.setInteger(0, "IndexedTextLimitPref"); },
                  [](P& p, U&) { return p.indexedTextLimit(); }, 1},
        ClampCase{"text limit stored 5000",
                  [](P&, U& u) { u.setInteger(5000, "IndexedTextLimitPref"); },
                  [](P& p, U&) { return p.indexedTextLimit(); }, 1024},
        ClampCase{"destination stored 1", [](P&, U& u) { u.setInteger(1, "DefaultDestination"); },
                  [](P& p, U&) { return p.destinationMode(); }, 2},
        ClampCase{"destination stored 0", [](P&, U& u) { u.setInteger(0, "DefaultDestination"); },
                  [](P& p, U&) { return p.destinationMode(); }, 0},
        ClampCase{"zoom stored 4", [](P&, U& u) { u.setInteger(4, "ZoomPref"); },
                  [](P& p, U&) { return p.imageZoom(); }, 2},
        ClampCase{"zoom set 3", [](P& p, U&) { p.setImageZoom(3); },
                  [](P&, U& u) { return stored(u, "ZoomPref"); }, qint64(2)},
        ClampCase{"zoom set 1", [](P& p, U&) { p.setImageZoom(1); },
                  [](P&, U& u) { return stored(u, "ZoomPref"); }, qint64(1)},
        ClampCase{"scale set 100.7", [](P& p, U&) { p.setScalePercent(100.7, 2); },
                  [](P&, U& u) { return stored(u, "ScalePercentPref2"); }, 100.0},
        ClampCase{"scale set 99", [](P& p, U&) { p.setScalePercent(99, 2); },
                  [](P&, U& u) { return stored(u, "ScalePercentPref2"); }, 100.0},
        ClampCase{"scale set 101.5", [](P& p, U&) { p.setScalePercent(101.5, 2); },
                  [](P& p, U&) { return p.scalePercentForType(2); }, 101.5},
        ClampCase{"scale stored 99.5", [](P&, U& u) { u.setDouble(99.5, "ScalePercentPref7"); },
                  [](P& p, U&) { return p.scalePercentForType(7); }, 100.0},
        ClampCase{"width set 0.05", [](P& p, U&) { p.setFullScreenTextWidth(0.05); },
                  [](P&, U& u) { return stored(u, "FullScreenTextWidth"); }, 0.1},
        ClampCase{"width set 1.7", [](P& p, U&) { p.setFullScreenTextWidth(1.7); },
                  [](P&, U& u) { return stored(u, "FullScreenTextWidth"); }, 1.0},
        ClampCase{"width stored 1.7 unclamped",
                  [](P&, U& u) { u.setDouble(1.7, "FullScreenTextWidth"); },
                  [](P& p, U&) { return p.fullScreenTextWidth(); }, 1.7},
        ClampCase{"thumb stored 99.99", [](P&, U& u) { u.setDouble(99.99, "ThumbSize"); },
                  [](P& p, U&) { return p.thumbSizeForInfo(false); }, QSizeF(99, 99)},
        ClampCase{"thumb stored negative", [](P&, U& u) { u.setDouble(-5, "ThumbSize"); },
                  [](P& p, U&) { return p.thumbSizeForInfo(false); }, QSizeF(0, 0)}),
    zarotest::ParamName());

// One unusable stored value: the key it sits under, the getter that reads it, and the default that
// getter must answer.
struct BadValueCase {
    const char* key;
    QVariant value;
    std::function<QVariant(ZaroPreferences&)> read;
    QVariant expected;
};
// Lists and maps have no string form, so their cases print as the key and a bare underscore.
void PrintTo(const BadValueCase& c, std::ostream* os)
{
    *os << c.key << "_" << c.value.toString().toStdString();
}
class PreferencesBadValueTest : public PreferencesTest,
                                public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(PreferencesBadValueTest, WrongTypesAnswerTheDefault)
{
    const BadValueCase& c = GetParam();
    // Written straight to the store, because the typed setters could not produce such a value.
    store->setObject(c.value, QString::fromLatin1(c.key));
    EXPECT_EQ(c.read(*prefs), c.expected);
}

// The expected values are the ones an empty store gives, such as 5 for BrowserView and 3 for
// NumberOfBackups. Text that is no number must not turn into 0, and an empty list must not read as
// false. Colours fall back both for unreadable text and for a number. A lone string under
// SearchHistory is not taken as a history of one item; the answer is an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesBadValueTest,
    ::testing::Values(
        BadValueCase{"BrowserView", QStringLiteral("wide"), [](P& p) { return p.browserView(); }, 5},
        BadValueCase{"NumberOfBackups", QVariantList{1, 2},
                     [](P& p) { return p.numberOfBackups(); }, 3},
        BadValueCase{"EncodingPref", QVariantMap{{"a", 1}}, [](P& p) { return p.encoding(); }, -1},
        BadValueCase{"ThumbSize", QStringLiteral("big"),
                     [](P& p) { return p.thumbSizeForInfo(false); }, QSizeF(128, 128)},
        BadValueCase{"UseTabs", QVariantList{}, [](P& p) { return p.useTabs(); }, true},
        BadValueCase{"TextBackground", QStringLiteral("no colour"),
                     [](P& p) { return p.plainBackgroundColor(); }, QColor(Qt::white)},
        BadValueCase{"PDFBackground", qint64(12),
                     [](P& p) { return p.PDFBackgroundColor(); }, QColor(128, 128, 128)},
        BadValueCase{"LabelColor-2", QStringLiteral("#zz"),
                     [](P& p) { return p.labelColor(2); }, QColor(0, 255, 0)},
        BadValueCase{"SearchHistory", QStringLiteral("apple"),
                     [](P& p) { return p.searchHistory(); }, QStringList()}),
    zarotest::NumberedParamName());

TEST_F(PreferencesTest, TabsNotifyOnlyOnChange)
{
    QSignalSpy spy(prefs.get(), &ZaroPreferences::tabbedBrowsingDidChange);
    // True is already the default, so nothing changes although the key was never stored. The
    // comparison is with the value in effect, not with what the store holds.
    EXPECT_EQ(postsDuring(kTabbedBrowsingDidChangeNotification, [&] { prefs->setUsesTabs(true); }), 0);
    EXPECT_EQ(spy.count(), 0);
    // A real change is announced twice over, by the notification and by the Qt signal, once each.
    EXPECT_EQ(postsDuring(kTabbedBrowsingDidChangeNotification, [&] { prefs->setUsesTabs(false); }), 1);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(prefs->useTabs());
    EXPECT_EQ(postsDuring(kTabbedBrowsingDidChangeNotification, [&] { prefs->setUsesTabs(false); }), 0);
}

TEST_F(PreferencesTest, GroupsPanelAlwaysNotifies)
{
    EXPECT_EQ(postsDuring(kHidesGroupsPanelDidChangeNotification,
                          [&] { prefs->setHidesGroupsPanel(false); }), 1);
    // Unlike the tabs setting, this one does not compare with the old value: setting true twice in
    // a row posts twice.
    EXPECT_EQ(postsDuring(kHidesGroupsPanelDidChangeNotification, [&] {
                  prefs->setHidesGroupsPanel(true);
                  prefs->setHidesGroupsPanel(true);
              }), 2);
    EXPECT_TRUE(prefs->hidesGroupsPanel());
}

TEST_F(PreferencesTest, DrawingSettingsRedisplayOnlyOnChange)
{
    QSignalSpy display(prefs.get(), &ZaroPreferences::windowsNeedDisplay);
    QSignalSpy wiki(prefs.get(), &ZaroPreferences::wikiSettingsDidChange);
    // Setting a default again must stay silent, since the signal asks windows to redraw.
    prefs->setHighlightLinks(true);        // the default
    prefs->setColorizeInstances(false);    // the default
    EXPECT_EQ(display.count(), 0);
    // These three values differ from the defaults, so each setter adds one signal.
    prefs->setHighlightLinks(false);
    prefs->setColorizeIconsWithLabel(true);
    prefs->setDisplayNumberOfChilds(false);
    EXPECT_EQ(display.count(), 3);
    // The wiki settings report through a signal of their own, again only when the value changes.
    prefs->setDontLinkToGroups(true); // the default
    EXPECT_EQ(wiki.count(), 0);
    prefs->setOnlyMashedWords(true);
    prefs->setAutomaticWikiLinks(true);
    EXPECT_EQ(wiki.count(), 2);
}

TEST_F(PreferencesTest, InitPushesStoredValuesInOrder)
{
    store->setBool(true, "StripesPref");
    store->setBool(true, "DisplayPDFinRTF");
    store->setInteger(1, "HighlightColor");
    // All three handlers append to one list, so comparing it checks the order of the signals as
    // well as their values.
    QStringList order;
    QObject::connect(prefs.get(), &ZaroPreferences::stripesDidChange,
                     [&](bool on) { order << QStringLiteral("stripes %1").arg(on); });
    QObject::connect(prefs.get(), &ZaroPreferences::displayPDFDocumentsDidChange,
                     [&](bool on) { order << QStringLiteral("pdf %1").arg(on); });
    // The stored number 1 arrives as a colour, green, and not as the number itself.
    QObject::connect(prefs.get(), &ZaroPreferences::highlightColorDidChange,
                     [&](const QColor& c) { order << c.name(); });
    // The connections have to be in place before this call, because the signals are sent during
    // it.
    prefs->initPreferences();
    EXPECT_EQ(order, QStringList({"stripes 1", "pdf 1", "#00ff00"}));
}

TEST_F(PreferencesTest, SearchHistory)
{
    prefs->addStringToSearchHistory("pear");
    prefs->addStringToSearchHistory("apple");
    // The newest search comes first.
    EXPECT_EQ(prefs->searchHistory(), QStringList({"apple", "pear"}));
    // Matching ignores case: the old entry is replaced and the new spelling is kept, so "apple"
    // becomes "Apple" at the front.
    prefs->addStringToSearchHistory("Apple");
    EXPECT_EQ(prefs->searchHistory(), QStringList({"Apple", "pear"}));
    // Null, empty and whitespace-only strings are ignored and leave the order alone.
    for (const QString& blank : {QString(), QString(""), QString("  \t\n")})
        prefs->addStringToSearchHistory(blank);
    EXPECT_EQ(prefs->searchHistory(), QStringList({"Apple", "pear"}));

    prefs->clearHistory();
    // Clearing removes the key altogether; it does not store an empty list.
    EXPECT_FALSE(store->objectForKey("SearchHistory").isValid());
    // The history holds 25 entries, so adding 26 drops the oldest, s1, and leaves s26 down to s2.
    for (int i = 1; i <= 26; ++i) prefs->addStringToSearchHistory(QStringLiteral("s%1").arg(i));
    const QStringList history = prefs->searchHistory();
    ASSERT_EQ(history.size(), 25);
    EXPECT_EQ(history.first(), QStringLiteral("s26"));
    EXPECT_EQ(history.last(), QStringLiteral("s2"));
    // A repeat moves to the front without growing the list.
    prefs->addStringToSearchHistory("S10");
    EXPECT_EQ(prefs->searchHistory().size(), 25);
    EXPECT_EQ(prefs->searchHistory().first(), QStringLiteral("S10"));
    // The count is case-sensitive, so 0 shows that the old spelling was replaced and not kept
    // beside S10.
    EXPECT_EQ(prefs->searchHistory().count(QStringLiteral("s10")), 0);
}

TEST_F(PreferencesTest, LabelsDefaultAndOutOfRange)
{
    EXPECT_EQ(prefs->labelDescription(3), QStringLiteral("Label3"));
    EXPECT_EQ(prefs->labelColor(3), QColor(0, 0, 255));
    EXPECT_EQ(prefs->labelColor(1), QColor(255, 0, 0));
    EXPECT_EQ(prefs->labelColor(7), QColor(255, 0, 255));
    // Labels run from 1 to 7. Numbers outside that range get a placeholder name and an invalid
    // colour, which callers have to be ready for.
    for (int outside : {0, 8, -1}) {
        EXPECT_EQ(prefs->labelDescription(outside), QStringLiteral("--"));
        EXPECT_FALSE(prefs->labelColor(outside).isValid());
    }
    const QStringList names = prefs->labels();
    // Seven labels plus the placeholder at index 0, so an index in the list equals the label's
    // number.
    ASSERT_EQ(names.size(), 8);
    EXPECT_EQ(names[0], QStringLiteral("--"));
    EXPECT_EQ(names[7], QStringLiteral("Label7"));
    // Highlight colours are a separate palette: 3 is yellow here but blue as a label, and 7 has no
    // highlight colour although label 7 exists.
    EXPECT_EQ(ZaroPreferences::highlightColorForTag(3), QColor(255, 255, 0));
    EXPECT_FALSE(ZaroPreferences::highlightColorForTag(7).isValid());
}

TEST_F(PreferencesTest, SettingLabelsStoresOnlyWhatDiffers)
{
    QSignalSpy menu(prefs.get(), &ZaroPreferences::labelsDidChange);
    // Giving back exactly what the getters answer must store nothing. Otherwise the defaults would
    // be frozen into the store as if the user had chosen them.
    prefs->setLabel(2, prefs->labelDescription(2), prefs->labelColor(2));
    EXPECT_EQ(menu.count(), 0);
    EXPECT_FALSE(store->objectForKey("LabelDescription-2").isValid());
    EXPECT_FALSE(store->objectForKey("LabelColor-2").isValid());

    const QColor teal(0, 128, 128, 200);
    prefs->setLabel(2, prefs->labelDescription(2), teal);
    EXPECT_EQ(menu.count(), 1);
    EXPECT_FALSE(store->objectForKey("LabelDescription-2").isValid());
    // The alpha comes first in the stored text: 200 is c8 and 128 is 80 in hex, so the colour (0,
    // 128, 128, 200) becomes #c8008080. Without the alpha the colour would not survive the round
    // trip below.
    EXPECT_EQ(store->stringForKey("LabelColor-2"), QStringLiteral("#c8008080"));
    prefs->setLabel(5, "Urgent", prefs->labelColor(5));
    EXPECT_EQ(menu.count(), 2);
    EXPECT_EQ(prefs->labelForDescription("Urgent"), 5);
    // 0 means that no label matches. An empty description matches none, and the comparison is
    // case-sensitive, so "urgent" does not find "Urgent".
    EXPECT_EQ(prefs->labelForDescription(""), 0);
    EXPECT_EQ(prefs->labelForDescription("urgent"), 0);
    prefs->setLabel(9, "Nine", teal); // ignored
    EXPECT_EQ(menu.count(), 2);

    // A second instance reads what was stored, and the colour round-trips.
    ZaroPreferences again(*store);
    // Read through a new instance, since the first one caches its labels and could answer without
    // the store.
    EXPECT_EQ(again.labelColor(2), teal);
    EXPECT_EQ(again.labelForColor(teal), 2);
    EXPECT_EQ(again.labelForColor(QColor(1, 2, 3)), 0);
    // An invalid colour finds no label, even though labels outside the range answer with an
    // invalid colour themselves.
    EXPECT_EQ(again.labelForColor(QColor()), 0);
    EXPECT_EQ(again.labelDescription(5), QStringLiteral("Urgent"));
}

TEST_F(PreferencesTest, LabelsAreCachedOnceRead)
{
    EXPECT_EQ(prefs->labelDescription(4), QStringLiteral("Label4"));
    // Written behind the settings object's back after it has read the label. It keeps answering
    // the cached name, so a change made directly in the store reaches only an instance that has
    // not read that label yet.
    store->setObject(QStringLiteral("Changed elsewhere"), "LabelDescription-4");
    EXPECT_EQ(prefs->labelDescription(4), QStringLiteral("Label4"));
}

// A requested point size and the whole size expected in the store.
struct FontCase {
    double size;
    int stored;
};
void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.size;
}
class ListFontTest : public PreferencesTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(ListFontTest, ColumnAndListFontsTakeWholeSizesFrom8To24)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(GetParam().size);
    // Unlike the text fonts tested further down, the column and list fonts announce a change, once
    // per call.
    EXPECT_EQ(postsDuring(kFontsDidChangeNotification, [&] { prefs->setColumnFont(font); }), 1);
    EXPECT_EQ(store->doubleForKey("ColumnPointSize"), GetParam().stored);
    EXPECT_EQ(store->stringForKey("ColumnFontName"), QStringLiteral("DejaVu Sans"));
    // The getter builds the font from the stored name and size, so it answers the limited size and
    // not the requested one.
    EXPECT_EQ(prefs->columnFont().pointSizeF(), GetParam().stored);
    EXPECT_EQ(postsDuring(kFontsDidChangeNotification, [&] { prefs->setListFont(font); }), 1);
    EXPECT_EQ(prefs->listFont().pointSizeF(), GetParam().stored);
}

// The fraction is cut off and the result held to 8 to 24: 24.9 gives 24, 12.9 gives 12 and 30
// gives 24, while 7.5 and 7 are raised to 8. Size 8 checks the lower limit itself.
INSTANTIATE_TEST_SUITE_P(Sizes, ListFontTest,
                         ::testing::Values(FontCase{30, 24}, FontCase{24.9, 24}, FontCase{7.5, 8},
                                           FontCase{7, 8}, FontCase{8, 8}, FontCase{12.9, 12}),
                         zarotest::NumberedParamName());

TEST_F(PreferencesTest, OtherFontsStoreAsGivenWithoutNotifying)
{
    QFont font(QStringLiteral("DejaVu Serif"));
    // Above the limit of 24 and with a fraction, so either rule of the list fonts would show if it
    // were applied here.
    font.setPointSizeF(30.5);
    // Both setters run inside one count, so the 0 holds for the two together.
    EXPECT_EQ(postsDuring(kFontsDidChangeNotification, [&] {
                  prefs->setRichFont(font);
                  prefs->setPlainFont(font);
              }), 0);
    EXPECT_EQ(prefs->richFont().pointSizeF(), 30.5);
    EXPECT_EQ(prefs->richFont().family(), QStringLiteral("DejaVu Serif"));
    // The size comes from the argument, the family from the setting.
    EXPECT_EQ(prefs->richFontOfSize(9).pointSizeF(), 9.0);
    EXPECT_EQ(prefs->richFontOfSize(9).family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(prefs->plainFont().pointSizeF(), 30.5);
}

TEST_F(PreferencesTest, SheetAttributes)
{
    EXPECT_TRUE(prefs->defaultSheetAttributes(false, 1).tabStops.isEmpty());
    EXPECT_TRUE(prefs->defaultSheetAttributes(false, 0).tabStops.isEmpty());
    const TextAttributes four = prefs->defaultSheetAttributes(false, 4);
    // Tab stops are one fewer than the number passed in and 144 points apart, so 4 gives 144, 288
    // and 432. For 1 and 0 there are none, as checked above.
    EXPECT_EQ(four.tabStops, QList<qreal>({144, 288, 432}));
    EXPECT_FALSE(four.font.bold());
    // The first argument selects bold text; the same call with false gives a regular font.
    EXPECT_TRUE(prefs->defaultSheetAttributes(true, 2).font.bold());
    // In document units (96 per inch) on the paragraph.
    const QList<QTextOption::Tab> tabs = four.blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 3);
    // Points are 72 to the inch and document units 96, so the first stop becomes 144 * 96 / 72 =
    // 192.
    EXPECT_DOUBLE_EQ(tabs[0].position, 192.0);
}

TEST_F(PreferencesTest, RichTabStopsFollowTheUnitsOfTheFirstCall)
{
    // The unit has to be stored before the first call, because that call settles the tab stops for
    // this instance.
    store->setObject(QStringLiteral("Centimeters"), "AppleMeasurementUnits");
    const TextAttributes rich = prefs->defaultTextAttributes(true);
    ASSERT_EQ(rich.tabStops.size(), 12);
    // One centimetre is 72 / 2.54 = 28.3465 points, so the twelve stops lie one centimetre apart
    // and the last is near 340.16.
    EXPECT_NEAR(rich.tabStops[0], 28.3465, 1e-3);
    EXPECT_NEAR(rich.tabStops[11], 12 * 28.3465, 1e-2);
    store->setObject(QStringLiteral("Inches"), "AppleMeasurementUnits");
    // The unit now says inches, yet the stops stay in centimetres; only the new instance below
    // picks up the change.
    EXPECT_NEAR(prefs->defaultTextAttributes(true).tabStops[0], 28.3465, 1e-3);

    ZaroPreferences inches(*store);
    // Index 1 is the second stop, so here it is the second one, not the first, that falls on a
    // full inch of 72 points.
    EXPECT_EQ(inches.defaultTextAttributes(true).tabStops[1], 72.0);

    const TextAttributes plain = prefs->defaultTextAttributes(false);
    EXPECT_TRUE(plain.defaultParagraph);
    EXPECT_EQ(plain.foregroundColor, QColor(Qt::black));
    // Plain text gets no tab stops on its paragraph, unlike rich text from the same settings
    // object.
    EXPECT_TRUE(plain.blockFormat().tabPositions().isEmpty());
}

// Uses only static members of the panel, so it needs neither the fixture nor a store.
TEST(PreferencesPanelTest, PaneOrder)
{
    const QStringList ids = PreferencesPanel::orderedIdentifiers();
    ASSERT_EQ(ids.size(), 9);
    // Only positions 0, 3, 7 and 8 are pinned by name. A reordering among the other five would
    // pass here as long as the total stays at nine.
    EXPECT_TRUE(ids[0].endsWith(".general.prefPane"));
    EXPECT_TRUE(ids[3].endsWith(".zaro2.prefpane.TakeNote"));
    EXPECT_TRUE(ids[7].endsWith(".backup.prefPane"));
    EXPECT_TRUE(ids[8].endsWith(".update.prefPane"));
    for (const QString& id : ids) EXPECT_TRUE(id.startsWith(PreferencesPanel::kVendorPrefix + "."));
    EXPECT_FALSE(PreferencesPanel::useUnknownIdentifiers());
    EXPECT_EQ(PreferencesPanel::fixedFrameWidth(), 620);
}

} // namespace
