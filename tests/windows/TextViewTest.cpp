// The text view of a tab: counts, zoom storage, ruler units, the
// contextual menu's items, links (clicks, tool tips, automatic wiki links
// creating records), drops of records as links, markup colours and the
// edits that make a window modified.
#include "tests/windows/SingleRecordTestSupport.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/windows/TextViewZaro.h"
#include "platform/Pasteboard.h"
#include "platform/gui/Keys.h"
#include "platform/gui/ScalingScrollView.h"

#include <QtCore/QMimeData>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// Several tests below rely on offsets into the resulting text: "Field" is 0 to 4, "notes" 6 to 10,
// "from" 12 to 15, "the" 17 to 19 and "north" starts at 21.
const QByteArray kRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs28 Field notes from the "
                        "north shore.\\par}";

// The text has 47 characters. Its empty third line counts, which makes 4 lines, and punctuation
// does not add words, which leaves 9.
TEST(TextViewCounts, LinesWordsAndCharactersOfRanges)
{
    const QString text = QStringLiteral("Grey herons\nat the lake.\n\nTwo nests, one empty.");
    struct Case {
        const char* name;
        QList<Range> ranges;
        TextCounts counts;
    } cases[] = {
        {"whole text", {makeRange(0, text.size())}, {4, 9, text.size()}},
        {"one word", {makeRange(0, 4)}, {1, 1, 4}},
        {"two ranges of 3 and 4", {makeRange(0, 3), makeRange(5, 4)}, {2, 2, 7}},
        {"a trailing line feed opens no line", {makeRange(0, 12)}, {1, 2, 12}},
        {"empty", {makeRange(3, 0)}, {0, 0, 0}},
        {"past the end is cut", {makeRange(40, 100)}, {1, 1, text.size() - 40}},
    };
    for (const Case& c : cases) EXPECT_EQ(ZaroTextView::countsOfRanges(text, c.ranges), c.counts) << c.name;
    EXPECT_EQ(ZaroTextView::countsOfRanges(QString(), {makeRange(0, 0)}), TextCounts{});
}

TEST(TextViewSettings, RulerUnitNames)
{
    // Only 0 to 3 name a unit of their own. Values outside that range, below or above, fall back
    // to "Points".
    const std::pair<int, QString> cases[] = {
        {0, "Centimeters"}, {1, "Inches"}, {2, "Points"}, {3, "Picas"}, {4, "Points"}, {-1, "Points"}};
    for (const auto& [units, name] : cases) EXPECT_EQ(ZaroTextView::rulerUnitName(units), name) << units;
}

TEST(TextViewMenu, ItemsFollowEditingKindSelectionAndDatabase)
{
    // The menu is computed from this plain state, without a view or a database, so each condition
    // can be switched by itself.
    ZaroTextView::MenuState rich;
    rich.editable = true;
    rich.rich = true;
    rich.selectionInText = true;
    rich.hasKBase = true;
    ZaroTextView::MenuState plain = rich;
    plain.rich = false;
    // The length decides most rows: 256 characters still offer the link and title items, 300 are
    // too many and 1 is too few. Length 0 is an insertion point, which offers "Insert Link To" in
    // rich text only.
    struct Case {
        const char* name;
        ZaroTextView::MenuState state;
        qint64 length;
        QStringList present, absent;
    } cases[] = {
        {"256 characters of rich text", rich, 256, {"Make Link", "Link To", "Set Title", "Split Document"}, {}},
        {"300 characters", rich, 300, {}, {"Make Link", "Set Title", "Link To"}},
        {"one character", rich, 1, {}, {"Make Link", "Set Title", "Insert Link To"}},
        {"an insertion point in rich text", rich, 0, {"Insert Link To"}, {"Make Link"}},
        {"plain text", plain, 0, {}, {"Insert Link To", "Make Link"}},
        {"plain text selection", plain, 20, {"Set Title"}, {"Make Link", "Link To"}},
    };
    // The loop takes a non-const reference because it fills in the length. Each row holds its own
    // copy of the state, so the shared rich and plain states stay as they are.
    for (Case& c : cases) {
        c.state.selectionLength = c.length;
        const QStringList items = ZaroTextView::menuItemsForState(c.state);
        for (const QString& item : c.present) EXPECT_TRUE(items.contains(item)) << c.name << ": " << item.toStdString();
        for (const QString& item : c.absent) EXPECT_FALSE(items.contains(item)) << c.name << ": " << item.toStdString();
    }
    // A link at the start offers its removal; a read-only database nothing.
    ZaroTextView::MenuState linked = rich;
    linked.selectionLength = 10;
    linked.linkAtStart = true;
    linked.openLinkItem = true;
    QStringList items = ZaroTextView::menuItemsForState(linked);
    EXPECT_TRUE(items.contains("RemoveLink"));
    // The items for opening a link must come first in the menu, which is why their position is
    // checked and not just their presence.
    EXPECT_EQ(items.mid(0, 2), (QStringList{"Open Link", "Open Link In Tab"}));
    linked.kbaseReadOnly = true;
    items = ZaroTextView::menuItemsForState(linked);
    EXPECT_FALSE(items.contains("RemoveLink"));
    EXPECT_FALSE(items.contains("Set Title"));
    // A word under the pointer equal to the selection: tag and see-also.
    ZaroTextView::MenuState word = rich;
    word.selectionLength = 5;
    word.seeDrawer = true;
    word.wordEqualsSelection = true;
    items = ZaroTextView::menuItemsForState(word);
    // The names keep the raw %@ placeholder; the word itself is not part of what this function
    // returns.
    EXPECT_TRUE(items.contains("Add tag \"%@\""));
    EXPECT_TRUE(items.contains("See \"%@\""));
    word.wordEqualsSelection = false;
    items = ZaroTextView::menuItemsForState(word);
    // When the selection is not the word under the pointer, the phrase search is offered. The last
    // check makes sure that no separator, written as "-", is left dangling at the end.
    EXPECT_TRUE(items.contains("Search Phrase"));
    EXPECT_FALSE(items.last() == "-");
}

