#pragma once
// The import of files and folders into one database: folders become groups
// mirroring the folder tree, every file of a wanted kind becomes one record,
// copied into the database's files folder or indexed where it is.
//
// The import takes the database's brain lock and switches its file-system
// event stream off while it walks; it shows progress, reads the storage
// lists an export left beside the files, decides each file's kind
// (ImportKinds.h), reads it (KBase2ImportFile.cpp), and ends with a reload
// that selects the new top-level records and an unlock that flushes. A
// cancelled import keeps the records it finished, each one whole.
//
// Links: a link given at the top level is walked at its target; inside a
// folder a link to a file is imported as that file and a link to a folder
// is never followed, so a walk cannot run into a loop. Invisible items
// (a leading ".", or listed in the folder's ".hidden"), storage lists and
// the program's own install folder are neither counted nor imported.
//
// Main thread only.

#include "Zaro/exchange/import/ImportKinds.h"
#include "Zaro/exchange/import/ImportServices.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

class KBase2;
class KRecord;

class KBase2Import {
public:
    explicit KBase2Import(KBase2& kbase) : m_kbase(kbase) {}
    KBase2& kbase() const { return m_kbase; }

    // The full form's arguments.
    struct OpenFilesOptions {
        KRecord* group = nullptr;               // the destination; null: the root group
        std::optional<QVariantMap> storage;     // a storage list for the top level
        bool select = true;                     // select the top-level records afterwards
        quint32 what = 0x7FFFFF;                // import-kind mask
        bool shouldCheckFiles = false;          // test top-level files against the mask too
        bool deleteFiles = false;               // move the sources to the Trash afterwards
        int encoding = -1;                      // text encoding when a file gives none
        bool indexOnly = false;                 // index in place instead of copying
        bool isTemplate = false;                // files are templates
        QVariantMap placeholders;               // for templates
        bool cancel = false;                    // the progress offers Cancel
        bool progress = false;                  // show a progress panel
        bool show = false;                      // passed to the panel
        bool delay = false;                     // reload and flush after a delay
    };
    // The top-level records made (null when none was made), in the reverse
    // of the given order.
    std::optional<QList<KRecord*>> openFiles(const QStringList& files,
                                             const OpenFilesOptions& options);
    // With the settings' mask and encoding, selecting, show = NOT cancel.
    std::optional<QList<KRecord*>> openFiles(const QStringList& files, KRecord* group,
                                             bool indexOnly, bool cancel, bool progress);
    std::optional<QList<KRecord*>> openFilesDeleteFiles(const QStringList& files, KRecord* group,
                                                        bool deleteFiles, bool cancel,
                                                        bool progress);
    // Into the group services and dropped files go to (KBase2::destinationForServices);
    // NO for no files or no destination.
    static bool openFiles(const QStringList& files, bool indexOnly, bool cancel, bool progress);

    // One file into a group: no progress, no lock of its own.
    KRecord* openFile(const QString& path, KRecord* group, bool canCopyFiles, bool isTemplate,
                      const QVariantMap& placeholders = {});
    // Record synchronisation: one file, or one folder's group, from its
    // storage entry into the root group. Null for a read-only or rebuilding
    // database or no entry.
    KRecord* openFileWithStorage(const QString& path, const QVariantMap& storage, bool indexOnly);
    KRecord* createGroupWithStorage(const QVariantMap& storage, bool indexOnly);
    // A downloaded file of a decided kind (moved in); contentType is the
    // HTTP content type, whose charset HTML is read in.
    KRecord* openDownload(const QString& path, const std::optional<QVariantMap>& storage,
                          KRecord* group, quint32 what, const QString& contentType);

    // The single-file operation: one file whose kind is decided becomes one
    // record, or nothing (then no copy is left behind and "Failed" is logged).
    struct SingleFileOptions {
        QString path;
        std::optional<QVariantMap> storage;
        KRecord* group = nullptr;
        ImportRecordMap* records = nullptr;
        quint32 kind = 0;
        quint32 what = kImportEveryKind;
        int encoding = -1;
        bool indexOnly = false;
        bool canCopyFiles = true;
        bool deleteFiles = false; // move instead of copy
        bool download = false;
        bool isTemplate = false;
        QVariantMap placeholders;
        QString contentType;
        // The link inside a folder that led to path: it names the record.
        QString linkPath;
    };
    KRecord* openFile(const SingleFileOptions& options);

    // The kind decision for this database (ImportKinds.h).
    quint32 shouldOpenFile(const QString& path, quint32 what, bool indexOnly) const;
    // By the "FilenameMode" setting.
    static QString importTitleForFile(const QString& path, bool isFolder);

    // --- The rebuilding state and the event stream ------------------------------
    void beginRebuilding();
    void endRebuilding();
    bool isRebuilding() const;
    void disableStream();
    void enableStream();

    // A plug-in's own import runs: no file goes to a plug-in meanwhile.
    static void lockPlugins(KBase2& kbase);
    static void unlockPlugins(KBase2& kbase);
    static int lockedPlugins(const KBase2& kbase);

private:
    struct Walk;
    void walkLevel(Walk& walk, const QStringList& files, const QStringList& unresolved,
                   const std::optional<QVariantMap>& storage, int level);
    int countFilesInDirectory(Walk& walk, const QString& folder);
    bool isSkipped(Walk& walk, const QString& path, const QString& name) const;

    KBase2& m_kbase;
};
