/*
 * Reads and edits a flat buffer of consecutive entries, each a big-endian tag, a key and eight
 * value bytes, with data and string entries followed by a payload whose length sits in the value.
 * There is no index, so lookups walk from the start and the first entry of a tag and key wins. Add
 * calls append, set calls replace, and removals go through one in-place compacting walk. The
 * caller owns the buffer and nothing is cached between calls, so offsets and views obtained
 * earlier hold only until the buffer changes. The loaders do not check the format; isValid does
 * that separately.
 */
#include "keyeddata/KeyedData.h"

#include "platform/Base.h"
#include "platform/Coding.h"
#include "platform/Dates.h"
#include "platform/RegularFile.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace keyeddata {

namespace {

// ---- Byte access: header words are read byte by byte, since an entry may start anywhere ----

quint32 read32(const char* p)
{
    return qFromBigEndian<quint32>(p);
}
quint64 read64(const char* p)
{
    return qFromBigEndian<quint64>(p);
}
void write32(char* p, quint32 v)
{
    qToBigEndian<quint32>(v, p);
}
void write64(char* p, quint64 v)
{
    qToBigEndian<quint64>(v, p);
}

// Every walk asks this before trusting an entry's size, because the size of an unrecognised entry
// is unknown and the next one cannot be located. A new tag has to be listed here or the walks stop
// at it, and if it carries a payload entrySize needs it too.
bool isKnownTag(quint32 tag)
{
    switch (tag) {
    case kDataTag:
    case kStringTag:
    case kBoolTag:
    case kDateTag:
    case kDoubleTag:
    case kFloatTag:
    case kSignedTag:
    case kUnsignedTag:
        return true;
    default:
        return false;
    }
}

// The entry's size, computed in 64 bits so that a length near 2^32 gives a size beyond any
// buffer rather than a small one after wrap-around.
quint64 entrySize(const char* entry)
{
    const quint32 tag = read32(entry);
    // For example, a stored length of 4294967288 plus a 16-byte header gives 4294967304 here,
    // while 32-bit arithmetic would give 8 and send the walk into the middle of the payload.
    if (tag == kDataTag || tag == kStringTag) return quint64(kEntryHeaderSize) + read32(entry + 8);
    return quint64(kEntryHeaderSize);
}

// Needs pos to be no greater than the buffer's size; a negative difference would turn into a huge
// unsigned number and defeat the bounds checks built on it.
quint64 remainingAt(QByteArrayView self, qsizetype pos)
{
    return quint64(self.size() - pos);
}

// Finding walk: the offset of the first entry of the tag and key, or -1. The tag and key are
// tested before the entry's size, so a found entry may run past the end (the readers check its
// payload themselves); an unrecognised tag or a non-matching entry that is the last or overruns
// ends the walk.
qsizetype findEntry(QByteArrayView self, quint32 tag, quint32 key, qsizetype from = 0)
{
    const char* base = self.data();
    qsizetype pos = from;
    // The loop runs only while a whole header is left, so the tag, key and value words of a
    // returned entry can be read without a further check. Only the payload still needs one.
    while (self.size() - pos >= kEntryHeaderSize) {
        const char* entry = base + pos;
        const quint32 entryTag = read32(entry);
        if (entryTag == tag && read32(entry + 4) == key) return pos;
        if (!isKnownTag(entryTag)) return -1;
        const quint64 size = entrySize(entry);
        // Equality ends the walk as well, since an entry that ends exactly at the buffer's end has
        // nothing behind it. With two 16-byte entries in 32 bytes, the first passes (16 < 32) and
        // the second, if it does not match, stops here (16 >= 16).
        if (size >= remainingAt(self, pos)) return -1;
        pos += qsizetype(size);
    }
    return -1;
}

// The length of the readable head: the bytes up to the first unrecognised tag, overrunning
// entry or stray tail shorter than a header.
qsizetype readableLength(QByteArrayView self)
{
    qsizetype pos = 0;
    while (self.size() - pos >= kEntryHeaderSize) {
        const char* entry = self.data() + pos;
        if (!isKnownTag(read32(entry))) break;
        const quint64 size = entrySize(entry);
        // Unlike in findEntry, an entry that ends exactly at the buffer's end is accepted, because
        // its bytes count towards the readable head. A 16-byte entry followed by 5 stray bytes
        // gives 16; without the stray bytes it gives 16 as well, which then equals the buffer's
        // size.
        if (size > remainingAt(self, pos)) break;
        pos += qsizetype(size);
    }
    return pos;
}

// Turns a walk result into the public 32-bit answer. A position at or above kNotFoundOffset is
// reported as not found too, since narrowing it could yield the marker itself or a wrapped, wrong
// offset.
quint32 offsetAnswer(qsizetype pos)
{
    if (pos < 0 || quint64(pos) >= kNotFoundOffset) return kNotFoundOffset;
    return quint32(pos);
}

// The payload of a found data or string entry when it lies wholly inside the buffer.
bool payloadAt(QByteArrayView self, qsizetype pos, QByteArrayView* payload)
{
    const char* entry = self.data() + pos;
    const quint64 length = read32(entry + 8);
    // The sum is made in 64 bits, so a large length cannot wrap. With 20 bytes remaining, a
    // 16-byte header and a length of 4 fit exactly, while a length of 5 is refused. A length of 0
    // at the very end of the buffer is accepted.
    if (quint64(kEntryHeaderSize) + length > remainingAt(self, pos)) return false;
    *payload = QByteArrayView(entry + kEntryHeaderSize, qsizetype(length));
    return true;
}

// The null string is the mark for text that is not strict UTF-8, and walkDecoded skips values on
// that mark. An empty payload is legitimate text and therefore takes its own branch.
QString decodeString(QByteArrayView payload)
{
    if (!platform::isStrictUtf8(payload)) return QString();
    if (payload.isEmpty()) return emptyString;
    return QString::fromUtf8(payload);
}

// The view points into the buffer behind payload, so it must not be used once that buffer is
// changed or freed. As in decodeString, null stands for text that is not strict UTF-8.
QUtf8StringView decodeStringNoCopy(QByteArrayView payload)
{
    if (!platform::isStrictUtf8(payload)) return QUtf8StringView();
    // A zero-length payload still has an address inside (or right behind) the buffer, so the
    // view is empty, not null.
    return QUtf8StringView(payload.data(), payload.size());
}

// A stored text that does not parse (or is no UTF-8) reads as the null URL.
varno::URLValue decodeURL(QByteArrayView payload)
{
    return varno::URLValue::URLWithString(decodeString(payload));
}

// The text exactly as given: QUrl's encoded form would lower-case scheme and host and decode
// escapes such as "%7E", so the stored text would not be the one the caller wrote.
QByteArray urlText(const varno::URLValue& url)
{
    return url.absoluteString().toUtf8();
}

// ---- Appending -----------------------------------------------------------------------------

void appendHeader(QByteArray& self, quint32 tag, quint32 key, const char value[8])
{
    char header[kEntryHeaderSize];
    write32(header, tag);
    write32(header + 4, key);
    std::memcpy(header + 8, value, 8);
    self.append(header, kEntryHeaderSize);
}

// Callers must have passed the payload through fitsPayload, as its size is narrowed to 32 bits
// here. The length fills the first four value bytes and the other four stay zero; the payload
// follows without padding, so the next entry may start at an odd offset.
void appendPayloadEntry(QByteArray& self, quint32 tag, quint32 key, QByteArrayView payload)
{
    char value[8] = {};
    write32(value, quint32(payload.size()));
    appendHeader(self, tag, key, value);
    if (!payload.isEmpty()) self.append(payload.data(), payload.size());
}

// The length word has 32 bits. A payload of 2^32 + 5 bytes would be recorded as 5, and the walks
// would then take the rest of it for entries.
bool fitsPayload(QByteArrayView payload)
{
    return quint64(payload.size()) <= std::numeric_limits<quint32>::max();
}

// ---- Compacting walk -----------------------------------------------------------------------

// Moves every entry that stays down over the ones that go, in place, and cuts the buffer at the
// write position: so it also drops everything from the first unreadable entry on.
template <typename Decide> void compact(QByteArray& self, Decide goes)
{
    if (self.isEmpty()) return;
    // The non-const data() detaches a shared buffer before the raw pointer is kept, so other
    // copies of the byte array are not altered by the moves below.
    char* base = self.data();
    const qsizetype size = self.size();
    qsizetype readPos = 0;
    qsizetype writePos = 0;
    while (size - readPos >= kEntryHeaderSize) {
        const char* entry = base + readPos;
        const quint32 tag = read32(entry);
        if (!isKnownTag(tag)) break;
        const quint64 entryLength = entrySize(entry);
        if (entryLength > quint64(size - readPos)) break;
        if (!goes(tag, read32(entry + 4))) {
            // Source and destination may overlap, hence memmove. The write position never passes
            // the read position, so entries not yet visited stay intact. With entries of 16, 19
            // and 16 bytes and the middle one dropped, the third moves from offset 35 to 16 and
            // the buffer is cut to 32.
            if (writePos != readPos) std::memmove(base + writePos, entry, size_t(entryLength));
            writePos += qsizetype(entryLength);
        }
        readPos += qsizetype(entryLength);
    }
    self.truncate(writePos);
}

// Drops one entry at most, so a key added several times keeps its later entries, and the next of
// them becomes the one readers find. The unreadable tail is cut even when nothing matches, since
// compact always truncates.
void removeFirst(QByteArray& self, quint32 tag, quint32 key)
{
    bool removed = false;
    compact(self, [&](quint32 entryTag, quint32 entryKey) {
        // Once an entry has gone, everything else is kept, but the walk still has to run on so
        // that the later entries are moved down over the gap.
        if (removed || entryTag != tag || entryKey != key) return false;
        removed = true;
        return true;
    });
}

// ---- Fixed-size values ---------------------------------------------------------------------

void appendFixed(QByteArray& self, quint32 tag, quint32 key, const char value[8])
{
    appendHeader(self, tag, key, value);
}

// Overwrites the first `width` value bytes of the first entry of the tag and key, or appends a
// new entry. An append on a damaged buffer first cuts the unreadable tail, as the removes do;
// otherwise the entry would lie behind it, where no reader ever looks.
bool setFixed(QByteArray& self, quint32 tag, quint32 key, const char value[8], int width)
{
    const qsizetype pos = findEntry(self, tag, key);
    if (pos >= 0) {
        // The position is kept as an offset rather than a pointer because data() may detach and
        // move the bytes. Overwriting in place leaves the buffer's size and the offsets of all
        // entries unchanged.
        std::memcpy(self.data() + pos + 8, value, size_t(width));
        return true;
    }
    const qsizetype readable = readableLength(self);
    if (readable < self.size()) self.truncate(readable);
    appendFixed(self, tag, key, value);
    return true;
}

// Gives the address of the eight value bytes, which lie wholly inside the buffer because findEntry
// only returns entries with a complete header. Null means there is no such entry; the numeric
// readers turn that into zero, so a caller has to ask the matching contains function to tell a
// missing value from a stored zero.
const char* fixedValue(QByteArrayView self, quint32 tag, quint32 key)
{
    const qsizetype pos = findEntry(self, tag, key);
    return pos < 0 ? nullptr : self.data() + pos + 8;
}

void encodeDouble(char value[8], double v)
{
    // The bit pattern is stored, not a converted number, so every double comes back bit for bit.
    // All eight bytes are written, which is why callers may pass an uninitialised array.
    write64(value, std::bit_cast<quint64>(v));
}
// Fills only the first four bytes. Callers zero the array beforehand so that an appended entry
// does not carry leftover stack bytes in the other four.
void encodeFloat(char value[8], float v)
{
    write32(value, std::bit_cast<quint32>(v));
}
void encode32(char value[8], quint32 v)
{
    write32(value, v);
}

// ---- List walk -----------------------------------------------------------------------------

// Calls visit(pos) for every "ZRst" entry of the key: the finding walk, run again behind each
// entry found. It ends when an entry found reaches or passes the end of the buffer.
template <typename Visit> void walkStrings(QByteArrayView self, quint32 key, Visit visit)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype pos = findEntry(self, kStringTag, key, from);
        if (pos < 0) return;
        visit(pos);
        const quint64 size = entrySize(self.data() + pos);
        // Only an entry that leaves bytes behind it can have a successor. Stopping here also keeps
        // the next start offset inside the buffer, as findEntry and remainingAt require.
        if (size >= remainingAt(self, pos)) return;
        from = pos + qsizetype(size);
    }
}