TEST(TextViewWikiLinks, NamesAreFoundAsWholeWordsLongestFirst)
{
    const QString text = QStringLiteral("The Grey Heron and a heron; Herons are not. KestrelWatch began.");
    // The shorter name is passed first on purpose of the order: the longer "Grey Heron" must still
    // win at its place, and the "Heron" inside it is not reported again. Case is ignored, and
    // "Herons" does not match because the word goes on.
    QList<Range> found = ZaroTextView::wikiLinkRanges(text, {"Heron", "Grey Heron"}, false);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(text.mid(found[0].location, found[0].length), "Grey Heron");
    EXPECT_EQ(text.mid(found[1].location, found[1].length), "heron");
    // With no names given, the flag alone finds words with a capital letter inside, such as
    // "KestrelWatch". Ordinary capitalised words such as "The" or "Grey" are left out.
    found = ZaroTextView::wikiLinkRanges(text, {}, true);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(text.mid(found[0].location, found[0].length), "KestrelWatch");
}

// Fixture for tests that need a real view in a window. It resets the shared link settings and
// offers helpers that turn character offsets into points and records into drags.
class TextViewTest : public WindowsTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the settings are changed only
        // while its environment exists.
        WindowsTest::SetUp();
        prefs().setAutomaticWikiLinks(false);
        prefs().setOnlyMashedWords(false);
        prefs().setOpenCreatedLinks(false);
    }
    void TearDown() override
    {
        prefs().setAutomaticWikiLinks(false);
        prefs().setOnlyMashedWords(false);
        WindowsTest::TearDown();
    }
    // The preferences are one object shared by all tests of the process, so a value changed in one
    // test reaches the next unless it is put back.
    static ZaroPreferences& prefs() { return ZaroPreferences::standardPreferences(); }
    // The window is sized and shown before the record is set, because the mouse and drag tests
    // need laid out text to find their points. The result is null if the tab has no text view or
    // one of another class.
    ZaroTextView* show(BrowserWindow& window, KRecord* record)
    {
        window.resize(700, 500);
        window.show();
        window.setUpCurrentZaroTabForRecord(record, {});
        return qobject_cast<ZaroTextView*>(window.currentZaroTab()->textView());
    }
    // The centre of a character is clearly inside it, which suits clicks on links. Drops need the
    // insertion point before a character and use edgeOf() instead.
    static QPoint pointOf(ZaroTextView* view, qint64 index)
    {
        return view->rectForRange(makeRange(index, 1)).center();
    }
    // Just inside the character's left edge: the insertion point before it.
    static QPoint edgeOf(ZaroTextView* view, qint64 index)
    {
        const QRect r = view->rectForRange(makeRange(index, 1));
        return QPoint(r.left() + 1, r.center().y());
    }
    // A click on a link takes effect only after a delay, so tests wait three times that long
    // before they look at the result.
    static void waitForClick() { QTest::qWait(ZaroTextView::kClickDelayMilliseconds * 3); }
    // Builds a drag as another part of the program would: the UUIDs of the records under the
    // record type. The caller owns the returned data.
    static QMimeData* recordDrag(const QList<KRecord*>& records)
    {
        platform::Pasteboard pasteboard;
        QVariantList uuids;
        for (KRecord* r : records) uuids << r->UUID();
        pasteboard.declareTypes({"Zaro2RecordPboardType"});
        pasteboard.setPropertyList(uuids, "Zaro2RecordPboardType");
        return pasteboard.createMimeData();
    }
    // Sends the enter, move and drop events in the order Qt delivers them, to the viewport, where
    // a scroll area receives them. The result says whether a link drop was pending before the
    // release, not whether the drop succeeded.
    static bool drop(ZaroTextView* view, QMimeData* mime, Qt::DropActions actions, const QPoint& at)
    {
        QDragEnterEvent enter(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        // This has to be read between the move and the drop, because the drop itself clears the
        // pending state.
        const bool pending = view->hasPendingLinkDrop();
        QDropEvent dropped(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &dropped);
        return pending;
    }
};

