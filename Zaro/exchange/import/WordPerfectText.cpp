#include "Zaro/exchange/import/WordPerfectText.h"

#include "platform/RegularFile.h"

#include <QtCore/QtEndian>

namespace {

// The length of the fixed-length codes 0xC0 to 0xCF of version 5 (code
// byte included); those not listed are two bytes.
int fixedLength5(unsigned char code)
{
    switch (code) {
    case 0xC0: return 4;
    case 0xC1: return 9;
    case 0xC2: return 11;
    case 0xC3: case 0xC4: return 3;
    case 0xC5: return 5;
    case 0xC6: return 6;
    case 0xC7: return 7;
    default: return 2;
    }
}

// Version 6: fixed-length codes 0xD9 to 0xFF by their lengths.
int fixedLength6(unsigned char code)
{
    if (code >= 0xF0) return code == 0xF0 ? 4 : (code <= 0xF3 ? 5 : 3);
    if (code >= 0xE0) return 3;
    return 2;
}

} // namespace

QString wordPerfectTextOfData(const QByteArray& data)
{
    if (data.size() < 16 || !data.startsWith("\xFFWPC")) return QString();
    const quint32 start = qFromLittleEndian<quint32>(data.constData() + 4);
    const unsigned char major = static_cast<unsigned char>(data.at(10));
    if (start >= quint32(data.size()) || start < 16) return QString();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype size = data.size();
    QString text;
    for (qsizetype i = start; i < size;) {
        const unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7F) {
            text += QLatin1Char(char(c));
            ++i;
            continue;
        }
        if (major <= 0x00 || major == 0x01) {
            // Version 5 (major 0) and the same layout of version 5.1.
            if (c == 0x0A || c == 0x0C) {
                text += QLatin1Char('\n');
                ++i;
            } else if (c == 0x0D || c == 0x80 || c == 0xA9 || c == 0xAA) {
                text += QLatin1Char(' ');
                ++i;
            } else if (c == 0x09) {
                text += QLatin1Char('\t');
                ++i;
            } else if (c >= 0xC0 && c <= 0xCF) {
                i += fixedLength5(c);
            } else if (c >= 0xD0) {
                // Code, subcode, two bytes of length, then that many bytes.
                if (i + 4 > size) break;
                const quint16 length = qFromLittleEndian<quint16>(bytes + i + 2);
                i += 4 + length;
            } else {
                ++i;
            }
        } else {
            // Version 6: 0xCC hard return, 0xCF soft return, 0x80 space.
            if (c == 0xCC || c == 0xC7) {
                text += QLatin1Char('\n');
                ++i;
            } else if (c == 0x80 || c == 0x81 || c == 0xCF) {
                text += QLatin1Char(' ');
                ++i;
            } else if (c == 0xD0 || (c >= 0xD1 && c <= 0xEF)) {
                // Variable-length: code, subcode, two bytes of length counting the whole.
                if (i + 4 > size) break;
                const quint16 length = qFromLittleEndian<quint16>(bytes + i + 2);
                i += length >= 4 ? length : 4;
            } else if (c >= 0xF0) {
                i += fixedLength6(c);
            } else {
                ++i;
            }
        }
    }
    return text;
}

QString wordPerfectText(const QString& path)
{
    const std::optional<QByteArray> data = platform::readRegularFile(path, 256 * 1024 * 1024);
    if (!data) return QString();
    return wordPerfectTextOfData(*data);
}
