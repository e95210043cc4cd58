// The icon view on records of a real database: pictures drawn when ready,
// clicks, renaming, drops sent as events, and screenshots of both modes.

#include "tests/browser/BrowserTestSupport.h"

#include "Zaro/browser/CoverFlowItems.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/views/ThumbnailMatrix.h"
#include "platform/Pasteboard.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QMimeData>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>

using namespace itemtest;

namespace {

class IconView : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        if (HasFatalFailure()) return;
        KBase2::addKBase(db);
        box = group("Holiday");
        ASSERT_TRUE(box);
        const Qt::GlobalColor colours[] = {Qt::darkCyan, Qt::darkYellow, Qt::darkMagenta,
                                           Qt::darkGreen, Qt::darkRed};
        int n = 0;
        for (Qt::GlobalColor colour : colours) {
            ++n;
            pictures << picture(QStringLiteral("Beach %1").arg(n), colour, 320 - n * 30, 200);
        }
        album = group("Album", box);
        note = doc("Packing list", box);
        ASSERT_TRUE(note->setComment("Sunscreen"));
        item = std::make_unique<ManagerItem>(box, nullptr);

        area.setWidget(&view);
        area.setWidgetResizable(true);
        area.resize(640, 480);
        view.setRoot(item.get());
        area.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        view.setRoot(nullptr);
        ItemTest::TearDown();
    }
    // A picture record over a PNG file in the files folder.
    KRecord* picture(const QString& title, Qt::GlobalColor colour, int w, int h)
    {
        QDir().mkpath(db->filesPath());
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        QPainter p(&image);
        p.setBrush(Qt::white);
        p.drawEllipse(QPoint(w / 3, h / 3), h / 6, h / 6);
        p.end();
        const QString path = db->filesPath() + "/" + title + ".png";
        EXPECT_TRUE(image.save(path));
        KRecord* record = doc(title, box, PictureType);
        record->setPath(KRecord::storedFormOfPath(path, db->filesPath()));
        record->setSize({float(w), float(h)});
        return record;
    }
    int indexOf(KRecord* record) const
    {
        for (int i = 0; i < view.total(); ++i)
            if (view.isRecordCell(i) && view.itemAtIndex(i)->record() == record) return i;
        return -1;
    }
    QPoint iconPoint(KRecord* record) const
    {
        return view.cellFrame(indexOf(record)).center().toPoint() - QPoint(0, 10);
    }
    // Pictures are made for the cells on screen only.
    bool visiblePicturesReady() const
    {
        const QRect visible = view.visibleRegion().boundingRect();
        for (int i = 0; i < view.numberOfBrowserItems(); ++i)
            if (view.cellFrame(i).intersects(visible) && !view.hasPictureForIndex(i)) return false;
        return true;
    }
    static bool waitFor(const std::function<bool()>& ready, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!ready()) {
            if (clock.elapsed() > ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }
    void keep(const QString& name)
    {
        const QImage shot = area.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) shot.save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    }

    KRecord* box = nullptr;
    KRecord* album = nullptr;
    KRecord* note = nullptr;
    QList<KRecord*> pictures;
    std::unique_ptr<ManagerItem> item;
    QScrollArea area;
    ThumbnailMatrix view;
};

TEST_F(IconView, PicturesAreDrawnWhenReadyAndTheGridFollowsTheWidth)
{
    ASSERT_EQ(view.numberOfBrowserItems(), 7);
    ASSERT_TRUE(waitFor([this] { return visiblePicturesReady(); }, 5000));
    // Cells of 144 points in a viewport of about 620: four columns.
    const int width = area.viewport()->width();
    EXPECT_EQ(view.grid().columns, width / 144);
    EXPECT_EQ(view.grid().rows, (7 + view.grid().columns - 1) / view.grid().columns);
    const QImage shot = view.grab().toImage();
    // The first picture's own colour shows inside its cell.
    const QRect icon = view.cellFrame(indexOf(pictures[0])).toAlignedRect();
    bool found = false;
    for (int y = icon.top(); y < icon.bottom() && !found; y += 2)
        for (int x = icon.left(); x < icon.right() && !found; x += 2)
            found = shot.pixel(x, y) == QColor(Qt::darkCyan).rgb();
    EXPECT_TRUE(found);
    view.selectCellAtIndex(indexOf(pictures[1]));
    keep("IconView");

    area.resize(300, 480);
    QApplication::processEvents();
    EXPECT_EQ(view.grid().columns, area.viewport()->width() / 144);
    EXPECT_EQ(view.selectedRecord(), pictures[1]); // kept across the new layout

    area.resize(640, 480);
    view.setThumbSize({64, 64}, true);
    EXPECT_EQ(view.grid().columns, 1);
    ASSERT_TRUE(waitFor([this] { return visiblePicturesReady(); }, 5000));
    keep("IconViewDetailed");
    const int last = view.numberOfBrowserItems() - 1;
    if (!view.cellFrame(last).intersects(view.visibleRegion().boundingRect())) {
        EXPECT_FALSE(view.hasPictureForIndex(last)); // off screen: not made
    }
}

