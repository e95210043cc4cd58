// The parts the search window shares with every document window: the tags
// bar over the shown result, the quality of the context words, the other
// record tables of the window as selection views, and the preview panel
// following the selected results.

#include "tests/searchui/SearchWindowTestSupport.h"

#include <QtWidgets/QProgressBar>

namespace {

class SearchWindowPartsTest : public searchwin::SearchWindowTest {
protected:
    // Adds to the common fixture what the tag tests need: a tags bar that starts hidden and a
    // group to hold the tags.
    void SetUp() override
    {
        SearchWindowTest::SetUp();
        if (HasFatalFailure()) return;
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        // A null value removes the remembered visibility. A bar left open by an earlier run would
        // otherwise turn the first toggleTags() into hiding it.
        for (const char* key : {"SearchWindow-TagsVisible", "LastTagsVisible-SearchWindow"})
            defaults.setObject(QVariant(), QString::fromLatin1(key));
        // Tags live in the tags group.
        KRecord* tags = makeGroup(*db, QStringLiteral("Tags"));
        // The group is put under the root first and then named as the special group for tags, next
        // to the trash the database already has.
        addChild(db->rootGroup(), tags);
        db->setSpecialGroups(db->rootGroup(), db->trashGroup(), tags, nullptr);
    }
    // ASSERT_TRUE leaves only this helper. If the window never becomes active, the test is marked
    // as failed but its body goes on after the call.
    void show(SearchWindow& w, const QString& term)
    {
        w.resize(900, 700);
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.setSearchString(term);
        w.search();
    }
    // Advances the test clock past the quarter second a click waits, so on return the tab already
    // shows the record.
    void open(SearchWindow& w, const QString& title)
    {
        w.selectDocumentAtRow(rowOf(w, title));
        clock.advance(0.3);
    }
    // A record without a tag list counts as one with no tags, so the comparisons need no special
    // case.
    static QStringList tagsOf(KRecord* record) { return record->tagList().value_or(QStringList()); }
};

TEST_F(SearchWindowPartsTest, TagsOfTheShownResult)
{
    SearchWindow w;
    show(w, QStringLiteral("ships"));
    open(w, QStringLiteral("Harbour"));
    ASSERT_EQ(w.currentZaroTab()->record(), harbour);
    EXPECT_FALSE(w.isTagsBarVisible());
    w.toggleTags();
    ASSERT_TRUE(w.isTagsBarVisible());
    // The field must be bound to the record in the tab, since that is where its edits are written.
    EXPECT_EQ(w.tagField()->krecord(), harbour);
    EXPECT_TRUE(w.tagField()->isEditable());

    // Pending edits are written when another result is chosen.
    w.tagField()->setTags(QStringList{QStringLiteral("port")});
    // Setting the tags from code is followed by didChange(), which reports them as an edit and so
    // leaves something pending.
    w.tagField()->didChange();
    open(w, QStringLiteral("Ships"));
    // The edit has to be written before the field moves on to the next record. If the order were
    // turned round, "port" would land on "Ships".
    EXPECT_EQ(tagsOf(harbour), QStringList{QStringLiteral("port")});
    EXPECT_EQ(w.tagField()->krecord(), w.currentZaroTab()->record());
    EXPECT_TRUE(w.tagField()->tags().isEmpty());

    // A change from elsewhere reaches the field with the reload.
    KRecord* ships = w.currentZaroTab()->record();
    // This changes the database behind the field's back. The reload after it names the operation
    // and the record, and that is what refreshes the field.
    db->updateTags(QVariant(QStringList{QStringLiteral("log")}), ships);
    w.reloadViewsAfterOperation(KOperationTags, {ships}, {});
    EXPECT_EQ(w.tagField()->tags(), QStringList{QStringLiteral("log")});

    // The tags field takes part in the focus cycle.
    w.resultsView()->setFocus();
    w.cycleFocus(true);
    // The focus sits on the editor inside the field, not on the field itself.
    EXPECT_EQ(w.focusWidget(), w.tagField()->editor());

    // Hiding the bar writes what is pending; with the bar hidden nothing is.
    const QStringList kept = {QStringLiteral("kept"), QStringLiteral("log")};
    // The two tags are listed in sorted order, because they are compared with a sorted copy of
    // what was stored.
    w.tagField()->setTags(kept);
    w.tagField()->didChange();
    w.toggleTags();
    EXPECT_FALSE(w.isTagsBarVisible());
    EXPECT_EQ(sorted(tagsOf(ships)), kept);
    w.tagField()->setTags(QStringList{QStringLiteral("hidden")});
    w.tagField()->didChange();
    open(w, QStringLiteral("Harbour"));
    // "hidden" was set and reported like the edits before, yet moving to "Harbour" wrote nothing:
    // the record still has the two kept tags.
    EXPECT_EQ(sorted(tagsOf(ships)), kept);

    // Closing writes what is pending.
    w.toggleTags();
    // Showing the bar again must bind it to the record shown now, not to the one it had when it
    // was hidden.
    ASSERT_EQ(w.tagField()->krecord(), harbour);
    w.tagField()->setTags(QStringList{QStringLiteral("port"), QStringLiteral("bay")});
    w.tagField()->didChange();
    zarotest::keepScreenshot(QStringLiteral("SearchWindowTags"), w.grab().toImage());
    // No other result is chosen after this edit, so closing is the only step that can write it.
    w.close();
    EXPECT_EQ(sorted(tagsOf(harbour)), (QStringList{QStringLiteral("bay"), QStringLiteral("port")}));
}

TEST_F(SearchWindowPartsTest, QualityOfTheContextWords)
{
    SearchWindow w;
    // A child widget counts as visible only while its window is shown, so without this the check
    // of the quality view would fail.
    w.show();
    KBase2::SignalList list;
    list.addNeuron(harbour, 0.9f, 1);
    list.addNeuron(harbour, 0.7f, 1);
    struct Case {
        const char* what;
        bool quality;
    } cases[] = {{"context words", true}, {"similar words", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list and the numbers are the same both times; the third argument alone decides
        // whether a quality is worked out and shown.
        w.showResults(list, QStringLiteral("ships"), c.quality, 0.5f, 10, 25);
        EXPECT_EQ(w.qualityView()->isVisible(), c.quality);
        if (c.quality) {
            EXPECT_GT(w.quality(), 0.0f);
            // The quality is a fraction and the bar shows whole percent, rounded to the nearest:
            // 0.456 would be shown as 46.
            EXPECT_EQ(w.qualityView()->value(), int(std::lround(w.quality() * 100.0f)));
        } else {
            // This case runs second, in the same window, so it also shows that the quality of the
            // first list is cleared and not left standing.
            EXPECT_EQ(w.quality(), 0.0f);
        }
    }
}

TEST_F(SearchWindowPartsTest, OtherRecordTablesAreSelectionViews)
{
    SearchWindow w;
    show(w, QStringLiteral("ships"));
    // A see-also table of the window, as the document windows add one.
    auto* seeAlso = new SearchResultsView(w.similarWordsDrawer());
    ColumnSet::Column title;
    title.identifier = QStringLiteral("titleLocation");
    title.title = QStringLiteral("Name");
    seeAlso->columnSet().addColumn(title);
    seeAlso->setupSeeTable();
    // The records are set inside changeList(), which hands over the data source for the length of
    // the callback.
    seeAlso->tableModel().changeList([&](DataSource& source) {
        source.setSignalRecords({{harbour, 0.8f}});
    });
    seeAlso->selectRow(0);
    // It has no parent and so is a window of its own: the right kind of view in the wrong place.
    SearchResultsView elsewhere;
    // Declared after the window, so it is destroyed first and takes itself out of its parent. The
    // other way round the window would delete an object that lives on the stack.
    QWidget plain(&w);

    struct Case {
        const char* what;
        QWidget* view;
        bool selectionView;
    } cases[] = {{"the results", w.resultsView(), true},
                 {"a see-also table", seeAlso, true},
                 {"a table of another window", &elsewhere, false},
                 {"any other view", &plain, false},
                 {"nothing", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two things must hold together: the view is a record table, and it belongs to this
        // window. Null is allowed and gives false.
        EXPECT_EQ(w.isSelectionView(c.view), c.selectionView);
    }
    // The two tables now have different records selected, "Ships" here and "Harbour" in the
    // see-also table, so each answer shows which table was asked.
    w.selectDocumentAtRow(rowOf(w, QStringLiteral("Ships")));
    EXPECT_EQ(w.selectedRecordsForView(seeAlso), QList<KRecord*>{harbour});
    EXPECT_EQ(w.numberOfSelectedRecordsForView(seeAlso, true), 1);
    EXPECT_EQ(w.selectedRecordsForView(w.resultsView()).value(0)->title(), QStringLiteral("Ships"));
    // The focused table is the one commands act on.
    seeAlso->setFocus();
    EXPECT_EQ(w.selectionViewFor(nullptr), seeAlso);
    EXPECT_EQ(w.selectedRecordsForView(nullptr), QList<KRecord*>{harbour});
    w.searchField()->setFocus();
    // The search field is no record table, so a null view falls back to the results although
    // another table had the focus before.
    EXPECT_EQ(w.selectionViewFor(nullptr), w.resultsView());
}

TEST_F(SearchWindowPartsTest, PreviewFollowsTheResults)
{
    SearchWindow w;
    show(w, QStringLiteral("ships"));
    // One controller serves the whole program; the results table has to be registered with it to
    // supply the files.
    QuickLookController* preview = QuickLookController::sharedController();
    EXPECT_TRUE(preview->isRegistered(w.resultsView()));
    open(w, QStringLiteral("Harbour"));
    // The preview shows files, so a record without a path would make the comparison below
    // meaningless.
    ASSERT_FALSE(harbour->existingPath().isEmpty());
    // Space in the results opens the panel with the selected file.
    w.resultsView()->setFocus();
    QTest::keyClick(w.resultsView(), Qt::Key_Space);
    ASSERT_TRUE(preview->isPanelOpen());
    EXPECT_EQ(preview->previewURLs(), QList<QUrl>{QUrl::fromLocalFile(harbour->existingPath())});
    // The panel stays open here; choosing another result must change its file without a second
    // press of Space.
    open(w, QStringLiteral("Ships"));
    KRecord* ships = w.resultAtRow(rowOf(w, QStringLiteral("Ships")));
    EXPECT_EQ(preview->previewURLs(), QList<QUrl>{QUrl::fromLocalFile(ships->existingPath())});
    w.resultsView()->setFocus();
    // With the panel open the same key closes it.
    QTest::keyClick(w.resultsView(), Qt::Key_Space);
    EXPECT_FALSE(preview->isPanelOpen());
}

} // namespace
