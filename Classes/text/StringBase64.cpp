// The library's base64: RFC 4648 alphabet, written without padding or line
// breaks; read leniently about white space and padding, strictly about
// anything else.

#include "Classes/text/StringConstruction.h"

#include <QtCore/QVarLengthArray>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three UTF-8 bytes per unit at most (a surrogate pair gives four for two).
using ByteBuffer = QVarLengthArray<unsigned char, 3 * 256 + 4>;

// False for a lone surrogate, which has no UTF-8 form.
bool utf8Bytes(const QString& text, ByteBuffer* out)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype length = text.size();
    out->resize(length * 3);
    unsigned char* dst = out->data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < length; ++i) {
        char32_t c = units[i];
        if (c < 0x80) {
            dst[n++] = (unsigned char)c;
            continue;
        }
        if (QChar::isSurrogate(c)) {
            if (!QChar::isHighSurrogate(c) || i + 1 >= length ||
                !QChar::isLowSurrogate(units[i + 1]))
                return false;
            c = QChar::surrogateToUcs4(char16_t(c), units[++i]);
        }
        if (c < 0x800) {
            dst[n++] = (unsigned char)(0xC0 | c >> 6);
        } else if (c < 0x10000) {
            dst[n++] = (unsigned char)(0xE0 | c >> 12);
            dst[n++] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        } else {
            dst[n++] = (unsigned char)(0xF0 | c >> 18);
            dst[n++] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
            dst[n++] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        }
        dst[n++] = (unsigned char)(0x80 | (c & 0x3F));
    }
    out->resize(n);
    return true;
}

int symbolValue(char16_t c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isSkipped(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

namespace varno {

QString encodebase64(const QString& self)
{
    if (self.isEmpty()) return self;
    ByteBuffer bytes;
    if (!utf8Bytes(self, &bytes)) return QString();

    const qsizetype length = bytes.size();
    const qsizetype groups = (length + 2) / 3;
    QString result(groups * 4, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    qsizetype n = 0;
    for (qsizetype i = 0; i < length; i += 3) {
        const unsigned b0 = bytes[i];
        const unsigned b1 = i + 1 < length ? bytes[i + 1] : 0;
        const unsigned b2 = i + 2 < length ? bytes[i + 2] : 0;
        out[n++] = char16_t(kAlphabet[b0 >> 2]);
        out[n++] = char16_t(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
        out[n++] = char16_t(kAlphabet[((b1 & 15) << 2) | (b2 >> 6)]);
        out[n++] = char16_t(kAlphabet[b2 & 63]);
    }
    // No padding: the symbols that only carry the zeros past the end go.
    if (length % 3 == 2) n -= 1;
    if (length % 3 == 1) n -= 2;
    result.truncate(n);
    return result;
}

QString decodebase64UsingEncoding(const QString& self, StringEncoding encoding)
{
    if (self.isEmpty()) return self;

    const char16_t* units = reinterpret_cast<const char16_t*>(self.constData());
    const qsizetype length = self.size();
    QVarLengthArray<char, 256> bytes;
    bytes.reserve(length / 4 * 3 + 3);

    quint32 value = 0;
    int symbols = 0;
    bool zeroSeen = false;
    // Emits the top count bytes of the 24-bit value; a zero byte ends the
    // data, as the text it decodes to ends there.
    auto emitBytes = [&](int count) {
        for (int k = 0; k < count && !zeroSeen; ++k) {
            const char b = char((value >> (16 - 8 * k)) & 0xFF);
            if (b == 0)
                zeroSeen = true;
            else
                bytes.append(b);
        }
    };

    for (qsizetype i = 0; i < length && !zeroSeen; ++i) {
        const char16_t c = units[i];
        const int v = symbolValue(c);
        if (v >= 0) {
            value = (value << 6) | quint32(v);
            if (++symbols == 4) {
                emitBytes(3);
                value = 0;
                symbols = 0;
            }
        } else if (c == '=') {
            break;
        } else if (!isSkipped(c)) {
            return QString();
        }
    }
    // A partial group of two or three symbols holds one or two bytes; a
    // single symbol holds less than a byte and is dropped.
    if (!zeroSeen && symbols >= 2) {
        value <<= 6 * (4 - symbols);
        emitBytes(symbols - 1);
    }
    if (bytes.isEmpty()) return QString();
    return stringWithCString(bytes.constData(), bytes.size(), encoding);
}

QString decodebase64(const QString& self)
{
    return decodebase64UsingEncoding(self, kStringEncodingUTF8);
}

} // namespace varno
