#include "frameworks/kernel/Store.h"

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Codec.h"
#include "frameworks/kernel/FaultVfs.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/SearchIndex.h"
#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QSysInfo>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kernel {

namespace {

// The format of the files a new package gets: this kernel's, or an earlier
// one's (tests make packages as earlier kernels wrote them).
qint64 g_newFileFormat = Store::kFormatVersion;

const char* const kSchemaNames[kMaximumNets] = {"main", "n1", "n2", "n3", "n4",
                                                "n5",   "n6", "n7", "n8", "n9"};

// The kernel's tables, as SQLite keeps their text in sqlite_schema. A file
// must hold exactly these (its node table as of its format), nothing else.
const char* const kMetaTable =
    "CREATE TABLE meta(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";
const char* const kNodeTable1 =
    "CREATE TABLE node(id INTEGER PRIMARY KEY, type INTEGER NOT NULL, "
    "flags INTEGER NOT NULL, user_flags INTEGER NOT NULL, "
    "hash INTEGER NOT NULL DEFAULT 0, heavy INTEGER NOT NULL DEFAULT 0, "
    "text BLOB, block BLOB, links BLOB, rows BLOB, parents BLOB)";
const char* const kNodeTable2 =
    "CREATE TABLE node(id INTEGER PRIMARY KEY, type INTEGER NOT NULL, "
    "flags INTEGER NOT NULL, user_flags INTEGER NOT NULL, "
    "hash INTEGER NOT NULL DEFAULT 0, heavy INTEGER NOT NULL DEFAULT 0, "
    "text BLOB, block BLOB, links BLOB, rows BLOB, parents BLOB, crc INTEGER NOT NULL)";
const char* const kPayloadTable =
    "CREATE TABLE payload(id INTEGER PRIMARY KEY, bytes BLOB NOT NULL)";

const char* nodeTable(qint64 format)
{
    // Later formats changed how strings and links are stored, not the tables.
    return format == 1                                     ? kNodeTable1
           : format >= 2 && format <= Store::kFormatVersion ? kNodeTable2
                                                            : "";
}

// "CREATE TABLE x(...)" made "CREATE TABLE <schema>.x(...)".
QString inSchema(const char* table, const QString& schema)
{
    const QLatin1String sql(table);
    const QLatin1String prefix("CREATE TABLE ");
    return prefix + schema + QLatin1Char('.') + sql.mid(prefix.size());
}

// heavy column: where a node's payload lives.
enum Heavy { NoHeavy = 0, HeavyText = 1, HeavyData = 2 };

enum Which {
    InsertNode,
    DeleteNode,
    InsertPayload,
    DeletePayload,
    SelectPayload,
    SetMeta,
    NumberOfStatements
};

// The checksum of a node row: CRC-32C over its values as stored, the
// integers as 8 bytes little-endian, each blob column as a byte (0: NULL),
// its length (4 bytes) and its bytes.
class RowChecksum {
public:
    // n integers (at most 8) in a row.
    void addIntegers(const qint64* values, int n)
    {
        char b[8 * 8];
        Q_ASSERT(n <= 8);
        for (int i = 0; i < n; ++i)
            qToLittleEndian(values[i], b + 8 * i);
        m_crc = codec::crc32c(m_crc, b, size_t(n) * 8);
    }
    void addColumn(bool present, const void* bytes, qsizetype size)
    {
        char b[5];
        b[0] = present ? 1 : 0;
        qToLittleEndian(quint32(present ? size : 0), b + 1);
        m_crc = codec::crc32c(m_crc, b, 5);
        if (present && size > 0) m_crc = codec::crc32c(m_crc, bytes, size_t(size));
    }
    // Columns 0 to 10 of a node row as a statement reads them.
    void addRow(const struct StoredRow& row);
    quint32 value() const { return m_crc; }

private:
    quint32 m_crc = 0;
};

// A node row's columns 0 to 10 as the statement holds them (valid until its
// next step), each read once.
struct StoredRow {
    qint64 integers[6];
    const void* blobs[5];
    int sizes[5];
    bool present[5];

