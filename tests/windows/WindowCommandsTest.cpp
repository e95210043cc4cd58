// The document window's commands and their validation over real records:
// zoom codes, PDF display options, text styling, the thumb slider, sheets,
// template export, term search and saving searches.
#include "tests/windows/CommandsTestSupport.h"
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/TableDataSource.h"
#include "Zaro/record/SmartGroup.h"
#include "platform/FaultPlan.h"
#include "platform/gui/ProgressQueries.h"
#include "platform/gui/SegmentedControl.h"
#include "frameworks/kernel/DatabaseNets.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WebScripts.h"

#include <QtCore/QFile>
#include <QtGui/QTextCursor>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfPageNavigator>
#include <QtPdfWidgets/QPdfView>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolBar>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// Runs the document window's commands on records in a test database and checks what they leave in
// the views, the records, the files on disk and the recorded sheets and services. A test usually
// creates a record, shows it with setUpCurrentZaroTabForRecord, and then calls a command directly
// or reads its enabled flag, state and title through validate. Beeps are counted per window and
// add up during a test, so later checks expect totals. Icon view factories and registered
// databases outlive a window, so the tests that set them take them back at their end.
const QByteArray kRtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 Herons nest by the lake.}";
// Rich text by its header but without any content, the case in which makePlainText has nothing to
// ask about.
const QByteArray kEmptyRtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 }";
// The first paragraph speaks only of herons and the second only of egrets, so a capture of the
// selected second paragraph can be told from one of the whole page. The id lets a script find that
// paragraph.
const QByteArray kHtml = "<html><head><title>Colony</title></head><body><p>Herons nest here.</p>"
                         "<p id='egrets'>Egrets feed at dawn.</p></body></html>";

// The recorders are members, and gtest builds a new fixture object for every test, so no alert,
// answer or reload carries over from one test to the next.
class WindowCommandsTest : public WindowsTest {
protected:
    void SetUp() override
    {
        // The base has to run first: the nets are configured on the brain of its kbase, which must
        // be ready by then.
        WindowsTest::SetUp();
        // The field nets indexed, as the opener of a database sets them.
        kernel::configureDatabaseNets(*kbase->brain());
    }
    // What one validation left behind: the returned flag, and the state and text that the window
    // may have written into the item.
    struct Validation {
        bool enabled;
        int state;
        QString title;
    };
    // Makes a new item for each call, so no state or title from an earlier validation can show
    // through. The tag selects the variant of a command that has several, such as the zoom code of
    // setZoom:.
    static Validation validate(ZaroWindow& window, const QString& selector, int tag = 0)
    {
        auto item = menuItem(selector, tag);
        // A marker text: if it comes back, validation left the title alone. Tests that expect
        // "unchanged" depend on this exact word.
        item->setText(QStringLiteral("unchanged"));
        // The call must come before the state and text are read, because they are its side effects
        // on the item.
        const bool enabled = window.validateMenuItem(item.get());
        return {enabled, item->state(), item->text()};
    }
    // Keeps what was asked and answers from fields such as alertAnswer, enteredName and
    // chosenPath. A test therefore sets the answer before the command that opens the sheet.
    RecordingSheets sheets;
    RecordingServices windowServices;
};

// Checks each code twice, through canZoomTo and through validation with the code as the tag, so
// the menu and the window's own answer cannot drift apart. A PDF takes every code but 2, a picture
// all six, text only 1, and a window without a record none.
TEST_F(WindowCommandsTest, ZoomCodesEachViewAccepts)
{
    KRecord* pdf = create(PDFType, "Survey", QString(), QByteArray(), writePdf("survey.pdf", 2));
    KRecord* picture = create(PictureType, "Lake", QString(), QByteArray(), writePicture("lake.png"));
    KRecord* text = create(PlainTextType, "Note", "Herons.");
    struct Case {
        KRecord* record;
        QList<bool> codes; // 1 to 6
        bool zoomIn;
    } cases[] = {
        {pdf, {true, false, true, true, true, true}, true},
        {picture, {true, true, true, true, true, true}, true},
        {text, {true, false, false, false, false, false}, true},
        {nullptr, {false, false, false, false, false, false}, false},
    };
    for (const Case& c : cases) {
        // A new window for each case, since the last one needs a window in which no record was
        // ever shown.
        BrowserWindow window;
        window.resize(600, 400);
        if (c.record) window.setUpCurrentZaroTabForRecord(c.record, {});
        const std::string name = c.record ? c.record->title().toStdString() : "placeholder";
        for (int code = 1; code <= 6; ++code) {
            // Codes count from 1 and the list from 0: code 2 reads codes[1], which is false for
            // the PDF and true for the picture.
            EXPECT_EQ(window.canZoomTo(code), c.codes[code - 1]) << name << " code " << code;
            EXPECT_EQ(validate(window, "setZoom:", code).enabled, c.codes[code - 1]) << name << " " << code;
        }
        EXPECT_EQ(window.canZoomIn(), c.zoomIn) << name;
    }
}

// For a web page only code 1 has an effect here: code 5 leaves the factor at 1.2 and does not
// beep, while code 1 sets it to 1.0. The menu state follows the factor, 0 at 1.2 and 1 at 1.0.
TEST_F(WindowCommandsTest, ZoomingAPageOnlyToActualSize)
{
    KRecord* page = create(HTMLType, "Colony", QString::fromUtf8(kHtml), kHtml);
    ASSERT_NE(page, nullptr);
    BrowserWindow window;
    window.resize(600, 400);
    window.setUpCurrentZaroTabForRecord(page, {});
    ZaroWebView* web = window.webView();
    ASSERT_NE(web, nullptr);
    window.myZoomIn(nullptr);
    EXPECT_DOUBLE_EQ(web->zoomFactor(), 1.2);
    EXPECT_EQ(validate(window, "setZoom:", 1).state, 0);
    auto fit = menuItem("setZoom:", 5);
    window.setZoom(fit.get());
    EXPECT_DOUBLE_EQ(web->zoomFactor(), 1.2);
    EXPECT_EQ(window.beepCount(), 0);
    auto actual = menuItem("setZoom:", 1);
    window.setZoom(actual.get());
    EXPECT_DOUBLE_EQ(web->zoomFactor(), 1.0);
    EXPECT_EQ(validate(window, "setZoom:", 1).state, 1);

    // Nothing to zoom: actual size beeps, the other codes do nothing.
    BrowserWindow empty;
    empty.setZoom(fit.get());
    EXPECT_EQ(empty.beepCount(), 0);
    empty.setZoom(actual.get());
    EXPECT_EQ(empty.beepCount(), 1);
}

