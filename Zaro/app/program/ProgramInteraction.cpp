/*
 * Puts questions to the user as modal dialogs: alerts, a login, a name and a destination group.
 * Each question first checks canAsk() and leaves the answer to the base class KBaseInteraction
 * when nobody can be asked. The dialogs built here take their parent from questionWindow(), block
 * in runModally() until answered and log the outcome; the group question is handed to SelectGroup
 * instead.
 */
#include "Zaro/app/program/ProgramInteraction.h"

#include "Zaro/app/panels/SelectGroup.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "platform/Log.h"
#include "platform/gui/NameEditor.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("", text);
}

QString programName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Zaro") : name;
}

// Window-modal on a window, application-modal without one; answers what
// exec() answers.
int runModally(QDialog& dialog, QWidget* window)
{
    // Set before exec() shows the dialog, because changing the modality of a visible window has no
    // effect.
    dialog.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    return dialog.exec();
}

// A critical alert as the program's alerts look: the title in bold, the
// message below it.
void setUpAlert(QMessageBox& box, const QString& title, const QString& message)
{
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(programName());
    box.setTextFormat(Qt::RichText);
    // The box reads its text as rich text, so the title is escaped: a name like "A<B" would
    // otherwise be taken for markup.
    box.setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    box.setInformativeText(message);
    // Wide enough that a message of a few sentences reads as lines, not a
    // column.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(440, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

void logAnswer(const QString& title, const QString& message, const QString& answer)
{
    // One arg() call with three values replaces them in a single pass, so a "%2" inside a title is
    // logged as it stands.
    platform::log(QStringLiteral("%1: %2 (answered \"%3\")").arg(title, message, answer));
}

} // namespace

ProgramInteraction::ProgramInteraction(Mode mode) : m_mode(mode) {}

