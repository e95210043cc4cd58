#pragma once
// The open panel of Import Files and Index Files: files to choose, limited to
// the kinds the import knows unless every file is to be taken, with the
// text encoding for plain-text files beside them.

#include <QtCore/QStringList>

class QComboBox;
class QFileDialog;
class QWidget;

class ImportPanel {
public:
    // knownTypes: extensions ("txt", "pdf", ...); empty or allFiles: no
    // filter. encoding: the setting (-1 the default entry).
    ImportPanel(QWidget* parent, const QString& title, const QStringList& knownTypes, bool allFiles,
                int encoding);
    ~ImportPanel();
    ImportPanel(const ImportPanel&) = delete;
    ImportPanel& operator=(const ImportPanel&) = delete;

    // Runs the panel; the chosen files and folders, empty when cancelled.
    QStringList run();
    // What Open took (empty before, or after a cancel).
    QStringList chosen() const;
    // The encoding chosen in the panel (-1: the default).
    int encoding() const;

    QFileDialog* dialog() const { return m_dialog; }
    QComboBox* encodingPopUp() const { return m_encoding; }

private:
    QFileDialog* m_dialog;
    QComboBox* m_encoding;
};