TEST_F(TextViewTest, TheTabsTextViewIsOursAndStoresItsZoomPerType)
{
    BrowserWindow window;
    KRecord* note = create(PlainTextType, "Plain", "Some text.");
    ZaroTextView* view = show(window, note);
    ASSERT_NE(view, nullptr);
    // The value returned is the scale really used: 100.5 becomes exactly 100, while 150 is taken
    // as it is. View and stored setting must agree with it.
    EXPECT_EQ(view->setScalePercentForType(100.5, PlainTextType), 100.0);
    EXPECT_EQ(view->scalePercent(), 100.0);
    EXPECT_EQ(prefs().scalePercentForType(PlainTextType), 100.0);
    EXPECT_EQ(view->setScalePercentForType(150, PlainTextType), 150.0);
    EXPECT_EQ(view->scalePercent(), 150.0);
    prefs().setScalePercent(100, PlainTextType);

    prefs().setRulerUnits(3);
    // Changing the setting alone does not reach the ruler; the view has to be told to read it
    // again.
    view->setRulerUnits();
    EXPECT_EQ(view->scrollView()->rulerUnits(), "Picas");
    prefs().setRulerUnits(2);
    view->setRulerUnits();
    EXPECT_EQ(view->scrollView()->rulerUnits(), "Points");
    prefs().setRulerUnits(1);
}

TEST_F(TextViewTest, DroppingRecordsOnRichTextInsertsLinksToThem)
{
    KRecord* a = create(PlainTextType, "Heron", "a");
    KRecord* b = create(PlainTextType, "Egret", "b");
    KRecord* c = create(PlainTextType, "Bittern", "c");
    KRecord* rich = create(RTFType, "Notes", QString(), kRtf);
    BrowserWindow window;
    ZaroTextView* view = show(window, rich);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isRichText());
    ASSERT_FALSE(view->isReadOnly());
    const QString before = view->toPlainText();

    std::unique_ptr<QMimeData> mime(recordDrag({a, b, c}));
    ASSERT_TRUE(ZaroTextView::isRecordDrop(mime.get()));
    // The drop point lies at the left edge of the first character, so the links are inserted
    // before the existing text.
    EXPECT_TRUE(drop(view, mime.get(), Qt::LinkAction, edgeOf(view, 0)));
    EXPECT_FALSE(view->hasPendingLinkDrop());
    // The titles are joined by line feeds with none after the last, so "Bittern" runs straight
    // into the old text.
    EXPECT_EQ(view->toPlainText(), "Heron\nEgret\nBittern" + before);
    const QList<KRecord*> records{a, b, c};
    qint64 at = 0;
    for (KRecord* r : records) {
        QTextCursor cursor(view->document());
        // A cursor reports the format of the character before it, so one is added to reach the
        // first letter of each title. The starts are 0, then 5 + 1 = 6, then 6 + 5 + 1 = 12.
        cursor.setPosition(int(at) + 1);
        const QTextCharFormat format = cursor.charFormat();
        EXPECT_TRUE(format.isAnchor());
        EXPECT_EQ(format.anchorHref(), "x-zaro-item://" + r->UUID());
        EXPECT_TRUE(format.fontUnderline());
        EXPECT_EQ(format.foreground().color(), ZaroTextView::linkColor());
        at += r->title().size() + 1;
    }
    EXPECT_TRUE(window.isModified());
    // One undo step takes the whole drop back.
    view->document()->undo();
    EXPECT_EQ(view->toPlainText(), before);
}

