/*
 * Loads an old database package into memory and answers lookups on it. Package::open reads one
 * file per net through readNet, which turns the bytes into nodes stored under net and ID, and then
 * checks that tables and databases list the right kinds of members. A package is handed out only
 * when every net parsed completely; otherwise the caller gets null and an error code. The free
 * functions at the end work on the loaded nodes: they follow a row's links through Package::node
 * and convert columns and atoms to numbers, text, dates or bytes, giving null, zero or empty
 * values when something is missing.
 */
#include "Zaro/exchange/legacy/KBase1Package.h"

#include "platform/Coding.h"
#include "platform/Log.h"
#include "platform/RtfReader.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QTextDocument>

#include <cstring>

namespace legacy {

namespace {

// The net fills the upper 32 bits and the ID the lower, so equal IDs in different nets stay apart:
// net 1, ID 5 gives 0x100000005.
quint64 key(const NodeRef& ref)
{
    return (quint64(ref.net) << 32) | ref.id;
}

// A cursor over one file's bytes: every read checks what is left, and a
// failed read leaves the cursor failed for good.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_position == m_bytes.size(); }
    qsizetype left() const { return m_bytes.size() - m_position; }

    // Reads a big-endian number. A failed read also gives 0, so callers must ask ok() before they
    // take a 0 at face value.
    quint64 number(int width)
    {
        if (!take(width)) return 0;
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.constData() + m_position);
        m_position += width;
        return platform::readBigEndian(p, width);
    }
    // The length is checked before anything is copied, so a damaged length prefix cannot cause a
    // huge allocation or overflow the cast.
    QByteArray bytes(quint64 length)
    {
        if (!take(length)) return {};
        QByteArray out = m_bytes.mid(m_position, qsizetype(length));
        m_position += qsizetype(length);
        return out;
    }
    // A length-prefixed (u32) run of bytes.
    QByteArray block() { return bytes(number(4)); }
    // For a count that cannot be true although reading it succeeded; from then on it is handled
    // like a file that ended early.
    void fail() { m_ok = false; }

private:
    // Compares with what is left instead of adding to the position, so a huge width cannot wrap
    // around. It does not move the cursor; the callers do that after a success.
    bool take(quint64 width)
    {
        if (!m_ok || width > quint64(left())) {
            m_ok = false;
            return false;
        }
        return true;
    }
    // Only a reference: the byte array must outlive the reader.
    const QByteArray& m_bytes;
    qsizetype m_position = 0;
    bool m_ok = true;
};

// Malformed UTF-8 gives an empty string; only ok tells that from a text that really is empty.
QString utf8(const QByteArray& bytes, bool* ok = nullptr)
{
    std::optional<QString> text = platform::decodeStrictUtf8(bytes);
    if (ok) *ok = text.has_value();
    return text ? *text : QString();
}

} // namespace

QString Package::lockFileName(const QString& fileName)
{
    return fileName + QStringLiteral(".lock");
}

QString Package::netFileName(const QString& fileName, int number, const QString& extension)
{
    return QStringLiteral("%1-%2.%3").arg(fileName).arg(number).arg(extension);
}

