/*
 * Fills the shell's two export plug-in hooks, one choosing the destination and one running the
 * export. Both turn the shell's untyped class pointer into a plug-in through the same lookup.
 */
#include "Zaro/app/program/ExportPluginsWiring.h"

#include "Classes/text/Paths.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/plugins/ShellPluginHooks.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "plugins/Common/ExportPluginCalls.h"

void wireExportPlugins(ZaroDelegate& delegate, ShellPluginHooks& pluginHooks)
{
    ShellHooks& hooks = delegate.hooks();
    ShellPluginHooks* plugins = &pluginHooks;
    // The hooks keep copies of this lambda and with it a bare pointer, so pluginHooks must live as
    // long as they can be called.
    auto pluginOf = [plugins](void* pluginClass) {
        return plugins->pluginOfShellClass(static_cast<const ShellPluginClass*>(pluginClass));
    };
    hooks.exportPluginDestination = [pluginOf](void* pluginClass, const QList<KRecord*>& records) {
        // The first record's name, made into a file name, is the suggestion; no records give an
        // empty one.
        const ZRRecordPtr first = records.isEmpty() ? nullptr : ZRRecord::recordWithKRecord(records.constFirst());
        const ExportPluginDestination chosen = exportPluginDestination(
            pluginOf(pluginClass), first ? varno::stringByCreatingFilename(first->name()) : QString());
        ShellHooks::ExportPluginDestination destination;
        destination.cancelled = chosen.cancelled;
        destination.path = chosen.path;
        return destination;
    };
    hooks.exportWithPlugin = [pluginOf](KBase2& kbase, void* pluginClass, const QList<KRecord*>& records,
                                        const QString& path) {
        return exportRecordsWithPlugin(pluginOf(pluginClass), kbase, records, path);
    };
}
