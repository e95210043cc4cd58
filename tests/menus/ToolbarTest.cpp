/*
 * Checks how the toolbar delegate turns a toolbar's identifier into lists of items, an item's
 * identifier into a finished item, and a user's arrangement into saved settings.
 * toolbarWithIdentifier combines these steps: it starts from the saved arrangement if there is a
 * usable one and otherwise from the default list. Settings live in a file in the scratch
 * directory, so a restart can be played by opening that file a second time. Command plugins reach
 * the delegate through the shared MenuServices, which must be reset after each test.
 */
#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/app/menus/ToolbarDelegate.h"

#include "platform/UserDefaults.h"
#include "platform/gui/SegmentedControl.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

class ToolbarTest : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        // The base class comes first because path(), used for the settings file, belongs to it.
        ScratchDirTest::SetUp();
        defaults = std::make_unique<platform::UserDefaults>(path("Defaults.conf"));
    }
    void TearDown() override
    {
        // The hook set by the plugin test refers to locals of that test, which no longer exist at
        // this point.
        MenuServices::shared().commandPlugins = nullptr;
        ScratchDirTest::TearDown();
    }
    std::unique_ptr<platform::UserDefaults> defaults;
};

// Expected lengths of the two lists of one toolbar, with the standard items counted in.
struct ListCase {
    const char* identifier;
    int defaults;
    int allowed;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ListCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.identifier;
}

// The fixture already is a GoogleTest test class through ToolbarTest, so only the parameter
// interface is added; TestWithParam would bring in a second Test base.
class ToolbarListsTest : public ToolbarTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ToolbarListsTest, EachToolbarAnswersItsListsAndEveryItemCanBeBuilt)
{
    ToolbarDelegate delegate(*defaults);
    const ListCase c = GetParam();
    const QString id = QString::fromLatin1(c.identifier);
    const QStringList defaultItems = delegate.toolbarDefaultItemIdentifiers(id);
    const QStringList allowed = delegate.toolbarAllowedItemIdentifiers(id);
    EXPECT_EQ(defaultItems.size(), c.defaults);
    EXPECT_EQ(allowed.size(), c.allowed);
    // The four standard items end every allowed list.
    ASSERT_GE(allowed.size(), 4);
    EXPECT_EQ(allowed.mid(allowed.size() - 4),
              (QStringList{ToolbarDelegate::kSeparator, ToolbarDelegate::kSpace,
                           ToolbarDelegate::kFlexibleSpace, ToolbarDelegate::kCustomize}));
    QMainWindow window;
    // The four standard entries at the end are skipped because this loop is about items the
    // delegate builds itself; "(separator)", for one, gets null from it, as a later test expects.
    for (const QString& item : allowed.mid(0, allowed.size() - 4)) {
        // The unique_ptr takes the item over: the window is passed in for the item's use, and the
        // caller is the one to delete the result.
        std::unique_ptr<ToolbarItem> built(delegate.itemForItemIdentifier(item, &window, id));
        ASSERT_TRUE(built) << item.toStdString();
        EXPECT_EQ(built->itemIdentifier(), item);
        EXPECT_FALSE(built->label().isEmpty()) << item.toStdString();
    }
    for (const QString& item : defaultItems) {
        // Each default item must also be on offer, or a user who removed it could not get it back.
        // Identifiers in parentheses are layout elements and are exempt.
        EXPECT_TRUE(allowed.contains(item) || item.startsWith(u'(')) << item.toStdString();
    }
}

