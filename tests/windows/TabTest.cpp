// A tab showing records: which view each kind gets, editability, messages,
// placeholders and the tab's services (zoom, sidebar, pages, highlighting,
// metadata).
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/windows/EmptyTabView.h"
#include "Zaro/windows/PictureView.h"
#include "Zaro/windows/WindowsPreferences.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtPdf/QPdfPageNavigator>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// The C++ literal doubles each backslash, so the RTF reader sees \b, \par and so on. A test that
// finds "Nests counted: 14." in the plain text shows that the control words were parsed and not
// displayed.
const QByteArray kRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs28 {\\b Heron} colony, "
                        "north shore.\\par Nests counted: 14.\\par}";
// The control word \readonlydoc1 is what locks this document. It comes back from the tab as the
// attribute "ReadOnly" with the value 1 and makes the tab read-only without any help from the
// window.
const QByteArray kReadOnlyRtf = "{\\rtf1\\ansi\\readonlydoc1{\\fonttbl{\\f0 Helvetica;}}\\f0 Locked "
                                "minutes.\\par}";

// One tab takes all five records in turn, so each step also shows that the view of the record
// before is gone: text gives way to picture, picture to PDF, and PDF to the placeholder.
TEST_F(WindowsTest, EachKindOfRecordGetsItsView)
{
    BrowserWindow window;
    window.resize(700, 500);
    ZaroTab* tab = window.currentZaroTab();
    KRecord* text = create(PlainTextType, "Plain", "Grey herons at the lake.");
    KRecord* rich = create(RTFType, "Rich", QString(), kRtf);
    // For pictures and PDFs the last argument is the file that holds the content; the text and
    // data arguments before it stay empty.
    KRecord* picture = create(PictureType, "Sunset", QString(), QByteArray(), writePicture("sunset.png"));
    KRecord* pdf = create(PDFType, "Survey", QString(), QByteArray(), writePdf("survey.pdf", 3));
    KRecord* group = create(GroupType, "Folder");
    // The pointers are dereferenced or handed to the window further down, so a record that could
    // not be created ends the test here instead of crashing it.
    ASSERT_TRUE(text && rich && picture && pdf && group);

    ASSERT_NE(window.setUpCurrentZaroTabForRecord(text, {}), nullptr);
    EXPECT_NE(tab->textView(), nullptr);
    EXPECT_FALSE(tab->textView()->isRichText());
    EXPECT_EQ(tab->textView()->toPlainText(), "Grey herons at the lake.");
    EXPECT_TRUE(tab->isEditable());
    EXPECT_EQ(tab->record(), text);
    EXPECT_EQ(tab->title(), "Plain");
    EXPECT_EQ(tab->recordType(), int(PlainTextType));

    ASSERT_NE(window.setUpCurrentZaroTabForRecord(rich, {}), nullptr);
    EXPECT_TRUE(tab->textView()->isRichText());
    EXPECT_TRUE(tab->textView()->toPlainText().contains("Nests counted: 14."));
    EXPECT_TRUE(tab->isEditable());
    EXPECT_EQ(tab->pdfView(), nullptr);

    ASSERT_NE(window.setUpCurrentZaroTabForRecord(picture, {}), nullptr);
    ASSERT_NE(tab->imageView(), nullptr);
    // The size is that of the picture file written by the fixture, so it proves that the file was
    // decoded and not just that a view exists.
    EXPECT_EQ(tab->imageView()->image().size(), QSize(320, 200));
    EXPECT_EQ(tab->textView(), nullptr);

    ASSERT_NE(window.setUpCurrentZaroTabForRecord(pdf, {}), nullptr);
    ASSERT_NE(tab->pdfView(), nullptr);
    EXPECT_EQ(tab->pdfDocument()->pageCount(), 3);
    // The thumbnail list holds one entry for each page, which ties its count to the page count of
    // the document.
    EXPECT_EQ(tab->pdfThumbnailView()->count(), 3);
    EXPECT_EQ(tab->imageView(), nullptr);

    // A group has no view without an icon view.
    EXPECT_EQ(window.setUpCurrentZaroTabForRecord(group, {}), nullptr);
    // A null result does not leave the tab bare: the placeholder view takes over, and the tab
    // reports itself as empty.
    ASSERT_NE(tab->emptyView(), nullptr);
    EXPECT_EQ(tab->emptyView()->message(), "No\nSelection");
    EXPECT_TRUE(tab->isEmpty());
    // The id of a tab without a record is kNotFound reduced to an unsigned 32-bit number, hence
    // the cast before comparing.
    EXPECT_EQ(tab->recordID(), quint32(kNotFound));
}

