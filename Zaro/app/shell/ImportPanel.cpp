#include "Zaro/app/shell/ImportPanel.h"

#include "Zaro/app/preferences/PaneControls.h"
#include "platform/gui/Sheets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>

namespace {

// Files and folders alike: Open takes what is selected, a folder too
// (double-clicking a folder still goes into it).
class FilesAndFoldersDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QStringList chosen;

    void accept() override
    {
        const QStringList selected = selectedFiles();
        bool exist = !selected.isEmpty();
        for (const QString& path : selected)
            exist = exist && QFileInfo::exists(path);
        if (!exist) {
            QFileDialog::accept();
            return;
        }
        chosen = selected;
        QDialog::accept();
    }
};

} // namespace

ImportPanel::ImportPanel(QWidget* parent, const QString& title, const QStringList& knownTypes, bool allFiles,
                         int encoding)
    : m_dialog(new FilesAndFoldersDialog(parent, title)), m_encoding(new QComboBox)
{
    // Our own panel: the platform's cannot take the encoding beside the files.
    m_dialog->setOption(QFileDialog::DontUseNativeDialog);
    m_dialog->setDirectory(platform::panelStartingFolder());
    m_dialog->setFileMode(QFileDialog::ExistingFiles);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!allFiles && !knownTypes.isEmpty()) {
        QStringList patterns;
        for (const QString& type : knownTypes)
            if (!type.isEmpty()) patterns << QStringLiteral("*.") + type;
        m_dialog->setNameFilters({QCoreApplication::translate("", "Known Files (%1)").arg(patterns.join(u' ')),
                                  QCoreApplication::translate("", "All Files (*)")});
    }
    prefwindow::setEncoding(m_encoding, encoding, true);
    if (auto* grid = qobject_cast<QGridLayout*>(m_dialog->layout())) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(QCoreApplication::translate("", "Encoding:")), row, 0);
        grid->addWidget(m_encoding, row, 1, 1, grid->columnCount() - 1);
    } else {
        m_encoding->setParent(m_dialog);
        m_encoding->hide();
    }
}

ImportPanel::~ImportPanel()
{
    delete m_dialog;
}

QStringList ImportPanel::run()
{
    if (m_dialog->exec() != QDialog::Accepted) return {};
    const QStringList paths = chosen();
    if (!paths.isEmpty()) platform::notePanelChoice(paths.first());
    return paths;
}

QStringList ImportPanel::chosen() const
{
    return static_cast<FilesAndFoldersDialog*>(m_dialog)->chosen;
}

int ImportPanel::encoding() const
{
    return prefwindow::selectedEncoding(m_encoding);
}
