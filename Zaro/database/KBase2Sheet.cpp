// Sheets: the tab-separated text of their rows, sheet records made from
// columns and cells or from rows of values (with the header row told from
// the values), and saving an edited sheet.

#include "Zaro/database/KBase2.h"

#include "Classes/files/ExtendedAttributes.h"
#include "Classes/text/StringEncodings.h"
#include "Zaro/record/KRecord.h"
#include "platform/ExtendedAttributeNames.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <QtCore/QDateTime>

namespace {

// One cell in double quotes: tabs as blanks, quotes doubled.
void appendCell(QString& line, const QVariant& cell)
{
    // A null cell leaves just the pair of quotes, the same as an empty string, so the two cannot
    // be told apart in the file. A cell holding say "hi" with its quotes is written as """hi""".
    line += QLatin1Char('"');
    if (!cell.isNull()) {
        QString text;
        // QVariant would turn a Bool into the words "true" or "false"; the sheet holds 1 or 0
        // instead.
        if (cell.metaType().id() == QMetaType::Bool)
            text = cell.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        else
            text = cell.toString();
        // The tab is the separator of the cells, so one inside a cell must go. Line breaks are
        // left alone and stand between the quotes.
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        line += text;
    }
    line += QLatin1Char('"');
}

// A line of exactly count cells.
void appendLine(QString& text, const QVariantList& row, qsizetype count)
{
    QString line;
    // The count decides the width, not the row: with a count of 3, a row of one cell gets two
    // empty quoted cells after it, and a row of five loses its last two.
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0) line += QLatin1Char('\t');
        appendCell(line, i < row.size() ? row[i] : QVariant());
    }
    text += line;
    text += QLatin1Char('\n');
}

