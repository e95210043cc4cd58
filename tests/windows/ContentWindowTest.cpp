// The single-record window: sizing rules, the save sheet at closing and at
// quitting, sibling navigation, reverting, toolbars, export and the record
// lists of its drawers.
#include "platform/FaultPlan.h"
#include "tests/windows/SingleRecordTestSupport.h"

#include "Zaro/windows/NavigationBar.h"
#include "Zaro/windows/TextViewZaro.h"
#include "platform/Pasteboard.h"
#include "platform/gui/ActionRouter.h"

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QStringListModel>
#include <QtGui/QImageReader>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// Carries a bold run and two paragraphs. The export test compares only the opening of the written
// file, so the exact markup may differ after a round trip.
const QByteArray kRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs28 {\\b Heron} colony, "
                        "north shore.\\par Nests counted: 14.\\par}";

TEST(ContentWindowSizing, SmallMoviesGrowByTheSmallestWholeFactor)
{
    // The factor grows until a side passes the box. 160 by 120 doubled is 320 by 240 and still
    // inside, so it takes three and gives 480 by 360. A width of 400 still doubles, while 401 is
    // left alone. Zero and negative sides must come back unchanged, since no factor would ever
    // carry a zero size past the box.
    struct Case {
        QSizeF natural, expected;
    } cases[] = {
        {{320, 240}, {640, 480}},
        {{160, 120}, {480, 360}},
        {{400, 300}, {800, 600}},
        {{100, 290}, {200, 580}},
        {{500, 100}, {500, 100}}, // wider than the box: as it is
        {{401, 10}, {401, 10}},
        {{0, 0}, {0, 0}},
        {{-5, 20}, {-5, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentWindow::enlargedMovieSize(c.natural), c.expected)
            << c.natural.width() << "x" << c.natural.height();
}

TEST(ContentWindowSizing, FramesAreMovedOntoTheScreenNeverCut)
{
    // The screen spans 0 to 1000 across and 30 to 730 down. A frame at 800 that is 400 wide ends
    // at 1200, so it moves left by 200 to 600. One at 600 that is 300 high would end at 900 and
    // moves up to 430. The minimum raises a small frame, but a frame larger than the screen keeps
    // its size and is aligned to the left or top edge.
    const QRectF screen(0, 30, 1000, 700); // below a top panel
    const QSizeF minimum(300, 200);
    struct Case {
        const char* name;
        QRectF frame, expected;
    } cases[] = {
        {"inside stays", {100, 100, 400, 300}, {100, 100, 400, 300}},
        {"right overhang moves left", {800, 100, 400, 300}, {600, 100, 400, 300}},
        {"bottom overhang moves up", {100, 600, 400, 300}, {100, 430, 400, 300}},
        {"left of the screen moves right", {-50, 100, 400, 300}, {0, 100, 400, 300}},
        {"wider than the screen keeps its left edge on it", {300, 100, 1400, 300}, {0, 100, 1400, 300}},
        {"taller keeps its title bar on it", {100, 100, 400, 900}, {100, 30, 400, 900}},
        {"raised to the minimum", {100, 100, 50, 20}, {100, 100, 300, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentWindow::limitFrame(c.frame, screen, minimum), c.expected) << c.name;
}

// Creates windows for single records and edits them. With answers queued in sheets, a sheet is
// answered in the course of the command. With none queued it stays open until the test calls
// answer, which is how the tests look at a window while its sheet is pending.
class ContentWindowTest : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        // Removed before each test, so that a value stored by an earlier window cannot change how
        // the next one starts.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey("LastTagsVisible-ContentWindow");
    }
    // The window comes back not yet shown, and the caller owns it. Tests that check closing by
    // visibility must call show first.
    std::unique_ptr<ContentWindow> windowFor(KRecord* record, const QString& key = QString())
    {
        auto window = std::make_unique<ContentWindow>();
        window->setRecord(record, key, Range{0, 0}, {}, 0);
        return window;
    }
    // textCursor returns a copy, so the insertion goes to the end of the document while the view's
    // own caret is not set. Only the current tab is edited, and no key events are sent.
    static void type(ContentWindow& window, const QString& text)
    {
        TextView* view = window.currentZaroTab()->textView();
        QTextCursor cursor = view->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
    ScriptedSheets sheets;
};

TEST_F(ContentWindowTest, ClosingAModifiedWindowAsksAndCancelKeepsIt)
{
    KRecord* note = create(PlainTextType, "Heron notes", "Grey herons at the lake.");
    auto window = windowFor(note);
    window->show();
    type(*window, " Two more.");
    ASSERT_TRUE(window->isModified());

    // No answer is queued, so the window has to refuse this close and stay until the sheet is
    // answered.
    window->close(); // the window manager's close button
    ASSERT_EQ(sheets.alerts.size(), 1);
    EXPECT_EQ(sheets.alerts[0].title, "Do you want to save changes to this document\nbefore closing?");
    EXPECT_EQ(sheets.alerts[0].defaultButton, "Save");
    EXPECT_EQ(sheets.alerts[0].alternateButton, "Don't save");
    EXPECT_EQ(sheets.alerts[0].otherButton, "Cancel");
    EXPECT_EQ(sheets.alerts[0].message, "If you don't save, changes will be lost.");
    // A second request while the sheet shows stacks nothing.
    window->closeWindow();
    EXPECT_EQ(sheets.alerts.size(), 1);
    // In this sheet the third button is "Cancel". The edits must survive it, because the next step
    // saves them.
    sheets.answer(platform::AlertOtherReturn);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isModified());

    // "Save": saved, then closed.
    sheets.answers = {platform::AlertDefaultReturn};
    window->closeWindow();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->isClosedByUser());
    // Read from the record and not from the view, to prove that the text was saved before the
    // window closed.
    EXPECT_EQ(note->plainText(), "Grey herons at the lake. Two more.");
}

TEST_F(ContentWindowTest, QuittingWaitsForTheSheetAndFollowsTheAnswer)
{
    KRecord* note = create(PlainTextType, "Kestrel", "Hovering over the dunes.");
    // Counts the calls made to the application once a window has closed, which is how an
    // interrupted quit is taken up again.
    FollowUp delegate;
    // A quit has two outcomes after the sheet. If the window closes, the delegate is called once
    // and no refusal is sent. If it stays, the delegate is not called and the window emits one
    // reply of false.
    struct Case {
        const char* name;
        int answer;
        bool failSave;
        bool closed;
        int terminations;
        int repliesNo;
    } cases[] = {
        {"cancel keeps the window and stops the quit", platform::AlertOtherReturn, false, false, 0, 1},
        {"don't save closes and asks the application again", platform::AlertAlternateReturn, false, true, 1, 0},
        {"save closes and asks again", platform::AlertDefaultReturn, false, true, 1, 0},
        // A save that fails must not lose the edits by closing.
        {"a failed save keeps the window and stops the quit", platform::AlertDefaultReturn, true, false, 0, 1},
    };
    for (const Case& c : cases) {
        // The delegate is shared by all cases, so its count starts again for each.
        delegate.terminations = 0;
        // A full disk makes the save fail.
        std::unique_ptr<platform::ScopedFaultPlan> plan;
        // The plan is made after the note was created, so the failure cannot hit the creation of
        // the record.
        if (c.failSave) {
            plan = std::make_unique<platform::ScopedFaultPlan>();
            (*plan)->failCall(platform::FileOperation::Write, 1, platform::FileFault::NoSpace);
        }
        // Every case opens the same note, and the case that saves leaves its typed text there. For
        // that reason no case here checks the text.
        auto window = windowFor(note);
        window->show();
        type(*window, " More.");
        QSignalSpy replies(window.get(), &ContentWindow::replyToApplicationShouldTerminate);
        sheets.answers = {c.answer};
        // False in every case, even where the window ends up closed: the sheet had to be asked, so
        // the caller must wait for the delegate or the reply.
        EXPECT_FALSE(window->closeAndPerformSelector("applicationShouldTerminate:", &delegate, nullptr)) << c.name;
        EXPECT_EQ(!window->isVisible(), c.closed) << c.name;
        EXPECT_EQ(delegate.terminations, c.terminations) << c.name;
        int no = 0;
        // The first argument of the signal is the reply. Only refusals are counted.
        for (const QList<QVariant>& reply : replies) no += reply.value(0).toBool() ? 0 : 1;
        EXPECT_EQ(no, c.repliesNo) << c.name;
        // The fault ends here, before the leftover window is closed.
        plan.reset();
        if (window->isVisible()) {
            // The queued answer is used up. Without clearing the flags, closing would ask again
            // and the window would stay behind its sheet.
            for (ZaroTab* tab : window->zaroTabs()) tab->setModified(false);
            window->closeWindow();
        }
    }
    // The program's quit through the window interface.
    for (const int answer : {platform::AlertOtherReturn, platform::AlertAlternateReturn}) {
        auto window = windowFor(note);
        window->show();
        type(*window, " Quit.");
        sheets.answers = {answer};
        QList<bool> answers;
        KBaseWindow* asked = window.get();
        // The callback receives whether the window closed, once for each request. "Cancel" gives
        // false and "Don't save" gives true, while the return value is false both times because a
        // sheet was needed.
        EXPECT_FALSE(asked->closeAndPerform([&answers](bool closed) { answers << closed; }));
        EXPECT_EQ(answers, QList<bool>{answer == platform::AlertAlternateReturn});
        EXPECT_EQ(window->isVisible(), answer == platform::AlertOtherReturn);
    }
    // Nothing modified: closes at once.
    auto clean = windowFor(note);
    clean->show();
    // True means that the window closed within the call, with no sheet to wait for.
    EXPECT_TRUE(clean->closeAndPerformSelector("applicationShouldTerminate:", &delegate, nullptr));
    EXPECT_FALSE(clean->isVisible());
}

TEST_F(ContentWindowTest, AModifiedTabBehindTheCurrentOneAlsoAsks)
{
    KRecord* first = create(PlainTextType, "Front", "front");
    KRecord* second = create(PlainTextType, "Behind", "behind");
    auto window = windowFor(first);
    window->show();
    ZaroTab* front = window->currentZaroTab();
    ZaroTab* behind = window->setUpNewZaroTabForRecord(second);
    // Typing goes to the current tab, so the second tab is selected for the edit and then put
    // behind again.
    window->selectTab(behind);
    type(*window, " edited");
    window->selectTab(front);
    // isModified speaks for the current tab only, while hasModifiedTabs looks at them all. Closing
    // must go by the second, or the edits behind would be lost without a question.
    ASSERT_FALSE(window->isModified());
    ASSERT_TRUE(window->hasModifiedTabs());
    window->close();
    EXPECT_EQ(sheets.alerts.size(), 1);
    EXPECT_TRUE(window->isVisible());
    sheets.answer(platform::AlertDefaultReturn);
    EXPECT_FALSE(window->isVisible());
    // "Save" has to reach the tab behind as well, not just the one in front.
    EXPECT_EQ(second->plainText(), "behind edited");
}

TEST_F(ContentWindowTest, SiblingNavigationGoesAroundTheEnds)
{
    KRecord* first = create(PlainTextType, "A first", "one");
    KRecord* middle = create(PlainTextType, "B middle", "two");
    KRecord* last = create(PlainTextType, "C last", "three");
    auto window = windowFor(first);
    window->show();
    ASSERT_TRUE(first->hasSiblings());
    // The ends are asked of the record instead of being taken from the order of creation, so the
    // test does not depend on how siblings are sorted.
    KRecord* firstSibling = first->firstSibling();
    KRecord* lastSibling = first->lastSibling();
    ASSERT_TRUE(firstSibling && lastSibling && firstSibling != lastSibling);
    (void)middle, (void)last;

    // Starting at the first sibling, back must wrap to the last, and forward from there must wrap
    // to the first again.
    window->setRecord(firstSibling, false, true, false);
    window->back();
    EXPECT_EQ(window->record(), lastSibling);
    window->forward();
    EXPECT_EQ(window->record(), firstSibling);
    window->last();
    EXPECT_EQ(window->record(), lastSibling);
    window->first();
    EXPECT_EQ(window->record(), firstSibling);

    platform::ActionItem item("Next", "forward:");
    // The item is enabled even at an end, because going around means there is always a sibling to
    // move to.
    EXPECT_TRUE(window->validateItem(&item));

    // Modified: the sheet first; "Don't save" then moves on.
    type(*window, "x");
    sheets.answers = {platform::AlertAlternateReturn};
    window->forward();
    EXPECT_EQ(sheets.alerts.size(), 1);
    // Unlike at closing, "Don't save" only gives up the edits here. The window stays open and
    // shows another record.
    EXPECT_NE(window->record(), firstSibling);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ContentWindowTest, ARecordWithoutSiblingsBeeps)
{
    // A group of its own, so that the record inside it has no siblings.
    KRecord* group = create(GroupType, "Alone");
    KBase2::CreateOptions options;
    options.type = PlainTextType;
    options.name = "Only child";
    options.text = "solo";
    options.group = group;
    // The lock covers the creation alone and is released before a window is built for the record.
    kbase->lockBrain();
    KRecord* only = kbase->createContentOfType(options);
    kbase->unlockBrain();
    ASSERT_NE(only, nullptr);
    auto window = windowFor(only);
    // Compared with the count before, so that beeps from setting up the window do not matter.
    const int before = window->beepCount();
    window->forward();
    EXPECT_EQ(window->record(), only);
    EXPECT_EQ(window->beepCount(), before + 1);
    platform::ActionItem item("Next", "forward:");
    // The menu item follows the same condition as the command: what would only beep is disabled.
    EXPECT_FALSE(window->validateItem(&item));
}

TEST_F(ContentWindowTest, RevertWithoutSenderReloadsWithoutAsking)
{
    KRecord* note = create(PlainTextType, "Plover", "Ringed plover on the spit.");
    auto window = windowFor(note);
    type(*window, " Scribble.");
    ASSERT_TRUE(window->isModified());
    // A null sender marks a call from the program, which reverts at once. A menu item as sender
    // brings up the sheet.
    window->revert(nullptr);
    EXPECT_TRUE(sheets.alerts.isEmpty());
    EXPECT_FALSE(window->isModified());
    EXPECT_EQ(window->currentZaroTab()->textView()->toPlainText(), "Ringed plover on the spit.");

    // From a menu it asks; "Cancel" keeps the edits.
    type(*window, " Again.");
    platform::ActionItem item("Revert", "revert:");
    // The buttons differ from the closing sheet: here the alternate button is "Cancel", while
    // there it is "Don't save".
    sheets.answers = {platform::AlertAlternateReturn};
    window->revert(&item);
    ASSERT_EQ(sheets.alerts.size(), 1);
    EXPECT_EQ(sheets.alerts[0].title, "Revert to saved version of Plover?");
    EXPECT_TRUE(window->isModified());
    // The edits kept by the cancelled sheet are still there, so this second revert has something
    // to discard.
    sheets.answers = {platform::AlertDefaultReturn};
    window->revert(&item);
    EXPECT_FALSE(window->isModified());
}

TEST_F(ContentWindowTest, ToolbarAndWindowKeyFollowTheView)
{
    KRecord* text = create(PlainTextType, "Plain", "text");
    KRecord* picture = create(PictureType, "Sunset", QString(), QByteArray(), writePicture("sunset.png"));
    KRecord* pdf = create(PDFType, "Survey", QString(), QByteArray(), writePdf("survey.pdf", 2));
    // The window key is the toolbar's name with the given key added, so "TBTextWindow" and
    // "Single" give "TBTextWindowSingle". "TBOwn" is taken as it stands.
    struct Case {
        KRecord* record;
        QString key, toolbar, windowKey;
    } cases[] = {
        {text, "Single", "TBTextWindow", "TBTextWindowSingle"},
        {picture, "Single", "TBImageWindow", "TBImageWindowSingle"},
        {pdf, "Single", "TBPDFWindow", "TBPDFWindowSingle"},
        {text, "TBOwn", "TBTextWindow", "TBOwn"}, // a key of a kind already
    };
    for (const Case& c : cases) {
        auto window = windowFor(c.record, c.key);
        ASSERT_NE(window->toolbar(), nullptr) << c.toolbar.toStdString();
        EXPECT_EQ(window->toolbar()->objectName(), c.toolbar);
        EXPECT_EQ(window->toolbar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_EQ(window->windowKey(), c.windowKey);
    }
    // Another record of the same kind keeps the toolbar.
    auto window = windowFor(text);
    // The pointer is compared, not the name, to show that the toolbar is kept and not built anew.
    QToolBar* bar = window->toolbar();
    window->setRecord(create(PlainTextType, "Second", "more"), false, true, false);
    EXPECT_EQ(window->toolbar(), bar);
    // Without a tab there is no kind to go by, and the identifier is empty.
    EXPECT_EQ(ContentWindow::toolbarIdentifierForTab(nullptr), QString());
}

TEST_F(ContentWindowTest, TheFirstRecordSizesTheWindowOnceAndMovesAreStored)
{
    KRecord* note = create(PlainTextType, "Sized", "Stored size.");
    note->setSize(KRecordSize{520, 310});
    auto window = std::make_unique<ContentWindow>();
    // Deliberately unlike the stored size, so that the change made by the first record can be
    // seen.
    window->resize(700, 700);
    window->show();
    window->setRecord(note, QString(), Range{0, 0}, {}, 0);
    QWidget* view = window->currentZaroTab()->contentView();
    ASSERT_NE(view, nullptr);
    // Lets the pending layout happen before sizes are read.
    QApplication::processEvents();
    // The stored size is that of the content view. The window is larger by what surrounds the
    // view, which is the conversion checked next.
    EXPECT_EQ(view->size(), QSize(520, 310));
    EXPECT_EQ(window->frameSizeForContentSize(QSizeF(520, 310), view), QSizeF(window->size()));

    // Later records keep the size; moving the window stores the frame.
    const QSize before = window->size();
    KRecord* other = create(PlainTextType, "Other", "x");
    // Smaller than the first record's size, so a window that wrongly followed it would shrink.
    other->setSize(KRecordSize{300, 250});
    window->setRecord(other, false, true, false);
    EXPECT_EQ(window->size(), before);
    // The frame must be stored in the record shown now, which is the second one. What is stored is
    // the window's geometry, not the size of the view.
    window->move(window->pos() + QPoint(15, 25));
    QApplication::processEvents();
    const KRecordRect frame = other->frame();
    EXPECT_EQ(int(frame.x), window->geometry().x());
    EXPECT_EQ(int(frame.width), window->geometry().width());
}

TEST_F(ContentWindowTest, MoviesOpenAtAWholeMultipleOfTheirSize)
{
    // The bytes hold no playable movie, so the picture size can only come from the size stored in
    // the record.
    const QString file = writeFixture("clip.mov", QByteArray("not really a movie"));
    // 320 by 240 is inside the box and doubles to 640 by 480. 500 by 180 is already wider than the
    // box and opens as it is.
    struct Case {
        QSizeF stored;
        QSize picture; // what the window gives the movie
    } cases[] = {{{320, 240}, {640, 480}}, {{500, 180}, {500, 180}}};
    for (const Case& c : cases) {
        KRecord* movie = create(QuickTimeType, "Clip", QString(), QByteArray(), file);
        ASSERT_NE(movie, nullptr);
        // Must come before setRecord, since the window takes its size when the record is first
        // shown.
        movie->setSize(KRecordSize{float(c.stored.width()), float(c.stored.height())});
        auto window = std::make_unique<ContentWindow>();
        window->show();
        window->setRecord(movie, QString(), Range{0, 0}, {}, 0);
        ASSERT_NE(window->currentZaroTab()->movieView(), nullptr);
        EXPECT_EQ(window->toolbar()->objectName(), "TBQuickTimeWindow");
        QApplication::processEvents();
        // The chrome is whatever the window has around the picture. Taking it off leaves the
        // picture's own size.
        EXPECT_EQ(window->size() - window->movieChromeSize().toSize(), c.picture);
        // Zoom codes: actual size, in and out only.
        EXPECT_TRUE(window->canZoomTo(1));
        EXPECT_FALSE(window->canZoomTo(5));
        platform::ActionItem actual("Actual Size", "setZoom:");
        // The tag carries the zoom code, and 1 stands for the actual size. The doubled movie goes
        // back from 640 by 480 to 320 by 240.
        actual.setTag(1);
        window->setZoom(&actual);
        QApplication::processEvents();
        EXPECT_EQ(window->size() - window->movieChromeSize().toSize(), c.stored.toSize());
    }
    // No picture: the minimum size, its height the window around the controller.
    KRecord* sound = create(QuickTimeType, "Call", QString(), QByteArray(), file);
    auto window = std::make_unique<ContentWindow>();
    window->show();
    window->setRecord(sound, QString(), Range{0, 0}, {}, 0);
    EXPECT_EQ(window->minSize().width(), 200);
    EXPECT_EQ(window->width(), 200);
    // With no picture there is nothing to enlarge, and the command answers with a beep.
    const int beeps = window->beepCount();
    window->myZoomIn();
    EXPECT_EQ(window->beepCount(), beeps + 1);
}

TEST_F(ContentWindowTest, AWebRequestShowsThePageInAPopUp)
{
    ContentWindow window;
    // A blank page needs no network, so the result does not depend on a connection.
    EXPECT_TRUE(window.setRequest(QUrl("about:blank"), QString(), true));
    EXPECT_TRUE(window.isPopUp());
    ASSERT_NE(window.toolbar(), nullptr);
    EXPECT_EQ(window.toolbar()->objectName(), "TBWebWindow");
    EXPECT_FALSE(window.toolbar()->isVisible());
    // A pop-up for a request has no record, so the question whether it is modified must be
    // answered without one.
    EXPECT_EQ(window.record(), nullptr);
    EXPECT_FALSE(window.isModified());
}

TEST_F(ContentWindowTest, APdfLargerThanTheScreenIsCutToIt)
{
    // A page far taller than any screen.
    const QString file = path("poster.pdf");
    {
        // The inner block ends the painter and the writer, which completes the file before a
        // record is created from it.
        QPdfWriter writer(file);
        writer.setPageSize(QPageSize(QSizeF(200, 3000), QPageSize::Millimeter));
        QPainter painter(&writer);
        painter.drawText(QRect(100, 100, 2000, 400), "Poster");
    }
    KRecord* pdf = create(PDFType, "Poster", QString(), QByteArray(), file);
    auto window = windowFor(pdf);
    // limitFrame moves a tall frame but keeps its height, so fitting a PDF to the screen needs a
    // cut of its own. The width still keeps to the minimum.
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_LE(window->height(), screen.height());
    EXPECT_GE(window->geometry().top(), screen.top());
    EXPECT_GE(window->width(), int(ContentWindow::kMinWidth));
}

TEST_F(ContentWindowTest, ExportWritesWhatTheViewShows)
{
    KRecord* rich = create(RTFType, "Colony", QString(), kRtf);
    KRecord* plain = create(PlainTextType, "Plain", "Just words, ü and all.");
    KRecord* picture = create(PictureType, "Sunset", QString(), QByteArray(), writePicture("sunset.png"));
    // The kind of view decides the format: rich text gives rtf, plain text gives txt, and a
    // picture gives tiff even though it was created from a file named png.
    struct Case {
        KRecord* record;
        QString extension;
    } cases[] = {{rich, "rtf"}, {plain, "txt"}, {picture, "tiff"}};
    for (const Case& c : cases) {
        auto window = windowFor(c.record);
        EXPECT_EQ(window->exportExtension(), c.extension);
        // The scripted panel returns this path. Title and extension make it different for each
        // case, so no case can read the file of an earlier one.
        sheets.savePath = path("export-" + c.record->title() + "." + c.extension);
        window->exportContent();
        // Stops the test before last is called, which must not be done on an empty list.
        ASSERT_FALSE(sheets.panels.isEmpty());
        EXPECT_EQ(sheets.panels.last().requiredFileType, c.extension);
        QFile written(sheets.savePath);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.extension.toStdString();
        const QByteArray bytes = written.readAll();
        if (c.extension == "rtf") {
            EXPECT_TRUE(bytes.startsWith("{\\rtf1")) << bytes.left(40).constData();
        }
        if (c.extension == "txt") {
            // The ü takes two bytes in UTF-8, so a file written in a one-byte encoding would fail
            // here.
            EXPECT_EQ(QString::fromUtf8(bytes), "Just words, ü and all.");
        }
        if (c.extension == "tiff") {
            QImageReader reader(sheets.savePath);
            EXPECT_EQ(reader.format(), "tiff");
            // The exported picture keeps its full pixel size, whatever size the window shows it
            // at.
            EXPECT_EQ(reader.size(), QSize(320, 200));
        }
    }
    // Cancelled panels write nothing; no view: a beep and no panel.
    sheets.savePath.clear();
    auto empty = std::make_unique<ContentWindow>();
    // The list still holds the panels of the loop above, so the count is compared and not expected
    // to be zero.
    const qsizetype panels = sheets.panels.size();
    const int beeps = empty->beepCount();
    empty->exportContent();
    EXPECT_EQ(sheets.panels.size(), panels);
    EXPECT_EQ(empty->beepCount(), beeps + 1);
}

TEST_F(ContentWindowTest, DrawerTablesAnswerForTheirSelection)
{
    KRecord* a = create(PlainTextType, "Alpha", "a");
    KRecord* b = create(PlainTextType, "Beta", "b");
    KRecord* group = create(GroupType, "Folder");
    auto window = windowFor(a);
    QStringListModel model({"Alpha", "Beta", "Folder"});
    // Declared after the window that is its parent, so it is destroyed first and takes itself off
    // the window's children. In the opposite order the window would delete an object on the stack.
    QListView table(window.get());
    table.setModel(&model);
    table.setSelectionMode(QAbstractItemView::MultiSelection);
    // The positions match the model's rows: 0 is Alpha, 1 is Beta and 2 is the group.
    const QList<KRecord*> rows{a, b, group};
    // The list is captured by copy, so the lookup does not depend on the local one. For a row
    // outside the list, value gives a null pointer instead of failing.
    window->setDrawerTable(ContentWindow::Drawer::SeeAlso, &table, [rows](int row) { return rows.value(row); });

    EXPECT_FALSE(window->hasSelectedRecordsForView(&table, true));
    // Selected from the bottom up, on purpose: the answer below must come in row order, Beta
    // before the group, and not in the order of selection.
    table.selectionModel()->select(model.index(2), QItemSelectionModel::Select);
    table.selectionModel()->select(model.index(1), QItemSelectionModel::Select);
    EXPECT_TRUE(window->isSelectionView(&table));
    EXPECT_EQ(window->selectedRecordsForView(&table), (QList<KRecord*>{b, group}));
    // With true the group counts and the answer is 2. With false it is left out and only Beta
    // remains.
    EXPECT_EQ(window->numberOfSelectedRecordsForView(&table, true), 2);
    EXPECT_EQ(window->numberOfSelectedRecordsForView(&table, false), 1);
    // Any other view answers nothing.
    QListView other;
    EXPECT_FALSE(window->isSelectionView(&other));
    EXPECT_TRUE(window->selectedRecordsForView(&other).isEmpty());
    EXPECT_EQ(window->windowKind(), KBaseWindow::Kind::Document);
    // The key must be the same with and without a database, so it cannot depend on the argument.
    EXPECT_EQ(window->keyForWindowWithKBase(kbase), window->keyForWindowWithKBase(nullptr));
}

TEST_F(ContentWindowTest, OptionTabMovesTheFocusAndReturnClicksTheFocusedButton)
{
    KRecord* note = create(PlainTextType, "Tagged", "text");
    auto window = windowFor(note);
    window->show();
    window->activateWindow();
    // Keyboard focus exists only in an active window. Without this wait focusWidget could be null
    // and the checks below would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QWidget* responder = window->currentZaroTab()->responderView();
    ASSERT_NE(responder, nullptr);
    // The focus starts outside the content view, so that its move there can be seen.
    window->tagsField()->setFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::AltModifier);
    // True means that the window has used the event up. False, as for the plain Tab below, leaves
    // it to the view with the focus.
    EXPECT_TRUE(window->checkKeyEvent(&tab));
    EXPECT_TRUE(ZaroWindow::responderIsView(QApplication::focusWidget(), responder));
    // A plain Tab is the view's own.
    QKeyEvent plainTab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    EXPECT_FALSE(window->checkKeyEvent(&plainTab));

    // As a child on the stack, the button must be declared after the window, so that it goes
    // first.
    QPushButton button("Go", window.get());
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    button.show();
    button.setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(window->checkKeyEvent(&enter));
    EXPECT_EQ(clicks, 1);
    QKeyEvent commandEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    // The result is left unchecked. What matters is that Return with the modifier does not click
    // the button, so the count stays at 1.
    window->checkKeyEvent(&commandEnter);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ContentWindowTest, ZoomCommandsFollowTheView)
{
    KRecord* text = create(PlainTextType, "Plain", "text");
    KRecord* pdf = create(PDFType, "Survey", QString(), QByteArray(), writePdf("survey.pdf", 2));
    auto window = windowFor(text);
    EXPECT_TRUE(window->canZoomIn());
    // A text view zooms by its scale in percent, so the test asks for a larger value and not for a
    // certain step.
    const double before = window->currentZaroTab()->textView()->scalePercent();
    window->myZoomIn();
    EXPECT_GT(window->currentZaroTab()->textView()->scalePercent(), before);
    // A PDF zooms by its view's own steps.
    window->setRecord(pdf, false, true, false);
    EXPECT_TRUE(window->canZoomIn());
    platform::ActionItem in("Zoom In", "myZoomIn:");
    EXPECT_TRUE(window->validateItem(&in));
    // Read after the record was changed, since the window has a PDF view to ask only while it
    // shows a PDF.
    const double factor = window->pdfView()->zoomFactor();
    window->myZoomIn();
    EXPECT_GT(window->pdfView()->zoomFactor(), factor);
    // Without a view nothing zooms.
    window->removeViews();
    EXPECT_FALSE(window->canZoomIn());
    // The same item was enabled for the PDF, so it is the missing view that disables it. Export
    // stays enabled without a view, and the command itself then answers with a beep.
    EXPECT_FALSE(window->validateItem(&in));
    platform::ActionItem exportItem("Export", "export:");
    EXPECT_TRUE(window->validateItem(&exportItem));
}

} // namespace

