// The PDF viewers: page edits on the document's bytes with undo, splitting,
// the thumbnail menu and its validation, page links, where pages lie in the
// view, the word under a click, the page menu and the Alt-click look-up.
#include "tests/helpermedia/MediaFixtures.h"
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/windows/PdfPageDocument.h"
#include "Zaro/windows/PdfThumbnailViewer.h"
#include "Zaro/windows/PdfViewer.h"
#include "platform/Pasteboard.h"
#include "platform/gui/ActionRouter.h"
#include "tests/classes/ImagePdfFixtures.h"
#include "tests/support/TestImages.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QScreen>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfPageNavigator>
#include <QtPdf/QPdfSelection>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <gtest/gtest.h>

#include <unistd.h>

#include <unistd.h>

using namespace wintest;

namespace {

// A PDF stream object.
QByteArray stream(const QByteArray& contents)
{
    // /Length counts the bytes of the contents alone. The line break before "endstream" is outside
    // the count, as PDF allows.
    return "<< /Length " + QByteArray::number(contents.size()) + " >>\nstream\n" + contents +
           "\nendstream";
}

// One 400 × 300 page: "grey heron" near the top, "visit the colony" lower
// down under a link to http://127.0.0.1:9/colony, a file annotation at the
// right (notes would make the record read-only) and a black square from (100, 150) to (150, 200) in
// page points.
QByteArray wordsPdf(const QByteArray& extraText = QByteArray())
{
    // Text and shapes are placed with y counted up from the bottom of the page, while the tests
    // ask in points counted down from the top. On this 300 point page the baseline at 230 is 70
    // from the top, so a test that asks at y 62 hits the letters just above it. The square from
    // 100 to 150 becomes 150 to 200.
    const QByteArray contents = "BT /F1 24 Tf 50 230 Td (grey heron) Tj ET\n"
                                "BT /F1 18 Tf 50 100 Td (visit the colony) Tj ET\n"
                                "0 0 0 rg 100 100 50 50 re f\n" +
                                extraText;
    // The references depend on the order of this list, counted from 1: catalogue, page tree, page,
    // contents, font, link, file annotation. An object put in the middle shifts the ones after it,
    // and every "n 0 R" that points to them has to change too.
    return mediatest::pdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /Font << /F1 5 0 R >> "
        ">> "
        "/Contents 4 0 R /Annots [6 0 R 7 0 R] >>",
        stream(contents),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Annot /Subtype /Link /Rect [50 95 250 125] /Border [0 0 0] "
        "/A << /S /URI /URI (http://127.0.0.1:9/colony) >> >>",
        "<< /Type /Annot /Subtype /FileAttachment /Rect [300 200 330 230] /Contents (list) "
        "/FS << /Type /Filespec /F (list.txt) >> >>",
    });
}

// Simplifying turns line breaks and runs of spaces into single spaces and trims the ends, so the
// comparisons do not depend on how the text layer separates lines.
QString pageText(QPdfDocument& document, int page)
{
    return document.getAllText(page).text().simplified();
}

// Sums up a PDF as one short string that shows the page order, for example "1,blank,2". It opens
// the bytes afresh with QPdfDocument, so the result tells what was really stored and not what the
// page document believes.
QString textsOf(const QByteArray& pdf)
{
    // The document reads from this buffer, so the buffer is declared first and therefore destroyed
    // last.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QStringList texts;
    // Data that does not load has no pages, and the result is then an empty string. A single page
    // without text gives "blank" instead, so the two can be told apart.
    for (int page = 0; page < document.pageCount(); ++page) {
        const QString text = pageText(document, page);
        // "Page 3 of the survey" → "3"; anything else as it is.
        texts << (text.startsWith("Page ") ? text.section(' ', 1, 1)
                  : text.isEmpty()         ? "blank"
                                           : text);
    }
    return texts.join(',');
}

// A document window that answers the see-also and title commands.
class LookUpWindow : public BrowserWindow {
    Q_OBJECT
public:
    // The drawer has to exist before a look-up can be offered, so it is made together with the
    // window.
    LookUpWindow() { createSeeDrawer(); }
    // The selector "topic:" of a menu item is answered by the method of that name, which
    // Q_INVOKABLE makes callable through the meta-object. The word is recorded in order, so a test
    // can check both what was looked up and how often.
    Q_INVOKABLE void topic(QObject* sender) { topics << textOf(sender); }
    Q_INVOKABLE void addTag(QObject* sender) { tags << textOf(sender); }
    // This and setContentTitle() only have to exist as targets for their menu items. The tests
    // look at the items and do not need an effect.
    Q_INVOKABLE void phrase(QObject* sender) { (void)sender; }
    Q_INVOKABLE void setContentTitle(QObject* sender) { (void)sender; }
    // A sender that is null or no ActionItem gives an empty string. The callers still append it,
    // so such a call shows up in the length of the list.
    static QString textOf(QObject* sender)
    {
        auto* item = qobject_cast<platform::ActionItem*>(sender);
        return item ? item->representedObject().toString() : QString();
    }
    QStringList topics;
    QStringList tags;
};

