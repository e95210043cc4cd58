// The record data model: initial values, the two packed words, the setters
// and what each marks, the cached deep values and copying between records.

#include "tests/record/RecordTestSupport.h"

#include "frameworks/kernel/Net.h"
#include "platform/Base.h"
#include "platform/Dates.h"

#include <QtCore/QDir>

#include <functional>

using namespace recordtest;

namespace {

// Adds nothing to its base; the name groups the tests below into one suite, and m_brain is
// inherited. GoogleTest builds a new fixture object for each test, so members set up for one test
// are not carried into the next.
class RecordModel : public RecordBrainTest {};

TEST_F(RecordModel, KernelMadeRecordHasTheInitialValues)
{
    // No type is passed here, and the record comes out with content type 0, which counts as
    // content and as unknown at the same time.
    KRecord* r = makeRecord(*m_brain);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->contentType(), 0u);
    EXPECT_TRUE(r->isContent());
    EXPECT_TRUE(r->isUnknown());
    EXPECT_EQ(r->browserView(), 5u);
    EXPECT_EQ(r->sorting(), 0u);
    EXPECT_FALSE(r->reverseSorting());
    EXPECT_EQ(r->zoom(), 1.0f);
    // Empty and null are told apart on purpose: UUID, comment and aliases must answer a non-null
    // string even when there is nothing to give, while the MIME type of a new record stays null.
    EXPECT_TRUE(r->UUID().isEmpty());
    EXPECT_FALSE(r->UUID().isNull());
    EXPECT_FALSE(r->comment().isNull());
    EXPECT_FALSE(r->aliases().isNull());
    EXPECT_TRUE(r->MIMEType().isNull());
    EXPECT_EQ(r->uuidCRC(), 0u);
    EXPECT_EQ(A::majorVersion(*r), 2);
    EXPECT_EQ(A::minorVersion(*r), 0);
    EXPECT_EQ(r->propertiesWord(), 0u);
    // The upper half of the view word holds the browser view in its top four bits, then the sort
    // fields. 0x5000 is therefore view 5 with sort key 0 and no reverse flag. The lower half is
    // left out of the comparison.
    EXPECT_EQ(r->uiWord() >> 16, 0x5000u);
    EXPECT_EQ(r->frame(), KRecordRect{});
    EXPECT_EQ(r->visibleRange(), KRecordRange{});
    EXPECT_EQ(r->selectedRange(), KRecordRange{});
    EXPECT_EQ(r->time(), 0.0);
    EXPECT_EQ(r->creation(), 0.0);
    EXPECT_EQ(r->modification(), 0.0);
    EXPECT_EQ(r->addition(), 0.0);
    EXPECT_EQ(r->opening(), 0.0);
    EXPECT_EQ(r->fileSize(), 0u);
    EXPECT_EQ(r->encoding(), 0u);
    EXPECT_EQ(r->duration(), 0.0);
    EXPECT_FALSE(r->privateObject());
    EXPECT_TRUE(A::kind(*r).isNull());
    // -2 means that the checked state has not been computed. The deep counters use -1 for the same
    // purpose, because 0 is a valid count and -1 is already taken in the state, where it stands
    // for mixed.
    EXPECT_EQ(A::state(*r), -2);
    EXPECT_EQ(A::deepFileSize(*r), -1);
    EXPECT_EQ(A::deepChildren(*r), -1);
    EXPECT_EQ(A::unreadChildren(*r), -1);
    EXPECT_EQ(A::deepWords(*r), -1);
    EXPECT_FALSE(r->spotlightFlushNeeded());
    EXPECT_EQ(r->krecordID(), r->ID());
    EXPECT_EQ(r->numberOfDeepWords(), 0);

    // Puts the cache back to "not counted" by hand, so the next read has to count again whatever
    // the read above left behind. A record without children then reports its own 12 words.
    A::deepWords(*r) = -1;
    r->setNumberOfWords(12);
    EXPECT_EQ(r->numberOfDeepWords(), 12);
}

TEST_F(RecordModel, ContentTypeKeepsTheLowSixBits)
{
    KRecord* r = makeRecord(*m_brain);
    // The label lives in the same packed word as the content type, so a type setter that wrote too
    // many bits would damage it. It is set first and read back after the type has changed.
    r->setLabel(5);
    clearMarks(r);
    // 65 is binary 1000001; its low six bits leave 1. The seventh bit must be dropped and must not
    // spill out of the six-bit field at the top of the word.
    EXPECT_TRUE(r->setContentType(65));
    EXPECT_EQ(r->contentType(), 1u);
    EXPECT_EQ(r->label(), 5u);
    EXPECT_TRUE(r->spotlightFlushNeeded());
    EXPECT_TRUE(marked(r));
    clearMarks(r);
    EXPECT_FALSE(r->setContentType(1));
    // The value is cut to six bits before it is compared: 65 becomes 1, which is already stored,
    // so the call answers false and neither marks the record nor asks for a metadata flush.
    EXPECT_FALSE(r->setContentType(65));
    EXPECT_FALSE(marked(r));
    EXPECT_FALSE(r->spotlightFlushNeeded());
}

