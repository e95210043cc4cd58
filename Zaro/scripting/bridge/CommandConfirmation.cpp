/*
 * Asks the user to allow or refuse a command in a modal warning box. One function builds the box
 * and gives its buttons object names; the other runs it and reads the answer from those names.
 */
#include "Zaro/scripting/bridge/CommandConfirmation.h"

#include "platform/gui/StringTables.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

QString localized(const char* text)
{
    return platform::localizedStringInTable(nullptr, QString::fromUtf8(text));
}

} // namespace

std::unique_ptr<QMessageBox> commandConfirmationBox(const QString& command, const QString& reason,
                                                    QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, localized("Allow this link?"),
                                             reason, QMessageBox::NoButton, parent);
    box->setInformativeText(command);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton* refuse = box->addButton(localized("Don't Allow"), QMessageBox::RejectRole);
    QPushButton* allow = box->addButton(localized("Allow"), QMessageBox::AcceptRole);
    // The labels change with the language, the object names do not; runCommandConfirmation
    // compares with "allow", so both places must change together.
    allow->setObjectName(QStringLiteral("allow"));
    refuse->setObjectName(QStringLiteral("refuse"));
    box->setDefaultButton(refuse);
    // Pressing Escape or closing the window counts as refusing.
    box->setEscapeButton(refuse);
    return box;
}

bool runCommandConfirmation(const QString& command, const QString& reason)
{
    const std::unique_ptr<QMessageBox> box = commandConfirmationBox(command, reason);
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    // No clicked button also means no.
    return clicked && clicked->objectName() == QLatin1String("allow");
}