// The common ground of the tests: show() puts a PDF into a window and hands back its parts, and
// the static helpers turn menus into plain values that can be compared. A test that clicks, grabs
// or opens pop-ups shows the window itself, because show() leaves it hidden.
class PdfViewerTest : public WindowsTest {
protected:
    // The tab's viewers for a PDF record made from the file.
    struct Shown {
        // These pointers own nothing. They lead into the window given to show(), so they must not
        // be used once that window is gone, and the view pointers not after the tab has changed to
        // other contents.
        ZaroTab* tab = nullptr;
        PDFViewer* pdf = nullptr;
        PDFThumbnailViewer* thumbs = nullptr;
        PdfPageDocument* pages = nullptr;
        KRecord* record = nullptr;
    };
    // The checks in here are EXPECT and not ASSERT because a fatal check can only return from a
    // function without a result. A failure therefore does not stop the test, and callers check the
    // part they need with ASSERT_NE before they use it.
    Shown show(ZaroWindow& window, const QString& file, const QString& title = "Survey")
    {
        Shown shown;
        // The record is made from the file first, because the window builds its tab and viewers
        // for a record and not for a bare path.
        shown.record = create(PDFType, title, QString(), QByteArray(), file);
        EXPECT_NE(shown.record, nullptr);
        // Tall enough for a page at 100 % below the navigation bar.
        window.resize(800, 640);
        EXPECT_NE(window.setUpCurrentZaroTabForRecord(shown.record, {}), nullptr);
        shown.tab = window.currentZaroTab();
        shown.pdf = qobject_cast<PDFViewer*>(shown.tab->pdfView());
        shown.thumbs = qobject_cast<PDFThumbnailViewer*>(shown.tab->pdfThumbnailView());
        EXPECT_NE(shown.pdf, nullptr);
        EXPECT_NE(shown.thumbs, nullptr);
        // Both viewers show the same pages, and the page document is reached through the page
        // view. It stays null when that view is missing.
        shown.pages = shown.pdf ? shown.pdf->pageDocument() : nullptr;
        EXPECT_NE(shown.pages, nullptr);
        return shown;
    }
    // A file that cannot be opened is reported as a failure and gives empty bytes, which textsOf()
    // turns into an empty string.
    QByteArray readFile(const QString& file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Waits until the page view has drawn something besides paper.
    static void waitForDrawing(PDFViewer* pdf)
    {
        (void)QTest::qWaitFor(
            [pdf] { return zarotest::sampledColours(pdf->viewport()->grab().toImage()) > 3; },
            5000);
    }
    // Separators become "-", so a comparison with the expected list checks the grouping of the
    // menu as well as the order of its items.
    static QStringList menuTitles(QMenu* menu)
    {
        QStringList titles;
        for (QAction* action : menu->actions())
            titles << (action->isSeparator() ? "-" : action->text());
        return titles;
    }
    // Finds an item by its command and not by its title, since titles change with the selection.
    // Null means that the menu does not offer the command; with a repeated selector the first item
    // wins.
    static platform::ActionItem* itemFor(QMenu* menu, const QString& selector)
    {
        for (QAction* action : menu->actions())
            if (auto* item = qobject_cast<platform::ActionItem*>(action))
                if (item->selector() == selector) return item;
        return nullptr;
    }
};

TEST_F(PdfViewerTest, PageEditsMakeANewDocumentWithUndo)
{
    PdfPageDocument pages;
    ASSERT_TRUE(pages.loadFile(writePdf("five.pdf", 5)));
    ASSERT_EQ(pages.pageCount(), 5);
    EXPECT_EQ(textsOf(pages.data()), "1,2,3,4,5");
    // A two-page PDF that serves as the material for the insertion case below. It is taken before
    // any edit, so it holds pages "1" and "2".
    const QByteArray two = PdfPageDocument::pagesOf(pages.data(), {0, 1});

    // Each row is one edit on the same five pages. "done" is expected three times over: as the
    // result of the edit, as the state of undo afterwards, and as the condition for trying undo
    // and redo at all. A refused edit has to leave the texts as they were.
    struct Case {
        const char* name;
        std::function<bool(PdfPageDocument&)> edit;
        bool done;
        QString texts;
    } cases[] = {
        {"remove 1 and 3",
         [](PdfPageDocument& p) {
             // Page indexes count from 0 and may come in any order: 3 and 1 are the pages "4" and
             // "2", which leaves "1,3,5".
             return p.removePages({3, 1});
         },
         true, "1,3,5"},
        {"remove every page",
         [](PdfPageDocument& p) {
             // A document keeps at least one page, so the whole edit is refused and not carried
             // out in part.
             return p.removePages({0, 1, 2, 3, 4});
         },
         false, "1,2,3,4,5"},
        {"remove beyond", [](PdfPageDocument& p) { return p.removePages({5}); }, false,
         "1,2,3,4,5"},
        {"remove none", [](PdfPageDocument& p) { return p.removePages({}); }, false, "1,2,3,4,5"},
        {"blank at 2", [](PdfPageDocument& p) { return p.insertBlankPage(2, QSizeF(200, 100)); },
         true, "1,2,blank,3,4,5"},
        {"blank at the end",
         [](PdfPageDocument& p) { return p.insertBlankPage(5, QSizeF(200, 100)); }, true,
         "1,2,3,4,5,blank"},
        {"blank beyond", [](PdfPageDocument& p) { return p.insertBlankPage(6, QSizeF(200, 100)); },
         false, "1,2,3,4,5"},
        {"blank of no size",
         [](PdfPageDocument& p) { return p.insertBlankPage(0, QSizeF(0, 100)); }, false,
         "1,2,3,4,5"},
        {"insert two at 1", [two](PdfPageDocument& p) { return p.insertPages(1, two); }, true,
         "1,1,2,2,3,4,5"},
        {"insert garbage", [](PdfPageDocument& p) { return p.insertPages(1, "%PDF-1.4 garbage"); },
         false, "1,2,3,4,5"},
        {"rotate 4", [](PdfPageDocument& p) { return p.rotatePages({4}, 90); }, true, "1,2,3,4,5"},
        {"rotate by 45", [](PdfPageDocument& p) { return p.rotatePages({4}, 45); }, false,
         "1,2,3,4,5"},
    };
    // The starting bytes are kept because every case begins from them and because undo is compared
    // with them byte for byte.
    const QByteArray original = pages.data();
    for (const Case& c : cases) {
        // Setting the data also has to empty the undo history. Without that, the refused removal
        // of every page would still find the step left over from the row before it, and canUndo()
        // would be true.
        ASSERT_TRUE(pages.setData(original));
        EXPECT_EQ(c.edit(pages), c.done) << c.name;
        EXPECT_EQ(textsOf(pages.data()), c.texts) << c.name;
        EXPECT_EQ(pages.canUndo(), c.done) << c.name;
        if (c.done) {
            EXPECT_TRUE(pages.undo());
            // Undo brings back the very same bytes and not merely a document with equal pages.
            EXPECT_EQ(pages.data(), original) << c.name;
            EXPECT_TRUE(pages.canRedo());
            EXPECT_TRUE(pages.redo());
            // The texts of a rotated page do not change, so for the rotation rows this shows that
            // the pages survive. The angles are checked separately below.
            EXPECT_EQ(textsOf(pages.data()), c.texts) << c.name;
        }
    }

    // Rotation adds up in quarter turns.
    ASSERT_TRUE(pages.setData(original));
    EXPECT_EQ(pages.pageRotation(0), 0);
    EXPECT_TRUE(pages.rotatePages({0}, 90));
    EXPECT_EQ(pages.pageRotation(0), 90);
    // The two left turns lead from 90 to 0 and then to -90, which is reported as 270. Angles stay
    // in the range from 0 up to but not including 360.
    EXPECT_TRUE(pages.rotatePages({0}, -90));
    EXPECT_TRUE(pages.rotatePages({0}, -90));
    EXPECT_EQ(pages.pageRotation(0), 270);
    EXPECT_EQ(pages.pageRotation(1), 0);

    // Undo keeps the last 32 versions.
    ASSERT_TRUE(pages.setData(original));
    // 41 edits are nine more than the history holds, so the oldest nine drop out and can no longer
    // be undone.
    for (int i = 0; i < 41; ++i)
        ASSERT_TRUE(pages.rotatePages({1}, 90));
    int undone = 0;
    // The loop ends because undo() returns false once no version is left.
    while (pages.undo())
        ++undone;
    EXPECT_EQ(undone, 32);
    // Nine quarter turns are 810 degrees, which is two full circles and 90.
    EXPECT_EQ(pages.pageRotation(1), 90); // 41 − 32 turns stay

    // Copies come in the order asked for.
    EXPECT_EQ(textsOf(pages.copyOfPages({4, 0})), "5,1");
    // One index beyond the last page makes the copy empty; no page is put in its place.
    EXPECT_TRUE(pages.copyOfPages({9}).isEmpty());

    // Data that is no PDF changes nothing.
    EXPECT_FALSE(pages.setData("not a pdf"));
    // The failed call must leave the pages loaded before it in place, so the count is still that
    // of the original.
    EXPECT_EQ(pages.pageCount(), 5);
    EXPECT_FALSE(pages.loadFile(path("missing.pdf")));
}

// A word hyphenated at a line end is found whole, as the index holds it.
TEST_F(PdfViewerTest, FindingAWordHyphenatedAtALineEnd)
{
    // The first line ends in "improv-" and the second starts with "ing", so the search has to drop
    // the hyphen and the line break to arrive at "improving".
    const QByteArray pdf = mediatest::pdfWithLines(
        {QStringLiteral("The method keeps improv-"), QStringLiteral("ing the results.")});
    PdfPageDocument pages;
    ASSERT_TRUE(pages.setData(pdf));
    const QList<PdfPageDocument::Match> found = pages.findOccurrences({QStringLiteral("improving")});
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found.first().page, 0);
    // A word that stands whole on one line is still found, once, and the full stop after it does
    // not get in the way.
    EXPECT_TRUE(pages.findOccurrences({QStringLiteral("results")}).size() == 1);
}