// The whole cell must match, whatever its capitals: "Title" is a marker, "Title 1" is not.
bool isHeaderMarker(const QString& cell)
{
    static const char* const markers[] = {
        "_zrName_", "name",   "first name", "last name", "title",    "note",
        "notes",    "remark", "remarks",    "comment",   "comments", "url",
    };
    for (const char* marker : markers)
        if (cell.compare(QLatin1String(marker), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Non-blank and unchanged in capitals (digits and punctuation count).
bool isUpperCaseCell(const QString& cell)
{
    // toUpper leaves digits as they are, so "2024" passes. A blank cell fails, which keeps a row
    // with a gap from counting as all capitals.
    return !cell.trimmed().isEmpty() && cell == cell.toUpper();
}

} // namespace

// Without values the text is a header line of the column names followed by the cells. With values
// the cells are ignored and the columns give just the width.
QString KBase2::tabSeparatedColumns(const QStringList& columns, const SheetRows& cells,
                                    const SheetRows* values)
{
    // The null string means there is no sheet to write; copyTabSeparatedValuesToFile and
    // saveColumns test for it with isNull.
    if (columns.isEmpty()) return QString();
    const qsizetype count = columns.size();
    QString text;
    // No header line is added here: if the rows have one, it is already the first of them.
    if (values) {
        for (const QVariantList& row : *values)
            appendLine(text, row, count);
        return text;
    }
    QVariantList header;
    for (const QString& column : columns)
        header << column;
    appendLine(text, header, count);
    for (const QVariantList& row : cells)
        appendLine(text, row, count);
    return text;
}

// Returns the path as the sign of success and an empty string on failure. Only null text is
// refused here; text that is empty but not null would be written as an empty file.
QString KBase2::copyTabSeparatedValuesToFile(const QString& text, const QString& path)
{
    if (text.isNull() || path.isEmpty()) return QString();
    if (!platform::FileSystem::replaceFile(path, text.toUtf8())) {
        platform::log(QStringLiteral("Couldn't write the sheet %1").arg(path));
        return QString();
    }
    return path;
}

QString KBase2::copyTabSeparatedValues(const QString& text, const QString& name)
{
    if (text.isEmpty() || name.isEmpty()) return QString();
    const QString path = destinationForFileInLibrary(name, QStringLiteral("tsv"));
    // The file change is announced only once the file has really been written.
    if (path.isEmpty() || copyTabSeparatedValuesToFile(text, path).isEmpty()) return QString();
    didChangeFiles();
    return path;
}

QString KBase2::copyColumns(const QStringList& columns, const SheetRows& cells,
                            const SheetRows* values, const QString& name)
{
    return copyTabSeparatedValues(tabSeparatedColumns(columns, cells, values), name);
}

// Names for columns that have none. Up to 26 they are A to Z; from 27 on each name has at least
// two letters, so 27 columns run from AA to AZ and end with BA.
QStringList KBase2::columnNamesForCount(unsigned count)
{
    QStringList names;
    if (count == 0) return names;
    if (count < 27) {
        for (unsigned i = 0; i < count; ++i)
            names << QString(QChar(char16_t(u'A' + i)));
        return names;
    }
    // Two letters each: AA ... ZZ, then three letters (AAA ...) and so on,
    // never a character past Z.
    for (unsigned i = 0; i < count; ++i) {
        // The index is first reduced by the number of all shorter names, then written in base 26.
        // Index 27 stays below 676 and gives BB; index 676 becomes 0 with three letters, AAA. The
        // span needs 64 bits, since 26 to the seventh power no longer fits in 32.
        quint64 rest = i;
        quint64 span = 26 * 26;
        int letters = 2;
        while (rest >= span) {
            rest -= span;
            span *= 26;
            ++letters;
        }
        QString name(letters, QLatin1Char('A'));
        // Filled from the last letter to the first, as the remainder yields the lowest digit
        // first.
        for (int at = letters - 1; at >= 0; --at, rest /= 26)
            name[at] = QChar(char16_t(u'A' + rest % 26));
        names << name;
    }
    return names;
}

// One marker cell is enough for a header. Otherwise all cells must be in capitals, or each must
// end with its own position counted from 1, as in "Field1", "Field2".
bool KBase2::isHeaderRow(const QVariantList& row)
{
    if (row.isEmpty()) return false;
    bool allCapitals = true;
    bool numbered = true;
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QString cell = row[i].isNull() ? QString() : row[i].toString();
        if (isHeaderMarker(cell)) return true;
        // Both flags can only fall, and the loop goes on after they have, because a later cell may
        // still be a marker.
        if (!isUpperCaseCell(cell)) allCapitals = false;
        if (!cell.endsWith(QString::number(i + 1))) numbered = false;
    }
    return allCapitals || numbered;
}

KRecord* KBase2::createSheetWithColumns(const SheetOptions& options)
{
    CreateOptions o;
    o.type = SheetType;
    o.text = tabSeparatedColumns(options.columns, options.cells,
                                 options.hasValues ? &options.values : nullptr);
    o.name = options.name;
    o.path = options.path;
    o.URL = options.URL;
    o.comment = options.comment;
    o.creation = options.creation;
    o.modification = options.modification;
    o.group = options.group;
    o.touch = options.touch;
    o.indexed = options.indexed;
    KRecord* record = createContentOfType(o);
    // The names are kept on the record as well as in the text; saveColumns takes them from there
    // when it is given none.
    if (record && !options.columns.isEmpty()) record->setColumns(options.columns);
    return record;
}

KRecord* KBase2::createSheetWithColumns(const QStringList& columns, const SheetRows& cells,
                                        const QString& name, const QString& path,
                                        const QString& URL, KRecord* group)
{
    SheetOptions o;
    o.columns = columns;
    o.cells = cells;
    o.name = name;
    o.path = path;
    o.URL = URL;
    o.group = group;
    return createSheetWithColumns(o);
}

KRecord* KBase2::createSheetWithValues(const SheetRows& values, bool definition,
                                       unsigned numberOfColumns, const SheetOptions& options)
{
    if (values.isEmpty()) return nullptr;
    SheetOptions o = options;
    // The text must come from the rows alone, so cells left in the caller's options are dropped.
    o.cells.clear();
    o.values = values;
    o.hasValues = true;
    const QVariantList& first = values.first();
    // With definition set the first row gives the names without being examined. In this case its
    // length sets the width and numberOfColumns is not used.
    if (definition || isHeaderRow(first)) {
        o.columns.clear();
        for (const QVariant& cell : first)
            o.columns << (cell.isNull() ? QString() : cell.toString());
    } else {
        // These letters go to the record but not into the text, where the rows are written without
        // an added header; each row is cut or filled to numberOfColumns.
        o.columns = columnNamesForCount(numberOfColumns);
    }
    return createSheetWithColumns(o);
}

KRecord* KBase2::createSheetWithValues(const SheetRows& values, bool definition,
                                       unsigned numberOfColumns, const QString& name,
                                       const QString& path, const QString& URL, KRecord* group)
{
    SheetOptions o;
    o.name = name;
    o.path = path;
    o.URL = URL;
    o.group = group;
    return createSheetWithValues(values, definition, numberOfColumns, o);
}

// Null columns mean that the record keeps its own names; cells are required.
bool KBase2::saveColumns(const QStringList* columns, const SheetRows* cells, KRecord* record)
{
    if (!cells || !canSaveRecord(record) || !record->isSheet()) return false;
    // From here on each way out has to unlock, the failed write included.
    lockBrain();
    QStringList names;
    if (columns)
        names = *columns;
    else if (const QStringList* own = record->columns())
        names = *own;
    const QString text = tabSeparatedColumns(names, *cells, nullptr);

    // The new rows are written before anything of the record changes; a
    // failed write keeps the old file and the old columns.
    SavingDestination saving;
    const QString destination = destinationForSavingRecord(record, QString(), &saving);
    const bool written = !destination.isEmpty() && !text.isNull() &&
                         !copyTabSeparatedValuesToFile(text, destination).isEmpty();
    // Told of a failure too, with the same saving details that destinationForSavingRecord was
    // given, so it must run before the early return.
    didSaveRecord(record, saving, written);
    if (!written) {
        platform::log(QStringLiteral("Sheet %1 was not saved.").arg(record->ID()));
        unlockBrain();
        return false;
    }
    if (columns) record->setColumns(*columns);
    record->setIndexedString(text, 4);
    // A failure here is logged and no more: the rows are already on disk, so the save still counts
    // as done.
    if (const int error = varno::writeExtendedAttribute(destination, platform::xattr::kSheetHeader,
                                                        QByteArrayLiteral("yes"));
        error != 0)
        platform::log(QStringLiteral("The header mark of sheet %1 could not be set (error %2).")
                          .arg(destination)
                          .arg(error));
    // Matches copyTabSeparatedValuesToFile, which writes the text as UTF-8.
    record->setEncoding(kStringEncodingUTF8);
    record->modifiedPath(destination);
    KBaseServices::shared()->reloadImmediatelyAfterModificationOfRecord(*this, record);
    unlockBrainAndFlushAfterDelay(0.0);
    return true;
}
