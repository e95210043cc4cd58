#pragma once
// Keyed data: the program's own byte format for small sets of typed values. A container is a
// header-less run of entries; each entry is a 16-byte header (tag, 32-bit key, value field) and,
// for data and text, a payload right behind it. Every number is big-endian whatever the host.
//
// The format has no version field: metadata files and undo snapshots are read back by whatever
// build wrote them, so the layout below is fixed byte for byte.
//
//   bytes 0-3   tag, four ASCII characters ("ZRdt" data, "ZRst" string/URL, "ZRbl" bool,
//               "ZRda" date, "ZRdb" double, "ZRfl" float, "ZRsi" signed, "ZRun" unsigned)
//   bytes 4-7   key
//   bytes 8-15  value: payload length (ZRdt, ZRst; bytes 12-15 zero), truth byte (ZRbl),
//               IEEE double (ZRda seconds since 2001-01-01 UTC, ZRdb), IEEE single (ZRfl),
//               32-bit integer (ZRsi, ZRun); unused bytes are zero
//
// Readers take any byte view (a QByteArray, a mapped file) and never read past it: a damaged
// buffer is read as far as its first unrecognised tag or overrunning entry, and nothing behind
// that is ever seen. Failures are results (null, false, 0, kNotFoundOffset), never exceptions,
// and nothing is logged here: callers that must trust a file test isValid() first.
//
// The no-copy readers (dataNoCopyForKey, stringNoCopyForKey, ...) and the handler arguments point
// into the buffer: they stay valid only while the buffer lives and is not changed.

#include "Classes/urls/URL.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUtf8StringView>

#include <memory>

