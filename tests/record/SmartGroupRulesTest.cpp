// The smart group's evaluation rules that need no database: date bounds in
// local calendar days, the attribute matchers, which operations reload a
// smart group, the count invalidation and the view trees' children rule.

#include "Zaro/record/SmartGroup.h"
#include "platform/Dates.h"
#include "tests/record/RecordTestSupport.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

using namespace recordtest;

namespace {

// The process's time zone and locale for one test.
class LocalCalendar {
public:
    // The member initialisers run before the body, so the old TZ value and default locale are
    // saved before anything is changed. Create it before the first call to local() in a test,
    // because that conversion uses the zone in force at the time of the call.
    LocalCalendar(const char* zone, const QLocale& locale)
        : m_zone(qgetenv("TZ")), m_hadZone(qEnvironmentVariableIsSet("TZ")), m_locale(QLocale())
    {
        qputenv("TZ", zone);
        // The C library takes its zone from TZ when tzset() runs, so a changed variable has to be
        // followed by this call, here and again in the destructor.
        tzset();
        QLocale::setDefault(locale);
    }
    ~LocalCalendar()
    {
        // An unset TZ and an empty one mean different things to the C library, so writing back an
        // empty string would not restore a process that had no TZ. The flag keeps the two cases
        // apart.
        if (m_hadZone)
            qputenv("TZ", m_zone);
        else
            qunsetenv("TZ");
        tzset();
        QLocale::setDefault(m_locale);
    }

private:
    QByteArray m_zone;
    // Taken at construction, before the constructor writes TZ; read later it would be true in
    // every case.
    bool m_hadZone;
    QLocale m_locale;
};

// Turns a wall-clock time in the current process zone into the seconds the model stores. Months
// and days count from 1. The same arguments give another number under another TZ, so values made
// under different LocalCalendar objects must not be mixed.
double local(int y, int m, int d, int h = 0, int min = 0)
{
    return platform::referenceSecondsFromDate(
        QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime));
}

// Stands for an open end: -kMax as a lower bound and kMax as an upper bound leave that side
// without a limit.
constexpr double kMax = std::numeric_limits<double>::max();

