/*
 * Keeps a log in two lists: addEntry queues an entry and writes it to the program log at once,
 * while flush moves the queue into the visible list, sorts it and emits entriesChanged. Sorting,
 * exportText and the table methods work on the visible list alone, so a queued entry has no row
 * before a flush. flush and clear raise a changed flag that stays up until resetChanged.
 */
#include "platform/gui/LogDatasource.h"

#include "platform/Log.h"

#include <QtCore/QDir>
#include <QtCore/QLocale>

#include <algorithm>

LogDatasource::LogDatasource() = default;

LogDatasource* LogDatasource::sharedDatasource()
{
    static LogDatasource* shared = new LogDatasource; // kept for the process
    return shared;
}

void LogDatasource::addEntry(const QString& address, const QString& error, const QString& path)
{
    addEntry(LogEntry{QDateTime::currentDateTime(), address, error, path});
}

void LogDatasource::addEntry(const LogEntry& entry)
{
    m_queued << entry;
    platform::log(QStringLiteral("%1: %2").arg(entry.address, entry.error));
}

bool LogDatasource::flush()
{
    if (m_queued.isEmpty()) return false;
    m_entries << m_queued;
    m_queued.clear();
    m_changed = true;
    sort();
    emit entriesChanged();
    return true;
}

void LogDatasource::clear()
{
    // Only the visible list is emptied; entries still queued survive and appear with the next
    // flush.
    if (m_entries.isEmpty()) return;
    m_entries.clear();
    m_changed = true;
    emit entriesChanged();
}

void LogDatasource::sortByKey(int key, bool ascending)
{
    // Keys out of range are pulled in: 7 sorts by error, -1 by date. A new order emits no
    // entriesChanged.
    m_sortKey = std::clamp(key, 0, 2);
    m_ascending = ascending;
    sort();
}

void LogDatasource::sort()
{
    const int key = m_sortKey;
    const bool ascending = m_ascending;
    // Entries that compare equal keep their order in both directions, because each direction uses
    // a strict comparison; answering true for equal entries would break the ordering
    // std::stable_sort requires.
    std::stable_sort(m_entries.begin(), m_entries.end(), [&](const LogEntry& a, const LogEntry& b) {
        int c = 0;
        switch (key) {
        case 0:
            c = a.date < b.date ? -1 : (b.date < a.date ? 1 : 0);
            break;
        case 1:
            c = QString::localeAwareCompare(a.address, b.address);
            break;
        default:
            c = QString::localeAwareCompare(a.error, b.error);
            break;
        }
        return ascending ? c < 0 : c > 0;
    });
}

QString LogDatasource::formattedDate(const QDateTime& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString LogDatasource::exportText() const
{
    QString text;
    for (const LogEntry& e : m_entries)
        text += QStringLiteral("%1: %2\t%3\n").arg(formattedDate(e.date), e.address, e.error);
    return text;
}

int LogDatasource::numberOfRowsInTableView(TableView*)
{
    return count();
}

QVariant LogDatasource::tableViewObjectValue(TableView*, TableColumn* column, int row)
{
    if (row < 0 || row >= m_entries.size()) return QVariant();
    const LogEntry& e = m_entries.at(row);
    const QString id = column->identifier();
    if (id == QLatin1String("date")) return formattedDate(e.date);
    if (id == QLatin1String("address")) return e.address;
    if (id == QLatin1String("error")) return e.error;
    if (id == QLatin1String("path")) return QDir::toNativeSeparators(e.path);
    return QVariant();
}

QVariant LogDatasource::tableViewData(TableView*, TableColumn* column, int row, int role)
{
    if (role != Qt::ToolTipRole || row < 0 || row >= m_entries.size()) return QVariant();
    if (column->identifier() == QLatin1String("address") && !m_entries.at(row).path.isEmpty())
        return m_entries.at(row).path;
    return QVariant();
}
