// The text view base: temporary attributes that never reach the document,
// highlights of found strings, the scale that draws everything larger and
// still hits the right characters, rich and plain text, the ruler and the
// shared find panel.

#include "platform/Pasteboard.h"
#include "platform/gui/Keys.h"
#include "platform/gui/LayoutManager.h"
#include "platform/gui/RulerView.h"
#include "platform/gui/ScalingScrollView.h"
#include "platform/gui/TextFinder.h"
#include "platform/gui/TextView.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentWriter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace {

// Works on a text view inside its scroll view, mostly with the text below, whose repeated words
// the tests count. The fixture shows the scroll view and waits until it is exposed, because
// clicks, grabs and rectangles need a real layout. Temporary attributes and scaling are for
// display, so those tests compare savedHtml() before and after. The scale tests compare geometry
// at several scales and send real clicks. The finder tests add the shared finder, whose settings
// outlive a single test and are therefore set afresh each time.
const QString kText = QStringLiteral(
    "Meeting notes\n"
    "Anna reviewed the roadmap for the archive project. The archive holds every invoice since "
    "2019; the roadmap lists three steps.\n"
    "Next: ask Bruno about the archive budget.");

class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scroll.resize(520, 360);
        view()->setPlainText(kText);
        scroll.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    }
    TextView* view() { return scroll.textView(); }
    // Finds the first occurrence from the given position on, minding upper and lower case. A word
    // that is missing yields location -1 with the word's full length, so ask for words the text
    // holds. Positions in the plain text serve as document positions, since a paragraph break
    // counts as one character in both.
    Range rangeOf(const QString& word, int from = 0)
    {
        const qint64 at = view()->toPlainText().indexOf(word, from);
        return {at, word.size()};
    }
    // What a save would write.
    QString savedHtml() { return view()->document()->toHtml(); }

    // Owns the view that view() returns, so that pointer is good for the length of one test.
    ScalingScrollView scroll;
};

