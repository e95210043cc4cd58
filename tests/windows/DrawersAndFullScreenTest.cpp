// The see-also drawer of a document window (topics, phrases, refreshing by
// record, opening from its list, moving into proposed groups) and the
// full-screen view (entering, leaving, what each tab changes and restores).
#include "tests/windows/CommandsTestSupport.h"
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/TableDataSource.h"
#include "Zaro/windows/FullScreenBackground.h"
#include "frameworks/kernel/DatabaseNets.h"
#include "platform/Pasteboard.h"
#include "platform/gui/QuickLookController.h"
#include "platform/gui/NSDrawerExtended.h"
#include "platform/gui/ScalingScrollView.h"
#include "tests/support/TestImages.h"

#include <QtCore/QMimeData>
#include <QtGui/QTextCursor>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// The colour table's entry 0 is the automatic colour, so \cf1 means the red of 200, 0, 0 and \cf0
// goes back to the default. Only the word "nest" is red. The second space after \cf0 belongs to
// the text, as the first just ends the control word.
const QByteArray kRedRtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}{\\colortbl;\\red200\\green0\\blue0;}"
                           "\\f0\\fs28 Herons \\cf1 nest\\cf0  by the lake at dawn.}";

// The three records overlap on purpose: "egrets" and "reeds" occur in two of them, "herons nest"
// in one. The tests can therefore name the rows they expect. Each test starts with a database
// already registered and a drawer already created.
class DrawersTest : public WindowsTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since kbase and create come from it and are used right below.
        WindowsTest::SetUp();
        kernel::configureDatabaseNets(*kbase->brain());
        KBase2::addKBase(kbase);
        heron = create(PlainTextType, "Heron", "Grey herons nest by the lake in spring.");
        egret = create(PlainTextType, "Egret", "Egrets fish in the reeds by the lake.");
        both = create(PlainTextType, "Herons and egrets", "Herons and egrets share the reeds.");
        window.base = kbase;
        window.resize(900, 600);
        window.createSeeDrawer();
    }
    void TearDown() override
    {
        // The database is unregistered before the base class tears down. The window is a member,
        // so it is still alive at this point and goes only with the fixture.
        KBase2::removeKBase(kbase);
        WindowsTest::TearDown();
    }
    static QString titleHeader(SearchResultsView* table)
    {
        // The column is found by its identifier, so the helper does not depend on the order of
        // columns.
        const int column = table->tableModel().columnOfIdentifier("title");
        return table->model()->headerData(column, Qt::Horizontal).toString();
    }
    // The titles come back sorted, so the tests check which records are listed and not how they
    // are ranked.
    static QStringList rows(SearchResultsView* table) { return sortedRowTitles(table); }
    static void selectRecord(SearchResultsView* table, KRecord* record)
    {
        // The row is looked up from the record, because the order of results is not fixed. A
        // failing ASSERT here leaves only this helper, and the calling test goes on without a
        // selection.
        const qsizetype row = table->tableModel().dataSource().indexOfRecord(record);
        ASSERT_GE(row, 0);
        table->selectionModel()->select(table->model()->index(int(row), 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    RecordingServices windowServices;
    KRecord* heron = nullptr;
    KRecord* egret = nullptr;
    KRecord* both = nullptr;
    // Members are destroyed in reverse order, so the window goes first, while the services
    // declared above still exist.
    BrowserWindow window;
};

TEST(DrawerPhrases, WordsJoinedByHyphensInQuotes)
{
    // Spaces and punctuation both separate words, and runs of them count once: "reed, bed; lake."
    // gives three words and two hyphens. A single word is still quoted.
    struct Case {
        QString phrase;
        QString term;
    } cases[] = {{"alpha beta", "\"alpha-beta\""},
                 {"  grey   heron  ", "\"grey-heron\""},
                 {"heron", "\"heron\""},
                 {"reed, bed; lake.", "\"reed-bed-lake\""}};
    for (const Case& c : cases) EXPECT_EQ(ZaroWindow::phraseSearchTerm(c.phrase), c.term) << c.phrase.toStdString();
}

TEST_F(DrawersTest, TopicsOfOneWordHighlightAndOfSeveralWordsDoNot)
{
    window.topicForText("egrets", nullptr);
    EXPECT_TRUE(window.seeDrawer()->isOpen());
    EXPECT_EQ(titleHeader(window.seeAlsoTable()), "Topics");
    // The list holds the records that contain the word, including one where it stands in the
    // middle of a longer text.
    EXPECT_EQ(rows(window.seeAlsoTable()), (QStringList{"Egret", "Herons and egrets"}));
    EXPECT_EQ(window.lastTopics(), QStringList{"egrets"});
    // The drawer shows the result for a text and not for a record, so it keeps no record ID.
    EXPECT_EQ(window.seeDrawerID(), ZaroWindow::kNoSeeDrawerID);
    EXPECT_EQ(window.seeSplitView()->sizes().value(0), 0) << "the groups pane is collapsed";

    window.topicForText("grey herons", nullptr);
    EXPECT_EQ(titleHeader(window.seeAlsoTable()), "See Also");
    // A lookup of several words must also clear the topic of the one before, or "egrets" would
    // still be highlighted in a record opened from this list.
    EXPECT_TRUE(window.lastTopics().isEmpty());

    // A menu item's text; an empty one does nothing.
    auto item = menuItem("topic:", 0, QStringLiteral("reeds"));
    window.topic(item.get());
    EXPECT_EQ(rows(window.seeAlsoTable()), (QStringList{"Egret", "Herons and egrets"}));
    auto empty = menuItem("topic:", 0, QStringLiteral("  "));
    window.topic(empty.get());
    // The blank item did not start a lookup, so the topic of the previous one is still there.
    EXPECT_EQ(window.lastTopics(), QStringList{"reeds"});
}

TEST_F(DrawersTest, APhraseListsEveryResult)
{
    auto item = menuItem("phrase:", 0, QStringLiteral("herons nest"));
    window.phrase(item.get());
    EXPECT_EQ(titleHeader(window.seeAlsoTable()), "Result");
    EXPECT_EQ(rows(window.seeAlsoTable()), QStringList{"Heron"});
    // 2147483647 is the largest signed 32-bit number, so in practice the list is not cut short.
    EXPECT_EQ(window.seeAlsoTable()->tableModel().dataSource().maxVisible(), 2147483647u);
    EXPECT_EQ(window.seeDrawerID(), ZaroWindow::kNoSeeDrawerID);
    EXPECT_FALSE(window.lastTopics().isEmpty());
}

TEST_F(DrawersTest, ASelectedRowOpensInTheWindowAfterAQuarterSecond)
{
    window.setUpCurrentZaroTabForRecord(heron, {});
    window.topicForText("egrets", nullptr);
    // Selecting a row starts a delay and does not open the record at once. The test's clock is
    // moved by hand, so no real time passes.
    selectRecord(window.seeAlsoTable(), egret);
    clock.advance(0.2);
    EXPECT_EQ(window.currentZaroTab()->record(), heron);
    // 0.2 and 0.06 make 0.26 seconds, just past the quarter second, while 0.2 alone was still
    // short of it.
    clock.advance(0.06);
    ASSERT_EQ(window.currentZaroTab()->record(), egret);
    // The text view is checked after the switch, since the highlight belongs to the newly opened
    // record.
    ASSERT_NE(window.textView(), nullptr);
    EXPECT_FALSE(window.textView()->highlightRanges().isEmpty()) << "the topic is highlighted";
}

TEST_F(DrawersTest, ADoubleClickOpensANewWindowAndNotAlsoTheTab)
{
    window.setUpCurrentZaroTabForRecord(heron, {});
    window.topicForText("egrets", nullptr);
    // A double click selects the row first, so the delayed opening is already waiting when the
    // action runs.
    selectRecord(window.seeAlsoTable(), egret);
    window.openContentInNewWindowAction(window.seeAlsoTable());
    EXPECT_EQ(windowServices.opened, QList<KRecord*>{egret});
    // One second is well past the delay. The tab still shows the heron, so opening the new window
    // must have called off the waiting change.
    clock.advance(1.0);
    EXPECT_EQ(window.currentZaroTab()->record(), heron);
}

TEST_F(DrawersTest, TheDrawerFollowsTheShownRecordOnlyWhenItChanges)
{
    window.setUpCurrentZaroTabForRecord(heron, {});
    // The first two tabs show the same record and the third another one, which lets the test tell
    // a change of tab from a change of record.
    ZaroTab* second = window.setUpNewZaroTabForRecord(heron);
    ZaroTab* third = window.setUpNewZaroTabForRecord(egret);
    window.see(nullptr);
    ASSERT_TRUE(window.seeDrawer()->isOpen());
    // For a record the drawer remembers its ID, which is what later calls compare against.
    EXPECT_EQ(window.seeDrawerID(), heron->krecordID());
    EXPECT_TRUE(window.qualityView()->isVisibleTo(window.seeDrawer()));
    EXPECT_TRUE(window.moveButton()->isEnabled());
    EXPECT_EQ(titleHeader(window.classifyTable()), "Groups");

    // Selecting a tab refreshes the drawer.
    QSignalSpy resets(&window.seeAlsoTable()->tableModel(), &QAbstractItemModel::modelReset);
    // The spy counts resets of the list's model. The new tab's record has the ID the drawer
    // already holds, so the list is left as it is.
    window.selectTab(second);
    EXPECT_EQ(resets.count(), 0) << "the same record is not classified again";
    window.selectTab(third);
    EXPECT_GT(resets.count(), 0);
    EXPECT_EQ(window.seeDrawerID(), egret->krecordID());
    // A tab without a record empties a drawer that showed one.
    ZaroTab* empty = window.createTab();
    window.selectTab(empty);
    // Emptying the drawer also drops the remembered ID.
    EXPECT_EQ(window.seeDrawerID(), ZaroWindow::kNoSeeDrawerID);
    EXPECT_EQ(window.seeAlsoTable()->tableModel().dataSource().numberOfRows(), 0);
    // Since the ID was dropped, the egret counts as a change again, although it was the last
    // record the drawer had shown.
    window.selectTab(third);
    EXPECT_EQ(window.seeDrawerID(), egret->krecordID());

    // see: again on the shown record closes the drawer, which empties it.
    window.see(nullptr);
    EXPECT_FALSE(window.seeDrawer()->isOpen());
    // Closing clears the ID and the list together, so reopening cannot start from an old result,
    // and the move button has nothing left to act on.
    EXPECT_EQ(window.seeDrawerID(), ZaroWindow::kNoSeeDrawerID);
    EXPECT_EQ(window.seeAlsoTable()->tableModel().dataSource().numberOfRows(), 0);
    EXPECT_FALSE(window.moveButton()->isEnabled());
    EXPECT_FALSE(window.qualityView()->isVisibleTo(window.seeDrawer()));
}

TEST_F(DrawersTest, MovingIntoProposedGroups)
{
    KRecord* birds = kbase->createGroupNamed("Birds", QString(), QString(), kbase->rootGroup());
    ASSERT_NE(birds, nullptr);
    window.setUpCurrentZaroTabForRecord(heron, {});
    window.see(nullptr);
    // The proposals as the classification gave them, the group chosen.
    window.classifyTable()->tableModel().changeList(
        [&](DataSource& source) { source.setSignalRecords({{birds, 0.9f}}); });
    // The group is proposed by hand, so the test does not depend on how the classification would
    // rank it. The selected row is what the move acts on.
    selectRecord(window.classifyTable(), birds);

    // The user went on to another record: the drawer is out of date.
    window.setUpCurrentZaroTabForRecord(egret, {});
    // The drawer still belongs to the heron while the tab shows the egret. Moving now could file
    // the wrong record, so the command beeps, moves nothing and asks for no reload.
    window.move(static_cast<QObject*>(window.moveButton()));
    EXPECT_EQ(window.beepCount(), 1);
    // A group without children may have no child table, so the pointer is tested before its rows
    // are read.
    EXPECT_FALSE(birds->childTable() && birds->childTable()->rows().contains(heron));
    EXPECT_TRUE(windowServices.reloads.isEmpty());

    window.setUpCurrentZaroTabForRecord(heron, {});
    // The heron is shown again and matches the ID the drawer still holds, so the same selection
    // now goes through. A double click on a group does the work of the move button, and the beep
    // count stays at 1.
    window.classifyAction(window.classifyTable());
    EXPECT_EQ(window.beepCount(), 1);
    ASSERT_TRUE(birds->childTable());
    EXPECT_TRUE(birds->childTable()->rows().contains(heron));
    // One move asks for one reload, marked as a classification.
    ASSERT_EQ(windowServices.reloads.size(), 1);
    EXPECT_EQ(windowServices.reloads[0].first, quint32(KOperationClassify));
    // With the move button off, a double click beeps.
    window.invalidateSeeDrawer();
    // Emptying the drawer switched the move button off, and the double click follows it: it beeps
    // and does not file the record.
    window.classifyAction(window.classifyTable());
    EXPECT_EQ(window.beepCount(), 2);
}

TEST_F(DrawersTest, RecordsDroppedOntoAProposedGroupGoIntoIt)
{
    // The drag-and-drop layer as the exchange installs it: records travel
    // as their UUIDs, a drop onto a group moves them there.
    struct Moving : DragAndDropServices {
        KBase2* base = nullptr;
        QList<KRecord*> targets;
        QStringList registeredDraggedTypes() override { return {"application/x-test-records"}; }
        QList<KRecord*> droppedRecords(platform::Pasteboard& pasteboard) override
        {
            // The pasteboard holds UUIDs separated by commas. Empty parts are skipped, and so is a
            // UUID the database does not know, so the list holds no null pointers.
            QList<KRecord*> records;
            for (const QString& uuid : QString::fromUtf8(pasteboard.dataForType("application/x-test-records"))
                                           .split(',', Qt::SkipEmptyParts))
                if (KRecord* record = base->recordWithUUID(uuid)) records << record;
            return records;
        }
        bool containsRecords(platform::Pasteboard& pasteboard) override { return !droppedRecords(pasteboard).isEmpty(); }
        unsigned dragOperation(platform::Pasteboard& pasteboard, KRecord* target) override
        {
            // Zero refuses the drag. Two things are needed for another answer: known records on
            // the pasteboard, and a target that can contain records.
            return containsRecords(pasteboard) && target->isContainer() ? 16u : 0u;
        }
        bool performDrop(platform::Pasteboard& pasteboard, KRecord* target, qint32) override
        {
            targets << target;
            bool moved = false;
            // The |= still makes the call for each record after one has succeeded, which || would
            // skip. The drop counts as done when at least one record was moved.
            for (KRecord* record : droppedRecords(pasteboard))
                moved |= KBase2::moveRecord(record, nullptr, target, KOperationClassify) != nullptr;
            return moved;
        }
    } dnd;
    dnd.base = kbase;
    DragAndDropServices::setShared(&dnd);

    KRecord* birds = kbase->createGroupNamed("Birds", QString(), QString(), kbase->rootGroup());
    ASSERT_NE(birds, nullptr);
    window.show();
    window.setUpCurrentZaroTabForRecord(heron, {});
    window.see(nullptr);
    window.seeDrawer()->open();
    SearchResultsView* table = window.classifyTable();
    // One row is a group and the other a plain record, so the same table can show both an accepted
    // and a refused drop.
    table->tableModel().changeList([&](DataSource& source) { source.setSignalRecords({{birds, 0.9f}, {egret, 0.5f}}); });
    ASSERT_TRUE(table->acceptDrops());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The rows need their final places before visualRect is asked, or the drop point could miss
    // them.
    QApplication::processEvents();

    auto dropOnto = [&](KRecord* target) {
        const qsizetype row = table->tableModel().dataSource().indexOfRecord(target);
        EXPECT_GE(row, 0);
        // visualRect answers in the viewport's coordinates, which is why the events below are sent
        // to the viewport and not to the table.
        const QPoint at = table->visualRect(table->model()->index(int(row), 1)).center();
        QMimeData data;
        data.setData("application/x-test-records", heron->UUID().toUtf8());
        // The events follow the order of a real drag: enter, then move, and a drop only if the
        // move was accepted. They refer to the mime data by pointer, so it has to live until the
        // last one has been handled.
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &move);
        const bool accepted = move.isAccepted();
        if (accepted) {
            QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(table->viewport(), &drop);
        }
        return accepted;
    };
    // A record row is no place to file into; a group row is.
    EXPECT_FALSE(dropOnto(egret));
    // The refusal came while dragging, so no drop was sent and performDrop was not reached.
    EXPECT_TRUE(dnd.targets.isEmpty());
    EXPECT_TRUE(dropOnto(birds));
    EXPECT_EQ(dnd.targets, QList<KRecord*>{birds});
    ASSERT_TRUE(birds->childTable());
    EXPECT_TRUE(birds->childTable()->rows().contains(heron));
    // The services object is a local of this test, so the shared pointer is cleared before the
    // object goes away.
    DragAndDropServices::setShared(nullptr);
}

TEST_F(DrawersTest, TheDrawerWithRecords)
{
    // Groups of filed records, so that a new record gets proposals.
    KRecord* herons = kbase->createGroupNamed("Herons", QString(), QString(), kbase->rootGroup());
    KRecord* egrets = kbase->createGroupNamed("Egrets", QString(), QString(), kbase->rootGroup());
    // The records go straight into their groups, so the classification has filed examples to learn
    // from.
    const auto file = [&](KRecord* group, const QString& title, const QString& text) {
        KBase2::CreateOptions options;
        options.type = PlainTextType;
        options.name = title;
        options.text = text;
        options.group = group;
        kbase->lockBrain();
        KRecord* record = kbase->createContentOfType(options);
        // The lock covers just the creation and is released before the record is handed back.
        kbase->unlockBrain();
        return record;
    };
    file(herons, "Heron colony", "Grey herons nest in the tall trees by the lake.");
    file(herons, "Heron chicks", "Heron chicks in the nest, grey herons feeding.");
    file(egrets, "Egret roost", "Little egrets roost in the reeds.");
    file(egrets, "Egret feeding", "Egrets fish in the shallow reeds.");
    // The note shares its words (herons, nest, lake, chicks) with the records in the Herons group
    // and none of the telling ones with the Egrets group.
    KRecord* note = create(PlainTextType, "Dawn count", "Grey herons at the nest by the lake; herons feeding chicks.");
    window.show();
    window.setUpCurrentZaroTabForRecord(note, {});
    window.see(nullptr);
    ASSERT_TRUE(window.seeDrawer()->isOpen());
    EXPECT_EQ(window.seeDrawerID(), note->krecordID());
    zarotest::keepScreenshot("see-also-drawer", window.grab().toImage());
    EXPECT_FALSE(rows(window.seeAlsoTable()).isEmpty());
    // The lookup of a topic, with the groups pane collapsed.
    window.topicForText("reeds", nullptr);
    zarotest::keepScreenshot("see-also-drawer-topic", window.grab().toImage());
    // Four records contain "reeds": the two just filed under Egrets, and the egret and the shared
    // record from the fixture.
    EXPECT_EQ(rows(window.seeAlsoTable()).size(), 4);
}

// --- Full screen --------------------------------------------------------------------------------------

TEST(FullScreenColumn, NarrowedAndCentredOnTheScreen)
{
    // The width is the view's times the factor, cut to whole pixels: 1001 times 0.333 gives 333,
    // and half of the remaining 668 puts the left edge at 334. The screen's own offset is added,
    // so on a screen starting at 1440 the edge is 1440 plus 320, or 1760. Top and height come from
    // the view, not from the screen.
    struct Case {
        QRect view;
        QRect screen;
        double factor;
        QRect column;
    } cases[] = {
        {{0, 0, 1280, 800}, {0, 0, 1280, 800}, 0.5, {320, 0, 640, 800}},
        {{0, 0, 1280, 800}, {1440, 0, 1280, 800}, 0.5, {1760, 0, 640, 800}},
        {{0, 0, 1280, 800}, {0, 0, 1280, 800}, 1.0, {0, 0, 1280, 800}},
        {{0, 10, 1001, 700}, {0, 0, 1001, 720}, 0.333, {334, 10, 333, 700}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZaroTab::fullScreenTextColumn(c.view, c.screen, c.factor), c.column) << c.factor;
}

// The window starts with a toolbar and a size of its own, both of which full screen takes away and
// leaving has to give back.
class FullScreenTest : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        window.base = kbase;
        toolbar = window.addToolBar(QStringLiteral("Main"));
        toolbar->addAction(QStringLiteral("Back"));
        window.setGeometry(100, 80, 800, 560);
        // The screen is fixed at 1280 by 800, so the expected positions do not depend on the
        // machine the test runs on.
        window.setFullScreenFrameForTesting(QRect(0, 0, 1280, 800));
    }
    BrowserWindow window;
    QToolBar* toolbar = nullptr;
};

