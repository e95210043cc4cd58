// The storage kernel at the size of a large database: 100,000 records in
// tables of 100, each linking three short strings of its own (title, URL,
// path) in the nets the program keeps them in. Times building them, the first
// flush, closing and reopening, and measures what stays in memory per record.

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/DatabaseNets.h"
#include "frameworks/kernel/Store.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <unistd.h>

namespace {

using kernel::Brain;
using kernel::Net;
using kernel::Node;
using kernel::Table;

// The record count has to be a multiple of this: groups() divides by it and drops the remainder,
// and build() creates whole groups, while the per-record figures divide by g_records.
constexpr int kRowsPerTable = 100;
// The records of the package a benchmark builds (its argument).
int g_records = 100000;
// Integer division: 100,000 records give 1000 groups, and 1,000,000 give 10,000.
int groups()
{
    return g_records / kRowsPerTable;
}
// The records, their groups and the root group.
quint32 rows()
{
    // With 100,000 records this is 100,000 + 1000 + 1 = 101,001. BM_Reopen compares it with the
    // number of row nodes after opening, so it has to change along with the rows build() creates.
    return quint32(g_records + groups() + 1);
}

// A record with an own block of the size the program's records start with:
// a number and a date.
class BenchRecord : public kernel::TreeNode {
public:
    explicit BenchRecord(const kernel::NodeInit& init) : kernel::TreeNode(init) {}

    // Both values stay zero until build() fills them in or deserializeBytes() reads them back.
    quint32 number = 0;
    double date = 0.0;