// Gives null on failure, with the reason in error if the caller passed one. InUse is the one
// failure that is not logged here; the caller can try again with override, which skips the lock
// test.
std::unique_ptr<Package> Package::open(const QString& folder, const QString& fileName,
                                       const QString& extension, bool override, OpenError* error)
{
    OpenError dummy = OpenError::None;
    OpenError& result = error ? *error : dummy;
    result = OpenError::None;
    const QDir dir(folder);
    if (!QFileInfo(folder).isDir()) {
        platform::log(QStringLiteral("There is no older database at %1.").arg(folder));
        result = OpenError::Unreadable;
        return nullptr;
    }
    if (!override && QFileInfo::exists(dir.absoluteFilePath(lockFileName(fileName)))) {
        result = OpenError::InUse;
        return nullptr;
    }
    std::unique_ptr<Package> package(new Package);
    for (int i = 0; i < kNumberOfNets; ++i) {
        // File names count from 1 but nets from 0, so net 0 lies in the file numbered 1.
        const QString path = dir.absoluteFilePath(netFileName(fileName, i + 1, extension));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            platform::log(QStringLiteral("The older database file %1 cannot be read: %2")
                              .arg(path, file.errorString()));
            result = OpenError::Unreadable;
            return nullptr;
        }
        const QByteArray bytes = file.readAll();
        if (!package->readNet(i, bytes, &result, path)) return nullptr;
    }
    // Tables hold rows of their own net; databases hold tables of net 0.
    for (const Node& node : std::as_const(package->m_nodes)) {
        for (quint32 member : node.members) {
            // This has to wait until the nodes are loaded, as a member may come later in the file
            // than the node listing it. A member that does not exist is accepted, so code walking
            // the members must expect null from node().
            const Node* target = package->node(node.ref.net, member);
            const bool fits = node.kind == NodeKind::Table
                                  ? (!target || target->kind == NodeKind::Row)
                                  : (!target || target->kind == NodeKind::Table);
            if (!fits) {
                platform::log(QStringLiteral("The older database %1 is damaged: node %2 of net "
                                             "%3 lists node %4 of the wrong kind.")
                                  .arg(folder)
                                  .arg(node.ref.id)
                                  .arg(node.ref.net)
                                  .arg(member));
                result = OpenError::Unreadable;
                return nullptr;
            }
        }
    }
    return package;
}