// Runs decode on each payload of the key in buffer order and hands the result to use. Payloads
// that overrun the buffer or decode to null are skipped without ending the walk. The count covers
// only the values for which use returned true, so a false answer affects the count and not the
// iteration.
template <typename Decoded, typename Decode, typename Use>
quint32 walkDecoded(QByteArrayView self, quint32 key, Decode decode, Use use)
{
    quint32 count = 0;
    walkStrings(self, key, [&](qsizetype pos) {
        QByteArrayView payload;
        if (!payloadAt(self, pos, &payload)) return;
        const Decoded value = decode(payload);
        if (value.isNull()) return;
        if (use(value)) ++count;
    });
    return count;
}

bool urlIsUsable(const varno::URLValue& url)
{
    return !url.isNull() && !url.absoluteString().isEmpty();
}

// ---- File reading --------------------------------------------------------------------------

// Reads the whole file from its start; an empty file or a size that cannot be read fails.
QByteArray readDescriptor(int fd, quint16 options)
{
    if (fd < 0) return QByteArray();
    struct stat st;
    // The size is limited to 32 bits. An empty file fails here and gives a null buffer, whereas
    // readFile answers an empty file with an empty, non-null one.
    if (::fstat(fd, &st) != 0 || st.st_size <= 0 ||
        quint64(st.st_size) > std::numeric_limits<quint32>::max())
        return QByteArray();
    QByteArray buffer(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < buffer.size()) {
        // Reading at an explicit offset leaves the descriptor's own file position alone and starts
        // at byte 0 wherever that position is. A short read just advances done and the loop asks
        // for the rest.
        const ssize_t n = ::pread(fd, buffer.data() + done, size_t(buffer.size() - done), done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return QByteArray();
        // End of file before the expected size means the file shrank after fstat. The truncate
        // below then cuts off the part of the uninitialised buffer that was never filled.
        if (n == 0) break;
        done += n;
    }
    // This is a hint given after reading, asking the kernel to drop the file's cached pages; its
    // result is ignored because the bytes are already in memory. The descriptor stays open and
    // remains the caller's.
    if (options & kUncachedReadOption) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    buffer.truncate(done);
    return buffer;
}

QByteArray readFile(const QString& path, bool uncached)
{
    if (path.isEmpty()) return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so the error state is checked to avoid
    // passing on a partial file as if it were complete.
    if (file.error() != QFileDevice::NoError) return QByteArray();
    if (uncached) ::posix_fadvise(file.handle(), 0, 0, POSIX_FADV_DONTNEED);
    if (bytes.isNull())
        bytes = QByteArray("", 0); // an empty file reads as an empty, non-null buffer
    return bytes;
}

} // namespace