TEST_F(TextViewTest, OnlyLinkLikeDragsOfRichTextBecomeLinks)
{
    KRecord* a = create(PlainTextType, "Heron", "a");
    std::unique_ptr<QMimeData> records(recordDrag({a}));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/survey.pdf")});
    QMimeData web;
    web.setUrls({QUrl("https://birds.example/")});
    // Records become links when linking is the only action offered, or when copy and move come
    // without it. Copy alone or all three together mean an ordinary drop. Plain text cannot hold
    // links, and web addresses do not qualify even with the link action.
    struct Case {
        const char* name;
        const QMimeData* mime;
        bool rich;
        Qt::DropActions actions;
        bool link;
    } cases[] = {
        {"records, link", records.get(), true, Qt::LinkAction, true},
        {"records, copy and move", records.get(), true, Qt::CopyAction | Qt::MoveAction, true},
        {"records, copy only", records.get(), true, Qt::CopyAction, false},
        {"records, every action", records.get(), true, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, false},
        {"records on plain text", records.get(), false, Qt::LinkAction, false},
        {"files, link", &files, true, Qt::LinkAction, true},
        {"web addresses", &web, true, Qt::LinkAction, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZaroTextView::qualifiesAsLinkDrop(c.mime, c.rich, c.actions), c.link) << c.name;
}

TEST_F(TextViewTest, DroppedFilesBecomeLinksToTheirFiles)
{
    KRecord* rich = create(RTFType, "Notes", QString(), kRtf);
    BrowserWindow window;
    ZaroTextView* view = show(window, rich);
    // The two paths are only names here, no files are written for them: a link is made from the
    // URL and does not need the file to exist.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path("survey.pdf")), QUrl::fromLocalFile(path("map.png"))});
    EXPECT_TRUE(drop(view, &mime, Qt::LinkAction, edgeOf(view, 0)));
    EXPECT_TRUE(view->toPlainText().startsWith("survey.pdf\nmap.png"));
    QTextCursor cursor(view->document());
    cursor.setPosition(1);
    // The text shows just the file name, while the link keeps the full address in encoded form, so
    // special characters in the path survive.
    EXPECT_EQ(cursor.charFormat().anchorHref(), QUrl::fromLocalFile(path("survey.pdf")).toString(QUrl::FullyEncoded));
}

TEST_F(TextViewTest, OptionCommandClickPutsTheCaretIntoALinkAndOpensNothing)
{
    KRecord* rich = create(RTFType, "Links", QString(), kRtf);
    BrowserWindow window;
    ZaroTextView* view = show(window, rich);
    // The link covers "Field", offsets 0 to 4, so a click on the character at offset 2 is well
    // inside it.
    view->addLink("https://birds.example/heron", makeRange(0, 5), false);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::AltModifier | Qt::ControlModifier, pointOf(view, 2));
    waitForClick();
    EXPECT_TRUE(workspace.opened.isEmpty());
    // The caret lands at offset 2 with nothing selected. The wait before this check matters, as a
    // delayed opening would otherwise go unnoticed.
    EXPECT_EQ(view->selectedRange(), makeRange(2, 0));

    // A plain click goes to the window, which shows the page in the tab.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(view, 2));
    waitForClick();
    ASSERT_NE(window.currentZaroTab()->webView(), nullptr);
    EXPECT_EQ(window.currentZaroTab()->webView()->shownURL(), QUrl("https://birds.example/heron"));
}

TEST_F(TextViewTest, CommandClickOnAPlainAddressSelectsAndOpensIt)
{
    KRecord* note = create(PlainTextType, "Plain", "See https://birds.example/heron for more.");
    BrowserWindow window;
    ZaroTextView* view = show(window, note);
    // Offset 10 is inside the address, which starts at 4. No link was set in this text, so the
    // view has to find the ends of the address itself. This click acts at once and needs no wait.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(view, 10));
    ASSERT_EQ(workspace.opened.size(), 1);
    EXPECT_EQ(workspace.opened[0], QUrl("https://birds.example/heron"));
    EXPECT_EQ(view->textCursor().selectedText(), "https://birds.example/heron");
}