TEST_F(FullScreenTest, OneEmptyTabCannotGoFullScreen)
{
    EXPECT_FALSE(window.canEnterFullScreenView());
    // The command checks first and beeps, so a window with nothing to show stays as it was.
    window.fullScreen(nullptr);
    EXPECT_EQ(window.beepCount(), 1);
    EXPECT_FALSE(window.isFullScreenView());
    // Two tabs can, even empty ones.
    window.createTab();
    EXPECT_TRUE(window.canEnterFullScreenView());
}

TEST_F(FullScreenTest, EnteringAndLeavingRestoreTheWindow)
{
    // Half of the 1280 pixels gives a text column of 640, with 320 left free on each side.
    ZaroPreferences::standardPreferences().setFullScreenTextWidth(0.5);
    KRecord* note = create(PlainTextType, "Heron notes",
                           "Grey herons nest by the lake.\n" + QString("Counted at dawn.\n").repeated(60));
    window.createSeeDrawer();
    window.show();
    window.setUpCurrentZaroTabForRecord(note, {});
    window.seeDrawer()->open();
    ZaroTab* tab = window.currentZaroTab();
    const QRect before = window.geometry();
    // The pointer to the central widget is kept, because leaving must put this same widget back
    // and not build another.
    QWidget* content = window.centralWidget();

    window.fullScreen(nullptr);
    ASSERT_TRUE(window.isFullScreenView());
    EXPECT_TRUE(tab->isFullScreenView());
    // The drawer is both closed and barred while the window fills the screen.
    EXPECT_FALSE(window.canUseSeeDrawer());
    EXPECT_FALSE(window.seeDrawer()->isOpen());
    EXPECT_FALSE(toolbar->isVisible());
    // The tab view itself takes the place of the central widget, so whatever else the content held
    // is out of the way.
    EXPECT_EQ(window.centralWidget(), window.zaroTabView());
    EXPECT_EQ(window.geometry(), QRect(0, 0, 1280, 800));
    // The new sizes arrive through the event loop, so the column is measured only after it has
    // run.
    QApplication::processEvents();
    ScalingScrollView* scroll = qobject_cast<ScalingScrollView*>(tab->scrollView());
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(tab->fullScreenBackground(), nullptr);
    EXPECT_EQ(scroll->width(), 640);
    // The window covers the screen; the window manager may move it by its frame.
    EXPECT_EQ(scroll->mapTo(&window, QPoint(0, 0)).x(), 320);
    EXPECT_FALSE(scroll->hasVerticalScroller());
    // Plain text in the full-screen colours.
    EXPECT_EQ(tab->textView()->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(tab->textView()->palette().color(QPalette::Text), QColor(0, 255, 0));
    zarotest::keepScreenshot("full-screen-text", window.grab().toImage());

    // The same command leads out again when the window is already in full screen.
    window.fullScreen(nullptr);
    EXPECT_FALSE(window.isFullScreenView());
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_EQ(window.geometry(), before);
    EXPECT_EQ(window.centralWidget(), content);
    // The tab view must return to its place inside the content, not just become visible again.
    EXPECT_TRUE(content->isAncestorOf(window.zaroTabView()));
    EXPECT_FALSE(window.seeDrawer()->isOpen()) << "drawers closed at entry stay closed";
    EXPECT_EQ(tab->fullScreenBackground(), nullptr);
    // In full screen a background lies around the scroll view. Afterwards the tab item has to hold
    // the scroll view directly again.
    EXPECT_EQ(tab->tabViewItem()->view(), tab->scrollView());
    EXPECT_TRUE(scroll->hasVerticalScroller());
    // The colour is compared with the preference and not with a fixed value, so the check holds
    // for whatever plain background is set.
    EXPECT_EQ(tab->textView()->palette().color(QPalette::Base),
              ZaroPreferences::standardPreferences().plainBackgroundColor());
    EXPECT_TRUE(window.title().startsWith("Heron notes"));
    // Outside full screen there is nothing to leave, and the call says so by answering false.
    EXPECT_FALSE(window.leaveFullScreenViewIfNecessary());
}

TEST_F(FullScreenTest, RichTextKeepsItsOwnColours)
{
    KRecord* rich = create(RTFType, "Colony", QString(), kRedRtf);
    window.show();
    window.setUpCurrentZaroTabForRecord(rich, {});
    ZaroTab* tab = window.currentZaroTab();
    ASSERT_TRUE(window.enterFullScreenView());
    TextView* text = tab->textView();
    // The colours for full screen are temporary overrides in the layout manager. They change what
    // is drawn and leave the document's formats alone.
    EXPECT_FALSE(text->layoutManager()->temporaryRanges(TemporaryOverrideKind).isEmpty());
    QTextCursor cursor(text->document());
    // "Herons " takes up positions 0 to 6 and "nest" starts at 7. A cursor's charFormat describes
    // the character before it, so at 9 it reads the "e" of the red word.
    cursor.setPosition(9); // in "nest"
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(200, 0, 0));
    zarotest::keepScreenshot("full-screen-rich-text", window.grab().toImage());

    // Saved in full screen: the document's own colours.
    QTextCursor(text->document()).insertText("Grey ");
    // Saving while the overrides are active is the risky moment. The file must still contain the
    // document's red, and no trace of the green of 0, 255, 0 used for full-screen text.
    ASSERT_TRUE(window.saveCurrentZaroTab());
    QFile file(rich->existingPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("\\red200\\green0\\blue0"));
    EXPECT_FALSE(saved.contains("\\green255"));

    window.leaveFullScreenView();
    // The overrides must all be gone, or the text would keep its full-screen look in the normal
    // window.
    EXPECT_TRUE(text->layoutManager()->temporaryRanges(TemporaryOverrideKind).isEmpty());
}