// ---- Construction -----------------------------------------------------------------------------

QByteArray dataWithKeyedFile(const QString& path)
{
    return readFile(path, false);
}

bool initWithKeyedFile(QByteArray& self, const QString& path)
{
    // The old contents are replaced whether or not loading succeeds; on failure the buffer is left
    // null. The same holds for the other init functions that fill a byte array. Success means only
    // that the bytes were read, not that they form valid entries.
    self = dataWithKeyedFile(path);
    return !self.isNull();
}

QByteArray dataWithUncachedKeyedFile(const QString& path)
{
    return readFile(path, true);
}

bool initWithUncachedKeyedFile(QByteArray& self, const QString& path)
{
    self = dataWithUncachedKeyedFile(path);
    return !self.isNull();
}

QByteArray dataWithKeyedFileDescriptor(int fd, quint16 options)
{
    return readDescriptor(fd, options);
}

bool initWithKeyedFileDescriptor(QByteArray& self, int fd, quint16 options)
{
    self = dataWithKeyedFileDescriptor(fd, options);
    return !self.isNull();
}

QByteArray dataWithUncachedKeyedFileDescriptor(int fd)
{
    return readDescriptor(fd, kUncachedReadOption);
}

bool initWithUncachedKeyedFileDescriptor(QByteArray& self, int fd)
{
    self = dataWithUncachedKeyedFileDescriptor(fd);
    return !self.isNull();
}

