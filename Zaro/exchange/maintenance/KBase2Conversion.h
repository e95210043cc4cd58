#pragma once
// Filling a database from an exported folder: what a rebuild of a damaged
// database (and the conversion of an older one) does once the contents were
// written out as files and folders with their storage lists.

#include <QtCore/QString>

class KBase2;

class KBase2Conversion {
public:
    // The reasons the plug-ins are told.
    static constexpr int kReasonConverted = 0;
    static constexpr int kReasonRebuilt = 4;

    // Imports the folder's entries into the root group in rebuilding mode
    // (file watching off, rebuild-only kinds accepted) with the folder's
    // storage list, flushes, logs "Done", re-initialises the plug-ins with
    // the reason and rewrites every metadata file. NO for a database without
    // storage or a read-only one, and when the import failed: the caller
    // then keeps the folder, the only whole copy of the contents.
    static bool openExportedFilesAtPath(KBase2& kbase, const QString& folder, int reason);
    // Opens (or creates) the package into the database object (invalidated
    // first) without progress, questions or the metadata offer, then sets
    // its desktop-search switch. YES whether or not the open worked: the
    // caller tests isValid().
    static bool openDatabaseAtPath(KBase2& kbase, const QString& path, bool createDefaultItems,
                                   bool spotlightEnabled);

    // Rebuilding mode on and off.
    static void beginRebuilding(KBase2& kbase);
    static void endRebuilding(KBase2& kbase);
};
