// Every window and view of the kit, drawn with real content: records of a
// real database in the lists, a rich text in the text view, the panels with
// what they show in use. Each picture must have been drawn (no blank or
// one-colour picture); with ZARO_SCREENSHOT_DIR set the pictures are also
// written there as PNG files, to be looked at.

#include "platform/Dates.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/Artwork.h"
#include "platform/gui/CollapsableSplitView.h"
#include "platform/gui/DragAndDropBrowser.h"
#include "platform/gui/ExposeToolTip.h"
#include "platform/gui/LogDatasource.h"
#include "platform/gui/NSDrawerExtended.h"
#include "platform/gui/NameEditor.h"
#include "platform/gui/OutlineView.h"
#include "platform/gui/PreviewView.h"
#include "platform/gui/QuickLookController.h"
#include "platform/gui/ScalingScrollView.h"
#include "platform/gui/SegmentedControl.h"
#include "platform/gui/Sheets.h"
#include "platform/gui/Tab.h"
#include "platform/gui/TabView.h"
#include "platform/gui/TabWindow.h"
#include "platform/gui/TextFinder.h"
#include "platform/gui/TextView.h"
#include "tests/database/DatabaseTestSupport.h"

#include "tests/support/TestImages.h"

#include <QtCore/QSet>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextImageFormat>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <gtest/gtest.h>