TEST_F(RecordModel, EachPropertySetterOwnsItsBits)
{
    // A case names a setter call, the complete properties word expected after it, and whether the
    // change must also ask for a metadata flush. Of the setters listed, the content type is the
    // one that does.
    struct Case {
        const char* name;
        std::function<bool(KRecord*)> set;
        quint32 bits;
        bool spotlight;
    };
    // The label takes five bits from bit 20: 31 << 20 is 0x01F00000, and 33 keeps 33 & 31 = 1,
    // giving 0x00100000. The content type takes the top six bits, so 63 << 26 is 0xFC000000.
    const Case cases[] = {
        {"indexed", [](KRecord* r) { return r->setIndexed(true); }, 1u << 25, false},
        {"label 31", [](KRecord* r) { return r->setLabel(31); }, 0x01F00000u, false},
        {"label 33 -> 1", [](KRecord* r) { return r->setLabel(33); }, 0x00100000u, false},
        {"locked", [](KRecord* r) { return r->setLocked(true); }, 1u << 19, false},
        {"checked", [](KRecord* r) { return r->setChecked(true); }, 1u << 18, false},
        {"classification", [](KRecord* r) { return r->setExcludeFromClassification(true); },
         1u << 16, false},
        {"see also", [](KRecord* r) { return r->setExcludeFromSeeAlso(true); }, 1u << 15, false},
        {"search", [](KRecord* r) { return r->setExcludeFromSearch(true); }, 0x4000u, false},
        {"unread", [](KRecord* r) { return r->setUnread(true); }, 0x2000u, false},
        {"type 63", [](KRecord* r) { return r->setContentType(63); }, 0xFC000000u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new record whose properties word is 0. The word can then be compared
        // as a whole, which also catches a setter that touches bits belonging to a neighbour.
        KRecord* r = makeRecord(*m_brain);
        clearMarks(r);
        EXPECT_TRUE(c.set(r));
        EXPECT_EQ(r->propertiesWord(), c.bits);
        EXPECT_TRUE(marked(r));
        EXPECT_EQ(r->spotlightFlushNeeded(), c.spotlight);
        clearMarks(r);
        EXPECT_FALSE(c.set(r)) << "a second call changes nothing";
        EXPECT_FALSE(marked(r));
    }
    // The accessors read the same bits.
    KRecord* r = makeRecord(*m_brain);
    // Written past the setters, with everything set except the content type. The label part
    // 0x00A00000 is 10 << 20. Bit 17 and the low eleven bits are set too, to show that they do not
    // disturb the accessors checked below.
    A::properties(*r) = 0x02000000u | 0x00A00000u | (1u << 19) | (1u << 18) | (1u << 17) |
                        (1u << 16) | (1u << 15) | 0x4000u | 0x2000u | 0x1000u | 0x800u | 0x7FFu;
    EXPECT_TRUE(r->indexed());
    EXPECT_EQ(r->label(), 10u);
    EXPECT_TRUE(r->locked());
    EXPECT_TRUE(r->checked());
    EXPECT_TRUE(r->excludeFromClassification());
    EXPECT_TRUE(r->excludeFromSeeAlso());
    EXPECT_TRUE(r->excludeFromSearch());
    EXPECT_TRUE(r->isUnread());
    EXPECT_FALSE(r->isRead());
    // The setter for this bit refuses records that cannot be tags, as the group role test shows.
    // The accessor has no such condition and reports the bit as stored.
    EXPECT_TRUE(r->excludeFromTagging());
    EXPECT_TRUE(r->thumbnailIsIcon());
    // The neighbouring indexed bit is 25, directly below the type field; reading 0 here shows that
    // the type accessor does not pick it up.
    EXPECT_EQ(r->contentType(), 0u);
}

TEST_F(RecordModel, SameLabelAnswersNoAndLeavesTheChangeDate)
{
    KRecord* r = makeRecord(*m_brain);
    EXPECT_TRUE(r->setLabel(3));
    clearMarks(r);
    EXPECT_FALSE(r->setLabel(3));
    // clearMarks leaves the change date at 1000.0, a value far from the current time. Still
    // finding it here proves that the refused call did not stamp the record.
    EXPECT_EQ(r->changing(), 1000.0);
    EXPECT_FALSE(r->isModified());
    // Taken before the setter runs, so the comparison with >= also holds when the clock does not
    // advance between the two readings.
    const double before = platform::referenceSecondsNow();
    EXPECT_TRUE(r->setLabel(4));
    EXPECT_GE(r->changing(), before);
    EXPECT_TRUE(r->isModified());
}

TEST_F(RecordModel, UnreadOnlyForContent)
{
    // The three node types refuse the unread mark: the setter answers false and the bit stays
    // clear. Unread counts of nodes come from the content below them instead.
    for (unsigned type : {GroupType, SmartGroupType, FeedType}) {
        KRecord* node = makeRecord(*m_brain, type);
        EXPECT_FALSE(node->setUnread(true)) << type;
        EXPECT_FALSE(node->isUnread());
    }
    // A sheet has columns but still counts as content here, so it accepts the mark like a document
    // does.
    KRecord* sheet = makeRecord(*m_brain, SheetType);
    EXPECT_TRUE(sheet->setUnread(true));
    EXPECT_TRUE(sheet->isUnread());
}

TEST_F(RecordModel, CheckedAgainstACachedState)
{
    KRecord* r = makeRecord(*m_brain);
    // With no computed state the setter has just the stored bit to compare with. That bit is
    // already clear, so nothing changes.
    EXPECT_FALSE(r->setChecked(false)) << "state -2, bit equal";
    A::state(*r) = 1; // computed: checked, the bit says otherwise
    // The cached state wins over the bit. The bit is clear, but the state says checked, so
    // unchecking is a real change; it also drops the cached state to -2 so that it is computed
    // again.
    EXPECT_TRUE(r->setChecked(false));
    EXPECT_EQ(A::state(*r), -2);
    A::state(*r) = 0;
    // Here the cached state 0 agrees with the request. The call is refused and the cache survives,
    // as nothing made it stale.
    EXPECT_FALSE(r->setChecked(false));
    EXPECT_EQ(A::state(*r), 0);
    EXPECT_TRUE(r->setChecked(true));
    EXPECT_EQ(A::state(*r), -2);
    A::state(*r) = -1; // mixed
    // The bit is already set by the call above, yet a mixed state equals neither checked nor
    // unchecked. The request must therefore go through and reset the cache.
    EXPECT_TRUE(r->setChecked(true));
    EXPECT_EQ(A::state(*r), -2);
}

TEST_F(RecordModel, BrowserViewMapping)
{
    KRecord* group = makeGroup(*m_brain);
    KRecord* trash = makeGroup(*m_brain, QStringLiteral("Trash"));
    KRecord* smart = makeRecord(*m_brain, SmartGroupType);
    KRecord* feed = makeGroup(*m_brain, QStringLiteral("Feed"), FeedType);
    KRecord* content = makeRecord(*m_brain, PDFType);
    // Pairs a requested view with the number that must end up in the top four bits of the view
    // word. The kind of record matters for view 6 alone among the views listed.
    struct Case {
        KRecord* record;
        unsigned requested;
        unsigned stored;
    };
    // View 4 is stored as 3, and 7 or above as 5. View 6, the tag view, is kept for the group and
    // the feed but becomes 5 for trash, smart group and content. For 100 the mapping must come
    // before the cut to four bits: 100 & 15 is 4, which would end as 3, not 5.
    const Case cases[] = {
        {group, 0, 0},   {group, 1, 1},   {group, 2, 2}, {group, 3, 3}, {group, 4, 3},
        {group, 5, 5},   {group, 6, 6},   {group, 7, 5}, {group, 9, 5}, {group, 15, 5},
        {trash, 6, 5},   {trash, 4, 3},   {smart, 6, 5}, {feed, 6, 6},  {content, 6, 5},
        {content, 2, 2}, {group, 100, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.record->contentType() << " " << c.requested);
        // Starts from view 1 because new records already hold 5. Without this step a call that did
        // nothing would pass the cases that expect 5.
        c.record->setBrowserView(1);
        c.record->setBrowserView(c.requested);
        EXPECT_EQ(c.record->uiWord() >> 28, c.stored);
        EXPECT_EQ(c.record->browserView(), c.stored);
    }
    // A stored 6 reads as 5 once the record no longer supports the tag view.
    KRecord* r = makeGroup(*m_brain);
    r->setBrowserView(6);
    ASSERT_EQ(r->browserView(), 6u);
    // Changing the type does not rewrite the view word. The stored 6 remains, and the accessor
    // replaces it with 5 when it is read, so a reader of the raw word and a caller of
    // browserView() can see different numbers.
    r->setContentType(SmartGroupType);
    EXPECT_EQ(r->uiWord() >> 28, 6u);
    EXPECT_EQ(r->browserView(), 5u);
    // Mapped to what is stored: no change, no mark.
    KRecord* g = makeGroup(*m_brain);
    g->setBrowserView(3);
    clearMarks(g);
    // 4 is mapped to 3 before the comparison with the stored view. Comparing the raw 4 with the
    // stored 3 would mark the record for no change.
    g->setBrowserView(4);
    EXPECT_FALSE(marked(g));
}

TEST_F(RecordModel, SortKeySplitsIntoTheViewWord)
{
    KRecord* r = makeRecord(*m_brain);
    // The lower sixteen bits belong to something other than view and sorting. They are remembered
    // here and compared after each setter call in the loop.
    const quint32 lower = A::ui(*r) & 0xFFFF;
    // sorting1 3 (bits 27-23), sorting2 2 (bits 21-16).
    A::ui(*r) = (A::ui(*r) & 0xF000FFFF) | (3u << 23) | (2u << 16);
    // The public key has eleven bits: the low five are sorting1 and the upper six are sorting2.
    // With 3 and 2 this gives 3 + 2 * 32 = 67. Bit 22 between the two fields is the reverse flag
    // and is clear here.
    EXPECT_EQ(r->sorting(), 67u);
    EXPECT_FALSE(r->reverseSorting());

    // Expected contents of the upper half of the view word for a key and direction. Seen from that
    // half, sorting1 starts at bit 7, reverse is 0x40 and sorting2 fills the low six bits.
    struct Case {
        unsigned key;
        bool reverse;
        quint32 bits; // of the 16-bit view word, view 5 included
    };
    // Key 31 fills sorting1 alone and 32 is the first to reach sorting2. Key 2047 with reverse
    // fills all twelve sort bits, 0xF80 | 0x40 | 0x3F = 0x0FFF, without reaching the view above.
    // 2053 & 0x7FF leaves 5.
    const Case cases[] = {
        {67, false, 0x5000 | (3u << 7) | 2u},
        {67, true, 0x5000 | (3u << 7) | 0x40 | 2u},
        {0, false, 0x5000},
        {31, false, 0x5000 | (31u << 7)},
        {32, false, 0x5000 | 1u},
        {2047, true, 0x5000 | 0x0FFF},
        {2048 + 5, false, 0x5000 | (5u << 7)}, // bits above 10 are dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The same record is used for all cases, so going from 2047 reversed to the last key also
        // shows that old sort bits and the reverse flag are cleared before the new ones are
        // written.
        r->setSorting(c.key, c.reverse);
        EXPECT_EQ(r->uiWord() >> 16, c.bits);
        EXPECT_EQ(r->sorting(), c.key & 0x7FF);
        EXPECT_EQ(r->reverseSorting(), c.reverse);
        EXPECT_EQ(r->uiWord() & 0xFFFF, lower) << "the lower half is never touched";
    }
    r->setSorting(2047, true);
    clearMarks(r);
    r->setSorting(2047, true);
    EXPECT_FALSE(marked(r));
    // The key is unchanged and just the direction differs. The comparison must include the reverse
    // flag, or this change would be lost without a mark.
    r->setSorting(2047, false);
    EXPECT_TRUE(marked(r));
}

TEST_F(RecordModel, ValueSettersCompareFirst)
{
    // Pairs a setter with a check that reads the value back. The flag tells whether the change
    // also asks for a metadata flush, which among these cases holds for the creation and
    // modification dates alone.
    struct Case {
        const char* name;
        std::function<void(KRecord*)> set;
        std::function<bool(KRecord*)> check;
        bool spotlight;
    };
    // Each value differs from what a new record holds, so the first call is a real change. Dates
    // count seconds from 1 January 2001 UTC: 2 January is 86400, and -3.0 lies before the start
    // and is accepted. The file size 1 << 40 would not fit 32 bits. The interval is stored in the
    // time field, so both accessors must show 3600.
    const Case cases[] = {
        {"creation", [](KRecord* r) { r->setCreation(12.5); },
         [](KRecord* r) { return r->creation() == 12.5; }, true},
        {"modification", [](KRecord* r) { r->setModification(-3.0); },
         [](KRecord* r) { return r->modification() == -3.0; }, true},
        {"creation date",
         [](KRecord* r) { r->setCreationDate(QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC)); },
         [](KRecord* r) { return r->creation() == 86400.0; }, true},
        {"file size", [](KRecord* r) { r->setFileSize(1ull << 40); },
         [](KRecord* r) { return r->fileSize() == 1ull << 40; }, false},
        {"words", [](KRecord* r) { r->setNumberOfWords(7); },
         [](KRecord* r) { return r->numberOfWords() == 7; }, false},
        {"words and characters", [](KRecord* r) { r->setNumberOfWords(7, 40); },
         [](KRecord* r) { return r->numberOfWords() == 7 && r->numberOfCharacters() == 40; },
         false},
        {"characters", [](KRecord* r) { r->setNumberOfCharacters(9); },
         [](KRecord* r) { return r->numberOfCharacters() == 9; }, false},
        {"pages", [](KRecord* r) { r->setNumberOfPages(3); },
         [](KRecord* r) { return r->numberOfPages() == 3; }, false},
        {"duration", [](KRecord* r) { r->setDuration(2.5); },
         [](KRecord* r) { return r->duration() == 2.5; }, false},
        {"interval", [](KRecord* r) { r->setInterval(3600); },
         [](KRecord* r) { return r->time() == 3600.0 && r->interval() == 3600.0; }, false},
        {"zoom", [](KRecord* r) { r->setZoom(1.5f); }, [](KRecord* r) { return r->zoom() == 1.5f; },
         false},
        {"encoding", [](KRecord* r) { r->setEncoding(4); },
         [](KRecord* r) { return r->encoding() == 4u; }, false},
        {"size",
         [](KRecord* r) {
             r->setSize({10.5f, 20.0f});
         },
         [](KRecord* r) {
             return r->size() == KRecordSize{10.5f, 20.0f};
         },
         false},
        {"pixel size",
         [](KRecord* r) {
             r->setPixelSize({640, 480});
         },
         [](KRecord* r) {
             return r->pixelSize() == KRecordSize{640, 480};
         },
         false},
        {"frame",
         [](KRecord* r) {
             r->setFrame({1, 2, 3, 4});
         },
         [](KRecord* r) {
             return r->frame() == KRecordRect{1, 2, 3, 4};
         },
         false},
        {"selected range",
         [](KRecord* r) {
             r->setSelectedRange({5, 6});
         },
         [](KRecord* r) {
             return r->selectedRange() == KRecordRange{5, 6};
         },
         false},
        {"visible range",
         [](KRecord* r) {
             r->setVisibleRange({7, 8});
         },
         [](KRecord* r) {
             return r->visibleRange() == KRecordRange{7, 8};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A record of its own for each case keeps the flush flag of an earlier setter from leaking
        // into the next check.
        KRecord* r = makeRecord(*m_brain);
        clearMarks(r);
        c.set(r);
        EXPECT_TRUE(c.check(r));
        EXPECT_TRUE(marked(r));
        EXPECT_EQ(r->spotlightFlushNeeded(), c.spotlight);
        clearMarks(r);
        // Repeats the call after the marks are cleared. The setters must compare before they
        // write, otherwise saving the same value again would dirty the record.
        c.set(r);
        EXPECT_FALSE(marked(r)) << "the same value marks nothing";
    }
}

TEST_F(RecordModel, EncodingMinusOneIsNone)
{
    KRecord* r = makeRecord(*m_brain);
    // A non-zero encoding goes in first, so the 0 read afterwards must have been written by the
    // call with -1 and is not just the initial value.
    r->setEncoding(5);
    r->setEncoding(quint32(-1));
    EXPECT_EQ(r->encoding(), 0u);
    // An invalid QDateTime has no position in time to convert; the setter must turn it into 0.0,
    // the same value a record without a creation date has.
    r->setCreationDate(QDateTime());
    EXPECT_EQ(r->creation(), 0.0) << "an invalid date is no date";
}

TEST_F(RecordModel, UUIDAndItsCRC)
{
    KRecord* r = makeRecord(*m_brain);
    clearMarks(r);
    // Creating the UUID also sets the addition date, so the time is taken before the call to have
    // a lower bound for it.
    const double before = platform::referenceSecondsNow();
    r->setUUID();
    const QString uuid = r->UUID();
    // 32 hexadecimal digits and four dashes make 36 characters; Qt would add braces by default,
    // which must not appear here. The letters are stored in upper case.
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_EQ(uuid, uuid.toUpper());
    EXPECT_EQ(uuid.count(u'-'), 4);
    EXPECT_GE(r->addition(), before);
    EXPECT_EQ(r->uuidCRC(), KRecord::crcOfUUID(uuid));
    EXPECT_NE(r->uuidCRC(), 0u);
    EXPECT_TRUE(r->spotlightFlushNeeded());
    // Without an argument the call fills in a missing UUID and leaves an existing one alone, so
    // repeating it cannot change the identity of a record.
    r->setUUID();
    EXPECT_EQ(r->UUID(), uuid) << "only when none is stored";

    // zlib's CRC-32 over the UTF-8 bytes.
    EXPECT_EQ(KRecord::crcOfUUID(QStringLiteral("123456789")), 0xCBF43926u);
    EXPECT_EQ(KRecord::crcOfUUID(QString()), 0u);

    clearMarks(r);
    // With an argument the setter replaces a different UUID, but the same text is no change and
    // leaves the record unmarked.
    EXPECT_FALSE(r->setUUID(QString(uuid)));
    EXPECT_FALSE(marked(r));
    EXPECT_TRUE(r->setUUID(QStringLiteral("123456789")));
    EXPECT_EQ(r->uuidCRC(), 0xCBF43926u);
    // A null string clears the UUID. The CRC has to follow it back to 0, since a stale value would
    // still point to the old UUID.
    EXPECT_TRUE(r->setUUID(QString()));
    EXPECT_EQ(r->uuidCRC(), 0u);
    EXPECT_TRUE(r->UUID().isEmpty());
}

TEST_F(RecordModel, DescriptionAndDimensions)
{
    KRecord* r = makeRecord(*m_brain, PDFType);
    r->setUUID(QStringLiteral("AB-12"));
    // The title holds quotes and a %1 on purpose. If the description were built with chained arg()
    // calls, a later argument could be put into the title's own %1; the text must come through
    // unchanged.
    A::title(*r) = QStringLiteral("A \"%1\" title");
    EXPECT_EQ(r->description(), QStringLiteral("KRecord <AB-12> (PDF: \"A \"%1\" title\")"));
    // Type 40 has no name to show and the record has neither UUID nor title. The description keeps
    // its frame and leaves the three places empty.
    KRecord* bare = makeRecord(*m_brain, 40);
    EXPECT_EQ(bare->description(), QStringLiteral("KRecord <> (: \"\")"));

    struct Case {
        KRecordSize size, pixels;
        int width, height;
    };
    // Width and height are chosen separately: a non-zero pixel dimension wins, otherwise the size
    // is used. With size 10 x 5 and pixels 0 x 3 the result is 10 x 3. Fractions are cut towards
    // zero, so 10.9 gives 10 and -2.7 gives -2.
    const Case cases[] = {
        {{10.9f, 5.2f}, {}, 10, 5},
        {{10.9f, 5.2f}, {640.7f, 480.0f}, 640, 480},
        {{10.0f, 5.0f}, {0.0f, 3.0f}, 10, 3},
        {{-2.7f, 0.0f}, {}, -2, 0},
    };
    for (const Case& c : cases) {
        // Both fields are written directly and for every case, so pixel dimensions from the
        // previous case cannot remain and hide the size.
        A::size(*r) = c.size;
        A::pixelSize(*r) = c.pixels;
        EXPECT_EQ(r->width(), c.width);
        EXPECT_EQ(r->height(), c.height);
    }
}

TEST_F(RecordModel, ThumbnailFlagFollowsTheField)
{
    FakeServices services;
    // Declared after the services, so it is destroyed before them and does not outlive the object
    // it points to. The same order is used in the other tests that need services.
    ServicesScope scope(&services);
    KRecord* r = makeRecord(*m_brain, PictureType);
    // Net 8 holds the thumbnail nodes. The record does not store the picture itself but links to a
    // node there, which other records may link to as well.
    kernel::Net* thumbs = m_brain->neuralNetAtIndex(8);
    kernel::Node* a = thumbs->createNeuronWithData(QByteArray("picture bytes"));
    kernel::Node* b = thumbs->createNeuronWithData(QByteArray("other bytes"));
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(r->thumbnailed());
    EXPECT_FALSE(r->supportsThumbnailOperation(1));

    EXPECT_TRUE(r->setThumbnailField(a, false));
    EXPECT_TRUE(services.released.isEmpty()) << "no thumbnail was there before";
    EXPECT_TRUE(r->thumbnailed());
    EXPECT_EQ(r->imageThumbnailField(), a);
    EXPECT_FALSE(r->thumbnailIsIcon());
    // Neither the node nor the icon flag differs from what is set, so the call must report no
    // change.
    EXPECT_FALSE(r->setThumbnailField(a, false));
    // The same (shared) thumbnail, now an icon: the flag must follow.
    EXPECT_TRUE(r->setThumbnailField(a, true));
    EXPECT_TRUE(r->thumbnailIsIcon());
    EXPECT_TRUE(services.released.isEmpty()) << "the field itself did not change";
    // Replacing one node by another makes the old thumbnail obsolete: the services are told once,
    // with the ID of the record. The first assignment and the change of the flag alone did not
    // cause this.
    EXPECT_TRUE(r->setThumbnailField(b, true));
    EXPECT_EQ(services.released, QList<quint32>{r->ID()});
    EXPECT_EQ(r->imageThumbnailField(), b);
    // The link is held from both ends. The old node must lose its parent entry for this record,
    // and the new one must have exactly one on both sides, or a later removal would leave a
    // dangling count.
    EXPECT_EQ(a->parentCount(r), 0u) << "the old field is unlinked";
    EXPECT_EQ(b->parentCount(r), 1u);
    EXPECT_EQ(r->linkCount(b), 1u);
    EXPECT_TRUE(r->setThumbnailField(nullptr, false));
    EXPECT_FALSE(r->thumbnailed());
    // Clearing a thumbnail that is already gone is no change. The result tells callers whether
    // something was removed.
    EXPECT_FALSE(r->setThumbnailField(nullptr, false));
}

TEST_F(RecordModel, FieldsByNet)
{
    KRecord* r = makeRecord(*m_brain, PlainTextType);
    kernel::Node* title = m_brain->neuralNetAtIndex(1)->createNeuronWithString("Title");
    kernel::Node* text = m_brain->neuralNetAtIndex(4)->createNeuronWithString("Some text");
    // Net 0 has no field to offer and yields null. Setting null where no field is linked is no
    // change, so the next line expects false.
    EXPECT_EQ(r->fieldWithNetID(0), nullptr);
    EXPECT_FALSE(r->setField(nullptr, 5));
    clearMarks(r);
    EXPECT_TRUE(r->setField(title, 1));
    // A new title marks the record but does not ask for a metadata flush; the text field set below
    // does. The order matters, because the flag would stay set if the text came first.
    EXPECT_FALSE(r->spotlightFlushNeeded()) << "the title field alone";
    EXPECT_TRUE(marked(r));
    EXPECT_TRUE(r->setField(text, 4));
    EXPECT_TRUE(r->spotlightFlushNeeded()) << "the text field shows in the metadata file";
    EXPECT_EQ(r->fieldWithNetID(1), title);
    EXPECT_EQ(r->fieldWithNetID(4), text);
    EXPECT_EQ(r->fieldWithNetID(2), nullptr);
    clearMarks(r);
    // The request has to reach the linked title and text nodes as well as the record, since each
    // of them is a node of its own with its own modified flag.
    r->fieldsNeedFlush();
    EXPECT_TRUE(title->isModified());
    EXPECT_TRUE(text->isModified());
    EXPECT_TRUE(marked(r));
}

TEST_F(RecordModel, GroupRolesFromTheChildTable)
{
    // Expected roles for a child table name combined with a record type. A null table means that
    // no child table is linked, which is not the same as a table with an empty name.
    struct Case {
        const char* table; // null: no table
        unsigned type;
        bool root, trash, thread, shared, canBeTag, tagView;
    };
    // The names give a role to plain groups alone: a feed whose table is called Root is no root.
    // Root, Trash and Tags are shared groups, and shared groups cannot be tags. An unknown, empty
    // or missing name means an ordinary group. The tag view is open to groups and feeds except the
    // trash.
    const Case cases[] = {
        {"Group", GroupType, false, false, false, false, true, true},
        {"Root", GroupType, true, false, false, true, false, true},
        {"Trash", GroupType, false, true, false, true, false, false},
        {"Thread", GroupType, false, false, true, false, true, true},
        {"Feed", GroupType, false, false, false, false, true, true},
        {"Tags", GroupType, false, false, false, true, false, true},
        {"", GroupType, false, false, false, false, true, true},
        {nullptr, GroupType, false, false, false, false, true, true},
        {"Root", FeedType, false, false, false, false, false, true},
        {"Trash", SmartGroupType, false, false, false, false, false, false},
        {nullptr, PDFType, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.table ? c.table : "(none)") << " " << c.type);
        KRecord* r = c.table ? makeGroup(*m_brain, QString::fromLatin1(c.table), c.type)
                             : makeRecord(*m_brain, c.type);
        EXPECT_EQ(r->isRoot(), c.root);
        EXPECT_EQ(r->containsTrash(), c.root);
        EXPECT_EQ(r->isTrash(), c.trash);
        EXPECT_EQ(r->isThreadGroup(), c.thread);
        EXPECT_EQ(r->isSharedGroup(), c.shared);
        EXPECT_EQ(r->canBeTag(), c.canBeTag);
        EXPECT_EQ(r->supportsTagView(), c.tagView);
        // Refused for records that cannot be tags, so the result and the stored bit must both
        // equal canBeTag.
        EXPECT_EQ(r->setExcludeFromTagging(true), c.canBeTag);
        EXPECT_EQ(r->excludeFromTagging(), c.canBeTag);
    }
    // A smart group has no child table even when one is linked to it.
    KRecord* smart = makeGroup(*m_brain, QStringLiteral("Group"), SmartGroupType);
    EXPECT_EQ(smart->childTable(), nullptr);
}

TEST_F(RecordModel, DeepValuesAreCachedAndInvalidatedUpward)
{
    KRecord* root = makeGroup(*m_brain, QStringLiteral("Root"));
    KRecord* group = makeGroup(*m_brain);
    KRecord* pdf = makeRecord(*m_brain, PDFType);
    KRecord* text = makeRecord(*m_brain, PlainTextType);
    KRecord* empty = makeGroup(*m_brain);
    // The tree is root with group, empty and text, and group with pdf and text. The record text
    // thus sits in two places, and totals for root include it twice.
    ASSERT_TRUE(addChild(root, group));
    ASSERT_TRUE(addChild(root, empty));
    ASSERT_TRUE(addChild(group, pdf));
    ASSERT_TRUE(addChild(group, text));
    ASSERT_TRUE(addChild(root, text)); // a replicant: counted once per place
    pdf->setFileSize(1000);
    text->setFileSize(10);
    pdf->setNumberOfWords(100);
    text->setNumberOfWords(5);
    text->setUnread(true);
    root->setNumberOfWords(1);

    // An empty group totals 0, and this 0 must be stored as a result. Kept as -1 it would be
    // counted again on each call.
    EXPECT_EQ(empty->deepFileSize(), 0);
    EXPECT_EQ(A::deepFileSize(*empty), 0) << "cached";
    EXPECT_EQ(pdf->deepFileSize(), 1000);
    // 1000 for pdf and 10 for each of the two places of text. Asked before group is, so the walk
    // starts from the top without a cached subtotal for group.
    EXPECT_EQ(root->deepFileSize(), 1020);
    EXPECT_EQ(group->deepFileSize(), 1010);
    // A node's own words count too: the 1 set on root comes before the 100 of pdf and the two
    // times 5 of text.
    EXPECT_EQ(root->numberOfDeepWords(), 1 + 100 + 5 + 5);
    EXPECT_EQ(pdf->numberOfDeepWords(), 100);
    // Counts rows below root, not distinct records: group, empty, pdf and two times text. Root
    // itself is not included.
    EXPECT_EQ(root->numberOfDeepChildren(), 5);
    EXPECT_EQ(group->numberOfDeepChildren(), 2);
    EXPECT_EQ(pdf->numberOfDeepChildren(), 0);
    EXPECT_EQ(root->numberOfUnreadChildren(), 2);
    EXPECT_EQ(group->numberOfUnreadChildren(), 1);

    // A change below a node resets the caches of every ancestor.
    pdf->setFileSize(2000);
    EXPECT_EQ(A::deepFileSize(*group), -1);
    EXPECT_EQ(A::deepFileSize(*root), -1);
    EXPECT_EQ(root->deepFileSize(), 2020);
    pdf->setNumberOfWords(200);
    EXPECT_EQ(A::deepWords(*root), -1);
    // pdf answered 100 above and may have cached it. Resetting the parents alone would leave that
    // old number in the record itself.
    EXPECT_EQ(pdf->numberOfDeepWords(), 200) << "the record's own count too";
    EXPECT_EQ(root->numberOfDeepWords(), 211);
    pdf->setUnread(true);
    EXPECT_EQ(A::unreadChildren(*root), -1);
    // Two places of text and now pdf. The unread setter drops the unread counts upward but keeps
    // the child count, which does not depend on reading.
    EXPECT_EQ(root->numberOfUnreadChildren(), 3);
    EXPECT_EQ(A::deepChildren(*root), 5) << "unread changes keep other caches";
    // Called on a node, it resets what the parents have cached, including the checked state, as
    // their values are derived from what lies below them.
    empty->invalidateParentsCachedValues();
    EXPECT_EQ(A::deepChildren(*root), -1);
    EXPECT_EQ(A::state(*root), -2);
    // Unlike the call above, this one works on the record it is called on, so the caches of root
    // itself must read as not counted.
    root->invalidateCachedValues();
    EXPECT_EQ(A::deepFileSize(*root), -1);
    EXPECT_EQ(A::deepWords(*root), -1);
    EXPECT_EQ(A::unreadChildren(*root), -1);
}

// Deep trees are walked without recursion and without a cost per level that
// grows with the depth: a chain of 100,000 groups counts as any other.
TEST_F(RecordModel, DeepValuesOfAVeryDeepChain)
{
    // Deep enough that one stack frame per level would be likely to exhaust the stack, and that
    // work growing with the depth at each level would show as a very slow test.
    constexpr int kDepth = 100000;
    std::vector<KRecord*> chain;
    chain.reserve(kDepth);
    chain.push_back(makeGroup(*m_brain, QStringLiteral("Root")));
    ASSERT_NE(chain.back(), nullptr);
    int unread = 0, unreadFromMiddle = 0;
    for (int i = 1; i < kDepth; ++i) {
        KRecord* group = makeGroup(*m_brain);
        ASSERT_NE(group, nullptr);
        ASSERT_TRUE(addChild(chain.back(), group));
        // Every thousandth group also gets one unread text, at i = 1000 to 99000, which makes 99.
        // Those from 50000 on, 50 of them, are counted apart for the check in the middle of the
        // chain.
        if (i % 1000 == 0) {
            KRecord* text = makeRecord(*m_brain, PlainTextType);
            text->setUnread(true);
            text->setNumberOfWords(3);
            text->setFileSize(7);
            ASSERT_TRUE(addChild(group, text));
            ++unread;
            if (i >= kDepth / 2) ++unreadFromMiddle;
        }
        // Pushed after it has been linked, so chain.back() is the parent in the next round and
        // chain[i] is the group made in round i, with the root at index 0.
        chain.push_back(group);
    }
    KRecord* root = chain.front();
    EXPECT_EQ(root->numberOfUnreadChildren(), unread);
    // 99999 groups below the root and the 99 texts, 100098 in total. The words come to 3 * 99 =
    // 297 and the size to 7 * 99 = 693.
    EXPECT_EQ(root->numberOfDeepChildren(), kDepth - 1 + unread);
    EXPECT_EQ(root->numberOfDeepWords(), 3 * unread);
    EXPECT_EQ(root->deepFileSize(), 7 * unread);
    // Every level below was counted on the way and keeps its value.
    EXPECT_EQ(A::unreadChildren(*chain[kDepth / 2]), unreadFromMiddle);
    // The last group was made at i = 99999, which is not a multiple of 1000, so it has no text and
    // its count ends at 0.
    EXPECT_EQ(chain[kDepth - 1]->numberOfUnreadChildren(), 0);
    // Counting from the middle once the caches are reset.
    chain[kDepth - 1]->invalidateParentsUnreadChildren();
    EXPECT_EQ(chain[kDepth / 2]->numberOfUnreadChildren(), unreadFromMiddle);
}

// A damaged tree whose rows lead back to an ancestor: every count ends, each
// record counted once per place.
TEST_F(RecordModel, DeepValuesOfACyclicTreeEnd)
{
    KRecord* root = makeGroup(*m_brain, QStringLiteral("Root"));
    KRecord* group = makeGroup(*m_brain);
    KRecord* text = makeRecord(*m_brain, PlainTextType);
    text->setUnread(true);
    // Root holds group, group holds text, and the last link makes root a child of its own child.
    // Following rows without watching the path would go round for ever.
    ASSERT_TRUE(addChild(root, group));
    ASSERT_TRUE(addChild(group, text));
    ASSERT_TRUE(addChild(group, root)); // back up to the top
    // The one unread text is found once from either entry point, although each of the two groups
    // lies below the other.
    EXPECT_EQ(root->numberOfUnreadChildren(), 1);
    EXPECT_EQ(group->numberOfUnreadChildren(), 1);
    // The capture begins after the unread counts, so the message checked below must come from the
    // child count that follows.
    zarotest::LogCapture log;
    // Rows counted are group, text and the row that leads back to root. That last row counts as a
    // child, but the walk does not enter it again.
    EXPECT_EQ(root->numberOfDeepChildren(), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("lead back")));
}