    explicit StoredRow(sqlite3_stmt* st)
    {
        for (int c = 0; c < 6; ++c)
            integers[c] = sqlite3_column_int64(st, c);
        for (int c = 0; c < 5; ++c) {
            // Only an empty column needs its type: NULL or an empty value.
            sizes[c] = sqlite3_column_bytes(st, 6 + c);
            blobs[c] = sizes[c] > 0 ? sqlite3_column_blob(st, 6 + c) : nullptr;
            present[c] = sizes[c] > 0 || sqlite3_column_type(st, 6 + c) != SQLITE_NULL;
        }
    }
};

void RowChecksum::addRow(const StoredRow& row)
{
    addIntegers(row.integers, 6);
    for (int c = 0; c < 5; ++c)
        addColumn(row.present[c], row.blobs[c], row.sizes[c]);
}

QString sqlFor(int which, const QString& s, qint64 format)
{
    switch (which) {
    case InsertNode:
        if (format >= 2)
            return QStringLiteral("INSERT OR REPLACE INTO %1.node(id, type, flags, user_flags, "
                                  "hash, heavy, text, block, links, rows, parents, crc) "
                                  "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(s);
        return QStringLiteral("INSERT OR REPLACE INTO %1.node(id, type, flags, user_flags, hash, "
                              "heavy, text, block, links, rows, parents) "
                              "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(s);
    case DeleteNode:
        return QStringLiteral("DELETE FROM %1.node WHERE id = ?").arg(s);
    case InsertPayload:
        return QStringLiteral("INSERT OR REPLACE INTO %1.payload(id, bytes) VALUES(?, ?)").arg(s);
    case DeletePayload:
        return QStringLiteral("DELETE FROM %1.payload WHERE id = ?").arg(s);
    case SelectPayload:
        return QStringLiteral("SELECT bytes FROM %1.payload WHERE id = ?").arg(s);
    case SetMeta:
        return QStringLiteral("INSERT OR REPLACE INTO %1.meta(key, value) VALUES(?, ?)").arg(s);
    }
    return QString();
}

QByteArray columnBytes(sqlite3_stmt* stmt, int column)
{
    const void* p = sqlite3_column_blob(stmt, column);
    const int n = sqlite3_column_bytes(stmt, column);
    return p && n > 0 ? QByteArray(static_cast<const char*>(p), n) : QByteArray();
}

// A statement that finalizes itself.
class Query {
public:
    Query(sqlite3* db, const QString& sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        m_rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    }
    ~Query() { sqlite3_finalize(m_stmt); }
    bool ok() const { return m_rc == SQLITE_OK && m_stmt; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// Errors that mean a file is not (or no longer) a sound database, as opposed
// to one that cannot be reached at all.
bool isDamage(int code)
{
    const int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Errors of a read-only open that may pass: another connection holds a file
// for a moment, or a journal looks hot (a read-only connection cannot roll
// it back, and its writer may still be finishing).
Store::Transient transientKind(int code)
{
    const int primary = code & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return Store::Transient::Busy;
    return primary == SQLITE_READONLY ? Store::Transient::HotJournal : Store::Transient::No;
}

// The longest value a connection takes (SQLite's own limit unless a test
// set a smaller one).
std::atomic<int> g_valueLimit{0};

void configure(sqlite3* db)
{
    sqlite3_extended_result_codes(db, 1);
    if (const int limit = g_valueLimit.load()) sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limit);
    // Another opener (after an override) may hold a file for a moment.
    sqlite3_busy_timeout(db, 1000);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_exec(db, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
}

// Every node is in memory after the load; the page cache only serves paging
// in and writing, so each file keeps a small one.
void limitCache(sqlite3* db, const char* schema)
{
    const QByteArray sql = QByteArray("PRAGMA ") + schema + ".cache_size = -512";
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
}

} // namespace

struct Store::Statements {
    sqlite3_stmt* stmt[NumberOfStatements] = {};
    ~Statements()
    {
        for (sqlite3_stmt* s : stmt)
            sqlite3_finalize(s);
    }
};

quint32 Store::rowChecksum(sqlite3_stmt* st)
{
    RowChecksum sum;
    sum.addRow(StoredRow(st));
    return sum.value();
}

const char* Store::schemaName(int net)
{
    return net >= 0 && net < kMaximumNets ? kSchemaNames[net] : "main";
}

Store::~Store()
{
    m_statements.clear();
    if (m_db) sqlite3_close_v2(m_db);
}

QString Store::message() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no connection");
}

bool Store::fail(const QString& what)
{
    m_lastError = QStringLiteral("%1: %2").arg(what, message());
    return false;
}

bool Store::exec(const QString& sql, QString* error)
{
    char* text = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &text);
    if (rc != SQLITE_OK) {
        const QString reason = text ? QString::fromUtf8(text) : message();
        m_lastError = reason;
        if (error) *error = reason;
    }
    sqlite3_free(text);
    return rc == SQLITE_OK;
}

std::unique_ptr<Store> Store::open(const QStringList& paths, bool readOnly, QString* error,
                                   Transient* transient)
{
    Transient ignored = Transient::No;
    Transient& busy = transient ? *transient : ignored;
    busy = Transient::No;
    std::unique_ptr<Store> store(new Store);
    store->m_readOnly = readOnly;
    store->m_files.resize(size_t(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        store->m_files[size_t(i)].path = paths[i];
        store->m_files[size_t(i)].existed = QFileInfo::exists(paths[i]);
    }
    store->m_statements.resize(size_t(paths.size()));

    FileInfo& main = store->m_files[0];
    if (readOnly && !main.existed) {
        *error = QStringLiteral("%1 does not exist").arg(main.path);
        return nullptr;
    }
    // A brain lives on one thread: SQLite's own mutexes would only cost.
    const int flags = SQLITE_OPEN_NOMUTEX | (readOnly ? SQLITE_OPEN_READONLY
                                                      : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(QFile::encodeName(main.path).constData(), &store->m_db, flags,
                             storeVfsName());
    if (rc != SQLITE_OK) {
        *error = QStringLiteral("%1: %2").arg(main.path, store->message());
        return nullptr;
    }
    configure(store->m_db);
    if (!store->exec(QStringLiteral("SELECT count(*) FROM main.sqlite_schema"))) {
        if (!isDamage(sqlite3_errcode(store->m_db))) {
            *error = QStringLiteral("%1: %2").arg(main.path, store->m_lastError);
            busy = transientKind(sqlite3_extended_errcode(store->m_db));
            return nullptr;
        }
        // Not a database (or a damaged one): read what the others hold over
        // an empty stand-in, and never write.
        main.state = FileState::Damaged;
        main.problem = store->m_lastError;
        main.placeholder = true;
        sqlite3_close_v2(store->m_db);
        store->m_db = nullptr;
        rc = sqlite3_open_v2(":memory:", &store->m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
        if (rc != SQLITE_OK) {
            *error = store->message();
            return nullptr;
        }
        configure(store->m_db);
    }

    for (int i = 1; i < paths.size(); ++i) {
        FileInfo& file = store->m_files[size_t(i)];
        const QString s = QString::fromLatin1(kSchemaNames[i]);
        bool attached = false;
        // Over a damaged main file nothing is created either.
        const bool mayCreate = !readOnly && !main.placeholder;
        if (file.existed || mayCreate) {
            Query attach(store->m_db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(s));
            if (attach.ok()) {
                const QByteArray path = QFile::encodeName(file.path);
                sqlite3_bind_text(attach.get(), 1, path.constData(), int(path.size()),
                                  SQLITE_TRANSIENT);
                attached = sqlite3_step(attach.get()) == SQLITE_DONE;
            }
            if (!attached) {
                if (!isDamage(sqlite3_errcode(store->m_db))) {
                    *error = QStringLiteral("%1: %2").arg(file.path, store->message());
                    busy = transientKind(sqlite3_extended_errcode(store->m_db));
                    return nullptr;
                }
                file.state = FileState::Damaged;
                file.problem = store->message();
            } else if (!store->exec(
                           QStringLiteral("SELECT count(*) FROM %1.sqlite_schema").arg(s))) {
                if (!isDamage(sqlite3_errcode(store->m_db))) {
                    *error = QStringLiteral("%1: %2").arg(file.path, store->m_lastError);
                    busy = transientKind(sqlite3_extended_errcode(store->m_db));
                    return nullptr;
                }
                file.state = FileState::Damaged;
                file.problem = store->m_lastError;
                store->exec(QStringLiteral("DETACH DATABASE %1").arg(s));
                attached = false;
            }
        } else {
            file.state = FileState::Missing;
        }
        if (!attached) {
            file.placeholder = true;
            if (!store->exec(QStringLiteral("ATTACH DATABASE ':memory:' AS %1").arg(s), error))
                return nullptr;
        }
    }

    for (int i = 0; i < paths.size(); ++i)
        if (!store->m_files[size_t(i)].placeholder) limitCache(store->m_db, kSchemaNames[i]);
    // A read-only store reads every file in one transaction, from the
    // version records to the last node: a writer's commit in between cannot
    // mix two states of the package. (Its first read of each file takes the
    // file's shared lock, held until the load ends.)
    if (readOnly && !store->exec(QStringLiteral("BEGIN"), error)) return nullptr;
    for (int i = 0; i < paths.size(); ++i) {
        FileInfo& file = store->m_files[size_t(i)];
        if (file.placeholder) continue;
        store->inspect(i);
        if (file.state == FileState::Damaged && transientKind(file.errorCode) != Transient::No) {
            *error = QStringLiteral("%1: %2").arg(file.path, file.problem);
            busy = transientKind(file.errorCode);
            return nullptr;
        }
    }
    return store;
}

void Store::endRead()
{
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
}

bool Store::isNetFile(const QString& path, int net)
{
    sqlite3* db = nullptr;
    FileInfo file;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        configure(db);
        inspectFile(db, "main", net, &file);
    }
    sqlite3_close_v2(db);
    return file.state == FileState::Ours;
}

void Store::inspect(int net)
{
    FileInfo& file = m_files[size_t(net)];
    inspectFile(m_db, kSchemaNames[net], net, &file);
    if (file.state == FileState::Ours && !m_readOnly) {
        // A rollback journal per file is what makes one commit atomic over
        // all of them (SQLite's super-journal); WAL would not be.
        const QString s = QString::fromLatin1(kSchemaNames[net]);
        exec(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(s));
        exec(QStringLiteral("PRAGMA %1.synchronous = FULL").arg(s));
    }
}

void Store::inspectFile(sqlite3* db, const char* schema, int net, FileInfo* file)
{
    const QString s = QString::fromLatin1(schema);
    auto damaged = [file, db](const QString& problem) {
        file->state = FileState::Damaged;
        file->problem = problem;
        file->errorCode = sqlite3_extended_errcode(db);
    };
    auto error = [db]() { return QString::fromUtf8(sqlite3_errmsg(db)); };
    // Every object of the file. Only the kernel's tables may be there: a
    // trigger, view or index of someone else's would run (or answer) in
    // the middle of the kernel's own reads and writes.
    QHash<QString, QString> tables;
    {
        Query q(db, QStringLiteral("SELECT type, name, sql FROM %1.sqlite_schema").arg(s));
        if (!q.ok()) return damaged(error());
        int rc;
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
            auto text = [&](int column) {
                return QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(q.get(), column)));
            };
            const QString type = text(0), name = text(1);
            if (type != QLatin1String("table") ||
                !(name == QLatin1String("meta") || name == QLatin1String("node") ||
                  name == QLatin1String("payload")))
                return damaged(
                    QStringLiteral("it holds %1 '%2', which is not the kernel's").arg(type, name));
            tables.insert(name, text(2));
        }
        if (rc != SQLITE_DONE) return damaged(error());
    }
    if (tables.isEmpty()) {
        file->state = FileState::Fresh;
        return;
    }
    if (tables.value(QStringLiteral("meta")) != QLatin1String(kMetaTable))
        return damaged(QStringLiteral("not a net file of this program"));
    qint64 format = -1;
    qint64 index = -1;
    qint64 nextID = 0;
    {
        Query q(db, QStringLiteral("SELECT key, value FROM %1.meta").arg(s));
        if (!q.ok()) return damaged(error());
        int rc;
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
            const QByteArray key(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
            const bool integer = sqlite3_column_type(q.get(), 1) == SQLITE_INTEGER;
            const qint64 value = sqlite3_column_int64(q.get(), 1);
            if (key == "format" && integer)
                format = value;
            else if (key == "net" && integer)
                index = value;
            else if (key == "nextID" && integer)
                nextID = value;
        }
        if (rc != SQLITE_DONE) return damaged(error());
    }
    if (format > kFormatVersion) {
        // A newer kernel's schema is not ours to judge; nothing of it is
        // read or written.
        file->state = FileState::UnknownVersion;
        file->problem = QStringLiteral("format %1").arg(format);
        return;
    }
    if (format < 1) return damaged(QStringLiteral("no valid version record"));
    if (index != net)
        return damaged(
            QStringLiteral("the file of net %1 stands in place of net %2").arg(index).arg(net));
    if (tables.value(QStringLiteral("node")) != QLatin1String(nodeTable(format)) ||
        tables.value(QStringLiteral("payload")) != QLatin1String(kPayloadTable))
        return damaged(QStringLiteral("its tables are not the kernel's"));
    file->state = FileState::Ours;
    file->format = format;
    file->nextID =
        nextID >= qint64(kFirstID) && nextID <= qint64(kLastID) + 1 ? quint32(nextID) : 0;
}

void Store::setQueryOnly()
{
    m_readOnly = true;
    exec(QStringLiteral("PRAGMA query_only = ON"));
}

bool Store::createSchemas(QString* error)
{
    bool any = false;
    for (const FileInfo& file : m_files)
        any = any || (file.state == FileState::Fresh && !file.placeholder);
    if (!any) return true;
    for (int i = 0; i < int(m_files.size()); ++i) {
        const FileInfo& file = m_files[size_t(i)];
        if (file.state != FileState::Fresh || file.placeholder) continue;
        const QString s = QString::fromLatin1(kSchemaNames[i]);
        exec(QStringLiteral("PRAGMA %1.page_size = %2").arg(s).arg(Store::kNewFilePageSize));
        exec(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(s));
        exec(QStringLiteral("PRAGMA %1.synchronous = FULL").arg(s));
    }
    if (!exec(QStringLiteral("BEGIN"), error)) return false;
    for (int i = 0; i < int(m_files.size()); ++i) {
        FileInfo& file = m_files[size_t(i)];
        if (file.state != FileState::Fresh || file.placeholder) continue;
        const QString s = QString::fromLatin1(kSchemaNames[i]);
        const QString statements[] = {inSchema(kMetaTable, s),
                                      inSchema(nodeTable(g_newFileFormat), s),
                                      inSchema(kPayloadTable, s)};
        for (const QString& sql : statements) {
            if (!exec(sql, error)) {
                rollback();
                return false;
            }
        }
        Query meta(m_db, sqlFor(SetMeta, s, g_newFileFormat));
        const std::pair<const char*, qint64> values[] = {
            {"format", g_newFileFormat}, {"net", i}, {"nextID", qint64(kFirstID)}};
        for (const auto& [key, value] : values) {
            sqlite3_reset(meta.get());
            sqlite3_bind_text(meta.get(), 1, key, -1, SQLITE_STATIC);
            sqlite3_bind_int64(meta.get(), 2, value);
            if (!meta.ok() || sqlite3_step(meta.get()) != SQLITE_DONE) {
                *error = message();
                rollback();
                return false;
            }
        }
    }
    if (!exec(QStringLiteral("COMMIT"), error)) {
        rollback();
        return false;
    }
    for (FileInfo& file : m_files)
        if (file.state == FileState::Fresh && !file.placeholder) {
            file.state = FileState::Ours;
            file.format = g_newFileFormat;
            file.nextID = kFirstID;
        }
    return true;
}

sqlite3_stmt* Store::statement(int net, int which)
{
    auto& slot = m_statements[size_t(net)];
    if (!slot) slot = std::make_unique<Statements>();
    sqlite3_stmt*& stmt = slot->stmt[which];
    if (!stmt) {
        const QByteArray sql =
            sqlFor(which, QString::fromLatin1(kSchemaNames[net]), m_files[size_t(net)].format)
                .toUtf8();
        if (sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                               &stmt, nullptr) != SQLITE_OK) {
            stmt = nullptr;
            return nullptr;
        }
    } else {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    return stmt;
}

bool Store::begin(QString* error)
{
    return exec(QStringLiteral("BEGIN"), error);
}

Store::Commit Store::commit(QString* error)
{
    if (exec(QStringLiteral("COMMIT"), error)) return Committed;
    // Only the folder's sync after the commit point failed (the super-
    // journal is gone): the files hold the new state, it may not be on the
    // disk's surface yet.
    const bool afterCommitPoint = sqlite3_extended_errcode(m_db) == SQLITE_IOERR_DIR_FSYNC;
    rollback();
    return afterCommitPoint ? CommittedNotDurable : NotCommitted;
}

void Store::rollback()
{
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- loading
//
// Every net file is read at once: reader threads, each on a read-only
// connection of its own and a range of IDs of one file (a large file has
// several), step through the node rows, check their checksums, make the
// payloads and the atom index keys, and hand the rest of each row (plain
// values and the stored lists) to the main thread in chunks. The main thread
// makes the nodes (the program's classes and their deserializeBytes) as the
// chunks come, each net's in ID order; once every node exists, the links
// are made, a net at a time or a slice of containers at a time on threads.
// The store's own connection holds a read transaction on every file from
// before the readers start until the load ends: a writer cannot commit in
// between, so every reader sees the one state that connection sees.

namespace {

// At most so many readers share a file.
inline constexpr int kMaximumParts = 3;
Store::LoadSplit g_loadSplit;

// Linking: at most so many threads, each task of containers so many nodes.
inline constexpr size_t kLinkingThreads = 8;
inline constexpr size_t kLinkingSlice = 8192;
// A net of more nodes than this has the parents of its nodes made in parts.
inline constexpr quint32 kParentsPart = 8192;

// A node's stored lists, kept until every node exists.
struct Pending {
    Node* node;
    const char* lists; // links, then rows, then parents
    quint32 links;
    quint32 rows;
    quint32 parents;
    quint16 linkNets; // a bit for each net the links reach
    QByteArrayView linkBytes() const { return QByteArrayView(lists, links); }
    QByteArrayView rowBytes() const { return QByteArrayView(lists + links, rows); }
    QByteArrayView parentBytes() const { return QByteArrayView(lists + links + rows, parents); }
};

} // namespace

// One node row as a reader decoded it.
struct Store::LoadedRow {
    Node::Payload* payload; // of atoms and tables, made by the reader
    quint64 hash;
    quint32 id;
    quint32 offset;  // of its block and lists in the chunk's bytes
    qint32 sizes[4]; // block, links, rows, parents
    quint16 flags;
    quint16 userFlags;
    quint8 type;
    bool hasBlock; // a block column, even an empty one
    bool badText;  // an odd number of text bytes: no string
    quint16 linkNets; // a bit for each net its links reach (all: damaged)
};

struct Store::LoadChunk {
    std::vector<LoadedRow> rows;
    std::vector<char> bytes;
    ~LoadChunk()
    {
        for (const LoadedRow& row : rows)
            Node::Payload::destroy(row.payload); // rows never made into nodes
    }
};

// A reader's share: the rows of one net file with IDs in [from, to).
struct Store::LoadPart {
    int net = 0;
    int index = 0; // among the parts of its net
    qint64 from = std::numeric_limits<qint64>::min();
    qint64 to = std::numeric_limits<qint64>::max();
    bool checked = false; // rows carry checksums
    qint64 format = 0;    // of the file
    bool threaded = false;
    size_t chunkRows = 0;
    // Under the queue's mutex.
    bool done = false;
    bool readHere = false; // the reader's own connection did not open
    size_t handed = 0;
    // The reader's findings, read once it is done.
    QString cannotRead; // the query could not start
    QString damage;     // it stopped before the last row
    quint32 mismatches = 0;
    quint32 failedNeurons = 0;
    quint32 failedAtomics = 0;
    std::vector<std::pair<quint32, quint32>> atoms; // ID and tag of indexed atoms
    // The main thread's: chunks made into nodes, chunks that wait for the
    // parts before this one.
    size_t made = 0;
    std::deque<std::unique_ptr<LoadChunk>> waiting;
};

struct Store::LoadQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<LoadPart*, std::unique_ptr<LoadChunk>>> chunks;

    void handOver(LoadPart& part, std::unique_ptr<LoadChunk> chunk)
    {
        std::lock_guard lock(mutex);
        chunks.emplace_back(&part, std::move(chunk));
        ++part.handed;
        ready.notify_one();
    }
    void finish(LoadPart& part, bool readHere = false)
    {
        std::lock_guard lock(mutex);
        part.done = true;
        part.readHere = readHere;
        ready.notify_one();
    }
};

Store::LoadSplit Store::loadSplit()
{
    return g_loadSplit;
}

void Store::setLoadSplit(const LoadSplit& split)
{
    g_loadSplit = split;
}

void Store::readNodes(sqlite3* db, const char* schema, LoadPart& part, LoadQueue& queue)
{
    Query q(db, QStringLiteral("SELECT id, type, flags, user_flags, hash, heavy, text, block, "
                               "links, rows, parents, %2 FROM %1.node WHERE id >= ? AND id < ? "
                               "ORDER BY id")
                    .arg(QString::fromLatin1(schema),
                         part.checked ? QStringLiteral("crc") : QStringLiteral("NULL")));
    if (!q.ok()) {
        part.cannotRead = QString::fromUtf8(sqlite3_errmsg(db));
        queue.finish(part);
        return;
    }
    sqlite3_bind_int64(q.get(), 1, part.from);
    sqlite3_bind_int64(q.get(), 2, part.to);
    auto chunk = std::make_unique<LoadChunk>();
    chunk->rows.reserve(part.chunkRows);
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        sqlite3_stmt* st = q.get();
        const StoredRow row(st);
        if (part.checked) {
            RowChecksum sum;
            sum.addRow(row);
            if (sqlite3_column_type(st, 11) != SQLITE_INTEGER ||
                sqlite3_column_int64(st, 11) != qint64(sum.value())) {
                // Some byte of the row changed: none of it can be trusted.
                ++part.mismatches;
                continue;
            }
        }
        const qint64 id = row.integers[0];
        const qint64 type = row.integers[1];
        const bool validType =
            type == AtomType || type == RowType || type == TableType || type == ContextType;
        const bool container = type == RowType || type == TableType || type == ContextType;
        if (!validType || id <= 2 || id > qint64(kLastID)) {
            ++(container ? part.failedNeurons : part.failedAtomics);
            continue;
        }
        LoadedRow out{};
        out.id = quint32(id);
        out.type = quint8(type);
        out.flags = quint16(row.integers[2]);
        out.userFlags = quint16(row.integers[3]);
        out.hash = quint64(row.integers[4]);
        const qint64 heavy = row.integers[5];
        if (type == AtomType || type == TableType) {
            if (heavy == HeavyText || heavy == HeavyData) {
                out.payload = Node::Payload::makeHeld(heavy == HeavyText, true, out.hash);
            } else if (row.present[0]) {
                // Read in place: the column's bytes stay valid until the next step.
                out.payload = Node::Payload::makeStoredText(static_cast<const char*>(row.blobs[0]),
                                                            row.sizes[0], out.hash);
                if (!out.payload) {
                    out.payload = Node::Payload::makeText(QString(), out.hash, false);
                    out.badText = true;
                }
            }
            if (type == AtomType && out.payload && out.payload->hash())
                part.atoms.emplace_back(out.id, quint32(Net::indexKeyOf(*out.payload)));
        }
        out.hasBlock = type == RowType && row.present[1];
        out.offset = quint32(chunk->bytes.size());
        // The nets the links reach, so that the load's pass for each net
        // reads only the lists that reach it.
        out.linkNets = 0;
        if (row.blobs[2] && row.sizes[2] > 0) {
            codec::LinkReader reader(
                QByteArrayView(static_cast<const char*>(row.blobs[2]), row.sizes[2]), part.format,
                part.net);
            int net;
            quint32 linkID;
            quint16 count;
            while (reader.next(&net, &linkID, &count))
                out.linkNets |= net < 16 ? quint16(1u << net) : quint16(0xFFFF);
            if (reader.damaged()) out.linkNets = 0xFFFF;
        }
        for (int k = 0; k < 4; ++k) {
            const int c = k + 1; // block, links, rows, parents
            out.sizes[k] = (k > 0 || out.hasBlock) && row.blobs[c] ? row.sizes[c] : 0;
            if (out.sizes[k] > 0) {
                const char* from = static_cast<const char*>(row.blobs[c]);
                chunk->bytes.insert(chunk->bytes.end(), from, from + out.sizes[k]);
            }
        }
        chunk->rows.push_back(out);
        if (chunk->rows.size() >= part.chunkRows) {
            queue.handOver(part, std::move(chunk));
            chunk = std::make_unique<LoadChunk>();
            chunk->rows.reserve(part.chunkRows);
        }
    }
    if (rc != SQLITE_DONE) part.damage = QString::fromUtf8(sqlite3_errmsg(db));
    if (!chunk->rows.empty()) queue.handOver(part, std::move(chunk));
    queue.finish(part);
}

void Store::load(Brain& brain, bool eager)
{
    const int nets = brain.numberOfNets();
    // One read of every file on this connection first, held to the end.
    if (sqlite3_get_autocommit(m_db)) exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < nets; ++i)
        if (m_files[size_t(i)].state == FileState::Ours)
            exec(QStringLiteral("SELECT count(*) FROM %1.meta")
                     .arg(QString::fromLatin1(kSchemaNames[i])));