// Keeps the open file together with the pointer into its mapping, so the memory lasts as long as
// this object. When the contents were read instead, data points into copy, which must therefore
// not be modified afterwards.
struct MappedKeyedFile::Mapping {
    QFile file;
    const char* data = nullptr;
    qsizetype size = 0;
    QByteArray copy; // where the file cannot be mapped

    // QFile removes its mappings when it goes away.
};

MappedKeyedFile MappedKeyedFile::dataWithMappedKeyedFile(const QString& path)
{
    MappedKeyedFile result;
    result.initWithMappedKeyedFile(path);
    return result;
}

bool MappedKeyedFile::initWithMappedKeyedFile(const QString& path)
{
    // The previous mapping is released first, so a failed call leaves the object without one and
    // bytes() returns a null view. Views taken from the earlier mapping may be dangling from this
    // point.
    m_mapping.reset();
    if (path.isEmpty()) return false;
    auto mapping = std::make_shared<Mapping>();
    // Regular files only: a device or FIFO cannot be mapped, never ends or blocks.
    if (!platform::openRegularFile(mapping->file, path)) return false;
    const qint64 size = mapping->file.size();
    if (size > 0) {
        if (uchar* p = mapping->file.map(0, size)) {
            mapping->data = reinterpret_cast<const char*>(p);
            mapping->size = qsizetype(size);
        }
    }
    if (!mapping->data) {
        // Not mappable (empty): read it instead.
        mapping->copy = mapping->file.readAll();
        if (mapping->file.error() != QFileDevice::NoError) return false;
        if (mapping->copy.isNull()) mapping->copy = QByteArray("", 0);
        mapping->data = mapping->copy.constData();
        mapping->size = mapping->copy.size();
    }
    // Published only after every step has succeeded, so a half-prepared mapping never becomes
    // visible through bytes().
    m_mapping = std::move(mapping);
    return true;
}

// The view borrows the mapping's memory and is usable only while that mapping is alive. Null means
// nothing is loaded; a loaded empty file gives an empty view with a non-null address.
QByteArrayView MappedKeyedFile::bytes() const
{
    if (!m_mapping) return QByteArrayView();
    return QByteArrayView(m_mapping->data, m_mapping->size);
}

// ---- Validation -------------------------------------------------------------------------------

bool isValid(QByteArrayView self)
{
    // An empty buffer counts as invalid even though the other functions accept it as a buffer
    // without entries.
    if (self.isEmpty()) return false;
    qsizetype pos = 0;
    while (self.size() - pos >= kEntryHeaderSize) {
        const char* entry = self.data() + pos;
        if (!isKnownTag(read32(entry))) return false;
        const quint64 size = entrySize(entry);
        if (size > remainingAt(self, pos)) return false;
        pos += qsizetype(size);
    }
    // The entries must cover the buffer exactly. A string entry with a 3-byte payload makes 16 + 3
    // = 19 bytes and is valid; one extra byte leaves a tail too short for a header and the answer
    // is false.
    return pos == self.size();
}

// ---- Data -------------------------------------------------------------------------------------

