#pragma once
// The questions a database puts to the user while it opens: critical alerts
// and the login panel. The program installs an implementation that shows
// them; tests install one that answers. Without one, alerts answer their
// default button and the login panel refuses (both logged).

#include <QtCore/QString>
#include <QtCore/QStringList>

class KRecord;

class KBaseInteraction {
public:
    virtual ~KBaseInteraction();

    // A modal critical alert; buttons[0] is the default. Answers the index
    // of the button pressed.
    virtual int runCriticalAlert(const QString& title, const QString& message,
                                 const QStringList& buttons);
    // The database is open in a program still running on this computer; a
    // second writer would damage it, so it is not opened whatever the
    // answer. YES when the user asked to bring that program's window to the
    // front.
    virtual bool runInUseAlert(const QString& title, const QString& message);
    // The login panel with the stored user and the info text. YES when the
    // user confirmed; the typed user and password are handed back.
    virtual bool askForLogin(const QString& user, const QString& info, QString* typedUser,
                             QString* typedPassword);
    // The name editor: a description, the proposed name and a title. YES
    // with the entered name (never only blanks) when the user confirmed.
    virtual bool askForName(const QString& description, const QString& string, const QString& title,
                            QString* name);

    // The group-selection panel: the group chosen (of any open database),
    // or null when the user cancelled; it may fill in a name and tags.
    virtual KRecord* selectDestinationGroup(QString* name, QStringList* tags);

    // The installed implementation (never null: the defaults when none is
    // set).
    static KBaseInteraction* shared();
    // Installs one (null: the defaults again). Not owned.
    static void setShared(KBaseInteraction* interaction);
};
