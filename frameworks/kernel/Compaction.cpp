// The brain's maintenance: backups that keep generations, compaction of the
// net files and the renumbering of the record net's IDs.

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Store.h"
#include "platform/Log.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace kernel {

namespace {

// True means that nothing is left at path, so a path that was never there counts as success.
bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows a link and is false for one whose target is gone, so the link is asked for
    // separately; otherwise a dangling link would stay behind and block a later rename.
    if (!info.exists() && !info.isSymLink()) return true;
    // A link is removed as a file, even when it points to a folder: what it points to must not be
    // emptied.
    if (info.isSymLink() || !info.isDir()) return QFile::remove(path);
    return QDir(path).removeRecursively();
}

// Whether node names a node of net in what the store keeps of it: its links,
// its rows or the order of its parents.
bool namesNodeOf(const Node* node, const Net* net)
{
    // Synapses may have no neuron, hence the null test before the net is compared.
    if (auto* tree = dynamic_cast<const TreeNode*>(node))
        for (const Synapse& link : tree->linkedNodes())
            if (link.neuron() && link.neuron()->net() == net) return true;
    if (node->isRow())
        for (const Synapse& parent : node->parents())
            if (parent.neuron() && parent.neuron()->net() == net) return true;
    return false;
}

} // namespace

// ------------------------------------------------------------------ Store

bool Store::pageCounts(int net, qint64* pages, qint64* freePages)
{
    // A placeholder has no counts to give; false tells the caller to leave this net out of its
    // sums.
    if (net < 0 || net >= int(m_files.size()) || m_files[size_t(net)].placeholder) return false;
    const char* schema = schemaName(net);
    qint64* out[] = {pages, freePages};
    const char* pragmas[] = {"page_count", "freelist_count"};
    for (int k = 0; k < 2; ++k) {
        const QByteArray sql = QByteArray("PRAGMA ") + schema + '.' + pragmas[k];
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return false;
        }
        const bool ok = sqlite3_step(st) == SQLITE_ROW;
        if (ok) *out[k] = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        if (!ok) return false;
    }
    return true;
}

bool Store::vacuum(int net, QString* error)
{
    if (m_readOnly || net < 0 || net >= int(m_files.size()) || m_files[size_t(net)].placeholder) {
        if (error) *error = QStringLiteral("file %1 cannot be rewritten").arg(net + 1);
        return false;
    }
    // SQLite refuses VACUUM inside a transaction, so none may be open here. That is why compaction
    // calls this only after renumberIDs() has committed or rolled back.
    return exec(QStringLiteral("VACUUM %1").arg(QLatin1String(schemaName(net))), error);
}

// Runs inside the transaction that renumberIDs() opens. The node rows are dropped because
// writeNet() writes them all again afterwards; payloads are not written again, only moved to their
// new IDs. moves must name each payload to be kept, also where its ID does not change, since a row
// left negative is deleted at the end.
bool Store::prepareRenumbering(int net, const std::vector<std::pair<quint32, quint32>>& moves)
{
    const QString s = QLatin1String(schemaName(net));
    if (!exec(QStringLiteral("DELETE FROM %1.node").arg(s))) return false;
    // Through negative IDs, so that no move lands on a row still to move.
    if (!exec(QStringLiteral("UPDATE %1.payload SET id = -id").arg(s))) return false;
    sqlite3_stmt* st = nullptr;
    const QByteArray sql =
        QStringLiteral("UPDATE %1.payload SET id = ? WHERE id = ?").arg(s).toUtf8();
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return fail(QStringLiteral("renumbering net %1").arg(net));
    }
    for (const auto& [from, to] : moves) {
        sqlite3_bind_int64(st, 1, qint64(to));
        // Widened before it is negated: minus a quint32 would wrap to a large positive number. For
        // the move (7, 3) the row waits at -7 and becomes 3.
        sqlite3_bind_int64(st, 2, -qint64(from));
        if (sqlite3_step(st) != SQLITE_DONE) {
            sqlite3_finalize(st);
            return fail(
                QStringLiteral("moving the payload of node %1 of net %2").arg(from).arg(net));
        }
        // A statement has to be reset before new values can be bound to it for the next move.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // What no live node owns any more.
    return exec(QStringLiteral("DELETE FROM %1.payload WHERE id < 0").arg(s));
}

