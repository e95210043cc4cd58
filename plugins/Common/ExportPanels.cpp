/*
 * Runs one modal file dialog for both saving and choosing a folder, and answers a null path when
 * it is cancelled. An options view is borrowed for the length of the dialog and then released
 * without a parent. A replacement object set with setShared is used by later calls of shared().
 */
#include "plugins/Common/ExportPanels.h"

#include "platform/gui/Sheets.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>

namespace {

ExportPanels* gPanels = nullptr;

QString runDialog(const ExportPanels::Request& request, bool folder)
{
    QFileDialog dialog(nullptr, request.title);
    // The options view is added to the dialog's own grid layout, which only Qt's dialog shows; a
    // native one would leave it out.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectFile(request.fileName);
        if (!request.requiredFileType.isEmpty())
            dialog.setDefaultSuffix(request.requiredFileType);
    }
    if (!request.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, request.prompt);
    QWidget* accessory = request.accessoryView;
    if (accessory) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
        accessory->show(); // hidden when an earlier panel gave it back
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The options view outlives the panel.
    if (accessory) {
        // Taken out before the dialog goes out of scope, since a widget is deleted together with
        // its parent.
        accessory->hide();
        accessory->setParent(nullptr);
    }
    if (!accepted || dialog.selectedFiles().isEmpty()) return QString();
    QString path = dialog.selectedFiles().constFirst();
    // The default suffix only completes a name without one, so the type is enforced again on the
    // chosen path.
    if (!folder && !request.requiredFileType.isEmpty())
        path = platform::fileNameWithRequiredType(path, request.requiredFileType);
    return path;
}

} // namespace

ExportPanels::~ExportPanels() = default;

QString ExportPanels::runSavePanel(const Request& request)
{
    return runDialog(request, false);
}

QString ExportPanels::runFolderPanel(const Request& request)
{
    return runDialog(request, true);
}

ExportPanels& ExportPanels::shared()
{
    static ExportPanels dialogs;
    return gPanels ? *gPanels : dialogs;
}

void ExportPanels::setShared(ExportPanels* panels)
{
    gPanels = panels;
}