namespace {

// Pending events are handled first, so that outstanding layout and polish requests are reflected
// in the picture. grab() then renders the widget itself, not the screen, so other windows in front
// do not matter.
QImage grabWidget(QWidget* widget)
{
    QApplication::processEvents();
    return widget->grab().toImage();
}

// Types without a case of their own get the general name "Document", so the kind column is not
// left empty.
QString kindOf(unsigned type)
{
    switch (type) {
    case GroupType:
        return QStringLiteral("Group");
    case PlainTextType:
        return QStringLiteral("Plain Text");
    case RTFType:
        return QStringLiteral("Rich Text");
    case HTMLType:
        return QStringLiteral("HTML Page");
    case PictureType:
        return QStringLiteral("Picture");
    case PDFType:
        return QStringLiteral("PDF Document");
    default:
        return QStringLiteral("Document");
    }
}

// The records of a database as an outline: items are KRecord pointers.
class RecordsOutline : public OutlineViewDataSource {
public:
    // The root is borrowed, so the database must stay open as long as this source is in use.
    explicit RecordsOutline(KRecord* root) : m_root(root) {}
    // The one place where the tree is read; both the child count and the child lookup go through
    // it, so their indexes agree. Rows that are not a KRecord are left out, and a record without a
    // child table has no children. The list is built anew on each call.
    QList<KRecord*> childrenOf(void* item)
    {
        // A null item stands for the invisible top level and is mapped to the root, which
        // therefore does not appear as a row itself.
        KRecord* record = item ? static_cast<KRecord*>(item) : m_root;
        QList<KRecord*> children;
        if (kernel::Table* table = record->childTable())
            for (kernel::Node* row : table->rows())
                if (auto* child = dynamic_cast<KRecord*>(row)) children << child;
        return children;
    }
    int outlineViewNumberOfChildrenOfItem(StripeOutlineView*, void* item) override
    {
        return int(childrenOf(item).size());
    }
    void* outlineViewChildOfItem(StripeOutlineView*, int index, void* item) override
    {
        // value() answers null for an index out of range instead of failing. The KRecord pointer
        // turns into a void pointer here, so the other methods must cast it back to exactly
        // KRecord.
        return childrenOf(item).value(index);
    }
    bool outlineViewIsItemExpandable(StripeOutlineView*, void* item) override
    {
        // Unlike childrenOf(), this needs a real item, as a null one is not mapped to the root.
        return static_cast<KRecord*>(item)->isGroup();
    }
    // The identifiers are those given out by addColumns(). A column with any other identifier gets
    // an invalid value and stays blank.
    QVariant outlineViewObjectValue(StripeOutlineView*, TableColumn* column, void* item) override
    {
        auto* record = static_cast<KRecord*>(item);
        const QString id = column->identifier();
        if (id == QLatin1String("title")) return record->title();
        if (id == QLatin1String("kind")) return kindOf(record->contentType());
        // Groups leave the size cell empty instead of showing a size of zero.
        if (id == QLatin1String("size"))
            return record->isGroup() ? QString() : QLocale().formattedDataSize(qint64(record->fileSize()));
        // The record keeps its date as a number of seconds from a reference date, so it is
        // converted first and then moved to local time for display.
        if (id == QLatin1String("modification"))
            return platform::shortDateAndTimeString(
                platform::dateFromReferenceSeconds(record->modification()).toLocalTime());
        return QVariant();
    }
    QVariant outlineViewData(StripeOutlineView*, TableColumn* column, void* item, int role) override
    {
        // Only the title column has an icon; other roles and columns answer an empty value.
        if (role != Qt::DecorationRole || column->identifier() != QLatin1String("title")) return {};
        auto* record = static_cast<KRecord*>(item);
        return QIcon::fromTheme(record->isGroup() ? QStringLiteral("folder-symbolic")
                                                  : QStringLiteral("text-x-generic-symbolic"));
    }

private:
    KRecord* m_root;
};

// A plain tab with the inherited constructors, enough to fill a window with tabs.
class Document : public Tab {
public:
    using Tab::Tab;
};

// Opens a small database with nested groups before each test, so the lists have titles, kinds,
// dates and sizes to show.
class ScreenshotsTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, as openDatabase() below is inherited from it.
        DatabaseTest::SetUp();
        platform::ensureArtwork();
        kbase = openDatabase(QStringLiteral("Zaro 2.zrBase2"));
        // A fatal failure in SetUp() keeps googletest from running the test body, so the tests can
        // use the database without checking it again.
        ASSERT_TRUE(kbase);
        KRecord* root = kbase->rootGroup();
        // A fixed date, not the current one, so that the dates in the pictures stay the same from
        // run to run.
        const QDateTime base(QDate(2024, 5, 14), QTime(9, 12));
        auto doc = [&](KRecord* group, const char* title, unsigned type, quint64 size, int days) {
            KRecord* r = makeRecord(*kbase, type);
            r->setTitle(QString::fromUtf8(title));
            r->setFileSize(size);
            // Goes back whole days and then adds 1711 seconds per day, so that the times of day
            // differ too. For 2 days, 14 May 09:12 becomes 12 May, plus 3422 s (57 min 2 s), which
            // is 12 May 10:09:02.
            r->setModificationDate(base.addDays(-days).addSecs(days * 1711));
            addChild(group, r);
            return r;
        };
        // Answers the new group already attached to its parent, so that records and further groups
        // can be added to it at once.
        auto group = [&](KRecord* parent, const char* title) {
            KRecord* g = makeGroup(*kbase, QString::fromUtf8(title));
            g->setTitle(QString::fromUtf8(title));
            g->setModificationDate(base);
            addChild(parent, g);
            return g;
        };
        // Kept in a member because the tests expand this group in their outlines.
        projects = group(root, "Projects");
        KRecord* archive = group(projects, "Archive redesign");
        doc(archive, "Roadmap 2024", RTFType, 18211, 2);
        // The dash here, like the accent in a later title, is not ASCII, which is why the helper
        // reads titles as UTF-8.
        doc(archive, "Meeting notes – 3 May", PlainTextType, 2904, 11);
        doc(archive, "Budget overview", PlainTextType, 7710, 12);
        doc(projects, "Interview with Anna Lindqvist", RTFType, 48230, 20);
        KRecord* reading = group(root, "Reading");
        doc(reading, "Annual report 2023", PDFType, 2482113, 40);
        doc(reading, "On the design of document databases", HTMLType, 120442, 65);
        doc(reading, "Café Nordlicht menu", PictureType, 884012, 90);
        doc(root, "Inbox note", PlainTextType, 312, 0);
        doc(root, "Gardening checklist", PlainTextType, 1877, 5);
    }

    // The identifiers have to match the ones compared in RecordsOutline; a misspelt one would
    // leave its column blank without an error.
    void addColumns(TableView& view)
    {
        auto* title = new TableColumn(QStringLiteral("title"), QStringLiteral("Name"));
        title->setWidth(230);
        view.addTableColumn(title);
        auto* kind = new TableColumn(QStringLiteral("kind"), QStringLiteral("Kind"));
        kind->setWidth(100);
        view.addTableColumn(kind);
        auto* date = new TableColumn(QStringLiteral("modification"), QStringLiteral("Modified"));
        view.addTableColumn(date);
        // The width is worked out from the form of a short date and time, so it is not a fixed
        // number as for the other columns.
        date->setFixWidthForShortDateAndTimeUsingMargin(4);
        auto* size = new TableColumn(QStringLiteral("size"), QStringLiteral("Size"));
        size->setWidth(80);
        // Sizes are aligned to the right, as usual for figures.
        size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        view.addTableColumn(size);
    }

    // Null until SetUp() has opened the database. This class uses the pointer but does not delete
    // it.
    KBase2* kbase = nullptr;
    KRecord* projects = nullptr;
};