namespace keyeddata {

// A four-character code as a number: the first character is the most significant byte, so the
// key bytes in a file read as the code's characters.
constexpr quint32 fourCharCode(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
           (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}

inline constexpr quint32 kDataTag = fourCharCode("ZRdt");
inline constexpr quint32 kStringTag = fourCharCode("ZRst");
inline constexpr quint32 kBoolTag = fourCharCode("ZRbl");
inline constexpr quint32 kDateTag = fourCharCode("ZRda");
inline constexpr quint32 kDoubleTag = fourCharCode("ZRdb");
inline constexpr quint32 kFloatTag = fourCharCode("ZRfl");
inline constexpr quint32 kSignedTag = fourCharCode("ZRsi");
inline constexpr quint32 kUnsignedTag = fourCharCode("ZRun");

inline constexpr qsizetype kEntryHeaderSize = 16;

// The offset answered when there is no such entry (the platform's not-found index).
inline constexpr quint32 kNotFoundOffset = 2147483647;

// Handlers are plain functions with a caller's context pointer.
using StringHandler = bool (*)(const QString& string, void* context);
using StringNoCopyHandler = bool (*)(QUtf8StringView string, void* context);
using URLHandler = bool (*)(const varno::URLValue& url, void* context);
using KeyedDataRemoveHandler = bool (*)(quint32 tag, quint32 key, void* context);
// value points at byte 8 of the entry (its value field, 8 bytes that always lie in the buffer).
using KeyedDataHandler = bool (*)(quint32 tag, quint32 key, const char* value, void* context);

// ---- Construction -------------------------------------------------------------------------
// Each answers a null QByteArray (or a null MappedKeyedFile) when the file cannot be read. An
// empty file reads as an empty, non-null buffer, which is not valid. The init forms replace
// self's contents and answer whether the read succeeded (self is null otherwise).

QByteArray dataWithKeyedFile(const QString& path);
bool initWithKeyedFile(QByteArray& self, const QString& path);

// Reads without keeping the file's pages in the system's file cache.
QByteArray dataWithUncachedKeyedFile(const QString& path);
bool initWithUncachedKeyedFile(QByteArray& self, const QString& path);

// File-descriptor forms (in place of the platform's file references): the whole file is read
// from its start, whatever the descriptor's position. An empty file or one whose size cannot be
// read fails. kUncachedReadOption in options reads without keeping the pages in the file cache.
inline constexpr quint16 kUncachedReadOption = 32;
QByteArray dataWithKeyedFileDescriptor(int fd, quint16 options = 0);
bool initWithKeyedFileDescriptor(QByteArray& self, int fd, quint16 options = 0);
QByteArray dataWithUncachedKeyedFileDescriptor(int fd);
bool initWithUncachedKeyedFileDescriptor(QByteArray& self, int fd);

// A regular file (after links; a device, FIFO or socket is refused with a log line) mapped
// read-only into memory (read into memory where it cannot be mapped). Copies share
// the mapping, which lasts until the last copy goes away. Converts to a byte view for the
// readers below.
class MappedKeyedFile {
public:
    MappedKeyedFile() = default;

    static MappedKeyedFile dataWithMappedKeyedFile(const QString& path);
    bool initWithMappedKeyedFile(const QString& path);

    bool isNull() const { return !m_mapping; }
    QByteArrayView bytes() const;
    operator QByteArrayView() const { return bytes(); }

private:
    struct Mapping;
    std::shared_ptr<const Mapping> m_mapping;
};

// ---- Validation ---------------------------------------------------------------------------
// True when walking from byte 0 meets only the eight tags, every entry fits, and the walk ends
// exactly at the last byte. False for an empty buffer.
bool isValid(QByteArrayView self);

// ---- Data ("ZRdt") ------------------------------------------------------------------------
bool addData(QByteArray& self, QByteArrayView data, quint32 key); // false for empty data
bool setData(QByteArray& self, QByteArrayView data, quint32 key); // removes the first, then adds
void removeDataForKey(QByteArray& self, quint32 key);
bool containsDataForKey(QByteArrayView self, quint32 key);
quint32 offsetOfDataForKey(QByteArrayView self, quint32 key);
QByteArray dataForKey(QByteArrayView self, quint32 key);           // a copy; null when absent
QByteArrayView dataNoCopyForKey(QByteArrayView self, quint32 key); // shares; null when absent

// ---- Strings ("ZRst", UTF-8) ----------------------------------------------------------------
// String and URL entries share the tag: every string operation sees URL entries and the reverse.
bool addString(QByteArray& self, const QString& string, quint32 key); // false for null or empty
bool setString(QByteArray& self, const QString& string, quint32 key); // removes the first, adds
void removeStringForKey(QByteArray& self, quint32 key);
bool containsStringForKey(QByteArrayView self, quint32 key);
quint32 offsetOfStringForKey(QByteArrayView self, quint32 key);
// Null when absent, when the payload runs past the buffer, or when it is not valid UTF-8.
QString stringForKey(QByteArrayView self, quint32 key);
QUtf8StringView stringNoCopyForKey(QByteArrayView self, quint32 key);
QByteArray stringDataForKey(QByteArrayView self, quint32 key); // the raw payload, a copy

// ---- URLs ("ZRst", the URL's text) ----------------------------------------------------------
// A URL is written as its text exactly as given (absoluteString()) and read back with the strict
// parse of varno::URLValue::URLWithString(); text that does not parse gives the null URL.
bool isURLString(const QString& text); // the text parses as a URLValue
bool addURL(QByteArray& self, const varno::URLValue& url, quint32 key); // false for an empty URL
bool setURL(QByteArray& self, const varno::URLValue& url, quint32 key);
void removeURLForKey(QByteArray& self, quint32 key);
bool containsURLForKey(QByteArrayView self, quint32 key);
quint32 offsetOfURLForKey(QByteArrayView self, quint32 key);
varno::URLValue URLForKey(QByteArrayView self, quint32 key);

// ---- Dates ("ZRda", seconds since 2001-01-01 00:00:00 UTC) --------------------------------------
bool addDate(QByteArray& self, const QDateTime& date, quint32 key); // false for an invalid date
bool setDate(QByteArray& self, const QDateTime& date, quint32 key); // in place
void removeDateForKey(QByteArray& self, quint32 key);
bool containsDateForKey(QByteArrayView self, quint32 key);
quint32 offsetOfDateForKey(QByteArrayView self, quint32 key);
QDateTime dateForKey(QByteArrayView self, quint32 key);                        // null when absent
double timeIntervalSinceReferenceDateForKey(QByteArrayView self, quint32 key); // 0.0 when absent
bool addTimeIntervalSinceReferenceDate(QByteArray& self, double seconds, quint32 key);

// ---- Fixed-size values ----------------------------------------------------------------------
// add always appends and answers true. set overwrites the first entry of the tag and key in place,
// or appends one; on a damaged buffer the unreadable tail is cut off first, so that the new entry
// stays where the readers find it. remove removes the first entry only. Readers answer 0 (false)
// when absent.
bool addDouble(QByteArray& self, double value, quint32 key);
bool setDouble(QByteArray& self, double value, quint32 key);
void removeDoubleForKey(QByteArray& self, quint32 key);
bool containsDoubleForKey(QByteArrayView self, quint32 key);
quint32 offsetOfDoubleForKey(QByteArrayView self, quint32 key);
double doubleForKey(QByteArrayView self, quint32 key);

bool addFloat(QByteArray& self, float value, quint32 key);
bool setFloat(QByteArray& self, float value, quint32 key);
void removeFloatForKey(QByteArray& self, quint32 key);
bool containsFloatForKey(QByteArrayView self, quint32 key);
quint32 offsetOfFloatForKey(QByteArrayView self, quint32 key);
float floatForKey(QByteArrayView self, quint32 key);

bool addSigned(QByteArray& self, qint32 value, quint32 key);
bool setSigned(QByteArray& self, qint32 value, quint32 key);
void removeSignedForKey(QByteArray& self, quint32 key);
bool containsSignedForKey(QByteArrayView self, quint32 key);
quint32 offsetOfSignedForKey(QByteArrayView self, quint32 key);
qint32 signedForKey(QByteArrayView self, quint32 key);

bool addUnsigned(QByteArray& self, quint32 value, quint32 key);
bool setUnsigned(QByteArray& self, quint32 value, quint32 key);
void removeUnsignedForKey(QByteArray& self, quint32 key);
bool containsUnsignedForKey(QByteArrayView self, quint32 key);
quint32 offsetOfUnsignedForKey(QByteArrayView self, quint32 key);
quint32 unsignedForKey(QByteArrayView self, quint32 key);

// The truth byte is stored as given and read back unchanged (2 stays 2; any non-zero is true).
bool addBool(QByteArray& self, quint8 value, quint32 key);
bool setBool(QByteArray& self, quint8 value, quint32 key);
void removeBoolForKey(QByteArray& self, quint32 key);
bool containsBoolForKey(QByteArrayView self, quint32 key);
quint32 offsetOfBoolForKey(QByteArrayView self, quint32 key);
quint8 boolForKey(QByteArrayView self, quint32 key);

// ---- ASCII strings --------------------------------------------------------------------------
// Appends a "ZRst" entry of the string's ASCII characters (read back with stringForKey). Writes
// nothing and answers false for a null or empty string or one with a character outside ASCII.
bool addAsciiString(QByteArray& self, const QString& string, quint32 key);

// ---- Lists of strings and URLs (every "ZRst" entry of one key, in buffer order) ---------------
// Empty strings become zero-length entries. False (nothing written) for an empty list.
bool addStrings(QByteArray& self, const QStringList& strings, quint32 key);
bool addURLs(QByteArray& self, const QList<varno::URLValue>& urls, quint32 key);
void removeStringsForKey(QByteArray& self, quint32 key);
void removeURLsForKey(QByteArray& self, quint32 key);
// Empty when the key has no usable entry (entries that give no string or URL are skipped).
QStringList stringsForKey(QByteArrayView self, quint32 key);
QList<QUtf8StringView> stringsNoCopyForKey(QByteArrayView self, quint32 key);
QList<varno::URLValue> URLsForKey(QByteArrayView self, quint32 key);
// Count the entries without decoding them (a last entry that runs past the end counts too).
quint32 numberOfStringsForKey(QByteArrayView self, quint32 key);
quint32 numberOfURLsForKey(QByteArrayView self, quint32 key);
// Append to *to and answer how many were appended; 0 for a null list.
quint32 addStringsForKey(QByteArrayView self, quint32 key, QStringList* to);
quint32 addURLsForKey(QByteArrayView self, quint32 key, QList<varno::URLValue>* to);
// Call the handler once per usable entry; answer how many calls answered true (0 without one).
quint32 handleStringsForKey(QByteArrayView self, quint32 key, StringHandler handler, void* context);
quint32 handleStringsNoCopyForKey(QByteArrayView self, quint32 key, StringNoCopyHandler handler,
                                  void* context);
quint32 handleURLsForKey(QByteArrayView self, quint32 key, URLHandler handler, void* context);

// ---- Walks over every entry -----------------------------------------------------------------
// Removes every entry for which the handler answers true (and, as every remove, cuts off an
// unreadable tail). Nothing happens without a handler.
void removeKeyedDataUsingHandler(QByteArray& self, KeyedDataRemoveHandler handler, void* context);
// Calls the handler for every entry of every tag in buffer order, up to the first unrecognised
// tag or entry that runs past the end; answers how many calls answered true.
quint32 handleKeyedDataUsingHandler(QByteArrayView self, KeyedDataHandler handler, void* context);

} // namespace keyeddata