// The display mode is a number whose lowest bit means continuous scrolling, with 2 added for
// two-up pages. The second half walks through it: facing pages give 3, turning continuous off
// gives 2, and single pages then give 0, because the change of layout keeps the bit as it was.
TEST_F(WindowCommandsTest, PDFZoomAndDisplayModes)
{
    KRecord* pdf = create(PDFType, "Survey", QString(), QByteArray(), writePdf("survey.pdf", 3));
    BrowserWindow window;
    window.resize(600, 400);
    window.setUpCurrentZaroTabForRecord(pdf, {});
    QPdfView* view = window.pdfView();
    ASSERT_NE(view, nullptr);
    struct Case {
        int code;
        QList<int> checks; // tags 1, 2, 5, 6
        bool continuous;
    } cases[] = {
        {1, {1, 0, 0, 0}, true},
        {5, {0, 0, 1, 0}, false},
        {6, {0, 0, 0, 1}, true},
        {2, {1, 0, 0, 0}, true},
    };
    // The cases run in order on one view, so each starts from what the one before left. Code 5
    // turns continuous scrolling off and code 6 has to turn it on again. Code 2 ends in the same
    // state as code 1: tag 1 is checked and tag 2 is not.
    for (const Case& c : cases) {
        ASSERT_TRUE(window.setImageZoom(c.code));
        const QList<int> tags{1, 2, 5, 6};
        for (int i = 0; i < tags.size(); ++i)
            EXPECT_EQ(validate(window, "setZoom:", tags[i]).state, c.checks[i]) << c.code << " tag " << tags[i];
        EXPECT_EQ(bool(ZaroWindow::pdfDisplayMode(view) & 1), c.continuous) << c.code;
    }
    // Actual size comes first so that one step up must end above 1.0; from a fitted size smaller
    // than that it might not.
    window.setImageZoom(1);
    window.myZoomIn(nullptr);
    EXPECT_GT(view->zoomFactor(), 1.0);
    EXPECT_EQ(validate(window, "setZoom:", 1).state, 0);

    // Two-up and single pages keep the continuous bit.
    window.setFacingPages(nullptr);
    EXPECT_EQ(ZaroWindow::pdfDisplayMode(view), 3);
    EXPECT_EQ(validate(window, "setFacingPages:").state, 1);
    EXPECT_EQ(validate(window, "setSinglePages:").state, 0);
    window.toggleContinuousPage(nullptr);
    EXPECT_EQ(ZaroWindow::pdfDisplayMode(view), 2);
    window.setSinglePages(nullptr);
    EXPECT_EQ(ZaroWindow::pdfDisplayMode(view), 0);
    EXPECT_EQ(validate(window, "setSinglePages:").state, 1);
    // Page spacing above 0 means that breaks are showing. The expected values are derived from it,
    // so the test holds from either starting state.
    const bool breaks = view->pageSpacing() > 0;
    window.togglePageBreaks(nullptr);
    EXPECT_EQ(validate(window, "togglePageBreaks:").state, breaks ? 0 : 1);
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().boolForKey("DisplaysPageBreaks", !breaks), !breaks);
}

// Values half-way between two multiples go up: 130 / 4 is 32.5, which becomes 33 and so 132, where
// rounding to even would give 128. In the same way 126 gives 128 and 2 gives 4, while 125.9 falls
// to 124. Nothing is clamped to a smallest size, as 1 gives 0.
TEST(WindowThumbSize, SliderValuesRoundToMultiplesOfFour)
{
    struct Case {
        double value;
        int size;
    } cases[] = {{130, 132}, {129, 128}, {126, 128}, {125.9, 124}, {128, 128}, {1, 0}, {2, 4}, {512, 512}};
    for (const Case& c : cases) EXPECT_EQ(ZaroWindow::thumbSizeForSliderValue(c.value), c.size) << c.value;
}

TEST_F(WindowCommandsTest, TheThumbSliderAndTheDetailsOfTheIconView)
{
    FakeIconView* icons = nullptr;
    // The lambda keeps hold of the view that the tab asks for. The factory is static and refers to
    // the local variable icons, so it has to be cleared before this test returns.
    ZaroTab::setIconViewFactory([&icons](QWidget*) { return icons = new FakeIconView; });
    KRecord* group = kbase->createGroupNamed("Birds", QString(), QString(), kbase->rootGroup());
    BrowserWindow window;
    ASSERT_NE(window.currentZaroTab()->setIconViewForNode(group, {}), nullptr);
    ASSERT_NE(icons, nullptr);
    QSlider slider;
    slider.setRange(16, 512);
    // 130 is no multiple of four, so the view and the tool tip must show the rounded 132 and not
    // the slider's own value.
    slider.setValue(130);
    window.setThumbSize(&slider);
    EXPECT_EQ(icons->size, 132);
    EXPECT_EQ(icons->plainSize, 132);
    EXPECT_EQ(slider.toolTip(), "132 pixels");
    const int changes = icons->sizeChanges;
    // 131 / 4 is 32.75 and rounds to 33, which is 132 again. The slider moved but the size did
    // not, so the view must not be told a second time.
    slider.setValue(131);
    window.setThumbSize(&slider);
    EXPECT_EQ(icons->sizeChanges, changes) << "already that size";

    EXPECT_EQ(validate(window, "toggleIconView:").title, "Show Details");
    // Details and plain icons each have a size of their own: switching details on takes the view
    // from 132 to the other size, and the choice is also stored. The menu title names what the
    // command would do next, so it changes from Show to Hide.
    window.toggleIconView(nullptr);
    EXPECT_TRUE(icons->info);
    EXPECT_TRUE(icons->storedInfo);
    EXPECT_EQ(icons->size, 96) << "the size kept for the details state";
    EXPECT_EQ(validate(window, "toggleIconView:").title, "Hide Details");
    ZaroTab::setIconViewFactory({});
}

