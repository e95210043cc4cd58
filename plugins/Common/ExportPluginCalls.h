#pragma once
// How the export menu reaches an export plug-in: where its records go (a
// save panel with the format's options view and file type, or nothing for
// a plug-in that asks for its destination itself), and the call itself
// with the records and database as proxies.

#include <QtCore/QList>
#include <QtCore/QString>

class KBase2;
class KRecord;
class QObject;

struct ExportPluginDestination {
    bool cancelled = true;
    QString path; // empty: the plug-in asks for its destination itself
};

// A file-export plug-in gets a save panel (ExportPanels) with its options
// view and file type, proposing the first record's name; an export-data
// plug-in needs none. Anything else is cancelled.
ExportPluginDestination exportPluginDestination(QObject* plugin, const QString& proposedName);
// NO for a plug-in of neither kind, an empty path for a file-export
// plug-in, or what the plug-in answers; whatever it throws is caught and
// logged.
bool exportRecordsWithPlugin(QObject* plugin, KBase2& kbase, const QList<KRecord*>& records,
                             const QString& path);