    // The parts, a net's in ID order.
    std::vector<std::unique_ptr<LoadPart>> parts;
    std::vector<std::vector<LoadPart*>> partsOfNet(static_cast<size_t>(nets));
    for (int i = 0; i < nets; ++i) {
        const FileInfo& file = m_files[size_t(i)];
        if (file.state != FileState::Ours) continue;
        const LoadSplit& split = g_loadSplit;
        const qint64 bytes = QFileInfo(file.path).size();
        const bool threaded = bytes >= split.threadedBytes;
        int count = threaded ? int(qBound<qint64>(1, 1 + bytes / qMax<qint64>(split.partBytes, 1),
                                                  qint64(kMaximumParts)))
                             : 1;
        qint64 low = 0, high = 0;
        if (count > 1) {
            // Two look-ups at the ends of the table (min and max together
            // would scan it).
            Query range(m_db, QStringLiteral("SELECT (SELECT min(id) FROM %1.node), "
                                             "(SELECT max(id) FROM %1.node)")
                                  .arg(QString::fromLatin1(kSchemaNames[i])));
            if (range.ok() && sqlite3_step(range.get()) == SQLITE_ROW) {
                low = sqlite3_column_int64(range.get(), 0);
                high = sqlite3_column_int64(range.get(), 1);
            }
            if (high - low < qint64(count)) count = 1;
        }
        for (int k = 0; k < count; ++k) {
            auto part = std::make_unique<LoadPart>();
            part->net = i;
            part->index = k;
            part->checked = file.format >= 2;
            part->format = file.format;
            part->threaded = threaded;
            part->chunkRows = qMax<quint32>(split.chunkRows, 1);
            const qint64 step = (high - low) / count + 1;
            if (k > 0) part->from = low + step * k;
            if (k + 1 < count) part->to = low + step * (k + 1);
            partsOfNet[size_t(i)].push_back(part.get());
            parts.push_back(std::move(part));
        }
    }

