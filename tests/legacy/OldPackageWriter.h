/*
 * Builds a package in memory, one byte array per net, and then writes each as a file behind a
 * 12-byte header. Every node is encoded as soon as its method is called, and the returned Ref or
 * ID is what later nodes embed, so children are made before the rows and tables that point to
 * them. Rows, tables and the database object go to net 0, atoms to the other nets. finish()
 * normally comes last, followed by write(), which changes nothing in the builder and can be
 * repeated.
 */
#pragma once
// Writes packages of the older generation byte by byte, as the layout in
// docs/legacy.md says: ten net files of big-endian records. The builder hands
// out node IDs and puts "Root" and "Properties" into net 0's database object.

#include "platform/Coding.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <cstring>
#include <optional>

namespace legacytest {

inline QByteArray be(quint64 value, int bytes)
{
    return platform::bigEndianBytes(value, bytes);
}
// A four-byte length, then the bytes: "x" becomes 00 00 00 01 78, and an empty block is four zero
// bytes.
inline QByteArray block(const QByteArray& bytes)
{
    return be(quint64(bytes.size()), 4) + bytes;
}

// IDs are counted per net, so an ID names a node only together with its net.
struct Ref {
    quint16 net = 0;
    quint32 id = 0;
};

// A column value: unsigned, text or BLOB.
struct Col {
    // 1 is a number, 2 text and 3 a BLOB; row() picks the encoding by it.
    quint8 kind = 1;
    quint64 number = 0;
    QByteArray bytes;
    static Col u(quint64 n) { return Col{1, n, {}}; }
    static Col t(const QString& s) { return Col{2, 0, s.toUtf8()}; }
    static Col b(const QByteArray& d) { return Col{3, 0, d}; }
};

struct RowFields {
    QMap<quint16, Col> columns;
    QMap<int, Ref> links; // link number -> node; gaps become empty runs
    QByteArray ownText;
};

class OldPackageWriter {
public:
    static constexpr int kNets = 10;

    OldPackageWriter()
    {
        // The tests for duplicate nodes and bad links count on 16 being the first ID in a net.
        for (quint32& id : m_next)
            id = 16;
    }

    // --- Raw nodes -------------------------------------------------------------
    Ref atom(quint16 net, quint8 atomClass, const QByteArray& data)
    {
        const Ref ref{net, m_next[net]++};
        add(net, be(1, 1) + be(ref.id, 4) + be(0, 4) + be(atomClass, 1) + block(data));
        return ref;
    }
    Ref text(const QString& s, quint16 net = 1) { return atom(net, 1, s.toUtf8()); }
    Ref date(double seconds)
    {
        quint64 bits = 0;
        // Copies the bit pattern instead of converting the value: 1.0 is stored as 3F F0 and six
        // zero bytes.
        std::memcpy(&bits, &seconds, sizeof bits);
        return atom(1, 2, be(bits, 8));
    }
    Ref blob(const QByteArray& data, quint16 net = 4) { return atom(net, 3, data); }
    Ref rtf(const QByteArray& data) { return atom(6, 4, data); }
    Ref html(const QByteArray& data) { return atom(3, 5, data); }

