/*
 * Replays keystrokes and option changes on a search field without a database and checks the term,
 * scope and flags it hands to its find function. Typed searches wait on a timer driven by a fake
 * clock, so they start only when a test advances that clock, while Return and option changes
 * search at once. The find function records each search before it answers, with the term itself as
 * the found string or with nothing for a blank term. The tests compare that record with the
 * field's text, placeholder and menu.
 */
#include "Zaro/browser/BrowserSearchField.h"
#include "platform/DelayedPerform.h"
#include "tests/support/FakeClock.h"

#include <QtTest/QTest>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace {

class BrowserSearchFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        field = std::make_unique<BrowserSearchField>(nullptr, &delays);
        field->setFindTerm([this](const BrowserSearchField::Search& search) {
            searches << search;
            return search.term.trimmed().isEmpty() ? std::nullopt
                                                   : std::optional<QStringList>(QStringList{search.term});
        });
        field->show();
        field->activateWindow();
        // Key events and focus need an active window, so the fixture gives up here rather than let
        // every later check fail for that reason.
        ASSERT_TRUE(QTest::qWaitForWindowActive(field.get()));
        field->setFocus();
    }
    void TearDown() override { field.reset(); }

    zarotest::FakeClock clock;
    // Declared after the clock it points to and before the field that uses it, so it never
    // outlives the one or dies before the other.
    platform::DelayedPerform delays{&clock};
    std::unique_ptr<BrowserSearchField> field;
    QList<BrowserSearchField::Search> searches;
};

TEST_F(BrowserSearchFieldTest, TypingDelayShortensWithEveryCharacter)
{
    // The expected delay is 1/(n+1) seconds, but not below 0.04: 1 character gives 1/2, 9 give
    // 1/10, 23 give 1/24 and 24 reach the floor with 1/25. An empty field sits at the floor as
    // well, not at a full second.
    const struct { qsizetype n; double delay; } cases[] = {
        {0, 0.04}, {1, 0.5}, {2, 1.0 / 3}, {3, 0.25}, {9, 0.1}, {23, 0.0416667}, {24, 0.04}, {500, 0.04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_NEAR(BrowserSearchField::typingDelay(c.n), c.delay, 1e-6);
    }
}

TEST_F(BrowserSearchFieldTest, TypingSearchesWithAStarAfterThePause)
{
    QTest::keyClicks(field.get(), "ab");
    EXPECT_TRUE(searches.isEmpty());
    // Two characters wait 1/3 second, so 0.32 is just short of it and the further 0.02 just past
    // it.
    clock.advance(0.32);
    EXPECT_TRUE(searches.isEmpty());
    clock.advance(0.02);
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].term, "ab*");
    EXPECT_FALSE(searches[0].fromField);
    EXPECT_TRUE(field->didSearchPrefix());
    EXPECT_EQ(field->text(), "ab"); // the field keeps what was typed
}

TEST_F(BrowserSearchFieldTest, TermsEndingInSpaceOrPunctuationGetNoStar)
{
    const struct { const char* typed; QString term; } cases[] = {
        {"ab ", "ab "}, {"ab.", "ab."}, {"x9", "x9*"}, {"a-b", "a-b*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The field is emptied before the record, so that a search recorded by the clearing itself
        // does not count for the next case.
        field->clear();
        searches.clear();
        QTest::keyClicks(field.get(), QString::fromUtf8(c.typed));
        // A second outlasts the wait of the first keystroke too, so exactly one search shows that
        // each key replaces the wait of the one before.
        clock.advance(1);
        ASSERT_EQ(searches.size(), 1);
        EXPECT_EQ(searches[0].term, c.term);
    }
}

TEST_F(BrowserSearchFieldTest, ReturnSearchesAtOnceAsTyped)
{
    QTest::keyClicks(field.get(), "ab");
    QTest::keyClick(field.get(), Qt::Key_Return);
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].term, "ab");
    EXPECT_TRUE(searches[0].fromField);
    EXPECT_FALSE(field->isSearchPending()); // the typing search was cancelled
    clock.advance(1);
    EXPECT_EQ(searches.size(), 1);
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(BrowserSearchFieldTest, OptionsChangeThePlaceholderAndSearchAgain)
{
    EXPECT_EQ(field->placeholderText(), "All/Database/Prefix");
    field->setText("ab");
    // Each case builds on the options left by the one before, so their order matters. The star
    // appears only once prefix search has been switched off and on again, because setText alone
    // does not count as typing.
    const struct { int value; QString placeholder; QString term; } cases[] = {
        {BrowserSearchField::kToggleIgnoreUmlauts, "All/Ignore Umlauts/Database/Prefix", "ab"},
        {BrowserSearchField::kPrefixWhileTyping, "All/Ignore Umlauts/Database", "ab"},
        {BrowserSearchField::kPrefixWhileTyping, "All/Ignore Umlauts/Database/Prefix", "ab*"},
        {BrowserSearchField::kToggleFuzzy, "All/Ignore Umlauts/Fuzzy/Database/Prefix", "ab*"},
        {BrowserSearchField::kInSelection, "All/Ignore Umlauts/Fuzzy/In Selection/Prefix", "ab*"},
        {1, "Name/Ignore Umlauts/Fuzzy/In Selection/Prefix", "ab*"},
        {77, "Content/Ignore Umlauts/Fuzzy/In Selection/Prefix", "ab*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        searches.clear();
        field->setSearch(c.value);
        EXPECT_EQ(field->placeholderText(), c.placeholder);
        ASSERT_EQ(searches.size(), 1);
        EXPECT_EQ(searches[0].term, c.term);
    }
    EXPECT_EQ(field->searchWhat(), BrowserSearchField::kSearchContent);
    EXPECT_EQ(searches[0].what, BrowserSearchField::kSearchContent);
    EXPECT_FALSE(searches[0].global);
    // Ignoring umlauts adds 2 and fuzzy adds 4 to the base bit 1, giving 7.
    EXPECT_EQ(searches[0].comparison, 1u | 2u | 4u);

    // After a search from Return an option searches without the star.
    QTest::keyClick(field.get(), Qt::Key_Return);
    searches.clear();
    field->setSearch(BrowserSearchField::kToggleIgnoreUmlauts);
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].term, "ab");
    searches.clear();
    field->setSearch(-5); // a positive tag does nothing
    EXPECT_TRUE(searches.isEmpty());
}

TEST_F(BrowserSearchFieldTest, MenuShowsTheOptionsChecked)
{
    field->setSearchSettings(8, 1 | 4, false, true);
    // Emitted by hand because the menu sets its check marks when it is about to open, and the test
    // never opens it.
    emit field->optionsMenu()->aboutToShow();
    QStringList checked;
    for (QAction* action : field->optionsMenu()->actions())
        if (action->isChecked()) checked << action->text().trimmed();
    EXPECT_EQ(checked, (QStringList{"Comment", "In Selection", "Prefix while typing", "Fuzzy"}));
}

TEST_F(BrowserSearchFieldTest, ClearingTellsTheWindow)
{
    int cleared = 0;
    field->didClearSearchField = [&] { ++cleared; };
    QTest::keyClicks(field.get(), "a");
    QTest::keyClick(field.get(), Qt::Key_Backspace);
    // The clock has not moved, so the callback comes with the keystroke and not after the typing
    // delay.
    EXPECT_EQ(cleared, 1);
    QTest::keyClick(field.get(), Qt::Key_Return); // empty: nothing found
    EXPECT_EQ(cleared, 2);
}

} // namespace
