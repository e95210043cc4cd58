// DataSource: search terms in the cells, the windows' selection helpers, and
// drags and drops of its rows through the drag-and-drop layer.

#include "Zaro/browser/TableDataSource.h"

#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/QueryTerms.h"
#include "frameworks/kernel/Tokenizer.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"

namespace {

constexpr unsigned kIgnoreDiacritics = 2;
constexpr qint32 kNoIndex = 2147483647;

} // namespace

// ------------------------------------------------------------ highlighting

QList<QPair<int, int>> DataSource::highlightWildcards(const QString& text) const
{
    QList<QPair<int, int>> ranges;
    if (_strings.isEmpty() || text.isEmpty()) return ranges;
    const bool plain = _comparison & kIgnoreDiacritics;
    const auto fold = [plain](const QString& word) {
        return plain ? kernel::Tokenizer::plainFold(word) : kernel::Tokenizer::fold(word);
    };
    // The words of the terms (a phrase marks each of its words); patterns
    // keep their wildcards.
    QStringList patterns;
    for (const QString& string : _strings)
        for (QString word : string.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            word.remove(QLatin1Char('"'));
            if (word.isEmpty()) continue;
            const QString folded = fold(word);
            // Each folded word is kept once, so the terms "red car" and "red" leave just the two
            // patterns red and car.
            if (!folded.isEmpty() && !patterns.contains(folded)) patterns << folded;
        }
    if (patterns.isEmpty()) return ranges;
    for (const kernel::Token& token : kernel::Tokenizer::tokenize(text)) {
        if (!token.isWord || token.length < 1) continue;
        const QString folded = fold(token.text);
        for (const QString& pattern : std::as_const(patterns))
            if (kernel::QueryTerms::matchesPattern(pattern, folded)) {
                ranges << QPair<int, int>(int(token.position), int(token.length));
                // One match is enough; going on would list the same range again for a word that
                // fits several patterns, such as "cat" with both "c*" and "cat".
                break;
            }
    }
    return ranges;
}

// ----------------------------------------------------------------- selection

QList<KRecord*> DataSource::selectedRecords(const QList<qsizetype>& rows, bool includingNodes) const
{
    // Views may hand over the rows in the order of selection, so a copy is sorted: rows 7, 2, 5
    // give the records of 2, 5, 7. A row passed twice gives its record twice.
    QList<qsizetype> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QList<KRecord*> records;
    for (qsizetype row : std::as_const(sorted)) {
        KRecord* record = recordAtIndex(row);
        if (!record || (!includingNodes && record->isNode())) continue;
        records << record;
    }
    return records;
}

bool DataSource::hasSelectedRecords(const QList<qsizetype>& rows, bool includingNodes) const
{
    for (qsizetype row : rows)
        if (KRecord* record = recordAtIndex(row); record && (includingNodes || !record->isNode()))
            return true;
    return false;
}

unsigned DataSource::numberOfSelectedRecords(const QList<qsizetype>& rows,
                                             bool includingNodes) const
{
    return unsigned(selectedRecords(rows, includingNodes).size());
}

QList<qsizetype> DataSource::rowsOfRecords(const QList<KRecord*>& records) const
{
    QList<qsizetype> rows;
    for (KRecord* record : records) {
        const qsizetype row = indexOfRecord(record);
        // The record may be in the list but beyond the visible limit. With 200 rows shown, a
        // record at index 250 has no row to select and is left out, as is a repeated record.
        if (row >= 0 && row < numberOfRows() && !rows.contains(row)) rows << row;
    }
    return rows;
}

// ------------------------------------------------------------ drag and drop

bool DataSource::writeRows(const QList<qsizetype>& rows, platform::Pasteboard& pasteboard)
{
    // Without permission to drag, a drag pasteboard is refused before anything is declared on it.
    if (!_canDrag) {
        // Only the copy command writes, and only titles.
        if (!pasteboard.isGeneral()) return false;
        pasteboard.declareTypes({NSStringPboardType});
        return pasteboard.setString(titlesOfRows(rows), NSStringPboardType);
    }
    QList<KRecord*> records;
    for (qsizetype row : rows)
        if (KRecord* record = recordAtIndex(row)) records << record;
    // The records are remembered before the types are written, because provideDataForType answers
    // later requests from them and not from the rows, which may have changed by then.
    setPboardRecords(records);
    DragAndDropServices::shared().writeRecordsToPasteboard(pasteboard, records);
    return true;
}

void DataSource::provideDataForType(platform::Pasteboard& pasteboard, const QString& type)
{
    // Before any drag has been written there are no records to supply, and the request is left
    // unanswered.
    if (!pboardRecords().isEmpty())
        DragAndDropServices::shared().provideDataForType(pasteboard, type, pboardRecords());
}

unsigned DataSource::validateDrop(platform::Pasteboard& pasteboard, qsizetype row,
                                  bool between) const
{
    // While a drop is being carried out, further ones are refused, so a nested call cannot start a
    // second drop in the middle of the first. Drops between rows have no target record, since the
    // order of the table comes from its sorting.
    if (_performingDrop || between) return 0;
    KRecord* target = recordAtIndex(row);
    if (!target || !target->isContainer()) return 0;
    return DragAndDropServices::shared().dragOperation(pasteboard, target);
}

bool DataSource::acceptDrop(platform::Pasteboard& pasteboard, qsizetype row, bool between)
{
    // The check has to come before the flag is set, as validateDrop refuses everything while it is
    // on. The flag is cleared again whether or not the drop succeeded.
    if (validateDrop(pasteboard, row, between) == 0) return false;
    _performingDrop = true;
    const bool done =
        DragAndDropServices::shared().performDrop(pasteboard, recordAtIndex(row), kNoIndex);
    _performingDrop = false;
    return done;
}

QStringList DataSource::namesOfPromisedFilesDroppedAtDestination(const QString& folder,
                                                                 const QList<qsizetype>& rows) const
{
    QList<ManagerItem*> items;
    for (qsizetype row : rows)
        if (ManagerItem* item = managerItemAtIndex(row)) items << item;
    // The items are turned into records in the order of the given rows; rows without an item have
    // already been skipped.
    return DragAndDropServices::shared().namesOfPromisedFilesDroppedAtDestination(
        folder, ManagerItem::recordsOfItems(items));
}
