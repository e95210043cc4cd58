/*
 * Keeps a flat, sorted list of record items with a relevance value each, together with the
 * database they share, the search terms and the sort settings. New hits replace the whole list
 * through fill, which also works out the shared database, and are then sorted unless they already
 * arrive in the wanted order. Header clicks and setSorting change the mode and re-sort at once.
 * After a database operation the list drops rows where needed and answers with bits that tell the
 * table whether to reload or just redraw.
 */
#include "Zaro/browser/TableDataSource.h"

#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/BrowserPreferences.h"
#include "Zaro/browser/ColumnSets.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/Localization.h"

#include <memory>

namespace {

constexpr unsigned kSortTitle = 0, kSortKind = 1, kSortCreation = 3, kSortModification = 4,
                   kSortURL = 5, kSortSignal = 6, kSortState = 9, kSortLocation = 10,
                   kSortPath = 11, kSortLabel = 12, kSortComment = 13, kSortAddition = 14;

QString tr(const char* text)
{
    return platform::localizedString("Search", QString::fromLatin1(text));
}

} // namespace

DataSource::DataSource() : _ignoreUmlauts(BrowserPreferences::sortingIgnoresUmlauts()) {}

DataSource::~DataSource() { _kbase = nullptr; }

void DataSource::fill(const QList<std::pair<KRecord*, float>>& hits)
{
    removeAllRecords();
    for (const auto& [record, signal] : hits) {
        if (!record) continue;
        addItem(std::make_unique<ManagerItem>(record, signal));
    }
    recomputeKBase();
}

// Finds the one database that all items belong to; a mixed list has none. Items from A, A, B set A
// first and end with null at B. The separate flag is needed because a first item without a
// database also leaves null, and a later item's database must not then be taken for the first.
void DataSource::recomputeKBase()
{
    _kbase = nullptr;
    bool first = true;
    for (GenericManagerItem* item : items()) {
        KRecord* record = item->record();
        KRecordBase* base = record ? record->recordBase() : nullptr;
        if (first) {
            _kbase = base;
            first = false;
        } else if (base != _kbase) {
            _kbase = nullptr;
            return;
        }
    }
}

void DataSource::setStimulatedRecords(const QList<std::pair<KRecord*, float>>& hits, bool sortHits)
{
    fill(hits);
    // The sort is skipped only when the caller vouches for the order and the table shows
    // descending relevance; under any other setting the given order would be wrong.
    if (sortHits || !(_sorting == kSortSignal && _reverse)) sort();
}

void DataSource::setSignalRecords(const QList<std::pair<KRecord*, float>>& records)
{
    fill(records);
    if (!(_sorting == kSortSignal && _reverse)) sort();
}

void DataSource::setStrings(const QStringList& strings, unsigned comparison, unsigned what)
{
    _what = what;
    _comparison = comparison;
    // With no fields to search in, the terms are dropped, so nothing is highlighted later.
    _strings = (strings.isEmpty() || what == 0) ? QStringList() : strings;
}

bool DataSource::shouldHighlightWildcards(unsigned what) const
{
    return !_strings.isEmpty() && (what & _what) != 0;
}

QString DataSource::searchInfo() const
{
    const qsizetype n = count();
    if (n == 0) return tr("No items found");
    // The placeholders are filled in by hand: a translation never acts as a format.
    const QString seconds = QString::number(_duration, 'f', 3);
    if (n == 1) return tr("1 item found (%.3f seconds)").replace(QStringLiteral("%.3f"), seconds);
    // Three hits in 0.0421 seconds read "3 items found (0.042 seconds)" when the text is
    // untranslated.
    return tr("%d items found (%.3f seconds)")
        .replace(QStringLiteral("%d"), QString::number(n))
        .replace(QStringLiteral("%.3f"), seconds);
}

