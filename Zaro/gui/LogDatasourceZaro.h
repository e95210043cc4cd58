#pragma once
// How the program's parts add entries to the log of failed items (imports,
// exports, captures, synchronisation), and the log's export. Entries are
// queued in the shared log data source until the next flush; the info texts
// are translated from the table "Log".

#include <QtCore/QString>

#include <functional>

class KRecord;
class LogDatasource;

namespace LogDatasourceZaro {

// Address: the record's title; no path. A null record adds nothing.
void addRecord(KRecord* record, const QString& info);
// Address: the item's text; no path.
void addItem(const QString& item, const QString& info);
// Address: the path shortened with "~"; the full path is kept.
void addPath(const QString& path, const QString& info);
void addItemAndFlush(const QString& item, const QString& info);
// With queued entries, shows the log (through the presenter when one is
// set: the log panel); without a presenter the entries just move in.
void flush();
// The log panel's flush; empty: none.
void setLogPresenter(std::function<void()> presenter);

// Writes "<date>: <address>\t<error>\n" per entry in the smallest encoding
// that holds the text (an empty log: an empty file). The file appears
// whole or not at all; NO with the reason in error when it cannot be
// written.
bool exportLog(const QString& path, QString* error = nullptr, LogDatasource* log = nullptr);

} // namespace LogDatasourceZaro