// Builds the sample text with one cursor that moves along behind what it inserts. Each insertion
// names its format, so that the heading or link style does not run on into the text after it.
// Highlight and temporary link come last, as they need the finished text.
void fillRichText(TextView* text)
{
    QTextCursor c(text->document());
    QTextCharFormat heading;
    heading.setFontPointSize(20);
    heading.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("Roadmap 2024\n"), heading);
    QTextCharFormat body;
    body.setFontPointSize(12);
    c.insertText(QStringLiteral("The archive redesign moves every invoice since 2019 into one database. "
                                "Anna leads the first step; "), body);
    // Starts as a copy of the body format, so the link keeps the size of the text around it.
    QTextCharFormat link = body;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("x-zaro-item://6F0A2C41"));
    link.setForeground(platform::linkColor());
    link.setFontUnderline(true);
    c.insertText(QStringLiteral("Budget overview"), link);
    c.insertText(QStringLiteral(" holds the figures.\n"), body);
    QTextBlockFormat indented;
    indented.setLeftMargin(24);
    // Opens a new indented paragraph. The line break inside the next text starts another paragraph
    // with the same format, so both steps are indented.
    c.insertBlock(indented);
    QTextCharFormat italic = body;
    italic.setFontItalic(true);
    c.insertText(QStringLiteral("Step one: scan the paper archive.\nStep two: check the scans against the ledger."),
                 italic);
    // A default block format ends the indentation before the picture.
    c.insertBlock(QTextBlockFormat());
    QImage chart(220, 90, QImage::Format_ARGB32);
    chart.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is handed to the document; an image
        // should not be used elsewhere while it is still being painted on.
        QPainter p(&chart);
        p.setRenderHint(QPainter::Antialiasing);
        const int values[] = {30, 55, 42, 70, 64, 82};
        // Bars stand on y = 85 and grow upwards, 35 pixels apart. The last one (i = 5, value 82)
        // starts at x = 185, is 24 wide and reaches up to y = 3, so it just fits into the 220 by
        // 90 image.
        for (int i = 0; i < 6; ++i)
            p.fillRect(10 + i * 35, 85 - values[i], 24, values[i], QColor(53, 132, 228));
        p.setPen(Qt::darkGray);
        p.drawLine(5, 86, 215, 86);
    }
    // The image is stored under the same name that the image format uses below. This lets the
    // document find it in memory, without a file of that name.
    text->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chart.png")), chart);
    QTextImageFormat image;
    image.setName(QStringLiteral("chart.png"));
    c.insertImage(image);
    c.insertText(QStringLiteral("\nThe budget review with Bruno is on Friday."), body);
    text->highlightStrings({QStringLiteral("archive")});
    // The position is searched for, not counted by hand, so the text above can change freely. The
    // range {at, 5} is a start and a length and covers the five letters of "Bruno".
    const qint64 at = text->toPlainText().indexOf(QStringLiteral("Bruno"));
    text->addTemporaryLink(QUrl(QStringLiteral("x-zaro-item://BRUNO")), {at, 5});
}

