// A tab's editing state over a real database: the change counter, saving
// back into the record, what database operations on the record do to the
// tab, splitting a document in two, and the tab's back/forward history.
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/windows/ZaroQuickLook.h"
#include "Zaro/windows/ZaroWindowServices.h"
#include "platform/FaultPlan.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfPageNavigator>
#include <QtPdfWidgets/QPdfView>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// Takes a tab through editing, saving, reloading, splitting and history, and compares what its
// view shows with what the record in the database holds. ReloadingServices closes the loop: a save
// calls it back, it counts the save and, when a test has given it a window, has that window reload
// its views. TabEditingTest installs it and registers the database before each test and undoes
// both afterwards. Tests that need other window services install a local object of their own,
// which the tear-down detaches.
const QByteArray kRtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}{\\colortbl;\\red200\\green0\\blue0;}"
                        "\\f0\\fs24 Herons \\cf1 nest\\cf0  by the lake.}";

// The database's saves reload the views at once: passed on to the window,
// as the application does.
class ReloadingServices : public dbtest::FakeServices {
public:
    using FakeServices::FakeServices;
    // Called from within a save, so the views are reloaded before the save returns to the test.
    // The count goes up with or without a window, which lets a test tell whether anything was
    // saved.
    void reloadImmediatelyAfterModificationOfRecord(KBase2&, KRecord* record) override
    {
        ++modifications;
        if (window) window->reloadViewsAfterOperation(KOperationModified, {record});
    }
    // Borrowed from the test and null unless it sets one; while null, saves are only counted.
    ZaroWindow* window = nullptr;
    int modifications = 0;
};

class TabEditingTest : public WindowsTest {
protected:
    void SetUp() override
    {
        // Comes first so that kbase is there to register and the reloading services replace those
        // of the base fixture.
        WindowsTest::SetUp();
        KBaseServices::setShared(&reloading);
        // History entries name records by UUID in the open databases.
        KBase2::addKBase(kbase);
    }
    void TearDown() override
    {
        // Undone before the base tear-down, while kbase still exists. The window services are
        // cleared because some tests install a local object that has gone by now.
        KBase2::removeKBase(kbase);
        KBaseServices::setShared(&services);
        ZaroWindowServices::setShared(nullptr);
        WindowsTest::TearDown();
    }
    static void type(TextView* text, qint64 at, const QString& characters)
    {
        // A fresh cursor leaves the view's own caret and selection out of it. It starts at 0 and
        // stays there if Qt refuses a position past the end, so the position passed in must lie
        // within the text.
        QTextCursor cursor(text->document());
        cursor.setPosition(int(at));
        cursor.insertText(characters);
    }
    ReloadingServices reloading{clock};
};

TEST_F(TabEditingTest, TheChangeCounterCountsOnlyWhileEditable)
{
    KRecord* note = create(PlainTextType, "Note", "Grey herons.");
    BrowserWindow window;
    ZaroTab* tab = window.currentZaroTab();

    // Without a record only a reset answers, and only when something was counted.
    EXPECT_FALSE(tab->setModified(1));
    EXPECT_FALSE(tab->setModified(0));

    // The record itself is not locked: being static is enough to make the tab refuse to count.
    ZaroTab::ShowOptions fixed;
    fixed.isStatic = true;
    tab->setRecord(note, fixed);
    ASSERT_FALSE(tab->isEditable());
    EXPECT_FALSE(tab->setModified(1));
    EXPECT_FALSE(tab->isModified());

    tab->setRecord(note, {});
    ASSERT_TRUE(tab->isEditable());
    // setModified adds to the counter, except that 0 resets it, and returns whether the modified
    // state changed. The steps take the counter through 1, 2, 0, 3, 0, 0, so going from 1 to 2
    // reports no change, and neither does resetting a counter that is already 0.
    struct Step {
        qint32 count;
        bool flipped;
        bool modified;
    } steps[] = {{1, true, true}, {1, false, true}, {-2, true, false}, {3, true, true}, {0, true, false},
                 {0, false, false}};
    for (const Step& step : steps) {
        EXPECT_EQ(tab->setModified(step.count), step.flipped) << step.count;
        EXPECT_EQ(tab->isModified(), step.modified) << step.count;
    }
}

