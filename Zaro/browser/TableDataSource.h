#pragma once
// The data source of flat record tables with relevance: search results,
// see-also and classification lists. It keeps its items sorted, limits the
// rows shown, answers type-ahead and the header's sorting clicks, and
// decides for each database operation whether its table reloads or redraws.

#include "Zaro/browser/GenericDataSource.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <utility>

class KRecord;
class KRecordBase;
class ManagerItem;
namespace platform {
class Pasteboard;
}

class DataSource : public GenericDataSource {
public:
    DataSource();
    ~DataSource() override;

    KRecordBase* kbase() const { return _kbase; }
    double duration() const { return _duration; }
    void setDuration(double seconds) { _duration = seconds; }
    const QStringList& strings() const { return _strings; }
    unsigned what() const { return _what; }
    unsigned comparison() const { return _comparison; }
    unsigned maxVisible() const { return _maxVisible; }
    void setMaxVisible(unsigned count) { _maxVisible = count; }
    unsigned sorting() const { return _sorting; }
    bool isSortingReverse() const { return _reverse; }
    bool sortingIgnoresUmlauts() const { return _ignoreUmlauts; }
    void setSortingIgnoresUmlauts(bool on) { _ignoreUmlauts = on; }
    bool isSortable() const { return _sortable; }
    void setSortable(bool on) { _sortable = on; }
    void setCanDrag(bool on) { _canDrag = on; }
    bool canDrag() const { return _canDrag; }
    bool supportsUnsorted() const { return false; }

    // Search hits in the search's order with their relevance; without sort
    // they are taken to be by descending relevance already.
    void setStimulatedRecords(const QList<std::pair<KRecord*, float>>& hits, bool sort);
    // Records with relevance, sorted by the current settings.
    void setSignalRecords(const QList<std::pair<KRecord*, float>>& records);

    void setStrings(const QStringList& strings, unsigned comparison, unsigned what);
    bool shouldHighlightWildcards(unsigned what) const;
    // "No items found", "1 item found (…)", "%d items found (…)": the full count.
    QString searchInfo() const;

    void setSorting(unsigned mode, bool reverse, bool ignoreUmlauts);
    void sort();
    // A click on a column header; true when the sort changed. The
    // "titleLocation" column cycles title up, down, location up, down.
    bool didClickTableColumn(const QString& identifier);
    // The header title of "titleLocation" for the current sort.
    QString titleLocationHeader() const;

    qsizetype numberOfRows() const;
    KRecord* recordAtIndex(qsizetype index) const;
    ManagerItem* managerItemAtIndex(qsizetype index) const;
    qsizetype indexOfRecord(KRecord* record) const;
    bool containsRecord(KRecord* record) const { return indexOfRecord(record) >= 0; }
    bool containsRecordsOfKBase(KRecordBase* base) const;
    bool removeRecord(KRecord* record);
    void removeRecordAtIndex(qsizetype index);
    bool removeRecordsOfKBase(KRecordBase* base);
    void removeAllRecords();
    bool isReadOnly() const;

    // First row whose title starts with the prefix (any case); -1 when none.
    qsizetype indexOfRowWithPrefix(const QString& prefix) const;
    // Titles of the rows, each followed by a line feed (the copy command).
    QString titlesOfRows(const QList<qsizetype>& rows) const;

    unsigned reloadDataAfterOperation(quint32 operation, const QList<KRecord*>& records);
    unsigned reloadRecord(KRecord* record, quint32 operation) const;

    // --- Search terms in the cells ---------------------------------------------------
    // The ranges of text that match a stored term ("*" and "?" wildcards,
    // case always ignored, diacritics with comparison bit 2); none without
    // terms.
    QList<QPair<int, int>> highlightWildcards(const QString& text) const;

    // --- The windows' selection helpers (rows of the table) ----------------------------
    // The records of the rows in row order; rows without record skipped.
    QList<KRecord*> selectedRecords(const QList<qsizetype>& rows, bool includingNodes = true) const;
    bool hasSelectedRecords(const QList<qsizetype>& rows, bool includingNodes) const;
    unsigned numberOfSelectedRecords(const QList<qsizetype>& rows, bool includingNodes) const;
    // The rows of the records that are listed (and shown), in the records' order.
    QList<qsizetype> rowsOfRecords(const QList<KRecord*>& records) const;

    // --- Drag and drop ----------------------------------------------------------------
    // A drag: the rows' records become the drag's records and their types
    // are declared (YES) when dragging is allowed; otherwise only the
    // general pasteboard takes the rows' titles, each followed by a line
    // feed (the copy command); any other pasteboard is refused.
    bool writeRows(const QList<qsizetype>& rows, platform::Pasteboard& pasteboard);
    void provideDataForType(platform::Pasteboard& pasteboard, const QString& type);
    // A drop onto a row whose record is a container; between rows, during
    // a drop or onto anything else: 0 (refused).
    unsigned validateDrop(platform::Pasteboard& pasteboard, qsizetype row, bool between) const;
    bool acceptDrop(platform::Pasteboard& pasteboard, qsizetype row, bool between);
    bool isPerformingDrop() const { return _performingDrop; }
    QStringList namesOfPromisedFilesDroppedAtDestination(const QString& folder,
                                                         const QList<qsizetype>& rows) const;

private:
    void fill(const QList<std::pair<KRecord*, float>>& hits);
    void recomputeKBase();

    KRecordBase* _kbase = nullptr;
    unsigned _maxVisible = 0;
    unsigned _sorting = 6;
    unsigned _what = 0;
    unsigned _comparison = 0;
    bool _canDrag = false;
    bool _reverse = true;
    bool _sortable = false;
    bool _ignoreUmlauts = true;
    bool _performingDrop = false;
    QStringList _strings;
    double _duration = 0.0;
};