void DataSource::setSorting(unsigned mode, bool reverse, bool ignoreUmlauts)
{
    // Modes below 17 are the built-in ones, and from 64 on the mode is 64 plus the index of a
    // record key. With ten keys 73 is accepted, while 74 and anything from 17 to 63 fall back to
    // the title.
    if ((mode >= 17 && mode < 64) || (mode >= 64 && mode - 64 >= KRecord::numberOfKeys()))
        mode = kSortTitle;
    _sorting = mode;
    _reverse = reverse;
    _ignoreUmlauts = ignoreUmlauts;
    sort();
}

// Sorts a typed copy of the item pointers and writes them back into the same slots. The items
// themselves stay alive and owned by the list, but row numbers taken before the call may now mean
// other records.
void DataSource::sort()
{
    QList<ManagerItem*> list;
    list.reserve(count());
    for (GenericManagerItem* item : items())
        list << static_cast<ManagerItem*>(item);
    ManagerItem::sortArray(list, _sorting, _reverse, _ignoreUmlauts);
    QList<GenericManagerItem*>& mine = mutableItems();
    for (qsizetype i = 0; i < list.size(); ++i)
        mine[i] = list[i];
}

bool DataSource::didClickTableColumn(const QString& identifier)
{
    if (!_sortable) return false;
    unsigned mode = 0;
    bool reverse = false;
    if (identifier == u"titleLocation") {
        if (_sorting == kSortTitle && !_reverse) {
            mode = kSortTitle, reverse = true;
        } else if (_sorting == kSortTitle) {
            mode = kSortLocation, reverse = false;
        } else if (_sorting == kSortLocation && !_reverse) {
            mode = kSortLocation, reverse = true;
        } else {
            mode = kSortTitle, reverse = false;
        }
    } else {
        int found = -1;
        for (int m = 0; m <= 16 && found < 0; ++m)
            if (columnIdentifierForSorting(m) == identifier && !identifier.isEmpty()) found = m;
        // Columns that match no built-in mode are looked up among the record keys; 0 means unknown
        // there, and the click leaves the sort as it was.
        if (found < 0) {
            const unsigned sorting = KRecord::sortingForKey(identifier);
            if (sorting == 0) return false;
            found = int(sorting);
        }
        mode = unsigned(found);
        // A second click on the sorted column flips the direction, while a new column takes over
        // the current one. From creation descending, a click on creation gives ascending, and then
        // one on kind gives kind ascending.
        reverse = mode == _sorting ? !_reverse : _reverse;
    }
    _sorting = mode;
    _reverse = reverse;
    sort();
    return true;
}

QString DataSource::titleLocationHeader() const
{
    return platform::localizedString("Columns", _sorting == kSortLocation ? QStringLiteral("Location")
                                                                          : QStringLiteral("Name"));
}

qsizetype DataSource::numberOfRows() const
{
    const qsizetype n = count();
    // A limit of 0 shows everything. With 500 items a limit of 200 gives 200 rows, though the
    // other items stay in the list and are still found by indexOfRecord.
    return _maxVisible != 0 && n > qsizetype(_maxVisible) ? qsizetype(_maxVisible) : n;
}

ManagerItem* DataSource::managerItemAtIndex(qsizetype index) const
{
    return static_cast<ManagerItem*>(itemAtIndex(index));
}

KRecord* DataSource::recordAtIndex(qsizetype index) const
{
    GenericManagerItem* item = itemAtIndex(index);
    return item ? item->record() : nullptr;
}

qsizetype DataSource::indexOfRecord(KRecord* record) const
{
    if (!record) return -1;
    for (qsizetype i = 0; i < items().size(); ++i)
        if (items()[i]->record() == record) return i;
    return -1;
}

bool DataSource::containsRecordsOfKBase(KRecordBase* base) const
{
    if (!base) return false;
    for (GenericManagerItem* item : items())
        if (item->record() && item->record()->recordBase() == base) return true;
    return false;
}

void DataSource::removeRecordAtIndex(qsizetype index)
{
    QList<GenericManagerItem*>& mine = mutableItems();
    if (index < 0 || index >= mine.size()) return;
    // The list owns its items, so the one taken out must be deleted here.
    delete mine.takeAt(index);
    if (mine.isEmpty()) _kbase = nullptr;
}