TEST_F(RecordModel, KindIsCached)
{
    FakeServices services;
    ServicesScope scope(&services);
    KRecord* unknown = makeRecord(*m_brain, UnknownType);
    // Nothing is known about this type, so the answer is empty but not null. It is not cached,
    // since the cache uses null for "not determined", and a later call may find more to say.
    const QString none = unknown->kind();
    EXPECT_TRUE(none.isEmpty() && !none.isNull()) << "nothing to tell";
    EXPECT_TRUE(A::kind(*unknown).isNull()) << "nothing cached";
    EXPECT_EQ(services.quickLookCalls, 1);

    KRecord* r = makeRecord(*m_brain, PDFType);
    EXPECT_EQ(r->kind(), QStringLiteral("PDF"));
    EXPECT_EQ(services.quickLookCalls, 2);
    // Writes the word count past its setter, so nothing tells the record that its kind may have
    // changed. The cached text must be returned without another call to the services.
    A::words(*r) = 10;
    EXPECT_EQ(r->kind(), QStringLiteral("PDF")) << "the cached kind";
    EXPECT_EQ(services.quickLookCalls, 2);
    // Drops the cached kind but leaves the word count, so the next call works it out again and now
    // finds a PDF with text.
    r->invalidate();
    EXPECT_EQ(r->kind(), QStringLiteral("PDF+Text"));
    EXPECT_EQ(services.quickLookCalls, 3);
}

