// The column browser drawn on records of a real database: clicks select
// rows and fill the next column, the state strip marks without selecting,
// a picture is previewed; a screenshot to look at.

#include "tests/browser/BrowserTestSupport.h"

#include "Zaro/browser/views/ColumnBrowserView.h"
#include "Zaro/database/KBase2.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using namespace itemtest;

namespace {

class ColumnBrowserWidget : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        if (HasFatalFailure()) return;
        KBase2::addKBase(db);
        trip = group("Trip");
        photos = group("Photos", trip);
        QDir().mkpath(db->filesPath());
        QImage image(400, 260, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QPainter p(&image);
        p.setBrush(Qt::yellow);
        p.drawEllipse(QPoint(300, 70), 40, 40);
        p.end();
        const QString path = db->filesPath() + "/Harbour.png";
        ASSERT_TRUE(image.save(path));
        harbour = doc("Harbour", photos, PictureType);
        harbour->setPath(KRecord::storedFormOfPath(path, db->filesPath()));
        harbour->setSize({400, 260});
        doc("Tickets");
        rootItem = std::make_unique<ManagerItem>(root, nullptr);
        view.resize(900, 420);
        view.setRoot(rootItem.get());
        view.show();
        QApplication::processEvents();
    }
    QPoint rowPoint(int column, KRecord* record, int x = 60)
    {
        ColumnBrowser::Column* col = view.browser().column(column);
        for (int row = 0; col && row < col->matrix.total(); ++row)
            if (col->matrix.itemAtIndex(row)->record() == record)
                return QPoint(int(view.columnRect(column).left()) + x,
                              row * ColumnBrowserView::kRowHeight + 10);
        ADD_FAILURE() << "no row of " << record->title().toStdString();
        return {};
    }

    KRecord *trip = nullptr, *photos = nullptr, *harbour = nullptr;
    std::unique_ptr<ManagerItem> rootItem;
    ColumnBrowserView view;
};

TEST_F(ColumnBrowserWidget, ClicksOpenLevelsAndAPictureIsPreviewed)
{
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, trip));
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(1, photos));
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(2, harbour));
    ASSERT_EQ(view.browser().numberOfColumns(), 4);
    EXPECT_TRUE(view.browser().column(3)->isPreview);
    EXPECT_EQ(view.browser().persistentHierarchy(),
              (QStringList{trip->UUID(), photos->UUID(), harbour->UUID()}));
    view.resize(view.sizeHint().width(), 420);
    const QImage shot = view.grab().toImage();
    // The picture's own colour in the preview column.
    const QRectF preview = view.columnRect(3);
    const QPoint inPicture(int(preview.left() + preview.width() / 2), 40);
    EXPECT_EQ(shot.pixel(inPicture), QColor(Qt::darkCyan).rgb());
    const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) shot.save(QString::fromLocal8Bit(dir) + "/ColumnBrowser.png");

    // Left goes back a level and drops the preview.
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.browser().selectedRecord(), photos);
    EXPECT_EQ(view.browser().numberOfColumns(), 3);
}

TEST_F(ColumnBrowserWidget, TheStateStripMarksWithoutSelecting)
{
    KRecord* tickets = nullptr;
    for (int row = 0; row < view.browser().column(0)->matrix.total(); ++row)
        if (view.browser().column(0)->matrix.itemAtIndex(row)->record()->title() == "Tickets")
            tickets = view.browser().column(0)->matrix.itemAtIndex(row)->record();
    ASSERT_TRUE(tickets);
    const bool unread = tickets->isUnread();
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, tickets, 10));
    EXPECT_NE(tickets->isUnread(), unread);
    EXPECT_EQ(view.browser().selectedRecord(), nullptr);
    view.browser().setShowStateColumn(false);
    QTest::mouseClick(&view, Qt::LeftButton, {}, rowPoint(0, tickets, 10));
    EXPECT_EQ(view.browser().selectedRecord(), tickets);
}

} // namespace
