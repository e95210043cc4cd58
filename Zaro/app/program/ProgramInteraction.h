#pragma once
// The program's answers to the questions of its databases, scripts and
// plug-ins: every critical alert, the in-use alert, the login and the name
// editor are dialogs the user answers, window-modal on the front window
// when there is one and application-modal while the program starts; the
// group chooser is the group-selection panel. Without a display (the
// offscreen and minimal platforms: tests and headless runs) the logging
// defaults of KBaseInteraction answer instead. Every answer is logged,
// never a password.
//
// The dialogs run modally and return with the answer, as the callers wait
// for it; they are top-level widgets named after what they ask
// ("CriticalAlert", "InUseAlert", "LoginPanel", "NameEditor").

#include "Zaro/database/KBaseInteraction.h"

class QWidget;

class ProgramInteraction final : public KBaseInteraction {
public:
    enum class Mode {
        Automatic, // dialogs when there is a display
        Ask,       // dialogs always
        Defaults,  // never a dialog
    };
    explicit ProgramInteraction(Mode mode = Mode::Automatic);

    // Whether a dialog is shown (else the defaults answer).
    bool canAsk() const;
    // The window a question is put on: the front window once the program
    // has started; null (application-modal) before.
    static QWidget* questionWindow();

    int runCriticalAlert(const QString& title, const QString& message,
                         const QStringList& buttons) override;
    bool runInUseAlert(const QString& title, const QString& message) override;
    bool askForLogin(const QString& user, const QString& info, QString* typedUser,
                     QString* typedPassword) override;
    bool askForName(const QString& description, const QString& string, const QString& title,
                    QString* name) override;
    KRecord* selectDestinationGroup(QString* name, QStringList* tags) override;

private:
    Mode m_mode;
};