// The numbers hold with no command plugins set. For "TBQuickTimeWindow", 21 allowed entries less
// the four standard ones leave 17 items that are built. Adding or removing an item in a toolbar's
// list means changing its count here.
INSTANTIATE_TEST_SUITE_P(Toolbars, ToolbarListsTest,
                         ::testing::Values(ListCase{"TBContentsBrowser", 16, 64}, ListCase{"TBTextWindow", 16, 37},
                                           ListCase{"TBLinkWindow", 14, 26}, ListCase{"TBWebWindow", 12, 16},
                                           ListCase{"TBHTMLWindow", 13, 35}, ListCase{"TBPDFWindow", 17, 31},
                                           ListCase{"TBImageWindow", 15, 27}, ListCase{"TBQuickTimeWindow", 6, 21},
                                           ListCase{"TBUnknownWindow", 6, 18}, ListCase{"TBSearchWindow", 10, 29}),
                         zarotest::ParamName());

TEST_F(ToolbarTest, UnknownToolbarsAndItemsAnswerNothing)
{
    ToolbarDelegate delegate(*defaults);
    // The last identifier differs from a known one only in case, so the lookup must be exact.
    for (const char* id : {"TBOther", "", "tbcontentsbrowser"}) {
        EXPECT_TRUE(delegate.toolbarDefaultItemIdentifiers(QString::fromLatin1(id)).isEmpty()) << id;
        EXPECT_TRUE(delegate.toolbarAllowedItemIdentifiers(QString::fromLatin1(id)).isEmpty()) << id;
    }
    QMainWindow window;
    for (const char* item : {"nothing", "Info", "(separator)", ""}) {
        EXPECT_EQ(delegate.itemForItemIdentifier(QString::fromLatin1(item), &window, "TBContentsBrowser"), nullptr)
            << item;
    }
}

// One item with the values it should carry. A false targetIsWindow says only that the target is
// something other than the window.
struct RowCase {
    const char* identifier;
    const char* selector;
    int tag;
    bool targetIsWindow;
    const char* toolTip;
};

TEST_F(ToolbarTest, ItemsCarryTheirActionTagTargetAndToolTip)
{
    ToolbarDelegate delegate(*defaults);
    QMainWindow window;
    // Several items share a selector and differ in their tag alone: "newContent:" makes a plain
    // text with 3 and a link with 14, and "setZoom:" fits the page with 5 and the width with 6. A
    // wrong tag would therefore run the right command with the wrong meaning.
    const RowCase cases[] = {
        {"newText", "newContent:", 3, true, "Create a new plain text"},
        {"newLink", "newContent:", 14, true, "Create a new link"},
        {"openContent", "openContent:", 0, false, "Open the current selection"},
        {"zoomToFit", "setZoom:", 5, true, "Zoom To Fit"},
        {"zoomToWidth", "setZoom:", 6, true, "Zoom Zo Width"},
        {"actualSize", "setZoom:", 1, true, "Zoom To Actual Size"},
        {"capturePDF", "capture:", 3, true, "Capture the current page as PDF"},
        {"fontSmaller", "modifyFont:", 4, true, "Decrease font size"},
        {"previous", "back:", 0, true, "Go to previous document"},
        {"check", "changeState:", -1, false, "Check/Uncheck"},
        {"link", "toggleLink:", 0, false, "Toggle Link"},
    };
    for (const RowCase& c : cases) {
        std::unique_ptr<ToolbarItem> item(delegate.itemForItemIdentifier(c.identifier, &window, "TBTextWindow"));
        ASSERT_TRUE(item) << c.identifier;
        EXPECT_EQ(item->selector(), QLatin1String(c.selector)) << c.identifier;
        EXPECT_EQ(item->tag(), c.tag) << c.identifier;
        EXPECT_EQ(item->target() == &window, c.targetIsWindow) << c.identifier;
        EXPECT_EQ(item->toolTip(), QLatin1String(c.toolTip)) << c.identifier;
        EXPECT_EQ(item->paletteLabel(), item->label()) << c.identifier;
    }
    // The last row with an identifier wins (the table is searched from the end).
    EXPECT_EQ(ToolbarDelegate::rowForIdentifier("rotateRight"), 71);
    // Zero is a valid row, so a result of 0 must not be read as "not found".
    EXPECT_EQ(ToolbarDelegate::rowForIdentifier("newText"), 0);
}