TEST_F(TabEditingTest, EditsOfTheCharactersMarkTheTabButDisplayMarksDoNot)
{
    KRecord* note = create(PlainTextType, "Note", "Grey herons nest by the lake.");
    BrowserWindow window;
    window.setUpCurrentZaroTabForRecord(note, {});
    ZaroTab* tab = window.currentZaroTab();
    ASSERT_NE(tab->textView(), nullptr);
    // Highlighting alters how the words are drawn, not the characters, and must not ask for a
    // save. It is tested before typing, since afterwards the tab is modified anyway.
    tab->highlightStrings({"herons"}, false);
    EXPECT_FALSE(tab->isModified());
    EXPECT_FALSE(window.isWindowModified());
    type(tab->textView(), 0, "Two ");
    EXPECT_TRUE(tab->isModified());
    EXPECT_TRUE(window.isWindowModified());
    // Saved, the next edit counts again.
    ASSERT_TRUE(window.saveCurrentZaroTab());
    EXPECT_FALSE(tab->isModified());
    type(tab->textView(), 0, "All ");
    EXPECT_TRUE(tab->isModified());
}

TEST_F(TabEditingTest, SavingWritesTheViewsContentIntoTheRecord)
{
    KRecord* plain = create(PlainTextType, "Plain", "Herons.");
    KRecord* rich = create(RTFType, "Rich", QString(), kRtf);
    ASSERT_TRUE(plain && rich);
    struct Case {
        KRecord* record;
        QString expected;
    } cases[] = {{plain, "Grey Herons."}, {rich, "Grey Herons nest by the lake."}};
    for (const Case& c : cases) {
        BrowserWindow window;
        window.setUpCurrentZaroTabForRecord(c.record, {});
        ZaroTab* tab = window.currentZaroTab();
        ASSERT_NE(tab->textView(), nullptr);
        type(tab->textView(), 0, "Grey ");
        ASSERT_TRUE(window.isModified());
        EXPECT_TRUE(window.saveCurrentZaroTab()) << c.expected.toStdString();
        EXPECT_FALSE(window.isModified());
        EXPECT_EQ(c.record->plainText().trimmed(), c.expected);
    }
    // The rich text keeps its colours.
    BrowserWindow again;
    again.setUpCurrentZaroTabForRecord(rich, {});
    QTextCursor cursor(again.textView()->document());
    // charFormat describes the character before the cursor. With "Grey " in front, "nest" covers
    // 12 to 15, so position 13 reads the format of its n, which cf1 makes red 200, 0, 0.
    cursor.setPosition(13); // in "nest"
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(200, 0, 0));
}

TEST_F(TabEditingTest, SavingTheTabsOwnRecordKeepsItsViewButAnotherSaveRebuildsIt)
{
    KRecord* note = create(PlainTextType, "Note", "Grey herons.\n" + QString("line\n").repeated(300));
    BrowserWindow window;
    // With the window known to the services, saving the tab comes back to that same tab as a
    // reload.
    reloading.window = &window;
    window.setUpCurrentZaroTabForRecord(note, {});
    ZaroTab* tab = window.currentZaroTab();
    TextView* view = tab->textView();
    ASSERT_NE(view, nullptr);
    type(view, 0, "Two ");
    // Six characters from 5 on, "rey he": a selection that a rebuilt view would not have by
    // chance.
    view->setSelectedRange(makeRange(5, 6));
    ASSERT_TRUE(window.saveCurrentZaroTab());
    EXPECT_EQ(reloading.modifications, 1);
    // The reload of its own save left the view, its selection and text.
    EXPECT_EQ(tab->textView(), view);
    EXPECT_EQ(view->selectedRange(), makeRange(5, 6));
    EXPECT_TRUE(note->plainText().startsWith("Two Grey herons."));

    // Another window's save of the record: the view shows the new content.
    ZaroTab* other = window.setUpNewZaroTabForRecord(note);
    ASSERT_NE(other->textView(), nullptr);
    // This tab shows the same record in the same window, so its save reaches the first tab through
    // the reload.
    type(other->textView(), 0, "Three ");
    EXPECT_TRUE(window.saveTab(other));
    // The old view may be gone by now, so only its address is compared.
    EXPECT_NE(tab->textView(), view) << "rebuilt";
    ASSERT_NE(tab->textView(), nullptr);
    EXPECT_TRUE(tab->textView()->toPlainText().startsWith("Three Two Grey"));
}