TEST_F(PdfViewerTest, WritingReplacesTheFileOnlyWhenWhole)
{
    PdfPageDocument pages;
    const QString file = writePdf("write.pdf", 3);
    ASSERT_TRUE(pages.loadFile(file));
    ASSERT_TRUE(pages.removePages({0}));
    // The target is the file the document was loaded from, so writing has to be able to replace
    // its own source.
    ASSERT_TRUE(pages.writeToFile(file));
    EXPECT_EQ(textsOf(readFile(file)), "2,3");

    // No folder to write into: NO, and nothing is made.
    QString error;
    // The error text is optional: the successful write above passes none, while this call expects
    // it to be filled in. The missing folder must not be created on the way.
    EXPECT_FALSE(pages.writeToFile(path("missing/write.pdf"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path("missing")));
    // A document that was never given data has nothing to write, so the call fails before a file
    // appears.
    PdfPageDocument empty;
    EXPECT_FALSE(empty.writeToFile(path("nothing.pdf")));
    EXPECT_FALSE(QFile::exists(path("nothing.pdf")));
}

TEST_F(PdfViewerTest, AFileThatCannotBeReplacedStaysAsItWas)
{
    // Root may write to read-only files and folders, so the write would succeed and the test would
    // prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    PdfPageDocument pages;
    const QString file = writePdf("kept.pdf", 3);
    ASSERT_TRUE(pages.loadFile(file));
    // The edit makes the document differ from the file. If anything were written, the file would
    // read "2,3" at the end and not "1,2,3".
    ASSERT_TRUE(pages.removePages({0}));
    // The folder takes no new file and the file itself is read-only.
    const QString folder = path("locked");
    QDir().mkpath(folder);
    const QString kept = folder + "/kept.pdf";
    // The copy has to be made while the folder is still writable.
    ASSERT_TRUE(QFile::copy(file, kept));
    QFile::setPermissions(kept, QFileDevice::ReadOwner);
    // Without write permission on the folder no temporary file can be put beside the target, and
    // the read-only file rules out writing into it directly. Both ways of saving are closed.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QString error;
    // The result is held back until the permissions are restored, because a locked folder would
    // keep the test's files from being removed afterwards.
    const bool written = pages.writeToFile(kept, &error);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(textsOf(readFile(kept)), "1,2,3");
}

TEST_F(PdfViewerTest, SplittingAtTheCurrentPage)
{
    // "current" counts from 0 and is the first page that leaves: with 5 pages and 2, the pages
    // "3,4,5" are returned and "1,2" stay. At page 0 nothing would stay behind, so there is no
    // split. The same holds for a single page and for a view that cannot be edited.
    struct Case {
        int pages;
        int current;
        bool editable;
        QString returned; // empty: nothing happens
        QString kept;
    } cases[] = {
        {5, 2, true, "3,4,5", "1,2"}, {5, 4, true, "5", "1,2,3,4"},   {5, 0, true, "", "1,2,3,4,5"},
        {1, 0, true, "", "1"},        {5, 2, false, "", "1,2,3,4,5"},
    };
    // Gives each case a file name of its own, so that no case works on the file of another.
    int n = 0;
    for (const Case& c : cases) {
        BrowserWindow window;
        Shown shown = show(window, writePdf(QStringLiteral("split%1.pdf").arg(n++), c.pages));
        ASSERT_NE(shown.pages, nullptr);
        // This locks the commands of the thumbnail view. The rotation below goes straight to the
        // page document and succeeds even in the read-only case.
        shown.thumbs->setEditable(c.editable);
        // An earlier edit that the split makes final.
        ASSERT_TRUE(shown.pages->rotatePages({0}, 90));
        // The split takes its place from the page the navigator is on, not from the selected
        // thumbnails.
        shown.pdf->pageNavigator()->jump(c.current, QPointF(), 0);
        EXPECT_EQ(shown.thumbs->canSplitDocument(), !c.returned.isEmpty()) << c.pages << c.current;
        const QByteArray split = shown.thumbs->splitDocument();
        EXPECT_EQ(split.isEmpty() ? QString() : textsOf(split), c.returned) << c.pages << c.current;
        EXPECT_EQ(textsOf(shown.pages->data()), c.kept);
        // The shown document and its thumbnails follow.
        EXPECT_EQ(shown.tab->pdfDocument()->pageCount(), c.kept.count(',') + 1);
        EXPECT_EQ(shown.thumbs->count(), c.kept.count(',') + 1);
        // Without a split the rotation made above can still be undone. After a split the history
        // is empty, since undoing would bring back pages that now also live in the returned
        // document.
        EXPECT_EQ(shown.pages->canUndo(), c.returned.isEmpty()) << "no undo after a split";
    }
}

TEST_F(PdfViewerTest, ThumbnailMenuAndValidation)
{
    BrowserWindow window;
    Shown shown = show(window, writePdf("menu.pdf", 4));
    ASSERT_NE(shown.thumbs, nullptr);
    // The caller owns the menu it gets, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(shown.thumbs->menuForEvent(QPoint(5, 5)));
    // Nothing has been selected yet, and the delete item then uses the singular title.
    EXPECT_EQ(menuTitles(menu.get()),
              (QStringList{"Undo", "Redo", "-", "Cut", "Copy", "Copy Page Link", "Paste", "-",
                           "Split Document", "Insert Blank Page", "Delete Selected Page", "-",
                           "Rotate Left", "Rotate Right", "-", "Select All", "Deselect All"}));
    // Undo, redo and splitting go along the responder chain.
    for (const char* selector : {"undo:", "redo:", "splitDocument:"}) {
        EXPECT_EQ(itemFor(menu.get(), selector)->target(), nullptr) << selector;
    }
    // Editing commands go straight to the thumbnail view, so they act on it even when the focus is
    // elsewhere.
    EXPECT_EQ(itemFor(menu.get(), "cut:")->target(), shown.thumbs);

    // The general pasteboard is shared by everything in the process, so its contents are set
    // explicitly and not taken as empty.
    platform::Pasteboard* pasteboard = platform::Pasteboard::generalPasteboard();
    pasteboard->declareTypes({NSStringPboardType});
    pasteboard->setString("no pages", NSStringPboardType);

    auto validate = [&](const char* selector) {
        platform::ActionItem* item = itemFor(menu.get(), selector);
        return shown.thumbs->validateMenuItem(item);
    };
    auto select = [&](const QList<int>& rows) {
        shown.thumbs->clearSelection();
        for (int row : rows)
            shown.thumbs->item(row)->setSelected(true);
    };
    // The rows vary three things: whether the view may be edited, what is selected, and whether
    // the pasteboard holds a PDF. In the last row a PDF is ready to paste, yet "paste:" stays off
    // because the view is read-only. Copying and selecting remain possible there.
    struct Case {
        bool editable;
        QList<int> selected;
        bool pdfOnPasteboard;
        QString deleteTitle;
        QStringList enabled;
    } cases[] = {
        {true,
         {1, 2},
         false,
         "Delete Selected Pages",
         {"cut:", "copy:", "copyPageLink:", "insertBlankPage:", "deleteSelectedPages:",
          "rotateLeft:", "rotateRight:", "selectAll:", "deselectAll:"}},
        {true,
         {3},
         false,
         "Delete Selected Page",
         {"cut:", "copy:", "copyPageLink:", "insertBlankPage:", "deleteSelectedPages:",
          "rotateLeft:", "rotateRight:", "selectAll:", "deselectAll:"}},
        {true, {}, false, "Delete Selected Page", {"insertBlankPage:", "selectAll:"}},
        {true, {}, true, "Delete Selected Page", {"paste:", "insertBlankPage:", "selectAll:"}},
        {false,
         {0, 1},
         true,
         "Delete Selected Pages",
         {"copy:", "copyPageLink:", "selectAll:", "deselectAll:"}},
    };
    // The enabled commands are collected in this order, so the lists in the rows have to follow it
    // too. No row expects "undo:", "redo:" or "splitDocument:", because this test neither edits
    // the pages nor jumps away from the first one.
    const QStringList all{"undo:",
                          "redo:",
                          "cut:",
                          "copy:",
                          "copyPageLink:",
                          "paste:",
                          "splitDocument:",
                          "insertBlankPage:",
                          "deleteSelectedPages:",
                          "rotateLeft:",
                          "rotateRight:",
                          "selectAll:",
                          "deselectAll:"};
    for (const Case& c : cases) {
        shown.thumbs->setEditable(c.editable);
        select(c.selected);
        if (c.pdfOnPasteboard) {
            pasteboard->declareTypes({NSPDFPboardType});
            // A real one-page PDF taken from the shown document, so the pasteboard holds pages
            // that could be inserted.
            pasteboard->setData(shown.pages->copyOfPages({0}), NSPDFPboardType);
        } else {
            pasteboard->declareTypes({NSStringPboardType});
            pasteboard->setString("no pages", NSStringPboardType);
        }
        QStringList enabled;
        for (const QString& selector : all)
            if (validate(selector.toLatin1().constData())) enabled << selector;
        EXPECT_EQ(enabled, c.enabled) << c.editable << c.selected.size() << c.pdfOnPasteboard;
        // The menu was built once, before the cases, so the title has to be brought up to date
        // while the item is validated. Checking it before the loop above would find the title of
        // the previous case.
        EXPECT_EQ(itemFor(menu.get(), "deleteSelectedPages:")->text(), c.deleteTitle);
    }
}

TEST_F(PdfViewerTest, TheThumbnailMenuOpensOnARightClickOrAControlClick)
{
    BrowserWindow window;
    Shown shown = show(window, writePdf("popup.pdf", 2));
    ASSERT_NE(shown.thumbs, nullptr);
    window.show();
    QApplication::processEvents();
    // The menu is a window of its own and not a child of the list, so it is looked for among the
    // top-level widgets. Closed menus may still be around, hence the check for visibility.
    auto openMenu = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(widget))
                if (menu->isVisible()) return menu;
        return static_cast<QMenu*>(nullptr);
    };
    // On a Mac Qt reports the Control key as MetaModifier, which is why that modifier stands for
    // the Control-click here.
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } cases[] = {{Qt::RightButton, Qt::NoModifier, true},
                 {Qt::LeftButton, Qt::MetaModifier, true},
                 {Qt::LeftButton, Qt::NoModifier, false}};
    for (const Case& c : cases) {
        // Mouse events go to the viewport, which is the part of a scrolling view that receives
        // them. The test continues while the menu is open, so showing it must not block.
        QTest::mouseClick(shown.thumbs->viewport(), c.button, c.modifiers, QPoint(20, 20));
        QApplication::processEvents();
        QMenu* menu = openMenu();
        EXPECT_EQ(menu != nullptr, c.opens) << int(c.button);
        if (!menu) continue;
        QStringList titles;
        for (QAction* action : menu->actions())
            titles << action->text();
        EXPECT_TRUE(titles.contains("Split Document"));
        // A menu left open would be found again in the next case and make the plain left click
        // look as if it had opened one.
        menu->close();
        QApplication::processEvents();
    }
}

