// Settings keys of windows and views, and the typed values they store.

#include "platform/gui/WindowSettings.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Checks how window and view settings are named and stored: key functions join an autosave name
// with a view or state name, and typed setters and getters carry colours, rectangles, sizes and
// string lists through UserDefaults. The fixture opens a settings file of its own; its tests write
// through defaults, then call reopen() and compare what a second instance reads, so a value held
// only in memory would fail. The tests of plain keys and text forms touch no file.
class WindowSettingsTest : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        file = path(QStringLiteral("Defaults.conf"));
        defaults = std::make_unique<UserDefaults>(file);
    }
    // The same file read by a fresh instance, as after a restart.
    std::unique_ptr<UserDefaults> reopen()
    {
        // Pending changes are written out first; without this the new instance could read a file
        // that lacks the latest values.
        defaults->synchronize();
        return std::make_unique<UserDefaults>(file);
    }

    QString file;
    std::unique_ptr<UserDefaults> defaults;
};

TEST(WindowKeys, AreTheAutosaveNameAndTheNameJoinedByAHyphen)
{
    EXPECT_EQ(keyForView(QStringLiteral("ContentsBrowser-Zaro 2-0"), QStringLiteral("UseFlowView")),
              QStringLiteral("ContentsBrowser-Zaro 2-0-UseFlowView"));
    // An empty autosave name keeps its hyphen, so the key starts with one.
    EXPECT_EQ(keyForView(QString(), QStringLiteral("TagsVisible")), QStringLiteral("-TagsVisible"));
    EXPECT_EQ(headerStateKey(QStringLiteral("List")), QStringLiteral("List/HeaderState"));
    EXPECT_EQ(geometryKey(QStringLiteral("W")), QStringLiteral("W/Geometry"));
    EXPECT_EQ(expandedItemsKey(QStringLiteral("W")), QStringLiteral("W/ExpandedItems"));
}

TEST_F(WindowSettingsTest, ViewKeysRoundTripExactlyWithSpacesAndSlashes)
{
    const QStringList keys = {
        keyForView(QStringLiteral("ContentsBrowser-Zaro 2-0"), QStringLiteral("UseFlowView")),
        keyForView(QStringLiteral("ContentsBrowser-My/Docs \\ 2-1"), QStringLiteral("List")),
        keyForView(QStringLiteral("ContentWindow-%2F-0"), QStringLiteral("TagsVisible")),
    };
    // The values 1 to 3 differ by key, so if two keys were folded into one, the earlier would read
    // back the later number.
    for (int i = 0; i < keys.size(); ++i)
        ASSERT_TRUE(defaults->setInteger(i + 1, keys[i]));
    auto again = reopen();
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(again->integerForKey(keys[i]), i + 1) << keys[i].toStdString();
    // No group was made: every key is a key of its own.
    for (const QString& key : keys)
        EXPECT_TRUE(again->allKeys().contains(key)) << key.toStdString();
    EXPECT_FALSE(again->allKeys().contains(QStringLiteral("ContentsBrowser-My")));
}

TEST_F(WindowSettingsTest, TheHeaderBlobNeverOverwritesTheColumnSet)
{
    const QString key = keyForView(QStringLiteral("ContentsBrowser-Zaro 2-0"), QStringLiteral("List"));
    ASSERT_TRUE(setStringArray({QStringLiteral("title"), QStringLiteral("kind")}, key, defaults.get()));
    // The header key is the column key plus /HeaderState, so both can exist side by side. The
    // length 8 covers two control bytes and the six letters of "header".
    ASSERT_TRUE(defaults->setObject(QByteArray("\x01\x02header", 8), headerStateKey(key)));
    auto again = reopen();
    EXPECT_EQ(stringArrayForKey(key, {}, again.get()),
              (QStringList{QStringLiteral("title"), QStringLiteral("kind")}));
    EXPECT_EQ(again->dataForKey(headerStateKey(key)), QByteArray("\x01\x02header", 8));
}

struct RectCase {
    const char* name;
    const char* text;
    bool valid;
    QRectF rect;
};

// GoogleTest finds this function by its argument type and shows the case name in failures instead
// of raw bytes.
void PrintTo(const RectCase& c, std::ostream* os)
{
    *os << c.name;
}

class RectTexts : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectTexts, Parse)
{
    const RectCase& c = GetParam();
    const auto rect = rectFromString(QString::fromUtf8(c.text));
    // A mismatch ends the case here, so the dereference below happens only when a value is
    // present.
    ASSERT_EQ(rect.has_value(), c.valid);
    if (c.valid) {
        EXPECT_EQ(*rect, c.rect);
    }
}

