// Label colours and names, keeping special groups out of tagging and
// classification, dates as date objects, ages and their texts, and the
// opened, refreshed and synchronisation marks.

#include "tests/record/RecordTreeSupport.h"

#include "platform/Dates.h"
#include "platform/UserDefaults.h"

#include <QtCore/QLocale>

#include <cmath>
#include <limits>

using namespace recordtest;

namespace {

class RecordFlags : public RecordTreeTest {
protected:
    // Compares with the clock at the moment of the check, so the stamp may be up to five seconds
    // old; call it straight after the method that stamps.
    static void expectNow(double seconds)
    {
        EXPECT_NEAR(seconds, platform::referenceSecondsNow(), 5.0);
    }
};

// ---------------------------------------------------------------- labels

TEST_F(RecordFlags, OnlyLabelsOneToSevenHaveColourAndName)
{
    // Declared before the scope that points at it, so it is destroyed after the scope has ended.
    FakeServices services;
    ServicesScope scope(&services);
    // Each value up to 31 gets a colour and a name, so a missing colour for 0, 8, 9 or 31 has to
    // come from the record's own range check and not from an empty table.
    for (unsigned label = 0; label < 32; ++label) {
        services.labelColors.insert(label, QColor(10, 20, int(label)));
        services.labelNames.insert(label, QStringLiteral("Name %1").arg(label));
    }
    KRecord* r = doc(root);
    for (unsigned label : {0u, 1u, 4u, 7u, 8u, 9u, 31u}) {
        SCOPED_TRACE(label);
        // The old label's bits are cleared before the new ones go in, since OR alone would mix
        // them: 1 followed by 4 would read as 5. Other property bits stay as they are.
        A::properties(*r) =
            (A::properties(*r) & ~KRecord::kLabelMask) | (label << KRecord::kLabelShift);
        const bool named = label >= 1 && label <= 7;
        EXPECT_EQ(r->labelDescription(),
                  named ? QStringLiteral("Name %1").arg(label) : QStringLiteral("--"));
        EXPECT_EQ(r->labelColor().isValid(), named);
        EXPECT_EQ(r->backgroundLabelColor().isValid(), named);
        if (named) {
            EXPECT_EQ(r->labelColor(), QColor(10, 20, int(label)));
        }
    }
}

TEST_F(RecordFlags, BackgroundColourIsOnePartWhiteToTwoPartsColour)
{
    FakeServices services;
    ServicesScope scope(&services);
    services.labelColors.insert(2, QColor::fromRgbF(0.9f, 0.3f, 0.0f));
    KRecord* r = doc(root);
    ASSERT_TRUE(r->setLabel(2));
    const QColor background = r->backgroundLabelColor();
    // With f at one third, red is 0.9 * 0.667 + 0.333 = 0.933, green 0.533 and blue, which starts
    // at 0, just the white part of 0.333.
    const float f = 0.33333334f;
    EXPECT_NEAR(background.redF(), 0.9f * (1 - f) + f, 0.005);
    EXPECT_NEAR(background.greenF(), 0.3f * (1 - f) + f, 0.005);
    EXPECT_NEAR(background.blueF(), f, 0.005);
}

TEST_F(RecordFlags, DefaultLabelSettingsComeFromTheUserDefaults)
{
    // No fake services are installed here, so colours and names come from keys that end in the
    // label number. The defaults object is shared, which is why the keys are taken out again
    // below.
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("#102030"), QStringLiteral("LabelColor-3"));
    defaults.setObject(QStringLiteral("Urgent"), QStringLiteral("LabelDescription-3"));
    defaults.setObject(QStringLiteral("not a colour"), QStringLiteral("LabelColor-4"));
    KRecord* r = doc(root);
    ASSERT_TRUE(r->setLabel(3));
    EXPECT_EQ(r->labelColor(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(r->labelDescription(), QStringLiteral("Urgent"));
    ASSERT_TRUE(r->setLabel(4));
    EXPECT_TRUE(r->labelColor().isValid()) << "an unreadable colour gives the label's own";
    EXPECT_NE(r->labelColor(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(r->labelDescription(), QStringLiteral("Label4"));
    for (const char* key : {"LabelColor-3", "LabelDescription-3", "LabelColor-4"})
        defaults.removeObjectForKey(QString::fromLatin1(key));
    // The setter accepts 9, though that label has neither colour nor name: storing a label and
    // showing it have separate ranges.
    ASSERT_TRUE(r->setLabel(9));
    EXPECT_FALSE(r->labelColor().isValid());
    EXPECT_EQ(r->labelDescription(), QStringLiteral("--"));
}

// ---------------------------------------------------------------- flags

TEST_F(RecordFlags, ExcludeStaticRecordSetsBothBitsOnGroupsOnly)
{
    struct Case {
        const char* name;
        const char* table; // null: no child table
        unsigned type;
        quint32 before;
        // Whether the call must mark the record. Adding even one missing bit marks it; with both
        // present, or on another type, no mark appears.
        bool changes;
    };
    constexpr quint32 tagging = KRecord::kExcludeFromTaggingBit;
    constexpr quint32 classification = KRecord::kExcludeFromClassificationBit;
    const Case cases[] = {
        {"plain group", "Group", GroupType, 0, true},
        {"root group", "Root", GroupType, 0, true},
        {"group without tagging", "Group", GroupType, tagging, true},
        {"group without classification", "Group", GroupType, classification, true},
        {"group with both", "Group", GroupType, tagging | classification, false},
        {"smart group", nullptr, SmartGroupType, 0, false},
        {"feed", "Feed", FeedType, 0, false},
        {"text", nullptr, PlainTextType, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* r =
            c.table ? group(QString::fromLatin1(c.table), nullptr, c.type) : doc(nullptr, c.type);
        A::properties(*r) |= c.before;
        // Creating the record and setting bits may leave marks of their own, so they are cleared
        // last; a mark seen afterwards belongs to the call under test.
        clearMarks(r);
        r->excludeStaticRecord();
        // Compares the type exactly, so a smart group is no group here and keeps its bits as they
        // were.
        const bool isGroup = c.type == GroupType;
        EXPECT_EQ(r->excludeFromTagging(), isGroup || (c.before & tagging));
        EXPECT_EQ(r->excludeFromClassification(), isGroup || (c.before & classification));
        EXPECT_EQ(marked(r), c.changes);
    }
}

// ---------------------------------------------------------------- dates

TEST_F(RecordFlags, DatesAreTheStoredSeconds)
{
    KRecord* r = doc(root);
    // The fields get different offsets from the reference date, so a getter that reads the wrong
    // one fails: 86400 is one day after, -3600 one hour before, and 60.5 needs milliseconds.
    A::creation(*r) = 86400.0;
    A::modification(*r) = -3600.0;
    A::addition(*r) = 0.0;
    A::opening(*r) = 60.5;
    A::changing(*r) = 1.0e9;
    const QDateTime reference = platform::referenceDate();
    EXPECT_EQ(r->creationDate(), reference.addDays(1));
    EXPECT_EQ(r->modificationDate(), reference.addSecs(-3600));
    EXPECT_EQ(r->additionDate(), reference) << "0.0 is the reference date itself";
    EXPECT_EQ(r->openedDate(), reference.addMSecs(60500));
    // The opened and refreshed dates share one stored value: 60.5 comes back as both dates and as
    // the plain seconds of refreshing().
    EXPECT_EQ(r->refreshedDate(), r->openedDate());
    EXPECT_EQ(r->refreshing(), 60.5);
    EXPECT_EQ(r->changedDate(), reference.addSecs(1000000000));
    EXPECT_EQ(r->localizedCreationDateDescription(),
              QLocale().toString(reference.addDays(1).toLocalTime(), QLocale::ShortFormat));
    EXPECT_FALSE(r->localizedModificationDateDescription().isEmpty());
    EXPECT_FALSE(r->localizedAdditionDateDescription().isEmpty());
}

TEST_F(RecordFlags, DateSettersRefuseNoDateAndAnswerTheSecondsSetter)
{
    KRecord* r = doc(root);
    A::creation(*r) = 500.0;
    A::modification(*r) = 700.0;
    clearMarks(r);
    EXPECT_FALSE(r->setCreationDate(QDateTime()));
    EXPECT_FALSE(r->setModificationDate(QDateTime()));
    EXPECT_EQ(r->creation(), 500.0) << "no date leaves the stored one";
    EXPECT_EQ(r->modification(), 700.0);
    EXPECT_FALSE(marked(r));

    const QDateTime day = platform::referenceDate().addDays(2);
    EXPECT_TRUE(r->setCreationDate(day));
    EXPECT_EQ(r->creation(), 172800.0);
    EXPECT_TRUE(r->spotlightFlushNeeded());
    // False covers both a refused date and an unchanged one, so a caller cannot tell these apart
    // by the answer.
    EXPECT_FALSE(r->setCreationDate(day)) << "the same date changes nothing";
    EXPECT_TRUE(r->setModificationDate(day));
    EXPECT_EQ(r->modification(), 172800.0);
    EXPECT_FALSE(r->setModificationDate(day));
}

// ---------------------------------------------------------------- ages

TEST_F(RecordFlags, AgeTextsByThreshold)
{
    struct Case {
        double age;
        const char* text;
    };
    // The unit is chosen from the unrounded age, with steps at 3600, 86400, 2592000 (30 days) and
    // 31536000 (365 days) seconds; the quotient is rounded afterwards. So 3599 s is still in
    // minutes, 59.98, and prints as 60 minutes, not 1 hours. A half goes to the even number, so
    // 1.5 and 2.5 both print 2. Negative ages and NaN give a dash.
    const Case cases[] = {
        {-1.0, "-"},
        {-1.0e-9, "-"},
        {std::numeric_limits<double>::quiet_NaN(), "-"},
        {0.0, "0 minutes"},
        {29.0, "0 minutes"},
        {90.0, "2 minutes"},  // 1.5
        {150.0, "2 minutes"}, // 2.5, printed as printf does
        {59 * 60.0, "59 minutes"},
        {3599.0, "60 minutes"},
        {3600.0, "1 hours"},
        {86399.0, "24 hours"},
        {86400.0, "1 days"},
        {2591999.0, "30 days"},
        {2592000.0, "1 months"},
        {40 * 86400.0, "1 months"}, // 1.33
        {31535999.0, "12 months"},
        {31536000.0, "1 years"},
        {10 * 31536000.0, "10 years"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        EXPECT_EQ(KRecord::localizedAgeDescription(c.age), QString::fromLatin1(c.text));
    }
}

TEST_F(RecordFlags, AgesRunFromTheDateToNow)
{
    KRecord* r = doc(root);
    const double now = platform::referenceSecondsNow();
    // 59 minutes keeps its text while less than 30 further seconds pass; at 59.5 it would round to
    // 60.
    A::creation(*r) = now - 59 * 60;
    A::modification(*r) = now - 100;
    A::addition(*r) = now + 3600;
    EXPECT_NEAR(r->creationAge(), 59 * 60, 5.0);
    EXPECT_NEAR(r->modificationAge(), 100, 5.0);
    EXPECT_NEAR(r->additionAge(), -3600, 5.0) << "a date in the future";
    EXPECT_EQ(r->localizedCreationAgeDescription(), QStringLiteral("59 minutes"));
    // A minute ahead, so a slow run does not turn the negative age into 0 minutes.
    A::creation(*r) = now + 60;
    EXPECT_EQ(r->localizedCreationAgeDescription(), QStringLiteral("-"));
}

// ---------------------------------------------------------------- marks

TEST_F(RecordFlags, OpenedStampsEveryRecordButFeeds)
{
    KRecord* text = doc(root);
    clearMarks(text);
    text->opened();
    expectNow(text->opening());
    EXPECT_TRUE(marked(text));

    KRecord* feed = group(QStringLiteral("Feed"), root, FeedType);
    // A value far from the current time, so any stamping shows. For a feed, needsRefresh() counts
    // from this field; if opened() wrote here, looking at a feed would put off its next refresh.
    A::opening(*feed) = 1234.0;
    clearMarks(feed);
    feed->opened();
    EXPECT_EQ(feed->opening(), 1234.0) << "a feed's opening date is its last refresh";
    EXPECT_FALSE(marked(feed));
}

TEST_F(RecordFlags, ChangedStampsWithoutMarking)
{
    KRecord* r = doc(root);
    clearMarks(r);
    // The stamp is written and yet the record does not count as modified, unlike opened() and
    // refreshed(), which leave a mark.
    r->changed();
    expectNow(r->changing());
    EXPECT_FALSE(r->isModified());
}

TEST_F(RecordFlags, RefreshedKeepsTheIntervalAtLeastAMinute)
{
    struct Case {
        double interval, after;
    };
    // Intervals below 60 seconds are raised to 60, even 0 and 59.9; 60 itself and longer ones
    // stay.
    const Case cases[] = {{10.0, 60.0}, {0.0, 60.0}, {59.9, 60.0}, {60.0, 60.0}, {3600.0, 3600.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        KRecord* feed = group(QStringLiteral("Feed"), root, FeedType);
        A::appearance(*feed).time = c.interval;
        clearMarks(feed);
        feed->refreshed();
        EXPECT_EQ(feed->interval(), c.after);
        expectNow(feed->opening());
        EXPECT_TRUE(marked(feed));
    }
}

TEST_F(RecordFlags, NeedsRefreshOnlyForFeedsDueWithAURLOutsideTheTrash)
{
    // A feed is due from exactly 1000 + 3600 = 4600 on; 4599.5 is too early. The last four rows
    // keep the date of 4600 and change one condition each, so each refusal has a single cause.
    struct Case {
        const char* name;
        unsigned type;
        bool url, trashed;
        double date;
        bool answer;
    };
    // Last refreshed at 1000 with an interval of 3600.
    const Case cases[] = {
        {"exactly one interval later", FeedType, true, false, 4600.0, true},
        {"long after", FeedType, true, false, 1.0e7, true},
        {"just before", FeedType, true, false, 4599.5, false},
        {"before the refresh", FeedType, true, false, 0.0, false},
        {"without URL", FeedType, false, false, 4600.0, false},
        {"in the trash", FeedType, true, true, 4600.0, false},
        {"a group", GroupType, true, false, 4600.0, false},
        {"a bookmark", BookmarkType, true, false, 4600.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* r = c.type == BookmarkType ? doc(c.trashed ? base.trash : root, c.type)
                                            : group(c.type == FeedType ? QStringLiteral("Feed")
                                                                       : QStringLiteral("Group"),
                                                    c.trashed ? base.trash : root, c.type);
        if (c.url) A::url(*r) = QStringLiteral("https://example.org/feed.xml");
        A::opening(*r) = 1000.0;
        A::appearance(*r).time = 3600.0;
        EXPECT_EQ(r->needsRefresh(c.date, 3600.0), c.answer);
        EXPECT_EQ(r->needsRefresh(c.date), c.answer) << "the record's own interval";
    }
}

TEST_F(RecordFlags, NeedsRefreshNowWithTheFeedsInterval)
{
    KRecord* feed = group(QStringLiteral("Feed"), root, FeedType);
    A::url(*feed) = QStringLiteral("https://example.org/feed.xml");
    A::appearance(*feed).time = 3600.0;
    // 7200 seconds is twice the interval and 60 far below it, so the time the test itself takes
    // cannot change either answer.
    A::opening(*feed) = platform::referenceSecondsNow() - 7200.0;
    EXPECT_TRUE(feed->needsRefresh());
    A::opening(*feed) = platform::referenceSecondsNow() - 60.0;
    EXPECT_FALSE(feed->needsRefresh());
}

TEST_F(RecordFlags, SynchronizeOnlyFromASecondNewer)
{
    struct Case {
        double offset; // of the file's date after the record's modification
        bool answer;
    };
    // The file must be newer by a full second: 0.999 is the last step below it that a QDateTime,
    // with its milliseconds, can hold. Equal and older dates answer false.
    const Case cases[] = {{0.5, false}, {0.999, false}, {1.0, true},  {5.0, true},
                          {0.0, false}, {-3.0, false},  {1.0e6, true}};
    KRecord* r = doc(root);
    A::modification(*r) = 1000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(r->shouldSynchronize(platform::dateFromReferenceSeconds(1000.0 + c.offset)),
                  c.answer);
    }
    EXPECT_FALSE(r->shouldSynchronize(QDateTime())) << "no date";
    // No ordering comparison with NaN is true, so the difference never reaches a second and the
    // answer is false.
    A::modification(*r) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(r->shouldSynchronize(platform::dateFromReferenceSeconds(1.0e6)))
        << "a difference that cannot be compared";
}

} // namespace