TEST_F(PdfViewerTest, ThumbnailCommandsEditThePages)
{
    BrowserWindow window;
    Shown shown = show(window, writePdf("edit.pdf", 4));
    ASSERT_NE(shown.thumbs, nullptr);
    EXPECT_TRUE(shown.thumbs->isEditable());
    auto select = [&](const QList<int>& rows) {
        shown.thumbs->clearSelection();
        for (int row : rows)
            shown.thumbs->item(row)->setSelected(true);
    };
    EXPECT_FALSE(window.isModified());
    select({1});
    shown.thumbs->copy(nullptr);
    select({3});
    // Pages are pasted behind the selected one. Page "2" was copied and the last page is selected,
    // so the copy ends up at the end.
    shown.thumbs->paste(nullptr);
    EXPECT_EQ(textsOf(shown.pages->data()), "1,2,3,4,2");
    EXPECT_TRUE(window.isModified()); // the edit marks the window

    // Index 4 is the copy pasted above. Cutting it together with page "1" leaves "2,3,4", which
    // the next steps build on.
    select({0, 4});
    shown.thumbs->cut(nullptr);
    EXPECT_EQ(textsOf(shown.pages->data()), "2,3,4");
    select({0});
    // The blank page also goes behind the selection, so it gets index 1, and that is the page
    // selected and deleted next.
    shown.thumbs->insertBlankPage(nullptr);
    EXPECT_EQ(textsOf(shown.pages->data()), "2,blank,3,4");
    select({1});
    shown.thumbs->deleteSelectedPages(nullptr);
    EXPECT_EQ(textsOf(shown.pages->data()), "2,3,4");
    select({2});
    shown.thumbs->rotateRight(nullptr);
    EXPECT_EQ(shown.pages->pageRotation(2), 90);
    // An edit makes new thumbnails, yet the selection has to survive it. The rotation to the left
    // below relies on that, as it selects nothing again.
    EXPECT_EQ(shown.thumbs->selectedPages(), QList<int>{2});
    shown.thumbs->rotateLeft(nullptr);
    EXPECT_EQ(shown.pages->pageRotation(2), 0);
    // Undoes the left turn alone, so the page is back at the 90 degrees of the right turn before
    // it.
    shown.thumbs->undo(nullptr);
    EXPECT_EQ(shown.pages->pageRotation(2), 90);
    shown.thumbs->redo(nullptr);
    EXPECT_EQ(shown.pages->pageRotation(2), 0);
    shown.thumbs->selectAll(nullptr);
    EXPECT_EQ(shown.thumbs->numberOfSelectedPages(), 3);
    shown.thumbs->deselectAll(nullptr);
    EXPECT_FALSE(shown.thumbs->hasSelection());
    // Without a selection the index is kNotFound and not 0, which would mean the first page.
    EXPECT_EQ(shown.thumbs->selectedPageIndex(), int(kNotFound));
    EXPECT_EQ(shown.tab->pdfDocument()->pageCount(), 3);
    EXPECT_EQ(shown.thumbs->count(), 3);

    // Read-only views change nothing.
    shown.thumbs->setEditable(false);
    // Selecting still works in a read-only view, so the commands below have a page to act on and
    // are stopped by the missing permission alone.
    select({0});
    shown.thumbs->deleteSelectedPages(nullptr);
    shown.thumbs->insertBlankPage(nullptr);
    EXPECT_EQ(textsOf(shown.pages->data()), "2,3,4");
}