TEST_F(WindowsTest, AMissingFileShowsItsPathButABookmarkNever)
{
    BrowserWindow window;
    ZaroTab* tab = window.currentZaroTab();
    const QString file = writePicture("gone.png");
    KRecord* picture = create(PictureType, "Gone", QString(), QByteArray(), file);
    ASSERT_NE(picture, nullptr);
    // The stored path is read before the file goes away, because the message must show this path
    // and not the one from existingPath().
    const QString stored = picture->path();
    ASSERT_TRUE(QFile::remove(picture->existingPath()));
    // A failed showing returns null and leaves the tab without a record, even though setRecord()
    // was given one.
    EXPECT_EQ(tab->setRecord(picture, {}), nullptr);
    ASSERT_NE(tab->emptyView(), nullptr);
    EXPECT_EQ(tab->emptyView()->message(), "File missing:\n" + stored);
    EXPECT_TRUE(tab->emptyView()->wraps());
    EXPECT_EQ(tab->record(), nullptr);

    KBase2::CreateOptions options;
    options.type = BookmarkType;
    options.name = "Lake page";
    options.URL = "https://example.org/lake";
    options.group = kbase->rootGroup();
    // The lock is held just around the creation. It is released before the assertion, since a
    // failing ASSERT returns from the test at once and would leave the database locked for what
    // follows.
    kbase->lockBrain();
    KRecord* bookmark = kbase->createContentOfType(options);
    kbase->unlockBrain();
    ASSERT_NE(bookmark, nullptr);
    tab->setRecord(bookmark, {});
    // The test does not insist on a placeholder for a bookmark. Only if there is one must its
    // message not speak of a missing file, for a bookmark has a URL and no file of its own here.
    if (EmptyTabView* view = tab->emptyView()) {
        EXPECT_FALSE(view->message().startsWith("File missing"));
    }
}

// Three separate causes take editability away, and isReadOnly() tells them apart. The search
// window and the locked document count as read-only, while a static showing is merely not
// editable.
TEST_F(WindowsTest, EditabilityFollowsWindowStaticAndDocumentAttributes)
{
    KRecord* text = create(PlainTextType, "Plain", "Editable words.");
    KRecord* readOnly = create(RTFType, "Minutes", QString(), kReadOnlyRtf);
    KRecord* rich = create(RTFType, "Rich", QString(), kRtf);
    ASSERT_TRUE(text && readOnly && rich);
    // setDouble() takes the value first and the key second. The rich text record picks this scale
    // up in a normal showing, as the 150 further down proves.
    platform::UserDefaults::standardUserDefaults().setDouble(150, "ScalePercentPref4");

    SearchWindow search;
    search.setUpCurrentZaroTabForRecord(text, {});
    EXPECT_FALSE(search.currentZaroTab()->isEditable());
    EXPECT_TRUE(search.currentZaroTab()->isReadOnly());

    BrowserWindow window;
    ZaroTab* tab = window.currentZaroTab();
    ZaroTab::ShowOptions fixed;
    fixed.isStatic = true;
    tab->setRecord(rich, fixed);
    // A static showing ignores the stored 150 and stays at 100 percent.
    EXPECT_DOUBLE_EQ(tab->textView()->scalePercent(), 100.0);
    EXPECT_FALSE(tab->isEditable());
    EXPECT_FALSE(tab->isReadOnly());
    // Showing the same record again with default options must undo both effects of the static
    // showing, so the options belong to one showing and do not stick to the tab.
    tab->setRecord(rich, {});
    EXPECT_DOUBLE_EQ(tab->textView()->scalePercent(), 150.0);
    EXPECT_TRUE(tab->isEditable());
    EXPECT_FALSE(tab->textView()->isReadOnly());

    tab->setRecord(readOnly, {});
    EXPECT_FALSE(tab->isEditable());
    EXPECT_TRUE(tab->isReadOnly());
    EXPECT_TRUE(tab->textView()->isReadOnly());
    EXPECT_EQ(tab->richTextAttributes().value("ReadOnly").toInt(), 1);
}

