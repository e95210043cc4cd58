#pragma once
// The SQLite side of a brain: one connection with every net file attached,
// the schema, loading all nodes, writing a net's changes inside the brain's
// transaction, paging payloads in and copying files for backups. Internal to
// the kernel; docs/kernel.md gives the schema.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kernel {

class Brain;
class Net;
class Node;

class Store {
public:
    // The version of the file format this kernel writes and reads: 2 keeps
    // a checksum with every node row, 3 stores heavy strings tagged (most
    // in one byte a unit), 4 packs the links of containers, 5 keeps the
    // text of a compound as the runs between its symbols. Files of an
    // earlier format are read and written in their own.
    static constexpr qint64 kFormatVersion = 5;
    // The format of the files new packages get from now on: this kernel's
    // unless a test asks for an earlier one.
    static void setNewFileFormat(qint64 format);
    // SQLite's page size for the files a new package gets. Larger pages than
    // SQLite's 4 KB mean fewer overflow pages (and writes) for the long texts
    // of compounds; files made before keep theirs, as SQLite reads any size.
    static constexpr int kNewFilePageSize = 16384;

    enum class FileState {
        Ours,           // a net file of this kernel, readable
        Fresh,          // empty (new): gets the schema when writable
        Missing,        // absent and not creatable (read-only open)
        UnknownVersion, // written by a newer kernel
        Damaged,        // not a database, or not one of ours
    };

    struct FileInfo {
        QString path;
        bool existed = false;
        bool placeholder = false; // an empty in-memory stand-in is attached
        FileState state = FileState::Fresh;
        QString problem;
        quint32 nextID = 0;
        qint64 format = 0;
        int errorCode = 0; // SQLite's, when reading the file failed
    };

    ~Store();

    // Opens the connection over the files (absolute paths, the first the
    // main one). nullptr and *error when the main file cannot be opened or
    // created; *transient (may be null) tells when that may pass (a file
    // held by a writer, a journal that looks hot: a read-only open cannot
    // roll it back). A read-only store stays in one read transaction until
    // load() ends it.
    enum class Transient { No, Busy, HotJournal };
    static std::unique_ptr<Store> open(const QStringList& paths, bool readOnly, QString* error,
                                       Transient* transient = nullptr);

    const std::vector<FileInfo>& files() const { return m_files; }
    // What the file attached as schema on db is: fresh (no tables), ours
    // (exactly the kernel's schema and version record for net), of an
    // unknown version, or damaged (anything else, with file->problem).
    static void inspectFile(sqlite3* db, const char* schema, int net, FileInfo* file);
    // YES when the file at path is a net file of ours for net, of a version
    // this kernel reads.
    static bool isNetFile(const QString& path, int net);
    // Writes nothing from now on (read-only or damaged brains).
    void setQueryOnly();
    // Gives every fresh file the schema and its version record.
    bool createSchemas(QString* error);
    // Loads every node of every readable file into the brain's nets and
    // counts what fails.
    void load(Brain& brain, bool eager);
    // How the load shares out its reading: files of at least threadedBytes
    // are read on threads, one per partBytes of the file (at most three),
    // which hand their rows over chunkRows at a time. Tests shrink them so
    // that small packages take the roads of large ones.
    struct LoadSplit {
        qint64 threadedBytes = 256 * 1024;
        qint64 partBytes = 48 * 1024 * 1024;
        quint32 chunkRows = 8192;
    };
    static LoadSplit loadSplit();
    static void setLoadSplit(const LoadSplit& split);

    // How a flush shares out its work: a net with at least threadedNodes
    // queued nodes has its rows encoded (lists, checksums) by up to threads
    // helpers while this thread writes them, window nodes at a time (the
    // program's blocks of a window are made first, with no helper running),
    // chunk nodes a task. Tests shrink them so that small flushes take the
    // road of large ones.
    struct FlushSplit {
        size_t threadedNodes = 4096;
        size_t window = 2048;
        size_t chunk = 64;
        int threads = 1;
    };
    static FlushSplit flushSplit();
    static void setFlushSplit(const FlushSplit& split);
    // The longest value (in bytes) stores opened from now on take; 0: the
    // store's own. Tests lower it to reach that limit with small values.
    static void setValueLimitForTesting(int bytes);
    // The longest value (a payload, in bytes) this store can write.
    qint64 valueLimit() const;

