#pragma once
// For fixtures that change a net file's node rows by hand to show how their
// reader copes with bad values: gives every row the checksum of what it now
// holds, as the kernel would have written it, so that the reader sees the
// values and not a checksum failure.

#include "frameworks/kernel/Store.h"

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <sqlite3.h>

namespace kerneltest {

inline bool resealRows(const QString& file)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE,
                              nullptr) == SQLITE_OK;
    QList<QPair<qint64, quint32>> sums;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "SELECT id, type, flags, user_flags, hash, heavy, text, block, "
                                  "links, rows, parents FROM node",
                                  -1, &st, nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(st) == SQLITE_ROW)
        sums.append({sqlite3_column_int64(st, 0), kernel::Store::rowChecksum(st)});
    sqlite3_finalize(st);
    st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "UPDATE node SET crc = ? WHERE id = ?", -1, &st, nullptr) ==
                   SQLITE_OK;
    for (const auto& [id, sum] : std::as_const(sums)) {
        if (!ok) break;
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, sum);
        sqlite3_bind_int64(st, 2, id);
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return ok;
}

} // namespace kerneltest