TEST_F(ScreenshotsTest, ADocumentWindowWithRecordsTabsTextAndToolbar)
{
    TabWindow window;
    window.setWindowTitle(QStringLiteral("Zaro 2 — Projects"));
    auto* toolbar = window.addToolBar(QStringLiteral("Toolbar"));
    toolbar->setIconSize(QSize(18, 18));
    for (const char* name : {"Button Go Home", "Button Go Up", "Button Action Popup"}) {
        // One name serves as both the text of the action and the key of its icon.
        auto* item = new platform::ActionItem(QString::fromLatin1(name), QStringLiteral("noop:"), toolbar);
        item->setIcon(platform::iconNamed(QString::fromLatin1(name)));
        toolbar->addAction(item);
    }
    auto* views = new SegmentedControl;
    // The segments are created first, since each image below is assigned to a segment by its
    // index.
    views->setSegmentCount(5);
    const char* viewNames[] = {"Button View List", "Button View Icons", "Button View Columns",
                               "Button View Horizontal Split", "Button View Three Panes"};
    for (int i = 0; i < 5; ++i)
        views->setCachedImageNamed(QString::fromLatin1(viewNames[i]), i);
    // Counted from 0, so this is "Button View Horizontal Split", in line with the layout of this
    // window.
    views->setSelectedSegment(3);
    toolbar->addWidget(views);
    auto* markup = new SegmentedControl;
    markup->setSegmentCount(3);
    // These segments stand for commands, not for a choice, and so none is selected, unlike in the
    // control before.
    markup->setTrackingMode(SegmentedControl::Momentary);
    const char* markupNames[] = {"Button Annotation Highlight", "Button Annotation Strikethrough",
                                 "Button Annotation Underline"};
    for (int i = 0; i < 3; ++i)
        markup->setCachedImageNamed(QString::fromLatin1(markupNames[i]), i);
    toolbar->addSeparator();
    toolbar->addWidget(markup);

    auto* split = new CollapsableSplitView;
    RecordsOutline source(kbase->rootGroup());
    auto* outline = new StripeOutlineView;
    addColumns(*outline);
    outline->setDataSource(&source);
    split->addWidget(outline);
    auto* tabs = new TabView;
    tabs->setAppearance(1);
    split->addWidget(tabs);
    window.setCentralWidget(split);
    // The tab view sits inside the split view, so the window has to be told which widget holds its
    // tabs.
    window.setTabView(tabs);
    auto* first = new Document(tabs);
    auto* scroll = new ScalingScrollView;
    fillRichText(scroll->textView());
    // The content is put into the tab before the tab joins the window.
    first->tabViewItem()->setView(scroll);
    first->setTitle(QStringLiteral("Roadmap 2024"));
    first->setIcon(QIcon::fromTheme(QStringLiteral("text-x-generic-symbolic")));
    window.addTab(first);
    auto* second = new Document(tabs);
    auto* page = new QLabel(QStringLiteral("On the design of document databases"));
    page->setAlignment(Qt::AlignCenter);
    second->tabViewItem()->setView(page);
    second->setTitle(QStringLiteral("On the design of document databases"));
    // A share between 0 and 1; at 0.6 the second tab shows progress that is under way.
    second->setProgressValue(0.6);
    window.addTab(second);
    window.statusBar()->showMessage(QStringLiteral("9 items, 2 groups"));
    // The window gets its size before the split view is arranged, so the split starts from the
    // intended width.
    window.resize(1280, 660);
    split->setVertical(false, 0, 120, 180);
    split->setVertical(true, 560, 360, 180);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    outline->expandItem(projects, true);
    // Opening a group moves the rows below it, so the row number is meaningful only after the
    // expansion above.
    outline->selectRowIndex(2);
    scroll->textView()->setRulerVisible(true);
    // Taken once the rows, selection and ruler are in place, since the picture shows the state at
    // this moment.
    const QImage picture = grabWidget(&window);
    // Appearance 1, set before the tab view went into the window, must have led to tabs at the top
    // with a bezel border.
    EXPECT_EQ(tabs->tabViewType(), TabView::TopTabsBezelBorder);
    zarotest::keepScreenshot(QStringLiteral("document-window"), picture);
}

TEST_F(ScreenshotsTest, TheTextViewAtOneHundredAndFiftyPerCent)
{
    ScalingScrollView scroll;
    fillRichText(scroll.textView());
    scroll.resize(640, 520);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    // The same view is pictured before and after the change of scale, so the two images can be
    // compared directly.
    zarotest::keepScreenshot(QStringLiteral("text-100"), grabWidget(&scroll));
    scroll.setScalePercent(150);
    scroll.textView()->setFocus();
    // The range is a start and a length. "Roadmap 2024" and its line break take 13 characters, so
    // position 13 begins the body text and 11 characters cover "The archive".
    scroll.textView()->setSelectedRange({13, 11});
    zarotest::keepScreenshot(QStringLiteral("text-150"), grabWidget(&scroll));
}