TEST_F(WindowsTest, SpellCheckingOnlyInEditableTextWithTheSettingOn)
{
    KRecord* plain = create(PlainTextType, "Plain", "A hosue by the lake.");
    KRecord* rich = create(RTFType, "Rich", QString(), kRtf);
    KRecord* readOnly = create(RTFType, "Minutes", QString(), kReadOnlyRtf);
    KRecord* xml = create(XMLType, "Feed", QString(),
                          "<?xml version=\"1.0\"?>\n<note>hosue</note>\n");
    ASSERT_TRUE(plain && rich && readOnly && xml);
    ZaroTab::ShowOptions fixed;
    fixed.isStatic = true;
    // Each row states the outcome for one combination. The first two rows are the only ones with
    // spell checking on; each later row changes one thing that is enough to turn it off.
    const struct {
        const char* name;
        bool setting;
        KRecord* record;
        bool searchWindow;
        bool isStatic;
        bool checked;
    } cases[] = {
        {"plain, setting on", true, plain, false, false, true},
        {"rich, setting on", true, rich, false, false, true},
        {"plain, setting off", false, plain, false, false, false},
        {"read-only rich", true, readOnly, false, false, false},
        {"static showing", true, plain, false, true, false},
        {"search window", true, plain, true, false, false},
        {"markup source", true, xml, false, false, false},
    };
    for (const auto& c : cases) {
        // The setting is written before the windows and their text views are made, so each view
        // starts from the value of its own row.
        ZaroPreferences::standardPreferences().setCheckSpelling(c.setting);
        BrowserWindow browser;
        SearchWindow search;
        // The cast gives both branches the common type ZaroWindow, so the conditional yields a
        // reference to one of the two windows rather than a copy.
        ZaroWindow& window = c.searchWindow ? static_cast<ZaroWindow&>(search) : browser;
        window.setUpCurrentZaroTabForRecord(c.record, c.isStatic ? fixed : ZaroTab::ShowOptions{});
        TextView* text = window.currentZaroTab()->textView();
        // The text view is dereferenced on the next line, so a missing one has to end the test.
        // The streamed name tells which row failed.
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_EQ(text->isContinuousSpellCheckingEnabled(), c.checked) << c.name;
    }
}

TEST_F(WindowsTest, AnEmptyPropertyListShowsTheEmptyDocument)
{
    BrowserWindow window;
    ZaroTab* tab = window.currentZaroTab();
    // QByteArray("") is empty but not null in Qt, so the record is created with data of length
    // zero and not without data.
    KRecord* plist = create(PropertyListType, "Settings", QString(), QByteArray(""));
    ASSERT_NE(plist, nullptr);
    ZaroTab::ShowOptions beyond;
    // The range starts at 40 and runs to 5040, far beyond the three short lines shown. An overlong
    // range from an earlier showing must not make setRecord() fail.
    beyond.visibleRange = makeRange(40, 5000);
    ASSERT_NE(tab->setRecord(plist, beyond), nullptr);
    // Empty parts are skipped so that a line feed at the end of the document does not count as a
    // fourth line.
    const QStringList lines = tab->textView()->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("<?xml version=\"1.0\""));
    EXPECT_TRUE(lines[1].startsWith("<!DOCTYPE plist"));
    EXPECT_EQ(lines[2], "<plist version=\"1.0\"/>");
}