TEST_F(PdfViewerTest, PageLinksNameTheRecordAndTheZeroBasedPage)
{
    BrowserWindow window;
    Shown shown = show(window, writePdf("links.pdf", 3), "Field notes");
    ASSERT_NE(shown.pdf, nullptr);
    platform::Pasteboard* pasteboard = platform::Pasteboard::generalPasteboard();
    // The link identifies the record by its UUID and the page by a number that counts from 0, so
    // the first page is "?page=0".
    const QString base = "x-zaro-item://" + shown.record->UUID();

    struct Case {
        int page;
        bool fromThumbnails;
    } cases[] = {{0, false}, {2, false}, {0, true}, {1, true}};
    for (const Case& c : cases) {
        pasteboard->clearContents();
        // Both viewers are expected to name this page. The test selects no thumbnail, so the
        // thumbnail view's link also has to follow the navigator.
        shown.pdf->pageNavigator()->jump(c.page, QPointF(), 0);
        if (c.fromThumbnails)
            shown.thumbs->copyPageLink(nullptr);
        else
            shown.pdf->copyPageLink(nullptr);
        EXPECT_EQ(pasteboard->stringForType(NSURLPboardType),
                  base + QStringLiteral("?page=%1").arg(c.page));
        // The record's title goes along as the name of the address.
        EXPECT_EQ(pasteboard->stringForType(CorePasteboardFlavorTypeURLName), "Field notes");
    }

    // Outside a window there is no record: nothing is copied.
    PDFViewer loose;
    // The loose view borrows the tab's document. It is declared after the window and so destroyed
    // before it, while the document still exists.
    loose.setDocument(shown.tab->pdfDocument());
    pasteboard->clearContents();
    loose.copyPageLink(nullptr);
    EXPECT_TRUE(pasteboard->types().isEmpty());
    std::unique_ptr<QMenu> menu(loose.menuForEvent(QPoint(1, 1)));
    EXPECT_EQ(menuTitles(menu.get()), QStringList{"Copy"});
    EXPECT_EQ(menuTitles(menu.get()), QStringList{"Copy"});
    platform::ActionItem item("Copy Page Link", "copyPageLink:");
    // The same item is refused here and accepted by the view in the window, so the answer depends
    // on the record behind the view and not on the item.
    EXPECT_FALSE(loose.validateMenuItem(&item));
    EXPECT_TRUE(shown.pdf->validateMenuItem(&item));
}

TEST_F(PdfViewerTest, PagesLieWhereTheViewDrawsThem)
{
    const QString file = writeFixture("words.pdf", wordsPdf());
    struct Case {
        QPdfView::PageMode mode;
        QPdfView::ZoomMode zoom;
        double factor;
    } cases[] = {
        {QPdfView::PageMode::SinglePage, QPdfView::ZoomMode::Custom, 1.0},
        {QPdfView::PageMode::MultiPage, QPdfView::ZoomMode::Custom, 1.5},
        {QPdfView::PageMode::MultiPage, QPdfView::ZoomMode::FitToWidth, 1.0},
        {QPdfView::PageMode::SinglePage, QPdfView::ZoomMode::FitInView, 1.0},
    };
    BrowserWindow window;
    Shown shown = show(window, file);
    ASSERT_NE(shown.pdf, nullptr);
    window.show();
    for (const Case& c : cases) {
        shown.pdf->setPageMode(c.mode);
        shown.pdf->setZoomMode(c.zoom);
        shown.pdf->setZoomFactor(c.factor);
        // The lambda below refers to this image, so each new grab in the waiting loop is the one
        // it reads from.
        QImage grab;
        auto at = [&](QPointF pagePoint) {
            // The grabbed image is in device pixels, while view points are in logical ones. On a
            // screen with ratio 2 the view point (100, 50) is pixel (200, 100).
            const double ratio = grab.width() / double(shown.pdf->viewport()->width());
            const QPointF view = shown.pdf->viewPointForPagePoint(0, pagePoint);
            return grab.pixelColor(int(view.x() * ratio), int(view.y() * ratio));
        };
        // Pages are rendered in the background: wait for the drawing.
        (void)QTest::qWaitFor(
            [&] {
                // A new image is taken on every attempt, as the black square appears only once the
                // page has been drawn. The result of the wait is ignored because the checks that
                // follow report a page that never came.
                grab = shown.pdf->viewport()->grab().toImage();
                return at(QPointF(125, 175)).lightness() < 40;
            },
            5000);
        EXPECT_LT(at(QPointF(125, 175)).lightness(), 40) << int(c.zoom); // inside the black square
        EXPECT_GT(at(QPointF(20, 280)).lightness(), 230) << int(c.zoom); // white paper
        // And back: the page under a view point.
        QPointF back;
        const QPointF view = shown.pdf->viewPointForPagePoint(0, QPointF(125, 175));
        // The way back starts from whole view pixels, so the page point can be off by a fraction.
        // The checks below therefore allow 1.5 points.
        EXPECT_EQ(shown.pdf->pageAtPoint(view.toPoint(), &back), 0);
        EXPECT_NEAR(back.x(), 125, 1.5);
        EXPECT_NEAR(back.y(), 175, 1.5);
        // Page 0 is a valid page, so a point on no page gives -1.
        EXPECT_EQ(shown.pdf->pageAtPoint(QPoint(1, 1)), -1); // in the margin
    }
    zarotest::keepScreenshot(QStringLiteral("pdf-viewer-words"), window.grab().toImage());
}

