// The info panel over a real database, following a window's selection:
// comments of one, several equal and several different records, edits
// written back once with their operation codes, mixed check boxes turned
// on with an undo snapshot, selections across databases, the label item,
// the URL's Go button, and the collapsed basic information across a close.

#include "tests/panels/PanelsTestSupport.h"

#include "Zaro/gui/KBaseWindow.h"
#include "Zaro/app/panels/InfoPanel.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/searchui/TaggingField.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

// A window with a selection and, optionally, a database of its own.
class SelectionWindow : public QWidget, public KBaseWindow {
public:
    // Null stands for a window without a database; SetUp points it at the test's db.
    KBase2* shown = nullptr;
    // The selection provider and selectedRecordsForView both read this list, so changing it
    // changes what the panel is told is selected.
    QList<KRecord*> selection;
    KBase2* kbase() const override { return shown; }
    bool reloadViewsAfterOperation(quint32, const QList<KRecord*>&, const QList<KRecord*>&) override
    {
        return false;
    }
    QList<KRecord*> selectedRecordsForView() const override { return selection; }
};

// The panel reaches its window and selection through two static providers, which here lead back to
// this fixture. A test steers the panel by changing window.shown and window.selection. The docs
// list keeps the order Alpha, Beta, Gamma, and the tests index into it.
class InfoPanelTest : public paneltest::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would run with a db that may not be set.
        if (HasFatalFailure()) return;
        window.shown = db;
        // Both lambdas capture this and are held statically by InfoPanel, so they must not outlive
        // the fixture; TearDown replaces them.
        InfoPanel::setMainWindowProvider([this] { return &window; });
        InfoPanel::setSelectionProvider([this](QWidget*) { return window.selection; });
        projects = group(QStringLiteral("Projects"));
        for (const char* title : {"Alpha", "Beta", "Gamma"})
            docs << doc(QString::fromLatin1(title), projects);
    }
    void TearDown() override
    {
        // The providers go first, so that nothing in the base teardown can reach the window
        // through them.
        InfoPanel::setMainWindowProvider({});
        InfoPanel::setSelectionProvider({});
        PanelTest::TearDown();
    }
    InfoPanel* show(const QList<KRecord*>& selection)
    {
        // The selection has to be in place before the panel is ordered front, because the panel
        // picks it up through the provider.
        window.selection = selection;
        return InfoPanel::orderFrontInfoPanel();
    }
    // The reloads asked for with the operation, as record ID lists.
    QList<QList<quint32>> reloadsOf(quint32 operation) const
    {
        // Each matching reload adds one inner list, so size() counts the commits and first() holds
        // the records of the earliest one.
        QList<QList<quint32>> out;
        for (const dbtest::Reload& reload : searchServices.reloads)
            if (reload.operation == operation) out << reload.records;
        return out;
    }
    SelectionWindow window;
    KRecord* projects = nullptr;
    QList<KRecord*> docs;
};

