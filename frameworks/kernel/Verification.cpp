// The brain's checks of its graph in memory and of its files, and their
// repair. docs/kernel.md ("Verification and repair") lists what is checked.

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Codec.h"
#include "frameworks/kernel/LockFile.h"
#include "frameworks/kernel/SearchIndex.h"
#include "frameworks/kernel/Store.h"
#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace kernel {

namespace {

// Each check logs this many findings, then only how many there were.
constexpr quint32 kLoggedFindings = 20;

// Builds log text only. A null node gets its own wording, and a node that belongs to no net shows
// net -1, so findings about half-detached nodes can still be named. The pointer must still lead to
// an allocated Node, since its ID is read.
QString nodeName(const Node* node)
{
    if (!node) return QStringLiteral("a missing node");
    return QStringLiteral("node %1 of net %2")
        .arg(node->ID())
        .arg(node->net() ? node->net()->index() : -1);
}

// A statement that finalizes itself.
class Statement {
public:
    // The UTF-8 bytes need to live only through this call, because SQLite keeps its own copy of
    // the SQL in the prepared statement.
    Statement(sqlite3* db, const QString& sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        m_rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    }
    // Finalizing a null statement does nothing, so this also holds after a failed prepare.
    ~Statement() { sqlite3_finalize(m_stmt); }
    // A copy would finalize the same statement a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Both parts count: SQLite reports SQLITE_OK with a null statement when the SQL holds nothing
    // to run.
    bool ok() const { return m_rc == SQLITE_OK && m_stmt; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// Copies the column, because SQLite's pointer is valid only until the next step, reset or
// conversion. NULL and a blob of no bytes both come back as an empty array; a caller that must
// tell them apart passes present. The type is asked first, as it is no longer defined once a read
// has converted the value.
QByteArray blobOf(sqlite3_stmt* st, int column, bool* present = nullptr)
{
    const bool there = sqlite3_column_type(st, column) != SQLITE_NULL;
    if (present) *present = there;
    const void* p = there ? sqlite3_column_blob(st, column) : nullptr;
    const int n = there ? sqlite3_column_bytes(st, column) : 0;
    return p && n > 0 ? QByteArray(static_cast<const char*>(p), n) : QByteArray();
}

// The lists of a node as the store writes them.
QByteArray storedLinks(const Node* node, qint64 format)
{
    // Keeps the order of the links, so two lists with the same links in another order give
    // different bytes and count as different in examineStorage(). Nodes that are no TreeNode give
    // an empty array, which matches a stored row without links. Links to nothing are skipped, but
    // a linked node must have a net.
    QByteArray out;
    if (const auto* tree = dynamic_cast<const TreeNode*>(node))
        for (const Synapse& link : tree->linkedNodes()) {
            if (!link.neuron()) continue;
            codec::putLink(out, format, node->net()->index(), link.neuron()->net()->index(),
                           link.neuron()->ID(), quint16(link.count()));
        }
    return out;
}

// One 32-bit ID per row in table order, with null places left out. Anything but a table gives an
// empty array, as a stored row without a row list does.
QByteArray storedRows(const Node* node)
{
    QByteArray out;
    if (node->isTable())
        for (const Node* row : static_cast<const Table*>(node)->rows())
            if (row) codec::putU32(out, row->ID());
    return out;
}

} // namespace

// ------------------------------------------------------------------ Store

bool Store::readStoredNodes(int net, const std::function<bool(const StoredNode&)>& visit,
                            QString* error)
{
    // net counts from 0 while the files are numbered from 1, so net 0 is reported as file 1. error
    // is written without a test and must not be null.
    if (net < 0 || net >= int(m_files.size()) || m_files[size_t(net)].placeholder) {
        *error = QStringLiteral("file %1 is not readable").arg(net + 1);
        return false;
    }
    // Files below format 2 are asked for a literal NULL in place of crc. The column numbers stay
    // the same, and checksumOK is left at its default for them.
    const bool checked = m_files[size_t(net)].format >= 2;
    // The reads below go by position: id is column 0, text 6, block 7, links 8, rows 9, parents 10
    // and the checksum 11. A column added or moved here must be followed there, and in
    // rowChecksum(), which is handed the statement itself.
    Statement q(m_db, QStringLiteral("SELECT id, type, flags, user_flags, hash, heavy, text, "
                                     "block, links, rows, parents, %2 FROM %1.node ORDER BY id")
                          .arg(QLatin1String(schemaName(net)),
                               checked ? QStringLiteral("crc") : QStringLiteral("NULL")));
    if (!q.ok()) {
        *error = message();
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        sqlite3_stmt* st = q.get();
        StoredNode row;
        row.id = sqlite3_column_int64(st, 0);
        row.type = sqlite3_column_int64(st, 1);
        row.flags = sqlite3_column_int64(st, 2);
        row.userFlags = sqlite3_column_int64(st, 3);
        // SQLite integers are signed; the cast gives back the same 64 bits, so a hash with its top
        // bit set survives the round trip.
        row.hash = quint64(sqlite3_column_int64(st, 4));
        row.heavy = sqlite3_column_int64(st, 5);
        row.text = blobOf(st, 6, &row.hasText);
        row.block = blobOf(st, 7, &row.hasBlock);
        row.links = blobOf(st, 8);
        row.rows = blobOf(st, 9);
        // A checksum that is NULL or of another type fails. Without the type test a NULL would
        // read as 0 and could pass for a row whose checksum is 0.
        if (checked)
            row.checksumOK = sqlite3_column_type(st, 11) == SQLITE_INTEGER &&
                             sqlite3_column_int64(st, 11) == qint64(rowChecksum(st));
        // A visitor that answers false ends the reading early, and that counts as success, not as
        // an error.
        if (!visit(row)) return true;
    }
    // Anything but SQLITE_DONE means that the table could not be read to its end. The rows before
    // that point were already handed to the visitor, so a caller has to expect a partial pass
    // along with the false.
    if (rc != SQLITE_DONE) {
        *error = message();
        return false;
    }
    return true;
}

// Works as readStoredNodes() does, for the payloads kept apart from their rows. Without withBytes
// only the IDs are selected and the visitor gets empty arrays, which spares loading large payloads
// when only their presence matters.
bool Store::readStoredPayloads(int net, bool withBytes,
                               const std::function<bool(qint64, const QByteArray&)>& visit,
                               QString* error)
{
    if (net < 0 || net >= int(m_files.size()) || m_files[size_t(net)].placeholder) {
        *error = QStringLiteral("file %1 is not readable").arg(net + 1);
        return false;
    }
    Statement q(m_db, QStringLiteral("SELECT id%2 FROM %1.payload ORDER BY id")
                          .arg(QLatin1String(schemaName(net)),
                               withBytes ? QStringLiteral(", bytes") : QString()));
    if (!q.ok()) {
        *error = message();
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        const QByteArray bytes = withBytes ? blobOf(q.get(), 1) : QByteArray();
        if (!visit(sqlite3_column_int64(q.get(), 0), bytes)) return true;
    }
    if (rc != SQLITE_DONE) {
        *error = message();
        return false;
    }
    return true;
}

bool Store::quickCheck(int net, QString* problem)
{
    if (net < 0 || net >= int(m_files.size()) || m_files[size_t(net)].placeholder) {
        *problem = QStringLiteral("file %1 is not readable").arg(net + 1);
        return false;
    }
    Statement q(m_db, QStringLiteral("PRAGMA %1.quick_check").arg(QLatin1String(schemaName(net))));
    if (!q.ok()) {
        *problem = message();
        return false;
    }
    QStringList lines;
    int rc;
    // The step comes before the size test, so with more than five problems the loop ends on a
    // sixth row that is dropped, and rc is still SQLITE_ROW.
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW && lines.size() < 5)
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
    // SQLITE_ROW here only means that the limit of five was reached. Any other result but
    // SQLITE_DONE broke the check off, and its message joins the problems, so an "ok" followed by
    // an error does not pass.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) lines << message();
    if (lines == QStringList{QStringLiteral("ok")}) return true;
    *problem = lines.join(QStringLiteral("; "));
    return false;
}

// Deletes the given IDs from the node and payload tables of every net in one transaction, so
// either all of them go or none. Both vectors are indexed by net, and lists of nets without a
// readable file are passed over.
bool Store::deleteStoredRows(const std::vector<QList<qint64>>& nodes,
                             const std::vector<QList<qint64>>& payloads, QString* error)
{
    if (m_readOnly) {
        *error = QStringLiteral("the files are read-only");
        return false;
    }
    bool any = false;
    for (const auto* lists : {&nodes, &payloads})
        for (const QList<qint64>& ids : *lists)
            any = any || !ids.isEmpty();
    // With nothing to delete no transaction is opened, and the answer is yes.
    if (!any) return true;
    if (!begin(error)) return false;
    const auto remove = [&](const std::vector<QList<qint64>>& lists, const char* table) {
        for (size_t net = 0; net < lists.size() && net < m_files.size(); ++net) {
            if (lists[net].isEmpty() || m_files[net].placeholder) continue;
            Statement st(m_db, QStringLiteral("DELETE FROM %1.%2 WHERE id = ?")
                                   .arg(QLatin1String(schemaName(int(net))), QLatin1String(table)));
            if (!st.ok()) return false;
            for (qint64 id : lists[net]) {
                // SQLite refuses to bind to a statement that was stepped and not reset, so each
                // round starts with a reset; on the first round it does nothing. An ID that has no
                // row still ends in SQLITE_DONE and is no error.
                sqlite3_reset(st.get());
                sqlite3_bind_int64(st.get(), 1, id);
                if (sqlite3_step(st.get()) != SQLITE_DONE) return false;
            }
        }
        return true;
    };
    // The nodes come first, and a failure there skips the payloads. The message is fetched before
    // the rollback, so that it tells of the failed delete.
    if (!remove(nodes, "node") || !remove(payloads, "payload")) {
        *error = message();
        rollback();
        return false;
    }
    // Only NotCommitted counts as a failure; any other answer of commit() means that the rows are
    // gone.
    if (commit(error) == NotCommitted) return false;
    return true;
}

// ------------------------------------------------------------------ Brain

// Counts the findings of one check and logs the first ones.
struct Brain::Findings {
    // what is kept as a bare pointer and must outlive the object; the callers here pass string
    // literals. With log off the findings are still counted, only silently.
    Findings(const QString& path, const char* what, bool log)
        : m_path(path), m_what(what), m_log(log)
    {
    }
    // The remainder is known only when the check is over, so it is told here: with 25 findings, 20
    // were logged as they came and this line reports 5 more.
    ~Findings()
    {
        if (m_log && count > kLoggedFindings)
            platform::log(QStringLiteral("Kernel: '%1': %2 more findings of the %3 check.")
                              .arg(m_path)
                              .arg(count - kLoggedFindings)
                              .arg(QLatin1String(m_what)));
    }
    void note(const QString& finding)
    {
        if (m_log && count < kLoggedFindings)
            platform::log(QStringLiteral("Kernel: '%1' (%2): %3")
                              .arg(m_path, QLatin1String(m_what), finding));
        ++count;
    }
    quint32 count = 0;

private:
    QString m_path;
    const char* m_what;
    bool m_log;
};

// What a repair of the files has to do, per net.
struct Brain::StoragePlan {
    // One entry per net in each vector, so every index below is a net's index. The node lists hold
    // plain pointers that the plan does not own.
    explicit StoragePlan(size_t nets) : replace(nets, false), strayRows(nets), strayPayloads(nets)
    {
    }
    // The file is set aside and its net written anew.
    std::vector<bool> replace;
    // Rows and payloads no live node owns.
    std::vector<QList<qint64>> strayRows;
    std::vector<QList<qint64>> strayPayloads;
    // Nodes whose stored row is stale, missing or unreadable.
    QList<Node*> rewrite;
    // Payloads held in memory whose stored copy is missing or damaged.
    QList<Node*> rewritePayload;
    // Paged-out payloads whose stored copy is missing or damaged.
    QList<Node*> lostPayloads;
};

// Only looks and counts: nothing is changed, and log decides whether the findings are told.
quint32 Brain::verifyDendriformPools(bool log)
{
    return examinePools(log, false);
}

// The files are examined only when brain is set and a store is open; otherwise the memory findings
// alone are returned. Without CRCs a null goes in place of the checksum findings, which also keeps
// the payloads' bytes from being read. The plan is filled and thrown away, so nothing is mended.
quint32 Brain::verifyBrainAndDendriformPools(bool brain, bool CRCs)
{
    quint32 errors = examinePools(true, false);
    if (!brain || !m_store) return errors;
    Findings data(m_path, "files", true);
    Findings checksums(m_path, "checksums", true);
    StoragePlan plan(m_nets.size());
    examineStorage(data, CRCs ? &checksums : nullptr, &plan);
    return errors + data.count + checksums.count;
}

// Runs the whole pass over the files but returns only the checksum findings. Without a store there
// is nothing to check and the answer is 0.
quint32 Brain::verifyCRCs()
{
    if (!m_store) return 0;
    // The structural findings of the same pass are not this check's.
    Findings data(m_path, "files", false);
    Findings checksums(m_path, "checksums", true);
    StoragePlan plan(m_nets.size());
    examineStorage(data, &checksums, &plan);
    return checksums.count;
}

// The checks build on each other: walks and ID table, then links, table rows, circles, parent
// lists and the atom index. Later checks reach the nodes through the walks and ask isLive(), which
// needs the ID table, so with repair on each stage is mended before the next one reads it. The
// result is the number of findings, also when they were mended; whether a repair worked is seen
// only by running it again without repair.
quint32 Brain::examinePools(bool log, bool repair)
{
    Findings found(m_path, "memory", log);
    // The last test asks the ID table for the node's own ID and wants this very object back, so a
    // second node with the same ID is not live. Null is answered first, but any other pointer is
    // read and must still be allocated.
    const auto isLive = [this](const Node* node) {
        return node && !node->m_obsolete && node->m_net && node->m_net->m_brain == this &&
               node->m_net->m_byID.value(node->m_id) == node;
    };

    // The walks and the ID table: every node a net owns and has not buried
    // is in the walk of its type once and found by its ID. A net owns its
    // nodes through the walks and the list of buried ones, so what the ID
    // table and that list name must be in a walk too.
    for (auto& netPointer : m_nets) {
        Net& net = *netPointer;
        bool broken = false;
        QSet<const Node*> walked;
        // Every node found any way, live or not.
        std::vector<Node*> known;
        // The vector keeps the order in which the nodes were found, the set keeps each from
        // entering twice.
        QSet<const Node*> knownSet;
        const auto know = [&](Node* node) {
            if (!knownSet.contains(node)) {
                knownSet.insert(node);
                known.push_back(node);
            }
        };
        // An upper limit for the number of nodes visited, taken generously from the ID table, the
        // buried list and the counters together. With 10 IDs, 2 buried nodes and counters adding
        // up to 10 it is 22.
        qsizetype bound = qsizetype(net.m_byID.size() + net.m_buried.size());
        for (int t = 0; t < kNumberOfNodeTypes; ++t)
            bound += qsizetype(net.m_numberOfType[t]);
        for (int t = 1; t < kNumberOfNodeTypes; ++t) {
            quint32 n = 0;
            for (Node* node = net.m_firstOfType[t]; node; node = node->m_nextOfType) {
                // walked is shared by all types of the net, so this catches a walk that returns to
                // itself and also one that runs into a node of another type's walk. The walk is
                // left before the node is counted again.
                if (walked.size() > bound || walked.contains(node)) {
                    found.note(QStringLiteral("the walk of type %1 in net %2 runs in a circle")
                                   .arg(t)
                                   .arg(net.m_index));
                    broken = true;
                    break;
                }
                walked.insert(node);
                know(node);
                ++n;
                // A node in the wrong walk is reported once for that; the ID lookup is tried only
                // for nodes that belong here.
                if (node->m_obsolete || node->m_type != t || node->m_net != &net) {
                    found.note(QStringLiteral("%1 is in the walk of type %2 but %3")
                                   .arg(nodeName(node))
                                   .arg(t)
                                   .arg(node->m_obsolete ? QStringLiteral("was deleted")
                                                         : QStringLiteral("is of another kind")));
                    broken = true;
                } else if (net.m_byID.value(node->m_id) != node) {
                    found.note(QStringLiteral("%1 is not found by its ID").arg(nodeName(node)));
                    broken = true;
                }
            }
            // Catches a wrong counter and also a walk that was cut short, as n then stays below
            // the count.
            if (n != net.m_numberOfType[t]) {
                found.note(QStringLiteral("net %1 counts %2 nodes of type %3 but holds %4")
                               .arg(net.m_index)
                               .arg(net.m_numberOfType[t])
                               .arg(t)
                               .arg(n));
                broken = true;
            }
        }
        // Nodes that only the ID table or the buried list names are added now, so that they can be
        // missed in the walks below and are at hand for the rebuild.
        net.m_byID.forEach([&](Node* node) { know(node); });
        for (Node* node : net.m_buried)
            know(node);
        quint32 live = 0;
        for (Node* node : known) {
            if (node->m_obsolete || node->m_net != &net) continue;
            ++live;
            if (!walked.contains(node)) {
                found.note(QStringLiteral("%1 is in no walk").arg(nodeName(node)));
                broken = true;
            }
        }
        // The lookups above prove only that walked nodes are in the table. The sizes also show the
        // reverse: an entry too many, such as one left for a deleted node.
        if (net.m_byID.size() != live) {
            found.note(QStringLiteral("net %1 finds %2 nodes by ID but holds %3")
                           .arg(net.m_index)
                           .arg(net.m_byID.size())
                           .arg(live));
            broken = true;
        }
        if (repair && broken) {
            // Built again from what the net owns, in ID (creation) order. A
            // deleted node that was in a walk stays owned as a buried one.
            std::vector<Node*> nodes;
            for (Node* node : known) {
                // A node that the lists of this net name but that belongs to another net is left
                // out of the rebuild; it is not this net's to own.
                if (node->m_net != &net) continue;
                if (!node->m_obsolete) {
                    nodes.push_back(node);
                } else if (!(node->m_store & Node::StoreBuried)) {
                    node->m_store |= Node::StoreBuried;
                    net.m_buried.push_back(node);
                }
            }
            std::sort(nodes.begin(), nodes.end(),
                      [](const Node* a, const Node* b) { return a->m_id < b->m_id; });
            // Heads, tails and counters go back to empty before the nodes are appended again one
            // by one. The loop starts at 0, unlike the checks, so that type's entries are emptied
            // too.
            for (int t = 0; t < kNumberOfNodeTypes; ++t) {
                net.m_firstOfType[t] = net.m_lastOfType[t] = nullptr;
                net.m_numberOfType[t] = 0;
            }
            net.m_byID.clear();
            for (Node* node : nodes) {
                net.appendToTypeList(node);
                net.m_byID.insert(node->m_id, node);
            }
        }
    }

    // Live rows carry the record flag.
    for (auto& net : m_nets)
        for (Node* node = net->m_firstOfType[RowType]; node; node = node->m_nextOfType)
            if (!(node->m_flags & kRecordFlag)) {
                found.note(
                    QStringLiteral("%1 is a live row without the record flag").arg(nodeName(node)));
                if (repair) {
                    node->m_flags |= kRecordFlag;
                    node->markDirty();
                }
            }

    // Links: each names a live node of this brain other than the container,
    // with a count of 1 to 65535; a table is linked by one owner.
    QHash<const Node*, const Node*> owners;
    for (auto& net : m_nets)
        for (int t = 1; t < kNumberOfNodeTypes; ++t)
            for (Node* node = net->m_firstOfType[t]; node; node = node->m_nextOfType) {
                // Only containers have links; tables and plain nodes are passed over here.
                auto* tree = dynamic_cast<TreeNode*>(node);
                if (!tree) continue;
                QList<qsizetype> bad;
                for (qsizetype k = 0; k < tree->m_links.size(); ++k) {
                    const Synapse& link = tree->m_links[k];
                    QString problem;
                    // The tests stand in this order because the later ones read the linked node,
                    // which only isLive() shows to be there.
                    if (!isLive(link.neuron()))
                        problem = link.neuron() && link.neuron()->m_net
                                      ? QStringLiteral("links %1, which does not exist")
                                            .arg(nodeName(link.neuron()))
                                      : QStringLiteral("links nothing");
                    else if (link.neuron() == node)
                        problem = QStringLiteral("links itself");
                    else if (link.count() < 1 || link.count() > 65535)
                        problem = QStringLiteral("links %1 %2 times")
                                      .arg(nodeName(link.neuron()))
                                      .arg(link.count());
                    else if (link.neuron()->isTable()) {
                        // The owner is the table's first parent where that
                        // one links it, else the first container met.
                        auto it = owners.find(link.neuron());
                        if (it == owners.end()) {
                            const Node* first = link.neuron()->m_parents.first();
                            const auto* holder = dynamic_cast<const TreeNode*>(first);
                            // The parent list is itself unchecked at this point, so its first
                            // entry is believed only if that node is live and really links the
                            // table. Otherwise the container met first becomes the owner.
                            const bool owns =
                                isLive(first) && holder && holder->linkCount(link.neuron()) > 0;
                            it = owners.insert(link.neuron(), owns ? first : node);
                        }
                        const Node* owner = *it;
                        // Links from the owner itself are accepted even when there are several;
                        // only another container's link is a finding.
                        if (owner != node)
                            problem = QStringLiteral("links %1, which %2 owns")
                                          .arg(nodeName(link.neuron()), nodeName(owner));
                    }
                    if (problem.isEmpty()) continue;
                    found.note(nodeName(node) + u' ' + problem);
                    bad.append(k);
                }
                if (repair && !bad.isEmpty()) {
                    // From the back, so that the remaining positions stay right: with bad places 1
                    // and 3, removing 1 first would move the entry at 3 to 2.
                    for (qsizetype k = bad.size() - 1; k >= 0; --k)
                        tree->m_links.removeAt(bad[k]);
                    // The former target's parent list is not touched here. The parent check
                    // further down counts anew from m_links and puts it right.
                    tree->markDirty();
                }
            }

    // Table rows: live rows of the table's own net.
    for (auto& net : m_nets)
        for (Node* node = net->m_firstOfType[TableType]; node; node = node->m_nextOfType) {
            auto* table = static_cast<Table*>(node);
            bool changed = false;
            // Runs from the last place to the first, so a removal does not shift the places still
            // to be looked at.
            for (qsizetype pos = table->m_rows.size() - 1; pos >= 0; --pos) {
                const Node* row = table->m_rows[pos];
                // Each place is judged on its own, so the same row standing twice in a table is no
                // finding here; the parent check counts it as two links.
                if (isLive(row) && row->isRow() && row->m_net == table->m_net) continue;
                found.note(QStringLiteral("%1 holds %2, which is no live row of its net")
                               .arg(nodeName(table),
                                    row && row->m_net ? nodeName(row) : QStringLiteral("nothing")));
                if (repair) {
                    table->m_rows.removeAt(pos);
                    changed = true;
                }
            }
            if (changed) table->markDirty();
        }

    // No row stands in a table below itself: depth first over rows, their
    // tables and the tables' rows; a row met again while it is still on the
    // path closes a circle, and that place in the table is the one cut.
    {
        QHash<const Node*, quint8> state; // 1 on the path, 2 done
        // One step of the path: the row, the next of its links to try, the table now being gone
        // through (null between tables) and the next place in that table. Keeping the path in a
        // vector rather than in recursive calls means deep nesting does not use up the call stack.
        struct Frame {
            TreeNode* row;
            qsizetype link;
            Table* table;
            qsizetype pos;
        };
        QList<QPair<Table*, qsizetype>> cuts;
        std::vector<Frame> stack;
        for (auto& net : m_nets)
            for (Node* start = net->m_firstOfType[RowType]; start; start = start->m_nextOfType) {
                auto* root = dynamic_cast<TreeNode*>(start);
                // A row that was reached from an earlier start is done with all that lies below
                // it. The stack is empty between two starts, so no row is left marked as on the
                // path.
                if (!root || state.value(root)) continue;
                state.insert(root, 1);
                stack.push_back({root, 0, nullptr, 0});
                while (!stack.empty()) {
                    // The frame is addressed by its index each time, because push_back() below may
                    // move the vector's elements and leave a reference dangling.
                    const size_t top = stack.size() - 1;
                    if (Table* table = stack[top].table) {
                        if (stack[top].pos < table->m_rows.size()) {
                            // The place is advanced before the child is followed, so the frame
                            // goes on with the next row when the child is done.
                            const qsizetype pos = stack[top].pos++;
                            auto* child = dynamic_cast<TreeNode*>(table->m_rows[pos]);
                            if (!child || !isLive(child) || !child->isRow()) continue;
                            const quint8 seen = state.value(child);
                            // Example: row A links table T, T holds row B, B links table U, and U
                            // holds A. When A is met in U it is still marked 1, so A's place in U
                            // is cut. A row marked 2 was merely reached by a second way, which is
                            // allowed, and is not walked again.
                            if (seen == 1) {
                                found.note(QStringLiteral("%1 stands in %2, which lies below it")
                                               .arg(nodeName(child), nodeName(table)));
                                cuts.append({table, pos});
                            } else if (seen == 0) {
                                state.insert(child, 1);
                                stack.push_back({child, 0, nullptr, 0});
                            }
                            continue;
                        }
                        // The table is used up; the search goes on with the row's next link.
                        stack[top].table = nullptr;
                    }
                    TreeNode* row = stack[top].row;
                    while (stack[top].link < row->m_links.size()) {
                        Node* linked = row->m_links[stack[top].link++].neuron();
                        if (isLive(linked) && linked->isTable()) {
                            stack[top].table = static_cast<Table*>(linked);
                            stack[top].pos = 0;
                            break;
                        }
                    }
                    // No further table was found among the links, so all that lies below the row
                    // has been seen and it leaves the path.
                    if (!stack[top].table) {
                        state.insert(row, 2);
                        stack.pop_back();
                    }
                }
            }
        if (repair) {
            // Later places first, so that the earlier positions stay right.
            std::sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) {
                // Grouped by table, with the higher positions first: cuts at 2 and 5 of one table
                // are made at 5 and then at 2. The order of the tables among themselves does not
                // matter.
                return a.first != b.first ? a.first < b.first : a.second > b.second;
            });
            for (const auto& [table, pos] : cuts) {
                // Only the place in the table goes, not the row. Its parent entry is brought in
                // line by the parent check that follows.
                table->m_rows.removeAt(pos);
                table->markDirty();
            }
        }
    }

    // Parents: each node's list holds exactly the live containers and tables
    // that link it, each once with the sum of its links (held at 65535).
    // Counted from the containers' side, then compared with each node's own
    // list.
    struct Tally {
        // What the containers say about one node: how many different ones hold it, and the sum of
        // their counts after each was held at 65535.
        quint32 parents = 0;
        quint64 links = 0;
    };
    QHash<const Node*, Tally> tallies;
    QSet<Node*> wrong;
    // Called once for each pair of container and child with the summed count. Dead children and
    // links to itself are left out, as the link and row checks deal with them.
    const auto expect = [&](Node* child, const Node* parent, quint64 links) {
        if (!isLive(child) || child == parent) return;
        // Held before comparing: two links of 40000 and 30000 from one container make 70000 but
        // are expected as 65535.
        const quint64 count = std::min<quint64>(links, 0xFFFF);
        if (child->m_parents.countOf(parent) != count) {
            found.note(QStringLiteral("%1 counts %2 links from %3, which holds %4")
                           .arg(nodeName(child))
                           .arg(child->m_parents.countOf(parent))
                           .arg(nodeName(parent))
                           .arg(count));
            wrong.insert(child);
        }
        Tally& tally = tallies[child];
        ++tally.parents;
        tally.links += count;
    };
    for (auto& net : m_nets)
        for (int t = 1; t < kNumberOfNodeTypes; ++t)
            for (Node* node = net->m_firstOfType[t]; node; node = node->m_nextOfType) {
                // A container may name a child in several entries, so these are summed first, in
                // order of first appearance: A twice, B once, A three times gives A 5 and B 1.
                // index finds a child's place in sums.
                QList<QPair<Node*, quint64>> sums;
                QHash<Node*, qsizetype> index;
                const auto add = [&](Node* child, quint64 count) {
                    const auto it = index.constFind(child);
                    if (it != index.cend()) {
                        sums[*it].second += count;
                    } else {
                        index.insert(child, sums.size());
                        sums.append({child, count});
                    }
                };
                if (auto* tree = dynamic_cast<TreeNode*>(node))
                    for (const Synapse& link : tree->m_links)
                        add(link.neuron(), link.count());
                else if (node->isTable())
                    for (Node* row : static_cast<Table*>(node)->m_rows)
                        add(row, 1);
                for (const auto& [child, count] : sums)
                    expect(child, node, count);
            }
    for (auto& net : m_nets)
        for (int t = 1; t < kNumberOfNodeTypes; ++t)
            for (Node* node = net->m_firstOfType[t]; node; node = node->m_nextOfType) {
                const Tally tally = tallies.value(node);
                // The pass above sees only links that exist. This one finds what it cannot: a
                // parent that is listed though it holds nothing. A node that nobody links gets an
                // empty tally and must have an empty list.
                if (quint64(node->m_parents.size()) == tally.parents &&
                    node->m_parentLinks == tally.links)
                    continue;
                // A node whose counts were already reported is not logged a second time, but it is
                // in the set for the repair either way.
                if (!wrong.contains(node))
                    found.note(QStringLiteral("%1 lists %2 parents with %3 links; %4 with %5 "
                                              "link it")
                                   .arg(nodeName(node))
                                   .arg(node->m_parents.size())
                                   .arg(node->m_parentLinks)
                                   .arg(tally.parents)
                                   .arg(tally.links));
                wrong.insert(node);
            }
    if (repair && !wrong.isEmpty()) {
        // The right lists of the wrong nodes, in the order the containers
        // come; then each keeps its old order where it can.
        QHash<Node*, QList<Synapse>> right;
        for (Node* node : std::as_const(wrong))
            right.insert(node, {});
        // Comparing with the last entry is enough to merge, because the containers are gone
        // through one at a time and all calls for one parent come in a row. Children whose lists
        // were right are not in the hash and are ignored.
        const auto add = [&](Node* child, Node* parent, quint32 count) {
            auto it = right.find(child);
            if (it == right.end() || child == parent) return;
            QList<Synapse>& list = *it;
            if (!list.isEmpty() && list.last().neuron() == parent)
                list.last() = Synapse(parent, list.last().count() + count);
            else
                list.append(Synapse(parent, count));
        };
        for (auto& net : m_nets)
            for (int t = 1; t < kNumberOfNodeTypes; ++t)
                for (Node* node = net->m_firstOfType[t]; node; node = node->m_nextOfType) {
                    if (auto* tree = dynamic_cast<TreeNode*>(node)) {
                        // A container's entries for one child need not follow
                        // each other (ordered runs).
                        QHash<Node*, quint32> counts;
                        QList<Node*> order;
                        for (const Synapse& link : tree->m_links)
                            if (right.contains(link.neuron())) {
                                if (!counts.contains(link.neuron())) order.append(link.neuron());
                                counts[link.neuron()] += link.count();
                            }
                        for (Node* child : std::as_const(order))
                            add(child, node, counts.value(child));
                    } else if (node->isTable()) {
                        for (Node* row : static_cast<Table*>(node)->m_rows)
                            add(row, node, 1);
                    }
                }
        // Keeps the old order where a parent still counts and puts new ones last. With the old
        // list P, Q, R and the right one Q, S, P the result is P, Q, S: R is dropped, S is
        // appended. The counts are those of the right list.
        for (auto it = right.begin(); it != right.end(); ++it) {
            Node* node = it.key();
            QList<Synapse> rest = it.value();
            QList<Synapse> ordered;
            for (const Synapse& old : node->m_parents) {
                for (qsizetype k = 0; k < rest.size(); ++k)
                    if (rest[k].neuron() == old.neuron()) {
                        // takeAt() shifts the entries behind it, so the inner loop must end here.
                        // A parent that the old list named twice is thus taken over only once.
                        ordered.append(rest.takeAt(k));
                        break;
                    }
            }
            ordered.append(rest);
            node->m_parents.clear();
            quint32 links = 0;
            // The sum is made of what addNew() returns, not of the counts passed in, so that
            // m_parentLinks agrees with what the list holds.
            for (const Synapse& entry : std::as_const(ordered))
                links += node->m_parents.addNew(entry.neuron(), entry.count());
            node->m_parentLinks = links;
            // An atom or context that nothing links any more is put forward as an orphan. Nodes of
            // other types stay as they are.
            if (!links && (node->m_type == AtomType || node->m_type == ContextType))
                node->m_net->m_orphanCandidates.push_back(node);
            if (node->isRow()) node->markDirty(); // a row stores the order of its parents
        }
    }

    // The atom index finds every atom with a payload, and nothing else.
    for (auto& netPointer : m_nets) {
        Net& net = *netPointer;
        // An index that has not been built yet has nothing to compare; it is made from the atoms
        // when first needed.
        if (!net.m_atomIndexBuilt) continue;
        bool stale = false;
        for (Node* node = net.m_firstOfType[AtomType]; node; node = node->m_nextOfType) {
            // Atoms without a payload, or with a hash of 0, are not expected in the index.
            if (!node->m_payload || !node->m_payload->hash()) continue;
            const quint32 id = node->m_id;
            // The tag only leads to candidates, and different atoms may share one, so the entry is
            // accepted by its ID.
            if (net.m_atoms.find(Net::atomTag(Net::indexKeyOf(node)),
                                 [id](quint32 indexed) { return indexed == id; }))
                continue;
            found.note(QStringLiteral("the atom index does not find %1").arg(nodeName(node)));
            stale = true;
        }
        // The index holds IDs: each must name a live atom of the net.
        net.m_atoms.forEach([&](quint32 id, quint32) {
            const Node* node = net.m_byID.value(id);
            if (isLive(node) && node->isAtom()) return;
            found.note(QStringLiteral("the atom index of net %1 holds node %2, which is gone")
                           .arg(net.m_index)
                           .arg(id));
            stale = true;
        });
        if (repair && stale) {
            // Built again at the next look-up.
            net.m_atoms.clear();
            net.m_atomIndexBuilt = false;
        }
    }

    // Runs last, when links, rows and parent lists have their final state, and for every node in
    // the walks rather than only for the mended ones.
    if (repair)
        for (auto& net : m_nets)
            for (int t = 1; t < kNumberOfNodeTypes; ++t)
                for (Node* node = net->m_firstOfType[t]; node; node = node->m_nextOfType)
                    node->resetOccurrences(false);
    return found.count;
}