    // Has to agree with what serializeTo() writes: 4 bytes of number and 8 of date. The factory
    // makes this class for whatever container net 0 asks for, so a node that is not a record
    // answers 0 and has no block of its own.
    quint32 serializationSize() override { return isRecord() ? 12 : 0; }
    quint32 serializeTo(uchar* buffer) override
    {
        if (!isRecord()) return 0;
        // The double is copied into an integer of the same width because the byte swap works on
        // integers; memcpy keeps the exact bit pattern without breaking the aliasing rules. The
        // number takes bytes 0 to 3 and the date bytes 4 to 11, both big-endian, so number 1 is
        // stored as 00 00 00 01.
        quint64 bits;
        std::memcpy(&bits, &date, sizeof bits);
        qToBigEndian(number, buffer);
        qToBigEndian(bits, buffer + 4);
        return 12;
    }
    quint32 deserializeBytes(const uchar* bytes, quint32 count, Net*, quint64) override
    {
        // A block shorter than 12 bytes is left unread and the fields keep their values. From a
        // longer one the first 12 bytes are taken, and the return value says how many were used.
        if (count < 12) return 0;
        number = qFromBigEndian<quint32>(bytes);
        const quint64 bits = qFromBigEndian<quint64>(bytes + 4);
        std::memcpy(&date, &bits, sizeof date);
        return 12;
    }
};

// Makes the containers of net 0 BenchRecords and leaves those of other nets to the base class.
// build() depends on this, since it casts the rows it creates without checking their type.
class BenchFactory : public kernel::NodeFactory {
public:
    Node* createContainer(const kernel::NodeInit& init) override
    {
        if (init.net && init.net->index() == 0) return new BenchRecord(init);
        return kernel::NodeFactory::createContainer(init);
    }
};

BenchFactory* factory()
{
    // A static object, so the pointer given to a Brain stays valid for as long as the benchmarks
    // run. Nobody may delete it.
    static BenchFactory f;
    return &f;
}

// Points at a local of main(), which sets it before the benchmarks run and clears it afterwards.
// newPackagePath() dereferences it unchecked, so it may be called only in between.
QTemporaryDir* g_scratch = nullptr;

QString newPackagePath()
{
    // Counts up through the whole process, so paths run Bench-1, Bench-2 and so on, and no
    // iteration meets the package of an earlier one.
    static int n = 0;
    return g_scratch->filePath(QStringLiteral("Bench-%1.zrBase2").arg(++n));
}

// The settings the program gives a database's nets right after opening it.
void configure(Brain& brain)
{
    brain.setDelayedDeleteAfterFlush(true);
    brain.setRecycleDeletedBlocks(true);
    kernel::configureDatabaseNets(brain);
}

// Used both to create a package at a new path and to open one already there. Failure is reported
// by a null pointer, and the net settings are applied only to a brain that opened. The file name,
// extension and count are repeated in netFile() and readRows(), which find the files by them, so
// these have to change together.
std::unique_ptr<Brain> openPackage(const QString& path)
{
    int error = 0;
    Brain::OpenOptions options;
    options.fileName = QStringLiteral("Zaro");
    options.fileExtension = QStringLiteral("zrMeta");
    options.count = 10;
    options.inFolder = QStringLiteral("Backup");
    options.mapping = true;
    options.factory = factory();
    auto brain = Brain::initWithContentsOfDirectory(path, options, &error);
    if (brain) configure(*brain);
    return brain;
}

// A root group holding kGroups groups of kRowsPerTable records each. Every
// record links a title, a URL and a path of its own.
bool build(Brain& brain)
{
    // Net 0 holds the rows and their tables; nets 1, 2 and 3 hold the titles, URLs and paths. The
    // order of the links in a record follows the same sequence.
    Net* records = brain.neuralNetAtIndex(0);
    Net* titles = brain.neuralNetAtIndex(1);
    Net* urls = brain.neuralNetAtIndex(2);
    Net* paths = brain.neuralNetAtIndex(3);
    // Creates a table and a row linking it. The row is returned so that it can be added to a
    // parent table, and the table is handed out through the pointer so that rows can be added to
    // it. A null return means that one of the two could not be made.
    auto makeGroup = [&](const QString& name, Table** table) -> Node* {
        *table = records->createFreeTableWithName(name);
        if (!*table) return nullptr;
        // createRow() takes an array of Node pointers, and a Table** does not convert to a Node**,
        // so the pointer is first copied into a variable of the base type.
        Node* table0 = *table;
        return records->createRow(&table0, 1, 0, false);
    };
    Table* rootTable = nullptr;
    if (!makeGroup(QStringLiteral("Root"), &rootTable)) return false;
    // Runs on across the groups, which keeps the strings of each record distinct: the first record
    // of group 1 is number 101, with the path "/home/user/Documents/Folder 1/Record 101.txt".
    quint32 n = 0;
    for (int g = 0; g < groups(); ++g) {
        Table* table = nullptr;
        Node* group = makeGroup(QStringLiteral("Group %1").arg(g), &table);
        if (!group || !rootTable->addRow(group)) return false;
        for (int r = 0; r < kRowsPerTable; ++r) {
            ++n;
            Node* fields[3] = {
                titles->createNeuronWithString(QStringLiteral("Record %1").arg(n)),
                urls->createNeuronWithString(
                    QStringLiteral("https://example.org/items/%1.html").arg(n)),
                paths->createNeuronWithString(
                    QStringLiteral("/home/user/Documents/Folder %1/Record %2.txt").arg(g).arg(n)),
            };
            // The cast holds because the rows come from net 0, whose containers BenchFactory
            // makes. A null result stays null through the cast and is caught below before the row
            // is used.
            auto* row = static_cast<BenchRecord*>(records->createRow(fields, 3, 0, false));
            if (!row || !table->addRow(row)) return false;
            // Set after the row is linked but before build() returns. The callers flush after
            // that, so the values are in place when the block is written.
            row->number = n;
            row->date = 700000000.0 + n;
        }
    }
    return true;
}

void removePackage(const QString& path)
{
    // The result is not checked: whatever stays behind lies in the scratch folder, which main()
    // has removed at the end.
    QDir(path).removeRecursively();
}

qint64 packageBytes(const QString& path)
{
    qint64 bytes = 0;
    // Without the flag for subfolders the iterator stays at the top level, so files inside folders
    // of the package are not counted.
    QDirIterator it(path, QDir::Files);
    while (it.hasNext())
        bytes += QFileInfo(it.next()).size();
    return bytes;
}

// A snapshot in bytes. Two of them are subtracted in PerRecord::add(), so a single value means
// little by itself.
struct Memory {
    qint64 resident = 0; // VmRSS
    qint64 heap = 0;     // bytes malloc has handed out
};

// trim first gives freed heap pages back, so that a baseline does not count
// memory the next allocations will reuse.
Memory memoryNow(bool trim)
{
    if (trim) malloc_trim(0);
    Memory m;
    // The second number in statm is the resident size in pages, hence the multiplication: 25,000
    // pages of 4096 bytes are 102,400,000 bytes. If the file cannot be opened or parsed, resident
    // stays 0.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        long size = 0, resident = 0;
        if (std::fscanf(f, "%ld %ld", &size, &resident) == 2)
            m.resident = qint64(resident) * sysconf(_SC_PAGESIZE);
        std::fclose(f);
    }
    // uordblks covers the blocks in use inside malloc's arenas, hblkhd the large ones it maps
    // separately. Leaving out the second would miss big arrays.
    const struct mallinfo2 info = mallinfo2();
    m.heap = qint64(info.uordblks + info.hblkhd);
    return m;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// Sums per iteration, reported as averages.
struct PerRecord {
    // Each add() contributes bytes per record for one iteration, and kAvgIterations divides the
    // sum by the iteration count on output. Heap growth of 60,000,000 bytes over 100,000 records
    // adds 600; three such iterations sum to 1800 and are reported as 600.
    double resident = 0;
    double heap = 0;
    void add(const Memory& before, const Memory& after)
    {
        resident += double(after.resident - before.resident) / g_records;
        heap += double(after.heap - before.heap) / g_records;
    }
    void report(benchmark::State& state) const
    {
        state.counters["rss_per_record"] =
            benchmark::Counter(resident, benchmark::Counter::kAvgIterations);
        state.counters["heap_per_record"] =
            benchmark::Counter(heap, benchmark::Counter::kAvgIterations);
    }
};

// A new package with every record built, or nullptr.
std::unique_ptr<Brain> builtPackage(const QString& path)
{
    // Nothing is flushed here, so callers that need the data in the files have to call
    // flushContents() themselves. A failed build drops the brain, leaving callers a single null
    // check.
    auto brain = openPackage(path);
    if (brain && !build(*brain)) brain.reset();
    return brain;
}

// Building the records in memory (the new package is opened untimed).
void BM_Create(benchmark::State& state)
{
    // Has to come first: build(), groups() and the per-record averages all read this global.
    g_records = int(state.range(0));
    PerRecord memory;
    for (auto _ : state) {
        const QString path = newPackagePath();
        auto brain = openPackage(path);
        if (!brain) {
            state.SkipWithError("cannot create the package");
            break;
        }
        // The baseline is taken before the clock starts and the second reading after it stops, so
        // neither trimming the heap nor reading statm counts as building time.
        const Memory before = memoryNow(true);
        const auto start = Clock::now();
        const bool ok = build(*brain);
        const auto end = Clock::now();
        state.SetIterationTime(seconds(start, end));
        // Measured while the brain is alive and before the flush, so the figure is for freshly
        // built nodes.
        memory.add(before, memoryNow(false));
        // Written (untimed) before it closes: a package closed with changes
        // that were never written is a fault the kernel logs.
        const bool flushed = ok && brain->flushContents();
        // The brain goes before its folder does, and both go before the results are checked, so a
        // failed iteration cleans up as well.
        brain.reset();
        removePackage(path);
        if (!ok) {
            state.SkipWithError("building the records failed");
            break;
        }
        if (!flushed) {
            state.SkipWithError("the flush after building failed");
            break;
        }
    }
    memory.report(state);
}

// The rows of a package's files, as read back: the baseline inserts exactly
// these.
struct StoredRow {
    // The columns id, type, flags, user_flags, hash and heavy, in that order; blobs holds text,
    // block, links, rows and parents. readRows() and the INSERT in plainSqliteSeconds() both go by
    // these positions.
    sqlite3_int64 integers[6];
    QByteArray blobs[5];
    // Keeps a NULL column apart from a blob of zero length, which look the same once copied into a
    // QByteArray.
    bool present[5];
    sqlite3_int64 crc;
};
// The content of one net's file. The byte arrays are bound without copying during the baseline, so
// the object must stay alive and unchanged until the inserts are done.
struct StoredFile {
    std::vector<StoredRow> nodes;
    std::vector<std::pair<sqlite3_int64, QByteArray>> payloads;
    std::vector<std::pair<QByteArray, sqlite3_int64>> meta;
};

// The file opened first is always called main in SQLite; the others get their names from ATTACH.
// Entry i belongs to file number i + 1.
const char* const kSchemaNames[] = {"main", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"};

// Numbers start at 1, so net index 0 is in Zaro-1.zrMeta and index 9 in Zaro-10.zrMeta.
QString netFile(const QString& package, int number)
{
    return package + QStringLiteral("/Zaro-%1.zrMeta").arg(number);
}

// Loads the whole package into memory ahead of the baseline, so that reading the kernel's files is
// not part of the time measured for SQLite.
std::vector<StoredFile> readRows(const QString& package)
{
    std::vector<StoredFile> files(10);
    for (int i = 0; i < 10; ++i) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(netFile(package, i + 1)).constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id, type, flags, user_flags, hash, heavy, text, block, links, "
                           "rows, parents, crc FROM node",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            StoredRow row;
            for (int c = 0; c < 6; ++c)
                row.integers[c] = sqlite3_column_int64(st, c);
            // The blobs are result columns 6 to 10, which puts the checksum at column 11.
            for (int c = 0; c < 5; ++c) {
                row.present[c] = sqlite3_column_type(st, 6 + c) != SQLITE_NULL;
                // The copy is needed because SQLite's pointer is valid only until the statement
                // steps on or is finalized.
                row.blobs[c] = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 6 + c)),
                                          sqlite3_column_bytes(st, 6 + c));
            }
            row.crc = sqlite3_column_int64(st, 11);
            files[size_t(i)].nodes.push_back(std::move(row));
        }
        // The same variable is used for three statements, so each is finalized before the next is
        // prepared; otherwise the connection would keep the old one open.
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "SELECT id, bytes FROM payload", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            files[size_t(i)].payloads.emplace_back(
                sqlite3_column_int64(st, 0),
                QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                           sqlite3_column_bytes(st, 1)));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "SELECT key, value FROM meta", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            files[size_t(i)].meta.emplace_back(
                QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                sqlite3_column_int64(st, 1));
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
    }
    return files;
}

