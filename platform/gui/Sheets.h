#pragma once
// Sheets: alerts and save panels attached to a window, window-modal and
// asynchronous. Opening one returns at once; the completion runs when the
// user answers or the program closes the sheet (closeSheet). No nested event
// loop is ever run.
//
// Every sheet goes through the presenter, which tests replace to answer
// them. Return codes keep the platform's numbers: an alert answers 1 for its
// default button, 0 for its alternate button and -1 for its other button;
// a sheet closed without a button answers 0. A save panel answers 1 (with
// the chosen path) or 0.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QWidget;

namespace platform {

enum AlertReturnCode {
    AlertDefaultReturn = 1,
    AlertAlternateReturn = 0,
    AlertOtherReturn = -1,
};
enum PanelReturnCode {
    PanelCancelButton = 0,
    PanelOKButton = 1,
};

struct AlertRequest {
    enum Style { Warning, Informational, Critical };
    QString title;           // the bold first line
    QString message;         // the explanation below it
    QString defaultButton;   // "OK" (localised) when empty
    QString alternateButton; // none when empty; also answers Escape
    QString otherButton;     // none when empty
    Style style = Warning;
    // A check box below the text ("Do not show this message again"); none
    // when empty. suppressed learns its state before the completion runs.
    QString suppressionButton = {};
    std::function<void(bool checked)> suppressed = {};
};
using AlertCompletion = std::function<void(int returnCode)>;

struct SavePanelRequest {
    QString title;
    QString prompt;    // the text of the save button
    QString directory; // where it starts
    QString fileName;  // the proposed name
    // Without a dot ("rtf"); the chosen name always ends in it.
    QString requiredFileType;
    QWidget* accessoryView = nullptr; // shown below the file list; not owned
};
using SavePanelCompletion = std::function<void(int returnCode, const QString& path)>;

// The name editor: one line to enter a name, with a description above it.
struct NameEditorRequest {
    QString title;       // the window title of an application-modal editor
    QString description; // "Save Search:"
    QString string;      // the proposed name, selected
};
// 1 and the entered name (never only blanks), or 0.
using NameEditorCompletion = std::function<void(int returnCode, const QString& name)>;

class SheetPresenter {
public:
    virtual ~SheetPresenter() = default;
    // window is null for an application-modal panel.
    virtual void presentAlert(QWidget* window, const AlertRequest& request,
                              AlertCompletion completion) = 0;
    virtual void presentSavePanel(QWidget* window, const SavePanelRequest& request,
                                  SavePanelCompletion completion) = 0;
    virtual void presentNameEditor(QWidget* window, const NameEditorRequest& request,
                                   NameEditorCompletion completion) = 0;
};

// Process-wide, not owned; null puts the dialogs back.
void setSheetPresenter(SheetPresenter* presenter);
SheetPresenter* sheetPresenter();

// On the window (application-modal when null).
void beginAlertSheet(QWidget* window, const AlertRequest& request, AlertCompletion completion);
void beginSavePanelSheet(QWidget* window, const SavePanelRequest& request,
                         SavePanelCompletion completion);
void beginNameEditorSheet(QWidget* window, const NameEditorRequest& request,
                          NameEditorCompletion completion);

// Where a file panel opens when its caller names no folder: the folder of
// what was last chosen in one (this session), else the user's documents
// folder, else home; never the program's working folder.
QString panelStartingFolder();
// A file or folder the user chose in a panel: the next panel starts there.
void notePanelChoice(const QString& path);

// The name with the required type: unchanged when it already ends in
// ".<type>" (any case), else with the type appended.
QString fileNameWithRequiredType(const QString& name, const QString& type);

} // namespace platform
