/*
 * Finds out where an export should go and then runs it, for plug-ins that take a path and for
 * those that choose their own destination. exportPluginDestination comes first; its path is what
 * exportRecordsWithPlugin expects. The plug-in's operations run inside callLogged and hand their
 * results out through captured variables, which keep their starting values when an operation
 * throws.
 */
#include "plugins/Common/ExportPluginCalls.h"

#include "Zaro/scripting/plugins/KBase2Plugins.h"
#include "Zaro/scripting/plugins/PluginBoundary.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "plugins/Common/ExportPanels.h"

#include <QtCore/QCoreApplication>

ExportPluginDestination exportPluginDestination(QObject* plugin, const QString& proposedName)
{
    ExportPluginDestination destination;
    if (qobject_cast<ZaroExportDataPlugin*>(plugin)) {
        // Not cancelled but with an empty path marks a plug-in that asks for itself, so a caller
        // must test cancelled and not the path.
        destination.cancelled = false;
        return destination;
    }
    auto* format = qobject_cast<ZaroExportFilePlugin*>(plugin);
    if (!format) return destination;
    ExportPanels::Request request;
    request.title = QCoreApplication::translate("", "Export");
    request.prompt = QCoreApplication::translate("", "Save");
    request.fileName = proposedName;
    pluginboundary::callLogged(QStringLiteral("pathExtension"), KBase2Plugins::classNameOfPlugin(plugin),
                               [&] { request.requiredFileType = format->pathExtension(); });
    if (pluginAnswers(plugin, PluginOperation::AccessoryView))
        pluginboundary::callLogged(QStringLiteral("accessoryView"), KBase2Plugins::classNameOfPlugin(plugin),
                                   [&] { request.accessoryView = format->accessoryView(); });
    destination.path = ExportPanels::shared().runSavePanel(request);
    destination.cancelled = destination.path.isEmpty();
    return destination;
}

bool exportRecordsWithPlugin(QObject* plugin, KBase2& kbase, const QList<KRecord*>& records,
                             const QString& path)
{
    ZRRecordList proxies;
    // Records for which no proxy can be had are dropped, so the plug-in may see fewer than were
    // given.
    for (KRecord* record : records)
        if (ZRRecordPtr proxy = ZRRecord::recordWithKRecord(record)) proxies << proxy;
    // Held here for the whole call, because the plug-in gets only a bare pointer to it.
    const ZRDatabasePtr database = ZRDatabase::databaseWithKBase(&kbase);
    bool exported = false;
    const QString className = KBase2Plugins::classNameOfPlugin(plugin);
    if (auto* format = qobject_cast<ZaroExportFilePlugin*>(plugin)) {
        if (path.isEmpty()) return false;
        // The walk steps the progress panel and stops when asked to.
        VarnoApplication application;
        const bool shown =
            application.showProgressCmdTitle(QCoreApplication::translate("", "Exporting"), 0, true, true).toBool();
        pluginboundary::callLogged(QStringLiteral("exportRecords:database:toPath:"), className,
                                   [&] { exported = format->exportRecords(proxies, database.get(), path); });
        // Also reached when the plug-in throws, as the exception ends in callLogged. Only a panel
        // that was shown here is hidden.
        if (shown) application.hideProgressCmd();
    } else if (auto* data = qobject_cast<ZaroExportDataPlugin*>(plugin)) {
        pluginboundary::callLogged(QStringLiteral("exportRecords:database:"), className,
                                   [&] { exported = data->exportRecords(proxies, database.get()); });
    }
    return exported;
}
