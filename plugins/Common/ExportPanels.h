#pragma once
// The modal panels of the export plug-ins: a save panel and a folder
// chooser, each with an optional options view below the file list. The
// plug-in operations answer when the panel has closed, so these run modally;
// tests install their own answers.

#include <QtCore/QString>

class QWidget;

class ExportPanels {
public:
    struct Request {
        QString title;
        QString prompt;   // the text of the accepting button
        QString fileName; // the proposed name (save panel)
        // Without a dot; the chosen name always ends in it (save panel).
        QString requiredFileType;
        QWidget* accessoryView = nullptr; // not owned; handed back unparented
    };

    virtual ~ExportPanels();
    // The chosen path; null when cancelled.
    virtual QString runSavePanel(const Request& request);
    virtual QString runFolderPanel(const Request& request);

    static ExportPanels& shared();
    // Not owned; null puts the dialogs back.
    static void setShared(ExportPanels* panels);
};
