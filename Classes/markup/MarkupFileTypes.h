#pragma once
// Which files and texts are treated as HTML, XML or property lists.

#include "Classes/urls/URLStringTests.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace varno {

// The extension lists, in their fixed order (a new list on each call).
QStringList XMLFileTypes();
QStringList HTMLFileTypes();
QStringList PropertyListFileTypes();
// The XML list, then the HTML list, then the property-list list.
QStringList MarkupFileTypes();

// Extension tests (without the dot), ignoring case; a null extension is NO.
// The XML test also accepts "shtm". The HTML test first cuts the extension
// at its first "?", so "php?id=1" counts as "php"; it is declared in
// URLStringTests.h, since mirror paths of URLs ask it too.
bool isXMLExtension(const QString& extension);
bool isPropertyListExtension(const QString& extension);
bool isMarkupExtension(const QString& extension);

// The same tests on a path's extension.
bool isXMLFile(const QString& path);
bool isHTMLFile(const QString& path);
bool isPropertyListFile(const QString& path);
bool isMarkupFile(const QString& path);

// Whether the text looks like an HTML document: trimmed of white space it
// has at least 6 units, begins with "<", ends with ">", and holds
// "<!DOCTYPE HTML", "<HTML" or "<TITLE>" in any case.
bool isHTML(const QString& self);

} // namespace varno
