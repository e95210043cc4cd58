#pragma once
// The program's help pages: "Help/<anchor>" in its own resources, else in
// the installed data folders.

#include <QtCore/QString>

// The page's path; empty when there is none.
QString helpPagePath(const QString& anchor);
// Opens the page; without one it logs and beeps. NO when nothing opened.
bool showHelpAnchor(const QString& anchor);
