#pragma once
// The question a command from outside asks before it may read a local file:
// what it wants, the URL as it came (selectable, so it can be read in full),
// and "Don't Allow" as the default, so a stray Return refuses.

#include <QtCore/QString>

#include <memory>

class QMessageBox;
class QWidget;

std::unique_ptr<QMessageBox> commandConfirmationBox(const QString& command, const QString& reason,
                                                    QWidget* parent = nullptr);
// Runs the box modally; YES only when "Allow" was pressed.
bool runCommandConfirmation(const QString& command, const QString& reason);