TEST_F(ScreenshotsTest, ADrawerWithResultsAndTheLog)
{
    QMainWindow window;
    auto* text = new ScalingScrollView;
    fillRichText(text->textView());
    window.setCentralWidget(text);
    window.resize(900, 480);
    NSDrawerExtended drawer(&window);
    drawer.setWindowTitle(QStringLiteral("See Also"));
    drawer.addCloseButton();
    RecordsOutline source(kbase->rootGroup());
    auto* list = new StripeOutlineView;
    addColumns(*list);
    list->setDataSource(&source);
    // The group is opened before the drawer shows the list, so its contents are visible in the
    // first picture.
    list->expandItem(projects, true);
    drawer.setContentView(list);
    window.show();
    // The window is shown first, then the drawer opens beside its content; the size is set on the
    // open drawer.
    drawer.open();
    drawer.setContentSize(QSize(420, 400));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    zarotest::keepScreenshot(QStringLiteral("drawer"), grabWidget(&window));

    LogDatasource log;
    log.addEntry(QStringLiteral("~/Downloads/Quarterly.pdf"), QStringLiteral("Import failed"),
                 QStringLiteral("/home/anna/Downloads/Quarterly.pdf"));
    // This entry names a record and not a file, so it has no path.
    log.addEntry(QStringLiteral("Meeting notes – 3 May"), QStringLiteral("Conversion Failed"));
    log.addEntry(QStringLiteral("~/Archive/scan-0042.tiff"), QStringLiteral("File missing"),
                 QStringLiteral("/home/anna/Archive/scan-0042.tiff"));
    // Entries stay queued until they are flushed; without this the table would be drawn empty.
    log.flush();
    // Declared after the log, the table is destroyed first and does not outlive its data source.
    StripeTableView logView;
    auto* date = new TableColumn(QStringLiteral("date"), QStringLiteral("Date"));
    logView.addTableColumn(date);
    date->setFixWidthForShortDateAndTimeUsingMargin(4);
    auto* address = new TableColumn(QStringLiteral("address"), QStringLiteral("Item"));
    address->setWidth(260);
    logView.addTableColumn(address);
    logView.addTableColumn(new TableColumn(QStringLiteral("error"), QStringLiteral("Error")));
    logView.setDataSource(&log);
    logView.highlightColumn(date, true);
    logView.resize(640, 200);
    logView.show();
    // There is no wait for exposure here: grab() draws the widget without needing it on the
    // screen.
    zarotest::keepScreenshot(QStringLiteral("log"), grabWidget(&logView));
}

TEST_F(ScreenshotsTest, SheetsPanelsAndTheToolTip)
{
    TabWindow window;
    auto* tabs = new TabView;
    window.setCentralWidget(tabs);
    window.setTabView(tabs);
    auto* tab = new Document(tabs);
    auto* scroll = new ScalingScrollView;
    fillRichText(scroll->textView());
    tab->tabViewItem()->setView(scroll);
    window.addTab(tab);
    window.resize(760, 520);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The empty callback is enough, as the answer does not matter for the picture.
    NameEditor::runModalForWindow(&window, QStringLiteral("Save Search:"), QStringLiteral("invoices 2019"),
                                  {});
    auto* editor = window.findChild<NameEditor*>();
    ASSERT_TRUE(editor);
    zarotest::keepScreenshot(QStringLiteral("name-editor"), grabWidget(editor));
    // The sheet is ended before the next one starts, so that the alert does not meet a window that
    // still has a sheet.
    editor->reject();

    // The labels are those of the buttons in order; the third is empty, as this alert needs two.
    platform::beginAlertSheet(&window,
                              {QStringLiteral("Convert document to plain text?"),
                               QStringLiteral("Converting will lose fonts, colors, and other text "
                                              "styles in the document."),
                               QStringLiteral("OK"), QStringLiteral("Cancel"), QString(),
                               platform::AlertRequest::Warning},
                              {});
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    zarotest::keepScreenshot(QStringLiteral("alert"), grabWidget(box));
    // Closed through the window, not the box, so the test needs no particular button.
    window.closeSheet();

    TextFinder* finder = TextFinder::sharedTextFinder();
    // The finder is shared, so it has to be pointed at the text view of this test before the panel
    // is shown.
    finder->setTarget(scroll->textView());
    finder->setFindString(QStringLiteral("archive"));
    finder->setReplaceString(QStringLiteral("library"));
    finder->showFindPanel();
    zarotest::keepScreenshot(QStringLiteral("find-panel"), grabWidget(finder->panel()));
    finder->closeFindPanel();
    // The text view goes away with this window, while the shared finder stays. Clearing the target
    // keeps it from holding on to a destroyed view.
    finder->setTarget(nullptr);

    // A delay of 0 keeps the tip open until the picture is taken; it is closed by hand afterwards.
    ExposeToolTip::openExposeToolTip(QStringLiteral("Roadmap 2024 [RTF, 4 pages]"), nullptr, 0);
    zarotest::keepScreenshot(QStringLiteral("expose-tooltip"), grabWidget(ExposeToolTip::sharedToolTip()));
    ExposeToolTip::closeExposeToolTip();
}