// Compares each net's file with the graph in memory and notes in plan what a repair would have to
// do; it changes neither the file nor the graph. A file that cannot be read at some stage is
// marked for replacement and the rest of its checks are skipped. Returns the findings added by
// this call. Without checksums, failed row checksums still enter the plan but are not counted.
quint32 Brain::examineStorage(Findings& data, Findings* checksums, StoragePlan* plan)
{
    if (!m_store) return 0;
    // The findings objects may already hold counts, so only the difference is returned.
    const quint32 before = data.count + (checksums ? checksums->count : 0);
    // Such nodes have changes that the next flush will write. Their stored rows may rightly differ
    // from memory or be absent, so they are no findings.
    const auto pending = [](const Node* node) {
        return (node->m_store & (Node::StoreNew | Node::StoreQueued | Node::StoreDirty |
                                 Node::StorePayloadDirty)) != 0;
    };
    const auto& files = m_store->files();
    for (int i = 0; i < numberOfNets() && i < int(files.size()); ++i) {
        Net& net = *m_nets[size_t(i)];
        const Store::FileInfo& file = files[size_t(i)];
        const QString fileName = netFileName(m_fileName, i + 1, m_fileExtension);
        // Covers a file without a net, a missing one and one that cannot be read; in each case the
        // net has to be written in full from memory.
        if (file.placeholder || file.state != Store::FileState::Ours) {
            data.note(file.state == Store::FileState::Fresh
                          ? QStringLiteral("%1 holds no net").arg(fileName)
                      : !file.existed
                          ? QStringLiteral("%1 is missing").arg(fileName)
                          : QStringLiteral("%1 cannot be read: %2").arg(fileName, file.problem));
            plan->replace[size_t(i)] = true;
            continue;
        }
        QString problem;
        if (!m_store->quickCheck(i, &problem)) {
            data.note(QStringLiteral("%1 is damaged: %2").arg(fileName, problem));
            plan->replace[size_t(i)] = true;
            continue;
        }
        // Nodes deleted in memory whose rows leave the file with the next flush. Until then a
        // stored row without a node is to be expected.
        const QSet<quint32> deleting(net.m_pendingDeletes.cbegin(), net.m_pendingDeletes.cend());
        QSet<quint32> stored;
        // Stored rows of nodes whose payload lies apart: ID -> hash.
        QHash<quint32, quint64> apart;
        const auto visit = [&](const Store::StoredNode& row) {
            // The range is tested before the cast to 32 bits; a damaged ID of 4294967301 would
            // otherwise be cut to 5 and matched with an unrelated node.
            const bool validID = row.id > 2 && row.id <= qint64(kLastID);
            Node* node = validID ? net.m_byID.value(quint32(row.id)) : nullptr;
            // The content of such a row is not compared at all. A node that is in memory is
            // written again, unless a write is pending anyway; a row without a node is a stray
            // one. The ID still counts as stored, so the node is not reported a second time as
            // missing.
            if (!row.checksumOK) {
                if (checksums)
                    checksums->note(QStringLiteral("node %1 of %2 fails its checksum")
                                        .arg(row.id)
                                        .arg(fileName));
                if (node && !pending(node))
                    plan->rewrite.append(node);
                else if (!node)
                    plan->strayRows[size_t(i)].append(row.id);
                if (node) stored.insert(node->m_id);
                return true;
            }
            if (!node) {
                if (validID && deleting.contains(quint32(row.id))) return true;
                data.note(QStringLiteral("node %1 of %2 is stored but belongs to no node")
                              .arg(row.id)
                              .arg(fileName));
                plan->strayRows[size_t(i)].append(row.id);
                return true;
            }
            stored.insert(node->m_id);
            // Returns before the node can enter apart, which is why payloadOf() asks for pending
            // nodes on its own.
            if (pending(node)) return true;
            const Node::Payload* p = node->m_payload.get();
            // The code the row should carry: 0 when no payload lies apart, 1 for a text stored
            // apart and 2 for other data stored apart.
            const qint64 heavy = !p || !p->heavy() ? 0 : p->isText() ? 1 : 2;
            const bool hasText = p && p->isText() && !p->heavy();
            QString stale;
            if (row.type != node->m_type)
                stale = QStringLiteral("its type");
            else if (quint16(row.flags) != (node->m_flags & ~kRuntimeFlags) ||
                     row.flags != qint64(quint16(row.flags)) ||
                     row.userFlags != qint64(node->m_userFlags))
                stale = QStringLiteral("its flags");
            else if (row.links != storedLinks(node, m_store->fileFormat(i)))
                stale = QStringLiteral("its links");
            else if (row.rows != storedRows(node))
                stale = QStringLiteral("its rows");
            else if (row.heavy != heavy || row.hash != (p ? p->hash() : 0) ||
                     row.hasText != hasText || (hasText && row.text != codec::utf16le(p->string())))
                stale = QStringLiteral("its payload");
            // Only the first difference is named, but the whole row is written again.
            if (!stale.isEmpty()) {
                data.note(QStringLiteral("the stored row of %1 differs in %2")
                              .arg(nodeName(node), stale));
                plan->rewrite.append(node);
            } else if (node->isRow() && row.hasBlock && !row.block.isEmpty()) {
                // The block is read as the open reads it, into a node of the
                // program's class that no net knows.
                Node* probe = net.factory()->createContainer(NodeInit{&net, node->m_id, RowType});
                // The factory may give null or a node that did not take over the net and ID; such
                // a probe is not used for reading.
                if (probe && probe->m_net == &net && probe->m_id == node->m_id) {
                    probe->m_flags = node->m_flags & ~kRuntimeFlags;
                    const auto* bytes = reinterpret_cast<const uchar*>(row.block.constData());
                    const quint32 count = quint32(row.block.size());
                    // The class may ask for room behind the block. It is held at 1048576 bytes, so
                    // that a damaged block cannot demand a huge buffer.
                    const quint32 extra =
                        qMin<quint32>(probe->extraBytesForDeserializationOfBytes(
                                          bytes, count, &net, quint64(node->m_id)),
                                      1u << 20);
                    QByteArray buffer = row.block;
                    // The zeros go behind the stored bytes, in a copy, while count below stays the
                    // block's own size.
                    buffer.append(QByteArray(qsizetype(extra), '\0'));
                    const quint32 used =
                        probe->deserializeBytes(reinterpret_cast<const uchar*>(buffer.constData()),
                                                count, &net, quint64(node->m_id));
                    // A reader that used no bytes could not make sense of the block, so the row is
                    // written again from the node in memory.
                    if (!used) {
                        data.note(QStringLiteral("the stored block of %1 cannot be read")
                                      .arg(nodeName(node)));
                        plan->rewrite.append(node);
                    }
                }
                delete probe;
            }
            // Goes by the payload in memory, not by the row's own heavy code, so a payload that
            // should lie apart is looked for even if the row says otherwise.
            if (heavy) apart.insert(node->m_id, row.hash);
            return true;
        };
        if (!m_store->readStoredNodes(i, visit, &problem)) {
            data.note(QStringLiteral("%1 cannot be read to its end: %2").arg(fileName, problem));
            plan->replace[size_t(i)] = true;
            continue;
        }
        for (int t = 1; t < kNumberOfNodeTypes; ++t)
            for (Node* node = net.m_firstOfType[t]; node; node = node->m_nextOfType)
                if (!stored.contains(node->m_id) && !pending(node)) {
                    data.note(QStringLiteral("%1 is not stored").arg(nodeName(node)));
                    // A payload paged out stays where it is stored.
                    if (node->m_payload && node->m_payload->heavy() &&
                        !(node->m_flags & kSwappedOutFlag))
                        plan->rewritePayload.append(node);
                    else
                        plan->rewrite.append(node);
                }

        // The payloads stored apart: one for each node that keeps its payload
        // there, matching the node's hash.
        QSet<quint32> present;
        const auto payloadOf = [&](qint64 id, const QByteArray& bytes) {
            const bool validID = id > 2 && id <= qint64(kLastID);
            Node* node = validID ? net.m_byID.value(quint32(id)) : nullptr;
            // apart holds only IDs whose node was found in memory with a heavy payload, so node
            // and its payload are not null in this branch.
            if (validID && apart.contains(quint32(id))) {
                present.insert(quint32(id));
                // The bytes were not read in this case; that the payload is there is all that can
                // be told.
                if (!checksums) return true;
                const Node::Payload& p = *node->m_payload;
                bool sound = false;
                // A text is decoded by the file's format and its hash taken from the text, while
                // other data is hashed as the stored bytes themselves.
                if (p.isText()) {
                    QString text;
                    sound = node->heavyTextFromStored(bytes, m_store->fileFormat(i), &text) &&
                            codec::textHash(text) == p.hash();
                } else {
                    sound = codec::dataHash(bytes) == p.hash();
                }
                if (!sound) {
                    checksums->note(QStringLiteral("the stored payload of %1 fails its hash")
                                        .arg(nodeName(node)));
                    // A paged-out payload has no copy in memory, so a damaged stored one is lost.
                    // Otherwise memory still has it and can write it again.
                    if (node->m_flags & kSwappedOutFlag)
                        plan->lostPayloads.append(node);
                    else
                        plan->rewritePayload.append(node);
                }
                return true;
            }
            // A pending node never entered apart, yet its earlier payload may well be stored; it
            // is neither missing nor stray.
            if (node && pending(node) && node->m_payload && node->m_payload->heavy()) return true;
            if (validID && deleting.contains(quint32(id))) return true;
            data.note(
                QStringLiteral("a payload of %1 is stored for node %2, which keeps none there")
                    .arg(fileName)
                    .arg(id));
            plan->strayPayloads[size_t(i)].append(id);
            return true;
        };
        if (!m_store->readStoredPayloads(i, checksums != nullptr, payloadOf, &problem)) {
            data.note(
                QStringLiteral("the payloads of %1 cannot be read: %2").arg(fileName, problem));
            plan->replace[size_t(i)] = true;
            continue;
        }
        // What a row says lies apart but did not turn up. As above, memory can replace it unless
        // the payload was paged out.
        for (auto it = apart.cbegin(); it != apart.cend(); ++it) {
            if (present.contains(it.key())) continue;
            Node* node = net.m_byID.value(it.key());
            data.note(QStringLiteral("the payload of %1 is not stored").arg(nodeName(node)));
            if (node->m_flags & kSwappedOutFlag)
                plan->lostPayloads.append(node);
            else
                plan->rewritePayload.append(node);
        }
    }
    return data.count + (checksums ? checksums->count : 0) - before;
}