// Validates the same commands on the same window before and after a sheet is attached, so the
// sheet is the only difference between the two rounds.
TEST_F(WindowCommandsTest, NothingButUndoRedoAndToolbarActionsWhileASheetIsAttached)
{
    KRecord* note = create(PlainTextType, "Note", "Herons.");
    BrowserWindow window;
    window.addToolBar(QStringLiteral("Main"));
    window.show();
    window.setUpCurrentZaroTabForRecord(note, {});
    struct Case {
        const char* selector;
        bool withoutSheet;
        bool withSheet;
    } cases[] = {
        {"myPrint:", true, false},          {"fullScreen:", true, false},
        {"exportTemplate:", true, false},   {"makeRichText:", true, false},
        {"undo:", true, true},              {"redo:", true, true},
        {"toggleToolbarShown:", true, true}, {"clearEntries:", true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(validate(window, c.selector).enabled, c.withoutSheet) << c.selector;
    QDialog sheet(&window);
    // A visible window-modal dialog with this window as its parent counts as a sheet. The modality
    // is set before show because Qt does not apply a change to a window that is already visible.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    ASSERT_TRUE(window.hasSheet());
    for (const Case& c : cases) EXPECT_EQ(validate(window, c.selector).enabled, c.withSheet) << c.selector;
    // The toolbar answers nothing while a sheet is attached.
    auto item = menuItem("myPrint:");
    EXPECT_FALSE(window.validateToolbarItem(item.get()));
}

// A toggle's title names what it would turn the tab into: Make Plain Text on rich text, Make Rich
// Text on plain text. A title can change on a disabled item too, as for toggleView: on rich text,
// so each row checks both the flag and the title.
TEST_F(WindowCommandsTest, ValidationFollowsWhatTheTabShows)
{
    KRecord* rich = create(RTFType, "Rich", QString(), kRtf);
    KRecord* plain = create(PlainTextType, "Plain", "Herons nest by the lake.");
    KRecord* page = create(HTMLType, "Colony", QString::fromUtf8(kHtml), kHtml);
    ASSERT_TRUE(rich && plain && page);
    struct Case {
        KRecord* record;
        QString selector;
        bool enabled;
        QString title; // "unchanged" when the item keeps its title
    } cases[] = {
        {rich, "makePlainText:", true, "unchanged"},
        {rich, "makeRichText:", false, "unchanged"},
        {rich, "toggleRich:", true, "Make Plain Text"},
        {rich, "toggleContentRuler:", true, "unchanged"},
        {rich, "toggleView:", false, "Preview Page"},
        {rich, "save:", false, "unchanged"},
        {rich, "exportTemplate:", true, "unchanged"},
        {rich, "toggleInvisibles:", true, "unchanged"},
        {rich, "setSinglePages:", false, "unchanged"},
        {rich, "rotateLeft:", false, "unchanged"},
        // Every document window carries the see-also drawer.
        {rich, "see:", true, "unchanged"},
        {rich, "toggleWindowSidebar:", false, "unchanged"},
        {plain, "makeRichText:", true, "unchanged"},
        {plain, "toggleRich:", true, "Make Rich Text"},
        {plain, "toggleContentRuler:", false, "unchanged"},
        {page, "toggleView:", true, "View Source"},
        {page, "editPage:", true, "View Source"},
        {page, "previewPage:", false, "unchanged"},
        {page, "makePlainText:", false, "unchanged"},
        {nullptr, "toggleInvisibles:", false, "Show Invisible Characters"},
        {nullptr, "exportTemplate:", false, "unchanged"},
        {nullptr, "fullScreen:", false, "unchanged"},
        {nullptr, "myPrint:", false, "unchanged"},
        {nullptr, "see:", false, "unchanged"},
        {nullptr, "toggleTagsBar:", true, "Show Tags"},
    };
    for (const Case& c : cases) {
        // A new window for each row, so no row depends on a view or record left by another. Rows
        // without a record need a window that has shown nothing.
        BrowserWindow window;
        window.resize(600, 400);
        if (c.record) window.setUpCurrentZaroTabForRecord(c.record, {});
        const std::string name = (c.record ? c.record->title() : QStringLiteral("none")).toStdString() + " " +
                                 c.selector.toStdString();
        const Validation v = validate(window, c.selector);
        EXPECT_EQ(v.enabled, c.enabled) << name;
        EXPECT_EQ(v.title, c.title) << name;
    }
}

TEST_F(WindowCommandsTest, SummarizingStaysOffWhileTheSummariserGivesNothing)
{
    KRecord* plain = create(PlainTextType, "Plain", "Herons nest by the lake. Egrets fish in the reeds.");
    BrowserWindow window;
    window.setUpCurrentZaroTabForRecord(plain, {});
    // The range is the 24 characters of the first sentence. With text selected and editable, a
    // missing selection or a read-only view cannot be the reason for the disabled command.
    window.textView()->setSelectedRange(makeRange(0, 24));
    ASSERT_TRUE(window.hasEditableText());
    EXPECT_FALSE(validate(window, "summarize:").enabled);
    // Called in spite of the failed validation, the command itself must refuse: one beep and the
    // text as it was.
    window.summarize(nullptr);
    EXPECT_EQ(window.beepCount(), 1);
    EXPECT_EQ(window.textView()->toPlainText(), plain->plainText());
}

// Three runs of makePlainText: on empty rich text, which converts without a question, then on text
// with content, first cancelled and then accepted. The recorder answers while the command runs, so
// its result can be checked as soon as the call returns.
TEST_F(WindowCommandsTest, MakingPlainTextAsksFirstAndOnlyForRichTextWithContent)
{
    KRecord* empty = create(RTFType, "Empty", QString(), kEmptyRtf);
    KRecord* rich = create(RTFType, "Rich", QString(), kRtf);
    ASSERT_TRUE(empty && rich);
    BrowserWindow window;
    window.setUpCurrentZaroTabForRecord(empty, {});
    ASSERT_TRUE(window.textView()->isRichText());
    window.makePlainText(nullptr);
    EXPECT_TRUE(sheets.alerts.isEmpty());

    window.setUpCurrentZaroTabForRecord(rich, {});
    sheets.alertAnswer = platform::AlertAlternateReturn;
    window.makePlainText(nullptr);
    ASSERT_EQ(sheets.alerts.size(), 1);
    EXPECT_EQ(sheets.alerts[0].title, "Convert document to plain text?");
    EXPECT_EQ(sheets.alerts[0].message,
              "Converting will lose fonts, colors, and other text styles in the document.");
    EXPECT_EQ(sheets.alerts[0].defaultButton, "OK");
    EXPECT_EQ(sheets.alerts[0].alternateButton, "Cancel");
    EXPECT_TRUE(window.textView()->isRichText()) << "cancelled";
    EXPECT_FALSE(window.isModified());

    // Cancelling left the text rich and the window unmodified, so the same command can run again
    // on the same tab, now with the answer that converts.
    sheets.alertAnswer = platform::AlertDefaultReturn;
    window.makePlainText(nullptr);
    EXPECT_FALSE(window.textView()->isRichText());
    EXPECT_TRUE(window.isModified());
    EXPECT_EQ(window.textView()->toPlainText(), "Herons nest by the lake.");
    // And back, marked modified again after a save.
    ASSERT_TRUE(window.saveCurrentZaroTab());
    window.makeRichText(nullptr);
    EXPECT_TRUE(window.textView()->isRichText());
    EXPECT_TRUE(window.isModified());
}

TEST_F(WindowCommandsTest, TextStylingActsOnTheSelection)
{
    KRecord* rich = create(RTFType, "Rich", QString(), kRtf);
    BrowserWindow window;
    window.setUpCurrentZaroTabForRecord(rich, {});
    TextView* text = window.textView();
    text->setSelectedRange(makeRange(0, 6));
    auto segment = menuItem("markup:", 1);
    window.markup(segment.get());
    // The same item with another tag. Strike-out and underline are both expected afterwards, so
    // the second markup has to add to the first and not replace it.
    segment->setTag(2);
    window.markup(segment.get());
    QTextCursor cursor(text->document());
    // A cursor's charFormat describes the character before its position. Position 3 reads the
    // third letter of "Herons", inside the selected six characters; position 12 reads the space
    // after "nest", which lies outside and must stay at normal weight.
    cursor.setPosition(3);
    EXPECT_TRUE(cursor.charFormat().fontStrikeOut());
    EXPECT_TRUE(cursor.charFormat().fontUnderline());
    auto bold = menuItem("addFontTrait:", 2);
    window.addFontTrait(bold.get());
    cursor.setPosition(12);
    EXPECT_EQ(cursor.charFormat().fontWeight(), int(QFont::Normal));
    cursor.setPosition(3);
    EXPECT_EQ(cursor.charFormat().fontWeight(), int(QFont::Bold));
    EXPECT_TRUE(window.isModified());
    // Nothing selected: markup beeps.
    text->setSelectedRange(makeRange(3, 0));
    window.markup(segment.get());
    EXPECT_EQ(window.beepCount(), 1);
}

TEST_F(WindowCommandsTest, EmptySearchesClearTheResultsAndBeepOnlyWhenAsked)
{
    // The list of databases is static, which is why the last line of the test takes kbase out
    // again.
    KBase2::addKBase(kbase);
    create(PlainTextType, "Heron", "Grey herons nest by the lake.");
    create(PlainTextType, "Egret", "Egrets fish in the reeds.");
    create(PlainTextType, "Both", "Herons and egrets.");
    BrowserWindow window;
    window.base = kbase;
    SearchResultsView results;
    ColumnSet::Column title;
    title.identifier = "title";
    results.columnSet().addColumn(title);
    results.setSearchDataSource();

    ZaroWindow::TermSearch search;
    // Two of the three records hold the word, one of them with a capital letter, so the search
    // must ignore case to give two rows.
    search.term = "egrets";
    // The first flag asks for an alert when nothing is found, the second for a beep when the
    // search is empty. The result has a value when the search ran and found something.
    std::optional<QStringList> strings = window.findTerm(search, &results, &window, true, false);
    ASSERT_TRUE(strings.has_value());
    EXPECT_EQ(results.tableModel().dataSource().numberOfRows(), 2);
    EXPECT_EQ(windowServices.history, QStringList{"egrets"});

    ZaroWindow::TermSearch empty;
    // An empty search returns no value but still removes the two rows shown before. It does not
    // count as a search that found nothing, so no alert comes even with feedback asked.
    EXPECT_FALSE(window.findTerm(empty, &results, &window, true, false).has_value());
    EXPECT_EQ(results.tableModel().dataSource().numberOfRows(), 0);
    EXPECT_EQ(window.beepCount(), 0);
    EXPECT_FALSE(window.findTerm(empty, &results, &window, true, true).has_value());
    EXPECT_EQ(window.beepCount(), 1);
    EXPECT_TRUE(sheets.alerts.isEmpty());

    // A label filter alone searches.
    ZaroWindow::TermSearch labelled;
    // A label of 0 counts as a filter and not as unset: the term is still empty, yet the search
    // runs and gives rows.
    labelled.label = 0;
    EXPECT_TRUE(window.findTerm(labelled, &results, &window, false, false).has_value());
    EXPECT_GE(results.tableModel().dataSource().numberOfRows(), 3);
    KBase2::removeKBase(kbase);
}

TEST_F(WindowCommandsTest, OneResultIsSelectedAndNoneSaysSo)
{
    create(PlainTextType, "Heron", "Grey herons nest by the lake.");
    create(PlainTextType, "Egret", "Egrets fish in the reeds.");
    BrowserWindow window;
    window.base = kbase;
    SearchResultsView results;
    ColumnSet::Column title;
    title.identifier = "title";
    results.columnSet().addColumn(title);
    results.setSearchDataSource();
    ZaroWindow::TermSearch search;
    search.term = "herons";
    ASSERT_TRUE(window.findTerm(search, &results, &window, true, false).has_value());
    ASSERT_EQ(results.tableModel().dataSource().numberOfRows(), 1);
    EXPECT_TRUE(results.selectionModel()->selectedRows().isEmpty());
    // The only row is selected by a timer on the test's clock, not by findTerm itself, so the
    // selection is still empty before this step. Advancing the clock lets the timer fire without a
    // real wait.
    clock.advance(0.011);
    EXPECT_EQ(results.selectionModel()->selectedRows().size(), 1);

    // The same search with a term that no record holds. A miss returns no value either way, the
    // flag decides only about the alert, and the row found for "herons" must be gone at the end.
    search.term = "kingfisher";
    EXPECT_FALSE(window.findTerm(search, &results, &window, false, false).has_value());
    EXPECT_TRUE(sheets.alerts.isEmpty()) << "no feedback asked";
    EXPECT_FALSE(window.findTerm(search, &results, &window, true, false).has_value());
    ASSERT_EQ(sheets.alerts.size(), 1);
    EXPECT_EQ(sheets.alerts[0].title, "Search");
    EXPECT_EQ(sheets.alerts[0].message, "No items found!");
    EXPECT_EQ(results.tableModel().dataSource().numberOfRows(), 0);
}

// The sheet proposes the term as the name. What is entered becomes the title of the new record,
// while the term itself becomes the group's condition, so the chosen name has no influence on what
// the group finds.
TEST_F(WindowCommandsTest, SavingASearchMakesASmartGroupOfTheTerm)
{
    BrowserWindow window;
    window.base = kbase;
    ZaroWindow::TermSearch search;
    search.term = "herons";
    sheets.enteredName = "Heron records";
    window.saveSearch(search, nullptr);
    ASSERT_EQ(sheets.names.size(), 1);
    EXPECT_EQ(sheets.names[0].description, "Save Search:");
    EXPECT_EQ(sheets.names[0].string, "herons");
    ASSERT_EQ(windowServices.reloads.size(), 1);
    EXPECT_EQ(windowServices.reloads[0].first, quint32(KOperationCreate));
    ASSERT_EQ(windowServices.reloads[0].second.size(), 1);
    // The reload notice carries the new record, which gives the test its pointer without looking
    // through the database.
    KRecord* created = windowServices.reloads[0].second.first();
    EXPECT_EQ(created->title(), "Heron records");
    EXPECT_EQ(created->contentType(), unsigned(SmartGroupType));
    ASSERT_NE(created->smartGroup(), nullptr);
    auto condition = std::dynamic_pointer_cast<SmartGroup>(created->smartGroup());
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->all(), "herons");

    // Cancelled: nothing made. Without a database: a beep.
    sheets.nameAnswer = 0;
    window.saveSearch(search, nullptr);
    EXPECT_EQ(windowServices.reloads.size(), 1);
    BrowserWindow alone;
    alone.saveSearch(search, nullptr);
    EXPECT_EQ(alone.beepCount(), 1);
}

// Puts an old file at the target first, so that the export has to replace something. After the
// successful run the folder must hold the new file alone; after the failed one the target must
// still exist.
TEST_F(WindowCommandsTest, TemplateExportReplacesOnlyOnceTheNewFileIsThere)
{
    KRecord* note = create(RTFType, "Letter", QString(), kRtf);
    BrowserWindow window;
    window.setUpCurrentZaroTabForRecord(note, {});
    const QString target = QDir(ZaroWindow::templatesFolder()).filePath("Letter.rtf");
    // Opening a QFile for writing does not create missing folders, so the folder has to be made
    // before the old template can be written.
    QDir().mkpath(ZaroWindow::templatesFolder());
    {
        // The block closes the old file before the export starts, so its text is on disk and no
        // open handle stands in the way of the replacement.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old template");
    }
    sheets.chosenPath = target;
    window.exportTemplate(nullptr);
    ASSERT_EQ(sheets.panels.size(), 1);
    EXPECT_EQ(sheets.panels[0].title, "Export");
    EXPECT_EQ(sheets.panels[0].prompt, "Save");
    EXPECT_EQ(sheets.panels[0].directory, ZaroWindow::templatesFolder());
    EXPECT_TRUE(sheets.panels[0].directory.endsWith("Zaro 2/Templates.noindex"));
    EXPECT_EQ(sheets.panels[0].fileName, "Letter");
    EXPECT_EQ(sheets.panels[0].requiredFileType, "rtf");
    QFile exported(target);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_TRUE(exported.readAll().startsWith("{\\rtf1"));
    // Counts the rebuilds of the template menu: one for this export, and still one after the
    // failed export below.
    EXPECT_EQ(windowServices.templateMenus, 1);
    // Hidden entries are listed as well, so a temporary file whose name begins with a dot would
    // also be noticed.
    EXPECT_TRUE(QDir(ZaroWindow::templatesFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    == QStringList{"Letter.rtf"})
        << "no temporary left";

    // The record's file is gone: the path goes to the log as failed and the
    // file there stays.
    QFile::remove(note->existingPath());
    // The capture starts after the successful export, so a path found in the log belongs to the
    // failed one.
    zarotest::LogCapture log;
    // Calls the end of the panel directly, as if OK had been pressed for the same target, without
    // opening the panel a second time.
    window.didEndExportTemplate(platform::PanelOKButton, target, note);
    EXPECT_TRUE(log.contains(target));
    EXPECT_TRUE(log.contains("Failed"));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(windowServices.templateMenus, 1);
}

TEST_F(WindowCommandsTest, NextAndPreviousHighlights)
{
    KRecord* pdf = create(PDFType, "Survey", QString(), QByteArray(), writePdf("survey.pdf", 5));
    KRecord* text = create(PlainTextType, "Note", "A heron, an egret, a heron again.");
    BrowserWindow window;
    window.resize(600, 400);
    window.setUpCurrentZaroTabForRecord(pdf, {});
    ZaroTab* tab = window.currentZaroTab();
    EXPECT_FALSE(validate(window, "nextHighlight:").enabled);
    window.nextHighlight(nullptr);
    EXPECT_EQ(window.beepCount(), 1) << "nothing found yet";
    ASSERT_TRUE(tab->highlightStrings({"Page 2", "Page 5"}, false));
    // Pages count from 0, so the texts on pages 2 and 5 are matches on the indexes 1 and 4.
    ASSERT_EQ(tab->pdfMatchPages(), (QList<int>{1, 4}));
    EXPECT_TRUE(validate(window, "nextHighlight:").enabled);
    // The search shows its first match; the commands step from match to match.
    QPdfPageNavigator* pages = window.pdfView()->pageNavigator();
    EXPECT_EQ(pages->currentPage(), 1);
    struct Step {
        bool next;
        int page;
    } steps[] = {{true, 4}, {true, 1}, {false, 4}, {false, 1}};
    // Stepping wraps at both ends. From index 1 next goes to 4 and then round to 1; previous goes
    // from 1 back round to 4 and then to 1.
    for (const Step& step : steps) {
        if (step.next)
            window.nextHighlight(nullptr);
        else
            window.previousHighlight(nullptr);
        EXPECT_EQ(pages->currentPage(), step.page);
    }

    window.setUpCurrentZaroTabForRecord(text, {});
    window.currentZaroTab()->highlightStrings({"heron"}, false);
    // The caret goes to the start so that the first step finds the first match. The word has five
    // letters and stands at 2 and at 21. The beep total stays at the one from the PDF that had not
    // been searched yet.
    window.textView()->setSelectedRange(makeRange(0, 0));
    window.nextHighlight(nullptr);
    EXPECT_EQ(window.textView()->selectedRange(), makeRange(2, 5));
    window.nextHighlight(nullptr);
    EXPECT_EQ(window.textView()->selectedRange(), makeRange(21, 5));
    EXPECT_EQ(window.beepCount(), 1);
}

TEST_F(WindowCommandsTest, TheFlowSwitch)
{
    FakeIconView* icons = nullptr;
    ZaroTab::setIconViewFactory([&icons](QWidget*) { return icons = new FakeIconView; });
    KRecord* group = kbase->createGroupNamed("Birds", QString(), QString(), kbase->rootGroup());
    BrowserWindow window;
    window.setFrameAutosaveName("Flow-0", QSizeF(500, 400));
    EXPECT_FALSE(window.usesFlowView());
    EXPECT_EQ(validate(window, "toggleFlowView:").state, 0);
    // Two calls bring the switch back to where it began, and the menu state has to follow it.
    window.toggleFlowView(nullptr);
    EXPECT_TRUE(window.usesFlowView());
    EXPECT_EQ(validate(window, "toggleFlowView:").state, 1);
    window.toggleFlowView(nullptr);
    EXPECT_FALSE(window.usesFlowView());

    // From the icons the switch goes on; a tab that cannot show the flow
    // rebuilds its views.
    ASSERT_NE(window.currentZaroTab()->setIconViewForNode(group, {}), nullptr);
    EXPECT_EQ(validate(window, "toggleFlowView:").state, 0);
    // The tab shows icons when the switch goes on, and it gives that view up and stands empty. The
    // window's iconView is null from here on, so the local icons pointer must not be used any
    // more.
    window.toggleFlowView(nullptr);
    EXPECT_TRUE(window.usesFlowView());
    EXPECT_EQ(window.currentZaroTab()->iconView(), nullptr);
    EXPECT_TRUE(window.currentZaroTab()->isEmpty());
    ZaroTab::setIconViewFactory({});
}

TEST_F(WindowCommandsTest, ToolbarItemsFollowThePDFTool)
{
    KRecord* pdf = create(PDFType, "Survey", QString(), QByteArray(), writePdf("survey.pdf", 2));
    BrowserWindow window;
    window.resize(600, 400);
    QToolBar* toolbar = window.addToolBar("Commands");
    window.setCommandToolbar(toolbar);
    auto* segments = new SegmentedControl;
    segments->setSegmentCount(3);
    // Tags start at 10 so that the tool number and the segment's index cannot be confused: segment
    // 2 has to give tool 12, and tool 11 has to select segment 1.
    for (int i = 0; i < 3; ++i) segments->setTag(10 + i, i);
    // This item and the next live on the stack and are declared after the window, so they are
    // destroyed before it, while the toolbar still exists. Keep that order when moving them.
    platform::ActionItem tool("Tool", "toolMode:", toolbar, 0, platform::ActionOrigin::Toolbar);
    QAction* holder = toolbar->addWidget(segments);
    holder->setObjectName("tool");
    toolbar->addAction(&tool);
    platform::ActionItem group("New Group", "newGroup:", toolbar, 0, platform::ActionOrigin::Toolbar);
    toolbar->addAction(&group);
    window.show();

    EXPECT_FALSE(window.validateToolbarItem(&tool)) << "no PDF shown";
    window.setUpCurrentZaroTabForRecord(pdf, {});
    EXPECT_TRUE(window.validateToolbarItem(&tool));
    segments->setSelectedSegment(2);
    window.toolMode(segments);
    EXPECT_EQ(ZaroWindow::pdfToolMode(window.pdfView()), 12);
    // Now the other way round: the control stands on segment 0, and a tool set from the window's
    // side must move it to segment 1.
    segments->setSelectedSegment(0);
    window.setToolModeOfPDFView(11);
    EXPECT_EQ(segments->selectedSegment(), 1);

    window.validateToolbarItem(&group);
    EXPECT_EQ(group.text(), "New Group");
    // The label is chosen during validation, so a change of the toolbar's style shows only after
    // the item is validated again.
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    window.validateToolbarItem(&group);
    EXPECT_EQ(group.text(), "TO_NEWGROUP");
}

TEST_F(WindowCommandsTest, AnHTMLRecordSwitchesBetweenPageAndSource)
{
    KRecord* page = create(HTMLType, "Colony", QString::fromUtf8(kHtml), kHtml);
    ASSERT_NE(page, nullptr);
    BrowserWindow window;
    window.resize(600, 400);
    window.setUpCurrentZaroTabForRecord(page, {});
    ASSERT_NE(window.webView(), nullptr);
    window.editPage(nullptr);
    // The switch replaces the view, so a view pointer taken earlier is of no use afterwards and
    // the window is asked again each time.
    ASSERT_EQ(window.webView(), nullptr);
    ASSERT_NE(window.textView(), nullptr);
    // The tags themselves must appear in the text: the source is shown, not the readable text of
    // the page.
    EXPECT_TRUE(window.textView()->toPlainText().contains("<p>Herons nest here.</p>"));
    EXPECT_EQ(validate(window, "toggleView:").title, "Preview Page");
    EXPECT_TRUE(validate(window, "previewPage:").enabled);
    EXPECT_FALSE(validate(window, "editPage:").enabled);
    window.editPage(nullptr); // already the source: nothing
    EXPECT_NE(window.textView(), nullptr);
    window.previewPage(nullptr);
    EXPECT_NE(window.webView(), nullptr);
    // Other records have no page to switch to.
    KRecord* plain = create(PlainTextType, "Plain", "Herons.");
    window.setUpCurrentZaroTabForRecord(plain, {});
    // On a record without a page the command does nothing and stays silent: the text view remains
    // and no beep is counted.
    window.toggleView(nullptr);
    EXPECT_NE(window.textView(), nullptr);
    EXPECT_EQ(window.beepCount(), 0);
}

TEST_F(WindowCommandsTest, CapturingTheShownPage)
{
    KBase2::addKBase(kbase);
    // The captures are expected in the incoming group of this database. The current database is
    // static as well, so it is set back to null at the end.
    KBase2::setCurrentKBase(kbase);
    KRecord* page = create(HTMLType, "Colony", QString::fromUtf8(kHtml), kHtml);
    ASSERT_NE(page, nullptr);
    BrowserWindow window;
    window.resize(600, 400);
    window.show();
    window.setUpCurrentZaroTabForRecord(page, {});
    ZaroWebView* web = window.webView();
    ASSERT_NE(web, nullptr);
    // The page loads while the event loop runs. Selecting by script and capturing both need the
    // finished page, so the test waits for it, for 15 seconds at most.
    QSignalSpy loaded(web, &QWebEngineView::loadFinished);
    ASSERT_TRUE(loaded.wait(15000));
    ASSERT_TRUE(validate(window, "capture:", 3).enabled);
    // Holds the original page and each capture already found. Two cases make a note of the same
    // type, and without this list the second would be satisfied by the record of the first.
    QList<KRecord*> seen{page};
    // A capture is not there when the command returns, so this polls the incoming group: 300
    // rounds of 50 ms, about 15 seconds, and then null. QTest::qWait keeps the event loop running,
    // which the web engine needs in order to finish; a plain sleep would hold it up.
    const auto captured = [&](unsigned type) -> KRecord* {
        for (int i = 0; i < 300; ++i) {
            for (kernel::Node* node : kbase->incomingGroup()->childTable()->rows()) {
                auto* record = dynamic_cast<KRecord*>(node);
                if (record && !seen.contains(record) && record->contentType() == type) {
                    seen << record;
                    return record;
                }
            }
            QTest::qWait(50);
        }
        return nullptr;
    };
    // A note is the selection, or the whole page without one.
    struct Case {
        // Picks the kind of record made: 3 a PDF, 1 an HTML page, 0 a rich text note.
        int tag;
        const char* selected; // the element selected first, if any
        unsigned type;
        QStringList has, hasNot;
    } cases[] = {
        {3, nullptr, PDFType, {}, {}},
        {1, nullptr, HTMLType, {"Herons nest here."}, {}},
        {0, nullptr, RTFType, {"Herons nest here.", "Egrets feed at dawn."}, {}},
        {0, "egrets", RTFType, {"Egrets feed at dawn."}, {"Herons"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // The selection stays in the page after the case, so the case that sets one comes last,
        // behind the whole-page note with the same tag. The script ends in 1 to return a plain
        // value, as selectAllChildren returns none.
        if (c.selected)
            zarotest::evaluateScript(web->page(),
                                     QStringLiteral("window.getSelection().selectAllChildren("
                                                    "document.getElementById('%1')); 1")
                                         .arg(QLatin1String(c.selected)),
                                     QWebEngineScript::ApplicationWorld);
        auto item = menuItem("capture:", c.tag);
        window.capture(item.get());
        KRecord* record = captured(c.type);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->title(), "Colony");
        for (const QString& text : c.has) EXPECT_TRUE(record->plainText().contains(text)) << text.toStdString();
        for (const QString& text : c.hasNot) EXPECT_FALSE(record->plainText().contains(text)) << text.toStdString();
    }
    KBase2::setCurrentKBase(nullptr);
    KBase2::removeKBase(kbase);
}

// The same command from two origins: an item of the main menu means the address of the shown page,
// while one from a context menu means the selection, which is empty here, so it is refused. Only
// the calls that succeeded appear in the recorded lists.
TEST_F(WindowCommandsTest, TheShownPagesAddressForMenusButNotForTheSelection)
{
    KRecord* link = kbase->createLinkNamed("Lake", QString(), "http://127.0.0.1:9/lake.html", kbase->rootGroup());
    ASSERT_NE(link, nullptr);
    BrowserWindow window;
    window.resize(600, 400);
    window.setUpCurrentZaroTabForRecord(link, {});
    ASSERT_NE(window.webView(), nullptr);
    auto main = menuItem("copyWebURL:");
    auto contextual = std::make_unique<platform::ActionItem>("Copy", "copyWebURL:", nullptr, 0,
                                                             platform::ActionOrigin::ContextMenu);
    EXPECT_TRUE(window.hasWebURL(main.get()));
    EXPECT_FALSE(window.hasWebURL(contextual.get()));
    EXPECT_TRUE(window.copyWebURL(main.get()));
    EXPECT_FALSE(window.copyWebURL(contextual.get()));
    EXPECT_EQ(windowServices.copied, QStringList{"http://127.0.0.1:9/lake.html"});
    EXPECT_TRUE(window.launchWebURL(main.get()));
    EXPECT_EQ(windowServices.launched, QList<QUrl>{QUrl("http://127.0.0.1:9/lake.html")});

    // The same menu item is refused by a window without a page, so the address comes from the
    // window and not from the item.
    BrowserWindow empty;
    EXPECT_FALSE(empty.copyWebURL(main.get()));
    EXPECT_FALSE(empty.launchWebURL(main.get()));
}

TEST_F(WindowCommandsTest, AFailedSaveCommandSaysSo)
{
    KRecord* note = create(PlainTextType, "Note", "Herons.");
    BrowserWindow window;
    window.setUpCurrentZaroTabForRecord(note, {});
    // A new cursor on a document stands at position 0, so the word goes in front of the text and
    // the record should read "Grey Herons." once it is saved.
    QTextCursor(window.textView()->document()).insertText("Grey ");
    {
        // Makes the first write fail as if the disk were full. The block ends the plan before
        // autosave runs, since that save has to reach the disk.
        platform::ScopedFaultPlan plan;
        plan->failCall(platform::FileOperation::Write, 1, platform::FileFault::NoSpace);
        window.save(nullptr);
    }
    ASSERT_EQ(sheets.alerts.size(), 1);
    EXPECT_EQ(sheets.alerts[0].title, "The document could not be saved.");
    // The edit must still count as unsaved after the failure; otherwise autosave would have
    // nothing to do and the text would be lost.
    EXPECT_TRUE(window.isModified());
    // autosave saves a browser window's edits; a saved window asks nothing.
    window.autosave(nullptr);
    EXPECT_FALSE(window.isModified());
    EXPECT_EQ(note->plainText(), "Grey Herons.");
    window.save(nullptr);
    EXPECT_EQ(sheets.alerts.size(), 1);
}

TEST_F(WindowCommandsTest, RotatingPicturesAndPDFPagesIsSaved)
{
    KRecord* picture = create(PictureType, "Lake", QString(), QByteArray(), writePicture("lake.png"));
    KRecord* pdf = create(PDFType, "Survey", QString(), QByteArray(), writePdf("survey.pdf", 3));
    ASSERT_TRUE(picture && pdf);
    BrowserWindow window;
    window.resize(600, 400);
    window.setUpCurrentZaroTabForRecord(picture, {});
    ASSERT_TRUE(validate(window, "rotateRight:").enabled);
    window.rotateRight(nullptr);
    // A quarter turn swaps the sides, 320 by 200 becoming 200 by 320, at first only in the view.
    // The file is checked after the save.
    EXPECT_EQ(window.imageView()->image().size(), QSize(200, 320));
    EXPECT_TRUE(window.isModified());
    ASSERT_TRUE(window.saveCurrentZaroTab());
    EXPECT_EQ(QImage(picture->existingPath()).size(), QSize(200, 320));

    window.setUpCurrentZaroTabForRecord(pdf, {});
    ASSERT_TRUE(validate(window, "rotateLeft:").enabled);
    // The size is taken before the turn, because afterwards the document may already report the
    // turned page.
    const QSizeF portrait = window.currentZaroTab()->pdfDocument()->pagePointSize(1);
    // The turn applies to the current page, so index 1 is made current first. Index 0 is compared
    // later to show that the other pages keep their size.
    window.currentZaroTab()->goToPageAtIndex(1);
    window.rotateLeft(nullptr);
    EXPECT_TRUE(window.isModified());
    ASSERT_TRUE(window.saveCurrentZaroTab());
    // The file is loaded into a new document, so the sizes come from the disk and not from what
    // the tab still holds. Both sides are rounded to whole points, as the sizes are floating-point
    // numbers.
    QPdfDocument saved;
    ASSERT_EQ(saved.load(pdf->existingPath()), QPdfDocument::Error::None);
    ASSERT_EQ(saved.pageCount(), 3);
    EXPECT_EQ(saved.pagePointSize(1).toSize(), portrait.transposed().toSize());
    EXPECT_EQ(saved.pagePointSize(0).toSize(), portrait.toSize());

    // Nothing to turn: a beep.
    BrowserWindow empty;
    empty.rotateLeft(nullptr);
    EXPECT_EQ(empty.beepCount(), 1);
    EXPECT_EQ(window.beepCount(), 0);
}

TEST_F(WindowCommandsTest, PrintingTitlesAndSegmentedNavigation)
{
    KRecord* note = create(PlainTextType, "Note", "Herons.");
    BackForwardWindow window;
    window.myPrint(nullptr);
    EXPECT_EQ(window.beepCount(), 1) << "nothing to print";
    window.setUpCurrentZaroTabForRecord(note, {});
    window.myPrint(nullptr);
    EXPECT_EQ(windowServices.printed, QList<QWidget*>{window.textView()});

    auto title = menuItem("setContentTitle:", 0, QStringLiteral("Heron notes"));
    // The item's text is the new title. A text of nothing but spaces is refused further down,
    // which adds a second beep to the one from printing an empty window.
    window.setContentTitle(title.get());
    EXPECT_EQ(note->title(), "Heron notes");
    auto blank = menuItem("setContentTitle:", 0, QStringLiteral("  "));
    window.setContentTitle(blank.get());
    EXPECT_EQ(window.beepCount(), 2);

    // Five segments lead to three calls: 0 is first, 1 is back and 3 is last. Segment 2 is
    // forward, and 7 matches no command and must be ignored.
    for (int segment : {0, 1, 2, 3, 7}) {
        auto item = menuItem("backForward:", segment);
        window.backForward(item.get());
    }
    // "forward:" is not the window's: nothing happens for it.
    EXPECT_EQ(window.calls, (QStringList{"first", "back", "last"}));
}

} // namespace
