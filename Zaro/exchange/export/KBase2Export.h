#pragma once
// Export of records as files and folders: every content record becomes a
// copy of its document file (a link to it while rebuilding), every group a
// folder holding its children, and every folder the export fills gets a
// storage list (StorageList) that remembers what a plain file cannot carry.
//
// The database's export concern; it lives beside the import in the exchange
// library, so it takes the database it works on instead of being one of its
// members.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class KBase2;
class KRecord;
class ProgressHandler;

class KBase2Export {
public:
    explicit KBase2Export(KBase2& kbase) : m_kbase(kbase) {}

    // The export command's entry and the rebuild's: the records into folder
    // under the shared progress panel (when none runs already), with a
    // cancel button when asked. The names exported at the top. error (when
    // given) tells of a storage list that could not be written; while
    // rebuilding that also stops the export, since the rebuild would lose
    // the identities of that folder's records.
    QStringList exportRecords(const QList<KRecord*>& records, const QString& folder, bool cancel,
                              QString* error = nullptr);
    // One record with its storage list; the exported name, null for no
    // record, while rebuilding or when it could not be exported.
    QString exportRecord(KRecord* record, const QString& folder);
    // Records dragged out as promised files: no storage list, no progress;
    // nullopt for no records or no folder.
    static std::optional<QStringList> namesOfRecords(const QList<KRecord*>& records,
                                                     const QString& folder);

    // What one run of the worker found, shared by its levels.
    struct Outcome {
        bool cancelled = false;
        bool storageFailed = false;
        QString error;
    };
    struct WorkerOptions {
        unsigned level = 0;
        bool dropped = false;
        bool createStorage = true;
        ProgressHandler* progress = nullptr;
        bool rebuilding = false;
        // The database's tags group (skipped unless rebuilding or alone).
        KRecord* tagsGroup = nullptr;
    };
    // The worker behind all three: the names exported at this level.
    static QStringList _exportRecords(const QList<KRecord*>& records, const QString& folder,
                                      const WorkerOptions& options, Outcome* outcome = nullptr);

    // --- Names ---------------------------------------------------------------
    // A proposed name made safe to use inside a folder: no "/" or NUL, never
    // "." or "..", not hidden (a leading "." becomes "_") and not the
    // storage list's own name, at most 255 UTF-8 bytes.
    static QString safeFilename(const QString& name);
    // name with "-n" before its extension (at its end without one), cut to
    // fit 255 UTF-8 bytes.
    static QString numberedFilename(const QString& name, int number);
    // The numbered name of a rebuild: "%06d" for groups, "%06d.<extension>"
    // for content, "%06d.zrDummy" for placeholder content.
    static QString rebuildFilename(KRecord* record, int position, const QString& proposed);

private:
    KBase2& m_kbase;
};