bool addData(QByteArray& self, QByteArrayView data, quint32 key)
{
    if (data.isEmpty() || !fitsPayload(data)) return false;
    appendPayloadEntry(self, kDataTag, key, data);
    return true;
}

// The removal happens before the new value is checked, so empty data leaves the key's first entry
// removed and returns false. Removing also cuts an unreadable tail, which puts the appended entry
// where the walks can reach it. The new entry goes to the end, unlike a fixed-size set, which
// keeps its place. setString and setURL work the same way.
bool setData(QByteArray& self, QByteArrayView data, quint32 key)
{
    removeDataForKey(self, key);
    return addData(self, data, key);
}

void removeDataForKey(QByteArray& self, quint32 key)
{
    removeFirst(self, kDataTag, key);
}

// Tests the header only, so it can be true for an entry whose payload overruns the buffer while
// dataForKey returns null for it.
bool containsDataForKey(QByteArrayView self, quint32 key)
{
    return findEntry(self, kDataTag, key) >= 0;
}

quint32 offsetOfDataForKey(QByteArrayView self, quint32 key)
{
    return offsetAnswer(findEntry(self, kDataTag, key));
}

QByteArray dataForKey(QByteArrayView self, quint32 key)
{
    const QByteArrayView view = dataNoCopyForKey(self, key);
    if (view.isNull()) return QByteArray();
    // Returns an independent copy. Null is reserved for a missing or overrunning entry, so a
    // zero-length payload is given back as an empty, non-null array.
    return view.isEmpty() ? QByteArray("", 0) : view.toByteArray();
}

QByteArrayView dataNoCopyForKey(QByteArrayView self, quint32 key)
{
    const qsizetype pos = findEntry(self, kDataTag, key);
    QByteArrayView payload;
    if (pos < 0 || !payloadAt(self, pos, &payload)) return QByteArrayView();
    return payload;
}

// ---- Strings ----------------------------------------------------------------------------------

bool addString(QByteArray& self, const QString& string, quint32 key)
{
    if (string.isEmpty()) return false;
    const QByteArray utf8 = string.toUtf8();
    if (!fitsPayload(utf8)) return false;
    appendPayloadEntry(self, kStringTag, key, utf8);
    return true;
}

bool setString(QByteArray& self, const QString& string, quint32 key)
{
    removeStringForKey(self, key);
    return addString(self, string, key);
}

void removeStringForKey(QByteArray& self, quint32 key)
{
    removeFirst(self, kStringTag, key);
}

bool containsStringForKey(QByteArrayView self, quint32 key)
{
    return findEntry(self, kStringTag, key) >= 0;
}

quint32 offsetOfStringForKey(QByteArrayView self, quint32 key)
{
    return offsetAnswer(findEntry(self, kStringTag, key));
}

QString stringForKey(QByteArrayView self, quint32 key)
{
    const qsizetype pos = findEntry(self, kStringTag, key);
    QByteArrayView payload;
    if (pos < 0 || !payloadAt(self, pos, &payload)) return QString();
    return decodeString(payload);
}

QUtf8StringView stringNoCopyForKey(QByteArrayView self, quint32 key)
{
    const qsizetype pos = findEntry(self, kStringTag, key);
    QByteArrayView payload;
    if (pos < 0 || !payloadAt(self, pos, &payload)) return QUtf8StringView();
    return decodeStringNoCopy(payload);
}

// Gives the stored bytes without the UTF-8 check, so text that stringForKey refuses can still be
// fetched here.
QByteArray stringDataForKey(QByteArrayView self, quint32 key)
{
    const qsizetype pos = findEntry(self, kStringTag, key);
    QByteArrayView payload;
    if (pos < 0 || !payloadAt(self, pos, &payload)) return QByteArray();
    return payload.isEmpty() ? QByteArray("", 0) : payload.toByteArray();
}

// ---- URLs -------------------------------------------------------------------------------------

bool isURLString(const QString& text)
{
    return !varno::URLValue::URLWithString(text).isNull();
}

bool addURL(QByteArray& self, const varno::URLValue& url, quint32 key)
{
    const QByteArray text = urlText(url);
    if (text.isEmpty() || !fitsPayload(text)) return false;
    appendPayloadEntry(self, kStringTag, key, text);
    return true;
}

bool setURL(QByteArray& self, const varno::URLValue& url, quint32 key)
{
    removeURLForKey(self, key);
    return addURL(self, url, key);
}

// URLs are stored under the string tag, so a URL and a string with the same key are the same entry
// to every lookup. This therefore removes a plain string as well.
void removeURLForKey(QByteArray& self, quint32 key)
{
    removeStringForKey(self, key);
}

bool containsURLForKey(QByteArrayView self, quint32 key)
{
    return containsStringForKey(self, key);
}

quint32 offsetOfURLForKey(QByteArrayView self, quint32 key)
{
    return offsetOfStringForKey(self, key);
}

