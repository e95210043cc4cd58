#pragma once
// Sheets answered by the test and a receiver of
// follow-up messages, for the single-record window and text view tests.

#include "Zaro/windows/ContentWindow.h"
#include "Zaro/windows/ZaroTab.h"
#include "platform/gui/Sheets.h"
#include "tests/windows/WindowsTestSupport.h"

#include <QtCore/QObject>

namespace wintest {

// Answers every sheet with the next scripted code (or keeps it open when
// none is scripted) and remembers what was asked.
class ScriptedSheets : public platform::SheetPresenter {
public:
    ScriptedSheets() { platform::setSheetPresenter(this); }
    ~ScriptedSheets() override { platform::setSheetPresenter(nullptr); }
    void presentAlert(QWidget* window, const platform::AlertRequest& request,
                      platform::AlertCompletion completion) override
    {
        (void)window;
        alerts << request;
        if (answers.isEmpty()) {
            pending = std::move(completion);
            return;
        }
        completion(answers.takeFirst());
    }
    void presentSavePanel(QWidget* window, const platform::SavePanelRequest& request,
                          platform::SavePanelCompletion completion) override
    {
        (void)window;
        panels << request;
        completion(savePath.isEmpty() ? platform::PanelCancelButton : platform::PanelOKButton, savePath);
    }
    void presentNameEditor(QWidget* window, const platform::NameEditorRequest& request,
                           platform::NameEditorCompletion completion) override
    {
        (void)window, (void)request;
        completion(0, QString());
    }
    // Ends a sheet left open.
    void answer(int code)
    {
        auto completion = std::move(pending);
        pending = nullptr;
        if (completion) completion(code);
    }
    QList<int> answers;
    QList<platform::AlertRequest> alerts;
    QList<platform::SavePanelRequest> panels;
    QString savePath;
    platform::AlertCompletion pending;
};

// Receives the message sent after a save sheet.
class FollowUp : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void applicationShouldTerminate(QObject* sender)
    {
        (void)sender;
        ++terminations;
    }
    int terminations = 0;
};

} // namespace wintest