TEST_F(IconView, ClicksSelectAndAPlainClickKeepsASelectionOfSeveral)
{
    QTest::mouseClick(&view, Qt::LeftButton, {}, iconPoint(pictures[0]));
    EXPECT_EQ(view.selectedRecord(), pictures[0]);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, iconPoint(pictures[2]));
    EXPECT_EQ(view.numberOfSelectedRecordsOfType(ThumbnailMatrix::kThumbnailCellClass, true), 3u);
    QTest::mouseClick(&view, Qt::LeftButton, {}, iconPoint(pictures[1]));
    EXPECT_EQ(view.numberOfSelectedRecordsOfType(ThumbnailMatrix::kThumbnailCellClass, true), 3u);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, iconPoint(pictures[1]));
    EXPECT_EQ(view.numberOfSelectedRecordsOfType(ThumbnailMatrix::kThumbnailCellClass, true), 2u);
    // Below the last row: nothing.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(600, view.height() - 3));
    EXPECT_TRUE(view.selectedIndexes().isEmpty());
}

TEST_F(IconView, ASecondClickOnTheTitleRenamesAfterAPause)
{
    const QRectF cell = view.cellFrame(indexOf(note));
    const QPoint title(int(cell.center().x()), int(cell.bottom() - 10));
    QTest::mouseClick(&view, Qt::LeftButton, {}, title);
    EXPECT_FALSE(view.isRenaming());
    QTest::mouseClick(&view, Qt::LeftButton, {}, title);
    EXPECT_FALSE(view.isRenaming()); // not at once
    ASSERT_TRUE(waitFor([this] { return view.isRenaming(); }, 2000));
    QLineEdit* editor = view.renameEditor();
    editor->setText("Packing list 2");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(view.isRenaming());
    EXPECT_EQ(note->title(), "Packing list 2");

    // A click elsewhere within the pause cancels it.
    QTest::mouseClick(&view, Qt::LeftButton, {}, title);
    QTest::mouseClick(&view, Qt::LeftButton, {}, iconPoint(pictures[0]));
    QTest::qWait(400);
    EXPECT_FALSE(view.isRenaming());
    // Return renames at once.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(view.isRenaming());
    QTest::keyClick(view.renameEditor(), Qt::Key_Escape);
    EXPECT_FALSE(view.isRenaming());
    EXPECT_EQ(pictures[0]->title(), "Beach 1");
}

TEST_F(IconView, DropsGoOntoGroupsAndTheShownGroup)
{
    QList<KRecord*> droppedRecords;
    KRecord* droppedOn = nullptr;
    quint32 droppedAt = 0;
    view.setDropHandler([&](const QList<KRecord*>& records, KRecord* target, quint32 index, Qt::DropAction) {
        droppedRecords = records;
        droppedOn = target;
        droppedAt = index;
        return true;
    });
    platform::Pasteboard pasteboard;
    pasteboard.declareTypes({CoverFlowItems::kRecordPboardType});
    pasteboard.setPropertyList(QVariantList{pictures[3]->UUID()}, CoverFlowItems::kRecordPboardType);
    std::unique_ptr<QMimeData> mime(pasteboard.createMimeData());

    struct Case {
        const char* name;
        QPoint point;
        KRecord* target;
        bool wholeView;
    };
    const Case cases[] = {
        {"onto a group", iconPoint(album), album, false},
        {"onto a document: the shown group", iconPoint(note), box, true},
        {"an empty area: the shown group", QPoint(600, view.height() - 3), box, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        droppedOn = nullptr;
        QDragEnterEvent enter(c.point, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&view, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(c.point, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        EXPECT_TRUE(view.isDropping());
        EXPECT_EQ(view.currentDrop().target, c.target);
        EXPECT_EQ(view.currentDrop().wholeView, c.wholeView);
        QDropEvent drop(c.point, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&view, &drop);
        EXPECT_EQ(droppedOn, c.target);
        EXPECT_EQ(droppedAt, DragAndDropMatrix::kNotFound);
        EXPECT_EQ(droppedRecords, QList<KRecord*>{pictures[3]});
        EXPECT_FALSE(view.isDropping()); // no highlight left behind
    }

    // Something that holds no records is refused.
    QMimeData text;
    text.setText("plain words");
    QDragEnterEvent enter(iconPoint(album), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// Without a handler of its own the view hands drops to the drag-and-drop
// services: they say which types are accepted and carry the drop out.
class RecordingServices : public DragAndDropServices {
public:
    QStringList registeredDraggedTypes() override { return {CoverFlowItems::kRecordPboardType}; }
    bool performDrop(platform::Pasteboard&, KRecord* onto, qint32 at) override
    {
        target = onto;
        index = at;
        return true;
    }
    KRecord* target = nullptr;
    qint32 index = 0;
};

TEST_F(IconView, WithoutAHandlerTheServicesPerformTheDrop)
{
    RecordingServices services;
    DragAndDropServices::setShared(&services);
    platform::Pasteboard pasteboard;
    pasteboard.declareTypes({CoverFlowItems::kRecordPboardType});
    pasteboard.setPropertyList(QVariantList{note->UUID()}, CoverFlowItems::kRecordPboardType);
    std::unique_ptr<QMimeData> mime(pasteboard.createMimeData());
    const QPoint point = iconPoint(album);
    QDragEnterEvent enter(point, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&view, &enter);
    QDragMoveEvent move(point, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&view, &move);
    QDropEvent drop(point, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&view, &drop);
    DragAndDropServices::setShared(nullptr);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(services.target, album);
    EXPECT_EQ(services.index, qint32(DragAndDropMatrix::kNotFound));

    // The default services accept nothing.
    QDragEnterEvent refused(point, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&view, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

} // namespace
