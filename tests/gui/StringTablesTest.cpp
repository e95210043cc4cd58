// String tables: the key is its own fallback, and tables are separate.

#include "platform/gui/StringTables.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Checks the lookup of interface texts by table and key, with German tables loaded and with none.
// Loaded tables are state that every later lookup sees, so the fixture loads German before each of
// its tests and afterwards loads English from no directory, which the tests without translations
// rely on. The parameterized rows compare single lookups, and the last test sends a window and a
// menu through the same tables.
class StringTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so missing German files show
        // up here and not as a row of wrong texts.
        ASSERT_TRUE(loadStringTables(QLocale(QLocale::German, QLocale::Germany),
                                     {QStringLiteral(GUI_TEST_QM_DIR)}));
    }
    void TearDown() override { loadStringTables(QLocale(QLocale::English), {}); }
};

struct LookupCase {
    const char* name;
    // Null stands for the default table.
    const char* table;
    const char* key;
    const char* expected;
};

// Lets a failing row be reported by its name; googletest finds this overload by the argument's
// type.
void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.name;
}

class StringTableLookup : public StringTablesTest,
                          public ::testing::WithParamInterface<LookupCase> {};

TEST_P(StringTableLookup, FindsTheTablesOwnTextOrTheKey)
{
    const LookupCase& c = GetParam();
    EXPECT_EQ(localizedStringInTable(c.table, QString::fromUtf8(c.key)),
              QString::fromUtf8(c.expected));
}

// "Close" is "Schließen" in one table, "Zumachen" in another and itself in a third, so a lookup
// that strayed into the wrong table would fail a row.
INSTANTIATE_TEST_SUITE_P(
    StringTables, StringTableLookup,
    ::testing::Values(
        LookupCase{"MainMenu", kMainMenuTable, "Close", "Schließen"},
        LookupCase{"Windows", kWindowsTable, "Close", "Zumachen"},
        LookupCase{"Search_lacks_it", kSearchTable, "Close", "Close"},
        LookupCase{"default_table_lacks_it", nullptr, "Close", "Close"},
        LookupCase{"Toolbar", kToolbarTable, "New Group", "Neue Gruppe"},
        LookupCase{"Tooltips_lacks_it", kTooltipsTable, "New Group", "New Group"},
        LookupCase{"Metadata_lacks_it", kMetadataTable, "New Group", "New Group"},
        LookupCase{"line_break_translated", kWindowsTable, "Multiple\nSelection",
                   "Mehrfach-\nauswahl"},
        LookupCase{"untranslated_keeps_line_break", kWindowsTable, "No\nSelection",
                   "No\nSelection"},
        LookupCase{"non_ASCII_key", kWindowsTable, "Größe", "Größe"}),
    zarotest::ParamName());

TEST(StringTablesWithoutTranslations, AnUntranslatedKeyIsItself)
{
    const QString key = QStringLiteral("No\nSelection");
    const QString text = localizedStringInTable(kWindowsTable, key);
    EXPECT_EQ(text, key);
    // "No" takes positions 0 and 1, so the line break must still stand at 2.
    EXPECT_EQ(text.indexOf(QLatin1Char('\n')), 2);
    EXPECT_TRUE(localizedStringInTable(kWindowsTable, QString()).isEmpty());
}

TEST(StringTablesWithoutTranslations, AMissingLanguageIsReportedForOthersThanEnglish)
{
    zarotest::LogCapture log;
    EXPECT_FALSE(loadStringTables(QLocale(QLocale::French), {QStringLiteral("/nonexistent")}));
    EXPECT_TRUE(log.contains(QStringLiteral("no translations for fr")));
    // Empties the capture so that the count below belongs to the English call. That call also
    // returns false but logs nothing, since the keys already are the English texts.
    log.clear();
    EXPECT_FALSE(loadStringTables(QLocale(QLocale::English), {QStringLiteral("/nonexistent")}));
    EXPECT_EQ(log.count(), 0);
}

TEST_F(StringTablesTest, AWidgetTreeIsTranslatedFromItsTableAndAgainFromTheEnglish)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Details"));
    auto* layout = new QVBoxLayout(&window);
    // Created without a parent; adding the widgets to the layout of the window makes the window
    // their owner.
    auto* label = new QLabel(QStringLiteral("Name:"));
    auto* button = new QPushButton(QStringLiteral("Close"));
    auto* untranslated = new QLabel(QStringLiteral("Kind"));
    layout->addWidget(label);
    layout->addWidget(button);
    layout->addWidget(untranslated);
    QMenu menu(QStringLiteral("File"));
    QAction* close = menu.addAction(QStringLiteral("Close"));

    // Given the window alone, the call must reach its title and the widgets inside it.
    localizeWidget(&window, kWindowsTable);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Einzelheiten"));
    EXPECT_EQ(label->text(), QStringLiteral("Name (de):"));
    EXPECT_EQ(button->text(), QStringLiteral("Zumachen"));
    EXPECT_EQ(untranslated->text(), QStringLiteral("Kind"));

    // Another table starts from the English text, not from the German.
    localizeWidget(&window, kMainMenuTable);
    // "Schließen" belongs to the key "Close", so the lookup went by the text the button was made
    // with and not by the "Zumachen" it was showing.
    EXPECT_EQ(button->text(), QStringLiteral("Schließen"));
    EXPECT_EQ(label->text(), QStringLiteral("Name:"));

    // The menu is no child of the window, so the calls above did not touch it.
    localizeMenu(&menu, kMainMenuTable);
    EXPECT_EQ(close->text(), QStringLiteral("Schließen"));
}

} // namespace