// ------------------------------------------------------------------ Brain

bool Brain::backupCopy(bool flushFirst, const QString& folder, int numberOfBackups)
{
    // A relative folder stays inside the package, as for a plain copy.
    const bool climbs = !QDir::isAbsolutePath(folder) &&
                        folder.split(QLatin1Char('/')).contains(QStringLiteral(".."));
    // Only a relative folder is refused for a ".." part, and wherever it stands: "a/../b" fails as
    // well as "../b".
    if (!m_store || folder.isEmpty() || folder.contains(QChar(0)) || climbs) {
        platform::log(QStringLiteral("Kernel: no backup of '%1' into '%2'.").arg(m_path, folder));
        return false;
    }
    const QString target = folderPath(folder);
    // Here the target is the brain's own path, which must not be renamed away as an old
    // generation, so the plain copy takes over.
    if (target == QDir::cleanPath(m_absolutePath)) return backupCopy(flushFirst, folder);
    const QString pending = target + QStringLiteral(".new");
    // The new copy is made beside the target and checked before any older backup is touched. What
    // an earlier attempt left under the ".new" name goes first. The order of the three tests
    // matters, as each needs the one before it to have succeeded.
    if (!removeTree(pending) || !backupCopy(flushFirst, pending) || !hasBackupInFolder(pending)) {
        removeTree(pending);
        platform::log(QStringLiteral("Kernel: the backup of '%1' could not be made; the older "
                                     "ones are kept.")
                          .arg(m_path));
        return false;
    }
    if (numberOfBackups <= 0) {
        // Only the newest is kept: the old one goes once the new one is in place.
        const QString old = target + QStringLiteral(".old");
        removeTree(old);
        const bool hadOne = QFileInfo::exists(target);
        // The old backup steps aside under ".old" and is deleted only when the new one has its
        // name, so at each moment one complete copy exists under some name.
        if ((hadOne && !QDir().rename(target, old)) || !QDir().rename(pending, target)) {
            // The second rename failed after the first had worked: the old backup gets its name
            // back.
            if (hadOne && !QFileInfo::exists(target)) QDir().rename(old, target);
            platform::log(QStringLiteral("Kernel: the backup of '%1' could not be put in place.")
                              .arg(m_path));
            return false;
        }
        removeTree(old);
        return true;
    }
    // The rotation has to come first, because it frees the target's name for the pending copy.
    if (!rotateBackups(folder, numberOfBackups) || !QDir().rename(pending, target)) {
        platform::log(
            QStringLiteral("Kernel: the backup generations of '%1' could not be moved; the new "
                           "copy stays in '%2'.")
                .arg(m_path, pending));
        return false;
    }
    return true;
}

// The share of free pages over all files together, not the mean of each file's share: 50 free of
// 100 pages and none free of 900 give 0.05. Files that cannot be counted are left out, and without
// any pages the answer is 0.
double Brain::orphanedSpace() const
{
    if (!m_store) return 0.0;
    qint64 pages = 0, freePages = 0;
    for (int i = 0; i < numberOfNets(); ++i) {
        qint64 p = 0, f = 0;
        if (m_store->pageCounts(i, &p, &f)) {
            pages += p;
            freePages += f;
        }
    }
    return pages > 0 ? double(freePages) / double(pages) : 0.0;
}

bool Brain::shouldOptimizeIDs() const
{
    const Net* net = neuralNetAtIndex(0);
    if (!net || !m_store || m_readOnly) return false;
    const quint64 handedOut = net->m_nextID > kFirstID ? net->m_nextID - kFirstID : 0;
    const quint64 live = net->m_byID.size();
    // Worth it when more than half of the IDs handed out are unused and the unused ones exceed
    // 4096: 12000 handed out with 5000 live qualifies, 4000 with 100 live does not. Past half of
    // the ID range it is done however dense the IDs are. The subtraction cannot wrap, since it is
    // reached only when handedOut is above 2 * live.
    return (handedOut > 2 * live && handedOut - live > 4096) || net->m_nextID > kLastID / 2;
}