TEST_F(ToolbarTest, MoveToTrashDiffersInTheSearchWindow)
{
    ToolbarDelegate delegate(*defaults);
    QMainWindow window;
    // The third argument, the toolbar's identifier, selects the variant. An item built for one
    // toolbar can thus differ from its namesake in another.
    std::unique_ptr<ToolbarItem> search(delegate.itemForItemIdentifier("moveToTrash", &window, "TBSearchWindow"));
    std::unique_ptr<ToolbarItem> browser(delegate.itemForItemIdentifier("moveToTrash", &window, "TBContentsBrowser"));
    ASSERT_TRUE(search && browser);
    EXPECT_EQ(search->tag(), 1);
    EXPECT_EQ(search->toolTip(), "Move All Instances To Trash");
    EXPECT_EQ(browser->tag(), 0);
    EXPECT_EQ(browser->toolTip(), "Move To Trash");
}

TEST_F(ToolbarTest, ControlsHaveTheirSegments)
{
    ToolbarDelegate delegate(*defaults);
    QMainWindow window;
    // Collects the tags in segment order. A missing item or a view of another class gives an empty
    // list, so the comparison fails in the ordinary way instead of crashing. The tags are copied
    // out because the item is deleted on return.
    auto tags = [&](const char* identifier) {
        std::unique_ptr<ToolbarItem> item(delegate.itemForItemIdentifier(identifier, &window, "TBPDFWindow"));
        QList<int> list;
        auto* control = item ? qobject_cast<SegmentedControl*>(item->view()) : nullptr;
        for (int i = 0; control && i < control->segmentCount(); ++i)
            list.append(control->tagForSegment(i));
        return list;
    };
    // The position of a segment is not its tag: in "view" the first segment carries 1 and the
    // second 0, and "tool" uses negative tags. Code that reacts to a click has to go by the tag.
    EXPECT_EQ(tags("view"), (QList<int>{1, 0, 2, 3, 5, 6}));
    EXPECT_EQ(tags("annotate"), (QList<int>{0, 1, 2, 3, 5}));
    EXPECT_EQ(tags("tool"), (QList<int>{-2, -3, -1}));
    EXPECT_EQ(tags("markup"), (QList<int>{0, 1, 2}));
    EXPECT_EQ(tags("homeUp"), (QList<int>{0, 1}));
    EXPECT_EQ(tags("backForward").size(), 4);

    std::unique_ptr<ToolbarItem> view(delegate.itemForItemIdentifier("view", &window, "TBSearchWindow"));
    // Each pointer in the chain is checked in turn, since the lines below follow it without
    // further tests.
    ASSERT_TRUE(view && view->menuFormRepresentation() && view->menuFormRepresentation()->menu());
    const QList<QAction*> modes = view->menuFormRepresentation()->menu()->actions();
    // The same item offers three modes in the search window, against six segments in the PDF
    // window above, so its content depends on the toolbar too.
    ASSERT_EQ(modes.size(), 3);
    EXPECT_EQ(modes.first()->text(), "Split");
    EXPECT_EQ(view->menuFormRepresentation()->selector(), "popUpSubmenu:");
    EXPECT_EQ(view->visibilityPriority(), ToolbarDelegate::kHighVisibilityPriority);

    std::unique_ptr<ToolbarItem> go(delegate.itemForItemIdentifier("backForward", &window, "TBPDFWindow"));
    EXPECT_EQ(go->label(), "Go");
}

TEST_F(ToolbarTest, SearchFieldWithoutASearchViewIsEmpty)
{
    ToolbarDelegate delegate(*defaults);
    QMainWindow window;
    std::unique_ptr<ToolbarItem> item(delegate.itemForItemIdentifier("searchField", &window, "TBContentsBrowser"));
    ASSERT_TRUE(item);
    // A plain QMainWindow has no search view to offer. The item must still be built, with nothing
    // inside it.
    EXPECT_EQ(item->view(), nullptr);
}

