#pragma once
// Brain (_BRN_): the storage object of one database package. It opens the
// package's net files (one SQLite file per net, attached to one connection),
// holds the nets with every node in memory (heavy payloads are paged in on
// demand), writes all changes in one transaction per flush, and copies its
// files for backups. docs/kernel.md describes the files and the protocols.

#include "frameworks/kernel/Net.h"

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

namespace kernel {

class Store;
class LockFile;

// _BRN_ -> kernel::Brain
class Brain {
public:
    // The arguments of initWithContentsOfDirectory, named after its keywords.
    struct OpenOptions {
        bool override = false;
        bool readOnly = false;
        QString fileName;
        QString fileExtension;
        int count = 0;
        bool backup = false;
        int numberOfBackups = 0;
        QString inFolder;
        bool mapping = false;
        bool swapIn = false;
        NodeFactory* factory = nullptr;
        Progress* progress = nullptr;
    };

    // Opens (or creates) the package at directory with count net files named
    // "<fileName>-<n>.<fileExtension>" (n from 1). Answers nullptr and sets
    // *error (may be null) to a BrainError when it cannot:
    //   2 the folder or its files cannot be created or opened;
    //   3 another opener on this host holds the package;
    //   4 a holder on another host has it, or left it open;
    //   5 it was left open by a process that is gone.
    // override opens in cases 3 to 5 all the same (without taking the lock
    // from a live holder). readOnly opens without writing anything; a
    // package that cannot be written opens read-only too. A brain also comes
    // back when its files are of an unknown version (isUnknownVersion(), read
    // only, empty) or damaged (initDidFail(), read only, the readable part
    // loaded, the failures counted).
    // backup copies the files into inFolder (rotated over numberOfBackups
    // generations) before anything is written. mapping is accepted and not
    // used: the files are read, never memory-mapped, so that a file cut short
    // behind the kernel's back is an error rather than a crash. swapIn YES
    // loads every heavy payload at once instead of on demand. factory (may be
    // null) makes the nets and nodes; progress (may be null) gets one step
    // per net.
    // A read-only open waits a moment for a writer that is committing; a
    // package left in the middle of a commit (its writer gone) is read from
    // a private copy rolled back to its last committed state. When the disk
    // is too full for the lock file to take the holder's name, the package
    // opens read-only (logged).
    static std::unique_ptr<Brain> initWithContentsOfDirectory(const QString& directory,
                                                              const OpenOptions& options,
                                                              int* error = nullptr);
    ~Brain();
    Brain(const Brain&) = delete;
    Brain& operator=(const Brain&) = delete;

    // The file name of net file number (1 to count).
    static QString netFileName(const QString& fileName, int number, const QString& fileExtension);

    // The package path as it was given.
    QString path() const { return m_path; }
    QString fileName() const { return m_fileName; }
    QString fileExtension() const { return m_fileExtension; }
    int numberOfNets() const { return int(m_nets.size()); }
    Net* neuralNetAtIndex(int index) const;
    NodeFactory* factory() const { return m_factory; }

    bool readOnly() const { return m_readOnly; }
    bool isUnknownVersion() const { return m_unknownVersion; }
    // A net file could not be read; the brain is read-only.
    bool initDidFail() const { return m_initDidFail; }
    // Counts of what failed while loading: rows and tables, atoms, files
    // and statements; tables without an owner (harmless), links to missing
    // nodes, and rows of tables that name missing or wrong nodes (both
    // dropped).
    quint32 failedNeurons2Init() const { return m_failedNeurons; }
    quint32 failedAtomics2Init() const { return m_failedAtomics; }
    quint32 failedInit() const { return m_failedInit; }
    void failedInitOfParents(quint32* parents, quint32* childs, quint32* connections) const;
    // Payloads that could not be paged in since the brain opened (missing,
    // or failing their hash).
    quint32 failedSwapIns() const { return m_failedSwapIns; }
    // The errors that make the program warn of file errors at the open: the
    // failures of rows, atoms and files, links to missing nodes, bad table
    // rows, and payloads that failed to page in (all of them at the open
    // with swapIn).
    quint32 initialErrors() const;
    // YES when the open made its backup copy.
    bool madeBackup() const { return m_madeBackup; }

    // Deletions reach the files only with a flush, whatever these say; SQLite
    // reuses freed pages by itself. The values are kept for the callers.
    void setDelayedDeleteAfterFlush(bool on) { m_delayedDeleteAfterFlush = on; }
    bool delayedDeleteAfterFlush() const { return m_delayedDeleteAfterFlush; }
    void setRecycleDeletedBlocks(bool on) { m_recycleDeletedBlocks = on; }
    bool recycleDeletedBlocks() const { return m_recycleDeletedBlocks; }

