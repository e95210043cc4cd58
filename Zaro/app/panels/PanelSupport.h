#pragma once
// What the shell's panels share: frames saved under their autosave names,
// the help pages and the translated texts.

#include <QtCore/QString>

class QWidget;

namespace panels {

// The text translated from the table ("Panels", "MainMenu", ...).
QString localized(const char* table, const QString& text);
inline QString localized(const QString& text) { return localized("Panels", text); }

// The frame saved under the name, applied; NO when none (or a damaged one).
bool restoreFrame(QWidget* window, const QString& name);
void saveFrame(const QWidget* window, const QString& name);
bool hasSavedFrame(const QString& name);
// Moves (and where it is larger, shrinks) the window so that its frame,
// title bar included, lies inside the available area of the screen it
// stands on (the screen under its centre, else its own).
void keepOnScreen(QWidget* window);

// Opens "Help/<anchor>" of the resources (else the data folders); beeps
// and logs when the page is missing or cannot be opened.
void showHelpAnchor(const QString& anchor);

} // namespace panels