TEST_F(TextViewTest, CommandClickOnAPathToAProgramOpensNothing)
{
    // A path written in a document is handed to the desktop only when it is
    // no program.
    KRecord* note = create(PlainTextType, "Plain", "Run /bin/sh now.");
    BrowserWindow window;
    ZaroTextView* view = show(window, note);
    // The beep counter runs on through the whole process, so only the difference from this value
    // means anything.
    const quint64 beeps = platform::beepCount();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(view, 6));
    EXPECT_TRUE(workspace.opened.isEmpty());
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    // The path is still selected although it is not opened, so the user sees what the click was
    // about.
    EXPECT_EQ(view->textCursor().selectedText(), "/bin/sh");
}

// A window that shows no other record in itself (as a search window).
class NoSameWindow : public BrowserWindow {
public:
    // With false here, a click on an item link goes to the record opener instead of replacing what
    // the tab shows.
    bool canOpenContentInSameWindow() const override { return false; }
};

// The three blocks each build a window of their own, so no view or delayed click from one reaches
// the next.
TEST_F(TextViewTest, ItemLinksOpenWhereTheWindowAllows)
{
    KRecord* target = create(PlainTextType, "Osprey", "fish");
    KRecord* rich = create(RTFType, "Links", QString(), kRtf);
    const QString href = target->referenceURL().absoluteString();
    {
        // In the same window.
        BrowserWindow window;
        ZaroTextView* view = show(window, rich);
        view->addLink(href, makeRange(0, 5), false);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(view, 2));
        waitForClick();
        EXPECT_EQ(window.currentZaroTab()->record(), target);
    }
    {
        // Elsewhere: the application opens a window.
        QList<KRecord*> opened;
        // The opener is shared by all text views and refers to the local list. It must be taken
        // away again before the block ends, or a later click would write to a list that no longer
        // exists.
        ZaroTextView::setRecordOpener([&opened](KRecord* record) { opened << record; });
        NoSameWindow window;
        ZaroTextView* view = show(window, rich);
        view->addLink(href, makeRange(0, 5), false);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(view, 2));
        waitForClick();
        ZaroTextView::setRecordOpener(nullptr);
        EXPECT_EQ(opened, QList<KRecord*>{target});
        // The tab keeps its record when the link opens elsewhere.
        EXPECT_EQ(window.currentZaroTab()->record(), rich);
    }
    {
        // A link to no record beeps.
        BrowserWindow window;
        ZaroTextView* view = show(window, rich);
        view->addLink("x-zaro-item://00000000-0000-0000-0000-000000000000", makeRange(0, 5), false);
        const quint64 beeps = platform::beepCount();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(view, 2));
        waitForClick();
        EXPECT_EQ(platform::beepCount(), beeps + 1);
    }
}

TEST_F(TextViewTest, ToolTipsOfItemLinksNameTheRecordOrTheLinkedText)
{
    KRecord* target = create(PlainTextType, "Osprey", "fish");
    KRecord* rich = create(RTFType, "Links", QString(), kRtf);
    BrowserWindow window;
    ZaroTextView* view = show(window, rich);
    // Two links with a gap: "Field notes" at 0 to 10 leads to the record, and offsets 17 to 21
    // lead to a web address. Offset 13 lies between them and has no link.
    view->addLink(target->referenceURL().absoluteString(), makeRange(0, 11), false);
    view->addLink("https://birds.example/", makeRange(17, 5), false);
    // Starting with true makes the false after the first call meaningful, since the call must
    // really have written it.
    bool temporary = true;
    // For a link to a record the %@ in the format is replaced by the location of the record, not
    // by the address of the link.
    EXPECT_EQ(view->toolTipForLinkAtCharacterIndex(3, "Go to \"%@\"", &temporary),
              "Go to \"" + target->location() + "\"");
    EXPECT_FALSE(temporary);
    // A web address is shown as it is and reported as temporary, unlike the text for a record.
    EXPECT_EQ(view->toolTipForLinkAtCharacterIndex(18, QString(), &temporary), "https://birds.example/");
    EXPECT_TRUE(temporary);
    EXPECT_TRUE(view->toolTipForLinkAtCharacterIndex(13, "Go to \"%@\"", &temporary).isNull());
    // An offset beyond the end of the text is allowed and gives a null string, the same answer as
    // for text without a link.
    EXPECT_TRUE(view->toolTipForLinkAtCharacterIndex(5000, "Go to \"%@\"", &temporary).isNull());

    // Once the record is gone the linked text stands in.
    ASSERT_TRUE(kbase->deleteRecords({target}, kbase->rootGroup(), true, true));
    // The whole linked text is used, "Field notes", and not only the character or word at offset
    // 3.
    EXPECT_EQ(view->toolTipForLinkAtCharacterIndex(3, "Go to \"%@\"", &temporary), "Go to \"Field notes\"");
}