// Plain SQLite: ten fresh files of the same schema and settings (page size,
// rollback journal, synchronous FULL, attached to one connection), the same rows
// inserted in one transaction with prepared statements. Answers the seconds
// from BEGIN to the end of COMMIT, or -1.
double plainSqliteSeconds(const QString& folder, const std::vector<StoredFile>& files)
{
    // SQLite creates a missing database file but not a missing folder.
    QDir().mkpath(folder);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(netFile(folder, 1)).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return -1;
    // Turns SQLite's result code into a bool, so that the steps below can be chained with && and
    // stop at the first failure.
    auto exec = [db](const QString& sql) {
        return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    bool ok = true;
    // Starts at 1 because the first file is already open as main. Attaching the rest to the same
    // connection lets one BEGIN and COMMIT cover all ten files.
    for (int i = 1; i < 10 && ok; ++i)
        ok = exec(QStringLiteral("ATTACH '%1' AS %2").arg(netFile(folder, i + 1), kSchemaNames[i]));
    for (int i = 0; i < 10 && ok; ++i) {
        const QString s = QString::fromLatin1(kSchemaNames[i]);
        // The page size has to be set before the first table is created, since it is fixed once
        // the file has content. The journal mode and synchronous level cannot be changed inside a
        // transaction, so this setup comes before BEGIN. A negative cache size is in KiB: 512 KiB
        // for each file.
        ok = exec(QStringLiteral("PRAGMA %1.page_size = %2")
                      .arg(s)
                      .arg(kernel::Store::kNewFilePageSize)) &&
             exec(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(s)) &&
             exec(QStringLiteral("PRAGMA %1.synchronous = FULL").arg(s)) &&
             exec(QStringLiteral("PRAGMA %1.cache_size = -512").arg(s)) &&
             exec(QStringLiteral("CREATE TABLE %1.meta(key TEXT PRIMARY KEY NOT NULL, value) "
                                 "WITHOUT ROWID")
                      .arg(s)) &&
             exec(QStringLiteral("CREATE TABLE %1.node(id INTEGER PRIMARY KEY, type INTEGER NOT "
                                 "NULL, flags INTEGER NOT NULL, user_flags INTEGER NOT NULL, "
                                 "hash INTEGER NOT NULL DEFAULT 0, heavy INTEGER NOT NULL "
                                 "DEFAULT 0, text BLOB, block BLOB, links BLOB, rows BLOB, "
                                 "parents BLOB, crc INTEGER NOT NULL)")
                      .arg(s)) &&
             exec(QStringLiteral(
                      "CREATE TABLE %1.payload(id INTEGER PRIMARY KEY, bytes BLOB NOT NULL)")
                      .arg(s));
    }
    // The files, settings and tables exist by now, so the measured time covers preparing the
    // statements, the inserts and the commit.
    const auto start = Clock::now();
    ok = ok && exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 10 && ok; ++i) {
        const StoredFile& file = files[size_t(i)];
        const QString s = QString::fromLatin1(kSchemaNames[i]);
        // Starting from null matters when preparing stops halfway: finalizing a null statement
        // does nothing, so the cleanup below needs no cases.
        sqlite3_stmt* node = nullptr;
        sqlite3_stmt* payload = nullptr;
        sqlite3_stmt* meta = nullptr;
        const QByteArray nodeSql =
            QStringLiteral("INSERT INTO %1.node VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(s)
                .toUtf8();
        const QByteArray payloadSql =
            QStringLiteral("INSERT INTO %1.payload VALUES(?, ?)").arg(s).toUtf8();
        const QByteArray metaSql =
            QStringLiteral("INSERT INTO %1.meta VALUES(?, ?)").arg(s).toUtf8();
        ok = sqlite3_prepare_v2(db, nodeSql.constData(), -1, &node, nullptr) == SQLITE_OK &&
             sqlite3_prepare_v2(db, payloadSql.constData(), -1, &payload, nullptr) == SQLITE_OK &&
             sqlite3_prepare_v2(db, metaSql.constData(), -1, &meta, nullptr) == SQLITE_OK;
        for (const StoredRow& row : file.nodes) {
            if (!ok) break;
            for (int c = 0; c < 6; ++c)
                sqlite3_bind_int64(node, c + 1, row.integers[c]);
            // Parameters count from 1: the integers are 1 to 6, the blobs 7 to 11 and the checksum
            // 12, in the column order of CREATE TABLE. SQLITE_STATIC spares a copy, which works
            // because the rows outlive the statement.
            for (int c = 0; c < 5; ++c) {
                if (row.present[c])
                    sqlite3_bind_blob(node, 7 + c, row.blobs[c].constData(),
                                      int(row.blobs[c].size()), SQLITE_STATIC);
                else
                    sqlite3_bind_null(node, 7 + c);
            }
            sqlite3_bind_int64(node, 12, row.crc);
            ok = sqlite3_step(node) == SQLITE_DONE;
            // Makes the statement ready for the next row. Reset does not clear bindings, but every
            // parameter is bound anew for each row, including the NULL ones.
            sqlite3_reset(node);
        }
        for (const auto& [id, bytes] : file.payloads) {
            if (!ok) break;
            sqlite3_bind_int64(payload, 1, id);
            sqlite3_bind_blob(payload, 2, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
            ok = sqlite3_step(payload) == SQLITE_DONE;
            sqlite3_reset(payload);
        }
        for (const auto& [key, value] : file.meta) {
            if (!ok) break;
            sqlite3_bind_text(meta, 1, key.constData(), int(key.size()), SQLITE_STATIC);
            sqlite3_bind_int64(meta, 2, value);
            ok = sqlite3_step(meta) == SQLITE_DONE;
            sqlite3_reset(meta);
        }
        // Reached after a failed insert too, so no statement is left open when the connection
        // closes.
        sqlite3_finalize(node);
        sqlite3_finalize(payload);
        sqlite3_finalize(meta);
    }
    // With a rollback journal and synchronous FULL, COMMIT returns after the files are synced, so
    // the end time includes the wait for the disk.
    ok = ok && exec(QStringLiteral("COMMIT"));
    const auto end = Clock::now();
    // If a step failed after BEGIN, closing the connection rolls the open transaction back.
    sqlite3_close_v2(db);
    return ok ? seconds(start, end) : -1;
}

// The first flush of the built package: every node is written. Beside it,
// in the same run, plain SQLite inserting the same rows into files of the
// same schema in one transaction (plain_sqlite_ms); flush_ratio is the
// kernel's time over that.
void BM_Flush(benchmark::State& state)
{
    g_records = int(state.range(0));
    double fileBytes = 0;
    double plainMs = 0;
    double ratio = 0;
    for (auto _ : state) {
        const QString path = newPackagePath();
        auto brain = builtPackage(path);
        if (!brain) {
            state.SkipWithError("cannot build the package");
            break;
        }
        const auto start = Clock::now();
        const bool ok = brain->flushContents();
        const auto end = Clock::now();
        // Kept in a variable because it is needed twice: as the iteration's time and for the ratio
        // to plain SQLite.
        const double kernelSeconds = seconds(start, end);
        state.SetIterationTime(kernelSeconds);
        fileBytes += double(packageBytes(path)) / g_records;
        // The kernel lets go of the package before readRows() opens the same files through a
        // connection of its own.
        brain.reset();
        if (!ok) {
            state.SkipWithError("the flush failed");
            break;
        }
        const QString plain = path + QStringLiteral(".plain");
        // The argument is evaluated first, so the rows are in memory before the baseline starts
        // its clock.
        const double plainSeconds = plainSqliteSeconds(plain, readRows(path));
        removePackage(plain);
        removePackage(path);
        // Besides the failure value -1 this rejects a time of zero, which could not be divided by
        // below.
        if (plainSeconds <= 0) {
            state.SkipWithError("the plain SQLite baseline failed");
            break;
        }
        plainMs += plainSeconds * 1000;
        // The ratio is formed within an iteration and then averaged, so both times come from the
        // same data and moment. A flush of 1.2 s against 0.8 s for SQLite adds 1.5.
        ratio += kernelSeconds / plainSeconds;
    }
    state.counters["file_bytes_per_record"] =
        benchmark::Counter(fileBytes, benchmark::Counter::kAvgIterations);
    state.counters["plain_sqlite_ms"] =
        benchmark::Counter(plainMs, benchmark::Counter::kAvgIterations);
    state.counters["flush_ratio"] = benchmark::Counter(ratio, benchmark::Counter::kAvgIterations);
}

// Closing the flushed package: closeFiles(), then releasing the brain and its
// nodes, as the program does when a database closes.
void BM_Close(benchmark::State& state)
{
    g_records = int(state.range(0));
    double filesMs = 0;
    for (auto _ : state) {
        const QString path = newPackagePath();
        auto brain = builtPackage(path);
        // The flush comes first so that closing does not meet unwritten changes and its time is
        // that of the close alone.
        if (!brain || !brain->flushContents()) {
            state.SkipWithError("cannot build and flush the package");
            break;
        }
        const auto start = Clock::now();
        brain->closeFiles();
        const auto closed = Clock::now();
        brain.reset();
        const auto end = Clock::now();
        state.SetIterationTime(seconds(start, end));
        // The first of the two timed steps. If an iteration takes 100 ms and closeFiles_ms shows
        // 40, releasing the brain and its nodes took the other 60.
        filesMs += seconds(start, closed) * 1000;
        removePackage(path);
    }
    state.counters["closeFiles_ms"] =
        benchmark::Counter(filesMs, benchmark::Counter::kAvgIterations);
}

// Reopening the closed package (built and flushed once, untimed), with the
// program's net settings; the files are in the system's file cache.
void BM_Reopen(benchmark::State& state)
{
    g_records = int(state.range(0));
    // Built inside a lambda so that the building brain is destroyed on return, before the first
    // baseline is read and the package is opened again. An empty path stands for failure.
    const QString path = [] {
        const QString p = newPackagePath();
        auto brain = builtPackage(p);
        if (!brain || !brain->flushContents()) return QString();
        return p;
    }();
    if (path.isEmpty()) {
        state.SkipWithError("cannot build and flush the package");
        return;
    }
    PerRecord memory;
    for (auto _ : state) {
        const Memory before = memoryNow(true);
        const auto start = Clock::now();
        auto brain = openPackage(path);
        const auto end = Clock::now();
        state.SetIterationTime(seconds(start, end));
        memory.add(before, memoryNow(false));
        // The checks run after the clock and the memory reading, so they affect neither.
        quint32 parents = 0, childs = 0, connections = 0;
        if (brain) brain->failedInitOfParents(&parents, &childs, &connections);
        // A null brain is tested first because the other conditions dereference it. The row count
        // must match exactly, 1,010,001 for a million records, and one failure in any of the
        // summed counters makes the sum nonzero and ends the run.
        if (!brain || brain->numberOfAtomicsOfType(kernel::RowType) != rows() ||
            brain->failedNeurons2Init() + brain->failedAtomics2Init() + brain->failedInit() +
                    childs + connections !=
                0) {
            state.SkipWithError("the package did not reopen whole");
            break;
        }
        // Released before the next iteration, whose baseline would otherwise include these nodes.
        brain.reset();
    }
    // After a break the brain has already gone out of scope, so here too the package is closed
    // before it is removed.
    removePackage(path);
    memory.report(state);
}

// UseManualTime makes the library go by SetIterationTime(), which is what keeps building, checking
// and cleaning up out of the results. The fixed iteration count stops it from repeating the costly
// setup until a minimum time is reached.
BENCHMARK(BM_Create)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flush)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Close)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// Runs twice, with 100,000 and 1,000,000 records, to show how opening time and memory per record
// change with size.
BENCHMARK(BM_Reopen)->Arg(100000)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Removes the arguments the library knows from argv, so whatever remains is unrecognized and
    // ends the program before any work is done.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Packages go to a scratch folder under TMPDIR, removed at the end.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench_kernel-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_kernel: cannot create a scratch folder in %s\n",
                     qPrintable(QDir::tempPath()));
        return 1;
    }
    // Set after the folder is known to exist and before the benchmarks run, since their paths are
    // built from it.
    g_scratch = &scratch;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared before scratch goes out of scope, because its destructor deletes the folder and the
    // pointer would then dangle.
    g_scratch = nullptr;
    return 0;
}