#include "tests/support/TestImages.h"

namespace {

QImage grabWindow(QWidget& window)
{
    // Handling events can post new ones for layout and painting, so one round may leave the window
    // half arranged. Several rounds let it settle before it is grabbed.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return window.grab().toImage();
}

TEST_F(ContentWindowTest, ScreenshotsOfTextAndRichTextWithLinks)
{
    // Ends with "See also: ", so that the link dropped at the end reads as part of the text.
    const QByteArray rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red40\\green90\\blue160;}\\f0\\fs32 "
        "{\\b Heron colony} \\par\\fs24 Counted on the north shore at dawn: {\\cf1 14 nests}, "
        "three with young. The reed bed is flooded after the storm.\\par See also: \\par}";
    // The record to be dropped. Its title does not occur in the rich text, so finding it there
    // later proves that the link was inserted.
    KRecord* egret = create(PlainTextType, "Egret roost", "Forty birds at dusk.");
    KRecord* note = create(RTFType, "Heron colony", QString(), rtf);
    KRecord* plain = create(PlainTextType, "Field list",
                            "Grey heron 14\nLittle egret 3\nBittern (heard) 1\n\nWeather: wind NW 4, rain "
                            "showers.\nSee https://birds.example/survey for the map.");
    auto window = std::make_unique<ContentWindow>();
    window->resize(720, 480);
    window->show();
    window->setRecord(note, QString(), Range{0, 0}, {}, 0);
    auto* view = qobject_cast<ZaroTextView*>(window->currentZaroTab()->textView());
    ASSERT_NE(view, nullptr);
    // A dropped record becomes a link at the end.
    platform::Pasteboard pasteboard;
    // The type is declared before its data is set. The data holds only the record's UUID, so the
    // title in the link has to be looked up.
    pasteboard.declareTypes({"Zaro2RecordPboardType"});
    pasteboard.setPropertyList(QVariantList{egret->UUID()}, "Zaro2RecordPboardType");
    std::unique_ptr<QMimeData> mime(pasteboard.createMimeData());
    // The drop point is found from the last character: its rectangle is taken, and the point lies
    // two pixels to the right at half its height. The text must not be empty, or the range would
    // start at -1.
    const QRect last = view->rectForRange(makeRange(view->toPlainText().size() - 1, 1));
    view->performLinkOperation(mime.get(), QPoint(last.right() + 2, last.center().y()));
    window->contentNavigationBar()->updateInfoForTab(window->currentZaroTab());
    zarotest::keepScreenshot("content-window-rich-text", grabWindow(*window));
    EXPECT_TRUE(view->toPlainText().contains("Egret roost"));

