// The document windows under a menu bar of the program's items: each item
// chosen, or its key pressed, as a user would, with the window in front;
// the effect is looked at in the window and in the record.
#include "tests/support/TestImages.h"
#include "tests/windows/CommandsTestSupport.h"
#include "tests/windows/SingleRecordTestSupport.h"

#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/TableDataSource.h"
#include "Zaro/windows/NavigationBar.h"
#include "Zaro/windows/PdfThumbnailViewer.h"
#include "Zaro/windows/WebDelegate.h"
#include "Zaro/windows/TextViewZaro.h"
#include "frameworks/kernel/DatabaseNets.h"
#include "platform/AttributedString.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/NSDrawerExtended.h"

#include <QtGui/QTextBlock>
#include <QtPdfWidgets/QPdfView>
#include <QtTest/QTest>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

using namespace wintest;
using platform::ActionItem;

namespace {

// Drives document windows through a menu bar modelled on the program's own. menuItems() is the
// table of items, addMenuBar() turns it into ActionItems and attaches them to the shared
// ActionRouter, and frontWindow() gives a ContentWindow that shows a record and has the focus. A
// test then acts through choose() or press() and reads the result from the window, the item's mark
// or the stored record. Two further fixtures build on the first one: one adds a group and similar
// records for the see-also drawer, the other asks the router whether the items of the views' own
// menus have a handler.
const QByteArray kRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs28 Grey heron colony, "
                        "north shore.\\par Nests counted: 14.\\par}";

// The items of the menus as the program's menu bar holds them.
struct WindowMenuItem {
    const char* menu;
    const char* title;
    // The action's name with its trailing colon, as the router and item() compare it. Several
    // items may share one, so the selector alone does not identify an item.
    const char* selector;
    // Tells apart items with the same selector: addFontTrait: is Bold with 2 and Italic with 1,
    // and setZoom: has 1, 5 and 6. It is 0 where the selector is used once.
    int tag;
    // The shortcut the item starts with, empty for none. A window may change it later: Close Tab
    // has none here, but holds Ctrl+W while the window has tabs.
    QKeySequence keys;
};

const QList<WindowMenuItem>& menuItems()
{
    // Built at the first call and then shared by the menu bars of all tests. A selector and tag
    // pair must stay unique, since item() returns the first match.
    static const QList<WindowMenuItem> items{
        {"File", "Close Window", "performCloseWindow:", 0, QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"File", "Close Tab", "performCloseTab:", 0, QKeySequence()},
        {"File", "Save", "save:", 0, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"File", "Revert to Saved", "revert:", 0, QKeySequence()},
        {"File", "Print...", "myPrint:", 0, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"Format", "Bold", "addFontTrait:", 2, QKeySequence(Qt::CTRL | Qt::Key_B)},
        {"Format", "Italic", "addFontTrait:", 1, QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"Format", "Underline", "underline:", 0, QKeySequence(Qt::CTRL | Qt::Key_U)},
        {"Format", "Bigger", "modifyFont:", 3, QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        {"Format", "Smaller", "modifyFont:", 4, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {"Format", "Show Fonts", "orderFrontFontPanel:", 0, QKeySequence(Qt::CTRL | Qt::Key_T)},
        {"Format", "Show Colors", "orderFrontColorPanel:", 0,
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
        {"Format", "Superscript", "superscript:", 0, QKeySequence()},
        {"Format", "Subscript", "subscript:", 0, QKeySequence()},
        {"Format", "Align Left", "alignLeft:", 0, QKeySequence()},
        {"Format", "Center", "alignCenter:", 0, QKeySequence()},
        {"Format", "Justify", "alignJustified:", 0, QKeySequence()},
        {"Format", "Align Right", "alignRight:", 0, QKeySequence()},
        {"Format", "Show Ruler", "toggleContentRuler:", 0, QKeySequence()},
        {"Format", "Make Rich Text", "makeRichText:", 0, QKeySequence()},
        {"Format", "Make Plain Text", "makePlainText:", 0, QKeySequence()},
        {"Format", "Show Invisibles", "toggleInvisibles:", 0, QKeySequence()},
        {"View", "Full Screen", "fullScreen:", 0, QKeySequence(Qt::Key_F11)},
        {"View", "Actual Size", "setZoom:", 1, QKeySequence()},
        {"View", "Zoom To Fit", "setZoom:", 5, QKeySequence()},
        {"View", "Zoom To Width", "setZoom:", 6, QKeySequence()},
        {"View", "Zoom In", "myZoomIn:", 0, QKeySequence()},
        {"View", "Zoom Out", "myZoomOut:", 0, QKeySequence()},
        {"View", "First", "first:", 0, QKeySequence()},
        {"View", "Previous", "back:", 0, QKeySequence()},
        {"View", "Next", "forward:", 0, QKeySequence()},
        {"View", "Last", "last:", 0, QKeySequence()},
        {"View", "Back", "goBackAction:", 0, QKeySequence()},
        {"View", "Forward", "goForwardAction:", 0, QKeySequence()},
        {"View", "Single Page", "setSinglePages:", 0, QKeySequence()},
        {"View", "Two Pages", "setFacingPages:", 0, QKeySequence()},
        {"View", "Continuous", "toggleContinuousPage:", 0, QKeySequence()},
        {"View", "Book Mode", "bookMode:", 0, QKeySequence()},
        {"View", "Page Breaks", "togglePageBreaks:", 0, QKeySequence()},
        {"View", "Preview Page", "toggleView:", 0, QKeySequence()},
        {"View", "See Also", "see:", 0, QKeySequence()},
        {"View", "Next Tab", "nextTab:", 0, QKeySequence()},
    };
    return items;
}

// Gives each test a registered kbase, windows with the full menu bar, and scripted answers to the
// alerts a window puts up.
class WindowMenusTest : public WindowsTest {
protected:
    void SetUp() override
    {
        // The base class sets up first and kbase is registered after it. TearDown goes the other
        // way round, so kbase is taken off the list of KBase2 before the base class tears down.
        WindowsTest::SetUp();
        KBase2::addKBase(kbase);
    }
    void TearDown() override
    {
        KBase2::removeKBase(kbase);
        WindowsTest::TearDown();
    }

    // Takes a QMainWindow, so a BrowserWindow can have the same menus as a ContentWindow. The
    // window owns the bar through its parent, and the menus own their items.
    static void addMenuBar(QMainWindow& window)
    {
        auto* bar = new QMenuBar(&window);
        QHash<QString, QMenu*> menus;
        for (const WindowMenuItem& entry : menuItems()) {
            const QString name = QString::fromLatin1(entry.menu);
            // A menu is made when its name first occurs, so the bar shows File, Format, View in
            // the order of the table, and later entries of the same name join the menu already
            // there.
            if (!menus.contains(name)) menus.insert(name, bar->addMenu(name));
            auto* item =
                new ActionItem(QString::fromLatin1(entry.title), QString::fromLatin1(entry.selector),
                               menus.value(name), entry.tag);
            item->setShortcut(entry.keys);
            menus.value(name)->addAction(item);
        }
        window.setMenuBar(bar);
        // The router gets the bar once its items are in place. From then on choose() and enabled()
        // can have them validated, and a triggered item is sent through it.
        platform::ActionRouter::shared().attachMenuBar(bar);
    }
    // The window of the record, with the menu bar, in front.
    std::unique_ptr<ContentWindow> frontWindow(KRecord* record)
    {
        // The caller owns the window. A test that lets the window delete itself on closing must
        // release() it from this pointer first, or it would be deleted twice.
        auto window = std::make_unique<ContentWindow>();
        addMenuBar(*window);
        window->setRecord(record, QString(), Range{0, 0}, {}, 0);
        window->resize(720, 520);
        window->show();
        window->activateWindow();
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns nothing.
        // A window that never became active is reported and still returned.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The first record takes the focus a moment after it shows.
        QTest::qWait(ContentWindow::kResponderDelayMilliseconds * 3);
        return window;
    }
    static ActionItem* item(QMainWindow& window, const QString& selector, int tag = 0)
    {
        // Searches the whole bar, so a test need not know which menu holds the item. Both selector
        // and tag must match: asking for addFontTrait: without a tag looks for tag 0 and finds
        // nothing.
        for (ActionItem* each : window.menuBar()->findChildren<ActionItem*>())
            if (each->selector() == selector && each->tag() == tag) return each;
        // Marks the test as failed but lets it run on with a null pointer. choose() and enabled()
        // turn that into false; a test that reads state() or shortcut() directly relies on the
        // item being in menuItems().
        ADD_FAILURE() << "no item " << selector.toStdString();
        return nullptr;
    }
    // As choosing it from its menu: validated, then sent; NO when disabled.
    static bool choose(QMainWindow& window, const QString& selector, int tag = 0)
    {
        ActionItem* found = item(window, selector, tag);
        // Validation comes before the trigger, as it does when a menu opens, so a disabled item is
        // never sent. True means the item was sent, not that the action had an effect; the tests
        // look at that themselves.
        if (!found || !platform::ActionRouter::shared().validateItem(found)) return false;
        found->trigger();
        return true;
    }
    static bool enabled(QMainWindow& window, const QString& selector, int tag = 0)
    {
        // More than a query: validating also refreshes the item's check mark. That is why the
        // tests call this just before they read state().
        ActionItem* found = item(window, selector, tag);
        return found && platform::ActionRouter::shared().validateItem(found);
    }
    static void press(QWidget* window, const QKeySequence& keys)
    {
        // A dialog that just closed may still hold the activation.
        if (!window->isActiveWindow()) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        }
        // Takes the first chord of the sequence, which is enough for the single-chord keys used
        // here. An empty sequence has no chord to press.
        const QKeyCombination key = keys[0];
        QWidget* focus = QApplication::focusWidget();
        // The key goes to the widget with the focus, as real typing would, but only if that widget
        // is in this window. Otherwise, for instance when a dialog has the focus, the window
        // itself gets it.
        QTest::keyClick(focus && focus->window() == window ? focus : window, key.key(),
                        key.keyboardModifiers());
    }
    // Selects the characters of the text view.
    static void select(TextView* view, int from, int length)
    {
        QTextCursor cursor = view->textCursor();
        // The first call sets the anchor and the second moves only the position. With from 0 and
        // length 4 the anchor stays at 0 and the position goes to 4, which selects characters 0 to
        // 3.
        cursor.setPosition(from);
        cursor.setPosition(from + length, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    }
    static QTextCharFormat formatAt(const QTextDocument& document, int position)
    {
        // QTextCursor takes only a non-const document. The cast is harmless as long as this
        // function does nothing but read the format.
        QTextCursor cursor(const_cast<QTextDocument*>(&document));
        // charFormat() describes the character before the cursor, so the cursor goes one further.
        // For position 0 it stands at 1 and reads the first character.
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }

    // Stands in for the user at the alerts. Answers put in beforehand are used as alerts come up;
    // without them an alert waits in alerts until answer() is called.
    ScriptedSheets sheets;
};

// --- The Format menu on a rich note -----------------------------------------------------------

TEST_F(WindowMenusTest, FormatCommandsStyleTheSelectionOfTheRichNote)
{
    // The record has only RTF data and no plain text argument. Its text begins "Grey heron
    // colony", so 0 to 3 is "Grey", and position 6, the "e" of "heron", serves below as the text
    // outside the selection.
    KRecord* note = create(RTFType, "Colony", QString(), kRtf);
    auto window = frontWindow(note);
    TextView* text = window->textView();
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), text) << "the note has the keyboard focus";
    // The selection is made once and has to survive all the commands below, including the dialogs
    // and the save, because none of them selects again.
    select(text, 0, 4); // "Grey"

    // The keys, as a user presses them.
    press(window.get(), QKeySequence(Qt::CTRL | Qt::Key_B));
    press(window.get(), QKeySequence(Qt::CTRL | Qt::Key_I));
    press(window.get(), QKeySequence(Qt::CTRL | Qt::Key_U));
    QTextCharFormat styled = formatAt(*text->document(), 0);
    EXPECT_EQ(styled.fontWeight(), QFont::Bold);
    EXPECT_TRUE(styled.fontItalic());
    EXPECT_TRUE(styled.fontUnderline());
    EXPECT_EQ(formatAt(*text->document(), 6).fontWeight(), QFont::Normal) << "only the selection";
    // The items carry check marks for the selection.
    EXPECT_TRUE(enabled(*window, "addFontTrait:", 2));
    // State 1 is a check mark and 0 is none. The mark is the one the validation in the line above
    // has just set.
    EXPECT_EQ(item(*window, "addFontTrait:", 2)->state(), 1);
    EXPECT_TRUE(enabled(*window, "underline:"));
    EXPECT_EQ(item(*window, "underline:")->state(), 1);
    // Pressed again, a key takes its style away.
    press(window.get(), QKeySequence(Qt::CTRL | Qt::Key_U));
    EXPECT_FALSE(formatAt(*text->document(), 0).fontUnderline());

    // Saved by its key, at once: the styles are the record's.
    ASSERT_TRUE(window->isModified());
    // The save also clears the modified flag, which the second half of the test needs: the flag
    // checked near the end can then only come from the menu commands that follow.
    press(window.get(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_FALSE(window->isModified());
    {
        // Read back from the record into a document of its own, so the checks see what was stored
        // and not what the view still holds. The block keeps the name free for the second read at
        // the end.
        const std::unique_ptr<QTextDocument> stored = note->richText();
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(formatAt(*stored, 0).fontWeight(), QFont::Bold);
        EXPECT_TRUE(formatAt(*stored, 0).fontItalic());
        EXPECT_FALSE(formatAt(*stored, 0).fontUnderline());
        EXPECT_EQ(formatAt(*stored, 6).fontWeight(), QFont::Normal);
    }

    // The menu's items.
    const double size = formatAt(*text->document(), 0).fontPointSize();
    ASSERT_TRUE(choose(*window, "modifyFont:", 3));
    EXPECT_EQ(formatAt(*text->document(), 0).fontPointSize(), size + 1);
    ASSERT_TRUE(choose(*window, "alignCenter:"));
    // alignment() may also carry vertical bits. The mask leaves the horizontal part, so the
    // comparison is with AlignHCenter alone.
    EXPECT_EQ(text->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    // Choosing validates before it sends, so the mark still shows the alignment from before the
    // command. The next call to enabled() brings it up to date.
    EXPECT_EQ(item(*window, "alignCenter:")->state(), 0) << "marks follow at the next validation";
    EXPECT_TRUE(enabled(*window, "alignCenter:"));
    EXPECT_EQ(item(*window, "alignCenter:")->state(), 1);
    EXPECT_TRUE(enabled(*window, "alignLeft:"));
    EXPECT_EQ(item(*window, "alignLeft:")->state(), 0);
    // Raised, then lowered, then back on the line.
    ASSERT_TRUE(choose(*window, "superscript:"));
    EXPECT_EQ(formatAt(*text->document(), 0).verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_TRUE(enabled(*window, "superscript:"));
    EXPECT_EQ(item(*window, "superscript:")->state(), 1);
    ASSERT_TRUE(choose(*window, "subscript:"));
    EXPECT_EQ(formatAt(*text->document(), 0).verticalAlignment(), QTextCharFormat::AlignSubScript);
    // Choosing the position the text already has takes it back to the line: subscript on subscript
    // gives normal, while subscript on superscript above replaced one with the other.
    ASSERT_TRUE(choose(*window, "subscript:"));
    EXPECT_EQ(formatAt(*text->document(), 0).verticalAlignment(), QTextCharFormat::AlignNormal);

    // The font and colour dialogs apply to the selection.
    ASSERT_TRUE(choose(*window, "orderFrontFontPanel:"));
    // The dialog is a child of the window and is found by its object name, so a change of that
    // name has to be made here too. The same holds for the colour dialog.
    auto* fonts = window->findChild<QFontDialog*>(QStringLiteral("fontPanel"));
    ASSERT_NE(fonts, nullptr);
    QFont chosen(QStringLiteral("DejaVu Serif"), 20);
    fonts->setCurrentFont(chosen);
    // Setting the current font only changes the dialog. Accepting it stands for the user's OK, and
    // the selection is checked after that.
    fonts->accept();
    EXPECT_EQ(formatAt(*text->document(), 0).fontPointSize(), 20);
    // QFontInfo gives the family really used, which may be a substitute where DejaVu Serif is not
    // installed. value(0) yields an empty string if no family was set, so the check fails without
    // a crash.
    EXPECT_EQ(formatAt(*text->document(), 0).fontFamilies().toStringList().value(0),
              QFontInfo(chosen).family());
    ASSERT_TRUE(choose(*window, "orderFrontColorPanel:"));
    auto* colours = window->findChild<QColorDialog*>(QStringLiteral("colorPanel"));
    ASSERT_NE(colours, nullptr);
    colours->setCurrentColor(QColor(180, 40, 30));
    colours->accept();
    EXPECT_EQ(formatAt(*text->document(), 0).foreground().color(), QColor(180, 40, 30));

    // The ruler from the menu, with its check mark.
    const bool ruler = text->isRulerVisible();
    ASSERT_TRUE(choose(*window, "toggleContentRuler:"));
    EXPECT_NE(text->isRulerVisible(), ruler);
    EXPECT_TRUE(enabled(*window, "toggleContentRuler:"));
    EXPECT_EQ(item(*window, "toggleContentRuler:")->state(), text->isRulerVisible() ? 1 : 0);
    QApplication::processEvents();
    zarotest::keepScreenshot(QStringLiteral("rich-note-after-format-commands"),
                             window->grab().toImage());

    // The window was clean after the first save, so size, alignment, baseline, font, colour and
    // ruler commands are what made it modified again.
    ASSERT_TRUE(window->isModified());
    press(window.get(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_FALSE(window->isModified());
    const std::unique_ptr<QTextDocument> stored = note->richText();
    ASSERT_NE(stored, nullptr);
    // As shown: the chosen font (whose weight the dialog decides), size and colour.
    const QTextCharFormat shown = formatAt(*text->document(), 0);
    // Both formats are taken after the save. Weight and slant are compared with the view, since
    // the font dialog may have replaced the bold and italic set earlier; size and colour have
    // known values.
    const QTextCharFormat kept = formatAt(*stored, 0);
    EXPECT_EQ(kept.fontWeight(), shown.fontWeight());
    EXPECT_EQ(kept.fontItalic(), shown.fontItalic());
    EXPECT_EQ(kept.fontPointSize(), 20);
    EXPECT_EQ(kept.foreground().color(), QColor(180, 40, 30));
    // The text outside the selection must keep its own size. Had the dialog's 20 points gone to
    // the whole note, the view would show them here too, but the earlier check at position 6
    // covers only the weight.
    EXPECT_EQ(formatAt(*stored, 6).fontPointSize(), formatAt(*text->document(), 6).fontPointSize());
}

TEST_F(WindowMenusTest, PlainNotesTakeNoStyles)
{
    KRecord* note = create(PlainTextType, "Plain", "Grey heron colony.");
    auto window = frontWindow(note);
    TextView* text = window->textView();
    ASSERT_NE(text, nullptr);
    // With text selected, a disabled item can only be due to the kind of note and not to an empty
    // selection.
    select(text, 0, 4);
    // Styles would be lost on saving a plain text: the items are off.
    for (const auto& [selector, tag] : QList<std::pair<QString, int>>{{"addFontTrait:", 2},
                                                                      {"underline:", 0},
                                                                      {"modifyFont:", 3},
                                                                      {"orderFrontFontPanel:", 0},
                                                                      {"orderFrontColorPanel:", 0},
                                                                      {"alignCenter:", 0},
                                                                      {"toggleContentRuler:", 0}})
        EXPECT_FALSE(enabled(*window, selector, tag)) << selector.toStdString();
    // The key must be as dead as its item: no bold text and no modified flag, which would
    // otherwise ask for a save of nothing.
    press(window.get(), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(formatAt(*text->document(), 0).fontWeight(), QFont::Normal);
    EXPECT_FALSE(window->isModified());
    // The way out of a plain note stays open: it can still be made rich.
    EXPECT_TRUE(enabled(*window, "makeRichText:"));
}

// --- Closing ----------------------------------------------------------------------------------------

TEST_F(WindowMenusTest, TheCloseKeyClosesTheTabThenTheWindow)
{
    KRecord* heron = create(PlainTextType, "Heron", "Grey heron.");
    KRecord* egret = create(PlainTextType, "Egret", "Little egret.");
    // The window deletes itself on closing here, so the unique_ptr gives it up, and the QPointer
    // turns null once it is gone.
    QPointer<ContentWindow> window(frontWindow(heron).release());
    window->setAttribute(Qt::WA_DeleteOnClose);
    const QKeySequence closeKey(Qt::CTRL | Qt::Key_W);
    EXPECT_EQ(item(*window, "performCloseWindow:")->shortcut(), closeKey);
    // With one tab there is no tab to close apart from the window, so Close Tab is off and Ctrl+W
    // belongs to Close Window.
    EXPECT_FALSE(enabled(*window, "performCloseTab:"));

    // With a second tab the key closes the current tab; the window takes
    // the shift key as well.
    ZaroTab* second = window->setUpNewZaroTabForRecord(egret);
    // Making a tab does not by itself settle which one is current. Selecting it makes egret's tab
    // the one that the key closes, and heron's the one that remains.
    window->selectTab(second);
    ASSERT_TRUE(window->hasTabs());
    // The shortcut moves between the two items as tabs come and go: Close Tab takes Ctrl+W and
    // Close Window gets Ctrl+Shift+W. No two items may hold the same key at once, or Qt would
    // treat it as ambiguous.
    EXPECT_EQ(item(*window, "performCloseTab:")->shortcut(), closeKey);
    EXPECT_EQ(item(*window, "performCloseWindow:")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    press(window, closeKey);
    // Fatal, because the lines after it use the window: had the key closed the whole window, they
    // would go through a null pointer.
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(window->hasTabs());
    EXPECT_EQ(window->tabRecord(), heron);
    EXPECT_TRUE(window->isVisible());

    // One tab again: the key closes the window, and the window goes.
    EXPECT_EQ(item(*window, "performCloseWindow:")->shortcut(), closeKey);
    press(window, closeKey);
    // A window with WA_DeleteOnClose is deleted through a deferred delete, which waits for an
    // event loop. The test runs none here, so it has those events delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(WindowMenusTest, ClosingATabWithEditsAsksFirst)
{
    KRecord* heron = create(PlainTextType, "Heron", "Grey heron.");
    KRecord* egret = create(PlainTextType, "Egret", "Little egret.");
    auto window = frontWindow(heron);
    ZaroTab* second = window->setUpNewZaroTabForRecord(egret);
    window->selectTab(second);
    // textCursor() returns a copy, but inserting through it still edits the document. The cursor
    // of the fresh view is at the start, which gives "Two Little egret.".
    window->textView()->textCursor().insertText("Two ");
    ASSERT_TRUE(window->isModified());

    // Cancel keeps the tab and its edits.
    ASSERT_TRUE(choose(*window, "performCloseTab:"));
    // No answer was scripted, so the alert is still open at this point and can be counted before
    // it is answered.
    ASSERT_EQ(sheets.alerts.size(), 1);
    sheets.answer(platform::AlertOtherReturn);
    EXPECT_TRUE(window->hasTabs());
    EXPECT_TRUE(window->isModified());

    // Save writes the edits, then the tab closes; the window stays.
    sheets.answers = {platform::AlertDefaultReturn};
    ASSERT_TRUE(choose(*window, "performCloseTab:"));
    EXPECT_FALSE(window->hasTabs());
    EXPECT_EQ(window->tabRecord(), heron);
    // Read from the record and not from the view, which went with its tab. This shows that the
    // edits were written before the tab closed.
    EXPECT_EQ(egret->plainText(), "Two Little egret.");
    EXPECT_TRUE(window->isVisible());
}

// --- Full screen --------------------------------------------------------------------------------------

TEST_F(WindowMenusTest, FullScreenIsEnteredAndLeftByTheMenuItsKeyAndEscape)
{
    KRecord* note = create(PlainTextType, "Heron", "Grey heron colony.");
    KRecord* page = create(PDFType, "Survey", QString(), QByteArray(), writePdf("fs.pdf", 2));
    const QKeySequence fullKey(Qt::Key_F11);
    // One way out of full screen for one kind of record. F11 is used to enter in each case, so
    // leave is the only key that varies.
    struct Case {
        const char* name;
        KRecord* record;
        QKeySequence leave;
    } cases[] = {
        {"a note left by the key", note, fullKey},
        {"a note left by escape", note, QKeySequence(Qt::Key_Escape)},
        {"a PDF left by escape", page, QKeySequence(Qt::Key_Escape)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = frontWindow(c.record);
        // A fixed frame in place of the real screen's makes the test independent of the display it
        // runs on. It must be set before full screen is entered.
        window->setFullScreenFrameForTesting(QRect(0, 0, 1024, 768));
        // Taken before entering, to check that leaving brings back the window's exact place and
        // size, not just its bars.
        const QRect frame = window->geometry();
        press(window.get(), fullKey);
        ASSERT_TRUE(window->isFullScreenView());
        // The screen is the tab view's: no menu bar, no navigation bar.
        EXPECT_FALSE(window->menuBar()->isVisible());
        EXPECT_FALSE(window->contentNavigationBar()->isVisible());
        EXPECT_EQ(window->centralWidget(), window->zaroTabView());
        // Whatever view has the focus, the keys still leave it.
        QTest::qWait(30);
        press(window.get(), c.leave);
        EXPECT_FALSE(window->isFullScreenView());
        EXPECT_TRUE(window->menuBar()->isVisible());
        EXPECT_TRUE(window->contentNavigationBar()->isVisible());
        EXPECT_EQ(window->geometry(), frame);
    }
    // The menu's item enters and leaves it as well.
    auto window = frontWindow(note);
    window->setFullScreenFrameForTesting(QRect(0, 0, 1024, 768));
    ASSERT_TRUE(choose(*window, "fullScreen:"));
    EXPECT_TRUE(window->isFullScreenView());
    ASSERT_TRUE(choose(*window, "fullScreen:"));
    EXPECT_FALSE(window->isFullScreenView());
}

TEST_F(WindowMenusTest, EveryDocumentWindowGoesFullScreenByItsKey)
{
    KRecord* note = create(PlainTextType, "Heron", "Grey heron colony.");
    // Built by hand because frontWindow() makes only ContentWindows. It lives on the stack, so it
    // must not be set to delete itself on closing.
    BrowserWindow window;
    addMenuBar(window);
    window.setUpCurrentZaroTabForRecord(note, {});
    window.resize(640, 480);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setFullScreenFrameForTesting(QRect(0, 0, 1024, 768));
    press(&window, QKeySequence(Qt::Key_F11));
    ASSERT_TRUE(window.isFullScreenView());
    press(&window, QKeySequence(Qt::Key_F11));
    EXPECT_FALSE(window.isFullScreenView());
    // Outside full screen Escape is the views' own.
    press(&window, QKeySequence(Qt::Key_Escape));
    EXPECT_FALSE(window.isFullScreenView());
}

TEST_F(WindowMenusTest, ASingleRecordWindowClosedInFullScreenGoesOnce)
{
    KRecord* note = create(PlainTextType, "Heron", "Grey heron colony.");
    for (bool byClosing : {true, false}) {
        SCOPED_TRACE(byClosing ? "closed" : "deleted");
        QPointer<ContentWindow> window(frontWindow(note).release());
        window->setAttribute(Qt::WA_DeleteOnClose);
        // In full screen the navigation bar is not on view and the tab view has taken the centre
        // of the window. The guard shows whether the bar is still deleted along with its window.
        QPointer<QWidget> bar(window->contentNavigationBar());
        window->setFullScreenFrameForTesting(QRect(0, 0, 1024, 768));
        ASSERT_TRUE(window->enterFullScreenView());
        // Two ways for the window to end: closing goes through the close event and a deferred
        // delete, deleting runs the destructor straight away while full screen is still on.
        if (byClosing) {
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            delete window.data();
        }
        EXPECT_TRUE(window.isNull());
        EXPECT_TRUE(bar.isNull());
    }
}

// --- The View and File items of a single-record window --------------------------------------

TEST_F(WindowMenusTest, TheViewItemsAnswerForWhatTheWindowShows)
{
    // Collects what the window sends to be printed, so the print case can count it.
    RecordingServices services;
    const QByteArray html = "<html><head><title>Colony</title></head><body><p>Herons nest here.</p></body></html>";
    KRecord* first = create(PlainTextType, "Avocet", "Avocets sweep the mud.");
    KRecord* note = create(PlainTextType, "Heron", "Grey heron colony.");
    // Siblings follow the order of creation. From note, back: leads to first and forward: to this
    // one, but last: goes on to page, which is created at the end. A record added between these
    // would change the sibling cases.
    KRecord* last = create(PlainTextType, "Stilt", "Stilts wade deep.");
    KRecord* rich = create(RTFType, "Colony", QString(), kRtf);
    KRecord* pdf = create(PDFType, "Survey", QString(), QByteArray(), writePdf("view.pdf", 3));
    KRecord* page = create(HTMLType, "Colony page", QString::fromUtf8(html), html);
    using Check = std::function<void(ContentWindow&)>;
    const auto scale = [](ContentWindow& w) { return w.textView()->scalePercent(); };
    // Shared by the before and after steps of the zoom cases. As the zoom carries over to the next
    // window, the starting scale is not fixed, and only larger or smaller can be checked.
    double shownScale = 0;
    // The mode is a set of bits, as the cases show: 2 is for two pages side by side and 1 for
    // continuous. Single pages turns 3 into 1, and switching continuous off turns 1 into 0.
    const auto mode = [](ContentWindow& w) { return ZaroWindow::pdfDisplayMode(w.pdfView()); };
    struct Case {
        const char* name;
        KRecord* record;
        const char* selector;
        int tag;
        // Brings the window into the state the command needs. It may be left empty, and the loop
        // then skips it.
        Check before;
        Check after;
    } cases[] = {
        // The zoom of each kind of record is kept from one window to the next.
        {"zoom in a note", note, "myZoomIn:", 0, [&](ContentWindow& w) { shownScale = scale(w); },
         [&](ContentWindow& w) { EXPECT_GT(scale(w), shownScale); }},
        {"zoom out a note", note, "myZoomOut:", 0, [&](ContentWindow& w) { shownScale = scale(w); },
         [&](ContentWindow& w) { EXPECT_LT(scale(w), shownScale); }},
        {"a note at actual size", note, "setZoom:", 1,
         [](ContentWindow& w) { w.textView()->setScalePercent(150); },
         [&](ContentWindow& w) { EXPECT_EQ(scale(w), 100); }},
        {"invisibles of a note", note, "toggleInvisibles:", 0, {},
         [](ContentWindow& w) { EXPECT_TRUE(w.showsInvisibles()); }},
        {"a note made rich", note, "makeRichText:", 0, {},
         [](ContentWindow& w) { EXPECT_TRUE(w.textView()->isRichText()); }},
        {"a rich note made plain", rich, "makePlainText:", 0, {},
         [](ContentWindow& w) { EXPECT_FALSE(w.textView()->isRichText()); }},
        {"the first sibling", note, "first:", 0, {},
         [&](ContentWindow& w) { EXPECT_EQ(w.tabRecord(), first); }},
        {"the last sibling", note, "last:", 0, {}, [&](ContentWindow& w) { EXPECT_EQ(w.tabRecord(), page); }},
        {"the previous sibling", note, "back:", 0, {},
         [&](ContentWindow& w) { EXPECT_EQ(w.tabRecord(), first); }},
        {"the next sibling", note, "forward:", 0, {}, [&](ContentWindow& w) { EXPECT_EQ(w.tabRecord(), last); }},
        {"a reverted note", note, "revert:", 0,
         [](ContentWindow& w) { w.textView()->textCursor().insertText("Lost "); },
         [](ContentWindow& w) {
             EXPECT_EQ(w.textView()->toPlainText(), "Grey heron colony.");
             EXPECT_FALSE(w.isModified());
         }},
        {"two pages side by side", pdf, "setFacingPages:", 0, {},
         [&](ContentWindow& w) { EXPECT_EQ(mode(w) & 2, 2); }},
        {"single pages", pdf, "setSinglePages:", 0,
         [](ContentWindow& w) { ZaroWindow::setPDFDisplayMode(w.pdfView(), 3); },
         [&](ContentWindow& w) { EXPECT_EQ(mode(w), 1); }},
        {"continuous pages off", pdf, "toggleContinuousPage:", 0,
         [](ContentWindow& w) { ZaroWindow::setPDFDisplayMode(w.pdfView(), 1); },
         [&](ContentWindow& w) { EXPECT_EQ(mode(w), 0); }},
        {"pages as a book", pdf, "bookMode:", 0, {},
         [](ContentWindow& w) { EXPECT_TRUE(ZaroWindow::pdfDisplaysAsBook(w.pdfView())); }},
        {"page breaks", pdf, "togglePageBreaks:", 0,
         [](ContentWindow& w) { w.pdfView()->setPageSpacing(6); },
         [](ContentWindow& w) { EXPECT_EQ(w.pdfView()->pageSpacing(), 0); }},
        {"a PDF fitted", pdf, "setZoom:", 5, {},
         [](ContentWindow& w) { EXPECT_EQ(w.pdfView()->zoomMode(), QPdfView::ZoomMode::FitInView); }},
        {"a PDF zoomed in", pdf, "myZoomIn:", 0,
         [](ContentWindow& w) { w.setImageZoom(1); },
         [](ContentWindow& w) { EXPECT_GT(w.pdfView()->zoomFactor(), 1.0); }},
        {"a page's source", page, "toggleView:", 0, {},
         [](ContentWindow& w) {
             EXPECT_EQ(w.webView(), nullptr);
             // A fatal assertion in a lambda leaves only that lambda. It keeps the next line from
             // using a null view, and the loop goes on with the next case.
             ASSERT_NE(w.textView(), nullptr);
             EXPECT_TRUE(w.textView()->toPlainText().contains("<title>Colony</title>"));
         }},
        {"a printed note", note, "myPrint:", 0, {},
         [&](ContentWindow&) { EXPECT_EQ(services.printed.size(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters and answers start afresh for each case, so one print is counted as one, and
        // an alert such as the one for making a note plain finds its answer.
        services.printed.clear();
        sheets.answers = {platform::AlertDefaultReturn};
        // Each case gets its own window, which is destroyed at the end of the round without being
        // closed or saved. The edits of one case therefore do not reach the record the next one
        // opens.
        auto window = frontWindow(c.record);
        if (c.before) c.before(*window);
        ASSERT_TRUE(choose(*window, c.selector, c.tag)) << "enabled";
        c.after(*window);
    }

    // What the window does not show leaves the items off.
    auto window = frontWindow(note);
    // The window shows an unedited plain note in one tab with no history, so there is nothing to
    // page, unmake, go back to, revert or save. Each selector in the list has tag 0, as enabled()
    // expects.
    for (const char* selector : {"setFacingPages:", "bookMode:", "toggleView:", "makePlainText:", "nextTab:",
                                 "goBackAction:", "revert:", "save:"})
        EXPECT_FALSE(enabled(*window, selector)) << selector;
    // A second tab: the next one.
    ZaroTab* second = window->setUpNewZaroTabForRecord(rich);
    ASSERT_TRUE(choose(*window, "nextTab:"));
    // The new tab was not selected by hand, so it is current only because of the nextTab: action.
    EXPECT_EQ(window->currentZaroTab(), second);
}

// --- What the window answers by its own calls ------------------------------------------------

TEST_F(WindowMenusTest, TheNavigationBarGoesBackAndForwardThroughTheTabsHistory)
{
    KRecord* heron = create(PlainTextType, "Heron", "Grey heron.");
    KRecord* egret = create(PlainTextType, "Egret", "Little egret.");
    auto window = frontWindow(heron);
    NavigationBar* bar = window->contentNavigationBar();
    ASSERT_NE(bar, nullptr);
    // The bar's regular update is called directly, so the test need not wait for a timer. Without
    // this call the segments would still show the state of the last update.
    window->updateHandler();
    EXPECT_FALSE(bar->isEnabledForTag(NavigationBar::BackTag));
    // Opens egret in the same tab, which puts heron behind it in the history. That is the one step
    // that Back and Forward move over below.
    ASSERT_TRUE(window->openContentInSameWindow(QVariant::fromValue(egret)));
    ASSERT_EQ(window->tabRecord(), egret);

    // The bar follows the tab's history four times a second.
    window->updateHandler();
    EXPECT_TRUE(bar->isEnabledForTag(NavigationBar::BackTag));
    EXPECT_FALSE(bar->isEnabledForTag(NavigationBar::ForwardTag));
    const auto click = [bar](int tag) {
        // Clicks where the segment for this tag is drawn, going from tag to segment to rectangle,
        // so the test does not depend on the order of the segments.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rectForSegment(bar->segmentForTag(tag)).center());
    };
    click(NavigationBar::BackTag);
    EXPECT_EQ(window->tabRecord(), heron);
    window->updateHandler();
    EXPECT_TRUE(bar->isEnabledForTag(NavigationBar::ForwardTag));
    click(NavigationBar::ForwardTag);
    EXPECT_EQ(window->tabRecord(), egret);
    // And the menu's items.
    ASSERT_TRUE(choose(*window, "goBackAction:"));
    EXPECT_EQ(window->tabRecord(), heron);
    // heron is where the history begins, so after going back there is nothing further back and the
    // item is off.
    EXPECT_FALSE(enabled(*window, "goBackAction:"));
    ASSERT_TRUE(choose(*window, "goForwardAction:"));
    EXPECT_EQ(window->tabRecord(), egret);
}

TEST_F(WindowMenusTest, ALinksSearchIsHighlightedInTheRecordItOpens)
{
    KRecord* target = create(PlainTextType, "Osprey", "The osprey dives for fish; an osprey nest.");
    KRecord* links = create(RTFType, "Links", QString(), kRtf);
    auto window = frontWindow(links);
    auto* view = qobject_cast<ZaroTextView*>(window->textView());
    ASSERT_NE(view, nullptr);
    // The link covers characters 0 to 3, "Grey", and carries the search word in the query of the
    // record's address. The click below lands on character 1, inside it.
    view->addLink(target->referenceURL().absoluteString() + "?search=osprey", makeRange(0, 4), false);
    // Adding the link is an edit. Saving it first leaves the window with no changes when the click
    // takes it to another record.
    ASSERT_TRUE(choose(*window, "save:"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rectForRange(makeRange(1, 1)).center());
    // A click on a link is acted on only after a delay. The test waits three times as long, to
    // leave room on a slow machine.
    QTest::qWait(ZaroTextView::kClickDelayMilliseconds * 3);
    ASSERT_EQ(window->tabRecord(), target);
    // Ranges are location and length. In the target's text "osprey" starts at 4 and again at 30
    // and has six letters, so both places are marked and not just the first.
    EXPECT_EQ(window->textView()->highlightRanges(), (QList<Range>{makeRange(4, 6), makeRange(30, 6)}));
}

TEST_F(WindowMenusTest, SwitchingBetweenRichAndPlainForgetsTheKeptAttributes)
{
    KRecord* note = create(RTFType, "Authored", QString(),
                           "{\\rtf1\\ansi{\\info{\\author Ann Reed}}Grey heron.\\par}");
    auto window = frontWindow(note);
    ZaroTab* tab = window->currentZaroTab();
    auto* view = qobject_cast<ZaroTextView*>(window->textView());
    ASSERT_NE(view, nullptr);
    // The author from the RTF's info group must be there at the start, or its absence at the end
    // would prove nothing.
    ASSERT_TRUE(tab->richTextAttributes().contains(platform::kAuthorDocumentAttribute));
    sheets.answers = {platform::AlertDefaultReturn};
    view->toggleRichText(); // asks, then plain
    ASSERT_FALSE(view->isRichText());
    // Turning back to rich asks for nothing to be restored: the attributes dropped with the plain
    // text stay gone, although the record still has the author in its stored RTF.
    view->toggleRichText();
    ASSERT_TRUE(view->isRichText());
    EXPECT_FALSE(tab->richTextAttributes().contains(platform::kAuthorDocumentAttribute));
}

// A window that answers the sibling actions at run time, as the browser does.
class AnsweringWindow : public BrowserWindow, public platform::ActionResponder {
public:
    // Answers for a single action, so the test can tell actions that were offered and refused from
    // the one that was sent.
    bool respondsToAction(const QString& selector) const override { return selector == "back:"; }
    void performAction(const QString& selector, QObject*) override { performed << selector; }
    QStringList performed;
};

TEST_F(WindowMenusTest, TheGoSegmentsSendTheWindowsOwnActions)
{
    AnsweringWindow window;
    for (int segment : {1, 2, 0, 7}) {
        // The segment number travels as the item's tag, and backForward() reads it from its
        // sender. The item lives on the stack and has no parent, so it must only be used during
        // the call.
        ActionItem segmentItem(QString(), "backForward:", nullptr, segment);
        window.backForward(&segmentItem);
    }
    // Only what the window answers: "back:" of the four.
    EXPECT_EQ(window.performed, QStringList{"back:"});
}

// --- The see-also drawer in the program's windows -------------------------------------------

class DrawerInWindowsTest : public WindowMenusTest {
protected:
    void SetUp() override
    {
        WindowMenusTest::SetUp();
        // The nets are configured before the first record of this fixture is created, so all its
        // records are added under the same settings.
        kernel::configureDatabaseNets(*kbase->brain());
        // The three texts share words such as "lake", "reeds", "herons" and "egrets" on purpose.
        // The see-also and classify lists depend on such likeness, so rewording a text may change
        // what the drawer shows.
        heron = create(PlainTextType, "Heron", "Grey herons nest by the lake in spring.");
        egret = create(PlainTextType, "Egret", "Egrets fish in the reeds by the lake.");
        both = create(PlainTextType, "Herons and egrets", "Herons and egrets share the reeds by the lake.");
        // A group of lake birds the heron could be filed in.
        kbase->lockBrain();
        KRecord* waders = kbase->createGroupNamed("Waders", QString(), QString(), kbase->rootGroup());
        kbase->unlockBrain();
        ASSERT_NE(waders, nullptr);
        for (const char* text : {"Herons and egrets wade in the lake.", "Grey herons fish by the reeds."}) {
            KBase2::CreateOptions options;
            options.type = PlainTextType;
            // Takes the first two words as the name: "Herons and egrets wade in the lake." is
            // named "Herons and".
            options.name = QString::fromLatin1(text).section(u' ', 0, 1);
            options.text = QString::fromLatin1(text);
            options.group = waders;
            kbase->lockBrain();
            ASSERT_NE(kbase->createContentOfType(options), nullptr);
            kbase->unlockBrain();
        }
    }
    static QStringList rows(SearchResultsView* table) { return sortedRowTitles(table); }
    static QStringList titles(QMenu* menu)
    {
        QStringList out;
        // Separators are left out and submenus are not entered, so the list holds just the titles
        // at the top level.
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) out << action->text();
        return out;
    }
    KRecord* heron = nullptr;
    KRecord* egret = nullptr;
    KRecord* both = nullptr;
};

TEST_F(DrawerInWindowsTest, ASingleRecordWindowShowsSeeAlsoByTheMenuAndTheAltClick)
{
    auto window = frontWindow(heron);
    NSDrawerExtended* drawer = window->seeDrawer();
    ASSERT_NE(drawer, nullptr) << "the window makes its drawer";
    EXPECT_FALSE(drawer->isOpen());
    // The navigation bar offers see also and the keywords.
    window->contentNavigationBar()->setupForTab(window->currentZaroTab());
    // An index of 0 or more means that the bar has a segment for the tag. Only its presence is
    // checked, not its place.
    EXPECT_GE(window->contentNavigationBar()->segmentForTag(NavigationBar::SeeAlsoTag), 0);
    EXPECT_GE(window->contentNavigationBar()->segmentForTag(NavigationBar::KeywordsTag), 0);

    ASSERT_TRUE(choose(*window, "see:"));
    ASSERT_TRUE(drawer->isOpen());
    EXPECT_TRUE(rows(static_cast<ZaroWindow*>(window.get())->seeAlsoTable()).contains("Herons and egrets"));
    // The drawer remembers the record it was opened for by its ID. The segment test below relies
    // on this to tell "showing this record" from "showing something else".
    EXPECT_EQ(window->seeDrawerID(), heron->krecordID());
    EXPECT_EQ(rows(static_cast<ZaroWindow*>(window.get())->classifyTable()), QStringList{"Waders"});

    // The drawer's list is the window's record list when it has the focus.
    SearchResultsView* list = static_cast<ZaroWindow*>(window.get())->seeAlsoTable();
    // The row is looked up, as the order of the results is not fixed. The check after it stops the
    // test if the record is not in the list, since a negative row could not be selected.
    const qsizetype row = list->tableModel().dataSource().indexOfRecord(both);
    ASSERT_GE(row, 0);
    // The focus matters here: with it the window takes its selected records from the drawer's
    // list. Without it, selecting the row would not be enough to make both the answer.
    list->setFocus();
    list->selectionModel()->select(list->model()->index(int(row), 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(window->selectedRecordsForView(nullptr), QList<KRecord*>{both});
    QApplication::processEvents();
    zarotest::keepScreenshot(QStringLiteral("see-also-drawer"), window->grab().toImage());

    // The bar's see-also segment closes the drawer showing the record, and
    // opens it again.
    NavigationBar* bar = window->contentNavigationBar();
    bar->sendAction(NavigationBar::SeeAlsoTag);
    EXPECT_FALSE(drawer->isOpen());
    bar->sendAction(NavigationBar::SeeAlsoTag);
    EXPECT_TRUE(drawer->isOpen());
    EXPECT_EQ(window->seeDrawerID(), heron->krecordID());

    // Alt-click on a word looks it up.
    auto* text = qobject_cast<ZaroTextView*>(window->textView());
    ASSERT_NE(text, nullptr);
    // The click falls on character 1, inside "Grey", and the whole word is expected as the topic,
    // not the single letter.
    QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::AltModifier,
                      text->rectForRange(makeRange(1, 1)).center()); // "Grey"
    EXPECT_EQ(window->lastTopics(), QStringList{"Grey"});
    // The drawer now shows results for a word and no longer for a record, so it holds the ID that
    // stands for none.
    EXPECT_EQ(window->seeDrawerID(), ZaroWindow::kNoSeeDrawerID);

    // The text's menu offers the look-up and the tag for the selected word.
    text->setSelectedRange(makeRange(5, 6)); // "herons"
    // Character 7 lies inside the selected "herons", which covers 5 to 10, so the menu is opened
    // on the selection itself. The caller owns the menu.
    std::unique_ptr<QMenu> menu(text->menuForEvent(text->rectForRange(makeRange(7, 1)).center()));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(titles(menu.get()).contains("See \"herons\""));
    EXPECT_TRUE(titles(menu.get()).contains("Add tag \"herons\""));
}

// --- The views' own menus: every item finds its handler ---------------------------------------

class ViewMenusTest : public DrawerInWindowsTest {
protected:
    // Each item of the menu (and its submenus) as the view's contextual
    // menu sends it: to its target, else along the chain from the view.
    static QStringList unanswered(QMenu* menu, QWidget* view)
    {
        QStringList missing;
        if (!menu) return missing;
        // An item without a target is looked up along the responder chain, so the view has to hold
        // the focus as it would when its menu is opened.
        view->setFocus(Qt::OtherFocusReason);
        for (QAction* action : menu->actions()) {
            if (action->menu()) missing << unanswered(action->menu(), view);
            auto* item = qobject_cast<ActionItem*>(action);
            // Plain actions, separators and headings without a selector send nothing through the
            // router, so they cannot lack a handler.
            if (!item || item->selector().isEmpty()) continue;
            if (!platform::ActionRouter::shared().targetForAction(item->selector(), item->target(), view->window()))
                missing << item->selector();
        }
        return missing;
    }
};

TEST_F(ViewMenusTest, EveryItemOfTheViewsMenusFindsItsHandler)
{
    KRecord* rich = create(RTFType, "Colony", QString(), kRtf);
    KRecord* pdf = create(PDFType, "Survey", QString(), QByteArray(), writePdf("menus.pdf", 3));
    KRecord* picture = create(PictureType, "Dawn", QString(), QByteArray(), writePicture("dawn.png"));

    {
        SCOPED_TRACE("rich text");
        auto window = frontWindow(rich);
        auto* text = qobject_cast<ZaroTextView*>(window->textView());
        ASSERT_NE(text, nullptr);
        text->addLink("https://birds.example/", makeRange(0, 4), false);
        // Three situations at one click point: the word "heron" selected, nothing selected, and
        // the linked text 0 to 3 selected. The menu may differ for each, so each is checked on its
        // own.
        for (Range selection : {makeRange(5, 5), makeRange(0, 0), makeRange(0, 4)}) {
            text->setSelectedRange(selection);
            std::unique_ptr<QMenu> menu(text->menuForEvent(text->rectForRange(makeRange(6, 1)).center()));
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(unanswered(menu.get(), text), QStringList()) << selection.location << selection.length;
        }
    }
    {
        SCOPED_TRACE("PDF");
        auto window = frontWindow(pdf);
        PDFViewer* viewer = window->currentZaroTab()->pdfViewer();
        ASSERT_NE(viewer, nullptr);
        viewer->setEditable(true);
        QApplication::processEvents();
        // Turns a point on the first page into one in the viewer, so the click stays on the page
        // whatever the zoom or scroll position.
        const QPoint words = viewer->viewPointForPagePoint(0, QPointF(60, 60)).toPoint();
        std::unique_ptr<QMenu> menu(viewer->menuForEvent(words));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(unanswered(menu.get(), viewer), QStringList());
        auto* thumbnails = qobject_cast<PDFThumbnailViewer*>(window->currentZaroTab()->pdfThumbnailView());
        ASSERT_NE(thumbnails, nullptr);
        thumbnails->show();
        // reset() deletes the viewer's menu before the variable takes over the one of the
        // thumbnails.
        menu.reset(thumbnails->menuForEvent(QPoint(10, 10)));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(unanswered(menu.get(), thumbnails), QStringList());
    }
    {
        SCOPED_TRACE("picture");
        auto window = frontWindow(picture);
        PictureView* view = window->imageView();
        ASSERT_NE(view, nullptr);
        std::unique_ptr<QMenu> menu(view->menuForEvent(QPoint(10, 10)));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(unanswered(menu.get(), view), QStringList());
    }
    {
        SCOPED_TRACE("keywords");
        auto window = frontWindow(heron);
        std::unique_ptr<QMenu> menu(window->contentNavigationBar()->keywordMenu(window->currentZaroTab()));
        ASSERT_NE(menu, nullptr);
        // The keyword menu comes from the navigation bar, but its items are looked up from the
        // text view, which has the focus in a note's window.
        EXPECT_EQ(unanswered(menu.get(), window->textView()), QStringList());
    }
    {
        SCOPED_TRACE("web page");
        const QByteArray html = "<html><body><p>Herons nest here.</p></body></html>";
        auto window = frontWindow(create(HTMLType, "Colony page", QString::fromUtf8(html), html));
        ASSERT_NE(window->webView(), nullptr);
        window->webView()->setFocus(Qt::OtherFocusReason);
        // Describes a click that is on a link, an image and a selection at once, with all the
        // permissions on. No real click need look like this; it brings items of different
        // conditions into one list.
        WebMenuContext context;
        context.linkURL = QUrl("https://birds.example/heron");
        context.imageURL = QUrl("https://birds.example/heron.png");
        context.hasImage = true;
        context.isSelected = true;
        context.selectedText = "heron";
        context.pageURL = QUrl("https://birds.example/");
        context.editable = true;
        context.canGoBack = context.canGoForward = true;
        context.captureAllowed = true;
        context.inZaroWindow = true;
        context.windowSetsTitle = true;
        context.canUpdateStoredPage = true;
        context.window = window.get();
        QStringList missing;
        for (const WebMenuItem& item : WebDelegate::contextMenuItems(context)) {
            // Engine items and submenu headings are not sent through the router, so no target is
            // looked up for them.
            if (item.isSeparator() || item.target == WebMenuItem::Engine || item.target == WebMenuItem::Submenu)
                continue;
            // Delegate and window items name their receiver. For other kinds the target stays
            // null, and the router searches from the window as it would for an item of the menu
            // bar.
            QObject* target = item.target == WebMenuItem::Delegate ? static_cast<QObject*>(WebDelegate::sharedDelegate())
                              : item.target == WebMenuItem::Window ? static_cast<QObject*>(window.get())
                                                                   : nullptr;
            if (!platform::ActionRouter::shared().targetForAction(item.selector, target, window.get()))
                missing << item.selector;
        }
        EXPECT_EQ(missing, QStringList());
    }
}

} // namespace