TEST_F(RecordModel, ThumbnailSettingsByKind)
{
    FakeServices services;
    ServicesScope scope(&services);
    // image, PDF, QuickTime, web archive, other
    struct Case {
        unsigned type;
        int setting;
    };
    const Case cases[] = {{QuickTimeType, 2}, {WebArchiveType, 3}, {PictureType, 0},
                          {PDFType, 1},       {PlainTextType, 4},  {GroupType, 4}};
    for (const Case& c : cases) {
        KRecord* r = makeRecord(*m_brain, c.type);
        // Turns one setting off at a time with the other four on. The answer may become false for
        // the governing index alone, which shows that the other settings are not consulted.
        for (int s = 0; s < 5; ++s) {
            for (bool& t : services.thumbs)
                t = true;
            services.thumbs[s] = false;
            EXPECT_EQ(r->thumbnailsEnabled(), s != c.setting) << c.type << " " << s;
        }
    }
    // Without services there are no settings to ask, and a built-in answer applies: yes for a
    // picture, no for plain text.
    KRecordServices::setShared(nullptr);
    EXPECT_TRUE(makeRecord(*m_brain, PictureType)->thumbnailsEnabled());
    EXPECT_FALSE(makeRecord(*m_brain, PlainTextType)->thumbnailsEnabled());
}