TEST_F(ScreenshotsTest, ThePreviewPanelAndTheColumnBrowser)
{
    QImage photo(480, 320, QImage::Format_RGB32);
    {
        // As with the chart, the scope ends the painter, here before the photo is saved.
        QPainter p(&photo);
        QLinearGradient sky(0, 0, 0, 320);
        sky.setColorAt(0, QColor(120, 170, 230));
        sky.setColorAt(1, QColor(240, 220, 180));
        p.fillRect(photo.rect(), sky);
        p.setBrush(QColor(60, 110, 60));
        p.setPen(Qt::NoPen);
        // Both ellipses reach past the edges and are clipped. The first spans y = 200 to 460 in an
        // image 320 high, so only its upper part shows, like a hill against the sky.
        p.drawEllipse(QRect(-80, 200, 400, 260));
        p.drawEllipse(QRect(200, 220, 420, 240));
    }
    // The local variable hides the method of the same name even within its own initialiser, so the
    // method has to be called through this.
    const QString path = this->path(QStringLiteral("Cafe Nordlicht.png"));
    ASSERT_TRUE(photo.save(path));
    PreviewView preview;
    preview.resize(520, 420);
    preview.setURL(QUrl::fromLocalFile(path));
    preview.show();
    zarotest::keepScreenshot(QStringLiteral("preview"), grabWidget(&preview));

    // A minimal column around a list widget. Names with a dot get a document icon and the others a
    // folder: "Interview.rtf" is a file, "Projects" a folder.
    class Column : public DragAndDropBrowserColumn {
    public:
        explicit Column(const QStringList& names, int selected) : m_list(new QListWidget)
        {
            for (const QString& n : names)
                new QListWidgetItem(QIcon::fromTheme(n.contains(QLatin1Char('.')) ? QStringLiteral("text-x-generic-symbolic")
                                                                                  : QStringLiteral("folder-symbolic")),
                                    n, m_list);
            // A negative number leaves the column without a selection. Setting the current row
            // also selects it, which numberOfSelectedCells() then reports.
            if (selected >= 0) m_list->setCurrentRow(selected);
        }
        QWidget* columnWidget() override { return m_list; }
        int numberOfSelectedCells() const override { return int(m_list->selectedItems().size()); }

    private:
        QListWidget* m_list;
    };
    DragAndDropBrowser browser;
    browser.resize(760, 300);
    browser.addColumn(new Column({QStringLiteral("Projects"), QStringLiteral("Reading"), QStringLiteral("Inbox")}, 0));
    browser.addColumn(new Column({QStringLiteral("Archive redesign"), QStringLiteral("Interview.rtf")}, 0));
    browser.addColumn(new Column({QStringLiteral("Roadmap 2024.rtf"), QStringLiteral("Budget overview.txt"),
                                  QStringLiteral("Meeting notes.txt")},
                                 1));
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    // All three columns have a selected row. The answer is the last of them, index 2, the deepest
    // level of the path.
    EXPECT_EQ(browser.selectedColumn(), 2);
    zarotest::keepScreenshot(QStringLiteral("column-browser"), grabWidget(&browser));
}

TEST_F(ScreenshotsTest, EveryNamedPicture)
{
    QWidget sheet;
    auto* grid = new QGridLayout(&sheet);
    // The names come from the artwork itself, so a newly added picture appears on the sheet
    // without a change here.
    const QStringList names = platform::artworkNames();
    for (int i = 0; i < names.size(); ++i) {
        auto* picture = new QLabel;
        picture->setPixmap(platform::pixmapNamed(names[i], QSize(24, 24)));
        auto* label = new QLabel(names[i]);
        // Three pairs of picture and name share a row, which makes six grid columns. For i = 7 the
        // picture goes to row 2, column 2, and its name to column 3.
        grid->addWidget(picture, i / 3, (i % 3) * 2);
        grid->addWidget(label, i / 3, (i % 3) * 2 + 1);
    }
    sheet.show();
    zarotest::keepScreenshot(QStringLiteral("artwork"), grabWidget(&sheet));
}

} // namespace