varno::URLValue URLForKey(QByteArrayView self, quint32 key)
{
    const qsizetype pos = findEntry(self, kStringTag, key);
    QByteArrayView payload;
    if (pos < 0 || !payloadAt(self, pos, &payload)) return varno::URLValue();
    return decodeURL(payload);
}

// ---- Dates ------------------------------------------------------------------------------------

bool addDate(QByteArray& self, const QDateTime& date, quint32 key)
{
    if (!date.isValid()) return false;
    return addTimeIntervalSinceReferenceDate(self, platform::referenceSecondsFromDate(date), key);
}

// The invalid date is refused before anything is touched, so an existing entry keeps its value. A
// valid one overwrites all eight value bytes.
bool setDate(QByteArray& self, const QDateTime& date, quint32 key)
{
    if (!date.isValid()) return false;
    char value[8];
    encodeDouble(value, platform::referenceSecondsFromDate(date));
    return setFixed(self, kDateTag, key, value, 8);
}

void removeDateForKey(QByteArray& self, quint32 key)
{
    removeFirst(self, kDateTag, key);
}

bool containsDateForKey(QByteArrayView self, quint32 key)
{
    return findEntry(self, kDateTag, key) >= 0;
}

quint32 offsetOfDateForKey(QByteArrayView self, quint32 key)
{
    return offsetAnswer(findEntry(self, kDateTag, key));
}

QDateTime dateForKey(QByteArrayView self, quint32 key)
{
    const char* value = fixedValue(self, kDateTag, key);
    if (!value) return QDateTime();
    return platform::dateFromReferenceSeconds(std::bit_cast<double>(read64(value)));
}

// Returns 0.0 when there is no entry, which is also the value stored for the reference date
// itself.
double timeIntervalSinceReferenceDateForKey(QByteArrayView self, quint32 key)
{
    const char* value = fixedValue(self, kDateTag, key);
    return value ? std::bit_cast<double>(read64(value)) : 0.0;
}

bool addTimeIntervalSinceReferenceDate(QByteArray& self, double seconds, quint32 key)
{
    char value[8];
    encodeDouble(value, seconds);
    appendFixed(self, kDateTag, key, value);
    return true;
}

// ---- Double -----------------------------------------------------------------------------------

bool addDouble(QByteArray& self, double v, quint32 key)
{
    char value[8];
    encodeDouble(value, v);
    appendFixed(self, kDoubleTag, key, value);
    return true;
}

bool setDouble(QByteArray& self, double v, quint32 key)
{
    char value[8];
    encodeDouble(value, v);
    return setFixed(self, kDoubleTag, key, value, 8);
}

void removeDoubleForKey(QByteArray& self, quint32 key)
{
    removeFirst(self, kDoubleTag, key);
}

bool containsDoubleForKey(QByteArrayView self, quint32 key)
{
    return findEntry(self, kDoubleTag, key) >= 0;
}

quint32 offsetOfDoubleForKey(QByteArrayView self, quint32 key)
{
    return offsetAnswer(findEntry(self, kDoubleTag, key));
}

double doubleForKey(QByteArrayView self, quint32 key)
{
    const char* value = fixedValue(self, kDoubleTag, key);
    return value ? std::bit_cast<double>(read64(value)) : 0.0;
}

// ---- Float ------------------------------------------------------------------------------------

bool addFloat(QByteArray& self, float v, quint32 key)
{
    char value[8] = {};
    encodeFloat(value, v);
    appendFixed(self, kFloatTag, key, value);
    return true;
}

bool setFloat(QByteArray& self, float v, quint32 key)
{
    char value[8] = {};
    encodeFloat(value, v);
    // Only the four bytes that hold the float are overwritten; the other four value bytes of an
    // existing entry stay as they were. The 32-bit integer setters do the same.
    return setFixed(self, kFloatTag, key, value, 4);
}

void removeFloatForKey(QByteArray& self, quint32 key)
{
    removeFirst(self, kFloatTag, key);
}

bool containsFloatForKey(QByteArrayView self, quint32 key)
{
    return findEntry(self, kFloatTag, key) >= 0;
}

quint32 offsetOfFloatForKey(QByteArrayView self, quint32 key)
{
    return offsetAnswer(findEntry(self, kFloatTag, key));
}

float floatForKey(QByteArrayView self, quint32 key)
{
    const char* value = fixedValue(self, kFloatTag, key);
    return value ? std::bit_cast<float>(read32(value)) : 0.0f;
}

// ---- Signed -----------------------------------------------------------------------------------

bool addSigned(QByteArray& self, qint32 v, quint32 key)
{
    char value[8] = {};
    // The cast keeps the two's complement bits, and signedForKey casts them back. For example, -2
    // is stored as FF FF FF FE.
    encode32(value, quint32(v));
    appendFixed(self, kSignedTag, key, value);
    return true;
}

bool setSigned(QByteArray& self, qint32 v, quint32 key)
{
    char value[8] = {};
    encode32(value, quint32(v));
    return setFixed(self, kSignedTag, key, value, 4);
}

