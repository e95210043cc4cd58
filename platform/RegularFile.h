#pragma once
// Reading files that come from outside: only regular files (after links),
// never devices, FIFOs or sockets, which would block or never end, and never
// more bytes than the caller can use, whatever size the file reports.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

class QFile;

namespace platform {

// Opens path read-only into file when it is a regular file; a FIFO is
// refused without blocking. On failure file stays closed, error (if given)
// says why, and a line is logged.
bool openRegularFile(QFile& file, const QString& path, QString* error = nullptr);

// The whole content of a regular file of at most maxBytes bytes (counted as
// read, not as reported). nullopt for anything else, with error and a log
// line; an empty file gives an empty array.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes,
                                          QString* error = nullptr);

// Reads at most maxBytes from an open file, in pieces, stopping at the end;
// truncated is set when the file held more.
QByteArray readAtMost(QFile& file, qint64 maxBytes, bool* truncated = nullptr);

} // namespace platform