// Puts the first reason that applies into why and answers false. The lock is asked only after the
// test for a missing one, and isStillHeld() leaves its own reason in why, which is then set into
// the longer text.
bool Brain::canRepairStorage(QString* why) const
{
    if (!m_store)
        *why = QStringLiteral("its files are closed");
    else if (m_unknownVersion)
        *why = QStringLiteral("its files are of an unknown version");
    else if (m_privateCopy || !m_lock)
        *why = QStringLiteral("it was opened read-only");
    else if (m_flushing)
        *why = QStringLiteral("it is writing");
    else if (m_lock->isHeld() && !m_lock->isStillHeld(why))
        *why = QStringLiteral("it lost its lock (%1)").arg(*why);
    else
        return true;
    return false;
}

// Last resort for a payload that exists neither in memory nor in readable form on disk. A table
// gets an empty name and stays. Any other node is taken out of the containers that link it, and
// atoms and contexts are buried as well. Nodes already deleted are passed over.
void Brain::dropUnreadablePayload(Node* node)
{
    if (!node || node->m_obsolete) return;
    platform::log(QStringLiteral("Kernel: '%1': the payload of %2 cannot be read; it is dropped "
                                 "with its links.")
                      .arg(m_path, nodeName(node)));
    if (node->isTable()) {
        // A table keeps its rows; only its name is lost.
        node->m_payload.reset(
            Node::Payload::makeText(QString(), codec::textHash(QString()), false));
        // The new payload is in memory, so the node must no longer pass for paged out, or a later
        // read would look for the stored copy.
        node->m_flags &= ~kSwappedOutFlag;
        node->markDirty(true);
        return;
    }
    for (const Synapse& parent : node->parents())
        if (auto* container = dynamic_cast<TreeNode*>(parent.neuron()))
            node->removeChildOfContainer(container, true);
    if (node->isAtom() || node->m_type == ContextType) {
        // Its own links go before it is buried. examinePools() counts only containers found in a
        // walk, so a child still listing this node as a parent would be a new finding.
        if (auto* tree = dynamic_cast<TreeNode*>(node)) tree->detachLinks();
        node->m_net->bury(node);
    }
}