    LoadQueue queue;
    std::vector<std::thread> readers;
    const char* vfs = storeVfsName();
    bool large = false;
    for (auto& owned : parts) {
        LoadPart& part = *owned;
        if (!part.threaded) continue;
        const QByteArray path = QFile::encodeName(m_files[size_t(part.net)].path);
        try {
            readers.emplace_back([&part, &queue, path, vfs] {
                sqlite3* db = nullptr;
                if (sqlite3_open_v2(path.constData(), &db,
                                    SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, vfs) == SQLITE_OK) {
                    configure(db);
                    readNodes(db, "main", part, queue);
                } else {
                    queue.finish(part, true); // read on the store's connection instead
                }
                sqlite3_close_v2(db);
            });
            large = true;
        } catch (const std::system_error&) {
            part.threaded = false; // no thread to be had
        }
    }
    for (auto& part : parts)
        if (!part->threaded) readNodes(m_db, kSchemaNames[part->net], *part, queue);

    // Nodes as the chunks come, a net's in the order of its parts; the
    // lists wait for every node.
    std::vector<std::unique_ptr<LoadChunk>> kept;
    std::vector<std::vector<Pending>> pending(static_cast<size_t>(nets));
    std::vector<quint32> maxID(static_cast<size_t>(nets), 0);
    std::vector<std::vector<std::pair<quint32, quint32>>> dropped(static_cast<size_t>(nets));
    QByteArray buffer;
    auto make = [&](int i, std::unique_ptr<LoadChunk> owned) {
        LoadChunk& chunk = *owned;
        Net& net = *brain.m_nets[size_t(i)];
        for (LoadedRow& row : chunk.rows) {
            const bool container = row.type != AtomType;
            Node* node = net.makeNode(NodeType(row.type), row.id, container);
            if (!node) {
                ++(container ? brain.m_failedNeurons : brain.m_failedAtomics);
                if (row.type == AtomType && row.payload && row.payload->hash())
                    dropped[size_t(i)].emplace_back(row.id, quint32(Net::indexKeyOf(*row.payload)));
                Node::Payload::destroy(row.payload);
                row.payload = nullptr;
                continue;
            }
            node->m_flags = row.flags & ~kRuntimeFlags;
            node->m_userFlags = row.userFlags;
            if (row.payload) {
                node->m_payload.reset(row.payload);
                if (row.payload->heavy()) node->m_flags |= kSwappedOutFlag;
                row.payload = nullptr;
            }
            bool ok = !row.badText;
            const char* lists = chunk.bytes.data() + row.offset;
            if (row.hasBlock) {
                const auto* bytes = reinterpret_cast<const uchar*>(lists);
                const quint32 count = quint32(row.sizes[0]);
                const quint32 extra = qMin<quint32>(
                    node->extraBytesForDeserializationOfBytes(bytes, count, &net, quint64(row.id)),
                    1u << 20);
                // One buffer for every block: the row reads its block once.
                buffer.resize(qsizetype(count) + extra);
                if (count) std::memcpy(buffer.data(), bytes, count);
                std::memset(buffer.data() + count, 0, extra);
                const quint32 used =
                    node->deserializeBytes(reinterpret_cast<const uchar*>(buffer.constData()),
                                           count, &net, quint64(row.id));
                ok = count == 0 || used != 0;
            }
            if (!ok) ++(container ? brain.m_failedNeurons : brain.m_failedAtomics);
            net.adopt(node, false);
            maxID[size_t(i)] = qMax(maxID[size_t(i)], row.id);
            if (row.sizes[1] || row.sizes[2] || row.sizes[3])
                pending[size_t(i)].push_back(Pending{node, lists + row.sizes[0],
                                                     quint32(row.sizes[1]), quint32(row.sizes[2]),
                                                     quint32(row.sizes[3]), row.linkNets});
        }
        std::vector<LoadedRow>().swap(chunk.rows);
        kept.push_back(std::move(owned));
    };
    // The part of each net whose chunks are made as they come.
    std::vector<size_t> current(static_cast<size_t>(nets), 0);
    auto take = [&](LoadPart& part, std::unique_ptr<LoadChunk> chunk) {
        std::vector<LoadPart*>& ofNet = partsOfNet[size_t(part.net)];
        size_t& at = current[size_t(part.net)];
        if (ofNet[at] != &part) {
            part.waiting.push_back(std::move(chunk));
            return;
        }
        make(part.net, std::move(chunk));
        ++part.made;
        // A part that is through hands over to the next one.
        for (;;) {
            {
                std::lock_guard lock(queue.mutex);
                const LoadPart& through = *ofNet[at];
                if (!through.done || through.readHere || through.made != through.handed ||
                    at + 1 == ofNet.size())
                    return;
            }
            LoadPart& next = *ofNet[++at];
            while (!next.waiting.empty()) {
                std::unique_ptr<LoadChunk> waiting = std::move(next.waiting.front());
                next.waiting.pop_front();
                make(next.net, std::move(waiting));
                ++next.made;
            }
        }
    };
    auto drain = [&] {
        for (;;) {
            std::unique_lock lock(queue.mutex);
            queue.ready.wait(lock, [&] {
                return !queue.chunks.empty() || std::all_of(parts.begin(), parts.end(),
                                                            [](const auto& p) { return p->done; });
            });
            if (queue.chunks.empty()) return;
            auto [part, chunk] = std::move(queue.chunks.front());
            queue.chunks.pop_front();
            lock.unlock();
            take(*part, std::move(chunk));
        }
    };
    drain();
    for (std::thread& reader : readers)
        reader.join();
    // Parts whose reader could not open its connection are read here.
    for (auto& part : parts) {
        if (!part->readHere) continue;
        part->done = false;
        part->readHere = false;
        readNodes(m_db, kSchemaNames[part->net], *part, queue);
    }
    drain();
    // What still waits (every part is through now), in order.
    for (int i = 0; i < nets; ++i)
        for (LoadPart* part : partsOfNet[size_t(i)])
            while (!part->waiting.empty()) {
                std::unique_ptr<LoadChunk> waiting = std::move(part->waiting.front());
                part->waiting.pop_front();
                make(i, std::move(waiting));
            }

