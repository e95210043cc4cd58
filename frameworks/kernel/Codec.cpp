#include "frameworks/kernel/Codec.h"

#include <QtCore/QCryptographicHash>

namespace kernel::codec {

QByteArray utf16le(const QString& string)
{
    QByteArray out;
    out.resize(string.size() * 2);
    char* p = out.data();
    for (QChar c : string) {
        qToLittleEndian(c.unicode(), p);
        p += 2;
    }
    return out;
}

bool fromUtf16le(const QByteArray& bytes, QString* string)
{
    if (bytes.size() % 2 != 0) return false;
    if (bytes.isEmpty()) {
        *string = QStringLiteral(""); // an empty string, not none
        return true;
    }
    QString out(bytes.size() / 2, Qt::Uninitialized);
    const char* p = bytes.constData();
    QChar* d = out.data();
    for (qsizetype i = 0; i < out.size(); ++i, p += 2)
        d[i] = QChar(qFromLittleEndian<quint16>(p));
    *string = out;
    return true;
}

namespace {

struct Crc32cTable {
    quint32 entries[256];
    constexpr Crc32cTable() : entries()
    {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            entries[i] = c;
        }
    }
};

constexpr Crc32cTable kCrc32c;

} // namespace

quint32 crc32c(quint32 crc, const void* bytes, size_t count)
{
    const auto* p = static_cast<const uchar*>(bytes);
    crc = ~crc;
    for (size_t i = 0; i < count; ++i)
        crc = kCrc32c.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

static quint64 firstEight(const QByteArray& digest)
{
    return qFromLittleEndian<quint64>(digest.constData());
}

quint64 textHash(const QString& string)
{
    return firstEight(
        QCryptographicHash::hash(utf16le(string.toCaseFolded()), QCryptographicHash::Sha256));
}

quint64 dataHash(const QByteArray& data)
{
    return firstEight(QCryptographicHash::hash(data, QCryptographicHash::Sha256));
}

} // namespace kernel::codec