TEST_F(WindowsTest, AnUnknownPackageShowsItsPreviewPdfReadOnly)
{
    BrowserWindow window;
    ZaroTab* tab = window.currentZaroTab();
    const QString package = path("Drawing.pkgdoc");
    // mkpath() also creates the package folder itself. It has to run first, because QFile::copy()
    // does not create missing folders.
    QDir().mkpath(package + "/QuickLook");
    QFile::copy(writePdf("preview.pdf", 1), package + "/QuickLook/Preview.pdf");
    KRecord* unknown = create(UnknownType, "Drawing", QString(), QByteArray(), package);
    ASSERT_NE(unknown, nullptr);
    ASSERT_NE(tab->setRecord(unknown, {}), nullptr);
    EXPECT_NE(tab->pdfView(), nullptr);
    // The PDF stands in for a document of unknown type, so the tab must not offer to edit it.
    EXPECT_TRUE(tab->isReadOnly());
    EXPECT_FALSE(tab->isEditable());
}

TEST(TabPlaceholders, Messages)
{
    // The two functions agree from two items upwards and part below that: with a count of 1 or 0
    // one says "Multiple" and the other "No". The rows for 2 and 1 sit on either side of that
    // limit.
    struct Case {
        int count;
        QString multiple;
        QString update;
    } cases[] = {
        {5, "5 items selected", "5 items selected"},
        {2, "2 items selected", "2 items selected"},
        {1, "Multiple\nSelection", "No\nSelection"},
        {0, "Multiple\nSelection", "No\nSelection"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZaroTab::multipleViewMessage(c.count), c.multiple);
        EXPECT_EQ(ZaroTab::updateEmptyViewMessage(c.count), c.update);
    }
}

TEST_F(WindowsTest, PlaceholdersOfATab)
{
    BrowserWindow window;
    ZaroTab* tab = window.currentZaroTab();
    tab->setMultipleView(5);
    ASSERT_NE(tab->emptyView(), nullptr);
    EXPECT_EQ(tab->emptyView()->message(), "5 items selected");
    // While the tab shows a placeholder, updateEmptyView() replaces its message, here "5 items
    // selected" by the text for a single item.
    tab->updateEmptyView(1);
    EXPECT_EQ(tab->emptyView()->message(), "No\nSelection");
    tab->setMultipleView(1);
    EXPECT_EQ(tab->emptyView()->message(), "Multiple\nSelection");
    // A tab that shows a document keeps it.
    KRecord* text = create(PlainTextType, "Plain", "Words.");
    tab->setRecord(text, {});
    tab->updateEmptyView(3);
    EXPECT_EQ(tab->emptyView(), nullptr);
    EXPECT_NE(tab->textView(), nullptr);
    // Unlike updateEmptyView(), resetViews() does give up the document: the placeholder returns
    // with the new count and the title is cleared.
    tab->resetViews(4);
    EXPECT_EQ(tab->emptyView()->message(), "4 items selected");
    EXPECT_TRUE(tab->title().isEmpty());
}

TEST(EmptyTabViewDrawing, MessageChangesAndCentring)
{
    EmptyTabView view;
    view.resize(400, 300);
    // The result of setMessage() tells whether the text changed, so repeating the same text gives
    // false.
    EXPECT_TRUE(view.setMessage("No\nSelection", false));
    EXPECT_FALSE(view.setMessage("No\nSelection", false));
    EXPECT_FALSE(view.setMessage("No\nSelection", true)); // the wrap flag alone changes nothing
    EXPECT_FALSE(view.wraps());
    // Null and empty strings are kept apart here although QString compares them as equal: going
    // from "" to QString() counts as a change, while "" to "" does not.
    EXPECT_TRUE(view.setMessage("", false));
    EXPECT_FALSE(view.setMessage("", true));
    EXPECT_TRUE(view.setMessage(QString(), false));
    EXPECT_TRUE(view.setMessage("No\nSelection", false));
    EXPECT_EQ(view.lines(), (QStringList{"No", "Selection"}));
    // In a view of 400 by 300 the centre is at 200, 150. One pixel of tolerance covers the
    // rounding of halves.
    const QRect r = view.messageRect();
    EXPECT_NEAR(r.center().x(), 200, 1);
    EXPECT_NEAR(r.center().y(), 150, 1);
    EXPECT_TRUE(EmptyTabView::attributes().font.bold());
    EXPECT_EQ(EmptyTabView::attributes().font.pointSizeF(), 24.0);

    // The message is drawn in grey in the middle, nothing near the corners.
    const QImage image = view.grab().toImage();
    const QColor window = view.palette().color(QPalette::Window);
    // Pixels that differ from the background are counted instead of compared with an exact grey,
    // because antialiased glyph edges take many shades.
    int inked = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y) != window) ++inked;
    EXPECT_GT(inked, 50);
    EXPECT_EQ(image.pixelColor(2, 2), window);

    // A long wrapped message keeps every line within the view.
    const QString path = "File missing:\n" + QString("/home/user/Documents/birds/").repeated(8);
    EXPECT_TRUE(view.setMessage(path, true));
    for (int width : {400, 250}) {
        // The lines must follow the current width: after shrinking from 400 to 250 they are
        // measured again. At least three are expected, the heading and two or more pieces of the
        // path.
        view.resize(width, 300);
        const QFontMetrics metrics(EmptyTabView::attributes().font);
        for (const QString& line : view.lines()) EXPECT_LE(metrics.horizontalAdvance(line), width);
        EXPECT_GE(view.lines().size(), 3);
        EXPECT_NEAR(view.messageRect().center().x(), width / 2, 2);
    }
}

