#include "platform/Coding.h"

#include <QtCore/QFile>

namespace platform {
namespace {

// Length of the well-formed sequence starting at p (1-4), or 0. Decodes the
// code point into *cp.
int sequenceAt(const unsigned char* p, const unsigned char* end, char32_t* cp) noexcept
{
    const unsigned b0 = p[0];
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    int extra;
    unsigned lo = 0x80, hi = 0xBF;
    char32_t c;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0; // overlong
        if (b0 == 0xED) hi = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90; // overlong
        if (b0 == 0xF4) hi = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    if (end - p <= extra) return 0;
    for (int k = 1; k <= extra; ++k) {
        const unsigned b = p[k];
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    *cp = c;
    return extra + 1;
}

} // namespace

bool isStrictUtf8(QByteArrayView bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t cp;
        const int n = sequenceAt(p, end, &cp);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

bool appendStrictUtf8(QString& out, QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    const auto* q = p;
    while (q < end && *q < 0x80)
        ++q;
    if (q == end) {
        out.append(QLatin1StringView(bytes.data(), bytes.size()));
        return true;
    }
    // Never more UTF-16 units than bytes; write in place, then trim.
    const qsizetype start = out.size();
    out.resize(start + bytes.size());
    char16_t* dst = reinterpret_cast<char16_t*>(out.data()) + start;
    char16_t* const first = dst;
    while (p < end) {
        char32_t cp;
        const int n = sequenceAt(p, end, &cp);
        if (n == 0) {
            out.truncate(start);
            return false;
        }
        if (cp >= 0x10000) {
            *dst++ = QChar::highSurrogate(cp);
            *dst++ = QChar::lowSurrogate(cp);
        } else {
            *dst++ = char16_t(cp);
        }
        p += n;
    }
    out.truncate(start + (dst - first));
    return true;
}

std::optional<QString> decodeStrictUtf8(QByteArrayView bytes)
{
    QString out;
    if (!appendStrictUtf8(out, bytes)) return std::nullopt;
    return out;
}

quint64 readBigEndian(const unsigned char* p, int bytes) noexcept
{
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

QByteArray bigEndianBytes(quint64 value, int bytes)
{
    QByteArray out(bytes, Qt::Uninitialized);
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = char(value & 0xFF);
        value >>= 8;
    }
    return out;
}

namespace {

// A byte of a name that is no UTF-8, kept in the path as an unpaired low
// surrogate U+DC80..U+DCFF (no UTF-16 text holds one), so that the path
// names the same file again.
constexpr char16_t kEscapedByte = 0xDC00;

bool isEscapedByte(char16_t unit)
{
    return unit >= kEscapedByte + 0x80 && unit <= kEscapedByte + 0xFF;
}

// Whether the unit at i is an escaped byte rather than half of a pair.
bool escapedAt(const QString& path, qsizetype i)
{
    const char16_t unit = path.at(i).unicode();
    return isEscapedByte(unit) && (i == 0 || !path.at(i - 1).isHighSurrogate());
}

} // namespace

bool hasEscapedBytes(const QString& path)
{
    for (qsizetype i = 0; i < path.size(); ++i)
        if (escapedAt(path, i)) return true;
    return false;
}

QByteArray fileSystemName(const QString& path)
{
    if (!hasEscapedBytes(path)) return QFile::encodeName(path);
    QByteArray name;
    name.reserve(path.size() * 3);
    qsizetype from = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!escapedAt(path, i)) continue;
        name.append(QStringView(path).mid(from, i - from).toUtf8());
        name.append(char(path.at(i).unicode() - kEscapedByte));
        from = i + 1;
    }
    name.append(QStringView(path).mid(from).toUtf8());
    return name;
}

QString pathFromFileSystemName(QByteArrayView name)
{
    QString path;
    if (appendStrictUtf8(path, name)) return path;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const auto* end = p + name.size();
    path.reserve(name.size());
    while (p < end) {
        char32_t cp;
        const int n = *p < 0x80 ? 1 : sequenceAt(p, end, &cp);
        if (n == 0) {
            path.append(QChar(char16_t(kEscapedByte + *p)));
            ++p;
            continue;
        }
        if (n == 1) {
            path.append(QLatin1Char(char(*p)));
        } else if (cp >= 0x10000) {
            path.append(QChar(QChar::highSurrogate(cp)));
            path.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            path.append(QChar(char16_t(cp)));
        }
        p += n;
    }
    return path;
}

QString displayNameOfPath(const QString& path)
{
    if (!hasEscapedBytes(path)) return path;
    QString shown = path;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (!escapedAt(path, i)) continue;
        // Names that are no UTF-8 are mostly Latin 1; C1 controls show as
        // the replacement character.
        const char16_t byte = char16_t(path.at(i).unicode() - kEscapedByte);
        shown[i] = byte >= 0xA0 ? QChar(byte) : QChar(QChar::ReplacementCharacter);
    }
    return shown;
}

} // namespace platform