TEST_F(TextViewTest, ClickingAnAutomaticWikiLinkWithoutRecordCreatesOne)
{
    prefs().setAutomaticWikiLinks(true);
    // With this setting a word such as "KestrelWatch" becomes a link by its shape, even though no
    // record has that name yet.
    prefs().setOnlyMashedWords(true);
    KRecord* note = create(PlainTextType, "Plain", "Planning the KestrelWatch survey.");
    BrowserWindow window;
    ZaroTextView* view = show(window, note);
    view->highlightWikiLinksOfRecord(note);
    // "KestrelWatch" starts at 13, so 14 is its second letter.
    const qint64 index = 14;
    ASSERT_TRUE(view->isTemporaryLinkAtIndex(index));
    // This check gives the one after the click its value: the record found there can only have
    // come from the click.
    ASSERT_EQ(kbase->destinationOfLinkNamed("KestrelWatch"), nullptr);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(view, index));
    waitForClick();
    KRecord* created = kbase->destinationOfLinkNamed("KestrelWatch");
    ASSERT_NE(created, nullptr);
    // The new record is rich text although the note it was created from is plain.
    EXPECT_TRUE(created->isRich());
    // The window shows the new record.
    EXPECT_EQ(window.currentZaroTab()->record(), created);
}

TEST_F(TextViewTest, FullScreenLaysItsColourOverRichTextAsTyped)
{
    KRecord* rich = create(RTFType, "Notes", QString(), kRtf);
    BrowserWindow window;
    ZaroTextView* view = show(window, rich);
    EXPECT_FALSE(view->shouldUpdateTemporaryAttributes());
    // A fixed frame stands in for the real screen, so the test does not depend on the display it
    // runs on.
    window.setFullScreenFrameForTesting(QRect(0, 0, 1280, 800));
    ASSERT_TRUE(window.enterFullScreenView());
    ASSERT_TRUE(view->shouldUpdateTemporaryAttributes());
    QTextCursor cursor(view->document());
    cursor.setPosition(10);
    // The three letters occupy offsets 10 to 12. The update reaches the same length back, to 7,
    // which is why the offsets 7, 10 and 12 are examined.
    cursor.insertText("XYZ");
    const QColor screen = prefs().plainScreenForegroundColor();
    // The typed run and as much before it.
    for (qint64 i : {7, 10, 12})
        EXPECT_EQ(view->layoutManager()->temporaryAttributesAtCharacterIndex(i).foreground().color(), screen) << i;
    // Entering full screen coloured the whole text already.
    EXPECT_EQ(view->layoutManager()->temporaryAttributesAtCharacterIndex(20).foreground().color(), screen);
    // Plain text keeps its own colours.
    KRecord* plain = create(PlainTextType, "Plain", "Some words.");
    ZaroTextView* plainView = show(window, plain);
    // The new record is shown while the window is already in full screen, so its tab is told
    // directly to take on the full screen look.
    window.currentZaroTab()->setFullScreenView();
    EXPECT_TRUE(plainView->usesTemporaryAttributes());
    EXPECT_FALSE(plainView->shouldUpdateTemporaryAttributes());
    window.leaveFullScreenView();
}

TEST_F(TextViewTest, PlainTextColourChangesDoNotModifyButTypingDoes)
{
    KRecord* note = create(PlainTextType, "Plain", "Words to colour.");
    BrowserWindow window;
    ZaroTextView* view = show(window, note);
    ASSERT_TRUE(window.currentZaroTab()->isEditable());
    QTextCursor cursor(view->document());
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    // In plain text a colour cannot be saved with the document. It changes the shared setting
    // instead, and the window stays unmodified.
    cursor.mergeCharFormat(red);
    EXPECT_FALSE(window.isModified());
    // The colour of the first character is now that of every plain text.
    EXPECT_EQ(prefs().plainForegroundColor(), QColor(Qt::red));
    // The cursor still selects "Words", so this replaces it. Unlike the colour, that is a change
    // of content.
    cursor.insertText("Many");
    EXPECT_TRUE(window.isModified());
    // The colour is a shared preference and has to be put back, or plain text in later tests would
    // be red.
    prefs().setPlainForegroundColor(Qt::black, QColor());
}