TEST_F(WindowsTest, TextZoomStepsAndIsStoredPerType)
{
    BrowserWindow window;
    ZaroTab* tab = window.currentZaroTab();
    // Without a text view there is nothing to zoom, and the call reports that by returning false.
    EXPECT_FALSE(tab->zoomTextViewIn());
    KRecord* text = create(PlainTextType, "Plain", "Words to zoom.");
    tab->setRecord(text, {});
    // Four steps in double the scale and four steps out halve it. A factor of about 1.189 for each
    // step fits both, 100 to 200 and 100 to 50, while fixed steps of 25 points would end at 0 on
    // the way out.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(tab->zoomTextViewIn());
    EXPECT_NEAR(tab->textView()->scalePercent(), 200.0, 0.01);
    EXPECT_NEAR(WindowsPreferences::scalePercentForType(PlainTextType), 200.0, 0.01);
    // Going back to 100 first matters: four steps out from 200 would only lead back to 100.
    ASSERT_TRUE(tab->zoomTextViewToActualSize());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(tab->zoomTextViewOut());
    EXPECT_NEAR(tab->textView()->scalePercent(), 50.0, 0.01);
    EXPECT_NEAR(platform::UserDefaults::standardUserDefaults().doubleForKey("ScalePercentPref3"), 50.0, 0.01);
}