TEST_F(ToolbarTest, PluginsWithToolbarItemsJoinTheListsFourBeforeTheEnd)
{
    QIcon icon(QPixmap(16, 16));
    CommandPluginEntry full;
    full.commandDescription = "Send Away";
    full.identifier = QStringLiteral("sendAway");
    full.image = icon;
    full.toolTip = QStringLiteral("Send the selection away");
    full.pluginClass = QStringLiteral("SendAwayPlugin");
    // Differs from the full entry only in its identifier and the absent tool tip, so if it is left
    // out, the tool tip is the reason.
    CommandPluginEntry noTip = full;
    noTip.identifier = QStringLiteral("noTip");
    noTip.toolTip.reset();
    CommandPluginEntry second = full;
    second.identifier = QStringLiteral("second");
    second.paletteLabel = QStringLiteral("Second Palette");
    MenuServices::shared().commandPlugins = [&] { return QList<CommandPluginEntry>{full, noTip, second}; };

    ToolbarDelegate delegate(*defaults);
    for (const char* id : {"TBContentsBrowser", "TBSearchWindow"}) {
        const QStringList allowed = delegate.toolbarAllowedItemIdentifiers(id);
        ASSERT_GE(allowed.size(), 6);
        // Plugins are inserted in front of the four standard entries, in the order of the plugin
        // list. For "TBContentsBrowser" the 64 entries become 66: "sendAway" is at index 60,
        // "second" at 61 and the standard ones start at 62.
        EXPECT_EQ(allowed[allowed.size() - 6], "sendAway") << id;
        EXPECT_EQ(allowed[allowed.size() - 5], "second") << id;
        EXPECT_FALSE(allowed.contains("noTip")) << id;
    }
    EXPECT_FALSE(delegate.toolbarAllowedItemIdentifiers("TBTextWindow").contains("sendAway"));

    QMainWindow window;
    std::unique_ptr<ToolbarItem> item(delegate.itemForItemIdentifier("sendAway", &window, "TBContentsBrowser"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->label(), "Send Away");
    // This entry sets no palette label, so the command description stands in for it; the second
    // entry shows its own.
    EXPECT_EQ(item->paletteLabel(), "Send Away");
    EXPECT_EQ(item->toolTip(), "Send the selection away");
    EXPECT_EQ(item->selector(), "executeCommandPlugin:");
    // All plugin items share one selector, so the class name stored in the item is what tells the
    // command which plugin to run.
    EXPECT_EQ(item->representedObject().toString(), "SendAwayPlugin");
    std::unique_ptr<ToolbarItem> other(delegate.itemForItemIdentifier("second", &window, "TBContentsBrowser"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->paletteLabel(), "Second Palette");
    // An entry that is unfit for the list cannot be built by its identifier either.
    EXPECT_EQ(delegate.itemForItemIdentifier("noTip", &window, "TBContentsBrowser"), nullptr);
}

TEST_F(ToolbarTest, ACustomisedToolbarSurvivesARestart)
{
    QMainWindow window;
    {
        ToolbarDelegate delegate(*defaults);
        Toolbar* toolbar = delegate.toolbarWithIdentifier("TBPDFWindow", &window);
        EXPECT_EQ(toolbar->itemIdentifiers(), delegate.toolbarDefaultItemIdentifiers("TBPDFWindow"));
        // Unknown identifiers are dropped; a known item of no allowed list
        // ("sidebar") may stand in a saved configuration.
        toolbar->setItemIdentifiers({"save", "(space)", "bogus", "rotateLeft", "sidebar"}, true);
        EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"save", "(space)", "rotateLeft", "sidebar"}));
        // Four identifiers but three items: "(space)" keeps its place in the arrangement without
        // an item object.
        EXPECT_EQ(toolbar->items().size(), 3);
        // The window outlives this block, so the toolbar is deleted by hand while its delegate
        // still exists.
        delete toolbar;
    }
    // The old settings object must be gone before the file is opened again. Assigning directly
    // would construct the new object first, and both would be on the same file at once.
    defaults.reset();
    defaults = std::make_unique<platform::UserDefaults>(path("Defaults.conf"));
    ToolbarDelegate delegate(*defaults);
    Toolbar* toolbar = delegate.toolbarWithIdentifier("TBPDFWindow", &window);
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{"save", "(space)", "rotateLeft", "sidebar"}));
    // Other toolbars keep their defaults.
    Toolbar* text = delegate.toolbarWithIdentifier("TBTextWindow", &window);
    EXPECT_EQ(text->itemIdentifiers(), delegate.toolbarDefaultItemIdentifiers("TBTextWindow"));
    toolbar->resetToDefault();
    // Resetting removes the stored arrangement instead of saving a copy of the defaults, so the
    // optional is empty again.
    EXPECT_FALSE(delegate.savedConfiguration("TBPDFWindow"));
}