TEST_F(TabEditingTest, AFailedSaveKeepsTheTabModifiedAndSaysSo)
{
    KRecord* note = create(PlainTextType, "Note", "Herons.");
    BrowserWindow window;
    window.setUpCurrentZaroTabForRecord(note, {});
    ZaroTab* tab = window.currentZaroTab();
    type(tab->textView(), 0, "Grey ");
    zarotest::LogCapture log;
    {
        // The first write from here on fails as on a full disk. The plan ends with the block,
        // which is what lets the later save succeed.
        platform::ScopedFaultPlan plan;
        plan->failCall(platform::FileOperation::Write, 1, platform::FileFault::NoSpace);
        EXPECT_FALSE(window.saveCurrentZaroTab());
        // Makes sure the save got as far as the planned fault; otherwise a failure from elsewhere
        // could pass for this one.
        EXPECT_TRUE(plan->hasFired());
    }
    EXPECT_TRUE(tab->isModified());
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_EQ(tab->textView()->toPlainText(), "Grey Herons.");
    EXPECT_EQ(note->plainText(), "Herons.");
    EXPECT_TRUE(log.contains("could not be saved"));
    // Once the disk takes it, the same edits are saved.
    EXPECT_TRUE(window.saveCurrentZaroTab());
    EXPECT_EQ(note->plainText(), "Grey Herons.");
}

TEST_F(TabEditingTest, LockingSavesFirstAndUnlockingNeverSaves)
{
    KRecord* note = create(PlainTextType, "Note", "Herons.");
    BrowserWindow window;
    window.setUpCurrentZaroTabForRecord(note, {});
    ZaroTab* tab = window.currentZaroTab();
    type(tab->textView(), 0, "Grey ");

    // The record is locked before the window hears of it, so the tab has to save its pending edit
    // into a record that is locked already.
    note->setLocked(true);
    window.reloadViewsAfterOperation(KOperationLocking, {note});
    EXPECT_EQ(note->plainText(), "Grey Herons.") << "saved before it became read-only";
    EXPECT_FALSE(tab->isEditable());
    EXPECT_TRUE(tab->textView()->isReadOnly());
    EXPECT_FALSE(tab->isModified());
    EXPECT_FALSE(tab->setModified(1));

    note->setLocked(false);
    const int saves = reloading.modifications;
    window.reloadViewsAfterOperation(KOperationLocking, {note});
    EXPECT_EQ(reloading.modifications, saves);
    EXPECT_TRUE(tab->isEditable());
    EXPECT_FALSE(tab->textView()->isReadOnly());

    // Restored properties save only when the record is locked by them.
    type(tab->textView(), 0, "Two ");
    // The record is unlocked here, so the pending "Two " stays in the view only and the tab stays
    // modified.
    window.reloadViewsAfterOperation(KOperationProperties, {note});
    EXPECT_EQ(note->plainText(), "Grey Herons.");
    EXPECT_TRUE(tab->isModified());
}

TEST_F(TabEditingTest, OperationsOnTheShownRecord)
{
    KRecord* note = create(PlainTextType, "Note", "Herons.");
    KRecord* other = create(PlainTextType, "Other", "Egrets.");
    BrowserWindow window;
    window.setUpCurrentZaroTabForRecord(other, {});
    ZaroTab* tab = window.setUpNewZaroTabForRecord(note);
    // Kept as a mark of identity: the same pointer later means the view was left alone, another
    // one that it was rebuilt.
    TextView* view = tab->textView();

    // Not about the tab's record: nothing for this tab.
    window.reloadViewsAfterOperation(KOperationModified, {other});
    EXPECT_EQ(tab->textView(), view);
    // The title follows the record.
    kbase->setTitle("Heron notes", note, false);
    window.reloadViewsAfterOperation(KOperationTitle, {note});
    EXPECT_EQ(tab->title(), "Heron notes");
    // A new path or content shows the record again.
    EXPECT_EQ(window.reloadViewsAfterOperation(KOperationPath, {note}) & 1u, 1u);
    EXPECT_NE(tab->textView(), view);
    // Deleted but still in the database (another parent): the tab stays.
    EXPECT_EQ(window.reloadViewsAfterOperation(KOperationDelete, {note}) & ZaroTab::kReloadClosedTab, 0u);
    EXPECT_EQ(window.zaroTabs().size(), 2);

    ASSERT_TRUE(kbase->deleteRecords({note}, kbase->rootGroup(), false, false));
    ASSERT_TRUE(note->isObsoleteContainer());
    const quint32 bits = window.reloadViewsAfterOperation(KOperationDelete, {note});
    // The result is a set of bits, so the closing bits are masked out and others may be set as
    // well.
    EXPECT_EQ(bits & ZaroTab::kReloadClosedTab, ZaroTab::kReloadClosedTab);
    EXPECT_EQ(window.zaroTabs().size(), 1);
    EXPECT_EQ(window.currentZaroTab()->record(), other);
}