bool DataSource::removeRecord(KRecord* record)
{
    const qsizetype index = indexOfRecord(record);
    if (index < 0) return false;
    removeRecordAtIndex(index);
    return true;
}

bool DataSource::removeRecordsOfKBase(KRecordBase* base)
{
    if (!base) return false;
    bool removed = false;
    QList<GenericManagerItem*>& mine = mutableItems();
    // Runs from the end, so taking an item out does not shift those still to be checked.
    for (qsizetype i = mine.size() - 1; i >= 0; --i) {
        KRecord* record = mine[i]->record();
        if (record && record->recordBase() == base) {
            delete mine.takeAt(i);
            removed = true;
        }
    }
    if (removed) recomputeKBase();
    return removed;
}

void DataSource::removeAllRecords()
{
    removeAll();
    _kbase = nullptr;
}

bool DataSource::isReadOnly() const
{
    QList<KRecord*> records;
    for (GenericManagerItem* item : items())
        if (item->record()) records << item->record();
    // A list without records counts as read-only.
    return records.isEmpty() || KRecord::selectionIsReadOnly(records);
}

qsizetype DataSource::indexOfRowWithPrefix(const QString& prefix) const
{
    if (prefix.isEmpty()) return -1;
    for (qsizetype i = 0; i < items().size(); ++i) {
        const QString title = static_cast<ManagerItem*>(items()[i])->title();
        if (title.size() >= prefix.size() && title.startsWith(prefix, Qt::CaseInsensitive)) return i;
    }
    return -1;
}

QString DataSource::titlesOfRows(const QList<qsizetype>& rows) const
{
    QString out;
    for (qsizetype row : rows)
        if (ManagerItem* item = managerItemAtIndex(row)) out += item->title() + u'\n';
    return out;
}

unsigned DataSource::reloadDataAfterOperation(quint32 operation, const QList<KRecord*>& records)
{
    if (count() == 0) return 0;
    if (operation == KOperationReloadAll) return KReloadRows;
    if (operation == KOperationSmartGroup) {
        removeAllRecords();
        return KReloadTree;
    }
    unsigned bits = 0;
    if (operation == KOperationDelete || operation == KOperationEmptyTrash) {
        for (KRecord* record : records) {
            if (!record) continue;
            // A deleted record leaves the list only when it is an obsolete container. Others that
            // are listed keep their row and ask for a redraw, and that only while no stronger or
            // equal bit is set, which also saves the search.
            if (record->isObsoleteContainer()) {
                if (removeRecord(record)) bits |= KReloadRows;
            } else if (bits == 0 && containsRecord(record)) {
                bits = KReloadRedraw;
            }
        }
        return bits;
    }
    for (KRecord* record : records)
        bits |= reloadRecord(record, operation);
    return bits;
}

unsigned DataSource::reloadRecord(KRecord* record, quint32 operation) const
{
    if (!containsRecord(record)) return 0;
    // A changed property can move rows only if the table is sorted by it. A new URL asks for a
    // reload when sorted by kind, but for a mere redraw when sorted by title.
    const auto rowsWhen = [this](std::initializer_list<unsigned> modes) -> unsigned {
        for (unsigned mode : modes)
            if (_sorting == mode) return KReloadRows;
        return KReloadRedraw;
    };
    switch (operation) {
    case KOperationPath:
    case KOperationURL: return rowsWhen({kSortURL, kSortPath, kSortKind});
    case KOperationComment: return rowsWhen({kSortComment});
    case KOperationDates: return rowsWhen({kSortCreation, kSortModification, kSortAddition});
    case KOperationProperties: return rowsWhen({kSortState, kSortLabel});
    case KOperationLocking:
    case KOperationUnread:
    case KOperationThumbnail: return KReloadRedraw;
    case KOperationState: return rowsWhen({kSortState});
    case KOperationLabel: return rowsWhen({kSortLabel});
    case KOperationExcludeFromSearch: return 0;
    // Unlisted operations may touch any sort value except the relevance, which the item got with
    // the hit, so that order stands.
    default: return _sorting == kSortSignal ? KReloadRedraw : KReloadRows;
    }
}