TEST_F(ToolbarTest, ADamagedSavedConfigurationFallsBackToTheDefaults)
{
    // The arrangement is stored under the toolbar's own identifier; here that key holds a string
    // where a list is expected.
    defaults->setObject(QStringLiteral("not a list"), "TBImageWindow");
    ToolbarDelegate delegate(*defaults);
    // The capture has to exist before the toolbar is made, because the stored value is read, and
    // the complaint logged, at that point.
    zarotest::LogCapture log;
    QMainWindow window;
    Toolbar* toolbar = delegate.toolbarWithIdentifier("TBImageWindow", &window);
    EXPECT_EQ(toolbar->itemIdentifiers(), delegate.toolbarDefaultItemIdentifiers("TBImageWindow"));
    EXPECT_TRUE(log.contains("not a list"));
}

TEST_F(ToolbarTest, TheCustomiseDialogAppliesAndSaves)
{
    ToolbarDelegate delegate(*defaults);
    QMainWindow window;
    Toolbar* toolbar = delegate.toolbarWithIdentifier("TBQuickTimeWindow", &window);
    window.addToolBar(toolbar);
    window.resize(640, 120);
    window.show();
    zarotest::keepScreenshot("toolbar-movie-window", window.grab().toImage());
    // Returns while the dialog is still open, which lets the test find it by its object name and
    // press its buttons.
    toolbar->runCustomizationPalette();
    auto* dialog = window.findChild<QDialog*>("ToolbarCustomization");
    ASSERT_TRUE(dialog);
    auto* current = dialog->findChild<QListWidget*>("current");
    auto* available = dialog->findChild<QListWidget*>("available");
    ASSERT_TRUE(current && available);
    ASSERT_EQ(current->count(), 6);
    current->setCurrentRow(0);
    dialog->findChild<QPushButton*>("remove")->click();
    available->setCurrentRow(0); // "backForward"
    current->setCurrentRow(current->count() - 1);
    dialog->findChild<QPushButton*>("add")->click();
    // Removing the first row left five, and "backForward" was added behind the selected
    // "fullScreen", so it is now last of six. Moving it up once puts it in front of "fullScreen",
    // as in the expected list.
    current->setCurrentRow(current->count() - 1);
    dialog->findChild<QPushButton*>("up")->click();
    zarotest::keepScreenshot("toolbar-customize", dialog->grab().toImage());
    dialog->accept();
    const QStringList expected{"(space)", "zoomIn", "zoomOut", "actualSize", "backForward", "fullScreen"};
    EXPECT_EQ(toolbar->itemIdentifiers(), expected);
    // value_or turns a missing configuration into an empty list, so the check fails cleanly if
    // nothing was saved.
    EXPECT_EQ(delegate.savedConfiguration("TBQuickTimeWindow").value_or(QStringList()), expected);
}

} // namespace