TEST_F(WindowsTest, PdfSidebarPagesAndVisibleRange)
{
    BrowserWindow window;
    window.resize(800, 600);
    window.show();
    ZaroTab* tab = window.currentZaroTab();
    KRecord* one = create(PDFType, "Leaflet", QString(), QByteArray(), writePdf("one.pdf", 1));
    KRecord* ten = create(PDFType, "Report", QString(), QByteArray(), writePdf("ten.pdf", 10));
    ASSERT_TRUE(one && ten);
    tab->setRecord(one, {});
    // A document with a single page reports the range (0, 0), and index 1 already lies past its
    // end.
    EXPECT_EQ(tab->visibleRange(), makeRange(0, 0));
    EXPECT_FALSE(tab->goToPageAtIndex(1));
    ZaroTab::ShowOptions page5;
    // The location is a page index counted from 0, so 4 asks for the fifth page. The length 0
    // given here comes back as 1 once the page is shown.
    page5.visibleRange = makeRange(4, 0);
    tab->setRecord(ten, page5);
    // Pending events are handled before the range is read, so work queued by showing the record
    // has had its turn.
    QApplication::processEvents();
    EXPECT_EQ(tab->visibleRange(), makeRange(4, 1));
    EXPECT_TRUE(tab->goToPageAtIndex(9));
    EXPECT_EQ(tab->visibleRange(), makeRange(9, 1));
    EXPECT_FALSE(tab->goToPageAtIndex(10));

    CollapsableSplitView* split = tab->pdfSplitView();
    const double width = split->width();
    // The limits keep the pane right of the divider between 100 and 270 wide. With a width of 800,
    // a proposal of 400 is raised to 530 by the minimum, one of 750 is lowered to 700 by the
    // maximum, and 650 passes both unchanged.
    struct Case {
        double proposed, min, max;
    } cases[] = {{width - 50, width - 50, width - 100}, {width - 400, width - 270, width - 400},
                 {width - 150, width - 150, width - 150}};
    for (const Case& c : cases) {
        EXPECT_EQ(tab->splitViewConstrainMinCoordinate(split, c.proposed, 0), c.min);
        EXPECT_EQ(tab->splitViewConstrainMaxCoordinate(split, c.proposed, 0), c.max);
    }
    EXPECT_TRUE(tab->sidebarVisible());
    // The question has a side effect: the call hides the sidebar itself, stores that in the
    // preferences and answers kNotFound. The checks before and after it therefore depend on this
    // order.
    EXPECT_EQ(tab->splitViewShouldCollapse(split), int(kNotFound));
    EXPECT_FALSE(tab->sidebarVisible());
    EXPECT_FALSE(WindowsPreferences::PDFThumbnailViewVisible());
    tab->toggleSidebar();
    EXPECT_TRUE(tab->sidebarVisible());
    EXPECT_TRUE(WindowsPreferences::PDFThumbnailViewVisible());
    // The reported width includes the handle of the divider as well as the stored width of the
    // thumbnails.
    EXPECT_EQ(tab->sidebarWidth(), split->handleWidth() + WindowsPreferences::PDFThumbnailViewWidth());

    // Searching finds the page with the words and goes there.
    EXPECT_TRUE(tab->highlightStrings({"heron"}, false));
    // Page indexes count from 0, so this is the fourth page. The tab was on index 9 before, which
    // shows that the search really moved it.
    EXPECT_EQ(tab->pdfMatchPages(), QList<int>{3});
    EXPECT_TRUE(tab->canGoToHighlight());
    EXPECT_EQ(tab->visibleRange(), makeRange(3, 1));
    EXPECT_TRUE(tab->hasDocumentMetaData());
}

// The tab reads the settings under the keys the settings layer stores them
// with, and writes a change of the PDF view's options back under them.
TEST_F(WindowsTest, PdfViewOptionsFollowTheStoredSettings)
{
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // The setting has to be in place before the record is shown, since setRecord() is where the
    // tab applies it to the PDF view.
    defaults.setBool(false, "DisplaysPageBreaks");
    BrowserWindow window;
    window.resize(800, 600);
    window.show();
    ZaroTab* tab = window.currentZaroTab();
    KRecord* pdf = create(PDFType, "Report", QString(), QByteArray(), writePdf("three.pdf", 3));
    ASSERT_TRUE(pdf);
    tab->setRecord(pdf, {});
    ASSERT_TRUE(tab->pdfView());
    EXPECT_EQ(tab->pdfView()->pageSpacing(), 0);

    tab->pdfView()->setPageSpacing(6);
    // Changing the spacing on the view does not go through the tab, so the tab is told by hand and
    // then writes the option back.
    tab->PDFViewOptionsChanged();
    EXPECT_TRUE(defaults.boolForKey("DisplaysPageBreaks", false));
    tab->setRecord(pdf, {});
    // Only a yes or no is stored, not the spacing of 6, so after showing the record again the test
    // can expect some gap but no exact size.
    EXPECT_GT(tab->pdfView()->pageSpacing(), 0);
}

