#pragma once
// A sheet record's columns and cells as the plug-ins see them. The file
// holds tab-separated lines, every cell in double quotes with quotes
// doubled; a first line equal to the column names is the header and no row.

#include <QtCore/QList>
#include <QtCore/QStringList>

class ZRRecord;

// NO for no record, a record that is no sheet or has no column names, or a
// file that cannot be read.
bool getColumnsCells(const ZRRecord* record, QStringList* columns, QList<QStringList>* cells);
// The rows of the text (a line of cells each).
QList<QStringList> rowsOfTabSeparatedText(const QString& text);
