// What items answer for display: titles with counts, colours and fonts,
// column values and tool tips.

#include "tests/browser/BrowserTestSupport.h"

#include <QtCore/QObject>
#include <QtGui/QFont>

using namespace itemtest;

namespace {

// Wraps records in ManagerItem objects and checks the text, colours, fonts and images they give to
// a view. Many expected values are asked of the record itself, so these tests fix which value
// belongs to which column and not how it is formatted. Settings are written before an item is
// asked, because titles and colours depend on them. Items without a record, and items made from a
// word, cover the answers given when there is nothing to ask.
class ItemDisplay : public ItemTest {
protected:
    // A group of that kind holding 10 documents (deep: 5 in a subgroup), the
    // first unread of them unread.
    KRecord* filledGroup(const QString& title, unsigned type, const QString& table, int unread)
    {
        KRecord* g = group(title, root, table, type);
        KRecord* sub = group(QStringLiteral("sub"), g);
        // Nine documents and the subgroup itself make the ten that the titles count. Five
        // documents go into the subgroup and four directly into the group.
        for (int i = 0; i < 9; ++i) {
            KRecord* d = doc(QStringLiteral("d%1").arg(i), i < 5 ? sub : g);
            // The unread documents come first and so lie in the subgroup when there are three of
            // them. The group has no unread document of its own, which means the 3 in its title
            // must be counted through all levels.
            if (i < unread) d->setUnread(true);
        }
        // Counts are cached, so values taken while the tree was being built have to be dropped
        // before a title is asked for.
        g->invalidateCachedValues();
        g->invalidateParentsUnreadChildren();
        return g;
    }
};

TEST_F(ItemDisplay, TitlesCarryTheCountsOfTheirGroups)
{
    struct Case {
        const char* name;
        unsigned type;
        const char* table;
        int unread;
        bool show;
        QString title;
    };
    // With unread documents the title shows unread/all, without them only the total. The setting
    // governs ordinary groups. Feeds and the incoming group show their unread documents even when
    // it is off, but a feed with none unread then falls back to the bare title.
    const Case cases[] = {
        {"a group with unread", GroupType, "Group", 3, true, "Title (3/10)"},
        {"a group with unread, counts off", GroupType, "Group", 3, false, "Title"},
        {"a feed with unread, counts off", FeedType, "Feed", 3, false, "Title (3/10)"},
        {"the incoming group, counts off", GroupType, "ComeIn", 3, false, "Title (3/10)"},
        {"a group without unread", GroupType, "Group", 0, true, "Title (10)"},
        {"a feed without unread, counts off", FeedType, "Feed", 0, false, "Title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPreference(BrowserPreferences::kDisplayNumberOfChildsKey, c.show);
        KRecord* g =
            filledGroup(QStringLiteral("Title"), c.type, QString::fromLatin1(c.table), c.unread);
        // Checks the tree before the title, so that a wrong count in the record is not mistaken
        // for a wrong title.
        ASSERT_EQ(g->numberOfDeepChildren(), 10);
        ManagerItem item(g, nullptr);
        EXPECT_EQ(item.displayTitle(), c.title);
        // The counts belong to the display title only; the plain title never carries them.
        EXPECT_EQ(item.title(), QStringLiteral("Title"));
    }
}

TEST_F(ItemDisplay, LeavesAndItemsWithoutRecordShowTheBareTitle)
{
    KRecord* note = doc(QStringLiteral("Note"));
    // Set unread to show that a document gets no count in its title, even when a group in its
    // place would.
    note->setUnread(true);
    ManagerItem leaf(note, nullptr);
    EXPECT_EQ(leaf.displayTitle(), QStringLiteral("Note"));
    ManagerItem none(nullptr, nullptr);
    EXPECT_EQ(none.displayTitle(), QString());

    // A word of a word net shows capitalised.
    kernel::Node* word = db->netAtIndex(4)->createNeuronWithString(QStringLiteral("blue whale"));
    ASSERT_TRUE(word);
    ManagerItem hit(word, 0.5f);
    // The item stands for a word and not for a record, so its title comes from the node, with each
    // word capitalised.
    EXPECT_EQ(hit.record(), nullptr);
    EXPECT_EQ(hit.title(), QStringLiteral("Blue Whale"));
    EXPECT_EQ(hit.displayTitle(), QStringLiteral("Blue Whale"));
    EXPECT_EQ(hit.objectValueForIdentifier(QStringLiteral("title"), nullptr, false),
              QVariant(QStringLiteral("Blue Whale")));
    // The title column works without a record, but the kind can only come from one, so the answer
    // is an invalid value and not an empty string.
    EXPECT_FALSE(hit.objectValueForIdentifier(QStringLiteral("kind"), nullptr, false).isValid());
}

TEST_F(ItemDisplay, AViewDecidesOnTheCountsOfItsOwnTitles)
{
    setPreference(BrowserPreferences::kDisplayNumberOfChildsKey, false);
    KRecord* g = filledGroup(QStringLiteral("Title"), GroupType, QStringLiteral("Group"), 0);
    ManagerItem item(g, nullptr);
    QObject showing, hiding, silent;
    // The view answers through a dynamic Qt property. Reading a property that was never set gives
    // an invalid QVariant, so a view that says nothing can be told from one that says false.
    showing.setProperty("displayNumberOfChilds", true);
    hiding.setProperty("displayNumberOfChilds", false);
    EXPECT_EQ(item.displayTitleForControlView(&showing), QStringLiteral("Title (10)"));
    EXPECT_EQ(item.displayTitleForControlView(&hiding), QStringLiteral("Title"));
    // A view without the property and a missing view both leave the decision to the setting, which
    // is off here.
    EXPECT_EQ(item.displayTitleForControlView(&silent), QStringLiteral("Title"));
    EXPECT_EQ(item.displayTitleForControlView(nullptr), QStringLiteral("Title"));
}

// Counting a smart group means running its search, so a title may do that only when the search is
// fast. Once the children are loaded, the count is known and can be shown for a slow one too.
TEST_F(ItemDisplay, SmartGroupsCountOnlyFastSearchesBeforeLoading)
{
    KRecord* one = doc(QStringLiteral("one"));
    KRecord* two = doc(QStringLiteral("two"));
    KRecord* record = nullptr;
    std::shared_ptr<FakeSmartGroup> fake = smart(QStringLiteral("Smart"), &record);
    // The test keeps a shared pointer to the fake search, so it can change the results and the
    // speed later and see how often it was asked.
    fake->results = QList<KRecord*>{one, two};

    ManagerItem slow(record, nullptr);
    EXPECT_EQ(slow.displayTitle(), QStringLiteral("Smart"));
    EXPECT_EQ(fake->asked, 0) << "a slow search ran for a title";
    // Asking for the children runs the search and loads both results. The title below can then
    // show 2 without another slow search.
    EXPECT_EQ(slow.numberOfChildren(), 2);
    EXPECT_EQ(slow.displayTitle(), QStringLiteral("Smart (2)"));

    fake->fast = true;
    // A new item is needed here, since the earlier one has its children loaded and would show the
    // count anyway.
    ManagerItem fast(record, nullptr);
    EXPECT_EQ(fast.displayTitle(), QStringLiteral("Smart (2)"));
    // The title got its 2 from the search alone, and no child items were made for it.
    EXPECT_EQ(fast.count(), 0) << "counting made items";

    setPreference(BrowserPreferences::kDisplayNumberOfChildsKey, false);
    ManagerItem off(record, nullptr);
    EXPECT_EQ(off.displayTitle(), QStringLiteral("Smart"));
    // Even a view that shows counts leaves smart groups to the setting.
    QObject showing;
    showing.setProperty("displayNumberOfChilds", true);
    EXPECT_EQ(off.displayTitleForControlView(&showing), QStringLiteral("Smart"));

    setPreference(BrowserPreferences::kDisplayNumberOfChildsKey, true);
    // An empty result gives the bare title instead of a zero in brackets.
    fake->results = QList<KRecord*>{};
    ManagerItem empty(record, nullptr);
    EXPECT_EQ(empty.displayTitle(), QStringLiteral("Smart"));
}

TEST_F(ItemDisplay, ColoursAndFontsFollowTheRecordAndTheSettings)
{
    const QString url = QStringLiteral("https://example.org/same");
    KRecord* bookmark = doc(QStringLiteral("Link"), root, BookmarkType);
    searchtest::SearchTest::setURL(bookmark, url);
    KRecord* twin = doc(QStringLiteral("Twin"), root, BookmarkType);
    // Two bookmarks with the same URL count as duplicates of each other.
    searchtest::SearchTest::setURL(twin, url);
    KRecord* replicated = doc(QStringLiteral("Replicated"));
    // Adding the record to a second group makes it a replicant: one record with two parents, not a
    // copy.
    ASSERT_TRUE(addChild(group(QStringLiteral("Other")), replicated));
    KRecord* plain = doc(QStringLiteral("Plain"));
    KRecord* both = doc(QStringLiteral("Both"), root, BookmarkType);
    searchtest::SearchTest::setURL(both, url);
    ASSERT_TRUE(addChild(group(QStringLiteral("Third")), both));
    // The colour table relies on these states, so the test stops here if the records were not set
    // up as meant.
    ASSERT_TRUE(bookmark->isDuplicated());
    ASSERT_TRUE(replicated->isReplicated());
    ASSERT_FALSE(replicated->isDuplicated());
    ASSERT_TRUE(both->isReplicated() && both->isDuplicated());

    const QColor black(Qt::black);
    struct Case {
        const char* name;
        KRecord* record;
        bool unread, highlight, colorize;
        QColor color;
        bool bold, italic, underlined;
    };
    // Highlighting gives links their colour and underline. Colorizing gives duplicates their
    // colour and bold type, and replicants their colour and italics. The duplicate colour replaces
    // the link colour, but the underline stays. A record that is both takes the replicant colour
    // with bold and italic together. Unread records are bold regardless of these settings.
    const Case cases[] = {
        {"an unread bookmark", bookmark, true, true, false, ManagerItem::linkColor(), true, false,
         true},
        {"a bookmark, links plain", bookmark, false, false, false, black, false, false, false},
        {"a duplicated bookmark, colorized", bookmark, false, true, true,
         ManagerItem::duplicateColor(), true, false, true},
        {"a replicant, colorized", replicated, false, true, true, ManagerItem::replicantColor(),
         false, true, false},
        {"a replicant, not colorized", replicated, false, true, false, black, false, false, false},
        {"replicated and duplicated", both, false, false, true, ManagerItem::replicantColor(), true,
         true, false},
        {"an unread document", plain, true, true, true, black, true, false, false},
        {"a plain document", plain, false, true, true, black, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share records, so the unread state and both settings are set anew each time and do
        // not depend on the order of the table.
        c.record->setUnread(c.unread);
        setPreference(BrowserPreferences::kHighlightLinksKey, c.highlight);
        setPreference(BrowserPreferences::kColorizeInstancesKey, c.colorize);
        ManagerItem item(c.record, nullptr);
        QFont font;
        // Starts as the opposite of the expected value, so the check fails if getColorAndFont does
        // not write it.
        bool underlined = !c.underlined;
        EXPECT_EQ(item.getColorAndFont(&font, &underlined), c.color);
        EXPECT_EQ(font.bold(), c.bold);
        EXPECT_EQ(font.italic(), c.italic);
        EXPECT_EQ(underlined, c.underlined);
    }

    ManagerItem none(nullptr, nullptr);
    // Starts as true to show that the flag is reset even when there is no record.
    bool underlined = true;
    QFont font;
    EXPECT_EQ(none.getColorAndFont(&font, &underlined), black);
    EXPECT_FALSE(underlined);
    EXPECT_EQ(ManagerItem::replicantColor(), QColor::fromRgbF(0.67f, 0.0f, 0.0f));
    EXPECT_EQ(ManagerItem::duplicateColor(), QColor::fromRgbF(0.0f, 0.0f, 0.67f));
}

TEST_F(ItemDisplay, ColumnValuesByIdentifier)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* note = doc(QStringLiteral("Note"), folder);
    note->setComment(QStringLiteral("a comment"));
    note->setStringURL(QStringLiteral("https://example.org/"));
    A::path(*note) = QStringLiteral("/tmp/note.txt");
    note->setNumberOfWords(42);
    note->setFileSize(2048);
    note->setDuration(3725.0);
    note->setSize({640, 480});
    // Dates as a database gives them.
    A::creation(*note) = 7.9e8;
    A::modification(*note) = 7.91e8;
    A::addition(*note) = 7.92e8;
    KRecord* empty = doc(QStringLiteral("Empty"), folder);
    ManagerItem item(note, nullptr);
    ManagerItem blank(empty, nullptr);
    ManagerItem groupItem(folder, nullptr);

    struct Case {
        ManagerItem* item;
        QString identifier;
        QVariant value;
    };
    // Identifiers are compared exactly, so "Title" with a capital finds nothing and gives an
    // invalid value, as do empty and unknown ones. The word count comes as text: a document
    // without words shows "-", and a group shows the sum over everything below it.
    const Case cases[] = {
        {&item, "title", "Note"},
        {&item, "titleWithIcon", "Note"},
        {&item, "kind", note->kind()},
        {&item, "size", note->fileSizeString()},
        {&item, "width_height", note->sizeString()},
        {&item, "duration", note->durationString()},
        {&item, "path", note->path()},
        {&item, "url", "https://example.org/"},
        {&item, "label", note->labelDescription()},
        {&item, "wordcount", "42"},
        {&blank, "wordcount", "-"},
        {&groupItem, "wordcount", QString::number(folder->numberOfDeepWords())},
        {&item, "comment", "a comment"},
        {&item, "location", note->displayLocation()},
        {&item, "creation", QVariant(note->creationDate())},
        {&item, "modification", QVariant(note->modificationDate())},
        {&item, "addition", QVariant(note->additionDate())},
        {&item, "Title", QVariant()},
        {&item, "", QVariant()},
        {&item, "nonsense", QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(c.item->objectValueForIdentifier(c.identifier, nullptr, false), c.value);
    }
    // With the last argument true, the date columns give the age as text. In the table above it is
    // false, and they give the date itself.
    EXPECT_EQ(item.objectValueForIdentifier(QStringLiteral("addition"), nullptr, true),
              QVariant(note->localizedAdditionAgeDescription()));
    EXPECT_EQ(item.objectValueForIdentifier(QStringLiteral("creation"), nullptr, true),
              QVariant(note->localizedCreationAgeDescription()));
    EXPECT_EQ(item.objectValueForIdentifier(QStringLiteral("modification"), nullptr, true),
              QVariant(note->localizedModificationAgeDescription()));
    EXPECT_EQ(item.comment(), QStringLiteral("a comment"));
    EXPECT_EQ(item.URL(), QStringLiteral("https://example.org/"));
    EXPECT_EQ(item.state(), 0);
    // This method returns a formatted text, unlike the column of the same name, which returns a
    // date value.
    EXPECT_EQ(item.modification(), note->localizedModificationDateDescription());
}

// The database's own groups are made without dates; a date never set is no
// date rather than the reference date of 1 January 2001.
TEST_F(ItemDisplay, DatesNeverSetShowNothing)
{
    KRecord* inbox = group(QStringLiteral("Inbox"));
    // Zero marks a date that was never set. All three are cleared explicitly, so the test does not
    // depend on what a new group is given.
    A::creation(*inbox) = 0.0;
    A::modification(*inbox) = 0.0;
    A::addition(*inbox) = 0.0;
    KRecord* dated = doc(QStringLiteral("Dated"));
    A::creation(*dated) = 7.9e8;
    A::modification(*dated) = 7.91e8;
    A::addition(*dated) = 7.92e8;
    ManagerItem none(inbox, nullptr);
    ManagerItem some(dated, nullptr);
    for (const char* identifier : {"creation", "modification", "addition"}) {
        SCOPED_TRACE(identifier);
        // Both forms have to be empty: an age worked out from the zero would be as wrong as the
        // date.
        for (bool relative : {false, true}) {
            EXPECT_FALSE(
                none.objectValueForIdentifier(QString::fromLatin1(identifier), nullptr, relative)
                    .isValid());
            EXPECT_TRUE(
                some.objectValueForIdentifier(QString::fromLatin1(identifier), nullptr, relative)
                    .isValid());
        }
    }
    // The text methods return an empty string for a missing date, where the columns return an
    // invalid value.
    EXPECT_TRUE(none.creation().isEmpty());
    EXPECT_TRUE(none.modification().isEmpty());
    EXPECT_TRUE(none.addition().isEmpty());
    EXPECT_EQ(some.creation(), dated->localizedCreationDateDescription());
}

TEST_F(ItemDisplay, ToolTipsForTitlesAndTheLongColumns)
{
    KRecord* note = doc(QStringLiteral("Note"));
    note->setComment(QStringLiteral("a long comment"));
    note->setStringURL(QStringLiteral("https://example.org/x"));
    ManagerItem item(note, nullptr);
    // The tip for a title adds where the record lies. The comment and URL columns give their full
    // text.
    EXPECT_EQ(item.toolTipForIdentifier(nullptr, QStringLiteral("title"), nullptr),
              note->toolTipWithLocation());
    EXPECT_EQ(item.toolTipForIdentifier(nullptr, QStringLiteral("comment"), nullptr),
              QStringLiteral("a long comment"));
    EXPECT_EQ(item.toolTipForIdentifier(nullptr, QStringLiteral("url"), nullptr),
              QStringLiteral("https://example.org/x"));
    // A null string, not just an empty one, says that the column has no tip of its own.
    EXPECT_TRUE(item.toolTipForIdentifier(nullptr, QStringLiteral("kind"), nullptr).isNull());
    ManagerItem none(nullptr, nullptr);
    EXPECT_TRUE(none.toolTipForIdentifier(nullptr, QStringLiteral("title"), nullptr).isNull());
}

TEST_F(ItemDisplay, IconsComeFromTheRecord)
{
    KRecord* note = doc(QStringLiteral("Note"));
    ManagerItem item(note, nullptr);
    bool isIcon = false;
    varno::ImagePtr image = item.iconWithSize(QSizeF(32, 32), QSizeF(32, 32), false, &isIcon);
    EXPECT_TRUE(image);
    EXPECT_TRUE(isIcon);
    // The flag pointer is optional, so callers that don't need it may pass null.
    EXPECT_TRUE(item.iconWithSize(QSizeF(32, 32), QSizeF(32, 32), true, nullptr));
    // A custom icon only where the record has one of its own.
    for (KRecord* record : {note, root, trash}) {
        ManagerItem each(record, nullptr);
        // The item must agree with its record whether or not there is a custom icon, so the test
        // does not fix which of the three has one.
        EXPECT_EQ(each.customIcon() != nullptr, record->hasCustomMenuIcon());
    }
    ManagerItem none(nullptr, nullptr);
    // Without a record there is no image, even when the caller asks with the same arguments that
    // gave one above, and the label colour is invalid.
    EXPECT_EQ(none.iconWithSize(QSizeF(32, 32), QSizeF(32, 32), true, nullptr), nullptr);
    EXPECT_FALSE(none.labelColor().isValid());
}

} // namespace
