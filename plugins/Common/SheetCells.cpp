/*
 * Parses a sheet's file into rows of cells in one pass. getColumnsCells takes the column names
 * from the live record and only the rows from the file, and fills the caller's lists at the very
 * end, so a failure leaves them untouched. A sheet without a file succeeds with no rows.
 */
#include "plugins/Common/SheetCells.h"

#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "platform/Log.h"

#include <QtCore/QFile>

QList<QStringList> rowsOfTabSeparatedText(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    bool any = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                // Inside quotes two quotes stand for one and a single quote ends the quoting; tabs
                // and line ends are plain cell text there.
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        // A quote opens quoting only at the start of a cell; in 5"x it is an ordinary character.
        if (c == u'"' && cell.isEmpty()) {
            quoted = true;
            any = true;
        } else if (c == u'\t') {
            row << cell;
            cell.clear();
            any = true;
        } else if (c == u'\n' || c == u'\r') {
            // A carriage return with a line feed counts as one line end.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            any = false;
        } else {
            cell += c;
            any = true;
        }
    }
    // Keeps a last line that has no line end. The flag is needed for a line holding just an empty
    // quoted cell, where cell and row are both empty.
    if (any || !cell.isEmpty() || !row.isEmpty()) {
        row << cell;
        rows << row;
    }
    return rows;
}

bool getColumnsCells(const ZRRecord* record, QStringList* columns, QList<QStringList>* cells)
{
    KRecord* live = record ? record->krecord() : nullptr;
    if (!live || live->contentType() != SheetType) return false;
    const QStringList* names = live->columns();
    if (!names || names->isEmpty()) return false;
    const QString path = live->existingPath();
    QList<QStringList> rows;
    if (!path.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            platform::log(QStringLiteral("The sheet %1 could not be read.").arg(path));
            return false;
        }
        rows = rowsOfTabSeparatedText(QString::fromUtf8(file.readAll()));
    }
    if (!rows.isEmpty() && rows.constFirst() == *names) rows.removeFirst();
    if (columns) *columns = *names;
    if (cells) *cells = rows;
    return true;
}