// Parses one net: a 12-byte header, then count nodes. Nodes read before a failure stay in the
// package, which open then discards.
bool Package::readNet(int index, const QByteArray& bytes, OpenError* error, const QString& path)
{
    Reader in(bytes);
    const auto damaged = [&](const QString& why) {
        platform::log(QStringLiteral("The older database file %1 is damaged: %2").arg(path, why));
        *error = OpenError::Unreadable;
        return false;
    };
    const quint64 magic = in.number(4);
    const quint64 version = in.number(2);
    const quint64 net = in.number(2);
    const quint64 count = in.number(4);
    // One test covers all four header reads, because a failed reader stays failed.
    if (!in.ok() || magic != kMagic) return damaged(QStringLiteral("it has no header."));
    if (version != kVersion) {
        platform::log(QStringLiteral("The older database file %1 is of an unknown version (%2).")
                          .arg(path)
                          .arg(version));
        *error = OpenError::UnknownVersion;
        return false;
    }
    if (net != quint64(index)) return damaged(QStringLiteral("it belongs to net %1.").arg(net));
    // Every node takes at least nine bytes: a count beyond that is a lie.
    if (count > quint64(in.left()) / 9) return damaged(QStringLiteral("its node count is wrong."));
    for (quint64 n = 0; n < count; ++n) {
        Node node;
        const quint64 kind = in.number(1);
        node.ref = NodeRef{quint16(index), quint32(in.number(4))};
        in.number(4); // flags of the old kernel, not used by the export
        // Must precede the ID test: a cut-off read yields 0 and would be reported as a node with
        // ID 0 instead of a short file.
        if (!in.ok()) break;
        if (node.ref.id == 0) return damaged(QStringLiteral("a node has ID 0."));
        switch (kind) {
        case quint64(NodeKind::Atom): {
            node.kind = NodeKind::Atom;
            const quint64 atomClass = in.number(1);
            if (atomClass < 1 || atomClass > 5)
                return damaged(QStringLiteral("atom %1 has an unknown class.").arg(node.ref.id));
            node.atomClass = AtomClass(atomClass);
            node.data = in.block();
            // atomDate needs exactly eight bytes. The ok() test leaves a truncated block to the
            // "cut short" message below.
            if (node.atomClass == AtomClass::Date && in.ok() && node.data.size() != 8)
                return damaged(QStringLiteral("date %1 is not 8 bytes.").arg(node.ref.id));
            break;
        }
        case quint64(NodeKind::Row): {
            node.kind = NodeKind::Row;
            node.data = in.block();
            const quint64 columns = in.number(2);
            for (quint64 c = 0; c < columns && in.ok(); ++c) {
                const quint16 number = quint16(in.number(2));
                Column column;
                const quint64 columnKind = in.number(1);
                if (columnKind == quint64(ColumnKind::Unsigned)) {
                    column.kind = ColumnKind::Unsigned;
                    column.number = in.number(8);
                } else if (columnKind == quint64(ColumnKind::Text) ||
                           columnKind == quint64(ColumnKind::Blob)) {
                    column.kind = ColumnKind(columnKind);
                    column.bytes = in.block();
                } else if (in.ok()) {
                    return damaged(
                        QStringLiteral("row %1 has a column of unknown kind.").arg(node.ref.id));
                }
                node.columns.insert(number, column);
            }
            const quint64 runs = in.number(2);
            for (quint64 r = 0; r < runs && in.ok(); ++r) {
                LinkRun run;
                run.node.net = quint16(in.number(2));
                run.node.id = quint32(in.number(4));
                run.count = quint16(in.number(2));
                // Only the net number is checked. The target may lie in a net that is not loaded
                // yet, so a link to a missing node shows up later as null from linkAt.
                if (in.ok() && run.node.net >= kNumberOfNets)
                    return damaged(QStringLiteral("row %1 links into net %2.")
                                       .arg(node.ref.id)
                                       .arg(run.node.net));
                node.runs.append(run);
            }
            ++m_rowsInNet[index];
            break;
        }
        case quint64(NodeKind::Table):
        case quint64(NodeKind::Database): {
            node.kind = NodeKind(kind);
            if (node.kind == NodeKind::Table) {
                bool ok = true;
                node.name = utf8(in.block(), &ok);
                if (in.ok() && !ok)
                    return damaged(QStringLiteral("table %1 has a damaged name.").arg(node.ref.id));
            }
            const quint64 members = in.number(4);
            // Each member takes four bytes: with 10 bytes left, a count of 3 fails because 10 / 4
            // is 2. This stops the loop from starting on a false count.
            if (members > quint64(in.left()) / 4) in.fail();
            for (quint64 m = 0; m < members && in.ok(); ++m)
                node.members.append(quint32(in.number(4)));
            if (node.kind == NodeKind::Database) {
                // firstDatabase looks its ID up in net 0 only, so a database elsewhere could not
                // be found.
                if (index != 0) return damaged(QStringLiteral("a database object outside net 0."));
                m_databases.append(node.ref.id);
            }
            break;
        }
        default:
            if (in.ok())
                return damaged(
                    QStringLiteral("node %1 has an unknown kind %2.").arg(node.ref.id).arg(kind));
        }
        // Leaves before the insert, so a half-read node never gets into m_nodes.
        if (!in.ok()) break;
        if (m_nodes.contains(key(node.ref)))
            return damaged(QStringLiteral("node %1 is there twice.").arg(node.ref.id));
        m_nodes.insert(key(node.ref), std::move(node));
    }
    if (!in.ok()) return damaged(QStringLiteral("it is cut short."));
    if (!in.atEnd()) return damaged(QStringLiteral("bytes follow its last node."));
    return true;
}

// The pointer leads into m_nodes and is valid only while the package lives; KBase1 keeps such
// pointers for its root and properties.
const Node* Package::node(const NodeRef& ref) const
{
    auto it = m_nodes.constFind(key(ref));
    return it == m_nodes.constEnd() ? nullptr : &*it;
}

const Node* Package::firstDatabase() const
{
    return m_databases.isEmpty() ? nullptr : node(0, m_databases.first());
}

// The name must match exactly, including case; the first match in member order wins, and missing
// members are passed over.
const Node* Package::tableNamed(const Node& database, const QString& name) const
{
    for (quint32 id : database.members) {
        const Node* table = node(database.ref.net, id);
        if (table && table->kind == NodeKind::Table && table->name == name) return table;
    }
    return nullptr;
}

int Package::numberOfRowsInNet(int net) const
{
    return net >= 0 && net < kNumberOfNets ? m_rowsInNet[net] : 0;
}