TEST_F(TextViewTest, SmartQuotesWhenTheSettingIsOn)
{
    KRecord* note = create(PlainTextType, "Plain", "");
    BrowserWindow window;
    ZaroTextView* view = show(window, note);
    view->setFocus();
    prefs().setUsesSmartQuotes(true);
    // One run covers the three cases: a quote at the start opens, a quote after a letter closes,
    // and a single quote inside a word becomes an apostrophe.
    QTest::keyClicks(view, "\"Hi\" it's");
    EXPECT_EQ(view->toPlainText(), QString::fromUtf8("\u201CHi\u201D it\u2019s"));
    // Switching the setting off affects only what is typed from then on, so the check looks at the
    // end of the text.
    prefs().setUsesSmartQuotes(false);
    QTest::keyClicks(view, " \"x\"");
    EXPECT_TRUE(view->toPlainText().endsWith(" \"x\""));
}

TEST_F(TextViewTest, MarkupSourceIsColoured)
{
    KRecord* page = create(HTMLType, "Page", "<p class=\"note\">Hello <!-- remark --></p>");
    BrowserWindow window;
    window.resize(700, 500);
    window.show();
    ZaroTab* tab = window.currentZaroTab();
    window.setUpCurrentZaroTabForRecord(page, {});
    // A page may open in another view first. In that case the tab is switched over, because only
    // the text view shows the source to be coloured.
    if (!tab->textView()) tab->toggleViewForRecord(page, true);
    auto* view = qobject_cast<ZaroTextView*>(tab->textView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->displayObserverRegistered());
    view->setMarkupColoring(true);
    // Highlighting is run right here, so the colours exist before they are read.
    view->markupHighlighter()->rehighlight();
    const QTextBlock block = view->document()->firstBlock();
    // A syntax highlighter stores its formats in the layout of the block and not in the document,
    // so they are looked up there. The end of a range is exclusive, and an invalid colour means
    // that none was set.
    auto colourAt = [&](int position) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (position >= range.start && position < range.start + range.length)
                return range.format.foreground().color();
        return QColor();
    };
    const QString source = block.text();
    EXPECT_EQ(colourAt(0), MarkupHighlighter::tagColor());
    // The name of an attribute and its quoted value have different colours. Text between tags has
    // none, as the check of "Hello" shows.
    EXPECT_EQ(colourAt(int(source.indexOf("class"))), MarkupHighlighter::firstAttributeColor());
    EXPECT_EQ(colourAt(int(source.indexOf("\"note\""))), MarkupHighlighter::secondAttributeColor());
    EXPECT_EQ(colourAt(int(source.indexOf("remark"))), MarkupHighlighter::remarkColor());
    EXPECT_FALSE(colourAt(int(source.indexOf("Hello"))).isValid());
    // The fractions correspond to about 137, 19 and 80 on a scale of 255.
    EXPECT_EQ(MarkupHighlighter::tagColor(), QColor::fromRgbF(0.53725f, 0.07451f, 0.3137f));
}

TEST_F(TextViewTest, SwitchingToPlainTextAsksOnlyWhenThereIsTextToLose)
{
    ScriptedSheets sheets;
    KRecord* rich = create(RTFType, "Notes", QString(), kRtf);
    BrowserWindow window;
    ZaroTextView* view = show(window, rich);
    ASSERT_TRUE(view->isRichText());
    // The answers are queued before the call, since the sheet is answered from this list.
    // Cancelling has to leave both the text and the modified state untouched.
    sheets.answers = {platform::AlertAlternateReturn}; // "Cancel"
    view->toggleRichText();
    ASSERT_EQ(sheets.alerts.size(), 1);
    EXPECT_EQ(sheets.alerts[0].title, "Convert document to plain text?");
    EXPECT_TRUE(view->isRichText());
    EXPECT_FALSE(window.isModified());
    sheets.answers = {platform::AlertDefaultReturn};
    view->toggleRichText();
    EXPECT_FALSE(view->isRichText());
    EXPECT_TRUE(window.isModified());
    EXPECT_EQ(view->toPlainText().trimmed(), "Field notes from the north shore.");
    // Plain becomes rich at once.
    view->toggleRichText();
    EXPECT_TRUE(view->isRichText());
    // The count is still 2, one for each switch to plain text; the way back to rich text asked
    // nothing.
    EXPECT_EQ(sheets.alerts.size(), 2);

    // An empty rich text turns plain without asking and without an edit.
    window.setModified(false);
    view->clear();
    // Clearing the text is an edit itself and marks the window, so the flag is reset again to
    // watch the switch alone.
    window.setModified(false);
    view->toggleRichText();
    EXPECT_FALSE(view->isRichText());
    EXPECT_EQ(sheets.alerts.size(), 2);
    EXPECT_FALSE(window.isModified());
}