    // Writes every change of every net in one transaction: YES when it
    // committed; NO (and a log line) when it failed, which leaves the files
    // as they were and every change still marked. Atoms no node links to any
    // more are dropped first. NO for a read-only or closed brain, and when
    // the package's lock was lost (the brain is read-only from then on).
    // When only the folder's sync after the commit point fails, the files
    // already hold the new state: the answer is YES (the changes are no
    // longer marked, a reopen reads them), with a log line that the state
    // is committed but not yet durable.
    bool flushContents();
    // YES while some net holds changes that no flush has written.
    bool hasChanges() const;
    // Closes the files and gives the package's lock up; nodes stay readable
    // until the brain is destroyed. Changes not flushed are lost (logged).
    void closeFiles();
    bool isOpen() const { return m_store != nullptr; }

    // Copies the net files into folder (relative: inside the package). With
    // flushFirst the brain flushes first and fails when that fails; without
    // it the files are copied as they stand. YES when every file was copied.
    bool backupCopy(bool flushFirst, const QString& folder);
    // The same, keeping the older copies as generations: the new copy is
    // made beside folder first and checked; only then is folder moved to
    // "<folder>.0" and each older generation one up ("<folder>.1" ...),
    // numberOfBackups in all (0: folder is replaced). A copy that fails
    // leaves every generation as it was.
    bool backupCopy(bool flushFirst, const QString& folder, int numberOfBackups);
    // YES when folder (relative: inside the package) holds all net files and
    // each is one of ours of a version this kernel reads.
    bool hasBackupInFolder(const QString& folder) const;
    // hasBackupInFolder(), and the package can be written.
    bool canSwitchToBackupInFolder(const QString& folder) const;
    // Replaces the net files of the package at directory by the backup in
    // andBackupInFolder (relative: inside the package). The package must not be
    // open: its lock is taken for the switch. Every current file is set aside
    // until all copies are in place, and put back when anything fails.
    static bool switchDirectory(const QString& directory, const QString& fileName,
                                const QString& fileExtension, int count,
                                const QString& andBackupInFolder);

    // --- Maintenance (Compaction.cpp) ---------------------------------------
    // The arguments of the compaction operations, named after their keywords.
    struct CompressOptions {
        // Write the pending changes first (renumbering always does).
        bool update = false;
        // Copy the files into inFolder first (as backupCopy with
        // numberOfBackups generations); no compaction when that fails.
        bool backup = false;
        int numberOfBackups = 0;
        QString inFolder;
        // Renumber the record net's nodes (see shouldOptimizeIDs).
        bool optimizeIDs = false;
        // One step per net file.
        Progress* progress = nullptr;
    };
    // The share of the net files' pages that hold nothing (0 to 1; 0 for a
    // closed brain).
    double orphanedSpace() const;
    // YES when the record net's IDs are sparse enough that renumbering
    // them is worth it: more than twice as many handed out as live (and
    // over 4096 unused), or more than half of the ID space used up.
    bool shouldOptimizeIDs() const;
    // Rewrites every net file without its unused pages, one file after the
    // other, each rewrite atomic. With optimizeIDs the record net's live
    // nodes get the IDs from kFirstID on, in their order (tombstones after
    // them), and everything that names them is rewritten, in one
    // transaction; when that fails the IDs stay as they were. IDs kept
    // outside the kernel must be converted by the caller. *errors (may be
    // null) counts the files that could not be rewritten. YES when all of
    // it worked; NO for a closed or read-only brain.
    bool compressContentsAndUpdate(const CompressOptions& options, quint32* errors = nullptr);
    // The same, only when orphanedSpace() is above the threshold; YES when
    // there was nothing to do.
    bool compressContentsOnlyIfNecessary(const CompressOptions& options,
                                         double orphanedSpaceIsAbove, quint32* errors = nullptr);

    // Term search (Search.cpp; docs/kernel.md, "Term search"), the class
    // method neuralNets:findQueryTerm:stimulate:selection:comparison:
    // minCharacters:wordFlags:keys::handler:context: — the rows of the record
    // net (net 0) whose words in the nets match the query.
    static NodeArray neuralNets(const QList<Net*>& nets, const QueryTerms& query,
                                const FindQueryTermOptions& options);
    // Forgets the marks that searches with the brain key left on its nodes.
    void resetSearchKeys();

    // Record walks: the first node of a type (continue with nextNeuron())
    // and the number of live nodes of a type, over all nets.
    Node* firstNeuronOfType(NodeType type) const;
    quint32 numberOfAtomicsOfType(NodeType type) const;

