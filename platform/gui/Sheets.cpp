/*
 * Shows alerts, save panels and name editors without blocking and reports each result through a
 * completion. The begin... functions resolve the top-level window and pass the request to the
 * current presenter: the one installed with setSheetPresenter, or else the built-in Qt dialogs.
 * Each built-in dialog is made on the heap, returns to the caller at once, and answers from its
 * finished signal before deleting itself. Save panels also share a remembered folder, which sets
 * where the next one starts.
 */
#include "platform/gui/Sheets.h"

#include "platform/ExceptionBoundary.h"
#include "platform/gui/NameEditor.h"
#include "platform/gui/StringTables.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <memory>

namespace platform {
namespace {

// The bodies passed here capture locals by reference, so they must have run by the time this
// returns and must not be stored for later.
void runCompletion(const char* what, const std::function<void()>& body)
{
    catchAndLog(QString::fromLatin1(what), QStringLiteral("Sheet"), body);
}

// A sheet on the window, or application-modal without one; never a nested
// event loop (open() makes a dialog window-modal, so the latter shows).
void present(QDialog* dialog, QWidget* window)
{
    if (window) {
        dialog->open();
        return;
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

class DialogSheetPresenter : public SheetPresenter {
public:
    // The result codes depend on which button closed the box, not on its title, so translated or
    // custom titles don't matter.
    void presentAlert(QWidget* window, const AlertRequest& request,
                      AlertCompletion completion) override
    {
        auto* box = new QMessageBox(window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        // The first line in bold, as alerts have it.
        box->setTextFormat(Qt::RichText);
        // The text is shown as rich text, so the title is escaped: a "<" in a file name would
        // otherwise be read as markup.
        box->setText(QStringLiteral("<b>%1</b>").arg(request.title.toHtmlEscaped()));
        box->setInformativeText(request.message);
        box->setIcon(request.style == AlertRequest::Critical        ? QMessageBox::Critical
                     : request.style == AlertRequest::Informational ? QMessageBox::Information
                                                                    : QMessageBox::Warning);
        // The default button is added in any case, with a localized OK when the request names
        // none; the other two appear only when they have a title.
        const QString okTitle = request.defaultButton.isEmpty()
                                    ? localizedStringInTable(nullptr, QStringLiteral("OK"))
                                    : request.defaultButton;
        QPushButton* defaultButton = box->addButton(okTitle, QMessageBox::AcceptRole);
        QPushButton* alternate = nullptr;
        QPushButton* other = nullptr;
        if (!request.alternateButton.isEmpty())
            alternate = box->addButton(request.alternateButton, QMessageBox::RejectRole);
        if (!request.otherButton.isEmpty())
            other = box->addButton(request.otherButton, QMessageBox::DestructiveRole);
        box->setDefaultButton(defaultButton);
        // Makes the Escape key answer as the alternate button. When the default button is the only
        // one, Qt uses that for Escape.
        if (alternate) box->setEscapeButton(alternate);
        if (!request.suppressionButton.isEmpty()) box->setCheckBox(new QCheckBox(request.suppressionButton, box));
        // Shared, so that the flag can be changed inside a const lambda and by any copy of it; it
        // limits the completion to one call per dialog.
        auto done = std::make_shared<bool>(false);
        QObject::connect(box, &QMessageBox::finished, box,
                         [box, defaultButton, other, completion, done, suppressed = request.suppressed](int) {
                             if (*done) return;
                             *done = true;
                             // Reported whichever button was clicked, and before the completion,
                             // so the completion can already rely on the stored choice.
                             if (suppressed && box->checkBox()) suppressed(box->checkBox()->isChecked());
                             QAbstractButton* clicked = box->clickedButton();
                             // Without a third button "other" is null, and so is "clicked" when no
                             // button closed the box; the extra test stops the two nulls from
                             // matching. That case then gives the alternate code.
                             const int code = clicked == defaultButton ? AlertDefaultReturn
                                              : clicked && clicked == other ? AlertOtherReturn
                                                                            : AlertAlternateReturn;
                             if (completion)
                                 runCompletion("alertDidEnd:", [&] { completion(code); });
                         });
        present(box, window);
    }

    // The completion gets a full path with the OK code, or an empty path with the cancel code.
    void presentSavePanel(QWidget* window, const SavePanelRequest& request,
                          SavePanelCompletion completion) override
    {
        auto* dialog = new QFileDialog(window, request.title,
                                       request.directory.isEmpty() ? panelStartingFolder()
                                                                   : request.directory);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // Qt's own dialog: the accessory view needs its layout.
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        if (!request.prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.prompt);
        if (!request.requiredFileType.isEmpty()) {
            // The type is given without its dot: "txt" makes the filter "*.txt".
            dialog->setDefaultSuffix(request.requiredFileType);
            dialog->setNameFilter(QStringLiteral("*.%1").arg(request.requiredFileType));
        }
        if (!request.fileName.isEmpty()) dialog->selectFile(request.fileName);
        // The accessory takes a new row below the dialog's own ones, across all columns. Adding it
        // makes the dialog its parent until the panel finishes.
        if (request.accessoryView) {
            if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
                grid->addWidget(request.accessoryView, grid->rowCount(), 0, 1,
                                grid->columnCount());
        }
        // Becomes null if the caller deletes the accessory while the panel is open. Otherwise it
        // is detached on finish, before the dialog is destroyed and takes its children with it.
        QPointer<QWidget> accessory = request.accessoryView;
        const QString type = request.requiredFileType;
        auto done = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::finished, dialog,
                         [dialog, completion, type, accessory, done](int result) {
                             if (*done) return;
                             *done = true;
                             // The accessory belongs to the caller.
                             if (accessory) accessory->setParent(nullptr);
                             QString path;
                             // Accepting without a selected file leaves the path empty, and the
                             // code below then treats it as a cancel.
                             if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
                                 path = fileNameWithRequiredType(dialog->selectedFiles().first(),
                                                                 type);
                             const int code = path.isEmpty() ? PanelCancelButton : PanelOKButton;
                             // Noted before the completion runs, so a panel that the completion
                             // opens already starts in this folder.
                             if (!path.isEmpty()) notePanelChoice(path);
                             if (completion)
                                 runCompletion("savePanelDidEnd:",
                                               [&] { completion(code, path); });
                         });
        present(dialog, window);
    }

    void presentNameEditor(QWidget* window, const NameEditorRequest& request,
                           NameEditorCompletion completion) override
    {
        auto* editor = new NameEditor(window);
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        editor->setWindowTitle(request.title);
        editor->setDescription(request.description);
        editor->setString(request.string);
        auto done = std::make_shared<bool>(false);
        QObject::connect(editor, &QDialog::finished, editor, [editor, completion, done](int result) {
            if (*done) return;
            *done = true;
            const bool ok = result == QDialog::Accepted;
            // The text is read only on acceptance; a cancel reports an empty name whatever was
            // typed.
            const QString name = ok ? editor->string() : QString();
            if (completion)
                runCompletion("nameEditorDidEnd:",
                              [&] { completion(ok ? PanelOKButton : PanelCancelButton, name); });
        });
        present(editor, window);
    }
};

// Not owned: whoever installs a presenter must keep it alive until another one, or null, replaces
// it.
SheetPresenter* g_presenter = nullptr;

SheetPresenter& presenter()
{
    // Made on first use and kept until the program ends. It is the fallback, so presenter() has
    // something to return even when none is installed.
    static DialogSheetPresenter dialogs;
    return g_presenter ? *g_presenter : dialogs;
}

} // namespace

// Null brings back the built-in dialogs. Sheets already open are not affected, since they report
// through their own completions.
void setSheetPresenter(SheetPresenter* presenter)
{
    g_presenter = presenter;
}

SheetPresenter* sheetPresenter()
{
    return &presenter();
}

void beginAlertSheet(QWidget* window, const AlertRequest& request, AlertCompletion completion)
{
    // Any widget inside the window will do, as it is resolved to its top-level window. Null makes
    // the built-in dialogs application-modal.
    presenter().presentAlert(window ? window->window() : nullptr, request, std::move(completion));
}

void beginSavePanelSheet(QWidget* window, const SavePanelRequest& request,
                         SavePanelCompletion completion)
{
    presenter().presentSavePanel(window ? window->window() : nullptr, request,
                                 std::move(completion));
}

void beginNameEditorSheet(QWidget* window, const NameEditorRequest& request,
                          NameEditorCompletion completion)
{
    presenter().presentNameEditor(window ? window->window() : nullptr, request,
                                  std::move(completion));
}

namespace {
// A function's static, so it is constructed on first use whatever the order of initialization.
// Empty until a choice is noted.
QString& lastPanelFolder()
{
    static QString folder;
    return folder;
}
} // namespace

// Tries the last chosen folder, then the documents folder, then home. The first two are checked on
// each call, because a remembered folder may have been removed since.
QString panelStartingFolder()
{
    if (!lastPanelFolder().isEmpty() && QFileInfo(lastPanelFolder()).isDir()) return lastPanelFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void notePanelChoice(const QString& path)
{
    if (path.isEmpty()) return;
    const QFileInfo chosen(path);
    // A chosen folder is remembered itself, a file by its parent: "/work/notes/a.txt" gives
    // "/work/notes". A file not yet written isn't a folder, so it takes the second way too.
    lastPanelFolder() = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
}

// Compares only the last suffix, ignoring case: with type "txt", "Report.TXT" stays as it is and
// "Report.v2" becomes "Report.v2.txt". An empty name stays empty, so a cancelled panel doesn't
// turn into a bare suffix.
QString fileNameWithRequiredType(const QString& name, const QString& type)
{
    if (type.isEmpty() || name.isEmpty()) return name;
    if (QFileInfo(name).suffix().compare(type, Qt::CaseInsensitive) == 0) return name;
    return name + QLatin1Char('.') + type;
}

} // namespace platform