TEST_F(TabEditingTest, SplittingATextPutsTheTailIntoANewRecord)
{
    // The caret divides the text: 13 characters, "Herons nest. ", stay and the rest moves. In the
    // rich text it counts visible characters and not RTF codes, so 7 falls right after "Herons ".
    struct Case {
        unsigned type;
        QString text;
        QByteArray data;
        qint64 caret;
        QString head;
        QString tail;
    } cases[] = {
        {PlainTextType, "Herons nest. Egrets fish.", {}, 13, "Herons nest. ", "Egrets fish."},
        {RTFType, {}, kRtf, 7, "Herons ", "nest by the lake."},
    };
    for (const Case& c : cases) {
        KRecord* record = create(c.type, "Lake", c.text, c.data);
        ASSERT_NE(record, nullptr);
        BrowserWindow window;
        window.setUpCurrentZaroTabForRecord(record, {});
        ZaroTab* tab = window.currentZaroTab();
        // Not at the very start or end.
        for (qint64 at : {qint64(0), qint64(tab->textView()->document()->characterCount() - 1)}) {
            // characterCount includes the closing paragraph mark: the plain text has 25 characters
            // and a count of 26, so its end is 25. Splitting at either end would leave one part
            // empty.
            tab->textView()->setSelectedRange(makeRange(at, 0));
            EXPECT_FALSE(tab->canSplitDocument()) << at;
        }
        tab->textView()->setSelectedRange(makeRange(c.caret, 0));
        ASSERT_TRUE(tab->canSplitDocument());
        KRecord* created = tab->splitDocument();
        ASSERT_NE(created, nullptr) << c.tail.toStdString();
        // Both cases expect "Lake 2", although the first one has left such a record in the
        // database: the number does not climb past existing titles.
        EXPECT_EQ(created->title(), "Lake 2");
        EXPECT_EQ(created->plainText().trimmed(), c.tail);
        EXPECT_EQ(record->plainText(), c.head);
        EXPECT_EQ(tab->textView()->toPlainText(), c.head);
        EXPECT_TRUE(kbase->incomingGroup()->childTable()->rows().contains(created));
        if (c.type == RTFType) {
            EXPECT_TRUE(created->isRich());
        }
    }
}

TEST_F(TabEditingTest, ASplitWhoseNewRecordFailsLosesNothing)
{
    // Records made while editing go to a place that takes none.
    class NowhereServices : public ZaroWindowServices {
    public:
        // Hands out a plain text record as the group, so that adding the new record below it has
        // to fail.
        KRecord* groupForEditing(KBase2*) override { return target; }
        KRecord* target = nullptr;
    } nowhere;
    KRecord* record = create(PlainTextType, "Lake", "Herons nest. Egrets fish.");
    nowhere.target = create(PlainTextType, "Not a group", "words");
    ZaroWindowServices::setShared(&nowhere);
    BrowserWindow window;
    window.setUpCurrentZaroTabForRecord(record, {});
    ZaroTab* tab = window.currentZaroTab();
    tab->textView()->setSelectedRange(makeRange(13, 0));
    zarotest::LogCapture log;
    // If the text were cut before the new record exists, "Egrets fish." could be lost here, so the
    // view and the record are both checked for the whole text.
    EXPECT_EQ(tab->splitDocument(), nullptr);
    EXPECT_EQ(tab->textView()->toPlainText(), "Herons nest. Egrets fish.");
    EXPECT_EQ(record->plainText(), "Herons nest. Egrets fish.");
    EXPECT_TRUE(log.contains("could not be split"));
}

