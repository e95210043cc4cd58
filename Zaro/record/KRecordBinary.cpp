// The record's binary form: the block the kernel stores for each record.
//
// Big-endian and packed: a 130-byte head with every number, then tagged
// chunks (strings as a u32 count of UTF-16 units and the units), closed by
// "KSTP". The reader never reads past the bytes it is given: a chunk whose
// counts run past the end ends reading there, with the bytes used so far.
// Nothing read is lost on the next write: a smart group's form with no model
// to read it is kept as bytes, and so is the rest of a block from a chunk
// whose length cannot be known.

#include "Zaro/record/KRecord.h"

#include "Zaro/record/KRecordServices.h"
#include "platform/Log.h"

#include <QtCore/QtEndian>

#include <bit>
#include <cstring>
#include <zlib.h>

namespace {

constexpr quint32 tag(const char (&name)[5])
{
    return (quint32(quint8(name[0])) << 24) | (quint32(quint8(name[1])) << 16) |
           (quint32(quint8(name[2])) << 8) | quint32(quint8(name[3]));
}

constexpr quint32 kNameTag = tag("NAME");
constexpr quint32 kPathTag = tag("PATH");
constexpr quint32 kURLTag = tag("URL ");
constexpr quint32 kCommentTag = tag("COMM");
constexpr quint32 kAliasesTag = tag("ALSS");
constexpr quint32 kUUIDTag = tag("UUID");
constexpr quint32 kScriptTag = tag("SCPT");
constexpr quint32 kMIMETag = tag("MIME");
constexpr quint32 kSmartGroupTag = tag("SMGR");
constexpr quint32 kListTag = tag("KLST");
constexpr quint32 kMetaDataTag = tag("MTDT");
constexpr quint32 kExtraTag = tag("XTRA");
constexpr quint32 kStopTag = tag("KSTP");
static_assert(kURLTag == 0x55524C20 && kStopTag == 0x4B535450 && kExtraTag == 0x58545241);

// The "XTRA" payload this version writes: _changing (f64), _numberOfPages (u32).
constexpr quint8 kExtraPayload = 12;

quint64 stringSize(const QString& string)
{
    return string.isEmpty() ? 0 : 8 + 2 * quint64(string.size());
}

quint64 listSize(const QStringList& list)
{
    if (list.isEmpty()) return 0;
    quint64 size = 8;
    for (const QString& element : list)
        size += 4 + 2 * quint64(element.size());
    return size;
}

class Writer {
public:
    explicit Writer(uchar* buffer) : m_start(buffer), m_p(buffer) {}

    void u8(quint8 v) { *m_p++ = v; }
    void u16(quint16 v)
    {
        qToBigEndian(v, m_p);
        m_p += 2;
    }
    void u32(quint32 v)
    {
        qToBigEndian(v, m_p);
        m_p += 4;
    }
    void u64(quint64 v)
    {
        qToBigEndian(v, m_p);
        m_p += 8;
    }
    void f32(float v) { u32(std::bit_cast<quint32>(v)); }
    void f64(double v) { u64(std::bit_cast<quint64>(v)); }
    void raw(const QByteArray& bytes)
    {
        if (bytes.isEmpty()) return;
        std::memcpy(m_p, bytes.constData(), size_t(bytes.size()));
        m_p += bytes.size();
    }
    void units(const QString& string)
    {
        u32(quint32(string.size()));
        const char16_t* units = reinterpret_cast<const char16_t*>(string.utf16());
        for (qsizetype i = 0, n = string.size(); i < n; ++i)
            u16(quint16(units[i]));
    }
    void string(quint32 tag, const QString& string)
    {
        if (string.isEmpty()) return;
        u32(tag);
        units(string);
    }
    void list(quint32 tag, const QStringList& list)
    {
        if (list.isEmpty()) return;
        u32(tag);
        u32(quint32(list.size()));
        for (const QString& element : list)
            units(element);
    }
    uchar* position() const { return m_p; }
    void advance(quint32 n) { m_p += n; }
    quint32 written() const { return quint32(m_p - m_start); }

private:
    uchar* m_start;
    uchar* m_p;
};

// Reads from [bytes, bytes + count); every read checks what remains first.
class Reader {
public:
    Reader(const uchar* bytes, quint32 count, quint32 position)
        : m_bytes(bytes), m_count(count), m_pos(position)
    {
    }