// 2e2 must read as 200, so exponents are accepted, while 1e400 exceeds the range of a double and
// must be rejected. Each inner pair needs exactly two numbers: {3} and {1, 2, 3} both fail.
INSTANTIATE_TEST_SUITE_P(
    WindowSettings, RectTexts,
    ::testing::Values(RectCase{"whole", "{{10, 20}, {300, 400}}", true, QRectF(10, 20, 300, 400)},
                      RectCase{"fractions_and_negative", "{{-1.5, 0.25}, {2e2, 3}}", true,
                               QRectF(-1.5, 0.25, 200, 3)},
                      RectCase{"no_spaces", "{{1,2},{3,4}}", true, QRectF(1, 2, 3, 4)},
                      RectCase{"too_few", "{{1, 2}, {3}}", false, QRectF()},
                      RectCase{"too_many", "{{1, 2, 3}, {3, 4}}", false, QRectF()},
                      RectCase{"words", "{{x, 2}, {3, 4}}", false, QRectF()},
                      RectCase{"empty", "", false, QRectF()},
                      RectCase{"infinite", "{{1e400, 2}, {3, 4}}", false, QRectF()}),
    zarotest::ParamName());

TEST(WindowSettings, RectsAndSizesWriteTheirTextForm)
{
    EXPECT_EQ(stringFromRect(QRectF(10, 20, 300, 400)), QStringLiteral("{{10, 20}, {300, 400}}"));
    EXPECT_EQ(stringFromSize(QSizeF(180, 0.5)), QStringLiteral("{180, 0.5}"));
    EXPECT_EQ(sizeFromString(QStringLiteral("{180, 0.5}")), QSizeF(180, 0.5));
    EXPECT_FALSE(sizeFromString(QStringLiteral("{180}")).has_value());
}

TEST_F(WindowSettingsTest, TypedValuesRoundTripAndBadOnesGiveTheDefault)
{
    ASSERT_TRUE(setColor(QColor(10, 20, 30, 40), QStringLiteral("Colour"), defaults.get()));
    ASSERT_TRUE(setRect(QRectF(1, 2, 3, 4), QStringLiteral("Frame"), defaults.get()));
    ASSERT_TRUE(setSize(QSizeF(748, 520), QStringLiteral("Size"), defaults.get()));
    ASSERT_TRUE(defaults->setObject(QStringLiteral("not a colour"), QStringLiteral("BadColour")));
    ASSERT_TRUE(defaults->setObject(QStringLiteral("{{1, 2}}"), QStringLiteral("BadFrame")));
    // The integer in the middle is dropped on reading and its neighbours keep their order; the
    // list is not refused as a whole.
    ASSERT_TRUE(defaults->setObject(QVariantList{QStringLiteral("a"), 3, QStringLiteral("b")},
                                    QStringLiteral("Mixed")));
    auto again = reopen();
    EXPECT_EQ(colorForKey(QStringLiteral("Colour"), QColor(), again.get()), QColor(10, 20, 30, 40));
    EXPECT_EQ(rectForKey(QStringLiteral("Frame"), QRectF(), again.get()), QRectF(1, 2, 3, 4));
    EXPECT_EQ(sizeForKey(QStringLiteral("Size"), QSizeF(), again.get()), QSizeF(748, 520));
    // Capturing starts after the good values were read, so the messages checked below come from
    // the bad ones.
    zarotest::LogCapture log;
    EXPECT_EQ(colorForKey(QStringLiteral("BadColour"), Qt::green, again.get()), QColor(Qt::green));
    EXPECT_TRUE(log.contains(QStringLiteral("is no colour")));
    // "{{1, 2}}" has one pair where two are needed, so the caller's default comes back.
    EXPECT_EQ(rectForKey(QStringLiteral("BadFrame"), QRectF(0, 0, 9, 9), again.get()),
              QRectF(0, 0, 9, 9));
    EXPECT_TRUE(log.contains(QStringLiteral("is no rectangle")));
    EXPECT_EQ(stringArrayForKey(QStringLiteral("Mixed"), {}, again.get()),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // A stored colour is not a list of strings, so here too the default is given.
    EXPECT_EQ(stringArrayForKey(QStringLiteral("Colour"), {QStringLiteral("d")}, again.get()),
              QStringList{QStringLiteral("d")});
}

} // namespace
