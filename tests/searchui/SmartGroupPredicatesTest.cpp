// Smart groups as predicate rows and back: the rows each condition gives,
// the rows read into conditions, the query strings of several values, the
// round trip through the binary form, the edit that keeps what has no row,
// the readable description, and an edited smart group evaluated against a
// real database.

#include "Zaro/searchui/SmartGroupPredicates.h"
#include "tests/search/SearchTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace SmartGroupPredicates;

CompoundPredicate compound(CompoundPredicate::Type type, QList<PredicateRow> rows)
{
    CompoundPredicate c;
    c.type = type;
    c.subpredicates = std::move(rows);
    return c;
}

// The rows are applied to a newly made smart group, so a condition that differs from its default
// can only have come from them.
SmartGroup readRows(CompoundPredicate::Type type, QList<PredicateRow> rows)
{
    SmartGroup g;
    setCompoundPredicate(g, compound(type, std::move(rows)));
    return g;
}

// Values of one key are joined into one query string: with OR in or mode, with a space in and
// mode. A value of several words gets parentheses only when it is joined to another, which keeps
// "two words" and "one" from running together as three separate terms.
TEST(SmartGroupPredicates, SeveralValuesOfOneFieldBecomeOneQuery)
{
    const PredicateRow twoWords{QStringLiteral("Name"), QStringLiteral("two words"),
                                PredicateMatches};
    const PredicateRow one{QStringLiteral("Name"), QStringLiteral("one"), PredicateMatches};
    struct Case {
        const char* what;
        CompoundPredicate::Type type;
        QList<PredicateRow> rows;
        QString title;
    } cases[] = {
        {"or mode", CompoundPredicate::Or, {twoWords, one}, QStringLiteral("(two words) OR one")},
        {"and mode", CompoundPredicate::And, {twoWords, one}, QStringLiteral("(two words) one")},
        {"a single row keeps its words bare", CompoundPredicate::Or, {twoWords},
         QStringLiteral("two words")},
        {"values are trimmed and empty ones skipped",
         CompoundPredicate::Or,
         {{QStringLiteral("Name"), QStringLiteral("  a  "), PredicateMatches},
          {QStringLiteral("Name"), QStringLiteral("   "), PredicateMatches},
          {QStringLiteral("Name"), QStringLiteral("b c"), PredicateMatches}},
         QStringLiteral("a OR (b c)")},
        {"a value already in parentheses stays as it is",
         CompoundPredicate::And,
         {{QStringLiteral("Name"), QStringLiteral("(x y)"), PredicateMatches}, one},
         QStringLiteral("(x y) one")},
        {"wildcards belong to their word",
         CompoundPredicate::Or,
         {{QStringLiteral("Name"), QStringLiteral("proj*"), PredicateMatches}, one},
         QStringLiteral("proj* OR one")},
        {"only empty values leave no term",
         CompoundPredicate::Or,
         {{QStringLiteral("Name"), QStringLiteral(" "), PredicateMatches}},
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SmartGroup g = readRows(c.type, c.rows);
        EXPECT_EQ(g.title(), c.title);
        // QString treats a null and an empty string as equal, so the comparison above cannot tell
        // them apart. This one demands a null title when only blank values were given.
        EXPECT_EQ(g.title().isNull(), c.title.isNull());
        // The smart group stores or mode as 0 and and mode as 1.
        EXPECT_EQ(g.condition(), c.type == CompoundPredicate::Or ? 0 : 1);
    }
}

// Each case feeds in one row and checks the stored number. Comparison operators are stored as 0
// for less than, 1 for at most, 2 for greater than and 3 for at least. Size units are powers of
// 1024: "2 MB" gives 2 * 1024 * 1024 = 2097152 and "5 KB" gives 5120. An unknown date name gives
// 0, the same value as no date condition.
TEST(SmartGroupPredicates, RowsReadIntoConditions)
{
    using Check = bool (*)(const SmartGroup&);
    struct Case {
        const char* what;
        PredicateRow row;
        // A plain function pointer is enough because the lambdas below capture nothing.
        Check check;
    } cases[] = {
        {"size in MB", {"Size", "2 MB", PredicateAtLeast},
         [](const SmartGroup& g) { return g.size() == 2097152 && g.sizeOperator() == 3; }},
        {"size unit in any case", {"Size", "3gb", PredicateLessThan},
         [](const SmartGroup& g) { return g.size() == (quint64(3) << 30) && g.sizeOperator() == 0; }},
        {"size in KB", {"Size", "5 KB", PredicateEqual},
         [](const SmartGroup& g) { return g.size() == 5120; }},
        {"size in bytes", {"Size", "1000", PredicateGreaterThan},
         [](const SmartGroup& g) { return g.size() == 1000 && g.sizeOperator() == 2; }},
        {"state on", {"State", "On", PredicateEqual},
         [](const SmartGroup& g) { return g.checked() == 1; }},
        {"state off", {"State", "Off", PredicateEqual},
         [](const SmartGroup& g) { return g.checked() == 0; }},
        {"unread on", {"Unread", "On", PredicateEqual},
         [](const SmartGroup& g) { return g.unread() == 1 && g.checked() == -1; }},
        {"locking off", {"Locking", "Off", PredicateEqual},
         [](const SmartGroup& g) { return g.locked() == 0; }},
        {"a date name", {"Modification", "Last Week", PredicateEqual},
         [](const SmartGroup& g) { return g.modification() == 4; }},
        {"an unknown date name", {"Creation", "Someday", PredicateEqual},
         [](const SmartGroup& g) { return g.creation() == 0; }},
        {"label not", {"Label", "3", PredicateNotEqual},
         [](const SmartGroup& g) { return g.label() == 3 && g.labelNot(); }},
        {"type", {"Type", "12", PredicateEqual},
         [](const SmartGroup& g) { return g.contentType() == 12 && !g.contentTypeNot(); }},
        {"width", {"Width", "640", PredicateAtMost},
         [](const SmartGroup& g) { return g.width() == 640 && g.widthOperator() == 1; }},
        {"word count", {"Word Count", "100", PredicateGreaterThan},
         [](const SmartGroup& g) { return g.wordCount() == 100 && g.wordCountOperator() == 2; }},
        {"duration", {"Duration", "12.500000", PredicateLessThan},
         [](const SmartGroup& g) { return g.duration() == 12.5 && g.durationOperator() == 0; }},
        {"replicant", {"Instance", "Replicant", PredicateEqual},
         [](const SmartGroup& g) { return g.replicant() == 1; }},
        {"not indexed", {"Instance", "Indexed", PredicateNotEqual},
         [](const SmartGroup& g) { return g.indexed() == 0; }},
        {"an unknown instance is ignored", {"Instance", "Clone", PredicateEqual},
         [](const SmartGroup& g) {
             // On/off conditions have three states: 1 for yes, 0 for no and -1 for not set. An
             // unknown instance name must leave all three at -1, since 0 would mean "is not" and
             // filter records.
             return g.replicant() == -1 && g.duplicate() == -1 && g.indexed() == -1;
         }},
        {"record contains", {"Record", "Meta Data", PredicateContains},
         [](const SmartGroup& g) { return g.containsMetaData() == 1; }},
        {"record with another operator means no condition", {"Record", "Aliases", PredicateEqual},
         [](const SmartGroup& g) { return g.containsAliases() == -1; }},
        {"a metadata key", {"kMDItemAuthors", "Ann", PredicateMatches},
         [](const SmartGroup& g) {
             // A key that is no built-in condition but names a metadata attribute goes into the
             // dictionary under its own name, whereas "Colour" in the last case is dropped.
             return g.metaDataDictionary()
                    == QVariantMap{{QStringLiteral("kMDItemAuthors"), QStringLiteral("Ann")}};
         }},
        {"a tag", {"Tag", "Projects", PredicateEqual},
         [](const SmartGroup& g) { return g.tags() == QLatin1String("Projects"); }},
        {"an unknown key is ignored", {"Colour", "Red", PredicateEqual},
         [](const SmartGroup& g) { return g.data() == SmartGroup().data(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SmartGroup g = readRows(CompoundPredicate::And, {c.row});
        EXPECT_TRUE(c.check(g));
    }

    // Tags and metadata values gather over several rows.
    const SmartGroup g = readRows(
        CompoundPredicate::Or,
        {{"Tag", "a", PredicateEqual}, {"kMDItemTitle", "x", PredicateMatches},
         {"Tag", "b", PredicateEqual}, {"kMDItemTitle", "y z", PredicateMatches}});
    // Tags are kept as a list separated by a comma and a newline, whatever the mode. Metadata
    // values are instead joined into a query like the text fields, so or mode shows up in the
    // second check.
    EXPECT_EQ(g.tags(), QStringLiteral("a,\nb"));
    EXPECT_EQ(g.metaDataDictionary().value(QStringLiteral("kMDItemTitle")).toString(),
              QStringLiteral("x OR (y z)"));
}

// The opposite direction: conditions are set through the setters and the rows are compared as a
// list, order included. The rows follow a fixed order and not that of the calls; the title is set
// before the text here, yet the Content row comes before the Name row.
TEST(SmartGroupPredicates, ConditionsWrittenAsRows)
{
    SmartGroup g;
    g.setCondition(0);
    g.setTitle(QStringLiteral("report"));
    g.setText(QStringLiteral("budget"));
    // The second argument negates the condition, so the row gets PredicateNotEqual.
    g.setLabel(2, true);
    g.setChecked(1);
    g.setUnread(0);
    g.setCreation(1);
    g.setOpening(9); // an interval: no row
    g.setContentType(3, false);
    // 3145728 is 3 * 1048576 and operator 3 is at least, which gives the row "3 MB" with
    // PredicateAtLeast.
    g.setSize(3145728, 3);
    g.setDuration(1.5, 0);
    // For instances 0 does have a row, written as not equal to Duplicate. This differs from the
    // contains conditions, where 0 has none.
    g.setDuplicate(0);
    g.setContainsAliases(1);
    g.setContainsScript(0); // does not contain: no row
    g.setMetaDataDictionary({{QStringLiteral("kMDItemAuthors"), QStringLiteral("Ann")}});
    // One stored string becomes two Tag rows, split at the comma and newline.
    g.setTags(QStringLiteral("red,\nblue"));

    const CompoundPredicate c = compoundPredicate(g);
    EXPECT_EQ(c.type, CompoundPredicate::Or);
    const QList<PredicateRow> expected = {
        {"Content", "budget", PredicateMatches},
        {"Name", "report", PredicateMatches},
        {"Label", "2", PredicateNotEqual},
        {"State", "On", PredicateEqual},
        {"Unread", "Off", PredicateEqual},
        {"Creation", "Today", PredicateEqual},
        {"Type", "3", PredicateEqual},
        {"Size", "3 MB", PredicateAtLeast},
        {"Duration", "1.500000", PredicateLessThan},
        {"Instance", "Duplicate", PredicateNotEqual},
        {"Record", "Aliases", PredicateContains},
        {"kMDItemAuthors", "Ann", PredicateMatches},
        {"Tag", "red", PredicateEqual},
        {"Tag", "blue", PredicateEqual},
    };
    EXPECT_EQ(c.subpredicates, expected);
    // A new smart group has no conditions, so unset values such as -1 must not turn into rows.
    EXPECT_TRUE(compoundPredicate(SmartGroup()).subpredicates.isEmpty());

    // The text uses the largest unit that divides the size exactly. 1536 is no multiple of 1024
    // and stays in bytes; 5 GB plus 1024 bytes is 5 * 1048576 + 1 = 5242881 KB. Zero is written
    // without a unit, although every unit divides it.
    struct SizeCase {
        quint64 bytes;
        const char* text;
    } sizes[] = {{0, "0"},          {3145728, "3 MB"},    {1u << 30, "1 GB"},
                 {2048, "2 KB"},    {1536, "1536"},       {(quint64(5) << 30) + 1024, "5242881 KB"},
                 {1, "1"}};
    for (const SizeCase& s : sizes) {
        EXPECT_EQ(sizeString(s.bytes), QString::fromLatin1(s.text)) << s.bytes;
        // Reading the text back must give the same number of bytes. If 1536 were rounded to a
        // whole number of KB, just opening and confirming an editor would change the condition.
        EXPECT_EQ(sizeFromString(sizeString(s.bytes)), s.bytes) << s.bytes;
    }
}

// Every condition that has a row survives rows and the binary form.
TEST(SmartGroupPredicates, RoundTripThroughTheBinaryForm)
{
    // Only conditions that rows can express are set here. A contains condition of 0 or a
    // modification of 9 would be lost on the way and break the comparison of the data below.
    SmartGroup g;
    g.setAll(QStringLiteral("all words"));
    g.setComment(QStringLiteral("note"));
    g.setStringURL(QStringLiteral("example"));
    g.setPath(QStringLiteral("Documents"));
    g.setMetaData(QStringLiteral("meta"));
    g.setLabel(5, false);
    g.setLocked(1);
    g.setModification(8);
    g.setAddition(2);
    g.setContentType(12, true);
    g.setWidth(100, 2);
    g.setHeight(50, 1);
    g.setWordCount(7, 5);
    g.setSize(4096, 0);
    g.setReplicant(1);
    // Zero survives here because "is not indexed" has a row of its own.
    g.setIndexed(0);
    g.setContainsComment(1);
    g.setContainsMetaData(1);
    g.setTags(QStringLiteral("one,\ntwo"));

    // The rows below are made from this decoded copy and not from g, so a value lost in the binary
    // form shows up as well as one lost in the rows.
    const SmartGroupRef stored = SmartGroup::withData(g.data());
    ASSERT_TRUE(stored);
    SmartGroup back;
    setCompoundPredicate(back, compoundPredicate(*stored));
    // Comparing the binary data covers all conditions stored in it at once, including those that
    // should have stayed unset.
    EXPECT_EQ(back.data(), g.data());
    EXPECT_EQ(compoundPredicate(back), compoundPredicate(g));
}

// Three things in this smart group have no row: the modification interval, the "does not contain
// comment" condition and the chained smart group. The test reads the rows first without the
// original and then with it, to show that the original is what carries these three through an
// edit.
TEST(SmartGroupPredicates, EditingKeepsWhatHasNoRow)
{
    auto chained = std::make_shared<SmartGroup>();
    chained->setTitle(QStringLiteral("inner"));
    SmartGroup g;
    g.setName(QStringLiteral("Recent reports"));
    g.setTitle(QStringLiteral("report"));
    // 9 stands for an interval, whose length is set separately on the next line. It has no date
    // name and therefore no row.
    g.setModification(9);
    g.setInterval(3600.0);
    g.setContainsComment(0);
    g.setLabel(1, false);
    ASSERT_TRUE(g.setSmartGroup(chained));

    // Read back alone the rows lose the three.
    SmartGroup plain;
    setCompoundPredicate(plain, compoundPredicate(g));
    // These are the values of conditions that are not set: 0 for a date, -1 for a contains
    // condition and null for the chained smart group.
    EXPECT_EQ(plain.modification(), 0);
    EXPECT_EQ(plain.containsComment(), -1);
    EXPECT_FALSE(plain.smartGroup());

    // Confirmed unchanged, the edit keeps them.
    const SmartGroupRef same = smartGroupFromPredicate(compoundPredicate(g), &g);
    ASSERT_TRUE(same);
    // Confirming without a change must give the same binary data as before. The checks after it
    // name the single values, so a failure tells which one was lost.
    EXPECT_EQ(same->data(), g.data());
    EXPECT_EQ(same->name(), g.name());
    EXPECT_EQ(same->modification(), 9);
    EXPECT_EQ(same->interval(), 3600.0);
    EXPECT_EQ(same->containsComment(), 0);
    ASSERT_TRUE(same->smartGroup());
    EXPECT_EQ(same->smartGroup()->title(), QStringLiteral("inner"));

    // What the rows change, changes: a removed row removes its condition, a
    // new date row replaces the interval.
    CompoundPredicate edited = compoundPredicate(g);
    edited.subpredicates.removeIf([](const PredicateRow& r) { return r.key == u"Label"; });
    // The rows made from g hold no Modification row, because an interval has none. This appended
    // row is therefore the only one, and it must win over the interval kept from the original.
    edited.subpredicates.append({"Modification", "Today", PredicateEqual});
    // The original has 0 for this condition, which would be kept if no row spoke of it. The new
    // row must turn it into 1.
    edited.subpredicates.append({"Record", "Comment", PredicateContains});
    edited.type = CompoundPredicate::Or;
    const SmartGroupRef changed = smartGroupFromPredicate(edited, &g);
    // 0x7FFFFFFF is the label value for no condition. Getting the old label 1 here would mean that
    // values with a row were also carried over from the original, and that a user could not remove
    // a condition.
    EXPECT_EQ(changed->label(), 0x7FFFFFFFu);
    EXPECT_EQ(changed->modification(), 1);
    EXPECT_EQ(changed->containsComment(), 1);
    EXPECT_EQ(changed->condition(), 0);
    // No row can stand for the chained smart group, so its absence from the rows does not count as
    // removal.
    EXPECT_TRUE(changed->smartGroup());

    // Without an original: a fresh smart group.
    const SmartGroupRef fresh = smartGroupFromPredicate(compoundPredicate(g), nullptr);
    // With no original to take them from, the interval and the chained smart group are gone, just
    // as when the rows were read back alone.
    EXPECT_EQ(fresh->modification(), 0);
    EXPECT_FALSE(fresh->smartGroup());
}

// The description lists each condition that is set on a line of its own between the parentheses.
// It also covers what has no row: a contains condition of 0 is written as "does not contain".
TEST(SmartGroupPredicates, Description)
{
    struct Case {
        const char* what;
        void (*set)(SmartGroup&);
        QString text;
    } cases[] = {
        {"nothing set", [](SmartGroup&) {}, QStringLiteral("Smart Group (\n)")},
        {"terms and tags",
         [](SmartGroup& g) {
             // The title is set first but All is printed first, so the order is that of the
             // description and not of the calls. The tags are printed as stored, which puts their
             // newline into the text.
             g.setTitle(QStringLiteral("a"));
             g.setAll(QStringLiteral("b"));
             g.setTags(QStringLiteral("x,\ny"));
         },
         QStringLiteral("Smart Group (\nAll: b\nTitle: a\nTags: x,\ny\n)")},
        {"label, flags and instances",
         [](SmartGroup& g) {
             // Label and instance conditions are negated with "is not", while flags read "is on"
             // or "is off". Unset flags and instances, which hold -1, must print nothing.
             g.setLabel(3, true);
             g.setLocked(1);
             g.setChecked(0);
             g.setReplicant(0);
             g.setIndexed(1);
         },
         QStringLiteral("Smart Group (\nLabel is not 3\nLocked is on\nChecked is off"
                        "\nInstance is not replicant\nInstance is indexed\n)")},
        {"contains, dates and numbers",
         [](SmartGroup& g) {
             g.setContainsAliases(1);
             g.setContainsScript(0);
             g.setAddition(7);
             // The numbers here and below cover the operators 3 for >=, 5 for !=, 1 for <= and 4
             // for ==. Date 7 above is printed by its name, This Year.
             g.setWidth(10, 3);
             g.setWordCount(4, 5);
             g.setDuration(2.0, 1);
             g.setSize(2097152, 4);
         },
         QStringLiteral("Smart Group (\nRecord contains aliases\nRecord does not contain script"
                        "\nAddition is This Year\nWidth >= 10\nWord Count != 4"
                        "\nDuration <= 2.000000\nSize == 2 MB\n)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartGroup g;
        c.set(g);
        EXPECT_EQ(description(g), c.text);
    }
    SmartGroup typed;
    typed.setContentType(12, false);
    EXPECT_TRUE(description(typed).startsWith(QStringLiteral("Smart Group (\nType is ")));
    // The name of the type is asked from KRecord and not written out, so the test holds when that
    // name changes.
    EXPECT_TRUE(description(typed).contains(KRecord::descriptionForContentType(12)));
}

// Runs smart groups against a real database. The database has to be registered and the shared
// services set before a search, which SetUp does after the base fixture has made them ready.
class EditedSmartGroups : public searchtest::SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        KBaseServices::setShared(&plain);
        KBase2::addKBase(db);
    }
    // Titles are sorted, so two searches are equal when they find the same records in whatever
    // order.
    QStringList found(SmartGroup& g) { return sorted(titles(db->findSmartGroup(&g, nullptr, nullptr))); }
    dbtest::FakeServices plain{clock};
};

// The rows an editor shows, confirmed, find what the smart group found.
TEST_F(EditedSmartGroups, FindWhatTheyFoundBefore)
{
    // The records are chosen so that each case below finds some and leaves out others. "report" is
    // in two titles; label 2 is on two records, of which the condition "type is not RTF" drops
    // Ships.
    document(QStringLiteral("Harbour report"), QStringLiteral("ships and boats"))->setLabel(2);
    document(QStringLiteral("Train report"), QStringLiteral("rails"));
    document(QStringLiteral("Ships"), QStringLiteral("log"), RTFType)->setLabel(2);
    document(QStringLiteral("Weather"), QStringLiteral("rain"));

    struct Case {
        const char* what;
        void (*set)(SmartGroup&);
    } cases[] = {
        {"a title term", [](SmartGroup& g) { g.setTitle(QStringLiteral("report")); }},
        {"any of two terms",
         [](SmartGroup& g) {
             g.setCondition(0);
             g.setTitle(QStringLiteral("Weather"));
             g.setText(QStringLiteral("ships"));
         }},
        {"a label and a type",
         [](SmartGroup& g) {
             g.setLabel(2, false);
             g.setContentType(RTFType, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartGroup g;
        c.set(g);
        const QStringList before = found(g);
        // Without this check a smart group that finds nothing would pass, because two empty lists
        // are equal.
        EXPECT_FALSE(before.isEmpty());
        const SmartGroupRef edited = smartGroupFromPredicate(compoundPredicate(g), &g);
        // The edited smart group has been through rows and back, so this compares what it really
        // finds and not just how its conditions are stored.
        EXPECT_EQ(found(*edited), before);
    }
}

} // namespace