TEST_F(FullScreenTest, PicturesAndMoviesChangeForFullScreenAndBack)
{
    KRecord* picture = create(PictureType, "Sunset", QString(), QByteArray(), writePicture("sunset.png"));
    const QString clip = path("clip.mov");
    {
        // The inner block closes the file at its end, so the bytes are on disk before a record is
        // made from it.
        QFile file(clip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The zero bytes need not play: the test asks for a movie view with its controls, not for
        // a picture or sound.
        file.write(QByteArray(64, '\0'));
    }
    KRecord* movie = create(QuickTimeType, "Clip", QString(), QByteArray(), clip);
    ASSERT_TRUE(picture && movie);
    window.show();
    window.setUpCurrentZaroTabForRecord(picture, {});
    // The picture is in the current tab and the movie in another one, so the test also covers a
    // tab that is not in front.
    ZaroTab* movieTab = window.setUpNewZaroTabForRecord(movie);
    ASSERT_NE(movieTab->movieView(), nullptr);
    PictureView* image = window.imageView();
    // The normal look is noted before entering, so the check afterwards compares with what was
    // really there.
    const QColor background = image->backgroundBrush().color();
    const Qt::ScrollBarPolicy scrollers = image->verticalScrollBarPolicy();
    QList<QWidget*> controls;
    // The controls are found by widget type, since the view's buttons and sliders are not reached
    // by name here.
    for (QWidget* each : movieTab->movieView()->findChildren<QToolButton*>()) controls << each;
    for (QWidget* each : movieTab->movieView()->findChildren<QSlider*>()) controls << each;
    ASSERT_FALSE(controls.isEmpty());

    ASSERT_TRUE(window.enterFullScreenView());
    EXPECT_EQ(image->backgroundBrush().color(), QColor(Qt::black));
    EXPECT_EQ(image->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // isHidden asks whether a widget was hidden itself. isVisible would be false for all widgets
    // in a background tab and would prove nothing.
    for (QWidget* control : controls) EXPECT_TRUE(control->isHidden());
    window.leaveFullScreenView();
    EXPECT_EQ(image->backgroundBrush().color(), background);
    EXPECT_EQ(image->verticalScrollBarPolicy(), scrollers);
    for (QWidget* control : controls) EXPECT_FALSE(control->isHidden());
}

TEST_F(FullScreenTest, ANewRecordShownInFullScreenIsPreparedToo)
{
    ZaroPreferences::standardPreferences().setFullScreenTextWidth(0.5);
    KRecord* a = create(PlainTextType, "One", "First note.");
    KRecord* b = create(PlainTextType, "Two", "Second note.");
    window.show();
    window.setUpCurrentZaroTabForRecord(a, {});
    ASSERT_TRUE(window.enterFullScreenView());
    // The record changes while full screen is on, so the new view has to be prepared on the spot
    // and cannot rely on the entry having done it.
    window.setUpCurrentZaroTabForRecord(b, {});
    // The tab is asked for after the change, so the checks look at the one that shows the second
    // note.
    ZaroTab* tab = window.currentZaroTab();
    ASSERT_NE(tab->fullScreenBackground(), nullptr);
    EXPECT_EQ(tab->textView()->palette().color(QPalette::Base), QColor(Qt::black));
    window.leaveFullScreenView();
    // Leaving must also undo what was set up after the entry, as for a tab that was there from the
    // start.
    EXPECT_EQ(tab->fullScreenBackground(), nullptr);
    EXPECT_EQ(tab->tabViewItem()->view(), tab->scrollView());
}

} // namespace

namespace {

TEST_F(DrawersTest, SpaceInTheSeeAlsoTablePreviewsTheSelectedFiles)
{
    window.topicForText("egrets", nullptr);
    SearchResultsView* table = window.seeAlsoTable();
    ASSERT_TRUE(table);
    QuickLookController* controller = QuickLookController::sharedController();
    // The table has to be known to the preview controller before the space key can bring up its
    // files.
    EXPECT_TRUE(controller->isRegistered(table));
    // Row 0 is selected next, so the list must not be empty.
    ASSERT_GT(table->model()->rowCount(), 0);
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QList<KRecord*> selected = table->selectedRecords(false);
    ASSERT_EQ(selected.size(), 1);
    // The expected path comes from the selected record, so it does not matter which of the results
    // is in row 0.
    const QString path = selected.first()->existingFileURL().path();
    ASSERT_FALSE(path.isEmpty());
    controller->openPanel(table);
    EXPECT_EQ(controller->previewURLs(), QList<QUrl>{QUrl::fromLocalFile(path)});
    // The controller is shared by the whole program, so the panel is closed before the table it
    // shows goes away.
    controller->closePanel();
}

} // namespace