// Runs dateBounds with a fixed "now" for each code, so the results don't depend on the day the
// test runs. The zone has summer time and the locale starts its weeks on Monday; the expected
// values rely on both. The table calls local() while it is being built, which is why the calendar
// comes first.
TEST(SmartGroupDates, BoundsAreLocalCalendarDays)
{
    LocalCalendar calendar("Europe/Berlin", QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* what;
        // Codes 1 to 9 each select a period; 0 and the unknown 10 leave both ends open instead of
        // failing.
        qint8 code;
        // The moment the period is counted from. For code 9 the lower bound is this minus the
        // interval: 15:00 less 3600 seconds gives 14:00 on the same day. The calendar periods
        // start at a local midnight whatever the hour is here.
        double now;
        double lower;
        // Periods that reach up to the present have no upper limit, so a date later than "now" is
        // still inside them. Closed periods such as yesterday end at the midnight where the next
        // period starts.
        double upper;
    } cases[] = {
        {"none", 0, local(2026, 3, 11, 15), -kMax, kMax},
        {"unknown code", 10, local(2026, 3, 11, 15), -kMax, kMax},
        {"today", 1, local(2026, 3, 11, 15), local(2026, 3, 11), kMax},
        {"yesterday", 2, local(2026, 3, 11, 15), local(2026, 3, 10), local(2026, 3, 11)},
        // Clocks went forward on 29 March 2026: that day had 23 hours.
        {"yesterday across the change to summer time", 2, local(2026, 3, 30, 12),
         local(2026, 3, 29), local(2026, 3, 30)},
        {"yesterday across the change back", 2, local(2026, 10, 26, 12), local(2026, 10, 25),
         local(2026, 10, 26)},
        // Weeks start on Monday in this locale; 11 March 2026 is a Wednesday.
        {"this week", 3, local(2026, 3, 11, 15), local(2026, 3, 9), kMax},
        {"last week", 4, local(2026, 3, 11, 15), local(2026, 3, 2), local(2026, 3, 9)},
        {"last week across the change", 4, local(2026, 4, 1, 9), local(2026, 3, 23),
         local(2026, 3, 30)},
        {"this month", 5, local(2026, 3, 11, 15), local(2026, 3, 1), kMax},
        {"last month in March", 6, local(2026, 3, 11, 15), local(2026, 2, 1), local(2026, 3, 1)},
        {"last month in March of a leap year", 6, local(2024, 3, 31, 23, 59), local(2024, 2, 1),
         local(2024, 3, 1)},
        {"last month in January", 6, local(2026, 1, 5), local(2025, 12, 1), local(2026, 1, 1)},
        {"this year", 7, local(2026, 3, 11, 15), local(2026, 1, 1), kMax},
        {"last year after a leap year", 8, local(2025, 6, 1), local(2024, 1, 1), local(2025, 1, 1)},
        {"within the interval", 9, local(2026, 3, 11, 15), local(2026, 3, 11, 15) - 3600.0, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Left without initial values, so dateBounds has to write both ends, even for code 0 and
        // for a code it doesn't know.
        double bounds[2];
        // The interval of 3600 goes to every code, but only the row for code 9 has an expected
        // value that depends on it.
        SmartGroup::dateBounds(c.code, 3600.0, c.now, bounds);
        EXPECT_EQ(bounds[0], c.lower);
        EXPECT_EQ(bounds[1], c.upper);
    }
    // The leap February is 29 days long, the plain one 28; the summer-time
    // day 23 hours.
    double feb[2];
    // These differences check lengths without relying on local() for the expected value. From 1
    // February to 1 March 2024 there is no clock change in this zone, so the result is exactly 29
    // times 86400 seconds.
    SmartGroup::dateBounds(6, 0, local(2024, 3, 15, 12), feb);
    EXPECT_EQ(feb[1] - feb[0], 29 * 86400.0);
    SmartGroup::dateBounds(6, 0, local(2026, 3, 15, 12), feb);
    EXPECT_EQ(feb[1] - feb[0], 28 * 86400.0);
    double day[2];
    // Yesterday is 29 March, from midnight in winter time to midnight in summer time: 82800
    // seconds. Subtracting a fixed 86400 from today's midnight would start the period an hour too
    // early.
    SmartGroup::dateBounds(2, 0, local(2026, 3, 30, 12), day);
    EXPECT_EQ(day[1] - day[0], 23 * 3600.0);
    double year[2];
    // Both ends of 2024 lie in winter time, so the two clock changes within the year cancel out
    // and 366 full days remain.
    SmartGroup::dateBounds(8, 0, local(2025, 2, 1), year);
    EXPECT_EQ(year[1] - year[0], 366 * 86400.0);
}

// Checks that one prepare call turns the date codes of a group, and of the group chained to it,
// into bounds in temporary(), all from the same "now". A date without a condition gets an open
// lower bound.
TEST(SmartGroupDates, PreparingFillsEveryDateAndTheChain)
{
    LocalCalendar calendar("UTC", QLocale(QLocale::English, QLocale::UnitedStates));
    SmartGroup g;
    g.setCreation(1);
    g.setOpening(7);
    auto chained = std::make_shared<SmartGroup>();
    chained->setAddition(2);
    // The test keeps its own reference to the chained group. The bounds read from it further down
    // show that the chain holds this very object and not a copy.
    g.setSmartGroup(chained);
    const double now = local(2026, 5, 20, 10);
    g.prepareForSearchingInGroup(nullptr, now);
    EXPECT_EQ(g.temporary().creation[0], local(2026, 5, 20));
    EXPECT_EQ(g.temporary().modification[0], -kMax);
    EXPECT_EQ(g.temporary().opening[0], local(2026, 1, 1));
    // Code 2 on the chained group gives 19 May up to 20 May, counted from the "now" that was
    // passed to the outer group.
    EXPECT_EQ(chained->temporary().addition[0], local(2026, 5, 19));
    EXPECT_EQ(chained->temporary().addition[1], local(2026, 5, 20));
    // No group to search in was passed, and the prepared state keeps that as null.
    EXPECT_EQ(g.temporary().group, nullptr);
}

// Each row pairs conditions with an operation code and its two flags. Neighbouring rows often
// differ in one thing, which shows what decides: code 8 reloads for a title term or tags but not
// for a text term, and code 3 needs the deleting flag or a replicant condition. When a rule
// changes, keep both the row that reloads and the one that doesn't.
TEST(SmartGroupRules, OperationsThatReloadASmartGroup)
{
    struct Case {
        const char* what;
        // Prepares a new group for its row. A condition set to 0 still counts as set, as in the
        // replicant, locked and script rows; an unset one is -1.
        void (*set)(SmartGroup&);
        quint32 operation;
        bool deleting;
        // Matters for code 19, which reloads only when this flag and an unread condition come
        // together. Rows such as path set it to show that it has no effect on other codes.
        bool unread;
        bool reload;
    } cases[] = {
        {"smart group changed", [](SmartGroup&) {}, 1, false, false, true},
        {"create", [](SmartGroup&) {}, 2, false, false, true},
        {"move, plain", [](SmartGroup&) {}, 3, false, false, false},
        {"move, deleting", [](SmartGroup&) {}, 3, true, false, true},
        {"move, replicant condition", [](SmartGroup& g) { g.setReplicant(1); }, 3, false, false,
         true},
        {"tags, replicant condition", [](SmartGroup& g) { g.setReplicant(0); }, 25, false, false,
         true},
        {"modified, duplicate condition", [](SmartGroup& g) { g.setDuplicate(1); }, 12, false,
         false, true},
        {"empty trash, duplicate condition", [](SmartGroup& g) { g.setDuplicate(1); }, 11, false,
         false, true},
        {"empty trash", [](SmartGroup&) {}, 11, true, true, false},
        {"path", [](SmartGroup& g) { g.setPath(QStringLiteral("/")); }, 13, true, true, false},
        {"title, title term", [](SmartGroup& g) { g.setTitle(QStringLiteral("a")); }, 8, false,
         false, true},
        {"title, tags", [](SmartGroup& g) { g.setTags(QStringLiteral("a")); }, 8, false, false,
         true},
        {"title, text term", [](SmartGroup& g) { g.setText(QStringLiteral("a")); }, 8, false, false,
         false},
        {"delete", [](SmartGroup&) {}, 10, false, false, false},
        {"delete, deleting", [](SmartGroup&) {}, 10, true, false, true},
        {"modified, invalid", [](SmartGroup&) {}, 12, false, false, false},
        {"modified, valid", [](SmartGroup& g) { g.setLabel(1, false); }, 12, false, false, true},
        {"URL, every field", [](SmartGroup& g) { g.setAll(QStringLiteral("a")); }, 14, false, false,
         true},
        {"URL, comment term", [](SmartGroup& g) { g.setComment(QStringLiteral("a")); }, 14, false,
         false, false},
        {"comment, has-comment", [](SmartGroup& g) { g.setContainsComment(1); }, 15, false, false,
         true},
        {"dates", [](SmartGroup& g) { g.setOpening(3); }, 16, false, false, true},
        {"properties restored", [](SmartGroup& g) { g.setIndexed(1); }, 17, false, false, true},
        {"locking", [](SmartGroup& g) { g.setLocked(0); }, 18, false, false, true},
        {"unread, not passed", [](SmartGroup& g) { g.setUnread(1); }, 19, false, false, false},
        {"unread, passed", [](SmartGroup& g) { g.setUnread(1); }, 19, false, true, true},
        {"unread, no condition", [](SmartGroup&) {}, 19, false, true, false},
        {"state", [](SmartGroup& g) { g.setChecked(1); }, 20, false, false, true},
        {"label", [](SmartGroup& g) { g.setLabel(7, true); }, 21, false, false, true},
        {"label, any", [](SmartGroup&) {}, 21, false, false, false},
        {"script", [](SmartGroup& g) { g.setContainsScript(0); }, 23, false, false, true},
        {"metadata", [](SmartGroup& g) { g.setMetaData(QStringLiteral("m")); }, 24, false, false,
         true},
        {"exclude from tagging", [](SmartGroup& g) { g.setTags(QStringLiteral("t")); }, 26, false,
         false, true},
        {"exclude from search", [](SmartGroup&) {}, 27, false, false, true},
        {"an unknown code", [](SmartGroup&) {}, 1000, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartGroup g;
        c.set(g);
        EXPECT_EQ(g.shouldReloadAfterOperation(c.operation, c.deleting, c.unread), c.reload);
    }
    SmartGroup unread;
    unread.setUnread(1);
    // Leaves out both flags: the unread flag then counts as false, since the same condition with
    // the flag passed gives true in the table.
    EXPECT_FALSE(unread.shouldReloadAfterOperation(19));
}

// Walks one group through the states of its cached count, where -1 means that no count is held.
// The return value tells whether a count was dropped, so the steps depend on their order.
TEST(SmartGroupRules, CountsAreDroppedWhenResultsMayChange)
{
    SmartGroup g;
    g.setUnread(1);
    EXPECT_FALSE(g.invalidateNumberOfResultsAfterOperation(19, nullptr)) << "nothing cached";
    g.setNumberOfResults(4);
    // Code 20 concerns the checked state, for which this group has no condition, so the count of 4
    // stays.
    EXPECT_FALSE(g.invalidateNumberOfResultsAfterOperation(20, nullptr));
    EXPECT_EQ(g.cachedNumberOfResults(), 4);
    // In the reload table code 19 needs the unread flag. The invalidation has no such parameter,
    // so it must supply the flag itself for this to be true.
    EXPECT_TRUE(g.invalidateNumberOfResultsAfterOperation(19, nullptr)) << "unread passes YES";
    EXPECT_EQ(g.cachedNumberOfResults(), -1);
    // The step before dropped the count. Without a new one the next call would return false for
    // lack of anything to drop.
    g.setNumberOfResults(4);
    EXPECT_TRUE(g.invalidateNumberOfResultsAfterOperation(4, nullptr)) << "deleting passes YES";
}

// Checks which of the trees 0 to 3 may show children for a kind and its other conditions. In these
// rows tree 0 allows them each time and tree 3 not once; the rules lie in trees 1 and 2. Negating
// the kind swaps those two: groups go from true and false to false and true, PDFs the other way
// round.
TEST(SmartGroupRules, WhichTreesShowChildren)
{
    struct Case {
        qint8 kind;
        bool negate;
        void (*set)(SmartGroup&);
        bool tree0, tree1, tree2, tree3;
    } cases[] = {
        {SmartGroup::kAnyKind, false, [](SmartGroup&) {}, true, false, true, false},
        {SmartGroup::kAnyKind, false, [](SmartGroup& g) { g.setTitle(QStringLiteral("a")); }, true,
         true, true, false},
        {SmartGroup::kAnyKind, false, [](SmartGroup& g) { g.setLabel(2, false); }, true, true, true,
         false},
        {SmartGroup::kAnyKind, false,
         [](SmartGroup& g) {
             g.setTitle(QStringLiteral("a"));
             // A title term alone opens tree 1 for any kind; adding an unread condition closes it
             // again.
             g.setUnread(1);
         },
         true, false, true, false},
        {GroupType, false, [](SmartGroup&) {}, true, true, false, false},
        {GroupType, true, [](SmartGroup&) {}, true, false, true, false},
        {FeedType, false, [](SmartGroup& g) { g.setSize(1, 2); }, true, false, false, false},
        {SmartGroupType, false, [](SmartGroup&) {}, true, false, false, false},
        {PDFType, false, [](SmartGroup&) {}, true, false, true, false},
        {PDFType, true, [](SmartGroup&) {}, true, true, false, false},
    };
    for (const Case& c : cases) {
        SmartGroup g;
        g.setContentType(c.kind, c.negate);
        c.set(g);
        // The cast makes the trace print the kind as a number, as a qint8 would be written as a
        // character.
        SCOPED_TRACE(testing::Message() << int(c.kind) << (c.negate ? " not" : ""));
        EXPECT_EQ(g.canContainChildren(0), c.tree0);
        EXPECT_EQ(g.canContainChildren(1), c.tree1);
        EXPECT_EQ(g.canContainChildren(2), c.tree2);
        EXPECT_EQ(g.canContainChildren(3), c.tree3);
    }
}

// A label alone keeps the search fast. Tags, a search term or a chained group each end that, and
// the chained group does so even when it has no condition of its own.
TEST(SmartGroupRules, AttributesOnlyGroupsAreFastSearches)
{
    SmartGroup g;
    g.setLabel(2, false);
    EXPECT_TRUE(g.isFastSearch());
    g.setTags(QStringLiteral("t"));
    EXPECT_FALSE(g.isFastSearch());
    SmartGroup terms;
    terms.setAll(QStringLiteral("x"));
    EXPECT_FALSE(terms.isFastSearch());
    SmartGroup chained;
    chained.setSmartGroup(std::make_shared<SmartGroup>());
    EXPECT_FALSE(chained.isFastSearch());
}

// The record matchers, in all and in any mode.
class SmartGroupMatchers : public RecordBrainTest {
protected:
    // Sets a fixed modification time of 10:00 on 11 March, eight hours before the "now" used when
    // matching, so that the record falls within "today". It goes through local(), so the test must
    // have set its calendar before calling this.
    KRecord* record(unsigned type)
    {
        KRecord* r = makeRecord(*m_brain, type);
        r->setModification(local(2026, 3, 11, 10));
        return r;
    }
};

// Matches the same records against many condition sets, first in all mode and then in any mode.
// The records are made so that their attributes differ: the rich text one has the label, the lock
// and the words, the PDF is unread and has a size. A row can then tell them apart.
TEST_F(SmartGroupMatchers, AllAndAnyModes)
{
    LocalCalendar calendar("UTC", QLocale(QLocale::English, QLocale::UnitedStates));
    KRecord* rtfd = record(RTFDType);
    rtfd->setLabel(3);
    rtfd->setLocked(true);
    rtfd->setNumberOfWords(120);
    KRecord* pdf = record(PDFType);
    pdf->setUnread(true);
    // With zero pixels the width condition must fall back on the point size set next, where 612.7
    // passes operator 4 against 612.
    A::pixelSize(*pdf) = KRecordSize{0, 0};
    A::size(*pdf) = KRecordSize{612.7f, 792.0f};
    KRecord* group = makeGroup(*m_brain);
    // Expected to fail in every row of the first table, even in the one without conditions that
    // the other three records pass.
    KRecord* smart = makeGroup(*m_brain, QStringLiteral("S"), SmartGroupType);

    struct Case {
        const char* what;
        void (*set)(SmartGroup&);
        // Expected results in the order of the records above. The group isn't made by record() and
        // so lacks the fixed modification time; the row for today expects it to fail.
        bool rtfd, pdf, group;
    } cases[] = {
        {"nothing set", [](SmartGroup&) {}, true, true, true},
        {"label", [](SmartGroup& g) { g.setLabel(3, false); }, true, false, false},
        {"not label", [](SmartGroup& g) { g.setLabel(3, true); }, false, true, true},
        {"rich text finds both rich kinds", [](SmartGroup& g) { g.setContentType(RTFType, false); },
         true, false, false},
        {"any document",
         [](SmartGroup& g) { g.setContentType(SmartGroup::kAnyDocumentKind, false); }, true, true,
         false},
        {"not a PDF", [](SmartGroup& g) { g.setContentType(PDFType, true); }, true, false, true},
        {"locked", [](SmartGroup& g) { g.setLocked(1); }, true, false, false},
        {"a stored 2 means unlocked in all mode", [](SmartGroup& g) { g.setLocked(2); }, false,
         true, true},
        {"unread and label 3",
         [](SmartGroup& g) {
             // The PDF is unread and the rich text record has label 3, but no record has both, so
             // all mode rejects all three. The same pair in any mode below accepts two of them.
             g.setUnread(1);
             g.setLabel(3, false);
         },
         false, false, false},
        {"words above 100", [](SmartGroup& g) { g.setWordCount(100, 2); }, true, false, false},
        {"point width when no pixels", [](SmartGroup& g) { g.setWidth(612, 4); }, false, true,
         false},
        {"modified today", [](SmartGroup& g) { g.setModification(1); }, true, true, false},
        {"chained unread",
         [](SmartGroup& g) {
             auto chained = std::make_shared<SmartGroup>();
             chained->setUnread(1);
             g.setSmartGroup(chained);
         },
         false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The condition mode is left as constructed, and the rows show that this means all mode:
        // each condition that is set must pass, and a group without conditions matches.
        SmartGroup g;
        c.set(g);
        // Has to come before matching, since the date conditions are compared with the bounds this
        // call computes. The code alone says nothing about a date.
        g.prepareForSearchingInGroup(nullptr, local(2026, 3, 11, 18));
        EXPECT_EQ(rtfd->matchesSmartGroupAttributes(&g), c.rtfd);
        EXPECT_EQ(pdf->matchesSmartGroupAttributes(&g), c.pdf);
        EXPECT_EQ(group->matchesSmartGroupAttributes(&g), c.group);
        EXPECT_FALSE(smart->matchesSmartGroupAttributes(&g)) << "a smart group never matches";
    }
    // A null group is a valid argument and matches nothing, unlike a group without conditions in
    // all mode.
    EXPECT_FALSE(rtfd->matchesSmartGroupAttributes(nullptr));

    // Any mode: the first set test that passes decides.
    struct AnyCase {
        const char* what;
        void (*set)(SmartGroup&);
        // Without any condition no test can pass, so the first row is false throughout, the
        // opposite of its counterpart in all mode.
        bool rtfd, pdf, group;
    } anyCases[] = {
        {"nothing set", [](SmartGroup&) {}, false, false, false},
        {"label or unread",
         [](SmartGroup& g) {
             g.setUnread(1);
             g.setLabel(3, false);
         },
         true, true, false},
        {"a stored 2 means locked in any mode", [](SmartGroup& g) { g.setLocked(2); }, true, false,
         false},
        {"chained decides at last",
         [](SmartGroup& g) {
             // None of the records has label 6, so the outer condition fails for each and the
             // result is left to the chained group, which accepts the kind of the group record
             // alone.
             g.setLabel(6, false);
             auto chained = std::make_shared<SmartGroup>();
             chained->setContentType(GroupType, false);
             g.setSmartGroup(chained);
         },
         false, false, true},
    };
    for (const AnyCase& c : anyCases) {
        SCOPED_TRACE(c.what);
        SmartGroup g;
        // 0 selects any mode. The rest of the loop is the same as in the first table, so a
        // difference in the results comes from the mode.
        g.setCondition(0);
        c.set(g);
        g.prepareForSearchingInGroup(nullptr, local(2026, 3, 11, 18));
        EXPECT_EQ(rtfd->matchesSmartGroupAttributes(&g), c.rtfd);
        EXPECT_EQ(pdf->matchesSmartGroupAttributes(&g), c.pdf);
        EXPECT_EQ(group->matchesSmartGroupAttributes(&g), c.group);
    }

    // An operator above 5 (only a stored block can hold one) fails every record.
    SmartGroup sized;
    // The setter turns an operator above 5 into -1, which switches the condition off. To get a 9
    // into a group the test must change the stored bytes and read them back.
    sized.setWordCount(0, 3);
    QByteArray bytes = sized.data();
    // This offset holds the word count operator in the stored block. It has to follow any change
    // to the layout.
    bytes[51] = char(9);
    SmartGroupRef stored = SmartGroup::withData(bytes);
    // Stops the test if the byte landed in another field, because the checks below would then say
    // nothing about operators.
    ASSERT_EQ(stored->wordCountOperator(), 9);
    stored->prepareForSearchingInGroup(nullptr, local(2026, 3, 11, 18));
    EXPECT_FALSE(rtfd->matchesSmartGroupAttributes(stored.get()));
    EXPECT_FALSE(pdf->matchesSmartGroupAttributes(stored.get()));
}

} // namespace
