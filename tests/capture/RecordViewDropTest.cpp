// Drag and drop on a real record view, offscreen: the drag's data offered by
// the view's model, and drop events sent to the view reaching the records
// through the drag-and-drop layer, with the keys the events carry.

#include "CaptureTestSupport.h"

#include "Zaro/browser/ColumnSets.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/TableItemModel.h"
#include "Zaro/exchange/capture/DragAndDrop.h"
#include "Zaro/record/KRecord.h"
#include "platform/gui/Keys.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

namespace {

using capturetest::CaptureTest;

// Drives a real, offscreen view with hand-made drag events and checks what they do to the records.
// SetUp publishes the drag-and-drop services, watches the application and fills the view with two
// notes and a folder. A test then takes its data from the view's model through dragOf, sends it
// back to the viewport through dropOnto, and looks at the groups afterwards. The shared services
// and the remembered event outlive a single fixture, so TearDown must undo them.
class RecordViewDrops : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be checked
        // before its records are used here.
        if (HasFatalFailure()) return;
        DragAndDropServices::setShared(&dnd);
        // The fixture keeps the returned object and deletes it in TearDown.
        watcher = DragAndDrop::installDropWatcher(QCoreApplication::instance());
        note = makeNote(QStringLiteral("Dragged note"));
        second = makeNote(QStringLiteral("Second note"));
        folder = makeGroup(*kbase);
        folder->setTitle(QStringLiteral("Folder"));
        // The notes are made in target while the folder hangs off the root group, so the children
        // of the two tell a move from a replicate.
        addChild(kbase->rootGroup(), folder);