TEST_F(TabEditingTest, SplittingAPDFAtTheCurrentPage)
{
    KRecord* record = create(PDFType, "Survey", QString(), QByteArray(), writePdf("survey.pdf", 4));
    ASSERT_NE(record, nullptr);
    BrowserWindow window;
    window.resize(700, 500);
    window.setUpCurrentZaroTabForRecord(record, {});
    ZaroTab* tab = window.currentZaroTab();
    ASSERT_NE(tab->pdfView(), nullptr);
    ASSERT_TRUE(tab->sidebarVisible());
    // A split moves the current page and those after it into the new record, so from the first
    // page nothing would remain.
    EXPECT_FALSE(tab->canSplitDocument()) << "on the first page";
    // Indexes start at 0: this is the second of four pages, so one page stays and three move.
    tab->goToPageAtIndex(1);
    ASSERT_TRUE(tab->canSplitDocument());
    KRecord* created = tab->splitDocument();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->title(), "Survey 2");
    QPdfDocument tail, head;
    tail.load(created->existingPath());
    head.load(record->existingPath());
    EXPECT_EQ(tail.pageCount(), 3);
    EXPECT_EQ(head.pageCount(), 1);
    EXPECT_TRUE(tail.getAllText(2).text().contains("heron sighting"));
}

TEST_F(TabEditingTest, APreviewedFileOfADatabaseOpensAsItsRecord)
{
    class Opening : public ZaroWindowServices {
    public:
        bool shouldOpenDoubleClickedRecord(KRecord*, bool external) override
        {
            externals << external;
            return agree;
        }
        void openRecord(KRecord* record) override { opened << record; }
        QList<bool> externals;
        QList<KRecord*> opened;
        bool agree = true;
    } opening;
    ZaroWindowServices::setShared(&opening);
    KRecord* picture = create(PictureType, "Lake", QString(), QByteArray(), writePicture("lake.png"));
    ASSERT_NE(picture, nullptr);
    const QUrl file = QUrl::fromLocalFile(picture->existingPath());
    ZaroQuickLookDelegate delegate;
    // The opened field is a running total over the cases, not a number per case. The file is
    // opened once when the service agrees; the refused repeat leaves the total at 1.
    struct Case {
        QUrl url;
        bool panelOpensIt;
        bool agree;
        int opened;
    } cases[] = {
        {QUrl("https://example.org/lake.png"), true, true, 0},
        {QUrl(), true, true, 0},
        {QUrl::fromLocalFile(path("elsewhere.png")), true, true, 0},
        {file, false, true, 1},
        {file, false, false, 1}, // refused: not opened, and the panel does not open it either
    };
    for (const Case& c : cases) {
        opening.agree = c.agree;
        EXPECT_EQ(delegate.previewPanelShouldOpenURL(c.url), c.panelOpensIt) << c.url.toString().toStdString();
        EXPECT_EQ(opening.opened.size(), c.opened) << c.url.toString().toStdString();
    }
    EXPECT_EQ(opening.opened.value(0), picture);
    // Two entries only: the three addresses that belong to no record never reach the service.
    EXPECT_EQ(opening.externals, (QList<bool>{true, true}));
}

// --- History --------------------------------------------------------------------------------------------

