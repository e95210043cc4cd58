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