TEST_F(RecordModel, PrivateObjectViews)
{
    KRecord* sheet = makeRecord(*m_brain, SheetType);
    KRecord* smart = makeRecord(*m_brain, SmartGroupType);
    KRecord* text = makeRecord(*m_brain, PlainTextType);
    const QStringList names{QStringLiteral("Name"), QStringLiteral("Date")};
    EXPECT_EQ(sheet->columns(), nullptr);
    // A record has one private object, and its type decides what may be put there: sheets take a
    // column list, smart groups a smart group. Plain text takes no columns, and the refused call
    // must not leave an object behind.
    EXPECT_TRUE(sheet->setColumns(names));
    ASSERT_TRUE(sheet->columns());
    EXPECT_EQ(*sheet->columns(), names);
    EXPECT_FALSE(sheet->setColumns(names));
    EXPECT_FALSE(text->setColumns(names));
    EXPECT_FALSE(text->privateObject());
    // The sheet does have a private object, but it is a column list. Asking for it as a smart
    // group yields null, not a wrong cast.
    EXPECT_EQ(sheet->smartGroup(), nullptr);

    auto group = std::make_shared<FakeSmartGroup>();
    EXPECT_FALSE(sheet->setSmartGroup(group));
    EXPECT_TRUE(smart->setSmartGroup(group));
    EXPECT_EQ(smart->smartGroup(), group);
    EXPECT_EQ(smart->columns(), nullptr);
    // The private object is compared by pointer, so setting the same one again is no change,
    // whereas column lists above are compared by content.
    EXPECT_FALSE(smart->setPrivateObject(group)) << "identity";
    EXPECT_TRUE(smart->setPrivateObject(nullptr));

    // Starting from 9 shows that the outputs are written even though the call answers false.
    // Callers get zeros rather than their own old values, and may pass null for an output.
    unsigned c = 9, r = 9, f = 9;
    EXPECT_FALSE(sheet->getColumns(&c, &r, &f));
    EXPECT_EQ(c + r + f, 0u);
    EXPECT_FALSE(sheet->getColumns(nullptr, &r));
}