TEST_F(PdfViewerTest, TheWindowSizeShowsAPageWhole)
{
    BrowserWindow window;
    Shown shown = show(window, writeFixture("size-words.pdf", wordsPdf()));
    ASSERT_NE(shown.pdf, nullptr);
    window.show();
    PDFViewer* pdf = shown.pdf;
    const QRect screen = window.screen()->availableGeometry();
    // View pixels per page point at 100 %, with 72 points to the inch. At 96 dots per inch this is
    // 1.333, and the page of 400 by 300 points becomes 533 by 400 pixels.
    const double resolution = window.screen()->logicalDotsPerInch() / 72.0;
    struct Case {
        QPdfView::ZoomMode mode;
        double factor;
        double pageScale; // of the 400 × 300 point page
    } cases[] = {{QPdfView::ZoomMode::Custom, 1.0, 1.0},
                 {QPdfView::ZoomMode::Custom, 2.0, 2.0},
                 {QPdfView::ZoomMode::FitToWidth, 3.0, 1.0}};
    // In the FitToWidth row the zoom factor is 3, yet the page counts with scale 1: the factor has
    // a meaning in Custom mode only.
    for (const Case& c : cases) {
        pdf->setZoomMode(c.mode);
        pdf->setZoomFactor(c.factor);
        const QSize size = pdf->maxWindowSizeForPage(0, window.size());
        // What the window needs around the viewer, such as bars and the sidebar. The wanted size
        // is this plus the page, its margins and the frame.
        const QSize extra = window.size() - pdf->size();
        const int pageWidth = int(400 * resolution * c.pageScale);
        const int pageHeight = int(300 * resolution * c.pageScale);
        // The width leaves room for a vertical scroll bar, the height adds none for a horizontal
        // one. Neither may exceed the available screen.
        EXPECT_EQ(size.width(),
                  qMin(screen.width(), extra.width() + pageWidth + pdf->documentMargins().left() +
                                           pdf->documentMargins().right() +
                                           pdf->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                                           2 * pdf->frameWidth()))
            << c.factor;
        EXPECT_EQ(size.height(), qMin(screen.height(),
                                      extra.height() + pageHeight + pdf->documentMargins().top() +
                                          pdf->documentMargins().bottom() + 2 * pdf->frameWidth()))
            << c.factor;
    }
    // A page far larger than the screen is clamped.
    pdf->setZoomMode(QPdfView::ZoomMode::Custom);
    pdf->setZoomFactor(40.0);
    const QSize huge = pdf->maxWindowSizeForPage(0, window.size());
    EXPECT_EQ(huge, screen.size());
    // The document has one page, so index 3 does not exist and the size passed in comes back
    // unchanged.
    EXPECT_EQ(pdf->maxWindowSizeForPage(3, QSize(500, 400)), QSize(500, 400));
}

TEST_F(PdfViewerTest, WordsAndLinksUnderAPoint)
{
    // No window or view is needed here: the page document answers these questions in page points,
    // with the origin at the top left.
    PdfPageDocument pages;
    ASSERT_TRUE(pages.setData(wordsPdf()));
    struct Case {
        QPointF point;
        QString word;
    } cases[] = {
        {{60, 62}, "grey"}, {{140, 62}, "heron"}, {{60, 190}, "visit"},
        {{20, 20}, ""},     {{125, 175}, ""},
    };
    for (const Case& c : cases) {
        // There may be no word at a point, as in the empty corner and on the black square, and the
        // missing word is then compared as an empty string.
        const auto word = pages.wordAt(0, c.point);
        EXPECT_EQ(word ? word->text : QString(), c.word) << c.point.x() << "," << c.point.y();
        if (word) {
            EXPECT_TRUE(word->bounds.contains(c.point));
        }
    }
    EXPECT_FALSE(pages.wordAt(1, QPointF(60, 62)));
    // The link's rectangle runs from 95 to 125 from the bottom, which is 175 to 205 from the top,
    // so y 190 is in its middle.
    EXPECT_EQ(pages.linkAt(0, QPointF(100, 190)), QUrl("http://127.0.0.1:9/colony"));
    EXPECT_TRUE(pages.linkAt(0, QPointF(100, 60)).isEmpty());
    // The index counts all annotations of the page, links included: the link is 0 and the attached
    // file is 1. The same index is what removeAnnotation() expects.
    EXPECT_EQ(pages.annotationAt(0, QPointF(315, 85)), 1);
    EXPECT_EQ(pages.annotationAt(0, QPointF(100, 190)), -1); // a link is no annotation to delete
    EXPECT_TRUE(pages.removeAnnotation(0, 1));
    EXPECT_EQ(pages.annotationAt(0, QPointF(315, 85)), -1);
    EXPECT_TRUE(pages.canUndo());
    // Removing the annotation must not take the link with it, although both are in the page's one
    // list of annotations.
    EXPECT_EQ(pages.linkAt(0, QPointF(100, 190)), QUrl("http://127.0.0.1:9/colony"));
    // An index beyond the list is refused.
    EXPECT_FALSE(pages.removeAnnotation(0, 5));
}

TEST_F(PdfViewerTest, ThePageMenuFollowsTheClickAndTheSelection)
{
    LookUpWindow window;
    Shown shown = show(window, writeFixture("menu-words.pdf", wordsPdf()));
    ASSERT_NE(shown.pdf, nullptr);
    window.show();
    PDFViewer* pdf = shown.pdf;
    pdf->setZoomMode(QPdfView::ZoomMode::Custom);
    pdf->setZoomFactor(1.0);
    QApplication::processEvents();
    // Turns page points into view pixels at the moment of the call, so it follows the zoom set
    // above.
    auto viewAt = [&](double x, double y) {
        return pdf->viewPointForPagePoint(0, QPointF(x, y)).toPoint();
    };

    // A click on a word outside the selection selects the word.
    std::unique_ptr<QMenu> menu(pdf->menuForEvent(viewAt(140, 62)));
    // Building the menu changes the selection: the word becomes selected first, and the items then
    // carry it.
    EXPECT_EQ(pdf->selection().text, "heron");
    QStringList titles = menuTitles(menu.get());
    EXPECT_EQ(titles,
              (QStringList{"Copy", "-", "Highlight", "-", "Rotate Left", "Rotate Right", "-",
                           "Copy Page Link", "Set Title", "Add tag \"heron\"", "See \"heron\""}));
    EXPECT_EQ(itemFor(menu.get(), "topic:")->representedObject().toString(), "heron");
    // The look-up goes to the window directly, which is the object that owns the drawer.
    EXPECT_EQ(itemFor(menu.get(), "topic:")->target(), &window);
    EXPECT_EQ(itemFor(menu.get(), "setContentTitle:")->representedObject().toString(), "heron");

    // Inside a wider selection the selection stays: phrase items instead.
    PDFViewer::Selection wide{0, QRectF(40, 40, 200, 40), "grey heron"};
    // The rectangle covers x 40 to 240 and y 40 to 80, so the click at (140, 62) falls inside it
    // and the word under it does not take over.
    pdf->setSelection(wide);
    menu.reset(pdf->menuForEvent(viewAt(140, 62)));
    EXPECT_EQ(pdf->selection().text, "grey heron");
    titles = menuTitles(menu.get());
    EXPECT_TRUE(titles.contains("Search Phrase"));
    EXPECT_TRUE(titles.contains("See Selected Text"));
    EXPECT_FALSE(titles.contains("See \"heron\""));
    EXPECT_EQ(itemFor(menu.get(), "phrase:")->representedObject().toString(), "grey heron");

    // A selection of more than 256 characters is no title.
    pdf->setSelection(PDFViewer::Selection{0, QRectF(40, 40, 300, 200), QString(257, u'w')});
    menu.reset(pdf->menuForEvent(viewAt(20, 20)));
    EXPECT_FALSE(menuTitles(menu.get()).contains("Set Title"));
    pdf->setSelection(PDFViewer::Selection{0, QRectF(40, 40, 300, 200), QString(256, u'w')});
    menu.reset(pdf->menuForEvent(viewAt(20, 20)));
    EXPECT_TRUE(menuTitles(menu.get()).contains("Set Title"));

    // On the link: the two link items first, with the address.
    pdf->clearSelection();
    menu.reset(pdf->menuForEvent(viewAt(100, 190)));
    titles = menuTitles(menu.get());
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles.mid(0, 3), (QStringList{"Open Link", "Open Link In Tab", "-"}));
    // The second item has tag 1, which sets it apart from "Open Link". Both concern the same
    // address.
    auto* open = qobject_cast<platform::ActionItem*>(menu->actions().at(1));
    EXPECT_EQ(open->tag(), 1);
    EXPECT_EQ(open->representedObject().toUrl(), QUrl("http://127.0.0.1:9/colony"));

    // On the annotation: it can be deleted.
    pdf->clearSelection();
    menu.reset(pdf->menuForEvent(viewAt(315, 85)));
    platform::ActionItem* remove = itemFor(menu.get(), "clear:");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "Delete Annotation");
    // Sends the command the way a choice in the menu would, so this covers the path from the item
    // to the page document and the mark on the window.
    EXPECT_TRUE(platform::ActionRouter::shared().sendAction(remove));
    EXPECT_EQ(shown.pages->annotationAt(0, QPointF(315, 85)), -1);
    EXPECT_TRUE(window.isModified());

    // Beside the page and every word nothing of the record's commands but the link.
    pdf->clearSelection();
    // This point is in the margin. The record is still known, so rotating and the page link
    // remain, while the items that need a word or a selection are gone.
    menu.reset(pdf->menuForEvent(QPoint(1, 1)));
    EXPECT_EQ(menuTitles(menu.get()),
              (QStringList{"Copy", "-", "Rotate Left", "Rotate Right", "-", "Copy Page Link"}));
}

