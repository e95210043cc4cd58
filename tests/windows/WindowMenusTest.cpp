// The document windows under a menu bar of the program's items: each item
// chosen, or its key pressed, as a user would, with the window in front;
// the effect is looked at in the window and in the record.
#include "tests/support/TestImages.h"
#include "tests/windows/SingleRecordTestSupport.h"

#include "Zaro/windows/NavigationBar.h"
#include "Zaro/windows/TextViewZaro.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/NSDrawerExtended.h"

#include <QtGui/QTextBlock>
#include <QtTest/QTest>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

using namespace wintest;
using platform::ActionItem;

namespace {

const QByteArray kRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs28 Grey heron colony, "
                        "north shore.\\par Nests counted: 14.\\par}";

// The items of the menus as the program's menu bar holds them.
struct MenuItemSpec {
    const char* menu;
    const char* title;
    const char* selector;
    int tag;
    QKeySequence keys;
};

const QList<MenuItemSpec>& menuItems()
{
    static const QList<MenuItemSpec> items{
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

class WindowMenusTest : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        KBase2::addKBase(kbase);
    }
    void TearDown() override
    {
        KBase2::removeKBase(kbase);
        WindowsTest::TearDown();
    }

    static void addMenuBar(QMainWindow& window)
    {
        auto* bar = new QMenuBar(&window);
        QHash<QString, QMenu*> menus;
        for (const MenuItemSpec& spec : menuItems()) {
            const QString name = QString::fromLatin1(spec.menu);
            if (!menus.contains(name)) menus.insert(name, bar->addMenu(name));
            auto* item =
                new ActionItem(QString::fromLatin1(spec.title), QString::fromLatin1(spec.selector),
                               menus.value(name), spec.tag);
            item->setShortcut(spec.keys);
            menus.value(name)->addAction(item);
        }
        window.setMenuBar(bar);
        platform::ActionRouter::shared().attachMenuBar(bar);
    }
    // The window of the record, with the menu bar, in front.
    std::unique_ptr<ContentWindow> frontWindow(KRecord* record)
    {
        auto window = std::make_unique<ContentWindow>();
        addMenuBar(*window);
        window->setRecord(record, QString(), Range{0, 0}, {}, 0);
        window->resize(720, 520);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The first record takes the focus a moment after it shows.
        QTest::qWait(ContentWindow::kResponderDelayMilliseconds * 3);
        return window;
    }
    static ActionItem* item(QMainWindow& window, const QString& selector, int tag = 0)
    {
        for (ActionItem* each : window.menuBar()->findChildren<ActionItem*>())
            if (each->selector() == selector && each->tag() == tag) return each;
        ADD_FAILURE() << "no item " << selector.toStdString();
        return nullptr;
    }
    // As choosing it from its menu: validated, then sent; NO when disabled.
    static bool choose(QMainWindow& window, const QString& selector, int tag = 0)
    {
        ActionItem* found = item(window, selector, tag);
        if (!found || !platform::ActionRouter::shared().validateItem(found)) return false;
        found->trigger();
        return true;
    }
    static bool enabled(QMainWindow& window, const QString& selector, int tag = 0)
    {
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
        const QKeyCombination key = keys[0];
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window ? focus : window, key.key(),
                        key.keyboardModifiers());
    }
    // Selects the characters of the text view.
    static void select(TextView* view, int from, int length)
    {
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(from + length, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    }
    static QTextCharFormat formatAt(const QTextDocument& document, int position)
    {
        QTextCursor cursor(const_cast<QTextDocument*>(&document));
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }

    ScriptedSheets sheets;
};

// --- The Format menu on a rich note -----------------------------------------------------------

TEST_F(WindowMenusTest, FormatCommandsStyleTheSelectionOfTheRichNote)
{
    KRecord* note = create(RTFType, "Colony", QString(), kRtf);
    auto window = frontWindow(note);
    TextView* text = window->textView();
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), text) << "the note has the keyboard focus";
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
    EXPECT_EQ(item(*window, "addFontTrait:", 2)->state(), 1);
    EXPECT_TRUE(enabled(*window, "underline:"));
    EXPECT_EQ(item(*window, "underline:")->state(), 1);
    // Pressed again, a key takes its style away.
    press(window.get(), QKeySequence(Qt::CTRL | Qt::Key_U));
    EXPECT_FALSE(formatAt(*text->document(), 0).fontUnderline());

    // Saved by its key, at once: the styles are the record's.
    ASSERT_TRUE(window->isModified());
    press(window.get(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_FALSE(window->isModified());
    {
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
    EXPECT_EQ(text->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(item(*window, "alignCenter:")->state(), 0) << "marks follow at the next validation";
    EXPECT_TRUE(enabled(*window, "alignCenter:"));
    EXPECT_EQ(item(*window, "alignCenter:")->state(), 1);
    EXPECT_TRUE(enabled(*window, "alignLeft:"));
    EXPECT_EQ(item(*window, "alignLeft:")->state(), 0);

    // The font and colour dialogs apply to the selection.
    ASSERT_TRUE(choose(*window, "orderFrontFontPanel:"));
    auto* fonts = window->findChild<QFontDialog*>(QStringLiteral("fontPanel"));
    ASSERT_NE(fonts, nullptr);
    QFont chosen(QStringLiteral("DejaVu Serif"), 20);
    fonts->setCurrentFont(chosen);
    fonts->accept();
    EXPECT_EQ(formatAt(*text->document(), 0).fontPointSize(), 20);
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

    ASSERT_TRUE(window->isModified());
    press(window.get(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_FALSE(window->isModified());
    const std::unique_ptr<QTextDocument> stored = note->richText();
    ASSERT_NE(stored, nullptr);
    // As shown: the chosen font (whose weight the dialog decides), size and colour.
    const QTextCharFormat shown = formatAt(*text->document(), 0);
    const QTextCharFormat kept = formatAt(*stored, 0);
    EXPECT_EQ(kept.fontWeight(), shown.fontWeight());
    EXPECT_EQ(kept.fontItalic(), shown.fontItalic());
    EXPECT_EQ(kept.fontPointSize(), 20);
    EXPECT_EQ(kept.foreground().color(), QColor(180, 40, 30));
    EXPECT_EQ(formatAt(*stored, 6).fontPointSize(), formatAt(*text->document(), 6).fontPointSize());
}

TEST_F(WindowMenusTest, PlainNotesTakeNoStyles)
{
    KRecord* note = create(PlainTextType, "Plain", "Grey heron colony.");
    auto window = frontWindow(note);
    TextView* text = window->textView();
    ASSERT_NE(text, nullptr);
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
    press(window.get(), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(formatAt(*text->document(), 0).fontWeight(), QFont::Normal);
    EXPECT_FALSE(window->isModified());
    EXPECT_TRUE(enabled(*window, "makeRichText:"));
}

} // namespace