TEST_F(RecordModel, AliasesAndScriptAreCleaned)
{
    KRecord* r = makeRecord(*m_brain);
    clearMarks(r);
    // Runs of spaces and tabs become one space before the text is stored. Passing the cleaned form
    // afterwards is therefore no change.
    EXPECT_TRUE(r->setAliases(QStringLiteral("one  two\tthree")));
    EXPECT_EQ(r->aliases(), QStringLiteral("one two three"));
    EXPECT_TRUE(r->spotlightFlushNeeded());
    EXPECT_FALSE(r->setAliases(QStringLiteral("one two three")));
    // The letter e followed by the combining accent U+0301 is stored as the single character
    // U+00E9, so that the two spellings of one word compare as equal.
    EXPECT_TRUE(r->setAliases(QStringLiteral("Cafe\u0301")));
    EXPECT_EQ(r->aliases(), QStringLiteral("Caf\u00E9"));
    EXPECT_TRUE(r->setAliases(QString()));
    EXPECT_TRUE(r->aliases().isEmpty());

    clearMarks(r);
    const QString home = QDir::homePath();
    // The home folder is replaced by ~ in the stored script and put back when it is read, so the
    // stored path does not depend on where the home folder lies. A script change marks the record
    // but needs no metadata flush.
    EXPECT_TRUE(r->setScript(home + QStringLiteral("/Scripts/run.scpt")));
    EXPECT_EQ(A::script(*r), QStringLiteral("~/Scripts/run.scpt"));
    EXPECT_EQ(r->script(), home + QStringLiteral("/Scripts/run.scpt"));
    EXPECT_FALSE(r->spotlightFlushNeeded());
    EXPECT_TRUE(marked(r));
    EXPECT_TRUE(r->setScript(QString()));
    EXPECT_TRUE(r->script().isEmpty());
    // Clearing leaves an empty result that is still not null, as for the other string accessors.
    EXPECT_FALSE(r->script().isNull());
}

