#pragma once
// Helpers of the panel tests: a real database with groups and documents
// (the current one), a desktop that records what it was asked to show,
// sheets answered by the test, and the panels closed after each test.

#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/database/KBase2.h"
#include "platform/Workspace.h"
#include "platform/gui/Keys.h"
#include "platform/gui/Sheets.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/support/TestImages.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <deque>

namespace paneltest {

class RecordingWorkspace : public platform::Workspace {
public:
    QStringList selected;
    QList<QUrl> opened;
    bool answer = true;
    bool openURL(const QUrl& url) override
    {
        opened << url;
        return answer;
    }
    bool openFile(const QString& path) override
    {
        opened << QUrl::fromLocalFile(path);
        return answer;
    }
    bool selectFile(const QString& path, const QString&) override
    {
        selected << path;
        return answer;
    }
};

// Answers alerts, save panels and name editors from queues.
class Sheets : public platform::SheetPresenter {
public:
    Sheets() { platform::setSheetPresenter(this); }
    ~Sheets() override { platform::setSheetPresenter(nullptr); }
    void presentAlert(QWidget*, const platform::AlertRequest& request,
                      platform::AlertCompletion completion) override
    {
        alerts.push_back(request);
        completion(platform::AlertDefaultReturn);
    }
    void presentSavePanel(QWidget*, const platform::SavePanelRequest& request,
                          platform::SavePanelCompletion completion) override
    {
        savePanels.push_back(request);
        if (savePath.isEmpty())
            completion(platform::PanelCancelButton, {});
        else
            completion(platform::PanelOKButton, savePath);
    }
    void presentNameEditor(QWidget*, const platform::NameEditorRequest& request,
                           platform::NameEditorCompletion completion) override
    {
        nameEditors.push_back(request);
        if (name.isEmpty())
            completion(0, {});
        else
            completion(1, name);
    }
    std::vector<platform::AlertRequest> alerts;
    std::vector<platform::SavePanelRequest> savePanels;
    std::vector<platform::NameEditorRequest> nameEditors;
    QString savePath;
    QString name;
};

class PanelTest : public itemtest::ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        if (HasFatalFailure()) return;
        // Frames, columns and choices of earlier tests (the databases' keys
        // repeat from test to test) start anew.
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        for (const QString& key : defaults.allKeys())
            defaults.removeObjectForKey(key);
        KBase2::addKBase(db);
        KBase2::setCurrentKBase(db);
        platform::Workspace::setShared(&workspace);
    }
    void TearDown() override
    {
        closePanels();
        platform::Workspace::setShared(nullptr);
        KBase2::setCurrentKBase(nullptr);
        ItemTest::TearDown();
    }
    // Every top-level window the test left, closed (the panels delete
    // themselves when closed).
    static void closePanels()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void keep(const QString& name, QWidget* window)
    {
        zarotest::keepScreenshot(name, window->grab().toImage());
    }

    RecordingWorkspace workspace;
    Sheets sheets;
};

} // namespace paneltest