TEST_F(WindowsTest, HighlightingAndMetadataNeedTheRightView)
{
    BrowserWindow window;
    ZaroTab* tab = window.currentZaroTab();
    KRecord* picture = create(PictureType, "Sunset", QString(), QByteArray(), writePicture("s.png"));
    KRecord* text = create(PlainTextType, "Plain", "Herons and egrets; more herons.");
    tab->setRecord(picture, {});
    EXPECT_FALSE(tab->canHighlight());
    EXPECT_FALSE(tab->highlightStrings({"heron"}, false));
    EXPECT_FALSE(tab->hasDocumentMetaData());

    tab->setRecord(text, {});
    EXPECT_FALSE(tab->highlightStrings({}, false));
    // The search ignores case: "herons" matches both "Herons" at the start and "herons" near the
    // end, which gives the two ranges.
    EXPECT_TRUE(tab->highlightStrings({"herons"}, false));
    EXPECT_EQ(tab->textView()->highlightRanges().size(), 2);
    // True means that the view took the strings, not that it found them. Only an empty list, or a
    // view that cannot highlight, gives false.
    EXPECT_TRUE(tab->highlightStrings({"nothing-like-it"}, false));
    EXPECT_FALSE(tab->hasDocumentMetaData());
    // Plain text has no document metadata, so the call must have no effect at all: nothing is kept
    // and neither window nor tab becomes modified.
    tab->setDocumentMetaData({{"kMDItemAuthors", QStringList{"A. Birder"}}});
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_FALSE(tab->isModified());
    EXPECT_TRUE(tab->documentMetaData().isEmpty());
}

TEST_F(WindowsTest, SearchStringsAreHighlightedWhenTheTextWasSearched)
{
    BrowserWindow window;
    ZaroTab* tab = window.currentZaroTab();
    // The word starts at offset 7 + 200 * 12 = 2407, far below the first lines.
    KRecord* text = create(PlainTextType, "Plain", "Start.\n" + QString("filler line\n").repeated(200) + "kingfisher");
    ZaroTab::ShowOptions found;
    found.strings = {"kingfisher"};
    found.where = ZaroTab::kTextField;
    tab->setRecord(text, found);
    EXPECT_EQ(tab->textView()->highlightRanges().size(), 1);
    ZaroTab::ShowOptions titleOnly = found;
    // The strings stay the same and only the searched place differs. The highlight of the showing
    // before must disappear, and the selection must rest at the start instead of at the word.
    titleOnly.where = 0x2;
    tab->setRecord(text, titleOnly);
    EXPECT_TRUE(tab->textView()->highlightRanges().isEmpty());
    EXPECT_EQ(tab->textView()->selectedRange(), makeRange(0, 0));
}

TEST_F(WindowsTest, FullScreenToolTipText)
{
    KRecord* text = create(PlainTextType, "Plain", "Four words in here.");
    KRecord* group = create(GroupType, "Folder");
    const QString info = text->infoString();
    // The information text of a record may be empty. In that case the brackets must be left out
    // too, so both forms are accepted according to what the record reports.
    if (info.isEmpty())
        EXPECT_EQ(ZaroTab::fullScreenToolTipText(text), "Plain");
    else
        EXPECT_EQ(ZaroTab::fullScreenToolTipText(text), "Plain [" + info + "]");
    if (group->infoString().isEmpty()) {
        EXPECT_EQ(ZaroTab::fullScreenToolTipText(group), "Folder");
    }
    // Null is a permitted argument and gives an empty text.
    EXPECT_TRUE(ZaroTab::fullScreenToolTipText(nullptr).isEmpty());
}

} // namespace

namespace {

TEST_F(WindowsTest, MoviesAndSoundsPlayInTheMovieView)
{
    BrowserWindow window;
    ZaroTab* tab = window.currentZaroTab();
    // The length 12 must be given, because without it the array would end at the first zero byte,
    // after "RIFF". The file is a bare header with no sound data, and the tab still has to create
    // its movie view.
    const QString file = writeFixture("call.wav", QByteArray("RIFF\0\0\0\0WAVE", 12));
    KRecord* sound = create(QuickTimeType, "Heron call", QString(), QByteArray(), file);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(tab->setRecord(sound, {}), nullptr);
    ASSERT_NE(tab->movieView(), nullptr);
    EXPECT_EQ(tab->movieView()->movie(), QUrl::fromLocalFile(sound->existingPath()));
    EXPECT_FALSE(tab->movieView()->isPlaying()); // QuickTimePlay is off
    EXPECT_EQ(tab->unknownView(), nullptr);
    // The movie view is the content view itself and sits in no scrollable view, unlike what
    // callers may expect of text.
    EXPECT_EQ(tab->scrollableView(), nullptr);
    EXPECT_EQ(tab->contentView(), tab->movieView());
    tab->removeViews();
    EXPECT_EQ(tab->movieView(), nullptr);
}

} // namespace