TEST_F(RecordModel, CopyingAttributesAndProperties)
{
    FakeServices services;
    ServicesScope scope(&services);
    KRecord* from = makeRecord(*m_brain, PDFType);
    // Type 12, label 5 and the single flags, including the indexed bit 25, the dummy bit 17 and a
    // reserved value 5 at the bottom. Setting them together shows below which of them a copy takes
    // and which it leaves.
    A::properties(*from) = (12u << 26) | (1u << 25) | 0x00500000u | (1u << 19) | (1u << 18) |
                           (1u << 17) | (1u << 16) | (1u << 15) | 0x4000u | 0x2000u | 0x1000u |
                           0x800u | 0x5u;
    // 0x3ABC holds view and sorting, 0x1234 is the lower half. The targets get other lower halves,
    // so it can be seen that the copy leaves theirs in place.
    A::ui(*from) = 0x3ABC1234u;
    A::appearance(*from) = {{1, 2, 3, 4}, {5, 6}, {7, 8}, 9.0, 2.0f};
    A::opening(*from) = 77.0;
    A::words(*from) = 11;
    A::characters(*from) = 22;
    A::pages(*from) = 33;
    A::encoding(*from) = 4;
    A::size(*from) = {1.5f, 2.5f};
    A::pixelSize(*from) = {3.0f, 4.0f};
    A::duration(*from) = 5.5;
    A::aliases(*from) = QStringLiteral("alias");
    A::script(*from) = QStringLiteral("~/s.scpt");

    KRecord* to = makeRecord(*m_brain, HTMLType);
    A::ui(*to) = 0x5000ABCDu;
    EXPECT_FALSE(to->copyAttributesFrom(nullptr));
    EXPECT_TRUE(to->copyAttributesFrom(from));
    // The target keeps its own type, HTMLType, here 7 in the top six bits. Label, locked, checked,
    // the exclusion flags, unread and the icon flag come from the source.
    EXPECT_EQ(to->propertiesWord(), (7u << 26) | 0x00500000u | (1u << 19) | (1u << 18) |
                                        (1u << 16) | (1u << 15) | 0x4000u | 0x2000u | 0x1000u |
                                        0x800u)
        << "not the type, indexed, dummy or reserved bits";
    EXPECT_EQ(to->uiWord(), 0x3ABCABCDu);
    EXPECT_EQ(to->appearance(), A::appearance(*from));
    EXPECT_EQ(A::script(*to), QStringLiteral("~/s.scpt"));
    // Read from the field, because the accessor would turn null into an empty string. Aliases and
    // the opening date belong to the full property copy below, not to the attributes.
    EXPECT_TRUE(A::aliases(*to).isNull());
    EXPECT_EQ(to->opening(), 0.0);

    KRecord* copy = makeRecord(*m_brain);
    A::ui(*copy) = 0x50001111u;
    EXPECT_FALSE(copy->copyPropertiesFrom(nullptr));
    EXPECT_TRUE(copy->copyPropertiesFrom(from));
    // Unlike the attribute copy, this one takes the complete properties word, with type, indexed,
    // dummy and reserved bits. Of the view word it still takes just the upper half, so 0x1111
    // stays.
    EXPECT_EQ(copy->propertiesWord(), from->propertiesWord());
    EXPECT_EQ(copy->uiWord(), 0x3ABC1111u);
    EXPECT_EQ(copy->appearance(), from->appearance());
    EXPECT_EQ(copy->opening(), 77.0);
    EXPECT_EQ(copy->numberOfWords(), 11u);
    EXPECT_EQ(copy->numberOfCharacters(), 22u);
    EXPECT_EQ(copy->numberOfPages(), 33u);
    EXPECT_EQ(copy->encoding(), 4u);
    EXPECT_EQ(copy->size(), from->size());
    EXPECT_EQ(copy->pixelSize(), from->pixelSize());
    EXPECT_EQ(copy->duration(), 5.5);
    EXPECT_EQ(copy->aliases(), QStringLiteral("alias"));
    EXPECT_EQ(A::script(*copy), QStringLiteral("~/s.scpt"));
    EXPECT_EQ(copy->creation(), 0.0) << "dates other than opening stay";
    // The copy above has already made the two records agree in these properties, so applying them
    // again answers that nothing changed.
    EXPECT_FALSE(copy->applyPropertiesFrom(from));

    // Column lists are shared, smart groups copied through their form.
    auto columns = std::make_shared<KRecordStringArray>(QStringList{QStringLiteral("A")});
    A::privateObject(*from) = columns;
    copy->copyPropertiesFrom(from);
    // Both records must hold the very same column list after the copy; shared_ptr compares the
    // pointers, not the contents.
    EXPECT_EQ(copy->privateObject(), columns);
    auto group = std::make_shared<FakeSmartGroup>();
    group->form = QByteArray("conditions");
    A::privateObject(*from) = group;
    copy->copyPropertiesFrom(from);
    auto copied = std::dynamic_pointer_cast<FakeSmartGroup>(copy->privateObject());
    ASSERT_TRUE(copied);
    // A smart group must become an object of its own, rebuilt from its serialized form, so a
    // change to one record's group does not reach the other. The form has to arrive unchanged.
    EXPECT_NE(copied, group);
    EXPECT_EQ(copied->form, QByteArray("conditions"));
    EXPECT_EQ(copied->movedTo, nullptr) << "same database";
}

TEST_F(RecordModel, SmartGroupMovesToAnotherDatabase)
{
    FakeServices services;
    ServicesScope scope(&services);
    int error = -1;
    // A second database gives the source record a different owner from the target, which is what
    // sets this case apart from the copy above. The error code is printed if opening fails.
    auto other = openBrain(path(QStringLiteral("Other.zrBase2")), false, &error);
    ASSERT_TRUE(other) << error;
    KRecord* from = makeRecord(*other, SmartGroupType);
    auto group = std::make_shared<FakeSmartGroup>();
    group->form = QByteArray("x");
    from->setSmartGroup(group);
    KRecord* to = makeRecord(*m_brain, SmartGroupType);
    to->copyPropertiesFrom(from);
    auto copied = std::dynamic_pointer_cast<FakeSmartGroup>(to->privateObject());
    ASSERT_TRUE(copied);
    // Crossing databases, the new smart group is told which record it now belongs to; within one
    // database the same field stayed null.
    EXPECT_EQ(copied->movedTo, to);
}