    for (int i = 0; i < nets; ++i) {
        if (partsOfNet[size_t(i)].empty()) continue;
        const FileInfo& file = m_files[size_t(i)];
        Net& net = *brain.m_nets[size_t(i)];
        bool unread = false;
        QString damage;
        quint32 mismatches = 0;
        for (const LoadPart* part : partsOfNet[size_t(i)]) {
            unread = unread || !part->cannotRead.isEmpty();
            if (damage.isEmpty()) damage = part->damage;
            mismatches += part->mismatches;
            brain.m_failedNeurons += part->failedNeurons;
            brain.m_failedAtomics += part->failedAtomics;
        }
        if (unread) {
            platform::log(QStringLiteral("Kernel: cannot read %1: %2")
                              .arg(file.path, partsOfNet[size_t(i)].front()->cannotRead));
            ++brain.m_failedInit;
            brain.m_initDidFail = true;
        }
        if (!damage.isEmpty()) {
            platform::log(QStringLiteral("Kernel: %1 is damaged: %2").arg(file.path, damage));
            ++brain.m_failedInit;
            brain.m_initDidFail = true;
        }
        if (mismatches) {
            platform::log(QStringLiteral("Kernel: %1 is damaged: %2 nodes fail their checksum.")
                              .arg(file.path)
                              .arg(mismatches));
            brain.m_failedInit += mismatches;
            brain.m_initDidFail = true;
        }
        net.m_nextID = qMax<quint32>(qMax<quint32>(file.nextID, maxID[size_t(i)] + 1), kFirstID);
        net.m_storedNextID = file.nextID;
    }

    // Links and rows, now that every node exists: first every node's parents
    // (a pass per net of the linked nodes, in the stored order, so a parent
    // entry for a container is always the last one of its child; the first
    // container that links a table owns it), then every container's own
    // lists (in slices of containers). Tasks of one step touch different
    // nodes, so in a large package they run on threads. The atom index of
    // each net is made beside the parents.
    struct Counts {
        quint32 childs = 0;
        quint32 connections = 0;
    };
    auto run = [&](const std::vector<std::function<void()>>& tasks) {
        const size_t helpers =
            !large || tasks.size() < 2 ? 0 : std::min(tasks.size(), kLinkingThreads) - 1;
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t k; (k = next.fetch_add(1)) < tasks.size();)
                tasks[k]();
        };
        std::vector<std::thread> threads;
        for (size_t k = 0; k < helpers; ++k) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                break; // the rest on this thread
            }
        }
        work();
        for (std::thread& thread : threads)
            thread.join();
    };
    auto child = [&](int netIndex, quint32 id) -> Node* {
        return netIndex < nets ? brain.m_nets[size_t(netIndex)]->m_byID.value(id) : nullptr;
    };
    std::deque<Counts> counts;
    // The parents of the nodes of net t, or of the part of parts (a power of
    // two) of them by ID: a large net's (a text net's words) are made by
    // several tasks, each reading every list but linking only its own nodes.
    auto parentsOfNet = [&](int t, quint32 part, quint32 parts, Counts& counted) {
        // The lists that grew past their single entry, made exact at the end
        // (they grew by doubling).
        std::vector<Node*> grown;
        for (const std::vector<Pending>& ofNet : pending) {
            for (const Pending& entry : ofNet) {
                Node* node = entry.node;
                const QByteArrayView links = entry.linkBytes();
                if (!links.isEmpty() && node->asTree() && (entry.linkNets >> t & 1)) {
                    const int own = node->m_net->index();
                    codec::LinkReader reader(links, m_files[size_t(own)].format, own);
                    int netIndex;
                    quint32 id;
                    quint16 count;
                    while (reader.next(&netIndex, &id, &count)) {
                        if (netIndex != t || ((id >> 6) & (parts - 1)) != part) continue;
                        Node* target = child(netIndex, id);
                        if (!target || target == node || count == 0) continue;
                        if (target->isTable() && target->firstParent() &&
                            target->firstParent() != node) {
                            ++counted.connections; // a table has one owner
                            continue;
                        }
                        // Lists that leave the node for the heap are made exact after.
                        if (target->m_parents.size() == ParentList::kInPlace)
                            grown.push_back(target);
                        target->m_parentLinks += target->m_parents.append(node, count);
                    }
                }
                const QByteArrayView rows = entry.rowBytes();
                if (!rows.isEmpty() && node->isTable() && node->m_net->index() == t) {
                    const qsizetype n = rows.size() / codec::kRowEntrySize;
                    const char* p = rows.constData();
                    for (qsizetype k = 0; k < n; ++k, p += codec::kRowEntrySize) {
                        if (((codec::getU32(p) >> 6) & (parts - 1)) != part) continue;
                        Node* row = node->m_net->m_byID.value(codec::getU32(p));
                        if (!row || !row->isRow()) continue;
                        if (row->m_parents.size() == ParentList::kInPlace) grown.push_back(row);
                        row->m_parents.append(node, 1);
                        row->m_parentLinks += 1;
                    }
                }
            }
        }
        for (Node* node : grown)
            node->m_parents.shrinkToFit();
    };
    auto indexOfNet = [&](int i) {
        AtomIndex atoms;
        size_t total = 0;
        for (const LoadPart* part : partsOfNet[size_t(i)])
            total += part->atoms.size();
        atoms.reserve(total);
        for (LoadPart* part : partsOfNet[size_t(i)]) {
            for (const auto& [id, tag] : part->atoms)
                atoms.insert(id, tag);
            std::vector<std::pair<quint32, quint32>>().swap(part->atoms);
        }
        // Not the atoms that were not made.
        for (const auto& [id, tag] : dropped[size_t(i)])
            atoms.remove(id, tag);
        Net& net = *brain.m_nets[size_t(i)];
        net.m_atoms = std::move(atoms);
        net.m_atomIndexBuilt = true;
    };
    auto lists = [&](const Pending* begin, const Pending* end, Counts& counted) {
        for (const Pending* at = begin; at != end; ++at) {
            Node* node = at->node;
            const QByteArrayView links = at->linkBytes();
            if (!links.isEmpty()) {
                const int own = node->m_net->index();
                const qint64 format = m_files[size_t(own)].format;
                codec::LinkReader reader(links, format, own);
                int netIndex;
                quint32 id;
                quint16 count;
                auto* container = node->asTree();
                if (!container) {
                    while (reader.next(&netIndex, &id, &count))
                        ++counted.childs;
                } else {
                    // A compound's list, whole and of its own net, is kept
                    // packed as it is stored.
                    const bool packable = container->isAtom() && own != 0 &&
                                          format >= codec::kFirstPackedLinksFormat &&
                                          container->m_links.isEmpty();
                    thread_local std::vector<Synapse> valid;
                    valid.clear();
                    bool whole = true;
                    quint32 total = 0;
                    while (reader.next(&netIndex, &id, &count)) {
                        Node* target = child(netIndex, id);
                        if (!target || target == node || count == 0) {
                            ++counted.childs;
                            whole = false;
                            continue;
                        }
                        // Refused (and counted) by the pass of its net.
                        if (target->isTable() && target->firstParent() != node) {
                            whole = false;
                            continue;
                        }
                        whole = whole && netIndex == own;
                        total += count;
                        valid.push_back(Synapse(target, count));
                    }
                    if (packable && whole && !reader.damaged()) {
                        container->m_links.assignPacked(node->m_net, links,
                                                        qsizetype(valid.size()), total);
                    } else {
                        container->m_links.reserve(container->m_links.size() +
                                                   qsizetype(valid.size()));
                        for (const Synapse& link : valid)
                            container->m_links.append(link);
                    }
                }
                if (reader.damaged()) ++counted.childs; // a link cut short
            }
            const QByteArrayView rows = at->rowBytes();
            if (!rows.isEmpty()) {
                const qsizetype n = rows.size() / codec::kRowEntrySize;
                if (rows.size() % codec::kRowEntrySize) ++counted.connections;
                if (!node->isTable()) {
                    counted.connections += quint32(n);
                } else {
                    auto* table = static_cast<Table*>(node);
                    table->m_rows.reserve(table->m_rows.size() + n);
                    const char* p = rows.constData();
                    for (qsizetype k = 0; k < n; ++k, p += codec::kRowEntrySize) {
                        Node* row = node->m_net->m_byID.value(codec::getU32(p));
                        if (!row || !row->isRow()) {
                            ++counted.connections;
                            continue;
                        }
                        table->m_rows.append(row);
                    }
                }
            }
        }
    };
    std::vector<std::function<void()>> tasks;
    for (int i = 0; i < nets; ++i) {
        if (const quint32 size = brain.m_nets[size_t(i)]->m_byID.size()) {
            // Nets of many nodes in several parts (a power of two).
            quint32 parts = 1;
            while (large && parts < kLinkingThreads && size / (parts * 2) >= kParentsPart)
                parts *= 2;
            for (quint32 part = 0; part < parts; ++part) {
                Counts& counted = counts.emplace_back();
                tasks.emplace_back([&parentsOfNet, i, part, parts, &counted] {
                    parentsOfNet(i, part, parts, counted);
                });
            }
        }
        if (!partsOfNet[size_t(i)].empty()) tasks.emplace_back([&indexOfNet, i] { indexOfNet(i); });
    }
    run(tasks);
    tasks.clear();
    for (const std::vector<Pending>& ofNet : pending) {
        for (size_t from = 0; from < ofNet.size(); from += kLinkingSlice) {
            const Pending* begin = ofNet.data() + from;
            const Pending* end = ofNet.data() + std::min(ofNet.size(), from + kLinkingSlice);
            Counts& counted = counts.emplace_back();
            tasks.emplace_back([&lists, begin, end, &counted] { lists(begin, end, counted); });
        }
    }
    run(tasks);
    for (const Counts& counted : counts) {
        brain.m_failedChilds += counted.childs;
        brain.m_failedConnections += counted.connections;
    }
    for (int i = 0; i < nets; ++i)
        brain.m_nets[size_t(i)]->m_byID.shrinkToFit(); // the load grew it by half at a time
    // A row keeps its parents in the order they came.
    for (const std::vector<Pending>& ofNet : pending)
        for (const Pending& entry : ofNet) {
            const QByteArrayView stored = entry.parentBytes();
            if (stored.isEmpty() || entry.node->m_parents.size() < 2) continue;
            QList<Synapse> parents = entry.node->m_parents.toList();
            QList<Synapse> ordered;
            ordered.reserve(parents.size());
            const char* p = stored.constData();
            const int n = int(stored.size() / codec::kParentEntrySize);
            for (int k = 0; k < n; ++k, p += codec::kParentEntrySize) {
                const int netIndex = quint8(p[0]);
                const quint32 id = codec::getU32(p + 1);
                for (qsizetype j = 0; j < parents.size(); ++j) {
                    const Node* parent = parents[j].m_node;
                    if (parent->m_id == id && parent->m_net->index() == netIndex) {
                        ordered.append(parents.takeAt(j));
                        break;
                    }
                }
            }
            ordered.append(parents);
            entry.node->m_parents.clear();
            for (const Synapse& parent : std::as_const(ordered))
                entry.node->m_parents.add(parent.neuron(), parent.count());
        }
    for (int i = 0; i < nets; ++i)
        for (Node* node = brain.m_nets[size_t(i)]->m_firstOfType[TableType]; node;
             node = node->m_nextOfType)
            if (node->m_parents.isEmpty()) ++brain.m_failedParents;

    // What the search weighs the fields of a net by: the words of the fields
    // its records hold, counted now from the records (a few fields each),
    // and kept as records link and unlink fields from then on.
    if (nets > 0) {
        std::vector<double> words(size_t(nets), 0.0), fields(size_t(nets), 0.0);
        for (const Pending& entry : pending[0]) {
            const TreeNode* row = entry.node->asTree();
            if (!row || !row->isRow() || !row->isRecord()) continue;
            for (const Synapse link : row->links()) {
                const Node* atom = link.neuron();
                if (!atom->isAtom()) continue;
                const size_t t = size_t(atom->m_net->index());
                words[t] += NetSearchIndex::fieldLength(atom);
                fields[t] += 1;
            }
        }
        for (int i = 1; i < nets; ++i)
            brain.m_nets[size_t(i)]->searchIndex().setFieldLengths(words[size_t(i)],
                                                                   fields[size_t(i)]);
    }

    pending.clear();
    kept.clear();
    for (int i = 0; i < nets; ++i)
        brain.m_nets[size_t(i)]->m_checkAllForOrphans = true; // the first flush looks once
    // The load read every page once; nothing needs them cached any more.
    sqlite3_db_release_memory(m_db);
