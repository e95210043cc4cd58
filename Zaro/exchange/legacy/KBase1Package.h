#pragma once
// The node graph of a package of the older generation ("zrBase"), read
// once and kept in memory. The package holds ten net files
// "<name>-1.<ext>" … "<name>-10.<ext>" (the reader opens "Zaro" /
// "database"); their byte layout is written down in docs/legacy.md. Nothing
// here ever writes into the package.
//
// Every length and reference read from a file is checked against what is
// there: a damaged or cut-short file fails the open with a log line, never
// reads past its end.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace legacy {

enum class NodeKind : quint8 { Atom = 1, Row = 2, Table = 3, Database = 4 };
enum class AtomClass : quint8 { Text = 1, Date = 2, Blob = 3, RTF = 4, HTML = 5 };
enum class ColumnKind : quint8 { Unsigned = 1, Text = 2, Blob = 3 };

struct NodeRef {
    quint16 net = 0;
    quint32 id = 0;
    friend bool operator==(const NodeRef&, const NodeRef&) = default;
};

struct Column {
    ColumnKind kind = ColumnKind::Unsigned;
    quint64 number = 0;
    QByteArray bytes; // text (UTF-8) or BLOB
};

struct LinkRun {
    NodeRef node;
    quint16 count = 0;
};

struct Node {
    NodeKind kind = NodeKind::Atom;
    NodeRef ref;
    // Atoms: the payload; rows: their own text (UTF-8).
    AtomClass atomClass = AtomClass::Text;
    QByteArray data;
    // Rows.
    QMap<quint16, Column> columns;
    QList<LinkRun> runs;
    // Tables: name and row IDs (rows of the table's own net); databases:
    // the IDs of their tables.
    QString name;
    QList<quint32> members;
};

// Why an open failed; the numbers the shell's in-use question looks for.
enum class OpenError {
    None = 0,
    Unreadable = 2,    // missing or damaged files
    InUse = 3,         // the package is marked open by another program
    UnknownVersion = 6 // files of a version this reader does not know
};

class Package {
public:
    static constexpr int kNumberOfNets = 10;
    static constexpr quint32 kMagic = 0x5A524E31; // "ZRN1"
    static constexpr quint16 kVersion = 1;
    // The in-use mark a running program of that generation keeps in the
    // package: "<name>.lock".
    static QString lockFileName(const QString& fileName);
    static QString netFileName(const QString& fileName, int number, const QString& extension);

    // Reads every net file; nullptr and *error when it cannot. override
    // reads a package marked in use all the same.
    static std::unique_ptr<Package> open(const QString& folder, const QString& fileName,
                                         const QString& extension, bool override,
                                         OpenError* error = nullptr);

    const Node* node(const NodeRef& ref) const;
    const Node* node(quint16 net, quint32 id) const { return node(NodeRef{net, id}); }
    // Net 0's first database object; null when there is none.
    const Node* firstDatabase() const;
    // A table of the database object by name; null when missing.
    const Node* tableNamed(const Node& database, const QString& name) const;
    // Rows in net n, all kinds.
    int numberOfRowsInNet(int net) const;

private:
    Package() = default;
    bool readNet(int index, const QByteArray& bytes, OpenError* error, const QString& path);

    QHash<quint64, Node> m_nodes;
    QList<quint32> m_databases; // net 0, in file order
    int m_rowsInNet[kNumberOfNets] = {};
};

// --- What the export reads from a row ----------------------------------------
// The n-th link of a row (counted over its runs); null when the row has fewer
// links or the node is missing.
const Node* linkAt(const Package& package, const Node& row, int n);
// Whether the node carries data (an atom with a payload, a table, a row).
bool hasContent(const Node* node);
// A row whose first non-empty run reaches a table: that table.
const Node* childTable(const Package& package, const Node& row);

quint64 unsignedAtColumn(const Node& row, quint16 column);
QString textAtColumn(const Node& row, quint16 column);
QByteArray blobAtColumn(const Node& row, quint16 column);

// Atom readers: text of a text atom (RTF: its plain text; HTML: its text).
QString atomText(const Node* atom);
// Seconds since 2001-01-01 of a date atom.
std::optional<double> atomDate(const Node* atom);
QByteArray atomBlob(const Node* atom);

} // namespace legacy