void removeSignedForKey(QByteArray& self, quint32 key)
{
    removeFirst(self, kSignedTag, key);
}

bool containsSignedForKey(QByteArrayView self, quint32 key)
{
    return findEntry(self, kSignedTag, key) >= 0;
}

quint32 offsetOfSignedForKey(QByteArrayView self, quint32 key)
{
    return offsetAnswer(findEntry(self, kSignedTag, key));
}

qint32 signedForKey(QByteArrayView self, quint32 key)
{
    const char* value = fixedValue(self, kSignedTag, key);
    return value ? qint32(read32(value)) : 0;
}

// ---- Unsigned ---------------------------------------------------------------------------------

bool addUnsigned(QByteArray& self, quint32 v, quint32 key)
{
    char value[8] = {};
    encode32(value, v);
    appendFixed(self, kUnsignedTag, key, value);
    return true;
}

bool setUnsigned(QByteArray& self, quint32 v, quint32 key)
{
    char value[8] = {};
    encode32(value, v);
    return setFixed(self, kUnsignedTag, key, value, 4);
}

void removeUnsignedForKey(QByteArray& self, quint32 key)
{
    removeFirst(self, kUnsignedTag, key);
}

bool containsUnsignedForKey(QByteArrayView self, quint32 key)
{
    return findEntry(self, kUnsignedTag, key) >= 0;
}

quint32 offsetOfUnsignedForKey(QByteArrayView self, quint32 key)
{
    return offsetAnswer(findEntry(self, kUnsignedTag, key));
}

quint32 unsignedForKey(QByteArrayView self, quint32 key)
{
    const char* value = fixedValue(self, kUnsignedTag, key);
    return value ? read32(value) : 0;
}

// ---- Bool -------------------------------------------------------------------------------------

bool addBool(QByteArray& self, quint8 v, quint32 key)
{
    char value[8] = {};
    value[0] = char(v);
    appendFixed(self, kBoolTag, key, value);
    return true;
}

bool setBool(QByteArray& self, quint8 v, quint32 key)
{
    char value[8] = {};
    value[0] = char(v);
    // The value is the first byte alone, so a width of 1 leaves the remaining seven as they are.
    // boolForKey returns that byte unchanged, so a stored 7 reads back as 7 and not as 1.
    return setFixed(self, kBoolTag, key, value, 1);
}

void removeBoolForKey(QByteArray& self, quint32 key)
{
    removeFirst(self, kBoolTag, key);
}

bool containsBoolForKey(QByteArrayView self, quint32 key)
{
    return findEntry(self, kBoolTag, key) >= 0;
}

quint32 offsetOfBoolForKey(QByteArrayView self, quint32 key)
{
    return offsetAnswer(findEntry(self, kBoolTag, key));
}

quint8 boolForKey(QByteArrayView self, quint32 key)
{
    const char* value = fixedValue(self, kBoolTag, key);
    return value ? quint8(value[0]) : 0;
}

// ---- ASCII strings ----------------------------------------------------------------------------

bool addAsciiString(QByteArray& self, const QString& string, quint32 key)
{
    if (string.isEmpty()) return false;
    QByteArray ascii;
    ascii.reserve(string.size());
    for (const QChar c : string) {
        // One character outside ASCII rejects the whole string. The text is collected in a
        // separate array first, so the buffer is untouched in that case. The entry carries the
        // ordinary string tag, and the string readers find it.
        if (c.unicode() >= 0x80) return false;
        ascii.append(char(c.unicode()));
    }
    if (!fitsPayload(ascii)) return false;
    appendPayloadEntry(self, kStringTag, key, ascii);
    return true;
}

// ---- Lists ------------------------------------------------------------------------------------

bool addStrings(QByteArray& self, const QStringList& strings, quint32 key)
{
    if (strings.isEmpty()) return false;
    for (const QString& s : strings) {
        const QByteArray utf8 = s.toUtf8();
        // Each string becomes its own entry under the same key, and their order in the buffer is
        // the list's order. An empty string is stored as a zero-length entry here, although
        // addString refuses one. Existing entries of the key stay, so the list grows.
        if (fitsPayload(utf8)) appendPayloadEntry(self, kStringTag, key, utf8);
    }
    return true;
}

bool addURLs(QByteArray& self, const QList<varno::URLValue>& urls, quint32 key)
{
    if (urls.isEmpty()) return false;
    for (const varno::URLValue& url : urls) {
        const QByteArray text = urlText(url);
        if (fitsPayload(text)) appendPayloadEntry(self, kStringTag, key, text);
    }
    return true;
}

void removeStringsForKey(QByteArray& self, quint32 key)
{
    // Unlike removeStringForKey, this drops every string entry of the key in one pass, URLs
    // included.
    compact(self,
            [key](quint32 tag, quint32 entryKey) { return tag == kStringTag && entryKey == key; });
}

void removeURLsForKey(QByteArray& self, quint32 key)
{
    removeStringsForKey(self, key);
}

