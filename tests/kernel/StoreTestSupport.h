#pragma once
// Helpers of the store tests: a textual picture of a whole brain, raw SQL on
// a net file, and file fingerprints.

#include "tests/kernel/KernelTestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <algorithm>
#include <sqlite3.h>

namespace kerneltest {

// Every node of every net with its flags, payload, lists and (for records)
// title and number. Rows keep the order of their parents; atoms only promise
// a stable one, so theirs are sorted.
inline QString snapshot(kernel::Brain& brain)
{
    using namespace kernel;
    QStringList lines;
    auto ref = [](const Node* n) {
        return QStringLiteral("%1:%2").arg(n->net()->index()).arg(n->ID());
    };
    for (int i = 0; i < brain.numberOfNets(); ++i) {
        Net* net = brain.neuralNetAtIndex(i);
        for (int t = 1; t < kNumberOfNodeTypes; ++t) {
            for (Node* n = net->firstNeuronOfType(NodeType(t)); n && n->net() == net;
                 n = n->nextNeuron()) {
                QString line = QStringLiteral("%1 type=%2 flags=%3 user=%4")
                                   .arg(ref(n))
                                   .arg(t)
                                   .arg(n->flags() & ~kRuntimeFlags, 0, 16)
                                   .arg(n->userFlags(), 0, 16);
                if (n->hasString()) line += QStringLiteral(" string=%1").arg(n->string());
                if (n->hasData())
                    line += QStringLiteral(" data=%1")
                                .arg(QString::fromLatin1(
                                    QCryptographicHash::hash(n->data(), QCryptographicHash::Md5)
                                        .toHex()));
                if (auto* r = record(n))
                    line += QStringLiteral(" title=%1 number=%2").arg(r->title).arg(r->number);
                if (auto* tree = dynamic_cast<TreeNode*>(n)) {
                    QStringList links;
                    for (const Synapse& s : tree->linkedNodes())
                        links << QStringLiteral("%1x%2").arg(ref(s.neuron())).arg(s.count());
                    line += QStringLiteral(" links=[%1]").arg(links.join(','));
                }
                if (n->isTable()) {
                    QStringList rows;
                    for (Node* r : static_cast<Table*>(n)->rows())
                        rows << ref(r);
                    line += QStringLiteral(" rows=[%1]").arg(rows.join(','));
                }
                QStringList parents;
                for (const Synapse& s : n->parents())
                    parents << QStringLiteral("%1x%2").arg(ref(s.neuron())).arg(s.count());
                if (!n->isRow()) parents.sort();
                line +=
                    QStringLiteral(" parents=[%1] count=%2").arg(parents.join(',')).arg(n->count());
                lines << line;
            }
        }
    }
    return lines.join('\n');
}

// Runs SQL on one file with a connection of its own; false on an error.
inline bool sqlExec(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(file).constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

// The first column of the first row, as an integer (-1 on an error).
inline qint64 sqlValue(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    qint64 value = -1;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return value;
}

inline QString netFile(const QString& package, int number)
{
    return package + QStringLiteral("/Zaro-%1.zrMeta").arg(number);
}

// Name and SHA-256 of every file of a folder.
inline QStringList fingerprint(const QString& folder)
{
    QStringList out;
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile f(folder + '/' + name);
        f.open(QIODevice::ReadOnly);
        out << name + ' ' +
                   QString::fromLatin1(
                       QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return out;
}

inline bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QStringList names = QDir(from).entryList(QDir::Files);
    for (const QString& name : names) {
        QFile::remove(to + '/' + name);
        if (!QFile::copy(from + '/' + name, to + '/' + name)) return false;
    }
    return true;
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace kerneltest
