#pragma once
// Records of a real database with files, and windows of the test's own
// classes, for the document window tests.

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "tests/database/DatabaseTestSupport.h"

#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QApplication>

namespace wintest {

// The desktop: records what it was asked to open.
class FakeWorkspace : public platform::Workspace {
public:
    bool openURL(const QUrl& url) override
    {
        // Recorded before answering, so a URL is listed even when a test sets answer to false to
        // play a failed open.
        opened << url;
        return answer;
    }
    QList<QUrl> opened;
    bool answer = true;
};

class FakeNavigationBar : public ZaroNavigationBar {
public:
    QWidget* widget() override { return nullptr; }
    void updateWithTab(ZaroTab* tab) override
    {
        ++updates;
        lastTab = tab;
    }
    void setCachedImageNamed(const QString& name, int tag) override
    {
        // Keeps just the latest name per tag; a second call with the same tag replaces the first.
        images[tag] = name;
    }
    int updates = 0;
    ZaroTab* lastTab = nullptr;
    QHash<int, QString> images;
};

class BrowserWindow : public ZaroWindow {
    Q_OBJECT
public:
    using ZaroWindow::ZaroWindow;
    KBase2* kbase() const override { return base; }
    // Null until the test assigns it, so kbase() returns null for a freshly built window.
    KBase2* base = nullptr;
};

class SingleWindow : public ZaroWindow {
    Q_OBJECT
public:
    using ZaroWindow::ZaroWindow;
    bool isSingleRecordWindow() const override { return true; }
};

class SearchWindow : public ZaroWindow {
    Q_OBJECT
public:
    using ZaroWindow::ZaroWindow;
    bool isSearchWindow() const override { return true; }
};

class WindowsTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        platform::Workspace::setShared(&workspace);
        kbase = openDatabase();
        // A null database ends SetUp with a fatal failure, so the test body is skipped, but
        // TearDown still runs.
        ASSERT_NE(kbase, nullptr);
    }
    void TearDown() override
    {
        // The shared pointer refers to a member of this fixture, so it must be cleared before the
        // fixture is destroyed.
        platform::Workspace::setShared(nullptr);
        DatabaseTest::TearDown();
    }

    KRecord* create(unsigned type, const QString& name, const QString& text = QString(),
                    const QByteArray& data = QByteArray(), const QString& file = QString())
    {
        KBase2::CreateOptions options;
        options.type = type;
        options.name = name;
        options.text = text;
        options.data = data;
        options.path = file;
        options.group = kbase->rootGroup();
        // The brain lock is held just for the creation call; the record is returned after it is
        // released.
        kbase->lockBrain();
        KRecord* record = kbase->createContentOfType(options);
        kbase->unlockBrain();
        return record;
    }
    QString writePdf(const QString& name, int pages)
    {
        const QString file = path(name);
        QPdfWriter writer(file);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setTitle(QStringLiteral("Field notes"));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(18);
        painter.setFont(font);
        for (int page = 0; page < pages; ++page) {
            // The writer starts with a page already open, so a break is needed only from the
            // second page on.
            if (page) writer.newPage();
            painter.drawText(QRect(200, 200, 4000, 800), QStringLiteral("Page %1 of the survey").arg(page + 1));
            painter.fillRect(QRect(200, 1200, 2800, 1600), page % 2 ? QColor(90, 140, 200) : QColor(220, 160, 60));
            // The index is zero-based, so this text lands on "Page 4 of the survey"; a test
            // searching for it needs at least 4 pages.
            if (page == 3) painter.drawText(QRect(200, 3200, 4000, 800), QStringLiteral("heron sighting"));
        }
        return file;
    }
    QString writePicture(const QString& name)
    {
        QImage image(320, 200, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 320, 200);
        gradient.setColorAt(0, QColor(30, 90, 160));
        gradient.setColorAt(1, QColor(240, 200, 80));
        painter.fillRect(image.rect(), gradient);
        painter.setBrush(QColor(250, 250, 250));
        painter.drawEllipse(QPoint(230, 70), 40, 40);
        // Painting must finish before the image is saved below, where Qt picks the format from the
        // file name's suffix.
        painter.end();
        const QString file = path(name);
        image.save(file);
        return file;
    }

    FakeWorkspace workspace;
    KBase2* kbase = nullptr;
};

} // namespace wintest