QStringList stringsForKey(QByteArrayView self, quint32 key)
{
    QStringList result;
    addStringsForKey(self, key, &result);
    return result;
}

// The views refer to self's bytes, so the list must not outlive the buffer or be used after it
// changes. Entries that are not strict UTF-8 are left out.
QList<QUtf8StringView> stringsNoCopyForKey(QByteArrayView self, quint32 key)
{
    QList<QUtf8StringView> result;
    walkDecoded<QUtf8StringView>(self, key, decodeStringNoCopy, [&](QUtf8StringView s) {
        if (result.isEmpty()) result.reserve(32);
        result.append(s);
        return true;
    });
    return result;
}

QList<varno::URLValue> URLsForKey(QByteArrayView self, quint32 key)
{
    QList<varno::URLValue> result;
    addURLsForKey(self, key, &result);
    return result;
}

// Counts entries without decoding them, so the number can be higher than the length of
// stringsForKey when some text is not valid UTF-8 or the last payload overruns.
quint32 numberOfStringsForKey(QByteArrayView self, quint32 key)
{
    quint32 count = 0;
    walkStrings(self, key, [&](qsizetype) { ++count; });
    return count;
}

quint32 numberOfURLsForKey(QByteArrayView self, quint32 key)
{
    return numberOfStringsForKey(self, key);
}

quint32 addStringsForKey(QByteArrayView self, quint32 key, QStringList* to)
{
    if (!to) return 0;
    return walkDecoded<QString>(self, key, decodeString, [&](const QString& s) {
        // Space is reserved only at the first accepted value, so a key without strings costs no
        // allocation. Strings already in the list are kept and the new ones go behind them; the
        // result counts only the new ones.
        if (to->isEmpty()) to->reserve(32);
        to->append(s);
        return true;
    });
}

quint32 addURLsForKey(QByteArrayView self, quint32 key, QList<varno::URLValue>* to)
{
    if (!to) return 0;
    quint32 count = 0;
    walkStrings(self, key, [&](qsizetype pos) {
        QByteArrayView payload;
        if (!payloadAt(self, pos, &payload)) return;
        const varno::URLValue url = decodeURL(payload);
        // A string entry under the key may hold text that is no URL, or no text. Such entries are
        // skipped here, though numberOfURLsForKey counts them.
        if (!urlIsUsable(url)) return;
        if (to->isEmpty()) to->reserve(32);
        to->append(url);
        ++count;
    });
    return count;
}

// Calls the handler for each decodable string in buffer order, passing context through untouched.
// The handler's answer decides only whether the string is counted; it cannot stop the walk.
quint32 handleStringsForKey(QByteArrayView self, quint32 key, StringHandler handler, void* context)
{
    if (!handler) return 0;
    return walkDecoded<QString>(self, key, decodeString,
                                [&](const QString& s) { return handler(s, context); });
}

quint32 handleStringsNoCopyForKey(QByteArrayView self, quint32 key, StringNoCopyHandler handler,
                                  void* context)
{
    if (!handler) return 0;
    return walkDecoded<QUtf8StringView>(self, key, decodeStringNoCopy,
                                        [&](QUtf8StringView s) { return handler(s, context); });
}

quint32 handleURLsForKey(QByteArrayView self, quint32 key, URLHandler handler, void* context)
{
    if (!handler) return 0;
    quint32 count = 0;
    walkStrings(self, key, [&](qsizetype pos) {
        QByteArrayView payload;
        if (!payloadAt(self, pos, &payload)) return;
        const varno::URLValue url = decodeURL(payload);
        if (urlIsUsable(url) && handler(url, context)) ++count;
    });
    return count;
}

// ---- Walks over every entry -------------------------------------------------------------------

void removeKeyedDataUsingHandler(QByteArray& self, KeyedDataRemoveHandler handler, void* context)
{
    if (!handler) return;
    // The handler sees each readable entry's tag and key once, and a true answer drops the entry.
    // It must not change the buffer itself, since compact holds a raw pointer into it during the
    // walk.
    compact(self, [&](quint32 tag, quint32 key) { return handler(tag, key, context); });
}

quint32 handleKeyedDataUsingHandler(QByteArrayView self, KeyedDataHandler handler, void* context)
{
    if (!handler) return 0;
    quint32 count = 0;
    qsizetype pos = 0;
    while (self.size() - pos >= kEntryHeaderSize) {
        const char* entry = self.data() + pos;
        const quint32 tag = read32(entry);
        if (!isKnownTag(tag)) break;
        const quint64 size = entrySize(entry);
        if (size > remainingAt(self, pos)) break;
        // The handler gets the address of the raw value bytes, still big-endian and possibly
        // unaligned. For data and string entries these start with the payload length, and the
        // payload itself begins eight bytes further on. The size check above has already made sure
        // that it lies inside the buffer.
        if (handler(tag, read32(entry + 4), entry + 8, context)) ++count;
        pos += qsizetype(size);
    }
    return count;
}

} // namespace keyeddata