TEST_F(InfoPanelTest, CommentsOfTheSelection)
{
    const struct {
        const char* name;
        // The length of this list is also the number of records selected, so it must not exceed
        // the three in docs. An empty list means an empty selection.
        QStringList comments; // one per selected record
        QString shown;
        bool editable;
    } cases[] = {
        {"nothing selected", {}, "\nNo Selection", false},
        {"one record", {"Draft"}, "Draft", true},
        {"three without comments", {"", "", ""}, "", true},
        {"two equal", {"Same", "Same"}, "Same", true},
        {"two different", {"One", "Other"}, "\nMultiple Selection", false},
        {"differ only in case", {"Case", "case"}, "\nMultiple Selection", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<KRecord*> selection;
        for (int i = 0; i < c.comments.size(); ++i) {
            // The last three cases select the same two records with different comments, so the
            // panel has to reread the comments even when the selection itself has not changed. It
            // must not write back the text shown for the case before either.
            docs[i]->setComment(c.comments[i]);
            selection << docs[i];
        }
        InfoPanel* panel = show(selection);
        EXPECT_EQ(panel->infoComments()->toPlainText(), c.shown);
        EXPECT_EQ(panel->commentsEnabled(), c.editable);
        EXPECT_EQ(panel->infoComments()->isReadOnly(), !c.editable);
        // The placeholder texts start with a newline, so for them the first block is the empty
        // line above the message, and the centring is checked on that line.
        const Qt::Alignment alignment =
            panel->infoComments()->document()->firstBlock().blockFormat().alignment();
        EXPECT_EQ(bool(alignment & Qt::AlignHCenter), !c.editable);
    }
}

TEST_F(InfoPanelTest, ATypedCommentGoesToEverySelectedRecordInOneCommit)
{
    InfoPanel* panel = show(docs);
    EXPECT_EQ(panel->infoName()->text(), QStringLiteral("3 items selected"));
    EXPECT_EQ(panel->infoTitle()->text(), QStringLiteral("Multiple Selection"));
    // Drops the reloads recorded while the records were made and the panel opened, so that the
    // counts below cover the edit alone.
    searchServices.reloads.clear();
    panel->infoComments()->setPlainText(QStringLiteral("Checked in March"));
    // getInfo commits the text typed so far. Reading the records into the field before that would
    // lose the edit.
    panel->getInfo();
    for (KRecord* record : docs)
        EXPECT_EQ(record->comment(), QStringLiteral("Checked in March"));
    // This has to be an ASSERT, as first() on the next line needs a list that is not empty. One
    // reload for three records shows that the commit is not made record by record.
    ASSERT_EQ(reloadsOf(KOperationComment).size(), 1);
    EXPECT_EQ(reloadsOf(KOperationComment).first(), KBase2::IDsOfRecords(docs));
    // Nothing was typed since the last commit, so a second pass must find no difference to write.
    panel->getInfo();
    EXPECT_EQ(reloadsOf(KOperationComment).size(), 1) << "written once";
}

TEST_F(InfoPanelTest, NameAndURLOfOneRecordAreWrittenOnce)
{
    InfoPanel* panel = show({docs[0]});
    EXPECT_TRUE(panel->generalEnabled());
    EXPECT_EQ(panel->infoName()->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(panel->infoID(), docs[0]->krecordID());
    searchServices.reloads.clear();
    // Two fields are changed before a single getInfo. Each is reported under its own operation
    // code, so one commit gives one title reload and one URL reload.
    panel->infoName()->setText(QStringLiteral("Alpha report"));
    panel->infoURL()->setText(QStringLiteral("https://example.org/alpha"));
    panel->getInfo();
    EXPECT_EQ(docs[0]->title(), QStringLiteral("Alpha report"));
    EXPECT_EQ(docs[0]->stringURL(), QStringLiteral("https://example.org/alpha"));
    EXPECT_EQ(reloadsOf(KOperationTitle).size(), 1);
    EXPECT_EQ(reloadsOf(KOperationURL).size(), 1);
    panel->getInfo();
    EXPECT_EQ(reloadsOf(KOperationTitle).size(), 1) << "nothing twice";

    // A record deleted meanwhile: nothing is written, nothing breaks.
    panel->invalidate();
    // After invalidate the panel holds no record, so this text has nowhere to go. The window still
    // selects docs[0], whose title would reveal a stray write.
    panel->infoName()->setText(QStringLiteral("Ghost"));
    panel->getInfo();
    EXPECT_EQ(docs[0]->title(), QStringLiteral("Alpha report"));
}

TEST_F(InfoPanelTest, MixedCheckBoxesTurnOnForEveryRecord)
{
    // One excluded record out of three is enough to make the box partially checked.
    docs[0]->setExcludeFromSearch(true);
    InfoPanel* panel = show(docs);
    EXPECT_EQ(panel->infoSearch()->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(panel->infoLocked()->checkState(), Qt::Unchecked);
    EXPECT_TRUE(panel->infoSearch()->isEnabled());
    searchServices.reloads.clear();
    // A click on a mixed box has to settle on checked, which brings the other two records in line
    // with docs[0].
    panel->infoSearch()->click();
    EXPECT_EQ(panel->infoSearch()->checkState(), Qt::Checked);
    for (KRecord* record : docs)
        EXPECT_TRUE(record->excludeFromSearch()) << record->title().toStdString();
    EXPECT_TRUE(db->undoMenuItemTitle().contains(QStringLiteral("Exclude from Search")))
        << db->undoMenuItemTitle().toStdString();
    // The three records share one reload, although docs[0] already had the value.
    EXPECT_EQ(reloadsOf(KOperationExcludeFromSearch).size(), 1);

    // A click from on turns it off; from off, on (never to mixed).
    panel->infoSearch()->click();
    for (KRecord* record : docs)
        EXPECT_FALSE(record->excludeFromSearch());
    // All three records start unlocked, so one click must lead straight to checked. Qt's default
    // cycle for a three-state box would stop at partially checked first.
    panel->infoLocked()->click();
    EXPECT_EQ(panel->infoLocked()->checkState(), Qt::Checked);
    for (KRecord* record : docs)
        EXPECT_TRUE(record->locked());
    // The undo title now names the locking, the latest change, and no longer the search exclusion.
    EXPECT_TRUE(db->undoMenuItemTitle().contains(QStringLiteral("Locking")));
}

TEST_F(InfoPanelTest, RecordsOfTwoDatabasesInAWindowWithoutOneAreNotEditable)
{
    KBase2* other = openDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_NE(other, nullptr);
    // The registration is made on the KBase2 class and not on the fixture, so the test takes it
    // back at its end.
    KBase2::addKBase(other);
    KRecord* foreign = makeRecord(*other);
    foreign->setTitle(QStringLiteral("Elsewhere"));
    ASSERT_TRUE(addChild(other->rootGroup(), foreign));
    // With no database in the window and records from two, the panel has no single database to
    // settle on, hence the null infoKBase below.
    window.shown = nullptr;
    InfoPanel* panel = show({docs[0], foreign});
    EXPECT_EQ(panel->infoKBase(), nullptr);
    EXPECT_EQ(panel->infoName()->text(), QStringLiteral("2 items selected"));
    EXPECT_FALSE(panel->multipleEnabled());
    EXPECT_FALSE(panel->generalEnabled());
    // The element type is spelled out because the accessors return different widget classes, from
    // which the compiler could not deduce a common one.
    for (QWidget* control : std::initializer_list<QWidget*>{
             panel->infoName(), panel->infoURL(), panel->infoLabel(), panel->infoLocked(),
             panel->infoClassify(), panel->infoSeeAlso(), panel->infoSearch(), panel->infoTagging()})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(panel->infoComments()->isReadOnly());
    // Calling setLabel directly goes past the disabled control, so the panel itself has to refuse
    // the write.
    panel->setLabel(3);
    EXPECT_EQ(docs[0]->label(), 0u) << "nothing held, nothing written";
    KBase2::removeKBase(other);
}

TEST_F(InfoPanelTest, LabelItems)
{
    const struct {
        int label;
        // For labels 1 to 7 the tested items are one higher than the label: 1 gives 2, 4 gives 5
        // and 7 gives 8. Label 0 and values outside the range, such as 8, -1 and 99, fall back to
        // item 0.
        int item;
    } cases[] = {{0, 0}, {1, 2}, {4, 5}, {7, 8}, {8, 0}, {-1, 0}, {99, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(InfoPanel::labelItemIndex(c.label), c.item) << c.label;

    docs[1]->setLabel(7);
    InfoPanel* panel = show({docs[1]});
    EXPECT_EQ(panel->infoLabel()->currentIndex(), 8);
    // The argument is the label and not the item index: 2 is stored as 2, although the matching
    // item would be 3.
    panel->setLabel(2);
    EXPECT_EQ(docs[1]->label(), 2u);
    EXPECT_TRUE(db->undoMenuItemTitle().contains(QStringLiteral("Label")));
    // The earlier panel pointer stays valid here, since show brings the same shared panel forward
    // as long as it was not closed.
    show({});
    EXPECT_EQ(panel->infoLabel()->currentIndex(), 0);
    EXPECT_EQ(panel->infoKind()->text(), QStringLiteral("-"));
    EXPECT_EQ(panel->infoInstances()->text(), QStringLiteral("-"));
    EXPECT_FALSE(panel->infoInstances()->isEnabled());
}

TEST_F(InfoPanelTest, GoOpensWhatTheURLFieldSays)
{
    InfoPanel* panel = show({docs[0]});
    const struct {
        const char* name;
        QString text;
        QString opened; // empty: nothing opened, a beep
    } cases[] = {
        {"web address", "https://example.org/page", "https://example.org/page"},
        {"a path", "/tmp/notes.txt", "file:///tmp/notes.txt"},
        {"spaces escaped", "https://example.org/a b", "https://example.org/a%20b"},
        {"blank", "   ", ""},
        {"no URL at all", "not a url", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.opened.clear();
        // The beep count is a running total, so each case compares against the value taken just
        // before it.
        const quint64 beeps = platform::beepCount();
        // The text is set without a getInfo, so go has to read the field and not the URL stored in
        // the record.
        panel->infoURL()->setText(c.text);
        panel->go();
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(workspace.opened.isEmpty());
            EXPECT_EQ(platform::beepCount() - beeps, 1u);
        } else {
            ASSERT_EQ(workspace.opened.size(), 1);
            // The fully encoded form is needed to see the escape: by default QUrl would print %20
            // as a plain space.
            EXPECT_EQ(workspace.opened.first().toString(QUrl::FullyEncoded), c.opened);
            EXPECT_EQ(platform::beepCount(), beeps);
        }
    }
    // The workspace now reports failure. The address below is well formed, so the beep can only
    // come from the failed open and not from parsing.
    workspace.answer = false;
    panel->infoURL()->setText(QStringLiteral("https://example.org"));
    const quint64 beeps = platform::beepCount();
    panel->go();
    EXPECT_EQ(platform::beepCount() - beeps, 1u) << "a failed open beeps";
}

TEST_F(InfoPanelTest, CollapsedBasicInformationSurvivesAClose)
{
    InfoPanel* panel = show({docs[0]});
    // Height and top are taken while the panel is expanded; the checks below measure against them.
    const int full = panel->height();
    const int top = panel->y();
    panel->toggleBasicInformation(panel->infoBasic());
    EXPECT_TRUE(panel->isBasicInformationHidden());
    EXPECT_EQ(panel->height(), full - InfoPanel::kBasicInfoHeight);
    EXPECT_EQ(panel->y(), top) << "the top edge stays";
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults().boolForKey(
        InfoPanel::kHiddenBasicInfoKey));

    panel->close();
    // The closed panel is removed by a deferred delete, which needs this call because no event
    // loop is running. The old pointer must not be used after it, and show supplies a new one
    // below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(InfoPanel::sharedInstance(), nullptr);
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults().boolForKey(
        InfoPanel::kHiddenBasicInfoKey))
        << "closing leaves the setting";

    panel = show({docs[0]});
    EXPECT_TRUE(panel->isBasicInformationHidden()) << "collapsed again";
    // Had the collapsed height been saved, collapsing again on opening would take kBasicInfoHeight
    // off twice.
    EXPECT_EQ(panel->height(), full - InfoPanel::kBasicInfoHeight)
        << "the frame was saved at full height";
    // A null sender still expands the panel but does not store the new state, so the setting stays
    // true while the information is visible.
    panel->toggleBasicInformation(nullptr);
    EXPECT_EQ(panel->height(), full);
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults().boolForKey(
        InfoPanel::kHiddenBasicInfoKey))
        << "a toggle without sender keeps the setting";
}

// Records whose data the panel's pasteboard asked for.
class RecordingDrags : public DragAndDropServices {
public:
    QList<QList<KRecord*>> asked;
    void provideDataForType(platform::Pasteboard&, const QString&,
                            const QList<KRecord*>& records) override
    {
        // Nothing is put on the pasteboard; only the records of each request are kept, one list
        // per call.
        asked << records;
    }
};

TEST_F(InfoPanelTest, PasteboardGetsTheHeldRecords)
{
    RecordingDrags drags;
    // The shared pointer refers to a local object, so it is reset to null before drags goes out of
    // scope.
    DragAndDropServices::setShared(&drags);
    platform::Pasteboard pasteboard(QStringLiteral("InfoPanelTest"));
    InfoPanel* panel = show({docs[0], docs[1]});
    panel->provideDataForType(pasteboard, QStringLiteral("Zaro2RecordPboardType"));
    ASSERT_EQ(drags.asked.size(), 1);
    EXPECT_EQ(drags.asked.first(), (QList<KRecord*>{docs[0], docs[1]}));
    // The window's selection is unchanged, so the missing second request shows that the panel goes
    // by the records it holds.
    panel->invalidate();
    panel->provideDataForType(pasteboard, QStringLiteral("Zaro2RecordPboardType"));
    EXPECT_EQ(drags.asked.size(), 1) << "nothing held, nothing provided";
    DragAndDropServices::setShared(nullptr);
}

TEST_F(InfoPanelTest, OneRecordShowsItsDetails)
{
    docs[2]->setComment(QStringLiteral("Quarterly figures"));
    // Gamma stays in Projects and gains Reports as a second parent. Two places make one replicate
    // beyond the first, hence "1 replicates" below, and both groups appear in the menu.
    ASSERT_TRUE(addChild(group(QStringLiteral("Reports")), docs[2]));
    InfoPanel* panel = show({docs[2]});
    EXPECT_EQ(panel->infoTitle()->text(), QStringLiteral("Gamma"));
    EXPECT_EQ(panel->infoFileSizeTitle()->text(), QStringLiteral("Size:"));
    EXPECT_NE(panel->infoKind()->text(), QStringLiteral("-"));
    EXPECT_EQ(panel->infoInstances()->text(), QStringLiteral("1 replicates, 0 duplicates"));
    EXPECT_TRUE(panel->infoInstances()->isEnabled());
    QStringList items;
    for (QAction* action : panel->infoInstances()->menu()->actions())
        items << action->text().trimmed();
    EXPECT_TRUE(items.contains(QStringLiteral("Projects")));
    EXPECT_TRUE(items.contains(QStringLiteral("Reports")));
    EXPECT_EQ(panel->infoTags()->krecord(), docs[2]);

    // A group counts what lies below it.
    show({projects});
    EXPECT_TRUE(panel->infoFileSize()->text().contains(QStringLiteral(" items)")))
        << panel->infoFileSize()->text().toStdString();
    // The record is selected again so that the panel passed to keep shows Gamma and not the group.
    show({docs[2]});
    keep(QStringLiteral("info-panel"), panel);
}

} // namespace
