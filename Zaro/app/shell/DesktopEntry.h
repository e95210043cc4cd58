#pragma once
// Registering the program with the user's desktop on request: a menu entry
// that opens files and the x-zaro and x-zaro-item links, and the file types
// of metadata files ("zr2") and templates ("zrTemplate").

#include <QtCore/QString>
#include <QtGui/QIcon>

// The program's icon (windows, the tray, the About box) and the name the
// desktop entry gives it.
inline constexpr char kProgramIconName[] = "zaro";
QIcon programIcon();

// The entry's text for the program at that path.
QString desktopEntryText(const QString& program);
QString mimeTypesText();
// Writes both and the icon below the user's data folder and refreshes the
// desktop's caches when their tools are there; NO with the reason on failure.
bool installDesktopEntry(const QString& program, QString* error);