    // Ends the read transaction of a read-only open.
    void endRead();
    bool begin(QString* error);
    enum Commit { NotCommitted, Committed, CommittedNotDurable };
    Commit commit(QString* error);
    void rollback();
    // Writes a net's queued nodes, deletions and ID counter. NO on an SQLite
    // error (lastError()).
    bool writeNet(Net& net, bool* wrote);
    bool readPayload(int net, quint32 id, QByteArray* bytes, QString* error);
    // Copies file number net (0-based) to destination.
    bool backupTo(int net, const QString& destination, QString* error);
    QString lastError() const { return m_lastError; }

    // Maintenance (Compaction.cpp). The pages of file net and the free ones
    // among them; NO for a stand-in or when SQLite cannot tell.
    bool pageCounts(int net, qint64* pages, qint64* freePages);
    // Rewrites file net without its free pages (outside a transaction).
    bool vacuum(int net, QString* error);
    // Inside a transaction, before a renumbered net's nodes are written
    // again: drops its node rows and moves its payloads to their new IDs
    // ({old, new} pairs).
    bool prepareRenumbering(int net, const std::vector<std::pair<quint32, quint32>>& moves);
    bool isStandIn(int net) const { return m_files[size_t(net)].placeholder; }
    // The format of file net (0 for a stand-in or a file not read).
    qint64 fileFormat(int net) const
    {
        return net >= 0 && net < int(m_files.size()) ? m_files[size_t(net)].format : 0;
    }

    // The checksum a node row of format 2 stores in its crc column, over
    // columns 0 to 10 of st (id, type, flags, user_flags, hash, heavy, text,
    // block, links, rows, parents, in this order).
    static quint32 rowChecksum(sqlite3_stmt* st);

    // The fixed schema names, "main", "n1" ... "n9".
    static const char* schemaName(int net);

    // --- Verification (Verification.cpp) -----------------------------------
    // One stored node row as the checks read it.
    struct StoredNode {
        qint64 id = 0;
        qint64 type = 0;
        qint64 flags = 0;
        qint64 userFlags = 0;
        quint64 hash = 0;
        qint64 heavy = 0;
        bool hasText = false;
        QByteArray text;
        bool hasBlock = false;
        QByteArray block;
        QByteArray links;
        QByteArray rows;
        // Rows of format 1 carry no checksum; theirs always pass.
        bool checksumOK = true;
    };
    // Every node row of file net in ID order, until visit answers NO. NO
    // (and *error) when the file cannot be read to its end.
    bool readStoredNodes(int net, const std::function<bool(const StoredNode&)>& visit,
                         QString* error);
    // The payload rows of file net in ID order (with their bytes when
    // withBytes), until visit answers NO. NO (and *error) as above.
    bool readStoredPayloads(int net, bool withBytes,
                            const std::function<bool(qint64 id, const QByteArray& bytes)>& visit,
                            QString* error);
    // SQLite's own check of the pages of file net: YES when sound; else
    // *problem says what it found.
    bool quickCheck(int net, QString* problem);
    // Deletes node rows and payload rows (IDs per net) in one transaction.
    bool deleteStoredRows(const std::vector<QList<qint64>>& nodes,
                          const std::vector<QList<qint64>>& payloads, QString* error);
    // Nothing is written through this store (read-only or damaged brains).
    bool isQueryOnly() const { return m_readOnly; }

private:
    struct Statements;
    struct LoadedRow;
    struct LoadChunk;
    struct LoadPart;
    struct LoadQueue;

    // Reads the part's node rows of the file attached as schema on db and
    // hands them over to the queue, on whichever thread owns db.
    static void readNodes(sqlite3* db, const char* schema, LoadPart& part, LoadQueue& queue);
    struct EncodedNode;
    struct EncodedChunk;
    class FlushEncoder;

    // Asks early for the memory of the nodes a flush writes a few steps on.
    static void prefetchForWriting(Node* const* queue, size_t n, size_t k);
    // Encodes the nodes of a chunk of a flush's window: their values, lists
    // and checksums, with their blocks already made. Reads the nodes only.
    static void encodeChunk(EncodedChunk& chunk, Node* const* queue, const char* blocks,
                            const std::pair<quint32, quint32>* blockSpans, size_t windowStart);

    Store() = default;
    bool exec(const QString& sql, QString* error = nullptr);
    void inspect(int net);
    sqlite3_stmt* statement(int net, int which);
    bool fail(const QString& what);
    QString message() const;

    sqlite3* m_db = nullptr;
    std::vector<FileInfo> m_files;
    std::vector<std::unique_ptr<Statements>> m_statements;
    QString m_lastError;
    bool m_readOnly = false;
};

} // namespace kernel
