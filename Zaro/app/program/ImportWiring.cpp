/*
 * Lets the shell's file hooks reach the import and adds the helper's end to the program's
 * shutdown.
 */
#include "Zaro/app/program/ImportWiring.h"

#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/exchange/import/ImportKinds.h"
#include "Zaro/exchange/import/KBase2Import.h"
#include "Zaro/exchange/import/ZaroHelperClient.h"

void wireImport(ZaroDelegate& delegate)
{
    ShellHooks& hooks = delegate.hooks();
    hooks.knownFileTypes = [] { return knownFileTypes(); };
    hooks.openFiles = [](const QStringList& paths, bool indexOnly) {
        return KBase2Import::openFiles(paths, indexOnly, true, true);
    };
    // Whatever else ends with the program ends as before.
    std::function<void()> previous = hooks.terminateHelpers;
    // The earlier hook is copied first, since this assignment replaces it; the test matters
    // because calling an empty std::function throws.
    hooks.terminateHelpers = [previous] {
        ZaroHelperClient::killZaroHelper();
        if (previous) previous();
    };
}
