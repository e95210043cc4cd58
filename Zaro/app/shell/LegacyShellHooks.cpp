/*
 * Connects the conversion hook to LegacyConversion and passes its result back unchanged; the other
 * hooks stay as they were.
 */
#include "Zaro/app/shell/LegacyShellHooks.h"

#include "Zaro/app/shell/ShellHooks.h"
#include "Zaro/exchange/legacy/LegacyConversion.h"

void installLegacyHooks(ShellHooks& hooks)
{
    hooks.convertAndOpenDatabase = [](KBase2& kbase, const QString& oldPath,
                                      const QString& newPath) {
        return LegacyConversion::convertAndOpenDatabaseAtPath(kbase, oldPath, newPath);
    };
}