TEST_F(PdfViewerTest, ReadOnlyWindowsAndWindowsWithoutLookUp)
{
    SearchWindow readOnly;
    Shown shown = show(readOnly, writeFixture("ro-words.pdf", wordsPdf()));
    ASSERT_NE(shown.pdf, nullptr);
    readOnly.show();
    shown.pdf->setZoomMode(QPdfView::ZoomMode::Custom);
    QApplication::processEvents();
    // The point lies on the word "heron", so a missing item is due to the window and not to an
    // empty spot.
    const QPoint heron = shown.pdf->viewPointForPagePoint(0, QPointF(140, 62)).toPoint();
    std::unique_ptr<QMenu> menu(shown.pdf->menuForEvent(heron));
    // No highlight, rotation, title or tag; the look-up in the drawer stays.
    EXPECT_EQ(menuTitles(menu.get()),
              (QStringList{"Copy", "-", "Copy Page Link", "See \"heron\""}));
    EXPECT_EQ(shown.pdf->selection().text, "heron");

    // In full screen the drawer cannot be used: no look-up.
    readOnly.setFullScreenFrameForTesting(QRect(0, 0, 1024, 768));
    ASSERT_TRUE(readOnly.enterFullScreenView());
    QApplication::processEvents();
    // The point is worked out again because the page lies elsewhere in the view after the change
    // to full screen.
    menu.reset(
        shown.pdf->menuForEvent(shown.pdf->viewPointForPagePoint(0, QPointF(140, 62)).toPoint()));
    EXPECT_EQ(menuTitles(menu.get()), (QStringList{"Copy", "-", "Copy Page Link"}));
}

TEST_F(PdfViewerTest, AltClickLooksUpTheWordAndADragSelectsText)
{
    LookUpWindow window;
    Shown shown = show(window, writeFixture("alt-words.pdf", wordsPdf()));
    ASSERT_NE(shown.pdf, nullptr);
    window.show();
    PDFViewer* pdf = shown.pdf;
    pdf->setZoomMode(QPdfView::ZoomMode::Custom);
    pdf->setZoomFactor(1.0);
    QApplication::processEvents();
    QWidget* surface = pdf->viewport();
    const QPoint grey = pdf->viewPointForPagePoint(0, QPointF(60, 62)).toPoint();
    const QPoint heron = pdf->viewPointForPagePoint(0, QPointF(140, 62)).toPoint();

    // An Alt-click does two things at once: it selects the word and sends it to the window's
    // topic().
    QTest::mouseClick(surface, Qt::LeftButton, Qt::AltModifier, heron);
    EXPECT_EQ(window.topics, QStringList{"heron"});
    EXPECT_EQ(pdf->selection().text, "heron");

    // Beside every word: nothing.
    QTest::mouseClick(surface, Qt::LeftButton, Qt::AltModifier,
                      pdf->viewPointForPagePoint(0, QPointF(20, 20)).toPoint());
    // The count still includes the first look-up, so 1 means that nothing was added. The same
    // holds for the two checks further down.
    EXPECT_EQ(window.topics.size(), 1);

    // Alt with another modifier is an ordinary click.
    QTest::mouseClick(surface, Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, grey);
    EXPECT_EQ(window.topics.size(), 1);

    // A drag selects text normally and looks nothing up.
    const QPoint from = pdf->viewPointForPagePoint(0, QPointF(51, 62)).toPoint();
    // The text starts at x 50, so the drag runs from the edge of the first letter to near the end
    // of "heron". Whether the last letter is included depends on the width of the glyphs, hence
    // the check for "grey hero".
    const QPoint to = pdf->viewPointForPagePoint(0, QPointF(163, 62)).toPoint();
    QTest::mousePress(surface, Qt::LeftButton, Qt::AltModifier, from);
    // In a move event no button changes, so the button is NoButton, while the left one is listed
    // as held. That is how a view tells a drag from plain movement.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), surface->mapToGlobal(QPointF(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    QApplication::sendEvent(surface, &move);
    // Alt is still down on release, so the distance moved is what keeps this from being a look-up.
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::AltModifier, to);
    EXPECT_EQ(window.topics.size(), 1);
    EXPECT_TRUE(pdf->selection().text.simplified().startsWith("grey hero"))
        << pdf->selection().text.toStdString();
    EXPECT_EQ(pdf->selection().page, 0);
    waitForDrawing(pdf);
    zarotest::keepScreenshot(QStringLiteral("pdf-viewer-selection"), window.grab().toImage());

    // A plain click clears the selection.
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier,
                      pdf->viewPointForPagePoint(0, QPointF(20, 20)).toPoint());
    EXPECT_TRUE(pdf->selection().isEmpty());

    // A window that cannot use its see-also drawer (in full screen): an
    // Alt-click is an ordinary click.
    BrowserWindow plain;
    Shown other = show(plain, writeFixture("alt-plain.pdf", wordsPdf()));
    plain.show();
    plain.setFullScreenFrameForTesting(QRect(0, 0, 1024, 768));
    ASSERT_TRUE(plain.enterFullScreenView());
    other.pdf->setZoomMode(QPdfView::ZoomMode::Custom);
    QApplication::processEvents();
    // A look-up would leave "heron" selected and an ignored click would leave this text. An empty
    // selection afterwards therefore shows that the click was treated as an ordinary one.
    other.pdf->setSelection(PDFViewer::Selection{0, QRectF(40, 40, 200, 40), "grey heron"});
    QTest::mouseClick(other.pdf->viewport(), Qt::LeftButton, Qt::AltModifier,
                      other.pdf->viewPointForPagePoint(0, QPointF(140, 62)).toPoint());
    EXPECT_TRUE(other.pdf->selection().isEmpty());
}