#ifdef __GLIBC__
    // The load's buffers are gone; give their pages back.
    malloc_trim(0);
#endif

    if (eager)
        for (int i = 0; i < nets; ++i)
            for (int t = 0; t < kNumberOfNodeTypes; ++t)
                for (Node* node = brain.m_nets[size_t(i)]->m_firstOfType[t]; node;
                     node = node->m_nextOfType)
                    if (node->m_flags & kSwappedOutFlag) node->swapIn();
    endRead();
}

// ---------------------------------------------------------------- writing
//
// A net's queued nodes are written a window at a time. This thread makes the
// program's blocks of the window's rows first (serializeTo may run any of the
// program's code, so no helper reads nodes meanwhile); then helpers encode
// the window's nodes a chunk at a time (values, lists, checksums) while this
// thread binds and inserts the chunks in queue order, encoding the next ones
// itself whenever it would otherwise wait. SQLite is only ever called here.

namespace {
Store::FlushSplit g_flushSplit;
} // namespace

void Store::setNewFileFormat(qint64 format)
{
    g_newFileFormat = format >= 1 && format <= kFormatVersion ? format : kFormatVersion;
}

Store::FlushSplit Store::flushSplit()
{
    return g_flushSplit;
}

void Store::setFlushSplit(const FlushSplit& split)
{
    g_flushSplit = split;
}

void Store::setValueLimitForTesting(int bytes)
{
    g_valueLimit = bytes;
}

qint64 Store::valueLimit() const
{
    return m_db ? sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, -1) : 0;
}

// What the flush does with a node's heavy payload.
enum { PayloadKept = 0, PayloadWritten = 1, PayloadNotInMemory = 2 };

// One node row, encoded: its integer columns, where its blobs are and its
// checksum.
// One cache line: the writing thread reads what a helper wrote.
struct Store::EncodedNode {
    quint64 hash;
    const char* text; // the payload's own units, or nullptr: in the chunk's bytes
    quint32 id;
    quint32 textOffset;
    qint32 textSize; // -1: NULL
    quint32 blockOffset;
    quint32 blockSize;   // 0: NULL
    quint32 listsOffset; // links, rows, parents, in the chunk's bytes
    quint32 sizes[3];
    quint32 crc;
    quint16 flags; // without the memory-only bits
    quint16 userFlags;
    quint8 type;
    quint8 heavy;
    bool skip;      // destroyed: nothing to write
    quint8 payload; // the heavy payload: PayloadKept, PayloadWritten, PayloadNotInMemory
};

struct Store::EncodedChunk {
    size_t from = 0; // queue positions [from, to)
    size_t to = 0;
    qint64 format = Store::kFormatVersion; // of the file written
    std::vector<EncodedNode> nodes;
    std::vector<char> bytes;
    // The heavy payloads to write, by position: the stored bytes (in files
    // before tagged strings, on a little-endian host, a string's own units,
    // held by the string).
    struct Held {
        QString string;
        QByteArray bytes;
    };
    std::vector<Held> payloads;
    std::atomic<bool> done{false};
};

// The helpers of one net's flush. A window is published with its chunks;
// helpers and the writing thread claim chunks in order. Between windows (and
// when it ends) no helper touches a node.
class Store::FlushEncoder {
public:
    explicit FlushEncoder(int threads)
    {
        for (int k = 0; k < threads; ++k) {
            try {
                m_threads.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // the rest on the writing thread
            }
        }
    }
    ~FlushEncoder()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_abandon.store(true);
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    // Called with no window running (every chunk of the last one waited for).
    void publish(std::vector<std::unique_ptr<EncodedChunk>>& chunks, size_t count,
                 Node* const* queue, const char* blocks, const std::pair<quint32, quint32>* spans,
                 size_t windowStart)
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_active == 0; });
        m_chunks = chunks.data();
        m_count = count;
        m_queue = queue;
        m_blocks = blocks;
        m_spans = spans;
        m_windowStart = windowStart;
        m_next.store(0);
        ++m_generation;
        lock.unlock();
        if (!m_threads.empty()) m_wake.notify_all();
    }

    // Waits for chunk c of the window, encoding unclaimed chunks meanwhile.
    void wait(size_t c)
    {
        EncodedChunk& chunk = *m_chunks[c];
        while (!chunk.done.load()) {
            const size_t k = m_next.fetch_add(1);
            if (k < m_count) {
                encode(k);
                continue;
            }
            std::unique_lock lock(m_doneMutex);
            m_waiting.store(true);
            m_done.wait(lock, [&chunk] { return chunk.done.load(); });
            m_waiting.store(false);
        }
    }