    quint32 row(const RowFields& fields)
    {
        const quint32 id = m_next[0]++;
        QByteArray bytes = be(2, 1) + be(id, 4) + be(0, 4) + block(fields.ownText);
        bytes += be(quint64(fields.columns.size()), 2);
        for (auto it = fields.columns.begin(); it != fields.columns.end(); ++it) {
            bytes += be(it.key(), 2) + be(it->kind, 1);
            // A number has a fixed eight bytes and no length; text and BLOBs carry their length in
            // front.
            bytes += it->kind == 1 ? be(it->number, 8) : block(it->bytes);
        }
        // Collected apart because the number of runs is stored before them and is known only after
        // the loop.
        QByteArray runs;
        int count = 0;
        int next = 0;
        for (auto it = fields.links.begin(); it != fields.links.end(); ++it) {
            // QMap iterates in ascending order, which this needs. Links 0 and 3 give a run for 0,
            // then next is 1, so an empty run of 3 - 1 = 2 covers links 1 and 2 before the run for
            // 3.
            if (it.key() > next) { // links without a node
                runs += be(0, 2) + be(0, 4) + be(quint64(it.key() - next), 2);
                ++count;
            }
            runs += be(it->net, 2) + be(it->id, 4) + be(1, 2);
            ++count;
            next = it.key() + 1;
        }
        bytes += be(quint64(count), 2) + runs;
        add(0, bytes);
        return id;
    }
    Ref table(const QString& name, const QList<quint32>& rows)
    {
        const Ref ref{0, m_next[0]++};
        QByteArray bytes = be(3, 1) + be(ref.id, 4) + be(0, 4) + block(name.toUtf8());
        bytes += be(quint64(rows.size()), 4);
        // Bare IDs, without a net, since rows live in net 0.
        for (quint32 r : rows)
            bytes += be(r, 4);
        add(0, bytes);
        return ref;
    }
    void database(const QList<Ref>& tables)
    {
        QByteArray bytes = be(4, 1) + be(m_next[0]++, 4) + be(0, 4) + be(quint64(tables.size()), 4);
        // Just the ID is stored, so the tables must be in net 0, where table() puts them.
        for (const Ref& t : tables)
            bytes += be(t.id, 4);
        add(0, bytes);
    }
    // Bytes appended to a net file's body as they are (for damaged files).
    void rawNode(quint16 net, const QByteArray& bytes, int nodes = 1)
    {
        m_body[net] += bytes;
        m_count[net] += nodes;
    }

    // --- Rows as the old program made them --------------------------------------
    // A document row: storage kind, document kind (flag bits 8-10) and more flags.
    quint32 document(const QString& title, int documentKind, const std::optional<Ref>& content,
                     quint64 storageKind = 0, quint64 flags = 0, RowFields fields = {})
    {
        // Columns 1 and 2 replace whatever the caller put there in fields.
        fields.columns.insert(1, Col::u(storageKind));
        // The kind is not masked: a value above 7 would spill into the flags from bit 11 on.
        fields.columns.insert(2, Col::u(flags | (quint64(documentKind) << 8)));
        // An empty title still gets link 3, pointing to a text atom without data.
        if (!title.isEmpty())
            fields.links.insert(3, text(title));
        else
            fields.links.insert(3, atom(1, 1, {}));
        if (content) fields.links.insert(7, *content);
        return row(fields);
    }
    quint32 group(const QString& title, const QString& tableName, const QList<quint32>& rows,
                  quint64 flags = 0)
    {
        RowFields fields;
        // At link 0 the table is reached by the first run, which is what makes the row a group.
        fields.links.insert(0, table(tableName, rows));
        fields.links.insert(3, text(title));
        fields.columns.insert(2, Col::u(flags));
        return row(fields);
    }

    // Net 0's database object with "Root" (these rows) and "Properties".
    void finish(const QList<quint32>& rootRows, const QStringList& properties = {})
    {
        RowFields props;
        for (int i = 0; i < properties.size(); ++i)
            props.columns.insert(quint16(i), Col::t(properties[i]));
        // Made even without properties, giving a row with no columns: a package that needs no
        // login.
        const quint32 propertiesRow = row(props);
        database({table(QStringLiteral("Root"), rootRows),
                  table(QStringLiteral("Properties"), {propertiesRow})});
    }

    QByteArray netFile(int net, quint16 version = 1) const
    {
        // The net number stored here counts from 0, while the file name in write() counts from 1.
        return be(0x5A524E31, 4) + be(version, 2) + be(quint64(net), 2) +
               be(quint64(m_count[net]), 4) + m_body[net];
    }
    bool write(const QString& folder) const
    {
        QDir().mkpath(folder);
        // Nets without nodes are written too, as a header with count 0. On false, files written
        // before the failing one stay in the folder.
        for (int n = 0; n < kNets; ++n) {
            QFile file(
                QDir(folder).absoluteFilePath(QStringLiteral("Zaro-%1.database").arg(n + 1)));
            if (!file.open(QIODevice::WriteOnly)) return false;
            file.write(netFile(n));
        }
        return true;
    }

private:
    void add(quint16 net, const QByteArray& bytes)
    {
        // Body and count change together, as the header's count must match the nodes in the body.
        m_body[net] += bytes;
        ++m_count[net];
    }
    quint32 m_next[kNets];
    QByteArray m_body[kNets];
    int m_count[kNets] = {};
};

} // namespace legacytest