// Finds link n, counted from 0, in the run-length list. With run counts 3, 0 and 2, links 0 to 2
// lead to the first node, 3 and 4 to the third, and 5 gives null. A run of count 0 never matches,
// since it does not raise the sum.
const Node* linkAt(const Package& package, const Node& row, int n)
{
    if (n < 0) return nullptr;
    qint64 running = 0;
    for (const LinkRun& run : row.runs) {
        running += run.count;
        if (running > n) return package.node(run.node);
    }
    return nullptr;
}

// An atom without bytes and a row without data, columns and runs count as empty; a table or
// database has content even with no members.
bool hasContent(const Node* node)
{
    if (!node) return false;
    switch (node->kind) {
    case NodeKind::Atom:
        return !node->data.isEmpty();
    case NodeKind::Row:
        return !node->data.isEmpty() || !node->columns.isEmpty() || !node->runs.isEmpty();
    default:
        return true;
    }
}

// Only link 0 counts, which is the first run with a count above 0. A table behind a later link is
// not found.
const Node* childTable(const Package& package, const Node& row)
{
    for (const LinkRun& run : row.runs) {
        if (run.count == 0) continue;
        const Node* first = package.node(run.node);
        return first && first->kind == NodeKind::Table ? first : nullptr;
    }
    return nullptr;
}

// Text and blob columns are parsed as decimal: " 42 " gives 42, "12a" gives 0. A missing column
// also gives 0, so the two cannot be told apart.
quint64 unsignedAtColumn(const Node& row, quint16 column)
{
    auto it = row.columns.constFind(column);
    if (it == row.columns.constEnd()) return 0;
    if (it->kind == ColumnKind::Unsigned) return it->number;
    bool ok = false;
    const quint64 value = utf8(it->bytes).trimmed().toULongLong(&ok);
    return ok ? value : 0;
}

QString textAtColumn(const Node& row, quint16 column)
{
    auto it = row.columns.constFind(column);
    if (it == row.columns.constEnd()) return QString();
    if (it->kind == ColumnKind::Unsigned) return QString::number(it->number);
    if (it->kind == ColumnKind::Blob) return QString();
    return utf8(it->bytes);
}

// Text columns are returned too, as their raw undecoded bytes.
QByteArray blobAtColumn(const Node& row, quint16 column)
{
    auto it = row.columns.constFind(column);
    return it == row.columns.constEnd() || it->kind == ColumnKind::Unsigned ? QByteArray()
                                                                            : it->bytes;
}

// RTF and HTML go through a QTextDocument and lose their formatting. Malformed UTF-8 empties a
// plain text atom, while in HTML the bad bytes are merely replaced.
QString atomText(const Node* atom)
{
    if (!atom || atom->kind != NodeKind::Atom) return QString();
    switch (atom->atomClass) {
    case AtomClass::Text:
        return utf8(atom->data);
    case AtomClass::RTF: {
        QTextDocument document;
        if (!platform::RtfReader::read(atom->data, &document)) return QString();
        return document.toPlainText();
    }
    case AtomClass::HTML: {
        QTextDocument document;
        document.setHtml(QString::fromUtf8(atom->data));
        return document.toPlainText();
    }
    default:
        return QString();
    }
}

std::optional<double> atomDate(const Node* atom)
{
    if (!atom || atom->kind != NodeKind::Atom || atom->atomClass != AtomClass::Date ||
        atom->data.size() != 8)
        return std::nullopt;
    const quint64 bits =
        platform::readBigEndian(reinterpret_cast<const unsigned char*>(atom->data.constData()), 8);
    double seconds = 0;
    // The eight bytes are the bit pattern of a double, not an integer: 0x3FF0000000000000 becomes
    // 1.0. Copying the bits avoids a numeric conversion and an aliasing violation.
    std::memcpy(&seconds, &bits, sizeof seconds);
    return seconds;
}

// The atom's class is not looked at, so RTF, HTML or a date comes back as its stored bytes.
QByteArray atomBlob(const Node* atom)
{
    return atom && atom->kind == NodeKind::Atom ? atom->data : QByteArray();
}

} // namespace legacy
