#pragma once
// The program's log of what operations could not do: entries (date,
// address, error text, path) queued by anyone and moved into the list on
// flush, for the log panel's table.
//
// The table's columns: "date", "address", "error", "path". Sort keys keep
// the panel's numbers: 0 date, 1 address, 2 error.

#include "platform/gui/TableView.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>

struct LogEntry {
    QDateTime date;
    QString address; // a record's title, an item, a path shortened with "~"
    QString error;   // localised
    QString path;    // the full path, or empty
};

class LogDatasource : public QObject, public TableViewDataSource {
    Q_OBJECT
public:
    LogDatasource();

    static LogDatasource* sharedDatasource();

    // Queued until the next flush.
    void addEntry(const QString& address, const QString& error, const QString& path = QString());
    void addEntry(const LogEntry& entry);
    bool hasQueuedEntries() const { return !m_queued.isEmpty(); }
    // Moves the queued entries into the list; YES when there were any.
    bool flush();

    const QList<LogEntry>& entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    void clear();

    // YES when entries came or went since the last resetChanged().
    bool hasChanged() const { return m_changed; }
    void resetChanged() { m_changed = false; }

    void sortByKey(int key, bool ascending);
    int sortKey() const { return m_sortKey; }
    bool isAscending() const { return m_ascending; }
    void sort();

    // "<date>: <address>\t<error>\n" per entry.
    QString exportText() const;
    static QString formattedDate(const QDateTime& date);

    int numberOfRowsInTableView(TableView* view) override;
    QVariant tableViewObjectValue(TableView* view, TableColumn* column, int row) override;
    QVariant tableViewData(TableView* view, TableColumn* column, int row, int role) override;

signals:
    void entriesChanged();

private:
    QList<LogEntry> m_queued;
    QList<LogEntry> m_entries;
    bool m_changed = false;
    int m_sortKey = 0;
    bool m_ascending = true;
};