// An explicit mode decides alone. Automatic asks only if the application object is a QApplication,
// which widgets need, and the platform is neither "offscreen" nor "minimal", where nobody would
// see the dialog and exec() would wait for an answer.
bool ProgramInteraction::canAsk() const
{
    if (m_mode != Mode::Automatic) return m_mode == Mode::Ask;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Null makes the dialog application-modal, which is also the choice until launching has finished.
// After that an open modal dialog comes before the active window, so that a second question
// belongs to the first and is not blocked by it.
QWidget* ProgramInteraction::questionWindow()
{
    const ZaroDelegate* delegate = ZaroDelegate::shared();
    if (delegate && !delegate->didFinishLaunching()) return nullptr;
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active->window();
    return nullptr;
}

// Returns the index of the chosen label in buttons, whatever order the platform shows them in.
// With {"Delete", "Cancel"}, Return gives 0 and Escape gives 1; an empty list shows a single "OK"
// and gives 0.
int ProgramInteraction::runCriticalAlert(const QString& title, const QString& message,
                                         const QStringList& buttons)
{
    if (!canAsk()) return KBaseInteraction::runCriticalAlert(title, message, buttons);
    const QStringList labels = buttons.isEmpty() ? QStringList{localized("OK")} : buttons;
    QWidget* window = questionWindow();
    QMessageBox box(window);
    box.setObjectName(QStringLiteral("CriticalAlert"));
    setUpAlert(box, title, message);
    // Kept in the order of labels, so that a position in this list is the answer.
    QList<QAbstractButton*> made;
    int escape = 0;
    for (int i = 0; i < labels.size(); ++i) {
        // Compared with the translated word, so a caller's label must be translated the same way
        // to be recognised.
        const bool cancel = labels[i] == localized("Cancel");
        if (cancel) escape = i;
        // "Files & Folders" shows its "&", not a mnemonic.
        QString shown = labels[i];
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        made << box.addButton(shown, i == 0   ? QMessageBox::AcceptRole
                                     : cancel ? QMessageBox::RejectRole
                                              : QMessageBox::ActionRole);
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(made.first()));
    // Escape and closing the window take "Cancel", else the default.
    box.setEscapeButton(made[escape]);
    runModally(box, window);
    // No clicked button, or one not in the list (indexOf gives -1), falls back to the escape
    // index, so labels[index] stays in range.
    const int answer = box.clickedButton() ? int(made.indexOf(box.clickedButton())) : escape;
    const int index = answer < 0 ? escape : answer;
    logAnswer(title, message, labels[index]);
    return index;
}

// True means the user wants the other window shown; the second button, Escape and closing the box
// all give false.
bool ProgramInteraction::runInUseAlert(const QString& title, const QString& message)
{
    if (!canAsk()) return KBaseInteraction::runInUseAlert(title, message);
    QWidget* window = questionWindow();
    QMessageBox box(window);
    box.setObjectName(QStringLiteral("InUseAlert"));
    setUpAlert(box, title, message);
    // While the program starts the only way on without the database is out.
    const ZaroDelegate* delegate = ZaroDelegate::shared();
    const bool starting = delegate && !delegate->didFinishLaunching();
    QPushButton* show = box.addButton(localized("Show Other Window"), QMessageBox::AcceptRole);
    QPushButton* leave =
        box.addButton(starting ? localized("Quit") : localized("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(show);
    box.setEscapeButton(leave);
    runModally(box, window);
    const bool showHolder = box.clickedButton() == show;
    // The text is read from the button because the second one says "Quit" or "Cancel" depending on
    // the launch.
    logAnswer(title, message, showHolder ? show->text() : leave->text());
    return showHolder;
}

// The typed values are written only after OK, and either pointer may be null; on Cancel the
// caller's strings stay untouched.
bool ProgramInteraction::askForLogin(const QString& user, const QString& info, QString* typedUser,
                                     QString* typedPassword)
{
    if (!canAsk()) return KBaseInteraction::askForLogin(user, info, typedUser, typedPassword);
    QWidget* window = questionWindow();
    QDialog dialog(window);
    dialog.setObjectName(QStringLiteral("LoginPanel"));
    dialog.setWindowTitle(programName());
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(info.isEmpty() ? localized("Please log in.") : info, &dialog);
    text->setWordWrap(true);
    // Plain text keeps any markup in info from being interpreted.
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    auto* userField = new QLineEdit(user, &dialog);
    userField->setObjectName(QStringLiteral("user"));
    auto* passwordField = new QLineEdit(&dialog);
    passwordField->setObjectName(QStringLiteral("password"));
    passwordField->setEchoMode(QLineEdit::Password);
    form->addRow(localized("User:"), userField);
    form->addRow(localized("Password:"), passwordField);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(380);
    (user.isEmpty() ? userField : passwordField)->setFocus();
    const bool ok = runModally(dialog, window) == QDialog::Accepted;
    if (ok) {
        if (typedUser) *typedUser = userField->text();
        if (typedPassword) *typedPassword = passwordField->text();
    }
    // Only the prompt and the button are logged, not the user name or password typed.
    platform::log(QStringLiteral("A login was asked for: %1 (answered \"%2\")")
                      .arg(info, ok ? localized("OK") : localized("Cancel")));
    return ok;
}

bool ProgramInteraction::askForName(const QString& description, const QString& string,
                                    const QString& title, QString* name)
{
    if (!canAsk()) return KBaseInteraction::askForName(description, string, title, name);
    QWidget* window = questionWindow();
    NameEditor editor(window);
    editor.setWindowTitle(title.isEmpty() ? programName() : title);
    editor.setDescription(description);
    editor.setString(string);
    // Accepting the dialog is not enough: the editor must also still find its text acceptable, or
    // the answer counts as Cancel and name is left alone.
    const bool ok = runModally(editor, window) == QDialog::Accepted && editor.canAccept();
    if (ok && name) *name = editor.string();
    platform::log(QStringLiteral("A name was asked for: %1 (answered \"%2\")")
                      .arg(description, ok ? localized("OK") : localized("Cancel")));
    return ok;
}

KRecord* ProgramInteraction::selectDestinationGroup(QString* name, QStringList* tags)
{
    if (!canAsk()) return KBaseInteraction::selectDestinationGroup(name, tags);
    // Only the canAsk() check happens here; the panel fills name and tags itself.
    return SelectGroup::selectDestinationGroupAndName(name, tags);
}