    quint32 position() const { return m_pos; }
    quint32 remaining() const { return m_count - m_pos; }
    const uchar* here() const { return m_bytes + m_pos; }
    void skip(quint32 n) { m_pos += n; }

    bool u8(quint8* v)
    {
        if (remaining() < 1) return false;
        *v = m_bytes[m_pos++];
        return true;
    }
    bool u32(quint32* v)
    {
        if (remaining() < 4) return false;
        *v = qFromBigEndian<quint32>(here());
        m_pos += 4;
        return true;
    }
    bool f64(double* v)
    {
        if (remaining() < 8) return false;
        *v = std::bit_cast<double>(qFromBigEndian<quint64>(here()));
        m_pos += 8;
        return true;
    }
    // A string of count units; count 0 reads as no string (null).
    bool units(QString* string)
    {
        quint32 n = 0;
        if (!u32(&n)) return false;
        if (quint64(n) * 2 > remaining()) return false;
        if (n == 0) {
            *string = QString();
            return true;
        }
        QString s(qsizetype(n), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(s.data());
        for (quint32 i = 0; i < n; ++i)
            out[i] = char16_t(qFromBigEndian<quint16>(here() + 2 * i));
        m_pos += 2 * n;
        *string = std::move(s);
        return true;
    }
    bool list(QStringList* list)
    {
        quint32 n = 0;
        if (!u32(&n)) return false;
        QStringList result;
        // Every element takes at least its 4-byte count: a count that claims
        // more elements than could fit reserves no more than that.
        result.reserve(qsizetype(qMin<quint32>(n, remaining() / 4)));
        for (quint32 i = 0; i < n; ++i) {
            QString element;
            if (!units(&element)) return false;
            result.append(element.isNull() ? QStringLiteral("") : element);
        }
        *list = std::move(result);
        return true;
    }

private:
    const uchar* m_bytes;
    quint32 m_count;
    quint32 m_pos;
};

void logSkipped(quint32 bytes)
{
    platform::log(QStringLiteral("Skipped invalid record data (%1 bytes).").arg(bytes));
}

// The length of a smart group's form at the reader's position, found from
// its layout alone: a 58-byte head, then tagged blocks up to "KSTP", a
// chained form nested behind "SMGR". 0 when its end cannot be found (an
// unknown tag, a count past the end). Chains are followed without recursion.
quint32 measuredSmartGroupForm(const uchar* bytes, quint32 count)
{
    constexpr quint32 kFormHeadSize = 58;
    Reader r(bytes, count, 0);
    if (r.remaining() < kFormHeadSize) return 0;
    r.skip(kFormHeadSize);
    quint64 open = 1; // forms begun and not yet ended
    while (open > 0) {
        quint32 block = 0;
        if (!r.u32(&block)) return 0;
        switch (block) {
        case tag("KSTP"):
            --open;
            break;
        case tag("NAME"):
        case tag("TEXT"):
        case tag("PATH"):
        case tag("URL "):
        case tag("COMM"):
        case tag("MTDT"):
        case tag("TAGS"):
        case tag("DBID"):
        case tag("UUID"):
        case tag("ALL "): {
            quint32 units = 0;
            if (!r.u32(&units) || quint64(units) * 2 > r.remaining()) return 0;
            r.skip(2 * units);
            break;
        }
        case tag("XTRA"): {
            quint8 n = 0;
            if (!r.u8(&n) || n > r.remaining()) return 0;
            r.skip(n);
            break;
        }
        case tag("kMD?"): {
            quint32 n = 0;
            if (!r.u32(&n) || n > r.remaining()) return 0;
            r.skip(n);
            break;
        }
        case tag("SMGR"):
            if (r.remaining() < kFormHeadSize) return 0;
            r.skip(kFormHeadSize);
            ++open;
            break;
        default:
            return 0;
        }
    }
    return r.position();
}

} // namespace

quint32 KRecord::crcOfUUID(const QString& uuid)
{
    if (uuid.isEmpty()) return 0;
    const QByteArray utf8 = uuid.toUtf8();
    return quint32(
        ::crc32(0L, reinterpret_cast<const Bytef*>(utf8.constData()), uInt(utf8.size())));
}

quint32 KRecord::serializationSize()
{
    if (!isRecord()) return 0;
    quint64 size = kBinaryHeadSize;
    for (const QString* s :
         {&_title, &_path, &_url, &_comment, &_aliases, &_uuid, &_script, &_mimeType})
        size += stringSize(*s);
    if (auto* group = dynamic_cast<SmartGroupForm*>(_private.get()))
        size += 4 + quint64(group->serializationSize());
    else if (auto* array = dynamic_cast<KRecordStringArray*>(_private.get()))
        size += listSize(array->strings());
    else if (auto* kept = dynamic_cast<KRecordKeptForm*>(_private.get()))
        size += 4 + quint64(kept->bytes().size());
    size += listSize(_metaData);
    size += 4 + 1 + kExtraPayload;                                       // "XTRA"
    size += _unreadChunks.isEmpty() ? 4 : quint64(_unreadChunks.size()); // or "KSTP"
    return quint32(size);
}

quint32 KRecord::serializeTo(uchar* buffer)
{
    if (!isRecord() || !buffer) return 0;
    Writer w(buffer);
    w.u16(_majorVersion);
    w.u16(_minorVersion);
    w.u16(quint16(ui >> 16));
    w.u32(properties);
    w.f32(_appearance.frame.x);
    w.f32(_appearance.frame.y);
    w.f32(_appearance.frame.width);
    w.f32(_appearance.frame.height);
    w.u32(_appearance.visibleRange.location);
    w.u32(_appearance.visibleRange.length);
    w.u32(_appearance.selectedRange.location);
    w.u32(_appearance.selectedRange.length);
    w.f32(_appearance.zoom);
    w.f64(_creation);
    w.f64(_modification);
    w.f64(_addition);
    w.f64(_opening);
    w.u64(_fileSize);
    w.u32(_numberOfWords);
    w.u32(_numberOfCharacters);
    w.u32(_encoding);
    w.f32(_size.width);
    w.f32(_size.height);
    w.f32(_pixelSize.width);
    w.f32(_pixelSize.height);
    w.f64(_appearance.time);
    w.f64(_duration);

    w.string(kNameTag, _title);
    w.string(kPathTag, _path);
    w.string(kURLTag, _url);
    w.string(kCommentTag, _comment);
    w.string(kAliasesTag, _aliases);
    w.string(kUUIDTag, _uuid);
    w.string(kScriptTag, _script);
    w.string(kMIMETag, _mimeType);

    if (auto* group = dynamic_cast<SmartGroupForm*>(_private.get())) {
        w.u32(kSmartGroupTag);
        // The smart group's size was counted in serializationSize(); it
        // never writes more.
        w.advance(qMin(group->serializeTo(w.position()), group->serializationSize()));
    } else if (auto* array = dynamic_cast<KRecordStringArray*>(_private.get())) {
        w.list(kListTag, array->strings());
    } else if (auto* kept = dynamic_cast<KRecordKeptForm*>(_private.get())) {
        w.u32(kSmartGroupTag);
        w.raw(kept->bytes());
    }
    w.list(kMetaDataTag, _metaData);

    w.u32(kExtraTag);
    w.u8(kExtraPayload);
    w.f64(_changing);
    w.u32(_numberOfPages);
    // What could not be read goes back as it came, its own end included.
    if (_unreadChunks.isEmpty())
        w.u32(kStopTag);
    else
        w.raw(_unreadChunks);
    return w.written();
}

quint32 KRecord::deserializeBytes(const uchar* bytes, quint32 count, kernel::Net*, quint64)
{
    if (!bytes || count < kBinaryHeadSize) {
        if (count > 0)
            platform::log(QStringLiteral("Record data too short (%1 bytes).").arg(count));
        return 0;
    }
    auto u16 = [bytes](int at) { return qFromBigEndian<quint16>(bytes + at); };
    auto u32 = [bytes](int at) { return qFromBigEndian<quint32>(bytes + at); };
    auto f32 = [bytes](int at) {
        return std::bit_cast<float>(qFromBigEndian<quint32>(bytes + at));
    };
    auto f64 = [bytes](int at) {
        return std::bit_cast<double>(qFromBigEndian<quint64>(bytes + at));
    };
    _majorVersion = u16(0);
    _minorVersion = u16(2);
    ui = (ui & ~kViewWordMask) | (quint32(u16(4)) << 16);
    properties = u32(6);
    if (contentType() > kLastContentType) properties &= ~kTypeMask;
    _appearance.frame = {f32(10), f32(14), f32(18), f32(22)};
    _appearance.visibleRange = {u32(26), u32(30)};
    _appearance.selectedRange = {u32(34), u32(38)};
    _appearance.zoom = f32(42);
    _creation = f64(46);
    _modification = f64(54);
    _addition = f64(62);
    _opening = f64(70);
    _fileSize = qFromBigEndian<quint64>(bytes + 78);
    _numberOfWords = u32(86);
    _numberOfCharacters = u32(90);
    _encoding = u32(94);
    _size = {f32(98), f32(102)};
    _pixelSize = {f32(106), f32(110)};
    _appearance.time = f64(114);
    _duration = f64(122);
    _unreadChunks = QByteArray();
    if (count == kBinaryHeadSize) return kBinaryHeadSize;
    return readChunks(bytes, count);
}

quint32 KRecord::readChunks(const uchar* bytes, quint32 count)
{
    Reader r(bytes, count, kBinaryHeadSize);
    // A chunk whose counts run past the end: nothing of it is taken, and the
    // bytes before it are what was used.
    auto truncated = [&](quint32 chunkStart) {
        logSkipped(count - chunkStart);
        return chunkStart;
    };
    // A chunk whose length cannot be known: it and everything behind it are
    // kept as bytes, for the next write, and taken as used.
    auto keepRest = [&](quint32 chunkStart) {
        logSkipped(count - chunkStart - 4);
        _unreadChunks = QByteArray(reinterpret_cast<const char*>(bytes + chunkStart),
                                   qsizetype(count - chunkStart));
        return count;
    };
    while (r.remaining() >= 4) {
        const quint32 chunkStart = r.position();
        quint32 chunk = 0;
        r.u32(&chunk);
        QString* field = nullptr;
        switch (chunk) {
        case kStopTag:
            return r.position();
        case kNameTag:
            field = &_title;
            break;
        case kPathTag:
            field = &_path;
            break;
        case kURLTag:
            field = &_url;
            break;
        case kCommentTag:
            field = &_comment;
            break;
        case kAliasesTag:
            field = &_aliases;
            break;
        case kUUIDTag:
            field = &_uuid;
            break;
        case kScriptTag:
            field = &_script;
            break;
        case kMIMETag:
            field = &_mimeType;
            break;
        case kListTag:
        case kMetaDataTag: {
            QStringList list;
            if (!r.list(&list)) return truncated(chunkStart);
            if (chunk == kMetaDataTag) {
                _metaData = std::move(list);
            } else {
                _private.reset();
                if (!list.isEmpty()) _private = std::make_shared<KRecordStringArray>(list);
            }
            continue;
        }
        case kSmartGroupTag: {
            _private.reset();
            SmartGroupPtr group = KRecordServices::shared()->newSmartGroup();
            if (!group) {
                // Without the smart group model the form is kept as bytes,
                // measured by its layout.
                const quint32 length = measuredSmartGroupForm(r.here(), r.remaining());
                if (length == 0) return keepRest(chunkStart);
                _private = std::make_shared<KRecordKeptForm>(
                    QByteArray(reinterpret_cast<const char*>(r.here()), qsizetype(length)));
                r.skip(length);
                continue;
            }
            const quint32 remaining = r.remaining();
            const quint32 used = group->deserializeBytes(r.here(), remaining);
            _private = group;
            if (used > remaining) {
                logSkipped(remaining);
                return count;
            }
            r.skip(used);
            continue;
        }
        case kExtraTag: {
            quint8 n = 0;
            if (!r.u8(&n) || r.remaining() < n) return truncated(chunkStart);
            const quint32 end = r.position() + n;
            if (n >= 8) r.f64(&_changing);
            if (n >= 12) r.u32(&_numberOfPages);
            r.skip(end - r.position());
            continue;
        }
        default:
            return keepRest(chunkStart);
        }
        QString value;
        if (!r.units(&value)) return truncated(chunkStart);
        *field = std::move(value);
        if (field == &_uuid) _uuidCRC = crcOfUUID(_uuid);
    }
    return r.position();
}

quint32 KRecord::extraBytesForDeserializationOfBytes(const uchar*, quint32, kernel::Net*, quint64)
{
    return 0;
}