// Needs an open store and a brain without unwritten changes, because the way back from a failure
// clears all store marks. The IDs change in memory first, then the files follow in one
// transaction; if that fails the old IDs are put back. index is not checked.
bool Brain::renumberIDs(int index)
{
    Net& net = *m_nets[size_t(index)];
    std::vector<Node*> live;
    for (int t = 0; t < kNumberOfNodeTypes; ++t)
        for (Node* node = net.m_firstOfType[t]; node; node = node->m_nextOfType)
            live.push_back(node);
    // Dropped atoms and contexts may be linked again (and then take their
    // ID back); destroyed rows and tables never come back, so theirs may
    // stay as they are.
    std::vector<Node*> tombstones;
    for (Node* buried : net.m_buried)
        if (buried->m_obsolete && (buried->m_type == AtomType || buried->m_type == ContextType))
            tombstones.push_back(buried);
    const auto byID = [](const Node* a, const Node* b) { return a->m_id < b->m_id; };
    // Sorted by old ID, so the nodes keep their relative order and the new IDs come out the same
    // for the same content.
    std::sort(live.begin(), live.end(), byID);
    std::sort(tombstones.begin(), tombstones.end(), byID);

    // The new IDs: the live nodes in their order from the first ID on, then
    // the atoms and contexts that may come back (they must not meet a live
    // node's ID).
    std::vector<std::pair<Node*, quint32>> previous;
    std::vector<std::pair<quint32, quint32>> payloadMoves;
    quint32 next = kFirstID;
    bool moves = false;
    for (Node* node : live) {
        if (node->m_id != next) moves = true;
        previous.emplace_back(node, node->m_id);
        // Noted even when the ID stays the same: prepareRenumbering() turns all payload IDs
        // negative and deletes those that no move brings back.
        if (node->m_payload && node->m_payload->heavy()) payloadMoves.emplace_back(node->m_id, next);
        ++next;
    }
    // Already without holes, and the next ID stands right behind the tombstones: nothing is
    // written. With three live nodes, one tombstone and first ID F, that is a next ID of F + 4.
    if (!moves && net.m_nextID == next + quint32(tombstones.size())) return true;
    for (Node* node : tombstones)
        previous.emplace_back(node, node->m_id);
    const quint32 oldNextID = net.m_nextID;

    // Goes both ways: true numbers the nodes in the order of previous, false gives each its old
    // ID. The live nodes stand first in previous, so they get the very IDs that payloadMoves was
    // built with. Obsolete nodes get an ID but no entry in m_byID.
    auto assign = [&](bool renumbered) {
        net.m_byID.clear();
        quint32 id = kFirstID;
        for (auto& [node, old] : previous) {
            node->m_id = renumbered ? id++ : old;
            if (!node->m_obsolete) net.m_byID.insert(node->m_id, node);
        }
        net.m_nextID = renumbered ? id : oldNextID;
        // The atom index holds IDs: it is made again at the next look-up.
        net.m_atoms.clear();
        net.m_atomIndexBuilt = false;
    };
    // Must happen before writeNet(), which is to store the new IDs.
    assign(true);

    // Every node of the net is written again, and every node elsewhere that
    // names one of them.
    for (Node* node : live) {
        node->m_store |= Node::StoreDirty;
        net.enqueue(node);
    }
    for (const auto& other : m_nets) {
        // The nodes of this net are all queued already.
        if (other.get() == &net) continue;
        for (int t = 0; t < kNumberOfNodeTypes; ++t)
            for (Node* node = other->m_firstOfType[t]; node; node = node->m_nextOfType)
                if (namesNodeOf(node, &net)) {
                    node->m_store |= Node::StoreDirty;
                    other->enqueue(node);
                }
    }

    QString problem;
    bool ok = m_store->begin(&problem);
    if (ok) {
        m_flushing = true;
        // Has to come before the nets are written, as it empties the node table that writeNet()
        // fills again.
        ok = m_store->prepareRenumbering(index, payloadMoves);
        std::vector<bool> wrote(m_nets.size(), false);
        for (size_t i = 0; i < m_nets.size() && ok; ++i) {
            bool w = false;
            ok = m_store->writeNet(*m_nets[i], &w);
            wrote[i] = w;
        }
        if (!ok) problem = m_store->lastError();
        Store::Commit committed = Store::NotCommitted;
        if (ok) {
            committed = m_store->commit(&problem);
            // Any answer other than NotCommitted means that the files hold the new IDs, so memory
            // must keep them too.
            ok = committed != Store::NotCommitted;
        }
        m_flushing = false;
        if (ok) {
            // The flush is closed for all the nets, but didWrite() is called only for those that
            // writeNet() reported as written.
            for (size_t i = 0; i < m_nets.size(); ++i) {
                m_nets[i]->commitFlush();
                if (wrote[i]) m_nets[i]->didWrite();
                m_nets[i]->didFlush();
            }
            platform::log(QStringLiteral("Kernel: the IDs of net %1 of '%2' were renumbered "
                                         "(%3 nodes, next ID %4 instead of %5).")
                              .arg(index)
                              .arg(m_path)
                              .arg(live.size())
                              .arg(net.m_nextID)
                              .arg(oldNextID));
            return true;
        }
        m_store->rollback();
    }
    // Nothing reached the files: every node gets its ID back and nothing
    // stays marked (everything was written before).
    for (auto& n : m_nets) {
        n->abortFlush();
        // Clearing the marks loses nothing, since they were all set by this method. Left in place,
        // they would make the next flush write nodes that have not changed.
        for (Node* node : n->m_queue)
            node->m_store &= quint8(~(Node::StoreQueued | Node::StoreDirty | Node::StoreAgain));
        n->m_queue.clear();
        n->m_changed = false;
    }
    assign(false);
    platform::log(
        QStringLiteral("Kernel: the IDs of '%1' could not be renumbered; they stay as they "
                       "were: %2")
            .arg(m_path, problem));
    return false;
}

