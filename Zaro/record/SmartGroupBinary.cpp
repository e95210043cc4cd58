// SmartGroup's byte block: a packed big-endian head of 58 bytes, tagged
// blocks, and "KSTP". The reader trusts no count: a block that runs past the
// data ends the read at the data's end, and chains nest at most
// kMaxChainDepth deep.

#include "Zaro/record/SmartGroup.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QtCore/QtEndian>

#include <cstring>

namespace {

// Bytes before the first tagged block: label 4, nine single bytes (13), interval 8 (21), width,
// height and word count 12 (33), duration 8 (41), size 8 (49), nine more single bytes (58). The
// offsets in deserializeBytes follow this sum, so a change here has to be made in the writer and
// the reader together.
constexpr quint32 kHeadSize = 58;
// Number of bytes that follow the count byte of the "XTRA" block. The 12 in serializationSize is 4
// for the tag, 1 for the count and these 7.
constexpr quint8 kExtraCount = 7;

// The array of 5 takes four letters and the terminating null. The first letter lands in the
// highest byte, so writing the value big-endian puts the letters in reading order: "NAME" becomes
// 0x4E414D45. Shorter tags are padded with a space.
constexpr quint32 tag(const char (&name)[5])
{
    return (quint32(quint8(name[0])) << 24) | (quint32(quint8(name[1])) << 16) |
           (quint32(quint8(name[2])) << 8) | quint32(quint8(name[3]));
}

// Carries _title; the smart group's own _name is not part of the block.
constexpr quint32 kNameTag = tag("NAME");
constexpr quint32 kTextTag = tag("TEXT");
constexpr quint32 kPathTag = tag("PATH");
constexpr quint32 kURLTag = tag("URL ");
constexpr quint32 kCommentTag = tag("COMM");
constexpr quint32 kMetaDataTag = tag("MTDT");
constexpr quint32 kTagsTag = tag("TAGS");
constexpr quint32 kDatabaseTag = tag("DBID");
constexpr quint32 kGroupTag = tag("UUID");
constexpr quint32 kExtraTag = tag("XTRA");
constexpr quint32 kAllTag = tag("ALL ");
constexpr quint32 kDictionaryTag = tag("kMD?");
constexpr quint32 kChainTag = tag("SMGR");
constexpr quint32 kEndTag = tag("KSTP");

// Appends big-endian values at a moving position. It checks no bounds, so the buffer must hold at
// least serializationSize() bytes before writing starts.
class Writer {
public:
    explicit Writer(uchar* buffer) : m_at(buffer), m_start(buffer) {}
    void u8(quint8 v) { *m_at++ = v; }
    void s8(qint8 v) { *m_at++ = uchar(v); }
    void u32(quint32 v)
    {
        // Writes byte by byte position, with no alignment needed; the packed head puts wide values
        // at odd offsets, such as the interval at 13.
        qToBigEndian(v, m_at);
        m_at += 4;
    }
    void u64(quint64 v)
    {
        qToBigEndian(v, m_at);
        m_at += 8;
    }
    void f64(double v)
    {
        quint64 bits;
        // Copies the bit pattern, so the double comes back exactly, without numeric conversion.
        std::memcpy(&bits, &v, sizeof bits);
        u64(bits);
    }
    void string(quint32 tagValue, const QString& s)
    {
        // An empty string gets no block at all; stringBlockSize must answer 0 for the same case.
        if (s.isEmpty()) return;
        u32(tagValue);
        // The count is in UTF-16 units, not bytes, and a character outside the basic plane counts
        // as two.
        u32(quint32(s.size()));
        for (QChar c : s) {
            qToBigEndian(c.unicode(), m_at);
            m_at += 2;
        }
    }
    void bytes(const QByteArray& data)
    {
        std::memcpy(m_at, data.constData(), size_t(data.size()));
        m_at += data.size();
    }
    uchar* here() const { return m_at; }
    // Steps over bytes that a nested serializeTo has already written at here().
    void skip(quint32 n) { m_at += n; }
    quint32 length() const { return quint32(m_at - m_start); }

private:
    uchar* m_at;
    uchar* m_start;
};

// Must match Writer::string: 4 for the tag, 4 for the count and 2 per unit, so "abc" takes 14
// bytes.
quint32 stringBlockSize(const QString& s)
{
    return s.isEmpty() ? 0 : 8 + 2 * quint32(s.size());
}

// Used by both the size pass and the write pass, which must get the same length from it. An empty
// result means that no dictionary block is written.
QByteArray dictionaryData(const SmartGroup& group)
{
    if (!group.hasValidMetaDataDictionary()) return QByteArray();
    return platform::PropertyList::write(QVariant(group.metaDataDictionary()),
                                         platform::PropertyList::Format::Binary);
}

qint8 s8At(const uchar* p)
{
    return qint8(*p);
}

double f64At(const uchar* p)
{
    const quint64 bits = qFromBigEndian<quint64>(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

quint32 SmartGroup::serializationSize() const
{
    return serializationSize(0);
}

quint32 SmartGroup::serializationSize(int depth) const
{
    // Head, "XTRA" block and end tag are written for every smart group, so the smallest block is
    // 74 bytes.
    quint32 size = kHeadSize + 12 + 4;
    for (const QString* s : {&_title, &_text, &_path, &_url, &_comment, &_metaData, &_tags,
                             &_databaseUUID, &_groupUUID, &_all})
        size += stringBlockSize(*s);
    const QByteArray dictionary = dictionaryData(*this);
    if (!dictionary.isEmpty()) size += 8 + quint32(dictionary.size());
    // The same test as in serializeTo, so size and output stop at the same link. The outermost
    // group has depth 0, and groups up to depth 15 are included. The 4 is the chain tag; the
    // nested block has no length field and ends with its own "KSTP".
    if (_smartGroup && depth + 1 < kMaxChainDepth)
        size += 4 + _smartGroup->serializationSize(depth + 1);
    return size;
}

quint32 SmartGroup::serializeTo(uchar* buffer) const
{
    return serializeTo(buffer, 0);
}

quint32 SmartGroup::serializeTo(uchar* buffer, int depth) const
{
    // Each level has its own Writer, so length() counts from this level's start and includes the
    // chain nested in it.
    Writer w(buffer);
    w.u32(_label);
    w.s8(_labelNot);
    w.s8(_contentType);
    w.s8(_contentTypeNot);
    w.s8(_condition);
    w.s8(_checked);
    w.s8(_locked);
    w.s8(_unread);
    w.s8(_creation);
    w.s8(_modification);
    w.f64(_interval);
    w.u32(_width);
    w.u32(_height);
    w.u32(_wordCount);
    w.f64(_duration);
    w.u64(_size);
    w.s8(_widthOperator);
    w.s8(_heightOperator);
    w.s8(_wordCountOperator);
    w.s8(_durationOperator);
    w.s8(_sizeOperator);
    w.s8(_replicant);
    w.s8(_duplicate);
    w.s8(_addition);
    w.s8(_opening);

    w.string(kNameTag, _title);
    w.string(kTextTag, _text);
    w.string(kPathTag, _path);
    w.string(kURLTag, _url);
    w.string(kCommentTag, _comment);
    w.string(kMetaDataTag, _metaData);
    w.string(kTagsTag, _tags);
    w.string(kDatabaseTag, _databaseUUID);
    w.string(kGroupTag, _groupUUID);
    w.u32(kExtraTag);
    w.u8(kExtraCount);
    w.s8(_dummy);
    w.s8(_containsAliases);
    w.s8(_containsComment);
    w.s8(_containsMetaData);
    w.s8(_containsScript);
    w.u8(_comparison);
    w.s8(_indexed);
    w.string(kAllTag, _all);
    const QByteArray dictionary = dictionaryData(*this);
    if (!dictionary.isEmpty()) {
        w.u32(kDictionaryTag);
        w.u32(quint32(dictionary.size()));
        w.bytes(dictionary);
    }
    if (_smartGroup && depth + 1 < kMaxChainDepth) {
        w.u32(kChainTag);
        w.skip(_smartGroup->serializeTo(w.here(), depth + 1));
    }
    w.u32(kEndTag);
    return w.length();
}

quint32 SmartGroup::deserializeBytes(const uchar* bytes, quint32 count)
{
    return deserializeBytes(bytes, count, 0);
}

quint32 SmartGroup::deserializeBytes(const uchar* bytes, quint32 count, int depth)
{
    // Zero is the only failure answer, and it leaves the object untouched. Once the head fits, the
    // result is at least 58.
    if (!bytes || count < kHeadSize) return 0;
    const uchar* p = bytes;
    _label = qFromBigEndian<quint32>(p);
    _labelNot = s8At(p + 4);
    _contentType = s8At(p + 5);
    _contentTypeNot = s8At(p + 6);
    _condition = s8At(p + 7);
    _checked = s8At(p + 8);
    _locked = s8At(p + 9);
    _unread = s8At(p + 10);
    _creation = s8At(p + 11);
    _modification = s8At(p + 12);
    _interval = f64At(p + 13);
    _width = qFromBigEndian<quint32>(p + 21);
    _height = qFromBigEndian<quint32>(p + 25);
    _wordCount = qFromBigEndian<quint32>(p + 29);
    _duration = f64At(p + 33);
    _size = qFromBigEndian<quint64>(p + 41);
    _widthOperator = s8At(p + 49);
    _heightOperator = s8At(p + 50);
    _wordCountOperator = s8At(p + 51);
    _durationOperator = s8At(p + 52);
    _sizeOperator = s8At(p + 53);
    _replicant = s8At(p + 54);
    _duplicate = s8At(p + 55);
    _addition = s8At(p + 56);
    _opening = s8At(p + 57);

    // Fields whose block is absent keep the value they had, so defaults appear only when reading
    // into a fresh object.
    quint32 at = kHeadSize;
    // Cannot wrap below zero, because each step forward is checked first and at never passes
    // count.
    auto remaining = [&] { return count - at; };
    while (at < count) {
        if (remaining() < 4) return count;
        const quint32 t = qFromBigEndian<quint32>(bytes + at);
        at += 4;
        // Returns the position just after the end tag rather than count, which lets an enclosing
        // group go on reading behind its chained one.
        if (t == kEndTag) return at;
        // From here on at least one byte follows the tag, which the "XTRA" case relies on to read
        // its count.
        if (at == count) return count;
        QString* string = nullptr;
        switch (t) {
        case kNameTag:
            string = &_title;
            break;
        case kTextTag:
            string = &_text;
            break;
        case kPathTag:
            string = &_path;
            break;
        case kURLTag:
            string = &_url;
            break;
        case kCommentTag:
            string = &_comment;
            break;
        case kMetaDataTag:
            string = &_metaData;
            break;
        case kTagsTag:
            string = &_tags;
            break;
        case kDatabaseTag:
            string = &_databaseUUID;
            break;
        case kGroupTag:
            string = &_groupUUID;
            break;
        case kAllTag:
            string = &_all;
            break;
        default:
            break;
        }
        if (string) {
            if (remaining() < 4) return count;
            const quint32 units = qFromBigEndian<quint32>(bytes + at);
            at += 4;
            // Dividing the remainder avoids overflow: 0x80000000 units doubled would wrap to 0 in
            // 32 bits and pass the test.
            if (units > remaining() / 2) return count; // runs past the data
            if (units == 0) {
                *string = QString();
                continue;
            }
            QString value(qsizetype(units), Qt::Uninitialized);
            for (quint32 i = 0; i < units; ++i)
                value[qsizetype(i)] = QChar(qFromBigEndian<quint16>(bytes + at + 2 * i));
            *string = value;
            at += 2 * units;
            continue;
        }
        switch (t) {
        case kExtraTag: {
            const quint8 n = bytes[at++];
            // No payload follows, so the extra fields stay as they are.
            if (n == 0) continue;
            if (n > remaining()) return count;
            const uchar* x = bytes + at;
            _dummy = s8At(x);
            // The four flags are taken together or not at all; a count of 1 to 4 sets only _dummy.
            // Each later field needs its own minimum count, so shorter blocks leave the rest
            // unchanged.
            if (n >= 5) {
                _containsAliases = s8At(x + 1);
                _containsComment = s8At(x + 2);
                _containsMetaData = s8At(x + 3);
                _containsScript = s8At(x + 4);
            }
            if (n >= 6) _comparison = quint8(x[5]);
            if (n >= 7) _indexed = s8At(x + 6);
            // Advances by the stored count, not by the fields known here, so surplus bytes of a
            // longer block are passed over.
            at += n;
            continue;
        }
        case kDictionaryTag: {
            if (remaining() < 4) return count;
            const quint32 length = qFromBigEndian<quint32>(bytes + at);
            at += 4;
            // Cleared before the length check, so a cut-off block leaves an empty dictionary
            // rather than the previous one.
            _kMD = QVariantMap();
            if (length > remaining()) return count;
            if (length > 0) {
                // The byte array borrows the input without copying it, so the input must stay
                // alive while the list is parsed.
                const QVariant value = platform::PropertyList::read(QByteArray::fromRawData(
                    reinterpret_cast<const char*>(bytes + at), qsizetype(length)));
                // A value of another type leaves the dictionary empty, and reading continues
                // behind the block.
                if (value.metaType().id() == QMetaType::QVariantMap) _kMD = value.toMap();
            }
            at += length;
            continue;
        }
        case kChainTag: {
            // Dropped first, so a chain that is too deep or too short leaves the group unchained.
            _smartGroup.reset();
            if (depth + 1 >= kMaxChainDepth) {
                platform::log(QStringLiteral("Skipped smart group data nested too deeply "
                                             "(%1 bytes).")
                                  .arg(remaining()));
                // Claiming all the bytes ends the enclosing levels too: each adds the result to
                // its position, reaches its own count and leaves the loop.
                return count;
            }
            auto chained = std::make_shared<SmartGroup>();
            const quint32 used = chained->deserializeBytes(bytes + at, remaining(), depth + 1);
            // Happens when fewer than 58 bytes are left for the nested head. A nested group cut
            // off after its head is still attached, with the fields read so far.
            if (used == 0) return count;
            _smartGroup = chained;
            at += used;
            continue;
        }
        default:
            platform::log(
                QStringLiteral("Skipped invalid smart group data (%1 bytes).").arg(remaining()));
            // An unknown block cannot be stepped over, because the length is stored differently
            // from tag to tag and the chain has none. What was read before it is kept.
            return count;
        }
    }
    // Reached when the data ends exactly after a block without an end tag; at equals count here.
    return at;
}
