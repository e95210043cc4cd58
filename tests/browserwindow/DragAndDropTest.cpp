// Drops onto the browser's lists reach the drag-and-drop layer with the
// record under the pointer as the target.
#include "tests/browserwindow/BrowserWindowTestSupport.h"

#include "Zaro/browser/DragAndDropServices.h"
#include "platform/Pasteboard.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <gtest/gtest.h>

using namespace browsertest;

namespace {

// Drags are played as the enter, move and drop events that Qt delivers, sent to the viewport of a
// list. The list consults the shared drag-and-drop service, which here is a recorder that admits
// groups alone and notes the target and index of a performed drop. The fixture installs it once
// the window fixture is ready and withdraws it before the window goes. Tests then compare the
// recorded targets with the row that lay under the pointer.
class RecordingDrops : public DragAndDropServices {
public:
    QStringList registeredDraggedTypes() override { return {QStringLiteral("test/records")}; }
    QStringList dropTypesForRecords(const QList<KRecord*>&) override { return {QStringLiteral("test/records")}; }
    bool containsRecords(platform::Pasteboard&) override { return true; }
    // Zero refuses the drop. A null target is refused as well, before isGroup could be called on
    // it.
    unsigned dragOperation(platform::Pasteboard&, KRecord* target) override
    {
        // Only groups take records.
        return target && target->isGroup() ? 16 : 0;
    }
    bool performDrop(platform::Pasteboard&, KRecord* target, qint32 index) override
    {
        targets << target;
        indexes << index;
        return true;
    }
    QList<KRecord*> targets;
    QList<qint32> indexes;
};

class BrowserDropTest : public BrowserWindowTest {
protected:
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        DragAndDropServices::setShared(&drops);
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture, so the shared pointer must be cleared before
        // the fixture is destroyed.
        DragAndDropServices::setShared(nullptr);
        BrowserWindowTest::TearDown();
    }
    // Drags the row of the record onto the row of the target, as the
    // window system delivers it.
    bool dropOnto(ListView* list, KRecord* dragged, KRecord* target)
    {
        // The helper relies on the selected row becoming the current one: currentIndex first names
        // the row to pack and, after the second selection, the row to aim at.
        list->selectRecords({dragged});
        // The events only borrow the mime data, so it is owned here until the drop has been
        // delivered.
        std::unique_ptr<QMimeData> data(list->model()->mimeData({list->currentIndex()}));
        list->selectRecords({target});
        const QPoint at = list->visualRect(list->currentIndex()).center();
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
        // A refused move ends the drag without a drop event, so nothing is recorded for it.
        if (!move.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &drop);
        return drop.isAccepted();
    }
    RecordingDrops drops;
};

TEST_F(BrowserDropTest, DropOnAGroupRowTargetsThatGroup)
{
    CountingBrowser& w = open(birds, 3);
    EXPECT_TRUE(dropOnto(w.splitListView(), crane, herons));
    ASSERT_EQ(drops.targets, QList<KRecord*>{herons});
    // Onto a document row the drop goes to the group the list shows.
    drops.targets.clear();
    EXPECT_TRUE(dropOnto(w.splitListView(), herons, page));
    // dragOperation refuses page itself, so this holds only when the list offers birds in its
    // place.
    EXPECT_EQ(drops.targets, QList<KRecord*>{birds});
}

TEST_F(BrowserDropTest, GroupsListOfThreePanesTakesDrops)
{
    CountingBrowser& w = open(root, 5);
    select(w.splitListView(), {birds});
    // Lets the delayed calls that follow the selection run before the three-pane list is used.
    advance(0.3);
    ASSERT_NE(w.threePaneListView(), nullptr);
    // A document of the three-pane list dropped onto a group on the left.
    w.threePaneListView()->selectRecords({crane});
    std::unique_ptr<QMimeData> data(w.threePaneListView()->model()->mimeData({w.threePaneListView()->currentIndex()}));
    ASSERT_NE(data, nullptr);
    ListView* groups = w.splitListView();
    groups->selectRecords({plants});
    const QPoint at = groups->visualRect(groups->currentIndex()).center();
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(groups->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(groups->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(groups->viewport(), &drop);
    // The data comes from one list and the events go to another, so the target must come from the
    // receiving list.
    EXPECT_EQ(drops.targets, QList<KRecord*>{plants});
}

} // namespace