TEST_F(TextViewTest, TemporaryAttributesAreShownButNeverSaved)
{
    const QString before = savedHtml();
    QTextCharFormat red;
    red.setForeground(Qt::red);
    view()->layoutManager()->addTemporaryAttributes(red, rangeOf(QStringLiteral("roadmap")));
    view()->addTemporaryLink(QUrl(QStringLiteral("x-zaro-item://6F0A")), rangeOf(QStringLiteral("Bruno")));
    EXPECT_EQ(view()->extraSelections().size(), 2);
    EXPECT_EQ(savedHtml(), before);
    // setPlainText() leaves no undo history, so a single step recorded by the two calls above
    // would show here.
    EXPECT_FALSE(view()->document()->isUndoAvailable());
    // Two characters into the word, which checks the inside of the run and not just its start.
    const QTextCharFormat at = view()->layoutManager()->temporaryAttributesAtCharacterIndex(
        rangeOf(QStringLiteral("roadmap")).location + 2);
    EXPECT_EQ(at.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(view()->linkAtCharacterIndex(rangeOf(QStringLiteral("Bruno")).location),
              QUrl(QStringLiteral("x-zaro-item://6F0A")));
    EXPECT_TRUE(view()->linkAtCharacterIndex(0).isEmpty());
}

TEST_F(TextViewTest, TemporaryRunsMoveWithEditsAndVanishWhenTheirTextGoes)
{
    const Range bruno = rangeOf(QStringLiteral("Bruno"));
    view()->addTemporaryLink(QUrl(QStringLiteral("x-zaro-item://B")), bruno);
    QTextCursor start(view()->document());
    start.insertText(QStringLiteral(">> "));
    const QList<Range> links = view()->layoutManager()->temporaryRanges(TemporaryLinkKind);
    ASSERT_EQ(links.size(), 1);
    // The three characters of ">> " went in before the link, so its start moves by 3 and its
    // length stays.
    EXPECT_EQ(links[0], (Range{bruno.location + 3, bruno.length}));
    QTextCursor word(view()->document());
    word.setPosition(int(links[0].location));
    word.setPosition(int(links[0].end()), QTextCursor::KeepAnchor);
    // Removes exactly the text of the run. The run has to disappear with it and must not stay
    // behind with length 0.
    word.removeSelectedText();
    EXPECT_TRUE(view()->layoutManager()->temporaryRanges(TemporaryLinkKind).isEmpty());
}

TEST_F(TextViewTest, RemovingOnePropertyInsideARunKeepsTheRestAndTheOutsideParts)
{
    QTextCharFormat format;
    format.setForeground(Qt::green);
    format.setFontUnderline(true);
    LayoutManager* manager = view()->layoutManager();
    manager->overrideTemporaryAttributes(format, {0, 13}); // "Meeting notes"
    // Covers positions 3 to 6 of a run from 0 to 12. The run has to split: 1 and 9 keep their
    // colour, while 4 loses it and keeps the underline.
    manager->removeTemporaryAttribute(QTextFormat::ForegroundBrush, {3, 4}, TemporaryOverrideKind);
    EXPECT_TRUE(manager->temporaryAttributesAtCharacterIndex(1).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(manager->temporaryAttributesAtCharacterIndex(4).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_TRUE(manager->temporaryAttributesAtCharacterIndex(4).fontUnderline());
    EXPECT_TRUE(manager->temporaryAttributesAtCharacterIndex(9).hasProperty(QTextFormat::ForegroundBrush));
    manager->removeAllTemporaryAttributes(TemporaryOverrideKind);
    EXPECT_TRUE(manager->temporaryAttributesAtCharacterIndex(9).properties().isEmpty());
}

TEST_F(TextViewTest, BadRangesAddNothing)
{
    QTextCharFormat format;
    format.setForeground(Qt::blue);
    LayoutManager* manager = view()->layoutManager();
    // In turn: the not-found value, a negative start, an empty range and a start beyond the end.
    for (const Range& bad : {kNotFoundRange, Range{-3, 2}, Range{5, 0}, Range{100000, 4}})
        manager->addTemporaryAttributes(format, bad);
    EXPECT_TRUE(view()->extraSelections().isEmpty());
    // A range past the end is clipped to the text.
    manager->addTemporaryAttributes(format, {view()->toPlainText().size() - 3, 50});
    ASSERT_EQ(manager->temporaryRanges(QString()).size(), 1);
    // The range asked for 50 characters from 3 before the end, so 3 remain.
    EXPECT_EQ(manager->temporaryRanges(QString()).first().length, 3);
}

TEST_F(TextViewTest, HighlightingAnswersTheFirstMatchAndMarksEveryOne)
{
    // "archive" is first in the list, but "roadmap" comes first in the text, and the position in
    // the text decides. The capitals match because case is ignored unless told otherwise.
    const Range first = view()->highlightStrings({QStringLiteral("archive"), QStringLiteral("ROADMAP")});
    EXPECT_EQ(first, rangeOf(QStringLiteral("roadmap")));
    EXPECT_EQ(view()->highlightRanges().size(), 5); // archive x3, roadmap x2
    // Minding case, "ROADMAP" occurs nowhere. A search without a match also has to clear the five
    // marks of the one before.
    EXPECT_EQ(view()->highlightStrings({QStringLiteral("ROADMAP")}, false).location, kNotFound);
    EXPECT_TRUE(view()->highlightRanges().isEmpty());
    EXPECT_FALSE(view()->canGoToHighlight());
    // An empty string must match nothing, not every position.
    EXPECT_EQ(view()->highlightStrings({QString()}).location, kNotFound);
    // Whole words: "arch" is no word of the text.
    EXPECT_EQ(view()->highlightStrings({QStringLiteral("arch")}, true, true).location, kNotFound);
    // Without the whole-word flag the same letters match the beginning of "archive".
    EXPECT_EQ(view()->highlightStrings({QStringLiteral("arch")}).location,
              rangeOf(QStringLiteral("archive")).location);
}

TEST_F(TextViewTest, NextAndPreviousHighlightGoAroundTheEnds)
{
    view()->highlightStrings({QStringLiteral("archive")});
    const QList<Range> all = view()->highlightRanges();
    ASSERT_EQ(all.size(), 3);
    // From the start of the text, three steps forward reach all[0], all[1] and all[2]. A fourth
    // goes round to all[0], and one step back from there returns to all[2].
    view()->setSelectedRange({0, 0});
    ASSERT_TRUE(view()->findNextHighlight());
    EXPECT_EQ(view()->selectedRange(), all[0]);
    view()->findNextHighlight();
    view()->findNextHighlight();
    EXPECT_EQ(view()->selectedRange(), all[2]);
    view()->findNextHighlight();
    EXPECT_EQ(view()->selectedRange(), all[0]);
    view()->findPreviousHighlight();
    EXPECT_EQ(view()->selectedRange(), all[2]);
    view()->removeHighlights();
    EXPECT_FALSE(view()->findNextHighlight());
}

TEST_F(TextViewTest, TheScaleEnlargesTheDrawingNotTheDocument)
{
    QTextCursor all(view()->document());
    all.select(QTextCursor::Document);
    QTextCharFormat sized;
    // Puts an explicit size into the document, so that a scale which rewrote font sizes would
    // change the saved HTML.
    sized.setFontPointSize(14);
    all.mergeCharFormat(sized);
    const QString before = savedHtml();
    // Both measures are taken at 100 percent and serve as the base for the doubled values below.
    const int height100 = view()->scaledDocumentHeight();
    const QRect word100 = view()->rectForRange(rangeOf(QStringLiteral("Bruno")));
    QSignalSpy changed(view(), &TextView::scaleChanged);
    view()->setScalePercent(200);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(view()->scalePercent(), 200);
    EXPECT_EQ(savedHtml(), before); // sizes in the document are untouched
    // The text wraps to half the width, so it is at least twice as tall.
    EXPECT_GE(view()->scaledDocumentHeight(), 2 * height100 - 2);
    const QRect word200 = view()->rectForRange(rangeOf(QStringLiteral("Bruno")));
    // A line is twice as tall at 200 percent; the 3 pixels of tolerance absorb rounding.
    EXPECT_NEAR(word200.height(), 2 * word100.height(), 3);
    // The picture is larger: more ink in the same top-left corner.
    view()->setScalePercent(100);
    // The same 200 by 60 pixel corner is grabbed at both scales, so a difference comes from the
    // drawing and not from the size of the picture.
    const QImage small = view()->viewport()->grab(QRect(0, 0, 200, 60)).toImage();
    view()->setScalePercent(250);
    const QImage large = view()->viewport()->grab(QRect(0, 0, 200, 60)).toImage();
    EXPECT_NE(small, large);
}

struct ScaleCase {
    const char* name;
    double percent;
    double expected;
};

void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.name;
}

// Joins the fixture with the row parameter, so each row gets a new view that starts at 100
// percent.
class ScaleLimits : public TextViewTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleLimits, AreKept)
{
    view()->setScalePercent(GetParam().percent);
    EXPECT_EQ(view()->scalePercent(), GetParam().expected);
}

// The scale stays between 10 and 1000: 1 becomes 10 and 5000 becomes 1000. NaN compares as neither
// too small nor too large, so it needs care of its own and has to leave the 100 in place.
INSTANTIATE_TEST_SUITE_P(TextView, ScaleLimits,
                         ::testing::Values(ScaleCase{"actual", 100, 100}, ScaleCase{"half", 50, 50},
                                           ScaleCase{"below_limit", 1, 10},
                                           ScaleCase{"above_limit", 5000, 1000},
                                           ScaleCase{"nan_ignored", std::nan(""), 100}),
                         zarotest::ParamName());

struct HitCase {
    const char* name;
    double percent;
};

void PrintTo(const HitCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScaledHits : public TextViewTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(ScaledHits, AClickPutsTheCursorOnTheCharacterUnderThePointer)
{
    view()->setScalePercent(GetParam().percent);
    QApplication::processEvents();
    const Range bruno = rangeOf(QStringLiteral("Bruno"));
    // An empty range gives the place of the cursor before the "u" of "Bruno". The click below goes
    // one pixel to the right of its centre, to land on that character and not on the "r" before
    // it.
    const QRect r = view()->rectForRange({bruno.location + 2, 0});
    view()->scrollRangeToVisible(bruno);
    QApplication::processEvents();
    // The view is as tall as its document; the click goes to its viewport
    // in the view's own coordinates.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, r.center() + QPoint(1, 0));
    EXPECT_EQ(view()->textCursor().position(), bruno.location + 2);
    EXPECT_EQ(view()->characterIndexForPoint(r.center() + QPoint(1, 0)), bruno.location + 2);
}

// At 100 percent view and document coordinates agree, so a forgotten conversion would pass. 200
// and 60 catch it in both directions.
INSTANTIATE_TEST_SUITE_P(TextView, ScaledHits,
                         ::testing::Values(HitCase{"actual", 100}, HitCase{"double", 200},
                                           HitCase{"small", 60}),
                         zarotest::ParamName());

TEST_F(TextViewTest, PlainTextKeepsTheCharactersAndDropsTheFormatsInOneUndoStep)
{
    QTextCursor cursor(view()->document());
    cursor.setPosition(0);
    // Selects "Meeting", positions 0 to 6, to give the conversion a format to drop.
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
    view()->setRichText(false, QFont(QStringLiteral("Monospace"), 11));
    EXPECT_FALSE(view()->isRichText());
    EXPECT_EQ(view()->toPlainText(), kText);
    EXPECT_NE(view()->document()->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    // A single undo must restore the bold word, so the conversion may not be spread over several
    // steps.
    view()->document()->undo();
    EXPECT_EQ(view()->document()->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(view()->toPlainText(), kText);
}

TEST_F(TextViewTest, TheRulerShowsAndMovesTheParagraphsIndent)
{
    view()->setRulerVisible(true);
    EXPECT_TRUE(view()->isRulerVisible());
    RulerView* ruler = scroll.horizontalRuler();
    ASSERT_TRUE(ruler->isVisible());
    EXPECT_TRUE(scroll.setMeasurementUnits(QStringLiteral("Centimeters")));
    EXPECT_EQ(scroll.rulerUnits(), QStringLiteral("Centimeters"));
    zarotest::LogCapture log;
    // An unknown unit is refused: the old one stays in force and one message is logged.
    EXPECT_FALSE(scroll.setMeasurementUnits(QStringLiteral("Cubits")));
    EXPECT_EQ(scroll.rulerUnits(), QStringLiteral("Centimeters"));
    EXPECT_EQ(log.count(), 1);

    // "Meeting notes" and its break take positions 0 to 13, so 20 lies in the second paragraph.
    view()->setSelectedRange({20, 0}); // in the second paragraph
    const double x0 = ruler->xForPosition(0);
    EXPECT_NEAR(ruler->positionForX(x0 + 36), 36, 0.01);
    // The marker is looked up where the indent currently is, near the lower edge of the ruler, and
    // rounded to whole pixels. That rounding is why the margin below may differ by 1.5.
    const QPoint marker(int(std::lround(ruler->xForPosition(ruler->leftIndent()))), ruler->height() - 3);
    QTest::mousePress(ruler, Qt::LeftButton, {}, marker);
    QTest::mouseMove(ruler, marker + QPoint(36, 0));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, marker + QPoint(36, 0));
    EXPECT_NEAR(view()->textCursor().blockFormat().leftMargin(), 36, 1.5);
    // The drag belongs to the paragraph with the cursor; the first one keeps its margin.
    EXPECT_EQ(view()->document()->findBlockByNumber(0).blockFormat().leftMargin(), 0);
    view()->document()->undo();
    EXPECT_NEAR(view()->textCursor().blockFormat().leftMargin(), 0, 0.01);

    // Does more than hide the ruler: while it is not in use, a request to show it has no effect.
    view()->setUsesRuler(false);
    EXPECT_FALSE(view()->isRulerVisible());
    view()->setRulerVisible(true);
    EXPECT_FALSE(view()->isRulerVisible());
}

TEST_F(TextViewTest, TheDisplayObserverHearsTheVisibleRange)
{
    // 200 lines are far more than the 360 pixel high view can show, so the visible range has to be
    // a part of the text.
    QString long_text;
    for (int i = 0; i < 200; ++i)
        long_text += QStringLiteral("Line %1 of the markup source\n").arg(i);
    view()->setPlainText(long_text);
    // Listens before the observer is registered, so that the first report is not missed.
    QSignalSpy displayed(view(), &TextView::willDisplayRange);
    view()->registerDisplayObserver();
    EXPECT_TRUE(view()->displayObserverRegistered());
    // Reports may come later from the event loop, so this keeps processing events until one
    // arrives or the time runs out.
    QTRY_VERIFY(displayed.count() >= 1);
    const Range top = displayed.last().at(0).value<Range>();
    EXPECT_EQ(top.location, 0);
    EXPECT_LT(top.end(), long_text.size());
    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
    QTRY_VERIFY(displayed.last().at(0).value<Range>().location > 0);
    const Range bottom = displayed.last().at(0).value<Range>();
    EXPECT_GE(bottom.end(), long_text.size() - 40);
}

// The finder is one object shared by everything that uses it, so SetUp overwrites the settings an
// earlier test may have left.
class FinderTest : public TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        finder = TextFinder::sharedTextFinder();
        finder->setTarget(view());
        finder->setIgnoresCase(true);
        finder->setWholeWords(false);
        finder->setReplaceString(QString());
    }
    // Runs before the fixture destroys its scroll view, so the shared finder is not left pointing
    // to a view that is gone.
    void TearDown() override { finder->setTarget(nullptr); }
    TextFinder* finder = nullptr;
};

TEST_F(FinderTest, FindsAroundTheEndsAndBeepsWhenNothingIsThere)
{
    finder->setFindString(QStringLiteral("ARCHIVE"));
    view()->setSelectedRange({0, 0});
    ASSERT_TRUE(finder->find(true));
    const Range first = view()->selectedRange();
    EXPECT_EQ(first, rangeOf(QStringLiteral("archive")));
    // "archive" occurs three times: this step and the next reach the second and third, and the one
    // after goes round to the first.
    finder->find(true);
    finder->find(true);
    finder->find(true);
    EXPECT_EQ(view()->selectedRange(), first); // around the end
    // Backwards from the first match goes round the other way, to the last one.
    finder->find(false);
    EXPECT_EQ(view()->selectedRange().location, kText.lastIndexOf(QStringLiteral("archive")));
    // The counter goes on from whatever was counted before, so the test compares with this value
    // and not with zero.
    const quint64 beeps = platform::beepCount();
    finder->setFindString(QStringLiteral("zebra"));
    EXPECT_FALSE(finder->find(true));
    EXPECT_EQ(platform::beepCount(), beeps + 1);
}

TEST_F(FinderTest, TheFindStringIsSharedThroughTheFindPasteboard)
{
    finder->setFindString(QStringLiteral("roadmap"));
    platform::Pasteboard* board =
        platform::Pasteboard::pasteboardWithName(platform::Pasteboard::findPasteboardName);
    EXPECT_EQ(board->stringForType(NSStringPboardType), QStringLiteral("roadmap"));
    // Puts a string on the pasteboard without the finder, as another program would. The finder has
    // to pick it up when it is next asked for its find string.
    board->declareTypes({NSStringPboardType});
    board->setString(QStringLiteral("invoice"), NSStringPboardType);
    EXPECT_EQ(finder->findString(), QStringLiteral("invoice"));
    view()->setSelectedRange(rangeOf(QStringLiteral("Anna")));
    EXPECT_TRUE(finder->performAction(TextFinder::SetFindString));
    EXPECT_EQ(finder->findString(), QStringLiteral("Anna"));
}

TEST_F(FinderTest, ReplaceAllIsOneUndoStep)
{
    finder->setFindString(QStringLiteral("archive"));
    finder->setReplaceString(QStringLiteral("library"));
    EXPECT_EQ(finder->replaceAll(), 3);
    EXPECT_FALSE(view()->toPlainText().contains(QStringLiteral("archive")));
    EXPECT_EQ(view()->toPlainText().count(QStringLiteral("library")), 3);
    // One undo has to bring back all three words together.
    view()->document()->undo();
    EXPECT_EQ(view()->toPlainText(), kText);
}

TEST_F(FinderTest, ReplaceActsOnlyOnASelectedMatchAndNeverInReadOnlyText)
{
    finder->setFindString(QStringLiteral("roadmap"));
    finder->setReplaceString(QStringLiteral("plan"));
    // "Anna" is selected but is no match, so replace() changes nothing. replaceAndFind() then
    // leaves "Anna" alone too and moves on to the first "roadmap" after it, which the next
    // replace() can act on.
    view()->setSelectedRange(rangeOf(QStringLiteral("Anna")));
    EXPECT_FALSE(finder->replace());
    EXPECT_TRUE(finder->replaceAndFind());
    EXPECT_EQ(view()->selectedRange(), rangeOf(QStringLiteral("roadmap")));
    EXPECT_TRUE(finder->replace());
    EXPECT_TRUE(view()->toPlainText().contains(QStringLiteral("the plan for")));
    view()->setReadOnly(true);
    // One "roadmap" is still left in the text, so the 0 comes from the read-only state and not
    // from a lack of matches.
    EXPECT_EQ(finder->replaceAll(), 0);
    EXPECT_TRUE(view()->toPlainText().contains(QStringLiteral("roadmap lists")));
}

} // namespace