TEST_F(RecordModel, DerivedPredicates)
{
    // The first fields describe the record to build, the rest are the expected answers in the
    // order in which the loop checks them.
    struct Case {
        unsigned type;
        bool hasPath, sized, words;
        const char* url;
        // expected
        bool node, mergable, dummy, syncText, sync, sortable, classifiable, direct, quickLook,
            internal, movie, sound, webLink;
    };
    // The pairs differ in one point. A PDF without path is a dummy and cannot be thumbnailed.
    // QuickTime content with a size is a movie, without one a sound, though both last 3 seconds.
    // An https address makes a web link, a mailto one does not.
    const Case cases[] = {
        {PDFType, true, false, true, nullptr, false, true, false, true, true, false, true, true,
         true, true, false, false, false},
        {PDFType, false, false, false, nullptr, false, true, true, false, true, false, true, true,
         false, true, false, false, false},
        {QuickTimeType, true, true, false, nullptr, false, true, false, false, true, false, false,
         true, true, true, true, false, false},
        {QuickTimeType, true, false, false, nullptr, false, true, false, false, true, false, false,
         false, true, false, false, true, false},
        {BookmarkType, false, false, false, "https://example.org", false, false, true, false, false,
         false, false, false, false, false, false, false, true},
        {BookmarkType, false, false, false, "mailto:someone@example.org", false, false, true, false,
         false, false, false, false, false, false, false, false, false},
        {GroupType, false, false, false, nullptr, true, false, false, false, true, true, false,
         false, false, false, false, false, false},
        {SmartGroupType, false, false, false, nullptr, true, false, false, false, false, true,
         false, false, false, false, false, false, false},
        {SheetType, true, false, false, nullptr, false, true, false, true, true, true, true, false,
         false, false, false, false, false},
        {WebArchiveType, true, false, false, nullptr, false, true, false, true, true, false, true,
         false, true, true, false, false, false},
        {UnknownType, false, false, true, nullptr, false, true, true, false, true, false, true,
         false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << (c.url ? c.url : ""));
        KRecord* r = makeRecord(*m_brain, c.type);
        // Values go straight into the fields, so the predicates are tested on given contents and
        // not on what setters may do besides. Size and path stay unset where the case leaves them
        // out.
        if (c.hasPath) A::path(*r) = QStringLiteral("./file");
        if (c.sized) A::size(*r) = {320, 240};
        A::duration(*r) = 3.0;
        if (c.words) A::words(*r) = 4;
        if (c.url) A::url(*r) = QString::fromLatin1(c.url);
        EXPECT_EQ(r->isNode(), c.node);
        EXPECT_EQ(r->isMergable(), c.mergable);
        EXPECT_EQ(r->isDummyContent(), c.dummy);
        EXPECT_EQ(r->synchronizableText(), c.syncText);
        EXPECT_EQ(r->synchronizable(), c.sync);
        EXPECT_EQ(r->sortable(), c.sortable);
        EXPECT_EQ(r->classifiable(), c.classifiable);
        EXPECT_EQ(r->directlyThumbnailable(), c.direct);
        EXPECT_EQ(r->isQuickLookThumbnailable(), c.quickLook);
        // A record is thumbnailable if either way works. The QuickTime sound shows the second
        // alone: not directly, but through Quick Look.
        EXPECT_EQ(r->thumbnailable(), c.direct || c.quickLook);
        EXPECT_EQ(r->supportsThumbnailOperation(0), c.direct || c.quickLook);
        EXPECT_EQ(r->internallyThumbnailed(), c.internal);
        EXPECT_EQ(r->isQuickTimeMovie(), c.movie);
        EXPECT_EQ(r->isQuickTimeSound(), c.sound);
        EXPECT_EQ(r->isWebKitLink(), c.webLink);
        // True for a record with words of its own and for a node, even a node whose children have
        // not been looked at.
        EXPECT_EQ(r->containsDeepWords(), c.words || c.node);
        EXPECT_EQ(r->isPDFText(), c.type == PDFType && c.words);
    }
    // Indexed content with no path is not a dummy.
    KRecord* indexed = makeRecord(*m_brain, PDFType);
    // The path is missing here as in the dummy case of the table; the indexed bit alone makes the
    // difference.
    indexed->setIndexed(true);
    EXPECT_FALSE(indexed->isDummyContent());
    // Frame, modification.
    KRecord* feed = makeGroup(*m_brain, QStringLiteral("Feed"), FeedType);
    A::modification(*feed) = 100.0;
    EXPECT_TRUE(feed->nodeModifiedSince(99.5));
    // The comparison is strict: a modification at exactly the given time is not since that time. A
    // smart group answers false even for 0.0.
    EXPECT_FALSE(feed->nodeModifiedSince(100.0));
    KRecord* smart = makeRecord(*m_brain, SmartGroupType);
    A::modification(*smart) = 100.0;
    EXPECT_FALSE(smart->nodeModifiedSince(0.0));
    EXPECT_FALSE(feed->hasFrame());
    // The frame {0, 0, 1, 0} does not count because one extent is still 0. Negative positions are
    // fine, as {-5, -5, 1, 1} shows once both extents are positive.
    A::appearance(*feed).frame = {0, 0, 1, 0};
    EXPECT_FALSE(feed->hasFrame());
    A::appearance(*feed).frame = {-5, -5, 1, 1};
    EXPECT_TRUE(feed->hasFrame());
    EXPECT_TRUE(feed->canBeFavorite());
    EXPECT_FALSE(smart->canBeFavorite());
}

TEST_F(RecordModel, CustomMenuIcons)
{
    EXPECT_TRUE(makeRecord(*m_brain, PDFType)->hasCustomMenuIcon());
    EXPECT_TRUE(makeRecord(*m_brain, SmartGroupType)->hasCustomMenuIcon());
    EXPECT_TRUE(makeGroup(*m_brain, QStringLiteral("Feed"), FeedType)->hasCustomMenuIcon());
    // An ordinary group has no special menu icon. The Thread role, taken from the child table, is
    // enough to give it one, and Tags does the same for the custom icon.
    EXPECT_FALSE(makeGroup(*m_brain)->hasCustomMenuIcon());
    EXPECT_TRUE(makeGroup(*m_brain, QStringLiteral("Thread"))->hasCustomMenuIcon());
    EXPECT_TRUE(makeGroup(*m_brain, QStringLiteral("Tags"))->hasCustomIcon());
    KRecord* smart = makeRecord(*m_brain, SmartGroupType);
    // A smart group has a custom menu icon by its type, but hasCustomIcon() needs one that is
    // really set, here through the name held by its smart group object.
    EXPECT_FALSE(smart->hasCustomIcon());
    auto group = std::make_shared<FakeSmartGroup>();
    group->icon = QStringLiteral("star");
    smart->setSmartGroup(group);
    EXPECT_TRUE(smart->hasCustomIcon());
    KRecord* thumbed = makeGroup(*m_brain);
    // The other source of a custom icon: any group gets one from a linked thumbnail, even with the
    // icon flag false.
    thumbed->setThumbnailField(m_brain->neuralNetAtIndex(8)->createNeuronWithData("p"), false);
    EXPECT_TRUE(thumbed->hasCustomIcon());
}

TEST_F(RecordModel, InvalidateKeepsTitleAndUUID)
{
    KRecord* r = makeRecord(*m_brain, SheetType);
    A::title(*r) = QStringLiteral("T");
    A::uuid(*r) = QStringLiteral("U");
    // The chain assigns from right to left, so the kind gets the text first and the rest follow.
    // Writing the fields directly avoids the cleaning that setters such as the one for aliases do.
    A::comment(*r) = A::url(*r) = A::path(*r) = A::aliases(*r) = A::script(*r) = A::mimeType(*r) =
        A::kind(*r) = QStringLiteral("x");
    A::metaData(*r) = QStringList{QStringLiteral("kMDItemAuthors:$me")};
    r->setColumns({QStringLiteral("c")});
    r->invalidate();
    EXPECT_EQ(A::title(*r), QStringLiteral("T"));
    EXPECT_EQ(A::uuid(*r), QStringLiteral("U"));
    // Points at the fields because the accessors for some of these strings hide null behind an
    // empty string. Null is what shows that the value was dropped and not merely set to nothing.
    for (QString* s : {&A::comment(*r), &A::url(*r), &A::path(*r), &A::aliases(*r), &A::script(*r),
                       &A::mimeType(*r), &A::kind(*r)})
        EXPECT_TRUE(s->isNull());
    EXPECT_TRUE(A::metaData(*r).isEmpty());
    // The column list set above is released as well; title and UUID are what the record keeps of
    // its texts.
    EXPECT_FALSE(r->privateObject());
}

} // namespace