        view = std::make_unique<SearchResultsView>();
        view->resize(640, 200);
        ColumnSet& columns = view->columnSet();
        ColumnSet::Column title;
        title.identifier = QStringLiteral("titleLocation");
        title.title = title.identifier;
        title.width = 240;
        title.resizable = true;
        columns.addColumn(title);
        columns.visibleWidth = 620;
        columns.setColumns(ColumnSet::searchColumns(true), false, false, QString());
        view->setSearchDataSource();
        // Rows exist only for records listed here; rowOf looks them up, so tests need not know the
        // order.
        view->tableModel().changeList([&](DataSource& source) {
            source.setSignalRecords({{note, 0.9f}, {second, 0.8f}, {folder, 0.7f}});
        });
        view->show();
        // Drop positions come from visualRect, which needs a view that has been shown and laid
        // out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        // The view goes first, while the services, the watcher and the records it uses still
        // exist.
        view.reset();
        delete watcher;
        // The event is remembered by the class, not by the fixture, and would otherwise carry over
        // into the next test.
        DragAndDrop::forgetDropEvent();
        // The shared pointer refers to the member dnd, which dies with the fixture.
        DragAndDropServices::setShared(nullptr);
        CaptureTest::TearDown();
    }
    KRecord* makeNote(const QString& title)
    {
        kbase->lockBrain();
        QTextDocument text;
        // A note titled "Dragged note" thus holds "Dragged note text", which tells body from title
        // when the drag's text is checked.
        text.setPlainText(title + QStringLiteral(" text"));
        KBase2::CreateOptions create;
        create.name = title;
        create.group = target;
        KRecord* record = kbase->createRichText(&text, {}, create);
        kbase->unlockBrain();
        return record;
    }
    int rowOf(KRecord* record)
    {
        return int(view->tableModel().dataSource().indexOfRecord(record));
    }
    // The caller owns the returned data; the tests hold it in a unique_ptr that must outlive the
    // events sent with it.
    QMimeData* dragOf(KRecord* record)
    {
        return view->tableModel().mimeData({view->tableModel().index(rowOf(record), 0)});
    }
    // Enter, move and drop at the centre of the record's row; whether the
    // view took the drop.
    bool dropOnto(KRecord* record, QMimeData* data, Qt::KeyboardModifiers keys,
                  Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
    {
        // visualRect answers in viewport coordinates, which is why the events go to the viewport
        // and not to the view.
        const QPoint at = view->visualRect(view->tableModel().index(rowOf(record), 0)).center();
        QDragEnterEvent enter(at, actions, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at, actions, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(view->viewport(), &move);
        // A refused move ends the drag here, as no drop would follow it; the caller sees the same
        // false as for a refused drop.
        if (!move.isAccepted()) return false;
        QDropEvent drop(QPointF(at), actions, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(view->viewport(), &drop);
        return drop.isAccepted();
    }

    DragAndDrop dnd;
    QObject* watcher = nullptr;
    std::unique_ptr<SearchResultsView> view;
    KRecord* note = nullptr;
    KRecord* second = nullptr;
    KRecord* folder = nullptr;
};

TEST_F(RecordViewDrops, ADragOffersTextFilesAndTheRecords)
{
    std::unique_ptr<QMimeData> data(dragOf(note));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("Dragged note text"));
    ASSERT_TRUE(data->hasUrls());
    EXPECT_EQ(data->urls().first().toLocalFile(), note->existingPath());
    const auto pasteboard = platform::Pasteboard::pasteboardWithMimeData(data.get());
    EXPECT_TRUE(pasteboard->types().contains(ZaroCustomViewPboardType));
    EXPECT_EQ(pasteboard->propertyListForType(Zaro2RecordPboardType).toList(),
              QVariantList{note->UUID()});
    // Kept for looking at; nothing is asserted about the picture.
    zarotest::keepScreenshot(QStringLiteral("capture-record-view"), view->grab().toImage());
}

TEST_F(RecordViewDrops, TheKeysOfTheDropDecide)
{
    // Ctrl+Shift: replicated into the folder, still in its group.
    std::unique_ptr<QMimeData> data(dragOf(note));
    ASSERT_TRUE(dropOnto(folder, data.get(), Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(children(folder).contains(note));
    EXPECT_TRUE(children(target).contains(note));

    // No key: moved out of its group.
    std::unique_ptr<QMimeData> other(dragOf(second));
    ASSERT_TRUE(dropOnto(folder, other.get(), Qt::NoModifier));
    EXPECT_TRUE(children(folder).contains(second));
    EXPECT_FALSE(children(target).contains(second));

    // Onto a note: refused, nothing changes.
    std::unique_ptr<QMimeData> again(dragOf(second));
    EXPECT_FALSE(dropOnto(note, again.get(), Qt::NoModifier));
    // The two are note and second from the earlier drops; the refused one added nothing.
    EXPECT_EQ(children(folder).size(), 2);
    // Every lock taken during the drops was released, on the refused path too.
    EXPECT_EQ(kbase->lockDepth(), 0);
}

TEST_F(RecordViewDrops, ADropInsideTheProgramExportsNothing)
{
    // A group travels as promised files; only another program's request
    // for a URI list writes them out.
    const auto exportFolders = [] {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("Zaro Drag-*")}, QDir::Dirs).size();
    };
    // The temporary folder may hold export folders already, so the test compares counts and does
    // not expect zero.
    const qsizetype before = exportFolders();
    kbase->lockBrain();
    KRecord* inner = kbase->createGroupNamed(QStringLiteral("Inner"), QString(), QString(), target);
    kbase->unlockBrain();
    ASSERT_NE(inner, nullptr);
    // This replaces the whole list: inner needs a row before dragOf can find it, and folder must
    // stay as the drop target.
    view->tableModel().changeList([&](DataSource& source) {
        source.setSignalRecords({{inner, 0.9f}, {folder, 0.7f}});
    });
    std::unique_ptr<QMimeData> data(dragOf(inner));
    ASSERT_TRUE(data);
    ASSERT_TRUE(dropOnto(folder, data.get(), Qt::NoModifier));
    EXPECT_TRUE(children(folder).contains(inner));
    // Must be checked before the URI list is read below, since that reading is what adds a folder.
    EXPECT_EQ(exportFolders(), before);
    // Another program asks: the group is written out.
    const QByteArray list = data->data(QStringLiteral("text/uri-list"));
    EXPECT_FALSE(list.isEmpty());
    EXPECT_EQ(exportFolders(), before + 1);
}

TEST_F(RecordViewDrops, ADragThatLeavesIsForgotten)
{
    std::unique_ptr<QMimeData> data(dragOf(note));
    const QPoint at = view->visualRect(view->tableModel().index(rowOf(folder), 0)).center();
    // Only a link is offered, so the mask expected below can come only from this event, not from a
    // default.
    QDragEnterEvent enter(at, Qt::LinkAction, data.get(), Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    const auto pasteboard = platform::Pasteboard::pasteboardWithMimeData(data.get());
    EXPECT_EQ(DragAndDrop::draggingInfoForPasteboard(*pasteboard).sourceMask,
              quint32(platform::DragOperationLink));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view->viewport(), &leave);
    // With the event forgotten, the same pasteboard falls back to every operation, though its data
    // has not changed.
    EXPECT_EQ(DragAndDrop::draggingInfoForPasteboard(*pasteboard).sourceMask,
              quint32(platform::DragOperationEvery));
}

TEST_F(RecordViewDrops, TextFromAnotherProgramIsCaptured)
{
    // Plain text with none of the program's own types, and only a copy offered at the drop. It can
    // live on the stack because sendEvent returns after delivery.
    QMimeData data;
    data.setText(QStringLiteral("Words from elsewhere"));
    ASSERT_TRUE(dropOnto(folder, &data, Qt::NoModifier, Qt::CopyAction));
    clock.advance(0.25);
    // Comparing the whole list also shows that just one record was made in the folder.
    EXPECT_EQ(describe(folder), QStringList{QStringLiteral("3:Words from elsewhere")});
}

} // namespace
