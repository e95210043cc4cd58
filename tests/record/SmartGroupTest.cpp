// The smart group model: validity, setters, setTerm, tags, view settings,
// the dictionary form and copies.

#include "Zaro/record/SmartGroup.h"
#include "tests/record/RecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A shared pointer is needed because the chain functions take and return references of this kind.
SmartGroupRef fresh()
{
    return std::make_shared<SmartGroup>();
}

// Having called a setter is not enough for a valid group: the condition must be one that takes
// part in a search. The false rows set something that doesn't, such as a path alone, a label
// outside the usable range, or an empty term. Groups that are not valid also skip some reloads, so
// changes to this rule reach further than this test.
TEST(SmartGroupModel, ValidityNeedsAConditionThatSearches)
{
    struct Case {
        const char* what;
        // Applied to a new group for each row, so one row's conditions can't make another row
        // valid.
        void (*set)(SmartGroup&);
        bool valid;
    } cases[] = {
        {"fresh", [](SmartGroup&) {}, false},
        {"only a path", [](SmartGroup& g) { g.setPath(QStringLiteral("/tmp")); }, false},
        {"label above 7", [](SmartGroup& g) { g.setLabel(8, false); }, false},
        {"operator 9", [](SmartGroup& g) { g.setWidth(10, 9); }, false},
        {"empty title", [](SmartGroup& g) { g.setTitle(QString()); }, false},
        {"title", [](SmartGroup& g) { g.setTitle(QStringLiteral("a")); }, true},
        {"every field", [](SmartGroup& g) { g.setAll(QStringLiteral("a")); }, true},
        {"tags", [](SmartGroup& g) { g.setTags(QStringLiteral("t")); }, true},
        {"metadata key",
         [](SmartGroup& g) {
             g.setMetaDataDictionary({{QStringLiteral("kMDItemAuthors"), QStringLiteral("x")}});
         },
         true},
        {"label 0", [](SmartGroup& g) { g.setLabel(0, false); }, true},
        {"kind", [](SmartGroup& g) { g.setContentType(PDFType, false); }, true},
        {"date", [](SmartGroup& g) { g.setOpening(9); }, true},
        {"has script", [](SmartGroup& g) { g.setContainsScript(0); }, true},
        {"size operator 5", [](SmartGroup& g) { g.setSize(1, 5); }, true},
        {"valid chain",
         [](SmartGroup& g) {
             auto chained = std::make_shared<SmartGroup>();
             // The outer group has no condition itself and is valid through this one. The next row
             // chains an empty group, which adds nothing.
             chained->setUnread(1);
             g.setSmartGroup(chained);
         },
         true},
        {"invalid chain", [](SmartGroup& g) { g.setSmartGroup(std::make_shared<SmartGroup>()); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartGroup g;
        c.set(g);
        EXPECT_EQ(g.isValid(), c.valid);
    }
}

// Sends the same operator through all five setters that take one, on both sides of the limit: 5 is
// stored as it is, 6 becomes -1. Negative values and 0 pass unchanged.
TEST(SmartGroupModel, OperatorsAboveFiveTurnTheConditionOff)
{
    for (qint8 op : {qint8(-1), qint8(0), qint8(5), qint8(6), qint8(9), qint8(100)}) {
        SCOPED_TRACE(int(op));
        SmartGroup g;
        g.setWidth(640, op);
        g.setHeight(480, op);
        g.setWordCount(7, op);
        g.setDuration(1.5, op);
        // The value needs more than 32 bits. Cut down to 32 it would be 0, so reading it back
        // below also checks the width of the field.
        g.setSize(1ull << 40, op);
        const qint8 stored = op > 5 ? qint8(-1) : op;
        EXPECT_EQ(g.widthOperator(), stored);
        EXPECT_EQ(g.heightOperator(), stored);
        EXPECT_EQ(g.wordCountOperator(), stored);
        EXPECT_EQ(g.durationOperator(), stored);
        EXPECT_EQ(g.sizeOperator(), stored);
        // Switching off the operator leaves the value next to it untouched.
        EXPECT_EQ(g.width(), 640u);
        EXPECT_EQ(g.size(), 1ull << 40);
    }
}

// Checks that setSmartGroup refuses a link that would close a cycle or make the chain too long. A
// cycle would keep code that follows the chain from reaching an end, and shared pointers in a ring
// would never be freed.
TEST(SmartGroupModel, ChainsRefuseCyclesAndDepth)
{
    // Must exist before the refused calls, since the test looks for their message at the end.
    zarotest::LogCapture log;
    auto a = fresh(), b = fresh(), c = fresh();
    EXPECT_FALSE(a->setSmartGroup(a)) << "itself";
    EXPECT_TRUE(a->setSmartGroup(b));
    EXPECT_TRUE(b->setSmartGroup(c));
    // At this point a leads to b and b to c, so this link would close a ring of three. The check
    // therefore has to follow the whole chain, not just compare the two groups.
    EXPECT_FALSE(c->setSmartGroup(a)) << "a longer cycle";
    EXPECT_FALSE(b->setSmartGroup(a));
    EXPECT_EQ(c->smartGroup(), nullptr);
    // A refused call keeps the earlier link: b still leads to c after the attempt to point it at
    // a.
    EXPECT_EQ(b->smartGroup(), c);
    EXPECT_TRUE(a->chainIsSound());
    EXPECT_TRUE(log.contains(QStringLiteral("cannot be chained")));

    // A chain of kMaxChainDepth groups is the deepest one.
    SmartGroupRef head = fresh();
    // The first head is a chain of one group and each pass puts one more in front. Starting at 1
    // therefore ends with exactly kMaxChainDepth groups, and the one added after the loop is the
    // first too many.
    for (int i = 1; i < SmartGroup::kMaxChainDepth; ++i) {
        SmartGroupRef next = fresh();
        ASSERT_TRUE(next->setSmartGroup(head)) << i;
        head = next;
    }
    EXPECT_TRUE(head->chainIsSound());
    EXPECT_FALSE(fresh()->setSmartGroup(head));
    // Null is accepted and ends the chain, so it is the way to remove a link.
    EXPECT_TRUE(a->setSmartGroup(nullptr));
    EXPECT_EQ(a->smartGroup(), nullptr);
}

// Checks how setTerm spreads one term over the text fields by its mask. Bit 0x01 is the title,
// 0x20 the text, and 0x1C covers comment, URL and metadata. A mask holding all five, 0x3D or
// 0xFFFF, puts the term into the field for everything and clears the single ones, while 0xFFFFFFFF
// leaves those as they were.
TEST(SmartGroupModel, SetTermFillsTheFieldsOfTheMask)
{
    struct Case {
        const char* what;
        QString term;
        quint32 within;
        quint32 label;
        qint8 checked;
        // The mode that setTerm picks: 0 (any) for a term without filters, 1 (all) once a label or
        // checked state is given, and also 1 when no usable term is left.
        qint8 condition;
        // Expected text of each field afterwards: "x" means written, "old" means left alone and a
        // null pointer means cleared.
        const char* all;
        const char* title;
        const char* text;
        const char* comment;
        const char* url;
        const char* metaData;
    } cases[] = {
        {"title, no filters", QStringLiteral("x"), 0x01, 0x7FFFFFFF, -1, 0, "old", "x", nullptr,
         nullptr, nullptr, nullptr},
        {"title and a label", QStringLiteral("x"), 0x01, 3, -1, 1, "old", "x", nullptr, nullptr,
         nullptr, nullptr},
        {"title and checked", QStringLiteral("x"), 0x01, 0x7FFFFFFF, 1, 1, "old", "x", nullptr,
         nullptr, nullptr, nullptr},
        {"every field", QStringLiteral("x"), 0xFFFFFFFF, 0x7FFFFFFF, -1, 0, "x", "old", "old",
         "old", "old", "old"},
        {"the five text fields", QStringLiteral("x"), 0x3D, 0x7FFFFFFF, -1, 0, "x", nullptr,
         nullptr, nullptr, nullptr, nullptr},
        {"the stored default", QStringLiteral("x"), 0xFFFF, 5, -1, 1, "x", nullptr, nullptr,
         nullptr, nullptr, nullptr},
        {"title and text", QStringLiteral("x"), 0x21, 0x7FFFFFFF, -1, 0, "old", "x", "x", nullptr,
         nullptr, nullptr},
        {"comment, URL, metadata", QStringLiteral("x"), 0x1C, 0x7FFFFFFF, -1, 0, "old", nullptr,
         nullptr, "x", "x", "x"},
        {"white space only", QStringLiteral(" \t\n "), 0x01, 0x7FFFFFFF, -1, 1, "old", nullptr,
         nullptr, nullptr, nullptr, nullptr},
        {"no term", QString(), 0, 0x7FFFFFFF, -1, 1, "old", nullptr, nullptr, nullptr, nullptr,
         nullptr},
    };
    // Turns a null pointer into a null string. QString compares null and empty as equal, so these
    // checks accept either for a cleared field.
    auto str = [](const char* s) { return s ? QString::fromUtf8(s) : QString(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartGroup g;
        // Fills every text field first. With empty fields, one that setTerm clears would look the
        // same as one it doesn't touch.
        for (void (SmartGroup::*set)(const QString&) :
             {&SmartGroup::setAll, &SmartGroup::setTitle, &SmartGroup::setText,
              &SmartGroup::setComment, &SmartGroup::setStringURL, &SmartGroup::setMetaData})
            (g.*set)(QStringLiteral("old"));
        // Tags, the metadata dictionary and the kind with its negation are set so that the checks
        // below can show setTerm resetting them, whatever the mask.
        g.setTags(QStringLiteral("t"));
        g.setMetaDataDictionary({{QStringLiteral("k"), QStringLiteral("v")}});
        g.setContentType(PDFType, true);
        g.setTerm(c.term, c.within, c.label, c.checked, -1, -1);
        EXPECT_EQ(g.condition(), c.condition);
        EXPECT_EQ(g.all(), str(c.all));
        EXPECT_EQ(g.title(), str(c.title));
        EXPECT_EQ(g.text(), str(c.text));
        EXPECT_EQ(g.comment(), str(c.comment));
        EXPECT_EQ(g.stringURL(), str(c.url));
        EXPECT_EQ(g.metaData(), str(c.metaData));
        EXPECT_TRUE(g.tags().isNull());
        EXPECT_TRUE(g.metaDataDictionary().isEmpty());
        EXPECT_EQ(g.contentType(), SmartGroup::kAnyKind);
        EXPECT_FALSE(g.contentTypeNot());
        EXPECT_EQ(g.label(), c.label);
        EXPECT_EQ(g.checked(), c.checked);
        EXPECT_EQ(g.locked(), -1);
        EXPECT_EQ(g.unread(), -1);
    }
}

// The separator is a comma directly followed by a line feed. Either one alone belongs to the tag,
// so "a, b,\nc" gives the two tags "a, b" and "c".
TEST(SmartGroupModel, TagsSplitOnlyAtCommaAndLineFeed)
{
    struct Case {
        QString tags;
        // Null tags give no list at all, which is not the same as an empty list.
        std::optional<QStringList> expected;
    } cases[] = {
        {QString(), std::nullopt},
        {QStringLiteral("one"), QStringList{QStringLiteral("one")}},
        {QStringLiteral("one,\ntwo"), QStringList{QStringLiteral("one"), QStringLiteral("two")}},
        {QStringLiteral("one,two"), QStringList{QStringLiteral("one,two")}},
        {QStringLiteral("one\ntwo"), QStringList{QStringLiteral("one\ntwo")}},
        {QStringLiteral("a, b,\nc"), QStringList{QStringLiteral("a, b"), QStringLiteral("c")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags.toStdString());
        SmartGroup g;
        g.setTags(c.tags);
        EXPECT_EQ(g.separatedTags(), c.expected);
    }
}

// View settings sit in an optional dictionary. The getters answer with defaults while it is
// missing, and the order here matters: the reads come first to show that they don't create it, and
// the setters after them do.
TEST(SmartGroupModel, ViewSettingsHaveDefaultsAndTypedSetters)
{
    SmartGroup g;
    EXPECT_FALSE(g.hasSettings());
    EXPECT_EQ(g.sorting(), 0);
    EXPECT_FALSE(g.reverseSorting());
    EXPECT_FALSE(g.detailedIconView());
    EXPECT_EQ(g.thumbSizeForInfo(false), QSize(128, 128));
    EXPECT_EQ(g.thumbSizeForInfo(true), QSize(128, 128));
    EXPECT_EQ(g.browserView(), 0);
    EXPECT_FALSE(g.hasSettings()) << "reading makes no dictionary";

    g.setSorting(4, true);
    g.setDetailedIconView(true);
    g.setThumbSize(200, false);
    // The flag selects a second, separate size. The 64 here doesn't replace the 200 stored just
    // before.
    g.setThumbSize(64, true);
    g.setBrowserView(2);
    EXPECT_EQ(g.sorting(), 4);
    EXPECT_TRUE(g.reverseSorting());
    EXPECT_TRUE(g.detailedIconView());
    EXPECT_EQ(g.thumbSizeForInfo(false), QSize(200, 200));
    EXPECT_EQ(g.thumbSizeForInfo(true), QSize(64, 64));
    EXPECT_EQ(g.browserView(), 2);
    // The setter takes a whole number, but the dictionary must hold a float; code that writes this
    // key directly has to keep to that type.
    EXPECT_EQ(g.settings().value(QStringLiteral("ThumbSize")).metaType().id(), QMetaType::Float);

    // Writes through the returned reference, past the setter, to get a fraction in. The getter
    // cuts 99.9 to 99 and doesn't round up to 100.
    g.settings().insert(QStringLiteral("ThumbSize"), 99.9f);
    EXPECT_EQ(g.thumbSizeForInfo(false), QSize(99, 99)) << "cut to a whole number";
    // Removes the whole dictionary, after which the defaults answer again.
    g.setSettings(std::nullopt);
    EXPECT_FALSE(g.hasSettings());
    EXPECT_EQ(g.sorting(), 0);
}

// Two overloads share one name and are told apart by their arguments: the first takes label,
// states and kind, the second a date code and a kind. Besides the conditions they preset the view,
// with browser view 3 for the first, and sorting 4 in reverse with view 0 for the second.
TEST(SmartGroupModel, ConstructorsSetTheirConditionsAndViews)
{
    SmartGroupRef unread = SmartGroup::smartGroupNamed(QStringLiteral("Unread"), 0x7FFFFFFF, -1, -1,
                                                       1, SmartGroup::kAnyDocumentKind);
    EXPECT_EQ(unread->name(), QStringLiteral("Unread"));
    EXPECT_EQ(unread->unread(), 1);
    EXPECT_EQ(unread->condition(), 1);
    EXPECT_EQ(unread->contentType(), SmartGroup::kAnyDocumentKind);
    EXPECT_EQ(unread->browserView(), 3);
    EXPECT_TRUE(unread->isValid());
    EXPECT_TRUE(unread->isFastSearch());

    SmartGroupRef today = SmartGroup::smartGroupNamed(QStringLiteral("Today"), 1, PDFType);
    EXPECT_EQ(today->modification(), 1);
    EXPECT_EQ(today->contentType(), PDFType);
    EXPECT_EQ(today->sorting(), 4);
    EXPECT_TRUE(today->reverseSorting());
    EXPECT_EQ(today->browserView(), 0);
    // Comes from the modification date condition that this overload sets.
    EXPECT_EQ(today->iconNameForSize(32), QStringLiteral("Clock"));
}

// A date condition wins over an unread one, as the row with both gives the clock. The unread icon
// appears for 0 as well as 1, since both are set conditions, but at size 16 and not at 32.
TEST(SmartGroupModel, IconNamesFollowTheConditions)
{
    struct Case {
        qint8 creation;
        qint8 unread;
        int size;
        const char* icon;
    } cases[] = {
        {0, -1, 16, ""},      {2, -1, 16, "Clock"}, {2, 1, 16, "Clock"},
        {0, 1, 16, "unread"}, {0, 0, 16, "unread"}, {0, 1, 32, ""},
    };
    for (const Case& c : cases) {
        SmartGroup g;
        g.setCreation(c.creation);
        g.setUnread(c.unread);
        EXPECT_EQ(g.iconNameForSize(c.size), QString::fromUtf8(c.icon))
            << int(c.creation) << " " << int(c.unread) << " " << c.size;
    }
}

// Follows a group through its dictionary and through copy(). The conditions travel inside the data
// block, while name and settings have their own keys and are left out when not set.
TEST(SmartGroupModel, DictionaryCarriesNameAndSettingsOnlyWhenSet)
{
    SmartGroup g;
    g.setTitle(QStringLiteral("term"));
    QVariantMap plain = g.dictionary();
    EXPECT_EQ(plain.keys(), QStringList{QStringLiteral("data")});
    EXPECT_EQ(plain.value(QStringLiteral("data")).toByteArray(), g.data());

    g.setName(QStringLiteral("Saved"));
    g.setSorting(3, false);
    // A count is cached so that the checks can show it is not saved: the dictionary has three
    // entries for data, name and settings, and the group read back reports -1.
    g.setNumberOfResults(12);
    const QVariantMap full = g.dictionary();
    EXPECT_EQ(full.size(), 3);
    EXPECT_EQ(full.value(QStringLiteral("name")).toString(), QStringLiteral("Saved"));

    SmartGroupRef back = SmartGroup::withDictionary(full);
    EXPECT_EQ(back->title(), QStringLiteral("term"));
    EXPECT_EQ(back->name(), QStringLiteral("Saved"));
    EXPECT_EQ(back->sorting(), 3);
    EXPECT_EQ(back->cachedNumberOfResults(), -1);

    // copy() takes less than the dictionary does: the conditions come along, byte for byte in
    // data(), but name, settings and count start afresh.
    SmartGroupRef copy = g.copy();
    EXPECT_EQ(copy->title(), QStringLiteral("term"));
    EXPECT_TRUE(copy->name().isNull());
    EXPECT_FALSE(copy->hasSettings());
    EXPECT_EQ(copy->cachedNumberOfResults(), -1);
    EXPECT_EQ(copy->data(), g.data());
}

// Separates the two getters. The cached one shows -1 for an unknown count, while the other turns
// that into 0 for its caller without storing the 0, so the count stays marked as unknown. Once a
// count is set, it is returned as given.
TEST(SmartGroupModel, ACountNotComputedAnswersZero)
{
    // Without any database open, nothing is evaluated.
    SmartGroup terms;
    terms.setTitle(QStringLiteral("never searched"));
    EXPECT_EQ(terms.cachedNumberOfResults(), -1);
    EXPECT_EQ(terms.numberOfResults(), 0);
    EXPECT_EQ(terms.cachedNumberOfResults(), -1) << "a term search is not run for a count";
    terms.setNumberOfResults(7);
    EXPECT_EQ(terms.numberOfResults(), 7);
}

} // namespace
