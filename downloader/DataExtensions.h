#pragma once
// Helpers on downloaded bytes: decoding, multipart form bodies, the rich-text
// and plain-ASCII tests, reading a file past the file-system cache, and hex
// dumps for the log.

#include "Classes/text/StringEncodings.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

namespace varno {

QString stringUsingEncoding(const QByteArray& self, StringEncoding encoding);
QString stringUsingUTF8Encoding(const QByteArray& self);

// A multipart form body that ends with "--" CR LF, parts separated by "--"
// and the boundary: each part of more than 32 bytes that begins
// "Content-Disposition: form-data;" and ends with CR LF before the next
// separator gives its bytes under its NAME, and its FILENAME under
// "<name>_filename" (a part without a name gives nothing). Null for data
// shorter than the separator and 4 bytes, an empty boundary, or a body
// without its closing "--" CR LF.
std::optional<QVariantMap> formDataUsingBoundary(const QByteArray& self, const QString& boundary);

// Somewhere a "{" followed by "\rtf"; *cocoa (when given) tells whether, after
// that start, a backslash is followed by "cocoartf".
bool isRTFData(const QByteArray& self, bool* cocoa = nullptr);
// Non-empty, all bytes below 128, and no control bytes but 3, 8, 9, 10, 12, 13.
bool isAsciiData(const QByteArray& self);

// The file's contents, read without keeping them in the file-system cache;
// null when it cannot be read.
QByteArray dataWithUncachedContentsOfFile(const QString& path);

// Logged hex dumps, also answered; empty for empty data.
// dump: lines of 16 bytes "<characters>: <bytes>\n", bytes below 32 shown as
// spaces and the last line padded, each byte as "%02x ".
QString dump(const QByteArray& self);
// dumpAsArray: a C table, "const unsigned char data[] = {\n\t", "0x%02x, " for
// each byte, "0x%02x,\n\t" after every 16th, "0x%02x\n};\n " for the last.
QString dumpAsArray(const QByteArray& self);

} // namespace varno
