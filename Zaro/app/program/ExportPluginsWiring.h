#pragma once
// The export menu's plug-in items joined to the export plug-ins: their save
// panels and the calls with the selected records.

class ShellPluginHooks;
class ZaroDelegate;

void wireExportPlugins(ZaroDelegate& delegate, ShellPluginHooks& pluginHooks);