TEST_F(PdfViewerTest, ClickedLinksGoToTheWindow)
{
    BrowserWindow window;
    Shown shown = show(window, writeFixture("link-words.pdf", wordsPdf()));
    ASSERT_NE(shown.pdf, nullptr);
    window.show();
    shown.pdf->setZoomMode(QPdfView::ZoomMode::Custom);
    QApplication::processEvents();
    const QUrl colony("http://127.0.0.1:9/colony");
    const QPoint link = shown.pdf->viewPointForPagePoint(0, QPointF(100, 190)).toPoint();

    // "Open Link" opens outside, "Open Link In Tab" in a new tab.
    std::unique_ptr<QMenu> menu(shown.pdf->menuForEvent(link));
    // Both items belong to the menu, so they are used up before it is released below.
    auto* outside = qobject_cast<platform::ActionItem*>(menu->actions().at(0));
    auto* inTab = qobject_cast<platform::ActionItem*>(menu->actions().at(1));
    ASSERT_EQ(outside->selector(), "openLink:");
    EXPECT_TRUE(platform::ActionRouter::shared().sendAction(outside));
    QApplication::processEvents();
    // The outside opening is recorded by the fixture's workspace, so no browser starts.
    EXPECT_EQ(workspace.opened, QList<QUrl>{colony});
    const int tabs = int(window.zaroTabs().size());
    EXPECT_TRUE(platform::ActionRouter::shared().sendAction(inTab));
    QApplication::processEvents();
    EXPECT_EQ(int(window.zaroTabs().size()), tabs + 1);
    menu.reset();

    // A click on the link: the window shows the page in the tab instead of
    // the PDF (after the click, so the view is not removed under it).
    BrowserWindow second;
    Shown other = show(second, writeFixture("link-words-2.pdf", wordsPdf()));
    second.show();
    other.pdf->setZoomMode(QPdfView::ZoomMode::Custom);
    QApplication::processEvents();
    QTest::mouseClick(other.pdf->viewport(), Qt::LeftButton, Qt::NoModifier,
                      other.pdf->viewPointForPagePoint(0, QPointF(100, 190)).toPoint());
    // The click only schedules the change. The view that is handling the mouse event must outlive
    // it, and the next round of events then replaces it with a web view.
    EXPECT_NE(other.tab->pdfView(), nullptr); // not yet
    QApplication::processEvents();
    EXPECT_EQ(other.tab->pdfView(), nullptr);
    ASSERT_NE(other.tab->webView(), nullptr);
    // Still the one address from the menu command above: the click stayed inside the window.
    EXPECT_EQ(workspace.opened.size(), 1);
}

TEST_F(PdfViewerTest, ScreenshotOfAPdfWithItsThumbnails)
{
    BrowserWindow window;
    Shown shown = show(window, writePdf("shot.pdf", 4));
    ASSERT_NE(shown.thumbs, nullptr);
    window.show();
    shown.thumbs->item(1)->setSelected(true);
    // Turns the second page on its side, so the picture shows a thumbnail of another shape among
    // upright ones.
    shown.thumbs->rotateRight(nullptr);
    QApplication::processEvents();
    // Every thumbnail fits the sidebar.
    EXPECT_LE(shown.thumbs->iconSize().width(), shown.thumbs->viewport()->width());
    waitForDrawing(shown.pdf);
    zarotest::keepScreenshot(QStringLiteral("pdf-viewer-thumbnails"), window.grab().toImage());
}

// The page view draws on a thread of its own: a tab that shows another
// record, empties itself or closes while pages are being drawn lets go of
// the document only once the view no longer draws from it.
TEST_F(PdfViewerTest, ATabLetsGoOfItsPdfWhilePagesAreDrawn)
{
    // With 80 pages there is enough to draw that the work is likely to be under way when the tab
    // lets go.
    const QString file = writePdf("many.pdf", 80);
    KRecord* other = create(PlainTextType, "Other", "words");
    ASSERT_NE(other, nullptr);
    enum class Then { ShowsAnother, Empties, Closes };
    for (const Then then : {Then::ShowsAnother, Then::Empties, Then::Closes}) {
        for (int round = 0; round < 3; ++round) {
            // The trace joins both counters: 12 is the second way of letting go, Empties, in its
            // third round.
            SCOPED_TRACE(int(then) * 10 + round);
            // Held by pointer so that the window can be destroyed at a chosen moment inside the
            // loop.
            auto window = std::make_unique<BrowserWindow>();
            window->show();
            Shown shown =
                show(*window, file, QStringLiteral("Many %1 %2").arg(int(then)).arg(round));
            ASSERT_TRUE(shown.pdf);
            shown.pdf->setPageMode(QPdfView::PageMode::MultiPage);
            // Pages asked for at one size after another, none waited for.
            for (int step = 0; step < 6; ++step) {
                // The factor grows from 0.5 to 2.5 and the page jumps in steps of 13, from 0 to
                // 65. Images drawn for one step are of little use for the next, so new ones are
                // requested each time.
                shown.pdf->setZoomFactor(0.5 + step * 0.4);
                shown.pdf->pageNavigator()->jump(step * 13 % 80, QPointF(), 0);
                // repaint() paints at once, where update() could merge several steps into one, so
                // each step really asks for its pages.
                shown.pdf->viewport()->repaint();
                QTest::qWait(1);
            }
            // A QPointer turns null when its object is destroyed, which makes it possible to ask
            // about the view without touching freed memory.
            QPointer<PDFViewer> view(shown.pdf);
            if (then == Then::ShowsAnother)
                EXPECT_NE(window->setUpCurrentZaroTabForRecord(other, {}), nullptr);
            else if (then == Then::Empties)
                shown.tab->removeViews();
            // Objects given to deleteLater() are not reliably destroyed by processEvents() alone
            // when no event loop is running around the test, so their deletion is carried out
            // explicitly here.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            // In the Closes case nothing has happened to the view yet. It goes with the window in
            // the next line, which is the step that this case tests.
            if (then != Then::Closes) EXPECT_TRUE(view.isNull()) << "the tab's old view is gone";
            window.reset();
            // Gives results that arrive late from the drawing thread a chance to be delivered
            // while the test is still watching.
            QTest::qWait(5);
        }
    }
}

} // namespace

#include "PdfViewerTest.moc"