private:
    void encode(size_t k)
    {
        EncodedChunk& chunk = *m_chunks[k];
        encodeChunk(chunk, m_queue, m_blocks, m_spans, m_windowStart);
        chunk.done.store(true);
        // The writing thread sleeps only after it said so (and then looks
        // again under the mutex): no wake-up is lost, and none costs a call
        // while it is busy.
        if (m_waiting.load()) {
            {
                std::lock_guard lock(m_doneMutex);
            }
            m_done.notify_all();
        }
    }

    void work()
    {
        quint64 seen = 0;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || m_generation != seen; });
                if (m_stopping) return;
                seen = m_generation;
                ++m_active;
            }
            for (size_t k;
                 !m_abandon.load(std::memory_order_relaxed) && (k = m_next.fetch_add(1)) < m_count;)
                encode(k);
            {
                std::lock_guard lock(m_mutex);
                --m_active;
            }
            m_idle.notify_all();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::mutex m_doneMutex;
    std::condition_variable m_done;
    std::atomic<bool> m_waiting{false}; // the writing thread waits for a chunk
    quint64 m_generation = 0;
    int m_active = 0;
    bool m_stopping = false;
    std::atomic<bool> m_abandon{false};
    std::atomic<size_t> m_next{0};
    // The published window; written only while no helper is active.
    std::unique_ptr<EncodedChunk>* m_chunks = nullptr;
    size_t m_count = 0;
    Node* const* m_queue = nullptr;
    const char* m_blocks = nullptr;
    const std::pair<quint32, quint32>* m_spans = nullptr;
    size_t m_windowStart = 0;
};

// The nodes of a flush lie all over memory: the ones a few steps ahead are
// asked for early (the node, then its payload and what it links), so that
// their memory is at hand when their turn comes.
void Store::prefetchForWriting(Node* const* queue, size_t n, size_t k)
{
    constexpr size_t kNodeAhead = 12, kListsAhead = 8, kLinkedAhead = 4;
    if (k + kNodeAhead < n) {
        const char* node = reinterpret_cast<const char*>(queue[k + kNodeAhead]);
        __builtin_prefetch(node);
        __builtin_prefetch(node + 64);
    }
    if (k + kListsAhead < n) {
        const Node* node = queue[k + kListsAhead];
        if (const Node::Payload* p = node->m_payload.get()) __builtin_prefetch(p);
        if (const TreeNode* tree = node->asTree()) {
            if (tree->m_links.isPacked())
                __builtin_prefetch(tree->m_links.packedBytes().data());
            else if (!tree->m_links.isEmpty())
                __builtin_prefetch(tree->m_links.entries());
        }
    }
    if (k + kLinkedAhead < n) {
        const TreeNode* tree = queue[k + kLinkedAhead]->asTree();
        if (const Synapse* links = tree ? tree->m_links.entries() : nullptr) {
            const qsizetype count = qMin<qsizetype>(tree->m_links.size(), 4);
            for (qsizetype i = 0; i < count; ++i)
                __builtin_prefetch(links[i].m_node);
        }
    }
}

void Store::encodeChunk(EncodedChunk& chunk, Node* const* queue, const char* blocks,
                        const std::pair<quint32, quint32>* blockSpans, size_t windowStart)
{
    static_assert(sizeof(EncodedNode) == 64);
    chunk.nodes.resize(chunk.to - chunk.from);
    chunk.payloads.assign(chunk.to - chunk.from, {});
    std::vector<char>& bytes = chunk.bytes;
    bytes.clear();
    QByteArray scratch;
    // Room for n more bytes at the end; answers where they go.
    auto grow = [&bytes](size_t n) {
        const size_t at = bytes.size();
        bytes.resize(at + n);
        return at;
    };
    for (size_t k = chunk.from; k < chunk.to; ++k) {
        prefetchForWriting(queue, chunk.to, k);
        const Node* node = queue[k];
        EncodedNode& out = chunk.nodes[k - chunk.from];
        out.skip = node->m_obsolete;
        if (out.skip) continue;
        const Node::Payload* p = node->m_payload.get();
        const int heavy = !p || !p->heavy() ? NoHeavy : p->isText() ? HeavyText : HeavyData;
        out.payload =
            heavy == NoHeavy || !(node->m_store & (Node::StorePayloadDirty | Node::StoreNew))
                ? PayloadKept
            : node->m_flags & kSwappedOutFlag ? PayloadNotInMemory
                                              : PayloadWritten;
        if (out.payload == PayloadWritten) {
            EncodedChunk::Held& held = chunk.payloads[k - chunk.from];
            if (p->isText() && chunk.format >= codec::kFirstTaggedTextFormat) {
                held.bytes = node->storedHeavyText(p->string(), chunk.format);
            } else if (p->isText()) {
                held.string = p->string();
                held.bytes = QSysInfo::ByteOrder == QSysInfo::LittleEndian
                                 ? QByteArray::fromRawData(
                                       reinterpret_cast<const char*>(held.string.utf16()),
                                       held.string.size() * 2)
                                 : codec::utf16le(held.string);
            } else {
                held.bytes = p->data();
            }
        }
        out.id = node->m_id;
        out.type = quint8(node->m_type);
        out.flags = quint16(node->m_flags & ~kRuntimeFlags);
        out.userFlags = node->m_userFlags;
        out.hash = p ? p->hash() : 0;
        out.heavy = quint8(heavy);
        // The string's UTF-16 units as stored (little-endian): on such a
        // host they are the payload's own memory when it keeps them so.
        out.text = nullptr;
        out.textOffset = 0;
        out.textSize = -1;
        if (p && p->isText() && !p->heavy()) {
            const QByteArrayView text = p->storedText(scratch);
            out.textSize = qint32(text.size());
            if (!text.isEmpty() && text.data() != scratch.constData()) {
                out.text = text.data();
            } else {
                out.textOffset = quint32(grow(size_t(text.size())));
                if (!text.isEmpty())
                    std::memcpy(bytes.data() + out.textOffset, text.data(), size_t(text.size()));
            }
        }
        out.blockOffset = blockSpans[k - windowStart].first;
        out.blockSize = blockSpans[k - windowStart].second;
        out.listsOffset = quint32(bytes.size());
        out.sizes[0] = out.sizes[1] = out.sizes[2] = 0;
        if (const TreeNode* tree = node->asTree()) {
            const LinkList& list = tree->m_links;
            const qsizetype n = list.size();
            const int ownNet = node->m_net->index();
            if (list.isPacked() && chunk.format >= codec::kFirstPackedLinksFormat) {
                // Packed as the file stores it.
                const QByteArrayView packed = list.packedBytes();
                const size_t at = grow(size_t(packed.size()));
                std::memcpy(bytes.data() + at, packed.data(), size_t(packed.size()));
                out.sizes[0] = quint32(packed.size());
            } else {
                const size_t at = grow(size_t(n) * codec::kMaxPackedLinkSize);
                char* const begin = bytes.data() + at;
                char* o = begin;
                const Synapse* entries = list.entries();
                qsizetype i = 0;
                for (const Synapse link : list) {
                    // A compound links hundreds of words, each a node of its own.
                    if (entries && i + 32 < n) __builtin_prefetch(entries[i + 32].m_node);
                    ++i;
                    o += codec::putLink(o, chunk.format, ownNet, link.m_node->m_net->index(),
                                        link.m_node->m_id, quint16(link.m_count));
                }
                out.sizes[0] = quint32(o - begin);
                bytes.resize(at + out.sizes[0]);
            }
        }
        if (node->isTable()) {
            const QList<Node*>& list = static_cast<const Table*>(node)->m_rows;
            out.sizes[1] = quint32(list.size() * codec::kRowEntrySize);
            const size_t at = grow(out.sizes[1]);
            char* o = bytes.data() + at;
            for (const Node* row : list) {
                qToLittleEndian(row->m_id, o);
                o += codec::kRowEntrySize;
            }
        }
        if (node->isRow()) {
            out.sizes[2] = quint32(node->m_parents.size() * codec::kParentEntrySize);
            const size_t at = grow(out.sizes[2]);
            char* o = bytes.data() + at;
            for (const Synapse& parent : node->m_parents) {
                o[0] = char(parent.m_node->m_net->index());
                qToLittleEndian(parent.m_node->m_id, o + 1);
                o += codec::kParentEntrySize;
            }
        }
        RowChecksum sum;
        const qint64 integers[] = {qint64(out.id),        qint64(out.type), qint64(out.flags),
                                   qint64(out.userFlags), qint64(out.hash), qint64(out.heavy)};
        sum.addIntegers(integers, 6);
        const char* text = out.text ? out.text : bytes.data() + out.textOffset;
        sum.addColumn(out.textSize >= 0, text, qMax(out.textSize, 0));
        sum.addColumn(out.blockSize > 0, blocks + out.blockOffset, out.blockSize);
        const char* lists = bytes.data() + out.listsOffset;
        for (quint32 size : out.sizes) {
            sum.addColumn(size > 0, lists, size);
            lists += size;
        }
        out.crc = sum.value();
    }
}

