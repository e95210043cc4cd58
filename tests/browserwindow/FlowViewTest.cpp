// A tab's cover flow: a group's documents, all its descendants' documents,
// or given records, in the browser's flow view.

#include "tests/browserwindow/BrowserWindowTestSupport.h"

#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/views/CoverFlowView.h"
#include "Zaro/windows/ZaroWindowServices.h"

#include <QtTest/QTest>

namespace {

using browsertest::BrowserWindowTest;
using browsertest::CountingBrowser;

QStringList coverTitles(ZaroTab* tab)
{
    QStringList titles;
    ManagerItem* root = tab->flowViewDataSource();
    if (!root) return titles;
    for (int i = 0; i < root->numberOfChildren(); ++i)
        if (ManagerItem* child = root->childAtIndex(i)) titles << child->record()->title();
    titles.sort();
    return titles;
}

TEST_F(BrowserWindowTest, ATabShowsGroupsAndRecordsAsACoverFlow)
{
    CountingBrowser& w = open(birds, 2);
    ZaroTab* tab = w.currentZaroTab();
    ASSERT_TRUE(tab);
    struct Case {
        const char* name;
        bool deep;
        QStringList covers;
    } cases[] = {
        {"the group's own documents", false, {"Crane notes", "Lake page"}},
        {"every document below it", true, {"Crane notes", "Grey heron", "Lake page", "Night heron"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* shown = tab->setFlowViewForNode(birds, c.deep);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(qobject_cast<CoverFlowView*>(shown));
        EXPECT_EQ(tab->flowView(), shown);
        EXPECT_EQ(tab->record(), birds);
        EXPECT_EQ(coverTitles(tab), c.covers);
    }
    // Records reuse the flow shown; the tab's record stays.
    QWidget* before = tab->flowView();
    EXPECT_EQ(tab->setFlowViewForRecords({grey, reed}), before);
    EXPECT_EQ(coverTitles(tab), QStringList({"Grey heron", "Reed beds"}));
    EXPECT_EQ(tab->record(), birds);
    // Nothing for a document or no records.
    EXPECT_EQ(tab->setFlowViewForNode(crane, false), nullptr);
    EXPECT_EQ(tab->setFlowViewForRecords({}), nullptr);
    // Another view replaces the flow and lets it go.
    tab->setRecord(crane, {});
    EXPECT_EQ(tab->flowView(), nullptr);
    EXPECT_EQ(tab->flowViewDataSource(), nullptr);
    QApplication::processEvents();
}

// The application opens what a double click on a cover shows.
class OpeningServices : public ZaroWindowServices {
public:
    OpeningServices() { ZaroWindowServices::setShared(this); }
    ~OpeningServices() override { ZaroWindowServices::setShared(nullptr); }
    void openRecord(KRecord* record) override { opened << record; }
    QList<KRecord*> opened;
};

TEST_F(BrowserWindowTest, ADoubleClickOnATabsCoverOpensItsRecord)
{
    OpeningServices services;
    CountingBrowser& w = open(birds, 3);
    ZaroTab* tab = w.currentZaroTab();
    ASSERT_TRUE(tab);
    auto* flow = qobject_cast<CoverFlowView*>(tab->setFlowViewForRecords({grey, reed, crane}));
    ASSERT_TRUE(flow);
    flow->setAnimationDuration(0);
    flow->resize(600, 400);
    flow->show();
    QApplication::processEvents();
    flow->setSelectedIndex(1);
    const KRecord* front = flow->selectedRecord();
    ASSERT_TRUE(front);
    QTest::mouseDClick(flow, Qt::LeftButton, {},
                       flow->coverOutline(1).boundingRect().center().toPoint());
    EXPECT_EQ(services.opened, QList<KRecord*>{const_cast<KRecord*>(front)});
    // Return opens the front one too; a click beside every cover opens nothing.
    QTest::keyClick(flow, Qt::Key_Return);
    QTest::mouseDClick(flow, Qt::LeftButton, {}, QPoint(2, flow->height() - 2));
    EXPECT_EQ(services.opened.size(), 2);
}

} // namespace