// The position in the list is the net's index, as Store::open() and the replace vectors count; the
// number in the file name is one higher.
QStringList Brain::netFilePaths() const
{
    QStringList paths;
    for (int i = 0; i < numberOfNets(); ++i)
        paths << m_absolutePath + QLatin1Char('/') +
                     netFileName(m_fileName, i + 1, m_fileExtension);
    return paths;
}

namespace {

// Where a net file that is written anew goes until its flush committed.
QString repairPath(const QString& path)
{
    // The same directory as the final file, so that a rename can move it into place within one
    // file system.
    return path + QStringLiteral(".repair");
}

// The journal has to go too: SQLite would take one left beside a new database for an interrupted
// write and play it back into that file. Files that do not exist are no error.
void removeWithJournal(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

// Closes the store and opens it for writing, with an empty file beside the old one for each net in
// replace, and marks all nodes of those nets to be written. The flush itself is left to the
// caller. On false the old store is already closed, so the caller must call restoreStore().
// replace needs an entry for every net.
bool Brain::reopenStore(const std::vector<bool>& replace, Progress* progress)
{
    // The nets written anew go into files of their own beside the package's
    // (which stay as they are until that write committed).
    const QStringList finals = netFilePaths();
    QStringList paths = finals;
    for (int i = 0; i < paths.size(); ++i)
        if (replace[size_t(i)]) {
            paths[i] = repairPath(finals[i]);
            // A file left by an earlier, broken-off repair would otherwise be opened with its old
            // content.
            removeWithJournal(paths[i]);
        }
    m_store.reset();
    QString problem;
    m_store = Store::open(paths, false, &problem);
    if (m_store && !m_store->createSchemas(&problem)) m_store.reset();
    bool ok = m_store != nullptr;
    // Each file is tested, not only the new ones, as the flush writes to all nets.
    if (ok)
        for (const Store::FileInfo& file : m_store->files())
            if (file.placeholder || file.state != Store::FileState::Ours) {
                problem = QStringLiteral("%1 cannot be written").arg(file.path);
                ok = false;
            }
    if (!ok) {
        platform::log(QStringLiteral("Kernel: '%1' cannot be opened for its repair: %2")
                          .arg(m_path, problem));
        return false;
    }
    for (int i = 0; i < numberOfNets(); ++i) {
        if (progress) progress->stepProgress(netFileName(m_fileName, i + 1, m_fileExtension));
        if (!replace[size_t(i)]) continue;
        // Everything of the net goes into its new file.
        Net& net = *m_nets[size_t(i)];
        // The new file has its own stored next ID, and the net's note of it has to follow.
        net.m_storedNextID = m_store->files()[size_t(i)].nextID;
        for (int t = 1; t < kNumberOfNodeTypes; ++t)
            for (Node* node = net.m_firstOfType[t]; node; node = node->m_nextOfType) {
                // Marks the node as not stored yet, since the new file is empty. Heavy payloads
                // are marked as well, which is why they must have been brought into memory before.
                node->m_store |= Node::StoreNew;
                node->markDirty(node->m_payload && node->m_payload->heavy());
            }
        // Those rows are in the old file only; the new one never had them.
        net.m_pendingDeletes.clear();
    }
    return true;
}

// Swaps the written ".repair" files in, after their flush committed, and keeps each old file as
// ".damaged". One file's failure does not stop the others, but the brain is then opened read-only
// and the answer is false.
bool Brain::placeRepairedFiles(const std::vector<bool>& replace)
{
    const QStringList finals = netFilePaths();
    // The database files must be closed before they are renamed.
    m_store.reset();
    bool ok = true;
    for (int i = 0; i < finals.size(); ++i) {
        if (!replace[size_t(i)]) continue;
        const QString& file = finals[i];
        const QString aside = file + QStringLiteral(".damaged");
        const QByteArray fileName = QFile::encodeName(file);
        const QByteArray asideName = QFile::encodeName(aside);
        // This journal belongs to the old file, and SQLite would apply it to the new one that
        // takes over the path.
        QFile::remove(file + QStringLiteral("-journal"));
        // exists() follows links and answers no for one whose target is gone, hence the second
        // test.
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
            // Kept under a second name before the new file takes its place,
            // so that the path never lacks a file.
            QFile::remove(aside);
            // link() fails when the second name is taken, so an older ".damaged" file was removed
            // first. Where the file system has no hard links, a rename does the job, at the price
            // of a moment without a file at the path. If both fail the old file stays in place and
            // the new one is not used.
            if (::link(fileName.constData(), asideName.constData()) != 0 &&
                ::rename(fileName.constData(), asideName.constData()) != 0) {
                platform::log(
                    QStringLiteral("Kernel: '%1' cannot be kept as '%2'.").arg(file, aside));
                ok = false;
                continue;
            }
            platform::log(QStringLiteral("Kernel: the damaged '%1' is kept as '%2'; its net is "
                                         "written anew.")
                              .arg(file, aside));
        }
        // rename() replaces an existing target in one step, so the path leads either to the old
        // file or to the new one.
        if (::rename(QFile::encodeName(repairPath(file)).constData(), fileName.constData()) != 0) {
            platform::log(QStringLiteral("Kernel: the repaired '%1' cannot be put in place; it "
                                         "stays as '%2'.")
                              .arg(file, repairPath(file)));
            // Needed only when the old file was moved away rather than linked; it then goes back
            // under its name.
            if (!QFileInfo::exists(file)) ::rename(asideName.constData(), fileName.constData());
            ok = false;
        }
    }
    QString problem;
    m_store = Store::open(finals, !ok, &problem);
    if (!m_store) {
        platform::log(QStringLiteral("Kernel: '%1' cannot be opened after its repair: %2")
                          .arg(m_path, problem));
        // Without a store only the graph in memory is left, so nothing may be written any more.
        m_readOnly = true;
        return false;
    }
    if (!ok) {
        m_store->endRead();
        m_store->setQueryOnly();
        m_readOnly = true;
    }
    return ok;
}

// The way back from reopenStore(): closes the store, removes the unfinished ".repair" files and
// opens the package's own files as they were opened before.
void Brain::restoreStore(const std::vector<bool>& replace, bool readOnly)
{
    const QStringList finals = netFilePaths();
    m_store.reset();
    for (int i = 0; i < finals.size(); ++i)
        if (replace[size_t(i)]) removeWithJournal(repairPath(finals[i]));
    QString problem;
    m_store = Store::open(finals, readOnly, &problem);
    if (!m_store) {
        platform::log(
            QStringLiteral("Kernel: '%1' cannot be opened again: %2").arg(m_path, problem));
        m_readOnly = true;
        return;
    }
    if (readOnly) {
        m_store->endRead();
        m_store->setQueryOnly();
    }
    m_readOnly = readOnly;
    for (int i = 0; i < numberOfNets(); ++i)
        if (replace[size_t(i)])
            m_nets[size_t(i)]->m_storedNextID = m_store->files()[size_t(i)].nextID;
}

// Memory is mended first, because the files are then compared with it and written from it. After
// that come the plan, bringing payloads into memory, reopening the store where needed, deleting
// stray rows, marking what must be rewritten, one flush, and the swap of replaced files. True
// means that all of it was written; when brain is off, that a second look at memory finds nothing.
bool Brain::repairBrainAndDendriformPools(bool brain, Progress* progress)
{
    const quint32 inMemory = examinePools(true, true);
    // The search's lists follow changes the nodes tell; the mended lists
    // were made otherwise.
    for (auto& net : m_nets)
        if (net->m_searchIndex) net->m_searchIndex->noteRelinked();
    if (inMemory)
        platform::log(QStringLiteral("Kernel: '%1': %2 inconsistencies in memory were mended.")
                          .arg(m_path)
                          .arg(inMemory));
    // A silent second pass without repair shows whether the mending left anything over.
    if (!brain) return examinePools(false, false) == 0;
    QString why;
    if (!canRepairStorage(&why)) {
        platform::log(
            QStringLiteral("Kernel: the files of '%1' cannot be repaired: %2.").arg(m_path, why));
        return false;
    }

    Findings data(m_path, "files", true);
    Findings checksums(m_path, "checksums", true);
    StoragePlan plan(m_nets.size());
    examineStorage(data, &checksums, &plan);
    // A store that was opened for reading only, or whose opening failed, cannot take the repair's
    // writes and is opened anew even when no file has to be replaced.
    bool reopen = m_readOnly || m_initDidFail || m_store->isQueryOnly();
    for (bool replace : plan.replace)
        reopen = reopen || replace;

    // Payloads kept apart in files written anew must be in memory first;
    // what cannot be read is lost.
    for (int i = 0; i < numberOfNets(); ++i) {
        if (!plan.replace[size_t(i)]) continue;
        Net& net = *m_nets[size_t(i)];
        for (int t = 1; t < kNumberOfNodeTypes; ++t)
            for (Node* node = net.m_firstOfType[t]; node; node = node->m_nextOfType) {
                if (!(node->m_flags & kSwappedOutFlag)) continue;
                // Marked first: the cache pages out only what is written.
                node->markDirty(true);
                // This must happen while the old store is open; reopenStore() closes it, and the
                // new file does not have the payload.
                if (!node->swapIn()) plan.lostPayloads.append(node);
            }
    }
    for (Node* node : std::as_const(plan.lostPayloads))
        dropUnreadablePayload(node);

    // Kept for the way back: when the repair cannot be written, these states are put in place
    // again.
    const bool wasReadOnly = m_readOnly;
    const bool wasInitDidFail = m_initDidFail;
    const bool wasIncomplete = m_incomplete;
    if (reopen) {
        if (!reopenStore(plan.replace, progress)) {
            restoreStore(plan.replace, wasReadOnly);
            return false;
        }
        m_readOnly = false;
        m_initDidFail = false;
    }
    for (size_t i = 0; i < plan.replace.size(); ++i)
        if (plan.replace[i]) {
            // The IDs were found in the old file. The new one starts empty, so there is nothing to
            // delete from it.
            plan.strayRows[i].clear();
            plan.strayPayloads[i].clear();
        }
    QString problem;
    bool ok = m_store->deleteStoredRows(plan.strayRows, plan.strayPayloads, &problem);
    if (!ok)
        platform::log(QStringLiteral("Kernel: the stray rows of '%1' cannot be deleted: %2")
                          .arg(m_path, problem));
    for (Node* node : std::as_const(plan.rewrite))
        if (!node->m_obsolete) node->markDirty();
    for (Node* node : std::as_const(plan.rewritePayload))
        if (!node->m_obsolete) node->markDirty(true);

    // Done before the flush, so that the split words are written along with the repair.
    splitJoinedWords();
    // A net lost at the open is given up now, so that the atoms only it
    // linked can go with the flush.
    m_incomplete = false;
    for (auto& net : m_nets)
        net->m_checkAllForOrphans = true;
    // After a failed deletion the flush is not tried at all, and the failure branch below restores
    // the store.
    ok = ok && flushContents();
    if (ok && reopen) {
        const bool anyReplaced =
            std::find(plan.replace.begin(), plan.replace.end(), true) != plan.replace.end();
        // Only now that the new files are complete do they take the places of the old ones.
        // Without replaced files the reopened store simply stays in use.
        if (anyReplaced && !placeRepairedFiles(plan.replace)) return false;
    } else if (!ok) {
        // When the store was not reopened, it is still the one from before and needs no restoring.
        if (reopen) {
            restoreStore(plan.replace, wasReadOnly);
            m_initDidFail = wasInitDidFail;
        }
        m_incomplete = wasIncomplete;
        platform::log(QStringLiteral("Kernel: the repair of '%1' could not be written; its files "
                                     "are as they were.")
                          .arg(m_path));
        return false;
    }
    // What the open counted is mended now.
    m_failedNeurons = m_failedAtomics = m_failedInit = 0;
    m_failedParents = m_failedChilds = m_failedConnections = 0;
    m_failedSwapIns = 0;
    if (data.count || checksums.count)
        platform::log(QStringLiteral("Kernel: '%1': %2 inconsistencies and %3 checksum errors in "
                                     "its files were mended.")
                          .arg(m_path)
                          .arg(data.count)
                          .arg(checksums.count));
    return true;
}

// Returns the sum over all nets and logs only when something was split.
quint32 Brain::splitJoinedWords()
{
    quint32 n = 0;
    for (auto& net : m_nets)
        n += net->splitJoinedWords();
    if (n)
        platform::log(QStringLiteral("Kernel: '%1': %2 words joined by full stops or at signs "
                                     "were split.")
                          .arg(m_path)
                          .arg(n));
    return n;
}

// ------------------------------------------------------------------ testing

void Brain::testingAddParentLinks(Node* child, Node* parent, qint32 delta)
{
    // Changes the child's side only. The parent's links stay as they are, so the two disagree,
    // which is what the parent check must find.
    if (!child || !parent || !delta) return;
    if (delta > 0) {
        child->m_parents.add(parent, quint32(delta));
        child->m_parentLinks += quint32(delta);
    } else {
        // Takes off what remove() reports, not delta: asking for more links than the list has does
        // not push the sum below zero.
        child->m_parentLinks -= child->m_parents.remove(parent, quint32(-delta));
    }
}

// The target gets no parent entry, and neither the target nor the count is tested, so links to
// nothing, to the container itself or with a count of 0 can be made.
void Brain::testingAppendLink(TreeNode* container, Node* target, quint16 count)
{
    if (container) container->m_links.append(Synapse(target, count));
}

// The row's parent list is left alone, and null or a row of another net is taken too.
void Brain::testingAppendRow(Table* table, Node* row)
{
    if (table) table->m_rows.append(row);
}

// Takes the node out of its walk only; this call leaves the ID table alone, so the node is then
// known by ID but in no walk.
void Brain::testingLeaveWalk(Node* node)
{
    if (node && node->m_net) node->m_net->removeFromTypeList(node);
}

// The counterpart of testingLeaveWalk(). It does not ask whether the node is in a walk already.
void Brain::testingJoinWalk(Node* node)
{
    if (node && node->m_net) node->m_net->appendToTypeList(node);
}

} // namespace kernel
