// Viewers shown, resized and replaced at once, as a user clicking through a
// group does: nothing of a replaced viewer may be used once it is gone.
// (Run under AddressSanitizer too: a build with -DZARO_SANITIZE=ON.)
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/windows/ContentWindow.h"
#include "Zaro/windows/ZaroTab.h"
#include "tests/helpermedia/MediaFixtures.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

class ViewerSequencesTest : public WindowsTest {
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        const QByteArray html = "<html><head><title>Colony</title></head><body><p>Herons.</p>"
                                "<img src='missing.png'></body></html>";
        const QString clip = path("clip.avi");
        ASSERT_TRUE(mediatest::writeClip(clip, 10));
        records = {
            create(PDFType, "Survey", QString(), QByteArray(), writePdf("survey.pdf", 6)),
            create(PictureType, "Dawn", QString(), QByteArray(), writePicture("dawn.png")),
            create(QuickTimeType, "Clip", QString(), QByteArray(), clip),
            create(HTMLType, "Colony", QString::fromUtf8(html), html),
            create(PlainTextType, "Note", "Grey herons at the lake."),
            create(PDFType, "Report", QString(), QByteArray(), writePdf("report.pdf", 2)),
        };
        for (KRecord* record : records)
            ASSERT_NE(record, nullptr);
    }
    // A moment for what the viewers started (rendering, loading, playing).
    static void moment(int milliseconds)
    {
        if (milliseconds > 0)
            QTest::qWait(milliseconds);
        else
            QApplication::processEvents();
    }
    QList<KRecord*> records;
};

TEST_F(ViewerSequencesTest, ViewersReplacedResizedAndClosedWhileTheyWork)
{
    auto* window = new BrowserWindow;
    QPointer<BrowserWindow> alive(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(640, 480);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    int step = 0;
    for (int round = 0; round < 3; ++round) {
        for (KRecord* record : records) {
            ASSERT_NE(window->setUpCurrentZaroTabForRecord(record, {}), nullptr)
                << record->title().toStdString();
            window->resize(560 + 41 * (step % 5), 400 + 29 * (step % 4));
            // Now at once, now a moment later: the viewer may still be at work.
            moment(step % 3 == 0 ? 0 : 15 * (step % 3));
            ++step;
        }
        // A tab of its own, closed before it has done anything.
        ZaroTab* extra = window->setUpNewZaroTabForRecord(records[round % records.size()]);
        window->selectTab(extra);
        moment(0);
        ASSERT_TRUE(window->closeTab(extra));
        moment(10);
    }
    EXPECT_EQ(window->tabRecord(), records.last());
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    moment(50);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(ViewerSequencesTest, ASingleRecordWindowGoesWhileItsViewerWorks)
{
    for (KRecord* record : records) {
        SCOPED_TRACE(record->title().toStdString());
        auto* window = new ContentWindow;
        QPointer<ContentWindow> alive(window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setRecord(record, QString(), Range{0, 0}, {}, 0);
        window->show();
        window->resize(700, 500);
        moment(0);
        window->setRecord(records.first(), false, true, false);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        moment(20);
        EXPECT_TRUE(alive.isNull());
    }
}

} // namespace