TEST_F(TextViewTest, LinksToRecordsFromTheMenus)
{
    KRecord* target = create(PlainTextType, "Osprey", "fish");
    KRecord* rich = create(RTFType, "Notes", QString(), kRtf);
    BrowserWindow window;
    ZaroTextView* view = show(window, rich);
    platform::ActionItem item("Osprey", "insertWikiLinkTo:");
    // A menu item carries the UUID of its target, and the view looks the record up by it when the
    // item is chosen.
    item.setRepresentedObject(target->UUID());
    view->setSelectedRange(makeRange(0, 0));
    view->insertWikiLinkTo(&item);
    EXPECT_TRUE(view->toPlainText().startsWith("OspreyField notes"));
    QTextCursor cursor(view->document());
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().anchorHref(), target->referenceURL().absoluteString());
    // Typing goes on without the link.
    EXPECT_FALSE(view->currentCharFormat().isAnchor());

    // "Link To" links the selection; without one it beeps.
    view->setSelectedRange(makeRange(6, 5));
    platform::ActionItem link("Osprey", "wikiLinkTo:");
    link.setRepresentedObject(target->UUID());
    view->wikiLinkTo(&link);
    cursor.setPosition(8);
    EXPECT_EQ(cursor.charFormat().anchorHref(), target->referenceURL().absoluteString());
    const quint64 beeps = platform::beepCount();
    // The two failing calls are counted together: an empty selection gives the first beep, a UUID
    // that belongs to no record the second.
    view->setSelectedRange(makeRange(3, 0));
    view->wikiLinkTo(&link);
    platform::ActionItem unknown("Gone", "wikiLinkTo:");
    unknown.setRepresentedObject(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    view->setSelectedRange(makeRange(6, 5));
    view->wikiLinkTo(&unknown);
    EXPECT_EQ(platform::beepCount(), beeps + 2);
}

TEST_F(TextViewTest, SplittingNeedsAnInsertionPointInsideEditableText)
{
    KRecord* note = create(PlainTextType, "Plain", "First half. Second half.");
    BrowserWindow window;
    ZaroTextView* view = show(window, note);
    // The text is 24 characters long. Splitting at 0 or 24 would leave one half empty and is
    // refused, while 12 lies just before "Second".
    struct Case {
        qint64 at;
        bool can;
    } cases[] = {{0, false}, {12, true}, {24, false}};
    for (const Case& c : cases) {
        view->setSelectedRange(makeRange(c.at, 0));
        EXPECT_EQ(view->canSplitDocument(), c.can) << c.at;
    }
    view->setSelectedRange(makeRange(12, 0));
    // The call cuts the text and returns the part it removed. The space before the split stays
    // with the first half.
    const QVariantMap part = view->splitDocument();
    EXPECT_EQ(part.value("text").toString(), "Second half.");
    EXPECT_EQ(view->toPlainText(), "First half. ");
    view->setSelectedRange(makeRange(0, 0));
    // When a split is not possible the returned map is empty, so a caller can tell failure from a
    // split by that.
    EXPECT_TRUE(view->splitDocument().isEmpty());
}

TEST_F(TextViewTest, TheContextMenuOfferslinksToRecordsInRichTextOnly)
{
    KRecord* rich = create(RTFType, "Notes", QString(), kRtf);
    KRecord* plain = create(PlainTextType, "Plain", "Just plain words here.");
    BrowserWindow window;
    ZaroTextView* view = show(window, rich);
    view->setSelectedRange(makeRange(0, 5));
    // The menu belongs to the caller, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(view->menuForEvent(pointOf(view, 1)));
    // The items are recognised by their object names, the same names menuItemsForState() returns,
    // and not by the visible text.
    auto names = [](QMenu* m) {
        QStringList list;
        for (QAction* a : m->actions()) list << a->objectName();
        return list;
    };
    EXPECT_TRUE(names(menu.get()).contains("Make Link"));
    EXPECT_TRUE(names(menu.get()).contains("Set Title"));

    // The same window now shows the plain record, so the earlier view pointer is not used from
    // here on.
    ZaroTextView* plainView = show(window, plain);
    plainView->setSelectedRange(makeRange(0, 0));
    menu.reset(plainView->menuForEvent(pointOf(plainView, 1)));
    // An insertion point in rich text would offer "Insert Link To", so its absence comes from the
    // plain text and not from the empty selection.
    EXPECT_FALSE(names(menu.get()).contains("Insert Link To"));
    EXPECT_FALSE(names(menu.get()).contains("Make Link"));
}

} // namespace
