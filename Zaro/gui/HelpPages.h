#pragma once
// The program's help book: one page per window and panel, named by its help
// anchor ("windows-log.html"; an anchor without a suffix names its ".html"
// page), compiled into the program and shown in its own help window.

#include <QtCore/QString>

// The page's resource path (":/help/<page>"); empty when the book has none.
QString helpPagePath(const QString& anchor);
// Shows the page in the help window; without one it logs and beeps. NO when
// nothing opened.
bool showHelpAnchor(const QString& anchor);
// The book's contents.
bool showHelpContents();