    // --- Verification and repair (Verification.cpp) --------------------------
    // Each check answers the number of inconsistencies it found (0: sound)
    // and logs the first ones.
    // The pools: the graph in memory. Every node of a net is in its walk and
    // found by its ID; live rows carry the record flag; every link and table
    // row names a live node of this brain (a table has one owner, a row never
    // stands in a table below itself); every node's parents are exactly the
    // nodes and tables that link it, with their counts; the atom index finds
    // every atom. log: log the findings.
    quint32 verifyDendriformPools(bool log);
    // The pools, and with brain the files too: each file is one of ours and
    // passes SQLite's own check; every stored node row belongs to a live node
    // (or one deleted at the next flush) and holds what the node holds
    // (type, flags, links, rows, payload), each record block can be read;
    // every node and every paged-out payload is stored. Nodes whose changes
    // the next flush writes are not compared. With CRCs, verifyCRCs() as
    // well. A closed brain checks its pools only.
    quint32 verifyBrainAndDendriformPools(bool brain, bool CRCs);
    // Stored node rows that fail their checksum and stored payloads that
    // fail their hash.
    quint32 verifyCRCs();
    // Mends what the checks find, in memory first: links and table rows that
    // name no live node, second owners of a table and rows standing below
    // themselves are taken out, the parents' lists, the walks, the ID table
    // and the atom index are built again from the links and rows, occurrence
    // counts start anew. With brain also the files, when the brain was opened
    // for writing (one that opened read-only for damage becomes writable):
    // a damaged file is set aside as "<file>.damaged" and its net written
    // anew from memory, stored rows without a node are deleted, stale or
    // missing ones written again, and a payload that cannot be read is
    // dropped with its links (logged). The failure counts of the open and
    // failedSwapIns() start at 0 again. progress gets one step per net file.
    // YES when everything found was mended (and written, with brain).
    bool repairBrainAndDendriformPools(bool brain, Progress* progress = nullptr);

    // Makes what the first searches after an open would otherwise make: the
    // word lists of each net's most common words (the text net's first),
    // until the time given; answers YES when nothing is left to make. The
    // database calls it on its idle time after an open.
    bool prepareSearches(std::chrono::steady_clock::time_point until);

    // Net::splitJoinedWords over every net: the words of texts atomized
    // before words were split at full stops and at signs are split now, so
    // that their parts are found (the repair does it too). Answers the words
    // split; the next flush writes the change.
    quint32 splitJoinedWords();

    // Tests only: damage the graph in memory the way a fault would, past
    // every check the kernel makes.
    static void testingAddParentLinks(Node* child, Node* parent, qint32 delta);
    static void testingAppendLink(TreeNode* container, Node* target, quint16 count);
    static void testingAppendRow(Table* table, Node* row);
    // Takes node out of the walk of its type (the ID table still finds it),
    // or puts a node (a buried one, say) at the end of that walk.
    static void testingLeaveWalk(Node* node);
    static void testingJoinWalk(Node* node);

private:
    struct Findings;
    struct StoragePlan;
    quint32 examinePools(bool log, bool repair);
    quint32 examineStorage(Findings& data, Findings* checksums, StoragePlan* plan);
    bool canRepairStorage(QString* why) const;
    QStringList netFilePaths() const;
    bool reopenStore(const std::vector<bool>& replace, Progress* progress);
    bool placeRepairedFiles(const std::vector<bool>& replace);
    void restoreStore(const std::vector<bool>& replace, bool readOnly);
    void dropUnreadablePayload(Node* node);

private:
    friend class Node;
    friend class Net;
    friend class Store;

    Brain();
    QString folderPath(const QString& folder) const;
    void countSwapInFailure() { ++m_failedSwapIns; }
    bool rotateBackups(const QString& folder, int numberOfBackups) const;
    bool renumberIDs(int index);

    std::unique_ptr<Store> m_store;
    std::unique_ptr<LockFile> m_lock;
    // A read-only open of a package left in mid-commit reads a rolled-back
    // copy of its files in here.
    std::unique_ptr<QTemporaryDir> m_privateCopy;
    std::vector<std::unique_ptr<Net>> m_nets;
    NodeFactory* m_factory = nullptr;
    QString m_path;
    QString m_absolutePath;
    QString m_fileName;
    QString m_fileExtension;
    quint32 m_failedNeurons = 0;
    quint32 m_failedAtomics = 0;
    quint32 m_failedInit = 0;
    quint32 m_failedParents = 0;
    quint32 m_failedChilds = 0;
    quint32 m_failedConnections = 0;
    quint32 m_failedSwapIns = 0;
    bool m_readOnly = false;
    bool m_unknownVersion = false;
    bool m_initDidFail = false;
    bool m_incomplete = false; // a net file was missing or empty at the open
    bool m_madeBackup = false;
    bool m_flushing = false;
    bool m_delayedDeleteAfterFlush = false;
    bool m_recycleDeletedBlocks = false;
};

} // namespace kernel