bool Store::writeNet(Net& net, bool* wrote)
{
    *wrote = false;
    const int i = net.index();
    net.m_written.clear();
    net.m_deletesWritten = 0;
    net.m_writtenNextID = net.m_storedNextID;
    net.m_batchWritten = true;
    const FlushSplit split = g_flushSplit;
    const size_t window = std::max<size_t>(split.window, 1);
    const size_t chunkNodes = std::max<size_t>(split.chunk, 1);
    const int helpers =
        net.m_queue.size() >= split.threadedNodes
            ? std::min(split.threads, int(std::max(1u, std::thread::hardware_concurrency())) - 1)
            : 0;
    std::vector<char> blocks;
    std::vector<std::pair<quint32, quint32>> spans;
    std::vector<std::unique_ptr<EncodedChunk>> chunks;
    // After what its helpers read: on any return they stop first.
    std::optional<FlushEncoder> encoder(std::in_place, std::max(helpers, 0));
    const bool checked = m_files[size_t(i)].format >= 2;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* payloadInsert = nullptr;
    // By index: a program callback (serializeTo) may queue more nodes, which
    // come in a later window.
    for (size_t start = 0; start < net.m_queue.size();) {
        const size_t end = std::min(net.m_queue.size(), start + window);
        // The program's blocks, with no helper reading nodes.
        blocks.clear();
        spans.assign(end - start, {0, 0});
        // Only live rows have blocks; a net without any is not walked here.
        for (size_t k = net.m_numberOfType[RowType] ? start : end; k < end; ++k) {
            if (k + 16 < end) __builtin_prefetch(net.m_queue[k + 16]);
            Node* node = net.m_queue[k];
            if (node->m_obsolete || !node->isRow()) continue;
            const quint32 size = node->serializationSize();
            if (!size) continue;
            const size_t at = blocks.size();
            if (at + size > std::numeric_limits<quint32>::max()) {
                m_lastError = QStringLiteral("the blocks of net %1 are too large").arg(i);
                return false;
            }
            blocks.resize(at + size);
            const quint32 written = node->serializeTo(reinterpret_cast<uchar*>(blocks.data() + at));
            if (written > size) {
                m_lastError = QStringLiteral("node %1 of net %2 wrote %3 bytes into %4")
                                  .arg(node->m_id)
                                  .arg(i)
                                  .arg(written)
                                  .arg(size);
                return false;
            }
            blocks.resize(at + written);
            spans[k - start] = {quint32(at), written};
        }
        const size_t count = (end - start + chunkNodes - 1) / chunkNodes;
        while (chunks.size() < count)
            chunks.push_back(std::make_unique<EncodedChunk>());
        for (size_t c = 0; c < count; ++c) {
            chunks[c]->from = start + c * chunkNodes;
            chunks[c]->to = std::min(end, chunks[c]->from + chunkNodes);
            chunks[c]->format = m_files[size_t(i)].format;
            chunks[c]->done.store(false, std::memory_order_relaxed);
        }
        encoder->publish(chunks, count, net.m_queue.data(), blocks.data(), spans.data(), start);
        for (size_t c = 0; c < count; ++c) {
            encoder->wait(c);
            const EncodedChunk& chunk = *chunks[c];
            for (size_t k = chunk.from; k < chunk.to; ++k) {
                Node* node = net.m_queue[k];
                net.m_written.push_back(node);
                // What a helper wrote is in its core's cache: asked for early.
                if (k + 2 < chunk.to) __builtin_prefetch(&chunk.nodes[k + 2 - chunk.from]);
                if (k + 1 < chunk.to)
                    __builtin_prefetch(chunk.bytes.data() +
                                       chunk.nodes[k + 1 - chunk.from].listsOffset);
                const EncodedNode& row = chunk.nodes[k - chunk.from];
                if (row.skip) continue;
                // One statement for every node: each binds all its values anew.
                if (!insert) insert = statement(i, InsertNode);
                if (!insert) return fail(QStringLiteral("net %1").arg(i));
                sqlite3_stmt* st = insert;
                sqlite3_bind_int64(st, 1, row.id);
                sqlite3_bind_int64(st, 2, row.type);
                sqlite3_bind_int64(st, 3, row.flags);
                sqlite3_bind_int64(st, 4, row.userFlags);
                sqlite3_bind_int64(st, 5, qint64(row.hash));
                sqlite3_bind_int64(st, 6, row.heavy);
                if (row.textSize < 0)
                    sqlite3_bind_null(st, 7);
                else // an empty string stays a string
                    sqlite3_bind_blob64(st, 7,
                                        row.textSize == 0 ? ""
                                        : row.text        ? row.text
                                                          : chunk.bytes.data() + row.textOffset,
                                        sqlite3_uint64(row.textSize), SQLITE_STATIC);
                if (row.blockSize)
                    sqlite3_bind_blob64(st, 8, blocks.data() + row.blockOffset, row.blockSize,
                                        SQLITE_STATIC);
                else
                    sqlite3_bind_null(st, 8);
                const char* lists = chunk.bytes.data() + row.listsOffset;
                for (int l = 0; l < 3; ++l) {
                    if (row.sizes[l])
                        sqlite3_bind_blob64(st, 9 + l, lists, row.sizes[l], SQLITE_STATIC);
                    else
                        sqlite3_bind_null(st, 9 + l);
                    lists += row.sizes[l];
                }
                if (checked) sqlite3_bind_int64(st, 12, row.crc);
                if (sqlite3_step(st) != SQLITE_DONE)
                    return fail(QStringLiteral("writing node %1 of net %2").arg(node->m_id).arg(i));
                sqlite3_reset(st);
                *wrote = true;

                // The node itself is read again only for a payload.
                if (row.payload != PayloadKept) {
                    if (row.payload == PayloadNotInMemory) {
                        m_lastError =
                            QStringLiteral("the payload of node %1 of net %2 is not in memory")
                                .arg(node->m_id)
                                .arg(i);
                        return false;
                    }
                    if (!payloadInsert) payloadInsert = statement(i, InsertPayload);
                    sqlite3_stmt* sp = payloadInsert;
                    if (!sp) return fail(QStringLiteral("net %1").arg(i));
                    const QByteArray& bytes = chunk.payloads[k - chunk.from].bytes;
                    sqlite3_bind_int64(sp, 1, node->m_id);
                    sqlite3_bind_blob64(sp, 2, bytes.constData(), sqlite3_uint64(bytes.size()),
                                        SQLITE_STATIC);
                    if (sqlite3_step(sp) != SQLITE_DONE)
                        return fail(QStringLiteral("writing the payload of node %1 of net %2")
                                        .arg(node->m_id)
                                        .arg(i));
                    sqlite3_reset(sp);
                }
            }
        }
        start = end;
    }
    encoder.reset();
    for (quint32 id : std::as_const(net.m_pendingDeletes)) {
        for (int which : {int(DeleteNode), int(DeletePayload)}) {
            sqlite3_stmt* st = statement(i, which);
            if (!st) return fail(QStringLiteral("net %1").arg(i));
            sqlite3_bind_int64(st, 1, id);
            if (sqlite3_step(st) != SQLITE_DONE)
                return fail(QStringLiteral("deleting node %1 of net %2").arg(id).arg(i));
            sqlite3_reset(st);
        }
        ++net.m_deletesWritten;
        *wrote = true;
    }
    net.m_writtenNextID = net.m_storedNextID;
    if (net.m_nextID != net.m_storedNextID) {
        sqlite3_stmt* st = statement(i, SetMeta);
        if (!st) return fail(QStringLiteral("net %1").arg(i));
        sqlite3_bind_text(st, 1, "nextID", -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 2, net.m_nextID);
        if (sqlite3_step(st) != SQLITE_DONE)
            return fail(QStringLiteral("writing the ID counter of net %1").arg(i));
        sqlite3_reset(st);
        net.m_writtenNextID = net.m_nextID;
        *wrote = true;
    }
    return true;
}

bool Store::readPayload(int net, quint32 id, QByteArray* bytes, QString* error)
{
    if (net < 0 || net >= int(m_files.size())) {
        *error = QStringLiteral("no net %1").arg(net);
        return false;
    }
    sqlite3_stmt* st = statement(net, SelectPayload);
    if (!st) {
        *error = message();
        return false;
    }
    sqlite3_bind_int64(st, 1, id);
    const int rc = sqlite3_step(st);
    bool ok = false;
    if (rc == SQLITE_ROW) {
        *bytes = columnBytes(st, 0);
        ok = true;
    } else if (rc == SQLITE_DONE) {
        *error = QStringLiteral("no stored payload");
    } else {
        *error = message();
    }
    sqlite3_reset(st);
    return ok;
}

bool Store::backupTo(int net, const QString& destination, QString* error)
{
    const FileInfo& file = m_files[size_t(net)];
    QFile::remove(destination);
    if (file.placeholder) {
        // A damaged file goes over byte for byte, as it is.
        if (!QFileInfo::exists(file.path)) {
            *error = QStringLiteral("%1 does not exist").arg(file.path);
            return false;
        }
        if (!QFile::copy(file.path, destination)) {
            *error = QStringLiteral("cannot copy %1").arg(file.path);
            return false;
        }
        return true;
    }
    sqlite3* target = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(destination).constData(), &target,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                            SQLITE_OPEN_NOMUTEX,
                        storeVfsName()) != SQLITE_OK) {
        *error = target ? QString::fromUtf8(sqlite3_errmsg(target)) : QStringLiteral("no memory");
        sqlite3_close_v2(target);
        return false;
    }
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", m_db, kSchemaNames[net]);
    bool ok = false;
    if (backup) {
        const int rc = sqlite3_backup_step(backup, -1);
        ok = rc == SQLITE_DONE;
        sqlite3_backup_finish(backup);
    }
    if (!ok) *error = QString::fromUtf8(sqlite3_errmsg(target));
    sqlite3_close_v2(target);
    if (!ok) QFile::remove(destination);
    return ok;
}

} // namespace kernel