    window->setRecord(plain, false, true, false);
    // These 13 characters are "Grey heron 14", the first line without its line break. That gives
    // the one line and three words expected below.
    window->currentZaroTab()->textView()->setSelectedRange(makeRange(0, 13));
    window->contentNavigationBar()->updateLink("file:///home/me/Field%20list.txt", QString(), false, QIcon(), 1.0);
    zarotest::keepScreenshot("content-window-plain-text", grabWindow(*window));
    EXPECT_EQ(window->contentNavigationBar()->cell().info(), "1 lines, 3 words, 13 characters");

    // A PDF in a window of its own: page segments and the sidebar switch.
    KRecord* pdf = create(PDFType, "Survey report", QString(), QByteArray(), writePdf("survey.pdf", 4));
    auto pdfWindow = std::make_unique<ContentWindow>();
    pdfWindow->show();
    pdfWindow->setRecord(pdf, QString(), Range{0, 0}, {}, 0);
    // One page down from the first of four pages, so the label must read "2/4".
    pdfWindow->contentNavigationBar()->sendAction(NavigationBar::PageDownTag);
    zarotest::keepScreenshot("content-window-pdf", grabWindow(*pdfWindow));
    EXPECT_EQ(pdfWindow->contentNavigationBar()->labelForTag(NavigationBar::PageNumberTag), "2/4");
}

} // namespace