TEST_F(TabEditingTest, HistoryOfVisits)
{
    QHash<QString, KRecord*> records;
    for (const char* name : {"A", "B", "C", "D"})
        records.insert(name, create(PlainTextType, name, QStringLiteral("Text of %1").arg(name)));
    // Steps: a name visits it, "<" goes back, ">" forward, "-X" forgets X.
    struct Case {
        QStringList steps;
        // Opening a record from the middle drops what lay ahead: after A, B, C and two steps back,
        // D leaves A, D. A record visited again moves to the end instead of being listed twice, so
        // A, B, A gives B, A.
        QStringList history;
        // Can be a record the history no longer lists: forgetting C leaves it on show with A, B
        // behind it. The next step back then goes to B, and A is still behind that.
        QString shown;
        bool back;
        bool forward;
    } cases[] = {
        {{"A", "B", "C", "<", "<"}, {"A", "B", "C"}, "A", false, true},
        {{"A", "B", "C", "<", "<", "D"}, {"A", "D"}, "D", true, false},
        {{"A", "B", "A"}, {"B", "A"}, "A", true, false},
        {{"A", "B", "A", "<"}, {"B", "A"}, "B", false, true},
        {{"A"}, {"A"}, "A", false, false},
        {{"A", "B", "C", "<", ">"}, {"A", "B", "C"}, "C", true, false},
        {{"A", "B", "C", "-C"}, {"A", "B"}, "C", true, false},
        {{"A", "B", "C", "-C", "<"}, {"A", "B"}, "B", true, false},
    };
    for (const Case& c : cases) {
        const std::string name = c.steps.join(' ').toStdString();
        BrowserWindow window;
        ZaroTab* tab = window.currentZaroTab();
        for (const QString& step : c.steps) {
            if (step == "<") {
                EXPECT_TRUE(window.canGoBack()) << name;
                window.goBackAction(nullptr);
            } else if (step == ">") {
                window.goForwardAction(nullptr);
            } else if (step.startsWith('-')) {
                tab->removeRecordFromHistory(records.value(step.mid(1)));
            } else {
                window.openContentInSameWindow(QVariant::fromValue(records.value(step)));
            }
        }
        QStringList titles;
        // The lookup finds the records only because the set-up registered kbase.
        for (const ZaroTab::HistoryEntry& entry : tab->history())
            titles << KBase2::recordWithUUIDInKBases(entry.uuid, false)->title();
        EXPECT_EQ(titles, c.history) << name;
        EXPECT_EQ(tab->record()->title(), c.shown) << name;
        EXPECT_EQ(tab->canGoBackInHistory(), c.back) << name;
        EXPECT_EQ(tab->canGoForwardInHistory(), c.forward) << name;
        EXPECT_EQ(window.beepCount(), 0) << name;
    }
    // Nothing to go to: a beep.
    BrowserWindow window;
    window.openContentInSameWindow(QVariant::fromValue(records.value("A")));
    // After a single visit neither direction has an entry, so each action beeps once.
    window.goBackAction(nullptr);
    window.goForwardAction(nullptr);
    EXPECT_EQ(window.beepCount(), 2);
}

TEST_F(TabEditingTest, GoingBackReturnsToWhereTheRecordWasLeft)
{
    KRecord* a = create(PlainTextType, "Long", "Top.\n" + QString("filler line\n").repeated(400));
    KRecord* b = create(PlainTextType, "Short", "Egrets.");
    BrowserWindow window;
    // A small, visible window makes the 400 filler lines far higher than the view, which gives the
    // scroll bar its range.
    window.resize(500, 300);
    window.show();
    window.openContentInSameWindow(QVariant::fromValue(a));
    ZaroTab* tab = window.currentZaroTab();
    QScrollBar* bar = tab->scrollView()->verticalScrollBar();
    // setValue clips to the maximum, so without a range beyond 1000 the position below would not
    // be reached.
    ASSERT_GT(bar->maximum(), 1000);
    bar->setValue(1000);
    const QRect left = tab->visibleRect();
    window.openContentInSameWindow(QVariant::fromValue(b));
    ASSERT_EQ(tab->history().size(), 2);
    EXPECT_EQ(tab->history().first().rect, left);
    window.goBackAction(nullptr);
    EXPECT_EQ(tab->record(), a);
    // The scroll bar is fetched again because showing the other record may have replaced the view.
    // The leeway of 20 allows for a position restored from a rectangle and not from the bar's own
    // value.
    EXPECT_NEAR(tab->scrollView()->verticalScrollBar()->value(), 1000, 20);
    // The zero rectangle forgets the position.
    tab->setVisibleRectForRecord(QRect(0, 0, 0, 0), a);
    // The entry itself stays in the history; only its rectangle is cleared, and the sender then
    // leaves out the Rect key.
    EXPECT_TRUE(tab->history().first().rect.isNull());
    EXPECT_FALSE(ZaroTab::historyEntrySender(tab->history().first()).contains("Rect"));
    EXPECT_EQ(ZaroTab::historyEntrySender(tab->history().first()).value("").toString(), a->UUID());
}

} // namespace