// The order is flush, backup, renumbering, vacuum. The backup is thus taken before the IDs change,
// and the vacuum comes last so that it also gives back the pages the renumbering freed. A failed
// flush or backup ends the work before anything is rewritten.
bool Brain::compressContentsAndUpdate(const CompressOptions& options, quint32* errors)
{
    quint32 ignored = 0;
    // Bound to the caller's counter or to a local one, so the code below can count without asking
    // whether errors is null.
    quint32& failed = errors ? *errors : ignored;
    failed = 0;
    if (!m_store || m_readOnly || m_flushing) {
        platform::log(
            QStringLiteral("Kernel: '%1' cannot be compacted (%2).")
                .arg(m_path, !m_store ? QStringLiteral("closed") : QStringLiteral("read-only")));
        return false;
    }
    if ((options.update || options.optimizeIDs) && hasChanges() && !flushContents()) return false;
    if (options.backup && !backupCopy(false, options.inFolder, options.numberOfBackups))
        return false;
    bool ok = true;
    if (options.optimizeIDs) {
        // Changes may still be there after the flush above. renumberIDs() would drop their marks
        // if it failed, so it is not started; the files are compacted all the same.
        if (hasChanges()) {
            platform::log(QStringLiteral("Kernel: '%1' holds changes that were not written; its "
                                         "IDs are not renumbered.")
                              .arg(m_path));
            ok = false;
        } else if (!renumberIDs(0)) {
            ok = false;
        }
    }
    for (int i = 0; i < numberOfNets(); ++i) {
        if (options.progress)
            options.progress->stepProgress(netFileName(m_fileName, i + 1, m_fileExtension));
        if (m_store->isStandIn(i)) continue;
        QString problem;
        // One file that fails does not keep the others from being compacted; it is logged and
        // counted.
        if (!m_store->vacuum(i, &problem)) {
            ++failed;
            platform::log(
                QStringLiteral("Kernel: %1 of '%2' could not be compacted: %3")
                    .arg(netFileName(m_fileName, i + 1, m_fileExtension), m_path, problem));
        }
    }
    // *errors counts only files that could not be compacted. A renumbering that failed or was
    // skipped gives false with a count of 0.
    return ok && failed == 0;
}

bool Brain::compressContentsOnlyIfNecessary(const CompressOptions& options,
                                            double orphanedSpaceIsAbove, quint32* errors)
{
    // Set here because the early returns below do not reach the method that clears it.
    if (errors) *errors = 0;
    if (!m_store || m_readOnly) return false;
    // True here means that nothing had to be done. The limit itself is still accepted: with 0.25
    // given, a share of exactly 0.25 starts no compaction.
    if (orphanedSpace() <= orphanedSpaceIsAbove) return true;
    return compressContentsAndUpdate(options, errors);
}

} // namespace kernel
